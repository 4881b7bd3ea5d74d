// DataArrayTest.cpp — Message field arrays: generic item access, equality, text, pooling.
#include "msgkit/message/ObjectDataArrays.h"
#include "msgkit/message/PrimitiveDataArrays.h"
#include "msgkit/message/ReferenceDataArrays.h"

#include "MessagePeer.h"
#include "msgkit/util/ByteBuffer.h"

#include <gtest/gtest.h>

#include <vector>

#include <cmath>
#include <limits>
#include <string>

namespace msgkit {
namespace {

// Hands out an empty array of type A from its pool. The check is EXPECT, as ASSERT cannot be used
// in a function that returns a value, so the test goes on even when it fails.
template <class A>
Ref<A> NewArray() {
  Ref<A> array = ObtainDataArray<A>();
  EXPECT_TRUE(array);
  return array;
}

// Fills the array through the untyped byte interface instead of AddItem, so T must be the exact
// item type of A: sizeof(T) is the byte count each append is checked against.
template <class A, class T>
Ref<A> ArrayOf(std::initializer_list<T> values) {
  Ref<A> array = NewArray<A>();
  for (const T& value : values) EXPECT_EQ(array->AppendItemBytes(&value, sizeof(T)), 0);
  return array;
}

// Flatten is given no length, so the buffer must be sized by FlattenedSize first and the two have
// to agree to the byte.
Bytes FlattenedBytes(const AbstractDataArray& array) {
  Bytes bytes(array.FlattenedSize());
  array.Flatten(bytes.data());
  return bytes;
}

// Mind the order of arguments: this helper takes indent before recurse, DescribeItems takes
// recurse before indent.
std::string Described(const AbstractDataArray& array, uint32_t indent = 0, bool recurse = false) {
  String out;
  array.DescribeItems(out, recurse, indent);
  return out.Cstr();
}

// Too few bytes (2) and too many (8) are both refused for a 4-byte item, and a refused call must
// leave the count and the old value as they were.
TEST(DataArrayTest, ByteCountMustMatchTheItemSize) {
  Ref<Int32DataArray> array = ArrayOf<Int32DataArray, int32_t>({7});
  const int32_t value = 9;
  EXPECT_EQ(array->AppendItemBytes(&value, 2), -1);
  EXPECT_EQ(array->PrependItemBytes(&value, 8), -1);
  EXPECT_EQ(array->ReplaceItemBytes(0, &value, 2), -1);
  EXPECT_EQ(array->GetNumItems(), 1u);
  EXPECT_EQ(array->ItemAt(0), 7);

  // A null item adds the default value.
  ASSERT_EQ(array->AppendItemBytes(nullptr, 4), 0);
  EXPECT_EQ(array->ItemAt(1), 0);
  Ref<StringDataArray> strings = ArrayOf<StringDataArray, String>({String("a")});
  ASSERT_EQ(strings->PrependItemBytes(nullptr, sizeof(String)), 0);
  // The default string went in at the front, so "a" has moved from index 0 to index 1.
  EXPECT_EQ(strings->ItemAt(0).Length(), 0u);
  EXPECT_STREQ(strings->ItemAt(1).Cstr(), "a");
}

// With two items, index 2 is the first that is out of range, which catches a bound check that is
// off by one.
TEST(DataArrayTest, IndexesPastTheEndAreRefused) {
  Ref<Int32DataArray> array = ArrayOf<Int32DataArray, int32_t>({1, 2});
  const void* address = nullptr;
  const int32_t value = 3;
  EXPECT_EQ(array->RemoveItemAt(2), -1);
  EXPECT_EQ(array->GetItemAddress(2, &address), -1);
  EXPECT_EQ(array->ReplaceItemBytes(2, &value, 4), -1);
  EXPECT_EQ(array->GetNumItems(), 2u);
}

// Ties three things together for each type code: the item size, the inline raw test and the class
// of array that is made for the code.
TEST(DataArrayTest, ReportsTypeCodesSizesAndKinds) {
  struct Row {
    const char* code;
    uint32_t itemSize;
    bool fixedItems;
    bool flattens;
  };
  // An item size of 0 marks a code held as raw buffers. WXYZ belongs to no typed row and must
  // still give a usable array that reports WXYZ as its own code.
  const Row rows[] = {
      {"BOOL", 1, true, true},  {"BYTE", 1, true, true},  {"SHRT", 2, true, true},
      {"LONG", 4, true, true},  {"LLNG", 8, true, true},  {"FLOT", 4, true, true},
      {"DBLE", 8, true, true},  {"PNTR", sizeof(void*), true, false},
      {"CSTR", sizeof(String), false, true}, {"BPNT", sizeof(Point), true, true},
      {"RECT", sizeof(Rect), true, true}, {"MSGG", sizeof(MessageRef), false, true},
      {"MTAG", sizeof(TagRef), true, false}, {"RAWT", 0, false, true}, {"WXYZ", 0, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    // The first letter goes into the highest byte, so "BOOL" gives 0x424F4F4C. The casts to
    // uint8_t keep a negative char from spreading its sign into the higher bytes.
    const uint32_t code = uint32_t(uint8_t(row.code[0])) << 24 | uint32_t(uint8_t(row.code[1])) << 16 |
                          uint32_t(uint8_t(row.code[2])) << 8 | uint8_t(row.code[3]);
    EXPECT_EQ(GetTypeItemSize(code), row.itemSize);
    EXPECT_EQ(IsRawArrayType(code), row.itemSize == 0);
    const AbstractDataArrayRef array = ObtainDataArrayForType(code);
    ASSERT_TRUE(array);
    // Walks see a raw code's array as the raw class without asking it.
    EXPECT_EQ(dynamic_cast<const ByteBufferDataArray*>(array.GetItem()) != nullptr, row.itemSize == 0);
    EXPECT_EQ(array->TypeCode(), code);
    EXPECT_EQ(array->HasFixedSizeItems(), row.fixedItems);
    EXPECT_EQ(array->CanFlatten(), row.flattens);
    // Not to be confused with HasFixedSizeItems: this is false in every row, also where the items
    // themselves have a fixed size.
    EXPECT_FALSE(array->HasFixedSize());
  }
  EXPECT_EQ(GetTypeItemSize(kAnyTypeCode), 0u);
}

TEST(DataArrayTest, RawTypesAreTheCodesWithoutAnItemSize) {
  // The inline test agrees with the sizes for codes spread over the whole range: every
  // slot of its table is met, the empty ones too.
  uint32_t code = 0;
  // The codes come from a fixed sequence that wraps modulo 2^32, so a failure repeats on each run.
  // The multiplier is one more than a multiple of four and the increment is odd, so no code comes
  // twice in these 100000 steps.
  for (uint32_t i = 0; i < 100000; ++i, code = code * 1664525u + 1013904223u) {
    ASSERT_EQ(IsRawArrayType(code), GetTypeItemSize(code) == 0) << std::hex << code;
  }
  for (const uint32_t edge : {0u, ~0u, kAnyTypeCode, kRawTypeCode}) EXPECT_TRUE(IsRawArrayType(edge)) << std::hex << edge;
}

TEST(DataArrayTest, ArraysOfDifferentTypesNeverMatch) {
  // The same bits as int32 and as float.
  Ref<Int32DataArray> ints = ArrayOf<Int32DataArray, int32_t>({0x3F800000});
  // 1.0f is stored as 0x3F800000, so a comparison of bytes alone would call the two arrays equal.
  // The types have to be compared as well.
  Ref<FloatDataArray> floats = ArrayOf<FloatDataArray, float>({1.0f});
  EXPECT_FALSE(ints->MatchesArray(*floats, false));
  EXPECT_FALSE(ints->HasSameItems(*floats));

  // Both raw arrays are of one class and empty, so the type code set at run time is all that can
  // tell them apart.
  Ref<ByteBufferDataArray> raw1 = NewArray<ByteBufferDataArray>();
  Ref<ByteBufferDataArray> raw2 = NewArray<ByteBufferDataArray>();
  raw1->SetTypeCode(kRawTypeCode);
  raw2->SetTypeCode(MakeTypeCode("OTHR"));
  EXPECT_FALSE(raw1->MatchesArray(*raw2, true));
  raw2->SetTypeCode(kRawTypeCode);
  EXPECT_TRUE(raw1->MatchesArray(*raw2, true));
}

// 0.0f and -0.0f differ in the sign bit but compare equal, so the items cannot be compared as
// blocks of memory.
TEST(DataArrayTest, FloatsCompareByValue) {
  Ref<FloatDataArray> zeros = ArrayOf<FloatDataArray, float>({0.0f});
  Ref<FloatDataArray> negativeZeros = ArrayOf<FloatDataArray, float>({-0.0f});
  EXPECT_TRUE(zeros->MatchesArray(*negativeZeros, true));

  Ref<DoubleDataArray> nans = ArrayOf<DoubleDataArray, double>({1.0, std::nan("")});
  const AbstractDataArrayRef clone = nans->CloneArray();
  ASSERT_TRUE(clone);
  EXPECT_EQ(clone->GetNumItems(), 2u);
  EXPECT_FALSE(nans->MatchesArray(*clone, true));  // NaN never equals, not even its copy
  // With false as second argument the item values are left out of the comparison, so the NaN no
  // longer matters.
  EXPECT_TRUE(nans->MatchesArray(*clone, false));
}

// The messages a and b are separate objects with the same content; comparing the references by
// address would fail the first check.
TEST(DataArrayTest, MessageItemsCompareByContent) {
  MessageRef a = ObtainMessageFromPool(5);
  MessageRef b = ObtainMessageFromPool(5);
  ASSERT_EQ(a->AppendString("k", "v"), 0);
  ASSERT_EQ(b->AppendString("k", "v"), 0);
  Ref<MessageDataArray> first = ArrayOf<MessageDataArray, MessageRef>({a, MessageRef()});
  Ref<MessageDataArray> second = ArrayOf<MessageDataArray, MessageRef>({b, MessageRef()});
  EXPECT_TRUE(first->HasSameItems(*second));
  // Item 0 is equal to that of the first array, so the result hangs on item 1: a null reference
  // against an empty message.
  Ref<MessageDataArray> third = ArrayOf<MessageDataArray, MessageRef>({b, ObtainMessageFromPool(0)});
  EXPECT_FALSE(first->HasSameItems(*third));  // null equals only null
  // The second array refers to b and holds no copy of it, so a field added to b changes the
  // outcome without the array being touched.
  ASSERT_EQ(b->AppendInt8("extra", 1), 0);
  EXPECT_FALSE(first->HasSameItems(*second));
}

// A clone copies the references, not the messages behind them: a write through the clone's item
// shows up in the source array.
TEST(DataArrayTest, CloneSharesReferencedObjects) {
  MessageRef sub = ObtainMessageFromPool(1);
  Ref<MessageDataArray> array = ArrayOf<MessageDataArray, MessageRef>({sub});
  const AbstractDataArrayRef clone = array->CloneArray();
  ASSERT_TRUE(clone);
  const void* item = nullptr;
  ASSERT_EQ(clone->GetItemAddress(0, &item), 0);
  (*static_cast<const MessageRef*>(item))->what = 77;
  EXPECT_EQ(array->ItemAt(0)->what, 77u);

  // For a raw array the code is data of the object and not given by its class, so cloning must
  // carry it over, even when there are no items.
  Ref<ByteBufferDataArray> raws = NewArray<ByteBufferDataArray>();
  raws->SetTypeCode(MakeTypeCode("OTHR"));
  const AbstractDataArrayRef rawClone = raws->CloneArray();
  ASSERT_TRUE(rawClone);
  EXPECT_EQ(rawClone->TypeCode(), MakeTypeCode("OTHR"));
}

TEST(DataArrayTest, NumbersFlattenInIndexOrderAfterTheRingWraps) {
  // Prepending moves the head to the end of the slot array, so the items lie in two runs.
  Ref<Int32DataArray> array = ArrayOf<Int32DataArray, int32_t>({1, 2, 3, 4, 5});
  const int32_t zero = 0;
  const int32_t minusOne = -1;
  ASSERT_EQ(array->PrependItemBytes(&zero, 4), 0);
  ASSERT_EQ(array->PrependItemBytes(&minusOne, 4), 0);
  // Items come out lowest byte first and in index order: -1 was prepended last and so leads, then
  // 0, then 1 to 5. Copying the slots from their start would put the run at the end of the storage
  // in the wrong place.
  const Bytes expected = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0,
                          3,    0,    0,    0,    4, 0, 0, 0, 5, 0, 0, 0};
  EXPECT_EQ(FlattenedBytes(*array), expected);

  Ref<Int16DataArray> shorts = NewArray<Int16DataArray>();
  // Lowest byte first, 01 80 is 0x8001, or 32769 - 65536 = -32767 as a signed value, and FF 7F is
  // 0x7FFF = 32767.
  const Bytes wire = {0x01, 0x80, 0xFF, 0x7F};
  ASSERT_EQ(shorts->Unflatten(wire.data(), 4), 0);
  EXPECT_EQ(shorts->ItemAt(0), int16_t(-32767));
  EXPECT_EQ(shorts->ItemAt(1), int16_t(32767));
}

TEST(DataArrayTest, BooleansTravelAsOneOrZero) {
  Ref<BoolDataArray> array = NewArray<BoolDataArray>();
  const Bytes wire = {0, 1, 2, 0xFF};
  ASSERT_EQ(array->Unflatten(wire.data(), 4), 0);
  // The bytes 2 and 0xFF must not survive the reading: both leave as 1.
  EXPECT_EQ(FlattenedBytes(*array), (Bytes{0, 1, 1, 1}));
  const uint8_t two = 2;
  ASSERT_EQ(array->AppendItemBytes(&two, 1), 0);  // any non-zero byte is true
  EXPECT_TRUE(array->ItemAt(4));
  ASSERT_EQ(array->Unflatten(&two, 1), 0);  // a single value too
  EXPECT_EQ(FlattenedBytes(*array), (Bytes{1}));
}

// A block read into an array replaces all it held, whatever the counts and lengths.
TEST(DataArrayTest, ReadingReplacesEverythingTheArrayHeld) {
  const std::string longText(30, 'L');
  // The item counts go 2, 2, 3, 1, 2, 2, 0, and long texts take turns with short ones in the same
  // slot, so reused items must neither keep old text nor remain beyond the new count.
  const std::vector<std::vector<std::string>> blocks = {
      {"ab", "cdefghij"}, {"z", "y"}, {longText, "q", "r"}, {"s"}, {"", longText}, {"t", "u"}, {}};
  // This one array lives through the whole loop, so each block is read over what the block before
  // it left.
  Ref<StringDataArray> strings = ArrayOf<StringDataArray, String>({String("old"), String("older")});
  for (const std::vector<std::string>& block : blocks) {
    Ref<StringDataArray> source = NewArray<StringDataArray>();
    for (const std::string& text : block) ASSERT_EQ(source->AddItem(String(text.c_str()), false), 0);
    const Bytes wire = FlattenedBytes(*source);
    ASSERT_EQ(strings->Unflatten(wire.data(), uint32_t(wire.size())), 0);
    ASSERT_EQ(strings->GetNumItems(), block.size());
    for (uint32_t i = 0; i < block.size(); ++i) EXPECT_EQ(std::string(strings->ItemAt(i).Cstr()), block[i]);
  }
  // A bad value in the middle leaves nothing of what was there or was read.
  ASSERT_EQ(strings->AddItem(String("kept?"), false), 0);
  Ref<StringDataArray> source = ArrayOf<StringDataArray, String>({String("a"), String("b")});
  Bytes wire = FlattenedBytes(*source);
  // Offset 10 is 4 bytes of count, 4 of the first size and 2 for "a" with its terminator. As the
  // terminator counts, no stored string can have size 0.
  wire[10] = 0;  // the second size word becomes 0
  wire[11] = 0;
  EXPECT_EQ(strings->Unflatten(wire.data(), uint32_t(wire.size())), -1);
  // The first string was still valid, yet it must not remain: a failed read ends with an empty
  // array, not a partly filled one.
  EXPECT_EQ(strings->GetNumItems(), 0u);

  Ref<Int32DataArray> numbers = ArrayOf<Int32DataArray, int32_t>({1, 2, 3, 4, 5});
  const Bytes one = {0x2A, 0, 0, 0};
  ASSERT_EQ(numbers->Unflatten(one.data(), 4), 0);
  ASSERT_EQ(numbers->GetNumItems(), 1u);
  EXPECT_EQ(numbers->ItemAt(0), 42);
}

TEST(DataArrayTest, DescribesEachKindOfItem) {
  struct Case {
    const char* name;
    AbstractDataArrayRef array;
    uint32_t indent;
    std::string expected;
  };
  const uint8_t twelve[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  Ref<ByteBufferDataArray> raw12 = NewArray<ByteBufferDataArray>();
  // Four raw items around the limits of the dump: more than ten bytes, exactly ten, a null
  // reference and an empty buffer.
  ASSERT_EQ(raw12->AddItem(FlatCountableRef(ObtainByteBufferFromPool(12, twelve)), false), 0);
  ASSERT_EQ(raw12->AddItem(FlatCountableRef(ObtainByteBufferFromPool(10, twelve)), false), 0);
  ASSERT_EQ(raw12->AddItem(FlatCountableRef(), false), 0);
  ASSERT_EQ(raw12->AddItem(FlatCountableRef(ObtainByteBufferFromPool(0)), false), 0);
  // Each line starts with four spaces plus the indent, so indent 2 gives six. A raw item shows at
  // most ten bytes, with dots only if more follow, and an empty buffer reads as [NULL] just like a
  // null reference.
  const Case cases[] = {
      {"Int8Indented", ArrayOf<Int8DataArray, int8_t>({-1}), 2, "      0. [-1]\n"},
      {"Int16", ArrayOf<Int16DataArray, int16_t>({-300, 7}), 0, "    0. [-300]\n    1. [7]\n"},
      {"Int32", ArrayOf<Int32DataArray, int32_t>({-2147483647 - 1}), 0, "    0. [-2147483648]\n"},
      {"Int64", ArrayOf<Int64DataArray, int64_t>({-9223372036854775807 - 1}), 0,
       "    0. [-9223372036854775808]\n"},
      {"Bool", ArrayOf<BoolDataArray, bool>({true, false}), 0, "    0. [1]\n    1. [0]\n"},
      {"Float", ArrayOf<FloatDataArray, float>({1.5f}), 1, "     0. [1.500000]\n"},
      {"String", ArrayOf<StringDataArray, String>({String("x y"), String()}), 0,
       "    0. [x y]\n    1. []\n"},
      {"Point", ArrayOf<PointDataArray, Point>({Point(1.5f, -2.0f)}), 0,
       "    0. Point: 1.500000 -2.000000\n"},
      {"Rect", ArrayOf<RectDataArray, Rect>({Rect()}), 0,
       "    0. Rect: leftTop=(0.000000,0.000000) rightBottom=(-1.000000,-1.000000)\n"},
      {"Raw", raw12, 0,
       "    0. [flattenedSize=12] [00 01 02 03 04 05 06 07 08 09 ...]\n"
       "    1. [flattenedSize=10] [00 01 02 03 04 05 06 07 08 09]\n"
       "    2. [NULL]\n"
       "    3. [NULL]\n"},
      {"Empty", NewArray<Int32DataArray>(), 4, ""},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Described(*row.array, row.indent), row.expected);
  }
}

TEST(DataArrayTest, DescribesHugeNumbersInFull) {
  const std::string doubleText = Described(*ArrayOf<DoubleDataArray, double>({1e300}));
  char expected[400];
  snprintf(expected, sizeof(expected), "    0. [%lf]\n", 1e300);
  // 1e300 has 301 digits before the point; with six decimals and the frame the line is 318
  // characters long. This check makes sure that the expected text itself was not cut.
  EXPECT_GT(strlen(expected), 300u);
  EXPECT_EQ(doubleText, expected);

  const std::string floatText =
      Described(*ArrayOf<FloatDataArray, float>({-std::numeric_limits<float>::max()}));
  // The largest float has 39 digits before the point, and all of them must appear.
  EXPECT_EQ(floatText, "    0. [-340282346638528859811704183484516925440.000000]\n");
}

TEST(DataArrayTest, DescribesPointersTagsAndSubMessages) {
  int local = 0;
  void* pointer = &local;
  char pointerText[64];
  // The text of %p depends on the platform, so the expected line is made with the same format and
  // not written out.
  snprintf(pointerText, sizeof(pointerText), "    0. [%p]\n", pointer);
  EXPECT_EQ(Described(*ArrayOf<PointerDataArray, void*>({pointer})), pointerText);

  MessageRef sub = ObtainMessageFromPool(MakeTypeCode("abcd"));
  ASSERT_EQ(sub->AppendInt32("x", 5), 0);
  char tagText[64];
  snprintf(tagText, sizeof(tagText), "    0. %p\n", static_cast<void*>(sub.GetItem()));
  EXPECT_EQ(Described(*ArrayOf<TagDataArray, TagRef>({TagRef(sub)})), tagText);

  const Ref<MessageDataArray> messages = ArrayOf<MessageDataArray, MessageRef>({sub});
  // The size 30 is 12 bytes of header, then 4 for the name length, 2 for "x" with its terminator,
  // 4 for the type, 4 for the data length and 4 for the int32.
  const std::string summary = "    0. [what='abcd' (1633837924/0x61626364), flattenedSize=30, numFields=1]\n";
  EXPECT_EQ(Described(*messages, 0, false), summary);
  // With recursion the sub-message's own description follows, three spaces deeper.
  String nested;
  sub->DescribeToString(nested, true, 3);
  EXPECT_EQ(Described(*messages, 0, true), summary + nested.Cstr());
}

class DataArrayPoolTest : public ::testing::Test {
 protected:
  // The pool is shared by the whole process. Without draining it, spares left by other tests would
  // spoil the count of cached objects and could be handed out in place of the array just dropped.
  void SetUp() override { ASSERT_EQ(GetDataArrayPool<Int32DataArray>().DrainPool(), 0); }

