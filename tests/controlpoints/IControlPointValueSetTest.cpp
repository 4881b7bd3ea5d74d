// IControlPointValueSetTest.cpp — the values block with repeat bytes, its limits, archives and send-time checks.
#include "controlpoints/IControlPointValueSet.h"

#include "ValueTestSupport.h"
#include "controlpoints/ListValueSet.h"
#include "controlpoints/MultiValueSet.h"
#include "controlpoints/SingleValueSet.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/ObjectPool.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using testkit::Bool;
using testkit::Bytes;
using testkit::Cat;
using testkit::FillList;
using testkit::Flattened;
using testkit::Int;
using testkit::Items;
using testkit::LogCapture;

// The header a list set writes before its values when nothing has been configured: two 32-bit
// words of -1. The first is the repeat start, which the archive test below sets to 0.
const Bytes kNoHeader = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};

// Writes n equal values through a list set and returns the block: the 32-bit count and the encoded
// values. It reports failures with EXPECT because gtest's ASSERT macros need a void function.
Bytes Repeated(uint32_t n, const ControlPointValue& value) {
  ListValueSet set;
  for (uint32_t k = 0; k < n; ++k) EXPECT_EQ(set.GetValues().AppendItem(value), 0);
  const Bytes all = Flattened(set);
  return Bytes(all.begin() + 8, all.end());  // the block, without the list's header
}

// Values together with the block they must be written as, without the eight header bytes.
struct BlockRow {
  const char* name;
  std::vector<ControlPointValue> values;
  Bytes block;
};

TEST(IControlPointValueSetTest, WritesRunsAsRepeatBytes) {
  // A value is a kind byte and its data: 0x03 with four bytes for an int, 0x01 with one byte for a
  // bool. Setting 0x40 in the kind byte announces an auxiliary word before the data. A byte from
  // 0x80 up repeats the previous value, 0x80 once and 0x81 twice, so 7, 7, 7 becomes the value and
  // 0x81. Values with different words are not a run, even if they compare equal: the second 7 is
  // written out again as 0x43 with its word.
  const BlockRow rows[] = {
      {"empty", {}, {0, 0, 0, 0}},
      {"7, 7, 7, 9", {Int(7), Int(7), Int(7), Int(9)},
       {4, 0, 0, 0, 0x03, 7, 0, 0, 0, 0x81, 0x03, 9, 0, 0, 0}},
      {"equal values, different words", {Int(7, 0), Int(7, 1)},
       {2, 0, 0, 0, 0x03, 7, 0, 0, 0, 0x43, 1, 0, 0, 0, 7, 0, 0, 0}},
      {"run, then a new run", {Bool(true), Bool(true), Bool(false), Bool(false), Bool(false)},
       {5, 0, 0, 0, 0x01, 0x01, 0x80, 0x01, 0x00, 0x81}},
  };
  for (const BlockRow& row : rows) {
    SCOPED_TRACE(row.name);
    ListValueSet set;
    for (const ControlPointValue& v : row.values) ASSERT_EQ(set.GetValues().AppendItem(v), 0);
    const Bytes expected = Cat({kNoHeader, row.block});
    EXPECT_EQ(set.FlattenedSize(), expected.size());
    EXPECT_EQ(Flattened(set), expected);
    // The checked size covers the block alone, whereas the set's FlattenedSize also counts its
    // header of eight bytes.
    EXPECT_EQ(CheckedValueQueueFlattenedSize(set.GetValues(), "ListValueSet"), int64_t(row.block.size()));
    Queue<ControlPointValue> read;
    ASSERT_EQ(UnflattenValues(read, row.block.data(), uint32_t(row.block.size())), 0);
    ASSERT_EQ(Items(read), row.values);
    // Comparing values ignores the auxiliary word, so the words need a check of their own.
    for (uint32_t k = 0; k < read.GetNumItems(); ++k) EXPECT_EQ(read[k].GetAuxiliaryWord(), row.values[k].GetAuxiliaryWord());
  }
}

