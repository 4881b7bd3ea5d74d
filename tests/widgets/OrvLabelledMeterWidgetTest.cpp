// OrvLabelledMeterWidgetTest.cpp — the captioned bar: lit columns, grey when unknown, presses.
#include "widgets/OrvLabelledMeterWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/RecordingGateway.h"
#include "qtsupport/GuiTestSupport.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <QMouseEvent>

namespace msgkit {
namespace {

using namespace component;
using testkit::RecordingGateway;

const ControlPointAddress kLoadAddress(kSystem, kLevel, 2);

// Records the presses that reach QLabel.
class PressProbe : public OrvLabelledMeterWidget {
 public:
  using OrvLabelledMeterWidget::OrvLabelledMeterWidget;
  int presses = 0;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    OrvLabelledMeterWidget::mousePressEvent(event);
    // Counted by button after the base class has handled the press. A right press is left out
    // because it starts a drag.
    if (event->button() != Qt::RightButton) ++presses;
  }
};

class OrvLabelledMeterWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }

  // The value is known before the meter is bound and shown. At 100 pixels wide, one column stands
  // for one hundredth of the range.
  void Show(OrvLabelledMeterWidget& meter, const ControlPointValue& value) {
    gateway.SetKnownValue(kLoadAddress, value);
    meter.SetBaseAddress(kLoadAddress);
    meter.resize(100, 20);
    meter.show();
  }

  RecordingGateway gateway;
};

// A value of 0.25 on 100 columns lights columns 0 to 24, and column 25 is the first black one.
TEST_F(OrvLabelledMeterWidgetTest, LightsColumnsInProportionToTheValue) {
  struct Case {
    float value;
    int32_t litColumns;
  };
  for (const Case c : {Case{0.25f, 25}, Case{0.0f, 0}, Case{1.0f, 100}}) {
    OrvLabelledMeterWidget meter(&gateway, nullptr, nullptr);
    Show(meter, ControlPointValue(c.value));
    const QImage image = meter.grab().toImage();
    // Samples both ends and both sides of the lit edge. For 0 the column before the edge is -1,
    // and for 1 the edge itself is 100; these fall outside the image and are skipped.
    for (int32_t x : {0, c.litColumns - 1, c.litColumns, 99}) {
      if (x < 0 || x > 99) continue;
      EXPECT_EQ(image.pixel(x, 1), QColor(x < c.litColumns ? Qt::green : Qt::black).rgb()) << c.value << " x " << x;
    }
  }
}

TEST_F(OrvLabelledMeterWidgetTest, GreyWhenNotAFloatOrHidden) {
  OrvLabelledMeterWidget meter(QStringLiteral("CPU"), &gateway, nullptr, nullptr);
  EXPECT_EQ(meter.alignment(), Qt::AlignCenter);
  EXPECT_FALSE(meter.acceptDrops());
  Show(meter, ControlPointValue(String("busy")));
  // The corner pixel is clear of the centred caption, so it shows the bar's own colour.
  EXPECT_EQ(meter.grab().toImage().pixel(1, 1), QColor(150, 150, 150).rgb());
  EXPECT_EQ(meter.text(), QStringLiteral("CPU"));  // the value never replaces the caption

  OrvLabelledMeterWidget hidden(&gateway, nullptr, nullptr);
  hidden.SetBaseAddress(kLoadAddress);
  hidden.resize(100, 20);
  // grab() can paint a widget that was never shown, which lets the hidden state be checked without
  // a window.
  EXPECT_EQ(hidden.grab().toImage().pixel(50, 1), QColor(150, 150, 150).rgb());
}

TEST_F(OrvLabelledMeterWidgetTest, RightPressDragsTheValueOtherPressesReachTheLabel) {
  // Created before the presses so that the drag started by the right button is recorded.
  msgkit_test::DragRecorder drags;
  PressProbe meter(&gateway, nullptr, nullptr);
  Show(meter, ControlPointValue(0.5f));
  for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), meter.mapToGlobal(QPointF(5, 5)), button, button,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&meter, &press);
  }
  // The left press accounts for the one count, and the right press shows up as the recorded drag.
  EXPECT_EQ(meter.presses, 1);
  EXPECT_NE(msgkit_test::DragRecorder::Last(), nullptr);
}

}  // namespace
}  // namespace msgkit
