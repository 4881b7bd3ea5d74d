// SysexZeb9MixerSessionValuesTest.cpp — the frame session's value changes, keyed requests and copies.
#include "ravozo/SysexZeb9MixerSession.h"

#include "controlpoints/BlockAddressSet.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/FrameAddressProtocolTranslator.h"
#include "controlpoints/IControlPointValueSubscriber.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "controlpoints/MultiAddressSet.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "ravozo/FrameSysexTestSupport.h"
#include "ravozo/FrameSessionTestSupport.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace frame_session_test {
namespace {

using msgkit::ControlPointAddress;
using msgkit::ControlPointAddressSetRef;
using msgkit::ControlPointValue;
using msgkit::ControlPointValueSetRef;
using msgkit::String;
using msgkit::sysexbytes::Cat;
using msgkit::sysexbytes::Cp;
using msgkit::sysexbytes::Fa;
using msgkit::sysexbytes::kEnd;
using msgkit::sysexbytes::kInt0;
using msgkit::sysexbytes::kInt1;
using msgkit::sysexbytes::List;
// Members stay apart in a request: a member is a playback member by its first address.
using msgkit::sysexbytes::Multi;
using msgkit::sysexbytes::Names;
using msgkit::sysexbytes::ValueList;

// Renders an address through the Names() table, so recorded answers read like the names the tests
// hand to Cp, for example "Input Mute 3".
std::string NameOf(const ControlPointAddress& address) { return address.ToString(false, &Names()).Cstr(); }

// Strings come back in single quotes so that a string holding true cannot be taken for a bool. A
// message is reduced to one word, and a test that cares about its content reads Recorder::last
// instead. A type without a case shows its number, which makes a failed comparison readable.
std::string TextOf(const ControlPointValue& value) {
  switch (value.GetType()) {
    case msgkit::kValueTypeUnset:
      return "unset";
    case msgkit::kValueTypeBool:
      return value.GetBool() ? "true" : "false";
    case msgkit::kValueTypeInt32:
      return std::to_string(value.GetInt32());
    case msgkit::kValueTypeString:
      return std::string("'") + value.GetString() + "'";
    case msgkit::kValueTypeMessage:
      return "message";
    default:
      return "type " + std::to_string(value.GetType());
  }
}

// Header of a value request (type 4) to DSP `target` carrying `id`.
Bytes RequestHeader(uint8_t target, uint16_t id) {
  // The id travels as two 7-bit bytes, low part first, because sysex data bytes must stay below
  // 0x80. Id 200 becomes 0x48, 0x01, since 200 = 72 + 1 * 128. IdOf reverses this.
  return {0x1F, 0x7E, 0x31, target, 0x04, 0x00, uint8_t(id & 0x7F), uint8_t(id >> 7)};
}
// The same for playback unit target (64 + u) without the id: the unit prefix, then the
// header. Reelix points are kind-5 frame addresses, which set flag 0x40.
Bytes UnitRequestPrefix(uint8_t target) {
  // The routing bytes are a bitmap with seven targets to a byte, so the bit value stays at or
  // below 0x40. Target 66 gives unit 2, byte 66 / 7 = 9 and bit 1 << 3 = 8; target 67 gives unit
  // 3, byte 9 and bit 1 << 4 = 16. The result is 14 bytes long, and the id adds two more.
  const uint8_t unit = uint8_t(target - 64);
  return {0x1F, 0x7E, 0x31, unit, 0x08, uint8_t(target / 7), 0x01, uint8_t(1 << (target % 7)),
          0x1F, 0x7E, 0x31, unit, 0x04, 0x40};
}
// The count sysex before a request to DSP `target` of `count` addresses.
Bytes RequestCount(uint8_t target, uint8_t count) { return {0x1F, 0x7E, 0x31, target, 0x09, 0x04, count, 0, 0, 0, 0}; }

// The frame's reply to request `id` from `source` (class 0x31, command 0x31); no items
// ends the answer.
Bytes Reply(uint8_t source, uint16_t id, const Bytes& items = {}) {
  // The id is split as in RequestHeader, so what IdOf returned can be passed straight back. An
  // answer takes two steps in these tests: a reply with items, then one with the default empty
  // items to close it.
  return Cat({{0x1F, 0x7E, 0x31, 0x3E, source, 0x31, uint8_t(id & 0x7F), uint8_t(id >> 7)}, items});
}
// A reply item pair: Input Mute `index` (frame address 0/8/index) and the int `value`.
Bytes MuteItem(uint8_t index, uint8_t value) {
  // Zero has its own encoding, kInt0, while another value is written as a one-byte int. The wire
  // carries ints, yet the recorder sees bools: MuteItem(3, 1) arrives as "Input Mute 3=true".
  return Cat({{0x00, 0x08, index, 0x00, 0x00, 0x00, 0x00}, value == 0 ? kInt0 : Bytes{0x02, 0x01, 0x00, value}});
}

// Target that the tests expect to be asked for points that are not playback points. The same
// number is the source of its replies.
constexpr uint8_t kCueEngine = 0x38;

// Records keyed answers ("name=value" per address, in order) and whether the session
// said it echoed a local change at each update.
class Recorder : public msgkit::IControlPointValueSubscriber {
 public:
  explicit Recorder(msgkit::IControlPointValueUpdateGateway* gateway) : IControlPointValueSubscriber(gateway) {}
  // Walks addresses and values side by side and stores one text pair per address. An address left
  // without a value is recorded as "missing" and adds nothing to `last`, so there the positions in
  // `last` and in the pairs can differ.
  void KeyedValuesReceived(const String& key, const ControlPointAddressSetRef& addresses,
                           const ControlPointValueSetRef& values) override {
    keys.push_back(key.Cstr());
    std::vector<std::string> pairs;
    msgkit::AddressIteratorRef a;
    msgkit::ValueIteratorRef v;
    // Null sets or a failing iterator skip the walk but not the bookkeeping: the key and an empty
    // list of pairs are still stored, so a delivery cannot pass unnoticed.
    if (addresses && values && addresses->GetIterator(a) == 0 && values->GetIterator(v) == 0) {
      for (const ControlPointAddress* address = a->GetNextAddress(); address != nullptr;
           address = a->GetNextAddress()) {
        const ControlPointValue* value = v->GetNextValue();
        pairs.push_back(NameOf(*address) + "=" + (value != nullptr ? TextOf(*value) : "missing"));
        if (value != nullptr) last.push_back(*value);
      }
    }
    // Stored even when there are no pairs, which lets a test tell an empty answer from no answer
    // by looking at the size of `answers`.
    answers.push_back(pairs);
  }
  // The echo state has to be read inside the callback, because it holds only while the set is
  // running. Reading it after the set returned would give false for a sourced set too.
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override {
    updates.push_back(NameOf(address) + "=" + TextOf(value));
    echoing.push_back(echoProbe != nullptr && echoProbe->IsEchoingLocalChange());
  }

