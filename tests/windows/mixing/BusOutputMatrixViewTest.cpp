// BusOutputMatrixViewTest.cpp — matrix clear and diagonal writes under an access policy, the three cell modes, the saved mode and the delayed font refit.
#include "windows/mixing/BusOutputMatrixView.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/RecordingGateway.h"
#include "qtsupport/GuiTestSupport.h"
#include "util/IControlChangeModifiersProvider.h"
#include "widgets/DelayFaderWidget.h"
#include "widgets/OrvTextWidget.h"
#include "widgets/ChannelLabelTextWidget.h"
#include "widgets/MasterSectionToggleButtons.h"
#include "widgets/OrvPageLabelToggleButtonWidget.h"
#include "windows/mixing/MatrixHeaderStrip.h"
#include "windows/mixing/MatrixStrip.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QSignalSpy>

#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

namespace msgkit {
namespace {

using namespace component;
using testkit::GatewayCall;
using testkit::RecordingGateway;

// Drives the bus-by-output matrix view against a recording gateway and checks what it writes, what
// its cells are bound to and where its parts stand. Most tests build a configuration from index
// ranges, pass a view through Open(), which clears the calls made during set-up, and then compare
// the recorded "Set" calls with expected cell addresses. The shown quantity is a mode: 0 for
// levels, 1 for wait times and 2 for fade times, and it decides which addresses the cells use. The
// access policy and the clock are replaced by lambdas where a test needs to control them.
IndexRangeSet Ranges(std::initializer_list<std::pair<int16_t, int16_t>> ranges) {
  IndexRangeSet set;
  for (auto [first, last] : ranges) EXPECT_EQ(set.AppendRange(IndexRange(first, last)), 0);
  return set;
}

// The matrix is the product of the two sets: every configured bus meets every configured output.
ControlPointValue MatrixConfig(const IndexRangeSet& buses, const IndexRangeSet& outputs) {
  ConfigRef config(new Config);
  EXPECT_EQ(config->PutSingleMapping(ControlPointAddress(kBus), buses), 0);
  EXPECT_EQ(config->PutSingleMapping(ControlPointAddress(kOutput), outputs), 0);
  return ControlPointValue(config);
}

// Bus comes before output in the address, so components 3 and 4 are the bus and the output in the
// checks below.
ControlPointAddress Cell(int16_t bus, int16_t output) { return ControlPointAddress(kBus, kOutput, kLevel, bus, output); }
// (WaitTime or FadeTime, Bus, Output, Level, bus, output).
ControlPointAddress TimeCell(int16_t time, int16_t bus, int16_t output) {
  // The constructor call fills the first five components; the output is the sixth and is set by
  // its position, 5. The time kind in front shifts everything a level address has by one place.
  ControlPointAddress address(time, kBus, kOutput, kLevel, bus);
  address.SetComponent(5, output);
  return address;
}

/// Holds modifier keys for the edits made while it lives; the previous provider returns after.
class MatrixHeldModifiers : public IControlChangeModifiersProvider {
 public:
  // The earlier provider is read before this object installs itself, since afterwards the query
  // would return this object and the destructor could not restore anything else.
  explicit MatrixHeldModifiers(uint32_t held) : bits_(held), previous_(GetControlChangeModifiersProvider()) {
    SetControlChangeModifiersProvider(this);
  }
  // Restores what was found, so nested objects must end in the reverse order of their creation, as
  // scoped locals do.
  ~MatrixHeldModifiers() override { SetControlChangeModifiersProvider(previous_); }
  [[nodiscard]] uint32_t GetControlChangeModifiers() const override { return bits_; }

 private:
  uint32_t bits_;
  IControlChangeModifiersProvider* previous_;
};

// Supplies the shared gateway and the steps for opening a view. The views are locals of the tests
// and so are destroyed before the gateway they point to.
class BusOutputMatrixViewTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }

