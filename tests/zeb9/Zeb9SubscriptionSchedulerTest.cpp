// Zeb9SubscriptionSchedulerTest.cpp — target choice, subscription moves, holds, resets and target status reports.
#include "zeb9/Zeb9SubscriptionScheduler.h"

#include "RecordingScheduler.h"
#include "controlpoints/BlockAddressSet.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/Config.h"
#include "controlpoints/IndexRangeSet.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>

namespace msgkit::testkit {
namespace {

using namespace component;

// Tests which target each control point goes to and how subscriptions follow that choice. In the
// expected numbers 254 stands for local, 255 for none, 56 for the cue engine and 64 plus the frame
// for a playback unit. Subscribing gives an address a scheduled target; a commit makes it the
// current one, updates that target's set and sends the commands. A hold puts the commit off until
// its last EndHold. RecordingScheduler collects the commands, events and deliveries, and Activate
// clears them, so it belongs before the step under test.
const A kMeter5(kInput, kMeter, 5);      // routed to DSP 5
const A kMeter6(kInput, kMeter, 6);      // routed to DSP 5
const A kClip9(kOutput, kClip, 9);       // routed to DSP 7
const A kUnrouted(kInput, kLevel, 3);    // not in the routing table: the cue engine
const A kPageSize(kPageGroup, kSize, 0); // always local

class Zeb9SubscriptionSchedulerTest : public ::testing::Test {
 protected:
  // Routes exist from the start but no target is up, so a test that expects commands has to bring
  // its targets up first.
  Zeb9SubscriptionSchedulerTest() {
    EXPECT_EQ(s.SetRoutingTarget(kMeter5, 5), 0);
    EXPECT_EQ(s.SetRoutingTarget(kMeter6, 5), 0);
    EXPECT_EQ(s.SetRoutingTarget(kClip9, 7), 0);
  }
  // Brings a target up without a reschedule and forgets what that recorded.
  void Activate(uint8_t target) {
    // An empty report is enough to make a target active. The last argument is false so that
    // addresses already waiting for it do not move.
    ASSERT_EQ(s.Report(target, {}, false), 0);
    s.ClearRecords();
  }
  // A stored system type of 0 is what makes the system virtual; with no entry it is not.
  void MakeVirtual() { ASSERT_EQ(s.SetLocalValueAt(A(kSystem, kType), ControlPointValue(int32_t(0))), 0); }

