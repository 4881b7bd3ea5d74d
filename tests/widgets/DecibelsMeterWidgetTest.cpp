// DecibelsMeterWidgetTest.cpp — peak hold on an injected clock, dynamics markers, clip reset, axis labels, tool tips.
#include "widgets/DecibelsMeterWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/RecordingGateway.h"
#include "qtsupport/GuiTestSupport.h"
#include "util/ValueNormalizerFactory.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QSignalSpy>

namespace msgkit {
namespace {

using namespace component;
using testkit::RecordingGateway;

// A level meter is fed readings directly while a settable clock stands in for real time, so peak
// hold can be tested without waiting. Most expectations are computed through the same normalizer
// the meter uses, then turned into pixel rows or compared as fractions of the meter's length. The
// fixture's Show gives a meter its clock, scale, colours and address before showing it; the tests
// then push values and read back positions, signals, painted pixels, tool tips and gateway calls.
const ControlPointAddress kLevelMeterAddress(kInput, kMeter, 3);

// The clock is handed over as a plain function, which cannot capture anything, so the time it
// returns lives in a global.
uint64_t gMeterNowMicros = 0;
uint64_t MeterTestClock() { return gMeterNowMicros; }

// Gives the fraction of the meter's length at which a level sits. Expected positions go through it
// so that the tests hold no copy of the curve.
float LawPoint(float decibels) { return GetMeterLevelNormalizer()->Normalize(ControlPointValue(decibels)).GetFloat(); }

// Reads the address texts the tool tips are made of.
class ProbeMeter : public DecibelsMeterWidget {
 public:
  using DecibelsMeterWidget::DecibelsMeterWidget;
  QString AddressText(const ControlPointAddress& address) const { return GetAddressToolTipText(address); }
};

class DecibelsMeterWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    // Time restarts at one second for each test, so advances made by an earlier test do not carry
    // over.
    gMeterNowMicros = 1000000;
  }

  // A shown meter 10 × 100 on the meter law with the program's bands, at `decibels`.
  void Show(DecibelsMeterWidget& meter, float decibels, bool vertical = true) {
    gateway.SetKnownValue(kLevelMeterAddress, ControlPointValue(decibels));
    meter.SetClock(&MeterTestClock);
    meter.SetNormalizer(GetMeterLevelNormalizer());
    meter.SetRangeInfo(GetDefaultMeterColorRanges());
    meter.SetBaseAddress(kLevelMeterAddress);
    if (vertical) {
      // At 100 pixels of length, one pixel is one hundredth of the normalized scale.
      meter.resize(10, 100);
    } else {
      meter.resize(100, 10);
    }
    meter.show();
  }

  RecordingGateway gateway;
};

TEST_F(DecibelsMeterWidgetTest, LabelsItsOwnAxisFromZeroToMinusEighty) {
  DecibelsMeterWidget bare(true, &gateway, nullptr, nullptr);
  QString text;
  int32_t position = 0;
  EXPECT_EQ(bare.GetLabelInfoImpl(1, 0, 100, text, position), -1);  // no normalizer

  const char* const texts[] = {"0", "-5", "-10", "-15", "-20", "-25", "-30", "-35", "-45", "-60", "-80"};
  const float decibels[] = {0, -5, -10, -15, -20, -25, -30, -35, -45, -60, -80};
  for (const bool vertical : {true, false}) {
    DecibelsMeterWidget meter(vertical, &gateway, nullptr, nullptr);
    meter.SetNormalizer(GetMeterLevelNormalizer());
    // A vertical meter labels axis 1 and a horizontal one axis 0; asking for the other axis is
    // refused below.
    const int32_t own = vertical ? 1 : 0;
    for (int32_t i = 0; i < 11; ++i) {
      ASSERT_EQ(meter.GetLabelInfoImpl(own, i, 200, text, position), 0) << i;
      EXPECT_EQ(text, QString::fromLatin1(texts[i]));
      const int32_t along = int(LawPoint(decibels[i]) * 200.0f);
      // Pixel rows count downwards, so a vertical label is measured back from 200 while a
      // horizontal one uses the distance directly. The distance is truncated, not rounded, and the
      // cast above has to match that.
      EXPECT_EQ(position, vertical ? 200 - along : along) << i;
    }
    EXPECT_EQ(meter.GetLabelInfoImpl(own, 11, 200, text, position), -1);
    EXPECT_EQ(meter.GetLabelInfoImpl(1 - own, 0, 200, text, position), -1);
  }
}

