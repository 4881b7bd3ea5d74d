// AccessPolicyWindowProcessTest.cpp — access policy unlocks across the windows of one machine: two sonavo programs and this program's windows on one host daemon, the real cue server and mixer daemon of a reserved instance, and a Python session of another machine.
#include "windows/admin/AccessPolicyWindow.h"

#include "db/AccessPolicyTable.h"
#include "e2e/SimframeInstanceSupport.h"
#include "msgkit/reflector/StorageReflectConstants.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "qtsupport/WindowTypes.h"
#include "shell/SonavoTestSupport.h"
#include "support/PythonPeer.h"
#include "support/ScopedRuntimeFolder.h"
#include "util/SettingsStore.h"
#include "windows/admin/AccessPolicyTableWidget.h"
#include "windows/cues/CueLibraryTableWidget.h"
#include "windows/cues/CueLibraryWindow.h"
#include "zebcpxd/SimframeRoles.h"
#include "zebtcpcomd/FrameLinkTestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QMenu>

#include <algorithm>
#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using frame_link_test::ProcessRun;
using msgkit_test::WaitForGui;

const std::string kAccessPolicyPeer = std::string(SONAVO_SOURCE_DIR) + "/tests/windows/admin/access_policy_peer.py";
constexpr int32_t kBossPolicyId = 2;
constexpr const char* kOpenedBossLine = " opened access policy [Boss]";
constexpr const char* kCueClientWord = "Cue Client ";

// The cue library window of this program; it notes which of its commands the cue server
// sent back refused.
class RecallWindow : public CueLibraryWindow {
 public:
  RecallWindow() : CueLibraryWindow(Queue<String>(), kAllWindowTypesAllowed) {}
  void MessageReceivedFromAutomation(const MessageRef& message) override {
    MessageRef refused;
    if (message && message->what == kResultNoPrivilege && message->ReadMessage(kFieldRejected, refused) == 0 &&
        refused) {
      refusals.push_back(refused->what);
    }
    CueLibraryWindow::MessageReceivedFromAutomation(message);
  }
  // The "&Recall Cue" entry of the Cues menu.
  [[nodiscard]] QAction* RecallAction() const {
    for (QAction* action : GetCuesMenu()->actions()) {
      if (action->text() == QStringLiteral("&Recall Cue")) return action;
    }
    return nullptr;
  }
  std::vector<uint32_t> refusals;
};

// Lets `send` send (a recall), then sends a command the cue server always refuses (a
// policy with a clear password) and waits for its refusal: the server answers one session
// in order, so by then the recall's answer is in too. True when the recall was refused.
bool SendAndSeeRefused(RecallWindow& window, const std::function<void()>& send) {
  const size_t before = window.refusals.size();
  MessageRef marker = GetMessageFromPool(MakeTypeCode("CueB"));
  MessageRef header = GetMessageFromPool(MakeTypeCode("dboz"));
  EXPECT_EQ(header->AppendString("aph_pw", "clear"), 0);
  EXPECT_EQ(marker->AppendMessage("default/policies/9", header), 0);
  send();
  EXPECT_EQ(window.GetAutomationGateway().SendMessageToServer(marker, nullptr), 0);
  EXPECT_TRUE(WaitForGui([&] {
    for (size_t i = before; i < window.refusals.size(); i++) {
      if (window.refusals[i] == MakeTypeCode("CueB")) return true;
    }
    return false;
  }));
  for (size_t i = before; i < window.refusals.size(); i++) {
    if (window.refusals[i] == MakeTypeCode("CueG")) return true;
  }
  return false;
}

