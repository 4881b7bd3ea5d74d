// ControlPointValueTest.cpp — byte form, refusals, comparison, hashing, arithmetic, text and print forms of values.
#include "controlpoints/ControlPointValue.h"

#include "ValueTestSupport.h"
#include "controlpoints/Config.h"
#include "controlpoints/ListValueSet.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/ByteBuffer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using testkit::A;
using testkit::Bytes;
using testkit::Cat;
using testkit::Flattened;
using testkit::Int;
using testkit::Make;

// The value comes in by copy, so the caller's object keeps its own word. That lets a table row
// state kind, payload and word in one expression, and lets a loop reuse row.left unchanged.
ControlPointValue WithAux(ControlPointValue value, int32_t aux) {
  value.SetAuxiliaryWord(aux);
  return value;
}

// The flag is set on a copy of the address before the value is built from it, because the
// parameter is const. The value then carries a flag that neither its bytes nor its comparison
// show.
ControlPointValue Flagged(const ControlPointAddress& address, uint8_t flag) {
  ControlPointAddress copy(address);
  copy.SetFlag(flag);
  return ControlPointValue(copy);
}

// `bytes` is the exact form a value is written in: a kind byte, then the word if the 0x40 bit is
// set, then the payload, with numbers low byte first. For int32 5 with word 7 that is 0x40 | 0x03
// = 0x43, then 07 00 00 00, then 05 00 00 00.
struct ValueFormRow {
  const char* name;
  ControlPointValue value;
  Bytes bytes;
};