  RecordingScheduler s;
};

// ---- Target choice ----

struct TargetRow {
  const char* name;
  ControlPointAddress address;
  // Written as system type 0 or 1 before the lookup.
  bool virtualSystem;
  uint8_t expected;
};

TEST_F(Zeb9SubscriptionSchedulerTest, ChoosesTheTargetOfEachAddress) {
  // Unit 3 now plays on frame 2, so its addresses are expected at 64 + 2 = 66. Units 4 and 9 stay
  // unmapped and fall back to the cue engine.
  ASSERT_EQ(s.SetPlaybackUnitFrame(3, 2), 0);
  ASSERT_EQ(s.SetRoutingTarget(A(kFrame, kLink, 4, 1), 9), 0);
  // This route must have no effect: a Select is found to be local before the routing table is
  // asked.
  ASSERT_EQ(s.SetRoutingTarget(A(kInput, kSelect, 3), 9), 0);
  ASSERT_EQ(s.SetRoutingTarget(A(kMaster, kInput, kMute), 11), 0);
  ASSERT_EQ(s.SetRoutingTarget(A(kSystem, kLevel), 12), 0);
  // 255 is accepted as a route and means none. The lookup returns it as it stands, unlike an
  // address without a route, which gets 56.
  ASSERT_EQ(s.SetRoutingTarget(A(kAux, kLevel, 1), 255), 0);
  const TargetRow rows[] = {
      {"SelectSecondIsLocalWhateverTheRouting", A(kInput, kSelect, 3), false, 254},
      {"SelectThirdIsLocal", A(kInput, kAux, kSelect, 2), false, 254},
      {"MasterReelixOfMappedUnit", A(kMaster, kReelix, kStatus, 3), false, 66},
      {"MasterReelixOfUnmappedUnit", A(kMaster, kReelix, kStatus, 9), false, 56},
      {"MasterReelixVirtual", A(kMaster, kReelix, kStatus, 3), true, 254},
      {"MasterOtherRouted", A(kMaster, kInput, kMute), false, 11},
      {"WaitTime", A(kWaitTime, kInput, kLevel, 1), false, 254},
      {"FadeTime", A(kFadeTime, kInput, kLevel, 1), false, 254},
      {"PageGroup", A(kPageGroup, kSize, 2), false, 254},
      {"Script", A(kScript, kStatus, 0), false, 254},
      {"Server", A(kServer, kMemory), false, 254},
      {"SystemConfig", A(kSystem, kConfig), false, 254},
      {"SystemLabel", A(kSystem, kLabel, 2), false, 254},
      {"SystemType", A(kSystem, kType), false, 254},
      {"SystemOtherRouted", A(kSystem, kLevel), false, 12},
      {"FrameDriveIsPlaybackUnit", A(kFrame, kDrive, 0, 10), false, 74},
      {"FrameLowLevelIsDSP", A(kFrame, kLowLevel, 0, 12), false, 12},
      {"FrameLinkRouted", A(kFrame, kLink, 4, 1), false, 9},
      {"FrameLinkUnrouted", A(kFrame, kLink, 4, 0), false, 56},
      {"FrameLinkVirtualIsKeptFromTheSimulator", A(kFrame, kLink, 4, 1), true, 254},
      {"FrameStatusPointIsLocal", A(kFrame, kDSP, 3), false, 254},
      {"ReelixLabelLocalEvenOnHardware", A(kReelix, kLabel, 3), false, 254},
      {"ReelixEnableLocalEvenOnHardware", A(kReelix, kEnable, 3), false, 254},
      {"ReelixOfMappedUnit", A(kReelix, kDeck, kStatus, 3, 1), false, 66},
      {"ReelixOfUnmappedUnit", A(kReelix, kDeck, kStatus, 4, 1), false, 56},
      {"ReelixVirtual", A(kReelix, kDeck, kStatus, 3, 1), true, 254},
      {"DSPChecksum", A(kDSP, kChecksum, 9), false, 9},
      {"DSPTrackCount", A(kDSP, kTrack, kCount, 4), false, 4},
      {"DSPStatusLabel", A(kDSP, kStatus, kLabel, 6), false, 6},
      {"DSPChecksumVirtualIsTheEngines", A(kDSP, kChecksum, 9), true, 56},
      {"DSPTrackCountVirtualIsTheEngines", A(kDSP, kTrack, kCount, 4), true, 56},
      {"DSPStatusLabelVirtualStaysWithItsDSP", A(kDSP, kStatus, kLabel, 6), true, 6},
      {"DSPOther", A(kDSP, kMemory, 6), false, 56},
      {"ChannelPosition", A(kInput, kChannel, kPosition, 4), false, 254},
      {"ChannelLoopback", A(kOutput, kChannel, kLoopback, 1), false, 254},
      {"ChannelOther", A(kOutput, kChannel, kLevel, 1), false, 56},
      {"RoutedExactAddress", kMeter5, false, 5},
      {"UnroutedGoesToCueEngine", kUnrouted, false, 56},
      {"RoutedToNone", A(kAux, kLevel, 1), false, 255},
  };
  for (const TargetRow& row : rows) {
    SCOPED_TRACE(row.name);
    // The rows share one scheduler, so the type is written each time; otherwise a virtual row
    // would change the result of the rows after it.
    ASSERT_EQ(s.SetLocalValueAt(A(kSystem, kType), ControlPointValue(int32_t(row.virtualSystem ? 0 : 1))), 0);
    EXPECT_EQ(s.TargetForAddress(row.address), row.expected);
  }
}

TEST_F(Zeb9SubscriptionSchedulerTest, IgnoresPlaybackUnitFramesOutsideTheDSPRange) {
  // Put straight into the map, past the checked setter: 64 + 200 would wrap to 8.
  ASSERT_EQ(s.GetPlaybackUnitMap().PutValue(int16_t(3), uint8_t(200)), 0);
  EXPECT_EQ(s.TargetForAddress(A(kReelix, kDeck, kStatus, 3, 1)), 56);
  msgkit_test::LogCapture log(kLogError);
  // Frame 64 is the first one past the range and 64 + 64 would reach 128, an id that targets may
  // not have.
  EXPECT_EQ(s.SetPlaybackUnitFrame(3, 64), -1);
  EXPECT_EQ(s.SetPlaybackUnitFrame(-1, 2), -1);
  EXPECT_EQ(s.SetRoutingTarget(kMeter5, 253), -1);
  EXPECT_EQ(log.lines.size(), 3u);
  // A refused route leaves the earlier one in force.
  EXPECT_EQ(s.TargetForAddress(kMeter5), 5);
}

struct VirtualRow {
  const char* name;
  // False leaves the entry out altogether, which is not the same as a type of 0.
  bool hasType;
  ControlPointValue type;
  bool expected;
};

// An entry has to exist, and it has to give 0 when read as an Int32. Values of another type read
// as 0 as well, so true and a string both count as virtual, while Int32 one does not.
TEST_F(Zeb9SubscriptionSchedulerTest, TellsAVirtualSystemBySystemType) {
  const VirtualRow rows[] = {
      {"NoEntry", false, ControlPointValue(), false},
      {"Int32Zero", true, ControlPointValue(int32_t(0)), true},
      {"Int32One", true, ControlPointValue(int32_t(1)), false},
      {"BoolTrueIsNotAnInt32", true, ControlPointValue(true), true},
      {"String", true, ControlPointValue("frame"), true},
  };
  for (const VirtualRow& row : rows) {
    SCOPED_TRACE(row.name);
    RecordingScheduler fresh;
    if (row.hasType) {
      ASSERT_EQ(fresh.SetLocalValueAt(A(kSystem, kType), row.type), 0);
    }
    EXPECT_EQ(fresh.IsVirtualSystem(), row.expected);
  }
}

// ---- Subscribing and unsubscribing ----

TEST_F(Zeb9SubscriptionSchedulerTest, SubscribingTwiceSendsOneSubscribe) {
  Activate(56);
  ASSERT_EQ(s.Subscribe({kUnrouted}), 0);
  ASSERT_EQ(s.Subscribe({kUnrouted}), 0);
  // The second call finds the address already at its target and sends nothing. The checks below
  // hold the two records together: the current target and the set of target 56 must both name the
  // address.
  ASSERT_EQ(s.commands.size(), 1u);
  EXPECT_EQ(s.commands[0].target, 56);
  EXPECT_EQ(s.commands[0].kind, "scd1");
  EXPECT_EQ(s.commands[0].addresses, AddressList{kUnrouted});
  EXPECT_EQ(s.GetCurrentTargets().GetNumItems(), 1u);
  EXPECT_EQ(s.CurrentTargetOf(kUnrouted), 56);
  ASSERT_NE(s.GetDSPSubscriptionSet(56), nullptr);
  EXPECT_TRUE(s.GetDSPSubscriptionSet(56)->ContainsKey(kUnrouted));
}

TEST_F(Zeb9SubscriptionSchedulerTest, SubscribeThenUnsubscribeInsideAHoldSendsNothing) {
  Activate(5);
  s.BeginHold();
  ASSERT_EQ(s.Subscribe({kMeter5}), 0);
  // Inside a hold the scheduled target shows what is wanted and the current one what the frame has
  // been told, so they differ until EndHold.
  EXPECT_EQ(s.ScheduledTargetOf(kMeter5), 5);
  EXPECT_EQ(s.CurrentTargetOf(kMeter5), 255);
  ASSERT_EQ(s.Unsubscribe({kMeter5}), 0);
  ASSERT_EQ(s.EndHold(), 0);
  // The address was never current anywhere, so dropping it needs no command, and no entry may stay
  // behind in either table.
  EXPECT_TRUE(s.commands.empty());
  EXPECT_FALSE(s.GetCurrentTargets().ContainsKey(kMeter5));
  EXPECT_FALSE(s.GetDSPSubscriptionSet(5)->ContainsKey(kMeter5));
}

TEST_F(Zeb9SubscriptionSchedulerTest, UnsubscribingSendsStopAndForgetsTheAddress) {
  Activate(5);
  ASSERT_EQ(s.Subscribe({kMeter5, kMeter6}), 0);
  s.ClearRecords();
  // An address without a subscription is passed over and is no error; it must not turn up in the
  // command either.
  ASSERT_EQ(s.Unsubscribe({kMeter5, kUnrouted}), 0);  // kUnrouted was never subscribed
  ASSERT_EQ(s.commands.size(), 1u);
  EXPECT_EQ(s.commands[0].kind, "scd2");
  EXPECT_EQ(s.commands[0].target, 5);
  EXPECT_EQ(s.commands[0].addresses, AddressList{kMeter5});
  EXPECT_FALSE(s.GetCurrentTargets().ContainsKey(kMeter5));
  EXPECT_FALSE(s.GetDSPSubscriptionSet(5)->ContainsKey(kMeter5));
  EXPECT_TRUE(s.GetDSPSubscriptionSet(5)->ContainsKey(kMeter6));
  EXPECT_TRUE(s.deliveries.empty());
}

// Each row subscribes, then inside one hold unsubscribes and subscribes again: the
// address must stay subscribed where it was, and nothing goes to the frame.
struct ResubscribeRow {
  const char* name;
  ControlPointAddress address;
  // False leaves DSP 5 down, so the address waits at 255 instead of moving to 5.
  bool activateTarget;
  uint8_t expectedTarget;
};

TEST_F(Zeb9SubscriptionSchedulerTest, SubscribingAgainInsideAHoldCancelsThePendingRemoval) {
  const ResubscribeRow rows[] = {
      {"ActiveTarget", kMeter5, true, 5},
      {"InactiveTargetWaitingAtNone", kMeter5, false, 255},
      {"LocalAddress", kPageSize, false, 254},
  };
  for (const ResubscribeRow& row : rows) {
    SCOPED_TRACE(row.name);
    RecordingScheduler fresh;
    ASSERT_EQ(fresh.SetRoutingTarget(kMeter5, 5), 0);
    if (row.activateTarget) {
      ASSERT_EQ(fresh.Report(5, {}, false), 0);
    }
    ASSERT_EQ(fresh.Subscribe({row.address}), 0);
    // Drops the first subscription's own command, so that whatever is recorded afterwards comes
    // from the hold.
    fresh.ClearRecords();
    fresh.BeginHold();
    ASSERT_EQ(fresh.Unsubscribe({row.address}), 0);
    ASSERT_EQ(fresh.Subscribe({row.address}), 0);
    ASSERT_EQ(fresh.EndHold(), 0);
    // A removal that was carried out and then made good would show here as a stop and a new
    // subscribe, with a gap in the values between them.
    EXPECT_TRUE(fresh.commands.empty());
    EXPECT_EQ(fresh.CurrentTargetOf(row.address), row.expectedTarget);
    EXPECT_TRUE(fresh.GetCurrentTargets().ContainsKey(row.address));
  }
}

TEST_F(Zeb9SubscriptionSchedulerTest, InactiveTargetLeavesTheAddressAtNoneUntilItComesUp) {
  ASSERT_EQ(s.Subscribe({kMeter5}), 0);
  EXPECT_TRUE(s.commands.empty());
  // 255 marks an address that is subscribed but has no target to ask. The entry must stay in the
  // table, since that is how the report below finds it.
  EXPECT_EQ(s.CurrentTargetOf(kMeter5), 255);
  ASSERT_EQ(s.Report(5, {}, true), 0);
  ASSERT_EQ(s.commands.size(), 1u);
  EXPECT_EQ(s.commands[0].target, 5);
  EXPECT_EQ(s.commands[0].kind, "scd1");
  EXPECT_EQ(s.commands[0].addresses, AddressList{kMeter5});
  EXPECT_EQ(s.CurrentTargetOf(kMeter5), 5);
}

TEST_F(Zeb9SubscriptionSchedulerTest, TargetComingUpWithoutRescheduleSubscribesNothing) {
  ASSERT_EQ(s.Subscribe({kMeter5}), 0);
  // Being up and being used are separate: without a reschedule the address goes on waiting at 255
  // although DSP 5 is active now.
  ASSERT_EQ(s.Report(5, {}, false), 0);
  EXPECT_TRUE(s.commands.empty());
  EXPECT_EQ(s.CurrentTargetOf(kMeter5), 255);
}

TEST_F(Zeb9SubscriptionSchedulerTest, DepartedTargetUnsubscribesThereAndSubscribersLearnTheValueIsGone) {
  Activate(5);
  ASSERT_EQ(s.Subscribe({kMeter5, kMeter6}), 0);
  s.ClearRecords();
  // The stop is sent although the target is leaving, and both addresses fall back to 255 without
  // losing their entries. That lets the later report subscribe them again with no call from the
  // subscriber.
  ASSERT_EQ(s.GoAway(5), 0);
  ASSERT_EQ(s.commands.size(), 1u);
  EXPECT_EQ(s.commands[0].target, 5);
  EXPECT_EQ(s.commands[0].kind, "scd2");
  EXPECT_EQ(s.commands[0].addresses, Sorted({kMeter5, kMeter6}));
  EXPECT_EQ(s.CurrentTargetOf(kMeter5), 255);
  EXPECT_EQ(s.CurrentTargetOf(kMeter6), 255);
  for (const A& a : {kMeter5, kMeter6}) {
    // Starts as true, so an unset result can only come from the delivery.
    ControlPointValue value(true);
    ASSERT_TRUE(s.LastDelivered(a, value));
    EXPECT_EQ(value.GetType(), kValueTypeUnset);
  }
  s.ClearRecords();
  ASSERT_EQ(s.Report(5, {}, true), 0);
  ASSERT_EQ(s.commands.size(), 1u);
  EXPECT_EQ(s.commands[0].kind, "scd1");
  EXPECT_EQ(s.commands[0].addresses, Sorted({kMeter5, kMeter6}));
}

TEST_F(Zeb9SubscriptionSchedulerTest, MoveUnsubscribesBeforeItSubscribes) {
  Activate(5);
  Activate(7);
  ASSERT_EQ(s.Subscribe({kMeter5, kClip9}), 0);
  s.ClearRecords();
  // A new route moves nothing by itself. The two routes trade places first and one reschedule then
  // carries out both moves.
  ASSERT_EQ(s.SetRoutingTarget(kMeter5, 7), 0);
  ASSERT_EQ(s.SetRoutingTarget(kClip9, 5), 0);
  ASSERT_EQ(s.RequestReschedule(), 0);
  std::vector<std::string> sorted = s.events;
  // Targets may come in any order within one kind; the kinds may not mix.
  ASSERT_EQ(sorted.size(), 8u);
  // Puts the two stops, positions 1 and 2, into a fixed order; the subscribes at 5 and 6 get the
  // same treatment below. Sorting the whole list would hide a wrong order of kinds.
  std::sort(sorted.begin() + 1, sorted.begin() + 3);
  EXPECT_EQ(sorted[0], "begin");
  EXPECT_EQ(sorted[1], "scd2 5");
  EXPECT_EQ(sorted[2], "scd2 7");
  EXPECT_EQ(sorted[3], "forget");
  EXPECT_EQ(sorted[4], "forget");
  std::sort(sorted.begin() + 5, sorted.begin() + 7);
  EXPECT_EQ(sorted[5], "scd1 5");
  EXPECT_EQ(sorted[6], "scd1 7");
  EXPECT_EQ(sorted[7], "end");
  std::vector<AddressList> forgotten = s.forgotten;
  std::sort(forgotten.begin(), forgotten.end());
  std::vector<AddressList> expectedForgotten = {{kMeter5}, {kClip9}};
  std::sort(expectedForgotten.begin(), expectedForgotten.end());
  EXPECT_EQ(forgotten, expectedForgotten);
  EXPECT_TRUE(s.GetDSPSubscriptionSet(7)->ContainsKey(kMeter5));
  EXPECT_FALSE(s.GetDSPSubscriptionSet(5)->ContainsKey(kMeter5));
  EXPECT_TRUE(s.GetDSPSubscriptionSet(5)->ContainsKey(kClip9));
}

TEST_F(Zeb9SubscriptionSchedulerTest, HoldGroupsEveryChangeIntoOneCommandPerTarget) {
  Activate(5);
  Activate(7);
  // Holds nest by count. The first EndHold takes it from 2 to 1 and commits nothing, so the
  // subscription after it still joins the group. Three subscriptions end as two commands, one for
  // each target.
  s.BeginHold();
  s.BeginHold();
  ASSERT_EQ(s.Subscribe({kMeter5}), 0);
  ASSERT_EQ(s.Subscribe({kClip9}), 0);
  ASSERT_EQ(s.EndHold(), 0);
  ASSERT_EQ(s.Subscribe({kMeter6}), 0);
  EXPECT_TRUE(s.events.empty());
  ASSERT_EQ(s.EndHold(), 0);
  ASSERT_EQ(s.commands.size(), 2u);
  std::sort(s.commands.begin(), s.commands.end(),
            [](const SentCommand& a, const SentCommand& b) { return a.target < b.target; });
  EXPECT_EQ(s.commands[0].target, 5);
  EXPECT_EQ(s.commands[0].addresses, Sorted({kMeter5, kMeter6}));
  EXPECT_EQ(s.commands[1].target, 7);
  EXPECT_EQ(s.commands[1].addresses, AddressList{kClip9});
}

TEST_F(Zeb9SubscriptionSchedulerTest, RescheduleAskedForInsideAHoldRunsOnceAtItsEnd) {
  ASSERT_EQ(s.Subscribe({kMeter5, kClip9}), 0);
  s.BeginHold();
  // The reschedule is only noted while the hold is open, so two reports lead to one pass over the
  // addresses at the end.
  ASSERT_EQ(s.Report(5, {}, true), 0);
  ASSERT_EQ(s.Report(7, {}, true), 0);
  EXPECT_EQ(s.CurrentTargetOf(kMeter5), 255);
  EXPECT_TRUE(s.commands.empty());
  ASSERT_EQ(s.EndHold(), 0);
  ASSERT_EQ(s.commands.size(), 2u);
  EXPECT_EQ(s.CurrentTargetOf(kMeter5), 5);
  EXPECT_EQ(s.CurrentTargetOf(kClip9), 7);
  s.ClearRecords();
  // The request was used up: a later hold has nothing to do.
  s.BeginHold();
  ASSERT_EQ(s.EndHold(), 0);
  EXPECT_TRUE(s.events.empty());
}

TEST_F(Zeb9SubscriptionSchedulerTest, RefusesEndHoldWithoutABegin) {
  msgkit_test::LogCapture log(kLogError);
  EXPECT_EQ(s.EndHold(), -1);
  // The count must not drop to -1: the next BeginHold would then bring it to 0, and changes would
  // be committed at once instead of being held.
  EXPECT_EQ(s.GetHoldCount(), 0);
  EXPECT_EQ(log.lines.size(), 1u);
  s.BeginHold();
  ASSERT_EQ(s.Subscribe({kMeter5}), 0);
  // DSP 5 is down in this test, so the scheduled target is 255; with an active DSP 5 it would be
  // 5.
  EXPECT_EQ(s.ScheduledTargetOf(kMeter5), 255);  // a hold still works after the refusal
}

TEST_F(Zeb9SubscriptionSchedulerTest, NoneTurnsIntoTheCueEngineOnlyWhereTheRoutingSaysNone) {
  const A routedToNone(kAux, kLevel, 1);
  ASSERT_EQ(s.SetRoutingTarget(routedToNone, 255), 0);
  ASSERT_EQ(s.Subscribe({routedToNone, kMeter5}), 0);
  EXPECT_TRUE(s.commands.empty());
  // Both addresses stand at 255, for different reasons. With the cue engine up, the one routed to
  // none takes it as the default target, while the one routed to DSP 5 has to wait for DSP 5.
  ASSERT_EQ(s.Report(56, {}, true), 0);
  ASSERT_EQ(s.commands.size(), 1u);
  EXPECT_EQ(s.commands[0].target, 56);
  EXPECT_EQ(s.commands[0].addresses, AddressList{routedToNone});
  EXPECT_EQ(s.CurrentTargetOf(kMeter5), 255);  // DSP 5 is still down
  EXPECT_EQ(s.DefaultTarget(), 56);
}

TEST_F(Zeb9SubscriptionSchedulerTest, FailedCommandStillCommitsAndReportsTheFailure) {
  Activate(5);
  s.sendResult = -1;
  // The failure reaches the caller, but the current target and the target's set change as they
  // would after a command that went out, so the two still agree with each other.
  EXPECT_EQ(s.Subscribe({kMeter5}), -1);
  EXPECT_EQ(s.CurrentTargetOf(kMeter5), 5);
  EXPECT_TRUE(s.GetDSPSubscriptionSet(5)->ContainsKey(kMeter5));
}

TEST_F(Zeb9SubscriptionSchedulerTest, RefusesASetTooLargeToWalk) {
  // The block spans 2048 by 2048 indices, 4,194,304 addresses. It is refused as a whole, before a
  // single entry is made.
  const BlockAddressSet huge(A(kInput, kMeter, 0, 0), A(kInput, kMeter, 2047, 2047));
  msgkit_test::LogCapture log(kLogError);
  EXPECT_EQ(s.AddSubscriptions(huge), -1);
  EXPECT_EQ(s.GetCurrentTargets().GetNumItems(), 0u);
}

// ---- Local addresses ----

struct DefaultRow {
  const char* name;
  ControlPointAddress address;
  ControlPointValue expected;
};

// When nothing is stored, the answer depends on the kind of address: the two Reelix paths have
// texts of their own, other Reelix points give false, a page group's size gives 1 and its other
// points 0. An address of another kind is answered by whether it holds a label.
TEST_F(Zeb9SubscriptionSchedulerTest, AnswersALocalSubscriptionAtOnceWithADefault) {
  MakeVirtual();  // Reelix addresses are local only then
  const DefaultRow rows[] = {
      {"ReelixMediaPath", A(kReelix, kMedia, kPath), ControlPointValue(kDefaultReelixMediaPath)},
      {"ReelixRecordingPath", A(kReelix, kRecording, kPath), ControlPointValue("/mnt/*/tapxaudio")},
      {"ReelixOther", A(kReelix, kDeck, kStatus, 0, 1), ControlPointValue(false)},
      {"ReelixLabel", A(kReelix, kLabel, 2), ControlPointValue(false)},
      {"PageGroupSize", A(kPageGroup, kSize, 1), ControlPointValue(int32_t(1))},
      {"PageGroupOther", A(kPageGroup, kLabel, 1), ControlPointValue(int32_t(0))},
      {"ScriptLabel", A(kScript, kLabel, 0), ControlPointValue("")},
      {"ScriptCommand", A(kScript, kCommand, 0), ControlPointValue("")},
      {"ScriptStatus", A(kScript, kStatus, 0), ControlPointValue(int32_t(0))},
      {"ScriptOther", A(kScript, kEnable, 0), ControlPointValue(false)},
      {"OtherWithLabel", A(kSystem, kLabel, 3), ControlPointValue("")},
      {"OtherWithoutLabel", A(kInput, kSelect, 3), ControlPointValue(false)},
  };
  EXPECT_EQ(std::string(kDefaultReelixMediaPath), "/tmp/supportfiles:/mnt/*/tapxaudio:/tmp/flashfiles:/tapxaudio");
  for (const DefaultRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Without this, a row could pass on a delivery left over from an earlier one.
    s.ClearRecords();
    ASSERT_EQ(s.Subscribe({row.address}), 0);
    ControlPointValue delivered;
    ASSERT_TRUE(s.LastDelivered(row.address, delivered));
    EXPECT_EQ(delivered, row.expected);
    EXPECT_TRUE(s.commands.empty());
    EXPECT_EQ(s.CurrentTargetOf(row.address), 254);
    EXPECT_EQ(s.GetLocalValue(row.address), nullptr);  // the default is not stored
  }
}

TEST_F(Zeb9SubscriptionSchedulerTest, AnswersALocalSubscriptionWithTheStoredValue) {
  ASSERT_EQ(s.SetLocalValueAt(kPageSize, ControlPointValue(int32_t(4))), 0);
  s.ClearRecords();
  ASSERT_EQ(s.Subscribe({kPageSize, kMeter5}), 0);
  // The meter is not local and DSP 5 is down, so the delivery has the page size alone; the meter
  // gets no made-up value.
  ASSERT_EQ(s.deliveries.size(), 1u);
  ASSERT_EQ(s.deliveries[0].size(), 1u);
  EXPECT_EQ(s.deliveries[0][0].first, kPageSize);
  EXPECT_EQ(s.deliveries[0][0].second, ControlPointValue(int32_t(4)));
}

TEST_F(Zeb9SubscriptionSchedulerTest, AnswersACrosspointTimeSubscriptionFromItsTable) {
  // This fixture does not size the time tables. With 4 by 8 cells, bus 1 and output 6 have one,
  // and the answer comes from there.
  ASSERT_EQ(s.GetBusOutputTimeTable().Resize(4, 8), 0);
  const A time = Make({kWaitTime, kBus, kOutput, kLevel, 1, 6});
  ASSERT_EQ(s.SetLocalValueAt(time, ControlPointValue(int32_t(300))), 0);
  s.ClearRecords();
  ASSERT_EQ(s.Subscribe({time}), 0);
  ControlPointValue delivered;
  ASSERT_TRUE(s.LastDelivered(time, delivered));
  EXPECT_EQ(delivered, ControlPointValue(int32_t(300)));
}

TEST_F(Zeb9SubscriptionSchedulerTest, PlaybackUnitAddressesGoToTheirUnit) {
  const A deck(kReelix, kDeck, kStatus, 3, 1);
  const A drive(kFrame, kDrive, 0, 2);
  // The two addresses reach 66 by different ways: the deck through the unit map, unit 3 to frame
  // 2, and the drive through its own last index, 64 + 2. One target means one command.
  ASSERT_EQ(s.SetPlaybackUnitFrame(3, 2), 0);
  Activate(66);
  ASSERT_EQ(s.Subscribe({deck, drive}), 0);
  ASSERT_EQ(s.commands.size(), 1u);
  EXPECT_EQ(s.commands[0].target, 66);
  EXPECT_EQ(s.commands[0].addresses, Sorted({deck, drive}));
}

TEST_F(Zeb9SubscriptionSchedulerTest, BecomingVirtualMakesReelixAddressesLocalAtResubscription) {
  const A deck(kReelix, kDeck, kStatus, 3, 1);
  const A master(kMaster, kReelix, kDeck, kStatus, 3);
  ASSERT_EQ(s.SetPlaybackUnitFrame(3, 2), 0);
  Activate(66);
  ASSERT_EQ(s.Subscribe({deck, master}), 0);
  EXPECT_EQ(s.CurrentTargetOf(deck), 66);
  EXPECT_EQ(s.CurrentTargetOf(master), 66);
  MakeVirtual();
  s.ClearRecords();
  // On hardware both addresses belong to unit 3's target. Resubscribing works their targets out
  // afresh, and in a virtual system that is local. The clear is therefore the one command sent,
  // and the deck is answered at once with its default.
  ASSERT_EQ(s.ResubscribeAll(), 0);
  ASSERT_EQ(s.commands.size(), 1u);
  EXPECT_EQ(s.commands[0].kind, "scd0");
  EXPECT_EQ(s.CurrentTargetOf(deck), 254);
  EXPECT_EQ(s.CurrentTargetOf(master), 254);
  ControlPointValue delivered;
  ASSERT_TRUE(s.LastDelivered(deck, delivered));
  EXPECT_EQ(delivered, ControlPointValue(false));
  EXPECT_EQ(s.GetDSPSubscriptionSet(66)->GetNumItems(), 0u);
}

// ---- Reset and resubscription ----

TEST_F(Zeb9SubscriptionSchedulerTest, ResetSendsOneClearAllAndKeepsTargetsActive) {
  Activate(5);
  ASSERT_EQ(s.Subscribe({kMeter5, kPageSize}), 0);
  s.ClearRecords();
  // One command without addresses stands in for a stop to each target. What the frame was told is
  // forgotten, but not which targets are up: DSP 5 keeps a set, now empty, and can be subscribed
  // to again.
  ASSERT_EQ(s.ResetSubscriptions(), 0);
  ASSERT_EQ(s.commands.size(), 1u);
  EXPECT_EQ(s.commands[0].target, 63);
  EXPECT_EQ(s.commands[0].kind, "scd0");
  EXPECT_TRUE(s.commands[0].addresses.empty());
  EXPECT_EQ(s.GetCurrentTargets().GetNumItems(), 0u);
  EXPECT_TRUE(s.IsDSPActive(5));
  EXPECT_EQ(s.GetDSPSubscriptionSet(5)->GetNumItems(), 0u);
}

TEST_F(Zeb9SubscriptionSchedulerTest, ResubscribeAllSchedulesAgainAgainstTheNewRouting) {
  Activate(5);
  Activate(7);
  ASSERT_EQ(s.SetLocalValueAt(kPageSize, ControlPointValue(int32_t(2))), 0);
  ASSERT_EQ(s.Subscribe({kMeter5, kPageSize}), 0);
  s.ClearRecords();
  // The meter's route changes from DSP 5 to DSP 7 while it is still subscribed at DSP 5.
  s.ClearRouting();
  ASSERT_EQ(s.SetRoutingTarget(kMeter5, 7), 0);
  ASSERT_EQ(s.ResubscribeAll(), 0);
  ASSERT_EQ(s.commands.size(), 2u);
  // The clear has to come first, since it would wipe out a subscription sent before it. It also
  // removes the one at DSP 5, so no separate stop goes there.
  EXPECT_EQ(s.commands[0].kind, "scd0");
  EXPECT_EQ(s.commands[0].target, 63);
  EXPECT_EQ(s.commands[1].kind, "scd1");
  EXPECT_EQ(s.commands[1].target, 7);
  EXPECT_EQ(s.commands[1].addresses, AddressList{kMeter5});
  ControlPointValue page;
  // Local addresses are answered again as well, with the stored 2 and not the default of 1.
  ASSERT_TRUE(s.LastDelivered(kPageSize, page));
  EXPECT_EQ(page, ControlPointValue(int32_t(2)));
  EXPECT_EQ(s.CurrentTargetOf(kMeter5), 7);
  EXPECT_EQ(s.GetDSPSubscriptionSet(5)->GetNumItems(), 0u);
}

// ---- Target activity and status reports ----

TEST_F(Zeb9SubscriptionSchedulerTest, RefusesTargetIdsOfTheSchedulersOwnRange) {
  for (const uint8_t id : {uint8_t(128), uint8_t(200), uint8_t(255)}) {
    SCOPED_TRACE(int(id));
    msgkit_test::LogCapture log(kLogError);
    // The report carries words, so a refusal that came too late would leave status points behind;
    // the checks below want no event and an empty table. Going away is refused in the same way,
    // which makes two log lines for each id.
    EXPECT_EQ(s.Report(id, {1, 2, 3}), -1);
    EXPECT_EQ(s.GoAway(id), -1);
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_NE(log.lines[0].find("Zeb9SubscriptionScheduler::SetDSPActive(): Invalid DSP ID " + std::to_string(id) +
                                "!?"),
              std::string::npos);
    EXPECT_FALSE(s.IsDSPActive(id));
    EXPECT_TRUE(s.events.empty());
    EXPECT_EQ(s.GetLocalValueTable().GetNumItems(), 0u);
  }
}

struct StatusRow {
  ControlPointAddress address;
  ControlPointValue expected;
};

TEST_F(Zeb9SubscriptionSchedulerTest, TurnsAStatusReportIntoStatusPoints) {
  // Words 2 and 3 carry nothing; the 18th word is beyond the report's points.
  ASSERT_EQ(s.Report(3, {1250, 50, 999, 999, 7, 300, 41, 43, 5, 12, 100, 3, 15, 0xBEEF, 7, 42, 9, 1234}), 0);
  const StatusRow rows[] = {
      {A(kFrame, kEnable, 3), ControlPointValue(true)},
      {A(kMaster, kFrame, kEnable), ControlPointValue(true)},  // counts the enabled targets
      {A(kFrame, kDSP, 3), ControlPointValue(12.5f)},
      {A(kFrame, kMemory, 3), ControlPointValue(0.5f)},
      {A(kFrame, kControlLag, 3), ControlPointValue(7.0f)},
      {A(kFrame, kMixPoints, 3), ControlPointValue(int32_t(300))},
      {A(kFrame, kTemperature, 3, 0), ControlPointValue(41.0f)},
      {A(kFrame, kTemperature, 3, 1), ControlPointValue(43.0f)},
      {A(kFrame, kVoltage, 3, 0), ControlPointValue(5.0f)},
      {A(kFrame, kVoltage, 3, 1), ControlPointValue(12.0f)},
      {A(kFrame, kVoltage, 3, 2), ControlPointValue(-100.0f)},
      {A(kFrame, kVoltage, 3, 3), ControlPointValue(3.0f)},
      {A(kFrame, kVoltage, 3, 4), ControlPointValue(15.0f)},
      {A(kFrame, kChecksum, 3, 0), ControlPointValue(int32_t(48879))},
      {A(kFrame, kChecksum, 3, 1), ControlPointValue(int32_t(7))},
      {A(kFrame, kID, 3), ControlPointValue(int32_t(42))},
      {A(kFrame, kSubscription, kCount, 3), ControlPointValue(int32_t(9))},
  };
  // Fifteen points come from the words and two more are Enable and its Master. The exact count
  // shows that the unused words stored nothing.
  EXPECT_EQ(s.GetLocalValueTable().GetNumItems(), std::size(rows));
  for (const StatusRow& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.address));
    const ControlPointValue* stored = s.GetLocalValue(row.address);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(*stored, row.expected);
    ControlPointValue delivered;
    ASSERT_TRUE(s.LastDelivered(row.address, delivered));
    EXPECT_EQ(delivered, row.expected);
  }
}

