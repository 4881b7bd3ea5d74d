// SysexZeb9MixerIOGatewayTest.cpp — the bytes of every control-point command sent to the frame.
#include "ravozo/SysexZeb9MixerIOGateway.h"

#include "controlpoints/BlockAddressSet.h"
#include "controlpoints/FrameAddressProtocolTranslator.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "controlpoints/MultiAddressSet.h"
#include "controlpoints/SingleAddressSet.h"
#include "controlpoints/SingleValueSet.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/Log.h"
#include "ravozo/FrameSysexTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <vector>

namespace msgkit {
namespace {

using sysexbytes::Bytes;
using sysexbytes::Cat;
using sysexbytes::Cp;
using sysexbytes::Fa;
using sysexbytes::kEnd;
using sysexbytes::kInt0;
using sysexbytes::kInt1;
using sysexbytes::kInt760;
using sysexbytes::List;
using sysexbytes::Multi;
using sysexbytes::ValueList;

// One sysex as the gateway queued it. Rows compare whole vectors of these, so lane, kind, bytes
// and order must all match for a command to pass.
struct Sent {
  bool priority;
  uint32_t kind;
  Bytes body;  // kind 0: the bytes between F0 and the checksum; else every byte
  bool operator==(const Sent& other) const {
    return priority == other.priority && kind == other.kind && body == other.body;
  }
};

// GoogleTest finds this function by argument-dependent lookup, so a failed comparison prints
// readable bytes instead of a raw object dump. It has to stay in the same namespace as Sent.
void PrintTo(const Sent& sent, std::ostream* os) {
  *os << (sent.priority ? "priority" : "normal") << " kind " << sent.kind << " [";
  // The cast to int makes the stream print a number, since a uint8_t would come out as a
  // character. Switching back to decimal keeps later numbers, such as the kind of the next
  // element, in base ten.
  for (uint8_t b : sent.body) *os << ' ' << std::hex << int(b) << std::dec;
  *os << " ]";
}

/// Records every sysex at the moment it is queued (checking the F0 … sum F7 framing of
/// kind 0); refuses queueing from the `refuseFrom`-th sysex on (1 = the first).
class RecordingGateway : public SysexZeb9MixerIOGateway {
 public:
  // Stands in for the real queue: it keeps a copy of the bytes, so later comparisons do not depend
  // on the buffer still being alive or unchanged.
  int32_t QueueSysex(const SysexBufferRef& buffer, bool priority) override {
    // Counted before the refusal check, so refused sysexes are included. Tests compare this count
    // with the size of sent to see whether the gateway went on after a failure.
    ++attempts;
    // Zero means no refusal. With refuseFrom at 2, the first sysex is recorded, and the second and
    // later ones return -1 without being recorded.
    if (refuseFrom != 0 && attempts >= refuseFrom) return -1;
    const uint8_t* data = buffer->GetData();
    const uint32_t length = buffer->GetFramedLength();
    Bytes all(data, data + length);
    if (buffer->GetKind() == kSysexKindChecksummed) {
      EXPECT_GE(all.size(), 2u);
      EXPECT_EQ(all.front(), 0xF0);
      EXPECT_EQ(all.back(), 0xF7);
      uint32_t sum = 0;
      // The sum runs over everything between F0 and F7, the checksum byte included, and has to be
      // a multiple of 128. For the body 01 02 the sum is 3, so the checksum must be 0x7D: 3 + 125
      // = 128.
      for (size_t i = 1; i + 1 < all.size(); ++i) sum += all[i];
      EXPECT_EQ(sum % 128, 0u) << "checksum";
      for (size_t i = 1; i + 1 < all.size(); ++i) EXPECT_LT(all[i], 0x80) << "byte " << i;
      // Drops F0 in front and the checksum and F7 behind, so expected rows list just the header
      // and entries. Raw sysexes skip this branch and are stored whole.
      all = Bytes(all.begin() + 1, all.end() - 2);
    }
    sent.push_back(Sent{priority, buffer->GetKind(), all});
    return 0;
  }

