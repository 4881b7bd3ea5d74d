// CueLibraryTableWidgetTest.cpp — the cue library's columns, recall rules, channel painter and channel drags.
#include "windows/cues/CueLibraryTableWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/Config.h"
#include "controlpoints/ControlPointValue.h"
#include "controlpoints/DoubleMapping.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "controlpoints/RecordingGateway.h"
#include "db/OrvCue.h"
#include "db/OrvSubcueEntry.h"
#include "qtsupport/SV4DragDropHeader.h"
#include "util/SingleAddressSubscriber.h"
#include "widgets/OrvComboBox.h"
#include "widgets/OrvLineEdit.h"
#include "widgets/OrvTableCellText.h"
#include "widgets/OrvTableTestSupport.h"
#include "widgets/ReferencesMenu.h"
#include "widgets/SelectFilterDialog.h"

#include <QAction>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QMenu>

#include <gtest/gtest.h>

#include <map>

namespace msgkit {
namespace {


// Builds the data of a cue node by saving an OrvCue, so the field layout is the one the table
// loads. The use count is no part of the saved cue and is added by hand.
MessageRef CueMessage(const char* name, bool overlap, int32_t useCount, const char* channels, bool locked = false) {
  OrvCue cue;
  cue.SetName(name);
  cue.SetFlags(overlap ? OrvCue::kFlagOverlap : 0);
  cue.SetChannelAssignments(channels);
  cue.SetLocked(locked);
  MessageRef message = GetMessageFromPool();
  EXPECT_EQ(cue.SaveToMessage(*message), 0);
  // A count of 0 leaves the field out, so cue 3 of the fixture also covers a message without
  // "o_uc".
  if (useCount != 0) EXPECT_EQ(message->AppendInt32("o_uc", useCount), 0);
  return message;
}

/// Keeps what each node write carried.
class WritesGateway : public tabletest::PolicyGateway {
 public:
  struct Write {
    std::string path;
    MessageRef data;
  };
  // Filled in call order. The gateway's Clear() does not empty it, so a test that starts over must
  // clear both.
  std::vector<Write> writes;
  // Records the write first and then lets the base class handle it, so a write is kept whatever
  // result the base returns.
  [[nodiscard]] int32_t SetNodeData(const String& path, const MessageRef& data, uint32_t flags, const char* position,
                                    const char* ownerKey) override {
    writes.push_back({path.Cstr(), data});
    return PolicyGateway::SetNodeData(path, data, flags, position, ownerKey);
  }
};

// Fixture with a recording gateway and three cues whose differences the tests rely on: cue 1
// overlaps, has 3 references and two channels; cue 2 does not overlap, has 12 references and holds
// channel 256 twice; cue 3 overlaps, is locked and has neither references nor channels. The units
// are set by hand, four slots for unit 0 and two for unit 1, so that pixel positions are known.
class CueLibraryTableFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    table_ = std::make_unique<CueLibraryTableWidget>(&gateway_, &host_, nullptr);
    table_->resize(900, 300);
    table_->InitializeTable();
    gateway_.SetConnected(true);
    MessageRef root = GetMessageFromPool();
    ASSERT_EQ(root->AppendInt64("serverid", 77), 0);
    Batch({{"default", root},
           {"default/cues/1", CueMessage("Intro", true, 3, ",0:1,1:1")},
           {"default/cues/2", CueMessage("Verse", false, 12, ",256:1,256:1")},
           {"default/cues/3", CueMessage("Bows", true, 0, "", true)}});
    table_->GetPainter().SetChannelsPerUnit({{0, 4}, {1, 2}});
    // The slot width comes from the font, and the positions SlotX computes are multiples of it, so
    // it must be measured before a test asks for one.
    table_->GetPainter().MeasureCellWidth(table_->font());
    // Drops the calls recorded during the setup, so a test counts just its own.
    gateway_.Clear();
  }

  // Delivers the nodes between one begin and one done call, as a single batch of updates.
  void Batch(const std::vector<std::pair<std::string, MessageRef>>& updates) {
    table_->NodeUpdatesBegin();
    for (const auto& [path, data] : updates) table_->NodeDataUpdated(String(path.c_str()), data);
    table_->NodeUpdatesDone();
  }

  std::string Cell(int32_t id, int32_t column) const {
    // The row is looked up by cue id, so the result does not depend on how the table is sorted.
    const QModelIndex index = table_->GetModel()->index(table_->GetRowOfId(id), column);
    return table_->GetModel()->data(index, Qt::DisplayRole).toString().toStdString();
  }
  std::string Title(int32_t column) const {
    QString title;
    table_->GetColumnTitle(title, column);
    return title.toStdString();
  }
  /// x at the middle of the slot of `channel` in unit `unit`.
  int32_t SlotX(int32_t unit, int32_t channel) const {
    const int32_t width = table_->GetPainter().GetCellWidth();
    // Unit 1 starts after the four slots of unit 0, so SlotX(1, 0) is 4 * width + width / 2. The
    // channel is not checked against the unit's size: SlotX(1, 5) lies in slot 9, past the six
    // that exist, which a drop test uses on purpose.
    return ((unit == 0 ? 0 : 4) + channel) * width + width / 2;
  }

