// FakeMeterModule.h — the software meter module.
#pragma once

#include "simframe/FakeModule.h"

namespace msgkit {

/// The software meter module: module kind 1, type name "meter". Owned by the module
/// program; GUI thread only.
class FakeMeterModule : public FakeModule {
 public:
  explicit FakeMeterModule(QWidget* parent = nullptr) : FakeModule(parent) { ShowPlaceholder(); }
  [[nodiscard]] uint8_t GetModuleKind() const override { return 1; }
  [[nodiscard]] uint8_t GetSecondIdentityByte() const override { return 1; }
  [[nodiscard]] const char* GetModuleTypeName() const override { return "meter"; }
};

}  // namespace msgkit
