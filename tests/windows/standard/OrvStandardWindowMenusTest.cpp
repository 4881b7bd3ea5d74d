// OrvStandardWindowMenusTest.cpp — the standard menus: their entries, filled when first shown, and
// their shortcuts before that.
#include "windows/standard/OrvStandardWindow.h"

#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/WindowTypes.h"
#include "support/ScopedTemporaryFolder.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

// Holds the standard window's six menus against one table of expected titles, entries, shortcuts
// and checkable flags. The tests keep two ways to a menu apart: looking at the menu bar or at the
// window's child actions leaves a menu unfilled, while the window's getters return it with its
// entries. Tests about the time before the first show therefore use the fixture's BarMenu and
// OwnAction, and call a getter only once a filled menu is wanted. Tests that press keys or click
// first make the window active and are skipped where the platform cannot do that.
class MenusTestWindow : public OrvStandardWindow {
 public:
  MenusTestWindow() : OrvStandardWindow(Queue<String>(), kAllWindowTypesAllowed) {}
  [[nodiscard]] uint32_t GetWindowType() const override { return kMixerConfigurationWindowType; }
};

// Each reading 10 s after the last: a click never falls within the moments after activation
// in which the window swallows clicks.
uint64_t AdvancingClock() {
  // The step is added before returning, so the first reading is 10,000,001 microseconds and the
  // second 20,000,001. The static is shared by all windows that use this clock, so time keeps
  // rising from one window to the next and does not start over.
  static uint64_t nowMicros = 1;
  nowMicros += 10'000'000;
  return nowMicros;
}

class ClickableMenusWindow : public MenusTestWindow {
 public:
  // Set in the constructor, so the clock is in place before a test can show, activate or click the
  // window. Setting it after activation would compare times from two different clocks.
  ClickableMenusWindow() { SetClock(&AdvancingClock); }
};

// An entry's text without ampersands, ellipsis or the shortcut shown after a tab; "-" for a
// separator and ">" before a submenu's title.
QString MenuEntryText(const QAction* action) {
  // Separators are answered first, so whatever text one may carry never reaches the comparison.
  if (action->isSeparator()) return QStringLiteral("-");
  // Cutting at the tab has to come first, because the ellipsis checks look only at the end of the
  // text. "Save Project &As...", tab, "Ctrl+Shift+S" becomes "Save Project &As...", then "Save
  // Project As...", then "Save Project As".
  QString plain = action->text().section(u'\t', 0, 0);
  plain.remove('&');
  if (plain.endsWith(QStringLiteral("..."))) plain.chop(3);
  // The ellipsis may also be the single character U+2026, which is one QChar and not three. Both
  // spellings end up as the same text, so the table need not know which one an entry uses.
  if (plain.endsWith(QChar(0x2026))) plain.chop(1);
  // The mark goes on last and makes a submenu differ from a plain entry of the same name: "Select
  // Server" with a menu reads ">Select Server" and does not match "Select Server".
  if (action->menu() != nullptr) plain.prepend(u'>');
  return plain;
}

