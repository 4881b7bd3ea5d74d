// PlayersTest.cpp — player counts and modes, and recalls and notices driven by incoming time code.
#include "zeb9/casl/CaslTestSupport.h"

#include "zeb9/subsys/EngineLog.h"
#include "zeb9/subsys/SystemSubsystems.h"

#include <gtest/gtest.h>

namespace {

using namespace casl_test;

struct Notices {
  std::vector<Bytes> sent;
  static void Output(void* target, const MIDISysEx& notice) {
    static_cast<Notices*>(target)->sent.emplace_back(notice.Data(), notice.Data() + notice.Length());
  }
};

// A time code: hours, minutes, seconds, frames, fifth byte, rate, flag, running.
struct Tc {
  uint8_t b[8];
};

Bytes Closed(Bytes bytes) {
  uint32_t sum = 0;
  for (size_t i = 1; i < bytes.size(); ++i) sum += bytes[i];
  bytes.push_back(uint8_t(-int32_t(sum) & 0x7F));
  bytes.push_back(0xF7);
  return bytes;
}

class PlayersTest : public MixerHarness {
 protected:
  void SetUp() override {
    MixerHarness::SetUp();
    // Cue list 5: entries 0..5; trigger times as frame counts.
    FakeDocument::List list;
    list.length = 6;
    list.triggers = {{0, 2, 100}, {1, 3, 150}, {2, 2, 200}, {4, 2, 1830}};
    document_.lists[5] = list;
    MixerCounts counts;
    counts.inputs = 2;
    counts.outputs = 2;
    ASSERT_EQ(Configure(counts, 2), 0);
    core_.SetTimeCodeParsing(true);
    core_.SetOwnDevice(9);
    core_.SetNoticeOutput(&Notices::Output, &notices_);
  }
  void Feed(const Tc& tc) { core_.HandleTimeCode(tc.b); }
  Notices notices_;
};

TEST_F(PlayersTest, CountResetsPlayersAndSelectsTheLowestCueList) {
  EXPECT_EQ(core_.PlayerCount(), 2);
  EXPECT_EQ(core_.GetPlayer(0)->cueList, 5);
  EXPECT_EQ(core_.GetPlayer(1)->cueList, -1);
  EXPECT_EQ(core_.GetPlayer(2), nullptr);
  EXPECT_EQ(core_.GetPlayer(-1), nullptr);
  core_.SetPlayerCount(1);
  EXPECT_EQ(core_.PlayersInMode(PlayerMode::kRunning), 1);
  core_.StopPlayer(-1);
  EXPECT_EQ(core_.PlayersInMode(PlayerMode::kStop), 1);
  EXPECT_EQ(core_.PlayersInMode(PlayerMode::kRunning), 0);
}

TEST_F(PlayersTest, RestartedEngineSetsUpPlayersAgainForAnUnchangedCount) {
  core_.GetPlayer(0)->entryIndex = 3;
  core_.StopPlayer(-1);
  Feed({{0, 0, 5, 0, 0, 30, 0, 1}});
  ASSERT_TRUE(core_.Init());
  EXPECT_EQ(core_.PlayerCount(), 0);
  EXPECT_EQ(core_.TimeCode().lastFrameCount, -1);
  MixerCounts counts;
  counts.inputs = 2;
  ASSERT_EQ(Configure(counts, 2), 0);
  EXPECT_EQ(core_.PlayersInMode(PlayerMode::kRunning), 2);
  EXPECT_EQ(core_.PlayersInMode(PlayerMode::kStop), 0);
  EXPECT_EQ(core_.GetPlayer(0)->cueList, 5);
  EXPECT_EQ(core_.GetPlayer(0)->entryIndex, 0);
}

TEST_F(PlayersTest, FrameCountFiresEntriesFromTheStartOnwardOnly) {
  // 0:00:05:00 is frame 150: the entry at 100 lies before the start, the one at exactly 150 fires.
  Feed({{0, 0, 5, 0, 0, 30, 0, 1}});
  ASSERT_EQ(document_.played.size(), 1u);
  EXPECT_EQ(document_.played[0], std::make_tuple(0, 5, 1));
  EXPECT_EQ(core_.GetPlayer(0)->entryIndex, 2);
  EXPECT_EQ(core_.GetPlayer(0)->entryId, 1002);
  Feed({{0, 0, 6, 20, 0, 30, 0, 1}});  // frame 200
  ASSERT_EQ(document_.played.size(), 2u);
  EXPECT_EQ(document_.played[1], std::make_tuple(0, 5, 2));
  Feed({{0, 1, 1, 0, 0, 30, 0, 1}});  // 1800 + 30 = 1830
  ASSERT_EQ(document_.played.size(), 3u);
  EXPECT_EQ(document_.played[2], std::make_tuple(0, 5, 4));
  EXPECT_EQ(core_.TimeCode().lastFrameCount, 1830);
}

TEST_F(PlayersTest, RepeatedSecondWithLowerFramesIsIgnored) {
  Feed({{0, 0, 3, 10, 0, 30, 0, 1}});
  Feed({{0, 0, 3, 9, 0, 30, 0, 1}});
  EXPECT_EQ(core_.TimeCode().lastFrameCount, 100);
  EXPECT_EQ(document_.played.size(), 1u);  // the entry at exactly 100
}

TEST_F(PlayersTest, TimeCodeEntriesFireEvenBeforeTheCurrentEntry) {
  core_.GetPlayer(0)->entryIndex = 3;
  Feed({{0, 0, 3, 0, 0, 30, 0, 1}});  // frame 90, running
  // Frame 210: entry 0 (at 100) lies before entry 3 and stays; entry 1 (150) is a time-code
  // entry and fires, moving the player to entry 2, so entry 2 (200) fires after it.
  Feed({{0, 0, 7, 0, 0, 30, 0, 1}});
  ASSERT_EQ(document_.played.size(), 2u);
  EXPECT_EQ(document_.played[0], std::make_tuple(0, 5, 1));
  EXPECT_EQ(document_.played[1], std::make_tuple(0, 5, 2));
}

TEST_F(PlayersTest, EchoAndEntryFiredNoticesCarryTheirBytes) {
  core_.SetEchoPortSource([] { return 0; });
  Feed({{1, 2, 5, 0, 4, 30, 1, 1}});  // frame 108000 + 3600 + 150: every trigger lies before the start
  ASSERT_GE(notices_.sent.size(), 1u);
  EXPECT_EQ(notices_.sent[0], Closed({0xF0, 0x1F, 0x7E, 0x1F, 0x3E, 9, 0x05, 0x08, 1, 2, 5, 0, 4, 30, 1, 1}));
  // Stopped, then a start just before entry 2's trigger, then past it.
  core_.HandleTimeCode(nullptr);
  notices_.sent.clear();
  Feed({{0, 0, 6, 10, 0, 30, 0, 1}});
  Feed({{0, 0, 6, 20, 0, 30, 0, 1}});
  ASSERT_EQ(notices_.sent.size(), 2u);  // the echo of the new second, then the entry fired
  EXPECT_EQ(notices_.sent[1], Closed({0xF0, 0x1F, 0x7E, 0x11, 0x3E, 9, 0x33, 5, 0, 2, 0}));
}

TEST_F(PlayersTest, NoticesGoOutOnlyWhileASystemPortIsSelected) {
  core_.SetEchoPortSource(&SyssubSelectedPort);
  SetSyssubSelectedPort(-1);
  Feed({{0, 0, 6, 10, 0, 30, 0, 1}});
  Feed({{0, 0, 7, 0, 0, 30, 0, 1}});  // entry 2 (frame 200) fires, unannounced
  EXPECT_EQ(document_.played.size(), 1u);
  EXPECT_TRUE(notices_.sent.empty());
  SetSyssubSelectedPort(2);
  Feed({{0, 0, 8, 0, 0, 30, 0, 1}});
  SetSyssubSelectedPort(-1);
  ASSERT_EQ(notices_.sent.size(), 1u);
  EXPECT_EQ(notices_.sent[0], Closed({0xF0, 0x1F, 0x7E, 0x1F, 0x3E, 9, 0x05, 0x08, 0, 0, 8, 0, 0, 30, 0, 1}));
}

TEST_F(PlayersTest, TimeCodeRecallSwitchAndParsingGateTheWalk) {
  ASSERT_TRUE(CreateDebugStorage(nullptr, nullptr));
  SetDebugTextEcho(false);
  core_.SetTimeCodeRecall(1, false);
  core_.SetTimeCodeRecall(1, false);  // unchanged: not logged again
  std::vector<std::string> lines;
  ForEachStoredLine([](void* c, uint8_t, const char* t) { static_cast<std::vector<std::string>*>(c)->push_back(t); },
                    &lines);
  EXPECT_EQ(lines, std::vector<std::string>(
                       {"Recalling cues in response to incoming time code is now DISABLED on player #2"}));
  DestroyDebugStorage();
  core_.SetTimeCodeRecall(0, false);
  Feed({{0, 0, 5, 0, 0, 30, 0, 1}});
  EXPECT_TRUE(document_.played.empty());
  core_.SetTimeCodeRecall(0, true);
  core_.SetTimeCodeParsing(false);
  Feed({{0, 0, 6, 20, 0, 30, 0, 1}});
  EXPECT_TRUE(document_.played.empty());
  EXPECT_EQ(core_.TimeCode().lastFrameCount, 200);
}

TEST_F(PlayersTest, NextCycleChasesTheLastTimeCodeOnceWhenSyncMapsFollow) {
  Feed({{0, 0, 5, 0, 0, 25, 0, 1}});
  Cycle(1);
  EXPECT_TRUE(document_.chased.empty());  // sync maps do not follow time code yet
  core_.SetSyncMapsFollowTimeCode(true);
  Feed({{0, 0, 6, 0, 0, 25, 0, 1}});
  Cycle(1);
  Cycle(1);
  ASSERT_EQ(document_.chased.size(), 1u);
  EXPECT_EQ(document_.chased[0], std::make_tuple(180, 25, true));
}

TEST_F(PlayersTest, ScheduledEventsRunWithTheCycle) {
  struct Count {
    static void Bump(int32_t player, intptr_t) { ++Hits()[player]; }
    static int32_t* Hits() {
      static int32_t hits[2] = {};
      return hits;
    }
  };
  Count::Hits()[0] = Count::Hits()[1] = 0;  // the callback takes no context, so the count is static
  ASSERT_GE(core_.GetPlayer(1)->scheduler.Schedule(20, &Count::Bump, 0), 1);
  Cycle(19);
  EXPECT_EQ(Count::Hits()[1], 0);
  Cycle(1);
  EXPECT_EQ(Count::Hits()[1], 1);
  ASSERT_GE(core_.GetPlayer(1)->scheduler.Schedule(5, &Count::Bump, 0), 1);
  core_.StopPlayerEvents(127);
  Cycle(10);
  EXPECT_EQ(Count::Hits()[1], 1);
}

}  // namespace
