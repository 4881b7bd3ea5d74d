// MessageTest.cpp — Message fields: add, read, overwrite, remove, rename, copy, compare, describe.
#include "msgkit/message/Message.h"

#include "MessagePeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace msgkit {
namespace {

std::vector<std::string> FieldNames(const Message& message, uint32_t type = kAnyTypeCode) {
  std::vector<std::string> names;
  MessageFieldIterator iterator = message.IterateFieldNames(type);
  while (const String* name = iterator.NextName()) names.emplace_back(name->Cstr());
  return names;
}

using Names = std::vector<std::string>;

TEST(MessageTest, NameHoldsOneTypeOnly) {
  Message message;
  ASSERT_EQ(message.AppendInt32("x", 1), 0);
  EXPECT_EQ(message.AppendString("x", "text"), -1);
  EXPECT_EQ(message.PrependFloat("x", 1.0f), -1);
  EXPECT_EQ(message.GetOrCreateArray("x", kStringTypeCode), nullptr);
  uint32_t type = 0;
  uint32_t count = 0;
  bool fixedSize = false;
  ASSERT_EQ(message.DescribeField("x", &type, &count, &fixedSize), 0);
  EXPECT_EQ(type, kInt32TypeCode);
  EXPECT_EQ(count, 1u);
  EXPECT_TRUE(fixedSize);
  EXPECT_EQ(message.DescribeField("absent", &type, nullptr, nullptr), -1);
}

TEST(MessageTest, AppendsAndPrependsKeepFieldOrder) {
  Message message;
  ASSERT_EQ(message.AppendInt32("b", 2), 0);
  ASSERT_EQ(message.AppendString("a", "one"), 0);
  ASSERT_EQ(message.PrependInt32("b", 1), 0);
  ASSERT_EQ(message.AppendInt32("b", 3), 0);
  EXPECT_EQ(FieldNames(message), (Names{"b", "a"}));
  for (int32_t i = 0; i < 3; ++i) {
    int32_t value = 0;
    ASSERT_EQ(message.ReadInt32("b", uint32_t(i), value), 0);
    EXPECT_EQ(value, i + 1);
  }
}

TEST(MessageTest, ReadersRefuseAbsentOtherTypeAndPastEnd) {
  Message message;
  ASSERT_EQ(message.AppendInt32("n", 5), 0);
  ASSERT_EQ(message.AppendString("s", "text"), 0);
  int32_t value = -7;
  EXPECT_EQ(message.ReadInt32("absent", value), -1);
  EXPECT_EQ(message.ReadInt32("s", value), -1);
  EXPECT_EQ(message.ReadInt32("n", 1, value), -1);
  EXPECT_EQ(value, -7);
  int64_t wide = 0;
  EXPECT_EQ(message.ReadFixedValue("n", 0, kInt32TypeCode, &wide, sizeof(wide)), -1);
  const char* text = nullptr;
  ASSERT_EQ(message.ReadStringPointer("s", text), 0);
  EXPECT_STREQ(text, "text");
  String copy;
  EXPECT_EQ(message.ReadString("s", 1, copy), -1);
  ASSERT_EQ(message.ReadString("s", copy), 0);
  EXPECT_STREQ(copy.Cstr(), "text");
}

TEST(MessageTest, ReadsEveryTypedValueBack) {
  Message message;
  int local = 0;
  MessageRef sub = ObtainMessageFromPool(3);
  ASSERT_EQ(message.AppendInt8("i8", -8), 0);
  ASSERT_EQ(message.AppendInt16("i16", -16), 0);
  ASSERT_EQ(message.AppendInt64("i64", int64_t(1) << 50), 0);
  ASSERT_EQ(message.AppendBool("b", true), 0);
  ASSERT_EQ(message.AppendDouble("d", 0.25), 0);
  ASSERT_EQ(message.AppendPointer("p", &local), 0);
  ASSERT_EQ(message.AppendPoint("pt", Point(1, 2)), 0);
  ASSERT_EQ(message.AppendRect("r", Rect(1, 2, 3, 4)), 0);
  ASSERT_EQ(message.AppendMessage("m", sub), 0);
  ASSERT_EQ(message.AppendTag("t", TagRef(sub)), 0);
  int8_t i8 = 0;
  int16_t i16 = 0;
  int64_t i64 = 0;
  bool b = false;
  double d = 0;
  void* p = nullptr;
  Point pt;
  Rect r;
  MessageRef m;
  TagRef t;
  ASSERT_EQ(message.ReadInt8("i8", i8), 0);
  ASSERT_EQ(message.ReadInt16("i16", i16), 0);
  ASSERT_EQ(message.ReadInt64("i64", i64), 0);
  ASSERT_EQ(message.ReadBool("b", b), 0);
  ASSERT_EQ(message.ReadDouble("d", 0, d), 0);
  ASSERT_EQ(message.ReadPointer("p", p), 0);
  ASSERT_EQ(message.ReadPoint("pt", 0, pt), 0);
  ASSERT_EQ(message.ReadRect("r", 0, r), 0);
  ASSERT_EQ(message.ReadMessage("m", m), 0);
  ASSERT_EQ(message.ReadTag("t", 0, t), 0);
  EXPECT_EQ(i8, -8);
  EXPECT_EQ(i16, -16);
  EXPECT_EQ(i64, int64_t(1) << 50);
  EXPECT_TRUE(b);
  EXPECT_EQ(d, 0.25);
  EXPECT_EQ(p, &local);
  EXPECT_TRUE(pt == Point(1, 2));
  EXPECT_TRUE(r.HasSameCoordinates(Rect(1, 2, 3, 4)));
  EXPECT_EQ(m.GetItem(), sub.GetItem());  // shared, not copied
  EXPECT_EQ(t.GetItem(), sub.GetItem());
  Message copy;
  ASSERT_EQ(message.ReadMessageCopy("m", 0, copy), 0);
  EXPECT_EQ(copy.what, 3u);
}

TEST(MessageTest, EmptyReferencesAreRefusedWithoutCreatingAField) {
  Message message;
  EXPECT_EQ(message.AppendMessage("m", MessageRef()), -1);
  EXPECT_EQ(message.PrependTag("t", TagRef()), -1);
  EXPECT_EQ(message.OverwriteMessage(true, "m", 0, MessageRef()), -1);
  EXPECT_EQ(message.GetNumFields(), 0u);
}

TEST(MessageTest, OverwriteReplacesOrAppendsAsAllowed) {
  Message message;
  ASSERT_EQ(message.AppendInt32("x", 1), 0);
  ASSERT_EQ(message.AppendInt32("x", 2), 0);
  EXPECT_EQ(message.OverwriteInt32(false, "x", 7, 9), -1);
  EXPECT_EQ(message.CountFieldItems("x"), 2u);
  ASSERT_EQ(message.OverwriteInt32(true, "x", 7, 9), 0);  // past the end: appended
  EXPECT_EQ(message.CountFieldItems("x"), 3u);
  int32_t value = 0;
  ASSERT_EQ(message.ReadInt32("x", 2, value), 0);
  EXPECT_EQ(value, 9);
  ASSERT_EQ(message.OverwriteInt32(false, "x", 0, 5), 0);
  ASSERT_EQ(message.ReadInt32("x", value), 0);
  EXPECT_EQ(value, 5);

  EXPECT_EQ(message.OverwriteInt32(false, "new", 0, 4), -1);
  ASSERT_EQ(message.OverwriteInt32(true, "new", 4), 0);
  EXPECT_EQ(message.CountFieldItems("new"), 1u);

  ASSERT_EQ(message.AppendString("s", "text"), 0);
  EXPECT_EQ(message.OverwriteInt32(true, "s", 0, 1), -1);
  EXPECT_EQ(message.OverwriteInt32(false, "s", 0, 1), -1);
  ASSERT_EQ(message.OverwriteString(false, "s", "other"), 0);
  String text;
  ASSERT_EQ(message.ReadString("s", text), 0);
  EXPECT_STREQ(text.Cstr(), "other");
}

TEST(MessageTest, DeletingTheLastValueRemovesTheField) {
  Message message;
  ASSERT_EQ(message.AppendInt32("a", 1), 0);
  ASSERT_EQ(message.AppendInt32("b", 1), 0);
  ASSERT_EQ(message.AppendInt32("b", 2), 0);
  ASSERT_EQ(message.AppendInt32("c", 1), 0);
  EXPECT_EQ(message.DeleteFieldItem("b", 5), -1);
  ASSERT_EQ(message.DeleteFieldItem("b", 0), 0);
  EXPECT_EQ(message.CountFieldItems("b"), 1u);
  ASSERT_EQ(message.DeleteFieldItem("b", 0), 0);
  EXPECT_FALSE(message.HasField("b"));
  EXPECT_EQ(message.CountFieldItems("b"), 0u);
  EXPECT_EQ(FieldNames(message), (Names{"a", "c"}));
  EXPECT_EQ(message.DeleteFieldItem("b", 0), -1);
  ASSERT_EQ(message.DeleteField("a"), 0);
  EXPECT_EQ(message.DeleteField("a"), -1);
  EXPECT_EQ(FieldNames(message), (Names{"c"}));
}

TEST(MessageTest, RenameMovesTheFieldToTheEnd) {
  Message message;
  ASSERT_EQ(message.AppendInt32("a", 1), 0);
  ASSERT_EQ(message.AppendString("b", "text"), 0);
  ASSERT_EQ(message.AppendInt32("c", 3), 0);
  ASSERT_EQ(message.RenameField("a", "a"), 0);
  EXPECT_EQ(FieldNames(message), (Names{"b", "c", "a"}));
  ASSERT_EQ(message.RenameField("a", "b"), 0);  // replaces b, of another type
  EXPECT_EQ(FieldNames(message), (Names{"c", "b"}));
  int32_t value = 0;
  ASSERT_EQ(message.ReadInt32("b", value), 0);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(message.RenameField("absent", "x"), -1);

  // Names handed out by the table itself stay valid while the field moves.
  ASSERT_EQ(message.AppendInt8("", 1), 0);
  const String* stored = message.IterateFieldNames().NextName();
  ASSERT_NE(stored, nullptr);
  ASSERT_EQ(message.RenameField(*stored, *stored), 0);
  EXPECT_EQ(FieldNames(message), (Names{"b", "", "c"}));
}

// Fields from a row of "<type letter>:<name>" (m: message, i: int32, s: string), each
// holding a value that tells it apart.
Message MessageOfFields(const std::vector<std::string>& fields) {
  Message message;
  int32_t value = 0;
  for (const std::string& field : fields) {
    const String name(field.c_str() + 2);
    ++value;
    switch (field[0]) {
      case 'm': {
        MessageRef child = ObtainMessageFromPool(uint32_t(value));
        EXPECT_EQ(message.AppendMessage(name, child), 0);
        break;
      }
      case 'i':
        EXPECT_EQ(message.AppendInt32(name, value), 0);
        break;
      default:
        EXPECT_EQ(message.AppendString(name, String(std::to_string(value).c_str())), 0);
        break;
    }
  }
  return message;
}

// Prefixing a type's field names gives what renaming them one by one gives: the same
// order, names, values and look-ups, whether done in place or not.
TEST(MessageTest, PrefixingFieldNamesMatchesRenamingThemInTurn) {
  struct Case {
    const char* label;
    std::vector<std::string> fields;
    uint32_t type;
  };
  const Case cases[] = {
      {"one message", {"m:default/cues/1/0"}, kMessageTypeCode},
      {"mixed kinds", {"m:a", "i:b", "m:c", "s:d", "i:e"}, kMessageTypeCode},
      {"none of the type", {"i:a", "s:b"}, kMessageTypeCode},
      {"every field", {"i:a", "m:b", "s:c"}, kAnyTypeCode},
      {"indexed table", {"m:a", "i:b", "m:c", "s:d", "m:e", "i:f", "m:g", "m:h", "s:i", "m:j", "i:k"}, kMessageTypeCode},
      {"a new name taken by another field", {"m:x", "i:p/x", "m:y"}, kMessageTypeCode},
      {"a new name taken by a renamed one", {"m:x", "m:p/x"}, kMessageTypeCode},
      {"names that start like the prefix", {"m:pa", "i:pb", "m:p", "m:q/"}, kMessageTypeCode},
      {"empty name", {"m:", "i:b"}, kMessageTypeCode},
  };
  const String prefix("p/");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Message renamed = MessageOfFields(c.fields);
    Message prefixed = MessageOfFields(c.fields);
    Names chosen = FieldNames(renamed, c.type);
    for (const std::string& name : chosen) {
      ASSERT_EQ(renamed.RenameField(String(name.c_str()), prefix + String(name.c_str())), 0);
    }
    ASSERT_EQ(prefixed.PrefixFieldNames(c.type, prefix), 0);
    EXPECT_EQ(FieldNames(prefixed), FieldNames(renamed));
    EXPECT_EQ(FlattenedBytes(prefixed), FlattenedBytes(renamed));
    for (const std::string& name : FieldNames(renamed)) {
      uint32_t renamedType = 0;
      uint32_t prefixedType = 0;
      ASSERT_EQ(renamed.DescribeField(String(name.c_str()), &renamedType, nullptr, nullptr), 0);
      ASSERT_EQ(prefixed.DescribeField(String(name.c_str()), &prefixedType, nullptr, nullptr), 0) << name;
      EXPECT_EQ(prefixedType, renamedType) << name;
    }
    for (const std::string& field : c.fields) {
      const String old(field.c_str() + 2);
      EXPECT_EQ(prefixed.HasField(old), renamed.HasField(old)) << old.Cstr();
    }
  }
}