  // Brings an already constructed view to the state of a newly opened window with the given buses
  // and outputs.
  void Open(BusOutputMatrixView& view, const IndexRangeSet& buses, const IndexRangeSet& outputs) {
    gateway.SetKnownValue(FrameConfigAddress(), MatrixConfig(buses, outputs));
    MessageRef defaults = GetMessageFromPool(0);
    view.RestoreState(*defaults);  // as a new window: the pagers show their default 8 cells
    view.show();
    // Lets work that showing the view has queued run now, so that its calls are recorded before
    // the record is cleared and do not turn up among a test's own writes.
    QCoreApplication::processEvents();
    gateway.calls.clear();
  }
  // The addresses of every write, in order, each with its one value.
  std::vector<GatewayCall> Writes() const { return gateway.CallsOf("Set"); }
  // A set ignores order and duplicates, so tests that care about the number of writes also compare
  // the size of the address list.
  static std::set<ControlPointAddress> AddressesOf(const GatewayCall& call) {
    return std::set<ControlPointAddress>(call.addresses.begin(), call.addresses.end());
  }
  static OrvTextWidget* CellWidget(const BusOutputMatrixView& view, uint32_t strip, uint32_t cell) {
    // Strip and cell are positions in the view, strips being buses and cells outputs. They equal
    // the channel indices where the ranges start at 0 and the view is not paged.
    auto* s = static_cast<MatrixStrip*>(view.GetStrip(strip));
    return s != nullptr ? static_cast<OrvTextWidget*>(s->GetCell(cell)) : nullptr;
  }

  RecordingGateway gateway;
};

TEST_F(BusOutputMatrixViewTest, SetDiagonalClearsEveryLevelThenSetsEachBusToItsOutput) {
  BusOutputMatrixView view(&gateway, &gateway);
  Open(view, Ranges({{0, 7}}), Ranges({{0, 15}}));
  view.SetDiagonal();
  const auto writes = Writes();
  ASSERT_EQ(writes.size(), 2u);
  // Eight buses times sixteen outputs make 128 cells, including the eight that are not shown for
  // each bus, because the pagers show eight outputs.
  EXPECT_EQ(writes[0].addresses.size(), 128u);
  std::set<ControlPointAddress> all;
  for (int16_t b = 0; b < 8; ++b) {
    for (int16_t o = 0; o < 16; ++o) all.insert(Cell(b, o));
  }
  EXPECT_EQ(AddressesOf(writes[0]), all);
  // The clear must come first: in the other order it would wipe the diagonal that was just set.
  EXPECT_EQ(writes[0].values.front(), ControlPointValue(-90.0f));
  std::set<ControlPointAddress> diagonal;
  for (int16_t n = 0; n < 8; ++n) diagonal.insert(Cell(n, n));
  // Outputs 8 to 15 have no bus of the same number, so they are cleared and get no diagonal cell.
  EXPECT_EQ(AddressesOf(writes[1]), diagonal);
  EXPECT_EQ(writes[1].values.front(), ControlPointValue(0.0f));
  // No subscriber and no flags are passed along with the write.
  EXPECT_EQ(writes[1].subscriber, nullptr);
  EXPECT_EQ(writes[1].flags, 0);
}

TEST_F(BusOutputMatrixViewTest, DiagonalPairsOnlyIndicesPresentOnBothSides) {
  BusOutputMatrixView view(&gateway, &gateway);
  // Two buses and three outputs give six cells to clear. Output 6 has no bus of its number and
  // indices 3 and 4 are in neither set, which leaves (2, 2) and (5, 5).
  Open(view, Ranges({{2, 2}, {5, 5}}), Ranges({{2, 2}, {5, 6}}));
  view.SetDiagonal();
  const auto writes = Writes();
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].addresses.size(), 6u);
  EXPECT_EQ(AddressesOf(writes[1]), (std::set<ControlPointAddress>{Cell(2, 2), Cell(5, 5)}));
}

