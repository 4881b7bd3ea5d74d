// SettingsStoreTest.cpp — settings keys and message files: round trips, zlib peer, safe replacement, locking between processes.
#include "util/SettingsStore.h"

#include "msgkit/system/SharedMemoryArea.h"
#include "msgkit/util/ByteBuffer.h"
#include "support/FolderEventCounter.h"
#include "support/LogCapture.h"
#include "windows/SettingsWriteCounter.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace msgkit {
namespace {

/// A temporary home folder for the test's process (HOME points at it while it lives).
class TemporaryHome {
 public:
  TemporaryHome() {
    char pattern[] = "/tmp/sonavo-home-XXXXXX";
    path_ = mkdtemp(pattern) != nullptr ? pattern : "";
    oldHome_ = getenv("HOME") != nullptr ? getenv("HOME") : "";
    setenv("HOME", path_.c_str(), 1);
  }
  ~TemporaryHome() {
    setenv("HOME", oldHome_.c_str(), 1);
    const std::string command = "rm -rf '" + path_ + "'";
    if (!path_.empty()) (void)system(command.c_str());
  }
  [[nodiscard]] const std::string& Path() const { return path_; }

 private:
  std::string path_;
  std::string oldHome_;
};

bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Fields in an order that a sorted or hashed store would not keep.
Message OrderedSample() {
  Message m(MakeTypeCode("pref"));
  EXPECT_EQ(m.AppendString("zeta", "last letter first"), 0);
  EXPECT_EQ(m.AppendInt32("alpha", 7), 0);
  EXPECT_EQ(m.AppendBool("multiprocess_enabled", true), 0);
  EXPECT_EQ(m.AppendString("middle", "x"), 0);
  return m;
}

std::vector<std::string> FieldNames(const Message& m) {
  std::vector<std::string> names;
  MessageFieldIterator it = m.IterateFieldNames();
  for (const String* name = it.NextName(); name != nullptr; name = it.NextName()) names.emplace_back(name->Cstr());
  return names;
}

Message BigMessage(uint32_t bytes, char fill) {
  Message m(MakeTypeCode("big!"));
  EXPECT_EQ(m.AppendString("text", std::string(bytes, fill).c_str()), 0);
  return m;
}

TEST(SettingsStoreTest, StoredKeyLoadsBackWithItsFieldOrder) {
  TemporaryHome home;
  const Message stored = OrderedSample();
  ASSERT_EQ(SaveMessageToRegistry("prefs", stored), 0);
  EXPECT_TRUE(Exists(home.Path() + "/Sonavo_Settings/Quil_Registry/key_prefs"));
  Message loaded;
  ASSERT_EQ(LoadMessageFromRegistry("prefs", loaded), 0);
  EXPECT_EQ(loaded.what, stored.what);
  EXPECT_TRUE(loaded == stored);
  EXPECT_EQ(FieldNames(loaded), (std::vector<std::string>{"zeta", "alpha", "multiprocess_enabled", "middle"}));
}

TEST(SettingsStoreTest, LoadingAMissingKeyFailsAndCreatesNothing) {
  TemporaryHome home;
  Message loaded;
  EXPECT_EQ(LoadMessageFromRegistry("prefs", loaded), -1);
  EXPECT_FALSE(Exists(home.Path() + "/Sonavo_Settings"));
}

Message Titled(const char* title) {
  Message m(MakeTypeCode("ovw@"));
  EXPECT_EQ(m.AppendString("ctitle", title), 0);
  return m;
}

std::string TitleOf(const Message& m) {
  String title;
  return m.ReadString("ctitle", title) == 0 ? std::string(title.Cstr()) : std::string("<none>");
}

TEST(SettingsStoreTest, HeldKeysAreReadFromMemoryAndWrittenOnceWithTheirLastMessage) {
  // What reaches the disk for key "state" when the actions run in turn and the held keys
  // are written at the end.
  struct Case {
    const char* name;
    std::vector<std::string> actions;  // "hold:<title>" or "save:<title>"
    const char* onDisk;
    int writes;  // of the key in all
  };
  const Case cases[] = {
      {"last hold wins", {"hold:one", "hold:two", "hold:three"}, "three", 1},
      {"a save drops the older hold", {"hold:one", "save:two"}, "two", 1},
      {"a hold after a save is written", {"save:one", "hold:two"}, "two", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryHome home;
    const std::string file = home.Path() + "/Sonavo_Settings/Quil_Registry/key_state";
    ASSERT_EQ(SaveMessageToRegistry("other", Titled("made the folders")), 0);
    msgkit_test::SettingsWriteCounter writes("state");
    ASSERT_TRUE(writes.Ok());
    int saves = 0;
    for (const std::string& action : c.actions) {
      const std::string title = action.substr(5);
      if (action.rfind("hold:", 0) == 0) {
        ASSERT_EQ(HoldRegistryKey("state", Titled(title.c_str())), 0);
        EXPECT_TRUE(HasHeldRegistryKeys());
      } else {
        ASSERT_EQ(SaveMessageToRegistry("state", Titled(title.c_str())), 0);
        saves++;
      }
      Message loaded;  // a load sees the last message, held or saved
      ASSERT_EQ(LoadMessageFromRegistry("state", loaded), 0);
      EXPECT_EQ(TitleOf(loaded), title);
    }
    EXPECT_EQ(Exists(file), saves > 0);  // nothing held reached the disk yet
    EXPECT_EQ(writes.Count(), saves);
    EXPECT_EQ(WriteHeldRegistryKeys(), 0);
    EXPECT_FALSE(HasHeldRegistryKeys());
    EXPECT_EQ(writes.Count(), c.writes);
    Message onDisk;
    ASSERT_EQ(LoadMessageFromFile(file.c_str(), onDisk), 0);
    EXPECT_EQ(TitleOf(onDisk), c.onDisk);
  }
}

TEST(SettingsStoreTest, HeldKeysOfSeveralNamesAreAllWritten) {
  TemporaryHome home;
  const char* const keys[] = {"wintype_1", "prefs", "wintype_2"};
  for (const char* key : keys) ASSERT_EQ(HoldRegistryKey(key, Titled(key)), 0);
  EXPECT_EQ(WriteHeldRegistryKeys(), 0);
  for (const char* key : keys) {
    SCOPED_TRACE(key);
    Message onDisk;
    ASSERT_EQ(LoadMessageFromFile((home.Path() + "/Sonavo_Settings/Quil_Registry/key_" + key).c_str(), onDisk), 0);
    EXPECT_EQ(TitleOf(onDisk), key);
  }
  // A held key whose write fails is reported, logged, and not held any more.
  ASSERT_EQ(HoldRegistryKey("prefs", Titled("blocked")), 0);
  const std::string command = "rm -rf '" + home.Path() + "/Sonavo_Settings' && touch '" + home.Path() + "/Sonavo_Settings'";
  ASSERT_EQ(system(command.c_str()), 0);
  msgkit_test::LogCapture log(kLogWarning);
  EXPECT_EQ(WriteHeldRegistryKeys(), -1);
  EXPECT_EQ(log.lines.size(), 1u);
  EXPECT_FALSE(HasHeldRegistryKeys());
}

// Writes `message` flattened into `file` (made when missing) without replacing it.
void WriteInPlace(const std::string& file, const Message& message) {
  std::vector<uint8_t> bytes(message.FlattenedSize());
  message.Flatten(bytes.data());
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  close(fd);
}

TEST(SettingsStoreTest, AKeyReadBeforeIsReadAgainOnlyWhenItsFileChanged) {
  // Each change happens to a key whose file settled and was read (and kept); the next load
  // must see it. Titles of one length keep the file's size.
  enum class Change : uint8_t { kNone, kSavedAgain, kRewrittenInPlace, kRewrittenWithOldTimes, kRenamedOver, kRemoved };
  struct Case {
    const char* name;
    Change change;
    const char* expected;  // null: the load fails
  };
  const Case cases[] = {
      {"unchanged", Change::kNone, "aaaa"},
      {"saved again by the store", Change::kSavedAgain, "bbbb"},
      {"rewritten in place by another program", Change::kRewrittenInPlace, "bbbb"},
      {"rewritten in place, times put back", Change::kRewrittenWithOldTimes, "bbbb"},
      {"replaced by a file made earlier", Change::kRenamedOver, "bbbb"},
      {"removed", Change::kRemoved, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryHome home;
    const std::string folder = home.Path() + "/Sonavo_Settings/Quil_Registry";
    const std::string file = folder + "/key_k";
    ASSERT_EQ(SaveMessageToRegistry("k", Titled("aaaa")), 0);
    const std::string earlier = folder + "/made_earlier";
    if (c.change == Change::kRenamedOver) WriteInPlace(earlier, Titled("bbbb"));
    struct stat before;
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));  // older than the file clock's step
    msgkit_test::FolderEventCounter opens(folder, IN_OPEN, [](const std::string& name) { return name == "key_k"; });
    ASSERT_TRUE(opens.Ok());
    Message loaded;
    ASSERT_EQ(LoadMessageFromRegistry("k", loaded), 0);
    ASSERT_EQ(LoadMessageFromRegistry("k", loaded), 0);
    EXPECT_EQ(TitleOf(loaded), "aaaa");
    EXPECT_EQ(opens.Count(), 1);  // the second load found the file unchanged
    switch (c.change) {
      case Change::kNone: break;
      case Change::kSavedAgain: ASSERT_EQ(SaveMessageToRegistry("k", Titled("bbbb")), 0); break;
      case Change::kRewrittenInPlace: WriteInPlace(file, Titled("bbbb")); break;
      case Change::kRewrittenWithOldTimes: {
        WriteInPlace(file, Titled("bbbb"));
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
        break;
      }
      case Change::kRenamedOver: ASSERT_EQ(rename(earlier.c_str(), file.c_str()), 0); break;
      case Change::kRemoved: ASSERT_EQ(unlink(file.c_str()), 0); break;
    }
    Message after;
    if (c.expected == nullptr) {
      EXPECT_EQ(LoadMessageFromRegistry("k", after), -1);
    } else {
      ASSERT_EQ(LoadMessageFromRegistry("k", after), 0);
      EXPECT_EQ(TitleOf(after), c.expected);
    }
  }
}

TEST(SettingsStoreTest, FailedStoreNamesTheKeyFileAndTheFailedStep) {
  TemporaryHome home;
  // A plain file where the settings folder belongs: the store folder cannot be made.
  { std::ofstream blocker(home.Path() + "/Sonavo_Settings"); }
  msgkit_test::LogCapture log(kLogWarning);
  EXPECT_EQ(SaveMessageToRegistry("prefs", OrderedSample()), -1);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("SaveMessageToRegistry:  Couldn't save registry key [key_prefs], function GetSettingsFolder failed!"),
            std::string::npos)
      << log.lines[0];
}

