// PanoscapeBusTest.cpp — a shown Panoscape bus page: which parts show and are enabled, the tool modes and blinking Record button, recall on record, mouse coordinates, play/pause requests and the saved page state.
#include "space/PanoscapeBus.h"

#include "db/AccessPolicyTable.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvSplitter.h"
#include "space/PanoscapeBusTestSupport.h"
#include "space/OrvTrajectoryNodeItem.h"
#include "space/PanoscapeGraphicsView.h"
#include "space/TrajectoryEditorTestSupport.h"
#include "space/TrajectoryEditorWidget.h"
#include "space/TrajectoryTransportButton.h"
#include "space/WatchSelectedItemIDFrame.h"
#include "widgets/AxisLabelsWidget.h"
#include "widgets/OrvComboBox.h"
#include "widgets/OrvLineEdit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using msgkit_test::BusMap;
using msgkit_test::BusTrajectory;
using msgkit_test::WaitUntilTrue;
using PanoscapeBusTest = msgkit_test::PanoscapeBusFixture;

// Values are delivered straight into the fake gateway and take effect at once, so visibility is
// checked without waiting. The cases run on one page, which makes each of them a transition from
// the one before.
TEST_F(PanoscapeBusTest, ViewBShowsOnlyWhileSlotBHoldsAMapAndEachSceneFollowsItsSlot) {
  EXPECT_TRUE(page_->GetView(0)->isVisible());
  EXPECT_FALSE(page_->GetView(1)->isVisible()) << "no map in slot B yet";
  struct Case {
    // IDs 4 and 0 both name a map, so only a negative ID empties the slot. The float 1.0 hides the
    // view although its number would be a valid ID: a value of another type counts as no map.
    ControlPointValue mapB;
    bool shown;
  };
  for (const Case& c : {Case{ControlPointValue(int32_t(4)), true}, Case{ControlPointValue(int32_t(-1)), false},
                        Case{ControlPointValue(int32_t(0)), true}, Case{ControlPointValue(1.0f), false}}) {
    values_.Deliver(BusMap(component::kB, kBus), c.mapB);
    // GetInt32(99) only labels a failure; the float case is expected to print the fallback 99.
    EXPECT_EQ(page_->GetView(1)->isVisible(), c.shown) << c.mapB.GetInt32(99);
  }
  values_.Deliver(BusMap(component::kA, kBus), ControlPointValue(int32_t(3)));
  values_.Deliver(BusMap(component::kB, kBus), ControlPointValue(int32_t(8)));
  // Different IDs in the two slots would expose a scene that listens to the wrong one.
  EXPECT_EQ(page_->GetScene(0)->GetPanoscapeID(), 3);
  EXPECT_EQ(page_->GetScene(1)->GetPanoscapeID(), 8);
  EXPECT_TRUE(page_->GetView(1)->isVisible());

  // Without "Show Panoscapes" neither view, nor the tools and zoom, shows: the filler does.
  page_->SetDisplayBits(kDefaultMapDisplayFlags & ~bus_display_bit::kPanoscapes);
  EXPECT_FALSE(page_->GetView(0)->isVisible());
  EXPECT_FALSE(page_->GetView(1)->isVisible());
  EXPECT_FALSE(page_->GetToolsFrame()->isVisible());
  EXPECT_FALSE(page_->GetZoomFrame()->isVisible());
  EXPECT_TRUE(page_->GetFiller()->isVisible());
  page_->SetDisplayBits(kDefaultMapDisplayFlags);
  // Slot B still holds map 8, so view B returns with the display bit and needs no new delivery.
  EXPECT_TRUE(page_->GetView(1)->isVisible());
  EXPECT_FALSE(page_->GetFiller()->isVisible());
  EXPECT_EQ(page_->GetScene(1)->GetDisplayFlags(), kDefaultMapDisplayFlags);

  // Hidden, the page stops watching slot B.
  page_->hide();
  // Clearing the record after hiding leaves only the calls that showing the page makes. A
  // subscription to slot B found there means the page took it up afresh.
  values_.calls.clear();
  page_->show();
  bool resubscribed = false;
  for (const auto& call : values_.CallsOf("Subscribe")) {
    // The address may sit anywhere in any of the Subscribe calls, so all of them are searched and
    // one match is enough.
    for (const ControlPointAddress& a : call.addresses) resubscribed |= a == BusMap(component::kB, kBus);
  }
  EXPECT_TRUE(resubscribed);
}