  // The gateways come before table_, which keeps pointers to them, so the table is destroyed
  // first.
  WritesGateway gateway_;
  tabletest::PolicyGateway host_;
  std::unique_ptr<CueLibraryTableWidget> table_;
};

// The text is a run of ",channel:count" pairs. A repeated channel adds up, so ",3:1,3:1" gives 3 a
// count of 2, and a comma is accepted in place of the colon. Input that cannot be read ends the
// parse but keeps the pairs before it.
TEST(TapxChannelAssignmentsTest, ParsesPairsAndAddsRepeatedChannels) {
  struct Case {
    const char* text;
    std::map<int32_t, int32_t> expected;
  } cases[] = {
      {"", {}},
      {",1:1,257:1", {{1, 1}, {257, 1}}},
      {",3:1,3:1", {{3, 2}}},
      {",3,1,4:2", {{3, 1}, {4, 2}}},
      {",5:1,x:1", {{5, 1}}},                   // junk ends the parse
      {",5:1,99999999999:1", {{5, 1}}},         // past int32: not a channel
      {",7", {}},                               // a channel without a count
  };
  for (const Case& c : cases) {
    // A new map for each case, so no counts from the case before can enter the comparison.
    std::map<int32_t, int32_t> out;
    ParseChannelAssignments(c.text, out);
    EXPECT_EQ(out, c.expected) << c.text;
  }
}

// Units are laid out by ascending unit number, not in the order given: unit 0 takes slots 0 to 2
// and unit 2 takes slots 3 and 4. The answer is unit * 256 + index within the unit, so slot 4 is 2
// * 256 + 1 = 513.
TEST(TapxChannelPainterTest, ChannelAtPositionWalksUnitsInOrder) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  TapxChannelPainter painter;
  EXPECT_EQ(painter.ChannelAtPosition(0, nullptr), -1);  // not measured, no units
  painter.SetChannelsPerUnit({{2, 2}, {0, 3}});
  painter.MeasureCellWidth(QFont());
  const int32_t w = painter.GetCellWidth();
  // The width is that of two digits plus 8, so a value above 8 shows that the font really was
  // measured.
  ASSERT_GT(w, 8);
  EXPECT_EQ(painter.GetTotalChannels(), 5);
  EXPECT_EQ(painter.ChannelAtPosition(0, nullptr), 0);
  // A slot includes its left edge but not its right one: 3 * w - 1 is the last pixel of slot 2,
  // and 3 * w already belongs to the next unit.
  EXPECT_EQ(painter.ChannelAtPosition(3 * w - 1, nullptr), 2);
  EXPECT_EQ(painter.ChannelAtPosition(3 * w, nullptr), 2 * 256);
  EXPECT_EQ(painter.ChannelAtPosition(4 * w + 1, nullptr), 2 * 256 + 1);
  EXPECT_EQ(painter.ChannelAtPosition(5 * w, nullptr), -1);  // past the last unit
  // With an assignment text, a slot counts only if its channel is listed. Position w is slot 1,
  // channel 1, and the text names 0 and 513.
  EXPECT_EQ(painter.ChannelAtPosition(w, ",0:1,513:1"), -1);  // channel 1 not assigned
  EXPECT_EQ(painter.ChannelAtPosition(4 * w + 1, ",0:1,513:1"), 513);
}

TEST_F(CueLibraryTableFixture, ColumnsShowTheCueFields) {
  const char* titles[] = {"ID #",     "Name",    "Overlap", "Refs",   "Comment",
                          "Created", "Modified", "Enabled", "Locked", "Reelix Channel Assignments"};
  // The titles are listed in the order of the column constants, so a column added or moved in the
  // widget needs the same change here.
  for (int32_t c = 0; c < CueLibraryTableWidget::kNumColumns; ++c) EXPECT_EQ(Title(c), titles[c]) << c;
  EXPECT_EQ(Cell(1, CueLibraryTableWidget::kColumnId), "1");
  EXPECT_EQ(Cell(1, CueLibraryTableWidget::kColumnName), "Intro");
  EXPECT_EQ(Cell(1, CueLibraryTableWidget::kColumnOverlap), "Yes");
  EXPECT_EQ(Cell(2, CueLibraryTableWidget::kColumnOverlap), "No");
  EXPECT_EQ(Cell(2, CueLibraryTableWidget::kColumnRefs), "12");
  EXPECT_EQ(Cell(3, CueLibraryTableWidget::kColumnLocked), "Locked");
  // The cell text is the raw assignment, with the repeated pair unmerged; adding up the counts is
  // left to the parser.
  EXPECT_EQ(Cell(2, CueLibraryTableWidget::kColumnChannels), ",256:1,256:1");
  // The channel column starts hidden, which is why the painting test has to show it first.
  EXPECT_TRUE(table_->isColumnHidden(CueLibraryTableWidget::kColumnChannels));
  EXPECT_TRUE(table_->isColumnHidden(CueLibraryTableWidget::kColumnCreated));
  EXPECT_FALSE(table_->isColumnHidden(CueLibraryTableWidget::kColumnRefs));
  EXPECT_FALSE(table_->IsCellEditable(0, CueLibraryTableWidget::kColumnRefs));
  EXPECT_FALSE(table_->IsCellEditable(0, CueLibraryTableWidget::kColumnCreated));
  EXPECT_TRUE(table_->IsCellEditable(0, CueLibraryTableWidget::kColumnComment));
}

