// OrvStandardWindowMessagesTest.cpp — status texts, pages, access policies, mixer commands and UDP metering of the standard window.
#include "windows/standard/OrvStandardWindow.h"

#include "automation/NetworkControlPointValueUpdateGateway.h"
#include "automation/UDPBroadcastUpdateGateway.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/IControlPointAddressSet.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/SingleAddressSet.h"
#include "db/AccessPolicyTable.h"
#include "db/PolicyPassword.h"
#include "editors/script/TemplateEngine.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "qtsupport/SettingsStore.h"
#include "qtsupport/WindowLaunch.h"
#include "qtsupport/WindowTypes.h"
#include "support/LogCapture.h"
#include "support/ScopedTemporaryFolder.h"
#include "windows/standard/BlinkyStatusBarWidget.h"
#include "windows/standard/OrvQtMeteringSocketObject.h"
#include "windows/ServerListener.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>

#include <arpa/inet.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <string>

namespace msgkit {
namespace {

// Drives the standard window from both ends of its connections. Some tests hand it messages
// directly, as if they came from the cue server or the host daemon; others let it connect to
// ServerListener objects and read what it sends. ConnectNewWindow sets up two servers, a thread
// pool and the window as fixture members, while tests with other needs build the same chain as
// locals, the pool before the window. Privileges are refused until an access ping is answered, so
// tests of guarded actions send that reply first. Results that arrive through the event loop are
// awaited with WaitForGui.
constexpr uint32_t kInputsWindowType = MakeTypeCode("ovw@");

// Time in microseconds that stands still until a test moves it; adding 1000000 is one second. It
// is not put back between tests, so a test adds to it and does not count on a starting value.
uint64_t gPageTestNow = 1000000;
uint64_t PageTestClock() { return gPageTestNow; }

class InputsWindow : public OrvStandardWindow {
 public:
  InputsWindow() : OrvStandardWindow(Queue<String>(), kAllWindowTypesAllowed) {}
  // The same code appears in the messages that address windows by type and in the stored default
  // window type, so the tests compare against this one constant.
  [[nodiscard]] uint32_t GetWindowType() const override { return kInputsWindowType; }
};

class OrvStandardWindowMessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(appReady_);
    ASSERT_EQ(home_.Create("sonavo-winmsg", "HOME"), 0);
    SetPolicyPasswordIterations(1);
  }
  // Opens two stand-in servers and a window (on `clock` from the start, when one is given)
  // connected to both, and waits until both sessions are up. All of it lasts until the test ends.
  void ConnectNewWindow(uint64_t (*clock)() = nullptr) {
    // The asserts in here leave only this function. Callers that must not go on with half a
    // connection wrap the call in ASSERT_NO_FATAL_FAILURE.
    mixer_ = std::make_unique<ServerListener>();
    automation_ = std::make_unique<ServerListener>();
    ASSERT_TRUE(mixer_->Ok() && automation_->Ok());
    pool_ = std::make_unique<OrvMessageTransceiverThreadPool>(msgkit_test::TestApplication());
    window_ = std::make_unique<InputsWindow>();
    InputsWindow& window = *window_;
    // The clock goes in before the window is initialized, shown or connected, so times noted
    // during those steps and times read later come from the same source.
    if (clock != nullptr) window.SetClock(clock);
    window.SetConnectionMaster(pool_.get());
    // The address given to ConnectTo below has no instance number, so these bases are used as the
    // ports themselves. With an instance number the ports shift, as the host daemon test shows.
    window.SetPortBases(mixer_->Port(), automation_->Port());
    window.SetHostDaemonPort(1);  // no host daemon
    window.InitializeWindow();    // as the factory does: the constructor's batch goes out
    window.show();                // a hidden window's mixer chain stays unmarked
    window.ConnectTo("127.0.0.1");
    ASSERT_TRUE(mixer_->Accept());
    ASSERT_TRUE(automation_->Accept());
    // Accepting proves only the servers' side. The window learns of its connections through the
    // event loop, so that side has to be waited for as well.
    ASSERT_TRUE(
        msgkit_test::WaitForGui([&] { return window.IsMixerConnected() && window.IsAutomationConnected(); }, 20000));
  }
  // The next message from `peer` with what-code `what`, skipping others; null when none comes.
  static MessageRef NextOfKind(ServerListener& peer, uint32_t what) {
    // The limit of 200 ends the search when a peer keeps sending other messages. Messages that are
    // skipped are gone, so a test has to ask for kinds in the order in which they are sent.
    for (int i = 0; i < 200; i++) {
      MessageRef m = peer.ReadMessage();
      if (!m || m->what == what) return m;
    }
    return MessageRef();
  }
  // An empty message with just its what-code, for passing straight to one of the window's receive
  // methods; no socket is involved.
  static MessageRef Reply(uint32_t what) { return GetMessageFromPool(what); }
  static MessageRef PolicyHeader(float priority, uint64_t created) {
    OrvAccessPolicyHeader header;
    header.SetName("P");
    header.SetPriority(priority);
    header.SetCreationTime(created);
    // Applied by default, so in these tests a policy counts without anyone unlocking it first.
    header.SetAppliedByDefault(true);
    MessageRef m = GetMessageFromPool();
    // EXPECT and not ASSERT, because an ASSERT can only stand in a function that returns void.
    EXPECT_EQ(header.SaveToMessage(*m), 0);
    return m;
  }
  static MessageRef PolicyData(uint64_t grants, uint64_t denies) {
    OrvAccessPolicyData data;
    // Each bit stands for the privilege of the same number: 1u << 5 is the one that
    // IsActionPermitted(5, ...) asks about.
    data.SetGrantBits(grants);
    data.SetDenyBits(denies);
    MessageRef m = GetMessageFromPool();
    EXPECT_EQ(data.SaveToMessage(*m), 0);
    return m;
  }

  bool appReady_ = msgkit_test::PinnedTestApplication() != nullptr;
  msgkit_test::ScopedTemporaryFolder home_;
  // Made by ConnectNewWindow(); gone in the reverse order, the window first.
  std::unique_ptr<ServerListener> mixer_;
  std::unique_ptr<ServerListener> automation_;
  std::unique_ptr<OrvMessageTransceiverThreadPool> pool_;
  std::unique_ptr<InputsWindow> window_;
};

