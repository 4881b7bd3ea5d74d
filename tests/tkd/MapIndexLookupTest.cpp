// MapIndexLookupTest.cpp — positions to listed channels and back, stereo partners, clearing.
#include "tkd/MapIndexLookup.h"

#include <gtest/gtest.h>

namespace msgkit {
namespace {

// Inputs {0-3, 8-9} as the editor fills its lookup: position i to the i-th listed index.
void FillGappedInputs(MapIndexLookup& lookup) {
  // The gap after 3 makes position and channel differ from position 4 on, so a mix-up of the two
  // shows.
  const int16_t listed[] = {0, 1, 2, 3, 8, 9};
  for (int32_t i = 0; i < 6; ++i) ASSERT_EQ(lookup.AddMapping(i, listed[i]), 0);
}

TEST(MapIndexLookupTest, MapsPositionsToListedChannelsAndBack) {
  MapIndexLookup inputs;
  FillGappedInputs(inputs);
  EXPECT_EQ(inputs.GetCount(), 6u);
  struct Case {
    int32_t position;
    int32_t channel;
  };
  // Position 6 is one past the end; it and -1 give -1 instead of a channel.
  for (const Case& c : {Case{0, 0}, Case{3, 3}, Case{4, 8}, Case{5, 9}, Case{6, -1}, Case{-1, -1}}) {
    EXPECT_EQ(inputs.GetChannelIndex(c.position), c.channel) << "position " << c.position;
  }
  EXPECT_EQ(inputs.GetPosition(8), 4);
  EXPECT_EQ(inputs.GetPosition(5), -1);
  EXPECT_EQ(inputs.GetPosition(-1), -1);
  // A listed channel does not count as panned until it is added as such.
  EXPECT_FALSE(inputs.IsPanned(8));
}

TEST(MapIndexLookupTest, PairsPartnersByPosition) {
  MapIndexLookup inputs;
  FillGappedInputs(inputs);
  // Partners are neighbouring positions, an even one with the next: channels 8 and 9 sit at 4 and
  // 5, channels 2 and 3 at 2 and 3.
  EXPECT_EQ(GetPartnerChannel(inputs, 8), 9);
  EXPECT_EQ(GetPartnerChannel(inputs, 9), 8);
  EXPECT_EQ(GetPartnerChannel(inputs, 3), 2);
  EXPECT_EQ(GetPartnerChannel(inputs, 5), -1);  // not listed
  MapIndexLookup five;
  for (int32_t i = 0; i < 5; ++i) ASSERT_EQ(five.AddMapping(i, static_cast<int16_t>(10 + i)), 0);
  // Channel 14 sits at position 4, whose partner would be position 5, past the last.
  EXPECT_EQ(GetPartnerChannel(five, 14), -1);  // the last position has no pair
}

TEST(MapIndexLookupTest, TrivialLookupStepsOverACountWithoutGaps) {
  TrivialIndexLookup buses(6);  // a bus set {0-3, 8-9} steps buses 0 to 5
  EXPECT_EQ(buses.GetChannelIndex(5), 5);
  EXPECT_EQ(buses.GetChannelIndex(6), -1);
  EXPECT_EQ(buses.GetChannelIndex(-1), -1);
  EXPECT_EQ(buses.GetPosition(-1), -1);
  // Bus 8 belongs to the set, but with a count of 6 only 0 to 5 have positions.
  EXPECT_EQ(buses.GetPosition(8), -1);
  buses.SetCount(4);
  EXPECT_EQ(buses.GetChannelIndex(3), 3);
  EXPECT_EQ(buses.GetChannelIndex(4), -1);
}

TEST(MapIndexLookupTest, ClearEmptiesMappingsAndPannedSet) {
  PanMapIndexLookup auxes;
  EXPECT_EQ(auxes.GetCount(), 0u);
  ASSERT_EQ(auxes.AddMapping(0, 1), 0);
  ASSERT_EQ(auxes.AddMapping(1, 4), 0);
  // AddPanned takes the channel, not the position: 4 is the channel at position 1.
  ASSERT_EQ(auxes.AddPanned(4), 0);
  EXPECT_TRUE(auxes.IsPanned(4));
  EXPECT_FALSE(auxes.IsPanned(1));
  // Mappings and panned channels are held apart, so both are checked after clearing, and the
  // mappings in both directions.
  auxes.Clear();
  EXPECT_EQ(auxes.GetCount(), 0u);
  EXPECT_FALSE(auxes.IsPanned(4));
  EXPECT_EQ(auxes.GetPosition(4), -1);
  EXPECT_EQ(auxes.GetChannelIndex(0), -1);
}

}  // namespace
}  // namespace msgkit
