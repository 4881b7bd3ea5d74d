// OrvStandardWindowTest.cpp — server strings, the menu bar, click protection, log lines and quitting.
#include "windows/standard/OrvStandardWindow.h"

#include "msgkit/util/Log.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "qtsupport/SettingsStore.h"
#include "qtsupport/WindowTypes.h"
#include "support/ScopedTemporaryFolder.h"
#include "windows/HostDaemonThread.h"
#include "windows/ServerListener.h"
#include "zebtcpcomd/FrameLinkTestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSizeGrip>
#include <QTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace msgkit {
namespace {

// Exercises a standard window from outside: parsing of server strings, menus and their shortcuts,
// click protection, event routing, quitting, and connections to loopback listeners. The window
// tests share a fixture that readies the application object and a temporary folder before a small
// concrete window subclass is built. Time-dependent tests swap the window's clock for one that
// reads a global variable, so time moves just when a test adds to it. Network tests run real
// transceiver threads and pump the GUI until a condition holds, and their declaration order
// matters because the window must be destroyed before the pool and listeners it uses.
uint64_t gNow = 1000000;
// Passed to SetClock as a plain function pointer, which cannot carry state, hence the global
// behind it. The tests add microseconds to that global.
uint64_t TestClock() { return gNow; }

class TestWindow : public OrvStandardWindow {
 public:
  // The mask has one bit per window type. By default each type is permitted; tests pass 0 or a
  // mask with one bit cleared to see entries disappear from the Windows menu.
  explicit TestWindow(uint32_t mask = kAllWindowTypesAllowed) : OrvStandardWindow(Queue<String>(), mask) {}
  // A fixed type gives the tests something to recognise: the quit test expects this code in the
  // stored message, and the shortcut test expects this type's own entry to be checked.
  [[nodiscard]] uint32_t GetWindowType() const override { return kMixerConfigurationWindowType; }
};

class OrvStandardWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal assertion here keeps the test body from running, so no widget is built without an
    // application object.
    ASSERT_TRUE(appReady_);
    ASSERT_EQ(home_.Create("sonavo-windows", "HOME"), 0);
    // Tests advance this global, and it outlives each fixture. Resetting it gives every fixture
    // test the same start, whatever ran before in the process.
    gNow = 1000000;
  }
  // The type entries of the Windows menu: those whose data is a window type code.
  static QList<QAction*> TypeEntries(QMenu* menu) {
    QList<QAction*> out;
    // An action without data yields 0 from toInt, so separators and ordinary commands go through
    // the same check as type entries. Menu order is kept, which lets callers compare list indexes
    // with menu positions.
    for (QAction* a : menu->actions()) {
      if (IsWindowTypeCode(static_cast<uint32_t>(a->data().toInt()))) out.append(a);
    }
    return out;
  }

  // This initializer runs while the fixture is constructed, ahead of SetUp and the test body. Its
  // result is kept in a flag because a constructor cannot use ASSERT macros; SetUp checks it
  // instead.
  bool appReady_ = msgkit_test::PinnedTestApplication() != nullptr;  // before any widget
  msgkit_test::ScopedTemporaryFolder home_;
};

// The number after the first colon is an instance that adds 100 ports each: "h:3" gives 14001 +
// 300 = 14301. Instances stop at 100, so "h:250" gives 14001 + 10000 = 24001, and "h:-1" lands on
// that same upper end rather than on 0. An empty or non-numeric instance counts as 0, and in
// "h:2:7" the 2 counts and the rest is ignored.
TEST(ServerStringTest, HostAndInstanceGiveHostAndPort) {
  struct Row {
    const char* server;
    const char* host;
    uint16_t mixerPort;
    uint16_t automationPort;
  };
  const Row rows[] = {
      {"h", "h", 14001, 14002},           {"h:3", "h", 14301, 14302},     {"h:250", "h", 24001, 24002},
      {"h:", "h", 14001, 14002},          {"h:x", "h", 14001, 14002},     {"h:100", "h", 24001, 24002},
      {"h:-1", "h", 24001, 24002},        {"10.0.0.2:1", "10.0.0.2", 14101, 14102},
      {"", "", 14001, 14002},             {"h:2:7", "h", 14201, 14202},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.server);
    String host;
    EXPECT_EQ(ParseServerString(row.server, kMixerPortBase, host), row.mixerPort);
    EXPECT_STREQ(host.Cstr(), row.host);
    // The same host variable is passed again, so the second call must cope with a string that
    // already has content. Both bases have to move by the same instance offset.
    EXPECT_EQ(ParseServerString(row.server, kAutomationPortBase, host), row.automationPort);
  }
}

