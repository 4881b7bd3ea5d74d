// ExtsubTest.cpp — EXTSUB, class 37: triggers, program changes, level controllers, value queries and the ack wrapper.
#include "zeb9/subsys/Extsub.h"

#include "zeb9/subsys/EngineTestSupport.h"
#include "zeb9/subsys/FrameSysexSenders.h"
#include "zeb9/subsys/SV4TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using engine_test::Bytes;
using engine_test::Cat;
using engine_test::Framed;
using msgkit::engine::Extsub;
using msgkit::engine::MIDISysEx;
using sv4_test::Key;

// One message handed to the route hook: the device number it is meant for and a copy of the framed
// sysex, since the card may reuse its buffer after the call.
struct Routed {
  int32_t target;
  Bytes bytes;
};

// The route hook is a plain function pointer with no context argument, so its captures live in a
// function-local static. The list outlives a single test, which is why SetUp clears it.
std::vector<Routed>& RoutedMessages() {
  static std::vector<Routed> routed;
  return routed;
}

// Records sysex traffic and ignores the short message and the marker. It dereferences `sysex`
// unconditionally, so a caller has to pass one. Returning 0 leaves the result code of the command
// under test to EXTSUB itself.
int32_t CaptureRoute(int32_t target, const uint8_t*, const MIDISysEx* sysex, int32_t) {
  RoutedMessages().push_back({target, engine_test::BytesOf(*sysex)});
  return 0;
}

// Simulated time in clock ticks. It stands still until a test adds to it, so a one-second sample
// closes exactly where the test wants it.
uint32_t& ClockNow() {
  static uint32_t now = 0;
  return now;
}
uint32_t Clock() { return ClockNow(); }

// One level shared by every meter: Meter ignores the I/O point type and number it is asked for, so
// a test sets the level once per poll.
float& MeterLevel() {
  static float level = 0.0f;
  return level;
}
bool Meter(int32_t, int32_t, float* value) {
  *value = MeterLevel();
  return true;
}

int32_t& PlayerCue() {
  static int32_t cue = 0;
  return cue;
}
// Player 2 is the one player that exists here. For another number the false return leads EXTSUB to
// its "not found" answer and leaves `cue` unwritten.
bool LastCue(int32_t player, int32_t* cue) {
  if (player != 2) return false;
  *cue = PlayerCue();
  return true;
}
bool Verbose() { return true; }
// A linear test taper of half a position per index, so expected positions can be worked out by
// hand: index 800 gives position 400.
float PositionAtIndex(int32_t index) { return float(index) / 2.0f; }
// Every space and category gets the same name, which is why the log line for an unknown point is
// expected to read "space=nm cat=nm".
const char* Name(int32_t) { return "nm"; }

/// A 14-bit value as two 7-bit bytes, low first.
Bytes Two(int32_t v) { return {uint8_t(v & 0x7F), uint8_t((v >> 7) & 0x7F)}; }


/// EXTSUB command `command` to every device, then `payload` (count byte first).
Bytes Ext(uint8_t command, const Bytes& payload) { return Cat({{0x1F, 0x7E, 0x25, 0x3F, command}, payload}); }

