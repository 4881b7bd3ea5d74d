// RateLimitSessionIOPolicyTest.cpp — the shared byte-rate limiter's allowances and pulses.
#include "msgkit/reflector/RateLimitSessionIOPolicy.h"

#include "msgkit/system/TimeUtility.h"

#include <gtest/gtest.h>

namespace msgkit {
namespace {

constexpr uint64_t kStart = 1'000'000;  // a non-zero run time for the first pass

PolicyHolder HolderOf(int n) {
  return PolicyHolder{reinterpret_cast<AbstractReflectSession*>(uintptr_t(n) << 4), false};
}

TEST(RateLimitSessionIOPolicyTest, RateZeroBlocksEveryTransferForGood) {
  RateLimitSessionIOPolicy policy(0, 2048);
  policy.BeginIO(kStart);
  EXPECT_FALSE(policy.OkayToTransfer(HolderOf(1)));
  EXPECT_EQ(policy.GetMaxTransferChunkSize(HolderOf(1)), 0u);
  EXPECT_EQ(policy.NextPulseTime(kStart, NeverTime), NeverTime);
  policy.BeginIO(kStart + 3'600'000'000ull);  // an hour later: still nothing
  EXPECT_FALSE(policy.OkayToTransfer(HolderOf(1)));
}

// Rate 1000 B/s, limit 2048: two holders share the first pass; 2048 bytes moved make the
// next pass, one millisecond later, block both until 2,047,000 µs from then.
TEST(RateLimitSessionIOPolicyTest, TwoHoldersSplitTheAllowanceThenPauseUntilPaidOff) {
  RateLimitSessionIOPolicy policy(1000, 2048);
  policy.BeginIO(kStart);
  ASSERT_TRUE(policy.OkayToTransfer(HolderOf(1)));
  ASSERT_TRUE(policy.OkayToTransfer(HolderOf(2)));
  EXPECT_EQ(policy.GetMaxTransferChunkSize(HolderOf(1)), 1024u);
  EXPECT_EQ(policy.GetMaxTransferChunkSize(HolderOf(2)), 1024u);
  policy.BytesTransferred(HolderOf(1), 1024);
  policy.BytesTransferred(HolderOf(2), 1024);
  policy.EndIO(kStart);

  const uint64_t next = kStart + 1000;
  policy.BeginIO(next);
  EXPECT_EQ(policy.TransferTally(), 2047u);
  EXPECT_FALSE(policy.OkayToTransfer(HolderOf(1)));
  EXPECT_FALSE(policy.OkayToTransfer(HolderOf(2)));
  EXPECT_EQ(policy.NextPulseTime(next, NeverTime), next + 2'047'000);
  policy.EndIO(next);

  policy.OnPulse(next + 2'047'000, next + 2'047'000);
  EXPECT_EQ(policy.TransferTally(), 0u);
  policy.BeginIO(next + 2'047'001);
  EXPECT_TRUE(policy.OkayToTransfer(HolderOf(1)));
}

TEST(RateLimitSessionIOPolicyTest, ChunkIsWhatRemainsBelowTheLimitPerParticipant) {
  RateLimitSessionIOPolicy policy(1000, 2048);
  policy.BeginIO(kStart);
  policy.BytesTransferred(HolderOf(1), 1000);
  policy.BeginIO(kStart);  // same instant: nothing paid off
  ASSERT_TRUE(policy.OkayToTransfer(HolderOf(1)));  // 1000 < 1024
  EXPECT_EQ(policy.GetMaxTransferChunkSize(HolderOf(1)), 1048u);
}

TEST(RateLimitSessionIOPolicyTest, PulseComesWhenTheTallyIsPaidOff) {
  RateLimitSessionIOPolicy policy(1000, 2048);
  policy.BeginIO(kStart);
  policy.BytesTransferred(HolderOf(1), 5000);
  EXPECT_EQ(policy.NextPulseTime(kStart, NeverTime), kStart + 5'000'000);
}

TEST(RateLimitSessionIOPolicyTest, NoPulseWhileBelowHalfTheLimit) {
  RateLimitSessionIOPolicy policy(1000, 2048);
  policy.BeginIO(kStart);
  policy.BytesTransferred(HolderOf(1), 1023);
  EXPECT_EQ(policy.NextPulseTime(kStart, NeverTime), NeverTime);
}

// Passes that come closer together than one byte's worth of time must still pay the tally
// off; a busy server must not starve a rate-limited session for ever.
TEST(RateLimitSessionIOPolicyTest, FrequentPassesStillPayOffTheTally) {
  RateLimitSessionIOPolicy policy(1000, 2048);  // one byte per 1000 µs
  policy.BeginIO(kStart);
  policy.BytesTransferred(HolderOf(1), 2048);
  uint64_t now = kStart;
  bool allowed = false;
  for (int pass = 0; pass < 30000 && !allowed; ++pass) {
    now += 100;  // ten passes per byte
    policy.BeginIO(now);
    allowed = policy.OkayToTransfer(HolderOf(1));
    policy.EndIO(now);
  }
  EXPECT_TRUE(allowed);
  // Paid down from 2048 to below 1024 at 1000 B/s: a little over one second.
  EXPECT_GE(now - kStart, 1'024'000u);
  EXPECT_LE(now - kStart, 1'026'000u);
}

}  // namespace
}  // namespace msgkit
