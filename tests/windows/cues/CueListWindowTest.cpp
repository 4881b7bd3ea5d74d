// CueListWindowTest.cpp — the cue list window: its parts, time code and stab, track-from-top, window messages and state.
#include "windows/cues/CueListWindow.h"

#include "controlpoints/ComponentCodes.h"
#include "db/OrvCueEntry.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/WindowTypes.h"
#include "widgets/OrvChooserWidget.h"
#include "windows/cues/CueListEntryTableWidget.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace msgkit {
namespace {

// Exercises a cue list window with no server behind it and reads the results straight back from
// its widgets. Entries are fed to the table as the node updates a cue server would send, time code
// goes in through ControlPointValueUpdated, and show messages through MessageReceivedFromHost.
// These calls act at once, so the tests check without polling. Feeding comes before selecting,
// since a selection is built from rows the table already holds.
MessageRef CueListWindowEntryNode(int32_t cueId, bool locked) {
  OrvCueEntry entry;
  entry.SetCueID(cueId);
  // An entry is locked when its editable permission bit is cleared; the stab action depends on
  // this.
  if (locked) entry.ClearPermissionBit(kPermissionEditable);
  MessageRef message = GetMessageFromPool();
  EXPECT_EQ(entry.SaveToMessage(*message), 0);
  return message;
}

// Builds the packed time code: hours from bit 25, minutes from 19, seconds from 13, frames from 8,
// rate from 3, and drop as bit 2. Nothing is masked, so a field that is too large spills into its
// neighbour; frames have five bits, for example. 01:02:03.04 at rate 0 without drop gives
// 34628608.
ControlPointValue CueListWindowTimeCode(uint32_t h, uint32_t m, uint32_t s, uint32_t f, uint32_t rate, bool drop) {
  return ControlPointValue(int32_t((h << 25) | (m << 19) | (s << 13) | (f << 8) | (rate << 3) | (drop ? 4u : 0u)));
}

class CueListWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    window_ = std::make_unique<CueListWindow>(Queue<String>(), kAllWindowTypesAllowed);
  }
  // Shows cue list 4 with entries 1-3 (cues 10-12); `lockedEntry` is locked.
  void FeedEntries(int32_t lockedEntry = -1) {
    CueListEntryTableWidget* table = window_->GetEntryTable();
    table->SetCueListID(4);
    // The updates are bracketed as one batch, and the row count is checked after it closes.
    table->NodeUpdatesBegin();
    MessageRef root = GetMessageFromPool();
    EXPECT_EQ(root->AppendInt64("serverid", 77), 0);
    table->NodeDataUpdated(String("default"), root);
    for (int32_t id = 1; id <= 3; ++id) {
      const std::string name = "I" + std::to_string(id);
      table->IndexEntryInserted("default/cuelists/4", id - 1, name.c_str());
      table->NodeDataUpdated(String(("default/cuelists/4/" + name).c_str()),
                             CueListWindowEntryNode(9 + id, id == lockedEntry));
    }
    table->NodeUpdatesDone();
    // A failed ASSERT in a helper leaves only the helper; the calling test still runs on.
    ASSERT_EQ(table->GetNumRows(), 3);
  }
  // Takes entry ids, not row numbers, and needs those rows to be loaded. An empty list clears the
  // selection. The window is also told directly, so its stab action is up to date when this
  // returns.
  void SelectEntries(std::initializer_list<int32_t> ids) {
    CueListEntryTableWidget* table = window_->GetEntryTable();
    OrvTableSelection selection;
    for (int32_t id : ids) ASSERT_EQ(selection.PutValue(id, table->FindRowItem(id)), 0);
    ASSERT_EQ(table->SelectIds(selection, false), 0);
    window_->SelectedCueEntriesChanged(selection);
  }
  // Walks the table's row ids rather than the selection, so the result follows the table's order
  // and can be compared with a plain vector.
  std::vector<int32_t> SelectedEntries() const {
    OrvTableSelection selection;
    window_->GetEntryTable()->GetSelectedItems(selection);
    std::vector<int32_t> ids;
    for (int32_t id : window_->GetEntryTable()->GetRowIds()) {
      if (selection.ContainsKey(id)) ids.push_back(id);
    }
    return ids;
  }
  // Matches the whole title, including the mnemonic ampersand, and returns null if there is none.
  QAction* MenuBarEntry(const QString& title) const {
    for (QAction* action : window_->menuBar()->actions()) {
      if (action->text() == title) return action;
    }
    return nullptr;
  }
  // Returns the last message box among the window's children, or null. Tests delete each box after
  // checking it, so that an old one is not picked up by the next lookup.
  QMessageBox* LatestBox() const {
    const QList<QMessageBox*> boxes = window_->findChildren<QMessageBox*>();
    return boxes.isEmpty() ? nullptr : boxes.last();
  }
  void SendTimeCode(const ControlPointValue& value) {
    window_->ControlPointValueUpdated(ControlPointAddress(component::kTimeCode), value);
  }

  std::unique_ptr<CueListWindow> window_;
};

