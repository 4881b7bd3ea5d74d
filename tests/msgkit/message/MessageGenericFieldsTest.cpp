// MessageGenericFieldsTest.cpp — Message values by type code: raw bytes, shared objects, copies.
#include "msgkit/message/Message.h"

#include "MessagePeer.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/ByteOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace msgkit {
namespace {

constexpr uint32_t kBlobTypeCode = MakeTypeCode("BLOB");

// A flattenable counted class of the kind other subsystems add to messages: its own
// type code, a flattened form of a length word and the bytes.
class Blob : public FlatCountable {
 public:
  Blob() = default;
  explicit Blob(const char* text) : text_(text) {}
  const String& Text() const { return text_; }
  bool HasFixedSize() const override { return false; }
  uint32_t TypeCode() const override { return typeCode_; }
  uint32_t FlattenedSize() const override { return 4 + text_.Length(); }
  void Flatten(uint8_t* buffer) const override {
    WriteLittle32(buffer, text_.Length());
    memcpy(buffer + 4, text_.Cstr(), text_.Length());
  }
  int32_t Unflatten(const uint8_t* bytes, uint32_t numBytes) override {
    if (numBytes < 4 || ReadLittle32(bytes) != numBytes - 4) return -1;
    return text_.AssignChars(reinterpret_cast<const char*>(bytes + 4), numBytes - 4);
  }
  // Lets a test pose as another class's type code.
  void SetTypeCode(uint32_t code) { typeCode_ = code; }