// Runs EXTSUB on the simulated card with its surroundings replaced: routed messages go to
// RoutedMessages, and time, meter level, player cues and engine values come from the test. What
// the card writes to its link still lands in `link`, so the two paths can be checked separately.
class ExtsubTest : public engine_test::CardFixture {
 protected:
  void SetUp() override {
    // The base set-up registers the subsystems, so it has to run before GetExtsub can return one.
    // The statics are reset afterwards because they keep their values between tests; PlayerCue is
    // left alone, and the test that reads it sets it first.
    CardFixture::SetUp();
    ext = msgkit::engine::GetExtsub();
    ASSERT_NE(ext, nullptr);
    RoutedMessages().clear();
    ClockNow() = 1000;
    MeterLevel() = 0.0f;
    ext->Inputs().route = &CaptureRoute;
    ext->Inputs().clock = &Clock;
    ext->Inputs().meterValue = &Meter;
    msgkit::engine::ExtsubEngineHooks hooks;
    hooks.playerLastCue = &LastCue;
    hooks.verbose = &Verbose;
    hooks.standardPositionAtIndex = &PositionAtIndex;
    hooks.spaceName = &Name;
    hooks.categoryName = &Name;
    msgkit::engine::SetExtsubEngineHooks(hooks);
    msgkit::engine::SetEngineValueAccess(&table);
  }
  void TearDown() override {
    // The value access and the hooks are global, while `table` is a member of this fixture. They
    // are detached here so that no pointer to the table remains once the fixture is destroyed.
    msgkit::engine::SetEngineValueAccess(nullptr);
    msgkit::engine::SetExtsubEngineHooks({});
    CardFixture::TearDown();
  }
  /// A short message from input port `port` (not link input).
  void Midi(uint8_t status, uint8_t d1, uint8_t d2, int32_t port = 0) {
    // With no sysex, the three bytes are the whole message. The port fills both trailing
    // arguments, where CardFixture::Send passes -1 and the local link marker instead.
    const uint8_t m[3] = {status, d1, d2};
    (void)manager.DispatchMidiMessage(nullptr, m, port, port);
  }
  std::vector<Bytes> RoutedTo(int32_t target) const {
    std::vector<Bytes> found;
    for (const Routed& r : RoutedMessages()) {
      if (r.target == target) found.push_back(r.bytes);
    }
    return found;
  }
  /// Routed acks of EXTSUB (class 127 replies carrying class 37).
  std::vector<int> Acks(uint8_t command) const {
    std::vector<int> codes;
    for (const Routed& r : RoutedMessages()) {
      const Bytes& b = r.bytes;
      // An ack is 13 bytes long: F0, ten payload bytes, the checksum and F7. The acknowledged
      // class is at index 8, its command at 9 and the result code at 10, the last payload byte.
      if (b.size() == 13 && b[3] == 0x7F && b[4] == 0x3E && b[8] == 0x25 && b[9] == command) codes.push_back(b[10]);
    }
    return codes;
  }
  /// Routed replies of EXTSUB with `command` (class 37, reply device).
  std::vector<Bytes> Replies(uint8_t command) const {
    std::vector<Bytes> found;
    for (const Routed& r : RoutedMessages()) {
      // The size test comes first so that the indexed reads stay inside the message. Byte 5, the
      // device number, is not compared here; tests that care about it compare the whole frame.
      if (r.bytes.size() > 7 && r.bytes[3] == 0x25 && r.bytes[4] == 0x3E && r.bytes[6] == command) {
        found.push_back(r.bytes);
      }
    }
    return found;
  }
  /// An I/O point of this card (frame 56), type 1, number `number`.
  void AddOwnPoint(int16_t number) {
    msgkit::engine::IOPointRecord point;
    // Frame 56 equals the fixture's default device number, which makes the point this card's own.
    // An ALC configuration is valid only for such a point.
    point.caslFrame = 56;
    point.subchain = 0;
    point.position = uint8_t(number & 31);
    point.type = 1;
    point.number = number;
    ASSERT_NE(points.StoreIOPoint(point), nullptr);
  }
  /// ALC `alc` on I/O point type 1 number 7: levels 40..100 dB drive -60..0 dB of category 14, index 0 = 3.
  Bytes AlcConfig(uint8_t alc, uint8_t enabled, int32_t duration, uint8_t minControl = 40, uint8_t maxControl = 100,
                  int32_t printPeriod = 0) {
    // The count 21 covers everything after it: three single bytes, three two-byte values, four
    // bytes, two more two-byte values, the two control bytes and a last two-byte value (3 + 6 + 4
    // + 4 + 2 + 2). A control byte reads as dB plus 100, so 40 is -60 dB and 100 is 0 dB.
    return Ext(2, Cat({{21, alc, enabled, 1}, Two(7), Two(duration), Two(printPeriod),
                       {40, 100, 64, 14}, Two(3), Two(0), {minControl, maxControl}, Two(0)}));
  }

  Extsub* ext = nullptr;
  // Engine values the tests fill in by key; SetUp installs it as the engine's value access, so
  // EXTSUB's queries read from it.
  sv4_test::TableValues table;
};

// ---- triggers ----

TEST_F(ExtsubTest, TriggerSourceCodesDecodeToPortMasksAndInputs) {
  struct Case {
    uint8_t code;
    int32_t source, index, invert;
  };
  const Case cases[] = {
      {0, 1, 0, 0},     // MIDI port 0
      {5, 5, 0, 0},     // MIDI ports 0 and 2
      {66, 66, 2, 0},   // digital input 2
      {85, 85, 1, 1},   // digital input 1, inverted
      {100, 100, 0, 0}, // analog input 0
      {113, 113, 1, 1}, // analog input 1, inverted
  };
  for (const Case& c : cases) {
    // The same trigger is configured for each case, so an input index or inversion left over from
    // the previous row would fail the next one. A count of 3 ends the configuration after the
    // source code, without any message fields.
    ASSERT_EQ(SendPayload(Ext(0, {3, 9, 1, c.code})), 0) << int(c.code);
    const msgkit::engine::ExtTrigger& t = ext->Trigger(9);
    EXPECT_EQ(t.source, c.source) << int(c.code);
    EXPECT_EQ(t.inputIndex, c.index) << int(c.code);
    EXPECT_EQ(t.invert, c.invert) << int(c.code);
    EXPECT_EQ(t.enabled, 1);
    // The stored state starts high, so an input that is already high when its trigger is
    // configured does not count as a rising edge.
    EXPECT_EQ(t.lastState, 1);
  }
}

