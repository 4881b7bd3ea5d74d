// InstanceTokenTest.cpp — instance tokens: made once, kept private, refused when the file cannot be trusted.
#include "zebcpxd/InstanceToken.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Points XDG_RUNTIME_DIR at a fresh private scratch folder, so the tokens of each test
// live apart from the user's real ones.
class InstanceTokenTest : public ::testing::Test {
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

TEST_F(InstanceTokenTest, MakesOnePrivateTokenPerInstanceAndKindAndKeepsIt) {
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

TEST_F(InstanceTokenTest, ReadsAnExistingTokenFile) {
  ASSERT_NO_FATAL_FAILURE(PlantTokenFile(0, "operator", kPlantedToken + "\n", 0600));
  EXPECT_EQ(std::string(msgkit::LoadOrCreateInstanceToken(0, "operator").Cstr()), kPlantedToken);
}

TEST_F(InstanceTokenTest, RefusesAFileItCannotTrustAndLeavesItAlone) {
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

TEST_F(InstanceTokenTest, NeverFollowsASymlinkToAToken) {
  ASSERT_NO_FATAL_FAILURE(PlantTokenFile(1, "operator", kPlantedToken, 0600));
  ASSERT_EQ(symlink(TokenPath(1, "operator").c_str(), (InstanceFolder(1) + "/web.token").c_str()), 0);
  EXPECT_EQ(msgkit::LoadOrCreateInstanceToken(1, "web").Length(), 0u);
}

TEST_F(InstanceTokenTest, RefusesKindsThatAreNoPlainWord) {
  for (const char* kind : {"", "../operator", "op/erator", "Operator", "op.token", "a234567890123456789012345678901234"}) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(msgkit::LoadOrCreateInstanceToken(0, kind).Length(), 0u);
  }
  EXPECT_EQ(msgkit::LoadOrCreateInstanceToken(0, nullptr).Length(), 0u);
}

TEST_F(InstanceTokenTest, WritersStartingTogetherAgreeOnOneToken) {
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
