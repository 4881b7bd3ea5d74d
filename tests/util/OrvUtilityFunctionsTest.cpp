// OrvUtilityFunctionsTest.cpp — letter tags, folders, numbered names, index-list suffixes, counts tables, complex division.
#include "util/OrvUtilityFunctions.h"

#include "msgkit/system/TimeUtility.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace msgkit {
namespace {

// Gives a std::string, so that gtest can print both sides of a failed comparison and the path
// tests can join texts with +.
std::string StdText(const String& s) { return s.Cstr(); }

TEST(OrvUtilityFunctionsTest, EncodesAndDecodesLetterTags) {
  struct Case {
    uint32_t value;
    const char* letters;
  };
  // Each letter is 'A' plus four bits, lowest bits first: 0x12345678 starts with 8, which is 'I',
  // and ends with 1, which is 'B'. Every value therefore takes eight letters, with 'A' for the
  // zero digits at the end.
  const Case cases[] = {{0, "AAAAAAAA"}, {0xFFFFFFFFu, "PPPPPPPP"}, {0x12345678u, "IHGFEDCB"}, {0x000000A1u, "BKAAAAAA"}};
  for (const Case& row : cases) {
    SCOPED_TRACE(row.letters);
    EXPECT_EQ(StdText(EncodeUint32AsLetters(row.value)), row.letters);
    EXPECT_EQ(DecodeUint32FromLetters(row.letters), row.value);
  }
  // The answer for a text below eight letters is 0, which is also what "AAAAAAAA" decodes to, so a
  // caller cannot tell the two apart by the result.
  EXPECT_EQ(DecodeUint32FromLetters("ABCDEFG"), 0u);              // too short
  EXPECT_EQ(DecodeUint32FromLetters("IHGFEDCB:key"), 0x12345678u);  // a tagged key
}

TEST(OrvUtilityFunctionsTest, MakesNumberedNamesForCopies) {
  struct Case {
    const char* name;
    uint32_t minimum;
    const char* expected;
  };
  // The number found at the end is raised by one, but never below the minimum: "Take #1" with 5
  // gives 5, not 2. "Scene 12" loses only its digits, and the " #13" put after the remaining space
  // makes two spaces. A number too big for 32 bits ends at 4294967295 and does not wrap round to
  // 0.
  const Case cases[] = {
      {"Cue #5", 2, "Cue #6"},        {"Cue", 2, "Cue #2"},
      {"Scene 12", 2, "Scene  #13"},  {"Mix #", 2, "Mix #2"},
      {"", 2, " #2"},                 {"  Cue #9 \t\r\n", 2, "Cue #10"},
      {"Take #1", 5, "Take #5"},      {"Big #99999999999999999999", 2, "Big #4294967295"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(StdText(MakeNumberedName(row.name, row.minimum)), row.expected);
  }
}

TEST(OrvUtilityFunctionsTest, StripsATrailingIndexList) {
  struct Case {
    const char* name;
    const char* expected;
  };
  // The bracket has to be the very last character and may hold only the characters of an index
  // list, or nothing. That is why "(A)" stays and a space after the bracket keeps the whole text
  // as it was. When a suffix is removed, the white space at both ends of the name goes with it.
  const Case cases[] = {
      {"Inputs (1-8,12)", "Inputs"}, {"Inputs (*)", "Inputs"}, {"Inputs (A)", "Inputs (A)"},
      {"()", ""},                    {"Inputs", "Inputs"},     {"1-8)", "1-8)"},
      {" Outs\t(3) ", " Outs\t(3) "}, {" Outs\t(3)", "Outs"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(StdText(StripIndexListSuffix(row.name)), row.expected);
  }
}

TEST(OrvUtilityFunctionsTest, WritesAndReadsCountsTables) {
  Hashtable<uint32_t, uint32_t> table;
  EXPECT_EQ(StdText(CountsTableToString(table)), "");
  ASSERT_EQ(table.PutValue(7, 2), 0);
  ASSERT_EQ(table.PutValue(300, 15), 0);
  const String text = CountsTableToString(table);
  // Every pair brings its own comma in front, the first one too, and the reader depends on that
  // leading comma.
  EXPECT_EQ(StdText(text), ",7:2,300:15");

  Hashtable<uint32_t, uint32_t> read;
  AddCountsFromString(text, read);
  EXPECT_EQ(read.GetNumItems(), 2u);
  EXPECT_EQ(*read.GetValuePointer(7), 2u);
  EXPECT_EQ(*read.GetValuePointer(300), 15u);
  AddCountsFromString(text, read);  // adds to the counts already there
  EXPECT_EQ(*read.GetValuePointer(300), 30u);
}

TEST(OrvUtilityFunctionsTest, ReadsOnlyWellStartedCountTexts) {
  struct Case {
    const char* text;
    uint32_t key7;  // 0: key 7 absent
    uint32_t items;
  };
  const Case cases[] = {
      {"7:2", 0, 0},          // no leading comma
      {",7:2,7:3", 5, 1},     // the same key twice adds up
      {",7:2,,9", 2, 1},      // a last key without a count is ignored
      {",7x:4y", 4, 1},       // leading digits only
      {",,7::1", 1, 1},       // empty tokens are skipped
      {"", 0, 0},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.text);
    Hashtable<uint32_t, uint32_t> table;
    AddCountsFromString(row.text, table);
    EXPECT_EQ(table.GetNumItems(), row.items);
    // An absent key gives a null pointer, which is compared as 0 here; the item count checked
    // before it tells an absent key from one whose count is 0.
    const uint32_t* key7 = table.GetValuePointer(7);
    EXPECT_EQ(key7 != nullptr ? *key7 : 0u, row.key7);
  }
}

TEST(OrvUtilityFunctionsTest, DividesComplexNumbers) {
  // Starting from 9 shows that both parts are really written, since neither expected result is 9.
  float result[2] = {9, 9};
  // The arguments are the numerator's real and imaginary parts, then the denominator's, so this is
  // 1 / i = -i. The return value is the caller's own array.
  EXPECT_EQ(ComplexDivide(result, 1, 0, 0, 1), result);
  EXPECT_FLOAT_EQ(result[0], 0.0f);
  EXPECT_FLOAT_EQ(result[1], -1.0f);
  (void)ComplexDivide(result, 1, 2, 3, 4);  // (1 + 2i) / (3 + 4i) = (11 + 2i) / 25
  EXPECT_FLOAT_EQ(result[0], 0.44f);
  EXPECT_FLOAT_EQ(result[1], 0.08f);
}

TEST(OrvUtilityFunctionsTest, TimedMessagesPrintOnlyWhileEnabled) {
  ::testing::internal::CaptureStdout();
  SetDebugLoggingEnabled(0);
  LogTimedDebugMessage("hidden %d\n", 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

  ::testing::internal::CaptureStdout();
  SetDebugLoggingEnabled(1);
  (void)StartDebugTimer();
  LogTimedDebugMessage("shown %d\n", 2);
  // The switch outlives this test, so it is turned off before the checks and later tests in the
  // process stay quiet.
  SetDebugLoggingEnabled(0);
  const std::string out = ::testing::internal::GetCapturedStdout();
  // The time between "@ " and "ms:" differs from run to run, so only the text around it is
  // compared.
  EXPECT_EQ(out.rfind("@ ", 0), 0u) << out;
  EXPECT_NE(out.find("ms: shown 2\n"), std::string::npos) << out;
}

TEST(OrvUtilityFunctionsTest, TemplatesFolderIsBesideTheExecutable) {
  String executable;
  ASSERT_EQ(LookupStandardFolder(kFolderExecutable, executable), 0);
  EXPECT_EQ(StdText(GetTemplatesFolder()), StdText(executable) + "templates/");
}

// Points the private folders at a scratch folder of this test.
class SupportFilesTest : public ::testing::Test {
 protected:
  // The old values are copied before the environment changes, because a pointer from getenv may
  // not stay valid after setenv or unsetenv. The two flags keep a variable that was unset apart
  // from one that was set but empty.
  void SetUp() override {
    char pattern[] = "/tmp/supportfiles-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    scratch_ = pattern;
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    const char* temp = getenv("TMPDIR");
    if (runtime != nullptr) savedRuntime_ = runtime, hadRuntime_ = true;
    if (temp != nullptr) savedTemp_ = temp, hadTemp_ = true;
    // With this variable gone the folder is expected below TMPDIR, which is the scratch folder.
    unsetenv("XDG_RUNTIME_DIR");
    setenv("TMPDIR", scratch_.c_str(), 1);
    SetSupportFilesInstance(7);
  }
  void TearDown() override {
    SetSupportFilesInstance(0);
    if (hadRuntime_) setenv("XDG_RUNTIME_DIR", savedRuntime_.c_str(), 1);
    if (hadTemp_) {
      setenv("TMPDIR", savedTemp_.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
    // rmdir takes only empty folders, so the innermost goes first. Results are ignored because a
    // test need not have made each of them.
    const std::string user = scratch_ + "/sonavo-" + std::to_string(getuid());
    (void)rmdir((user + "/instance-7").c_str());
    (void)rmdir(user.c_str());
    (void)rmdir(scratch_.c_str());
  }

  std::string scratch_;
  std::string savedRuntime_, savedTemp_;
  bool hadRuntime_ = false, hadTemp_ = false;
};

TEST_F(SupportFilesTest, FolderIsPrivateToTheUserAndInstance) {
  // This call comes before stat because it is what makes the instance folder.
  const std::string folder = StdText(GetSupportFilesFolder());
  const std::string instance = scratch_ + "/sonavo-" + std::to_string(getuid()) + "/instance-7";
  EXPECT_EQ(folder, instance + "/supportfiles/");
  struct stat info {};
  ASSERT_EQ(stat(instance.c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions: everything for the owner,
  // nothing for group and others.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(info.st_uid, getuid());
}

TEST_F(SupportFilesTest, PathTakesOnlyPlainFileNames) {
  EXPECT_EQ(StdText(GetSupportFilePath("file.txt")), StdText(GetSupportFilesFolder()) + "file.txt");
  // Both kinds of slash are refused wherever they stand, as are the two dot names and the empty
  // name. The caller learns of a refusal only from the empty path.
  const char* refused[] = {"", ".", "..", "../x", "a/b", "/etc/passwd", "\\temp\\x.py", "..\\x"};
  for (const char* name : refused) {
    SCOPED_TRACE(name);
    EXPECT_EQ(StdText(GetSupportFilePath(name)), "");
  }
}

}  // namespace
}  // namespace msgkit
