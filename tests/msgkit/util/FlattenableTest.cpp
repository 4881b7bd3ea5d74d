// FlattenableTest.cpp — default type acceptance and copying through the flattened form.
#include "msgkit/util/Flattenable.h"

#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Point.h"
#include "msgkit/util/Rect.h"
#include "msgkit/util/String.h"

#include <gtest/gtest.h>

#include <vector>

namespace msgkit {
namespace {

// A flattenable of a chosen size whose Unflatten never allocates, so a test sees
// exactly the allocations of the copy itself.
class SizedBlob : public Flattenable {
 public:
  explicit SizedBlob(uint32_t size) : size_(size) {}
  bool HasFixedSize() const override { return false; }
  uint32_t TypeCode() const override { return MakeTypeCode("BLOB"); }
  uint32_t FlattenedSize() const override { return size_; }
  void Flatten(uint8_t* buffer) const override {
    for (uint32_t i = 0; i < size_; ++i) buffer[i] = uint8_t(i * 7);
  }
  int32_t Unflatten(const uint8_t* bytes, uint32_t numBytes) override {
    received.assign(bytes, bytes + numBytes);
    return 0;
  }
  std::vector<uint8_t> received;

 private:
  uint32_t size_;
};

TEST(FlattenableTest, CopyThroughStackUpTo256BytesThenHeap) {
  for (uint32_t size : {0u, 1u, 256u, 257u, 5000u}) {
    SCOPED_TRACE(size);
    const SizedBlob source(size);
    SizedBlob target(0);
    // Only a copy that needs a heap block meets the injected failure.
    SetAllocationFailureCountdown(1);
    const int32_t result = target.CopyFrom(source);
    SetAllocationFailureCountdown(0);
    if (size <= 256) {
      ASSERT_EQ(result, 0);
      ASSERT_EQ(target.received.size(), size);
      for (uint32_t i = 0; i < size; ++i) ASSERT_EQ(target.received[i], uint8_t(i * 7));
    } else {
      EXPECT_EQ(result, -1);
      EXPECT_TRUE(target.received.empty());
      ASSERT_EQ(target.CopyFrom(source), 0);
      EXPECT_EQ(target.received.size(), size);
    }
  }
}

TEST(FlattenableTest, CopyRefusesForeignTypeCodes) {
  String s("text");
  Point p(1.0f, 2.0f);
  EXPECT_EQ(s.CopyFrom(p), -1);  // a String takes "CSTR" and "RAWT" only
  EXPECT_STREQ(s.Cstr(), "text");
  EXPECT_EQ(p.CopyTo(s), -1);
  EXPECT_EQ(Rect().CopyTo(p), -1);
  EXPECT_EQ(s.CopyFrom(s), 0);  // the same object: nothing to do
  EXPECT_EQ(p.CopyTo(p), 0);
}

TEST(FlattenableTest, CopyBetweenObjectsOfOneType) {
  String target("old");
  EXPECT_EQ(target.CopyFrom(String("new text that is longer")), 0);
  EXPECT_STREQ(target.Cstr(), "new text that is longer");
  Point p;
  EXPECT_EQ(Point(1.5f, -2.0f).CopyTo(p), 0);
  EXPECT_TRUE(p == Point(1.5f, -2.0f));
  Rect r;
  EXPECT_EQ(r.CopyFrom(Rect(1.0f, 2.0f, 3.0f, 4.0f)), 0);
  EXPECT_TRUE(r == Rect(1.0f, 2.0f, 3.0f, 4.0f));
}

}  // namespace
}  // namespace msgkit
