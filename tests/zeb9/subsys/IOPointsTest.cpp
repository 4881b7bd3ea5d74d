// IOPointsTest.cpp — the point table's number maps across a clear, however many points were stored.
#include "zeb9/subsys/IOPoints.h"

#include "zeb9/IOPointTestSupport.h"
#include "zeb9/subsys/EngineTestSupport.h"
#include "zeb9/subsys/MIDISysEx.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using msgkit::engine::IOPointRecord;
using msgkit::engine::IOPoints;

// A configuration sysex of `length` bytes, F0 to F7, for the point at frame.subchain.position,
// every other field byte distinct (see the expectations below).
engine_test::Bytes PointSysex(uint32_t length, uint8_t frame, uint8_t subchain, uint8_t position) {
  engine_test::Bytes b(length, 0);
  b[0] = 0xF0;
  const uint8_t head[] = {0x1F, 0x7E, 0x7D, 0x38, 0x07};
  for (uint32_t i = 0; i < 5; ++i) b[1 + i] = head[i];
  const uint8_t fields[] = {frame, subchain, position, 0x11, 0x02, 1, 1, 0x22, 0x01, 0x0F, 0x10, 0x12, 0x13, 0x14, 0x01,
                            0x15, 0x16, 0x00, 0x17, 0x18, 0x19, 0x1A, 5, 0x1C, 0x1D, 0x01, 0x1E, 0x1F, 0x20};
  for (uint32_t i = 6; i + 1 < length && i - 6 < sizeof(fields); ++i) b[i] = fields[i - 6];
  b[length - 1] = 0xF7;
  return b;
}

// Each length the configuration takes fills the fields it carries and defaults the rest,
// also over a point stored before;
// a bad length, an unset point and one out of range store nothing.
TEST(IOPointsTest, ConfigurationSysexFillsTheFieldsItsLengthCarries) {
  const struct {
    uint32_t length;
    uint8_t subtype;
    uint8_t nd;
    uint8_t tapxMeterFrame;
    int16_t dly;
  } rows[] = {{28, 0, 1, 127, 0},   {29, 0x19, 1, 127, 0},  {30, 0x19, 1, 127, 0}, {31, 0x19, 2, 127, 0},
              {32, 0x19, 2, 0x1C, 0}, {33, 0x19, 2, 0x1C, 0}, {34, 0x19, 2, 0x1C, 157}, {35, 0x19, 2, 0x1C, 157}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.length);
    IOPoints points;
    ASSERT_TRUE(points.Init(3));
    msgkit::engine::MIDISysEx sysex;
    // The longest form first: what a shorter one leaves out must not show through.
    engine_test::Fill(&sysex, PointSysex(35, 3, 4, 5));
    ASSERT_EQ(points.ParseIOPointSysex(sysex), 0);
    engine_test::Fill(&sysex, PointSysex(row.length, 3, 4, 5));
    ASSERT_EQ(points.ParseIOPointSysex(sysex), 0);
    const IOPointRecord* p = points.PointAt(3, 4, 5);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->linkChannel, 0x11 + 128 * 2);
    EXPECT_EQ(p->type, 1);
    EXPECT_EQ(p->attenuation, 16);
    EXPECT_EQ(p->number, 0x22 + 128);
    EXPECT_EQ(p->slot, 0x0F);
    EXPECT_EQ(p->physicalFrame, 0x10);
    EXPECT_EQ(p->expansionFrame, 0x12);
    EXPECT_EQ(p->expansionSlot, 0x13);
    EXPECT_EQ(p->expansionChannel, 0x14 + 128);
    EXPECT_EQ(p->linkTransmitFrame, 0x15);
    EXPECT_EQ(p->linkTransmitChannel, 0x16);
    EXPECT_EQ(p->meterFrame, 0x17);
    EXPECT_EQ(p->meterSubchain, 0x18);
    EXPECT_EQ(p->subtype, row.subtype);
    EXPECT_EQ(p->nd, row.nd);
    EXPECT_EQ(p->tapxMeterFrame, row.tapxMeterFrame);
    EXPECT_EQ(p->dly, row.dly);
    EXPECT_EQ(p->localIndex, -1);
    EXPECT_EQ(points.FindIOPoint(1, 0x22 + 128), p);
    EXPECT_EQ(points.StoredCount(), 1);
  }

  const struct {
    const char* name;
    engine_test::Bytes sysex;
    int32_t result;
    const char* logged;
  } refused[] = {
      {"TooShort", PointSysex(27, 3, 4, 5), 124, "IO Point configuration A is len 27"},
      {"TooLong", PointSysex(36, 3, 4, 5), 124, "IO Point configuration A is len 36"},
      {"UnsetFrame", PointSysex(31, 127, 4, 5), 0, nullptr},
      {"UnsetPosition", PointSysex(31, 3, 4, 127), 0, nullptr},
      {"FrameOutOfRange", PointSysex(31, 64, 4, 5), 124, "IO Point position 64.4.5 is out of range"},
      {"SubchainOutOfRange", PointSysex(31, 3, 32, 5), 124, "IO Point position 3.32.5 is out of range"},
      {"PositionOutOfRange", PointSysex(31, 3, 4, 32), 124, "IO Point position 3.4.32 is out of range"},
  };
  for (const auto& row : refused) {
    SCOPED_TRACE(row.name);
    engine_test::ScopedLogStorage log;
    IOPoints points;
    ASSERT_TRUE(points.Init(3));
    msgkit::engine::MIDISysEx sysex;
    engine_test::Fill(&sysex, row.sysex);
    EXPECT_EQ(points.ParseIOPointSysex(sysex), row.result);
    EXPECT_EQ(points.StoredCount(), 0);
    if (row.logged != nullptr) {
      EXPECT_EQ(engine_test::CountLinesContaining(row.logged), 1);
    } else {
      EXPECT_TRUE(engine_test::StoredLines().empty());
    }
  }
}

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