  std::vector<Sent> sent;
  uint32_t attempts = 0;
  uint32_t refuseFrom = 0;
};

// Both ends belong to the block: Input Level 0 to Input Level 9 is announced to the frame as 10
// points. The returned reference owns the new set.
ControlPointAddressSetRef Block(const ControlPointAddress& first, const ControlPointAddress& last) {
  return ControlPointAddressSetRef(new BlockAddressSet(first, last));
}

// Takes the value by copy, so the caller's value stays without the word and the call can be nested
// inside a list of values.
ControlPointValue WithWord(ControlPointValue value, int32_t word) {
  value.SetAuxiliaryWord(word);
  return value;
}

// Shorthands for expected sysexes of the checksummed kind. In the table, types 3 and 17 use the
// priority lane and types 0, 1, 2 and 4 the normal one, whether the target is a frame or a
// playback unit.
Sent Pri(Bytes body) { return Sent{true, kSysexKindChecksummed, std::move(body)}; }
Sent Nor(Bytes body) { return Sent{false, kSysexKindChecksummed, std::move(body)}; }

// One row of the command table: the arguments of a single SendControlPointCommand call, the
// gateway times set before it, and the sysexes it must queue.
struct CommandCase {
  const char* name;
  // Targets below 64 appear directly as the device byte, 63 as 0x3F. From 64 on, the device byte
  // is target - 64 and a prefix 0x08, target / 7, 0x01, 1 << (target % 7) comes before a second,
  // inner header. Target 70 gives device 6 and the prefix 08 0A 01 01, because 70 is 10 * 7 + 0;
  // target 64 gives 08 09 01 02.
  uint8_t target;
  // The type decides which sysexes surround the entries. Types 0, 1 and 4 to a frame start with a
  // count sysex (0x09, the type, five 7-bit groups). Types 3, 4 and 17 with addresses end with a
  // trailer that repeats the header alone. A negative amount under type 17 is sent as type 18
  // (0x12) with its magnitude, while the trailer keeps 0x11.
  uint8_t type;
  // A factory, so the set is built when its row runs. An empty function stands for a null address
  // set, and the command then consists of a single bare header.
  std::function<ControlPointAddressSetRef()> addresses;
  // One value applies to the whole address set. Neighbouring addresses with the same value share
  // an entry holding the first and last address, and a following entry with an unchanged value
  // leaves the value out. For mutes 0, 1 and 5 set to true, the entry for 5 is just its address
  // and the end byte.
  std::function<ControlPointValueSetRef()> values;
  // Written after the flags in type 4 headers as two 7-bit bytes, low part first: 300 = 2 * 128 +
  // 44 becomes 2C 02. The trailer carries it too, but the count sysex does not.
  uint16_t requestId;
  // Becomes the sixth header byte. With type 3 the bit 0x04 adds four bytes of times; with type 2
  // the bit is sent but no times follow. The gateway itself adds 0x40 when an address of kind five
  // is among the entries, so 0x01 turns into 0x41 in the entry sysex and in the trailer, but not
  // in the count.
  uint8_t flags;
  // Wait and fade are sent as tenths of a second in two 7-bit bytes each: 1.5 becomes 15, hence 0F
  // 00. Out-of-range times are clamped, so -2 is sent as 00 00 and 2000 as 7F 7F.
  float waitSeconds;
  float fadeSeconds;
  // The complete list in sending order. A missing trailer or an extra sysex fails the row just as
  // a wrong byte does.
  std::vector<Sent> expected;
};

// The table is a function-local static, so it is built on the first call, while the test is
// running, and not during the static initialisation of the program.
const std::vector<CommandCase>& CommandCases() {
  static const std::vector<CommandCase> cases = {
      {"OneLevelOnAHundredConsecutivePointsIsOneBlockEntry", 63, 3,
       [] { return Block(Cp("Input Level 0"), Cp("Input Level 99")); },
       [] { return ValueList({ControlPointValue(0.0f)}); }, 0, 0, 0, 0,
       {Pri(Cat({{0x1F, 0x7E, 0x31, 0x3F, 0x03, 0x00}, Fa(0, 14, 0), Fa(0, 14, 99), kInt760, kEnd})),
        Pri({0x1F, 0x7E, 0x31, 0x3F, 0x03, 0x00})}},
      {"AlternatingValuesGiveOneEntryWithItsValuePerAddress", 63, 3,
       [] { return Block(Cp("Input Mute 0"), Cp("Input Mute 3")); },
       [] {
         // No two neighbours share a value here, so the block of four mutes cannot be written as
         // one first-to-last pair. It falls apart into four entries of address, value and end
         // byte.
         return ValueList({ControlPointValue(true), ControlPointValue(false), ControlPointValue(true),
                           ControlPointValue(false)});
       },
       0, 0, 0, 0,
       {Pri(Cat({{0x1F, 0x7E, 0x31, 0x3F, 0x03, 0x00}, Fa(0, 8, 0), kInt1, kEnd, Fa(0, 8, 1), kInt0, kEnd,
                 Fa(0, 8, 2), kInt1, kEnd, Fa(0, 8, 3), kInt0, kEnd})),
        Pri({0x1F, 0x7E, 0x31, 0x3F, 0x03, 0x00})}},
      {"OneValueOverTwoSeparateRunsIsWrittenOnlyInTheFirstEntry", 63, 3,
       [] { return List({Cp("Input Mute 0"), Cp("Input Mute 1"), Cp("Input Mute 5")}); },
       [] { return ValueList({ControlPointValue(true)}); }, 0, 0, 0, 0,
       {Pri(Cat({{0x1F, 0x7E, 0x31, 0x3F, 0x03, 0x00}, Fa(0, 8, 0), Fa(0, 8, 1), kInt1, kEnd, Fa(0, 8, 5), kEnd})),
        Pri({0x1F, 0x7E, 0x31, 0x3F, 0x03, 0x00})}},
      {"AdjustByANegativeAmountIsSentAsItsMagnitudeUnderType18", 63, 17,
       [] { return List({Cp("Input Dynamics AttackTime 3 5")}); }, [] { return ValueList({ControlPointValue(-3)}); },
       0, 0, 0, 0,
       {Pri(Cat({{0x1F, 0x7E, 0x31, 0x3F, 0x12, 0x00}, Fa(0, 21, 5, 3), {0x02, 0x01, 0x00, 0x03}, kEnd})),
        Pri({0x1F, 0x7E, 0x31, 0x3F, 0x11, 0x00})}},
      {"AdjustByTheMostNegativeInt32KeepsItsMagnitude", 63, 17,
       [] { return List({Cp("Input Dynamics AttackTime 3 5")}); },
       [] { return ValueList({ControlPointValue(int32_t(INT_MIN))}); }, 0, 0, 0, 0,
       {Pri(Cat({{0x1F, 0x7E, 0x31, 0x3F, 0x12, 0x00}, Fa(0, 21, 5, 3),
                 {0x02, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08}, kEnd})),
        Pri({0x1F, 0x7E, 0x31, 0x3F, 0x11, 0x00})}},
      {"PositiveThenNegativeAdjustSplitsIntoTwoSysexesOfTheirOwnTypes", 63, 17,
       [] { return List({Cp("Input Dynamics AttackTime 3 5"), Cp("Input Dynamics AttackTime 4 5")}); },
       [] { return ValueList({ControlPointValue(2), ControlPointValue(-2)}); }, 0, 0, 0, 0,
       {Pri(Cat({{0x1F, 0x7E, 0x31, 0x3F, 0x11, 0x00}, Fa(0, 21, 5, 3), {0x02, 0x01, 0x00, 0x02}, kEnd})),
        Pri(Cat({{0x1F, 0x7E, 0x31, 0x3F, 0x12, 0x00}, Fa(0, 21, 5, 4), {0x02, 0x01, 0x00, 0x02}, kEnd})),
        Pri({0x1F, 0x7E, 0x31, 0x3F, 0x11, 0x00})}},
      {"RequestForABlockSendsCountEntriesAndTrailerWithItsId", 5, 4,
       [] { return Block(Cp("Input Level 0"), Cp("Input Level 9")); }, nullptr, 300, 0, 0, 0,
       {Nor({0x1F, 0x7E, 0x31, 0x05, 0x09, 0x04, 0x0A, 0x00, 0x00, 0x00, 0x00}),
        Nor(Cat({{0x1F, 0x7E, 0x31, 0x05, 0x04, 0x00, 0x2C, 0x02}, Fa(0, 14, 0), Fa(0, 14, 9), kEnd})),
        Nor({0x1F, 0x7E, 0x31, 0x05, 0x04, 0x00, 0x2C, 0x02})}},
      {"SubscribeToPlaybackUnitSixCarriesTheUnitPrefixAndNoCount", 70, 0,
       [] { return List({Cp("Input Level 3")}); }, nullptr, 0, 0, 0, 0,
       {Nor(Cat({{0x1F, 0x7E, 0x31, 0x06, 0x08, 0x0A, 0x01, 0x01, 0x1F, 0x7E, 0x31, 0x06, 0x00, 0x00},
                 Fa(0, 14, 3), kEnd}))}},
      {"SubscribeSendsCountThenEntriesWithoutTrailer", 2, 0,
       [] { return List({Cp("Input Level 3"), Cp("Input Level 4"), Cp("Input Mute 7")}); }, nullptr, 0, 0, 0, 0,
       {Nor({0x1F, 0x7E, 0x31, 0x02, 0x09, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00}),
        Nor(Cat({{0x1F, 0x7E, 0x31, 0x02, 0x00, 0x00}, Fa(0, 8, 7), kEnd, Fa(0, 14, 3), Fa(0, 14, 4), kEnd}))}},
      {"MembersOfAMultiSetAreSentInFrameOrder", 1, 0,
       [] { return Multi({Block(Cp("Input Level 0"), Cp("Input Level 3")), List({Cp("Input Mute 7")})}); }, nullptr, 0,
       0, 0, 0,
       {Nor({0x1F, 0x7E, 0x31, 0x01, 0x09, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00}),
        Nor(Cat({{0x1F, 0x7E, 0x31, 0x01, 0x00, 0x00}, Fa(0, 8, 7), kEnd, Fa(0, 14, 0), Fa(0, 14, 3), kEnd}))}},
      {"SetOnPlaybackUnitZeroTakesThePriorityLaneWithThePrefix", 64, 3,
       [] { return List({Cp("Input Level 3")}); }, [] { return ValueList({ControlPointValue(0.0f)}); }, 0, 0, 0, 0,
       {Pri(Cat({{0x1F, 0x7E, 0x31, 0x00, 0x08, 0x09, 0x01, 0x02, 0x1F, 0x7E, 0x31, 0x00, 0x03, 0x00}, Fa(0, 14, 3),
                 kInt760, kEnd})),
        Pri({0x1F, 0x7E, 0x31, 0x00, 0x08, 0x09, 0x01, 0x02, 0x1F, 0x7E, 0x31, 0x00, 0x03, 0x00})}},
      {"AddressesWithoutAFrameParameterAreSkippedButCounted", 2, 1,
       [] { return List({ControlPointAddress(-1, -1, -1), Cp("Input Level 3")}); }, nullptr, 0, 0, 0, 0,
       {Nor({0x1F, 0x7E, 0x31, 0x02, 0x09, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00}),
        Nor(Cat({{0x1F, 0x7E, 0x31, 0x02, 0x01, 0x00}, Fa(0, 14, 3), kEnd}))}},
      {"ClearWithoutAddressesIsTheHeaderAlone", 63, 2, nullptr, nullptr, 0, 0, 0, 0,
       {Nor({0x1F, 0x7E, 0x31, 0x3F, 0x02, 0x00})}},
      {"WaitAndFadeTimesFollowTheHeaderInTenths", 63, 3, [] { return List({Cp("Input Level 3")}); },
       [] { return ValueList({ControlPointValue(0.0f)}); }, 0, 0x04, 1.5f, 0.0f,
       {Pri(Cat({{0x1F, 0x7E, 0x31, 0x3F, 0x03, 0x04, 0x0F, 0x00, 0x00, 0x00}, Fa(0, 14, 3), kInt760, kEnd})),
        Pri({0x1F, 0x7E, 0x31, 0x3F, 0x03, 0x04, 0x0F, 0x00, 0x00, 0x00})}},
      {"TimesAreClampedToTheFramesRange", 63, 3, nullptr, nullptr, 0, 0x04, -2.0f, 2000.0f,
       {Pri({0x1F, 0x7E, 0x31, 0x3F, 0x03, 0x04, 0x00, 0x00, 0x7F, 0x7F})}},
      {"TimesFlagOnAnotherTypeAddsNoTimes", 63, 2, nullptr, nullptr, 0, 0x04, 1.5f, 1.5f,
       {Nor({0x1F, 0x7E, 0x31, 0x3F, 0x02, 0x04})}},
      {"AnAuxiliaryWordEndsTheEntryInsteadOf7F", 63, 3, [] { return List({Cp("Input Level 3")}); },
       [] { return ValueList({WithWord(ControlPointValue(0.0f), 0x10203040)}); }, 0, 0, 0, 0,
       {Pri(Cat({{0x1F, 0x7E, 0x31, 0x3F, 0x03, 0x00}, Fa(0, 14, 3), kInt760, {0x7E, 0x40, 0x60, 0x00, 0x01, 0x01}})),
        Pri({0x1F, 0x7E, 0x31, 0x3F, 0x03, 0x00})}},
      {"TextValueIsATextItem", 63, 3, [] { return List({Cp("Input Label 3")}); },
       [] { return ValueList({ControlPointValue("Stage")}); }, 0, 0, 0, 0,
       {Pri(Cat({{0x1F, 0x7E, 0x31, 0x3F, 0x03, 0x00}, Fa(0, 1, 3, 3), {0x01, 0x05, 0x00, 'S', 't', 'a', 'g', 'e'},
                 kEnd})),
        Pri({0x1F, 0x7E, 0x31, 0x3F, 0x03, 0x00})}},
      // Master switches name a whole frame address behind 6 4: the pair rides in the p0
      // byte (8 + group), so the channel index still fits and two channels stay apart.
      {"MasterSwitchesOfTwoChannelsStayApart", 63, 3,
       [] { return List({Cp("Master Input Level 5"), Cp("Master Input Level 6")}); },
       [] { return ValueList({ControlPointValue(true)}); }, 0, 0, 0, 0,
       {Pri(Cat({{0x1F, 0x7E, 0x31, 0x3F, 0x03, 0x00}, {0x00, 0x0E, 0x05, 0x00, 0x00, 0x00, 0x08},
                 {0x00, 0x0E, 0x06, 0x00, 0x00, 0x00, 0x08}, kInt1, kEnd})),
        Pri({0x1F, 0x7E, 0x31, 0x3F, 0x03, 0x00})}},
      {"KindFiveAddressMarksItsSysexAndTheTrailer", 63, 4, [] { return List({Cp("Frame Drive Count 3 5")}); },
       nullptr, 1, 0x01, 0, 0,
       {Nor({0x1F, 0x7E, 0x31, 0x3F, 0x09, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00}),
        Nor(Cat({{0x1F, 0x7E, 0x31, 0x3F, 0x04, 0x41, 0x01, 0x00}, Fa(5, 9, 3, 5), kEnd})),
        Nor({0x1F, 0x7E, 0x31, 0x3F, 0x04, 0x41, 0x01, 0x00})}},
      // An int64 item carries one group more than its value needs.
      {"Int64ValueCarriesOneGroupMore", 63, 3, [] { return List({Cp("Frame Drive Count 3 5")}); },
       [] { return ValueList({ControlPointValue(int64_t(5000000000))}); }, 0, 0, 0, 0,
       {Pri(Cat({{0x1F, 0x7E, 0x31, 0x3F, 0x03, 0x40}, Fa(5, 9, 3, 5),
                 {0x03, 0x06, 0x00, 0x00, 0x64, 0x17, 0x50, 0x12, 0x00}, kEnd})),
        Pri({0x1F, 0x7E, 0x31, 0x3F, 0x03, 0x40})}},
  };
  return cases;
}

// Runs each row on a gateway of its own, so that times or value state from one row cannot change
// the bytes of the next.
TEST(SysexZeb9MixerIOGatewayTest, SendsTheBytesOfEachCommand) {
  for (const CommandCase& row : CommandCases()) {
    SCOPED_TRACE(row.name);
    Ref<RecordingGateway> gateway(new RecordingGateway);
    // The times are state of the gateway and not arguments of the command, so they have to be set
    // before it is sent.
    gateway->SetWaitAndFadeTimes(row.waitSeconds, row.fadeSeconds);
    // An empty std::function throws when called, so rows without a factory must be turned into a
    // null reference here.
    const ControlPointAddressSetRef addresses = row.addresses ? row.addresses() : ControlPointAddressSetRef();
    const ControlPointValueSetRef values = row.values ? row.values() : ControlPointValueSetRef();
    // Success is expected in every row, also where an address has no frame parameter: that address
    // gets no entry, yet the count sysex still includes it, giving 2 for one usable point.
    EXPECT_EQ(gateway->SendControlPointCommand(row.target, row.type, addresses, values, row.requestId, row.flags), 0);
    EXPECT_EQ(gateway->sent, row.expected);
  }
}

TEST(SysexZeb9MixerIOGatewayTest, LongRunsAreCutIntoSysexesThatRepeatTheValue) {
  // 40 alternating mutes take 460 entry bytes: more than one 384-byte sysex holds.
  Ref<RecordingGateway> gateway(new RecordingGateway);
  // Plain pointer just while the list is filled; the reference made in the command call below
  // takes ownership of it.
  ListValueSet* values = new ListValueSet;
  for (int i = 0; i < 40; ++i) ASSERT_EQ(values->GetValues().AppendItem(ControlPointValue(i % 2 == 0)), 0);
  ASSERT_EQ(gateway->SendControlPointCommand(63, 3, Block(Cp("Input Mute 0"), Cp("Input Mute 39")),
                                             ControlPointValueSetRef(values), 0, 0),
            0);
  // Two sysexes with entries, then the trailer.
  ASSERT_EQ(gateway->sent.size(), 3u);
  const Bytes header = {0x1F, 0x7E, 0x31, 0x3F, 0x03, 0x00};
  Bytes entries;
  // Stops before the last element, which is the trailer and has no entries. Writing s + 1 < size
  // avoids the unsigned wrap that size - 1 would give on an empty vector.
  for (size_t s = 0; s + 1 < gateway->sent.size(); ++s) {
    const Bytes& body = gateway->sent[s].body;
    EXPECT_TRUE(gateway->sent[s].priority);
    // The body leaves out F0, the checksum and F7, so the limit is compared with header plus
    // entries.
    EXPECT_LE(body.size(), SysexZeb9MixerIOGateway::kMinSysexBytes);
    ASSERT_GE(body.size(), header.size());
    EXPECT_EQ(Bytes(body.begin(), body.begin() + 6), header);
    // Joining the pieces without their headers must give back the uncut run. An entry split, lost
    // or doubled at the cut would show in the comparison below, as would a value left out at the
    // start of the second sysex.
    entries.insert(entries.end(), body.begin() + 6, body.end());
  }
  Bytes expected;
  // An address takes 7 bytes, the item for 1 takes 4, the item for 0 takes 3, and the end byte 1.
  // Twenty entries of 12 and twenty of 11 make the 460 bytes.
  for (uint8_t i = 0; i < 40; ++i) expected = Cat({expected, Fa(0, 8, i), i % 2 == 0 ? kInt1 : kInt0, kEnd});
  EXPECT_EQ(entries, expected);
  EXPECT_EQ(gateway->sent.back(), Pri(header));
}

// Leaving out a repeated value is allowed within one command and must not reach across commands.
// If the last value were remembered between calls, the second entry would arrive without kInt760.
TEST(SysexZeb9MixerIOGatewayTest, AValueEqualToThePreviousCallsStillReachesTheFrame) {
  Ref<RecordingGateway> gateway(new RecordingGateway);
  for (int call = 0; call < 2; ++call) {
    SCOPED_TRACE(call);
    gateway->sent.clear();
    ASSERT_EQ(gateway->SendControlPointCommand(63, 3, List({Cp("Input Level 3")}), ValueList({ControlPointValue(0.0f)}),
                                               0, 0),
              0);
    ASSERT_EQ(gateway->sent.size(), 2u);
    EXPECT_EQ(gateway->sent[0], Pri(Cat({{0x1F, 0x7E, 0x31, 0x3F, 0x03, 0x00}, Fa(0, 14, 3), kInt760, kEnd})));
  }
}

// A type 4 request to a frame queues three sysexes: count, entries, trailer. Refusing each of them
// in turn shows that the first failure ends the command with -1.
TEST(SysexZeb9MixerIOGatewayTest, ARefusedSysexFailsTheCommandAndSendsNothingAfterIt) {
  struct Row {
    const char* name;
    uint32_t refuseFrom;
    size_t sentBefore;
  };
  const Row rows[] = {{"CountRefused", 1, 0}, {"EntriesRefused", 2, 1}, {"TrailerRefused", 3, 2}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Ref<RecordingGateway> gateway(new RecordingGateway);
    gateway->refuseFrom = row.refuseFrom;
    EXPECT_EQ(gateway->SendControlPointCommand(5, 4, List({Cp("Input Level 3")}), ControlPointValueSetRef(), 9, 0),
              -1);
    EXPECT_EQ(gateway->sent.size(), row.sentBefore);
    // Equal to the position of the refused sysex, which proves that nothing was tried after it.
    // The size of sent alone could not tell, because later attempts would be refused as well.
    EXPECT_EQ(gateway->attempts, row.refuseFrom);
  }
}

TEST(SysexZeb9MixerIOGatewayTest, OutOfMemoryFailsTheCommandAndTheNextOneStillWorks) {
  Ref<RecordingGateway> gateway(new RecordingGateway);
  const ControlPointAddressSetRef addresses = List({Cp("Input Level 3"), Cp("Input Mute 3")});
  const ControlPointValueSetRef values = ValueList({ControlPointValue(0.0f), ControlPointValue(true)});
  // Level comes before mute here, as in the address list, although subscriptions put Fa(0, 8, ...)
  // ahead of Fa(0, 14, ...). In a set command the values belong to the addresses by position.
  const std::vector<Sent> complete = {
      Pri(Cat({{0x1F, 0x7E, 0x31, 0x3F, 0x03, 0x00}, Fa(0, 14, 3), kInt760, kEnd, Fa(0, 8, 3), kInt1, kEnd})),
      Pri({0x1F, 0x7E, 0x31, 0x3F, 0x03, 0x00})};
  // Each allocation the command makes fails once in turn; none may crash or claim
  // success, and the command after it goes out whole.
  bool reachedTheEnd = false;
  // Raises the failing allocation by one per round until a round finishes without a failure. The
  // bound of 50 just keeps the loop finite.
  for (uint32_t n = 1; n < 50 && !reachedTheEnd; ++n) {
    SCOPED_TRACE(n);
    gateway->sent.clear();
    SetAllocationFailureCountdown(n);
    const int32_t result = gateway->SendControlPointCommand(63, 3, addresses, values, 0, 0);
    // A countdown that has not run down to zero means the command made fewer than n allocations.
    // It must be read before the next line resets it.
    reachedTheEnd = internal::allocationFailureCountdown != 0;  // no allocation was refused
    // Switches the failure off again, so that the checks and the second command below can allocate
    // normally.
    SetAllocationFailureCountdown(0);
    if (reachedTheEnd) {
      EXPECT_EQ(result, 0);
    } else {
      EXPECT_EQ(result, -1);
      // A failed command may have queued part of its sysexes before memory ran out, but it must
      // not have delivered all of them and still report -1.
      EXPECT_NE(gateway->sent, complete);
    }
    gateway->sent.clear();
    // Uses the same gateway, addresses and values, so anything left half done by the failed
    // command would change these bytes.
    ASSERT_EQ(gateway->SendControlPointCommand(63, 3, addresses, values, 0, 0), 0);
    EXPECT_EQ(gateway->sent, complete);
  }
  // Without this check, a command that needed 49 or more allocations would end the loop without
  // ever having shown the success case.
  EXPECT_TRUE(reachedTheEnd);
}

// The top byte of the auxiliary word 0x2A000123 is 0x2A, the clock number 42 in the log line. With
// threshold 0 a skew is logged, and with kSkewLoggingOff the same word passes silently.
TEST(SysexZeb9MixerIOGatewayTest, TimeStampWordsAreCheckedForSkewOnlyWhenAsked) {
  struct Row {
    const char* name;
    int32_t thresholdMs;
    bool logs;
  };
  const Row rows[] = {{"Off", SysexZeb9MixerIOGateway::kSkewLoggingOff, false}, {"AnySkew", 0, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Ref<RecordingGateway> gateway(new RecordingGateway);
    gateway->SetClockSkewThreshold(row.thresholdMs);
    // Created inside the loop, so each row sees just its own log lines.
    msgkit_test::LogCapture log(kLogWarning);
    ASSERT_EQ(gateway->SendControlPointCommand(63, 3, List({Cp("Input Level 3")}),
                                               ValueList({WithWord(ControlPointValue(0.0f), 0x2A000123)}), 0, 0),
              0);
    bool logged = false;
    // Matches the start of the text alone, because the measured skew depends on the clock at run
    // time.
    for (const std::string& line : log.lines) logged |= line.find("Skew Clock 42: Detected") != std::string::npos;
    EXPECT_EQ(logged, row.logs);
  }
}

TEST(SysexZeb9MixerIOGatewayTest, TimesBecomeTenthsOfASecond) {
  struct Row {
    float seconds;
    uint16_t tenths;
  };
  // Halves round up (0.25 s is 2.5 tenths, giving 3), and 16383 is the largest number two 7-bit
  // bytes can hold. NaN needs a result of its own, since converting it to an integer is undefined
  // in C++.
  const Row rows[] = {{1.5f, 15},        {0.0f, 0},         {-1.0f, 0},     {2000.0f, 16383}, {0.25f, 3},
                      {1638.3f, 16383}, {1638.2f, 16382}, {NAN, 0},       {INFINITY, 16383}, {-INFINITY, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.seconds);
    EXPECT_EQ(SysexZeb9MixerIOGateway::TimeToTenths(row.seconds), row.tenths);
  }
}

// An item is a kind byte, a 14-bit length with its low part first, then the data in 7-bit groups,
// lowest first. So 128 becomes 02, 02 00, 00 01. Negative numbers go out as their unsigned bit
// pattern: for an int32 of -1, four groups of 7F hold 28 bits and 0F the other four.
TEST(SysexZeb9MixerIOGatewayTest, WritesEachValueKindAsItsItem) {
  struct Row {
    const char* name;
    ControlPointValue value;
    Bytes item;
  };
  const Row rows[] = {
      {"Zero", ControlPointValue(0), {0x02, 0x00, 0x00}},
      {"OneGroup", ControlPointValue(127), {0x02, 0x01, 0x00, 0x7F}},
      {"TwoGroups", ControlPointValue(128), {0x02, 0x02, 0x00, 0x00, 0x01}},
      {"ThreeGroups", ControlPointValue(0x1FFFFF), {0x02, 0x03, 0x00, 0x7F, 0x7F, 0x7F}},
      {"FourGroups", ControlPointValue(0x0FFFFFFF), {0x02, 0x04, 0x00, 0x7F, 0x7F, 0x7F, 0x7F}},
      {"FiveGroups", ControlPointValue(0x10000000), {0x02, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}},
      {"NegativeInt32", ControlPointValue(-1), {0x02, 0x05, 0x00, 0x7F, 0x7F, 0x7F, 0x7F, 0x0F}},
      // An int64 carries one group more than its value needs (a zero needs one).
      {"Int64Zero", ControlPointValue(int64_t(0)), {0x03, 0x02, 0x00, 0x00, 0x00}},
      {"Int64AllOnes", ControlPointValue(int64_t(-1)),
       {0x03, 0x0B, 0x00, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x01, 0x00}},
      {"TextTopBitsMasked", ControlPointValue("\xC1z"), {0x01, 0x02, 0x00, 0x41, 'z'}},
      {"FloatHasNoItemSoIsZero", ControlPointValue(2.5f), {0x02, 0x00, 0x00}},
      {"Unset", ControlPointValue(), {0x02, 0x00, 0x00}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Checked with ASSERT because the buffer is sized from the expected item while the write is
    // sized from the value. If they differed, the write could run past the buffer.
    ASSERT_EQ(kSysexValueHeaderBytes + GetSysexValueSize(row.value), row.item.size());
    // The 0xEE filler cannot be mistaken for item data, which stays below 0x80, so a byte written
    // too far is noticed.
    Bytes out(row.item.size() + 4, 0xEE);
    EXPECT_EQ(WriteValueToSysex(out.data(), row.value), row.item.size());
    EXPECT_EQ(Bytes(out.begin(), out.begin() + row.item.size()), row.item);
    EXPECT_EQ(out[row.item.size()], 0xEE) << "wrote past the item";
  }
}

// The limit has to hold in the size function and in the writer alike, since callers reserve room
// by the first and fill it by the second. The extra byte at index 1027 guards the end.
TEST(SysexZeb9MixerIOGatewayTest, TextItemsStopAt1024Characters) {
  const std::string text(1500, 'a');
  const ControlPointValue value(text.c_str());
  ASSERT_EQ(kSysexValueHeaderBytes + GetSysexValueSize(value), 3u + 1024u);
  Bytes out(3 + 1024 + 1, 0xEE);
  EXPECT_EQ(WriteValueToSysex(out.data(), value), 1027u);
  EXPECT_EQ(out[1], 0x00);  // 1024 = 0x08·128
  EXPECT_EQ(out[2], 0x08);
  EXPECT_EQ(out[1027], 0xEE);
}

// Reads a message item the way the frame does: total and count, the 7-bit data, then a
// byte of top bits for every seven data bytes.
TEST(SysexZeb9MixerIOGatewayTest, MessageItemCarriesTheFlattenedMessageInSevenBitForm) {
  MessageRef message = ObtainMessageFromPool(0x41424344);
  ASSERT_TRUE(message);
  ASSERT_EQ(message->AppendString("name", String("Stage left")), 0);
  ASSERT_EQ(message->AppendInt32("level", -200), 0);
  const ControlPointValue value(message);
  const uint32_t n = message->FlattenedSize();
  Bytes out(kSysexValueHeaderBytes + GetSysexValueSize(value));
  ASSERT_EQ(WriteValueToSysex(out.data(), value), out.size());
  // Three header bytes, five for the total, five for the count, n data bytes, and one byte of top
  // bits per started group of seven. For n = 15 that is 3 + 5 + 5 + 15 + 3 = 31. The item's own
  // length field says 5 and covers just the total.
  ASSERT_EQ(out.size(), 3 + 5 + 5 + n + (n + 6) / 7);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 3), (Bytes{0x04, 0x05, 0x00}));
  // Reads five 7-bit groups, stored lowest first, by starting at the last one and shifting towards
  // the first.
  auto u32 = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 4; i >= 0; --i) v = (v << 7) | out[at + i];
    return v;
  };
  // The total counts everything after itself: the five count bytes, the data and the top bits.
  // With n = 15 it is 23.
  EXPECT_EQ(u32(3), n + (n + 6) / 7 + 5);
  ASSERT_EQ(u32(8), n);
  Bytes data(out.begin() + 13, out.begin() + 13 + n);
  for (uint32_t i = 0; i < n; ++i) {
    ASSERT_LT(data[i], 0x80);
    // Top bits are packed from bit 0 upward: data byte 9 finds its own in the second extra byte,
    // at bit 2.
    if ((out[13 + n + i / 7] >> (i % 7)) & 1) data[i] |= 0x80;
  }
  Message decoded;
  ASSERT_EQ(decoded.Unflatten(data.data(), n), 0);
  EXPECT_TRUE(decoded == *message);
}

