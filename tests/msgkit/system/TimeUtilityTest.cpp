// TimeUtilityTest.cpp — clocks, sleep rounding and standard-folder lookup.
#include "msgkit/system/TimeUtility.h"

#include "msgkit/support/TimeZoneOverride.h"
#include "msgkit/util/String.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace msgkit {
namespace {

TEST(TimeUtilityTest, NeverTimeHasAllBitsSet) {
  // As the largest uint64_t value, it lies beyond every real clock reading when used as a
  // deadline.
  EXPECT_EQ(NeverTime, 0xFFFFFFFFFFFFFFFFull);
}

TEST(TimeUtilityTest, SleepRoundsUpToWholeMilliseconds) {
  struct Row {
    const char* name;
    uint64_t micros;
    uint64_t millis;
  };
  // Any started millisecond counts as a whole one: 1001 gives 2, while 1000 stays 1. The last row
  // rules out the usual (micros + 999) / 1000, because adding 999 to NeverTime wraps round to 998
  // and would give 0 milliseconds.
  const Row rows[] = {
      {"ZeroOnlyYields", 0, 0},
      {"OneMicroSleepsOneMilli", 1, 1},
      {"ExactMilli", 1000, 1},
      {"JustOverOneMilli", 1001, 2},
      {"TwoMillis", 2000, 2},
      {"JustOverTwoMillis", 2001, 3},
      {"NeverDoesNotOverflow", NeverTime, 18446744073709552ull},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(SleepMillisForMicros(row.micros), row.millis);
  }
  EXPECT_EQ(SleepMicros(0), 0);
}

// time() may read the kernel's coarse clock, a tick behind CLOCK_REALTIME: compare with the
// same clock the function reads.
TEST(TimeUtilityTest, WallClockUtcAgreesWithSystemSeconds) {
  const auto seconds = [] {
    timespec now{};
    (void)clock_gettime(CLOCK_REALTIME, &now);
    return int64_t(now.tv_sec);
  };
  // The tested reading is taken between two others, so its whole seconds must lie between theirs
  // even when a second ends during the test.
  const int64_t before = seconds();
  const uint64_t micros = CurrentWallTimeMicros(kTimeZoneUtc);
  const int64_t after = seconds();
  EXPECT_GE(int64_t(micros / 1000000), before);
  EXPECT_LE(int64_t(micros / 1000000), after);
}

using msgkit_test::TimeZoneOverride;

TEST(TimeUtilityTest, LocalZoneAddsTheZoneOffsetAndUnknownZonesCountAsUtc) {
  TimeZoneOverride zone("XYZ-3");  // POSIX: three hours east of UTC, no daylight saving
  const int64_t utc = int64_t(CurrentWallTimeMicros(kTimeZoneUtc) / 1000000);
  const int64_t local = int64_t(CurrentWallTimeMicros(kTimeZoneLocal) / 1000000);
  // 7 stands for a zone value the function does not know.
  const int64_t other = int64_t(CurrentWallTimeMicros(7) / 1000000);
  // The readings are taken one after the other and each is cut to whole seconds, so the difference
  // can be slightly off the exact 10800; hence the margin of 2.
  EXPECT_NEAR(double(local - utc), 3 * 3600.0, 2.0);
  EXPECT_NEAR(double(other - utc), 0.0, 2.0);
}

// Zones that share names or differ only in the offset, switched back and forth within
// the same second: each takes effect on the very next reading.
TEST(TimeUtilityTest, LocalZoneChangesTakeEffectAtOnce) {
  struct Case {
    const char* zone;
    int minutesEast;
  };
  // POSIX offsets count westwards, so the sign flips: "ABC+5:30" is -(5 * 60 + 30) = -330 minutes
  // east. XYZ-3 and XYZ-4 share a name, so an offset remembered by zone name alone would be wrong
  // in the second row.
  const Case cases[] = {{"XYZ-3", 180}, {"XYZ-4", 240}, {"XYZ-3", 180}, {"ABC+5", -300},
                        {"UTC0", 0},    {"ABC+5", -300}, {"ABC+5:30", -330}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    // Destroyed at the end of each round, so TZ returns to its former value before the next zone
    // is set.
    TimeZoneOverride zone(c.zone);
    const int64_t utc = int64_t(CurrentWallTimeMicros(kTimeZoneUtc) / 1000000);
    const int64_t local = int64_t(CurrentWallTimeMicros(kTimeZoneLocal) / 1000000);
    EXPECT_NEAR(double(local - utc), c.minutesEast * 60.0, 2.0);
  }
}

// The zone variable read again however the environment changed around it: other
// variables added and removed, the variable replaced, or its text changed in place.
TEST(TimeUtilityTest, LocalZoneFollowsTheVariableThroughEnvironmentChanges) {
  const auto minutesEast = [] {
    const int64_t utc = int64_t(CurrentWallTimeMicros(kTimeZoneUtc) / 1000000);
    const int64_t local = int64_t(CurrentWallTimeMicros(kTimeZoneLocal) / 1000000);
    return double(local - utc) / 60.0;
  };
  // putenv places this very array in the environment without copying it. It must therefore be
  // writable and outlive the call, and static storage also lets the lambdas below use it without a
  // capture.
  static char putZone[] = "TZ=XYZ-6";
  struct Step {
    const char* label;
    void (*change)();
    double minutesEast;
  };
  // The order matters, as each step starts from the environment the last one left. Index 7 of
  // "TZ=XYZ-6" is the digit, so the in-place step makes it XYZ-7, 420 minutes, without any call
  // that changes the environment; it works only after the put step.
  const Step steps[] = {
      {"set", [] {}, 180},
      {"another variable added", [] { setenv("SONAVO_TIME_TEST_OTHER", "1", 1); setenv("TZ", "XYZ-4", 1); }, 240},
      {"another variable removed", [] { unsetenv("SONAVO_TIME_TEST_OTHER"); setenv("TZ", "XYZ-5", 1); }, 300},
      {"put", [] { putenv(putZone); }, 360},
      {"changed in place", [] { putZone[7] = '7'; }, 420},
      {"set again", [] { setenv("TZ", "XYZ+2", 1); }, -120},
  };
  // Supplies the zone that the first, empty step expects (180 minutes) and brings back the
  // original TZ after the last one.
  TimeZoneOverride zone("XYZ-3");
  for (const Step& step : steps) {
    SCOPED_TRACE(step.label);
    step.change();
    tzset();
    // 0.05 minutes is 3 seconds, enough for the gap between the two clock readings.
    EXPECT_NEAR(minutesEast(), step.minutesEast, 0.05);
  }
}

TEST(TimeUtilityTest, RunTimeClockNeverGoesBack) {
  uint64_t previous = CurrentRunTimeMicros();
  EXPECT_GT(previous, 0u);
  for (int i = 0; i < 10000; ++i) {
    const uint64_t now = CurrentRunTimeMicros();
    // Equal readings are allowed, since two calls can fall within the same microsecond.
    ASSERT_GE(now, previous);
    previous = now;
  }
}

TEST(TimeUtilityTest, OperatingSystemNameIsLinux) { EXPECT_STREQ(OperatingSystemName(), "Linux"); }

// Clears the variables the folder lookup reads, and restores them afterwards.
class StandardFolderTest : public ::testing::Test {
 protected:
  static constexpr const char* kVariables[] = {"HOME", "USERPROFILE", "HOMEDRIVE", "TMPDIR"};

