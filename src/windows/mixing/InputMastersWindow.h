// InputMastersWindow.h — the input masters window: one master strip per input channel.
#pragma once

#include "windows/mixing/MastersWindow.h"

#include <cstdint>

namespace msgkit {

/// View flags of the input masters window: every feature but the toggled channel number, the second listen, phantom power and re-patchable labels.
constexpr uint32_t kInputMastersViewFlags = 0xFFC9FFFF;

/// Window type 'ovw2': the masters window of kind Input with the plain masters view.
/// Owned by the application.
class InputMastersWindow : public MastersWindow {
  Q_OBJECT

 public:
  InputMastersWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent = nullptr);

  [[nodiscard]] uint32_t GetWindowType() const override;
};

}  // namespace msgkit
