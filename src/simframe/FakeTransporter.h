// FakeTransporter.h — the software transport module.
#pragma once

#include "simframe/FakeModule.h"

namespace msgkit {

/// The software transport module: module kind 2, type name "transporter". Owned by the module
/// program; GUI thread only.
class FakeTransporter : public FakeModule {
 public:
  explicit FakeTransporter(QWidget* parent = nullptr) : FakeModule(parent) { ShowPlaceholder(); }
  [[nodiscard]] uint8_t GetModuleKind() const override { return 2; }
  [[nodiscard]] uint8_t GetSecondIdentityByte() const override { return 1; }
  [[nodiscard]] const char* GetModuleTypeName() const override { return "transporter"; }
};

}  // namespace msgkit
