// ZebFrameListItemTest.cpp — frame entries: their field order, the state an unticked frame
// keeps, and ticking from it.
#include "windows/frame/ZebFrameListItem.h"

#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "windows/frame/ZebConfigMessage.h"

#include "windows/frame/FrameConfigTestSupport.h"
#include "windows/frame/ZebCard.h"
#include "windows/frame/ZebConfigDisplay.h"
#include "windows/frame/ZebSlot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using msgkit_test::FakeConfigOwner;
using msgkit_test::FieldOrder;

// Drives frame list items through saving, restoring and ticking, first one by one and then as the
// full list inside a configuration message. An item gets its page from a factory when it is
// ticked, and while unticked it carries its state as a plain message. The fixture supplies that
// factory and the fake owner that the pages use, and the later configuration fixture derives from
// it to reuse both. Pages and items therefore have to be gone before the fixture is.
class ZebFrameListItemTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
  ZebFrameListItem::PageFactory Factory() {
    // The lambda captures the fixture, so an item may not outlive it. Index 32 is the extensions
    // page and other indices are frames, titled from 1: index 3 becomes "Frame 4".
    return [this](int32_t frame) -> std::unique_ptr<ZebConfigDisplay> {
      if (frame == 32) return std::make_unique<ZebSystemPlugins>(nullptr, &owner_, QStringLiteral("Extensions"));
      return std::make_unique<ZebFrame>(nullptr, &owner_, frame, QStringLiteral("Frame %1").arg(frame + 1));
    };
  }
  ZebFrameListItem MakeItem(int32_t index) { return ZebFrameListItem(index, Factory()); }
  FakeConfigOwner owner_;
};

TEST_F(ZebFrameListItemTest, AnUntickedFrameThatNeverHadAStateWritesAnEmptyOne) {
  ZebFrameListItem item = MakeItem(3);
  Message entry;
  ASSERT_EQ(item.SaveToMessage(entry, nullptr), 0);
  EXPECT_EQ(FieldOrder(entry), (std::vector<std::string>{"enabled", "state"}));
  // Starts as true, so the check below passes on a value that was really read.
  bool enabled = true;
  ASSERT_EQ(entry.ReadBool("enabled", enabled), 0);
  EXPECT_FALSE(enabled);
  MessageRef state;
  ASSERT_EQ(entry.ReadMessage("state", state), 0);
  // The field must be present even with nothing to keep; it then holds a message without fields.
  EXPECT_EQ(state->GetNumFields(), 0u);
}

TEST_F(ZebFrameListItemTest, AnUntickedFrameKeepsItsStateAndTickingShowsIt) {
  // A full state of a frame with an expansion DSP in hardware slot 1.
  Message full;
  {
    // This frame exists just to produce the state and is destroyed at the end of the block. What
    // remains is the message, from which the item later fills a page of its own.
    ZebFrame frame(nullptr, &owner_, 0, QStringLiteral("Frame 1"));
    Message empty;
    frame.RestoreFromMessage(empty, false);
    frame.GetSlots()[4]->SelectCardType(15);
    ASSERT_EQ(frame.SaveToMessage(full, nullptr), 0);
  }
  Message entry;
  ASSERT_EQ(entry.AppendBool("enabled", false), 0);
  ASSERT_EQ(entry.AppendMessageCopy("state", full), 0);
  ZebFrameListItem item = MakeItem(0);
  item.RestoreFromMessage(entry, true);
  EXPECT_FALSE(item.IsTicked());
  Message saved;
  ASSERT_EQ(item.SaveToMessage(saved, nullptr), 0);
  MessageRef savedState;
  ASSERT_EQ(saved.ReadMessage("state", savedState), 0);
  // While unticked, the state has to pass through unchanged, so the whole message is compared and
  // not selected fields.
  EXPECT_EQ(*savedState, full);

  // Ticking creates the page and loads the kept state into it, which is how card 15 turns up in
  // slot index 4.
  item.SetTicked(true, true);
  ASSERT_TRUE(item.IsTicked());
  EXPECT_EQ(item.GetPage()->GetSlots()[4]->GetCard()->GetCardType(), 15);
  // Unticking remembers what the page held by then.
  item.GetPage()->GetSlots()[5]->SelectCardType(19);
  item.SetTicked(false, true);
  EXPECT_FALSE(item.IsTicked());
  item.SetTicked(true, true);
  // Card 19 was chosen on the page and not taken from the entry, so it can come back only through
  // the state remembered on unticking.
  EXPECT_EQ(item.GetPage()->GetSlots()[5]->GetCard()->GetCardType(), 19);
}