TEST_F(BusOutputMatrixViewTest, ClearWritesTheShownQuantitysClearValue) {
  struct Row {
    const char* name;
    int32_t mode;
    ControlPointAddress first;
    ControlPointValue value;
  };
  // The clear value must match the type of the quantity as well as its meaning: levels are floats,
  // times are int32.
  const Row rows[] = {
      {"levels to -90 dB", 0, Cell(0, 0), ControlPointValue(-90.0f)},
      {"wait times to int32 0", 1, TimeCell(kWaitTime, 0, 0),
       ControlPointValue(int32_t(0))},
      {"fade times to int32 0", 2, TimeCell(kFadeTime, 0, 0),
       ControlPointValue(int32_t(0))},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row has its own gateway, so neither calls nor values from one mode can reach the next.
    RecordingGateway local;
    local.SetKnownValue(FrameConfigAddress(), MatrixConfig(Ranges({{0, 3}}), Ranges({{0, 3}})));
    BusOutputMatrixView view(&local, &local);
    MessageRef defaults = GetMessageFromPool(0);
    view.RestoreState(*defaults);
    view.show();
    view.SetMode(row.mode);
    // The mode change itself subscribes cells anew; clearing here leaves the matrix clear as the
    // only thing on record.
    local.calls.clear();
    view.ClearBusOutputMatrix();
    auto writes = local.CallsOf("Set");
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].addresses.size(), 16u);
    EXPECT_EQ(writes[0].addresses.front(), row.first);
    EXPECT_EQ(writes[0].values.front(), row.value);

    local.calls.clear();
    // In modes 1 and 2 this writes cells that are not on screen, and the mode stays as it is.
    view.SetDiagonal();  // always the level matrix, whatever is shown
    writes = local.CallsOf("Set");
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].addresses.front(), Cell(0, 0));
    EXPECT_EQ(writes[0].values.front(), ControlPointValue(-90.0f));
  }
}

TEST_F(BusOutputMatrixViewTest, WritesLeaveOutAddressesThePolicyRefuses) {
  // A policy that lets this client write buses 0-3 only.
  gateway.permits = [](const ControlPointAddress& a) { return a[0] != kBus || a[1] != kOutput || a[3] < 4; };
  BusOutputMatrixView view(&gateway, &gateway);
  Open(view, Ranges({{0, 7}}), Ranges({{0, 15}}));
  view.SetDiagonal();
  auto writes = Writes();
  ASSERT_EQ(writes.size(), 2u);
  // Four of the eight buses may be written: 4 times 16 outputs are 64 cells, and the diagonal ends
  // at (3, 3).
  EXPECT_EQ(writes[0].addresses.size(), 64u);
  for (const ControlPointAddress& a : writes[0].addresses) EXPECT_LT(a[3], 4) << a[3];
  EXPECT_EQ(AddressesOf(writes[1]), (std::set<ControlPointAddress>{Cell(0, 0), Cell(1, 1), Cell(2, 2), Cell(3, 3)}));

  // The policy changes while the view is open and the next write must already obey it, so a result
  // worked out at opening time would not do.
  gateway.permits = [](const ControlPointAddress&) { return false; };
  gateway.calls.clear();
  view.ClearBusOutputMatrix();
  writes = Writes();
  // With everything refused the view still makes its one call, with an empty address list.
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_TRUE(writes[0].addresses.empty());
}

TEST_F(BusOutputMatrixViewTest, ClearDisplayedRegionTouchesOnlyShownCells) {
  BusOutputMatrixView view(&gateway, &gateway);
  // Twelve buses and sixteen outputs make 192 cells, of which the default page shows 8 times 8.
  Open(view, Ranges({{0, 11}}), Ranges({{0, 15}}));
  Queue<int32_t> buses;
  Queue<int32_t> outputs;
  // The first argument picks the axis: 0 for buses and 1 for outputs.
  view.GetVisibleIndices(0, buses);
  view.GetVisibleIndices(1, outputs);
  ASSERT_EQ(buses.GetNumItems(), 8u);  // the pagers show 8 of each by default
  ASSERT_EQ(outputs.GetNumItems(), 8u);
  view.ClearDisplayedRegion();
  const auto writes = Writes();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].addresses.size(), 64u);
  // The page starts at index 0 on both axes, so a shown cell has a bus and an output below 8.
  for (const ControlPointAddress& a : writes[0].addresses) {
    EXPECT_LT(a[3], 8);
    EXPECT_LT(a[4], 8);
  }
}

