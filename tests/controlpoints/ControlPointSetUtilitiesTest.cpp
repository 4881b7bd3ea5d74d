// ControlPointSetUtilitiesTest.cpp — protocol packing, first pairs, merges, set algebra and splitting.
#include "controlpoints/ControlPointSetUtilities.h"

#include "ControlPointTestSupport.h"
#include "ValueTestSupport.h"
#include "controlpoints/BlockAddressSet.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/IndexedBlockAddressSet.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "controlpoints/MultiAddressSet.h"
#include "controlpoints/MultiValueSet.h"
#include "controlpoints/SingleAddressSet.h"
#include "controlpoints/SingleValueSet.h"
#include "controlpoints/TableAddressSet.h"
#include "controlpoints/TableValueSet.h"
#include "msgkit/util/TypeCodes.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace msgkit {
namespace {

using namespace component;
using testkit::A;
using testkit::Addresses;
using testkit::Int;
using testkit::Values;
using Addrs = std::vector<ControlPointAddress>;

const ControlPointAddress kFirstLevel = A(kInput, kLevel, 1);
const ControlPointAddress kSecondLevel = A(kInput, kLevel, 2);
const ControlPointAddress kThirdLevel = A(kInput, kLevel, 3);

template <class T, class... Args>
Ref<T> New(Args&&... args) {
  Ref<T> object(NewObject<T>(std::forward<Args>(args)...));
  EXPECT_TRUE(object);
  return object;
}

ControlPointAddressSetRef ListSet(std::initializer_list<ControlPointAddress> addresses) {
  Ref<ListAddressSet> list = New<ListAddressSet>();
  for (const ControlPointAddress& a : addresses) EXPECT_EQ(list->GetAddresses().AppendItem(a), 0);
  return ControlPointAddressSetRef(list);
}

ControlPointAddressSetRef Single(const ControlPointAddress& a) {
  return ControlPointAddressSetRef(New<SingleAddressSet>(a));
}

ControlPointAddressSetRef Block(const ControlPointAddress& a, const ControlPointAddress& b) {
  return ControlPointAddressSetRef(New<BlockAddressSet>(a, b));
}

// Sizes of the pieces, in order.
std::vector<uint64_t> Sizes(const Queue<ControlPointAddressSetRef>& pieces) {
  std::vector<uint64_t> out;
  for (uint32_t i = 0; i < pieces.GetNumItems(); ++i) out.push_back(pieces[i]->GetSize64());
  return out;
}

// Every address of the pieces, in order.
Addrs AllAddresses(const Queue<ControlPointAddressSetRef>& pieces) {
  Addrs out;
  for (uint32_t i = 0; i < pieces.GetNumItems(); ++i) {
    for (const ControlPointAddress& a : Addresses(*pieces[i])) out.push_back(a);
  }
  return out;
}

// The values a set stands for: as many as its size says (lists never end on their own).
std::vector<ControlPointValue> Counted(const IControlPointValueSet& set) {
  uint32_t count = 0;
  EXPECT_EQ(set.GetSize(count), 0);
  return Values(set, count);
}

// --- protocol Messages ----------------------------------------------------------------

TEST(ControlPointSetUtilitiesTest, PacksSetsIntoRequestMessages) {
  const ControlPointAddressSetRef addresses = ListSet({kFirstLevel, kSecondLevel});
  const MessageRef request = CreateAddressValueMessage(MakeTypeCode("ovt4"), addresses.GetItem(), nullptr);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->what, MakeTypeCode("ovt4"));
  EXPECT_TRUE(request->HasField("a"));
  EXPECT_FALSE(request->HasField("v"));
  const ControlPointAddressSetRef back = GetArchivedAddressSet(*request, 0);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->TypeCode(), kListAddressSetTypeCode);
  EXPECT_EQ(Addresses(*back), (Addrs{kFirstLevel, kSecondLevel}));
  EXPECT_FALSE(GetArchivedAddressSet(*request, 1));  // one value only
  EXPECT_FALSE(GetArchivedValueSet(*request, 0));

  const SingleValueSet values(Int(4), 2);
  const MessageRef reply = CreateAddressValueMessage(7, nullptr, &values);
  ASSERT_TRUE(reply);
  EXPECT_FALSE(reply->HasField("a"));
  const ControlPointValueSetRef valuesBack = GetArchivedValueSet(*reply, 0);
  ASSERT_TRUE(valuesBack);
  EXPECT_EQ(Values(*valuesBack, 2), (std::vector<ControlPointValue>{Int(4), Int(4)}));
  EXPECT_FALSE(GetArchivedAddressSet(*reply, 0));
  EXPECT_TRUE(GetArchivedValueSet(*reply, 0, "v"));
  EXPECT_FALSE(GetArchivedValueSet(*reply, 0, "x"));
}

