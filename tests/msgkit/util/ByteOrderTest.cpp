// ByteOrderTest.cpp — little-endian encoding against hand-written bytes.
#include "msgkit/util/ByteOrder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace msgkit {
namespace {

// Encodes known values and compares them with literal bytes, then decodes literal bytes
// separately, so a mistake shared by both directions cannot cancel itself out.
TEST(ByteOrderTest, WritesLeastSignificantByteFirst) {
  uint8_t b[8] = {};
  WriteLittle16(b, 0x1234);
  EXPECT_EQ(std::vector<uint8_t>(b, b + 2), (std::vector<uint8_t>{0x34, 0x12}));
  WriteLittle32(b, 0x504D3030u);  // "PM00" as stored in a flattened message
  EXPECT_EQ(std::vector<uint8_t>(b, b + 4), (std::vector<uint8_t>{0x30, 0x30, 0x4D, 0x50}));
  WriteLittle64(b, 0x0102030405060708ull);
  EXPECT_EQ(std::vector<uint8_t>(b, b + 8),
            (std::vector<uint8_t>{8, 7, 6, 5, 4, 3, 2, 1}));
  WriteLittleFloat(b, -2.0f);
  EXPECT_EQ(std::vector<uint8_t>(b, b + 4), (std::vector<uint8_t>{0x00, 0x00, 0x00, 0xC0}));
  WriteLittleDouble(b, 1.5);
  EXPECT_EQ(std::vector<uint8_t>(b, b + 8),
            (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0xF8, 0x3F}));
}

TEST(ByteOrderTest, ReadsAtUnalignedAddresses) {
  const uint8_t b[] = {0xEE, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x81};
  // The filler byte at index 0 shifts the reads off the start of the array. Bytes 0x08, 0x07 must
  // give 0x0708, the low byte coming first.
  EXPECT_EQ(ReadLittle16(b + 1), 0x0708);
  EXPECT_EQ(ReadLittle32(b + 1), 0x05060708u);
  EXPECT_EQ(ReadLittle64(b + 1), 0x8102030405060708ull);
  const uint8_t f[] = {0x55, 0x00, 0x00, 0xC0, 0x3F};
  EXPECT_EQ(ReadLittleFloat(f + 1), 1.5f);
  const uint8_t nan[] = {0x00, 0x00, 0xC0, 0x7F};
  // NaN is unequal even to itself, so an equality check could not confirm it.
  EXPECT_TRUE(std::isnan(ReadLittleFloat(nan)));
  const uint8_t d[] = {0, 0, 0, 0, 0, 0, 0xF8, 0xBF};
  EXPECT_EQ(ReadLittleDouble(d), -1.5);
}

}  // namespace
}  // namespace msgkit
