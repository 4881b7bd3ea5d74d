// PanoscapeSysexTest.cpp — class 18 commands: argument decoding, result codes and log lines, short messages, replies.
#include "zeb9/casl/PanoscapeSysex.h"
#include "zeb9/casl/PanoscapeTestSupport.h"

#include <array>
#include <cmath>
#include <string>

namespace {

using namespace casl_test;
using engine_test::CountLinesContaining;

// Only the low 14 bits are kept, so 16383 is the largest number that arrives whole.
Bytes W14(int32_t v) { return {uint8_t(v & 0x7F), uint8_t((v >> 7) & 0x7F)}; }
// Thousandths counted from -1000 in three 7-bit bytes: 1.0 is 1001000 and becomes 40, 12, 61. The
// range runs from -1000 to 1097.151; a value outside it would wrap. Rounding to the nearest step
// keeps the decoded value within half a thousandth.
Bytes Coord(float v) {
  const int32_t n = int32_t(std::lround((double(v) + 1000.0) * 1000.0));
  return {uint8_t(n & 0x7F), uint8_t((n >> 7) & 0x7F), uint8_t((n >> 14) & 0x7F)};
}
// Five 7-bit bytes, low first, hold bits 0 to 34. Bit 34 alone becomes four zeros and a last byte
// of 64.
Bytes N35(int64_t v) {
  Bytes b;
  for (int i = 0; i < 5; ++i) b.push_back(uint8_t((v >> (7 * i)) & 0x7F));
  return b;
}
// Maps -1 up to just below 1 onto 14 bits: 0.25 becomes 10240 and -0.5 becomes 4096. An offset of
// exactly 1 would be 16384, which W14 cuts to 0.
Bytes Offset(float o) { return W14(int32_t(std::lround((double(o) + 1.0) * 8192.0))); }
using engine_test::Cat;
/// F0 1F 7E 12 38 command arguments checksum F7.
Bytes Class18(int32_t command, const Bytes& args) {
  // A message is its arguments plus 8 bytes, and the arguments start at byte 6. The byte counts
  // quoted in the tests follow from this.
  return engine_test::Framed(Cat({{0x1F, 0x7E, 0x12, 0x38, uint8_t(command)}, args}));
}

// Arguments of the speaker commands (map, speaker, type, output, x, y) and of the point
// commands (trajectory, bus, x, y, crossfade, divergence, fader position, duration).
Bytes SpeakerArgs(int32_t map, int32_t speaker, int32_t type, int32_t output, float x, float y) {
  // 13 bytes, a message of 21. A fader position may follow as two more bytes.
  return Cat({W14(map), W14(speaker), {uint8_t(type)}, W14(output), Coord(x), Coord(y)});
}
// 20 bytes, a message of 28, with room for an index of five more. Crossfade and divergence are
// fixed at 0.25 and -0.5: two different values with different signs, so a swap or a lost sign
// would show.
Bytes PointArgs(int32_t trajectory, int32_t bus, float x, float y, int32_t position, int64_t duration) {
  return Cat({W14(trajectory), {uint8_t(bus)}, Coord(x), Coord(y), Offset(0.25f), Offset(-0.5f), W14(position),
              N35(duration)});
}

// Sends class 18 messages to the handler and checks the runtime behind it. The manager writes to
// link_, so replies can be compared byte for byte.
class PanoscapeSysexTest : public PanoscapeHarness {
 protected:
  void SetUp() override {
    PanoscapeHarness::SetUp();
    // The number 56 comes back as a byte in the replies, where the bus range test expects it.
    manager_.Setup(56, &link_, &engine_test::LinkCapture::Output, nullptr);
  }
  int32_t Send(int32_t command, const Bytes& args) {
    FillSysex(&input_, Class18(command, args));
    return HandlePanoscapeSysex(&manager_, input_);
  }
  /// Map 5 with speakers 1-3 on a right triangle (outputs 0-2) and triset 9; trajectory 3 with two points.
  void BuildShow() {
    // The order matters: speakers need their map, the triset is given the speakers it joins, and
    // points need their trajectory. An ASSERT that fails here leaves only this helper, not the
    // test that called it.
    ASSERT_EQ(Send(1, W14(5)), 0);
    ASSERT_EQ(Send(2, SpeakerArgs(5, 1, kSpeakerReal, 0, 0.0f, 0.0f)), 0);
    ASSERT_EQ(Send(2, SpeakerArgs(5, 2, kSpeakerReal, 1, 1.0f, 0.0f)), 0);
    // The extra byte is half a fader position, so it must be ignored and the speaker must take the
    // default.
    ASSERT_EQ(Send(2, Cat({SpeakerArgs(5, 3, kSpeakerReal, 2, 0.0f, 1.0f), {0x10}})), 0);  // 22 bytes
    ASSERT_EQ(Send(3, Cat({W14(5), W14(9), W14(1), W14(2), W14(3)})), 0);
    ASSERT_EQ(Send(0, W14(3)), 0);
    ASSERT_EQ(Send(4, PointArgs(3, 0, 0.0f, 0.0f, 760, 10)), 0);
    ASSERT_EQ(Send(4, PointArgs(3, 0, 1.0f, 0.0f, 760, 20)), 0);
  }
  // Looked up afresh on each call, so the result turns null once the map has been deleted.
  PanoscapeEngineMap* Map() { return runtime_.FindMap(5); }
  PanoscapeEngineTrajectory* Trajectory() { return runtime_.FindTrajectory(3); }