TEST(TroubleIndicationTest, StatesColoursAndTheEightToolTips) {
  struct Row {
    bool connected, mixer, automation;
    int32_t state;
    const char* upload;
    const char* download;
  };
  // While connected, trouble with the mixer counts 1 and trouble with the automation server 2, so
  // both together give 3. Without a connection the state is 4 and the texts are empty, even though
  // both trouble flags are set.
  const Row rows[] = {
      {true, false, false, 0, "Upload: Data is being sent normally", "Download: Server is responding normally"},
      {true, true, false, 1, "Upload: Trouble sending data to Mixer daemon!", "Download: Mixer daemon is not responding!"},
      {true, false, true, 2, "Upload: Trouble sending data to Automation daemon!",
       "Download: Automation daemon is not responding!"},
      {true, true, true, 3, "Upload: Trouble sending data to both daemons!", "Download: Neither daemon is responding!"},
      {false, true, true, 4, "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.state);
    const int32_t state = GetTroubleState(row.connected, row.mixer, row.automation);
    EXPECT_EQ(state, row.state);
    // Indicator 1 explains uploads and 2 downloads; 0 has no text in any state.
    EXPECT_EQ(GetTroubleToolTip(1, state), QString(row.upload));
    EXPECT_EQ(GetTroubleToolTip(2, state), QString(row.download));
    EXPECT_TRUE(GetTroubleToolTip(0, state).isEmpty());
  }
  EXPECT_FALSE(GetTroubleColor(0).isValid());  // the default palette
  EXPECT_EQ(GetTroubleColor(1), QColor(Qt::red));
  EXPECT_EQ(GetTroubleColor(2), QColor(Qt::blue));
  EXPECT_EQ(GetTroubleColor(3), QColor(Qt::magenta));
  EXPECT_EQ(GetTroubleColor(4), QColor(Qt::darkGray));
}

TEST(PageAlertLineTest, KeepsTheNewestWholeLinesWithin1024Characters) {
  const QString a(600, 'a');
  const QString b(600, 'b');
  struct Row {
    QString before, line, after;
  };
  // Two lines of 600 characters and the line break make 1201, which is over 1024, so the older
  // line is dropped whole and 600 remain. The line of 1100 does not fit even alone.
  const Row rows[] = {
      {"", "x paged you", "x paged you"},
      {"first", "second", "first\nsecond"},
      {a, b, b},                  // the older line goes whole
      {"", QString(1100, 'c'), ""},  // one line too long for the tip: nothing is left
  };
  for (const Row& row : rows) EXPECT_EQ(AppendPageAlertLine(row.before, row.line), row.after);
}

TEST(NumberedTitleTest, StripsDigitsAndCountsOn) {
  struct Row {
    const char* title;
    const char* numbered;
  };
  // A title without a number gets the 2 passed as the second argument. One that ends in a number
  // goes on from it, so 2 gives 3 and 9 gives 10, and "Mix 1" gives 2 with the "#" put in.
  const Row rows[] = {{"Input Masters", "Input Masters #2"},
                      {"Input Masters #2", "Input Masters #3"},
                      {"Input Masters #9", "Input Masters #10"},
                      {"Mix 1", "Mix #2"}};
  for (const Row& row : rows) EXPECT_EQ(MakeNumberedTitle(row.title, 2), QString(row.numbered)) << row.title;
}

TEST_F(OrvStandardWindowMessagesTest, PrivilegesAreRefusedUntilTheAccessPingIsAnswered) {
  InputsWindow window;
  QAction* setTitle = window.FindMenuAction(window.GetProjectsMenu(), "Set Project Title");
  QAction* saveToFlash = window.FindMenuAction(window.GetProjectsMenu(), "Save Project To Flash");
  QAction* silence = window.FindMenuAction(window.GetMixerMenu(), "Silence!");
  ASSERT_TRUE(setTitle && saveToFlash && silence);
  // Before the reply 0 and 36 are refused while 37 is already permitted, so 36 is the last number
  // that the waiting holds back.
  EXPECT_FALSE(window.IsActionPermitted(0, nullptr));
  EXPECT_FALSE(window.IsActionPermitted(36, nullptr));
  EXPECT_TRUE(window.IsActionPermitted(37, nullptr));
  EXPECT_FALSE(setTitle->isEnabled());
  EXPECT_FALSE(silence->isEnabled());

  // It is the "accessping" field in this reply that lifts the refusal; the test sends nothing else
  // before it checks the menu items again.
  MessageRef pong = Reply(MakeTypeCode("!Pr5"));
  ASSERT_EQ(pong->AppendBool("accessping", true), 0);
  window.MessageReceivedFromAutomation(pong);
  EXPECT_TRUE(window.IsAccessPingAnswered());
  EXPECT_TRUE(window.IsActionPermitted(36, nullptr));  // no policies: all granted
  EXPECT_TRUE(setTitle->isEnabled());
  EXPECT_TRUE(silence->isEnabled());

  // A policy that denies saving to flash and grants setting the title: each item follows its own privilege.
  window.BeginMessageReceivedFromAutomationBatch();
  // A policy comes as two nodes, the header and its "apdata" child. Both are sent inside one
  // batch, so that the policy is judged with its header and its bits together.
  window.NodeUpdated("default/policies/1", PolicyHeader(1, 1), 1);
  // Grants bit 4 and denies bit 3. The items part ways as a result: setting the title stays on and
  // saving to flash goes off.
  window.NodeUpdated("default/policies/1/apdata", PolicyData(1u << 4, 1u << 3), 1);
  window.EndMessageReceivedFromAutomationBatch();
  EXPECT_TRUE(window.IsAccessPolicyApplied(1));
  EXPECT_TRUE(setTitle->isEnabled());
  EXPECT_FALSE(saveToFlash->isEnabled());
}

TEST_F(OrvStandardWindowMessagesTest, OfTwoPoliciesTheHigherPriorityThenTheNewerDecides) {
  InputsWindow window;
  MessageRef pong = Reply(MakeTypeCode("!Pr5"));
  ASSERT_EQ(pong->AppendBool("accessping", true), 0);
  window.MessageReceivedFromAutomation(pong);
  struct Row {
    float grantPriority;
    uint64_t grantCreated;
    float denyPriority;
    uint64_t denyCreated;
    bool permitted;
  };
  // Read as grant priority and creation time, then the same for the denial. In row one the grant
  // wins with 2 over 1 although it is older; in row two the denial wins with 2 over 1 although it
  // is older. With equal priorities the creation time decides: 5 over 1 permits, 1 against 5
  // refuses.
  const Row rows[] = {{2, 1, 1, 5, true}, {1, 5, 2, 1, false}, {1, 5, 1, 1, true}, {1, 1, 1, 5, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.grantPriority << "/" << row.grantCreated);
    window.BeginMessageReceivedFromAutomationBatch();
    // Every row writes to the same four node paths, so its two policies replace those of the row
    // before.
    window.NodeUpdated("default/policies/1", PolicyHeader(row.grantPriority, row.grantCreated), 1);
    window.NodeUpdated("default/policies/1/apdata", PolicyData(1u << 5, 0), 1);
    window.NodeUpdated("default/policies/2", PolicyHeader(row.denyPriority, row.denyCreated), 1);
    window.NodeUpdated("default/policies/2/apdata", PolicyData(0, 1u << 5), 1);
    window.EndMessageReceivedFromAutomationBatch();
    EXPECT_EQ(window.IsActionPermitted(5, nullptr), row.permitted);
  }
  // Removing both nodes of a policy forgets it.
  window.BeginMessageReceivedFromAutomationBatch();
  // A null message stands for a removed node. Once policy 2 is gone, policy 1 alone decides, and
  // it grants privilege 5.
  window.NodeUpdated("default/policies/2", MessageRef(), 1);
  window.NodeUpdated("default/policies/2/apdata", MessageRef(), 1);
  window.EndMessageReceivedFromAutomationBatch();
  EXPECT_FALSE(window.IsAccessPolicyApplied(2));
  EXPECT_TRUE(window.IsActionPermitted(5, nullptr));
}

const char kGrant[] =
    "pbkdf2-sha256$1$00000000000000000000000000000000$0000000000000000000000000000000000000000000000000000000000000000";

// Stands in for the cue server's check of a stored unlock.
class FakeVerifier : public IAccessPolicyVerifier {
 public:
  // Looks at the credential only and ignores the policy's number and header, so the outcome
  // depends on nothing but which stored text the window hands over.
  [[nodiscard]] bool VerifyUnlock(int32_t, const OrvAccessPolicyHeader&, const String& credential) const override {
    return credential == kGrant;
  }
};

TEST_F(OrvStandardWindowMessagesTest, StoredUnlockGoesThroughTheVerifierAndClearPasswordsAreDropped) {
  const String grant(kGrant);
  Message access;
  // The record keeps its fields side by side: the first "pname", "pwd", "apply" and "csid" make
  // one entry, the second of each the next. Both entries name the same policy and differ only in
  // the credential.
  for (const String& credential : {String("plain"), grant}) {
    ASSERT_EQ(access.AppendString("pname", "1--P"), 0);  // policy 1, no server, name "P"
    ASSERT_EQ(access.AppendString("pwd", credential), 0);
    ASSERT_EQ(access.AppendBool("apply", false), 0);
    ASSERT_EQ(access.AppendInt64("csid", 0), 0);
  }
  // Written before the window is made, so the window finds the unlocks in the settings as it would
  // after a restart.
  ASSERT_EQ(SaveMessageToRegistry("access", access), 0);
  FakeVerifier verifier;
  InputsWindow window;
  // Has to be set before the policy's header arrives, since the stored unlock is judged against
  // that policy.
  window.SetAccessPolicyVerifier(&verifier);
  window.BeginMessageReceivedFromAutomationBatch();
  window.NodeUpdated("default/policies/1", PolicyHeader(1, 1), 1);  // applied by default
  window.NodeUpdated("default/policies/1/apdata", PolicyData(0, 0), 1);
  window.EndMessageReceivedFromAutomationBatch();
  // The header says applied by default and the stored entry says "apply" is false. The result is
  // not applied, so the stored choice has won over the default.
  EXPECT_FALSE(window.IsAccessPolicyApplied(1));  // the verified unlock turns it off
  Message stored;
  ASSERT_EQ(LoadMessageFromRegistry("access", stored), 0);
  // Two entries were saved and one is left. The read below shows that it is the one the verifier
  // accepts.
  EXPECT_EQ(stored.CountFieldItems("pwd"), 1u);  // the clear password is gone from the settings
  String kept;
  ASSERT_EQ(stored.ReadString("pwd", kept), 0);
  EXPECT_EQ(kept, grant);
}

TEST_F(OrvStandardWindowMessagesTest, StatusTitleAndIndicatorsFollowTheConnections) {
  ServerListener mixer;
  ServerListener automation;
  ASSERT_TRUE(mixer.Ok() && automation.Ok());
  // Declared before the window, so it is destroyed after it; the window's connections run on this
  // pool's threads.
  OrvMessageTransceiverThreadPool pool(msgkit_test::TestApplication());
  InputsWindow window;
  window.UpdateWindowTitle();
  // "[*]" is Qt's placeholder for the mark of unsaved changes. windowTitle() returns it as it was
  // set, so the expected text has to contain it.
  EXPECT_EQ(window.windowTitle(), QString("[*]Inputs - SV4"));
  // The status bar is brought up to date through the event loop, so its text is waited for,
  // whereas GetStatusText() can be read at once.
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return window.statusBar()->currentMessage() == QString("Not connected."); },
                                      10000));
  window.SetConnectionMaster(&pool);
  window.SetPortBases(mixer.Port(), automation.Port());
  window.ConnectTo("127.0.0.1");
  // Read before the event loop runs: the I/O thread may report both connections complete
  // (the listeners' queues take them) before the scheduled status update shows this text.
  EXPECT_TRUE(window.GetStatusText().startsWith("Connecting to 127.0.0.1")) << window.GetStatusText().toStdString();
  EXPECT_FALSE(window.GetNetworkActivityContainer()->isVisibleTo(&window));
  ASSERT_TRUE(mixer.Accept());
  ASSERT_TRUE(automation.Accept());
  ASSERT_TRUE(
      msgkit_test::WaitForGui([&] { return window.IsMixerConnected() && window.IsAutomationConnected(); }, 20000));
  EXPECT_EQ(window.windowTitle(), QString("[*]Inputs (127.0.0.1) - SV4"));
  EXPECT_TRUE(window.GetNetworkActivityContainer()->isVisibleTo(&window));
  EXPECT_EQ(window.GetActivityIndicator(1)->lastState, 0);
  EXPECT_EQ(window.GetContentTroubleState(), 0);
  Message stored;
  String server;
  // Connecting by itself stores the server as the default one; no menu or save command was used.
  ASSERT_EQ(LoadMessageFromRegistry("defaultserver", stored), 0);
  ASSERT_EQ(stored.ReadString("defaultserver", server), 0);
  EXPECT_STREQ(server.Cstr(), "127.0.0.1");
  window.UserDisconnectFromServers();
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return window.statusBar()->currentMessage() == QString("Not connected."); },
                                      10000));
  EXPECT_EQ(window.windowTitle(), QString("[*]Inputs - SV4"));
  EXPECT_FALSE(window.GetNetworkActivityContainer()->isVisibleTo(&window));
}