  // Copies the values, because later setenv calls may invalidate the pointers from getenv. A
  // variable that was not set leaves its saved_ entry empty, and TearDown then unsets it again.
  void SetUp() override {
    for (size_t i = 0; i < std::size(kVariables); ++i) {
      const char* value = getenv(kVariables[i]);
      if (value != nullptr) saved_[i] = value;
    }
  }
  void TearDown() override {
    for (size_t i = 0; i < std::size(kVariables); ++i) {
      if (saved_[i]) {
        setenv(kVariables[i], saved_[i]->c_str(), 1);
      } else {
        unsetenv(kVariables[i]);
      }
    }
  }
  // A null value removes the variable, while "" sets it to empty text; the rows below need both
  // cases.
  static void SetOrClear(const char* name, const char* value) {
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }

  // Entry i belongs to kVariables[i], so a name added there is saved and restored without further
  // changes.
  std::optional<std::string> saved_[std::size(kVariables)];
};

TEST_F(StandardFolderTest, FoldersFromEnvironmentEndInSeparator) {
  struct Row {
    const char* name;
    uint32_t kind;
    const char* home;
    const char* userProfile;
    const char* homeDrive;
    const char* tmpDir;
    const char* expected;  // null: the lookup fails and leaves the string unchanged
  };
  // The rows fix the order of choice: HOME first, then USERPROFILE when HOME is unset or empty.
  // The home drive does not fall back to HOME, while the temporary folder falls back to /tmp/. A
  // separator is added only where it is missing, so "/home/x" and "/home/x/" both give
  // "/home/x/Desktop/".
  const Row rows[] = {
      {"HomeGetsSeparator", kFolderHome, "/home/x", nullptr, nullptr, nullptr, "/home/x/"},
      {"HomeKeepsItsSeparator", kFolderHome, "/home/x/", nullptr, nullptr, nullptr, "/home/x/"},
      {"DesktopUnderHome", kFolderDesktop, "/home/x", nullptr, nullptr, nullptr,
       "/home/x/Desktop/"},
      {"DesktopUnderHomeWithSeparator", kFolderDesktop, "/home/x/", nullptr, nullptr, nullptr,
       "/home/x/Desktop/"},
      {"DocumentsAreHome", kFolderDocuments, "/home/x", nullptr, nullptr, nullptr, "/home/x/"},
      {"UserProfileWhenNoHome", kFolderHome, nullptr, "/profiles/y", nullptr, nullptr,
       "/profiles/y/"},
      {"EmptyHomeCountsAsMissing", kFolderHome, "", "/profiles/y", nullptr, nullptr,
       "/profiles/y/"},
      {"NoHomeAtAllFails", kFolderHome, nullptr, nullptr, nullptr, nullptr, nullptr},
      {"NoHomeNoDesktop", kFolderDesktop, nullptr, nullptr, nullptr, nullptr, nullptr},
      {"HomeDrive", kFolderHomeDrive, nullptr, nullptr, "/mnt/c", nullptr, "/mnt/c/"},
      {"NoHomeDriveFails", kFolderHomeDrive, "/home/x", nullptr, nullptr, nullptr, nullptr},
      {"TemporaryFromTmpDir", kFolderTemporary, nullptr, nullptr, nullptr, "/var/tmp",
       "/var/tmp/"},
      {"TemporaryDefault", kFolderTemporary, nullptr, nullptr, nullptr, nullptr, "/tmp/"},
      {"UnknownKindFails", 7, "/home/x", nullptr, nullptr, nullptr, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row writes or clears all four variables, so neither the row before nor the machine's
    // own settings can affect its result.
    SetOrClear("HOME", row.home);
    SetOrClear("USERPROFILE", row.userProfile);
    SetOrClear("HOMEDRIVE", row.homeDrive);
    SetOrClear("TMPDIR", row.tmpDir);
    // Starting from known text shows whether a failed lookup left a partial path behind.
    String path("unchanged");
    if (row.expected == nullptr) {
      EXPECT_EQ(LookupStandardFolder(row.kind, path), -1);
      EXPECT_STREQ(path.Cstr(), "unchanged");
    } else {
      EXPECT_EQ(LookupStandardFolder(row.kind, path), 0);
      EXPECT_STREQ(path.Cstr(), row.expected);
    }
  }
}

TEST_F(StandardFolderTest, HomeLongerThanWorkingBufferFails) {
  // The path is 3001 characters long. The lookup has to refuse it rather than return a shortened
  // path that names some other folder.
  const std::string longHome = "/" + std::string(3000, 'h');
  setenv("HOME", longHome.c_str(), 1);
  String path("unchanged");
  EXPECT_EQ(LookupStandardFolder(kFolderHome, path), -1);
  EXPECT_STREQ(path.Cstr(), "unchanged");
}

TEST_F(StandardFolderTest, CurrentFolderIsWorkingDirectory) {
  // With a null buffer and size 0, getcwd allocates the result itself, so it is freed below.
  char* old = getcwd(nullptr, 0);
  ASSERT_NE(old, nullptr);
  ASSERT_EQ(chdir("/usr"), 0);
  String path;
  // The result is kept and checked only after the old folder is restored, so a wrong answer does
  // not leave later tests running in /usr.
  const int32_t result = LookupStandardFolder(kFolderCurrent, path);
  ASSERT_EQ(chdir(old), 0);
  free(old);
  EXPECT_EQ(result, 0);
  EXPECT_STREQ(path.Cstr(), "/usr/");
}

TEST_F(StandardFolderTest, ExecutableFolderHoldsThisProgram) {
  String path;
  ASSERT_EQ(LookupStandardFolder(kFolderExecutable, path), 0);
  ASSERT_TRUE(path.EndsWith("/"));
  // program_invocation_name may hold a path or a bare name, depending on how the program was
  // started. Only the part after the last slash is joined to the folder: "build/tests" and "tests"
  // both give "tests".
  const char* slash = strrchr(program_invocation_name, '/');
  const std::string self = std::string(path.Cstr()) + (slash != nullptr ? slash + 1 : program_invocation_name);
  EXPECT_EQ(access(self.c_str(), X_OK), 0) << self;
}

}  // namespace
}  // namespace msgkit
