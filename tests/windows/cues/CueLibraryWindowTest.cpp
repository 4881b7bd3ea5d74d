// CueLibraryWindowTest.cpp — the cue library window: its parts, window messages, editor choice and window state.
#include "windows/cues/CueLibraryWindow.h"

#include "db/OrvCue.h"
#include "db/OrvSubcueEntry.h"
#include "editors/SubcueEditorWidget.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvSplitter.h"
#include "qtsupport/WindowTypes.h"
#include "windows/cues/CueLibraryTableWidget.h"
#include "windows/cues/SubcueEntryTableWidget.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace msgkit {
namespace {

// Drives the cue library window with no server behind it. Small builders turn a cue or an entry
// into the message form in which nodes reach the tables, and Feed hands those messages straight to
// a table inside one update pass. The tests then ask the window what it made of them: which cue is
// selected, which subcue the editor host shows, and what a saved state carries over to a second
// window. Nothing here waits, so each expectation reads a result that must be there as soon as the
// call returns.
MessageRef LibraryCueNode(const char* name) {
  OrvCue cue;
  cue.SetName(name);
  MessageRef message = GetMessageFromPool();
  EXPECT_EQ(cue.SaveToMessage(*message), 0);
  return message;
}

MessageRef LibraryEntryNode(int32_t subcueId) {
  OrvSubcueEntry entry;
  entry.SetSubcueID(subcueId);
  MessageRef message = GetMessageFromPool();
  EXPECT_EQ(entry.SaveToMessage(*message), 0);
  return message;
}

class CueLibraryWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    window_ = std::make_unique<CueLibraryWindow>(Queue<String>(), kAllWindowTypesAllowed);
  }
  // The root node goes first with a server id, and the data nodes follow in the order given, all
  // between NodeUpdatesBegin and NodeUpdatesDone, so the table sees one complete pass. A path such
  // as default/cues/2 gives row id 2, and default/cues/4/I2 gives entry id 2 in cue 4.
  static void Feed(OrvTableWidget* table, const std::vector<std::pair<std::string, MessageRef>>& nodes) {
    table->NodeUpdatesBegin();
    MessageRef root = GetMessageFromPool();
    EXPECT_EQ(root->AppendInt64("serverid", 77), 0);
    table->NodeDataUpdated(String("default"), root);
    for (const auto& [path, data] : nodes) table->NodeDataUpdated(String(path.c_str()), data);
    table->NodeUpdatesDone();
  }
  static MessageRef ShowCueMessage(int32_t cueId) {
    MessageRef message = GetMessageFromPool(MakeTypeCode("ClW0"));
    EXPECT_EQ(message->AppendInt32("cueID", cueId), 0);
    return message;
  }
  QAction* MenuBarEntry(const QString& title) const {
    for (QAction* action : window_->menuBar()->actions()) {
      if (action->text() == title) return action;
    }
    return nullptr;
  }
  int32_t SelectedCue() const {
    // -7 is a marker that no id in these tests uses: a cue still at -7 afterwards means the window
    // left the argument alone because nothing is selected. Player and cue list must come back
    // untouched each time, since this window names just a cue.
    int32_t player = -7, cueList = -7, cue = -7;
    window_->GetCurrentCueContext(player, cueList, cue);
    EXPECT_EQ(player, -7);
    EXPECT_EQ(cueList, -7);
    return cue;
  }

  std::unique_ptr<CueLibraryWindow> window_;
};

TEST_F(CueLibraryWindowTest, IsTypeOvw9WithItsSizeAndTheTwoTableMenusDisabledOffline) {
  EXPECT_EQ(window_->GetWindowType(), MakeTypeCode("ovw9"));
  QSize size;
  window_->GetDefaultSize(size);
  EXPECT_EQ(size, QSize(950, 500));
  QAction* cues = MenuBarEntry(QObject::tr("&Cues"));
  QAction* entries = MenuBarEntry(QObject::tr("&Subcue Entries"));
  ASSERT_NE(cues, nullptr);
  ASSERT_NE(entries, nullptr);
  EXPECT_EQ(cues->menu(), window_->GetCuesMenu());
  EXPECT_EQ(entries->menu(), window_->GetSubcueEntriesMenu());
  window_->UpdateWindowStatus();
  EXPECT_FALSE(window_->GetCuesMenu()->isEnabled());
  EXPECT_FALSE(window_->GetSubcueEntriesMenu()->isEnabled());
}

