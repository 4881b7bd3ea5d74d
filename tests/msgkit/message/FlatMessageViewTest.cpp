// FlatMessageViewTest.cpp — messages read in place: only bytes Unflatten takes are opened, and they read as the unflattened message does.
#include "msgkit/message/FlatMessageView.h"

#include "MessagePeer.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/TypeCodes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace msgkit {
namespace {

constexpr uint32_t kValueCode = MakeTypeCode("cpv1");  // a code a raw array holds

// An empty list gives an empty buffer, and the loop then never touches its storage.
ByteBuffer BytesOf(std::initializer_list<uint8_t> bytes) {
  ByteBuffer raw;
  EXPECT_EQ(raw.Resize(uint32_t(bytes.size()), false), 0);
  uint32_t i = 0;
  for (const uint8_t byte : bytes) raw.GetBuffer()[i++] = byte;
  return raw;
}

// A group archive's shape: entries of a value and a linked sub-message, an empty value,
// an empty entry.
Message GroupArchive() {
  // The index i goes into the bytes of each entry, so the three full entries differ and a view
  // that returned the wrong one would be noticed.
  Message archive;
  archive.what = 30;
  for (uint8_t i = 0; i < 3; ++i) {
    MessageRef entry = GetMessageFromPool(31);
    MessageRef linked = GetMessageFromPool(32);
    EXPECT_EQ(linked->AddFlattenedCopy("cpas", BytesOf({1, 2, i}), kRawTypeCode, false), 0);
    EXPECT_EQ(entry->AppendMessage("subval", linked), 0);
    EXPECT_EQ(entry->AddFlattenedCopy("values", BytesOf({i, 9}), kValueCode, false), 0);
    EXPECT_EQ(entry->AddFlattenedCopy("values", BytesOf({}), kValueCode, false), 0);
    EXPECT_EQ(archive.AppendMessage("values", entry), 0);
  }
  EXPECT_EQ(archive.AppendMessage("values", GetMessageFromPool(33)), 0);
  return archive;
}

// This and Opens start from a fresh object on each call, so a refused input cannot affect the next
// one.
int32_t Unflattens(const Bytes& bytes) {
  Message message;
  return message.Unflatten(bytes.data(), uint32_t(bytes.size()));
}

int32_t Opens(const Bytes& bytes) {
  FlatMessageView view;
  return view.Open(bytes.data(), uint32_t(bytes.size()));
}

TEST(FlatMessageViewTest, ReadsFieldsAndSubMessagesAsTheUnflattenedMessage) {
  const Message archive = GroupArchive();
  const Bytes bytes = FlattenedBytes(archive);
  // The view reads from these bytes in place, so they must stay alive and unchanged as long as it,
  // or a field or entry taken from it, is in use.
  FlatMessageView view;
  ASSERT_EQ(view.Open(bytes.data(), uint32_t(bytes.size())), 0);
  EXPECT_EQ(view.What(), 30u);
  FlatFieldView entries;
  EXPECT_FALSE(view.FindField("values", kRawTypeCode, entries));  // of another type
  // "value" is only the beginning of "values": a name has to match in its full length.
  EXPECT_FALSE(view.FindField("value", kAnyTypeCode, entries));
  ASSERT_TRUE(view.FindField("values", kMessageTypeCode, entries));
  const uint8_t* raw = nullptr;
  uint32_t rawSize = 0;
  EXPECT_FALSE(entries.RawValue(0, raw, rawSize));
  // NextMessage moves this cursor on, so it starts at 0 and the same variable must serve the whole
  // loop.
  uint32_t position = 0;
  FlatMessageView entry;
  for (uint32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(entries.NextMessage(position, entry));
    MessageRef expected;
    ASSERT_EQ(archive.ReadMessage("values", i, expected), 0);
    EXPECT_EQ(entry.What(), expected->what);
    Message read;
    ASSERT_EQ(entry.ReadInto(read), 0);
    // Flattening both again compares everything that travels, nested messages included.
    EXPECT_EQ(FlattenedBytes(read), FlattenedBytes(*expected));
    FlatFieldView values;
    // The last entry has no fields, so there is nothing to find in it even with any type allowed.
    if (i == 3) {
      EXPECT_FALSE(entry.FindField("values", kAnyTypeCode, values));
      continue;
    }
    ASSERT_TRUE(entry.FindField("values", kAnyTypeCode, values));
    EXPECT_EQ(values.TypeCode(), kValueCode);
    ASSERT_TRUE(values.RawValue(0, raw, rawSize));
    EXPECT_EQ(Bytes(raw, raw + rawSize), (Bytes{uint8_t(i), 9}));
    // An empty value is there and succeeds with size 0, while index 2, past the end, fails.
    // Callers must go by the result and not by the size.
    ASSERT_TRUE(values.RawValue(1, raw, rawSize));
    EXPECT_EQ(rawSize, 0u);
    EXPECT_FALSE(values.RawValue(2, raw, rawSize));
    uint32_t none = 0;
    FlatMessageView notThere;
    EXPECT_FALSE(values.NextMessage(none, notThere));
  }
  EXPECT_FALSE(entries.NextMessage(position, entry));
}

TEST(FlatMessageViewTest, OpensNothingUnflattenRefuses) {
  const Bytes valid = FlattenedBytes(GroupArchive());
  ASSERT_EQ(Opens(valid), 0);
  // Every cut, and every byte set to each of a few values: whatever opens unflattens.
  size_t opened = 0;
  size_t refused = 0;
  // The rule runs one way: what opens must unflatten. Bytes that the view refuses but Unflatten
  // takes are allowed and count as neither opened nor refused.
  const auto compare = [&opened, &refused](const Bytes& bytes, const std::string& what) {
    const int32_t open = Opens(bytes);
    if (open == 0) {
      ++opened;
      EXPECT_EQ(Unflattens(bytes), 0) << what;
    } else if (Unflattens(bytes) != 0) {
      ++refused;
    }
  };
  for (size_t size = 0; size < valid.size(); ++size) {
    compare(Bytes(valid.begin(), valid.begin() + ptrdiff_t(size)), "cut at " + std::to_string(size));
  }
  for (size_t at = 0; at < valid.size(); ++at) {
    for (const uint8_t value : {0x00, 0x01, 0x03, 0x7F, 0x80, 0xFF}) {
      Bytes bytes = valid;
      // Setting a byte to the value it already has would only test the valid message again and
      // raise the opened count for nothing.
      if (bytes[at] == value) continue;
      bytes[at] = value;
      compare(bytes, "byte " + std::to_string(at) + " set to " + std::to_string(value));
    }
  }
  // Without these two counts the test would also pass if the view refused every altered input.
  EXPECT_GT(opened, 0u);   // the values and padding bytes that change nothing the rules test
  EXPECT_GT(refused, 100u);
}

TEST(FlatMessageViewTest, KeepsUnflattensNestingLimit) {
  // Four levels: the top message and three below it.
  MessageRef level3 = GetMessageFromPool(3);
  MessageRef level2 = GetMessageFromPool(2);
  ASSERT_EQ(level2->AppendMessage("m", level3), 0);
  MessageRef level1 = GetMessageFromPool(1);
  ASSERT_EQ(level1->AppendMessage("m", level2), 0);
  Message top;
  ASSERT_EQ(top.AppendMessage("m", level1), 0);
  const Bytes bytes = FlattenedBytes(top);
  // The limit is global, so it is saved here and put back at the end. The checks in the loop are
  // EXPECT, as an ASSERT would return early and leave the changed limit to later tests.
  const uint32_t before = MaxMessageNestingDepth();
  for (const uint32_t limit : {0u, 1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(limit);
    SetMaxMessageNestingDepth(limit);
    // The top message counts as depth 0, so four levels need a limit of 3; with 2 the deepest
    // message is refused.
    EXPECT_EQ(Opens(bytes), limit >= 3 ? 0 : -1);
    EXPECT_EQ(Unflattens(bytes), limit >= 3 ? 0 : -1);
  }
  SetMaxMessageNestingDepth(before);
}

// These messages are valid and Unflatten takes them, but the view declines them. Its -1 therefore
// does not mean that the bytes are damaged.
TEST(FlatMessageViewTest, LeavesOtherMessagesToUnflatten) {
  const std::pair<const char*, std::function<void(Message&)>> cases[] = {
      {"a typed field", [](Message& m) { ASSERT_EQ(m.AppendInt32("n", 1), 0); }},
      {"a typed field in a sub-message",
       [](Message& m) {
         // The typed field sits one level down, so Open has to look into sub-messages before it
         // accepts the outer one.
         MessageRef sub = GetMessageFromPool(0);
         ASSERT_EQ(sub->AppendString("s", "text"), 0);
         ASSERT_EQ(m.AppendMessage("sub", sub), 0);
       }},
      {"many fields",
       [](Message& m) {
         for (int i = 0; i < 40; ++i) {
           char name[8];
           std::snprintf(name, sizeof(name), "f%d", i);
           ASSERT_EQ(m.AddFlattenedCopy(name, BytesOf({1}), kRawTypeCode, false), 0);
         }
       }},
  };
  for (const auto& [name, build] : cases) {
    SCOPED_TRACE(name);
    Message message;
    build(message);
    const Bytes bytes = FlattenedBytes(message);
    EXPECT_EQ(Unflattens(bytes), 0);
    EXPECT_EQ(Opens(bytes), -1);
  }
  // A name met twice (its later record replaces the earlier), and an empty name: both
  // made by hand, as no Message flattens to them.
  const Bytes once = FlattenedBytes(GroupArchive());
  // The header takes 12 bytes and the archive has one field, so all from offset 12 on is a single
  // record. Adding it again repeats the name, and the count at offset 8 must go from 1 to 2 to
  // take it in.
  Bytes twice = once;
  twice.insert(twice.end(), once.begin() + 12, once.end());  // the records again
  twice[8] = 2;                                              // two records
  EXPECT_EQ(Unflattens(twice), 0);
  EXPECT_EQ(Opens(twice), -1);
  const Bytes emptyName = {0x30, 0x30, 0x4D, 0x50, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0,
                           0x54, 0x57, 0x41, 0x52, 4, 0, 0, 0, 0, 0, 0, 0};
  // Only the view is tested here; nothing is said about what Unflatten does with an empty name.
  EXPECT_EQ(Opens(emptyName), -1);
  EXPECT_EQ(Opens(Bytes{}), -1);
  // After a failed Open the view can still be asked: it finds no field, and ReadInto reports -1.
  FlatMessageView view;
  EXPECT_EQ(view.Open(nullptr, 0), -1);
  FlatFieldView field;
  EXPECT_FALSE(view.FindField("values", kAnyTypeCode, field));
  Message message;
  EXPECT_EQ(view.ReadInto(message), -1);
}

}  // namespace
}  // namespace msgkit
