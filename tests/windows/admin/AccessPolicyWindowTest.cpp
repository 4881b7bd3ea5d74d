// AccessPolicyWindowTest.cpp — the access policy window: its parts, menu, row colours of policies in force and state.
#include "windows/admin/AccessPolicyWindow.h"

#include "db/OrvAccessPolicyData.h"
#include "db/OrvAccessPolicyHeader.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvSplitter.h"
#include "qtsupport/WindowTypes.h"
#include "support/ScopedTemporaryFolder.h"
#include "util/SettingsStore.h"
#include "windows/admin/AccessPolicyEditorWidget.h"
#include "windows/admin/AccessPolicyTableWidget.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace msgkit {
namespace {

// The name has to match the one in the access record a test saves, because record keys are built
// from id, server string and name. With guarded set, the header also carries a password hash. The
// EXPECT checks report a failure but still let the message be returned.
MessageRef WindowPolicyHeader(const char* name, bool applyByDefault, bool guarded = false) {
  OrvAccessPolicyHeader header;
  header.SetName(name);
  header.SetAppliedByDefault(applyByDefault);
  if (guarded) {
    EXPECT_EQ(header.SetPasswordHash(String("pbkdf2-sha256$1$00000000000000000000000000000000$"
                                            "0000000000000000000000000000000000000000000000000000000000000000")),
              0);
  }
  MessageRef message = GetMessageFromPool();
  EXPECT_EQ(header.SaveToMessage(*message), 0);
  return message;
}

MessageRef WindowPolicyData() {
  OrvAccessPolicyData data;
  MessageRef message = GetMessageFromPool();
  EXPECT_EQ(data.SaveToMessage(*message), 0);
  return message;
}

// Drives a window that never connects to a server: tests hand it node updates directly and then
// read back its menu, row colours and saved state.
class AccessPolicyWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    // The temporary home folder comes before the window, so that settings saved by a test don't
    // land in the real one. A failed ASSERT here ends SetUp, and gtest then skips the test body.
    ASSERT_EQ(home_.Create("sonavo-apwindow", "HOME"), 0);
    window_ = std::make_unique<AccessPolicyWindow>(Queue<String>(), kAllWindowTypesAllowed);
  }
  // Compares the full text, including the ampersand of the mnemonic, so callers pass the title as
  // the menu bar holds it. Returns null when nothing matches.
  QAction* MenuBarEntry(const QString& title) const {
    for (QAction* action : window_->menuBar()->actions()) {
      if (action->text() == title) return action;
    }
    return nullptr;
  }
  // Both the window (which decides what is in force) and its table see the policies.
  void FeedPolicies(const std::vector<std::pair<int32_t, MessageRef>>& headers) {
    // The window gets header and data nodes inside one batch: id 2 arrives as default/policies/2
    // and default/policies/2/apdata. The payload is the same default policy data for each id,
    // since only the headers differ in these tests.
    window_->BeginMessageReceivedFromAutomationBatch();
    for (const auto& [id, header] : headers) {
      const std::string path = "default/policies/" + std::to_string(id);
      window_->NodeUpdated(String(path.c_str()), header, 1);
      window_->NodeUpdated(String((path + "/apdata").c_str()), WindowPolicyData(), 1);
    }
    window_->EndMessageReceivedFromAutomationBatch();
    AccessPolicyTableWidget* table = window_->GetPolicyTable();
    // The table is fed only the headers, in its own begin/done bracket, after the window's batch
    // has ended.
    table->NodeUpdatesBegin();
    for (const auto& [id, header] : headers) {
      table->NodeDataUpdated(String(("default/policies/" + std::to_string(id)).c_str()), header);
    }
    table->NodeUpdatesDone();
  }
  // Looks the row up by policy id, because the display position need not equal the id. If the
  // table sets no colour, the result is an invalid QColor, which equals neither yellow nor green.
  QColor RowColor(int32_t id) const {
    AccessPolicyTableWidget* table = window_->GetPolicyTable();
    const QModelIndex index = table->GetModel()->index(table->GetRowOfId(id), AccessPolicyTableWidget::kColumnName);
    QColor color;
    bool handled = false;
    table->GetCellBackgroundColor(color, index, table->FindRowItem(id), handled);
    return color;
  }

  // Declared before the window so that it is destroyed after it: the folder still exists while the
  // window shuts down.
  msgkit_test::ScopedTemporaryFolder home_;
  std::unique_ptr<AccessPolicyWindow> window_;
};

TEST_F(AccessPolicyWindowTest, IsTypeOvwPWithTableBesideHiddenEditorAndItsMenuOffWhileDisconnected) {
  EXPECT_EQ(window_->GetWindowType(), MakeTypeCode("ovwP"));
  QSize size;
  window_->GetDefaultSize(size);
  EXPECT_EQ(size, QSize(800, 500));
  ASSERT_EQ(window_->GetSplitter()->count(), 2);
  EXPECT_EQ(window_->GetSplitter()->widget(0), window_->GetPolicyTable());
  EXPECT_EQ(window_->GetSplitter()->widget(1), window_->GetPolicyEditor());
  EXPECT_EQ(window_->GetSplitter()->orientation(), Qt::Horizontal);
  // The window is not shown in this test, so isVisible() would be false whatever the editor's own
  // state; isHidden() doesn't depend on the parents.
  EXPECT_TRUE(window_->GetPolicyEditor()->isHidden());

  QAction* entry = MenuBarEntry(QObject::tr("&Access Policies"));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->menu(), window_->GetPoliciesMenu());
  const QList<QAction*> actions = window_->GetPoliciesMenu()->actions();
  // Must stop the test when it fails, since back() on an empty list is undefined.
  ASSERT_FALSE(actions.isEmpty());
  EXPECT_TRUE(actions.back()->text().startsWith("Recover Lost Password"));
  // No connection event arrives here, so the status update is called by hand before the enabled
  // states are read.
  window_->UpdateWindowStatus();
  EXPECT_FALSE(window_->GetPoliciesMenu()->isEnabled());
  EXPECT_FALSE(entry->isEnabled());  // greyed in the menu bar too
}

