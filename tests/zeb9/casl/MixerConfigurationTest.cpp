// MixerConfigurationTest.cpp — class 16 command 0: counts by offset, players, the short form and allocation failure.
#include "zeb9/casl/CaslTestSupport.h"

#include "zeb9/subsys/EngineLog.h"
#include "zeb9/casl/CaslSubsystem.h"
#include "zeb9/subsys/MIDISubSystemManager.h"
#include "zeb9/subsys/SystemSubsystems.h"

#include <gtest/gtest.h>

namespace {

using namespace casl_test;

// The lambda captures nothing, so the vector travels through the void* context and is cast back
// inside. Lines are copied into strings, so the result outlives a later clearing of the storage.
std::vector<std::string> StoredLines() {
  std::vector<std::string> lines;
  ForEachStoredLine([](void* c, uint8_t, const char* text) { static_cast<std::vector<std::string>*>(c)->push_back(text); },
                    &lines);
  return lines;
}

// Matches a substring anywhere in the stored lines, so a line left by an earlier step counts too
// unless the storage is cleared first.
bool Logged(const std::string& text) {
  for (const std::string& line : StoredLines()) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

// Adds debug storage to the mixer harness so that tests can look for log lines. The storage is
// created after the harness is set up and destroyed before it is torn down, so the harness is
// there for its whole life.
class MixerConfigurationTest : public MixerHarness {
 protected:
  void SetUp() override {
    MixerHarness::SetUp();
    // A fatal failure here leaves SetUp at once, and gtest then skips the test body, so no test
    // runs without its log storage.
    ASSERT_TRUE(CreateDebugStorage(nullptr, nullptr));
    SetDebugTextEcho(false);
  }
  void TearDown() override {
    DestroyDebugStorage();
    MixerHarness::TearDown();
  }
  // Configures from the message bytes, so the decoding of offsets is tested along with the
  // allocation; the result is the engine's own code, 0 for success.
  int32_t ConfigureBytes(const Bytes& bytes) {
    MIDISysEx sysex;
    FillSysex(&sysex, bytes);
    return core_.ConfigureFromSysex(sysex);
  }
};

TEST_F(MixerConfigurationTest, ReadsEachCountAtItsOffset) {
  // The counts all differ, so two swapped offsets would show. 200, 700 and 130 do not fit in seven
  // bits, which also tests that the high bits are read.
  ASSERT_EQ(ConfigureBytes(ConfigurationSysex(200, 5, 24, 3, 8, 700, 48, 130)), 0);
  const MixerCounts& c = core_.Counts();
  EXPECT_EQ(c.inputs, 200);
  EXPECT_EQ(c.buses, 24);
  EXPECT_EQ(c.busAssign, 3);
  EXPECT_EQ(c.metas, 8);
  EXPECT_EQ(c.outputs, 48);
  EXPECT_EQ(c.auxOutputs, 130);
  EXPECT_EQ(core_.PlayerCount(), 5);
  EXPECT_TRUE(core_.IsConfigured());
  EXPECT_TRUE(core_.SchedulerRunning());
  // The sum is 410: the 5 players and the 3 bus assigns are left out.
  EXPECT_EQ(core_.CountSum(), 200 + 24 + 8 + 48 + 130);
  EXPECT_EQ(core_.BusAssigns()->Capacity(), 3);
  EXPECT_EQ(core_.Faders(kCpInputLevel)->Count(), 200);
  // An aux send row belongs to an aux output and holds a fader for each input, so 129 is the last
  // row. A matrix row belongs to a bus and holds a fader for each output, so 23 is the last there.
  EXPECT_EQ(core_.AuxSendRow(129)->Count(), 200);
  EXPECT_EQ(core_.MatrixRow(23)->Count(), 48);
  // The message carries 700 and the bank holds 700.5.
  EXPECT_NEAR(core_.Faders(kCpManualSysLevel)->Value(0), 700.5f, 1e-3);
  // Set like a wire value: rounded up by half a step so that the truncating lookups land on it.
  EXPECT_NEAR(core_.Faders(kCpInputTrim)->Value(199), 760.5f, 1e-3);
  EXPECT_NEAR(core_.Faders(kCpMetaFaderLevel)->Value(7), 760.5f, 1e-3);
  EXPECT_EQ(core_.Faders(kCpInputLevel)->Value(0), 0.0f);
  EXPECT_EQ(document_.refreshes, 1);
  EXPECT_EQ(document_.moverBusy.size(), 24u);
  EXPECT_TRUE(Logged("CASLEQ: Malloced 200 inputs, 48 outputs and 130 auxsends. Total memory 254400 bytes"));
}

TEST_F(MixerConfigurationTest, ShortFormConfiguresNoOutputs) {
  ASSERT_EQ(ConfigureBytes(ConfigurationSysex(16, 1, 4, 2, 0, 760, 8, 8, true)), 0);
  EXPECT_EQ(core_.Counts().outputs, 0);
  EXPECT_EQ(core_.Counts().auxOutputs, 0);
  // A count of zero gives no bank at all, not an empty one, so code that asks for these banks must
  // expect null. The 8 and 8 passed above have no effect in the short form.
  EXPECT_EQ(core_.Faders(kCpOutputLevel), nullptr);
  EXPECT_EQ(core_.Faders(kCpSystemLevel), nullptr);
  EXPECT_EQ(core_.Faders(kCpAuxOutLevel), nullptr);
  EXPECT_NE(core_.Faders(kCpInputLevel), nullptr);
}

TEST_F(MixerConfigurationTest, PlayerCountIsClampedToOneThrough127) {
  // Pairs of the count sent and the count expected: 0 is raised to 1 and 200 is lowered to 127,
  // while both limits pass unchanged.
  const int32_t cases[][2] = {{0, 1}, {1, 1}, {127, 127}, {200, 127}};
  for (const auto& c : cases) {
    ASSERT_EQ(ConfigureBytes(ConfigurationSysex(4, c[0], 0, 0, 0, 0, 2, 0)), 0);
    EXPECT_EQ(core_.PlayerCount(), c[1]) << c[0];
    EXPECT_EQ(core_.PlayersInMode(PlayerMode::kRunning), c[1]);
  }
}

TEST_F(MixerConfigurationTest, ZeroInputsFreesAndLeavesTheEngineUnconfigured) {
  // The first configuration gives the second one something to free.
  ASSERT_EQ(ConfigureBytes(ConfigurationSysex(8, 1, 2, 1, 1, 760, 2, 2)), 0);
  // Zero inputs alone decides the outcome: the other counts are not zero, yet the sum below is 0.
  // The call still reports success.
  ASSERT_EQ(ConfigureBytes(ConfigurationSysex(0, 1, 2, 1, 1, 760, 2, 2)), 0);
  EXPECT_FALSE(core_.IsConfigured());
  EXPECT_FALSE(core_.SchedulerRunning());
  EXPECT_EQ(core_.Faders(kCpInputLevel), nullptr);
  EXPECT_EQ(core_.CountSum(), 0);
  EXPECT_TRUE(document_.moverBusy.empty());
  Cycle(10);  // nothing to do, nothing to crash on
}

TEST_F(MixerConfigurationTest, InputTrimMirrorsCarryTheTrimGainUntilTheNextConfiguration) {
  MixerCounts counts;
  counts.inputs = 3;
  counts.outputs = 1;
  ASSERT_EQ(Configure(counts), 0);
  // No gain is negative, so -1 marks a slot that was not written. Slot 1 is offered only under the
  // bad indices 3 and -1 and must keep its mark.
  float slots[3] = {-1.0f, -1.0f, -1.0f};
  core_.SetInputTrimMirror(0, &slots[0]);
  core_.SetInputTrimMirror(2, &slots[2]);
  core_.SetInputTrimMirror(3, &slots[1]);   // past the inputs: ignored
  core_.SetInputTrimMirror(-1, &slots[1]);
  core_.SetAllInputTrims(520.0f);           // -10 dB on the standard taper
  // The mirror carries an amplitude: 10 to the power of -10/20 is 0.316228.
  EXPECT_NEAR(slots[0], 0.316228f, 1e-4);
  EXPECT_EQ(slots[1], -1.0f);
  EXPECT_NEAR(slots[2], 0.316228f, 1e-4);
  core_.Faders(kCpInputTrim)->SetImmediate(2, 760.0f);
  EXPECT_NEAR(slots[2], 0.316228f, 1e-4) << "a single set reaches the mirror only when asked";
  core_.MirrorInputTrim(2);
  EXPECT_NEAR(slots[2], 1.0f, 1e-5);
  core_.SetInputTrimMirror(0, nullptr);
  core_.SetAllInputTrims(760.0f);
  EXPECT_NEAR(slots[0], 0.316228f, 1e-4) << "a cleared mirror is left alone";

  ASSERT_EQ(Configure(counts), 0);  // a new configuration starts with no mirrors
  // With trims at 0 a surviving mirror would have been rewritten; slot 2 keeps the 1.0 from the
  // 760 set before.
  core_.SetAllInputTrims(0.0f);
  core_.MirrorInputTrim(2);
  EXPECT_NEAR(slots[2], 1.0f, 1e-5);
}

TEST_F(MixerConfigurationTest, AllocationFailureAlertsAndKeepsWhatWasMade) {
  // Every point of failure: the configuration reports 102, stays configured with the
  // banks made so far, and the cycle and store operations skip what is missing.
  for (int32_t made = 0; made < 40; ++made) {
    SCOPED_TRACE(made);
    // The error line of the previous pass would otherwise satisfy the Logged check of this one.
    ClearDebugStorage();
    SetStoreAllocationFailureAfter(made);
    const int32_t result = ConfigureBytes(ConfigurationSysex(8, 2, 4, 2, 2, 760, 4, 4));
    // Lifted straight after the call, so that the operations below meet missing banks and not new
    // allocation failures.
    SetStoreAllocationFailureAfter(-1);
    // Success means that this many allocations were enough, so there is no further point of
    // failure to try.
    if (result == 0) break;
    EXPECT_EQ(result, kResultConfigurationFailed);
    EXPECT_TRUE(Logged("&c[ERROR] CASL_MixerConfig Allocation Failed"));
    EXPECT_TRUE(core_.IsConfigured());
    core_.SetTaperForCategory(kCpInputLevel, 1);
    core_.SetOutputAfl(0, 1, 1.0f);
    // An early failure leaves no input level bank, so the pointer is tested before use.
    if (FaderBank* levels = core_.Faders(kCpInputLevel)) levels->SetRamped(0, 760.0f, 0, 5, 0);
    float mirror = -1.0f;
    core_.SetInputTrimMirror(0, &mirror);
    core_.SetAllInputTrims(520.0f);
    core_.MirrorInputTrim(0);
    Cycle(50);
  }
}

TEST_F(MixerConfigurationTest, RegisteredSubsystemConfiguresAndFeedsTheStatusSum) {
  MIDISubSystemManager manager;
  ASSERT_TRUE(RegisterCaslSubsystem(&manager));
  (void)manager.EnableSubsystem(16, 1);
  // One subsystem serves both ends of the class range 16 to 31.
  EXPECT_EQ(manager.SubsystemForClass(16), manager.SubsystemForClass(31));
  EXPECT_STREQ(manager.SubsystemForClass(16)->version, "1909");
  MIDISysEx sysex;
  FillSysex(&sysex, ConfigurationSysex(10, 1, 3, 1, 2, 760, 4, 5));
  EXPECT_EQ(manager.DispatchMidiMessage(&sysex, sysex.Data(), -1, -1), 0);
  // The next line calls through this function pointer, so a null must end the test here.
  ASSERT_NE(GetEngineCounters().caslConfigurationSum, nullptr);
  // The same sum as CountSum: 10 inputs, 3 buses, 2 metas, 4 outputs and 5 aux outputs make 24,
  // without the player and the bus assign.
  EXPECT_EQ(GetEngineCounters().caslConfigurationSum(), 10 + 3 + 2 + 4 + 5);
  // A command the class does not list is taken and ignored.
  Bytes other = ConfigurationSysex(10, 1, 3, 1, 2, 760, 4, 5);
  // Byte 5 of the framed message is the command number. The changed message goes straight to
  // CaslSysex and not through the manager's dispatch.
  other[5] = 7;
  FillSysex(&sysex, other);
  EXPECT_EQ(CaslSysex(nullptr, &manager, &sysex), 0);
}

}  // namespace