TEST(MessageTest, AppendWithAKeptHashMatchesThePlainAppend) {
  struct Case {
    const char* label;
    std::vector<std::string> fields;  // there before the append
    const char* name;
  };
  const Case cases[] = {
      {"empty message", {}, "/h/7/svproj/default/cues/1/0"},
      {"the name there already", {"m:n", "i:k"}, "n"},
      {"the name there as another kind", {"i:n"}, "n"},
      {"indexed table", {"m:a", "i:b", "m:c", "s:d", "m:e", "i:f", "m:g", "m:h", "s:i", "m:j"}, "g"},
      {"indexed table, new name", {"m:a", "i:b", "m:c", "s:d", "m:e", "i:f", "m:g", "m:h", "s:i", "m:j"}, "z"},
  };
  const MessageRef payload = ObtainMessageFromPool(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Message plain = MessageOfFields(c.fields);
    Message kept = MessageOfFields(c.fields);
    const String name(c.name);
    const int32_t plainResult = plain.AppendMessage(name, payload);
    EXPECT_EQ(kept.AppendMessage(name, name.HashCode(), payload), plainResult);
    EXPECT_EQ(FieldNames(kept), FieldNames(plain));
    EXPECT_EQ(FlattenedBytes(kept), FlattenedBytes(plain));
    EXPECT_EQ(kept.CountFieldItems(name, kMessageTypeCode), plain.CountFieldItems(name, kMessageTypeCode));
  }
}