TEST(ControlPointSetUtilitiesTest, ReadsFirstPairsAndFillsTables) {
  const ControlPointAddressSetRef addresses = ListSet({kFirstLevel, kSecondLevel, kThirdLevel});
  ListValueSet values;
  testkit::FillList(values, {Int(1), Int(2)});
  ControlPointAddress address;
  ControlPointValue value;
  ASSERT_EQ(GetFirstAddressAndValue(*addresses, values, address, value), 0);
  EXPECT_EQ(address, kFirstLevel);
  EXPECT_EQ(value, Int(1));
  ListValueSet none;
  EXPECT_EQ(GetFirstAddressAndValue(*ListSet({}), values, address, value), -1);
  EXPECT_EQ(GetFirstAddressAndValue(*addresses, none, address, value), -1);

  Hashtable<ControlPointAddress, ControlPointValue> table;
  ASSERT_EQ(table.PutValue(kFirstLevel, Int(9)), 0);
  ASSERT_EQ(FillValueTable(*addresses, values, table, 0), 0);
  EXPECT_EQ(*table.GetValuePointer(kFirstLevel), Int(9));
  ASSERT_EQ(FillValueTable(*addresses, values, table, 2), 0);
  EXPECT_EQ(table.GetNumItems(), 2u);
  EXPECT_EQ(*table.GetValuePointer(kFirstLevel), Int(1));
  EXPECT_EQ(*table.GetValuePointer(kSecondLevel), Int(2));
}

// --- merging --------------------------------------------------------------------------

TEST(ControlPointSetUtilitiesTest, MergesAddressSetsByKind) {
  ControlPointAddressSetRef target;
  const ControlPointAddressSetRef single = Single(kFirstLevel);
  ASSERT_EQ(MergeAddressSets(target, single), 0);
  EXPECT_EQ(target.GetItem(), single.GetItem());  // a null target takes the source itself
  ASSERT_EQ(MergeAddressSets(target, ControlPointAddressSetRef()), 0);
  EXPECT_EQ(target.GetItem(), single.GetItem());

  ASSERT_EQ(MergeAddressSets(target, Single(kSecondLevel)), 0);
  EXPECT_EQ(target->TypeCode(), kListAddressSetTypeCode);
  EXPECT_EQ(Addresses(*target), (Addrs{kFirstLevel, kSecondLevel}));

  // A single target goes to the head of a list source, which then is the target.
  ControlPointAddressSetRef head = Single(kFirstLevel);
  const ControlPointAddressSetRef list = ListSet({kSecondLevel, kThirdLevel});
  ASSERT_EQ(MergeAddressSets(head, list), 0);
  EXPECT_EQ(head.GetItem(), list.GetItem());
  EXPECT_EQ(Addresses(*list), (Addrs{kFirstLevel, kSecondLevel, kThirdLevel}));

  ControlPointAddressSetRef lists = ListSet({kFirstLevel});
  ASSERT_EQ(MergeAddressSets(lists, ListSet({kSecondLevel})), 0);
  ASSERT_EQ(MergeAddressSets(lists, Single(kThirdLevel)), 0);
  EXPECT_EQ(Addresses(*lists), (Addrs{kFirstLevel, kSecondLevel, kThirdLevel}));

  // Other pairs go through a multi set; multi sets take members, not themselves.
  ControlPointAddressSetRef mixed = Block(kFirstLevel, kSecondLevel);
  ASSERT_EQ(MergeAddressSets(mixed, Single(kThirdLevel)), 0);
  ASSERT_EQ(mixed->TypeCode(), kMultiAddressSetTypeCode);
  ControlPointAddressSetRef other = ListSet({kFirstLevel});
  ASSERT_EQ(MergeAddressSets(other, mixed), 0);
  EXPECT_EQ(other.GetItem(), mixed.GetItem());
  EXPECT_EQ(Addresses(*other), (Addrs{kFirstLevel, kFirstLevel, kSecondLevel, kThirdLevel}));
  ControlPointAddressSetRef multi = ControlPointAddressSetRef(New<MultiAddressSet>());
  ASSERT_EQ(MergeAddressSets(multi, mixed), 0);
  EXPECT_EQ(static_cast<MultiAddressSet*>(multi.GetItem())->GetSubsets().GetNumItems(), 3u);
}