// The index within a row picks the digit, with 0 standing for the tenth: k = 8 is Ctrl+9 and k = 9
// is Ctrl+0. The tens pick the modifier, so k = 19 is Alt+0 and k = 20 is Ctrl+Alt+1. From 30 on
// the entries share one shortcut, since the three rows of digits are used up.
TEST(WindowEntryShortcutTest, RowsOfTenThenOneSharedShortcut) {
  struct Row {
    uint32_t k;
    const char* shortcut;
  };
  const Row rows[] = {{0, "Ctrl+1"},      {8, "Ctrl+9"},      {9, "Ctrl+0"},       {10, "Alt+1"},
                      {19, "Alt+0"},      {20, "Ctrl+Alt+1"}, {29, "Ctrl+Alt+0"},  {30, "Ctrl+Alt+-"},
                      {31, "Ctrl+Alt+-"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.k);
    EXPECT_EQ(GetWindowEntryShortcut(row.k), QKeySequence(QString::fromLatin1(row.shortcut)));
  }
}

TEST_F(OrvStandardWindowTest, MenuBarHoldsTheSixMenusInOrder) {
  TestWindow window;
  QStringList titles;
  for (QAction* a : window.menuBar()->actions()) titles << a->text();
  // Comparing whole lists fixes the count, the order and the mnemonics at once.
  EXPECT_EQ(titles, (QStringList{"&Network", "&Projects", "&Edit", "&Mixer", "&Layout", "&Windows"}));
  EXPECT_EQ(window.GetNetworkMenu()->actions().last()->shortcut(), QKeySequence("Ctrl+Q"));
  EXPECT_NE(window.GetClientArea(), nullptr);
  EXPECT_FALSE(window.AreWindowMenusActive());
}

TEST_F(OrvStandardWindowTest, MenusNameTheMinusKeyAndTheirEntriesTakeTheirKeys) {
  TestWindow window;
  struct Row {
    QMenu* menu;
    const char* entry;
    const char* shown;
    // The presses that trigger it, as the platform reports them (X strips Shift from "_").
    std::vector<QKeyCombination> presses;
  };
  const Row rows[] = {
      {window.GetLayoutMenu(), "Open Layout", "Ctrl+Minus", {QKeyCombination(Qt::ControlModifier, Qt::Key_Minus)}},
      {window.GetLayoutMenu(),
       "Open More Layout",
       "Ctrl+Shift+Minus",
       {QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Minus),
        QKeyCombination(Qt::ControlModifier, Qt::Key_Underscore)}},
      // The entry past the numbered window types: only its text is new, its key is as it was.
      {window.GetWindowsMenu(), "Access Policies", "Ctrl+Alt+Minus", {}},
  };
  std::vector<std::unique_ptr<QSignalSpy>> spies;
  for (const Row& row : rows) {
    QAction* entry = window.FindMenuAction(row.menu, QString::fromUtf8(row.entry));
    ASSERT_NE(entry, nullptr) << row.entry;
    // The menu shows what follows a tab in place of the shortcut's own text.
    EXPECT_EQ(entry->text().section(u'\t', 1), QString::fromUtf8(row.shown)) << row.entry;
    // Passing null for receiver and slot removes every connection of this signal. It has to come
    // before the spy is made, or the spy's own connection would go too and its count would stay at
    // 0.
    QObject::disconnect(entry, &QAction::triggered, nullptr, nullptr);  // no dialog or window takes the focus
    spies.push_back(std::make_unique<QSignalSpy>(entry, &QAction::triggered));
  }
  window.show();
  window.activateWindow();
  // Shortcuts need an active window. The text checks above have already run by now, so a platform
  // that cannot activate windows skips just the key presses.
  if (!QTest::qWaitForWindowActive(&window)) GTEST_SKIP() << "the platform does not activate windows";
  for (size_t r = 0; r < std::size(rows); ++r) {
    for (const QKeyCombination press : rows[r].presses) {
      SCOPED_TRACE(QKeySequence(press).toString().toStdString());
      // Spies keep counting over the whole loop, so each press is measured against the count just
      // before it. "Open More Layout" ends at 2 because it has two presses.
      const qsizetype before = spies[r]->count();
      QTest::keyClick(&window, press.key(), press.keyboardModifiers());
      EXPECT_EQ(spies[r]->count(), before + 1) << rows[r].entry;
    }
  }
  // Checked after the Shift and underscore presses: a count of 2 or more would mean that one of
  // them had also reached "Open Layout".
  EXPECT_EQ(spies[0]->count(), 1) << "only its own key opens a layout exclusively";
}

