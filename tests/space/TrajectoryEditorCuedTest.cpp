// TrajectoryEditorCuedTest.cpp — the trajectory editor on the real cue server: node drags, adjust, duplicate, delete, copy and paste.
#include "space/TrajectoryEditorWidget.h"

#include "cued/CueServerProcessSupport.h"
#include "space/SpaceTestApplication.h"
#include "space/TrajectoryEditorTestSupport.h"
#include "widgets/MixerChainTestSupport.h"

#include "db/OrvDBObject.h"
#include "qtsupport/SV4DragDropHeader.h"

#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using msgkit_test::WaitUntilTrue;

// Finds the trajectories the server holds.
class TrajectoryProbe : public IAutomationSubscriber {
 public:
  explicit TrajectoryProbe(IAutomationUpdateGateway* gateway) : IAutomationSubscriber(gateway) {}
  // A message without data marks a removed node and is skipped, so paths collects the nodes that
  // exist. The first entry is enough to show that the subscription has been answered.
  void NodeDataUpdated(const String& path, const MessageRef& data) override {
    if (data) paths.push_back(path.Cstr());
  }
  std::vector<std::string> paths;
};

void SendMouse(QWidget& widget, QEvent::Type type, QPoint at, Qt::MouseButton button,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  // The held buttons follow from the event type: a release reports none, as Qt does once the last
  // button is up, and any other type reports the button passed in. A move sent with Qt::NoButton
  // therefore reports no button held.
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  QMouseEvent event(type, QPointF(at), widget.mapToGlobal(QPointF(at)), button, held, modifiers);
  // sendEvent delivers before it returns, so the event can live on the stack and the editor has
  // handled the mouse step when the next line runs. What the server answers still has to be waited
  // for.
  QApplication::sendEvent(&widget, &event);
}

// The pointer jumps from start to end in a single move, with no steps between. The modifiers are
// the same for press, move and release.
void Drag(QWidget& widget, QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  SendMouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton, modifiers);
  SendMouse(widget, QEvent::MouseMove, to, Qt::NoButton, modifiers);
  SendMouse(widget, QEvent::MouseButtonRelease, to, Qt::LeftButton, modifiers);
}

// Each test runs an editor against a started server process. What the editor writes comes back
// through chain_ later, so the tests poll with WaitUntilTrue before they read a result that
// depends on the server.
class TrajectoryEditorCuedTest : public cued_process_test::CueServerProcessFixture {
 protected:
  // The server has to run before the chain can connect, and the chain has to be connected before
  // the probe can subscribe. The probe is a local variable, so it is unsubscribed before this
  // method ends.
  void SetUp() override {
    CueServerProcessFixture::SetUp();
    StartAll();
    ASSERT_TRUE(msgkit_test::ConnectChain(connection_, pool_, chain_, cuePort_, connected_)) << cued_->Output();
    TrajectoryProbe probe(&chain_);
    ASSERT_EQ(chain_.SubscribeToNodes(String("default/traj/*"), ConstQueryFilterRef(), &probe, false), 0);
    ASSERT_TRUE(WaitUntilTrue([&] { return !probe.paths.empty(); })) << cued_->Output();
    // atoi reads the digits after the prefix and stops at the next other character, so
    // "default/traj/5" and a deeper path such as "default/traj/5/I0" both give 5.
    trajectoryId_ = atoi(probe.paths[0].c_str() + strlen("default/traj/"));
    (void)chain_.UnsubscribeFromAllNodes(&probe);
  }

  // Nodes of 1000 ms at pan 0, written by the editor itself; waits for the echo.
  void AddThreeNodes(TrajectoryEditorWidget& editor, int count = 3) {
    // The trajectory must be loaded and empty at this point, because the wait at the end compares
    // the whole node count with count. Nodes left over from earlier work would make that wait
    // fail.
    ASSERT_TRUE(WaitUntilTrue([&] { return editor.IsTrajectoryLoaded(); })) << cued_->Output();
    // The batch turns all uploads into one undo step with the title "setup", which the undo test
    // waits for before it takes its first token.
    chain_.BeginBatch("setup");
    for (int i = 0; i < count; ++i) {
      OrvTrajectoryNode node;
      node.SetDuration(1000);
      node.SetName(String(("N" + std::to_string(i)).c_str()));
      ASSERT_EQ(editor.UploadNode(trajectoryId_, -1, -1, &node), 0);
    }
    (void)chain_.EndBatch();
    ASSERT_TRUE(WaitUntilTrue([&] { return editor.GetNodeOrder().size() == size_t(count); })) << cued_->Output();
  }
  // The position must be below the number of nodes, as the order is indexed without a check. A key
  // without a node gives -99, far outside the pan range of -1 to 1, so a comparison fails instead
  // of reading through null.
  float Pan(const TrajectoryEditorWidget& editor, size_t position) const {
    const TrajectoryEditorNodeItem* node = editor.GetNode(editor.GetNodeOrder()[position]);
    return node != nullptr ? node->GetPan() : -99.0f;
  }