// Windows are locals of the test bodies, so they are gone before the fixture's members are. The
// lookups are static and take the window as an argument, because some tests have two windows.
class OrvStandardWindowMenusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so no test builds a widget without an
    // application.
    ASSERT_TRUE(appReady_);
    ASSERT_EQ(home_.Create("sonavo-menus", "HOME"), 0);
  }
  // The menu-bar menu with this title, as a user reaches it (without asking the window).
  static QMenu* BarMenu(OrvStandardWindow& window, const char* title) {
    // Titles are compared raw, ampersand included: "&Edit" finds the menu and "Edit" does not. The
    // result is null when no bar entry with a menu has the title, so callers check it before they
    // use it.
    for (QAction* entry : window.menuBar()->actions()) {
      if (entry->menu() != nullptr && entry->text() == QString::fromUtf8(title)) return entry->menu();
    }
    return nullptr;
  }
  // The window's action with this text, found among its objects: no menu is asked for its entries.
  static QAction* OwnAction(OrvStandardWindow& window, const char* text) {
    // The search goes through all descendants and returns the first match after MenuEntryText has
    // cleaned the text, so a submenu would have to be asked for with its ">". An action is found
    // here even when no menu holds it yet.
    for (QAction* action : window.findChildren<QAction*>()) {
      if (MenuEntryText(action) == QString::fromUtf8(text)) return action;
    }
    return nullptr;
  }
  // Shows the window and makes it the active one; false when the platform cannot.
  static bool Activate(OrvStandardWindow& window) {
    // A hidden window cannot become active, so it is shown first. activateWindow() is only a
    // request to the windowing system, which is why the result comes from waiting and not from the
    // call.
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
  }

  bool appReady_ = msgkit_test::PinnedTestApplication() != nullptr;  // before any widget
  msgkit_test::ScopedTemporaryFolder home_;
};

struct MenuEntryRow {
  const char* text;  // "-" for a separator, ">" before a submenu's title
  // Written as QKeySequence parses it. An empty text gives an empty sequence, which equals the
  // shortcut of an action that has none, so entries without a shortcut are checked too.
  const char* shortcut;
  bool checkable;
};

// One menu with the two ways to reach it: the title finds it in the bar, the getter asks the
// window. Both must lead to the same QMenu object.
struct StandardMenuRows {
  const char* title;
  // Called as (window.*menu.get)(). On a window whose menus were never shown, this call alone has
  // to bring the entries in.
  QMenu* (OrvStandardWindow::*get)() const;
  std::vector<MenuEntryRow> entries;  // the Windows menu: its entries before the window types
};

