// EQColumnTest.cpp — EQ columns in their view: regions, paging of the graph, focus moves; the EQ window's menu and sizing.
#include "windows/mixing/EQColumn.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/DoubleMapping.h"
#include "controlpoints/RecordingGateway.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "support/ScopedTemporaryFolder.h"
#include "widgets/AxisLabelsWidget.h"
#include "widgets/DecibelsMeterWidget.h"
#include "widgets/DelayTextWidget.h"
#include "widgets/OrvButtonWidget.h"
#include "widgets/OrvTextWidget.h"
#include "widgets/OrvWidgetGroups.h"
#include "controlpoints/ValueTableMasters.h"
#include "widgets/OrvPagerWidget.h"
#include "windows/mixing/EQDisplayWidget.h"
#include "windows/mixing/EQUserTraceView.h"
#include "windows/mixing/EQUserTracesDialog.h"
#include "windows/mixing/EQView.h"
#include "windows/mixing/EQWindow.h"
#include "widgets/PageGroupView.h"

#include <QSpinBox>

#include <QAction>
#include <QLabel>
#include <QMouseEvent>
#include <QApplication>
#include <QMenu>
#include <QScreen>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace msgkit {
namespace {

using namespace component;
using testkit::RecordingGateway;

// Both fixtures lean on this address. The column tests store a configuration under it in the
// gateway before the view exists, and the window tests hand one to the view themselves through
// ControlPointValueUpdated.
const ControlPointAddress kConfigAddress(kSystem, kConfig);

// Inputs 0..11, each with EQ bands 0..4.
ControlPointValue InputsWithEQ() {
  // EXPECT and not ASSERT, because gtest's fatal assertions can only stand in functions that
  // return void.
  ConfigRef config(new Config);
  EXPECT_EQ(config->PutSingleMapping(ControlPointAddress(kInput), IndexRangeSet(IndexRange(0, 11))), 0);
  DoubleMappingRef bands(new DoubleMapping);
  // Both ends of an IndexRange count: all twelve inputs map to bands 0, 1, 2, 3 and 4, which is
  // why a graph on a filled page lists 5 bands.
  EXPECT_EQ(bands->PutValue(IndexRangeSet(IndexRange(0, 11)), IndexRangeSet(IndexRange(0, 4))), 0);
  EXPECT_EQ(config->PutDoubleMapping(ControlPointAddress(kInput, kEQ), bands), 0);
  return ControlPointValue(config);
}

// Records the view's keyed request, which the test answers as the mixer would.
class KeyedGateway : public RecordingGateway {
 public:
  // Only notes the key and reports success, so no reply ever comes by itself. A test has to call
  // the fixture's Answer() to play the mixer's part.
  int32_t RequestKeyedValues(const String& key, const ControlPointAddressSetRef&, int32_t,
                             IControlPointValueSubscriber*) override {
    // Copied into a std::string, so the key can be played back later without relying on the
    // caller's String.
    keys.emplace_back(key.Cstr());
    return 0;
  }
  std::vector<std::string> keys;
};

// Holds a view of the inputs over a recording gateway, answered once so that its strips exist.
// Tests work on the first column and read the gateway's recorded calls to see what the column
// subscribed, dropped or sent.
class EQColumnTest : public ::testing::Test {
 protected:
  // The order matters: the application must exist before any widget, the configuration must be
  // known before the view is built, and the answer can only be given once the view has asked. A
  // failed ASSERT here keeps the test body from running, so tests may use the column without a
  // null check.
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    gateway.SetKnownValue(kConfigAddress, InputsWithEQ());
    view = std::make_unique<EQView>(kInput, &gateway, &gateway);
    view->resize(3000, 600);
    view->show();
    Answer();
    // Strips may take several turns of the event loop to appear, so this waits for the first one,
    // for at most 5 seconds, instead of looking once.
    ASSERT_TRUE(msgkit_test::WaitForGui([&] { return view->GetNumStrips() > 0; }, 5000));
    column = view->GetColumn(0);
    ASSERT_NE(column, nullptr);
  }

  // Runs pending events first, so that a request still in the queue gets recorded, then replies
  // and runs events again so the view can act on the reply. Without a request it returns after the
  // first step.
  void Answer() {
    QCoreApplication::processEvents();
    if (gateway.keys.empty()) return;
    // Only the newest key is answered, and with empty sets: the reply completes the request
    // without bringing any addresses or values. Keys are kept, so another call with no new request
    // answers the same key again.
    view->KeyedValuesReceived(String(gateway.keys.back().c_str()), ControlPointAddressSetRef(),
                              ControlPointValueSetRef());
    QCoreApplication::processEvents();
  }

  // Declared before the view so that it is destroyed after it: members go in reverse order, and
  // the view was given pointers to this gateway.
  KeyedGateway gateway;
  std::unique_ptr<EQView> view;
  // Borrowed from the view, not owned; valid only while the view keeps its first strip.
  EQColumn* column = nullptr;
};

