// LabelledDecibelsMeterWidgetTest.cpp — the channel label in the meter's foot: text, split colours, clip blink.
#include "widgets/LabelledDecibelsMeterWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/RecordingGateway.h"
#include "qtsupport/GuiTestSupport.h"
#include "util/ValueNormalizerFactory.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QPixmapCache>

namespace msgkit {
namespace {

using namespace component;
using testkit::RecordingGateway;

// Renders a meter into an image and counts pixels of exact colours to see what the label draws,
// while the label's text is read back through GetLabelText. Show() gives the gateway a meter value
// at half travel and then attaches and shows the widget, so tests set label or clip values before
// calling it. Later changes are fed in by hand, as a value update, a blink step or a mouse press.
const ControlPointAddress kInput5Meter(kInput, kMeter, 4);
const ControlPointAddress kInput5Label(kInput, kLabel, 4);

// Pixels of `color` in the rows from..to of `image`.
int CountColor(const QImage& image, QColor color, int from, int to) {
  // Both ends of the row range count, and only exact matches do, so the blended edge pixels of
  // antialiased text are left out.
  int n = 0;
  for (int y = from; y <= to; ++y) {
    for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == color.rgb() ? 1 : 0;
  }
  return n;
}

class LabelledDecibelsMeterWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    // The pixmap cache belongs to the whole application, so pixmaps cached by an earlier test
    // could otherwise be drawn here.
    QPixmapCache::clear();
  }

  // Shown 20 × 200 on the meter law at half travel.
  void Show(LabelledDecibelsMeterWidget& meter) {
    // Half travel on a height of 200 lights rows 100 to 199, the limits that the drawing test
    // counts in.
    const float half = GetMeterLevelNormalizer()->Denormalize(ControlPointValue(0.5f)).GetFloat();
    gateway.SetKnownValue(kInput5Meter, ControlPointValue(half));
    meter.SetNormalizer(GetMeterLevelNormalizer());
    meter.SetRangeInfo(GetDefaultMeterColorRanges());
    meter.SetBaseAddress(kInput5Meter);
    meter.resize(20, 200);
    meter.show();
  }
  static String LabelOf(const LabelledDecibelsMeterWidget& meter) {
    String text;
    meter.GetLabelText(text);
    return text;
  }

  RecordingGateway gateway;
};

TEST_F(LabelledDecibelsMeterWidgetTest, LabelIsChannelNumberAndNameOrTheProgramsText) {
  struct Case {
    const char* userLabel;  // null: none known
    const char* programText;
    const char* expected;
  };
  // Channel index 4 shows as 5, followed by two spaces and the operator's label; a text set by the
  // program replaces the whole string, number included.
  const Case cases[] = {
      {"Vocal", "", "5  Vocal"},
      {"", "", "5  "},
      {"Vocal", "Lead", "Lead"},
  };
  for (const Case& c : cases) {
    gateway.SetKnownValue(kInput5Label, ControlPointValue(String(c.userLabel)));
    LabelledDecibelsMeterWidget meter(true, &gateway, nullptr, nullptr);
    meter.SetLabelText(QString::fromUtf8(c.programText));
    Show(meter);
    EXPECT_STREQ(LabelOf(meter).Cstr(), c.expected);
    if (*c.programText == '\0') EXPECT_TRUE(meter.GetLabelAddress() == kInput5Label);
  }

  // A label the operator renames later is announced.
  gateway.SetKnownValue(kInput5Label, ControlPointValue(String("Vocal")));
  LabelledDecibelsMeterWidget meter(true, &gateway, nullptr, nullptr);
  Show(meter);
  int changes = 0;
  // Connected after Show(), so changes made while the meter was being set up are not counted.
  QObject::connect(&meter, &LabelledDecibelsMeterWidget::TextChanged, [&changes] { ++changes; });
  meter.GetLabelSubscriber().ControlPointValueUpdated(kInput5Label, ControlPointValue(String("Choir")));
  EXPECT_EQ(changes, 1);
  EXPECT_STREQ(LabelOf(meter).Cstr(), "5  Choir");
}

TEST_F(LabelledDecibelsMeterWidgetTest, LabelIsDrawnOverTheFootAndCanBeTurnedOff) {
  LabelledDecibelsMeterWidget meter(true, &gateway, nullptr, nullptr);
  meter.SetLabelText(QStringLiteral("Overheads left"));
  Show(meter);
  const QImage labelled = meter.grab().toImage();
  // White text in the lit half; none over the unlit top of the meter.
  EXPECT_GT(CountColor(labelled, Qt::white, 100, 199), 0);
  EXPECT_EQ(CountColor(labelled, Qt::white, 0, 20), 0);
  EXPECT_EQ(labelled.pixel(0, 199), QColor(Qt::green).rgb());

  meter.SetLabelEnabled(false);
  EXPECT_FALSE(meter.IsLabelEnabled());
  const QImage plain = meter.grab().toImage();
  EXPECT_EQ(CountColor(plain, Qt::white, 0, 199), 0);
  EXPECT_EQ(plain.pixel(10, 199), QColor(Qt::green).rgb());
}

TEST_F(LabelledDecibelsMeterWidgetTest, ClippingBlinksTheTextRedUntilClicked) {
  gateway.SetKnownValue(ControlPointAddress(kInput, kClip), ControlPointValue(true));
  LabelledDecibelsMeterWidget meter(true, &gateway, nullptr, nullptr);
  meter.SetLabelText(QStringLiteral("Kick"));
  Show(meter);
  ASSERT_TRUE(meter.IsClipBlinkOn());
  EXPECT_GT(CountColor(meter.grab().toImage(), Qt::red, 0, 199), 0);
  // Stepping the blink by hand avoids waiting for time to pass; each call flips the phase, and the
  // image has to follow it.
  meter.BlinkClipIndicator();
  EXPECT_FALSE(meter.IsClipBlinkOn());
  EXPECT_EQ(CountColor(meter.grab().toImage(), Qt::red, 0, 199), 0);
  meter.BlinkClipIndicator();
  EXPECT_TRUE(meter.IsClipBlinkOn());

  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), meter.mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&meter, &press);
  EXPECT_FALSE(meter.IsClipBlinkOn());
  // If the click had only ended the current phase, this step would turn the red on again as it did
  // above; staying off means the blinking itself has stopped.
  meter.BlinkClipIndicator();
  EXPECT_FALSE(meter.IsClipBlinkOn());
  EXPECT_EQ(CountColor(meter.grab().toImage(), Qt::red, 0, 199), 0);
}

TEST_F(LabelledDecibelsMeterWidgetTest, FitsTheLabelToTheMetersLength) {
  LabelledDecibelsMeterWidget meter(true, &gateway, nullptr, nullptr);
  meter.SetLabelText(QStringLiteral("A rather long channel name here"));
  Show(meter);
  meter.resize(20, 60);
  int32_t size = 30;
  // The size goes in as the wish and comes back as what fits: 30 is too large for this text on a
  // length of 60, while 8 is returned unchanged.
  meter.FitLabelPixelSize(size);
  EXPECT_GE(size, 8);
  EXPECT_LT(size, 30);
  int32_t small = 8;
  meter.FitLabelPixelSize(small);
  EXPECT_EQ(small, 8);
}

}  // namespace
}  // namespace msgkit