TEST_F(ExtsubTest, TriggerMessageOneByteShortIsLoggedAndLeftEmpty) {
  engine_test::ScopedLogStorage log;
  const Bytes message{0x1F, 0x7E, 0x11, 0x7F, 0x50};
  // The count 9 covers the trigger fields up to the message length, here 5; the message bytes
  // follow uncounted. That is why a missing message byte needs a check of its own against the
  // length of the sysex.
  ASSERT_EQ(SendPayload(Ext(0, Cat({{9, 4, 1, 0, 9, 0, 60, 0, 60, 5}, message}))), 0);
  EXPECT_EQ(ext->Trigger(4).messageLength, 5);
  // The same with the last message byte missing: 22 bytes where 23 are needed.
  Bytes shortMessage(message.begin(), message.end() - 1);
  EXPECT_EQ(SendPayload(Ext(0, Cat({{9, 4, 1, 0, 9, 0, 60, 0, 60, 5}, shortMessage}))), 124);
  EXPECT_EQ(engine_test::CountLinesContaining(
                "&eEXTSUB:  Not enough sysex bytes provided for button 4 (Expected 5 bytes, got 4)"),
            1);
  // The length is zeroed rather than left at 5 from the first configuration, so the trigger cannot
  // later send a partly replaced message.
  EXPECT_EQ(ext->Trigger(4).messageLength, 0);
}

TEST_F(ExtsubTest, MalformedTriggerConfigurationsChangeNothing) {
  // Source 7 and enabled 1 are the values to protect. The bad requests that carry these fields
  // hold 0 for both, so storing even part of one before refusing it would show.
  ASSERT_EQ(SendPayload(Ext(0, {3, 6, 1, 7})), 0);
  const Bytes cases[] = {
      Ext(0, {0, 6}),                                          // no count
      Ext(0, {9, 6, 0, 0, 0, 0, 0, 0, 0, 21}),  // message longer than 20
      Ext(1, {9, 6, 0, 0, 0, 0, 0, 0, 0, 8}),   // no built-in message 8
      Ext(0, {9, 6, 0, 0, 0, 0}),                              // the count promises bytes the message lacks
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(SendPayload(cases[i]), 124) << i;
    EXPECT_EQ(ext->Trigger(6).source, 7) << i;
    EXPECT_EQ(ext->Trigger(6).enabled, 1) << i;
  }
}

