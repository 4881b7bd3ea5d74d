// AmbraColumnTest.cpp — one Ambra unit's column: frames by mode, zone choice and regions, highlights, warnings, show settings.
#include "windows/mixing/AmbraColumn.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/RecordingGateway.h"
#include "qtsupport/GuiTestSupport.h"
#include "util/SimplePageController.h"
#include "widgets/OrvComboBox.h"
#include "widgets/MasterSectionToggleButtons.h"
#include "widgets/OrvComboBoxWidget.h"
#include "widgets/OrvPageLabelToggleButtonWidget.h"
#include "widgets/OrvWidgetGroups.h"
#include "windows/mixing/AmbraChannelsView.h"
#include "windows/mixing/AmbraTextWidget.h"
#include "windows/mixing/ERRegion.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QMouseEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace msgkit {
namespace {

using namespace component;
using testkit::GatewayCall;
using testkit::RecordingGateway;

// Drives a real AmbraColumn against a recording gateway and checks what it shows and what it
// writes. Open puts the configuration and the mode into the gateway, builds the column, turns the
// page to the unit and shows it. The tests then read frame visibility, regions and cells, or look
// at the Set calls the gateway recorded. Later value changes are handed straight to the widgets,
// as if a mixer had sent them. Known values stay in the gateway across repeated Open calls within
// one test.
constexpr int16_t kColumnUnit = 4;

// Keyed requests fail at once, so the views never wait for a mixer's answer.
class ColumnGateway : public RecordingGateway {
 public:
  int32_t RequestKeyedValues(const String&, const ControlPointAddressSetRef&, int32_t,
                             IControlPointValueSubscriber*) override {
    return -1;
  }
};

// The side is kInput or kOutput, and the two early-reflection matrices of the unit differ in
// nothing else.
ControlPointAddress ERMatrix(int16_t side) { return ControlPointAddress(kAmbra, kEarlyReflection, side, kConfig, kColumnUnit); }

class AmbraColumnTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }

  // The gateway gets its values before the column exists, so they are there from the column's
  // first subscription on. An empty mode stores nothing and so stands for a unit whose mode has
  // not arrived.
  void Open(std::optional<int32_t> mode, const AmbraShowSettings& show = {}) {
    ConfigRef config(new Config);
    // Both ends of the range count: units 0 to 9 are configured, and the head test looks for 0 and
    // 9 among the selected ones.
    ASSERT_EQ(config->PutSingleMapping(ControlPointAddress(kAmbra), IndexRangeSet(IndexRange(0, 9))), 0);
    gateway.SetKnownValue(ControlPointAddress(kSystem, kConfig), ControlPointValue(config));
    if (mode) gateway.SetKnownValue(ControlPointAddress(kAmbra, kType, kColumnUnit), ControlPointValue(*mode));
    column = std::make_unique<AmbraColumn>(ControlPointValueNormalizerRef(), show, &gateway, &gateway, &pages, nullptr);
    pages.PageChanged(kColumnUnit, 0, 0);
    column->resize(700, 900);
    column->show();
  }

  // Polls instead of checking once, because the regions need not be rebuilt by the time a write or
  // an update returns. On a timeout the message gives the count that was reached.
  void WaitForRegions(size_t n) {
    ASSERT_TRUE(msgkit_test::WaitForGui([&] { return column->GetRegions().size() == n; }, 5000))
        << column->GetRegions().size();
  }

  // The column holds plain pointers to the gateway and the pages. Members are destroyed in reverse
  // order, so both must stay declared above it.
  ColumnGateway gateway;
  SimplePageController pages;  // the view's page: index0 is the unit
  std::unique_ptr<AmbraColumn> column;
};

