// OrvStandardWindowCueServerTest.cpp — project files saved from and opened into the running cue server.
#include "windows/standard/OrvStandardWindow.h"

#include "cued/CueServerProcessSupport.h"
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
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace msgkit {
namespace {

const std::string kRoundTripPeer = std::string(SONAVO_SOURCE_DIR) + "/tests/windows/standard/project_roundtrip_peer.py";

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
  void RunPeer(const std::string& scenario) {
    msgkit_test::PythonPeer peer(kRoundTripPeer, scenario, cuePort_);
    ASSERT_TRUE(peer.Started());
    EXPECT_EQ(peer.Finish(), 0) << peer.Output() << cued_->Output();
  }
  // A window on the cue server (a stand-in mixer beside it), its project state known.
  std::unique_ptr<CueWindow> Connect() {
    auto window = std::make_unique<CueWindow>();
    window->SetConnectionMaster(&pool_);
    window->SetPortBases(mixer_.Port(), cuePort_);
    window->SetHostDaemonPort(1);
    window->InitializeWindow();
    window->show();
    window->ConnectTo("127.0.0.1");
    EXPECT_TRUE(mixer_.Accept());
    EXPECT_TRUE(msgkit_test::WaitForGui(
        [&] { return window->IsAutomationConnected() && window->GetClientHostText().Length() > 0; }, 20000))
        << cued_->Output();
    return window;
  }

  msgkit_test::ScopedTemporaryFolder home_;
  ServerListener mixer_;
  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
};

TEST_F(OrvStandardWindowCueServerTest, SavedProjectOpensAgainInAFreshServer) {
  RunPeer("build");
  const std::string path = home_.Path() + "/Main Show.quilProject";
  {
    std::unique_ptr<CueWindow> window = Connect();
    ASSERT_TRUE(window->IsAutomationConnected());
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
  cuePort_ = frame_link_test::ServerPort();
  StartCued();
  ASSERT_TRUE(WaitUntilServing()) << cued_->Output();
  std::unique_ptr<CueWindow> window = Connect();
  ASSERT_TRUE(window->IsAutomationConnected());
  ASSERT_EQ(window->OpenProjectFile(String(path.c_str()), 8), 0);
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return window->GetProjectSavePath() == path.c_str(); }, 20000))
      << cued_->Output();
  RunPeer("check");
  window->DisconnectFromServers();
}

TEST_F(OrvStandardWindowCueServerTest, DiscoveryFindsTheCueServerOnThisHostOnce) {
  OrvServerConfigDialog dialog(nullptr);
  dialog.SetDiscoveryPort(discoveryPort_);
  std::vector<std::pair<std::string, std::string>> rows;
  for (int round = 1; round <= 2; round++) {  // a second round answers again but adds no row
    SCOPED_TRACE(round);
    dialog.FindServers();
    ASSERT_TRUE(dialog.IsDiscoveryRunning());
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

}  // namespace
}  // namespace msgkit
