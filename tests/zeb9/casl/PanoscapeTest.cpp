// PanoscapeTest.cpp — Panoscape hit tests, rendering into bus output levels, players, transform and the tables' puts.
#include "zeb9/casl/PanoscapeTestSupport.h"

#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <utility>
#include <vector>

namespace {

using namespace casl_test;

// Right triangle A(0,0) B(1,0) C(0,1), and D(1,1) beyond the edge B-C.
const std::vector<SpeakerRow> kSquare = {
    {1, kSpeakerReal, 0, 0.0f, 0.0f},
    {2, kSpeakerReal, 1, 1.0f, 0.0f},
    {3, kSpeakerReal, 2, 0.0f, 1.0f},
    {4, kSpeakerReal, 3, 1.0f, 1.0f},
};

TEST(PanoscapeTrisetTest, HitTestGivesThousandthsInsideAndRefusesOutside) {
  // HitTest finds its corners through the map by speaker id, so the triangles here need just an id
  // and a place for each speaker; type and output stay at their defaults.
  PanoscapeEngineMap map(1);
  for (const SpeakerRow& s : kSquare) {
    PanoscapeEngineSpeaker speaker;
    speaker.id = s.id;
    speaker.x = s.x;
    speaker.y = s.y;
    ASSERT_TRUE(map.AddSpeaker(speaker));
  }
  // With speakers 1 at (0,0) and 4 at (1,1) this one lies on the line y = x, so triset 2 has no
  // area. Its test point (0.5, 0.5) is on that line and must still be refused, since no weights
  // can be formed.
  PanoscapeEngineSpeaker far;
  far.id = 9;
  far.x = 2.0f;
  far.y = 2.0f;
  ASSERT_TRUE(map.AddSpeaker(far));
  PanoscapeEngineSpeaker thin;  // with speakers 1 and 2, a triangle of almost no area
  thin.id = 10;
  thin.x = 0.5f;
  // The numbers behind the thin case: y = -0.00005 is close enough to pass the box margin, but
  // divided by a height of 1e-12 it gives this corner a share of about -5e7, or -5e10 thousandths.
  // An int32_t ends near 2.1e9, so the range has to be tested while the weight is still a float.
  thin.y = 1e-12f;
  ASSERT_TRUE(map.AddSpeaker(thin));
  struct Case {
    const char* name;
    PanoscapeEngineTriset triset;
    float x, y;
    bool inside;
    // In the order of the triset's corner ids. The accepted rows each add up to 1000, which is why
    // the centre gives 333, 333 and 334 instead of three equal numbers. Left empty for refused
    // points, whose weights are not compared.
    std::array<int32_t, 3> weights;
  };
  const PanoscapeEngineTriset abc{1, {1, 2, 3}};
  const Case cases[] = {
      {"corner A", abc, 0.0f, 0.0f, true, {1000, 0, 0}},
      {"corner B", abc, 1.0f, 0.0f, true, {0, 1000, 0}},
      {"centre", abc, 1.0f / 3, 1.0f / 3, true, {333, 333, 334}},
      {"edge B-C", abc, 0.5f, 0.5f, true, {0, 500, 500}},
      {"a quarter along A-B", abc, 0.25f, 0.0f, true, {750, 250, 0}},
      {"beyond B-C", abc, 0.6f, 0.6f, false, {}},
      {"left of the box", abc, -0.001f, 0.0f, false, {}},
      {"within the box margin", abc, -0.00005f, 0.0f, true, {1000, 0, 0}},
      {"collinear corners", PanoscapeEngineTriset{2, {1, 4, 9}}, 0.5f, 0.5f, false, {}},
      {"missing corner", PanoscapeEngineTriset{3, {1, 2, 77}}, 0.1f, 0.1f, false, {}},
      // Weights far past any int: refused, never converted.
      {"beside a triangle too thin to weigh", PanoscapeEngineTriset{4, {1, 2, 10}}, 0.5f, -0.00005f, false, {}},
  };
  for (const Case& c : cases) {
    // Preset to -1 so that a weight HitTest fails to write shows up, even where 0 is the expected
    // value.
    int32_t w[3] = {-1, -1, -1};
    EXPECT_EQ(c.triset.HitTest(map, c.x, c.y, w), c.inside) << c.name;
    if (c.inside) EXPECT_EQ((std::array<int32_t, 3>{w[0], w[1], w[2]}), c.weights) << c.name;
  }
}

using PanoscapeRenderTest = PanoscapeHarness;

TEST_F(PanoscapeRenderTest, PointOnASharedEdgeTakesTheCachedTrisetElseTheFirst) {
  // The two trisets share the edge from speaker 2 to speaker 3, and its midpoint (0.5, 0.5) lies
  // in both. Which one is found therefore depends on the cache and on the list order alone.
  AddMap(1, kSquare, {{10, 1, 2, 3}, {20, 2, 4, 3}});
  PanoscapeEngineBus* bus = runtime_.Bus(0);
  // The arguments are x, y, crossfade between the two map slots, divergence and gain. A crossfade
  // of 0.5 costs nothing here, because a bus with one map gives it the whole power.
  bus->SetPosition(0.5f, 0.5f, 0.5f, 0.0f, 1.0f);
  EXPECT_EQ(bus->cachedTriset[0], 10);
  // Set by hand to the later triset: a search that ignored the cache would come back with 10,
  // which also holds the point and stands first.
  bus->cachedTriset[0] = 20;
  int32_t w[3] = {};
  const PanoscapeEngineTriset* hit = bus->FindTriset(0, w);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->id, 20);
  // Off the cached triset the search starts again from the first.
  bus->SetPosition(0.1f, 0.1f, 0.5f, 0.0f, 1.0f);
  EXPECT_EQ(bus->cachedTriset[0], 10);
}