TEST_F(CueLibraryTableFixture, OverlapAndRefsSort) {
  ASSERT_EQ(table_->SortBy(CueLibraryTableWidget::kColumnRefs, true), 0);
  // The counts are 0, 3 and 12 for cues 3, 1 and 2. They have to be compared as numbers: as text,
  // "12" would come before "3" and cue 2 before cue 1.
  EXPECT_EQ(table_->GetRowIds(), (std::vector<int32_t>{3, 1, 2}));
  ASSERT_EQ(table_->SortBy(CueLibraryTableWidget::kColumnOverlap, true), 0);
  // Just the first row is checked, because cues 1 and 3 both have the flag set and their order
  // between them is left open.
  EXPECT_EQ(table_->GetRowIds().front(), 2);  // unset sorts first
}

TEST_F(CueLibraryTableFixture, OverlapChoicesWriteTheFlag) {
  OrvTableSelection selection;
  // The selection is keyed by cue id and points at the table's own row item.
  ASSERT_EQ(selection.PutValue(2, table_->FindRowItem(2)), 0);
  std::vector<std::pair<String, QString>> choices;
  int32_t current = -1;
  ASSERT_EQ(table_->GetCellChoices(selection, CueLibraryTableWidget::kColumnOverlap, choices, current, QPoint()), 0);
  ASSERT_EQ(choices.size(), 2u);
  EXPECT_EQ(choices[0].second.toStdString(), "Yes");
  // Cue 2 does not overlap, so the current choice is the one after "Yes".
  EXPECT_EQ(current, 1);
  OrvCue cue;
  // Starts with an unrelated bit set. Choosing "Yes" must add the overlap bit to it, 0x10 becoming
  // 0x11, not replace the whole value.
  cue.SetFlags(0x10);
  ASSERT_EQ(table_->SetCellFromText(CueLibraryTableWidget::kColumnOverlap, cue, "Yes"), 0);
  EXPECT_EQ(cue.GetFlags(), 0x11u);  // other bits kept
  // A text that is not one of the choices is refused with -1, and so is any text for the reference
  // count, a column that cannot be edited.
  EXPECT_EQ(table_->SetCellFromText(CueLibraryTableWidget::kColumnOverlap, cue, "Maybe"), -1);
  EXPECT_EQ(table_->SetCellFromText(CueLibraryTableWidget::kColumnRefs, cue, "5"), -1);
}

// The same row is clicked three times, with one condition changed at a time: the wrong column,
// then the right column without the privilege, then both right. The gateway may see a Send in the
// last case alone.
TEST_F(CueLibraryTableFixture, OnlyADoubleClickOnTheIdRecalls) {
  const int32_t row = table_->GetRowOfId(1);
  table_->selectRow(row);
  EXPECT_FALSE(table_->DoubleClicked(row, CueLibraryTableWidget::kColumnName, 1));
  EXPECT_TRUE(gateway_.Calls("Send").empty());
  // The result of the next call is ignored, as what matters without the privilege is that nothing
  // is sent.
  gateway_.refusedPrivileges = {kDoubleClickRecallPrivilege};
  (void)table_->DoubleClicked(row, CueLibraryTableWidget::kColumnId, 1);
  EXPECT_TRUE(gateway_.Calls("Send").empty());
  gateway_.refusedPrivileges.clear();
  EXPECT_TRUE(table_->DoubleClicked(row, CueLibraryTableWidget::kColumnId, 1));
  EXPECT_EQ(gateway_.Calls("Send").size(), 1u);
}

TEST_F(CueLibraryTableFixture, ContextMenuItems) {
  std::vector<std::string> writable;
  // Separators are actions too, so they are skipped to compare the real items.
  for (QAction* a : table_->CreateContextMenu()->actions()) if (!a->isSeparator()) writable.push_back(a->text().toStdString());
  EXPECT_EQ(writable, (std::vector<std::string>{"&Recall Cue", "&Instant Recall Cue", "&New Cue", "&Duplicate Cue",
                                                "&Delete Cue"}));
  // The last argument makes the table read-only, which leaves the two recall items. Separators are
  // not skipped for this menu, so a stray one would show up as an extra entry and fail the
  // comparison.
  CueLibraryTableWidget readOnly(&gateway_, &host_, nullptr, true);
  std::vector<std::string> limited;
  for (QAction* a : readOnly.CreateContextMenu()->actions()) limited.push_back(a->text().toStdString());
  EXPECT_EQ(limited, (std::vector<std::string>{"&Recall Cue", "&Instant Recall Cue"}));
}

