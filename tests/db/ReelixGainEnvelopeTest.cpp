// ReelixGainEnvelopeTest.cpp — gain envelopes: "RLge" bytes, refused bytes, texts, taper and lists.
#include "db/ReelixGainEnvelope.h"
#include "db/ReelixGainEnvelopeList.h"

#include "DBObjectTestSupport.h"
#include "msgkit/message/MessagePeer.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace msgkit {
namespace {

// The buffer has exactly FlattenedSize bytes, so that method and Flatten must agree on the form
// chosen, constant or tables; Flatten has no spare room.
Bytes Flat(const ReelixGainEnvelope& envelope) {
  Bytes bytes(envelope.FlattenedSize());
  envelope.Flatten(bytes.data());
  return bytes;
}

// The points of one table as (time, gain) pairs in table order.
std::vector<std::pair<int64_t, float>> Points(const ReelixGainEnvelope& envelope, uint32_t segment) {
  // A vector of pairs keeps the iteration order, so comparing it checks that points are sorted by
  // time as well as their values. The iterator hands out pointers, hence the copies.
  std::vector<std::pair<int64_t, float>> out;
  auto it = envelope.GetTable(segment).MakeIterator(kHashtableIteratorNoRegister);
  const int64_t* time;
  float* gain;
  while (it.GetNextKeyAndValue(time, gain) == 0) out.emplace_back(*time, *gain);
  return out;
}

// Builds an envelope from (table, time, gain) triples. Table 0 holds plain times, 1 the "L+" times
// and 2 the "O+" times of the text form. Points may be listed in any time order.
ReelixGainEnvelope Make(uint8_t type, std::initializer_list<std::tuple<uint32_t, int64_t, float>> points) {
  ReelixGainEnvelope envelope;
  envelope.SetType(type);
  for (const auto& [segment, time, gain] : points) EXPECT_EQ(envelope.PutPoint(segment, time, gain), 0);
  return envelope;
}

TEST(ReelixGainEnvelopeTest, EnvelopeWithoutPointsFlattensToSixConstantBytes) {
  // The layout is a type byte, a form byte and one float. Type 1, loop-aware, is the default type,
  // and form 0 means a constant.
  const Bytes expected = PythonBytes("sys.stdout.write((struct.pack('<BBf', 1, 0, 0.0)).hex())");
  ReelixGainEnvelope envelope;
  EXPECT_TRUE(envelope.IsDefault());
  EXPECT_EQ(Flat(envelope), expected);

  // Starts with the other type and a point, both of which must be gone after reading. The constant
  // 0.0 must not leave a point behind, or the result would differ from a default envelope.
  ReelixGainEnvelope read = Make(0, {{0, 5, -3.0f}});
  ASSERT_EQ(read.Unflatten(expected.data(), uint32_t(expected.size())), 0);
  EXPECT_TRUE(read == envelope);
}

TEST(ReelixGainEnvelopeTest, ConstantAndPointTableFormsMatchPeerBytes) {
  struct Row {
    const char* name;
    ReelixGainEnvelope envelope;
    const char* python;
  };
  // The constant form needs a lone point at time 0. Otherwise each table is a count followed by
  // 12-byte points, an int64 time and a float gain, in time order. Tables are known by position
  // alone, so an empty one in the middle is written as count 0, while empty ones at the end are
  // left out.
  const Row rows[] = {
      {"SimpleConstant", Make(0, {{0, 0, -6.0f}}), "struct.pack('<BBf', 0, 0, -6.0)"},
      {"LoopAwareTwoTables", Make(1, {{0, 0, -6.0f}, {1, 4800, -20.0f}}),
       "struct.pack('<BB', 1, 1) + u32(1) + struct.pack('<qf', 0, -6.0) + u32(1) + struct.pack('<qf', 4800, -20.0)"},
      {"EmptyMiddleTableKept", Make(1, {{0, 100, -1.5f}, {2, 7, 3.0f}}),
       "struct.pack('<BB', 1, 1) + u32(1) + struct.pack('<qf', 100, -1.5) + u32(0) + u32(1) + struct.pack('<qf', 7, 3.0)"},
      {"PointAwayFromZero", Make(0, {{0, 48000, -90.0f}, {0, 10, 0.0f}}),
       "struct.pack('<BB', 0, 1) + u32(2) + struct.pack('<qf', 10, 0.0) + struct.pack('<qf', 48000, -90.0)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Bytes expected = PythonBytes(std::string("sys.stdout.write((") + row.python + ").hex())");
    EXPECT_EQ(Flat(row.envelope), expected);
    ReelixGainEnvelope read;
    ASSERT_EQ(read.Unflatten(expected.data(), uint32_t(expected.size())), 0);
    EXPECT_TRUE(read == row.envelope);
  }
}

TEST(ReelixGainEnvelopeTest, RefusesMalformedBytes) {
  struct Row {
    const char* name;
    const char* python;
    size_t pointsKept;  // table 0 points that stay after the refusal
  };
  // Points are stored as they are decoded and not rolled back, so callers must not use an envelope
  // after -1. A count is no more than a claim: with four billion announced and 12 bytes present,
  // one point is read before the refusal. Data may end after a whole table, but two stray bytes
  // are too few for the next count.
  const Row rows[] = {
      {"NoBytes", "b''", 0},
      {"OneByte", "b'\\x01'", 0},
      {"TypeTwo", "struct.pack('<BBf', 2, 0, 0.0)", 0},
      {"UnknownForm", "struct.pack('<BBf', 1, 2, 0.0)", 0},
      {"ConstantCutShort", "struct.pack('<BB', 1, 0) + b'\\x00\\x00'", 0},
      {"CountCutShort", "struct.pack('<BB', 1, 1) + b'\\x01\\x00'", 0},
      {"PointCutShort", "struct.pack('<BB', 1, 1) + u32(2) + struct.pack('<qf', 1, -1.0) + b'\\x00' * 11", 1},
      {"CountClaimsFourBillion", "struct.pack('<BB', 1, 1) + u32(0xFFFFFFFF) + struct.pack('<qf', 1, -1.0)", 1},
      {"StrayBytesAfterTable", "struct.pack('<BB', 1, 1) + u32(1) + struct.pack('<qf', 1, -1.0) + b'\\x07\\x00'", 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Bytes bytes = PythonBytes(std::string("sys.stdout.write((") + row.python + ").hex())");
    // The starting point lies in table 1, so whatever table 0 holds afterwards came from the
    // bytes.
    ReelixGainEnvelope envelope = Make(1, {{1, 3, -4.0f}});
    EXPECT_EQ(envelope.Unflatten(bytes.data(), uint32_t(bytes.size())), -1);
    EXPECT_EQ(Points(envelope, 0).size(), row.pointsKept);
  }
}

TEST(ReelixGainEnvelopeTest, ReadsPointsInAnyOrderAndIgnoresBytesAfterThirdTable) {
  const Bytes bytes = PythonBytes(R"PY(
pts = struct.pack('<qf', 900, -3.0) + struct.pack('<qf', -5, -1.0) + struct.pack('<qf', 40, -2.0)
sys.stdout.write((struct.pack('<BB', 0, 1) + u32(3) + pts + u32(0) + u32(0) + b'junk').hex())
)PY");
  // The negative time -5 is accepted from bytes, unlike in text, where it becomes 0. The trailing
  // "junk" is harmless because reading stops once three tables are complete.
  ReelixGainEnvelope envelope;
  ASSERT_EQ(envelope.Unflatten(bytes.data(), uint32_t(bytes.size())), 0);
  EXPECT_EQ(envelope.GetType(), kGainEnvelopeSimple);
  const std::vector<std::pair<int64_t, float>> expected = {{-5, -1.0f}, {40, -2.0f}, {900, -3.0f}};
  EXPECT_EQ(Points(envelope, 0), expected);
  // Still time-ordered for points put afterwards.
  ASSERT_EQ(envelope.PutPoint(0, 100, -9.0f), 0);
  // The order is now -5, 40, 100, 900, so the new point is at index 2. An append without sorting
  // would leave it last.
  EXPECT_EQ(Points(envelope, 0)[2].first, 100);
}

TEST(ReelixGainEnvelopeTest, ConstantTestConsidersTablesByFlag) {
  const ReelixGainEnvelope simple = Make(0, {{0, 0, -6.0f}, {1, 10, -1.0f}});
  float gain = 0.0f;
  // Without the flag all tables count, and the point in table 1 makes the envelope vary; with it a
  // simple envelope is judged by table 0, whose lone point at time 0 gives -6.
  EXPECT_FALSE(simple.IsConstant(false, &gain));
  EXPECT_TRUE(simple.IsConstant(true, &gain));
  EXPECT_EQ(gain, -6.0f);
  // The flag only narrows the test for simple envelopes.
  const ReelixGainEnvelope loopAware = Make(1, {{0, 0, -6.0f}, {1, 10, -1.0f}});
  EXPECT_FALSE(loopAware.IsConstant(true));
  // A single point is constant just when it lies at time 0; at time 1 the gain before it is not
  // covered.
  EXPECT_FALSE(Make(1, {{0, 1, -6.0f}}).IsConstant());
  EXPECT_TRUE(Make(1, {}).IsConstant(false, &gain));
  // The variable still held -6 from the earlier call, so this shows that an envelope without
  // points writes 0 dB and does not leave the output alone.
  EXPECT_EQ(gain, 0.0f);
  // The initial gain comes from a point at exactly time 0. A first point at 5 is not extended
  // backwards, so the answer is 0 dB.
  EXPECT_EQ(Make(1, {{0, 5, -6.0f}}).GetInitialGain(), 0.0f);
  EXPECT_EQ(Make(1, {{0, 0, -6.0f}, {0, 5, -1.0f}}).GetInitialGain(), -6.0f);
}

TEST(ReelixGainEnvelopeTest, GainTextFollowsExactValue) {
  struct Row {
    float gain;
    const char* text;
  };
  // The sign depends on the value before rounding: 0.04 rounds to 0.0 but keeps its plus, while
  // exactly 0 has none. From -90 down the text is "-inf".
  const Row rows[] = {{-90.0f, "-inf"}, {-120.0f, "-inf"}, {0.0f, "0.0dB"},  {0.04f, "+0.0dB"},
                      {3.0f, "+3.0dB"}, {-6.5f, "-6.5dB"}, {-89.9f, "-89.9dB"}, {10.0f, "+10.0dB"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_STREQ(GetGainText(row.gain).Cstr(), row.text);
  }
}

TEST(ReelixGainEnvelopeTest, ParsesTypedGains) {
  struct Row {
    const char* text;
    float gain;
  };
  // A number without a sign is an attenuation, so "6" is -6 and a plus is needed to go above 0 dB.
  // Results are limited to -90 and +10. Text from '@' on is a time and must not affect the gain:
  // the 'i' in "1@i" does not mean infinity. Text without a usable number gives 0.
  const Row rows[] = {
      {"6", -6.0f},     {"+6", 6.0f},           {"-inf", -90.0f},     {"inf", -90.0f},  {"20", -20.0f},
      {"+20", 10.0f},   {"-6.0dB@L+00:01", -6.0f}, {"", 0.0f},        {"dB", 0.0f},     {"-200", -90.0f},
      {"nan", 0.0f},    {"3.5dB", -3.5f},       {"-inf@00:00:01", -90.0f}, {"1@i", -1.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(ParseGainText(row.text), row.gain);
  }
}

TEST(ReelixGainEnvelopeTest, TaperMapsGainsToFaderPositions) {
  // Hand-computed from the taper's segments (0 dB at 760, +10 dB at 1000).
  struct Row {
    float gain;
    float position;
  };
  // The slope gets flatter towards silence: 24 steps per dB from 0 to -10, 12 down to -40, 6 down
  // to -60, then 1. A gain above +10 stays at the top position.
  const Row rows[] = {{10.0f, 1000.0f}, {0.0f, 760.0f}, {-10.0f, 520.0f}, {-20.0f, 400.0f}, {-40.0f, 160.0f},
                      {-60.0f, 40.0f},  {-90.0f, 10.0f}, {-100.0f, 0.0f},  {20.0f, 1000.0f}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.gain);
    EXPECT_NEAR(GainToTaperPosition(row.gain), row.position, 1e-3);
    // The +20 row is clamped to 1000 and comes back as +10, so it cannot be reversed.
    if (row.gain <= 10.0f) {
      EXPECT_NEAR(TaperPositionToGain(row.position), row.gain, 1e-4);
    }
  }
  // Lies inside a segment: 580 is 60 above the -10 dB mark at 520, and 60 / 24 = 2.5 dB more gives
  // -7.5.
  EXPECT_NEAR(TaperPositionToGain(580.0f), -7.5f, 1e-4);
  EXPECT_EQ(TaperPositionToGain(-50.0f), -100.0f);
  EXPECT_EQ(TaperPositionToGain(2000.0f), 10.0f);
}

TEST(ReelixGainEnvelopeTest, EnvelopeTextRoundTrips) {
  struct Row {
    const char* name;
    ReelixGainEnvelope envelope;
    const char* text;
  };
  // Parentheses mark the simple type in both forms. A loop-aware envelope has square brackets when
  // it has points to list and none when constant. After the dot come units of 1/48000 second, so
  // 24000 prints as .24000.
  const Row rows[] = {
      {"LoopAwareConstant", Make(1, {{0, 0, -6.0f}}), "-6.0dB"},
      {"SimpleConstant", Make(0, {{0, 0, -6.0f}}), "(-6.0dB)"},
      {"SimpleEmpty", Make(0, {}), "(0.0dB)"},
      {"LoopAwarePoints", Make(1, {{0, 0, -6.0f}, {1, 48000, -20.0f}, {2, 24000, 3.0f}}),
       "[-6.0dB@00:00:00.00000, -20.0dB@L+00:00:01.00000, +3.0dB@O+00:00:00.24000]"},
      {"SimplePoints", Make(0, {{0, 0, -90.0f}, {0, 96000, 0.0f}}), "(-inf@00:00:00.00000, 0.0dB@00:00:02.00000)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_STREQ(row.envelope.ToString(0).Cstr(), row.text);
    // The leftover point in table 2 must disappear; parsing replaces the contents and does not add
    // to them.
    ReelixGainEnvelope parsed = Make(1, {{2, 1, 1.0f}});
    ASSERT_EQ(parsed.SetFromString(row.text, 0), 0);
    EXPECT_TRUE(parsed == row.envelope) << parsed.ToString(0).Cstr();
  }
}

TEST(ReelixGainEnvelopeTest, ParsesLooseEnvelopeText) {
  ReelixGainEnvelope envelope;
  // Unbracketed points go to the first table; a negative time counts as 0; a point
  // without "@" lies at time 0; "0.0dB" alone leaves no point.
  ASSERT_EQ(envelope.SetFromString(" 6 , -3@l+00:00:00.00100 12@o+00:00:00.00001 -1@o+0-1", 0), 0);
  EXPECT_EQ(envelope.GetType(), kGainEnvelopeLoopAware);
  EXPECT_EQ(Points(envelope, 0), (std::vector<std::pair<int64_t, float>>{{0, -6.0f}}));
  EXPECT_EQ(Points(envelope, 1), (std::vector<std::pair<int64_t, float>>{{100, -3.0f}}));
  // The two "O+" points arrive as time 1, then time 0 (from the negative time), and are stored
  // sorted. The lower-case prefix letters work like capitals.
  EXPECT_EQ(Points(envelope, 2), (std::vector<std::pair<int64_t, float>>{{0, -1.0f}, {1, -12.0f}}));
  ASSERT_EQ(envelope.SetFromString("0.0dB", 0), 0);
  EXPECT_TRUE(envelope.IsDefault());
  // A closing parenthesis on its own is enough to make the envelope simple.
  ASSERT_EQ(envelope.SetFromString("-3 )", 0), 0);
  EXPECT_EQ(envelope.GetType(), kGainEnvelopeSimple);
}

TEST(ReelixGainEnvelopeTest, ListTextSplitsOnlyOutsideBrackets) {
  ReelixGainEnvelopeList list;
  EXPECT_STREQ(list.ToString(0).Cstr(), "0.0dB");
  // The comma inside the square brackets separates points, and the one outside separates
  // envelopes. A space outside brackets splits as well, so "(-3.0dB) -1" is two envelopes and the
  // total is three.
  ASSERT_EQ(list.SetFromString("[-6.0dB@00:00:00.00000, -20.0dB@L+00:00:01.00000], (-3.0dB) -1", 0,
                               kGainEnvelopeLoopAware),
            0);
  ASSERT_EQ(list.GetNumItems(), 3u);
  EXPECT_EQ(Points(*list[0], 1), (std::vector<std::pair<int64_t, float>>{{48000, -20.0f}}));
  EXPECT_EQ(list[1]->GetType(), kGainEnvelopeSimple);
  EXPECT_STREQ(list.ToString(0).Cstr(), "[-6.0dB@00:00:00.00000, -20.0dB@L+00:00:01.00000], (-3.0dB), -1.0dB");
  // Track i takes element i modulo the length.
  EXPECT_TRUE(list.GetEnvelope(4) == list[1]);
  EXPECT_FALSE(ReelixGainEnvelopeList().GetEnvelope(0));
}

TEST(ReelixGainEnvelopeTest, ListTextGivesFirstEnvelopeTheRequestedType) {
  ReelixGainEnvelopeList list;
  ASSERT_EQ(list.SetFromString("0.0dB", 0, kGainEnvelopeLoopAware), 0);
  ASSERT_EQ(list.GetNumItems(), 1u);
  EXPECT_TRUE(list[0]->IsDefault());

  // Empty text still produces one envelope. Having no points, it takes the requested simple type,
  // although bare text would otherwise be loop-aware.
  ASSERT_EQ(list.SetFromString("", 0, kGainEnvelopeSimple), 0);
  ASSERT_EQ(list.GetNumItems(), 1u);
  EXPECT_EQ(list[0]->GetType(), kGainEnvelopeSimple);
  EXPECT_TRUE(list[0]->GetTable(0).IsEmpty());

  // A first envelope with points keeps its own type.
  ASSERT_EQ(list.SetFromString("[-6@00:00:01.00000]", 0, kGainEnvelopeSimple), 0);
  EXPECT_EQ(list[0]->GetType(), kGainEnvelopeLoopAware);
}

TEST(ReelixGainEnvelopeTest, ListMakingEnvelopeRunsOutOfMemory) {
  msgkit_test::LogCapture log;
  ReelixGainEnvelopeList list;
  {
    // The guard lives in its own block so that allocations work again before the log is checked.
    msgkit_test::FailureGuard failFirstEnvelope(2);  // the list's tokenizer allocates first
    EXPECT_EQ(list.SetFromString("-6, -3", 0, kGainEnvelopeLoopAware), -1);
  }
  ASSERT_FALSE(log.lines.empty());
  EXPECT_NE(log.lines[0].find("ERROR--OUT OF MEMORY!"), std::string::npos);
}

TEST(ReelixGainEnvelopeTest, ListsCompareByContent) {
  ReelixGainEnvelopeListRef a(NewObject<ReelixGainEnvelopeList>());
  ReelixGainEnvelopeListRef b(NewObject<ReelixGainEnvelopeList>());
  EXPECT_TRUE(GainEnvelopeListsEqual(ReelixGainEnvelopeListRef(), ReelixGainEnvelopeListRef()));
  // An empty list and no list are different here, even though both save no envelope field in a
  // deck entry.
  EXPECT_FALSE(GainEnvelopeListsEqual(a, ReelixGainEnvelopeListRef()));
  ASSERT_EQ(a->SetFromString("-6, -3", 0, kGainEnvelopeLoopAware), 0);
  ASSERT_EQ(b->SetFromString("-6, -3", 0, kGainEnvelopeLoopAware), 0);
  EXPECT_TRUE(GainEnvelopeListsEqual(a, b));
  // The lists were parsed separately and hold different objects, so the equality above came from
  // content; changing one point must now break it.
  ASSERT_EQ((*b)[1]->PutPoint(0, 0, -4.0f), 0);
  EXPECT_FALSE(GainEnvelopeListsEqual(a, b));
  (*b)[1] = ReelixGainEnvelopeRef();
  EXPECT_FALSE(GainEnvelopeListsEqual(a, b));
}

// What an envelope becomes after its byte form: a constant 0 dB point carries nothing.
ReelixGainEnvelope Canonical(const ReelixGainEnvelope& envelope) {
  ReelixGainEnvelope out(envelope);
  float gain = 1.0f;
  // A lone 0 dB point at time 0 is written as the constant 0.0, which reads back without points,
  // so the expected value drops it too.
  if (out.IsConstant(false, &gain) && gain == 0.0f) out.ClearPoints();
  return out;
}

TEST(ReelixGainEnvelopeTest, RandomEnvelopesSurviveMessageBytes) {
  dbtest::RandomFields random(0x524c6765);
  for (int32_t round = 0; round < dbtest::kRoundTripCount; ++round) {
    SCOPED_TRACE(round);
    ReelixGainEnvelope envelope;
    envelope.SetType(uint8_t(random.Int(0, 1)));
    for (uint32_t s = 0; s < 3; ++s) {
      // Tables are left empty about as often as filled, which gives gaps in the middle and missing
      // tables at the end as well as full sets.
      const int32_t count = random.Bool() ? 0 : random.Int(1, 6);
      for (int32_t i = 0; i < count; ++i) {
        // Shifting right by at least one clears the top bit, so the time is never negative, and
        // the varying shift mixes small and very large times.
        const int64_t time = random.Bool() ? 0 : int64_t(random.Uint64() >> random.Int(1, 63));
        ASSERT_EQ(envelope.PutPoint(s, time, random.Bool() ? 0.0f : random.Float()), 0);
      }
    }
    // Goes through a Message field and its bytes, not just the envelope's own form, so the type
    // code and item length stored around it are exercised too.
    Message archive;
    ASSERT_EQ(archive.AppendFlattened("rle_dbe", envelope), 0);
    const Bytes bytes = FlattenedBytes(archive);
    Message restored;
    ASSERT_EQ(restored.Unflatten(bytes.data(), uint32_t(bytes.size())), 0);
    ReelixGainEnvelope read;
    ASSERT_EQ(restored.ReadFlatObject("rle_dbe", 0, read), 0);
    EXPECT_TRUE(read == Canonical(envelope)) << envelope.ToString(0).Cstr();
  }
}

}  // namespace
}  // namespace msgkit
