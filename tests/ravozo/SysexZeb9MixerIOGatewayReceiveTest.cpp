// SysexZeb9MixerIOGatewayReceiveTest.cpp — frame sysex byte streams read by the mixer daemon's gateway.
#include "ravozo/SysexZeb9MixerIOGateway.h"

#include "controlpoints/FrameAddressProtocolTranslator.h"
#include "msgkit/dataio/MemoryBufferDataIO.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/Log.h"
#include "ravozo/FrameSysexTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using sysexbytes::Bytes;
using sysexbytes::Cat;
using sysexbytes::Fa;
using sysexbytes::kEnd;
using sysexbytes::kInt0;
using sysexbytes::kInt1;
using sysexbytes::kInt760;
using sysexbytes::Names;
using Texts = std::vector<std::string>;

// An index of 0 does not appear in the text, so In level 0 prints as "Input Level". The flag is
// appended by hand to let a test tell a flagged address from a plain one.
std::string Text(const ControlPointAddress& address) {
  std::string text = address.ToString(false, &Names()).Cstr();
  if (address.GetFlag() != 0) text += " +flag";
  return text;
}

// "Input Level 3=value(f)=0.000000" for each address, paired with the values in order.
Texts PairTexts(const IControlPointAddressSet& addresses, const IControlPointValueSet& values) {
  // The address iterator drives the loop. One value can thus show up behind several addresses when
  // its set repeats it, and an address left without a value prints as "none" instead of ending the
  // list early.
  Texts out;
  AddressIteratorRef a;
  ValueIteratorRef v;
  if (addresses.GetIterator(a) != 0 || values.GetIterator(v) != 0) return {"no iterator"};
  for (const ControlPointAddress* address = a->GetNextAddress(); address != nullptr; address = a->GetNextAddress()) {
    const ControlPointValue* value = v->GetNextValue();
    out.push_back(Text(*address) + "=" + (value != nullptr ? value->ToDebugString().Cstr() : "none"));
  }
  return out;
}

/// Records every call the gateway makes, as one line each in `events`.
class RecordingFrameSysexSession : public IFrameSysexSession {
 public:
  void BeginIncomingFrameBatch() override { events.push_back("begin"); }
  void EndIncomingFrameBatch() override { events.push_back("end"); }
  // `events` receives just the word "values", which keeps the order of calls easy to compare. The
  // content goes to `delivered`, whose n-th entry belongs to the n-th "values" event.
  void FrameValuesReceived(const IControlPointAddressSet& addresses, const IControlPointValueSet& values) override {
    events.push_back("values");
    delivered.push_back(PairTexts(addresses, values));
  }
  int32_t FrameSetControlPointValues(const IControlPointAddressSet& addresses,
                                     const IControlPointValueSet& values) override {
    events.push_back("set");
    set.push_back(PairTexts(addresses, values));
    return 0;
  }
  void ReportFrameOnline(uint8_t target, const Queue<uint16_t>& words) override {
    std::string line = "online " + std::to_string(target) + ":";
    for (uint32_t i = 0; i < words.GetNumItems(); ++i) line += " " + std::to_string(words[i]);
    events.push_back(line);
  }
  void ReportFrameOffline(uint8_t target) override {
    events.push_back("offline " + std::to_string(target));
    // The gateway is asked for a replacement from inside the callback, while the sweep is still
    // running. This shows whether a unit that is about to be reported offline can still be picked.
    if (gateway != nullptr) events.push_back("pick " + std::to_string(gateway->PickReportingDSP()));
  }
  void ScheduleConfigResend(uint8_t target) override { events.push_back("resend " + std::to_string(target)); }
  void CheckConfigReceipt(uint8_t target, uint32_t counter, uint32_t value) override {
    events.push_back("receipt " + std::to_string(target) + " " + std::to_string(counter) + " " +
                     std::to_string(value));
  }
  void CreateDriveFileRecord(uint16_t tag, const ControlPointValue& value) override {
    events.push_back("drive " + std::to_string(tag) + " " + value.ToDebugString().Cstr());
  }
  void DeliverRequestedValues(uint16_t requestId, const ReceivingValuesRecordRef& record) override {
    events.push_back("answer " + std::to_string(requestId));
    // An empty record is stored as an empty list without being iterated, so a test can tell
    // "answered with nothing" from "not answered", where `answers` has no entry.
    answers.push_back(record->IsEmpty() ? Texts{} : PairTexts(record->GetAddresses(), record->GetValues()));
  }
  int32_t FrameRunScriptCommand(int16_t type, const String& text) override {
    events.push_back("script " + std::to_string(type) + " [" + text.Cstr() + "]");
    scriptLengths.push_back(text.Length());
    return 0;
  }
  void FrameTypeReported(int32_t systemType) override { events.push_back("type " + std::to_string(systemType)); }
  void FrameStopAllDecks() override { events.push_back("stop all decks"); }
  void FrameRunDeckCommand(const Zeb9SubscriptionScheduler::DeckCommand& command) override {
    events.push_back("deck " + std::to_string(command.kind) + " " + std::to_string(command.option) + " " +
                     std::to_string(command.position) + " [" + command.keyPattern.Cstr() + "] [" +
                     command.assignment.Cstr() + "] [" + command.deckSelection.Cstr() + "]");
  }
  uint8_t GetPrimaryDSP() const override { return primaryDSP; }
  void ForwardToOtherSessions(const MessageRef& msg) override {
    events.push_back("forward");
    forwarded.push_back(msg);
  }
  int32_t ForwardToMixerMonitor(const MessageRef& msg) override {
    events.push_back("monitor");
    monitored.push_back(msg);
    return 0;
  }
  IPAliasTable& GetIPAliasTable() override { return aliases; }
  uint16_t GetOSCPort() const override { return 7000; }
  uint64_t GetFrameClockMicros() const override { return clockMicros; }
  bool HandlesConsoleModules() const override { return consoleModules; }
  void HandleControlSysex(const uint8_t* body, uint32_t length) override {
    events.push_back("control " + std::to_string(length));
    // The bytes are copied, so the tests can compare them after the call has returned.
    controlBodies.push_back(Bytes(body, body + length));
  }

  Texts events;
  std::vector<Texts> delivered;
  std::vector<Texts> set;
  std::vector<Texts> answers;
  std::vector<MessageRef> forwarded;
  std::vector<MessageRef> monitored;
  std::vector<Bytes> controlBodies;
  std::vector<uint32_t> scriptLengths;
  IPAliasTable aliases;
  // 127 stands for no DSP chosen. PickReportingDSP gives the same number when no candidate is
  // left.
  uint8_t primaryDSP = 127;
  // Time moves only when a test sets it. Units heard are stamped from this clock, while
  // SweepFrameTable gets its own "now" as an argument.
  uint64_t clockMicros = 0;
  bool consoleModules = false;
  // Not owned, and null until the fixture's constructor sets it; ReportFrameOffline checks for
  // that.
  SysexZeb9MixerIOGateway* gateway = nullptr;
};

// ReceiveMessages needs a receiver, but decoded sysexes go to the session. The counter lets a test
// check that no message took this way.
class NullReceiver : public AbstractGatewayMessageReceiver {
 public:
  void MessageReceivedFromGateway(const MessageRef&, void*) override { ++messages; }
  int messages = 0;
};