TEST_F(AccessPolicyWindowTest, RowsOfPoliciesInForceAreYellowByDefaultAndGreenWhenInvoked) {
  // Records exist for ids 2 and 4 only. Policy 1 is in force through its default flag, and policy
  // 3 has neither flag nor record, so it must stay out of force.
  Message record;
  ASSERT_EQ(MergeAccessRecordEntry(record, MakeAccessRecordKey(2, window_->GetServerString(false), String("Invoked")),
                                   String(), true, 0),
            0);
  // A protected policy opened by the cue server's grant stays in force after the rescan.
  const String grant(("grant2$" + std::string(64, 'c')).c_str());
  ASSERT_EQ(MergeAccessRecordEntry(record, MakeAccessRecordKey(4, window_->GetServerString(false), String("Guarded")),
                                   grant, true, 0),
            0);
  // The record has to be in the registry before the policies are fed and the rescan runs, as the
  // expectations below depend on it.
  ASSERT_EQ(SaveMessageToRegistry(kAccessRecordKey, record), 0);
  FeedPolicies({{1, WindowPolicyHeader("Default", true)},
                {2, WindowPolicyHeader("Invoked", false)},
                {3, WindowPolicyHeader("Idle", false)},
                {4, WindowPolicyHeader("Guarded", false, true)}});
  window_->RescanAccessPoliciesFile();
  EXPECT_TRUE(window_->IsAccessPolicyApplied(4));
  EXPECT_EQ(RowColor(4), AdjustColorForScheme(QColor(Qt::green)));
  Message kept;
  // Reads the stored record again instead of the local one, to see what the rescan left behind.
  // Losing the guarded entry would leave one pname item instead of two.
  ASSERT_EQ(LoadMessageFromRegistry(kAccessRecordKey, kept), 0);
  EXPECT_EQ(kept.CountFieldItems("pname"), 2u);  // the grant is not taken for a clear password
  ASSERT_TRUE(window_->IsAccessPolicyApplied(1));
  ASSERT_TRUE(window_->IsAccessPolicyApplied(2));
  ASSERT_FALSE(window_->IsAccessPolicyApplied(3));
  // Expected colours go through the same scheme adjustment as the table's, so the comparison
  // doesn't depend on the light or dark scheme.
  EXPECT_EQ(RowColor(1), AdjustColorForScheme(QColor(Qt::yellow)));
  EXPECT_EQ(RowColor(2), AdjustColorForScheme(QColor(Qt::green)));
  const QColor idle = RowColor(3);
  EXPECT_NE(idle, AdjustColorForScheme(QColor(Qt::yellow)));
  EXPECT_NE(idle, AdjustColorForScheme(QColor(Qt::green)));
}

TEST_F(AccessPolicyWindowTest, StateKeepsTableEditorAndSplitterAndMissingKeysChangeNothing) {
  window_->resize(800, 500);
  // Hiding a column gives the saved state something a fresh window can be checked against.
  window_->GetPolicyTable()->SetColumnShown(AccessPolicyTableWidget::kColumnComment, false);
  MessageRef state = GetMessageFromPool();
  ASSERT_EQ(window_->SaveState(*state), 0);
  MessageRef part;
  for (const char* key : {"tablelayout", "editorstate"}) EXPECT_EQ(state->ReadMessage(String(key), part), 0) << key;
  // The splitter's field is searched by prefix, so the test accepts a name with anything after it.
  bool splitterKey = false;
  MessageFieldIterator names = state->IterateFieldNames();
  for (const String* name = names.NextName(); name != nullptr; name = names.NextName()) {
    if (name->StartsWith("splittersizes")) splitterKey = true;
  }
  EXPECT_TRUE(splitterKey);

  auto restored = std::make_unique<AccessPolicyWindow>(Queue<String>(), kAllWindowTypesAllowed);
  uint32_t mode = 0;
  ASSERT_EQ(restored->RestoreState(*state, mode), 0);
  EXPECT_TRUE(restored->GetPolicyTable()->isColumnHidden(AccessPolicyTableWidget::kColumnComment));

  // A state saved while the editor was hidden gives it no width: shown, it is not collapsed.
  restored->resize(800, 500);
  // The splitter needs a shown window and processed events before its sizes mean anything.
  // value(1) gives 0 for a missing second part, so that fails as well.
  restored->show();
  restored->GetPolicyEditor()->show();
  QApplication::processEvents();
  EXPECT_GT(restored->GetSplitter()->sizes().value(1), 0);

  MessageRef bare = GetMessageFromPool();
  // The qualified call bypasses virtual dispatch, so the message holds only what the base class
  // writes. Restoring it must leave the column hidden by the earlier restore as it is.
  ASSERT_EQ(static_cast<OrvStandardWindow*>(window_.get())->OrvStandardWindow::SaveState(*bare), 0);
  ASSERT_EQ(restored->RestoreState(*bare, mode), 0);
  EXPECT_TRUE(restored->GetPolicyTable()->isColumnHidden(AccessPolicyTableWidget::kColumnComment));
}

}  // namespace
}  // namespace msgkit