TEST_F(Zeb9SubscriptionSchedulerTest, ShortReportSetsOnlyTheWordsItHas) {
  // Two words give two points, 250 / 100 = 2.5 and 75 / 100 = 0.75. The third is one of the unused
  // ones, so its 9 goes nowhere, and no point is set for words that did not come.
  ASSERT_EQ(s.Report(3, {250, 75, 9}), 0);
  EXPECT_EQ(s.GetLocalValueTable().GetNumItems(), 4u);  // Enable, its Master, DSP and Memory
  EXPECT_EQ(*s.GetLocalValue(A(kFrame, kDSP, 3)), ControlPointValue(2.5f));
  EXPECT_EQ(*s.GetLocalValue(A(kFrame, kMemory, 3)), ControlPointValue(0.75f));
}

TEST_F(Zeb9SubscriptionSchedulerTest, DepartedTargetStatusPointsTurnFalseButIdAndCountStay) {
  ASSERT_EQ(s.Report(3, {1250, 50, 0, 0, 7, 300, 41, 43, 5, 12, 100, 3, 15, 1, 7, 42, 9}), 0);
  s.ClearRecords();
  ASSERT_EQ(s.GoAway(3), 0);
  const A turnedOff[] = {
      A(kFrame, kEnable, 3),         A(kFrame, kDSP, 3),           A(kFrame, kMemory, 3),
      A(kFrame, kControlLag, 3),     A(kFrame, kMixPoints, 3),     A(kFrame, kTemperature, 3, 0),
      A(kFrame, kTemperature, 3, 1), A(kFrame, kVoltage, 3, 0),    A(kFrame, kVoltage, 3, 1),
      A(kFrame, kVoltage, 3, 2),     A(kFrame, kVoltage, 3, 3),    A(kFrame, kVoltage, 3, 4),
      A(kFrame, kChecksum, 3, 0),    A(kFrame, kChecksum, 3, 1),
  };
  for (const A& a : turnedOff) {
    SCOPED_TRACE(::testing::PrintToString(a));
    // The points turn to a Bool false whatever type they had, and they stay in the table, so a
    // reader can tell a target that left from one that never reported.
    EXPECT_EQ(*s.GetLocalValue(a), ControlPointValue(false));
  }
  EXPECT_EQ(*s.GetLocalValue(A(kFrame, kID, 3)), ControlPointValue(int32_t(42)));
  EXPECT_EQ(*s.GetLocalValue(A(kFrame, kSubscription, kCount, 3)), ControlPointValue(int32_t(9)));
  EXPECT_FALSE(s.IsDSPActive(3));
  // A target that is down has no set at all, while a reset leaves an active one with an empty set.
  EXPECT_EQ(s.GetDSPSubscriptionSet(3), nullptr);
}

