// ProjectTablesWidgetTest.cpp — the index-sets and subcue-type tables: columns, cell texts and edits, sorting, choices and commands.
#include "widgets/ChannelSetsTableWidget.h"
#include "widgets/SubcueTypeHeadersTableWidget.h"

#include "controlpoints/AddressProtocolTranslator.h"
#include "controlpoints/FrameAddressProtocolTranslator.h"
#include "db/OrvChannelSet.h"
#include "db/OrvSubcueTypeHeader.h"
#include "qtsupport/GuiTestSupport.h"
#include "util/IClipboardTarget.h"
#include "widgets/OrvTableTestSupport.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msgkit {
namespace {

using tabletest::PolicyGateway;

// Tests two table widgets, one for index sets and one for subcue types, without a server. The two
// message builders save objects into messages, and Batch() feeds them to the table as node
// updates, the way rows would arrive. The fixture template is shared by both kinds and installs
// the global address translator before the table exists. Tests then read cells through the model,
// or edit and issue commands and inspect what the gateway recorded.
MessageRef IndexSetMessage(const char* name, const ControlPointAddress& type, const char* defaults = "*") {
  OrvChannelSet set;
  set.SetName(name);
  set.SetIndexType(type);
  EXPECT_EQ(set.GetDefaultIndices().SetFromString(defaults, true), 0);
  MessageRef message = GetMessageFromPool();
  EXPECT_EQ(set.SaveToMessage(*message), 0);
  return message;
}

MessageRef SubcueTypeMessage(const char* name, const char* category, float order) {
  OrvSubcueTypeHeader header;
  header.SetName(name);
  header.SetCategory(category);
  header.SetDisplayOrder(order);
  MessageRef message = GetMessageFromPool();
  EXPECT_EQ(header.SaveToMessage(*message), 0);
  return message;
}

/// A table of either kind on a recording gateway, fed one batch at a time.
template <typename Table>
class ProjectTableFixture : public ::testing::Test {
 protected:
  // The order counts: the translator must be in place before cells print, and the connection and
  // root node come after InitializeTable(). The last Clear() drops the calls made by this
  // start-up, so a test that counts calls sees its own.
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    SetAddressProtocolTranslator(&translator_);  // index types print by name, as in the program
    table_ = std::make_unique<Table>(&gateway_, nullptr, false, nullptr);
    table_->InitializeTable();
    gateway_.SetConnected(true);
    Batch({{"default", ServerRoot()}});
    gateway_.Clear();
  }

  // The table goes first, while the translator and gateway it uses still exist. The global pointer
  // is then reset, because translator_ dies with the fixture and would leave it dangling.
  void TearDown() override {
    table_.reset();
    SetAddressProtocolTranslator(nullptr);
  }

  // Gives the root node a nonzero server id, which the table receives in its first batch.
  static MessageRef ServerRoot() {
    MessageRef root = GetMessageFromPool();
    EXPECT_EQ(root->AppendInt64("serverid", 77), 0);
    return root;
  }

  // The begin and done calls bracket the updates so the table takes them as one group. The last
  // part of a path is the row id, so default/csets/4 becomes row 4.
  void Batch(const std::vector<std::pair<std::string, MessageRef>>& updates) {
    table_->NodeUpdatesBegin();
    for (const auto& [path, data] : updates) table_->NodeDataUpdated(String(path.c_str()), data);
    table_->NodeUpdatesDone();
  }

  // Converts the id to its present row first, so the result stays right after a sort. The row must
  // exist.
  QString Cell(int32_t id, int32_t column) const {
    return table_->GetModel()->data(table_->GetModel()->index(table_->GetRowOfId(id), column), Qt::DisplayRole).toString();
  }

