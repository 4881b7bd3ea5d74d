// SelectFilterDialogTest.cpp — a table's select bar: local conditions on the rows, and selections answered by the server.
#include "widgets/SelectFilterDialog.h"

#include "automation/AutomationTestSupport.h"
#include "widgets/OrvTableCellText.h"
#include "widgets/TreeRequestGateway.h"
#include "db/OrvParameterSet.h"
#include "qtsupport/GuiTestSupport.h"
#include "widgets/OrvComboBox.h"
#include "widgets/OrvLineEdit.h"
#include "widgets/OrvTableWidget.h"
#include "widgets/ParameterSetsTableWidget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using autotest::RecordingAutomationGateway;

using TreeGateway = msgkit_test::TreeRequestGateway;

// Builds a node's payload through the set's own SaveToMessage, so the table reads the same layout
// a stored set has. The creation time is in microseconds since 1970 UTC; tests that don't look at
// it leave it at 0.
MessageRef SetNode(const char* name, uint64_t createdMicros = 0) {
  OrvParameterSet set;
  set.SetName(name);
  set.SetCreationTime(createdMicros);
  MessageRef message = GetMessageFromPool();
  EXPECT_EQ(set.SaveToMessage(*message), 0);
  return message;
}

// Gives each test a filled table with ids 1 to 5: Kick Drum, snare, Drum Bus, Vox and Keys. The
// expected id sets in the tests rest on this numbering.
class SelectFilterDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    table_ = std::make_unique<ParameterSetsTableWidget>(&gateway_, nullptr, false, nullptr);
    table_->resize(600, 300);
    table_->InitializeTable();
    gateway_.SetConnected(true);
    table_->NodeUpdatesBegin();
    const char* names[] = {"Kick Drum", "snare", "Drum Bus", "Vox", "Keys"};
    for (int id = 1; id <= 5; ++id) {
      // The last part of the path becomes the row id. Ids start at 1 and the array at 0, so
      // "default/psets/3" is names[2], "Drum Bus".
      table_->NodeDataUpdated(String(("default/psets/" + std::to_string(id)).c_str()), SetNode(names[id - 1]));
    }
    table_->NodeUpdatesDone();
    // Drops what the table requested while being set up, so that tests can index the recorded
    // calls from 0.
    gateway_.Clear();
  }

  void SelectRows(const std::set<int32_t>& ids) {
    OrvTableSelection selection;
    for (int32_t id : ids) ASSERT_EQ(selection.PutValue(id, table_->FindRowItem(id)), 0);
    // With false the given rows replace the old selection instead of joining it; the table-driven
    // tests depend on that to start each row afresh.
    ASSERT_EQ(table_->SelectIds(selection, false), 0);
  }

  // Returned as a sorted set, so comparisons do not depend on the order in which the table keeps
  // its selection.
  std::set<int32_t> Selected() const {
    OrvTableSelection selection;
    table_->GetSelectedItems(selection);
    std::set<int32_t> out;
    for (const auto* e = selection.GetFirstEntry(); e != nullptr; e = e->GetNextEntry()) out.insert(e->GetKey());
    return out;
  }

  // The ids the table highlights, kept apart from the selection itself. After a select operation
  // both must name the same rows.
  std::set<int32_t> Bold() const {
    std::set<int32_t> out;
    const auto& ids = table_->GetHighlightedIds();
    for (const auto* e = ids.GetFirstEntry(); e != nullptr; e = e->GetNextEntry()) out.insert(e->GetKey());
    return out;
  }

  SelectFilterDialog* Bar() {
    EXPECT_EQ(table_->Select(), 0);
    // Yields null if the dialog is missing or of another type, which is why callers assert on the
    // result before using it.
    return qobject_cast<SelectFilterDialog*>(table_->GetSelectDialog());
  }

  // Declared before the table on purpose: members are destroyed in reverse order, so the table
  // goes first and its gateway pointer stays valid until then.
  TreeGateway gateway_;
  std::unique_ptr<ParameterSetsTableWidget> table_;
};

TEST_F(SelectFilterDialogTest, ReadsAsASentenceAboutTheTable) {
  SelectFilterDialog* bar = Bar();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->windowTitle().toStdString(), "Select Control Point Sets In Table");
  EXPECT_EQ(bar->GetColumnCombo()->count(), 7);
  EXPECT_EQ(bar->GetColumnCombo()->itemText(1).toStdString(), "Name");
  EXPECT_EQ(bar->GetMatchModeCombo()->count(), 7);
  EXPECT_EQ(bar->GetMatchModeCombo()->itemText(6).toStdString(), "Matching");
  // Asking again must reuse the existing bar instead of adding a second child dialog.
  EXPECT_EQ(table_->Select(), 0);
  EXPECT_EQ(table_->findChildren<SelectFilterDialog*>().size(), 1) << "made once";
}