// A virtual system's simulator (DSP 56) plays every configured DSP: its status report is
// what the rows of those DSPs show (a DSP that reports itself keeps its own), and they go
// off with it.
TEST_F(Zeb9SubscriptionSchedulerTest, SimulatorStatusStandsForEveryConfiguredDSPOfAVirtualSystem) {
  MakeVirtual();
  ConfigRef config(NewObject<Config>());
  ASSERT_TRUE(config);
  IndexRangeSet frames;
  // The range takes in its last index: DSPs 0, 1 and 2 are configured, and the rows below expect
  // DSP 2 to be played.
  ASSERT_EQ(frames.AppendRange(IndexRange(0, 2)), 0);
  ASSERT_EQ(config->PutSingleMapping(A(kFrame), frames), 0);
  ASSERT_EQ(s.SetLocalValueAt(A(kSystem, kConfig), ControlPointValue(config)), 0);
  // 7000 / 100 = 70.0 and 10 / 100 = 0.1 must outlast the simulator's report, which comes later
  // and names other values.
  ASSERT_EQ(s.Report(1, {7000, 10, 2, 2}), 0);  // DSP 1 is a card of its own
  // Here words 2 and 3 do count: 0 and 3 become the two Link points of a played DSP. The shared
  // words are copied to DSPs 0 and 2, so 40 shows as 0.4 on both and 5 in word 10 as -5.0.
  // Checksums 77 and 5, ID 900 and count 4 are stored for 56 alone.
  ASSERT_EQ(s.Report(56, {0, 40, 0, 3, 12, 0, 0, 0, 0, 0, 5, 0, 0, 77, 5, 900, 4}), 0);
  const StatusRow rows[] = {
      {A(kFrame, kEnable, 0), ControlPointValue(true)},
      {A(kFrame, kDSP, 0), ControlPointValue(0.0f)},
      {A(kFrame, kMemory, 0), ControlPointValue(0.4f)},
      {A(kFrame, kLink, 0, 0), ControlPointValue(int32_t(0))},
      {A(kFrame, kLink, 0, 1), ControlPointValue(int32_t(3))},
      {A(kFrame, kControlLag, 0), ControlPointValue(12.0f)},
      {A(kFrame, kMixPoints, 0), ControlPointValue(int32_t(0))},
      {A(kFrame, kTemperature, 0, 1), ControlPointValue(0.0f)},
      {A(kFrame, kVoltage, 0, 2), ControlPointValue(-5.0f)},
      {A(kFrame, kSubscription, kCount, 56), ControlPointValue(int32_t(4))},
      {A(kFrame, kID, 56), ControlPointValue(int32_t(900))},
      {A(kFrame, kChecksum, 56, 0), ControlPointValue(int32_t(77))},
      {A(kFrame, kMemory, 2), ControlPointValue(0.4f)},
      {A(kFrame, kControlLag, 2), ControlPointValue(12.0f)},
      {A(kFrame, kDSP, 1), ControlPointValue(70.0f)},  // its own report
      {A(kFrame, kMemory, 1), ControlPointValue(0.1f)},
      {A(kFrame, kMemory, 56), ControlPointValue(0.4f)},
  };
  for (const StatusRow& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.address));
    const ControlPointValue* stored = s.GetLocalValue(row.address);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(*stored, row.expected);
  }
  EXPECT_EQ(s.GetLocalValue(A(kFrame, kLink, 1, 0)), nullptr);  // a real DSP reports its lights itself
  EXPECT_EQ(s.GetLocalValue(A(kFrame, kLink, 56, 0)), nullptr);
  // What names a processor and its holdings stays with the simulator: the cue server sends
  // the project to every Frame ID it sees, and a played DSP would never confirm it.
  for (int16_t dsp : {0, 2}) {
    SCOPED_TRACE(dsp);
    EXPECT_EQ(s.GetLocalValue(A(kFrame, kID, dsp)), nullptr);
    EXPECT_EQ(s.GetLocalValue(A(kFrame, kChecksum, dsp, 0)), nullptr);
    EXPECT_EQ(s.GetLocalValue(A(kFrame, kSubscription, kCount, dsp)), nullptr);
  }

  // The played DSPs have no life of their own and turn false with the simulator. DSP 1 reported
  // itself, so its 70.0 stays.
  ASSERT_EQ(s.GoAway(56), 0);
  EXPECT_EQ(*s.GetLocalValue(A(kFrame, kEnable, 0)), ControlPointValue(false));
  EXPECT_EQ(*s.GetLocalValue(A(kFrame, kMemory, 2)), ControlPointValue(false));
  EXPECT_EQ(*s.GetLocalValue(A(kFrame, kDSP, 1)), ControlPointValue(70.0f));
}