// Each region is one bit: 0 graph, 1 phase, 2 bands, 3 delay, 4 dynamics, 5 meters, 6 delay
// distances, 8 peak hold, 12 user traces. "Graph and meters" is thus 1 + 32 = 33, and "delay with
// distances" is 8 + 64 = 72.
TEST_F(EQColumnTest, RegionBitsShowAndHideTheColumnsParts) {
  struct Row {
    const char* name;
    uint32_t bits;
    bool graph, phase, bands, delay, distances, dynamics, meters, peakHold, traces;
  };
  const Row rows[] = {
      {"all off", 0, false, false, false, false, false, false, false, false, false},
      {"phase without graph", 1u << 1, false, true, false, false, false, false, false, false, false},
      {"graph and meters", (1u << 0) | (1u << 5), true, false, false, false, false, false, true, false, false},
      {"delay with distances", (1u << 3) | (1u << 6), false, false, false, true, true, false, false, false, false},
      {"bands, dynamics, peak hold, traces", (1u << 2) | (1u << 4) | (1u << 8) | (1u << 12), false, false, true,
       false, false, true, false, true, true},
  };
  // One column goes through all rows in turn, so a row also proves that parts shown by the row
  // before are hidden again.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    view->SetVisibleRegions(row.bits);
    // isVisibleTo tells whether a widget would show if the given ancestor did, so the result does
    // not depend on the state of anything above that ancestor.
    EXPECT_EQ(column->GetGraphRow()->isVisibleTo(column), row.graph);
    EXPECT_EQ(column->GetGraph()->GetShowPhase(), row.phase);
    // Measured against the labels' own parent, because in the "phase without graph" row the graph
    // row is hidden while the phase setting must still be on.
    EXPECT_EQ(column->GetPhaseLabels()->isVisibleTo(column->GetPhaseLabels()->parentWidget()), row.phase);
    EXPECT_EQ(column->GetBandsArea()->isVisibleTo(column), row.bands);
    EXPECT_EQ(column->GetDelayArea()->isVisibleTo(column), row.delay);
    EXPECT_EQ(column->GetDistanceCell(true)->isVisibleTo(column->GetDelayArea()), row.distances);
    EXPECT_EQ(column->GetDistanceCell(false)->isVisibleTo(column->GetDelayArea()), row.distances);
    EXPECT_EQ(column->GetDynamicsArea()->isVisibleTo(column), row.dynamics);
    // Measured against the graph row, not the column, so that the meters' own bit is tested apart
    // from the graph's.
    EXPECT_EQ(column->GetMetersArea()->isVisibleTo(column->GetGraphRow()), row.meters);
    EXPECT_EQ(column->GetLevelMeter()->IsPeakHoldEnabled(), row.peakHold);
    EXPECT_EQ(column->GetGraph()->GetUserTracesShown(), row.traces);
  }
}

// The gain and frequency axes are written in the kind's colour on the graph's black, so
// they can be read in the light scheme too; the phase axis in the phase colour.
TEST_F(EQColumnTest, AxisTextsTakeTheGraphsColours) {
  const QColor input(100, 255, 100);
  // The casts give both pointers one type, which a braced list in a range-for needs.
  for (const QWidget* labels : {static_cast<const QWidget*>(column->GetFrequencyLabels()),
                                static_cast<const QWidget*>(column->GetGainLabels())}) {
    EXPECT_EQ(GetWidgetTextColor(labels), input);
    EXPECT_EQ(GetWidgetBackgroundColor(labels), QColor(Qt::black));
  }
  EXPECT_EQ(GetWidgetTextColor(column->GetPhaseLabels()), column->GetGraph()->GetPhaseColor());
}

// Typed into either distance cell, a distance with a unit is read in that unit, and a
// text that is no distance is refused: nothing is sent.
TEST_F(EQColumnTest, DistanceCellsReadTheTypedUnitOrSendNothing) {
  struct Row {
    const char* name;
    bool metres;
    const char* text;
    float ms;  // < 0: nothing sent
  };
  // The cells convert between distance and delay at 343.4 m/s: 3.434 m / 343.4 m/s = 10 ms, and
  // 11.2664 ft is the same length. A bare number takes the cell's own unit, a typed unit overrides
  // it, and "20ms" is taken as a time directly. "3.4km" is refused as a whole, not read as 3.4.
  const Row rows[] = {
      {"metres cell, 3.434m", true, "3.434m", 10.0f},
      {"feet cell, 3.434m", false, "3.434m", 10.0f},
      {"metres cell, 11.2664 ft", true, "11.2664 ft", 10.0f},
      {"feet cell, plain 11.2664", false, "11.2664", 10.0f},
      {"metres cell, 20ms", true, "20ms", 20.0f},
      {"metres cell, 3.4km", true, "3.4km", -1.0f},
      {"feet cell, no number", false, "far", -1.0f},
  };
  // Gives the channel's delay a known starting value of 0 ms, which differs from both times the
  // rows expect to be sent.
  gateway.SetKnownValue(ControlPointAddress(kInput, kDelay, 0), ControlPointValue(0.0f));
  view->SetVisibleRegions((1u << 3) | (1u << 6));  // delay with distances
  QCoreApplication::processEvents();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto* cell = column->GetDistanceCell(row.metres)->findChild<DelayTextWidget*>();
    ASSERT_NE(cell, nullptr);
    // Cleared for each row, so that the Set calls found below come from this row's text alone.
    gateway.calls.clear();
    cell->SetEditTextAndCommit(QString::fromUtf8(row.text), true);
    std::vector<float> sent;
    for (const auto& call : gateway.CallsOf("Set")) {
      // A value that cannot be read as a float turns up as -100, which is far from any expected
      // time and so fails the comparison instead of passing unnoticed.
      for (const ControlPointValue& value : call.values) sent.push_back(value.GetFloat(-100.0f));
    }
    if (row.ms < 0.0f) {
      EXPECT_TRUE(sent.empty());
    } else {
      // Exactly one value may be sent per commit. This has to be an ASSERT, since the next line
      // indexes the vector.
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_NEAR(sent[0], row.ms, 0.01f);
    }
  }
}

