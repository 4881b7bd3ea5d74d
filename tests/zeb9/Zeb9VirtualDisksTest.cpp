// Zeb9VirtualDisksTest.cpp — virtual disk files: reading, caching by modification time, and media look-up.
#include "../support/LogCapture.h"
#include "RecordingScheduler.h"
#include "controlpoints/ComponentCodes.h"
#include "msgkit/message/Message.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using testkit::RecordingScheduler;
namespace c = component;

// The tests set this value to 0 to make IsVirtualSystem() true and to 3 to make it false.
const ControlPointAddress kDisksSystemType(c::kSystem, c::kType);
// Look-ups of kind 0 search this path and those of kind 1 search the recording path below. While
// neither holds a string, the default search over the unit's disks applies.
const ControlPointAddress kMediaPath(c::kReelix, c::kMedia, c::kPath);
const ControlPointAddress kRecordingPath(c::kReelix, c::kRecording, c::kPath);

// EXPECT is used because GoogleTest's ASSERT macros return without a value and so only compile in
// void functions. A failed allocation is reported, but the caller still gets the empty reference.
MessageRef NewMessage() {
  MessageRef m = ObtainMessageFromPool();
  EXPECT_NE(m.GetItem(), nullptr);
  return m;
}

// A file record: ".s" samples and, when channels > 0, ".c".
MessageRef FileRecord(int64_t samples, int8_t channels = 0) {
  MessageRef m = NewMessage();
  EXPECT_EQ(m.GetItem()->AppendInt64(".s", samples), 0);
  // Leaving ".c" out is a case of its own: the look-up then keeps the channel count the caller
  // passed in.
  if (channels > 0) {
    EXPECT_EQ(m.GetItem()->AppendInt8(".c", channels), 0);
  }
  return m;
}

// Nesting builds the folder tree: each child's field name becomes one element of the path that
// finds it, so "x.wav" inside "A" is reached as "A/x.wav".
void AddChild(const MessageRef& parent, const char* name, const MessageRef& child) {
  EXPECT_EQ(parent.GetItem()->AppendMessage(name, child), 0);
}

// The buffer must have its full size beforehand, because Flatten() gets only a raw pointer and no
// length.
std::vector<uint8_t> Flat(const Message& m) {
  std::vector<uint8_t> bytes(m.FlattenedSize());
  m.Flatten(bytes.data());
  return bytes;
}