TEST_F(PanoscapeRenderTest, PowerSplitsOverTheCornersAtConstantPower) {
  // No SetBusMap is needed: putting a map hands it to slot 0 of the buses that have none, and
  // after SetUp that is each of them.
  AddMap(1, kSquare, {{10, 1, 2, 3}});
  PanoscapeEngineBus* bus = runtime_.Bus(1);
  bus->SetPosition(0.0f, 0.0f, 0.5f, 0.0f, 1.0f);
  EXPECT_NEAR(Level(1, 0), kUnityPosition, 1.0f);
  EXPECT_EQ(Level(1, 1), 0.0f);
  EXPECT_EQ(Level(1, 3), 0.0f);
  bus->SetPosition(1.0f / 3, 1.0f / 3, 0.5f, 0.0f, 1.0f);
  // The shares are of power, so each corner gets a third, 10·log10(1/3) or about -4.8 dB, and the
  // three add up to the power a single corner had before.
  for (int32_t o = 0; o < 3; ++o) EXPECT_NEAR(Level(1, o), PositionOfPower(1.0f / 3), 2.0f) << o;
  EXPECT_EQ(Level(1, 3), 0.0f);
  // Outside every triset nothing sounds; the other buses were never touched.
  bus->SetPosition(5.0f, 5.0f, 0.5f, 0.0f, 1.0f);
  for (int32_t o = 0; o < kOutputs; ++o) EXPECT_EQ(Level(1, o), 0.0f) << o;
  EXPECT_EQ(Level(0, 0), 0.0f);
}

TEST_F(PanoscapeRenderTest, SilentCornersTakeTheirWeightAwayOnTheStandardTaper) {
  AddMap(1,
         {{1, kSpeakerReal, 0, 0.0f, 0.0f}, {2, kSpeakerSilent, 1, 1.0f, 0.0f}, {3, kSpeakerSilent, 2, 0.0f, 1.0f}},
         {{10, 1, 2, 3}});
  PanoscapeEngineBus* bus = runtime_.Bus(0);
  bus->SetPosition(0.0f, 0.0f, 0.5f, 0.0f, 1.0f);
  EXPECT_NEAR(Level(0, 0), kUnityPosition, 1.0f);
  // Halfway to a silent corner: w = 500, so L is the power at position 380 (about -21.7 dB)
  // and the speaker holds 500 × L.
  bus->SetPosition(0.5f, 0.0f, 0.5f, 0.0f, 1.0f);
  const float decibels380 = GetTaper(kTaperStandard)->DecibelsAt(380.0f);
  EXPECT_NEAR(decibels380, -21.7f, 0.1f);
  // The weight left on the real speaker is half, a further 3 dB down, so the level expected is
  // about -21.7 - 3.0 = -24.7 dB. The silent corner thus costs more than its own share of the
  // power.
  const float expected = GetTaper(kTaperStandard)->PositionForDecibels(decibels380 + 10.0f * std::log10(0.5f));
  EXPECT_NEAR(Level(0, 0), expected, 2.0f);
  // The silent corner holds weight 500 at this point, yet its own output must stay at zero.
  EXPECT_EQ(Level(0, 1), 0.0f);
}

TEST_F(PanoscapeRenderTest, DivergenceSpreadsEvenlyOverTheRealSpeakers) {
  std::vector<SpeakerRow> speakers = kSquare;
  // A derived speaker without links. It must not be counted in the spread: with it the share would
  // be 1/5 instead of the 1/4 expected below.
  speakers.push_back({5, kSpeakerDerived, 4, 5.0f, 5.0f});
  AddMap(1, speakers, {{10, 1, 2, 3}});
  PanoscapeEngineBus* bus = runtime_.Bus(0);
  bus->SetPosition(0.0f, 0.0f, 0.5f, 1.0f, 1.0f);
  // Full divergence ignores the triset: speaker 4 is no corner of it and still gets its quarter,
  // about -6 dB, although the bus stands right on speaker 1.
  for (int32_t o = 0; o < 4; ++o) EXPECT_NEAR(Level(0, o), PositionOfPower(0.25f), 2.0f) << o;
  EXPECT_EQ(Level(0, 4), 0.0f);
  bus->SetPosition(0.0f, 0.0f, 0.5f, 0.0f, 1.0f);
  EXPECT_NEAR(Level(0, 0), kUnityPosition, 1.0f);
  // The earlier spread must be written back to zero, not just left out of the new render.
  for (int32_t o = 1; o < 5; ++o) EXPECT_EQ(Level(0, o), 0.0f) << o;
}

TEST_F(PanoscapeRenderTest, VirtualSpeakersPassTheirShareOnAndDerivedOnesCollect) {
  PanoscapeEngineMap* map = AddMap(1,
                                   {{1, kSpeakerVirtual, 0, 0.0f, 0.0f},
                                    {2, kSpeakerReal, 1, 1.0f, 0.0f},
                                    {3, kSpeakerReal, 2, 0.0f, 1.0f},
                                    {4, kSpeakerReal, 3, 9.0f, 9.0f},
                                    {5, kSpeakerDerived, 4, 9.0f, 0.0f},
                                    {6, kSpeakerDerived, 5, 0.0f, 9.0f}},
                                   {{10, 1, 2, 3}});
  PanoscapeEngineSpeaker* virtualCorner = map->FindSpeaker(1);
  // Shares are link weight over the sum of weights: 1 / (1 + 3) = 0.25 to speaker 2 and 0.75 to
  // speaker 4, which is in no triset and sounds through this link alone. The link to the missing
  // speaker has weight 0, so it leaves the sum at 4.
  ASSERT_TRUE(virtualCorner->AddVirtualLink(1, 2, 1.0f));
  ASSERT_TRUE(virtualCorner->AddVirtualLink(2, 4, 3.0f));
  ASSERT_TRUE(virtualCorner->AddVirtualLink(3, 99, 0.0f));  // no such speaker: skipped
  ASSERT_TRUE(map->FindSpeaker(5)->AddDerivedLink(1, 4, 0.5f));
  ASSERT_TRUE(map->FindSpeaker(6)->AddDerivedLink(1, 5, 0.5f));  // sees speaker 5's total: it comes first
  runtime_.Bus(0)->SetPosition(0.0f, 0.0f, 0.5f, 0.0f, 1.0f);
  EXPECT_EQ(Level(0, 0), 0.0f);
  EXPECT_NEAR(Level(0, 1), PositionOfPower(0.25f), 2.0f);
  EXPECT_NEAR(Level(0, 3), PositionOfPower(0.75f), 2.0f);
  // Half of speaker 4's 0.75. Speaker 6 then takes half of this result, 0.1875, so derived
  // speakers are worked out in turn and a later one can build on an earlier one.
  EXPECT_NEAR(Level(0, 4), PositionOfPower(0.375f), 2.0f);
  EXPECT_NEAR(Level(0, 5), PositionOfPower(0.1875f), 2.0f);
  // Type changes drop the links the new type does not use, and the weight sum with them.
  virtualCorner->SetType(kSpeakerReal);
  EXPECT_EQ(virtualCorner->virtualLinks.GetNumItems(), 0u);
  EXPECT_EQ(virtualCorner->virtualWeightSum, 0.0f);
}