TEST_F(AmbraColumnTest, ModeDecidesWhichFramesShow) {
  struct Row {
    const char* name;
    std::optional<int32_t> mode;
    bool reverb, er, disabled;
  };
  // The row without a mode has to come first. Open does not take a known mode back, so after
  // another row the gateway would still hold that row's mode.
  const Row rows[] = {
      {"NoModeYet", std::nullopt, false, false, true}, {"Disabled", -1, false, false, true},
      {"Reverberation", -78, true, false, false},       {"EarlyReflection", -77, false, true, false},
      {"UnknownMode", 5, false, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Open(row.mode);
    // isVisibleTo asks whether a child would show if the column did, so the result does not depend
    // on the window system having mapped the window.
    const QWidget* c = column.get();
    EXPECT_EQ(column->GetReverbFrame()->isVisibleTo(c), row.reverb);
    EXPECT_EQ(column->GetReverbChannelsBox()->isVisibleTo(c), row.reverb);
    EXPECT_EQ(column->GetERFrame()->isVisibleTo(c), row.er);
    EXPECT_EQ(column->GetRegionContainer()->isVisibleTo(c), row.er);
    EXPECT_EQ(column->GetDisabledPanel()->isVisibleTo(c), row.disabled);
    // The old column goes before the next Open changes the gateway's values, so each row starts
    // with a newly built one.
    column.reset();
  }
}

// The 16 taps are split evenly over the zones. Four zones write 13 and 4, give regions of 16 / 4 =
// 4 taps, and the second region starts at tap 4.
TEST_F(AmbraColumnTest, ZoneChoiceWritesTheMatricesAndTheRegionsFollow) {
  struct Row {
    const char* name;
    int choice;
    std::vector<ControlPointValue> written;  // input, output
    size_t regions;
    // Holds -1 for one zone, where there is no second region to compare.
    int16_t secondFirstTap;
  };
  const Row rows[] = {
      {"TwoZones", 1, {ControlPointValue(int32_t(5)), ControlPointValue(int32_t(2))}, 2, 8},
      {"FourZones", 2, {ControlPointValue(int32_t(13)), ControlPointValue(int32_t(4))}, 4, 4},
      {"OneZone", 0, {ControlPointValue(int32_t(4)), ControlPointValue(int32_t(0))}, 1, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Open(-77);
    // Drops the calls made while opening, so the Set calls read below come from the choice alone.
    gateway.calls.clear();
    // In Qt, activated reports a user's choice and setCurrentIndex does not send it, so the test
    // does both steps a click would do.
    column->GetZoneCombo()->setCurrentIndex(row.choice);
    Q_EMIT column->GetZoneCombo()->activated(row.choice);
    // Joins the addresses and values of the Set calls. One call with two addresses passes as well
    // as two calls with one, as long as the input comes before the output.
    std::vector<ControlPointAddress> addresses;
    std::vector<ControlPointValue> values;
    for (const GatewayCall& call : gateway.CallsOf("Set")) {
      addresses.insert(addresses.end(), call.addresses.begin(), call.addresses.end());
      values.insert(values.end(), call.values.begin(), call.values.end());
    }
    EXPECT_EQ(addresses, (std::vector<ControlPointAddress>{ERMatrix(kInput), ERMatrix(kOutput)}));
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].GetInt32(-1), row.written[0].GetInt32());
    EXPECT_EQ(values[1].GetInt32(-1), row.written[1].GetInt32());
    WaitForRegions(row.regions);
    EXPECT_EQ(column->GetRegions()[0]->GetTapCount(), int32_t(16 / row.regions));
    if (row.regions > 1) EXPECT_EQ(column->GetRegions()[1]->GetFirstTap(), row.secondFirstTap);
    // The written pair must read back as the same choice: 4 with 0 is index 0, 5 with 2 is index 1
    // and 13 with 4 is index 2.
    EXPECT_EQ(column->GetZoneCombo()->currentIndex(), row.choice);
    column.reset();
  }
}

