// OrvStandardWindowPreferencesTest.cpp — global preferences across windows, the log-alert indicator, log lines sent to the cue server, and the program's name and About box.
#include "windows/standard/OrvStandardWindow.h"

#include "msgkit/util/Log.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvApplication.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvListWidget.h"
#include "qtsupport/OrvMessageTransceiverHandler.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "qtsupport/OrvPopupMenu.h"
#include "qtsupport/SettingsStore.h"
#include "qtsupport/WindowLaunch.h"
#include "qtsupport/WindowTypes.h"
#include "support/ScopedTemporaryFolder.h"
#include "windows/standard/BlinkyStatusBarWidget.h"
#include "windows/HostDaemonThread.h"
#include "windows/ServerListener.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace msgkit {
namespace {

using msgkit_test::WaitForGui;

// Drives OrvStandardWindow objects through the Qt event loop and checks what they show, store and
// send. The fixture points HOME at a temporary folder, so the settings record "prefs" is the state
// that windows of one test share, and it installs a factory that collects the windows opened by
// the code under test. Tests that need servers connect windows to local listeners, send a marker
// message and read up to it, so "nothing was sent" can be checked without waiting for a time-out.
// Effects that arrive through posted events or I/O threads are awaited with WaitForGui before they
// are checked.
constexpr uint32_t kPrefsTestType = MakeTypeCode("ovw@");
constexpr uint32_t kLogWindowCode = MakeTypeCode("ovw1");

// A null program gives an empty queue, which is not the same as a queue holding an empty name: the
// program name test relies on it to reach the fallback name.
Queue<String> ProgramArgsOf(const char* program) {
  Queue<String> args;
  if (program != nullptr) (void)args.AppendItem(String(program));
  return args;
}

// The type is a constructor argument, so this one class can stand for several window types and a
// test can tell from GetWindowType() which type the launcher was asked to build.
class PrefsWindow : public OrvStandardWindow {
 public:
  explicit PrefsWindow(uint32_t type = kPrefsTestType, const Queue<String>& args = ProgramArgsOf("sonavo"))
      : OrvStandardWindow(args, kAllWindowTypesAllowed), type_(type) {}
  // While the OrvStandardWindow constructor runs, a virtual call does not reach this override, and
  // type_ is set only after that constructor returns. The type can therefore be relied on only
  // once the window is fully built.
  [[nodiscard]] uint32_t GetWindowType() const override { return type_; }

 private:
  uint32_t type_;
};

// Time stands still until a test adds to this value. It is a global because PrefsTestClock is
// passed as a plain function pointer and cannot capture anything, and it is not reset between
// tests, so tests should only move it forward.
uint64_t gPrefsNowMicros = 1000000;
uint64_t PrefsTestClock() { return gPrefsNowMicros; }

// Windows that the launcher makes in this process; none of them finds a server.
std::vector<QPointer<PrefsWindow>> gPrefsLaunched;
// Borrowed from the fixture's pool_, which owns the pool. The factory function has no other way to
// reach it, and the pointer is null outside a running test.
OrvMessageTransceiverThreadPool* gPrefsPool = nullptr;
// Gives the new window the same pool as the test's windows and port 1 for its servers and host
// daemon. The window is remembered through a QPointer, which turns null when the window deletes
// itself, so a later delete of data() is either the real cleanup or a delete of null, which does
// nothing.
OrvWindow* MakeLaunchedWindow(const Queue<String>& args, uint32_t type, uint32_t) {
  auto* window = new PrefsWindow(type, args);
  window->SetPortBases(1, 1);
  window->SetHostDaemonPort(1);
  window->SetConnectionMaster(gPrefsPool);
  gPrefsLaunched.emplace_back(window);
  return window;
}

// One stand-in cue server and mixer per window.
struct StandInServers {
  // Tests declare the servers before the windows that use them. Locals are destroyed in reverse
  // order, so the windows go first and their listeners outlive them.
  ServerListener mixer;
  ServerListener automation;
};

class OrvStandardWindowPreferencesTest : public ::testing::Test {
 protected:
  // HOME has to be redirected before a window is constructed, because the constructor already
  // loads the stored preferences. The pool must exist before the factory is installed, since
  // launched windows take it from gPrefsPool.
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    ASSERT_EQ(home_.Create("sonavo-prefs", "HOME"), 0);
    setenv("SONAVO_HOSTD", "1:2:1000", 1);  // launched windows find no host daemon
    pool_ = std::make_unique<OrvMessageTransceiverThreadPool>(msgkit_test::TestApplication());
    gPrefsPool = pool_.get();
    SetWindowFactory(&MakeLaunchedWindow);
  }
  // Runs after the test body's own windows are gone. Launched windows hold a pointer to the pool,
  // so they are deleted before pool_ is reset. topLevelWidgets() returns a list of its own, so
  // deleting a box inside the loop does not disturb the iteration.
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (qobject_cast<QMessageBox*>(w) != nullptr) delete w;
    }
    for (QPointer<PrefsWindow>& w : gPrefsLaunched) delete w.data();
    gPrefsLaunched.clear();
    SetWindowFactory(nullptr);
    gPrefsPool = nullptr;
    pool_.reset();
    SetToolTipsEnabled(true);  // process-wide
    // The colour scheme belongs to the process, like the tool-tip switch, and the dark scheme
    // tests leave it dark.
    ApplyColorScheme(false);
    unsetenv("SONAVO_HOSTD");
  }

  // Connects `window` to `servers` as server text `server` (whose instance number the
  // port bases undo) and waits until both sessions are up.
  void Connect(OrvStandardWindow& window, StandInServers& servers, const char* server = "127.0.0.1", uint16_t instance = 0) {
    // A fatal assertion leaves only this function, not the test that called it. Callers wrap the
    // call in ASSERT_NO_FATAL_FAILURE so that they stop too instead of going on with an
    // unconnected window.
    ASSERT_TRUE(servers.mixer.Ok() && servers.automation.Ok());
    window.SetConnectionMaster(pool_.get());
    // The window adds 100 per instance number to its port base. With a listener on port 40100 and
    // instance 1 the base becomes 40000, and the window ends up at 40100 again. With instance 0
    // the base is the port itself.
    window.SetPortBases(servers.mixer.Port() - 100 * instance, servers.automation.Port() - 100 * instance);
    window.SetHostDaemonPort(1);
    window.InitializeWindow();
    window.show();
    window.ConnectTo(server);
    ASSERT_TRUE(servers.mixer.Accept());
    ASSERT_TRUE(servers.automation.Accept());
    ASSERT_TRUE(WaitForGui([&] { return window.IsMixerConnected() && window.IsAutomationConnected(); }));
  }

  // The texts of the log entries inserted under "log/" that reach `peer` before the
  // marker message that `window` sends after them.
  static std::vector<MessageRef> LogEntriesBeforeMarker(OrvStandardWindow& window, ServerListener& peer) {
    // Lines go out from the event loop: let the ones logged so far leave first.
    QCoreApplication::processEvents();
    // Connection 1 is the cue server. The marker takes the same connection as the log lines, so
    // whatever the window sent earlier is read before it, and reading stops there without having
    // to wait for silence.
    EXPECT_EQ(window.SendMessageToConnection(GetMessageFromPool(MakeTypeCode("mark")), 1), 0);
    std::vector<MessageRef> entries;
    // The bound keeps a peer that never delivers the marker from holding the test forever.
    // Messages that are not an append under the key "log" are read and passed over, and a null
    // message ends the reading with the entries found so far.
    for (int i = 0; i < 1000; i++) {
      MessageRef m = peer.ReadMessage();
      if (!m || m->what == MakeTypeCode("mark")) return entries;
      String key;
      MessageRef entry;
      if (m->what == MakeTypeCode("CueC") && m->ReadString("!SnKy", key) == 0 && key == "log" &&
          m->ReadMessage("append", entry) == 0) {
        entries.push_back(entry);
      }
    }
    ADD_FAILURE() << "no marker";
    return entries;
  }
  // Returns whole texts, not just a count, so a caller can compare the exact line. An entry
  // without "o_name" is left out, and the match is case-sensitive.
  static std::vector<std::string> TextsContaining(const std::vector<MessageRef>& entries, const char* part) {
    std::vector<std::string> out;
    for (const MessageRef& e : entries) {
      String text;
      if (e->ReadString("o_name", text) == 0 && strstr(text.Cstr(), part) != nullptr) out.emplace_back(text.Cstr());
    }
    return out;
  }
  // Builds the content of a "logi/" node as NodeUpdated receives it: the severity as an int8 and
  // the text that the indicator shows as its tool tip.
  static MessageRef LogiEntry(int8_t level, const char* text) {
    MessageRef m = GetMessageFromPool();
    EXPECT_EQ(m->AppendInt8("le_sev", level), 0);
    EXPECT_EQ(m->AppendString("o_name", text), 0);
    return m;
  }
  static bool PrefsStored(Message& out) { return LoadMessageFromRegistry("prefs", out) == 0; }

  msgkit_test::ScopedTemporaryFolder home_;
  std::unique_ptr<OrvMessageTransceiverThreadPool> pool_;
};

