// CueServerProcessTest.cpp — the cue server as a real process (simframe cued) beside the frame link hub, with Python clients on loopback.
#include "CueServerProcessSupport.h"
#include "cued/CueProjectAutosave.h"
#include "msgkit/reflector/ServerTestSupport.h"
#include "msgkit/reflector/StorageReflectConstants.h"
#include "msgkit/system/SharedMemoryArea.h"
#include "platform/PrivateFolder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using cued_process_test::kCuedClient;
using cued_process_test::kMixerConnectedLine;
using cued_process_test::kNoHubLine;
using frame_link_test::NowMillis;
using frame_link_test::ProcessRun;

class CueServerProcessTest : public cued_process_test::CueServerProcessFixture {
 protected:
  // Runs `scenario` against a cue server whose one template spins 30 s once it has said
  // it started; the limit stops it after 3 s, and the server says so.
  void RunWithSpinningTemplate(const std::string& scenario, std::vector<std::string> extraArgs) {
    const std::string folder = runtime_.Path() + "/templates";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((folder + "/Slow").c_str(), 0700), 0);
    std::ofstream(folder + "/Slow/Spinner.py") << "import os, time\n"
                                                  "def CreateGUI():\n"
                                                  "    open(os.path.join(os.path.dirname(os.path.dirname(__file__)), "
                                                  "'started'), 'w').close()\n"
                                                  "    end = time.monotonic() + 30\n"
                                                  "    while time.monotonic() < end:\n"
                                                  "        pass\n";
    setenv("CUED_TEMPLATES", folder.c_str(), 1);
    extraArgs.insert(extraArgs.end(), {"templates=" + folder, "templatelimit=3"});
    extraCuedArgs_ = extraArgs;
    StartAll();
    RunScenario(scenario);
    EXPECT_TRUE(cued_->WaitForOutput("A template call ran past the limit of 3000 ms and was stopped"))
        << cued_->Output();
  }
  void StopAndRestartKeepsTheEdits(int signal, const char* scenario);
};

TEST_F(CueServerProcessTest, RetriesEveryCycleUntilTheHubComesUp) {
  StartCued();
  ASSERT_TRUE(cued_->WaitForOutput(kNoHubLine, 2)) << cued_->Output();
  StartHub();
  ASSERT_TRUE(WaitUntilServing()) << cued_->Output();
  RunScenario("ping");
  EXPECT_EQ(cued_->Count("Server ID is "), 1) << cued_->Output();
}

TEST_F(CueServerProcessTest, ProjectLogAndServerIdSurviveTheLossOfTheHub) {
  StartAll();
  {
    msgkit_test::PythonPeer peer(kCuedClient, "paths", cuePort_);
    ASSERT_EQ(peer.Finish(), 0) << peer.Output();
  }
  const int cyclesBefore = cued_->Count(kNoHubLine);
  hub_.reset();  // the link drops: the cycle ends
  ASSERT_TRUE(cued_->WaitForOutput(kNoHubLine, cyclesBefore + 1)) << cued_->Output();
  StartHub();
  ASSERT_TRUE(WaitUntilServing()) << cued_->Output();
  // The project and the log of the first cycle are there, under the same server id.
  RunScenario("survived");
  EXPECT_EQ(cued_->Count("Server ID is "), 1);
}

TEST_F(CueServerProcessTest, ASecondServerOnTheSamePortFailsEveryCycle) {
  StartAll();
  std::vector<std::string> args = CuedArgs(cuePort_);
  args[5] = "httpport=" + std::to_string(frame_link_test::ServerPort());
  args[6] = "discoveryport=" + std::to_string(frame_link_test::ServerPort());
  ProcessRun second(args);
  ASSERT_TRUE(second.Started());
  const std::string refused = "Couldn't create TCP acceptor on port " + std::to_string(cuePort_) + "!";
  EXPECT_TRUE(second.WaitForOutput(refused, 2)) << second.Output();
  EXPECT_GE(second.Count(kNoHubLine), 1);
  RunScenario("ping");  // the first one still serves
}

TEST_F(CueServerProcessTest, ClientSessionBehaviours) {
  StartAll();
  // Each row is one behaviour of the client session, checked by an independent client.
  for (const char* scenario : {"paths", "created_nodes", "titled_batch", "notices_stay_inside", "suppress_reply",
                               "hardware_config_marks", "password_hashes_hidden", "clear_password_refused",
                               "written_header_keeps_password", "project_node_is_the_servers"}) {
    SCOPED_TRACE(scenario);
    RunScenario(scenario);
  }
}

// Subscribers of the same nodes get the same bytes in the same order, one of other
// nodes only its own, and one that reads nothing for a while holds back none of them.
TEST_F(CueServerProcessTest, EachSubscriberGetsExactlyItsUpdatesAndASlowOneHoldsBackNone) {
  StartAll();
  RunScenario("fanout_each_gets_theirs");
}