  // One entry per delivery, parallel to `answers`: keys[i] is the key under which answers[i]
  // arrived.
  std::vector<std::string> keys;
  std::vector<std::vector<std::string>> answers;
  // The values themselves, collected across deliveries without being cleared, for checks that the
  // text form cannot express, such as unpacking a message.
  std::vector<ControlPointValue> last;
  std::vector<std::string> updates;
  // Parallel to `updates`: echoing[i] is the session's state while updates[i] was being delivered.
  std::vector<bool> echoing;
  // Not owned. While it is null, updates are recorded with echoing false, as with a Recorder that
  // serves merely as the source of a change.
  const msgkit::SysexZeb9MixerSession* echoProbe = nullptr;
};

// Joins the session of FrameSessionTest with one Recorder acting as the client. A keyed test runs
// in a fixed order: Ask sends the request, TakeFrames collects what went to the frame, IdOf digs
// out the request id, HubSends plays the frame's reply under that id, and the recorder shows what
// the client received and when.
class SysexZeb9MixerSessionValuesTest : public FrameSessionTest {
 protected:
  // Start has to run first because the recorder is built on the session's local gateway. The
  // frames produced by starting up are taken and dropped at the end, so a test's first TakeFrames
  // holds just what the test itself caused.
  void SetUp() override {
    Start();
    recorder_ = std::make_unique<Recorder>(&session_->GetLocalGateway());
    recorder_->echoProbe = session_;
    (void)TakeFrames();
  }
  void TearDown() override {
    // The recorder was built on the session's gateway, so it goes before the base class takes the
    // session down.
    recorder_.reset();
    FrameSessionTest::TearDown();
  }

  // Makes `target` an active frame target (a status report of no words).
  void Activate(uint8_t target) {
    // The empty word list is enough: it is the report itself that makes the target active. A unit
    // that was given a frame but skipped here counts as inactive, a difference the keyed tests
    // rely on. Callers discard the resulting frames before they look at their own.
    const msgkit::Queue<uint16_t> words;
    ASSERT_EQ(session_->SetDSPActive(target, &words, false), 0);
  }
  void StoreLocal(const char* name, const ControlPointValue& value) {
    ASSERT_EQ(session_->SetLocalValueAt(Cp(name), value), 0);
  }
  // Asks through the local gateway, as a client session does.
  int32_t Ask(const char* key, const ControlPointAddressSetRef& addresses) {
    // Goes through the gateway and not straight to the session, so the key held in the request
    // table is the gateway's tagged form. The recorder still gets the plain key back, such as
    // "first".
    return session_->GetLocalGateway().RequestKeyedValues(String(key), addresses, 0, recorder_.get());
  }
  // The id in the last request trailer that is `headerPrefix` followed by the id.
  static uint16_t IdOf(const std::vector<Bytes>& frames, const Bytes& headerPrefix) {
    // Searches from the end, so with several matches the newest request wins. The exact length
    // matters as well: a longer frame that merely begins like the header must not have its last
    // two bytes read as an id.
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
      if (it->size() == headerPrefix.size() + 2 && StartsWith(*it, headerPrefix)) {
        // Puts the two 7-bit halves back together: 0x48, 0x01 gives 72 | 128 = 200.
        return uint16_t((*it)[it->size() - 2] | ((*it)[it->size() - 1] << 7));
      }
    }
    // Lists the frames in the failure text so the mismatch can be seen at once. ADD_FAILURE does
    // not stop the test, and the 0 returned is also a valid id, so the recorded failure is the
    // sole sign that nothing matched.
    std::string all;
    for (const Bytes& frame : frames) all += Hex(frame) + "\n";
    ADD_FAILURE() << "no request trailer starting " << Hex(headerPrefix) << " in\n" << all;
    return 0;
  }
  // Ends before the id, as IdOf expects of its prefix. Flag byte 0x00 stands where
  // UnitRequestPrefix has 0x40.
  static Bytes CueEngineRequestPrefix() { return {0x1F, 0x7E, 0x31, kCueEngine, 0x04, 0x00}; }