TEST_F(CueLibraryTableFixture, ChannelWidthHint) {
  const int32_t w = table_->GetPainter().GetCellWidth();
  // A slot has room for two digits and 8 pixels more, in the table's own font.
  EXPECT_EQ(w, QFontMetrics(table_->font()).horizontalAdvance("88") + 8);
  // The hint covers all slots, 4 for unit 0 and 2 for unit 1. Without units there is nothing to
  // add up, and a fixed 200 is used.
  EXPECT_EQ(table_->sizeHintForColumn(CueLibraryTableWidget::kColumnChannels), 6 * w);
  table_->GetPainter().SetChannelsPerUnit({});
  EXPECT_EQ(table_->sizeHintForColumn(CueLibraryTableWidget::kColumnChannels), 200);
}

// Drags channel 1 of cue 1 to slot 3 of the same unit. The target need not be assigned: cue 1
// holds channels 0 and 1.
TEST_F(CueLibraryTableFixture, ChannelDragWithinTheUnitSendsOneMove) {
  const int32_t row = table_->GetRowOfId(1);
  ASSERT_TRUE(table_->BeginChannelDrag(row, SlotX(0, 1)));
  EXPECT_EQ(table_->GetDragChannel(), 1);
  ASSERT_TRUE(table_->DropChannelAt(row, SlotX(0, 3)));
  ASSERT_EQ(gateway_.messages.size(), 1u);
  const MessageRef& sent = gateway_.messages[0];
  EXPECT_EQ(sent->what, 0x43756568u);
  int32_t cueId = -1, from = -1, to = -1;
  EXPECT_EQ(sent->ReadInt32("cueid", cueId), 0);
  // One field carries both ends of the move, the source at index 0 and the target at index 1, so
  // their order must not change.
  EXPECT_EQ(sent->ReadInt32("tapxchn", 0, from), 0);
  EXPECT_EQ(sent->ReadInt32("tapxchn", 1, to), 0);
  EXPECT_EQ(cueId, 1);
  EXPECT_EQ(from, 1);
  EXPECT_EQ(to, 3);
  EXPECT_EQ(gateway_.Calls("BeginBatch"), (std::vector<std::string>{"BeginBatch Move Track Assignment"}));
  // A finished drop also ends the drag, and -1 means that no cue is being dragged.
  EXPECT_EQ(table_->GetDragCueId(), -1);
}

// Cue 2 holds channel 256, the first slot of unit 1, so a drag from SlotX(1, 0) may start and the
// refusal comes from the drop. A move has to stay within one cue and one unit and must reach
// another existing slot.
TEST_F(CueLibraryTableFixture, ChannelDropsThatSendNothing) {
  const int32_t row = table_->GetRowOfId(2);
  struct Case {
    const char* what;
    int32_t dropRow;
    int32_t x;
  } cases[] = {
      {"other row", table_->GetRowOfId(1), SlotX(1, 1)},
      {"same channel", row, SlotX(1, 0)},
      {"other unit", row, SlotX(0, 0)},
      {"no channel", row, SlotX(1, 5)},
  };
  for (const Case& c : cases) {
    // Begins a new drag for each case, so a case does not depend on what the refused drop before
    // it left behind.
    ASSERT_TRUE(table_->BeginChannelDrag(row, SlotX(1, 0))) << c.what;
    EXPECT_FALSE(table_->DropChannelAt(c.dropRow, c.x)) << c.what;
  }
  EXPECT_TRUE(gateway_.messages.empty());
  // No drag starts on an unassigned channel, a locked cue or without the edit privilege.
  EXPECT_FALSE(table_->BeginChannelDrag(row, SlotX(1, 1)));
  EXPECT_FALSE(table_->BeginChannelDrag(table_->GetRowOfId(3), SlotX(0, 0)));
  // The position is the one that started a drag in the loop above, so the missing privilege is all
  // that can stop it now.
  gateway_.refusedPrivileges = {kEditCuesPrivilege};
  EXPECT_FALSE(table_->BeginChannelDrag(row, SlotX(1, 0)));
}

