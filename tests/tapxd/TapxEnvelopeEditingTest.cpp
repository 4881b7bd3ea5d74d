// TapxEnvelopeEditingTest.cpp — envelope types, selected points, picking, insertion and type conversion on deck entries.
#include "tapxd/TapxEnvelopeEditing.h"

#include "db/ReelixGainEnvelopeList.h"
#include "support/LogCapture.h"
#include "tapxd/TapxEntryTiming.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msgkit {
namespace {

struct Point {
  uint32_t segment;
  int64_t time;
  float level;
};

// One entry with a loop over [48000, 96000) and the envelopes a case gives it.
class EnvelopeEntry {
 public:
  explicit EnvelopeEntry(int64_t loops = 1) : entry_(new ReelixDeckEntry) {
    entry_->SetLoops(loops);
    entry_->SetLoopStart(48000);
    entry_->SetLoopEnd(96000);
  }
  ReelixGainEnvelope& Add(uint8_t type, const std::vector<Point>& points) {
    if (!list_) {
      list_ = ReelixGainEnvelopeListRef(new ReelixGainEnvelopeList);
      entry_->SetGainEnvelopeList(list_);
    }
    ReelixGainEnvelopeRef envelope(new ReelixGainEnvelope);
    envelope->SetType(type);
    for (const Point& p : points) EXPECT_EQ(envelope->PutPoint(p.segment, p.time, p.level), 0);
    EXPECT_EQ(list_->AppendItem(envelope), 0);
    return *envelope;
  }
  void AddNull() {
    Add(kGainEnvelopeSimple, {});
    list_->GetItemAt(list_->GetNumItems() - 1) = ReelixGainEnvelopeRef();
  }
  void GiveEmptyList() { entry_->SetGainEnvelopeList(ReelixGainEnvelopeListRef(new ReelixGainEnvelopeList)); }
  [[nodiscard]] EnvelopeEntryContext Context(int64_t start = 0, int64_t end = 480000) const {
    EnvelopeEntryContext context;
    context.entry = entry_.GetItem();
    context.materialLength = 480000;
    context.loopCount = entry_->GetLoops() < 0 ? kInfiniteLoopCount : entry_->GetLoops();
    context.start = start;
    context.end = end;
    return context;
  }
  [[nodiscard]] ReelixGainEnvelope& Envelope(uint32_t i) const { return *list_->GetItemAt(i); }
  [[nodiscard]] ReelixDeckEntry& Entry() const { return *entry_; }