// A one-window layout: an access policy window connected to `server`.
std::string WritePolicyLayout(const std::string& folder, const char* title, const std::string& server) {
  Message state(MakeTypeCode("ovwP"));
  EXPECT_EQ(state.AppendString("ctitle", title), 0);
  EXPECT_EQ(state.AppendString("server", server.c_str()), 0);
  EXPECT_EQ(state.AppendBool("connected", true), 0);
  Message layout(MakeTypeCode("qgui"));
  EXPECT_EQ(layout.AppendMessageCopy("_subs", state), 0);
  const std::string path = folder + "/" + title + ".quilLayout";
  EXPECT_EQ(SaveMessageToFile(path.c_str(), layout, 9), 0);
  return path;
}

class AccessPolicyWindowProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    ASSERT_NE(reservation_.Instance(), 0u) << "no free Simframe instance";
    const uint32_t instance = reservation_.Instance();
    ports_ = PortsForInstance(instance);
    server_ = "127.0.0.1:" + std::to_string(instance);
    key_ = "shmem=" + std::string(InstanceKey(instance).Cstr());
    env_ = std::make_unique<sonavo_test::SonavoEnvironment>();
    env_->ExpectHostDaemon();
    hostd_ = std::make_unique<sonavo_test::SonavoRun>(std::vector<std::string>{sonavo_test::SonavoPath(), "hostd"});
    ASSERT_TRUE(sonavo_test::SonavoEnvironment::WaitFor([&] { return env_->Accepts(env_->ProbePort()); }))
        << hostd_->Output();
    const std::string simframe = frame_link_test::SimframePath();
    hub_ = std::make_unique<ProcessRun>(std::vector<std::string>{simframe, "zebtcpcomd", "noudp", "catchsignals", key_});
    mixer_ = std::make_unique<ProcessRun>(
        std::vector<std::string>{simframe, "ravozo", "disableosc", "catchsignals", key_});
    StartCued();
    RunPeer("setup");
  }
  void TearDown() override {
    policyWindow_.reset();
    recallWindow_.reset();
    programs_.clear();
    for (ProcessRun* run : {cued_.get(), mixer_.get(), hub_.get()}) {
      if (run == nullptr) continue;
      const std::string output = run->Output();
      EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;
      EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
    }
  }

  void StartCued() {
    cued_ = std::make_unique<ProcessRun>(std::vector<std::string>{frame_link_test::SimframePath(), "cued",
                                                                  "disablelemurdetect", "catchsignals", key_});
    ASSERT_TRUE(sonavo_test::SonavoEnvironment::WaitFor(
        [&] { return sonavo_test::SonavoEnvironment::Accepts(ports_.cued); }))
        << cued_->Output();
  }
  // Ends the cue server as a user's Ctrl-C does and starts it again on its kept project.
  void RestartCued() {
    ASSERT_EQ(cued_->Signal(SIGTERM), 0);
    (void)cued_->Finish();
    StartCued();
    ASSERT_TRUE(cued_->WaitForOutput("Loaded the project kept in")) << cued_->Output();
  }
  void RunPeer(const std::string& scenario, const std::vector<std::string>& arguments = {}) {
    msgkit_test::PythonPeer peer(kAccessPolicyPeer, scenario, ports_.cued, arguments);
    ASSERT_TRUE(peer.Started());
    EXPECT_EQ(peer.Finish(), 0) << scenario << "\n" << peer.Output() << cued_->Output();
  }
  // Connects a window of this program to the instance and to the machine's host daemon.
  void Place(OrvStandardWindow& window) {
    window.SetConnectionMaster(&pool_);
    window.SetHostDaemonPort(env_->ServicePort());
    window.InitializeWindow();
    window.show();
    window.ConnectTo(String(server_.c_str()));
  }
  void OpenPolicyWindow() {
    policyWindow_ = std::make_unique<AccessPolicyWindow>(Queue<String>(), kAllWindowTypesAllowed);
    Place(*policyWindow_);
    ASSERT_TRUE(WaitForGui([&] {
      return policyWindow_->IsAutomationConnected() && policyWindow_->IsAccessPingAnswered() &&
             policyWindow_->IsHostConnected() && Table()->GetNumRows() == 2;
    }, 30000))
        << cued_->Output();
  }
  AccessPolicyTableWidget* Table() const { return policyWindow_->GetPolicyTable(); }
  std::string PasswordCell() const {
    QString text;
    Table()->GetCellText(text, AccessPolicyTableWidget::kColumnPassword, kBossPolicyId,
                         Table()->FindRowItem(kBossPolicyId));
    return text.toStdString();
  }
  // Unlocks "Boss" in the policy window with the typed password and dialog option.
  void UnlockBoss(const char* password, int option) {
    Hashtable<int32_t, OrvDBObject*> ids;
    ASSERT_EQ(ids.PutValue(kBossPolicyId, nullptr), 0);
    ASSERT_EQ(Table()->SelectIds(ids, false), 0);
    Table()->InvokePolicyRequested();
    ASSERT_NE(Table()->GetPasswordDialog(), nullptr);
    ASSERT_TRUE(Table()->GetPasswordDialog()->isVisible());
    Table()->PasswordEntered(option, password);
  }
  // Session ("Cue Client <n> from [<address>]") -> lines of the cue server that opened
  // "Boss" for that session. The line's time stamp is no part of the session: one
  // session's openings may fall in different seconds.
  std::map<std::string, int> OpenedBossBySession() {
    std::map<std::string, int> sessions;
    const std::string output = cued_->Output();
    for (size_t at = output.find(kOpenedBossLine); at != std::string::npos;
         at = output.find(kOpenedBossLine, at + 1)) {
      const size_t lineStart = output.rfind('\n', at) + 1;
      const size_t client = output.find(kCueClientWord, lineStart);
      const size_t from = client < at ? client : lineStart;
      sessions[output.substr(from, at - from)]++;
    }
    return sessions;
  }
  bool AllSessionsAbove(const std::map<std::string, int>& before, size_t sessions) {
    const std::map<std::string, int> now = OpenedBossBySession();
    if (now.size() < sessions) return false;
    for (const auto& [session, count] : now) {
      const auto was = before.find(session);
      if (was != before.end() && count <= was->second) return false;
    }
    return true;
  }

  cued_process_test::ScopedRuntimeFolder runtime_;  // first: outlives every process
  simframe_instance::InstanceReservation reservation_ = simframe_instance::ReserveFreeInstance();
  InstancePorts ports_;
  std::string server_;
  std::string key_;
  std::unique_ptr<sonavo_test::SonavoEnvironment> env_;
  std::unique_ptr<sonavo_test::SonavoRun> hostd_;
  std::unique_ptr<ProcessRun> hub_;
  std::unique_ptr<ProcessRun> mixer_;
  std::unique_ptr<ProcessRun> cued_;
  std::vector<std::unique_ptr<sonavo_test::SonavoRun>> programs_;
  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
  std::unique_ptr<RecallWindow> recallWindow_;
  std::unique_ptr<AccessPolicyWindow> policyWindow_;
};

