// TKModuleSessionTest.cpp — a console module session: clock indices, sequence checks, error reports, resends, logics, clients, launch.
#include "tkd/TKModuleSession.h"

#include "automation/BasicControlPointValueUpdateGateway.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/RecordingGateway.h"
#include "controlpoints/SingleAddressSet.h"
#include "controlpoints/SingleValueSet.h"

#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/reflector/ServerTestSupport.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "support/IPAliasTable.h"
#include "support/PeerProcess.h"
#include "zebcpxd/ZebcpxdMain.h"
#include "zebtcpcomd/FrameLinkTestSupport.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

using msgkit::TKModuleSession;
using msgkit::test::LevelledLog;

constexpr uint32_t kSessionModuleAddress = 0x0A000105;  // 10.0.1.5

// Every call a module session makes on its logic, as text.
class RecordingModuleLogic : public msgkit::TKModuleLogic {
 public:
  // The name pointer is stored as it is, so it must outlive the logic; the maker below passes a
  // string literal.
  RecordingModuleLogic(const msgkit::TKModuleLogicContext& context, const char* name)
      : msgkit::TKModuleLogic(context), name_(name) {}
  const char* GetModuleTypeName() const override { return name_; }
  // Records the change and then lets the base class make it, so that the logic's real selection
  // state stays in step with the recorded calls.
  void SetSelected(bool selected) override {
    calls.push_back(selected ? "active" : "inactive");
    msgkit::TKModuleLogic::SetSelected(selected);
  }
  // Records the bracket around a batch of input without calling the base class, so no base batch
  // handling runs in these tests.
  void BeginInputBatch() override { calls.push_back("begin"); }
  void EndInputBatch() override { calls.push_back("end"); }
  // Control 99 is the one id refused, which lets tests check that the session asks here before it
  // delivers a report.
  bool IsInputAllowed(uint16_t controlId) const override { return controlId != 99; }
  // The text leaves out the data bytes and their length: command 3 for control 12 at clock 0 reads
  // "cmd 3/12 clock 0".
  void ControlInputReceived(uint8_t command, uint16_t controlId, const uint8_t*, uint8_t, uint16_t clock) override {
    calls.push_back("cmd " + std::to_string(command) + "/" + std::to_string(controlId) + " clock " +
                    std::to_string(clock));
  }
  // Keeps the kind and the length alone, so tests cannot tell two payloads of equal length apart.
  void HandleModuleData(uint8_t kind, const uint8_t*, uint32_t length) override {
    calls.push_back("control " + std::to_string(kind) + " " + std::to_string(length));
  }
  void RefreshAllControls(bool, bool, uint8_t) override { calls.push_back("refresh"); }
  void SetMeterHoldTime(uint64_t micros) override { calls.push_back("peak " + std::to_string(micros)); }
  void MixerConfigurationChanged() override { calls.push_back("config"); }
  // Neither recorded nor passed on, so shutting the logic down leaves no entry in calls.
  void Shutdown() override {}

  std::vector<std::string> calls;

 private:
  const char* name_;
};

// Borrowed, not owned: it points at the logic made last and dangles once that logic is gone. Tests
// that check whether a logic was made set it to null first.
RecordingModuleLogic* lastRecordedFaderLogic = nullptr;
// Hands a new logic to the session that asks for one and keeps a pointer to it, because the
// session makes its logic out of the test's reach.
msgkit::TKModuleLogic* MakeRecordedFaderLogic(const msgkit::TKModuleLogicContext& context) {
  lastRecordedFaderLogic = new RecordingModuleLogic(context, "fader");
  return lastRecordedFaderLogic;
}

// Shared by the whole process and not emptied by the fixture, so a test that counts launches
// clears it first.
std::vector<std::vector<std::string>> recordedLaunches;
// Stands in for the real launcher. The words are copied up to the closing null pointer, so they
// stay readable after the caller's argument vector is gone, and 0 is returned without starting a
// program.
int32_t RecordModuleLaunch(const char* const* argv) {
  std::vector<std::string> words;
  for (uint32_t i = 0; argv[i] != nullptr; ++i) words.emplace_back(argv[i]);
  recordedLaunches.push_back(words);
  return 0;
}

msgkit::TKModuleSessionArgs SessionTestArgs(const char* alias = "") {
  msgkit::TKModuleSessionArgs args;
  args.softwareModuleInstance = 3;
  args.programPath = "/opt/sonavo/simframe";
  args.alias = alias;
  args.nodeName = "10.0.1.5";
  args.description = alias[0] != '\0' ? std::string(alias).append(" (10.0.1.5)").c_str() : "10.0.1.5";
  args.typeName = "Module Session";
  args.address = kSessionModuleAddress;
  return args;
}

