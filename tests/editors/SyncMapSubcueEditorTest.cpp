// SyncMapSubcueEditorTest.cpp — sync-map rows (typed limits, texts, colours, sorting) and the editor (boxes, names, bus count, menus, save, drops, state).
#include "editors/SyncMapSubcueEditor.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/Config.h"
#include "controlpoints/ControlPointValue.h"
#include "db/OrvPanoscape.h"
#include "db/OrvTrajectory.h"
#include "editors/EditorTestSupport.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvNumericMenu.h"
#include "qtsupport/SV4DragDropHeader.h"
#include "widgets/OrvLineEdit.h"

#include <QCheckBox>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>

namespace msgkit {
namespace {

using edtest::MessagesMatch;

// Both parsers read the number at the start of the text, after any spaces, and stop at the first
// character that can't continue it: "  -5x" gives -5, and "1e3" gives 1 because the e ends it. The
// integer parser also stops at the point, so "+7.25" is 7 for it and 7.25 for the decimal one.
// Text without digits gives 0.
TEST(SyncMapNumberTextTest, ReadsOnlySignDigitsAndPoint) {
  struct Case {
    const char* text;
    int64_t integer;
    double decimal;
  };
  const Case cases[] = {
      {"42", 42, 42.0},
      {"  -5x", -5, -5.0},
      {"+7.25", 7, 7.25},
      {"", 0, 0.0},
      {"abc", 0, 0.0},
      {".5", 0, 0.5},
      {"-", 0, 0.0},
      {"inf", 0, 0.0},        // strtod would read infinity
      {"nan", 0, 0.0},        // and a NaN that no clamp can hold
      {"0x1p3", 0, 0.0},      // and a hexadecimal float
      {"1e3", 1, 1.0},        // no exponents either
      {"99999999999999999999", std::numeric_limits<int64_t>::max(), 1e20},   // saturates, never wraps
      {"-99999999999999999999", std::numeric_limits<int64_t>::min(), -1e20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseEditedInteger(QString::fromLatin1(c.text)), c.integer);
    EXPECT_DOUBLE_EQ(ParseEditedDecimal(QString::fromLatin1(c.text)), c.decimal);
  }
}

// Runs the editor against two recording gateways: db plays the project's named nodes, values the
// control points. Tests feed the editor through SetSubcueData, the Deliver helpers or its own
// slots, then read cells and entries back.
class SyncMapEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    editor = std::make_unique<SyncMapSubcueEditor>(&values, &db, nullptr);
  }
  SyncMapEntryItem* Row(int i) { return editor->GetRows().at(size_t(i)); }
  QString Cell(int row, SyncMapColumn column) { return Row(row)->text(int(column)); }
  QString Cell(int row, int column) { return Row(row)->text(column); }
  /// Subcue data (what-code 2) of `data`, as the host hands it over.
  static Message SubcueMessage(const SyncMapData& data) {
    Message m;
    EXPECT_EQ(data.SaveToMessage(m), 0);
    // Set after the save, so that 2 stands whatever code the save leaves in what. SetSubcueData
    // refuses the data's own code.
    m.what = 2;
    return m;
  }
  // Rows that differ where the tests look: times 1, 31 and 61 frames, trajectories 4 to 6, stored
  // buses 0, 3 and 6, repetitions 0 to 2. Only the middle row has a second map and is disabled;
  // only the last has duration -1. Texts expected in the load, menu and drag tests depend on these
  // values.
  static SyncMapData ThreeEntries() {
    SyncMapData data;
    data.SetGroup(12);
    data.SetOffset(95);
    data.SetEnabled(false);
    for (int i = 0; i < 3; ++i) {
      SyncMapEntry e;
      e.SetTime(30 * i + 1);
      e.SetTrajectory(i + 4);
      e.SetMap(0, 7);
      e.SetMap(1, i == 1 ? 8 : -1);
      e.SetBus(int16_t(i * 3));
      e.SetDuration(i == 2 ? -1 : 60);
      e.SetRepetitions(i);
      e.SetShapingValue(kSyncMapLevel, 0.5f);
      e.SetShapingValue(kSyncMapXOffset, -12.25f);
      e.SetEnabled(i != 1);
      EXPECT_EQ(data.GetEntries().AppendItem(e), 0);
    }
    return data;
  }
  // Saves a named object and delivers it as if the project had sent it. The map flag picks the
  // object type and isn't checked against the path, so callers must keep the two in step.
  void DeliverName(const std::string& path, bool map, const char* name) {
    MessageRef m = ObtainMessageFromPool(0);
    if (map) {
      OrvPanoscape object;
      object.SetName(name);
      ASSERT_EQ(object.SaveToMessage(*m), 0);
    } else {
      OrvTrajectory object;
      object.SetName(name);
      ASSERT_EQ(object.SaveToMessage(*m), 0);
    }
    db.DeliverNode(path, m);
  }
  // Maps one inclusive range of bus indices and hands the configuration straight to the editor's
  // update method, at the address the editor subscribes to.
  void DeliverBuses(int16_t first, int16_t last) {
    ConfigRef config(new Config);
    ASSERT_EQ(config->PutSingleMapping(ControlPointAddress(component::kBus), IndexRangeSet(IndexRange(first, last))), 0);
    editor->ControlPointValueUpdated(ControlPointAddress(component::kSystem, component::kConfig),
                                     ControlPointValue(config));
  }