// The default policy denies recalling cues: cued refuses the recall and the button greys.
// An unlock in the policy window asks every window of the machine ("ovh5") to present the
// grant: the two programs' windows and this program's cue library window get the policy, and a
// second rescan presents it again from each of them. The Python session stays refused.
TEST_F(AccessPolicyWindowProcessTest, AnUnlockInOneWindowOpensThePolicyForEveryWindowOfTheMachine) {
  for (const char* title : {"First", "Second"}) {
    programs_.push_back(std::make_unique<sonavo_test::SonavoRun>(std::vector<std::string>{
        sonavo_test::SonavoPath(), WritePolicyLayout(env_->Home(), title, server_), "display=debug"}));
    ASSERT_TRUE(programs_.back()->WaitForOutput("Opened window [")) << programs_.back()->Output();
  }
  recallWindow_ = std::make_unique<RecallWindow>();
  Place(*recallWindow_);
  CueLibraryTableWidget* cues = recallWindow_->GetCueTable();
  ASSERT_TRUE(WaitForGui([&] {
    return recallWindow_->IsAutomationConnected() && recallWindow_->IsAccessPingAnswered() && cues->GetNumRows() == 1;
  }, 30000))
      << cued_->Output();
  Hashtable<int32_t, OrvDBObject*> first;
  ASSERT_EQ(first.PutValue(1, nullptr), 0);
  ASSERT_EQ(cues->SelectIds(first, false), 0);
  QAction* recall = recallWindow_->RecallAction();
  ASSERT_NE(recall, nullptr);
  OpenPolicyWindow();
  // Both programs' windows and this program's two are the cue server's GUI clients.
  RunPeer("clients", {"4"});

  ASSERT_TRUE(WaitForGui([&] { return !recall->isEnabled(); })) << "the default policy greys the recall";
  // Sent all the same, the recall is refused by the cue server itself.
  EXPECT_TRUE(SendAndSeeRefused(*recallWindow_, [&] {
    MessageRef command = GetMessageFromPool(MakeTypeCode("CueG"));
    ASSERT_EQ(command->AppendString("!SnKy", "default/cues/1"), 0);
    ASSERT_EQ(command->AppendInt32("clplayerid", 0), 0);
    ASSERT_EQ(recallWindow_->GetAutomationGateway().SendMessageToServer(command, nullptr), 0);
  }));

  UnlockBoss("secret", 2);
  ASSERT_TRUE(WaitForGui([&] { return PasswordCell() == "(known)"; }, 30000)) << cued_->Output();
  // Every window of the machine presented the grant: this program's two and one in each program.
  ASSERT_TRUE(WaitForGui([&] { return OpenedBossBySession().size() == 4; }, 30000)) << cued_->Output();
  ASSERT_TRUE(WaitForGui([&] { return recall->isEnabled(); })) << "the grant lifts the recall's denial";
  // The menu's own recall goes out and is carried out.
  EXPECT_FALSE(SendAndSeeRefused(*recallWindow_, [&] { recall->trigger(); }));

  // A rescan asked for by any window makes each of the four present its grant again.
  const std::map<std::string, int> before = OpenedBossBySession();
  policyWindow_->ForceAllWindowsToRescanAccessPolicies();
  EXPECT_TRUE(WaitForGui([&] { return AllSessionsAbove(before, 4); }, 30000)) << cued_->Output();
  EXPECT_EQ(OpenedBossBySession().size(), 4u) << cued_->Output();

  // Another machine's session holds only the default policy.
  RunPeer("recall_refused");
  for (const auto& program : programs_) {
    const std::string output = program->Output();
    EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;
  }
}

