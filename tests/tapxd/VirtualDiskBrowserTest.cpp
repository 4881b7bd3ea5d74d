// VirtualDiskBrowserTest.cpp — the virtual disk browser's view set-up, header menu, saved layout and the dialog's debounced settings.
#include "tapxd/VirtualDiskBrowser.h"

#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvPopupMenu.h"
#include "tapxd/VirtualDiskModel.h"
#include "util/SettingsStore.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace msgkit {
namespace {

// Builds a tiny drive of one folder with one two-channel file and uses it to check the disk
// browser and the dialog around it. The browser shows three columns: name, length and channel
// count. The first tests cover its set-up and the header menu, whose choices change the columns
// and emit LayoutChanged. The later ones follow that layout into a Message and, through the
// dialog, into the stored settings. The dialog tests share one settings key, so the fixture
// removes its file before each test.
MessageRef SmallDrive() {
  MessageRef file = GetMessageFromPool();
  EXPECT_EQ(file->AppendInt64(".s", 480000), 0);
  EXPECT_EQ(file->AppendInt8(".c", 2), 0);
  MessageRef show = GetMessageFromPool();
  EXPECT_EQ(show->AppendMessage("intro.wav", file), 0);
  MessageRef drive = GetMessageFromPool();
  EXPECT_EQ(drive->AppendMessage("show", show), 0);
  return drive;
}

// One menu row as the user meets it, so a whole menu can be compared with a table.
struct MenuItem {
  std::string text;
  int id;
  bool enabled, checked;
};

std::vector<MenuItem> ItemsOf(const OrvPopupMenu& menu) {
  std::vector<MenuItem> items;
  for (QAction* action : menu.actions()) {
    // Separators are left out so that positions match the expected tables.
    if (action->isSeparator()) continue;
    items.push_back({action->text().toStdString(), menu.GetIdForAction(action), action->isEnabled(),
                     action->isChecked()});
  }
  return items;
}

// Reads on until an index fails, so a missing field, or one of another type, gives an empty list.
std::vector<int32_t> Int32Values(const Message& message, const char* name) {
  std::vector<int32_t> values;
  int32_t value = 0;
  for (uint32_t i = 0; message.ReadInt32(name, i, value) == 0; ++i) values.push_back(value);
  return values;
}

std::vector<bool> BoolValues(const Message& message, const char* name) {
  std::vector<bool> values;
  bool value = false;
  for (uint32_t i = 0; message.ReadBool(name, i, value) == 0; ++i) values.push_back(value);
  return values;
}

// The file behind a settings key. Removing it makes the key count as unsaved, and its return shows
// that something was written.
std::string KeyFile(const char* key) {
  return std::string(GetSettingsFolder("Quil_Registry", true).Cstr()) + "/key_" + key;
}

class VirtualDiskBrowserTest : public ::testing::Test {
 protected:
  // A file left by an earlier run would give the dialogs a saved layout. The result of the removal
  // is ignored because usually there is nothing to remove.
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    (void)std::remove(KeyFile(kKey).c_str());
  }
  static constexpr const char* kKey = "tapx_quil_disk_browser";
};

