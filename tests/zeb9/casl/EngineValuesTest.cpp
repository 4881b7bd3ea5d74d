// EngineValuesTest.cpp — engine values by address on the mixer core: whitelist, stores, isolation, meters, routing.
#include "zeb9/casl/CaslTestSupport.h"
#include "zeb9/casl/EngineValues.h"
#include "zeb9/subsys/EngineLog.h"
#include "zeb9/subsys/SV4Subsystem.h"

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace casl_test;
using msgkit::EngineAddress;

// Checks engine values read and written by address, from plain EngineValues calls up to MIDI
// messages that arrive through the SV4 subsystem. At builds an address, and the fixture's Set and
// Read hand it to the process-wide EngineValues, which works on the mixer core and its back end.
// What the two indices mean depends on kind and parameter: a fader has its channel in index 1,
// while EQ and dynamics put the band or processor there and the channel in index 2. Tests of mixer
// values call ConfigureSmall first, because little can be read before that.
EngineAddress At(uint8_t kind, uint8_t parameter, uint16_t i1, uint16_t i2 = 0) {
  EngineAddress a;
  a.kind = kind;
  a.parameter = parameter;
  a.index1 = i1;
  a.index2 = i2;
  return a;
}

// Each test gets its own debug storage, which LogLines searches. The EngineValues object, by
// contrast, is shared by the whole process and keeps what earlier tests wrote.
class EngineValuesTest : public MixerHarness {
 protected:
  void SetUp() override {
    MixerHarness::SetUp();
    ASSERT_TRUE(CreateDebugStorage(nullptr, nullptr));
  }
  // Undoes SetUp in reverse order: the storage goes first, then the harness.
  void TearDown() override {
    DestroyDebugStorage();
    MixerHarness::TearDown();
  }
  // Kept out of SetUp because some tests need a mixer that is not configured. The counts are the
  // bounds that tests probe: counting from 0, input 8, bus 4, output 4 and aux output 2 are the
  // first missing ones.
  void ConfigureSmall() {
    MixerCounts counts;
    counts.inputs = 8;
    counts.buses = 4;
    counts.busAssign = 4;
    counts.metas = 2;
    counts.outputs = 4;
    counts.auxOutputs = 2;
    ASSERT_EQ(Configure(counts), 0);
  }
  // Returns false when the engine refuses the address, and then leaves number and text as they
  // were. Several callers preset number to a value they do not expect, so that a stale one shows.
  bool Read(const EngineAddress& a, uint32_t* number, std::string* text = nullptr, bool raw = false) {
    EngineValue v;
    if (!values.GetEngineValue(a, raw, &v)) return false;
    *number = v.number;
    if (text != nullptr) *text = v.hasText ? v.text.Cstr() : "<none>";
    return true;
  }
  // A refused write is not reported here; it shows only when the value is read back or in the log.
  void Set(const EngineAddress& a, uint32_t number, const char* text = nullptr) {
    values.SetEngineValue(a, number, text, -1, -1, -1);
  }
  // Collects the stored lines through the callback's context pointer, since the lambda captures
  // nothing, and counts those that contain the text. A line with two matches counts once.
  static int LogLines(const std::string& text) {
    std::vector<std::string> lines;
    ForEachStoredLine(
        [](void* context, uint8_t, const char* line) { static_cast<std::vector<std::string>*>(context)->push_back(line); },
        &lines);
    int n = 0;
    for (const std::string& line : lines) n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
  }

  EngineValues& values = GetEngineValues();
};

TEST_F(EngineValuesTest, BeforeConfigurationOnlyTheWhitelistReads) {
  uint32_t n = 0;
  EXPECT_FALSE(Read(At(0, kCpInputLevel, 0), &n));
  EXPECT_TRUE(Read(At(0, 117, 0, 0), &n));  // cpMiscValues item 0: no player yet
  EXPECT_EQ(n, 16383u);
  EXPECT_TRUE(Read(At(6, 15, 0), &n));
  EXPECT_EQ(n, 0u);  // no project: no signature
  // System mute is refused until a mixer is configured, although item 15 of the same kind reads.
  EXPECT_FALSE(Read(At(6, 3, 0), &n));
  Set(At(0, kCpInputLevel, 0), 760);  // ignored, no crash
}

TEST_F(EngineValuesTest, FadersReadBackWhatWasSetAndUnknownParametersFail) {
  ConfigureSmall();
  uint32_t n = 0;
  Set(At(0, kCpInputLevel, 3), 760);
  ASSERT_TRUE(Read(At(0, kCpInputLevel, 3), &n));
  EXPECT_EQ(n, 760u);
  // Parameter 3 has a name but no value to read, so this fails even with a mixer configured.
  EXPECT_FALSE(Read(At(0, 3, 0), &n));             // cpSysLvlWaitTime
  EXPECT_FALSE(Read(At(0, kCpInputLevel, 8), &n));  // past the inputs
  Set(At(0, 9, 2), 1);                              // input solo
  ASSERT_TRUE(Read(At(0, 9, 2), &n));
  EXPECT_EQ(n, 1u);
  Set(At(0, 62, 1, 4), 150);  // EQ gain of input 4, band 1
  ASSERT_TRUE(Read(At(0, 62, 1, 4), &n));
  EXPECT_EQ(n, 150u);
}

