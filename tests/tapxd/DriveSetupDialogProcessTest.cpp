// DriveSetupDialogProcessTest.cpp — the drive setup dialog on a window's chain to the mixer daemon and a playback unit of a fake frame.
#include "tapxd/DriveSetupDialog.h"

#include "controlpoints/ControlPointTestSupport.h"
#include "qtsupport/OrvMessageBox.h"
#include "support/PeerProcess.h"
#include "support/ScopedTemporaryFolder.h"
#include "tapxd/VirtualDiskFileDialogs.h"
#include "tapxd/VirtualDiskModel.h"
#include "widgets/MixerChainTestSupport.h"
#include "widgets/OrvComboBox.h"

#include <QApplication>
#include <QMimeData>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using msgkit_test::WaitUntilTrue;

void AnswerYes() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<OrvMessageBox*>(widget);
    if (box != nullptr && box->isVisible()) {
      box->button(QMessageBox::Yes)->click();
      return;
    }
  }
  ADD_FAILURE() << "no confirmation open";
}

TEST(DriveSetupDialogProcessTest, CommandsReachTheUnitAndEachPingEndsThroughTheDaemon) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  // Frame 0's playback unit is device 64.
  msgkit_test::MixerChain run({"--unit", "0"});
  ASSERT_TRUE(run.Started()) << run.Output();

  SetupDriveDialog dialog(nullptr, &run.chain, 0, 0);
  dialog.show();
  // Shown: the unit is asked for its drives, and the ping's answer comes back through the daemon.
  EXPECT_TRUE(WaitUntilTrue([&] { return run.Output().find("DRIVE 64 status\n") != std::string::npos; }))
      << run.Output();
  EXPECT_TRUE(WaitUntilTrue([&] { return dialog.isEnabled(); })) << run.Output();
  EXPECT_EQ(dialog.GetNumOutstandingCommands(), 0u);

  ASSERT_TRUE(dialog.mountButton->isEnabled());
  dialog.mountButton->click();
  AnswerYes();
  EXPECT_TRUE(WaitUntilTrue([&] { return run.Output().find("DRIVE 64 mount\n") != std::string::npos; }))
      << run.Output();
  EXPECT_TRUE(WaitUntilTrue([&] { return dialog.isEnabled(); })) << run.Output();

  // Commands with drives: one format per drive, then a backup from 2 onto 0.
  MessageRef format = GetMessageFromPool(MakeTypeCode("ovtH"));
  ASSERT_EQ(format->AppendInt8("sels", 3), 0);
  ASSERT_EQ(format->AppendInt8("sels", 5), 0);
  dialog.BeginFormatOrRepair(QMessageBox::Yes, format);
  dialog.BeginBackup(2, 0);
  EXPECT_TRUE(WaitUntilTrue([&] {
    const std::string out = run.Output();
    return out.find("DRIVE 64 format 3\n") != std::string::npos && out.find("DRIVE 64 format 5\n") != std::string::npos &&
           out.find("DRIVE 64 backup 2 0\n") != std::string::npos;
  })) << run.Output();
  EXPECT_TRUE(WaitUntilTrue([&] { return dialog.isEnabled(); })) << run.Output();

  const std::string daemons = run.DaemonOutput();
  EXPECT_EQ(daemons.find("AddressSanitizer"), std::string::npos) << daemons;
  EXPECT_EQ(daemons.find("runtime error"), std::string::npos) << daemons;
}