  std::unique_ptr<Recorder> recorder_;
};

// ---- Value changes ------------------------------------------------------------------------

TEST_F(SysexZeb9MixerSessionValuesTest, SetStoresLocalValuesAndSendsOneSetCommandToAllDSPs) {
  // One call mixes a point that belongs to the frame with one the session keeps itself. The checks
  // below follow both ways: the label is readable locally, the mute appears in the outgoing
  // frames.
  EXPECT_EQ(session_->SetControlPointValues(*List({Cp("Input Mute 3"), Cp("System Label 1")}),
                                            *ValueList({ControlPointValue(true), ControlPointValue("Main")}), nullptr,
                                            0),
            0);
  const ControlPointValue* label = session_->GetLocalValue(Cp("System Label 1"));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(TextOf(*label), "'Main'");
  EXPECT_EQ(session_->GetLocalValue(Cp("Input Mute 3")), nullptr);  // the frame's, not kept here
  const std::vector<Bytes> sets = TakeFramesStartingWith({0x1F, 0x7E, 0x31, 0x3F, 0x03});
  // A set takes two frames here: one with the changed values and one with the bare header that
  // closes the command. The label must not add a third.
  ASSERT_EQ(sets.size(), 2u);
  // Compares just the beginning of the frame, up to the end marker of the mute's item.
  EXPECT_TRUE(StartsWith(sets[0], Cat({{0x1F, 0x7E, 0x31, 0x3F, 0x03, 0x00}, Fa(0, 8, 3), kInt1, kEnd})))
      << Hex(sets[0]);
  EXPECT_EQ(sets[1], Bytes({0x1F, 0x7E, 0x31, 0x3F, 0x03, 0x00}));
}

TEST_F(SysexZeb9MixerSessionValuesTest, VirtualOnlySetChangesLocalValuesAndNothingOnTheFrame) {
  // The raise and the lower enclose the set as a pair. The mode must be left again before the test
  // ends its work on the session, and the label stored inside must survive the lowering.
  session_->RaiseVirtualOnlyDepth();
  EXPECT_EQ(session_->SetControlPointValues(*List({Cp("Input Mute 3"), Cp("System Label 1")}),
                                            *ValueList({ControlPointValue(true), ControlPointValue("Main")}), nullptr,
                                            0),
            0);
  session_->LowerVirtualOnlyDepth();
  EXPECT_NE(session_->GetLocalValue(Cp("System Label 1")), nullptr);
  // Taken without a prefix filter, so even the bare closing frame of a set command would fail
  // this.
  EXPECT_EQ(TakeFrames().size(), 0u);
}

TEST_F(SysexZeb9MixerSessionValuesTest, EchoesALocalChangeOnlyWhileASourcedSetRuns) {
  ASSERT_EQ(session_->GetLocalGateway().AddMixerSubscription(*List({Cp("System Label 1")}), recorder_.get()), 0);
  // Drops whatever the subscription itself delivered, so that both lists start at the first set
  // and keep matching positions.
  recorder_->updates.clear();
  recorder_->echoing.clear();
  // A source separate from the subscriber, so the subscriber still hears about the change and can
  // note the echo state during it.
  Recorder source(&session_->GetLocalGateway());
  ASSERT_EQ(session_->SetControlPointValues(*List({Cp("System Label 1")}), *ValueList({ControlPointValue("A")}),
                                            &source, 0),
            0);
  // The same change without a source must not count as an echo, hence the expected {true, false}
  // for the values A and B.
  ASSERT_EQ(session_->SetControlPointValues(*List({Cp("System Label 1")}), *ValueList({ControlPointValue("B")}),
                                            nullptr, 0),
            0);
  EXPECT_EQ(recorder_->updates, std::vector<std::string>({"System Label 1='A'", "System Label 1='B'"}));
  EXPECT_EQ(recorder_->echoing, std::vector<bool>({true, false}));
  EXPECT_FALSE(session_->IsEchoingLocalChange());
}