TEST(ControlPointSetUtilitiesTest, NeverPutsAMultiSetInsideItself) {
  ControlPointAddressSetRef target = ControlPointAddressSetRef(New<MultiAddressSet>());
  Ref<MultiAddressSet> source = New<MultiAddressSet>();
  ASSERT_EQ(source->GetSubsets().AppendItem(target), 0);
  EXPECT_EQ(MergeAddressSets(target, ControlPointAddressSetRef(source)), -1);
  EXPECT_EQ(target->GetSize(), 0u);  // still walkable
  ASSERT_EQ(MergeAddressSets(target, Single(kFirstLevel)), 0);
  ASSERT_EQ(MergeAddressSets(target, target), 0);  // its own members once more
  EXPECT_EQ(Addresses(*target), (Addrs{kFirstLevel, kFirstLevel}));
}

TEST(ControlPointSetUtilitiesTest, MergesValueSetsWithoutLosingCounts) {
  ControlPointValueSetRef target(New<SingleValueSet>(Int(1)));
  ASSERT_EQ(MergeValueSets(target, ControlPointValueSetRef(New<SingleValueSet>(Int(2)))), 0);
  EXPECT_EQ(target->TypeCode(), kListValueSetTypeCode);
  EXPECT_EQ(Counted(*target), (std::vector<ControlPointValue>{Int(1), Int(2)}));

  // A single set standing for three addresses keeps standing for three.
  ControlPointValueSetRef triple(New<SingleValueSet>(Int(7), 3));
  ControlPointValueSetRef list(New<ListValueSet>(Int(8)));
  ASSERT_EQ(MergeValueSets(triple, list), 0);
  ASSERT_EQ(triple->TypeCode(), kMultiValueSetTypeCode);
  EXPECT_EQ(Counted(*triple), (std::vector<ControlPointValue>{Int(7), Int(7), Int(7), Int(8)}));

  // A list with a virtual count takes nothing in place.
  Ref<ListValueSet> repeated = New<ListValueSet>(Int(5));
  repeated->SetRepeatStart(0);
  repeated->SetVirtualCount(2);
  ControlPointValueSetRef joined(repeated);
  ASSERT_EQ(MergeValueSets(joined, ControlPointValueSetRef(New<SingleValueSet>(Int(6)))), 0);
  EXPECT_EQ(repeated->GetValues().GetNumItems(), 1u);
  EXPECT_EQ(Counted(*joined), (std::vector<ControlPointValue>{Int(5), Int(5), Int(6)}));

  ControlPointValueSetRef head(New<SingleValueSet>(Int(0)));
  ControlPointValueSetRef plain(New<ListValueSet>(Int(1), Int(2)));
  ASSERT_EQ(MergeValueSets(head, plain), 0);
  EXPECT_EQ(head.GetItem(), plain.GetItem());
  EXPECT_EQ(Counted(*plain), (std::vector<ControlPointValue>{Int(0), Int(1), Int(2)}));
}

