// EnableLinkButton.h — the toggle that links a channel's EQ to a partner channel.
#pragma once

#include "controlpoints/Config.h"
#include "qtsupport/OrvPopupMenu.h"
#include "widgets/OrvToggleButtonWidget.h"

#include <QPointer>

#include <cstdint>

namespace msgkit {

/// Writes the link switch (its own bool control point) and follows the partner channel,
/// an int32 at its own address with component 3 replaced by the name code Channel:
/// "LINKED TO n" (green) while linked to a partner, "Unlinked (n)" while a partner is
/// set but the link is off, "Unlinked" (yellow when checked) without one. The partner
/// travels in archives as "linkchan". The right button opens a menu of "Unlink" and
/// "Link to Channel n" for each channel of the configuration's link group that holds
/// this channel; the choice is written to the partner control point. GUI thread only.
class EnableLinkButton : public OrvToggleButtonWidget {
  Q_OBJECT

 public:
  EnableLinkButton(IControlPointValueUpdateGateway* gateway, IPageController* pageSource, QWidget* parent = nullptr);
  ~EnableLinkButton() override;

  /// The partner channel last received, -1 for none.
  [[nodiscard]] int32_t GetPartnerChannel() const { return partner_; }
  /// The partner's control point for the current address.
  [[nodiscard]] ControlPointAddress GetPartnerAddress() const;

  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  void RefreshDisplay() override;
  void SetSubscribedAddress(const ControlPointAddress& address) override;
  [[nodiscard]] int32_t SendValues(const IControlPointAddressSet& addresses,
                                   const IControlPointValueSet& values) override;
  /// The base archive, then "linkchan" (int32) when a partner is set.
  [[nodiscard]] int32_t SaveToMessage(Message& archive, uint32_t archiveFlags) const override;
  /// The base restore; a "linkchan" that differs from the partner is sent as the partner value.
  [[nodiscard]] int32_t RestoreFromMessage(const Message& archive, uint32_t archiveFlags) override;

  /// The link menu currently open, or null.
  [[nodiscard]] OrvPopupMenu* GetLinkMenu() const { return linkMenu_; }

 public Q_SLOTS:
  /// Writes the chosen partner: -2 unlinks (partner -1), -1 (dismissed) does nothing.
  void PopupMenuResultChosen(int value1, int value2, int id);

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  ControlPointAddress partnerAddress_;  // subscribed; component 0 is 0 while none
  int32_t partner_ = -1;
  ConfigRef config_;
  QPointer<OrvPopupMenu> linkMenu_;

  // Opens the link menu; false (nothing opened) without a configuration, address or channel.
  bool OpenLinkMenu();
  void WritePartner(int32_t partner);
};

}  // namespace msgkit