  MIDISubSystemManager manager_;
  engine_test::LinkCapture link_;
  MIDISysEx input_;
};

TEST_F(PanoscapeSysexTest, CommandsBuildMapsSpeakersTrisetsAndTrajectories) {
  BuildShow();
  ASSERT_NE(Map(), nullptr);
  const PanoscapeEngineSpeaker* b = Map()->FindSpeaker(2);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->output, 1);
  EXPECT_NEAR(b->x, 1.0f, 1e-3);
  EXPECT_NEAR(b->y, 0.0f, 1e-3);
  // Without a whole fader position the speaker sits at 760, a gain of 1.
  EXPECT_EQ(b->gain, 1.0f);
  EXPECT_EQ(Map()->FindSpeaker(3)->gain, 1.0f);
  ASSERT_NE(Map()->FindTriset(9), nullptr);
  EXPECT_EQ(Map()->FindTriset(9)->corner[2], 3);
  // With a fader position: +10 dB is a power ratio of 10; positions above 2000 clamp.
  ASSERT_EQ(Send(2, Cat({SpeakerArgs(5, 4, kSpeakerReal, 3, 2.0f, 2.0f), W14(1000)})), 0);
  EXPECT_NEAR(Map()->FindSpeaker(4)->gain, 10.0f, 0.05f);
  // Command 36 rewrites a speaker that exists, here its type, output, place and gain at once;
  // 16000 is above the limit and counts as 2000.
  ASSERT_EQ(Send(36, Cat({SpeakerArgs(5, 4, kSpeakerDerived, 6, -3.5f, 1097.0f), W14(16000)})), 0);
  const PanoscapeEngineSpeaker* d = Map()->FindSpeaker(4);
  EXPECT_EQ(d->type, kSpeakerDerived);
  EXPECT_EQ(d->output, 6);
  EXPECT_NEAR(d->x, -3.5f, 1e-3);
  // 1097 lies close to the top of the coordinate range, 1097.151, so it tests the high bits of the
  // third byte.
  EXPECT_NEAR(d->y, 1097.0f, 0.01f);
  // Compared exactly, because the expected value comes from the same taper and the same
  // conversion.
  EXPECT_EQ(d->gain, PowerFromDecibels(GetTaper(kTaperStandard)->DecibelsAt(2000.0f)));

