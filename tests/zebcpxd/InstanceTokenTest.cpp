// InstanceTokenTest.cpp — instance token files: created private, read back, refused when they could be planted or read by others.
#include "zebcpxd/InstanceToken.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

/// A fresh 0700 folder, removed with its files at the end.
class TokenFolder {
 public:
  TokenFolder() {
    char pattern[] = "/tmp/webtoken-XXXXXX";
    folder_ = mkdtemp(pattern) != nullptr ? pattern : "";
  }
  ~TokenFolder() {
    (void)unlink(Path().c_str());
    (void)rmdir(folder_.c_str());
  }
  [[nodiscard]] const std::string& Folder() const { return folder_; }
  [[nodiscard]] std::string Path() const { return folder_ + "/" + msgkit::kInstanceTokenFileName; }
  void Write(const std::string& text, mode_t mode) {
    std::ofstream(Path()) << text;
    ASSERT_EQ(chmod(Path().c_str(), mode), 0);
  }

 private:
  std::string folder_;
};

TEST(InstanceTokenTest, CreatesAPrivateRandomTokenAndReadsItBack) {
  TokenFolder folder;
  char first[msgkit::kInstanceTokenChars + 1] = {};
  ASSERT_EQ(msgkit::LoadOrCreateInstanceToken(folder.Folder().c_str(), first, sizeof(first)), 0);
  EXPECT_EQ(strlen(first), msgkit::kInstanceTokenChars);
  EXPECT_EQ(strspn(first, "0123456789abcdef"), msgkit::kInstanceTokenChars);
  struct stat info {};
  ASSERT_EQ(lstat(folder.Path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  char again[msgkit::kInstanceTokenChars + 1] = {};
  ASSERT_EQ(msgkit::LoadOrCreateInstanceToken(folder.Folder().c_str(), again, sizeof(again)), 0);
  EXPECT_STREQ(again, first);

  TokenFolder other;
  char second[msgkit::kInstanceTokenChars + 1] = {};
  ASSERT_EQ(msgkit::LoadOrCreateInstanceToken(other.Folder().c_str(), second, sizeof(second)), 0);
  EXPECT_STRNE(second, first);
}

TEST(InstanceTokenTest, RefusesFilesItMustNotTrust) {
  const std::string valid(msgkit::kInstanceTokenChars, 'a');
  const struct {
    const char* name;
    std::string text;
    mode_t mode;
  } rows[] = {
      {"GroupReadable", valid, 0640},
      {"OthersReadable", valid, 0604},
      {"TooShort", valid.substr(1), 0600},
      {"NotHex", std::string(msgkit::kInstanceTokenChars, 'z'), 0600},
      {"Trailing", valid + "\nmore", 0600},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TokenFolder folder;
    ASSERT_NO_FATAL_FAILURE(folder.Write(row.text, row.mode));
    char out[msgkit::kInstanceTokenChars + 1] = {};
    EXPECT_EQ(msgkit::LoadOrCreateInstanceToken(folder.Folder().c_str(), out, sizeof(out)), -1);
  }
  {
    SCOPED_TRACE("Symlink");
    TokenFolder folder;
    TokenFolder target;
    ASSERT_NO_FATAL_FAILURE(target.Write(valid, 0600));
    ASSERT_EQ(symlink(target.Path().c_str(), folder.Path().c_str()), 0);
    char out[msgkit::kInstanceTokenChars + 1] = {};
    EXPECT_EQ(msgkit::LoadOrCreateInstanceToken(folder.Folder().c_str(), out, sizeof(out)), -1);
  }
  {
    SCOPED_TRACE("ValidWithNewline");
    TokenFolder folder;
    ASSERT_NO_FATAL_FAILURE(folder.Write(valid + "\n", 0600));
    char out[msgkit::kInstanceTokenChars + 1] = {};
    EXPECT_EQ(msgkit::LoadOrCreateInstanceToken(folder.Folder().c_str(), out, sizeof(out)), 0);
    EXPECT_EQ(std::string(out), valid);
  }
}

TEST(InstanceTokenTest, ComparesWholeTokens) {
  const struct {
    const char* presented;
    const char* expected;
    bool equal;
  } rows[] = {
      {"abc123", "abc123", true}, {"abc124", "abc123", false}, {"abc12", "abc123", false},
      {"abc1234", "abc123", false}, {"", "abc123", false},     {"", "", false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(msgkit::InstanceTokensEqual(row.presented, strlen(row.presented), row.expected, strlen(row.expected)),
              row.equal)
        << row.presented << " vs " << row.expected;
  }
}

// By instance and kind, in the private instance folder of the runtime.

// Points XDG_RUNTIME_DIR at a fresh private scratch folder, so the tokens of each test
// live apart from the user's real ones.
class InstanceTokenByInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* current = getenv("XDG_RUNTIME_DIR");
    hadRuntime_ = current != nullptr;
    if (hadRuntime_) savedRuntime_ = current;
    char pattern[] = "/tmp/token-test-XXXXXX";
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
    (void)system(command.c_str());  // best effort
  }

  std::string InstanceFolder(uint32_t instance) const {
    return scratch_ + "/sonavo/instance-" + std::to_string(instance);
  }
  std::string TokenPath(uint32_t instance, const char* kind) const {
    return InstanceFolder(instance) + "/" + kind + ".token";
  }
  // Makes the instance folder as the runtime would (0700) and writes `text` as the file.
  void PlantTokenFile(uint32_t instance, const char* kind, const std::string& text, mode_t mode) {
    ASSERT_EQ(mkdir((scratch_ + "/sonavo").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(InstanceFolder(instance).c_str(), 0700), 0);
    const int fd = open(TokenPath(instance, kind).c_str(), O_WRONLY | O_CREAT | O_EXCL, mode);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ASSERT_EQ(fchmod(fd, mode), 0);  // past the umask
    close(fd);
  }

  std::string scratch_;

 private:
  std::string savedRuntime_;
  bool hadRuntime_ = false;
};

const std::string kPlantedToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

bool IsLowerHex(const std::string& text) { return text.find_first_not_of("0123456789abcdef") == std::string::npos; }

TEST_F(InstanceTokenByInstanceTest, MakesOnePrivateTokenPerInstanceAndKindAndKeepsIt) {
  const std::string first(msgkit::LoadOrCreateInstanceToken(3, "operator").Cstr());
  EXPECT_EQ(first.size(), 64u);
  EXPECT_TRUE(IsLowerHex(first));
  struct stat info;
  ASSERT_EQ(lstat(TokenPath(3, "operator").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  EXPECT_EQ(std::string(msgkit::LoadOrCreateInstanceToken(3, "operator").Cstr()), first);
  const std::string otherInstance(msgkit::LoadOrCreateInstanceToken(4, "operator").Cstr());
  const std::string otherKind(msgkit::LoadOrCreateInstanceToken(3, "web").Cstr());
  EXPECT_EQ(otherInstance.size(), 64u);
  EXPECT_NE(otherInstance, first);
  EXPECT_NE(otherKind, first);
  // Nothing but the tokens is left in the folder (no temporary files).
  const std::string listing = "ls -A '" + InstanceFolder(3) + "' > '" + scratch_ + "/listing'";
  ASSERT_EQ(system(listing.c_str()), 0);
  FILE* file = fopen((scratch_ + "/listing").c_str(), "r");
  ASSERT_NE(file, nullptr);
  char names[256] = {};
  const size_t got = fread(names, 1, sizeof(names) - 1, file);
  fclose(file);
  EXPECT_EQ(std::string(names, got), "operator.token\nweb.token\n");
}

TEST_F(InstanceTokenByInstanceTest, ReadsAnExistingTokenFile) {
  ASSERT_NO_FATAL_FAILURE(PlantTokenFile(0, "operator", kPlantedToken + "\n", 0600));
  EXPECT_EQ(std::string(msgkit::LoadOrCreateInstanceToken(0, "operator").Cstr()), kPlantedToken);
}

TEST_F(InstanceTokenByInstanceTest, RefusesAFileItCannotTrustAndLeavesItAlone) {
  struct Row {
    const char* name;
    std::string text;
    mode_t mode;
  };
  const Row kRows[] = {
      {"ReadableByGroup", kPlantedToken, 0640},
      {"ReadableByOthers", kPlantedToken, 0604},
      {"Empty", "", 0600},
      {"TooShort", kPlantedToken.substr(0, 63), 0600},
      {"TooLong", kPlantedToken + "0", 0600},
      {"UpperCase", "0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef", 0600},
      {"TwoLineEnds", kPlantedToken + "\n\n", 0600},
  };
  uint32_t instance = 10;
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    if (instance == 10) {
      ASSERT_NO_FATAL_FAILURE(PlantTokenFile(instance, "operator", row.text, row.mode));
    } else {
      ASSERT_EQ(mkdir(InstanceFolder(instance).c_str(), 0700), 0);
      const int fd = open(TokenPath(instance, "operator").c_str(), O_WRONLY | O_CREAT | O_EXCL, row.mode);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(write(fd, row.text.data(), row.text.size()), static_cast<ssize_t>(row.text.size()));
      ASSERT_EQ(fchmod(fd, row.mode), 0);
      close(fd);
    }
    EXPECT_EQ(msgkit::LoadOrCreateInstanceToken(instance, "operator").Length(), 0u);
    struct stat info;
    ASSERT_EQ(lstat(TokenPath(instance, "operator").c_str(), &info), 0);
    EXPECT_EQ(static_cast<size_t>(info.st_size), row.text.size());  // not replaced
    ++instance;
  }
}

TEST_F(InstanceTokenByInstanceTest, NeverFollowsASymlinkToAToken) {
  ASSERT_NO_FATAL_FAILURE(PlantTokenFile(1, "operator", kPlantedToken, 0600));
  ASSERT_EQ(symlink(TokenPath(1, "operator").c_str(), (InstanceFolder(1) + "/web.token").c_str()), 0);
  EXPECT_EQ(msgkit::LoadOrCreateInstanceToken(1, "web").Length(), 0u);
}

TEST_F(InstanceTokenByInstanceTest, RefusesKindsThatAreNoPlainWord) {
  for (const char* kind : {"", "../operator", "op/erator", "Operator", "op.token", "a234567890123456789012345678901234"}) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(msgkit::LoadOrCreateInstanceToken(0, kind).Length(), 0u);
  }
  EXPECT_EQ(msgkit::LoadOrCreateInstanceToken(0, nullptr).Length(), 0u);
}

TEST_F(InstanceTokenByInstanceTest, WritersStartingTogetherAgreeOnOneToken) {
  constexpr int kWriters = 8;
  std::vector<std::string> tokens(kWriters);
  std::vector<std::thread> writers;
  for (int i = 0; i < kWriters; ++i) {
    writers.emplace_back([&tokens, i] { tokens[i] = msgkit::LoadOrCreateInstanceToken(5, "operator").Cstr(); });
  }
  for (std::thread& writer : writers) writer.join();
  for (int i = 0; i < kWriters; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(tokens[i].size(), 64u);
    EXPECT_EQ(tokens[i], tokens[0]);
  }
}

TEST(InstanceNumberFromKeyTest, ReadsOnlySimframeKeys) {
  struct Row {
    const char* key;
    uint32_t instance;
  };
  const Row kRows[] = {
      {"Simframe-0", 0},   {"Simframe-7", 7},   {"Simframe-4294967295", 4294967295u},
      {"Simframe-4294967296", 0}, {"Simframe-", 0}, {"Simframe-3x", 0}, {"simframe-3", 0},
      {"Other-3", 0},      {"", 0},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.key);
    EXPECT_EQ(msgkit::InstanceNumberFromKey(msgkit::String(row.key)), row.instance);
  }
}

TEST(InstanceTokensMatchTest, MatchesOnlyTheWholeToken) {
  struct Row {
    const char* presented;
    const char* expected;
    bool match;
  };
  const Row kRows[] = {
      {"abcd", "abcd", true}, {"abce", "abcd", false}, {"abc", "abcd", false},
      {"abcde", "abcd", false}, {"", "abcd", false},    {"", "", false},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::string(row.presented) + " / " + row.expected);
    EXPECT_EQ(msgkit::InstanceTokensMatch(msgkit::String(row.presented), msgkit::String(row.expected)), row.match);
  }
}

}  // namespace