  // Members are destroyed in reverse order, so the editor goes first, while the gateways it points
  // to still exist. Keep it below them.
  edtest::EditorAutomationGateway db;
  edtest::EditorValueGateway values;
  std::unique_ptr<SyncMapSubcueEditor> editor;
};

TEST_F(SyncMapEditorTest, SubscribesToNamesAndTheFrameConfiguration) {
  EXPECT_EQ(db.CallsStartingWith("Subscribe").size(), 1u);
  ASSERT_FALSE(db.CallsStartingWith("Subscribe").empty());
  EXPECT_NE(db.CallsStartingWith("Subscribe")[0].find("default/(maps,traj)/*"), std::string::npos)
      << db.CallsStartingWith("Subscribe")[0];
  const auto subscribes = values.CallsOf("Subscribe");
  ASSERT_EQ(subscribes.size(), 1u);
  ASSERT_EQ(subscribes[0].addresses.size(), 1u);
  EXPECT_EQ(subscribes[0].addresses[0], ControlPointAddress(component::kSystem, component::kConfig));
}

// SetFromEditedText parses the text, holds it to the column's limits and redraws the cell. Buses
// are typed and shown from 1 but stored from 0, so 20000 ends at stored 16383, shown as 16384.
// Scales stop at 81.91 either way and offsets at 1000; level stays within 0 and 1.
TEST_F(SyncMapEditorTest, TypedRowCellsKeepTheirLimits) {
  struct Case {
    const char* name;
    int column;
    const char* typed;
    const char* shown;
  };
  // The enabled cell ignores case and reads a leading part of "Disabled" as off. Empty text counts
  // as such a part, while "dx" departs at its second letter and means Enabled. The columns at
  // kXScale plus 1 to 4 must stay in the order yscale, xoffset, yoffset, rotation for these rows
  // to hold.
  const Case cases[] = {
      {"bus 0 is the first", int(SyncMapColumn::kBus), "0", "1"},
      {"bus above the last", int(SyncMapColumn::kBus), "20000", "16384"},
      {"bus far below", int(SyncMapColumn::kBus), "-99999999999999999999", "1"},
      {"negative repetitions", int(SyncMapColumn::kRepetitions), "-3", "16382"},
      {"too many repetitions", int(SyncMapColumn::kRepetitions), "16383", "16382"},
      {"endless", int(SyncMapColumn::kRepetitions), "0", "(Infinite)"},
      {"cleared duration", int(SyncMapColumn::kDuration), "", "(Default)"},
      {"two seconds", int(SyncMapColumn::kDuration), "00:00:02:00", "00:00:02:00"},
      {"time of no time", int(SyncMapColumn::kTime), "abc", "00:00:00:00"},
      {"time", int(SyncMapColumn::kTime), "1:2:3:4", "01:02:03:04"},
      {"xscale", int(SyncMapColumn::kXScale), "5", "5.00"},
      {"xscale too large", int(SyncMapColumn::kXScale), "100", "81.91"},
      {"yscale too small", int(SyncMapColumn::kXScale) + 1, "-100", "-81.91"},
      {"xoffset", int(SyncMapColumn::kXScale) + 2, "-1000.5", "-1000.00"},
      {"yoffset", int(SyncMapColumn::kXScale) + 3, "1234", "1000.00"},
      {"rotation below", int(SyncMapColumn::kXScale) + 4, "-1", "0.00"},
      {"level above", int(SyncMapColumn::kLevel), "2", "1.00"},
      {"level inf", int(SyncMapColumn::kLevel), "inf", "0.00"},
      {"trajectory", int(SyncMapColumn::kTrajectory), "12", "12. "},
      {"map b none", int(SyncMapColumn::kMapB), "-4", "(None)"},
      {"d", int(SyncMapColumn::kEnabled), "d", "Disabled"},
      {"DIS", int(SyncMapColumn::kEnabled), "DIS", "Disabled"},
      {"empty", int(SyncMapColumn::kEnabled), "", "Disabled"},
      {"other", int(SyncMapColumn::kEnabled), "dx", "Enabled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    editor->AddNewItem();
    SyncMapEntryItem* row = Row(0);
    row->SetFromEditedText(c.column, QString::fromLatin1(c.typed));
    EXPECT_EQ(row->text(c.column), QString::fromLatin1(c.shown));
    // Deletes the row, so the row pointer is dead from here on and the next case starts with a
    // fresh row 0.
    editor->GetListWidget()->clear();
  }
  editor->AddNewItem();
  Row(0)->SetFromEditedText(int(SyncMapColumn::kBus), "20000");
  EXPECT_EQ(Row(0)->GetEntry().GetBus(), 16383);
  Row(0)->SetFromEditedText(int(SyncMapColumn::kDuration), "00:00:02:00");
  // The stored duration is in frames: two seconds at 30 frames a second are 60.
  EXPECT_EQ(Row(0)->GetEntry().GetDuration(), 60);
  Row(0)->SetFromEditedText(int(SyncMapColumn::kXScale), "100");
  EXPECT_FLOAT_EQ(Row(0)->GetEntry().GetShapingValue(kSyncMapXScale), 81.91f);
  EXPECT_TRUE(Row(0)->IsColumnReadOnly(int(SyncMapColumn::kHandle)));
}

TEST_F(SyncMapEditorTest, NewRowShowsTheDefaultsAndAChangeIsReportedOnce) {
  QSignalSpy changed(editor.get(), &OrvSubcueEditor::DataChanged);
  editor->AddNewItem();
  EXPECT_EQ(changed.count(), 1);
  // Indexed by column number. Column 0, the handle, has no text to compare, so its place is null
  // and the loop must start at 1. A new column needs its default text here.
  const char* expected[kSyncMapColumnCount] = {nullptr,   "00:00:00:00", "0. ", "0. ", "(None)", "1",    "(Default)",
                                               "1",       "1.00",        "1.00", "0.00", "0.00",  "0.00", "0.00",
                                               "0.00",    "1.00",        "Enabled"};
  for (int column = 1; column < kSyncMapColumnCount; ++column) {
    EXPECT_EQ(Cell(0, column), QString::fromLatin1(expected[column])) << column;
  }
  Row(0)->SetFromEditedText(int(SyncMapColumn::kBus), "1");  // already bus 1
  EXPECT_EQ(changed.count(), 1);
  Row(0)->SetFromEditedText(int(SyncMapColumn::kBus), "2");
  EXPECT_EQ(changed.count(), 2);
}

TEST_F(SyncMapEditorTest, DisabledRowTakesTheMarkedColourWithReadableText) {
  editor->AddNewItem();
  Row(0)->SetFromEditedText(int(SyncMapColumn::kEnabled), "d");
  const QColor marked = GetMarkedRowColor();
  EXPECT_EQ(Row(0)->background(3).color(), marked);
  // The strongest channel alone decides the text colour. A marked colour of (90, 20, 20) has 90,
  // below 128, and takes white text; (200, 60, 60) takes black.
  const int brightest = std::max({marked.red(), marked.green(), marked.blue()});
  EXPECT_EQ(Row(0)->foreground(3).color(), brightest < 128 ? QColor(Qt::white) : QColor(Qt::black));
}

// Raw text stands in the boxes until EmitDataChanged rewrites it in normal form. Groups are held
// to 0 through 16383, so -5 becomes 0, and the twenty-digit number lands on the top limit instead
// of wrapping. Text that is no time becomes zero.
TEST_F(SyncMapEditorTest, BoxesShowTheirNormalFormAfterAChange) {
  struct Case {
    const char* group;
    const char* time;
    const char* shownGroup;
    const char* shownTime;
  };
  const Case cases[] = {
      {"20000", "01:00:00:00", "16383", "01:00:00:00"},
      {"-5", "no time", "0", "00:00:00:00"},
      {"7", "00:00:00:00", "7", "00:00:00:00"},
      {"99999999999999999999", "", "16383", "00:00:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    editor->GetGroupBox()->setText(QString::fromLatin1(c.group));
    editor->GetTimeCodeBox()->setText(QString::fromLatin1(c.time));
    editor->EmitDataChanged();
    EXPECT_EQ(editor->GetGroupBox()->text(), QString::fromLatin1(c.shownGroup));
    EXPECT_EQ(editor->GetTimeCodeBox()->text(), QString::fromLatin1(c.shownTime));
  }
}

// Loads and saves with no edit between, so the output must match the input. The cells show the
// conversions on the way: stored bus 3 reads 4, and offset 95 reads 00:00:03:05, being 3 times 30
// plus 5.
TEST_F(SyncMapEditorTest, ThreeEntriesLoadInOrderAndSaveBackUnchanged) {
  const SyncMapData data = ThreeEntries();
  const Message in = SubcueMessage(data);
  ASSERT_EQ(editor->SetSubcueData(in), 0);
  ASSERT_EQ(editor->GetRows().size(), 3u);
  EXPECT_EQ(Cell(0, SyncMapColumn::kTime), "00:00:00:01");
  EXPECT_EQ(Cell(1, SyncMapColumn::kBus), "4");
  EXPECT_EQ(Cell(2, SyncMapColumn::kRepetitions), "2");
  EXPECT_EQ(Cell(0, SyncMapColumn::kRepetitions), "(Infinite)");
  EXPECT_EQ(editor->GetGroupBox()->text(), "12");
  EXPECT_EQ(editor->GetTimeCodeBox()->text(), "00:00:03:05");
  EXPECT_FALSE(editor->GetEnabledBox()->isChecked());
  Message out;
  ASSERT_EQ(editor->GetSubcueData(out), 0);
  EXPECT_TRUE(MessagesMatch(out, in));
}

// A refused message must leave the loaded rows alone. MatchesTypeCode is wider than SetSubcueData:
// it accepts the data's own code as well as 2.
TEST_F(SyncMapEditorTest, OtherDataIsRefusedAndTheRowsStay) {
  ASSERT_EQ(editor->SetSubcueData(SubcueMessage(ThreeEntries())), 0);
  Message other(3);
  EXPECT_EQ(editor->SetSubcueData(other), -1);
  Message dataCode(kSyncMapDataTypeCode);  // the data's own code is not a subcue type
  EXPECT_EQ(editor->SetSubcueData(dataCode), -1);
  EXPECT_EQ(editor->GetRows().size(), 3u);
  EXPECT_TRUE(editor->MatchesTypeCode(kSyncMapDataTypeCode));
  EXPECT_TRUE(editor->MatchesTypeCode(2));
  EXPECT_FALSE(editor->MatchesTypeCode(3));
}

// A cell shows the id, a point and the name; the name is blank until its node arrives and again
// once the node is gone. The 9/nodes and cues deliveries must neither add a menu item nor rename
// trajectory 4.
TEST_F(SyncMapEditorTest, NamesFollowTheProjectOncePerBurst) {
  ASSERT_EQ(editor->SetSubcueData(SubcueMessage(ThreeEntries())), 0);
  EXPECT_EQ(Cell(0, SyncMapColumn::kMapA), "7. ");  // not known yet
  DeliverName("default/maps/7", true, "Hall & Stage");
  DeliverName("default/traj/4", false, "Circle");
  DeliverName("default/traj/9/nodes", false, "ignored");   // not a trajectory's own node
  DeliverName("default/cues/4", false, "ignored");
  EXPECT_EQ(Cell(0, SyncMapColumn::kMapA), "7. Hall & Stage");
  EXPECT_EQ(Cell(0, SyncMapColumn::kTrajectory), "4. Circle");
  EXPECT_EQ(Cell(0, SyncMapColumn::kMapB), "(None)");
  const auto items = editor->GetMenuItems(int(SyncMapColumn::kTrajectory), 0);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].text, "4. Circle");
  EXPECT_TRUE(items[0].checked);
  // A menu takes a single & as the mark of a shortcut letter, so the menu text doubles it while
  // the cell keeps the plain name.
  EXPECT_EQ(editor->GetMenuItems(int(SyncMapColumn::kMapA), 0)[0].text, "7. Hall && Stage");
  db.DeliverNode("default/maps/7", MessageRef());  // removed
  EXPECT_EQ(Cell(0, SyncMapColumn::kMapA), "7. ");
}