class TKModuleSessionTest : public ::testing::Test {
 protected:
  // Both hooks are process-wide, so they are set before any session exists and put back to null
  // afterwards. With the recording launcher in place a failed connect starts no program.
  void SetUp() override {
    msgkit::SetTKModuleLogicMaker(msgkit::kTKModuleTypeFader, &MakeRecordedFaderLogic);
    TKModuleSession::SetModuleLauncher(&RecordModuleLaunch);
  }
  void TearDown() override {
    msgkit::SetTKModuleLogicMaker(msgkit::kTKModuleTypeFader, nullptr);
    TKModuleSession::SetModuleLauncher(nullptr);
  }
  // A session with its own packet gateway, not attached to a server.
  void MakeSession() {
    // Replacing the item drops the fixture's reference to an earlier session, and module_ must
    // then be fetched again because the old pointer is no longer good.
    session_.SetItem(new TKModuleSession(SessionTestArgs()));
    module_ = static_cast<TKModuleSession*>(session_.GetItem());
    module_->InstallGateway(msgkit::AbstractMessageIOGatewayRef(module_->CreateDefaultGateway()));
    // A fatal failure here returns from this helper alone, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_NE(module_->ModuleGateway(), nullptr);
  }
  // Delivers one clock record in an input batch of its own, over UDP or TCP as the flag says. Both
  // numbers go low byte first, so the default clock 0x1234 is sent as 0x34, 0x12.
  void Clock(bool udp, uint16_t sequence, uint16_t clock = 0x1234) {
    const uint8_t data[4] = {uint8_t(clock), uint8_t(clock >> 8), uint8_t(sequence), uint8_t(sequence >> 8)};
    module_->BeginModuleInput(udp);
    module_->ModuleCommandReceived(msgkit::kModuleReportClock, 1, data, 4);
    module_->EndModuleInput();
  }
  // Delivers an error report outside any input batch. The first byte is the error number and the
  // rest are its arguments.
  void Error(const std::vector<uint8_t>& data) {
    module_->ModuleCommandReceived(msgkit::kModuleReportError, 1, data.data(), uint8_t(data.size()));
  }

  // Declared before the session and so destroyed after it, since members are destroyed in reverse
  // order.
  LevelledLog log_;
  msgkit::AbstractReflectSessionRef session_;
  TKModuleSession* module_ = nullptr;
};

// The indices come from a pool shared by all sessions in the process. Index 0 is expected for the
// first session, so no session of an earlier test may still be alive.
TEST_F(TKModuleSessionTest, ClockIndicesAreTheSmallestFreeOnes) {
  msgkit::AbstractReflectSessionRef first(new TKModuleSession(SessionTestArgs()));
  msgkit::AbstractReflectSessionRef second(new TKModuleSession(SessionTestArgs("Desk")));
  EXPECT_EQ(static_cast<TKModuleSession&>(*first).GetClockIndex(), 0);
  EXPECT_EQ(static_cast<TKModuleSession&>(*second).GetClockIndex(), 1);
  EXPECT_STREQ(static_cast<TKModuleSession&>(*second).GetClockLabel().Cstr(), "Desk (10.0.1.5) (clock 1)");
  // This was the last reference, so the session is destroyed and index 0 becomes free while index
  // 1 stays in use.
  first.ReleaseItem();
  msgkit::AbstractReflectSessionRef third(new TKModuleSession(SessionTestArgs()));
  EXPECT_EQ(static_cast<TKModuleSession&>(*third).GetClockIndex(), 0);
}

TEST_F(TKModuleSessionTest, SequenceGapsAreCountedAfterTheFirstClockOfEachRoute) {
  ASSERT_NO_FATAL_FAILURE(MakeSession());
  // This count is kept across sessions and tests, so the difference is compared and not the value
  // itself.
  const uint32_t cumulativeBefore = TKModuleSession::GetCumulativeDiscontinuityCount();
  Clock(false, 500);    // first on TCP: not checked
  Clock(false, 501);
  Clock(true, 9000);    // first on UDP: not checked either
  // The gap counts once, however wide it is, and checking goes on from the number received: 65535
  // is the new base, so 0 is the next number expected.
  Clock(false, 65535);  // 501 → 65535: a gap
  Clock(false, 0);      // 65535 → 0 follows on
  Clock(true, 9001);
  EXPECT_EQ(module_->GetDiscontinuityCount(), 1u);
  // 0 was the last number on TCP, so 10 is a second gap and 12 after 10 a third. UDP's 9001 in
  // between does not disturb this, as each route keeps its own sequence.
  Clock(false, 10);
  Clock(false, 12);
  EXPECT_EQ(module_->GetDiscontinuityCount(), 3u);
  EXPECT_EQ(TKModuleSession::GetCumulativeDiscontinuityCount(), cumulativeBefore + 3);
  ASSERT_EQ(module_->GetUDPEvents().GetNumItems(), 3u);
  const TKModuleSession::UDPEvent& last = module_->GetUDPEvents()[2];
  // The sign of the time tells who noticed the gap: negative for the session, positive for a
  // report from the module.
  EXPECT_LT(last.timeMicros, 0);  // seen by the session
  EXPECT_EQ(last.got, 12);
  EXPECT_EQ(last.expected, 11);
}