// Cue 2 lists channel 256 twice, which gives it a count of 2 and a blue frame. Cue 1 has channel 0
// once and must not show one at the same place in its slot.
TEST_F(CueLibraryTableFixture, DoubleAssignedChannelGetsTheBlueFrame) {
  table_->SetColumnShown(CueLibraryTableWidget::kColumnChannels, true);
  // Wide enough for all six slots, so that unit 1 is not cut off.
  table_->setColumnWidth(CueLibraryTableWidget::kColumnChannels, 6 * table_->GetPainter().GetCellWidth() + 4);
  table_->show();
  const QImage image = table_->grab().toImage();
  const int32_t w = table_->GetPainter().GetCellWidth();
  const QRect cell = table_->visualRect(table_->GetModel()->index(table_->GetRowOfId(2), CueLibraryTableWidget::kColumnChannels));
  // visualRect answers in viewport coordinates, while grab() draws the whole table with its
  // headers, so the point has to be mapped. Reading pixels at these points also takes one image
  // pixel per widget unit.
  const QPoint origin = table_->viewport()->mapTo(table_.get(), cell.topLeft());
  const QPoint frame = origin + QPoint(4 * w + 1, cell.height() / 2);  // left edge of unit 1's first slot
  const QPoint single = table_->viewport()->mapTo(table_.get(), table_->visualRect(table_->GetModel()->index(
                            table_->GetRowOfId(1), CueLibraryTableWidget::kColumnChannels)).topLeft()) +
                        QPoint(1, cell.height() / 2);
  EXPECT_EQ(image.pixelColor(frame), QColor(Qt::blue));
  // The pixel next to it is blue too, so the frame is at least two pixels wide.
  EXPECT_EQ(image.pixelColor(frame + QPoint(1, 0)), QColor(Qt::blue));
  EXPECT_NE(image.pixelColor(single), QColor(Qt::blue));
}

}  // namespace
}  // namespace msgkit

namespace msgkit {
namespace {

// Tells whether an entry with this subcue id is selected. The filter does not carry the negation
// itself, so its result is compared with the flag: for "3, 7" negated, id 2 does not match, false
// differs from true, and the entry passes.
bool EntryPasses(const QueryFilterRef& filter, bool negate, int32_t subcueId) {
  Message entry;
  EXPECT_EQ(entry.AppendInt32("se_scid", subcueId), 0);
  return filter->TestMessage(entry, nullptr) != negate;
}

// The modes work on whole numbers, not on text, so 37 does not match "3, 7". "Equal to" and
// "containing" accept any number of the list, with commas, blanks or tabs between them. "Starting
// with" means this id or above and "ending with" this id or below. "Less than" goes by the 5 in "5
// 9", as 8 fails, and an empty pattern stands for 0.
TEST(SubcueSelectFilterTest, ModesCompareTheEntrySubcueIds) {
  struct Case {
    const char* pattern;
    TableMatchMode mode;
    bool negated;
    std::vector<int32_t> passing, failing;
  } cases[] = {
      {"3, 7", TableMatchMode::kEqualTo, false, {3, 7}, {2, 4, 37}},
      {"3,\t7 9", TableMatchMode::kContaining, false, {3, 7, 9}, {8}},
      {"3, 7", TableMatchMode::kEqualTo, true, {2, 4}, {3, 7}},
      {"5", TableMatchMode::kStartingWith, false, {5, 6, 100}, {4, 0}},
      {"5", TableMatchMode::kStartingWith, true, {4}, {5, 6}},
      {"5", TableMatchMode::kEndingWith, false, {5, 1}, {6}},
      {"5 9", TableMatchMode::kLessThan, false, {4}, {5, 8}},
      {"5", TableMatchMode::kGreaterThan, false, {6}, {5}},
      {"", TableMatchMode::kEqualTo, false, {0}, {1}},
  };
  for (const Case& c : cases) {
    bool negate = c.negated;
    // The same variable is handed to the call and then to EntryPasses, so the filter and the flag
    // are always judged together.
    const QueryFilterRef filter = MakeSubcueSelectFilter(c.pattern, int32_t(c.mode), negate);
    // Has to stop the test here, since EntryPasses uses the filter without checking it.
    ASSERT_TRUE(filter) << c.pattern;
    for (int32_t id : c.passing) EXPECT_TRUE(EntryPasses(filter, negate, id)) << c.pattern << " " << id;
    for (int32_t id : c.failing) EXPECT_FALSE(EntryPasses(filter, negate, id)) << c.pattern << " " << id;
  }
}

// One bad item refuses the whole pattern, even after a good number as in "3, seven". 99999999999
// does not fit an int32, and 1025 characters are one more than the limit.
TEST(SubcueSelectFilterTest, BadPatternsAreRefused) {
  const QString tooLong = QString(1025, QChar('1'));
  for (const QString& pattern : {QString("x"), QString("3, seven"), QString("99999999999"), tooLong}) {
    bool negate = false;
    EXPECT_FALSE(MakeSubcueSelectFilter(pattern, int32_t(TableMatchMode::kEqualTo), negate)) << pattern.left(20).toStdString();
  }
  bool negate = false;
  // 1024 characters are still within the limit, and a pattern of blanks counts as empty, which is
  // allowed.
  EXPECT_TRUE(MakeSubcueSelectFilter(QString(1024, QChar(' ')) , int32_t(TableMatchMode::kEqualTo), negate));
}

// Follows both halves of a subcue selection: DoSelectOperation sends a query for entries, and
// NodeTreeReceived turns the entries found into selected cues. No server is involved, so the reply
// is made by hand.
TEST_F(CueLibraryTableFixture, SubcueSelectionAsksForEntriesAndSelectsTheirCues) {
  ASSERT_EQ(table_->Select(), 0);
  auto* bar = qobject_cast<SelectFilterDialog*>(table_->GetSelectDialog());
  ASSERT_NE(bar, nullptr);
  const int32_t subcues = bar->GetColumnCombo()->count() - 2;
  EXPECT_EQ(bar->GetColumnCombo()->itemText(subcues).toStdString(), "Subcues");
  EXPECT_EQ(bar->GetColumnCombo()->itemText(subcues + 1).toStdString(), "Control Points");
  bar->GetColumnCombo()->setCurrentIndex(subcues);
  bar->GetSelectModeCombo()->setCurrentIndex(1);
  bar->GetPatternEdit()->setText("3, 7");
  gateway_.Clear();
  table_->DoSelectOperation();
  const std::vector<std::string> trees = gateway_.Calls("Tree ");
  ASSERT_EQ(trees.size(), 1u);
  // The tag of the request ends in 1, the index set in the select mode box above.
  EXPECT_EQ(trees[0].rfind("Tree CL_DSO_1 ", 0), 0u) << trees[0];
  // Two wildcards ask for the children of all cues, the entries, because the subcue ids are stored
  // there and not in the cue nodes.
  EXPECT_NE(trees[0].find(" default/cues/*/*:"), std::string::npos) << trees[0];

  // A pattern that cannot be parsed must stop the operation before anything is requested.
  bar->GetPatternEdit()->setText("3, x");
  gateway_.Clear();
  table_->DoSelectOperation();
  EXPECT_TRUE(gateway_.Calls("Tree ").empty());

  MessageRef reply = GetMessageFromPool();
  // The nodes are empty, as the path alone is enough: "default/cues/2/1" is entry 1 of cue 2, so
  // cue 2 gets selected, and the entry number plays no part.
  ASSERT_EQ(reply->AppendMessage("default/cues/2/1", GetMessageFromPool()), 0);
  ASSERT_EQ(reply->AppendMessage("default/cues/3/4", GetMessageFromPool()), 0);
  table_->NodeTreeReceived("CL_DSO_0", reply);
  OrvTableSelection selected;
  table_->GetSelectedItems(selected);
  EXPECT_EQ(selected.GetNumItems(), 2u);
  EXPECT_TRUE(selected.ContainsKey(2));
  EXPECT_TRUE(selected.ContainsKey(3));
}

}  // namespace
}  // namespace msgkit