TEST(IControlPointValueSetTest, CountsUpTo128RepeatsPerByte) {
  // The first value is written out, so 128 values need 127 repeats: 0x80 + 126 = 0xfe. With 129
  // values the byte reaches 0xff, its maximum of 128 repeats, and with 130 a second repeat byte
  // begins at 0x80.
  EXPECT_EQ(Repeated(128, Bool(true)), (Bytes{128, 0, 0, 0, 0x01, 0x01, 0xfe}));
  EXPECT_EQ(Repeated(129, Bool(true)), (Bytes{129, 0, 0, 0, 0x01, 0x01, 0xff}));
  EXPECT_EQ(Repeated(130, Bool(true)), (Bytes{130, 0, 0, 0, 0x01, 0x01, 0xff, 0x80}));
  const Bytes block = Repeated(300, Int(-1, 5));
  // 299 repeats split into 128 + 128 + 43, written as 0xff, 0xff and 0x80 + 42 = 0xaa. The four
  // 0xff bytes before them are the value -1; the reader tells them apart by position, having
  // already taken the kind byte 0x43.
  EXPECT_EQ(block, (Bytes{0x2c, 0x01, 0, 0, 0x43, 5, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xaa}));
  Queue<ControlPointValue> read;
  ASSERT_EQ(UnflattenValues(read, block.data(), uint32_t(block.size())), 0);
  ASSERT_EQ(read.GetNumItems(), 300u);
  EXPECT_EQ(CheckedValueQueueFlattenedSize(read, "ListValueSet"), int64_t(block.size()));
  // Equality does not look at the word, so this holds although the item carries a 5, which the
  // next line checks.
  EXPECT_EQ(read[299], Int(-1));
  EXPECT_EQ(read[299].GetAuxiliaryWord(), 5);
}

// A block that must be refused as a whole.
struct BadBlockRow {
  const char* name;
  Bytes block;
};

TEST(IControlPointValueSetTest, RefusesMalformedBlocks) {
  // The count and the bytes must agree exactly in both directions: too few values, a value left
  // over and a repeat beyond the count are all refused, even a single extra byte after a count of
  // 0. A repeat needs a value before it. A null message, 0x06, takes the rest of the block as its
  // own content, so whatever follows it is lost to the count. In the long-count row, one value and
  // 128 repeats give 129 values, far below the number claimed.
  const BadBlockRow rows[] = {
      {"count 2, one value", {2, 0, 0, 0, 0x03, 7, 0, 0, 0}},
      {"count 1, value and repeat", {1, 0, 0, 0, 0x03, 7, 0, 0, 0, 0x80}},
      {"repeat first", {1, 0, 0, 0, 0x80, 0x03, 7, 0, 0, 0}},
      {"repeat past the count", {3, 0, 0, 0, 0x03, 7, 0, 0, 0, 0x82}},
      {"value past the count", {1, 0, 0, 0, 0x01, 1, 0x01, 0}},
      {"count 0 with a value", {0, 0, 0, 0, 0x00}},
      {"bad value", {1, 0, 0, 0, 0x0a}},
      {"null message, then a value", {2, 0, 0, 0, 0x06, 0x03, 7, 0, 0, 0}},
      {"null message, then a repeat", {2, 0, 0, 0, 0x06, 0x80}},
      {"count the bytes cannot hold", {0xff, 0xff, 0xff, 0x7f, 0x01, 0x01, 0xff}},
      {"count with no bytes at all", {1, 0, 0, 0}},
  };
  for (const BadBlockRow& row : rows) {
    SCOPED_TRACE(row.name);
    Queue<ControlPointValue> read;
    EXPECT_EQ(UnflattenValues(read, row.block.data(), uint32_t(row.block.size())), -1);
    // A claim is never reserved: at most one slot per byte given.
    EXPECT_LE(read.GetNumAllocatedItemSlots(), row.block.size() + 3);
  }
}

// A queue whose items run past its array's end: four slots, the head at slot 2.
void MakeWrappingQueue(Queue<ControlPointValue>& queue, std::initializer_list<ControlPointValue> kept) {
  // The steps here depend on their order. Two fillers take the first two slots, the kept values
  // follow, and removing the fillers last leaves the head in the middle. With two kept values the
  // array is full to its end, so the next append has to go round to the front. An ASSERT that
  // fails here ends this helper, not the test that called it.
  ASSERT_EQ(queue.EnsureCapacity(4), 0);
  for (int32_t k = 0; k < 2; ++k) ASSERT_EQ(queue.AppendItem(Int(-1)), 0);
  for (const ControlPointValue& value : kept) ASSERT_EQ(queue.AppendItem(value), 0);
  for (int32_t k = 0; k < 2; ++k) ASSERT_EQ(queue.RemoveFirstItem(), 0);
}

