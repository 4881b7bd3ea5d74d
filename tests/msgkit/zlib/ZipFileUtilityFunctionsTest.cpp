// ZipFileUtilityFunctionsTest.cpp — Message trees as zip archives, checked against unzip and Python's zipfile.
#include "msgkit/zlib/ZipFileUtilityFunctions.h"

#include "msgkit/message/Message.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/TypeCodes.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using msgkit::Message;
using msgkit::MessageRef;
using msgkit::String;

void AddRaw(Message& message, const char* name, const std::string& bytes) {
  const msgkit::ByteBufferRef buffer = msgkit::ObtainByteBufferFromPool(
      static_cast<uint32_t>(bytes.size()), reinterpret_cast<const uint8_t*>(bytes.data()));
  // ASSERT is possible here because the function returns void, but it leaves only AddRaw; the
  // calling test carries on with the failure recorded.
  ASSERT_TRUE(buffer);
  ASSERT_EQ(message.AppendFlatReference(name, buffer), 0);
}

// The raw values of a field, in order.
std::vector<std::string> RawValues(const Message& message, const char* name) {
  std::vector<std::string> values;
  msgkit::FlatCountableRef value;
  // The read returns nonzero once the index is past the last value, which ends the loop. A missing
  // field therefore gives an empty vector.
  for (uint32_t i = 0; message.ReadFlatReference(name, i, value) == 0; ++i) {
    const msgkit::ByteBufferRef bytes(value);
    // A value that is no byte buffer ends the list early, so the caller's comparison sees too few
    // values.
    if (!bytes) break;
    values.emplace_back(reinterpret_cast<const char*>(bytes->GetBuffer()), bytes->GetNumBytes());
  }
  return values;
}

MessageRef Folder(const Message& parent, const char* name) {
  MessageRef folder;
  // Reads only the first Message of the field. A missing folder gives an empty reference, which
  // callers assert on before they dereference it.
  if (parent.ReadMessage(name, 0, folder) != 0) return MessageRef();
  return folder;
}