TEST_F(BusOutputMatrixViewTest, SetDiagonalBusesOutputsAlsoSetsBusAndOutputLevels) {
  BusOutputMatrixView view(&gateway, &gateway);
  Open(view, Ranges({{0, 1}}), Ranges({{0, 2}}));
  view.SetDiagonalBusesOutputs();
  const auto writes = Writes();
  // The order is fixed: clear the matrix, set the diagonal, then the bus levels, then the output
  // levels.
  ASSERT_EQ(writes.size(), 4u);
  EXPECT_EQ(AddressesOf(writes[2]), (std::set<ControlPointAddress>{ControlPointAddress(kBus, kLevel, 0),
                                                                    ControlPointAddress(kBus, kLevel, 1)}));
  // Output 2 has no bus to pair with and is missing from the diagonal, yet its own level is set
  // like the others.
  EXPECT_EQ(AddressesOf(writes[3]),
            (std::set<ControlPointAddress>{ControlPointAddress(kOutput, kLevel, 0), ControlPointAddress(kOutput, kLevel, 1),
                                           ControlPointAddress(kOutput, kLevel, 2)}));
  EXPECT_EQ(writes[3].values.front(), ControlPointValue(0.0f));
}

TEST_F(BusOutputMatrixViewTest, ModeRebindsAndRecoloursEveryCellInOneBatch) {
  struct Row {
    const char* name;
    int32_t mode;
    ControlPointAddress cell12;
    QColor colour;
  };
  // Levels come last because the view starts in mode 0, where setting 0 again would change nothing
  // and signal nothing. In this order each of the three rows is a real change.
  const Row rows[] = {
      {"waits", 1, TimeCell(kWaitTime, 1, 2), QColor(255, 155, 255)},
      {"fades", 2, TimeCell(kFadeTime, 1, 2), QColor(255, 255, 105)},
      {"levels", 0, Cell(1, 2), QColor(205, 175, 255)},
  };
  BusOutputMatrixView view(&gateway, &gateway);
  Open(view, Ranges({{0, 3}}), Ranges({{0, 3}}));
  // The menu is made before the mode changes, so its check marks have to follow later calls to
  // SetMode().
  QMenu* menu = view.CreateModeMenu();
  ASSERT_EQ(menu->actions().size(), 3);
  EXPECT_EQ(CellWidget(view, 1, 2)->GetSubscribedAddress(), Cell(1, 2));
  QSignalSpy changes(&view, &BusOutputMatrixView::ModeChanged);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    gateway.calls.clear();
    view.SetMode(row.mode);
    EXPECT_EQ(CellWidget(view, 1, 2)->GetSubscribedAddress(), row.cell12);
    EXPECT_EQ(CellWidget(view, 3, 3)->GetFillColor(), row.colour);
    ASSERT_FALSE(gateway.calls.empty());
    // The batch must enclose everything, so its begin and end are the first and last calls on
    // record.
    EXPECT_EQ(gateway.calls.front().op, "BeginBatch");
    EXPECT_EQ(gateway.calls.back().op, "EndBatch");
    // A depth of at least 2 means that a subscription runs in a further batch nested in the one
    // around the whole mode change.
    for (const GatewayCall& call : gateway.CallsOf("Subscribe")) EXPECT_GE(call.batchDepth, 2);  // inside the view's batch
    for (int i = 0; i < 3; ++i) EXPECT_EQ(menu->actions()[i]->isChecked(), i == row.mode) << i;
  }
  // One signal for each row; the repeated SetMode(0) below must not add a fourth.
  EXPECT_EQ(changes.count(), 3);
  gateway.calls.clear();
  view.SetMode(0);  // unchanged: nothing
  EXPECT_TRUE(gateway.calls.empty());
  EXPECT_EQ(changes.count(), 3);
}

