// TabletControlsView.h — the row of mode buttons that decides what a click on a channel's meter does.
#pragma once

#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/IControlPointValueSubscriber.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <vector>

class QToolButton;

namespace msgkit {

class Message;

/// Four exclusive, focus-less buttons for pen or touch: Show EQ (0), Mute (1), Show Strip
/// (2) and Isolate (3). A meter click opens the channel's EQ or strip window (through
/// ShowWindowForTablet) or toggles its Mute (bool) or Isolate (int32). A toggle inverts the
/// gateway's cached value; without one it asks for the value (key "toggle") and writes the
/// inverse of the answer for the addresses it asked about, once each. Writes need
/// privilege 0. While hidden, or in a mode outside 0..3, clicks do nothing. GUI thread only.
class TabletControlsView : public QWidget, public IControlPointValueSubscriber {
  Q_OBJECT

 public:
  static constexpr int32_t kNumModes = 4;

  TabletControlsView(IControlPointValueUpdateGateway* gateway, int16_t channelKind, QWidget* parent = nullptr);
  ~TabletControlsView() override;

  /// Checks the mode's button alone and colours it; any other mode checks none.
  void SetMode(int32_t mode);
  [[nodiscard]] int32_t GetMode() const { return mode_; }
  [[nodiscard]] int16_t GetChannelKind() const { return kind_; }
  [[nodiscard]] QToolButton* GetButton(int32_t mode) const;

  /// Appends int32 "tcv_mode".
  [[nodiscard]] int32_t SaveState(Message& state) const;
  /// Reads "tcv_mode" (0 when missing) into SetMode; always 0.
  [[nodiscard]] int32_t RestoreState(const Message& state);

  /// The EQ and strip window types of a channel kind; "ovw0" for kinds without one.
  [[nodiscard]] static uint32_t EQWindowTypeFor(int16_t channelKind);
  [[nodiscard]] static uint32_t StripWindowTypeFor(int16_t channelKind);

  void KeyedValuesReceived(const String& key, const ControlPointAddressSetRef& addresses,
                           const ControlPointValueSetRef& values) override;

 Q_SIGNALS:
  void CurrentModeChanged();
  void ShowWindowForTablet(uint32_t windowType, int16_t channel);

 public Q_SLOTS:
  void MeterClicked(int16_t channel);
  void ButtonToggled();

 private:
  int16_t kind_;
  int32_t mode_ = -1;
  int32_t busy_ = 0;
  std::array<QToolButton*, kNumModes> buttons_{};
  std::vector<ControlPointAddress> pendingToggles_;  // asked for, answer not yet written

  void ToggleChannelValue(const ControlPointAddress& address, bool asInt32);
};

}  // namespace msgkit