// A window's chain to the daemon through the recorder of tests/ravozo/mixer_client.py,
// which prints the drive commands, pings and virtual drives on the wire; frame 0's
// playback unit plays in the fake frame, and the configuration gives it a card.
class DriveSetupWireTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    run_ = std::make_unique<msgkit_test::MixerChain>(std::vector<std::string>{"--unit", "0"});
    ASSERT_TRUE(run_->Started()) << run_->Output();
    msgkit_test::MixerCard inputs;
    inputs.rows.push_back({{0}, {1}, {2}, {3}});
    msgkit_test::MixerCard playback;
    playback.cardType = 17;
    playback.tapxid = 0;
    playback.rows.push_back({{1}, {2}});
    ASSERT_EQ(run_->connection.SendMessageToSession(msgkit_test::MixerConfig({inputs, playback}, 2, 1, 1)), 0);
    recorder_ = std::make_unique<msgkit_test::PeerProcess>(
        msgkit_test::MixerClientScript(),
        std::vector<std::string>{"record_drive_commands", std::to_string(run_->mixerPort)});
    const std::string port = recorder_->LineAfter("READY ");
    ASSERT_FALSE(port.empty()) << recorder_->Output();
    QObject::connect(&connection_, &QMessageTransceiverHandler::MessageReceived, &connection_,
                     [this](const MessageRef& message) {
                       if (message && message->what == MakeTypeCode("ovr7")) virtualDrives_.push_back(message);
                     });
    ASSERT_TRUE(msgkit_test::ConnectChain(connection_, pool_, gateway_, uint16_t(std::stoi(port)), connected_));
    dialog_ = std::make_unique<SetupDriveDialog>(nullptr, &gateway_, 0, 0);
  }
  void TearDown() override {
    dialog_.reset();
    const std::string daemons = run_ ? run_->DaemonOutput() : std::string();
    EXPECT_EQ(daemons.find("AddressSanitizer"), std::string::npos) << daemons;
    EXPECT_EQ(daemons.find("runtime error"), std::string::npos) << daemons;
  }

  // The recorder's lines that begin with `prefix`, in order.
  std::vector<std::string> Recorded(const std::string& prefix) {
    std::vector<std::string> lines;
    const std::string text = recorder_->Output();
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
      if (text.compare(at, prefix.size(), prefix) == 0) lines.push_back(text.substr(at, end - at));
    }
    return lines;
  }
  std::string Everything() { return recorder_->Output() + run_->Output(); }
  // Waits for the commands after the ones seen so far on the wire and at the unit, then
  // for one answered ping per command, numbered on from the last, and the dialog enabled.
  void ExpectCommands(const std::vector<std::string>& sent, const std::vector<std::string>& unit) {
    EXPECT_TRUE(msgkit_test::WaitUntilTrue([&] { return Recorded("SENT ").size() >= commands_ + sent.size(); }))
        << Everything();
    std::vector<std::string> got = Recorded("SENT ");
    got.erase(got.begin(), got.begin() + long(std::min(commands_, got.size())));
    EXPECT_EQ(got, sent) << Everything();
    commands_ += sent.size();
    for (const std::string& line : unit) {
      EXPECT_TRUE(msgkit_test::WaitUntilTrue([&] { return run_->Output().find(line + "\n") != std::string::npos; }))
          << line << "\n" << Everything();
    }
    pings_ += uint32_t(sent.size());
    EXPECT_TRUE(msgkit_test::WaitUntilTrue([&] { return Recorded("ANSWER ").size() >= pings_; })) << Everything();
    const std::vector<std::string> asked = Recorded("PING ");
    ASSERT_EQ(asked.size(), pings_) << Everything();
    for (uint32_t n = 0; n < pings_; ++n) {
      const std::string key = "sdd_ping" + std::to_string(n);
      EXPECT_EQ(asked[n].substr(asked[n].size() - std::min(asked[n].size(), key.size())), key) << asked[n];
    }
    EXPECT_TRUE(msgkit_test::WaitUntilTrue([&] { return dialog_->isEnabled(); })) << Everything();
    EXPECT_EQ(dialog_->GetNumOutstandingCommands(), 0u);
  }
  void Select(const std::vector<uint8_t>& drives) {
    dialog_->GetDriveList()->clearSelection();
    for (uint8_t d : drives) dialog_->GetDrive(d)->setSelected(true);
  }
  // The unit reports drive `drive` of frame 0; waits until the dialog shows its status.
  void UnitDrive(uint8_t drive, int64_t size, int64_t used, const std::string& status) {
    ASSERT_TRUE(run_->FrameOrder("drive 0 " + std::to_string(drive) + " " + std::to_string(size) + " " +
                                 std::to_string(used) + " " + status));
    EXPECT_TRUE(msgkit_test::WaitUntilTrue([&] {
      const SetupDriveItem* item = dialog_->GetDrive(drive);
      return item != nullptr && item->GetStatus() == String(status.c_str()) && item->GetSize() == size;
    })) << Everything();
  }
  // The position in the frame's output of the first `line` after `after`, or npos.
  size_t FrameLineAfter(const std::string& after, const std::string& line) {
    const std::string out = run_->Output();
    const size_t from = out.find(after);
    return from == std::string::npos ? std::string::npos : out.find(line, from);
  }

  testkit::FrameTranslatorScope translator_;  // the daemon names the configuration's mappings by address text
  std::unique_ptr<msgkit_test::MixerChain> run_;
  std::unique_ptr<msgkit_test::PeerProcess> recorder_;
  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
  bool connected_ = false;
  OrvMessageTransceiverHandler connection_;
  msgkit_test::HandlerTransmitter transmitter_{connection_};
  CompleteControlPointValueUpdateGateway gateway_{nullptr, &transmitter_, 0, 100};
  std::unique_ptr<SetupDriveDialog> dialog_;
  uint32_t pings_ = 0;
  size_t commands_ = 0;
  std::vector<MessageRef> virtualDrives_;  // "ovr7" as this connection received them
};

