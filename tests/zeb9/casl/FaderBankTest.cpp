// FaderBankTest.cpp — fader and pan ramps: tick conversion, waits, fades, owners and isolated recalls.
#include "zeb9/casl/FaderBank.h"

#include "zeb9/casl/SwitchBank.h"
#include "zeb9/casl/Taper.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace msgkit::engine;

// Gives each test a fresh bank of four channels. The second Create argument makes it a level bank,
// which decides the isolation kinds a recall obeys.
class FaderBankTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(BuildTapers());
    bank_ = FaderBank::Create(4, true);
    ASSERT_NE(bank_, nullptr);
  }
  std::unique_ptr<FaderBank> bank_;
};

TEST_F(FaderBankTest, WireTimesBecomeWholeTicks) {
  // A wire unit is a tenth of a second at 93.75 ticks per second, and the product is cut, not
  // rounded: 2 gives 18.75 and becomes 18, while 16 gives exactly 150.
  const int32_t cases[][2] = {{0, 0}, {1, 9}, {2, 18}, {10, 93}, {16, 150}, {100, 937}};
  for (const auto& c : cases) EXPECT_EQ(WireTimeToTicks(c[0]), c[1]) << c[0];
}

TEST_F(FaderBankTest, ImmediateSetReadsBackAndSetsGain) {
  bank_->SetImmediate(1, 760.0f);
  // An immediate set reads back half a unit higher, whereas a finished ramp reads back its exact
  // target, such as 900.0 further down.
  EXPECT_NEAR(bank_->Value(1), 760.5f, 1e-3);
  EXPECT_NEAR(bank_->Gain(1), 1.0f, 1e-6);
  EXPECT_EQ(bank_->ActiveCount(), 0);
  bank_->SetImmediate(9, 760.0f);  // out of range: nothing
  bank_->SetImmediate(-1, 760.0f);
  EXPECT_EQ(bank_->Value(9), 0.0f);
}

TEST_F(FaderBankTest, RampWithoutTimesIsImmediate) {
  // With neither wait nor fade no ramp starts, so the owner 3 is not kept and stays at -1, the
  // value for no owner.
  bank_->SetRamped(0, 520.0f, 0, 0, 3);
  EXPECT_EQ(bank_->ActiveCount(), 0);
  EXPECT_EQ(bank_->At(0)->ramp.owner, -1);
  EXPECT_NEAR(bank_->Value(0), 520.5f, 1e-3);
}

TEST_F(FaderBankTest, ZeroFadeWithWaitStillFadesOverNineTicks) {
  // A wait alone still makes a ramp, and its fade is raised to 9 ticks, the length of one wire
  // unit.
  bank_->SetRamped(0, 900.0f, 2, 0, 5);
  EXPECT_EQ(bank_->At(0)->ramp.wait, 18);
  EXPECT_EQ(bank_->At(0)->ramp.fade, 9);
  EXPECT_EQ(bank_->ActiveCount(), 1);
}

TEST_F(FaderBankTest, WaitOvershootFadesInTheSameCycle) {
  bank_->SetRamped(0, 900.0f, 1, 2, 5);  // wait 9 ticks, fade 18 ticks, step 50
  bank_->Advance(5);
  EXPECT_EQ(bank_->Value(0), 0.0f);
  EXPECT_EQ(bank_->At(0)->ramp.wait, 4);
  bank_->Advance(10);  // 4 finish the wait, 6 fade
  EXPECT_EQ(bank_->At(0)->ramp.wait, 0);
  EXPECT_EQ(bank_->At(0)->ramp.fade, 12);
  // Six fade ticks at 900 / 18 = 50 each.
  EXPECT_NEAR(bank_->At(0)->ramp.current, 300.0f, 1e-3);
  // Far more than the 12 ticks left: the value must stop at the target and the ramp give up its
  // owner.
  bank_->Advance(100);
  EXPECT_FALSE(bank_->At(0)->ramp.IsActive());
  EXPECT_NEAR(bank_->Value(0), 900.0f, 1e-3);
  EXPECT_EQ(bank_->At(0)->ramp.owner, -1);
  EXPECT_EQ(bank_->ActiveCount(), 0);
}

