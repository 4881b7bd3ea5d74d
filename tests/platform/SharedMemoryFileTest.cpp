// SharedMemoryFileTest.cpp — backing files of shared memory: safe opening, cross-process locking, removal.
#include "platform/SharedMemoryFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Lets several openers compete for one scratch file, within a process and across fork, and checks
// who gets the lock and what the others see. An opener calls OpenLocked, which returns with the
// lock held, then Map, which gives a new file its size; Unlock lets the next opener in while the
// file stays open. StartLockHolder provides an opener in another process that keeps the lock until
// it is killed. RemoveLocked ends the file's life and depends on nobody else having it open.
constexpr auto kDeadline = std::chrono::seconds(10);

// Gives each test a fresh folder and a path_ in it where nothing exists yet, so a test decides
// what the first open finds there.
class SharedMemoryFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/h6-shmfile-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    path_ = folder_ + "/area__file";
  }
  void TearDown() override {
    const std::string command = "rm -rf '" + folder_ + "'";
    (void)system(command.c_str());  // best effort cleanup of the scratch folder
  }

  // Forks a child that opens the same file (taking its lock), optionally writes `byte`
  // at offset 0 of a one-page map, reports on a pipe and then waits to be killed.
  // Only system calls and the class under test run in the child.
  pid_t StartLockHolder(char byte) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
      close(ready[0]);
      platform::SharedMemoryFile file;
      bool created = false;
      // Failure is the default; only a lock and a map together turn the report into 'L'.
      char report = 'F';
      if (file.OpenLocked(path_.c_str(), true, &created) == 0 && file.Map(4096) == 0) {
        // Written before the report, so once the parent has read 'L' the byte is already in the
        // file's shared pages.
        static_cast<char*>(file.Data())[0] = byte;
        report = 'L';
      }
      (void)!write(ready[1], &report, 1);
      // Never returning keeps the lock held and stops the child from running on into the forked
      // copy of the test program. The caller has to kill and reap it.
      for (;;) pause();
    }
    // The parent's copy of the write end must go before the read: if the child died without
    // reporting, the read would otherwise wait forever instead of returning 0.
    close(ready[1]);
    char report = 0;
    const ssize_t got = read(ready[0], &report, 1);
    close(ready[0]);
    if (got != 1 || report != 'L') {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
      return -1;
    }
    return child;
  }

  std::string folder_, path_;
};