// "Use password for this session only" binds the unlock to this machine's host daemon
// session: the cue server's restart keeps it (the window presents the grant again when it
// reconnects), a new host daemon asks for the password again. "Retain password until I
// manually reset it" outlives both.
TEST_F(AccessPolicyWindowProcessTest, ASessionOnlyUnlockLastsAsLongAsTheHostDaemonSession) {
  enum Restart { kCueServer, kHostDaemon };
  struct Row {
    const char* name;
    int option;  // 0: no new unlock, the last one stays
    Restart restart;
    const char* cellBefore;
    const char* cellAfter;
    bool presentedAgain;
  };
  const Row rows[] = {
      {"SessionOnlyKeptAcrossACueServerRestart", 1, kCueServer, "(authenticated)", "(authenticated)", true},
      {"SessionOnlyAskedAgainByANewHostDaemon", 0, kHostDaemon, "(authenticated)", "(required)", false},
      {"UntilResetKeptAcrossANewHostDaemon", 2, kHostDaemon, "(known)", "(known)", true},
      {"UntilResetKeptAcrossACueServerRestart", 0, kCueServer, "(known)", "(known)", true},
  };
  OpenPolicyWindow();
  EXPECT_EQ(PasswordCell(), "(required)");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.option != 0) UnlockBoss("secret", row.option);
    ASSERT_TRUE(WaitForGui([&] { return PasswordCell() == row.cellBefore; }, 30000)) << cued_->Output();
    if (row.restart == kCueServer) {
      RestartCued();
      ASSERT_TRUE(WaitForGui([&] {
        return policyWindow_->IsAutomationConnected() && policyWindow_->IsAccessPingAnswered() &&
               Table()->GetNumRows() == 2;
      }, 30000))
          << cued_->Output();
      // The restarted server opens the policy for the window only when it presented its grant.
      if (row.presentedAgain) {
        EXPECT_TRUE(WaitForGui([&] { return OpenedBossBySession().size() == 1; }, 30000)) << cued_->Output();
      }
    } else {
      const int64_t before = policyWindow_->GetHostServerId();
      hostd_->Kill();
      hostd_ = std::make_unique<sonavo_test::SonavoRun>(std::vector<std::string>{sonavo_test::SonavoPath(), "hostd"});
      // The window (started without a program path, so it starts no daemon itself) tries
      // the host daemon again on its status updates.
      ASSERT_TRUE(WaitForGui([&] {
        policyWindow_->UpdateWindowStatus();
        return policyWindow_->IsHostConnected() && policyWindow_->GetHostServerId() > 0 &&
               policyWindow_->GetHostServerId() != before;
      }, 30000));
    }
    EXPECT_TRUE(WaitForGui([&] { return PasswordCell() == row.cellAfter; }, 30000));
  }
}