// The one place that states the menus' contents, used by three tests. Separators are rows of their
// own because entries are compared by position: in the Edit menu "Redo" is at index 1, a separator
// at 2 and "Clear Undo History" at 3. A change to a menu needs the same change here.
const std::vector<StandardMenuRows>& StandardMenus() {
  // Built on the first call and kept until the process ends, so a test may hold a pointer to one
  // of its rows.
  static const std::vector<StandardMenuRows> menus = {
      {"&Network",
       &OrvStandardWindow::GetNetworkMenu,
       {{">Select Server", "", false},
        {"Disconnect", "", false},
        {"Disconnect All", "", false},
        {"-", "", false},
        {"Use UDP Metering", "", true},
        {"-", "", false},
        {"About", "", false},
        {"-", "", false},
        {"Quit", "Ctrl+Q", false}}},
      {"&Projects",
       &OrvStandardWindow::GetProjectsMenu,
       {{"Clear Project", "", false},
        {"Open Default Project", "", false},
        {"Open Project", "Ctrl+O", false},
        {"Merge Project", "", false},
        {"-", "", false},
        {"Backup Project", "Ctrl+B", false},
        {"Save Project", "Ctrl+S", false},
        {"Save Project As", "Ctrl+Shift+S", false},
        {"Save Project As Default", "", false},
        {"-", "", false},
        {"Open Project From Flash", "", false},
        {"Save Project To Flash", "", false},
        {"-", "", false},
        {"Set Project Title", "", false},
        {"Generate Project Report", "", false},
        {"-", "", false},
        {"Save CPX Troubleshooting Info", "", false}}},
      {"&Edit",
       &OrvStandardWindow::GetEditMenu,
       {{"Undo", "Ctrl+Z", false},
        {"Redo", "Ctrl+Y", false},
        {"-", "", false},
        {"Clear Undo History", "", false},
        {"-", "", false},
        {"New", "Ctrl+N", false},
        {"Duplicate", "Ctrl+D", false},
        {"-", "", false},
        {"Delete", "Ctrl+Delete", false},
        {"-", "", false},
        {"Cut", "Ctrl+X", false},
        {"Copy", "Ctrl+C", false},
        {"Paste", "Ctrl+V", false},
        {"-", "", false},
        {"Select All", "Ctrl+A", false},
        {"Select", "Ctrl+F", false},
        {"-", "", false},
        {"Lock", "Ctrl+Shift+.", false},
        {"Unlock", "Ctrl+Shift+,", false},
        {"-", "", false},
        {"Enable", "Ctrl+,", false},
        {"Disable", "Ctrl+.", false},
        {"-", "", false},
        {"Individualize Subcues", "Ctrl+Shift+I", false},
        {"Share Subcues", "Ctrl+Shift+O", false},
        {"-", "", false},
        {"Batch Modify Control Point Entries", "Ctrl+Shift+C", false}}},
      {"&Mixer",
       &OrvStandardWindow::GetMixerMenu,
       {{"Pause Fades", "Ctrl+P", false},
        {"Resume Fades", "Ctrl+Shift+P", false},
        {"Finish Fades", "Ctrl+;", false},
        {"Cancel Fades", "Ctrl+/", false},
        {"-", "", false},
        {"Cancel Trajectories", "Ctrl+\\", false},
        {"Stop All Cue List Players", "Ctrl+Shift+/", false},
        {"-", "", false},
        {"Follow Channel Selects", "", true},
        {"-", "", false},
        {"Time Code Processing Enabled", "", true},
        {"-", "", false},
        {"Track from Top", "Ctrl+Shift+Alt+T", false},
        {"-", "", false},
        {"Silence!", "Ctrl+Shift+Alt+S", false},
        {"Master Stop", "Ctrl+Shift+Alt+M", false}}},
      {"&Layout",
       &OrvStandardWindow::GetLayoutMenu,
       {{"ToolTips Enabled", "", true},
        {"-", "", false},
        {"Open Layout", "Ctrl+-", false},
        {"Open More Layout", "Ctrl+Shift+-", false},
        {"-", "", false},
        {"Save Layout", "", false},
        {"Save Layout As", "", false},
        {"Save Layout As Default", "", false},
        {"-", "", false},
        {"Add Custom Utility Button", "Ctrl+'", false},
        {"-", "", false},
        {"Launch Windows in Separate Processes", "", true},
        {"-", "", false},
        {"Use Dark Color Scheme", "", true}}},
      {"&Windows",
       &OrvStandardWindow::GetWindowsMenu,
       {{"Clone Window", "", false},
        {"Rename Window", "", false},
        {"-", "", false},
        {"Hide All Windows", "Ctrl+H", false},
        {"Close Window", "Ctrl+W", false},
        {"Reset Window", "Ctrl+Shift+W", false},
        {"-", "", false},
        {"Minimize Window", "Ctrl+M", true},
        {"Zoom Window", "Ctrl+Shift+M", true},
        {"Full Screen Mode", "Ctrl+Shift+F", true},
        {"-", "", false}}},
  };
  return menus;
}

// Nothing is shown or activated here, so this test also runs where windows cannot become active.
// The entries come from the getters alone, and comparing index by index makes an extra, absent or
// swapped entry fail.
TEST_F(OrvStandardWindowMenusTest, MenusHoldTheirEntriesInOrderWithTheirShortcuts) {
  MenusTestWindow window;
  for (const StandardMenuRows& menu : StandardMenus()) {
    SCOPED_TRACE(menu.title);
    QMenu* filled = (window.*menu.get)();
    // The getter must return the very menu that hangs in the bar. A second menu with equal entries
    // would pass all later checks and still not be the one the user opens.
    ASSERT_EQ(filled, BarMenu(window, menu.title));
    QList<QAction*> actions = filled->actions();
    if (filled == window.GetWindowsMenu()) {
      // The window types follow; their own test checks them.
      ASSERT_GT(actions.size(), qsizetype(menu.entries.size()));
      // The table has 11 rows for this menu, so index 11 is the first window type, and its data
      // holds the type code. The size check just before keeps that index in range.
      EXPECT_TRUE(IsWindowTypeCode(static_cast<uint32_t>(actions[qsizetype(menu.entries.size())]->data().toInt())));
      // Cutting off the window types lets the exact size check below serve all six menus alike.
      actions = actions.mid(0, qsizetype(menu.entries.size()));
    }
    ASSERT_EQ(actions.size(), qsizetype(menu.entries.size()));
    for (size_t i = 0; i < menu.entries.size(); i++) {
      const MenuEntryRow& want = menu.entries[i];
      SCOPED_TRACE(want.text);
      const QAction* action = actions[qsizetype(i)];
      EXPECT_EQ(MenuEntryText(action).toStdString(), want.text);
      // Compared as key sequences and not as text, so the way a platform spells a shortcut plays
      // no part.
      EXPECT_EQ(action->shortcut(), QKeySequence(QString::fromUtf8(want.shortcut)));
      EXPECT_EQ(action->isCheckable(), want.checkable);
    }
  }
}