TEST_F(OrvStandardWindowMessagesTest, RestoredStateDropsTheOldConnectionsBeforeTakingItsServer) {
  ASSERT_NO_FATAL_FAILURE(ConnectNewWindow());
  InputsWindow& window = *window_;
  // A state that names a server it was not connected to: remembered, nothing connects.
  Message state;
  // Starts from the window's own saved state and changes two fields, so everything else in it is
  // sure to fit this window.
  ASSERT_EQ(window.SaveState(state), 0);
  ASSERT_EQ(state.OverwriteString(true, "server", "10.9.9.9:3"), 0);
  ASSERT_EQ(state.OverwriteBool(true, "connected", 0, false), 0);
  uint32_t mode = 0;
  ASSERT_EQ(window.RestoreState(state, mode), 0);
  // Both questions matter: a connection that is neither up nor being set up is the only proof that
  // the old one was dropped and no new one begun.
  EXPECT_FALSE(window.IsMixerConnected() || window.IsAutomationConnected());
  EXPECT_FALSE(window.IsMixerConnecting() || window.IsAutomationConnecting());
  // The target for reconnecting is empty while the server's name is still kept, so the window
  // knows the server without trying to reach it.
  EXPECT_EQ(window.GetReconnectTarget().Length(), 0u);
  EXPECT_STREQ(window.GetServerString(false).Cstr(), "10.9.9.9:3");
}

TEST_F(OrvStandardWindowMessagesTest, PageBlinksCyanAndAClickAnswersEveryClientOfThisMachine) {
  ASSERT_NO_FATAL_FAILURE(ConnectNewWindow(&PageTestClock));
  InputsWindow& window = *window_;
  MessageRef parameters = Reply(MakeTypeCode("!Pr1"));
  // The root path holds the client's address and then its session number. The address is the part
  // that GetClientHostText() returns, and the answer to a page is sent to it further down.
  ASSERT_EQ(parameters->AppendString("!Root", "/10.1.2.3/17"), 0);
  window.MessageReceivedFromAutomation(parameters);
  EXPECT_STREQ(window.GetClientHostText().Cstr(), "10.1.2.3");

  // One page has a name and the other an empty one. Each adds its own line to the tip, and the
  // empty name is shown as "A user".
  for (const char* name : {"Ann", ""}) {
    MessageRef page = Reply(MakeTypeCode("Cp2q"));
    ASSERT_EQ(page->AppendBool("alertflag", true), 0);
    ASSERT_EQ(page->AppendString("uname", name), 0);
    window.MessageReceivedFromAutomation(page);
  }
  BlinkyStatusBarWidget* alert = window.GetPageAlertWidget();
  EXPECT_TRUE(alert->IsBlinking());
  EXPECT_EQ(alert->GetColor(), QColor(Qt::cyan));
  const QStringList lines = alert->GetCustomToolTip().split('\n');
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].endsWith(": Ann paged you")) << lines[0].toStdString();
  EXPECT_TRUE(lines[1].endsWith(": A user paged you")) << lines[1].toStdString();
  EXPECT_EQ(alert->toolTip(), alert->GetCustomToolTip());
  EXPECT_GE(window.GetPageFlashCounter(), 18);  // two pages; the first flash step already ran

  // The frozen clock has to move before the click. Otherwise the click would fall at the moment of
  // activation and be swallowed.
  gPageTestNow += 1000000;  // well past the click protection after activation
  QTest::mouseClick(alert, Qt::LeftButton);
  EXPECT_FALSE(alert->IsBlinking());
  EXPECT_EQ(window.GetPageFlashCounter(), 0);
  MessageRef answer = NextOfKind(*automation_, MakeTypeCode("Cp2q"));
  ASSERT_TRUE(answer);
  // The variables start with the opposite of what is expected, true here and "x" for the session,
  // so a value that was never read cannot pass for the right one.
  bool flag = true;
  String key;
  String session("x");
  EXPECT_EQ(answer->ReadBool("alertflag", flag), 0);
  EXPECT_FALSE(flag);
  EXPECT_EQ(answer->ReadString("!SnKy", key), 0);
  // The star takes the place of the session number, so the answer reaches all sessions on this
  // machine and not only the window that was clicked.
  EXPECT_STREQ(key.Cstr(), "/10.1.2.3/*/guiclient");
  EXPECT_EQ(answer->ReadString("session", session), 0);
  EXPECT_EQ(session.Length(), 0u);

  // Another client's answer stops this window's alert too.
  window.MessageReceivedFromAutomation(Reply(MakeTypeCode("Cp2q")));
  EXPECT_FALSE(alert->IsBlinking());
}

