// SupportFilesWindowTest.cpp — the support files window without a server: its menu, the File Size column, the import limit setting and the table layout in the window state.
#include "windows/admin/SupportFilesWindow.h"

#include "db/OrvSupportFileHeader.h"
#include "editors/EditorTestSupport.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/WindowTypes.h"
#include "support/ScopedTemporaryFolder.h"
#include "util/SettingsStore.h"
#include "windows/admin/SupportFileHeadersTableWidget.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

class SupportFilesWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    ASSERT_EQ(home_.Create("sonavo-sfwindow", "HOME"), 0);
    window_ = std::make_unique<SupportFilesWindow>(Queue<String>(), kAllWindowTypesAllowed);
  }
  SupportFileHeadersTableWidget* Table() const { return window_->GetFilesTable(); }

  msgkit_test::ScopedTemporaryFolder home_;
  std::unique_ptr<SupportFilesWindow> window_;
};

TEST_F(SupportFilesWindowTest, IsTypeOvwNWithItsFilesMenuOffWhileDisconnected) {
  EXPECT_EQ(window_->GetWindowType(), MakeTypeCode("ovwN"));
  QSize size;
  window_->GetDefaultSize(size);
  EXPECT_EQ(size, QSize(Table()->GetPreferredWidth(), 300));

  QAction* entry = nullptr;
  for (QAction* action : window_->menuBar()->actions()) {
    if (action->text() == "&Files") entry = action;
  }
  ASSERT_NE(entry, nullptr);
  QMenu* menu = window_->GetFilesMenu();
  EXPECT_EQ(entry->menu(), menu);
  struct Item {
    int id;
    const char* text;
    const char* shortcut;
  };
  const std::vector<Item> items = {{SupportFileHeadersTableWidget::kMenuImport, "&Import Files", "Ctrl+I"},
                                   {SupportFileHeadersTableWidget::kMenuExport, "&Export Selected Files", "Ctrl+E"},
                                   {SupportFileHeadersTableWidget::kMenuDuplicate, "&Duplicate File", ""},
                                   {SupportFileHeadersTableWidget::kMenuDelete, "&Delete File", ""}};
  for (const Item& item : items) {
    SCOPED_TRACE(item.text);
    QAction* found = nullptr;
    for (QAction* action : menu->actions()) {
      if (!action->isSeparator() && action->text().startsWith(item.text)) found = action;
    }
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->data().toInt(), item.id);
    EXPECT_EQ(found->shortcut().toString(), item.shortcut);
  }
  window_->UpdateWindowStatus();
  EXPECT_FALSE(entry->isEnabled());
  window_->SetConnectionStates(false, true, false);
  window_->UpdateWindowStatus();
  EXPECT_TRUE(entry->isEnabled());
}

TEST_F(SupportFilesWindowTest, FileSizeReadsLeadingNumberAndSortsUnsigned) {
  struct Case {
    const char* text;
    uint32_t size;
  };
  for (const Case& c : std::vector<Case>{{"1234 bytes", 1234}, {"  77", 77}, {"bytes", 0}, {"", 0},
                                         {"4294967295", 4294967295u}, {"4294967296", 0}}) {
    SCOPED_TRACE(c.text);
    OrvSupportFileHeader header;
    header.SetExpandedSizeHint(5);
    ASSERT_EQ(Table()->SetCellFromText(SupportFileHeadersTableWidget::kColumnFileSize, header, c.text), 0);
    EXPECT_EQ(header.GetExpandedSizeHint(), c.size);
  }
  OrvSupportFileHeader small, large;
  small.SetExpandedSizeHint(1);
  large.SetExpandedSizeHint(0x80000000u);  // negative as a signed number
  EXPECT_EQ(Table()->CompareItems(1, &small, 2, &large, SupportFileHeadersTableWidget::kColumnFileSize, nullptr), -1);
  EXPECT_EQ(Table()->CompareItems(2, &large, 1, &small, SupportFileHeadersTableWidget::kColumnFileSize, nullptr), 1);
  EXPECT_FALSE(Table()->IsCellEditable(0, SupportFileHeadersTableWidget::kColumnFileSize));
  QString text;
  Table()->GetCellText(text, SupportFileHeadersTableWidget::kColumnFileSize, 2, &large);
  EXPECT_EQ(text, "2147483648 bytes");
}