TEST_F(BusOutputMatrixViewTest, MenusOfferTheModesAndOperations) {
  BusOutputMatrixView view(&gateway, &gateway);
  QMenu* modes = view.CreateModeMenu();
  // A second call returns the same menu, so callers share one set of actions and check marks.
  EXPECT_EQ(view.CreateModeMenu(), modes);
  std::vector<std::pair<QString, QString>> entries;
  for (QAction* a : modes->actions()) entries.emplace_back(a->text(), a->shortcut().toString());
  EXPECT_EQ(entries, (std::vector<std::pair<QString, QString>>{{"Show Levels", "Ctrl+L"},
                                                                {"Show Waits", "Ctrl+J"},
                                                                {"Show Fades", "Ctrl+K"}}));
  QMenu* edit = view.CreateEditMenu(&view);
  std::vector<QString> texts;
  for (QAction* a : edit->actions()) texts.push_back(a->isSeparator() ? QStringLiteral("-") : a->text());
  EXPECT_EQ(texts, (std::vector<QString>{"Clear Matrix", "Clear Displayed Region", "-", "Set Diagonal",
                                         "Set Diagonal, Buses, Outputs"}));
  // Triggering the action must reach the view: "Show Waits" is entry 1 and sets mode 1.
  modes->actions()[1]->trigger();
  EXPECT_EQ(view.GetMode(), 1);
}

TEST_F(BusOutputMatrixViewTest, SavesAndRestoresTheMode) {
  BusOutputMatrixView saved(&gateway, &gateway);
  // Fades differ from the starting mode, so the saved number cannot be a default.
  saved.SetMode(2);
  MessageRef state = GetMessageFromPool(0);
  ASSERT_EQ(saved.SaveState(*state), 0);
  int32_t mode = -1;
  ASSERT_EQ(state->ReadInt32("matmode", mode), 0);
  EXPECT_EQ(mode, 2);

  BusOutputMatrixView restored(&gateway, &gateway);
  Open(restored, Ranges({{0, 1}}), Ranges({{0, 1}}));
  // Made before the restore, so the check mark shows that restoring updates a menu that already
  // exists.
  QMenu* menu = restored.CreateModeMenu();
  restored.RestoreState(*state);
  EXPECT_EQ(restored.GetMode(), 2);
  EXPECT_TRUE(menu->actions()[2]->isChecked());
  // The fade colour on a cell shows that restoring also recolours the cells, beyond storing the
  // number.
  EXPECT_EQ(CellWidget(restored, 0, 1)->GetFillColor(), QColor(255, 255, 105));

  MessageRef empty = GetMessageFromPool(0);
  restored.RestoreState(*empty);  // no "matmode": back to levels
  EXPECT_EQ(restored.GetMode(), 0);
}