TEST_F(OrvStandardWindowMessagesTest, MixerMenuCommandsEachGoOutAsOneRequest) {
  ASSERT_NO_FATAL_FAILURE(ConnectNewWindow());
  InputsWindow& window = *window_;
  struct Row {
    void (OrvStandardWindow::*command)();
    uint32_t what;
  };
  const uint32_t set = kMixerSetValuesCode;
  // Four of the eight commands go out under the general set code, the other four under codes of
  // their own. Only the codes and their order are compared, not what a set request contains.
  const Row rows[] = {{&OrvStandardWindow::CancelTrajectories, set},
                      {&OrvStandardWindow::FinishFades, MakeTypeCode("ovtA")},
                      {&OrvStandardWindow::Silence, set},
                      {&OrvStandardWindow::CancelFades, MakeTypeCode("ovt@")},
                      {&OrvStandardWindow::PauseFades, set},
                      {&OrvStandardWindow::StopAllCueListPlayers, MakeTypeCode("ovtB")},
                      {&OrvStandardWindow::ResumeFades, set},
                      {&OrvStandardWindow::MasterStop, MakeTypeCode("ovt8")}};
  for (const Row& row : rows) (window.*row.command)();
  // The window's own subscriptions ('ovt1') and pings may come first; then exactly these, in order.
  MessageRef m;
  // Skips what the window sends on its own account and stops at the first other message, which
  // must belong to the first command. A null message fails the test and so ends the loop.
  do {
    m = mixer_->ReadMessage();
    ASSERT_TRUE(m);
  } while (m->what == kMixerSubscribeCode || m->what == MakeTypeCode("!Pc9"));
  for (const Row& row : rows) {
    ASSERT_TRUE(m);
    EXPECT_EQ(m->what, row.what);
    // m already holds the first command's message, so each round reads one ahead. The last round
    // does not, because it would wait for a message that nobody sends.
    if (&row != &rows[sizeof(rows) / sizeof(rows[0]) - 1]) m = mixer_->ReadMessage();
  }
}

TEST_F(OrvStandardWindowMessagesTest, MeteringSocketTakesOnlyTheServersDatagramsAndDecodesOncePerBurst) {
  // Opens the window's kind of metering socket and remembers it.
  struct Provider : IBroadcastUDPSocketProvider {
    BroadcastUDPSocketObjectRef CreateBroadcastUDPSocketObject(UDPBroadcastUpdateGateway* gateway,
                                                              uint32_t key) override {
      // The gateway is given this object, and the provider keeps a second reference so that the
      // test can call the socket object directly.
      made = OrvQtMeteringSocketObject::Create(gateway, key);
      return made;
    }
    BroadcastUDPSocketObjectRef made;
  } provider;
  const uint32_t server = 0x7F000001;  // 127.0.0.1: port 24001
  UDPBroadcastUpdateGatewayRef gateway = GetUDPBroadcastUpdateGateway(server, &provider);
  ASSERT_TRUE(gateway) << "port 24001 busy";
  // The cast holds because the provider makes no other type.
  auto* meters = static_cast<OrvQtMeteringSocketObject*>(provider.made.GetItem());
  // Broadcast, as a frame sends its meters: every socket on the port gets each datagram,
  // so another test's window metering from 127.0.0.1 at the same time takes none of ours.
  auto send = [](const char* from, int count) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    // Without this option the system refuses to send to a broadcast address.
    EXPECT_EQ(setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)), 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    // Binding sets the sender's address, the one thing that tells the metering server's datagrams
    // from others here. The port is left at 0, so the system picks a free one.
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)), 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(24001);
    inet_pton(AF_INET, "127.255.255.255", &to.sin_addr);
    const uint8_t bytes[8] = {};
    for (int i = 0; i < count; i++) {
      (void)sendto(fd, bytes, sizeof(bytes), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    }
    close(fd);
  };
  send("127.0.0.2", 3);  // not the metering server
  // ReadReady() gives the number of datagrams taken. Three came from another address, so none
  // count and nothing is decoded.
  EXPECT_EQ(meters->ReadReady(), 0);
  EXPECT_EQ(meters->GetNumDecodes(), 0u);
  send("127.0.0.1", 4);
  send("127.0.0.2", 1);
  // Five datagrams are waiting, four of them from the server. Those four are counted, yet decoding
  // runs once for the whole burst.
  EXPECT_EQ(meters->ReadReady(), 4);
  EXPECT_EQ(meters->GetNumDecodes(), 1u);
}

TEST_F(OrvStandardWindowMessagesTest, MeteringServerControlPointMovesMetersToUdpUnlessSwitchedOff) {
  InputsWindow window;
  const ControlPointAddress meterServer(component::kSystem, component::kLowLevel, component::kMeter,
                                        component::kServer);
  // The text is turned into a 32-bit number with its first part in the highest byte, and that
  // number is the metering key. A key of 0 means no UDP metering.
  window.ControlPointValueUpdated(meterServer, ControlPointValue("127.0.0.1"));
  EXPECT_EQ(window.GetUDPMeteringKey(), 0x7F000001u);
  QAction* udp = window.FindMenuAction(window.GetNetworkMenu(), "Use UDP Metering");
  ASSERT_NE(udp, nullptr);
  // Triggering a checkable entry flips it. The second trigger below brings the key back without
  // another update, so the window has to remember the server while metering is off.
  udp->trigger();  // off
  EXPECT_EQ(window.GetUDPMeteringKey(), 0u);
  udp->trigger();
  EXPECT_EQ(window.GetUDPMeteringKey(), 0x7F000001u);
  window.ControlPointValueUpdated(meterServer, ControlPointValue(int32_t{3}));  // not text: none
  EXPECT_EQ(window.GetUDPMeteringKey(), 0u);
}

}  // namespace
}  // namespace msgkit