TEST_F(SelectFilterDialogTest, SelectsTheRowsMeetingTheCondition) {
  struct Row {
    const char* name;
    std::set<int32_t> before;
    // Index in the mode combo: 0 replaces the selection, 1 adds the matching rows, 2 takes them
    // out.
    int selectMode;
    int column;  // -1: every column
    bool negate;
    TableMatchMode match;
    const char* pattern;
    std::set<int32_t> after;
  };
  const Row rows[] = {
      {"ContainingIgnoresCase", {4}, 0, 1, false, TableMatchMode::kContaining, " drum ", {1, 3}},
      {"DeselectKeepsTheOthers", {1, 2, 3, 4}, 2, 1, false, TableMatchMode::kContaining, "DRUM", {2, 4}},
      {"SelectMoreAdds", {5}, 1, 1, false, TableMatchMode::kStartingWith, "s", {2, 5}},
      {"EndingWith", {}, 0, 1, false, TableMatchMode::kEndingWith, "BUS", {3}},
      {"IsNotEqualToId", {}, 0, 0, true, TableMatchMode::kEqualTo, "5", {1, 2, 3, 4}},
      {"GreaterThanId", {}, 0, 0, false, TableMatchMode::kGreaterThan, "3", {4, 5}},
      {"LessThanNameIgnoresCase", {}, 0, 1, false, TableMatchMode::kLessThan, "l", {1, 3, 5}},
      {"MatchingWholeCell", {}, 0, 1, false, TableMatchMode::kMatching, "k*m", {1}},
      {"MatchingBrackets", {}, 0, 1, false, TableMatchMode::kMatching, "[kv]??", {4}},
      {"EveryColumn", {}, 0, -1, false, TableMatchMode::kContaining, "5", {5}},
      {"NothingMatches", {1}, 0, 1, false, TableMatchMode::kEqualTo, "Hats", {}},
  };
  SelectFilterDialog* bar = Bar();
  ASSERT_NE(bar, nullptr);
  // All rows share one bar, so each row sets every control; a setting left out would carry over
  // from the row before.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SelectRows(row.before);
    bar->GetSelectModeCombo()->setCurrentIndex(row.selectMode);
    bar->GetColumnCombo()->setCurrentIndex(row.column);
    bar->GetNegationCombo()->setCurrentIndex(row.negate ? 1 : 0);
    // The enum value serves as the combo index, so the order of TableMatchMode and that of the
    // combo's items must stay the same.
    bar->GetMatchModeCombo()->setCurrentIndex(int(row.match));
    bar->GetPatternEdit()->setText(QString::fromUtf8(row.pattern));
    table_->DoSelectOperation();
    EXPECT_EQ(Selected(), row.after);
    EXPECT_EQ(Bold(), row.after);
  }
}

TEST_F(SelectFilterDialogTest, GreaterThanADateSelectsTheLaterCreations) {
  constexpr uint64_t kNewYear2024Micros = 1704067200ull * 1000000;  // 2024/01/01 00:00:00 UTC
  // The ull suffix forces 64-bit arithmetic: a day is 86,400,000,000 microseconds, too much for a
  // 32-bit int.
  constexpr uint64_t kDayMicros = 86400ull * 1000000;
  // Sends rows 1 and 2 again with creation times a day apart. Rows 3 to 5 keep time 0 and must not
  // count as later.
  table_->NodeUpdatesBegin();
  table_->NodeDataUpdated("default/psets/1", SetNode("Kick Drum", kNewYear2024Micros));
  table_->NodeDataUpdated("default/psets/2", SetNode("snare", kNewYear2024Micros + kDayMicros));
  table_->NodeUpdatesDone();
  SelectFilterDialog* bar = Bar();
  ASSERT_NE(bar, nullptr);
  bar->GetColumnCombo()->setCurrentIndex(kTableColumnCreated);
  bar->GetMatchModeCombo()->setCurrentIndex(int(TableMatchMode::kGreaterThan));
  // In a zone 9 hours ahead of UTC, noon is 03:00 UTC: still after set 1 at 00:00 and before set 2
  // a day later.
  bar->GetPatternEdit()->setText("2024/01/01 12:00:00");  // noon: any zone within 12 hours of UTC
  table_->DoSelectOperation();
  EXPECT_EQ(Selected(), (std::set<int32_t>{2}));
}

TEST_F(SelectFilterDialogTest, DoItSelectsAndHidesTheBar) {
  SelectFilterDialog* bar = Bar();
  ASSERT_NE(bar, nullptr);
  bar->GetColumnCombo()->setCurrentIndex(1);
  bar->GetMatchModeCombo()->setCurrentIndex(int(TableMatchMode::kContaining));
  // Of the five names only "Vox" contains an "o".
  bar->GetPatternEdit()->setText("o");
  bar->GetDoItButton()->click();
  EXPECT_EQ(Selected(), (std::set<int32_t>{4}));
  EXPECT_FALSE(bar->isVisible());
}