// Input 6 with output 0 is none of the offered pairs, so the combo goes to its custom entry, index
// 3, and one region holds the 16 taps.
TEST_F(AmbraColumnTest, MatricesTheChoiceDoesNotOfferMakeOneCustomZone) {
  gateway.SetKnownValue(ERMatrix(kInput), ControlPointValue(int32_t(6)));
  gateway.SetKnownValue(ERMatrix(kOutput), ControlPointValue(int32_t(0)));
  Open(-77);
  WaitForRegions(1);
  EXPECT_EQ(column->GetRegions()[0]->GetTapCount(), 16);
  EXPECT_EQ(column->GetZoneCombo()->currentIndex(), 3);
  gateway.calls.clear();
  Q_EMIT column->GetZoneCombo()->activated(3);  // custom sends nothing
  EXPECT_TRUE(gateway.CallsOf("Set").empty());

  // 5 with output 2 is two zones; 13 with output 2 is custom again; output 4 then makes four.
  column->GetERInputCombo()->ControlPointValueUpdated(ERMatrix(kInput), ControlPointValue(int32_t(5)));
  // The two halves of a pair arrive one after the other. Until this output comes, 5 stands beside
  // output 0, which is no offered pair either.
  column->GetEROutputCombo()->ControlPointValueUpdated(ERMatrix(kOutput), ControlPointValue(int32_t(2)));
  WaitForRegions(2);
  column->GetERInputCombo()->ControlPointValueUpdated(ERMatrix(kInput), ControlPointValue(int32_t(13)));
  WaitForRegions(1);
  EXPECT_EQ(column->GetZoneCombo()->currentIndex(), 3);
  column->GetEROutputCombo()->ControlPointValueUpdated(ERMatrix(kOutput), ControlPointValue(int32_t(4)));
  WaitForRegions(4);
}

TEST_F(AmbraColumnTest, DiffusionCountAndSecondCellsAreHighlighted) {
  Open(-78);
  const std::vector<OrvTextWidget*>& cells = column->GetParameterCells();
  // Max Reverb Time, Unitary Level, # Diffusion Chans, Delta Maximum ×2, Shape Factor ×2, ...
  ASSERT_GE(cells.size(), 7u);
  // Index 2 is the diffusion count; 4 and 6 are the second cells of the two doubled parameters.
  // The false entries matter too, as a highlight on a first cell would fail.
  const bool want[] = {false, false, true, false, true, false, true};
  for (size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cells[i]->GetBaseColor() == AmbraHighlightColor(), want[i]);
  }
  // The trailing 1 in the address shows that cell 4 really is the second Delta Maximum cell.
  EXPECT_EQ(cells[4]->GetSubscribedAddress(), ControlPointAddress(kAmbra, kReverb, kDeltaMax, kColumnUnit, 1));
}

TEST_F(AmbraColumnTest, HighDampingFrequencyBelowTheMidLowOneMarksBothPink) {
  // The addresses differ in component 5 alone, where 1 selects the mid/low band. With 300 Hz above
  // it and 900 Hz here the bands are in the wrong order.
  ControlPointAddress high(kAmbra, kReverb, kDamping, kFrequency, kColumnUnit), low = high;
  low.SetComponent(5, 1);
  gateway.SetKnownValue(high, ControlPointValue(300.0f));
  gateway.SetKnownValue(low, ControlPointValue(900.0f));
  Open(-78);
  std::vector<AmbraTextWidget*> frequencies;
  for (OrvTextWidget* cell : column->GetParameterCells()) {
    auto* damping = qobject_cast<AmbraTextWidget*>(cell);
    // Component 3 tells frequency from the other damping values. The cast comes first and drops
    // cells of other widget types.
    if (damping != nullptr && cell->GetSubscribedAddress()[3] == kFrequency) frequencies.push_back(damping);
  }
  ASSERT_EQ(frequencies.size(), 2u);
  for (AmbraTextWidget* cell : frequencies) EXPECT_TRUE(cell->IsWarning());
  // The mid/low band moves to 300 Hz too: the one cell watches it, the other shows it.
  for (AmbraTextWidget* cell : frequencies) cell->ControlPointValueUpdated(low, ControlPointValue(300.0f));
  for (AmbraTextWidget* cell : frequencies) EXPECT_FALSE(cell->IsWarning());  // equal never warns
}

TEST_F(AmbraColumnTest, ShowGraphsOffHidesBothGraphsAndTheDampingColumnStretch) {
  Open(-77);
  auto* grid = qobject_cast<QGridLayout*>(column->GetERFrame()->layout());
  ASSERT_NE(grid, nullptr);
  EXPECT_TRUE(column->GetDampingGraphBox()->isVisibleTo(column.get()));
  // Column 2 takes the spare width while the graph shows. Its stretch must fall to 0 with the
  // graph, or an empty column would keep that room.
  EXPECT_EQ(grid->columnStretch(2), 1);
  column->ApplyShowSettings({false, true, true});
  EXPECT_FALSE(column->GetDampingGraphBox()->isVisibleTo(column.get()));
  // Asked relative to the reverb frame, because that frame is itself hidden in this mode and a
  // check against the column would be false whatever the setting.
  EXPECT_FALSE(column->GetReverbGraphArea()->isVisibleTo(column->GetReverbFrame()));
  EXPECT_EQ(grid->columnStretch(2), 0);
}

