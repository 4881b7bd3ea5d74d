// ZebConfigWindowVirtualDiskTest.cpp — virtual disks handed over by the mixer daemon: asked
// for one at a time, skipped on cancel, and offered again when their save fails.
#include "windows/config/ZebConfigWindow.h"

#include "msgkit/util/TypeCodes.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "support/ScopedTemporaryFolder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QMessageBox>

#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

// Builds the message the window takes as a virtual disk from the mixer. The drive number sits in a
// nested "vdrive" message, and DriveOf reads it back from there.
MessageRef DiskRequest(int32_t drive) {
  const MessageRef request = GetMessageFromPool(MakeTypeCode("ovr7"));
  const MessageRef tree = GetMessageFromPool(MakeTypeCode("vdrv"));
  EXPECT_EQ(tree->AppendInt32("drive", drive), 0);
  EXPECT_EQ(request->AppendMessage("vdrive", tree), 0);
  return request;
}

int32_t DriveOf(const Message& request) {
  MessageRef tree;
  // Stays -1 when the message or the field is missing, so a malformed request shows up in the
  // recorded writes as drive -1.
  int32_t drive = -1;
  if (request.ReadMessage("vdrive", tree) == 0) (void)tree->ReadInt32("drive", drive);
  return drive;
}

class ZebConfigWindowVirtualDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    ASSERT_EQ(home_.Create("sonavo-vdisk", "HOME"), 0);
    window_ = std::make_unique<ZebConfigWindow>(Queue<String>(), 0xFFFFFFFFu);
    window_->SetHostDaemonPort(1);  // nobody there
    window_->SetConnectionMaster(&pool_);
    window_->InitializeWindow();
    // Counts the requests for a file name instead of opening a dialog; the tests play the operator
    // by calling SaveQuilDiskAs or CancelSaveQuilDisk.
    window_->SetVirtualDiskRequesterHook([this] { ++asks_; });
    window_->SetVirtualDiskWriter([this](const Message& request, const String& path) {
      // The attempt is recorded before the outcome is decided, so failed writes are listed as
      // well. An entry reads like "1 <folder>/one.quilDisk".
      writes_.push_back(std::to_string(DriveOf(request)) + " " + path.Cstr());
      return failWrites_ ? -1 : 0;
    });
  }
  void RunPosted() {
    // Several rounds, because handling one posted event can post the next.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  std::string Path(const char* name) const { return home_.Path() + "/" + name; }

  msgkit_test::ScopedTemporaryFolder home_;
  // There is no TearDown here, so the member order alone makes the window go before the pool it
  // points to.
  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
  std::unique_ptr<ZebConfigWindow> window_;
  int asks_ = 0;
  std::vector<std::string> writes_;
  bool failWrites_ = false;
};

TEST_F(ZebConfigWindowVirtualDiskTest, DisksAreAskedForOneAfterAnother) {
  window_->MessageReceivedFromMixer(DiskRequest(1));
  window_->MessageReceivedFromMixer(DiskRequest(2));
  EXPECT_EQ(asks_, 1) << "the second disk waits for the first";
  // A name without the ending gets ".quilDisk" added, while "two.quilDisk" below stays as it is.
  // The next request follows once posted events have run.
  EXPECT_EQ(window_->SaveQuilDiskAs({QString::fromStdString(Path("one"))}), 0);
  RunPosted();
  EXPECT_EQ(asks_, 2);
  EXPECT_EQ(window_->SaveQuilDiskAs({QString::fromStdString(Path("two.quilDisk"))}), 0);
  RunPosted();
  EXPECT_EQ(asks_, 2);
  EXPECT_EQ(writes_, (std::vector<std::string>{"1 " + Path("one.quilDisk"), "2 " + Path("two.quilDisk")}));
  EXPECT_EQ(window_->SaveQuilDiskAs({QString::fromStdString(Path("three"))}), -1) << "nothing waits";
}

TEST_F(ZebConfigWindowVirtualDiskTest, CancelMovesOnAndAFailedSaveIsAskedAgain) {
  window_->MessageReceivedFromMixer(DiskRequest(1));
  window_->MessageReceivedFromMixer(DiskRequest(2));
  // Drops disk 1 without writing it, so the second request is for disk 2, and drive 1 is absent
  // from the writes at the end.
  window_->CancelSaveQuilDisk();
  RunPosted();
  EXPECT_EQ(asks_, 2);
  failWrites_ = true;
  EXPECT_EQ(window_->SaveQuilDiskAs({QString::fromStdString(Path("full"))}), -1);
  RunPosted();
  EXPECT_EQ(asks_, 3) << "the same disk is offered again";
  // The failed disk stays in the queue, so the third request concerns disk 2 again and the
  // operator can pick another place.
  EXPECT_EQ(window_->GetNumWaitingVirtualDisks(), 1u);
  bool errorShown = false;
  for (QMessageBox* box : window_->findChildren<QMessageBox*>()) {
    errorShown = errorShown || box->text() == QString::fromStdString("Couldn't save the virtual disk to " +
                                                                     Path("full.quilDisk"));
  }
  EXPECT_TRUE(errorShown);
  failWrites_ = false;
  // The queue is emptied by a successful write, not by the attempt: the same disk is written first
  // to "full" and then to "ok".
  EXPECT_EQ(window_->SaveQuilDiskAs({QString::fromStdString(Path("ok"))}), 0);
  EXPECT_EQ(writes_, (std::vector<std::string>{"2 " + Path("full.quilDisk"), "2 " + Path("ok.quilDisk")}));
  EXPECT_EQ(window_->GetNumWaitingVirtualDisks(), 0u);
}

TEST_F(ZebConfigWindowVirtualDiskTest, DefaultWriterSavesTheDriveFile) {
  // Passing null removes the recording writer from SetUp, so this save goes through the window's
  // own one and must leave a real file.
  window_->SetVirtualDiskWriter(nullptr);
  window_->MessageReceivedFromMixer(DiskRequest(4));
  EXPECT_EQ(window_->SaveQuilDiskAs({QString::fromStdString(Path("disk"))}), 0);
  EXPECT_TRUE(QFile::exists(QString::fromStdString(Path("disk.quilDisk"))));
}

}  // namespace
}  // namespace msgkit