TEST_F(OrvStandardWindowMenusTest, ShortcutsOfEveryMenuWorkBeforeItIsFirstShown) {
  MenusTestWindow window;
  if (!Activate(window)) GTEST_SKIP() << "the platform does not activate windows";
  struct Row {
    const char* menu;
    const char* entry;
    QKeyCombination press;
    bool menuEnabled;  // Projects, Mixer and Windows follow their connections
  };
  const Row rows[] = {
      {"&Network", "Quit", QKeyCombination(Qt::ControlModifier, Qt::Key_Q), true},
      {"&Projects", "Backup Project", QKeyCombination(Qt::ControlModifier, Qt::Key_B), true},
      {"&Projects", "Backup Project", QKeyCombination(Qt::ControlModifier, Qt::Key_B), false},
      {"&Edit", "Cut", QKeyCombination(Qt::ControlModifier, Qt::Key_X), true},
      {"&Mixer", "Pause Fades", QKeyCombination(Qt::ControlModifier, Qt::Key_P), true},
      {"&Mixer", "Pause Fades", QKeyCombination(Qt::ControlModifier, Qt::Key_P), false},
      {"&Layout", "Open Layout", QKeyCombination(Qt::ControlModifier, Qt::Key_Minus), true},
      {"&Windows", "Hide All Windows", QKeyCombination(Qt::ControlModifier, Qt::Key_H), true},
      {"&Windows", "Hide All Windows", QKeyCombination(Qt::ControlModifier, Qt::Key_H), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.entry << (row.menuEnabled ? ", menu on" : ", menu off"));
    // All three states get the same value, so the row's menu is on or off whichever connection it
    // follows. Setting them for each row keeps a row from inheriting the state of the one before.
    window.SetConnectionStates(row.menuEnabled, row.menuEnabled, row.menuEnabled);
    // Found among the window's objects on purpose: a menu getter would fill the menu, and the last
    // check of this loop would fail.
    QAction* action = OwnAction(window, row.entry);
    ASSERT_NE(action, nullptr);
    // This cuts every receiver of the signal, so it must come before the spy is made; the other
    // way round the spy would be cut off too and count nothing.
    QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);  // no dialog, quit or hiding
    // With the action itself on in each row, only a disabled menu can hold the press back. That is
    // what the rows with the menu off prove.
    action->setEnabled(true);  // the Edit items wait for a target, the fades for the access check
    QSignalSpy triggered(action, &QAction::triggered);
    QTest::keyClick(&window, row.press.key(), row.press.keyboardModifiers());
    EXPECT_EQ(triggered.count(), row.menuEnabled ? 1 : 0);
    // A shortcut press does not fill the menu; the entry is not in it yet.
    QMenu* menu = BarMenu(window, row.menu);
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->actions().contains(action));
  }
}