TEST_F(SyncMapEditorTest, NoneInMapBClearsTheClickedAndSelectedRows) {
  SyncMapData data = ThreeEntries();
  // As loaded, only row 1 has a second map. Giving 8 to the three rows makes a cleared row tell
  // apart from an untouched one.
  for (uint32_t i = 0; i < 3; ++i) data.GetEntries()[i].SetMap(1, 8);
  ASSERT_EQ(editor->SetSubcueData(SubcueMessage(data)), 0);
  DeliverName("default/maps/8", true, "Balcony");
  DeliverName("default/maps/2", true, "Pit");
  const auto items = editor->GetMenuItems(int(SyncMapColumn::kMapB), 1);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].text, "(None)");
  EXPECT_EQ(items[0].id, 99999);
  EXPECT_FALSE(items[0].checked);
  EXPECT_EQ(items[1].text, "2. Pit");  // by id
  EXPECT_TRUE(items[2].checked);
  // Row 0 is selected and row 2 is clicked: the choice reaches both, and the two changes are
  // reported by one DataChanged.
  Row(0)->setSelected(true);
  QSignalSpy changed(editor.get(), &OrvSubcueEditor::DataChanged);
  editor->ContextMenuItemChosen(int(SyncMapColumn::kMapB), 2, 99999);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(Row(0)->GetEntry().GetMap(1), -1);
  EXPECT_EQ(Row(1)->GetEntry().GetMap(1), 8) << "neither clicked nor selected";
  EXPECT_EQ(Row(2)->GetEntry().GetMap(1), -1);
  // Row 1 is already disabled when loaded, so the change that raises the count to 2 is row 0's,
  // reached through the selection.
  editor->ContextMenuItemChosen(int(SyncMapColumn::kEnabled), 1, 0);
  EXPECT_FALSE(Row(1)->GetEntry().IsEnabled());
  EXPECT_FALSE(Row(0)->GetEntry().IsEnabled());
  editor->ContextMenuItemChosen(int(SyncMapColumn::kMapB), 9, 2);  // no such row
  editor->ContextMenuItemChosen(int(SyncMapColumn::kMapB), 1, -1);
  EXPECT_EQ(changed.count(), 2);
}

