// AmbraERTapSenderTest.cpp — an early-reflection zone's taps as sent to the mixer, the estimate from its cache, the meta texts.
#include "windows/mixing/AmbraERTapSender.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/RecordingGateway.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msgkit {
namespace {

using namespace component;
using testkit::GatewayCall;
using testkit::RecordingGateway;

// The tap sits in component 5, which the permission test below reads as a[5].
ControlPointAddress SentTap(int16_t kind, int16_t unit, int16_t tap) {
  ControlPointAddress a(kAmbra, kChannel, kEarlyReflection, kind, unit);
  a.SetComponent(5, tap);
  return a;
}

// Delays are int32 and the two fractions float. The types matter, because the sender takes a value
// of any other type as 0.
ERZoneMeta Meta(int32_t min, int32_t max, float spread, float atten) {
  return ERZoneMeta{ControlPointValue(min), ControlPointValue(max), ControlPointValue(spread), ControlPointValue(atten)};
}

// Written from an independent sieve of the primes (see AmbraERTapsTest).
const std::vector<int32_t> kFullSpread = {1,    689,  1318, 1918, 2459, 2913, 3337, 3674,
                                          3952, 4201, 4391, 4552, 4654, 4727, 4771, 4800};
// Both tables start at 1, since a delay of 0 is raised to 1, and end at Max. Spread sets how fast
// the gaps shrink: from 342 down to 295 here, but from 688 down to 29 at full spread.
const std::vector<int32_t> kNoSpread = {1,    343,  679,  1014, 1346, 1675, 2001, 2326,
                                        2648, 2966, 3279, 3589, 3898, 4203, 4505, 4800};

TEST(AmbraERTapSenderTest, ZoneTapsGoOutAsDelayAndLevelPerTapInOneSet) {
  struct Row {
    const char* name;
    ERZoneMeta meta;
    std::vector<int32_t> delays;
  };
  // Spread is limited to 0 to 1 before use, so 1.5 gives the same delays as 1.0, and -0.2 the same
  // as 0.
  const Row rows[] = {
      {"FullSpread", Meta(0, 4800, 1.0f, 0.0f), kFullSpread},
      {"NoSpread", Meta(0, 4800, 0.0f, 0.0f), kNoSpread},
      {"SpreadTypedAboveFull", Meta(0, 4800, 1.5f, 0.0f), kFullSpread},
      {"NegativeSpread", Meta(0, 4800, -0.2f, 0.0f), kNoSpread},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RecordingGateway gateway;
    // The result counts addresses, not taps: 16 taps with a delay and a level each make 32.
    EXPECT_EQ(SendERZoneTaps(gateway, 2, 0, 16, row.meta), 32);
    const std::vector<GatewayCall> sets = gateway.CallsOf("Set");
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].subscriber, nullptr);
    EXPECT_EQ(sets[0].flags, 0);
    ASSERT_EQ(sets[0].addresses.size(), 32u);
    // The set is interleaved: tap t has its delay at 2t and its level at 2t + 1, so tap 3 uses
    // entries 6 and 7.
    for (int16_t t = 0; t < 16; ++t) {
      SCOPED_TRACE(t);
      EXPECT_EQ(sets[0].addresses[2 * t], SentTap(kDelay, 2, t));
      EXPECT_EQ(sets[0].addresses[2 * t + 1], SentTap(kLevel, 2, t));
      EXPECT_EQ(sets[0].values[2 * t].GetInt32(-1), row.delays[t]);
      EXPECT_EQ(sets[0].values[2 * t + 1].GetFloat(-1.0f), 0.0f);  // Atten 0: every tap at 0 dB
    }
  }
}

