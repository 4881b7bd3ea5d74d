// ZebTCPComServerTest.cpp — the hub's log lines as sysex, their delivery to sessions, and the master-launch timer.
#include "zebtcpcomd/ZebTCPComServer.h"

#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "support/LogCapture.h"
#include "zebtcpcomd/ZebTCPComLogLines.h"
#include "zebtcpcomd/ZebTCPComSession.h"
#include "zebtcpcomd/ZebTCPComSessionFactory.h"
#include "zebtcpcomd/ZebTCPComSettings.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdarg>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using msgkit::LogSysexPayload;
using msgkit::String;

// 1F 7E 00 3E <device> 01 n, then the text, as the clients expect a log line.
Bytes LogPayload(uint8_t device, const std::string& markedLine) {
  Bytes bytes{0x1F, 0x7E, 0x00, 0x3E, device, 0x01, uint8_t(markedLine.size())};
  bytes.insert(bytes.end(), markedLine.begin(), markedLine.end());
  return bytes;
}

Bytes ToBytes(const LogSysexPayload& payload) { return Bytes(payload.bytes, payload.bytes + payload.length); }

int32_t AppendCall(String& pending, const char* format, ...) __attribute__((format(printf, 2, 3)));
int32_t AppendCall(String& pending, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int32_t result = msgkit::AppendLogCallText(pending, format, args);
  va_end(args);
  return result;
}

std::vector<Bytes> Take(String& pending, int32_t level, uint8_t device = 0x38) {
  msgkit::Queue<LogSysexPayload> out;
  EXPECT_EQ(msgkit::TakeLogSysexPayloads(pending, level, device, out), 0);
  std::vector<Bytes> payloads;
  for (uint32_t i = 0; i < out.GetNumItems(); ++i) payloads.push_back(ToBytes(out[i]));
  return payloads;
}

TEST(ZebTCPComLogLinesTest, OnlyCriticalToInformationIsForwarded) {
  const struct {
    int32_t level;
    bool forwarded;
  } rows[] = {{0, false}, {1, true}, {2, true}, {3, true}, {4, true}, {5, false}, {6, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.level);
    EXPECT_EQ(msgkit::IsForwardedLogLevel(row.level), row.forwarded);
  }
}

struct LineCase {
  const char* name;
  int32_t level;
  std::string text;
  std::vector<std::string> markedLines;  // one log sysex each
};

const std::string k200 = std::string(200, 'x');

const LineCase kLineCases[] = {
    {"WarningGetsItsMarker", msgkit::kLogWarning, "Disk low\n", {"&wzebtcpcomd: Disk low"}},
    {"CriticalGetsItsMarker", msgkit::kLogCritical, "Lost\n", {"&czebtcpcomd: Lost"}},
    {"ErrorGetsItsMarker", msgkit::kLogError, "Bad\n", {"&ezebtcpcomd: Bad"}},
    {"InformationHasNoMarker", msgkit::kLogInfo, "Hello\n", {"zebtcpcomd: Hello"}},
    {"EmptyLinesAreDropped", msgkit::kLogInfo, "\n\na\n\n", {"zebtcpcomd: a"}},
    {"EachLineOfOneCallIsOneSysex", msgkit::kLogWarning, "one\ntwo\n", {"&wzebtcpcomd: one", "&wzebtcpcomd: two"}},
    {"UnendedTextWaits", msgkit::kLogWarning, "no line feed yet", {}},
    {"LongLineIsCutTo112", msgkit::kLogWarning, k200 + "\n", {"&wzebtcpcomd: " + std::string(112 - 14, 'x')}},
    {"Exactly112IsWhole", msgkit::kLogInfo, std::string(100, 'y') + "\n", {"zebtcpcomd: " + std::string(100, 'y')}},
    // A byte of 0x80 or more would end or corrupt the frame on the wire.
    {"EightBitCharactersBecomeQuestionMarks", msgkit::kLogInfo, "caf\xC3\xA9 \xF7\n", {"zebtcpcomd: caf?? ?"}},
};

