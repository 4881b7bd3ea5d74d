// VirtualDiskFileTest.cpp — proposing a drive file name, the save dialog, saving with an error box, loading back.
#include "tapxd/VirtualDiskFileDialogs.h"

#include "msgkit/util/Log.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvFileDialog.h"
#include "support/LogCapture.h"
#include "support/ScopedTemporaryFolder.h"
#include "util/SettingsStore.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace msgkit {
namespace {

// The drive of one stereo file show/intro.wav of 480,000 samples.
MessageRef MakeShowDrive() {
  // The drive is nested messages: a folder holds its entries under their names, and a file carries
  // `.s` and `.c`.
  MessageRef file = GetMessageFromPool();
  EXPECT_EQ(file->AppendInt64(".s", 480000), 0);
  EXPECT_EQ(file->AppendInt8(".c", 2), 0);
  MessageRef show = GetMessageFromPool();
  EXPECT_EQ(show->AppendMessage("intro.wav", file), 0);
  MessageRef drive = GetMessageFromPool(0x76647276);
  EXPECT_EQ(drive->AppendMessage("show", show), 0);
  return drive;
}

// A negative number leaves its field out, which is how the tests stand for a reply that lacks it.
// Without the tree the reply has nothing to save.
MessageRef MakeDriveReply(int32_t frameId, int32_t tapxId, int32_t driveId, bool withTree) {
  MessageRef reply = GetMessageFromPool(0x6F767237);  // 'ovr7'
  if (frameId >= 0) EXPECT_EQ(reply->AppendInt32("frameid", frameId), 0);
  if (tapxId >= 0) EXPECT_EQ(reply->AppendInt32("tapxid", tapxId), 0);
  if (driveId >= 0) EXPECT_EQ(reply->AppendInt32("driveid", driveId), 0);
  if (withTree) EXPECT_EQ(reply->AppendMessage("vdrive", MakeShowDrive()), 0);
  return reply;
}

// Read in binary so that the bytes compare exactly. A file that cannot be opened reads as an empty
// string.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The save function gives back no pointer to its error box, so it is searched by title among the
// top-level windows. Null means that none is open.
QMessageBox* FindMessageBox(const QString& title) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    if (box != nullptr && box->windowTitle() == title) return box;
  }
  return nullptr;
}

class VirtualDiskFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    ASSERT_EQ(folder_.Create("sonavo-quildisk"), 0);
  }
  // A box left over from a failed check would otherwise be found by the next test. topLevelWidgets
  // returns its own list, so deleting while looping does not disturb it.
  void TearDown() override {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (qobject_cast<QMessageBox*>(widget) != nullptr) delete widget;
    }
  }
  std::string PathOf(const char* name) const { return folder_.Path() + "/" + name; }

  msgkit_test::ScopedTemporaryFolder folder_;
};

TEST(VirtualDiskFileNameTest, ProposesUnitAndDriveAndFallsBackToFrameThenZero) {
  // -1 stands for a missing number. The unit, or else the frame, is counted from one in the name,
  // while the drive number stays as it is: frame 1 with drive 3 gives tapx-2-scsi-3, and unit 2
  // wins over frame 5 to give tapx-3.
  struct Case {
    int32_t frameId, tapxId, driveId;
    const char* name;
  };
  const Case cases[] = {
      {1, -1, 3, "tapx-2-scsi-3.quilDisk"},   // no unit: the frame stands in
      {-1, 0, -1, "tapx-1-scsi-0.quilDisk"},  // no drive: 0
      {-1, -1, 4, "tapx-1-scsi-4.quilDisk"},  // neither unit nor frame: 0
      {5, 2, 7, "tapx-3-scsi-7.quilDisk"},    // the unit wins over the frame
      {-1, -1, -1, ""},                       // none of the three: no name
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProposeVirtualDiskFileName(c.frameId, c.tapxId, c.driveId).toStdString(), c.name)
        << c.frameId << "/" << c.tapxId << "/" << c.driveId;
  }
}