TEST_F(VirtualDiskBrowserTest, ViewIsDragOnlySortedExpandedWithAStretchingNameColumn) {
  QuilDiskBrowser browser(2, *SmallDrive());
  EXPECT_EQ(browser.dragDropMode(), QAbstractItemView::DragOnly);
  EXPECT_TRUE(browser.dragEnabled());
  EXPECT_TRUE(browser.isSortingEnabled());
  EXPECT_EQ(browser.selectionMode(), QAbstractItemView::ExtendedSelection);
  EXPECT_EQ(browser.selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_TRUE(browser.allColumnsShowFocus());
  // The only top-level row is the folder, so this shows that its file is visible without a click.
  EXPECT_TRUE(browser.isExpanded(browser.model()->index(0, 0)));
  EXPECT_EQ(browser.header()->sectionResizeMode(0), QHeaderView::Stretch);
  EXPECT_EQ(browser.header()->sectionResizeMode(1), QHeaderView::ResizeToContents);
  EXPECT_EQ(browser.header()->sectionResizeMode(2), QHeaderView::ResizeToContents);
  // A tree view stretches its last column by default, which would compete with the name column for
  // the free width.
  EXPECT_FALSE(browser.header()->stretchLastSection());
}

TEST_F(VirtualDiskBrowserTest, HeaderMenuStatesFollowTheColumns) {
  // "Show All" is enabled while an extra column is hidden, "Hide All" while one is shown, and
  // "Reset" only when the columns have moved. The two column items are checked while their column
  // is visible.
  struct Case {
    const char* name;
    bool hideLengths, hideChannels, reorder;
    std::vector<MenuItem> items;
  };
  const Case cases[] = {
      {"default layout", false, false, false,
       {{"Show File Lengths", 1, true, true},
        {"Show Channel Counts", 2, true, true},
        {"Show All Extra Columns", 6000, false, false},
        {"Hide All Extra Columns", 6001, true, false},
        {"Reset Column Ordering", 6002, false, false}}},
      {"lengths hidden, columns moved", true, false, true,
       {{"Show File Lengths", 1, true, false},
        {"Show Channel Counts", 2, true, true},
        {"Show All Extra Columns", 6000, true, false},
        {"Hide All Extra Columns", 6001, true, false},
        {"Reset Column Ordering", 6002, true, false}}},
      {"both hidden", true, true, false,
       {{"Show File Lengths", 1, true, false},
        {"Show Channel Counts", 2, true, false},
        {"Show All Extra Columns", 6000, true, false},
        {"Hide All Extra Columns", 6001, false, false},
        {"Reset Column Ordering", 6002, false, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QuilDiskBrowser browser(0, *SmallDrive());
    browser.setColumnHidden(1, c.hideLengths);
    browser.setColumnHidden(2, c.hideChannels);
    // moveSection takes visual positions: the third column goes to the front.
    if (c.reorder) browser.header()->moveSection(2, 0);
    // The argument is the column under the pointer, and the ids of the two column items equal
    // their column numbers.
    auto* menu = static_cast<OrvPopupMenu*>(browser.OpenHeaderMenu(1));
    const std::vector<MenuItem> items = ItemsOf(*menu);
    // Stops here on a different length, since the loop below indexes both lists.
    ASSERT_EQ(items.size(), c.items.size());
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].text, c.items[i].text);
      EXPECT_EQ(items[i].id, c.items[i].id) << items[i].text;
      EXPECT_EQ(items[i].enabled, c.items[i].enabled) << items[i].text;
      EXPECT_EQ(items[i].checked, c.items[i].checked) << items[i].text;
    }
    // The "File Length" header pre-selects its own item.
    ASSERT_NE(menu->activeAction(), nullptr);
    EXPECT_EQ(menu->GetIdForAction(menu->activeAction()), 1);
    menu->close();
  }
}

TEST_F(VirtualDiskBrowserTest, AContextMenuOnTheHeaderOpensTheMenuAndIsConsumed) {
  QuilDiskBrowser browser(0, *SmallDrive());
  // The header needs a real size and layout before its sections have positions to click on.
  browser.resize(400, 200);
  browser.show();
  QHeaderView* head = browser.header();
  // Two pixels into the third column, clear of its edge.
  const QPoint onThird(head->sectionPosition(2) + 2, 2);
  QContextMenuEvent onHeader(QContextMenuEvent::Mouse, onThird, head->viewport()->mapToGlobal(onThird));
  // The event goes to the viewport, where a header receives its mouse input. A true result means
  // it was consumed and is not passed on to the parent.
  EXPECT_TRUE(QApplication::sendEvent(head->viewport(), &onHeader));
  OrvPopupMenu* menu = browser.findChild<OrvPopupMenu*>();
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->isVisible());
  ASSERT_NE(menu->activeAction(), nullptr);
  EXPECT_EQ(menu->GetIdForAction(menu->activeAction()), 2);
  menu->close();
  // The menu is a child of the browser, so it must be gone before the search below can prove that
  // no new one opened.
  delete menu;
  // The rows themselves keep the default handling.
  QContextMenuEvent onRows(QContextMenuEvent::Mouse, QPoint(5, 5), browser.viewport()->mapToGlobal(QPoint(5, 5)));
  (void)QApplication::sendEvent(browser.viewport(), &onRows);
  EXPECT_EQ(browser.findChild<OrvPopupMenu*>(), nullptr);
}

