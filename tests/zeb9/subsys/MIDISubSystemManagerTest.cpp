// MIDISubSystemManagerTest.cpp — dispatch by class and device, management commands, time code and the log path of the simulated card.
#include "zeb9/subsys/MIDISubSystemManager.h"

#include "zeb9/subsys/EngineTestSupport.h"
#include "zeb9/subsys/MIDIParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine_test::Bytes;
using engine_test::CardFixture;
using msgkit::engine::SubsystemRecord;
using msgkit::engine::TimeCode;

using MIDISubSystemManagerTest = CardFixture;

// The reply is compared byte for byte, which pins the count byte, the classes and their order at
// once. Registering another subsystem in the fixture, or changing the order there, changes the
// expected bytes.
TEST_F(MIDISubSystemManagerTest, ListsTheClassesOfEveryRegisteredSubsystemInRegistrationOrder) {
  EXPECT_EQ(SendPayload({0x1F, 0x7E, 0x7F, 0x3F, 0x40, 0x00}), 0);
  // Class 0 gives 1 entry, the range 16 to 31 gives 16 and the last three subsystems give 3, which
  // makes the 20 in the count byte below.
  Bytes classes{0x00};
  for (uint8_t c = 16; c <= 31; ++c) classes.push_back(c);
  classes.insert(classes.end(), {37, 125, 49});
  Bytes expected{0x1F, 0x7E, 0x7F, 0x3E, 0x38, 0x40, 20};
  expected.insert(expected.end(), classes.begin(), classes.end());
  ASSERT_EQ(link.writes.size(), 1u);
  EXPECT_EQ(link.writes[0], engine_test::Framed(expected)) << frame_link_test::Hex(link.writes[0]);
}

struct DispatchCase {
  const char* name;
  Bytes framed;
  int32_t expected;
};

TEST_F(MIDISubSystemManagerTest, AnswersEachFrameSysexWithItsResultCode) {
  // BadChecksum and SkipChecksumBit carry the same 0x55 in the checksum place and differ just in
  // the device byte: 0x3F is refused with 127, 0x7F is carried out.
  const DispatchCase cases[] = {
      {"ClassWithoutSubsystem", engine_test::Framed({0x1F, 0x7E, 42, 0x3F, 0x01, 0x00}), 125},
      {"PlaceholderSubsystem", engine_test::Framed({0x1F, 0x7E, 16, 0x38, 0x01, 0x00}), 126},
      {"BadChecksum", {0xF0, 0x1F, 0x7E, 0x00, 0x3F, 0x28, 0x00, 0x55, 0xF7}, 127},
      {"SkipChecksumBit", {0xF0, 0x1F, 0x7E, 0x00, 0x7F, 0x28, 0x00, 0x55, 0xF7}, 0},  // device 63 | 0x40
      {"ThisCardByDevice59", engine_test::Framed({0x1F, 0x7E, 0x00, 0x3B, 0x28, 0x00}), 0},
      {"ManagerUnknownCommand", engine_test::Framed({0x1F, 0x7E, 0x7F, 0x3F, 0x30, 0x00}), 126},
      {"OtherCardIgnored", engine_test::Framed({0x1F, 0x7E, 0x00, 0x05, 0x28, 0x00}), -1},
  };
  for (const DispatchCase& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Send(row.framed), row.expected);
  }
  // Link input is never acknowledged.
  EXPECT_TRUE(link.Starting({0x1F, 0x7E, 0x7F, 0x3E, 0x38, 0x7F}).empty());
}

// Command 0x02 means two things here, by the class byte in front of it: sent to 0x7F it is the
// manager's disable with class 125 as data, sent to 125 it is a command of that subsystem. The
// last send shows that the 125 came from the disabled state and not from the command.
TEST_F(MIDISubSystemManagerTest, DisabledSubsystemAnswers125) {
  EXPECT_EQ(SendPayload({0x1F, 0x7E, 0x7F, 0x3F, 0x02, 0x01, 125}), 0);  // disable DSPSUB
  EXPECT_EQ(SendPayload({0x1F, 0x7E, 125, 0x3F, 0x02, 0x00}), 125);
  EXPECT_EQ(SendPayload({0x1F, 0x7E, 0x7F, 0x3F, 0x01, 0x01, 125}), 0);  // and enable it again
  EXPECT_EQ(SendPayload({0x1F, 0x7E, 125, 0x3F, 0x02, 0x00}), 0);
}