// EQ addresses name the band in index 1 and the channel in index 2. Frequencies travel in
// half hertz: 1000 Hz is written as 500, the back end is given 1000 Hz, and a band never
// set reads its starting frequency in the same unit (band 5 starts at 1000 Hz).
TEST_F(EngineValuesTest, EqBandAddressesAndHalfHertzFrequencies) {
  ConfigureSmall();
  frame_.AddChannel(0, 2, 0, 1000.0f);  // input 2 is processed here
  constexpr uint8_t kInputEqGain = 62, kInputEqFrequency = 63, kInputEqQ = 64;
  uint32_t n = 0;
  ASSERT_TRUE(Read(At(0, kInputEqFrequency, 5, 2), &n));
  EXPECT_EQ(n, 500u);
  // Flushes what is already pending, so that after the clear the next cycle's entries stem from
  // the three writes below alone.
  Cycle(1);
  backEnd_.bands.clear();
  Set(At(0, kInputEqFrequency, 1, 2), 500);
  // Gain is in tenths of a decibel around 200: (140 - 200) / 10 = -6. Q is in hundredths, so 250
  // stands for 2.5.
  Set(At(0, kInputEqGain, 1, 2), 140);  // -6 dB
  Set(At(0, kInputEqQ, 1, 2), 250);
  Cycle(1);
  // The map is keyed by kind, channel and band, so three writes to one band leave a single entry.
  ASSERT_EQ(backEnd_.bands.size(), 1u);
  const auto& [where, band] = *backEnd_.bands.begin();
  EXPECT_EQ(where, std::make_tuple(0, 2, 1));  // kind, channel, band
  EXPECT_EQ(band.frequency, 1000.0f);
  EXPECT_NEAR(band.q, 2.5f, 1e-6);
  EXPECT_NEAR(band.gain, std::pow(10.0f, -6.0f / 20.0f), 1e-5);
  struct Row {
    uint8_t parameter;
    uint16_t band, channel;
    uint32_t expected;
  };
  // The first three rows read back what was just written. The others address bands that were not
  // set: their frequencies roughly double from band to band (15, 31, 62, up to 500 at band 5), and
  // gain reads 200, which is 0 dB.
  const Row rows[] = {{kInputEqFrequency, 1, 2, 500}, {kInputEqGain, 1, 2, 140}, {kInputEqQ, 1, 2, 250},
                      {kInputEqFrequency, 1, 1, 31},  {kInputEqFrequency, 0, 2, 15}, {kInputEqFrequency, 2, 2, 62},
                      {kInputEqGain, 1, 3, 200}};
  for (const Row& row : rows) {
    ASSERT_TRUE(Read(At(0, row.parameter, row.band, row.channel), &n));
    EXPECT_EQ(n, row.expected) << int(row.parameter) << " band " << row.band << " channel " << row.channel;
  }
}

TEST_F(EngineValuesTest, LabelsCountTheirChangesAndGoAwayWithoutText) {
  uint32_t n = 0;
  std::string text;
  // Labels work without a configured mixer. Index 1 picks the kind of label, 3 for inputs, and
  // index 2 the channel. The number read back counts the changes, whatever number is written.
  Set(At(0, 1, 3, 2), 0, "Kick drum with a very long name indeed");
  ASSERT_TRUE(Read(At(0, 1, 3, 2), &n, &text));
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(text, "Kick drum with a very long name");  // 31 characters kept
  Set(At(0, 1, 3, 2), 0, "Snare");
  ASSERT_TRUE(Read(At(0, 1, 3, 2), &n, &text));
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(text, "Snare");
  // A null text removes the label and takes its count back to 0, yet the address still reads, with
  // an empty text.
  Set(At(0, 1, 3, 2), 0, nullptr);
  ASSERT_TRUE(Read(At(0, 1, 3, 2), &n, &text));
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(text, "");
}