TEST_F(ExtsubTest, BuiltInMessagesAreCopiedWithTheirLength) {
  // Command 1 takes the number of a built-in message as its last counted byte, where command 0 has
  // the length of the message that follows.
  ASSERT_EQ(SendPayload(Ext(1, {9, 2, 1, 0, 0, 0, 0, 0, 0, 7})), 0);
  const msgkit::engine::ExtTrigger& t = ext->Trigger(2);
  ASSERT_EQ(t.messageLength, 12);
  EXPECT_EQ(Bytes(t.message, t.message + 12),
            (Bytes{0x1F, 0x7E, 0x10, 0x7F, 0x09, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
  ASSERT_EQ(SendPayload(Ext(1, {9, 2, 1, 0, 0, 0, 0, 0, 0, 4})), 0);
  // `t` refers to the live record, so the second configuration shows through it: the length drops
  // from 12 to 1 although the longer message was there before.
  EXPECT_EQ(t.messageLength, 1);
}

TEST_F(ExtsubTest, MidiTriggerFiresItsMessageOnAMatchFromItsPort) {
  engine_test::ScopedLogStorage log;
  // Trigger 3 on port 1 (mask 2): note on channel 1 (status 9, 1), note 60, velocity 100; to device 59.
  const Bytes message{0x1F, 0x7E, 0x11, 0x7F, 0x50};
  ASSERT_EQ(SendPayload(Ext(0, Cat({{9, 3, 1, 2, 9, 1, 60, 100, 59, 5}, message}))), 0);
  Midi(0x91, 60, 99, 1);  // other velocity
  Midi(0x91, 60, 100, 0); // other port
  Midi(0x91, 61, 100, 1); // other note
  EXPECT_TRUE(RoutedTo(59).empty());
  Midi(0x91, 60, 100, 1);
  ASSERT_EQ(RoutedTo(59).size(), 1u);
  // The trigger stores the bare payload; F0, the checksum and F7 are added when it is sent. The
  // log numbers triggers from one, so trigger 3 appears as #4.
  EXPECT_EQ(RoutedTo(59)[0], Framed(message));
  EXPECT_EQ(engine_test::CountLinesContaining("External Trigger #4 activated by EMU???"), 1);
  // Link input matches no port.
  const uint8_t m[3] = {0x91, 60, 100};
  (void)manager.DispatchMidiMessage(nullptr, m, 1, msgkit::engine::kLinkMarkerLocal);
  // The rejected message carried port 1 and matching bytes; the link marker alone kept it from
  // firing. Without that rule a card could react to its own link traffic.
  EXPECT_EQ(RoutedTo(59).size(), 1u);
  // Program change (two bytes): data 2 is not compared.
  ASSERT_EQ(SendPayload(Ext(0, Cat({{9, 3, 1, 2, 12, 1, 5, 77, 59, 5}, message}))), 0);
  Midi(0xC1, 5, 0, 1);
  EXPECT_EQ(RoutedTo(59).size(), 2u);
}

TEST_F(ExtsubTest, InputTriggersFireOnTheRisingEdgeOfTheirState) {
  engine_test::ScopedLogStorage log;
  const Bytes message{0x1F, 0x7E, 0x11, 0x7F, 0x4D};
  // Trigger 0 on digital input 1, trigger 1 on analog input 1 inverted; both to device 60.
  ASSERT_EQ(SendPayload(Ext(0, Cat({{9, 0, 1, 65, 0, 0, 0, 0, 60, 5}, message}))), 0);
  ASSERT_EQ(SendPayload(Ext(0, Cat({{9, 1, 1, 113, 0, 0, 0, 0, 60, 5}, message}))), 0);
  manager.Tick();
  EXPECT_TRUE(RoutedTo(60).empty()) << "configured triggers start high: no edge";
  // Digital input 1 is bit 9 of the input word. The tick before this one saw it low, so setting it
  // now gives the low-to-high step that fires the trigger.
  ext->Inputs().inputWord = 1u << 9;
  manager.Tick();
  // The second tick sees the same high input and must add nothing: a held input fires once, not on
  // each poll.
  manager.Tick();
  EXPECT_EQ(RoutedTo(60).size(), 1u);
  EXPECT_EQ(engine_test::CountLinesContaining("External Trigger #1 activated by Digital Input #2"), 1);
  // Inversion turns 0.9 into a low state and 0.5 into a high one, so the switching level lies
  // between them. The trigger has to be seen low on one tick before it can fire on the next.
  ext->Inputs().analog[1] = 0.9f;  // inverted: low
  manager.Tick();
  EXPECT_EQ(RoutedTo(60).size(), 1u);
  ext->Inputs().analog[1] = 0.5f;  // inverted: high
  manager.Tick();
  EXPECT_EQ(RoutedTo(60).size(), 2u);
  EXPECT_EQ(engine_test::CountLinesContaining("External Trigger #2 activated by Analog Input #2"), 1);
}

TEST_F(ExtsubTest, TriggerWithoutTargetDeviceSendsNothing) {
  ASSERT_EQ(SendPayload(Ext(0, {3, 0, 1, 1})), 0);
  ASSERT_EQ(SendPayload(Ext(0, {7, 0, 1, 1, 0, 9, 0, 60})), 0);
  Midi(0x90, 60, 0, 0);
  EXPECT_TRUE(RoutedMessages().empty());
}

// ---- program changes ----

TEST_F(ExtsubTest, ProgramChangesRecallCueNumberWithTheBank) {
  ASSERT_EQ(SendPayload(Ext(4, {2, 2, 1})), 0);  // channel 2, port 0 only
  Midi(0xC2, 5, 0, 0);
  Midi(0xC3, 6, 0, 0);  // other channel
  Midi(0xC2, 7, 0, 1);  // port not in the mask
  // Controller 0 stores the bank for later program changes and recalls nothing itself. The cue is
  // bank × 100 + program: 5 before this line, and 3 × 100 + 5 = 305 after it.
  Midi(0xB2, 0, 3, 0);  // bank 3
  Midi(0xC2, 5, 0, 0);
  const std::vector<Bytes> sent = RoutedTo(63);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], Framed({0x1F, 0x7E, 0x11, 0x3F, 0x1E, 5, 0}));
  EXPECT_EQ(sent[1], Framed(Cat({{0x1F, 0x7E, 0x11, 0x3F, 0x1E}, Two(305)})));
  // The count stops after the channel, leaving no port mask, so the request is refused with 124.
  EXPECT_EQ(SendPayload(Ext(4, {1, 2})), 124);
}

TEST(FrameSysexSendersTest, BuildTheCardsOwnMessages) {
  MIDISysEx buffer;
  msgkit::engine::BuildProgramChangeCueRecall(&buffer, 1234);
  EXPECT_EQ(engine_test::BytesOf(buffer), Framed(Cat({{0x1F, 0x7E, 0x11, 0x3F, 0x1E}, Two(1234)})));
  msgkit::engine::BuildFrameSysex(&buffer, 0x3F, 0x10, 0x09, 14, 300, 2, 760);
  EXPECT_EQ(engine_test::BytesOf(buffer), Framed(Cat({{0x1F, 0x7E, 0x10, 0x3F, 0x09, 14}, Two(300), Two(2), Two(760)})));
  // A last value of -1 leaves that field out, so the frame ends after the second index instead of
  // carrying two more bytes.
  msgkit::engine::BuildFrameSysex(&buffer, 0x3F, 0x10, 0x09, 14, 1, 2, -1);
  EXPECT_EQ(engine_test::BytesOf(buffer), Framed({0x1F, 0x7E, 0x10, 0x3F, 0x09, 14, 1, 0, 2, 0}));
  // 0x83 has its top bit set, which MIDI reserves for status bytes. The builder keeps the low
  // seven bits, so it goes out as 3.
  const uint8_t data[3] = {1, 2, 0x83};
  msgkit::engine::BuildSysex(&buffer, 0x20, 5, 7, 3, data);
  EXPECT_EQ(engine_test::BytesOf(buffer), Framed({0x1F, 0x7E, 0x20, 5, 7, 3, 1, 2, 3}));
}

// ---- acknowledged wrapper ----

TEST_F(ExtsubTest, AckWrapperRunsTheWrappedSysexThenAcknowledgesItsIdentifier) {
  // Cleared first, so that 272 can come only from the wrapped message. Its two data bytes are 0x10
  // and 0x02, low first: 16 + 2 × 128 = 272.
  msgkit::engine::GetEngineCounters().maxDynamicsPoints = 0;
  const Bytes inner{0x1F, 0x7E, 0x00, 0x3F, 0x22, 0x02, 0x10, 0x02};  // SYSSUB: maximum dynamics points 272
  // This command has a target device where others have a count, followed by five identifier bytes
  // and then the inner payload without its own F0, checksum or F7.
  ASSERT_EQ(SendPayload(Ext(6, Cat({{63, 1, 2, 3, 4, 5}, inner}))), 0);
  EXPECT_EQ(msgkit::engine::GetEngineCounters().maxDynamicsPoints, 272);
  // The ack is read from the link capture, not from RoutedMessages, and it repeats the five
  // identifier bytes so the sender can match it to its request.
  const std::vector<Bytes> acks = link.Starting({0x1F, 0x7E, 0x25, 0x3E, 0x38, 0x44});
  ASSERT_EQ(acks.size(), 1u);
  EXPECT_EQ(acks[0], Framed({0x1F, 0x7E, 0x25, 0x3E, 0x38, 0x44, 1, 2, 3, 4, 5}));
  // Ack targets: 59, 60 and this card (56) also acknowledge; another device does not.
  for (uint8_t target : {59, 60, 56, 5}) {
    link.writes.clear();
    ASSERT_EQ(SendPayload(Ext(6, Cat({{target, 1, 2, 3, 4, 5}, inner}))), 0);
    EXPECT_EQ(link.Starting({0x1F, 0x7E, 0x25, 0x3E, 0x38, 0x44}).size(), target == 5 ? 0u : 1u) << int(target);
  }
  EXPECT_EQ(SendPayload(Ext(6, {63, 1, 2, 3, 4})), 124);
}

TEST_F(ExtsubTest, NestedAckWrappersStopAtTheDispatchDepthLimit) {
  Bytes wrapped{0x1F, 0x7E, 0x00, 0x3F, 0x22, 0x02, 0x11, 0x00};
  // Each pass puts the previous result inside another wrapper. Target 5 is not an ack target for
  // this card, so no acks are involved. The innermost message would set the maximum to 17, and the
  // counter staying at 0 shows it was not reached.
  for (int level = 0; level < 12; ++level) wrapped = Ext(6, Cat({{5, 0, 0, 0, 0, uint8_t(level)}, wrapped}));
  msgkit::engine::GetEngineCounters().maxDynamicsPoints = 0;
  // The outermost dispatch still returns 0; a drop deeper down shows in DroppedForDepth, not in
  // the result code.
  EXPECT_EQ(SendPayload(wrapped), 0);
  EXPECT_GT(manager.DroppedForDepth(), 0u);
  EXPECT_EQ(msgkit::engine::GetEngineCounters().maxDynamicsPoints, 0);
}

// ---- queries ----

TEST_F(ExtsubTest, PlayerQueryAnswersTheLastRecalledCue) {
  engine_test::ScopedLogStorage log;
  PlayerCue() = 300;
  // An answered query returns -1 because its result travels in a separate ack, here with code 0.
  // The tag 9 comes back in the reply, so the asker can pair the two.
  EXPECT_EQ(SendPayload(Ext(64, {1, 9, 2})), -1);
  ASSERT_EQ(Replies(64).size(), 1u);
  EXPECT_EQ(Replies(64)[0], Framed(Cat({{0x1F, 0x7E, 0x25, 0x3E, 0x38, 64, 3, 9}, Two(300)})));
  EXPECT_EQ(Acks(64), std::vector<int>{0});
  PlayerCue() = -4;  // a negative cue reads as 0
  (void)SendPayload(Ext(64, {1, 9, 2}));
  EXPECT_EQ(Replies(64)[1], Framed({0x1F, 0x7E, 0x25, 0x3E, 0x38, 64, 3, 9, 0, 0}));
  RoutedMessages().clear();
  // A refused count also returns -1; the refusal itself, 124, is found in the ack.
  EXPECT_EQ(SendPayload(Ext(64, {0, 9, 2})), -1);
  EXPECT_TRUE(Replies(64).empty());
  EXPECT_EQ(Acks(64), std::vector<int>{124});
  RoutedMessages().clear();
  // An unknown player is reported differently: code 24 is returned directly, with neither a reply
  // nor an ack. The log counts players from one, so player 4 is named 5.
  EXPECT_EQ(SendPayload(Ext(64, {1, 9, 4})), 24);
  EXPECT_TRUE(RoutedMessages().empty());
  EXPECT_EQ(engine_test::CountLinesContaining("&eCue List Player 5 not found."), 1);
}

TEST_F(ExtsubTest, GetValueAnswersNumbersTextsAndUnknownPoints) {
  engine_test::ScopedLogStorage log;
  table.values[Key(0, 14, 3, 0)].number = 760;
  // A negative number cannot be sent in two 7-bit bytes, so it is answered as 0.
  table.values[Key(0, 14, 4, 0)].number = uint32_t(-5);
  table.values[Key(2, 20, 1, 2)] = {0, true, "Kick"};
  table.unreadable[Key(0, 15, 3, 0)] = true;
  EXPECT_EQ(SendPayload(Ext(65, Cat({{6, 77, 14}, Two(3), Two(0), {0}}))), -1);
  ASSERT_EQ(Replies(65).size(), 1u);
  EXPECT_EQ(Replies(65)[0], Framed(Cat({{0x1F, 0x7E, 0x25, 0x3E, 0x38, 65, 9, 77, 14, 3, 0, 0, 0}, Two(760), {0}})));
  (void)SendPayload(Ext(65, Cat({{6, 77, 14}, Two(4), Two(0), {0}})));
  EXPECT_EQ(Replies(65)[1], Framed(Cat({{0x1F, 0x7E, 0x25, 0x3E, 0x38, 65, 9, 77, 14, 4, 0, 0, 0}, Two(0), {0}})));
  (void)SendPayload(Ext(65, Cat({{6, 77, 20}, Two(1), Two(2), {2}})));
  ASSERT_EQ(Replies(23).size(), 1u);
  // Texts are answered with command 23 instead of 65, with the space placed before the category.
  // The length 5 includes the closing zero byte after "Kick".
  EXPECT_EQ(Replies(23)[0], Framed({0x1F, 0x7E, 0x25, 0x3E, 0x38, 0x17, 77, 2, 20, 1, 0, 2, 0, 5, 'K', 'i', 'c', 'k', 0}));
  (void)SendPayload(Ext(65, Cat({{6, 77, 15}, Two(3), Two(0), {0}})));
  // The unreadable point adds no reply, just a log line, yet it is acknowledged with 0 like the
  // three before it. The ack says the request was well formed, not that a value was found.
  EXPECT_EQ(Replies(65).size(), 2u);
  EXPECT_EQ(engine_test::CountLinesContaining("&eGetValue:  Unknown CP space=nm cat=nm i0=3 i1=0"), 1);
  EXPECT_EQ(Acks(65), (std::vector<int>{0, 0, 0, 0}));
  RoutedMessages().clear();
  EXPECT_EQ(SendPayload(Ext(65, {5, 77, 14, 3, 0, 0})), -1);
  EXPECT_TRUE(Replies(65).empty());
  EXPECT_EQ(Acks(65), std::vector<int>{124});
}

TEST_F(ExtsubTest, GetValueRangeAnswersUpToThirtyTwoPoints) {
  engine_test::ScopedLogStorage log;
  for (int i = 0; i < 64; ++i) table.values[Key(0, 14, uint16_t(i), 1)].number = uint32_t(100 + i);
  table.unreadable[Key(0, 14, 5, 1)] = true;
  const Bytes head{10, 77, 14};
  // 3..34 over index 0 with index 1 = 1: 32 values, the unreadable one as 0.
  ASSERT_EQ(SendPayload(Ext(66, Cat({head, Two(3), Two(1), Two(34), Two(1), {0}}))), -1);
  ASSERT_EQ(Replies(66).size(), 1u);
  const Bytes r = Replies(66)[0];
  // Eight bytes up to and including the count, ten repeating the tag, category and range, 32
  // values of two bytes, the space, then the checksum and F7: 85 in all. The count at index 7
  // covers the middle 75.
  ASSERT_EQ(r.size(), 8u + 10 + 64 + 1 + 2);
  EXPECT_EQ(r[7], 75);
  EXPECT_EQ(Bytes(r.begin() + 8, r.begin() + 18), Cat({{77, 14}, Two(3), Two(1), Two(34), Two(1)}));
  EXPECT_EQ(Bytes(r.begin() + 18, r.begin() + 22), Cat({Two(103), Two(104)}));
  // Values start at byte 18, two bytes each, so point 5, the third after 3 and 4, is at 22. It is
  // sent as 0 to keep the later values in place; the last, point 34, is at 18 + 31 × 2 = 80.
  EXPECT_EQ(Bytes(r.begin() + 22, r.begin() + 24), Two(0));
  EXPECT_EQ(Bytes(r.begin() + 80, r.begin() + 82), Two(134));
  EXPECT_EQ(Acks(66), std::vector<int>{0});
  // Refused: 38 points, both indexes differing, running backwards.
  const Bytes refused[] = {
      Ext(66, Cat({head, Two(3), Two(1), Two(40), Two(1), {0}})),
      Ext(66, Cat({head, Two(3), Two(1), Two(4), Two(2), {0}})),
      Ext(66, Cat({head, Two(9), Two(1), Two(3), Two(1), {0}})),
  };
  for (const Bytes& request : refused) {
    RoutedMessages().clear();
    EXPECT_EQ(SendPayload(request), -1);
    EXPECT_TRUE(Replies(66).empty());
    EXPECT_EQ(Acks(66), std::vector<int>{124});
  }
  EXPECT_EQ(engine_test::CountLinesContaining("&eBad GetValue1: F0 1F 7E 25 3F 42  A 4D  E  3  0  1  0 28  0  1"), 1);
  // A short request dumps only the bytes it has.
  (void)SendPayload(Ext(66, {9, 77, 14}));
  EXPECT_EQ(engine_test::CountLinesContaining("&eBad GetValue2: F0 1F 7E 25 3F 42  9 4D  E"), 1);
  const std::vector<std::string> lines = engine_test::StoredLines();
  // Comparing sizes leaves the checksum's value out of it while still proving that the dump ends
  // at F7 and does not run on past the short message.
  EXPECT_EQ(lines.back().size(), std::string("&eBad GetValue2: F0 1F 7E 25 3F 42  9 4D  E 71 F7").size()) << lines.back();
}

TEST_F(ExtsubTest, GetValueRangeOfTextsSendsOneTextReplyEach) {
  for (int i = 1; i <= 3; ++i) table.values[Key(0, 9, 2, uint16_t(i))] = {0, true, "L" + std::to_string(i)};
  // Here the first index is fixed at 2 and the second runs from 1 to 3. Texts vary in length and
  // do not fit the packed number reply, so each goes out on its own, in index order.
  ASSERT_EQ(SendPayload(Ext(66, Cat({{10, 77, 9}, Two(2), Two(1), Two(2), Two(3), {0}}))), -1);
  const std::vector<Bytes> texts = Replies(23);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[2], Framed({0x1F, 0x7E, 0x25, 0x3E, 0x38, 0x17, 77, 0, 9, 2, 0, 3, 0, 3, 'L', '3', 0}));
}