// Refuses the first type in the menu and expects the second to move up into its place, taking both
// position 0 and Ctrl+1.
TEST_F(OrvStandardWindowTest, WindowsMenuHasOneEntryPerPermittedTypeWithoutGapsInShortcuts) {
  Queue<uint32_t> order;
  FillWindowsMenu(order);
  uint32_t first = 0;
  uint32_t second = 0;
  // Finds the first two real types in menu order. Zeros in the queue are not type codes and are
  // passed over; the loop ends once the second type is known.
  for (uint32_t i = 0; i < order.GetNumItems() && second == 0; i++) {
    if (order[i] == 0) continue;
    (first == 0 ? first : second) = order[i];
  }
  ASSERT_NE(second, 0u);
  // A type's bit is its code minus kFirstWindowType. A type three above the first, for example,
  // clears bit 3, the value 8, and leaves the other types permitted.
  const uint32_t mask = kAllWindowTypesAllowed & ~(1u << (first - kFirstWindowType));
  TestWindow window(mask);
  const QList<QAction*> entries = TypeEntries(window.GetWindowsMenu());
  ASSERT_FALSE(entries.isEmpty());
  EXPECT_EQ(static_cast<uint32_t>(entries[0]->data().toInt()), second);  // the refused type takes no entry
  EXPECT_EQ(entries[0]->shortcut(), QKeySequence("Ctrl+1"));
  EXPECT_EQ(window.GetWindowTypeMenuPosition(first), -1);
  EXPECT_EQ(window.GetWindowTypeMenuPosition(second), 0);
  // Ties three things together for each entry: its index among the type entries, the shortcut for
  // that index and the position the window reports. Separators do not count towards the index.
  for (int i = 0; i < entries.size(); i++) {
    EXPECT_EQ(entries[i]->shortcut(), GetWindowEntryShortcut(static_cast<uint32_t>(i)));
    EXPECT_EQ(window.GetWindowTypeMenuPosition(static_cast<uint32_t>(entries[i]->data().toInt())), i);
  }
  // Group boundaries never give two separators in a row, nor one at the end.
  const QList<QAction*> all = window.GetWindowsMenu()->actions();
  // Starts at 1 because each action is compared with the one before it.
  for (int i = 1; i < all.size(); i++) EXPECT_FALSE(all[i]->isSeparator() && all[i - 1]->isSeparator()) << i;
  EXPECT_FALSE(all.last()->isSeparator());
}