namespace msgkit {
namespace {

// Units are the keys of the mapping and channels its values. Units 0 and 1 share a range of 8
// channels and get 8 each, unit 3 gets 2, which makes 18. Unit 2 is not mapped and has no entry at
// all.
TEST(TapxChannelPainterTest, UnitsComeFromTheReelixChannelMappingsOfTheConfiguration) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  DoubleMappingRef mapping(NewObject<DoubleMapping>());
  ASSERT_TRUE(mapping);
  ASSERT_EQ(mapping->PutValue(IndexRangeSet(IndexRange(0, 1)), IndexRangeSet(IndexRange(0, 7))), 0);
  ASSERT_EQ(mapping->PutValue(IndexRangeSet(int16_t(3)), IndexRangeSet(IndexRange(0, 1))), 0);
  ConfigRef config(NewObject<Config>());
  ASSERT_TRUE(config);
  ASSERT_EQ(config->PutDoubleMapping(ControlPointAddress(component::kReelix, component::kChannel), mapping), 0);

  TapxChannelPainter painter;
  int32_t changes = 0;
  QObject::connect(&painter, &TapxChannelPainter::ConfigChanged, [&changes] { ++changes; });
  painter.ApplyConfigValue(ControlPointValue(config));
  EXPECT_EQ(painter.GetChannelsPerUnit(), (std::map<int16_t, int32_t>{{0, 8}, {1, 8}, {3, 2}}));
  EXPECT_EQ(painter.GetTotalChannels(), 18);
  // A value without a configuration empties the units instead of keeping the old ones.
  painter.ApplyConfigValue(ControlPointValue());
  EXPECT_TRUE(painter.GetChannelsPerUnit().empty());
  EXPECT_EQ(painter.GetTotalChannels(), 0);
  // One signal for each of the two applied values, including the one that removed the units.
  EXPECT_EQ(changes, 2);

  // A gateway that already holds the configuration hands it over while the painter is made:
  // a table made after the configuration came (a transport row added later) starts with its units.
  testkit::RecordingGateway known;
  // Must be set before the painter is made, as this part checks what the constructor picks up.
  known.SetKnownValue(ControlPointAddress(component::kSystem, component::kConfig), ControlPointValue(config));
  TapxChannelPainter late(&known, nullptr);
  EXPECT_EQ(late.GetChannelsPerUnit(), (std::map<int16_t, int32_t>{{0, 8}, {1, 8}, {3, 2}}));
  EXPECT_EQ(late.GetTotalChannels(), 18);
}

}  // namespace
}  // namespace msgkit

