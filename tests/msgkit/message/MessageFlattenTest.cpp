// MessageFlattenTest.cpp — the flattened message form, byte for byte, and refusal of bad input.
#include "msgkit/message/Message.h"

#include "MessagePeer.h"
#include "msgkit/message/ObjectDataArrays.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/ByteOrder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace msgkit {
namespace {

// The documented example: what-code 7, one "LONG" field x holding 5.
const Bytes kWorkedExample = {0x30, 0x30, 0x4D, 0x50, 0x07, 0x00, 0x00, 0x00, 0x01, 0x00,
                              0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x78, 0x00, 0x47, 0x4E,
                              0x4F, 0x4C, 0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00};

// The shortest valid form: the format word 0x504D3030 with its low byte first, then a what-code of
// 0 and a field count of 0, four bytes each.
const Bytes kEmptyMessage = {0x30, 0x30, 0x4D, 0x50, 0, 0, 0, 0, 0, 0, 0, 0};

// Little-endian words and records for hand-made inputs (the bad ones below).
void Put32(Bytes& out, uint32_t value) {
  // The low byte goes out first whatever the host's own order, so 0x504D3030 is appended as 30 30
  // 4D 50, the first four bytes of the worked example above.
  uint8_t word[4];
  WriteLittle32(word, value);
  out.insert(out.end(), word, word + 4);
}
// Counts one byte past strlen so that the terminating zero is copied too: "x" becomes 78 00. A
// text with a zero inside would stop there, so inputs that need one are spelled out as bytes.
void PutText(Bytes& out, const char* text) {
  out.insert(out.end(), text, text + strlen(text) + 1);
}
// The count is written as given and is not compared with any records. That lets the bad inputs
// below claim two fields and supply one and a half.
Bytes Header(uint32_t what, uint32_t count) {
  Bytes out;
  Put32(out, 0x504D3030);
  Put32(out, what);
  Put32(out, count);
  return out;
}
// Puts the first character in the highest byte, so "LONG" is 0x4C4F4E47. Put32 then writes that
// number low byte first, which is why the flattened code reads 47 4E 4F 4C, backwards. The casts
// through uint8_t keep characters from 0x80 up, which may be negative as plain char, from filling
// the higher bits. Exactly four characters are read, so the code needs at least that many.
uint32_t ReadBigEndianCode(const char* code) {
  return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 |
         uint32_t(uint8_t(code[2])) << 8 | uint32_t(uint8_t(code[3]));
}
// Lays out one field: name length with its zero, name, type code, data size, data. Record("x",
// "LONG", Words({5})) takes 4 + 2 + 4 + 4 + 4 = 18 bytes, which with the 12 of Header makes the 30
// of the worked example. Both lengths are computed here, so a record with a false length has to be
// put together from Words instead.
Bytes Record(const char* name, const char* type, const Bytes& data) {
  Bytes out;
  Put32(out, uint32_t(strlen(name) + 1));
  PutText(out, name);
  Put32(out, ReadBigEndianCode(type));
  Put32(out, uint32_t(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}
// Taking a list of Bytes lets a call mix helper results with bare byte lists such as {'a', 0}.
// Parts are joined without padding, so a block may end at an odd offset, as the format allows.
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}
// Serves both as the data of a "LONG" field and as the count and size words inside string, raw and
// sub-message blocks, since all of them are 32-bit little-endian.
Bytes Words(std::initializer_list<uint32_t> words) {
  Bytes out;
  for (uint32_t word : words) Put32(out, word);
  return out;
}

// Checks both directions against fixed bytes, so a writer and a reader that were wrong in the same
// way could not pass by agreeing with each other.
TEST(MessageFlattenTest, WritesTheWorkedExample) {
  Message message(7);
  ASSERT_EQ(message.AppendInt32("x", 5), 0);
  // 12 for the header, then 4 for the name length, 2 for "x" and its zero, 4 for the type, 4 for
  // the data size and 4 for the value.
  EXPECT_EQ(message.FlattenedSize(), 30u);
  EXPECT_EQ(FlattenedBytes(message), kWorkedExample);

  // Starts at 99 so that the 7 found afterwards can only have come from the bytes.
  Message read(99);
  ASSERT_EQ(read.Unflatten(kWorkedExample.data(), uint32_t(kWorkedExample.size())), 0);
  EXPECT_EQ(read.what, 7u);
  int32_t value = 0;
  ASSERT_EQ(read.ReadInt32("x", value), 0);
  EXPECT_EQ(value, 5);
  EXPECT_EQ(read.GetNumFields(), 1u);
}

TEST(MessageFlattenTest, EmptyMessageIsTwelveBytes) {
  const Message empty;
  EXPECT_EQ(FlattenedBytes(empty), kEmptyMessage);
  Message read(42);
  // The field is here to be lost: reading replaces the whole content, so even a message without
  // fields must empty the reader.
  ASSERT_EQ(read.AppendString("stale", "value"), 0);
  ASSERT_EQ(read.Unflatten(kEmptyMessage.data(), uint32_t(kEmptyMessage.size())), 0);
  EXPECT_EQ(read.what, 0u);
  EXPECT_EQ(read.GetNumFields(), 0u);
}

// The two fields stand on either side of "x", so skipping has to work both before and after a
// written field. The message itself counts three fields, while the header must say 1, or a reader
// would look for records that are not there.
TEST(MessageFlattenTest, PointerAndTagFieldsAreNeitherWrittenNorCounted) {
  Message message(7);
  int local = 0;
  ASSERT_EQ(message.AppendPointer("before", &local), 0);
  ASSERT_EQ(message.AppendInt32("x", 5), 0);
  ASSERT_EQ(message.AppendTag("tag", TagRef(ObtainMessageFromPool(1))), 0);
  EXPECT_EQ(message.GetNumFields(), 3u);
  EXPECT_EQ(message.FlattenedSize(), 30u);
  EXPECT_EQ(FlattenedBytes(message), kWorkedExample);
}

// One field of every type, including empty fields and a code with no class of its own.
Message EveryTypeMessage() {
  // The checks in here are EXPECT_ and not ASSERT_, because a fatal gtest assertion returns
  // without a value and so only compiles in a function returning void. The order of the appends
  // matters: kEveryTypeScript and the list of names further down repeat it.
  Message message(MakeTypeCode("abcd"));
  EXPECT_EQ(message.AppendBool("b", true), 0);
  EXPECT_EQ(message.AppendBool("b", false), 0);
  EXPECT_EQ(message.AppendInt8("i8", -1), 0);
  EXPECT_EQ(message.AppendInt8("i8", 5), 0);
  EXPECT_EQ(message.AppendInt16("i16", -2), 0);
  // 300 is 0x012C and goes out as 2C 01, so swapped bytes or a value cut to 8 bits would show. The
  // larger values in the next two types do the same for their widths: 70000 needs more than 16
  // bits and 1 << 40 more than 32.
  EXPECT_EQ(message.AppendInt16("i16", 300), 0);
  EXPECT_EQ(message.AppendInt32("i32", -3), 0);
  EXPECT_EQ(message.AppendInt32("i32", 70000), 0);
  EXPECT_EQ(message.AppendInt64("i64", -4), 0);
  EXPECT_EQ(message.AppendInt64("i64", int64_t(1) << 40), 0);
  EXPECT_EQ(message.AppendFloat("f", 1.5f), 0);
  // Negative zero compares equal to zero, so a lost sign would pass a comparison of values. The
  // comparison of bytes sees the sign bit.
  EXPECT_EQ(message.AppendFloat("f", -0.0f), 0);
  EXPECT_EQ(message.AppendDouble("d", 2.25), 0);
  EXPECT_EQ(message.AppendDouble("d", std::numeric_limits<double>::infinity()), 0);
  // An empty string still takes a size word of 1 and its zero byte, five bytes in all, so it stays
  // distinct from having no string.
  EXPECT_EQ(message.AppendString("s", ""), 0);
  EXPECT_EQ(message.AppendString("s", "hello"), 0);
  EXPECT_EQ(message.AppendPoint("p", Point(1.5f, -2.0f)), 0);
  // A default Rect is not all zeros: the script expects 0, 0, -1, -1.
  EXPECT_EQ(message.AppendRect("r", Rect()), 0);
  MessageRef sub = ObtainMessageFromPool(1);
  EXPECT_EQ(sub->AppendInt32("x", 5), 0);
  EXPECT_EQ(message.AppendMessage("m", sub), 0);
  EXPECT_EQ(message.AppendMessage("m", ObtainMessageFromPool(0)), 0);
  // The length 3 is passed separately and leaves out the zero that ends the literal, so the value
  // is exactly the bytes 1, 2, 3. The value after it has no bytes and is written as a bare size
  // word of 0.
  EXPECT_EQ(message.AppendFlatReference("raw", ObtainByteBufferFromPool(3, reinterpret_cast<const uint8_t*>("\1\2\3"))), 0);
  EXPECT_EQ(message.AppendFlatReference("raw", ObtainByteBufferFromPool(0)), 0);
  // A code without a class of its own is stored as raw values, so its block starts with a count
  // and a size: 1, 3, then abc.
  EXPECT_EQ(message.AppendTypedData("zz", "abc", 3, MakeTypeCode("ZZZZ")), 0);
  int local = 0;
  // This field has no record in the script, and the reading test has to delete it before
  // comparing.
  EXPECT_EQ(message.AppendPointer("ptr", &local), 0);
  // Asking for the array creates a field without items, and such a field is still written. Numbers
  // and sub-messages then have a data block of 0 bytes, while strings and raw values keep their
  // count word, giving 4 bytes of zero.
  EXPECT_NE(message.GetOrCreateArray("noLongs", MakeTypeCode("LONG")), nullptr);
  EXPECT_NE(message.GetOrCreateArray("noStrings", MakeTypeCode("CSTR")), nullptr);
  EXPECT_NE(message.GetOrCreateArray("noRaws", MakeTypeCode("RAWT")), nullptr);
  EXPECT_NE(message.GetOrCreateArray("noMessages", MakeTypeCode("MSGG")), nullptr);
  return message;
}

// The same tree as EveryTypeMessage, built by Python so that the expected bytes do not come from
// the code under test. The records must stay in the order of the appends there, as the bytes are
// compared whole. In struct.pack, '<' means little-endian without padding. The raw string literal
// hands backslashes such as \x01 to Python untouched.
const char* kEveryTypeScript = R"PY(
sub = msg(1, [rec('x', 'LONG', struct.pack('<i', 5))])
out = msg('abcd', [
    rec('b', 'BOOL', bytes([1, 0])),
    rec('i8', 'BYTE', struct.pack('<bb', -1, 5)),
    rec('i16', 'SHRT', struct.pack('<hh', -2, 300)),
    rec('i32', 'LONG', struct.pack('<ii', -3, 70000)),
    rec('i64', 'LLNG', struct.pack('<qq', -4, 1 << 40)),
    rec('f', 'FLOT', struct.pack('<ff', 1.5, -0.0)),
    rec('d', 'DBLE', struct.pack('<dd', 2.25, float('inf'))),
    rec('s', 'CSTR', cstr([b'', b'hello'])),
    rec('p', 'BPNT', struct.pack('<ff', 1.5, -2)),
    rec('r', 'RECT', struct.pack('<ffff', 0, 0, -1, -1)),
    rec('m', 'MSGG', msgg([sub, msg(0, [])])),
    rec('raw', 'RAWT', raw([b'\x01\x02\x03', b''])),
    rec('zz', 'ZZZZ', raw([b'abc'])),
    rec('noLongs', 'LONG', b''),
    rec('noStrings', 'CSTR', u32(0)),
    rec('noRaws', 'RAWT', u32(0)),
    rec('noMessages', 'MSGG', b''),
])
sys.stdout.write(out.hex())
)PY";

TEST(MessageFlattenTest, EveryTypeCodeWritesItsDataBlock) {
  const Message message = EveryTypeMessage();
  const Bytes expected = PythonBytes(kEveryTypeScript);
  // Stops here when the script yielded nothing, so the failure points at the peer and not at the
  // writer.
  ASSERT_FALSE(expected.empty());
  // The announced size is checked apart from the bytes, because callers allocate by it before
  // anything is written.
  EXPECT_EQ(message.FlattenedSize(), expected.size());
  EXPECT_EQ(FlattenedBytes(message), expected);
}

// Reads bytes the C++ writer had no part in, then compares them in three ways: as a message, by
// the order of the names, and by writing them again.
TEST(MessageFlattenTest, EveryTypeCodeReadsBackInOrder) {
  const Bytes peer = PythonBytes(kEveryTypeScript);
  ASSERT_FALSE(peer.empty());
  Message read;
  ASSERT_EQ(read.Unflatten(peer.data(), uint32_t(peer.size())), 0);

  Message expected = EveryTypeMessage();
  // Pointers are not written, so the message read can't have this field. Without the deletion the
  // two would differ.
  ASSERT_EQ(expected.DeleteField("ptr"), 0);
  EXPECT_TRUE(read.EqualsMessage(expected)) << read.PrintToString().Cstr();

  const char* order[] = {"b", "i8", "i16", "i32", "i64", "f", "d", "s", "p", "r", "m",
                         "raw", "zz", "noLongs", "noStrings", "noRaws", "noMessages"};
  // Walks the names in step with the list, then asks once more: the null after the last name shows
  // that no extra field was read.
  MessageFieldIterator names = read.IterateFieldNames();
  for (const char* name : order) {
    const String* next = names.NextName();
    ASSERT_NE(next, nullptr);
    EXPECT_STREQ(next->Cstr(), name);
  }
  EXPECT_EQ(names.NextName(), nullptr);
  // The walk above found the field, so it exists and has no items, which is different from a field
  // that is absent.
  EXPECT_EQ(read.CountFieldItems("noStrings"), 0u);
  EXPECT_EQ(FlattenedBytes(read), peer);  // and it writes the same bytes again
}

// The code mixes letters with a control byte, and the values include an empty one and one that
// begins with zero. Each of them must therefore be kept by its length and not as text.
TEST(MessageFlattenTest, UnknownTypeCodeRoundTripsByteForByte) {
  const Bytes peer = PythonBytes(R"PY(
sys.stdout.write(msg(3, [rec('odd', 'Q\x01z!', raw([b'one', b'', b'\x00\xff'])),
                         rec('n', 'LONG', struct.pack('<i', 9))]).hex())
)PY");
  ASSERT_FALSE(peer.empty());
  Message read;
  ASSERT_EQ(read.Unflatten(peer.data(), uint32_t(peer.size())), 0);
  uint32_t type = 0;
  uint32_t count = 0;
  ASSERT_EQ(read.DescribeField("odd", &type, &count, nullptr), 0);
  // The four characters are 'Q' 0x51, 0x01, 'z' 0x7A and '!' 0x21, with the first in the highest
  // byte.
  EXPECT_EQ(type, 0x51017A21u);
  EXPECT_EQ(count, 3u);
  FlatCountableRef value;
  ASSERT_EQ(read.ReadFlatReference("odd", 2, value), 0);
  // The value comes back through a general reference, and the cast both checks that it is a
  // ByteBuffer and gives access to its bytes. With a pointer, dynamic_cast yields null on a
  // mismatch instead of throwing, which the next line catches.
  const auto* buffer = dynamic_cast<const ByteBuffer*>(value.GetItem());
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(Bytes(buffer->GetBuffer(), buffer->GetBuffer() + buffer->GetNumBytes()),
            (Bytes{0x00, 0xFF}));
  EXPECT_EQ(FlattenedBytes(read), peer);
}

// Raw values of lengths on both sides of each way of copying them, each message read
// into the buffers the one before left (longer ones, then shorter), written byte for byte.
TEST(MessageFlattenTest, RawValuesOfEveryLengthKeepTheirBytes) {
  const uint32_t lengths[] = {5, 0, 1, 3, 4, 7, 8, 15, 16, 17, 24, 31, 32, 33, 100, 2, 20, 12, 0};
  // One reader serves all rounds, since the test is about buffers left over from the round before.
  // A new reader for each length would never meet old bytes.
  MessageRef reader = ObtainMessageFromPool();
  for (const uint32_t length : lengths) {
    SCOPED_TRACE(length);
    Bytes first(length);
    // The pattern depends on the length, so leftovers are visible: at index 0, length 5 gives 36
    // and length 16 gives 113. At the same index two different lengths from the list never give
    // the same byte, even after the cut to 8 bits, as 7 times their difference is not a multiple
    // of 256.
    for (uint32_t i = 0; i < length; ++i) first[i] = uint8_t(length * 7 + i + 1);
    // The same bytes reversed, so that from length 2 up the two values differ and cannot change
    // places unnoticed.
    const Bytes second(first.rbegin(), first.rend());
    Message source(3);
    ASSERT_EQ(source.AddFlattenedCopy("r", ByteBuffer(length, first.data()), kRawTypeCode, false), 0);
    ASSERT_EQ(source.AddFlattenedCopy("r", ByteBuffer(length, second.data()), kRawTypeCode, false), 0);
    // Built by hand from count, size, bytes, size, bytes, with nothing added for alignment. For
    // length 3 the block is 4 + 4 + 3 + 4 + 3 = 18 bytes, and the second size word starts at
    // offset 11.
    const Bytes expected =
        Concat({Header(3, 1), Record("r", "RAWT", Concat({Words({2, length}), first, Words({length}), second}))});
    EXPECT_EQ(FlattenedBytes(source), expected);
    ASSERT_EQ(reader->Unflatten(expected.data(), uint32_t(expected.size())), 0);
    EXPECT_TRUE(reader->EqualsMessage(source));
    EXPECT_EQ(FlattenedBytes(*reader), expected);
  }
}

// Surplus bytes are accepted in two places, after the last record and inside a record after its
// last value, and are not kept. Writing the message again therefore gives the shorter, exact form.
TEST(MessageFlattenTest, IgnoresBytesAfterLastRecordAndLastValue) {
  struct Case {
    const char* name;
    Bytes input;
    Bytes reflattened;  // what the message writes after reading the input
  };
  // One string of size 2, the letter and its zero: a block of 10 bytes. The matching row has a
  // block of 12 with a data size that agrees, so only the string count shows that the last two are
  // surplus.
  const Bytes stringsExact = Concat({Header(0, 1), Record("s", "CSTR", Concat({Words({1, 2}), {'a', 0}}))});
  const Bytes rawsExact = Concat({Header(0, 1), Record("r", "RAWT", Concat({Words({1, 1}), {'z'}}))});
  // In the first row 33 bytes go in and 30 come out, because the field count of 1 is used up
  // before the last three. In the last row a raw count of 0 makes the words 5 and 6 surplus, and
  // the 12-byte block is written back as 4.
  const Case cases[] = {
      {"AfterLastRecord", Concat({kWorkedExample, {1, 2, 3}}), kWorkedExample},
      {"AfterHeaderWithoutFields", Concat({kEmptyMessage, {9, 9, 9, 9, 9}}), kEmptyMessage},
      {"AfterLastString",
       Concat({Header(0, 1), Record("s", "CSTR", Concat({Words({1, 2}), {'a', 0, 'x', 'y'}}))}),
       stringsExact},
      {"AfterLastRawValue",
       Concat({Header(0, 1), Record("r", "RAWT", Concat({Words({1, 1}), {'z', 'q'}}))}), rawsExact},
      {"AfterZeroRawCount",
       Concat({Header(0, 1), Record("r", "RAWT", Words({0, 5, 6}))}),
       Concat({Header(0, 1), Record("r", "RAWT", Words({0}))})},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    Message read;
    ASSERT_EQ(read.Unflatten(row.input.data(), uint32_t(row.input.size())), 0);
    EXPECT_EQ(FlattenedBytes(read), row.reflattened);
  }
}

TEST(MessageFlattenTest, StringWithInnerZeroIsCutThere) {
  // The size word says 4 and the four bytes are there, so the input is well formed although the
  // text stops after two of them.
  const Bytes input = Concat({Header(0, 1), Record("s", "CSTR", Concat({Words({1, 4}), {'a', 'b', 0, 'c'}}))});
  Message read;
  ASSERT_EQ(read.Unflatten(input.data(), uint32_t(input.size())), 0);
  String value;
  ASSERT_EQ(read.ReadString("s", value), 0);
  EXPECT_STREQ(value.Cstr(), "ab");
  // The string is written with the length it has now: size 3 for "ab" and its zero where the input
  // had 4, one byte less in all.
  EXPECT_EQ(FlattenedBytes(read).size(), input.size() - 1);
}

TEST(MessageFlattenTest, NameWithoutZeroTakesAllItsBytes) {
  // Put together by hand, since Record always ends the name with a zero. The length of 2 alone
  // decides where the name stops and the type code begins. If the reader dropped the last byte as
  // a supposed terminator, it would find "a".
  Bytes input = Header(0, 1);
  Put32(input, 2);
  input.push_back('a');
  input.push_back('b');  // no terminator within L
  Put32(input, MakeTypeCode("LONG"));
  // A data size of 0 is a valid field without items, so nothing has to follow.
  Put32(input, 0);
  Message read;
  ASSERT_EQ(read.Unflatten(input.data(), uint32_t(input.size())), 0);
  EXPECT_TRUE(read.HasField("ab", MakeTypeCode("LONG")));
}

// The second record replaces the first and is not appended to it: {1, 2} and then {3} leave one
// item, not three. The header count of 2 thus ends up as one field. This holds for records of the
// same type; a repeated name with another type is among the refused inputs below.
TEST(MessageFlattenTest, RepeatedRecordKeepsTheLastValues) {
  const Bytes input = Concat({Header(0, 2), Record("x", "LONG", Words({1, 2})), Record("x", "LONG", Words({3}))});
  Message read;
  ASSERT_EQ(read.Unflatten(input.data(), uint32_t(input.size())), 0);
  EXPECT_EQ(read.CountFieldItems("x"), 1u);
  int32_t value = 0;
  ASSERT_EQ(read.ReadInt32("x", value), 0);
  EXPECT_EQ(value, 3);
}

// Each row is one way a peer's bytes can be wrong. All must be refused; the what-code
// and the fields left behind are as the reader documents.
struct BadInput {
  // Used as the trace text, so a failure names the row.
  const char* name;
  Bytes bytes;
  bool whatReplaced;     // false: the old what-code 99 stays
  uint32_t fieldsLeft;   // fields completed before the bad record (0 after bad data)
};

// Most rows put a correct record first and declare two fields, so the damage is met after one
// field has been completed. What survives depends on where the damage lies. A record that can't be
// framed or accepted by name and type leaves the first field in place, while bad data inside an
// accepted record clears everything.
std::vector<BadInput> BadInputs() {
  // Its name and type are looked for again after each row that expects one field to be left.
  const Bytes good = Record("good", "LONG", Words({1}));
  // As a sub-message it gets a truthful size word of 8, so the parent's framing is correct and the
  // refusal has to come from reading the nested header.
  const Bytes subBad = Concat({Words({0x504D3030, 1})});  // 8 bytes: no field count
  // The first rows show when the what-code changes: 7 bytes do not hold the whole word, so 99
  // stays, while 10 bytes do and only the field count is cut. Lengths of 0xFFFFFFFF are there
  // because adding them to an offset in 32 bits wraps round to a small number, so they have to be
  // compared with the bytes that remain. Bytes(12, 0) in parentheses means twelve zeros; in braces
  // it would be the two bytes 12 and 0.
  return {
      {"ThreeBytes", {0x30, 0x30, 0x4D}, false, 0},
      {"SevenBytes", {0x30, 0x30, 0x4D, 0x50, 7, 0, 0}, false, 0},
      {"TenBytes", {0x30, 0x30, 0x4D, 0x50, 7, 0, 0, 0, 1, 0}, true, 0},
      {"CountWithoutRecord", Header(7, 1), true, 0},
      {"NameLengthCut", Concat({Header(7, 2), good, {2, 0}}), true, 1},
      {"NameLengthAllOnes", Concat({Header(7, 2), good, Words({0xFFFFFFFF}), {'a', 0}}), true, 1},
      {"NamePastEnd", Concat({Header(7, 2), good, Words({5}), {'a', 0}}), true, 1},
      {"TypeCodeMissing", Concat({Header(7, 2), good, Words({2}), {'a', 0}}), true, 1},
      {"DataSizeMissing", Concat({Header(7, 2), good, Words({2}), {'a', 0}, Words({MakeTypeCode("LONG")})}), true, 1},
      {"DataSizeAllOnes", Concat({Header(7, 2), good, Words({2}), {'a', 0}, Words({MakeTypeCode("LONG"), 0xFFFFFFFF})}), true, 1},
      {"DataPastEnd", Concat({Header(7, 2), good, Words({2}), {'a', 0}, Words({MakeTypeCode("LONG"), 8, 1})}), true, 1},
      {"SameNameOtherType", Concat({Header(7, 2), good, Record("good", "CSTR", Words({0}))}), true, 1},
      {"WildcardType", Concat({Header(7, 2), good, Record("any", "ANYT", {})}), true, 1},
      {"ShortOfOddSize", Concat({Header(7, 2), good, Record("s", "SHRT", {1, 2, 3})}), true, 0},
      {"LongOfSixBytes", Concat({Header(7, 2), good, Record("l", "LONG", {1, 2, 3, 4, 5, 6})}), true, 0},
      {"DoubleOfTwelveBytes", Concat({Header(7, 2), good, Record("d", "DBLE", Bytes(12, 0))}), true, 0},
      {"RectOf24Bytes", Concat({Header(7, 2), good, Record("r", "RECT", Bytes(24, 0))}), true, 0},
      {"PointOf12Bytes", Concat({Header(7, 2), good, Record("p", "BPNT", Bytes(12, 0))}), true, 0},
      {"StringBlockUnder4", Concat({Header(7, 2), good, Record("s", "CSTR", {1, 0})}), true, 0},
      {"StringSizeZero", Concat({Header(7, 2), good, Record("s", "CSTR", Words({1, 0}))}), true, 0},
      {"StringSizePastEnd", Concat({Header(7, 2), good, Record("s", "CSTR", Concat({Words({1, 9}), {'a', 0}}))}), true, 0},
      {"StringSizeAllOnes", Concat({Header(7, 2), good, Record("s", "CSTR", Concat({Words({1, 0xFFFFFFFF}), {'a', 0}}))}), true, 0},
      {"ThreeStringsClaimedTwoHeld", Concat({Header(7, 2), good, Record("s", "CSTR", Concat({Words({3, 2}), {'a', 0}, Words({2}), {'b', 0}}))}), true, 0},
      {"StringCountAllOnes", Concat({Header(7, 2), good, Record("s", "CSTR", Words({0xFFFFFFFF, 2, 0}))}), true, 0},
      {"RawBlockUnder4", Concat({Header(7, 2), good, Record("r", "RAWT", {1})}), true, 0},
      {"RawSizePastEnd", Concat({Header(7, 2), good, Record("r", "RAWT", Concat({Words({1, 3}), {'a'}}))}), true, 0},
      {"RawCountAllOnes", Concat({Header(7, 2), good, Record("r", "RAWT", Words({0xFFFFFFFF, 0, 0}))}), true, 0},
      {"RawValueWordCut", Concat({Header(7, 2), good, Record("r", "RAWT", Concat({Words({2, 0}), {0, 0}}))}), true, 0},
      {"PointerRecord", Concat({Header(7, 2), good, Record("p", "PNTR", Bytes(8, 0))}), true, 0},
      {"TagRecord", Concat({Header(7, 2), good, Record("t", "MTAG", {})}), true, 0},
      {"SubMessageCut", Concat({Header(7, 2), good, Record("m", "MSGG", Concat({Words({8}), subBad}))}), true, 0},
      {"SubMessageSizePastEnd", Concat({Header(7, 2), good, Record("m", "MSGG", Words({40, 0x504D3030, 0, 0}))}), true, 0},
      {"SubMessageSizeWordCut", Concat({Header(7, 2), good, Record("m", "MSGG", Concat({Words({12}), kEmptyMessage, {1, 2}}))}), true, 0},
      {"SubMessageEmptyValue", Concat({Header(7, 2), good, Record("m", "MSGG", Words({0}))}), true, 0},
  };
}

TEST(MessageFlattenTest, RefusesEachMalformedInputLeavingDocumentedState) {
  for (const BadInput& row : BadInputs()) {
    SCOPED_TRACE(row.name);
    // 99 occurs in none of the rows, so afterwards the what-code tells whether the word from the
    // input was taken.
    Message read(99);
    ASSERT_EQ(read.AppendString("old", "field"), 0);
    EXPECT_EQ(read.Unflatten(row.bytes.data(), uint32_t(row.bytes.size())), -1);
    EXPECT_EQ(read.what, row.whatReplaced ? 7u : 99u);
    EXPECT_EQ(read.GetNumFields(), row.fieldsLeft);
    // The old field has to go in every row, even where the input is too short for a format code. A
    // failed read does not bring the former content back.
    EXPECT_FALSE(read.HasField("old"));
    if (row.fieldsLeft == 1) {
      // Checks that the remaining field is the one completed before the damage, and not a
      // half-read second one.
      EXPECT_TRUE(read.HasField("good", MakeTypeCode("LONG")));
    }
  }
}

// The rest of the input stays valid, so nothing but the format code can be the reason for the
// refusal.
TEST(MessageFlattenTest, RefusesAFormatCodeWrongInAnyBit) {
  for (uint32_t bit = 0; bit < 32; ++bit) {
    SCOPED_TRACE(bit);
    Bytes bytes = kWorkedExample;
    // Bit 10, for example, is bit 2 of byte 1 and turns 0x30 into 0x34. The 32 rounds cover the
    // first four bytes and leave the others alone.
    bytes[bit / 8] ^= uint8_t(1u << (bit % 8));
    Message read(99);
    EXPECT_EQ(read.Unflatten(bytes.data(), uint32_t(bytes.size())), -1);
    // The what-code behind the wrong format code must not be taken over, although it is complete.
    EXPECT_EQ(read.what, 99u);
  }
}

// A chain of `levels` sub-messages below a top message, each the only value of "m".
Bytes NestedChain(uint32_t levels) {
  // Builds from the innermost message outwards, wrapping the result so far in each round. A level
  // adds 30 bytes: a size word of 4, a header of 12 and 14 for the record's name, type and data
  // size. One level gives 42 bytes and 64 levels give 12 + 64 * 30 = 1932. The outermost message
  // has the level count as its what-code.
  Bytes inner = kEmptyMessage;
  for (uint32_t i = 0; i < levels; ++i) {
    Bytes block = Words({uint32_t(inner.size())});
    block.insert(block.end(), inner.begin(), inner.end());
    inner = Concat({Header(i + 1, 1), Record("m", "MSGG", block)});
  }
  return inner;
}

TEST(MessageFlattenTest, LimitsNestingDepthOfSubMessages) {
  // Fixes the limit first, as the chains below are chosen to lie exactly on it and one past it.
  ASSERT_EQ(MaxMessageNestingDepth(), 64u);
  // The limit counts the levels below the top message, so this chain holds 65 messages and is
  // still read.
  const Bytes deepest = NestedChain(64);
  Message read;
  ASSERT_EQ(read.Unflatten(deepest.data(), uint32_t(deepest.size())), 0);
  EXPECT_EQ(FlattenedBytes(read), deepest);

  const Bytes tooDeep = NestedChain(65);
  // Goes into the message that has just read the deepest chain, so the empty result also shows
  // that the earlier content was dropped.
  EXPECT_EQ(read.Unflatten(tooDeep.data(), uint32_t(tooDeep.size())), -1);
  EXPECT_EQ(read.GetNumFields(), 0u);

  // Very deep hostile nesting is refused without exhausting the stack.
  const Bytes hostile = NestedChain(2000);
  EXPECT_EQ(read.Unflatten(hostile.data(), uint32_t(hostile.size())), -1);
}

TEST(MessageFlattenTest, NestedMessagesRoundTripThroughThePeer) {
  // Two levels of nesting with several types. The same leaf object is used twice in the script but
  // written out twice in the bytes, so the reader gets two separate sub-messages.
  const Bytes peer = PythonBytes(R"PY(
leaf = msg('leaf', [rec('v', 'FLOT', struct.pack('<3f', 1, 2, 3)), rec('name', 'CSTR', cstr([b'ch1']))])
mid = msg('mid ', [rec('kids', 'MSGG', msgg([leaf, leaf])), rec('id', 'LLNG', struct.pack('<q', -1))])
sys.stdout.write(msg('top ', [rec('mid', 'MSGG', msgg([mid])), rec('ok', 'BOOL', b'\x01')]).hex())
)PY");
  ASSERT_FALSE(peer.empty());
  Message read;
  ASSERT_EQ(read.Unflatten(peer.data(), uint32_t(peer.size())), 0);
  MessageRef mid;
  ASSERT_EQ(read.ReadMessage("mid", mid), 0);
  MessageRef leaf;
  // Index 1 takes the second of the two leaves, so the reader must have stepped over the first by
  // its size word.
  ASSERT_EQ(mid->ReadMessage("kids", 1, leaf), 0);
  float value = 0;
  ASSERT_EQ(leaf->ReadFloat("v", 2, value), 0);
  // Small whole numbers are exact in a float, so plain equality is enough here.
  EXPECT_EQ(value, 3.0f);
  EXPECT_EQ(FlattenedBytes(read), peer);
}

// A tree read into a message of its own pool takes every sub-message from that pool,
// so all of them come back to it as spares; a message of no pool nests from the
// process-wide one.
TEST(MessageFlattenTest, SubMessagesComeFromTheReadingMessagesPool) {
  // The tree has seven messages: one top, two mids and two leaves in each mid.
  const Bytes peer = PythonBytes(R"PY(
leaf = msg('leaf', [rec('v', 'FLOT', struct.pack('<f', 1))])
mid = msg('mid ', [rec('kids', 'MSGG', msgg([leaf, leaf]))])
sys.stdout.write(msg('top ', [rec('mid', 'MSGG', msgg([mid, mid]))]).hex())
)PY");
  ASSERT_FALSE(peer.empty());
  // Declared outside the blocks so that the references inside them are gone, and their messages
  // back, before the spares are counted and the pool is drained.
  ObjectPool<Message> pool(16, RecycleMessage);
  {
    MessageRef read = ObtainMessageFromPool(pool);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->Unflatten(peer.data(), uint32_t(peer.size())), 0);
    for (uint32_t m = 0; m < 2; ++m) {
      MessageRef mid;
      ASSERT_EQ(read->ReadMessage("mid", m, mid), 0);
      EXPECT_EQ(mid->GetManager(), &pool);
      MessageRef leaf;
      ASSERT_EQ(mid->ReadMessage("kids", 1, leaf), 0);
      EXPECT_EQ(leaf->GetManager(), &pool);
      // Asks for the pool a message would nest from, two levels down: a leaf leads to the same
      // pool as the top, so deeper levels would stay in it as well.
      EXPECT_EQ(&GetPoolOfMessage(*leaf), &pool);
    }
    // The reference is a temporary, so its message goes back to the pool at the end of this
    // statement and is the second of the two spares counted below.
    EXPECT_EQ(ObtainNestedMessageFromPool(*read)->GetManager(), &pool);
  }
  // Top and the nested one; the mids and leaves stay in top, emptied, for its next read.
  EXPECT_EQ(pool.GetNumCachedObjects(), 2u);
  {
    MessageRef again = ObtainMessageFromPool(pool);
    ASSERT_TRUE(again);
    // The retained mids and leaves must not appear as fields before the next read puts them to
    // use.
    EXPECT_EQ(again->GetNumFields(), 0u);
    ASSERT_EQ(again->Unflatten(peer.data(), uint32_t(peer.size())), 0);
    MessageRef mid;
    ASSERT_EQ(again->ReadMessage("mid", 1, mid), 0);
    EXPECT_EQ(mid->GetManager(), &pool);
  }