TEST_F(ZebFrameListItemTest, EntriesWithoutFieldsOrOfOtherTypesUntickTheFrame) {
  ZebFrameListItem item = MakeItem(2);
  Message ticked;
  ASSERT_EQ(ticked.AppendBool("enabled", true), 0);
  // An entry without "state" is enough to tick the frame; its page then has the nine slots of an
  // empty restore.
  item.RestoreFromMessage(ticked, false);
  ASSERT_TRUE(item.IsTicked());
  EXPECT_EQ(item.GetPage()->GetSlots().size(), 9);
  Message mistyped;
  // An int32 of 1 is not accepted as a bool, so "enabled" counts as absent and the frame is
  // unticked.
  ASSERT_EQ(mistyped.AppendInt32("enabled", 1), 0);
  ASSERT_EQ(mistyped.AppendString("state", "full"), 0);
  item.RestoreFromMessage(mistyped, false);
  EXPECT_FALSE(item.IsTicked());
  // Unticking keeps what the page held, not the unusable "state".
  EXPECT_EQ(item.GetRememberedState().CountFieldItems("slot"), 9u);
}

}  // namespace
}  // namespace msgkit

namespace msgkit {
namespace {

// Adds the complete list of items to the inherited factory and owner. Derived members are
// destroyed before those of the base, so the items go while the owner still exists.
class ZebConfigMessageTest : public ZebFrameListItemTest {
 protected:
  // To be called once, at the start of a test: a second call would append another full set.
  void MakeItems() {
    for (int32_t i = 0; i < kNumFrameListItems; ++i) {
      owned_.push_back(std::make_unique<ZebFrameListItem>(i, Factory()));
      items_.push_back(owned_.back().get());
    }
  }
  std::vector<std::unique_ptr<ZebFrameListItem>> owned_;
  // Plain pointers in list order for the calls under test; owned_ holds the objects, so the two
  // vectors must stay in step.
  std::vector<ZebFrameListItem*> items_;
};

TEST_F(ZebConfigMessageTest, TheConfigurationWritesItsCountsReportAndThirtyThreeFrames) {
  MakeItems();
  items_[0]->SetTicked(true, false);
  Message config;
  ASSERT_EQ(SaveConfigToMessage(config, nullptr, ZebGlobalCounts{8, 16, 4, 2}, QStringLiteral("report text"), items_), 0);
  EXPECT_EQ(config.what, MakeTypeCode("ovt5"));
  EXPECT_EQ(FieldOrder(config), (std::vector<std::string>{"numvgroups", "numbuses", "numplayers", "numassigns",
                                                          "syslevellabel", "configreport", "frame"}));
  // One item is ticked, yet all 33 write an entry, so an entry's position identifies its frame on
  // restore.
  EXPECT_EQ(config.CountFieldItems("frame"), 33u);
  String label;
  ASSERT_EQ(config.ReadString("syslevellabel", label), 0);
  EXPECT_STREQ(label.Cstr(), "System");
  // The report text is nested: "configreport" holds a compressed message, and inside that a string
  // field has the same name.
  MessageRef compressed;
  ASSERT_EQ(config.ReadMessage("configreport", compressed), 0);
  MessageRef report = DecompressMessage(compressed);
  ASSERT_TRUE(report.IsValid());
  String text;
  ASSERT_EQ(report->ReadString("configreport", text), 0);
  EXPECT_STREQ(text.Cstr(), "report text");
}

TEST_F(ZebConfigMessageTest, RestoringTakesDefaultsForCountsItCannotReadAndIgnoresExtraFrames) {
  MakeItems();
  Message config(MakeTypeCode("ovt5"));
  ASSERT_EQ(config.AppendInt32("numvgroups", 12), 0);
  ASSERT_EQ(config.AppendString("numplayers", "3"), 0);  // text: the default
  Message ticked;
  ASSERT_EQ(ticked.AppendBool("enabled", true), 0);
  // One entry more than there are items; the surplus must be ignored. Just the entry at position 1
  // is ticked.
  for (int i = 0; i < 34; ++i) ASSERT_EQ(config.AppendMessageCopy("frame", i == 1 ? ticked : Message()), 0);
  ZebGlobalCounts counts{1, 1, 1, 1};
  ZebGlobalCounts untouched = counts;
  RestoreConfigFromMessage(config, false, untouched, items_);
  EXPECT_EQ(untouched.numVGroups, 1);  // counts only when asked
  RestoreConfigFromMessage(config, true, counts, items_);
  EXPECT_EQ(counts.numVGroups, 12);
  // "numbuses" and "numassigns" are absent from the message, so 32 and 16 replace the ones set
  // above.
  EXPECT_EQ(counts.numBuses, 32);
  EXPECT_EQ(counts.numPlayers, 1);
  EXPECT_EQ(counts.numAssigns, 16);
  EXPECT_TRUE(items_[1]->IsTicked());
  EXPECT_FALSE(items_[0]->IsTicked());
  // Fewer entries leave the rest unticked with empty states.
  Message few(MakeTypeCode("ovt5"));
  ASSERT_EQ(few.AppendMessageCopy("frame", ticked), 0);
  RestoreConfigFromMessage(few, true, counts, items_);
  EXPECT_TRUE(items_[0]->IsTicked());
  // The previous restore had ticked this frame; having no entry now must untick it and not leave
  // it as it was.
  EXPECT_FALSE(items_[1]->IsTicked());
  EXPECT_EQ(items_[32]->GetRememberedState().GetNumFields(), 0u);
}

}  // namespace
}  // namespace msgkit
