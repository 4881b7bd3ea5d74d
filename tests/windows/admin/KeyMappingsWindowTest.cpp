// KeyMappingsWindowTest.cpp — the key mappings window: its table and menu, the menu off while disconnected, and the table layout in the window state.
#include "windows/admin/KeyMappingsWindow.h"

#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/WindowTypes.h"
#include "support/ScopedTemporaryFolder.h"
#include "windows/admin/KeyMappingTableWidget.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <memory>

namespace msgkit {
namespace {

class KeyMappingsWindowTest : public ::testing::Test {
 protected:
  // Application first, then the temporary home folder, then the window, so that the window is
  // built with both in place. No server is connected, which is the state the first test starts
  // from.
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    ASSERT_EQ(home_.Create("sonavo-kmwindow", "HOME"), 0);
    window_ = std::make_unique<KeyMappingsWindow>(Queue<String>(), kAllWindowTypesAllowed);
  }

  // Declared before window_ so that it is destroyed after it.
  msgkit_test::ScopedTemporaryFolder home_;
  std::unique_ptr<KeyMappingsWindow> window_;
};

TEST_F(KeyMappingsWindowTest, IsTypeOvwMSizedByItsTableWithTheTableMenuOffWhileDisconnected) {
  EXPECT_EQ(window_->GetWindowType(), MakeTypeCode("ovwM"));
  KeyMappingTableWidget* table = window_->GetMappingTable();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->parentWidget(), window_->GetClientArea());
  QSize size;
  window_->GetDefaultSize(size);
  // The width follows the table's columns, while the height is fixed at 300.
  EXPECT_EQ(size, QSize(table->GetPreferredWidth(), 300));
  int shown = 0;
  for (int32_t column = 0; column < KeyMappingTableWidget::kNumColumns; ++column) {
    if (table->IsColumnVisibleByDefault(column)) shown += table->sizeHintForColumn(column);
  }
  // The preferred width must exceed the sum of the columns shown by default, so that they fit with
  // room to spare.
  EXPECT_GT(size.width(), shown);

  // The entry is found by its text, ampersand included, because the menu bar's action is checked
  // as well as the menu: both have to be switched off and on together.
  QAction* entry = nullptr;
  for (QAction* action : window_->menuBar()->actions()) {
    if (action->text() == "&Mappings") entry = action;
  }
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->menu(), window_->GetMappingsMenu());
  EXPECT_FALSE(window_->GetMappingsMenu()->actions().isEmpty());
  window_->UpdateWindowStatus();
  EXPECT_FALSE(window_->GetMappingsMenu()->isEnabled());
  EXPECT_FALSE(entry->isEnabled());
  // The second flag alone is enough to turn the menu on. The menu is checked after
  // UpdateWindowStatus, which applies the new connection state.
  window_->SetConnectionStates(false, true, false);
  window_->UpdateWindowStatus();
  EXPECT_TRUE(window_->GetMappingsMenu()->isEnabled());
  EXPECT_TRUE(entry->isEnabled());
}

TEST_F(KeyMappingsWindowTest, ColumnChangesAskForAnUploadAndComeBackFromTableLayout) {
  KeyMappingTableWidget* table = window_->GetMappingTable();
  // Checked before any change, so that the pending upload below can be put down to the column
  // changes.
  EXPECT_FALSE(window_->IsStateUploadPending());
  table->SetColumnShown(KeyMappingTableWidget::kColumnComment, false);
  table->horizontalHeader()->resizeSection(KeyMappingTableWidget::kColumnKey, 177);
  EXPECT_TRUE(window_->IsStateUploadPending());
  MessageRef state = GetMessageFromPool();
  ASSERT_EQ(window_->SaveState(*state), 0);
  MessageRef layout;
  ASSERT_EQ(state->ReadMessage(String("tablelayout"), layout), 0);

  auto restored = std::make_unique<KeyMappingsWindow>(Queue<String>(), kAllWindowTypesAllowed);
  KeyMappingTableWidget* again = restored->GetMappingTable();
  const int defaultKeyWidth = again->horizontalHeader()->sectionSize(KeyMappingTableWidget::kColumnKey);
  // If 177 were the default width, the last check would pass without anything being restored.
  ASSERT_NE(defaultKeyWidth, 177);
  uint32_t mode = 0;
  MessageRef bare = GetMessageFromPool();
  // The qualified name calls the base class version without virtual dispatch; the cast alone would
  // still reach the override. The result is a valid window state that lacks "tablelayout".
  ASSERT_EQ(static_cast<OrvStandardWindow*>(window_.get())->OrvStandardWindow::SaveState(*bare), 0);
  ASSERT_EQ(restored->RestoreState(*bare, mode), 0);  // no layout: the columns as set up
  EXPECT_FALSE(again->isColumnHidden(KeyMappingTableWidget::kColumnComment));
  EXPECT_EQ(again->horizontalHeader()->sectionSize(KeyMappingTableWidget::kColumnKey), defaultKeyWidth);
  // The same window now gets the full state, so the hidden column and the width of 177 can come
  // only from the saved layout.
  ASSERT_EQ(restored->RestoreState(*state, mode), 0);
  EXPECT_TRUE(again->isColumnHidden(KeyMappingTableWidget::kColumnComment));
  EXPECT_EQ(again->horizontalHeader()->sectionSize(KeyMappingTableWidget::kColumnKey), 177);
}

}  // namespace
}  // namespace msgkit
