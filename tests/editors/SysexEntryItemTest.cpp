// SysexEntryItemTest.cpp — externals entry rows: cell texts and colours, typed cells back into fields, sorting and the drag description.
#include "editors/SysexEntryItem.h"

#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvGUIFunctions.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace msgkit {
namespace {

// Gives each test an empty nine-column list. The labels follow the numbers of SysexEntryColumn,
// with the unnamed handle at 0, so the array, the count 9u and the enum must change together.
class SysexEntryItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    const QString labels[9] = {"", "Type", "Command", "Frame", "Wait", "Port", "Track From Top", "Comment", "Enabled"};
    list_ = std::make_unique<OrvListWidget>(true, 9u, labels, nullptr, nullptr, nullptr);
  }

  // The row is created inside the list, which owns and deletes it, so tests keep plain pointers.
  // Cell texts don't follow the entry by themselves: after setting fields directly, call
  // UpdateTexts again.
  SysexEntryItem* AddRow() {
    auto* row = new SysexEntryItem(nullptr, list_.get());
    row->UpdateTexts();
    return row;
  }

  std::unique_ptr<OrvListWidget> list_;
};

// Typed frames count from 1 and stored ones from 0, so "2" becomes 1. Waits are typed in seconds
// and stored in milliseconds, so "1.5" becomes 1500, and a negative wait becomes 0. Ports match on
// the start of their name without regard to case: "mi" finds MIDI.
TEST_F(SysexEntryItemTest, TypedCellsBecomeFields) {
  struct Case {
    SysexEntryColumn column;
    const char* typed;
    int32_t expected;  // frame, wait (ms), port or enabled by column
    const char* shown;
  };
  const Case cases[] = {
      {SysexEntryColumn::kFrame, "0", 56, "zizirer"},
      {SysexEntryColumn::kFrame, "2", 1, "2"},
      {SysexEntryColumn::kFrame, "57", 56, "zizirer"},
      {SysexEntryColumn::kFrame, "300", 43, "44"},
      {SysexEntryColumn::kFrame, "abc", 63, "All"},
      {SysexEntryColumn::kFrame, "", 63, "All"},
      {SysexEntryColumn::kFrame, "Cue", 56, "zizirer"},
      {SysexEntryColumn::kWait, "1.5", 1500, "1.50s"},
      {SysexEntryColumn::kWait, "-3", 0, "0.00s"},
      {SysexEntryColumn::kWait, "5000", 999989, "999.99s"},  // the limit is held as a 32-bit float
      {SysexEntryColumn::kWait, "zz", 0, "0.00s"},
      {SysexEntryColumn::kPort, "mi", 5, "MIDI"},
      {SysexEntryColumn::kPort, "a", 3, "A (RS-422)"},
      {SysexEntryColumn::kPort, "B", 4, "B (RS-422)"},
      {SysexEntryColumn::kPort, "", 5, "MIDI"},
      {SysexEntryColumn::kPort, "x", 1, "Cubrelay"},  // no match keeps the port
      {SysexEntryColumn::kEnabled, "Dis", 0, "Disabled"},
      {SysexEntryColumn::kEnabled, "", 0, "Disabled"},
      {SysexEntryColumn::kEnabled, "yes", 1, "Enabled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.column) << " '" << c.typed << "'");
    // A new row for each case, so that no earlier edit shows through; the "x" case depends on the
    // port still being the default 1.
    SysexEntryItem* row = AddRow();
    row->SetFromEditedText(int(c.column), QString::fromLatin1(c.typed));
    const SysexEntry& e = row->GetEntry();
    // Reads back the one field that belongs to the edited column, as a common integer type, so one
    // table can serve four columns.
    const int32_t actual = c.column == SysexEntryColumn::kFrame  ? e.GetFrame()
                           : c.column == SysexEntryColumn::kWait ? int32_t(e.GetWaitTimeMillis())
                           : c.column == SysexEntryColumn::kPort ? e.GetPort()
                                                                 : int32_t(e.IsEnabled());
    EXPECT_EQ(actual, c.expected);
    EXPECT_EQ(row->text(int(c.column)), QString::fromLatin1(c.shown));
  }
}

// Parentheses around the cell text mark a value that the user hasn't set. Typed text loses outer
// parentheses, spaces and a leading "Key:" and is put in lower case, so "( (Key: Go) )" is stored
// as "go". Text that is no mode word, such as "Cue 5", is taken as a key.
TEST_F(SysexEntryItemTest, TrackFromTopCellTakesModesKeysAndBackToTheTemplateDefault) {
  struct Owner : ISysexEntryItemOwner {
    void EntryEdited(SysexEntryItem* item, bool apply, bool emit) override {
      edited.push_back(item);
      EXPECT_TRUE(apply && emit);
    }
    std::vector<SysexEntryItem*> edited;
  } owner;
  auto* row = new SysexEntryItem(&owner, list_.get());
  row->UpdateTexts();
  const int column = int(SysexEntryColumn::kTrackFromTop);
  EXPECT_EQ(row->text(column), QStringLiteral("(No)"));

  row->SetFromEditedText(column, QStringLiteral("( (Key: Go) )"));
  EXPECT_EQ(row->GetEntry().GetTrackFromTopMode(), SysexEntry::kTrackFromTopByKey);
  EXPECT_STREQ(row->GetEntry().GetTrackFromTopKey().Cstr(), "go");
  EXPECT_TRUE(row->GetEntry().IsTrackFromTopSetByUser());
  EXPECT_EQ(row->text(column), QStringLiteral("Key: go"));

  row->SetFromEditedText(column, QStringLiteral("YES"));
  EXPECT_EQ(row->GetEntry().GetTrackFromTopMode(), SysexEntry::kTrackFromTopYes);
  row->SetFromEditedText(column, QStringLiteral("Cue 5"));
  EXPECT_STREQ(row->GetEntry().GetTrackFromTopKey().Cstr(), "cue 5");
  EXPECT_TRUE(owner.edited.empty());

  // Nothing is left inside the parentheses, which hands the choice back to the template. This edit
  // alone calls the owner; the earlier ones left its list empty. The last key stays in the entry
  // and is shown in parentheses.
  row->SetFromEditedText(column, QStringLiteral("()"));
  EXPECT_FALSE(row->GetEntry().IsTrackFromTopSetByUser());
  ASSERT_EQ(owner.edited.size(), 1u);
  EXPECT_EQ(owner.edited[0], row);
  EXPECT_EQ(row->text(column), QStringLiteral("(Key: cue 5)"));
}

TEST_F(SysexEntryItemTest, RowShowsEntryAndIsColouredByItsEnabledState) {
  SysexEntryItem* row = AddRow();
  SysexEntry& e = row->GetEntry();
  e.SetType("Lights");
  e.SetCommand("Go");
  e.SetComment("abc");
  e.SetFrame(0);
  e.SetWaitTimeMillis(500);
  row->UpdateTexts();
  EXPECT_STREQ(row->GetDescription().Cstr(), "Lights : Go -- Frame 1 Wait=0.50s Port=Cubrelay [abc]");
  const QStringList shown = {"Lights", "Go", "1", "0.50s", "Cubrelay", "(No)", "abc", "Enabled"};
  for (int column = 1; column < 9; ++column) EXPECT_EQ(row->text(column), shown[column - 1]) << column;
  const QColor base = QApplication::palette().color(QPalette::Active, QPalette::Base);
  EXPECT_EQ(row->background(8).color(), base);

  row->SetItemEnabled(false);
  for (int column = 0; column < 9; ++column) {
    EXPECT_EQ(row->background(column).color(), GetMarkedRowColor()) << column;
    EXPECT_EQ(row->foreground(column).color(), GetContrastingTextColor(GetMarkedRowColor())) << column;
  }

  // Stored frame 55 is the last in the table shown as a number, one higher than stored; 56 and 63
  // have words. The description writes "Frame" only before a number.
  const struct {
    uint8_t frame;
    const char* cell;
    const char* description;
  } frames[] = {{55, "56", "Frame 56"}, {56, "zizirer", "zizirer"}, {63, "All", "All Frames"}};
  e.SetComment("");
  for (const auto& f : frames) {
    e.SetFrame(f.frame);
    row->UpdateTexts();
    EXPECT_EQ(row->text(3), QString::fromLatin1(f.cell));
    EXPECT_EQ(std::string(row->GetDescription().Cstr()), std::string("Lights : Go -- ") + f.description +
                                                            " Wait=0.50s Port=Cubrelay");
  }

  // Handle, type and command can't be typed over even in an editable list; a read-only list closes
  // the wait column too.
  for (int column = 0; column < 9; ++column) EXPECT_EQ(row->IsColumnReadOnly(column), column <= 2) << column;
  list_->SetReadOnly(true);
  EXPECT_TRUE(row->IsColumnReadOnly(4));
}

TEST_F(SysexEntryItemTest, SortsNumericallyAndByteWise) {
  SysexEntryItem* slow = AddRow();
  slow->GetEntry().SetWaitTimeMillis(1000);
  slow->GetEntry().SetPort(0);
  slow->GetEntry().SetType("b");
  SysexEntryItem* fast = AddRow();
  fast->GetEntry().SetWaitTimeMillis(100);
  fast->GetEntry().SetPort(2);
  fast->GetEntry().SetType("");
  SysexEntryItem* mid = AddRow();
  mid->GetEntry().SetWaitTimeMillis(200);
  mid->GetEntry().SetPort(1);
  mid->GetEntry().SetType("B");
  for (SysexEntryItem* row : {slow, fast, mid}) row->UpdateTexts();

  // Sorts by one column and returns its texts from top to bottom. Ports sort by number, None 0,
  // Cubrelay 1, C 2, though as text "C (RS-232)" would come before "Cubrelay". Types compare by
  // byte, so "B" (66) precedes "b" (98) and empty text comes first.
  auto order = [&](SysexEntryColumn column) {
    list_->sortItems(int(column), Qt::AscendingOrder);
    QStringList texts;
    for (int i = 0; i < list_->topLevelItemCount(); ++i) texts << list_->topLevelItem(i)->text(int(column));
    return texts;
  };
  EXPECT_EQ(order(SysexEntryColumn::kWait), (QStringList{"0.10s", "0.20s", "1.00s"}));  // not "1.00s" < "0.20s" as text would
  EXPECT_EQ(order(SysexEntryColumn::kPort), (QStringList{"None", "Cubrelay", "C (RS-232)"}));
  EXPECT_EQ(order(SysexEntryColumn::kType), (QStringList{"", "B", "b"}));
}

}  // namespace
}  // namespace msgkit
