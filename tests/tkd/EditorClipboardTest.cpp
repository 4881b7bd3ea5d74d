// EditorClipboardTest.cpp — the editor clipboard's sections and its gateway, which keeps controls' values away from the mixer.
#include "tkd/EditorClipboard.h"

#include "tkd/EditorTestSupport.h"
#include "tkd/TKEditorModuleLogic.h"

#include <gtest/gtest.h>

namespace {

using namespace msgkit;
namespace cp = msgkit::component;

// A section Message holding one entry per control id, each marked with `tag`.
MessageRef Section(std::initializer_list<const char*> ids, int32_t tag) {
  MessageRef section = ObtainMessageFromPool(0);
  for (const char* id : ids) {
    MessageRef entry = ObtainMessageFromPool(0);
    EXPECT_EQ(entry->AppendInt32("tag", tag), 0);
    EXPECT_EQ(section->AppendMessage(id, entry), 0);
  }
  return section;
}

int32_t TagOf(const MessageRef& entry) {
  int32_t tag = -1;
  return entry && entry->ReadInt32("tag", tag) == 0 ? tag : -1;
}

TEST(EditorClipboardTest, FindsTheEntryOfTheSectionStoredFirstUnlessExcluded) {
  EditorClipboard clipboard;
  ASSERT_EQ(clipboard.SetSection(5, Section({"4352", "4353"}, 1)), 0);
  ASSERT_EQ(clipboard.SetSection(3, Section({"4352", "4864"}, 2)), 0);
  ASSERT_EQ(clipboard.SetSection(7, MessageRef()), -1);  // nothing to remove
  struct Row {
    const char* name;
    uint16_t controlId;
    int16_t excluded;
    int32_t tag;  // -1: none found
  };
  const Row rows[] = {
      {"InBothTakesTheFirstStored", 4352, -1, 1},
      {"FirstStoredExcluded", 4352, 5, 2},
      {"SecondStoredExcluded", 4352, 3, 1},
      {"OnlyInTheSecond", 4864, -1, 2},
      {"OnlyInTheExcludedSection", 4864, 3, -1},
      {"InNoSection", 9999, -1, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(TagOf(clipboard.FindControlEntry(row.controlId, row.excluded)), row.tag);
  }
  // Replacing a section keeps its place; a section removed and stored again goes last.
  ASSERT_EQ(clipboard.SetSection(5, Section({"4352"}, 3)), 0);
  EXPECT_EQ(TagOf(clipboard.FindControlEntry(4352, -1)), 3);
  ASSERT_EQ(clipboard.SetSection(5, MessageRef()), 0);
  ASSERT_EQ(clipboard.SetSection(5, Section({"4352"}, 4)), 0);
  EXPECT_EQ(TagOf(clipboard.FindControlEntry(4352, -1)), 2);
}

TEST(EditorClipboardTest, RemovingAMissingSectionFailsAndChangesNothing) {
  EditorClipboard clipboard;
  const MessageRef kept = Section({"1"}, 1);
  ASSERT_EQ(clipboard.SetSection(2, kept), 0);
  EXPECT_EQ(clipboard.SetSection(4, MessageRef()), -1);
  EXPECT_EQ(clipboard.GetNumSections(), 1u);
  EXPECT_EQ(clipboard.GetSection(2).GetItem(), kept.GetItem());
  EXPECT_FALSE(clipboard.GetSection(4));
}

using EditorClipboardGatewayTest = tktest::EditorTest;

TEST_F(EditorClipboardGatewayTest, ValuesOfControlsOnTheClipboardNeverReachTheMixer) {
  EditorClipboard clipboard;
  const ControlPointAddress mute(cp::kInput, cp::kMute, 2);
  values_.SetKnownValue(mute, ControlPointValue(true));
  auto* key = logic_->Make<TKLEDButtonControl>(0x1600);
  auto* other = logic_->Make<TKLEDButtonControl>(0x1601);
  ASSERT_NE(key, nullptr);
  ASSERT_NE(other, nullptr);
  key->SetBaseAddress(mute);
  other->SetBaseAddress(mute);
  ASSERT_TRUE(key->GetNormalizedValue().GetBool(false));  // the mixer's value

  logic_->MoveControlToGateway(*key, &clipboard);
  logic_->MoveControlToGateway(*other, &clipboard);
  EXPECT_EQ(key->GetSubscribedAddress(), mute);
  EXPECT_EQ(key->GetRawValue().GetType(), kValueTypeUnset);  // the clipboard holds nothing yet
  EXPECT_EQ(values_.CallsOf("Unsubscribe").size(), 2u);

  values_.calls.clear();
  Click(0x1600);
  EXPECT_TRUE(key->GetNormalizedValue().GetBool(false));
  EXPECT_TRUE(other->GetNormalizedValue().GetBool(false));  // told by the clipboard
  Click(0x1600);
  EXPECT_FALSE(other->GetNormalizedValue().GetBool(true));
  EXPECT_TRUE(Sets().empty());
  EXPECT_TRUE(values_.CallsOf("Subscribe").empty());

  // Back on the mixer's gateway the key subscribes there again and writes there.
  logic_->MoveControlToGateway(*key, logic_->GetValueGateway());
  EXPECT_EQ(values_.CallsOf("Subscribe").size(), 1u);
  Click(0x1600);
  ASSERT_EQ(Sets().size(), 1u);
  EXPECT_EQ(Sets()[0].addresses[0], mute);
  // The clipboard must outlive what is registered with it.
  logic_->MoveControlToGateway(*other, logic_->GetValueGateway());
}

}  // namespace