TEST_F(MIDISubSystemManagerTest, ManagerCommandsRefuseCountsTheMessageDoesNotCarry) {
  struct Row {
    const char* name;
    Bytes payload;
    int32_t expected;
  };
  // The sixth payload byte is the count of data bytes that should follow. EnableClaimsFive says 5
  // and carries 1, so it gets 124. A count that matches the data but is too small for the command,
  // such as 1 for the echo, gets 124 as well, yet a store with count 0 gets 126.
  const Row rows[] = {
      {"EnableClaimsFive", {0x1F, 0x7E, 0x7F, 0x3F, 0x01, 0x05, 0x00}, 124},
      {"TimeCodeMaskWithoutValue", {0x1F, 0x7E, 0x7F, 0x3F, 0x05, 0x00}, 124},
      {"TimeCodeMaskClaimedNotSent", {0x1F, 0x7E, 0x7F, 0x3F, 0x05, 0x01}, 124},
      {"EchoNeedsTwo", {0x1F, 0x7E, 0x7F, 0x3F, 0x07, 0x01, 0x00}, 124},
      {"OptionsNeedTwo", {0x1F, 0x7E, 0x7F, 0x3F, 0x08, 0x01, 0x05}, 124},
      {"StoreWithoutCount", {0x1F, 0x7E, 0x7F, 0x3F, 0x0B, 0x00}, 126},
      {"VersionsClaimMore", {0x1F, 0x7E, 0x7F, 0x3F, 0x43, 0x10, 0x00}, 124},
      {"OptionsTwoPresent", {0x1F, 0x7E, 0x7F, 0x3F, 0x08, 0x02, 0x05, 0x06}, 0},
      {"AcksOff", {0x1F, 0x7E, 0x7F, 0x3F, 0x04, 0x00}, 0},
      {"StatisticsOfMissingClass", {0x1F, 0x7E, 0x7F, 0x3F, 0x42, 0x01, 0x2A}, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(SendPayload(row.payload), row.expected);
  }
}

TEST_F(MIDISubSystemManagerTest, IdentityReplyOfCommand68ReachesTheLinkOnce) {
  // The two option bytes open the identity data, so they have to be set before the query.
  ASSERT_EQ(SendPayload({0x1F, 0x7E, 0x7F, 0x3F, 0x08, 0x02, 0x05, 0x06}), 0);  // option bytes
  // The result is -1 although a reply goes out, unlike command 0x45 below, which returns 0; the
  // writes on the link are what proves the answer.
  EXPECT_EQ(SendPayload({0x1F, 0x7E, 0x7F, 0x3F, 0x44, 0x00}), -1);
  const std::vector<Bytes> replies = link.Starting({0x1F, 0x7E, 0x7F, 0x3E, 0x38, 0x44});
  // The count byte 15 is made of 2 options, 1 device, 3 for 0 1 0, 4 letters, 4 zeros and 1
  // plug-in byte.
  ASSERT_EQ(replies.size(), 1u);
  // Options, device, 0 1 0, "Kalv", four zeros, no plug-in manager yet.
  EXPECT_EQ(replies[0], engine_test::Framed({0x1F, 0x7E, 0x7F, 0x3E, 0x38, 0x44, 15, 0x05, 0x06, 0x38, 0, 1, 0, 'K',
                                             'a', 'l', 'v', 0, 0, 0, 0, 0}));
  EXPECT_EQ(SendPayload({0x1F, 0x7E, 0x7F, 0x3F, 0x45, 0x00}), 0);
  EXPECT_EQ(link.Starting({0x1F, 0x7E, 0x7F, 0x3E, 0x38, 0x45}).size(), 1u);
}

// The data count is 6: the class, the four characters of 0.9e and the closing NUL. The log line
// writes the class in hexadecimal, so 37 appears there as 25.
TEST_F(MIDISubSystemManagerTest, VersionQueryRepliesWithTheVersionTextAndItsNul) {
  EXPECT_EQ(SendPayload({0x1F, 0x7E, 0x7F, 0x3F, 0x43, 0x01, 37}), 0);
  ASSERT_EQ(link.Starting({0x1F, 0x7E, 0x7F, 0x3E}).size(), 1u);
  EXPECT_EQ(link.Starting({0x1F, 0x7E, 0x7F, 0x3E})[0],
            engine_test::Framed({0x1F, 0x7E, 0x7F, 0x3E, 0x38, 0x43, 6, 37, '0', '.', '9', 'e', 0}));
  EXPECT_EQ(engine_test::CountLinesContaining("SUBSYS ID 25 'EXTSUB' version #0.9e"), 1);
}

// A subsystem that records the time codes it is handed.
struct TimeCodeProbe {
  // Must stay the first member: the handler gets a pointer to this record and casts it back to the
  // whole probe.
  SubsystemRecord head;
  std::vector<int> seconds;  // -1 for "none"
  static void OnTimeCode(SubsystemRecord* record, msgkit::engine::MIDISubSystemManager*, const TimeCode* tc) {
    auto* self = reinterpret_cast<TimeCodeProbe*>(record);
    self->seconds.push_back(tc != nullptr ? tc->seconds : -1);
  }
};

// Each code is measured against the one before it, even when that one was a jump: 20 - 10 = 10
// gives none, then 23 - 20 = 3 and 19 - 23 = -4 pass. If the jump to 20 had not moved the
// reference, 23 would count as a jump too.
TEST_F(MIDISubSystemManagerTest, TimeCodeJumpsOfMoreThanFourSecondsReachHandlersAsNone) {
  TimeCodeProbe probe;
  probe.head.timeCode = &TimeCodeProbe::OnTimeCode;
  probe.head.firstClass = probe.head.lastClass = 42;
  ASSERT_TRUE(manager.RegisterSubsystem(&probe.head, "PROBE"));
  (void)manager.EnableSubsystem(42, 1);
  // An MTC full-frame message: 0x20 is the hour byte, rate bits 01 above hour 0, followed by
  // minutes, seconds and frames.
  auto fullFrame = [this](uint8_t seconds) {
    (void)Send({0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x20, 0x00, seconds, 0x00, 0xF7});
  };
  fullFrame(10);  // from 00:00:00: a jump
  fullFrame(20);  // 10 s later: a jump
  fullFrame(23);  // 3 s: play
  fullFrame(19);  // 4 s back: still play
  EXPECT_EQ(probe.seconds, (std::vector<int>{-1, -1, 23, 19}));
  EXPECT_EQ(manager.CurrentTimeCode().seconds, 19);
}

TEST_F(MIDISubSystemManagerTest, LogLinesOver127CharactersTravelAsLengthExceeded) {
  const std::string exact(127, 'a');
  const std::string over(128, 'b');
  msgkit::engine::LogMessage("%s", exact.c_str());
  msgkit::engine::LogMessage("%s\r\n", over.c_str());
  const std::vector<Bytes> texts = link.Starting({0x1F, 0x7E, 0x00, 0x3E, 0x38, 0x01});
  ASSERT_EQ(texts.size(), 2u);
  // The 10 bytes around the text are F0, the six bytes searched for and the count at index 7, then
  // the checksum and F7. The count is one 7-bit MIDI data byte, so 127 is the longest text it can
  // state.
  EXPECT_EQ(texts[0].size(), 127u + 10);
  EXPECT_EQ(texts[0][7], 127);
  const std::string second(texts[1].begin() + 8, texts[1].end() - 2);
  EXPECT_EQ(second, "Length exceeded");
  // Both are stored in full (up to 128 characters).
  const std::vector<std::string> lines = engine_test::StoredLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], over);
}