TEST_F(CueServerProcessTest, VersionMismatchesAreLogged) {
  StartAll();
  RunScenario("versions");
  const std::string line =
      "CLIENT/SERVER VERSION MISMATCH:  Client at 127.0.0.2 is running v4.5.0, Server is running v4.6.1 (Build #8819, "
      "Jan  2 2008)";
  EXPECT_TRUE(cued_->WaitForOutput(line)) << cued_->Output();
  EXPECT_TRUE(cued_->WaitForOutput("Client at 127.0.0.2 is running (Unspecified)")) << cued_->Output();
  EXPECT_EQ(cued_->Count("VERSION MISMATCH"), 2);  // the server's own version logs nothing
}

TEST_F(CueServerProcessTest, PoliciesOpenByPasswordOrGrant) {
  StartAll();
  RunScenario("policy_login");
}

TEST_F(CueServerProcessTest, PolicyChangesDecideTheVeryNextEdit) {
  StartAll();
  RunScenario("policy_changes_apply_to_the_next_edit");
}

// A rule naming single objects holds against any client, not only Sonavo's windows.
TEST_F(CueServerProcessTest, ARuleNamingOneCueListRefusesEditsOfThatListOnly) {
  StartAll();
  RunScenario("object_rules");
  EXPECT_GE(cued_->Count("lacks privilege 26 (Edit Cue Lists) for object 3 of"), 1);
}

// The shared-memory files of the runtime folder whose names start with `key`.
std::vector<std::string> AreaFilesOf(const std::string& runtime, const std::string& key) {
  std::vector<std::string> found;
  DIR* dir = opendir((runtime + "/sonavo").c_str());
  if (dir == nullptr) return found;
  for (const dirent* entry = readdir(dir); entry != nullptr; entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.rfind(key, 0) == 0) found.push_back(name);
  }
  closedir(dir);
  return found;
}

TEST_F(CueServerProcessTest, SharedMemoryFilesGoAtACleanExitAndStaleOnesServeTheNextStart) {
  StartAll();
  EXPECT_FALSE(AreaFilesOf(runtime_.Path(), key_.Text()).empty());
  // A kill leaves the files; the next start takes them over.
  ASSERT_EQ(cued_->Signal(SIGKILL), 0);
  (void)cued_->Finish();
  EXPECT_FALSE(AreaFilesOf(runtime_.Path(), key_.Text()).empty());
  StartCued();
  ASSERT_TRUE(WaitUntilServing()) << cued_->Output();
  RunScenario("ping");
  for (ProcessRun* run : {cued_.get(), hub_.get()}) {
    ASSERT_EQ(run->Signal(SIGTERM), 0);
    EXPECT_EQ(run->Finish(), 0) << run->Output();
  }
  EXPECT_EQ(AreaFilesOf(runtime_.Path(), key_.Text()), std::vector<std::string>());
  EXPECT_EQ(AreaFilesOf(runtime_.Path(), hubKey_.Text()), std::vector<std::string>());
}

// A daemon stopped (SIGSTOP) while it opens or removes the instance's memory-usage area
// keeps the area's lock for as long as it is stopped; a second open of the area held by
// this test is such a holder. The cue server takes steps of the instance total for the
// thousands of nodes it is given to store, and answers all the same.
TEST_F(CueServerProcessTest, AnswersWhileAStoppedDaemonHoldsTheUsageAreaLock) {
  StartAll();
  msgkit::SharedMemoryArea holder;
  ASSERT_EQ(holder.Open(key_.Text().c_str(), 0, true), 0) << "the cue server made no usage area";
  ASSERT_TRUE(holder.IsLocked());
  msgkit::test::TestClient client;
  ASSERT_TRUE(client.Connect(cuePort_));
  msgkit::MessageRef store = msgkit::ObtainMessageFromPool(msgkit::kCommandSetData);
  for (int i = 0; i < 4000; ++i) {
    const std::string path = "n" + std::to_string(i);
    ASSERT_EQ(store->AppendMessage(path.c_str(), msgkit::ObtainMessageFromPool(uint32_t(i))), 0);
  }
  ASSERT_TRUE(client.Send(store));
  ASSERT_TRUE(client.SendWhat(msgkit::kCommandPing));
  const msgkit::MessageRef pong = client.Receive();
  holder.Unlock();  // a waiting server goes on either way
  ASSERT_TRUE(pong) << "no answer while the usage area's lock was held\n" << cued_->Output();
  EXPECT_EQ(pong->what, msgkit::kResultPong);
}