TEST_F(VirtualDiskBrowserTest, MenuChoicesShowHideAndReorderColumns) {
  // Ids 1 and 2 toggle their column: 1 hides the shown length column, 2 brings the hidden channel
  // column back. 6002 restores the order but leaves the hidden columns as they are.
  struct Case {
    int id;
    bool startHidden1, startHidden2, startMoved;
    bool hidden1, hidden2;
    bool ordered;
  };
  const Case cases[] = {
      {6000, true, true, false, false, false, true},
      {6001, false, false, false, true, true, true},
      {6002, false, true, true, false, true, true},
      {1, false, false, false, true, false, true},
      {2, true, true, false, true, false, true},
      {0, false, false, true, false, false, false},  // the name column never hides
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    QuilDiskBrowser browser(0, *SmallDrive());
    browser.setColumnHidden(1, c.startHidden1);
    browser.setColumnHidden(2, c.startHidden2);
    // Moves the name column to the end, which gives the visual order length, channels, name.
    if (c.startMoved) browser.header()->moveSection(0, 2);
    // Attached after the preparation, so only signals caused by the menu choice are counted.
    QSignalSpy changed(&browser, &QuilDiskBrowser::LayoutChanged);
    browser.DisplayMenuItemChosen(0, 0, c.id);
    EXPECT_FALSE(browser.isColumnHidden(0));
    EXPECT_EQ(browser.isColumnHidden(1), c.hidden1);
    EXPECT_EQ(browser.isColumnHidden(2), c.hidden2);
    bool ordered = true;
    for (int i = 0; i < 3; ++i) ordered = ordered && browser.header()->visualIndex(i) == i;
    EXPECT_EQ(ordered, c.ordered);
    // At least one, since the number of signals is not fixed when a choice changes several
    // columns.
    EXPECT_GE(changed.count(), 1);
  }
}