// A subsystem whose handler hands every message it gets back to the dispatch, as a
// looped-back send or an unpacked batch would.
struct LoopingSubsystem {
  SubsystemRecord head;
  int calls = 0;
  static int32_t OnSysex(SubsystemRecord* record, msgkit::engine::MIDISubSystemManager* manager,
                         const msgkit::engine::MIDISysEx* sysex) {
    auto* self = reinterpret_cast<LoopingSubsystem*>(record);
    // Counted before the dispatch, because that call comes back into this handler before it
    // returns.
    ++self->calls;
    return manager->DispatchMidiMessage(sysex, sysex->Data(), -1, msgkit::engine::kLinkMarkerLocal);
  }
};

TEST_F(MIDISubSystemManagerTest, DispatchReenteredByHandlersStopsAtEightLevels) {
  LoopingSubsystem loop;
  loop.head.sysex = &LoopingSubsystem::OnSysex;
  loop.head.firstClass = loop.head.lastClass = 42;
  ASSERT_TRUE(manager.RegisterSubsystem(&loop.head, "LOOP"));
  (void)manager.EnableSubsystem(42, 1);
  // The send is level 1 and runs the handler, whose dispatch is level 2, and so on. The eighth
  // handler call asks for level 9, which is refused, counted as one drop and logged once; its -1
  // travels back through the handlers as the result.
  EXPECT_EQ(SendPayload({0x1F, 0x7E, 42, 0x3F, 0x01, 0x00}), -1);
  EXPECT_EQ(loop.calls, msgkit::engine::kMaxDispatchDepth);
  EXPECT_EQ(manager.DroppedForDepth(), 1u);
  EXPECT_EQ(engine_test::CountLinesContaining("dispatch nested deeper than 8 levels"), 1);
}

