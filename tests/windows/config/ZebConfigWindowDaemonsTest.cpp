// ZebConfigWindowDaemonsTest.cpp — firmware and HTML uploads and the hardware query of the configuration window on
// the real mixer daemon, cue server, frame link hub, a recording fake frame and frame engine simulators.
#include "windows/config/ZebConfigWindow.h"

#include "cued/CueServerProcessSupport.h"
#include "db/AccessPolicyTable.h"
#include "support/PythonPeer.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "qtsupport/WindowTypes.h"
#include "support/ScopedTemporaryFolder.h"
#include "widgets/MixerChainTestSupport.h"
#include "windows/config/QueryHardwareDialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QMessageBox>

#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using msgkit_test::WaitForGui;

class ZebConfigWindowDaemonsTest : public cued_process_test::CueServerProcessFixture {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    CueServerProcessFixture::SetUp();
    ASSERT_EQ(home_.Create("sonavo-firmware-daemons", "HOME"), 0);
    StartWithRecordingFrame();
    window_ = std::make_unique<ZebConfigWindow>(Queue<String>(), kAllWindowTypesAllowed);
    window_->SetConnectionMaster(&pool_);
    window_->SetPortBases(mixerPort_, cuePort_);
    window_->SetHostDaemonPort(1);
    window_->InitializeWindow();
    window_->ConnectTo("127.0.0.1");
    ASSERT_TRUE(WaitForGui([&] { return window_->IsMixerConnected() && window_->IsAutomationConnected(); }))
        << mixer_->Output() << cued_->Output();
  }
  void TearDown() override {
    if (window_) window_->DisconnectFromServers();
    window_.reset();
    CueServerProcessFixture::TearDown();
  }
  std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const {
    const std::string path = home_.Path() + "/" + name;
    QFile file(QString::fromStdString(path));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_EQ(file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())), qint64(bytes.size()));
    return path;
  }
  QMessageBox* Box(const QString& title) const {
    for (QMessageBox* box : window_->findChildren<QMessageBox*>()) {
      if (box->windowTitle() == title) return box;
    }
    return nullptr;
  }

  msgkit_test::ScopedTemporaryFolder home_;
  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
  std::unique_ptr<ZebConfigWindow> window_;
};

TEST_F(ZebConfigWindowDaemonsTest, FirmwareUploadStopsTheMixerAndItsImageReachesTheFrameByteForByte) {
  // Only a mixer that runs a configuration has audio processing to stop.
  msgkit_test::MixerCard card;
  card.dspid = 1;
  card.rows = {{{0}, {1}}};
  const MessageRef config = msgkit_test::MixerConfig({card}, 2, 1, 1);
  ASSERT_TRUE(config);
  ASSERT_EQ(window_->GetMixerGateway().SendMessageToServer(config, nullptr), 0);
  ASSERT_TRUE(frame_->WaitFor("CONFIGSTART")) << frame_->Output() << mixer_->Output();
  window_->UploadFirmwareRequester();
  QMessageBox* warning = Box("ZebConfig Firmware Upload Warning");
  ASSERT_NE(warning, nullptr);
  warning->button(QMessageBox::Ok)->click();
  ASSERT_TRUE(WaitForGui([&] {
    return mixer_->Output().find("Disabling all audio processing in preparation for firmware upload!") !=
           std::string::npos;
  })) << mixer_->Output();

  // Two frame sysexes of a recorded class, checksums written out: the daemon passes
  // the image on as it is, so the frame hears both exactly.
  const std::vector<uint8_t> image = {0xF0, 0x1F, 0x7E, 0x11, 0x7F, 0x22, 0x01, 0x02, 0x03, 0x2B, 0xF7,
                                      0xF0, 0x1F, 0x7E, 0x11, 0x7F, 0x23, 0x7F, 0x29, 0xF7};
  ASSERT_EQ(window_->UploadFirmware({QString::fromStdString(WriteFile("fw.csf", image))}), 0);
  ASSERT_TRUE(frame_->WaitFor("HEARD 11 7F 23 7F")) << frame_->Output() << mixer_->Output();
  const std::string heard = frame_->Output();
  EXPECT_NE(heard.find("HEARD 11 7F 22 01 02 03\n"), std::string::npos) << heard;
  EXPECT_EQ(heard.find("BADSUM"), std::string::npos) << heard;
}