namespace msgkit {
namespace {

// Makes the drag data of one mixer setting. Addresses and values are separate lists that belong
// together by position, so both need the same number of items. The caller owns the result.
std::unique_ptr<QMimeData> MixerSettingsDrop() {
  ListAddressSet addresses;
  EXPECT_EQ(addresses.GetAddresses().AppendItem(ControlPointAddress{component::kInput, component::kLevel, 1}), 0);
  ListValueSet values;
  EXPECT_EQ(values.GetValues().AppendItem(ControlPointValue(int32_t(5))), 0);
  const MessageRef table = CreateAddressValueMessage(kSubscriberValueTableTypeCode, &addresses, &values);
  return std::unique_ptr<QMimeData>(NewDragMimeData(1, "drag", *table, QStringLiteral("drag")));
}

TEST_F(CueLibraryTableFixture, DroppedSubcueDataBecomesANewCue) {
  const std::unique_ptr<QMimeData> mime = MixerSettingsDrop();
  // The event keeps a plain pointer to the data without owning it, so mime must outlive the event.
  QDropEvent event(QPointF(10, 10), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
  EXPECT_TRUE(table_->CanDropAtRow(&event));
  ASSERT_TRUE(table_->DropAtRow(&event));
  // The drop creates exactly one cue node, and the first message sent along has the type "CueL".
  EXPECT_EQ(gateway_.Calls("Set default/cues/").size(), 1u);
  ASSERT_FALSE(gateway_.messages.empty());
  EXPECT_EQ(gateway_.messages[0]->what, MakeTypeCode("CueL"));

  CueLibraryTableWidget readOnly(&gateway_, &host_, nullptr, true);
  // Cleared after the second table is made, so the final check covers the refused drop and nothing
  // recorded earlier.
  gateway_.Clear();
  EXPECT_FALSE(readOnly.CanDropAtRow(&event));
  EXPECT_FALSE(readOnly.DropAtRow(&event));
  EXPECT_TRUE(gateway_.messages.empty());
}

}  // namespace
}  // namespace msgkit

namespace msgkit {
namespace {

// Wraps an archive in a "data" field, the form in which the table expects dropped items.
MessageRef DroppedItem(const Message& data) {
  MessageRef item = GetMessageFromPool();
  EXPECT_EQ(item->AppendMessageCopy("data", data), 0);
  return item;
}

// A drop writes the cue first and then one entry per item. The first half drops a single subcue,
// the second an existing entry together with a subcue.
TEST_F(CueLibraryTableFixture, DroppedSubcuesGoIntoOneNewCue) {
  Message subcue(kOrvCueTypeCode);  // any archive that is not an entry
  ASSERT_EQ(subcue.AppendString("o_name", "Thunder"), 0);
  Hashtable<int32_t, MessageRef> one;
  // The key is the id of the dropped subcue, and the new entry must refer to it: 39.
  ASSERT_EQ(one.PutValue(39, DroppedItem(subcue)), 0);
  table_->InsertOrReorderItems(0, "default/subcues/", one, false, false);
  const std::vector<std::string> inserts = gateway_.Calls("Set default/cues/");
  ASSERT_EQ(inserts.size(), 2u);
  // The entry's path has "%lgid=default_cues%" where the id of the cue would stand, so the entry
  // goes under the cue written just before it. This makes the order of the two writes matter.
  EXPECT_EQ(inserts[1].rfind("Set default/cues/%lgid=default_cues%/ flags=1", 0), 0u) << inserts[1];
  ASSERT_GE(gateway_.writes.size(), 2u);
  String name;
  // A single dropped item passes its name on to the new cue.
  EXPECT_EQ(gateway_.writes[0].data->ReadString("autoname", 0, name), 0);
  EXPECT_EQ(name, String("Thunder"));
  OrvSubcueEntry entry;
  ASSERT_EQ(entry.SetFromMessage(*gateway_.writes[1].data), 0);
  EXPECT_EQ(entry.GetSubcueID(), 39);

  gateway_.Clear();
  gateway_.writes.clear();
  OrvSubcueEntry existing;
  // The id inside the entry differs from its key 1 below, so the result shows which of the two was
  // used.
  existing.SetSubcueID(7);
  Message entryArchive;
  ASSERT_EQ(existing.SaveToMessage(entryArchive), 0);
  Hashtable<int32_t, MessageRef> two;
  ASSERT_EQ(two.PutValue(1, DroppedItem(entryArchive)), 0);
  ASSERT_EQ(two.PutValue(2, DroppedItem(subcue)), 0);
  table_->InsertOrReorderItems(0, "default/cues/4/", two, false, false);
  // One cue and two entries.
  ASSERT_EQ(gateway_.writes.size(), 3u);
  EXPECT_FALSE(gateway_.writes[0].data->HasField("autoname")) << "two items: the server names the cue";
  std::vector<int32_t> ids;
  for (size_t i = 1; i < 3; ++i) {
    ASSERT_EQ(entry.SetFromMessage(*gateway_.writes[i].data), 0);
    ids.push_back(entry.GetSubcueID());
  }
  // A dropped entry keeps the subcue it already refers to, 7, and its key 1 is ignored. A dropped
  // subcue has no such reference, so its key 2 becomes the id.
  EXPECT_EQ(ids, (std::vector<int32_t>{7, 2}));
}

}  // namespace
}  // namespace msgkit

namespace msgkit {
namespace {

TEST_F(CueLibraryTableFixture, UniquifyShareifyAndFilterComeWithDelete) {
  // These three must come and go with the delete flag. Masking with them leaves other operations
  // out of the comparison.
  constexpr uint32_t extras = kEditUniquify | kEditShareify | kEditBatchModify;
  uint32_t selected = 0, marked = 0;
  table_->clearSelection();
  EXPECT_EQ(table_->GetEditOperationFlags(selected, marked) & (kEditDelete | extras), 0u);
  table_->selectRow(table_->GetRowOfId(1));
  EXPECT_EQ(table_->GetEditOperationFlags(selected, marked) & (kEditDelete | extras), kEditDelete | extras);
}

}  // namespace
}  // namespace msgkit

namespace msgkit {
namespace {

TEST_F(CueLibraryTableFixture, ContextMenuItemsFollowTheirOwnRules) {
  QMenu* menu = table_->CreateContextMenu();
  // The actions take on their state when the table state is updated, so the update has to run
  // before they are read. The same menu is used throughout.
  auto states = [&] {
    table_->CallUpdateTableState();
    std::vector<bool> enabled;  // recall, instant recall, new, duplicate, delete
    for (QAction* a : menu->actions()) if (!a->isSeparator()) enabled.push_back(a->isEnabled());
    return enabled;
  };
  table_->clearSelection();
  // Making a new cue is the one item that needs no selection.
  EXPECT_EQ(states(), (std::vector<bool>{false, false, true, false, false})) << "nothing selected";
  table_->selectRow(table_->GetRowOfId(1));
  EXPECT_EQ(states(), (std::vector<bool>{true, true, true, true, true}));
  table_->selectRow(table_->GetRowOfId(3));
  EXPECT_EQ(states(), (std::vector<bool>{true, true, true, true, false})) << "a locked cue is not deletable";
  // Cue 3 is still selected, so Delete stays off because of the lock while the missing privilege
  // turns off both recall items. New and Duplicate do not depend on that privilege.
  gateway_.refusedPrivileges = {kRecallCuesPrivilege};
  EXPECT_EQ(states(), (std::vector<bool>{false, false, true, true, false}));
}

}  // namespace
}  // namespace msgkit

namespace msgkit {
namespace {

// A references reply: each path an empty node, or a container node named `name`.
MessageRef CueLibraryRefsTree(const std::vector<std::pair<std::string, const char*>>& nodes) {
  MessageRef tree = GetMessageFromPool();
  for (const auto& [path, name] : nodes) {
    MessageRef node = GetMessageFromPool();
    // Without a name the node stays empty, which is enough for an entry, where the path carries
    // all that is needed.
    if (name != nullptr) {
      MessageRef data = GetMessageFromPool();
      EXPECT_EQ(data->AppendString("o_name", name), 0);
      EXPECT_EQ(node->AppendMessage("data", data), 0);
    }
    EXPECT_EQ(tree->AppendMessage(path.c_str(), node), 0);
  }
  return tree;
}

// The menu learns its contents from two replies: "rm_ent" gives the entries that play the cue, and
// "rm_val" the names of their lists. Choosing list 5 must report the entry as well, which comes
// from the "I3" in its path, so the signal carries 5 and 3.
TEST_F(CueLibraryTableFixture, RefsCellShowsTheChosenCueListWithTheEntryThatPlaysTheCue) {
  std::vector<std::pair<int32_t, int32_t>> shown;
  QObject::connect(table_.get(), &CueLibraryTableWidget::ShowCueList,
                   [&shown](int32_t list, int32_t entry) { shown.emplace_back(list, entry); });
  table_->CellContextClick(table_->GetRowOfId(2), CueLibraryTableWidget::kColumnRefs, QPoint(5, 5));
  // The menu is made by the click and is a child of the table, so it can be found without a name.
  auto* menu = table_->findChild<ReferencesMenu*>();
  ASSERT_NE(menu, nullptr);
  menu->NodeTreeReceived("rm_ent", CueLibraryRefsTree({{"default/cuelists/5/I3", nullptr},
                                                       {"default/cuelists/8/I0", nullptr}}));
  menu->NodeTreeReceived("rm_val", CueLibraryRefsTree({{"default/cuelists/5", "Main"}, {"default/cuelists/8", "Encore"}}));
  // List 8 is offered too, so the result also shows that the entry belongs to the chosen list: for
  // 8 it would be 0.
  ASSERT_NE(menu->GetActionForId(5), nullptr);
  menu->GetActionForId(5)->trigger();
  menu->hide();  // an open menu answers when it closes
  EXPECT_EQ(shown, (std::vector<std::pair<int32_t, int32_t>>{{5, 3}}));
}

}  // namespace
}  // namespace msgkit