TEST_F(ExtsubTest, GetValueListAnswersAPlainMessageToTheAskingDevice) {
  table.values[Key(0, 14, 3, 0)].number = 500;
  table.unreadable[Key(0, 14, 4, 0)] = true;
  // Device 61, class 0x20, command 5, tag 9; two points.
  ASSERT_EQ(SendPayload(Ext(67, Cat({{15, 61, 0x20, 5, 9, 2}, {14}, Two(3), Two(0), {14}, Two(4), Two(0)}))), 0);
  const std::vector<Bytes> sent = RoutedTo(61);
  ASSERT_EQ(sent.size(), 1u);
  // The reply uses the class, device and command named in the request, so it looks like an
  // ordinary message to device 61. An unreadable point is sent as 16383, the largest 14-bit value,
  // where the range query sends 0.
  EXPECT_EQ(sent[0], Framed(Cat({{0x1F, 0x7E, 0x20, 61, 5, 7, 56, 2, 9}, Two(500), Two(16383)})));
  // A count that does not cover the points, and points past the message's end.
  EXPECT_EQ(SendPayload(Ext(67, Cat({{14, 61, 0x20, 5, 9, 2}, {14}, Two(3), Two(0), {14}, Two(4), Two(0)}))), 124);
  EXPECT_EQ(SendPayload(Ext(67, Cat({{15, 61, 0x20, 5, 9, 2}, {14}, Two(3), Two(0)}))), 124);
}