TEST_F(CueListWindowTest, IsTypeOvwColonWithItsMenusAndStabActionDisabledOffline) {
  EXPECT_EQ(window_->GetWindowType(), MakeTypeCode("ovw:"));
  QSize size;
  window_->GetDefaultSize(size);
  EXPECT_EQ(size, QSize(950, 500));
  QAction* entries = MenuBarEntry(QObject::tr("C&ue Entries"));
  QAction* subcues = MenuBarEntry(QObject::tr("&Subcue Entries"));
  ASSERT_NE(entries, nullptr);
  ASSERT_NE(subcues, nullptr);
  EXPECT_EQ(entries->menu(), window_->GetCueEntriesMenu());
  EXPECT_EQ(window_->GetCueEntriesMenu()->actions().last(), window_->GetStabAction());
  EXPECT_EQ(window_->GetStabAction()->text(), QStringLiteral("Stab Time Code"));
  EXPECT_EQ(window_->GetStabAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+G")));
  // Already disabled before UpdateWindowStatus has run.
  EXPECT_FALSE(window_->GetStabAction()->isEnabled());
  EXPECT_TRUE(window_->GetTimeCodeLabel()->isHidden());
  window_->UpdateWindowStatus();
  EXPECT_FALSE(window_->GetCueListsButton()->isEnabled());
  EXPECT_FALSE(window_->GetChooser()->isEnabled());
  EXPECT_FALSE(window_->GetCueEntriesMenu()->isEnabled());
  EXPECT_FALSE(window_->GetSubcueEntriesMenu()->isEnabled());
  // The cue list menu: New, Rename, Duplicate, Delete and Lock/Unlock only.
  EXPECT_EQ(window_->GetCueListMenu()->GetOptions(), 241u);
  EXPECT_EQ(window_->GetCueListMenu()->GetEditPrivilege(), 26);
}

TEST_F(CueListWindowTest, TimeCodeFramesCountThirtyPerSecondWhateverTheRate) {
  for (uint32_t rate = 0; rate < 4; ++rate) {
    for (bool drop : {false, true}) {
      // Numbers the eight combinations 0 to 7 in failure output: rate 3 with drop is 7.
      SCOPED_TRACE(rate * 2 + drop);
      EXPECT_EQ(CueListTimeCodeFrames(CueListWindowTimeCode(1, 2, 3, 4, rate, drop).GetInt32()), 111694);
    }
  }
  // The largest hours field does not wrap.
  EXPECT_EQ(CueListTimeCodeFrames(CueListWindowTimeCode(127, 59, 59, 29, 0, false).GetInt32()),
            29 + 30 * 59 + 1800 * 59 + 108000 * 127);
}

TEST_F(CueListWindowTest, StabWithTheBoxOffTurnsItOnAndStabsOnceOnTheFirstValue) {
  FeedEntries();
  SelectEntries({1});
  window_->StabTimeCode();
  EXPECT_TRUE(window_->GetShowTimeCodeBox()->isChecked());
  EXPECT_FALSE(window_->GetTimeCodeLabel()->isHidden());
  EXPECT_TRUE(window_->IsStabPending());
  EXPECT_EQ(SelectedEntries(), std::vector<int32_t>({1}));  // nothing stabbed before a value

  // The first value completes the waiting stab: entry 1 is in row 0, so the selection moves to row
  // 1, which is entry 2.
  SendTimeCode(CueListWindowTimeCode(1, 2, 3, 4, 0, false));
  EXPECT_FALSE(window_->IsStabPending());
  EXPECT_EQ(SelectedEntries(), std::vector<int32_t>({2}));  // the next row
  EXPECT_EQ(window_->GetTimeCodeLabel()->text(), QStringLiteral("01:02:03.04 (30fps)"));
  SendTimeCode(CueListWindowTimeCode(1, 2, 4, 0, 0, false));
  EXPECT_EQ(SelectedEntries(), std::vector<int32_t>({2}));  // later values only show

  // The last row has no row after it: nothing stays selected.
  SelectEntries({2, 3});
  // The box is still on and a value has already arrived, so this stab acts at once instead of
  // waiting.
  window_->StabTimeCode();
  EXPECT_TRUE(SelectedEntries().empty());

  window_->SetShowTimeCode(false);
  EXPECT_TRUE(window_->GetTimeCodeLabel()->isHidden());
  // Turning the box off also replaces the last time shown; this text is kept to prove that the
  // next value leaves the label alone.
  const QString unset = window_->GetTimeCodeLabel()->text();
  EXPECT_NE(unset, QStringLiteral("01:02:04.00 (30fps)"));
  SendTimeCode(CueListWindowTimeCode(2, 0, 0, 0, 0, false));
  EXPECT_EQ(window_->GetTimeCodeLabel()->text(), unset);  // ignored while off
}

TEST_F(CueListWindowTest, StabActionIsOnWhileASelectedEntryIsUnlocked) {
  // Entry 2 is locked; entries 1 and 3 stay editable.
  FeedEntries(2);
  SelectEntries({2});
  EXPECT_FALSE(window_->GetStabAction()->isEnabled());
  // One unlocked entry is enough: 3 enables the action although 2 is locked.
  SelectEntries({2, 3});
  EXPECT_TRUE(window_->GetStabAction()->isEnabled());
  SelectEntries({});
  EXPECT_FALSE(window_->GetStabAction()->isEnabled());
  // The entries table updates its own items of the menu it shares with the action.
  SelectEntries({1});
  window_->GetEntryTable()->CallUpdateTableState();
  EXPECT_TRUE(window_->GetStabAction()->isEnabled());
}

TEST_F(CueListWindowTest, TrackFromTopNeedsASelectionAndWarnsOfAnotherActiveList) {
  // No entries are loaded, so nothing is selected and the box gives instructions instead of asking
  // for confirmation.
  window_->ConfirmTrackFromTop(1, 4, 0, QStringLiteral("Prefix. "));
  QMessageBox* box = LatestBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->windowTitle(), QStringLiteral("Track-From-Top"));
  EXPECT_TRUE(box->text().startsWith(QStringLiteral("To do a Track-from-Top")));
  delete box;

  FeedEntries();
  // The index asked about counts the entries played up to the earliest selected row: the
  // first row is index 1 (the cue server is then asked for entry 0, the first).
  const struct {
    const char* name;
    std::initializer_list<int32_t> selected;
    const char* asked;
  } kTargets[] = {
      {"first row", {1}, "index 1 of Cue List 4"},
      {"second and third rows", {3, 2}, "index 2 of Cue List 4"},
  };
  for (const auto& row : kTargets) {
    SCOPED_TRACE(row.name);
    SelectEntries(row.selected);
    // The second argument is the active list. It equals the displayed list 4, so the caller's
    // prefix opens the text and no warning appears.
    window_->ConfirmTrackFromTop(1, 4, 0, QStringLiteral("Prefix. "));
    box = LatestBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().startsWith(QStringLiteral("Prefix. Are you sure"))) << box->text().toStdString();
    EXPECT_TRUE(box->text().contains(QLatin1String(row.asked))) << box->text().toStdString();
    delete box;
  }

  // Entries 3 and 2 are still selected from the loop, so this gets past the selection check. With
  // list 7 active, the warning opens the text instead of the prefix.
  window_->ConfirmTrackFromTop(1, 7, 0, QStringLiteral("Prefix. "));
  box = LatestBox();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->text().startsWith(
      QStringLiteral("WARNING:  The displayed Cue List (#4) is not the current active Cue List (#7)!\n"
                     "Doing a Track-from-Top now will change the active Cue List to #4\n\nAre you sure")))
      << box->text().toStdString();
  delete box;
}