namespace msgkit {
namespace {

TEST_F(OrvStandardWindowMessagesTest, HostDaemonGetsTheLogSessionRequestOnceAllThreeAreUpAndRelaysWindowRequests) {
  ServerListener mixer;
  ServerListener automation;
  ServerListener host;
  ASSERT_TRUE(mixer.Ok() && automation.Ok() && host.Ok());
  OrvMessageTransceiverThreadPool pool(msgkit_test::TestApplication());
  InputsWindow window;
  window.SetConnectionMaster(&pool);
  // Set before InitializeWindow(), after which the host connection comes up without ConnectTo()
  // being called.
  window.SetHostDaemonPort(host.Port());
  window.InitializeWindow();
  window.show();
  ASSERT_TRUE(host.Accept());
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return window.IsHostConnected(); }, 20000));
  EXPECT_TRUE(window.GetWindowsMenu()->isEnabled());
  // Instance 3 adds 3 times 100 to each base. Taking off 300 first makes the sums come out at the
  // listeners' real ports, whatever the system assigned.
  window.SetPortBases(static_cast<uint16_t>(mixer.Port() - 300), static_cast<uint16_t>(automation.Port() - 300));
  window.ConnectTo("127.0.0.1:3");  // instance 3: the bases plus 300
  ASSERT_TRUE(mixer.Accept());
  ASSERT_TRUE(automation.Accept());
  ASSERT_TRUE(
      msgkit_test::WaitForGui([&] { return window.IsMixerConnected() && window.IsAutomationConnected(); }, 20000));
  // Read only after all three connections are up, which is when the window has both the host
  // daemon to ask and the automation port to name.
  MessageRef request = NextOfKind(host, MakeTypeCode("ovtM"));
  ASSERT_TRUE(request);
  String hostText;
  int16_t port = 0;
  EXPECT_EQ(request->ReadString("host", hostText), 0);
  EXPECT_STREQ(hostText.Cstr(), "127.0.0.1");
  EXPECT_EQ(request->ReadInt16("port", port), 0);
  // The port travels as a signed 16-bit number, so those above 32767 arrive negative: 40000 is
  // read as -25536, and the cast turns it back into 40000.
  EXPECT_EQ(static_cast<uint16_t>(port), automation.Port());

  // The cue server selects channels 2-3 only, on the host daemon's local control points.
  MessageRef select = Reply(MakeTypeCode("Crev"));
  ASSERT_EQ(select->AppendString("selindices", "2-3"), 0);
  ASSERT_EQ(select->AppendInt8("selaction", 0), 0);
  const SingleAddressSet selectAddress(ControlPointAddress(component::kInput, component::kSelect, 0));
  ASSERT_EQ(AddAddressListToMessage(selectAddress, *select), 0);
  window.MessageReceivedFromAutomation(select);
  // One selection takes two set messages, and their order matters: clearing after setting would
  // leave no channel selected.
  EXPECT_TRUE(NextOfKind(host, kMixerSetValuesCode));  // the whole selection cleared
  EXPECT_TRUE(NextOfKind(host, kMixerSetValuesCode));  // then the listed channels set
  // A message missing a field does nothing; 'Cre~' relays its sub-messages to the host daemon.
  MessageRef incomplete = Reply(MakeTypeCode("Crev"));
  ASSERT_EQ(incomplete->AppendInt8("selaction", 0), 0);
  // Without "selindices" this must send nothing. The relayed message that follows is the next one
  // the test looks for.
  window.MessageReceivedFromAutomation(incomplete);
  MessageRef relay = Reply(MakeTypeCode("Cre~"));
  ASSERT_EQ(relay->AppendMessage("msgs", Reply(MakeTypeCode("ovtZ"))), 0);
  window.MessageReceivedFromAutomation(relay);
  EXPECT_TRUE(NextOfKind(host, MakeTypeCode("ovtZ")));
  MessageRef tracks = Reply(0x43726581);
  ASSERT_EQ(tracks->AppendInt32("tftc", 24), 0);
  window.MessageReceivedFromAutomation(tracks);
  EXPECT_EQ(window.GetTrackCount(), 24);

  // 'ovh3' for another server is ignored; for this one without a new host it disconnects.
  MessageRef other = Reply(MakeTypeCode("ovh3"));
  ASSERT_EQ(other->AppendString("ovsw_onlyifhost", "10.9.9.9"), 0);
  window.MessageReceivedFromHost(other);
  // The target is unchanged, so the window compares the name in the message with its own server
  // before it acts.
  EXPECT_STREQ(window.GetReconnectTarget().Cstr(), "127.0.0.1:3");
  MessageRef mine = Reply(MakeTypeCode("ovh3"));
  // The name includes the instance number, just as it was given to ConnectTo().
  ASSERT_EQ(mine->AppendString("ovsw_onlyifhost", "127.0.0.1:3"), 0);
  window.MessageReceivedFromHost(mine);
  EXPECT_EQ(window.GetReconnectTarget().Length(), 0u);
  EXPECT_FALSE(window.IsMixerConnected() || window.IsMixerConnecting());
}

TEST_F(OrvStandardWindowMessagesTest, LaunchOfferOnlyAfterPickingExactlyTheLoopbackAddress) {
  const msgkit_test::ScopedTemporaryFolder programFolder("sonavo-progdir");
  ASSERT_FALSE(programFolder.Path().empty());
  const QString folder = QString::fromStdString(programFolder.Path());
  struct Row {
    const char* host;
    bool serverPresent;
    const char* box;  // null: none
  };
  const Row rows[] = {{"127.0.0.1", false, "SimframeNotPresent"},
                      {"127.0.0.1", true, "SimframeLaunchOffer"},
                      {"127.0.0.1:1", true, nullptr},
                      {"localhost", true, nullptr}};
  OrvMessageTransceiverThreadPool pool(msgkit_test::TestApplication());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.host);
    if (row.serverPresent) {
      QFile program(folder + "/simframe");
      ASSERT_TRUE(program.open(QIODevice::WriteOnly));
      program.close();
      program.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    InputsWindow window;
    window.SetConnectionMaster(&pool);
    window.SetServerProgramFolder(folder);
    window.SetPortBases(1, 1);  // nothing listens there
    Queue<OrvStandardWindow::ServerEntry> servers;
    ASSERT_EQ(servers.AppendItem({QString(), String(row.host)}), 0);
    window.BuildServersMenu(servers);
    // The list built above has one server, so index 0 picks it as a user would from the menu.
    window.ServerSelected(0);
    // The offer depends on the connection having failed, so the search for a box waits for the
    // first attempt to reconnect.
    ASSERT_TRUE(msgkit_test::WaitForGui([&] { return window.GetReconnectAttemptCount() >= 1; }, 20000));
    QWidget* found = nullptr;
    // The box is not returned by any call, so it is looked for among the visible top-level widgets
    // by the start of its object name.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget->isVisible() && !widget->objectName().isEmpty() && widget->objectName().startsWith("Simframe")) {
        found = widget;
      }
    }
    if (row.box == nullptr) {
      EXPECT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->objectName(), QString(row.box));
      found->close();
      // Deleted at once and not only closed, so that the next row's search cannot come upon it.
      delete found;
    }
    // Ends the attempts to reconnect before this row's window is destroyed.
    window.UserDisconnectFromServers();
  }
}

}  // namespace
}  // namespace msgkit

