// AddressSetFactoryTest.cpp — restoring every kind from its archive, unknown kinds and the per-kind pools.
#include "controlpoints/AddressSetFactory.h"

#include "ControlPointTestSupport.h"
#include "controlpoints/BlockAddressSet.h"
#include "controlpoints/ControlPointValue.h"
#include "controlpoints/IndexedBlockAddressSet.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/MultiAddressSet.h"
#include "controlpoints/SingleAddressSet.h"
#include "controlpoints/TableAddressSet.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace msgkit {
namespace {

using testkit::A;
using testkit::Addresses;
using testkit::LogCapture;
using Addrs = std::vector<ControlPointAddress>;

// Checks that the address set factory rebuilds archived sets and recycles them through one pool
// per type code. RoundTrip saves a set into a Message and has the factory restore it from that
// archive alone, so a test can compare the two. Every test but the last works on the factory that
// GetControlPointAddressSetFactory() returns, so pools may already exist when a test starts. The
// last test builds its own factory, which lets it expect exact pool counts.
ControlPointAddressSetRef RoundTrip(const IControlPointAddressSet& set) {
  Message archive;
  EXPECT_EQ(set.SaveToMessage(archive), 0);
  return GetControlPointAddressSetFactory().GetControlPointAddressSet(archive);
}

TEST(AddressSetFactoryTest, RestoresEveryKindFromItsArchive) {
  const ListAddressSet list(A(1), A(2));
  const BlockAddressSet block(A(0, 0), A(1, 1));
  TableAddressSet<bool> table;
  ASSERT_EQ(table.GetTable().PutValue(A(5), true), 0);
  IndexedBlockAddressSet indexed;
  ASSERT_EQ(indexed.SetFromString("3-4 7", false), 0);
  const SingleAddressSet single(A(9));
  MultiAddressSet multi;
  ASSERT_EQ(multi.GetSubsets().AppendItem(ControlPointAddressSetRef(NewObject<ListAddressSet>(A(6)))), 0);

  const IControlPointAddressSet* const sets[] = {&list, &block, &table, &indexed, &single, &multi};
  const char* const names[] = {"ListAddressSet",         "BlockAddressSet",  "TableAddressSet",
                               "IndexedBlockAddressSet", "SingleAddressSet", "MultiAddressSet"};
  for (uint32_t k = 0; k < 6; ++k) {
    SCOPED_TRACE(names[k]);
    const ControlPointAddressSetRef restored = RoundTrip(*sets[k]);
    // The checks below dereference the restored set, so an empty reference has to end the test
    // here.
    ASSERT_TRUE(restored);
    EXPECT_STREQ(restored->GetTypeName(), names[k]);
    EXPECT_EQ(restored->TypeCode(), sets[k]->TypeCode());
    EXPECT_EQ(Addresses(*restored), Addresses(*sets[k]));
  }
  // Restored table sets are tables over control-point values, each value unset.
  const ControlPointAddressSetRef restoredTable = RoundTrip(table);
  // The set saved was a TableAddressSet<bool>, so this cast shows that the value type is not
  // restored: address 5 comes back as a key, but its value true does not.
  const auto* values = dynamic_cast<const TableAddressSet<ControlPointValue>*>(restoredTable.GetItem());
  ASSERT_NE(values, nullptr);
  EXPECT_EQ(values->GetTable().GetValuePointer(A(5))->GetType(), 0);
}

TEST(AddressSetFactoryTest, LogsAnUnknownKindOncePerRequest) {
  ControlPointAddressSetFactory& factory = GetControlPointAddressSetFactory();
  Message archive(MakeTypeCode("cvi1"));
  LogCapture log;
  EXPECT_FALSE(factory.GetControlPointAddressSet(archive));
  EXPECT_FALSE(factory.GetControlPointAddressSet(archive));
  // Counted before the CreateEmptyAddressSet() call below, so whatever that call logs cannot
  // change the number.
  ASSERT_EQ(log.lines.size(), 2u);
  // The number is the four characters read as one big-endian integer: "cvi1" is 0x63766931, which
  // is 1668704561.
  EXPECT_EQ(log.lines[0], "GetControlPointAddressSet():  Unknown type code 1668704561");
  EXPECT_FALSE(factory.CreateEmptyAddressSet(MakeTypeCode("csi9")));
}

TEST(AddressSetFactoryTest, GivesNothingForAnArchiveTheSetRefuses) {
  Message archive(MakeTypeCode("csi1"));
  ASSERT_EQ(archive.AppendString("cpas", "text"), 0);
  // A failed restore shows only as an empty reference, never as a partly filled set, so callers
  // must test the reference before using it.
  EXPECT_FALSE(GetControlPointAddressSetFactory().GetControlPointAddressSet(archive));
}

TEST(AddressSetFactoryTest, MakesEachPoolOnce) {
  ControlPointAddressSetFactory& factory = GetControlPointAddressSetFactory();
  { const ControlPointAddressSetRef first = factory.CreateEmptyAddressSet(MakeTypeCode("csi5")); }
  // Read after the first set is made, so the pool is sure to exist. The count is compared with
  // itself later because other tests may have added pools of their own.
  const uint32_t pools = factory.GetNumPools();
  { const ControlPointAddressSetRef second = factory.CreateEmptyAddressSet(MakeTypeCode("csi5")); }
  EXPECT_EQ(factory.GetNumPools(), pools);
}

TEST(AddressSetFactoryTest, HandsBackRecycledSetsEmpty) {
  ControlPointAddressSetFactory& factory = GetControlPointAddressSetFactory();
  const IControlPointAddressSet* first = nullptr;
  {
    ControlPointAddressSetRef set = factory.CreateEmptyAddressSet(kListAddressSetTypeCode);
    ASSERT_TRUE(set);
    // Kept past the end of this scope only to compare addresses; the set goes back to its pool
    // when the reference above is destroyed.
    first = set.GetItem();
    auto* list = dynamic_cast<ListAddressSet*>(set.GetItem());
    ASSERT_NE(list, nullptr);
    // Leaves something behind to clear: a set recycled as it stood would report a size of 1 below.
    ASSERT_EQ(list->GetAddresses().AppendItem(A(4)), 0);
  }
  const ControlPointAddressSetRef again = factory.CreateEmptyAddressSet(kListAddressSetTypeCode);
  EXPECT_EQ(again.GetItem(), first);  // the same object, recycled
  EXPECT_EQ(again->GetSize(), 0u);
}

TEST(AddressSetFactoryTest, KeepsThirtyFreeSetsOfAKindAndAHundredBlocks) {
  ControlPointAddressSetFactory& factory = GetControlPointAddressSetFactory();
  const struct {
    uint32_t typeCode;
    uint32_t keep;
  } kinds[] = {{kListAddressSetTypeCode, 30}, {kSingleAddressSetTypeCode, 30}, {kBlockAddressSetTypeCode, 100}};
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.typeCode);
    std::vector<ControlPointAddressSetRef> held;
    // Holding all the sets at once forces that many distinct objects, 35 for a keep of 30 and 105
    // for 100. The flush after the loop then drops any free sets left from earlier, so only these
    // can be counted.
    for (uint32_t k = 0; k < kind.keep + 5; ++k) held.push_back(factory.CreateEmptyAddressSet(kind.typeCode));
    (void)factory.FlushFreeSets(kind.typeCode);
    held.clear();  // all go back; the pool keeps only its share
    // The flush returns how many free sets it removed: of 35 list sets handed back, 30 were kept.
    EXPECT_EQ(factory.FlushFreeSets(kind.typeCode), kind.keep);
  }
}