// ---- Preferences ----

TEST_F(OrvStandardWindowPreferencesTest, WithoutStoredPreferencesTheDefaultsHold) {
  PrefsWindow window;
  EXPECT_TRUE(window.GetToolTipsAction()->isChecked());
  EXPECT_TRUE(window.IsUDPMeteringEnabled());
  EXPECT_TRUE(window.IsFollowingChannelSelects());
  EXPECT_FALSE(window.IsMultiprocessEnabled());
  EXPECT_FALSE(window.GetDarkSchemeAction()->isChecked());
  EXPECT_EQ(window.GetLogNotifierThreshold(), 3);
  EXPECT_EQ(window.GetSMPTEDisplayFormat(), 5u);
  // 4 is the level for "nothing to report". It lies above the highest threshold, 3, so it cannot
  // make the indicator blink.
  EXPECT_EQ(window.GetLatestLogLevel(), 4);
  EXPECT_FALSE(window.GetLogAlertWidget()->IsBlinking());
  EXPECT_EQ(window.GetServerList().GetNumItems(), 2u);
  Message none;
  EXPECT_FALSE(PrefsStored(none));  // looking does not store
}

TEST_F(OrvStandardWindowPreferencesTest, SavedPreferencesHoldEveryFieldInOrder) {
  PrefsWindow window;
  ASSERT_EQ(window.SaveGlobalPreferencesToRegistry(false), 0);
  Message prefs;
  ASSERT_TRUE(PrefsStored(prefs));
  EXPECT_EQ(prefs.what, 0u);
  const char* const kOrder[] = {"log_notifier_threshold", "smpte_format",         "tooltips_enabled",
                                "multiprocess_enabled",   "dark_enabled",         "udpbroadcast_enabled",
                                "followselects_enabled",  "layout_file",          "servers"};
  // Walks the names in stored order, so a field that moved fails here even if its value is right.
  // The null after the last expected name proves that no further field was written.
  MessageFieldIterator it = prefs.IterateFieldNames();
  for (const char* expected : kOrder) {
    const String* name = it.NextName();
    ASSERT_NE(name, nullptr) << expected;
    EXPECT_STREQ(name->Cstr(), expected);
  }
  EXPECT_EQ(it.NextName(), nullptr);
  // Each variable starts with a value other than the expected one, for example 0 for a threshold
  // of 3 and true for a flag that should be false. A read that leaves its variable untouched
  // therefore cannot pass.
  int32_t threshold = 0;
  int32_t smpte = 0;
  bool tips = false;
  bool multi = true;
  bool dark = true;
  bool udp = false;
  bool follow = false;
  EXPECT_EQ(prefs.ReadInt32("log_notifier_threshold", threshold), 0);
  EXPECT_EQ(prefs.ReadInt32("smpte_format", smpte), 0);
  EXPECT_EQ(prefs.ReadBool("tooltips_enabled", tips), 0);
  EXPECT_EQ(prefs.ReadBool("multiprocess_enabled", multi), 0);
  EXPECT_EQ(prefs.ReadBool("dark_enabled", dark), 0);
  EXPECT_EQ(prefs.ReadBool("udpbroadcast_enabled", udp), 0);
  EXPECT_EQ(prefs.ReadBool("followselects_enabled", follow), 0);
  EXPECT_EQ(threshold, 3);
  EXPECT_EQ(smpte, 5);
  EXPECT_TRUE(tips && udp && follow);
  EXPECT_FALSE(multi || dark);
  MessageRef servers;
  ASSERT_EQ(prefs.ReadMessage("servers", servers), 0);
  ASSERT_EQ(servers->CountFieldItems("server"), 2u);
  MessageRef first;
  ASSERT_EQ(servers->ReadMessage("server", 0, first), 0);
  String label;
  String host;
  EXPECT_EQ(first->ReadString("label", label), 0);
  EXPECT_EQ(first->ReadString("host", host), 0);
  EXPECT_STREQ(label.Cstr(), "localhost");
  EXPECT_STREQ(host.Cstr(), "127.0.0.1");
}

