// SwitchBankTest.cpp — switch gains, solo and meta recombination, and the processing stores with their masks.
#include "zeb9/casl/ChannelProcessing.h"
#include "zeb9/casl/FaderBank.h"
#include "zeb9/casl/SwitchBank.h"
#include "zeb9/casl/Taper.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace msgkit::engine;

// Each stage sets switches, calls Recombine and only then reads gains. SoloCount and Mute are read
// straight after their setters, without a Recombine in between.
TEST(SwitchBankTest, SwitchGainFollowsMuteSoloAndInvert) {
  ASSERT_TRUE(BuildTapers());
  std::unique_ptr<SwitchBank> inputs = SwitchBank::Create(4, nullptr, false);
  std::unique_ptr<SwitchBank> outputs = SwitchBank::Create(2, nullptr, false);
  std::unique_ptr<FaderBank> levels = FaderBank::Create(4, true);
  // Position 760 is 0 dB, so the fader contributes a gain of 1 and Effective shows the switch gain
  // alone: for input 2, 1 × -1 = -1.
  levels->SetAll(760.0f);
  inputs->SetMute(0, true);
  inputs->SetInvert(2, true);
  inputs->Recombine(levels.get());
  outputs->Recombine(nullptr);
  EXPECT_EQ(inputs->SwitchGain(0), 0.0f);
  EXPECT_EQ(inputs->SwitchGain(1), 1.0f);
  EXPECT_EQ(inputs->SwitchGain(2), -1.0f);
  EXPECT_NEAR(inputs->Effective(2), -1.0f, 1e-6);
  EXPECT_FALSE(levels->Changed());
  // One solo silences the other inputs only.
  inputs->SetSolo(3, true);
  // Soloing the same input again must leave the count at 1, because it counts soloed channels and
  // not calls.
  inputs->SetSolo(3, true);
  EXPECT_EQ(inputs->SoloCount(), 1);
  inputs->Recombine(levels.get());
  outputs->Recombine(nullptr);
  EXPECT_EQ(inputs->SwitchGain(1), 0.0f);
  // Input 2 is still inverted; a silenced gain of -0.0 would also pass here, as it compares equal
  // to 0.0f.
  EXPECT_EQ(inputs->SwitchGain(2), 0.0f);
  EXPECT_EQ(inputs->SwitchGain(3), 1.0f);
  EXPECT_EQ(outputs->SwitchGain(0), 1.0f);
  // The solo goes first, so that the zero expected for input 1 below can come only from its mute.
  inputs->SetAllSolo(false);
  inputs->SetAllMute(true);
  EXPECT_EQ(inputs->Mute(3), 1.0f);
  inputs->Recombine(levels.get());
  EXPECT_EQ(inputs->Effective(1), 0.0f);
}

TEST(SwitchBankTest, MetaMembersFollowTheMetaGain) {
  ASSERT_TRUE(BuildTapers());
  // The inputs bank follows this one through the pointer given to Create, so metas is declared
  // first and destroyed last.
  std::unique_ptr<SwitchBank> metas = SwitchBank::Create(2, nullptr, true);
  std::unique_ptr<FaderBank> metaFaders = FaderBank::Create(2, true);
  std::unique_ptr<FaderBank> metaTrims = FaderBank::Create(2, false);
  metaFaders->SetAll(760.0f);
  // Trims at 0 dB leave the meta faders as the only level in the expected values.
  metaTrims->SetAll(760.0f);
  metaFaders->SetImmediate(1, 520.0f);  // -10 dB
  std::unique_ptr<SwitchBank> inputs = SwitchBank::Create(3, metas.get(), false);
  std::unique_ptr<FaderBank> levels = FaderBank::Create(3, true);
  levels->SetAll(760.0f);
  // Meta numbers count from 1, and 0 means none: number 2 is index 1 of metas, the one at -10 dB,
  // while number 1 is the muted index 0.
  inputs->SetMetaMembership(0, 0, 2);
  inputs->SetMetaMembership(1, 1, 3);  // no meta 3: the slot stays unity
  inputs->SetMetaMembership(2, 0, 1);
  metas->SetMute(0, true);
  // The metas must be recombined before the inputs, which take the resulting meta gains into their
  // own Effective values.
  metas->Recombine(metaFaders.get(), metaTrims.get());
  inputs->Recombine(levels.get());
  // -10 dB is a gain of 10^(-10/20), about 0.316.
  EXPECT_NEAR(inputs->Effective(0), std::pow(10.0f, -0.5f), 1e-3);
  EXPECT_EQ(inputs->MetaNumber(1, 1), 0);
  EXPECT_NEAR(inputs->Effective(1), 1.0f, 1e-5);
  EXPECT_EQ(inputs->Effective(2), 0.0f);
  EXPECT_EQ(inputs->MetaNumber(0, 0), 2);
  // MetaGain of the inputs bank stays 1 although input 0 follows a meta at -10 dB; the meta's
  // effect shows in Effective.
  EXPECT_EQ(inputs->MetaGain(0), 1.0f);
}