TEST_F(SysexZeb9MixerSessionValuesTest, AdjustSendsOnlyTheAmountsNegativeOnesAsType18) {
  const ControlPointAddressSetRef points =
      List({Cp("Input Dynamics AttackTime 3 5"), Cp("Input Dynamics AttackTime 4 5")});
  // The lower and upper limit are raw pointers taken out of temporary references. Those
  // temporaries live until the end of the full expression, so the pointers hold for the length of
  // the call.
  EXPECT_EQ(session_->AdjustControlPointValues(*points, *ValueList({ControlPointValue(2), ControlPointValue(-2)}),
                                               ValueList({ControlPointValue(0)}).GetItem(),
                                               ValueList({ControlPointValue(100)}).GetItem(), nullptr),
            0);
  // The sign selects the command and the amount is sent as a magnitude: 2 goes out as command 0x11
  // with 2, -2 as command 0x12, also with 2. The limits 0 and 100 appear in no frame. The two
  // address indices are swapped on the wire, so "3 5" becomes 5, 3, and one bare 0x11 header
  // closes the whole adjustment.
  const std::vector<Bytes> expected = {
      Cat({{0x1F, 0x7E, 0x31, 0x3F, 0x11, 0x00}, Fa(0, 21, 5, 3), {0x02, 0x01, 0x00, 0x02}, kEnd}),
      Cat({{0x1F, 0x7E, 0x31, 0x3F, 0x12, 0x00}, Fa(0, 21, 5, 4), {0x02, 0x01, 0x00, 0x02}, kEnd}),
      {0x1F, 0x7E, 0x31, 0x3F, 0x11, 0x00}};
  EXPECT_EQ(TakeFrames(), expected);
}

TEST_F(SysexZeb9MixerSessionValuesTest, SchedulerCommandsBecomeSubscribeUnsubscribeAndClearAll) {
  Activate(5);
  // Routes the mute to DSP 5, which is why the subscription frames below carry 0x05 as their
  // target.
  ASSERT_EQ(session_->SetRoutingTarget(Cp("Input Mute 3"), 5), 0);
  (void)TakeFrames();
  ASSERT_EQ(session_->AddMixerSubscription(*List({Cp("Input Mute 3")}), nullptr), 0);
  // A count frame precedes the list: its sixth byte repeats the command of the list, 0x00 for
  // subscribe and 0x01 for unsubscribe, and the next byte says that one address follows.
  EXPECT_EQ(TakeFrames(), std::vector<Bytes>({{0x1F, 0x7E, 0x31, 0x05, 0x09, 0x00, 0x01, 0, 0, 0, 0},
                                               Cat({{0x1F, 0x7E, 0x31, 0x05, 0x00, 0x00}, Fa(0, 8, 3), kEnd})}));
  ASSERT_EQ(session_->RemoveMixerSubscription(*List({Cp("Input Mute 3")}), nullptr), 0);
  EXPECT_EQ(TakeFrames(), std::vector<Bytes>({{0x1F, 0x7E, 0x31, 0x05, 0x09, 0x01, 0x01, 0, 0, 0, 0},
                                               Cat({{0x1F, 0x7E, 0x31, 0x05, 0x01, 0x00}, Fa(0, 8, 3), kEnd})}));
  ASSERT_EQ(session_->RemoveAllMixerSubscriptions(nullptr), 0);
  // Clearing goes to 0x3F as a single frame, with neither a count nor addresses.
  EXPECT_EQ(TakeFrames(), std::vector<Bytes>({{0x1F, 0x7E, 0x31, 0x3F, 0x02, 0x00}}));
}

// ---- Keyed requests -----------------------------------------------------------------------

TEST_F(SysexZeb9MixerSessionValuesTest, RequestWithoutAddressesSendsOneEmptyRequestToTheCueEngine) {
  ASSERT_EQ(Ask("k", List({})), 0);
  // The count frame announces zero addresses and the request is a bare header. Id 0 can be written
  // out here because this is the session's first request.
  EXPECT_EQ(TakeFrames(), std::vector<Bytes>({RequestCount(kCueEngine, 0), RequestHeader(kCueEngine, 0)}));
  HubSends(Reply(kCueEngine, 0));
  EXPECT_EQ(recorder_->answers, std::vector<std::vector<std::string>>({{}}));
}