// Reads append after what a queue holds and writes walk it in order, wherever its ring
// wraps: the same bytes as the values of a fresh list.
TEST(IControlPointValueSetTest, ReadsAndWritesAcrossTheEndOfAQueuesArray) {
  // Long enough to need storage outside the value itself, so the copying of owned text is covered
  // as well as plain numbers.
  const ControlPointValue text("a text longer than the inline buffer");
  const std::vector<ControlPointValue> added = {Int(7), Int(7), Int(7), ControlPointValue(int64_t(-3)),
                                                text,   Int(8, 4), ControlPointValue(2.5f)};
  ListValueSet source;
  for (const ControlPointValue& v : added) ASSERT_EQ(source.GetValues().AppendItem(v), 0);
  const Bytes all = Flattened(source);
  // Drops the list set's header, since the queue functions read and write the bare block.
  const Bytes block(all.begin() + 8, all.end());

  Queue<ControlPointValue> read;
  MakeWrappingQueue(read, {Bool(true), Int(5)});
  ASSERT_EQ(UnflattenValues(read, block.data(), uint32_t(block.size())), 0);
  std::vector<ControlPointValue> expected = {Bool(true), Int(5)};
  expected.insert(expected.end(), added.begin(), added.end());
  ASSERT_EQ(Items(read), expected);
  // Index 7 is the sixth of the added values, after the two the queue already held: the 8 whose
  // word is 4.
  EXPECT_EQ(read[7].GetAuxiliaryWord(), 4);

  Queue<ControlPointValue> wrapped;
  MakeWrappingQueue(wrapped, {Int(7), Int(7)});
  // The helper has put in the first two sevens, so copying starts at index 2. The third 7 must
  // join their run for the bytes to match the plain list.
  for (uint32_t k = 2; k < added.size(); ++k) ASSERT_EQ(wrapped.AppendItem(added[k]), 0);
  Bytes written(ValueQueueFlattenedSize(wrapped));
  EXPECT_EQ(FlattenValueQueue(wrapped, written.data()), written.size());
  EXPECT_EQ(written, block);
  EXPECT_EQ(CheckedValueQueueFlattenedSize(wrapped, "ListValueSet"), int64_t(block.size()));
}

// A queue of values is written as the same values walked one by one through a set's
// iterator are: numbers of every form, repeats short and long, wherever the ring wraps.
TEST(IControlPointValueSetTest, QueueIsWrittenAsItsValuesWalkedOneByOne) {
  // Builds a 64-bit value, with an auxiliary word if one is given; the constructor used here takes
  // no word, so it is set afterwards.
  const auto I64 = [](int64_t v, int32_t aux = 0) {
    ControlPointValue value(v);
    value.SetAuxiliaryWord(aux);
    return value;
  };
  // 300 equal values need three repeat bytes. The value after them differs just in its auxiliary
  // word and must end the run instead of extending it.
  std::vector<ControlPointValue> longRun(300, I64(9));
  longRun.push_back(I64(9, 1));
  struct Row {
    const char* name;
    std::vector<ControlPointValue> values;
  };
  const Row rows[] = {
      {"distinct int64s", {I64(1), I64(2), I64(-3), I64(int64_t(0x123456789abcdef0))}},
      {"int64 repeats", {I64(5), I64(5), I64(5), I64(6), I64(6)}},
      {"a repeat run longer than one repeat byte", longRun},
      {"auxiliary words", {I64(5, 2), I64(5), I64(5, 2), I64(5, 2), I64(5)}},
      {"other kinds between", {I64(7), Int(7), I64(7), ControlPointValue(7.0f), I64(7), I64(7), Bool(true),
                               ControlPointValue("seven"), I64(7), ControlPointValue()}},
      {"empty", {}},
  };
  for (const Row& row : rows) {
    // Each row is run twice: once on a queue filled from the start, and once after three fillers
    // have passed through it, so the values begin elsewhere in the ring.
    for (const uint32_t skipped : {0u, 3u}) {
      SCOPED_TRACE(std::string(row.name) + (skipped != 0 ? ", wrapped" : ""));
      Queue<ControlPointValue> queue;
      ASSERT_EQ(queue.EnsureCapacity(uint32_t(row.values.size()) + 1), 0);
      for (uint32_t k = 0; k < skipped; ++k) ASSERT_EQ(queue.AppendItem(Int(-1)), 0);
      for (uint32_t k = 0; k < skipped; ++k) ASSERT_EQ(queue.RemoveFirstItem(), 0);
      ListValueSet walked;
      for (const ControlPointValue& v : row.values) {
        ASSERT_EQ(queue.AppendItem(v), 0);
        ASSERT_EQ(walked.GetValues().AppendItem(v), 0);
      }
      // The expected bytes come from the general writer, which walks any set through its iterator.
      // This test therefore holds the two writers to each other and not to bytes written out by
      // hand.
      const uint32_t size = ValuesFlattenedSize(walked);
      Bytes expected(size);
      ASSERT_EQ(FlattenValues(walked, expected.data()), size);
      ASSERT_EQ(ValueQueueFlattenedSize(queue), size);
      // Sixteen marker bytes follow the block, so a writer that runs over its announced size is
      // caught without writing outside the vector.
      Bytes written(size + 16, 0xEE);
      EXPECT_EQ(FlattenValueQueue(queue, written.data()), size);
      EXPECT_EQ(Bytes(written.begin(), written.begin() + size), expected);
      EXPECT_EQ(written[size], 0xEE);  // nothing past the block
    }
  }
}