// F0 body checksum F7; the checksum is the two's complement of the sum of the bytes
// after F0, seven bits.
Bytes Framed(const Bytes& body) {
  // For the body 1F 7E 31 3E 07 3D the sum is 336, its low seven bits are 0x50, and the checksum
  // is 0x80 - 0x50 = 0x30. The outer mask matters when those bits are zero: 0x80 would not fit in
  // seven bits and becomes 0.
  Bytes out = {0xF0};
  out.insert(out.end(), body.begin(), body.end());
  uint32_t sum = 0;
  for (uint8_t b : body) sum += b;
  out.push_back(uint8_t((0x80 - (sum & 0x7F)) & 0x7F));
  out.push_back(0xF7);
  return out;
}

// F0 1F 7E class device source command data checksum F7.
Bytes FrameSysex(uint8_t classByte, uint8_t device, uint8_t source, uint8_t command, const Bytes& data) {
  Bytes body = {0x1F, 0x7E, classByte, device, source, command};
  body.insert(body.end(), data.begin(), data.end());
  return Framed(body);
}

// A class 0x31 sysex to this daemon (device 0x3E).
Bytes Cmd(uint8_t source, uint8_t command, const Bytes& data) { return FrameSysex(0x31, 0x3E, source, command, data); }

// The body a fragment carries: the sysex without F0, checksum and F7.
Bytes BodyOf(const Bytes& sysex) { return Bytes(sysex.begin() + 1, sysex.end() - 2); }

// Low seven bits first: 300 becomes 0x2C, 0x02, since 0x2C + 2 * 128 = 300. Bits above the
// fourteenth are dropped, so values must stay below 16384.
Bytes U14(uint32_t v) { return {uint8_t(v & 0x7F), uint8_t((v >> 7) & 0x7F)}; }
// Five groups, low first. Four of them hold 28 bits, so the last carries the remaining four and is
// at most 0x0F: 0xE0000005 becomes 05 00 00 00 0E.
Bytes U32(uint32_t v) {
  return {uint8_t(v & 0x7F), uint8_t((v >> 7) & 0x7F), uint8_t((v >> 14) & 0x7F), uint8_t((v >> 21) & 0x7F),
          uint8_t(v >> 28)};
}
// The terminating zero is left out, so tests that need one add {0} themselves.
Bytes Text(const char* text) { return Bytes(text, text + std::char_traits<char>::length(text)); }

// One fragment sysex from `source`: flag, bytes-left, fragment bytes.
Bytes Fragment(uint8_t source, bool first, uint32_t bytesLeft, const Bytes& bytes) {
  return Cmd(source, 0x3B, Cat({{uint8_t(first ? 1 : 0)}, U32(bytesLeft), bytes}));
}

// `body` cut into fragment sysexes of at most `piece` bytes, the first flagged.
std::vector<Bytes> Fragments(uint8_t source, const Bytes& body, size_t piece) {
  // A fragment's bytes-left figure includes its own bytes. A body of 25 bytes cut by 10 gives
  // pieces announcing 25, 15 and 5, and the last piece is the one whose length equals its figure.
  std::vector<Bytes> out;
  for (size_t at = 0; at < body.size(); at += piece) {
    const size_t n = std::min(piece, body.size() - at);
    out.push_back(Fragment(source, at == 0, uint32_t(body.size() - at),
                           Bytes(body.begin() + long(at), body.begin() + long(at + n))));
  }
  return out;
}

// `session_` is declared before `gateway_`, so it is built first and destroyed last. The gateway
// holds a pointer to it and must not outlive it.
class GatewayReceiveTest : public ::testing::Test {
 protected:
  GatewayReceiveTest() : gateway_(new SysexZeb9MixerIOGateway(&session_)) { session_.gateway = gateway_.GetItem(); }

  // `bytes` arrive as one stream; each pass of the loop below is one read.
  void Read(const Bytes& bytes) {
    // Only the stream is replaced. The gateway itself stays, so half-collected answers, unfinished
    // fragments and the table of heard units carry over from one Read to the next within a test.
    Ref<MemoryBufferDataIO> stream(new MemoryBufferDataIO(bytes.data(), uint32_t(bytes.size()), nullptr, 0));
    gateway_->ReplaceDataIO(stream);
    while (stream->ReadPosition() < int32_t(bytes.size())) {
      // A pass that consumes nothing would loop forever, so it fails here instead. The assertion
      // leaves this helper, not the calling test.
      ASSERT_GT(gateway_->ReceiveMessages(receiver_, AbstractMessageIOGateway::kNoByteLimit), 0);
    }
  }
  // Each sysex in a read of its own.
  void ReadEach(const std::vector<Bytes>& sysexes) {
    for (const Bytes& s : sysexes) Read(s);
  }
  bool Logged(const msgkit_test::LogCapture& log, const std::string& start) const {
    for (const std::string& line : log.lines) {
      // rfind with position 0 can match at the start alone, so this is a prefix test. Tests can
      // give the stable beginning of a line and leave out the part that depends on the bytes
      // received.
      if (line.rfind(start, 0) == 0) return true;
    }
    return false;
  }

  RecordingFrameSysexSession session_;
  Ref<SysexZeb9MixerIOGateway> gateway_;
  NullReceiver receiver_;
};

// ---- Value reports ----

TEST_F(GatewayReceiveTest, ValueReportDeliversItsAddressedValuesInsideTheReadsBatch) {
  // The second value after Mute 5 has no address of its own and belongs to the last one named. The
  // 0x40 in the third address is the flag that Text prints as "+flag".
  Read(Cat({Cmd(5, 0x30, Cat({Fa(0, 14, 3), kInt760, Fa(0, 8, 5), kInt1, kInt0, Fa(0x40, 14, 4), kInt760})),
            Cmd(5, 0x30, Cat({Fa(0, 8, 6), kInt0}))}));
  // Both sysexes came in one read, so a single begin and end pair encloses the two deliveries.
  EXPECT_EQ(session_.events, (Texts{"begin", "values", "values", "end"}));
  ASSERT_EQ(session_.delivered.size(), 2u);
  EXPECT_EQ(session_.delivered[0], (Texts{"Input Level 3=value(f)=0.000000", "Input Mute 5=value(b)=1",
                                          "Input Mute 5=value(b)=0", "Input Level 4 +flag=value(f)=0.000000"}));
  EXPECT_EQ(session_.delivered[1], (Texts{"Input Mute 6=value(b)=0"}));
  EXPECT_EQ(receiver_.messages, 0);
}