TEST_F(BusOutputMatrixViewTest, RefitsTheFontOnceAfterTheLastResize) {
  // Stands in for the clock, in microseconds. The lambda below holds a reference to it, so it is
  // declared before the view and outlives it.
  uint64_t nowMicros = 1'000'000;
  BusOutputMatrixView view(&gateway, &gateway);
  view.SetClock([&nowMicros] { return nowMicros; });
  Open(view, Ranges({{0, 1}}), Ranges({{0, 1}}));
  for (uint64_t at : {0u, 50'000u, 100'000u}) {  // three changes within 100 ms
    nowMicros = 1'000'000 + at;
    view.InvalidateCellFontSize();
    EXPECT_TRUE(view.IsResizeCheckTimerPending());
  }
  // The deadline counts from the last change: 1,100,000 plus 250,000 microseconds is 1,350,000.
  // Each call pushes it back, so a series of resizes leads to one refit.
  EXPECT_EQ(view.GetResizeCheckDeadline(), 1'350'000u);
  nowMicros = 1'200'000;  // the first timer fires early: it waits again
  // The timer handler is called by hand, so the outcome depends on the fake clock and not on how
  // fast the test runs. At 1,200,000 the deadline is still ahead, so it stays as it was and the
  // timer is pending again.
  view.DoCellResizeCheckTimer();
  EXPECT_TRUE(view.IsResizeCheckTimerPending());
  EXPECT_EQ(view.GetResizeCheckDeadline(), 1'350'000u);

  // One microsecond past the deadline, so this time the handler does the refit and clears the
  // deadline.
  nowMicros = 1'350'001;
  // Both cells get the same size, so fitting them must end in the same font for both.
  CellWidget(view, 1, 1)->resize(80, 40);
  CellWidget(view, 0, 0)->resize(80, 40);
  view.DoCellResizeCheckTimer();
  EXPECT_FALSE(view.IsResizeCheckTimerPending());
  EXPECT_EQ(view.GetResizeCheckDeadline(), BusOutputMatrixView::kNoDeadline);
  EXPECT_EQ(CellWidget(view, 1, 1)->GetDisplayFont(), CellWidget(view, 0, 0)->GetDisplayFont());
}

TEST_F(BusOutputMatrixViewTest, RowsAndHeaderSelectAndNameTheirChannels) {
  BusOutputMatrixView view(&gateway, &gateway);
  Open(view, Ranges({{0, 3}}), Ranges({{0, 3}}));
  auto* strip = static_cast<MatrixStrip*>(view.GetStrip(2));
  ASSERT_NE(strip, nullptr);
  // Strips stand for buses, so strip 2 selects bus 2 and shows its name, while the header's
  // buttons select outputs.
  EXPECT_TRUE(strip->IsVertical());
  auto* rowSelect = qobject_cast<OrvPageLabelToggleButtonWidget*>(strip->GetPageLabelButton());
  ASSERT_NE(rowSelect, nullptr);
  EXPECT_EQ(rowSelect->GetSubscribedAddress(), ControlPointAddress(kBus, kSelect, 2));
  EXPECT_EQ(strip->GetChannelLabel()->GetSubscribedAddress(), ControlPointAddress(kBus, kLabel, 2));

  const auto headers = view.findChildren<MatrixHeaderStrip*>();
  ASSERT_EQ(headers.size(), 1);
  std::set<int16_t> rows;
  // The object name narrows the search to the output select buttons, leaving out other buttons of
  // the same type in the header.
  for (auto* button : headers[0]->findChildren<OrvPageLabelToggleButtonWidget*>(QStringLiteral("sel"))) {
    const ControlPointAddress a = button->GetSubscribedAddress();
    EXPECT_EQ(a[0], kOutput);
    EXPECT_EQ(a[1], kSelect);
    // A set, because findChildren promises no order that matches the columns.
    rows.insert(a[2]);
  }
  EXPECT_EQ(rows, (std::set<int16_t>{0, 1, 2, 3}));
  std::set<ControlPointAddress> masters;
  for (auto* button : headers[0]->findChildren<MasterSelectToggleButtonWidget*>()) {
    masters.insert(button->GetBaseAddress());
  }
  // The corner holds two master buttons, one for all outputs and one for all buses.
  EXPECT_EQ(masters, (std::set<ControlPointAddress>{ControlPointAddress(kMaster, kOutput, kSelect),
                                                    ControlPointAddress(kMaster, kBus, kSelect)}));
}