// A clock that jumps by about 1.9 s between two packets read at once is a skew of about
// -1.9 s: logged only while skew logging is on.
TEST_F(TKModuleSessionTest, ClockSkewIsLoggedOnlyWithAThreshold) {
  struct Case {
    int32_t thresholdMillis;
    int lines;
  };
  // -1 turns skew logging off. With 100 it is on, and 30,000 ticks of 64 µs are 1,920 ms, far
  // beyond the threshold.
  for (const Case c : {Case{-1, 0}, Case{100, 1}}) {
    SCOPED_TRACE(c.thresholdMillis);
    msgkit::SetSkewLoggingThreshold(c.thresholdMillis);
    ASSERT_NO_FATAL_FAILURE(MakeSession());
    // The log is shared by both cases, so counting starts at the lines added from here on.
    const int before = int(log_.Lines().size());
    // The first record has nothing to be compared with; it sets the base for the second.
    Clock(false, 1, 1000);
    Clock(false, 2, 31000);  // 30,000 ticks of 64 µs later
    int skewLines = 0;
    const std::vector<msgkit::test::LoggedLine> lines = log_.Lines();
    for (size_t i = size_t(before); i < lines.size(); ++i) {
      // The clock index is left out of the searched text, so the match does not depend on which
      // index the session was given.
      if (lines[i].text.find("10.0.1.5 (clock ") != std::string::npos &&
          lines[i].text.find("ms skew (local_diff=") != std::string::npos) {
        ++skewLines;
      }
    }
    EXPECT_EQ(skewLines, c.lines);
    session_.ReleaseItem();  // frees the clock index for the next case
  }
  // The threshold is process-wide, so it is turned off again for the tests that follow.
  msgkit::SetSkewLoggingThreshold(-1);
}

// While skew logging is on, values written during a module's input carry its clock
// record's stamp to the mixer; the stamp ends with the input.
TEST_F(TKModuleSessionTest, ValueWritesDuringInputCarryTheClockStamp) {
  msgkit::testkit::RecordingGateway target;
  msgkit::BasicControlPointValueUpdateGateway chain(nullptr, msgkit::ControlPointValueUpdateGatewayRef(&target, false));
  chain.GatewayConnected();
  const msgkit::ControlPointAddress level(msgkit::component::kInput, msgkit::component::kLevel, 1);
  // Writes one value through the chain and returns the auxiliary word that reached the target. -1
  // means that no write arrived, which keeps that failure apart from 0, the word of an unstamped
  // value.
  auto writtenWord = [&] {
    target.calls.clear();
    (void)chain.SetControlPointValues(msgkit::SingleAddressSet(level), msgkit::SingleValueSet(msgkit::ControlPointValue(0.5f)),
                                      nullptr, 0);
    const auto sets = target.CallsOf("Set");
    return sets.empty() ? -1 : sets[0].values.at(0).GetAuxiliaryWord();
  };
  struct Case {
    int32_t thresholdMillis;
    bool stamped;
  };
  for (const Case c : {Case{-1, false}, Case{100, true}}) {
    SCOPED_TRACE(c.thresholdMillis);
    msgkit::SetSkewLoggingThreshold(c.thresholdMillis);
    msgkit::TKModuleSessionArgs args = SessionTestArgs();
    // The session is given the same chain that writtenWord writes through, so a stamp it sets
    // there shows up on those writes.
    args.mixerGateway = &chain;
    session_.SetItem(new TKModuleSession(args));
    module_ = static_cast<TKModuleSession*>(session_.GetItem());
    // Clock 0x1234 and sequence number 7, both low byte first.
    const uint8_t clock[4] = {0x34, 0x12, 7, 0};
    // The batch is left open until after the first write, because the stamp holds only while input
    // is being handled.
    module_->BeginModuleInput(false);
    module_->ModuleCommandReceived(msgkit::kModuleReportClock, 1, clock, 4);
    const uint32_t index = module_->GetClockIndex();
    // The session's first clock record: bit 17 marks it.
    EXPECT_EQ(writtenWord(), c.stamped ? int32_t((index << 24) | (1u << 17) | (1u << 16) | 0x1234) : 0);
    module_->EndModuleInput();
    module_->ModuleInputDone();
    // With the input finished the word is 0 again, so later writes that no module caused are not
    // credited to this clock.
    EXPECT_EQ(writtenWord(), 0);
    // The fixture's session would outlive the local chain it points to, so it is released before
    // the test ends. This also frees its clock index.
    session_.ReleaseItem();
  }
  msgkit::SetSkewLoggingThreshold(-1);
}

