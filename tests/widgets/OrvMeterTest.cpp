// OrvMeterTest.cpp — meter bands, bar pixels, unknown and switched-off meters, clicks.
#include "widgets/OrvMeter.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/RecordingGateway.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "util/ValueNormalizerFactory.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>

namespace msgkit {
namespace {

using namespace component;
using testkit::RecordingGateway;

// Set as the base address unchanged, so while metering is on the subscribed address can be
// compared with this constant directly.
const ControlPointAddress kMeterAddress(kInput, kLevel, 5);

// Turns decibels into a bar position through the shared meter normalizer. Expected bounds and
// pixels therefore follow that law and need no fixed numbers here.
float MeterPoint(float decibels) { return GetMeterLevelNormalizer()->Normalize(ControlPointValue(decibels)).GetFloat(); }

// The gateway is a fixture member, so it outlives the meters that the test bodies create and that
// hold a pointer to it. It is new for each test, but the blocks within one test share it, and a
// known value set in one block is still there in the next.
class OrvMeterTest : public ::testing::Test {
 protected:
  // Widgets need a QApplication before they are constructed; a fatal failure here makes gtest skip
  // the test body.
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }

  void Show(OrvMeterWidget& meter, int w, int h) {
    meter.SetBaseAddress(kMeterAddress);
    meter.resize(w, h);
    meter.show();
  }
  // Takes a bar position, not decibels. The value goes into the gateway before the meter is shown,
  // so that it is already known when the meter subscribes.
  void ShowAt(OrvMeterWidget& meter, float value, int w, int h) {
    gateway.SetKnownValue(kMeterAddress, ControlPointValue(value));
    Show(meter, w, h);
  }