 private:
  ReelixDeckEntryRef entry_;
  ReelixGainEnvelopeListRef list_;
};

std::vector<std::pair<int64_t, float>> Points(const ReelixGainEnvelope& envelope, uint32_t segment) {
  std::vector<std::pair<int64_t, float>> out;
  auto it = envelope.GetTable(segment).MakeIterator(kHashtableIteratorNoRegister);
  const int64_t* time;
  float* level;
  while (it.GetNextKeyAndValue(time, level) == 0) out.emplace_back(*time, *level);
  return out;
}

uint32_t PointCount(const ReelixGainEnvelope& envelope) {
  return envelope.GetTable(0).GetNumItems() + envelope.GetTable(1).GetNumItems() + envelope.GetTable(2).GetNumItems();
}

TEST(TapxEnvelopeEditingTest, EntryTypeIsSharedTypeMixedOrLoopAwareWithoutEnvelopes) {
  struct Case {
    const char* name;
    std::vector<int> types;  // -1 a null slot, -2 an empty list, empty: no list
    int32_t lane, expected;
  };
  const Case cases[] = {
      {"no list", {}, -1, 1},
      {"empty list", {-2}, -1, 1},
      {"one simple", {0}, -1, 0},
      {"lane wraps onto the first", {0}, 4, 0},
      {"simple and loop-aware differ", {0, 1}, -1, kMixedEnvelopeTypes},
      {"lane 5 of 2 is the second", {0, 1}, 5, 1},
      {"lane 2 of 2 is the first", {0, 1}, 2, 0},
      {"a null slot counts as loop-aware", {0, -1}, 1, 1},
      {"two simple", {0, 0}, -1, 0},
  };
  for (const Case& c : cases) {
    EnvelopeEntry e;
    for (int t : c.types) {
      if (t == -2) {
        e.GiveEmptyList();
      } else if (t == -1) {
        e.AddNull();
      } else {
        e.Add(uint8_t(t), {});
      }
    }
    EXPECT_EQ(GetEntryEnvelopeType(e.Entry(), c.lane), c.expected) << c.name;
  }
}

TEST(TapxEnvelopeEditingTest, SelectionIsOrderedAndRelativeToTheEntry) {
  int64_t low = 0, high = 0;
  GetSelectionInEntryTime(90000, 30000, 10000, low, high);
  EXPECT_EQ(low, 20000);
  EXPECT_EQ(high, 80000);
  GetSelectionInEntryTime(30000, kNoTime, 10000, low, high);
  EXPECT_EQ(low, 20000);
  EXPECT_EQ(high, kNoTime) << "no selection end stays none";
}

TEST(TapxEnvelopeEditingTest, SelectionHoldsPointsOnlyWhereTheCurveHasAPosition) {
  struct Case {
    const char* name;
    int64_t low, high;
    bool expected;
  };
  const Case cases[] = {
      {"from before the entry: the curve's start at 0", -1000, 1000, true},
      {"between start and the only point", 1000, 50000, false},
      {"ending on the point", 50000, 96000, true},
      {"after the point", 96001, 200000, false},
      {"inverted", 96000, 50000, false},
      {"no low", kNoTime, kNoTime, false},
      {"no high", 50000, kNoTime, false},
  };
  EnvelopeEntry e;
  e.Add(kGainEnvelopeSimple, {{0, 96000, -6.0f}});
  for (const Case& c : cases) {
    EXPECT_EQ(HasEnvelopePointsInSelection(e.Context(), c.low, c.high, -1), c.expected) << c.name;
    EXPECT_EQ(HasEnvelopePointsInSelection(e.Context(), c.low, c.high, 0), c.expected) << c.name;
  }
  EnvelopeEntry bare;
  EXPECT_FALSE(HasEnvelopePointsInSelection(bare.Context(), -1000, 1000, -1)) << "no envelopes";
}

TEST(TapxEnvelopeEditingTest, ClearingRemovesStoredPointsInTheSelectionOnce) {
  struct Case {
    const char* name;
    int64_t low, high;
    int32_t expected;
    std::vector<int64_t> left0, left1;
  };
  const Case cases[] = {
      {"the curve's start is not a point", -1000, 999, 0, {1000, 20000}, {2000}},
      {"first segment point", 1000, 1000, 1, {20000}, {2000}},
      {"loop point in three passes", 49000, 200000, 1, {1000, 20000}, {}},
      {"everything", 0, 480000, 1, {}, {}},
      {"inverted", 20000, 1000, 0, {1000, 20000}, {2000}},
  };
  for (const Case& c : cases) {
    EnvelopeEntry e(4);
    e.Add(kGainEnvelopeLoopAware, {{0, 1000, -6.0f}, {0, 20000, -3.0f}, {1, 2000, 0.0f}});
    EXPECT_EQ(ClearEnvelopePointsInSelection(e.Context(), c.low, c.high, 0), c.expected) << c.name;
    std::vector<int64_t> left0, left1;
    for (const auto& p : Points(e.Envelope(0), 0)) left0.push_back(p.first);
    for (const auto& p : Points(e.Envelope(0), 1)) left1.push_back(p.first);
    EXPECT_EQ(left0, c.left0) << c.name;
    EXPECT_EQ(left1, c.left1) << c.name;
  }
}

TEST(TapxEnvelopeEditingTest, AdjustingShiftsEachSelectedPointOnceWithinTheLevelRange) {
  struct Case {
    const char* name;
    float start, delta, expected;
    int32_t result;
  };
  const Case cases[] = {
      {"a loop point in three passes shifts once", -6.0f, 3.0f, -3.0f, 1},
      {"clamped at +10", 0.0f, 15.0f, 10.0f, 1},
      {"clamped at -90", 0.0f, -200.0f, -90.0f, 1},
      {"no shift", -6.0f, 0.0f, -6.0f, 0},
  };
  for (const Case& c : cases) {
    EnvelopeEntry e(4);
    e.Add(kGainEnvelopeLoopAware, {{1, 2000, c.start}});
    // Passes 0, 1 and 2 of the loop body: 50000, 98000, 146000.
    EXPECT_EQ(AdjustEnvelopePointsInSelection(e.Context(), 48000, 190000, -1, c.delta), c.result) << c.name;
    ASSERT_EQ(Points(e.Envelope(0), 1).size(), 1u) << c.name;
    EXPECT_FLOAT_EQ(Points(e.Envelope(0), 1)[0].second, c.expected) << c.name;
  }
  EnvelopeEntry startOnly;
  startOnly.Add(kGainEnvelopeSimple, {{0, 96000, -6.0f}});
  EXPECT_EQ(AdjustEnvelopePointsInSelection(startOnly.Context(), -1000, 1000, 0, 3.0f), 0)
      << "the curve's start at 0 is not a stored point";
  EXPECT_FLOAT_EQ(Points(startOnly.Envelope(0), 0)[0].second, -6.0f);
}

// 1000 samples per pixel over 480 pixels; a band of 60 pixels from y 0; radius 7.
EnvelopeScreen TestScreen() {
  EnvelopeScreen screen;
  screen.visibleStart = 0;
  screen.visibleEnd = 480000;
  screen.axisWidth = 480;
  screen.areaRight = 480;
  screen.bandLeft = 0;
  screen.bandWidth = 480;
  screen.bandTop = 0;
  screen.bandHeight = 60;
  screen.radiusSquared = 49;
  return screen;
}

TEST(TapxEnvelopeEditingTest, PickFindsTheNearestPointWithinTheRadiusAndBoundsItsDrag) {
  const int32_t y6 = EnvelopeLevelToY(-6.0f, 0, 60);
  const int32_t y0 = EnvelopeLevelToY(0.0f, 0, 60);
  struct Case {
    const char* name;
    int32_t mouseX, mouseY;
    int64_t end;
    int64_t time, lower, upper;
  };
  const Case cases[] = {
      {"on the first point", 100, y6, 480000, 100000, 1, 199999},
      {"seven pixels right is inside", 107, y6, 480000, 100000, 1, 199999},
      {"eight pixels right is outside", 108, y6, 480000, kNoTime, 0, 0},
      {"the second point: one past the first, one before the entry end", 200, y0, 480000, 200000, 100001, 479999},
      {"an endless entry has no upper bound", 200, y0, kNoTime, 200000, 100001, INT64_MAX},
      {"between them, nearer the second", 196, y0, 480000, 200000, 100001, 479999},
  };
  for (const Case& c : cases) {
    EnvelopeEntry e;
    e.Add(kGainEnvelopeSimple, {{0, 100000, -6.0f}, {0, 200000, 0.0f}});
    EnvelopePointPick pick;
    const bool found = FindEnvelopePointInList(e.Context(0, c.end), TestScreen(), c.mouseX, c.mouseY, -1, pick);
    EXPECT_EQ(found, c.time != kNoTime) << c.name;
    EXPECT_EQ(pick.time, c.time) << c.name;
    if (!found) continue;
    EXPECT_EQ(pick.lowerBound, c.lower) << c.name;
    EXPECT_EQ(pick.upperBound, c.upper) << c.name;
    EXPECT_EQ(pick.lane, 0) << c.name;
  }
}

TEST(TapxEnvelopeEditingTest, PickKeepsLoopPointsInsideTheirPassAndSearchesLanesInOrder) {
  EnvelopeEntry e(4);
  e.Add(kGainEnvelopeSimple, {});
  e.Add(kGainEnvelopeLoopAware, {{1, 10000, 0.0f}});
  const int32_t y0 = EnvelopeLevelToY(0.0f, 0, 60);
  EnvelopePointPick pick;
  ASSERT_TRUE(FindEnvelopePointInList(e.Context(), TestScreen(), 58, y0, -1, pick));
  EXPECT_EQ(pick.lane, 1) << "the first envelope has no point there";
  EXPECT_EQ(pick.time, 58000);
  EXPECT_EQ(pick.lowerBound, 48000) << "the loop body starts there";
  EXPECT_EQ(pick.upperBound, 95999) << "the next pass's copy lies at 106000, the pass ends first";
  ASSERT_TRUE(FindEnvelopePointInList(e.Context(), TestScreen(), 106, y0, 1, pick));
  EXPECT_EQ(pick.time, 106000) << "the second pass's copy";
  EXPECT_EQ(pick.lowerBound, 96000);
  EXPECT_EQ(pick.upperBound, 143999);
  EXPECT_FALSE(FindEnvelopePointInList(e.Context(), TestScreen(), 106, y0, 0, pick)) << "only lane 0";
}

TEST(TapxEnvelopeEditingTest, InsertPutsAPointOnTheDrawnLineOnly) {
  const int32_t yLow = EnvelopeLevelToY(-20.0f, 0, 60);
  const int32_t yHigh = EnvelopeLevelToY(0.0f, 0, 60);
  const int32_t yMiddle = int32_t(0.5 * yLow + 0.5 * yHigh);
  struct Case {
    const char* name;
    int32_t mouseX, mouseY;
    int64_t start;
    int32_t result;
    int64_t time;
  };
  const Case cases[] = {
      {"on the line between the points", 200, yMiddle, 0, 0, 200000},
      {"six pixels off the line", 200, yMiddle - 6, 0, 0, 200000},
      {"ten pixels above it", 200, yMiddle - 10, 0, -1, 0},
      {"before the entry", 10, yLow, 50000, -1, 0},
      {"at the entry's end", 480, yHigh, 0, -1, 0},
      {"after the last point: the flat line", 400, yHigh, 0, 0, 400000},
  };
  for (const Case& c : cases) {
    EnvelopeEntry e;
    e.Add(kGainEnvelopeSimple, {{0, 100000, -20.0f}, {0, 300000, 0.0f}});
    EXPECT_EQ(InsertEnvelopePointInList(e.Context(c.start), TestScreen(), c.mouseX, c.mouseY, -1), c.result)
        << c.name;
    const auto points = Points(e.Envelope(0), 0);
    ASSERT_EQ(points.size(), c.result == 0 ? 3u : 2u) << c.name;
    if (c.result != 0) continue;
    const float* level = e.Envelope(0).GetTable(0).GetValuePointer(c.time);
    ASSERT_NE(level, nullptr) << c.name;
    const int32_t lineY = c.time == 200000 ? yMiddle : yHigh;
    EXPECT_LE(std::abs(EnvelopeLevelToY(*level, 0, 60) - lineY), 1) << c.name << ": the line's level, not the mouse's";
  }
}

TEST(TapxEnvelopeEditingTest, ConversionToSimpleWritesLoopPassesOutUpToTheLimit) {
  struct Case {
    const char* name;
    int64_t loops;
    uint32_t extraPoints;  // more first-segment points to fill the envelope
    uint32_t expectedPoints;
    const char* logStart;
  };
  const Case cases[] = {
      {"4 passes: 3 more of 3 points", 4, 0, 4 + 9, nullptr},
      {"1 pass: none more", 1, 0, 4, nullptr},
      {"0 passes: none more", 0, 0, 1, nullptr},
      {"endless: filled up to the limit",
       -1,
       0,
       200,
       "ConvertToSimpleEnvelope:  Replicating only the first 196 loop points, to avoid an overly large envelope"},
      {"already at the limit",
       -1,
       196,
       200,
       "ConvertToSimpleEnvelope:  Not adding any replicated loop points, because the envelope is already more than 200 "
       "points long!"},
  };
  for (const Case& c : cases) {
    msgkit_test::LogCapture log(kLogWarning);
    EnvelopeEntry e(c.loops);
    std::vector<Point> points = {{0, 0, -6.0f}, {1, 1000, -1.0f}, {1, 2000, -2.0f}, {1, 3000, -3.0f}};
    for (uint32_t i = 0; i < c.extraPoints; ++i) points.push_back({0, 1 + int64_t(i) * 100, -10.0f});
    e.Add(kGainEnvelopeLoopAware, points);
    EXPECT_EQ(ConvertEnvelopeType(e.Context(), 0, kGainEnvelopeSimple), 1) << c.name;
    const ReelixGainEnvelope& converted = e.Envelope(0);
    EXPECT_EQ(converted.GetType(), kGainEnvelopeSimple) << c.name;
    EXPECT_EQ(PointCount(converted), c.expectedPoints) << c.name;
    EXPECT_EQ(converted.GetTable(0).GetNumItems(), c.expectedPoints) << c.name << ": all in the one table";
    std::vector<std::string> cut;
    for (const std::string& line : log.lines) {
      if (line.find("ConvertToSimpleEnvelope") != std::string::npos) cut.push_back(line);
    }
    if (c.logStart == nullptr) {
      EXPECT_TRUE(cut.empty()) << c.name;
    } else {
      ASSERT_EQ(cut.size(), 1u) << c.name;
      EXPECT_NE(cut[0].find(c.logStart), std::string::npos) << c.name << ": " << cut[0];
    }
  }
}

TEST(TapxEnvelopeEditingTest, ConvertedLoopPassesLieOneLoopLengthApartAndKeepLevels) {
  EnvelopeEntry e(3);
  e.Add(kGainEnvelopeLoopAware, {{1, 1000, -1.0f}, {1, 2000, -2.0f}, {2, 500, -9.0f}});
  ASSERT_EQ(ConvertEnvelopeType(e.Context(), 0, kGainEnvelopeSimple), 1);
  const std::vector<std::pair<int64_t, float>> expected = {
      {49000, -1.0f}, {50000, -2.0f}, {97000, -1.0f}, {98000, -2.0f}, {145000, -1.0f}, {146000, -2.0f},
      {192500, -9.0f},  // the tail starts after three passes
  };
  EXPECT_EQ(Points(e.Envelope(0), 0), expected);
}

TEST(TapxEnvelopeEditingTest, ConversionKeepsTypeMatchesAndFillsMissingSlots) {
  EnvelopeEntry e(4);
  e.Add(kGainEnvelopeSimple, {{0, 60000, -4.0f}});
  e.Add(kGainEnvelopeSimple, {{0, 1000, -5.0f}});
  EXPECT_EQ(ConvertEnvelopeType(e.Context(), 0, kGainEnvelopeSimple), 0) << "already simple";
  EXPECT_EQ(ConvertEnvelopeType(e.Context(), -1, kGainEnvelopeLoopAware), 1);
  EXPECT_EQ(e.Envelope(0).GetType(), kGainEnvelopeLoopAware);
  EXPECT_EQ(e.Envelope(1).GetType(), kGainEnvelopeLoopAware);
  EXPECT_EQ(Points(e.Envelope(0), 1), (std::vector<std::pair<int64_t, float>>{{12000, -4.0f}}))
      << "a point inside the loop folds onto the loop body";
  EXPECT_EQ(Points(e.Envelope(1), 0), (std::vector<std::pair<int64_t, float>>{{1000, -5.0f}}));

  EnvelopeEntry holes;
  holes.AddNull();
  EXPECT_EQ(ConvertEnvelopeType(holes.Context(), 0, kGainEnvelopeLoopAware), 0);
  EXPECT_EQ(GetEntryEnvelopeType(holes.Entry(), 0), kGainEnvelopeLoopAware) << "still missing";
  EXPECT_EQ(ConvertEnvelopeType(holes.Context(), 0, kGainEnvelopeSimple), 0) << "a new slot is not a change";
  EXPECT_EQ(GetEntryEnvelopeType(holes.Entry(), 0), kGainEnvelopeSimple);

  EnvelopeEntry none;
  EXPECT_EQ(ConvertEnvelopeType(none.Context(), -1, kGainEnvelopeSimple), 0);
}

TEST(TapxEnvelopeEditingTest, FailedConversionLeavesTheEnvelopeAsItWas) {
  EnvelopeEntry e(4);
  e.Add(kGainEnvelopeLoopAware, {{0, 100, -6.0f}, {1, 1000, -1.0f}, {1, 2000, -2.0f}});
  const ReelixGainEnvelope before(e.Envelope(0));
  for (uint32_t countdown = 1; countdown < 40; ++countdown) {
    msgkit_test::LogCapture log;
    int32_t result = 0;
    {
      msgkit_test::FailureGuard guard(countdown);
      result = ConvertEnvelopeType(e.Context(), 0, kGainEnvelopeSimple);
    }
    if (result == 1) break;  // no allocation left to fail
    EXPECT_EQ(result, -1) << countdown;
    EXPECT_TRUE(e.Envelope(0) == before) << "allocation " << countdown << " failed half-way";
    EXPECT_FALSE(log.lines.empty()) << countdown;
  }
}

}  // namespace
}  // namespace msgkit