  // The order of these members matters: transmitter_ is built from connection_, chain_ takes the
  // address of transmitter_, and mixerChain_ that of mixerWire_. Destruction runs the other way
  // round, so each user goes before what it uses. Mixer requests have their own wire and do not
  // count in transmitter_.sent.
  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
  bool connected_ = false;
  OrvMessageTransceiverHandler connection_;
  msgkit_test::HandlerTransmitter transmitter_{connection_};
  CompleteAutomationUpdateGateway chain_{nullptr, false, true, &transmitter_, 1};
  gwtest::RecordingTransmitter mixerWire_;
  CompleteControlPointValueUpdateGateway mixerChain_{nullptr, &mixerWire_, 0, 100};
  int32_t trajectoryId_ = -1;
};

TEST_F(TrajectoryEditorCuedTest, NodeDragWritesTheChangedNodesAndAStillClickWritesNothing) {
  TrajectoryEditorWidget editor(&chain_, &mixerChain_, nullptr, nullptr);
  // The pixel positions below depend on this size. 213 rows are a 13-row strip and 200 plot rows,
  // so one row is 0.01 of pan; 400 columns over 10000 ms make one column 25 ms.
  editor.resize(400, 213);
  editor.show();
  editor.SetViewModeInt(1);
  msgkit_test::FollowTrajectory(editor, trajectoryId_);
  AddThreeNodes(editor);
  ASSERT_FALSE(editor.IsReadOnly());

  // The second node starts at 1000 ms: column 40 of 400 over 10 s; pan 0 is row 112.
  const QPoint node(40, 112);
  // Confirms that the chosen pixel hits the second node, so that a changed layout fails here and
  // not as a drag without effect.
  ASSERT_EQ(editor.FindNearestNode(node, 6), editor.GetNodeOrder()[1]);
  // Press and release are handled synchronously, so a write caused by the click would already be
  // in the counter when it is compared. The click may still change the selection, which is local
  // to the editor.
  const int sentBefore = transmitter_.sent;
  SendMouse(editor, QEvent::MouseButtonPress, node, Qt::LeftButton);
  SendMouse(editor, QEvent::MouseButtonRelease, node, Qt::LeftButton);
  EXPECT_EQ(transmitter_.sent, sentBefore);
  EXPECT_EQ(editor.CountSelectedNodes(), 1u);

  // Values only: the drag up by 50 rows to row 62 (position 1 - 49/200, read from row
  // 13 down) sets pan 0.51 and keeps every duration, even with the mouse moved sideways.
  Drag(editor, node, QPoint(90, 62));
  // Row 62 reads as position 1 - 49/200 = 0.755, and 2 * 0.755 - 1 = 0.51. The wait covers the way
  // to the server and back.
  ASSERT_TRUE(WaitUntilTrue([&] { return std::fabs(Pan(editor, 1) - 0.51f) < 0.001f; })) << cued_->Output();
  EXPECT_FLOAT_EQ(Pan(editor, 0), 0.0f);
  EXPECT_FLOAT_EQ(Pan(editor, 2), 0.0f);
  EXPECT_FLOAT_EQ(editor.GetTotalDuration(), 3000.0f);

  // Timing only: the selected second node moves 500 ms later as a block; the end stays.
  // Its value is stored again as the value of its pixel row 61: pan 0.52.
  editor.SetEditModeInt(1);
  // Pan 0.51 is drawn on row 12 + 200 * 0.245 = 61, so the press has to aim there. 20 columns of
  // 25 ms are 500 ms: the first node grows from 1000 to 1500 and the second shrinks to 500. The 21
  // rows upwards have no effect in this mode.
  Drag(editor, QPoint(40, 61), QPoint(60, 40));
  ASSERT_TRUE(WaitUntilTrue([&] {
    const TrajectoryEditorNodeItem* first = editor.GetNode(editor.GetNodeOrder()[0]);
    return first != nullptr && std::fabs(first->GetDuration() - 1500.0f) < 0.5f;
  })) << cued_->Output();
  EXPECT_NEAR(editor.GetNode(editor.GetNodeOrder()[1])->GetDuration(), 500.0f, 0.5f);
  EXPECT_NEAR(editor.GetTotalDuration(), 3000.0f, 0.5f);
  // Row 61 reads as 1 - 48/200 = 0.76, which is pan 0.52. Drawing and reading differ by one row,
  // so a timing drag moves the stored value by 0.01.
  EXPECT_NEAR(Pan(editor, 1), 0.52f, 0.001f);
}

