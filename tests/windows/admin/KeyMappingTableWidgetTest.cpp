// KeyMappingTableWidgetTest.cpp — the key-mapping table's cells, typed values, choices, sorting and warning colour, fed node updates directly.
#include "windows/admin/KeyMappingTableWidget.h"

#include "automation/AutomationTestSupport.h"
#include "db/OrvKeyMapping.h"
#include "qtsupport/GuiTestSupport.h"
#include "windows/admin/KeyMappingTexts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using KmTable = KeyMappingTableWidget;

// Serialises a mapping into the form that node updates carry. Leaving out the addresses gives a
// mapping that the table shows as "Any". The address list is filled through the reference the
// mapping returns, before it is saved.
MessageRef MappingArchive(uint32_t state, uint32_t key, int32_t target, std::vector<uint32_t> addresses = {}) {
  OrvKeyMapping mapping;
  mapping.SetState(state);
  mapping.SetKey(key);
  mapping.SetTargetID(target);
  for (const uint32_t a : addresses) EXPECT_EQ(mapping.GetClientAddresses().AppendItem(a), 0);
  MessageRef message = GetMessageFromPool();
  EXPECT_EQ(mapping.SaveToMessage(*message), 0);
  return message;
}

class KeyMappingTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    // The table gets a pointer to the recording gateway, so no server is needed. InitializeTable
    // is a separate step that follows construction and comes before any update is fed.
    table_ = std::make_unique<KmTable>(&gateway_, nullptr, false, nullptr);
    table_->InitializeTable();
  }
  // Sends the mappings as one batch between the begin and done calls, as rows are read after the
  // batch is closed. The last path clause is the row id, so "default/kmaps/3" becomes row id 3.
  void Feed(const std::vector<std::pair<int32_t, MessageRef>>& mappings) {
    table_->NodeUpdatesBegin();
    for (const auto& [id, archive] : mappings) {
      table_->NodeDataUpdated(("default/kmaps/" + std::to_string(id)).c_str(), archive);
    }
    table_->NodeUpdatesDone();
  }
  // Asks for the text of an object passed in directly, so the object need not be in the table. The
  // row id 1 is just a filler for the call.
  QString Cell(const OrvDBObject& object, int32_t column) const {
    QString text;
    table_->GetCellText(text, column, 1, &object);
    return text;
  }
  // The cell colour the table chooses, before the base shades cells the user may not edit.
  QColor Background(int32_t row) const {
    QColor color;
    bool handled = false;
    // The visible row is first turned into its id, because items are looked up by id and a row's
    // position depends on the sorting.
    const int32_t id = table_->GetRowID(row);
    table_->GetCellBackgroundColor(color, table_->GetModel()->index(row, KmTable::kColumnKey), table_->FindRowItem(id),
                                   handled);
    return color;
  }

  // Declared before table_, so it is destroyed after the table that holds a pointer to it.
  autotest::RecordingAutomationGateway gateway_;
  std::unique_ptr<KmTable> table_;
};

TEST_F(KeyMappingTableTest, ANewMappingShowsItsDefaultsInTheWarningColour) {
  // CreateObject hands over a raw pointer that the caller owns, hence the unique_ptr.
  const std::unique_ptr<OrvDBObject> fresh(table_->CreateObject());
  ASSERT_NE(fresh, nullptr);
  const std::vector<std::pair<int32_t, const char*>> cells = {
      {KmTable::kColumnModifiers, "Control"}, {KmTable::kColumnKey, "Unmapped"},  {KmTable::kColumnAction, "Recall"},
      {KmTable::kColumnTargetType, "Subcue"}, {KmTable::kColumnTargetId, ""},     {KmTable::kColumnClientIPs, "Any"},
  };
  for (const auto& [column, text] : cells) {
    SCOPED_TRACE(column);
    EXPECT_EQ(Cell(*fresh, column), QString(text));
  }
  // The cell texts above needed only the object, but the background is asked for by row. The new
  // mapping is therefore archived and fed in as row 1.
  MessageRef archive = GetMessageFromPool();
  ASSERT_EQ(fresh->SaveToMessage(*archive), 0);
  Feed({{1, archive}});
  // Red is already at full brightness, so lighter(180) lowers the saturation instead: the 80
  // percent excess leaves 20 percent, a pale red of about 255, 204, 204. The mapping gets it
  // because its key is still unmapped.
  EXPECT_EQ(Background(0), QColor(Qt::red).lighter(180));
}

