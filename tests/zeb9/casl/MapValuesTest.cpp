// MapValuesTest.cpp — Panoscape values by address (kinds 3 and 7): wire forms per value, motion settings, rendering, SV4.
#include "zeb9/casl/MapValues.h"

#include "zeb9/casl/CaslSubsystem.h"
#include "zeb9/casl/CueDocument.h"
#include "zeb9/casl/EngineValues.h"
#include "zeb9/casl/PanoscapeTestSupport.h"
#include "zeb9/subsys/MIDISubSystemManager.h"
#include "zeb9/subsys/SV4Subsystem.h"
#include "zeb9/subsys/SV4TestSupport.h"

#include <functional>
#include <string>

namespace {

using namespace casl_test;
using msgkit::EngineAddress;
using engine_test::Bytes;

// Builds the address of one bus value. Kind 3 reaches the live value and kind 7 the stored motion
// setting; parameter picks the value, i1 the bus, and i2 one of a pair, such as x or y, or map A
// or B.
EngineAddress MapAt(uint8_t kind, uint8_t parameter, uint16_t i1, uint16_t i2 = 0) {
  EngineAddress a;
  a.kind = kind;
  a.parameter = parameter;
  a.index1 = i1;
  a.index2 = i2;
  return a;
}

// Speakers at outputs 0, 1 and 2 on the corners of one triset.
const std::vector<SpeakerRow> kTriangle = {
    {1, kSpeakerReal, 0, 0.0f, 0.0f},
    {2, kSpeakerReal, 1, 4.0f, 0.0f},
    {3, kSpeakerReal, 2, 0.0f, 4.0f},
};
// The point times of trajectory 7 added up: 9375 for the first leg, twice that for the second,
// none at the last point. At 100 units a tick and 93.75 ticks a second, 9375 is one second.
constexpr float kTotal = 3.0f * 9375.0f;  // trajectory 7

// Packs x into the upper and y into the lower 16 bits, each in steps of 1/32 after adding 1000 to
// keep negatives unsigned. So 0.5 becomes 1000.5 x 32 = 32016. Coordinates must stay from -1000 to
// below 1048, or x loses its top bits and y spills into x.
uint32_t PointWire(float x, float y) {
  return uint32_t((x + 1000.0f) * 32.0f) << 16 | uint32_t((y + 1000.0f) * 32.0f);
}

class MapValuesTest : public PanoscapeHarness {
 protected:
  void SetUp() override {
    PanoscapeHarness::SetUp();
    (void)AddMap(1, kTriangle, {{10, 1, 2, 3}});
    (void)AddMap(2, kTriangle, {{10, 1, 2, 3}});
    (void)AddTrajectory(7, {{0.0f, 0.0f, 9375.0f}, {4.0f, 0.0f, 2 * 9375.0f}, {0.0f, 4.0f, 0.0f}});
    // Takes every bus off its trajectory, so a test decides itself which bus follows 7.
    for (int32_t b = 0; b < kBuses; ++b) runtime_.Bus(b)->trajectory = nullptr;
  }
  // False means that the address names no value; the caller's number is then left alone.
  bool Read(const EngineAddress& a, uint32_t* number) {
    EngineValue v;
    if (!values_.GetEngineValue(a, false, &v)) return false;
    *number = v.number;
    return true;
  }
  void Set(const EngineAddress& a, uint32_t number) { values_.SetEngineValue(a, number, nullptr, -1, -1, -1); }