TEST_F(CueServerProcessTest, GrantsAreKeyedByAnInstanceSecretNoSaveHolds) {
  StartAll();
  RunScenario("forged_grant");
  struct stat info;
  ASSERT_EQ(stat((runtime_.Path() + "/sonavo/instance-0/grant.token").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(CueServerProcessTest, ClientsAreServedWhileAMergedTemplateRuns) {
  RunWithSpinningTemplate("template_off_loop", {});
}

TEST_F(CueServerProcessTest, ClientsAreServedWhileAnOldProjectsTemplateRuns) {
  RunWithSpinningTemplate("template_off_loop_old_load", {});
}

TEST_F(CueServerProcessTest, ClientsAreServedWhileADebugReprocessingTemplateRuns) {
  RunWithSpinningTemplate("template_off_loop_debug_store", {"enabledebugexternalsreprocessing"});
}

TEST_F(CueServerProcessTest, UndoAndRedoNeedThePrivilegesOfTheirEdits) {
  StartAll();
  RunScenario("undo_needs_privileges");
}

TEST_F(CueServerProcessTest, ChatLinesCarryTheSendersConnectionAddress) {
  StartAll();
  RunScenario("chat_source_stamped");
}

TEST_F(CueServerProcessTest, ChattingClearingAndPagingNeedTheirPrivileges) {
  StartAll();
  RunScenario("chat_needs_privileges");
}

// Stops the server with `signal` while peer scenario `scenario` has edits under way, starts
// it again: the project kept on disk loads and holds every edit the peer checks.
void CueServerProcessTest::StopAndRestartKeepsTheEdits(int signal, const char* scenario) {
  StartAll();
  msgkit_test::PythonPeer peer(kCuedClient, scenario, cuePort_);
  ASSERT_TRUE(peer.WaitForLine("READY")) << peer.Output() << cued_->Output();
  ASSERT_EQ(cued_->Signal(signal), 0);
  (void)cued_->Finish();
  StartCued();
  ASSERT_TRUE(WaitUntilServing()) << cued_->Output();
  EXPECT_TRUE(cued_->WaitForOutput("Loaded the project kept in")) << cued_->Output();
  ASSERT_TRUE(peer.Continue());
  EXPECT_EQ(peer.Finish(), 0) << peer.Output() << cued_->Output();
}

// Whatever moment the kill met, the file is whole: the restart loads it.
TEST_F(CueServerProcessTest, EditsSurviveAKillOfTheServer) { StopAndRestartKeepsTheEdits(SIGKILL, "kept_across_kill"); }

// A stop by SIGTERM, as Simframe's window and stopall send it, to a server started
// without "catchsignals" as the window starts it: the edits of the last second, which
// the writer had not yet taken, are on disk too.
TEST_F(CueServerProcessTest, EveryEditSurvivesAStopBySigterm) {
  cuedCatchesSignals_ = false;
  StopAndRestartKeepsTheEdits(SIGTERM, "kept_across_term");
}

// Whether the file at `path` holds `text` (a project file keeps names as they are).
bool FileHolds(const std::string& path, const std::string& text) {
  std::ifstream file(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return bytes.find(text) != std::string::npos;
}

bool WaitUntilFileHolds(const std::string& path, const std::string& text) {
  const int64_t deadline = NowMillis() + frame_link_test::kDeadlineMillis;
  while (NowMillis() < deadline) {
    if (FileHolds(path, text)) return true;
    usleep(50'000);
  }
  return false;
}

// An edit made while the private folder cannot take the project (a full disk, as root on a
// small tmpfs; else a read-only folder) reaches the kept file once it can, with no further
// edit: the write is tried again until it succeeds, and the failure is told once.
TEST_F(CueServerProcessTest, AnEditMadeWhileTheFolderIsFullIsKeptOnceItHasRoom) {
  const std::string folder = runtime_.Path() + "/sonavo/instance-0";
  const std::string kept = folder + "/" + msgkit::kCueAutosaveFileName;
  ASSERT_EQ(platform::EnsurePrivateFolder((runtime_.Path() + "/sonavo").c_str()), 0);
  ASSERT_EQ(platform::EnsurePrivateFolder(folder.c_str()), 0);
  const bool asRoot = geteuid() == 0;
  struct Unmount {
    std::string path;
    bool mounted = false;
    ~Unmount() {
      if (mounted) (void)umount2(path.c_str(), MNT_DETACH);
    }
  } unmount{folder};
  if (asRoot) {
    if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=2m,mode=0700") != 0) {
      GTEST_SKIP() << "a small tmpfs could not be mounted at " << folder << ": " << strerror(errno);
    }
    unmount.mounted = true;
  }
  StartAll();
  {
    msgkit_test::PythonPeer first(kCuedClient, "name_cue", cuePort_, {"Written at once"});
    ASSERT_EQ(first.Finish(), 0) << first.Output();
  }
  ASSERT_TRUE(WaitUntilFileHolds(kept, "Written at once")) << cued_->Output();

  const std::string filler = folder + "/filler";
  if (asRoot) {
    // Everything the tmpfs has left goes to one file.
    std::FILE* file = std::fopen(filler.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    const std::vector<char> block(64 * 1024, 'x');
    while (std::fwrite(block.data(), 1, block.size(), file) == block.size() && std::fflush(file) == 0) {
    }
    std::fclose(file);
  } else {
    ASSERT_EQ(chmod(folder.c_str(), 0500), 0);
  }
  {
    msgkit_test::PythonPeer second(kCuedClient, "name_cue", cuePort_, {"Made while full"});
    ASSERT_EQ(second.Finish(), 0) << second.Output();
  }
  ASSERT_TRUE(cued_->WaitForOutput("the project is not on disk, trying again")) << cued_->Output();
  EXPECT_FALSE(FileHolds(kept, "Made while full"));
  if (asRoot) {
    ASSERT_EQ(unlink(filler.c_str()), 0);
  } else {
    ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
  }
  EXPECT_TRUE(WaitUntilFileHolds(kept, "Made while full")) << cued_->Output();
  EXPECT_TRUE(cued_->WaitForOutput("The project is on disk again")) << cued_->Output();
  EXPECT_EQ(cued_->Count("the project is not on disk, trying again"), 1) << cued_->Output();
}

TEST_F(CueServerProcessTest, AnUnreadableKeptProjectGivesTheDefaultProject) {
  const std::string folder = runtime_.Path() + "/sonavo/instance-0";
  ASSERT_EQ(platform::EnsurePrivateFolder((runtime_.Path() + "/sonavo").c_str()), 0);
  ASSERT_EQ(platform::EnsurePrivateFolder(folder.c_str()), 0);
  {
    std::FILE* file = std::fopen((folder + "/" + msgkit::kCueAutosaveFileName).c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("PM00 half a project", file);
    std::fclose(file);
  }
  StartAll();
  EXPECT_TRUE(cued_->WaitForOutput("is unreadable")) << cued_->Output();
  RunScenario("ping");
}

TEST_F(CueServerProcessTest, TheOperatorTokenGivesEveryPrivilegeAndResetsPasswords) {
  StartAll();
  RunScenario("operator_token");
  // The token itself never shows in the log.
  FILE* file = fopen((runtime_.Path() + "/sonavo/instance-0/operator.token").c_str(), "r");
  ASSERT_NE(file, nullptr);
  char token[80] = {};
  const size_t got = fread(token, 1, 64, file);
  fclose(file);
  ASSERT_EQ(got, 64u);
  EXPECT_EQ(cued_->Output().find(token), std::string::npos);
  EXPECT_TRUE(cued_->WaitForOutput("logged in as the instance's operator")) << cued_->Output();
}

TEST_F(CueServerProcessTest, ResetPolicyPasswordsClearsThemInTheRunningServer) {
  StartAll();
  RunScenario("boss_password");
  uint32_t pids[msgkit::kNumDaemonKinds] = {};
  ASSERT_EQ(msgkit::ReadRegisteredDaemonPids(key_.Key(), pids), 0);
  const uint32_t serverPid = pids[msgkit::kDaemonKindCued];
  ASSERT_NE(serverPid, 0u);
  ProcessRun tool({frame_link_test::SimframePath(), "cued", "resetpolicypasswords", "port=" + std::to_string(cuePort_),
                   "shmem=" + key_.Text()});
  ASSERT_TRUE(tool.Started());
  EXPECT_EQ(tool.Finish(), 0) << tool.Output() << cued_->Output();
  EXPECT_NE(tool.Output().find("Cleared the passwords of 1 access policies"), std::string::npos) << tool.Output();
  RunScenario("boss_open");
  // The tool is no second cue server: the running one is still the registered cued.
  ASSERT_EQ(msgkit::ReadRegisteredDaemonPids(key_.Key(), pids), 0);
  EXPECT_EQ(pids[msgkit::kDaemonKindCued], serverPid);
  EXPECT_EQ(cued_->Count("Server ID is "), 1);
}

TEST_F(CueServerProcessTest, ResetPolicyPasswordsWithoutAServerSaysSoAndFails) {
  ProcessRun tool({frame_link_test::SimframePath(), "cued", "resetpolicypasswords", "port=" + std::to_string(cuePort_),
                   "shmem=" + key_.Text()});
  ASSERT_TRUE(tool.Started());
  EXPECT_EQ(tool.Finish(), 1) << tool.Output();
  EXPECT_NE(tool.Output().find("nothing was reset"), std::string::npos) << tool.Output();
  uint32_t pids[msgkit::kNumDaemonKinds] = {};
  if (msgkit::ReadRegisteredDaemonPids(key_.Key(), pids) == 0) EXPECT_EQ(pids[msgkit::kDaemonKindCued], 0u);
}

TEST_F(CueServerProcessTest, TheLemurDetectorRunsUnlessDisabled) {
  StartHub();
  const struct Row {
    const char* name;
    bool disabled;
  } rows[] = {{"Running", false}, {"Disabled", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> args = CuedArgs(cuePort_);
    if (row.disabled) args.insert(args.end() - 1, "disablelemurdetect");  // the key stays last
    cued_ = std::make_unique<ProcessRun>(args);
    ASSERT_TRUE(WaitUntilServing()) << cued_->Output();
    setenv("CUED_EXPECT_LEMUR", row.disabled ? "0" : "1", 1);
    RunScenario("lemur_node");
    EXPECT_EQ(cued_->Count("Lemur reboot detection disabled."), row.disabled ? 1 : 0) << cued_->Output();
    cued_.reset();
  }
}

TEST_F(CueServerProcessTest, ControlCEndsTheServerWithoutARestart) {
  StartAll();
  RunScenario("ping");
  ASSERT_EQ(cued_->Signal(SIGINT), 0);
  EXPECT_EQ(cued_->Finish(), 0) << cued_->Output();
  const std::string output = cued_->Output();
  EXPECT_NE(output.find("Controlled shutdowns (via Control-C) enabled."), std::string::npos) << output;
  EXPECT_NE(output.find("cued exiting."), std::string::npos) << output;
  // No second cycle after the signal: no reconnect line. (A loaded machine may start the hub late, so the line
  // can stand before it.)
  const size_t caught = output.find("Signal caught");
  ASSERT_NE(caught, std::string::npos) << output;
  EXPECT_EQ(output.find(kNoHubLine, caught), std::string::npos) << output;
  EXPECT_EQ(cued_->Count("cued exiting"), 1) << output;
}

// A hub that does not admit the cue server closes each link at once: the server says so
// once, reports no exit, and waits 2, then 4 s before the next links.
TEST_F(CueServerProcessTest, AHubThatClosesEachLinkAtOnceIsRetriedWithGrowingPausesAndNamedOnce) {
  frame_link_test::RefusingListener hub(hubPort_);
  ASSERT_TRUE(hub.IsListening());
  StartCued();
  const std::vector<int64_t> came = hub.RefuseConnections(3, 30'000);
  ASSERT_EQ(came.size(), 3u) << cued_->Output();
  EXPECT_GE(came[1] - came[0], 2000 - 5);
  EXPECT_GE(came[2] - came[1], 4000 - 5);
  const std::string output = cued_->Output();
  EXPECT_EQ(cued_->Count("closed the link as soon as it was made: it does not admit this cue server"), 1) << output;
  EXPECT_EQ(cued_->Count("cued exiting"), 0) << output;
  EXPECT_EQ(cued_->Count(kNoHubLine), 0) << output;
}

TEST_F(CueServerProcessTest, FailedLoginsAreLimitedPerAddress) {
  StartAll();
  RunScenario("login_attempts_limited");
  RunScenario("token_attempts_limited");
}

TEST_F(CueServerProcessTest, LogPageOverHttp) {
  StartAll();
  RunScenario("html_log");
}

TEST_F(CueServerProcessTest, LogPageShowsTheNewestEntriesWithinItsBound) {
  StartAll();
  RunScenario("html_log_bounded");
}

TEST_F(CueServerProcessTest, LogPageQueuesLittleForAClientThatNeverReads) {
  StartAll();
  RunScenario("html_log_never_read");
}

TEST_F(CueServerProcessTest, DiscoveryAnswersPingsOnly) {
  StartAll();
  RunScenario("discovery");
}

TEST_F(CueServerProcessTest, ATableThatDoesNotListThePeerRefusesItEverywhere) {
  StartAll();
  msgkit_test::PythonPeer peer(kCuedClient, "recheck_allowed", cuePort_);
  ASSERT_TRUE(peer.WaitForLine("READY")) << peer.Output();
  // Only 10.0.0.1: not this machine, so not its loopback addresses either.
  ASSERT_TRUE(zebcpxd_test::WriteWords(key_.Area("_allowedips"), 4, 0, {0x0A000001}));
  ASSERT_TRUE(peer.Continue());
  EXPECT_EQ(peer.Finish(), 0) << peer.Output() << cued_->Output();
}

TEST_F(CueServerProcessTest, RecheckWithoutATableKeepsLoopbackPeersOnly) {
  const uint32_t own = msgkit::LocalIPAddressAt(0);
  if (own == 0) GTEST_SKIP() << "this machine has no address but loopback";
  char text[32];
  msgkit::FormatDottedIPAddress(own, text);
  setenv("CUED_OWN_ADDRESS", text, 1);
  ASSERT_TRUE(zebcpxd_test::WriteWords(key_.Area("_allowedips"), 8, 0, {own, 0x7F000001}));
  StartAll();
  msgkit_test::PythonPeer peer(kCuedClient, "recheck_without_table", cuePort_);
  ASSERT_TRUE(peer.WaitForLine("READY")) << peer.Output() << cued_->Output();
  {
    msgkit::SharedMemoryArea area;
    ASSERT_EQ(area.Open(key_.Area("_allowedips").c_str(), 0, false), 0);
    ASSERT_EQ(area.DeleteArea(), 0);
  }
  ASSERT_TRUE(peer.Continue());
  EXPECT_EQ(peer.Finish(), 0) << peer.Output() << cued_->Output();
}

TEST_F(CueServerProcessTest, WithoutATableOnlyLoopbackPeersUnlessPublic) {
  const uint32_t own = msgkit::LocalIPAddressAt(0);
  if (own == 0) GTEST_SKIP() << "this machine has no address but loopback";
  char text[32];
  msgkit::FormatDottedIPAddress(own, text);
  setenv("CUED_OWN_ADDRESS", text, 1);
  const struct Row {
    const char* name;
    bool openToAll;
    const char* line;
  } rows[] = {{"Private", false, "REFUSED"}, {"Public", true, "SERVED"}};
  StartHub();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> args = CuedArgs(cuePort_);
    if (row.openToAll) args.insert(args.end() - 1, "public");  // the key stays last
    cued_ = std::make_unique<ProcessRun>(args);
    ASSERT_TRUE(WaitUntilServing()) << cued_->Output();
    msgkit_test::PythonPeer peer(kCuedClient, "own_address", cuePort_);
    EXPECT_TRUE(peer.WaitForLine(row.line)) << peer.Output();
    (void)peer.Finish();
    cued_.reset();
  }
}

TEST_F(CueServerProcessTest, MixerLinkNoticesCommandsAndReconnect) {
  StartAll();
  msgkit_test::PythonPeer peer(kCuedClient, "fake_mixer", cuePort_);
  ASSERT_TRUE(peer.WaitForLine("RECONNECTED")) << peer.Output() << cued_->Output();
  EXPECT_EQ(peer.Finish(), 0) << peer.Output();
  EXPECT_TRUE(cued_->WaitForOutput(kMixerConnectedLine, 2)) << cued_->Output();
  EXPECT_EQ(cued_->Count("cued's mixerd session is attempting reconnect to mixerd..."), 1) << cued_->Output();
}

// The fake frame as the hub's upstream link, hearing every target's traffic, with the
// real mixer daemon telling the cue server which processors run.
TEST_F(CueServerProcessTest, TheProjectReachesTheFrameAndTheFrameReachesTheProjectLog) {
  ASSERT_NO_FATAL_FAILURE(StartWithRecordingFrame());
  msgkit::test::FakeFrameProcess& frame = *frame_;

  // Once the processors run, the project header and then the whole project as one
  // compressed batch (the Python peer decodes it) go to all of them; the first delivery
  // asks the local processor for its boot script, and each processor is asked whether
  // it holds the project.
  EXPECT_TRUE(frame.WaitFor("BATCH 124 ")) << frame.Output() << cued_->Output();
  EXPECT_TRUE(frame.WaitFor("HEARD 11 3F 00 00 00\n")) << frame.Output();  // the project header
  EXPECT_TRUE(frame.WaitFor("HEARD 11 3F 67 ")) << frame.Output();          // ... and its generation
  EXPECT_TRUE(frame.WaitFor("HEARD 31 3B 10 00\n")) << frame.Output();     // boot script, please
  for (const char* dsp : {"00", "01", "38"}) {
    EXPECT_TRUE(frame.WaitFor(std::string("HEARD 31 ") + dsp + " 22 ")) << dsp << frame.Output();
  }
  EXPECT_EQ(frame.Count("BATCHBAD"), 0) << frame.Output();
  EXPECT_EQ(frame.Count("BADSUM"), 0) << frame.Output();

  // A log line of processor 5 ("&W": a warning) reaches a subscribed client at once.
  msgkit_test::PythonPeer peer(kCuedClient, "frame_log_line", cuePort_);
  ASSERT_TRUE(peer.WaitForLine("READY")) << peer.Output();
  const std::string text = "&Whello from the frame";
  char line[16];
  std::snprintf(line, sizeof(line), "raw 003E0501%02X", static_cast<unsigned>(text.size()));
  std::string order = line;
  for (const char c : text) {
    std::snprintf(line, sizeof(line), "%02X", static_cast<unsigned char>(c));
    order += line;
  }
  ASSERT_TRUE(frame.Order(order)) << frame.Output();
  ASSERT_TRUE(peer.Continue());
  EXPECT_EQ(peer.Finish(), 0) << peer.Output() << cued_->Output();
}

TEST_F(CueServerProcessTest, SubcueDataAndRecallsReachTheFrame) {
  ASSERT_NO_FATAL_FAILURE(StartWithRecordingFrame());
  msgkit::test::FakeFrameProcess& frame = *frame_;
  // The processors hold the project first: later changes go to all of them.
  ASSERT_TRUE(frame.WaitFor("BATCH 124 ")) << frame.Output() << cued_->Output();

  msgkit_test::PythonPeer peer(kCuedClient, "subcue_to_frame", cuePort_);
  EXPECT_EQ(peer.Finish(), 0) << peer.Output() << cued_->Output();
  // Sync map 5: group 0, enabled, offset 00:00:00:00, no entries; then the recall of
  // subcue 5 by player 2 without delay; then its removal.
  EXPECT_TRUE(frame.WaitFor("HEARD 11 3F 65 05 00 00 00 01 00 00 00 00 00 00\n")) << frame.Output();
  EXPECT_TRUE(frame.WaitFor("HEARD 11 3F 1F 05 00 00 00 02\n")) << frame.Output();
  EXPECT_TRUE(frame.WaitFor("HEARD 11 3F 64 05 00\n")) << frame.Output();
  EXPECT_EQ(frame.Count("BADSUM"), 0) << frame.Output();
  EXPECT_EQ(cued_->Output().find("AddressSanitizer"), std::string::npos) << cued_->Output();
}

TEST_F(CueServerProcessTest, FlashFilesAndFrameRequestsReachTheirPlaces) {
  const uint16_t framePort = frame_link_test::ServerPort();
  msgkit::test::FakeFrameProcess frame(framePort);
  ASSERT_TRUE(frame.Started());
  ASSERT_TRUE(frame.WaitFor("LISTENING\n")) << frame.Output();
  hub_ = std::make_unique<ProcessRun>(std::vector<std::string>{
      frame_link_test::SimframePath(), "zebtcpcomd", "port=" + std::to_string(hubPort_),
      "host=127.0.0.1:" + std::to_string(framePort), "noudp", "catchsignals", "shmem=" + hubKey_.Text()});
  ASSERT_TRUE(hub_->Started());
  ASSERT_TRUE(frame.WaitFor("READY\n")) << frame.Output();
  // The frame's flash holds a boot script that disables the boot from flash.
  msgkit::Message script(msgkit::MakeTypeCode("CdIu"));
  ASSERT_EQ(script.AppendInt32("action", 1), 0);
  std::vector<uint8_t> flat(script.FlattenedSize());
  script.Flatten(flat.data());
  std::string order = "flash 0 ";
  for (const uint8_t byte : flat) {
    char hex[3];
    std::snprintf(hex, sizeof(hex), "%02x", byte);
    order += hex;
  }
  ASSERT_TRUE(frame.Order(order)) << frame.Output();
  zebcpxd_test::ScopedInstanceKey mixerKey{"Cl"};
  ProcessRun ravozo({frame_link_test::SimframePath(), "ravozo", "host=127.0.0.1:" + std::to_string(hubPort_),
                     "port=" + std::to_string(mixerPort_), "catchsignals", "disableosc", "shmem=" + mixerKey.Text()});
  ASSERT_TRUE(ravozo.Started());
  StartCued();
  ASSERT_TRUE(WaitUntilServing()) << cued_->Output();
  EXPECT_TRUE(frame.WaitFor("FLASHSENT 0 ")) << frame.Output() << cued_->Output();

  msgkit_test::PythonPeer peer(kCuedClient, "frame_flash_and_requests", cuePort_);
  ASSERT_TRUE(peer.WaitForLine("READY")) << peer.Output() << cued_->Output();
  EXPECT_TRUE(frame.WaitFor("FLASHSTORED 1 ")) << frame.Output() << cued_->Output();
  // Window type 133 with action 2 for the newest GUI client at 127.0.0.2 (the list names
  // it in twelve digits), no indexes.
  std::string request = "raw 310052";
  for (const char c : std::string("127000000002")) {
    char hex[3];
    std::snprintf(hex, sizeof(hex), "%02x", static_cast<unsigned char>(c));
    request += hex;
  }
  request += "0205010000000000000000000000007f";
  ASSERT_TRUE(frame.Order(request)) << frame.Output();
  // The support file "show.lyt" as a layout, not added to the present one, ports loaded.
  std::string layout = "raw 310062";
  for (const char c : std::string("127000000002\x03show.lyt")) {
    char hex[3];
    std::snprintf(hex, sizeof(hex), "%02x", static_cast<unsigned char>(c));
    layout += hex;
  }
  ASSERT_TRUE(frame.Order(layout)) << frame.Output();
  // The alias "stage" names 127.0.0.3; a selection (action 4, the all-zero address,
  // indices "1-4") goes to it.
  const auto hexOf = [](const std::string& text) {
    std::string out;
    for (const char c : text) {
      char hex[3];
      std::snprintf(hex, sizeof(hex), "%02x", static_cast<unsigned char>(c));
      out += hex;
    }
    return out;
  };
  ASSERT_TRUE(frame.Order("raw 31006301" + hexOf("stage       127000000003"))) << frame.Output();
  std::string select = "raw 310054" + hexOf("stage       ") + "04";
  for (int i = 0; i < 8; ++i) select += "0008";
  ASSERT_TRUE(frame.Order(select + hexOf(std::string("1-4", 4)))) << frame.Output();
  ASSERT_TRUE(peer.Continue());
  EXPECT_EQ(peer.Finish(), 0) << peer.Output() << frame.Output() << cued_->Output();
  EXPECT_TRUE(frame.WaitFor("FLASHSENT 1 ")) << frame.Output();
  EXPECT_EQ(frame.Count("FLASHBAD"), 0) << frame.Output();
  EXPECT_EQ(frame.Count("BADSUM"), 0) << frame.Output();
  EXPECT_EQ(ravozo.Output().find("AddressSanitizer"), std::string::npos) << ravozo.Output();
}

// With the real mixer daemon and a fake frame behind the hub.
TEST_F(CueServerProcessTest, RealMixerDaemonLinkSurvivesItsRestart) {
  // The frame plays its part as a client of the hub, and only comes once the cue server
  // is connected to the mixer daemon, so the daemon's lines about it reach the project log.
  StartHub();
  zebcpxd_test::ScopedInstanceKey mixerKey{"Cm"};
  const std::vector<std::string> ravozoArgs{frame_link_test::SimframePath(), "ravozo",
                                            "host=127.0.0.1:" + std::to_string(hubPort_),
                                            "port=" + std::to_string(mixerPort_), "catchsignals", "disableosc",
                                            "shmem=" + mixerKey.Text()};
  auto ravozo = std::make_unique<ProcessRun>(ravozoArgs);
  ASSERT_TRUE(ravozo->Started());
  StartCued();
  ASSERT_TRUE(WaitUntilServing()) << cued_->Output();
  ASSERT_TRUE(cued_->WaitForOutput(kMixerConnectedLine)) << cued_->Output() << ravozo->Output();
  {
    msgkit_test::PythonPeer node(kCuedClient, "mixer_monitor_node", mixerPort_);
    EXPECT_EQ(node.Finish(), 0) << node.Output() << ravozo->Output();
  }
  // The frame comes up: the mixer daemon's lines about it reach the project log.
  ProcessRun frame({SONAVO_PYTHON3, std::string(SONAVO_SOURCE_DIR) + "/tests/ravozo/fake_frame.py", "--port",
                    std::to_string(hubPort_)});
  ASSERT_TRUE(frame.Started());
  RunScenario("mixer_log_line");

  // Restarted, the mixer daemon has cued back within about two seconds, node and all.
  ravozo.reset();
  ravozo = std::make_unique<ProcessRun>(ravozoArgs);
  ASSERT_TRUE(ravozo->Started());
  EXPECT_TRUE(cued_->WaitForOutput("cued's mixerd session is attempting reconnect to mixerd...")) << cued_->Output();
  EXPECT_TRUE(cued_->WaitForOutput(kMixerConnectedLine, 2)) << cued_->Output();
  msgkit_test::PythonPeer node(kCuedClient, "mixer_monitor_node", mixerPort_);
  EXPECT_EQ(node.Finish(), 0) << node.Output() << ravozo->Output();
  const std::string output = ravozo->Output();
  EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;
}

// A loopback connection to `port` that has sent a message header announcing 64 body
// bytes and 32 of them; invalid when the connect failed.
platform::UniqueDescriptor HalfFrameConnection(uint16_t port) {
  platform::UniqueDescriptor fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (!fd.IsValid() || connect(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return {};
  std::string half = {64, 0, 0, 0, '0', 'c', 'n', 'E'};  // size, then "Enc0" little-endian
  half.append(32, 'x');
  if (send(fd.Get(), half.data(), half.size(), MSG_NOSIGNAL) != ssize_t(half.size())) return {};
  return fd;
}

TEST_F(CueServerProcessTest, PeersThatHangUpMidFrameCostAFewLogLinesAndACount) {
  StartAll();
  constexpr int kPeers = 300;
  {
    std::vector<platform::UniqueDescriptor> peers;
    for (int i = 0; i < kPeers; ++i) {
      peers.push_back(HalfFrameConnection(cuePort_));
      ASSERT_TRUE(peers.back().IsValid()) << "peer " << i;
    }
  }  // all hang up at once
  // The count of a second's folded lines comes with the first line of a later second.
  const int64_t deadline = NowMillis() + frame_link_test::kDeadlineMillis;
  while (cued_->Count("more: MessageIOGateway: streams ended inside a frame") == 0 && NowMillis() < deadline) {
    (void)HalfFrameConnection(cuePort_);
    pollfd none{-1, 0, 0};
    (void)poll(&none, 0, 100);
  }
  EXPECT_GE(cued_->Count("more: MessageIOGateway: streams ended inside a frame"), 1) << cued_->Output();
  EXPECT_LT(cued_->Count("stream ended inside a frame ("), 100) << "a line for each peer";
  RunScenario("ping");  // still serving
}

}  // namespace
