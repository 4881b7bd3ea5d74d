// ByteBufferTest.cpp — byte buffer storage, copying, flattening and the buffer pool.
#include "msgkit/util/ByteBuffer.h"

#include "msgkit/message/Message.h"
#include "msgkit/support/CapturedLog.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/String.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace msgkit {
namespace {

// Exercises ByteBuffer on its own, as a source and target for other flattenable types, and through
// the buffer pool. BytesOf copies out the used bytes, not the whole allocated block, so contents
// can be compared as vectors while the allocated size is checked separately. The pool tests let a
// scoped reference expire to hand its buffer back, then compare item addresses to see which object
// comes out next. Failure tests arm a countdown that picks the allocation to fail, then look for
// the out-of-memory line in the captured log.
std::vector<uint8_t> BytesOf(const ByteBuffer& buffer) {
  return std::vector<uint8_t>(buffer.GetBuffer(), buffer.GetBuffer() + buffer.GetNumBytes());
}

ByteBufferRef FilledBuffer(uint32_t numBytes, uint8_t fill) {
  std::vector<uint8_t> bytes(numBytes, fill);
  // The fill is a nonzero pattern, so bytes left over from an earlier use would stand out against
  // the zeros expected after recycling.
  return ObtainByteBufferFromPool(numBytes, bytes.data());
}

// Every test starts from an empty process-wide pool, so "the next buffer handed out"
// is the one the test returned last.
class ByteBufferPoolTest : public ::testing::Test {
 protected:
  // A failed assertion here keeps the test body from running, so address comparisons are not made
  // on a pool that still holds spares.
  void SetUp() override { ASSERT_EQ(GetByteBufferPool().DrainPool(), 0); }
};

TEST(ByteBufferTest, ResizeKeepsContentsOnlyWhenAsked) {
  const uint8_t four[] = {1, 2, 3, 4};
  ByteBuffer buffer(4, four);
  // Four bytes grow to ten, and only the first four are compared: the content of the six new ones
  // is left open here.
  ASSERT_EQ(buffer.Resize(10, true), 0);
  EXPECT_EQ(buffer.GetNumBytes(), 10u);
  EXPECT_EQ(buffer.GetAllocatedSize(), 10u);  // growth is exact
  EXPECT_EQ(memcmp(buffer.GetBuffer(), four, 4), 0);

  // Shrinking only changes the count: the block and its bytes stay.
  ASSERT_EQ(buffer.Resize(2, false), 0);
  EXPECT_EQ(buffer.GetNumBytes(), 2u);
  EXPECT_EQ(buffer.GetAllocatedSize(), 10u);
  EXPECT_EQ(BytesOf(buffer), (std::vector<uint8_t>{1, 2}));
}

TEST(ByteBufferTest, FailedGrowthKeepsBlockCountAndBytes) {
  CapturedLog log;
  const uint8_t three[] = {7, 8, 9};
  // The old bytes must survive even with keep false, so Resize may not give up the old block
  // before the new one is in hand.
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "keep contents" : "drop contents");
    ByteBuffer buffer(3, three);
    // Armed after the constructor has run, so the failure hits the allocation made by Resize and
    // not the one for the three starting bytes.
    SetAllocationFailureCountdown(1);
    EXPECT_EQ(buffer.Resize(1000, keep), -1);
    EXPECT_EQ(buffer.GetAllocatedSize(), 3u);
    EXPECT_EQ(BytesOf(buffer), (std::vector<uint8_t>{7, 8, 9}));
  }
  EXPECT_TRUE(log.Contains("ERROR--OUT OF MEMORY!"));
}

TEST(ByteBufferTest, ConstructionWithoutSourceBytesZeroFills) {
  const ByteBuffer buffer(64);
  EXPECT_EQ(BytesOf(buffer), std::vector<uint8_t>(64, 0));
}

TEST(ByteBufferTest, AssignmentCopiesBytesAndToleratesSelf) {
  const uint8_t bytes[] = {'x', 'y', 'z'};
  ByteBuffer source(3, bytes);
  // The target starts with a count of 100, so the assignment has to bring the count down to 3 as
  // well as copy the bytes.
  ByteBuffer target(100);
  target = source;
  EXPECT_EQ(BytesOf(target), BytesOf(source));
  ByteBuffer& alias = target;
  // The alias refers to the target itself, so a copy that dropped the old block before reading the
  // source would lose the three bytes.
  target = alias;
  EXPECT_EQ(BytesOf(target), (std::vector<uint8_t>{'x', 'y', 'z'}));
}

