// FakeTextWidget.h — a software module's one-line character display, drawn in the LCD glyphs at twice their size.
#pragma once

#include "widgets/OrvLabelWidgets.h"

#include <cstdint>

namespace msgkit {

/// Shows a line of `widthInCharacters` LCD characters. Its control id's text commands
/// ("<line><column><characters>") overwrite the line from that column on; the rest of
/// the line stays, and nothing runs past its width. A child of its module window; GUI
/// thread only.
class FakeTextWidget : public OrvLabelWidget {
 public:
  FakeTextWidget(int32_t widthInCharacters, IControlPointValueUpdateGateway* gateway, QWidget* parent);

  /// A text for the subscribed address is merged into the line as above (fewer than two
  /// characters, or a column character below '0', change nothing); other values and
  /// addresses go to the label's own handling.
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int32_t widthInCharacters_;
};

}  // namespace msgkit
