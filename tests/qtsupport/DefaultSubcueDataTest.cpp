// DefaultSubcueDataTest.cpp — the data a new subcue of each built-in type starts with.
#include "qtsupport/DefaultSubcueData.h"

#include "db/ReelixDeckData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace msgkit {
namespace {

// Checks what GetDefaultSubcueData leaves in the caller's reference: types 0 to 2 give a message
// without fields, type 3 gives three deck fields, and the other numbers tried return -1 and change
// nothing. A successful call points the reference at a different message instead of rewriting the
// old one, so another holder of the old one sees no change.
TEST(DefaultSubcueDataTest, SimpleTypesGiveAnEmptyMessageOfTheirNumber) {
  for (const uint32_t type : {0u, 1u, 2u}) {
    SCOPED_TRACE(type);
    MessageRef data;
    ASSERT_EQ(GetDefaultSubcueData(type, data), 0);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->what, type);
    EXPECT_EQ(data->GetNumFields(), 0u);
  }
}

TEST(DefaultSubcueDataTest, DeckTypeNamesUnitZeroAndDeckZero) {
  MessageRef data;
  ASSERT_EQ(GetDefaultSubcueData(3, data), 0);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->what, 3u);  // not the deck data's own code
  std::vector<std::string> names;
  MessageFieldIterator it = data->IterateFieldNames();
  for (const String* name = it.NextName(); name != nullptr; name = it.NextName()) names.emplace_back(name->Cstr());
  // Comparing whole vectors pins the iteration order of the fields as well as their names.
  EXPECT_EQ(names, (std::vector<std::string>{"rld_ra", "rld_uni", "rld_dek"}));
  int32_t recall = 0;
  EXPECT_EQ(data->ReadInt32("rld_ra", recall), 0);
  EXPECT_EQ(recall, 6);
  for (const char* field : {"rld_uni", "rld_dek"}) {
    SCOPED_TRACE(field);
    EXPECT_EQ(data->CountFieldItems(field), 1u);
    const void* bytes = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(data->LocateItemData(field, kAnyTypeCode, bytes, &size), 0);
    // This has to stop the test on a mismatch, because the memcmp below reads four bytes.
    ASSERT_EQ(size, 4u);  // the packed range 0-0
    EXPECT_EQ(memcmp(bytes, "\0\0\0\0", 4), 0);
  }
  // Reading the message back shows that four zero bytes mean one range holding index 0, not an
  // empty set.
  ReelixDeckData readBack;
  ASSERT_EQ(readBack.SetFromMessage(*data), 0);
  EXPECT_EQ(readBack.GetUnits().GetNumRanges(), 1u);
  EXPECT_TRUE(readBack.GetUnits().ContainsIndex(0));
  EXPECT_FALSE(readBack.GetUnits().ContainsIndex(1));
  EXPECT_EQ(readBack.GetDecks().GetNumRanges(), 1u);
  EXPECT_TRUE(readBack.GetDecks().ContainsIndex(0));
}

TEST(DefaultSubcueDataTest, UnknownTypesLeaveTheReferenceAlone) {
  for (const uint32_t type : {4u, 100u, uint32_t(-1)}) {
    SCOPED_TRACE(type);
    // Starting from a filled message makes a replaced pointer, a changed code or a lost field
    // visible after the failed call.
    MessageRef data = ObtainMessageFromPool(MakeTypeCode("keep"));
    ASSERT_TRUE(data);
    ASSERT_EQ(data->AppendInt32("x", 1), 0);
    Message* const before = data.GetItem();
    EXPECT_EQ(GetDefaultSubcueData(type, data), -1);
    EXPECT_EQ(data.GetItem(), before);
    EXPECT_EQ(data->what, MakeTypeCode("keep"));
    EXPECT_EQ(data->GetNumFields(), 1u);
  }
}

TEST(DefaultSubcueDataTest, SecondCallReleasesTheFirstMessageUnchanged) {
  MessageRef data;
  ASSERT_EQ(GetDefaultSubcueData(3, data), 0);
  // This extra reference keeps the first message alive, so the second cannot reuse its address and
  // the pointer comparison stays meaningful.
  const MessageRef first = data;
  ASSERT_EQ(GetDefaultSubcueData(1, data), 0);
  EXPECT_NE(data.GetItem(), first.GetItem());
  EXPECT_EQ(first->what, 3u);
  EXPECT_EQ(first->GetNumFields(), 3u);
  EXPECT_EQ(data->what, 1u);
}

}  // namespace
}  // namespace msgkit
