// QueryFilterTest.cpp — how each filter kind tests payload messages.
#include "msgkit/regex/QueryFilter.h"

#include "ArchiveBytes.h"
#include "QueryFilterTestSupport.h"
#include "msgkit/regex/NumericQueryFilter.h"
#include "msgkit/regex/QueryFilterFactory.h"
#include "msgkit/util/Log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace msgkit {
namespace {

using qftest::Archive;
using qftest::BufferOf;
using qftest::Byte;
using qftest::Bytes;
using qftest::Code;
using qftest::Floats;
using qftest::Long;
using qftest::Make;
using qftest::Strings;

// Children that always pass or always fail on a payload with what-code 1.
ConstQueryFilterRef Pass() { return Make<WhatCodeQueryFilter>(1); }
// Each call makes a new filter, so the combinations below do not share child objects.
ConstQueryFilterRef Fail() { return Make<WhatCodeQueryFilter>(2); }

// Builds a filter from archive bytes through the current factory. Bytes that do not parse and
// archives that are refused both give a null reference, so callers check IsValid before testing.
QueryFilterRef Restore(const Bytes& golden) {
  Message archive;
  if (archive.Unflatten(golden.data(), uint32_t(golden.size())) != 0) return QueryFilterRef();
  return CurrentQueryFilterFactory()->FilterFromMessage(archive);
}

TEST(QueryFilterTest, WhatCodeRangeIsInclusiveAndUnsigned) {
  // With "min" alone the upper bound is 7 as well, so the neighbours 6 and 8 must fail.
  QueryFilterRef exact = Restore(Archive("qfl0", {{"min", "LONG", Long(7)}}));
  ASSERT_TRUE(exact.IsValid());
  EXPECT_TRUE(exact->TestMessage(Message(7), nullptr));
  EXPECT_FALSE(exact->TestMessage(Message(6), nullptr));
  EXPECT_FALSE(exact->TestMessage(Message(8), nullptr));

  // "qfl0" to "qfl@" are the seventeen filter codes, and nothing between them is.
  QueryFilterRef codes = Restore(Archive(
      "qfl0", {{"min", "LONG", Long(int32_t(Code("qfl0")))}, {"max", "LONG", Long(int32_t(Code("qfl@")))}}));
  ASSERT_TRUE(codes.IsValid());
  uint32_t accepted = 0;
  // Goes from five codes below the range to four above it, 26 in all, so exactly 17 acceptances
  // show that both ends are included and nothing outside them is.
  for (uint32_t w = Code("qfl0") - 5; w < Code("qfl@") + 5; ++w) {
    if (codes->TestMessage(Message(w), nullptr)) ++accepted;
  }
  EXPECT_EQ(accepted, 17u);
  EXPECT_TRUE(codes->TestMessage(Message(Code("qfl;")), nullptr));
  EXPECT_FALSE(codes->TestMessage(Message(Code("qflA")), nullptr));

  WhatCodeQueryFilter high(0x80000000u, 0xFFFFFFFFu);  // unsigned: no negative codes
  // The largest 32-bit code equals the upper bound and passes, because the bound itself belongs to
  // the range.
  EXPECT_TRUE(high.TestMessage(Message(0xFFFFFFFFu), nullptr));
  EXPECT_FALSE(high.TestMessage(Message(5), nullptr));
}

TEST(QueryFilterTest, ValueExistsLooksAtFirstValueOfField) {
  Message payload;
  ASSERT_EQ(payload.AppendInt32("level", 3), 0);
  ASSERT_EQ(payload.AppendString("name", "x"), 0);
  ASSERT_EQ(payload.AppendPoint("p", Point(1, 2)), 0);
  ASSERT_EQ(payload.AppendRect("r", Rect(1, 2, 3, 4)), 0);
  ASSERT_EQ(payload.AppendMessage("m", ObtainMessageFromPool(5)), 0);
  ASSERT_EQ(payload.AppendPointer("ptr", &payload), 0);
  ASSERT_EQ(payload.AppendTypedData("raw", "ab", 2, kRawTypeCode), 0);
  // Creates the field under its name and type but gives it nothing to hold, so the filter has to
  // tell a present field from a present value.
  ASSERT_NE(payload.GetOrCreateArray("empty", kInt32TypeCode), nullptr);  // no values

  struct Row {
    const char* field;
    uint32_t type;
    bool exists;
  };
  // With kAnyTypeCode a field of whatever listed type will do. With a given type the field must
  // have that type, so "level", an int32, does not exist for a filter asking for int16. The field
  // without values and the absent one both fail.
  const Row rows[] = {
      {"level", kAnyTypeCode, true},   {"level", kInt32TypeCode, true},
      {"level", kInt16TypeCode, false}, {"name", kAnyTypeCode, true},
      {"p", kAnyTypeCode, true},       {"r", kRectTypeCode, true},
      {"m", kAnyTypeCode, true},       {"ptr", kAnyTypeCode, true},
      {"raw", kAnyTypeCode, true},     {"empty", kAnyTypeCode, false},
      {"absent", kAnyTypeCode, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.field);
    ValueExistsQueryFilter filter(row.field, row.type);
    EXPECT_EQ(filter.TestMessage(payload, nullptr), row.exists);
  }
}

TEST(QueryFilterTest, Int32FilterComparesSignedValueAtIndex) {
  // Operator 3 means at most, so this passes payload values up to and including 5. The payload
  // value stands on the left of the comparison and the filter's value on the right.
  Int32QueryFilter atMostFive("x", 3, 5);
  struct Row {
    const char* name;
    int32_t value;
    bool passes;
  };
  // The minimum is there for the extreme case: comparing by subtraction would overflow on it and
  // could come out with the wrong sign.
  const Row rows[] = {{"Negative", -7, true}, {"Equal", 5, true}, {"Above", 6, false},
                      {"Minimum", std::numeric_limits<int32_t>::min(), true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Message payload;
    ASSERT_EQ(payload.AppendInt32("x", row.value), 0);
    EXPECT_EQ(atMostFive.TestMessage(payload, nullptr), row.passes);
  }
  // The number 1 would satisfy the comparison, but the field is an int16 and the filter reads only
  // int32 values. It is not converted.
  Message wrongType;
  ASSERT_EQ(wrongType.AppendInt16("x", 1), 0);
  EXPECT_FALSE(atMostFive.TestMessage(wrongType, nullptr));
  // A missing field fails the filter and is not read as zero.
  EXPECT_FALSE(atMostFive.TestMessage(Message(), nullptr));

  // The last argument is the index of the value to read, here the second one.
  Int32QueryFilter secondValue("x", 0, 9, 1);
  Message two;
  // With a single value in the field, index 1 has nothing to read. The filter fails and does not
  // fall back on the first value.
  ASSERT_EQ(two.AppendInt32("x", 1), 0);
  EXPECT_FALSE(secondValue.TestMessage(two, nullptr));  // no value at index 1
  ASSERT_EQ(two.AppendInt32("x", 9), 0);
  EXPECT_TRUE(secondValue.TestMessage(two, nullptr));
}

// The numeric kinds share their operator numbers: 0 equal, 1 less, 2 greater, 3 at most, 4 at
// least, 5 not equal. The payload's value is the left operand, so operator 1 with 2.0 passes for
// 1.5.
TEST(QueryFilterTest, NumericOperatorsByType) {
  const double nan = std::nan("");
  struct Row {
    const char* name;
    ConstQueryFilterRef filter;
    // Adds the field "v" and returns the status of the append. A function is needed because each
    // value type has its own append method.
    std::function<int32_t(Message&)> fill;
    bool passes;
  };
  // The inner lambda runs long after this one has returned, so it takes the value by copy. The
  // helpers below do the same for their types.
  auto withDouble = [](double v) { return [v](Message& m) { return m.AppendDouble("v", v); }; };
  auto withInt8 = [](int8_t v) { return [v](Message& m) { return m.AppendInt8("v", v); }; };
  auto withBool = [](bool v) { return [v](Message& m) { return m.AppendBool("v", v); }; };
  auto withInt64 = [](int64_t v) { return [v](Message& m) { return m.AppendInt64("v", v); }; };
  auto withPoint = [](float x, float y) { return [=](Message& m) { return m.AppendPoint("v", Point(x, y)); }; };
  auto withRect = [](Rect r) { return [=](Message& m) { return m.AppendRect("v", r); }; };
  // NaN compares false under each operator but "not equal", so it does not even equal itself. The
  // int64 rows use values beyond 32 bits, which a narrowed comparison would get wrong. Points are
  // ordered by x, and by y only when x is equal: (1, 9) is less than (2, 0), and (2, 4) is less
  // than (2, 5). Rects go through their four values in the same way, so (0, 9, 9, 9) is not
  // greater than (1, 2, 3, 4), because 0 against 1 already decides. Operator 6 is unknown and
  // fails.
  const Row rows[] = {
      {"DoubleLess", Make<DoubleQueryFilter>("v", 1, 2.0), withDouble(1.5), true},
      {"DoubleNanEqual", Make<DoubleQueryFilter>("v", 0, nan), withDouble(nan), false},
      {"DoubleNanAtMost", Make<DoubleQueryFilter>("v", 3, 1.0), withDouble(nan), false},
      {"DoubleNanDiffers", Make<DoubleQueryFilter>("v", 5, 1.0), withDouble(nan), true},
      {"Int8Signed", Make<Int8QueryFilter>("v", 1, int8_t(0)), withInt8(-1), true},
      {"Int64Greater", Make<Int64QueryFilter>("v", 2, int64_t(5000000000)), withInt64(5000000001), true},
      {"Int64NotGreater", Make<Int64QueryFilter>("v", 2, int64_t(5000000000)), withInt64(-5000000001), false},
      {"BoolTrueAboveFalse", Make<BoolQueryFilter>("v", 2, false), withBool(true), true},
      {"BoolEqual", Make<BoolQueryFilter>("v", 0, true), withBool(true), true},
      {"UnknownOp", Make<DoubleQueryFilter>("v", 6, 1.0), withDouble(1.0), false},
      {"PointLessByX", Make<PointQueryFilter>("v", 1, Point(2, 0)), withPoint(1, 9), true},
      {"PointLessByY", Make<PointQueryFilter>("v", 1, Point(2, 5)), withPoint(2, 4), true},
      {"PointNotLess", Make<PointQueryFilter>("v", 1, Point(2, 5)), withPoint(2, 5), false},
      {"PointAtLeast", Make<PointQueryFilter>("v", 4, Point(2, 5)), withPoint(2, 5), true},
      {"PointGreater", Make<PointQueryFilter>("v", 2, Point(2, 5)), withPoint(3, 0), true},
      {"PointDiffers", Make<PointQueryFilter>("v", 5, Point(2, 5)), withPoint(2, 6), true},
      {"RectEqual", Make<RectQueryFilter>("v", 0, Rect(1, 2, 3, 4)), withRect(Rect(1, 2, 3, 4)), true},
      {"RectLessByBottom", Make<RectQueryFilter>("v", 1, Rect(1, 2, 3, 4)), withRect(Rect(1, 2, 3, 3)), true},
      {"RectNotGreater", Make<RectQueryFilter>("v", 2, Rect(1, 2, 3, 4)), withRect(Rect(0, 9, 9, 9)), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Message payload;
    // Checked first, because a payload without the field would fail the filter and make the rows
    // that expect false pass for the wrong reason.
    ASSERT_EQ(row.fill(payload), 0);
    EXPECT_EQ(row.filter->TestMessage(payload, nullptr), row.passes);
  }
}

TEST(QueryFilterTest, StringOperators) {
  // The second column is the filter's text and the third the payload's, so the payload's text is
  // the left operand when a row is read.
  struct Row {
    uint8_t op;
    const char* value;
    const char* field;
    bool passes;
  };
  // Operators 0 to 5 compare as for numbers, 6 to 8 ask whether the field starts with, ends with
  // or contains the value, and 9 to 11 ask the reverse: "abc" is the start of "abcdef". Adding 12
  // gives the same operator without regard to case, so 13 is less and 20 is contains. Operator 24
  // is a wildcard match over the whole text, so "an" misses "banana", while 25 is a regular
  // expression that may match anywhere unless anchored. From 26 on the operators are unknown and
  // fail.
  const Row rows[] = {
      {0, "abc", "abc", true},     {0, "abc", "ABC", false},    {1, "abc", "ab", true},
      {1, "abc", "abb", true},     {1, "abc", "abc", false},    {1, "abc", "abcd", false},
      {1, "a", "\xe9", false},  // bytes compare unsigned: 0xE9 sorts after 'a'
      {2, "abc", "abd", true},     {3, "abc", "abc", true},     {4, "abc", "abb", false},
      {5, "abc", "abd", true},     {6, "ab", "abc", true},      {6, "abc", "ab", false},
      {7, "bc", "abc", true},      {7, "abc", "bc", false},     {8, "b", "abc", true},
      {8, "", "abc", true},        {8, "x", "abc", false},      {9, "abcdef", "abc", true},
      {9, "abc", "abcdef", false}, {10, "abcdef", "def", true}, {11, "abcdef", "cd", true},
      {11, "abc", "cd", false},    {12, "ABC", "abc", true},    {13, "ABC", "abb", true},
      {14, "abc", "ABD", true},    {15, "ABC", "abc", true},    {16, "ABC", "abb", false},
      {17, "ABC", "abc", false},   {17, "ABC", "abd", true},    {18, "AB", "abc", true},
      {19, "BC", "abc", true},     {20, "B", "abc", true},      {21, "ABCDEF", "abc", true},
      {22, "ABCDEF", "def", true}, {23, "ABCDEF", "cd", true},  {23, "ABCDEF", "x", false},
      {24, "a*", "apple", true},   {24, "a*", "banana", false}, {24, "an", "banana", false},
      {25, "an", "banana", true},  {25, "^an", "banana", false}, {26, "abc", "abc", false},
      {255, "abc", "abc", false},
  };
  for (const Row& row : rows) {
    // The rows have no names, so the trace is put together from the operator and both texts.
    SCOPED_TRACE(std::to_string(row.op) + " '" + row.value + "' '" + row.field + "'");
    StringQueryFilter filter("s", row.op, row.value);
    Message payload;
    ASSERT_EQ(payload.AppendString("s", row.field), 0);
    EXPECT_EQ(filter.TestMessage(payload, nullptr), row.passes);
  }
  // Operator 0 needs a string to compare, so a missing field and an int32 field under the same
  // name both fail.
  StringQueryFilter equal("s", 0, "abc");
  EXPECT_FALSE(equal.TestMessage(Message(), nullptr));
  Message wrongType;
  ASSERT_EQ(wrongType.AppendInt32("s", 1), 0);
  EXPECT_FALSE(equal.TestMessage(wrongType, nullptr));
}

TEST(QueryFilterTest, PatternMatcherIsBuiltAtFirstPatternTestAndKept) {
  StringQueryFilter filter("s", 24, "cue*");
  // Constructing the filter does not build the matcher. That waits until a pattern operator is
  // first tested.
  EXPECT_EQ(filter.Matcher(), nullptr);
  Message payload;
  ASSERT_EQ(payload.AppendString("s", "cue 1"), 0);
  EXPECT_TRUE(filter.TestMessage(payload, nullptr));
  // Kept only to compare addresses. It must not be used after the filter is loaded again below,
  // since the matcher it points to is dropped there.
  const StringMatcher* built = filter.Matcher();
  ASSERT_NE(built, nullptr);
  EXPECT_TRUE(filter.TestMessage(payload, nullptr));
  // The same address after a second test shows that the matcher was reused and not built anew.
  EXPECT_EQ(filter.Matcher(), built);

  // Restoring replaces the text, so the matcher is dropped and built again from it.
  Message archive;
  const Bytes golden = Archive("qfl;", {{"fn", "CSTR", Strings({"s"})}, {"val", "CSTR", Strings({"x*"})},
                                        {"op", "BYTE", Byte(24)}});
  ASSERT_EQ(archive.Unflatten(golden.data(), uint32_t(golden.size())), 0);
  ASSERT_EQ(filter.LoadFromMessage(archive), 0);
  EXPECT_EQ(filter.Matcher(), nullptr);
  // "cue 1" matched the old pattern and does not match "x*", so a matcher left over from before
  // the load would show here.
  EXPECT_FALSE(filter.TestMessage(payload, nullptr));
  Message x;
  ASSERT_EQ(x.AppendString("s", "xyz"), 0);
  EXPECT_TRUE(filter.TestMessage(x, nullptr));
}

TEST(QueryFilterTest, RefusedPatternMatchesNothing) {
  const int32_t level = ConsoleLogLevel();
  (void)ChangeConsoleLogLevel(kLogNone);
  struct Row {
    const char* name;
    uint8_t op;
    // A std::string, because the longest pattern is put together at run time.
    std::string pattern;
  };
  // A refused pattern has to fail the test outright. For the two that begin with "~", a plain "no
  // match" that was then inverted would let each text through. The last row has 5001 characters,
  // the others a syntax that is not accepted.
  const Row rows[] = {
      {"UnbalancedRegex", 25, "a("},
      {"NegatedUncompilable", 24, "~a["},
      {"BackReference", 25, "(a)\\1"},
      {"TooLong", 24, "~" + std::string(5000, 'a')},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    StringQueryFilter filter("s", row.op, row.pattern.c_str());
    // Includes the empty text, and "aa", which the back-reference pattern would match if it were
    // accepted.
    for (const char* text : {"", "a", "aa", "banana"}) {
      Message payload;
      ASSERT_EQ(payload.AppendString("s", text), 0);
      EXPECT_FALSE(filter.TestMessage(payload, nullptr)) << text;
    }
  }
  (void)ChangeConsoleLogLevel(level);
}

TEST(QueryFilterTest, RawDataComparesUnsignedBytesThenLength) {
  struct Row {
    const char* name;
    uint8_t op;
    Bytes value;
    // Separates a filter with no value from one with an empty value, which the bytes alone cannot
    // express.
    bool hasValue;
    Bytes field;
    bool passes;
  };
  // Bytes are compared from the front and length decides only when one side runs out, so {61 62
  // 63} is greater than {61 62} in hex. They compare unsigned: 7F is below 80, whereas as signed
  // bytes the order would turn round. "Contains" has to try again after a partial match, since {61
  // 62} starts at the second byte of {61 61 62}. Having no value counts as zero bytes, which are
  // contained in each field but do not equal a field of one byte. Operator 12 is unknown and fails
  // even though both sides hold the same byte.
  const Row rows[] = {
      {"AtMostLongerField", 3, {0x61, 0x62}, true, {0x61, 0x62, 0x63}, false},
      {"AtMostEqual", 3, {0x61, 0x62}, true, {0x61, 0x62}, true},
      {"GreaterLonger", 2, {0x61, 0x62}, true, {0x61, 0x62, 0x63}, true},
      {"LessUnsigned", 1, {0x80}, true, {0x7F, 0xFF}, true},
      {"EqualSameBytes", 0, {1, 2}, true, {1, 2}, true},
      {"EqualDifferentLength", 0, {1, 2}, true, {1, 2, 0}, false},
      {"NotEqual", 5, {1, 2}, true, {1, 3}, true},
      {"AtLeast", 4, {1, 2}, true, {1, 2}, true},
      {"StartsWith", 6, {0x61}, true, {0x61, 0x62}, true},
      {"StartsWithLonger", 6, {0x61, 0x62, 0x63}, true, {0x61, 0x62}, false},
      {"EndsWith", 7, {0x62}, true, {0x61, 0x62}, true},
      {"Contains", 8, {0x61, 0x62}, true, {0x61, 0x61, 0x62}, true},
      {"ContainsNot", 8, {0x62, 0x61}, true, {0x61, 0x61, 0x62}, false},
      {"ContainsNoValue", 8, {}, false, {0x01}, true},
      {"IsStartOf", 9, {1, 2, 3}, true, {1, 2}, true},
      {"IsEndOf", 10, {1, 2, 3}, true, {2, 3}, true},
      {"IsPartOf", 11, {1, 2, 3}, true, {2}, true},
      {"IsPartOfNot", 11, {1, 2, 3}, true, {4}, false},
      {"NoValueEqualsNothingLonger", 0, {}, false, {1}, false},
      {"UnknownOp", 12, {1}, true, {1}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // No type is passed, so the filter takes the field as it finds it and only the operator and
    // the bytes decide.
    RawDataQueryFilter filter("b", row.op, row.hasValue ? BufferOf(row.value) : ByteBufferRef());
    Message payload;
    ASSERT_EQ(payload.AppendTypedData("b", row.field.data(), uint32_t(row.field.size()), kRawTypeCode), 0);
    EXPECT_EQ(filter.TestMessage(payload, nullptr), row.passes);
  }
}

TEST(QueryFilterTest, RawDataReadsValueBytesByFieldType) {
  Message payload;
  ASSERT_EQ(payload.AppendString("s", "ab"), 0);
  // The bytes are compared as they lie in memory. The expected order 04 03 02 01 is that of a
  // little-endian machine.
  ASSERT_EQ(payload.AppendInt32("n", 0x01020304), 0);
  ASSERT_EQ(payload.AppendPoint("p", Point(1.0f, 2.0f)), 0);
  ASSERT_EQ(payload.AppendMessage("m", ObtainMessageFromPool(1)), 0);
  struct Row {
    const char* name;
    const char* field;
    uint32_t type;
    Bytes value;
    bool equal;
  };
  // A string counts with its terminating zero, so "ab" is three bytes and the two-byte value does
  // not equal it. A point gives its two floats, x first. The message and the absent field are
  // compared with an empty value: if they were read as zero bytes they would be equal, so the
  // false result shows that they have no bytes to compare at all.
  const Row rows[] = {
      {"StringWithZero", "s", kAnyTypeCode, {0x61, 0x62, 0x00}, true},
      {"StringWithoutZero", "s", kAnyTypeCode, {0x61, 0x62}, false},
      {"Int32InMemory", "n", kInt32TypeCode, {0x04, 0x03, 0x02, 0x01}, true},
      {"WrongType", "n", kInt16TypeCode, {0x04, 0x03, 0x02, 0x01}, false},
      {"PointFlattened", "p", kAnyTypeCode, Floats({1.0f, 2.0f}), true},
      {"MessageIsNoValue", "m", kAnyTypeCode, {}, false},
      {"Absent", "zz", kAnyTypeCode, {}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Operator 0 needs all bytes and the length to agree, which makes the result show exactly
    // which bytes were read.
    RawDataQueryFilter equalTo(row.field, 0, BufferOf(row.value), row.type);
    EXPECT_EQ(equalTo.TestMessage(payload, nullptr), row.equal);
  }
  // Operator 8 without a value passes any field that yields bytes, so failing here confirms that a
  // message field yields none.
  RawDataQueryFilter anyMessage("m", 8, ByteBufferRef());
  EXPECT_FALSE(anyMessage.TestMessage(payload, nullptr));
}

TEST(QueryFilterTest, MessageFilterTestsSubMessage) {
  Message payload;
  // The sub-message has what-code 1, the one Pass() accepts and Fail() does not. The outer payload
  // keeps its default code.
  ASSERT_EQ(payload.AppendMessage("sub", ObtainMessageFromPool(1)), 0);
  // Without a child filter it is enough that the field holds a message.
  MessageQueryFilter anySub("sub", ConstQueryFilterRef());
  EXPECT_TRUE(anySub.TestMessage(payload, nullptr));
  EXPECT_FALSE(anySub.TestMessage(Message(), nullptr));
  MessageQueryFilter passing("sub", Pass());
  EXPECT_TRUE(passing.TestMessage(payload, nullptr));
  // The sub-message is there, so only the child's verdict can make this one fail.
  MessageQueryFilter failing("sub", Fail());
  EXPECT_FALSE(failing.TestMessage(payload, nullptr));
  // The field holds one message, so index 1 finds nothing and the filter fails even without a
  // child.
  MessageQueryFilter secondSub("sub", ConstQueryFilterRef(), 1);
  EXPECT_FALSE(secondSub.TestMessage(payload, nullptr));
}

struct ComboRow {
  const char* name;
  // May hold null references, which are added like other children and count as not passing.
  std::vector<ConstQueryFilterRef> children;
  bool passes;
};

// Builds a fresh combination of type T for each row and tests it on a payload with what-code 1.
// With setLimit false the limit is not touched, so the default of the kind is what gets tested. A
// failed ASSERT returns from this helper only, and the calling test goes on with its next table.
template <class T>
void ExpectCombination(const std::vector<ComboRow>& rows, uint32_t limit, bool setLimit) {
  for (const ComboRow& row : rows) {
    SCOPED_TRACE(row.name);
    Ref<T> filter(NewObject<T>());
    ASSERT_TRUE(filter.IsValid());
    // Must be decided at compile time: the setters belong to different classes, and a plain if
    // would not compile for a type that lacks the one named.
    if constexpr (std::is_same_v<T, AndOrQueryFilter>) {
      if (setLimit) filter->SetMinMatches(limit);
    } else if constexpr (std::is_same_v<T, NandNotQueryFilter>) {
      if (setLimit) filter->SetMaxMatches(limit);
    }
    // Adding a null child has to succeed as well, since several rows depend on it taking a place
    // among the children.
    for (const ConstQueryFilterRef& child : row.children) ASSERT_EQ(filter->AddChild(child), 0);
    EXPECT_EQ(filter->TestMessage(Message(1), nullptr), row.passes);
  }
}

TEST(QueryFilterTest, AndOrCountsPassingChildren) {
  // The default minimum asks for all children. A null child still counts towards the total, so one
  // pass beside it is not enough, and an AND without children fails instead of passing for want of
  // a failing child.
  ExpectCombination<AndOrQueryFilter>({{"AndBoth", {Pass(), Pass()}, true},
                                       {"AndOne", {Pass(), Fail()}, false},
                                       {"AndNullChild", {Pass(), ConstQueryFilterRef()}, false},
                                       {"AndNoChildren", {}, false}},
                                      0, false);
  // A minimum of 1 makes it an OR, where the null child does no harm as long as another child
  // passes.
  ExpectCombination<AndOrQueryFilter>({{"OrOne", {Fail(), Pass()}, true},
                                       {"OrNone", {Fail(), Fail()}, false},
                                       {"OrNullAndPass", {ConstQueryFilterRef(), Pass()}, true},
                                       {"OrNoChildren", {}, false}},
                                      1, true);
  // A minimum of zero fails even when both children pass. It does not mean that nothing is
  // required.
  ExpectCombination<AndOrQueryFilter>({{"MinimumZero", {Pass(), Pass()}, false}}, 0, true);
  // Between the two extremes the filter counts: two passes out of three meet a minimum of 2, one
  // does not.
  ExpectCombination<AndOrQueryFilter>({{"TwoOfThree", {Pass(), Fail(), Pass()}, true},
                                       {"OneOfThree", {Pass(), Fail(), Fail()}, false}},
                                      2, true);
}

TEST(QueryFilterTest, NandNotCountsPassingChildren) {
  // The default maximum is 0, so a single passing child is too many and the filter passes only
  // when all its children fail. Without children it fails, although zero passes would be within
  // the limit.
  ExpectCombination<NandNotQueryFilter>({{"NotOfPass", {Pass()}, false},
                                         {"NotOfFail", {Fail()}, true},
                                         {"NandBoth", {Pass(), Pass()}, false},
                                         {"NandOne", {Pass(), Fail()}, false},
                                         {"NandNone", {Fail(), Fail()}, true},
                                         {"NoChildren", {}, false}},
                                        0, false);
  // A maximum above the number of children still leaves one that must fail: with two children, two
  // passes fail the filter and one pass is accepted. A null child can be that failing one.
  ExpectCombination<NandNotQueryFilter>({{"NandAllPass", {Pass(), Pass()}, false},
                                         {"NandOnePasses", {Pass(), Fail()}, true},
                                         {"NullChildCountsAsFailing", {Pass(), ConstQueryFilterRef()}, true}},
                                        5, true);
}

TEST(QueryFilterTest, XorPassesOnOddCount) {
  // Three passes are odd and two are even. The null child adds nothing to the count, and zero
  // counts as even. The limit arguments have no effect for this kind.
  ExpectCombination<XorQueryFilter>({{"Three", {Pass(), Pass(), Pass()}, true},
                                     {"Two", {Pass(), Pass(), Fail()}, false},
                                     {"One", {Fail(), Pass(), ConstQueryFilterRef()}, true},
                                     {"None", {}, false}},
                                    0, false);
}

TEST(QueryFilterTest, CombinationsStopAtDecidingChild) {
  // A child that counts its tests shows where the walk stops.
  class CountingFilter : public WhatCodeQueryFilter {
   public:
    explicit CountingFilter(uint32_t what) : WhatCodeQueryFilter(what) {}
    // Overrides the test that the combination calls through the base class, counts the call and
    // leaves the verdict to the what-code filter.
    bool TestMessage(const Message& payload, const DataNode* node) const override {
      ++tests;
      return WhatCodeQueryFilter::TestMessage(payload, node);
    }
    // Mutable because the test method is const, yet has to record that it was called.
    mutable int tests = 0;
  };
  // Kept by its own type, so the counter can be read while the combinations hold the same object.
  // It would pass on what-code 1, so being skipped is not a matter of its verdict.
  Ref<CountingFilter> last(NewObject<CountingFilter>(1));
  // The last argument makes this an OR. The first child already meets the minimum of 1, so the
  // second must not be asked.
  AndOrQueryFilter orFilter(Pass(), ConstQueryFilterRef(last), false);
  EXPECT_TRUE(orFilter.TestMessage(Message(1), nullptr));
  EXPECT_EQ(last->tests, 0);
  // With the default maximum of 0, the first passing child settles that the result is false.
  NandNotQueryFilter nand(Pass());
  ASSERT_EQ(nand.AddChild(ConstQueryFilterRef(last)), 0);
  EXPECT_FALSE(nand.TestMessage(Message(1), nullptr));
  // The counter is never reset, so zero here covers both combinations.
  EXPECT_EQ(last->tests, 0);
}

}  // namespace
}  // namespace msgkit
