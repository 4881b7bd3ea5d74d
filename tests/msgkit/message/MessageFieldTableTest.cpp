// MessageFieldTableTest.cpp — field storage of a Message: large tables, reuse after recycling, walks.
#include "msgkit/message/Message.h"

#include "MessagePeer.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/ByteOrder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace msgkit {
namespace {

using Names = std::vector<std::string>;

Names WalkNames(MessageFieldIterator iterator) {
  Names names;
  while (const String* name = iterator.NextName()) names.emplace_back(name->Cstr());
  return names;
}

std::string FieldName(int i) { return "field" + std::to_string(i); }

// Past a handful of fields look-ups go through a hash index, which removals rebuild.
TEST(MessageFieldTableTest, LargeTableFindsEveryFieldThroughRemovalsAndKeepsOrder) {
  for (const int fieldCount : {3, 9, 17, 40, 200}) {
    SCOPED_TRACE(fieldCount);
    Message message;
    for (int i = 0; i < fieldCount; ++i) {
      const String name(FieldName(i).c_str());
      ASSERT_EQ(i % 2 == 0 ? message.AppendInt32(name, i) : message.AppendString(name, name), 0);
    }
    Names expected;
    for (int i = 0; i < fieldCount; ++i) {
      if (i % 3 == 1) {
        ASSERT_EQ(message.DeleteField(FieldName(i).c_str()), 0);
      } else {
        expected.push_back(FieldName(i));
      }
    }
    EXPECT_EQ(WalkNames(message.IterateFieldNames()), expected);
    for (int i = 0; i < fieldCount; ++i) {
      const String name(FieldName(i).c_str());
      const uint32_t type = i % 2 == 0 ? kInt32TypeCode : kStringTypeCode;
      EXPECT_EQ(message.HasField(name, type), i % 3 != 1) << name.Cstr();
      EXPECT_FALSE(message.HasField(name, i % 2 == 0 ? kStringTypeCode : kInt32TypeCode));
    }
    for (const int i : {0, 2, 6, 198}) {
      if (i >= fieldCount) continue;
      int32_t value = -1;
      ASSERT_EQ(message.ReadInt32(FieldName(i).c_str(), value), 0);
      EXPECT_EQ(value, i);
    }
    // A removed name comes back at the end of the order.
    ASSERT_EQ(message.AppendBool(FieldName(1).c_str(), true), 0);
    expected.push_back(FieldName(1));
    EXPECT_EQ(WalkNames(message.IterateFieldNames()), expected);
    EXPECT_TRUE(message.HasField(FieldName(1).c_str(), kBoolTypeCode));
  }
}

// Names equal in hash but not in text must stay apart.
TEST(MessageFieldTableTest, NamesWithEqualHashesAreDifferentFields) {
  // The name hash is (h << 4) + byte: two characters whose first bytes differ by one and
  // second bytes by sixteen the other way hash alike.
  const char first[] = {'a', 0x30, 0};
  const char second[] = {'b', 0x20, 0};
  ASSERT_EQ(String(first).HashCode(), String(second).HashCode());
  for (const int filler : {0, 20}) {  // without and with the hash index
    Message message;
    for (int i = 0; i < filler; ++i) ASSERT_EQ(message.AppendInt8(FieldName(i).c_str(), 1), 0);
    ASSERT_EQ(message.AppendInt32(first, 1), 0);
    ASSERT_EQ(message.AppendInt32(second, 2), 0);
    int32_t a = 0;
    int32_t b = 0;
    ASSERT_EQ(message.ReadInt32(first, a), 0);
    ASSERT_EQ(message.ReadInt32(second, b), 0);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    ASSERT_EQ(message.DeleteField(first), 0);
    EXPECT_FALSE(message.HasField(first));
    ASSERT_EQ(message.ReadInt32(second, b), 0);
    EXPECT_EQ(b, 2);
  }
}

// A table too small for the hash index is searched by length and bytes: names that are
// prefixes of each other or differ only in their last byte must each find their own.
TEST(MessageFieldTableTest, SmallTableFindsEachNameByItsWholeText) {
  const char* const names[] = {"ab", "abc", "abd", "xbd", "", "svproj/default/cues/1/0", "svproj/default/cues/1/1"};
  Message message;
  for (int32_t i = 0; i < 7; ++i) ASSERT_EQ(message.AppendInt32(names[i], i), 0) << names[i];
  ASSERT_LE(message.GetNumFields(), MessageFieldTable::kLinearSearchFields);
  for (int32_t i = 0; i < 7; ++i) {
    int32_t value = -1;
    EXPECT_EQ(message.ReadInt32(names[i], value), 0) << names[i];
    EXPECT_EQ(value, i) << names[i];
    // Writing again finds the field: one value more, no second field.
    ASSERT_EQ(message.AppendInt32(names[i], i), 0) << names[i];
  }
  EXPECT_EQ(message.GetNumFields(), 7u);
  for (const char* absent : {"a", "abe", "abcd", "bb", "svproj/default/cues/1/2", "svproj/default/cues/1"}) {
    EXPECT_FALSE(message.HasField(absent)) << absent;
  }
  int32_t wrongType = 0;
  EXPECT_NE(message.ReadInt32("abc", 2, wrongType), 0);  // two values only
  EXPECT_EQ(message.AppendInt64("abc", 1), -1) << "a name holds one type";
}

// A small table leaves the hashes of the names it takes unworked, however they came: the
// hash index it gets when it grows must still find each of them, and a name added again
// must land in its field, not in a second one.
TEST(MessageFieldTableTest, FieldsTakenWithoutIndexAreFoundOnceTheTableHasOne) {
  Message source;
  ASSERT_EQ(source.AppendInt32("read/one", 1), 0);
  ASSERT_EQ(source.AppendInt32("read/two", 2), 0);
  const ByteBufferRef bytes = FlattenToNewBuffer(source);
  ASSERT_TRUE(bytes);
  const struct {
    const char* how;
    std::function<int32_t(Message&)> fill;
    Names names;
  } rows[] = {
      {"read", [&](Message& m) { return m.Unflatten(bytes->GetBuffer(), bytes->GetNumBytes()); },
       {"read/one", "read/two"}},
      {"renamed",
       [](Message& m) {
         return m.AppendInt32("cues/1/0", 1) == 0 && m.AppendInt32("cues/1/1", 2) == 0
                    ? m.PrefixFieldNames(kInt32TypeCode, "svproj/default/")
                    : -1;
       },
       {"svproj/default/cues/1/0", "svproj/default/cues/1/1"}},
      {"added", [](Message& m) { return m.AppendInt32("added/one", 1) == 0 ? m.AppendInt32("added/two", 2) : -1; },
       {"added/one", "added/two"}},
      {"copied", [&](Message& m) { return m = source, 0; }, {"read/one", "read/two"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.how);
    Message message;
    ASSERT_EQ(row.fill(message), 0);
    for (int i = 0; i < 20; ++i) ASSERT_EQ(message.AppendInt8(FieldName(i).c_str(), 1), 0);
    ASSERT_GT(message.GetNumFields(), MessageFieldTable::kLinearSearchFields);
    for (int i = 0; i < 20; i += 7) ASSERT_EQ(message.DeleteField(FieldName(i).c_str()), 0);
    for (size_t i = 0; i < row.names.size(); ++i) {
      const String name(row.names[i].c_str());
      int32_t value = 0;
      ASSERT_EQ(message.ReadInt32(name, value), 0) << row.names[i];
      EXPECT_EQ(value, int32_t(i + 1));
      ASSERT_EQ(message.AppendInt32(name, 7), 0);
      EXPECT_EQ(message.CountFieldItems(name), 2u) << row.names[i];
    }
    EXPECT_EQ(message.GetNumFields(), row.names.size() + 17);
    ASSERT_EQ(message.DeleteField(row.names[0].c_str()), 0);
    EXPECT_FALSE(message.HasField(row.names[0].c_str()));
    EXPECT_TRUE(message.HasField(row.names[1].c_str()));
  }
}

// A look-up tells most misses by the name's length: every way a field gets its name
// (added, read, read again into its slot, renamed, grown past the index size, swapped in)
// must leave it findable, and a length shared modulo 64 must not hide or fake a field.
TEST(MessageFieldTableTest, LookupsFindEveryFieldHoweverItGotItsName) {
  Names names;
  for (const size_t length : {1, 2, 7, 8, 15, 16, 23, 63, 64, 65, 66, 130}) names.push_back(std::string(length, 'n'));
  names.push_back("");
  Message source;
  for (size_t i = 0; i < names.size(); ++i) ASSERT_EQ(source.AppendInt32(names[i].c_str(), int32_t(i)), 0);
  const ByteBufferRef bytes = FlattenToNewBuffer(source);
  ASSERT_TRUE(bytes);
  const auto read = [&](Message& m) { return m.Unflatten(bytes->GetBuffer(), bytes->GetNumBytes()); };
  const struct {
    const char* how;
    std::function<int32_t(Message&)> fill;
    std::string prefix;
  } rows[] = {
      {"added", [&](Message& m) { return m = source, 0; }, ""},
      {"read", read, ""},
      {"read again into its slots", [&](Message& m) { return read(m) == 0 ? read(m) : -1; }, ""},
      {"read after emptying", [&](Message& m) { return read(m) == 0 ? (m.ClearFields(), read(m)) : -1; }, ""},
      {"renamed", [&](Message& m) { return read(m) == 0 ? m.PrefixFieldNames(kInt32TypeCode, "svproj/") : -1; },
       "svproj/"},
      {"swapped in",
       [&](Message& m) {
         Message other;
         if (read(other) != 0) return -1;
         m.SwapContents(other);
         return 0;
       },
       ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.how);
    Message message;
    ASSERT_EQ(row.fill(message), 0);
    ASSERT_EQ(message.GetNumFields(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
      const std::string name = row.prefix + names[i];
      int32_t value = -1;
      EXPECT_EQ(message.ReadInt32(name.c_str(), value), 0) << name.size();
      EXPECT_EQ(value, int32_t(i)) << name.size();
    }
    for (const size_t length : {3, 67, 129}) {
      EXPECT_FALSE(message.HasField(std::string(length, 'n').c_str())) << length;
      EXPECT_FALSE(message.HasField((row.prefix + std::string(length, 'n')).c_str())) << length;
    }
    EXPECT_FALSE(message.HasField((row.prefix + std::string(63, 'm')).c_str()));
  }
}

// A recycled message keeps the emptied arrays nobody else holds for its next fields;
// an array still held elsewhere must never be emptied or reused.
TEST(MessageFieldTableTest, RecycledMessageNeverReusesAnArrayHeldElsewhere) {
  ASSERT_EQ(GetMessagePool().DrainPool(), 0);
  AbstractDataArrayRef held;
  Message* first = nullptr;
  {
    MessageRef message = ObtainMessageFromPool();
    ASSERT_EQ(message->AppendInt32("kept", 7), 0);
    ASSERT_EQ(message->AppendInt32("other", 8), 0);
    held = message->GetArrayRef("kept");
    first = message.GetItem();
  }
  MessageRef again = ObtainMessageFromPool();
  ASSERT_EQ(again.GetItem(), first);
  EXPECT_EQ(again->GetNumFields(), 0u);
  ASSERT_EQ(again->AppendInt32("kept", 1), 0);
  EXPECT_NE(again->GetArrayRef("kept").GetItem(), held.GetItem());
  ASSERT_EQ(held->GetNumItems(), 1u);
  const void* item = nullptr;
  ASSERT_EQ(held->GetItemAddress(0, &item), 0);
  EXPECT_EQ(*static_cast<const int32_t*>(item), 7);

  // The second slot's spare array has another type than the field now added there, and
  // a spare of the right type comes back empty.
  ASSERT_EQ(again->AppendString("other", "text"), 0);
  EXPECT_EQ(again->CountFieldItems("other", kStringTypeCode), 1u);
  again->ClearFields();
  ASSERT_EQ(again->AppendString("x", "y"), 0);
  ASSERT_EQ(again->AppendString("other", "z"), 0);
  EXPECT_EQ(again->CountFieldItems("x"), 1u);
  EXPECT_EQ(again->CountFieldItems("other"), 1u);
  EXPECT_EQ(WalkNames(again->IterateFieldNames()), (Names{"x", "other"}));
}

// A message of one field is emptied by a shorter way than one of several: what its slot
// keeps for the next read (its array, a sub-message only it holds) is what the first slot
// of a wider message keeps, and a value held elsewhere is never read into.
TEST(MessageFieldTableTest, OneFieldMessageEmptiedKeepsWhatTheFirstSlotOfAWiderOneKeeps) {
  enum class Kind : uint8_t { kOwnSubMessage, kSharedSubMessage, kShortText, kLongText, kNumber };
  const std::pair<const char*, Kind> cases[] = {
      {"own sub-message", Kind::kOwnSubMessage},
      {"shared sub-message", Kind::kSharedSubMessage},
      {"short text", Kind::kShortText},
      {"long text", Kind::kLongText},
      {"number", Kind::kNumber},
  };
  // The one field "entry" in the case's kind, its value told by `round`.
  const auto filled = [](Kind kind, int round) {
    Message message(7);
    const std::string text = (round == 0 ? "first " : "second ") + std::string(kind == Kind::kLongText ? 90 : 0, 't');
    if (kind == Kind::kOwnSubMessage || kind == Kind::kSharedSubMessage) {
      MessageRef child = ObtainMessageFromPool(3);
      EXPECT_EQ(child->AppendString("text", text.c_str()), 0);
      EXPECT_EQ(message.AppendMessage("entry", child), 0);
    } else if (kind == Kind::kNumber) {
      EXPECT_EQ(message.AppendInt32("entry", round), 0);
    } else {
      EXPECT_EQ(message.AppendString("entry", text.c_str()), 0);
    }
    return message;
  };
  for (const auto& [label, kind] : cases) {
    SCOPED_TRACE(label);
    const Message first = filled(kind, 0);
    const Message second = filled(kind, 1);
    const ByteBufferRef firstBytes = FlattenToNewBuffer(first);
    const ByteBufferRef secondBytes = FlattenToNewBuffer(second);
    ASSERT_TRUE(firstBytes && secondBytes);
    const bool subMessage = kind == Kind::kOwnSubMessage || kind == Kind::kSharedSubMessage;
    for (const bool wide : {false, true}) {
      SCOPED_TRACE(wide ? "with a second field" : "alone");
      MessageRef message = ObtainMessageFromPool();
      ASSERT_EQ(message->Unflatten(firstBytes->GetBuffer(), firstBytes->GetNumBytes()), 0);
      if (wide) ASSERT_EQ(message->AppendInt32("second", 2), 0);
      const AbstractDataArray* const array = message->GetArrayRef("entry").GetItem();
      MessageRef child;
      if (subMessage) ASSERT_EQ(message->ReadMessage("entry", child), 0);
      const Message* const childBefore = child.GetItem();
      if (kind != Kind::kSharedSubMessage) child.ReleaseItem();  // else held here as well
      const uint32_t spares = GetMessagePool().GetNumCachedObjects();
      message->ClearFieldsKeepingSubMessages();
      EXPECT_EQ(message->GetNumFields(), 0u);
      // An own sub-message stays with the slot, not back in the pool; one held elsewhere
      // is let go.
      EXPECT_EQ(GetMessagePool().GetNumCachedObjects(), spares);
      if (child) EXPECT_EQ(child->GetRefCount(), 1u);
      ASSERT_EQ(message->Unflatten(secondBytes->GetBuffer(), secondBytes->GetNumBytes()), 0);
      EXPECT_TRUE(message->EqualsMessage(second));
      EXPECT_EQ(message->GetArrayRef("entry").GetItem(), array);  // the slot's array came back
      if (!subMessage) continue;
      MessageRef reread;
      ASSERT_EQ(message->ReadMessage("entry", reread), 0);
      // Read into again only when nobody else holds it; the one held still reads "first".
      EXPECT_EQ(reread.GetItem() == childBefore, kind == Kind::kOwnSubMessage);
      if (child) {
        const char* text = nullptr;
        ASSERT_EQ(child->ReadStringPointer("text", text), 0);
        EXPECT_STREQ(text, "first ");
      }
    }
  }
}

// Reading into a message that held other fields gives exactly the flattened fields.
TEST(MessageFieldTableTest, UnflattenIntoARecycledMessageGivesOnlyTheNewFields) {
  Message shape(1);
  ASSERT_EQ(shape.AppendInt32("a", 1), 0);
  ASSERT_EQ(shape.AppendString("b", "x"), 0);
  ASSERT_EQ(shape.AppendFloat("c", 1.0f), 0);
  Message other(2);
  ASSERT_EQ(other.AppendString("a", "now a string"), 0);
  ASSERT_EQ(other.AppendInt32("d", 4), 0);
  const ByteBufferRef bytes = FlattenToNewBuffer(other);
  ASSERT_TRUE(bytes);
  ASSERT_EQ(GetMessagePool().DrainPool(), 0);
  { MessageRef recycled = ObtainMessageCopyFromPool(shape); }
  MessageRef read = ObtainMessageFromPool();
  ASSERT_EQ(read->Unflatten(bytes->GetBuffer(), bytes->GetNumBytes()), 0);
  EXPECT_TRUE(read->EqualsMessage(other));
  EXPECT_EQ(WalkNames(read->IterateFieldNames()), (Names{"a", "d"}));
}

// A flattened message of "LONG" fields, each record's name given as its raw bytes (the
// terminator included or not), so that names may repeat or lack their zero byte.
using LongRecords = std::vector<std::pair<std::string, std::vector<int32_t>>>;

std::vector<uint8_t> FlattenLongs(const LongRecords& records) {
  std::vector<uint8_t> out;
  auto put = [&out](uint32_t value) {
    uint8_t word[4];
    WriteLittle32(word, value);
    out.insert(out.end(), word, word + 4);
  };
  put(MakeTypeCode("PM00"));
  put(0);
  put(uint32_t(records.size()));
  for (const auto& [name, values] : records) {
    put(uint32_t(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    put(kInt32TypeCode);
    put(uint32_t(values.size() * 4));
    for (const int32_t value : values) put(uint32_t(value));
  }
  return out;
}

std::string Terminated(const std::string& name) { return name + std::string(1, '\0'); }

// A message read again takes its emptied slots back when the names come in the order
// they had. Whatever the slots held before must never make two fields of one name, hide
// a field from look-ups or leave a value behind.
TEST(MessageFieldTableTest, RereadMessageHoldsExactlyTheRecordsRead) {
  using namespace std::string_literals;
  auto fill = [](Message& message, const Names& names) {
    for (const std::string& name : names) ASSERT_EQ(message.AppendInt32(name.c_str(), 9), 0);
  };
  Names many;
  LongRecords manyRecords;
  for (int i = 0; i < 20; ++i) {  // past the size where look-ups use the hash index
    many.push_back(FieldName(i));
    manyRecords.push_back({Terminated(FieldName(i)), {i}});
  }
  struct Case {
    const char* label;
    std::function<void(Message&)> before;  // fills and empties the slots
    LongRecords input;
    LongRecords expected;  // names without terminators, in field order
  };
  const Case cases[] = {
      {"same shape", [&](Message& m) { fill(m, {"a", "b", "c"}); },
       {{"a\0"s, {4}}, {"b\0"s, {5, 6}}, {"c\0"s, {}}},
       {{"a", {4}}, {"b", {5, 6}}, {"c", {}}}},
      {"other order", [&](Message& m) { fill(m, {"a", "b"}); },
       {{"b\0"s, {1}}, {"a\0"s, {2}}},
       {{"b", {1}}, {"a", {2}}}},
      // The first slot was renamed after the second held "b": both slots say "b" now.
      {"name repeated after a refill",
       [&](Message& m) {
         fill(m, {"a", "b"});
         m.ClearFields();
         fill(m, {"b"});
       },
       {{"b\0"s, {1}}, {"b\0"s, {2}}},
       {{"b", {2}}}},
      {"name repeated after a copy",
       [&](Message& m) {
         fill(m, {"a", "b"});
         Message source;
         fill(source, {"b"});
         m.AssignFrom(source);
       },
       {{"b\0"s, {1}}, {"b\0"s, {2}}},
       {{"b", {2}}}},
      {"name repeated after a removal",
       [&](Message& m) {
         fill(m, {"a", "b", "c"});
         ASSERT_EQ(m.DeleteField("a"), 0);
       },
       {{"b\0"s, {1}}, {"c\0"s, {2}}, {"c\0"s, {3}}},
       {{"b", {1}}, {"c", {3}}}},
      // The removal leaves an unnamed slot past the fields, like the empty name's own.
      {"empty name repeated after a removal",
       [&](Message& m) {
         fill(m, {"", "a", "b"});
         ASSERT_EQ(m.DeleteField("a"), 0);
       },
       {{"\0"s, {1}}, {"b\0"s, {2}}, {"\0"s, {3}}},
       {{"", {3}}, {"b", {2}}}},
      {"type changed", [&](Message& m) { ASSERT_EQ(m.AppendString("a", "x"), 0); },
       {{"a\0"s, {1}}},
       {{"a", {1}}}},
      {"names of a full word differing last",
       [&](Message& m) { fill(m, {"abcdefg", "abcdefh"}); },
       {{"abcdefh\0"s, {1}}, {"abcdefg\0"s, {2}}},
       {{"abcdefh", {1}}, {"abcdefg", {2}}}},
      {"long names differing last",
       [&](Message& m) { fill(m, {"a long field name 1", "a long field name 2"}); },
       {{"a long field name 2\0"s, {1}}, {"a long field name 1\0"s, {2}}},
       {{"a long field name 2", {1}}, {"a long field name 1", {2}}}},
      {"name without its zero", [&](Message& m) { fill(m, {"a"}); },
       {{"ab"s, {1}}},
       {{"ab", {1}}}},
      {"name with bytes after its zero", [&](Message& m) { fill(m, {"a", "b"}); },
       {{"a\0x"s, {1}}, {"b\0"s, {2}}},
       {{"a", {1}}, {"b", {2}}}},
      // Names a slot does not hold are measured up to their zero, a word at a time.
      {"zero at the end of a word", [&](Message& m) { fill(m, {"a"}); },
       {{"abcdefg\0xyzxyzxy"s, {1}}},
       {{"abcdefg", {1}}}},
      {"zero starting a word", [&](Message& m) { fill(m, {"a"}); },
       {{"abcdefgh\0rest"s, {1}}},
       {{"abcdefgh", {1}}}},
      {"zero in a later word", [&](Message& m) { fill(m, {"a"}); },
       {{"a longer field name\0after the zero"s, {1}}},
       {{"a longer field name", {1}}}},
      {"empty name before more bytes", [&](Message& m) { fill(m, {"a"}); },
       {{"\0abcdefghijklmno"s, {1}}},
       {{"", {1}}}},
      {"whole words without a zero", [&](Message& m) { fill(m, {"a"}); },
       {{"sixteen bytes!!!"s, {1}}, {"seventeen bytes!!"s, {2}}},
       {{"sixteen bytes!!!", {1}}, {"seventeen bytes!!", {2}}}},
      {"indexed table", [&](Message& m) { fill(m, many); }, manyRecords, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MessageRef message = ObtainMessageFromPool();
    ASSERT_TRUE(message);
    c.before(*message);
    message->ClearFields();
    const std::vector<uint8_t> bytes = FlattenLongs(c.input);
    ASSERT_EQ(message->Unflatten(bytes.data(), uint32_t(bytes.size())), 0);
    LongRecords expected = c.expected;
    if (expected.empty()) {
      for (int i = 0; i < 20; ++i) expected.push_back({FieldName(i), {i}});
    }
    Names expectedNames;
    for (const auto& record : expected) expectedNames.push_back(record.first);
    EXPECT_EQ(WalkNames(message->IterateFieldNames()), expectedNames);
    EXPECT_EQ(message->GetNumFields(), expected.size());
    for (const auto& [name, values] : expected) {
      SCOPED_TRACE(name);
      ASSERT_EQ(message->CountFieldItems(name.c_str(), kInt32TypeCode), values.size());
      for (uint32_t i = 0; i < values.size(); ++i) {
        int32_t value = -1;
        ASSERT_EQ(message->ReadInt32(name.c_str(), i, value), 0);
        EXPECT_EQ(value, values[i]);
      }
    }
    // Read once more into the same slots: the same fields again.
    message->ClearFields();
    ASSERT_EQ(message->Unflatten(bytes.data(), uint32_t(bytes.size())), 0);
    EXPECT_EQ(WalkNames(message->IterateFieldNames()), expectedNames);
    EXPECT_FALSE(message->HasField("absent"));
  }
}

// A message read, its names then prefixed in place (a client's paths made the project's)
// and read again as a pooled one is: whatever its slots hold then, it must hold what a
// fresh message reading the same records holds, found by the names read only.
TEST(MessageFieldTableTest, RereadAfterAPrefixHoldsWhatAFreshReadHolds) {
  const std::string cue = Terminated("default/cues/1/0");
  const struct {
    const char* how;
    LongRecords first;   // read, then prefixed with "svproj/"
    LongRecords added;   // added after the prefix
    LongRecords second;  // read again
  } rows[] = {
      {"the same names", {{cue, {1}}}, {}, {{cue, {2}}}},
      {"a shorter tail of the name", {{cue, {1}}}, {}, {{Terminated("1/0"), {2}}}},
      {"the prefixed name itself", {{cue, {1}}}, {}, {{Terminated("svproj/default/cues/1/0"), {2}}}},
      {"the name without its terminator", {{cue, {1}}}, {}, {{"default/cues/1/0", {2}}}},
      {"the name twice", {{Terminated("x"), {1}}, {Terminated("y"), {2}}}, {}, {{Terminated("x"), {3}}, {Terminated("x"), {4}}}},
      {"the name a later slot holds", {{Terminated("x"), {1}}}, {{Terminated("x"), {2}}},
       {{Terminated("x"), {3}}, {Terminated("x"), {4}}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.how);
    const std::vector<uint8_t> first = FlattenLongs(row.first);
    const std::vector<uint8_t> second = FlattenLongs(row.second);
    Message fresh;
    const int32_t freshResult = fresh.Unflatten(second.data(), uint32_t(second.size()));
    Message reread;
    ASSERT_EQ(reread.Unflatten(first.data(), uint32_t(first.size())), 0);
    ASSERT_EQ(reread.PrefixFieldNames(kInt32TypeCode, "svproj/"), 0);
    for (const auto& [name, values] : row.added) ASSERT_EQ(reread.AppendInt32(name.c_str(), values[0]), 0);
    reread.ClearFieldsKeepingSubMessages(false, true);
    ASSERT_EQ(reread.Unflatten(second.data(), uint32_t(second.size())), freshResult);
    if (freshResult != 0) continue;
    EXPECT_TRUE(reread.EqualsMessage(fresh));
    EXPECT_EQ(WalkNames(reread.IterateFieldNames()), WalkNames(fresh.IterateFieldNames()));
    for (const auto& record : row.second) {
      const String name(record.first.c_str());  // up to its zero byte, as it is read
      EXPECT_EQ(reread.CountFieldItems(name), fresh.CountFieldItems(name)) << name.Cstr();
      EXPECT_FALSE(reread.HasField((std::string("svproj/") + name.Cstr()).c_str())) << name.Cstr();
    }
  }
}

// A message refilled with its field types in another order takes the emptied arrays
// from later slots. Each field must show only its own values, whatever the arrays kept,
// and a read afterwards must still give exactly the records read.
TEST(MessageFieldTableTest, RefillInAnotherOrderShowsOnlyTheNewValues) {
  struct Case {
    const char* label;
    std::function<void(Message&)> first;
    std::function<void(Message&)> refill;
    const char* expected;  // the refilled message described, one "name:type=values" per field
  };
  const auto sub = [](int32_t n) {
    MessageRef m = ObtainMessageFromPool(uint32_t(n));
    EXPECT_EQ(m->AppendInt32("n", n), 0);
    return m;
  };
  const Case cases[] = {
      {"two types swapped",
       [](Message& m) {
         ASSERT_EQ(m.AppendInt32("a", 1), 0);
         ASSERT_EQ(m.AppendString("b", "old"), 0);
       },
       [](Message& m) {
         ASSERT_EQ(m.AppendString("b", "new"), 0);
         ASSERT_EQ(m.AppendInt32("a", 2), 0);
       },
       "b:CSTR=new a:LONG=2"},
      {"numbers kept past the field",
       [](Message& m) {
         ASSERT_EQ(m.AppendString("s", "x"), 0);
         ASSERT_EQ(m.AppendInt32("n", 7), 0);
         ASSERT_EQ(m.AppendInt32("n", 8), 0);
       },
       [](Message& m) { ASSERT_EQ(m.AppendInt32("m", 9), 0); },
       "m:LONG=9"},
      {"sub-messages kept past the field",
       [&](Message& m) {
         ASSERT_EQ(m.AppendInt32("a", 1), 0);
         ASSERT_EQ(m.AppendMessage("sub", sub(5)), 0);
       },
       [&](Message& m) {
         ASSERT_EQ(m.AppendMessage("other", sub(6)), 0);
         ASSERT_EQ(m.AppendInt32("a", 3), 0);
       },
       "other:MSGG=6 a:LONG=3"},
      {"same type twice",
       [](Message& m) {
         ASSERT_EQ(m.AppendFloat("f", 1.0f), 0);
         ASSERT_EQ(m.AppendInt32("x", 1), 0);
         ASSERT_EQ(m.AppendInt32("y", 2), 0);
       },
       [](Message& m) {
         ASSERT_EQ(m.AppendInt32("y", 4), 0);
         ASSERT_EQ(m.AppendInt32("x", 5), 0);
         ASSERT_EQ(m.AppendFloat("f", 2.0f), 0);
       },
       "y:LONG=4 x:LONG=5 f:FLOT=2"},
  };
  const auto describe = [](const Message& m) {
    std::string text;
    MessageFieldIterator it = m.IterateFieldNames();
    while (const String* name = it.NextName()) {
      uint32_t type = 0;
      uint32_t count = 0;
      EXPECT_EQ(m.DescribeField(*name, &type, &count, nullptr), 0);
      char code[5] = {char(type >> 24), char(type >> 16), char(type >> 8), char(type), 0};
      if (!text.empty()) text += ' ';
      text += std::string(name->Cstr()) + ":" + code + "=";
      for (uint32_t i = 0; i < count; ++i) {
        if (i > 0) text += ',';
        int32_t n = 0;
        float f = 0;
        const char* s = nullptr;
        MessageRef child;
        if (m.ReadInt32(*name, i, n) == 0) text += std::to_string(n);
        if (m.ReadFloat(*name, i, f) == 0) text += std::to_string(int(f));
        if (m.ReadStringPointer(*name, i, s) == 0) text += s;
        if (m.ReadMessage(*name, i, child) == 0 && child && child->ReadInt32("n", n) == 0) text += std::to_string(n);
      }
    }
    return text;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(GetMessagePool().DrainPool(), 0);
    Message* first = nullptr;
    {
      MessageRef message = ObtainMessageFromPool(1);
      c.first(*message);
      first = message.GetItem();
    }
    MessageRef again = ObtainMessageFromPool(2);
    ASSERT_EQ(again.GetItem(), first);
    c.refill(*again);
    EXPECT_EQ(describe(*again), c.expected);
    // The slots, rearranged, still take a read of other records whole.
    const std::vector<uint8_t> bytes = FlattenLongs({{Terminated("a"), {1}}, {Terminated("y"), {2, 3}}});
    again->ClearFieldsKeepingSubMessages();
    ASSERT_EQ(again->Unflatten(bytes.data(), uint32_t(bytes.size())), 0);
    EXPECT_EQ(describe(*again), "a:LONG=1 y:LONG=2,3");
  }
}

// A recycled message keeps the small byte buffers of its raw fields that nobody else
// holds, and a read in the same shape fills them again. A buffer still held elsewhere,
// or another flattenable object, must keep its bytes; the read shows only the new values.
TEST(MessageFieldTableTest, RawValuesReadAgainNeverChangeABufferHeldElsewhere) {
  constexpr uint32_t kRawCode = MakeTypeCode("rAwv");
  using Values = std::vector<std::string>;
  struct Case {
    const char* label;
    Values before;
    int heldIndex;  // a buffer of `before` a caller still holds, or -1
    Values after;
  };
  const Case cases[] = {
      {"same count", {"one", "two"}, -1, {"uno", "dos"}},
      {"fewer values", {"one", "two", "three"}, -1, {"x"}},
      {"more values", {"one"}, -1, {"a", "bb", "ccc"}},
      {"longer value", {"ab"}, -1, {std::string(60, 'z')}},
      {"empty value", {"abc"}, -1, {""}},
      {"first held elsewhere", {"keep", "mine"}, 0, {"over", "load"}},
      {"last held elsewhere", {"keep", "mine"}, 1, {"over", "load"}},
      {"block past the kept size", {std::string(300, 'q')}, -1, {"small"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each value its own buffer, so an empty one is a value too.
    auto append = [](Message& message, const std::string& value) {
      const ByteBufferRef buffer =
          ObtainByteBufferFromPool(uint32_t(value.size()), reinterpret_cast<const uint8_t*>(value.data()));
      ASSERT_TRUE(buffer);
      ASSERT_EQ(message.AddReferenceItem("r", FlatCountableRef(buffer), kRawCode, false), 0);
    };
    Message source(7);
    for (const std::string& value : c.after) append(source, value);
    const ByteBufferRef bytes = FlattenToNewBuffer(source);
    ASSERT_TRUE(bytes);
    ASSERT_EQ(GetMessagePool().DrainPool(), 0);
    ByteBufferRef held;
    Message* first = nullptr;
    {
      MessageRef message = ObtainMessageFromPool(7);
      for (const std::string& value : c.before) append(*message, value);
      if (c.heldIndex >= 0) {
        FlatCountableRef item;
        ASSERT_EQ(message->ReadFlatReference("r", uint32_t(c.heldIndex), item), 0);
        held = ByteBufferRef(dynamic_cast<ByteBuffer*>(item.GetItem()));
        ASSERT_TRUE(held);
      }
      first = message.GetItem();
    }
    MessageRef again = ObtainMessageFromPool();
    ASSERT_EQ(again.GetItem(), first);
    EXPECT_FALSE(again->HasField("r"));
    ASSERT_EQ(again->Unflatten(bytes->GetBuffer(), bytes->GetNumBytes()), 0);
    EXPECT_TRUE(again->EqualsMessage(source));
    ASSERT_EQ(again->CountFieldItems("r", kRawCode), c.after.size());
    for (uint32_t i = 0; i < c.after.size(); ++i) {
      FlatCountableRef item;
      ASSERT_EQ(again->ReadFlatReference("r", i, item), 0);
      const auto* buffer = dynamic_cast<const ByteBuffer*>(item.GetItem());
      ASSERT_NE(buffer, nullptr);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer->GetBuffer()), buffer->GetNumBytes()), c.after[i]);
      if (held) {
        EXPECT_NE(item.GetItem(), held.GetItem());
      }
    }
    if (held) {
      const std::string& old = c.before[size_t(c.heldIndex)];
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(held->GetBuffer()), held->GetNumBytes()), old);
    }
    // A field added in the slot instead of a read starts with its own value alone.
    again->ClearFieldsKeepingSubMessages();
    ASSERT_EQ(again->AppendTypedData("r", "new", 3, kRawCode), 0);
    EXPECT_EQ(again->CountFieldItems("r", kRawCode), 1u);
  }
}

// A flattenable object other than a byte buffer in a raw field is the caller's: a read
// into the recycled message never writes into it.
// Spare messages keep their raw fields' buffers until the pool goes at exit, whichever
// pool a process happened to make first. A fresh process (the death test runs the case
// again in one) makes the message pool before any buffer.
TEST(MessageFieldTableTest, SparesHoldingRawBuffersLetTheProcessEndCleanly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto endWithASpareHoldingABuffer = [] {
    (void)GetMessagePool();
    {
      // More than a thread keeps for itself, so that spares reach the shared pool.
      std::vector<MessageRef> messages;
      for (int i = 0; i < 90; ++i) {
        MessageRef message = ObtainMessageFromPool(7);
        const uint8_t bytes[] = {1, 2, 3};
        const ByteBufferRef buffer = ObtainByteBufferFromPool(sizeof(bytes), bytes);
        if (!buffer || !message ||
            message->AddReferenceItem("r", FlatCountableRef(buffer), MakeTypeCode("rAwv"), false) != 0) {
          std::_Exit(3);
        }
        messages.push_back(std::move(message));
      }
    }
    std::exit(0);
  };
  EXPECT_EXIT(endWithASpareHoldingABuffer(), ::testing::ExitedWithCode(0), "");
}

TEST(MessageFieldTableTest, RawReadAgainLeavesOtherFlattenableObjectsAlone) {
  Message source(3);
  ASSERT_EQ(source.AppendTypedData("m", "xyz", 3, kRawTypeCode), 0);
  const ByteBufferRef bytes = FlattenToNewBuffer(source);
  ASSERT_TRUE(bytes);
  ASSERT_EQ(GetMessagePool().DrainPool(), 0);
  Message* first = nullptr;
  {
    MessageRef message = ObtainMessageFromPool(3);
    MessageRef inner = ObtainMessageFromPool(42);
    ASSERT_EQ(inner->AppendInt32("i", 5), 0);
    // Added by reference under the raw code: the field holds the Message object itself.
    ASSERT_EQ(message->AddReferenceItem("m", FlatCountableRef(inner), kRawTypeCode, false), 0);
    first = message.GetItem();
  }
  MessageRef again = ObtainMessageFromPool();
  ASSERT_EQ(again.GetItem(), first);
  ASSERT_EQ(again->Unflatten(bytes->GetBuffer(), bytes->GetNumBytes()), 0);
  EXPECT_TRUE(again->EqualsMessage(source));
  FlatCountableRef item;
  ASSERT_EQ(again->ReadFlatReference("m", 0, item), 0);
  EXPECT_NE(dynamic_cast<ByteBuffer*>(item.GetItem()), nullptr);
}

TEST(MessageFieldTableTest, WalksSurviveRemovalsInBothDirections) {
  struct Case {
    uint32_t flags;
    Names expected;
  };
  const Case cases[] = {
      {0, {"a", "b", "c", "d"}},
      {kHashtableIteratorBackwards, {"d", "c", "b", "a"}},
  };
  for (const Case& c : cases) {
    Message message;
    for (const char* name : {"a", "b", "c", "d"}) ASSERT_EQ(message.AppendInt8(name, 1), 0);
    MessageFieldIterator iterator = message.IterateFieldNames(kAnyTypeCode, c.flags);
    Names seen;
    String name;
    while (iterator.NextNameString(name) == 0) {
      seen.emplace_back(name.Cstr());
      ASSERT_EQ(message.DeleteField(name), 0);
    }
    EXPECT_EQ(seen, c.expected);
    EXPECT_EQ(message.GetNumFields(), 0u);
  }

  // Removing a field not yet reached, or one already passed, keeps the walk on course.
  Message message;
  for (const char* name : {"a", "b", "c", "d", "e"}) ASSERT_EQ(message.AppendInt8(name, 1), 0);
  MessageFieldIterator iterator = message.IterateFieldNames();
  ASSERT_STREQ(iterator.NextName()->Cstr(), "a");
  ASSERT_STREQ(iterator.NextName()->Cstr(), "b");
  ASSERT_EQ(message.DeleteField("a"), 0);
  ASSERT_EQ(message.DeleteField("d"), 0);
  EXPECT_EQ(WalkNames(iterator), (Names{"c", "e"}));
}

TEST(MessageFieldTableTest, WalksEndForGoodAndFollowSwaps) {
  Message message;
  ASSERT_EQ(message.AppendInt8("a", 1), 0);
  MessageFieldIterator ended = message.IterateFieldNames();
  ASSERT_NE(ended.NextName(), nullptr);
  EXPECT_EQ(ended.NextName(), nullptr);
  ASSERT_EQ(message.AppendInt8("b", 1), 0);
  EXPECT_EQ(ended.NextName(), nullptr);  // a field added after the end is not walked

  MessageFieldIterator cleared = message.IterateFieldNames();
  message.ClearFields();
  ASSERT_EQ(message.AppendInt8("c", 1), 0);
  EXPECT_EQ(cleared.NextName(), nullptr);

  Message other;
  ASSERT_EQ(other.AppendInt8("x", 1), 0);
  ASSERT_EQ(other.AppendInt8("y", 1), 0);
  MessageFieldIterator swapped = other.IterateFieldNames();
  ASSERT_STREQ(swapped.NextName()->Cstr(), "x");
  other.SwapContents(message);
  ASSERT_EQ(message.DeleteField("x"), 0);  // the walk went along with its fields
  EXPECT_EQ(WalkNames(swapped), (Names{"y"}));

  MessageFieldIterator outlived;
  {
    Message gone;
    ASSERT_EQ(gone.AppendInt8("z", 1), 0);
    outlived = gone.IterateFieldNames();
    MessageFieldIterator copy(outlived);
    EXPECT_STREQ(copy.NextName()->Cstr(), "z");
  }
  EXPECT_EQ(outlived.NextName(), nullptr);  // destroying the message ended the walk
}


// An archive-like tree filled through AppendKeptMessage: `kids` sub-messages, each with a
// number, a raw value and a leaf, then a count. `seed` changes every value.
void FillArchive(Message& top, uint32_t kids, uint32_t seed) {
  top.what = 100 + seed;
  for (uint32_t i = 0; i < kids; ++i) {
    Message* kid = top.AppendKeptMessage("kid", seed + i);
    ASSERT_NE(kid, nullptr);
    ASSERT_EQ(kid->AppendInt32("n", int32_t(seed * 10 + i)), 0);
    const std::string text = std::to_string(seed) + "/" + std::to_string(i);
    const ByteBufferRef raw = ObtainByteBufferFromPool(uint32_t(text.size()), reinterpret_cast<const uint8_t*>(text.data()));
    ASSERT_TRUE(raw);
    ASSERT_EQ(kid->AppendFlattened("raw", *raw), 0);
    Message* leaf = kid->AppendKeptMessage("leaf", 7);
    ASSERT_NE(leaf, nullptr);
    ASSERT_EQ(leaf->AppendString("s", String(text.c_str())), 0);
  }
  ASSERT_EQ(top.AppendInt32("count", int32_t(kids)), 0);
}

Bytes FreshArchiveBytes(uint32_t kids, uint32_t seed) {
  Message fresh;
  FillArchive(fresh, kids, seed);
  return FlattenedBytes(fresh);
}

enum class Fill : uint8_t { kAppend = 0, kRead = 1 };

void FillBy(Fill how, Message& top, uint32_t kids, uint32_t seed) {
  if (how == Fill::kAppend) {
    FillArchive(top, kids, seed);
    return;
  }
  const Bytes bytes = FreshArchiveBytes(kids, seed);
  ASSERT_EQ(top.Unflatten(bytes.data(), uint32_t(bytes.size())), 0);
}

// A pool that leaves its messages' trees as they were hands the message back empty, and
// a refill, by adds or by a read over it, then a refill the other way over what that one
// left, writes the bytes of a fresh fill. In the shape it had, the tree's messages are
// the values again.
TEST(MessageFieldTableTest, RefillOverAKeptTreeWritesTheBytesOfAFreshFill) {
  struct Case {
    const char* label;
    uint32_t before;
    uint32_t after;
  };
  const Case cases[] = {
      {"same shape", 3, 3}, {"shorter", 4, 1}, {"longer", 1, 3}, {"none kept", 0, 2}, {"none refilled", 2, 0},
  };
  for (const Case& c : cases) {
    for (const Fill first : {Fill::kAppend, Fill::kRead}) {
      SCOPED_TRACE(std::string(c.label) + (first == Fill::kRead ? ", read first" : ", adds first"));
      ObjectPool<Message> pool(16, RecycleMessageKeepingTrees);
      const Message* top = nullptr;
      std::vector<const Message*> kept;
      {
        MessageRef message = ObtainMessageFromPool(pool);
        FillArchive(*message, c.before, 1);
        top = message.GetItem();
        kept = KidsAndLeaves(*message);
      }
      for (uint32_t round = 0; round < 2; ++round) {
        MessageRef message = ObtainMessageFromPool(pool);
        ASSERT_EQ(message.GetItem(), top);
        EXPECT_EQ(message->GetNumFields(), 0u);
        EXPECT_EQ(message->what, 0u);
        const Fill how = round == 0 ? first : (first == Fill::kRead ? Fill::kAppend : Fill::kRead);
        FillBy(how, *message, c.after, 2 + round);
        EXPECT_EQ(FlattenedBytes(*message), FreshArchiveBytes(c.after, 2 + round));
        if (c.before == c.after) EXPECT_EQ(KidsAndLeaves(*message), kept);
      }
      (void)pool.DrainPool();
    }
  }
}

// Sub-messages and arrays of a kept tree that someone else holds keep their values
// through refills of either kind, which take others in their place.
TEST(MessageFieldTableTest, RefillNeverOverwritesAKeptValueHeldElsewhere) {
  ObjectPool<Message> pool(16, RecycleMessageKeepingTrees);
  MessageRef heldKid;
  MessageRef heldLeaf;
  AbstractDataArrayRef heldNumbers;
  Bytes kidBytes;
  Bytes leafBytes;
  {
    MessageRef message = ObtainMessageFromPool(pool);
    FillArchive(*message, 2, 1);
    ASSERT_EQ(message->ReadMessage("kid", 0, heldKid), 0);
    MessageRef second;
    ASSERT_EQ(message->ReadMessage("kid", 1, second), 0);
    ASSERT_EQ(second->ReadMessage("leaf", 0, heldLeaf), 0);
    heldNumbers = second->GetArrayRef("n");
    kidBytes = FlattenedBytes(*heldKid);
    leafBytes = FlattenedBytes(*heldLeaf);
  }
  for (const Fill how : {Fill::kRead, Fill::kAppend, Fill::kRead}) {
    MessageRef message = ObtainMessageFromPool(pool);
    FillBy(how, *message, 2, 5);
    EXPECT_EQ(FlattenedBytes(*message), FreshArchiveBytes(2, 5));
    EXPECT_EQ(FlattenedBytes(*heldKid), kidBytes);
    EXPECT_EQ(FlattenedBytes(*heldLeaf), leafBytes);
    ASSERT_TRUE(heldNumbers);
    const void* item = nullptr;
    ASSERT_EQ(heldNumbers->GetItemAddress(0, &item), 0);
    EXPECT_EQ(*static_cast<const int32_t*>(item), 11);
    for (const Message* value : KidsAndLeaves(*message)) {
      EXPECT_NE(value, heldKid.GetItem());
      EXPECT_NE(value, heldLeaf.GetItem());
    }
  }
  (void)pool.DrainPool();
}

// What a refill in place does not take back shows in no field, and is let go: by a read
// at its end, after adds with the message's next emptying.
TEST(MessageFieldTableTest, ValuesARefillDoesNotTakeBackAreLetGo) {
  for (const Fill how : {Fill::kRead, Fill::kAppend}) {
    SCOPED_TRACE(how == Fill::kRead ? "read" : "adds");
    const TagRef tag(ObtainMessageFromPool(3));
    MessageRef message = ObtainMessageFromPool();
    ASSERT_EQ(message->AppendInt32("n", 1), 0);
    ASSERT_EQ(message->AppendTag("t", tag), 0);
    ASSERT_EQ(message->AppendString("long", String(std::string(200, 'x').c_str())), 0);
    Message shorter(9);
    ASSERT_EQ(shorter.AppendInt32("n", 2), 0);
    if (how == Fill::kRead) {
      const Bytes bytes = FlattenedBytes(shorter);
      ASSERT_EQ(message->Unflatten(bytes.data(), uint32_t(bytes.size())), 0);
      EXPECT_EQ(tag->GetRefCount(), 1u);
    } else {
      message->ClearFieldsForRefill();
      message->what = 9;
      ASSERT_EQ(message->AppendInt32("n", 2), 0);
    }
    EXPECT_TRUE(message->EqualsMessage(shorter));
    EXPECT_EQ(WalkNames(message->IterateFieldNames()), (Names{"n"}));
    EXPECT_EQ(FlattenedBytes(*message), FlattenedBytes(shorter));
    message = MessageRef();
    EXPECT_EQ(tag->GetRefCount(), 1u);
  }
}

// A pool that leaves trees as they were keeps a bounded tree whatever is nested in what,
// round after round: empty messages nested in one another, and a deep chain refilled.
TEST(MessageFieldTableTest, PoolLeavingTreesKeepsABoundedTree) {
  {
    ObjectPool<Message> pool(4, RecycleMessageKeepingTrees);
    std::set<const Message*> seen;
    for (int round = 0; round < 2000 && seen.size() <= 64; ++round) {
      MessageRef inner = ObtainMessageFromPool(pool);
      MessageRef outer = ObtainMessageFromPool(pool);
      seen.insert(inner.GetItem());
      seen.insert(outer.GetItem());
      ASSERT_EQ(outer->AppendMessage("m", inner), 0);
      inner = MessageRef();
      outer = MessageRef();  // returns, keeping `inner` for its next use
    }
    EXPECT_LE(seen.size(), 64u);
    (void)pool.DrainPool();
  }
  constexpr uint32_t kDepth = 12;
  ObjectPool<Message> pool(64, RecycleMessageKeepingTrees);
  std::set<const Message*> seen;
  for (int round = 0; round < 50; ++round) {
    MessageRef top = ObtainMessageFromPool(pool, 1);
    Message* level = top.GetItem();
    for (uint32_t d = 0; d < kDepth; ++d) {
      seen.insert(level);
      ASSERT_EQ(level->AppendInt32("d", int32_t(d + uint32_t(round))), 0);
      level = level->AppendKeptMessage("next", d + 2);
      ASSERT_NE(level, nullptr);
    }
    const Bytes bytes = FlattenedBytes(*top);
    if (round % 2 == 1) {
      // Read over by the next round's top as well.
      MessageRef reader = ObtainMessageFromPool(pool);
      ASSERT_EQ(reader->Unflatten(bytes.data(), uint32_t(bytes.size())), 0);
      EXPECT_EQ(FlattenedBytes(*reader), bytes);
    }
  }
  EXPECT_LE(seen.size(), 3 * size_t(kDepth));
  (void)pool.DrainPool();
}

}  // namespace
}  // namespace msgkit