namespace msgkit {
namespace {

// The archive of a key mapping for `key` with `modifiers`.
MessageRef KeyMappingData(int key, uint32_t modifiers, uint32_t targetType, int32_t target, uint32_t action,
                          bool enabled, uint32_t onlyClient = 0) {
  // The two kinds used with it are target type 1 with action 0, which recalls a cue, and target
  // type 0 with action 1, which updates a subcue.
  OrvKeyMapping mapping;
  mapping.SetKey(static_cast<uint32_t>(key));
  mapping.SetState(modifiers);
  mapping.SetTargetType(targetType);
  mapping.SetTargetID(target);
  mapping.SetAction(action);
  // A new mapping counts as enabled, so the bit is only ever taken away here.
  if (!enabled) mapping.ClearPermissionBit(kPermissionEnabled);
  // An empty client list means every computer, so 0 leaves the list alone. An address limits the
  // mapping to the computer that has it.
  if (onlyClient != 0) EXPECT_EQ(mapping.GetClientAddresses().AppendItem(onlyClient), 0);
  MessageRef m = GetMessageFromPool();
  EXPECT_EQ(mapping.SaveToMessage(*m), 0);
  return m;
}

TEST_F(OrvStandardWindowMessagesTest, KeyMappingsOfThisComputerRecallAndUpdateInTableOrder) {
  ASSERT_NO_FATAL_FAILURE(ConnectNewWindow());
  InputsWindow& window = *window_;
  MessageRef parameters = Reply(MakeTypeCode("!Pr1"));
  ASSERT_EQ(parameters->AppendString("!Root", "/10.1.2.3/17"), 0);
  // The window has to know its own address before the mappings arrive, since it keeps or drops a
  // limited mapping by comparing against it.
  window.MessageReceivedFromAutomation(parameters);
  MessageRef pong = Reply(MakeTypeCode("!Pr5"));
  ASSERT_EQ(pong->AppendBool("accessping", true), 0);
  window.MessageReceivedFromAutomation(pong);

  const uint32_t shift = keymapping::kShiftModifier;
  window.NodeUpdated("default/kmaps/1", KeyMappingData(Qt::Key_F9, shift, 1, 5, 0, true), 1);  // recall cue 5
  window.NodeUpdated("default/kmaps/2", KeyMappingData(Qt::Key_F9, shift, 0, 9, 1, true), 1);  // update subcue 9
  window.NodeUpdated("default/kmaps/3", KeyMappingData(Qt::Key_F8, 0, 1, -1, 0, true), 1);     // no target
  window.NodeUpdated("default/kmaps/4", KeyMappingData(Qt::Key_F7, 0, 1, 3, 0, false), 1);     // disabled
  window.NodeUpdated("default/kmaps/5", KeyMappingData(Qt::Key_F6, 0, 1, 3, 0, true, 0x0A090909), 1);
  window.NodeUpdated("default/kmaps/6", KeyMappingData(Qt::Key_F5, 0, 1, 4, 0, true, 0x0A010203), 1);
  // Six are sent and five kept. The disabled one and the one without a target still count; they
  // differ only in what happens when their key is pressed.
  EXPECT_EQ(window.GetNumKeyMappings(), 5u);  // the one for another computer is not kept
  window.NodeUpdated("default/kmaps/6", MessageRef(), 1);
  EXPECT_EQ(window.GetNumKeyMappings(), 4u);

  struct Row {
    int key;
    Qt::KeyboardModifiers modifiers;
    bool consumed;
  };
  const Row rows[] = {{Qt::Key_F9, Qt::NoModifier, false},  // Shift is part of the mapping
                      {Qt::Key_F7, Qt::NoModifier, false},  // disabled
                      {Qt::Key_F6, Qt::NoModifier, false},  // another computer's
                      {Qt::Key_F8, Qt::NoModifier, true},   // consumed, nothing sent
                      {Qt::Key_F9, Qt::ShiftModifier, true}};
  for (const Row& row : rows) {
    QKeyEvent press(QEvent::KeyPress, row.key, row.modifiers);
    // Calling the dispatcher directly shows its answer: true means that the key was taken, even
    // when, as with F8, there was no target to send anything for.
    EXPECT_EQ(window.DispatchKeyMapping(&press, true), row.consumed) << row.key;
  }
  // Both F9 mappings fire, in table order; nothing came of the others.
  MessageRef first;
  // Stops at the first recall or update of any kind. Had one of the earlier rows sent a request,
  // it would be met here first and fail the path check.
  do {
    first = automation_->ReadMessage();
    ASSERT_TRUE(first);
  } while (first->what != MakeTypeCode("CueG") && first->what != MakeTypeCode("CueU"));
  // Read without skipping, so the update has to follow the recall directly.
  MessageRef second = automation_->ReadMessage();
  ASSERT_TRUE(second);
  String path;
  EXPECT_EQ(first->what, MakeTypeCode("CueG"));
  ASSERT_EQ(first->ReadString("!SnKy", path), 0);
  EXPECT_STREQ(path.Cstr(), "default/cues/5");
  EXPECT_EQ(second->what, MakeTypeCode("CueU"));
  ASSERT_EQ(second->ReadString("!SnKy", path), 0);
  EXPECT_STREQ(path.Cstr(), "default/subcues/9");

  // With the cue server gone no key is taken, and the mappings go.
  window.UserDisconnectFromServers();
  QKeyEvent press(QEvent::KeyPress, Qt::Key_F8, Qt::NoModifier);
  // F8 was taken a moment ago with the server connected, so only the lost connection can explain
  // the different answer.
  EXPECT_FALSE(window.DispatchKeyMapping(&press, true));
  EXPECT_EQ(window.GetNumKeyMappings(), 0u);
}

// Counts the key presses that reach it, other than of modifier keys alone.
class KeyCountingEdit : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;
  int presses = 0;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // QTest presses Shift as a key of its own before a shifted key. Counting that would turn one
    // keyClick into two presses.
    if (event->key() != Qt::Key_Shift) ++presses;
    QLineEdit::keyPressEvent(event);
  }
};

TEST_F(OrvStandardWindowMessagesTest, MappedKeysReachNeitherWidgetsNorShortcuts) {
  ASSERT_NO_FATAL_FAILURE(ConnectNewWindow());
  InputsWindow& window = *window_;
  MessageRef pong = Reply(MakeTypeCode("!Pr5"));
  ASSERT_EQ(pong->AppendBool("accessping", true), 0);
  window.MessageReceivedFromAutomation(pong);
  // The edit belongs to the client area and the action to the window, so both are deleted with the
  // window and the test does not free them.
  auto* edit = new KeyCountingEdit(window.GetClientArea());
  edit->show();
  edit->setFocus();
  auto* action = new QAction(&window);
  action->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F9));
  action->setShortcutContext(Qt::ApplicationShortcut);  // offscreen windows never become active
  window.addAction(action);
  QSignalSpy triggered(action, &QAction::triggered);
  // Unmapped, the key is the action's.
  QTest::keyClick(edit, Qt::Key_F9, Qt::ShiftModifier);
  // Shows first that the shortcut works at all; otherwise a count that stays the same later on
  // would not prove that the mapping took the key.
  ASSERT_EQ(triggered.count(), 1);

  const uint32_t shift = keymapping::kShiftModifier;
  window.NodeUpdated("default/kmaps/1", KeyMappingData(Qt::Key_F9, shift, 1, 5, 0, true), 1);  // recall cue 5
  window.NodeUpdated("default/kmaps/2", KeyMappingData(Qt::Key_F7, 0, 1, 3, 0, false), 1);     // disabled
  struct Row {
    const char* name;
    Qt::Key key;  // an int would pick QTest's character overload
    Qt::KeyboardModifiers modifiers;
    // Both numbers are running totals, not counts for one row. The edit goes from 0 to 1 to 2,
    // while the triggers stay at the 1 from the unmapped press.
    int editPresses;
    int triggers;
  };
  const Row rows[] = {{"MappedKeyIsTakenBeforeTheShortcut", Qt::Key_F9, Qt::ShiftModifier, 0, 1},
                      {"DisabledMappingLeavesTheKeyToTheWidget", Qt::Key_F7, Qt::NoModifier, 1, 1},
                      {"UnmodifiedKeyIsNotTheShiftedMapping", Qt::Key_F9, Qt::NoModifier, 2, 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QTest::keyClick(edit, row.key, row.modifiers);
    EXPECT_EQ(edit->presses, row.editPresses);
    EXPECT_EQ(triggered.count(), row.triggers);
  }
  // The mapped press was missed by both the edit and the action, so this request is the evidence
  // that it was used and not lost.
  MessageRef recall = NextOfKind(*automation_, MakeTypeCode("CueG"));
  ASSERT_TRUE(recall);
  String path;
  ASSERT_EQ(recall->ReadString("!SnKy", path), 0);
  EXPECT_STREQ(path.Cstr(), "default/cues/5");
}

TEST_F(OrvStandardWindowMessagesTest, CueServerActsOnThisWindowByTitleAndByType) {
  InputsWindow window;
  window.show();
  struct Row {
    uint32_t what;
    const char* pattern;  // 'Creu' only
    int8_t action;
    uint32_t modeAfter;
  };
  // The rows build on each other: the second minimizes the window, the third shows it again, and
  // the fourth minimizes it by type. "Inp*" fits the title "Inputs" and "Other*" does not.
  const Row rows[] = {{MakeTypeCode("Creu"), "Other*", 1, 0},                 // another title: nothing
                      {MakeTypeCode("Creu"), "Inp*", 1, kWindowModeMinimized},
                      {MakeTypeCode("Cret"), nullptr, 0, 0},                    // show this type
                      {MakeTypeCode("Cret"), nullptr, 1, kWindowModeMinimized}};
  for (const Row& row : rows) {
    MessageRef m = Reply(row.what);
    if (row.pattern != nullptr) {
      ASSERT_EQ(m->AppendString("wintype", row.pattern), 0);
    } else {
      // The field "wintype" holds a title pattern in one message and a numeric type code in the
      // other, so the what-code decides how it is to be read.
      ASSERT_EQ(m->AppendInt32("wintype", static_cast<int32_t>(kInputsWindowType)), 0);
    }
    ASSERT_EQ(m->AppendInt8("winaction", row.action), 0);
    window.MessageReceivedFromAutomation(m);
    // A change of window state may take effect only after the event loop has run, so it is waited
    // for.
    ASSERT_TRUE(msgkit_test::WaitForGui(
        [&] { return (GetWindowStateBits(window) & kWindowModeMinimized) == row.modeAfter; }, 5000));
  }
  // Without "winaction" nothing happens.
  MessageRef incomplete = Reply(MakeTypeCode("Cret"));
  ASSERT_EQ(incomplete->AppendInt32("wintype", static_cast<int32_t>(kInputsWindowType)), 0);
  window.MessageReceivedFromAutomation(incomplete);
  EXPECT_NE(GetWindowStateBits(window) & kWindowModeMinimized, 0u);
}

