// AuxMastersWindow.h — the aux masters window: one master strip per aux and an "Aux Mute" toggle in the header.
#pragma once

#include "windows/mixing/MastersView.h"
#include "windows/mixing/MastersWindow.h"

#include <cstdint>

namespace msgkit {

/// View flags of the aux masters window: every feature but the second listen button, the
/// toggled channel number, phantom power and re-patchable labels.
constexpr uint32_t kAuxMastersViewFlags = 0xFFCBFFFF;
/// Regions an aux masters window shows when its state has none.
constexpr uint32_t kAuxMastersDefaultRegions = 0x8000037F;

/// The masters view of the auxes; its header adds the "Aux Mute" row. GUI thread only.
class AuxMastersView : public MastersView {
  Q_OBJECT

 public:
  AuxMastersView(IControlPointValueUpdateGateway* hostGateway, IControlPointValueUpdateGateway* mixerGateway,
                 uint32_t viewFlags, uint32_t initialRegions, QWidget* parent = nullptr);

  [[nodiscard]] uint32_t GetDefaultVisibleRegions() const override { return kAuxMastersDefaultRegions; }
  MastersColumn* CreateColumn(QWidget* parent) override;
  MastersHeaderStrip* CreateMastersHeaderStrip(QWidget* parent) override;
  /// Axis 0 lists the channels of the primary index address.
  [[nodiscard]] ControlPointAddress GetAxisAddress(int32_t axis, int32_t& subIndex) const override;
  [[nodiscard]] ControlPointAddress GetPrimaryIndexAddress() const { return primaryIndexAddress_; }
  /// Lists the strips from `address`'s channels; a held configuration is applied again
  /// under it. An equal address changes nothing.
  void SetPrimaryIndexAddress(const ControlPointAddress& address);

 public Q_SLOTS:
  void UpdateVisibleRegions() override;

 private:
  ControlPointAddress primaryIndexAddress_;
};

/// Window type 'ovw4': the masters window of kind Aux. Owned by the application.
class AuxMastersWindow : public MastersWindow {
  Q_OBJECT

 public:
  AuxMastersWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent = nullptr);

  [[nodiscard]] uint32_t GetWindowType() const override;
  MastersView* CreateMastersView(QWidget* parent) override;
};

}  // namespace msgkit