  Message unpooled;
  // The cast brings both addresses to the same pointer type, so the comparison is between pool
  // objects.
  EXPECT_EQ(&GetPoolOfMessage(unpooled), static_cast<ObjectPool<Message>*>(&GetMessagePool()));
  ASSERT_EQ(unpooled.Unflatten(peer.data(), uint32_t(peer.size())), 0);
  MessageRef mid;
  ASSERT_EQ(unpooled.ReadMessage("mid", mid), 0);
  EXPECT_EQ(mid->GetManager(), &GetMessagePool());
  (void)pool.DrainPool();
}

// A sub-message field can hold an empty reference (the generic item operations put one
// there). Its size word of 0 is refused by every reader, so it must never be written.
TEST(MessageFlattenTest, EmptySubMessageReferenceIsWrittenAsAnEmptyMessage) {
  Message message(5);
  // Goes through the field's array because a null item can be added there.
  AbstractDataArray* array = message.GetOrCreateArray("m", MakeTypeCode("MSGG"));
  ASSERT_NE(array, nullptr);
  MessageRef sub = ObtainMessageFromPool(1);
  ASSERT_TRUE(sub);
  // A null pointer stands for a default item, which for this array is a reference to nothing. The
  // size still has to be that of the item type.
  ASSERT_EQ(array->AppendItemBytes(nullptr, sizeof(MessageRef)), 0);
  ASSERT_EQ(array->AppendItemBytes(&sub, sizeof(MessageRef)), 0);
  // The empty reference is expected as msg(0, []), that is a size word of 12 and an empty header,
  // ahead of the real sub-message.
  const Bytes expected = PythonBytes(R"PY(
sys.stdout.write(msg(5, [rec('m', 'MSGG', msgg([msg(0, []), msg(1, [])]))]).hex())
)PY");
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(message.FlattenedSize(), expected.size());
  const Bytes written = FlattenedBytes(message);
  EXPECT_EQ(written, expected);

  Message read;
  ASSERT_EQ(read.Unflatten(written.data(), uint32_t(written.size())), 0);
  MessageRef first;
  ASSERT_EQ(read.ReadMessage("m", 0, first), 0);
  // After the round trip there is a message object where there was none, so the two messages are
  // not equal even though their bytes are.
  ASSERT_TRUE(first);
  EXPECT_EQ(first->what, 0u);
  EXPECT_EQ(first->GetNumFields(), 0u);
  EXPECT_EQ(read.CountFieldItems("m"), 2u);
}

