// OutputMastersWindow.h — the output masters window: one master strip per output channel.
#pragma once

#include "windows/mixing/MastersWindow.h"

#include <cstdint>

namespace msgkit {

/// View flags of the output masters window: every feature but the toggled channel number, phantom power and re-patchable labels.
constexpr uint32_t kOutputMastersViewFlags = 0xFFCBFFFF;

/// Window type 'ovw3': the masters window of kind Output with the plain masters view.
/// Owned by the application.
class OutputMastersWindow : public MastersWindow {
  Q_OBJECT

 public:
  OutputMastersWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent = nullptr);

  [[nodiscard]] uint32_t GetWindowType() const override;
};

}  // namespace msgkit
