// PrivateFolderTest.cpp — the per-user private folder: where it is, and what it refuses to trust.
#include "platform/PrivateFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Points XDG_RUNTIME_DIR and TMPDIR at folders of a fresh scratch folder and restores
// both afterwards, so each test decides what the environment offers.
class PrivateFolderTest : public ::testing::Test {
 protected:
  // Both variables are saved before the first ASSERT, because GoogleTest runs TearDown even after
  // a fatal failure here, and TearDown restores from these members.
  void SetUp() override {
    SaveEnv("XDG_RUNTIME_DIR", &savedRuntime_, &hadRuntime_);
    SaveEnv("TMPDIR", &savedTemp_, &hadTemp_);
    // mkdtemp replaces the six X characters in place, so this has to be a writable array, not a
    // pointer to a literal.
    char pattern[] = "/tmp/h6-private-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    scratch_ = pattern;
    runtime_ = scratch_ + "/run";
    temp_ = scratch_ + "/tmp";
    ASSERT_EQ(mkdir(runtime_.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(temp_.c_str(), 0700), 0);
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    setenv("TMPDIR", temp_.c_str(), 1);
  }
  void TearDown() override {
    RestoreEnv("XDG_RUNTIME_DIR", savedRuntime_, hadRuntime_);
    RestoreEnv("TMPDIR", savedTemp_, hadTemp_);
    const std::string command = "rm -rf '" + scratch_ + "'";
    (void)system(command.c_str());  // best effort: a leftover scratch folder harms nothing
  }

  // The effective user id is part of the name, so users sharing one temp folder get different
  // paths: user 1000 gets `sonavo-1000`.
  std::string FallbackFolder() const { return temp_ + "/sonavo-" + std::to_string(geteuid()); }

  std::string scratch_, runtime_, temp_;

 private:
  // Keeps presence apart from the value, so that a variable set to an empty string comes back
  // empty and not unset. The text is copied because a later setenv may invalidate the pointer from
  // getenv.
  static void SaveEnv(const char* name, std::string* value, bool* had) {
    const char* current = getenv(name);
    *had = current != nullptr;
    if (current != nullptr) *value = current;
  }
  static void RestoreEnv(const char* name, const std::string& value, bool had) {
    if (had) {
      setenv(name, value.c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  std::string savedRuntime_, savedTemp_;
  bool hadRuntime_ = false, hadTemp_ = false;
};

// lstat describes a symlink itself and not its target, so a link in place of the folder would fail
// the S_ISDIR check. A missing path gives 0, which fails the mode checks too.
mode_t ModeOf(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return 0;
  return info.st_mode;
}

// The runtime folder starts out empty, so this also shows that the call creates the `sonavo`
// folder itself.
TEST_F(PrivateFolderTest, UsesRuntimeFolderWhenItIsPrivate) {
  char path[512];
  ASSERT_EQ(platform::PrivateUserFolder(path, sizeof(path)), 0);
  EXPECT_EQ(std::string(path), runtime_ + "/sonavo");
  EXPECT_TRUE(S_ISDIR(ModeOf(path)));
  EXPECT_EQ(ModeOf(path) & 0777, 0700u);
}

TEST_F(PrivateFolderTest, FallsBackToTempFolderWhenRuntimeFolderIsUnusable) {
  struct Case {
    const char* name;
    const char* runtime;  // null: unset; "open": our runtime folder with mode 0755
  };
  const Case kCases[] = {
      {"Unset", nullptr},
      {"Relative", "run"},
      {"Missing", "/nonexistent/h6-runtime"},
      {"OpenToOthers", "open"},
  };
  // The rows share one scratch folder: the first makes the fallback folder and the later ones find
  // it there, so both creating and reusing it are covered.
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    if (row.runtime == nullptr) {
      unsetenv("XDG_RUNTIME_DIR");
    } else if (std::string(row.runtime) == "open") {
      // Mode 0755 lets others list and enter but not write, and that alone must rule the folder
      // out.
      ASSERT_EQ(chmod(runtime_.c_str(), 0755), 0);
      setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    } else {
      setenv("XDG_RUNTIME_DIR", row.runtime, 1);
    }
    char path[512];
    ASSERT_EQ(platform::PrivateUserFolder(path, sizeof(path)), 0);
    EXPECT_EQ(std::string(path), FallbackFolder());
    EXPECT_EQ(ModeOf(path) & 0777, 0700u);
  }
}

TEST_F(PrivateFolderTest, RefusesFallbackFolderItCannotTrust) {
  unsetenv("XDG_RUNTIME_DIR");
  const std::string folder = FallbackFolder();
  // The link's target is itself a private folder of the same user, so that row can only be refused
  // because of the link.
  const std::string elsewhere = scratch_ + "/elsewhere";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);

  struct Case {
    const char* name;
    // Returns 0 once the obstacle is in place. The open folder needs chmod after mkdir because the
    // umask trims mkdir's mode: with umask 022, 0777 would become 0755.
    int (*plant)(const std::string& folder, const std::string& elsewhere);
  };
  const Case kCases[] = {
      {"SymlinkToAnotherFolder",
       [](const std::string& f, const std::string& e) { return symlink(e.c_str(), f.c_str()); }},
      {"OpenToOthers", [](const std::string& f, const std::string&) { return mkdir(f.c_str(), 0777) | chmod(f.c_str(), 0777); }},
      {"PlainFile",
       [](const std::string& f, const std::string&) { return creat(f.c_str(), 0600) < 0 ? -1 : 0; }},
  };
  // The rows plant at the same path, so each ends by clearing it: unlink removes the link or the
  // file, rmdir the folder.
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(row.plant(folder, elsewhere), 0);
    char path[512];
    errno = 0;
    EXPECT_EQ(platform::PrivateUserFolder(path, sizeof(path)), -1);
    EXPECT_NE(errno, 0);
    (void)unlink(folder.c_str());
    (void)rmdir(folder.c_str());
  }
}

TEST_F(PrivateFolderTest, RefusesFolderOwnedBySomeoneElse) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand a folder to another user";
  unsetenv("XDG_RUNTIME_DIR");
  const std::string folder = FallbackFolder();
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  // The mode stays 0700, so only the owner is wrong. Root could use the folder anyway, so the
  // refusal has to come from comparing owners.
  ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
  char path[512];
  errno = 0;
  EXPECT_EQ(platform::PrivateUserFolder(path, sizeof(path)), -1);
  EXPECT_EQ(errno, EACCES);
}