TEST(MessageFlattenTest, NaNValuesPassBitForBit) {
  // Low byte first these are 0x7FC00001 and 0x7FF8000000000001, NaNs with the lowest bit set as
  // well. Code that replaced a NaN by a standard one would lose that bit.
  const Bytes peer = PythonBytes(R"PY(
sys.stdout.write(msg(0, [rec('f', 'FLOT', bytes.fromhex('0100c07f')),
                         rec('d', 'DBLE', bytes.fromhex('010000000000f87f'))]).hex())
)PY");
  ASSERT_FALSE(peer.empty());
  Message read;
  ASSERT_EQ(read.Unflatten(peer.data(), uint32_t(peer.size())), 0);
  float f = 0;
  ASSERT_EQ(read.ReadFloat("f", f), 0);
  EXPECT_TRUE(std::isnan(f));
  // A NaN is unequal even to itself, so the bytes are compared and not the values.
  EXPECT_EQ(FlattenedBytes(read), peer);
}


// A message keeps the size it measured until something changes it. Each row changes a
// tree whose sizes were all taken; every size asked afterwards must match what writing
// the message really produces.
struct SizedTree {
  // The child hangs under two parents as one object, so a change below it must show in the sizes
  // of both.
  MessageRef top;       // name, n: 1 2, kids: [child]
  MessageRef child;     // label, deep: [grandchild]
  MessageRef grandchild;  // s, v
  MessageRef otherParent;  // also holds child
  MessageRef stranger;  // unrelated, for copies and swaps
};