TEST(SettingsStoreTest, FilesOfEachLevelReadBack) {
  TemporaryHome home;
  const Message stored = BigMessage(20000, 'q');
  for (const int32_t level : {0, 1, 6, 9}) {
    SCOPED_TRACE(level);
    const std::string path = home.Path() + "/level" + std::to_string(level) + ".quilLayout";
    ASSERT_EQ(SaveMessageToFile(path.c_str(), stored, level), 0);
    Message loaded;
    ASSERT_EQ(LoadMessageFromFile(path.c_str(), loaded), 0);
    EXPECT_TRUE(loaded == stored);
    // 20,000 equal letters shrink to a few hundred bytes once compressed.
    if (level > 0) EXPECT_LT(ReadFile(path).size(), 1000u);
  }
}

TEST(SettingsStoreTest, PythonZlibInflatesALevel9FileAfterItsHeader) {
  TemporaryHome home;
  const Message stored = BigMessage(5000, 'z');
  const std::string path = home.Path() + "/nine.quilProject";
  const std::string plainPath = home.Path() + "/plain.bin";
  ASSERT_EQ(SaveMessageToFile(path.c_str(), stored, 9), 0);
  ASSERT_EQ(SaveMessageToFile(plainPath.c_str(), stored, 0), 0);
  // The header is the magic 'zlic' and the expanded size, both little-endian 32-bit
  // numbers (so the file starts "cilz"); the rest is a zlib
  // stream (ended by a sync flush, hence decompressobj rather than zlib.decompress).
  const std::string script = std::string(SONAVO_PYTHON3) +
                             " -c \"import sys,zlib,struct\n"
                             "d=open(sys.argv[1],'rb').read()\n"
                             "assert d[:4]==b'cilz', d[:4]\n"
                             "n=struct.unpack('<i',d[4:8])[0]\n"
                             "out=zlib.decompressobj().decompress(d[8:])\n"
                             "assert len(out)==n, (len(out), n)\n"
                             "assert out==open(sys.argv[2],'rb').read()\n\" '" +
                             path + "' '" + plainPath + "'";
  EXPECT_EQ(system(script.c_str()), 0);
}