  ASSERT_NE(Trajectory(), nullptr);
  EXPECT_EQ(Trajectory()->Count(), 2);
  // The total is the sum of the point durations, 10 + 20.
  EXPECT_EQ(Trajectory()->Total(), 30.0f);
  const PanoscapePointValues& p = Trajectory()->PointAt(1)->v;
  EXPECT_NEAR(p.x, 1.0f, 1e-3);
  EXPECT_NEAR(p.crossfade, 0.25f, 1e-4);
  EXPECT_NEAR(p.divergence, -0.5f, 1e-4);
  EXPECT_NEAR(p.gain, 1.0f, 1e-3);  // the amplitude at 760
  EXPECT_EQ(p.duration, 20.0f);
  // With an index the point is inserted there; a 35-bit duration keeps its high bits.
  ASSERT_EQ(Send(4, Cat({PointArgs(3, 0, 0.5f, 0.5f, 0, int64_t(1) << 34), N35(1)})), 0);
  // The point with x at 1.0 moves up to index 2. Fader position 0 gives a gain of exactly 0.
  EXPECT_NEAR(Trajectory()->PointAt(1)->v.x, 0.5f, 1e-3);
  EXPECT_EQ(Trajectory()->PointAt(1)->v.gain, 0.0f);
  // A power of two is exact in a float, so the comparison needs no tolerance.
  EXPECT_EQ(Trajectory()->PointAt(1)->v.duration, float(int64_t(1) << 34));
  // Command 35 takes the same arguments as 4 but overwrites the point at the index, so the count
  // stays at 3.
  ASSERT_EQ(Send(35, Cat({PointArgs(3, 0, 0.25f, 0.0f, 760, 5), N35(1)})), 0);
  EXPECT_NEAR(Trajectory()->PointAt(1)->v.x, 0.25f, 1e-3);
  EXPECT_EQ(Send(35, Cat({PointArgs(3, 0, 0.25f, 0.0f, 760, 5), N35(99)})), 0);  // no point there: nothing
  EXPECT_EQ(Trajectory()->Count(), 3);
  ASSERT_EQ(Send(27, Cat({W14(3), N35(0), N35(7)})), 0);
  ASSERT_EQ(Send(28, Cat({W14(3), N35(0), Coord(-1.0f), Coord(2.0f)})), 0);
  EXPECT_EQ(Trajectory()->First()->v.duration, 7.0f);
  EXPECT_NEAR(Trajectory()->First()->v.y, 2.0f, 1e-3);
  // The arguments are a first index and a count: two points from index 0 go, and one of the three
  // is left.
  ASSERT_EQ(Send(8, Cat({W14(3), N35(0), N35(2)})), 0);
  EXPECT_EQ(Trajectory()->Count(), 1);
}

