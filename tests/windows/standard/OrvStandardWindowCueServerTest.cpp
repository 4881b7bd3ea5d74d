// OrvStandardWindowCueServerTest.cpp — project files saved from and opened into the running cue server.
#include "windows/standard/OrvStandardWindow.h"

#include "cued/CueServerProcessSupport.h"
#include "db/AccessPolicyTable.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "qtsupport/WindowTypes.h"
#include "support/ScopedTemporaryFolder.h"
#include "util/SettingsStore.h"
#include "windows/standard/OrvServerConfigDialog.h"
#include "windows/ServerListener.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPointer>
#include <QTreeWidget>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace msgkit {
namespace {

// Runs a window against a cue server process, with a listener standing in for the mixer. Python
// peers talk to the same server on cuePort_ to prepare its state and to check it afterwards, so
// the results are read from the server and not from the window under test. The fixture starts the
// servers, and Connect() brings up a window and waits until it is ready for use. Whatever the
// window should find when it connects has to be stored in Connect's hook.
const std::string kRoundTripPeer = std::string(SONAVO_SOURCE_DIR) + "/tests/windows/standard/project_roundtrip_peer.py";
const std::string kPolicyGrantPeer = std::string(SONAVO_SOURCE_DIR) + "/tests/windows/standard/policy_grant_peer.py";

class CueWindow : public OrvStandardWindow {
 public:
  CueWindow() : OrvStandardWindow(Queue<String>(), kAllWindowTypesAllowed) {}
  [[nodiscard]] uint32_t GetWindowType() const override { return MakeTypeCode("ovw@"); }
};

class OrvStandardWindowCueServerTest : public cued_process_test::CueServerProcessFixture {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    CueServerProcessFixture::SetUp();
    ASSERT_EQ(home_.Create("sonavo-cuewin", "HOME"), 0);
    StartAll();
  }
  // The script's exit code is the verdict, and 0 means success. The ASSERT leaves this helper but
  // not the test that called it.
  void RunPeer(const std::string& scenario, const std::string& script = kRoundTripPeer) {
    msgkit_test::PythonPeer peer(script, scenario, cuePort_);
    ASSERT_TRUE(peer.Started());
    EXPECT_EQ(peer.Finish(), 0) << peer.Output() << cued_->Output();
  }
  // A window on the cue server (a stand-in mixer beside it), its project state known.
  // `beforeConnected` runs once the server is chosen, before any connection is made.
  std::unique_ptr<CueWindow> Connect(const std::function<void(CueWindow&)>& beforeConnected = {}) {
    auto window = std::make_unique<CueWindow>();
    // The connection pool and the ports have to be set before ConnectTo, which uses them.
    window->SetConnectionMaster(&pool_);
    window->SetPortBases(mixer_.Port(), cuePort_);
    window->SetHostDaemonPort(1);
    window->InitializeWindow();
    window->show();
    window->ConnectTo("127.0.0.1");
    // The hook comes after ConnectTo because GetServerString can name the server once it has been
    // chosen; the access record keys are made from that name.
    if (beforeConnected) beforeConnected(*window);
    // EXPECT and not ASSERT, because gtest's fatal checks need a function that returns void.
    // Callers therefore test IsAutomationConnected themselves before they go on.
    EXPECT_TRUE(mixer_.Accept());
    EXPECT_TRUE(msgkit_test::WaitForGui(
        [&] { return window->IsAutomationConnected() && window->GetClientHostText().Length() > 0; }, 20000))
        << cued_->Output();
    return window;
  }

  msgkit_test::ScopedTemporaryFolder home_;
  ServerListener mixer_;
  // The windows are local to the tests, so they are gone before this pool is destroyed with the
  // fixture.
  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
};

TEST_F(OrvStandardWindowCueServerTest, SavedProjectOpensAgainInAFreshServer) {
  RunPeer("build");
  const std::string path = home_.Path() + "/Main Show.quilProject";
  {
    // The inner block destroys this window before the server it was connected to is replaced.
    std::unique_ptr<CueWindow> window = Connect();
    ASSERT_TRUE(window->IsAutomationConnected());
    // The name is given without an extension; the window has to add ".quilProject", since the wait
    // below looks for that path.
    window->SaveProjectAs(QStringList(QString::fromStdString(home_.Path() + "/Main Show")));
    ASSERT_TRUE(msgkit_test::WaitForGui([&] { return QFile::exists(QString::fromStdString(path)); }, 20000))
        << cued_->Output();
    window->DisconnectFromServers();
  }
  Message file;
  ASSERT_EQ(LoadMessageFromFile(path.c_str(), file), 0);
  EXPECT_EQ(file.what, MakeTypeCode("qprj"));
  EXPECT_TRUE(file.HasField("layout"));

  // A fresh server with an empty project takes the file's project.
  cued_.reset();
  // The old server is dropped first and the new one gets a port of its own, so the project checked
  // at the end can have come from nowhere but the file.
  cuePort_ = frame_link_test::ServerPort();
  StartCued();
  ASSERT_TRUE(WaitUntilServing()) << cued_->Output();
  std::unique_ptr<CueWindow> window = Connect();
  ASSERT_TRUE(window->IsAutomationConnected());
  ASSERT_EQ(window->OpenProjectFile(String(path.c_str()), 8), 0);
  // The save path changes to the opened file when the open has gone through; the peer must not
  // check the server before that.
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return window->GetProjectSavePath() == path.c_str(); }, 20000))
      << cued_->Output();
  RunPeer("check");
  window->DisconnectFromServers();
}