TEST_F(OrvStandardWindowPreferencesTest, StoredPreferencesApplyToEveryNewWindow) {
  // As another window process would have stored them.
  Message prefs;
  // The numbers and flags differ from the defaults, such as threshold 1 against 3 and time code
  // format 2 against 5, so a field that the window ignored would show up as its default.
  ASSERT_EQ(prefs.AppendInt32("log_notifier_threshold", 1), 0);
  ASSERT_EQ(prefs.AppendInt32("smpte_format", 2), 0);
  ASSERT_EQ(prefs.AppendBool("tooltips_enabled", false), 0);
  ASSERT_EQ(prefs.AppendBool("multiprocess_enabled", true), 0);
  ASSERT_EQ(prefs.AppendBool("dark_enabled", true), 0);
  ASSERT_EQ(prefs.AppendBool("udpbroadcast_enabled", false), 0);
  ASSERT_EQ(prefs.AppendBool("followselects_enabled", false), 0);
  ASSERT_EQ(prefs.AppendString("layout_file", "/shows/main.quilLayout"), 0);
  MessageRef servers = GetMessageFromPool();
  for (const char* host : std::initializer_list<const char*>{"10.0.0.5", nullptr, "10.0.0.6"}) {
    MessageRef entry = GetMessageFromPool();
    ASSERT_EQ(entry->AppendString("label", "Stage"), 0);
    if (host != nullptr) ASSERT_EQ(entry->AppendString("host", host), 0);  // an entry without a host is skipped
    ASSERT_EQ(servers->AppendMessage("server", entry), 0);
  }
  ASSERT_EQ(prefs.AppendMessage("servers", servers), 0);
  ASSERT_EQ(SaveMessageToRegistry("prefs", prefs), 0);

  // Nothing but construction happens before the checks, so they show that the constructor itself
  // applies the record.
  PrefsWindow window;
  EXPECT_EQ(window.GetLogNotifierThreshold(), 1);
  EXPECT_EQ(window.GetSMPTEDisplayFormat(), 2u);
  EXPECT_FALSE(window.GetToolTipsAction()->isChecked());
  EXPECT_FALSE(AreToolTipsEnabled());
  EXPECT_TRUE(window.IsMultiprocessEnabled());
  EXPECT_TRUE(window.GetDarkSchemeAction()->isChecked());
  EXPECT_EQ(IsDarkColorSchemeEnabled(), 0);  // the scheme changes only through its toggle
  EXPECT_FALSE(window.IsUDPMeteringEnabled());
  EXPECT_FALSE(window.IsFollowingChannelSelects());
  EXPECT_STREQ(window.GetLayoutFilePath().Cstr(), "/shows/main.quilLayout");
  ASSERT_EQ(window.GetServerList().GetNumItems(), 2u);
  EXPECT_STREQ(window.GetServerList()[1].host.Cstr(), "10.0.0.6");
  EXPECT_EQ(window.GetServerList()[1].label, QString("Stage"));
}

TEST_F(OrvStandardWindowPreferencesTest, AbsentFieldsLeaveTheirSettingsAlone) {
  struct Row {
    const char* name;
    bool withServers;
    uint32_t expectedServers;
  };
  const Row rows[] = {
      {"NoServersField", false, 2},     // the constructor's list stays
      {"EmptyServersField", true, 0},   // an empty list empties it
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Message prefs;
    // Zero is a real setting here, not a sign that the field is absent: the window must show 0 and
    // not fall back to its default of 5. The other fields are missing and must keep their
    // defaults.
    ASSERT_EQ(prefs.AppendInt32("smpte_format", 0), 0);
    if (row.withServers) ASSERT_EQ(prefs.AppendMessage("servers", GetMessageFromPool()), 0);
    ASSERT_EQ(SaveMessageToRegistry("prefs", prefs), 0);
    PrefsWindow window;
    EXPECT_EQ(window.GetSMPTEDisplayFormat(), 0u);
    EXPECT_EQ(window.GetLogNotifierThreshold(), 3);
    EXPECT_TRUE(window.GetToolTipsAction()->isChecked());
    EXPECT_TRUE(window.IsFollowingChannelSelects());
    EXPECT_EQ(window.GetServerList().GetNumItems(), row.expectedServers);
  }
}

TEST_F(OrvStandardWindowPreferencesTest, EachToggleStoresItsPreferenceAtOnce) {
  PrefsWindow window;
  struct Row {
    const char* field;
    QAction* action;
  };
  // The dark scheme item is not in this table because triggering it replaces the window, which
  // would leave the remaining actions dangling. It has tests of its own.
  const Row rows[] = {
      {"tooltips_enabled", window.GetToolTipsAction()},
      {"multiprocess_enabled", window.FindMenuAction(window.GetLayoutMenu(), "Launch Windows in Separate Processes")},
      {"udpbroadcast_enabled", window.FindMenuAction(window.GetNetworkMenu(), "Use UDP Metering")},
      {"followselects_enabled", window.FindMenuAction(window.GetMixerMenu(), "Follow Channel Selects")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.field);
    ASSERT_NE(row.action, nullptr);
    const bool before = row.action->isChecked();
    row.action->trigger();
    Message prefs;
    ASSERT_TRUE(PrefsStored(prefs));
    // Starts with the old value, so if the field is missing from the record the comparison with
    // !before fails as well.
    bool stored = before;
    EXPECT_EQ(prefs.ReadBool(row.field, stored), 0);
    EXPECT_EQ(stored, !before);
    EXPECT_EQ(row.action->isChecked(), !before);
  }
  EXPECT_FALSE(AreToolTipsEnabled());  // the process-wide switch follows its item
}

// Counts the tool-tip events that reach it.
class ToolTipTarget : public QWidget {
 public:
  using QWidget::QWidget;
  int toolTips = 0;

 protected:
  // Event filters run before event(), so a tool-tip event that is swallowed on its way here is not
  // counted. That is what makes the counter a measure of the tool-tip switch.
  bool event(QEvent* e) override {
    if (e->type() == QEvent::ToolTip) ++toolTips;
    return QWidget::event(e);
  }
};