TEST_F(EngineValuesTest, PlugInSettingsStartAtTheirDefaults) {
  ConfigureSmall();
  struct Row {
    uint8_t parameter;
    uint16_t index2;
    uint32_t expected;
  };
  // Index 2 selects the default along with the parameter: parameter 5 starts at 930 with index 2
  // at 1, but at 900 with 0. The last row shows that parameter 99, which has no default of its
  // own, reads 0 instead of failing.
  const Row rows[] = {{5, 1, 930}, {5, 0, 900},  {6, 1, 1000}, {6, 0, 3500}, {7, 1, 125},  {7, 0, 1000},
                      {8, 1, 0},   {8, 0, 8000}, {2, 0, 4},    {3, 0, 2000}, {4, 0, 10000}, {11, 0, 5000},
                      {12, 0, 760}, {13, 2, 336}, {13, 15, 3408}, {99, 0, 0}};
  for (const Row& row : rows) {
    // Packs both numbers into one trace value: parameter 13 with index 2 at 15 shows as 1315.
    SCOPED_TRACE(int(row.parameter) * 100 + row.index2);
    // Starts at 1, so that the rows expecting 0 prove that the read stored something.
    uint32_t n = 1;
    ASSERT_TRUE(Read(At(4, row.parameter, 0, row.index2), &n));
    EXPECT_EQ(n, row.expected);
  }
  Set(At(4, 5, 0, 1), 17);
  uint32_t n = 0;
  ASSERT_TRUE(Read(At(4, 5, 0, 1), &n));
  EXPECT_EQ(n, 17u);
  // Raw reads refuse the parameters the plug-in's type does not own.
  Set(At(4, 1, 2, 0), 2);
  EXPECT_FALSE(Read(At(4, 5, 2, 0), &n, nullptr, true));
  EXPECT_TRUE(Read(At(4, 9, 2, 0), &n, nullptr, true));
  EXPECT_TRUE(Read(At(4, 5, 2, 0), &n));
}

TEST_F(EngineValuesTest, IsolationFollowsTheGuardOfEachParameter) {
  ConfigureSmall();
  // This one flag must show through the addresses that belong to input 3, whichever index holds
  // the channel there, and not through those of its neighbour.
  Set(At(0, 97, 2, 0), 1);  // input 3's manual isolation
  EXPECT_TRUE(values.IsIsolated(At(0, kCpInputLevel, 2)));
  EXPECT_TRUE(values.IsIsolated(At(0, 20, 0, 2)));  // dynamics: the channel is index 2
  EXPECT_FALSE(values.IsIsolated(At(0, kCpInputLevel, 1)));
  // Index 1 is 2 here as well, but parameter 3 has no guard, so nothing isolates it.
  EXPECT_FALSE(values.IsIsolated(At(0, 3, 2)));
  EXPECT_TRUE(values.IsIsolated(At(0, 1, 3, 2)));  // the input's label
  // Label kind 5 is not that of the inputs, so the same channel number does not make it isolated.
  EXPECT_FALSE(values.IsIsolated(At(0, 1, 5, 2)));
  Set(At(6, 2, 0, 1), 1);  // the system channel, isolation kind 1
  EXPECT_TRUE(values.IsIsolated(At(0, kCpSystemLevel, 0)));
  EXPECT_TRUE(values.IsIsolated(At(6, 7, 2)));   // the input's I/O point gain
  EXPECT_TRUE(values.IsIsolated(At(6, 17, 2)));  // and its switch
  EXPECT_FALSE(values.IsIsolated(At(6, 8, 2)));  // an output's point: outputs are not isolated
  // Map values follow their map's isolation flag, which this engine cannot read yet.
  EXPECT_FALSE(values.IsIsolated(At(3, 1, 0)));
  EXPECT_FALSE(values.IsIsolated(At(7, 3, 0)));
  EXPECT_FALSE(values.IsIsolated(At(3, 17, 0)));
}

TEST_F(EngineValuesTest, MeterReadingIsDecibelsPlusNinety) {
  struct Row {
    const char* name;
    double fullScaleShare;
    uint32_t expected;
  };
  // Readings are cut to whole numbers: half scale is -6.02 dB, 83.98, and reads 83. Three quarters
  // would be -2.5 dB by logarithm and read 87; the 86 expected here fits a straight line between
  // half and full scale, which gives -3.01 dB, or 86.99.
  const Row rows[] = {{"Silence", 0.0, 0}, {"OneAndAHalf", 1.5, 93}, {"Double", 2.0, 96}, {"Half", 0.5, 83}, {"ThreeQuarters", 0.75, 86},
                      {"Quarter", 0.25, 77}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Turns the share into a raw level, solving share = (level + 1000) × 4.6588877e-10. A share of
    // 0 would come out as -1000, so silence is written as level 0.
    const float level = row.fullScaleShare == 0.0 ? 0.0f : float(row.fullScaleShare / 4.6588877e-10 - 1000.0);
    EXPECT_EQ(MeterReading(level), row.expected);
    // Only the size of the level counts, not its sign.
    EXPECT_EQ(MeterReading(-level), row.expected);
  }
}