TEST_F(DecibelsMeterWidgetTest, PeakIsHeldForTheWindowThenFallsToTheLevel) {
  DecibelsMeterWidget meter(true, &gateway, nullptr, nullptr);
  QSignalSpy peaks(&meter, &DecibelsMeterWidget::PeakValueChanged);
  Show(meter, -10.0f);
  meter.ControlPointValueUpdated(kLevelMeterAddress, ControlPointValue(-10.0f));
  gMeterNowMicros += 100000;
  meter.ControlPointValueUpdated(kLevelMeterAddress, ControlPointValue(-30.0f));
  // The -30 reading comes 100 ms after the -10 one, so the louder value is still within the hold
  // window.
  EXPECT_EQ(meter.GetPeakValue(), -10.0f);
  EXPECT_FLOAT_EQ(meter.GetPeakPosition(), LawPoint(-10.0f));
  EXPECT_TRUE(meter.IsPeakTimerActive());
  // The spy was attached before the meter was shown, so this one signal covers the showing and
  // both updates: neither the repeated -10 nor the fall to -30 announces a new peak.
  ASSERT_EQ(peaks.count(), 1);
  EXPECT_EQ(peaks.at(0).at(0).toFloat(), -10.0f);

  // The 4-pixel mark in the level's band colour, above the lit bar.
  const int32_t top = 100 - int32_t(std::round(LawPoint(-10.0f) * 100.0f));
  QImage image = meter.grab().toImage();
  EXPECT_EQ(image.pixel(5, top), QColor(Qt::green).rgb());
  EXPECT_EQ(image.pixel(5, top + 3), QColor(Qt::green).rgb());
  // The mark covers rows top to top + 3. The row below is black because the lit bar now reaches
  // only to -30, leaving a gap under the mark.
  EXPECT_EQ(image.pixel(5, top + 4), QColor(Qt::black).rgb());

  // Still held just inside the window; gone after it, with the timer stopped.
  gMeterNowMicros += 399000;
  // The last -10 reading is now 100 + 399 = 499 ms old.
  meter.UpdatePeakValue();
  EXPECT_EQ(meter.GetPeakValue(), -10.0f);
  gMeterNowMicros += 200000;
  meter.UpdatePeakValue();
  // Another 200 ms makes the -10 reading 699 ms old and the -30 one 599 ms. The peak then rests on
  // the current level instead of becoming empty.
  EXPECT_EQ(meter.GetPeakValue(), -30.0f);
  EXPECT_FLOAT_EQ(meter.GetPeakPosition(), LawPoint(-30.0f));
  EXPECT_FALSE(meter.IsPeakTimerActive());
  EXPECT_EQ(peaks.count(), 2);

  // Turned off: no mark and no timer, whatever arrives.
  meter.SetPeakHoldEnabled(false);
  meter.ControlPointValueUpdated(kLevelMeterAddress, ControlPointValue(-5.0f));
  // Positions on the scale run from 0 to 1, so 2 lies off the meter and means that no peak mark is
  // drawn.
  EXPECT_EQ(meter.GetPeakPosition(), 2.0f);
  EXPECT_FALSE(meter.IsPeakTimerActive());
}

