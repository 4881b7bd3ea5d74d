// DriveSetupDialogProcessTest.cpp — the drive setup dialog on a window's chain to the mixer daemon and a playback unit of a fake frame.
#include "tapxd/DriveSetupDialog.h"

#include "qtsupport/OrvMessageBox.h"
#include "widgets/MixerChainTestSupport.h"

#include <QApplication>
#include <QPushButton>

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace msgkit
