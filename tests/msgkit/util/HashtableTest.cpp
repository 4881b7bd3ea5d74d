// HashtableTest.cpp — Hashtable storage, growth, order upkeep, sorting and registered iterators.
#include "msgkit/util/Hashtable.h"

#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/CompareFunctions.h"
#include "msgkit/util/LogCallback.h"
#include "msgkit/util/RefCount.h"
#include "msgkit/util/String.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace msgkit {
namespace {

using msgkit_test::FailureGuard;
using msgkit_test::LogCapture;

// Checks a hash table that keeps its entries in a linked order besides its buckets, so look-ups,
// order and live iterators have to agree after a change. Small helpers build a known starting
// order and read it back through unregistered iterators. TrackedEntry counts its living instances,
// which shows when a table lets go of a reference. Failure tests arm an allocation failure for one
// scope, then check that the table kept its state. Iterator tests take some steps, alter the table
// by removal, move, growth or sorting, and compare what the rest of the walk returns.
class TrackedEntry : public RefCountable {
 public:
  explicit TrackedEntry(int32_t id = 0) : id(id) { ++alive; }
  ~TrackedEntry() override { --alive; }
  const int32_t id;
  static inline int alive = 0;
};
using TrackedEntryRef = Ref<TrackedEntry>;

using IntTable = Hashtable<int32_t, int32_t>;

// Collects the keys in list order until NextKey returns null. The iterator is not registered, so
// it gets no word of changes; the table must stay as it is during the loop.
std::vector<int32_t> TableKeys(const IntTable& table) {
  std::vector<int32_t> keys;
  for (IntTable::Iterator it(table, kHashtableIteratorNoRegister); const int32_t* key = it.NextKey();) {
    keys.push_back(*key);
  }
  return keys;
}

std::vector<int32_t> TableValues(const IntTable& table) {
  std::vector<int32_t> values;
  for (IntTable::Iterator it(table, kHashtableIteratorNoRegister); const int32_t* value = it.NextValue();) {
    values.push_back(*value);
  }
  return values;
}

// The ASSERT macros need a function returning void. A failed put ends Fill but not the calling
// test, which goes on with a partly filled table.
void Fill(IntTable& table, std::initializer_list<std::pair<int32_t, int32_t>> entries) {
  for (const auto& [key, value] : entries) ASSERT_EQ(table.PutValue(key, value), 0);
}

// Takes the iterator by reference and uses it up, so the result is what the walk still had ahead
// of it, and the caller's iterator is at its end afterwards.
std::vector<int32_t> Walk(IntTable::Iterator& it) {
  std::vector<int32_t> keys;
  while (const int32_t* key = it.NextKey()) keys.push_back(*key);
  return keys;
}

// The end is excluded: Range(0, 50) gives 0 to 49.
std::vector<int32_t> Range(int32_t first, int32_t end) {
  std::vector<int32_t> keys;
  for (int32_t key = first; key < end; ++key) keys.push_back(key);
  return keys;
}

// ---------------------------------------------------------------------------------------
// Storage, look-up and growth

TEST(HashtableTest, LookupsOnANewTableAllocateNothing) {
  const IntTable table;
  int32_t value = 5;
  EXPECT_FALSE(table.ContainsKey(1));
  EXPECT_EQ(table.GetValuePointer(1), nullptr);
  // A miss returns -1 and leaves the caller's variable alone, hence the unchanged 5 below.
  EXPECT_EQ(table.ReadValue(1, value), -1);
  EXPECT_EQ(value, 5);
  EXPECT_EQ(table.IndexOfKey(1), -1);
  EXPECT_FALSE(table.HasEntryArray());
  // The count reports the capacity the first put will allocate, so it is 7 even though no array
  // exists yet.
  EXPECT_EQ(table.GetBucketCount(), 7u);
}

TEST(HashtableTest, GrowsThroughPrimesKeepingInsertionOrder) {
  // Bucket count when the n-th distinct key arrives: 7, then GetNextPrime(2 × size).
  const uint32_t sizes[] = {7, 17, 37, 79, 163, 331, 673};
  IntTable table;
  std::vector<int32_t> keys;
  for (int32_t key = 0; key < 673; ++key) {
    // 100003 is prime and does not divide 7919, so keys below 673 cannot repeat after the
    // multiplication. Repeats would be replacements and would upset the expected growth points.
    const int32_t scattered = (key * 7919) % 100003;  // distinct, spread over buckets
    ASSERT_EQ(table.PutValue(scattered, key), 0);
    keys.push_back(scattered);
    // Finds the smallest size that still holds all entries so far. The seventh key fits in 7
    // buckets, while the eighth meets a full table and needs 17.
    const uint32_t* size = std::find_if(std::begin(sizes), std::end(sizes),
                                        [&](uint32_t s) { return s >= uint32_t(key) + 1; });
    ASSERT_EQ(table.GetBucketCount(), *size) << "at key " << key + 1;
  }
  EXPECT_EQ(table.GetBucketCount(), 673u);
  EXPECT_EQ(TableKeys(table), keys);
  for (int32_t i = 0; i < 673; ++i) EXPECT_EQ(*table.GetValuePointer(keys[i]), i);
  // All 673 buckets are in use, so this key doubles the size to 1346 and takes the next prime,
  // 1361.
  ASSERT_EQ(table.PutValue(-1, 0), 0);
  EXPECT_EQ(table.GetBucketCount(), 1361u);
}

TEST(HashtableTest, ReplacingInAFullTableKeepsPlaceAndHandsBackTheOldValue) {
  IntTable table;
  Fill(table, {{1, 10}, {2, 20}, {3, 30}, {4, 40}, {5, 50}, {6, 60}, {7, 70}});
  int32_t replaced = -9;
  bool wasPresent = false;
  ASSERT_EQ(table.PutValue(3, 33, &replaced, &wasPresent), 0);
  EXPECT_EQ(replaced, 30);
  EXPECT_TRUE(wasPresent);
  EXPECT_EQ(table.GetBucketCount(), 7u);  // full, but a replacement never grows
  EXPECT_EQ(TableKeys(table), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(table.GetNumItems(), 7u);

  // The marker is reset because a put of a new key must not write the replaced value. The presence
  // flag, in contrast, is written in both cases and turns false here.
  replaced = -9;
  ASSERT_EQ(table.PutValue(8, 80, &replaced, &wasPresent), 0);
  EXPECT_EQ(replaced, -9);
  EXPECT_FALSE(wasPresent);
}

TEST(HashtableTest, ReservedHashSharesBucketWithZero) {
  Hashtable<uint32_t, int32_t> wide;
  // 0xFFFFFFFF is not allowed as a hash and becomes 0, so this key and key 0 have equal hashes.
  // Only the key comparison keeps the two entries apart, and removing one must leave the other.
  ASSERT_EQ(wide.PutValue(0xFFFFFFFFu, 1), 0);
  ASSERT_EQ(wide.PutValue(0u, 2), 0);
  EXPECT_EQ((Hashtable<uint32_t, int32_t>::ComputeHash(0xFFFFFFFFu)), 0u);
  EXPECT_EQ(*wide.GetValuePointer(0xFFFFFFFFu), 1);
  EXPECT_EQ(*wide.GetValuePointer(0u), 2);
  EXPECT_EQ(wide.RemoveEntry(0xFFFFFFFFu), 0);
  EXPECT_TRUE(wide.ContainsKey(0u));

  Hashtable<int16_t, int32_t> narrow;
  // Sign extension turns -1 into the reserved 32-bit hash, so a 16-bit key runs into the same
  // special case.
  ASSERT_EQ(narrow.PutValue(int16_t(-1), 1), 0);
  ASSERT_EQ(narrow.PutValue(int16_t(0), 2), 0);
  EXPECT_EQ(*narrow.GetValuePointer(-1), 1);
  EXPECT_EQ(*narrow.GetValuePointer(0), 2);
}

TEST(HashtableTest, KeyHashesFollowTheKeyKind) {
  EXPECT_EQ((Hashtable<int16_t, int32_t>::ComputeHash(-2)), 0xFFFFFFFEu);  // sign-extended
  EXPECT_EQ((Hashtable<int8_t, int32_t>::ComputeHash(-2)), 0xFFFFFFFEu);
  EXPECT_EQ((Hashtable<uint16_t, int32_t>::ComputeHash(0xFFFE)), 0xFFFEu);  // zero-extended
  EXPECT_EQ((Hashtable<uint8_t, int32_t>::ComputeHash(200)), 200u);
  EXPECT_EQ((Hashtable<int32_t, int32_t>::ComputeHash(-5)), 0xFFFFFFFBu);
  EXPECT_EQ((Hashtable<const char*, int32_t>::ComputeHash("a")), 97u);  // the text's hash
  EXPECT_EQ((Hashtable<String, int32_t>::ComputeHash(String("a"))), 97u);
  EXPECT_EQ((Hashtable<String, int32_t>::ComputeHash(String())), 0u);
}

// A key type of a later subsystem: hashed by its own HashCode(), told apart by ==.
struct PairKey {
  int16_t a = 0, b = 0;
  // Different pairs can collide, and the table then relies on == to separate them. The hash alone
  // does not identify a key.
  int32_t HashCode() const { return a + 1009 * b; }
  bool operator==(const PairKey& other) const { return a == other.a && b == other.b; }
};

TEST(HashtableTest, KeyTypesWithAHashCodeMemberUseIt) {
  Hashtable<PairKey, int32_t> table;
  // 3 + 1009 × 2 = 2021.
  EXPECT_EQ((Hashtable<PairKey, int32_t>::ComputeHash({3, 2})), 2021u);
  ASSERT_EQ(table.PutValue({1009, 0}, 1), 0);  // both hash to 1009
  ASSERT_EQ(table.PutValue({0, 1}, 2), 0);
  EXPECT_EQ(*table.GetValuePointer({1009, 0}), 1);
  EXPECT_EQ(*table.GetValuePointer({0, 1}), 2);
  EXPECT_FALSE(table.ContainsKey({1, 1}));
}

TEST(HashtableTest, StringAndReferenceKeys) {
  Hashtable<String, int32_t> names;
  ASSERT_EQ(names.PutValue(String("alpha"), 1), 0);
  ASSERT_EQ(names.PutValue(String(), 2), 0);  // the empty name is a key too
  EXPECT_EQ(*names.GetValuePointer(String("alpha")), 1);
  EXPECT_EQ(*names.GetValuePointer(String("")), 2);

  // The counter is static and shared by the tests, so it is reset before being relied on.
  TrackedEntry::alive = 0;
  {
    Hashtable<TrackedEntryRef, bool> refs;
    const TrackedEntryRef one(new TrackedEntry(1));
    const TrackedEntryRef two(new TrackedEntry(2));
    ASSERT_EQ(refs.PutValue(one, true), 0);
    ASSERT_EQ(refs.PutValue(two, false), 0);
    EXPECT_TRUE(refs.ContainsKey(TrackedEntryRef(one.GetItem(), false)));  // same object
    EXPECT_EQ(refs.RemoveEntry(two), 0);
    EXPECT_EQ(refs.GetNumItems(), 1u);
  }
  // Checked after the scope closes, when the table's own references must be gone along with the
  // two local ones.
  EXPECT_EQ(TrackedEntry::alive, 0);
}

// The keys are themselves pointers, so the callback receives pointers to pointers. strcmp promises
// only a sign, which is reduced here to -1, 0 or 1.
int32_t CompareTexts(const char* const* a, const char* const* b, void*) {
  const int result = std::strcmp(*a, *b);
  return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

TEST(HashtableTest, TextPointersAreKeysByAddressUnlessACompareFunctionIsSet) {
  // Separate arrays guarantee separate addresses, while two equal string literals could share one.
  char first[] = "name";
  char second[] = "name";
  Hashtable<const char*, int32_t> table;
  ASSERT_EQ(table.PutValue(first, 1), 0);
  ASSERT_EQ(table.PutValue(second, 2), 0);  // same bucket, different key
  EXPECT_EQ(table.GetNumItems(), 2u);
  char third[] = "name";
  EXPECT_FALSE(table.ContainsKey(third));

  // The hash already comes from the text, so the third array leads to the right bucket without the
  // function. The function then makes equal text count as an equal key, whatever its address.
  table.SetKeyCompareFunction(CompareTexts);
  EXPECT_TRUE(table.ContainsKey(third));
}

// Gives only 0 or 1 and so defines no order; it serves to test keys for equality, not to sort
// them. Keys it calls equal should also hash alike, because the table consults it only among equal
// hashes.
int32_t SameLastDigit(const int32_t* a, const int32_t* b, void*) { return *a % 10 == *b % 10 ? 0 : 1; }

TEST(HashtableTest, KeyCompareFunctionRefinesOnlyEqualHashes) {
  IntTable table;
  table.SetKeyCompareFunction(SameLastDigit);
  ASSERT_EQ(table.PutValue(3, 1), 0);
  ASSERT_EQ(table.PutValue(13, 2), 0);  // "equal" to 3 by the function, but another hash
  EXPECT_EQ(table.GetNumItems(), 2u);
  EXPECT_EQ(*table.GetValuePointer(3), 1);
  EXPECT_EQ(*table.GetValuePointer(13), 2);
}

TEST(HashtableTest, BucketChainsSurviveRemovalOfTheirHead) {
  // In a table of 17 buckets, keys k, k + 17, k + 34 … share one bucket.
  IntTable table(17);
  // All four leave remainder 5 when divided by 17, so they form one chain.
  const int32_t chain[] = {5, 22, 39, 56};
  for (int32_t key : chain) ASSERT_EQ(table.PutValue(key, key), 0);
  ASSERT_EQ(table.PutValue(6, 6), 0);  // the neighbouring bucket
  // The bucket must pass to the next member of the chain. If it were simply marked empty, 22, 39
  // and 56 would become unreachable.
  ASSERT_EQ(table.RemoveEntry(5), 0);  // the chain's head
  for (int32_t key : {22, 39, 56, 6}) EXPECT_TRUE(table.ContainsKey(key)) << key;
  EXPECT_EQ(table.RemoveEntry(39), 0);  // a middle member
  EXPECT_EQ(table.RemoveEntry(22), 0);
  EXPECT_EQ(table.RemoveEntry(56), 0);  // the last member: the bucket is empty
  EXPECT_FALSE(table.ContainsKey(56));
  EXPECT_TRUE(table.ContainsKey(6));
  // 73 = 4 × 17 + 5, so it goes into the bucket that was just emptied. Key 6 was never removed and
  // therefore stays ahead of it in the order.
  ASSERT_EQ(table.PutValue(73, 73), 0);  // same bucket again
  EXPECT_EQ(TableKeys(table), (std::vector<int32_t>{6, 73}));
}

// The fixed seed makes the run repeatable, so a failing step fails again at the same place.
TEST(HashtableTest, RandomOperationsAgreeWithAReferenceModel) {
  // std::map holds the contents and std::list the expected order; keys crowd a small
  // range, so chains, designation swaps, removals and growth all mix.
  std::mt19937 random(2024);
  IntTable table;
  std::map<int32_t, int32_t> contents;
  std::list<int32_t> order;
  for (int step = 0; step < 20000; ++step) {
    // Only 300 different keys exist, 0 to 2093 in steps of 7, so puts often replace and removals
    // often find something.
    const int32_t key = int32_t(random() % 300) * 7;
    const uint32_t action = random() % 10;
    // Six in ten steps put, three remove and one only looks up, so the table tends to fill while
    // still losing entries.
    if (action < 6) {
      const int32_t value = int32_t(random());
      ASSERT_EQ(table.PutValue(key, value), 0);
      // Must run before the map is written, since the map then holds the key in either case. An
      // existing key is not appended again because a replacement keeps its place.
      if (contents.count(key) == 0) order.push_back(key);
      contents[key] = value;
    } else if (action < 9) {
      int32_t removed = 0;
      // Removing an absent key must return -1, so the model is asked before it is changed.
      const int32_t expected = contents.count(key) ? 0 : -1;
      ASSERT_EQ(table.RemoveEntry(key, &removed), expected);
      if (expected == 0) {
        EXPECT_EQ(removed, contents[key]);
        contents.erase(key);
        order.remove(key);
      }
    } else {
      ASSERT_EQ(table.ContainsKey(key), contents.count(key) == 1);
    }
    // Step 0 and the even thousands release the array, the odd thousands keep it, so later puts
    // run on both fresh and reused arrays.
    if (step % 1000 == 0) table.Clear(step % 2000 == 0);
    if (step % 1000 == 0) {
      contents.clear();
      order.clear();
    }
  }
  EXPECT_EQ(table.GetNumItems(), contents.size());
  EXPECT_EQ(TableKeys(table), std::vector<int32_t>(order.begin(), order.end()));
  for (const auto& [key, value] : contents) EXPECT_EQ(*table.GetValuePointer(key), value);
}

TEST(HashtableTest, GetOrPutPutsTheDefaultOnce) {
  IntTable table;
  // The pointer leads into the table, so writing 41 through it changes the stored value, and the
  // later default of 99 is ignored. Do not hold such a pointer across a put that may grow the
  // table.
  int32_t* value = table.GetOrPut(4, 40);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(*value, 40);
  *value = 41;
  EXPECT_EQ(*table.GetOrPut(4, 99), 41);
  EXPECT_EQ(table.GetNumItems(), 1u);
}

TEST(HashtableTest, GrowTableOnlyEverRaisesTheBucketCount) {
  IntTable table;
  Fill(table, {{3, 30}, {1, 10}, {2, 20}});
  EXPECT_EQ(table.GrowTable(7), 0);
  EXPECT_EQ(table.GetBucketCount(), 7u);
  // A request is raised to a prime, so 100 becomes 101. The entries must keep both their order and
  // their values while moving to the new array.
  EXPECT_EQ(table.GrowTable(100), 0);
  EXPECT_EQ(table.GetBucketCount(), 101u);
  EXPECT_EQ(TableKeys(table), (std::vector<int32_t>{3, 1, 2}));
  EXPECT_EQ(TableValues(table), (std::vector<int32_t>{30, 10, 20}));

  IntTable empty;
  ASSERT_EQ(empty.PutValue(1, 1), 0);
  ASSERT_EQ(empty.RemoveEntry(1), 0);
  // The table is empty but still owns its array from the earlier put. Growing it only records the
  // new capacity, 14 raised to 17, since there is nothing to move.
  EXPECT_EQ(empty.GrowTable(14), 0);
  EXPECT_EQ(empty.GetBucketCount(), 17u);
  EXPECT_FALSE(empty.HasEntryArray());  // released; the next put allocates 17
  ASSERT_EQ(empty.PutValue(2, 2), 0);
  EXPECT_EQ(empty.GetBucketCount(), 17u);
}

TEST(HashtableTest, OutOfMemoryDuringGrowthChangesNothing) {
  LogCapture capture;
  IntTable table;
  // Seven keys fill the initial array, so key 8 cannot go in without growth.
  Fill(table, {{7, 0}, {6, 1}, {5, 2}, {4, 3}, {3, 4}, {2, 5}, {1, 6}});
  // Registered before the failures, so the walk at the end shows that a failed growth did not
  // disturb its position either.
  IntTable::Iterator it(table);
  ASSERT_EQ(*it.NextKey(), 7);
  {
    // The guard sits in a block of its own, so the failure is limited to this put and the next
    // attempt arms a new one.
    FailureGuard guard(1);
    EXPECT_EQ(table.PutValue(8, 7), -1);
  }
  {
    FailureGuard guard(1);
    EXPECT_EQ(table.GetOrPut(8), nullptr);
  }
  ASSERT_EQ(capture.lines.size(), 2u);
  // The whole line is compared, location text included, so changing that text breaks this test.
  EXPECT_EQ(capture.lines[0], "ERROR--OUT OF MEMORY!  (..\\..\\msgkit\\util/Hashtable:780)");
  EXPECT_EQ(table.GetBucketCount(), 7u);
  EXPECT_FALSE(table.ContainsKey(8));
  EXPECT_EQ(TableKeys(table), (std::vector<int32_t>{7, 6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(Walk(it), (std::vector<int32_t>{6, 5, 4, 3, 2, 1}));

  // Covers the other allocation, that of the first array. The failed put must leave the table as
  // it was, without an array, so that the next put can request one again.
  IntTable fresh;
  {
    FailureGuard guard(1);
    EXPECT_EQ(fresh.PutValue(1, 1), -1);
  }
  EXPECT_FALSE(fresh.HasEntryArray());
  EXPECT_EQ(fresh.PutValue(1, 1), 0);  // tries again
}

// A dropped table's array may be handed to the next table of the same size: it must come
// back with fresh entries, and an injected failure must still hit the array request.
TEST(HashtableTest, ArrayOfADroppedTableComesBackFreshAndFailuresStillHit) {
  using TextTable = Hashtable<int32_t, std::string>;
  {
    TextTable first;
    // Seven long strings fill the initial array, so an entry handed on without being reset would
    // show its old text.
    for (int32_t key = 0; key < 7; ++key) ASSERT_EQ(first.PutValue(key, std::string(40, 'x')), 0);
  }
  TextTable second;
  {
    FailureGuard guard(1);
    EXPECT_EQ(second.PutValue(1, "one"), -1);
  }
  EXPECT_FALSE(second.HasEntryArray());
  ASSERT_EQ(second.PutValue(1, "one"), 0);
  EXPECT_EQ(second.GetNumItems(), 1u);
  for (int32_t key = 2; key < 7; ++key) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(second.ContainsKey(key));
    // With no default given, the new entry must hold an empty string and not the forty letters of
    // the dropped table.
    const std::string* fresh = second.GetOrPut(key);
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->empty());
  }
}

TEST(HashtableTest, PuttingAValueOfTheTableItselfSurvivesGrowth) {
  // The growth frees the array the argument lives in; under ASan a stale reference crashes.
  Hashtable<int32_t, std::string> table;
  for (int32_t key = 0; key < 7; ++key) ASSERT_EQ(table.PutValue(key, std::string(40, char('a' + key))), 0);
  // The argument refers to a value inside this full table, so the put grows it. The value has to
  // be saved before the old array is freed; key 3 holds the letter 'a' + 3, which is 'd'.
  ASSERT_EQ(table.PutValue(7, *table.GetValuePointer(3)), 0);
  EXPECT_EQ(*table.GetValuePointer(7), std::string(40, 'd'));
  EXPECT_EQ(table.GetBucketCount(), 17u);
}

// ---------------------------------------------------------------------------------------
// Order, moves and sorting

TEST(HashtableTest, IndicesAndEntriesAtIndicesAreInverse) {
  IntTable table;
  Fill(table, {{50, 0}, {40, 1}, {30, 2}, {20, 3}, {10, 4}});
  for (uint32_t i = 0; i < 5; ++i) {
    const IntTable::Entry* entry = table.GetEntryAt(i);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetValue(), int32_t(i));
    EXPECT_EQ(table.IndexOfKey(entry->GetKey()), int32_t(i));
  }
  // Index 5 is one past the last entry and gives null. The form with an output argument returns -1
  // instead and leaves the variable as it was.
  EXPECT_EQ(table.GetEntryAt(5), nullptr);
  EXPECT_EQ(table.GetKeyAt(5), nullptr);
  int32_t key = -1;
  EXPECT_EQ(table.GetKeyAt(5, key), -1);
  EXPECT_EQ(key, -1);
  EXPECT_EQ(table.GetKeyAt(4, key), 0);
  EXPECT_EQ(key, 10);
  EXPECT_EQ(table.IndexOfKey(99), -1);
  EXPECT_EQ(*table.GetFirstKey(), 50);
  EXPECT_EQ(*table.GetFirstValue(), 0);
  EXPECT_EQ(*table.GetLastKey(), 10);
  EXPECT_TRUE(table.ContainsValue(3));
  EXPECT_FALSE(table.ContainsValue(7));
}

TEST(HashtableTest, MovesRelinkOnlyTheOrder) {
  struct Row {
    const char* name;
    // Lambdas without captures convert to this plain function pointer, so each row can carry its
    // own move.
    int32_t (*move)(IntTable&);
    int32_t result;
    std::vector<int32_t> order;
  };
  const Row rows[] = {
      {"BeforeOther", [](IntTable& t) { return t.MoveEntryBefore(4, 2); }, 0, {1, 4, 2, 3}},
      {"BeforeHead", [](IntTable& t) { return t.MoveEntryBefore(3, 1); }, 0, {3, 1, 2, 4}},
      {"AlreadyBefore", [](IntTable& t) { return t.MoveEntryBefore(2, 3); }, 0, {1, 2, 3, 4}},
      {"AfterOther", [](IntTable& t) { return t.MoveEntryAfter(1, 3); }, 0, {2, 3, 1, 4}},
      {"AfterTail", [](IntTable& t) { return t.MoveEntryAfter(2, 4); }, 0, {1, 3, 4, 2}},
      {"AlreadyAfter", [](IntTable& t) { return t.MoveEntryAfter(3, 2); }, 0, {1, 2, 3, 4}},
      {"BeforeItself", [](IntTable& t) { return t.MoveEntryBefore(2, 2); }, -1, {1, 2, 3, 4}},
      {"AfterItself", [](IntTable& t) { return t.MoveEntryAfter(2, 2); }, -1, {1, 2, 3, 4}},
      {"AbsentKey", [](IntTable& t) { return t.MoveEntryBefore(9, 2); }, -1, {1, 2, 3, 4}},
      {"AbsentOther", [](IntTable& t) { return t.MoveEntryAfter(2, 9); }, -1, {1, 2, 3, 4}},
      {"ToFront", [](IntTable& t) { return t.MoveToFront(3); }, 0, {3, 1, 2, 4}},
      {"HeadToFront", [](IntTable& t) { return t.MoveToFront(1); }, 0, {1, 2, 3, 4}},
      {"ToBack", [](IntTable& t) { return t.MoveToBack(2); }, 0, {1, 3, 4, 2}},
      {"TailToBack", [](IntTable& t) { return t.MoveToBack(4); }, 0, {1, 2, 3, 4}},
      {"AbsentToFront", [](IntTable& t) { return t.MoveToFront(9); }, -1, {1, 2, 3, 4}},
  };
  // A new table for each row keeps one move from affecting the next. A move whose goal already
  // holds succeeds with 0, while an absent key or a move relative to itself returns -1; both leave
  // the order alone.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    IntTable table;
    Fill(table, {{1, 1}, {2, 2}, {3, 3}, {4, 4}});
    EXPECT_EQ(row.move(table), row.result);
    EXPECT_EQ(TableKeys(table), row.order);
    // Moves may change only the order, so each key must still be found through its bucket with its
    // own value.
    for (int32_t key = 1; key <= 4; ++key) EXPECT_EQ(*table.GetValuePointer(key), key);
  }
  IntTable empty;
  EXPECT_EQ(empty.MoveToBack(1), -1);
}

TEST(HashtableTest, SortEntriesIsStableAndValuesDecide) {
  IntTable table;
  Fill(table, {{5, 2}, {1, 1}, {4, 2}, {2, 0}, {3, 1}});
  // With neither function there is nothing to compare by, so the sort is refused and the order
  // stays.
  EXPECT_EQ(table.SortEntries(nullptr, nullptr), -1);
  EXPECT_EQ(TableKeys(table), (std::vector<int32_t>{5, 1, 4, 2, 3}));
  // The value function decides alone when both are given. Keys 5 and 4 both hold 2 and stay in
  // that order, whereas using keys to break the tie would put 4 first.
  EXPECT_EQ(table.SortEntries(CompareInt32Values, CompareInt32Values), 0);
  EXPECT_EQ(TableKeys(table), (std::vector<int32_t>{2, 1, 3, 5, 4}));  // by value, ties kept
  table.SortByKey(CompareInt32Values);
  EXPECT_EQ(TableKeys(table), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  // The same values now give 4 before 5, because ties keep the order left by the preceding sort by
  // key.
  EXPECT_EQ(table.SortByValue(CompareInt32Values), 0);
  EXPECT_EQ(TableKeys(table), (std::vector<int32_t>{2, 1, 3, 4, 5}));

  IntTable empty;
  EXPECT_EQ(empty.SortEntries(CompareInt32Values, nullptr), 0);
}

TEST(HashtableTest, SortAgreesWithStableSortOnManyEntries) {
  std::mt19937 random(99);
  for (uint32_t size : {1u, 2u, 3u, 7u, 8u, 100u, 1000u}) {
    SCOPED_TRACE(size);
    IntTable table;
    std::vector<std::pair<int32_t, int32_t>> expected;  // (value, key) in insertion order
    for (uint32_t i = 0; i < size; ++i) {
      const int32_t key = int32_t(i * 31 + 7);
      // Only ten different values occur, so the larger tables hold many ties and an unstable sort
      // would show.
      const int32_t value = int32_t(random() % 10);
      ASSERT_EQ(table.PutValue(key, value), 0);
      expected.emplace_back(value, key);
    }
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    ASSERT_EQ(table.SortByValue(CompareInt32Values), 0);
    std::vector<int32_t> keys;
    for (const auto& pair : expected) keys.push_back(pair.second);
    EXPECT_EQ(TableKeys(table), keys);
    // Sorting relinks the list, so the stored tail must be brought up to date too, not just the
    // links between entries.
    EXPECT_EQ(*table.GetLastKey(), keys.back());
    for (const auto& [value, key] : expected) EXPECT_EQ(*table.GetValuePointer(key), value);
  }
}

TEST(HashtableTest, AutoSortByKeyPlacesNewKeys) {
  IntTable table;
  table.SetKeyCompareFunction(CompareInt32Values);
  Fill(table, {{5, 0}, {1, 0}, {9, 0}});
  // The three keys were put before the mode was set, in the order 5, 1, 9. Passing true sorts them
  // at once, so later keys are placed into an ordered list.
  table.SetAutoSortMode(kAutoSortByKey, true);
  EXPECT_EQ(TableKeys(table), (std::vector<int32_t>{1, 5, 9}));
  Fill(table, {{0, 0}, {10, 0}, {6, 0}, {9, 1}});
  EXPECT_EQ(TableKeys(table), (std::vector<int32_t>{0, 1, 5, 6, 9, 10}));
  // The explicit move leaves the list out of key order, and the table does not sort it again on
  // its own.
  ASSERT_EQ(table.MoveToBack(0), 0);  // moves ignore the mode
  EXPECT_EQ(TableKeys(table), (std::vector<int32_t>{1, 5, 6, 9, 10, 0}));
}

// Orders by the value's tens digit, so values 20 and 25 tie: equal entries keep order.
int32_t CompareTens(const int32_t* a, const int32_t* b, void*) {
  const int32_t left = *a / 10, right = *b / 10;
  return CompareInt32Values(&left, &right, nullptr);
}

TEST(HashtableTest, AutoSortByValueInsertsAfterEqualValues) {
  IntTable table;
  table.SetValueCompareFunction(CompareTens);
  table.SetAutoSortMode(kAutoSortByValue);
  // 10 goes before 20, and 30 after both. 25 ties with 20 and lands behind key 1 but ahead of key
  // 3, while 5 becomes the head and 99 the tail.
  Fill(table, {{1, 20}, {2, 10}, {3, 30}, {4, 25}, {5, 5}, {6, 99}});
  EXPECT_EQ(TableKeys(table), (std::vector<int32_t>{5, 2, 1, 4, 3, 6}));
}

TEST(HashtableTest, AutoSortByValueReplacesEntriesAtTheirNewPlace) {
  struct Row {
    const char* name;
    int32_t key, value;
    std::vector<int32_t> order;
  };
  // Start: keys 1..5 with values 10, 20, 30, 40, 50.
  const Row rows[] = {
      {"BelowAllGoesToHead", 4, 5, {4, 1, 2, 3, 5}},
      {"BackwardsStopsAfterEqual", 4, 25, {1, 2, 4, 3, 5}},  // 25 ties 20: after it
      {"AboveAllGoesToTail", 2, 70, {1, 3, 4, 5, 2}},
      {"ForwardsStopsBeforeEqual", 2, 45, {1, 3, 2, 4, 5}},  // 45 ties 40: just before it
      {"StaysWhenInOrder", 3, 35, {1, 2, 3, 4, 5}},
      {"TieWithPredecessorStays", 3, 20, {1, 2, 3, 4, 5}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    IntTable table;
    table.SetValueCompareFunction(CompareTens);
    table.SetAutoSortMode(kAutoSortByValue);
    Fill(table, {{1, 10}, {2, 20}, {3, 30}, {4, 40}, {5, 50}});
    // The entry moves only when its new value is out of order with a neighbour. Going back it
    // passes larger values and stops behind an equal one; going forward it passes smaller values
    // and stops in front of an equal one.
    ASSERT_EQ(table.PutValue(row.key, row.value), 0);
    EXPECT_EQ(TableKeys(table), row.order);
    EXPECT_EQ(*table.GetValuePointer(row.key), row.value);
  }
}

TEST(HashtableTest, ReplacingUnderAutoSortByKeyNeverMoves) {
  IntTable table;
  table.SetKeyCompareFunction(CompareInt32Values);
  // The value function is set as well, so a table that consulted it would send key 1 to the tail
  // once its value is 99. In key mode it must not be used for placing.
  table.SetValueCompareFunction(CompareInt32Values);
  table.SetAutoSortMode(kAutoSortByKey);
  Fill(table, {{1, 10}, {2, 20}, {3, 30}});
  ASSERT_EQ(table.PutValue(1, 99), 0);
  EXPECT_EQ(TableKeys(table), (std::vector<int32_t>{1, 2, 3}));
}

// ---------------------------------------------------------------------------------------
// Removal, clearing, copying and swapping

TEST(HashtableTest, RemoveEntryHandsOverTheValueAndReleasesItAtOnce) {
  TrackedEntry::alive = 0;
  Hashtable<int32_t, TrackedEntryRef> table;
  for (int32_t key = 0; key < 3; ++key) ASSERT_EQ(table.PutValue(key, TrackedEntryRef(new TrackedEntry(key))), 0);
  TrackedEntryRef out(new TrackedEntry(-1));
  // A failed removal must not clear or overwrite the output reference.
  EXPECT_EQ(table.RemoveEntry(7, &out), -1);
  EXPECT_EQ(out->id, -1);  // untouched
  EXPECT_EQ(table.RemoveEntry(1, &out), 0);
  EXPECT_EQ(out->id, 1);
  EXPECT_EQ(TrackedEntry::alive, 3);  // -1 released by the assignment; 1 lives in `out`
  EXPECT_EQ(table.RemoveEntry(0), 0);
  EXPECT_EQ(TrackedEntry::alive, 2);  // released by the removal, not by a later reuse

  Hashtable<int32_t, TrackedEntryRef> empty;
  EXPECT_EQ(empty.RemoveEntry(1, &out), -1);
  EXPECT_EQ(out->id, 1);
}

TEST(HashtableTest, ClearWithoutReleaseKeepsTheArrayForRefilling) {
  TrackedEntry::alive = 0;
  Hashtable<int32_t, TrackedEntryRef> table;
  // Twenty entries grow the table from 7 through 17 to 37 buckets, the capacity the refill below
  // depends on.
  for (int32_t key = 0; key < 20; ++key) ASSERT_EQ(table.PutValue(key, TrackedEntryRef(new TrackedEntry)), 0);
  Hashtable<int32_t, TrackedEntryRef>::Iterator walking(table);
  ASSERT_NE(walking.NextKey(), nullptr);
  // The values are dropped at once although the array stays, so no reference waits for its entry
  // to be reused. The iterator in mid-walk has to be moved to its end.
  table.Clear(false);
  EXPECT_EQ(TrackedEntry::alive, 0);
  EXPECT_EQ(walking.NextKey(), nullptr);
  EXPECT_EQ(walking.NextValue(), nullptr);
  EXPECT_EQ(walking.CurrentKey(), nullptr);
  EXPECT_FALSE(walking.HasMoreEntries());
  // Armed until the test ends. Thirty-seven puts must fit into the kept array, since any request
  // for a new one would fail and show up as -1.
  FailureGuard guard(1);
  for (int32_t key = 0; key < 37; ++key) ASSERT_EQ(table.PutValue(key, TrackedEntryRef()), 0);
  EXPECT_EQ(table.GetBucketCount(), 37u);
}

TEST(HashtableTest, ClearWithReleaseReturnsToTheInitialCapacity) {
  IntTable table;
  for (int32_t key = 0; key < 20; ++key) ASSERT_EQ(table.PutValue(key, key), 0);
  EXPECT_EQ(table.GetBucketCount(), 37u);
  // In contrast to Clear(false), this gives the array back, and the count falls from 37 to the
  // initial 7.
  table.Clear(true);
  EXPECT_EQ(table.GetBucketCount(), 7u);
  EXPECT_FALSE(table.HasEntryArray());
  {
    FailureGuard guard(1);  // the next put allocates again
    EXPECT_EQ(table.PutValue(1, 1), -1);
  }
  ASSERT_EQ(table.PutValue(1, 1), 0);
  EXPECT_EQ(table.GetBucketCount(), 7u);
}

TEST(HashtableTest, DestroyingATableDetachesItsIterators) {
  auto table = std::make_unique<IntTable>();
  Fill(*table, {{1, 1}, {2, 2}});
  IntTable::Iterator it(*table);
  IntTable::Iterator backwards(*table, kHashtableIteratorBackwards);
  // The table goes first while both iterators still exist. It has to detach them, or their next
  // step would read freed entries.
  table.reset();
  EXPECT_EQ(it.NextKey(), nullptr);
  EXPECT_EQ(backwards.NextValue(), nullptr);
  EXPECT_FALSE(it.HasMoreEntries());
}  // the iterators' destructors touch nothing

TEST(HashtableTest, CopyFromKeepsTheTargetsOwnSettings) {
  IntTable source;
  Fill(source, {{3, 1}, {1, 2}, {2, 3}});
  IntTable sorted;
  sorted.SetKeyCompareFunction(CompareInt32Values);
  sorted.SetAutoSortMode(kAutoSortByKey);
  Fill(sorted, {{9, 9}});
  // The target drops key 9 and receives the source's entries, but keeps its own compare function
  // and sort mode. The source order 3, 1, 2 therefore becomes 1, 2, 3.
  sorted = source;
  EXPECT_EQ(TableKeys(sorted), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(sorted.GetKeyCompareFunction(), &CompareInt32Values);
  EXPECT_FALSE(sorted.ContainsKey(9));
  const IntTable& self = sorted;
  sorted = self;  // copying onto itself changes nothing
  EXPECT_EQ(TableKeys(sorted), (std::vector<int32_t>{1, 2, 3}));

  // Without a sort mode the target keeps the source's order, in contrast to the sorted table
  // above.
  IntTable plain;
  plain.CopyFrom(source);
  EXPECT_EQ(TableKeys(plain), (std::vector<int32_t>{3, 1, 2}));
  EXPECT_EQ(TableValues(plain), (std::vector<int32_t>{1, 2, 3}));
}

TEST(HashtableTest, CopyConstructionTakesTheSourcesSettings) {
  IntTable source(3);
  source.SetKeyCompareFunction(CompareInt32Values);
  source.SetAutoSortMode(kAutoSortByKey);
  for (int32_t key : {5, 1, 4, 2}) ASSERT_EQ(source.PutValue(key, key * 10), 0);
  EXPECT_EQ(source.GetBucketCount(), 7u);  // 3, then GetNextPrime(6)
  // A new table has no settings of its own to keep, so it takes over the compare function and the
  // mode. The initial capacity of 3 and the grown bucket count of 7 are carried over as separate
  // values.
  const IntTable copy(source);
  EXPECT_EQ(copy.GetInitialCapacity(), 3u);
  EXPECT_EQ(copy.GetBucketCount(), 7u);
  EXPECT_EQ(copy.GetAutoSortMode(), kAutoSortByKey);
  EXPECT_EQ(TableKeys(copy), (std::vector<int32_t>{1, 2, 4, 5}));
  EXPECT_EQ(TableValues(copy), (std::vector<int32_t>{10, 20, 40, 50}));
}

TEST(HashtableTest, SwapContentsTakesTheIteratorsAlong) {
  // A capacity of 5 differs from the default 7, so the checks after the swap can tell whose
  // initial capacity is whose. It stays with the object while the entries change places.
  auto first = std::make_unique<IntTable>(5);
  IntTable second;
  Fill(*first, {{1, 1}, {2, 2}, {3, 3}});
  Fill(second, {{7, 7}, {8, 8}});
  IntTable::Iterator onFirst(*first);
  IntTable::Iterator onSecond(second);
  ASSERT_EQ(*onFirst.NextKey(), 1);
  ASSERT_EQ(*onSecond.NextKey(), 7);
  first->SwapContents(second);
  EXPECT_EQ(TableKeys(second), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(first->GetInitialCapacity(), 5u);
  EXPECT_EQ(second.GetInitialCapacity(), 7u);
  // Key 2 is what onFirst would return next, so this removal through second must advance it to 3.
  // That works only if the iterator's registration moved with the entries.
  ASSERT_EQ(second.RemoveEntry(2), 0);  // the iterator is on second's list now
  EXPECT_EQ(Walk(onFirst), std::vector<int32_t>{3});
  EXPECT_EQ(Walk(onSecond), std::vector<int32_t>{8});
  first.reset();  // detaches onSecond; onFirst still walks second
  EXPECT_EQ(onSecond.NextKey(), nullptr);
}

// ---------------------------------------------------------------------------------------
// Iterators

TEST(HashtableTest, RemovingEachReturnedKeyVisitsEveryKeyOnce) {
  for (uint32_t flags : {0u, kHashtableIteratorBackwards}) {
    SCOPED_TRACE(flags);
    IntTable table;
    for (int32_t key = 0; key < 50; ++key) ASSERT_EQ(table.PutValue(key, key), 0);
    std::vector<int32_t> seen;
    // NextKey has already stepped on when it returns, so removing the returned entry does not stop
    // the walk. The key pointer leads into that entry and must not be used after the removal.
    for (IntTable::Iterator it(table, flags); const int32_t* key = it.NextKey();) {
      seen.push_back(*key);
      ASSERT_EQ(table.RemoveEntry(*key), 0);
    }
    std::vector<int32_t> expected = Range(0, 50);
    if (flags) std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(table.IsEmpty());
  }
}

TEST(HashtableTest, RemovingTheNextEntryNeitherSkipsNorRepeats) {
  struct Row {
    const char* name;
    int32_t removed;  // removed after the walk has returned key 2
    std::vector<int32_t> rest;
  };
  const Row rows[] = {
      {"EntryUnderTheCursor", 3, {4, 5}},
      {"EntryJustReturned", 2, {3, 4, 5}},
      {"EntryBehindTheCursor", 1, {3, 4, 5}},
      {"EntryAhead", 4, {3, 5}},
      {"Tail", 5, {3, 4}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    IntTable table;
    Fill(table, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}});
    IntTable::Iterator it(table);
    ASSERT_EQ(*it.NextKey(), 1);
    // NextKey returns an entry and moves past it, so the cursor now stands on 3.
    ASSERT_EQ(*it.NextKey(), 2);
    // When 3 goes, the cursor must pass to 4 and not return it twice or jump to 5. The other rows
    // remove entries away from the cursor, which must stay on 3.
    ASSERT_EQ(table.RemoveEntry(row.removed), 0);
    EXPECT_EQ(Walk(it), row.rest);
  }
}

TEST(HashtableTest, KeyAndValuePositionsMoveIndependently) {
  IntTable table;
  Fill(table, {{1, 10}, {2, 20}, {3, 30}});
  IntTable::Iterator it(table);
  ASSERT_EQ(*it.NextKey(), 1);
  ASSERT_EQ(*it.NextKey(), 2);
  EXPECT_EQ(*it.CurrentKey(), 3);
  // The two NextKey calls moved only the key position, so the value position is still at the first
  // entry.
  EXPECT_EQ(*it.CurrentValue(), 10);
  // The value position has to move on to the entry of key 2, while the key position stays on 3.
  ASSERT_EQ(table.RemoveEntry(1), 0);  // only the value position stood there
  EXPECT_EQ(*it.NextValue(), 20);
  int32_t key = 0, value = 0;
  // Key and value match here only because the NextValue call has brought both positions to the
  // third entry. The call reads each position separately and then advances both.
  EXPECT_EQ(it.GetNextKeyAndValue(key, value), 0);
  EXPECT_EQ(key, 3);
  EXPECT_EQ(value, 30);
  EXPECT_EQ(it.GetNextKeyAndValue(key, value), -1);
  EXPECT_EQ(it.GetNextValue(value), -1);
}

TEST(HashtableTest, ValuesCanBeChangedThroughTheIterator) {
  IntTable table;
  Fill(table, {{1, 10}, {2, 20}});
  IntTable::Iterator it = table.MakeIterator();
  // The pointer form gives access to the stored entries: the value may be changed in place, while
  // the key is const because altering it would leave the entry in the wrong bucket.
  const int32_t* key = nullptr;
  int32_t* value = nullptr;
  while (it.GetNextKeyAndValue(key, value) == 0) *value += *key;
  EXPECT_EQ(TableValues(table), (std::vector<int32_t>{11, 22}));
}

TEST(HashtableTest, AWalkSeesEntriesAppendedAheadOfItOnly) {
  IntTable table;
  IntTable::Iterator onEmpty(table);
  Fill(table, {{1, 1}, {2, 2}});
  EXPECT_EQ(onEmpty.NextKey(), nullptr);  // made on an empty table: at its end
  IntTable::Iterator it(table);
  ASSERT_EQ(*it.NextKey(), 1);
  Fill(table, {{3, 3}});
  // Key 3 was appended ahead of the walk, but now stands in a part already passed, so the walk
  // misses it and returns 2 and 4.
  ASSERT_EQ(table.MoveToFront(3), 0);  // now behind the walk
  Fill(table, {{4, 4}});
  EXPECT_EQ(Walk(it), (std::vector<int32_t>{2, 4}));
  Fill(table, {{5, 5}});
  EXPECT_EQ(it.NextKey(), nullptr);  // a walk at its end stays there
}

TEST(HashtableTest, MovingTheEntryUnderTheCursorContinuesWithItsFollower) {
  IntTable table;
  Fill(table, {{1, 1}, {2, 2}, {3, 3}, {4, 4}});
  IntTable::Iterator it(table);
  ASSERT_EQ(*it.NextKey(), 1);
  // The cursor passes to 3 before the entry is relinked. The walk then meets 2 again at the tail;
  // had the cursor gone along with 2, keys 3 and 4 would have been skipped.
  ASSERT_EQ(table.MoveToBack(2), 0);  // the entry the walk would return next
  EXPECT_EQ(Walk(it), (std::vector<int32_t>{3, 4, 2}));
}

TEST(HashtableTest, IteratorsFollowTheirEntriesThroughGrowthAndSorting) {
  IntTable table;
  // Values fall as keys rise, so the later sort by value reverses the order exactly.
  for (int32_t key = 0; key < 7; ++key) ASSERT_EQ(table.PutValue(key, 100 - key), 0);
  IntTable::Iterator forwards(table);
  IntTable::Iterator backwards(table, kHashtableIteratorBackwards);
  for (int i = 0; i < 3; ++i) ASSERT_NE(forwards.NextKey(), nullptr);
  ASSERT_EQ(*backwards.NextKey(), 6);
  // Growth moves the entries to a new array, going from 7 through 17 and 37 to 79 buckets, and
  // both iterators must be pointed at their entries there. The new keys go behind 6, out of reach
  // of the backward walk.
  for (int32_t key = 7; key < 40; ++key) ASSERT_EQ(table.PutValue(key, 100 - key), 0);
  EXPECT_EQ(table.GetBucketCount(), 79u);
  EXPECT_EQ(*forwards.CurrentKey(), 3);
  EXPECT_EQ(*forwards.CurrentValue(), 100);  // never stepped: still on the head's value
  EXPECT_EQ(Walk(backwards), (std::vector<int32_t>{5, 4, 3, 2, 1, 0}));
  // The iterator stays with key 3 and not with its place in the list. After the reversal 3 is
  // followed by 2, 1 and 0, which is what remains of the walk.
  ASSERT_EQ(table.SortByValue(CompareInt32Values), 0);  // reverses the order
  EXPECT_EQ(Walk(forwards), (std::vector<int32_t>{3, 2, 1, 0}));
}

TEST(HashtableTest, MakeIteratorAtStartsOnTheKey) {
  IntTable table;
  Fill(table, {{1, 1}, {2, 2}, {3, 3}});
  IntTable::Iterator at = table.MakeIteratorAt(2);
  EXPECT_EQ(Walk(at), (std::vector<int32_t>{2, 3}));
  // An absent start key gives an iterator that is already at its end; it does not fall back to the
  // head.
  IntTable::Iterator absent = table.MakeIteratorAt(9);
  EXPECT_FALSE(absent.HasMoreEntries());
  EXPECT_EQ(absent.NextKey(), nullptr);
  IntTable::Iterator back = table.MakeIteratorAt(2, kHashtableIteratorBackwards);
  EXPECT_EQ(Walk(back), (std::vector<int32_t>{2, 1}));
}

TEST(HashtableTest, UnsignedKeysTellFlagsFromAStartKey) {
  Hashtable<uint32_t, int32_t> table;
  for (uint32_t key : {5u, 6u, 7u}) ASSERT_EQ(table.PutValue(key, static_cast<int32_t>(key)), 0);
  std::vector<uint32_t> seen;
  // The keys have the same type as the flags, so the type cannot say which is meant. Separate
  // function names settle it here, and the number of arguments does so for the constructors.
  Hashtable<uint32_t, int32_t>::Iterator it = table.MakeIterator(kHashtableIteratorBackwards);
  while (const uint32_t* key = it.NextKey()) seen.push_back(*key);
  EXPECT_EQ(seen, (std::vector<uint32_t>{7, 6, 5}));
  Hashtable<uint32_t, int32_t>::Iterator at = table.MakeIteratorAt(6u);
  ASSERT_TRUE(at.HasMoreEntries());
  EXPECT_EQ(*at.CurrentKey(), 6u);
  // The constructors too, with a key that is also a flag value: (table, 1) walks backwards,
  // (table, 1, 0) starts on key 1.
  ASSERT_EQ(table.PutValue(1u, 1), 0);
  HashtableIterator<uint32_t, int32_t> backwards(table, 1u);
  ASSERT_TRUE(backwards.HasMoreEntries());
  EXPECT_EQ(*backwards.CurrentKey(), 1u);  // the last key put, walking backwards
  ASSERT_NE(backwards.NextKey(), nullptr);
  EXPECT_EQ(*backwards.CurrentKey(), 7u);
  // With three arguments the second is a start key and the third the flags, even when those are 0.
  HashtableIterator<uint32_t, int32_t> onKey(table, 6u, 0u);
  ASSERT_TRUE(onKey.HasMoreEntries());
  EXPECT_EQ(*onKey.CurrentKey(), 6u);
}

TEST(HashtableTest, AssignedIteratorMovesToTheOtherTable) {
  IntTable first;
  IntTable second;
  Fill(first, {{1, 1}, {2, 2}});
  Fill(second, {{7, 7}, {8, 8}, {9, 9}});
  IntTable::Iterator it(first);
  IntTable::Iterator other(second);
  ASSERT_EQ(*other.NextKey(), 7);
  // The assignment must sign the iterator off from first and on to second, at the position of the
  // copied iterator, which is key 8. Removing 8 then has to move both iterators to 9.
  it = other;
  ASSERT_EQ(first.RemoveEntry(1), 0);  // no longer registered with first
  ASSERT_EQ(second.RemoveEntry(8), 0);  // but with second, at the copied position
  EXPECT_EQ(Walk(it), std::vector<int32_t>{9});
  EXPECT_EQ(*other.NextKey(), 9);  // the original walks on by itself
  // Copying an iterator at its end gives one that is also at its end.
  const IntTable::Iterator copy(other);
  EXPECT_FALSE(copy.HasMoreEntries());
}

TEST(HashtableTest, UnregisteredIteratorsWalkUnchangedTables) {
  IntTable table;
  Fill(table, {{1, 1}, {2, 2}});
  // Without registration the table cannot correct the position, so such a walk is valid only while
  // the table stays unchanged.
  IntTable::Iterator it(table, kHashtableIteratorNoRegister);
  EXPECT_EQ(Walk(it), (std::vector<int32_t>{1, 2}));
  IntTable::Iterator registered(table);
  // The iterator object lives on until the end of the test, so its destructor must cope with
  // having been unlinked already.
  table.UnregisterIterator(registered);
  IntTable::Iterator later(table);  // the list stays sound after the manual unlink
  ASSERT_EQ(table.RemoveEntry(1), 0);
  EXPECT_EQ(Walk(later), std::vector<int32_t>{2});
}

}  // namespace
}  // namespace msgkit
