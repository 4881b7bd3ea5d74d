// FakeFaderPack.h — the software fader pack.
#pragma once

#include "simframe/FakeModule.h"

namespace msgkit {

/// The software fader pack: module kind 0, type name "fader". Owned by the module
/// program; GUI thread only.
class FakeFaderPack : public FakeModule {
 public:
  explicit FakeFaderPack(QWidget* parent = nullptr) : FakeModule(parent) { ShowPlaceholder(); }
  [[nodiscard]] uint8_t GetModuleKind() const override { return 0; }
  [[nodiscard]] uint8_t GetSecondIdentityByte() const override { return 1; }
  [[nodiscard]] const char* GetModuleTypeName() const override { return "fader"; }
};

}  // namespace msgkit