TEST_F(FaderBankTest, FreezeAndCompleteActOnTheirOwnerOnly) {
  bank_->SetRamped(0, 1000.0f, 0, 10, 1);
  bank_->SetRamped(1, 1000.0f, 0, 10, 2);
  bank_->Advance(10);
  // Freezing makes the value reached after 10 of 93 ticks the new target; completing, below, jumps
  // to the old target.
  bank_->FreezeOwner(1);
  EXPECT_FALSE(bank_->At(0)->ramp.IsActive());
  EXPECT_EQ(bank_->At(0)->ramp.target, bank_->At(0)->ramp.current);
  EXPECT_TRUE(bank_->At(1)->ramp.IsActive());
  bank_->CompleteOwner(2);
  EXPECT_NEAR(bank_->Value(1), 1000.0f, 1e-3);
  EXPECT_EQ(bank_->ActiveCount(), 0);
  bank_->SetRamped(2, 500.0f, 0, 10, 7);
  bank_->SetRamped(3, 500.0f, 0, 10, 8);
  // Here -1 matches every owner, so the ramps of 7 and 8 both stop.
  bank_->FreezeOwner(-1);
  EXPECT_EQ(bank_->ActiveCount(), 0);
}

TEST_F(FaderBankTest, RecallSkipsIsolatedChannels) {
  std::unique_ptr<SwitchBank> switches = SwitchBank::Create(4, nullptr, false);
  ASSERT_NE(switches, nullptr);
  // Arguments are channel, isolation kind and state: channel 1 gets kind 0, channel 2 gets kind 1.
  switches->SetIsolated(1, 0, 1);
  switches->SetIsolated(2, 1, 1);
  RecallItem item;
  item.value = 760;
  item.fade = 0;
  // A wait forces a ramp even with no fade, so an active ramp shows which channels the recall
  // touched.
  item.wait = 1;
  item.respectIsolation = true;
  item.owner = 4;
  struct Case {
    bool levels;
    bool moves[4];
  };
  // Isolation kind 1 counts only in level banks.
  const Case cases[] = {{true, {true, false, false, true}}, {false, {true, false, true, true}}};
  for (const Case& c : cases) {
    std::unique_ptr<FaderBank> bank = FaderBank::Create(4, c.levels);
    bank->RecallRange(switches.get(), item, 0, 3);
    for (int32_t i = 0; i < 4; ++i) {
      EXPECT_EQ(bank->At(i)->ramp.IsActive(), c.moves[i]) << c.levels << " channel " << i;
      if (c.moves[i]) EXPECT_EQ(bank->At(i)->ramp.fade, 9);
    }
  }
  item.immediate = true;
  std::unique_ptr<FaderBank> bank = FaderBank::Create(4, true);
  // The range may run past the last channel: 0 to 9 still sets channel 3 of four. Immediate also
  // overrides the item's wait, so no ramp is left.
  bank->RecallRange(switches.get(), item, 0, 9);
  EXPECT_EQ(bank->ActiveCount(), 0);
  EXPECT_NEAR(bank->Value(3), 760.5f, 1e-3);
  EXPECT_EQ(bank->Value(1), 0.0f);
}

TEST_F(FaderBankTest, LinearBankStoresPositionsOnItsOwnTaper) {
  bank_->SetTaper(kTaperLinear);
  bank_->SetImmediate(0, 760.0f);
  // On this taper the ramp holds 1000 x 10^(-10/20) = 316.2, while Value converts back to the
  // common scale and Gain still gives unity.
  EXPECT_NEAR(bank_->At(0)->ramp.current, 316.2f, 0.5);
  EXPECT_NEAR(bank_->Gain(0), 1.0f, 0.01);
  EXPECT_NEAR(bank_->Value(0), 760.0f, 2.0);  // 0.05 dB steps both ways
}