TEST(VirtualDiskFileNameTest, DriveIndexIsTheNumberAfterScsiInTheFileName) {
  // Reads back the drive part of a proposed name, with several digits if present. Without digits
  // after `scsi-` the answer is -1, so 0 stays free as a real drive number.
  const std::pair<const char*, int32_t> cases[] = {
      {"/home/op/tapx-2-scsi-3.quilDisk", 3},
      {"tapx-1-scsi-12.quilDisk", 12},
      {"/mnt/scsi-9/backup.quilDisk", -1},  // only the file's own name counts
      {"drive.quilDisk", -1},
      {"tapx-1-scsi-.quilDisk", -1},
  };
  for (const auto& [name, drive] : cases) EXPECT_EQ(GetVirtualDiskDriveIndex(QString::fromUtf8(name)), drive) << name;
}

TEST_F(VirtualDiskFileTest, RequesterProposesOnceConsumesTheNumbersAndReusesItsDialog) {
  QWidget parent;
  // The requester creates a dialog when this pointer is empty. A QPointer empties itself when the
  // dialog is deleted, so it does not dangle.
  QPointer<OrvFileDialog> dialog;
  QObject receiver;
  MessageRef reply = MakeDriveReply(1, -1, 3, true);
  // Without a receiver there is nothing to connect, and the dialog still opens.
  SaveVirtualDiskAsRequester(*reply, dialog, nullptr, nullptr, nullptr, &parent);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Save Reelix Virtual Disk File"));
  EXPECT_EQ(dialog->SettingsKey(), String("dir_quildisk"));
  EXPECT_EQ(dialog->nameFilters().value(0), QStringLiteral("Virtual Reelix Disk (*.quilDisk)"));
  EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
  EXPECT_EQ(dialog->parentWidget(), &parent);
  EXPECT_TRUE(dialog->isVisible());
  ASSERT_FALSE(dialog->selectedFiles().isEmpty());
  EXPECT_TRUE(dialog->selectedFiles().first().endsWith(QStringLiteral("/tapx-2-scsi-3.quilDisk")))
      << dialog->selectedFiles().first().toStdString();
  // The numbers are taken out once the name is proposed, but the tree must remain because the save
  // still needs it.
  for (const char* name : {"frameid", "tapxid", "driveid"}) EXPECT_FALSE(reply->HasField(name)) << name;
  EXPECT_TRUE(reply->HasField("vdrive"));

  // Asked again for the same drive (after a failed save): same dialog, no second proposal.
  dialog->hide();
  // Stands for a name the user typed before the save failed.
  dialog->selectFile(QStringLiteral("typed.quilDisk"));
  OrvFileDialog* first = dialog.data();
  SaveVirtualDiskAsRequester(*reply, dialog, nullptr, nullptr, nullptr, &parent);
  EXPECT_EQ(dialog.data(), first);
  EXPECT_TRUE(dialog->isVisible());
  // The reply no longer holds any of the three numbers, so there is no name to propose and the
  // typed one is not replaced.
  EXPECT_FALSE(dialog->selectedFiles().value(0).endsWith(QStringLiteral("tapx-2-scsi-3.quilDisk")));
  delete first;
}

TEST_F(VirtualDiskFileTest, RequesterHandsChoicesAndCancelsToTheReceiver) {
  QPointer<OrvFileDialog> dialog;
  // The dialog's signals are connected to signals of this object, which then emits them again, so
  // the spies can watch it without a class of the test's own.
  QFileDialog receiver;  // any object with a (const QStringList&) slot and a () slot
  QSignalSpy chosen(&receiver, &QFileDialog::filesSelected);
  QSignalSpy cancelled(&receiver, &QFileDialog::rejected);
  MessageRef reply = MakeDriveReply(-1, 0, -1, true);
  SaveVirtualDiskAsRequester(*reply, dialog, &receiver, SIGNAL(filesSelected(const QStringList&)),
                             SIGNAL(rejected()), nullptr);
  ASSERT_NE(dialog, nullptr);
  // Emitted by hand in place of a user's choice.
  Q_EMIT dialog->FilesSelected(QStringList{QStringLiteral("/x/a.quilDisk")});
  Q_EMIT dialog->Cancelled();
  ASSERT_EQ(chosen.count(), 1);
  EXPECT_EQ(chosen.at(0).at(0).toStringList(), QStringList{QStringLiteral("/x/a.quilDisk")});
  EXPECT_EQ(cancelled.count(), 1);
  // No parent was given, so the test has to delete the dialog itself.
  delete dialog.data();
}

