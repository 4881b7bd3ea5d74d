// CustomUtilityButtonCueChainTest.cpp — utility buttons recall and update through a window's automation chain to a cue server, recorded by an independent client.
#include "widgets/OrvCustomUtilityButtonWidget.h"

#include "controlpoints/RecordingGateway.h"
#include "widgets/MixerChainTestSupport.h"

#include <gtest/gtest.h>

#include <QMouseEvent>

namespace msgkit {
namespace {

// Two utility buttons, one set to recall and one to update, are clicked with synthetic mouse
// events, and their commands travel through a real automation chain to a running cue server. A
// separate Python client watches the server and prints what it receives. The server must be up and
// the client ready before the first click, and the client's output is searched only after it has
// finished.
void Click(QWidget& widget) {
  for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
  }
}

TEST(CustomUtilityButtonCueChainTest, RecallAndUpdateReachTheNodesHolder) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  msgkit_test::CueServerChain server;
  ASSERT_TRUE(server.Started()) << server.Output();
  msgkit_test::PythonPeer peer(std::string(SONAVO_SOURCE_DIR) + "/tests/widgets/cue_recorder.py", "recall_and_update",
                               server.port);
  ASSERT_TRUE(peer.Started());
  // Waiting for the client keeps the first recall from being sent before anyone is there to record
  // it.
  ASSERT_TRUE(peer.WaitForLine("READY")) << peer.Output();

  testkit::RecordingGateway values;
  struct Setting {
    uint8_t action, itemType;
    int16_t itemId;
    uint8_t playerId;
  };
  // Player ids count from zero, so the 2 in the first row is player 3 and appears as the trailing
  // 2 in the recorded line.
  const Setting settings[] = {{OrvCustomUtilityButtonWidget::kRecall, 1, 12, 2},   // subcue 12, player 3
                              {OrvCustomUtilityButtonWidget::kUpdate, 0, 7, 0}};  // cue 7, player 1
  // Only the difference is checked, so messages sent while the chain was starting do not count.
  const int sentBefore = server.transmitter.sent;
  for (const Setting& s : settings) {
    OrvCustomUtilityButtonWidget button(&values, &server.chain, nullptr);
    button.actions[0] = s.action;
    button.itemTypes[0] = s.itemType;
    button.itemIds[0] = s.itemId;
    button.playerIds[0] = s.playerId;
    button.ApplySettings(false);
    Click(button);
  }
  EXPECT_EQ(server.transmitter.sent - sentBefore, 2);
  EXPECT_EQ(peer.Finish(), 0) << peer.Output() << server.Output();
  // Both lines are searched for as one string, so they must be adjacent and in click order.
  EXPECT_NE(peer.Output().find("GOT CueG default/subcues/12 2\nGOT CueU default/cues/7 0\n"), std::string::npos)
      << peer.Output();
}

}  // namespace
}  // namespace msgkit