// 126 marks a command EXTSUB does not have, as distinct from 124 for a known command with bad
// contents.
TEST_F(ExtsubTest, UnknownCommandIs126) { EXPECT_EQ(SendPayload(Ext(7, {0})), 126); }

// ---- automatic level controllers ----

TEST_F(ExtsubTest, AlcConfigurationDumpsAndIsValidOnlyForThisCardsPoint) {
  engine_test::ScopedLogStorage log;
  // No I/O point is stored yet, so the configuration is accepted but marked invalid, and the dump
  // leaves out the point's lines. The same request is valid once the point exists.
  ASSERT_EQ(SendPayload(AlcConfig(2, 1, 4)), 0);
  EXPECT_EQ(ext->Alc(2).valid, 0);
  EXPECT_EQ(engine_test::CountLinesContaining("iop_type"), 0);
  AddOwnPoint(7);
  ASSERT_EQ(SendPayload(AlcConfig(2, 1, 4)), 0);
  const msgkit::engine::AlcRecord& alc = ext->Alc(2);
  EXPECT_EQ(alc.valid, 1);
  EXPECT_EQ(alc.duration, 4);
  EXPECT_EQ(alc.targetCategory, 14);
  EXPECT_EQ(alc.targetIndex0, 3);
  EXPECT_FLOAT_EQ(alc.minimumControl, -60.0f);
  EXPECT_FLOAT_EQ(alc.maximumControl, 0.0f);
  EXPECT_EQ(engine_test::CountLinesContaining("EXTSUB DUMP: ALC #2"), 2);
  EXPECT_EQ(engine_test::CountLinesContaining("iop_chan: 7"), 1);
  EXPECT_EQ(engine_test::CountLinesContaining("mins: 40.000000"), 1);
  // A duration of 0 is raised to 1, so the average covers at least one sample.
  ASSERT_EQ(SendPayload(AlcConfig(2, 1, 0)), 0);
  EXPECT_EQ(alc.duration, 1);
  EXPECT_EQ(SendPayload(Ext(2, {2, 8, 1})), 124);
  EXPECT_EQ(SendPayload(Ext(2, {21, 1, 1, 1})), 124);  // the count promises 21 bytes
}