// PageChanged takes the page's index first; a last argument of 1 marks the page as empty here and
// 0 as filled. An empty page sets the graph's section to -1, and a filled one points it at the
// channel again.
TEST_F(EQColumnTest, GraphFollowsThePageAndAnEmptyPageClearsIt) {
  EXPECT_EQ(column->GetGraph()->GetSection(), kInput);
  EXPECT_EQ(column->GetGraph()->GetChannel(), 0);
  EXPECT_EQ(column->GetGraph()->GetBandList().size(), 5u);

  // Drops the calls made while the view was set up, so that only the subscriptions changed by the
  // page change are examined.
  gateway.calls.clear();
  column->PageChanged(0, 0, 1);
  EXPECT_EQ(column->GetGraph()->GetSection(), -1);
  // The second part of an address tells band addresses from others: kEQ there means the column
  // still listens to a band although its page has none.
  for (const auto& call : gateway.CallsOf("Subscribe")) {
    for (const ControlPointAddress& a : call.addresses) EXPECT_NE(a[1], kEQ) << "band subscribed on an empty page";
  }
  bool dropped = false;
  for (const auto& call : gateway.CallsOf("Unsubscribe")) {
    // One dropped band address is enough to pass; the loop does not count that all five bands were
    // released.
    for (const ControlPointAddress& a : call.addresses) dropped |= a[1] == kEQ;
  }
  EXPECT_TRUE(dropped);

  // Going straight from the empty page to channel 7 shows that the cleared graph can be filled
  // again, with the index taken from the page.
  column->PageChanged(7, 0, 0);
  EXPECT_EQ(column->GetGraph()->GetSection(), kInput);
  EXPECT_EQ(column->GetGraph()->GetChannel(), 7);
}