TEST_F(DecibelsMeterWidgetTest, PeakSurvivesMoreReadingsThanTheHistoryHolds) {
  DecibelsMeterWidget meter(true, &gateway, nullptr, nullptr);
  Show(meter, -80.0f);
  // 100 falling readings inside one window overflow the 64 slots; the peak stays held.
  for (int i = 0; i < 100; ++i) {
    // One hundred steps of 100 µs span only 10 ms, so no reading grows old during the loop.
    gMeterNowMicros += 100;
    meter.ControlPointValueUpdated(kLevelMeterAddress, ControlPointValue(-float(i) * 0.5f));
  }
  // The loudest reading, 0 dB, is the very first of the loop. A history that simply overwrote its
  // oldest entry would have lost it after 64 more.
  EXPECT_EQ(meter.GetPeakValue(), 0.0f);
  gMeterNowMicros += 500000;
  meter.UpdatePeakValue();
  EXPECT_EQ(meter.GetPeakValue(), -49.5f);  // the current level
  EXPECT_FALSE(meter.IsPeakTimerActive());
}

TEST_F(DecibelsMeterWidgetTest, ClearValueAnnouncesSilenceOnce) {
  DecibelsMeterWidget meter(true, &gateway, nullptr, nullptr);
  Show(meter, -10.0f);
  meter.ControlPointValueUpdated(kLevelMeterAddress, ControlPointValue(-12.0f));
  // Attached after the readings, so that only signals caused by clearing are counted.
  QSignalSpy peaks(&meter, &DecibelsMeterWidget::PeakValueChanged);
  meter.ClearValue();
  meter.ClearValue();
  ASSERT_EQ(peaks.count(), 1);
  // Clearing reports -90 dB as the peak. The second call changes nothing and stays silent.
  EXPECT_EQ(peaks.at(0).at(0).toFloat(), -90.0f);
  EXPECT_EQ(meter.GetPeakPosition(), 2.0f);
}

TEST_F(DecibelsMeterWidgetTest, DynamicsMarkersFollowTheMeterAddress) {
  DecibelsMeterWidget meter(true, &gateway, nullptr, nullptr);
  Show(meter, -10.0f);
  // Both marker addresses take channel 3 from the meter's own address; the second marker adds a
  // final index of 1.
  const ControlPointAddress first(kInput, kDynamics, kMeter, 3);
  const ControlPointAddress second(kInput, kDynamics, kMeter, 3, 1);
  EXPECT_TRUE(meter.GetMarkerAddress(0) == first);
  EXPECT_TRUE(meter.GetMarkerAddress(1) == second);

  struct Case {
    float value;
    bool reduction;
    float position;
  };
  // A positive value means reduction: 6 is looked up as -6 dB and the result taken from 1, which
  // turns the scale over. A negative value is placed like a level. Hidden markers report 1.5,
  // distinct from the 2 of switched-off ones, and 89 still counts as reduction although it is
  // hidden.
  const Case cases[] = {
      {6.0f, true, 1.0f - LawPoint(-6.0f)},  // gain reduction: measured from the bottom
      {-6.0f, false, LawPoint(-6.0f)},
      {0.0f, false, 1.5f},  // no change: hidden
      {89.0f, true, 1.5f},  // off the scale: hidden
  };
  for (const Case& c : cases) {
    meter.ControlPointValueUpdated(first, ControlPointValue(c.value));
    EXPECT_EQ(meter.IsReductionMode(), c.reduction) << c.value;
    EXPECT_FLOAT_EQ(meter.GetMarkerPosition(0), c.position) << c.value;
  }

  // Metering off: a reduction marker is a bar from the bottom up to it.
  meter.SetMeteringEnabled(false);
  EXPECT_TRUE(meter.GetMarkerAddress(0) == first);  // derived from the stand-by address
  meter.ControlPointValueUpdated(first, ControlPointValue(6.0f));
  // The marker's fraction is measured from the bottom, so the row is 100 minus its rounded pixel
  // height. The bar fills from this row to 99, and the row above must stay black.
  const int32_t top = 100 - int32_t(std::round((1.0f - LawPoint(-6.0f)) * 100.0f));
  const QImage image = meter.grab().toImage();
  EXPECT_EQ(image.pixel(5, 99), QColor(255, 0, 180).rgb());
  EXPECT_EQ(image.pixel(5, top), QColor(255, 0, 180).rgb());
  EXPECT_EQ(image.pixel(5, top - 1), QColor(Qt::black).rgb());

  meter.SetMarkersEnabled(false);
  // A zero first component shows that the marker no longer has an address.
  EXPECT_EQ(meter.GetMarkerAddress(0)[0], 0);
  EXPECT_EQ(meter.GetMarkerPosition(0), 2.0f);
}