// A scratch folder for archives and the Python peer's scripts.
class ZipFileUtilityFunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/h6-zip-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    // The limits outlive a single test, so they are reset after every one. Doing it here also
    // covers a test that an ASSERT ended early.
    msgkit::SetZipArchiveLimits(msgkit::kDefaultMaxZipEntryBytes, msgkit::kDefaultMaxZipArchiveBytes);
    const std::string command = "rm -rf '" + folder_ + "'";
    (void)system(command.c_str());  // best effort cleanup
  }
  std::string Path(const char* leaf) const { return folder_ + "/" + leaf; }

  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // Runs a Python 3 script with the scratch folder as its argument; its exit code.
  int RunPython(const std::string& script) const {
    const std::string scriptPath = Path("peer.py");
    // The imports and the folder variable are put in front of each script, so the scripts below
    // start directly with their own work.
    WriteFile(scriptPath, "import sys, zipfile, zlib, struct\nfolder = sys.argv[1]\n" + script);
    const std::string command = std::string(SONAVO_PYTHON3) + " '" + scriptPath + "' '" + folder_ + "'";
    const int status = system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  int UnzipTest(const std::string& archive) const {
    // unzip -t unpacks each entry in memory and checks its CRC without writing files. Its exit
    // code is 0 only if it found no error.
    const std::string command = "unzip -tq '" + archive + "' > /dev/null";
    const int status = system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::vector<std::string> LeftoverFiles() const {
    std::vector<std::string> names;
    // The -A flag lists hidden files too but leaves out "." and "..", so a temporary file with a
    // leading dot would also be noticed. ls sorts the names, which lets tests compare against a
    // fixed order.
    const std::string command = "ls -A '" + folder_ + "'";
    FILE* listing = popen(command.c_str(), "r");
    char line[512];
    while (listing != nullptr && fgets(line, sizeof(line), listing) != nullptr) {
      // fgets keeps the line end, so the name is cut at the newline.
      names.emplace_back(line, strcspn(line, "\n"));
    }
    if (listing != nullptr) pclose(listing);
    return names;
  }

  std::string folder_;
};

// The tree of the documented example: folder "config" with "a.bin", and "readme".
MessageRef ExampleTree() {
  MessageRef root = msgkit::ObtainMessageFromPool(msgkit::MakeTypeCode("cfgp"));
  MessageRef config = msgkit::ObtainMessageFromPool(0);
  // The length is given because the first byte is zero and would otherwise end the string at once:
  // 3 control bytes, 8 characters of " binary " and the final 0xff make 12.
  AddRaw(*config, "a.bin", std::string("\x00\x01\x02 binary \xff", 12));
  EXPECT_EQ(root->AppendMessage("config", config), 0);
  AddRaw(*root, "readme", std::string(3000, 'r'));
  // Only byte buffers and nested Messages become entries, so this number is lost in the archive,
  // and a loaded tree has two fields instead of three.
  EXPECT_EQ(root->AppendInt32("version", 3), 0);  // not stored
  return root;
}

TEST_F(ZipFileUtilityFunctionsTest, SavedArchivePassesUnzipAndPythonReadsEntries) {
  const std::string archive = Path("example.zip");
  // The scripts check names, order, content and method with Python's own zip reader, so an error
  // shared by our save and load code could not hide here.
  ASSERT_EQ(msgkit::SaveMessageAsZipArchive(archive.c_str(), *ExampleTree()), 0);
  EXPECT_EQ(UnzipTest(archive), 0);
  EXPECT_EQ(RunPython(R"PY(
z = zipfile.ZipFile(folder + '/example.zip')
assert z.testzip() is None
assert z.namelist() == ['config/a.bin', 'readme'], z.namelist()
assert z.read('config/a.bin') == b'\x00\x01\x02 binary \xff'
assert z.read('readme') == b'r' * 3000
assert all(i.compress_type == zipfile.ZIP_DEFLATED for i in z.infolist())
)PY"),
            0);
  // peer.py comes from RunPython. Any further name would be a file that the save left behind.
  EXPECT_EQ(LeftoverFiles(), (std::vector<std::string>{"example.zip", "peer.py"}));
}

TEST_F(ZipFileUtilityFunctionsTest, LevelZeroStoresEntriesAndTimeStampsThem) {
  const std::string archive = Path("stored.zip");
  // 2024-07-01 12:34:56 as a local-time value (seconds from Python's calendar.timegm).
  const uint64_t stamp = 1719837296ull * 1000000;
  ASSERT_EQ(msgkit::SaveMessageAsZipArchive(archive.c_str(), *ExampleTree(), 0, stamp), 0);
  EXPECT_EQ(UnzipTest(archive), 0);
  EXPECT_EQ(RunPython(R"PY(
z = zipfile.ZipFile(folder + '/stored.zip')
for i in z.infolist():
    assert i.compress_type == zipfile.ZIP_STORED, (i.filename, i.compress_type)
    assert i.date_time == (2024, 7, 1, 12, 34, 56), i.date_time
)PY"),
            0);
}

// Two Messages under one field name cannot stay apart in an archive, since both map to the path
// prefix "f/". The round trip therefore joins them, while repeated raw values survive as repeated
// entries.
TEST_F(ZipFileUtilityFunctionsTest, MessagesOfOneFieldMergeIntoOneFolder) {
  MessageRef root = msgkit::ObtainMessageFromPool(0);
  MessageRef first = msgkit::ObtainMessageFromPool(0);
  MessageRef second = msgkit::ObtainMessageFromPool(0);
  MessageRef deeper = msgkit::ObtainMessageFromPool(0);
  AddRaw(*first, "a", "one");
  AddRaw(*second, "b", "two");
  AddRaw(*deeper, "c", "three");
  ASSERT_EQ(second->AppendMessage("sub", deeper), 0);
  ASSERT_EQ(root->AppendMessage("f", first), 0);
  ASSERT_EQ(root->AppendMessage("f", second), 0);
  // Two values of one field become two entries with the same name. The script opens entries by
  // their info record, because a lookup by name would find just one of them.
  AddRaw(*root, "twice", "x");
  AddRaw(*root, "twice", "y");

  const std::string archive = Path("merge.zip");
  ASSERT_EQ(msgkit::SaveMessageAsZipArchive(archive.c_str(), *root), 0);
  EXPECT_EQ(UnzipTest(archive), 0);
  EXPECT_EQ(RunPython(R"PY(
z = zipfile.ZipFile(folder + '/merge.zip')
assert z.namelist() == ['f/a', 'f/b', 'f/sub/c', 'twice', 'twice'], z.namelist()
assert [z.open(i).read() for i in z.infolist()] == [b'one', b'two', b'three', b'x', b'y']
)PY"),
            0);

  const MessageRef loaded = msgkit::LoadZipArchiveAsMessage(archive.c_str());
  ASSERT_TRUE(loaded);
  const MessageRef folder = Folder(*loaded, "f");
  ASSERT_TRUE(folder);
  // The root held two "f" Messages before the save; one comes back, with the contents of both.
  EXPECT_EQ(loaded->CountFieldItems("f"), 1u);
  EXPECT_EQ(RawValues(*folder, "a"), std::vector<std::string>{"one"});
  EXPECT_EQ(RawValues(*folder, "b"), std::vector<std::string>{"two"});
  const MessageRef sub = Folder(*folder, "sub");
  ASSERT_TRUE(sub);
  EXPECT_EQ(RawValues(*sub, "c"), std::vector<std::string>{"three"});
  // The values return in the order in which the entries were written.
  EXPECT_EQ(RawValues(*loaded, "twice"), (std::vector<std::string>{"x", "y"}));
}

TEST_F(ZipFileUtilityFunctionsTest, LoadsBackTheDocumentedExample) {
  const std::string archive = Path("example.zip");
  ASSERT_EQ(msgkit::SaveMessageAsZipArchive(archive.c_str(), *ExampleTree()), 0);
  const MessageRef loaded = msgkit::LoadZipArchiveAsMessage(archive.c_str());
  ASSERT_TRUE(loaded);
  // The root was built with the code "cfgp", but an archive has no place for what-codes, so a
  // loaded tree has 0 throughout.
  EXPECT_EQ(loaded->what, 0u);
  EXPECT_EQ(loaded->GetNumFields(), 2u);
  const MessageRef config = Folder(*loaded, "config");
  ASSERT_TRUE(config);
  EXPECT_EQ(config->what, 0u);
  EXPECT_EQ(RawValues(*config, "a.bin"), std::vector<std::string>{std::string("\x00\x01\x02 binary \xff", 12)});
  EXPECT_EQ(RawValues(*loaded, "readme"), std::vector<std::string>{std::string(3000, 'r')});
}

TEST_F(ZipFileUtilityFunctionsTest, LoadsArchiveWrittenByPython) {
  // The script uses shapes that our own save does not show: an explicit folder entry, leading and
  // doubled slashes, stored next to deflated entries, and a file of zero bytes.
  ASSERT_EQ(RunPython(R"PY(
with zipfile.ZipFile(folder + '/py.zip', 'w') as z:
    z.writestr('empty/', b'')
    z.writestr('a/b/c.txt', b'deep', compress_type=zipfile.ZIP_DEFLATED)
    z.writestr('a/stored.bin', b'\x00' * 10, compress_type=zipfile.ZIP_STORED)
    z.writestr('//a//twice', b'1')
    z.writestr('a/twice', b'2', compress_type=zipfile.ZIP_DEFLATED)
    z.writestr('zero', b'')
with zipfile.ZipFile(folder + '/only-folder.zip', 'w') as z:
    z.writestr('empty/', b'')
with zipfile.ZipFile(folder + '/none.zip', 'w') as z:
    pass
)PY"),
            0);
  const MessageRef loaded = msgkit::LoadZipArchiveAsMessage(Path("py.zip").c_str());
  ASSERT_TRUE(loaded);
  // An entry whose name ends in a slash makes a folder even though nothing is stored in it.
  const MessageRef empty = Folder(*loaded, "empty");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->GetNumFields(), 0u);
  const MessageRef a = Folder(*loaded, "a");
  ASSERT_TRUE(a);
  EXPECT_EQ(RawValues(*Folder(*a, "b"), "c.txt"), std::vector<std::string>{"deep"});
  EXPECT_EQ(RawValues(*a, "stored.bin"), std::vector<std::string>{std::string(10, '\0')});
  // "//a//twice" and "a/twice" lead to the same field, so it holds both values in archive order.
  EXPECT_EQ(RawValues(*a, "twice"), (std::vector<std::string>{"1", "2"}));  // empty parts skipped
  // A file of zero bytes is one empty value, not a missing field.
  EXPECT_EQ(RawValues(*loaded, "zero"), std::vector<std::string>{""});

  const MessageRef onlyFolder = msgkit::LoadZipArchiveAsMessage(Path("only-folder.zip").c_str());
  ASSERT_TRUE(onlyFolder);
  EXPECT_EQ(onlyFolder->GetNumFields(), 1u);
  EXPECT_EQ(onlyFolder->CountFieldItems("empty", msgkit::kMessageTypeCode), 1u);

  const MessageRef none = msgkit::LoadZipArchiveAsMessage(Path("none.zip").c_str());
  // An archive without entries loads as an empty Message. An empty reference is kept for failure,
  // so callers can tell the two apart.
  ASSERT_TRUE(none);
  EXPECT_EQ(none->GetNumFields(), 0u);
}

