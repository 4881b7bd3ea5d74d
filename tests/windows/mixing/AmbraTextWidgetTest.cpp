// AmbraTextWidgetTest.cpp — the reverb damping cells' pink warning for contradicting bands and what they watch.
#include "windows/mixing/AmbraTextWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/RecordingGateway.h"
#include "qtsupport/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace msgkit {
namespace {

using namespace component;
using testkit::GatewayCall;
using testkit::RecordingGateway;

// Builds the address of a damping cell and checks when such a cell warns. Band 0 is the high band
// and band 1 the mid-low band, and a cell compares its own value with the same kind of value on
// the other band of its unit. Level cells also depend on the shelf type. Two tests give a gateway
// the values before the cell is shown; the last one feeds updates by hand and reads the
// subscriptions that the gateway recorded.
ControlPointAddress DampingCell(int16_t kind, int16_t unit, int16_t band) {
  ControlPointAddress a(kAmbra, kReverb, kDamping, kind, unit);
  a.SetComponent(5, band);
  return a;
}

class AmbraTextWidgetTest : public ::testing::Test {
 protected:
  // Qt needs an application object before the first widget is constructed, so a missing one stops
  // the test here.
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }

  std::unique_ptr<AmbraTextWidget> Cell(int16_t kind, int16_t band) {
    auto cell = std::make_unique<AmbraTextWidget>(&gateway, nullptr, nullptr);
    cell->SetBaseAddress(DampingCell(kind, 3, band));
    cell->resize(80, 20);
    cell->show();
    return cell;
  }

  // Cells are given a plain pointer to this gateway, so it must outlive them; a cell held by a
  // test body is destroyed before the fixture is.
  RecordingGateway gateway;
};

TEST_F(AmbraTextWidgetTest, FrequencyCellsWarnWhileTheHighBandIsBelowTheMidLowBand) {
  struct Row {
    const char* name;
    int16_t band;
    float mine;
    std::optional<float> other;
    bool warning;
  };
  // The warning means high below mid-low, whichever of the two cells shows it: 4000 against 200 is
  // fine on band 0 and a warning on band 1. With the other band unknown the high cell at 4000
  // warns too, so a missing value does not count as in order.
  const Row rows[] = {
      {"HighAboveMidLow", 0, 4000.0f, 200.0f, false},
      {"HighBelowMidLow", 0, 200.0f, 4000.0f, true},
      {"MidLowAboveHigh", 1, 4000.0f, 200.0f, true},
      {"MidLowBelowHigh", 1, 200.0f, 4000.0f, false},
      {"EqualNeverWarns", 1, 1000.0f, 1000.0f, false},
      {"OtherUnknown", 0, 4000.0f, std::nullopt, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new gateway for each row keeps known values out of the next one, which matters where the
    // other band is left unset. Declared before the cell, it is also destroyed after it.
    RecordingGateway fresh;
    fresh.SetKnownValue(DampingCell(kFrequency, 3, row.band), ControlPointValue(row.mine));
    if (row.other) fresh.SetKnownValue(DampingCell(kFrequency, 3, int16_t(1 - row.band)), ControlPointValue(*row.other));
    AmbraTextWidget cell(&fresh, nullptr, nullptr);
    cell.SetBaseAddress(DampingCell(kFrequency, 3, row.band));
    cell.show();
    EXPECT_EQ(cell.IsWarning(), row.warning);
    QColor fill, background;
    cell.GetColors(fill, background);
    EXPECT_EQ(background == AmbraDampingWarningColor(), row.warning);
  }
}

TEST_F(AmbraTextWidgetTest, LevelCellsWarnOnlyForAMidShelfWithTheHighBandShorter) {
  struct Row {
    const char* name;
    int16_t band;
    float mine, other;
    std::optional<int32_t> type;
    bool warning;
  };
  // The same 60 over 50 on the mid-low cell warns with type 1 and not with type 0. TypeUnknown has
  // 40 under 50, which is in order for type 1, and still warns.
  const Row rows[] = {
      {"MidShelfHighBelowMidLow", 1, 60.0f, 50.0f, 1, true},
      {"MidShelfInOrder", 1, 40.0f, 50.0f, 1, false},
      {"MidShelfHighCellBelow", 0, 40.0f, 50.0f, 1, true},
      {"MidShelfEqual", 0, 50.0f, 50.0f, 1, false},
      {"LowShelfNeverOrdered", 1, 60.0f, 50.0f, 0, false},
      {"TypeUnknown", 1, 40.0f, 50.0f, std::nullopt, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RecordingGateway fresh;
    fresh.SetKnownValue(DampingCell(kLevel, 3, row.band), ControlPointValue(row.mine));
    fresh.SetKnownValue(DampingCell(kLevel, 3, int16_t(1 - row.band)), ControlPointValue(row.other));
    // The shelf type lives at band 1 for both cells, so its address does not follow row.band.
    if (row.type) fresh.SetKnownValue(DampingCell(kType, 3, 1), ControlPointValue(*row.type));
    AmbraTextWidget cell(&fresh, nullptr, nullptr);
    cell.SetBaseAddress(DampingCell(kLevel, 3, row.band));
    cell.show();
    EXPECT_EQ(cell.IsWarning(), row.warning);
  }
}

TEST_F(AmbraTextWidgetTest, WatchesTheOtherBandAndTheShelfTypeWhileShown) {
  auto cell = Cell(kLevel, 0);
  std::vector<ControlPointAddress> watched;
  for (const GatewayCall& call : gateway.CallsOf("Subscribe")) {
    // The warning's own watch is picked out by its two addresses; without such a call the list
    // stays empty and the comparison below fails.
    if (call.addresses.size() == 2) watched = call.addresses;
  }
  EXPECT_EQ(watched, (std::vector<ControlPointAddress>{DampingCell(kLevel, 3, 1), DampingCell(kType, 3, 1)}));
  gateway.calls.clear();
  cell->hide();
  bool dropped = false;
  for (const GatewayCall& call : gateway.CallsOf("Unsubscribe")) dropped = dropped || call.addresses == watched;
  EXPECT_TRUE(dropped);

  // An update of a watched address repaints the warning at once.
  cell->show();
  // High 40 is below mid-low 50, but type 0 ignores the order. The later switch to type 1 must
  // raise the warning with no level changing.
  cell->ControlPointValueUpdated(DampingCell(kLevel, 3, 0), ControlPointValue(40.0f));
  cell->ControlPointValueUpdated(DampingCell(kLevel, 3, 1), ControlPointValue(50.0f));
  cell->ControlPointValueUpdated(DampingCell(kType, 3, 1), ControlPointValue(int32_t(0)));
  EXPECT_FALSE(cell->IsWarning());
  cell->ControlPointValueUpdated(DampingCell(kType, 3, 1), ControlPointValue(int32_t(1)));
  EXPECT_TRUE(cell->IsWarning());
}

}  // namespace
}  // namespace msgkit