// OpenBusMenu remembers the row and BusMenuItemSelected answers for it, so the two must be called
// in that order. Ids run from 1: choosing 12 stores bus 11 and the cell shows 12 again.
TEST_F(SyncMapEditorTest, BusMenuCountsTheFramesBusesAndSetsTheRow) {
  editor->AddNewItem();
  EXPECT_EQ(editor->GetBusCount(), 0);
  editor->OpenBusMenu(0);
  EXPECT_EQ(editor->GetBusMenu(), nullptr) << "no menu without a frame configuration";
  DeliverBuses(0, 15);
  EXPECT_EQ(editor->GetBusCount(), 16);
  editor->OpenBusMenu(0);
  ASSERT_NE(editor->GetBusMenu(), nullptr);
  EXPECT_EQ(editor->GetBusMenu()->Last(), 16);
  QSignalSpy changed(editor.get(), &OrvSubcueEditor::DataChanged);
  editor->BusMenuItemSelected(12);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(Row(0)->GetEntry().GetBus(), 11);
  EXPECT_EQ(Cell(0, SyncMapColumn::kBus), "12");
  EXPECT_FALSE(editor->GetBusMenu()->isVisible());
  editor->BusMenuItemSelected(3);  // the menu's row is forgotten once answered
  EXPECT_EQ(Row(0)->GetEntry().GetBus(), 11);
  // The count is the last mapped index plus one, not the number of mapped buses: 2 to 5 gives 6,
  // not 4.
  DeliverBuses(2, 5);
  EXPECT_EQ(editor->GetBusCount(), 6);
  editor->ControlPointValueUpdated(ControlPointAddress(component::kSystem, component::kConfig),
                                   ControlPointValue(1.0f));
  EXPECT_EQ(editor->GetBusCount(), 0);
}