TEST(ByteBufferTest, HasSameBytesComparesCountAndContent) {
  const ByteBuffer empty1;
  const ByteBuffer empty2;
  EXPECT_TRUE(empty1.HasSameBytes(empty2));
  const ByteBuffer ab(2, reinterpret_cast<const uint8_t*>("ab"));
  const ByteBuffer ac(2, reinterpret_cast<const uint8_t*>("ac"));
  // Shares its first two bytes with "ab", so only the count can tell the two apart.
  const ByteBuffer abc(3, reinterpret_cast<const uint8_t*>("abc"));
  EXPECT_FALSE(ab.HasSameBytes(ac));
  EXPECT_FALSE(ab.HasSameBytes(abc));
  EXPECT_TRUE(ab.HasSameBytes(ab));
}

TEST(ByteBufferTest, FreeExtraBytesShrinksBlockToCount) {
  ByteBuffer buffer(50);
  // The count drops to 5 while the block stays at 50, which leaves 45 bytes for FreeExtraBytes to
  // give back. At count 0 the whole block goes and the pointer becomes null.
  ASSERT_EQ(buffer.Resize(5, false), 0);
  ASSERT_EQ(buffer.FreeExtraBytes(), 0);
  EXPECT_EQ(buffer.GetAllocatedSize(), 5u);
  ASSERT_EQ(buffer.Resize(0, false), 0);
  ASSERT_EQ(buffer.FreeExtraBytes(), 0);
  EXPECT_EQ(buffer.GetAllocatedSize(), 0u);
  EXPECT_EQ(buffer.GetBuffer(), nullptr);
}

TEST(ByteBufferTest, AdoptBytesTakesAMallocBlock) {
  ByteBuffer buffer(10);
  auto* block = static_cast<uint8_t*>(malloc(4));
  memcpy(block, "wxyz", 4);
  // Ownership passes to the buffer here, which is why the test has no free of its own. The equal
  // pointers below show that the block was taken over, not copied.
  buffer.AdoptBytes(4, block);
  EXPECT_EQ(buffer.GetBuffer(), block);
  EXPECT_EQ(buffer.GetNumBytes(), 4u);
  EXPECT_EQ(buffer.GetAllocatedSize(), 4u);
}

TEST(ByteBufferTest, CopiesToAndFromOtherFlattenables) {
  // From a String: its characters and the terminating zero.
  ByteBuffer buffer;
  ASSERT_EQ(buffer.CopyFrom(String("hi")), 0);
  EXPECT_EQ(BytesOf(buffer), (std::vector<uint8_t>{'h', 'i', 0}));

  // Into a String: the characters up to the first zero byte.
  const ByteBuffer withZero(5, reinterpret_cast<const uint8_t*>("ab\0cd"));
  String text("old");
  ASSERT_EQ(withZero.CopyTo(text), 0);
  EXPECT_STREQ(text.Cstr(), "ab");

  // A Message takes only "MSGG" and "RAWT" bytes.
  Message message;
  EXPECT_EQ(message.CopyFrom(String("hi")), -1);
}

TEST(ByteBufferTest, FlattensToItsBytesAndUnflattensAnyCount) {
  const ByteBuffer buffer(3, reinterpret_cast<const uint8_t*>("abc"));
  EXPECT_EQ(buffer.TypeCode(), MakeTypeCode("RAWT"));
  EXPECT_EQ(buffer.FlattenedSize(), 3u);
  EXPECT_TRUE(buffer.TakesTypeCode(MakeTypeCode("ZZZZ")));
  // Starts with nine bytes, so unflattening three has to shorten it.
  ByteBuffer copy(9);
  ASSERT_EQ(UnflattenFromByteBuffer(copy, buffer), 0);
  EXPECT_TRUE(copy.HasSameBytes(buffer));
  // A null pointer is valid input when the count is zero, and it empties the buffer.
  EXPECT_EQ(copy.Unflatten(nullptr, 0), 0);
  EXPECT_EQ(copy.GetNumBytes(), 0u);
}