// The column heads with the unit's page label, which selects the unit and asks for the
// page menu from its number, and a button that selects every configured unit at once.
TEST_F(AmbraColumnTest, HeadSelectsTheUnitOrEveryConfiguredUnit) {
  Open(-78);
  // Delivers pending layout events, since the positions compared below are meaningful only once
  // the layout has run.
  QCoreApplication::processEvents();
  OrvPageLabelToggleButtonWidget* pageLabel = nullptr;
  MasterSelectToggleButtonWidget* all = nullptr;
  for (OrvToggleButtonWidget* button : column->findChildren<OrvToggleButtonWidget*>()) {
    if (auto* p = qobject_cast<OrvPageLabelToggleButtonWidget*>(button)) pageLabel = p;
    if (auto* m = qobject_cast<MasterSelectToggleButtonWidget*>(button)) all = m;
  }
  ASSERT_NE(pageLabel, nullptr);
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->text(), QStringLiteral("Units Selected>"));
  EXPECT_EQ(pageLabel->GetSubscribedAddress(), ControlPointAddress(kAmbra, kSelect, kColumnUnit));
  // The label counts from 1, so unit 4 reads "5", while the menu signal further down carries the
  // zero-based 4.
  EXPECT_EQ(pageLabel->text(), QString::number(kColumnUnit + 1));
  // Both stand above the unit's name and mode, the page label first.
  const QPoint labelAt = pageLabel->mapTo(column.get(), QPoint(0, 0));
  const QPoint allAt = all->mapTo(column.get(), QPoint(0, 0));
  const QPoint modeAt = column->GetModeCombo()->mapTo(column.get(), QPoint(0, 0));
  EXPECT_LT(labelAt.y(), allAt.y());
  EXPECT_LT(allAt.x(), modeAt.x());
  // A right drag on the page label carries the whole column's values.
  auto* outer = qobject_cast<OrvWidgetFrame*>(column->findChild<OrvWidgetFrame*>(QString(), Qt::FindDirectChildrenOnly));
  ASSERT_NE(outer, nullptr);
  // The cast makes both sides pointers to the same interface, so the comparison is about one
  // object.
  EXPECT_EQ(pageLabel->GetWidgetGroup(), static_cast<IWidgetGroup*>(outer));

  QSignalSpy menu(column.get(), &OrvPageStrip::PageLabelContextMenuRequested);
  const QPointF centre(pageLabel->width() / 2.0, pageLabel->height() / 2.0);
  QMouseEvent right(QEvent::MouseButtonPress, centre, pageLabel->mapToGlobal(centre), Qt::RightButton,
                    Qt::RightButton, Qt::NoModifier);
  QCoreApplication::sendEvent(pageLabel, &right);
  ASSERT_EQ(menu.count(), 1);
  EXPECT_EQ(menu[0][0].value<uint32_t>(), uint32_t(kColumnUnit));

  gateway.calls.clear();
  all->click();
  std::vector<ControlPointAddress> selected;
  for (const GatewayCall& call : gateway.CallsOf("Set")) {
    for (size_t i = 0; i < call.addresses.size(); ++i) {
      // Keeps addresses set to true. The size check covers a call that carries fewer values than
      // addresses.
      if (i < call.values.size() && call.values[i].GetBool(false)) selected.push_back(call.addresses[i]);
    }
  }
  ASSERT_FALSE(selected.empty());
  EXPECT_EQ(selected.front(), ControlPointAddress(kMaster, kAmbra, kSelect));
  // Takes both ends of the configured range and the shown unit. The order among the units is left
  // open.
  for (int16_t unit : {int16_t(0), kColumnUnit, int16_t(9)}) {
    SCOPED_TRACE(unit);
    EXPECT_NE(std::find(selected.begin(), selected.end(), ControlPointAddress(kAmbra, kSelect, unit)), selected.end());
  }
}

}  // namespace
}  // namespace msgkit