TEST_F(OrvStandardWindowTest, WindowsMenuTypeShortcutsWorkBeforeTheMenuIsFirstShown) {
  TestWindow window;
  const int32_t position = window.GetWindowTypeMenuPosition(kMixerConfigurationWindowType);
  ASSERT_GE(position, 0);
  // The entry is found among the window's objects: asking for the menu would fill it.
  QAction* own = nullptr;
  // findChildren searches the whole object tree, so it finds the action even while no menu lists
  // it yet.
  for (QAction* action : window.findChildren<QAction*>()) {
    if (static_cast<uint32_t>(action->data().toInt()) == kMixerConfigurationWindowType) own = action;
  }
  ASSERT_NE(own, nullptr);
  QMenu* menu = nullptr;
  // The menu is reached through the menu bar because GetWindowsMenu would fill it, and the first
  // rows below need it unfilled.
  for (QAction* entry : window.menuBar()->actions()) {
    if (entry->menu() != nullptr && entry->text() == QStringLiteral("&Windows")) menu = entry->menu();
  }
  ASSERT_NE(menu, nullptr);
  window.show();
  window.activateWindow();
  if (!QTest::qWaitForWindowActive(&window)) GTEST_SKIP() << "the platform does not activate windows";

  // The shortcuts follow the menu: they work while the host is connected only.
  struct Row {
    const char* name;
    bool showMenuFirst;
    bool host;
  };
  // The order matters. Filling cannot be undone on this window, so the rows that never show the
  // menu must come before those that do.
  const Row rows[] = {{"before the menu was ever shown, host connected", false, true},
                      {"before the menu was ever shown, no host", false, false},
                      {"after it was shown, host connected", true, true},
                      {"after it was shown, no host", true, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    window.SetConnectionStates(false, false, row.host);
    if (row.showMenuFirst) {
      menu->popup(QPoint(0, 0));
      EXPECT_TRUE(menu->actions().contains(own));  // showing the menu fills it
      menu->hide();
      window.activateWindow();  // the menu took the keyboard while it was open
      ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // A fresh spy per row starts at 0, so the expected count is simply 1 with the host connected
    // and 0 without.
    QSignalSpy triggered(own, &QAction::triggered);
    QTest::keySequence(&window, GetWindowEntryShortcut(uint32_t(position)));
    EXPECT_EQ(triggered.count(), row.host ? 1 : 0);
    if (row.host) EXPECT_TRUE(own->isChecked());  // this window's own type is open
  }
  // Filled, the menu lists every type entry once, in the order of their positions.
  const QList<QAction*> entries = TypeEntries(window.GetWindowsMenu());
  EXPECT_EQ(entries.size(), TypeEntries(menu).size());
  EXPECT_EQ(entries.indexOf(own), position);
  // By now the menu has been popped up twice and asked for through the getter. A refill that
  // appended without clearing first would list the entry more than once.
  EXPECT_EQ(window.GetWindowsMenu()->actions().count(own), 1);
}

TEST_F(OrvStandardWindowTest, WindowsMenuIsEmptyOfTypesWhenNoneIsPermitted) {
  TestWindow window(0);
  EXPECT_TRUE(TypeEntries(window.GetWindowsMenu()).isEmpty());
  EXPECT_EQ(window.GetWindowTypeMenuPosition(kMixerConfigurationWindowType), -1);
}

// One window goes through all rows, so menus must also become disabled again: the mixer menu is
// enabled in the second row and disabled in the third. Setting each flag alone shows which menu
// depends on which connection.
TEST_F(OrvStandardWindowTest, MenusFollowTheConnections) {
  struct Row {
    bool mixer, automation, host;
  };
  const Row rows[] = {{false, false, false}, {true, false, false}, {false, true, false},
                      {false, false, true},  {true, true, true}};
  TestWindow window;
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.mixer << row.automation << row.host);
    window.SetConnectionStates(row.mixer, row.automation, row.host);
    EXPECT_EQ(window.GetMixerMenu()->isEnabled(), row.mixer);
    EXPECT_EQ(window.GetProjectsMenu()->isEnabled(), row.automation);
    EXPECT_EQ(window.GetWindowsMenu()->isEnabled(), row.host);
    EXPECT_TRUE(window.GetNetworkMenu()->isEnabled());
    EXPECT_TRUE(window.GetEditMenu()->isEnabled());
    EXPECT_TRUE(window.GetLayoutMenu()->isEnabled());
  }
}

// HandleApplicationEvent returns true when it swallows an event. The events are handed over
// directly with a test clock, so the result does not depend on real activation or timing.
TEST_F(OrvStandardWindowTest, ClickRightAfterActivationIsSwallowed) {
  TestWindow window;
  window.SetClock(&TestClock);
  // The client area is the parent and owns both widgets, so neither is deleted here.
  auto* button = new QPushButton(window.GetClientArea());
  auto* grip = new QSizeGrip(window.GetClientArea());
  auto press = [](Qt::MouseButton b) {
    return QMouseEvent(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), b, b, Qt::NoModifier);
  };
  QMouseEvent left = press(Qt::LeftButton);
  QMouseEvent right = press(Qt::RightButton);
  QEvent activate(QEvent::WindowActivate);
  QEvent deactivate(QEvent::WindowDeactivate);

  EXPECT_FALSE(window.HandleApplicationEvent(button, &left));  // never activated
  EXPECT_FALSE(window.HandleApplicationEvent(&window, &activate));
  // The limit is inclusive: activation was at 1000000, and a click exactly kClickProtectionMicros
  // later is still swallowed.
  gNow += kClickProtectionMicros;
  EXPECT_TRUE(window.HandleApplicationEvent(button, &left));
  // With the clock unchanged, the other button, a size grip and the window itself are let through.
  // The protection covers left presses on other widgets inside the window.
  EXPECT_FALSE(window.HandleApplicationEvent(button, &right));
  EXPECT_FALSE(window.HandleApplicationEvent(grip, &left));
  EXPECT_FALSE(window.HandleApplicationEvent(&window, &left));
  // A second activation keeps the first time.
  (void)window.HandleApplicationEvent(&window, &activate);
  // One microsecond past the limit, counted from the first activation. Had the second activation
  // restarted the period, just 1 microsecond would have passed and the click would be swallowed.
  gNow += 1;
  EXPECT_FALSE(window.HandleApplicationEvent(button, &left));
  // Deactivation clears it; the next activation starts again.
  (void)window.HandleApplicationEvent(&window, &deactivate);
  (void)window.HandleApplicationEvent(&window, &activate);
  EXPECT_TRUE(window.HandleApplicationEvent(button, &left));
}