TEST_F(SelectFilterDialogTest, ServerSideSelectionAsksForTheFilteredTree) {
  const QueryFilterRef filter(NewObject<WhatCodeQueryFilter>(MakeTypeCode("abcd")));
  // The mode, here 2, travels as the suffix of the tree id, "CE_DSO_2", so the reply itself can
  // tell how to apply it. The last argument asks for the nodes that do not pass the filter.
  ASSERT_EQ(RequestFilteredTableTree(table_.get(), "CE_DSO", filter, 2, &gateway_, "default/psets/*", false), 0);
  ASSERT_EQ(RequestFilteredTableTree(table_.get(), "CE_DSO", filter, 0, &gateway_, "default/psets/*", true), 0);
  // Without a filter the request is refused with -1 and nothing is sent, which the count of two
  // calls below confirms.
  EXPECT_EQ(RequestFilteredTableTree(table_.get(), "CE_DSO", QueryFilterRef(), 0, &gateway_, "default/psets/*", false),
            -1);
  ASSERT_EQ(gateway_.calls.size(), 2u);
  EXPECT_EQ(gateway_.calls[0].rfind("Tree CE_DSO_2 depth=0 default/psets/*:", 0), 0u) << gateway_.calls[0];
  EXPECT_EQ(gateway_.calls[1].rfind("Tree CE_DSO_0 depth=0 default/psets/*:", 0), 0u) << gateway_.calls[1];
  EXPECT_EQ(gateway_.subscribers[0], static_cast<IUpdateGatewaySubscriber*>(table_.get()));
  ASSERT_EQ(gateway_.treeFilters.size(), 2u);
  EXPECT_EQ(gateway_.treeFilters[0].GetItem(), filter.GetItem());
  // Negation wraps the filter in a NAND with a single child, which is a plain NOT. The child is
  // the caller's filter object itself, not a copy.
  const auto* negated = dynamic_cast<const NandNotQueryFilter*>(gateway_.treeFilters[1].GetItem());
  ASSERT_NE(negated, nullptr);
  ASSERT_EQ(negated->Children().GetNumItems(), 1u);
  EXPECT_EQ(negated->Children()[0].GetItem(), filter.GetItem());
}

TEST_F(SelectFilterDialogTest, TreeReplySelectsByTheModeInItsId) {
  struct Row {
    const char* name;
    const char* treeId;
    std::vector<const char*> nodes;
    std::set<int32_t> after;
  };
  // Each row starts from {1, 2}. A node named "I4" counts as id 4, and nodes outside the table's
  // folder are skipped. Removing 4, which is not selected, changes nothing, so TwoRemoves leaves
  // {1}. An id without a digit works like mode 0.
  const Row rows[] = {
      {"ZeroReplaces", "CE_DSO_0", {"default/psets/3", "default/psets/I4", "default/cues/1"}, {3, 4}},
      {"OneAdds", "CE_DSO_1", {"default/psets/5"}, {1, 2, 5}},
      {"TwoRemoves", "CE_DSO_2", {"default/psets/2", "default/psets/4"}, {1}},
      {"NoDigitReplaces", "select", {"default/psets/1"}, {1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SelectRows({1, 2});
    MessageRef reply = GetMessageFromPool();
    for (const char* node : row.nodes) ASSERT_EQ(reply->AppendMessage(node, GetMessageFromPool()), 0);
    ApplyTreeSelection(table_.get(), row.treeId, reply);
    EXPECT_EQ(Selected(), row.after);
  }
}

TEST_F(SelectFilterDialogTest, EscapeHidesAndReturnRunsTheActiveBar) {
  SelectFilterDialog* bar = Bar();
  ASSERT_NE(bar, nullptr);
  QApplication::setActiveWindow(bar);
  // The keys are meant for the active bar, so on a platform that cannot activate it the test could
  // show nothing.
  if (!bar->isActiveWindow()) GTEST_SKIP() << "this platform does not activate windows";
  bar->GetColumnCombo()->setCurrentIndex(1);
  bar->GetMatchModeCombo()->setCurrentIndex(int(TableMatchMode::kEqualTo));
  bar->GetPatternEdit()->setText("vox");
  QTest::keyClick(bar->GetPatternEdit(), Qt::Key_Return);
  // Waits instead of checking at once, so the bar may also hide a little after the key press;
  // Escape below has to take effect immediately.
  EXPECT_TRUE(msgkit_test::WaitUntilTrue([&] { return !bar->isVisible(); }));
  EXPECT_EQ(Selected(), (std::set<int32_t>{4}));
  EXPECT_EQ(table_->Select(), 0);
  QApplication::setActiveWindow(bar);
  QTest::keyClick(bar->GetPatternEdit(), Qt::Key_Escape);
  EXPECT_FALSE(bar->isVisible());
}

}  // namespace
}  // namespace msgkit