TEST(ControlPointSetUtilitiesTest, AddsSetsToAMultiSet) {
  MultiAddressSet multi;
  Ref<MultiAddressSet> nested = New<MultiAddressSet>();
  ASSERT_EQ(nested->GetSubsets().AppendItem(Single(kFirstLevel)), 0);
  ASSERT_EQ(nested->GetSubsets().AppendItem(ListSet({kSecondLevel})), 0);
  ASSERT_EQ(AddToMultiAddressSet(multi, ControlPointAddressSetRef(nested), false), 0);
  EXPECT_EQ(multi.GetSubsets().GetNumItems(), 2u);

  IndexedBlockAddressSet pattern;
  ASSERT_EQ(pattern.GetComponents().AppendItem(IndexRangeSet(kInput)), 0);
  ASSERT_EQ(pattern.GetComponents().AppendItem(IndexRangeSet(kLevel)), 0);
  ASSERT_EQ(pattern.GetComponents().AppendItem(IndexRangeSet(IndexRange(0, 3))), 0);
  ASSERT_EQ(pattern.GetComponents().Tail().AppendRange(IndexRange(8, 9)), 0);
  const ControlPointAddressSetRef indexed(New<IndexedBlockAddressSet>(pattern));
  ASSERT_EQ(AddToMultiAddressSet(multi, indexed, false), 0);
  ASSERT_EQ(multi.GetSubsets().GetNumItems(), 4u);  // one block per range
  EXPECT_EQ(multi.GetSubsets()[2]->TypeCode(), kBlockAddressSetTypeCode);
  EXPECT_EQ(multi.GetSubsets()[3]->GetSize(), 2u);
  ASSERT_EQ(AddToMultiAddressSet(multi, indexed, true), 0);
  EXPECT_EQ(multi.GetSubsets()[4].GetItem(), indexed.GetItem());
  EXPECT_EQ(AddToMultiAddressSet(multi, ControlPointAddressSetRef(), true), -1);
}

// --- set algebra ----------------------------------------------------------------------

TEST(ControlPointSetUtilitiesTest, UnitesInOrderOfFirstAppearance) {
  const ControlPointAddressSetRef ab = ListSet({kFirstLevel, kSecondLevel});
  const ControlPointAddressSetRef bc = ListSet({kSecondLevel, kThirdLevel});
  const ControlPointAddressSetRef both = UnionAddressSets(ab, bc, false);
  ASSERT_TRUE(both);
  EXPECT_EQ(both->TypeCode(), kTableAddressSetTypeCode);
  EXPECT_EQ(Addresses(*both), (Addrs{kFirstLevel, kSecondLevel, kThirdLevel}));
  const ControlPointAddressSetRef compacted = UnionAddressSets(ab, bc, true);
  ASSERT_TRUE(compacted);
  EXPECT_EQ(compacted->TypeCode(), kBlockAddressSetTypeCode);
  EXPECT_EQ(compacted->GetSize(), 3u);

  const ControlPointAddressSetRef empty = ListSet({});
  EXPECT_EQ(UnionAddressSets(empty, bc, false).GetItem(), bc.GetItem());
  EXPECT_EQ(UnionAddressSets(ab, empty, false).GetItem(), ab.GetItem());
  EXPECT_FALSE(UnionAddressSets(ab, ControlPointAddressSetRef(), false));
}