TEST_F(OrvStandardWindowTest, ApplicationEventsOfOtherWidgetsNeverReachTheWindow) {
  TestWindow window;
  window.SetClock(&TestClock);
  QEvent activate(QEvent::WindowActivate);
  (void)window.HandleApplicationEvent(&window, &activate);
  // Has no parent, so it is a top-level widget outside the protected window. The clock stands
  // still after the activation, which keeps the protection in force for the rest of the test.
  QPushButton outside;
  QTest::mouseClick(&outside, Qt::LeftButton);  // through the application filter: not swallowed
  QSignalSpy clicked(&outside, &QPushButton::clicked);
  // The earlier click came before the spy existed, so this one alone is counted.
  QTest::mouseClick(&outside, Qt::LeftButton);
  EXPECT_EQ(clicked.count(), 1);
  auto* inside = new QPushButton(window.GetClientArea());
  QSignalSpy insideClicked(inside, &QPushButton::clicked);
  // The counterpart to the outside button: same clock and same kind of click, but this widget
  // belongs to the window, so the press is swallowed and clicked is not emitted.
  QTest::mouseClick(inside, Qt::LeftButton);
  EXPECT_EQ(insideClicked.count(), 0);
}

// Counts the application events it is handed for one event type.
class EventCountingWindow : public TestWindow {
 public:
  // Records the receiver and then forwards to the base, so the window behaves as usual. Filtering
  // by one type keeps paint, show and similar events out of the list.
  bool HandleApplicationEvent(QObject* watched, QEvent* event) override {
    if (event->type() == kCountedEvent) seen.append(watched);
    return TestWindow::HandleApplicationEvent(watched, event);
  }
  // Lies in the range Qt leaves to applications, so Qt's own events do not use it unless it is
  // registered dynamically.
  static constexpr QEvent::Type kCountedEvent = static_cast<QEvent::Type>(QEvent::User + 71);
  QList<QObject*> seen;
};

TEST_F(OrvStandardWindowTest, ApplicationEventsReachOnlyTheWindowOfTheirWidget) {
  // Held by pointer so that two windows can be destroyed halfway through while the third lives on.
  auto first = std::make_unique<EventCountingWindow>();
  auto second = std::make_unique<EventCountingWindow>();
  EventCountingWindow third;
  auto* inSecond = new QPushButton(second->GetClientArea());
  auto* inThird = new QPushButton(third.GetClientArea());
  QEvent event(EventCountingWindow::kCountedEvent);
  // sendEvent delivers before it returns, so the lists can be checked at once without running the
  // event loop.
  QCoreApplication::sendEvent(inSecond, &event);
  EXPECT_TRUE(first->seen.isEmpty());
  EXPECT_EQ(second->seen, QList<QObject*>{inSecond});
  EXPECT_TRUE(third.seen.isEmpty());
  // A window that is gone is handed nothing more; the others still get theirs.
  first.reset();
  second.reset();
  // Goes through the application again after two windows are gone. If either were still registered
  // for events, this would call into a destroyed object. Note that inSecond was deleted along with
  // its window and must not be used from here on.
  QCoreApplication::sendEvent(inThird, &event);
  QCoreApplication::sendEvent(&third, &event);
  EXPECT_EQ(third.seen, (QList<QObject*>{inThird, &third}));
}

TEST_F(OrvStandardWindowTest, ThreadLogEventIsHandledAsALogLine) {
  TestWindow window;
  ThreadLogEvent line(5, kLogWarning, "io-1: lost\n");
  // sendEvent does not take ownership, so the event may live on the stack. It returns true when
  // the window handled it.
  EXPECT_TRUE(QCoreApplication::sendEvent(&window, &line));
  EXPECT_EQ(window.GetLastLogLevel(), kLogWarning);
  EXPECT_EQ(window.GetLastLogText(), QString("io-1: lost\n"));
}