TEST(MessageTest, ReplaceSoleMessageSwapsTheValueOfALoneMessageFieldOnly) {
  struct Case {
    const char* label;
    std::vector<std::string> fields;
    const char* name;
    bool replaced;
  };
  const Case cases[] = {
      {"one field, one message", {"m:svproj/default/cues/1/0"}, "svproj/default/cues/1/0", true},
      {"another name", {"m:svproj/default/cues/1/0"}, "svproj/default/cues/1/1", false},
      {"a name ending the field's", {"m:x/p"}, "p", false},
      {"a second field", {"m:p", "i:k"}, "p", false},
      {"the field second", {"i:k", "m:p"}, "p", false},
      {"two messages", {"m:p", "m:p"}, "p", false},
      {"a number field", {"i:p"}, "p", false},
      {"no field", {}, "p", false},
  };
  // Larger than the value it replaces, so a size kept from before would cut it short.
  const MessageRef value = ObtainMessageFromPool(99);
  ASSERT_EQ(value->AppendString("text", "a longer value than before"), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Message message = MessageOfFields(c.fields);
    const Bytes before = FlattenedBytes(message);  // keeps its flattened size
    const String name(c.name);
    EXPECT_EQ(message.ReplaceSoleMessage(name, value), c.replaced ? 0 : -1);
    if (!c.replaced) {
      EXPECT_EQ(FlattenedBytes(message), before);
      continue;
    }
    Message expected;
    ASSERT_EQ(expected.AppendMessage(name, value), 0);
    EXPECT_EQ(message.FlattenedSize(), expected.FlattenedSize());
    EXPECT_EQ(FlattenedBytes(message), FlattenedBytes(expected));
  }
}