TEST_F(PanoscapeRenderTest, CrossfadeWeighsTwoMapsAndGainScales) {
  AddMap(1, kSquare, {{10, 1, 2, 3}});
  // Outputs 5 to 7 do not overlap those of map 1, so the part each map plays can be read
  // separately.
  AddMap(2, {{1, kSpeakerReal, 5, 0.0f, 0.0f}, {2, kSpeakerReal, 6, 1.0f, 0.0f}, {3, kSpeakerReal, 7, 0.0f, 1.0f}},
         {{10, 1, 2, 3}});
  runtime_.SetBusMap(0, 2, 1);
  PanoscapeEngineBus* bus = runtime_.Bus(0);
  // The crossfade is the second slot's share of the power: 0.25 leaves 0.75 for slot 0.
  bus->SetPosition(0.0f, 0.0f, 0.25f, 0.0f, 1.0f);
  EXPECT_NEAR(Level(0, 0), PositionOfPower(0.75f), 2.0f);
  EXPECT_NEAR(Level(0, 5), PositionOfPower(0.25f), 2.0f);
  bus->SetPosition(0.0f, 0.0f, 0.0f, 0.0f, 0.5f);
  // Gain scales power, not amplitude: 0.5 is about -3 dB here, where an amplitude factor would
  // give -6 dB.
  EXPECT_NEAR(Level(0, 0), PositionOfPower(0.5f), 2.0f);
  EXPECT_EQ(Level(0, 5), 0.0f);
  // Only the second slot set: it takes everything whatever the crossfade.
  runtime_.PutMap(1, nullptr);
  EXPECT_EQ(bus->map[0], nullptr);
  bus->SetPosition(0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
  EXPECT_NEAR(Level(0, 5), kUnityPosition, 1.0f);
}

TEST_F(PanoscapeRenderTest, TransformScalesRotatesAndOffsets) {
  PanoscapeEngineBus* bus = runtime_.Bus(0);
  bus->offsetX = 3.0f;
  bus->offsetY = 4.0f;
  bus->SetTransform(2.0f, 1.0f, 90.0f);
  EXPECT_NE(bus->m[0], 0.0f);  // the degree factor is a little under π/180
  float x = 0.0f;
  float y = 0.0f;
  // The point is turned first, then scaled, then offset: (1,0) turns to (0,1), scales by (2,1) to
  // (0,1) and lands on (3,5). Scaling before turning would give (3,6).
  bus->Transform(1.0f, 0.0f, &x, &y);
  EXPECT_NEAR(x, 3.0f, 1e-5);
  EXPECT_NEAR(y, 5.0f, 1e-5);
  // (0,1) turns to (-1,0), scales to (-2,0) and with the offset (3,4) gives (1,4).
  bus->Transform(0.0f, 1.0f, &x, &y);
  EXPECT_NEAR(x, 1.0f, 1e-5);
  EXPECT_NEAR(y, 4.0f, 1e-5);
}

using PanoscapePlayerTest = PanoscapeHarness;

TEST_F(PanoscapePlayerTest, RepeatsWithoutLimitAndInterpolatesBetweenPoints) {
  AddMap(1, kSquare, {{10, 1, 2, 3}});
  // A point's duration is the time from it to the next point, so one round takes 30.
  PanoscapeEngineTrajectory* t = AddTrajectory(1, {{0.0f, 0.0f, 10.0f}, {1.0f, 0.0f, 10.0f}, {0.0f, 1.0f, 10.0f}});
  PanoscapeEngineBus* bus = runtime_.Bus(0);
  bus->StartTrajectory(runtime_.FindMap(1), t, 3);
  // A negative playLeft means no limit; 0 means stopped. StartTrajectory sets no limit by itself.
  EXPECT_EQ(bus->playLeft, -1.0f);
  EXPECT_EQ(bus->owner, 3);
  bus->Tick(5.0f);
  EXPECT_NEAR(bus->x, 0.5f, 1e-5);
  EXPECT_NEAR(bus->y, 0.0f, 1e-5);
  // 5 + 40 = 45, which is one round of 30 and 15 more: 5 into the segment from (1,0) to (0,1),
  // hence (0.5, 0.5).
  bus->Tick(40.0f);  // once round and into the second segment
  EXPECT_NEAR(bus->x, 0.5f, 1e-4);
  EXPECT_NEAR(bus->y, 0.5f, 1e-4);
  EXPECT_TRUE(bus->Playing());
  EXPECT_FALSE(runtime_.BusMoverIdle(0));
  // A step of many rounds ends where the same remainder does.
  bus->Tick(30.0f * 100000.0f + 10.0f);
  EXPECT_NEAR(bus->y, 1.0f, 1e-3);
}

TEST_F(PanoscapePlayerTest, PlayingTheTotalOnceStopsOnTheLastPoint) {
  PanoscapeEngineTrajectory* t = AddTrajectory(1, {{0.0f, 0.0f, 10.0f}, {1.0f, 0.0f, 10.0f}, {0.0f, 1.0f, 10.0f}});
  PanoscapeEngineBus* bus = runtime_.Bus(0);
  bus->StartTrajectory(nullptr, t, 1);
  // A share of the trajectory's total, turned into playLeft by the next Tick: 1.0 of 30, less the
  // step of 25, leaves the 5 checked below.
  bus->pendingPlayFraction = 1.0f;
  bus->Tick(25.0f);
  EXPECT_NEAR(bus->playLeft, 5.0f, 1e-4);
  // The step is cut to the 5 still left. Ending exactly at the total must not wrap round to the
  // first point.
  bus->Tick(25.0f);
  EXPECT_EQ(bus->playLeft, 0.0f);
  EXPECT_FALSE(bus->Playing());
  EXPECT_EQ(bus->current, t->PointAt(2));
  EXPECT_NEAR(bus->x, 0.0f, 1e-5);
  EXPECT_NEAR(bus->y, 1.0f, 1e-5);
  bus->Tick(25.0f);  // stopped: stays
  EXPECT_NEAR(bus->y, 1.0f, 1e-5);
}

TEST_F(PanoscapePlayerTest, PointsWithoutDurationDoNotLoopForever) {
  PanoscapeEngineTrajectory* t = AddTrajectory(1, {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}});
  PanoscapeEngineBus* bus = runtime_.Bus(0);
  bus->StartTrajectory(nullptr, t, 1);
  // With a total of 0 no number of rounds uses up the step. Where the bus ends is left open; it
  // has to return, still stand on a point and still be playing.
  bus->Tick(10.0f);
  EXPECT_NE(bus->current, nullptr);
  EXPECT_TRUE(bus->Playing());
}