// Gives each test its own temporary folder and a scheduler that reads disk files from it. A test
// writes files with WriteDisk() or WriteBytes(), loads them with EnsureQuilDiskUpToDate(), then
// inspects the cache through Cached().
class Zeb9VirtualDisksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp() replaces the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/vdisksXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // The trailing slash is needed because DiskPath() appends the file name directly.
    folder_ = std::string(pattern) + "/";
    scheduler_.SetVirtualDiskFolder(String(folder_.c_str()));
    ASSERT_EQ(scheduler_.SetLocalValueAt(kDisksSystemType, ControlPointValue(int32_t(0))), 0);
    ASSERT_TRUE(scheduler_.IsVirtualSystem());
  }
  void TearDown() override {
    // rmdir() only removes an empty folder, so the files go first. A path written twice is listed
    // twice; its second unlink() fails harmlessly, which is why results are ignored.
    for (const std::string& path : written_) (void)unlink(path.c_str());
    (void)rmdir(folder_.c_str());
  }

  // The unit is counted from one in the file name but from zero in the code, while the disk number
  // is used as is: unit 0, disk 5 becomes "tapx-1-scsi-5.quilDisk".
  std::string DiskPath(int32_t unit, int32_t disk) const {
    return folder_ + "tapx-" + std::to_string(unit + 1) + "-scsi-" + std::to_string(disk) + ".quilDisk";
  }
  // Writes the disk file of `unit`/`disk` and sets its modification time.
  void WriteBytes(int32_t unit, int32_t disk, const std::vector<uint8_t>& bytes, time_t modTime) {
    const std::string path = DiskPath(unit, disk);
    // O_TRUNC matters when a test rewrites a disk with shorter contents, as no tail of the old
    // file may remain.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(fd);
    // The first entry is the access time, the second the modification time. They are set after the
    // write, which would otherwise stamp the file with the current time.
    const struct timespec times[2] = {{modTime, 0}, {modTime, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    written_.push_back(path);
  }
  void WriteDisk(int32_t unit, int32_t disk, const MessageRef& contents, time_t modTime = 1000) {
    WriteBytes(unit, disk, Flat(*contents.GetItem()), modTime);
  }
  // The cache key packs both numbers: unit 2, disk 3 is 2 * 256 + 3 = 515. Returns null when that
  // disk is not cached. The pointer is borrowed from the cached reference, so fetch it again after
  // a reload.
  const Message* Cached(int32_t unit, int32_t disk) const {
    const MessageRef* m = scheduler_.GetVirtualDiskCache().GetValuePointer(uint16_t(unit * 256 + disk));
    return m != nullptr ? m->GetItem() : nullptr;
  }

  std::string folder_;
  std::vector<std::string> written_;
  RecordingScheduler scheduler_;
};

// ---- Reading and caching ----

TEST_F(Zeb9VirtualDisksTest, ReadsTheUnitsDisksSortedByKeyAndStampsModificationTime) {
  MessageRef d5 = NewMessage();
  AddChild(d5, "a.wav", FileRecord(10));
  MessageRef d1 = NewMessage();
  AddChild(d1, "b.wav", FileRecord(20));
  // Disk 5 is written before disk 1, so the sorted result cannot come from the order of creation.
  WriteDisk(0, 5, d5, 5000);
  WriteDisk(0, 1, d1, 1000);
  WriteDisk(1, 0, d1);  // another unit
  WriteDisk(0, 16, d1);  // past the last disk number

  // Loading unit 1 first puts key 256 into the cache before keys 1 and 5, yet it must end up last.
  scheduler_.EnsureQuilDiskUpToDate(1);
  ASSERT_EQ(scheduler_.GetVirtualDiskCache().GetNumItems(), 1u);
  // Capturing starts only now, so the line logged for unit 1 is not among the expected ones.
  msgkit_test::LogCapture log(kLogInfo);
  scheduler_.EnsureQuilDiskUpToDate(0);

  const auto& cache = scheduler_.GetVirtualDiskCache();
  ASSERT_EQ(cache.GetNumItems(), 3u);
  EXPECT_EQ(*cache.GetKeyAt(0), 1);
  EXPECT_EQ(*cache.GetKeyAt(1), 5);
  EXPECT_EQ(*cache.GetKeyAt(2), 256);
  // The stamp is a field of the cached message itself, next to the file entries.
  int64_t stamp = 0;
  ASSERT_EQ(Cached(0, 5)->ReadInt64("__lastmodtime__", stamp), 0);
  EXPECT_EQ(stamp, 5000);
  EXPECT_TRUE(Cached(0, 5)->HasField("a.wav"));
  const std::vector<std::string> expected = {"Reading Virtual Reelix disk file [" + DiskPath(0, 1) + "]",
                                             "Reading Virtual Reelix disk file [" + DiskPath(0, 5) + "]"};
  EXPECT_EQ(log.lines, expected);
}

TEST_F(Zeb9VirtualDisksTest, RereadsOnlyWhenTheModificationTimeChanges) {
  MessageRef first = NewMessage();
  AddChild(first, "old.wav", FileRecord(1));
  MessageRef second = NewMessage();
  AddChild(second, "new.wav", FileRecord(2));
  WriteDisk(2, 3, first, 1000);
  scheduler_.EnsureQuilDiskUpToDate(2);

  // New contents, same time: the cached copy stays and nothing is logged.
  WriteDisk(2, 3, second, 1000);
  {
    // The inner block ends this capture before the next one starts.
    msgkit_test::LogCapture log(kLogInfo);
    scheduler_.EnsureQuilDiskUpToDate(2);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_TRUE(Cached(2, 3)->HasField("old.wav"));
  }
  WriteDisk(2, 3, second, 2000);
  msgkit_test::LogCapture log(kLogInfo);
  scheduler_.EnsureQuilDiskUpToDate(2);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], "Re-reading Virtual Reelix disk file [" + DiskPath(2, 3) + "]");
  EXPECT_TRUE(Cached(2, 3)->HasField("new.wav"));
  // Together with the check above, this shows that a reload replaces the cached message and does
  // not merge into it.
  EXPECT_FALSE(Cached(2, 3)->HasField("old.wav"));
}