TEST_F(ExtsubTest, AlcAveragesTheLastDurationOneSecondSamples) {
  AddOwnPoint(7);
  ASSERT_EQ(SendPayload(AlcConfig(0, 1, 4)), 0);
  const msgkit::engine::AlcRecord& alc = ext->Alc(0);
  // Each second, one poll with meter level 100 × k: the sample is k.
  const float samples[] = {1, 2, 3, 4, 5, 6};
  // With a duration of 4 the window grows, then slides: after two samples (1 + 2) / 2 = 1.5, after
  // five (2 + 3 + 4 + 5) / 4 = 3.5, as the oldest sample has been dropped.
  const float averages[] = {1, 1.5f, 2, 2.5f, 3.5f, 4.5f};
  for (size_t i = 0; i < std::size(samples); ++i) {
    MeterLevel() = 100.0f * samples[i];
    ClockNow() += msgkit::engine::kAlcSampleTicks + 1;
    manager.Tick();
    EXPECT_FLOAT_EQ(alc.average, averages[i]) << i;
  }
  // Polls within the second only accumulate.
  MeterLevel() = 50.0f;
  manager.Tick();
  manager.Tick();
  // The clock has not moved, so the two polls just add up, 50 + 50, and the average keeps the
  // value of the last completed second.
  EXPECT_FLOAT_EQ(alc.accumulator, 100.0f);
  EXPECT_FLOAT_EQ(alc.average, 4.5f);
}