SizedTree MakeSizedTree() {
  // The what-codes 1 to 5 follow the order of the struct's members and appear in the trace, which
  // tells the messages apart when a size is wrong.
  SizedTree tree{ObtainMessageFromPool(1), ObtainMessageFromPool(2), ObtainMessageFromPool(3),
                 ObtainMessageFromPool(4), ObtainMessageFromPool(5)};
  EXPECT_EQ(tree.grandchild->AppendString("s", "g"), 0);
  EXPECT_EQ(tree.grandchild->AppendInt32("v", 7), 0);
  EXPECT_EQ(tree.child->AppendString("label", "c"), 0);
  EXPECT_EQ(tree.child->AppendMessage("deep", tree.grandchild), 0);
  EXPECT_EQ(tree.top->AppendString("name", "t"), 0);
  EXPECT_EQ(tree.top->AppendInt32("n", 1), 0);
  EXPECT_EQ(tree.top->AppendInt32("n", 2), 0);
  EXPECT_EQ(tree.top->AppendMessage("kids", tree.child), 0);
  EXPECT_EQ(tree.otherParent->AppendMessage("shared", tree.child), 0);
  EXPECT_EQ(tree.stranger->AppendString("longer name", "a much longer text value"), 0);
  EXPECT_EQ(tree.stranger->AppendDouble("d", 1.5), 0);
  return tree;
}