// Each output's header stands over its column of level cells, and the corner above the
// rows' select buttons and names is as wide as they are, so its "Select" buttons show whole.
TEST_F(BusOutputMatrixViewTest, HeadersStandOverTheirColumnsAndTheCornerOverTheRowNames) {
  BusOutputMatrixView view(&gateway, &gateway);
  Open(view, Ranges({{0, 3}}), Ranges({{0, 7}}));
  view.resize(900, 400);
  QCoreApplication::processEvents();
  const auto headers = view.findChildren<MatrixHeaderStrip*>();
  ASSERT_EQ(headers.size(), 1);
  auto* row = static_cast<MatrixStrip*>(view.GetStrip(0));
  ASSERT_NE(row, nullptr);
  // Header and row have different parents, so their edges can be compared only after both are
  // mapped into the view's coordinates. The pair is the left and right edge.
  auto span = [&view](const QWidget* w) {
    const QPoint left = w->mapTo(&view, QPoint(0, 0));
    return std::make_pair(left.x(), left.x() + w->width());
  };
  for (uint32_t j = 0; j < 8; ++j) {
    SCOPED_TRACE(j);
    ASSERT_NE(headers[0]->GetCell(j), nullptr);
    ASSERT_NE(row->GetCell(j), nullptr);
    const auto header = span(headers[0]->GetCell(j));
    const auto cell = span(row->GetCell(j));
    // One pixel of difference is allowed on each edge, since two separate layouts may round the
    // shared width differently.
    EXPECT_LE(std::abs(header.first - cell.first), 1);
    EXPECT_LE(std::abs(header.second - cell.second), 1);
  }
  const QWidget* corner = headers[0]->findChild<QWidget*>(QStringLiteral("corner"));
  ASSERT_NE(corner, nullptr);
  // Here the right edges must match exactly: the corner ends where the row's name ends and the
  // first cell column begins after both.
  EXPECT_EQ(span(corner).second, span(row->GetChannelLabel()).second);
  for (auto* button : corner->findChildren<MasterSelectToggleButtonWidget*>()) {
    // The width is measured with the button's own font, so the check holds whatever font the
    // platform picks.
    EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(QStringLiteral("Select>")));
  }
}

TEST_F(BusOutputMatrixViewTest, LinkedEditSpreadsOverBusesOrOutputsByModifiers) {
  const ControlPointValue level(-6.0f);
  const ControlPointValue wait(int32_t(150));
  struct Row {
    const char* name;
    int32_t mode;
    uint32_t modifiers;
    ControlPointValue value;
    std::set<ControlPointAddress> written;
  };
  // The edited cell is bus 1, output 2 in each row. Shift alone adds the other output of its pair,
  // so 2 goes with 3. The last row repeats the first after a spell in wait mode, where links left
  // over from that mode would show as time addresses.
  const Row rows[] = {
      {"Shift+Ctrl: every bus, same output", 0, kModifierShift | kModifierCtrl, level,
       {Cell(0, 2), Cell(1, 2), Cell(2, 2), Cell(3, 2)}},
      {"Ctrl: every output of the bus", 0, kModifierCtrl, level, {Cell(1, 0), Cell(1, 1), Cell(1, 2), Cell(1, 3)}},
      {"Shift: the output pair", 0, kModifierShift, level, {Cell(1, 2), Cell(1, 3)}},
      {"wait times, Shift+Ctrl: every bus", 1, kModifierShift | kModifierCtrl, wait,
       {TimeCell(kWaitTime, 0, 2), TimeCell(kWaitTime, 1, 2), TimeCell(kWaitTime, 2, 2), TimeCell(kWaitTime, 3, 2)}},
      {"back to levels, Shift+Ctrl: every bus", 0, kModifierShift | kModifierCtrl, level,
       {Cell(0, 2), Cell(1, 2), Cell(2, 2), Cell(3, 2)}},
  };
  BusOutputMatrixView view(&gateway, &gateway);
  Open(view, Ranges({{0, 3}}), Ranges({{0, 3}}));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    view.SetMode(row.mode);
    gateway.calls.clear();
    // Lives until the end of this loop pass, so the modifiers are held during the edit and
    // released before the next row changes the mode.
    MatrixHeldModifiers held(row.modifiers);
    CellWidget(view, 1, 2)->SetRawValue(row.value, 0);
    const auto writes = Writes();
    // The linked cells go out together in one write, not as one write for each cell.
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(AddressesOf(writes[0]), row.written);
  }
}

}  // namespace
}  // namespace msgkit