TEST_F(OrvStandardWindowPreferencesTest, ToolTipsItemSwitchesToolTipsAtOnce) {
  PrefsWindow window;
  auto* target = new ToolTipTarget(window.GetClientArea());
  // sendEvent delivers the event before it returns, so the count can be read at once. The three
  // answers are 1 with tool tips on, still 1 with them off, and 2 after they are switched on
  // again.
  auto ask = [&] {
    QHelpEvent help(QEvent::ToolTip, QPoint(1, 1), QPoint(1, 1));
    QApplication::sendEvent(target, &help);
    return target->toolTips;
  };
  EXPECT_EQ(ask(), 1);
  window.GetToolTipsAction()->trigger();
  EXPECT_EQ(ask(), 1);  // swallowed
  window.GetToolTipsAction()->trigger();
  EXPECT_EQ(ask(), 2);
  EXPECT_TRUE(window.GetToolTipsAction()->isChecked());
}

TEST_F(OrvStandardWindowPreferencesTest, TimeCodeModeIsAnnouncedAndStoredOnlyWhenItChanges) {
  PrefsWindow window;
  std::vector<uint32_t> announced;
  QObject::connect(&window, &OrvStandardWindow::SMPTEDisplayFormatChanged, &window,
                   [&](uint32_t mode) { announced.push_back(mode); });
  // 5 is already the current format, so this call must neither emit the signal nor create a
  // record. The next call changes 5 to 3 and must do both.
  window.SetSMPTEDisplayFormat(5);
  Message prefs;
  EXPECT_FALSE(PrefsStored(prefs));
  window.SetSMPTEDisplayFormat(3);
  ASSERT_TRUE(PrefsStored(prefs));
  int32_t stored = 0;
  EXPECT_EQ(prefs.ReadInt32("smpte_format", stored), 0);
  EXPECT_EQ(stored, 3);
  // The braces make a list with the single element 3, not three zeros, so this also checks that
  // the signal came exactly once.
  EXPECT_EQ(announced, std::vector<uint32_t>{3});
}

TEST_F(OrvStandardWindowPreferencesTest, ReloadNoticeGoesToTheHostDaemonOnlyAfterAStoredChange) {
  ServerListener host;
  ASSERT_TRUE(host.Ok());
  PrefsWindow window;
  window.SetConnectionMaster(pool_.get());
  window.SetHostDaemonPort(host.Port());
  window.InitializeWindow();
  ASSERT_TRUE(host.Accept());
  ASSERT_TRUE(WaitForGui([&] { return window.IsHostConnected(); }));
  struct Row {
    const char* name;
    bool storeWorks;
    int result;
    bool noticeSent;
  };
  const Row rows[] = {
      {"Stored", true, 0, true},
      {"SettingsFolderCannotBeMade", false, -1, false},  // the home "folder" is a file
  };
  const std::string blocked = home_.Path() + "/blocked";
  ASSERT_EQ(system(("touch '" + blocked + "'").c_str()), 0);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The settings folder is looked up through HOME at the time of saving, so changing the
    // variable is enough to make the same window fail. With a plain file as home, no folder can be
    // created below it.
    setenv("HOME", row.storeWorks ? home_.Path().c_str() : blocked.c_str(), 1);
    EXPECT_EQ(window.SaveGlobalPreferencesToRegistry(true), row.result);
    // Connection 2 is the host daemon. The marker follows any reload notice on the same
    // connection, so reaching it without an "ovh2" message proves that none was sent.
    ASSERT_EQ(window.SendMessageToConnection(GetMessageFromPool(MakeTypeCode("mark")), 2), 0);
    bool notice = false;
    for (MessageRef m = host.ReadMessage(); m && m->what != MakeTypeCode("mark"); m = host.ReadMessage()) {
      if (m->what == MakeTypeCode("ovh2")) {
        notice = true;
        EXPECT_FALSE(m->HasField("!SnKy"));  // to every other window of the machine
      }
    }
    EXPECT_EQ(notice, row.noticeSent);
  }
  setenv("HOME", home_.Path().c_str(), 1);
}

TEST_F(OrvStandardWindowPreferencesTest, AChangeInOneWindowReachesTheOthersThroughTheHostDaemon) {
  // Declared before the windows so that it is destroyed after them.
  HostDaemonThread daemon;
  std::vector<std::unique_ptr<PrefsWindow>> windows;
  for (int i = 0; i < 3; i++) {
    windows.push_back(std::make_unique<PrefsWindow>(kPrefsTestType + i));
    windows.back()->SetConnectionMaster(pool_.get());
    windows.back()->SetHostDaemonPort(daemon.Port());
    windows.back()->InitializeWindow();
    windows.back()->show();
  }
  // With three windows each one must know the other two, 3 - 1 = 2. Waiting for this first
  // matters: a notice sent before a window had joined might not reach it, and the test would then
  // hang on that window.
  ASSERT_TRUE(WaitForGui([&] {
    for (auto& w : windows) {
      if (w->GetOtherWindows().GetNumItems() != 2) return false;
    }
    return true;
  }));
  windows[0]->FindMenuAction(windows[0]->GetMixerMenu(), "Follow Channel Selects")->trigger();
  windows[0]->LogNotifierPopupMenuItemChosen(0, 0, 1);
  for (int i = 1; i < 3; i++) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(WaitForGui([&] { return !windows[i]->IsFollowingChannelSelects(); }));
    ASSERT_TRUE(WaitForGui([&] { return windows[i]->GetLogNotifierThreshold() == 1; }));
  }
}

TEST_F(OrvStandardWindowPreferencesTest, DarkSchemeToggleStoresAppliesAndReopensTheWindows) {
  // Allocated on the heap because the toggle makes the window delete itself, which must not happen
  // to a local object. The QPointer turns null at that moment and is what the test waits for.
  QPointer<PrefsWindow> window = new PrefsWindow(kPrefsTestType);
  window->SetHostDaemonPort(1);
  window->SetPortBases(1, 1);
  window->SetConnectionMaster(pool_.get());
  window->GetDarkSchemeAction()->trigger();
  // The record and the scheme are checked before the event loop runs again, so both must be in
  // place when trigger() returns. Only the replacement of the window may come later.
  Message prefs;
  ASSERT_TRUE(PrefsStored(prefs));
  bool dark = false;
  EXPECT_EQ(prefs.ReadBool("dark_enabled", dark), 0);
  EXPECT_TRUE(dark);
  EXPECT_EQ(IsDarkColorSchemeEnabled(), 1);
  // The window makes way for one of its type, built in the new colours.
  ASSERT_TRUE(WaitForGui([&] { return window.isNull(); }));
  ASSERT_EQ(gPrefsLaunched.size(), 1u);
  ASSERT_FALSE(gPrefsLaunched[0].isNull());
  EXPECT_EQ(gPrefsLaunched[0]->GetWindowType(), kPrefsTestType);
  EXPECT_TRUE(gPrefsLaunched[0]->GetDarkSchemeAction()->isChecked());
}