TEST_F(OrvStandardWindowTest, QuitStoresTheTypeClosesOnceAndASecondQuitDoesNothing) {
  // Allocated with new because quitting ends in the window deleting itself. The QPointer turns
  // null at that moment, which is what the last wait looks for.
  QPointer<TestWindow> window = new TestWindow;
  window->show();
  EXPECT_EQ(window->Quit(), 0);
  EXPECT_TRUE(window->IsBeingDeleted());
  // The window still exists here: Quit marks it and leaves the deletion to the event loop. A
  // repeated call reports success as well.
  EXPECT_EQ(window->Quit(), 0);
  Message stored;
  // Read back before the event loop has run again, so the type must be stored within Quit itself.
  ASSERT_EQ(LoadMessageFromRegistry("defaultwintype", stored), 0);
  EXPECT_EQ(stored.what, kMixerConfigurationWindowType);
  // A close while quitting is accepted at once.
  EXPECT_TRUE(window->close());
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return window.isNull(); }, 10000));
}

TEST_F(OrvStandardWindowTest, CloseRequestHookQueuesQuitOnlyForStandardWindows) {
  QWidget plain;
  // An ordinary widget gets false, which leaves its close request to the normal handling.
  EXPECT_FALSE(OrvStandardWindow::CloseRequestHook(&plain));
  QPointer<TestWindow> window = new TestWindow;
  EXPECT_TRUE(OrvStandardWindow::CloseRequestHook(window));
  EXPECT_FALSE(window->IsBeingDeleted());  // queued, not run
  // Waiting runs the event loop, which carries out the queued quit. The test never calls Quit, so
  // the window can vanish just through the hook.
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return window.isNull(); }, 10000));
}

}  // namespace
}  // namespace msgkit

namespace msgkit {
namespace {

// The index is the number of attempts already made. Number 0 has no delay, number 1 waits 2000 ms,
// and each further one adds 1000 ms until 5000, reached at index 4, where it stays.
TEST(ReconnectDelayTest, AtOnceThenGrowingToFiveSeconds) {
  const uint32_t expected[] = {0, 2000, 3000, 4000, 5000, 5000, 5000};
  for (uint32_t i = 0; i < std::size(expected); i++) EXPECT_EQ(GetReconnectDelayMillis(i), expected[i]) << i;
}

TEST_F(OrvStandardWindowTest, CueServerGetsItsGreetingInOrder) {
  ServerListener mixer;
  ServerListener automation;
  ASSERT_TRUE(mixer.Ok() && automation.Ok());
  // Declared after the listeners and before the window: locals are destroyed in reverse, so the
  // window goes first, then the pool, then the sockets.
  OrvMessageTransceiverThreadPool pool(msgkit_test::TestApplication());
  TestWindow window;
  window.SetConnectionMaster(&pool);
  window.SetPortBases(mixer.Port(), automation.Port());
  window.ConnectTo("127.0.0.1");
  ASSERT_TRUE(automation.Accept());
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return window.IsAutomationConnected(); }, 20000));
  const uint32_t expected[] = {MakeTypeCode("!Pc2"), MakeTypeCode("!Pc5"), MakeTypeCode("CueV"), MakeTypeCode("!Pc9")};
  // The messages are kept so that their fields can be checked once the order of all four is known.
  // A fatal assertion on each read protects the later dereferences.
  MessageRef got[4];
  for (uint32_t i = 0; i < 4; i++) {
    got[i] = automation.ReadMessage();
    ASSERT_TRUE(got[i]) << i;
    EXPECT_EQ(got[i]->what, expected[i]) << i;
  }
  String key;
  EXPECT_EQ(got[1]->ReadString("!SnKy", key), 0);
  EXPECT_STREQ(key.Cstr(), "svproj/default");
  int32_t version = 0;
  EXPECT_EQ(got[2]->ReadInt32("version", version), 0);
  EXPECT_EQ(version, 0x40601);
  bool ping = false;
  EXPECT_EQ(got[3]->ReadBool("accessping", ping), 0);
  EXPECT_TRUE(ping);
}