// Durations from outside may be negative or no number, and the kept total adds them as
// they come and go (in float): no step may loop for long, and a point that cannot last
// is passed at once.
TEST_F(PanoscapePlayerTest, NoStepLoopsForLongWhateverTheDurations) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    std::vector<float> durations;
    std::vector<std::pair<int64_t, float>> thenSet;  // later duration changes
    float step;
    // The place expected after the step; a negative x means it is not checked, since with
    // durations of 1e-30 the remainder of a step of 1e6 has no meaning in float. Elsewhere points
    // that cannot last count as nothing: 10, -10, 0 makes a round of 10, and a step of 25 ends 5
    // into it, at x = 0.5.
    float x;
    float y;
  };
  const std::vector<Case> cases = {
      {"a negative point cancelling a timed one", {10.0f, -10.0f, 0.0f}, {}, 25.0f, 0.5f, 0.0f},
      {"no number among timed points", {10.0f, nan, 10.0f}, {}, 25.0f, 0.5f, 0.0f},
      {"a total that lost the small durations", {1.0f, 1.0f, 1.0f}, {{0, 1e30f}, {0, 1.0f}}, 3.0e6f + 0.5f, 0.5f, 0.0f},
      {"points far shorter than the step", {1e-30f, 1e-30f, 1e-30f}, {}, 1.0e6f, -1.0f, -1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::array<float, 3>> points;
    const float xs[] = {0.0f, 1.0f, 0.0f};
    const float ys[] = {0.0f, 0.0f, 1.0f};
    for (size_t i = 0; i < c.durations.size(); ++i) points.push_back({xs[i], ys[i], c.durations[i]});
    PanoscapeEngineTrajectory* t = AddTrajectory(int32_t(&c - cases.data()) + 10, points);
    // Setting 1e30 and then 1 again swallows the other points' durations in the kept float total,
    // while the real round is still 3. A step of 3000000.5 is a million such rounds and 0.5, so
    // the kept total cannot be relied on for the remainder.
    for (const auto& [index, duration] : c.thenSet) t->SetPointDuration(index, duration);
    PanoscapeEngineBus* bus = runtime_.Bus(0);
    bus->StartTrajectory(nullptr, t, 1);
    bus->Tick(c.step);
    EXPECT_TRUE(bus->Playing());
    EXPECT_TRUE(std::isfinite(bus->x) && std::isfinite(bus->y));
    if (c.x >= 0.0f) {
      EXPECT_NEAR(bus->x, c.x, 1e-3);
      EXPECT_NEAR(bus->y, c.y, 1e-3);
    }
  }
}

TEST_F(PanoscapePlayerTest, PauseHoldAndStopByOwnerOverARange) {
  PanoscapeEngineTrajectory* t = AddTrajectory(1, {{0.0f, 0.0f, 10.0f}, {1.0f, 0.0f, 10.0f}});
  // Even buses get owner 0 and odd ones owner 1, so a stop by owner can be told apart from a stop
  // by range.
  for (int32_t b = 0; b < kBuses; ++b) runtime_.Bus(b)->StartTrajectory(nullptr, t, b % 2);
  EXPECT_EQ(runtime_.PauseBuses(true, 1, 2), 2);
  EXPECT_TRUE(runtime_.BusMoverIdle(1));
  EXPECT_TRUE(runtime_.BusMoverIdle(2));
  EXPECT_FALSE(runtime_.BusMoverIdle(3));
  // Takes in buses 2 and 3 and counts both, though bus 3 was not paused. Bus 1 stays paused, which
  // the check after the stop relies on.
  EXPECT_EQ(runtime_.PauseBuses(false, 2, 0), 2);  // count 0: to the last bus
  // The result is the number of buses in the range after cutting it, not the number stopped: owner
  // 1 has just two of the four.
  EXPECT_EQ(runtime_.StopBuses(1, 0, 99), kBuses);  // cut at the last bus
  EXPECT_FALSE(runtime_.Bus(0)->playLeft == 0.0f);
  EXPECT_EQ(runtime_.Bus(3)->playLeft, 0.0f);
  EXPECT_EQ(runtime_.Bus(3)->owner, -1);
  EXPECT_FALSE(runtime_.Bus(1)->paused);  // stopping unpauses
  EXPECT_FALSE(runtime_.Bus(2)->paused);
  // A range that starts past the last bus is empty and gives 0.
  EXPECT_EQ(runtime_.StopBuses(-1, 7, 1), 0);
  // Buses 0 and 2 are still playing for owner 0 here, so -1 has to match them whatever their
  // owner.
  runtime_.StopTrajectories(-1);
  for (int32_t b = 0; b < kBuses; ++b) EXPECT_TRUE(runtime_.BusMoverIdle(b)) << b;
}

