// SyncMapPlayerTest.cpp — sync maps moving Panoscape buses: own clock after a recall, time-code chase, loops, idle stop.
#include "zeb9/casl/SyncMapPlayer.h"

#include "zeb9/casl/CueDocument.h"
#include "zeb9/casl/CueRecall.h"
#include "zeb9/casl/PanoscapeTestSupport.h"

namespace {

using namespace casl_test;

constexpr float kSecond = 9375.0f;  // trajectory units
constexpr int32_t kSyncMap = 40;
constexpr int32_t kOwner = kSyncMapOwnerBase + kSyncMap;

const std::vector<SpeakerRow> kSyncSpeakers = {
    {1, kSpeakerReal, 0, 0.0f, 0.0f},
    {2, kSpeakerReal, 1, 4.0f, 0.0f},
    {3, kSpeakerReal, 2, 0.0f, 4.0f},
};

// The document holds map 1, trajectory 7 ((0,0) to (1,0) in one second, on to (1,1) in
// another) and trajectory 8 of a single point; recalls and chases play sync maps on it.
class SyncMapPlayerTest : public PanoscapeHarness {
 protected:
  void SetUp() override {
    PanoscapeHarness::SetUp();
    ResetCueDocument();
    InstallCueEngine();
    (void)AddMap(1, kSyncSpeakers, {{10, 1, 2, 3}});
    (void)AddTrajectory(7, {{0.0f, 0.0f, kSecond}, {1.0f, 0.0f, kSecond}, {1.0f, 1.0f, 0.0f}});
    (void)AddTrajectory(8, {{0.5f, 0.5f, kSecond}});
    // Buses come up on the first map and trajectory; start them all stopped and unowned.
    for (int32_t b = 0; b < kBuses; ++b) runtime_.Bus(b)->playLeft = 0.0f;
  }
  void TearDown() override {
    DestroyCueDocument();
    GetCueEngineSeams() = CueEngineSeams();
    SetShortMessageSender(nullptr);
    runtime_.SetDocumentHooks(PanoscapeDocumentHooks());
    PanoscapeHarness::TearDown();
  }
  static SyncMapPoint Point(int32_t bus, int32_t startFrames = 0, int32_t durationFrames = -1, int32_t loops = 0) {
    SyncMapPoint p;
    p.bus = bus;
    p.trajectory = 7;
    p.map = 1;
    p.secondMap = 0;
    p.start = startFrames;
    p.duration = durationFrames;
    p.loops = loops;
    return p;
  }
  /// Puts sync map `kSyncMap` with the points into the document.
  SyncMap* Put(const std::vector<SyncMapPoint>& points, bool followsTimeCode, int32_t startFrames = 0) {
    SyncMap* map = CreateSyncMap(kSyncMap, startFrames, followsTimeCode ? 1 : 0);
    map->points = points;
    Doc_PutSyncMapByID(kSyncMap, map);
    return FindSyncMap(kSyncMap);
  }
  /// Engine cycles of `ticks` ticks each (40 ms of host time per cycle).
  void Run(int32_t cycles, int32_t ticks) {
    for (int32_t i = 0; i < cycles; ++i) Cycle(ticks);
  }
  PanoscapeEngineBus& Bus(int32_t b) { return *runtime_.Bus(b); }
};

TEST_F(SyncMapPlayerTest, RecalledMapStartsEachPointAtItsTimeOnItsOwnClock) {
  (void)Put({Point(0), Point(1, 30)}, false);  // bus 1 one second later
  StartRecalledSyncMap(kSyncMap);
  EXPECT_EQ(Bus(0).owner, kOwner);
  EXPECT_TRUE(Bus(0).Playing());
  EXPECT_FLOAT_EQ(Bus(0).x, 0.0f);
  EXPECT_EQ(Bus(1).owner, -1);
  EXPECT_EQ(Bus(0).map[0], FindMap(1));
  EXPECT_EQ(Bus(0).map[1], nullptr);

  Run(10, 47);  // 470 ticks, about five seconds of trajectory; the clock at 360 ms (the first cycle counts none)
  EXPECT_EQ(Bus(1).owner, -1) << "its start is one second of sync-map time away";
  Run(15, 0);
  EXPECT_EQ(Bus(1).owner, -1);
  Cycle(0);  // the sync map's clock reaches one second
  EXPECT_EQ(Bus(1).owner, kOwner);
  EXPECT_TRUE(Bus(1).Playing());
  EXPECT_NEAR(Bus(1).x, 0.0f, 1e-4f);
  Cycle(47);  // half a second of trajectory
  EXPECT_NEAR(Bus(1).x, 4700.0f / kSecond, 1e-3f);
  EXPECT_NEAR(Bus(1).y, 0.0f, 1e-4f);
}

TEST_F(SyncMapPlayerTest, DurationStretchesTheTrajectoryAndLoopsLimitThePlay) {
  struct Case {
    const char* name;
    int32_t durationFrames, loops;
    float speed, playLeft;
  };
  const Case cases[] = {
      {"own duration, endless", -1, 0, 100.0f, -1.0f},
      {"four seconds, endless", 120, 0, 50.0f, -1.0f},
      {"own duration, twice", -1, 2, 100.0f, 4 * kSecond},
      {"one second, three times", 30, 3, 200.0f, 6 * kSecond},
      {"zero duration plays at its own speed", 0, 0, 100.0f, -1.0f},
  };
  for (const Case& c : cases) {
    (void)Put({Point(2, 0, c.durationFrames, c.loops)}, false);
    StartRecalledSyncMap(kSyncMap);
    EXPECT_FLOAT_EQ(Bus(2).speed, c.speed) << c.name;
    EXPECT_FLOAT_EQ(Bus(2).playLeft, c.playLeft) << c.name;
  }
}

TEST_F(SyncMapPlayerTest, PlayOnceStopsOnTheLastPointAndTheIdlePointReleasesTheBus) {
  (void)Put({Point(3, 0, -1, 1)}, false);
  StartRecalledSyncMap(kSyncMap);
  Run(3, 100);  // 300 ticks: past the two seconds of the one pass
  EXPECT_FALSE(Bus(3).Playing());
  EXPECT_FLOAT_EQ(Bus(3).x, 1.0f);
  EXPECT_FLOAT_EQ(Bus(3).y, 1.0f);
  // The pass is over on the map's own clock too (2 s); two seconds later the point is
  // idle, and the finished point does not start the bus again.
  Run(100, 0);
  EXPECT_GE(FindSyncMap(kSyncMap)->points[0].progress, kSyncMapIdleMs);
  EXPECT_FALSE(Bus(3).Playing());
  EXPECT_FLOAT_EQ(Bus(3).x, 1.0f);
}

TEST_F(SyncMapPlayerTest, TransformAndLevelsComeFromThePoint) {
  SyncMapPoint p = Point(0);
  p.trajectory = 8;  // one point: not played
  (void)Put({p}, false);
  StartRecalledSyncMap(kSyncMap);
  EXPECT_EQ(Bus(0).owner, -1);

  p.trajectory = 7;
  p.secondMap = 1;
  const float settings[8] = {2.0f, 3.0f, 0.25f, 0.5f, 90.0f, 0.2f, 0.7f, 0.5f};
  std::copy(std::begin(settings), std::end(settings), p.settings);
  (void)Put({p}, false);
  StartRecalledSyncMap(kSyncMap);
  ASSERT_EQ(Bus(0).owner, kOwner);
  EXPECT_EQ(Bus(0).map[1], FindMap(1));
  EXPECT_FLOAT_EQ(Bus(0).offsetX, 0.25f);
  EXPECT_FLOAT_EQ(Bus(0).offsetY, 0.5f);
  EXPECT_FLOAT_EQ(Bus(0).divergenceBase, 0.2f);
  EXPECT_FLOAT_EQ(Bus(0).crossfadeBase, 0.7f);
  EXPECT_FLOAT_EQ(Bus(0).gainBase, 0.5f);
  EXPECT_NEAR(Bus(0).x, 0.25f, 1e-4f);
  EXPECT_NEAR(Bus(0).y, 0.5f, 1e-4f);
  Cycle(47);  // along x, turned a quarter: up the y axis by scale y (3) × the way
  EXPECT_NEAR(Bus(0).x, 0.25f, 1e-3f);
  EXPECT_NEAR(Bus(0).y, 0.5f + 3.0f * 4700.0f / kSecond, 1e-3f);
}

TEST_F(SyncMapPlayerTest, ChaseMovesFollowingMapsToTheTimeCodeAtItsRate) {
  struct Case {
    int32_t rateCode;
    float seconds;  // into the trajectory at 00:00:10:15
  };
  const Case cases[] = {{30, 0.5f}, {29, 0.5f}, {0, 0.5f}, {25, 0.6f}, {24, 0.625f}, {99, 0.5f}};
  for (const Case& c : cases) {
    (void)Put({Point(1)}, true, 300);  // starts at 00:00:10:00
    ChaseSyncMaps(315, c.rateCode, true);
    EXPECT_EQ(Bus(1).owner, kOwner) << c.rateCode;
    EXPECT_TRUE(Bus(1).Playing()) << c.rateCode;
    EXPECT_NEAR(Bus(1).x, c.seconds, 1e-4f) << c.rateCode;
    EXPECT_EQ(FindSyncMap(kSyncMap)->points[0].progress, 0) << c.rateCode;
  }
  // Stopped time code: the bus stands at the time code's place.
  (void)Put({Point(1)}, true, 300);
  ChaseSyncMaps(330, 30, false);
  EXPECT_FALSE(Bus(1).Playing());
  EXPECT_EQ(Bus(1).owner, -1);
  EXPECT_NEAR(Bus(1).x, 1.0f, 1e-4f);
  EXPECT_EQ(FindSyncMap(kSyncMap)->points[0].progress, kSyncMapProgressIdle);
}

TEST_F(SyncMapPlayerTest, ChaseSkipsWhatCannotPlay) {
  struct Case {
    const char* name;
    SyncMapPoint point;
    bool follows;
    int32_t frameCount;
  };
  SyncMapPoint oneAlone = Point(2);
  oneAlone.trajectory = 8;
  SyncMapPoint noMap = Point(2);
  noMap.map = 5;
  SyncMapPoint noTrajectory = Point(2);
  noTrajectory.trajectory = 9;
  const Case cases[] = {
      {"map does not follow time code", Point(2), false, 400},
      {"before the point's start", Point(2, 30), true, 310},
      {"after its last loop", Point(2, 0, 30, 2), true, 300 + 61},
      {"bus beyond the buses", Point(kBuses), true, 400},
      {"negative bus", Point(-1), true, 400},
      {"trajectory of one point", oneAlone, true, 400},
      {"missing trajectory", noTrajectory, true, 400},
      {"missing map", noMap, true, 400},
  };
  for (const Case& c : cases) {
    (void)Put({c.point}, c.follows, 300);
    ChaseSyncMaps(c.frameCount, 30, true);
    for (int32_t b = 0; b < kBuses; ++b) EXPECT_EQ(Bus(b).owner, -1) << c.name << " bus " << b;
    EXPECT_EQ(FindSyncMap(kSyncMap)->points[0].progress, kSyncMapProgressIdle) << c.name;
  }
}

TEST_F(SyncMapPlayerTest, PointsIdleForTwoSecondsStopTheBusesTheyStillOwn) {
  (void)Put({Point(0), Point(1), Point(2)}, true);
  ChaseSyncMaps(1, 30, true);
  for (int32_t b = 0; b < 3; ++b) ASSERT_EQ(Bus(b).owner, kOwner);
  runtime_.Bus(2)->owner = 5;  // taken over by a player meanwhile
  AdvanceSyncMapPlayback(1999);
  EXPECT_TRUE(Bus(0).Playing());
  EXPECT_EQ(FindSyncMap(kSyncMap)->points[0].progress, 1999);
  AdvanceSyncMapPlayback(1);
  EXPECT_FALSE(Bus(0).Playing()) << "bus 0 is stopped like any other";
  EXPECT_FALSE(Bus(1).Playing());
  EXPECT_EQ(Bus(1).owner, -1);
  EXPECT_TRUE(Bus(2).Playing());
  EXPECT_EQ(FindSyncMap(kSyncMap)->points[0].progress, kSyncMapIdleMs);
  // Idle progress keeps counting, but never past the idle value.
  AdvanceSyncMapPlayback(2'000'000'000);
  AdvanceSyncMapPlayback(2'000'000'000);
  EXPECT_EQ(FindSyncMap(kSyncMap)->points[0].progress, kSyncMapProgressIdle);
}

TEST_F(SyncMapPlayerTest, TimeCodeThroughTheCoreChasesWhenBothSwitchesAreOn) {
  (void)Put({Point(1)}, true, 300);
  const uint8_t running[8] = {0, 0, 10, 15, 0, 30, 0, 1};  // 00:00:10:15
  core_.HandleTimeCode(running);
  Cycle(0);
  EXPECT_EQ(Bus(1).owner, -1) << "time code is not parsed";
  core_.SetTimeCodeParsing(true);
  core_.SetSyncMapsFollowTimeCode(true);
  const uint8_t later[8] = {0, 0, 11, 0, 0, 30, 0, 1};  // 00:00:11:00
  core_.HandleTimeCode(later);
  Cycle(0);
  EXPECT_EQ(Bus(1).owner, kOwner);
  EXPECT_NEAR(Bus(1).x, 1.0f, 1e-4f);
  Cycle(47);
  EXPECT_NEAR(Bus(1).y, 4700.0f / kSecond, 1e-3f);
}

TEST_F(SyncMapPlayerTest, ACueWithASyncMapSubcueMovesTheBus) {
  ASSERT_EQ(core_.PlayerCount(), 4);
  CueList* list = CreateCueList(1);
  SyncMapSubcue* subcue = CreateSyncMapSubcue(32, kSyncMap, 0, 0);
  ASSERT_NE(subcue, nullptr);
  subcue->syncMap->points.push_back(Point(3));
  Cue* cue = CreateCue(5, 1, 1);
  PutCueSubcueEntry(cue, 1, 32, 0, 0, 0, 1);
  core_.Cycle();
  core_.ResetPlayer(0, PlayerMode::kRunning);
  core_.GetPlayer(0)->cueList = 1;
  GoCueListEntry(0, InsertCueListEntry(list, 0, 5, 0, 0, 0, 0, false));
  ASSERT_NE(FindSyncMap(kSyncMap), nullptr);
  EXPECT_EQ(Bus(3).owner, kOwner);
  Cycle(47);
  EXPECT_NEAR(Bus(3).x, 4700.0f / kSecond, 1e-3f);
}

}  // namespace