TEST_F(KeyMappingTableTest, TypedTextsSetTheFieldsAndUnknownKeysKeepTheirCode) {
  OrvKeyMapping mapping;
  const struct {
    int32_t column;
    const char* typed;
    const char* shown;
  } rows[] = {
      {KmTable::kColumnModifiers, "control shift", "Shift-Control"},
      {KmTable::kColumnModifiers, "ctrl", ""},
      {KmTable::kColumnKey, " page up ", "Unmapped"},
      {KmTable::kColumnKey, " pageup ", "PageUp"},
      {KmTable::kColumnAction, "update", "Update"},
      {KmTable::kColumnTargetType, "cue", "Cue"},
      {KmTable::kColumnTargetId, "12b", "12"},
      {KmTable::kColumnTargetId, "  ", ""},
      {KmTable::kColumnClientIPs, "10.0.0.9 x 10.0.0.2", "10.0.0.2,10.0.0.9"},
      {KmTable::kColumnClientIPs, "none", "Any"},
  };
  // One mapping goes through all rows, so a row for a column already set also shows that the old
  // value is replaced. "ctrl" clears the Shift-Control set before it, blanks clear target 12, and
  // "none" clears the two addresses. Unrecognised text is no error: SetCellFromText still returns
  // 0.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.typed);
    ASSERT_EQ(table_->SetCellFromText(row.column, mapping, QString(row.typed)), 0);
    EXPECT_EQ(Cell(mapping, row.column), QString(row.shown));
  }
  // F30 has no entry in the key name table. The cell says "Unknown", but the stored code must stay
  // as it was, so showing a mapping never loses its key.
  mapping.SetKey(uint32_t(Qt::Key_F30));
  EXPECT_EQ(Cell(mapping, KmTable::kColumnKey), QString("Unknown"));
  EXPECT_EQ(mapping.GetKey(), uint32_t(Qt::Key_F30));
}

TEST_F(KeyMappingTableTest, CombinationsTheSystemKeepsAreWarnedOthersNot) {
  constexpr uint32_t kCtrl = kKeyMappingControl, kAlt = kKeyMappingAlt;
  // Every mapping here has a key and a target, so the colour can come only from the combination.
  // Tab is warned with Alt but not with Control, which shows that key and modifiers are judged
  // together.
  Feed({{1, MappingArchive(kCtrl | kAlt, Qt::Key_Delete, 3)},
        {2, MappingArchive(kAlt, Qt::Key_Tab, 4)},
        {3, MappingArchive(kCtrl, Qt::Key_Tab, 5)},
        {4, MappingArchive(kCtrl, Qt::Key_F5, 6)}});
  ASSERT_EQ(table_->GetNumRows(), 4);
  const QColor warning = table_->GetWarningColor();
  const bool warned[] = {true, true, false, false};  // rows sorted by id
  for (int32_t row = 0; row < 4; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(Background(row) == warning, warned[row]);
  }
}

TEST_F(KeyMappingTableTest, ChoicesListTenModifierSetsEveryKeyAndTheDistinctAddresses) {
  Feed({{1, MappingArchive(kKeyMappingShift | kKeyMappingAlt, Qt::Key_A, 1, {0x0A000002})},
        {2, MappingArchive(kKeyMappingControl, Qt::Key_B, 2, {0x0A000002})},
        {3, MappingArchive(kKeyMappingControl, Qt::Key_C, 3)}});
  OrvTableSelection first;
  ASSERT_EQ(first.PutValue(1, table_->FindRowItem(1)), 0);
  std::vector<std::pair<String, QString>> choices;
  // Starts at a value that is no valid index, so a call that left it untouched would fail the
  // check below.
  int32_t current = -7;
  ASSERT_EQ(table_->GetCellChoices(first, KmTable::kColumnModifiers, choices, current, QPoint()), 0);
  ASSERT_EQ(choices.size(), 10u);
  EXPECT_EQ(choices[4].second, QString("Shift-Control"));
  EXPECT_EQ(choices[9].second, QString("Control-Windows"));
  // The current choice is a position in the list and not the modifier bits.
  EXPECT_EQ(current, 5);  // Shift-Alt
  // The list is emptied before each call so that its size counts the choices of one column.
  choices.clear();
  ASSERT_EQ(table_->GetCellChoices(first, KmTable::kColumnKey, choices, current, QPoint()), 0);
  // As many as the key name table has entries, "Unmapped" included. The current value is again an
  // index, so it is used to look up "A" and is not compared with Qt::Key_A.
  EXPECT_EQ(choices.size(), 162u);
  EXPECT_EQ(choices[size_t(current)].second, QString("A"));
  choices.clear();
  ASSERT_EQ(table_->GetCellChoices(first, KmTable::kColumnClientIPs, choices, current, QPoint()), 0);
  ASSERT_EQ(choices.size(), 2u);  // "Any", then 10.0.0.2 once
  EXPECT_EQ(choices[1].second, QString("10.0.0.2"));
  EXPECT_EQ(current, 1);
  choices.clear();
  // A target id is typed and not chosen, so the column reports -1 instead of an empty list.
  EXPECT_EQ(table_->GetCellChoices(first, KmTable::kColumnTargetId, choices, current, QPoint()), -1);
}