TEST_F(EngineValuesTest, RoutingTextFollowsBusAssignsAndMatrixAndCountsDown) {
  ConfigureSmall();
  // For bus assigns, index 1 is the entry and index 2 the input. Parameter 51 switches the entry
  // on, and 52 names its bus, counted from 0.
  for (uint16_t input = 0; input < 3; ++input) {
    Set(At(0, 51, 0, input), 1);  // entry 0 on
    Set(At(0, 52, 0, input), 0);  // feeding bus 1
  }
  // Matrix addresses hold the bus in index 1 and the output in index 2. A level of 1 is already
  // enough for the bus to appear in the routing; level 0, set further down, takes it out.
  Set(At(0, kCpMatrixLevel, 0, 1), 1);
  Set(At(0, kCpMatrixLevel, 1, 1), 760);
  uint32_t n = 0;
  std::string text;
  // Index 1 names the fader bank and index 2 the channel. The text counts channels from 1 and
  // joins neighbours into a range, so inputs 0 to 2 give I1-3. The number goes up when the text
  // changes.
  ASSERT_TRUE(Read(At(6, 35, kCpOutputLevel, 1), &n, &text));
  EXPECT_EQ(text, "I1-3;B1-2;O2");
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(std::string(values.DescribeRouting(0, kCpInputLevel).Cstr()), "I1;B1;O2");
  EXPECT_EQ(std::string(values.DescribeRouting(1, kCpBusLevel).Cstr()), "B2;O2");

  Set(At(0, kCpMatrixLevel, 1, 1), 0);
  // The reads themselves run the countdown, as no cycle passes here: nine more still give the old
  // text, and the tenth builds it anew. A routing change is therefore seen late.
  for (int i = 0; i < 9; ++i) {
    ASSERT_TRUE(Read(At(6, 35, kCpOutputLevel, 1), &n, &text));
    EXPECT_EQ(text, "I1-3;B1-2;O2") << i;  // cached while the countdown runs
  }
  ASSERT_TRUE(Read(At(6, 35, kCpOutputLevel, 1), &n, &text));
  EXPECT_EQ(text, "I1-3;B1;O2");
  EXPECT_EQ(n, 2u);
}

TEST_F(EngineValuesTest, BusAssignToAMissingBusIsLoggedAndKeepsTheEntry) {
  ConfigureSmall();
  Set(At(0, 51, 0, 1), 1);
  Set(At(0, 52, 0, 1), 5 - 1);  // bus count is 4: the fifth bus is missing
  EXPECT_EQ(LogLines("[ERROR] Attempt to set a bus assign to a nonexistant bus."), 1);
  // Bus 3 is the last one present. This write succeeds after the refused one, and the entry is
  // still switched on.
  Set(At(0, 52, 0, 1), 3);
  uint32_t n = 0;
  ASSERT_TRUE(Read(At(0, 52, 0, 1), &n));
  EXPECT_EQ(n, 3u);
  ASSERT_TRUE(Read(At(0, 51, 0, 1), &n));
  EXPECT_EQ(n, 1u);
}

TEST_F(EngineValuesTest, InputPflIsExclusiveUnlessAdditive) {
  ConfigureSmall();
  uint32_t n = 0;
  Set(At(0, 124, 1), 1);
  // Without the additive mode, a new PFL clears the one before it.
  Set(At(0, 124, 2), 1);
  ASSERT_TRUE(Read(At(0, 124, 1), &n));
  EXPECT_EQ(n, 0u);
  Set(At(6, 1, 0), 1);  // additive
  // Input 3 joins input 2, which makes the count of 2 below; input 1 was cleared earlier and stays
  // out.
  Set(At(0, 124, 3), 1);
  ASSERT_TRUE(Read(At(0, 124, 2), &n));
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(core_.InputPfl().Count(), 2);
}

TEST_F(EngineValuesTest, SystemItemsKeepTheirValues) {
  ConfigureSmall();
  uint32_t n = 0;
  std::string text;
  Set(At(6, 29, 0), 0, "192.168.1.2:10.0.0.1");
  ASSERT_TRUE(Read(At(6, 29, 0), &n, &text));
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(text, "192.168.1.2:10.0.0.1");
  ASSERT_TRUE(Read(At(6, 18, 0), &n));
  // The value is the back end's number times 1000 / 600, cut to a whole number: 64 × 1000 / 600 =
  // 106.67 reads as 106.
  EXPECT_EQ(n, 106u);  // 64 after start-up
  // This would be 30 in the back end's units; the setting keeps its 64.
  Set(At(6, 18, 0), 50);  // ignored
  ASSERT_TRUE(Read(At(6, 18, 0), &n));
  EXPECT_EQ(n, 106u);
  Set(At(6, 18, 0), 1000);  // 600 of the back end
  ASSERT_TRUE(Read(At(6, 18, 0), &n));
  EXPECT_EQ(n, 1000u);
  Set(At(6, 10, 0), 1);
  ASSERT_TRUE(Read(At(6, 10, 0), &n));
  EXPECT_EQ(n, 1u);
  Set(At(6, 26, 0), 1);
  // Writing the same state again logs nothing, hence the single line expected below.
  Set(At(6, 26, 0), 1);
  EXPECT_EQ(LogLines("All parsing of incoming time code is now ENABLED"), 1);
  Set(At(6, 3, 0), 1);  // system mute
  ASSERT_TRUE(Read(At(6, 3, 0), &n));
  EXPECT_EQ(n, 1u);
  // An unknown system item fails to read, unlike an unknown plug-in parameter, which gives 0.
  EXPECT_FALSE(Read(At(6, 50, 0), &n));
}

