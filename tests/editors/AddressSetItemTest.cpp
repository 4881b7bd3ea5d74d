// AddressSetItemTest.cpp — mixer-settings rows: typed cells back into addresses, times and states, colours, order and overlap.
#include "editors/AddressSetItem.h"

#include "controlpoints/AddressProtocolTranslator.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/FrameAddressProtocolTranslator.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvListWidget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>

#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

// Builds rows in a real OrvListWidget, types text into their cells through SetFromEditedText and
// checks the stored target, the shown text, the row kind and the colours. Typed addresses are read
// by a translator set globally: SetUp installs the fixture's own before the first row exists, and
// TearDown takes it out again. Rows are created with the list as parent and appear among its
// top-level items, so no test deletes one.
class AddressSetItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    SetAddressProtocolTranslator(&translator_);  // the program's component names
    static const QString labels[kAddressSetColumnCount] = {QString(), "Control Points", "Value", "Wait", "Fade", "Enabled"};
    list_ = std::make_unique<OrvListWidget>(true, kAddressSetColumnCount, labels, labels, nullptr, nullptr);
  }
  // SetFromEditedText returns true only when the cell changes, so a new row must report a change
  // here. The check is an EXPECT, so a text that fails still yields a row and the test goes on.
  AddressSetItem* Row(const char* addresses) {
    auto* row = new AddressSetItem(nullptr, list_.get());
    EXPECT_TRUE(row->SetFromEditedText(int(AddressSetColumn::kControlPoints), QString::fromLatin1(addresses)))
        << addresses;
    return row;
  }
  // Runs before the members are destroyed, so the global pointer never outlives translator_.
  void TearDown() override { SetAddressProtocolTranslator(nullptr); }
  Zeb9AddressProtocolTranslator translator_;
  std::unique_ptr<OrvListWidget> list_;
};

// Typed seconds become milliseconds without the fraction: 2.0019 gives 2001, while 0.29 must give
// 290 and not 289. Text that is no number counts as 0.
TEST_F(AddressSetItemTest, TypedTimesAreCutToWholeMillisecondsAndCapped) {
  AddressSetItem* row = Row("Input 1 Level");
  ASSERT_TRUE(row->HasWait());
  const struct {
    const char* typed;
    uint32_t millis;
    const char* shown;
  } cases[] = {
      {"1.5", 1500, "1.50s"},       {"2.0019", 2001, "2.00s"},  // cut toward zero
      {"0.29", 290, "0.29s"},       {"-1", 999990, "999.99s"},  // below 0: the longest wait
      {"2000", 999990, "999.99s"},  {" 3 ", 3000, "3.00s"},
      {"", 0, "0.00s"},             {"abc", 0, "0.00s"},
  };
  // All cases edit the same row. The return value is ignored because neighbours can give the same
  // time, as "" and "abc" both do.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    (void)row->SetFromEditedText(int(AddressSetColumn::kWait), QString::fromLatin1(c.typed));
    EXPECT_EQ(row->GetTarget().wait, c.millis);
    EXPECT_EQ(row->text(int(AddressSetColumn::kWait)), QString::fromLatin1(c.shown));
  }
  // The last case left the wait at 0, so typing 0 is no edit.
  EXPECT_FALSE(row->SetFromEditedText(int(AddressSetColumn::kWait), QStringLiteral("0")));  // unchanged
}