// A block that fails partway, with the number of items the reader has added by then.
struct PartialReadRow {
  const char* name;
  Bytes block;
  uint32_t itemsAfter;  // appended one by one, up to and including the one refused
};

// A refused block leaves what was read before the refusal, after the queue's own items.
TEST(IControlPointValueSetTest, KeepsWhatItReadBeforeARefusal) {
  // Whether the refused item is counted depends on what failed. A value whose bytes are bad or cut
  // short already has its slot, so it counts. A value or repeat beyond the count is refused before
  // it gets one: with a count of 3 and one value read, 0x82 asks for three more, which would make
  // 4, and none of them is added.
  const PartialReadRow rows[] = {
      {"count 3, two values", {3, 0, 0, 0, 0x03, 7, 0, 0, 0, 0x01, 1}, 2},
      {"repeat past the count", {3, 0, 0, 0, 0x03, 7, 0, 0, 0, 0x82}, 1},
      {"bad second value", {2, 0, 0, 0, 0x09, 1, 2, 3, 4, 5, 6, 7, 8, 0x0a}, 2},
      {"value past the count", {1, 0, 0, 0, 0x01, 1, 0x01, 0}, 1},
      {"int64 cut short", {2, 0, 0, 0, 0x01, 1, 0x09, 1, 2, 3}, 2},
  };
  for (const PartialReadRow& row : rows) {
    SCOPED_TRACE(row.name);
    Queue<ControlPointValue> read;
    // An item of the caller's own, which must survive the refusal in first place.
    ASSERT_EQ(read.AppendItem(Int(99)), 0);
    EXPECT_EQ(UnflattenValues(read, row.block.data(), uint32_t(row.block.size())), -1);
    ASSERT_EQ(read.GetNumItems(), 1 + row.itemsAfter);
    EXPECT_EQ(read[0], Int(99));
    // The first value read must be a real one, not an empty slot left from reserving.
    EXPECT_NE(read[1].GetType(), kValueTypeUnset);
  }
}

// Takes its value by copy, so the argument the caller passed keeps its own word.
ControlPointValue Worded(ControlPointValue value, int32_t word) {
  value.SetAuxiliaryWord(word);
  return value;
}

// Values for which a cheap upper limit on the block size either exists or does not.
struct PlainBoundRow {
  const char* name;
  std::vector<ControlPointValue> values;
  bool bounded;
};

// Numbers, bools and unset values are bounded by their longest form; any other kind
// leaves the block to the checking walk.
TEST(IControlPointValueSetTest, BoundsBlocksOfNumbersOnly) {
  const PlainBoundRow rows[] = {
      {"empty", {}, true},
      {"every plain kind with words",
       {Int(1, 1), ControlPointValue(int64_t(-1)), ControlPointValue(-1.0f), Bool(false), ControlPointValue()},
       true},
      {"longest forms", {Worded(ControlPointValue(int64_t(1)), 9), Worded(ControlPointValue(int64_t(2)), -9)}, true},
      {"a text", {Int(1), ControlPointValue("x")}, false},
      {"a null message", {ControlPointValue(MessageRef()), Int(1)}, false},
      {"an address", {ControlPointValue(ControlPointAddress(1, 2))}, false},
  };
  for (const PlainBoundRow& row : rows) {
    SCOPED_TRACE(row.name);
    Queue<ControlPointValue> values;
    for (const ControlPointValue& v : row.values) ASSERT_EQ(values.AppendItem(v), 0);
    // The bound depends on the number of values and not on what they hold, and -1 says that there
    // is none.
    const int64_t bound = PlainValueQueueBlockBound(values);
    if (!row.bounded) {
      EXPECT_EQ(bound, -1);
      continue;
    }
    EXPECT_GE(bound, int64_t(ValueQueueFlattenedSize(values)));
    // 13 bytes is the longest plain form: a kind byte, a 4-byte auxiliary word and an 8-byte
    // integer; another 4 bytes hold the count. The row of longest forms reaches it exactly: 4 + 2
    // × 13 = 30. Repeats can make the real block shorter, which is why the line above tests for at
    // least.
    EXPECT_EQ(bound, int64_t(4 + 13 * values.GetNumItems()));
  }
}

