// ReferencesMenuCueServerTest.cpp — the references menu and the object chooser on a window's automation chain to the running cue server.
#include "widgets/ReferencesMenu.h"

#include "cued/CueServerProcessSupport.h"
#include "widgets/MixerChainTestSupport.h"
#include "widgets/OrvChooserWidget.h"

#include <gtest/gtest.h>

#include <string>

namespace msgkit {
namespace {

// Checks that a references menu and an object chooser fill themselves from a running cue server.
// SetUp() starts the server, lets a Python peer load a project and exit, and then connects the
// chain that both widgets query. The widgets fill in some time after construction, so the tests
// poll their visible text or objects before checking the details.
class ReferencesMenuCueServerTest : public cued_process_test::CueServerProcessFixture {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    CueServerProcessFixture::SetUp();
    StartAll();
    msgkit_test::PythonPeer peer(std::string(SONAVO_SOURCE_DIR) + "/tests/widgets/cue_project_peer.py",
                                 "cue_list_using_cue", cuePort_);
    ASSERT_TRUE(peer.Started());
    ASSERT_EQ(peer.Finish(), 0) << peer.Output() << cued_->Output();
    ASSERT_TRUE(msgkit_test::ConnectChain(connection_, pool_, chain_, cuePort_, connected_)) << cued_->Output();
  }
  msgkit::OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
  bool connected_ = false;
  msgkit::OrvMessageTransceiverHandler connection_;
  msgkit_test::HandlerTransmitter transmitter_{connection_};
  msgkit::CompleteAutomationUpdateGateway chain_{nullptr, false, true, &transmitter_, 1};
};

// An empty menu gives an empty string, so a poll can call this before the first entry exists.
std::string FirstLine(const QMenu& menu) {
  return menu.actions().isEmpty() ? std::string() : menu.actions()[0]->text().toStdString();
}

TEST_F(ReferencesMenuCueServerTest, FindsTheCueListNamingACueAndItsEntry) {
  // Looks for users of cue 7. The project has one, cue list 4, so the menu ends with a single
  // entry whose label begins with that id.
  ReferencesMenu menu(&chain_, true, 7, false, nullptr, nullptr, nullptr);
  ASSERT_TRUE(msgkit_test::WaitUntilTrue([&] { return FirstLine(menu).rfind("#4: ", 0) == 0; }))
      << FirstLine(menu) << cued_->Output();
  EXPECT_EQ(menu.actions().size(), 1);
  EXPECT_EQ(menu.GetEntryIndex(4), 1);

  // Nothing refers to cue 99. The menu says so in words, which lets the wait tell a finished
  // search without results from one still running.
  ReferencesMenu unused(&chain_, true, 99, false, nullptr, nullptr, nullptr);
  ASSERT_TRUE(msgkit_test::WaitUntilTrue([&] { return FirstLine(unused) == "No referencing cues found"; }))
      << FirstLine(unused);
}

TEST_F(ReferencesMenuCueServerTest, ChooserListsTheProjectsCueLists) {
  const QString none = QStringLiteral("None");
  // The text is passed by address, so the string is declared before the chooser and outlives it.
  OrvChooserWidget chooser("default/cuelists/*", &chain_, nullptr, nullptr, &none, nullptr);
  chooser.show();
  ASSERT_TRUE(msgkit_test::WaitUntilTrue([&] { return chooser.GetObjects().GetObject(4) != nullptr; }))
      << cued_->Output();
  bool listed = false;
  // The chooser writes a point after the id where the menu writes a colon, so the two prefixes are
  // not interchangeable.
  for (int i = 0; i < chooser.count(); ++i) listed = listed || chooser.itemText(i).startsWith("#4. ");
  EXPECT_TRUE(listed);
  // The entry for no choice must keep the first place after the server's cue lists have been
  // added.
  EXPECT_EQ(chooser.itemText(0), none);
}

}  // namespace
}  // namespace msgkit