TEST(SwitchBankTest, IsolationValuesAndCounts) {
  std::unique_ptr<SwitchBank> bank = SwitchBank::Create(3, nullptr, false);
  bank->SetIsolated(1, 1, 5);
  EXPECT_TRUE(bank->IsIsolated(1, 1));
  EXPECT_FALSE(bank->IsIsolated(1, 0));
  EXPECT_EQ(bank->IsolationValue(1, 1), 5);
  // Here the isolation slot comes first and the value second, unlike SetIsolated, which starts
  // with the channel.
  bank->SetAllIsolated(0, 2);
  EXPECT_EQ(bank->IsolationValue(2, 0), 2);
  EXPECT_TRUE(bank->IsIsolated(2, 0));
  bank->SetIsolated(7, 0, 1);  // out of range
  EXPECT_EQ(bank->IsolationValue(7, 0), 0);
}

class ChannelProcessingTest : public ::testing::Test {
 protected:
  // Output 3 is the only channel with a configuration item, and its delay limit is 100; the tests
  // use other channels for the case without an item.
  void SetUp() override { configuration_.AddChannel(1, 3, 0, 100.0f); }
  FrameConfiguration configuration_;
  ChannelProcessing store_;
};

TEST_F(ChannelProcessingTest, StartsAtInitialValuesWithCleanMasks) {
  // 399 is the last valid input index; 400 yields null below, as does channel type 3.
  const ChannelEqRecord* eq = store_.Eq(0, 399);
  ASSERT_NE(eq, nullptr);
  EXPECT_EQ(eq->frequency[0], 15.75f);  // half hertz: 31.5 Hz
  EXPECT_EQ(eq->frequency[9], 4000.0f);  // 8 kHz
  EXPECT_EQ(eq->gain[4], 200.0f);
  EXPECT_EQ(eq->type[2], 8.0f);
  EXPECT_EQ(eq->delayEnable, 1);
  EXPECT_EQ(store_.Dynamics(2, 1, 0)->field[int32_t(DynamicsField::kRelease)], 1500.0f);
  EXPECT_EQ(store_.Summary(0), 0);
  EXPECT_EQ(store_.Assignment(1, 5), -1);
  EXPECT_EQ(store_.Eq(3, 0), nullptr);
  EXPECT_EQ(store_.Eq(0, 400), nullptr);
}