TEST_F(Zeb9VirtualDisksTest, BadFilesAreLoggedAndKeepTheOlderCopy) {
  MessageRef good = NewMessage();
  AddChild(good, "keep.wav", FileRecord(7));
  const std::vector<uint8_t> flat = Flat(*good.GetItem());

  // 70 levels of nesting: past the 64-level limit.
  MessageRef deep = NewMessage();
  // Each pass wraps the previous message in a new one, so the innermost is empty and 70 levels lie
  // around it.
  for (int i = 0; i < 70; ++i) {
    MessageRef outer = NewMessage();
    AddChild(outer, "d", deep);
    deep = outer;
  }
  // A good file padded with zeros to 4096 bytes, which exceeds the 1024 byte limit of its case.
  std::vector<uint8_t> big(flat);
  big.resize(4096, 0);

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    uint32_t limit;
  };
  const Case cases[] = {
      {"garbage", {'n', 'o', 't', ' ', 'a', ' ', 'm', 's', 'g'}, 0},
      {"empty", {}, 0},
      {"truncated", std::vector<uint8_t>(flat.begin(), flat.end() - 3), 0},
      {"too deep", Flat(*deep.GetItem()), 0},
      {"over the size limit", big, 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from an empty cache and a limit of 0, under which the good file loads.
    // Without the reset, an earlier case's limit or cached copy could carry over.
    scheduler_.ForgetVirtualDisks();
    scheduler_.SetMaxVirtualDiskFileBytes(0);
    WriteBytes(0, 0, flat, 1000);
    scheduler_.EnsureQuilDiskUpToDate(0);
    ASSERT_NE(Cached(0, 0), nullptr);

    scheduler_.SetMaxVirtualDiskFileBytes(c.limit);
    // The time must differ from the 1000 of the good copy; with an equal time the file would not
    // be read again and no error would appear.
    WriteBytes(0, 0, c.bytes, 2000);
    msgkit_test::LogCapture log(kLogError);
    scheduler_.EnsureQuilDiskUpToDate(0);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "Error reading file [" + DiskPath(0, 0) + "]!");
    // ASSERT stops the test here, as the next line dereferences the pointer.
    ASSERT_NE(Cached(0, 0), nullptr);
    EXPECT_TRUE(Cached(0, 0)->HasField("keep.wav"));
  }
}

// Opening a FIFO for reading normally waits until a writer appears. There is none here, so a
// blocking open would hang this test instead of failing it.
TEST_F(Zeb9VirtualDisksTest, RefusesAFifoOrFolderInPlaceOfADiskFileWithoutBlocking) {
  const std::string fifo = DiskPath(0, 1);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  written_.push_back(fifo);
  const std::string folder = DiskPath(0, 2);
  // The folder is not added to written_, since unlink() is for files. The test removes it itself
  // at the end, so that TearDown() finds the parent empty.
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);

  msgkit_test::LogCapture log(kLogError);
  scheduler_.EnsureQuilDiskUpToDate(0);
  const std::vector<std::string> expected = {"Error reading file [" + fifo + "]!", "Error reading file [" + folder + "]!"};
  EXPECT_EQ(log.lines, expected);
  EXPECT_TRUE(scheduler_.GetVirtualDiskCache().IsEmpty());
  (void)rmdir(folder.c_str());
}

