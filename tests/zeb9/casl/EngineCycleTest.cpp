// EngineCycleTest.cpp — the engine cycle: fades by elapsed ticks, player modes, bus movers, recombination and the flush.
#include "zeb9/casl/CaslTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace casl_test;

// Runs whole engine cycles on a small mixer and checks what each one moved, recombined or sent.
// SetUp configures three players, 8 inputs, 2 buses and 4 outputs, and AddChannel names output 2
// and aux output 1 as channels processed here, so that a flush has something to send. A test sets
// ramps, player modes or processing first, then calls Cycle with a number of ticks, and reads the
// result from the fader banks, the switches, document_ or backEnd_.
class EngineCycleTest : public MixerHarness {
 protected:
  void SetUp() override {
    MixerHarness::SetUp();
    MixerCounts counts;
    counts.inputs = 8;
    counts.buses = 2;
    counts.busAssign = 2;
    counts.metas = 2;
    counts.outputs = 4;
    counts.auxOutputs = 4;
    ASSERT_EQ(Configure(counts, 3), 0);
    frame_.AddChannel(1, 2, 0, 1000.0f);
    frame_.AddChannel(2, 1, 1, 1000.0f);
  }
  FaderBank& Levels() { return *core_.Faders(kCpInputLevel); }
};

TEST_F(EngineCycleTest, FadesAdvanceByTheEngineTicksBetweenCycles) {
  Levels().SetRamped(0, 760.0f, 1, 10, 0);  // wait 9 ticks, fade 93
  Cycle(5);
  EXPECT_EQ(Levels().Value(0), 0.0f);
  // Four ticks finish the wait and 93 the fade: 5 + 4 + 93 = 9 + 93 = 102, so the ramp ends
  // exactly here.
  Cycle(4 + 93);
  EXPECT_NEAR(Levels().Value(0), 760.0f, 1e-3);
  // Value 760 is unity gain, and the same cycle has already carried the new level into the input's
  // effective gain.
  EXPECT_NEAR(core_.InputSwitches()->Effective(0), 1.0f, 1e-5);
  Cycle(0);  // time stood still: nothing advances, nothing breaks
  EXPECT_EQ(Levels().ActiveCount(), 0);
}

TEST_F(EngineCycleTest, InitStartsTheClockBookkeepingAfresh) {
  TestClock::Host() = 1000u * 38000u;
  Cycle(1);  // the first reading: no gap to pass on
  Cycle(1);
  ASSERT_TRUE(core_.Init());
  // 38000 host units make one millisecond. The clock is moved by hand and core_.Cycle() called
  // directly; had Init kept the last reading, the final step would carry the gap instead of 0.
  TestClock::Host() += 5000u * 38000u;  // the engine stood still for five seconds
  core_.Cycle();
  EXPECT_EQ(document_.syncMapSteps, (std::vector<int32_t>{0, 40, 0}));
}

TEST_F(EngineCycleTest, PlayerModesFreezeOrCompleteTheirOwnRamps) {
  struct Case {
    PlayerMode modes[3];
    // Input 0 is owned by player 0, input 1 by player 1; after one 10-tick cycle.
    bool zeroMoved, zeroDone, oneMoved, oneDone;
  };
  const Case cases[] = {
      {{PlayerMode::kStop, PlayerMode::kStop, PlayerMode::kStop}, false, false, false, false},
      {{PlayerMode::kComplete, PlayerMode::kComplete, PlayerMode::kComplete}, true, true, true, true},
      {{PlayerMode::kStop, PlayerMode::kRunning, PlayerMode::kRunning}, false, false, true, false},
      {{PlayerMode::kComplete, PlayerMode::kStop, PlayerMode::kRunning}, true, true, false, false},
  };
  for (const Case& c : cases) {
    // Takes both values back to 0, because the case before may have left them partway or at 1000.
    Levels().SetImmediate(0, 0.0f);
    Levels().SetImmediate(1, 0.0f);
    // A fade of 100 lasts far longer than ten ticks (a fade of 10 takes 93), so a value near 1000
    // can only come from kComplete.
    Levels().SetRamped(0, 1000.0f, 0, 100, 0);
    Levels().SetRamped(1, 1000.0f, 0, 100, 1);
    for (int32_t p = 0; p < 3; ++p) core_.SetPlayerMode(c.modes[p], p);
    Cycle(10);
    EXPECT_EQ(Levels().Value(0) > 1.0f, c.zeroMoved);
    EXPECT_EQ(Levels().Value(0) > 999.0f, c.zeroDone);
    EXPECT_EQ(Levels().Value(1) > 1.0f, c.oneMoved);
    EXPECT_EQ(Levels().Value(1) > 999.0f, c.oneDone);
    // Stop and complete hold for one cycle; after it all three players run again, which is why
    // each case sets every mode anew.
    EXPECT_EQ(core_.PlayersInMode(PlayerMode::kRunning), 3);
  }
}