TEST_F(OrvStandardWindowCueServerTest, DiscoveryFindsTheCueServerOnThisHostOnce) {
  {
    // The server binds its discovery socket just after its client port listens: a ping
    // sent in between is lost. Ask until it answers, then count the rounds below.
    OrvServerConfigDialog probe(nullptr);
    probe.SetDiscoveryPort(discoveryPort_);
    int waited = 0;
    ASSERT_TRUE(msgkit_test::WaitForGui(
        [&] {
          if (probe.GetNumAnswers() > 0) return true;
          // Asks on the first call and then on every 50th (calls 1, 51, 101), so a lost ping is
          // repeated without flooding the server.
          if (waited++ % 50 == 0) probe.FindServers();
          return false;
        },
        20000))
        << cued_->Output();
    probe.Cancel();
  }
  // A new dialog starts with no answers counted, so the probe's answers do not enter the rounds
  // below.
  OrvServerConfigDialog dialog(nullptr);
  dialog.SetDiscoveryPort(discoveryPort_);
  std::vector<std::pair<std::string, std::string>> rows;
  for (int round = 1; round <= 2; round++) {  // a second round answers again but adds no row
    SCOPED_TRACE(round);
    dialog.FindServers();
    ASSERT_TRUE(dialog.IsDiscoveryRunning());
    // The count runs on across the rounds: the first needs one answer, the second two in all.
    ASSERT_TRUE(msgkit_test::WaitForGui([&] { return dialog.GetNumAnswers() >= uint32_t(round); }, 10000))
        << cued_->Output();
  }
  for (int i = 0; i < dialog.GetList()->topLevelItemCount(); i++) {
    const QTreeWidgetItem* item = dialog.GetList()->topLevelItem(i);
    rows.push_back({item->text(0).toStdString(), item->text(1).toStdString()});
  }
  const std::vector<std::pair<std::string, std::string>> expected = {{"localhost", "127.0.0.1"}};
  EXPECT_EQ(rows, expected);
  dialog.Cancel();
  EXPECT_FALSE(dialog.IsDiscoveryRunning());
}

TEST_F(OrvStandardWindowCueServerTest, RememberedGrantsOpenPoliciesOnConnectionAndRefusedOnesAreForgotten) {
  std::string grant;
  {
    msgkit_test::PythonPeer peer(kPolicyGrantPeer, "setup", cuePort_);
    ASSERT_TRUE(peer.WaitForLine("DONE")) << peer.Output() << cued_->Output();
    const size_t at = peer.Output().find("GRANT ");
    ASSERT_NE(at, std::string::npos);
    // Takes the text between "GRANT " (6 characters) and the end of that line. With "GRANT abc" at
    // position 0 the newline is at 9, so the length is 9 - 0 - 6 = 3, which gives "abc".
    grant = peer.Output().substr(at + 6, peer.Output().find('\n', at) - at - 6);
    ASSERT_EQ(peer.Finish(), 0) << peer.Output();
  }
  // This machine remembers the server's grant for "Boss" and a grant "Crew" no longer takes.
  const String bogus(("grant2$" + std::string(64, '0')).c_str());
  // Filled in by the hook, since the key needs the server's name, and used again below to see when
  // the entry has gone.
  String crewKey;
  std::unique_ptr<CueWindow> window = Connect([&](CueWindow& w) {
    const String server = w.GetServerString(false);
    crewKey = MakeAccessRecordKey(3, server, String("Crew"));
    Message access;
    ASSERT_EQ(MergeAccessRecordEntry(access, MakeAccessRecordKey(2, server, String("Boss")), String(grant.c_str()),
                                     true, 0),
              0);
    ASSERT_EQ(MergeAccessRecordEntry(access, crewKey, bogus, true, 0), 0);
    // Both entries are saved in one Message before the connection is made, so the window finds
    // them when it connects.
    ASSERT_EQ(SaveMessageToRegistry(kAccessRecordKey, access), 0);
  });
  ASSERT_TRUE(window->IsAutomationConnected());
  // The registry is loaded afresh on each pass, because the window rewrites it once the server has
  // refused the grant.
  ASSERT_TRUE(msgkit_test::WaitForGui(
      [&] {
        Message access;
        return LoadMessageFromRegistry(kAccessRecordKey, access) == 0 && FindAccessRecordEntry(access, crewKey) < 0;
      },
      20000))
      << cued_->Output();
  Message access;
  ASSERT_EQ(LoadMessageFromRegistry(kAccessRecordKey, access), 0);
  // With the Crew entry known to be gone, the one entry left is the Boss grant.
  EXPECT_EQ(access.CountFieldItems("pname"), 1u);  // the Boss grant stays

  // The server put "Boss" in force for this window: the default policy no longer refuses.
  MessageRef cue = GetMessageFromPool(MakeTypeCode("CueB"));
  MessageRef payload = GetMessageFromPool(MakeTypeCode("dbod"));
  ASSERT_EQ(payload->AppendString("o_name", "From the window"), 0);
  ASSERT_EQ(cue->AppendMessage("default/cues/31", payload), 0);
  // Sent over the window's own connection, because the policy was opened for that connection; the
  // peer then checks the outcome from outside.
  ASSERT_EQ(window->GetAutomationGateway().SendMessageToServer(cue, nullptr), 0);
  RunPeer("check", kPolicyGrantPeer);
  window->DisconnectFromServers();
}

}  // namespace
}  // namespace msgkit