TEST_F(PanoscapePlayerTest, AdvanceBusMoverStepsBySpeedTimesTicks) {
  PanoscapeEngineTrajectory* t = AddTrajectory(1, {{0.0f, 0.0f, 1000.0f}, {1.0f, 0.0f, 1000.0f}});
  PanoscapeEngineBus* bus = runtime_.Bus(2);
  bus->StartTrajectory(nullptr, t, 0);
  runtime_.SetBusSpeed(2, 50);
  runtime_.AdvanceBusMover(2, 4);
  // Speed 50 times 4 ticks is 200, in the same unit as the points' durations.
  EXPECT_NEAR(bus->time, 200.0f, 1e-3);
  float id = -1.0f;
  ASSERT_TRUE(runtime_.GetBusReferenceId(2, &id, 2));
  EXPECT_EQ(id, 1.0f);
  EXPECT_FALSE(runtime_.GetBusReferenceId(kBuses, &id, 2));
}

TEST_F(PanoscapePlayerTest, DeletingThePointABusStandsOnMovesItToTheNext) {
  PanoscapeEngineTrajectory* t =
      AddTrajectory(1, {{0.0f, 0.0f, 10.0f}, {1.0f, 0.0f, 20.0f}, {0.0f, 1.0f, 30.0f}, {1.0f, 1.0f, 40.0f}});
  PanoscapeEngineBus* bus = runtime_.Bus(0);
  bus->StartTrajectory(nullptr, t, 0);
  bus->Tick(15.0f);
  ASSERT_EQ(bus->current, t->PointAt(1));
  // The runtime is passed so that buses standing on a deleted point can be found and moved;
  // without that their current pointer would be left on freed memory.
  t->DeletePoints(1, 1, &runtime_);
  EXPECT_EQ(bus->current, t->PointAt(1));
  EXPECT_EQ(bus->current->v.duration, 30.0f);
  // The next point starts afresh with its full 30: the 5 already spent on the deleted point is not
  // carried over.
  EXPECT_EQ(bus->segmentLeft, 30.0f);
  EXPECT_EQ(t->Count(), 3);
  EXPECT_EQ(t->Total(), 80.0f);
  // From the start (first ≤ 0) through the end, more than there are: the list empties
  // and the bus is left on no point.
  t->DeletePoints(-5, 99, &runtime_);
  EXPECT_EQ(t->Count(), 0);
  EXPECT_EQ(t->Total(), 0.0f);
  EXPECT_EQ(t->First(), nullptr);
  EXPECT_EQ(bus->current, nullptr);
  PanoscapePointValues v;
  v.duration = 5.0f;
  ASSERT_TRUE(t->AddPoint(v, -1));  // the tail was reset with the list
  EXPECT_EQ(t->PointAt(0), t->First());
}