// Two windows of one type hold the same shortcuts; a press acts only in the active one, and a
// disabled entry answers in neither.
TEST_F(OrvStandardWindowMenusTest, ShortcutActsOnlyOnTheActiveWindowOfTwoOfOneType) {
  MenusTestWindow first;
  MenusTestWindow second;
  if (!Activate(first) || !Activate(second)) GTEST_SKIP() << "the platform does not activate windows";
  // Turns the connection-dependent menus on in both windows, so that only the row's enabled flag
  // decides whether the press is answered.
  for (MenusTestWindow* window : {&first, &second}) window->SetConnectionStates(true, true, true);
  struct Row {
    const char* entry;
    QKeyCombination press;
    bool enabled;
  };
  const Row rows[] = {
      {"Quit", QKeyCombination(Qt::ControlModifier, Qt::Key_Q), true},
      {"Save Project", QKeyCombination(Qt::ControlModifier, Qt::Key_S), true},
      {"Pause Fades", QKeyCombination(Qt::ControlModifier, Qt::Key_P), true},
      {"Master Stop", QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, Qt::Key_M), true},
      {"Open More Layout", QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Minus), true},
      {"Hide All Windows", QKeyCombination(Qt::ControlModifier, Qt::Key_H), true},
      {"Backup Project", QKeyCombination(Qt::ControlModifier, Qt::Key_B), false},
  };
  // Back to the first window at the end: a window that was active before takes its shortcuts again.
  MenusTestWindow* const order[] = {&first, &second, &first};
  for (const Row& row : rows) {
    // Seven rows with three activations each make 21 presses. Every round looks up its actions and
    // makes its spies afresh, so counts start at 0.
    for (MenusTestWindow* active : order) {
      SCOPED_TRACE(testing::Message() << row.entry << (row.enabled ? "" : " (disabled)") << " in window "
                                      << (active == &first ? "A" : "B"));
      ASSERT_TRUE(Activate(*active));
      QAction* mine = OwnAction(*active, row.entry);
      QAction* other = OwnAction(active == &first ? second : first, row.entry);
      ASSERT_NE(mine, nullptr);
      ASSERT_NE(other, nullptr);
      // Both windows' actions are treated alike. If only the active window's action were enabled,
      // silence in the other would prove nothing.
      for (QAction* action : {mine, other}) {
        QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);  // no dialog, quit or hiding
        action->setEnabled(row.enabled);
      }
      QSignalSpy mineTriggered(mine, &QAction::triggered);
      QSignalSpy otherTriggered(other, &QAction::triggered);
      QTest::keyClick(active, row.press.key(), row.press.keyboardModifiers());
      // Were both windows' shortcuts to match, Qt would take the press as ambiguous and trigger
      // neither, so this count of 1 also shows that just one of them was eligible.
      EXPECT_EQ(mineTriggered.count(), row.enabled ? 1 : 0);
      EXPECT_EQ(otherTriggered.count(), 0);
    }
  }
}