TEST_F(Zeb9VirtualDisksTest, ReadsNothingOutsideAVirtualSystemOrTheUnitRange) {
  MessageRef disk = NewMessage();
  AddChild(disk, "a.wav", FileRecord(1));
  WriteDisk(0, 0, disk);
  // Both units lie just outside 0 to 255. In the 16-bit cache key, unit 256 would wrap around to
  // 0, the key of unit 0, disk 0.
  scheduler_.EnsureQuilDiskUpToDate(-1);
  scheduler_.EnsureQuilDiskUpToDate(256);
  EXPECT_TRUE(scheduler_.GetVirtualDiskCache().IsEmpty());

  // The valid file of unit 0 is still in place, so only the system type can keep the cache empty.
  ASSERT_EQ(scheduler_.SetLocalValueAt(kDisksSystemType, ControlPointValue(int32_t(3))), 0);
  ASSERT_FALSE(scheduler_.IsVirtualSystem());
  scheduler_.EnsureQuilDiskUpToDate(0);
  EXPECT_TRUE(scheduler_.GetVirtualDiskCache().IsEmpty());
}

TEST_F(Zeb9VirtualDisksTest, ForgetEmptiesTheCacheAndDropsReelixValuesSilently) {
  MessageRef disk = NewMessage();
  AddChild(disk, "a.wav", FileRecord(1));
  WriteDisk(0, 0, disk);
  scheduler_.EnsureQuilDiskUpToDate(0);
  ASSERT_EQ(scheduler_.SetLocalValueAt(kMediaPath, ControlPointValue("/x")), 0);
  ASSERT_EQ(scheduler_.SetLocalValueAt(kRecordingPath, ControlPointValue("/y")), 0);
  // Clears what the set-up above may have recorded, so the final check sees only deliveries made
  // by ForgetVirtualDisks().
  scheduler_.ClearRecords();

  scheduler_.ForgetVirtualDisks();
  EXPECT_TRUE(scheduler_.GetVirtualDiskCache().IsEmpty());
  EXPECT_FALSE(scheduler_.GetLocalValueTable().ContainsKey(kMediaPath));
  EXPECT_FALSE(scheduler_.GetLocalValueTable().ContainsKey(kRecordingPath));
  // Forgetting is selective: the system type stays, so the system remains virtual.
  EXPECT_TRUE(scheduler_.GetLocalValueTable().ContainsKey(kDisksSystemType));
  EXPECT_TRUE(scheduler_.deliveries.empty());
}

// ---- Entries that name no file ----

