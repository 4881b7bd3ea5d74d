// DSPPlugInManagerTest.cpp — the simulator's back end takes each channel's I/O point kind and delay from the point table.
#include "zeb9/subsys/DSPPlugInManager.h"
#include "zeb9/subsys/IOPoints.h"

#include "zeb9/IOPointTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace msgkit::engine;

using engine_test::ChannelPoint;

TEST(DSPPlugInManagerTest, ChannelPointsTakeTheirKindsFromTheIOPoints) {
  IOPoints points;
  ASSERT_TRUE(points.Init(5));
  const IOPointRecord records[] = {
      ChannelPoint(5, 0, 0, 0, 3, 0),    // input 3
      ChannelPoint(5, 1, 1, 13, 7, 96),  // output 7 with 96 of delay
      ChannelPoint(5, 2, 2, 1, 0, 0),    // mono aux send 0
      ChannelPoint(5, 3, 2, 2, 4, 0),    // stereo aux pair: left 4 ...
      ChannelPoint(5, 4, 2, 3, 5, 0),    // ... right 5
      ChannelPoint(5, 5, 2, 8, 6, 0),    // listen sends: no aux outputs
      ChannelPoint(5, 6, 2, 9, 10, 0),
      ChannelPoint(6, 0, 2, 1, 9, 0),    // another frame's mono aux send
  };
  for (const IOPointRecord& r : records) ASSERT_NE(points.StoreIOPoint(r), nullptr);
  ASSERT_TRUE(points.CheckMixerConfiguration());
  DSPPlugInManagerFake fake(&points, nullptr);
  struct Row {
    int32_t kind, channel;
    uint8_t pointKind;
  };
  const Row rows[] = {{0, 3, 1}, {0, 4, 0}, {1, 7, 1}, {2, 0, 1}, {2, 4, 2}, {2, 5, 3}, {2, 6, 0}, {2, 10, 0}, {2, 9, 1}, {2, 1, 0}};
  for (const Row& row : rows) {
    ASSERT_NE(fake.ChannelPoint(row.kind, row.channel), nullptr);
    EXPECT_EQ(fake.ChannelPoint(row.kind, row.channel)->kind, row.pointKind) << row.kind << "/" << row.channel;
  }
  EXPECT_EQ(fake.ChannelPoint(1, 7)->maxDelay, 96.0f);
  EXPECT_EQ(fake.ChannelPoint(3, 0), nullptr);
  EXPECT_EQ(fake.ChannelPoint(0, 512), nullptr);
  // Gains and switches stay when the table is taken again.
  fake.ChannelPoint(0, 3)->gain = 2.5f;
  points.ClearIOPoints();
  fake.TakeChannelPoints(points);
  EXPECT_EQ(fake.ChannelPoint(0, 3)->kind, 0);
  EXPECT_EQ(fake.ChannelPoint(0, 3)->gain, 2.5f);
}

}  // namespace