// The page button and the channel label form the header. A move into the header is allowed only
// from within it, moves to the body are allowed from anywhere, and a wrapped move is refused
// whatever its ends.
TEST_F(EQColumnTest, TabbingSkipsTheHeaderWidgetsUnlessStartingThere) {
  QWidget* button = column->GetPageLabelButton();
  QWidget* label = column->GetChannelLabel();
  QWidget* graph = column->GetGraph();
  QWidget* meter = column->GetLevelMeter();
  struct Row {
    const char* name;
    QWidget* from;
    QWidget* to;
    bool wrapped;
    bool allowed;
  };
  // The first and last rows have the same two widgets and differ only in the wrapped flag, so the
  // flag alone must turn the answer from allowed to refused.
  const Row rows[] = {
      {"body to body", graph, meter, false, true},
      {"body to button", graph, button, false, false},
      {"body to label", meter, label, false, false},
      {"button to label", button, label, false, true},
      {"label to body", label, graph, false, true},
      {"wrapped", graph, meter, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(column->AllowsFocusMove(row.from, row.to, row.wrapped), row.allowed);
  }
}

// Regions are set on the view, not on a column. They must reach the columns that exist at that
// moment and also those made afterwards.
TEST_F(EQColumnTest, NewColumnsTakeTheViewsRegionsAndTraces) {
  view->SetVisibleRegions(1u << 1);
  MessageRef traces = GetMessageFromPool();
  view->SetUserTracesMessage(traces);
  EXPECT_TRUE(column->GetGraph()->GetShowPhase());
  // A column made later, as the view makes them when its area grows.
  QWidget container;
  auto* late = static_cast<EQColumn*>(view->CreateStrip(&container));
  // Called by hand after CreateStrip, as the pair is what makes a strip ready; the checks below
  // hold for a column that has been through both steps.
  view->StripCreated(late);
  EXPECT_TRUE(late->GetGraph()->GetShowPhase());
  // With bit 1 alone set, phase is on while the graph row and the bands are off, so a column left
  // at its own defaults would not pass all three checks.
  EXPECT_FALSE(late->GetGraphRow()->isVisibleTo(late));
  EXPECT_FALSE(late->GetBandsArea()->isVisibleTo(late));
}

// The callback gets the number passed as the last argument. The label made with 3 reports 3, while
// the one made with 4 has neither receiver nor callback and must take the double click without
// doing anything, hence the single entry expected at the end.
TEST_F(EQColumnTest, HeaderLabelsSortByTheirColumnOnDoubleClick) {
  std::vector<int> sorted;
  QObject receiver;
  std::unique_ptr<QLabel> clickable(MakeHeaderLabel("Freq", &receiver, [&](int c) { sorted.push_back(c); }, 3));
  std::unique_ptr<QLabel> plain(MakeHeaderLabel("Gain", nullptr, nullptr, 4));
  EXPECT_EQ(clickable->text(), "Freq ");
  EXPECT_EQ(plain->text(), "Gain ");
  EXPECT_EQ(clickable->alignment(), Qt::AlignRight | Qt::AlignVCenter);
  for (QLabel* label : {clickable.get(), plain.get()}) {
    // The event is built by hand and delivered with sendEvent, which returns after the label has
    // handled it, so the result can be checked without running the event loop.
    QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(2, 2), label->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(label, &event);
  }
  EXPECT_EQ(sorted, std::vector<int>{3});
}

// The nearest framed widget group that holds `widget`, or null.
OrvWidgetFrame* EnclosingFrame(const QWidget* widget) {
  // Starts at the parent, so a frame passed in is never its own answer. Asked about the EQ frame,
  // it returns the label frame around it.
  for (QWidget* w = widget->parentWidget(); w != nullptr; w = w->parentWidget()) {
    if (auto* frame = qobject_cast<OrvWidgetFrame*>(w)) return frame;
  }
  return nullptr;
}

// Gives a missing frame a readable name, so that a failed comparison prints "(none)" instead of
// dereferencing null.
std::string FrameName(const OrvWidgetFrame* frame) {
  return frame != nullptr ? std::string(frame->GetItemTypeName(false).Cstr()) : std::string("(none)");
}

// The column's controls sit in two widget groups, so the Edit menu and a right drag take
// the label row, or the EQ with its bands, as one: "Bypass All Bands" drags the EQ group.
TEST_F(EQColumnTest, LabelAndEQFramesGroupTheColumnsControls) {
  OrvWidgetFrame* labels = EnclosingFrame(column->GetPageLabelButton());
  EXPECT_EQ(FrameName(labels), "Label Control Points");
  EXPECT_EQ(EnclosingFrame(column->GetChannelLabel()), labels);
  OrvWidgetFrame* eq = EnclosingFrame(column->GetGraph());
  EXPECT_EQ(FrameName(eq), "EQ Control Points");
  // Must stay ahead of the next line, which walks up from this frame and would dereference a null
  // pointer.
  ASSERT_NE(eq, nullptr);
  EXPECT_EQ(EnclosingFrame(eq), labels);
  EXPECT_EQ(EnclosingFrame(column->GetBypassAllBands()), eq);
  auto* bypass = qobject_cast<OrvButtonWidget*>(column->GetBypassAllBands());
  ASSERT_NE(bypass, nullptr);
  // Compared as interface pointers: the cast converts the frame to its IWidgetGroup base, the type
  // the button returns.
  EXPECT_EQ(bypass->GetWidgetGroup(), static_cast<IWidgetGroup*>(eq));
  EXPECT_EQ(EnclosingFrame(column->GetBandsView()), eq);
  // Dynamics and delay belong to the label frame, beside the EQ frame, not inside it.
  EXPECT_EQ(EnclosingFrame(column->GetDynamicsArea()), labels);
  EXPECT_EQ(EnclosingFrame(column->GetDelayArea()), labels);
}

// The channel label also names where the channel is in the frame, and its value stays out
// of captures and saves of its group: a capture is not the place to rename channels.
TEST_F(EQColumnTest, ChannelLabelShowsThePositionAndStaysOutOfCaptures) {
  const ControlPointAddress position(kInput, kChannel, kPosition, 0);
  bool subscribed = false;
  // The calls recorded since SetUp have not been cleared, so the subscriptions made while the
  // column was built are still in the list.
  for (const auto& call : gateway.CallsOf("Subscribe")) {
    for (const ControlPointAddress& a : call.addresses) subscribed |= a == position;
  }
  EXPECT_TRUE(subscribed);
  auto* label = dynamic_cast<OrvTextWidget*>(column->GetChannelLabel());
  ASSERT_NE(label, nullptr);
  // Gives the label a real name first. Without a value the table could be empty simply because
  // there was nothing to collect.
  label->ControlPointValueUpdated(label->GetSubscribedAddress(), ControlPointValue(String("Vox")));
  ControlPointValueTable table;
  // Collecting must succeed and still add nothing: leaving the name out is not reported as an
  // error.
  ASSERT_EQ(label->CollectAddressValues(table, 0), 0);
  EXPECT_EQ(table.GetNumItems(), 0u);
}

// The level meter shows the level in the meter colours and no gain reduction; the second
// meter beside it shows only the channel's two gain reductions. A scale labels both.
TEST_F(EQColumnTest, DynamicsMeterShowsOnlyGainReductionBesideTheLevelMeter) {
  view->SetVisibleRegions((1u << kEQRegionGraph) | (1u << kEQRegionMeters));
  QCoreApplication::processEvents();
  QWidget* meters = column->GetMetersArea();
  const QList<DecibelsMeterWidget*> found = meters->findChildren<DecibelsMeterWidget*>();
  ASSERT_EQ(found.size(), 2);
  DecibelsMeterWidget* level = column->GetLevelMeter();
  // The two meters can be found in either order, so the second one is whichever is not the
  // column's level meter.
  DecibelsMeterWidget* dynamics = found[0] == level ? found[1] : found[0];
  const ControlPointAddress levelAddress(kInput, kMeter, 0);
  const ControlPointAddress reductions[2] = {ControlPointAddress(kInput, kDynamics, kMeter, 0),
                                             ControlPointAddress(kInput, kDynamics, kMeter, 0, 1)};
  // Both meters get the same input: a level of -3 dB, and 12 for every marker they have. Any
  // difference in the pixels counted below therefore comes from how each meter is set up, not from
  // what it was told.
  for (DecibelsMeterWidget* meter : {level, dynamics}) {
    meter->ControlPointValueUpdated(levelAddress, ControlPointValue(-3.0f));
    for (uint32_t i = 0; i < 2; ++i) {
      const ControlPointAddress& marker = meter->GetMarkerAddress(i);
      // An address whose first part is 0 marks an unused marker slot, so only markers that a meter
      // really has are fed.
      if (marker[0] != 0) meter->ControlPointValueUpdated(marker, ControlPointValue(12.0f));
    }
  }
  EXPECT_EQ(dynamics->GetMarkerAddress(0), reductions[0]);
  EXPECT_EQ(dynamics->GetMarkerAddress(1), reductions[1]);
  // Guards the pixel counts: a meter of only a few pixels could miss a colour band altogether.
  ASSERT_GE(level->height(), 40);
  ASSERT_EQ(dynamics->height(), level->height());

  struct Counts {
    int levelColours = 0;  // green or yellow of the meter bands
    int yellow = 0;
    int reduction = 0;
  };
  // Renders the meter into an image and counts exact colour matches. A yellow pixel raises both
  // yellow and levelColours; the two magenta shades count as gain reduction.
  const auto count = [](QWidget* meter) {
    const QImage image = meter->grab().toImage();
    Counts c;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QColor p = image.pixelColor(x, y);
        if (p == QColor(Qt::yellow)) ++c.yellow;
        if (p == QColor(Qt::yellow) || p == QColor(Qt::green)) ++c.levelColours;
        if (p == QColor(255, 0, 180) || p == QColor(205, 0, 130)) ++c.reduction;
      }
    }
    return c;
  };
  const Counts levelCounts = count(level);
  EXPECT_GT(levelCounts.yellow, 0) << "-3 dB lies in the yellow band";
  EXPECT_EQ(levelCounts.reduction, 0);
  const Counts dynamicsCounts = count(dynamics);
  EXPECT_EQ(dynamicsCounts.levelColours, 0);
  EXPECT_GT(dynamicsCounts.reduction, 0);

  const QList<AxisLabelsWidget*> scales = meters->findChildren<AxisLabelsWidget*>();
  ASSERT_EQ(scales.size(), 1);
  std::vector<std::string> texts;
  for (const auto& [rect, text] : scales[0]->ComputeLabelRects()) texts.push_back(text.toStdString());
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.front(), "0");
  EXPECT_LT(scales[0]->geometry().right(), level->geometry().left()) << "the scale stands left of the meters";
}