// Dropped rows go behind those present, while group, offset and enabled state are replaced. With
// false as its second argument HandleMimeData only answers whether it would take the data; with
// true it takes it and reports one change.
TEST_F(SyncMapEditorTest, DropAppendsEntriesAndTakesTheDroppedOptions) {
  ASSERT_EQ(editor->SetSubcueData(SubcueMessage(ThreeEntries())), 0);
  SyncMapData dropped;
  dropped.SetGroup(300);
  dropped.SetOffset(30);
  dropped.SetEnabled(true);
  SyncMapEntry e;
  e.SetBus(9);
  ASSERT_EQ(dropped.GetEntries().AppendItem(e), 0);
  Message payload;
  ASSERT_EQ(dropped.SaveToMessage(payload), 0);
  std::unique_ptr<QMimeData> mime(NewDragMimeData(0, "SyncMapData", payload, "x"));
  ASSERT_NE(mime, nullptr);
  QSignalSpy changed(editor.get(), &OrvSubcueEditor::DataChanged);
  EXPECT_EQ(editor->HandleMimeData(mime.get(), false), 0);
  EXPECT_EQ(editor->GetRows().size(), 3u) << "testing changes nothing";
  EXPECT_EQ(editor->HandleMimeData(mime.get(), true), 0);
  ASSERT_EQ(editor->GetRows().size(), 4u);
  EXPECT_EQ(Cell(3, SyncMapColumn::kBus), "10");
  EXPECT_EQ(editor->GetGroupBox()->text(), "300");
  EXPECT_EQ(editor->GetTimeCodeBox()->text(), "00:00:01:00");
  EXPECT_TRUE(editor->GetEnabledBox()->isChecked());
  EXPECT_EQ(changed.count(), 1);

  Message deck;
  deck.what = MakeTypeCode("dbow");
  std::unique_ptr<QMimeData> other(NewDragMimeData(0, "ReelixDeckData", deck, "x"));
  EXPECT_EQ(editor->HandleMimeData(other.get(), true), -1);
  QMimeData plain;
  plain.setText("00:00:01:00");
  EXPECT_EQ(editor->HandleMimeData(&plain, true), -1);
  EXPECT_EQ(editor->GetRows().size(), 4u);
}

