// ERRegionTest.cpp — an early-reflection zone: typed meta values write the taps, taps estimate the meta cells back.
#include "windows/mixing/ERRegion.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/RecordingGateway.h"
#include "qtsupport/GuiTestSupport.h"
#include "util/SimplePageController.h"
#include "windows/mixing/AmbraChannelsView.h"
#include "windows/mixing/AmbraDelaysDisplayWidget.h"
#include "windows/mixing/AmbraERParamsView.h"
#include "windows/mixing/AmbraERTaps.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace msgkit {
namespace {

using namespace component;
using testkit::GatewayCall;
using testkit::RecordingGateway;

// Builds the address of one tap value. The kind, delay or level, is component 3, the unit is
// component 4 and the tap is component 5, which is set separately; the tests read kind and tap
// back by these indexes.
ControlPointAddress RegionTap(int16_t kind, int16_t unit, int16_t tap) {
  ControlPointAddress a(kAmbra, kChannel, kEarlyReflection, kind, unit);
  a.SetComponent(5, tap);
  return a;
}

// Keyed requests fail at once, so the views never wait for a mixer's answer.
class RegionGateway : public RecordingGateway {
 public:
  int32_t RequestKeyedValues(const String&, const ControlPointAddressSetRef&, int32_t,
                             IControlPointValueSubscriber*) override {
    return -1;
  }
};

class ERRegionTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }

  // Opens a zone of count taps starting at tap first. Values the region should find at startup
  // must be given to the gateway before this call.
  void Open(int16_t first, int32_t count) {
    ConfigRef config(new Config);
    ASSERT_EQ(config->PutSingleMapping(ControlPointAddress(kAmbra), IndexRangeSet(IndexRange(0, 9))), 0);
    gateway.SetKnownValue(ControlPointAddress(kSystem, kConfig), ControlPointValue(config));
    region = std::make_unique<ERRegion>(first, count, ControlPointValueNormalizerRef(), nullptr, &gateway, &gateway,
                                        &column);
    // Selects unit 2, which lies within the range mapped above; this is why the tests expect unit
    // 2 in the tap addresses.
    column.PageChanged(2, 0, 0);
    region->resize(900, 500);
    region->show();
    // Ends the round of updates by hand, so the tests can check the region right after opening it.
    region->GetDelaysGraph()->ControlPointValueUpdatesDone();
  }

  // The last write's delays (every other value, from the first tap on).
  std::vector<int32_t> LastDelays() const {
    std::vector<int32_t> delays;
    const std::vector<GatewayCall> sets = gateway.CallsOf("Set");
    if (sets.empty()) return delays;
    for (size_t i = 0; i < sets.back().addresses.size(); ++i) {
      if (sets.back().addresses[i][3] == kDelay) delays.push_back(sets.back().values[i].GetInt32(-1));
    }
    return delays;
  }

  RegionGateway gateway;
  SimplePageController column;
  // Declared last and therefore destroyed first, while the gateway and the page controller it
  // points to still exist.
  std::unique_ptr<ERRegion> region;
};

TEST_F(ERRegionTest, TypedMetaValuesWriteEveryTapOfTheZone) {
  Open(0, 16);
  gateway.calls.clear();
  // 100 ms at 48 samples per ms is 4800, the delay of the last tap. The first tap stays at 1
  // sample.
  region->GetMaxCell()->SetEditTextAndCommit(QStringLiteral("100"), true);  // 100 ms: 4800 samples
  EXPECT_EQ(LastDelays(), (std::vector<int32_t>{1, 343, 679, 1014, 1346, 1675, 2001, 2326, 2648, 2966, 3279, 3589,
                                                3898, 4203, 4505, 4800}));
  region->GetSpreadCell()->SetEditTextAndCommit(QStringLiteral("100"), true);
  // Spread moves the taps between the two ends but not the ends themselves: the eighth goes from
  // 2326 to 3674, while 1 and 4800 stay.
  EXPECT_EQ(LastDelays(), (std::vector<int32_t>{1, 689, 1318, 1918, 2459, 2913, 3337, 3674, 3952, 4201, 4391, 4552,
                                                4654, 4727, 4771, 4800}));
  const GatewayCall last = gateway.CallsOf("Set").back();
  // 16 taps with a delay and a level each make 32 values. The check is fatal because index 31 is
  // read below.
  ASSERT_EQ(last.addresses.size(), 32u);
  EXPECT_EQ(last.addresses[0], RegionTap(kDelay, 2, 0));
  EXPECT_EQ(last.addresses[31], RegionTap(kLevel, 2, 15));
  EXPECT_EQ(last.values[31].GetFloat(-1.0f), 0.0f);  // Atten 0
}