// Tests whole windows. Each test makes its own windows as locals, so they are destroyed before the
// fixture's temporary home folder.
class EQWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    ASSERT_EQ(home_.Create("sonavo-eqwin", "HOME"), 0);
  }
  msgkit_test::ScopedTemporaryFolder home_;
};

// An EQ window for the inputs with a fixed type code. Its constructor takes no gateway, so tests
// that need a configuration deliver it to the view directly.
class InputsEQWindow : public EQWindow {
 public:
  InputsEQWindow() : EQWindow(kInput, Queue<String>(), 0) {}
  [[nodiscard]] uint32_t GetWindowType() const override { return MakeTypeCode("ovw5"); }
};

TEST_F(EQWindowTest, DisplayMenuTogglesRegionBits) {
  InputsEQWindow window;
  QSize size;
  window.GetDefaultSize(size);
  EXPECT_EQ(size, QSize(700, 600));
  // The number is the action's data. Values below 100 are region bits and make checkable entries,
  // 100 and 101 are commands that cannot be checked, and -1 stands for a separator in this table.
  const std::pair<const char*, int> entries[] = {
      {"Show EQ Graph", 0},        {"Show EQ Phase", 1},          {"Show EQ Band Settings", 2}, {"", -1},
      {"Show Delay Settings", 3},  {"Show Delay Distances", 6},   {"", -1},
      {"Show Dynamics Settings", 4}, {"", -1},                    {"Show Meters", 5},
      {"Show Peak Hold", 8},       {"Set Peak Hold Duration", 100}, {"", -1},
      {"Show User CSV Traces", 12}, {"User CSV Trace Settings", 101}, {"", -1},
      {"Show Page Group Controls", 7}};
  const QList<QAction*> actions = window.GetDisplayMenu()->actions();
  // Has to hold before the loop, which indexes the actions by the table's positions.
  ASSERT_EQ(actions.size(), qsizetype(std::size(entries)));
  for (size_t i = 0; i < std::size(entries); ++i) {
    SCOPED_TRACE(entries[i].first);
    EXPECT_EQ(actions[i]->isSeparator(), entries[i].second < 0);
    if (entries[i].second < 0) continue;
    EXPECT_TRUE(actions[i]->text().startsWith(QString::fromLatin1(entries[i].first)));
    EXPECT_EQ(actions[i]->data().toInt(), entries[i].second);
    EXPECT_EQ(actions[i]->isCheckable(), entries[i].second < 100);
  }
  // A first window shows everything but the delay distances and the page group bar.
  const uint32_t before = window.GetView()->GetVisibleRegions();
  // Read as a signed number, -2753 is the complement of 2752 = 64 + 128 + 512 + 2048, so bits 6,
  // 7, 9 and 11 are off and all others are on. Bits 9 and 11 have no entry in the menu.
  EXPECT_EQ(int32_t(before), -2753);
  EXPECT_FALSE(window.GetRegionAction(6)->isChecked());
  EXPECT_FALSE(window.GetRegionAction(7)->isChecked());
  EXPECT_TRUE(window.GetRegionAction(1)->isChecked());
  EXPECT_FALSE(window.GetPageGroupView()->isVisibleTo(&window));
  window.GetRegionAction(1)->trigger();
  // Triggering an entry flips its own bit and leaves the other 31 alone.
  EXPECT_EQ(window.GetView()->GetVisibleRegions(), before & ~2u);
  EXPECT_FALSE(window.GetRegionAction(1)->isChecked());
  window.GetRegionAction(7)->trigger();
  EXPECT_TRUE(window.GetPageGroupView()->isVisibleTo(&window));

  Message state;
  ASSERT_EQ(window.SaveState(state), 0);
  // A new window starts from the defaults, so bit 1 off and bit 7 on can only have come from the
  // saved state.
  InputsEQWindow restored;
  uint32_t mode = 0;
  ASSERT_EQ(restored.RestoreState(state, mode), 0);
  EXPECT_EQ(restored.GetView()->GetVisibleRegions(), (before & ~2u) | (1u << 7));
  EXPECT_TRUE(restored.GetPageGroupView()->isVisibleTo(&restored));
}