TEST_F(SyncMapEditorTest, DragCarriesTheRowsAndTheirTextForm) {
  ASSERT_EQ(editor->SetSubcueData(SubcueMessage(ThreeEntries())), 0);
  Row(1)->setSelected(true);
  std::unique_ptr<QMimeData> mime(editor->CreateMimeDataFromSelection(nullptr));
  ASSERT_NE(mime, nullptr);
  // One line for the row, ended by a line break, with stored numbers rather than cell texts: bus=3
  // is the bus shown as 4, and dur=60 is in frames. The time is formatted, 31 frames giving
  // 00:00:01:01.
  EXPECT_EQ(mime->text(),
            "enabled=0 time=00:00:01:01 trj=5 map=7/8 bus=3 dur=60 rep=1 xScale=1.000000 yScale=1.000000 "
            "xOff=-12.250000 yOff=0.000000 rot=0.000000 div=0.000000 pan=0.000000 lev=0.500000\n");
  SyncMapSubcueEditor other(&values, &db, nullptr);
  ASSERT_EQ(other.HandleMimeData(mime.get(), true), 0);
  ASSERT_EQ(other.GetRows().size(), 1u);
  EXPECT_FALSE(other.GetRows()[0]->GetEntry().IsEnabled());
  EXPECT_EQ(other.GetGroupBox()->text(), "12");
}

