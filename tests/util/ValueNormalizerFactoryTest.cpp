// ValueNormalizerFactoryTest.cpp — the shared per-category normalizers, their caches, and a Python check of the laws.
#include "util/ValueNormalizerFactory.h"

#include "ValueShorthands.h"
#include "controlpoints/FloatControlPointValueNormalizer.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

// Checks which normalizer object each getter returns, how it is configured and what values it
// gives. Many tests compare GetItem() addresses rather than contents, because they ask whether a
// call reuses an object, makes a new one or returns null. The caches behind the getters belong to
// the process, so objects made in one test are still there for the next. The last test goes
// further: it writes Normalize and Denormalize results to a temporary file and has a Python
// script, started through RunPython, check them.
extern char** environ;

namespace msgkit {
namespace {

using normtest::F;
using normtest::I;
using normtest::B;

// An unset value marks a table column that is not to be checked; the loop recognises it by
// kValueTypeUnset.
ControlPointValue None() { return ControlPointValue(); }

using FloatRef = Ref<FloatControlPointValueNormalizer>;

// One expected configuration. The value columns carry their type as well as their number, so I(0)
// and F(0.0f) are different expectations.
struct SharedRow {
  const char* name;
  ControlPointValueNormalizerRef normalizer;
  int32_t category;
  ControlPointValue minimum;
  ControlPointValue maximum;
  ControlPointValue step;          // unset: none configured, not checked
  ControlPointValue defaultValue;  // unset: none configured, not checked
  // Compared for every row, unlike step and defaultValue, so each row has to give it.
  uint32_t decimals;
};

TEST(ValueNormalizerFactoryTest, SharedInstancesHaveTheirCategoryRangeAndSettings) {
  // The argument -1.0f asks the category 24 getters for their shared object, whose maximum is
  // 1360; a maximum of zero or more gives a separate object.
  const SharedRow rows[] = {
      {"Category3", GetCategory3Normalizer(), 3, B(false), B(true), None(), None(), 20},
      {"Category22", GetCategory22Normalizer(), 22, I(0), I(32767), I(1), I(32767), 20},
      {"Category24", GetCategory24Normalizer(-1.0f), 24, F(0.0f), F(1360.0f), F(1.0f), None(), 20},
      {"Category24Fine", GetCategory24FineNormalizer(-1.0f), 24, F(0.0f), F(1360.0f), F(0.1f), None(), 20},
      {"Category34", GetCategory34Normalizer(), 34, I(2), I(30000), I(1), None(), 20},
      {"Category44", GetCategory44Normalizer(), 44, I(0), I(30000), I(1), None(), 20},
      {"Category5", GetCategory5Normalizer(), 5, F(0.1f), F(20.0f), F(0.1f), None(), 20},
      {"Category5Wide", GetCategory5WideNormalizer(), 5, F(1.0f), F(20.0f), F(0.1f), None(), 20},
      {"Category5Narrow", GetCategory5NarrowNormalizer(), 5, F(0.1f), F(1.0f), F(0.1f), None(), 20},
      {"MeterLevel", GetMeterLevelNormalizer(), 12, F(-90.0f), F(0.0f), F(1.0f), F(0.0f), 20},
      {"FaderLevel", GetFaderLevelNormalizer(), 12, F(-90.0f), F(10.0f), F(1.0f), F(0.0f), 3},
      {"FineFaderLevel", GetFineFaderLevelNormalizer(), 12, F(-90.0f), F(10.0f), F(0.1f), F(0.0f), 3},
      {"Category42", GetCategory42Normalizer(), 42, F(-90.0f), F(50.0f), F(1.0f), F(0.0f), 3},
      {"Pan", GetPanNormalizer(), 4, F(-1.0f), F(1.0f), None(), None(), 20},
      {"EQGain", GetEQGainNormalizer(), 11, F(-20.0f), F(20.0f), F(1.0f), F(0.0f), 20},
      {"Frequency", GetFrequencyNormalizer(), 7, F(20.0f), F(20000.0f), F(10.0f), F(2000.0f), 20},
      {"LinearFrequency", GetLinearFrequencyNormalizer(), 7, F(20.0f), F(20000.0f), F(1.0f), F(2000.0f), 20},
      {"Category6", GetCategory6Normalizer(), 6, F(0.5f), F(100.0f), None(), None(), 20},
      {"Category18", GetCategory18Normalizer(), 18, F(0.0f), F(100.0f), None(), None(), 20},
      {"Category8", GetCategory8Normalizer(), 8, F(0.0f), F(10000.0f), None(), None(), 20},
      {"Category27", GetCategory27Normalizer(), 27, F(-0.1f), F(1000.0f), F(0.1f), None(), 2},
      {"Category14", GetCategory14Normalizer(), 14, F(-10000.0f), F(10000.0f), None(), None(), 20},
      {"Category37", GetCategory37Normalizer(), 37, I(-512), I(512), None(), None(), 20},
      {"Category9", GetCategory9Normalizer(), 9, F(-360.0f), F(360.0f), None(), None(), 20},
      {"Category15", GetCategory15Normalizer(false), 15, F(0.0f), F(1.0f), None(), None(), 2},
      {"Category15Short", GetCategory15Normalizer(true), 15, F(0.0f), F(0.99f), None(), None(), 2},
      {"Category19", GetCategory19Normalizer(), 19, F(0.2f), F(10.0f), None(), None(), 20},
      {"Category1", GetCategory1Normalizer(), 1, I(0), I(14), None(), None(), 20},
      {"Category20", GetCategory20Normalizer(), 20, F(0.7f), F(0.99f), None(), None(), 20},
      {"Category21", GetCategory21Normalizer(), 21, F(2.0f), F(20.0f), None(), None(), 20},
  };
  for (const SharedRow& row : rows) {
    SCOPED_TRACE(row.name);
    // The range, step and default are read through the float handle, even for bool and integer
    // rows. The assertion ends the test before a null handle is used.
    const FloatRef n(row.normalizer);
    ASSERT_TRUE(n);
    // Shared objects come in handles that do not count references.
    EXPECT_FALSE(row.normalizer.IsCounting());
    EXPECT_EQ(n->GetCategory(), row.category);
    EXPECT_EQ(n->GetMinimum(), row.minimum);
    // The type is checked apart from the value, so an integer minimum cannot stand in for a float
    // one, whatever operator== makes of mixed types.
    EXPECT_EQ(n->GetMinimum().GetType(), row.minimum.GetType());
    EXPECT_EQ(n->GetMaximum(), row.maximum);
    // Every row maps onto 0 to 1, including ranges that cross zero such as pan's -1 to 1.
    EXPECT_EQ(n->GetNormalizedMinimum(), 0.0f);
    EXPECT_EQ(n->GetNormalizedMaximum(), 1.0f);
    EXPECT_EQ(n->GetDecimals(), row.decimals);
    if (row.step.GetType() != kValueTypeUnset) {
      EXPECT_EQ(n->GetStep(), row.step);
    }
    if (row.defaultValue.GetType() != kValueTypeUnset) {
      EXPECT_EQ(n->GetDefaultValue(), row.defaultValue);
    }
  }
}

TEST(ValueNormalizerFactoryTest, SharedInstancesAreMadeOnceAndNeverCounted) {
  const ControlPointValueNormalizerRef first = GetFaderLevelNormalizer();
  // Read before the second request, so a handle that did count would show up as a higher number
  // below.
  const int32_t count = first->GetRefCount();
  const ControlPointValueNormalizerRef second = GetFaderLevelNormalizer();
  EXPECT_EQ(first.GetItem(), second.GetItem());
  EXPECT_EQ(first->GetRefCount(), count);
  // These two differ only in their step, 1 against 0.1, so they must not be merged into one
  // object.
  EXPECT_NE(GetFaderLevelNormalizer().GetItem(), GetFineFaderLevelNormalizer().GetItem());
  EXPECT_NE(GetCategory15Normalizer(true).GetItem(), GetCategory15Normalizer(false).GetItem());
  // A counting handle made by mistake from a shared object does not free it on release.
  { const ControlPointValueNormalizerRef counted(first.GetItem(), true); }
  EXPECT_EQ(GetFaderLevelNormalizer().GetItem(), first.GetItem());
  // Calling through the first handle after the counting one is gone shows that the object still
  // works, not just that its address is unchanged.
  EXPECT_NEAR(first->Normalize(F(0.0f)).GetFloat(), 0.7350f, 0.00005f);
}

TEST(ValueNormalizerFactoryTest, FirstRequestsFromManyThreadsGetOneObject) {
  constexpr int kThreads = 8;
  std::atomic<int> ready{0};
  // Each thread writes only its own slot and the slots are read after join, so the vectors need no
  // lock.
  std::vector<IControlPointValueNormalizer*> shared(kThreads), stepped(kThreads), equal(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      // A spin barrier: each thread reports in, then waits until all eight have, so that the
      // requests below overlap as much as possible.
      ready.fetch_add(1);
      while (ready.load() < kThreads) {
      }
      shared[i] = GetCategory37Normalizer().GetItem();
      // No other test here uses 777 or 4242, so on a first run these cache entries do not exist
      // yet when the threads race for them. The temporary handles end with each statement; only
      // addresses are kept, and they are compared but not dereferenced.
      stepped[i] = GetCategory17Normalizer(777).GetItem();
      equal[i] = GetEqualityNormalizer(I(4242)).GetItem();
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kThreads; ++i) {
    SCOPED_TRACE(i);
    // Needed besides the equality checks, since eight null pointers would equal each other too.
    EXPECT_NE(shared[i], nullptr);
    EXPECT_EQ(shared[i], shared[0]);
    EXPECT_EQ(stepped[i], stepped[0]);
    EXPECT_EQ(equal[i], equal[0]);
  }
}

TEST(ValueNormalizerFactoryTest, CategoryCodesSelectTheirNormalizer) {
  // Covers -1 to 46 without a gap. A getter for a category does not imply an entry here: 1, 14 and
  // 37 give null although GetCategory1Normalizer, GetCategory14Normalizer and
  // GetCategory37Normalizer exist. Codes 4 and 32 share the pan object.
  const struct {
    int32_t category;
    ControlPointValueNormalizerRef expected;  // null: no normalizer for the code
  } rows[] = {
      {-1, {}},  {0, {}},  {1, {}},  {2, {}},
      {3, GetCategory3Normalizer()},  {4, GetPanNormalizer()},  {5, GetCategory5Normalizer()},
      {6, GetCategory6Normalizer()},  {7, GetFrequencyNormalizer()},  {8, GetCategory8Normalizer()},
      {9, GetCategory9Normalizer()},  {10, {}},  {11, GetEQGainNormalizer()},
      {12, GetFaderLevelNormalizer()},  {13, {}},  {14, {}},
      {15, GetCategory15Normalizer(false)},  {16, {}},  {17, GetCategory17Normalizer(100)},
      {18, GetCategory18Normalizer()},  {19, GetCategory19Normalizer()},  {20, GetCategory20Normalizer()},
      {21, GetCategory21Normalizer()},  {22, GetCategory22Normalizer()},  {23, {}},
      {24, GetCategory24Normalizer(-1.0f)},  {25, {}},  {26, {}},
      {27, GetCategory27Normalizer()},  {28, {}},  {29, {}},
      {30, {}},  {31, GetIsolateNormalizer()},  {32, GetPanNormalizer()},
      {33, {}},  {34, GetCategory34Normalizer()},  {35, {}},
      {36, {}},  {37, {}},  {38, {}},
      {39, {}},  {40, {}},  {41, {}},
      {42, GetCategory42Normalizer()},  {43, {}},  {44, GetCategory44Normalizer()},
      {45, {}},  {46, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.category);
    // Compares addresses, so an equally configured copy would fail; an empty handle gives null on
    // both sides.
    EXPECT_EQ(GetValueNormalizerForCategory(row.category).GetItem(), row.expected.GetItem());
  }
}

TEST(ValueNormalizerFactoryTest, CategoryNormalizersGiveTheWorkedValues) {
  const ControlPointValueNormalizerRef level = GetValueNormalizerForCategory(12);
  EXPECT_NEAR(level->Normalize(F(0.0f)).GetFloat(), 0.7350f, 0.00005f);
  // The result has three decimals, matching the decimals setting of the fader level in the table
  // above.
  EXPECT_EQ(level->Denormalize(F(0.5f)), F(-12.182f));

  // 680 is half of the shared maximum 1360.
  EXPECT_EQ(GetValueNormalizerForCategory(24)->Normalize(F(680.0f)), F(0.5f));

  const ControlPointValueNormalizerRef integer = GetValueNormalizerForCategory(22);
  // Half of 32767 is 16383.5, and the result is the whole number above it.
  EXPECT_EQ(integer->Denormalize(F(0.5f)), I(16384));

  const ControlPointValueNormalizerRef pan = GetValueNormalizerForCategory(32);
  // The object found under code 32 still reports category 4, so a caller cannot confirm the code
  // it asked for with IsCategory.
  EXPECT_TRUE(pan->IsCategory(4));
  EXPECT_FALSE(pan->IsCategory(32));

  const ControlPointValueNormalizerRef isolate = GetValueNormalizerForCategory(31);
  EXPECT_TRUE(isolate->IsCategory(31));
  // An integer other than 0 and 1 also turns into a bool.
  EXPECT_EQ(isolate->Normalize(I(2)), B(true));
}

TEST(ValueNormalizerFactoryTest, DelayWithMaximumIsANewObjectOnEveryCall) {
  const ControlPointValueNormalizerRef a = GetCategory24Normalizer(500.0f);
  // Both handles stay alive, so the two addresses cannot match through reuse of freed memory.
  const ControlPointValueNormalizerRef b = GetCategory24Normalizer(500.0f);
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  EXPECT_NE(a.GetItem(), b.GetItem());
  // No cache keeps this object, so its handles have to count references to free it.
  EXPECT_TRUE(a.IsCounting());
  EXPECT_EQ(a->Normalize(F(250.0f)), F(0.5f));
  EXPECT_TRUE(a->IsCategory(24));
  EXPECT_EQ(FloatRef(a)->GetStep(), F(1.0f));
  // Zero is taken as a real maximum, not as a request for the shared object; only its settings are
  // read here, no value is converted.
  const ControlPointValueNormalizerRef fine = GetCategory24FineNormalizer(0.0f);
  ASSERT_TRUE(fine);
  EXPECT_TRUE(fine.IsCounting());
  EXPECT_EQ(FloatRef(fine)->GetStep(), F(0.1f));
  EXPECT_EQ(FloatRef(fine)->GetMaximum(), F(0.0f));
}

TEST(ValueNormalizerFactoryTest, StepNormalizersAreCachedPerStep) {
  // Code 17 stands for step 100, as the GetStep check below confirms.
  const ControlPointValueNormalizerRef hundred = GetValueNormalizerForCategory(17);
  EXPECT_EQ(GetValueNormalizerForCategory(17).GetItem(), hundred.GetItem());
  // Being cached does not mean uncounted: these handles count, unlike those of the fixed shared
  // objects.
  EXPECT_TRUE(hundred.IsCounting());
  const ControlPointValueNormalizerRef ten = GetCategory17Normalizer(10);
  EXPECT_NE(ten.GetItem(), hundred.GetItem());
  EXPECT_EQ(FloatRef(ten)->GetStep(), I(10));
  EXPECT_EQ(FloatRef(hundred)->GetStep(), I(100));
  EXPECT_EQ(FloatRef(ten)->GetMaximum(), I(999990));
  EXPECT_TRUE(ten->IsCategory(17));
  EXPECT_EQ(GetCategory17Normalizer(10).GetItem(), ten.GetItem());
}

TEST(ValueNormalizerFactoryTest, EqualityNormalizersAreCachedPerValue) {
  const ControlPointValueNormalizerRef three = GetEqualityNormalizer(I(3));
  ASSERT_TRUE(three);
  EXPECT_EQ(GetEqualityNormalizer(I(3)).GetItem(), three.GetItem());
  // The type is part of the cache key, so integer 3 and float 3.0 get separate objects. Normalize
  // draws the same line below: 3.0 does not match integer 3.
  EXPECT_NE(GetEqualityNormalizer(F(3.0f)).GetItem(), three.GetItem());
  EXPECT_EQ(three->Normalize(I(3)), B(true));
  EXPECT_EQ(three->Normalize(I(4)), B(false));
  EXPECT_EQ(three->Normalize(F(3.0f)), B(false));
  // NaN equals nothing, so it is never found again and is not cached.
  const float nan = std::nanf("");
  const ControlPointValueNormalizerRef a = GetEqualityNormalizer(F(nan));
  const ControlPointValueNormalizerRef b = GetEqualityNormalizer(F(nan));
  ASSERT_TRUE(a);
  EXPECT_NE(a.GetItem(), b.GetItem());
  EXPECT_EQ(a->Normalize(F(nan)), B(false));
}

TEST(ValueNormalizerFactoryTest, BoolInverterSwapsBothWays) {
  const ControlPointValueNormalizerRef inverter = GetBoolInverterNormalizer();
  EXPECT_EQ(inverter->Normalize(B(false)), B(true));
  EXPECT_EQ(inverter->Normalize(B(true)), B(false));
  EXPECT_EQ(inverter->Denormalize(B(false)), B(true));
  EXPECT_EQ(inverter->Denormalize(B(true)), B(false));
  // The inverter accepts bools only; an integer gives an unset value instead of being converted.
  EXPECT_EQ(inverter->Normalize(I(1)).GetType(), kValueTypeUnset);
  EXPECT_TRUE(inverter->IsCategory(3));
  EXPECT_FALSE(inverter.IsCounting());
}

// ---------------------------------------------------------------- Python check

// Runs /usr/bin/python3 with `arguments`; the exit code (or -1) and its output.
int32_t RunPython(const std::vector<std::string>& arguments, std::string& output) {
  // fds[0] is the end this process reads and fds[1] the end the child writes.
  int fds[2];
  if (pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard output and standard error go into the same pipe, so a Python traceback also ends up
  // in `output` and in the failure message.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  // argv will hold pointers into these strings, so the vector must be complete before the first
  // one is taken; a later insert could move the strings and leave the pointers dangling.
  std::vector<std::string> owned = {SONAVO_PYTHON3};
  owned.insert(owned.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : owned) argv.push_back(argument.data());
  // posix_spawn finds the end of the argument list by this null pointer.
  argv.push_back(nullptr);
  pid_t child = -1;
  const int spawned = posix_spawn(&child, SONAVO_PYTHON3, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to give up its write end before reading. While any write end is open, read
  // waits for more data instead of reporting the end.
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    return -1;
  }
  char buffer[4096];
  // The pipe is emptied before waitpid. The other way round, a child with more output than the
  // pipe holds would block on writing while this process waited for it to exit.
  ssize_t got = 0;
  while ((got = read(fds[0], buffer, sizeof(buffer))) > 0) output.append(buffer, static_cast<size_t>(got));
  close(fds[0]);
  int status = 0;
  // A child ended by a signal has no exit code, so it also counts as -1.
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The name starts each result line and tells the script which law to apply. The raws go through
// Normalize and the positions through Denormalize.
struct Law {
  const char* name;
  ControlPointValueNormalizerRef normalizer;
  std::vector<float> raws;
  std::vector<float> positions;
};

// Evenly spaced values including `last`; Steps(0, 1, 0.01) gives 101. The step must be above zero,
// or the loop does not end.
std::vector<float> Steps(float first, float last, float step) {
  std::vector<float> out;
  // Each value is computed from the index, so rounding errors do not add up. The margin of a
  // thousandth of a step keeps the last value when rounding puts it just above `last`.
  for (int32_t i = 0; first + static_cast<float>(i) * step <= last + step * 0.001f; ++i) {
    out.push_back(first + static_cast<float>(i) * step);
  }
  return out;
}

// Values with a constant ratio between neighbours, which suits ranges over several decades: 5 to
// 40000 in 80 values grows by about 1.12 each time. The count must be at least 2, since 1 would
// divide zero by zero.
std::vector<float> Geometric(float first, float last, int32_t count) {
  std::vector<float> out;
  for (int32_t i = 0; i < count; ++i) {
    out.push_back(first * std::pow(last / first, static_cast<float>(i) / static_cast<float>(count - 1)));
  }
  return out;
}

TEST(ValueNormalizerFactoryTest, LevelFrequencyAndLinearLawsAgreeWithPython) {
  // The raw values of every law run past both ends of its range, such as -100 to 15 for the
  // fader's -90 to 10, so out-of-range input is compared too. Positions outside 0 to 1 are tried
  // for frequency, category6 and eqgain.
  const Law laws[] = {
      {"fader", GetFaderLevelNormalizer(), Steps(-100.0f, 15.0f, 0.5f), Steps(0.0f, 1.0f, 0.01f)},
      {"meter", GetMeterLevelNormalizer(), Steps(-100.0f, 5.0f, 1.0f), Steps(0.0f, 1.0f, 0.02f)},
      {"level42", GetCategory42Normalizer(), Steps(-95.0f, 55.0f, 2.5f), Steps(0.0f, 1.0f, 0.025f)},
      {"frequency", GetFrequencyNormalizer(), Geometric(5.0f, 40000.0f, 80), Steps(-0.2f, 1.2f, 0.02f)},
      {"category6", GetCategory6Normalizer(), Geometric(0.1f, 200.0f, 40), Steps(-0.2f, 1.2f, 0.05f)},
      {"eqgain", GetEQGainNormalizer(), Steps(-25.0f, 25.0f, 1.25f), Steps(-0.1f, 1.1f, 0.05f)},
      {"delay", GetCategory24Normalizer(-1.0f), Steps(-10.0f, 1400.0f, 30.0f), Steps(0.0f, 1.0f, 0.05f)},
      {"pan", GetPanNormalizer(), Steps(-1.2f, 1.2f, 0.1f), Steps(0.0f, 1.0f, 0.1f)},
      {"linearfrequency", GetLinearFrequencyNormalizer(), Geometric(10.0f, 25000.0f, 30), Steps(0.0f, 1.0f, 0.1f)},
  };
  // A writable array, because mkstemp replaces the X characters in place; afterwards it holds the
  // real file name.
  char path[] = "/tmp/normalizer_check_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // The stream takes over the descriptor, so the fclose below closes both.
  FILE* results = fdopen(fd, "w");
  ASSERT_NE(results, nullptr);
  uint32_t lines = 0;
  for (const Law& law : laws) {
    for (float raw : law.raws) {
      const ControlPointValue position = law.normalizer->Normalize(F(raw));
      ASSERT_EQ(position.GetType(), kValueTypeFloat) << law.name << " " << raw;
      // Nine significant digits are enough to restore a float exactly, so the script sees the very
      // values used here. The letter n marks raw to position, d the reverse.
      std::fprintf(results, "%s n %.9g %.9g\n", law.name, raw, position.GetFloat());
      ++lines;
    }
    for (float position : law.positions) {
      const ControlPointValue raw = law.normalizer->Denormalize(F(position));
      ASSERT_EQ(raw.GetType(), kValueTypeFloat) << law.name << " " << position;
      std::fprintf(results, "%s d %.9g %.9g\n", law.name, position, raw.GetFloat());
      ++lines;
    }
  }
  // Closing flushes the buffered lines before Python opens the file, and reports a write that
  // failed.
  ASSERT_EQ(std::fclose(results), 0);

  std::string output;
  const int32_t code = RunPython({std::string(SONAVO_SOURCE_DIR) + "/tests/util/normalizer_check.py", path}, output);
  unlink(path);
  EXPECT_EQ(code, 0) << output;
  // The exit code alone does not tell how many lines were compared; the count shows that the
  // script got through all of them.
  EXPECT_NE(output.find("checked " + std::to_string(lines)), std::string::npos) << output;
}

}  // namespace
}  // namespace msgkit