struct UnitEnableStep {
  const char* name;
  // Each step works on the state the ones before it left behind, so their order is part of the
  // test.
  std::function<void(RecordingScheduler&)> act;
  bool unit3;  // on frame 2: target 66
  bool unit4;  // on frame 5: target 69
};

TEST_F(Zeb9SubscriptionSchedulerTest, PlaybackUnitEnableFollowsTheTargetThatPlaysIt) {
  // Unit 3 maps to target 64 + 2 = 66 and unit 4 to 64 + 5 = 69. A report from DSP 2 on the same
  // frame is not a report from unit 3, so it must leave the unit's state alone.
  ASSERT_EQ(s.SetPlaybackUnitFrame(3, 2), 0);
  ASSERT_EQ(s.SetPlaybackUnitFrame(4, 5), 0);
  ASSERT_EQ(s.Subscribe({A(kReelix, kEnable, 3)}), 0);
  const UnitEnableStep steps[] = {
      {"ConfiguredWhileNoUnitAnswers", [](RecordingScheduler& r) { ASSERT_EQ(r.RefreshPlaybackUnitEnables(), 0); },
       false, false},
      {"Unit3Answers", [](RecordingScheduler& r) { ASSERT_EQ(r.Report(66, {}, false), 0); }, true, false},
      {"ADSPOfTheSameFrameChangesNothing", [](RecordingScheduler& r) { ASSERT_EQ(r.Report(2, {}, false), 0); }, true,
       false},
      {"Unit4Answers", [](RecordingScheduler& r) { ASSERT_EQ(r.Report(69, {}, false), 0); }, true, true},
      {"Unit3GoesAway", [](RecordingScheduler& r) { ASSERT_EQ(r.GoAway(66), 0); }, false, true},
      {"VirtualWithoutEngine",
       [](RecordingScheduler& r) {
         ASSERT_EQ(r.SetLocalValueAt(A(kSystem, kType), ControlPointValue(int32_t(0))), 0);
         // Once the system is virtual, the cue engine plays the units. Target 69 is still up, yet
         // unit 4 turns off until 56 answers.
         ASSERT_EQ(r.RefreshPlaybackUnitEnables(), 0);
       },
       false, false},
      {"VirtualEngineAnswers", [](RecordingScheduler& r) { ASSERT_EQ(r.Report(56, {}, false), 0); }, true, true},
      {"UnitsLeaveTheConfiguration",
       [](RecordingScheduler& r) {
         r.ClearRouting();
         // The engine is still up here. The units turn off because clearing the routing takes
         // their frames out of the map as well.
         ASSERT_EQ(r.RefreshPlaybackUnitEnables(), 0);
       },
       false, false},
  };
  for (const UnitEnableStep& step : steps) {
    SCOPED_TRACE(step.name);
    // Keeps the deliveries of one step at a time, so after the loop they are those of the last
    // step.
    s.ClearRecords();
    step.act(s);
    const ControlPointValue* unit3 = s.GetLocalValue(A(kReelix, kEnable, 3));
    const ControlPointValue* unit4 = s.GetLocalValue(A(kReelix, kEnable, 4));
    // Both entries must exist from the first step on, even after the units have left the
    // configuration: off is stored as false and not as a missing value.
    ASSERT_TRUE(unit3 != nullptr && unit4 != nullptr);
    EXPECT_EQ(*unit3, ControlPointValue(step.unit3));
    EXPECT_EQ(*unit4, ControlPointValue(step.unit4));
  }
  // The subscriber heard unit 3's last change.
  bool heard = false;
  for (const ValuePairs& delivery : s.deliveries) {
    for (const auto& [address, value] : delivery) heard = heard || address == A(kReelix, kEnable, 3);
  }
  EXPECT_TRUE(heard);
}