// Delete needs a selected row; read-only switches off the add button, both boxes and the cell. Row
// 0 stays selected throughout, so the duplicate at the end has a source.
TEST_F(SyncMapEditorTest, ButtonsFollowSelectionAndReadOnly) {
  editor->AddNewItem();
  EXPECT_FALSE(editor->GetDeleteButton()->isEnabled());
  Row(0)->setSelected(true);
  EXPECT_TRUE(editor->GetDeleteButton()->isEnabled());
  editor->SetReadOnly(true);
  EXPECT_FALSE(editor->GetAddButton()->isEnabled());
  EXPECT_FALSE(editor->GetGroupBox()->isEnabled());
  EXPECT_FALSE(editor->GetEnabledBox()->isEnabled());
  EXPECT_TRUE(Row(0)->IsColumnReadOnly(int(SyncMapColumn::kBus)));
  editor->SetReadOnly(false);
  EXPECT_TRUE(editor->GetAddButton()->isEnabled());
  editor->DuplicateSelectedItems();
  EXPECT_EQ(editor->GetRows().size(), 2u);
}

TEST_F(SyncMapEditorTest, StateKeepsTheSizeAndTheListLayoutUnderSms) {
  Message state;
  ASSERT_EQ(editor->SaveEditorState(state), 0);
  EXPECT_TRUE(state.HasField("sce_size"));
  EXPECT_TRUE(state.HasField("sms_cw"));
  editor->GetListWidget()->setColumnWidth(2, 333);
  // The assignment empties state before the second save, so the width restored below can't come
  // from the first one.
  ASSERT_EQ(editor->SaveEditorState(state = Message()), 0);
  SyncMapSubcueEditor other(&values, &db, nullptr);
  ASSERT_EQ(other.RestoreEditorState(state), 0);
  EXPECT_EQ(other.GetListWidget()->columnWidth(2), 333);
}

}  // namespace
}  // namespace msgkit