TEST_F(PanoscapeSysexTest, SpeakerAndLinkCommandsChangeTheMap) {
  BuildShow();
  ASSERT_EQ(Send(9, Cat({W14(5), W14(1), Coord(-2.0f), Coord(3.0f)})), 0);
  EXPECT_NEAR(Map()->FindSpeaker(1)->x, -2.0f, 1e-3);
  ASSERT_EQ(Send(18, Cat({W14(5), W14(1), W14(7)})), 0);
  EXPECT_EQ(Map()->FindSpeaker(1)->output, 7);
  ASSERT_EQ(Send(10, Cat({W14(5), W14(1), {kSpeakerVirtual}})), 0);
  // Link 4 gets 150 and link 5 gets 50, in hundredths: 1.5 + 0.5 makes the sum of 2.0 checked
  // below.
  ASSERT_EQ(Send(13, Cat({W14(5), W14(1), W14(4), W14(2), W14(150)})), 0);
  ASSERT_EQ(Send(13, Cat({W14(5), W14(1), W14(5), W14(3), W14(50)})), 0);
  const PanoscapeEngineSpeaker* v = Map()->FindSpeaker(1);
  EXPECT_NEAR(v->virtualWeightSum, 2.0f, 1e-5);
  // Command 26 counts in thousandths, unlike 13 and 14: 250 is a weight of 0.25.
  ASSERT_EQ(Send(26, Cat({W14(5), W14(1), W14(4), W14(250)})), 0);
  EXPECT_NEAR(v->virtualLinks.GetValuePointer(4)->weight, 0.25f, 1e-5);
  EXPECT_NEAR(v->virtualWeightSum, 2.0f, 1e-5);  // the sum stays as it was
  // An unknown link is logged here but answered with 0, while command 15 answers 23 for the same
  // lack.
  EXPECT_EQ(Send(26, Cat({W14(5), W14(1), W14(44), W14(250)})), 0);
  EXPECT_EQ(CountLinesContaining("&eSpeakerWeight 44 not found. (zeb9/casl/caslsx8:"), 1);
  ASSERT_EQ(Send(15, Cat({W14(5), W14(1), W14(5)})), 0);
  // Link 5 takes its 0.5 out of the sum, 2.0 - 0.5. The sum still counts link 4 at the 1.5 it was
  // added with.
  EXPECT_NEAR(v->virtualWeightSum, 1.5f, 1e-5);
  EXPECT_EQ(Send(15, Cat({W14(5), W14(1), W14(5)})), 23);
  ASSERT_EQ(Send(14, Cat({W14(5), W14(2), W14(8), W14(3), W14(100)})), 0);
  EXPECT_NEAR(Map()->FindSpeaker(2)->derivedLinks.GetValuePointer(8)->weight, 1.0f, 1e-5);
  // 37 takes a derived link first, else a virtual one, and says -1 for neither, silently.
  const int before = int(engine_test::StoredLines().size());
  EXPECT_EQ(Send(37, Cat({W14(5), W14(2), W14(8)})), 0);
  EXPECT_EQ(Send(37, Cat({W14(5), W14(1), W14(4)})), 0);
  // The call before removed virtual link 4, so a repeat finds neither kind.
  EXPECT_EQ(Send(37, Cat({W14(5), W14(1), W14(4)})), -1);
  // A missing map also gives -1 here and not the 18 of the other commands.
  EXPECT_EQ(Send(37, Cat({W14(6), W14(1), W14(4)})), -1);
  EXPECT_EQ(int(engine_test::StoredLines().size()), before);
  // Link 5 went by command 15 and link 4 by command 37.
  EXPECT_EQ(v->virtualLinks.GetNumItems(), 0u);
  // Pairs are only checked.
  EXPECT_EQ(Send(11, Cat({W14(5), {2}, W14(1), W14(2), W14(3), W14(1)})), 0);
  // The check stops at the first missing speaker: 70 is logged, 71 is not reached.
  EXPECT_EQ(Send(11, Cat({W14(5), {2}, W14(1), W14(2), W14(70), W14(71)})), 22);
  EXPECT_EQ(CountLinesContaining("&eSpeaker 70 not found."), 1);
  EXPECT_EQ(CountLinesContaining("&eSpeaker 71 not found."), 0);
  // Taken down from the inside out: the triset first, then speaker 3, which was one of its
  // corners, then the map.
  ASSERT_EQ(Send(7, Cat({W14(5), W14(9)})), 0);
  EXPECT_EQ(Map()->FindTriset(9), nullptr);
  ASSERT_EQ(Send(6, Cat({W14(5), W14(3)})), 0);
  EXPECT_EQ(Map()->FindSpeaker(3), nullptr);
  ASSERT_EQ(Send(5, W14(5)), 0);
  EXPECT_EQ(Map(), nullptr);
  ASSERT_EQ(Send(29, W14(3)), 0);
  EXPECT_EQ(Trajectory(), nullptr);
}

