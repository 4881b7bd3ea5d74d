// SysexZeb9MixerSessionTest.cpp — the frame session's registration, frames on and off line, configuration sending and frame commands.
#include "ravozo/SysexZeb9MixerSession.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/IndexRangeSet.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "msgkit/message/Message.h"
#include "msgkit/reflector/StorageReflectSession.h"
#include "msgkit/util/Queue.h"

#include "automation/GatewayTestSupport.h"
#include "support/ScopedTemporaryFolder.h"
#include "ConfigGeneratorTestSupport.h"
#include "FrameSessionTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace frame_session_test {
namespace {

using msgkit::kRavozoFlagAutoConfig;
using msgkit::kRavozoFlagConsoleModules;
using msgkit::SysexZeb9MixerSession;

constexpr uint64_t kSecond = 1'000'000;

// Sysex headers as the hub sees them (payload from 1F on).
const Bytes kAnnounceConfig = {0x1F, 0x7E, 0x31, 0x3B, 0x1B, 0x01};  // device 59, command 27, data 1
const Bytes kStatusPoll = {0x1F, 0x7E, 0x00, 0x3F, 0x21};
const Bytes kReportingDSPPrefix = {0x1F, 0x7E, 0x31, 0x3F, 0x06};

// The status words of a report: all 0 but word 15, the boot ID.
msgkit::Queue<uint16_t> Words(uint16_t bootId, uint32_t count = 16) {
  msgkit::Queue<uint16_t> words;
  for (uint32_t i = 0; i < count; ++i) EXPECT_EQ(words.AppendItem(i == 15 ? bootId : 0), 0);
  return words;
}

size_t CountStartingWith(const std::vector<Bytes>& frames, const Bytes& prefix) {
  size_t n = 0;
  for (const Bytes& frame : frames) n += StartsWith(frame, prefix) ? 1 : 0;
  return n;
}

class SysexZeb9MixerSessionTest : public FrameSessionTest {
 protected:
  // A target's status report straight into the session (the gateway's call).
  void Report(uint8_t target, uint16_t bootId, uint32_t numWords = 16) {
    session_->ReportFrameOnline(target, Words(bootId, numWords));
    Pump();
  }
  // Sends the configuration pending now (the 4-second auto-send) and forgets the frames.
  void RunAutoSend() {
    AdvanceBy(SysexZeb9MixerSession::kConfigSendDelayMicros);
    (void)TakeFrames();
  }
  // The configuration is created by the base session on attaching; without it nothing
  // but the announcement is sent.
  bool HasConfig() const { return static_cast<bool>(session_->GetConfigMessage()); }
};

TEST_F(SysexZeb9MixerSessionTest, RegistersAsMixerClientClearsSubscriptionsAndPolls) {
  struct Row {
    const char* name;
    uint32_t options;
    uint8_t clientType;
    uint8_t modulesMarker;
  };
  const Row rows[] = {
      {"PlainMixer", kRavozoFlagAutoConfig, 9, 0},
      {"WithConsoleModules", kRavozoFlagAutoConfig | kRavozoFlagConsoleModules, 11, 36},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Start(row.options);
    const std::vector<Bytes> frames = TakeFrames();
    const std::vector<Bytes> expected = {
        {0x1F, 0x7E, 0x30, 0x3F, 0x00, row.clientType, row.modulesMarker, 0x00},
        {0x1F, 0x7E, 0x30, 0x3F, 0x0C},
        {0x1F, 0x7E, 0x31, 0x3F, 0x02, 0x00},
        kStatusPoll,
    };
    ASSERT_GE(frames.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(Hex(frames[i]), Hex(expected[i])) << i;
    server_.Cleanup();
    ref_ = msgkit::AbstractReflectSessionRef();
    session_ = nullptr;
  }
}

TEST_F(SysexZeb9MixerSessionTest, StatusReportOfFifteenWordsChangesNothing) {
  Start();
  (void)TakeFrames();
  HubSends(StatusReport(5, 100, 15));
  EXPECT_EQ(CountLog("boot ID"), 0);
  EXPECT_EQ(CountLog("online"), 0);
  EXPECT_FALSE(session_->IsDSPActive(5));
  EXPECT_TRUE(session_->GetBootIDs().IsEmpty());
  AdvanceBy(10 * kSecond);
  EXPECT_EQ(CountStartingWith(TakeFrames(), kAnnounceConfig), 0u);
}

TEST_F(SysexZeb9MixerSessionTest, FirstReportSendsConfigurationToThatTargetFourSecondsLater) {
  Start();
  (void)TakeFrames();
  Report(5, 100);
  EXPECT_EQ(CountLog("DSP #6 is now using boot ID 100."), 1);
  EXPECT_EQ(CountLog("DSP #6 is now online+"), 1);
  EXPECT_TRUE(session_->IsDSPActive(5));
  // The first target on line reports cue positions.
  EXPECT_EQ(TakeFramesStartingWith(kReportingDSPPrefix), std::vector<Bytes>({{0x1F, 0x7E, 0x31, 0x3F, 0x06, 0x05}}));

  AdvanceBy(SysexZeb9MixerSession::kConfigSendDelayMicros - 1);
  EXPECT_EQ(CountStartingWith(TakeFrames(), kAnnounceConfig), 0u);
  AdvanceBy(1);
  const std::vector<Bytes> frames = TakeFrames();
  EXPECT_EQ(CountStartingWith(frames, kAnnounceConfig), 1u);
  EXPECT_TRUE(session_->GetConfigPendingTargets().GetCount() == 0);
  ASSERT_TRUE(HasConfig()) << "the session installs its configuration on attaching";
  // Plain headers for one card: device byte 5, never the targeted form.
  EXPECT_EQ(TakeFramesStartingWith({0x1F, 0x7E, 0x31, 0x3F, 0x08}).size(), 0u);
  std::vector<Bytes> starts;
  std::vector<Bytes> counters;
  for (const Bytes& frame : frames) {
    if (StartsWith(frame, {0x1F, 0x7E, 0x10, 0x05, 0x03})) starts.push_back(frame);
    if (StartsWith(frame, {0x1F, 0x7E, 0x31, 0x05, 0x26})) counters.push_back(frame);
    EXPECT_FALSE(StartsWith(frame, {0x1F, 0x7E, 0x31, 0x3F, 0x08})) << Hex(frame);
  }
  EXPECT_EQ(starts, std::vector<Bytes>({{0x1F, 0x7E, 0x10, 0x05, 0x03, 0x05, 0, 0, 0, 0, 0, 0}}));
  ASSERT_EQ(counters.size(), 1u);
  EXPECT_EQ(Hex(Bytes(counters[0].begin() + 5, counters[0].begin() + 10)), Hex({0x01, 0x00, 0x00, 0x00, 0x00}));
  EXPECT_EQ(session_->GetConfigCounter(), 1u);
  ASSERT_EQ(session_->GetConfigReceipts().GetNumItems(), 1u);
  EXPECT_TRUE(session_->GetConfigReceipts().ContainsKey(5));
}

TEST_F(SysexZeb9MixerSessionTest, AutomaticSendingIsSuppressedWithoutTheAutoConfigOption) {
  Start(0);
  (void)TakeFrames();
  Report(5, 100);
  AdvanceBy(SysexZeb9MixerSession::kConfigSendDelayMicros);
  EXPECT_EQ(CountLog("Auto-send-config to DSP #6 was suppressed."), 1);
  const std::vector<Bytes> frames = TakeFrames();
  EXPECT_EQ(CountStartingWith(frames, kAnnounceConfig), 1u);
  EXPECT_EQ(CountStartingWith(frames, {0x1F, 0x7E, 0x10, 0x05, 0x03}), 0u);
  EXPECT_EQ(session_->GetConfigCounter(), 0u);
  EXPECT_EQ(session_->GetConfigPendingTargets().GetCount(), 0);  // forgotten, not retried
  AdvanceBy(30 * kSecond);
  EXPECT_EQ(CountLog("was suppressed"), 1);
}

TEST_F(SysexZeb9MixerSessionTest, TargetsComingOnLineWithinFourSecondsShareOneConfiguration) {
  Start(0);  // the suppression warning names every target of the one pass
  (void)TakeFrames();
  Report(5, 100);
  AdvanceBy(2 * kSecond);
  Report(6, 200);
  AdvanceBy(SysexZeb9MixerSession::kConfigSendDelayMicros);
  EXPECT_EQ(CountStartingWith(TakeFrames(), kAnnounceConfig), 1u);
  EXPECT_EQ(CountLog("Auto-send-config to DSPs #6-7 was suppressed."), 1);
  EXPECT_EQ(CountLog("was suppressed"), 1);
}

TEST_F(SysexZeb9MixerSessionTest, TargetsComingOnLineTogetherReceiveOneTargetedConfiguration) {
  Start();
  (void)TakeFrames();
  Report(5, 100);
  Report(6, 200);
  AdvanceBy(SysexZeb9MixerSession::kConfigSendDelayMicros);
  const std::vector<Bytes> frames = TakeFrames();
  EXPECT_EQ(CountStartingWith(frames, kAnnounceConfig), 1u);
  ASSERT_TRUE(HasConfig()) << "the session installs its configuration on attaching";
  // Targeted form: bitmap from byte 0, one byte, ids 5 and 6.
  const Bytes targeted = {0x1F, 0x7E, 0x31, 0x3F, 0x08, 0x00, 0x01, 0x60, 0x1F, 0x7E};
  size_t starts = 0;
  size_t counters = 0;
  for (const Bytes& frame : frames) {
    if (!StartsWith(frame, targeted) || frame.size() < 13) continue;
    starts += frame[10] == 0x10 && frame[12] == 0x03 ? 1 : 0;
    counters += frame[10] == 0x31 && frame[12] == 0x26 ? 1 : 0;
  }
  EXPECT_EQ(starts, 1u);
  EXPECT_EQ(counters, 1u);
  EXPECT_EQ(session_->GetConfigCounter(), 1u);
  EXPECT_EQ(session_->GetConfigReceipts().GetNumItems(), 2u);
}

TEST_F(SysexZeb9MixerSessionTest, BatchedConfigurationTravelsAsOneUploadToThePendingTargets) {
  struct Row {
    const char* name;
    uint32_t options;
    uint8_t fileId;
  };
  const Row rows[] = {
      {"Plain", kRavozoFlagAutoConfig | msgkit::kRavozoFlagBatchConfig, 115},
      {"Compressed", kRavozoFlagAutoConfig | msgkit::kRavozoFlagBatchConfig | msgkit::kRavozoFlagCompressConfig, 125},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Start(row.options);
    Report(5, 100);
    (void)TakeFrames();
    AdvanceBy(SysexZeb9MixerSession::kConfigSendDelayMicros);
    const std::vector<Bytes> frames = TakeFrames();
    EXPECT_EQ(CountStartingWith(frames, kAnnounceConfig), 1u);
    // The start sysex goes before the batch opens; the configuration and its counter
    // only inside the upload.
    EXPECT_EQ(CountStartingWith(frames, {0x1F, 0x7E, 0x10, 0x05, 0x03}), 1u);
    EXPECT_EQ(CountStartingWith(frames, {0x1F, 0x7E, 0x31, 0x05, 0x26}), 0u);
    EXPECT_EQ(CountStartingWith(frames, {0x1F, 0x7E, 0x31, 0x05, 0x0C, row.fileId}), 1u);
    EXPECT_EQ(CountStartingWith(frames, {0x1F, 0x7E, 0x31, 0x05, 0x0F, row.fileId}), 1u);
    EXPECT_EQ(session_->GetConfigCounter(), 1u);
    EXPECT_TRUE(session_->GetConfigReceipts().ContainsKey(5));
    EXPECT_EQ(session_->GetBatchSender().GetBatchDepth(), 0);
    server_.Cleanup();
    ref_ = msgkit::AbstractReflectSessionRef();
    session_ = nullptr;
  }
}

TEST_F(SysexZeb9MixerSessionTest, NewBootIdTakesTargetOffAndOnLineAndResends) {
  Start(0);
  (void)TakeFrames();
  Report(5, 100);
  RunAutoSend();
  Report(5, 100);  // the same boot ID again: nothing new
  AdvanceBy(SysexZeb9MixerSession::kConfigSendDelayMicros);
  EXPECT_EQ(CountStartingWith(TakeFrames(), kAnnounceConfig), 0u);
  EXPECT_EQ(CountLog("DSP #6 is now online+"), 1);

  Report(5, 101);
  EXPECT_EQ(CountLog("DSP #6 is now using boot ID 101."), 1);
  // Off and on line within the one report: it was active before, so no second "online+".
  EXPECT_EQ(CountLog("DSP #6 is now online+"), 1);
  EXPECT_TRUE(session_->IsDSPActive(5));
  AdvanceBy(SysexZeb9MixerSession::kConfigSendDelayMicros);
  EXPECT_EQ(CountStartingWith(TakeFrames(), kAnnounceConfig), 1u);
  EXPECT_EQ(CountLog("Auto-send-config to DSP #6 was suppressed."), 2);
}

TEST_F(SysexZeb9MixerSessionTest, SilentTargetGoesOfflineAndTheEngineTakesOverReporting) {
  Start();
  const uint64_t start = nowMicros_;
  HubSends(StatusReport(5, 100));
  HubSends(StatusReport(56, 300));
  ASSERT_EQ(CountLog("DSP #6 is now online+"), 1) << "status reports do not reach the session";
  EXPECT_EQ(TakeFramesStartingWith(kReportingDSPPrefix), std::vector<Bytes>({{0x1F, 0x7E, 0x31, 0x3F, 0x06, 0x05}}));
  // The engine keeps reporting; DSP 5 falls silent.
  for (uint64_t t = 5; t <= 25; t += 5) {
    AdvanceTo(start + t * kSecond - 1);
    HubSends(StatusReport(56, 300));
    if (t <= 20) {
      EXPECT_EQ(CountLog("DSP #6 is now OFFLINE"), 0) << t;
    }
  }
  AdvanceTo(start + 25 * kSecond);
  EXPECT_EQ(CountLog("DSP #6 is now OFFLINE"), 1);
  EXPECT_EQ(CountLog("zarudoduvo is now OFFLINE"), 0);
  EXPECT_FALSE(session_->IsDSPActive(5));
  EXPECT_TRUE(session_->IsDSPActive(56));
  EXPECT_EQ(session_->GetPrimaryDSP(), 56);
  EXPECT_EQ(TakeFramesStartingWith(kReportingDSPPrefix), std::vector<Bytes>({{0x1F, 0x7E, 0x31, 0x3F, 0x06, 0x38}}));
}

TEST_F(SysexZeb9MixerSessionTest, ReceiptsConfirmIgnoreOlderCountersAndResendOnMismatch) {
  Start();
  (void)TakeFrames();
  Report(5, 100);
  RunAutoSend();
  ASSERT_TRUE(HasConfig()) << "the session installs its configuration on attaching";
  ASSERT_EQ(session_->GetConfigCounter(), 1u);

  // The poll after sending announces the counter to the target: class 0x31 command 37.
  AdvanceBy(SysexZeb9MixerSession::kStatusPollMicros);
  EXPECT_EQ(TakeFramesStartingWith({0x1F, 0x7E, 0x31, 0x05, 0x25}).size(), 1u);

  HubSends(ConfigReceipt(5, 0, 7));  // an older configuration: ignored
  EXPECT_EQ(CountLog("appears not to have got the config"), 0);
  EXPECT_EQ(session_->GetConfigReceipts().GetNumItems(), 1u);

  HubSends(ConfigReceipt(5, 1, 7));  // the current one, a wrong value
  EXPECT_EQ(CountLog("DSP #6 appears not to have got the config I sent him.  I'll send it to him again in a few "
                     "moments..."),
            1);
  AdvanceBy(SysexZeb9MixerSession::kConfigSendDelayMicros);
  EXPECT_EQ(CountStartingWith(TakeFrames(), kAnnounceConfig), 1u);
  ASSERT_EQ(session_->GetConfigCounter(), 2u);

  HubSends(ConfigReceipt(5, 2, 2));  // confirmed: no more announcements
  EXPECT_TRUE(session_->GetConfigReceipts().IsEmpty());
  AdvanceBy(SysexZeb9MixerSession::kStatusPollMicros);
  const std::vector<Bytes> frames = TakeFrames();
  EXPECT_EQ(CountStartingWith(frames, {0x1F, 0x7E, 0x31, 0x05, 0x25}), 0u);
  EXPECT_GE(CountStartingWith(frames, kStatusPoll), 1u);
}

TEST_F(SysexZeb9MixerSessionTest, FlashSaveWithoutDSPsSendsNothingAndLaterSysexesFlow) {
  Start();
  (void)TakeFrames();
  ASSERT_TRUE(HasConfig()) << "the session installs its configuration on attaching";
  EXPECT_EQ(session_->SaveConfigToFlash(), -1);
  EXPECT_EQ(CountLog("Error, no DSPs enabled in the config!"), 1);
  EXPECT_EQ(CountLog("Uploading"), 0);
  EXPECT_TRUE(TakeFrames().empty());

  session_->EndFades(true);
  EXPECT_EQ(TakeFrames(), std::vector<Bytes>({{0x1F, 0x7E, 0x10, 0x3F, 0x01, 0x03}}));
}

// Whole sysexes, F0 to F7, with the checksum worked out by hand.
struct CommandRow {
  const char* name;
  std::function<void(SysexZeb9MixerSession&)> run;
  std::vector<Bytes> expected;
};

msgkit::IndexRangeSet Players(std::initializer_list<int32_t> indices) {
  msgkit::IndexRangeSet set;
  for (int32_t i : indices) EXPECT_EQ(set.AppendRange(msgkit::IndexRange(int16_t(i), int16_t(i))), 0);
  return set;
}

TEST_F(SysexZeb9MixerSessionTest, FrameCommandsReachTheHubAsExactSysexes) {
  const CommandRow rows[] = {
      {"FormatDrive", [](SysexZeb9MixerSession& s) { EXPECT_EQ(s.FormatDrive(3, 1), 0); },
       {{0xF0, 0x1F, 0x7E, 0x31, 0x3F, 0x08, 0x09, 0x01, 0x10, 0x1F, 0x7E, 0x31, 0x03, 0x16, 0x01, 0x46, 0x4F, 0x52,
         0x4D, 0x41, 0x54, 0x20, 0xF7}}},
      {"EndFadesFinishing", [](SysexZeb9MixerSession& s) { s.EndFades(true); },
       {{0xF0, 0x1F, 0x7E, 0x10, 0x3F, 0x01, 0x03, 0x10, 0xF7}}},
      {"EndFadesCancelling", [](SysexZeb9MixerSession& s) { s.EndFades(false); },
       {{0xF0, 0x1F, 0x7E, 0x10, 0x3F, 0x01, 0x02, 0x11, 0xF7}}},
      {"StopPlayersTwoAndFive", [](SysexZeb9MixerSession& s) { s.StopCueListPlayers(Players({5, 2})); },
       {{0xF0, 0x1F, 0x7E, 0x10, 0x3F, 0x0D, 0x02, 0x05, 0x00, 0xF7}}},
      {"GoPlayerOne", [](SysexZeb9MixerSession& s) { s.GoCueListPlayers(Players({1})); },
       {{0xF0, 0x1F, 0x7E, 0x11, 0x3F, 0x50, 0x01, 0x42, 0xF7}}},
      {"MoveByFive", [](SysexZeb9MixerSession& s) { s.MoveCueListPlayers(Players({0}), 5); },
       {{0xF0, 0x1F, 0x7E, 0x11, 0x3F, 0x6E, 0x05, 0x40, 0x00, 0x60, 0xF7}}},
      {"MoveBackOne", [](SysexZeb9MixerSession& s) { s.MoveCueListPlayers(Players({0}), -1); },
       {{0xF0, 0x1F, 0x7E, 0x11, 0x3F, 0x4E, 0x00, 0x45, 0xF7}}},
      {"StopAllPlayerThree", [](SysexZeb9MixerSession& s) { s.StopAllCueListPlayers(Players({3})); },
       {{0xF0, 0x1F, 0x7E, 0x10, 0x3F, 0x02, 0x03, 0x0F, 0xF7}}},
      {"RequestDriveStatusOfUnitZero", [](SysexZeb9MixerSession& s) { s.RequestDriveStatus(0); },
       {{0xF0, 0x1F, 0x7E, 0x31, 0x3F, 0x08, 0x09, 0x01, 0x02, 0x1F, 0x7E, 0x31, 0x00, 0x2E, 0x63, 0xF7}}},
      {"UnmountDrivesOfUnitZero", [](SysexZeb9MixerSession& s) { s.SetDrivesMounted(0, false); },
       {{0xF0, 0x1F, 0x7E, 0x31, 0x3F, 0x08, 0x09, 0x01, 0x02, 0x1F, 0x7E, 0x31, 0x00, 0x39, 0x58, 0xF7}}},
      {"SelectReportingDSPSeven", [](SysexZeb9MixerSession& s) { s.SelectReportingDSP(7); },
       {{0xF0, 0x1F, 0x7E, 0x31, 0x3F, 0x06, 0x07, 0x66, 0xF7}}},
      // Refused without a sysex: no unit above 56, no id outside a byte.
      {"FormatDriveOfUnitFiftySeven", [](SysexZeb9MixerSession& s) { EXPECT_EQ(s.FormatDrive(57, 1), -1); }, {}},
      {"RepairDriveOfNegativeUnit", [](SysexZeb9MixerSession& s) { EXPECT_EQ(s.RepairDrive(-1, 1), -1); }, {}},
      {"FormatDriveOfUnitAboveAByte", [](SysexZeb9MixerSession& s) { EXPECT_EQ(s.FormatDrive(259, 1), -1); }, {}},
  };
  Start();
  for (const CommandRow& row : rows) {
    SCOPED_TRACE(row.name);
    (void)TakeFrames();
    row.run(*session_);
    std::vector<std::string> got;
    for (const Bytes& frame : TakeFrames()) got.push_back(Hex(Frame(frame)));
    std::vector<std::string> want;
    for (const Bytes& bytes : row.expected) want.push_back(Hex(bytes));
    EXPECT_EQ(got, want);
  }
}

TEST_F(SysexZeb9MixerSessionTest, TimedSetCarriesWaitAndFadeTenthsInItsHeader) {
  Start();
  (void)TakeFrames();
  msgkit::ListAddressSet addresses;
  ASSERT_EQ(addresses.GetAddresses().AppendItem(
                msgkit::ControlPointAddress(msgkit::component::kInput, msgkit::component::kLevel, 3)),
            0);
  msgkit::ListValueSet values(msgkit::ControlPointValue(0.0f));
  EXPECT_EQ(session_->SetControlPointValuesWithParameters(addresses, values, 1.5f, 0.2f), 0);
  // Set command (3) with the times flag (4): wait 15 and fade 2 tenths as 14-bit words.
  size_t timed = 0;
  for (const Bytes& frame : TakeFrames()) {
    if (frame.size() >= 10 && StartsWith(frame, {0x1F, 0x7E, 0x31}) && frame[4] == 0x03) {
      EXPECT_EQ(Hex(Bytes(frame.begin() + 5, frame.begin() + 10)), Hex({0x04, 0x0F, 0x00, 0x02, 0x00}));
      ++timed;
    }
  }
  EXPECT_GE(timed, 1u);
}

TEST_F(SysexZeb9MixerSessionTest, SelectingTheCurrentReportingDSPSendsNothing) {
  Start();
  session_->SelectReportingDSP(7);
  (void)TakeFrames();
  session_->SelectReportingDSP(7);
  EXPECT_TRUE(TakeFrames().empty());
  EXPECT_EQ(session_->GetPrimaryDSP(), 7);
}

TEST_F(SysexZeb9MixerSessionTest, TargetThatGoesOfflineBeforeItsConfigurationIsDueGetsNone) {
  Start();
  (void)TakeFrames();
  Report(5, 100);
  session_->ReportFrameOffline(5);
  EXPECT_EQ(CountLog("DSP #6 is now OFFLINE"), 1);
  AdvanceBy(SysexZeb9MixerSession::kConfigSendDelayMicros);
  const std::vector<Bytes> frames = TakeFrames();
  EXPECT_EQ(CountStartingWith(frames, kAnnounceConfig), 0u);
  EXPECT_EQ(session_->GetConfigCounter(), 0u);
  // It was the reporting DSP; nobody else is heard, so reporting goes to none (127).
  EXPECT_EQ(session_->GetPrimaryDSP(), 127);
}

// A configuration sent to a target restarts its mix from the initial values: an
// automatic send (the cue server handing over its copy, a target first seen) leaves out a
// target that runs the same boot with the same configuration, or has it on its way; a
// user's send, another configuration or a rebooted target gets it.
TEST_F(SysexZeb9MixerSessionTest, AnAutomaticSendLeavesOutATargetRunningThatConfigurationAlready) {
  const auto configuration = [](size_t frames, bool autoSent) {
    msgkit::MessageRef config = msgkit_test::Config({msgkit_test::Frame(true, {})});
    for (size_t i = 1; i < frames; ++i) EXPECT_EQ(config->AppendMessage("frame", msgkit_test::Frame(true, {})), 0);
    if (autoSent) EXPECT_EQ(config->AppendBool("isautosent", true), 0);
    return config;
  };
  struct Row {
    const char* name;
    bool confirmed;       // the target confirmed the first configuration
    uint16_t bootIdThen;  // the boot ID the target reports before the second send
    size_t frames;        // the second configuration: 1 is the first one again
    bool autoSent;
    bool sent;
  };
  const Row rows[] = {
      {"SameConfigurationFromTheCueServer", true, 100, 1, true, false},
      {"SameConfigurationOnItsWay", false, 100, 1, true, false},
      {"AnotherConfiguration", true, 100, 2, true, true},
      {"TargetRebooted", true, 101, 1, true, true},
      {"TheUserSendsItAgain", true, 100, 1, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Start();
    Report(5, 100);
    ASSERT_EQ(session_->InstallConfig(configuration(1, false)), 0);
    ASSERT_EQ(session_->GetConfigCounter(), 1u);
    if (row.confirmed) {
      HubSends(ConfigReceipt(5, 1, 1));
      ASSERT_TRUE(session_->GetConfigReceipts().IsEmpty());
    }
    if (row.bootIdThen != 100) Report(5, row.bootIdThen);  // its own resend is due 4 s later
    (void)TakeFrames();
    const uint32_t counter = session_->GetConfigCounter();
    ASSERT_EQ(session_->InstallConfig(configuration(row.frames, row.autoSent)), 0);
    EXPECT_EQ(session_->GetConfigCounter(), row.sent ? counter + 1 : counter);
    EXPECT_EQ(CountStartingWith(TakeFrames(), kAnnounceConfig), row.sent ? 1u : 0u);
    EXPECT_EQ(CountLog("DSP #6 runs this config already: not sent again."), row.sent ? 0 : 1);
    server_.Cleanup();
    ref_ = msgkit::AbstractReflectSessionRef();
    session_ = nullptr;
    ClearLog();
  }
}

// The record outlives the session: a mixer daemon started again (or whose link to the hub
// came back) meets the target on the same boot and leaves its configuration, and so its
// mix, alone when the cue server hands over the same configuration.
TEST_F(SysexZeb9MixerSessionTest, ARestartedSessionLeavesATargetRunningItsConfigurationAlone) {
  msgkit_test::ScopedTemporaryFolder folder("held-configs");
  ASSERT_FALSE(folder.Path().empty());
  const std::string path = folder.Path() + "/record";
  const msgkit::MessageRef first = msgkit_test::Config({msgkit_test::Frame(true, {})});
  msgkit::MessageRef again = msgkit_test::Config({msgkit_test::Frame(true, {})});
  ASSERT_EQ(again->AppendBool("isautosent", true), 0);

  Start();
  ASSERT_EQ(session_->GetHeldConfigRecord().SetPath(path), 0);
  Report(5, 100);
  ASSERT_EQ(session_->InstallConfig(first), 0);
  HubSends(ConfigReceipt(5, 1, 1));
  server_.Cleanup();
  ref_ = msgkit::AbstractReflectSessionRef();
  session_ = nullptr;

  Start();
  ASSERT_EQ(session_->GetHeldConfigRecord().SetPath(path), 0);
  Report(5, 100);
  RunAutoSend();  // nothing known yet: the empty configuration of the new session
  ASSERT_EQ(session_->GetConfigCounter(), 1u);
  ASSERT_EQ(session_->InstallConfig(again), 0);
  EXPECT_EQ(session_->GetConfigCounter(), 1u);
  EXPECT_EQ(CountStartingWith(TakeFrames(), kAnnounceConfig), 0u);
  EXPECT_EQ(CountLog("DSP #6 runs this config already: not sent again."), 1);
}

// A target that waits for its configuration (the four seconds after its first report) is
// not subscribed yet: unconfigured, it answers every level unset and drops every write,
// so a window's fader would show a wrong level and its first move would be lost. The
// subscription follows the configuration.
TEST_F(SysexZeb9MixerSessionTest, ASubscriptionWaitsUntilItsTargetHasItsConfiguration) {
  const Bytes subscribeAtSix = {0x1F, 0x7E, 0x31, 0x05, 0x00};
  const msgkit::ControlPointAddress mute(msgkit::component::kInput, msgkit::component::kMute, 2);
  msgkit::ListAddressSet addresses;
  ASSERT_EQ(addresses.GetAddresses().AppendItem(mute), 0);
  Start();
  // Installed before any target is known: nothing goes out yet.
  ASSERT_EQ(session_->InstallConfig(msgkit_test::Config({msgkit_test::Frame(true, {})})), 0);
  ASSERT_EQ(session_->SetRoutingTarget(mute, 5), 0);
  Report(5, 100);
  (void)TakeFrames();
  ASSERT_EQ(session_->AddMixerSubscription(addresses, nullptr), 0);
  EXPECT_EQ(CountStartingWith(TakeFrames(), subscribeAtSix), 0u);

  AdvanceBy(SysexZeb9MixerSession::kConfigSendDelayMicros);
  const std::vector<Bytes> frames = TakeFrames();
  size_t counterAt = frames.size();
  size_t subscribeAt = frames.size();
  for (size_t i = 0; i < frames.size(); ++i) {
    if (StartsWith(frames[i], {0x1F, 0x7E, 0x31, 0x05, 0x26}) && counterAt == frames.size()) counterAt = i;
    if (StartsWith(frames[i], subscribeAtSix) && subscribeAt == frames.size()) subscribeAt = i;
  }
  ASSERT_LT(counterAt, frames.size()) << "no configuration sent";
  ASSERT_LT(subscribeAt, frames.size()) << "the subscription never reached the target";
  EXPECT_GT(subscribeAt, counterAt) << "subscribed before the configuration was complete";
}

// A new session (the mixer daemon restarted, or the hub came back) that the held record
// tells a target confirmed a configuration since its boot subscribes there at once: the
// target's values are good, and holding them back left every client without values for
// the four seconds of the automatic send. A target booted anew still waits.
TEST_F(SysexZeb9MixerSessionTest, ASubscriptionToATargetThatHoldsAConfigurationGoesOutAtOnce) {
  const Bytes subscribeAtSix = {0x1F, 0x7E, 0x31, 0x05, 0x00};
  const msgkit::ControlPointAddress mute(msgkit::component::kInput, msgkit::component::kMute, 2);
  msgkit::ListAddressSet addresses;
  ASSERT_EQ(addresses.GetAddresses().AppendItem(mute), 0);
  msgkit_test::ScopedTemporaryFolder folder("held-configs");
  ASSERT_FALSE(folder.Path().empty());
  const std::string path = folder.Path() + "/record";
  Start();
  ASSERT_EQ(session_->GetHeldConfigRecord().SetPath(path), 0);
  Report(5, 100);
  ASSERT_EQ(session_->InstallConfig(msgkit_test::Config({msgkit_test::Frame(true, {})})), 0);
  HubSends(ConfigReceipt(5, 1, 1));
  server_.Cleanup();
  ref_ = msgkit::AbstractReflectSessionRef();
  session_ = nullptr;

  struct Row {
    const char* name;
    uint16_t bootId;
    bool atOnce;
  };
  const Row rows[] = {{"TheBootThatConfirmed", 100, true}, {"BootedAnew", 200, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Start();
    ASSERT_EQ(session_->GetHeldConfigRecord().SetPath(path), 0);
    ASSERT_EQ(session_->SetRoutingTarget(mute, 5), 0);
    Report(5, row.bootId);
    (void)TakeFrames();
    ASSERT_EQ(session_->AddMixerSubscription(addresses, nullptr), 0);
    EXPECT_EQ(CountStartingWith(TakeFrames(), subscribeAtSix), row.atOnce ? 1u : 0u);
    server_.Cleanup();
    ref_ = msgkit::AbstractReflectSessionRef();
    session_ = nullptr;
  }
}

TEST_F(SysexZeb9MixerSessionTest, FlashSaveUploadsTheCapturedConfigurationToTheStore) {
  Start();
  ASSERT_EQ(session_->InstallConfig(msgkit_test::Config({msgkit_test::Frame(true, {})})), 0);
  (void)TakeFrames();
  ASSERT_EQ(session_->SaveConfigToFlash(), 0);
  EXPECT_EQ(CountLog("Uploading "), 1);
  EXPECT_EQ(CountLog("Unmanaged mixer config data upload failed!"), 0);
  // Only the upload to the store (device 59) leaves; the configuration sysexes for DSP 0
  // were captured into it.
  const std::vector<Bytes> frames = TakeFrames();
  ASSERT_GE(frames.size(), 2u);
  for (const Bytes& frame : frames) EXPECT_TRUE(StartsWith(frame, {0x1F, 0x7E, 0x31, 0x3B})) << Hex(frame);
  // Begin upload as file 4, its length as five 7-bit groups; the end message last.
  ASSERT_TRUE(StartsWith(frames.front(), {0x1F, 0x7E, 0x31, 0x3B, 0x0C, 0x04}));
  ASSERT_GE(frames.front().size(), 11u);
  uint32_t length = 0;
  for (int i = 4; i >= 0; --i) length = (length << 7) | frames.front()[6 + i];
  EXPECT_GT(length, 0u);
  EXPECT_EQ(CountLog("Uploading " + std::to_string(length) +
                     " bytes of unmanaged mixer config data to Zeb-9 flash storage..."),
            1);
  EXPECT_TRUE(StartsWith(frames.back(), {0x1F, 0x7E, 0x31, 0x3B, 0x0F, 0x04}));

  session_->EndFades(false);
  EXPECT_EQ(TakeFrames(), std::vector<Bytes>({{0x1F, 0x7E, 0x10, 0x3F, 0x01, 0x02}}));
}

TEST_F(SysexZeb9MixerSessionTest, FakeMetersRefreshEveryFiftyMilliseconds) {
  Start(kRavozoFlagAutoConfig | msgkit::kRavozoFlagFakeMeters);
  using msgkit::ControlPointAddress;
  namespace component = msgkit::component;
  const ControlPointAddress inputMeter(component::kInput, component::kMeter, 127);
  const ControlPointAddress auxReduction(component::kAux, component::kDynamics, component::kMeter, 7);
  msgkit::gwtest::RecordingSubscriber meters(&session_->GetLocalGateway());
  msgkit::ListAddressSet watched;
  ASSERT_EQ(watched.GetAddresses().AppendItem(inputMeter), 0);
  ASSERT_EQ(watched.GetAddresses().AppendItem(auxReduction), 0);
  ASSERT_EQ(session_->GetLocalGateway().AddMixerSubscription(watched, &meters), 0);
  Pump();
  meters.Clear();

  AdvanceBy(SysexZeb9MixerSession::kFakeMeterMicros);
  const msgkit::ControlPointValue* level = session_->GetLocalGateway().GetCachedValue(inputMeter);
  const msgkit::ControlPointValue* reduction = session_->GetLocalGateway().GetCachedValue(auxReduction);
  ASSERT_NE(level, nullptr);
  ASSERT_NE(reduction, nullptr);
  EXPECT_GE(level->GetFloat(100.0f), -90.0f);
  EXPECT_LE(level->GetFloat(100.0f), 9.0f);
  EXPECT_GE(reduction->GetFloat(100.0f), -10.0f);
  EXPECT_LE(reduction->GetFloat(100.0f), 9.0f);
  // The generator re-arms itself for the next 50 ms.
  EXPECT_EQ(session_->NextPulseTime(nowMicros_, SysexZeb9MixerSession::kNeverMicros),
            nowMicros_ + SysexZeb9MixerSession::kFakeMeterMicros);
  (void)session_->GetLocalGateway().RemoveAllMixerSubscriptions(&meters);
}

TEST_F(SysexZeb9MixerSessionTest, ConsoleControlSysexesGoToTheConsoleLogicNotToTheFrame) {
  Start();
  (void)TakeFrames();
  EXPECT_EQ(session_->GetConsoleLogic(), nullptr);  // made by the first console sysex
  // Sub-command 12, the IP alias table: emptied first, then "DESK" → 10.0.1.5.
  std::vector<uint8_t> body{0x1F, 0x7E, 0x32, 0x3E, 0x0C, 0x01};
  const std::string record = std::string("DESK        ") + "010000001005";
  body.insert(body.end(), record.begin(), record.end());
  session_->HandleControlSysex(body.data(), uint32_t(body.size()));
  ASSERT_NE(session_->GetConsoleLogic(), nullptr);
  const msgkit::String* entry = session_->GetConsoleLogic()->GetIPAliasTable().GetValuePointer("DESK        ");
  ASSERT_NE(entry, nullptr);
  EXPECT_STREQ(entry->Cstr(), "010000001005");
  EXPECT_EQ(CountLog("console-control sysex"), 0);
  EXPECT_TRUE(TakeFrames().empty());
}

// The console logic reads and sets values through the frame session's own local gateway:
// a sysex naming a module makes the cue daemon's session and the module's, never a
// session to a mixer daemon.
TEST_F(SysexZeb9MixerSessionTest, ConsoleModulesNeedNoMixerSession) {
  Start();
  std::vector<uint8_t> body{0x1F, 0x7E, 0x32, 0x3E, 0x06, 0x00};
  const std::string target = "010000001005";
  body.insert(body.end(), target.begin(), target.end());
  session_->HandleControlSysex(body.data(), uint32_t(body.size()));
  std::vector<std::string> types;
  msgkit::SessionTable::Iterator it = server_.GetSessions();
  for (msgkit::AbstractReflectSessionRef* s = it.NextValue(); s != nullptr; s = it.NextValue()) {
    if (s->GetItem() != session_) types.emplace_back((*s)->TypeName());
  }
  EXPECT_EQ(types, (std::vector<std::string>{"Automation Session", "Module Session"}));
}

TEST_F(SysexZeb9MixerSessionTest, FrameTypeReportSetsTheSystemType) {
  Start();
  session_->FrameTypeReported(3);
  const msgkit::ControlPointValue* type =
      session_->GetLocalValue(msgkit::ControlPointAddress(msgkit::component::kSystem, msgkit::component::kType));
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->GetInt32(-1), 3);
}

// A storage session that keeps the what-codes passed to it; as the monitor it owns a
// node "mixermonitor".
class RecordingSession : public msgkit::StorageReflectSession {
 public:
  explicit RecordingSession(bool monitor) : monitor_(monitor) {}
  [[nodiscard]] const char* TypeName() const override { return "RecordingSession"; }
  [[nodiscard]] int32_t OnAttachedToServer() override {
    if (StorageReflectSession::OnAttachedToServer() != 0) return -1;
    if (!monitor_) return 0;
    return StoreDataNode(msgkit::String("mixermonitor"), msgkit::ObtainMessageFromPool(), true, true, true, false,
                         nullptr);
  }
  void MessageReceivedFromSession(msgkit::AbstractReflectSession& from, const msgkit::MessageRef& msg,
                                  void*) override {
    received.push_back(msg->what);
    senders.push_back(&from);
  }
  std::vector<uint32_t> received;
  std::vector<msgkit::AbstractReflectSession*> senders;

 private:
  bool monitor_;
};

TEST_F(SysexZeb9MixerSessionTest, FrameMessagesReachOtherSessionsAndTheMonitor) {
  Start();
  const msgkit::MessageRef cues = msgkit::ObtainMessageFromPool(msgkit::MakeTypeCode("ovr4"));
  EXPECT_EQ(session_->ForwardToMixerMonitor(cues), -1);  // no monitor yet

  RecordingSession* plain = msgkit::NewObject<RecordingSession>(false);
  RecordingSession* monitor = msgkit::NewObject<RecordingSession>(true);
  ASSERT_EQ(server_.AddSessionWithSocket(msgkit::AbstractReflectSessionRef(plain), -1), 0);
  ASSERT_EQ(server_.AddSessionWithSocket(msgkit::AbstractReflectSessionRef(monitor), -1), 0);

  session_->ForwardToOtherSessions(cues);
  EXPECT_EQ(plain->received, std::vector<uint32_t>({cues->what}));
  EXPECT_EQ(monitor->received, std::vector<uint32_t>({cues->what}));
  EXPECT_EQ(plain->senders, std::vector<msgkit::AbstractReflectSession*>({session_}));

  EXPECT_EQ(session_->ForwardToMixerMonitor(cues), 0);
  EXPECT_EQ(plain->received.size(), 1u);
  EXPECT_EQ(monitor->received.size(), 2u);
}

}  // namespace
}  // namespace frame_session_test
