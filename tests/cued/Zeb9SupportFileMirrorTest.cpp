// Zeb9SupportFileMirrorTest.cpp — the on-disk copies of the project's support files and their look-up by name.
#include "cued/Zeb9CueTestSupport.h"

#include "msgkit/util/ByteBuffer.h"
#include "msgkit/zlib/ZlibBlockCodec.h"
#include "util/OrvUtilityFunctions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace msgkit::test {
namespace {

namespace fs = std::filesystem;

// Stores support files in a project and compares the copies on disk, and the look-up by name, with
// what was stored. SupportFile writes a header node and then its "sfd" data node; Mirrored reads
// the copy back from folder_, and Found asks the session and expands the block it gets. Copies
// appear once DeliverToEmulator has made the emulator a target, so the mirroring tests call it
// first. The look-up test doesn't, as the look-up works without copies on disk.
class SupportFileMirrorTest : public Zeb9CueProjectSessionTest {
 protected:
  // The instance is set before the base class starts the session, so that session and test use the
  // same folder.
  void SetUp() override {
    // A folder of this process alone: tests run side by side.
    SetSupportFilesInstance(static_cast<uint32_t>(getpid()));
    folder_ = GetSupportFilesFolder().Cstr();
    ASSERT_FALSE(folder_.empty());
    Zeb9CueProjectSessionTest::SetUp();
  }
  // Runs in the reverse order of SetUp: the session ends before its folder is deleted, and
  // InstanceFolder needs folder_, not the instance number reset last.
  void TearDown() override {
    Zeb9CueProjectSessionTest::TearDown();
    std::error_code ignored;
    fs::remove_all(InstanceFolder(), ignored);
    SetSupportFilesInstance(0);
  }