TEST_F(PanoscapeBusTest, EachDisplayBitShowsItsPartOfThePage) {
  // Four outputs give the page four cells, so that the matrix rows case below has real content in
  // its area.
  Queue<int32_t> outputs;
  for (int32_t o : {0, 1, 2, 3}) ASSERT_EQ(outputs.AppendItem(o), 0);
  bool cellsChanged = false;
  page_->SetPagePosition(&outputs, 0, 4, cellsChanged);
  ASSERT_EQ(page_->GetNumCells(), 4u);
  struct Case {
    const char* part;
    uint32_t bit;
    QWidget* widget;
  };
  // Each row pairs one display bit with the widget it governs. A new optional part of the page can
  // be covered by adding a row.
  const std::vector<Case> cases = {
      {"transport", bus_display_bit::kTransport, page_->GetTransportFrame()},
      {"settings", bus_display_bit::kSettingsPanel, page_->GetSettingsPanel()},
      {"details", bus_display_bit::kDetails, page_->GetDetailsFrame()},
      {"editor", bus_display_bit::kTrajectoryEditor, page_->GetEditorArea()},
      {"mouse", bus_display_bit::kMouseCoordinates, page_->GetMouseFrame()},
      {"matrix rows", bus_display_bit::kMatrixRows, page_->GetCellArea()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    // The bit is first forced on and then off, so a case holds whether or not the default flags
    // contain it. Starting from the defaults each time keeps one case from affecting the next.
    page_->SetDisplayBits(kDefaultMapDisplayFlags | c.bit);
    EXPECT_TRUE(c.widget->isVisible());
    page_->SetDisplayBits(kDefaultMapDisplayFlags & ~c.bit);
    EXPECT_FALSE(c.widget->isVisible());
    // The scene must receive the same flags as the page, including bits that concern only the
    // page's own widgets.
    EXPECT_EQ(page_->GetScene(0)->GetDisplayFlags(), kDefaultMapDisplayFlags & ~c.bit);
  }
}

// The map and the trajectory are supplied one after the other, which shows that the tools depend
// on the map alone and the transport on the trajectory alone. An ID is enough for the frames; no
// node data is loaded here.
TEST_F(PanoscapeBusTest, ToolAndTransportFramesNeedAMapAndATrajectory) {
  values_.Deliver(BusMap(component::kA, kBus), ControlPointValue(int32_t(-1)));
  values_.Deliver(BusTrajectory(component::kID, kBus), ControlPointValue(int32_t(-1)));
  EXPECT_FALSE(page_->GetToolsFrame()->isEnabled());
  EXPECT_FALSE(page_->GetTransportFrame()->isEnabled());
  EXPECT_FALSE(page_->GetTransportButton(kTransportPlay)->isEnabled());
  values_.Deliver(BusMap(component::kA, kBus), ControlPointValue(int32_t(3)));
  EXPECT_TRUE(page_->GetToolsFrame()->isEnabled());
  EXPECT_FALSE(page_->GetTransportFrame()->isEnabled());
  values_.Deliver(BusTrajectory(component::kID, kBus), ControlPointValue(int32_t(5)));
  EXPECT_TRUE(page_->GetTransportFrame()->isEnabled());
  // The widgets of the page follow bus 1.
  EXPECT_EQ(page_->GetTransportButton(kTransportStop)->GetSubscribedAddress(),
            BusTrajectory(component::kRepetitions, kBus));
  EXPECT_EQ(page_->GetPositionText()->GetSubscribedAddress(), BusTrajectory(component::kPositionPercent, kBus));
  // Details 9 and 0 stand for the two address forms in use: repetitions is addressed with a
  // leading kSet, scale without it. The full list is checked in the details test further down.
  EXPECT_EQ(page_->GetDetail(9)->GetSubscribedAddress(),
            ControlPointAddress(component::kSet, component::kBus, component::kTrajectory, component::kRepetitions, kBus));
  EXPECT_EQ(page_->GetDetail(0)->GetSubscribedAddress(),
            ControlPointAddress(component::kBus, component::kTrajectory, component::kScale, component::kX, kBus));
}

// Three conditions decide together: an editable map, an editable trajectory and the record mode.
// The table lists the outcome for all eight buttons, so a changed rule shows up at its index.
TEST_F(PanoscapeBusTest, ToolButtonsAreEnabledByWhatMayBeEditedAndTheRecordMode) {
  struct Case {
    const char* what;
    bool mapEditable;
    bool trajectoryEditable;
    bool record;
    std::vector<bool> enabled;  // buttons 0..7
  };
  // Button 7 needs both the map and the trajectory to be editable. Button 6 needs neither, yet it
  // is disabled in the record mode, where only buttons 0 and 7 stay usable.
  const std::vector<Case> cases = {
      {"nothing editable", false, false, false, {false, false, false, false, false, false, true, false}},
      {"map only", true, false, false, {true, true, true, true, true, true, true, false}},
      {"both", true, true, false, {true, true, true, true, true, true, true, true}},
      {"both, recording mode", true, true, true, {true, false, false, false, false, false, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new page for each case keeps the tool mode and the loaded nodes of the previous case out
    // of this one.
    MakePage();
    ChooseMapAndTrajectory(3, 5, true);
    // Where one of the two is not editable, both nodes are delivered again with the wanted
    // ownership, replacing what ChooseMapAndTrajectory loaded.
    if (!c.mapEditable || !c.trajectoryEditable) {
      PanoscapeGraphicsScene* scene = page_->GetScene(0);
      scene->NodeUpdatesBegin();
      scene->NodeDataUpdated(String("default/maps/3"), msgkit_test::OwnerArchive<OrvPanoscape>(c.mapEditable));
      scene->NodeDataUpdated(String("default/traj/5"), msgkit_test::OwnerArchive<OrvTrajectory>(c.trajectoryEditable));
      scene->NodeUpdatesDone();
      // The buttons are brought up to date explicitly, so the checks do not depend on when the
      // page would do it by itself.
      page_->UpdateButtonsStatus();
    }
    // The mode is set last, once the edit rights are settled, so its effect is seen on top of
    // them.
    if (c.record) page_->SetToolMode(kEditModeRecord);
    for (int32_t i = 0; i < kPanoscapeBusToolButtons; ++i) {
      EXPECT_EQ(page_->GetToolButton(i)->isEnabled(), c.enabled[size_t(i)]) << i;
    }
  }
}

TEST_F(PanoscapeBusTest, RecordBlinksRedUntilASecondClickReturnsToSelect) {
  ChooseMapAndTrajectory(3, 5);
  QToolButton* record = page_->GetToolButton(kEditModeRecord);
  ASSERT_TRUE(record->isEnabled());
  // The share of red in the untouched button is the baseline. Later checks compare against it,
  // which keeps them independent of the style's own colours.
  const double plain = msgkit_test::RedShare(record->grab().toImage());
  // The phases alternate on the 350 ms timer the click starts. Both are timed from the
  // click: a late look at a phase change (a loaded machine) then only adds time.
  QElapsedTimer clock;
  clock.start();
  record->click();
  // The page and both scenes must agree on the mode, whichever view the user goes on to draw in.
  EXPECT_EQ(page_->GetToolMode(), kEditModeRecord);
  EXPECT_EQ(page_->GetScene(0)->GetEditingMode(), kEditModeRecord);
  EXPECT_EQ(page_->GetScene(1)->GetEditingMode(), kEditModeRecord);
  ASSERT_TRUE(page_->IsRecordBlinking());
  EXPECT_TRUE(page_->IsRecordButtonRed());
  const double red = msgkit_test::RedShare(record->grab().toImage());
  EXPECT_GT(red, plain + 0.3) << plain << " " << red;

  // The first change back to plain is due about 350 ms after the click and the next red phase at
  // about 700 ms.
  ASSERT_TRUE(WaitUntilTrue([&] { return !page_->IsRecordButtonRed(); }));
  const qint64 first = clock.elapsed();
  EXPECT_LT(msgkit_test::RedShare(record->grab().toImage()), plain + 0.05);
  ASSERT_TRUE(WaitUntilTrue([&] { return page_->IsRecordButtonRed(); }));
  const qint64 second = clock.elapsed();
  // Five percent off 350 ms is 332.5 ms, so 330 ms is a safe lower limit and twice that serves for
  // the second change. There is no upper limit, since a busy machine may be late by any amount.
  EXPECT_GE(first, 330);  // a coarse timer may fire up to 5% early
  EXPECT_GE(second, 2 * 330);
  EXPECT_GT(msgkit_test::RedShare(record->grab().toImage()), plain + 0.3);

  // The button is clicked in its red phase, so the checks below also prove that leaving the mode
  // removes the colour and does not merely stop the timer.
  record->click();
  EXPECT_EQ(page_->GetToolMode(), kEditModeSelect);
  EXPECT_TRUE(page_->GetToolButton(0)->isChecked());
  EXPECT_FALSE(record->isChecked());
  EXPECT_FALSE(page_->IsRecordBlinking());
  EXPECT_FALSE(record->autoFillBackground());
  EXPECT_LT(msgkit_test::RedShare(record->grab().toImage()), plain + 0.05);
  EXPECT_EQ(page_->GetScene(0)->GetEditingMode(), kEditModeSelect);

  // Any other tool button just picks its mode.
  page_->GetToolButton(kEditModeTrisets)->click();
  // Scene 1 is checked this time, so the mode is known to reach the second view as well.
  EXPECT_EQ(page_->GetScene(1)->GetEditingMode(), kEditModeTrisets);
  EXPECT_FALSE(page_->GetToolButton(0)->isChecked());
}

TEST_F(PanoscapeBusTest, CueFieldIsClampedWhenEditedOrWhenRecordModeBegins) {
  ChooseMapAndTrajectory(3, 5);
  // Pane 0 is shown outside the record mode and pane 1, with the cue field, inside it.
  EXPECT_EQ(page_->GetRecordPane()->currentIndex(), 0);
  struct Case {
    const char* typed;
    const char* shown;
  };
  // Leading digits are kept and the number is limited to 0 to 16383: "12abc" gives 12, "20000"
  // gives 16383 and "-5" gives 0. Text without a leading number, such as "abc" or an empty field,
  // has nothing to limit and stays as typed.
  const std::vector<Case> cases = {{"12abc", "12"}, {"20000", "16383"}, {"-5", "0"}, {"16383", "16383"},
                                   {" 7 ", "7"},    {"abc", "abc"},     {"", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Going back to select first makes the later SetToolMode a real entry into the record mode,
    // which is the moment that corrects the text.
    page_->SetToolMode(kEditModeSelect);
    page_->GetCueField()->setText(QString::fromLatin1(c.typed));
    EXPECT_EQ(page_->GetCueField()->text(), QString::fromLatin1(c.typed)) << "outside the record mode: as typed";
    page_->SetToolMode(kEditModeRecord);
    EXPECT_EQ(page_->GetRecordPane()->currentIndex(), 1);
    EXPECT_EQ(page_->GetCueField()->text(), QString::fromLatin1(c.shown));
  }
  // Typing in the record mode clamps at once.
  page_->GetCueField()->setText(QStringLiteral("99999"));
  // The signal is raised by hand, because the page corrects the text in answer to it and not to
  // setText alone.
  Q_EMIT page_->GetCueField()->TextUpdated(page_->GetCueField()->text());
  EXPECT_EQ(page_->GetCueField()->text(), QStringLiteral("16383"));
  // Auto marks the recall frame yellow.
  page_->GetAutoCheckBox()->setChecked(true);
  EXPECT_EQ(GetWidgetBackgroundColor(page_->GetRecordPane()->currentWidget()), QColor(Qt::yellow));
  // Switching Auto off must take the yellow away again, so the colour follows the box in both
  // directions.
  page_->GetAutoCheckBox()->setChecked(false);
  EXPECT_NE(GetWidgetBackgroundColor(page_->GetRecordPane()->currentWidget()), QColor(Qt::yellow));
}

// A recall needs Auto switched on, a number at the start of the field and the recall privilege.
// Each case without a recall lacks just one of these, so a failure points to the condition that
// was ignored.
TEST_F(PanoscapeBusTest, AutoRecallsTheCueWhenARecordingBeginsIfTheUserMayRecallCues) {
  struct Case {
    const char* what;
    bool autoOn;
    const char* cue;
    bool mayRecall;
    const char* recalled;  // null: nothing sent
  };
  // The expected key carries the corrected number: "20000" is recalled as 16383. "x12" recalls
  // nothing although it contains digits, because it does not begin with one.
  const std::vector<Case> cases = {
      {"auto with 12abc", true, "12abc", true, "default/cues/12"},
      {"auto with a large number", true, "20000", true, "default/cues/16383"},
      {"without auto", false, "12", true, nullptr},
      {"a letter first", true, "x12", true, nullptr},
      {"an empty field", true, "", true, nullptr},
      {"no recall privilege", true, "12", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakePage();
    ChooseMapAndTrajectory(3, 5);
    // The fake gateway outlives MakePage, so a privilege denied in one case would otherwise still
    // be denied in the next.
    automation_.denied.clear();
    if (!c.mayRecall) automation_.denied.insert(int32_t(Privilege::kRecallCues));
    page_->GetAutoCheckBox()->setChecked(c.autoOn);
    page_->GetCueField()->setText(QString::fromLatin1(c.cue));
    page_->GetToolButton(kEditModeRecord)->click();
    // Messages from building the page and entering the mode are dropped here, so whatever is found
    // later was sent by the press that starts the recording.
    automation_.messages.clear();
    // A press in the view starts the recording.
    page_->GetScene(0)->HandleSceneMouse(1, Qt::LeftButton, QPointF(100, 100));
    ASSERT_TRUE(page_->GetScene(0)->IsRecording());
    // Starting to record swaps the cue pane back to pane 0 although the record mode is still on.
    EXPECT_EQ(page_->GetRecordPane()->currentIndex(), 0) << "the duration shows while recording";
    std::vector<std::string> recalls;
    for (const MessageRef& m : automation_.messages) {
      String key;
      // Other messages may be sent at the same moment, so only those with the recall code and a
      // readable key are counted.
      if (m->what == MakeTypeCode("CueG") && m->ReadString("!SnKy", key) == 0) recalls.push_back(key.Cstr());
    }
    if (c.recalled == nullptr) {
      EXPECT_TRUE(recalls.empty());
    } else {
      // Comparing the whole list also fails on a second recall of the same cue, not only on a
      // wrong key.
      EXPECT_EQ(recalls, std::vector<std::string>{c.recalled});
    }
    // The recording is ended before the next round replaces the page, so no page is destroyed in
    // the middle of one.
    page_->GetScene(0)->HandleSceneMouse(-1, Qt::LeftButton, QPointF(100, 100));
    page_->GetScene(0)->StopRecording();
  }
}

// The signal that the mouse left the view has two outcomes: it is harmless while the mode is
// merely armed, but it ends a recording that has begun. Both are tried on the same page.
TEST_F(PanoscapeBusTest, LeavingTheViewWhileRecordingEndsItInSelectMode) {
  ChooseMapAndTrajectory(3, 5);
  page_->SetToolMode(kEditModeRecord);
  // Leaving without a recording keeps the mode.
  Q_EMIT page_->GetView(0)->MouseLeftSceneView();
  EXPECT_EQ(page_->GetToolMode(), kEditModeRecord);
  page_->GetScene(0)->HandleSceneMouse(1, Qt::LeftButton, QPointF(100, 100));
  ASSERT_TRUE(page_->GetScene(0)->IsRecording());
  // A position is shown first, so the empty label at the end proves that leaving the view cleared
  // it.
  page_->UpdateMousePositionDisplay(Point(10.0f, 20.0f));
  Q_EMIT page_->GetView(0)->MouseLeftSceneView();
  EXPECT_EQ(page_->GetToolMode(), kEditModeSelect);
  EXPECT_FALSE(page_->GetScene(0)->IsRecording());
  EXPECT_FALSE(page_->IsRecordBlinking());
  EXPECT_EQ(page_->GetMouseLabel()->text(), QString());
}

// The label limits each coordinate to the range, then prints one decimal. One special point, with
// 666666 in both coordinates, stands for no position and leaves the label empty.
TEST_F(PanoscapeBusTest, MousePositionIsShownWithinPlusMinus999Point9) {
  EXPECT_EQ(page_->GetMouseLabel()->text(), QString()) << "a new page";
  struct Case {
    Point at;
    const char* text;
  };
  // 999.96 would round to 1000.0, so limiting it first is what yields 999.9. The value 666666
  // blanks the label only when both coordinates hold it; paired with 5 it is limited like any
  // large number and gives (999.9,5.0).
  for (const Case& c : {Case{Point(1500.0f, -2000.0f), "(999.9,-999.9)"}, Case{Point(12.34f, -5.06f), "(12.3,-5.1)"},
                        Case{Point(-999.94f, 999.96f), "(-999.9,999.9)"}, Case{Point(0.0f, 0.0f), "(0.0,0.0)"},
                        Case{Point(666666.0f, 666666.0f), ""}, Case{Point(666666.0f, 5.0f), "(999.9,5.0)"}}) {
    page_->UpdateMousePositionDisplay(c.at);
    EXPECT_EQ(page_->GetMouseLabel()->text(), QString::fromLatin1(c.text)) << c.text;
  }
  // A scene reports the pointer.
  Q_EMIT page_->GetScene(1)->SceneMouseMoved(Point(1.25f, 2.0f));
  // 1.25 is exact in binary and lies midway between 1.2 and 1.3; the formatting rounds such ties
  // to the even digit and gives 1.2.
  EXPECT_EQ(page_->GetMouseLabel()->text(), QStringLiteral("(1.2,2.0)"));
}

// The request pauses only if the player is known to be running, that is with repetitions other
// than zero and enable true. Everything else, including values that have not arrived, leads to
// Play.
TEST_F(PanoscapeBusTest, SpaceClicksPauseWhilePlayingAndPlayOtherwiseAndReturnStops) {
  struct Case {
    const char* what;
    std::optional<float> repetitions;
    std::optional<bool> enable;
    bool pause;
  };
  // An empty optional means that the value is never delivered, which differs from delivering 0 or
  // false. The last case shows that enable alone does not count as playing.
  const std::vector<Case> cases = {
      {"playing", 2.0f, true, true},          {"paused", 2.0f, false, false},
      {"stopped", 0.0f, true, false},         {"nothing known", std::nullopt, std::nullopt, false},
      {"repetitions unknown", std::nullopt, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakePage();
    values_.Deliver(BusTrajectory(component::kID, kBus), ControlPointValue(int32_t(5)));
    if (c.repetitions) values_.Deliver(BusTrajectory(component::kRepetitions, kBus), ControlPointValue(*c.repetitions));
    if (c.enable) values_.Deliver(BusTrajectory(component::kEnable, kBus), ControlPointValue(*c.enable));
    // Only what the request itself sends may remain in the record, as the check below reads the
    // first pair.
    values_.calls.clear();
    Q_EMIT page_->GetScene(0)->TogglePlayPause();
    // The request presses a button with an animated click, so the values are sent a little later
    // from the event loop.
    ASSERT_TRUE(WaitUntilTrue([&] { return !values_.SetPairs().empty(); }));
    const auto pairs = values_.SetPairs();
    EXPECT_EQ(pairs[0].first, BusTrajectory(component::kEnable, kBus));
    // The enable value sent is false for a pause and true for a play. GetBool falls back to true,
    // so a pause that sent something other than a bool would fail here.
    EXPECT_EQ(pairs[0].second.GetBool(true), !c.pause);
  }
  values_.calls.clear();
  Q_EMIT page_->GetEditor()->StopTrajectoryPlayback();
  // Stopping sends three values, and the wait covers all of them before the third is looked at.
  ASSERT_TRUE(WaitUntilTrue([&] { return values_.SetPairs().size() == 3; }));
  EXPECT_EQ(values_.SetPairs()[2].first, BusTrajectory(component::kDuration, kBus));

  // A page that shows no bus asks nothing.
  pages_.PageChanged(0, 0, 1);
  values_.calls.clear();
  page_->TogglePlayPause();
  QApplication::processEvents();
  EXPECT_EQ(page_->GetShownBus(), -1);
}

TEST_F(PanoscapeBusTest, PageStateRoundTripsModesSplitterAndViewAZoomIntoBothViews) {
  // Setting the index in code does not emit activated, which Qt reserves for a user's choice. The
  // test emits it so that the editor takes over the mode.
  page_->GetViewModeBox()->setCurrentIndex(2);
  Q_EMIT page_->GetViewModeBox()->activated(2);
  page_->GetEditModeBox()->setCurrentIndex(1);
  Q_EMIT page_->GetEditModeBox()->activated(1);
  EXPECT_EQ(page_->GetEditor()->GetViewMode(), 2);
  EXPECT_EQ(page_->GetEditor()->GetEditMode(), 1);
  // Only view A is zoomed; the state holds a single factor, which restoring applies to both views.
  page_->GetView(0)->SetZoomFactor(2.5f);
  page_->GetSplitter()->setSizes({500, 200});
  // The sizes are read back because the splitter may fit the requested 500 and 200 to its real
  // extent. The restored page is compared with what was actually in effect.
  const QList<int> sizes = page_->GetSplitter()->sizes();
  Message state;
  ASSERT_EQ(page_->SaveState(state), 0);
  // Starting from -1, a field that was not written cannot pass for a saved mode.
  int32_t viewMode = -1;
  int32_t editMode = -1;
  ASSERT_EQ(state.ReadInt32(String("pnb_vm"), viewMode), 0);
  ASSERT_EQ(state.ReadInt32(String("pnb_em"), editMode), 0);
  EXPECT_EQ(viewMode, 2);
  EXPECT_EQ(editMode, 1);
  EXPECT_EQ(state.CountFieldItems("pnb_spl"), 2u) << "one size per pane";

  // The state is restored into a new page, so the values checked below can only have come from the
  // message.
  MakePage();
  ASSERT_EQ(page_->RestoreState(state), 0);
  EXPECT_EQ(page_->GetViewModeBox()->currentIndex(), 2);
  EXPECT_EQ(page_->GetEditModeBox()->currentIndex(), 1);
  EXPECT_EQ(page_->GetEditor()->GetViewMode(), 2);
  EXPECT_EQ(page_->GetEditor()->GetEditMode(), 1);
  EXPECT_FLOAT_EQ(page_->GetView(0)->GetZoomFactor(), 2.5f);
  EXPECT_FLOAT_EQ(page_->GetView(1)->GetZoomFactor(), 2.5f);
  EXPECT_EQ(page_->GetSplitter()->sizes(), sizes);

  // Missing fields keep the defaults.
  MakePage();
  // An empty message is a valid state and not an error: the call returns 0 and each mode keeps its
  // default of 0.
  ASSERT_EQ(page_->RestoreState(Message()), 0);
  EXPECT_EQ(page_->GetViewModeBox()->currentIndex(), 0);
  EXPECT_EQ(page_->GetEditor()->GetEditMode(), 0);
}

TEST_F(PanoscapeBusTest, ValueLabelsAreMeasuredAgainForEachViewMode) {
  // Mode 0 is where a new page starts, so it comes last; this way every round is a real change of
  // mode.
  for (int mode : {1, 2, 0}) {
    SCOPED_TRACE(mode);
    page_->GetViewModeBox()->setCurrentIndex(mode);
    Q_EMIT page_->GetViewModeBox()->activated(mode);
    // A widget built just now has measured its labels for the current mode. Using it as the
    // reference avoids fixed pixel widths, which would depend on the font.
    AxisLabelsWidget fresh(page_->GetEditor(), false, 1, nullptr);
    EXPECT_EQ(page_->GetAxisLabels(1)->GetWidestLabel(), fresh.GetWidestLabel());
  }
}

// The map scene and the editor hold separate items for the same trajectory, matched by node index.
// Both are filled by hand with two nodes, and the page has to carry a selection from either one to
// the other.
TEST_F(PanoscapeBusTest, TrajectoryNodeSelectionIsSharedBetweenEditorAndMap) {
  ChooseMapAndTrajectory(3, 5);
  PanoscapeGraphicsScene* scene = page_->GetScene(0);
  scene->NodeUpdatesBegin();
  for (int32_t key : {0, 1}) {
    const std::string name = "I" + std::to_string(key);
    // Each node needs its data and an index entry: the data arrives under a name such as "I1", and
    // the entry below ties that name to position 1. The begin and done calls bracket the whole
    // batch.
    scene->NodeDataUpdated(String(("default/traj/5/" + name).c_str()),
                           msgkit_test::TrajectoryNodeArchive(float(key) * 100.0f, 0.0f, 1000.0f));
    scene->IndexEntryInserted(String("default/traj/5"), key, String(name.c_str()));
  }
  scene->NodeUpdatesDone();
  // The editor is fed on its own, as the nodes given to the scene do not reach it by that route.
  msgkit_test::FeedTrajectory(*page_->GetEditor(), 5, {{1000.0f}, {1000.0f}});
  ASSERT_NE(scene->FindTrajectoryNode(1), nullptr);
  ASSERT_NE(page_->GetEditor()->GetNode(1), nullptr);

  // The editor's selection selects the same nodes on the map.
  OrvTrajectoryNode node;
  TrajectoryNodeTable selected;
  // The key is the node's index and carries the selection. The table stores a pointer to the local
  // node, which stays alive until the signals have been handled.
  ASSERT_EQ(selected.PutValue(1, &node), 0);
  Q_EMIT page_->GetEditor()->NodeSelectionChanged(selected);
  EXPECT_TRUE(scene->FindTrajectoryNode(1)->isSelected());
  EXPECT_FALSE(scene->FindTrajectoryNode(0)->isSelected());
  // And the map's selection selects them in the editor.
  TrajectoryNodeTable first;
  ASSERT_EQ(first.PutValue(0, &node), 0);
  Q_EMIT scene->TrajectoryNodeSelectionChanged(first);
  // Node 1 was selected a moment ago, so finding it unselected shows that a new selection replaces
  // the old one and does not add to it.
  EXPECT_TRUE(page_->GetEditor()->GetNode(0)->IsSelected());
  EXPECT_FALSE(page_->GetEditor()->GetNode(1)->IsSelected());
}

TEST_F(PanoscapeBusTest, ZoomAndEditorButtonsAreEnabledWithinTheirRanges) {
  struct Zoom {
    float factor;
    bool zoomIn;
    bool zoomOut;
  };
  // At the limits, 10 and 0.1, only the button leading back into the range stays enabled. Asking
  // for 12 ends the same way as asking for 10.
  for (const Zoom& z : {Zoom{1.0f, true, true}, Zoom{10.0f, false, true}, Zoom{0.1f, true, false},
                        Zoom{12.0f, false, true}}) {
    page_->GetView(0)->SetZoomFactor(z.factor);
    EXPECT_EQ(page_->GetZoomButton(0)->isEnabled(), z.zoomIn) << z.factor;
    EXPECT_EQ(page_->GetZoomButton(2)->isEnabled(), z.zoomOut) << z.factor;
  }
  TrajectoryEditorWidget* editor = page_->GetEditor();
  msgkit_test::FeedTrajectory(*editor, 5, {{4000.0f}, {4000.0f}});
  // The visible range begins at 0, so nothing lies to the left and buttons 0 and 1 have nowhere to
  // go.
  editor->SetDisplayRange(0.0f, 4000.0f, true);
  page_->UpdateTrajectoryEditorButtons();
  EXPECT_FALSE(page_->GetEditorButton(0)->isEnabled()) << "at the start";
  EXPECT_FALSE(page_->GetEditorButton(1)->isEnabled());
  EXPECT_TRUE(page_->GetEditorButton(2)->isEnabled());
  EXPECT_TRUE(page_->GetEditorButton(3)->isEnabled());
  EXPECT_TRUE(page_->GetEditorButton(5)->isEnabled());
  // The range now ends at 8200, beyond even the sum of the two 4000 values, while its start has
  // moved off 0. The enabled side therefore swaps from the forward buttons to the backward one.
  editor->SetDisplayRange(4000.0f, 8200.0f, true);
  // The buttons do not have to follow SetDisplayRange by themselves here; the test asks for the
  // update after each change of range.
  page_->UpdateTrajectoryEditorButtons();
  EXPECT_TRUE(page_->GetEditorButton(0)->isEnabled());
  EXPECT_FALSE(page_->GetEditorButton(2)->isEnabled()) << "past the end";
  EXPECT_FALSE(page_->GetEditorButton(3)->isEnabled());
}

TEST_F(PanoscapeBusTest, ButtonPicturesAndPositionColourFollowTheColourScheme) {
  // The mean grey of a picture's drawn pixels.
  const auto ink = [](const QIcon& icon) {
    const QImage image = icon.pixmap(QSize(20, 20), QIcon::Normal, QIcon::Off).toImage();
    double sum = 0.0;
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        // Transparent and faint edge pixels are left out, since their colour says little about the
        // ink and would pull the mean towards grey.
        if (c.alpha() < 200) continue;
        sum += c.lightness();
        ++count;
      }
    }
    return count > 0 ? sum / count : -1.0;
  };
  struct Scheme {
    bool dark;
    bool lightInk;
    QColor position;
  };
  // A dark scheme needs light pictures and the other way round. The light scheme runs last, so
  // that is the one left in force for the application.
  for (const Scheme& c : {Scheme{true, true, QColor(0, 125, 0)}, Scheme{false, false, QColor(Qt::green)}}) {
    SCOPED_TRACE(c.dark);
    ApplyColorScheme(c.dark);
    // Handling the pending events lets the page react to the new palette before its pictures are
    // read.
    QApplication::processEvents();
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(page_->GetToolButton(kEditModeSelect)),
                                    static_cast<QAbstractButton*>(page_->GetZoomButton(1)),
                                    static_cast<QAbstractButton*>(page_->GetTransportButton(kTransportPause)),
                                    static_cast<QAbstractButton*>(page_->GetEditorButton(3))}) {
      const double grey = ink(button->icon());
      // 128 is the middle of the lightness scale of 0 to 255, so the test asks only for light or
      // dark ink and not for an exact shade.
      EXPECT_EQ(grey > 128.0, c.lightInk) << button->toolTip().toStdString() << " " << grey;
    }
    EXPECT_EQ(page_->GetPositionText()->GetFillColor(), c.position);
    // The editor's axis labels stand on the scheme's base colour with its text colour.
    for (int32_t i : {0, 1}) {
      const QPalette labels = page_->GetAxisLabels(i)->palette();
      EXPECT_EQ(labels.color(QPalette::Window), QApplication::palette().color(QPalette::Base));
      EXPECT_EQ(labels.color(QPalette::WindowText), QApplication::palette().color(QPalette::WindowText));
    }
  }
}

TEST_F(PanoscapeBusTest, ToolButtonsFollowALoadedMapAndTheEditPrivilege) {
  values_.Deliver(BusMap(component::kA, kBus), ControlPointValue(int32_t(3)));
  // The slot already names map 3, but its node has not arrived; an ID alone does not make a map
  // editable.
  EXPECT_FALSE(page_->GetToolButton(1)->isEnabled());
  PanoscapeGraphicsScene* scene = page_->GetScene(0);
  scene->NodeUpdatesBegin();
  scene->NodeDataUpdated(String("default/maps/3"), msgkit_test::OwnerArchive<OrvPanoscape>(true));
  scene->NodeUpdatesDone();
  EXPECT_TRUE(page_->GetToolButton(1)->isEnabled()) << "the loaded map is editable";
  // Losing the privilege to edit maps disables the map tools.
  automation_.denied.insert(kActionEditPanoscapes);
  // The page looks at the privileges again when it is told that they changed; the entry in the
  // denied set is only data until then.
  page_->AccessPoliciesChanged();
  EXPECT_FALSE(page_->GetToolButton(1)->isEnabled());
  EXPECT_FALSE(page_->GetToolButton(0)->isEnabled());
  // This button stays usable without the privilege, which shows that only the tools that edit the
  // map are withdrawn.
  EXPECT_TRUE(page_->GetToolButton(kEditModeBusPosition)->isEnabled());
}

// The order of the details matters, since GetDetail takes a bare index. The test ties each index
// to its label, its place in the grid, its control point and its normalizer.
TEST_F(PanoscapeBusTest, DetailsShowTheirPlaybackControlPointsInOrder) {
  using namespace component;
  const int16_t bus = PanoscapeBusTest::kBus;  // the page's; kBus below is the kind
  struct Detail {
    const char* label;
    ControlPointAddress address;
    int32_t category;
  };
  // A category of -1 means that it is not compared; Pan must still have a normalizer. The last two
  // addresses start with kSet, unlike the other nine.
  const std::vector<Detail> details = {
      {"Scale X", ControlPointAddress(component::kBus, kTrajectory, kScale, kX, bus), 14},
      {"Scale Y", ControlPointAddress(component::kBus, kTrajectory, kScale, kY, bus), 14},
      {"Offset X", ControlPointAddress(component::kBus, kTrajectory, kOffset, kX, bus), 14},
      {"Offset Y", ControlPointAddress(component::kBus, kTrajectory, kOffset, kY, bus), 14},
      {"Divergence", BusTrajectory(kDivergence, bus), 15},
      {"Level", BusTrajectory(kLevel, bus), 15},
      {"Pan", BusTrajectory(kPan, bus), -1},
      {"Rate", BusTrajectory(kRate, bus), 8},
      {"Rotation", BusTrajectory(kRotation, bus), 9},
      {"Repetitions", ControlPointAddress(kSet, component::kBus, kTrajectory, kRepetitions, bus), 27},
      {"Position", ControlPointAddress(kSet, component::kBus, kTrajectory, kPositionPercent, bus), 15},
  };
  ASSERT_EQ(PanoscapeBus::GetNumDetails(), int32_t(details.size()));
  // The labels, row by row, four to a row.
  std::vector<std::string> labels;
  auto* grid = static_cast<QGridLayout*>(page_->GetDetailsFrame()->layout());
  for (int32_t i = 0; i < PanoscapeBus::GetNumDetails(); ++i) {
    // A row holds four pairs of label and cell, with labels in the even columns and cells to their
    // right. Detail 9, for example, sits in row 2, with its label in column 2 and its cell in
    // column 3.
    auto* label = qobject_cast<QLabel*>(grid->itemAtPosition(i / 4, (i % 4) * 2)->widget());
    ASSERT_NE(label, nullptr) << i;
    labels.push_back(label->text().toStdString());
    EXPECT_EQ(grid->itemAtPosition(i / 4, (i % 4) * 2 + 1)->widget(), page_->GetDetail(i)) << i;
  }
  for (size_t i = 0; i < details.size(); ++i) {
    SCOPED_TRACE(details[i].label);
    EXPECT_EQ(labels[i], details[i].label);
    OrvTextWidget* cell = page_->GetDetail(int32_t(i));
    EXPECT_EQ(cell->GetSubscribedAddress(), details[i].address);
    ASSERT_TRUE(cell->GetNormalizer());
    if (details[i].category > 0) EXPECT_EQ(cell->GetNormalizer()->GetCategory(), details[i].category);
  }
}

TEST_F(PanoscapeBusTest, EditorFocusDrawsTheBlueBorderAroundTheEditorArea) {
  page_->SetDisplayBits(kDefaultMapDisplayFlags | bus_display_bit::kTrajectoryEditor);
  // The editor area needs real space in the splitter, or the pixels read below would not belong to
  // a drawn border. The size checks after the event pass make sure of that.
  page_->GetSplitter()->setSizes({500, 300});
  QApplication::processEvents();
  ASSERT_GT(page_->GetEditorArea()->width(), 10);
  ASSERT_GT(page_->GetEditorArea()->height(), 10);
  page_->activateWindow();
  // A widget gains keyboard focus only in the active window, so the page is made active before the
  // editor asks for focus.
  QApplication::setActiveWindow(page_.get());
  page_->GetEditor()->GrabFocus();
  ASSERT_TRUE(WaitUntilTrue([&] { return page_->GetEditorArea()->GetFocusFlag(); }));
  QImage image = page_->GetEditorArea()->grab().toImage();
  EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::blue));
  // Blue at both (0, 0) and (1, 1) means that the border is at least two pixels thick in that
  // corner.
  EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::blue));
  // Focus moves to another widget of the same page, so the border has to follow the editor's focus
  // and not the window's activation.
  page_->GetViewModeBox()->setFocus();
  ASSERT_TRUE(WaitUntilTrue([&] { return !page_->GetEditorArea()->GetFocusFlag(); }));
  image = page_->GetEditorArea()->grab().toImage();
  EXPECT_NE(image.pixelColor(1, 1), QColor(Qt::blue));
}