TEST_F(EngineCycleTest, WithoutRunningPlayersOnlyBusMoversMove) {
  core_.Faders(kCpBusLevel)->SetRamped(0, 760.0f, 0, 10, -1);
  document_.moverBusy[1] = true;
  core_.SetPlayerMode(PlayerMode::kStop, -1);
  Cycle(10);  // every player stops: owner -1's ramp freezes too
  core_.Faders(kCpBusLevel)->SetRamped(0, 760.0f, 0, 10, -1);
  core_.SetPlayerMode(PlayerMode::kComplete, 0);
  core_.SetPlayerMode(PlayerMode::kStop, 1);
  core_.SetPlayerMode(PlayerMode::kStop, 2);
  Cycle(10);
  // Neither ten-tick cycle had a running player, yet bus 1's mover got all 20 ticks. Bus 0 was not
  // marked busy and got none.
  EXPECT_EQ(document_.moverTicks[1], 20);
  EXPECT_EQ(document_.moverTicks[0], 0);
  Cycle(10);  // running again: bus 0's matrix row advances, bus 1's mover too
  EXPECT_EQ(document_.moverTicks[1], 30);
}

TEST_F(EngineCycleTest, MetaPflBuildsTheDerivedInputSet) {
  core_.InputSwitches()->SetMetaMembership(3, 1, 2);
  core_.InputSwitches()->SetMetaMembership(5, 0, 1);
  core_.SetMetaPfl(1, true);
  // Input 3 belongs to the meta that is in PFL, input 5 to the other one, so the cycle must derive
  // input 3 alone.
  Cycle(1);
  EXPECT_TRUE(core_.DerivedPfl().Test(3));
  EXPECT_FALSE(core_.DerivedPfl().Test(5));
  EXPECT_EQ(core_.DerivedPfl().Count(), 1);
}

TEST_F(EngineCycleTest, FlushConvertsAndSendsChangedProcessingOnce) {
  ChannelProcessing& p = core_.Processing();
  ASSERT_TRUE(p.SetDelay(1, 2, 10.0f, frame_));
  // The setters take stored units: 440 half hertz make 880 Hz, Q 70 is 0.70, and gain 260 is (260
  // - 200) / 10 = +6 dB.
  ASSERT_TRUE(p.SetBandFrequency(1, 2, 3, 440.0f));
  ASSERT_TRUE(p.SetBandQ(1, 2, 3, 70.0f));
  ASSERT_TRUE(p.SetBandGain(1, 2, 3, 260.0f));
  ASSERT_TRUE(p.SetChannelBypass(1, 2, 1.0f));
  ASSERT_TRUE(p.SetDynamics(1, 0, 2, DynamicsField::kThreshold, 760.0f));
  ASSERT_TRUE(p.SetDynamics(1, 0, 2, DynamicsField::kRatio, 40.0f));
  ASSERT_TRUE(p.SetDynamics(1, 0, 2, DynamicsField::kEnable, 1.0f));
  ASSERT_TRUE(p.SetDelay(1, 3, 10.0f, frame_));  // output 3 is not this instance's
  Cycle(1);
  ASSERT_EQ(backEnd_.Count("delay"), 1);
  // Changing processor 0 alone has processor 1 sent as well; its untouched ratio goes out as 1.
  EXPECT_EQ(backEnd_.Count("dyn"), 18);  // both processors, nine parameters each
  EXPECT_EQ(backEnd_.Count("eq"), 1);
  EXPECT_EQ(backEnd_.Count("bypass"), 1);
  for (const RecordingBackEnd::Call& call : backEnd_.calls) {
    if (call.what == "delay") EXPECT_EQ(call.value, 49.0f);  // ⌊10 × 4.8 + 1⌋
    if (call.what == "dyn" && call.a == 0 && call.c == 2) EXPECT_NEAR(call.value, 8.0f, 1e-4);  // unity × 8
    if (call.what == "dyn" && call.a == 0 && call.c == 6) EXPECT_NEAR(call.value, 0.25f, 1e-6);  // 1 / (40 × 0.1)
    if (call.what == "dyn" && call.a == 1 && call.c == 6) EXPECT_NEAR(call.value, 1.0f, 1e-6);
  }
  const EqBandParameters& band = backEnd_.bands[{1, 2, 3}];
  EXPECT_EQ(band.frequency, 880.0f);
  EXPECT_NEAR(band.q, 0.7f, 1e-6);
  EXPECT_NEAR(band.gain, std::pow(10.0f, 6.0f / 20.0f), 1e-5);
  EXPECT_EQ(band.type, 8);
  // Nothing is pending after the flush, while the summary still tells which four groups went out.
  EXPECT_EQ(p.MaskOf(1, 2), 0);
  EXPECT_EQ(p.FlushSummary(1, 2), 1 | 2 | 4 | 8);
  backEnd_.calls.clear();
  Cycle(1);
  EXPECT_TRUE(backEnd_.calls.empty());
  // A flush without a back end still clears the bits.
  core_.SetBackEnd(nullptr);
  ASSERT_TRUE(p.SetBandType(2, 1, 0, 3.0f));
  core_.FlushAllProcessing();
  EXPECT_EQ(p.MaskOf(2, 1), 0);
}

}  // namespace
