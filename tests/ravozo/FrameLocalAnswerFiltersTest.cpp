// FrameLocalAnswerFiltersTest.cpp — which requested addresses the daemon answers itself, and the deck position fill-in.
#include "ravozo/FrameLocalAnswerFilters.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ValueTestSupport.h"
#include "msgkit/message/Message.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "zeb9/RecordingScheduler.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace msgkit::testkit {
namespace {

using namespace component;

// Stores values in a recording scheduler and checks what two filters make of them. One filter says
// whether an address is answered locally; the other hands out the stored value, or null when there
// is none. Both filters and the Store helper work on the same scheduler, so a test stores first
// and asks afterwards. For deck media the value filter also merges the separately stored deck
// position into the answered message, which ReadDeck unpacks for comparison.
A BusWait(int16_t bus, int16_t output) { return Make({kWaitTime, kBus, kOutput, kLevel, bus, output}); }
A AuxFade(int16_t input, int16_t aux) { return Make({kFadeTime, kInput, kAux, kLevel, input, aux}); }
A DeckMedia(int16_t unit, int16_t deck) { return Make({kReelix, kDeck, kMedia, unit, deck}); }
A DeckPosition(int16_t unit, int16_t deck) { return Make({kReelix, kDeck, kPosition, unit, deck}); }
const A kSystemLabel(kSystem, kLabel, 1);
const A kInputLevel(kInput, kLevel, 3);  // reported by a frame target

// A deck's stored media: the key text "intro" and the start position 7.
MessageRef DeckArchive() {
  MessageRef archive = ObtainMessageFromPool();
  EXPECT_TRUE(archive);
  EXPECT_EQ(archive->AppendString("rld_key", "intro"), 0);
  // The 7 differs from the positions the tests store, so an answer of 7 shows that the archive's
  // own start position was left in place.
  EXPECT_EQ(archive->AppendInt64("rld_rof", 7), 0);
  return archive;
}

class FrameLocalAnswerFiltersTest : public ::testing::Test {
 protected:
  FrameLocalAnswerFiltersTest() {
    // Wait times for bus 1 fall inside this table, while bus 9 lies beyond it, which gives the
    // tests both ways a wait time can be kept.
    EXPECT_EQ(scheduler.GetBusOutputTimeTable().Resize(4, 8), 0);
    EXPECT_EQ(scheduler.GetInputAuxTimeTable().Resize(16, 2), 0);
  }
  void Store(const A& address, const ControlPointValue& value) {
    // A failed assertion here returns from Store only; the calling test goes on.
    ASSERT_EQ(scheduler.SetLocalValueAt(address, value), 0);
  }
  void MakeVirtual() { Store(Make({kSystem, kType}), Int(0)); }
  // The answered deck value's start position and key, or -1 and "" when they are missing.
  static void ReadDeck(const ControlPointValue* value, int64_t& position, std::string& key) {
    // Both results are reset before the first assertion, since a failing assertion returns early
    // and would otherwise leave the caller's old values in place.
    position = -1;
    key.clear();
    ASSERT_NE(value, nullptr);
    ASSERT_EQ(value->GetType(), kValueTypeMessage);
    // Plain and compressed media both take this path, so the rows that store an uncompressed
    // archive rely on it coming through with its fields readable.
    const MessageRef archive = DecompressMessage(value->GetMessage());
    ASSERT_TRUE(archive);
    (void)archive->ReadInt64("rld_rof", position);
    String text;
    if (archive->ReadString("rld_key", text) == 0) key = text.Cstr();
  }

  // Declared before the two filters because members are built in declaration order and both
  // filters take the scheduler.
  RecordingScheduler scheduler;
  FrameLocalAddressFilter addresses{scheduler};
  FrameLocalValueFilter values{scheduler};
};

TEST_F(FrameLocalAnswerFiltersTest, AcceptsOnlyWhatTheDaemonServesItself) {
  Store(BusWait(1, 1), Int(5));
  Store(AuxFade(2, 1), Int(30));
  Store(BusWait(9, 0), Int(4));  // outside the table: kept with the other local values
  Store(kSystemLabel, ControlPointValue("Main"));
  struct Row {
    const char* name;
    A address;
    bool accepted;
  };
  // The refused wait times differ in kind: (1, 2) is inside the table but was given no time, while
  // (9, 1) is outside it and has no local value. (9, 0) is just as far outside, yet is accepted
  // because it was stored.
  const Row kRows[] = {
      {"WaitTimeAboveZero", BusWait(1, 1), true},
      {"FadeTimeAboveZero", AuxFade(2, 1), true},
      {"WaitTimeZero", BusWait(1, 2), false},
      {"WaitTimeOutsideTheTable", BusWait(9, 0), true},
      {"WaitTimeNeverStored", BusWait(9, 1), false},
      {"LocalLabel", kSystemLabel, true},
      {"FrameReportedLevel", kInputLevel, false},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(addresses.AcceptsAddress(row.address), row.accepted);
  }
}

TEST_F(FrameLocalAnswerFiltersTest, AnswersStoredValuesAndNoneForUnknownAddresses) {
  Store(kSystemLabel, ControlPointValue("Main"));
  const ControlPointValue* label = values.FilterValue(kSystemLabel);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(*label, ControlPointValue("Main"));
  // An address without a stored value gives null, not a pointer to an empty value.
  EXPECT_EQ(values.FilterValue(Make({kSystem, kLabel, 2})), nullptr);
}

TEST_F(FrameLocalAnswerFiltersTest, DeckMediaCarriesTheKnownPosition) {
  MakeVirtual();
  struct Row {
    const char* name;
    bool storeCompressed;
    bool storePosition;
    int64_t position;
    int64_t expectedPosition;
  };
  const Row kRows[] = {
      {"PositionKnown", false, true, 48000, 48000},
      {"PositionKnownCompressedMedia", true, true, 96000, 96000},
      {"PositionUnset", false, true, INT64_MAX, 7},
      {"PositionNeverStored", false, false, 0, 7},
  };
  int16_t deck = 0;
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // Each row gets a deck of its own, 1 to 4. With a shared deck, the last row would find the
    // position stored by the row before it and no longer test a missing one.
    ++deck;
    MessageRef media = DeckArchive();
    if (row.storeCompressed) media = CompressMessage(media, 9, true);
    // Covers both a failed archive and a failed compression, as either leaves the reference empty.
    ASSERT_TRUE(media);
    Store(DeckMedia(0, deck), ControlPointValue(media));
    // INT64_MAX is stored like any other position but counts as unset: that row expects the
    // archive's 7, whereas a stored 48000 replaces the 7.
    if (row.storePosition) Store(DeckPosition(0, deck), ControlPointValue(row.position));

    int64_t position = 0;
    std::string key;
    ReadDeck(values.FilterValue(DeckMedia(0, deck)), position, key);
    EXPECT_EQ(position, row.expectedPosition);
    EXPECT_EQ(key, "intro");  // the rest of the deck data stays
  }
}

TEST_F(FrameLocalAnswerFiltersTest, DeckMediaThatIsNotAMessageIsAnsweredAsStored) {
  MakeVirtual();
  Store(DeckMedia(1, 1), Int(3));
  // A position is present on purpose: the fill-in has something to apply, yet the integer 3 has no
  // message to put it in and must come back unchanged.
  Store(DeckPosition(1, 1), ControlPointValue(int64_t(100)));
  const ControlPointValue* value = values.FilterValue(DeckMedia(1, 1));
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(*value, Int(3));
}

}  // namespace
}  // namespace msgkit::testkit