TEST(ZebTCPComLogLinesTest, EachCompleteLineBecomesOneMarkedPayload) {
  for (const LineCase& row : kLineCases) {
    SCOPED_TRACE(row.name);
    String pending;
    ASSERT_EQ(AppendCall(pending, "%s", row.text.c_str()), 0);
    const std::vector<Bytes> payloads = Take(pending, row.level);
    ASSERT_EQ(payloads.size(), row.markedLines.size());
    for (size_t i = 0; i < payloads.size(); ++i) EXPECT_EQ(payloads[i], LogPayload(0x38, row.markedLines[i]));
  }
}

TEST(ZebTCPComLogLinesTest, AWarningMatchesTheBytesAClientExpects) {
  String pending;
  ASSERT_EQ(AppendCall(pending, "Port %d busy\n", 7), 0);
  const std::vector<Bytes> payloads = Take(pending, msgkit::kLogWarning);
  // "&wzebtcpcomd: Port 7 busy" is 25 characters.
  const Bytes expected{0x1F, 0x7E, 0x00, 0x3E, 0x38, 0x01, 25,  '&', 'w', 'z', 'e', 'b', 't', 'c', 'p', 'c', 'o', 'm',
                       'd',  ':',  ' ',  'P',  'o',  'r',  't', ' ', '7', ' ', 'b', 'u', 's', 'y'};
  ASSERT_EQ(payloads.size(), 1u);
  EXPECT_EQ(payloads[0], expected);
}

TEST(ZebTCPComLogLinesTest, ALineSplitOverCallsGoesOutWithTheLevelOfTheCallThatEndsIt) {
  String pending;
  ASSERT_EQ(AppendCall(pending, "part one, "), 0);
  EXPECT_TRUE(Take(pending, msgkit::kLogInfo).empty());
  ASSERT_EQ(AppendCall(pending, "part two\nand a start"), 0);
  const std::vector<Bytes> payloads = Take(pending, msgkit::kLogError);
  ASSERT_EQ(payloads.size(), 1u);
  EXPECT_EQ(payloads[0], LogPayload(0x38, "&ezebtcpcomd: part one, part two"));
  EXPECT_STREQ(pending.Cstr(), "and a start");
}

TEST(ZebTCPComLogLinesTest, OneCallIsCutTo2047Characters) {
  String pending;
  const std::string big(3000, 'z');
  ASSERT_EQ(AppendCall(pending, "%s", big.c_str()), 0);
  EXPECT_EQ(pending.Length(), 2047u);
}

TEST(ZebTCPComLogLinesTest, UnendedTextCannotGrowWithoutBound) {
  String pending;
  const std::string chunk(1500, 'q');
  ASSERT_EQ(AppendCall(pending, "%s", chunk.c_str()), 0);
  EXPECT_TRUE(Take(pending, msgkit::kLogInfo).empty());
  ASSERT_EQ(AppendCall(pending, "%s", chunk.c_str()), 0);
  const std::vector<Bytes> payloads = Take(pending, msgkit::kLogInfo);
  ASSERT_EQ(payloads.size(), 1u);
  EXPECT_EQ(payloads[0], LogPayload(0x38, "zebtcpcomd: " + std::string(100, 'q')));
  EXPECT_EQ(pending.Length(), 0u);
}

TEST(ZebTCPComLogLinesTest, ADeviceOf127OrAboveConsumesLinesWithoutPayloads) {
  for (uint8_t device : {uint8_t(127), uint8_t(200)}) {
    SCOPED_TRACE(int(device));
    String pending;
    ASSERT_EQ(AppendCall(pending, "gone\nkept"), 0);
    EXPECT_TRUE(Take(pending, msgkit::kLogWarning, device).empty());
    EXPECT_STREQ(pending.Cstr(), "kept");
  }
  String pending;
  ASSERT_EQ(AppendCall(pending, "sent\n"), 0);
  const std::vector<Bytes> payloads = Take(pending, msgkit::kLogWarning, 126);
  ASSERT_EQ(payloads.size(), 1u);
  EXPECT_EQ(payloads[0], LogPayload(126, "&wzebtcpcomd: sent"));
}