TEST_F(PanoscapePlayerTest, ANewDurationOfThePointABusStandsOnTakesEffectOnItsSegment) {
  // As a recording makes them: points arrive without duration and get it afterwards. A
  // bus on the changed point keeps the time it has spent there; one pass then ends on the
  // last point with the whole total played.
  struct Case {
    const char* name;
    bool modify;     // the whole point modified, else only its duration set
    int64_t point;   // the point the bus stands on
    float walked;    // time the bus has spent on it before the change
    float duration;  // its new duration
  };
  const Case cases[] = {
      {"set, at rest on the first point", false, 0, 0.0f, 20.0f},
      {"modified, at rest on the first point", true, 0, 0.0f, 20.0f},
      {"set longer, halfway through", false, 1, 5.0f, 20.0f},
      {"modified shorter, still inside", true, 1, 2.0f, 5.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PanoscapeEngineTrajectory* t = AddTrajectory(1, {{0.0f, 0.0f, 10.0f}, {1.0f, 0.0f, 10.0f}, {0.0f, 1.0f, 0.0f}});
    PanoscapeEngineBus* bus = runtime_.Bus(0);
    bus->StartTrajectory(nullptr, t, 1);
    // The first point lasts 10, so this walks to the point's start and then into it. The cases at
    // rest take no step at all and meet the change straight after the start.
    if (c.point > 0 || c.walked > 0.0f) bus->Tick(10.0f * float(c.point) + c.walked);
    ASSERT_EQ(bus->current, t->PointAt(c.point));
    if (c.modify) {
      // ModifyPoint replaces all the values, so x and y are copied first to change nothing but the
      // duration.
      PanoscapePointValues v = t->PointAt(c.point)->v;
      v.duration = c.duration;
      ASSERT_EQ(t->ModifyPoint(v, c.point, &runtime_), 0);
    } else {
      t->SetPointDuration(c.point, c.duration, &runtime_);
    }
    // For the longer case 20 - 5 leaves 15, for the shorter one 5 - 2 leaves 3.
    EXPECT_FLOAT_EQ(bus->segmentLeft, c.duration - c.walked);
    // The rest of the pass, step by step.
    bus->playLeft = t->Total() - bus->time;
    // The longest pass here needs 30 steps; the limit of 100 turns a player that never stops into
    // a failed check instead of a hang.
    for (int32_t i = 0; i < 100 && bus->Playing(); ++i) bus->Tick(1.0f);
    EXPECT_FALSE(bus->Playing());
    EXPECT_FLOAT_EQ(bus->time, t->Total());
    EXPECT_NEAR(bus->x, 0.0f, 1e-5);
    EXPECT_NEAR(bus->y, 1.0f, 1e-5) << "at the last point";
  }
}

TEST_F(PanoscapePlayerTest, PointsInsertModifyAndKeepTheTotal) {
  PanoscapeEngineTrajectory* t = AddTrajectory(1, {{0.0f, 0.0f, 1.0f}, {2.0f, 0.0f, 2.0f}});
  PanoscapePointValues v;
  v.x = 1.0f;
  v.duration = 4.0f;
  // Inserts before the point now at index 1, which moves to index 2; an index of -1 appends. The
  // total goes from 3 to 7.
  ASSERT_TRUE(t->AddPoint(v, 1));
  EXPECT_EQ(t->PointAt(1)->v.x, 1.0f);
  EXPECT_EQ(t->PointAt(2)->v.x, 2.0f);
  EXPECT_EQ(t->Total(), 7.0f);
  v.duration = 1.0f;
  EXPECT_EQ(t->ModifyPoint(v, 2), 0);
  // An index past the end is refused with -1 and leaves the total alone: 7 - 2 + 1 = 6 comes from
  // the accepted change.
  EXPECT_EQ(t->ModifyPoint(v, 3), -1);
  EXPECT_EQ(t->Total(), 6.0f);
  t->SetPointDuration(0, 3.0f);
  // There is no point 9, so this changes nothing; the 8 below is 6 with the first point raised
  // from 1 to 3.
  t->SetPointDuration(9, 3.0f);
  t->SetPointPosition(0, 7.0f, 8.0f);
  EXPECT_EQ(t->Total(), 8.0f);
  EXPECT_EQ(t->First()->v.y, 8.0f);
  // Clearing while a bus stands on a point leaves the bus on none.
  PanoscapeEngineBus* bus = runtime_.Bus(0);
  bus->StartTrajectory(nullptr, t, 0);
  t->Clear(&runtime_);
  EXPECT_EQ(bus->current, nullptr);
  // A tick on a bus without a point must be harmless, as a trajectory may be cleared while the bus
  // plays it.
  bus->Tick(5.0f);
  EXPECT_EQ(t->Count(), 0);
}

using PanoscapeTablesTest = PanoscapeHarness;

TEST_F(PanoscapeTablesTest, PutsReplaceRemoveAndTellTheBuses) {
  PanoscapeEngineMap* first = AddMap(1, kSquare, {{10, 1, 2, 3}});
  for (int32_t b = 0; b < kBuses; ++b) EXPECT_EQ(runtime_.Bus(b)->map[0], first) << b;
  runtime_.SetBusMap(1, 1, 1);
  // Replacing frees the old map, so no bus may keep a pointer to it: slot 0 gets the new map,
  // while slot 1 of bus 1 is cleared and not filled again.
  PanoscapeEngineMap* second = AddMap(1, kSquare, {});
  EXPECT_EQ(runtime_.MapCount(), 1u);
  EXPECT_EQ(runtime_.Bus(0)->map[0], second);
  EXPECT_EQ(runtime_.Bus(1)->map[1], nullptr);
  // A put under -1 does not keep that id; the map is found under 0.
  AddMap(-1, kSquare, {});
  ASSERT_NE(runtime_.FindMap(0), nullptr);
  EXPECT_EQ(runtime_.MapCount(), 2u);
  runtime_.PutMap(1, nullptr);
  EXPECT_EQ(runtime_.FindMap(1), nullptr);
  // Map 0 is still in the table, but a removed map leaves the slot empty and no other takes its
  // place.
  EXPECT_EQ(runtime_.Bus(0)->map[0], nullptr);

  PanoscapeEngineTrajectory* t1 = AddTrajectory(5, {{0.0f, 0.0f, 1.0f}});
  EXPECT_EQ(runtime_.Bus(2)->trajectory, t1);
  PanoscapeEngineTrajectory* t2 = AddTrajectory(5, {{1.0f, 0.0f, 1.0f}});
  EXPECT_EQ(runtime_.Bus(2)->trajectory, t2);
  // Both pointers must move together, since current points into the trajectory being replaced.
  EXPECT_EQ(runtime_.Bus(2)->current, t2->First());
  runtime_.PutTrajectory(5, nullptr);
  EXPECT_EQ(runtime_.Bus(2)->trajectory, nullptr);
  EXPECT_EQ(runtime_.Bus(2)->current, nullptr);
  EXPECT_EQ(runtime_.TrajectoryCount(), 0u);
}

TEST_F(PanoscapeTablesTest, WithoutADocumentPutsAreRefusedAndTablesReadEmpty) {
  AddMap(1, kSquare, {});
  PanoscapeDocumentHooks hooks;
  // The runtime asks this on lookups as well as puts. Its tables are hidden while the answer is
  // no, not emptied, as the count of 1 after the default hooks return shows.
  hooks.documentPresent = [] { return false; };
  runtime_.SetDocumentHooks(hooks);
  EXPECT_EQ(runtime_.FindMap(1), nullptr);
  runtime_.PutMap(2, std::make_unique<PanoscapeEngineMap>(2));
  runtime_.PutTrajectory(2, std::make_unique<PanoscapeEngineTrajectory>(2));
  EXPECT_EQ(engine_test::CountLinesContaining("&eDoc_PutMapByID:  no doc!!!"), 1);
  EXPECT_EQ(engine_test::CountLinesContaining("&eDoc_PutTrajectoryByID:  no doc!!!"), 1);
  runtime_.SetDocumentHooks(PanoscapeDocumentHooks());
  EXPECT_EQ(runtime_.MapCount(), 1u);
  EXPECT_NE(runtime_.FindMap(1), nullptr);
}

TEST_F(PanoscapeTablesTest, NewBusesStartOnTheFirstMapAndTrajectory) {
  PanoscapeEngineMap* map = AddMap(7, kSquare, {{10, 1, 2, 3}});
  PanoscapeEngineTrajectory* t = AddTrajectory(3, {{0.0f, 0.0f, 10.0f}, {1.0f, 0.0f, 10.0f}});
  ASSERT_TRUE(runtime_.CreateBuses(2));
  EXPECT_EQ(runtime_.BusCount(), 2);
  EXPECT_EQ(runtime_.Bus(1)->map[0], map);
  EXPECT_EQ(runtime_.Bus(1)->trajectory, t);
  EXPECT_EQ(runtime_.Bus(1)->current, t->First());
  EXPECT_EQ(runtime_.Bus(1)->index, 1);
  EXPECT_TRUE(runtime_.BusMoverIdle(1));
  // Built with rendering suppressed: nothing reached the levels.
  EXPECT_EQ(Level(1, 0), 0.0f);
  runtime_.Bus(1)->cachedTriset[0] = 10;
  // Forgets the cached trisets without rendering, so the level stays at zero until RecomputeMap.
  runtime_.RefreshMaps();
  EXPECT_EQ(runtime_.Bus(1)->cachedTriset[0], kNoTriset);
  EXPECT_EQ(Level(1, 0), 0.0f);
  runtime_.RecomputeMap(7);
  EXPECT_NEAR(Level(1, 0), kUnityPosition, 1.0f);
  // Empties the tables but keeps the buses, which must then hold no pointer into what was freed.
  runtime_.DestroyAll();
  EXPECT_EQ(runtime_.Bus(1)->map[0], nullptr);
  EXPECT_EQ(runtime_.Bus(1)->current, nullptr);
}

}  // namespace