TEST(MessageTest, ReplaceSoleMessageLeavesAHeldArrayAndAnEmptyReference) {
  Message message = MessageOfFields({"m:p"});
  const Bytes before = FlattenedBytes(message);
  const MessageRef value = ObtainMessageFromPool(99);
  EXPECT_EQ(message.ReplaceSoleMessage("p", MessageRef()), -1);
  {
    // A reader holding the array sees it as it was.
    const AbstractDataArrayRef held = message.GetArrayRef("p", kMessageTypeCode);
    ASSERT_TRUE(held);
    EXPECT_EQ(message.ReplaceSoleMessage("p", value), -1);
  }
  EXPECT_EQ(FlattenedBytes(message), before);
  EXPECT_EQ(message.ReplaceSoleMessage("p", value), 0);
  MessageRef stored;
  ASSERT_EQ(message.ReadMessage("p", 0, stored), 0);
  EXPECT_EQ(stored.GetItem(), value.GetItem());
}

TEST(MessageTest, EmptyNameIsAFieldLikeAnyOther) {
  Message message;
  ASSERT_EQ(message.AppendInt32("", 7), 0);
  EXPECT_TRUE(message.HasField("", kInt32TypeCode));
  const String description = message.PrintToString();
  EXPECT_NE(std::string(description.Cstr()).find("Entry: Name=[], GetNumItems()=1"), std::string::npos);
  ASSERT_EQ(message.RenameField("", "named"), 0);
  EXPECT_EQ(FieldNames(message), (Names{"named"}));
}

// Look-ups in a small table tell apart names of one length whatever byte differs, the
// short names a String keeps inline as well as longer ones and names in heap buffers.
TEST(MessageTest, LooksUpNamesOfOneLengthByEveryCharacter) {
  const std::vector<std::vector<const char*>> tables = {
      {"", "a", "b", "values", "valuer", "walues", "sevench", "sevencH"},
      {"eight123", "eight124", "x", "longer than a word"},
  };
  for (const std::vector<const char*>& names : tables) {
    Message message;
    for (size_t i = 0; i < names.size(); ++i) ASSERT_EQ(message.AppendInt32(names[i], int32_t(i)), 0);
    for (size_t i = 0; i < names.size(); ++i) {
      SCOPED_TRACE(names[i]);
      String grown(names[i]);
      ASSERT_EQ(grown.EnsureCapacity(64), 0);
      for (const String& name : {String(names[i]), grown}) {
        int32_t value = -1;
        EXPECT_EQ(message.ReadInt32(name, value), 0);
        EXPECT_EQ(value, int32_t(i));
      }
    }
    for (const char* absent : {"c", "valuet", "sevenci", "eight125", "values ", "longer than a wore"}) {
      EXPECT_FALSE(message.HasField(absent)) << absent;
    }
  }
}

// A chain of `levels` sub-messages below `top`, each under "next"; the deepest is returned.
Message* Chain(const MessageRef& top, uint32_t levels) {
  Message* at = top.GetItem();
  for (uint32_t i = 0; i < levels; ++i) {
    MessageRef child = ObtainMessageFromPool();
    if (!child || at->AppendMessage("next", child) != 0) return nullptr;
    at = child.GetItem();
  }
  return at;
}

TEST(MessageTest, FindsAFieldNameAtAnyDepthUpToTheLimit) {
  struct Row {
    const char* name;
    uint32_t depth;      // levels below the top where the field sits
    const char* field;   // its name
    uint32_t maxDepth;   // the walk's limit
    bool expected;
  };
  // "secret": the looked-up name. "secreT" has its length and "x" + 69 characters its
  // length modulo 64: both tell a walk that skips on the name's length alone apart.
  const std::string sameLengthBit = "x" + std::string(69, 'y');
  const Row rows[] = {
      {"AtTheTop", 0, "secret", 3, true},
      {"OneLevelDown", 1, "secret", 3, true},
      {"BelowMessagesOfOtherNames", 2, "secret", 3, true},
      {"AtTheLimit", 3, "secret", 3, true},
      {"PastTheLimit", 4, "secret", 3, false},
      {"TopOnlyWalk", 1, "secret", 0, false},
      {"SameLengthOtherName", 2, "secreT", 3, false},
      {"SameLengthBitOtherName", 2, sameLengthBit.c_str(), 3, false},
  };
  const String name("secret");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MessageRef top = ObtainMessageFromPool();
    ASSERT_TRUE(top);
    // A leaf before the chain and a number after it; the chain's own names are "next".
    ASSERT_EQ(top->AppendMessage("leaf", ObtainMessageFromPool()), 0);
    Message* deepest = Chain(top, row.depth);
    ASSERT_NE(deepest, nullptr);
    ASSERT_EQ(deepest->AppendInt32("number", 1), 0);
    ASSERT_EQ(deepest->AppendString(row.field, "value"), 0);
    ASSERT_EQ(top->AppendInt32("after", 2), 0);
    EXPECT_EQ(top->HasFieldInTree(name, row.maxDepth), row.expected);
  }
}

TEST(MessageTest, FindsAFieldNameInAnyValueOfAnySubMessageField) {
  // The name sits below the second value of the second sub-message field, under a child
  // whose own names have other lengths; a leaf and a value without it come first.
  MessageRef top = ObtainMessageFromPool();
  MessageRef leaf = ObtainMessageFromPool();
  MessageRef first = ObtainMessageFromPool();
  MessageRef second = ObtainMessageFromPool();
  MessageRef holder = ObtainMessageFromPool();
  ASSERT_TRUE(top && leaf && first && second && holder);
  ASSERT_EQ(leaf->AppendString("text", "x"), 0);
  ASSERT_EQ(holder->AppendString("secret", "form"), 0);
  ASSERT_EQ(second->AppendInt32("a", 1), 0);
  ASSERT_EQ(second->AppendMessage("child", holder), 0);
  ASSERT_EQ(top->AppendMessage("leaves", leaf), 0);
  ASSERT_EQ(top->AppendMessage("values", first), 0);
  ASSERT_EQ(top->AppendMessage("values", second), 0);
  const String name("secret");
  EXPECT_TRUE(top->HasFieldInTree(name, 2));
  EXPECT_FALSE(top->HasFieldInTree(name, 1));
  EXPECT_FALSE(top->HasFieldInTree(String("absent"), 5));
  // Either of two names, of other lengths, in one walk.
  const String either[] = {String("absent name"), String("secret")};
  EXPECT_TRUE(top->HasFieldInTree(either, 2, 2));
  EXPECT_FALSE(top->HasFieldInTree(either, 1, 5));
  ASSERT_EQ(holder->DeleteField("secret"), 0);
  EXPECT_FALSE(top->HasFieldInTree(name, 5));
  EXPECT_FALSE(top->HasFieldInTree(either, 2, 5));
}