// Fixture: a hub server (not running its loop) with client sessions on socket pairs.
class ZebTCPComServerTest : public ::testing::Test {
 protected:
  void SetUp() override { msgkit::ResetZebTCPComSettings(); }
  void TearDown() override {
    server_.Cleanup();
    for (int fd : peers_) close(fd);
    msgkit::ResetZebTCPComSettings();
  }

  // A client session of `type`; its peer's end of the pair is returned in *outPeer.
  msgkit::ZebTCPComSessionRef AddClient(uint8_t type, int* outPeer) {
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    msgkit::ZebTCPComSessionRef session(msgkit::NewObject<msgkit::ZebTCPComSession>(3, 2));
    EXPECT_EQ(server_.AddSessionWithSocket(session, fds[0]), 0);
    session->SetClientType(type, 0, 0);
    (void)fcntl(fds[1], F_SETFL, O_NONBLOCK);
    peers_.push_back(fds[1]);
    *outPeer = fds[1];
    return session;
  }
  // What the session's gateway writes for its peer now.
  static Bytes Flush(msgkit::ZebTCPComSession& session, int peer) {
    (void)session.WriteToGateway(65536);
    Bytes got(4096);
    const ssize_t n = read(peer, got.data(), got.size());
    got.resize(n > 0 ? size_t(n) : 0);
    return got;
  }

  msgkit::ZebTCPComServer server_{String("Rt-Unused"), String("/usr/bin/simframe")};
  std::vector<int> peers_;
};

TEST_F(ZebTCPComServerTest, WatchingForControlCSchedulesNoWakeUps) {
  // A caught signal wakes the loop by itself; an idle hub must sleep until something is due.
  server_.SetWatchShutdownSignal(true);
  EXPECT_EQ(server_.NextPulseTime(msgkit::CurrentRunTimeMicros(), msgkit::NeverTime), msgkit::NeverTime);
}

TEST_F(ZebTCPComServerTest, AWarningReachesACuedClientAsLogSysexButNotAGUIClient) {
  int cuedPeer = -1;
  int guiPeer = -1;
  const msgkit::ZebTCPComSessionRef cued = AddClient(8, &cuedPeer);
  const msgkit::ZebTCPComSessionRef gui = AddClient(1, &guiPeer);
  (void)Flush(*cued, cuedPeer);
  (void)Flush(*gui, guiPeer);

  msgkit::WriteLogLine(msgkit::kLogWarning, "Disk at %d%%\n", 93);
  // F0, "&wzebtcpcomd: Disk at 93%" (25 characters), its checksum and F7, by hand.
  Bytes expected{0xF0, 0x1F, 0x7E, 0x00, 0x3E, 0x38, 0x01, 25};
  const std::string text = "&wzebtcpcomd: Disk at 93%";
  expected.insert(expected.end(), text.begin(), text.end());
  uint32_t sum = 0;
  for (size_t i = 1; i < expected.size(); ++i) sum += expected[i];
  expected.push_back(uint8_t(-sum & 0x7F));
  expected.push_back(0xF7);
  EXPECT_EQ(Flush(*cued, cuedPeer), expected);
  EXPECT_TRUE(Flush(*gui, guiPeer).empty());
}

TEST_F(ZebTCPComServerTest, DebugLinesAndLinesFromOtherThreadsStayLocal) {
  int cuedPeer = -1;
  const msgkit::ZebTCPComSessionRef cued = AddClient(8, &cuedPeer);
  (void)Flush(*cued, cuedPeer);
  msgkit::WriteLogLine(msgkit::kLogDebug, "debug detail\n");
  std::thread other([] { msgkit::WriteLogLine(msgkit::kLogWarning, "from a serial I/O thread\n"); });
  other.join();
  EXPECT_TRUE(Flush(*cued, cuedPeer).empty());
}

TEST_F(ZebTCPComServerTest, NoLogSysexAfterTheServerIsCleanedUp) {
  int cuedPeer = -1;
  const msgkit::ZebTCPComSessionRef cued = AddClient(8, &cuedPeer);
  server_.Cleanup();
  msgkit::WriteLogLine(msgkit::kLogWarning, "after clean-up\n");
  EXPECT_FALSE(cued->HasPendingOutput());
}