  std::vector<QString> Titles() const {
    std::vector<QString> titles;
    for (int32_t column = 0; column < table_->GetNumColumns(); ++column) {
      titles.push_back(table_->GetModel()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
    }
    return titles;
  }

  // Sorts ascending and returns the ids in row order, so an expected list reads from the top row
  // down.
  std::vector<int32_t> SortedBy(int32_t column) {
    (void)table_->SortBy(column, true);
    return table_->GetRowIds();
  }

  // A failed ASSERT here leaves this helper but not the test that called it, so the caller would
  // go on with the old selection.
  void SelectAll() {
    OrvTableSelection all;
    for (int32_t id : table_->GetRowIds()) (void)all.PutValue(id, table_->FindRowItem(id));
    ASSERT_EQ(table_->SelectIds(all, false), 0);
  }

  std::vector<QString> MenuTexts(QMenu* menu) const {
    std::vector<QString> texts;
    for (QAction* action : menu->actions()) texts.push_back(action->text());
    return texts;
  }

  const Zeb9AddressProtocolTranslator translator_;
  PolicyGateway gateway_;
  std::unique_ptr<Table> table_;
};

using ChannelSetsTableTest = ProjectTableFixture<ChannelSetsTableWidget>;
using SubcueTypeTableTest = ProjectTableFixture<SubcueTypeHeadersTableWidget>;
using CS = ChannelSetsTableWidget;
using ST = SubcueTypeHeadersTableWidget;

TEST_F(ChannelSetsTableTest, ColumnsTitlesVisibilityAndResizeModes) {
  EXPECT_EQ(Titles(), (std::vector<QString>{"ID #", "Name", "Index Type", "Default Indices", "Allowed Indices", "Comment",
                                            "Created", "Modified", "Locked"}));
  // Both lists are indexed by column number and must keep the order of the titles above. The two
  // hidden columns, 6 and 7, are Created and Modified.
  const std::vector<bool> hidden = {false, false, false, false, false, false, true, true, false};
  const std::vector<QHeaderView::ResizeMode> modes = {
      QHeaderView::ResizeToContents, QHeaderView::Stretch,     QHeaderView::Stretch,
      QHeaderView::Stretch,          QHeaderView::Stretch,     QHeaderView::Stretch,
      QHeaderView::Interactive,      QHeaderView::Interactive, QHeaderView::ResizeToContents};
  for (int32_t column = 0; column < CS::kNumColumns; ++column) {
    SCOPED_TRACE(column);
    EXPECT_EQ(table_->isColumnHidden(column), hidden[size_t(column)]);
    EXPECT_EQ(table_->horizontalHeader()->sectionResizeMode(column), modes[size_t(column)]);
  }
  EXPECT_EQ(table_->GetColumnAlignment(CS::kDefaultIndices), Qt::AlignRight);
  EXPECT_EQ(table_->GetColumnAlignment(CS::kIndexType), Qt::AlignLeft);
  EXPECT_TRUE(table_->IsLockedColumn(CS::kLocked));
  EXPECT_FALSE(table_->IsLockedColumn(kTableColumnLocked));  // standard 6 is "Created" here
}

TEST_F(ChannelSetsTableTest, NewSetIsNamedByTheServerAndShowsUnknownAndStars) {
  // The table hands over a bare pointer, and the test takes ownership of it.
  std::unique_ptr<OrvDBObject> fresh(table_->CreateObject());
  QString text;
  table_->GetCellText(text, CS::kIndexType, 1, fresh.get());
  EXPECT_EQ(text, "Unknown");
  table_->GetCellText(text, CS::kDefaultIndices, 1, fresh.get());
  EXPECT_EQ(text, "*");
  table_->GetCellText(text, CS::kAllowedIndices, 1, fresh.get());
  EXPECT_EQ(text, "*");

  table_->NewItemRequested();
  ASSERT_EQ(gateway_.Calls("Set ").size(), 1u);
  // rfind() with position 0 is a prefix test. The path ends at the slash with no id after it,
  // which leaves the numbering to the server.
  EXPECT_EQ(gateway_.Calls("Set ")[0].rfind("Set default/csets/ ", 0), 0u) << gateway_.Calls("Set ")[0];
  EXPECT_EQ(table_->GetAutoEditColumn(), CS::kName);
}

TEST_F(ChannelSetsTableTest, TypedIndicesAndTypesBecomeFields) {
  struct Row {
    const char* name;
    int32_t column;
    const char* typed;
    const char* shown;
  };
  // The two range columns keep their text apart from the case of None, and a type name may have
  // blanks around it. Type text that gives no valid address, including one whose first code is 0,
  // leaves the type as it was.
  const Row rows[] = {
      {"RangeOneBased", CS::kDefaultIndices, "1-8", "1-8"},
      {"NoneMarker", CS::kDefaultIndices, "none", "None"},
      {"StarIsAll", CS::kAllowedIndices, "*", "*"},
      {"ListOfRanges", CS::kAllowedIndices, "1,3-4", "1,3-4"},
      {"TypeByName", CS::kIndexType, "  Aux EQ ", "Aux EQ"},
      {"ZeroFirstKeepsType", CS::kIndexType, "0 5", "Input"},
      {"GarbageKeepsType", CS::kIndexType, "not an address", "Input"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OrvChannelSet set;
    // Starting from a known type, shown as Input, makes an unchanged type visible in the last two
    // rows.
    set.SetIndexType(ControlPointAddress(-114));
    // The call returns 0 even for type text it does not accept, so the return value does not tell
    // whether the type changed.
    ASSERT_EQ(table_->SetCellFromText(row.column, set, row.typed), 0);
    QString text;
    table_->GetCellText(text, row.column, 1, &set);
    EXPECT_EQ(text, row.shown);
  }
  OrvChannelSet set;
  ASSERT_EQ(table_->SetCellFromText(CS::kDefaultIndices, set, "1-8"), 0);
  ASSERT_EQ(set.GetDefaultIndices().GetNumRanges(), 1u);  // stored zero-based
  // Typed numbers count from one and stored ones from zero, so 1-8 becomes the single range 0 to
  // 7.
  EXPECT_EQ(set.GetDefaultIndices().GetSmallestFirst(-1), 0);
  EXPECT_EQ(set.GetDefaultIndices().GetLargestLast(-1), 7);
}

TEST_F(ChannelSetsTableTest, IndexTypeSortsByComponentCodesNotText) {
  Batch({{"default/csets/1", IndexSetMessage("out", ControlPointAddress(-113))},
         {"default/csets/2", IndexSetMessage("in", ControlPointAddress(-114))},
         {"default/csets/3", IndexSetMessage("delay", ControlPointAddress(-114, -53))},
         {"default/csets/4", IndexSetMessage("eq", ControlPointAddress(-114, -84))}});
  // Codes compare from the first one on, smaller first. Rows 4, 3 and 2 share -114 and come before
  // -113; among them -84 precedes -53, and the address without a second code comes last. By text,
  // Input would stand before Input EQ, so row 2 would precede row 4.
  EXPECT_EQ(SortedBy(CS::kIndexType), (std::vector<int32_t>{4, 3, 2, 1}));
  EXPECT_EQ(Cell(4, CS::kIndexType), "Input EQ");
}

TEST_F(ChannelSetsTableTest, RangeColumnsSortByTheirShownTextIgnoringCase) {
  Batch({{"default/csets/1", IndexSetMessage("a", ControlPointAddress(-114), "2")},
         {"default/csets/2", IndexSetMessage("b", ControlPointAddress(-114), "none")},
         {"default/csets/3", IndexSetMessage("c", ControlPointAddress(-114), "10-12")}});
  // Comparing numbers would put 2 ahead of 10-12, so this order shows that the text decides.
  EXPECT_EQ(SortedBy(CS::kDefaultIndices), (std::vector<int32_t>{3, 1, 2}));  // "10-12" < "2" < "None"
}

TEST_F(ChannelSetsTableTest, IndexTypePopupOffersEveryTypeAndMarksTheCurrentOne) {
  Batch({{"default/csets/1", IndexSetMessage("aux eq", ControlPointAddress(-112, -84))},
         {"default/csets/2", IndexSetMessage("unknown", ControlPointAddress(-1))}});
  std::vector<std::pair<String, QString>> choices;
  // Neither check below expects -2, so a call that failed to write the index would be noticed.
  int32_t current = -2;
  OrvTableSelection first;
  (void)first.PutValue(1, table_->FindRowItem(1));
  ASSERT_EQ(table_->GetCellChoices(first, CS::kIndexType, choices, current, QPoint()), 0);
  ASSERT_EQ(choices.size(), 24u);
  EXPECT_STREQ(choices[0].first.Cstr(), "Input");
  EXPECT_STREQ(choices[8].first.Cstr(), "Reelix Channel");
  EXPECT_STREQ(choices[23].first.Cstr(), "PageGroup");
  // The index counts from zero in the list of 24, and the check after it reads the same entry back
  // by name.
  EXPECT_EQ(current, 12);
  EXPECT_STREQ(choices[size_t(current)].first.Cstr(), "Aux EQ");

  OrvTableSelection unknown;
  (void)unknown.PutValue(2, table_->FindRowItem(2));
  ASSERT_EQ(table_->GetCellChoices(unknown, CS::kIndexType, choices, current, QPoint()), 0);
  // A type that is not in the list still gives choices and a return of 0, with -1 as the current
  // index. A column without choices is different: there the call itself returns -1.
  EXPECT_EQ(current, -1);
  EXPECT_EQ(table_->GetCellChoices(unknown, CS::kName, choices, current, QPoint()), -1);
}

TEST_F(ChannelSetsTableTest, DeleteAsksForAReferenceCheckAndNoEnableOrDisableIsOffered) {
  Batch({{"default/csets/1", IndexSetMessage("a", ControlPointAddress(-114))}});
  SelectAll();
  uint32_t selected = 0, marked = 0;
  const uint32_t flags = table_->GetEditOperationFlags(selected, marked);
  // This table has no Enabled column, and the two matching commands are withheld even with a row
  // selected.
  EXPECT_EQ(flags & (kEditEnable | kEditDisable), 0u);
  EXPECT_NE(flags & kEditDelete, 0u);
  ASSERT_EQ(table_->Delete(false), 0);
  // Delete first sends one message that asks for references to be checked in csets, so the row is
  // not simply removed.
  ASSERT_EQ(gateway_.messages.size(), 1u);
  String text;
  ASSERT_EQ(gateway_.messages[0]->ReadString("checkrefs", text), 0);
  EXPECT_STREQ(text.Cstr(), "csets");
}

TEST_F(ChannelSetsTableTest, ContextMenuIsEmptyWhenReadOnly) {
  // The empty text is the separator, which is an action without a label.
  EXPECT_EQ(MenuTexts(table_->CreateContextMenu()),
            (std::vector<QString>{"&New Set", "&Duplicate Set", "", "&Delete Set"}));
  // The third constructor argument makes the table read-only. A menu object must still come back,
  // since MenuTexts() dereferences it, but it holds no actions.
  ChannelSetsTableWidget readOnly(&gateway_, nullptr, true, nullptr);
  EXPECT_TRUE(MenuTexts(readOnly.CreateContextMenu()).empty());
}

TEST_F(SubcueTypeTableTest, ColumnsAndDisplayOrderTexts) {
  EXPECT_EQ(Titles(), (std::vector<QString>{"ID #", "Name", "Category", "Display Order", "Comment", "Created",
                                            "Modified", "Enabled", "Locked"}));
  Batch({{"default/stypes/1", SubcueTypeMessage("a", "Inputs", 1.5f)},
         {"default/stypes/2", SubcueTypeMessage("b", "Inputs", 2.0f)},
         {"default/stypes/3", SubcueTypeMessage("c", "Outputs", 10.0f)}});
  // Whole numbers print without a decimal point and fractions keep theirs, so 2.0 shows as 2.
  EXPECT_EQ(Cell(1, ST::kDisplayOrder), "1.5");
  EXPECT_EQ(Cell(2, ST::kDisplayOrder), "2");
  EXPECT_EQ(Cell(3, ST::kCategory), "Outputs");
  EXPECT_EQ(Cell(3, ST::kEnabled), "Enabled");
  // The values 1.5, 2 and 10 sort as numbers. As text, 10 would come before 2 and the order would
  // be 1, 3, 2.
  EXPECT_EQ(SortedBy(ST::kDisplayOrder), (std::vector<int32_t>{1, 2, 3}));
  (void)table_->SortBy(ST::kDisplayOrder, false);
  EXPECT_EQ(table_->GetRowIds(), (std::vector<int32_t>{3, 2, 1}));
  EXPECT_EQ(table_->horizontalHeader()->sectionResizeMode(ST::kDisplayOrder), QHeaderView::ResizeToContents);
  EXPECT_EQ(table_->horizontalHeader()->sectionResizeMode(ST::kCategory), QHeaderView::Stretch);
}

TEST_F(SubcueTypeTableTest, TypedDisplayOrderAndCategory) {
  struct Row {
    const char* name;
    const char* typed;
    float order;
  };
  // The number at the start of the text counts and the rest is dropped, so 4x gives 4. Text
  // without a number, or no text, gives 0.
  const Row rows[] = {{"Plain", "3", 3.0f},      {"Signed", "-2.5", -2.5f}, {"LeadingPoint", ".5", 0.5f},
                      {"TrailingText", "4x", 4.0f}, {"NoNumber", "abc", 0.0f}, {"Empty", "", 0.0f}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OrvSubcueTypeHeader header;
    // The preset 9 shows that text without a number really writes 0 and does not leave the old
    // order in place.
    header.SetDisplayOrder(9.0f);
    ASSERT_EQ(table_->SetCellFromText(ST::kDisplayOrder, header, row.typed), 0);
    EXPECT_FLOAT_EQ(header.GetDisplayOrder(), row.order);
  }
  OrvSubcueTypeHeader header;
  ASSERT_EQ(table_->SetCellFromText(ST::kCategory, header, QString::fromUtf8("Lights & Sound")), 0);
  EXPECT_STREQ(header.GetCategory().Cstr(), "Lights & Sound");
}

TEST_F(SubcueTypeTableTest, CategoryChoicesAreDistinctSortedAndShowAmpersands) {
  Batch({{"default/stypes/1", SubcueTypeMessage("a", "Lights", 1)},
         {"default/stypes/2", SubcueTypeMessage("b", "Lights", 2)},
         {"default/stypes/3", SubcueTypeMessage("c", "FX & Delay", 3)}});
  // The choices come from the categories of the whole table, while the pressed row decides which
  // one is current.
  OrvTableSelection pressed;
  (void)pressed.PutValue(2, table_->FindRowItem(2));
  std::vector<std::pair<String, QString>> choices;
  int32_t current = -1;
  ASSERT_EQ(table_->GetCellChoices(pressed, ST::kCategory, choices, current, QPoint()), 0);
  ASSERT_EQ(choices.size(), 2u);
  EXPECT_STREQ(choices[0].first.Cstr(), "FX & Delay");
  // The first member keeps the plain category, and the second is the label. Qt takes a single
  // ampersand in a menu label as a shortcut mark, so it is doubled to be shown.
  EXPECT_EQ(choices[0].second, "FX && Delay");
  EXPECT_STREQ(choices[1].first.Cstr(), "Lights");
  // Row 2 is in Lights, which comes after FX & Delay in sorted order and so has index 1.
  EXPECT_EQ(current, 1);
}

TEST_F(SubcueTypeTableTest, NewTypeSendsHeaderAndEmptyDataInOneBatch) {
  table_->NewItemRequested();
  std::vector<std::string> batchCalls;
  for (const std::string& call : gateway_.calls) {
    // Other gateway calls are left out, so the checks on the first and last entry see just the
    // batch borders and the sets.
    if (call.rfind("BeginBatch", 0) == 0 || call.rfind("EndBatch", 0) == 0 || call.rfind("Set ", 0) == 0) {
      batchCalls.push_back(call);
    }
  }
  // Four is the least possible: a begin, two sets and an end. The check also guards front() and
  // back() against an empty vector.
  ASSERT_GE(batchCalls.size(), 4u);
  EXPECT_EQ(batchCalls.front(), "BeginBatch Create Subcue Type");
  EXPECT_EQ(batchCalls.back(), "EndBatch");
  const std::vector<std::string> sets = gateway_.Calls("Set ");
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0].rfind("Set default/stypes/ ", 0), 0u) << sets[0];
  // The new type has no number yet when the batch goes out, so the data node names its parent with
  // a placeholder. That works only after the header has been set, hence the fixed order of the two
  // sets.
  EXPECT_EQ(sets[1].rfind("Set default/stypes/%lgid=default_stypes%/stdata ", 0), 0u) << sets[1];
  // A depth of 0 shows that each batch begun was also ended.
  EXPECT_EQ(gateway_.batchDepth, 0);
}

TEST_F(SubcueTypeTableTest, ContextMenuAndPrivilege) {
  EXPECT_EQ(MenuTexts(table_->CreateContextMenu()),
            (std::vector<QString>{"&New Type", "&Duplicate Type", "", "&Delete Type"}));
  EXPECT_EQ(table_->GetEditPrivilege(), 27);
  // A type has an stdata node below its header, so a copy has to take the whole tree and not just
  // the row's own fields.
  EXPECT_TRUE(table_->UsesServerCopy());
}

}  // namespace
}  // namespace msgkit