TEST_F(TrajectoryEditorCuedTest, AdjustDuplicateDeleteCopyAndPasteEachChangeTheServer) {
  TrajectoryEditorWidget editor(&chain_, &mixerChain_, nullptr, nullptr);
  editor.resize(400, 213);
  editor.show();
  editor.SetViewModeInt(2);
  msgkit_test::FollowTrajectory(editor, trajectoryId_);
  AddThreeNodes(editor);
  const int32_t second = editor.GetNodeOrder()[1];
  const int32_t last = editor.GetNodeOrder()[2];
  editor.SelectOnlyNode(second);
  uint32_t selected = 0, marked = 0;
  // The paste bit depends on the clipboard, which is shared beyond this editor and may hold
  // anything at this point, so it is masked out. The other bits have to match exactly.
  EXPECT_EQ(editor.GetEditOperationFlags(selected, marked) & ~uint32_t(kEditPaste), 0x5Eu);
  EXPECT_EQ(selected, 1u);

  editor.AdjustSelectedAttributes(1, QStringLiteral("+10%"), MessageRef(), 0);
  // 0.1 has no exact float value, so this wait allows a small difference. The next one can compare
  // exactly, because "150%" ends on the upper limit of 1.0.
  ASSERT_TRUE(WaitUntilTrue([&] { return std::fabs(editor.GetNode(second)->GetDivergence() - 0.1f) < 1e-4f; }))
      << cued_->Output();
  editor.AdjustSelectedAttributes(1, QStringLiteral("150%"), MessageRef(), 1);
  ASSERT_TRUE(WaitUntilTrue([&] { return editor.GetNode(second)->GetDivergence() == 1.0f; })) << cued_->Output();
  EXPECT_EQ(editor.GetNode(last)->GetDivergence(), 0.0f);

  // Duplicate splits the second node's segment with a copy carrying the mean value.
  ASSERT_EQ(editor.Duplicate(), 0);
  // The new node and the shortened original are waited for separately: four nodes in the order do
  // not yet prove that the original's new duration has arrived.
  ASSERT_TRUE(WaitUntilTrue([&] { return editor.GetNodeOrder().size() == 4; })) << cued_->Output();
  ASSERT_TRUE(WaitUntilTrue([&] { return editor.GetNode(second)->GetDuration() == 500.0f; }));
  const TrajectoryEditorNodeItem* copy = editor.GetNode(editor.GetNodeOrder()[2]);
  ASSERT_NE(copy, nullptr);
  EXPECT_FLOAT_EQ(copy->GetDuration(), 500.0f);
  // The copy lies between the second node at 1.0 and the last at 0.0, so it carries (1.0 + 0.0) /
  // 2 = 0.5. The 1000 ms segment becomes two of 500 ms, which leaves the last node's start where
  // it was.
  EXPECT_FLOAT_EQ(copy->GetDivergence(), 0.5f);
  EXPECT_STREQ(copy->GetName().Cstr(), "N1");
  EXPECT_EQ(editor.GetNodeOrder()[3], last);

  // The last node alone is never duplicated.
  editor.SelectOnlyNode(last);
  const int sentBefore = transmitter_.sent;
  ASSERT_EQ(editor.Duplicate(), 0);
  EXPECT_LE(transmitter_.sent - sentBefore, 1);  // at most the empty batch bracket

  // Copy takes every node; paste appends them all at the end in order.
  ASSERT_EQ(editor.Copy(), 0);
  EXPECT_NE(editor.GetEditOperationFlags(selected, marked) & kEditPaste, 0u);
  ASSERT_EQ(editor.Paste(), 0);
  // Only the last node is selected, yet all four are copied, so the count goes from 4 to 8.
  // Positions 4 to 7 are the pasted N0, N1, N1 and N2.
  ASSERT_TRUE(WaitUntilTrue([&] { return editor.GetNodeOrder().size() == 8; })) << cued_->Output();
  EXPECT_STREQ(editor.GetNode(editor.GetNodeOrder()[4])->GetName().Cstr(), "N0");
  EXPECT_STREQ(editor.GetNode(editor.GetNodeOrder()[7])->GetName().Cstr(), "N2");

  // A paste above the limit is refused whole.
  editor.SetMaxPastedNodes(3);
  // The clipboard still holds four nodes, one more than the new limit of three.
  EXPECT_EQ(editor.Paste(), -1);

  // Delete takes only the selected nodes.
  editor.SelectOnlyNode(second);
  ASSERT_EQ(editor.Delete(false), 0);
  ASSERT_TRUE(WaitUntilTrue([&] { return editor.GetNodeOrder().size() == 7; })) << cued_->Output();
  EXPECT_EQ(editor.GetNode(second), nullptr);
}

