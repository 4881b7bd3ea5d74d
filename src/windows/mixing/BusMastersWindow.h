// BusMastersWindow.h — the bus masters window: one master strip per bus.
#pragma once

#include "windows/mixing/MastersWindow.h"

#include <cstdint>

namespace msgkit {

/// View flags of the bus masters window.
constexpr uint32_t kBusMastersViewFlags = 0x0048677B;

/// Window type 'ovwB': the masters window of kind Bus with the plain masters view.
/// Owned by the application.
class BusMastersWindow : public MastersWindow {
  Q_OBJECT

 public:
  BusMastersWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent = nullptr);

  [[nodiscard]] uint32_t GetWindowType() const override;
};

}  // namespace msgkit