TEST_F(MIDISubSystemManagerTest, RepliesFromOtherCardsGoBackToTheLinkUnchanged) {
  // In a reply the byte after 0x3E tells the sending card: this card's own replies carry 0x38,
  // this one 0x05.
  const Bytes reply = engine_test::Framed({0x1F, 0x7E, 0x00, 0x3E, 0x05, 0x21, 0x00});
  EXPECT_EQ(Send(reply), -1);
  ASSERT_EQ(link.writes.size(), 1u);
  EXPECT_EQ(link.writes[0], reply);
}

TEST_F(MIDISubSystemManagerTest, SeventeenthRegistrationFails) {
  SubsystemRecord extra[16];
  int registered = 0;
  for (int i = 0; i < 16; ++i) {
    // Classes 60 to 75 overlap none that the fixture registers, so the refusals come from the full
    // table: 5 + 11 fill its 16 places and the last five calls fail.
    extra[i].firstClass = extra[i].lastClass = 60 + i;
    registered += manager.RegisterSubsystem(&extra[i], "EXTRA") ? 1 : 0;
  }
  EXPECT_EQ(registered, 11);  // five are registered already
  EXPECT_EQ(manager.SubsystemCount(), 16);
}

// A poller on class 43 whose busy answer the test sets.
struct PollProbe {
  SubsystemRecord head;
  bool busy = false;
  int polls = 0;
  static void OnPoll(SubsystemRecord* record, msgkit::engine::MIDISubSystemManager*) {
    ++reinterpret_cast<PollProbe*>(record)->polls;
  }
  static bool OnBusy(const SubsystemRecord* record) { return reinterpret_cast<const PollProbe*>(record)->busy; }
};

TEST_F(MIDISubSystemManagerTest, WorkIsDueWhileAnEnabledPollerIsBusyOrCannotTell) {
  EXPECT_FALSE(manager.HasWorkDue());  // the card's own subsystems have nothing to do
  struct Row {
    const char* name;
    bool hasBusyHandler;
    bool busy;
    bool enabled;
    bool due;
  };
  const Row rows[] = {
      {"IdlePoller", true, false, true, false},
      {"BusyPoller", true, true, true, true},
      {"PollerThatCannotTellCountsBusy", false, false, true, true},
      {"DisabledBusyPollerIsNotPolled", true, true, false, false},
  };
  PollProbe probe;
  probe.head.poll = &PollProbe::OnPoll;
  probe.head.firstClass = probe.head.lastClass = 43;
  ASSERT_TRUE(manager.RegisterSubsystem(&probe.head, "POLLPROBE"));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The record is changed after its registration and the next answer follows the change, so the
    // manager has to read the caller's record and not a copy taken at registration.
    probe.head.busy = row.hasBusyHandler ? &PollProbe::OnBusy : nullptr;
    probe.busy = row.busy;
    (void)manager.EnableSubsystem(43, row.enabled ? 1 : 0);
    EXPECT_EQ(manager.HasWorkDue(), row.due);
  }
}

// Each F1 message carries a piece number in its high four bits and a value in the low four; eight
// pieces make a round. Piece 2 holds the low part of the seconds, so i = 2 and i = 10 send 0x25
// and the other pieces carry zero.
TEST_F(MIDISubSystemManagerTest, RunningTimeCodeKeepsWorkDueUntilItsHoldDeclaresItStopped) {
  // Two rounds of quarter frames for 00:00:05:00, then nothing more.
  for (int i = 0; i < 16; ++i) (void)Send({0xF1, uint8_t((i % 8) << 4 | (i % 8 == 2 ? 5 : 0))});
  ASSERT_TRUE(manager.HasWorkDue());
  int ticks = 0;
  // The bound of 100 ends the loop if the hold does not run out, so that the check below fails
  // instead of the test hanging.
  while (manager.HasWorkDue() && ticks < 100) {
    manager.Tick();
    ++ticks;
  }
  EXPECT_GT(ticks, 0);
  EXPECT_LT(ticks, 100);
  EXPECT_EQ(manager.CurrentTimeCode().seconds, 0);  // cleared: the hold ran out
}

}  // namespace