struct RawCase {
  const char* name;
  uint32_t what;
  // An int instead of a bool, because a missing field must be tested apart from a false one. Both
  // lead to framing.
  int verbatim;  // -1: no "vb" field
  std::vector<Bytes> items;
  std::vector<Sent> expected;
};

// With "vb" true the bytes leave as given under the raw kind; otherwise they gain F0, checksum and
// F7. Both kinds use the normal lane, and a message with another what code returns 0 without
// queueing anything.
TEST(SysexZeb9MixerIOGatewayTest, SendsReadySysexDataFromAMessage) {
  const RawCase rows[] = {
      {"VerbatimItemsGoOutUnchangedInOrder", kMixerSendSysexDataCode, 1,
       {{0xF0, 0x1F, 0x7E, 0x01, 0xF7}, {0x90, 0x40, 0x7F}},
       {Sent{false, kSysexKindRaw, {0xF0, 0x1F, 0x7E, 0x01, 0xF7}}, Sent{false, kSysexKindRaw, {0x90, 0x40, 0x7F}}}},
      {"FramedItemsGetStartChecksumAndEnd", kMixerSendSysexDataCode, 0,
       {{0x1F, 0x7E, 0x31, 0x3F, 0x02, 0x00}},
       {Nor({0x1F, 0x7E, 0x31, 0x3F, 0x02, 0x00})}},
      {"WithoutTheModeFieldItemsAreFramed", kMixerSendSysexDataCode, -1, {{0x01, 0x02}}, {Nor({0x01, 0x02})}},
      {"OtherWhatCodesSendNothing", MakeTypeCode("ovt4"), 1, {{0x01}}, {}},
  };
  for (const RawCase& row : rows) {
    SCOPED_TRACE(row.name);
    Ref<RecordingGateway> gateway(new RecordingGateway);
    MessageRef message = ObtainMessageFromPool(row.what);
    ASSERT_TRUE(message);
    if (row.verbatim >= 0) {
      ASSERT_EQ(message->AppendBool("vb", row.verbatim != 0), 0);
    }
    for (const Bytes& item : row.items) {
      // Appending to the same field name collects the items in one field, and their order there is
      // the order in which they must be sent.
      ASSERT_EQ(message->AppendTypedData("d", item.data(), uint32_t(item.size()), kRawTypeCode), 0);
    }
    EXPECT_EQ(gateway->MessageToSysexes(message), 0);
    EXPECT_EQ(gateway->sent, row.expected);
  }
}

// Differs from control-point commands, which stop at the first refusal. Raw items are independent
// of each other, so both are tried, and the result is still -1.
TEST(SysexZeb9MixerIOGatewayTest, ARefusedRawItemFailsButTheRestAreStillSent) {
  Ref<RecordingGateway> gateway(new RecordingGateway);
  gateway->refuseFrom = 1;
  MessageRef message = ObtainMessageFromPool(kMixerSendSysexDataCode);
  ASSERT_TRUE(message);
  for (uint8_t b : {0x01, 0x02}) ASSERT_EQ(message->AppendTypedData("d", &b, 1, kRawTypeCode), 0);
  EXPECT_EQ(gateway->ConvertMessageToSysexes(message), -1);
  EXPECT_EQ(gateway->attempts, 2u);
}

}  // namespace
}  // namespace msgkit