TEST_F(TKModuleSessionTest, ErrorReportsAreCountedAndLoggedWithTheirText) {
  ASSERT_NO_FATAL_FAILURE(MakeSession());
  struct Case {
    std::vector<uint8_t> data;
    std::string line;
  };
  // Two-byte arguments come low byte first: 0x10, 0x04 is 0x0410 = 1040. Error 4 without its last
  // byte reports control id -1 instead of being dropped. The last byte of error 12 names the
  // route, 0 for TCP, and an unlisted number such as 13 still gets a line.
  const Case cases[] = {
      {{0, 0x10, 0x04}, "TKModule 10.0.1.5 reported error #0: Message too long (1040/1024 bytes)"},
      {{3}, "TKModule 10.0.1.5 reported error #3: Corrupt message"},
      {{4, 7, 0, 42}, "TKModule 10.0.1.5 reported error #4: Unknown command 7 (controlID=42)"},
      {{4, 7, 0}, "TKModule 10.0.1.5 reported error #4: Unknown command 7 (controlID=-1)"},
      {{10, 40}, "TKModule 10.0.1.5 reported error #10: TWI command too long (40/28 bytes)"},
      {{12, 5, 0, 7, 0, 0}, "TKModule 10.0.1.5 reported error #12: TCP packet discontinuity (5 vs 7)"},
      {{13}, "TKModule 10.0.1.5 reported error #13: Unknown error type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Error(c.data);
    EXPECT_EQ(log_.Count(msgkit::kLogError, c.line), 1);
  }
  // Both reports of error 4 count, including the one without a control id.
  EXPECT_EQ(module_->GetErrorCount(4), 2u);
  EXPECT_EQ(module_->GetErrorCount(0), 1u);
  // This total is kept for the whole process. It can be compared directly because the other tests
  // of this fixture report error 12 alone.
  EXPECT_EQ(TKModuleSession::GetCumulativeErrorCount(4), 2u);
}

TEST_F(TKModuleSessionTest, ADiscontinuityReportedOverUDPIsOnlyAnEvent) {
  ASSERT_NO_FATAL_FAILURE(MakeSession());
  // The same report as in the previous test, except that its last byte is 1 for UDP. It is still
  // counted as an error 12 but gives an event instead of a log line.
  Error({12, 5, 0, 7, 0, 1});
  for (const auto& line : log_.Lines()) EXPECT_EQ(line.text.find("reported error"), std::string::npos) << line.text;
  ASSERT_EQ(module_->GetUDPEvents().GetNumItems(), 1u);
  EXPECT_GT(module_->GetUDPEvents()[0].timeMicros, 0);  // reported by the module
  EXPECT_EQ(module_->GetUDPEvents()[0].got, 5);
  EXPECT_EQ(module_->GetUDPEvents()[0].expected, 7);
  EXPECT_EQ(module_->GetErrorCount(12), 1u);
}

TEST_F(TKModuleSessionTest, AReportedDropSchedulesAResendByTheRecentUDPCommands) {
  struct Case {
    uint32_t sent;
    uint64_t delayMicros;
  };
  // The delay is 10 ms for each command recently sent over UDP, held between 10 ms and 1 s: 3
  // commands give 30 ms, none gives the minimum, and 200 would give 2 s but are cut to 1 s.
  const Case cases[] = {{3, 30000}, {0, 10000}, {200, 1000000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    // A new session, and with it a new gateway, starts each case without any recently sent
    // commands.
    ASSERT_NO_FATAL_FAILURE(MakeSession());
    msgkit::TKModuleIOGateway& gateway = *module_->ModuleGateway();
    for (uint32_t i = 0; i < c.sent; ++i) {
      const uint8_t level = uint8_t(i);
      // The control ids run from 1 upwards, so each command is for a different control.
      ASSERT_EQ(gateway.QueueCommand(msgkit::kModuleCommandMeter, uint16_t(i + 1), 0, &level, 1), 0);
    }
    uint8_t packet[msgkit::kModulePacketMaxBytes];
    uint32_t length = 0;
    int16_t sequence = 0;
    // Commands count as sent once they are built into a packet, so packets are built until none is
    // pending. The limit of 100 rounds lets a stuck gateway fail the check below instead of
    // hanging the test.
    for (int i = 0; i < 100 && gateway.GetNumPendingCommands() > 0; ++i) {
      (void)gateway.BuildPacket(msgkit::kAllModuleCommands, &sequence, packet, &length);
    }
    ASSERT_EQ(gateway.GetNumPendingCommands(), 0u);
    // The session reads the real clock, so the resend time is checked against the readings taken
    // just before and just after the report.
    const uint64_t before = msgkit::CurrentRunTimeMicros();
    Error({12, 1, 0, 2, 0, 1});
    const uint64_t after = msgkit::CurrentRunTimeMicros();
    EXPECT_GE(module_->GetResendTime(), before + c.delayMicros);
    EXPECT_LE(module_->GetResendTime(), after + c.delayMicros);
    // The bound still uses the reading taken before this second report, so it fails if the waiting
    // resend is pushed back.
    Error({12, 1, 0, 2, 0, 1});  // one resend at a time
    EXPECT_LE(module_->GetResendTime(), after + c.delayMicros);
  }
}

TEST_F(TKModuleSessionTest, TheAnnouncedTypePicksTheLogicAndOnlyKnownTypesGetOne) {
  ASSERT_NO_FATAL_FAILURE(MakeSession());
  // No server drives this session, so the test itself reports the connection as made.
  module_->OnAsyncConnectCompleted();
  const uint8_t fader[4] = {0, 1, 0, 0};
  module_->ModuleCommandReceived(msgkit::kModuleReportIdentity, 1, fader, 4);
  ASSERT_NE(module_->GetModuleLogic(msgkit::kTKModuleTypeFader, false), nullptr);
  RecordingModuleLogic* logic = lastRecordedFaderLogic;
  // A new logic gets its meter hold time and the mixer configuration before it is made active, and
  // the identity report that created it comes last. It thus handles no report before it is set up.
  EXPECT_EQ(logic->calls, (std::vector<std::string>{"peak 1200000", "config", "active", "cmd 0/1 clock 0"}));

  logic->calls.clear();
  const uint8_t press[1] = {1};
  module_->ModuleCommandReceived(3, 99, press, 1);  // a control the logic does not take
  module_->ModuleCommandReceived(3, 12, press, 1);
  // The report for control 99 leaves no trace, because the session asks IsInputAllowed first.
  EXPECT_EQ(logic->calls, (std::vector<std::string>{"cmd 3/12 clock 0"}));

  logic->calls.clear();
  const uint8_t unknown[4] = {7, 0, 0, 0};
  module_->ModuleCommandReceived(msgkit::kModuleReportIdentity, 1, unknown, 4);
  // The first byte of the identity is the type. It is remembered even though no logic exists for
  // it.
  EXPECT_EQ(module_->GetModuleType(), 7);
  module_->ModuleCommandReceived(3, 12, press, 1);
  EXPECT_EQ(logic->calls, (std::vector<std::string>{"inactive"}));  // the fader logic stays, unused
}

// Reports that come before the module's identity are held (the newest 64) and reach the
// logic its identity picks, in order, after the identity itself; an identity without a
// logic, or a closed connection, drops them.
TEST_F(TKModuleSessionTest, ReportsBeforeTheIdentityReachTheLogicItPicks) {
  const uint8_t press[1] = {1};
  const uint8_t fader[4] = {0, 1, 0, 0};
  const uint8_t unknown[4] = {7, 0, 0, 0};
  // The expected calls for "TheNewest64" are left empty because that case is checked by count and
  // by its first and last report. Identities are later compared by pointer, so they must be these
  // same arrays.
  const struct {
    const char* name;
    int reports;
    const uint8_t* identity;
    bool closeFirst;
    std::vector<std::string> calls;  // after the logic's set-up
  } kCases[] = {
      {"Held", 2, fader, false, {"cmd 0/1 clock 0", "cmd 3/10 clock 0", "cmd 3/11 clock 0"}},
      {"TheNewest64", 70, fader, false, {}},
      {"DroppedByATypeWithoutLogic", 2, unknown, false, {}},
      {"DroppedWithTheConnection", 2, fader, true, {"cmd 0/1 clock 0"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    lastRecordedFaderLogic = nullptr;
    ASSERT_NO_FATAL_FAILURE(MakeSession());
    module_->OnAsyncConnectCompleted();
    for (int i = 0; i < c.reports; ++i) module_->ModuleCommandReceived(3, uint16_t(10 + i), press, 1);
    module_->ModuleCommandReceived(3, 99, press, 1);  // a control the logic does not take
    // The report for control 99 takes a place as well, since no logic exists yet to refuse it: 2 +
    // 1 gives 3 held, and 70 + 1 is cut to 64.
    EXPECT_EQ(module_->GetNumHeldReports(), uint32_t(std::min(c.reports + 1, 64)));
    // Closing the connection drops the held reports. The connection made afterwards then delivers
    // its identity alone.
    if (c.closeFirst) {
      (void)module_->OnConnectionClosed();
      module_->OnAsyncConnectCompleted();
    }
    module_->ModuleCommandReceived(msgkit::kModuleReportIdentity, 1, c.identity, 4);
    EXPECT_EQ(module_->GetNumHeldReports(), 0u);
    // A type without a logic empties the queue too, so old reports cannot reach a logic made
    // later.
    if (c.identity == unknown) {
      EXPECT_EQ(lastRecordedFaderLogic, nullptr);
      continue;
    }
    ASSERT_NE(lastRecordedFaderLogic, nullptr);
    std::vector<std::string> calls = lastRecordedFaderLogic->calls;
    const std::vector<std::string> setUp = {"peak 1200000", "config", "active"};
    ASSERT_GE(calls.size(), setUp.size());
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 3), setUp);
    // The set-up calls are the same in each case, so they are checked once and removed before the
    // rest is compared.
    calls.erase(calls.begin(), calls.begin() + 3);
    if (c.reports == 70) {
      // The identity, then the newest 64 of the 71 reports; the refused control 99 among them.
      ASSERT_EQ(calls.size(), 64u);
      // The 71 reports are controls 10 to 79 and then 99. Keeping 64 drops the first seven, 10 to
      // 16, so 17 is the oldest left. Controls 17 to 79 make 63 calls, which with the identity
      // gives 64; 99 is refused on delivery.
      EXPECT_EQ(calls[1], "cmd 3/17 clock 0");
      EXPECT_EQ(calls.back(), "cmd 3/79 clock 0");
    } else {
      EXPECT_EQ(calls, c.calls);
    }
  }
}

TEST_F(TKModuleSessionTest, ClientWindowMessagesKeepTheTableOfAssociatedClients) {
  lastRecordedFaderLogic = nullptr;  // an earlier case's logic
  ASSERT_NO_FATAL_FAILURE(MakeSession());
  const msgkit::IPAliasTable aliases;
  auto add = [&](const char* name) {
    char field[12];
    ASSERT_EQ(strlen(name), sizeof(field));
    memcpy(field, name, sizeof(field));
    module_->HandleControlMessage(14, 0, reinterpret_cast<const uint8_t*>(field), sizeof(field), aliases);
  };
  // Lists the keys in the table's own order, so the comparisons below also expect clients in the
  // order they were added.
  auto clients = [&] {
    std::vector<int32_t> out;
    msgkit::HashtableIterator<int32_t, bool> it(module_->GetClientTable());
    for (const int32_t* key = it.NextKey(); key != nullptr; key = it.NextKey()) out.push_back(*key);
    return out;
  };
  add("010000000007");
  add("010000000008");
  EXPECT_EQ(clients(), (std::vector<int32_t>{0x0A000007, 0x0A000008}));
  add("255255255255");  // all windows
  EXPECT_EQ(clients(), (std::vector<int32_t>{-1}));
  add("010000000009");
  EXPECT_EQ(clients(), (std::vector<int32_t>{0x0A000009}));
  add("255255255254");  // none
  EXPECT_TRUE(clients().empty());
  add("010000000009");
  // Message 6 without data empties the table, as the special "none" address does.
  module_->HandleControlMessage(6, 0, nullptr, 0, aliases);
  EXPECT_TRUE(clients().empty());
  EXPECT_EQ(lastRecordedFaderLogic, nullptr);  // client messages make no logic
}

// A software module that is never reached is started once, by argument vector.
TEST_F(TKModuleSessionTest, ASoftwareModuleNeverReachedIsLaunchedOnce) {
  recordedLaunches.clear();
  msgkit::ReflectServer server;
  // From loop.Start() on the session belongs to the loop's thread, so the test reaches it through
  // RunOnLoop and WaitOnLoop.
  msgkit::test::LoopThread loop(server);
  msgkit::AbstractReflectSessionRef session(new TKModuleSession(SessionTestArgs("Desk")));
  auto& module = static_cast<TKModuleSession&>(*session);
  const msgkit::IPAliasTable aliases;
  const uint8_t data[1] = {0};
  // Without a logic the session would not know which type to launch; the "type=fader" word
  // expected below depends on this call. It is made directly because the loop is not running yet.
  module.HandleControlMessage(3, msgkit::kTKModuleTypeFader, data, 1, aliases);  // the fader logic exists
  uint16_t port = 0;
  // The system picks a free port, and closing the socket at once leaves a port number where a
  // connect is refused.
  const int32_t probe = msgkit::CreateListeningSocket(0, 1, &port, msgkit::kLoopbackIPAddress);
  msgkit::CloseSocketDescriptor(probe);  // nobody listens there now
  loop.Start();
  ASSERT_TRUE(loop.RunOnLoop([&] { ASSERT_EQ(server.AddNewConnectSession(session, msgkit::kLoopbackIPAddress, port), 0); }));
  ASSERT_TRUE(log_.WaitFor(msgkit::kLogInfo, "Auto-Launched Virtual Tactora module for IP address Desk (10.0.1.5)"));
  // A second failed connect (2 s later) recordedLaunches nothing more.
  uint64_t firstRetry = 0;
  // The retry time is read on the loop's thread, after the first failure has set it.
  ASSERT_TRUE(loop.RunOnLoop([&] { firstRetry = module.GetReconnectTime(); }));
  // A changed retry time that is not NeverTime shows that a second connect has failed and a third
  // is planned, so the single launch is checked after two failures.
  ASSERT_TRUE(loop.WaitOnLoop([&] {
    return module.GetReconnectTime() != firstRetry && module.GetReconnectTime() != msgkit::NeverTime;
  }));
  (void)loop.Stop();
  // The loop has been stopped, so the server can be cleaned up from this thread, while the session
  // and the server both still exist.
  server.Cleanup();
  ASSERT_EQ(recordedLaunches.size(), 1u);
  const std::vector<std::string>& argv = recordedLaunches[0];
  ASSERT_EQ(argv.size(), 7u);
  EXPECT_EQ(argv[0], "/opt/sonavo/simframe");
  EXPECT_EQ(argv[1], "faketk");
  EXPECT_EQ(argv[2], "ip=10.0.1.5");
  EXPECT_EQ(argv[3], "id=3");
  EXPECT_EQ(argv[4], "type=fader");
  EXPECT_EQ(argv[5], "alias=Desk");
  // Descriptor numbers differ from run to run, so the prefix is checked, and the comma shows that
  // at least two are listed.
  EXPECT_EQ(argv[6].rfind("closefds=", 0), 0u);
  EXPECT_NE(argv[6].find(','), std::string::npos);  // the loop's own session and the module's
}

// The real launch: the program runs detached in a session of its own, with its argument
// vector and none of the daemon's descriptors. The "program" here is a script that
// reports what it got.
TEST_F(TKModuleSessionTest, TheLaunchedModuleInheritsNoDescriptorsAndLeadsItsOwnSession) {
  // Null selects the real launcher and undoes what SetUp installed for this fixture.
  TKModuleSession::SetModuleLauncher(nullptr);
  // mkdtemp writes the chosen name over the X characters, so this must be a writable array and not
  // a pointer to a literal.
  char folder[] = "/tmp/tkdlaunchXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string program = std::string(folder) + "/simframe";
  const std::string report = std::string(folder) + "/report";
  {
    // The inner block closes the file before the launch. Until then the text might not be fully
    // written, and Linux refuses to run a file that is still open for writing.
    std::ofstream script(program);
    // The script writes three lines: its arguments without the program name, its open descriptors,
    // and whether it leads its session. It writes them under a temporary name and renames the file
    // when done, so the test cannot read half a report.
    script << "#!" << SONAVO_PYTHON3 << "\n"
           << "import os, sys\n"
           << "fds = sorted(int(f) for f in os.listdir('/proc/self/fd'))\n"
           << "open(" << '"' << report << ".tmp" << '"' << ", 'w').write(' '.join(sys.argv[1:]) + '\\n' +\n"
           << "    ' '.join(str(f) for f in fds) + '\\n' + str(os.getsid(0) == os.getpid()) + '\\n')\n"
           << "os.rename(" << '"' << report << ".tmp" << '"' << ", " << '"' << report << '"' << ")\n";
  }
  // The launcher runs the file as a program, which needs the execute permission that a newly
  // written file lacks.
  ASSERT_EQ(chmod(program.c_str(), 0700), 0);

  msgkit::ReflectServer server;
  msgkit::test::LoopThread loop(server);
  msgkit::TKModuleSessionArgs args = SessionTestArgs();
  args.programPath = program.c_str();
  msgkit::AbstractReflectSessionRef session(new TKModuleSession(args));
  const msgkit::IPAliasTable aliases;
  const uint8_t data[1] = {0};
  static_cast<TKModuleSession&>(*session).HandleControlMessage(3, msgkit::kTKModuleTypeFader, data, 1, aliases);
  uint16_t port = 0;
  const int32_t probe = msgkit::CreateListeningSocket(0, 1, &port, msgkit::kLoopbackIPAddress);
  msgkit::CloseSocketDescriptor(probe);
  loop.Start();
  ASSERT_TRUE(loop.RunOnLoop([&] { ASSERT_EQ(server.AddNewConnectSession(session, msgkit::kLoopbackIPAddress, port), 0); }));
  ASSERT_TRUE(log_.WaitFor(msgkit::kLogInfo, "Auto-Launched Virtual Tactora module for IP address 10.0.1.5"));
  std::string lines[3];
  // The report appears whole (renamed into place); wait for it with a generous deadline.
  for (int wait = 0; wait < 1000 && access(report.c_str(), F_OK) != 0; ++wait) {
    // poll ignores a negative descriptor, so this call is just a 20 ms sleep.
    pollfd none{-1, 0, 0};
    (void)poll(&none, 0, 20);
  }
  (void)loop.Stop();
  server.Cleanup();
  std::ifstream in(report);
  for (std::string& line : lines) std::getline(in, line);
  (void)unlink(report.c_str());
  (void)unlink(program.c_str());
  (void)rmdir(folder);
  // The expected text has no alias word, because this session was made without one. The descriptor
  // list varies and is left open.
  EXPECT_EQ(lines[0].rfind("faketk ip=10.0.1.5 id=3 type=fader closefds=", 0), 0u) << lines[0];
  // A descriptor inherited from the test process, such as a server socket, would show up here as
  // an extra number.
  EXPECT_EQ(lines[1], "0 1 2 3");  // standard streams and the listing's own descriptor
  // A process whose session id equals its own process id leads that session, so it is detached
  // from the session of the process that started it.
  EXPECT_EQ(lines[2], "True");
}

// A module that connects and then says nothing gets its keep-alives and, a few checks
// later, a forced reconnect.
TEST_F(TKModuleSessionTest, ASilentModuleIsReconnected) {
  const std::string script = std::string(SONAVO_SOURCE_DIR) + "/tests/tkd/fake_module.py";
  // The fake module is a separate process that accepts the connection and, with --silent, sends
  // nothing, so the session has to notice the silence itself.
  msgkit_test::PeerProcess module(script, {"--port", std::to_string(frame_link_test::ServerPort()), "--silent"});
  ASSERT_TRUE(module.Started());
  // The port is taken from what the module prints once it listens, which also makes sure that it
  // is ready before the connect.
  const std::string ports = module.LineAfter("LISTENING tcp=");
  ASSERT_FALSE(ports.empty()) << module.Output();
  msgkit::ReflectServer server;
  msgkit::test::LoopThread loop(server);
  msgkit::TKModuleSessionArgs args = SessionTestArgs();
  args.softwareModuleInstance = -1;  // nothing to launch
  msgkit::AbstractReflectSessionRef session(new TKModuleSession(args));
  loop.Start();
  ASSERT_TRUE(loop.RunOnLoop([&] {
    ASSERT_EQ(server.AddNewConnectSession(session, msgkit::kLoopbackIPAddress, uint16_t(std::stoi(ports))), 0);
  }));
  EXPECT_TRUE(module.WaitFor("CMD tcp 1 1 -")) << module.Output();  // the keep-alive
  // Checks run every 2 s after a 5 s grace: the line comes about 7 s after the connect.
  const std::string line = "Tactora Module at 10.0.1.5 is not responding!  Forcing a TCP reconnect!";
  // Each WaitFor has a time limit of its own, so it is tried up to six times; the wait is in the
  // condition and the body stays empty.
  for (int wait = 0; wait < 6 && !log_.WaitFor(msgkit::kLogError, line); ++wait) {
  }
  // The line is logged once for the one drop, not again at each later check.
  EXPECT_EQ(log_.Count(msgkit::kLogError, line), 1);
  // The count of 2 asks for a second "CONNECTED" line, as the first came from the original
  // connect.
  EXPECT_TRUE(module.WaitFor("CONNECTED\n", 2)) << module.Output();  // back 2 s after the drop
  (void)loop.Stop();
  server.Cleanup();
}

}  // namespace