TEST(IControlPointValueSetTest, ReadsNothingFromFewerThanFourBytes) {
  // Three bytes cannot hold a count, so the 5 is not looked at and the read succeeds with no
  // values. That differs from a complete count of 5 with nothing after it, which is an error.
  const Bytes three = {5, 0, 0};
  Queue<ControlPointValue> read;
  EXPECT_EQ(UnflattenValues(read, three.data(), 3), 0);
  EXPECT_EQ(read.GetNumItems(), 0u);
  const Bytes countZero = {0, 0, 0, 0};
  EXPECT_EQ(UnflattenValues(read, countZero.data(), 4), 0);
  EXPECT_EQ(read.GetNumItems(), 0u);
}

TEST(IControlPointValueSetTest, ReadsANullReferenceAsTheLastItem) {
  // The kind byte 0x07 with nothing behind it is a null configuration. It keeps its type when
  // read, so it is not the same as an unset value.
  const Bytes block = {2, 0, 0, 0, 0x03, 7, 0, 0, 0, 0x07};
  Queue<ControlPointValue> read;
  ASSERT_EQ(UnflattenValues(read, block.data(), uint32_t(block.size())), 0);
  ASSERT_EQ(read.GetNumItems(), 2u);
  EXPECT_EQ(read[1].GetType(), kValueTypeConfig);
  EXPECT_TRUE(read[1].IsNullReference());
}

// Repeat bytes let a few bytes stand for many values: the block limit caps what a
// short body can make this process allocate.
TEST(IControlPointValueSetTest, RefusesBlocksAboveTheValueLimit) {
  // The limit is shared by the whole process, so it is saved here and put back at the end. The
  // checks in between are EXPECTs for that reason: a failing ASSERT would return early and leave
  // the limit at 200 for later tests.
  const uint32_t saved = MaxValuesPerBlock();
  SetMaxValuesPerBlock(200);
  const Bytes fits = Repeated(200, Bool(true));
  // 201 values take just eight bytes: the count, one bool of two bytes, and the repeat bytes 0xff
  // and 0xc7 for 128 + 72 repeats.
  const Bytes tooMany = Repeated(201, Bool(true));
  Queue<ControlPointValue> read;
  EXPECT_EQ(UnflattenValues(read, fits.data(), uint32_t(fits.size())), 0);
  Queue<ControlPointValue> refused;
  EXPECT_EQ(UnflattenValues(refused, tooMany.data(), uint32_t(tooMany.size())), -1);
  // The refusal comes from the count alone, before the first value is read.
  EXPECT_EQ(refused.GetNumItems(), 0u);
  SetMaxValuesPerBlock(saved);
}

