// ShortCopyTest.cpp — short copies move exactly their bytes, at any size and offset.
#include "msgkit/util/ShortCopy.h"

#include <gtest/gtest.h>

#include <cstdint>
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

}  // namespace
}  // namespace msgkit