TEST_F(PanoscapeSysexTest, MissingObjectsGiveTheirCodesAndLines) {
  BuildShow();
  struct Case {
    int32_t command;
    Bytes args;
    int32_t code;
    // Matched as a substring. Where the file is named the text ends at the colon, so what follows
    // it is not fixed by the test.
    const char* line;
  };
  // The code names the kind of object that is missing: 18 a map, 19 a trajectory, 21 a triset, 22
  // a speaker, 23 a speaker's link. The search runs from the outside in, so speaker 8 in map 5
  // gives 22 while any speaker in map 6 gives 18.
  const Case cases[] = {
      {2, SpeakerArgs(6, 1, 1, 0, 0, 0), 18, "&ePanoscape 6 not found. (zeb9/casl/caslsx8:"},
      {3, Cat({W14(6), W14(9), W14(1), W14(2), W14(3)}), 18, "&ePanoscape 6 not found."},
      {36, SpeakerArgs(5, 8, 1, 0, 0, 0), 22, "&eSpeaker 8 not found. (zeb9/casl/caslsx8:"},
      {6, Cat({W14(5), W14(8)}), 22, "&eSpeaker 8 not found."},
      {9, Cat({W14(5), W14(8), Coord(0), Coord(0)}), 22, "&eSpeaker 8 not found."},
      {10, Cat({W14(6), W14(1), {1}}), 18, "&ePanoscape 6 not found."},
      {11, Cat({W14(6), {0}}), 18, "&ePanoscape 6 not found."},
      {13, Cat({W14(5), W14(8), W14(1), W14(2), W14(3)}), 22, "&eSpeaker 8 not found."},
      {16, Cat({W14(5), W14(1), W14(1)}), 23, "&eSpeakerWeight 1 not found. (zeb9/casl/caslsx8:"},
      {18, Cat({W14(6), W14(1), W14(1)}), 18, "&ePanoscape 6 not found."},
      {7, Cat({W14(5), W14(8)}), 21, "&eTriset 8 not found. (zeb9/casl/caslsx8:"},
      {4, PointArgs(4, 0, 0, 0, 760, 1), 19, "&eTrajectory 4 not found. (zeb9/casl/caslsx8:"},
      {8, Cat({W14(4), N35(0), N35(1)}), 19, "&eTrajectory 4 not found."},
      {22, W14(4), 19, "&eTrajectory 4 not found."},
      {25, Cat({W14(4), W14(5), {0}}), 19, "&eTrajectory 4 not found."},
      {27, Cat({W14(4), N35(0), N35(1)}), 19, "&eTrajectory 4 not found."},
      {28, Cat({W14(4), N35(0), Coord(0), Coord(0)}), 19, "&eTrajectory 4 not found."},
      {35, PointArgs(4, 0, 0, 0, 760, 1), 19, "&eTrajectory 4 not found."},
  };
  for (const Case& c : cases) {
    // Several cases expect the same line, so the count is compared with the one just before the
    // message.
    const int before = CountLinesContaining(c.line);
    EXPECT_EQ(Send(c.command, c.args), c.code) << "command " << c.command;
    EXPECT_EQ(CountLinesContaining(c.line), before + 1) << "command " << c.command;
  }
  // Commands that do nothing, and one the table does not list.
  for (int32_t command : {12, 21, 31, 32, 40, 127}) EXPECT_EQ(Send(command, {}), 0) << command;
  // Neither the failed commands nor the idle ones may have touched the show.
  EXPECT_EQ(Map()->Speakers().GetNumItems(), 3u);
  EXPECT_EQ(Trajectory()->Count(), 2);
}

TEST_F(PanoscapeSysexTest, MessagesTooShortForTheirArgumentsChangeNothing) {
  BuildShow();
  // Each command with its full arguments; cut by one byte it must give 124 and leave the
  // show as it was.
  const std::pair<int32_t, Bytes> full[] = {
      {0, W14(3)},
      {1, W14(5)},
      {2, SpeakerArgs(5, 7, 1, 0, 0, 0)},
      {3, Cat({W14(5), W14(10), W14(1), W14(2), W14(3)})},
      {4, PointArgs(3, 0, 0, 0, 760, 1)},
      {5, W14(5)},
      {6, Cat({W14(5), W14(1)})},
      {7, Cat({W14(5), W14(9)})},
      {8, Cat({W14(3), N35(0), N35(1)})},
      {9, Cat({W14(5), W14(1), Coord(4), Coord(4)})},
      {10, Cat({W14(5), W14(1), {2}})},
      {11, Cat({W14(5), {1}, W14(1), W14(2)})},
      {13, Cat({W14(5), W14(1), W14(1), W14(2), W14(3)})},
      {14, Cat({W14(5), W14(1), W14(1), W14(2), W14(3)})},
      {15, Cat({W14(5), W14(1), W14(1)})},
      {16, Cat({W14(5), W14(1), W14(1)})},
      {17, Cat({{0}, Coord(0.5f), Coord(0.5f), {64, 0, 127}})},
      {18, Cat({W14(5), W14(1), W14(3)})},
      {19, Cat({{0}, Coord(0.5f), Coord(0.5f), {64, 0, 127}})},
      {20, PointArgs(3, 0, 0, 0, 760, 1)},
      {22, W14(3)},
      {24, Cat({{0}, W14(5), W14(5)})},
      {25, Cat({W14(3), W14(5), {0}})},
      {26, Cat({W14(5), W14(1), W14(1), W14(2)})},
      {27, Cat({W14(3), N35(0), N35(1)})},
      {28, Cat({W14(3), N35(0), Coord(4), Coord(4)})},
      {29, W14(3)},
      {30, Cat({W14(0), W14(1), {1}})},
      {35, PointArgs(3, 0, 0, 0, 760, 1)},
      {36, SpeakerArgs(5, 1, 1, 0, 0, 0)},
      {37, Cat({W14(5), W14(1), W14(1)})},
  };
  // Gathers what the commands could alter into one tuple that compares in a single step. It needs
  // map 5, speaker 1 and trajectory 3 to exist, because it reads through their pointers.
  auto state = [this] {
    PanoscapeEngineBus* bus = runtime_.Bus(0);
    const PanoscapeEngineSpeaker* s = Map()->FindSpeaker(1);
    return std::make_tuple(runtime_.MapCount(), runtime_.TrajectoryCount(), Map()->Speakers().GetNumItems(),
                           Map()->Trisets().GetNumItems(), Trajectory()->Count(), Trajectory()->Total(), s->type,
                           s->output, s->x, bus->x, bus->playLeft, bus->map[1]);
  };
  const auto before = state();
  for (const auto& [command, args] : full) {
    Bytes cut = args;
    // Send frames the shortened arguments again, so the checksum and F7 are in place and the
    // length is the one thing wrong.
    cut.pop_back();
    EXPECT_EQ(Send(command, cut), kResultBadLength) << "command " << command;
    EXPECT_EQ(state(), before) << "command " << command;
  }
  // A pair count larger than the pairs present is too short as well.
  EXPECT_EQ(Send(11, Cat({W14(5), {3}, W14(1), W14(2)})), kResultBadLength);
  // An empty message has not even a command byte and must be refused before one is read.
  EXPECT_EQ(HandlePanoscapeSysex(&manager_, MIDISysEx()), kResultBadLength);
}