TEST_F(CueListWindowTest, ShowMessageSelectsTheListAndTheEntryAlsoWhenItArrivesLater) {
  MessageRef show = GetMessageFromPool(MakeTypeCode("CLW0"));
  ASSERT_EQ(show->AppendInt32("cueListID", 4), 0);
  ASSERT_EQ(show->AppendInt32("cueEntryID", 3), 0);
  // No entries are loaded yet. The list changes at once in the menu, table and chooser, while the
  // request for entry 3 has to be remembered until its row arrives.
  window_->MessageReceivedFromHost(show);
  EXPECT_EQ(window_->GetCueListMenu()->GetSelectedObjectId(), 4);
  EXPECT_EQ(window_->GetEntryTable()->GetCueListID(), 4);
  EXPECT_EQ(window_->GetChooser()->GetSelectedObjectId(), 4);
  FeedEntries();
  EXPECT_EQ(SelectedEntries(), std::vector<int32_t>({3}));
  // -7 marks values the call leaves untouched: the player keeps it, while list and cue are filled
  // in from the selected entry. Entry 3 holds cue 9 + 3 = 12.
  int32_t player = -7, cueList = -7, cue = -7;
  window_->GetCurrentCueContext(player, cueList, cue);
  EXPECT_EQ(player, -7);
  EXPECT_EQ(cueList, 4);
  EXPECT_EQ(cue, 12);
  // An entry alone keeps the list.
  MessageRef entryOnly = GetMessageFromPool(MakeTypeCode("CLW0"));
  ASSERT_EQ(entryOnly->AppendInt32("cueEntryID", 1), 0);
  // The rows are loaded this time, so entry 1 is selected straight away.
  window_->MessageReceivedFromHost(entryOnly);
  EXPECT_EQ(window_->GetEntryTable()->GetCueListID(), 4);
  EXPECT_EQ(SelectedEntries(), std::vector<int32_t>({1}));
}