TEST(SettingsStoreTest, UnreadableFilesAreRefused) {
  TemporaryHome home;
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"Empty", ""},
      {"NotAMessage", "hello, world"},
      // "zlic" claiming 16 bytes, then data that is no zlib stream.
      {"DamagedZlibBlock", std::string("zlic\x10\x00\x00\x00garbage!", 16)},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const std::string path = home.Path() + "/" + row.name;
    { std::ofstream(path, std::ios::binary) << row.bytes; }
    Message loaded;
    EXPECT_EQ(LoadMessageFromFile(path.c_str(), loaded), -1);
  }
  Message loaded;
  EXPECT_EQ(LoadMessageFromFile((home.Path() + "/missing").c_str(), loaded), -1);
}

TEST(SettingsStoreTest, FailedWriteKeepsTheOldFileWhole) {
  TemporaryHome home;
  const std::string path = home.Path() + "/show.quilLayout";
  ASSERT_EQ(SaveMessageToFile(path.c_str(), OrderedSample(), 0), 0);
  const std::string before = ReadFile(path);
  // A file-size limit below the new message makes its write fail part-way.
  signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit small = old;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int32_t result = SaveMessageToFile(path.c_str(), BigMessage(100000, 'w'), 0);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(ReadFile(path), before);
  Message loaded;
  ASSERT_EQ(LoadMessageFromFile(path.c_str(), loaded), 0);
  EXPECT_TRUE(loaded == OrderedSample());
}

