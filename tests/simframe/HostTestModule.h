// HostTestModule.h — a software module window with no controls of its own, for tests that place their own controls in it.
#pragma once

#include "simframe/FakeModule.h"

#include <QWidget>

namespace msgkit {

/// A module window whose central widget is empty: the tests of single controls and of
/// the window's networking put what they need in it, so no module's own layout takes
/// their ids or sets their sizes. Answers identify as kind 1 (bytes 1, 1, 2, 1).
class HostTestModule : public FakeModule {
 public:
  HostTestModule() { setCentralWidget(new QWidget(this)); }
  [[nodiscard]] uint8_t GetModuleKind() const override { return 1; }
  [[nodiscard]] uint8_t GetSecondIdentityByte() const override { return 1; }
  [[nodiscard]] const char* GetModuleTypeName() const override { return "host"; }
};

}  // namespace msgkit