// The size writing produces, found without asking the message for its size.
uint32_t WrittenSize(const Message& message) {
  // FlattenAndMeasure is given no capacity, so the message must fit in these 65536 bytes. Larger
  // content in a row would need a larger buffer here.
  std::vector<uint8_t> buffer(1 << 16);
  return message.FlattenAndMeasure(buffer.data());
}

void ExpectSizesTrue(const SizedTree& tree) {
  // All five are checked whichever one the row changed. That catches a parent that kept an old
  // size, and also the other side of a swap, copy or share.
  for (const Message* message : {tree.top.GetItem(), tree.child.GetItem(), tree.grandchild.GetItem(),
                                 tree.otherParent.GetItem(), tree.stranger.GetItem()}) {
    SCOPED_TRACE(message->what);
    EXPECT_EQ(message->FlattenedSize(), WrittenSize(*message));
  }
}

template <class Array>
Array* FieldArray(Message& message, const char* name, uint32_t type) {
  // The cast is not checked at run time, so Array has to be the class that stores the given type
  // code. The lookup can give null, and the caller here uses the result directly, so the field
  // must exist.
  return static_cast<Array*>(message.LookupFieldArray(name, type));
}

TEST(MessageFlattenTest, KeptSizeFollowsEveryChangeOfTheMessageAndItsSubMessages) {
  const String longText("a value far longer than the one it replaces");
  struct Row {
    const char* name;
    // A plain function pointer, so the lambdas can capture nothing. That is why the long text is
    // handed to each row as a parameter.
    void (*change)(SizedTree& tree, const String& longText);
  };
  const Row rows[] = {
      // Through the message.
      {"append to a field", [](SizedTree& t, const String&) { EXPECT_EQ(t.top->AppendInt32("n", 3), 0); }},
      {"append a new field", [](SizedTree& t, const String&) { EXPECT_EQ(t.top->AppendBool("new", true), 0); }},
      {"prepend a string", [](SizedTree& t, const String& l) { EXPECT_EQ(t.top->PrependString("name", l), 0); }},
      {"overwrite a string longer", [](SizedTree& t, const String& l) { EXPECT_EQ(t.top->OverwriteString(false, "name", l), 0); }},
      {"overwrite adding", [](SizedTree& t, const String&) { EXPECT_EQ(t.top->OverwriteInt32(true, "n", 5, 9), 0); }},
      {"delete a field", [](SizedTree& t, const String&) { EXPECT_EQ(t.top->DeleteField("name"), 0); }},
      {"delete a field item", [](SizedTree& t, const String&) { EXPECT_EQ(t.top->DeleteFieldItem("n", 0), 0); }},
      {"delete the only sub-message", [](SizedTree& t, const String&) { EXPECT_EQ(t.top->DeleteFieldItem("kids", 0), 0); }},
      {"rename a field", [](SizedTree& t, const String&) { EXPECT_EQ(t.top->RenameField("n", "numbers"), 0); }},
      {"copy a field in", [](SizedTree& t, const String&) { EXPECT_EQ(t.stranger->CopyFieldTo("longer name", *t.top), 0); }},
      {"share a field in", [](SizedTree& t, const String&) { EXPECT_EQ(t.stranger->ShareFieldWith("longer name", *t.top), 0); }},
      {"share a field out", [](SizedTree& t, const String&) { EXPECT_EQ(t.top->ShareFieldWith("name", *t.stranger), 0); }},
      {"assign", [](SizedTree& t, const String&) { t.top->AssignFrom(*t.stranger); }},
      {"swap", [](SizedTree& t, const String&) { t.top->SwapContents(*t.stranger); }},
      {"swap, then change a field that moved",
       [](SizedTree& t, const String& l) {
         // After the swap the array of "longer name" belongs to the top message, and a change made
         // through it has to reach the top's size and not that of its former owner. The "n" field
         // has gone the other way, and the last line of the row extends it there.
         t.top->SwapContents(*t.stranger);
         AbstractDataArray* moved = t.top->LookupFieldArray("longer name", kStringTypeCode);
         // A fatal assertion ends only this lambda; the sizes are still compared afterwards.
         ASSERT_NE(moved, nullptr);
         EXPECT_EQ(moved->AppendItemBytes(&l, sizeof(l)), 0);
         EXPECT_EQ(t.stranger->AppendInt32("n", 4), 0);
       }},
      {"clear", [](SizedTree& t, const String&) { t.top->ClearFields(); }},
      {"clear, then refill in the same shape",
       [](SizedTree& t, const String& l) {
         // The new text is longer than the old one in a field of the same name and type, so a size
         // kept for that slot would be too small.
         t.top->ClearFields();
         EXPECT_EQ(t.top->AppendString("name", l), 0);
       }},
      {"read other bytes", [](SizedTree& t, const String&) {
         const Bytes bytes = FlattenedBytes(*t.stranger);
         EXPECT_EQ(t.top->Unflatten(bytes.data(), uint32_t(bytes.size())), 0);
       }},
      {"read bad bytes", [](SizedTree& t, const String&) {
         Bytes bytes = FlattenedBytes(*t.stranger);
         // Three bytes are missing from the last double, so the read fails after the first field
         // was stored. The size has to match that remainder, neither the old content nor the whole
         // input.
         bytes.resize(bytes.size() - 3);
         EXPECT_NE(t.top->Unflatten(bytes.data(), uint32_t(bytes.size())), 0);
       }},
      {"add an empty sub-message reference", [](SizedTree& t, const String&) {
         AbstractDataArray* kids = t.top->LookupFieldArray("kids", kMessageTypeCode);
         ASSERT_NE(kids, nullptr);
         // An empty reference adds 16 bytes when written, a size word and an empty header, and so
         // has to be measured as that.
         EXPECT_EQ(kids->AppendItemBytes(nullptr, sizeof(MessageRef)), 0);
       }},
      // Through a field's array, which the message hands out.
      {"array: append", [](SizedTree& t, const String&) {
         const int32_t value = 5;
         EXPECT_EQ(t.top->LookupFieldArray("n")->AppendItemBytes(&value, sizeof(value)), 0);
       }},
      {"array: prepend", [](SizedTree& t, const String& l) {
         EXPECT_EQ(t.top->LookupFieldArray("name")->PrependItemBytes(&l, sizeof(l)), 0);
       }},
      {"array: remove", [](SizedTree& t, const String&) { EXPECT_EQ(t.top->LookupFieldArray("n")->RemoveItemAt(1), 0); }},
      {"array: clear", [](SizedTree& t, const String&) { t.top->LookupFieldArray("name")->ClearItems(false); }},
      {"array: replace a string", [](SizedTree& t, const String& l) {
         EXPECT_EQ(t.top->LookupFieldArray("name")->ReplaceItemBytes(0, &l, sizeof(l)), 0);
       }},
      {"array: replace a sub-message", [](SizedTree& t, const String&) {
         EXPECT_EQ(t.top->LookupFieldArray("kids")->ReplaceItemBytes(0, &t.stranger, sizeof(MessageRef)), 0);
       }},
      {"array: typed add", [](SizedTree& t, const String& l) {
         EXPECT_EQ(FieldArray<StringDataArray>(*t.top, "name", kStringTypeCode)->AddItem(l, false), 0);
       }},
      {"array: read a block", [](SizedTree& t, const String&) {
         // Two strings, "ab" with size 3 and an empty one with size 1: 4 + 4 + 3 + 4 + 1 = 16
         // bytes that replace the single name.
         const Bytes block = Concat({Words({2, 3}), Bytes{'a', 'b', 0}, Words({1}), Bytes{0}});
         EXPECT_EQ(t.top->LookupFieldArray("name")->Unflatten(block.data(), uint32_t(block.size())), 0);
       }},
      {"array: read a block of numbers", [](SizedTree& t, const String&) {
         // Five numbers take the place of two, so the field grows from 8 to 20 bytes of data
         // without a call on the message itself.
         const Bytes block = Words({1, 2, 3, 4, 5});
         EXPECT_EQ(t.top->LookupFieldArray("n")->Unflatten(block.data(), uint32_t(block.size())), 0);
       }},
      {"array: read a block of sub-messages", [](SizedTree& t, const String&) {
         const Bytes one = FlattenedBytes(*t.stranger);
         // The same flattened message twice, each with its own size word, so one sub-message is
         // replaced by two.
         const Bytes block = Concat({Words({uint32_t(one.size())}), one, Words({uint32_t(one.size())}), one});
         EXPECT_EQ(t.top->LookupFieldArray("kids")->Unflatten(block.data(), uint32_t(block.size())), 0);
       }},
      // A parent whose sole field holds one sub-message, as a result naming one node.
      {"sole field: a second sub-message", [](SizedTree& t, const String&) {
         EXPECT_EQ(t.otherParent->AppendMessage("shared", t.stranger), 0);
       }},
      {"sole field: its sub-message made an empty reference", [](SizedTree& t, const String&) {
         const MessageRef empty;
         EXPECT_EQ(t.otherParent->LookupFieldArray("shared")->ReplaceItemBytes(0, &empty, sizeof(empty)), 0);
       }},
      {"sole field: its sub-message replaced", [](SizedTree& t, const String&) {
         EXPECT_EQ(t.otherParent->ReplaceSoleMessage("shared", t.stranger), 0);
       }},
      // Below the top: sub-messages cannot tell their parents.
      {"child: append", [](SizedTree& t, const String& l) { EXPECT_EQ(t.child->AppendString("label", l), 0); }},
      {"child: replace its sub-message", [](SizedTree& t, const String&) {
         // Replaces the grandchild inside the child. The top and the other parent are two calls
         // away from the change and still have to report the new size.
         EXPECT_EQ(t.child->OverwriteMessage(false, "deep", 0, t.stranger), 0);
       }},
      {"grandchild: overwrite a string", [](SizedTree& t, const String& l) {
         // The deepest case: the string lies two levels below the top, and neither the child nor
         // any parent takes part in the call.
         EXPECT_EQ(t.grandchild->OverwriteString(false, "s", l), 0);
       }},
      {"grandchild: array clear", [](SizedTree& t, const String&) {
         t.grandchild->LookupFieldArray("s")->ClearItems(true);
       }},
      {"grandchild: read other bytes", [](SizedTree& t, const String&) {
         const Bytes bytes = FlattenedBytes(*t.stranger);
         EXPECT_EQ(t.grandchild->Unflatten(bytes.data(), uint32_t(bytes.size())), 0);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new tree for each row, so no change carries over to the next and the order of the rows
    // does not matter.
    SizedTree tree = MakeSizedTree();
    ExpectSizesTrue(tree);  // every size is taken (and kept) here
    // Has to come after the first check. Without sizes already taken there would be no old value
    // that could wrongly survive.
    row.change(tree, longText);
    ExpectSizesTrue(tree);
  }
}

// A raw value is an object of its own, which may change without its message seeing it.
TEST(MessageFlattenTest, SizeFollowsARawValueChangedInPlace) {
  Message message(1);
  ByteBufferRef buffer = ObtainByteBufferFromPool(3);
  ASSERT_TRUE(buffer);
  // The message shares the buffer, so the reference kept here can still change it.
  ASSERT_EQ(message.AppendFlatReference("raw", FlatCountableRef(buffer)), 0);
  EXPECT_EQ(message.FlattenedSize(), WrittenSize(message));
  // The message grows from 39 to 336 bytes: 12 for the header, 16 for the record's head, 4 for the
  // count, 4 for the size, then 3 or 300 bytes of value.
  ASSERT_EQ(buffer->Resize(300, true), 0);
  EXPECT_EQ(message.FlattenedSize(), WrittenSize(message));
}

// An array outlives its message when someone else holds it; changing it then must not
// reach the message's storage.
TEST(MessageFlattenTest, ArrayHeldPastItsMessageChangesSafely) {
  AbstractDataArrayRef held;
  {
    MessageRef message = ObtainMessageFromPool(1);
    ASSERT_TRUE(message);
    ASSERT_EQ(message->AppendInt32("n", 1), 0);
    // This second reference keeps the array alive once the field has been deleted.
    held = message->GetArrayRef("n");
    EXPECT_EQ(message->FlattenedSize(), WrittenSize(*message));
    ASSERT_EQ(message->DeleteField("n"), 0);
    EXPECT_EQ(message->FlattenedSize(), WrittenSize(*message));
    const int32_t value = 2;
    ASSERT_EQ(held->AppendItemBytes(&value, sizeof(value)), 0);
    // The array now has two items, but it is no longer a field, so the message must still measure
    // as an empty one.
    EXPECT_EQ(message->FlattenedSize(), WrittenSize(*message));
  }
  {
    Message message(2);  // not pooled: its storage goes with it
    ASSERT_EQ(message.AppendInt32("n", 1), 0);
    // Lets go of the first array and takes one whose message ends with this block.
    held = message.GetArrayRef("n");
    EXPECT_EQ(message.FlattenedSize(), WrittenSize(message));
  }
  const int32_t value = 3;
  EXPECT_EQ(held->AppendItemBytes(&value, sizeof(value)), 0);  // ASan: no write into the freed message
  // The array still has its 1 from before the message was destroyed, now followed by the 3.
  EXPECT_EQ(held->GetNumItems(), 2u);
}

// Pooled messages and their spare arrays come back for other content.
TEST(MessageFlattenTest, RecycledMessageMeasuresItsNewContent) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    MessageRef message = ObtainMessageFromPool(1);
    ASSERT_TRUE(message);
    // Texts of 1, 11 and 21 letters, and one, two and three of them in turn. Each round therefore
    // needs a larger size than a recycled message could have kept from the round before.
    const std::string text(size_t(round * 10 + 1), 'x');
    for (int i = 0; i <= round; ++i) ASSERT_EQ(message->AppendString("s", text.c_str()), 0);
    EXPECT_EQ(message->FlattenedSize(), WrittenSize(*message));
  }
}