TEST_F(ExtsubTest, AlcPerformSendsTheControlPointForTheMeasuredLevel) {
  engine_test::ScopedLogStorage log;
  AddOwnPoint(7);
  ASSERT_EQ(SendPayload(AlcConfig(1, 1, 1)), 0);
  // One sample of average 9999: spl = 20 log10(10000) - 80 = 0, limited to the level range: 40 dB -> -60 dB.
  MeterLevel() = 999900.0f;
  ClockNow() += msgkit::engine::kAlcSampleTicks + 1;
  manager.Tick();
  // Cleared so that the single message counted below can come only from the perform request.
  RoutedMessages().clear();
  ASSERT_EQ(SendPayload(Ext(3, Cat({{6, 1, 1, 1, 1}, Two(0)}))), 0);  // perform, print, send
  const std::vector<Bytes> sent = RoutedTo(63);
  ASSERT_EQ(sent.size(), 1u);
  // gain -60 dB: index (−60 + 100) × 20 = 800, position 400 from the test taper.
  EXPECT_EQ(sent[0], Framed(Cat({{0x1F, 0x7E, 0x10, 0x3F, 0x09, 14}, Two(3), Two(0), Two(400)})));
  EXPECT_EQ(engine_test::CountLinesContaining("ALC #1:\tn=40.000000 spl, gain=-60.000000 db DOIT=1"), 1);
  EXPECT_EQ(engine_test::CountLinesContaining("ALC_PerformDo EXIT"), 1);
  // Calibration: a measured 90 dB against 0 dB read.
  ASSERT_EQ(SendPayload(Ext(5, {2, 1, 64 + 90})), 0);
  EXPECT_EQ(engine_test::CountLinesContaining("[INFO] ALC #1:\tRequired calibration value: 90"), 1);
}

TEST_F(ExtsubTest, AlcWithAnEmptyControlRangeSwitchesPerformOff) {
  engine_test::ScopedLogStorage log;
  AddOwnPoint(7);
  // Control bytes of 0 both mean -100 dB, which leaves no range to map a level onto.
  ASSERT_EQ(SendPayload(AlcConfig(3, 1, 1, 0, 0)), 0);  // both controls -100
  ASSERT_EQ(SendPayload(Ext(3, Cat({{6, 3, 1, 0, 1}, Two(1)}))), 0);
  EXPECT_EQ(engine_test::CountLinesContaining("&e[ERROR] ALC #3:\tinvalid range"), 1);
  // Switching perform off stops the one-second period from repeating the same error on later
  // ticks.
  EXPECT_EQ(ext->Alc(3).performEnabled, 0);
  EXPECT_TRUE(RoutedTo(63).empty());
}

TEST_F(ExtsubTest, AlcPrintsAndPerformsOnTheirPeriods) {
  engine_test::ScopedLogStorage log;
  AddOwnPoint(7);
  ASSERT_EQ(SendPayload(AlcConfig(4, 1, 1, 40, 100, 2)), 0);  // print every 2 s
  ASSERT_EQ(SendPayload(Ext(3, Cat({{6, 4, 1, 0, 0}, Two(3)}))), 0);  // perform every 3 s, no send
  for (int second = 0; second < 6; ++second) {
    ClockNow() += msgkit::engine::kAlcSampleTicks + 1;
    manager.Tick();
  }
  // Six seconds with a print period of 2 give prints at seconds 2, 4 and 6.
  EXPECT_EQ(engine_test::CountLinesContaining("ALC #4:\tspl="), 3);
  // One perform at configuration, then every third second.
  EXPECT_EQ(engine_test::CountLinesContaining("ALC_PerformDo ENTER"), 3);
}

}  // namespace