TEST_F(OrvStandardWindowTest, ConnectsBothServersAndReconnectsAtOnceThenAfterADelay) {
  ServerListener mixer;
  ServerListener automation;
  ASSERT_TRUE(mixer.Ok() && automation.Ok());
  OrvMessageTransceiverThreadPool pool(msgkit_test::TestApplication());  // ends its threads before exit
  TestWindow window;
  window.SetConnectionMaster(&pool);
  window.SetPortBases(mixer.Port(), automation.Port());
  window.ConnectTo("127.0.0.1");
  // Connecting runs on other threads, so either state is possible this early. Asking for just one
  // of them would make the test depend on timing.
  EXPECT_TRUE(window.IsMixerConnecting() || window.IsMixerConnected());
  ASSERT_TRUE(mixer.Accept());
  ASSERT_TRUE(automation.Accept());
  ASSERT_TRUE(
      msgkit_test::WaitForGui([&] { return window.IsMixerConnected() && window.IsAutomationConnected(); }, 20000));
  EXPECT_TRUE(window.GetMixerMenu()->isEnabled());
  EXPECT_TRUE(window.GetProjectsMenu()->isEnabled());
  EXPECT_STREQ(window.GetReconnectTarget().Cstr(), "127.0.0.1");

  // The first loss reconnects at once.
  mixer.DropPeer();
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return window.GetReconnectAttemptCount() == 1; }, 20000));
  // The delay for attempt 0 is 0, so the reconnect starts without a timer to wait for.
  EXPECT_FALSE(window.IsReconnectPending());
  ASSERT_TRUE(mixer.Accept());
  // Just the mixer connection was dropped, yet the automation server must be accepted again too:
  // losing one connection renews both.
  ASSERT_TRUE(automation.Accept());
  ASSERT_TRUE(
      msgkit_test::WaitForGui([&] { return window.IsMixerConnected() && window.IsAutomationConnected(); }, 20000));
  // Established again but no batch yet: the next loss waits before reconnecting.
  automation.DropPeer();
  // The count goes from 1 to 2 although both connections were up again, so being connected alone
  // does not reset it. The delay is then 2000 ms, hence the pending reconnect checked next.
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return window.GetReconnectAttemptCount() == 2; }, 20000));
  EXPECT_TRUE(window.IsReconnectPending());
  // "Disconnect" stops reconnecting.
  window.UserDisconnectFromServers();
  EXPECT_EQ(window.GetReconnectAttemptCount(), 0u);
  EXPECT_EQ(window.GetReconnectTarget().Length(), 0u);
  // Calls the timer's handler by hand, as if a timeout still came in after the disconnect. With
  // the target empty, it must not start a new connection.
  window.AutoReconnectTimeout();
  EXPECT_FALSE(window.IsMixerConnecting());
  EXPECT_FALSE(window.IsAutomationConnecting());
}

TEST_F(OrvStandardWindowTest, RefusedHostDaemonConnectionIsTriedAgainByItself) {
  const uint16_t hostPort = frame_link_test::ServerPort();  // nobody listens there yet
  // Left empty at first so that the first attempt finds no listener and is refused.
  std::optional<HostDaemonThread> daemon;  // outlives the window, which leaves it first
  OrvMessageTransceiverThreadPool pool(msgkit_test::TestApplication());
  TestWindow window;
  window.SetClock(&TestClock);
  window.SetConnectionMaster(&pool);
  window.SetHostDaemonPort(hostPort);
  window.InitializeWindow();
  ASSERT_TRUE(window.IsHostConnecting());
  // The refusal comes shortly before the pause between attempts is over.
  gNow += 4900000;
  // The clock was moved on before the refusal is processed, so the window sees it 4.9 seconds
  // after the attempt began.
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return !window.IsHostConnecting(); }, 20000));
  EXPECT_FALSE(window.IsHostConnected());
  EXPECT_FALSE(window.GetWindowsMenu()->isEnabled());

  // The daemon is started before the clock moves on, so the next attempt has something to connect
  // to.
  daemon.emplace(hostPort);
  // Now 5.1 seconds since the first attempt but 0.2 since the refusal was seen. The clock then
  // stands still, so the retry has to become due by the time counted from the attempt's start,
  // without any call from the test.
  gNow += 200000;
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return window.IsHostConnected(); }, 20000));
  EXPECT_TRUE(window.GetWindowsMenu()->isEnabled());
}

}  // namespace
}  // namespace msgkit