TEST_F(PanoscapeSysexTest, PointCommandsMoveBusesOnlyInsideTheArray) {
  BuildShow();
  // Command 4 without an index appends; 20 also moves the bus when it exists.
  ASSERT_EQ(Send(20, PointArgs(3, 1, 0.0f, 0.0f, 760, 5)), 0);
  // Two points from BuildShow and the one just added.
  EXPECT_EQ(Trajectory()->Count(), 3);
  EXPECT_NEAR(runtime_.Bus(1)->crossfadeBase, 0.25f, 1e-4);
  // The point at (0, 0) is where speaker 1 stands, so bus 1 goes to output 0 at full level.
  EXPECT_NEAR(Level(1, 0), kUnityPosition, 1.0f);
  // There are four buses, so 9 does not exist: the point is still added and the answer is 0.
  ASSERT_EQ(Send(20, PointArgs(3, 9, 1.0f, 0.0f, 760, 5)), 0);
  EXPECT_EQ(Trajectory()->Count(), 4);
  EXPECT_NEAR(Trajectory()->PointAt(3)->v.x, 1.0f, 1e-3);
  // 17 places a bus with byte fractions for its bases; beyond the array nothing happens.
  ASSERT_EQ(Send(17, Cat({{2}, Coord(0.0f), Coord(1.0f), {127, 0, 127}})), 0);
  // A base byte is a fraction of 127, so 127 is 1.0.
  EXPECT_NEAR(runtime_.Bus(2)->crossfadeBase, 1.0f, 1e-5);
  EXPECT_NEAR(runtime_.Bus(2)->gainBase, 1.0f, 1e-5);
  // (0, 1) is the place of speaker 3, which feeds output 2.
  EXPECT_NEAR(Level(2, 2), kUnityPosition, 1.0f);
  EXPECT_EQ(Send(19, Cat({{99}, Coord(0.0f), Coord(1.0f), {127, 0, 127}})), 0);
  // 24 sets both map slots of a bus.
  ASSERT_EQ(Send(1, W14(6)), 0);
  ASSERT_EQ(Send(24, Cat({{2}, W14(6), W14(5)})), 0);
  // The arguments are the bus and then the maps for slots 0 and 1, in that order; two different
  // maps show that they are not swapped.
  EXPECT_EQ(runtime_.Bus(2)->map[0], runtime_.FindMap(6));
  EXPECT_EQ(runtime_.Bus(2)->map[1], Map());
}