// Every allocation of a read may fail: each failure is a refusal, never a crash, and
// once allocations succeed again the same bytes read completely.
TEST(IControlPointValueSetTest, RefusesCleanlyWhenMemoryRunsOut) {
  ListValueSet source;
  MessageRef message = ObtainMessageFromPool(7);
  ASSERT_EQ(message->AppendString("name", "a text longer than the inline buffer"), 0);
  const ControlPointValue text("another long string value");
  // Mixes what a read has to allocate for: long texts, one of them repeated, a nested message, and
  // enough values to fill several slots.
  FillList(source, {text, text, ControlPointValue(message), Int(1), Int(1), Int(1), Int(2), Int(3), Int(4)});
  const Bytes bytes = Flattened(source);
  bool succeeded = false;
  // Each round lets the allocation number n fail, starting with the first. Once n is larger than
  // the number of allocations a read makes, the read succeeds and the loop ends.
  for (uint32_t n = 1; n < 200 && !succeeded; ++n) {
    SCOPED_TRACE(n);
    FlushAllObjectPools();  // nothing comes from a spare: every object is allocated
    ListValueSet read;
    // The countdown is armed just around the read and switched off with 0 straight after, so that
    // building the set and gtest's own work do not meet a failure.
    SetAllocationFailureCountdown(n);
    const int32_t result = read.Unflatten(bytes.data(), uint32_t(bytes.size()));
    SetAllocationFailureCountdown(0);
    if (result != 0) continue;
    succeeded = true;
    ASSERT_EQ(read.GetValues().GetNumItems(), 9u);
    EXPECT_EQ(read.GetValues()[0], text);
    EXPECT_EQ(read.GetValues()[1], text);  // the repeat's copy
    ASSERT_TRUE(read.GetValues()[2].GetMessage());
    // Compares contents, since the read builds a message object of its own.
    EXPECT_EQ(*read.GetValues()[2].GetMessage(), *message);
    EXPECT_EQ(read.GetValues()[8], Int(4));
  }
  // Without this check the test would also pass if all 199 reads were refused.
  EXPECT_TRUE(succeeded);
}

TEST(IControlPointValueSetTest, ArchivesUnderCpvsAndRestores) {
  ListValueSet set;
  FillList(set, {Int(1), Int(1)});
  set.SetRepeatStart(0);
  Message archive;
  ASSERT_EQ(set.SaveToMessage(archive), 0);
  EXPECT_EQ(archive.what, MakeTypeCode("cvi1"));
  // Repeat start 0, the second header word still -1, the count 2, then the int 1 and 0x80 for its
  // single repeat.
  const Bytes expected = {0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 2, 0, 0, 0, 0x03, 1, 0, 0, 0, 0x80};
  EXPECT_EQ(testkit::ArchivedValueBytes(archive), std::optional<Bytes>(expected));

  ListValueSet restored;
  ASSERT_EQ(restored.SetFromMessage(archive), 0);
  EXPECT_EQ(Items(restored.GetValues()), Items(set.GetValues()));
  EXPECT_EQ(restored.GetRepeatStart(), 0);

  // The archive survives the trip through bytes as a plain Message.
  const Bytes wire = Flattened(archive);
  Message received;
  ASSERT_EQ(received.Unflatten(wire.data(), uint32_t(wire.size())), 0);
  ListValueSet again;
  ASSERT_EQ(again.SetFromMessage(received), 0);
  EXPECT_EQ(Items(again.GetValues()), Items(set.GetValues()));
}

TEST(IControlPointValueSetTest, RestoresOnlyItsOwnKindFromAByteBuffer) {
  ListValueSet set;
  FillList(set, {Int(4)});
  // An archive of another kind is refused before the set is touched, so its one value is still
  // there.
  Message wrongKind(MakeTypeCode("cvi3"));
  EXPECT_EQ(set.SetFromMessage(wrongKind), -1);
  EXPECT_EQ(set.GetValues().GetNumItems(), 1u);

  Message noField(MakeTypeCode("cvi1"));
  // A missing field counts as zero bytes: the set is emptied and both header values go back to -1,
  // and the call succeeds.
  ASSERT_EQ(set.SetFromMessage(noField), 0);
  EXPECT_EQ(set.GetValues().GetNumItems(), 0u);
  EXPECT_EQ(set.GetRepeatStart(), -1);
  EXPECT_EQ(set.GetVirtualCount(), -1);

  Message notABuffer(MakeTypeCode("cvi1"));
  MessageRef inner = ObtainMessageFromPool();
  // The field has the right name but holds a Message instead of a byte buffer, so it cannot be
  // read as a block.
  ASSERT_EQ(notABuffer.AppendFlatReference("cpvs", FlatCountableRef(inner)), 0);
  EXPECT_EQ(set.SetFromMessage(notABuffer), -1);
}

// A list of values and whether sending it must be refused.
struct SendRow {
  const char* name;
  std::vector<ControlPointValue> values;
  bool refused;
};

