// MemoryAccountingTest.cpp — the counted heap and the allocator chain: counting, refusal, clean-up and retry, realloc.
#include "zebcpxd/MemoryAccounting.h"

#include "msgkit/util/AllocationFailure.h"
#include "zebcpxd/AutoCleanupProxyMemoryAllocator.h"
#include "zebcpxd/ProxyMemoryAllocator.h"

#include <gtest/gtest.h>

#include <cstring>

namespace msgkit {
namespace {

// Removes whatever global allocator a test installed, however it ends.
struct GlobalAllocatorGuard {
  // Declared after the chain in each test that uses it, so it is destroyed first: the global
  // allocator is reset before the test's own references to the links go away.
  explicit GlobalAllocatorGuard(const MemoryAllocatorRef& allocator) { SetGlobalMemoryAllocator(allocator); }
  ~GlobalAllocatorGuard() { SetGlobalMemoryAllocator(MemoryAllocatorRef()); }
};

// A clean-up step the test can see: counts its calls and frees one held block.
void* heldBlock = nullptr;
// The count carries over from test to test, so a test that checks it sets it to zero after its
// set-up.
int freeHeldBlockCalls = 0;
// The null left in heldBlock makes a repeated call harmless, since msgkitFree ignores null. A
// refusal with retry runs this step twice, and with no block held it only counts.
void FreeHeldBlock() {
  ++freeHeldBlockCalls;
  msgkitFree(heldBlock);
  heldBlock = nullptr;
}

// UsageLimit(limit) -> AutoCleanup(callback), the shape of the daemons' chain.
MemoryAllocatorRef LimitedChain(uint32_t limitBytes, Ref<AutoCleanupProxyMemoryAllocator>* outCleanup) {
  Ref<AutoCleanupProxyMemoryAllocator> cleanup(NewObject<AutoCleanupProxyMemoryAllocator>());
  EXPECT_TRUE(cleanup);
  EXPECT_EQ(cleanup->GetCallbacks().AppendItem(OutOfMemoryCallbackRef(NewObject<FunctionOutOfMemoryCallback>(&FreeHeldBlock))), 0);
  *outCleanup = cleanup;
  // The limit applies to the bytes of the whole process, not to those of one test, so callers pass
  // GetProcessAllocatedBytes() plus the room they want to leave.
  return MemoryAllocatorRef(NewObject<UsageLimitProxyMemoryAllocator>(cleanup, limitBytes));
}

TEST(MemoryAccountingTest, CountsEachBlockWithItsHeader) {
  const uint32_t before = GetProcessAllocatedBytes();
  void* block = msgkitAlloc(1000);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);  // aligned as operator new must be
  // The header counts too: asking for 1000 bytes raises the total by 1000 plus
  // kAccountedBlockHeaderBytes, and the free must take off the same sum.
  EXPECT_EQ(GetProcessAllocatedBytes(), before + 1000 + kAccountedBlockHeaderBytes);
  memset(block, 0xAB, 1000);
  msgkitFree(block);
  EXPECT_EQ(GetProcessAllocatedBytes(), before);
  msgkitFree(nullptr);  // ignored
}

TEST(MemoryAccountingTest, ReallocOfNullAllocatesOfZeroFreesAndOfTheSameSizeKeepsTheBlock) {
  const uint32_t before = GetProcessAllocatedBytes();
  char* block = static_cast<char*>(msgkitRealloc(nullptr, 8));
  ASSERT_NE(block, nullptr);
  memcpy(block, "abcdefg", 8);
  EXPECT_EQ(msgkitRealloc(block, 8), block);
  // The growth may move the block, so the result replaces the old pointer. All 8 bytes, the
  // terminator included, must come along for the string comparison to hold.
  block = static_cast<char*>(msgkitRealloc(block, 100000));
  ASSERT_NE(block, nullptr);
  EXPECT_STREQ(block, "abcdefg");
  EXPECT_EQ(GetProcessAllocatedBytes(), before + 100000 + kAccountedBlockHeaderBytes);
  // Shrinking to 4 bytes cuts off the terminator, which is why the contents are compared with
  // memcmp and not as a string.
  block = static_cast<char*>(msgkitRealloc(block, 4));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(memcmp(block, "abcd", 4), 0);
  EXPECT_EQ(GetProcessAllocatedBytes(), before + 4 + kAccountedBlockHeaderBytes);
  EXPECT_EQ(msgkitRealloc(block, 0), nullptr);
  EXPECT_EQ(GetProcessAllocatedBytes(), before);
}

TEST(MemoryAccountingTest, ARefusalRunsTheCleanUpTwiceRetriesOnceAndMarksTheChainFailed) {
  Ref<AutoCleanupProxyMemoryAllocator> cleanup;
  const MemoryAllocatorRef chain = LimitedChain(GetProcessAllocatedBytes() + 50000, &cleanup);
  const GlobalAllocatorGuard guard(chain);
  freeHeldBlockCalls = 0;
  // 60000 is above the 50000 bytes of room, and no block is held, so the clean-up frees nothing
  // and the retry is refused as well.
  EXPECT_EQ(msgkitAlloc(60000), nullptr);
  EXPECT_EQ(freeHeldBlockCalls, 2);  // the first try and the retry each report their failure
  EXPECT_TRUE(chain->HasAllocationFailed());
  EXPECT_TRUE(cleanup->HasAllocationFailed());
}

TEST(MemoryAccountingTest, MemoryFreedByTheCleanUpLetsTheRetrySucceed) {
  heldBlock = msgkitAlloc(40000);
  ASSERT_NE(heldBlock, nullptr);
  Ref<AutoCleanupProxyMemoryAllocator> cleanup;
  // The held 40000 bytes are already part of the base, and the limit leaves 30000 more. A request
  // for 50000 is refused at first; once the clean-up has freed the held block there is room for at
  // least 70000, and the retry fits.
  const MemoryAllocatorRef chain = LimitedChain(GetProcessAllocatedBytes() + 30000, &cleanup);
  const GlobalAllocatorGuard guard(chain);
  freeHeldBlockCalls = 0;
  void* block = msgkitAlloc(50000);
  EXPECT_NE(block, nullptr);
  EXPECT_EQ(freeHeldBlockCalls, 1);
  EXPECT_EQ(heldBlock, nullptr);
  EXPECT_FALSE(chain->HasAllocationFailed());
  msgkitFree(block);
}

TEST(MemoryAccountingTest, WithoutRetryOneFailureGivesNullAndLeavesTheMarkAlone) {
  Ref<AutoCleanupProxyMemoryAllocator> cleanup;
  const MemoryAllocatorRef chain = LimitedChain(GetProcessAllocatedBytes() + 100, &cleanup);
  const GlobalAllocatorGuard guard(chain);
  freeHeldBlockCalls = 0;
  // The second argument switches the retry off: one attempt, one clean-up call, and no failure
  // mark, which is set only once a retry has failed too.
  EXPECT_EQ(msgkitAlloc(1000, false), nullptr);
  EXPECT_EQ(freeHeldBlockCalls, 1);
  EXPECT_FALSE(chain->HasAllocationFailed());
}

TEST(MemoryAccountingTest, ARefusedGrowthKeepsTheOldBlockValid) {
  char* block = static_cast<char*>(msgkitAlloc(16));
  ASSERT_NE(block, nullptr);
  memcpy(block, "still here", 11);
  Ref<AutoCleanupProxyMemoryAllocator> cleanup;
  const MemoryAllocatorRef chain = LimitedChain(GetProcessAllocatedBytes() + 1000, &cleanup);
  {
    const GlobalAllocatorGuard guard(chain);
    // Growing from 16 to 5000 bytes exceeds the 1000 bytes of room. The null result does not free
    // the block, so the caller still owns it and must keep the old pointer.
    EXPECT_EQ(msgkitRealloc(block, 5000), nullptr);
    EXPECT_TRUE(chain->HasAllocationFailed());
  }
  EXPECT_STREQ(block, "still here");
  msgkitFree(block);
}

TEST(MemoryAccountingTest, ChainLinksReportTheTighterLimit) {
  const ProxyMemoryAllocator alone;
  EXPECT_EQ(alone.GetMaxNumBytes(), 0xFFFFFFFFu);
  EXPECT_EQ(alone.GetNumAvailableBytes(123), 0xFFFFFFFFu);

  const MemoryAllocatorRef inner(NewObject<UsageLimitProxyMemoryAllocator>(MemoryAllocatorRef(), 1000));
  UsageLimitProxyMemoryAllocator outer(inner, 5000);
  // The smaller limit of the two links wins, wherever it sits in the chain: min(5000, 1000) =
  // 1000.
  EXPECT_EQ(outer.GetMaxNumBytes(), 1000u);
  EXPECT_EQ(outer.GetNumAvailableBytes(400), 600u);
  // Usage above the limit gives zero; a plain unsigned 1000 - 2000 would wrap round to a huge
  // number.
  EXPECT_EQ(outer.GetNumAvailableBytes(2000), 0u);
  // Reaching the limit exactly is allowed: 400 + 600 = 1000. One byte more is refused.
  EXPECT_EQ(outer.AboutToAllocate(400, 600), 0);
  EXPECT_EQ(outer.AboutToAllocate(400, 601), -1);   // the inner limit
  EXPECT_EQ(outer.AboutToAllocate(0, 5001), -1);    // above the outer limit by itself
}

}  // namespace
}  // namespace msgkit