namespace {

using namespace casl_test;

TEST_F(PanoscapeTablesTest, RecomputeRendersTheBusesOnTheMapAgain) {
  PanoscapeEngineMap* map = AddMap(1, kSquare, {{10, 1, 2, 3}});
  AddMap(2, kSquare, {{10, 1, 2, 3}});
  runtime_.SetBusMap(3, 2, 0);
  for (int32_t b = 0; b < kBuses; ++b) runtime_.Bus(b)->SetPosition(0.0f, 0.0f, 0.5f, 0.0f, 1.0f);
  // Changed directly in the map, which renders nothing by itself. RecomputeMap then has to raise
  // output 6 and also take output 0 back to zero.
  map->FindSpeaker(1)->output = 6;
  runtime_.RecomputeMap(1);
  EXPECT_NEAR(Level(0, 6), kUnityPosition, 1.0f);
  EXPECT_EQ(Level(0, 0), 0.0f);
  EXPECT_NEAR(Level(3, 0), kUnityPosition, 1.0f);  // on map 2: not rendered again
  // An unknown id must simply be ignored.
  runtime_.RecomputeMap(99);
}

using PanoscapeRecomputeTest = engine_test::CardFixture;

TEST_F(PanoscapeRecomputeTest, TouchedMapsAreRecomputedOnceWhenTheOutermostSetBatchEnds) {
  // Static so that the lambda can reach it without a capture; it outlives the test for the same
  // reason and is cleared first.
  static std::vector<int32_t> recomputed;
  recomputed.clear();
  SetSV4MapRecompute([](int32_t map) { recomputed.push_back(map); });
  SV4Subsystem* sv4 = GetSV4Subsystem();
  ASSERT_NE(sv4, nullptr);
  sv4->BeginSetBatch(false);
  sv4->BeginSetBatch(true);
  sv4->TouchMap(4);
  sv4->TouchMap(2);
  sv4->TouchMap(4);
  sv4->EndSetBatch(true);
  EXPECT_TRUE(recomputed.empty());
  sv4->EndSetBatch(false);
  // Each touched map comes once, in the order of first touch, and nothing is reported while the
  // outer batch is open. The empty batch that follows shows the list was cleared.
  EXPECT_EQ(recomputed, (std::vector<int32_t>{4, 2}));
  sv4->BeginSetBatch(false);
  sv4->EndSetBatch(false);
  EXPECT_EQ(recomputed.size(), 2u);
  // Taken out again so that later tests do not write into this list.
  SetSV4MapRecompute(nullptr);
}

}  // namespace

