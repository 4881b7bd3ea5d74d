// VirtualDiskFileTest.cpp — saving ".quilDisk" files: content, failures and replacement without partial files.
#include "db/VirtualDiskFile.h"

#include "support/LogCapture.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using msgkit::Message;
using msgkit::MessageRef;
using msgkit::String;

// Checks how the drive tree inside a reply is saved: what the file contains, which permissions it
// gets, and that a failed save neither changes an existing file nor leaves another one behind.
// Each test has its own folder under /tmp, made in SetUp and removed in TearDown, so Entries shows
// exactly what a save left there.
class VirtualDiskFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/vdiskXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    // rmdir removes only empty folders, so the files go first. Entries returns a finished list, so
    // nothing is deleted while the folder is being read.
    for (const std::string& name : Entries()) (void)unlink((folder_ + "/" + name).c_str());
    (void)rmdir(folder_.c_str());
  }

  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder_.c_str())) {
      while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
      }
      closedir(dir);
    }
    return names;
  }
  std::string Read(const std::string& path) const {
    // A file that cannot be opened reads as an empty string, so a missing file shows up as wrong
    // content.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // An "ovr7" reply holding a drive tree: one folder with one file of 48,000 samples.
  static MessageRef DriveReply() {
    MessageRef file = msgkit::GetMessageFromPool();
    EXPECT_EQ(file->AppendInt64(".s", 48000), 0);
    MessageRef audio = msgkit::GetMessageFromPool();
    EXPECT_EQ(audio->AppendMessage("take1.wav", file), 0);
    // The drive has a what-code of its own, which lets the test tell this message from the reply
    // around it.
    MessageRef drive = msgkit::GetMessageFromPool(1234);
    EXPECT_EQ(drive->AppendMessage("tapxaudio", audio), 0);
    MessageRef reply = msgkit::GetMessageFromPool();
    EXPECT_EQ(reply->AppendInt32("driveid", 3), 0);
    EXPECT_EQ(reply->AppendMessage("vdrive", drive), 0);
    return reply;
  }

  std::string folder_;
};

TEST_F(VirtualDiskFileTest, SavesTheDriveTreeAloneAndLeavesNoTemporaryFile) {
  const MessageRef reply = DriveReply();
  const std::string path = folder_ + "/tapx-1-scsi-3.quilDisk";
  msgkit_test::LogCapture log(msgkit::kLogInfo);
  ASSERT_EQ(msgkit::SaveVirtualDiskFile(*reply, String(path.c_str())), 0);

  const std::string bytes = Read(path);
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(bytes.substr(0, 4), "00MP");  // a flattened message ("PM00", little-endian) first
  Message loaded;
  ASSERT_EQ(loaded.Unflatten(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size())), 0);
  EXPECT_EQ(loaded.what, 1234u);
  EXPECT_FALSE(loaded.HasField("driveid"));  // the reply's own fields are not saved
  MessageRef audio;
  MessageRef file;
  int64_t samples = 0;
  ASSERT_EQ(loaded.ReadMessage("tapxaudio", audio), 0);
  ASSERT_EQ(audio->ReadMessage("take1.wav", file), 0);
  ASSERT_EQ(file->ReadInt64(".s", samples), 0);
  EXPECT_EQ(samples, 48000);

  EXPECT_EQ(Entries(), std::vector<std::string>{"tapx-1-scsi-3.quilDisk"});
  ASSERT_FALSE(log.lines.empty());
  EXPECT_EQ(log.lines.back(), "Saved virtual disk file to [" + path + "]");
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // The mask can be read only by setting it, so it is set to 0 and put back at once. With a mask
  // of 022, for example, the file must have mode 0644.
  const mode_t mask = umask(0);
  (void)umask(mask);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);  // an ordinary document, not a private temp file
}

TEST_F(VirtualDiskFileTest, FailuresKeepTheOldFileWholeAndLeaveNothingBehind) {
  const std::string path = folder_ + "/tapx-2-scsi-0.quilDisk";
  { std::ofstream(path, std::ios::binary) << "old drive"; }
  const MessageRef reply = DriveReply();
  Message noDrive;
  ASSERT_EQ(noDrive.AppendInt32("driveid", 3), 0);

  // The message pointers are borrowed from noDrive and reply, which outlive the table.
  struct Case {
    const char* name;
    const Message* message;
    std::string target;
    uint32_t failAllocation;  // 0: none
  };
  const Case cases[] = {
      {"no vdrive field", &noDrive, path, 0},
      {"out of memory for the bytes", reply.GetItem(), path, 1},
      {"folder that does not exist", reply.GetItem(), folder_ + "/missing/x.quilDisk", 0},
      {"empty file name", reply.GetItem(), "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    msgkit_test::LogCapture log(msgkit::kLogError);
    // The target string is built before the guard, so the counted allocation failure falls inside
    // the save itself.
    const String target(c.target.c_str());
    int32_t result = 0;
    {
      msgkit_test::FailureGuard guard(c.failAllocation);
      result = msgkit::SaveVirtualDiskFile(*c.message, target);
    }
    EXPECT_EQ(result, -1);
    // The old file is checked even where the target is another path or empty.
    EXPECT_EQ(Read(path), "old drive");
    EXPECT_EQ(Entries(), std::vector<std::string>{"tapx-2-scsi-0.quilDisk"});
    ASSERT_FALSE(log.lines.empty());
    // Only the last line is compared, which leaves room for more detailed messages before it.
    EXPECT_EQ(log.lines.back(), "Error saving Virtual Disk file to " + c.target);
  }

  // The same path must still work after the failures, so none of them may leave anything that
  // blocks a later save.
  ASSERT_EQ(msgkit::SaveVirtualDiskFile(*reply, String(path.c_str())), 0);  // replaces it whole
  EXPECT_EQ(Read(path).substr(0, 4), "00MP");
  EXPECT_EQ(Entries(), std::vector<std::string>{"tapx-2-scsi-0.quilDisk"});
}

}  // namespace