  RecordingGateway gateway;
};

TEST_F(OrvMeterTest, DefaultTableIsGreenYellowRedOnTheMeterLaw) {
  const ColorRangeInfoRef& table = GetDefaultMeterColorRanges();
  QColor color;
  // GetRange returns the upper bound of a band and writes its colour to the second argument. Index
  // 3 is past the last band and gives -1.
  EXPECT_FLOAT_EQ(table->GetRange(0, color), MeterPoint(-6.0f));
  EXPECT_EQ(color, QColor(Qt::green));
  EXPECT_FLOAT_EQ(table->GetRange(1, color), MeterPoint(-1.0f));
  EXPECT_EQ(color, QColor(Qt::yellow));
  EXPECT_FLOAT_EQ(table->GetRange(2, color), 1.0f);
  EXPECT_EQ(color, QColor(Qt::red));
  EXPECT_EQ(table->GetRange(3, color), -1.0f);

  OrvMeterWidget meter(true, &gateway, nullptr, nullptr);
  EXPECT_EQ(meter.GetLevelColor(0.5f), QColor(Qt::white));  // no table yet
  meter.SetRangeInfo(table);
  struct Case {
    float decibels;
    Qt::GlobalColor expected;
  };
  // One level inside each band: -40 lies below the -6 dB bound, -3 between -6 and -1, and -0.5
  // above -1.
  for (const Case c : {Case{-40.0f, Qt::green}, Case{-3.0f, Qt::yellow}, Case{-0.5f, Qt::red}}) {
    EXPECT_EQ(meter.GetLevelColor(MeterPoint(c.decibels)), QColor(c.expected)) << c.decibels;
  }
  // A level over the last bound of 1.0 keeps the colour of the last band.
  EXPECT_EQ(meter.GetLevelColor(1.5f), QColor(Qt::red));
}

TEST_F(OrvMeterTest, BarLightsTheBandsUpToTheLevel) {
  {
    // Without a table: one green band on black; 100 px at 0.5 lights rows 50..99.
    OrvMeterWidget meter(true, &gateway, nullptr, nullptr);
    ShowAt(meter, 0.5f, 10, 100);
    const QImage image = meter.grab().toImage();
    EXPECT_EQ(image.pixel(5, 49), QColor(Qt::black).rgb());
    EXPECT_EQ(image.pixel(5, 50), QColor(Qt::green).rgb());
    EXPECT_EQ(image.pixel(5, 99), QColor(Qt::green).rgb());
  }
  {
    // At -3 dB: green to -6 dB, yellow above it up to the level, the rest unlit.
    OrvMeterWidget meter(true, &gateway, nullptr, nullptr);
    meter.SetRangeInfo(GetDefaultMeterColorRanges());
    ShowAt(meter, MeterPoint(-3.0f), 10, 100);
    const QImage image = meter.grab().toImage();
    // Rows count from the top, so a bar of n lit pixels starts at row 100 - n. A position of 0.7
    // would light 70 rows, with row 30 the topmost lit one and row 29 outside.
    const int greenTop = 100 - int(std::lround(MeterPoint(-6.0f) * 100));
    const int levelTop = 100 - int(std::lround(MeterPoint(-3.0f) * 100));
    EXPECT_EQ(image.pixel(5, 99), QColor(Qt::green).rgb());
    EXPECT_EQ(image.pixel(5, greenTop), QColor(Qt::green).rgb());
    EXPECT_EQ(image.pixel(5, greenTop - 1), QColor(Qt::yellow).rgb());
    EXPECT_EQ(image.pixel(5, levelTop), QColor(Qt::yellow).rgb());
    EXPECT_EQ(image.pixel(5, levelTop - 1), QColor(Qt::black).rgb());
  }
  {
    // Horizontal, 100 px at 0.25: columns 0..24; at 0.0 nothing.
    OrvMeterWidget meter(false, &gateway, nullptr, nullptr);
    ShowAt(meter, 0.25f, 100, 8);
    QImage image = meter.grab().toImage();
    EXPECT_EQ(image.pixel(24, 4), QColor(Qt::green).rgb());
    EXPECT_EQ(image.pixel(25, 4), QColor(Qt::black).rgb());
    // Hiding and showing again makes the meter subscribe anew and so pick up the changed value.
    gateway.SetKnownValue(kMeterAddress, ControlPointValue(0.0f));
    meter.hide();
    meter.show();
    image = meter.grab().toImage();
    EXPECT_EQ(image.pixel(0, 4), QColor(Qt::black).rgb());
  }
}

TEST_F(OrvMeterTest, UnknownValueIsGreyAndMeteringOffIsEmptyOnTheStandByAddress) {
  OrvMeterWidget meter(true, &gateway, nullptr, nullptr);
  Show(meter, 10, 100);
  EXPECT_EQ(meter.grab().toImage().pixel(5, 80), QColor(150, 150, 150).rgb());

  gateway.SetKnownValue(kMeterAddress, ControlPointValue(0.9f));
  meter.hide();
  meter.show();
  EXPECT_EQ(meter.grab().toImage().pixel(5, 80), QColor(Qt::green).rgb());

  // Drops the calls made so far, so the subscriptions examined below come from switching metering
  // off.
  gateway.calls.clear();
  meter.SetMeteringEnabled(false);
  // The known value is still 0.9, which would light row 80; black shows that an off meter ignores
  // it and is not drawn as unknown either.
  EXPECT_EQ(meter.grab().toImage().pixel(5, 80), QColor(Qt::black).rgb());
  const auto subscribes = gateway.CallsOf("Subscribe");
  ASSERT_FALSE(subscribes.empty());
  // Built from the meter's own address, with component 0, which held kInput, replaced by -1.
  ControlPointAddress standBy(kMeterAddress, -1);
  standBy.SetComponent(0, -1);
  EXPECT_EQ(subscribes.back().addresses.at(0), standBy);
  EXPECT_EQ(meter.GetSubscribedAddress(), standBy);

  // Hidden while off: nothing at all is subscribed.
  meter.hide();
  EXPECT_EQ(meter.GetSubscribedAddress(), ControlPointAddress());
  meter.show();
  // The meter is shown while still off, so its own address has to come back through enabling
  // alone.
  meter.SetMeteringEnabled(true);
  EXPECT_EQ(meter.GetSubscribedAddress(), kMeterAddress);
}

// A meter waiting for its value takes the scheme's ground: the light scheme's grey is kept,
// while in the dark scheme that grey glared beside the dark grounds (the captioned status
// lights keep their grey in both: there it is a state of the link).
TEST_F(OrvMeterTest, UnknownGroundFollowsTheColourScheme) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    ApplyColorScheme(dark);
    OrvMeterWidget meter(true, &gateway, nullptr, nullptr);
    Show(meter, 40, 100);
    const QColor ground = meter.grab().toImage().pixelColor(20, 80);
    if (!dark) {
      EXPECT_EQ(ground, QColor(150, 150, 150));
      continue;
    }
    const QPalette scheme = QApplication::palette();
    // lightness() is an integer, so less than the value plus one means at most as light as the
    // button colour.
    EXPECT_LT(ground.lightness(), scheme.color(QPalette::Button).lightness() + 1) << ground.name().toStdString();
    EXPECT_GE(msgkit_test::ContrastRatio(ground, scheme.color(QPalette::WindowText)), 4.5);
    // Still told apart from an unlit (black) bar.
    EXPECT_GE(msgkit_test::ContrastRatio(ground, QColor(Qt::black)), 1.5);
  }
  // The palette belongs to the whole application, so the light scheme is put back for the tests
  // that follow.
  ApplyColorScheme(false);
}

TEST_F(OrvMeterTest, LeftClickSignalsRightPressDragsTheValue) {
  msgkit_test::DragRecorder drags;
  OrvMeterWidget meter(true, &gateway, nullptr, nullptr);
  ShowAt(meter, 0.5f, 10, 100);
  QSignalSpy clicked(&meter, &OrvMeterWidget::MeterClicked);
  // Both presses hit the same spot, and the left one comes first. sendEvent delivers synchronously
  // and does not take ownership, so a stack event works and the results can be read without
  // running an event loop.
  for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), button, button, Qt::NoModifier);
    QCoreApplication::sendEvent(&meter, &press);
  }
  EXPECT_EQ(clicked.count(), 1);
  EXPECT_NE(msgkit_test::DragRecorder::Last(), nullptr);
  EXPECT_FALSE(meter.testAttribute(Qt::WA_PaintOnScreen));
}

}  // namespace
}  // namespace msgkit