// The show is built by hand because BuildShow would already put points on the trajectory.
TEST_F(PanoscapeSysexTest, ABusOnAnEmptyTrajectoryStandsOnItsFirstPointOnceItHasOne) {
  ASSERT_EQ(Send(1, W14(5)), 0);
  ASSERT_EQ(Send(2, SpeakerArgs(5, 1, kSpeakerReal, 0, 0.0f, 0.0f)), 0);
  ASSERT_EQ(Send(2, SpeakerArgs(5, 2, kSpeakerReal, 1, 1.0f, 0.0f)), 0);
  ASSERT_EQ(Send(2, SpeakerArgs(5, 3, kSpeakerReal, 2, 0.0f, 1.0f)), 0);
  ASSERT_EQ(Send(3, Cat({W14(5), W14(9), W14(1), W14(2), W14(3)})), 0);
  ASSERT_EQ(Send(0, W14(3)), 0);
  PanoscapeEngineBus& bus = *runtime_.Bus(1);
  // Bus 1 is on the trajectory without a start command, but with no points there is nothing for it
  // to stand on.
  ASSERT_EQ(bus.trajectory, Trajectory());
  ASSERT_EQ(bus.current, nullptr);
  // Command 4 is enough to place the waiting bus, although the message names bus 0 and the bus
  // checked is 1.
  ASSERT_EQ(Send(4, PointArgs(3, 0, 0.0f, 1.0f, 760, 10)), 0);
  EXPECT_EQ(bus.current, Trajectory()->First());
  EXPECT_NEAR(bus.x, 0.0f, 1e-3f);
  EXPECT_NEAR(bus.y, 1.0f, 1e-3f);
  // The bus now stands on speaker 3, so output 2 carries it, without a further command to render.
  EXPECT_NEAR(Level(1, 2), kUnityPosition, 1.0f) << "rendered there";
  // A bus already standing on a point stays put when more points come.
  ASSERT_EQ(Send(4, PointArgs(3, 0, 1.0f, 0.0f, 760, 0)), 0);
  EXPECT_EQ(bus.current, Trajectory()->First());
  EXPECT_NEAR(bus.y, 1.0f, 1e-3f);
}

TEST_F(PanoscapeSysexTest, APointIndexCountsOnlyWhenAllItsBytesArePresent) {
  BuildShow();
  // Index bytes 26-30 lie before the checksum only from 33 bytes on; shorter, the point
  // is appended (a partial index would read the checksum and F7 as index bytes).
  struct Case {
    Bytes index;
    int64_t expectedAt;
  };
  // The cases build on each other: from two points the first three append at 2, 3 and 4, and the
  // full index then inserts at 0. All index bytes are zero, so a partial index taken as valid
  // would also land at 0 and be noticed.
  const Case cases[] = {{{}, 2}, {{0x00, 0x00}, 3}, {{0x00, 0x00, 0x00, 0x00}, 4}, {N35(0), 0}};
  for (const Case& c : cases) {
    // The place is made from the index length, giving 5, 7, 9 and 10, so each new point can be
    // told from the others.
    const float x = float(c.index.size()) + 5.0f;
    ASSERT_EQ(Send(4, Cat({PointArgs(3, 0, x, 0.0f, 760, 1), c.index})), 0);
    ASSERT_NE(Trajectory()->PointAt(c.expectedAt), nullptr) << c.index.size();
    EXPECT_NEAR(Trajectory()->PointAt(c.expectedAt)->v.x, x, 1e-3) << c.index.size();
  }
}