 private:
  String text_;
  uint32_t typeCode_ = kBlobTypeCode;
};

const int32_t kTwoInts[2] = {0x11111111, 0x22222222};

TEST(MessageGenericFieldsTest, AppendTypedDataChecksTheBlockSize) {
  Message message;
  EXPECT_EQ(message.AppendTypedData("v", kTwoInts, 6, kInt32TypeCode), -1);
  EXPECT_EQ(message.AppendTypedData("v", kTwoInts, 0, kInt32TypeCode), -1);
  EXPECT_FALSE(message.HasField("v"));

  ASSERT_EQ(message.AppendTypedData("v", kTwoInts, 8, kInt32TypeCode, true), 0);
  int32_t first = 0;
  ASSERT_EQ(message.ReadInt32("v", first), 0);
  EXPECT_EQ(first, 0x22222222);  // prepended one by one: the block ends up reversed

  ASSERT_EQ(message.AppendTypedData("r", "abcdef", 6, kRawTypeCode), 0);
  EXPECT_EQ(message.CountFieldItems("r", kRawTypeCode), 1u);
  const void* data = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(message.LocateItemData("r", kRawTypeCode, 0, data, &size), 0);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(memcmp(data, "abcdef", 6), 0);
}

TEST(MessageGenericFieldsTest, TypedTextIsReadOnlyWithinTheGivenBytes) {
  Message message;
  const char unterminated[3] = {'a', 'b', 'c'};
  ASSERT_EQ(message.AppendTypedData("s", unterminated, 3, kStringTypeCode), 0);
  ASSERT_EQ(message.AppendTypedData("s", "xy\0z", 4, kStringTypeCode), 0);
  String text;
  ASSERT_EQ(message.ReadString("s", 0, text), 0);
  EXPECT_STREQ(text.Cstr(), "abc");
  ASSERT_EQ(message.ReadString("s", 1, text), 0);
  EXPECT_STREQ(text.Cstr(), "xy");
  ASSERT_EQ(message.OverwriteTypedItem(false, "s", 1, unterminated, 2, kStringTypeCode), 0);
  ASSERT_EQ(message.ReadString("s", 1, text), 0);
  EXPECT_STREQ(text.Cstr(), "ab");
}

TEST(MessageGenericFieldsTest, FlatReferencesAreSharedUnderTheirOwnCode) {
  Message message;
  ByteBufferRef buffer = ObtainByteBufferFromPool(2, reinterpret_cast<const uint8_t*>("hi"));
  ASSERT_EQ(message.AppendFlatReference("raw", buffer), 0);
  buffer->GetBuffer()[0] = 'H';  // a later change shows in the field
  const void* data = nullptr;
  ASSERT_EQ(message.LocateItemPointer("raw", kRawTypeCode, 0, data), 0);
  EXPECT_EQ(memcmp(data, "Hi", 2), 0);

  Ref<Blob> blob(NewObject<Blob>("x"));
  ASSERT_EQ(message.PrependFlatReference("blob", FlatCountableRef(blob)), 0);
  FlatCountableRef stored;
  ASSERT_EQ(message.ReadFlatReference("blob", 0, stored), 0);
  EXPECT_EQ(stored.GetItem(), blob.GetItem());
  EXPECT_TRUE(message.HasField("blob", kBlobTypeCode));

  blob->SetTypeCode(kStringTypeCode);  // a counted object posing as a String
  EXPECT_EQ(message.AppendFlatReference("s", FlatCountableRef(blob)), -1);
  blob->SetTypeCode(kMessageTypeCode);  // or as a Message
  EXPECT_EQ(message.AppendFlatReference("m", FlatCountableRef(blob)), -1);
  blob->SetTypeCode(kPointTypeCode);  // or as any class with values of its own
  EXPECT_EQ(message.AppendFlatReference("p", FlatCountableRef(blob)), -1);
  EXPECT_EQ(message.AppendFlatReference("e", FlatCountableRef()), -1);
  EXPECT_EQ(message.GetNumFields(), 2u);

  MessageRef sub = ObtainMessageFromPool(8);
  ASSERT_EQ(message.AppendFlatReference("sub", FlatCountableRef(sub)), 0);
  MessageRef readSub;
  ASSERT_EQ(message.ReadMessage("sub", readSub), 0);
  EXPECT_EQ(readSub.GetItem(), sub.GetItem());
  ASSERT_EQ(message.ReadFlatReference("sub", 0, stored), 0);
  EXPECT_EQ(stored.GetItem(), static_cast<FlatCountable*>(sub.GetItem()));

  ASSERT_EQ(message.AppendInt32("n", 1), 0);
  EXPECT_EQ(message.ReadFlatReference("n", 0, stored), -1);
}

TEST(MessageGenericFieldsTest, FlattenedCopiesGoByTypeCode) {
  Message message;
  const Blob blob("payload");
  ASSERT_EQ(message.AppendFlattened("blob", blob), 0);
  EXPECT_TRUE(message.HasField("blob", kBlobTypeCode));
  Blob readBack;
  ASSERT_EQ(message.ReadFlatObject("blob", 0, readBack), 0);
  EXPECT_STREQ(readBack.Text().Cstr(), "payload");

  ASSERT_EQ(message.AppendFlattened("s", String("text")), 0);
  ASSERT_EQ(message.AppendFlattened("pt", Point(1, 2)), 0);
  ASSERT_EQ(message.AppendFlattened("r", Rect(1, 2, 3, 4)), 0);
  Message sub(5);
  ASSERT_EQ(message.PrependFlattened("m", sub), 0);
  sub.what = 6;  // a copy was stored
  MessageRef stored;
  ASSERT_EQ(message.ReadMessage("m", stored), 0);
  EXPECT_EQ(stored->what, 5u);
  EXPECT_TRUE(message.HasField("s", kStringTypeCode));
  EXPECT_TRUE(message.HasField("pt", kPointTypeCode));
  EXPECT_TRUE(message.HasField("r", kRectTypeCode));

  Blob impostor("x");
  impostor.SetTypeCode(kStringTypeCode);
  EXPECT_EQ(message.AppendFlattened("bad", impostor), -1);
  impostor.SetTypeCode(kInt32TypeCode);
  EXPECT_EQ(message.AppendFlattened("bad", impostor), -1);
  EXPECT_FALSE(message.HasField("bad"));
}

TEST(MessageGenericFieldsTest, ReadFlatObjectCopiesIntoTakingDestinations) {
  Message message;
  ASSERT_EQ(message.AppendString("s", "abc"), 0);
  ASSERT_EQ(message.AppendPoint("p", Point(1.5f, -2.0f)), 0);
  ASSERT_EQ(message.AppendInt32("n", 0x01020304), 0);
  ASSERT_EQ(message.AppendTag("t", TagRef(ObtainMessageFromPool())), 0);

  String text;
  ASSERT_EQ(message.ReadFlatObject("s", 0, text), 0);
  EXPECT_STREQ(text.Cstr(), "abc");
  Point point;
  EXPECT_EQ(message.ReadFlatObject("s", 0, point), -1);  // a Point does not take "CSTR"
  EXPECT_EQ(message.ReadFlatObject("s", 1, text), -1);
  ASSERT_EQ(message.ReadFlatObject("p", 0, point), 0);
  EXPECT_TRUE(point == Point(1.5f, -2.0f));

  // A byte buffer takes any code: points arrive flattened, numbers as their bytes.
  ByteBuffer buffer;
  ASSERT_EQ(message.ReadFlatObject("p", 0, buffer), 0);
  EXPECT_EQ(Bytes(buffer.GetBuffer(), buffer.GetBuffer() + 8),
            (Bytes{0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x00, 0xC0}));
  ASSERT_EQ(message.ReadFlatObject("n", 0, buffer), 0);
  EXPECT_EQ(Bytes(buffer.GetBuffer(), buffer.GetBuffer() + buffer.GetNumBytes()),
            (Bytes{4, 3, 2, 1}));
  EXPECT_EQ(message.ReadFlatObject("t", 0, buffer), -1);  // tags have no bytes
}

TEST(MessageGenericFieldsTest, LocateItemDataByTypeOrByTheFieldsOwnType) {
  Message message;
  ASSERT_EQ(message.AppendString("s", "abc"), 0);
  ASSERT_EQ(message.AppendInt16("h", 7), 0);
  ASSERT_EQ(message.AppendFlatReference("empty", ObtainByteBufferFromPool(0)), 0);
  const void* data = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(message.LocateItemData("s", kStringTypeCode, data, &size), 0);
  EXPECT_STREQ(static_cast<const char*>(data), "abc");
  EXPECT_EQ(size, 4u);
  ASSERT_EQ(message.LocateItemData("h", kAnyTypeCode, data, &size), 0);
  EXPECT_EQ(size, 2u);
  EXPECT_EQ(*static_cast<const int16_t*>(data), 7);
  EXPECT_EQ(message.LocateItemData("h", kInt32TypeCode, data, &size), -1);
  EXPECT_EQ(message.LocateItemData("h", kAnyTypeCode, 1, data, &size), -1);
  EXPECT_EQ(message.LocateItemData("empty", kRawTypeCode, data, &size), -1);
}

TEST(MessageGenericFieldsTest, OverwriteTypedDataReplacesOrAppendsBlocks) {
  Message message;
  ASSERT_EQ(message.AppendInt32("v", 1), 0);
  ASSERT_EQ(message.AppendInt32("v", 2), 0);
  ASSERT_EQ(message.OverwriteTypedData(true, "v", kInt32TypeCode, 5, kTwoInts, 8), 0);
  EXPECT_EQ(message.CountFieldItems("v"), 4u);
  int32_t value = 0;
  ASSERT_EQ(message.ReadInt32("v", 3, value), 0);
  EXPECT_EQ(value, 0x22222222);

  ASSERT_EQ(message.OverwriteTypedData(false, "v", kInt32TypeCode, 0, kTwoInts, 8), 0);
  ASSERT_EQ(message.ReadInt32("v", 1, value), 0);
  EXPECT_EQ(value, 0x22222222);
  // The third value would land past the end: the first two stay replaced.
  EXPECT_EQ(message.OverwriteTypedData(false, "v", kInt32TypeCode, 3, kTwoInts, 8), -1);
  ASSERT_EQ(message.ReadInt32("v", 3, value), 0);
  EXPECT_EQ(value, 0x11111111);
  // An index near the top never wraps round to the first values.
  EXPECT_EQ(message.OverwriteTypedData(false, "v", kInt32TypeCode, 0xFFFFFFFF, kTwoInts, 8), -1);
  ASSERT_EQ(message.ReadInt32("v", 0, value), 0);
  EXPECT_EQ(value, 0x11111111);
  EXPECT_EQ(message.OverwriteTypedData(false, "v", kInt32TypeCode, 0, kTwoInts, 6), -1);
  EXPECT_EQ(message.OverwriteTypedData(false, "v", kInt32TypeCode, 0, kTwoInts, 0), 0);
  EXPECT_EQ(message.OverwriteTypedData(false, "absent", kInt32TypeCode, 0, kTwoInts, 4), -1);
}

TEST(MessageGenericFieldsTest, RawValuesAreReplacedAsBytes) {
  Message message;
  ASSERT_EQ(message.AppendTypedData("r", "one", 3, kRawTypeCode), 0);
  // Sixteen bytes: the size of a reference, yet still taken as bytes.
  const char sixteen[] = "0123456789abcdef";
  ASSERT_EQ(message.OverwriteTypedItem(false, "r", 0, sixteen, 16, kRawTypeCode), 0);
  const void* data = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(message.LocateItemData("r", kRawTypeCode, data, &size), 0);
  EXPECT_EQ(size, 16u);
  EXPECT_EQ(memcmp(data, sixteen, 16), 0);
  ASSERT_EQ(message.OverwriteTypedData(false, "r", kRawTypeCode, 0, "xy", 2), 0);
  ASSERT_EQ(message.LocateItemData("r", kRawTypeCode, data, &size), 0);
  EXPECT_EQ(size, 2u);
  EXPECT_EQ(message.OverwriteTypedData(false, "r", kRawTypeCode, 0, "xy", 0), -1);
}

TEST(MessageGenericFieldsTest, OverwriteFlattenedAndFlatReference) {
  Message message;
  ASSERT_EQ(message.OverwriteFlattened(true, "blob", 0, Blob("a")), 0);
  ASSERT_EQ(message.OverwriteFlattened(false, "blob", 0, Blob("bb")), 0);
  Blob readBack;
  ASSERT_EQ(message.ReadFlatObject("blob", 0, readBack), 0);
  EXPECT_STREQ(readBack.Text().Cstr(), "bb");
  EXPECT_EQ(message.OverwriteFlattened(false, "blob", 1, Blob("c")), -1);
  ASSERT_EQ(message.OverwriteFlattened(true, "p", 0, Point(3, 4)), 0);
  ASSERT_EQ(message.OverwriteFlattened(true, "s", 0, String("t")), 0);
  EXPECT_EQ(message.CountFieldItems("s", kStringTypeCode), 1u);

  Ref<Blob> shared(NewObject<Blob>("shared"));
  ASSERT_EQ(message.OverwriteFlatReference(false, "blob", 0, FlatCountableRef(shared)), 0);
  FlatCountableRef stored;
  ASSERT_EQ(message.ReadFlatReference("blob", 0, stored), 0);
  EXPECT_EQ(stored.GetItem(), shared.GetItem());
  EXPECT_EQ(message.OverwriteFlatReference(true, "blob", 0, FlatCountableRef()), -1);
}

// A recycled message refilled with flattened copies writes them into the byte buffers its
// emptied fields kept, in order; a buffer someone else still holds keeps its bytes, and
// the message holds the new ones either way.
TEST(MessageGenericFieldsTest, FlattenedCopiesRefillKeptBuffersOnly) {
  struct Case {
    const char* label;
    std::vector<const char*> before;
    int held;  // a buffer of `before` a caller still holds, or -1
    std::vector<const char*> after;
  };
  const Case cases[] = {
      {"same count", {"one", "two"}, -1, {"uno", "dos"}},
      {"fewer", {"one", "two", "three"}, -1, {"longer than before"}},
      {"more", {"one"}, -1, {"a", "b", "c"}},
      {"held elsewhere", {"keep", "mine"}, 0, {"over", "load"}},
  };
  const auto buffers = [](const Message& message) {
    std::vector<const FlatCountable*> items;
    FlatCountableRef item;
    for (uint32_t i = 0; message.ReadFlatReference("b", i, item) == 0; ++i) items.push_back(item.GetItem());
    return items;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ObjectPool<Message> pool(4, RecycleMessage);
    std::vector<const FlatCountable*> before;
    FlatCountableRef held;
    {
      MessageRef message = ObtainMessageFromPool(pool, 1);
      for (const char* text : c.before) ASSERT_EQ(message->AddFlattenedCopy("b", Blob(text), kBlobTypeCode, false), 0);
      before = buffers(*message);
      if (c.held >= 0) ASSERT_EQ(message->ReadFlatReference("b", uint32_t(c.held), held), 0);
    }
    MessageRef message = ObtainMessageFromPool(pool, 1);
    EXPECT_FALSE(message->HasField("b"));
    Message fresh(1);
    for (const char* text : c.after) {
      ASSERT_EQ(message->AddFlattenedCopy("b", Blob(text), kBlobTypeCode, false), 0);
      ASSERT_EQ(fresh.AddFlattenedCopy("b", Blob(text), kBlobTypeCode, false), 0);
    }
    EXPECT_EQ(FlattenedBytes(*message), FlattenedBytes(fresh));
    const std::vector<const FlatCountable*> after = buffers(*message);
    ASSERT_EQ(after.size(), c.after.size());
    for (size_t i = 0; i < after.size(); ++i) {
      if (held && after[i] == held.GetItem()) ADD_FAILURE() << "a held buffer was written again";
    }
    // Without a held one, the kept buffers come back in their order.
    if (!held) {
      for (size_t i = 0; i < std::min(before.size(), after.size()); ++i) EXPECT_EQ(after[i], before[i]);
    }
    if (held) {
      const auto* bytes = dynamic_cast<const ByteBuffer*>(held.GetItem());
      ASSERT_NE(bytes, nullptr);
      Bytes expected(Blob(c.before[size_t(c.held)]).FlattenedSize());
      Blob(c.before[size_t(c.held)]).Flatten(expected.data());
      EXPECT_EQ(Bytes(bytes->GetBuffer(), bytes->GetBuffer() + bytes->GetNumBytes()), expected);
    }
  }
}

}  // namespace
}  // namespace msgkit