// A reset and a new unlock while the window's presentation of the policy's old grant is
// still being answered: the wrong password typed is refused, not taken as unlocked by the
// grant's answer, and the window forgets no grant over the password's refusal.
TEST_F(AccessPolicyWindowProcessTest, AWrongPasswordTypedWhileTheOldGrantIsPresentedUnlocksNothing) {
  OpenPolicyWindow();
  UnlockBoss("secret", 2);
  ASSERT_TRUE(WaitForGui([&] { return PasswordCell() == "(known)"; }, 30000)) << cued_->Output();
  // One turn of the GUI thread: the grant goes out, then the reset and the typed password.
  policyWindow_->PresentRememberedGrants();
  Table()->ResetAllRequested();
  UnlockBoss("wrong", 2);
  ASSERT_TRUE(WaitForGui([&] {
    return Table()->GetPasswordPrompt()->text().startsWith(QStringLiteral("!!! INVALID PASSWORD !!!"));
  }, 30000))
      << Table()->GetPasswordPrompt()->text().toStdString() << cued_->Output();
  EXPECT_EQ(PasswordCell(), "(required)");
  Table()->PasswordEntered(2, "secret");
  ASSERT_TRUE(WaitForGui([&] { return PasswordCell() == "(known)"; }, 30000)) << cued_->Output();
}

// A default policy denying Edit Access Policies: the window offers no edit (the table is
// read-only, New is off), and a policy write sent all the same is refused by the cue server itself.
TEST_F(AccessPolicyWindowProcessTest, ADefaultPolicyDenyingPolicyEditsLeavesThemToNoWindow) {
  RunPeer("deny_policy_edits");
  OpenPolicyWindow();
  QAction* create = policyWindow_->GetPoliciesMenu()->actions().value(0);
  ASSERT_NE(create, nullptr);
  ASSERT_TRUE(WaitForGui([&] {
    return !Table()->IsWritable() && !create->isEnabled();
  }, 30000));
  recallWindow_ = std::make_unique<RecallWindow>();
  Place(*recallWindow_);
  ASSERT_TRUE(WaitForGui([&] { return recallWindow_->IsAutomationConnected() && recallWindow_->IsAccessPingAnswered(); },
                         30000));
  MessageRef rename = GetMessageFromPool(MakeTypeCode("CueB"));
  MessageRef header = GetMessageFromPool(MakeTypeCode("dboz"));
  ASSERT_EQ(header->AppendString("o_name", "Taken over"), 0);
  ASSERT_EQ(header->AppendBool("aph_haspw", true), 0);
  ASSERT_EQ(rename->AppendMessage("default/policies/2", header), 0);
  ASSERT_EQ(recallWindow_->GetAutomationGateway().SendMessageToServer(rename, nullptr), 0);
  EXPECT_TRUE(WaitForGui([&] {
    return std::find(recallWindow_->refusals.begin(), recallWindow_->refusals.end(), MakeTypeCode("CueB")) !=
           recallWindow_->refusals.end();
  }, 30000));
  RunPeer("login", {"Boss", "secret", "granted"});  // still there under its name
}