TEST_F(ZebTCPComServerTest, TwoLaunchRequestsWithinTwoSecondsGiveOneLaunchTwoSecondsAfterTheFirst) {
  EXPECT_STREQ(server_.ServerName(), "ZebTCPCom");
  EXPECT_EQ(server_.GetMasterLaunchTime(), msgkit::NeverTime);
  const uint64_t before = msgkit::CurrentRunTimeMicros();
  server_.ScheduleMasterDaemonLaunch();
  const uint64_t after = msgkit::CurrentRunTimeMicros();
  const uint64_t launch = server_.GetMasterLaunchTime();
  EXPECT_GE(launch, before + 2'000'000);
  EXPECT_LE(launch, after + 2'000'000);
  server_.ScheduleMasterDaemonLaunch();
  EXPECT_EQ(server_.GetMasterLaunchTime(), launch);
  EXPECT_EQ(server_.NextPulseTime(after, msgkit::NeverTime), launch);

  msgkit_test::LogCapture capture(msgkit::kLogInfo);
  server_.OnPulse(launch - 1, launch);
  EXPECT_EQ(server_.GetMasterLaunchTime(), launch);
  EXPECT_TRUE(capture.lines.empty());
  server_.OnPulse(launch, launch);
  EXPECT_EQ(server_.GetMasterLaunchTime(), msgkit::NeverTime);
  ASSERT_EQ(capture.lines.size(), 1u);
  EXPECT_EQ(capture.lines[0], "Master daemons launched.");
  server_.OnPulse(launch + 5'000'000, launch);  // one-shot: nothing more
  EXPECT_EQ(capture.lines.size(), 1u);
  // A new request after the launch schedules a new one.
  server_.ScheduleMasterDaemonLaunch();
  EXPECT_NE(server_.GetMasterLaunchTime(), msgkit::NeverTime);
}

TEST_F(ZebTCPComServerTest, TheServerServesTheSessionsItsSessionsLookFor) {
  const msgkit::IZebTCPComServer* services = dynamic_cast<msgkit::IZebTCPComServer*>(static_cast<msgkit::ReflectServer*>(&server_));
  ASSERT_NE(services, nullptr);
  EXPECT_STREQ(services->GetSharedMemoryName().Cstr(), "Rt-Unused");
  EXPECT_STREQ(server_.GetProgramPath().Cstr(), "/usr/bin/simframe");
}

TEST(ZebTCPComSessionFactoryTest, MakesDeafClientSessionsWithClientTags) {
  msgkit::ZebTCPComSessionFactory factory{String()};
  const msgkit::AbstractReflectSessionRef made(factory.CreateSession(String("127.0.0.1")));
  auto* session = dynamic_cast<msgkit::ZebTCPComSession*>(made.GetItem());
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->GetClientType(), 0);
  EXPECT_EQ(session->GetInTag(), 3);
  EXPECT_EQ(session->GetOutTag(), 2);
  EXPECT_FALSE(session->IsUpstream());
}

TEST(ZebTCPComSessionFactoryTest, OutOfMemoryRefusesTheConnection) {
  msgkit::ZebTCPComSessionFactory factory{String()};
  const String peer("127.0.0.1");
  msgkit_test::LogCapture capture;
  const msgkit_test::FailureGuard failure(1);
  EXPECT_EQ(factory.CreateSession(peer), nullptr);
  ASSERT_FALSE(capture.lines.empty());
  EXPECT_NE(capture.lines[0].find("ERROR--OUT OF MEMORY!"), std::string::npos);
}

TEST(ZebTCPComSessionFactoryTest, WithoutATableOnlyLoopbackPeersAreAdmitted) {
  const struct {
    const char* name;
    const char* key;
  } rows[] = {{"NoKey", ""}, {"KeyWithoutTable", "Rt-NoSuchInstance-linkprog"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const msgkit::ZebTCPComSessionFactory factory{String(row.key)};
    EXPECT_TRUE(factory.IsClientAllowed(0x7F000001));
    EXPECT_FALSE(factory.IsClientAllowed(0x0A000007));
    EXPECT_FALSE(factory.IsClientAllowed(0));
  }
}

}  // namespace
