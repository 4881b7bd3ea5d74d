// AmbraERParamsViewTest.cpp — an early-reflection zone's tap strips: which taps, their numbers, cells and unit paging.
#include "windows/mixing/AmbraERParamsView.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/RecordingGateway.h"
#include "qtsupport/GuiTestSupport.h"
#include "util/SimplePageController.h"
#include "widgets/OrvTextWidget.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace msgkit {
namespace {

using namespace component;
using testkit::RecordingGateway;

// Ambra units 0..9 with channels 0..15.
ControlPointValue AmbraUnitsConfig() {
  ConfigRef config(new Config);
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
  // function that returns one.
  EXPECT_EQ(config->PutSingleMapping(ControlPointAddress(kAmbra), IndexRangeSet(IndexRange(0, 9))), 0);
  return ControlPointValue(config);
}

// Keyed requests fail at once, so the view never waits for a mixer's answer.
class ERParamsGateway : public RecordingGateway {
 public:
  int32_t RequestKeyedValues(const String&, const ControlPointAddressSetRef&, int32_t,
                             IControlPointValueSubscriber*) override {
    return -1;
  }
};

// The tap is component 5, set after the five leading ones. Here the unit follows the kind.
ControlPointAddress ParamTap(int16_t kind, int16_t unit, int16_t tap) {
  ControlPointAddress a(kAmbra, kChannel, kEarlyReflection, kind, unit);
  a.SetComponent(5, tap);
  return a;
}

class AmbraERParamsViewTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }

  // The configuration has to be known before the view is built, since the strips depend on it, and
  // they appear only once the event loop has run, hence the wait. A failed ASSERT leaves only this
  // helper; the calling test goes on.
  void Open(int16_t first, int32_t count) {
    gateway.SetKnownValue(ControlPointAddress(kSystem, kConfig), AmbraUnitsConfig());
    view = std::make_unique<AmbraERParamsView>(first, count, &gateway, &gateway, &column);
    // Every test starts on unit 2 unless it changes the page itself.
    column.PageChanged(2, 0, 0);
    view->resize(400, 600);
    view->show();
    ASSERT_TRUE(msgkit_test::WaitForGui([&] { return view->GetNumStrips() == uint32_t(count); }, 5000))
        << view->GetNumStrips();
  }

  // Gives null both for a missing strip and for a widget of another class.
  [[nodiscard]] AmbraERParam* Strip(uint32_t i) const { return qobject_cast<AmbraERParam*>(view->GetStrip(i)); }

  ERParamsGateway gateway;
  SimplePageController column;  // the unit column's page: index0 is the unit
  // Declared last so that it is destroyed first, while the gateway and the page controller it
  // points to still exist.
  std::unique_ptr<AmbraERParamsView> view;
};

TEST_F(AmbraERParamsViewTest, ZoneOfTaps8To15ListsEightStripsNumbered9To16) {
  Open(8, 8);
  for (uint32_t i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    AmbraERParam* strip = Strip(i);
    ASSERT_NE(strip, nullptr);
    // Numbers shown count from 1 while addresses count from 0: strip 0 of this zone reads "9." and
    // subscribes to tap 8.
    EXPECT_EQ(strip->GetNumberText().toStdString(), std::to_string(9 + i) + ".");
    EXPECT_EQ(strip->GetDelayCell()->GetSubscribedAddress(), ParamTap(kDelay, 2, int16_t(8 + i)));
    EXPECT_EQ(strip->GetLevelCell()->GetSubscribedAddress(), ParamTap(kLevel, 2, int16_t(8 + i)));
  }
}

TEST_F(AmbraERParamsViewTest, CellsFollowTheColumnsUnitAndShowMillisecondsAndDecibels) {
  // The values belong to unit 5 while Open shows unit 2, so the texts below can only come from the
  // page change. Delays are in samples: 48 of them are 1 ms at 48 kHz.
  gateway.SetKnownValue(ParamTap(kDelay, 5, 1), ControlPointValue(int32_t(48)));
  gateway.SetKnownValue(ParamTap(kLevel, 5, 1), ControlPointValue(-3.5f));
  Open(0, 4);
  column.PageChanged(5, 0, 0);
  // The same strip is used again after the next page change: paging points the cells at other
  // addresses and keeps the strips. No wait is needed, as the cells follow within the PageChanged
  // call.
  AmbraERParam* strip = Strip(1);
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(strip->GetDelayCell()->GetSubscribedAddress(), ParamTap(kDelay, 5, 1));
  EXPECT_EQ(strip->GetDelayCell()->GetDisplayText().toStdString(), "1.00000");
  EXPECT_EQ(strip->GetLevelCell()->GetDisplayText().toStdString(), "-3.5dB");

  column.PageChanged(0, 0, 1);  // an empty page: the cells point nowhere
  EXPECT_EQ(strip->GetDelayCell()->GetSubscribedAddress(), ControlPointAddress());
}

TEST_F(AmbraERParamsViewTest, TypedDelaysAndLevelsStayWithinTheirRanges) {
  Open(0, 2);
  struct Row {
    const char* name;
    bool delay;
    float position;
    ControlPointValue raw;
  };
  // Positions run from 0 to 1 over the cell's range: 0 to 32767 samples for a delay, -90 to 10 dB
  // for a level.
  const Row rows[] = {
      {"DelayTop", true, 1.0f, ControlPointValue(int32_t(32767))},
      {"DelayBottom", true, 0.0f, ControlPointValue(int32_t(0))},
      {"LevelTop", false, 1.0f, ControlPointValue(10.0f)},
      {"LevelBottom", false, 0.0f, ControlPointValue(-90.0f)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OrvTextWidget* cell = row.delay ? Strip(0)->GetDelayCell() : Strip(0)->GetLevelCell();
    ASSERT_TRUE(cell->GetNormalizer());
    const ControlPointValue raw = cell->GetNormalizer()->Denormalize(ControlPointValue(row.position));
    // Delays are integers and levels floats, so each is read by its own getter. The fallbacks, -1
    // and 0, equal none of the expected values, so a value of the wrong type cannot pass.
    if (row.delay) {
      EXPECT_EQ(raw.GetInt32(-1), row.raw.GetInt32());
    } else {
      EXPECT_FLOAT_EQ(raw.GetFloat(0.0f), row.raw.GetFloat());
    }
  }
}

}  // namespace
}  // namespace msgkit