TEST(MessageTest, CopyAndShareFieldsWithAnotherMessage) {
  Message source;
  ASSERT_EQ(source.AppendInt32("a", 1), 0);
  ASSERT_EQ(source.AppendInt32("b", 2), 0);
  Message target;
  ASSERT_EQ(target.AppendString("a", "old"), 0);
  ASSERT_EQ(target.AppendInt32("z", 0), 0);

  ASSERT_EQ(source.CopyFieldTo("a", target), 0);
  EXPECT_EQ(FieldNames(target), (Names{"z", "a"}));
  ASSERT_EQ(source.OverwriteInt32(false, "a", 42), 0);  // the copy is independent
  int32_t value = 0;
  ASSERT_EQ(target.ReadInt32("a", value), 0);
  EXPECT_EQ(value, 1);

  ASSERT_EQ(source.ShareFieldWith("b", target), 0);
  EXPECT_FALSE(source.HasField("b"));
  EXPECT_EQ(FieldNames(target), (Names{"z", "a", "b"}));
  EXPECT_EQ(source.CopyFieldTo("absent", target), -1);
  EXPECT_EQ(source.ShareFieldWith("absent", target), -1);
}

TEST(MessageTest, EqualityIgnoresFieldOrder) {
  Message a(1);
  Message b(1);
  ASSERT_EQ(a.AppendInt32("x", 1), 0);
  ASSERT_EQ(a.AppendString("y", "text"), 0);
  ASSERT_EQ(b.AppendString("y", "text"), 0);
  ASSERT_EQ(b.AppendInt32("x", 1), 0);
  EXPECT_TRUE(a.EqualsMessage(b));
  EXPECT_TRUE(a == a);

  Message extra(b);
  ASSERT_EQ(extra.AppendBool("z", true), 0);
  EXPECT_TRUE(extra != a);
  EXPECT_TRUE(a != extra);

  Message otherType(1);
  ASSERT_EQ(otherType.AppendInt64("x", 1), 0);
  ASSERT_EQ(otherType.AppendString("y", "text"), 0);
  EXPECT_FALSE(otherType.EqualsMessage(a));

  Message otherWhat(b);
  otherWhat.what = 2;
  EXPECT_FALSE(otherWhat.EqualsMessage(a));

  const Message empty;
  EXPECT_TRUE(empty.FieldsContainedIn(a, true));
  EXPECT_EQ(empty.CountFieldsOfType(kAnyTypeCode), 0u);
  EXPECT_FALSE(a.FieldsContainedIn(empty, false));
}

TEST(MessageTest, CopiesShareSubMessagesButNotNumbers) {
  Message source;
  MessageRef sub = ObtainMessageFromPool(1);
  ASSERT_EQ(source.AppendMessage("sub", sub), 0);
  ASSERT_EQ(source.AppendInt32("n", 1), 0);
  Message copy;
  copy.AssignFrom(source);
  EXPECT_TRUE(copy.EqualsMessage(source));

  MessageRef copiedSub;
  ASSERT_EQ(copy.ReadMessage("sub", copiedSub), 0);
  ASSERT_EQ(copiedSub->AppendInt32("added", 9), 0);
  EXPECT_TRUE(sub->HasField("added"));  // the same sub-message

  ASSERT_EQ(copy.OverwriteInt32(false, "n", 2), 0);
  int32_t value = 0;
  ASSERT_EQ(source.ReadInt32("n", value), 0);
  EXPECT_EQ(value, 1);

  Message deepCopy;
  ASSERT_EQ(deepCopy.AppendMessageCopy("sub", *sub), 0);
  ASSERT_EQ(sub->AppendInt32("later", 1), 0);
  MessageRef stored;
  ASSERT_EQ(deepCopy.ReadMessage("sub", stored), 0);
  EXPECT_FALSE(stored->HasField("later"));
}

TEST(MessageTest, SwapContentsExchangesEverything) {
  Message a(1);
  Message b(2);
  ASSERT_EQ(a.AppendInt32("x", 1), 0);
  ASSERT_EQ(b.AppendString("y", "s"), 0);
  ASSERT_EQ(b.AppendString("z", "s"), 0);
  a.SwapContents(b);
  EXPECT_EQ(a.what, 2u);
  EXPECT_EQ(FieldNames(a), (Names{"y", "z"}));
  EXPECT_EQ(b.what, 1u);
  EXPECT_EQ(FieldNames(b), (Names{"x"}));
}

TEST(MessageTest, IteratesNamesOfOneTypeAndSurvivesRemoval) {
  Message message;
  ASSERT_EQ(message.AppendInt32("a", 1), 0);
  ASSERT_EQ(message.AppendString("b", "s"), 0);
  ASSERT_EQ(message.AppendInt32("c", 1), 0);
  ASSERT_EQ(message.AppendInt32("d", 1), 0);
  EXPECT_EQ(FieldNames(message, kInt32TypeCode), (Names{"a", "c", "d"}));
  EXPECT_EQ(message.CountFieldsOfType(kInt32TypeCode), 3u);

  MessageFieldIterator iterator = message.IterateFieldNames(kInt32TypeCode);
  String name;
  ASSERT_EQ(iterator.CurrentNameString(name), 0);
  EXPECT_STREQ(name.Cstr(), "a");
  Names seen;
  while (iterator.NextNameString(name) == 0) {
    seen.emplace_back(name.Cstr());
    ASSERT_EQ(message.DeleteField(name), 0);  // removing the field just returned is safe
  }
  EXPECT_EQ(seen, (Names{"a", "c", "d"}));
  EXPECT_EQ(FieldNames(message), (Names{"b"}));
}