TEST_F(Zeb9SubscriptionSchedulerTest, PlaybackUnitOnAFrameOutsideTheDSPRangeIsOff) {
  // Put straight into the map, past the checked setter: 64 + 200 would wrap to 8.
  ASSERT_EQ(s.GetPlaybackUnitMap().PutValue(int16_t(5), uint8_t(200)), 0);
  // DSP 8 is up on purpose. A sum of 264 cut to eight bits would be 8, and unit 5 would then look
  // as if its target answered.
  ASSERT_EQ(s.Report(8, {}, false), 0);
  ASSERT_EQ(s.RefreshPlaybackUnitEnables(), 0);
  const ControlPointValue* enable = s.GetLocalValue(A(kReelix, kEnable, 5));
  ASSERT_NE(enable, nullptr);
  EXPECT_EQ(*enable, ControlPointValue(false));
}

TEST_F(Zeb9SubscriptionSchedulerTest, InactiveTargetGoingAwayChangesNoStatusPoint) {
  // A target that was never up may be reported gone. The call succeeds, and no false values are
  // written for points that never existed.
  ASSERT_EQ(s.GoAway(4), 0);
  EXPECT_EQ(s.GetLocalValueTable().GetNumItems(), 0u);
  EXPECT_TRUE(s.deliveries.empty());
}

