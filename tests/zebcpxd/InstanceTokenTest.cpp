// InstanceTokenTest.cpp — the instance token file: created private, read back, refused when it could be planted or read by others.
#include "zebcpxd/InstanceToken.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

/// A fresh 0700 folder, removed with its files at the end.
class TokenFolder {
 public:
  TokenFolder() {
    char pattern[] = "/tmp/webtoken-XXXXXX";
    folder_ = mkdtemp(pattern) != nullptr ? pattern : "";
  }
  // unlink removes a symlink itself and not the file it points to, so the symlink test leaves each
  // folder to clean up its own entry. rmdir works only on an empty folder, hence the order.
  ~TokenFolder() {
    (void)unlink(Path().c_str());
    (void)rmdir(folder_.c_str());
  }
  [[nodiscard]] const std::string& Folder() const { return folder_; }
  [[nodiscard]] std::string Path() const { return folder_ + "/" + msgkit::kInstanceTokenFileName; }
  // chmod sets the exact mode whatever the umask is; the temporary stream has closed the file by
  // then. A failed ASSERT returns only from this function, so callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE.
  void Write(const std::string& text, mode_t mode) {
    std::ofstream(Path()) << text;
    ASSERT_EQ(chmod(Path().c_str(), mode), 0);
  }

 private:
  std::string folder_;
};

TEST(InstanceTokenTest, CreatesAPrivateRandomTokenAndReadsItBack) {
  TokenFolder folder;
  // One extra character leaves room for the terminating zero.
  char first[msgkit::kInstanceTokenChars + 1] = {};
  ASSERT_EQ(msgkit::LoadOrCreateInstanceToken(folder.Folder().c_str(), first, sizeof(first)), 0);
  EXPECT_EQ(strlen(first), msgkit::kInstanceTokenChars);
  // strspn reaches the full length only if every character is a lowercase hex digit.
  EXPECT_EQ(strspn(first, "0123456789abcdef"), msgkit::kInstanceTokenChars);
  struct stat info {};
  ASSERT_EQ(lstat(folder.Path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // The second call must return the stored token and not make a new one.
  char again[msgkit::kInstanceTokenChars + 1] = {};
  ASSERT_EQ(msgkit::LoadOrCreateInstanceToken(folder.Folder().c_str(), again, sizeof(again)), 0);
  EXPECT_STREQ(again, first);

  // A different folder must give a different token, which rules out a fixed value.
  TokenFolder other;
  char second[msgkit::kInstanceTokenChars + 1] = {};
  ASSERT_EQ(msgkit::LoadOrCreateInstanceToken(other.Folder().c_str(), second, sizeof(second)), 0);
  EXPECT_STRNE(second, first);
}

TEST(InstanceTokenTest, RefusesFilesItMustNotTrust) {
  const std::string valid(msgkit::kInstanceTokenChars, 'a');
  // Each row breaks a single rule and keeps the rest valid, so a failure points at the check that
  // is missing.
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
    // The target has valid text and mode 0600, so the link itself is the only reason left to
    // refuse.
    ASSERT_NO_FATAL_FAILURE(target.Write(valid, 0600));
    ASSERT_EQ(symlink(target.Path().c_str(), folder.Path().c_str()), 0);
    char out[msgkit::kInstanceTokenChars + 1] = {};
    EXPECT_EQ(msgkit::LoadOrCreateInstanceToken(folder.Folder().c_str(), out, sizeof(out)), -1);
  }
  {
    SCOPED_TRACE("ValidWithNewline");
    TokenFolder folder;
    // One newline at the end is accepted and dropped from the result, unlike the "Trailing" row,
    // where more text follows it.
    ASSERT_NO_FATAL_FAILURE(folder.Write(valid + "\n", 0600));
    char out[msgkit::kInstanceTokenChars + 1] = {};
    EXPECT_EQ(msgkit::LoadOrCreateInstanceToken(folder.Folder().c_str(), out, sizeof(out)), 0);
    EXPECT_EQ(std::string(out), valid);
  }
}

TEST(InstanceTokenTest, ComparesWholeTokens) {
  // The rows include a shorter and a longer token sharing a prefix. Two empty tokens count as
  // unequal, so an empty expected token matches nothing.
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

}  // namespace