// Export sits second in the Files menu: enabled by their place, Duplicate would need a
// deletable file and Delete only a recallable one, so a locked file could be deleted.
TEST(SupportFilesMenuTest, EachItemFollowsItsOwnRule) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  edtest::EditorAutomationGateway gateway;
  edtest::EditorAutomationGateway host;
  SupportFileHeadersTableWidget table(&gateway, &host, false, nullptr);
  table.InitializeTable();
  QMenu* menu = table.CreateContextMenu();
  gateway.SetConnected(true);
  const auto header = [](const char* name, bool locked) {
    OrvSupportFileHeader file;
    file.SetName(name);
    file.SetLocked(locked);
    MessageRef message = GetMessageFromPool();
    EXPECT_EQ(file.SaveToMessage(*message), 0);
    return message;
  };
  table.NodeUpdatesBegin();
  table.NodeDataUpdated("default/sfiles/1", header("open.txt", false));
  table.NodeDataUpdated("default/sfiles/2", header("locked.txt", true));
  table.NodeUpdatesDone();
  ASSERT_EQ(table.GetNumRows(), 2);
  struct Row {
    const char* name;
    int32_t selectedId;  // -1: none
    std::vector<bool> enabled;  // import, export, duplicate, delete
  };
  const Row rows[] = {
      {"NothingSelected", -1, {true, false, false, false}},
      {"OpenFile", 1, {true, true, true, true}},
      {"LockedFileIsNotDeletable", 2, {true, true, true, false}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    table.clearSelection();
    if (row.selectedId >= 0) table.selectRow(table.GetRowOfId(row.selectedId));
    table.CallUpdateTableState();
    std::vector<bool> enabled;
    for (QAction* a : menu->actions()) {
      if (!a->isSeparator()) enabled.push_back(a->isEnabled());
    }
    EXPECT_EQ(enabled, row.enabled);
  }
}

// WCAG relative luminance of a colour.
double SupportFilesLuminance(const QColor& color) {
  const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

TEST_F(SupportFilesWindowTest, DuplicateNameRowsKeepTheirTextReadableInBothSchemes) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    ApplyColorScheme(dark);
    SupportFileHeadersTableWidget table(nullptr, nullptr, false, nullptr);
    const QColor background = table.GetDuplicateNameColor();
    if (!dark) EXPECT_EQ(background, QColor(255, 200, 200));
    const double text = SupportFilesLuminance(QApplication::palette().color(QPalette::Text));
    const double cell = SupportFilesLuminance(background);
    EXPECT_GE((std::max(text, cell) + 0.05) / (std::min(text, cell) + 0.05), 4.5);
  }
  ApplyColorScheme(false);
}

TEST_F(SupportFilesWindowTest, ImportLimitComesFromTheSettings) {
  EXPECT_EQ(Table()->GetMaxImportBytes(), 16u * 1024 * 1024);
  Message settings;
  ASSERT_EQ(settings.AppendInt64("maxbytes", 1000), 0);
  ASSERT_EQ(SaveMessageToRegistry(kSupportImportLimitKey, settings), 0);
  SupportFilesWindow again(Queue<String>(), kAllWindowTypesAllowed);
  EXPECT_EQ(again.GetFilesTable()->GetMaxImportBytes(), 1000u);
}

TEST_F(SupportFilesWindowTest, TableLayoutComesBackFromTheWindowState) {
  Table()->SetColumnShown(SupportFileHeadersTableWidget::kColumnComment, false);
  Table()->SetColumnShown(SupportFileHeadersTableWidget::kColumnCreated, true);
  EXPECT_TRUE(window_->IsStateUploadPending());
  MessageRef state = GetMessageFromPool();
  ASSERT_EQ(window_->SaveState(*state), 0);
  MessageRef layout;
  ASSERT_EQ(state->ReadMessage(String("tablelayout"), layout), 0);

  SupportFilesWindow restored(Queue<String>(), kAllWindowTypesAllowed);
  EXPECT_FALSE(restored.GetFilesTable()->isColumnHidden(SupportFileHeadersTableWidget::kColumnComment));
  EXPECT_TRUE(restored.GetFilesTable()->isColumnHidden(SupportFileHeadersTableWidget::kColumnCreated));
  uint32_t mode = 0;
  ASSERT_EQ(restored.RestoreState(*state, mode), 0);
  EXPECT_TRUE(restored.GetFilesTable()->isColumnHidden(SupportFileHeadersTableWidget::kColumnComment));
  EXPECT_FALSE(restored.GetFilesTable()->isColumnHidden(SupportFileHeadersTableWidget::kColumnCreated));
}

}  // namespace
}  // namespace msgkit