// Frame engine simulators running as DSPs 3 and 1 answer the cue server's hardware query as
// frames 2 and 0: the dialog lists them in frame order, and "Use Hardware Config" ticks
// exactly those frames.
TEST_F(ZebConfigWindowDaemonsTest, HardwareQueryListsTheFramesTheSimulatorsReportAndUsesThem) {
  std::vector<std::unique_ptr<frame_link_test::ProcessRun>> engines;
  for (const char* id : {"id=3", "id=1"}) {
    engines.push_back(std::make_unique<frame_link_test::ProcessRun>(std::vector<std::string>{
        frame_link_test::SimframePath(), "zarudoduvo", "host=127.0.0.1:" + std::to_string(hubPort_), id,
        "shmem=" + key_.Text()}));
    ASSERT_TRUE(engines.back()->WaitForOutput("zarudoduvo running as DSP")) << engines.back()->Output();
  }
  window_->QueryHardware();
  QueryHardwareDialog* dialog = window_->GetQueryHardwareDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(WaitForGui([&] { return dialog->GetFrameListLabel()->text() == QStringLiteral("1, 3"); }))
      << dialog->GetFrameListLabel()->text().toStdString() << cued_->Output();
  dialog->GetUseButton()->click();
  std::vector<int32_t> ticked;
  for (int32_t row = 0; row < window_->GetFrameList()->count(); ++row) {
    if (window_->GetFrameList()->item(row)->checkState() == Qt::Checked) ticked.push_back(row);
  }
  EXPECT_EQ(ticked, (std::vector<int32_t>{0, 2}));
}

TEST_F(ZebConfigWindowDaemonsTest, HTMLArchiveIsStoredInTheFramesFlashOnlyWithItsPrivilege) {
  // A zip's signature and a body; the cue server checks nothing of it but its privilege.
  std::vector<uint8_t> archive = {'P', 'K', 3, 4};
  for (int i = 0; i < 3000; ++i) archive.push_back(uint8_t((i * 13) & 0xFF));
  const QString path = QString::fromStdString(WriteFile("site.zip", archive));
  struct Row {
    const char* name;
    int32_t deniedPrivilege;  // by the default policy; -1 for no policy
    bool stored;
  };
  // In this order: each denial replaces the one before.
  const Row rows[] = {
      {"no policies", -1, true},
      {"firmware uploads denied", int32_t(Privilege::kUploadFirmware), true},
      {"HTML archive uploads denied", int32_t(Privilege::kUploadHtmlArchive), false},
  };
  int storedSoFar = 0;
  int projectsSoFar = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.deniedPrivilege >= 0) {
      msgkit_test::PythonPeer deny(cued_process_test::kCuedClient, "capture_deny_privilege", cuePort_,
                                   {std::to_string(row.deniedPrivilege)});
      ASSERT_TRUE(deny.Started());
      ASSERT_EQ(deny.Finish(), 0) << deny.Output();
    }
    ASSERT_EQ(window_->UploadHTML({path}), 0);
    EXPECT_EQ(Box("Mixer Configuration Window Warning"), nullptr) << "a zip is sent without a question";
    // The project stored in flash after it marks the end: the server takes a session's
    // commands in order, and so does the frame.
    ASSERT_EQ(window_->GetAutomationGateway().SendMessageToServer(GetMessageFromPool(MakeTypeCode("Cue]")), nullptr), 0);
    ASSERT_TRUE(frame_->WaitFor("FLASHSTORED 1 ", ++projectsSoFar)) << frame_->Output() << cued_->Output();
    if (row.stored) ++storedSoFar;
    const std::string heard = frame_->Output();
    int stored = 0;
    for (size_t at = heard.find("FLASHSTORED 2 "); at != std::string::npos; at = heard.find("FLASHSTORED 2 ", at + 1)) {
      ++stored;
    }
    EXPECT_EQ(stored, storedSoFar) << heard;
  }
}

}  // namespace
}  // namespace msgkit
