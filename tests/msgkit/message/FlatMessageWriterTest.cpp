// FlatMessageWriterTest.cpp — messages written straight to bytes: the same bytes as the Message built and flattened, and refusal of misuse.
#include "msgkit/message/FlatMessageWriter.h"

#include "MessagePeer.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/TypeCodes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace msgkit {
namespace {

// Checks the writer against two tables. Each shape is filled once as a Message and once through
// writer calls, and both must end in equal bytes; each misuse case must end with a failed Finish
// and an empty buffer. A writer fills the ByteBuffer it was made with: fields open inside a
// message, values go into the open field, each begin gets its end, and Finish comes before the
// buffer is read.
constexpr uint32_t kPointCode = MakeTypeCode("PNT1");  // a code a raw array holds

Bytes Written(ByteBuffer& out) { return Bytes(out.GetBuffer(), out.GetBuffer() + out.GetNumBytes()); }

// A raw value of `size` bytes counting up from `first`.
ByteBuffer CountingBytes(uint32_t size, uint8_t first = 1) {
  // EXPECT rather than ASSERT, since gtest's ASSERT macros cannot return from a function that
  // yields a value.
  ByteBuffer raw;
  EXPECT_EQ(raw.Resize(size, false), 0);
  // The cast wraps at 256: 5 bytes from 1 are 1 to 5, 20 from 7 are 7 to 26, and the last of 70000
  // from 1 is 70000 mod 256 = 112.
  for (uint32_t i = 0; i < size; ++i) raw.GetBuffer()[i] = uint8_t(first + i);
  return raw;
}

// A shape written both ways: `build` fills a Message, `write` the writer.
struct Shape {
  const char* name;
  std::function<void(Message&)> build;
  std::function<void(FlatMessageWriter&)> write;
};

std::vector<Shape> Shapes() {
  // Static, so the lambdas can name these strings without capturing them; the lambdas outlive this
  // call, and references to plain locals would dangle.
  static const String values("values");
  static const String sub("sub");
  static const String name17("a_seventeen_chars");
  return {
      {"an empty message", [](Message& m) { m.what = 9; }, [](FlatMessageWriter& w) {
         w.BeginMessage(9);
         w.EndMessage();
       }},
      {"raw values of two codes, one empty",
       [](Message& m) {
         m.what = 3;
         // A failed ASSERT in here leaves only this lambda; the test then carries on with a partly
         // built message.
         ASSERT_EQ(m.AddFlattenedCopy(values, CountingBytes(5), kRawTypeCode, false), 0);
         ASSERT_EQ(m.AddFlattenedCopy(values, CountingBytes(0), kRawTypeCode, false), 0);
         ASSERT_EQ(m.AddFlattenedCopy(name17, CountingBytes(20, 7), kPointCode, false), 0);
       },
       [](FlatMessageWriter& w) {
         w.BeginMessage(3);
         w.BeginField(values, kRawTypeCode);
         w.AppendRaw(CountingBytes(5));
         // An empty value still counts: the field holds two values, of 5 and 0 bytes, as on the
         // build side.
         w.AppendRaw(CountingBytes(0));
         w.EndField();
         // One call takes the place of BeginField, AppendRaw and EndField, and must give the bytes
         // of a field added with one value.
         w.AppendOneValueField(name17, kPointCode, CountingBytes(20, 7));
         w.EndMessage();
       }},
      {"sub-messages three deep, an empty one and a built one among them",
       [](Message& m) {
         // A Message tree is built from the inside out, while the writer emits the same tree from
         // the outside in.
         MessageRef inner = GetMessageFromPool(5);
         ASSERT_EQ(inner->AddFlattenedCopy(values, CountingBytes(3), kRawTypeCode, false), 0);
         MessageRef middle = GetMessageFromPool(4);
         ASSERT_EQ(middle->AppendMessage(sub, inner), 0);
         ASSERT_EQ(middle->AppendMessage(sub, GetMessageFromPool(6)), 0);
         ASSERT_EQ(m.AppendMessage(sub, middle), 0);
         ASSERT_EQ(m.AddFlattenedCopy(values, CountingBytes(2), kRawTypeCode, false), 0);
       },
       [](FlatMessageWriter& w) {
         // The build side leaves `what` at its default, so the bytes match only if that default is
         // 0.
         w.BeginMessage(0);
         w.BeginField(sub, kMessageTypeCode);
         w.BeginMessage(4);
         w.BeginField(sub, kMessageTypeCode);
         w.AppendOneValueMessage(5, values, kRawTypeCode, CountingBytes(3));
         // The field is still open, so this is its second value, after the message with code 5.
         w.BeginMessage(6);
         w.EndMessage();
         w.EndField();
         w.EndMessage();
         w.EndField();
         w.AppendOneValueField(values, kRawTypeCode, CountingBytes(2));
         w.EndMessage();
       }},
      {"a built message, with fields of kinds the writer has no call for, and a long raw value past the first block",
       [](Message& m) {
         MessageRef built = GetMessageFromPool(8);
         ASSERT_EQ(built->AppendInt32("n", 11), 0);
         ASSERT_EQ(built->AppendString("s", "text"), 0);
         ASSERT_EQ(m.AppendMessage(sub, built), 0);
         ASSERT_EQ(m.AddFlattenedCopy(values, CountingBytes(70000), kRawTypeCode, false), 0);
       },
       [](FlatMessageWriter& w) {
         Message built;
         built.what = 8;
         ASSERT_EQ(built.AppendInt32("n", 11), 0);
         ASSERT_EQ(built.AppendString("s", "text"), 0);
         w.BeginMessage(0);
         w.BeginField(sub, kMessageTypeCode);
         w.AppendMessage(built);
         w.EndField();
         w.AppendOneValueField(values, kRawTypeCode, CountingBytes(70000));
         w.EndMessage();
       }},
  };
}

TEST(FlatMessageWriterTest, WritesTheBytesTheBuiltMessageFlattensTo) {
  ByteBuffer out;
  for (const Shape& shape : Shapes()) {
    SCOPED_TRACE(shape.name);
    Message built;
    shape.build(built);
    // Into a block a larger write left behind: exactly the message's bytes remain.
    ASSERT_EQ(out.Resize(100000, false), 0);
    FlatMessageWriter writer(out);
    shape.write(writer);
    ASSERT_EQ(writer.Finish(), 0);
    EXPECT_EQ(Written(out), FlattenedBytes(built));
    // Only the top message's fields count: the three-deep shape has four fields in all, but the
    // expected count is 2, `sub` and `values`.
    EXPECT_EQ(writer.GetFieldCount(), built.GetNumFields());
    Message read;
    EXPECT_EQ(read.Unflatten(out.GetBuffer(), out.GetNumBytes()), 0);
  }
}

TEST(FlatMessageWriterTest, ABuiltMessageCanBeTheTopOne) {
  Message built;
  built.what = 12;
  ASSERT_EQ(built.AppendInt32("n", 1), 0);
  ASSERT_EQ(built.AppendInt32("m", 2), 0);
  ByteBuffer out;
  FlatMessageWriter writer(out);
  // No BeginMessage around it: the built message is itself the top one, and its two fields make up
  // the count below.
  writer.AppendMessage(built);
  ASSERT_EQ(writer.Finish(), 0);
  EXPECT_EQ(Written(out), FlattenedBytes(built));
  EXPECT_EQ(writer.GetFieldCount(), 2u);
}

TEST(FlatMessageWriterTest, MisuseFailsTheWholeWriteAndLeavesNoBytes) {
  static const String field("f");
  const Message empty;
  const std::pair<const char*, std::function<void(FlatMessageWriter&)>> cases[] = {
      {"nothing written", [](FlatMessageWriter&) {}},
      {"a field outside a message", [](FlatMessageWriter& w) { w.BeginField(field, kRawTypeCode); }},
      {"an unended message", [](FlatMessageWriter& w) { w.BeginMessage(1); }},
      {"an unended field",
       [](FlatMessageWriter& w) {
         w.BeginMessage(1);
         w.BeginField(field, kRawTypeCode);
         w.EndMessage();
       }},
      {"a field of a typed kind",
       [](FlatMessageWriter& w) {
         w.BeginMessage(1);
         w.BeginField(field, kInt32TypeCode);
         // The refused BeginField opened nothing, yet the calls after it must do no harm: a
         // failure sticks until Finish.
         w.EndField();
         w.EndMessage();
       }},
      {"a field of any type",
       [](FlatMessageWriter& w) {
         w.BeginMessage(1);
         w.AppendOneValueField(field, kAnyTypeCode, CountingBytes(1));
         w.EndMessage();
       }},
      {"a raw value among sub-messages",
       [](FlatMessageWriter& w) {
         w.BeginMessage(1);
         w.BeginField(field, kMessageTypeCode);
         w.AppendRaw(CountingBytes(1));
         w.EndField();
         w.EndMessage();
       }},
      {"a sub-message among raw values",
       [&empty](FlatMessageWriter& w) {
         w.BeginMessage(1);
         w.BeginField(field, kRawTypeCode);
         w.AppendMessage(empty);
         w.EndField();
         w.EndMessage();
       }},
      {"a message straight inside a message",
       [](FlatMessageWriter& w) {
         w.BeginMessage(1);
         w.BeginMessage(2);
         // Begins and ends balance here, so the missing field around the inner message is the only
         // mistake.
         w.EndMessage();
         w.EndMessage();
       }},
      {"a one-value message outside a field",
       [](FlatMessageWriter& w) { w.AppendOneValueMessage(1, field, kRawTypeCode, CountingBytes(1)); }},
      {"two top messages",
       [](FlatMessageWriter& w) {
         w.BeginMessage(1);
         w.EndMessage();
         w.BeginMessage(2);
         w.EndMessage();
       }},
      {"an end with nothing open",
       [](FlatMessageWriter& w) {
         w.BeginMessage(1);
         w.EndMessage();
         // The message was already complete; the late call must still cost its bytes.
         w.EndField();
       }},
      {"nesting past the limit",
       [](FlatMessageWriter& w) {
         w.BeginMessage(0);
         for (int i = 0; i < 40; ++i) {
           w.BeginField(field, kMessageTypeCode);
           w.BeginMessage(0);
         }
       }},
      {"a caller's failure",
       [](FlatMessageWriter& w) {
         w.BeginMessage(1);
         w.Fail();
         w.EndMessage();
       }},
  };
  for (const auto& [name, write] : cases) {
    SCOPED_TRACE(name);
    // Starting with 64 bytes makes the size check below meaningful: a failed write must empty the
    // buffer, not just leave it alone.
    ByteBuffer out = CountingBytes(64);
    FlatMessageWriter writer(out);
    write(writer);
    EXPECT_EQ(writer.Finish(), -1);
    // Asked after Finish, because a case such as "nothing written" makes no call that could fail
    // earlier.
    EXPECT_TRUE(writer.HasFailed());
    EXPECT_EQ(out.GetNumBytes(), 0u);
  }
}

}  // namespace
}  // namespace msgkit