TEST_F(CueListWindowTest, StateKeepsListTimeCodeAndLayoutsAndDefaultsMissingKeys) {
  window_->resize(950, 500);
  window_->SelectCueList(4);
  window_->SetShowTimeCode(true);
  // Hiding a column makes the saved layout differ from a new window's, so the restore below has
  // something to prove.
  window_->GetEntryTable()->SetColumnShown(CueListEntryTableWidget::kColumnComment, false);
  MessageRef state = GetMessageFromPool();
  ASSERT_EQ(window_->SaveState(*state), 0);
  MessageRef part;
  for (const char* key : {"cueentrytablelayout2", "subcueentrytablelayout", "editor"}) {
    EXPECT_EQ(state->ReadMessage(String(key), part), 0) << key;
  }
  EXPECT_TRUE(state->HasField(String("primarysplitter")));
  bool dtc = false;
  EXPECT_EQ(state->ReadBool(String("dtc"), 0, dtc), 0);
  EXPECT_TRUE(dtc);

  // A second window is used so that the values checked can only have come from the saved state.
  auto restored = std::make_unique<CueListWindow>(Queue<String>(), kAllWindowTypesAllowed);
  uint32_t mode = 0;
  ASSERT_EQ(restored->RestoreState(*state, mode), 0);
  EXPECT_EQ(restored->GetEntryTable()->GetCueListID(), 4);
  EXPECT_TRUE(restored->GetShowTimeCodeBox()->isChecked());
  EXPECT_TRUE(restored->GetEntryTable()->isColumnHidden(CueListEntryTableWidget::kColumnComment));

  // Off: no "dtc" at all; a state without it turns the time code off, without "listid" list 0.
  restored->SetShowTimeCode(false);
  MessageRef off = GetMessageFromPool();
  ASSERT_EQ(restored->SaveState(*off), 0);
  EXPECT_FALSE(off->HasField(String("dtc")));
  // Turned on again so that the restore below has to switch it off.
  restored->SetShowTimeCode(true);
  MessageRef bare = GetMessageFromPool();
  // The qualified call bypasses the virtual override and writes only the base window's part,
  // giving a restorable state without the cue list window's own keys.
  ASSERT_EQ(static_cast<OrvStandardWindow*>(window_.get())->OrvStandardWindow::SaveState(*bare), 0);
  ASSERT_EQ(restored->RestoreState(*bare, mode), 0);
  EXPECT_FALSE(restored->GetShowTimeCodeBox()->isChecked());
  // The window was showing list 4, so the missing listid really resets it.
  EXPECT_EQ(restored->GetEntryTable()->GetCueListID(), 0);

  // "listid" -1 selects no list.
  ASSERT_EQ(bare->AppendInt32("listid", -1), 0);
  ASSERT_EQ(restored->RestoreState(*bare, mode), 0);
  EXPECT_EQ(restored->GetEntryTable()->GetCueListID(), 0);
}

}  // namespace
}  // namespace msgkit