TEST_F(CueLibraryWindowTest, ShowCueMessageSelectsTheCueAlsoWhenItArrivesLater) {
  // The request comes while the cue table is empty, so the window has to hold on to id 2 until the
  // row arrives; the update pass in Feed then selects it without a second message.
  window_->MessageReceivedFromHost(ShowCueMessage(2));
  EXPECT_EQ(SelectedCue(), -7);  // nothing to select yet
  Feed(window_->GetCueTable(), {{"default/cues/1", LibraryCueNode("Intro")}, {"default/cues/2", LibraryCueNode("Verse")}});
  EXPECT_EQ(SelectedCue(), 2);
  window_->MessageReceivedFromHost(ShowCueMessage(1));
  EXPECT_EQ(SelectedCue(), 1);
  // A message without the field changes nothing.
  window_->MessageReceivedFromHost(GetMessageFromPool(MakeTypeCode("ClW0")));
  EXPECT_EQ(SelectedCue(), 1);
}

TEST_F(CueLibraryWindowTest, EditorShowsTheSubcueOfExactlyOneSelectedEntry) {
  SubcueEntryTableWidget* entries = window_->GetSubcueEntryTable();
  entries->SetCueID(4);
  Feed(entries, {{"default/cues/4/I1", LibraryEntryNode(30)}, {"default/cues/4/I2", LibraryEntryNode(31)}});
  ASSERT_EQ(entries->GetNumRows(), 2);
  auto select = [&](std::initializer_list<int32_t> ids) {
    OrvTableSelection selection;
    for (int32_t id : ids) (void)selection.PutValue(id, entries->FindRowItem(id));
    ASSERT_EQ(entries->SelectIds(selection, false), 0);
    // The editor is refreshed by a direct call, so the expectations below need no turn of the
    // event loop.
    window_->UpdateEditor();
  };
  // Entry 2 was fed with subcue 31, so the host shows 31 together with entry 2. With both entries
  // selected there is no single subcue to edit: subcue and entry go to -1 while the cue stays 4.
  select({2});
  EXPECT_EQ(window_->GetEditorHost()->GetSubcueID(), 31);
  EXPECT_EQ(window_->GetEditorHost()->GetCueID(), 4);
  EXPECT_EQ(window_->GetEditorHost()->GetEntryID(), 2);
  select({1, 2});
  EXPECT_EQ(window_->GetEditorHost()->GetSubcueID(), -1);
  EXPECT_EQ(window_->GetEditorHost()->GetCueID(), 4);
  EXPECT_EQ(window_->GetEditorHost()->GetEntryID(), -1);
}

TEST_F(CueLibraryWindowTest, StateKeepsSplittersAndTableLayoutsAndMissingKeysChangeNothing) {
  window_->resize(950, 500);
  // The two columns are set in opposite directions, so the state has to carry a hidden column as
  // well as a shown one.
  window_->GetCueTable()->SetColumnShown(CueLibraryTableWidget::kColumnComment, false);
  window_->GetCueTable()->SetColumnShown(CueLibraryTableWidget::kColumnChannels, true);
  MessageRef state = GetMessageFromPool();
  ASSERT_EQ(window_->SaveState(*state), 0);
  for (const char* key : {"primarysplitter", "secondarysplitter"}) {
    EXPECT_TRUE(state->HasField(String(key))) << key;
  }
  MessageRef part;
  for (const char* key : {"cuetablelayout", "subcueentrytablelayout", "editor"}) {
    EXPECT_EQ(state->ReadMessage(String(key), part), 0) << key;
  }

  auto restored = std::make_unique<CueLibraryWindow>(Queue<String>(), kAllWindowTypesAllowed);
  uint32_t mode = 0;
  ASSERT_EQ(restored->RestoreState(*state, mode), 0);
  EXPECT_TRUE(restored->GetCueTable()->isColumnHidden(CueLibraryTableWidget::kColumnComment));
  EXPECT_FALSE(restored->GetCueTable()->isColumnHidden(CueLibraryTableWidget::kColumnChannels));
  MessageRef again = GetMessageFromPool();
  ASSERT_EQ(restored->SaveState(*again), 0);
  MessageRef before, after;
  ASSERT_EQ(state->ReadMessage(String("cuetablelayout"), before), 0);
  ASSERT_EQ(again->ReadMessage(String("cuetablelayout"), after), 0);
  EXPECT_TRUE(*before == *after);

  // Only the standard window's keys: the tables keep their layout.
  MessageRef bare = GetMessageFromPool();
  // The qualified call skips the cue library's own override, so the message gets just the keys the
  // base class writes.
  ASSERT_EQ(static_cast<OrvStandardWindow*>(window_.get())->OrvStandardWindow::SaveState(*bare), 0);
  ASSERT_EQ(restored->RestoreState(*bare, mode), 0);
  EXPECT_TRUE(restored->GetCueTable()->isColumnHidden(CueLibraryTableWidget::kColumnComment));
}

}  // namespace
}  // namespace msgkit