// Writers of one store take turns on the lock in its folder; a lock held anywhere else
// (the per-user named "Quil_Registry" area, which every store of the user once shared)
// never makes a save wait.
TEST(SettingsStoreTest, SavesWaitOnlyForTheLockOfTheirOwnStore) {
  TemporaryHome home;
  const Message sample = OrderedSample();
  ASSERT_EQ(SaveMessageToRegistry("prefs", sample), 0);  // makes the store and its lock
  using namespace std::chrono_literals;
  {
    SharedMemoryArea other;
    ASSERT_EQ(other.Open("Quil_Registry", 1, true), 0);
    auto save = std::async(std::launch::async, [&] { return SaveMessageToRegistry("prefs", sample); });
    const bool finished = save.wait_for(20s) == std::future_status::ready;  // fail-safe only
    other.Close();
    ASSERT_TRUE(finished);
    EXPECT_EQ(save.get(), 0);
  }
  const std::string lockPath = home.Path() + "/Sonavo_Settings/Quil_Registry/.lock";
  const int held = open(lockPath.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  auto save = std::async(std::launch::async, [&] { return SaveMessageToRegistry("prefs", sample); });
  EXPECT_EQ(save.wait_for(100ms), std::future_status::timeout);  // still waiting for its turn
  close(held);
  EXPECT_EQ(save.get(), 0);
}

TEST(SettingsStoreTest, ReaderNeverSeesAHalfWrittenKeyWhileTwoProcessesWrite) {
  TemporaryHome home;
  constexpr int kRounds = 150;
  const Message small = BigMessage(100, 'a');
  const Message large = BigMessage(300000, 'b');  // several writes each
  ASSERT_EQ(SaveMessageToRegistry("shared", small), 0);
  std::vector<pid_t> writers;
  for (int w = 0; w < 2; ++w) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int i = 0; i < kRounds; ++i) {
        if (SaveMessageToRegistry(((i + w) % 2 == 0) ? "shared" : "other", (i % 2 == 0) ? large : small) != 0) _exit(1);
      }
      _exit(0);
    }
    writers.push_back(pid);
  }
  int whole = 0;
  for (int i = 0; i < kRounds; ++i) {
    Message loaded;
    ASSERT_EQ(LoadMessageFromRegistry("shared", loaded), 0) << "read " << i;
    ASSERT_TRUE(loaded == small || loaded == large) << "read " << i;
    ++whole;
  }
  for (const pid_t pid : writers) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(whole, kRounds);
}

}  // namespace
}  // namespace msgkit