// A message read again reads into the sub-messages only it holds; the result is what a
// fresh message reads, whatever shape the previous content had.
MessageRef Tree(uint32_t what, std::initializer_list<std::pair<const char*, uint32_t>> kids) {
  // Kids are numbered from the what-code of the top: Tree(1, {{"a", 2}}) has kids 2 and 3 with "v"
  // 0 and 1. The numbering starts again for each name. Every kid has a leaf with what-code 7 that
  // carries the field's name as text. An empty list gives a message without fields.
  MessageRef top = ObtainMessageFromPool(what);
  for (const auto& [name, count] : kids) {
    for (uint32_t i = 0; i < count; ++i) {
      MessageRef kid = ObtainMessageFromPool(what + i + 1);
      EXPECT_EQ(kid->AppendInt32("v", int32_t(i)), 0);
      MessageRef leaf = ObtainMessageFromPool(7);
      EXPECT_EQ(leaf->AppendString("s", String(name)), 0);
      EXPECT_EQ(kid->AppendMessage("leaf", leaf), 0);
      EXPECT_EQ(top->AppendMessage(name, kid), 0);
    }
  }
  return top;
}

TEST(MessageFlattenTest, ReadingAgainMatchesAFreshReadInEveryShape) {
  // Each step changes something for the reuse of sub-messages: more of them, fewer, none at all, a
  // second name, the names in the other order, and at last the shape of the start.
  const std::vector<MessageRef> shapes = {
      Tree(1, {{"a", 2}}),           Tree(2, {{"a", 3}}),  Tree(3, {{"a", 1}}),
      Tree(4, {}),                   Tree(5, {{"a", 2}, {"b", 1}}),
      Tree(6, {{"b", 2}, {"a", 1}}), Tree(7, {{"a", 2}}),
  };
  // Lives through the whole loop, so each read meets the sub-messages left by the one before.
  MessageRef reader = ObtainMessageFromPool();
  for (size_t i = 0; i < shapes.size(); ++i) {
    SCOPED_TRACE(i);
    const ByteBufferRef bytes = FlattenToNewBuffer(*shapes[i]);
    ASSERT_EQ(reader->Unflatten(bytes->GetBuffer(), bytes->GetNumBytes()), 0);
    Message fresh;
    ASSERT_EQ(fresh.Unflatten(bytes->GetBuffer(), bytes->GetNumBytes()), 0);
    // Compared with a fresh read and with the source, so a fault in reuse can be told from one in
    // reading as such.
    EXPECT_TRUE(reader->EqualsMessage(fresh));
    EXPECT_TRUE(reader->EqualsMessage(*shapes[i]));
    EXPECT_EQ(reader->FlattenedSize(), bytes->GetNumBytes());
  }
}