// The cue server holds an address back after five wrong passwords a minute; the window
// counts nothing itself but says so when the server refuses the right password for it.
// Another machine is not held back.
TEST_F(AccessPolicyWindowProcessTest, FailedAttemptsAreLimitedByTheCueServerAndTheWindowSaysSo) {
  OpenPolicyWindow();
  const std::string prompt = "Please Enter the Password for Access Policy #2:\n\nBoss\n\n";
  UnlockBoss("guess", 1);
  for (int attempt = 1; attempt <= 5; attempt++) {
    SCOPED_TRACE(attempt);
    ASSERT_TRUE(WaitForGui([&] {
      return Table()->GetPasswordPrompt()->text().toStdString() == "!!! INVALID PASSWORD !!!\n\n" + prompt;
    }, 30000))
        << Table()->GetPasswordPrompt()->text().toStdString() << cued_->Output();
    Table()->GetPasswordPrompt()->clear();
    Table()->PasswordEntered(1, attempt < 5 ? "guess" : "secret");
  }
  ASSERT_TRUE(WaitForGui([&] {
    return Table()->GetPasswordPrompt()->text().toStdString() ==
           "!!! TOO MANY FAILED ATTEMPTS: TRY AGAIN IN A MINUTE !!!\n\n" + prompt;
  }, 30000))
      << Table()->GetPasswordPrompt()->text().toStdString() << cued_->Output();
  EXPECT_TRUE(Table()->GetPasswordDialog()->isVisible());
  EXPECT_EQ(PasswordCell(), "(required)");
  EXPECT_EQ(cued_->Count("Wrong password for access policy [Boss]"), 5) << cued_->Output();
  EXPECT_EQ(cued_->Output().find("guess"), std::string::npos) << "no password in the log";
  Table()->PasswordEntered(0, QString());
  RunPeer("login", {"Boss", "secret", "granted"});
}

// A window writes a policy's header back without the stored password form it never saw:
// renaming a protected policy or changing its priority keeps its password.
TEST_F(AccessPolicyWindowProcessTest, RenamingOrReprioritizingAProtectedPolicyKeepsItsPassword) {
  OpenPolicyWindow();
  struct Row {
    const char* name;
    int32_t column;
    const char* text;
    const char* policyName;
  };
  const Row rows[] = {
      {"Rename", AccessPolicyTableWidget::kColumnName, "Boss renamed", "Boss renamed"},
      {"Priority", AccessPolicyTableWidget::kColumnPriority, "3", "Boss renamed"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const int32_t at = Table()->GetRowOfId(kBossPolicyId);
    ASSERT_TRUE(Table()->IsCellEditable(at, row.column));
    Table()->SetCellText(at, row.column, QString::fromUtf8(row.text));
    ASSERT_TRUE(WaitForGui([&] {
      QString shown;
      Table()->GetCellText(shown, row.column, kBossPolicyId, Table()->FindRowItem(kBossPolicyId));
      return shown.startsWith(QString::fromUtf8(row.text));
    }, 30000))
        << cued_->Output();
    EXPECT_EQ(PasswordCell(), "(required)");
    RunPeer("login", {row.policyName, "wrong", "refused"});
    RunPeer("login", {row.policyName, "secret", "granted"});
  }
}

}  // namespace
}  // namespace msgkit