TEST_F(SysexZeb9MixerSessionValuesTest, PlaybackAddressesOfActiveUnitsGoToEachUnitAndNoneToTheCueEngine) {
  // Playback unit index and frame number are separate: unit 0 sits in frame 2, whose target is 64
  // + 2 = 66. Addresses name the unit index, while replies name the frame number as their source.
  ASSERT_EQ(session_->SetPlaybackUnitFrame(0, 2), 0);  // unit 0 at target 66
  ASSERT_EQ(session_->SetPlaybackUnitFrame(1, 3), 0);  // unit 1 at target 67
  Activate(66);
  Activate(67);
  (void)TakeFrames();
  ASSERT_EQ(Ask("k", List({Cp("Reelix Deck Position 0 0"), Cp("Reelix Deck Position 1 0")})), 0);
  const std::vector<Bytes> frames = TakeFrames();
  std::vector<std::string> trailers;
  for (const Bytes& frame : frames) {
    EXPECT_FALSE(StartsWith(frame, {0x1F, 0x7E, 0x31, kCueEngine})) << Hex(frame);
    // A unit's request trailer is the 14-byte prefix plus two id bytes, so a length of 16 picks
    // out the trailers.
    if (frame.size() == 16) trailers.push_back(Hex(frame));
  }
  EXPECT_EQ(trailers.size(), 2u);
  const uint16_t first = IdOf(frames, UnitRequestPrefix(67));
  const uint16_t second = IdOf(frames, UnitRequestPrefix(66));
  // The two units share one key but have separate ids, and that is how the session can tell which
  // part is still open.
  EXPECT_NE(first, second);
  // One answer, after both units answered.
  HubSends(Reply(3, first));
  // The reply from frame 3 closes one of the two requests, and the client must not see a partial
  // answer.
  EXPECT_TRUE(recorder_->answers.empty());
  HubSends(Reply(2, second));
  EXPECT_EQ(recorder_->answers.size(), 1u);
}

TEST_F(SysexZeb9MixerSessionValuesTest, PlaybackCommandInTheKeyGoesOnlyToActiveUnitsAheadOfTheirRequest) {
  ASSERT_EQ(session_->SetPlaybackUnitFrame(0, 2), 0);  // unit 0 at target 66, active
  ASSERT_EQ(session_->SetPlaybackUnitFrame(1, 3), 0);  // unit 1 at target 67, never heard
  Activate(66);
  (void)TakeFrames();
  // The part of the key after the colon carries the playback command. Both units are asked about
  // deck 2, so the activity of the unit alone decides who gets the command.
  ASSERT_EQ(Ask("k:__tapx_ti_intro", List({Cp("Reelix Deck Position 0 2"), Cp("Reelix Deck Position 1 2")})), 0);
  // Frames to a unit carry command 8, the unit's target bitmap and the unit's own header;
  // a request's inner command is 4.
  const auto isCommandTo = [](const Bytes& frame, uint8_t target) {
    const uint8_t unit = uint8_t(target - 64);
    const Bytes routing = {0x08, uint8_t(target / 7), 0x01, uint8_t(1 << (target % 7)), 0x1F, 0x7E, 0x31, unit};
    // Bytes 0 to 3 are the outer header, 4 to 11 the routing and the inner header, and byte 12 is
    // the inner command. The length test guards the read of byte 12 and the two iterators.
    return frame.size() > 12 && Bytes(frame.begin() + 4, frame.begin() + 12) == routing && frame[12] != 0x04;
  };
  const std::vector<Bytes> frames = TakeFrames();
  ASSERT_FALSE(frames.empty());
  // The order matters: the command has to reach the unit before the request that asks for its
  // positions.
  EXPECT_TRUE(isCommandTo(frames[0], 66)) << Hex(frames[0]);
  int commands = 0;
  for (const Bytes& frame : frames) {
    commands += isCommandTo(frame, 66) ? 1 : 0;
    EXPECT_FALSE(isCommandTo(frame, 67)) << Hex(frame);
  }
  // Exactly one command, even though the request names two units. The IdOf call after it serves as
  // a check too, since it records a failure when unit 0 got no request.
  EXPECT_EQ(commands, 1);
  (void)IdOf(frames, UnitRequestPrefix(66));
}

TEST_F(SysexZeb9MixerSessionValuesTest, InactiveUnitAloneIsAnsweredAtOnceWithoutAskingTheFrame) {
  ASSERT_EQ(session_->SetPlaybackUnitFrame(1, 3), 0);  // unit 1 at target 67, never heard
  ASSERT_EQ(Ask("k", List({Cp("Reelix Deck Position 1 2"), Cp("Reelix Deck Media 1 4")})), 0);
  // No reply is played in this test, so the answer must already have been delivered inside Ask.
  EXPECT_EQ(TakeFrames().size(), 0u);
  ASSERT_EQ(recorder_->answers.size(), 1u);
  EXPECT_EQ(recorder_->answers[0],
            std::vector<std::string>({"Reelix Deck Position 1 2=unset", "Reelix Deck Media 1 4=message"}));
  // The media value is an empty deck of that unit and deck.
  ASSERT_EQ(recorder_->last.size(), 2u);
  // Media values travel compressed, so the message is unpacked before the deck data is read from
  // it. For "Reelix Deck Media 1 4" the unit set must be 1 and the deck set 4.
  const msgkit::MessageRef archive = msgkit::DecompressMessage(recorder_->last[1].GetMessage());
  ASSERT_TRUE(archive);
  msgkit::ReelixDeckData deck;
  ASSERT_EQ(deck.SetFromMessage(*archive), 0);
  EXPECT_TRUE(deck.GetUnits() == msgkit::IndexRangeSet(1));
  EXPECT_TRUE(deck.GetDecks() == msgkit::IndexRangeSet(4));
}