TEST_F(TrajectoryEditorCuedTest, TimingDragMovesSelectedRunsAsABlockOrCascadesWithShift) {
  struct Row {
    const char* name;
    Qt::KeyboardModifiers modifiers;
    // Expected durations in node order. The four nodes start at 0, 1000, 2000 and 3000 ms. The
    // block move puts them at 0, 1500, 2500 and 3000. With Shift the second moves by 500 and the
    // third by 1000, which gives 0, 1500, 3000 and 3000 and leaves the third a duration of 0.
    std::vector<float> durations;
  };
  // Nodes 1 and 2 of four are selected; the drag moves 20 columns (500 ms) later.
  const Row rows[] = {
      {"BlockMove", Qt::NoModifier, {1500, 1000, 500, 1000}},
      {"ShiftCascades", Qt::ShiftModifier, {1500, 1500, 0, 1000}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TrajectoryEditorWidget editor(&chain_, &mixerChain_, nullptr, nullptr);
    editor.resize(400, 213);
    editor.show();
    editor.SetViewModeInt(1);
    editor.SetEditModeInt(1);
    msgkit_test::FollowTrajectory(editor, trajectoryId_);
    // Start from the same four nodes each time.
    if (!editor.GetNodeOrder().empty()) {
      editor.SelectAllNodes(true);
      ASSERT_EQ(editor.Delete(false), 0);
    }
    // All rows share one server, so the trajectory has to be seen empty before four new nodes are
    // added. Otherwise AddThreeNodes would count old nodes too.
    ASSERT_TRUE(WaitUntilTrue([&] { return editor.IsTrajectoryLoaded() && editor.GetNodeOrder().empty(); }));
    AddThreeNodes(editor, 4);
    // The table serves as a set of keys: the selection is given by the keys alone and the values
    // stay null.
    TrajectoryNodeTable both;
    ASSERT_EQ(both.PutValue(editor.GetNodeOrder()[1], nullptr), 0);
    ASSERT_EQ(both.PutValue(editor.GetNodeOrder()[2], nullptr), 0);
    editor.SetSelectedNodes(both);
    // Column 40 is 1000 ms, where the second node starts, and row 112 is pan 0. The press
    // therefore lands on a node that is already selected, and the third node takes part through
    // the selection.
    Drag(editor, QPoint(40, 112), QPoint(60, 100), row.modifiers);
    ASSERT_TRUE(WaitUntilTrue([&] {
      return std::fabs(editor.GetNode(editor.GetNodeOrder()[0])->GetDuration() - 1500.0f) < 0.5f;
    })) << cued_->Output();
    // The first node's new duration does not prove that the others have arrived, so every duration
    // is polled until the whole row matches.
    ASSERT_TRUE(WaitUntilTrue([&] {
      for (size_t i = 0; i < row.durations.size(); ++i) {
        if (std::fabs(editor.GetNode(editor.GetNodeOrder()[i])->GetDuration() - row.durations[i]) > 0.5f) return false;
      }
      return true;
    })) << editor.GetNode(editor.GetNodeOrder()[1])->GetDuration() << " "
        << editor.GetNode(editor.GetNodeOrder()[2])->GetDuration();
    // Timing only: the selection keeps its pixel rows' values (pan 0 is row 112: 0.01).
    EXPECT_NEAR(Pan(editor, 1), 0.01f, 0.001f);
    EXPECT_FLOAT_EQ(Pan(editor, 0), 0.0f);
    EXPECT_EQ(editor.CountSelectedNodes(), 2u);
    editor.SelectAllNodes(true);
    ASSERT_EQ(editor.Delete(false), 0);
    ASSERT_TRUE(WaitUntilTrue([&] { return editor.GetNodeOrder().empty(); })) << cued_->Output();
  }
}

TEST_F(TrajectoryEditorCuedTest, FollowsEditsFromOutsideAndTheServerHoldsExactlyTheDraggedNodes) {
  TrajectoryEditorWidget editor(&chain_, &mixerChain_, nullptr, nullptr);
  editor.resize(400, 213);
  editor.show();
  editor.SetViewModeInt(1);
  msgkit_test::FollowTrajectory(editor, trajectoryId_);
  AddThreeNodes(editor);
  const std::vector<int32_t> keys = editor.GetNodeOrder();
  // The keys are given out when the nodes are written and are not known beforehand, so the peer
  // receives them as an argument, joined by commas in trajectory order.
  const std::string keyText = std::to_string(keys[0]) + "," + std::to_string(keys[1]) + "," + std::to_string(keys[2]);
  msgkit_test::PythonPeer peer(cued_process_test::kCuedClient, "trajectory_edits", cuePort_,
                               {std::to_string(trajectoryId_), keyText});
  ASSERT_TRUE(peer.Started());
  ASSERT_TRUE(peer.WaitForLine("READY")) << peer.Output();
  // Another client's edit arrives: the second node now sits at pan 0.5 (row 62).
  ASSERT_TRUE(WaitUntilTrue([&] { return editor.GetNode(keys[1])->GetPan() == 0.5f; })) << peer.Output();
  // Pan 0.5 is drawn on row 12 + 200 * 0.25 = 62, so the drag starts on the node as the other
  // client moved it. Row 112 reads as pan 0.01, not 0, which is why the wait asks for less than
  // 0.1.
  Drag(editor, QPoint(40, 62), QPoint(40, 112));
  ASSERT_TRUE(WaitUntilTrue([&] { return editor.GetNode(keys[1])->GetPan() < 0.1f; })) << cued_->Output();
  // The peer may go on only after the new pan has come back to the editor; released earlier, it
  // could look at the server before the drag was stored. Its exit code carries its verdict.
  ASSERT_TRUE(peer.Continue());
  EXPECT_EQ(peer.Finish(), 0) << peer.Output() << cued_->Output();
}

TEST_F(TrajectoryEditorCuedTest, CutCopiesEveryNodeButDeletesOnlyTheSelectedOnes) {
  TrajectoryEditorWidget editor(&chain_, &mixerChain_, nullptr, nullptr);
  editor.resize(400, 213);
  editor.show();
  msgkit_test::FollowTrajectory(editor, trajectoryId_);
  AddThreeNodes(editor);
  // The key is kept because the positions shift once the node is gone, while the key still names
  // the same node.
  const int32_t middle = editor.GetNodeOrder()[1];
  editor.SelectOnlyNode(middle);
  ASSERT_EQ(editor.Cut(), 0);
  ASSERT_TRUE(WaitUntilTrue([&] { return editor.GetNodeOrder().size() == 2; })) << cued_->Output();
  EXPECT_EQ(editor.GetNode(middle), nullptr);
  // The clipboard holds all three: a paste appends N0, N1 and N2.
  ASSERT_EQ(editor.Paste(), 0);
  ASSERT_TRUE(WaitUntilTrue([&] { return editor.GetNodeOrder().size() == 5; })) << cued_->Output();
  const std::vector<int32_t> order = editor.GetNodeOrder();
  // Names show the origin of each node: N0 and N2 are what the cut left, and the three pasted
  // nodes follow them in their old order.
  std::vector<std::string> names;
  for (const int32_t key : order) names.push_back(editor.GetNode(key)->GetName().Cstr());
  EXPECT_EQ(names, (std::vector<std::string>{"N0", "N2", "N0", "N1", "N2"}));
}

// The cue server's newest undo step, as it publishes it under "default/undo".
class UndoProbe : public IAutomationSubscriber {
 public:
  explicit UndoProbe(IAutomationUpdateGateway* gateway) : IAutomationSubscriber(gateway) {}
  // Holds the latest state and no history: each update of the undo node overwrites title and
  // token. A removed node or a missing field gives an empty title and token -1.
  void NodeDataUpdated(const String& path, const MessageRef& data) override {
    if (path != "default/undo") return;
    String text;
    title = data && data->ReadString("undotitle", 0, text) == 0 ? std::string(text.Cstr()) : std::string();
    if (!data || data->ReadInt32("undotoken", 0, token) != 0) token = -1;
    ++steps;
  }
  std::string title;
  int32_t token = -1;
  int steps = 0;
};

TEST_F(TrajectoryEditorCuedTest, EachOperationIsOneUndoStepOnTheServer) {
  TrajectoryEditorWidget editor(&chain_, &mixerChain_, nullptr, nullptr);
  editor.resize(400, 213);
  editor.show();
  editor.SetViewModeInt(1);
  msgkit_test::FollowTrajectory(editor, trajectoryId_);
  AddThreeNodes(editor);
  UndoProbe undo(&chain_);
  ASSERT_EQ(chain_.SubscribeToNodes(String("default/undo"), ConstQueryFilterRef(), &undo, false), 0);
  // The setup step must have arrived before the loop takes its first token; if it came later, it
  // would look like the result of the first operation.
  ASSERT_TRUE(WaitUntilTrue([&] { return undo.title == "setup"; })) << undo.title;

  struct Row {
    const char* title;
    std::function<void()> act;
    // Number of nodes after the operation. The rows run in order on one trajectory: 3, 3, 3 + 1 =
    // 4, 4 + 4 = 8 and 8 - 1 = 7.
    size_t nodes;
  };
  const Row rows[] = {
      {"Modify Trajectory", [&] { Drag(editor, QPoint(40, 112), QPoint(40, 62), Qt::ShiftModifier); }, 3},
      {"Modify Trajectory", [&] { editor.AdjustSelectedAttributes(1, QStringLiteral("-0.25"), MessageRef(), 0); }, 3},
      {"Duplicate Trajectory Nodes", [&] { (void)editor.Duplicate(); }, 4},
      {"Paste Trajectory Nodes",
       [&] {
         // A failed assertion leaves just this lambda. Copy fills the clipboard, so the paste is
         // the one step expected on the server.
         ASSERT_EQ(editor.Copy(), 0);
         (void)editor.Paste();
       },
       8},
      {"Delete Trajectory Nodes", [&] { (void)editor.Delete(false); }, 7},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.title);
    // Taken before the operation, so the wait below can tell a new step from the old one even when
    // both have the same title, as the first two rows do.
    const int32_t before = undo.token;
    // The second node is selected afresh for every row, since an operation may change order and
    // selection. It has a node after it, which Duplicate needs.
    editor.SelectOnlyNode(editor.GetNodeOrder()[1]);
    row.act();
    ASSERT_TRUE(WaitUntilTrue([&] { return undo.token != before && editor.GetNodeOrder().size() == row.nodes; }))
        << undo.title << " " << editor.GetNodeOrder().size() << cued_->Output();
    EXPECT_EQ(undo.title, row.title);
    // One step: the next token is the only one after the one before.
    QTest::qWait(50);
    // The second look, after a pause, catches a late extra step under another title.
    EXPECT_EQ(undo.title, row.title);
  }
  // Undoing the delete brings its node back in one step.
  MessageRef command = ObtainMessageFromPool(MakeTypeCode("CueR"));
  // The token names the step to undo. After the loop undo.token belongs to the delete, the newest
  // step.
  ASSERT_EQ(command->AppendInt32("undotoken", undo.token), 0);
  ASSERT_EQ(chain_.SendMessageToServer(command, nullptr), 0);
  ASSERT_TRUE(WaitUntilTrue([&] { return editor.GetNodeOrder().size() == 8; })) << cued_->Output();
  // With the delete undone, the paste before it is the newest step again, and its title is
  // published once more.
  EXPECT_EQ(undo.title, "Paste Trajectory Nodes");
  (void)chain_.UnsubscribeFromAllNodes(&undo);
}