TEST(ByteBufferTest, FlattenToNewBufferHoldsTheFlattenedForm) {
  Message message(7);
  ASSERT_EQ(message.AppendInt32("x", 5), 0);
  const ByteBufferRef buffer = FlattenToNewBuffer(message);
  ASSERT_TRUE(buffer);
  // Written out by hand and not produced by the code under test, so a change to the flattened
  // layout shows up here.
  const std::vector<uint8_t> expected = {0x30, 0x30, 0x4D, 0x50, 7, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0,
                                         0,    'x',  0,    0x47, 0x4E, 0x4F, 0x4C, 4, 0, 0, 0, 5, 0, 0, 0};
  EXPECT_EQ(BytesOf(*buffer), expected);
}

TEST_F(ByteBufferPoolTest, SmallRecycledBlockIsReusedButZeroed) {
  ByteBuffer* first = nullptr;
  {
    ByteBufferRef buffer = FilledBuffer(50, 0xAB);
    ASSERT_TRUE(buffer);
    // Kept as an address to compare with; it is not dereferenced once the reference has gone out
    // of scope.
    first = buffer.GetItem();
  }
  // No source bytes are passed, so the 30 bytes in use must read as zero although the reused
  // 50-byte block was filled with 0xAB.
  ByteBufferRef again = ObtainByteBufferFromPool(30);
  ASSERT_TRUE(again);
  EXPECT_EQ(again.GetItem(), first);  // the pool hands out the last one returned
  EXPECT_EQ(again->GetAllocatedSize(), 50u);
  EXPECT_EQ(again->GetNumBytes(), 30u);
  // The old user's bytes never reach the new one.
  EXPECT_EQ(BytesOf(*again), std::vector<uint8_t>(30, 0));
}

TEST_F(ByteBufferPoolTest, LargeRecycledBufferGivesItsBlockBack) {
  ByteBuffer* first = nullptr;
  {
    ByteBufferRef buffer = FilledBuffer(200, 0xCD);
    ASSERT_TRUE(buffer);
    first = buffer.GetItem();
  }
  // Asking for zero bytes needs no block, so any allocated size seen afterwards would be left over
  // from the 200-byte use.
  ByteBufferRef again = ObtainByteBufferFromPool(0);
  ASSERT_TRUE(again);
  EXPECT_EQ(again.GetItem(), first);
  EXPECT_EQ(again->GetAllocatedSize(), 0u);
}

TEST_F(ByteBufferPoolTest, PoolKeepsAtMostOneHundredSpares) {
  {
    std::vector<ByteBufferRef> buffers;
    // The vector holds all the references at once, so 101 separate buffers exist. They are
    // released together when the scope ends, and the pool keeps 100 of them.
    for (int i = 0; i < 101; ++i) buffers.push_back(ObtainByteBufferFromPool(8));
  }
  EXPECT_EQ(GetByteBufferPool().GetNumCachedObjects(), 100u);
}

TEST_F(ByteBufferPoolTest, ObtainFailsCleanlyWithoutMemory) {
  CapturedLog log;
  SetAllocationFailureCountdown(1);  // the buffer object itself
  EXPECT_FALSE(ObtainByteBufferFromPool(10));
  // A count of 2 lets the first allocation through and fails the second. The order holds because
  // the pool is empty, so the object must be allocated before its block.
  SetAllocationFailureCountdown(2);  // its block
  EXPECT_FALSE(ObtainByteBufferFromPool(10));
  // Disarms the countdown so that it cannot fail an allocation in a later test.
  SetAllocationFailureCountdown(0);
  EXPECT_TRUE(log.Contains("ERROR--OUT OF MEMORY!"));
}

TEST_F(ByteBufferPoolTest, CopyFromPoolCopiesTheBytes) {
  const ByteBuffer source(4, reinterpret_cast<const uint8_t*>("data"));
  const ByteBufferRef copy = ObtainByteBufferCopyFromPool(source);
  ASSERT_TRUE(copy);
  EXPECT_NE(copy.GetItem(), &source);
  EXPECT_TRUE(copy->HasSameBytes(source));
}

}  // namespace
}  // namespace msgkit