TEST_F(ERRegionTest, RefusedTapsAndOneTapZonesSendOnlyWhatMayGo) {
  gateway.permits = [](const ControlPointAddress& a) { return a[5] != 9; };
  Open(8, 4);
  gateway.calls.clear();
  region->GetMaxCell()->SetEditTextAndCommit(QStringLiteral("50"), true);
  const std::vector<GatewayCall> sets = gateway.CallsOf("Set");
  ASSERT_EQ(sets.size(), 1u);
  for (const ControlPointAddress& a : sets[0].addresses) EXPECT_NE(a[5], 9);
  // The zone covers taps 8 to 11. Four taps give 8 values, and refusing tap 9 removes its delay
  // and its level, which leaves 6.
  EXPECT_EQ(sets[0].addresses.size(), 6u);

  region.reset();
  // Tap 3 is allowed by the permit rule, so the missing write comes from the zone having a single
  // tap and not from a refusal.
  Open(3, 1);
  gateway.calls.clear();
  region->GetMaxCell()->SetEditTextAndCommit(QStringLiteral("50"), true);
  EXPECT_TRUE(gateway.CallsOf("Set").empty());
}

TEST_F(ERRegionTest, TapsAreEstimatedBackIntoTheMetaCells) {
  std::vector<ERTapValues> taps;
  // The first argument counts down from 100, so 63 stands for 37 %. The delays run from 96
  // samples, or 2 ms, to 4800, and the cells must recover these figures from the taps alone.
  ASSERT_TRUE(GenerateERTaps(100 - 37, 0.37f, 8, 96, 4800, taps));
  for (int16_t d = 0; d < 8; ++d) {
    // The generated taps count from 0 but the zone starts at tap 8, hence the offset in the
    // address.
    gateway.SetKnownValue(RegionTap(kDelay, 2, int16_t(8 + d)), ControlPointValue(taps[size_t(d)].delay));
    gateway.SetKnownValue(RegionTap(kLevel, 2, int16_t(8 + d)), ControlPointValue(taps[size_t(d)].level));
  }
  Open(8, 8);
  EXPECT_EQ(region->GetMinCell()->GetRawValue().GetInt32(-1), 96);
  EXPECT_EQ(region->GetMaxCell()->GetRawValue().GetInt32(-1), 4800);
  EXPECT_FLOAT_EQ(region->GetSpreadCell()->GetRawValue().GetFloat(-1.0f), 0.37f);
  EXPECT_FLOAT_EQ(region->GetAttenCell()->GetRawValue().GetFloat(-1.0f), 0.37f);
  EXPECT_EQ(region->GetMinCell()->GetDisplayText().toStdString(), "2.00000");
  EXPECT_EQ(region->GetSpreadCell()->GetDisplayText().toStdString(), "37%");
  EXPECT_EQ(region->GetAttenCell()->GetDisplayText().toStdString(), "37.0%");
  EXPECT_TRUE(gateway.CallsOf("Set").empty());  // estimating writes nothing

  // Min and Max bound each other.
  ASSERT_TRUE(region->GetMinCell()->GetNormalizer());
  // The ends of each cell's range show the bound: Min runs from 0 up to the current Max of 4800,
  // and Max from the current Min of 96 up to 32767.
  EXPECT_EQ(region->GetMinCell()->GetNormalizer()->Denormalize(ControlPointValue(1.0f)).GetInt32(-1), 4800);
  EXPECT_EQ(region->GetMinCell()->GetNormalizer()->Denormalize(ControlPointValue(0.0f)).GetInt32(-1), 0);
  EXPECT_EQ(region->GetMaxCell()->GetNormalizer()->Denormalize(ControlPointValue(0.0f)).GetInt32(-1), 96);
  EXPECT_EQ(region->GetMaxCell()->GetNormalizer()->Denormalize(ControlPointValue(1.0f)).GetInt32(-1), 32767);
}

TEST_F(ERRegionTest, ShowSettingsPickTheRegionsParts) {
  Open(0, 4);
  struct Row {
    bool graphs, channels, delays;
    bool channelsBox, delaysBox, params, graph;
  };
  // The delays box holds both the parameters and the graph, so it shows when either delays or
  // graphs is on. With graphs alone it is visible but its parameters are hidden.
  const Row rows[] = {
      {true, true, true, true, true, true, true},     {false, true, true, true, true, true, false},
      {true, false, false, false, true, false, true}, {false, false, false, false, false, false, false},
      {false, true, false, true, false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.graphs) + std::to_string(row.channels) + std::to_string(row.delays));
    region->ApplyShowSettings(row.graphs, row.channels, row.delays);
    // isVisibleTo judges a widget relative to the given ancestor, so the result doesn't depend on
    // whether the window itself is on screen.
    EXPECT_EQ(region->GetChannelsBox()->isVisibleTo(region.get()), row.channelsBox);
    EXPECT_EQ(region->GetDelaysBox()->isVisibleTo(region.get()), row.delaysBox);
    EXPECT_EQ(region->GetParamsView()->isVisibleTo(region->GetDelaysBox()), row.params);
    EXPECT_EQ(region->GetGraphColumn()->isVisibleTo(region->GetDelaysBox()), row.graph);
  }
}

}  // namespace
}  // namespace msgkit