TEST_F(DriveSetupWireTest, EveryCommandGoesOutWithItsFieldsAndIsPingedUntilAnswered) {
  dialog_->show();
  ExpectCommands({"SENT ovtP frameid=LONG[0]"}, {"DRIVE 64 status"});
  // No drives yet: mounting is what can be done.
  ASSERT_TRUE(dialog_->mountButton->isEnabled());
  dialog_->mountButton->click();
  AnswerYes();
  ExpectCommands({"SENT ovtQ frameid=LONG[0]"}, {"DRIVE 64 mount"});

  // The unit reports its drives: sizes past 32 bits arrive whole.
  UnitDrive(0, 129453825982464LL, 1073741824LL, "On Line");
  UnitDrive(2, 2147483648LL, 0, "On Line");
  UnitDrive(3, 1073741824LL, 1536, "Off Line");
  ASSERT_EQ(dialog_->GetNumDrives(), 3u);
  const std::vector<std::vector<std::string>> rows = {{"0", "On Line", "123,456,789MB", "1,024MB"},
                                                      {"2", "On Line", "2,048MB", "0MB"},
                                                      {"3", "Off Line", "1,024MB", "0MB"}};
  for (const std::vector<std::string>& row : rows) {
    const SetupDriveItem* item = dialog_->GetDrive(uint8_t(std::stoi(row[0])));
    ASSERT_NE(item, nullptr) << row[0];
    for (int column = 0; column < 4; ++column) EXPECT_EQ(item->text(column).toStdString(), row[size_t(column)]);
  }

  struct Case {
    const char* name;
    std::vector<uint8_t> selected;
    std::function<void()> act;
    std::vector<std::string> sent;
    std::vector<std::string> unit;
  };
  const auto click = [](QPushButton* button) {
    return [button] {
      ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
      button->click();
      AnswerYes();
    };
  };
  // The drive leaves "On Line" while the question is open; Yes then leaves it out.
  const auto leavingBeforeYes = [this](uint8_t drive) {
    return [this, drive] {
      ASSERT_TRUE(dialog_->virtualDriveButton->isEnabled());
      dialog_->virtualDriveButton->click();
      UnitDrive(drive, 2147483648LL, 0, "-> Scanning");
      // A busy drive holds back the commands of the whole frame.
      EXPECT_FALSE(dialog_->mountButton->isEnabled());
      EXPECT_FALSE(dialog_->unmountButton->isEnabled());
      EXPECT_FALSE(dialog_->verifyButton->isEnabled());
      AnswerYes();
    };
  };
  const Case cases[] = {
      {"unmount", {}, click(dialog_->unmountButton), {"SENT ovtR frameid=LONG[0]"}, {"DRIVE 64 unmount"}},
      {"format two drives", {0, 2}, click(dialog_->formatButton),
       {"SENT ovtH frameid=LONG[0] driveid=LONG[0]", "SENT ovtH frameid=LONG[0] driveid=LONG[2]"},
       {"DRIVE 64 format 0", "DRIVE 64 format 2"}},
      {"repair one drive", {2}, click(dialog_->repairButton), {"SENT ovtS frameid=LONG[0] driveid=LONG[2]"},
       {"DRIVE 64 repair 2"}},
      {"backup onto the other drive on line", {0},
       [this] {
         ASSERT_TRUE(dialog_->backupButton->isEnabled());
         dialog_->backupButton->click();
         BackupDriveDialog* backup = dialog_->GetBackupDialog();
         ASSERT_NE(backup, nullptr);
         ASSERT_EQ(backup->GetTargetBox()->count(), 2);  // "Choose" and drive 2
         backup->GetTargetBox()->setCurrentIndex(1);
         backup->UpdateButtons();
         ASSERT_TRUE(backup->GetStartButton()->isEnabled());
         backup->GetStartButton()->click();
       },
       {"SENT ovtJ frameid=LONG[0] driveid=LONG[0, 2]"}, {"DRIVE 64 backup 0 2"}},
      {"virtual drive files of the drives still on line", {0, 2}, leavingBeforeYes(2),
       {"SENT ovtN frameid=LONG[0] driveid=LONG[0]"}, {"DRIVE 64 vdfile 0"}},
      {"virtual drive files with none left on line", {2}, leavingBeforeYes(2), {"SENT ovtN frameid=LONG[0]"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UnitDrive(2, 2147483648LL, 0, "On Line");
    Select(c.selected);
    c.act();
    ExpectCommands(c.sent, c.unit);
  }

  // The unit's virtual drive comes back to this connection as "ovr7" with its ids.
  ASSERT_TRUE(msgkit_test::WaitUntilTrue([&] { return virtualDrives_.size() == 1; })) << Everything();
  EXPECT_EQ(Recorded("GOT ovr7 "),
            std::vector<std::string>{
                "GOT ovr7 driveid=LONG[0] frameid=LONG[0] tapxid=LONG[0] vdrive=show/,show/intro.wav:480000:2"})
      << Everything();
  EXPECT_EQ(run_->Output().find("DRIVE 64 vdfile 2"), std::string::npos) << Everything();

  // Saved under the proposed name, the file browses as the unit's drive 0.
  const Message& reply = *virtualDrives_[0];
  int32_t frameId = -1, tapxId = -1, driveId = -1;
  (void)reply.ReadInt32("frameid", frameId);
  (void)reply.ReadInt32("tapxid", tapxId);
  (void)reply.ReadInt32("driveid", driveId);
  const QString name = ProposeVirtualDiskFileName(frameId, tapxId, driveId);
  EXPECT_EQ(name, QStringLiteral("tapx-1-scsi-0.quilDisk"));
  msgkit_test::ScopedTemporaryFolder folder("drive-files");
  ASSERT_FALSE(folder.Path().empty());
  const QString file = QString::fromStdString(folder.Path()) + QLatin1Char('/') + name;
  ASSERT_EQ(SaveVirtualDiskFileReportingErrors(reply, file, nullptr), 0);
  const MessageRef loaded = LoadVirtualDiskFile(file);
  ASSERT_TRUE(loaded);
  const QuilDiskModel model(GetVirtualDiskDriveIndex(file), *loaded);
  ASSERT_EQ(model.rowCount(), 1);
  const QModelIndex show = model.index(0, 0);
  EXPECT_EQ(model.data(show).toString(), QStringLiteral("show"));
  ASSERT_EQ(model.rowCount(show), 1);
  const std::unique_ptr<QMimeData> drag(model.mimeData({model.index(0, 0, show)}));
  ASSERT_NE(drag, nullptr);
  EXPECT_EQ(drag->urls().value(0).toString(), QStringLiteral("file://mnt/scsi0/tapxaudio/show/intro.wav"));
}

TEST_F(DriveSetupWireTest, TheDialogStaysDisabledUntilThePingIsAnsweredOrTheConnectionGoes) {
  // The unit holds a drive before the dialog is shown, and keeps its answers to the
  // ping's drive status back.
  ASSERT_TRUE(run_->FrameOrder("drive 0 1 2147483648 0 On Line"));
  ASSERT_TRUE(run_->FrameOrder("hold 5.7.0.0"));
  dialog_->show();
  EXPECT_TRUE(msgkit_test::WaitUntilTrue([&] { return FrameLineAfter("DRIVE 64 status\n", "HELD ") != std::string::npos; }))
      << Everything();
  EXPECT_FALSE(dialog_->isEnabled());
  EXPECT_EQ(dialog_->GetNumOutstandingCommands(), 1u);
  ASSERT_TRUE(run_->FrameOrder("release"));
  EXPECT_TRUE(msgkit_test::WaitUntilTrue([&] { return dialog_->isEnabled(); })) << Everything();
  EXPECT_TRUE(msgkit_test::WaitUntilTrue([&] { return dialog_->GetDrive(1) != nullptr; })) << Everything();
  ASSERT_EQ(dialog_->GetNumDrives(), 1u);
  EXPECT_EQ(dialog_->GetDrive(1)->text(2), QStringLiteral("2,048MB"));
  ASSERT_TRUE(run_->FrameOrder("drive 0 1 0 0 On Line"));  // gone again: mounting is possible
  EXPECT_TRUE(msgkit_test::WaitUntilTrue([&] { return dialog_->GetNumDrives() == 0; })) << Everything();

  ASSERT_TRUE(run_->FrameOrder("hold 5.7.0.0"));
  ASSERT_TRUE(dialog_->mountButton->isEnabled());
  dialog_->mountButton->click();
  AnswerYes();
  EXPECT_TRUE(msgkit_test::WaitUntilTrue([&] { return FrameLineAfter("DRIVE 64 mount\n", "HELD ") != std::string::npos; }))
      << Everything();
  EXPECT_FALSE(dialog_->isEnabled());
  // The connection goes with the ping unanswered: the dialog comes back, its commands off.
  ASSERT_TRUE(recorder_->Order("drop"));
  EXPECT_TRUE(msgkit_test::WaitUntilTrue([&] { return dialog_->isEnabled(); })) << Everything();
  EXPECT_EQ(dialog_->GetNumOutstandingCommands(), 0u);
  EXPECT_FALSE(dialog_->mountButton->isEnabled());
  EXPECT_EQ(Recorded("ANSWER ").size(), 1u) << Everything();
}

}  // namespace
}  // namespace msgkit