// Runs each row in both directions: the value must flatten to the bytes, and the bytes must read
// back as the value. A zero word is left out altogether, so int32 5 takes five bytes, and with
// word 7 it takes nine. A null message or configuration is its kind byte with nothing after it.
TEST(ControlPointValueTest, FlattensEachKindToItsBytes) {
  const ValueFormRow rows[] = {
      {"unset", ControlPointValue(), {0x00}},
      {"unset with word -1", WithAux(ControlPointValue(), -1), {0x40, 0xff, 0xff, 0xff, 0xff}},
      {"bool true", ControlPointValue(true), {0x01, 0x01}},
      {"bool false", ControlPointValue(false), {0x01, 0x00}},
      {"float -1.0", ControlPointValue(-1.0f), {0x02, 0x00, 0x00, 0x80, 0xbf}},
      {"int32 5", ControlPointValue(int32_t(5)), {0x03, 0x05, 0x00, 0x00, 0x00}},
      {"int32 5 with word 7", WithAux(ControlPointValue(int32_t(5)), 7),
       {0x43, 0x07, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00}},
      {"int32 -2", ControlPointValue(int32_t(-2)), {0x03, 0xfe, 0xff, 0xff, 0xff}},
      {"string ab", ControlPointValue("ab"), {0x04, 0x61, 0x62, 0x00}},
      {"empty string", ControlPointValue(""), {0x04, 0x00}},
      {"point (1, -2)", ControlPointValue(Point(1.0f, -2.0f)), {0x05, 0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0xc0}},
      {"null message", ControlPointValue(MessageRef()), {0x06}},
      {"null configuration", ControlPointValue(ConfigRef()), {0x07}},
      {"null message with word", WithAux(ControlPointValue(MessageRef()), 1), {0x46, 0x01, 0x00, 0x00, 0x00}},
      {"address, flag not written", Flagged(A(-114, -94, 5), 1),
       {0x08, 0x8e, 0xff, 0xa2, 0xff, 0x05, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"int64", ControlPointValue(int64_t(0x0102030405060708)), {0x09, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
      {"int64 -2", ControlPointValue(int64_t(-2)), {0x09, 0xfe, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},
  };
  for (const ValueFormRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Flattened() makes a buffer of exactly FlattenedSize() bytes and hands Flatten() a bare
    // pointer, so a size that is too small would mean a write past the end. That is why the size
    // is checked on its own, ahead of the contents.
    EXPECT_EQ(row.value.FlattenedSize(), row.bytes.size());
    EXPECT_EQ(Flattened(row.value), row.bytes);
    // Read over a number, and over a text with a word: the old payload goes either way.
    for (const ControlPointValue& before :
         {ControlPointValue(int32_t(99)), WithAux(ControlPointValue("a text longer than the inline buffer"), 5)}) {
      // Starting from a value that already holds something shows that reading replaces it in full.
      // For the one-byte unset row read over the text with word 5, both the text and the 5 must be
      // gone afterwards.
      ControlPointValue read(before);
      uint32_t consumed = 0;
      ASSERT_EQ(read.UnflattenAndMeasure(row.bytes.data(), uint32_t(row.bytes.size()), consumed), 0);
      EXPECT_EQ(consumed, row.bytes.size());
      EXPECT_EQ(read, row.value);
      EXPECT_EQ(read.GetAuxiliaryWord(), row.value.GetAuxiliaryWord());
      // Equality ignores the flag, so the comparison above would not notice one. The address row
      // starts with flag 1 and must read back with 0, since the bytes carry just the eight
      // components.
      EXPECT_EQ(read.GetAddress().GetFlag(), 0);
      EXPECT_STREQ(read.GetString(), row.value.GetString());
    }
  }
}

// A message follows its kind byte directly, with no length in between, so the expected bytes are
// 0x06 and then whatever the message itself flattens to.
TEST(ControlPointValueTest, FlattensAMessageValueAsTheMessageBytes) {
  MessageRef message = ObtainMessageFromPool(1234);
  ASSERT_TRUE(message);
  ASSERT_EQ(message->AppendInt32("x", 7), 0);
  const ControlPointValue value(message);
  const Bytes expected = Cat({{0x06}, Flattened(*message)});
  EXPECT_EQ(Flattened(value), expected);

  ControlPointValue read;
  ASSERT_EQ(read.Unflatten(expected.data(), uint32_t(expected.size())), 0);
  ASSERT_EQ(read.GetType(), kValueTypeMessage);
  ASSERT_TRUE(read.GetMessage());
  // Compares the contents of the two messages; the next line then compares the pointers, so that
  // equal contents cannot come from sharing one object.
  EXPECT_EQ(*read.GetMessage(), *message);
  EXPECT_NE(read.GetMessage().GetItem(), message.GetItem());  // a new Message, not the sender's
}

// `auxAfter` tells how far the read got before it was refused. It stays 99 if the header itself
// was incomplete, becomes 0 if a header without a word was taken, and otherwise is the word the
// bytes carried.
struct BadValueBytesRow {
  const char* name;
  Bytes bytes;
  int32_t auxAfter;  // the word before the call is 99
};

// The target holds int32 42 with word 99 before each call: a refusal never changes the
// kind or payload, and the word only as the byte layout says.
TEST(ControlPointValueTest, RefusesBadBytesKeepingKindAndPayload) {
  // The word is stored before the kind is judged and the payload is measured. With 4a 05 00 00 00
  // the word becomes 5, then kind 0x0A is refused and int32 42 stays. With 40 01 02 03 the flag
  // promises four bytes but three follow, so even the word stays at 99.
  const BadValueBytesRow rows[] = {
      {"empty buffer", {}, 99},
      {"kind byte 0x0A", {0x0a}, 0},
      {"kind byte 0x4A after a word", {0x4a, 0x05, 0x00, 0x00, 0x00}, 5},
      {"word flag with three bytes", {0x40, 0x01, 0x02, 0x03}, 99},
      {"top bit set", {0x83, 0x00, 0x00, 0x00, 0x00}, 0},
      {"repeat byte", {0x80}, 0},
      {"bool without its byte", {0x01}, 0},
      {"float cut short", {0x02, 0x00, 0x00, 0x80}, 0},
      {"int32 cut short", {0x43, 0x01, 0x00, 0x00, 0x00, 0x05}, 1},
      {"point cut short", {0x05, 0, 0, 0, 0, 0, 0, 0}, 0},
      {"address cut short", {0x08, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8}, 0},
      {"int64 cut short", {0x09, 1, 2, 3, 4, 5, 6, 7}, 0},
      {"message that is no message", {0x06, 0x41, 0x42, 0x43}, 0},
      {"configuration that is no message", {0x07, 0x00, 0x00, 0x00, 0x00, 0x00}, 0},
  };
  for (const BadValueBytesRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Built afresh for each row, because a refused read may already have replaced the word, and
    // that would spoil the starting state of the next row.
    ControlPointValue value = WithAux(ControlPointValue(int32_t(42)), 99);
    EXPECT_EQ(value.Unflatten(row.bytes.data(), uint32_t(row.bytes.size())), -1);
    EXPECT_EQ(value.GetType(), kValueTypeInt32);
    EXPECT_EQ(value.GetInt32(), 42);
    EXPECT_EQ(value.GetAuxiliaryWord(), row.auxAfter);
  }
}

// Archives hold values as raw buffers. Read straight from the buffer or, into a value
// that holds a message, through a copy of it: either way the bytes decide.
TEST(ControlPointValueTest, CopiesFromARawBufferAsFromItsBytes) {
  struct Row {
    const char* name;
    Bytes bytes;
    int32_t result;
    ControlPointValue expected;  // unset: the destination stays as it was
    int32_t auxAfter;
  };
  // The float row is 0x3f400000 stored low byte first, which is 0.75. It has no word flag, so the
  // word goes from 99 to 0, while the int32 row brings its own word, 1. The empty buffer fails
  // before anything is touched and leaves 99 in place.
  const Row rows[] = {
      {"float 0.75", {0x02, 0x00, 0x00, 0x40, 0x3f}, 0, ControlPointValue(0.75f), 0},
      {"int32 5 after word 1", {0x43, 0x01, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00}, 0, Int(5), 1},
      {"empty buffer", {}, -1, ControlPointValue(), 99},
  };
  for (const Row& row : rows) {
    for (const bool holdsMessage : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + (holdsMessage ? " into a message value" : ""));
      ControlPointValue before(int32_t(42));
      // Replaces the int32 with a message reference, so the same bytes are also read into a value
      // that has a reference to give up.
      if (holdsMessage) before.SetMessage(ObtainMessageFromPool(1234));
      ControlPointValue value = WithAux(before, 99);
      // data() of an empty vector may or may not be null, so the empty row passes nullptr
      // explicitly and tests one fixed case.
      const ByteBuffer raw(uint32_t(row.bytes.size()), row.bytes.empty() ? nullptr : row.bytes.data());
      EXPECT_EQ(value.CopyFrom(raw), row.result);
      // An unset `expected` serves as a marker for "nothing changed", and the value is then
      // compared with `before`. For the empty buffer that is int32 42 in one pass and the same
      // message in the other.
      EXPECT_EQ(value, row.expected.GetType() == kValueTypeUnset ? before : row.expected);
      EXPECT_EQ(value.GetAuxiliaryWord(), row.auxAfter);
    }
  }
}

// One value object is used for all the reads, so each step also has to replace the kind and
// payload left by the step before. A byte of 0x7f reads as true but is written back as 0x01, so
// bytes that are read and written again may differ from the input.
TEST(ControlPointValueTest, ReadsLenientFormsAndWritesThemBackCanonically) {
  ControlPointValue value;
  const Bytes bool7f = {0x01, 0x7f};
  ASSERT_EQ(value.Unflatten(bool7f.data(), 2), 0);
  EXPECT_TRUE(value.GetBool());
  EXPECT_EQ(Flattened(value), (Bytes{0x01, 0x01}));

  // The kind byte alone is enough for an empty string, although an empty string is written as two
  // bytes, 04 00. The bytes taken can therefore be fewer than FlattenedSize() would report.
  const Bytes bareString = {0x04};
  ASSERT_EQ(value.Unflatten(bareString.data(), 1), 0);
  EXPECT_EQ(value.GetType(), kValueTypeString);
  EXPECT_STREQ(value.GetString(), "");

  const Bytes unterminated = {0x04, 0x61, 0x62};
  uint32_t consumed = 0;
  ASSERT_EQ(value.UnflattenAndMeasure(unterminated.data(), 3, consumed), 0);
  EXPECT_STREQ(value.GetString(), "ab");
  EXPECT_EQ(consumed, 3u);  // never past the end, though the written form is 4 bytes

  // A word flag with a zero word is not how values are written, but it is read, and
  // the bytes taken are the five of the header, not the one a zero word is written with.
  const Bytes zeroWord = {0x43, 0, 0, 0, 0, 0x05, 0, 0, 0, 0xee};
  // The count is 1 kind byte + 4 word bytes + 4 payload bytes = 9, and the closing 0xee is not
  // part of the value. FlattenedSize() would say 5 here, so a caller walking a buffer has to
  // advance by `consumed`.
  ASSERT_EQ(value.UnflattenAndMeasure(zeroWord.data(), uint32_t(zeroWord.size()), consumed), 0);
  EXPECT_EQ(value.GetInt32(), 5);
  EXPECT_EQ(consumed, 9u);

  // A message kind with nothing after it is a valid null reference, not a short read. Bytes that
  // do follow must form a message, or the read is refused.
  const Bytes nullMessage = {0x06};
  ASSERT_EQ(value.Unflatten(nullMessage.data(), 1), 0);
  EXPECT_EQ(value.GetType(), kValueTypeMessage);
  EXPECT_TRUE(value.IsNullReference());
}

// Values that differ in the word alone are equal, unordered and hash alike, so they count as one
// key. Their bytes still differ: word 0 gives five bytes and word 1234 gives nine, so equal values
// cannot be assumed to have equal bytes.
TEST(ControlPointValueTest, AuxiliaryWordTakesNoPartInEqualityOrHash) {
  const ControlPointValue a = Int(5, 0);
  const ControlPointValue b = Int(5, 1234);
  EXPECT_EQ(a, b);
  EXPECT_FALSE(a < b);
  EXPECT_FALSE(b < a);
  EXPECT_EQ(a.HashCode(), b.HashCode());
  EXPECT_NE(Flattened(a), Flattened(b));
  EXPECT_TRUE(b.IsDefault() == false && ControlPointValue(int32_t(0)).IsDefault());
}

// The value keeps the flag it was built with but leaves it out of equality. Code that cares about
// the flag has to compare GetFlag() itself.
TEST(ControlPointValueTest, AddressesCompareWithoutTheirFlag) {
  const ControlPointValue flagged = Flagged(A(1, 2), 1);
  const ControlPointValue plain(A(1, 2));
  EXPECT_EQ(flagged, plain);
  EXPECT_EQ(flagged.GetAddress().GetFlag(), 1);
}

struct OrderRow {
  const char* name;
  ControlPointValue lower;
  ControlPointValue higher;
};

TEST(ControlPointValueTest, OrdersByKindThenPayload) {
  const OrderRow rows[] = {
      {"float 100 before int32 5", ControlPointValue(100.0f), ControlPointValue(int32_t(5))},
      {"unset before bool", ControlPointValue(), ControlPointValue(false)},
      {"false before true", ControlPointValue(false), ControlPointValue(true)},
      {"signed int32", ControlPointValue(int32_t(-3)), ControlPointValue(int32_t(2))},
      {"signed int64", ControlPointValue(int64_t(-3)), ControlPointValue(int64_t(2))},
      {"proper prefix first", ControlPointValue("ab"), ControlPointValue("abc")},
      {"bytes unsigned", ControlPointValue("z"), ControlPointValue("\xe9")},
      {"point nearer the origin", ControlPointValue(Point(1, 1)), ControlPointValue(Point(0, -2))},
      {"address, signed components", ControlPointValue(A(-5, 9)), ControlPointValue(A(1))},
      {"int64 after address", ControlPointValue(A(30000)), ControlPointValue(int64_t(-1))},
  };
  for (const OrderRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(row.lower < row.higher);
    EXPECT_FALSE(row.higher < row.lower);
    EXPECT_TRUE(row.higher > row.lower);
    // The results are checked as exactly -1 and 1, not merely by sign.
    EXPECT_EQ(CompareControlPointValues(row.lower, row.higher), -1);
    EXPECT_EQ(CompareControlPointValues(row.higher, row.lower), 1);
  }
}

// Points (3, 4) and (5, 0) both lie 5 from the origin, so they compare as 0 and yet are not equal.
// A comparison result of 0 must not be taken to mean that two values are the same.
TEST(ControlPointValueTest, OrdersTiesAndSelfAsNeitherLessNorGreater) {
  const ControlPointValue p1(Point(3, 4));
  const ControlPointValue p2(Point(5, 0));
  EXPECT_FALSE(p1 < p2);
  EXPECT_FALSE(p1 > p2);
  EXPECT_NE(p1, p2);
  EXPECT_EQ(CompareControlPointValues(p1, p2), 0);

  // Two NaN values are unequal even with the same bits, but an object equals itself because
  // identity is accepted before the payload is looked at. NaN is also neither below nor above 1.0,
  // so ordering by < places no NaN.
  const ControlPointValue nan(std::nanf(""));
  EXPECT_NE(nan, ControlPointValue(std::nanf("")));
  EXPECT_EQ(nan, nan);  // the same object
  EXPECT_FALSE(nan < ControlPointValue(1.0f));
  EXPECT_FALSE(ControlPointValue(1.0f) < nan);

  const ControlPointValue unset;
  EXPECT_FALSE(unset < ControlPointValue());
  EXPECT_FALSE(p1 < p1);

  MessageRef m = ObtainMessageFromPool();
  // The braces matter: with round brackets, nullMessage(MessageRef()) would declare a function
  // instead of a value.
  const ControlPointValue nullMessage{MessageRef()};
  EXPECT_TRUE(nullMessage < ControlPointValue(m));  // null first
}

// `hash` is written as a sum, the kind's part first and then the payload's, so a failing row shows
// which part moved.
struct HashRow {
  const char* name;
  ControlPointValue value;
  uint32_t hash;
};

// The hash is (1 << kind) + payload in 32 bits, with overflow wrapping: int32 -1 gives 8 +
// 0xffffffff = 7. "ab" gives 16 + (97 * 16 + 98) = 1666. Address (1, 2) gives 256 + 1 + 2 * 1009 =
// 2275. An int64 folds its halves, so high 1 and low 3 give 512 + (1 ^ 3) = 514. Floats and points
// add their bit patterns.
TEST(ControlPointValueTest, HashesOneShiftedByKindPlusThePayload) {
  const HashRow rows[] = {
      {"unset", ControlPointValue(), 1},
      {"bool true", ControlPointValue(true), 2 + 1},
      {"bool false", ControlPointValue(false), 2},
      {"float 1.0", ControlPointValue(1.0f), 4 + 0x3f800000u},
      {"int32 -1 wraps", ControlPointValue(int32_t(-1)), 8 + 0xffffffffu},
      {"string ab", ControlPointValue("ab"), 16 + ((97u << 4) + 98u)},
      {"empty string", ControlPointValue(""), 16},
      {"point (1, 2)", ControlPointValue(Point(1, 2)), 32 + 0x3f800000u + 0x40000000u},
      {"null message", ControlPointValue(MessageRef()), 64},
      {"address (1, 2)", ControlPointValue(A(1, 2)), 256 + 1 + 1009 * 2},
      {"int64 high ^ low", ControlPointValue(int64_t(0x0000000100000003)), 512 + 2},
  };
  for (const HashRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.value.HashCode(), row.hash);
  }
  // A message hashes by the low 32 bits of its pointer, not by its contents. The number changes
  // from run to run, so it is worked out here and is not a row in the table, and it must not be
  // stored or sent.
  MessageRef m = ObtainMessageFromPool();
  EXPECT_EQ(ControlPointValue(m).HashCode(), 64u + uint32_t(reinterpret_cast<uintptr_t>(m.GetItem())));
}

enum class Op { kAdd, kSub, kMul, kDiv };

// `expected` is the left operand after the operation. Where a row says "no change" it repeats
// `left`, since an operation that does not apply leaves the value as it was and reports nothing.
struct ArithmeticRow {
  const char* name;
  ControlPointValue left;
  Op op;
  ControlPointValue right;
  ControlPointValue expected;
};

// The kind of the left operand decides what an operator means, and a right operand of another kind
// changes nothing. For bools, + is or, * is and, and - clears the value when the right side is
// true. Addresses and points work component by component.
TEST(ControlPointValueTest, AppliesArithmeticPerKind) {
  // Integer division by zero and the smallest value divided by -1 have no defined result in C++,
  // so those rows keep the left operand. The zero check is made per address component: (9, 8) /
  // (2, 0) gives (4, 8). String subtraction removes the last match, so "abcab" - "ab" is "abc",
  // and text that does not occur removes nothing.
  const ArithmeticRow rows[] = {
      {"bool or", ControlPointValue(false), Op::kAdd, ControlPointValue(true), ControlPointValue(true)},
      {"bool add false keeps", ControlPointValue(true), Op::kAdd, ControlPointValue(false), ControlPointValue(true)},
      {"bool subtract true clears", ControlPointValue(true), Op::kSub, ControlPointValue(true), ControlPointValue(false)},
      {"bool and", ControlPointValue(true), Op::kMul, ControlPointValue(false), ControlPointValue(false)},
      {"bool divide no change", ControlPointValue(true), Op::kDiv, ControlPointValue(false), ControlPointValue(true)},
      {"float sum", ControlPointValue(1.5f), Op::kAdd, ControlPointValue(2.0f), ControlPointValue(3.5f)},
      {"float quotient by 0", ControlPointValue(1.0f), Op::kDiv, ControlPointValue(0.0f),
       ControlPointValue(std::numeric_limits<float>::infinity())},
      {"int32 sum wraps", ControlPointValue(INT32_MAX), Op::kAdd, ControlPointValue(int32_t(1)),
       ControlPointValue(INT32_MIN)},
      {"int32 product wraps", ControlPointValue(int32_t(0x10000)), Op::kMul, ControlPointValue(int32_t(0x10000)),
       ControlPointValue(int32_t(0))},
      {"int32 truncates toward zero", ControlPointValue(int32_t(-7)), Op::kDiv, ControlPointValue(int32_t(2)),
       ControlPointValue(int32_t(-3))},
      {"int32 by zero unchanged", ControlPointValue(int32_t(7)), Op::kDiv, ControlPointValue(int32_t(0)),
       ControlPointValue(int32_t(7))},
      {"INT_MIN / -1 unchanged", ControlPointValue(INT32_MIN), Op::kDiv, ControlPointValue(int32_t(-1)),
       ControlPointValue(INT32_MIN)},
      {"int64 by zero unchanged", ControlPointValue(int64_t(7)), Op::kDiv, ControlPointValue(int64_t(0)),
       ControlPointValue(int64_t(7))},
      {"INT64_MIN / -1 unchanged", ControlPointValue(INT64_MIN), Op::kDiv, ControlPointValue(int64_t(-1)),
       ControlPointValue(INT64_MIN)},
      {"int64 difference", ControlPointValue(int64_t(5)), Op::kSub, ControlPointValue(int64_t(8)),
       ControlPointValue(int64_t(-3))},
      {"string append", ControlPointValue("ab"), Op::kAdd, ControlPointValue("cd"), ControlPointValue("abcd")},
      {"string removes last occurrence", ControlPointValue("abcab"), Op::kSub, ControlPointValue("ab"),
       ControlPointValue("abc")},
      {"string minus itself", ControlPointValue("ab"), Op::kSub, ControlPointValue("ab"), ControlPointValue("")},
      {"string minus longer", ControlPointValue("a"), Op::kSub, ControlPointValue("ab"), ControlPointValue("a")},
      {"string multiply no change", ControlPointValue("a"), Op::kMul, ControlPointValue("b"), ControlPointValue("a")},
      {"point per component", ControlPointValue(Point(6, 8)), Op::kDiv, ControlPointValue(Point(2, 4)),
       ControlPointValue(Point(3, 2))},
      {"address sum wraps", ControlPointValue(A(32767, 1)), Op::kAdd, ControlPointValue(A(1, 1)),
       ControlPointValue(A(-32768, 2))},
      {"address zero divisor component", ControlPointValue(A(9, 8)), Op::kDiv, ControlPointValue(A(2, 0)),
       ControlPointValue(A(4, 8))},
      {"float plus int32 no change", ControlPointValue(1.0f), Op::kAdd, ControlPointValue(int32_t(2)),
       ControlPointValue(1.0f)},
      {"unset no change", ControlPointValue(), Op::kAdd, ControlPointValue(), ControlPointValue()},
  };
  for (const ArithmeticRow& row : rows) {
    SCOPED_TRACE(row.name);
    ControlPointValue target = WithAux(row.left, 77);
    ControlPointValue copyResult;
    // Each case runs both the compound operator and the two-operand one, which must agree. Both
    // start from a left operand with word 77, and the checks below require that word to survive in
    // either result.
    switch (row.op) {
      case Op::kAdd: target += row.right; copyResult = WithAux(row.left, 77) + row.right; break;
      case Op::kSub: target -= row.right; copyResult = WithAux(row.left, 77) - row.right; break;
      case Op::kMul: target *= row.right; copyResult = WithAux(row.left, 77) * row.right; break;
      case Op::kDiv: target /= row.right; copyResult = WithAux(row.left, 77) / row.right; break;
    }
    EXPECT_EQ(target, row.expected);
    EXPECT_EQ(target.GetAuxiliaryWord(), 77);
    EXPECT_EQ(copyResult, row.expected);
    EXPECT_EQ(copyResult.GetAuxiliaryWord(), 77);
  }
}

// Here the right operand is the target itself, so its text is needed while the target is being
// rewritten. An operator that cleared or moved its buffer before reading the right side would lose
// the text; "ab" added to itself must give "abab".
TEST(ControlPointValueTest, SubtractsAStringFromItself) {
  ControlPointValue value("abc");
  const ControlPointValue& same = value;
  value -= same;
  EXPECT_STREQ(value.GetString(), "");
  ControlPointValue twice("ab");
  twice += twice;
  EXPECT_STREQ(twice.GetString(), "abab");
}

// `kind` picks the parser and is the kind the value takes on, whatever the text looks like: "1" is
// true as a bool. Numbers outside 0-9 give an unset value.
struct ValueTextRow {
  const char* name;
  const char* text;
  uint8_t kind;
  ControlPointValue expected;
};

// A bool is true if its text holds a t, in either case, or a 1 anywhere, so "Not" and "10" are
// true while "yes" is false. Numbers ignore blanks around them, fall back to 0 when unreadable,
// and stop at the limit: 99999999999 becomes 2147483647. Strings keep their blanks. An address
// with one bad component becomes all zeros, not a partial address.
TEST(ControlPointValueTest, ParsesTextPerKind) {
  const ValueTextRow rows[] = {
      {"TRUE", "TRUE", kValueTypeBool, ControlPointValue(true)},
      {"t", "t", kValueTypeBool, ControlPointValue(true)},
      {"1", "1", kValueTypeBool, ControlPointValue(true)},
      {"Not holds a t", "Not", kValueTypeBool, ControlPointValue(true)},
      {"10 holds a 1", "10", kValueTypeBool, ControlPointValue(true)},
      {"false has no t", "false", kValueTypeBool, ControlPointValue(false)},
      {"no", "no", kValueTypeBool, ControlPointValue(false)},
      {"yes", "yes", kValueTypeBool, ControlPointValue(false)},
      {"empty", "", kValueTypeBool, ControlPointValue(false)},
      {"float trimmed", " \t2.5\r\n", kValueTypeFloat, ControlPointValue(2.5f)},
      {"float garbage", "x", kValueTypeFloat, ControlPointValue(0.0f)},
      {"int32 trimmed", "  -42 ", kValueTypeInt32, ControlPointValue(int32_t(-42))},
      {"int32 garbage", "abc", kValueTypeInt32, ControlPointValue(int32_t(0))},
      {"int32 saturates", "99999999999", kValueTypeInt32, ControlPointValue(INT32_MAX)},
      {"string untrimmed", " x ", kValueTypeString, ControlPointValue(" x ")},
      {"point with blanks", "  2.5 , 7  ", kValueTypePoint, ControlPointValue(Point(2.5f, 7.0f))},
      {"point one token", "9", kValueTypePoint, ControlPointValue(Point(9.0f, 0.0f))},
      {"message ignores text", "anything", kValueTypeMessage, ControlPointValue(MessageRef())},
      {"configuration ignores text", "anything", kValueTypeConfig, ControlPointValue(ConfigRef())},
      {"address zero-based", " 1 2 3 ", kValueTypeAddress, ControlPointValue(A(1, 2, 3))},
      {"address unparsable", "1 ? 3", kValueTypeAddress, ControlPointValue(A())},
      {"int64", " -123456789012 ", kValueTypeInt64, ControlPointValue(int64_t(-123456789012))},
      {"unset kind", "5", kValueTypeUnset, ControlPointValue()},
      {"unknown kind", "5", 12, ControlPointValue()},
  };
  for (const ValueTextRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Starting as int32 3 makes the unset rows meaningful, because the old number has to go even
    // when no parser applies. Word 11 must remain, since text sets kind and payload but not the
    // word.
    ControlPointValue value = WithAux(ControlPointValue(int32_t(3)), 11);
    value.SetFromString(row.text, row.kind);
    EXPECT_EQ(value, row.expected);
    EXPECT_EQ(value.GetAuxiliaryWord(), 11);
  }
}

struct ValuePrintRow {
  const char* name;
  ControlPointValue value;
  const char* plain;
  const char* debug;
};

// The plain form is the bare payload, while the debug form puts a letter for the kind in front, so
// int32 and int64 can be told apart. The two forms also name an unset value differently: "null"
// and "unset".
TEST(ControlPointValueTest, PrintsPlainAndDebugForms) {
  const ValuePrintRow rows[] = {
      {"unset", ControlPointValue(), "null", "unset"},
      {"bool", ControlPointValue(true), "true", "value(b)=1"},
      {"bool false", ControlPointValue(false), "false", "value(b)=0"},
      {"float", ControlPointValue(1.5f), "1.500000", "value(f)=1.500000"},
      {"int32", ControlPointValue(int32_t(-7)), "-7", "value(i)=-7"},
      {"string", ControlPointValue("hi"), "hi", "value(s)=hi"},
      {"point", ControlPointValue(Point(1, 2)), "1.000000,2.000000", "value(p)=1.000000,2.000000"},
      {"address", ControlPointValue(A(1, 2)), "1 2", "value(a)=1 2"},
      {"int64", ControlPointValue(int64_t(-5000000000)), "-5000000000", "value(L)=-5000000000"},
  };
  for (const ValuePrintRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_STREQ(row.value.ToString().Cstr(), row.plain);
    EXPECT_STREQ(row.value.ToDebugString().Cstr(), row.debug);
  }
  ControlPointValue unknown;  // a copy would be unset: kinds outside 0-9 do not copy
  unknown.ChangeType(12);
  EXPECT_STREQ(unknown.ToString().Cstr(), "null");
  EXPECT_STREQ(unknown.ToDebugString().Cstr(), "type=12???");
}

// The printed line holds the object's own address, so the expected text is built at run time from
// the same object with the same %p.
TEST(ControlPointValueTest, PrintsToStandardOutput) {
  const ControlPointValue value(int32_t(5));
  ::testing::internal::CaptureStdout();
  value.PrintToStream();
  const std::string out = ::testing::internal::GetCapturedStdout();
  // 64 bytes are enough for the longer of the two lines. The name and space take 18, a 64-bit
  // pointer printed as 0x and 16 digits takes 18, and the rest with its newline takes 18, which
  // makes 54 and a terminator.
  char expected[64];
  std::snprintf(expected, sizeof(expected), "ControlPointValue %p: value(i)=5\n", static_cast<const void*>(&value));
  EXPECT_EQ(out, expected);

  const ControlPointValue nullConfig{ConfigRef()};
  ::testing::internal::CaptureStdout();
  nullConfig.PrintToStream();
  const std::string out2 = ::testing::internal::GetCapturedStdout();
  std::snprintf(expected, sizeof(expected), "ControlPointValue %p: value(c)=<null>\n",
                static_cast<const void*>(&nullConfig));
  EXPECT_EQ(out2, expected);
}

// Numbers are copied by a shortcut, every other kind the long way: each pair of a
// source and a target kind gives the source's kind, payload and word, and a reference
// the target held is let go.
TEST(ControlPointValueTest, CopiesAndAssignsAcrossEveryPairOfKinds) {
  MessageRef message = ObtainMessageFromPool(77);
  ASSERT_TRUE(message);
  // Taken while the local reference is held but before any value refers to the message, so later
  // counts can be read as a difference from it.
  const int32_t unheld = message->GetRefCount();
  const std::vector<ControlPointValue> kinds = {
      ControlPointValue(),
      ControlPointValue(true),
      ControlPointValue(0.5f),
      ControlPointValue(int32_t(-7)),
      ControlPointValue(int64_t(0x123456789ll)),
      ControlPointValue("text"),
      ControlPointValue(Point(1.0f, 2.0f)),
      ControlPointValue(message),
      ControlPointValue(A(1, 2, 3)),
  };
  for (size_t from = 0; from < kinds.size(); ++from) {
    const ControlPointValue source = WithAux(kinds[from], 3);
    // Construction and assignment are checked separately, since a constructor has no earlier
    // payload to release and assignment does.
    const ControlPointValue copy(source);
    EXPECT_EQ(copy.GetType(), source.GetType()) << from;
    EXPECT_EQ(copy, source) << from;
    EXPECT_EQ(copy.GetAuxiliaryWord(), 3) << from;
    for (size_t to = 0; to < kinds.size(); ++to) {
      SCOPED_TRACE(std::to_string(from) + " onto " + std::to_string(to));
      // A new target for every pair, with a word (9) different from the source's (3), so a word
      // that was not copied would show.
      ControlPointValue target = WithAux(kinds[to], 9);
      target = source;
      EXPECT_EQ(target.GetType(), source.GetType());
      EXPECT_EQ(target, source);
      EXPECT_EQ(target.GetAuxiliaryWord(), 3);
      // Equality leaves out the word, so comparing bytes as well covers kind, word and payload in
      // one go.
      EXPECT_EQ(Flattened(target), Flattened(source));
    }
  }
  // The sources, copies and targets of the loops are gone by now, and `kinds` holds one value
  // built from the message, hence one more than at the start. A higher count would mean that some
  // assignment failed to release the reference its target held.
  EXPECT_EQ(message->GetRefCount(), unheld + 1) << "only the table of kinds still holds the message";
}

TEST(ControlPointValueTest, EqualsOnlyTheSameKindWithTheSamePayload) {
  MessageRef message = ObtainMessageFromPool(77);
  ASSERT_TRUE(message);
  // Two distinct payloads per kind (unset has one).
  const std::vector<std::vector<ControlPointValue>> kinds = {
      {ControlPointValue()},
      {ControlPointValue(true), ControlPointValue(false)},
      {ControlPointValue(0.5f), ControlPointValue(-0.5f)},
      {ControlPointValue(int32_t(-7)), ControlPointValue(int32_t(7))},
      {ControlPointValue(int64_t(0x123456789ll)), ControlPointValue(int64_t(0x23456789ll))},
      {ControlPointValue("text"), ControlPointValue("texts")},
      {ControlPointValue(Point(1.0f, 2.0f)), ControlPointValue(Point(2.0f, 1.0f))},
      {ControlPointValue(message), ControlPointValue(MessageRef())},
      {ControlPointValue(A(1, 2, 3)), ControlPointValue(A(1, 2, 4))},
  };
  for (size_t i = 0; i < kinds.size(); ++i) {
    for (size_t j = 0; j < kinds.size(); ++j) {
      for (size_t a = 0; a < kinds[i].size(); ++a) {
        for (size_t b = 0; b < kinds[j].size(); ++b) {
          SCOPED_TRACE(std::to_string(i) + "." + std::to_string(a) + " vs " + std::to_string(j) + "." +
                       std::to_string(b));
          // Comparing with a copy rules out equality by identity, so a match has to come from kind
          // and payload. The message values still match, because a copy refers to the same
          // message.
          const ControlPointValue copy = WithAux(kinds[j][b], 4);  // the word takes no part
          EXPECT_EQ(kinds[i][a] == copy, i == j && a == b);
        }
      }
    }
  }
  // A NaN equals itself as the one object, not a copy of it.
  const ControlPointValue nan(std::numeric_limits<float>::quiet_NaN());
  // Naming the object a second time keeps the identity check in play: nan == same is true, while
  // the copy made on the next line but one has the same bits and is unequal.
  const ControlPointValue& same = nan;
  EXPECT_TRUE(nan == same);
  EXPECT_FALSE(nan == ControlPointValue(nan));
}

TEST(ControlPointValueTest, QueueSlotsGivenBackReadAsDefaultValues) {
  // A slot a removed value leaves must read as ControlPointValue() when the queue shows
  // it again, whatever kind and word it held.
  const std::vector<ControlPointValue> kinds = {
      WithAux(ControlPointValue(true), 3),   WithAux(ControlPointValue(0.5f), 3),
      WithAux(ControlPointValue(int32_t(-7)), 3), WithAux(ControlPointValue(int64_t(0x123456789ll)), 3),
      WithAux(ControlPointValue("text"), 3), WithAux(ControlPointValue(A(1, 2, 3)), 3),
  };
  for (const ControlPointValue& value : kinds) {
    // Removing items one by one from the head and emptying the queue at once are separate ways for
    // a slot to be given back, and both have to reset it.
    for (const bool fromHead : {false, true}) {
      SCOPED_TRACE(std::to_string(value.GetType()) + (fromHead ? " removed at the head" : " emptied"));
      Queue<ControlPointValue> queue;
      ASSERT_EQ(queue.AppendItem(value), 0);
      ASSERT_EQ(queue.AppendItem(value), 0);
      if (fromHead) {
        ASSERT_EQ(queue.RemoveFirstItem(), 0);
        ASSERT_EQ(queue.RemoveFirstItem(), 0);
      } else {
        queue.RemoveAllItems();
      }
      // Brings the two slots back as readable items without storing anything in them, so whatever
      // was left behind by the removed values would be visible.
      ASSERT_EQ(queue.EnsureCapacity(2, true), 0);
      for (uint32_t k = 0; k < 2; ++k) {
        EXPECT_EQ(queue[k].GetType(), kValueTypeUnset);
        EXPECT_EQ(queue[k].GetAuxiliaryWord(), 0);
        // A reset slot flattens to the single byte 0x00. If the word 3 had stayed behind, the
        // result would be five bytes starting with 0x40.
        EXPECT_EQ(Flattened(queue[k]), Flattened(ControlPointValue()));
      }
    }
  }
}

// Emptying a queue whose ring wraps, numbers mixed with values that hold payloads, lets
// every payload go, leaves every slot reading as ControlPointValue(), and leaves the
// queue taking items in order again, whichever slot its run starts at.
TEST(ControlPointValueTest, EmptiedWrappedQueueOfMixedKindsLetsEveryPayloadGo) {
  MessageRef message = ObtainMessageFromPool();
  ASSERT_TRUE(message);
  const int32_t unheld = message->GetRefCount();
  struct Case {
    const char* label;
    std::vector<int> kinds;  // 0: int64, 1: float, 2: Message, 3: string
  };
  // The rows place payload kinds at the ends, in the middle and nowhere, so that a shortcut for
  // plain numbers cannot skip a payload next to them. Each row has eight items, enough to fill the
  // eight slots asked for below.
  const Case cases[] = {
      {"numbers only", {0, 1, 0, 0, 1, 0, 0, 0}},
      {"payload at the head", {2, 0, 0, 0, 0, 0, 0, 0}},
      {"payload at the tail", {0, 0, 0, 0, 0, 0, 0, 2}},
      {"payloads throughout", {3, 0, 2, 2, 0, 3, 0, 2}},
      {"no numbers", {2, 3, 2, 3, 2, 3, 2, 3}},
  };
  for (const Case& c : cases) {
    for (uint32_t headStart = 0; headStart < 8; ++headStart) {
      SCOPED_TRACE(std::string(c.label) + ", run starting at slot " + std::to_string(headStart));
      Queue<ControlPointValue> queue;
      ASSERT_EQ(queue.EnsureCapacity(8), 0);
      // Appending and then removing headStart numbers moves the place where the run begins. In a
      // ring of eight with headStart 3, the eight items that follow take slots 3 to 7 and then 0
      // to 2.
      for (uint32_t k = 0; k < headStart; ++k) ASSERT_EQ(queue.AppendItem(ControlPointValue(int64_t(k))), 0);
      for (uint32_t k = 0; k < headStart; ++k) ASSERT_EQ(queue.RemoveFirstItem(), 0);
      for (size_t k = 0; k < c.kinds.size(); ++k) {
        const int kind = c.kinds[k];
        // The value lives for one pass of the loop, so by the time the queue is emptied no local
        // copy adds to the message's reference count.
        const ControlPointValue value = kind == 0   ? ControlPointValue(int64_t(k))
                                        : kind == 1 ? ControlPointValue(float(k))
                                        : kind == 2 ? ControlPointValue(message)
                                                    : ControlPointValue("text");
        ASSERT_EQ(queue.AppendItem(WithAux(value, 5)), 0);
      }
      queue.RemoveAllItems();
      EXPECT_EQ(queue.GetNumItems(), 0u);
      // The count must be back to where it was before any value was queued. One payload missed on
      // either side of the wrap would leave it higher.
      EXPECT_EQ(message->GetRefCount(), unheld);
      ASSERT_EQ(queue.EnsureCapacity(8, true), 0);
      for (uint32_t k = 0; k < 8; ++k) EXPECT_EQ(Flattened(queue[k]), Flattened(ControlPointValue())) << k;
      // The eight slots just shown count as items, so they are removed first; otherwise the three
      // numbers below would be appended behind them.
      queue.RemoveAllItems();
      for (int64_t k = 0; k < 3; ++k) ASSERT_EQ(queue.AppendItem(ControlPointValue(k)), 0);
      ASSERT_EQ(queue.GetNumItems(), 3u);
      for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(queue[k].GetInt64(), int64_t(k));
    }
  }
}

// Copying a message value adds a reference to the same message, so a and b together raise the
// count by 2. Changing b's kind gives one back, and leaving the block gives back the other. A
// string is copied instead, so adding to the copy leaves the first text alone.
TEST(ControlPointValueTest, SharesMessagesAndCopiesStrings) {
  MessageRef message = ObtainMessageFromPool();
  ASSERT_TRUE(message);
  const int32_t before = message->GetRefCount();
  {
    const ControlPointValue a(message);
    ControlPointValue b(a);
    EXPECT_EQ(b.GetMessage().GetItem(), message.GetItem());
    EXPECT_EQ(message->GetRefCount(), before + 2);
    b.ChangeType(kValueTypeInt32);  // releases its reference
    EXPECT_EQ(message->GetRefCount(), before + 1);
  }
  EXPECT_EQ(message->GetRefCount(), before);

  ControlPointValue text("hello there, a long text");
  ControlPointValue copy(text);
  copy += ControlPointValue("!");
  EXPECT_STREQ(text.GetString(), "hello there, a long text");

  ControlPointValue self(int32_t(3));
  // Assigning a value to itself must not release the payload before it is read; here the value has
  // to stay int32 3.
  const ControlPointValue& alias = self;
  self = alias;
  EXPECT_EQ(self.GetInt32(), 3);

  ControlPointValue unknown;
  unknown.ChangeType(12);
  // WithAux takes a copy, and copying kind 12 yields an unset value; the word 4 is then set on
  // that copy. Flattened, that is the word flag 0x40 followed by 04 00 00 00.
  const ControlPointValue fromUnknown = WithAux(unknown, 4);
  EXPECT_EQ(fromUnknown.GetType(), kValueTypeUnset);
  EXPECT_EQ(fromUnknown.GetAuxiliaryWord(), 4);
  EXPECT_EQ(Flattened(fromUnknown), (Bytes{0x40, 4, 0, 0, 0}));
  EXPECT_EQ(Flattened(unknown), (Bytes{0x00}));  // never a byte that reads as a repeat
}

// Each value starts as the string "x" with word 6, so setting a default has to drop a payload and
// still keep the word. An unknown kind such as 42 ends up unset, and that also counts as a
// default.
TEST(ControlPointValueTest, SetsDefaultsAndKeepsTheWord) {
  struct Row {
    uint8_t kind;
    ControlPointValue expected;
  };
  const Row rows[] = {
      {kValueTypeBool, ControlPointValue(false)},          {kValueTypeFloat, ControlPointValue(0.0f)},
      {kValueTypeInt32, ControlPointValue(int32_t(0))},    {kValueTypeString, ControlPointValue("")},
      {kValueTypePoint, ControlPointValue(Point())},       {kValueTypeMessage, ControlPointValue(MessageRef())},
      {kValueTypeConfig, ControlPointValue(ConfigRef())},  {kValueTypeAddress, ControlPointValue(A())},
      {kValueTypeInt64, ControlPointValue(int64_t(0))},    {42, ControlPointValue()},
  };
  for (const Row& row : rows) {
    // Without the cast, a uint8_t would be printed as a character and the trace would be
    // unreadable.
    SCOPED_TRACE(int(row.kind));
    ControlPointValue value = WithAux(ControlPointValue("x"), 6);
    value.SetToDefault(row.kind);
    EXPECT_EQ(value, row.expected);
    EXPECT_TRUE(value.IsDefault());
    EXPECT_EQ(value.GetAuxiliaryWord(), 6);
  }
  // Getters never convert between kinds.
  const ControlPointValue f(2.5f);
  // The argument is the fallback returned when the kind does not match. 2.5f is not cut down to 2;
  // the getter gives back -1. Without a match GetString() gives "" and GetMessage() a null
  // reference.
  EXPECT_EQ(f.GetInt32(-1), -1);
  EXPECT_EQ(f.GetInt64(-1), -1);
  EXPECT_FALSE(f.GetBool(false));
  EXPECT_STREQ(f.GetString(), "");
  EXPECT_EQ(f.GetAddress(), A());
  EXPECT_FALSE(f.GetMessage());
}

// A configuration value travels as its configuration's archive.
class ConfigValueTest : public ::testing::Test {
 protected:
  ConfigRef MakeConfig() {
    ConfigRef config(NewObject<Config>());
    // EXPECT is used here because the ASSERT macros return without a value and so cannot stand in
    // a function that returns one.
    EXPECT_TRUE(config);
    IndexRangeSet set;
    EXPECT_EQ(set.AppendRange(IndexRange(0, 7)), 0);
    EXPECT_EQ(config->PutSingleMapping(A(5, 6), set), 0);
    return config;
  }
};

// The archive saved here directly from the configuration has to match what the value writes after
// its kind byte. Reading it back then shows that the mapping from address (5, 6) to the range 0-7
// survives.
TEST_F(ConfigValueTest, FlattensAsTheArchiveAndReadsItBack) {
  const ConfigRef config = MakeConfig();
  const ControlPointValue value(config);

  Message archive;
  ASSERT_EQ(config->SaveToMessage(archive), 0);
  const Bytes expected = Cat({{0x07}, Flattened(archive)});
  EXPECT_EQ(value.FlattenedSize(), expected.size());
  EXPECT_EQ(Flattened(value), expected);

  ControlPointValue read;
  ASSERT_EQ(read.Unflatten(expected.data(), uint32_t(expected.size())), 0);
  ASSERT_TRUE(read.GetConfig());
  const IndexRangeSet* mapping = read.GetConfig()->GetSingleMappingPointer(A(5, 6));
  // This has to be an ASSERT: a missing mapping gives a null pointer, and the next line would
  // dereference it.
  ASSERT_NE(mapping, nullptr);
  EXPECT_EQ(mapping->ToString(true, false), String("0-7"));
}

// An archive entry this process cannot read (here a name that is no address) is left
// out of the restored tables, but the value still passes the bytes on unchanged and
// reports exactly the bytes it took, so the values after it in a buffer stay aligned.
TEST_F(ConfigValueTest, PassesOnTheArchiveItCameFromByteForByte) {
  Message archive;
  ASSERT_EQ(MakeConfig()->SaveToMessage(archive), 0);
  MessageRef single;
  ASSERT_EQ(archive.ReadMessage("single", 0, single), 0);
  ASSERT_EQ(single->AppendInt32("no address", 0x00030001), 0);
  const Bytes bytes = Cat({{0x07}, Flattened(archive)});
  // Adds a second value, int32 9, behind the configuration. A reader that steps forward by
  // `consumed` must land on its kind byte, 0x03.
  const Bytes withTail = Cat({bytes, {0x03, 0x09, 0x00, 0x00, 0x00}});

  ControlPointValue read;
  uint32_t consumed = 0;
  ASSERT_EQ(read.UnflattenAndMeasure(withTail.data(), uint32_t(withTail.size()), consumed), 0);
  EXPECT_EQ(consumed, bytes.size());
  // Just the mapping with a readable address is restored. Saving again from these tables would
  // lose the other entry, so the matching bytes checked below must come from the archive that was
  // read.
  EXPECT_EQ(read.GetConfig()->GetSingleMappings().GetNumItems(), 1u);
  EXPECT_EQ(read.FlattenedSize(), bytes.size());
  EXPECT_EQ(Flattened(read), bytes);
}

// The value refers to the configuration and does not copy it, so a mapping added later shows in
// the value's size. The size and the bytes must come from the same save, because the buffer is
// made to the reported size before it is written.
TEST_F(ConfigValueTest, MeasuresAndWritesTheSameSaveAfterAChange) {
  const ConfigRef config = MakeConfig();
  const ControlPointValue value(config);
  const uint32_t before = value.FlattenedSize();
  EXPECT_EQ(Flattened(value).size(), before);
  IndexRangeSet more;
  ASSERT_EQ(more.AppendRange(IndexRange(1, 2)), 0);
  ASSERT_EQ(config->PutSingleMapping(A(9), more), 0);  // a change makes a new save
  const uint32_t after = value.FlattenedSize();
  EXPECT_GT(after, before);
  EXPECT_EQ(Flattened(value).size(), after);
}

// A save that fails half-way is kept as it is: the size reported and the bytes written
// come from that one save, and a value set holding it refuses to be sent.
TEST_F(ConfigValueTest, KeepsAFailedSaveAndRefusesToSendIt) {
  const ConfigRef config = MakeConfig();
  const ControlPointValue value(config);
  testkit::LogCapture log(kLogCritical);
  FlushAllObjectPools();  // the save's first allocation is then its archive Message
  // Makes the first allocation from here on fail. The countdown is set back to 0 right after the
  // size is taken, so nothing later in the test is affected.
  SetAllocationFailureCountdown(1);
  const uint32_t size = value.FlattenedSize();
  SetAllocationFailureCountdown(0);
  bool failed = false;
  (void)config->GetFlattenArchive(&failed);
  ASSERT_TRUE(failed);
  bool reported = false;
  // The message is searched for within each captured line, so text around it in the line does not
  // matter.
  for (const std::string& line : log.lines) {
    reported |= line.find("ControlPointValue:  couldn't determine flattened size for config!!!") != std::string::npos;
  }
  EXPECT_TRUE(reported);
  // Allocation works again at this point, so a new save could succeed and come out at another
  // size. Getting the same size shows that the failed save is still the one in use.
  EXPECT_EQ(Flattened(value).size(), size);

  ListValueSet set(value);
  Message archive;
  // The set reports the failure and adds no "cpvs" field, so a receiver cannot mistake an
  // incomplete configuration for a whole one.
  EXPECT_EQ(set.SaveToMessage(archive), -1);
  EXPECT_FALSE(archive.HasField("cpvs"));
}

}  // namespace
}  // namespace msgkit