// A null Message or configuration value is written as its kind byte alone, so reading
// it takes every byte after it: anywhere but last in its block it would corrupt the
// set, and the sender refuses such a set instead of sending it.
TEST(IControlPointValueSetTest, RefusesToSendANullReferenceThatIsNotLast) {
  // Braces are needed: with parentheses, this line would declare a function taking a pointer to a
  // function, not a value.
  const ControlPointValue nullMessage{MessageRef()};
  const ControlPointValue nullConfig{ConfigRef()};
  // The position of the null reference decides, not its presence. A null followed by an equal null
  // is refused too, because the repeat byte for the second would be swallowed by the first.
  const SendRow rows[] = {
      {"null message first", {nullMessage, Int(5)}, true},
      {"null configuration in the middle", {Int(1), nullConfig, Int(5)}, true},
      {"null message repeated", {nullMessage, nullMessage}, true},
      {"null message last", {Int(5), nullMessage}, false},
      {"only a null configuration", {nullConfig}, false},
  };
  for (const SendRow& row : rows) {
    SCOPED_TRACE(row.name);
    ListValueSet set;
    for (const ControlPointValue& v : row.values) ASSERT_EQ(set.GetValues().AppendItem(v), 0);
    {
      // The size check and the save are captured separately, so that each can be seen to log
      // exactly one line when it refuses and none when it succeeds.
      LogCapture log;
      const int64_t size = CheckedValueQueueFlattenedSize(set.GetValues(), "ListValueSet");
      EXPECT_EQ(size < 0, row.refused);
      if (!row.refused) EXPECT_EQ(size, int64_t(ValueQueueFlattenedSize(set.GetValues())));
      EXPECT_EQ(log.lines.size(), row.refused ? 1u : 0u);
    }
    Message archive;
    LogCapture log;
    EXPECT_EQ(set.SaveToMessage(archive), row.refused ? -1 : 0);
    EXPECT_EQ(log.lines.size(), row.refused ? 1u : 0u);
    // A refused save must not leave a field behind, or the archive could later be restored as if
    // it were complete.
    EXPECT_EQ(archive.HasField("cpvs"), !row.refused);
    if (row.refused) {
      EXPECT_NE(log.lines[0].find("ListValueSet::SaveToMessage"), std::string::npos);
      continue;
    }
    // The accepted rows are read back in full, which shows that a null reference in last place
    // survives the trip.
    ListValueSet restored;
    ASSERT_EQ(restored.SetFromMessage(archive), 0);
    EXPECT_EQ(Items(restored.GetValues()), row.values);
  }
}

TEST(IControlPointValueSetTest, ChecksTheBlocksInsideAMultiSet) {
  Ref<ListValueSet> bad(NewObject<ListValueSet>());
  ASSERT_TRUE(bad);
  FillList(*bad, {ControlPointValue(MessageRef()), Int(1)});
  // A set with a single null value and the count 3. That value is the last thing in the set's own
  // record, so nothing after it can be swallowed.
  Ref<SingleValueSet> single(NewObject<SingleValueSet>(ControlPointValue(MessageRef()), 3));
  ASSERT_TRUE(single);

  MultiValueSet multi;
  ASSERT_EQ(multi.GetSubsets().AppendItem(ControlPointValueSetRef(single)), 0);
  Message fine;
  // Saved before the bad list is added, so the refusal below can be put down to that list alone.
  EXPECT_EQ(multi.SaveToMessage(fine), 0);  // a single set's value ends its own record

  ASSERT_EQ(multi.GetSubsets().AppendItem(ControlPointValueSetRef(bad)), 0);
  Message refused;
  LogCapture log;
  EXPECT_EQ(multi.SaveToMessage(refused), -1);
  // The fault is found in a nested set, yet it is reported once and not again by the set around
  // it.
  EXPECT_EQ(log.lines.size(), 1u);
}

TEST(IControlPointValueSetTest, PrintsSizeAndValues) {
  ListValueSet set;
  FillList(set, {Int(1), Int(2)});
  ::testing::internal::CaptureStdout();
  set.PrintToStream();
  const std::string out = ::testing::internal::GetCapturedStdout();
  char head[64];
  // The printed heading includes the set's address in memory, so it is formatted here from the
  // same object.
  std::snprintf(head, sizeof(head), "ListValueSet %p: Contains 2 values:\n", static_cast<const void*>(&set));
  EXPECT_EQ(out.rfind(head, 0), 0u) << out;
  // Positions in the listing count from 0 and are shown against the total, so the first of two
  // values is 0/2.
  EXPECT_NE(out.find("Value 0/2: ControlPointValue "), std::string::npos);
  EXPECT_NE(out.find(": value(i)=2\n"), std::string::npos);
}

}  // namespace
}  // namespace msgkit
