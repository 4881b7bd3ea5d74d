// RenderedMixesTest.cpp — gains into rendered outputs and aux outputs by role, listen outputs and the solo follow.
#include "zeb9/casl/CaslTestSupport.h"

#include "zeb9/subsys/EngineLog.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace casl_test;

constexpr float kCentre = 0.70710677f;  // both gains of a centred pan

class RenderedMixesTest : public MixerHarness {
 protected:
  void SetUp() override {
    MixerHarness::SetUp();
    MixerCounts counts;
    counts.inputs = 4;
    counts.buses = 2;
    counts.busAssign = 2;
    counts.outputs = 4;
    counts.auxOutputs = 8;
    ASSERT_EQ(Configure(counts, 1), 0);
    for (int32_t i = 0; i < 4; ++i) frame_.AddChannel(0, i, 0, 0.0f);
    frame_.AddChannel(1, 0, 0, 0.0f);
    frame_.AddChannel(1, 1, 13, 0.0f);  // ignores the system levels
    const uint8_t roles[7] = {1, 2, 3, 4, 7, 8, 10};
    for (int32_t a = 0; a < 7; ++a) frame_.AddChannel(2, a, roles[a], 0.0f);
    frame_.panPair[1] = frame_.panPair[2] = 0;
    frame_.pairChannel[0] = 1;
    for (int32_t id : {kCpInputLevel, kCpBusLevel, kCpOutputLevel, kCpAuxOutLevel, kCpSystemLevel}) {
      core_.Faders(id)->SetAll(760.0f);
    }
    for (int32_t bus = 0; bus < 2; ++bus) core_.MatrixRow(bus)->SetAll(760.0f);
    for (int32_t aux = 0; aux < 8; ++aux) core_.AuxSendRow(aux)->SetAll(760.0f);
    ASSERT_TRUE(core_.BusAssigns()->Set(0, 0, 0, 0));
  }
  float Row(int32_t output, int32_t input) const { return backEnd_.rows[output][input]; }
  float Aux(int32_t input, int32_t aux) { return backEnd_.auxGains[{input, aux}]; }
};

TEST_F(RenderedMixesTest, OutputRowsCarryThePathThroughBusesAndTheSystemLevel) {
  Cycle(1);
  EXPECT_NEAR(Row(0, 0), kCentre, 1e-5);
  EXPECT_NEAR(Row(1, 0), kCentre, 1e-5);
  EXPECT_EQ(Row(0, 1), 0.0f);  // no bus assignment
  core_.Faders(kCpSystemLevel)->SetImmediate(0, 0.0f);
  core_.SystemSwitches()->SetMute(0, false);
  Cycle(1);
  EXPECT_EQ(Row(0, 0), 0.0f);
  EXPECT_NEAR(Row(1, 0), kCentre, 1e-5);  // role 13 skips the system level
  // The right side of the pan feeds a second assignment.
  ASSERT_TRUE(core_.BusAssigns()->Set(0, 1, 1, 1));
  core_.Pans()->SetImmediate(0, 1260.0f);
  Cycle(1);
  EXPECT_NEAR(Row(1, 0), 1.0f, 1e-5);
}

TEST_F(RenderedMixesTest, AuxGainsFollowTheRoleOfEachAuxOutput) {
  core_.SetInputPfl(2, true);
  Cycle(1);
  EXPECT_NEAR(Aux(0, 0), 1.0f, 1e-5);               // mono aux
  EXPECT_NEAR(Aux(0, 1), kCentre, 1e-5);            // pair left, centred matrix pan
  EXPECT_NEAR(Aux(0, 2), kCentre, 1e-5);            // pair right
  EXPECT_EQ(Aux(0, 3), 0.0f);                        // PFL, input 0 not in it
  EXPECT_EQ(Aux(2, 3), 1.0f);
  EXPECT_EQ(Aux(0, 4), 0.0f);                        // listen j=0 without AFL: silent
  EXPECT_EQ(Aux(2, 6), 1.0f);                        // listen j=3 without AFL: PFL
  core_.SetAuxMute(0.5f);
  Cycle(1);
  EXPECT_EQ(Aux(0, 0), 0.0f);
  EXPECT_EQ(Aux(0, 1), 0.0f);
  EXPECT_EQ(Aux(2, 3), 1.0f);  // PFL is not an aux send
}