// A key that mixes what the daemon answers itself with what the frame answers gets one
// reply: a client's gateway drops a second reply under the same key.
TEST_F(SysexZeb9MixerSessionValuesTest, MixedRequestIsAnsweredOnceWithTheLocalPartInside) {
  ASSERT_EQ(session_->SetPlaybackUnitFrame(1, 3), 0);  // unit 1 inactive
  StoreLocal("System Label 1", ControlPointValue("Main"));
  // Three kinds of points under one key: a mute the frame must answer, a label stored locally and
  // a position of an inactive unit.
  ASSERT_EQ(Ask("k", Multi({List({Cp("Input Mute 3"), Cp("System Label 1")}), List({Cp("Reelix Deck Position 1 2")})})),
            0);
  EXPECT_TRUE(recorder_->answers.empty()) << "the inactive unit's part went ahead of the frame's";
  const std::vector<Bytes> frames = TakeFrames();
  const uint16_t id = IdOf(frames, CueEngineRequestPrefix());
  // This reply carries the mute but does not end the answer; that takes the empty reply below.
  HubSends(Reply(kCueEngine, id, MuteItem(3, 1)));
  EXPECT_TRUE(recorder_->answers.empty()) << "answered before the frame's last reply";
  HubSends(Reply(kCueEngine, id));
  ASSERT_EQ(recorder_->answers.size(), 1u);
  EXPECT_EQ(recorder_->answers[0], std::vector<std::string>({"Input Mute 3=true", "System Label 1='Main'",
                                                             "Reelix Deck Position 1 2=unset"}));
  // Once the answer is delivered, the request has to be gone from the table, or it would keep
  // counting towards the cap.
  EXPECT_EQ(session_->GetRequestTable().GetNumPendingRequests(), 0u);
}

TEST_F(SysexZeb9MixerSessionValuesTest, LocalOnlyRequestUnderAPendingKeyJoinsItsAnswer) {
  ASSERT_EQ(session_->SetPlaybackUnitFrame(1, 3), 0);  // unit 1 inactive
  ASSERT_EQ(Ask("k", List({Cp("Input Mute 3")})), 0);
  // The id leads to the pending entry, and the entry gives the key in the form the gateway stored.
  const uint16_t id = IdOf(TakeFrames(), CueEngineRequestPrefix());
  // The same key again, as the gateway tagged it, for a point no active unit reports.
  const msgkit::PendingControlPointRequestRef pending = session_->GetRequestTable().GetRequest(id);
  ASSERT_TRUE(pending);
  // Calls the session directly, because another Ask would go through the gateway again and could
  // not pass this exact key. The position can be answered at once, yet it has to wait for the mute
  // that is pending under the same key.
  ASSERT_EQ(session_->RequestKeyedValues(pending->GetKey(), List({Cp("Reelix Deck Position 1 2")}), 0, nullptr), 0);
  EXPECT_EQ(TakeFrames().size(), 0u);
  EXPECT_TRUE(recorder_->answers.empty());
  HubSends(Reply(kCueEngine, id, MuteItem(3, 1)));
  HubSends(Reply(kCueEngine, id));
  // One delivery with both parts, the frame's value ahead of the held one.
  ASSERT_EQ(recorder_->answers.size(), 1u);
  EXPECT_EQ(recorder_->answers[0], std::vector<std::string>({"Input Mute 3=true", "Reelix Deck Position 1 2=unset"}));
}

TEST_F(SysexZeb9MixerSessionValuesTest, KeyOverAnActiveUnitAndTheCueEngineWaitsForBoth) {
  ASSERT_EQ(session_->SetPlaybackUnitFrame(0, 2), 0);
  ASSERT_EQ(session_->SetPlaybackUnitFrame(1, 3), 0);
  Activate(66);  // unit 1 stays inactive
  (void)TakeFrames();
  // Covers the three outcomes in one key: the engine answers the mute, active unit 0 is asked, and
  // inactive unit 1 is filled in locally.
  ASSERT_EQ(Ask("k", Multi({List({Cp("Input Mute 3")}), List({Cp("Reelix Deck Position 0 2")}),
                            List({Cp("Reelix Deck Position 1 2")})})),
            0);
  const std::vector<Bytes> frames = TakeFrames();
  const uint16_t unitId = IdOf(frames, UnitRequestPrefix(66));
  const uint16_t engineId = IdOf(frames, CueEngineRequestPrefix());
  HubSends(Reply(kCueEngine, engineId, MuteItem(3, 0)));
  HubSends(Reply(kCueEngine, engineId));
  // The engine has closed its part, but the unit's request is still open, so nothing may go out
  // yet.
  EXPECT_TRUE(recorder_->answers.empty());
  HubSends(Reply(2, unitId));
  ASSERT_EQ(recorder_->answers.size(), 1u);
  // Unit 0 closed its request without items, so its position is absent from the answer and not
  // reported as unset. Unset stands for the inactive unit alone.
  EXPECT_EQ(recorder_->answers[0], std::vector<std::string>({"Input Mute 3=false", "Reelix Deck Position 1 2=unset"}));
}