TEST_F(PanoscapeBusTest, PositionAndDurationFollowTheTrajectoryDuration) {
  // The position arrives as a fraction and is shown as time. Without a duration, 0.25 of nothing
  // reads 0ms.
  values_.Deliver(BusTrajectory(component::kPositionPercent, kBus), ControlPointValue(0.25f));
  EXPECT_EQ(page_->GetPositionText()->GetDisplayText(), QStringLiteral("0ms")) << "no trajectory yet";
  // The position is not delivered again, so the text must be worked out anew from the stored
  // fraction when the duration changes: 0.25 of 4000 gives 1000ms.
  page_->GetScene(0)->SetRecordingDuration(4000.0f);
  EXPECT_EQ(page_->GetPositionText()->GetDisplayText(), QStringLiteral("1000ms"));
  EXPECT_EQ(page_->GetDurationLabel()->text(), QStringLiteral("4000ms"));
  page_->GetScene(0)->SetRecordingDuration(2000.5f);
  // 0.25 of 2000.5 is 500.125, which is shown as 500ms; the unrounded duration and the rounded one
  // lead to the same text here.
  EXPECT_EQ(page_->GetPositionText()->GetDisplayText(), QStringLiteral("500ms"));
  EXPECT_EQ(page_->GetDurationLabel()->text(), QStringLiteral("2000ms")) << "C rounding: ties to even";
}

}  // namespace
}  // namespace msgkit