TEST(AddressSetFactoryTest, ServesSeveralThreadsAtOnce) {
  // Atomic because all four threads add to it; the result is checked once, after the joins.
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The thread number is captured by value because the loop goes on changing t while the thread
    // runs.
    threads.emplace_back([&failures, t] {
      const ListAddressSet list(A(int16_t(t)), A(int16_t(t + 1)));
      Message archive;
      if (list.SaveToMessage(archive) != 0) ++failures;
      for (int i = 0; i < 500; ++i) {
        const ControlPointAddressSetRef set = GetControlPointAddressSetFactory().GetControlPointAddressSet(archive);
        // Each thread expects its own addresses, so thread 2 must see 2 first; a pooled set handed
        // to two threads at once could show another's. The empty reference is tested first because
        // the other checks dereference it.
        if (!set || set->GetSize() != 2 || set->GetFirstAddress() != A(int16_t(t))) ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

TEST(AddressSetFactoryTest, RegistersAKindBuiltElsewhere) {
  ControlPointAddressSetFactory& factory = GetControlPointAddressSetFactory();
  const uint32_t code = MakeTypeCode("csiT");  // no kind of the library uses it
  ASSERT_EQ(factory.RegisterAddressSetKind(code, [] { return static_cast<AbstractObjectManager*>(
                                                          NewObject<AddressObjectPool<ListAddressSet>>()); }),
            0);
  // Making a set is what creates the pool, and the refusal checked next depends on that pool
  // existing.
  EXPECT_TRUE(factory.CreateEmptyAddressSet(code));
  // Once its pool exists the kind is fixed.
  EXPECT_EQ(factory.RegisterAddressSetKind(code, [] { return static_cast<AbstractObjectManager*>(nullptr); }), -1);
  EXPECT_EQ(factory.RegisterAddressSetKind(kListAddressSetTypeCode, nullptr), -1);
}

TEST(AddressSetFactoryTest, ServesMoreKindsThanItFindsWithoutALockAndRemakesDeletedPools) {
  // Made pools are found without the lock up to a bounded number of kinds; the rest are
  // found under it. Both must serve, before and after the pools are deleted.
  ControlPointAddressSetFactory factory;
  std::vector<uint32_t> codes = {kListAddressSetTypeCode, kSingleAddressSetTypeCode};
  for (uint32_t k = 0; k < PublishedPoolList::kMaxKinds + 8; ++k) {
    // The first character fills the top byte, so adding k counts up in the low bytes and gives
    // each kind its own code.
    const uint32_t code = MakeTypeCode("x\0\0\0") + k;
    ASSERT_EQ(factory.RegisterAddressSetKind(code, [] { return static_cast<AbstractObjectManager*>(
                                                           NewObject<AddressObjectPool<ListAddressSet>>()); }),
              0);
    codes.push_back(code);
  }
  // The second round runs after DeletePools() and registers nothing again, so it shows that
  // registrations outlive the pools.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    for (int pass = 0; pass < 2; ++pass) {  // the first makes each pool, the second finds it
      // Each set is a temporary that is released within its own statement, so none is still held
      // when the pools are deleted.
      for (const uint32_t code : codes) EXPECT_TRUE(factory.CreateEmptyAddressSet(code)) << code;
    }
    EXPECT_EQ(factory.GetNumPools(), codes.size());
    factory.DeletePools();
    EXPECT_EQ(factory.GetNumPools(), 0u);
  }
}

}  // namespace
}  // namespace msgkit