TEST_F(PanoscapeSysexTest, StartingATrajectoryNeedsTwoPointsAndTakesTheOwner) {
  BuildShow();
  // Trajectory 4 gets a single point, one fewer than a start needs.
  ASSERT_EQ(Send(0, W14(4)), 0);
  ASSERT_EQ(Send(4, PointArgs(4, 0, 0.5f, 0.0f, 760, 10)), 0);
  PanoscapeEngineBus* bus = runtime_.Bus(3);
  // The arguments are trajectory, map, bus and an optional owner. The refused start still answers
  // 0, so playLeft has to be checked.
  ASSERT_EQ(Send(25, Cat({W14(4), W14(5), {3}, {7}})), 0);
  EXPECT_EQ(bus->playLeft, 0.0f);  // one point: nothing
  ASSERT_EQ(Send(25, Cat({W14(3), W14(5), {3}, {7}})), 0);
  EXPECT_EQ(bus->trajectory, Trajectory());
  // One map argument fills both slots.
  EXPECT_EQ(bus->map[0], Map());
  EXPECT_EQ(bus->map[1], Map());
  EXPECT_EQ(bus->playLeft, -1.0f);
  EXPECT_EQ(bus->owner, 7);
  ASSERT_EQ(Send(25, Cat({W14(3), W14(77), {2}})), 0);  // no owner byte; no such map
  // Without the owner byte the owner becomes -1. An unknown map does not fail the command; it
  // leaves the slot null.
  EXPECT_EQ(runtime_.Bus(2)->owner, -1);
  EXPECT_EQ(runtime_.Bus(2)->map[0], nullptr);
  // 22 stops every bus and clears the trajectory.
  ASSERT_EQ(Send(22, W14(3)), 0);
  EXPECT_EQ(bus->playLeft, 0.0f);
  // The bus held a pointer to one of the points, so it must be dropped when the points are
  // cleared.
  EXPECT_EQ(bus->current, nullptr);
  EXPECT_EQ(Trajectory()->Count(), 0);
}

TEST_F(PanoscapeSysexTest, BusRangeCommandsReplyWithTheRange) {
  struct Case {
    int32_t command;
    Bytes args;
    int32_t first, count;
  };
  // The reply carries the range after clipping to the four buses: 100 from bus 3 becomes 1, and
  // from 200 nothing is left. With no arguments the range is all buses; with just a first bus it
  // runs to the end, so 2 gives 2.
  const Case cases[] = {
      {23, {}, 0, kBuses},
      {33, Cat({W14(1), W14(2)}), 1, 2},
      {34, Cat({W14(2)}), 2, 2},
      {33, Cat({W14(3), W14(100)}), 3, 1},
      {23, Cat({W14(200), W14(1)}), 200, 0},
  };
  for (const Case& c : cases) {
    // Leaves this command's reply as the single write to compare.
    link_.writes.clear();
    ASSERT_EQ(Send(c.command, c.args), 0);
    ASSERT_EQ(link_.writes.size(), 1u) << c.command;
    const Bytes expected =
        engine_test::Framed(Cat({{0x1F, 0x7E, 0x12, 0x3E, 56, uint8_t(c.command)}, W14(c.first), W14(c.count)}));
    EXPECT_EQ(link_.writes[0], expected) << c.command;
    // F0, six bytes up to the command, two 14-bit numbers, the checksum and F7.
    EXPECT_EQ(link_.writes[0].size(), 13u);
  }
  // The cases act one after another: 33 pauses buses 1 and 2, 34 releases 2 and 3, and the next 33
  // pauses 3. Bus 0 is outside these ranges.
  EXPECT_FALSE(runtime_.Bus(0)->paused);
  EXPECT_TRUE(runtime_.Bus(1)->paused);
  EXPECT_FALSE(runtime_.Bus(2)->paused);
  EXPECT_TRUE(runtime_.Bus(3)->paused);
  MIDISysEx stop;
  FillSysex(&stop, Class18(23, {}));
  link_.writes.clear();
  EXPECT_EQ(HandlePanoscapeSysex(nullptr, stop), 0);  // no manager: no reply, still done
  EXPECT_TRUE(link_.writes.empty());
}

TEST_F(PanoscapeSysexTest, SyncMapEnablingGoesToTheDocument) {
  // Static, so that the hook can use it without a capture. It keeps its content between runs in
  // one process, hence the clear that follows.
  static std::vector<std::tuple<int32_t, int32_t, bool>> calls;
  calls.clear();
  PanoscapeDocumentHooks hooks;
  hooks.enableSyncMaps = [](int32_t first, int32_t count, bool on) { calls.emplace_back(first, count, on); };
  runtime_.SetDocumentHooks(hooks);
  // 300 needs both bytes of the 14-bit number and reaches the hook unclipped, unlike the bus
  // ranges above.
  ASSERT_EQ(Send(30, Cat({W14(300), W14(2), {1}})), 0);
  ASSERT_EQ(Send(30, Cat({W14(4), W14(1), {0}})), 0);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], std::make_tuple(300, 2, true));
  EXPECT_EQ(calls[1], std::make_tuple(4, 1, false));
}

}  // namespace