// The first click or mnemonic on a fresh window's menu bar opens that menu with its entries;
// a menu that is off opens neither way.
TEST_F(OrvStandardWindowMenusTest, FirstClickOrMnemonicOnTheMenuBarOpensThatMenu) {
  struct Row {
    const char* title;
    bool click;  // else the title's mnemonic with Alt
    Qt::Key mnemonic;
    bool mixerConnected;  // the Mixer menu follows the mixer connection
    bool opens;
  };
  const Row rows[] = {
      {"&Network", true, Qt::Key_N, true, true},   {"&Projects", false, Qt::Key_P, true, true},
      {"&Windows", true, Qt::Key_W, true, true},   {"&Edit", false, Qt::Key_E, true, true},
      {"&Mixer", true, Qt::Key_M, false, false},   {"&Mixer", false, Qt::Key_M, false, false},
      {"&Layout", false, Qt::Key_L, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.title << (row.click ? " clicked" : " by mnemonic")
                                    << (row.mixerConnected ? "" : ", no mixer"));
    // A new window for each row, since the test is about the first opening of a menu that was
    // never filled.
    ClickableMenusWindow window;
    window.resize(900, 300);  // every entry in the bar, none in its overflow
    if (!Activate(window)) GTEST_SKIP() << "the platform does not activate windows";
    window.SetConnectionStates(row.mixerConnected, true, true);
    // The menu bar as the user meets it: the window is not asked for its menus.
    QMenuBar* bar = window.QMainWindow::menuBar();
    QAction* entry = nullptr;
    for (QAction* a : bar->actions()) {
      if (a->text() == QString::fromUtf8(row.title)) entry = a;
    }
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->isEnabled(), row.opens);
    if (row.click) {
      // actionGeometry() is in the menu bar's own coordinates, so the click has to be sent to the
      // bar and not to the window.
      QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(entry).center());
    } else {
      QTest::keyClick(&window, row.mnemonic, Qt::AltModifier);
    }
    // With no popup open this is a cast of null, which gives null, so the rows that must open
    // nothing need no separate path.
    auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!row.opens) {
      EXPECT_EQ(open, nullptr);
      continue;
    }
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(entry->menu(), open);
    const StandardMenuRows* want = nullptr;
    for (const StandardMenuRows& menu : StandardMenus()) {
      // The titles are char pointers; turning one into a std::string compares the characters and
      // not the addresses.
      if (std::string(menu.title) == row.title) want = &menu;
    }
    ASSERT_NE(want, nullptr);
    ASSERT_FALSE(open->actions().isEmpty());
    // The window status may have changed the text, as to "Undo (Unavailable)".
    EXPECT_TRUE(MenuEntryText(open->actions().first()).startsWith(QString::fromUtf8(want->entries.front().text)))
        << MenuEntryText(open->actions().first()).toStdString();
    // An open popup takes the mouse and keyboard, so it is closed before the next row's window
    // needs them.
    open->hide();
  }
}

TEST_F(OrvStandardWindowMenusTest, MenuShownTwiceHoldsEachEntryOnceAndItsShortcutStillWorks) {
  MenusTestWindow window;
  if (!Activate(window)) GTEST_SKIP() << "the platform does not activate windows";
  for (const StandardMenuRows& rows : StandardMenus()) {
    SCOPED_TRACE(rows.title);
    QMenu* menu = BarMenu(window, rows.title);
    ASSERT_NE(menu, nullptr);
    for (int shown = 0; shown < 2; shown++) {
      // popup() returns at once, unlike exec(), so the menu can be hidden in the next statement.
      // Two rounds show whether a second opening fills the menu again.
      menu->popup(QPoint(0, 0));
      menu->hide();
    }
    const QList<QAction*> actions = menu->actions();
    // At least as many, not exactly as many, because the Windows menu goes on with the window
    // types after the listed entries.
    ASSERT_GE(actions.size(), qsizetype(rows.entries.size()));
    // In their places (the window status may have changed texts, as "Undo (Unavailable)").
    for (size_t i = 0; i < rows.entries.size(); i++) {
      EXPECT_TRUE(MenuEntryText(actions[qsizetype(i)]).startsWith(QString::fromUtf8(rows.entries[i].text)))
          << MenuEntryText(actions[qsizetype(i)]).toStdString() << " in place of " << rows.entries[i].text;
    }
    for (QAction* action : actions) EXPECT_EQ(actions.count(action), 1) << MenuEntryText(action).toStdString();
    // Asking the window for the menu now adds nothing.
    EXPECT_EQ((window.*rows.get)()->actions(), actions);
  }
  ASSERT_TRUE(Activate(window));  // the menus took the keyboard while they were open
  // A getter does no harm here, as the menus have been filled by showing them above.
  QAction* quit = window.FindMenuAction(window.GetNetworkMenu(), QStringLiteral("Quit"));
  ASSERT_NE(quit, nullptr);
  QObject::disconnect(quit, &QAction::triggered, nullptr, nullptr);
  QSignalSpy triggered(quit, &QAction::triggered);
  QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(triggered.count(), 1);
}