// Item 10 carries Automation Enable, which the frame link reads inverted (0 = on). The
// engine plays fades from start-up, so a fresh engine must report them running: the
// window's Mixer menu offers Pause Fades, not Resume Fades, on a new show.
TEST_F(EngineValuesTest, AutomationEnableStartsOnAndFollowsPauseAndResume) {
  struct Row {
    const char* name;
    int32_t set;  // -1: nothing set since start-up
    uint32_t read;
  };
  const Row kRows[] = {
      {"FreshEngineRunsFades", -1, 0},
      {"PauseFadesSendsOne", 1, 1},
      {"ResumeFadesSendsZero", 0, 0},
  };
  ConfigureSmall();
  // An engine of its own: the process's engine keeps what other tests set.
  EngineValues engine(&core_);
  // The rows share one engine and run in order, so the fresh row must stay first, before a write
  // to item 10.
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    if (row.set >= 0) engine.SetEngineValue(At(6, 10, 0), uint32_t(row.set), nullptr, -1, -1, -1);
    EngineValue v;
    // Preset to 99, so that a 0 can only come from the read.
    v.number = 99;
    ASSERT_TRUE(engine.GetEngineValue(At(6, 10, 0), false, &v));
    EXPECT_EQ(v.number, row.read);
  }
}

TEST_F(EngineValuesTest, ProjectSignatureWrapsAt32Bits) {
  ProjectCounts counts;
  counts.cues = 5;
  counts.projectCount = 2;
  counts.trajectories = 3;
  counts.maps = 4;
  counts.cueLists = 6;
  counts.subcues = 7;
  // The expected signatures are written out as numbers, so a change in how the counts are combined
  // shows up here.
  EXPECT_EQ(ComputeProjectSignature(counts), 234605007u);
  ProjectCounts big;
  big.projectCount = 50000;
  EXPECT_EQ(ComputeProjectSignature(big), 658067456u);
  values.SetProjectCounts(counts, true);
  EXPECT_EQ(values.ProjectSignature(), 234605007u);
  // The counts are the same as before; the false alone brings the signature to 0.
  values.SetProjectCounts(counts, false);
  EXPECT_EQ(values.ProjectSignature(), 0u);
}

TEST_F(EngineValuesTest, AcceleratorsRecallWholeFaderRangesCutToTheBank) {
  ConfigureSmall();
  int handlers = 0;
  for (int p = 0; p < 128; ++p) handlers += EngineValues::HasAccelerator(0, p) ? 1 : 0;
  // Fourteen of the 128 parameters of kind 0 have a handler. Parameter 14 is kCpInputLevel, which
  // is recalled below in kind 0 but has no handler in kind 1.
  EXPECT_EQ(handlers, 14);
  EXPECT_FALSE(EngineValues::HasAccelerator(1, 14));
  RecallItem item;
  item.value = 500;
  item.immediate = true;
  uint32_t before = 0;
  ASSERT_TRUE(Read(At(0, kCpInputLevel, 0), &before));
  // If the level were 500 from the start, finding inputs 0 and 1 unchanged would prove nothing.
  ASSERT_NE(before, 500u);
  // The range starts at input 2 and reaches far beyond the bank, so it is cut to inputs 2 to 7 and
  // still counts as a success.
  EXPECT_TRUE(values.RecallByAccelerator(kCpInputLevel, item, 2, 100, 0, 0));
  uint32_t n = 0;
  for (uint16_t i = 0; i < 8; ++i) {
    ASSERT_TRUE(Read(At(0, kCpInputLevel, i), &n));
    EXPECT_EQ(n, i >= 2 ? 500u : before) << i;
  }
  EXPECT_FALSE(values.RecallByAccelerator(3, item, 0, 1, 0, 0));
}