TEST_F(SysexZeb9MixerSessionValuesTest, TimeBlockIsAnsweredLocallyOnlyWhereATimeIsSet) {
  // Sizes the table for the block below: outputs 0 to 3 by 0 to 7, which is 32 addresses. It has
  // to happen before the time for 2 3 is stored.
  ASSERT_EQ(session_->GetBusOutputTimeTable().Resize(4, 8), 0);
  StoreLocal("WaitTime Bus Output Level 2 3", ControlPointValue(int32_t(500)));
  msgkit::Ref<msgkit::BlockAddressSet> block(
      new msgkit::BlockAddressSet(Cp("WaitTime Bus Output Level 0 0"), Cp("WaitTime Bus Output Level 3 7")));
  ASSERT_EQ(Ask("k", block), 0);
  const uint16_t id = IdOf(TakeFrames(), CueEngineRequestPrefix());
  HubSends(Reply(kCueEngine, id));
  ASSERT_EQ(recorder_->answers.size(), 1u);
  // Of the 32 addresses in the block, the one with a stored time is reported; the other 31 are
  // left out, not listed as unset.
  EXPECT_EQ(recorder_->answers[0], std::vector<std::string>({"WaitTime Bus Output Level 2 3=500"}));
}

TEST_F(SysexZeb9MixerSessionValuesTest, RequestBeyondThePendingCapIsRefusedAndTheFirstStillAnswers) {
  session_->GetRequestTable().SetMaxPendingRequests(1);
  ASSERT_EQ(session_->SetPlaybackUnitFrame(1, 3), 0);
  ASSERT_EQ(Ask("first", List({Cp("Input Mute 3")})), 0);
  const uint16_t id = IdOf(TakeFrames(), CueEngineRequestPrefix());
  // The refusal covers the whole request. Its second member could have been answered locally, but
  // sending that part after returning -1 would give the client an answer to a request that failed.
  EXPECT_EQ(Ask("second", Multi({List({Cp("Input Mute 4")}), List({Cp("Reelix Deck Position 1 2")})})), -1);
  EXPECT_EQ(CountLog("requests already pending"), 1);
  HubSends(Reply(kCueEngine, id, MuteItem(3, 1)));
  HubSends(Reply(kCueEngine, id));
  // Shows both sides of the refusal: the earlier request still completes, and nothing was
  // delivered under "second".
  EXPECT_EQ(recorder_->keys, std::vector<std::string>({"first"}));
  EXPECT_EQ(session_->GetRequestTable().GetNumPendingRequests(), 0u);
}

TEST_F(SysexZeb9MixerSessionValuesTest, UnansweredRequestTimesOutWithItsHeldLocalPart) {
  ASSERT_EQ(session_->SetPlaybackUnitFrame(1, 3), 0);
  session_->GetRequestTable().SetRequestTimeoutMicros(5'000'000);
  ASSERT_EQ(Ask("k", Multi({List({Cp("Input Mute 3")}), List({Cp("Reelix Deck Position 1 2")})})), 0);
  const uint16_t id = IdOf(TakeFrames(), CueEngineRequestPrefix());
  // At four of the five seconds the request is still held. The next step lands exactly on the
  // limit, so a request is dropped when its age reaches the timeout, not just when it passes it.
  AdvanceBy(4'000'000);
  EXPECT_EQ(session_->GetRequestTable().GetNumPendingRequests(), 1u);
  AdvanceBy(1'000'000);
  EXPECT_EQ(session_->GetRequestTable().GetNumPendingRequests(), 0u);
  EXPECT_EQ(CountLog("unanswered"), 1);
  // A late answer finds nothing to complete, and the held part never goes out alone.
  HubSends(Reply(kCueEngine, id, MuteItem(3, 1)));
  HubSends(Reply(kCueEngine, id));
  EXPECT_TRUE(recorder_->answers.empty());
}

// ---- Copies -------------------------------------------------------------------------------

TEST_F(SysexZeb9MixerSessionValuesTest, CopyOfTwoOntoFiveRepeatsTheSource) {
  ASSERT_EQ(session_->CopyControlPointValues(
                List({Cp("Input Mute 0"), Cp("Input Mute 1")}),
                List({Cp("Input Mute 10"), Cp("Input Mute 11"), Cp("Input Mute 12"), Cp("Input Mute 13"),
                      Cp("Input Mute 14")})),
            0);
  // The values are not known here, so the copy first asks the frame for its two sources and is
  // kept until they arrive.
  EXPECT_EQ(session_->GetNumCopyRequests(), 1u);
  const uint16_t id = IdOf(TakeFrames(), CueEngineRequestPrefix());
  HubSends(Reply(kCueEngine, id, Cat({MuteItem(0, 1), MuteItem(1, 0)})));
  HubSends(Reply(kCueEngine, id));
  EXPECT_EQ(session_->GetNumCopyRequests(), 0u);
  // Target i takes source i % 2: mutes 10, 12 and 14 get the 1 of mute 0, while 11 and 13 get the
  // 0 of mute 1. They go out in one set frame followed by the bare closing header.
  const std::vector<Bytes> expected = {
      Cat({{0x1F, 0x7E, 0x31, 0x3F, 0x03, 0x00}, Fa(0, 8, 10), kInt1, kEnd, Fa(0, 8, 11), kInt0, kEnd,
           Fa(0, 8, 12), kInt1, kEnd, Fa(0, 8, 13), kInt0, kEnd, Fa(0, 8, 14), kInt1, kEnd}),
      {0x1F, 0x7E, 0x31, 0x3F, 0x03, 0x00}};
  EXPECT_EQ(TakeFramesStartingWith({0x1F, 0x7E, 0x31, 0x3F, 0x03}), expected);
}

