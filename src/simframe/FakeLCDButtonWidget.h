// FakeLCDButtonWidget.h — a software module's small LCD button: lit like a colour button, showing three lines of six characters or one of eight pictures.
#pragma once

#include "simframe/FakeButtonWidget.h"

#include <cstdint>

namespace msgkit {

/// An LCD button. Texts "<line><column><characters>" write into its 3 x 6 cells (no
/// wrap); a negative value shows picture ~value (low byte; 7, the empty one, from 7 on).
/// While the module is not connected it is grey, or green when it is one of the
/// module's four IP buttons, which show "IP n:" over dashes once a connection has gone.
/// A child of its module window; GUI thread only.
class FakeLCDButtonWidget : public FakeColorButtonWidget {
 public:
  static constexpr int32_t kLines = 3;
  static constexpr int32_t kColumns = 6;

  FakeLCDButtonWidget(IControlPointValueUpdateGateway* gateway, QWidget* parent);

  [[nodiscard]] QColor GetLedColor(uint32_t red, uint32_t green) const override;
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  void GatewayConnectionChanged() override;

  /// Makes this the IP button of `index` (0-3), or none with -1.
  void SetIPLineIndex(int32_t index) { ipLineIndex_ = index; }
  [[nodiscard]] int32_t GetIPLineIndex() const { return ipLineIndex_; }
  /// Line `line` (0-2) as shown, six characters.
  [[nodiscard]] QByteArray GetLine(int32_t line) const;
  [[nodiscard]] bool IsShowingPicture() const { return picture_; }
  [[nodiscard]] uint8_t GetPictureNumber() const { return pictureNumber_; }

  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int32_t ipLineIndex_ = -1;
  char cells_[kLines][kColumns];
  bool picture_ = false;
  uint8_t pictureNumber_ = 0;
};

}  // namespace msgkit