TEST_F(Zeb9VirtualDisksTest, EntriesWithoutAFileGetFixedNames) {
  struct Case {
    int32_t kind;
    const char* text;
    const char* name;
    int64_t length;
  };
  // Kinds 9 and 10 put the number from the text into the name and set the length to 4800; the
  // others leave the length alone. Text that is no number counts as 0, while a negative number
  // shows as "(unset)".
  const Case cases[] = {
      {2, "", "(Voice Detector)", 77}, {3, "", "(Train Speech)", 77},   {4, "", "(Train Music)", 77},
      {5, "", "(Sine Wave)", 77},      {6, "", "(Pink Noise)", 77},     {7, "", "(White Noise)", 77},
      {8, "", "(Square Wave)", 77},    {11, "", "(Train Silence)", 77}, {12, "", "(Triangle Wave)", 77},
      {13, "", "(Sawtooth Wave)", 77}, {14, "", "???", 77},             {-1, "", "???", 77},
      {9, "12", "Recall Cue #12", 4800},
      {10, "7", "Recall Subcue #7", 4800},
      {9, "-3", "Recall Cue #(unset)", 4800},
      {10, "x", "Recall Subcue #0", 4800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // 77 is a marker: finding it afterwards proves that the call did not touch the length.
    int64_t length = 77;
    String name;
    int32_t channels = 1;
    scheduler_.FindMediaFile(0, c.kind, String(c.text), length, name, channels);
    EXPECT_STREQ(name.Cstr(), c.name);
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(channels, 1);
  }
}

// ---- Resolving file names against the disks ----

class Zeb9VirtualDisksLookupTest : public Zeb9VirtualDisksTest {
 protected:
  // The base SetUp() must run first, as it creates the folder and makes the system virtual. Both
  // units are loaded here, so tests start with a filled cache; unit 2 gets no disks.
  void SetUp() override {
    Zeb9VirtualDisksTest::SetUp();
    // Unit 0, disk 0: A/x.wav (100, 2 ch).
    MessageRef d0 = NewMessage();
    MessageRef a = NewMessage();
    AddChild(a, "x.wav", FileRecord(100, 2));
    AddChild(d0, "A", a);
    WriteDisk(0, 0, d0);
    // Unit 0, disk 2: B/x.wav (200), y.wav (300, no channel count), z.wav (no length).
    MessageRef d2 = NewMessage();
    MessageRef b = NewMessage();
    AddChild(b, "x.wav", FileRecord(200));
    AddChild(d2, "B", b);
    AddChild(d2, "y.wav", FileRecord(300));
    // Has a channel count but no ".s", which shows that the length alone makes a record a file.
    MessageRef noLength = NewMessage();
    EXPECT_EQ(noLength.GetItem()->AppendInt8(".c", 2), 0);
    AddChild(d2, "z.wav", noLength);
    WriteDisk(0, 2, d2);
    // Unit 0, disk 3: E/q.wav without a length, then F/q.wav (400), G/q.wav (500).
    MessageRef d3 = NewMessage();
    const char* folders[] = {"E", "F", "G"};
    for (int i = 0; i < 3; ++i) {
      MessageRef f = NewMessage();
      // E gets an empty record; F gets 300 + 100 * 1 = 400 and G gets 300 + 100 * 2 = 500, so the
      // length tells which folder matched.
      AddChild(f, "q.wav", i == 0 ? NewMessage() : FileRecord(300 + 100 * i));
      AddChild(d3, folders[i], f);
    }
    WriteDisk(0, 3, d3);
    // Unit 1, disk 0: only1.wav (999).
    MessageRef other = NewMessage();
    AddChild(other, "only1.wav", FileRecord(999, 6));
    WriteDisk(1, 0, other);
    scheduler_.EnsureQuilDiskUpToDate(0);
    scheduler_.EnsureQuilDiskUpToDate(1);
  }

  struct Result {
    int64_t length;
    std::string name;
    int32_t channels;
  };
  Result Find(int32_t unit, int32_t kind, const char* file) {
    // These starting values double as the "not found" result: a failed look-up leaves 55, an empty
    // name and 1 channel.
    Result r{55, "", 1};
    String name;
    scheduler_.FindMediaFile(unit, kind, String(file), r.length, name, r.channels);
    r.name = name.Cstr();
    return r;
  }
};

TEST_F(Zeb9VirtualDisksLookupTest, ResolvesNamesThroughTheDefaultPaths) {
  struct Case {
    int32_t unit;
    int32_t kind;
    const char* file;
    int64_t length;
    const char* name;
    int32_t channels;
  };
  const Case cases[] = {
      {0, 0, "/mnt/scsi2/tapxaudio/y.wav", 300, "y.wav", 1},     // absolute: disk 2 only
      {0, 0, "/mnt/scsi0/tapxaudio/y.wav", 55, "", 1},           // y.wav is on disk 2
      {0, 0, "/mnt/scsi2/tapxaudio/B/x.wav", 200, "x.wav", 1},
      {0, 0, "/mnt/scsi*/tapxaudio/B/x.wav", 200, "x.wav", 1},
      {0, 0, "/mnt/scsi0/other/A/x.wav", 55, "", 1},             // third element is not tapxaudio
      {0, 0, "/media/scsi0/tapxaudio/A/x.wav", 55, "", 1},       // first element is not mnt
      {0, 0, "/mnt/scsi0/tapxaudio", 55, "", 1},                 // no path inside the disk
      {0, 0, "A/x.wav", 100, "x.wav", 2},                        // bare name: every disk
      {0, 0, "y.wav", 300, "y.wav", 1},
      {0, 0, "*/x.wav", 100, "x.wav", 2},                        // disk 0 before disk 2
      {0, 0, "*/q.wav", 400, "q.wav", 1},                        // E leads to nothing, F wins
      {0, 0, "z.wav", 55, "", 1},                                // no length: not a file
      {0, 0, "A", 55, "", 1},                                    // a folder is not a file
      {0, 0, "only1.wav", 55, "", 1},                            // another unit's disk
      {1, 0, "only1.wav", 999, "only1.wav", 6},
      {0, 1, "A/x.wav", 100, "x.wav", 2},                        // recording path
      {2, 0, "A/x.wav", 55, "", 1},                              // unit without disks
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.unit) + " " + std::to_string(c.kind) + " " + c.file);
    const Result r = Find(c.unit, c.kind, c.file);
    EXPECT_EQ(r.length, c.length);
    EXPECT_EQ(r.name, c.name);
    EXPECT_EQ(r.channels, c.channels);
  }
}