  // Fills a pooled array with `count` items, drops it and takes it back from the pool.
  Ref<Int32DataArray> RecycledAfter(uint32_t count) {
    Int32DataArray* first = nullptr;
    {
      Ref<Int32DataArray> array = NewArray<Int32DataArray>();
      for (uint32_t i = 0; i < count; ++i) EXPECT_EQ(array->AddItem(int32_t(i), false), 0);
      // Kept for comparing addresses only: the array goes back to the pool at the end of this
      // block.
      first = array.GetItem();
    }
    Ref<Int32DataArray> again = NewArray<Int32DataArray>();
    // The same address proves that the array came from the pool and is not a new one, which the
    // checks on its storage rely on.
    EXPECT_EQ(again.GetItem(), first);
    EXPECT_EQ(again->GetNumItems(), 0u);
    return again;
  }
};

TEST_F(DataArrayPoolTest, RecycledArrayKeepsStorageOfAtMostOneHundredItems) {
  EXPECT_GE(RecycledAfter(100)->GetItems().GetNumAllocatedItemSlots(), 100u);
  // Above the limit all the storage is given up, not trimmed to 100 slots.
  EXPECT_EQ(RecycledAfter(150)->GetItems().GetNumAllocatedItemSlots(), 0u);
}

TEST_F(DataArrayPoolTest, PoolKeepsAtMostOneHundredSpares) {
  {
    std::vector<Ref<Int32DataArray>> arrays;
    // All 120 arrays are alive at once, so none can be a reuse of another. They are released
    // together when the vector goes, and 20 of them find no place in the pool.
    for (int i = 0; i < 120; ++i) arrays.push_back(NewArray<Int32DataArray>());
  }
  EXPECT_EQ(GetDataArrayPool<Int32DataArray>().GetNumCachedObjects(), 100u);
}

}  // namespace
}  // namespace msgkit