TEST(MessageTest, WalksNamesOfOneTypeInEitherDirectionWithTheirArrays) {
  Message message;
  ASSERT_EQ(message.AppendInt32("a", 1), 0);
  ASSERT_EQ(message.AppendString("b", "s"), 0);
  ASSERT_EQ(message.AppendInt32("c", 1), 0);
  ASSERT_EQ(message.AppendInt32("c", 2), 0);
  ASSERT_EQ(message.AppendString("d", "t"), 0);
  ASSERT_EQ(message.AppendInt32("e", 1), 0);
  struct Case {
    uint32_t type;
    uint32_t flags;
    Names expected;
  };
  const Case cases[] = {
      {kInt32TypeCode, 0, {"a", "c", "e"}},
      {kInt32TypeCode, kHashtableIteratorBackwards, {"e", "c", "a"}},
      {kStringTypeCode, kHashtableIteratorNoRegister, {"b", "d"}},
      {kStringTypeCode, kHashtableIteratorBackwards | kHashtableIteratorNoRegister, {"d", "b"}},
      {kAnyTypeCode, kHashtableIteratorBackwards, {"e", "d", "c", "b", "a"}},
      {kMessageTypeCode, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    MessageFieldIterator iterator = message.IterateFieldNames(c.type, c.flags);
    Names seen;
    while (true) {
      // The current name stays until the walk moves past it.
      const String* current = iterator.CurrentName();
      if (current != iterator.CurrentName()) ADD_FAILURE() << "CurrentName moved on";
      const AbstractDataArray* array = nullptr;
      const String* name = iterator.NextName(array);
      if (name == nullptr) {
        EXPECT_EQ(current, nullptr);
        break;
      }
      EXPECT_EQ(name, current);
      ASSERT_NE(array, nullptr);
      EXPECT_EQ(array, message.LookupFieldArray(*name));
      if (c.type != kAnyTypeCode) EXPECT_EQ(array->TypeCode(), c.type);
      seen.emplace_back(name->Cstr());
    }
    EXPECT_EQ(seen, c.expected);
    EXPECT_EQ(iterator.NextName(), nullptr);  // a walk that ended stays ended
  }
}

TEST(MessageTest, DescribesHeaderEntriesAndValues) {
  Message message(MakeTypeCode("abcd"));
  ASSERT_EQ(message.AppendInt32("x", 5), 0);
  ASSERT_EQ(message.AppendString("s", "hi"), 0);
  char header[200];
  snprintf(header, sizeof(header),
           "  Message:  this=%p, what='abcd' (1633837924/0x61626364), entryCount=2, flatSize=%u\n",
           static_cast<void*>(&message), 55u);  // 12 + (12 + 2 + 4) + (12 + 2 + 11)
  const std::string expected = std::string(header) +
                               "    Entry: Name=[x], GetNumItems()=1, TypeCode()='LONG' (1280265799) flatSize=4\n"
                               "      0. [5]\n"
                               "    Entry: Name=[s], GetNumItems()=1, TypeCode()='CSTR' (1129534546) flatSize=11\n"
                               "      0. [hi]\n";
  String out;
  message.DescribeToString(out, true, 2);
  EXPECT_EQ(std::string(out.Cstr()), expected);
}

TEST(MessageTest, DescribesUnprintableCodesAndNegativeNumbers) {
  Message message(0xFFFFFFFFu);
  EXPECT_NE(message.GetOrCreateArray("odd", 1), nullptr);
  const std::string text = message.PrintToString().Cstr();
  EXPECT_NE(text.find("what='\?\?\?\?' (-1/0xffffffff)"), std::string::npos) << text;
  EXPECT_NE(text.find("TypeCode()='\?\?\?\?' (1) flatSize=4"), std::string::npos) << text;
}

TEST(MessageTest, DescriptionKeepsLongNamesAndHugeValuesWhole) {
  Message message;
  const std::string longName(500, 'n');
  ASSERT_EQ(message.AppendDouble(longName.c_str(), -1e300), 0);
  const std::string text = message.PrintToString().Cstr();
  EXPECT_NE(text.find("Name=[" + longName + "]"), std::string::npos);
  char value[400];
  snprintf(value, sizeof(value), "[%lf]", -1e300);
  EXPECT_NE(text.find(value), std::string::npos);
}

class MessagePoolTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(GetMessagePool().DrainPool(), 0); }
};

TEST_F(MessagePoolTest, RecycledMessageComesBackEmpty) {
  Message* first = nullptr;
  {
    MessageRef message = ObtainMessageFromPool(5);
    ASSERT_TRUE(message);
    ASSERT_EQ(message->AppendString("field", "value"), 0);
    first = message.GetItem();
  }
  MessageRef again = ObtainMessageFromPool(9);
  ASSERT_TRUE(again);
  EXPECT_EQ(again.GetItem(), first);
  EXPECT_EQ(again->what, 9u);
  EXPECT_EQ(again->GetNumFields(), 0u);
}

TEST_F(MessagePoolTest, PoolKeepsAtMostOneHundredSpares) {
  {
    std::vector<MessageRef> messages;
    for (int i = 0; i < 130; ++i) messages.push_back(ObtainMessageFromPool());
  }
  EXPECT_EQ(GetMessagePool().GetNumCachedObjects(), 100u);
}