// The next start opens the type of the window the operator quit from: the windows that its
// quit notice closes leave the default type alone.
TEST_F(OrvStandardWindowMessagesTest, OnlyAWindowQuittingOnItsOwnSetsTheDefaultType) {
  const struct {
    const char* name;
    bool toldByAnotherWindow;
    uint32_t defaultType;
  } rows[] = {
      {"QuitHere", false, kInputsWindowType},
      {"QuitNoticeOfAnother", true, MakeTypeCode("ovw:")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Written anew for each row, so that a row starts from a known type and not from what the
    // previous window stored.
    ASSERT_EQ(SaveMessageToRegistry("defaultwintype", Message(MakeTypeCode("ovw:"))), 0);  // the asking window's
    // The window deletes itself when it quits, so it lives on the heap and the test does not free
    // it. The QPointer turns null at that moment, which is what the wait below looks for.
    QPointer<InputsWindow> window = new InputsWindow;
    if (row.toldByAnotherWindow) {
      window->MessageReceivedFromHost(GetMessageFromPool(MakeTypeCode("ovh1")));
    } else {
      EXPECT_EQ(window->Quit(), 0);
    }
    ASSERT_TRUE(msgkit_test::WaitForGui([&] { return window.isNull(); }));
    Message stored;
    ASSERT_EQ(LoadMessageFromRegistry("defaultwintype", stored), 0);
    // The type is the stored message's what-code itself; there is no field to read.
    EXPECT_EQ(stored.what, row.defaultType);
  }
}

TEST_F(OrvStandardWindowMessagesTest, QuitWaitsForTheCueServersOutputAndAWindowWithoutServerConnectsToThisMachine) {
  ServerListener mixer;
  ServerListener automation;
  ASSERT_TRUE(mixer.Ok() && automation.Ok());
  OrvMessageTransceiverThreadPool pool(msgkit_test::TestApplication());
  QPointer<InputsWindow> window = new InputsWindow;
  window->SetConnectionMaster(&pool);
  window->SetPortBases(mixer.Port(), automation.Port());
  uint32_t mode = 0;
  // Restoring is what starts the connection here: the state names no server, and ConnectTo() is
  // not called.
  ASSERT_EQ(window->RestoreState(Message(kInputsWindowType), mode), 0);  // no "server"
  EXPECT_STREQ(window->GetServerInUse().Cstr(), "127.0.0.1");
  ASSERT_TRUE(mixer.Accept());
  ASSERT_TRUE(automation.Accept());
  ASSERT_TRUE(
      msgkit_test::WaitForGui([&] { return window->IsMixerConnected() && window->IsAutomationConnected(); }, 20000));
  // Shown before quitting, since the check that it is hidden afterwards would otherwise hold from
  // the start.
  window->show();
  EXPECT_EQ(window->Quit(), 0);
  EXPECT_EQ(window->Quit(), 0);  // a no-op
  Message stored;
  ASSERT_EQ(LoadMessageFromRegistry("defaultwintype", stored), 0);
  EXPECT_EQ(stored.what, kInputsWindowType);
  // Hidden while the cue server's output drains, then gone.
  EXPECT_FALSE(window->isVisible());
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return window.isNull(); }, 20000));
}

}  // namespace
}  // namespace msgkit

namespace msgkit {
namespace {

TEST(CueFocusMessageTest, FunctionKeysBuildTheCaptureWindowsRequest) {
  struct Row {
    int key;
    int32_t cue;
    bool atcl;
    int32_t cueId;
    int32_t action;
    bool hasCueList;
  };
  // F1 and F2 pass the cue on and F1 turns -3 into -2, while F3 and F4 send -1 whatever the cue
  // is. The action is 2 for F1, 1 for F2 and 0 for the rest, and F4 alone sets "atcl" and adds the
  // cue list.
  const Row rows[] = {{Qt::Key_F1, 12, false, 12, 2, false}, {Qt::Key_F1, -3, false, -2, 2, false},
                      {Qt::Key_F2, 12, false, 12, 1, false}, {Qt::Key_F3, 12, false, -1, 0, false},
                      {Qt::Key_F4, 12, true, -1, 0, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    MessageRef m = MakeCueFocusMessage(row.key, 4, 7, row.cue);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->what, MakeTypeCode("Cp00"));
    int32_t value = 0;
    // Starts as the opposite of the expected value, so the check cannot pass on a variable that
    // was left unchanged.
    bool atcl = !row.atcl;
    EXPECT_EQ(m->ReadInt32("pane", value), 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(m->ReadBool("atcl", atcl), 0);
    EXPECT_EQ(atcl, row.atcl);
    EXPECT_EQ(m->ReadInt32("cueid", value), 0);
    EXPECT_EQ(value, row.cueId);
    EXPECT_EQ(m->ReadInt32("daction", value), 0);
    EXPECT_EQ(value, row.action);
    EXPECT_EQ(m->ReadInt32("playerid", value), 0);
    EXPECT_EQ(value, 4);
    // ReadInt32 returns 0 when it finds the field, so this compares whether the field is there and
    // not what it holds.
    EXPECT_EQ(m->ReadInt32("cuelistid", value) == 0, row.hasCueList);
  }
  // Keys other than F1 to F4 have no request; F5 stands for them and gives a null message.
  EXPECT_FALSE(MakeCueFocusMessage(Qt::Key_F5, 4, 7, 12));
}

TEST_F(OrvStandardWindowMessagesTest, SubscriptionsGoOutInHundredsAndPingsEveryTwoSeconds) {
  ASSERT_NO_FATAL_FAILURE(ConnectNewWindow(&PageTestClock));
  InputsWindow& window = *window_;
  // 250 addresses: three subscription requests, of 100, 100 and 50.
  struct Watcher : IControlPointValueSubscriber {
    using IControlPointValueSubscriber::IControlPointValueSubscriber;
  } watcher(&window.GetMixerGateway());
  // The watcher is a local of the test and the window a fixture member, so the subscriber goes
  // before the gateway it is registered with.
  ListAddressSet levels;
  for (int16_t i = 0; i < 250; i++) {
    ASSERT_EQ(levels.GetAddresses().AppendItem(ControlPointAddress(component::kInput, component::kLevel, i)), 0);
  }
  ASSERT_EQ(window.GetMixerGateway().AddMixerSubscription(levels, &watcher), 0);
  uint32_t total = 0;
  // Counts addresses and not messages: 100 and 100 and 50 reach 250 and end the loop, with the
  // window's own subscriptions in between left out.
  while (total < 250) {
    MessageRef m = NextOfKind(*mixer_, kMixerSubscribeCode);
    ASSERT_TRUE(m);
    const ControlPointAddressSetRef set = GetArchivedAddressSet(*m, 0);
    ASSERT_TRUE(set);
    if (set->GetSize() <= 4) continue;  // the window's own points
    EXPECT_LE(set->GetSize(), 100u);
    total += set->GetSize();
  }
  EXPECT_EQ(total, 250u);
  // A ping to both servers once two seconds have passed, not before.
  gPageTestNow += 1000000;
  window.PingServers();
  gPageTestNow += 1000000;
  window.PingServers();
  EXPECT_TRUE(NextOfKind(*mixer_, MakeTypeCode("!Pc9")));
  MessageRef ping = NextOfKind(*automation_, MakeTypeCode("!Pc9"));
  ASSERT_TRUE(ping);
  // A ping that carries "accessping" asks for the privileges and is not the regular one, so the
  // test reads on to the next.
  if (ping->HasField("accessping")) ping = NextOfKind(*automation_, MakeTypeCode("!Pc9"));
  ASSERT_TRUE(ping);
  EXPECT_FALSE(ping->HasField("accessping"));
}

// A window on the cue server learns the machine's host session after connecting: the
// unlocks remembered for it, bound to that session or not, go to the cue server then.
TEST_F(OrvStandardWindowMessagesTest, JoiningTheHostSessionPresentsTheUnlocksRememberedForIt) {
  ConnectNewWindow();
  const String server = window_->GetServerString(false);
  const String grant(("grant2$" + std::string(64, 'a')).c_str());
  Message access;
  // The last argument is the host session an entry is bound to. The host reports 99 below, so
  // "Boss" with 99 fits, "Crew" with 0 is bound to none and fits too, and "Gone" with 98 does not.
  ASSERT_EQ(MergeAccessRecordEntry(access, MakeAccessRecordKey(2, server, String("Boss")), grant, true, 99), 0);
  ASSERT_EQ(MergeAccessRecordEntry(access, MakeAccessRecordKey(3, server, String("Crew")), grant, true, 0), 0);
  ASSERT_EQ(MergeAccessRecordEntry(access, MakeAccessRecordKey(4, server, String("Gone")), grant, true, 98), 0);
  // Saved after the window has connected, so the unlocks can only be presented because the host's
  // reply makes the window look them up.
  ASSERT_EQ(SaveMessageToRegistry(kAccessRecordKey, access), 0);

  MessageRef parameters = Reply(MakeTypeCode("!Pr1"));
  ASSERT_EQ(parameters->AppendString("!Root", "/127.0.0.1/42"), 0);
  ASSERT_EQ(parameters->AppendInt64("serverid", 99), 0);
  window_->MessageReceivedFromHost(parameters);
  std::set<std::string> presented;
  // Two logins are due. Their names go into a set, so it does not matter which is sent first.
  for (int i = 0; i < 2; ++i) {
    MessageRef login = NextOfKind(*automation_, MakeTypeCode("CuLg"));
    ASSERT_TRUE(login) << "a remembered unlock was not presented";
    String policy;
    String sent;
    ASSERT_EQ(login->ReadString("policy", policy), 0);
    ASSERT_EQ(login->ReadString("grant", sent), 0);
    EXPECT_EQ(sent, grant);
    presented.insert(policy.Cstr());
  }
  // The one bound to another host session stays back.
  EXPECT_EQ(presented, (std::set<std::string>{"Boss", "Crew"}));
}

TEST_F(OrvStandardWindowMessagesTest, HostDaemonWindowProtocol) {
  InputsWindow window;
  window.show();
  MessageRef parameters = Reply(MakeTypeCode("!Pr1"));
  ASSERT_EQ(parameters->AppendString("!Root", "/127.0.0.1/42"), 0);
  ASSERT_EQ(parameters->AppendInt64("serverid", 99), 0);
  window.MessageReceivedFromHost(parameters);
  // The second part of the root path is the session number, and "serverid" is a number of its own;
  // the two are not to be mixed up.
  EXPECT_EQ(window.GetHostSessionId(), 42);
  EXPECT_EQ(window.GetHostServerId(), 99);
  struct Row {
    uint32_t what;
    uint32_t minimisedAfter;
  };
  // The first row minimizes the window, so the second has to bring it back. The last two must
  // leave it that way.
  const Row rows[] = {{MakeTypeCode("ovh4"), kWindowModeMinimized},
                      {MakeTypeCode("ovh0"), 0},
                      {MakeTypeCode("ovh2"), 0},
                      {MakeTypeCode("ovh5"), 0}};
  for (const Row& row : rows) {
    window.MessageReceivedFromHost(Reply(row.what));
    ASSERT_TRUE(msgkit_test::WaitForGui(
        [&] { return (GetWindowStateBits(window) & kWindowModeMinimized) == row.minimisedAfter; }, 5000));
  }
  // A batch is handled item by item.
  MessageRef batch = Reply(MakeTypeCode("!Pc="));
  // The inner message lies in the batch under "!SnKy" and has to have the same effect as when it
  // is sent alone.
  ASSERT_EQ(batch->AppendMessage("!SnKy", Reply(MakeTypeCode("ovh4"))), 0);
  window.MessageReceivedFromHost(batch);
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return (GetWindowStateBits(window) & kWindowModeMinimized) != 0; }, 5000));
}

}  // namespace
}  // namespace msgkit