TEST_F(Zeb9SubscriptionSchedulerTest, RebootedTargetIsSubscribedAgain) {
  // A new boot ID: the target goes away and comes back in one breath.
  Activate(5);
  ASSERT_EQ(s.Subscribe({kMeter5}), 0);
  s.ClearRecords();
  ASSERT_EQ(s.GoAway(5, true), 0);
  ASSERT_EQ(s.Report(5, {}, true), 0);
  // The stop is not left out although the target is back at once. Without the departure, DSP 5
  // would still count as subscribed and the restarted target would never be asked again.
  ASSERT_EQ(s.commands.size(), 2u);
  EXPECT_EQ(s.commands[0].kind, "scd2");
  EXPECT_EQ(s.commands[1].kind, "scd1");
  EXPECT_EQ(s.commands[1].addresses, AddressList{kMeter5});
  EXPECT_TRUE(s.GetDSPSubscriptionSet(5)->ContainsKey(kMeter5));
}

TEST_F(Zeb9SubscriptionSchedulerTest, OutOfMemoryForATargetSetLeavesItInactive) {
  msgkit_test::LogCapture log;
  {
    // The first allocation of the report is the target's subscription set. Without it the target
    // cannot be made active, as an active target is expected to have one.
    msgkit_test::FailureGuard fail(1);
    EXPECT_EQ(s.Report(5, {}), -1);
  }
  EXPECT_FALSE(s.IsDSPActive(5));
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("ERROR--OUT OF MEMORY!"), std::string::npos);
}