TEST_F(OrvStandardWindowPreferencesTest, DarkSchemeToggleReopensEveryWindowOfTheProcessWhateverItsType) {
  // Input Masters ('ovw2') is a type that no layout opens.
  constexpr uint32_t kInputMasters = MakeTypeCode("ovw2");
  const struct {
    const char* name;
    uint32_t asking;
    uint32_t other;
  } rows[] = {
      {"AskedFromAListedType", kPrefsTestType, kInputMasters},
      {"AskedFromInputMasters", kInputMasters, kPrefsTestType},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row must start light, both in the process and in the record. Otherwise the second row
    // would start from the dark state left by the first, and its toggle would switch back to
    // light.
    ApplyColorScheme(false);
    Message light;
    ASSERT_EQ(light.AppendBool("dark_enabled", false), 0);
    ASSERT_EQ(SaveMessageToRegistry("prefs", light), 0);
    QPointer<PrefsWindow> asking = new PrefsWindow(row.asking);
    QPointer<PrefsWindow> other = new PrefsWindow(row.other);
    for (PrefsWindow* w : {asking.data(), other.data()}) {
      w->SetHostDaemonPort(1);
      w->SetPortBases(1, 1);
      w->SetConnectionMaster(pool_.get());
    }
    asking->GetDarkSchemeAction()->trigger();
    ASSERT_TRUE(WaitForGui([&] { return asking.isNull() && other.isNull(); }));
    std::vector<uint32_t> types;
    for (const QPointer<PrefsWindow>& w : gPrefsLaunched) {
      if (!w.isNull()) types.push_back(w->GetWindowType());
    }
    // The order in which the windows are reopened is not part of the check. Sorting both lists
    // compares only which types came back and how many times, so a window opened twice fails too.
    std::sort(types.begin(), types.end());
    std::vector<uint32_t> expected{row.asking, row.other};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(types, expected);
    EXPECT_EQ(IsDarkColorSchemeEnabled(), 1);
    for (QPointer<PrefsWindow>& w : gPrefsLaunched) delete w.data();
    gPrefsLaunched.clear();
  }
}

TEST_F(OrvStandardWindowPreferencesTest, AQuitNoticeOfAColourChangeElsewhereReopensTheWindowInItsOwnProcess) {
  // With the record dark and ApplyColorScheme(false) called in each row, this process is in the
  // state it has when another process has just switched the scheme: the stored setting is new and
  // its own colours are still old.
  Message dark;
  ASSERT_EQ(dark.AppendBool("dark_enabled", true), 0);
  ASSERT_EQ(SaveMessageToRegistry("prefs", dark), 0);
  const struct {
    const char* name;
    bool reopen;
    bool foreignProcess;
    bool reopened;
  } rows[] = {
      {"ColourChangeInAnotherProcess", true, true, true},
      {"ColourChangeInThisProcess", true, false, false},  // the asking window reopens this one
      {"PlainQuit", false, true, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ApplyColorScheme(false);
    QPointer<PrefsWindow> window = new PrefsWindow(MakeTypeCode("ovw2"));
    window->SetHostDaemonPort(1);
    window->SetPortBases(1, 1);
    window->SetConnectionMaster(pool_.get());
    window->SetCustomTitle(QStringLiteral("Stage left"));
    MessageRef quit = GetMessageFromPool(MakeTypeCode("ovh1"));
    if (row.reopen) {
      ASSERT_EQ(quit->AppendBool("ovsw_reopen", true), 0);
      // The process number decides who reopens the window. One more than our own number counts as
      // another process, so this window has to launch its replacement itself; our own number means
      // that the asking window does it.
      ASSERT_EQ(quit->AppendInt32("ovsw_pid", row.foreignProcess ? int32_t(getpid()) + 1 : int32_t(getpid())), 0);
    }
    window->MessageReceivedFromHost(quit);
    // In all three rows the window closes. They differ only in whether a replacement of the same
    // type and title appears.
    ASSERT_TRUE(WaitForGui([&] { return window.isNull(); }));
    ASSERT_EQ(gPrefsLaunched.size(), row.reopened ? 1u : 0u);
    if (row.reopened) {
      ASSERT_FALSE(gPrefsLaunched[0].isNull());
      EXPECT_EQ(gPrefsLaunched[0]->GetWindowType(), MakeTypeCode("ovw2"));
      EXPECT_EQ(gPrefsLaunched[0]->GetCustomTitle(), QStringLiteral("Stage left"));
      EXPECT_EQ(IsDarkColorSchemeEnabled(), 1);  // this process took the new colours
    }
    for (QPointer<PrefsWindow>& w : gPrefsLaunched) delete w.data();
    gPrefsLaunched.clear();
  }
}

TEST_F(OrvStandardWindowPreferencesTest, DarkSchemeToggleCommitsACellBeingEdited) {
  struct Row : OrvListItem {
    explicit Row(OrvListWidget* list) : OrvListItem(list) { setText(0, "Intro"); }
    void CellTextEdited(int column, const QString& text) override { edits.emplace_back(column, text); }
    std::vector<std::pair<int, QString>> edits;
  };
  QPointer<PrefsWindow> window = new PrefsWindow(kPrefsTestType);
  window->SetHostDaemonPort(1);
  window->SetPortBases(1, 1);
  window->SetConnectionMaster(pool_.get());
  const QString label = QStringLiteral("Name");
  auto* list = new OrvListWidget(false, 1, &label, nullptr, window->GetClientArea(), nullptr);
  auto* row = new Row(list);
  window->show();
  list->setCurrentItem(row, 0);
  list->editItem(row, 0);
  auto* editor = qobject_cast<QLineEdit*>(list->GetDelegate()->GetOpenEditor());
  ASSERT_NE(editor, nullptr);
  // The text is set without Return and without moving the focus, so the edit is still open and
  // only the toggle can commit it.
  editor->setText("Verse");
  window->GetDarkSchemeAction()->trigger();
  // Must be read before the wait below: the row belongs to the list inside the window and is
  // destroyed together with it. It also shows that the edit is committed before trigger() returns.
  ASSERT_EQ(row->edits.size(), 1u);
  EXPECT_EQ(row->edits[0], std::make_pair(0, QStringLiteral("Verse")));
  ASSERT_TRUE(WaitForGui([&] { return window.isNull(); }));
}

// ---- Log notifier ----

TEST_F(OrvStandardWindowPreferencesTest, IndicatorBlinksWhenTheThresholdReachesTheLatestLevel) {
  struct Row {
    int threshold;
    int8_t level;
    bool blinks;
  };
  // Lower numbers are more severe, and the indicator blinks when the level is at least 1 and not
  // above the threshold. For threshold 2, level 3 stays quiet and level 1 blinks; level 0 is below
  // the range and stays quiet even at threshold 3.
  const Row rows[] = {
      {3, 3, true},  {2, 3, false},  // a warning blinks only with the warning threshold
      {1, 1, true},  {2, 1, true},  {3, 1, true}, {0, 1, false},  // critical: all but "never"
      {3, 4, false},                                               // nothing to report
      {0, 0, false},  {3, 0, false},  // a level-0 entry is no alert; "never" means never
  };
  // One window serves all rows, and each update replaces the same node. The level must follow the
  // newest entry and not the worst one seen, so a quiet row also proves that blinking from the row
  // before it was stopped.
  PrefsWindow window;
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.threshold << "/" << int(row.level));
    window.LogNotifierPopupMenuItemChosen(0, 0, row.threshold);
    window.NodeUpdated(String("logi/10.0.0.9"), LogiEntry(row.level, "Fader 3 lost"), 1);
    EXPECT_EQ(window.GetLatestLogLevel(), row.level);
    EXPECT_EQ(window.GetLogAlertWidget()->IsBlinking(), row.blinks);
    if (row.blinks) EXPECT_EQ(window.GetLogAlertWidget()->toolTip(), QString("Fader 3 lost"));
  }
  // The node's removal leaves nothing to report.
  window.NodeUpdated(String("logi/10.0.0.9"), MessageRef(), 1);
  EXPECT_EQ(window.GetLatestLogLevel(), 4);
  EXPECT_FALSE(window.GetLogAlertWidget()->IsBlinking());
  EXPECT_TRUE(window.GetLogAlertWidget()->GetCustomToolTip().isNull());
}

