// FrameConfigurationTest.cpp — this frame's channels and aux roles taken from the I/O point tables.
#include "zeb9/casl/FrameConfiguration.h"

#include "zeb9/subsys/IOPoints.h"

#include "zeb9/IOPointTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace msgkit::engine;

using engine_test::ChannelPoint;

TEST(FrameConfigurationTest, TakesOwnFrameChannelsWithTheirRolesAndPairs) {
  IOPoints points;
  ASSERT_TRUE(points.Init(5));
  const IOPointRecord records[] = {
      ChannelPoint(5, 0, 0, 0, 3, 0),     // input 3
      ChannelPoint(5, 1, 1, 13, 7, 240),  // output 7, role 13, 240 of delay
      ChannelPoint(5, 2, 2, 1, 0, 0),     // mono aux send 0
      ChannelPoint(5, 3, 2, 2, 4, 0),     // stereo aux pair: left 4 ...
      ChannelPoint(5, 4, 2, 3, 5, 0),     // ... right 5
      ChannelPoint(5, 5, 2, 8, 6, 0),     // AFL left of this frame: listen role 8
      ChannelPoint(5, 6, 2, 9, 9, 0),
      ChannelPoint(6, 0, 1, 0, 8, 0),     // another frame's output: not ours
  };
  for (const IOPointRecord& r : records) ASSERT_NE(points.StoreIOPoint(r), nullptr);
  ASSERT_TRUE(points.CheckMixerConfiguration());
  FrameConfiguration frame;
  FillFrameConfiguration(&points, &frame);
  EXPECT_NE(frame.Item(0, 3), nullptr);
  EXPECT_EQ(frame.renderedInputCount, 1);
  ASSERT_EQ(frame.renderedOutputCount, 1);
  EXPECT_EQ(frame.renderedOutputs[0], 7);
  EXPECT_EQ(frame.RoleOf(1, 7), 13);
  EXPECT_EQ(frame.Item(1, 7)->maxDelay, 240.0f);
  EXPECT_EQ(frame.Item(1, 8), nullptr);
  EXPECT_EQ(frame.RoleOf(2, 0), 1);
  EXPECT_EQ(frame.RoleOf(2, 4), 2);
  EXPECT_EQ(frame.RoleOf(2, 5), 3);
  EXPECT_EQ(frame.RoleOf(2, 6), 8);
  EXPECT_EQ(frame.renderedAuxCount, 5);
  EXPECT_EQ(frame.panPair[4], frame.panPair[5]);
  ASSERT_GE(frame.panPair[4], 0);
  EXPECT_EQ(frame.pairChannel[frame.panPair[4]], 4);
  EXPECT_EQ(frame.panPair[0], -1);
  FillFrameConfiguration(nullptr, &frame);
  EXPECT_EQ(frame.renderedAuxCount, 0);
}

// A frame engine that plays the whole frame (the simulator, DSP 56) is sent every DSP's
// points: each channel's delay limit is its point's, wherever the channel executes.
TEST(FrameConfigurationTest, DelayLimitsComeFromEachChannelsPointOnAnyDSP) {
  IOPoints points;
  ASSERT_TRUE(points.Init(56));
  const IOPointRecord records[] = {
      ChannelPoint(0, 0, 0, 0, 0, 1000),  // input 0 on frame 0's DSP, 100 ms row delay
      ChannelPoint(0, 1, 1, 0, 0, 1000),  // output 0 beside it
      ChannelPoint(0, 2, 0, 0, 1, 0),     // input 1: a row without the delay plug-in
      ChannelPoint(56, 0, 2, 1, 3, 240),  // aux output 3 on this DSP
  };
  for (const IOPointRecord& r : records) ASSERT_NE(points.StoreIOPoint(r), nullptr);
  ASSERT_TRUE(points.CheckMixerConfiguration());
  FrameConfiguration frame;
  FillFrameConfiguration(&points, &frame);
  struct Row {
    const char* name;
    int32_t kind, channel;
    float maxDelay;
  };
  const Row rows[] = {
      {"InputOfAnotherDSP", 0, 0, 1000.0f}, {"OutputOfAnotherDSP", 1, 0, 1000.0f}, {"RowWithoutDelay", 0, 1, 0.0f},
      {"OwnAuxOutput", 2, 3, 240.0f},       {"ChannelWithoutPoint", 0, 7, 0.0f},    {"KindOutOfRange", 3, 0, 0.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(frame.MaxDelay(row.kind, row.channel), row.maxDelay);
  }
  // Only this DSP's channels are rendered here.
  EXPECT_EQ(frame.Item(0, 0), nullptr);
  EXPECT_EQ(frame.renderedAuxCount, 1);
}

}  // namespace