TEST_F(KeyMappingTableTest, SortingComparesTextsUnsignedAndSignedPerColumn) {
  OrvKeyMapping a, b;
  a.SetTargetID(-1);
  b.SetTargetID(3);
  // Read as unsigned, -1 would be 4294967295 and would sort after 3. Mappings without a target
  // therefore come first.
  EXPECT_EQ(table_->CompareItems(1, &a, 2, &b, KmTable::kColumnTargetId, nullptr), -1);  // signed: -1 first
  a.SetKey(uint32_t(Qt::Key_F30));  // "Unknown"
  b.SetKey(uint32_t(Qt::Key_Z));
  // By code the order would be the reverse, since F30's code is far above that of Z.
  EXPECT_EQ(table_->CompareItems(1, &a, 2, &b, KmTable::kColumnKey, nullptr), -1);  // by text: U before Z
  a.SetAction(1);
  b.SetAction(0);
  EXPECT_EQ(table_->CompareItems(1, &a, 2, &b, KmTable::kColumnAction, nullptr), 1);
}


TEST_F(KeyMappingTableTest, MappingsOnAWindowsOwnKeySaySoInTheirTooltip) {
  constexpr uint32_t kShift = kKeyMappingShift, kCtrl = kKeyMappingControl;
  struct Row {
    const char* name;
    uint32_t state;
    uint32_t key;
    const char* says;  // nullptr: no note
  };
  // The texts are fragments looked for inside the tooltip, so most rows quote just the part that
  // tells the uses apart. Q with Shift has a note because it types a character, while Q with
  // Control has none. Return shows that one key can have several uses in its note.
  const Row rows[] = {
      {"TablePaging", 0, Qt::Key_F5, "F5 is also a key of the windows: it pages the tables and strips of a window."},
      {"PagingWithModifiers", kShift, Qt::Key_F8, "Shift-F8 is also a key of the windows: it pages"},
      {"InputsAuxFlip", 0, Qt::Key_F9, "steps the aux on the faders of the Inputs window"},
      {"MastersFlip", kCtrl, Qt::Key_F, "Control-F is also a key of the windows: it flips the strips"},
      {"TypedIntoChat", kShift, Qt::Key_Q, "types into the Chat and Log windows"},
      {"ReturnHasThreeUses", 0, Qt::Key_Return, "captures in the Capture window, plays GO"},
      {"ControlLetterIsNoWindowsKey", kCtrl, Qt::Key_Q, nullptr},
      {"UnusedFunctionKey", 0, Qt::Key_F13, nullptr},
  };
  std::vector<std::pair<int32_t, MessageRef>> mappings;
  for (size_t i = 0; i < std::size(rows); ++i) {
    // Ids start at 1 and rise with the index, so after sorting by id the table row i holds
    // rows[i]. The checks below depend on that.
    mappings.emplace_back(int32_t(i + 1), MappingArchive(rows[i].state, rows[i].key, 1));
  }
  Feed(mappings);
  ASSERT_EQ(table_->GetNumRows(), int32_t(std::size(rows)));
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].name);
    const int row = int(i);  // sorted by id
    // The note depends on key and modifiers together, so both cells must show it.
    for (const int32_t column : {int32_t(KmTable::kColumnKey), int32_t(KmTable::kColumnModifiers)}) {
      const QString tip = table_->GetModel()->index(row, column).data(Qt::ToolTipRole).toString();
      // A tooltip may still exist for other reasons, so the test looks for the note's own words
      // and does not require an empty text.
      if (rows[i].says == nullptr) {
        EXPECT_FALSE(tip.contains("key of the windows")) << tip.toStdString();
      } else {
        EXPECT_TRUE(tip.contains(QString::fromUtf8(rows[i].says))) << tip.toStdString();
        EXPECT_TRUE(tip.contains("This mapping takes it first")) << tip.toStdString();
      }
    }
    // Only the key's own cells carry the note.
    const QString comment = table_->GetModel()->index(row, KmTable::kColumnComment).data(Qt::ToolTipRole).toString();
    EXPECT_FALSE(comment.contains("key of the windows"));
  }
}

}  // namespace
}  // namespace msgkit