TEST_F(Zeb9VirtualDisksLookupTest, UsesAStringSearchPathInPlaceOfTheDefault) {
  // Colons separate the entries. The first names no disk and is passed over; the second limits the
  // search to disk 2, so A/x.wav on disk 0 is no longer found.
  ASSERT_EQ(scheduler_.SetLocalValueAt(kMediaPath, ControlPointValue("/tmp/none:/mnt/scsi2/tapxaudio")), 0);
  EXPECT_EQ(Find(0, 0, "A/x.wav").name, "");
  EXPECT_EQ(Find(0, 0, "B/x.wav").length, 200);
  EXPECT_EQ(Find(0, 1, "A/x.wav").length, 100);  // recording path still the default

  ASSERT_EQ(scheduler_.SetLocalValueAt(kRecordingPath, ControlPointValue("/mnt/scsi3/tapxaudio/G/")), 0);
  EXPECT_EQ(Find(0, 1, "A/x.wav").name, "");
  EXPECT_EQ(Find(0, 1, "q.wav").length, 500);

  // A media path that is not a string falls back to the default.
  ASSERT_EQ(scheduler_.SetLocalValueAt(kMediaPath, ControlPointValue(int32_t(4))), 0);
  EXPECT_EQ(Find(0, 0, "A/x.wav").length, 100);
}

TEST_F(Zeb9VirtualDisksLookupTest, FindDiskRecordNamesTheFileAndRefusesFolders) {
  const Message* disk = Cached(0, 2);
  ASSERT_NE(disk, nullptr);
  struct Case {
    const char* path;
    bool found;
    const char* name;
    int64_t length;
  };
  // Wildcards work here too: "?" stands for the single character "B". A path that goes on past a
  // file finds nothing, and the name stays empty on each failure.
  const Case cases[] = {
      {"y.wav", true, "y.wav", 300}, {"B/x.wav", true, "x.wav", 200}, {"?/x.wav", true, "x.wav", 200},
      {"B", false, "", 0},           {"z.wav", false, "", 0},         {"", false, "", 0},
      {"B/x.wav/more", false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    String name;
    const MessageRef record = Zeb9SubscriptionScheduler::FindDiskRecord(String(c.path), *disk, name);
    // ASSERT is needed because the found cases dereference the record below.
    ASSERT_EQ(record.GetItem() != nullptr, c.found);
    EXPECT_STREQ(name.Cstr(), c.name);
    if (!c.found) continue;
    int64_t length = 0;
    EXPECT_EQ(record.GetItem()->ReadInt64(".s", length), 0);
    EXPECT_EQ(length, c.length);
  }
  // An empty path: the message itself is the record.
  const MessageRef file = FileRecord(9);
  String name;
  // Comparing pointers shows that the very same message comes back, not a copy. The empty path
  // failed on the disk above because that message has no ".s" of its own.
  EXPECT_EQ(Zeb9SubscriptionScheduler::FindDiskRecord(String(), *file.GetItem(), name).GetItem(), file.GetItem());
}

}  // namespace
}  // namespace msgkit