TEST_F(MessagePoolTest, PooledCopyHoldsEveryField) {
  Message source(4);
  ASSERT_EQ(source.AppendFloat("f", 1.5f), 0);
  MessageRef copy = ObtainMessageCopyFromPool(source);
  ASSERT_TRUE(copy);
  EXPECT_TRUE(copy->EqualsMessage(source));
  EXPECT_EQ(SharedEmptyMessage()->GetNumFields(), 0u);
  EXPECT_EQ(SharedEmptyMessage()->what, 0u);
}

TEST_F(MessagePoolTest, ReleasingADeeplyNestedTreeKeepsTheStackBounded) {
  // Each message holds the one made before it; letting go of the last disposes of every
  // level. One stack frame per level would overflow long before 200,000 levels.
  constexpr uint32_t kLevels = 200000;
  MessageRef top;
  for (uint32_t i = 0; i < kLevels; ++i) {
    MessageRef outer = ObtainMessageFromPool(i);
    ASSERT_TRUE(outer);
    if (top) {
      ASSERT_EQ(outer->AppendMessage("inner", top), 0);
    }
    top = outer;
  }
  top.ReleaseItem();
  // Every level went back to its pool, which keeps 100 of them.
  EXPECT_EQ(GetMessagePool().GetNumCachedObjects(), 100u);
}

// A pooled message filled with AppendKeptMessage in the shape it had: `Fill` builds one
// level per call, so the same code fills a recycled message and a plain one.
void FillKeptTree(Message& top, uint32_t kids, uint32_t base) {
  for (uint32_t i = 0; i < kids; ++i) {
    Message* kid = top.AppendKeptMessage("kid", base + i);
    ASSERT_NE(kid, nullptr);
    ASSERT_EQ(kid->AppendInt32("n", int32_t(base + i)), 0);
    Message* leaf = kid->AppendKeptMessage("leaf", 7);
    ASSERT_NE(leaf, nullptr);
    ASSERT_EQ(leaf->AppendString("s", String(std::to_string(base * i).c_str())), 0);
  }
  ASSERT_EQ(top.AppendInt32("x", int32_t(kids)), 0);
}

