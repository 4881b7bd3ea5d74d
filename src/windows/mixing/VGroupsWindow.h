// VGroupsWindow.h — the VGroups window: one master strip per virtual group, with listen CLEAR and HOLD in its header.
#pragma once

#include "windows/mixing/MastersView.h"
#include "windows/mixing/MastersWindow.h"

#include <cstdint>

namespace msgkit {

/// View flags of the VGroups window: trims, faders, mute, polarity, flip, solo, isolate,
/// listen, the "Buttons" caption, channel numbers and page group controls.
constexpr uint32_t kVGroupsViewFlags = 0x8717B;

/// The masters view of the VGroups; its header's listen cell holds CLEAR above HOLD.
/// GUI thread only.
class VGroupsMastersView : public MastersView {
  Q_OBJECT

 public:
  VGroupsMastersView(IControlPointValueUpdateGateway* hostGateway, IControlPointValueUpdateGateway* mixerGateway,
                     uint32_t viewFlags, uint32_t initialRegions, QWidget* parent = nullptr);

  MastersHeaderStrip* CreateMastersHeaderStrip(QWidget* parent) override;
};

/// Window type 'ovwF' ("Virtual Groups"): the masters window of kind VGroup. Owned by the application.
class VGroupsWindow : public MastersWindow {
  Q_OBJECT

 public:
  VGroupsWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent = nullptr);

  [[nodiscard]] uint32_t GetWindowType() const override;
  MastersView* CreateMastersView(QWidget* parent) override;
};

}  // namespace msgkit