TEST(PanBankTest, PanLawIsConstantPowerAroundTheCentre) {
  // Index 63 is the centre, cos(pi/4) = 0.707 per side. The right side reads the table mirrored at
  // 126 - i, so the squares add up to one.
  for (int32_t i : {0, 40, 63, 100, 126}) {
    EXPECT_NEAR(PanLawAt(i), std::cos(i * M_PI / 252.0), 1e-6);
    const float l = PanLawAt(i);
    const float r = PanLawAt(126 - i);
    EXPECT_NEAR(l * l + r * r, 1.0f, 0.03) << i;
  }
  std::unique_ptr<PanBank> pans = PanBank::Create(2);
  ASSERT_NE(pans, nullptr);
  // A new pan starts in the centre of 0 to 1260, ten units per table index.
  EXPECT_NEAR(pans->Value(0), 630.0f, 1e-3);
  pans->SetImmediate(0, 0.0f);
  EXPECT_NEAR(pans->At(0)->left, 1.0f, 1e-6);
  EXPECT_NEAR(pans->At(0)->right, PanLawAt(126), 1e-6);
  pans->SetImmediate(1, 1260.0f);
  EXPECT_NEAR(pans->Value(1), 1260.0f, 1e-3);
  EXPECT_NEAR(pans->At(1)->right, 1.0f, 1e-6);
}

TEST(PanBankTest, RampsCountTenthsOfSecondsAndRecallJumpsAfterWait) {
  std::unique_ptr<PanBank> pans = PanBank::Create(2);
  pans->SetRamped(0, 0.0f, 0, 10, 1);  // 93 ticks from 63.5 to 0.5
  EXPECT_EQ(pans->At(0)->ramp.fade, 93);
  pans->Advance(93);
  // Positions are kept half an index up, so 0.5 reads as 0 and 63.5 as 630.
  EXPECT_NEAR(pans->Value(0), 0.0f, 1e-3);
  RecallItem item;
  item.value = 1260;
  item.wait = 2;
  item.fade = 0;
  item.owner = 3;
  pans->RecallRange(nullptr, item, 1, 1);
  // The wait of 2 is 18 ticks, so after 17 nothing has moved. Two more ticks pass its end and the
  // pan is at its target at once, without the 9-tick fade a fader would get.
  pans->Advance(17);
  EXPECT_NEAR(pans->Value(1), 630.0f, 1e-3);
  pans->Advance(2);
  EXPECT_NEAR(pans->Value(1), 1260.0f, 1e-3);
  EXPECT_EQ(pans->ActiveCount(), 0);
}

TEST(PanBankTest, RecallRespectsOnlyIsolationKindZero) {
  std::unique_ptr<SwitchBank> switches = SwitchBank::Create(3, nullptr, false);
  switches->SetIsolated(0, 0, 1);
  switches->SetIsolated(1, 1, 1);
  std::unique_ptr<PanBank> pans = PanBank::Create(3);
  RecallItem item;
  item.value = 0;
  item.respectIsolation = true;
  item.immediate = true;
  pans->RecallRange(switches.get(), item, 0, 2);
  EXPECT_NEAR(pans->Value(0), 630.0f, 1e-3);
  // Isolation kind 1 does not hold a pan, so channel 1 moves like the unmarked channel 2.
  EXPECT_NEAR(pans->Value(1), 0.0f, 1e-3);
  EXPECT_NEAR(pans->Value(2), 0.0f, 1e-3);
}

TEST(StoreAllocationTest, InjectedFailureRefusesTheNthAllocation) {
  // Lets one allocation through and fails the next. The count is shared between bank types: the
  // fader bank uses it up and the pan bank is refused.
  SetStoreAllocationFailureAfter(1);
  EXPECT_NE(FaderBank::Create(2, false), nullptr);
  EXPECT_EQ(PanBank::Create(2), nullptr);
  // Turns the injection off; left on, it would reach into later tests.
  SetStoreAllocationFailureAfter(-1);
  EXPECT_NE(SwitchBank::Create(2, nullptr, false), nullptr);
}

}  // namespace