TEST_F(EngineValuesTest, SetForAllReachesEveryChannelOfTheBank) {
  ConfigureSmall();
  struct Row {
    const char* name;
    EngineAddress address;
    uint32_t value;
    int channels;
    bool channelInIndex2;
  };
  const Row rows[] = {
      {"InputLevels", At(0, kCpInputLevel, 0), 700, 8, false},
      {"InputMutes", At(0, 8, 0), 1, 8, false},
      {"BusSolos", At(0, 28, 0), 1, 4, false},
      {"MatrixOfBus2", At(0, kCpMatrixLevel, 1, 0), 650, 4, true},
      {"InputThresholdsOfProcessor1", At(0, 20, 1, 0), 300, 8, true},
      {"OutputEqGainBand3", At(0, 66, 3, 0), 180, 4, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The call supplies the channel index itself and keeps the other one: for MatrixOfBus2 it
    // holds bus 1 in index 1 and runs index 2 over outputs 0 to 3.
    values.SetParameterForAll(row.address, row.value);
    for (int ch = 0; ch < row.channels; ++ch) {
      EngineAddress each = row.address;
      (row.channelInIndex2 ? each.index2 : each.index1) = uint16_t(ch);
      uint32_t n = 0;
      ASSERT_TRUE(Read(each, &n)) << ch;
      EXPECT_EQ(n, row.value) << ch;
    }
  }
  values.SetParameterForAll(At(0, 124, 0), 1);  // every input in PFL, exclusivity aside
  EXPECT_EQ(core_.InputPfl().Count(), 8);
  values.SetParameterForAll(At(0, 124, 0), 0);
  EXPECT_EQ(core_.InputPfl().Count(), 0);
}

TEST_F(EngineValuesTest, ChannelSystemItemsReadBackAsStored) {
  ConfigureSmall();
  struct Row {
    const char* name;
    uint8_t item;
    uint32_t set;
    uint32_t read;
  };
  const Row rows[] = {{"InputFlagOff", 12, 0, 0}, {"InputAssignment", 23, 5, 5}, {"OutputAssignment", 24, 1, 1},
                      {"DelayEnableOff", 38, 0, 0}, {"AuxDelayEnableOn", 40, 1, 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Channel 1 exists in each of these banks, even among the two aux outputs, so one index serves
    // every row.
    Set(At(6, row.item, 1), row.set);
    uint32_t n = 99;
    ASSERT_TRUE(Read(At(6, row.item, 1), &n));
    EXPECT_EQ(n, row.read);
  }
  uint32_t n = 0;
  ASSERT_TRUE(Read(At(6, 12, 3), &n));
  EXPECT_EQ(n, 1u);  // inputs start enabled
}

// The per-channel items of a channel the mixer lacks (8 inputs, 4 outputs, 2 aux outputs)
// read as missing, so subscribers see them unset, not a made-up patch or status.
TEST_F(EngineValuesTest, ChannelSystemItemsOfMissingChannelsDoNotRead) {
  ConfigureSmall();
  struct Row {
    const char* name;
    uint8_t item;
    uint16_t lastChannel;
  };
  // The last channel is the bank's count minus 1, so 8 inputs give 7. Reading it and the one after
  // it pins the bound from both sides.
  const Row rows[] = {{"InputEqStatus", 20, 7},  {"OutputEqStatus", 21, 3},  {"AuxEqStatus", 22, 1},
                      {"InputPatch", 23, 7},     {"OutputPatch", 24, 3},     {"AuxPatch", 25, 1},
                      {"InputDelayEnable", 38, 7}, {"OutputDelayEnable", 39, 3}, {"AuxDelayEnable", 40, 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    uint32_t n = 0;
    EXPECT_TRUE(Read(At(6, row.item, row.lastChannel), &n));
    EXPECT_FALSE(Read(At(6, row.item, uint16_t(row.lastChannel + 1)), &n));
  }
}

TEST_F(EngineValuesTest, ReportsKindNames) {
  EXPECT_STREQ(GetKindName(0), "Param");
  EXPECT_STREQ(GetKindName(1), "Meter");
  EXPECT_STREQ(GetKindName(2), "Clip");
  // Kind 5 is known but has an empty name, while 8 gets the text for unknown kinds.
  EXPECT_STREQ(GetKindName(5), "");
  EXPECT_STREQ(GetKindName(8), "<unknown>");
}

TEST_F(EngineValuesTest, ReportsParameterNames) {
  struct Row {
    int32_t parameter;
    const char* name;
  };
  const Row rows[] = {{1, "cpShortLabel"},    {3, "cpSysLvlWaitTime"},  {14, "cpInputLevel"},
                      {56, "cpAuxPrePost"},   {59, "cpOutputDynamicsRatio"}, {64, "cpInputEQ_Q"},
                      {72, "cpAuxOutEQ_Q"},   {89, "cpOutputDynamicsOutputGain"}, {114, "cpGroupTrim"},
                      {117, "cpMiscValues"},  {127, "cpAuxOutPan"},     {128, "<unknown>"}, {-1, "<unknown>"}};
  for (const Row& row : rows) EXPECT_STREQ(GetParameterName(row.parameter), row.name) << row.parameter;
  // Every id has its own name.
  std::set<std::string> names;
  for (int32_t p = 0; p < 128; ++p) names.insert(GetParameterName(p));
  EXPECT_EQ(names.size(), 128u);
}

TEST_F(EngineValuesTest, AuxSendsAndPannerReadOnlyOnTheirKindOfIOPoint) {
  ConfigureSmall();
  frame_.panPair[1] = 0;  // aux output 2 is the left of matrix-pan pair 0
  // Sends hold the aux output in index 1 and the input in index 2; the pan address below has them
  // the other way round.
  Set(At(0, 56, 1, 2), 1);  // input 3 pre-fader into aux output 2
  Set(At(0, kCpAuxLevel, 1, 2), 700);
  Set(At(0, 127, 4, 1), 300);  // input 5's pan into aux output 2: slot of pair 0
  float slot = 0.0f;
  // The panner keeps one value for each input and pair, so the aux output in the address is first
  // turned into its pair through panPair.
  ASSERT_TRUE(core_.Panner()->GetPoint(4, 0, &slot));
  EXPECT_EQ(slot, 300.0f);
  struct Row {
    const char* name;
    uint8_t kind;
    bool sendsRead;
    bool panRead;
  };
  const Row rows[] = {{"NoPoint", 0, false, false},
                      {"Mono", 1, true, false},
                      {"PairLeft", 2, false, true},
                      {"PairRight", 3, true, false}};
  // The three stored values stay the same through all rows; only the kind of I/O point changes,
  // and it decides which of them can be read. The left half of a pair gives the pan, a mono point
  // or a right half gives the sends.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    backEnd_.ChannelPoint(2, 1)->kind = row.kind;
    uint32_t n = 0;
    EXPECT_EQ(Read(At(0, 56, 1, 2), &n), row.sendsRead);
    if (row.sendsRead) EXPECT_EQ(n, 1u);
    EXPECT_EQ(Read(At(0, kCpAuxLevel, 1, 2), &n), row.sendsRead);
    if (row.sendsRead) EXPECT_EQ(n, 700u);
    EXPECT_EQ(Read(At(0, 127, 4, 1), &n), row.panRead);
    if (row.panRead) EXPECT_EQ(n, 300u);
  }
  // Aux output 1 gets a mono point, as its sends could not be read without one.
  backEnd_.ChannelPoint(2, 0)->kind = 1;
  uint32_t n = 9;
  ASSERT_TRUE(Read(At(0, 56, 0, 2), &n));
  EXPECT_EQ(n, 0u);  // post-fader until set
  EXPECT_FALSE(Read(At(0, 56, 0, 8), &n));  // past the inputs
  Set(At(0, 127, 4, 0), 500);  // aux output 1 is in no pair: nothing to pan
  ASSERT_TRUE(core_.Panner()->GetPoint(4, 0, &slot));
  EXPECT_EQ(slot, 300.0f);
  // Here the aux output stands in index 1, not in index 2 as in the address of a single pan,
  // because the call itself runs over the inputs.
  GetEngineValues().SetParameterForAll(At(0, 127, 1), 400);  // every input's pan into aux output 2
  for (int input = 0; input < 8; ++input) {
    ASSERT_TRUE(core_.Panner()->GetPoint(input, 0, &slot)) << input;
    EXPECT_EQ(slot, 400.0f) << input;
  }
  GetEngineValues().SetParameterForAll(At(0, 127, 0), 600);  // aux output 1 has no pair: nothing moves
  ASSERT_TRUE(core_.Panner()->GetPoint(4, 0, &slot));
  EXPECT_EQ(slot, 400.0f);
}

TEST_F(EngineValuesTest, InputTrimReachesTheBackEndsTrimSlot) {
  ConfigureSmall();
  float slots[2] = {-1.0f, -1.0f};
  // The core keeps the pointer and writes linear gain through it on later changes, so the slot
  // must live as long as writes may come. The -1 it starts with marks a slot not yet written.
  core_.SetInputTrimMirror(2, &slots[0]);
  core_.SetInputTrimMirror(5, &slots[1]);
  Set(At(0, kCpInputTrim, 2), 760);
  EXPECT_FLOAT_EQ(slots[0], 1.0f);  // 0 dB
  EXPECT_EQ(slots[1], -1.0f);
  values.SetParameterForAll(At(0, kCpInputTrim, 0), 0);
  EXPECT_EQ(slots[0], 0.0f);
  EXPECT_EQ(slots[1], 0.0f);
  uint32_t n = 1;
  // Input 7 has no mirror and takes the value all the same.
  ASSERT_TRUE(Read(At(0, kCpInputTrim, 7), &n));
  EXPECT_EQ(n, 0u);
}

TEST_F(EngineValuesTest, IOPointAndDynamicsSystemItemsReadBackAsStored) {
  ConfigureSmall();
  struct Row {
    const char* name;
    uint8_t item;
    uint16_t i1, i2;
    uint32_t set;
    uint32_t read;
  };
  // Point gains are stored around 4194304 with 2048 steps to 1.0: 4196352 - 4194304 = 2048 is 1.0,
  // and 4096 below the middle is -2.0. Point 511 is the last one, as 512 fails further down. The
  // last row shows that a link enable of 3 reads back as 1.
  const Row rows[] = {
      {"InputPointGain", 7, 3, 0, 4196352, 4196352},  // stored 1.0
      {"OutputPointGain", 8, 511, 0, 4194304 - 4096, 4194304 - 4096},
      {"AuxPointGain", 9, 0, 0, 0, 0},
      {"InputPointSwitchOn", 17, 3, 0, 1, 1},
      {"InputPointSwitchAtHalf", 17, 4, 0, 0, 0},
      {"InputFifthParameter", 30, 1, 6, 42, 42},
      {"AuxFifthParameter", 32, 0, 2, 7, 7},
      {"OutputLinkSource", 42, 1, 3, 2, 2},
      {"InputLinkEnable", 44, 0, 5, 3, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Set(At(6, row.item, row.i1, row.i2), row.set);
    uint32_t n = 99;
    ASSERT_TRUE(Read(At(6, row.item, row.i1, row.i2), &n));
    EXPECT_EQ(n, row.read);
  }
  uint32_t n = 0;
  ASSERT_TRUE(Read(At(6, 8, 0), &n));
  EXPECT_EQ(n, 4194304u);  // an untouched gain is 0
  ASSERT_TRUE(Read(At(6, 43, 1, 1), &n));
  EXPECT_EQ(n, 4294967295u);  // link source -1: the channel itself
  // The link fields keep each other; the fifth parameter reaches the processing store.
  EXPECT_EQ(core_.Processing().Dynamics(1, 1, 3)->linkEnable, 0);
  EXPECT_EQ(core_.Processing().Dynamics(0, 0, 5)->linkSource, -1);
  EXPECT_EQ(core_.Processing().Dynamics(0, 1, 6)->field[5], 42.0f);
  EXPECT_FALSE(Read(At(6, 7, 512), &n));
  EXPECT_FALSE(Read(At(6, 30, 2, 0), &n));  // processors are 0 and 1
  core_.SetBackEnd(nullptr);
  DSPPlugInManager* none = core_.BackEnd();
  if (none == nullptr) EXPECT_FALSE(Read(At(6, 7, 3), &n));
}

/// The SV4 subsystem on the real engine core, as the simulator runs it.
class EngineValuesOverSV4Test : public EngineValuesTest {
 protected:
  // The subsystem is set up and switched on before it gets access to the engine values. Its
  // number, 49, is 0x31, the third byte of the payloads sent below.
  void SetUp() override {
    EngineValuesTest::SetUp();
    manager.Setup(56, nullptr, nullptr, nullptr);
    ASSERT_TRUE(InitSV4Subsystem(&manager));
    (void)manager.EnableSubsystem(49, 1);
    SetEngineValueAccess(&values);
  }
  // Access to the engine values is withdrawn first, so that it is gone before the subsystem is
  // released and the harness taken down.
  void TearDown() override {
    SetEngineValueAccess(nullptr);
    ReleaseSV4Subsystem();
    EngineValuesTest::TearDown();
  }
  // Wraps the payload in 0xF0 and 0xF7 and adds a checksum that brings the sum of payload and
  // checksum to a multiple of 128. The first message below adds up to 519, which leaves 7, so its
  // checksum is 121. The mask also keeps that byte below 0x80, as MIDI data bytes must be.
  void Send(const Bytes& payload) {
    Bytes framed{0xF0};
    uint32_t sum = 0;
    for (uint8_t b : payload) {
      framed.push_back(b);
      sum += b;
    }
    framed.push_back(uint8_t(-sum & 0x7F));
    framed.push_back(0xF7);
    FillSysex(&input, framed);
    (void)manager.DispatchMidiMessage(&input, input.Data(), -1, kLinkMarkerLocal);
  }
  MIDISubSystemManager manager;
  MIDISysEx input;
};

TEST_F(EngineValuesOverSV4Test, IsolatedInputIgnoresSetsWithFlagOne) {
  ConfigureSmall();
  Set(At(0, 97, 2, 0), 1);
  // A direct Set goes through although the input is isolated, and 760 is what the first read
  // finds. Isolation is thus applied on the way of the message, not in SetEngineValue.
  Set(At(0, kCpInputLevel, 2), 760);
  // cpInputLevel of input 3 to 100 (0x64), flag 1: skipped.
  Send({0x1F, 0x7E, 0x31, 0x3F, 3, 1, 0, 14, 2, 0, 0, 0, 0, 2, 1, 0, 0x64, 127});
  uint32_t n = 0;
  ASSERT_TRUE(Read(At(0, kCpInputLevel, 2), &n));
  EXPECT_EQ(n, 760u);
  // The same message with flag 0 passes over the isolation and sets the level.
  Send({0x1F, 0x7E, 0x31, 0x3F, 3, 0, 0, 14, 2, 0, 0, 0, 0, 2, 1, 0, 0x64, 127});
  ASSERT_TRUE(Read(At(0, kCpInputLevel, 2), &n));
  EXPECT_EQ(n, 100u);
}

}  // namespace