TEST(AmbraERTapSenderTest, RefusedOrImpossibleZonesSendOnlyWhatIsAllowed) {
  struct Row {
    const char* name;
    int32_t count;
    int16_t refusedTap;  // -1: none; -2: every tap
    int32_t sent;
  };
  // The zone starts at tap 8. Refusing tap 11 leaves seven of the eight taps, 14 addresses, and
  // the others still go out. With one tap, or with nothing permitted, no Set is made at all.
  const Row rows[] = {
      {"OneTapZoneSendsNothing", 1, -1, 0},
      {"RefusedTapLeftOut", 8, 11, 14},
      {"EverythingRefused", 8, -2, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RecordingGateway gateway;
    // A refusedTap of -1 matches no tap, so everything is allowed; -2 makes the first condition
    // false for every address.
    gateway.permits = [&](const ControlPointAddress& a) { return row.refusedTap != -2 && a[5] != row.refusedTap; };
    EXPECT_EQ(SendERZoneTaps(gateway, 1, 8, row.count, Meta(10, 2000, 0.4f, 0.5f)), row.sent);
    const std::vector<GatewayCall> sets = gateway.CallsOf("Set");
    ASSERT_EQ(sets.size(), row.sent > 0 ? 1u : 0u);
    for (const GatewayCall& set : sets) {
      for (const ControlPointAddress& a : set.addresses) EXPECT_NE(a[5], row.refusedTap);
    }
  }
}

TEST(AmbraERTapSenderTest, MetaValuesOfAnotherTypeCountAsZero) {
  RecordingGateway gateway;
  // Each value has a type its field does not take: a float and a string for the delays, integers
  // for the two fractions.
  const ERZoneMeta meta{ControlPointValue(3.5f), ControlPointValue("4800"), ControlPointValue(int32_t(1)),
                        ControlPointValue(int32_t(1))};
  EXPECT_EQ(SendERZoneTaps(gateway, 0, 0, 4, meta), 8);
  const GatewayCall set = gateway.CallsOf("Set").at(0);
  // Min and Max 0: the first tap raised to 1, the last at Max 0; Spread 0 and Atten 0.
  EXPECT_EQ(set.values[0].GetInt32(-1), 1);
  // Entry 6 is the delay of tap 3, the last of the four. Only the first tap is raised to 1, so it
  // may end up above the last.
  EXPECT_EQ(set.values[6].GetInt32(-1), 0);
}

// Neighbouring windows near 547 round to the same delays in a narrow zone (4 taps, or 16
// taps over 960 samples), and the search then keeps the smaller candidate: the rows keep
// the zones wide enough for the windows to differ.
TEST(AmbraERTapSenderTest, EstimateFromTheCacheFindsTheZonesSettings) {
  struct Row {
    int32_t k, first, count, min, max;
  };
  // k is a percentage used for both Spread and Atten, so 37 means 0.37. Min is at least 1 in every
  // row: a Min of 0 would go out as 1, and the estimate could then only find 1.
  for (const Row& row : {Row{37, 0, 16, 48, 4800}, Row{80, 8, 8, 100, 3000}, Row{90, 4, 4, 1, 960}, Row{5, 0, 16, 1, 4800}}) {
    SCOPED_TRACE(row.k);
    RecordingGateway sent;
    // Also makes sure a Set was recorded before at(0) reads it.
    ASSERT_GT(SendERZoneTaps(sent, 3, int16_t(row.first), row.count,
                             Meta(row.min, row.max, float(row.k) / 100.0f, float(row.k) / 100.0f)),
              0);
    RecordingGateway cache;  // the mixer's echo, as the gateway caches it
    const GatewayCall set = sent.CallsOf("Set").at(0);
    // Only the sent delays and levels reach the second gateway, so the estimate has to recover the
    // four settings from the taps themselves.
    for (size_t i = 0; i < set.addresses.size(); ++i) cache.SetKnownValue(set.addresses[i], set.values[i]);
    const ERTapMeta meta = EstimateERZoneFromCache(cache, 3, int16_t(row.first), row.count);
    EXPECT_EQ(meta.minDelay, row.min);
    EXPECT_EQ(meta.maxDelay, row.max);
    // The estimate has to hit the very hundredth that was sent; its neighbour, 0.01 away, would
    // fail.
    EXPECT_FLOAT_EQ(meta.spread, float(row.k) / 100.0f);
    EXPECT_FLOAT_EQ(meta.atten, float(row.k) / 100.0f);
  }
}

TEST(AmbraERTapSenderTest, MetaCellsShowPercentagesAndAttenSnapsToThousandths) {
  struct Row {
    const char* name;
    ControlPointValueNormalizerRef normalizer;
    float value;
    const char* text;
  };
  // Spread is shown in whole per cent, so 0.376 rounds to "38%", while Atten keeps one decimal and
  // shows 0.375 as "37.5%".
  const Row rows[] = {
      {"SpreadWhole", GetERSpreadDisplayNormalizer(), 0.5f, "50%"},
      {"SpreadRounded", GetERSpreadDisplayNormalizer(), 0.376f, "38%"},
      {"AttenOneDecimal", GetERAttenDisplayNormalizer(), 0.375f, "37.5%"},
      {"AttenFull", GetERAttenDisplayNormalizer(), 1.0f, "100.0%"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(row.normalizer);
    EXPECT_STREQ(row.normalizer->Normalize(ControlPointValue(row.value)).GetString(), row.text);
  }
  ASSERT_TRUE(GetERSpreadDisplayNormalizer());
  // Typed text is read as a percentage even without the sign: "40" becomes 0.4.
  EXPECT_NEAR(GetERSpreadDisplayNormalizer()->Denormalize(ControlPointValue("40")).GetFloat(-1.0f), 0.4f, 1e-6f);
  const ControlPointValueNormalizerRef atten = GetERAttenValueNormalizer();
  ASSERT_TRUE(atten);
  EXPECT_TRUE(atten->IsCategory(15));
  EXPECT_FLOAT_EQ(atten->Denormalize(ControlPointValue(0.5f)).GetFloat(-1.0f), 0.5f);
  // Positions above 1 are held at the top of the range, so 2.0 gives 1.0.
  EXPECT_FLOAT_EQ(atten->Denormalize(ControlPointValue(2.0f)).GetFloat(-1.0f), 1.0f);
}

}  // namespace
}  // namespace msgkit
