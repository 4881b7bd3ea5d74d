// FakeEditor.h — the software editor module.
#pragma once

#include "simframe/FakeModule.h"

namespace msgkit {

/// The software editor module: module kind 3, type name "editor". Owned by the module
/// program; GUI thread only.
class FakeEditor : public FakeModule {
 public:
  explicit FakeEditor(QWidget* parent = nullptr) : FakeModule(parent) { ShowPlaceholder(); }
  [[nodiscard]] uint8_t GetModuleKind() const override { return 3; }
  [[nodiscard]] uint8_t GetSecondIdentityByte() const override { return 1; }
  [[nodiscard]] const char* GetModuleTypeName() const override { return "editor"; }
};

}  // namespace msgkit