TEST_F(RenderedMixesTest, PreFaderSendOfAMutedInputStillSounds) {
  core_.InputSwitches()->SetMute(0, true);
  const float pre[4] = {1.0f, 0.0f, 0.0f, 0.0f};
  core_.SetAuxPrePost(0, pre, 4);
  Cycle(1);
  EXPECT_NEAR(Aux(0, 0), 1.0f, 1e-5);
  core_.SetAuxPrePost(0, pre + 1, 3);  // post-fader
  Cycle(1);
  EXPECT_EQ(Aux(0, 0), 0.0f);
}

TEST_F(RenderedMixesTest, ListenOutputsTakeTheSoloedOutputScaledByRole) {
  core_.SetOutputAfl(0, 0, 1.0f);
  Cycle(1);
  EXPECT_NEAR(Aux(0, 4), kCentre, 1e-5);                 // role 7: as output 0 hears it
  EXPECT_NEAR(Aux(0, 5), kCentre * kListenScale, 1e-5);  // role 8: -3 dB
  EXPECT_NEAR(Aux(0, 6), kCentre, 1e-5);                 // role 10
  core_.SetOutputAfl(0, 0, 0.0f);
  EXPECT_EQ(core_.OutputAfl(0, 0), 0.0f);
}

TEST_F(RenderedMixesTest, SoloFollowCopiesProcessingToTheListenOutputs) {
  ChannelProcessing& p = core_.Processing();
  ASSERT_TRUE(p.SetBandFrequency(1, 0, 2, 700.0f));
  core_.SetOutputAfl(0, 0, 1.0f);
  Cycle(1);
  for (int32_t aux : {4, 5, 6}) EXPECT_EQ(p.Eq(2, aux)->frequency[2], 700.0f) << aux;
  EXPECT_EQ(p.Eq(2, 0)->frequency[2], 62.5f);  // not a listen output: its starting 125 Hz
  EXPECT_EQ(p.MaskOf(2, 4), 0);  // sent in the same flush
  core_.SetOutputAfl(0, 0, 1.0f);  // the same output again: nothing re-marked
  EXPECT_EQ(p.MaskOf(1, 0), 0);
  // An aux-output solo moves the slots from the output to the aux pair.
  core_.SetAuxOutputAfl(0, 1, 1.0f);
  EXPECT_EQ(core_.SoloSlots()[0], -1);
  EXPECT_EQ(core_.SoloSlots()[2], 1);
  EXPECT_EQ(core_.AuxOutputAfl(0, 1), 1.0f);
  core_.SetAuxOutputAfl(0, 1, 0.0f);
  EXPECT_EQ(core_.SoloSlots()[2], -1);
}

TEST_F(RenderedMixesTest, TooManyRenderedOutputsComputesNothing) {
  ASSERT_TRUE(CreateDebugStorage(nullptr, nullptr));
  SetDebugTextEcho(false);
  for (int32_t ch = 2; ch < 35; ++ch) frame_.AddChannel(1, ch, 0, 0.0f);
  Cycle(1);
  std::vector<std::string> lines;
  ForEachStoredLine([](void* c, uint8_t, const char* t) { static_cast<std::vector<std::string>*>(c)->push_back(t); },
                    &lines);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "&cToo many local outputs (35)"), lines.end());
  EXPECT_EQ(Row(0, 0), 0.0f);
  EXPECT_TRUE(backEnd_.auxGains.empty());
  DestroyDebugStorage();
}

}  // namespace