  EngineValues& values_ = GetEngineValues();
};

TEST_F(MapValuesTest, EachValueReadsBackInItsWireFormAndReachesTheBus) {
  using Check = std::function<bool(const PanoscapeEngineBus&)>;
  struct Case {
    const char* name;
    uint8_t value;
    uint16_t index2;
    uint32_t wire;
    Check check;
  };
  auto near = [](float a, float b) { return std::fabs(a - b) < 1e-3f; };
  // Wire numbers keep low values free for special states, so many carry an offset. Ids are sent
  // plus 1 (8 is trajectory 7, 0 is no map). Passes are 10000 each plus 3 and play time is units
  // plus 3, so 9378 is 9375. Positions are plus 1: 2501 is 0.25 of the way. Rotation, scale and
  // offset count ten-thousandths around 100000000, so 99985000 is -1.5. Crossfade, divergence and
  // level use 10000 for 1.0, and rate uses 100 for each percent.
  const Case cases[] = {
      {"position", 1, 0, PointWire(0.5f, 0.25f),
       [&](const PanoscapeEngineBus& b) { return near(b.x, 0.5f) && near(b.y, 0.25f); }},
      {"trajectory", 2, 0, 8,
       [](const PanoscapeEngineBus& b) { return b.trajectory != nullptr && b.trajectory->Id() == 7; }},
      {"two passes", 3, 0, 20003, [&](const PanoscapeEngineBus& b) { return near(b.playLeft, 2 * kTotal); }},
      {"play time", 4, 0, 9378, [&](const PanoscapeEngineBus& b) { return near(b.playLeft, 9375.0f); }},
      {"a quarter in", 5, 0, 2501, [&](const PanoscapeEngineBus& b) { return near(b.time, kTotal / 4); }},
      {"units in", 6, 0, 4001, [&](const PanoscapeEngineBus& b) { return near(b.time, 4000.0f); }},
      {"rotation", 7, 0, 100900000, [&](const PanoscapeEngineBus& b) { return near(b.rotation, 90.0f); }},
      {"scale x", 8, 0, 100020000, [&](const PanoscapeEngineBus& b) { return near(b.scaleX, 2.0f); }},
      {"scale y", 8, 1, 100005000, [&](const PanoscapeEngineBus& b) { return near(b.scaleY, 0.5f); }},
      {"offset x", 9, 0, 99985000, [&](const PanoscapeEngineBus& b) { return near(b.offsetX, -1.5f); }},
      {"offset y", 9, 1, 100030000, [&](const PanoscapeEngineBus& b) { return near(b.offsetY, 3.0f); }},
      {"rate", 10, 0, 5000, [&](const PanoscapeEngineBus& b) { return near(b.speed, 50.0f); }},
      {"crossfade", 11, 0, 2500, [&](const PanoscapeEngineBus& b) { return near(b.crossfadeBase, 0.25f); }},
      {"divergence", 12, 0, 10000, [&](const PanoscapeEngineBus& b) { return near(b.divergenceBase, 1.0f); }},
      {"level", 13, 0, 7500, [&](const PanoscapeEngineBus& b) { return near(b.gainBase, 0.75f); }},
      {"disabled", 14, 0, 0, [](const PanoscapeEngineBus& b) { return b.paused; }},
      {"map A", 15, 0, 3, [](const PanoscapeEngineBus& b) { return b.map[0] != nullptr && b.map[0]->Id() == 2; }},
      {"map B", 15, 1, 2, [](const PanoscapeEngineBus& b) { return b.map[1] != nullptr && b.map[1]->Id() == 1; }},
      {"no map B", 15, 1, 0, [](const PanoscapeEngineBus& b) { return b.map[1] == nullptr; }},
      {"held", 16, 0, 1, [](const PanoscapeEngineBus& b) { return b.held; }},
      {"isolated", 17, 0, 1, [](const PanoscapeEngineBus& b) { return b.isolation == 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Bus 2 on trajectory 7, stopped, as a fresh record would be.
    runtime_.Bus(2)->trajectory = runtime_.FindTrajectory(7);
    // The cases share bus 2 and are not undone in between, so each check may look only at its own
    // field. The row without map B relies on the row before it having set one.
    Set(MapAt(3, c.value, 2, c.index2), c.wire);
    EXPECT_TRUE(c.check(*runtime_.Bus(2)));
    uint32_t n = 0;
    ASSERT_TRUE(Read(MapAt(3, c.value, 2, c.index2), &n));
    // Wire to float and back must give the same integer, which catches a conversion that loses a
    // unit to rounding.
    EXPECT_EQ(n, c.wire);
    EXPECT_FALSE(runtime_.Bus(1)->held || runtime_.Bus(1)->isolation != 0) << "another bus changed";
  }
}

TEST_F(MapValuesTest, MotionStatesBelowTheirRangeAndAddressesThatNameNothing) {
  PanoscapeEngineBus& bus = *runtime_.Bus(0);
  bus.trajectory = runtime_.FindTrajectory(7);
  struct Case {
    uint32_t wire;
    float playLeft;
  };
  for (uint8_t value : {3, 4}) {
    // Passes and play time share the codes below their range: 0 stores -1 and 1 stores 0, which is
    // stopped. Code 3 is the first that carries an amount, here zero, and so reads back as 1.
    const Case cases[] = {{0, -1.0f}, {1, 0.0f}, {3, 0.0f}};
    for (const Case& c : cases) {
      // An odd starting value, so a set that does nothing cannot pass for one that stores 0.
      bus.playLeft = 123.0f;
      Set(MapAt(3, value, 0), c.wire);
      EXPECT_FLOAT_EQ(bus.playLeft, c.playLeft) << int(value) << " " << c.wire;
      uint32_t n = 99;
      ASSERT_TRUE(Read(MapAt(3, value, 0), &n));
      EXPECT_EQ(n, c.wire == 3 ? 1u : c.wire) << "nothing left to play reads as stopped";
    }
  }
  bus.playLeft = 123.0f;
  Set(MapAt(3, 4, 0), 2);  // the stored setting: none yet
  EXPECT_FLOAT_EQ(bus.playLeft, 123.0f);

  // Just outside each limit: live parameters run from 1 to 17, paired values take 0 or 1 as second
  // index, and buses end at kBuses - 1. Parameters 2 and 7 have no stored form.
  const EngineAddress nothing[] = {
      MapAt(3, 0, 0), MapAt(3, 18, 0), MapAt(3, 8, 0, 2), MapAt(3, 9, 0, 5), MapAt(3, 15, 0, 2), MapAt(3, 1, kBuses),
      MapAt(7, 2, 0), MapAt(7, 7, 0), MapAt(7, 3, kBuses),
  };
  for (const EngineAddress& a : nothing) {
    uint32_t n = 0;
    EXPECT_FALSE(Read(a, &n)) << int(a.kind) << "/" << int(a.parameter) << "/" << a.index1 << "/" << a.index2;
  }
  // Unknown trajectory or map ids leave the bus as it was.
  Set(MapAt(3, 2, 0), 100);
  // Wire 100 asks for id 99, which is not held, so the old link stays and is not cleared.
  EXPECT_EQ(bus.trajectory, runtime_.FindTrajectory(7));
  Set(MapAt(3, 15, 0, 0), 100);
  EXPECT_EQ(bus.map[0], runtime_.FindMap(1));
}

TEST_F(MapValuesTest, AFreshBusRecallsOnePassAndNoStoredPlayTime) {
  // Play recalls the stored repetitions: on a bus nobody has stored any, it plays once.
  PanoscapeEngineBus& bus = *runtime_.Bus(3);
  bus.trajectory = runtime_.FindTrajectory(7);
  uint32_t n = 0;
  ASSERT_TRUE(Read(MapAt(7, 3, 3), &n));
  // The stored default is one pass, 1 x 10000 + 3, though nothing was ever stored.
  EXPECT_EQ(n, 10003u);
  ASSERT_EQ(bus.playLeft, 0.0f);
  // Code 2 recalls the stored setting, turning one pass into the trajectory's full length of play
  // time.
  Set(MapAt(3, 3, 3), 2);
  EXPECT_FLOAT_EQ(bus.playLeft, kTotal);
  EXPECT_TRUE(bus.Playing());
  ASSERT_TRUE(Read(MapAt(3, 3, 3), &n));
  EXPECT_EQ(n, 10003u);
  ASSERT_TRUE(Read(MapAt(7, 4, 3), &n));
  // The stored play time has no such default: its 2 means none stored, and recalling it leaves the
  // play time alone.
  EXPECT_EQ(n, 2u) << "the play time keeps whatever the passes give";
}

TEST_F(MapValuesTest, ALinkToATrajectoryNotYetHeldTakesEffectWhenItArrives) {
  PanoscapeEngineTrajectory* seven = runtime_.FindTrajectory(7);
  // Starting every bus on 7 makes an unwanted change of link visible on any of them.
  for (int32_t b = 0; b < kBuses; ++b) runtime_.Bus(b)->trajectory = seven;
  Set(MapAt(3, 2, 1), 13);  // trajectory 12, still on its way
  Set(MapAt(3, 2, 2), 14);  // trajectory 13 ...
  // The new link must also drop the waiting one, or the arrival of 13 below would pull bus 2 off
  // trajectory 7.
  Set(MapAt(3, 2, 2), 8);   // ... then 7 again: the later link wins
  EXPECT_EQ(runtime_.Bus(1)->trajectory, seven) << "nothing to link yet";
  // Adding the trajectory is what completes the waiting link; no further set is sent to bus 1.
  const PanoscapeEngineTrajectory* twelve = AddTrajectory(12, {{4.0f, 0.0f, 9375.0f}, {0.0f, 4.0f, 0.0f}});
  (void)AddTrajectory(13, {{0.0f, 4.0f, 9375.0f}, {4.0f, 0.0f, 0.0f}});
  EXPECT_EQ(runtime_.Bus(1)->trajectory, twelve);
  EXPECT_NEAR(runtime_.Bus(1)->x, 4.0f, 1e-3f) << "on the new trajectory's first point";
  // Output 1 is the speaker at (4, 0), the point the bus has just been put on.
  EXPECT_NEAR(Level(1, 1), kUnityPosition, 1.0f) << "and rendered there";
  EXPECT_EQ(runtime_.Bus(2)->trajectory, seven);
  EXPECT_EQ(runtime_.Bus(0)->trajectory, seven) << "a bus that asked for nothing";
  uint32_t n = 0;
  ASSERT_TRUE(Read(MapAt(3, 2, 1), &n));
  EXPECT_EQ(n, 13u);
}

TEST_F(MapValuesTest, TransformChangesMoveABusOnItsTrajectoryAtOnce) {
  PanoscapeEngineBus& bus = *runtime_.Bus(1);
  bus.trajectory = runtime_.FindTrajectory(7);
  // Position in units is sent plus 1; 9375 units is the end of the first leg.
  Set(MapAt(3, 6, 1), 1 + 9375);  // on the second point, (4, 0)
  EXPECT_NEAR(bus.x, 4.0f, 1e-3f);
  Set(MapAt(3, 9, 1, 1), 100010000);  // offset y 1
  EXPECT_NEAR(bus.y, 1.0f, 1e-3f);
  // 100000000 - 5000 stands for -0.5, so x goes from 4 to -2.
  Set(MapAt(3, 8, 1, 0), 99995000);  // scale x -0.5
  EXPECT_NEAR(bus.x, -2.0f, 1e-3f);
  // The transform moves only the resulting point; the time along the trajectory must not shift
  // with it.
  EXPECT_NEAR(bus.time, 9375.0f, 1e-2f) << "the bus stays where it was on its trajectory";
}

TEST_F(MapValuesTest, ABussIsolationGuardsItsOtherValues) {
  EXPECT_FALSE(values_.IsIsolated(MapAt(3, 1, 3)));
  Set(MapAt(3, 17, 3), 1);
  EXPECT_TRUE(values_.IsIsolated(MapAt(3, 1, 3)));
  // One flag on the live side also guards the bus's stored settings of kind 7.
  EXPECT_TRUE(values_.IsIsolated(MapAt(7, 4, 3)));
  // If the flag guarded itself, a set that obeys isolation could not lift it again.
  EXPECT_FALSE(values_.IsIsolated(MapAt(3, 17, 3))) << "the flag itself stays settable";
  EXPECT_FALSE(values_.IsIsolated(MapAt(3, 1, 2)));
}

TEST_F(MapValuesTest, ASetOutsideABatchRendersTheBusAtOnce) {
  Set(MapAt(3, 1, 0), PointWire(0.0f, 0.0f));
  // Standing exactly on a speaker gives that output the full level.
  EXPECT_NEAR(Level(0, 0), kUnityPosition, 1.0f);
  Set(MapAt(3, 1, 0), PointWire(4.0f, 0.0f));
  EXPECT_NEAR(Level(0, 1), kUnityPosition, 1.0f);
  // The output left behind must drop to exactly zero, not keep its last gain.
  EXPECT_EQ(Level(0, 0), 0.0f);
  Set(MapAt(3, 13, 0), 0);  // level 0: silent
  EXPECT_EQ(Level(0, 1), 0.0f);
}

// The wire writes of the bus page's transport buttons: Play on a stopped or running
// player, Play on a paused one, Pause and Stop, each in the order the page sends them.
enum class Transport { kPlay, kResume, kPause, kStop };

// Plays the page's button presses as wire writes on one bus and runs its mover tick by tick, so
// positions can be checked after each press and at the end of the pass.
class TrajectoryTransportTest : public MapValuesTest {
 protected:
  static constexpr int32_t kBus = 1;

  void SetUp() override {
    MapValuesTest::SetUp();
    Set(MapAt(3, 2, kBus), 8);  // trajectory 7
  }
  // Every press first sets the enabled flag. Play and Stop then rewind; Play goes on to recall the
  // stored passes, while Stop ends the play time. Resume and Pause write only the flag, which is
  // why they keep the place.
  void Press(Transport button) {
    Set(MapAt(3, 14, kBus), button == Transport::kPlay || button == Transport::kResume ? 1 : 0);
    if (button == Transport::kPlay || button == Transport::kStop) Set(MapAt(3, 5, kBus), 0);  // -1.0
    if (button == Transport::kPlay) Set(MapAt(3, 3, kBus), 2);  // the stored repetitions
    if (button == Transport::kStop) Set(MapAt(3, 4, kBus), 1);  // stopped
  }
  // The tick count is an upper limit: the loop ends as soon as the mover is idle.
  void Run(int32_t ticks) {
    for (int32_t i = 0; i < ticks && !runtime_.BusMoverIdle(kBus); ++i) runtime_.AdvanceBusMover(kBus, 1);
  }
  // Reads 1 at the start and 10001 at the end, so 0 is free to mean not checked in the steps.
  uint32_t PositionWire() {
    uint32_t n = 0;
    EXPECT_TRUE(Read(MapAt(3, 5, kBus), &n));
    return n;
  }
};

TEST_F(TrajectoryTransportTest, EveryPressSequencePlaysOnToTheEndOfItsPass) {
  struct Step {
    Transport button;
    int32_t ticks;  // engine ticks run after the press (100 trajectory units each)
    uint32_t positionAfterPress;  // PositionPercent wire right after the press, 0: not checked
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // 4979 comes from 140 ticks x 100 units = 14000 of 28125, or 0.49778; times 10000 plus 1 is
  // 4978.8, rounded up. Pause must hold it through 20 more ticks and Resume go on from it.
  const Case cases[] = {
      {"play from rest", {{Transport::kPlay, 0, 1}}},
      {"stop rewinds, play starts over", {{Transport::kPlay, 140, 1}, {Transport::kStop, 5, 1}, {Transport::kPlay, 0, 1}}},
      {"stop twice", {{Transport::kPlay, 140, 0}, {Transport::kStop, 0, 1}, {Transport::kStop, 0, 1},
                      {Transport::kPlay, 0, 1}}},
      {"play while playing restarts", {{Transport::kPlay, 140, 0}, {Transport::kPlay, 0, 1}}},
      {"pause keeps the place", {{Transport::kPlay, 140, 0}, {Transport::kPause, 20, 4979}, {Transport::kResume, 0, 4979}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PanoscapeEngineBus& bus = *runtime_.Bus(kBus);
    bus.time = 0.0f;
    bus.paused = false;
    bus.playLeft = 0.0f;
    // The fields above are written directly, past the set path, so the bus has to find its place
    // on the trajectory again.
    bus.Reseek();  // at rest on the first point
    for (const Step& step : c.steps) {
      Press(step.button);
      if (step.positionAfterPress != 0) EXPECT_EQ(PositionWire(), step.positionAfterPress);
      Run(step.ticks);
    }
    // A full pass takes about 282 ticks, so 1000 is ample and the idle check below shows a pass
    // that ended, not a loop that ran out.
    Run(1000);
    EXPECT_TRUE(runtime_.BusMoverIdle(kBus)) << "the pass ends";
    EXPECT_FLOAT_EQ(bus.time, kTotal) << "at the end of the trajectory";
    EXPECT_EQ(PositionWire(), 10001u);
    EXPECT_NEAR(bus.y, 4.0f, 1e-3f) << "on the last point";
  }
}

// The engine as registered: CASLSUB and SV4SUB on one manager, values set and got by SV4 commands.
class MapValuesSv4Test : public MapValuesTest {
 protected:
  // Order matters: registering restarts the engine and loses what the base SetUp loaded, so mixer,
  // map and trajectory are loaded again after it.
  void SetUp() override {
    MapValuesTest::SetUp();
    manager_.Setup(56, nullptr, nullptr, nullptr);
    ASSERT_TRUE(RegisterCaslSubsystem(&manager_));
    ASSERT_TRUE(InitSV4Subsystem(&manager_));
    (void)manager_.EnableSubsystem(49, 1);
    Sent().clear();
    GetSV4Subsystem()->SetPortSender(
        [](void*, int32_t, const MIDISysEx& m) { Sent().push_back(engine_test::BytesOf(m)); }, nullptr);
    // Registration started the engine afresh: the mixer again, and the document's maps.
    MixerCounts counts;
    counts.inputs = 2;
    counts.buses = kBuses;
    counts.outputs = kOutputs;
    ASSERT_EQ(Configure(counts), 0);
    // Makes sure the new mixer is in place before the tests reach for its buses.
    ASSERT_EQ(runtime_.BusCount(), kBuses);
    (void)AddMap(1, kTriangle, {{10, 1, 2, 3}});
    (void)AddTrajectory(7, {{0.0f, 0.0f, 9375.0f}, {4.0f, 0.0f, 2 * 9375.0f}, {0.0f, 4.0f, 0.0f}});
    runtime_.SetBusMap(0, 1, 0);
  }
  // These objects and hooks live outside the fixture, so they are released here, before the base
  // class tears down and before manager_ goes away.
  void TearDown() override {
    ReleaseSV4Subsystem();
    DestroyCueDocument();
    GetCueEngineSeams() = CueEngineSeams();
    runtime_.SetDocumentHooks(PanoscapeDocumentHooks());
    SetEngineValueAccess(nullptr);
    SetSV4MapRecompute(nullptr);
    MapValuesTest::TearDown();
  }
  // Static because the port sender above is a lambda without captures and cannot reach the
  // fixture.
  static std::vector<Bytes>& Sent() {
    static std::vector<Bytes> sent;
    return sent;
  }
  // Sends one command through the manager's normal dispatch and returns its result, 0 on success.
  // Replies do not come back here but land in Sent().
  int32_t Sv4(uint8_t command, const Bytes& payload) {
    engine_test::Fill(&input_, engine_test::Framed(sv4_test::Command(command, payload)));
    return manager_.DispatchMidiMessage(&input_, input_.Data(), -1, kLinkMarkerLocal);
  }
  // Splits a number into 7-bit groups, lowest first, since MIDI data bytes must stay below 0x80:
  // 10000 becomes 16, 78. Zero gives no digits at all.
  static Bytes Digits(uint32_t v) {
    Bytes d;
    for (; v != 0; v >>= 7) d.push_back(uint8_t(v & 0x7F));
    return d;
  }

  MIDISubSystemManager manager_;
  MIDISysEx input_;
};

TEST_F(MapValuesSv4Test, SetAndGetCommandsCarryTheWireForms) {
  using sv4_test::Addr;
  using sv4_test::Num;
  const uint32_t right = PointWire(4.0f, 0.0f);
  // Command 3: position of bus 0 and its level, one batch.
  ASSERT_EQ(Sv4(3, engine_test::Cat({{0}, Addr(3, 13, 0, 0), Num(Digits(10000)), {sv4_test::kEnd},
                                     Addr(3, 1, 0, 0), Num(Digits(right)), {sv4_test::kEnd}})),
            0);
  EXPECT_NEAR(runtime_.Bus(0)->x, 4.0f, 1e-3f);
  EXPECT_NEAR(Level(0, 1), kUnityPosition, 1.0f);
  // Command 4 answers the position in its wire form.
  Sent().clear();
  ASSERT_EQ(Sv4(4, engine_test::Cat({{0, 5, 0}, Addr(3, 1, 0, 0), {sv4_test::kEnd}})), 0);
  ASSERT_EQ(Sent().size(), 1u);
  const Bytes expected = engine_test::Cat({Addr(3, 1, 0, 0), Num(Digits(right))});
  const Bytes& reply = Sent()[0];
  // Looks for address and number anywhere in the reply, so the test does not depend on the framing
  // around them.
  EXPECT_NE(std::search(reply.begin(), reply.end(), expected.begin(), expected.end()), reply.end());
}

TEST_F(MapValuesSv4Test, ASetBatchRendersTouchedBusesOnceWhenItEnds) {
  Set(MapAt(3, 1, 0), PointWire(0.0f, 0.0f));
  ASSERT_NEAR(Level(0, 0), kUnityPosition, 1.0f);
  SV4Subsystem* sv4 = GetSV4Subsystem();
  sv4->BeginSetBatch(false);
  Set(MapAt(3, 1, 0), PointWire(4.0f, 0.0f));
  Set(MapAt(3, 12, 0), 0);
  // Inside the batch the bus already has its new position, but the outputs still play the old one
  // until the batch ends.
  EXPECT_NEAR(Level(0, 0), kUnityPosition, 1.0f) << "not yet";
  sv4->EndSetBatch(false);
  EXPECT_NEAR(Level(0, 1), kUnityPosition, 1.0f);
  EXPECT_EQ(Level(0, 0), 0.0f);
}

TEST_F(MapValuesSv4Test, StoredMotionTakesEffectInARecallBatchOrWhenAskedFor) {
  PanoscapeEngineBus& bus = *runtime_.Bus(0);
  bus.trajectory = runtime_.FindTrajectory(7);
  bus.playLeft = 0.0f;
  Set(MapAt(7, 4, 0), 9378);
  uint32_t n = 0;
  ASSERT_TRUE(Read(MapAt(7, 4, 0), &n));
  EXPECT_EQ(n, 9378u);
  // Outside a recall batch, writing the stored value must not start the bus.
  EXPECT_EQ(bus.playLeft, 0.0f) << "only stored";
  Set(MapAt(3, 4, 0), 2);  // the stored setting
  EXPECT_FLOAT_EQ(bus.playLeft, 9375.0f);

  // The true marks a recall batch, in which a stored setting is also applied to the live bus as it
  // is written.
  GetSV4Subsystem()->BeginSetBatch(true);
  Set(MapAt(7, 3, 0), 10003);  // one pass, applied at once
  EXPECT_FLOAT_EQ(bus.playLeft, kTotal);
  GetSV4Subsystem()->EndSetBatch(true);
  ASSERT_TRUE(Read(MapAt(7, 3, 0), &n));
  EXPECT_EQ(n, 10003u);
}

}  // namespace