// Case does not matter, and the empty text counts as a beginning too. "x" follows a disabling case
// and must enable the row, so unknown text does not just keep the old state.
TEST_F(AddressSetItemTest, EnabledCellDisablesOnAnyBeginningOfDisabled) {
  AddressSetItem* row = Row("Input 1 Level");
  const struct {
    const char* typed;
    bool enabled;
  } cases[] = {{"dis", false}, {"enabled", true}, {"D", false}, {"x", true}, {"", false}, {"Disabled", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    (void)row->SetFromEditedText(int(AddressSetColumn::kEnabled), QString::fromLatin1(c.typed));
    EXPECT_EQ(row->IsItemEnabled(), c.enabled);
    EXPECT_EQ(row->text(int(AddressSetColumn::kEnabled)), c.enabled ? QStringLiteral("Enabled") : QStringLiteral("Disabled"));
  }
}

TEST_F(AddressSetItemTest, RowsAreColouredByKindAndConflict) {
  ApplyColorScheme(false);
  AddressSetItem* plain = Row("Input 1 Level");
  AddressSetItem* wildcard = Row("Input * Level");
  auto* unknown = new AddressSetItem(nullptr, list_.get());
  // The address is given as a number here, and component -3 must make the row kUnknown.
  unknown->SetFromEntry(IndexedBlockAddressSet(ControlPointAddress(-3)), MixerParameterTarget());
  EXPECT_EQ(plain->GetRowKind(), AddressSetRowKind::kPlain);
  EXPECT_EQ(wildcard->GetRowKind(), AddressSetRowKind::kWildcard);
  EXPECT_EQ(unknown->GetRowKind(), AddressSetRowKind::kUnknown);
  EXPECT_EQ(plain->background(1).color(), QApplication::palette().color(QPalette::Active, QPalette::Base));
  EXPECT_EQ(wildcard->background(1).color(), QColor(200, 255, 255));
  EXPECT_EQ(unknown->background(1).color(), QColor(255, 200, 200));
  EXPECT_EQ(unknown->foreground(1).color(), QColor(Qt::black));
  // The true argument alone turns the plain row the same red as an unknown one; its address is
  // untouched.
  plain->UpdateDisplay(true);
  EXPECT_EQ(plain->background(5).color(), QColor(255, 200, 200));
  // Being disabled outranks the plain kind, and with the argument back to false the marked colour
  // replaces the red.
  plain->SetItemEnabled(false);
  plain->UpdateDisplay(false);
  EXPECT_EQ(plain->GetRowKind(), AddressSetRowKind::kDisabled);
  EXPECT_EQ(plain->background(1).color(), GetMarkedRowColor());
}

TEST_F(AddressSetItemTest, AddressesAreFittedToTheirKindAndShownOneBased) {
  AddressSetItem* row = Row("Input 3-4 Level");
  EXPECT_EQ(row->text(int(AddressSetColumn::kControlPoints)), QStringLiteral("Input 3-4 Level"));
  // Retyping the shown text must parse to the same addresses and so report no change.
  EXPECT_FALSE(row->SetFromEditedText(int(AddressSetColumn::kControlPoints), QStringLiteral("Input 3-4 Level")));
  EXPECT_TRUE(row->IsColumnReadOnly(int(AddressSetColumn::kHandle)));
  EXPECT_FALSE(row->IsColumnReadOnly(int(AddressSetColumn::kWait)));
  // The row was made while the list was editable, so it has to follow the list's present state.
  list_->SetReadOnly(true);
  EXPECT_TRUE(row->IsColumnReadOnly(int(AddressSetColumn::kValue)));
}

TEST_F(AddressSetItemTest, DescendingAddressOrderRunsByChannelFirst) {
  // Inserted in the opposite of the ascending order, so the first sort has to move the rows.
  Row("Input 1 Level");
  Row("Aux 2 Level");
  auto order = [&] {
    std::vector<std::string> texts;
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
      texts.push_back(list_->topLevelItem(i)->text(int(AddressSetColumn::kControlPoints)).toStdString());
    }
    return texts;
  };
  list_->sortItems(int(AddressSetColumn::kControlPoints), Qt::AscendingOrder);
  EXPECT_EQ(order(), (std::vector<std::string>{"Aux 2 Level", "Input 1 Level"}));
  // Qt's item comparison is not passed a direction, so the header is set to descending before the
  // sort, where a comparison can read it.
  list_->header()->setSortIndicator(int(AddressSetColumn::kControlPoints), Qt::DescendingOrder);
  list_->sortItems(int(AddressSetColumn::kControlPoints), Qt::DescendingOrder);
  EXPECT_EQ(order(), (std::vector<std::string>{"Input 1 Level", "Aux 2 Level"}));
}

// Block 1-4 contains 3 but stops short of 5, so only the first pair meets.
TEST_F(AddressSetItemTest, EnabledRowsWithOverlappingBlocksMeet) {
  AddressSetItem* wide = Row("Input 1-4 Level");
  AddressSetItem* inside = Row("Input 3 Level");
  AddressSetItem* apart = Row("Input 5 Level");
  EXPECT_TRUE(wide->Meets(*inside));
  EXPECT_FALSE(wide->Meets(*apart));
  // The blocks still overlap; one disabled row is enough to end the meeting.
  inside->SetItemEnabled(false);
  EXPECT_FALSE(wide->Meets(*inside));
  EXPECT_TRUE(wide->GetDescription().startsWith(QStringLiteral("Input 1-4 Level ")));
  EXPECT_TRUE(wide->GetDescription().contains(QStringLiteral("Wait=0.00s")));
}

}  // namespace
}  // namespace msgkit