TEST(ControlPointSetUtilitiesTest, IntersectsAndSubtracts) {
  const ControlPointAddressSetRef abc = ListSet({kFirstLevel, kSecondLevel, kThirdLevel});
  const ControlPointAddressSetRef b = ListSet({kSecondLevel});
  const ControlPointAddressSetRef empty = ListSet({});
  struct Case {
    const char* name;
    ControlPointAddressSetRef a, b;
    bool subtract;
    Addrs expected;
    bool isA;  // the result is `a` itself
  };
  const Case cases[] = {
      {"Subtract", abc, b, true, {kFirstLevel, kThirdLevel}, false},
      {"Intersect", abc, b, false, {kSecondLevel}, false},
      {"SubtractNothing", abc, ListSet({A(kAux, kMute, 1)}), true, {kFirstLevel, kSecondLevel, kThirdLevel}, true},
      {"IntersectAll", b, abc, false, {kSecondLevel}, true},
      {"SubtractEmpty", abc, empty, true, {kFirstLevel, kSecondLevel, kThirdLevel}, true},
      {"IntersectEmpty", abc, empty, false, {}, false},
      {"SubtractAll", b, abc, true, {}, false},
      {"EmptyFirst", empty, abc, true, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ControlPointAddressSetRef result = IntersectOrSubtractAddressSets(c.a, c.b, c.subtract, false);
    ASSERT_TRUE(result);
    EXPECT_EQ(Addresses(*result), c.expected);
    EXPECT_EQ(result.GetItem() == c.a.GetItem(), c.isA);
    if (c.expected.empty()) {
      EXPECT_EQ(result->TypeCode(), kMultiAddressSetTypeCode);
    }
  }
  EXPECT_FALSE(IntersectOrSubtractAddressSets(ControlPointAddressSetRef(), b, true, false));
  const ControlPointAddressSetRef compacted = IntersectOrSubtractAddressSets(abc, b, true, true);
  ASSERT_TRUE(compacted);
  EXPECT_EQ(compacted->TypeCode(), kListAddressSetTypeCode);  // two singles: one list
}

// --- splitting ------------------------------------------------------------------------

TEST(ControlPointSetUtilitiesTest, SplitsListsIntoRuns) {
  Ref<ListAddressSet> list = New<ListAddressSet>();
  for (int16_t i = 0; i < 100; ++i) ASSERT_EQ(list->GetAddresses().AppendItem(A(kInput, kLevel, i)), 0);
  Queue<ControlPointAddressSetRef> pieces;
  ASSERT_EQ(SplitAddressSet(ControlPointAddressSetRef(list), pieces, 30), 0);
  EXPECT_EQ(Sizes(pieces), (std::vector<uint64_t>{30, 30, 30, 10}));
  EXPECT_EQ(AllAddresses(pieces), Addresses(*list));
  for (uint32_t i = 0; i < pieces.GetNumItems(); ++i) EXPECT_EQ(pieces[i]->TypeCode(), kListAddressSetTypeCode);

  Queue<ControlPointAddressSetRef> whole;
  ASSERT_EQ(SplitAddressSet(ControlPointAddressSetRef(list), whole, 100), 0);
  ASSERT_EQ(whole.GetNumItems(), 1u);
  EXPECT_EQ(whole[0].GetItem(), list.GetItem());
  EXPECT_EQ(SplitAddressSet(ControlPointAddressSetRef(list), whole, 0), -1);
  EXPECT_EQ(SplitAddressSet(ControlPointAddressSetRef(), whole, 0), 0);
  EXPECT_EQ(whole.GetNumItems(), 1u);
}

TEST(ControlPointSetUtilitiesTest, SplitsBlocksAlongTheWidestComponent) {
  // Spans 9 and 1: 20 addresses cut along the span of 9, two addresses per value.
  const ControlPointAddressSetRef block = Block(A(kInput, kAux, kLevel, 10, 0), A(kInput, kAux, kLevel, 1, 1));
  Queue<ControlPointAddressSetRef> pieces;
  ASSERT_EQ(SplitAddressSet(block, pieces, 6), 0);
  EXPECT_EQ(Sizes(pieces), (std::vector<uint64_t>{6, 6, 6, 2}));
  const auto* first = dynamic_cast<const BlockAddressSet*>(pieces[0].GetItem());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetCorner0(), A(kInput, kAux, kLevel, 1, 0));
  EXPECT_EQ(first->GetCorner1(), A(kInput, kAux, kLevel, 3, 1));
  const auto* last = dynamic_cast<const BlockAddressSet*>(pieces[3].GetItem());
  EXPECT_EQ(last->GetCorner0(), A(kInput, kAux, kLevel, 10, 0));
  EXPECT_EQ(last->GetCorner1(), A(kInput, kAux, kLevel, 10, 1));

  // Every span below 2: it cannot be cut.
  Queue<ControlPointAddressSetRef> cube;
  EXPECT_EQ(SplitAddressSet(Block(A(kInput, 0, 0, 0), A(kInput, 1, 1, 1)), cube, 4), -1);
}

