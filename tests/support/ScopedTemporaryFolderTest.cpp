// ScopedTemporaryFolderTest.cpp — the scoped folder goes with all it holds, and its variable gets its earlier value back.
#include "support/ScopedTemporaryFolder.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

namespace msgkit_test {
namespace {

constexpr char kVariable[] = "SONAVO_SCOPED_FOLDER_TEST";

bool IsFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The variable's value now, or null when it is unset.
const char* Value() { return getenv(kVariable); }

TEST(ScopedTemporaryFolderTest, FolderAndItsContentsGoAndTheVariableIsRestored) {
  struct Row {
    const char* name;
    const char* before;  // null: unset before the folder is made
    bool named;          // the folder is named by the variable
  };
  const Row rows[] = {
      {"VariableSetBefore", "/somewhere/else", true},
      {"VariableUnsetBefore", nullptr, true},
      {"PlainFolderLeavesTheVariableAlone", "/untouched", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.before != nullptr) {
      setenv(kVariable, row.before, 1);
    } else {
      unsetenv(kVariable);
    }
    std::string path;
    {
      const ScopedTemporaryFolder folder("sonavo-scoped", row.named ? kVariable : nullptr);
      path = folder.Path();
      ASSERT_EQ(path.rfind("/tmp/sonavo-scoped-", 0), 0u) << path;
      ASSERT_TRUE(IsFolder(path));
      if (row.named) {
        ASSERT_NE(Value(), nullptr);
        EXPECT_EQ(std::string(Value()), path);
      } else {
        ASSERT_NE(Value(), nullptr);
        EXPECT_STREQ(Value(), row.before);
      }
      // What the code under test leaves behind goes too.
      ASSERT_EQ(mkdir((path + "/Sonavo_Settings").c_str(), 0700), 0);
      std::ofstream(path + "/Sonavo_Settings/prefs") << "x";
    }
    EXPECT_FALSE(IsFolder(path));
    if (row.before != nullptr) {
      ASSERT_NE(Value(), nullptr);
      EXPECT_STREQ(Value(), row.before);
    } else {
      EXPECT_EQ(Value(), nullptr);
    }
  }
  unsetenv(kVariable);
}

TEST(ScopedTemporaryFolderTest, CreatingAgainReleasesTheFirstFolderAndKeepsTheOriginalValue) {
  setenv(kVariable, "/original", 1);
  std::string first;
  {
    ScopedTemporaryFolder folder;
    EXPECT_TRUE(folder.Path().empty());  // nothing made yet
    ASSERT_EQ(folder.Create("sonavo-scoped", kVariable), 0);
    first = folder.Path();
    ASSERT_EQ(folder.Create("sonavo-scoped", kVariable), 0);
    EXPECT_NE(folder.Path(), first);
    EXPECT_FALSE(IsFolder(first));
    EXPECT_EQ(std::string(Value()), folder.Path());
  }
  ASSERT_NE(Value(), nullptr);
  EXPECT_STREQ(Value(), "/original");
  unsetenv(kVariable);
}

TEST(ScopedTemporaryFolderTest, FailedCreateLeavesTheVariableAlone) {
  setenv(kVariable, "/original", 1);
  {
    ScopedTemporaryFolder folder;
    EXPECT_EQ(folder.Create("no-such-folder/sonavo-scoped", kVariable), -1);  // mkdtemp's parent is missing
    EXPECT_TRUE(folder.Path().empty());
    EXPECT_STREQ(Value(), "/original");
  }
  EXPECT_STREQ(Value(), "/original");
  unsetenv(kVariable);
}

}  // namespace
}  // namespace msgkit_test
