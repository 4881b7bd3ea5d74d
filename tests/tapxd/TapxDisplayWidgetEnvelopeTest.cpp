// TapxDisplayWidgetEnvelopeTest.cpp — envelope operations of the timeline on its working deck, and what they commit.
#include "tapxd/TapxDisplayWidget.h"

#include "db/ReelixGainEnvelopeList.h"
#include "tapxd/TapxDisplayWidgetTestSupport.h"

#include <gtest/gtest.h>

namespace msgkit::tapxtest {
namespace {

using TapxDisplayWidgetEnvelopeTest = TimelineFixture;

// Entry 3 loops over [48000, 96000) `loops` times with one loop-aware envelope per
// element of `types`, each with three loop points.
ReelixDeckData LoopingDeck(int64_t loops, std::vector<uint8_t> types) {
  // The entry sits at key 3 and not at 0, so a conversion that mixed up keys and positions would
  // miss it.
  ReelixDeckData data;
  ReelixDeckEntryRef e = MakeEntry("loop.wav", {0, 1}, 0, 480000);
  e->SetLoops(loops);
  e->SetLoopStart(48000);
  e->SetLoopEnd(96000);
  ReelixGainEnvelopeListRef list(new ReelixGainEnvelopeList);
  for (uint8_t type : types) {
    ReelixGainEnvelopeRef envelope(new ReelixGainEnvelope);
    envelope->SetType(type);
    // A simple envelope takes its points in table 0, a loop-aware one here in table 1. The checks
    // are EXPECT and not ASSERT because googletest allows ASSERT only in functions that return
    // void.
    for (int64_t t : {1000, 2000, 3000}) EXPECT_EQ(envelope->PutPoint(type == kGainEnvelopeSimple ? 0 : 1, t, -3.0f), 0);
    EXPECT_EQ(list->AppendItem(envelope), 0);
  }
  e->SetGainEnvelopeList(list);
  EXPECT_EQ(data.GetEntries().PutValue(3, e), 0);
  return data;
}

// Converting unrolls the loop: with 4 loops the 3 points of the loop table are written once per
// pass, 3 x 4 = 12. However many envelopes change, a single commit follows, and none when nothing
// changed.
TEST_F(TapxDisplayWidgetEnvelopeTest, ConversionCommitsOnceWhenSomethingChanged) {
  struct Case {
    const char* name;
    std::vector<uint8_t> types;
    int32_t index;
    bool noCommit;
    size_t sets;
    std::vector<uint32_t> sentPoints;  // per envelope: 12 once simple (three passes more), 3 unchanged
  };
  // An index of -1 means all envelopes of the entry, otherwise just the one named. The second case
  // pins this: envelope 0 keeps its 3 points while envelope 1 grows to 12.
  const Case cases[] = {
      {"both envelopes, one commit", {1, 1}, -1, false, 1, {12, 12}},
      {"the second only", {1, 1}, 1, false, 1, {3, 12}},
      {"already simple: nothing sent", {0, 0}, -1, false, 0, {}},
      {"no commit asked", {1}, 0, true, 0, {}},
  };
  for (const Case& c : cases) {
    Deliver(LoopingDeck(4, c.types));
    gateway.calls.clear();
    // Cleared after the delivery, so a set flag further down can only come from the conversion.
    widget->SetDeckModified(false);
    widget->ConvertToSimpleEnvelope(3, c.index, kGainEnvelopeSimple, c.noCommit);
    ASSERT_EQ(Sets().size(), c.sets) << c.name;
    // Without a commit the change must not be lost: the deck stays marked as modified, so that a
    // later commit can send it.
    if (c.noCommit) EXPECT_TRUE(widget->IsDeckModified()) << c.name;
    // Nothing was sent in these cases, so Sets()[0] below would not exist.
    if (c.sets == 0) continue;
    const ReelixDeckData sent = SentDeck(Sets()[0]);
    const ReelixDeckEntryRef* entry = sent.GetEntries().GetValuePointer(3);
    ASSERT_TRUE(entry != nullptr && *entry && (*entry)->GetGainEnvelopeList()) << c.name;
    const ReelixGainEnvelopeListRef list = (*entry)->GetGainEnvelopeList();
    ASSERT_EQ(list->GetNumItems(), c.sentPoints.size()) << c.name;
    for (uint32_t i = 0; i < list->GetNumItems(); ++i) {
      const ReelixGainEnvelopeRef envelope = list->GetEnvelope(i);
      // Sums all three tables, so the total is right whether the points lie in the table of a
      // simple envelope or in one of a loop-aware one.
      const uint32_t points =
          envelope->GetTable(0).GetNumItems() + envelope->GetTable(1).GetNumItems() + envelope->GetTable(2).GetNumItems();
      EXPECT_EQ(points, c.sentPoints[i]) << c.name << " envelope " << i;
      // The count stands in for the expected kind: 12 points mark a converted envelope, 3 an
      // unchanged one.
      EXPECT_EQ(envelope->GetType(), c.sentPoints[i] == 12 ? kGainEnvelopeSimple : kGainEnvelopeLoopAware)
          << c.name << " envelope " << i;
    }
  }
}

}  // namespace
}  // namespace msgkit::tapxtest