namespace {

// A document that keeps the tables itself, as the cue engine's does.
struct OutsideTables {
  static std::map<int32_t, PanoscapeEngineMap*>& Maps() {
    static std::map<int32_t, PanoscapeEngineMap*> maps;
    return maps;
  }
  // Asks count first, because operator[] would add a null entry for an id that is missing.
  static PanoscapeEngineMap* Find(int32_t id) { return Maps().count(id) ? Maps()[id] : nullptr; }
  // The table owns the raw pointers. DeleteMap makes the buses let go before the old map is freed,
  // and the entry is then overwritten or erased so that no dangling pointer remains; AdoptMap
  // offers the new map to the buses without the runtime owning it.
  static void Put(int32_t id, PanoscapeEngineMap* map) {
    if (Maps().count(id)) PanoscapeRuntime::DeleteMap(Maps()[id]);
    if (map != nullptr) {
      Maps()[id] = map;
      GetPanoscape().AdoptMap(map);
    } else {
      Maps().erase(id);
    }
  }
};

TEST_F(PanoscapeTablesTest, ADocumentKeepingTheTablesGetsLookupsAndPuts) {
  PanoscapeDocumentHooks hooks;
  hooks.findMap = &OutsideTables::Find;
  hooks.putMap = &OutsideTables::Put;
  runtime_.SetDocumentHooks(hooks);
  runtime_.PutMap(4, std::make_unique<PanoscapeEngineMap>(4));
  // The runtime's own table stays empty: with these hooks the map passes into the document's
  // table, which now has to free it.
  EXPECT_EQ(runtime_.MapCount(), 0u);
  ASSERT_EQ(OutsideTables::Maps().size(), 1u);
  EXPECT_EQ(runtime_.FindMap(4), OutsideTables::Maps()[4]);
  EXPECT_EQ(runtime_.Bus(0)->map[0], OutsideTables::Maps()[4]);
  runtime_.PutMap(4, nullptr);
  EXPECT_TRUE(OutsideTables::Maps().empty());
  EXPECT_EQ(runtime_.Bus(0)->map[0], nullptr);

  // A trajectory the document frees: buses playing it let go first.
  runtime_.SetDocumentHooks(PanoscapeDocumentHooks());
  auto owned = std::make_unique<PanoscapeEngineTrajectory>(8);
  PanoscapePointValues v;
  ASSERT_TRUE(owned->AddPoint(v, -1));
  // Ownership leaves the unique_ptr here, and AdoptTrajectory does not take it, so the
  // DeleteTrajectory call below is what frees it.
  PanoscapeEngineTrajectory* t = owned.release();
  runtime_.AdoptTrajectory(t);
  EXPECT_EQ(runtime_.Bus(1)->current, t->First());
  PanoscapeRuntime::DeleteTrajectory(t);
  EXPECT_EQ(runtime_.Bus(1)->trajectory, nullptr);
  EXPECT_EQ(runtime_.Bus(1)->current, nullptr);
}

}  // namespace

namespace {

// The Panoscape half of a document on the mixer core; no cue lists.
class PanoscapeOnlyDocument final : public PanoscapeDocumentBase {
 public:
  // From here on the answers are those of a document with no cue lists: -1 as lowest id, no list
  // found, length 0 and no triggers. A cycle thus has nothing to play, and what moves in the test
  // is the buses.
  void AdvanceSyncMaps(int32_t) override {}
  void ChaseTimeCode(int32_t, int32_t, bool) override {}
  int32_t LowestCueListId() const override { return -1; }
  bool CueListExists(int32_t) const override { return false; }
  int32_t CueListLength(int32_t) const override { return 0; }
  int32_t EntryIdAt(int32_t, int32_t) const override { return kNoId; }
  int32_t TriggerOrder(int32_t, const TriggerEntry**) const override { return 0; }
  void PlayEntry(int32_t, int32_t, int32_t) override {}
};

class PanoscapeCycleTest : public MixerHarness {
 protected:
  void SetUp() override {
    MixerHarness::SetUp();
    // The runtime is shared by the whole process, so maps and trajectories of earlier tests are
    // cleared first. Buses are not made here: that is left to the core when it is configured.
    GetPanoscape().DestroyAll();
    core_.SetDocument(&document);
  }
  void TearDown() override {
    // Done while the document member still exists, as fixture members are destroyed after
    // TearDown.
    core_.FreeConfiguration();
    GetPanoscape().DestroyAll();
    MixerHarness::TearDown();
  }
  PanoscapeOnlyDocument document;
  engine_test::ScopedLogStorage log;
};

TEST_F(PanoscapeCycleTest, TheMixerCoreMakesMovesAndFreesTheBuses) {
  MixerCounts counts;
  counts.inputs = 2;
  counts.buses = 3;
  counts.outputs = 4;
  ASSERT_EQ(Configure(counts), 0);
  PanoscapeRuntime& runtime = GetPanoscape();
  // Nothing in this test called CreateBuses: configuring the core made one for each of its 3
  // buses.
  ASSERT_EQ(runtime.BusCount(), 3);
  auto map = std::make_unique<PanoscapeEngineMap>(1);
  for (const SpeakerRow& s : kSquare) {
    PanoscapeEngineSpeaker speaker;
    speaker.id = s.id;
    speaker.output = s.output;
    speaker.x = s.x;
    speaker.y = s.y;
    ASSERT_TRUE(map->AddSpeaker(speaker));
  }
  ASSERT_TRUE(map->AddTriset(PanoscapeEngineTriset{1, {1, 2, 3}}));
  runtime.PutMap(1, std::move(map));
  auto t = std::make_unique<PanoscapeEngineTrajectory>(1);
  PanoscapePointValues a;
  a.duration = 1000.0f;
  PanoscapePointValues b = a;
  b.x = 1.0f;
  ASSERT_TRUE(t->AddPoint(a, -1));
  ASSERT_TRUE(t->AddPoint(b, -1));
  runtime.PutTrajectory(1, std::move(t));
  runtime.Bus(1)->StartTrajectory(runtime.FindMap(1), runtime.FindTrajectory(1), 0);
  // Starting renders at once, before any cycle: the bus stands on speaker 1 at full level.
  EXPECT_NEAR(core_.MatrixRow(1)->Value(0), kUnityPosition, 1.0f);
  EXPECT_FALSE(runtime.BusMoverIdle(1));
  // Five ticks at speed 100 move the bus 500 of the segment's 1000: halfway from A to B.
  Cycle(5);
  EXPECT_NEAR(runtime.Bus(1)->x, 0.5f, 1e-4);
  // Halfway along the edge speakers 1 and 2 have weight 500 each, half the power or about -3 dB on
  // both outputs.
  EXPECT_NEAR(core_.MatrixRow(1)->Value(0), GetTaper(kTaperStandard)->PositionForDecibels(10.0f * std::log10(0.5f)), 2.0f);
  EXPECT_NEAR(core_.MatrixRow(1)->Value(1), GetTaper(kTaperStandard)->PositionForDecibels(10.0f * std::log10(0.5f)), 2.0f);
  // A player stop stops its trajectories.
  core_.StopPlayer(0);
  EXPECT_TRUE(runtime.BusMoverIdle(1));
  core_.FreeConfiguration();
  EXPECT_EQ(runtime.BusCount(), 0);
}

}  // namespace