namespace msgkit {
namespace {

class ArgsInputsWindow : public OrvStandardWindow {
 public:
  // Passes its arguments on to the base class, so that a window made by the factory below keeps
  // those it was called with.
  explicit ArgsInputsWindow(const Queue<String>& args) : OrvStandardWindow(args, kAllWindowTypesAllowed) {}
  [[nodiscard]] uint32_t GetWindowType() const override { return kInputsWindowType; }
};

// The factory is a plain function pointer and can carry no data, so the test leaves its pool here
// for it.
OrvMessageTransceiverThreadPool* gClonePool = nullptr;

OrvWindow* MakeInputsWindow(const Queue<String>& args, uint32_t, uint32_t) {
  auto* window = new ArgsInputsWindow(args);
  // Set before the window is returned, so a clone never has to do without the test's pool.
  window->SetConnectionMaster(gClonePool);  // the test's threads, ended with the test
  return window;
}

TEST_F(OrvStandardWindowMessagesTest, CloneOpensTheSameTypeWithTheNextNumberedTitle) {
  OrvMessageTransceiverThreadPool pool(msgkit_test::TestApplication());
  gClonePool = &pool;
  SetWindowFactory(&MakeInputsWindow);
  setenv("SONAVO_HOSTD", "1:2:1000", 1);  // the clone's host connection finds nobody
  Queue<String> args;
  ASSERT_EQ(args.AppendItem(String("sonavo")), 0);
  ArgsInputsWindow window(args);
  window.SetCustomTitle("Input Masters");
  // CloneThisWindow() returns no window, so the top-level widgets are noted beforehand and the
  // clone is the standard window that was not among them.
  QSet<QWidget*> before;
  for (QWidget* w : QApplication::topLevelWidgets()) before.insert(w);
  window.CloneThisWindow();
  ArgsInputsWindow* clone = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    // The qobject_cast finds out whether it is a standard window at all. The static_cast to the
    // test's class then holds because the factory makes no other type.
    if (!before.contains(w) && qobject_cast<OrvStandardWindow*>(w) != nullptr) clone = static_cast<ArgsInputsWindow*>(w);
  }
  // The factory and the variable are put back before the first check that can end the test, so a
  // failure does not carry them into later tests.
  SetWindowFactory(nullptr);
  unsetenv("SONAVO_HOSTD");
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->GetCustomTitle(), QString("Input Masters #2"));
  EXPECT_EQ(clone->GetWindowType(), kInputsWindowType);
  // The clone belongs to nobody else, and it has to go while the pool declared above still exists.
  delete clone;
}

TEST_F(OrvStandardWindowMessagesTest, FirstCueServerReplyOfTheProcessChecksTheTemplatesVersionOnce) {
  const msgkit_test::ScopedTemporaryFolder templates("sonavo-winmsg-templates");
  ASSERT_FALSE(templates.Path().empty());
  ASSERT_EQ(mkdir((templates.Path() + "/_support").c_str(), 0700), 0);
  { std::ofstream(templates.Path() + "/_support/_version.txt") << "4.5.9\n"; }
  // The folder is set before connecting, because the check reads it when the first reply from the
  // cue server arrives.
  SetTemplatesFolderPath(String(templates.Path().c_str()));
  ASSERT_NO_FATAL_FAILURE(ConnectNewWindow());
  msgkit_test::LogCapture log;
  // Two replies with different session numbers, as after a reconnect. Only the first may lead to a
  // check.
  for (const char* root : {"/10.1.2.3/17", "/10.1.2.3/18"}) {
    MessageRef parameters = Reply(MakeTypeCode("!Pr1"));
    ASSERT_EQ(parameters->AppendString("!Root", root), 0);
    window_->MessageReceivedFromAutomation(parameters);
  }
  // The path is set for the whole process, so it is cleared here before the folder is removed at
  // the end of the test.
  SetTemplatesFolderPath(String());
  int checks = 0;
  for (const std::string& line : log.lines) {
    // Adds 1 for each line that has the whole text, expected and found version and path included,
    // so lines about other things do not count.
    checks += line.find("Templates folder is the wrong version:  expected v4.6.1, found 4.5.9 in [" + templates.Path() +
                        "/_support/_version.txt]") != std::string::npos;
  }
  EXPECT_EQ(checks, 1);
}

}  // namespace
}  // namespace msgkit