// Flat messages whose fields change count, text length, type and order from one to the
// next: an emptied slot keeps numbers and short texts until it is used again, and none of
// them may show in what comes next, whether read or added.
using MessageFill = std::function<void(Message&)>;

std::vector<MessageFill> FlatShapes() {
  // Static because the lambdas run after this function has returned. It also lets them use the
  // text without capturing it.
  static const std::string longText(40, 'x');
  std::vector<MessageFill> shapes;
  auto add = [&shapes](MessageFill fill) { shapes.push_back(std::move(fill)); };
  add([](Message& m) {
    for (int32_t v : {1, 2, 3}) EXPECT_EQ(m.AppendInt32("n", v), 0);
    EXPECT_EQ(m.AppendString("s", "ab"), 0);
    EXPECT_EQ(m.AppendString("s", "cdefg"), 0);
    EXPECT_EQ(m.AppendBool("b", true), 0);
  });
  add([](Message& m) {  // fewer numbers, texts of other lengths
    EXPECT_EQ(m.AppendInt32("n", 9), 0);
    EXPECT_EQ(m.AppendString("s", "z"), 0);
    EXPECT_EQ(m.AppendString("s", "1234567"), 0);
  });
  add([](Message& m) {  // a long text where a short one was, one more item
    EXPECT_EQ(m.AppendInt32("n", 4), 0);
    EXPECT_EQ(m.AppendInt32("n", 5), 0);
    EXPECT_EQ(m.AppendString("s", String(longText.c_str())), 0);
    EXPECT_EQ(m.AppendString("s", "q"), 0);
    EXPECT_EQ(m.AppendString("s", "r"), 0);
  });
  add([](Message& m) {  // longer texts, one kept for the next read and one past what is kept
    EXPECT_EQ(m.AppendString("s", String(std::string(200, 'L').c_str())), 0);
    EXPECT_EQ(m.AppendString("s", String(std::string(600, 'H').c_str())), 0);
  });
  add([](Message& m) {  // shorter texts read into the blocks the longer ones left
    EXPECT_EQ(m.AppendString("s", String(std::string(80, 'm').c_str())), 0);
    EXPECT_EQ(m.AppendString("s", String(std::string(9, 'n').c_str())), 0);
  });
  add([](Message& m) {  // the same names with other types
    EXPECT_EQ(m.AppendFloat("n", 1.5f), 0);
    EXPECT_EQ(m.AppendInt64("s", 77), 0);
  });
  add([](Message& m) {  // other order, a short text after a long one
    EXPECT_EQ(m.AppendString("s", "t"), 0);
    EXPECT_EQ(m.AppendDouble("d", 2.25), 0);
    EXPECT_EQ(m.AppendInt32("n", 6), 0);
  });
  add([](Message& m) {  // many numbers, then fewer again below
    // Far more numbers than any other shape has, so the single -1 that follows is read into a
    // field that held 150.
    for (int32_t v = 0; v < 150; ++v) EXPECT_EQ(m.AppendInt32("n", v), 0);
  });
  add([](Message& m) { EXPECT_EQ(m.AppendInt32("n", -1), 0); });
  return shapes;
}

TEST(MessageFlattenTest, EmptiedSlotsShowNoOldValuesToTheNextReadOrField) {
  const std::vector<MessageFill> fills = FlatShapes();
  ObjectPool<Message> pool(4, RecycleMessage);
  MessageRef reader = ObtainMessageFromPool(pool);
  for (size_t i = 0; i < fills.size(); ++i) {
    SCOPED_TRACE(i);
    // The reference message is new in each round and has no past, so whatever differs in the
    // reader comes from an earlier shape.
    Message shape(uint32_t(i + 1));
    fills[i](shape);
    const ByteBufferRef bytes = FlattenToNewBuffer(shape);
    ASSERT_EQ(reader->Unflatten(bytes->GetBuffer(), bytes->GetNumBytes()), 0);
    EXPECT_TRUE(reader->EqualsMessage(shape));
    EXPECT_EQ(reader->FlattenedSize(), bytes->GetNumBytes());

    // The same message back from its pool, filled field by field.
    const Message* held = reader.GetItem();
    // The release has to be a step of its own. In a direct assignment the new message would be
    // obtained while the old one was still in use, and it would be another one.
    reader = MessageRef();
    reader = ObtainMessageFromPool(pool);
    // Makes sure that it is the same object again; otherwise the checks below would say nothing
    // about emptied slots.
    ASSERT_EQ(reader.GetItem(), held);
    EXPECT_EQ(reader->GetNumFields(), 0u);
    reader->what = shape.what;
    fills[i](*reader);
    EXPECT_TRUE(reader->EqualsMessage(shape));
    const ByteBufferRef again = FlattenToNewBuffer(*reader);
    EXPECT_EQ(Bytes(again->GetBuffer(), again->GetBuffer() + again->GetNumBytes()),
              Bytes(bytes->GetBuffer(), bytes->GetBuffer() + bytes->GetNumBytes()));

    // And read into after that, as a gateway's pooled message is.
    reader = MessageRef();
    reader = ObtainMessageFromPool(pool);
  }
  // The last reference goes before the pool is drained, so the reader is among the spares by then.
  reader = MessageRef();
  (void)pool.DrainPool();
}