TEST_F(OrvStandardWindowPreferencesTest, ThresholdMenuChecksTheCurrentItemAndStoresOnlyAChange) {
  struct Row {
    const char* name;
    const char* choose;  // null: the menu is dismissed
    int threshold;
    bool stored;
  };
  const Row rows[] = {
      {"Dismissed", nullptr, 3, false},
      {"CheckedItem", "Blink on Warning", 3, false},
      {"AnotherItem", "Blink on Critical Error", 1, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    (void)system(("rm -rf '" + home_.Path() + "/Sonavo_Settings'").c_str());
    // Built after the settings folder is removed, so each row starts with threshold 3 and no
    // record, whatever the row before it stored.
    PrefsWindow window;
    window.show();
    // The click returns while the menu is still open, so the test can find it by its object name
    // and act on it.
    QTest::mouseClick(window.GetLogAlertWidget(), Qt::RightButton);
    QPointer<OrvPopupMenu> menu = window.findChild<OrvPopupMenu*>("LogNotifierThresholdMenu");
    ASSERT_FALSE(menu.isNull());
    QStringList texts;
    QString checked;
    for (QAction* a : menu->actions()) {
      texts << a->text();
      if (a->isChecked()) checked = a->text();
    }
    EXPECT_EQ(texts, QStringList({"Never Blink", "Blink on Critical Error", "Blink on Error", "Blink on Warning"}));
    EXPECT_EQ(checked, QString("Blink on Warning"));
    for (QAction* a : menu->actions()) {
      if (row.choose != nullptr && a->text() == row.choose) a->trigger();
    }
    // Triggering an action from code does not close its menu, so this call closes it after a
    // choice and also plays the dismissal in the row that chooses nothing.
    menu->hide();
    ASSERT_TRUE(WaitForGui([&] { return menu.isNull(); }));  // answered or dismissed, it goes
    EXPECT_EQ(window.GetLogNotifierThreshold(), row.threshold);
    Message prefs;
    EXPECT_EQ(PrefsStored(prefs), row.stored);
  }
}

TEST_F(OrvStandardWindowPreferencesTest, LeftClickOpensTheLogWindowAndClearsOnlyWhatItShows) {
  struct Row {
    const char* name;
    int8_t level;
    bool removesNode;
  };
  const Row rows[] = {
      {"NothingToReport", 4, false},  // the server is not contacted
      {"Warning", 3, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    StandInServers servers;
    PrefsWindow window;
    window.SetClock(&PrefsTestClock);
    ASSERT_NO_FATAL_FAILURE(Connect(window, servers));
    gPrefsNowMicros += 1000000;  // well after the activation: the click is not swallowed
    MessageRef root = GetMessageFromPool(MakeTypeCode("!Pr1"));
    ASSERT_EQ(root->AppendString("!Root", "/10.1.2.3/7"), 0);
    window.MessageReceivedFromAutomation(root);
    window.NodeUpdated(String("logi/10.1.2.3"), LogiEntry(row.level, "Frame 2 offline"), 1);
    const size_t launchedBefore = gPrefsLaunched.size();
    QTest::mouseClick(window.GetLogAlertWidget(), Qt::LeftButton);
    EXPECT_EQ(window.GetLatestLogLevel(), 4);
    EXPECT_FALSE(window.GetLogAlertWidget()->IsBlinking());
    ASSERT_EQ(gPrefsLaunched.size(), launchedBefore + 1);
    EXPECT_EQ(gPrefsLaunched.back()->GetWindowType(), kLogWindowCode);
    ASSERT_EQ(window.SendMessageToConnection(GetMessageFromPool(MakeTypeCode("mark")), 1), 0);
    // Collects the keys of the "CueH" removal messages sent before the marker. The warning row
    // expects exactly one key; the row at level 4 expects none, although its node exists, because
    // there was nothing to report.
    std::vector<std::string> removed;
    for (MessageRef m = servers.automation.ReadMessage(); m && m->what != MakeTypeCode("mark");
         m = servers.automation.ReadMessage()) {
      String key;
      if (m->what == MakeTypeCode("CueH") && m->ReadString("!SnKy", key) == 0) removed.emplace_back(key.Cstr());
    }
    EXPECT_EQ(removed, row.removesNode ? std::vector<std::string>{"logi/10.1.2.3"} : std::vector<std::string>{});
    // Each row starts with no log window: an open one would be shown instead of a new one.
    for (QPointer<PrefsWindow>& w : gPrefsLaunched) delete w.data();
    gPrefsLaunched.clear();
  }
}

// ---- Log lines to the cue server ----

TEST_F(OrvStandardWindowPreferencesTest, EachCueServerGetsOneCopyOfEachLine) {
  // A and B use one server, C another; B is the second window of its server.
  StandInServers a;
  StandInServers b;
  StandInServers c;
  PrefsWindow windowA;
  PrefsWindow windowB;
  PrefsWindow windowC;
  ASSERT_NO_FATAL_FAILURE(Connect(windowA, a));
  ASSERT_NO_FATAL_FAILURE(Connect(windowB, b));
  ASSERT_NO_FATAL_FAILURE(Connect(windowC, c, "127.0.0.1:1", 1));
  MessageRef root = GetMessageFromPool(MakeTypeCode("!Pr1"));
  ASSERT_EQ(root->AppendString("!Root", "/10.1.2.3/7"), 0);
  windowA.MessageReceivedFromAutomation(root);

  (void)WriteLogLine(kLogWarning, "cue 4 has no fade\n");
  const std::vector<MessageRef> atA = LogEntriesBeforeMarker(windowA, a.automation);
  EXPECT_EQ(TextsContaining(atA, "cue 4 has no fade"), std::vector<std::string>{"cue 4 has no fade"});
  EXPECT_TRUE(TextsContaining(LogEntriesBeforeMarker(windowB, b.automation), "cue 4").empty());
  EXPECT_EQ(TextsContaining(LogEntriesBeforeMarker(windowC, c.automation), "cue 4").size(), 1u);
  // The entry carries the line's level and the machine's address.
  for (const MessageRef& e : atA) {
    // Other lines may have gone to the server before this one, so entries with another text are
    // passed over. The exact comparison also shows that the newline at the end of the logged line
    // was dropped.
    String text;
    if (e->ReadString("o_name", text) != 0 || text != "cue 4 has no fade") continue;
    int8_t severity = 0;
    int32_t source = 0;
    EXPECT_EQ(e->ReadInt8("le_sev", severity), 0);
    EXPECT_EQ(severity, kLogWarning);
    EXPECT_EQ(e->ReadInt32("le_src", source), 0);
    // The address is packed with its first part in the highest byte: 10, 1, 2, 3 give 0A, 01, 02,
    // 03. It comes from the root path handed to windowA above.
    EXPECT_EQ(static_cast<uint32_t>(source), 0x0A010203u);
  }
}

// Keeps every line it takes: the last line alone may already be a later one (a window of
// a busy machine takes the refusal and its own start-up lines in one pass).
class LineKeepingWindow : public PrefsWindow {
 public:
  // The line is kept before the base class handles it, so it is on record whatever the handling
  // does.
  void ReceiveLogLine(int64_t timeSeconds, int32_t level, const char* line) override {
    lines.emplace_back(line);
    PrefsWindow::ReceiveLogLine(timeSeconds, level, line);
  }
  [[nodiscard]] bool HasTaken(const char* text) const {
    return std::any_of(lines.begin(), lines.end(), [text](const std::string& l) { return l.find(text) != std::string::npos; });
  }
  std::vector<std::string> lines;
};

TEST_F(OrvStandardWindowPreferencesTest, LinesOfAnIoThreadReachTheCueServerOnce) {
  StandInServers a;
  StandInServers b;
  LineKeepingWindow windowA;
  PrefsWindow windowB;
  ASSERT_NO_FATAL_FAILURE(Connect(windowA, a));
  ASSERT_NO_FATAL_FAILURE(Connect(windowB, b));
  // A peer of another connection on the pool's threads claims a body far above the limit;
  // the I/O thread logs the refusal.
  int32_t ours = -1;
  int32_t theirs = -1;
  ASSERT_EQ(CreateConnectedSocketPair(&ours, &theirs, false), 0);
  OrvMessageTransceiverHandler handler;
  ASSERT_EQ(handler.StartSessionWithSocket(pool_.get(), ours), 0);
  // The first four bytes are the body length with the lowest byte first, 0x7FFFFFFF or 2147483647,
  // and the next four are the type code in the same byte order. No body follows: the header alone
  // must lead to the refusal.
  const uint8_t header[8] = {0xFF, 0xFF, 0xFF, 0x7F, 0x30, 0x63, 0x6E, 0x45};  // 2 GiB, "Enc0"
  // MSG_NOSIGNAL turns a write to a closed peer into an error return. Without it a SIGPIPE could
  // end the whole test program.
  ASSERT_EQ(send(theirs, header, sizeof(header), MSG_NOSIGNAL), static_cast<ssize_t>(sizeof(header)));
  ASSERT_TRUE(WaitForGui([&] { return windowA.HasTaken("exceeds limit"); }));
  const std::vector<std::string> atA = TextsContaining(LogEntriesBeforeMarker(windowA, a.automation), "exceeds limit");
  ASSERT_EQ(atA.size(), 1u);
  // rfind with position 0 can match only at the very start, so this is a "starts with" test.
  EXPECT_EQ(atA[0].rfind("Sonavo I/O thread", 0), 0u) << atA[0];  // named by its thread
  EXPECT_TRUE(TextsContaining(LogEntriesBeforeMarker(windowB, b.automation), "exceeds limit").empty());
  handler.Reset();
  close(theirs);
}

// Logs a line of its own while it sends one.
class LoggingWindow : public PrefsWindow {
 public:
  // The inner line is logged while this window is still handling the outer one. If it were handed
  // back to the window, each call would log another line without end, so the test depends on it
  // being dropped. Only the outer line is counted.
  void ReceiveLogLine(int64_t timeSeconds, int32_t level, const char* line) override {
    if (strcmp(line, "outer line") == 0) outerCalls++;
    PrefsWindow::ReceiveLogLine(timeSeconds, level, line);
    (void)WriteLogLine(kLogWarning, "logged while sending\n");
  }
  int outerCalls = 0;
};

TEST_F(OrvStandardWindowPreferencesTest, ALineLoggedWhileOneIsSentIsDroppedNotSent) {
  StandInServers servers;
  LoggingWindow window;
  ASSERT_NO_FATAL_FAILURE(Connect(window, servers));
  // As an I/O thread's line arrives: posted to the application, outside any logging call.
  QCoreApplication::postEvent(msgkit_test::TestApplication(), new ThreadLogEvent(1, kLogError, String("outer line")));
  ASSERT_TRUE(WaitForGui([&] { return window.outerCalls > 0; }));
  const std::vector<MessageRef> entries = LogEntriesBeforeMarker(window, servers.automation);
  EXPECT_EQ(window.outerCalls, 1);
  EXPECT_EQ(TextsContaining(entries, "outer line").size(), 1u);
  EXPECT_TRUE(TextsContaining(entries, "logged while sending").empty());
}

// While it takes a line, lets another thread log and waits for it, as a window's send
// may wait for an I/O thread that is logging.
class WaitingForThreadLogWindow : public PrefsWindow {
 public:
  // Only lines that start with these 17 characters make the window wait. The line logged by the
  // other thread starts differently, so when it is delivered later it does not start another
  // thread.
  void ReceiveLogLine(int64_t timeSeconds, int32_t level, const char* line) override {
    PrefsWindow::ReceiveLogLine(timeSeconds, level, line);
    if (strncmp(line, "wait for a thread", 17) != 0) return;
    struct Done {
      std::mutex mutex;
      std::condition_variable changed;
      bool logged = false;
    };
    // Shared ownership keeps the mutex and the flag alive for the detached thread even if the wait
    // below times out and this call returns first.
    auto done = std::make_shared<Done>();
    // Detached: with the log lock held here it could only finish once this call returns.
    std::thread([done] {
      (void)WriteLogLine(kLogInfo, "from another thread\n");
      // The flag is set under the mutex that the waiting side holds when it checks it, so the
      // notification cannot fall between that check and the start of the wait.
      const std::lock_guard<std::mutex> hold(done->mutex);
      done->logged = true;
      done->changed.notify_all();
    }).detach();
    std::unique_lock<std::mutex> hold(done->mutex);
    // The time-out is only a fail-safe.
    threadLogged = done->changed.wait_for(hold, std::chrono::seconds(20), [&] { return done->logged; });
    // Counted after the wait, so a test that sees calls above 0 also finds threadLogged set.
    calls++;
  }
  bool threadLogged = false;
  int calls = 0;
};

TEST_F(OrvStandardWindowPreferencesTest, WindowsTakeLinesOutsideTheLogLock) {
  StandInServers servers;
  WaitingForThreadLogWindow window;
  ASSERT_NO_FATAL_FAILURE(Connect(window, servers));
  struct Row {
    const char* name;
    std::function<void()> log;
  };
  const Row rows[] = {
      {"a line of an I/O thread",
       [] {
         QCoreApplication::postEvent(msgkit_test::TestApplication(),
                                     new ThreadLogEvent(1, kLogError, String("wait for a thread")));
       }},
      {"a line of the GUI thread", [] { (void)WriteLogLine(kLogError, "wait for a thread\n"); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Both values are cleared for each row; otherwise the second row would pass on the result of
    // the first.
    window.calls = 0;
    window.threadLogged = false;
    row.log();
    ASSERT_TRUE(WaitForGui([&] { return window.calls > 0; }));
    EXPECT_TRUE(window.threadLogged);
  }
}

// ---- Program information ----

TEST(ProgramNameTest, NameIsTakenFromTheProgramPath) {
  // The name is what follows the last slash or backslash, without ".exe". The mixed path ends its
  // search at the last backslash and gives "Tool"; a path that ends in a slash gives an empty
  // name, and only missing arguments give the fallback.
  struct Row {
    const char* path;
    const char* name;
  };
  const Row rows[] = {
      {"/usr/bin/sonavo", "sonavo"},
      {"C:/Program Files\\Quil\\Tool.exe", "Tool"},
      {"/Applications/Sonavo.app/Contents/MacOS/Sonavo", "Sonavo"},
      {"sonavo", "sonavo"},
      {"/opt/show/", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(GetProgramNameFromArguments(ProgramArgsOf(row.path)), QString(row.name));
  }
  EXPECT_EQ(GetProgramNameFromArguments(ProgramArgsOf(nullptr)), QString("This Program"));
}

TEST_F(OrvStandardWindowPreferencesTest, AboutBoxShowsTheVersionUnderTheProgramName) {
  struct Row {
    const char* path;
    const char* title;
    const char* textStart;
  };
  // In the second row the name takes 20 x 2 = 40 bytes. The title shows all of it, while the text
  // keeps 32 bytes, which is 16 letters. Cutting by bytes is a risk only where a letter would be
  // split, so whole letters are part of the expected text.
  const Row rows[] = {
      {"/usr/bin/Sonavo", "About Sonavo", "Sonavo v4.6.1 (Build #8819, Jan  2 2008)"},
      // 20 two-byte letters: the version text takes whole letters up to 32 bytes.
      {"/usr/bin/ÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄ", "About ÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄ", "ÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄ v4.6.1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    PrefsWindow window(kPrefsTestType, ProgramArgsOf(row.path));
    window.FindMenuAction(window.GetNetworkMenu(), "About")->trigger();
    QMessageBox* box = nullptr;
    // trigger() returns without waiting for an answer, so the box is looked for among the visible
    // top-level windows. Matching the title also checks that the full program name is shown there.
    ASSERT_TRUE(WaitForGui([&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* b = qobject_cast<QMessageBox*>(w);
        if (b != nullptr && b->isVisible() && b->windowTitle() == QString::fromUtf8(row.title)) box = b;
      }
      return box != nullptr;
    }));
    EXPECT_TRUE(box->text().startsWith(QString::fromUtf8(row.textStart))) << box->text().toStdString();
    EXPECT_TRUE(box->text().contains("2008"));
    EXPECT_EQ(box->icon(), QMessageBox::Information);
    // Removes the box before the next row searches and before the window of this row goes out of
    // scope.
    delete box;
  }
}

}  // namespace
}  // namespace msgkit
