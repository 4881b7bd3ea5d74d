// IOPointsTest.cpp — the point table's number maps across a clear, however many points were stored.
#include "zeb9/subsys/IOPoints.h"

#include "zeb9/IOPointTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using msgkit::engine::IOPointRecord;
using msgkit::engine::IOPoints;

// Points of `types` types numbered 0 .. perType - 1, each at its own position of frame 1.
void StorePoints(IOPoints& points, int32_t types, int32_t perType) {
  for (int32_t type = 0; type < types; ++type) {
    for (int32_t n = 0; n < perType; ++n) {
      const int32_t slot = type * perType + n;
      IOPointRecord r = engine_test::ChannelPoint(1, uint8_t(slot % 32), uint8_t(type), 1, int16_t(n), 0);
      r.subchain = uint8_t(slot / 32);
      r.linkChannel = int16_t(n);
      ASSERT_NE(points.StoreIOPoint(r), nullptr);
    }
  }
}

// A clear forgets every point found by type and number, whether the maps were reset slot
// by slot (few points) or whole (more slots set than are noted).
TEST(IOPointsTest, AClearForgetsEveryNumberedPoint) {
  const struct {
    const char* name;
    int32_t types;
    int32_t perType;
  } rows[] = {{"FewPoints", 2, 10}, {"AsManySlotsAsNoted", 1, 512}, {"MoreSlotsThanNoted", 3, 300}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    IOPoints points;
    ASSERT_TRUE(points.Init(1));
    for (int round = 0; round < 2; ++round) {
      StorePoints(points, row.types, row.perType);
      ASSERT_NE(points.FindIOPoint(row.types - 1, row.perType - 1), nullptr);
      points.ClearIOPoints();
      for (int32_t type = 0; type < 7; ++type) {
        for (int32_t n = 0; n < 512; ++n) ASSERT_EQ(points.FindIOPoint(type, n), nullptr) << type << "/" << n;
      }
    }
  }
}

}  // namespace