TEST(MessageFlattenTest, SharedSubMessageKeepsItsContentWhenItsParentIsReadAgain) {
  // The kids have what-codes 2 and 3 here, and 10 and 11 in the second tree, so each result shows
  // which read it came from.
  const ByteBufferRef first = FlattenToNewBuffer(*Tree(1, {{"a", 2}}));
  const ByteBufferRef second = FlattenToNewBuffer(*Tree(9, {{"a", 2}}));
  MessageRef reader = ObtainMessageFromPool();
  ASSERT_EQ(reader->Unflatten(first->GetBuffer(), first->GetNumBytes()), 0);
  // A reference from outside makes this sub-message shared, which rules it out for reuse.
  MessageRef shared;
  ASSERT_EQ(reader->ReadMessage("a", 0, shared), 0);
  MessageRef sharedLeaf;
  ASSERT_EQ(shared->ReadMessage("leaf", sharedLeaf), 0);
  const Message* own = nullptr;
  {
    // Inside this block the name hides the buffer of the same name. The reference ends with the
    // block, which leaves the reader as the only holder; the bare address in `own` does not count
    // as one.
    MessageRef second;
    ASSERT_EQ(reader->ReadMessage("a", 1, second), 0);
    own = second.GetItem();
  }

  ASSERT_EQ(reader->Unflatten(second->GetBuffer(), second->GetNumBytes()), 0);
  // Still 2 and not 10, so the second read did not write into the message held here.
  EXPECT_EQ(shared->what, 2u);
  int32_t value = -1;
  EXPECT_EQ(shared->ReadInt32("v", value), 0);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(sharedLeaf->what, 7u);
  MessageRef read0;
  MessageRef read1;
  ASSERT_EQ(reader->ReadMessage("a", 0, read0), 0);
  ASSERT_EQ(reader->ReadMessage("a", 1, read1), 0);
  EXPECT_NE(read0.GetItem(), shared.GetItem());
  EXPECT_NE(read1.GetItem(), shared.GetItem());
  // The one held by the reader alone is read into again.
  EXPECT_TRUE(read0.GetItem() == own || read1.GetItem() == own);
  // The first kid of a tree with what-code 9 has 9 + 0 + 1 = 10, whether its object is new or
  // reused.
  EXPECT_EQ(read0->what, 10u);
  EXPECT_EQ(read1->what, 11u);
}

// Messages kept in a pooled message for its next read are never its fields, and hold
// nothing from their last use.
TEST(MessageFlattenTest, PooledMessageKeepsNoValuesOfItsSubMessages) {
  ObjectPool<Message> pool(4, RecycleMessage);
  TagRef tagged(ObtainMessageFromPool(3));
  const ByteBufferRef bytes = FlattenToNewBuffer(*Tree(1, {{"a", 2}}));
  const Message* top = nullptr;
  {
    MessageRef message = ObtainMessageFromPool(pool);
    ASSERT_EQ(message->Unflatten(bytes->GetBuffer(), bytes->GetNumBytes()), 0);
    MessageRef kid;
    ASSERT_EQ(message->ReadMessage("a", 0, kid), 0);
    // Adds a second reference to the tagged message, placed in a sub-message and not in the top,
    // where clearing the top's own fields alone would not drop it.
    ASSERT_EQ(kid->AppendTag("t", tagged), 0);
    top = message.GetItem();
  }
  // One reference means that only the local one is left, although the kids may still exist as
  // emptied spares.
  EXPECT_EQ(tagged->GetRefCount(), 1u);  // released with the tree's values

  MessageRef message = ObtainMessageFromPool(pool);
  ASSERT_EQ(message.GetItem(), top);
  EXPECT_EQ(message->GetNumFields(), 0u);
  ASSERT_EQ(message->AppendMessage("a", ObtainMessageFromPool(5)), 0);
  // The tree before had two kids under this very name. A count of 1 shows that kept spares do not
  // turn into items when the field is added again.
  EXPECT_EQ(message->CountFieldItems("a"), 1u);
  message = MessageRef();
  (void)pool.DrainPool();
}

// Empty pooled messages nested in one another and returned, round after round: what a
// pooled message keeps for its next read must not grow with the rounds (it did, one level
// per round, until releasing it overflowed the stack).
TEST(MessageFlattenTest, NestedPooledMessagesKeepABoundedTree) {
  ObjectPool<Message> pool(4, RecycleMessage);
  // Collects addresses, so the size of the set is the number of different messages handed out.
  std::set<const Message*> seen;
  // Stops as soon as more than 64 messages have been seen, so a growing tree ends the test by a
  // failed check and not after all 2000 rounds.
  for (int round = 0; round < 2000 && seen.size() <= 64; ++round) {
    MessageRef inner = ObtainMessageFromPool(pool);  // back from the pool, left empty
    MessageRef outer = ObtainMessageFromPool(pool);
    seen.insert(inner.GetItem());
    seen.insert(outer.GetItem());
    ASSERT_EQ(outer->AppendMessage("m", inner), 0);
    // Leaves the outer message as the only holder, the condition for keeping the inner one. The
    // outer then has to be released second.
    inner = MessageRef();
    outer = MessageRef();  // returns, keeping `inner` emptied for its next read
  }
  // A pool of four spares recycles its messages; a growing tree holds every one made.
  EXPECT_LE(seen.size(), 64u);
  (void)pool.DrainPool();
}

// A pooled message keeps no sub-message of another pool: that pool may be gone first.
TEST(MessageFlattenTest, PooledMessageKeepsNoSubMessageOfAnotherPool) {
  ObjectPool<Message> pool(4, RecycleMessage);
  const Message* top = nullptr;
  {
    // Held by a unique_ptr in a block of its own, so this pool is destroyed while the message that
    // once used it is still a spare in the first.
    auto other = std::make_unique<ObjectPool<Message>>(4, RecycleMessage);
    {
      MessageRef message = ObtainMessageFromPool(pool);
      ASSERT_EQ(message->AppendMessage("a", ObtainMessageFromPool(*other, 2)), 0);
      top = message.GetItem();
    }
    // The sub-message has gone back to its own pool during the recycling of its parent, which is
    // what makes it possible to destroy that pool next.
    EXPECT_EQ(other->GetNumCachedObjects(), 1u);  // back home at once
  }
  const ByteBufferRef bytes = FlattenToNewBuffer(*Tree(1, {{"a", 2}}));
  MessageRef message = ObtainMessageFromPool(pool);
  // The same object that held the foreign sub-message, so the read that follows would meet any
  // reference left behind.
  ASSERT_EQ(message.GetItem(), top);
  ASSERT_EQ(message->Unflatten(bytes->GetBuffer(), bytes->GetNumBytes()), 0);  // ASan: no stale value
  EXPECT_EQ(message->CountFieldItems("a"), 2u);
  message = MessageRef();
  (void)pool.DrainPool();
}

// A bad value among reused sub-messages leaves the documented state: no fields.
TEST(MessageFlattenTest, BadBytesAfterAReadLeaveNoFields) {
  const ByteBufferRef bytes = FlattenToNewBuffer(*Tree(1, {{"a", 3}}));
  Bytes bad(bytes->GetBuffer(), bytes->GetBuffer() + bytes->GetNumBytes());
  // The size words in front stay as they were, so the top's only field claims six bytes more than
  // there are.
  bad.resize(bad.size() - 6);  // the last sub-message ends early
  MessageRef reader = ObtainMessageFromPool();
  ASSERT_EQ(reader->Unflatten(bytes->GetBuffer(), bytes->GetNumBytes()), 0);
  EXPECT_EQ(reader->Unflatten(bad.data(), uint32_t(bad.size())), -1);
  // The damage is in the only field, so no field was completed before it.
  EXPECT_EQ(reader->GetNumFields(), 0u);
  // The reader must still be usable after the failure, and its result is compared with a fresh
  // read to rule out remains of the broken one.
  ASSERT_EQ(reader->Unflatten(bytes->GetBuffer(), bytes->GetNumBytes()), 0);
  Message fresh;
  ASSERT_EQ(fresh.Unflatten(bytes->GetBuffer(), bytes->GetNumBytes()), 0);
  EXPECT_TRUE(reader->EqualsMessage(fresh));
}

}  // namespace
}  // namespace msgkit