// Typed peak-hold times reach the view as microseconds, held to 0 .. 604.8 s; the
// duration, regions and page group travel in the window state as int64 and Message.
TEST_F(EQWindowTest, PeakHoldAndPageGroupStateRoundTrip) {
  InputsEQWindow window;
  EXPECT_EQ(window.GetView()->GetPeakHoldDuration(), 1'200'000u);
  // A number without a unit is read as milliseconds: "250" gives 250,000 microseconds. "700000" is
  // 700 s and is cut to 604.8 s, and the negative "-5" also ends at the upper limit, not at 0.
  const std::pair<const char*, uint64_t> typed[] = {
      {"0", 0}, {"1200ms", 1'200'000}, {"-5", 604'800'000}, {"700000", 604'800'000}, {"250", 250'000}};
  for (const auto& [text, micros] : typed) {
    SCOPED_TRACE(text);
    window.ChangePeakHoldDuration(1, QString::fromLatin1(text));
    EXPECT_EQ(window.GetView()->GetPeakHoldDuration(), micros);
  }
  // The first argument is the dialog's result. With 0 the text is ignored and the last accepted
  // value, 250 ms, stays.
  window.ChangePeakHoldDuration(0, QStringLiteral("5"));  // Cancel
  EXPECT_EQ(window.GetView()->GetPeakHoldDuration(), 250'000u);
  window.GetPageGroupView()->GetGroupBox()->setValue(9);
  // Read back from the view instead of assumed to be 9, so the test does not depend on how the
  // box's value maps to a group number.
  const int32_t groupNumber = window.GetPageGroupView()->GetGroup();

  Message state;
  ASSERT_EQ(window.SaveState(state), 0);
  int64_t micros = 0;
  ASSERT_EQ(state.ReadInt64("eqw_pkdur", micros), 0);
  EXPECT_EQ(micros, 250'000);
  MessageRef group;
  ASSERT_EQ(state.ReadMessage("eqw_pg", group), 0);
  int32_t groupIndex = 0;
  EXPECT_EQ(group->ReadInt32("pgv_pgi", groupIndex), 0);
  InputsEQWindow restored;
  uint32_t mode = 0;
  ASSERT_EQ(restored.RestoreState(state, mode), 0);
  EXPECT_EQ(restored.GetView()->GetPeakHoldDuration(), 250'000u);
  EXPECT_EQ(restored.GetPageGroupView()->GetGroup(), groupNumber);

  // A layout's duration outside 0 .. 604.8 s is held to the limit.
  ASSERT_EQ(state.DeleteField(String("eqw_pkdur")), 0);
  // 2^40 microseconds is about 12.7 days, and its low 32 bits are all zero. Narrowing the value to
  // 32 bits before limiting it would give 0, not the 604.8 s expected here.
  ASSERT_EQ(state.AppendInt64("eqw_pkdur", int64_t(1) << 40), 0);
  ASSERT_EQ(restored.RestoreState(state, mode), 0);
  EXPECT_EQ(restored.GetView()->GetPeakHoldDuration(), 604'800'000u);
}

// An older layout kept the duration and page group as int32: the defaults come back.
TEST_F(EQWindowTest, StateOfTheOldFormRestoresTheDefaults) {
  InputsEQWindow window;
  Message old;
  ASSERT_EQ(window.SaveState(old), 0);
  // Removes the three fields first, then puts two of them back under the same names with the int32
  // type. The regions field stays absent, so this covers both a missing field and one of another
  // type.
  for (const char* key : {"eqw_pkdur", "eqw_pg", "eqw_vr"}) ASSERT_EQ(old.DeleteField(String(key)), 0);
  ASSERT_EQ(old.AppendInt32("eqw_pkdur", 800), 0);
  ASSERT_EQ(old.AppendInt32("eqw_pg", 3), 0);
  // An untouched window that serves as the reference for the default group.
  InputsEQWindow fresh;
  // Moves regions, duration and group away from their defaults, so that the restore has to reset
  // them actively; merely skipping unreadable fields would leave these values in place.
  window.SetVisibleRegions(1u);
  window.ChangePeakHoldDuration(1, QStringLiteral("5"));
  window.GetPageGroupView()->GetGroupBox()->setValue(5);
  uint32_t mode = 0;
  ASSERT_EQ(window.RestoreState(old, mode), 0);
  EXPECT_EQ(window.GetView()->GetPeakHoldDuration(), 1'200'000u);
  EXPECT_EQ(int32_t(window.GetView()->GetVisibleRegions()), -2753);
  EXPECT_EQ(window.GetPageGroupView()->GetGroup(), fresh.GetPageGroupView()->GetGroup());
  EXPECT_EQ(window.GetPageGroupView()->GetMode(), int32_t(PageGroupView::kDisabled));
}

// A layout of ten traces keeps the first eight; a layout without traces opens the dialog
// with one empty row.
TEST_F(EQWindowTest, LayoutTracesAreLimitedToEight) {
  InputsEQWindow empty;
  ASSERT_EQ(empty.GetUserTracesDialog()->GetRows().size(), 1u);
  EXPECT_TRUE(empty.GetUserTracesDialog()->GetRows()[0]->GetFile().isEmpty());

  MessageRef traces = GetMessageFromPool(0);
  for (int i = 0; i < 10; ++i) {
    MessageRef sub = GetMessageFromPool(0);
    ASSERT_EQ(sub->AppendString("tv_file", String(("t" + std::to_string(i) + ".csv").c_str())), 0);
    // All ten go under one field name and are told apart by their index, in the order in which
    // they were appended.
    ASSERT_EQ(traces->AppendMessage("equt_sub", sub), 0);
  }
  InputsEQWindow window;
  Message state;
  ASSERT_EQ(window.SaveState(state), 0);
  ASSERT_EQ(state.AppendMessage("eqw_uts", traces), 0);
  uint32_t mode = 0;
  ASSERT_EQ(window.RestoreState(state, mode), 0);
  MessageRef sub;
  // The view's own message is cut down too, not just the dialog: index 7 is the last that can be
  // read and index 8 must fail.
  EXPECT_EQ(window.GetView()->GetUserTracesMessage()->ReadMessage("equt_sub", 7, sub), 0);
  EXPECT_NE(window.GetView()->GetUserTracesMessage()->ReadMessage("equt_sub", 8, sub), 0);
  ASSERT_EQ(window.GetUserTracesDialog()->GetRows().size(), 8u);
  EXPECT_EQ(window.GetUserTracesDialog()->GetRows()[7]->GetFile(), "t7.csv");
}

// "EqW0" pages to its channel, held until the configuration comes when it has not yet;
// without "eqIdx" nothing moves; later columns take the window's regions and peak hold.
TEST_F(EQWindowTest, HostMessagePagesToTheChannel) {
  InputsEQWindow window;
  window.resize(900, 600);
  window.show();
  QCoreApplication::processEvents();
  EQView* view = window.GetView();
  ASSERT_NE(view->GetPrimaryPager(), nullptr);
  // Set while no column exists yet, so the 300,000 microseconds checked at the end must have been
  // handed to columns made later.
  window.ChangePeakHoldDuration(1, QStringLiteral("300"));
  EXPECT_EQ(int32_t(view->GetVisibleRegions()), -2753);

  // Carries the message code but no "eqIdx". It is sent once before the configuration and once
  // after paging, and must change nothing either time.
  MessageRef bare = GetMessageFromPool(MakeTypeCode("EqW0"));
  window.MessageReceivedFromHost(bare);
  MessageRef open = GetMessageFromPool(MakeTypeCode("EqW0"));
  ASSERT_EQ(open->AppendInt32("eqIdx", 3), 0);
  window.MessageReceivedFromHost(open);  // no configuration yet: held
  // The configuration gives the pager its channels, and only then can the held index 3 take
  // effect.
  view->ControlPointValueUpdated(kConfigAddress, InputsWithEQ());
  EXPECT_EQ(view->GetPrimaryPager()->GetFirstVisibleCellIndex(), 3);
  window.MessageReceivedFromHost(bare);
  EXPECT_EQ(view->GetPrimaryPager()->GetFirstVisibleCellIndex(), 3);
  window.SetPrimaryPageIndex(1);
  EXPECT_EQ(view->GetPrimaryPager()->GetFirstVisibleCellIndex(), 1);

  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return view->GetNumStrips() > 0; }, 5000));
  for (uint32_t i = 0; i < view->GetNumStrips(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(view->GetColumn(i)->GetLevelMeter()->GetPeakHoldTime(), 300'000u);
    // These two follow from the default regions: bit 3, the delay, is on and bit 6, the distances,
    // is off.
    EXPECT_EQ(view->GetColumn(i)->GetDelayArea()->isVisibleTo(view->GetColumn(i)), true);
    EXPECT_EQ(view->GetColumn(i)->GetDistanceCell(true)->isVisibleTo(view->GetColumn(i)->GetDelayArea()), false);
  }
}

// Traces take two paths: an edit in a dialog row goes to the view at once, without confirming the
// dialog, and the window's saved state brings them back into the dialog of another window.
TEST_F(EQWindowTest, UserTracesDialogFeedsTheViewAndTheWindowState) {
  InputsEQWindow window;
  EQUserTracesDialog* dialog = window.GetUserTracesDialog();
  ASSERT_EQ(dialog->GetRows().size(), 1u);  // a first dialog holds one empty row
  EQUserTraceView* row = dialog->GetRows()[0];
  row->SetFile("hall.csv");
  // Fetched after the edit, so that it is the message in use once the row has changed.
  const MessageRef traces = window.GetView()->GetUserTracesMessage();
  ASSERT_TRUE(traces);
  MessageRef sub;
  ASSERT_EQ(traces->ReadMessage("equt_sub", 0, sub), 0);
  String file;
  ASSERT_EQ(sub->ReadString("tv_file", file), 0);
  EXPECT_STREQ(file.Cstr(), "hall.csv");

  Message state;
  ASSERT_EQ(window.SaveState(state), 0);
  InputsEQWindow restored;
  uint32_t mode = 0;
  ASSERT_EQ(restored.RestoreState(state, mode), 0);
  ASSERT_EQ(restored.GetUserTracesDialog()->GetRows().size(), 1u);
  EXPECT_EQ(restored.GetUserTracesDialog()->GetRows()[0]->GetFile(), "hall.csv");
}

// Cancel in the dialog gives every graph the traces it had when the dialog was opened.
TEST_F(EQWindowTest, CancelledTraceEditsLeaveTheGraphs) {
  InputsEQWindow window;
  EQUserTracesDialog* dialog = window.GetUserTracesDialog();
  // The order is what is tested: "kept.csv" is set before the dialog is shown and so belongs to
  // the state that Cancel brings back, while "edited.csv" is set afterwards.
  dialog->GetRows()[0]->SetFile("kept.csv");
  window.ShowUserTracesDialog();
  dialog->GetRows()[0]->SetFile("edited.csv");
  // Asks the view for its message on each call, because an edit or a cancel may put another
  // message in place. With no trace it returns an empty string, which matches neither file name.
  const auto viewFile = [&] {
    MessageRef sub;
    String file;
    if (window.GetView()->GetUserTracesMessage()->ReadMessage("equt_sub", 0, sub) != 0) return std::string();
    (void)sub->ReadString("tv_file", file);
    return std::string(file.Cstr());
  };
  // The edit must already be in the view before Cancel; otherwise the last check would pass
  // without anything having been undone.
  EXPECT_EQ(viewFile(), "edited.csv");
  dialog->Cancel();
  EXPECT_EQ(viewFile(), "kept.csv");
  EXPECT_FALSE(dialog->isVisible());
}

TEST_F(EQWindowTest, WindowShrinksToItsStripsButNeverGrows) {
  InputsEQWindow window;
  window.resize(900, 600);
  window.show();
  // The view must start wider than 500, or the change to 500 would not be a shrink.
  ASSERT_GT(window.GetView()->width(), 500);
  window.TotalStripAreaExtentChanged(700);
  window.TotalStripAreaExtentChanged(500);  // one event cycle: only the last counts
  // The resize is deferred, so its result is waited for. Ending at 500 and not 700 shows that the
  // later extent replaced the earlier one.
  EXPECT_TRUE(msgkit_test::WaitForGui([&] { return window.width() == 500; }, 5000));
  window.TotalStripAreaExtentChanged(2000);
  // Nothing is expected to happen, so there is no condition to wait for; the pause gives a
  // deferred resize the time to show itself.
  QTest::qWait(20);
  EXPECT_EQ(window.width(), 500);
}

// The view does not scroll: columns that would take the window past the screen's edge
// are dropped from the pager's count instead.
TEST_F(EQWindowTest, FirstColumnsStayWithinTheScreen) {
  InputsEQWindow window;
  MessageRef noSettings = ObtainMessageFromPool(0);
  ASSERT_TRUE(noSettings);
  // Restores from an empty message before the window is shown and the configuration arrives, so
  // that no saved settings play a part.
  window.GetView()->RestoreState(*noSettings);
  window.show();
  window.GetView()->ControlPointValueUpdated(kConfigAddress, InputsWithEQ());
  OrvPagerWidget* pager = window.GetView()->GetPagerWidget(false);
  ASSERT_NE(pager, nullptr);
  const int room = window.screen()->availableGeometry().width();
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return window.GetView()->GetNumStrips() > 0; }, 5000));
  // Checks that the test can prove something: on a screen with room for eight columns none would
  // have to be dropped.
  ASSERT_GT(window.GetView()->GetStrip(0)->minimumSizeHint().width() * 8, room) << "the screen holds eight columns";
  EXPECT_TRUE(msgkit_test::WaitForGui(
      [&] {
        return window.minimumSizeHint().width() <= room && window.width() <= room &&
               window.GetView()->GetNumStrips() < 8;
      },
      5000))
      << window.minimumSizeHint().width() << ", " << window.width() << " > " << room << ", " << window.GetView()->GetNumStrips() << " columns";
  EXPECT_GE(pager->GetNumVisibleCells(), 1u);
  // The pager's count and the strips must agree; a column hidden while the pager still counted it
  // would fail here.
  EXPECT_EQ(window.GetView()->GetNumStrips(), pager->GetNumVisibleCells());
}

// Columns narrow enough that several fit the screen: the window shows as many as fit, is as
// wide as they are, and narrows with the pager's "-". Sizes taken before the layouts had
// caught up with the dropped columns made the window drop more than it had to, keeping the
// width of three for one channel, and kept it at the old width after a "-".
TEST_F(EQWindowTest, TheWindowShowsTheColumnsThatFitTheScreenAtTheirWidth) {
  InputsEQWindow window;
  MessageRef noSettings = ObtainMessageFromPool(0);
  ASSERT_TRUE(noSettings);
  window.GetView()->RestoreState(*noSettings);
  // Only graph and meters are shown, which leaves out the bands, delay and dynamics parts and
  // makes the columns narrow enough for several to fit.
  window.SetVisibleRegions((1u << kEQRegionGraph) | (1u << kEQRegionMeters));
  window.show();
  window.GetView()->ControlPointValueUpdated(kConfigAddress, InputsWithEQ());
  OrvPagerWidget* pager = window.GetView()->GetPagerWidget(false);
  ASSERT_NE(pager, nullptr);
  // The room for the window's contents: the screen's usable width less what the window frame adds.
  const int room = window.screen()->availableGeometry().width() - (window.frameGeometry().width() - window.width());
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return window.GetView()->GetNumStrips() > 0; }, 5000));
  const int perColumn = window.GetView()->GetStrip(0)->minimumSizeHint().width() + 1;
  // Together these two bounds make the result meaningful: eight columns must be too many and three
  // must fit. With a room of 1280 and 400 per column, 3200 is over and 1200 is under.
  ASSERT_GT(perColumn * 8, room) << "the screen holds eight columns";
  ASSERT_LT(perColumn * 3, room) << "the screen holds three columns";
  // Settled means that the columns fit, that one more would not, and that the window is as wide as
  // they need, give or take a pixel. With 400 per column in 1280, three columns pass (1200 fits,
  // 1600 does not), while two fail because 800 + 400 still fits.
  const auto settled = [&] {
    const int needed = window.minimumSizeHint().width();
    return needed <= room && needed + perColumn > room && std::abs(window.width() - needed) <= 1;
  };
  EXPECT_TRUE(msgkit_test::WaitForGui(settled, 5000))
      << window.GetView()->GetNumStrips() << " columns of " << perColumn << " in " << room << "; window "
      << window.width() << ", its minimum " << window.minimumSizeHint().width();
  // Taken only after the window has settled, as the starting point for the step down by one.
  const uint32_t shown = window.GetView()->GetNumStrips();
  EXPECT_EQ(pager->GetNumVisibleCells(), shown);
  pager->SetNumVisibleCells(int32_t(shown) - 1);
  EXPECT_TRUE(msgkit_test::WaitForGui(
      [&] {
        // Both must hold in the same check: the strip is gone and the window has followed it down
        // to the new minimum width.
        return window.GetView()->GetNumStrips() == shown - 1 &&
               std::abs(window.width() - window.minimumSizeHint().width()) <= 1;
      },
      5000))
      << window.GetView()->GetNumStrips() << " columns; window " << window.width() << ", its minimum "
      << window.minimumSizeHint().width();
}

TEST_F(EQWindowTest, MaximisedWindowIgnoresStripChanges) {
  InputsEQWindow window;
  window.resize(900, 600);
  window.showMaximized();
  QTest::qWait(50);  // the platform applies the maximised geometry later
  // Some platforms ignore the request to maximise. The window would then rightly shrink, so the
  // test is skipped instead of failing.
  if (!window.isMaximized()) GTEST_SKIP() << "the platform does not maximise windows";
  const int width = window.width();
  // An extent of 300 would narrow a normal window, as the shrink test shows; a maximised one must
  // keep the width it had.
  window.TotalStripAreaExtentChanged(300);
  QTest::qWait(20);
  EXPECT_EQ(window.width(), width);
}

}  // namespace
}  // namespace msgkit