TEST_F(SysexZeb9MixerSessionValuesTest, CopyValuesUnderAnUnknownOrMalformedNumberChangeNothing) {
  // Leaves one real copy pending, so the loop can show that a bad key neither completes nor
  // removes it.
  ASSERT_EQ(session_->CopyControlPointValues(List({Cp("Input Mute 0")}), List({Cp("Input Mute 10")})), 0);
  (void)TakeFrames();
  // A copy's answer is recognised by the prefix "__cv_" and a number. The rows are a number no
  // copy has, no number, a trailing letter, a sign, and a number beyond 32 bits. A lenient parser
  // could turn some of them into the number of a pending copy.
  const char* kKeys[] = {"__cv_77", "__cv_", "__cv_0x", "__cv_-0", "__cv_99999999999"};
  for (const char* key : kKeys) {
    SCOPED_TRACE(key);
    // Hands the values over directly, as if an answer had come back under this key, without a
    // request behind it.
    session_->DeliverKeyedValues(String(key), List({Cp("Input Mute 0")}), ValueList({ControlPointValue(true)}));
    EXPECT_EQ(TakeFrames().size(), 0u);
    EXPECT_EQ(session_->GetNumCopyRequests(), 1u);
  }
}

TEST_F(SysexZeb9MixerSessionValuesTest, UnansweredCopyIsDroppedAfterItsTimeOut) {
  session_->SetCopyTimeoutMicros(3'000'000);
  ASSERT_EQ(session_->CopyControlPointValues(List({Cp("Input Mute 0")}), List({Cp("Input Mute 10")})), 0);
  const uint16_t id = IdOf(TakeFrames(), CueEngineRequestPrefix());
  // One microsecond short of the limit the copy still stands; the next microsecond removes it.
  AdvanceBy(2'999'999);
  EXPECT_EQ(session_->GetNumCopyRequests(), 1u);
  AdvanceBy(1);
  EXPECT_EQ(session_->GetNumCopyRequests(), 0u);
  // The value request behind the copy must go as well, or the late reply below could still find an
  // entry to complete.
  EXPECT_EQ(session_->GetRequestTable().GetNumPendingRequests(), 0u);
  HubSends(Reply(kCueEngine, id, MuteItem(0, 1)));
  HubSends(Reply(kCueEngine, id));
  EXPECT_EQ(TakeFramesStartingWith({0x1F, 0x7E, 0x31, 0x3F, 0x03}).size(), 0u);
}

TEST_F(SysexZeb9MixerSessionValuesTest, CopiesBeyondTheCapAreRefused) {
  // Each copy also uses a value request, so the table's cap is lifted to the number of ids.
  // Otherwise the table might refuse first and the copy cap would not be what is tested.
  session_->GetRequestTable().SetMaxPendingRequests(msgkit::FrameValueRequestTable::kRequestIdCount);
  for (uint32_t i = 0; i < msgkit::SysexZeb9MixerSession::kMaxCopyRequests; ++i) {
    ASSERT_EQ(session_->CopyControlPointValues(List({Cp("Input Mute 0")}), List({Cp("Input Mute 10")})), 0) << i;
  }
  EXPECT_EQ(session_->CopyControlPointValues(List({Cp("Input Mute 0")}), List({Cp("Input Mute 10")})), -1);
  // The refused copy must not be counted, so the number stays exactly at the cap.
  EXPECT_EQ(session_->GetNumCopyRequests(), msgkit::SysexZeb9MixerSession::kMaxCopyRequests);
  EXPECT_EQ(CountLog("copies already pending"), 1);
}

// ---- Filters ------------------------------------------------------------------------------

TEST_F(SysexZeb9MixerSessionValuesTest, VirtualOnlyWritesReachOnlyLocalPoints) {
  const msgkit::AddressFilterRef filter = session_->GetVirtualsOnlyFilter();
  ASSERT_TRUE(filter);
  struct Row {
    const char* address;
    bool accepted;
  };
  // Two points that are stored locally and two that belong elsewhere, a frame mute and a playback
  // unit's position.
  const Row kRows[] = {{"System Label 1", true},
                       {"WaitTime Bus Output Level 2 3", true},
                       {"Input Mute 3", false},
                       {"Reelix Deck Position 1 0", false}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.address);
    EXPECT_EQ(filter->AcceptsAddress(Cp(row.address)), row.accepted);
  }
}

}  // namespace
}  // namespace frame_session_test
