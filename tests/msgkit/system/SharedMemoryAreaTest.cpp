// SharedMemoryAreaTest.cpp — named shared-memory areas across processes: contents, locking, removal.
#include "msgkit/system/SharedMemoryArea.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using msgkit::SharedMemoryArea;

// Gives every test its own private folder through XDG_RUNTIME_DIR, so areas of one
// test (or of a parallel run) never meet those of another.
class SharedMemoryAreaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The old value is copied because setenv below may invalidate the pointer from getenv.
    // hadRuntime_ keeps unset apart from set but empty, so TearDown can remove the variable rather
    // than leave it empty.
    const char* current = getenv("XDG_RUNTIME_DIR");
    hadRuntime_ = current != nullptr;
    if (hadRuntime_) savedRuntime_ = current;
    // mkdtemp writes the unique name over the six X characters, so this must be a writable array
    // and scratch_ may copy it only afterwards.
    char pattern[] = "/tmp/h6-area-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    scratch_ = pattern;
    setenv("XDG_RUNTIME_DIR", scratch_.c_str(), 1);
  }
  void TearDown() override {
    if (hadRuntime_) {
      setenv("XDG_RUNTIME_DIR", savedRuntime_.c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
    const std::string command = "rm -rf '" + scratch_ + "'";
    (void)system(command.c_str());  // best effort cleanup of the scratch folder
  }

  // Spells out the path an area is expected to use: "held" gives scratch_ + "/sonavo/held__file".
  // The first test compares it with FilePath(), and the others rely on it to probe, plant or look
  // for the file.
  std::string BackingPath(const char* name) const {
    return scratch_ + "/sonavo/" + name + "__file";
  }

  std::string scratch_;

 private:
  std::string savedRuntime_;
  bool hadRuntime_ = false;
};

// True when someone else's open of `path` holds the lock (probed without waiting).
bool IsLockedElsewhere(const std::string& path) {
  // A flock lock belongs to the open file, not to the process, so this fresh open competes even
  // with an area held by the calling process. A file that cannot be opened counts as not locked.
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  // Only EWOULDBLOCK means that another holder exists; other flock errors read as not held. If the
  // probe gets the lock itself, the close below drops it again.
  const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return held;
}

// Waits for a child and returns its exit code (-1 when it did not exit normally).
int WaitForExitCode(pid_t child) {
  int status = 0;
  // A child ended by a signal has no exit code. It gives -1, which no real exit code (0 to 255)
  // can equal.
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST_F(SharedMemoryAreaTest, FirstOpenCreatesPrivateBackingFileAndStaysLocked) {
  SharedMemoryArea area;
  // With true as the last argument the area comes back already locked for writing; tests that pass
  // false get it unlocked.
  ASSERT_EQ(area.Open("Quil_Registry", 64, true), 0);
  EXPECT_TRUE(area.IsCreatedHere());
  EXPECT_TRUE(area.IsLocked());
  EXPECT_FALSE(area.IsLockedReadOnly());
  EXPECT_EQ(area.AreaSize(), 64u);
  ASSERT_NE(area.AreaPointer(), nullptr);
  EXPECT_EQ(area.Lock(false), -1);  // locks are not counted
  EXPECT_STREQ(area.AreaName().Cstr(), "Quil_Registry");
  EXPECT_EQ(std::string(area.FilePath().Cstr()), BackingPath("Quil_Registry"));

  struct stat info;
  // lstat does not follow links, so a symlink in place of the backing file would fail the S_ISREG
  // check.
  ASSERT_EQ(lstat(BackingPath("Quil_Registry").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(lstat((scratch_ + "/sonavo").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(SharedMemoryAreaTest, ReopenWithSizeZeroMapsStoredContents) {
  {
    SharedMemoryArea area;
    ASSERT_EQ(area.Open("Simframe-2", 300, true), 0);
    // 296 + 4 = 300, so these are the last four bytes of the area. Finding them again shows that
    // the full length was kept. The inner scope closes this area first, so the text must come from
    // the backing file.
    memcpy(area.AreaPointer() + 296, "tail", 4);
  }
  SharedMemoryArea again;
  // Size 0 means "use the size of the existing file", here 300; without a file it is an error, as
  // the next test shows.
  ASSERT_EQ(again.Open("Simframe-2", 0, false), 0);
  EXPECT_FALSE(again.IsCreatedHere());
  EXPECT_FALSE(again.IsLocked());
  ASSERT_EQ(again.AreaSize(), 300u);
  EXPECT_EQ(memcmp(again.AreaPointer() + 296, "tail", 4), 0);
}

TEST_F(SharedMemoryAreaTest, SizeZeroWithoutBackingFileFailsAndLeavesNoFile) {
  SharedMemoryArea area;
  EXPECT_EQ(area.Open("absent", 0, false), -1);
  EXPECT_EQ(area.AreaPointer(), nullptr);
  EXPECT_EQ(area.AreaSize(), 0u);
  EXPECT_FALSE(area.IsLocked());
  EXPECT_STREQ(area.AreaName().Cstr(), "");
  EXPECT_NE(access(BackingPath("absent").c_str(), F_OK), 0);
}

TEST_F(SharedMemoryAreaTest, RefusesNamesThatLeaveThePrivateFolder) {
  const char* kNames[] = {"..", ".", "../outside", "a/b", "/tmp/h6-absolute"};
  for (const char* name : kNames) {
    SCOPED_TRACE(name);
    SharedMemoryArea area;
    EXPECT_EQ(area.Open(name, 16, false), -1);
    EXPECT_EQ(area.AreaSize(), 0u);
  }
  // From the folder scratch_/sonavo, the name "../outside" would lead to this path, so a file here
  // would mean the name had been followed.
  EXPECT_NE(access((scratch_ + "/outside__file").c_str(), F_OK), 0);
  EXPECT_NE(access("/tmp/h6-absolute__file", F_OK), 0);
}

TEST_F(SharedMemoryAreaTest, UnnamedAreaIsNamedByTheClock) {
  SharedMemoryArea area;
  // A null name asks the area to choose one; the checks below accept only digits.
  ASSERT_EQ(area.Open(nullptr, 8, false), 0);
  const std::string name = area.AreaName().Cstr();
  ASSERT_FALSE(name.empty());
  EXPECT_EQ(name.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(access(BackingPath(name.c_str()).c_str(), F_OK), 0);
}

TEST_F(SharedMemoryAreaTest, NeverFollowsPlantedSymlink) {
  // Another local user could plant a link where the backing file goes; writes through
  // it would land in a file of the victim's choosing.
  const std::string victim = scratch_ + "/victim";
  const int fd = open(victim.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "precious", 8), 8);
  close(fd);
  {
    SharedMemoryArea setup;  // creates the private folder
    ASSERT_EQ(setup.Open("other", 8, false), 0);
  }
  // The link can only be made once the sonavo folder exists, which is why another area is opened
  // first.
  ASSERT_EQ(symlink(victim.c_str(), BackingPath("Quil_Registry").c_str()), 0);

  SharedMemoryArea area;
  errno = 0;
  // The size asked for, 4096, differs from the victim's 8 bytes, so a resize made through the link
  // would show in st_size below. ELOOP is the error open gives when O_NOFOLLOW meets a link.
  EXPECT_EQ(area.Open("Quil_Registry", 4096, true), -1);
  EXPECT_EQ(errno, ELOOP);
  EXPECT_FALSE(area.IsLocked());
  struct stat info;
  ASSERT_EQ(stat(victim.c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 8);
}

TEST_F(SharedMemoryAreaTest, ProcessesSeeEachOthersWrites) {
  SharedMemoryArea area;
  ASSERT_EQ(area.Open("tables", 64, false), 0);
  ASSERT_EQ(area.Lock(false), 0);
  strcpy(reinterpret_cast<char*>(area.AreaPointer()), "from parent");
  area.Unlock();

  const pid_t child = fork();
  if (child == 0) {
    // The child opens the area itself, because a descriptor inherited through fork would share the
    // parent's lock instead of competing with it. It leaves by _exit, which skips the test
    // program's exit handlers, and its codes tell the failures apart: 2 open or first lock, 3
    // write lock, 4 text not seen.
    SharedMemoryArea mine;
    if (mine.Open("tables", 0, false) != 0 || mine.Lock(true) != 0) _exit(2);
    const bool sawParent = strcmp(reinterpret_cast<char*>(mine.AreaPointer()), "from parent") == 0;
    mine.Unlock();
    if (mine.Lock(false) != 0) _exit(3);
    // The parent's text takes 12 bytes with its terminator, so offset 32 leaves it intact and both
    // texts fit in the 64 bytes.
    strcpy(reinterpret_cast<char*>(mine.AreaPointer()) + 32, "from child");
    mine.Unlock();
    _exit(sawParent ? 0 : 4);
  }
  ASSERT_GT(child, 0);
  ASSERT_EQ(WaitForExitCode(child), 0);
  ASSERT_EQ(area.Lock(true), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(area.AreaPointer()) + 32, "from child");
  area.Unlock();
}

TEST_F(SharedMemoryAreaTest, LockSerialisesReadModifyWriteAcrossProcesses) {
  constexpr int kProcesses = 4;
  constexpr int kRounds = 300;
  SharedMemoryArea area;
  ASSERT_EQ(area.Open("counter", sizeof(uint32_t), true), 0);
  memset(area.AreaPointer(), 0, sizeof(uint32_t));
  // Open left the area locked while the counter was cleared. The lock must go before the children
  // start, since they need it while the parent only waits for them to exit.
  area.Unlock();

  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i) {
    const pid_t child = fork();
    if (child == 0) {
      SharedMemoryArea mine;
      if (mine.Open("counter", 0, false) != 0) _exit(2);
      for (int round = 0; round < kRounds; ++round) {
        if (mine.Lock(false) != 0) _exit(3);
        // Read, give way, write: without a lock that excludes other processes,
        // increments get lost.
        volatile uint32_t* counter = reinterpret_cast<volatile uint32_t*>(mine.AreaPointer());
        const uint32_t seen = *counter;
        sched_yield();
        *counter = seen + 1;
        mine.Unlock();
      }
      _exit(0);
    }
    ASSERT_GT(child, 0);
    children.push_back(child);
  }
  for (pid_t child : children) EXPECT_EQ(WaitForExitCode(child), 0);
  uint32_t total = 0;
  // This mapping was made before the children ran, so the total of 4 * 300 = 1200 also shows that
  // their writes reach existing mappings. No lock is needed, as every child has been waited for.
  memcpy(&total, area.AreaPointer(), sizeof(total));
  EXPECT_EQ(total, static_cast<uint32_t>(kProcesses * kRounds));
}

TEST_F(SharedMemoryAreaTest, KilledHolderReleasesTheLock) {
  // The pipe holds the parent back until the child has tried to take the lock: 'L' reports that it
  // holds it, 'F' that the open failed.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    SharedMemoryArea mine;
    char report = 'F';
    if (mine.Open("held", 32, true) == 0) {
      strcpy(reinterpret_cast<char*>(mine.AreaPointer()), "half-written");
      report = 'L';
    }
    (void)!write(ready[1], &report, 1);
    for (;;) pause();  // dies holding the lock
  }
  ASSERT_GT(child, 0);
  // With the parent's write end closed, a child that dies without reporting makes the read return
  // 0 instead of blocking for good.
  close(ready[1]);
  char report = 0;
  const ssize_t got = read(ready[0], &report, 1);
  close(ready[0]);
  // Probed while the child is still alive, but checked only after it has been killed and reaped.
  const bool heldElsewhere = IsLockedElsewhere(BackingPath("held"));
  // Killed before any assertion can end the test, so it never outlives it.
  ASSERT_EQ(kill(child, SIGKILL), 0);
  // Once the child is reaped its descriptors are closed, so the open below does not race with its
  // exit.
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  ASSERT_EQ(got, 1);
  ASSERT_EQ(report, 'L');
  EXPECT_TRUE(heldElsewhere);

  // Waits without limit: this would hang (and time out) if the lock had survived.
  SharedMemoryArea area;
  ASSERT_EQ(area.Open("held", 0, true), 0);
  EXPECT_FALSE(area.IsCreatedHere());
  EXPECT_STREQ(reinterpret_cast<char*>(area.AreaPointer()), "half-written");
}

TEST_F(SharedMemoryAreaTest, HeldLockExcludesOtherProcesses) {
  SharedMemoryArea area;
  ASSERT_EQ(area.Open("busy", 16, true), 0);
  const pid_t child = fork();
  // The child inherits the area, but the probe opens the file anew and so meets the parent's lock.
  if (child == 0) _exit(IsLockedElsewhere(BackingPath("busy")) ? 0 : 3);
  ASSERT_GT(child, 0);
  EXPECT_EQ(WaitForExitCode(child), 0);
  area.Unlock();
  EXPECT_FALSE(IsLockedElsewhere(BackingPath("busy")));
}

TEST_F(SharedMemoryAreaTest, DeleteAreaRemovesFileOnlyWhenNoOneElseUsesIt) {
  SharedMemoryArea first;
  SharedMemoryArea second;
  ASSERT_EQ(first.Open("doomed", 16, false), 0);
  ASSERT_EQ(second.Open("doomed", 0, false), 0);

  EXPECT_EQ(first.DeleteArea(), -1);  // second still has the area open
  // The failed delete still closes the caller's own area. That leaves second as the only user, so
  // its delete succeeds.
  EXPECT_EQ(first.AreaSize(), 0u);
  EXPECT_EQ(access(BackingPath("doomed").c_str(), F_OK), 0);
  EXPECT_EQ(second.Lock(false), 0);  // the lock was given back
  EXPECT_EQ(second.DeleteArea(), 0);
  EXPECT_NE(access(BackingPath("doomed").c_str(), F_OK), 0);
}

TEST_F(SharedMemoryAreaTest, DeleteAreaRemovesBackingFile) {
  SharedMemoryArea area;
  EXPECT_EQ(area.DeleteArea(), -1);  // closed: nothing to delete
  ASSERT_EQ(area.Open("doomed", 16, false), 0);
  // A read lock held by the caller does not stop the delete, which also gives the lock up.
  ASSERT_EQ(area.Lock(true), 0);
  EXPECT_EQ(area.DeleteArea(), 0);
  EXPECT_EQ(area.AreaSize(), 0u);
  EXPECT_FALSE(area.IsLocked());
  EXPECT_NE(access(BackingPath("doomed").c_str(), F_OK), 0);

  SharedMemoryArea fresh;
  ASSERT_EQ(fresh.Open("doomed", 16, false), 0);
  // The same name now makes a new file, which confirms that the old one was really gone.
  EXPECT_TRUE(fresh.IsCreatedHere());
}

}  // namespace