TEST_F(SharedMemoryFileTest, CreatesPrivateFileAndReportsItNew) {
  platform::SharedMemoryFile file;
  bool created = false;
  ASSERT_EQ(file.OpenLocked(path_.c_str(), true, &created), 0);
  EXPECT_TRUE(created);
  EXPECT_TRUE(file.IsLocked());
  // The file gets exactly the size asked for, 100 bytes, and is not rounded up to a page.
  ASSERT_EQ(file.Map(100), 0);
  struct stat info;
  ASSERT_EQ(stat(path_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_size, 100);
  file.Close();

  platform::SharedMemoryFile again;
  // `created` is still true from the first open, so the check below also shows that this call sets
  // it to false.
  ASSERT_EQ(again.OpenLocked(path_.c_str(), false, &created), 0);
  EXPECT_FALSE(created);  // sized by the first opener: its contents are already set up
}

TEST_F(SharedMemoryFileTest, RefusesWhatIsNotOurRegularFile) {
  const std::string target = folder_ + "/target";
  int fd = open(target.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  // These four bytes reveal afterwards whether an open through the link truncated or resized the
  // target.
  ASSERT_EQ(write(fd, "keep", 4), 4);
  close(fd);

  struct Case {
    const char* name;
    int (*plant)(const std::string& path, const std::string& target);
  };
  const Case kCases[] = {
      {"SymlinkToFile", [](const std::string& p, const std::string& t) { return symlink(t.c_str(), p.c_str()); }},
      {"DanglingSymlink",
       [](const std::string& p, const std::string& t) { return symlink((t + ".new").c_str(), p.c_str()); }},
      {"Directory", [](const std::string& p, const std::string&) { return mkdir(p.c_str(), 0700); }},
      {"Fifo", [](const std::string& p, const std::string&) { return mkfifo(p.c_str(), 0600); }},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(row.plant(path_, target), 0);
    platform::SharedMemoryFile file;
    bool created = false;
    // Creating is allowed here on purpose: an open that followed the dangling link would make
    // `target.new`, which the last check looks for.
    EXPECT_EQ(file.OpenLocked(path_.c_str(), true, &created), -1);
    EXPECT_FALSE(file.IsOpen());
    (void)unlink(path_.c_str());
    (void)rmdir(path_.c_str());
  }
  // Nothing was written or created through the links.
  struct stat info;
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 4);
  EXPECT_NE(access((target + ".new").c_str(), F_OK), 0);
}

TEST_F(SharedMemoryFileTest, NarrowsModeOfExistingFile) {
  int fd = open(path_.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  // fchmod is not subject to the umask, unlike the mode given to open, so the file really is 0666
  // before the class opens it.
  ASSERT_EQ(fchmod(fd, 0666), 0);
  close(fd);
  platform::SharedMemoryFile file;
  bool created = false;
  ASSERT_EQ(file.OpenLocked(path_.c_str(), false, &created), 0);
  struct stat info;
  ASSERT_EQ(stat(path_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(SharedMemoryFileTest, LockIsReleasedWhenHolderIsKilled) {
  const pid_t holder = StartLockHolder('x');
  ASSERT_GT(holder, 0);

  ASSERT_EQ(kill(holder, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(holder, &status, 0), holder);
  // Confirms that the child died holding the lock and did not exit in some orderly way.
  ASSERT_TRUE(WIFSIGNALED(status));

  // Would wait forever if the dead holder's lock had survived it.
  platform::SharedMemoryFile file;
  bool created = true;
  ASSERT_EQ(file.OpenLocked(path_.c_str(), false, &created), 0);
  EXPECT_FALSE(created);
  ASSERT_EQ(file.Map(4096), 0);
  EXPECT_EQ(static_cast<char*>(file.Data())[0], 'x');  // the dead holder's write persists
}

TEST_F(SharedMemoryFileTest, LiveHolderExcludesOthersUntilKilled) {
  // Make the file first so that we can hold it open while the child owns the lock.
  {
    platform::SharedMemoryFile maker;
    bool created = false;
    ASSERT_EQ(maker.OpenLocked(path_.c_str(), true, &created), 0);
    ASSERT_EQ(maker.Map(4096), 0);
  }
  platform::SharedMemoryFile file;
  bool created = false;
  ASSERT_EQ(file.OpenLocked(path_.c_str(), false, &created), 0);
  // The order matters: OpenLocked waits for the lock, so this opener has to be in before the child
  // starts, then let go of the lock but keep the file open.
  file.Unlock();

  const pid_t holder = StartLockHolder('y');
  ASSERT_GT(holder, 0);
  errno = 0;
  EXPECT_EQ(file.TryLock(), -1);
  EXPECT_EQ(errno, EWOULDBLOCK);
  // Mapping works without the lock. The result is kept in a variable because an ASSERT would leave
  // the test before the child is killed.
  const bool mapped = file.Map(4096) == 0;
  EXPECT_TRUE(mapped);
  if (mapped) {
    EXPECT_EQ(static_cast<char*>(file.Data())[0], 'y');  // the holder's write shows at once
  }

  ASSERT_EQ(kill(holder, SIGKILL), 0);
  ASSERT_EQ(waitpid(holder, nullptr, 0), holder);
  // Retrying for at most ten seconds makes a lock that is never freed fail the test instead of
  // hanging it.
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  while (file.TryLock() != 0 && std::chrono::steady_clock::now() < deadline) {
  }
  EXPECT_TRUE(file.IsLocked());
}

// The lock belongs to each open of the file, not to the process; with a lock owned by the process,
// as fcntl record locks are, both would succeed.
TEST_F(SharedMemoryFileTest, TwoOpensInOneProcessExcludeEachOther) {
  platform::SharedMemoryFile first;
  platform::SharedMemoryFile second;
  bool created = false;
  ASSERT_EQ(first.OpenLocked(path_.c_str(), true, &created), 0);
  ASSERT_EQ(first.Map(16), 0);
  // Without this the next OpenLocked would wait for a lock that its own thread holds.
  first.Unlock();
  ASSERT_EQ(second.OpenLocked(path_.c_str(), false, &created), 0);
  EXPECT_EQ(first.TryLock(), -1);
  second.Unlock();
  EXPECT_EQ(first.TryLock(), 0);
  EXPECT_EQ(first.Lock(), -1);  // not counted: a second lock is refused
}

TEST_F(SharedMemoryFileTest, RemovalIsRefusedWhileAnotherOpenerUsesTheFile) {
  platform::SharedMemoryFile first;
  platform::SharedMemoryFile second;
  bool created = false;
  ASSERT_EQ(first.OpenLocked(path_.c_str(), true, &created), 0);
  ASSERT_EQ(first.Map(16), 0);
  first.Unlock();
  ASSERT_EQ(second.OpenLocked(path_.c_str(), false, &created), 0);

  errno = 0;
  // Holding the lock is not enough: `first` has unlocked but still has the file open, so removing
  // it would leave the two sides with different files under one name.
  EXPECT_EQ(second.RemoveLocked(), -1);
  EXPECT_EQ(errno, EBUSY);
  // A refused removal closes the handle all the same, which frees the lock for `first` and leaves
  // it as the only opener, so its own removal succeeds.
  EXPECT_FALSE(second.IsOpen());
  EXPECT_EQ(access(path_.c_str(), F_OK), 0);

  ASSERT_EQ(first.Lock(), 0);
  EXPECT_EQ(first.RemoveLocked(), 0);
  EXPECT_NE(access(path_.c_str(), F_OK), 0);
}

TEST_F(SharedMemoryFileTest, OpenWithoutCreateFailsForMissingFile) {
  platform::SharedMemoryFile file;
  bool created = false;
  errno = 0;
  EXPECT_EQ(file.OpenLocked(path_.c_str(), false, &created), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_NE(access(path_.c_str(), F_OK), 0);
}

}  // namespace