TEST_F(ChannelProcessingTest, WritesClampAndMarkTheirBits) {
  struct Case {
    float gain;
    float stored;
  };
  // All three cases write band 3, so the mask afterwards holds that one bit, whose position is the
  // band number.
  for (const Case& c : {Case{500.0f, 400.0f}, Case{-3.0f, 0.0f}, Case{250.0f, 250.0f}}) {
    ASSERT_TRUE(store_.SetBandGain(0, 7, 3, c.gain));
    EXPECT_EQ(store_.Eq(0, 7)->gain[3], c.stored);
  }
  EXPECT_EQ(store_.MaskOf(0, 7), 1u << 3);
  // The ratio has a floor of 0.001, so a write of 0 is accepted and raised. Its mask bit is added
  // to the band bit already pending.
  ASSERT_TRUE(store_.SetDynamics(0, 1, 7, DynamicsField::kRatio, 0.0f));
  EXPECT_EQ(store_.Dynamics(0, 1, 7)->field[int32_t(DynamicsField::kRatio)], 0.001f);
  EXPECT_EQ(store_.MaskOf(0, 7), (1u << 3) | kMaskDynamics);
  // Delay: clamped by the configured maximum, 0 without a configuration item.
  ASSERT_TRUE(store_.SetDelay(1, 3, 250.0f, configuration_));
  EXPECT_EQ(store_.Eq(1, 3)->delay, 100.0f);
  ASSERT_TRUE(store_.SetDelay(1, 4, 50.0f, configuration_));
  EXPECT_EQ(store_.Eq(1, 4)->delay, 0.0f);
  // The summary is kept per channel type: the band and dynamics bits set on input 7 do not appear
  // among the outputs.
  EXPECT_EQ(store_.Summary(1), kMaskDelay);
  // Bands run from 0 to 9, and a write to band 10 is refused instead of clamped.
  EXPECT_FALSE(store_.SetBandGain(0, 7, 10, 1.0f));
  EXPECT_FALSE(store_.SetDynamics(0, 2, 7, DynamicsField::kEnable, 1.0f));
  EXPECT_EQ(EqGainAt(200), 1.0f);
  EXPECT_NEAR(EqGainAt(0), 0.1f, 1e-6);
  EXPECT_NEAR(EqGainAt(400), 10.0f, 1e-5);
}

TEST_F(ChannelProcessingTest, BypassCountMovesOnlyOnStateChanges) {
  ASSERT_TRUE(store_.SetChannelBypass(2, 1, 1.0f));
  // 1.0 and 0.8 both count as bypassed and 0.2 does not, so the second write must not raise the
  // count to 2.
  ASSERT_TRUE(store_.SetChannelBypass(2, 1, 0.8f));
  EXPECT_EQ(store_.BypassCount(2), 1);
  ASSERT_TRUE(store_.SetChannelBypass(2, 1, 0.2f));
  EXPECT_EQ(store_.BypassCount(2), 0);
  // The mask records that a write happened, so it stays set after the bypass is off again.
  EXPECT_EQ(store_.MaskOf(2, 1), kMaskBypass);
}

TEST_F(ChannelProcessingTest, CopyTakesEverythingButTheLinkOrDefaults) {
  ASSERT_TRUE(store_.SetDelay(1, 3, 40.0f, configuration_));
  ASSERT_TRUE(store_.SetBandFrequency(1, 3, 2, 440.0f));
  ASSERT_TRUE(store_.SetDynamics(1, 1, 3, DynamicsField::kThreshold, 500.0f));
  ASSERT_TRUE(store_.SetDynamicsLink(1, 1, 3, true, 9));
  // The arguments are source type and channel, then target type and channel. The delay of 40 is
  // limited again by the target's configuration.
  store_.CopyChannel(1, 3, 2, 5, configuration_);
  EXPECT_EQ(store_.Eq(2, 5)->delay, 0.0f);  // aux output 5 has no item: no delay
  EXPECT_EQ(store_.Eq(2, 5)->frequency[2], 440.0f);
  EXPECT_EQ(store_.Dynamics(2, 1, 5)->field[int32_t(DynamicsField::kThreshold)], 500.0f);
  EXPECT_EQ(store_.Dynamics(2, 1, 5)->linkEnable, 0);
  EXPECT_EQ(store_.MaskOf(2, 5), kMaskAll);
  // Type 3 has no stored channels, so this source gives the target default values with the channel
  // and its bands bypassed.
  store_.CopyChannel(3, 0, 2, 6, configuration_);
  EXPECT_EQ(store_.Eq(2, 6)->channelBypass, 1.0f);
  EXPECT_EQ(store_.Eq(2, 6)->bandBypass[0], 1.0f);
  EXPECT_EQ(store_.Eq(2, 6)->frequency[0], 500.0f);
  EXPECT_EQ(store_.Dynamics(2, 0, 6)->field[int32_t(DynamicsField::kAttack)], 300.0f);
  // Copying keeps the count in step: only aux output 6 became bypassed.
  EXPECT_EQ(store_.BypassCount(2), 1);
  store_.Reset();
  EXPECT_EQ(store_.BypassCount(2), 0);
  EXPECT_EQ(store_.MaskOf(2, 6), 0);
}

}  // namespace