TEST_F(GatewayReceiveTest, ValueReportSkipsWhatItCannotUse) {
  struct Row {
    const char* name;
    Bytes data;
    Texts expected;  // empty: nothing delivered
    bool parseError;
  };
  // A bad item is passed over by its size field, so what follows is still read. Six groups are too
  // many for a 32-bit integer, and the size 0x7F 0x00 claims 127 bytes where one is left. Only the
  // cut-off address refuses the whole report, including the good pair before it.
  const Row rows[] = {
      {"UnknownTagIsSkippedWithItsSize", Cat({Fa(0, 14, 3), {0x05, 0x00, 0x00}, kInt760}),
       {"Input Level 3=value(f)=0.000000"}, false},
      {"IntegerOfSixGroupsIsSkipped", Cat({Fa(0, 8, 1), {0x02, 0x06, 0x00, 1, 1, 1, 1, 1, 1}, Fa(0, 8, 2), kInt1}),
       {"Input Mute 2=value(b)=1"}, false},
      {"ValueBeforeAnyAddressNamesNothing", Cat({kInt1, Fa(0, 8, 2), kInt1}), {"Input Mute 2=value(b)=1"}, false},
      {"AddressWithoutControlPointIsSkipped", Cat({Fa(9, 0, 0), kInt1, Fa(0, 8, 2), kInt1}),
       {"Input Mute 2=value(b)=1"}, false},
      {"SizeRunningPastTheEndEndsTheWalk", Cat({Fa(0, 8, 2), kInt1, {0x01, 0x7F, 0x00, 'a'}}),
       {"Input Mute 2=value(b)=1"}, false},
      {"TruncatedAddressRefusesTheReport", Cat({Fa(0, 8, 2), kInt1, {0x00, 8, 3, 0, 0}}), {}, true},
      {"NoItems", {}, {}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    session_.delivered.clear();
    // A capture per row keeps an error line of one row from satisfying the next.
    msgkit_test::LogCapture log(kLogError);
    Read(Cmd(5, 0x30, row.data));
    if (row.expected.empty()) {
      EXPECT_TRUE(session_.delivered.empty());
    } else {
      ASSERT_EQ(session_.delivered.size(), 1u);
      EXPECT_EQ(session_.delivered[0], row.expected);
    }
    EXPECT_EQ(Logged(log, "Error parsing sysex ["), row.parseError);
  }
}

// ---- Replies to value requests ----

TEST_F(GatewayReceiveTest, RequestRepliesAreDeliveredOnceOnTheEmptyReply) {
  // `answersAfterEach` is a running total after each sysex, not the number that this sysex added.
  // {0, 0, 1} means the two partial replies delivered nothing and the empty one delivered the
  // record.
  struct Row {
    const char* name;
    std::vector<Bytes> sysexes;
    std::vector<size_t> answersAfterEach;
    Texts answer;  // the record delivered at the end
  };
  // Index 0 is the one the address text leaves out.
  const Texts levels0to2 = {"Input Level=value(f)=0.000000", "Input Level 1=value(f)=0.000000",
                            "Input Level 2=value(f)=0.000000"};
  // Two addresses before a value mark the ends of a block, so 0 and 2 with one value answer 0, 1
  // and 2. A reply that adds nothing to the record ends the request, whether it is empty, holds
  // stray bytes or names an address without a control point. In that last row the next empty reply
  // therefore delivers a second, empty answer.
  const Row rows[] = {
      {"SplitOverThreeSysexesDeliveredAfterTheEmptyThird",
       {Cmd(5, 0x31, Cat({U14(300), Fa(0, 14, 0), Fa(0, 14, 2), kInt760, kEnd})),
        Cmd(5, 0x31, Cat({U14(300), Fa(0, 8, 7), kInt1, kEnd})), Cmd(5, 0x31, U14(300))},
       {0, 0, 1},
       {levels0to2[0], levels0to2[1], levels0to2[2], "Input Mute 7=value(b)=1"}},
      {"OnlySysexEmptyDeliversAnEmptyRecord", {Cmd(5, 0x31, U14(300))}, {1}, {}},
      {"StrayBytesAloneAddNothingAndEndTheRequest", {Cmd(5, 0x31, Cat({U14(300), kEnd, kEnd}))}, {1}, {}},
      {"ThirdAddressReplacesTheSecond",
       {Cmd(5, 0x31, Cat({U14(300), Fa(0, 14, 0), Fa(0, 14, 9), Fa(0, 14, 2), kInt760, kEnd})),
        Cmd(5, 0x31, U14(300))},
       {0, 1},
       levels0to2},
      {"UnconvertibleFirstAddressAddsNothing",
       {Cmd(5, 0x31, Cat({U14(300), Fa(9, 0, 0), kInt1, kEnd})), Cmd(5, 0x31, U14(300))}, {1, 2}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    session_.answers.clear();
    session_.events.clear();
    for (size_t i = 0; i < row.sysexes.size(); ++i) {
      Read(row.sysexes[i]);
      EXPECT_EQ(session_.answers.size(), row.answersAfterEach[i]) << "after sysex " << i;
    }
    ASSERT_FALSE(session_.answers.empty());
    EXPECT_EQ(session_.answers.back(), row.answer);
    EXPECT_EQ(session_.events.back(), "end");
    // Delivering an answer must also remove its record, or the id could not be used again from a
    // clean start.
    EXPECT_EQ(gateway_->GetNumRequestRecords(), 0u);
  }
}

TEST_F(GatewayReceiveTest, RepliesForDifferentIdsAreCollectedApart) {
  // The two requests are interleaved and the second finishes first, so answers must be found by id
  // and not by arrival.
  ReadEach({Cmd(5, 0x31, Cat({U14(1), Fa(0, 8, 1), kInt1})), Cmd(6, 0x31, Cat({U14(2), Fa(0, 8, 2), kInt0})),
            Cmd(6, 0x31, U14(2)), Cmd(5, 0x31, U14(1))});
  // The partial replies leave no trace in `events`, not even a begin and end pair; a batch opens
  // when there is something to deliver.
  EXPECT_EQ(session_.answers, (std::vector<Texts>{{"Input Mute 2=value(b)=0"}, {"Input Mute 1=value(b)=1"}}));
  EXPECT_EQ(session_.events,
            (Texts{"begin", "answer 2", "end", "begin", "answer 1", "end"}));
}

TEST_F(GatewayReceiveTest, ReplyWhoseValueCannotBeParsedIsAnError) {
  msgkit_test::LogCapture log(kLogError);
  // The same six-group integer is merely skipped in a value report. In a reply it is an error, and
  // no answer is delivered.
  Read(Cmd(5, 0x31, Cat({U14(4), Fa(0, 8, 1), {0x02, 0x06, 0x00, 1, 1, 1, 1, 1, 1}})));
  EXPECT_TRUE(Logged(log, "ParseNextValueFromSysex: Bad numValueBytes 6 (should be 5 or less for uint32)"));
  EXPECT_TRUE(Logged(log, "Error parsing sysex ["));
  EXPECT_TRUE(session_.answers.empty());
}

TEST_F(GatewayReceiveTest, ForgottenRequestLosesItsPartialAnswer) {
  Read(Cmd(5, 0x31, Cat({U14(9), Fa(0, 8, 1), kInt1})));
  gateway_->ForgetRequestRecord(9);
  // The empty reply still produces an answer, but an empty one, as the value collected before the
  // call is gone.
  Read(Cmd(5, 0x31, U14(9)));
  EXPECT_EQ(session_.answers, (std::vector<Texts>{{}}));
}

TEST_F(GatewayReceiveTest, PartialAnswersBeyondTheCapDropTheOldest) {
  // The loop runs to the cap inclusive, so it opens one record more than may be kept, and id 0 is
  // the oldest.
  for (uint32_t id = 0; id <= SysexZeb9MixerIOGateway::kMaxRequestRecords; ++id) {
    Read(Cmd(5, 0x31, Cat({U14(id), Fa(0, 8, 1), kInt1})));
  }
  EXPECT_EQ(gateway_->GetNumRequestRecords(), SysexZeb9MixerIOGateway::kMaxRequestRecords);
  // Id 1 shows that the second oldest survived. Id 0 comes back empty because its record was
  // dropped to make room.
  ReadEach({Cmd(5, 0x31, U14(1)), Cmd(5, 0x31, U14(0))});
  EXPECT_EQ(session_.answers, (std::vector<Texts>{{"Input Mute 1=value(b)=1"}, {}}));
}

// ---- Status reports and the table of heard units ----

TEST_F(GatewayReceiveTest, StatusReportsCarryTheirWordsAndUnitIds) {
  Bytes words16;  // 16 words 0, 1, 129, 3 … then one byte too many for a word
  // Word 2 is 129, sent as 0x01 0x01, so it comes out right only if both bytes are joined. The
  // other words have a zero upper byte and would not show a mistake there.
  for (uint32_t w = 0; w < 16; ++w) words16 = Cat({words16, U14(w == 2 ? 129 : w)});
  struct Row {
    const char* name;
    Bytes sysex;
    Texts events;
  };
  // A DSP report needs at least eight words, which is 16 bytes: 16 are accepted and 15 are
  // ignored. The playback unit report has no such minimum, and its source is shifted by 64, so
  // unit 6 is reported as 70. A last byte without a partner is dropped.
  const Row rows[] = {
      {"DspReportWithOddByte", FrameSysex(0x00, 0x3E, 5, 0x21, Cat({words16, {0x7F}})),
       {"online 5: 0 1 129 3 4 5 6 7 8 9 10 11 12 13 14 15"}},
      {"ShortestDspReportHasEightWords", FrameSysex(0x00, 0x00, 5, 0x21, Bytes(words16.begin(), words16.begin() + 16)),
       {"online 5: 0 1 129 3 4 5 6 7"}},
      {"DspReportTooShort", FrameSysex(0x00, 0x3E, 5, 0x21, Bytes(15, 0)), {}},
      {"DspReportOtherCommand", FrameSysex(0x00, 0x3E, 5, 0x22, words16), {}},
      {"PlaybackUnitReportAdds64", Cmd(6, 0x34, U14(300)), {"online 70: 300"}},
      {"PlaybackUnitReportWithoutWords", Cmd(6, 0x34, {}), {"online 70:"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    session_.events.clear();
    Read(row.sysex);
    EXPECT_EQ(session_.events, row.events);
  }
}

TEST_F(GatewayReceiveTest, SweepReportsSilentUnitsAndPicksAReplacementAmongTheOthers) {
  // Sixteen zero bytes are the eight words that a DSP report needs at least; their content plays
  // no part here.
  const Bytes words = Bytes(16, 0);
  session_.clockMicros = 1000;
  Read(FrameSysex(0x00, 0x3E, 3, 0x21, words));
  session_.clockMicros = 2000;
  Read(FrameSysex(0x00, 0x3E, 4, 0x21, words));
  session_.clockMicros = 9000;
  Read(Cmd(6, 0x34, words));  // playback unit 70: heard last, but no DSP
  session_.clockMicros = 5000;
  Read(FrameSysex(0x00, 0x3E, 9, 0x21, words));
  // Unit 9 was heard at 5000, later than 3 and 4. Unit 70 was heard later still but is a playback
  // unit, and those are not candidates.
  EXPECT_EQ(gateway_->PickReportingDSP(), 9);

  session_.events.clear();
  // At 6000 unit 3 has been silent for 5000 and unit 4 for 4000, both over 3500, while unit 9 has
  // been silent for 1000. Unit 70 was heard at 9000, after this "now", and must not count as
  // silent; an unsigned difference would wrap to a huge number.
  gateway_->SweepFrameTable(5000 + 1000, 3500);  // 3 and 4 are silent for longer than 3.5 ms
  EXPECT_EQ(session_.events, (Texts{"offline 3", "pick 9", "offline 4", "pick 9"}));

  session_.clockMicros = 5500;
  // Heard 500 microseconds after unit 9, so the pick moves to 56.
  Read(FrameSysex(0x00, 0x3E, 56, 0x21, words));
  EXPECT_EQ(gateway_->PickReportingDSP(), 56);

  session_.events.clear();
  gateway_->SweepFrameTable(20000, 1000);
  // All three have been silent for longer than 1000. Although 9 and 56 are still to be reported
  // when 70 goes offline, the pick is already 127, so a silent unit is never offered as the
  // replacement.
  EXPECT_EQ(session_.events, (Texts{"offline 70", "pick 127", "offline 9", "pick 127", "offline 56", "pick 127"}));
  EXPECT_EQ(gateway_->PickReportingDSP(), 127);
}

// ---- Cue and subcue reports ----

TEST_F(GatewayReceiveTest, CueReportsComeOnlyFromThePrimaryDSP) {
  struct Row {
    const char* name;
    uint8_t primary;
    Bytes sysex;
    uint32_t what;  // 0: nothing forwarded
    const char* idField;
    std::vector<int32_t> ids;
    std::vector<int8_t> players;
  };
  // A report is a run of triples: two bytes of id, low first, then the player. 0x01 0x01 gives
  // 129, and 0x7F as player becomes -1 for none. A rest shorter than a triple is ignored. With the
  // primary at 127 even a matching source 127 is refused, because that number means that none is
  // chosen.
  const Row rows[] = {
      {"SubcuesWithPlayerNone", 5, Cmd(5, 0x32, {0x01, 0x01, 0x02, 0x05, 0x00, 0x7F}), MakeTypeCode("ovr3"), "subcueids",
       {129, 5}, {2, -1}},
      {"CuesOneTripleAndAnExtraByte", 5, Cmd(5, 0x33, {0x7F, 0x7F, 0x00, 0x01, 0x02}), MakeTypeCode("ovr4"), "cueids", {16383},
       {0}},
      {"SubcuesFromAnotherDSP", 5, Cmd(6, 0x32, {0x01, 0x00, 0x02}), 0, "", {}, {}},
      {"NoPrimaryChosenAndSource127", 127, Cmd(127, 0x32, {0x01, 0x00, 0x02}), 0, "", {}, {}},
      {"ShorterThanOneTriple", 5, Cmd(5, 0x33, {0x01, 0x00}), 0, "", {}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    session_.forwarded.clear();
    session_.primaryDSP = row.primary;
    Read(row.sysex);
    if (row.what == 0) {
      EXPECT_TRUE(session_.forwarded.empty());
      continue;
    }
    ASSERT_EQ(session_.forwarded.size(), 1u);
    const Message& msg = *session_.forwarded[0];
    EXPECT_EQ(msg.what, row.what);
    std::vector<int32_t> ids;
    int32_t id = 0;
    // Ids and players are repeated items of two fields, matched by index. Reading on until a read
    // fails also catches an item too many.
    for (uint32_t i = 0; msg.ReadInt32(row.idField, i, id) == 0; ++i) ids.push_back(id);
    std::vector<int8_t> players;
    int8_t player = 0;
    for (uint32_t i = 0; msg.ReadInt8("clplayerid", i, player) == 0; ++i) players.push_back(player);
    EXPECT_EQ(ids, row.ids);
    EXPECT_EQ(players, row.players);
  }
}

// ---- Fragments ----

TEST_F(GatewayReceiveTest, FragmentsAreReassembledAndDispatched) {
  const Bytes report = BodyOf(Cmd(5, 0x30, Cat({Fa(0, 8, 1), kInt1, Fa(0, 8, 2), kInt0})));
  const Bytes other = BodyOf(Cmd(5, 0x30, Cat({Fa(0, 8, 3), kInt1})));
  // A fragment that carries the complete report, itself to be cut up again, so the reassembled
  // body has to be dispatched as a fragment in its turn.
  const Bytes nested = BodyOf(Fragment(7, true, uint32_t(report.size()), report));
  const Texts reported = {"Input Mute 1=value(b)=1", "Input Mute 2=value(b)=0"};
  struct Row {
    const char* name;
    std::vector<Bytes> sysexes;
    std::vector<Texts> delivered;
    const char* logged;  // start of an error line, or null
  };
  // After the first piece of the report comes a complete body that is flagged as first. It must
  // discard the piece already held; the remaining pieces of the report then have no beginning and
  // deliver nothing.
  std::vector<Bytes> restarted = Fragments(9, report, 10);
  restarted.insert(restarted.begin() + 1, Fragment(9, true, uint32_t(other.size()), other));
  // Without the second piece, the later ones arrive in range but leave bytes that were never
  // filled in.
  std::vector<Bytes> withHole = Fragments(9, report, 10);
  withHole.erase(withHole.begin() + 1);
  // In the range errors, `nblibs` is the bytes-left figure, `frag` the length of the fragment and
  // `asb` the size of the buffer already held. A figure of 11 does not fit a buffer of 10, and
  // four bytes do not fit where three are announced. Zero and anything over 1048576 are refused
  // before a buffer exists, hence asb=0.
  const Row rows[] = {
      {"InPiecesOfTen", Fragments(9, report, 10), {reported}, nullptr},
      {"InOnePiece", Fragments(9, report, 1000), {reported}, nullptr},
      {"FirstFragmentRestarts", restarted, {{"Input Mute 3=value(b)=1"}}, nullptr},
      {"ReassembledBodyIsItselfAFragment", Fragments(4, nested, 7), {reported}, nullptr},
      {"BytesLeftBeyondTheBuffer",
       {Fragment(9, true, 10, {1, 2, 3, 4}), Fragment(9, false, 11, {5})},
       {},
       "Sysex fragment outside of valid range (from=9, nblibs=11, frag=1, asb=10)"},
      {"FragmentLongerThanItsBytesLeft",
       {Fragment(9, true, 3, {1, 2, 3, 4})},
       {},
       "Sysex fragment outside of valid range (from=9, nblibs=3, frag=4, asb=0)"},
      {"NoBytesLeft", {Fragment(9, true, 0, {})}, {}, "Sysex fragment outside of valid range (from=9, nblibs=0"},
      {"MoreThanOneMiB", {Fragment(9, true, (1u << 20) + 1, {1})}, {},
       "Sysex fragment outside of valid range (from=9, nblibs=1048577, frag=1, asb=0)"},
      {"HoleLeftByALostFragment", withHole, {}, "Sysex from 9 reassembled with 10 of"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    session_.delivered.clear();
    msgkit_test::LogCapture log(kLogError);
    ReadEach(row.sysexes);
    // A row with an empty `delivered` expects that nothing reached the session, not even part of a
    // report.
    EXPECT_EQ(session_.delivered, row.delivered);
    if (row.logged != nullptr) {
      EXPECT_TRUE(Logged(log, row.logged));
    }
    // Whatever was left over must not disturb the next sysex from the same source.
    session_.delivered.clear();
    ReadEach(Fragments(9, other, 4));
    EXPECT_EQ(session_.delivered, (std::vector<Texts>{{"Input Mute 3=value(b)=1"}}));
  }
}

TEST_F(GatewayReceiveTest, FragmentsNestOnlyAFewLevelsDeep) {
  for (uint32_t levels = 1; levels <= SysexZeb9MixerIOGateway::kMaxFragmentNesting + 1; ++levels) {
    SCOPED_TRACE(levels);
    // Stopping the decks needs no data and leaves exactly one event, which makes it a simple sign
    // that the innermost body was run.
    Bytes body = BodyOf(Cmd(5, 0x3D, {}));
    // Each pass wraps the body so far in one more fragment that is complete in itself. Sending the
    // result with Framed makes the outermost one an ordinary sysex, so `levels` counts it too:
    // four run, five are dropped.
    for (uint32_t i = 0; i < levels; ++i) body = BodyOf(Fragment(9, true, uint32_t(body.size()), body));
    session_.events.clear();
    msgkit_test::LogCapture log(kLogError);
    Read(Framed(body));
    const bool expectRun = levels <= SysexZeb9MixerIOGateway::kMaxFragmentNesting;
    EXPECT_EQ(session_.events, expectRun ? Texts{"stop all decks"} : Texts{});
    EXPECT_EQ(Logged(log, "Sysex from 9 nests fragments more than 4 deep; dropped"), !expectRun);
  }
}

TEST_F(GatewayReceiveTest, AFullMebibyteIsReassembled) {
  const uint32_t total = SysexZeb9MixerIOGateway::kMaxFragmentBytes;
  // Six header bytes and two for the type come before the text, so the text is expected to be
  // total - 8 long. The body goes without a checksum, like any body carried in fragments.
  Bytes script = {0x1F, 0x7E, 0x31, 0x3E, 5, 0x36, 0x02, 0x00};  // script command of type 2
  script.resize(total, 'x');
  // The total is exactly the limit, which is still allowed. One byte more is refused, as the
  // fragment rows show.
  for (const Bytes& piece : Fragments(9, script, 8000)) Read(piece);
  ASSERT_EQ(session_.scriptLengths.size(), 1u);
  EXPECT_EQ(session_.scriptLengths[0], total - 8);
}

TEST_F(GatewayReceiveTest, ANewSourceBeyondTheCapDropsTheOldestUnfinishedOne) {
  const uint32_t sources = SysexZeb9MixerIOGateway::kMaxFragmentSources + 1;
  std::vector<std::vector<Bytes>> pieces;
  msgkit_test::LogCapture log(kLogWarning);
  // The source number doubles as the mute index, so a delivered text tells which source it came
  // from. Only the first piece is sent here, leaving one unfinished sysex more than the cap
  // allows.
  for (uint8_t s = 0; s < sources; ++s) {
    pieces.push_back(Fragments(s, BodyOf(Cmd(5, 0x30, Cat({Fa(0, 8, s), kInt1}))), 8));
    Read(pieces.back()[0]);
  }
  // The newest first, so finishing one never makes room by dropping another.
  for (uint32_t s = sources; s-- > 0;) {
    for (size_t i = 1; i < pieces[s].size(); ++i) Read(pieces[s][i]);
  }
  EXPECT_TRUE(Logged(log, "Dropping unfinished sysex from 0"));
  // Source 0 is finished last. Its beginning was dropped, so its remaining pieces deliver nothing
  // and the list ends with source 1.
  ASSERT_EQ(session_.delivered.size(), sources - 1);
  EXPECT_EQ(session_.delivered.front(), (Texts{"Input Mute 8=value(b)=1"}));
  EXPECT_EQ(session_.delivered.back(), (Texts{"Input Mute 1=value(b)=1"}));
}

TEST_F(GatewayReceiveTest, ADetachedSessionHearsNothing) {
  gateway_->DetachSession();
  // Three different paths are tried: a report, the end of a request and a plain command. Read
  // still requires that the bytes are consumed, so detaching must not stop the gateway from
  // draining its stream.
  Read(Cat({Cmd(5, 0x30, Cat({Fa(0, 8, 1), kInt1})), Cmd(5, 0x31, U14(3)), Cmd(7, 0x3D, {})}));
  EXPECT_TRUE(session_.events.empty());
}

// ---- Commands that pass straight to the session ----

TEST_F(GatewayReceiveTest, CommandsReachTheSessionWithTheirFields) {
  struct Row {
    const char* name;
    Bytes sysex;
    Texts events;
  };
  // A receipt needs two five-byte numbers, so nine bytes are ignored, and a playback unit again
  // counts from 64, making 7 into 71. A deck position takes ten seven-bit groups, low first: 0x10
  // 0x01 is 16 + 128 = 144. Without one, the largest int64_t stands in. The texts after it end at
  // a zero byte, the last at the end of the data, so a lone zero is an empty key pattern.
  const Row rows[] = {
      {"FrameTypeReport", FrameSysex(0x30, 0x3E, 0, 0x00, {0x02}), {"type 2"}},
      {"FrameTypeReportToAnotherDevice", FrameSysex(0x30, 0x3D, 0, 0x00, {0x02}), {}},
      {"ChecksumMismatch", Cmd(7, 0x35, {0x03}), {"resend 7"}},
      {"ChecksumMismatchWithoutStream", Cmd(7, 0x35, {}), {}},
      {"ScriptCommand", Cmd(7, 0x36, Cat({U14(130), Text("run it")})), {"script 130 [run it]"}},
      {"ConfigReceipt", Cmd(7, 0x38, Cat({U32(12), U32(0x12345678)})), {"receipt 7 12 305419896"}},
      {"PlaybackUnitConfigReceipt", Cmd(7, 0x39, Cat({U32(12), U32(3)})), {"receipt 71 12 3"}},
      {"ConfigReceiptShortOfTenBytes", Cmd(7, 0x38, Cat({U32(12), {0, 0, 0, 0}})), {}},
      {"DriveFileRecord", Cmd(7, 0x3A, Cat({U14(200), {0x01, 0x03, 0x00, 'a', 'b', 'c'}})),
       {"drive 200 value(s)=abc"}},
      {"StopAllDecks", Cmd(7, 0x3D, {}), {"stop all decks"}},
      {"DeckCommandWithPositionAndTexts",
       Cmd(7, 0x42, Cat({{0x02, 0x01}, {0x10, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}, Text("A*"), {0}, Text("x=1"), {0},
                         Text("1-3")})),
       {"deck 2 1 144 [A*] [x=1] [1-3]"}},
      {"DeckCommandWithoutPosition", Cmd(7, 0x42, {0x05, 0x00}),
       {"deck 5 0 9223372036854775807 [] [] []"}},
      {"DeckCommandWithAnEmptyKeyPattern",
       Cmd(7, 0x42, Cat({{0x01, 0x00}, Bytes(10, 0), {0}, Text("x=1")})),
       {"deck 1 0 0 [] [x=1] []"}},
      {"ClassThreeOneToAnotherDevice", FrameSysex(0x31, 0x3D, 7, 0x3D, {}), {}},
      {"UnknownClass", FrameSysex(0x33, 0x3E, 7, 0x3D, {}), {}},
      {"ConsoleControlWithoutTheOption", FrameSysex(0x32, 0x3E, 7, 0x01, {0x10}), {}},
      {"IgnoredCommand", Cmd(7, 0x37, {1, 2, 3}), {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    session_.events.clear();
    Read(row.sysex);
    EXPECT_EQ(session_.events, row.events);
  }
}

TEST_F(GatewayReceiveTest, ChecksumMismatchIsLoggedWithTheUnitsName) {
  msgkit_test::LogCapture log(kLogWarning);
  Read(Cmd(7, 0x35, {0x03}));
  bool found = false;
  for (const std::string& line : log.lines) {
    // Searched anywhere in the line, because the unit's name stands in front of this text.
    found |= line.find(" reported a checksum mismatch on batch-data-stream #3") != std::string::npos;
  }
  EXPECT_TRUE(found);
}

TEST_F(GatewayReceiveTest, ConsoleControlSysexesGoToTheSessionInABatchWhenItHandlesModules) {
  session_.consoleModules = true;
  const Bytes sysex = FrameSysex(0x32, 0x3E, 7, 0x01, {0x10, 0x20});
  Read(sysex);
  // Eight bytes are the six of the header and the two of data; F0, the checksum and F7 are not
  // passed on.
  EXPECT_EQ(session_.events, (Texts{"begin", "control 8", "end"}));
  ASSERT_EQ(session_.controlBodies.size(), 1u);
  EXPECT_EQ(session_.controlBodies[0], (Bytes{0x1F, 0x7E, 0x32, 0x3E, 7, 0x01, 0x10, 0x20}));
}

TEST_F(GatewayReceiveTest, BroadcastCorrectionSetsAndReportsTheMeterServerAddress) {
  msgkit_test::LogCapture log(kLogWarning);
  // 192.168.1.255 = 0xC0A801FF, netmask 255.255.255.0 = 0xFFFFFF00
  Read(Cmd(7, 0x3C, Cat({U32(0xC0A801FF), U32(0xFFFFFF00)})));
  const Texts expected = {"System LowLevel Meter Server=value(s)=192.168.1.255:255.255.255.0"};
  // The value is set before the batch opens and then reported inside it, so the session hears of
  // it twice with the same content.
  EXPECT_EQ(session_.events, (Texts{"set", "begin", "values", "end"}));
  EXPECT_EQ(session_.set, (std::vector<Texts>{expected}));
  EXPECT_EQ(session_.delivered, (std::vector<Texts>{expected}));
  EXPECT_TRUE(Logged(log, "Correcting UDP Broadcast address to 192.168.1.255 (netmask=255.255.255.0)"));
}

TEST_F(GatewayReceiveTest, IPAliasTableFillsTheSessionsTable) {
  Read(Cmd(7, 0x40, Cat({{0x01}, Text("STAGE       "), Text("192168001010")})));
  String value;
  // The key keeps its padding: the name is looked up with the trailing spaces that it was sent
  // with.
  ASSERT_EQ(session_.aliases.ReadValue(String("STAGE       "), value), 0);
  // Addresses are stored as three digits per part without dots, so this is 192.168.1.10.
  EXPECT_STREQ(value.Cstr(), "192168001010");
}

// ---- OSC and raw data ----

TEST_F(GatewayReceiveTest, OSCWarningsSwitchNeedsNoOSCSession) {
  msgkit_test::LogCapture log(kLogInfo);
  // The second byte, 0x03, selects the warnings switch and the third turns it off or on. Unlike
  // the mapping commands, this works without an OSC session.
  Read(Cmd(7, 0x3E, {0x00, 0x03, 0x00}));
  EXPECT_FALSE(gateway_->GetUnknownOSCControlWarnings());
  Read(Cmd(7, 0x3E, {0x00, 0x03, 0x00}));  // unchanged: logged once
  Read(Cmd(7, 0x3E, {0x00, 0x03, 0x01}));
  EXPECT_TRUE(gateway_->GetUnknownOSCControlWarnings());
  // The whole log is compared, which is what proves that the repeated request in the middle was
  // silent.
  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "Disabling generation of warnings about unknown OSC control patterns.",
                           "Enabling generation of warnings about unknown OSC control patterns."}));
}

TEST_F(GatewayReceiveTest, OSCCommandsWithoutAnOSCSessionAreRefusedWithTheirLines) {
  struct Row {
    const char* name;
    Bytes sysex;
    const char* logged;
  };
  // A warnings switch without its third byte is refused with the same line as a mapping command
  // that finds no session.
  const Row rows[] = {
      {"MapControls", Cmd(7, 0x3E, Cat({{0x00, 0x01}, Text("192168001010"), {0x10, 0x27, 0x00}})),
       "Can't map OSC controls:  short sysex or missing OSC Session!"},
      {"ShortWarningsSwitch", Cmd(7, 0x3E, {0x00, 0x03}), "Can't map OSC controls:  short sysex or missing OSC Session!"},
      {"SendPacket", Cmd(7, 0x3F, Cat({{0, 0}, Text("192168001010"), {0x10, 0x27, 0x00}, {2, 15}})),
       "Couldn't send OSC command!  No OSC session or sysex to short (23/21 bytes)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    msgkit_test::LogCapture log(kLogError);
    Read(row.sysex);
    EXPECT_TRUE(Logged(log, row.logged));
  }
}

TEST(SysexZeb9MixerIOGatewayReceiveTest, NybblesPairIntoPacketBytesHighFirst) {
  struct Row {
    const char* name;
    Bytes nybbles;
    Bytes packet;
  };
  const Row rows[] = {
      {"Even", {0x02, 0x0F, 0x06, 0x01}, {0x2F, 0x61}},
      {"OddDropsTheLast", {0x02, 0x0F, 0x06}, {0x2F}},
      {"SingleNybble", {0x07}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The buffer is one byte longer than the packet can be and filled with 0xEE. The byte right
    // after the decoded part must keep that mark, also for a single nybble, where nothing is
    // written at all.
    Bytes out(row.nybbles.size() / 2 + 1, 0xEE);
    const uint32_t n = SysexZeb9MixerIOGateway::DecodeNybbles(row.nybbles.data(), uint32_t(row.nybbles.size()),
                                                              out.data());
    EXPECT_EQ(Bytes(out.begin(), out.begin() + n), row.packet);
    EXPECT_EQ(out[n], 0xEE);
  }
}

TEST_F(GatewayReceiveTest, RawDataSendGoesToTheMixerMonitorForEachAddress) {
  ASSERT_EQ(session_.aliases.PutValue(String("PAIR        "), String("010000000001010000000002")), 0);
  // Five data bytes 0x81 0x02 0x83 0x04 0xFF in the 7-bit form: the bytes without their
  // top bits, then one byte of top bits (bits 0, 2 and 4 set).
  const Bytes rawData = Cat({{0x7F, 0x00}, {0x03}, U14(9), U32(5), {0x01, 0x02, 0x03, 0x04, 0x7F, 0x15}});
  struct Row {
    const char* name;
    Bytes data;
    size_t messages;
    const char* logged;
  };
  // The 7-bit form of n bytes takes n plus one byte per started group of seven, so 5 bytes need 6.
  // For 0xE0000005 that is 3758096389 + 536870913 = 4294967302, which is 2^32 + 6: in 32 bits it
  // would look like the 6 bytes present. A refused send must reach none of the addresses.
  const Row rows[] = {
      {"TitledSend", Cat({{0x01, 0x00}, Text("PAIR        "), {0x10, 0x27, 0x00}, {0x11, 0x27, 0x00}, Text("song.mp3"),
                          {0x00, 0x02, 0x05, 0x00}}),
       2, nullptr},
      {"RawDataShortOfItsBytes",
       Cat({{0x02, 0x00}, Text("PAIR        "), {0x10, 0x27, 0x00}, {0x11, 0x27, 0x00},
            Bytes(rawData.begin(), rawData.end() - 1)}),
       0, "Send Raw Data:  Expected 6 inline data bytes to encode 5 bytes of data, but only 5 were present"},
      // The 7-bit form of a count near 4 GiB takes more than 32 bits: found by fuzzing,
      // when the 32-bit sum wrapped to 6 and the claimed count was allocated.
      {"ByteCountNearFourGigabytes",
       Cat({{0x02, 0x00}, Text("PAIR        "), {0x10, 0x27, 0x00}, {0x11, 0x27, 0x00}, {0x7F, 0x00}, {0x03}, U14(9),
            U32(0xE0000005), {0x01, 0x02, 0x03, 0x04, 0x7F, 0x15}}),
       0,
       "Send Raw Data:  Expected 4294967302 inline data bytes to encode 3758096389 bytes of data, but only 6 were "
       "present"},
      // 0xE0000000 bytes need 2^32 bytes of 7-bit form, which 32 bits count as none.
      {"RawDataCountWhoseFormWrapsThirtyTwoBits",
       Cat({{0x02, 0x00}, Text("PAIR        "), {0x10, 0x27, 0x00}, {0x11, 0x27, 0x00}, {0x7F, 0x00}, {0x03}, U14(9),
            U32(0xE0000000u), {0x01, 0x02, 0x03, 0x04, 0x7F, 0x15}}),
       0, "Send Raw Data:  Expected 4294967296 inline data bytes to encode 3758096384 bytes of data, but only 6 were present"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    session_.monitored.clear();
    msgkit_test::LogCapture log(kLogError);
    Read(Cmd(7, 0x41, row.data));
    ASSERT_EQ(session_.monitored.size(), row.messages);
    if (row.logged != nullptr) {
      EXPECT_TRUE(Logged(log, row.logged));
    }
    for (size_t i = 0; i < row.messages; ++i) {
      const Message& msg = *session_.monitored[i];
      EXPECT_EQ(msg.what, MakeTypeCode("Cuek"));
      int32_t value = 0;
      int16_t port = 0;
      EXPECT_EQ(msg.ReadInt32("proto", 0, value), 0);
      EXPECT_EQ(value, row.data[0]);
      EXPECT_EQ(msg.ReadInt32("ip", 0, value), 0);
      // "ip" is stored as a signed 32-bit field and cast back for the comparison. The first
      // message goes to the first address of the alias, the second to the next.
      EXPECT_EQ(uint32_t(value), i == 0 ? 0x0A000001u : 0x0A000002u);
      EXPECT_EQ(msg.ReadInt16("port", 0, port), 0);
      EXPECT_EQ(port, 5008);  // 0x10 | 0x27 << 7
      EXPECT_EQ(msg.ReadInt16("port", 1, port), 0);
      EXPECT_EQ(port, 5009);
    }
  }
}

TEST_F(GatewayReceiveTest, RawDataSendFieldsFollowTheTitle) {
  ASSERT_EQ(session_.aliases.PutValue(String("PAIR        "), String("010000000001")), 0);
  // After the title come its zero byte, 0x02 for "lemura" and the two bytes 0x05 0x00 for
  // "lemurid", low first.
  Read(Cmd(7, 0x41, Cat({{0x01, 0x00}, Text("PAIR        "), {0x10, 0x27, 0x00}, {0x11, 0x27, 0x00},
                         Text("song.mp3"), {0x00, 0x02, 0x05, 0x00}})));
  ASSERT_EQ(session_.monitored.size(), 1u);
  const Message& titled = *session_.monitored[0];
  String title;
  int8_t area = 0;
  int16_t lemurId = 0;
  EXPECT_EQ(titled.ReadString("title", 0, title), 0);
  EXPECT_STREQ(title.Cstr(), "song.mp3");
  EXPECT_EQ(titled.ReadInt8("lemura", 0, area), 0);
  EXPECT_EQ(area, 2);
  EXPECT_EQ(titled.ReadInt16("lemurid", 0, lemurId), 0);
  EXPECT_EQ(lemurId, 5);
  EXPECT_EQ(titled.CountFieldItems("port", kAnyTypeCode), 2u);  // protocol 1: no OSC port

  session_.monitored.clear();
  // The title is the single byte 0x7F here, and the test expects it to be read as an empty one.
  // The area byte after its terminator is 0, and in that case no "lemura" field is added.
  Read(Cmd(7, 0x41, Cat({{0x02, 0x00}, Text("PAIR        "), {0x10, 0x27, 0x00}, {0x11, 0x27, 0x00},
                         {0x7F, 0x00}, {0x00}, U14(0), U32(5), {0x01, 0x02, 0x03, 0x04, 0x7F, 0x15}})));
  ASSERT_EQ(session_.monitored.size(), 1u);
  const Message& raw = *session_.monitored[0];
  EXPECT_EQ(raw.ReadString("title", 0, title), 0);
  EXPECT_STREQ(title.Cstr(), "");
  int16_t port = 0;
  EXPECT_EQ(raw.ReadInt16("port", 2, port), 0);
  EXPECT_EQ(port, 7000);  // protocol 2 adds this daemon's OSC port
  EXPECT_FALSE(raw.CountFieldItems("lemura", kAnyTypeCode) > 0);
  const void* data = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(raw.LocateItemData("filedata", kRawTypeCode, 0, data, &size), 0);
  // The last byte sent, 0x15, has bits 0, 2 and 4 set, so the first, third and fifth bytes get
  // their top bit back: 0x01 becomes 0x81, 0x03 becomes 0x83 and 0x7F becomes 0xFF.
  EXPECT_EQ(Bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size),
            (Bytes{0x81, 0x02, 0x83, 0x04, 0xFF}));
}

// ---- The value item reader ----

TEST(SysexZeb9MixerIOGatewayReceiveTest, ValueItemsParseAndMoveTheCursor) {
  struct Row {
    const char* name;
    Bytes item;  // tag first
    int32_t result;
    const char* value;  // debug form, or null
    size_t consumed;    // bytes after the tag
  };
  // `consumed` is two size bytes plus the item, also for most failures, because a caller that
  // skips a bad item relies on the cursor. If the size itself is cut off, the cursor stays put. A
  // message adds a total, which counts the five bytes of its byte count too: three bytes need 5 +
  // 3 + 1 = 9, four need 10 and do not fit in 9.
  const Row rows[] = {
      {"Int32", {0x02, 0x02, 0x00, 0x2C, 0x02}, 0, "value(i)=300", 4},
      {"Int32OfNoGroupsIsZero", {0x02, 0x00, 0x00}, 0, "value(i)=0", 2},
      {"Int32OfSixGroupsMovesPastThem", {0x02, 0x06, 0x00, 1, 1, 1, 1, 1, 1}, -1, nullptr, 8},
      {"Int64", {0x03, 0x05, 0x00, 0x00, 0x64, 0x17, 0x50, 0x12}, 0, "value(L)=5000000000", 7},
      {"Int64OfTwelveGroups", Cat({{0x03, 0x0C, 0x00}, Bytes(12, 1)}), -1, nullptr, 14},
      {"Text", {0x01, 0x03, 0x00, 'a', 'b', 'c'}, 0, "value(s)=abc", 5},
      {"TextPastTheEnd", {0x01, 0x04, 0x00, 'a', 'b', 'c'}, -1, nullptr, 5},
      {"UnknownTagMovesPastItsSize", {0x09, 0x01, 0x00, 0x00}, -1, nullptr, 3},
      {"NoSizeBytes", {0x02, 0x01}, -1, nullptr, 0},
      {"MessageOfAnotherSize", {0x04, 0x04, 0x00, 0, 0, 0, 0}, -1, nullptr, 6},
      {"MessageTotalPastTheEnd", Cat({{0x04, 0x05, 0x00}, U32(50), U32(3), {1, 2, 3, 0}}), -1, nullptr, 16},
      {"MessageCountBeyondItsTotal", Cat({{0x04, 0x05, 0x00}, U32(9), U32(4), {1, 2, 3, 0}}), -1, nullptr, 16},
      // 0xE0000000 bytes take exactly 2^32 bytes in 7-bit form: counted in 32 bits the
      // form is 0 bytes long and fits any total.
      {"MessageCountWhoseFormWrapsThirtyTwoBits", Cat({{0x04, 0x05, 0x00}, U32(9), U32(0xE0000000u), {1, 2, 3, 0}}),
       -1, nullptr, 16},
      {"MessageBytesThatAreNoMessage", Cat({{0x04, 0x05, 0x00}, U32(9), U32(3), {1, 2, 3, 0}}), -1, nullptr, 16},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The tag is passed separately, so the cursor starts behind it. The parser moves this variable
    // itself, in the error cases as well.
    const uint8_t* cursor = row.item.data() + 1;
    ControlPointValue value;
    EXPECT_EQ(ParseNextValueFromSysex(row.item[0], cursor,
                                                               row.item.data() + row.item.size(), value),
              row.result);
    if (row.value != nullptr) {
      EXPECT_STREQ(value.ToDebugString().Cstr(), row.value);
    }
    EXPECT_EQ(size_t(cursor - row.item.data() - 1), row.consumed);
  }
}

TEST(SysexZeb9MixerIOGatewayReceiveTest, MessageItemRestoresTheTopBitsOfItsBytes) {
  MessageRef message = ObtainMessageFromPool(MakeTypeCode("abcd"));
  ASSERT_TRUE(message);
  // -3 is 0xFFFFFFFD as 32 bits, so all four of its bytes depend on the top bits being restored.
  ASSERT_EQ(message->AppendInt32("x", -3), 0);  // bytes with the top bit set
  ASSERT_EQ(message->AppendString("name", String("deck")), 0);
  Bytes flat(message->FlattenedSize());
  message->Flatten(flat.data());
  // The 7-bit form by hand: each byte without its top bit, then per seven bytes one byte
  // whose bit k is the top bit of the k-th of them.
  const uint32_t n = uint32_t(flat.size());
  Bytes low;
  // Rounded up, so a last group of fewer than seven bytes still gets its byte of top bits: 7 bytes
  // need one, 8 need two.
  Bytes top((n + 6) / 7, 0);
  for (uint32_t i = 0; i < n; ++i) {
    low.push_back(flat[i] & 0x7F);
    if ((flat[i] & 0x80) != 0) top[i / 7] |= uint8_t(1u << (i % 7));
  }
  // The total covers the five-byte count, the low parts and the top bits. The extra 0x7F belongs
  // to no item; it is there to show that the cursor stops right before it.
  const Bytes item = Cat({{0x04, 0x05, 0x00}, U32(uint32_t(5 + low.size() + top.size())), U32(n), low, top, {0x7F}});
  const uint8_t* cursor = item.data() + 1;
  ControlPointValue read;
  ASSERT_EQ(ParseNextValueFromSysex(item[0], cursor, item.data() + item.size(), read), 0);
  EXPECT_EQ(cursor, item.data() + item.size() - 1);
  ASSERT_TRUE(read.GetMessage());
  // The contents are compared, not the references, since the parser builds a new message from the
  // bytes.
  EXPECT_TRUE(*read.GetMessage() == *message);
}

}  // namespace
}  // namespace msgkit