TEST_F(VirtualDiskFileTest, SavesTheTreeUnchangedAddsTheSuffixAndLogs) {
  MessageRef reply = MakeDriveReply(0, 0, 2, true);
  // Must exist before the save to catch its line.
  msgkit_test::LogCapture log(kLogInfo);
  // Has no suffix, so the save has to add it, and contains a space, which must survive in the
  // path.
  const std::string stem = PathOf("drive two");
  ASSERT_EQ(SaveVirtualDiskFileReportingErrors(*reply, QString::fromStdString(stem), nullptr), 0);
  const std::string path = stem + ".quilDisk";
  EXPECT_EQ(log.lines, std::vector<std::string>{"Saved virtual disk file to [" + path + "]"});
  EXPECT_EQ(FindMessageBox(QStringLiteral("Virtual Disk Save Error")), nullptr);

  MessageRef tree;
  ASSERT_EQ(reply->ReadMessage("vdrive", tree), 0);
  // Flatten writes into the buffer it is given, so the string first gets the full flattened size.
  std::string flat(tree->FlattenedSize(), '\0');
  tree->Flatten(reinterpret_cast<uint8_t*>(flat.data()));
  EXPECT_EQ(ReadWholeFile(path), flat);  // no header, no compression, nothing after it
}

TEST_F(VirtualDiskFileTest, AFailedSaveShowsTheErrorBoxWithTheFileAndWritesNothing) {
  struct Case {
    const char* name;
    bool withTree;
    const char* fileName;  // under the test folder; "" for no name at all
  };
  const Case cases[] = {
      {"no vdrive", false, "a.quilDisk"},
      {"missing folder", true, "no/such/folder/a.quilDisk"},
      {"no file name", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MessageRef reply = MakeDriveReply(0, 0, 0, c.withTree);
    // An empty name must stay an empty string; PathOf would turn it into the path of the test
    // folder.
    const QString path = c.fileName[0] == '\0' ? QString() : QString::fromStdString(PathOf(c.fileName));
    QWidget parent;
    // The call returns while the box is still open, which is what lets the test look at it.
    EXPECT_EQ(SaveVirtualDiskFileReportingErrors(*reply, path, &parent), -1);
    QMessageBox* box = FindMessageBox(QStringLiteral("Virtual Disk Save Error"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Error saving Virtual Disk file to %1").arg(path));
    EXPECT_FALSE(QFile::exists(path));
    // The next row searches by the same title and would otherwise find this box.
    delete box;
  }
}

TEST_F(VirtualDiskFileTest, ASavedFileLoadsBackPlainOrCompressedAsAWhole) {
  MessageRef reply = MakeDriveReply(0, 0, 2, true);
  MessageRef tree;
  ASSERT_EQ(reply->ReadMessage("vdrive", tree), 0);
  const std::string plain = PathOf("plain.quilDisk");
  ASSERT_EQ(SaveVirtualDiskFileReportingErrors(*reply, QString::fromStdString(plain), nullptr), 0);
  const std::string packed = PathOf("packed.quilDisk");
  ASSERT_EQ(SaveMessageToFile(packed.c_str(), *tree, 9), 0);
  // Proves that packing changed the bytes; with equal files the second pass below would test
  // nothing new.
  ASSERT_NE(ReadWholeFile(packed), ReadWholeFile(plain));

  for (const std::string& path : {plain, packed}) {
    // The loader is not told which form the file has.
    MessageRef loaded = LoadVirtualDiskFile(QString::fromStdString(path));
    ASSERT_TRUE(loaded) << path;
    EXPECT_TRUE(*loaded == *tree) << path;
  }
}

TEST_F(VirtualDiskFileTest, UnreadableFilesLoadAsNothingAndAreLogged) {
  const std::string garbage = PathOf("garbage.quilDisk");
  // The temporary stream closes at the end of the statement, so the bytes are on disk before the
  // load.
  std::ofstream(garbage, std::ios::binary) << "PM00 not a message";
  // Three ways to fail: contents that are no message, a file that does not exist, and a folder in
  // place of a file.
  for (const std::string& path : {garbage, PathOf("absent.quilDisk"), folder_.Path()}) {
    // A new capture for each path, so the last line checked below belongs to this load.
    msgkit_test::LogCapture log(kLogError);
    EXPECT_FALSE(LoadVirtualDiskFile(QString::fromStdString(path))) << path;
    ASSERT_FALSE(log.lines.empty()) << path;
    EXPECT_NE(log.lines.back().find(path), std::string::npos) << log.lines.back();
  }
}

}  // namespace
}  // namespace msgkit