  // The frame engine emulator runs the project: support files are mirrored from now on.
  void DeliverToEmulator() {
    // The clock moves on 5 seconds before the pulse, and the ASSERT then makes sure that 56 has
    // really become a target.
    FrameId(56, ControlPointValue(int32_t(1)));
    session_->nowMicros += 5'000'000;
    Pulse();
    ASSERT_TRUE(session_->GetCurrentTargets().IsMember(56));
  }
  // -2 leaves "o_per" out, and a file without that field counts as enabled. Bit 4 is the one that
  // enables it: 0xFF & ~4 = 0xFB disables the file, and so does 0.
  static MessageRef Header(const char* name, int32_t permissions = -2) {
    MessageRef m = ObtainMessageFromPool(kOrvSupportFileHeaderTypeCode);
    EXPECT_EQ(m->AppendString("o_name", String(name)), 0);
    if (permissions != -2) EXPECT_EQ(m->AppendInt32("o_per", permissions), 0);
    return m;
  }
  static MessageRef FileData(const std::string& content) {
    ZlibBlockCodec codec(6);
    const ByteBufferRef block =
        codec.CompressBlock(reinterpret_cast<const uint8_t*>(content.data()), uint32_t(content.size()), true);
    EXPECT_TRUE(block);
    MessageRef m = ObtainMessageFromPool(0);
    EXPECT_EQ(m->AppendFlatReference("filedata", FlatCountableRef(block)), 0);
    return m;
  }
  void SupportFile(int32_t id, const char* name, const std::string& content, int32_t permissions = -2) {
    Store("sfiles/" + std::to_string(id), Header(name, permissions));
    Store("sfiles/" + std::to_string(id) + "/sfd", FileData(content));
  }
  // "<missing>" keeps an absent copy apart from an empty one, which reads as "".
  std::string Mirrored(const std::string& relative) const {
    std::ifstream in(folder_ + relative, std::ios::binary);
    if (!in) return "<missing>";
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string Found(const char* pattern) const {
    const MessageRef sfd = session_->FindSupportFileData(pattern);
    if (!sfd) return "<none>";
    FlatCountableRef value;
    EXPECT_EQ(sfd->ReadFlatReference("filedata", 0, value), 0);
    ZlibBlockCodec codec(6);
    const ByteBufferRef data = codec.ExpandBlock(*ByteBufferRef(value));
    return std::string(reinterpret_cast<const char*>(data->GetBuffer()), data->GetNumBytes());
  }

  // The folder holding the support-files folder.
  fs::path InstanceFolder() const { return fs::path(folder_).parent_path().parent_path(); }

  std::string folder_;
};

TEST_F(SupportFileMirrorTest, EnabledFilesAreMirroredInTheirFoldersAndGoWhenDisabledOrRemoved) {
  DeliverToEmulator();
  SupportFile(1, "Layouts\\main.quilLayout", "layout v1");
  EXPECT_EQ(Mirrored("Layouts/main.quilLayout"), "layout v1");

  Store("sfiles/1/sfd", FileData("layout v2"));
  EXPECT_EQ(Mirrored("Layouts/main.quilLayout"), "layout v2");

  Store("sfiles/1", Header("Layouts\\main.quilLayout", 0xFF & ~4));  // disabled
  EXPECT_EQ(Mirrored("Layouts/main.quilLayout"), "<missing>");
  // No data is stored again here, so the copy has to be written anew from the "sfd" node still in
  // the project.
  Store("sfiles/1", Header("Layouts\\main.quilLayout", 0xFF));
  EXPECT_EQ(Mirrored("Layouts/main.quilLayout"), "layout v2");

  Store("sfiles/1", Header("Layouts\\renamed.quilLayout"));
  EXPECT_EQ(Mirrored("Layouts/main.quilLayout"), "<missing>");
  EXPECT_EQ(Mirrored("Layouts/renamed.quilLayout"), "layout v2");

  Remove("sfiles/1");
  EXPECT_EQ(Mirrored("Layouts/renamed.quilLayout"), "<missing>");
}

TEST_F(SupportFileMirrorTest, NothingIsMirroredWhileTheEmulatorIsNoTarget) {
  SupportFile(1, "notes.txt", "x");
  EXPECT_EQ(Mirrored("notes.txt"), "<missing>");
}

TEST_F(SupportFileMirrorTest, NamesThatWouldLeaveTheFolderTouchNothing) {
  DeliverToEmulator();
  // This is where "..\\outside.txt" would end up, one level above the support-files folder.
  const fs::path outside = InstanceFolder() / "outside.txt";
  // The last two names would stay inside the folder, but a "." or an empty part is refused as
  // well.
  const char* names[] = {"\\outside.txt", "/outside.txt", "..\\outside.txt", "a\\..\\..\\outside.txt",
                         "C:\\outside.txt", ".\\outside.txt", "a\\\\outside.txt"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    EXPECT_STREQ(GetSupportFileMirrorPath(String(name)).Cstr(), "");
    SupportFile(2, name, "escaped");
    EXPECT_FALSE(fs::exists(outside));
  }
  std::error_code error;
  // The folder may not have been created at all, which is just as good as an empty one.
  EXPECT_TRUE(!fs::exists(folder_, error) || fs::is_empty(folder_, error));
}

TEST_F(SupportFileMirrorTest, AMirroredFileNeverFollowsASymlink) {
  DeliverToEmulator();
  const fs::path target = InstanceFolder() / "victim.txt";
  { std::ofstream(target) << "keep"; }
  // Nothing has been mirrored yet, so the test creates the folder itself to have a place for the
  // link.
  fs::create_directories(folder_);
  fs::create_symlink(target, fs::path(folder_) / "link.txt");
  SupportFile(3, "link.txt", "replaced");
  EXPECT_EQ(Mirrored("link.txt"), "replaced");
  EXPECT_FALSE(fs::is_symlink(fs::path(folder_) / "link.txt"));
  std::ifstream in(target);
  std::string kept;
  in >> kept;
  EXPECT_EQ(kept, "keep");
}

// A header alone makes no copy. When data that can't be read replaces good data, the old copy goes
// rather than staying behind out of date.
TEST_F(SupportFileMirrorTest, AFileWithoutDataIsIgnoredAndDamagedDataRemovesTheCopy) {
  DeliverToEmulator();
  Store("sfiles/4", Header("bare.txt"));
  EXPECT_EQ(Mirrored("bare.txt"), "<missing>");
  SupportFile(5, "doc.txt", "fine");
  EXPECT_EQ(Mirrored("doc.txt"), "fine");
  MessageRef damaged = ObtainMessageFromPool(0);
  // The field has the right name but holds a string instead of a compressed block.
  ASSERT_EQ(damaged->AppendString("filedata", "not a block"), 0);
  Store("sfiles/5/sfd", damaged);
  EXPECT_EQ(Mirrored("doc.txt"), "<missing>");
}

TEST_F(SupportFileMirrorTest, LookupTakesTheFirstEnabledMatchByName) {
  EXPECT_EQ(Found("*.txt"), "<none>");  // no "sfiles" folder yet
  SupportFile(1, "B.txt", "bee");
  SupportFile(2, "A.txt", "ay");
  SupportFile(3, "C.jzml", "see");
  // A.txt comes before B.txt by name, although it has the higher id.
  EXPECT_EQ(Found("*.txt"), "ay");
  EXPECT_EQ(Found("*.jzml"), "see");
  EXPECT_EQ(Found("*.none"), "<none>");
  Store("sfiles/2", Header("A.txt", 0));  // disabled
  EXPECT_EQ(Found("*.txt"), "bee");
}

}  // namespace
}  // namespace msgkit::test