TEST_F(TrajectoryEditorCuedTest, PasteOfOneNodeIsTitledSingularAndForeignDataIsNotPastable) {
  TrajectoryEditorWidget editor(&chain_, &mixerChain_, nullptr, nullptr);
  editor.resize(400, 213);
  editor.show();
  msgkit_test::FollowTrajectory(editor, trajectoryId_);
  AddThreeNodes(editor);
  UndoProbe undo(&chain_);
  ASSERT_EQ(chain_.SubscribeToNodes(String("default/undo"), ConstQueryFilterRef(), &undo, false), 0);

  // One node on the clipboard, as another editor's copy of a one-node trajectory makes it.
  OrvTrajectoryNode single;
  single.SetName(String("Pasted"));
  single.SetDuration(250);
  // The table holds plain pointers, so single has to stay alive until CreateDragMessage has been
  // called.
  Hashtable<int32_t, const OrvDBObject*> one;
  ASSERT_EQ(one.PutValue(0, &single), 0);
  MessageRef drag = CreateDragMessage(one);
  ASSERT_TRUE(drag);
  // The payload code is part of what makes the data pastable: the second foreign row below uses
  // another code and is refused.
  drag->what = MakeTypeCode("dboh");
  ASSERT_EQ(PutMimeDataOnClipboard(NewDragMimeData(0, String("PanoscapeItems"), *drag, QStringLiteral("x"))), 0);
  uint32_t selected = 0, marked = 0;
  // Nothing is selected and the clipboard has been set by this test, so paste must be the one
  // flag, with no bit masked out.
  EXPECT_EQ(editor.GetEditOperationFlags(selected, marked), uint32_t(kEditPaste));
  ASSERT_EQ(editor.Paste(), 0);
  ASSERT_TRUE(WaitUntilTrue([&] { return editor.GetNodeOrder().size() == 4 && undo.title == "Paste Trajectory Node"; }))
      << undo.title;
  const TrajectoryEditorNodeItem* pasted = editor.GetNode(editor.GetNodeOrder()[3]);
  ASSERT_NE(pasted, nullptr);
  EXPECT_STREQ(pasted->GetName().Cstr(), "Pasted");
  EXPECT_FLOAT_EQ(pasted->GetDuration(), 250.0f);

  // Drag data of other objects: nothing to paste, and a paste writes nothing.
  struct Foreign {
    const char* name;
    // The first row keeps the payload code accepted above and changes the object inside; the
    // second has another payload code. Each is enough for a refusal.
    uint32_t payloadCode;
    uint32_t objectCode;
  };
  const Foreign rows[] = {{"MapItemsWithoutNodes", MakeTypeCode("dboh"), MakeTypeCode("dboj")},
                          {"NodesInAnotherKindOfData", MakeTypeCode("dbok"), MakeTypeCode("dbok")}};
  for (const Foreign& row : rows) {
    SCOPED_TRACE(row.name);
    MessageRef other = ObtainMessageFromPool(row.payloadCode);
    MessageRef object = ObtainMessageFromPool(row.objectCode);
    ASSERT_EQ(other->AppendInt32("drg_key", 3), 0);
    ASSERT_EQ(other->AppendMessage("drg_obj", object), 0);
    ASSERT_EQ(PutMimeDataOnClipboard(NewDragMimeData(0, String("PanoscapeItems"), *other, QStringLiteral("x"))), 0);
    EXPECT_EQ(editor.GetEditOperationFlags(selected, marked) & kEditPaste, 0u);
    const int sentBefore = transmitter_.sent;
    (void)editor.Paste();
    // One message is tolerated, as for a duplicate that has nothing to do. More than one would
    // mean that a node was written.
    EXPECT_LE(transmitter_.sent - sentBefore, 1);
  }
  (void)chain_.UnsubscribeFromAllNodes(&undo);
}

}  // namespace
}  // namespace msgkit