TEST_F(DecibelsMeterWidgetTest, ToolTipNamesTheLevelOrTheMarkerOrNothing) {
  ProbeMeter meter(true, &gateway, nullptr, nullptr);
  Show(meter, -10.0f);
  // Row 50 of 100 is the middle of the meter, so the tip should name the level whose normalized
  // value is 0.5.
  const float atMiddle = GetMeterLevelNormalizer()->Denormalize(ControlPointValue(0.5f)).GetFloat();
  const QString text = meter.GetToolTipText(QPoint(5, 50));
  EXPECT_EQ(text, meter.AddressText(kLevelMeterAddress) + QString::asprintf(" (%.1fdB)", double(atMiddle)));

  meter.SetMeteringEnabled(false);
  EXPECT_EQ(meter.GetToolTipText(QPoint(5, 50)), meter.AddressText(meter.GetMarkerAddress(0)));
  // Guards the check above: if both addresses gave the same text, it would pass even with the
  // level's tip.
  EXPECT_NE(meter.AddressText(meter.GetMarkerAddress(0)), meter.AddressText(kLevelMeterAddress));
  meter.SetMarkersEnabled(false);
  // With metering and markers both off, the tip is the same as for a meter that never had an
  // address.
  EXPECT_EQ(meter.GetToolTipText(QPoint(5, 50)), QStringLiteral("(Unassigned meter)"));

  DecibelsMeterWidget unassigned(true, &gateway, nullptr, nullptr);
  EXPECT_EQ(unassigned.GetToolTipText(QPoint(0, 0)), QStringLiteral("(Unassigned meter)"));
}

TEST_F(DecibelsMeterWidgetTest, ClickResetsTheClipIndicatorWhenPermitted) {
  const ControlPointAddress clip(kInput, kClip);
  for (const bool permitted : {true, false}) {
    // Both passes share the fixture's gateway, so calls of the first have to go before the second
    // is counted.
    gateway.calls.clear();
    // Only the clip address is ever refused, so the meter can still follow its level in the second
    // pass. The lambda copies what it needs, because it stays in the gateway after the loop
    // variable is gone.
    gateway.permits = [permitted, clip](const ControlPointAddress& a) { return permitted || !(a == clip); };
    gateway.SetKnownValue(clip, ControlPointValue(true));
    DecibelsMeterWidget meter(true, &gateway, nullptr, nullptr);
    QSignalSpy clicks(&meter, &OrvMeterWidget::MeterClicked);
    Show(meter, -10.0f);
    // Lit in both passes: the missing permission blocks the reset, not the display.
    EXPECT_TRUE(meter.IsClipLit());
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), meter.mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&meter, &press);
    // The press alone counts as a click, and the signal is emitted whether or not the reset is
    // permitted.
    EXPECT_EQ(clicks.count(), 1);
    const auto sets = gateway.CallsOf("Set");
    if (permitted) {
      ASSERT_EQ(sets.size(), 1u);
      ASSERT_EQ(sets[0].addresses.size(), 1u);
      EXPECT_TRUE(sets[0].addresses[0] == clip);
      // The fallback is true, so a value that holds no boolean fails here as well.
      EXPECT_FALSE(sets[0].values[0].GetBool(true));
    } else {
      EXPECT_TRUE(sets.empty());
    }
  }
}

}  // namespace
}  // namespace msgkit
