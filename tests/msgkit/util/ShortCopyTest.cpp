// ShortCopyTest.cpp — short copies, moves and compares touch exactly their bytes, at any size and offset.
#include "msgkit/util/ShortCopy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace msgkit {
namespace {

TEST(ShortCopyTest, CopiesExactlyTheBytesAskedForAtEverySizeAndOffset) {
  constexpr size_t kGuard = 16;
  for (size_t size = 0; size <= 40; ++size) {
    for (size_t offset = 0; offset < 8; ++offset) {
      SCOPED_TRACE(testing::Message() << "size " << size << " offset " << offset);
      std::vector<uint8_t> source(size + offset + 2 * kGuard);
      for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i * 7 + 1);
      std::vector<uint8_t> dest(source.size(), 0xEE);
      CopyShortBytes(dest.data() + kGuard + offset, source.data() + kGuard, size);
      for (size_t i = 0; i < dest.size(); ++i) {
        const bool inside = i >= kGuard + offset && i < kGuard + offset + size;
        const uint8_t expected = inside ? source[i - offset] : uint8_t(0xEE);
        ASSERT_EQ(dest[i], expected) << "at " << i;
      }
    }
  }
}

TEST(ShortCopyTest, MovesOverlappingBytesAsMemmoveDoes) {
  // A name shifted in its own buffer: the source and destination overlap by all but a
  // few bytes, in either direction. memmove on a copy of the buffer is the reference.
  constexpr size_t kBuffer = 96;
  for (size_t size = 0; size <= 40; ++size) {
    for (size_t from = 0; from < 24; ++from) {
      for (size_t to = 0; to < 24; ++to) {
        SCOPED_TRACE(testing::Message() << "size " << size << " from " << from << " to " << to);
        uint8_t moved[kBuffer];
        uint8_t expected[kBuffer];
        for (size_t i = 0; i < kBuffer; ++i) moved[i] = expected[i] = uint8_t(i * 13 + 5);
        MoveShortBytes(moved + to, moved + from, size);
        memmove(expected + to, expected + from, size);
        ASSERT_EQ(memcmp(moved, expected, kBuffer), 0);
      }
    }
  }
}

TEST(ShortCopyTest, ComparesExactlyTheBytesAskedFor) {
  // Each size is compared equal, then with one byte changed at every position inside
  // (unequal) and just outside at either end (still equal).
  for (size_t size = 0; size <= 40; ++size) {
    SCOPED_TRACE(testing::Message() << "size " << size);
    std::vector<uint8_t> a(size + 2);
    for (size_t i = 0; i < a.size(); ++i) a[i] = uint8_t(i * 7 + 1);
    std::vector<uint8_t> b = a;
    EXPECT_TRUE(SameShortBytes(a.data() + 1, b.data() + 1, size));
    for (size_t i = 0; i < b.size(); ++i) {
      b[i] ^= 0x40;
      const bool inside = i >= 1 && i < size + 1;
      EXPECT_EQ(SameShortBytes(a.data() + 1, b.data() + 1, size), !inside) << "changed at " << i;
      b[i] ^= 0x40;
    }
  }
}

}  // namespace
}  // namespace msgkit