TEST(ControlPointSetUtilitiesTest, SplitsBlocksThatReachTheLastIndex) {
  struct Case {
    const char* name;
    int16_t low, high;
    uint32_t maxCount;
    uint32_t pieces;
  };
  const Case cases[] = {
      {"EndsAt32767", 32760, 32767, 3, 3},
      {"WholeRange", -32768, 32767, 1000, 66},
      {"StepPastTheEnd", 32000, 32767, 700, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Queue<ControlPointAddressSetRef> pieces;
    ASSERT_EQ(SplitAddressSet(Block(A(kInput, kLevel, c.low), A(kInput, kLevel, c.high)), pieces, c.maxCount), 0);
    EXPECT_EQ(pieces.GetNumItems(), c.pieces);
    uint64_t total = 0;
    for (uint64_t size : Sizes(pieces)) {
      EXPECT_LE(size, c.maxCount);
      total += size;
    }
    EXPECT_EQ(total, uint64_t(int32_t(c.high) - c.low + 1));
    EXPECT_EQ(static_cast<const BlockAddressSet*>(pieces[pieces.GetNumItems() - 1].GetItem())->GetCorner1(),
              A(kInput, kLevel, c.high));
  }
}

TEST(ControlPointSetUtilitiesTest, SplitsPatternsAndMultiSets) {
  Ref<IndexedBlockAddressSet> pattern = New<IndexedBlockAddressSet>();
  ASSERT_EQ(pattern->GetComponents().AppendItem(IndexRangeSet(kInput)), 0);
  ASSERT_EQ(pattern->GetComponents().AppendItem(IndexRangeSet(kAux)), 0);
  ASSERT_EQ(pattern->GetComponents().AppendItem(IndexRangeSet(kLevel)), 0);
  ASSERT_EQ(pattern->GetComponents().AppendItem(IndexRangeSet(IndexRange(0, 9))), 0);
  ASSERT_EQ(pattern->GetComponents().AppendItem(IndexRangeSet(IndexRange(4, 5))), 0);
  Queue<ControlPointAddressSetRef> pieces;
  ASSERT_EQ(SplitAddressSet(ControlPointAddressSetRef(pattern), pieces, 7), 0);
  EXPECT_EQ(Sizes(pieces), (std::vector<uint64_t>{6, 6, 6, 2}));  // inputs 0-2, 3-5, 6-8, 9
  EXPECT_EQ(AllAddresses(pieces), Addresses(*pattern));
  EXPECT_EQ(pieces[0]->TypeCode(), kIndexedBlockAddressSetTypeCode);

  Ref<MultiAddressSet> multi = New<MultiAddressSet>();
  ASSERT_EQ(multi->GetSubsets().AppendItem(ListSet({kFirstLevel, kSecondLevel, kThirdLevel})), 0);
  ASSERT_EQ(multi->GetSubsets().AppendItem(ControlPointAddressSetRef(pattern)), 0);
  Queue<ControlPointAddressSetRef> parts;
  ASSERT_EQ(SplitAddressSet(ControlPointAddressSetRef(multi), parts, 10), 0);
  EXPECT_EQ(Sizes(parts), (std::vector<uint64_t>{3, 10, 10}));
  EXPECT_EQ(AllAddresses(parts), Addresses(*multi));
}

// A page of 32 strips gives up a few addresses per control: blocks of 32 and 64 and a
// few singles, 291 in all. At 100 per piece they fit in three pieces, not one per member.
TEST(ControlPointSetUtilitiesTest, PacksTheMembersOfAMultiSetIntoFewPieces) {
  const int16_t components[] = {kLevel, kMute, kSolo, kPan, kMeter, kTrim, kClip, kLabel};
  const int16_t highs[] = {63, 63, 31, 63, 31, 31, 1, 0};  // members of 64, 64, 32, 64, 32, 32, 2 and 1
  Ref<MultiAddressSet> inner = New<MultiAddressSet>();  // a member that is itself a multi set
  Ref<MultiAddressSet> page = New<MultiAddressSet>();
  for (size_t k = 0; k < std::size(components); ++k) {
    const ControlPointAddressSetRef member = Block(A(kInput, components[k], 0), A(kInput, components[k], highs[k]));
    ASSERT_EQ((k == 6 ? inner : page)->GetSubsets().AppendItem(member), 0);
    if (k == 6) ASSERT_EQ(page->GetSubsets().AppendItem(ControlPointAddressSetRef(inner)), 0);
  }
  ASSERT_EQ(page->GetSize(), 291u);
  Queue<ControlPointAddressSetRef> pieces;
  ASSERT_EQ(SplitAddressSet(ControlPointAddressSetRef(page), pieces, 100), 0);
  EXPECT_EQ(Sizes(pieces), (std::vector<uint64_t>{99, 96, 96}));
  Addrs all = AllAddresses(pieces), expected = Addresses(*page);
  std::sort(all.begin(), all.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(all, expected);
  EXPECT_EQ(inner->GetSubsets().GetNumItems(), 1u);  // the caller's sets are left as they were
  EXPECT_EQ(page->GetSize(), 291u);

  // Members that fill a piece by themselves stay whole and alone.
  Ref<MultiAddressSet> full = New<MultiAddressSet>();
  ASSERT_EQ(full->GetSubsets().AppendItem(Block(A(kInput, kLevel, 0), A(kInput, kLevel, 9))), 0);
  ASSERT_EQ(full->GetSubsets().AppendItem(Block(A(kInput, kMute, 0), A(kInput, kMute, 9))), 0);
  Queue<ControlPointAddressSetRef> halves;
  ASSERT_EQ(SplitAddressSet(ControlPointAddressSetRef(full), halves, 10), 0);
  ASSERT_EQ(Sizes(halves), (std::vector<uint64_t>{10, 10}));
  EXPECT_EQ(halves[0].GetItem(), full->GetSubsets()[0].GetItem());
}

TEST(ControlPointSetUtilitiesTest, SplitsOtherKindsThroughLists) {
  const ControlPointAddressSetRef table =
      UnionAddressSets(ListSet({kFirstLevel, kSecondLevel}), ListSet({kThirdLevel}), false);
  ASSERT_TRUE(table);
  Queue<ControlPointAddressSetRef> pieces;
  ASSERT_EQ(SplitAddressSet(table, pieces, 2), 0);
  EXPECT_EQ(Sizes(pieces), (std::vector<uint64_t>{2, 1}));
  EXPECT_EQ(AllAddresses(pieces), (Addrs{kFirstLevel, kSecondLevel, kThirdLevel}));
}


// Only a pair whose stored lists give exactly what the iterators would may be walked by
// index: a virtual count, a repeat over missing values or another kind must iterate.
TEST(ControlPointSetUtilitiesTest, PairsPlainListsOnlyWhenTheirItemsMatchTheIterators) {
  struct Case {
    const char* name;
    int addresses;
    int values;
    int32_t virtualCount;
    bool otherAddressKind;
    bool paired;
  };
  const Case cases[] = {
      {"as many values as addresses", 3, 3, -1, false, true},
      {"more values than addresses", 2, 3, -1, false, true},
      {"no addresses", 0, 0, -1, false, true},
      {"fewer values: the last repeats", 3, 1, -1, false, false},
      {"a virtual count", 2, 2, 2, false, false},
      {"a virtual count of 0", 1, 1, 0, false, false},
      {"a single address set", 1, 1, -1, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListAddressSet list;
    for (int i = 0; i < c.addresses; ++i) ASSERT_EQ(list.GetAddresses().AppendItem(A(kInput, kLevel, i + 1)), 0);
    const SingleAddressSet single(kFirstLevel);
    ListValueSet values;
    for (int i = 0; i < c.values; ++i) ASSERT_EQ(values.GetValues().AppendItem(Int(i)), 0);
    values.SetVirtualCount(c.virtualCount);
    const IControlPointAddressSet& addresses = c.otherAddressKind ? static_cast<const IControlPointAddressSet&>(single)
                                                                   : static_cast<const IControlPointAddressSet&>(list);
    const Queue<ControlPointAddress>* addressList = &list.GetAddresses();
    const Queue<ControlPointValue>* valueList = &values.GetValues();
    EXPECT_EQ(GetPairedLists(addresses, values, addressList, valueList), c.paired);
    EXPECT_EQ(addressList, c.paired ? &list.GetAddresses() : nullptr);
    EXPECT_EQ(valueList, c.paired ? &values.GetValues() : nullptr);
  }
}

// The pair read directly must be the first step of the iterators, and only kinds whose
// iterators take exactly that one step may be read so.
TEST(ControlPointSetUtilitiesTest, PairsSingleSetsOnlyAsTheirIteratorsWould) {
  const SingleAddressSet single(kFirstLevel);
  const SingleValueSet value(Int(7));
  const SingleReferenceAddressSet referencedAddress(&kSecondLevel);
  const ControlPointValue eight = Int(8);
  const SingleReferenceValueSet referencedValue(&eight);
  ListAddressSet list;
  ASSERT_EQ(list.GetAddresses().AppendItem(kFirstLevel), 0);
  ListValueSet values;
  ASSERT_EQ(values.GetValues().AppendItem(Int(7)), 0);
  struct Case {
    const char* name;
    const IControlPointAddressSet& addresses;
    const IControlPointValueSet& values;
    bool paired;
  };
  const Case cases[] = {
      {"a single address and value", single, value, true},
      {"a single address and a list", single, values, false},
      {"a list and a single value", list, value, false},
      {"a referenced address", referencedAddress, value, false},
      {"a referenced value", single, referencedValue, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ControlPointAddress* address = &kThirdLevel;
    const ControlPointValue* pairedValue = &eight;
    EXPECT_EQ(GetSinglePair(c.addresses, c.values, address, pairedValue), c.paired);
    if (!c.paired) {
      EXPECT_EQ(address, nullptr);
      EXPECT_EQ(pairedValue, nullptr);
      continue;
    }
    AddressIteratorRef addressIt;
    ValueIteratorRef valueIt;
    ASSERT_EQ(c.addresses.GetIterator(addressIt), 0);
    ASSERT_EQ(c.values.GetIterator(valueIt), 0);
    EXPECT_EQ(address, addressIt->GetNextAddress());
    EXPECT_EQ(pairedValue, valueIt->GetNextValue());
    EXPECT_EQ(addressIt->GetNextAddress(), nullptr) << "the iterators take one step";
  }
}

// A take that answers false ends the walk on each of the three paths (lists by index, a
// single pair, iterators); one that returns nothing sees every pair.
TEST(ControlPointSetUtilitiesTest, ForEachValuePairStopsWhereTakeSaysSo) {
  ListAddressSet list;
  ListValueSet listValues;
  Hashtable<ControlPointAddress, ControlPointValue> table;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(list.GetAddresses().AppendItem(A(kInput, kLevel, i + 1)), 0);
    ASSERT_EQ(listValues.GetValues().AppendItem(Int(i)), 0);
    ASSERT_EQ(table.PutValue(A(kInput, kLevel, i + 1), Int(i)), 0);
  }
  const TableAddressSet<ControlPointValue> tableAddresses(&table);
  const TableValueSet<ControlPointAddress> tableValues(&table);
  const SingleAddressSet single(kFirstLevel);
  const SingleValueSet value(Int(7));
  struct Case {
    const char* name;
    const IControlPointAddressSet& addresses;
    const IControlPointValueSet& values;
    int pairs;
  };
  const Case cases[] = {
      {"plain lists", list, listValues, 3},
      {"a single pair", single, value, 1},
      {"table sets through iterators", tableAddresses, tableValues, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int seen = 0;
    ForEachValuePair(c.addresses, c.values, [&](const ControlPointAddress&, const ControlPointValue&) { ++seen; });
    EXPECT_EQ(seen, c.pairs);
    for (int stopAt = 1; stopAt <= c.pairs; ++stopAt) {
      int taken = 0;
      ForEachValuePair(c.addresses, c.values, [&](const ControlPointAddress&, const ControlPointValue&) {
        return ++taken < stopAt;
      });
      EXPECT_EQ(taken, stopAt);
    }
  }
}

}  // namespace
}  // namespace msgkit
