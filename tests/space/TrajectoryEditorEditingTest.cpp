// TrajectoryEditorEditingTest.cpp — the trajectory editor's mouse gestures, context menu, adjust dialog and edit flags.
#include "space/TrajectoryEditorWidget.h"

#include "qtsupport/OrvInputDialog.h"
#include "qtsupport/OrvPopupMenu.h"
#include "space/SpaceTestApplication.h"
#include "space/TrajectoryEditorTestSupport.h"

#include <QAction>
#include <QLineEdit>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msgkit {
namespace {

using msgkit_test::FeedTrajectory;
using msgkit_test::ShownEditor;

// Sends one mouse event straight into the widget's handlers. sendEvent returns after the handler
// has run, so the tests can check the editor's state on the next line without running an event
// loop.
void Send(QWidget& widget, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
  // Qt reports the buttons still down after the event, so a release carries none. The moves in
  // these tests pass NoButton, which leaves both fields empty: a drag has to continue from what
  // the editor remembered at the press.
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  QMouseEvent event(type, QPointF(at), widget.mapToGlobal(QPointF(at)), button, held, modifiers);
  QApplication::sendEvent(&widget, &event);
}

// Nodes at columns 0, 40, 80 of a 400-column editor over 10 s, all at pan 0 (row 112).
void FeedThree(ShownEditor& shown, int32_t permissionBits = -1) {
  // View 1 shows pans. With 400 columns for 10 s, one column is 25 ms, so the 1000 ms steps below
  // land 40 columns apart.
  shown.editor.SetViewModeInt(1);
  FeedTrajectory(shown.editor, 5, {{1000}, {1000}, {0}}, permissionBits);
}

TEST(TrajectoryEditorEditingTest, PressPicksTheGesture) {
  struct Row {
    const char* name;
    QPoint at;
    Qt::KeyboardModifiers modifiers;
    int32_t permissionBits;
    // Expected GetDragMode() after the press: 1 pans the time axis, 2 scrubs, 3 drags a node, 4
    // draws a selection band. 0 means no gesture.
    int32_t dragMode;
  };
  // The rows fix the order of the choices. Rows 3 and 12 belong to the scrub strip even when
  // read-only, and row 13 is already the plot. Ctrl alone pans even on top of a node, but adding
  // Shift or Alt gives the node back its drag. {42, 114} lies two pixels off the node in each
  // direction and still hits it; with permission bits 0 a direct hit falls through to the band.
  const Row rows[] = {
      {"TopStripScrubs", {200, 12}, Qt::NoModifier, -1, 2},
      {"TopStripScrubsWhenReadOnly", {200, 3}, Qt::NoModifier, 0, 2},
      {"CtrlAlonePans", {40, 112}, Qt::ControlModifier, -1, 1},
      {"CtrlWithShiftDragsTheNode", {40, 112}, Qt::ControlModifier | Qt::ShiftModifier, -1, 3},
      {"CtrlWithAltDragsTheNode", {40, 112}, Qt::ControlModifier | Qt::AltModifier, -1, 3},
      {"NearANodeDrags", {42, 114}, Qt::NoModifier, -1, 3},
      {"AwayFromNodesStartsABand", {200, 150}, Qt::NoModifier, -1, 4},
      {"ReadOnlyNodeStartsABand", {40, 112}, Qt::NoModifier, 0, 4},
      {"RowThirteenIsThePlot", {200, 13}, Qt::NoModifier, -1, 4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new editor for each row keeps selection, range and drag mode from leaking into the next
    // case.
    ShownEditor shown(400, 213);
    FeedThree(shown, row.permissionBits);
    Send(shown.editor, QEvent::MouseButtonPress, row.at, Qt::LeftButton, row.modifiers);
    EXPECT_EQ(shown.editor.GetDragMode(), row.dragMode);
    Send(shown.editor, QEvent::MouseButtonRelease, row.at, Qt::LeftButton, row.modifiers);
    EXPECT_EQ(shown.editor.GetDragMode(), 0);
  }
}

TEST(TrajectoryEditorEditingTest, NoTrajectoryIgnoresPresses) {
  ShownEditor shown;
  // Row 5 would scrub if a trajectory were loaded. Without one the press starts no gesture and the
  // playhead stays at -1.
  Send(shown.editor, QEvent::MouseButtonPress, {200, 5}, Qt::LeftButton, Qt::NoModifier);
  EXPECT_EQ(shown.editor.GetDragMode(), 0);
  EXPECT_EQ(shown.editor.GetPlayheadMillis(), -1);
}

TEST(TrajectoryEditorEditingTest, CtrlDragPansTheTimeAxisNeverBeforeZero) {
  struct Row {
    const char* name;
    float start, end;
    int32_t dx;
    float wantStart, wantEnd;
  };
  // A 10 s span over 400 columns moves 25 ms per pixel, against the drag direction: 40 pixels
  // right turns 5000 into 4000, 80 pixels left turns 0 into 2000. In the last row 80 pixels right
  // would give -1000 to 9000, so the start stops at 0 and the end becomes 10000, not 9000.
  const Row rows[] = {{"RightShowsEarlierTime", 5000, 15000, 40, 4000, 14000},
                      {"LeftShowsLaterTime", 0, 10000, -80, 2000, 12000},
                      {"StopsAtZeroKeepingTheSpan", 1000, 11000, 80, 0, 10000}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ShownEditor shown(400, 213);
    FeedThree(shown);
    shown.editor.SetDisplayRange(row.start, row.end, false);
    Send(shown.editor, QEvent::MouseButtonPress, {200, 150}, Qt::LeftButton, Qt::ControlModifier);
    Send(shown.editor, QEvent::MouseMove, {200 + row.dx, 150}, Qt::NoButton, Qt::ControlModifier);
    Send(shown.editor, QEvent::MouseButtonRelease, {200 + row.dx, 150}, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_FLOAT_EQ(shown.editor.GetViewStart(), row.wantStart);
    EXPECT_FLOAT_EQ(shown.editor.GetViewEnd(), row.wantEnd);
  }
}

TEST(TrajectoryEditorEditingTest, TimeBandSelectsWhatItCovers) {
  struct Row {
    const char* name;
    Qt::KeyboardModifiers modifiers;
    int32_t fromX, toX;
    std::vector<bool> selected;  // before: only the last node
  };
  // Nodes sit at columns 0, 40 and 80. A band from 20 to 100 covers the last two; one from 0 to 41
  // includes the node exactly on its left edge. With Shift, 30 to 50 covers node 1 and node 2
  // keeps its earlier selection.
  const Row rows[] = {
      {"BandSelectsExactlyTheCoveredNodes", Qt::NoModifier, 20, 100, {false, true, true}},
      {"EdgesCountAsInside", Qt::NoModifier, 0, 41, {true, true, false}},
      {"ShiftAddsToTheSelection", Qt::ShiftModifier, 30, 50, {false, true, true}},
      {"EmptyBandClears", Qt::NoModifier, 150, 300, {false, false, false}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ShownEditor shown(400, 213);
    FeedThree(shown);
    // Node 2 starts out selected so that replacing the selection and adding to it give different
    // results.
    shown.editor.SelectOnlyNode(2);
    // Row 20 is below the scrub strip and far from the nodes' row 112, so the press starts a band
    // even at column 0.
    Send(shown.editor, QEvent::MouseButtonPress, {row.fromX, 20}, Qt::LeftButton, row.modifiers);
    Send(shown.editor, QEvent::MouseMove, {row.toX, 200}, Qt::NoButton, row.modifiers);
    EXPECT_EQ(shown.editor.GetDragMode(), 4);
    Send(shown.editor, QEvent::MouseButtonRelease, {row.toX, 200}, Qt::LeftButton, row.modifiers);
    for (int key = 0; key < 3; ++key) EXPECT_EQ(shown.editor.GetNode(key)->IsSelected(), row.selected[key]) << key;
  }
}

TEST(TrajectoryEditorEditingTest, ClickSelectsAloneAndShiftClickFlips) {
  ShownEditor shown(400, 213);
  FeedThree(shown);
  TrajectoryEditorWidget& editor = shown.editor;
  // Node 0 is selected first, so the count of 1 below proves that a plain click on node 1 also
  // deselects the others.
  editor.SelectOnlyNode(0);
  Send(editor, QEvent::MouseButtonPress, {40, 112}, Qt::LeftButton, Qt::NoModifier);
  Send(editor, QEvent::MouseButtonRelease, {40, 112}, Qt::LeftButton, Qt::NoModifier);
  EXPECT_EQ(editor.CountSelectedNodes(), 1u);
  EXPECT_TRUE(editor.GetNode(1)->IsSelected());
  // With Shift the press keeps the selection and the release flips the node.
  Send(editor, QEvent::MouseButtonPress, {80, 112}, Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_EQ(editor.CountSelectedNodes(), 1u);
  Send(editor, QEvent::MouseButtonRelease, {80, 112}, Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_TRUE(editor.GetNode(2)->IsSelected());
  // Node 1 is still selected from the plain click, so this Shift click flips it the other way and
  // leaves node 2 alone.
  Send(editor, QEvent::MouseButtonPress, {40, 112}, Qt::LeftButton, Qt::ShiftModifier);
  Send(editor, QEvent::MouseButtonRelease, {40, 112}, Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_FALSE(editor.GetNode(1)->IsSelected());
  EXPECT_EQ(editor.CountSelectedNodes(), 1u);
}

TEST(TrajectoryEditorEditingTest, ContextMenuOffersItsFourItemsOnlyForAnEditableSelection) {
  struct Row {
    const char* name;
    int32_t permissionBits;
    bool select;
    bool enabled;
  };
  // The menu opens in all three cases; without a selection or without edit permission its items
  // are disabled, not left out.
  const Row rows[] = {{"EditableWithSelection", -1, true, true},
                      {"EditableWithoutSelection", -1, false, false},
                      {"ReadOnlyWithSelection", 0, true, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ShownEditor shown(400, 213);
    FeedThree(shown, row.permissionBits);
    if (row.select) shown.editor.SelectOnlyNode(1);
    Send(shown.editor, QEvent::MouseButtonPress, {200, 150}, Qt::RightButton, Qt::NoModifier);
    EXPECT_EQ(shown.editor.GetDragMode(), 0);
    const QList<OrvPopupMenu*> menus = shown.editor.findChildren<OrvPopupMenu*>();
    ASSERT_EQ(menus.size(), 1);
    OrvPopupMenu* menu = menus[0];
    const std::vector<std::pair<int, QString>> items = {{0, "Adjust Pans of Selected Nodes"},
                                                        {1, "Set Pans of Selected Nodes"},
                                                        {2, "Duplicate Selected Nodes"},
                                                        {3, "Delete Selected Nodes"}};
    for (const auto& [id, text] : items) {
      QAction* action = menu->GetActionForId(id);
      ASSERT_NE(action, nullptr) << id;
      EXPECT_EQ(action->text(), text);
      EXPECT_EQ(action->isEnabled(), row.enabled);
      EXPECT_FALSE(action->isChecked());
    }
    menu->close();
    // The menu is a child of the editor. Deleting it here also detaches it, so the editor's
    // destructor does not free it again.
    delete menu;
  }
}

TEST(TrajectoryEditorEditingTest, AdjustAndSetDialogsStartFromTheViewsZero) {
  struct Row {
    const char* name;
    int mode;
    int id;
    QString title;
    QString initial;
  };
  // Modes 0, 1 and 2 are levels, pans and divergences; id 0 adjusts and id 1 sets. Each field
  // starts with zero as its view writes it, which for pans is "C". No trajectory is fed, so the
  // dialog opens without nodes.
  const Row rows[] = {{"AdjustLevels", 0, 0, "Adjust Selected Levels", "0.0dB"},
                      {"SetPans", 1, 1, "Set Selected Pans", "C"},
                      {"AdjustDivergences", 2, 0, "Adjust Selected Divergences", "0%"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ShownEditor shown(400, 213);
    shown.editor.SetViewModeInt(row.mode);
    shown.editor.MenuItemChosen(0, 0, row.id);
    const QList<OrvInputDialog*> dialogs = shown.editor.findChildren<OrvInputDialog*>();
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0]->windowTitle(), row.title);
    EXPECT_EQ(dialogs[0]->TextField()->text(), row.initial);
    // Rejecting closes the dialog without applying its text.
    dialogs[0]->reject();
    delete dialogs[0];
  }
}

TEST(TrajectoryEditorEditingTest, EditFlagsFollowSelectionAndReadOnlyState) {
  struct Row {
    const char* name;
    int32_t permissionBits;
    bool select;
    uint32_t flags;
  };
  // Losing edit permission takes away the bits 0x0E: 0x5E becomes 0x50. With nothing selected no
  // bit is left. Paste is masked out of the comparison, so these rows say nothing about it.
  const Row rows[] = {{"EditableSelection", -1, true, 0x5E},
                      {"ReadOnlySelection", 0, true, 0x50},
                      {"NothingSelected", -1, false, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ShownEditor shown(400, 213);
    FeedThree(shown, row.permissionBits);
    if (row.select) shown.editor.SelectOnlyNode(0);
    // Starting at 99 shows that the call writes both counts, including when they are 0.
    uint32_t selected = 99, marked = 99;
    EXPECT_EQ(shown.editor.GetEditOperationFlags(selected, marked) & ~uint32_t(kEditPaste), row.flags);
    EXPECT_EQ(selected, row.select ? 1u : 0u);
    EXPECT_EQ(marked, 0u);
    // Read-only: duplicating, pasting, deleting and adjusting do nothing.
    if (row.permissionBits == 0) {
      shown.cueChain.NetworkConnected(0);
      // Clearing after the connect leaves in sent just what the edit calls below produce.
      shown.cueWire.Clear();
      EXPECT_EQ(shown.editor.Duplicate(), -1);
      EXPECT_EQ(shown.editor.Paste(), -1);
      EXPECT_EQ(shown.editor.Delete(false), -1);
      EXPECT_EQ(shown.editor.Cut(), -1);
      shown.editor.AdjustSelectedAttributes(1, QStringLiteral("+10%"), MessageRef(), 0);
      // AdjustSelectedAttributes has no result checked here, so the empty wire is its proof. The
      // streamed text is evaluated only on failure, so front() is not reached when nothing was
      // sent.
      EXPECT_TRUE(shown.cueWire.sent.empty()) << shown.cueWire.Described().front();
    }
  }
}

TEST(TrajectoryEditorEditingTest, CopyPutsEveryNodeOnTheClipboardAsMapItems) {
  ShownEditor shown(400, 213);
  FeedThree(shown);
  // One node is selected, yet the copy below holds all three: the clipboard message does not
  // depend on the selection.
  shown.editor.SelectOnlyNode(1);
  const MessageRef drag = shown.editor.MakeClipboardMessage();
  ASSERT_TRUE(drag);
  EXPECT_EQ(drag->what, MakeTypeCode("dboh"));
  // Every node, in order, each a trajectory node under its key.
  std::vector<int32_t> keys;
  // ReadInt32 returns non-zero past the last item, which ends the loop.
  for (int32_t key = 0, i = 0; drag->ReadInt32("drg_key", uint32_t(i), key) == 0; ++i) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<int32_t>{0, 1, 2}));
  MessageRef object;
  ASSERT_EQ(drag->ReadMessage("drg_obj", 2, object), 0);
  EXPECT_EQ(object->what, MakeTypeCode("dbok"));
  float values[4] = {};
  for (uint32_t i = 0; i < 4; ++i) ASSERT_EQ(object->ReadFloat("d", i, values[i]), 0);
  // Item 2 is the node fed as {0}, so its first float is 0.
  EXPECT_FLOAT_EQ(values[0], 0.0f);
  String description;
  ASSERT_EQ(drag->ReadString("drg_desc", 0, description), 0);
  EXPECT_STREQ(description.Cstr(), "Trajectory Nodes");
}

}  // namespace
}  // namespace msgkit