TEST_F(PrivateFolderTest, InstanceFoldersAreSeparateAndPrivate) {
  char first[512];
  char second[512];
  // PrivateUserFolder has not been called here, so this call must create the parent folder as
  // well.
  ASSERT_EQ(platform::PrivateInstanceFolder(0, first, sizeof(first)), 0);
  ASSERT_EQ(platform::PrivateInstanceFolder(2, second, sizeof(second)), 0);
  EXPECT_EQ(std::string(first), runtime_ + "/sonavo/instance-0");
  EXPECT_EQ(std::string(second), runtime_ + "/sonavo/instance-2");
  EXPECT_EQ(ModeOf(second) & 0777, 0700u);
}

TEST_F(PrivateFolderTest, ReportsBufferTooSmall) {
  // Eight bytes hold seven characters and the terminator, less than the scratch folder's path
  // alone.
  char path[8];
  errno = 0;
  EXPECT_EQ(platform::PrivateUserFolder(path, sizeof(path)), -1);
  EXPECT_EQ(errno, ENAMETOOLONG);
}

// Names are judged as text, without the fixture's folders. The suite has its own name because
// GoogleTest does not allow TEST and TEST_F in one suite.
TEST(PrivateFolderNameTest, AcceptsOnlySingleFileNames) {
  struct Case {
    const char* name;
    bool plain;
  };
  const Case kCases[] = {
      {"Quil_Registry", true}, {"Simframe-3", true}, {".hidden", true}, {"", false},
      {".", false},            {"..", false},        {"../escape", false}, {"a/b", false},
      {"/etc/passwd", false},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(platform::IsPlainFileName(row.name), row.plain);
  }
  EXPECT_FALSE(platform::IsPlainFileName(nullptr));
}

}  // namespace