TEST_F(ZipFileUtilityFunctionsTest, EmptyMessageSavesAndLoadsAsEmptyArchive) {
  const std::string archive = Path("empty.zip");
  MessageRef empty = msgkit::ObtainMessageFromPool(0);
  // The field that cannot be stored shows that the save skips it and still succeeds, leaving an
  // archive with no entries.
  ASSERT_EQ(empty->AppendInt32("not stored", 1), 0);
  ASSERT_EQ(msgkit::SaveMessageAsZipArchive(archive.c_str(), *empty), 0);
  EXPECT_EQ(RunPython("assert zipfile.ZipFile(folder + '/empty.zip').namelist() == []\n"), 0);
  const MessageRef loaded = msgkit::LoadZipArchiveAsMessage(archive.c_str());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->GetNumFields(), 0u);
}

TEST_F(ZipFileUtilityFunctionsTest, RefusesBadArchives) {
  // Each archive is one way an outside file lies or breaks; every load must fail whole.
  ASSERT_EQ(RunPython(R"PY(
def write(name, entries, method=zipfile.ZIP_DEFLATED):
    with zipfile.ZipFile(folder + '/' + name, 'w', method) as z:
        for entry, data in entries:
            z.writestr(entry, data)

write('good-then-crc.zip', [('ok', b'fine'), ('bad', b'A' * 100)], zipfile.ZIP_STORED)
data = bytearray(open(folder + '/good-then-crc.zip', 'rb').read())
at = data.rfind(b'A' * 100)
data[at + 50] ^= 0xFF                      # stored bytes no longer match their CRC
open(folder + '/good-then-crc.zip', 'wb').write(bytes(data))

write('encrypted.zip', [('secret', b'x' * 50)], zipfile.ZIP_STORED)
data = bytearray(open(folder + '/encrypted.zip', 'rb').read())
for sig, flag_at in ((b'PK\x03\x04', 6), (b'PK\x01\x02', 8)):
    at = data.find(sig)
    data[at + flag_at] |= 1                # general purpose bit 0: encrypted
open(folder + '/encrypted.zip', 'wb').write(bytes(data))

write('truncated.zip', [('big', bytes(range(256)) * 40)])
data = open(folder + '/truncated.zip', 'rb').read()
open(folder + '/truncated.zip', 'wb').write(data[:len(data) // 2])

open(folder + '/not-a-zip.zip', 'wb').write(b'this is no archive at all' * 10)

write('file-then-folder.zip', [('a', b'file'), ('a/b', b'inside a file?')])
write('deep.zip', [('d/' * 70 + 'leaf', b'x')])
write('bomb.zip', [('zeros', bytes(100 << 20))])

write('size-lie.zip', [('lie', b'B' * 1000)], zipfile.ZIP_STORED)
data = bytearray(open(folder + '/size-lie.zip', 'rb').read())
for sig, size_at in ((b'PK\x03\x04', 22), (b'PK\x01\x02', 24)):
    at = data.find(sig)
    data[at + size_at:at + size_at + 4] = struct.pack('<I', 10)   # claims 10 of 1000 bytes
open(folder + '/size-lie.zip', 'wb').write(bytes(data))

if hasattr(zipfile, 'ZIP_BZIP2'):
    try:
        write('bzip2.zip', [('b', b'bz' * 100)], zipfile.ZIP_BZIP2)
    except RuntimeError:
        pass
)PY"),
            0);
  // "good-then-crc.zip" and "file-then-folder.zip" begin with a valid entry, so a load that
  // returned what it had read so far would be caught. "bzip2.zip" may be absent if Python lacks
  // bz2; it then counts as a missing file, which must be refused as well.
  const char* kArchives[] = {"good-then-crc.zip", "encrypted.zip",       "truncated.zip",
                             "not-a-zip.zip",     "file-then-folder.zip", "deep.zip",
                             "bomb.zip",          "size-lie.zip",        "bzip2.zip",
                             "missing.zip"};
  for (const char* leaf : kArchives) {
    SCOPED_TRACE(leaf);
    EXPECT_FALSE(msgkit::LoadZipArchiveAsMessage(Path(leaf).c_str()));
  }
}

TEST_F(ZipFileUtilityFunctionsTest, RefusesArchivesPastTheLimits) {
  ASSERT_EQ(RunPython(R"PY(
with zipfile.ZipFile(folder + '/many.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    for i in range(10):
        z.writestr('part%d' % i, bytes(1 << 20))
)PY"),
            0);
  const std::string archive = Path("many.zip");
  // Ten entries of 1 MiB load under the default limits, so the refusals below come from the
  // lowered limits and not from the archive.
  ASSERT_TRUE(msgkit::LoadZipArchiveAsMessage(archive.c_str()));

  // The first argument bounds a single entry and the second the whole archive. Here 1048575 is
  // below the 1048576 bytes of each entry, while the total of 64 MiB leaves ample room.
  msgkit::SetZipArchiveLimits((1 << 20) - 1, 64 << 20);  // every entry is one byte too big
  EXPECT_FALSE(msgkit::LoadZipArchiveAsMessage(archive.c_str()));
  // Now each entry fits exactly, but the ten add up to 10485760 bytes against a limit of 10485759.
  msgkit::SetZipArchiveLimits(1 << 20, (10 << 20) - 1);  // the sum is one byte too big
  EXPECT_FALSE(msgkit::LoadZipArchiveAsMessage(archive.c_str()));
  // Both limits are met to the byte, which shows that they are inclusive.
  msgkit::SetZipArchiveLimits(1 << 20, 10 << 20);
  EXPECT_TRUE(msgkit::LoadZipArchiveAsMessage(archive.c_str()));
}

TEST_F(ZipFileUtilityFunctionsTest, FailedSaveKeepsEarlierFileAndLeavesNoPartialArchive) {
  const std::string archive = Path("keep.zip");
  // The old file need not be an archive; the test only asks that its bytes are the same after each
  // failed save.
  WriteFile(archive, "earlier contents");

  // Folders nested deeper than any tree we write: the save fails part-way.
  MessageRef root = msgkit::ObtainMessageFromPool(0);
  // Both references name the same Message, so what is appended through level ends up in the tree
  // below root. The same holds for each child, which is filled only after it was appended.
  MessageRef level = root;
  // This field comes before the nested folders, so an entry has already been written when the save
  // reaches the depth it refuses.
  AddRaw(*root, "first", "written before the failure");
  // The <= makes one folder more than kMaxZipFolderDepth, the smallest nesting that is too deep.
  for (uint32_t i = 0; i <= msgkit::kMaxZipFolderDepth; ++i) {
    MessageRef child = msgkit::ObtainMessageFromPool(0);
    ASSERT_EQ(level->AppendMessage("d", child), 0);
    level = child;
  }
  AddRaw(*level, "leaf", "too deep");
  EXPECT_EQ(msgkit::SaveMessageAsZipArchive(archive.c_str(), *root), -1);
  EXPECT_EQ(ReadFile(archive), "earlier contents");

  // The parent folder does not exist, so no output file can be created there at all.
  EXPECT_EQ(msgkit::SaveMessageAsZipArchive(Path("no/such/folder.zip").c_str(), *ExampleTree()), -1);

  MessageRef unnamed = msgkit::ObtainMessageFromPool(0);
  AddRaw(*unnamed, "", "no name to store it under");
  EXPECT_EQ(msgkit::SaveMessageAsZipArchive(archive.c_str(), *unnamed), -1);
  // No script runs in this test, so there is no peer.py, and the earlier file must be the only
  // name left.
  EXPECT_EQ(LeftoverFiles(), std::vector<std::string>{"keep.zip"});
}

TEST_F(ZipFileUtilityFunctionsTest, FailedCloseFailsTheSave) {
  // A file size limit lets the entry reach the disk but not the central directory that
  // zipClose writes: the save must report it and keep nothing.
  MessageRef root = msgkit::ObtainMessageFromPool(0);
  // With level 0 the entry holds the 100 bytes as they are, which makes the file sizes below
  // predictable.
  AddRaw(*root, "r", std::string(100, 'z'));
  const std::string archive = Path("closed.zip");
  // The child gets a copy of all stdio buffers. Emptying them first keeps pending output from
  // being printed a second time.
  fflush(nullptr);
  // The size limit applies to a whole process, and an ordinary process cannot raise its hard limit
  // again, so it is set in a child that ends with it.
  const pid_t child = fork();
  if (child == 0) {
    // By default this signal kills the process at the limit. Ignored, it lets the write fail with
    // an error that the save can report.
    signal(SIGXFSZ, SIG_IGN);
    // The entry ends at byte 131, below the limit of 150, but with the directory the file would
    // need 200 bytes, so the failure falls into the closing step.
    const struct rlimit limit = {150, 150};  // entry: 30 + 1 + 100 bytes; directory: 69 more
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
    const int32_t result = msgkit::SaveMessageAsZipArchive(archive.c_str(), *root, 0);
    // _exit leaves without running the test program's own exit handlers in the child. Code 0 means
    // the save returned -1, 1 that it returned something else, and 2 that the limit could not be
    // set.
    _exit(result == -1 ? 0 : 1);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child killed by a signal has no exit code, so this is checked before the code is read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The child worked in the same scratch folder, so a partial archive it had left would be listed
  // here.
  EXPECT_TRUE(LeftoverFiles().empty());

  // The same tree and level succeed in the parent, whose limits never changed, so the failure
  // above was due to the file size limit.
  ASSERT_EQ(msgkit::SaveMessageAsZipArchive(archive.c_str(), *root, 0), 0);  // fine without the limit
  EXPECT_EQ(UnzipTest(archive), 0);
}

}  // namespace
