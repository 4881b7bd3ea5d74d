// OrvMenuWidgetCueServerTest.cpp — an object menu on a window's automation chain to a tree database server holding cue lists.
#include "widgets/OrvMenuWidget.h"

#include "MixerChainTestSupport.h"
#include "controlpoints/RecordingGateway.h"

#include <gtest/gtest.h>

#include <string>

namespace msgkit {
namespace {

using msgkit_test::WaitUntilTrue;

// Uses the base class's own object creation, so real server data is read by the default object
// type. Options 0x80F9 are 0x8000, which lists the objects as entries, plus the command bits 0x1,
// 0x8, 0x10, 0x20, 0x40 and 0x80.
class ServerCueListMenu : public OrvMenuWidget {
 public:
  ServerCueListMenu(IControlPointValueUpdateGateway* values, IAutomationUpdateGateway* nodes)
      : OrvMenuWidget(values, nullptr, 0, "default/cuelists/*", QStringLiteral("Cue List"), true, nodes, 0x80F9,
                      nullptr) {}
  [[nodiscard]] int32_t GetEditPrivilege() const override { return 26; }
};

TEST(OrvMenuWidgetCueServerTest, ListsTheHeldCueListsAndRecallsThroughTheServer) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  msgkit_test::CueServerChain server;
  ASSERT_TRUE(server.Started()) << server.Output();
  msgkit_test::PythonPeer peer(std::string(SONAVO_SOURCE_DIR) + "/tests/widgets/cuelist_holder.py", "instant_recall",
                               server.port);
  ASSERT_TRUE(peer.Started());
  // The peer must report ready before the menu subscribes, so that its cue lists are already
  // there.
  ASSERT_TRUE(peer.WaitForLine("READY")) << peer.Output();

  testkit::RecordingGateway values;
  ServerCueListMenu menu(&values, &server.chain);
  // Node updates arrive from the server asynchronously, so the entries may be read once both lists
  // are in.
  ASSERT_TRUE(WaitUntilTrue([&] { return menu.GetObjects().GetNumObjects() == 2; })) << server.Output();
  const QList<QAction*> actions = menu.actions();
  ASSERT_GE(actions.size(), 2);
  // Object entries follow the command actions, hence counting from the end. The ampersand is
  // doubled because Qt reads a single one as a shortcut mark.
  EXPECT_EQ(actions[actions.size() - 2]->text(), QStringLiteral("#2: Act && One"));
  EXPECT_EQ(actions.last()->text(), QStringLiteral("#7: Encore"));
  ASSERT_NE(menu.GetObjectById(7), nullptr);
  EXPECT_EQ(menu.GetObjectById(7)->GetPermissionBits(), 0xF);

  actions.last()->trigger();
  EXPECT_EQ(menu.GetSelectedObjectId(), 7);
  // Acts on the selected list, so the entry must be triggered first.
  menu.InstantRecallObjectRequested();
  // Finish comes before the output check, so the line about the recall has been printed by then.
  EXPECT_EQ(peer.Finish(), 0) << peer.Output() << server.Output();
  EXPECT_NE(peer.Output().find("GOT CueG default/cuelists/7 nodelay=1\n"), std::string::npos) << peer.Output();
}

}  // namespace
}  // namespace msgkit