// Fails each allocation of a subscription in turn. Whatever fails, the scheduler's view
// must stay one the frame shares: an address is at DSP 5 exactly when DSP 5's set holds
// it and exactly when a subscribe for it went to DSP 5; a failed commit is completed by
// the next one.
TEST_F(Zeb9SubscriptionSchedulerTest, StaysConsistentWhenAnyAllocationFails) {
  bool sawSuccess = false;
  // The nth allocation fails in round n, on a new scheduler each time. The loop ends with the
  // first round that succeeds without a log line, which means that n has passed the last
  // allocation and each one before it has been tried.
  for (uint32_t n = 1; n <= 60 && !sawSuccess; ++n) {
    SCOPED_TRACE(n);
    RecordingScheduler fresh;
    ASSERT_EQ(fresh.SetRoutingTarget(kMeter5, 5), 0);
    ASSERT_EQ(fresh.SetRoutingTarget(kMeter6, 5), 0);
    ASSERT_EQ(fresh.Report(5, {}, false), 0);
    // Starts after the setup, so the lines it holds come from the subscription and from the
    // reschedule that follows.
    msgkit_test::LogCapture log;
    int32_t result = 0;
    {
      msgkit_test::FailureGuard fail(n);
      result = fresh.Subscribe({kMeter5, kMeter6, kPageSize});
    }
    sawSuccess = result == 0 && log.lines.empty();
    if (result != 0) {
      EXPECT_FALSE(log.lines.empty());  // every failure names itself
    }
    // Runs with allocation working again and has to finish what the failed commit left undone.
    ASSERT_EQ(fresh.RequestReschedule(), 0);

    AddressList subscribedAt5;
    for (const SentCommand& command : fresh.commands) {
      EXPECT_EQ(command.target, 5);
      EXPECT_EQ(command.kind, "scd1");
      subscribedAt5.insert(subscribedAt5.end(), command.addresses.begin(), command.addresses.end());
    }
    AddressList currentAt5;
    for (const A& a : {kMeter5, kMeter6}) {
      if (fresh.CurrentTargetOf(a) == 5) currentAt5.push_back(a);
      // Holds in both directions: an address in the set must be current at 5, and one that is
      // current at 5 must be in the set.
      EXPECT_EQ(fresh.GetDSPSubscriptionSet(5)->ContainsKey(a), fresh.CurrentTargetOf(a) == 5);
      // Entered addresses always end at their target once it is up.
      if (fresh.GetCurrentTargets().ContainsKey(a)) {
        EXPECT_EQ(fresh.CurrentTargetOf(a), 5);
      }
    }
    // A retried move may subscribe an address twice; the frame keeps one subscription.
    subscribedAt5 = Sorted(subscribedAt5);
    subscribedAt5.erase(std::unique(subscribedAt5.begin(), subscribedAt5.end()), subscribedAt5.end());
    // Compares what the frame was told with what the scheduler believes. The page size is in
    // neither list, as it is local and causes no command.
    EXPECT_EQ(subscribedAt5, Sorted(currentAt5));
  }
  // If 60 rounds did not reach a clean run, some allocations were left untried and the rounds
  // before prove too little.
  EXPECT_TRUE(sawSuccess);
}

}  // namespace
}  // namespace msgkit::testkit