// Refilled from its pool, a message hands back the sub-messages it kept, in order and
// empty (no field nor what-code of their last use), down the tree; more values than it
// kept come from its pool, fewer let the rest go back there. The bytes are those of a
// fresh message filled the same way.
TEST(MessageTest, AppendKeptMessageRefillsTheKeptTreeInPlace) {
  struct Case {
    const char* label;
    uint32_t before;
    uint32_t after;
  };
  const Case cases[] = {
      {"same shape", 3, 3},
      {"fewer values", 4, 1},
      {"more values", 1, 3},
      {"none kept", 0, 2},
      {"none refilled", 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ObjectPool<Message> pool(32, RecycleMessage);
    {
      // Plain spares, so that each message taken from the pool shows in its count.
      std::vector<MessageRef> warm;
      for (int i = 0; i < 12; ++i) warm.push_back(ObtainMessageFromPool(pool));
    }
    std::vector<const Message*> before;
    const Message* top = nullptr;
    {
      MessageRef message = ObtainMessageFromPool(pool, 1);
      FillKeptTree(*message, c.before, 10);
      before = KidsAndLeaves(*message);
      top = message.GetItem();
    }
    MessageRef message = ObtainMessageFromPool(pool, 1);
    ASSERT_EQ(message.GetItem(), top);
    const uint32_t spares = pool.GetNumCachedObjects();
    EXPECT_EQ(message->GetNumFields(), 0u);
    const uint32_t reused = std::min(c.before, c.after);
    for (uint32_t i = 0; i < c.after; ++i) {
      Message* kid = message->AppendKeptMessage("kid", 20 + i);
      ASSERT_NE(kid, nullptr);
      EXPECT_EQ(kid->what, 20 + i);
      EXPECT_EQ(kid->GetNumFields(), 0u);
      EXPECT_EQ(kid->GetManager(), &pool);
      if (i < reused) EXPECT_EQ(kid, before[2 * i]);
      ASSERT_EQ(kid->AppendInt32("n", int32_t(20 + i)), 0);
      Message* leaf = kid->AppendKeptMessage("leaf", 7);
      ASSERT_NE(leaf, nullptr);
      EXPECT_EQ(leaf->GetNumFields(), 0u);
      if (i < reused) EXPECT_EQ(leaf, before[2 * i + 1]);
      ASSERT_EQ(leaf->AppendString("s", String(std::to_string(20 * i).c_str())), 0);
    }
    // Only the values beyond those kept (a kid and its leaf each) came from the pool.
    const uint32_t taken = 2 * (c.after - reused);
    EXPECT_EQ(pool.GetNumCachedObjects(), spares - taken);
    ASSERT_EQ(message->AppendInt32("x", int32_t(c.after)), 0);
    EXPECT_EQ(message->CountFieldItems("kid"), c.after);
    Message fresh(1);
    FillKeptTree(fresh, c.after, 20);
    EXPECT_EQ(FlattenedBytes(*message), FlattenedBytes(fresh));
    EXPECT_EQ(message->FlattenedSize(), FlattenedBytes(fresh).size());
    // Kids not refilled go back (each keeping its leaf) once the message is emptied again.
    message->ClearFieldsKeepingSubMessages();
    EXPECT_EQ(pool.GetNumCachedObjects(), spares - taken + (c.before - reused));
    message = MessageRef();
    EXPECT_EQ(pool.GetNumCachedObjects(), spares - taken + (c.before - reused) + 1);
  }
}

// Refilled in another order or with other names, every field shows only the messages
// and buffers added to it now, and the bytes are a fresh message's.
TEST(MessageTest, AppendKeptMessageInAnotherShapeShowsOnlyTheNewValues) {
  using Fill = std::vector<std::pair<const char*, uint32_t>>;  // field name, kids added
  struct Case {
    const char* label;
    Fill before;
    Fill after;
  };
  const Case cases[] = {
      {"swapped fields", {{"x", 2}, {"y", 1}}, {{"y", 1}, {"x", 2}}},
      {"renamed field", {{"x", 2}}, {{"z", 2}}},
      {"one field twice", {{"x", 1}, {"y", 1}}, {{"x", 1}, {"x", 1}}},
  };
  const auto fill = [](Message& message, const Fill& fields) {
    uint32_t what = 100;
    for (const auto& [name, count] : fields) {
      for (uint32_t i = 0; i < count; ++i) {
        Message* kid = message.AppendKeptMessage(name, what++);
        ASSERT_NE(kid, nullptr);
        ASSERT_EQ(kid->AddFlattenedCopy("raw", String(name), kRawTypeCode, false), 0);
      }
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ObjectPool<Message> pool(8, RecycleMessage);
    (void)ObtainMessageFromPool(pool);
    {
      MessageRef message = ObtainMessageFromPool(pool, 1);
      fill(*message, c.before);
    }
    MessageRef message = ObtainMessageFromPool(pool, 1);
    fill(*message, c.after);
    Message fresh(1);
    fill(fresh, c.after);
    EXPECT_TRUE(message->EqualsMessage(fresh));
    EXPECT_EQ(FlattenedBytes(*message), FlattenedBytes(fresh));
  }
}

// A kept message is handed out again only when nobody else held it: a caller's message
// keeps its values, and a name of another type takes no message at all.
TEST(MessageTest, AppendKeptMessageNeverHandsOutAMessageHeldElsewhere) {
  ObjectPool<Message> pool(8, RecycleMessage);
  MessageRef held;
  const Message* top = nullptr;
  {
    MessageRef message = ObtainMessageFromPool(pool, 1);
    FillKeptTree(*message, 2, 5);
    ASSERT_EQ(message->ReadMessage("kid", 0, held), 0);
    ASSERT_EQ(message->AppendInt32("count", 2), 0);
    top = message.GetItem();
  }
  MessageRef message = ObtainMessageFromPool(pool, 1);
  ASSERT_EQ(message.GetItem(), top);
  Message* first = message->AppendKeptMessage("kid");
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first, held.GetItem());
  EXPECT_EQ(first->GetNumFields(), 0u);
  EXPECT_EQ(held->what, 5u);
  int32_t n = 0;
  EXPECT_EQ(held->ReadInt32("n", n), 0);
  EXPECT_EQ(n, 5);
  EXPECT_EQ(message->AppendInt32("number", 1), 0);
  EXPECT_EQ(message->AppendKeptMessage("number"), nullptr);
  EXPECT_EQ(message->CountFieldItems("kid"), 1u);
}

// A plain message and a stack one fill like a pooled one; a field that AppendMessage
// started takes kept ones after its own values.
TEST(MessageTest, AppendKeptMessageMixesWithOtherAdds) {
  Message plain(1);
  Message* kid = plain.AppendKeptMessage("kid", 4);
  ASSERT_NE(kid, nullptr);
  EXPECT_EQ(kid->GetManager(), static_cast<AbstractObjectManager*>(&GetMessagePool()));
  ASSERT_EQ(plain.AppendMessage("kid", ObtainMessageFromPool(5)), 0);
  ASSERT_NE(plain.AppendKeptMessage("kid", 6), nullptr);
  MessageRef read;
  std::vector<uint32_t> whats;
  for (uint32_t i = 0; plain.ReadMessage("kid", i, read) == 0; ++i) whats.push_back(read->what);
  EXPECT_EQ(whats, (std::vector<uint32_t>{4, 5, 6}));
}

// Emptied and refilled round after round, a tree as deep as its nesting allows keeps a
// bounded number of messages, and every level reads back.
TEST(MessageTest, AppendKeptMessageKeepsABoundedTreeAcrossRounds) {
  constexpr uint32_t kDepth = 12;
  ObjectPool<Message> pool(64, RecycleMessage);
  std::set<const Message*> seen;
  for (int round = 0; round < 50; ++round) {
    MessageRef top = ObtainMessageFromPool(pool, 1);
    Message* level = top.GetItem();
    for (uint32_t d = 0; d < kDepth; ++d) {
      seen.insert(level);
      ASSERT_EQ(level->AppendInt32("d", int32_t(d)), 0);
      level = level->AppendKeptMessage("next", d + 2);
      ASSERT_NE(level, nullptr);
    }
    Message read;
    const Bytes bytes = FlattenedBytes(*top);
    ASSERT_EQ(read.Unflatten(bytes.data(), uint32_t(bytes.size())), 0);
    const Message* walk = &read;
    MessageRef next;
    uint32_t depth = 0;
    for (; walk->ReadMessage("next", 0, next) == 0; walk = next.GetItem()) ++depth;
    EXPECT_EQ(depth, kDepth);
  }
  EXPECT_LE(seen.size(), 2 * size_t(kDepth));
}

TEST(MessageTest, CopyFromFlattenableTakesMessagesAndRawBytes) {
  Message source(7);
  ASSERT_EQ(source.AppendInt32("x", 5), 0);
  Message target;
  ASSERT_EQ(target.CopyFrom(source), 0);
  EXPECT_TRUE(target.EqualsMessage(source));
  const Bytes flat = FlattenedBytes(source);
  Message fromBytes;
  ASSERT_EQ(fromBytes.Unflatten(flat.data(), uint32_t(flat.size())), 0);
  EXPECT_TRUE(fromBytes.EqualsMessage(source));
  EXPECT_FALSE(target.TakesTypeCode(kInt32TypeCode));
  EXPECT_TRUE(target.TakesTypeCode(kRawTypeCode));
}

}  // namespace
}  // namespace msgkit