TEST_F(VirtualDiskBrowserTest, SavedStateRoundTripsAndNeverHidesTheNameColumn) {
  QuilDiskBrowser saved(0, *SmallDrive());
  saved.header()->moveSection(2, 0);  // visual order: C#, name, length
  saved.setColumnHidden(1, true);
  saved.sortByColumn(2, Qt::DescendingOrder);
  Message state;
  ASSERT_EQ(saved.SaveState(state), 0);
  // The sort column is stored by its logical number, and 1 is Qt's value for descending order.
  EXPECT_EQ(Int32Values(state, "quil_sc"), std::vector<int32_t>{2});
  EXPECT_EQ(Int32Values(state, "quil_so"), std::vector<int32_t>{1});
  // The list runs by logical column and holds visual positions: name at 1, length at 2, channels
  // at 0.
  EXPECT_EQ(Int32Values(state, "quil_cp"), (std::vector<int32_t>{1, 2, 0}));
  EXPECT_EQ(BoolValues(state, "quil_colhid"), (std::vector<bool>{false, true, false}));

  // A hand-edited state hiding column 0 as well.
  ASSERT_EQ(state.OverwriteBool(false, "quil_colhid", 0, true), 0);
  QuilDiskBrowser restored(0, *SmallDrive());
  // A flag hiding the name column is passed over without an error, and the rest of the state still
  // applies.
  EXPECT_EQ(restored.RestoreState(state), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(restored.header()->visualIndex(i), saved.header()->visualIndex(i)) << i;
  EXPECT_FALSE(restored.isColumnHidden(0));
  EXPECT_TRUE(restored.isColumnHidden(1));
  EXPECT_FALSE(restored.isColumnHidden(2));
  EXPECT_EQ(restored.header()->sortIndicatorSection(), 2);
  EXPECT_EQ(restored.header()->sortIndicatorOrder(), Qt::DescendingOrder);
}

TEST_F(VirtualDiskBrowserTest, DialogWithoutSettingsTakesTheDefaultSize) {
  QuilDiskBrowserDialog dialog(String(kKey), 0, *SmallDrive());
  EXPECT_EQ(dialog.height(), 400);
  // With nothing stored, the width comes from the size hint and the height is fixed.
  EXPECT_EQ(dialog.width(), dialog.sizeHint().width());
  // Room for long names: the tree's own hint is a narrow default.
  EXPECT_GE(dialog.GetBrowser()->sizeHint().width(), dialog.fontMetrics().averageCharWidth() * 80);
  EXPECT_TRUE(dialog.isModal() == false);
}

TEST_F(VirtualDiskBrowserTest, HiddenColumnsComeBackHiddenAfterReopening) {
  {
    QuilDiskBrowserDialog dialog(String(kKey), 0, *SmallDrive());
    dialog.resize(500, 300);
    // The choice changes the layout, which schedules a save rather than writing at once.
    dialog.GetBrowser()->DisplayMenuItemChosen(0, 0, kHideAllExtraColumnsId);
    EXPECT_TRUE(dialog.IsFlushScheduled());
  }  // closed before the second passed: saved at once
  // Reads what the first dialog wrote on closing; both must use the same key.
  QuilDiskBrowserDialog reopened(String(kKey), 0, *SmallDrive());
  EXPECT_TRUE(reopened.GetBrowser()->isColumnHidden(1));
  EXPECT_TRUE(reopened.GetBrowser()->isColumnHidden(2));
  EXPECT_EQ(reopened.size(), QSize(500, 300));
}

TEST_F(VirtualDiskBrowserTest, MovesWithinASecondWriteTheSettingsOnce) {
  // The clock counts microseconds. The moves happen at 5.0, 5.3 and 5.6 seconds, so the save is
  // due at 6.6: not yet at 6.0, but at 7.0.
  uint64_t now = 5000000;
  QuilDiskBrowserDialog dialog(String(kKey), 0, *SmallDrive());
  // The clock reads a local by reference, so that variable is declared before the dialog and
  // outlives it.
  dialog.SetClock([&now] { return now; });
  for (int step = 0; step < 3; ++step) {
    dialog.move(100 + 10 * step, 100);
    // The dialog is not shown, and Qt holds back move events for hidden widgets, so the event is
    // sent by hand.
    QMoveEvent moved(QPoint(100 + 10 * step, 100), QPoint());
    QApplication::sendEvent(&dialog, &moved);
    now += 300000;
  }
  Message stored;
  // One second after the first move, but the last one pushed the save back: a second from now.
  now = 6000000;
  dialog.FlushStateToRegistry();
  // A failing load means that no settings were written.
  EXPECT_NE(LoadMessageFromRegistry(kKey, stored), 0);
  EXPECT_TRUE(dialog.IsFlushScheduled());
  now = 7000000;
  dialog.FlushStateToRegistry();
  ASSERT_EQ(LoadMessageFromRegistry(kKey, stored), 0);
  // The window geometry and the browser's column layout share one message.
  EXPECT_TRUE(stored.HasField("geometry"));
  EXPECT_TRUE(stored.HasField("quil_cp"));
  EXPECT_FALSE(dialog.IsFlushScheduled());
  // Nothing pending: later timer ticks write nothing more.
  ASSERT_EQ(std::remove(KeyFile(kKey).c_str()), 0);
  // The file was just removed, so any further write would bring it back and make the load succeed.
  now = 9000000;
  dialog.FlushStateToRegistry();
  EXPECT_NE(LoadMessageFromRegistry(kKey, stored), 0);
}

}  // namespace
}  // namespace msgkit