// The state is set on action objects that exist before any menu holds them. Filling a menu has to
// put in those actions as they are and not reset them to their starting state.
TEST_F(OrvStandardWindowMenusTest, StateSetBeforeTheFirstShowIsWhatTheMenuShows) {
  MenusTestWindow window;
  window.show();
  struct Row {
    const char* menu;
    const char* entry;
    bool enabled;
    bool checked;
  };
  // Each the opposite of how the window starts it.
  const Row rows[] = {{"&Network", "Use UDP Metering", true, false},
                      {"&Network", "Disconnect", false, false},
                      {"&Mixer", "Follow Channel Selects", false, false},
                      {"&Layout", "Use Dark Color Scheme", true, true},
                      {"&Windows", "Zoom Window", false, true}};
  for (const Row& row : rows) {
    QAction* action = OwnAction(window, row.entry);
    ASSERT_NE(action, nullptr) << row.entry;
    action->setEnabled(row.enabled);
    // "Disconnect" is not checkable, so its checked value is not set; its row says false, which is
    // what such an action reports.
    if (action->isCheckable()) action->setChecked(row.checked);
  }
  // A second loop, so that all states are set before the first menu opens. The Network menu has
  // two rows and is thus opened twice.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.entry);
    QMenu* menu = BarMenu(window, row.menu);
    ASSERT_NE(menu, nullptr);
    menu->popup(QPoint(0, 0));
    QAction* shown = nullptr;
    for (QAction* action : menu->actions()) {
      if (MenuEntryText(action) == QString::fromUtf8(row.entry)) shown = action;
    }
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->isEnabled(), row.enabled);
    EXPECT_EQ(shown->isChecked(), row.checked);
    menu->hide();
  }
}

TEST_F(OrvStandardWindowMenusTest, SelectServerMenuListsTheLatestServersWhenShown) {
  MenusTestWindow window;
  struct Row {
    const char* name;
    std::vector<OrvStandardWindow::ServerEntry> servers;
    std::vector<std::string> entries;
  };
  // The first list has a named server, an entry with neither name nor address, and one with only
  // an address. The empty one is dropped, which leaves 2 server lines plus 4 fixed entries, 6 in
  // all; the second list gives 1 plus 4.
  const std::vector<Row> rows = {
      {"the first list",
       {{QStringLiteral("Stage"), String("10.0.0.2")}, {QString(), String("")}, {QString(), String("10.0.0.3")}},
       {"Stage (10.0.0.2)", "10.0.0.3", "-", ">This Window Only", "-", "Specify Servers"}},
      {"a changed list replaces it",
       {{QString(), String("10.0.0.9")}},
       {"10.0.0.9", "-", ">This Window Only", "-", "Specify Servers"}},
  };
  QMenu* menu = nullptr;
  // The table lists one submenu in the Network menu, so the entry that has a menu is the server
  // list.
  for (QAction* action : window.GetNetworkMenu()->actions()) {
    if (action->menu() != nullptr) menu = action->menu();
  }
  ASSERT_NE(menu, nullptr);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Queue<OrvStandardWindow::ServerEntry> servers;
    for (const OrvStandardWindow::ServerEntry& entry : row.servers) ASSERT_EQ(servers.AppendItem(entry), 0);
    // Handing over the list comes before the popup, and the entries are read while the menu is
    // open, so what is compared is what a user would see.
    window.BuildServersMenu(servers);
    menu->popup(QPoint(0, 0));
    std::vector<std::string> shown;
    for (const QAction* action : menu->actions()) shown.push_back(MenuEntryText(action).toStdString());
    EXPECT_EQ(shown, row.entries);
    menu->hide();
    EXPECT_EQ(window.GetSelectServerMenu(), menu);
    EXPECT_EQ(menu->actions().size(), qsizetype(row.entries.size()));  // asking again adds nothing
  }
}

}  // namespace
}  // namespace msgkit
