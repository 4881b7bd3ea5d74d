// FrameLinkRoutingTest.cpp — which client types of the frame link hub hear which frame sysex.
#include "support/FrameLinkRouting.h"

#include "msgkit/util/Log.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace msgkit {
namespace {

using Bytes = std::vector<uint8_t>;

// Turns a client type into its bit of a 16-bit audience mask, so the type must stay below 16.
// Bit(5) | Bit(8) is 0x0120, an audience of types 5 and 8.
constexpr uint16_t Bit(uint8_t type) { return uint16_t(1u << type); }

// One sender, one receiver and the expected answer. The fields with defaults come last, so that a
// row can stop after `delivered` when index, link type and inject depth play no part in its rule.
struct RouteCase {
  const char* name;
  // With F0 left out, byte 0 is the first byte after it. In the 1F 7E rows this puts the class in
  // byte 2, the device in byte 3 and, outside the 3E replies, the command in byte 4. The byte
  // numbers in row names and comments count the same way.
  Bytes payload;  // after F0
  uint8_t senderType;
  uint8_t receiverType;
  bool delivered;
  // The receiver's own index, compared with the device byte or looked up in the map of command 8.
  // TapxdMapBitSet has index 5 and byte 5 = 9, so b = 5 + 64 - 63 = 6: bit 6 of byte 7, which 0x40
  // sets and 0x3F leaves clear. Byte 5 = 10 gives b = -1, before the map; byte 5 = 8 gives b = 13,
  // past its single byte.
  uint16_t receiverIndex1 = 0;
  // Matters to the device 59 rows: with 0 the simulator at index 56 hears that device, with 1 it
  // leaves it to the upstream.
  uint8_t linkType = 0;
  // Above zero the sender is putting sysex back in. The simulator then skips the class 31 item it
  // would otherwise hear, but still takes the class 14 one.
  int32_t senderInjectDepth = 0;
};

// Tags: items from clients carry 2 and reach the upstream (in 2); items from the
// upstream (type 5) and from the simulator (type 13) carry 3 and reach clients (in 3).
const RouteCase kRoutes[] = {
    // Deaf and LNet sessions hear nothing.
    {"DeafHearsNothing", {0x1F, 0x7E, 0x00, 0x3F, 0x21}, 5, 0, false},
    {"LNetHearsNothing", {0x1F, 0x7E, 0x00, 0x3F, 0x21}, 5, 4, false},
    // All-Hearing: exactly the items of its incoming tag, no class rules.
    {"AllHearingHearsUpstream", {0x1F, 0x7E, 0x31, 0x05, 0x03}, 5, 3, true},
    {"AllHearingHearsNonFrameBytes", {0x01, 0x02, 0x03}, 13, 3, true},
    {"AllHearingIgnoresClients", {0x1F, 0x7E, 0x31, 0x05, 0x03}, 1, 3, false},
    // Tag check for types 1, 2, 5, 7; the others do not look at the tag.
    {"SonavoIgnoresOtherClients", {0x1F, 0x7E, 0x00, 0x3E, 0x38, 0x21}, 9, 1, false},
    {"StressTestIgnoresOtherClients", {0x1F, 0x7E, 0x31, 0x05, 0x00, 0x37}, 1, 7, false},
    {"UpstreamIgnoresSimulator", {0x1F, 0x7E, 0x31, 0x3F, 0x03}, 13, 5, false},
    {"UpstreamIgnoresAnotherUpstream", {0x1F, 0x7E, 0x31, 0x3F, 0x03}, 5, 5, false},
    {"RavozoHearsOtherClientsReply", {0x1F, 0x7E, 0x31, 0x3E, 0x05, 0x03}, 1, 9, true},
    // Pre-check.
    {"FrameMarkerClassOnlyUpstream", {0x1F, 0x7E, 0x7E, 0x05, 0x01}, 1, 5, true},
    {"FrameMarkerClassNotSonavo", {0x1F, 0x7E, 0x7E, 0x05, 0x01}, 5, 1, false},
    {"UniversalSysexPasses", {0x7F, 0x00, 0x05, 0x01}, 5, 1, true},
    {"ShowControlPasses", {0x00, 0x01, 0x02, 0x01}, 5, 1, true},
    {"ForeignManufacturerRefused", {0x00, 0x01, 0x03, 0x01}, 5, 1, false},
    {"HalfFrameHeaderRefused", {0x1F, 0x00, 0x31, 0x05, 0x03}, 5, 1, false},
    {"TwoBytesSkipPreCheck", {0x1F, 0x00}, 5, 1, true},
    // Type 1 "Sonavo".
    {"SonavoHearsFrameTraffic", {0x1F, 0x7E, 0x31, 0x05, 0x03}, 5, 1, true},
    {"SonavoSkipsByteFive20", {0x1F, 0x7E, 0x31, 0x05, 0x03, 20}, 5, 1, false},
    {"SonavoHearsCommand3WithByte16Zero",
     {0x1F, 0x7E, 0x31, 0x05, 0x03, 0x03, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0x00}, 5, 1, true},
    {"SonavoSkipsCommand3WithByte16Set",
     {0x1F, 0x7E, 0x31, 0x05, 0x03, 0x03, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0x01}, 5, 1, false},
    {"SonavoHearsShortCommand3", {0x1F, 0x7E, 0x31, 0x05, 0x03, 0x03, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 5, 1, true},
    // Type 5 "upstream": everything its clients send.
    {"UpstreamHearsClients", {0x1F, 0x7E, 0x00, 0x3F, 0x21}, 1, 5, true},
    {"UpstreamHearsOneByte", {0x42}, 1, 5, true},
    // Type 6 "tkconfig": console class for all cards or the daemon's own device (56).
    {"TKConfigHearsAllDevices", {0x1F, 0x7E, 0x1E, 0x3F}, 1, 6, true},
    {"TKConfigHearsOwnDevice", {0x1F, 0x7E, 0x1E, 0x38}, 1, 6, true},
    {"TKConfigComparesLowSixBits", {0x1F, 0x7E, 0x1E, 0x7F}, 1, 6, true},
    {"TKConfigSkipsOtherDevice", {0x1F, 0x7E, 0x1E, 0x05}, 1, 6, false},
    {"TKConfigSkipsOtherClass", {0x1F, 0x7E, 0x31, 0x3F}, 1, 6, false},
    {"TKConfigSkipsThreeBytes", {0x1F, 0x7E, 0x1E}, 1, 6, false},
    // Type 7 "stresstest".
    {"StressTestHears37", {0x1F, 0x7E, 0x31, 0x05, 0x00, 0x37}, 5, 7, true},
    {"StressTestSkips36", {0x1F, 0x7E, 0x31, 0x05, 0x00, 0x36}, 5, 7, false},
    {"StressTestSkipsOtherClass", {0x1F, 0x7E, 0x00, 0x05, 0x00, 0x37}, 5, 7, false},
    // Type 8 "cued".
    {"CuedHearsLogLine", {0x1F, 0x7E, 0x00, 0x3E, 0x38, 0x01, 0x02, 'h', 'i'}, 5, 8, true},
    {"CuedHearsReplyCommand0", {0x1F, 0x7E, 0x00, 0x3E, 0x38, 0x00}, 5, 8, true},
    {"CuedHearsReplyCommand25", {0x1F, 0x7E, 0x00, 0x3E, 0x38, 0x25}, 5, 8, true},
    {"CuedSkipsStatusReply", {0x1F, 0x7E, 0x00, 0x3E, 0x38, 0x21}, 5, 8, false},
    {"CuedSkipsSystemClassNotReply", {0x1F, 0x7E, 0x00, 0x05, 0x38, 0x01}, 5, 8, false},
    {"CuedHearsCueCommand", {0x1F, 0x7E, 0x31, 0x05, 0x50, 0x00}, 5, 8, true},
    {"CuedHearsTopCueCommand", {0x1F, 0x7E, 0x31, 0x05, 0x7F, 0x00}, 5, 8, true},
    {"CuedSkipsCommandBelowCues", {0x1F, 0x7E, 0x31, 0x05, 0x4F, 0x00}, 5, 8, false},
    {"CuedReadsReplyCommandAtByte5", {0x1F, 0x7E, 0x31, 0x3E, 0x05, 0x60}, 5, 8, true},
    {"CuedSkipsReplyWithLowCommand", {0x1F, 0x7E, 0x31, 0x3E, 0x50, 0x03}, 5, 8, false},
    {"CuedSkipsFiveBytes", {0x1F, 0x7E, 0x31, 0x05, 0x50}, 5, 8, false},
    {"CuedHearsClients", {0x1F, 0x7E, 0x31, 0x05, 0x50, 0x00}, 1, 8, true},
    // Type 9 "ravozo": DSP replies and status replies.
    {"RavozoHearsDSPReply", {0x1F, 0x7E, 0x31, 0x3E, 0x05}, 5, 9, true},
    {"RavozoSkipsDSPNotReply", {0x1F, 0x7E, 0x31, 0x05, 0x05}, 5, 9, false},
    {"RavozoHearsStatusReply", {0x1F, 0x7E, 0x00, 0x3E, 0x38, 0x21}, 5, 9, true},
    {"RavozoSkipsShortStatusReply", {0x1F, 0x7E, 0x00, 0x3E, 0x21}, 5, 9, false},
    {"RavozoSkipsOtherClassReply", {0x1F, 0x7E, 0x32, 0x3E, 0x05, 0x21}, 5, 9, false},
    // Type 10 "tapxd", unit index 5.
    {"TapxdHearsStatusRequestToAll", {0x1F, 0x7E, 0x00, 0x3F, 0x21}, 1, 10, true, 5},
    {"TapxdHearsStatusRequestToItself", {0x1F, 0x7E, 0x00, 0x05, 0x21}, 1, 10, true, 5},
    {"TapxdSkipsOtherSystemCommand", {0x1F, 0x7E, 0x00, 0x05, 0x22}, 1, 10, false, 5},
    {"TapxdSkipsOtherDevice", {0x1F, 0x7E, 0x00, 0x06, 0x21}, 1, 10, false, 5},
    {"TapxdHearsFlaggedCommand3", {0x1F, 0x7E, 0x31, 0x05, 0x03, 0x40}, 1, 10, true, 5},
    {"TapxdHearsFlaggedCommand17", {0x1F, 0x7E, 0x31, 0x3F, 17, 0x41}, 1, 10, true, 5},
    {"TapxdHearsFlaggedCommand0", {0x1F, 0x7E, 0x31, 0x05, 0, 0x7F}, 1, 10, true, 5},
    {"TapxdSkipsUnflaggedCommand18", {0x1F, 0x7E, 0x31, 0x05, 18, 0x3F}, 1, 10, false, 5},
    {"TapxdSkipsCommand3WithoutByte5", {0x1F, 0x7E, 0x31, 0x05, 0x03}, 1, 10, false, 5},
    {"TapxdHearsOtherCommandToAll", {0x1F, 0x7E, 0x31, 0x3F, 0x09}, 1, 10, true, 5},
    {"TapxdSkipsOtherCommandToItself", {0x1F, 0x7E, 0x31, 0x05, 0x09, 0x40}, 1, 10, false, 5},
    {"TapxdSkipsOtherClass", {0x1F, 0x7E, 0x32, 0x3F, 0x09}, 1, 10, false, 5},
    {"TapxdHearsReplyForItsIndex", {0x1F, 0x7E, 0x31, 0x3E, 0x05, 0x32}, 1, 10, true, 5},
    {"TapxdSkipsReplyForOtherIndex", {0x1F, 0x7E, 0x31, 0x3E, 0x06, 0x32}, 1, 10, false, 5},
    {"TapxdSkipsReplyOtherCommand", {0x1F, 0x7E, 0x31, 0x3E, 0x05, 0x33}, 1, 10, false, 5},
    // Map command 8: unit bit b = 5 + 64 - 7 x byte5, bit (b mod 7) of byte 7 + b / 7.
    {"TapxdMapBitSet", {0x1F, 0x7E, 0x31, 0x3F, 0x08, 9, 1, 0x40, 0x00}, 1, 10, true, 5},
    {"TapxdMapBitClear", {0x1F, 0x7E, 0x31, 0x3F, 0x08, 9, 1, 0x3F, 0x00}, 1, 10, false, 5},
    {"TapxdMapNeedsByteAfterMap", {0x1F, 0x7E, 0x31, 0x3F, 0x08, 9, 1, 0x40}, 1, 10, false, 5},
    {"TapxdMapUnitBeforeFirstGroup", {0x1F, 0x7E, 0x31, 0x3F, 0x08, 10, 1, 0x7F, 0x00}, 1, 10, false, 5},
    {"TapxdMapUnitPastLastBit", {0x1F, 0x7E, 0x31, 0x3F, 0x08, 8, 1, 0x7F, 0x00}, 1, 10, false, 5},
    {"TapxdMapTenthByte",
     {0x1F, 0x7E, 0x31, 0x05, 0x08, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x00}, 1, 10, true, 5},
    {"TapxdMapClaimsMoreThanSent", {0x1F, 0x7E, 0x31, 0x3F, 0x08, 9, 0x7F, 0x7F, 0x7F}, 1, 10, false, 5},
    // Type 12 "tkd": console daemon class from the mixer daemon or the simulator.
    {"TKDHearsRavozo", {0x1F, 0x7E, 0x32, 0x3F, 0x05}, 9, 12, true},
    {"TKDHearsSimulatorForOwnDevice", {0x1F, 0x7E, 0x32, 0x38, 0x05}, 13, 12, true},
    {"TKDSkipsOtherSender", {0x1F, 0x7E, 0x32, 0x3F, 0x05}, 1, 12, false},
    {"TKDSkipsUpstream", {0x1F, 0x7E, 0x32, 0x3F, 0x05}, 5, 12, false},
    {"TKDSkipsOtherDevice", {0x1F, 0x7E, 0x32, 0x05, 0x05}, 9, 12, false},
    {"TKDSkipsFourBytes", {0x1F, 0x7E, 0x32, 0x3F}, 9, 12, false},
    // Type 13 "zarudoduvo", index 56.
    {"SimulatorHearsMidiClass", {0x1F, 0x7E, 0x14, 0x05}, 1, 13, true, 56},
    {"SimulatorHearsShowControl", {0x7F, 0x00, 0x02, 0x01}, 1, 13, true, 56},
    {"SimulatorSkipsOtherUniversal", {0x7F, 0x00, 0x03, 0x01}, 1, 13, false, 56},
    {"SimulatorHearsItsDevice", {0x1F, 0x7E, 0x31, 0x38, 0x03}, 1, 13, true, 56},
    {"SimulatorHearsAllDevices", {0x1F, 0x7E, 0x31, 0x3F, 0x03}, 1, 13, true, 56},
    {"SimulatorSkipsOtherDevice", {0x1F, 0x7E, 0x31, 0x05, 0x03}, 1, 13, false, 56},
    {"SimulatorSkipsThreeBytes", {0x1F, 0x7E, 0x14}, 1, 13, false, 56},
    {"SimulatorHearsDevice59WithoutUpstream", {0x1F, 0x7E, 0x31, 0x3B, 0x05}, 1, 13, true, 56, 0},
    {"SimulatorSkipsDevice59WithUpstream", {0x1F, 0x7E, 0x31, 0x3B, 0x05}, 1, 13, false, 56, 1},
    {"OtherCardSkipsDevice59", {0x1F, 0x7E, 0x31, 0x3B, 0x05}, 1, 13, false, 3, 0},
    {"SimulatorSkipsReinjectedSysex", {0x1F, 0x7E, 0x31, 0x38, 0x03}, 1, 13, false, 56, 0, 1},
    {"SimulatorHearsReinjectedMidi", {0x1F, 0x7E, 0x14, 0x38}, 1, 13, true, 56, 0, 1},
    // Unknown types hear nothing.
    {"TypeAboveThirteenHearsNothing", {0x1F, 0x7E, 0x31, 0x3F, 0x03}, 5, 14, false},
};

// Builds both sessions afresh for each row, so no setting carries over to the next. The receiver's
// type is given twice, in the session and as the argument of WantsItem(), and the two must agree
// for the row to test the rule it names.
TEST(FrameLinkRoutingTest, DeliversByTheRuleOfEachClientType) {
  for (const RouteCase& row : kRoutes) {
    SCOPED_TRACE(row.name);
    FrameLinkRouteSession sender = MakeFrameLinkRouteSession(row.senderType);
    sender.injectDepth = row.senderInjectDepth;
    const FrameLinkRouteSession receiver = MakeFrameLinkRouteSession(row.receiverType, row.receiverIndex1);
    FrameLinkDaemonSettings settings;
    settings.linkType = row.linkType;
    FrameLinkRouteItem item;
    item.data = row.payload.data();
    item.numBytes = uint32_t(row.payload.size());
    // The tag is derived from the sender rather than written in the table, so a row cannot pair a
    // sender with a tag that its type would not produce. Changing RouteTag() therefore changes
    // what these rows test.
    item.what = uint32_t(FrameLinkRouting::RouteTag(sender));
    // The item points at the local sender and at the row's payload, so both have to outlive the
    // WantsItem() call.
    item.ss = &sender;
    EXPECT_EQ(FrameLinkRouting::WantsItem(item, receiver, row.receiverType, settings, nullptr), row.delivered);
  }
}

// Deaf is included because the tag follows the sending side: a type that hears nothing still sends
// with the tag of a client.
TEST(FrameLinkRoutingTest, ItemsFromClientsCarryTag2AndFromUpstreamOrSimulatorTag3) {
  EXPECT_EQ(FrameLinkRouting::RouteTag(MakeFrameLinkRouteSession(kClientTypeSonavo)), 2);
  EXPECT_EQ(FrameLinkRouting::RouteTag(MakeFrameLinkRouteSession(kClientTypeDeaf)), 2);
  EXPECT_EQ(FrameLinkRouting::RouteTag(MakeFrameLinkRouteSession(kClientTypeUpstream)), 3);
  EXPECT_EQ(FrameLinkRouting::RouteTag(MakeFrameLinkRouteSession(kClientTypeZarudoduvo)), 3);
}

// A payload with its complete audience. Bit n of `receivers` stands for type n, and a bit left out
// is a claim too: that type must not hear the item.
struct AudienceCase {
  const char* name;
  Bytes payload;
  uint8_t senderType;
  uint16_t receivers;
};

// Whole audiences (every type with index 0 and no chord or prefixes).
const AudienceCase kAudiences[] = {
    {"LogLineReachesUpstreamAndCued", {0x1F, 0x7E, 0x00, 0x3E, 0x38, 0x01, 0x03, 'a', 'b', 'c'}, 1,
     Bit(5) | Bit(8)},
    // Tapxd hears a status request to all cards as well.
    {"StatusRequestReachesUpstreamAndSimulator", {0x1F, 0x7E, 0x00, 0x3F, 0x21}, 1, Bit(5) | Bit(10) | Bit(13)},
    {"SimulatorReplyReachesSonavoAndRavozo", {0x1F, 0x7E, 0x00, 0x3E, 0x38, 0x21, 0x00}, 13,
     Bit(1) | Bit(3) | Bit(9)},
    {"SimulatorNeverReachesUpstream", {0x1F, 0x7E, 0x31, 0x3F, 0x11, 0x40}, 13, Bit(1) | Bit(3) | Bit(10) | Bit(13)},
};

// Compares the whole mask, so one extra receiver fails a row just as a missing one does. Type 3
// appears in both simulator rows and in neither client row, since it takes tag 3 and clients send
// tag 2. The log line misses type 9 because its command is 01 and not 21.
TEST(FrameLinkRoutingTest, ReachesExactlyTheTypesThatWantIt) {
  for (const AudienceCase& row : kAudiences) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(FrameLinkRouting::ReceivingClientTypes(row.payload.data(), uint32_t(row.payload.size()),
                                                     row.senderType, FrameLinkDaemonSettings(), 0),
              row.receivers);
  }
}

// A payload sent from a client to the upstream. Delivery is expected in every row; what differs is
// whether the item is also marked as urgent.
struct PriorityCase {
  const char* name;
  Bytes payload;
  bool priority;
};

// Priority needs class 31 together with command 3, 17 or 18 in byte 4. OtherClass has the right
// command under the wrong class, and NoCommandByte ends after byte 3, so there is no command to
// look at.
const PriorityCase kPriorities[] = {
    {"Command3", {0x1F, 0x7E, 0x31, 0x05, 3}, true},
    {"Command17", {0x1F, 0x7E, 0x31, 0x05, 17, 0x00}, true},
    {"Command18", {0x1F, 0x7E, 0x31, 0x05, 18}, true},
    {"OtherCommand", {0x1F, 0x7E, 0x31, 0x05, 5}, false},
    {"OtherClass", {0x1F, 0x7E, 0x00, 0x05, 3}, false},
    {"NoCommandByte", {0x1F, 0x7E, 0x31, 0x05}, false},
};

TEST(FrameLinkRoutingTest, DSPCommandsGoUpstreamWithPriority) {
  const FrameLinkRouteSession client = MakeFrameLinkRouteSession(kClientTypeSonavo);
  const FrameLinkRouteSession upstream = MakeFrameLinkRouteSession(kClientTypeUpstream);
  for (const PriorityCase& row : kPriorities) {
    SCOPED_TRACE(row.name);
    FrameLinkRouteItem item{row.payload.data(), uint32_t(row.payload.size()), 2, &client};
    // Starts as the opposite of the expected value, so a WantsItem() that returned without writing
    // the flag would fail the row instead of passing by luck.
    bool priority = !row.priority;
    EXPECT_TRUE(FrameLinkRouting::WantsItem(item, upstream, kClientTypeUpstream, FrameLinkDaemonSettings(), &priority));
    EXPECT_EQ(priority, row.priority);
  }
}

// The first index byte supplies the chord's bits from 7 up: 0x06 << 7 = 0x300, which is bits 8 and
// 9, cued and ravozo. An item reaches the session when either of the two would hear it.
TEST(FrameLinkRoutingTest, MultiHearsTheUnionOfItsChord) {
  FrameLinkRouteSession multi = MakeFrameLinkRouteSession(kClientTypeMulti);
  // Fills the session's list and its length in one step. WantsItem() is given no chord, so the two
  // fields have to match each other before the session is used.
  multi.numHearingTypes = HearingTypesOfChord(ClientTypeChord(kClientTypeMulti, 0x06, 0x00), multi.hearingTypes);
  ASSERT_EQ(multi.numHearingTypes, 2u);
  const FrameLinkRouteSession upstream = MakeFrameLinkRouteSession(kClientTypeUpstream);
  // The rows cover the four combinations of two listeners. In Both, a DSP reply satisfies ravozo
  // while its byte 5, 0x50, is a cue command for cued. In Neither, the device byte 05 makes it no
  // reply, and command 05 lies below the cue range.
  struct Row {
    const char* name;
    Bytes payload;
    bool delivered;
  } const rows[] = {
      {"CuedOnly", {0x1F, 0x7E, 0x00, 0x3E, 0x38, 0x01, 0x00}, true},
      {"RavozoOnly", {0x1F, 0x7E, 0x00, 0x3E, 0x38, 0x21}, true},
      {"Both", {0x1F, 0x7E, 0x31, 0x3E, 0x05, 0x50}, true},
      {"Neither", {0x1F, 0x7E, 0x31, 0x05, 0x05, 0x00}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FrameLinkRouteItem item{row.payload.data(), uint32_t(row.payload.size()), 3, &upstream};
    EXPECT_EQ(FrameLinkRouting::WantsItem(item, multi, kClientTypeMulti, FrameLinkDaemonSettings(), nullptr),
              row.delivered);
  }
}

// The list is written by hand, which puts the multi type inside its own list without going through
// ClientTypeChord(). Looking such an entry up in the session's list would lead back to the same
// entry, so the answer has to be a plain refusal.
TEST(FrameLinkRoutingTest, MultiChordHoldingMultiIsRefused) {
  FrameLinkRouteSession multi = MakeFrameLinkRouteSession(kClientTypeMulti);
  multi.hearingTypes[0] = kClientTypeMulti;
  multi.numHearingTypes = 1;
  const FrameLinkRouteSession upstream = MakeFrameLinkRouteSession(kClientTypeUpstream);
  const uint8_t payload[] = {0x1F, 0x7E, 0x31, 0x3F, 0x03};
  FrameLinkRouteItem item{payload, sizeof(payload), 3, &upstream};
  EXPECT_FALSE(FrameLinkRouting::WantsItem(item, multi, kClientTypeMulti, FrameLinkDaemonSettings(), nullptr));
}

// For the multi type, the first index byte counts from bit 7 and the second from bit 0: 0x01 << 7
// | 0x02 = 0x82. For cued the index bytes make no difference and the result is its single bit, 1
// << 8. A type out of range, such as 200, gives an empty chord.
TEST(FrameLinkRoutingTest, ChordOfMultiComesFromItsIndexBytes) {
  EXPECT_EQ(ClientTypeChord(kClientTypeMulti, 0x01, 0x02), 0x82);  // types 1 and 7
  EXPECT_EQ(ClientTypeChord(kClientTypeMulti, 0x10, 0x00), 0);     // bit 11 cleared
  EXPECT_EQ(ClientTypeChord(kClientTypeCued, 0x01, 0x02), 0x100);
  EXPECT_EQ(ClientTypeChord(200, 0, 0), 0);
  uint8_t types[kNumClientTypes];
  // Expands the chord lowest bit first, so 0x82 is listed as 1 and then 7. The array has room for
  // one entry per client type, the size a caller should provide.
  ASSERT_EQ(HearingTypesOfChord(0x82, types), 2u);
  EXPECT_EQ(types[0], 1);
  EXPECT_EQ(types[1], 7);
}

// Apply() moves one client from its old chord to its new one and returns the types still in use,
// which the filter then carries. Byte 6 holds the chord shifted down by seven: cued 0x100 gives
// 02, ravozo 0x200 gives 04, both together 06.
TEST(FrameLinkRoutingTest, ChordCountersFollowClientsComingAndGoing) {
  TypeChordCounters counters;
  const uint16_t deaf = ClientTypeChord(kClientTypeDeaf, 0, 0);
  const uint16_t cued = ClientTypeChord(kClientTypeCued, 0, 0);
  const uint16_t ravozo = ClientTypeChord(kClientTypeRavozo, 0, 0);
  // The steps build on one another and cannot be reordered. After FirstCuedLeaves the filter still
  // says 06, because the second cued client is counted; a plain set of bits in place of counters
  // would have dropped cued there. When the last client goes, byte 5 falls from 0B to 00 as well.
  struct Step {
    const char* name;
    uint16_t oldChord;
    uint16_t newChord;
    Bytes filter;
  } const steps[] = {
      {"FirstCued", deaf, cued, {0x1F, 0x7E, 0x30, 0x3F, 0x00, 0x0B, 0x02, 0x00}},
      {"SecondCued", deaf, cued, {0x1F, 0x7E, 0x30, 0x3F, 0x00, 0x0B, 0x02, 0x00}},
      {"Ravozo", deaf, ravozo, {0x1F, 0x7E, 0x30, 0x3F, 0x00, 0x0B, 0x06, 0x00}},
      {"FirstCuedLeaves", cued, deaf, {0x1F, 0x7E, 0x30, 0x3F, 0x00, 0x0B, 0x06, 0x00}},
      {"SecondCuedLeaves", cued, deaf, {0x1F, 0x7E, 0x30, 0x3F, 0x00, 0x0B, 0x04, 0x00}},
      {"RavozoLeaves", ravozo, deaf, {0x1F, 0x7E, 0x30, 0x3F, 0x00, 0x00, 0x00, 0x00}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    uint8_t filter[8];
    TypeChordCounters::BuildTypeChordFilter(counters.Apply(step.oldChord, step.newChord), filter);
    EXPECT_EQ(Bytes(filter, filter + 8), step.filter);
  }
  // Deaf is the old chord of the three arrivals and the new chord of the three departures, so
  // nothing may be left on its counter at the end.
  EXPECT_EQ(counters.GetCount(kClientTypeDeaf), 0);
}

// Offers payloads to a custom client whose prefixes live in `tree`. The test framework builds a
// new fixture for each test, so each one starts with an empty tree.
class CustomPrefixTest : public ::testing::Test {
 protected:
  // The session is rebuilt on each call but points at the shared tree, so an answer reflects the
  // prefixes present at that moment. Tag 3 is what a client hears; passing 2 offers the same bytes
  // as if another client had sent them.
  bool Hears(const Bytes& payload, int32_t tag = 3) {
    FrameLinkRouteSession custom = MakeFrameLinkRouteSession(kClientTypeCustom);
    custom.customParse = &tree;
    const FrameLinkRouteSession upstream = MakeFrameLinkRouteSession(kClientTypeUpstream);
    FrameLinkRouteItem item{payload.data(), uint32_t(payload.size()), uint32_t(tag), &upstream};
    return FrameLinkRouting::WantsItem(item, custom, kClientTypeCustom, FrameLinkDaemonSettings(), nullptr);
  }
  // Passes on the tree's result: 0 when the prefix is in, -1 when it was refused.
  int32_t Add(const Bytes& prefix) { return tree.AddPrefix(prefix.data(), uint32_t(prefix.size())); }

  CustomSysexParseTree tree;
};

TEST_F(CustomPrefixTest, HearsNothingWithoutPrefixes) { EXPECT_FALSE(Hears({0x1F, 0x7E, 0x31, 0x05})); }

// The walk follows the tree as deep as the payload matches and does not return to a shorter
// prefix. Once 31 05 07 is in, the payload 31 05 09 enters the 05 branch, finds no 09 and is
// dropped, although 31 alone had accepted it. 31 06 has no branch to enter, so the end at 31 still
// counts.
TEST_F(CustomPrefixTest, LongerPrefixHidesItsBranchFromTheShorter) {
  ASSERT_EQ(Add({0x1F, 0x7E, 0x31}), 0);
  EXPECT_TRUE(Hears({0x1F, 0x7E, 0x31, 0x05, 0x09}));
  EXPECT_FALSE(Hears({0x1F, 0x7E, 0x32, 0x05}));
  EXPECT_FALSE(Hears({0x1F, 0x7E, 0x31, 0x05, 0x09}, 2));  // only its incoming tag
  ASSERT_EQ(Add({0x1F, 0x7E, 0x31, 0x05, 0x07}), 0);
  EXPECT_FALSE(Hears({0x1F, 0x7E, 0x31, 0x05, 0x09}));
  EXPECT_TRUE(Hears({0x1F, 0x7E, 0x31, 0x05, 0x07, 0x00}));
  EXPECT_TRUE(Hears({0x1F, 0x7E, 0x31, 0x06}));
  // A payload that ends exactly where the prefix ends is a match; no further byte is needed.
  EXPECT_TRUE(Hears({0x1F, 0x7E, 0x31}));
}

// An empty prefix ends at the root, so the walk succeeds before it reads a byte, and even an empty
// payload is heard.
TEST_F(CustomPrefixTest, EmptyPrefixHearsEveryItemOfItsTag) {
  ASSERT_EQ(Add({}), 0);
  EXPECT_TRUE(Hears({0x1F, 0x7E, 0x00, 0x3E, 0x38, 0x21}));
  EXPECT_TRUE(Hears({}));
  EXPECT_FALSE(Hears({0x1F, 0x7E, 0x7E, 0x05}));  // the pre-check still applies
}

// The bad byte comes third, after two good ones. The node count of zero shows that the prefix is
// refused as a whole, without leaving 1F 7E behind.
TEST_F(CustomPrefixTest, RefusesPrefixByteThatReadsAsEndMarker) {
  msgkit_test::LogCapture log(kLogError);
  EXPECT_EQ(Add({0x1F, 0x7E, 0xFF, 0x05}), -1);
  EXPECT_EQ(log.lines.size(), 1u);
  EXPECT_FALSE(Hears({0x1F, 0x7E, 0x31}));
  EXPECT_EQ(tree.GetNumNodes(), 0u);
}

// Six bytes need six nodes, one over the limit of five, and the refusal must return those already
// taken. Next, 1F 7E 31 uses three; the second long prefix shares them but needs three more, 3 + 3
// > 5, and is refused with the count back at three.
TEST_F(CustomPrefixTest, RefusesPrefixesPastTheNodeLimit) {
  msgkit_test::LogCapture log(kLogError);
  tree.SetMaxNodes(5);
  EXPECT_EQ(Add({0x1F, 0x7E, 0x31, 0x05, 0x07, 0x01}), -1);
  EXPECT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(tree.GetNumNodes(), 0u);
  ASSERT_EQ(Add({0x1F, 0x7E, 0x31}), 0);
  EXPECT_EQ(Add({0x1F, 0x7E, 0x31, 0x05, 0x07, 0x09}), -1);
  EXPECT_EQ(tree.GetNumNodes(), 3u);
  // A half-built 05 branch would stop this walk short of the end marker at 31.
  EXPECT_TRUE(Hears({0x1F, 0x7E, 0x31, 0x05, 0x07, 0x09}));
  // Two new nodes on top of the three make exactly five: the limit itself may be reached.
  EXPECT_EQ(Add({0x1F, 0x7E, 0x31, 0x05, 0x07}), 0);  // the nodes given back are usable
  EXPECT_FALSE(Hears({0x1F, 0x7E, 0x31, 0x05, 0x09}));
}

// Trees that share a budget are capped together; nodes given back (a refused branch, a
// cleared or destroyed tree) are free for the others.
TEST_F(CustomPrefixTest, TreesSharingABudgetAreCappedTogether) {
  // Lives in the test body, while `tree` belongs to the fixture and is destroyed later. That is
  // why the tree is detached with a null budget at the end: a tree gives its nodes back when it is
  // destroyed, and by then this object is gone.
  CustomPrefixNodeBudget budget;
  budget.maxNodes = 6;
  tree.SetNodeBudget(&budget);
  ASSERT_EQ(Add({0x1F, 0x7E, 0x31, 0x05}), 0);
  EXPECT_EQ(budget.usedNodes, 4u);
  {
    CustomSysexParseTree other;
    other.SetNodeBudget(&budget);
    msgkit_test::LogCapture log(kLogError);
    EXPECT_EQ(other.AddPrefix(Bytes{0x1F, 0x7E, 0x00}.data(), 3), -1);  // 4 + 3 > 6
    // An assertion that stops the test, since the next line reads the first entry of the log.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "Custom sysex prefixes of all clients exceed 6 nodes; prefix refused (1 so far)");
    EXPECT_EQ(budget.usedNodes, 4u) << "the refused branch gave its nodes back";
    // 4 + 2 = 6 fills the budget exactly, which is allowed. It also shows that the refused branch
    // left `other` usable.
    EXPECT_EQ(other.AddPrefix(Bytes{0x1F, 0x7E}.data(), 2), 0);
    EXPECT_EQ(budget.usedNodes, 6u);
    // 1F 7E is already in this tree, so the prefix needs a single new node, and even that one is
    // over the shared total. The same call succeeds below, once `other` is gone and the total is
    // back at four.
    EXPECT_EQ(Add({0x1F, 0x7E, 0x32}), -1) << "this tree is under its own cap, but the total is full";
  }
  EXPECT_EQ(budget.usedNodes, 4u) << "a destroyed tree gives its nodes back";
  EXPECT_EQ(Add({0x1F, 0x7E, 0x32}), 0);
  tree.Clear();
  EXPECT_EQ(budget.usedNodes, 0u);
  tree.SetNodeBudget(nullptr);
}

// The prefixes share the nodes for 1F 7E 31 and add one each for the last byte: 3 + 120 = 123. The
// highest byte added is 119, so 120 must find no branch. After Clear() a payload that was heard
// before is no longer matched.
TEST_F(CustomPrefixTest, SpansSeveralNodeBlocks) {
  for (uint8_t b = 0; b < 120; ++b) ASSERT_EQ(Add({0x1F, 0x7E, 0x31, b}), 0);
  EXPECT_EQ(tree.GetNumNodes(), 123u);
  EXPECT_TRUE(Hears({0x1F, 0x7E, 0x31, 119, 0x00}));
  EXPECT_FALSE(Hears({0x1F, 0x7E, 0x31, 120}));
  tree.Clear();
  EXPECT_FALSE(Hears({0x1F, 0x7E, 0x31, 119}));
}

// The guard stays in place for the rest of the test. What matters is the state after the failure:
// the add reports -1, something is logged, and a payload that begins with the refused prefix is
// not heard.
TEST_F(CustomPrefixTest, OutOfMemoryRefusesThePrefix) {
  msgkit_test::LogCapture log;
  msgkit_test::FailureGuard guard(1);
  EXPECT_EQ(Add({0x1F, 0x7E}), -1);
  EXPECT_FALSE(log.lines.empty());
  EXPECT_FALSE(Hears({0x1F, 0x7E, 0x31}));
}

// The stamp's five bytes hold seven bits each, lowest first: 34 + (24 << 7) + (04 << 14) + (10 <<
// 21) = 0x02011234 in hex.
TEST(FrameLinkRoutingTest, ScansTimeStampsOfDSPCommandsOnly) {
  static ClockSkewDetector detectors[ClockSkewDetector::kNumSources];
  // Stamp record 7E with 34 24 04 10 00 = 0x02011234: source 2, clock 0x1234.
  const Bytes dsp = {0x1F, 0x7E, 0x31, 0x05, 17, 0x00, 0x7E, 0x34, 0x24, 0x04, 0x10, 0x00};
  // `checked` is the number of stamps examined. A negative threshold turns the scan off, another
  // class or command is passed over, and a record with four of its five bytes does not count.
  struct Row {
    const char* name;
    Bytes payload;
    int32_t thresholdMs;
    uint32_t checked;
  } const rows[] = {
      {"Command17", dsp, 100000, 1},
      {"LoggingOff", dsp, -1, 0},
      {"OtherCommand", {0x1F, 0x7E, 0x31, 0x05, 5, 0x00, 0x7E, 0x34, 0x24, 0x04, 0x10, 0x00}, 100000, 0},
      {"OtherClass", {0x1F, 0x7E, 0x00, 0x05, 3, 0x00, 0x7E, 0x34, 0x24, 0x04, 0x10, 0x00}, 100000, 0},
      {"SixBytes", {0x1F, 0x7E, 0x31, 0x05, 3, 0x00}, 100000, 0},
      {"StampCutShort", {0x1F, 0x7E, 0x31, 0x05, 3, 0x00, 0x7E, 0x34, 0x24, 0x04, 0x10}, 100000, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(FrameLinkRouting::ScanForClockSkew(row.payload.data(), uint32_t(row.payload.size()), row.thresholdMs,
                                                 0x0777, detectors),
              row.checked);
  }
  // The detectors are shared by the rows, and the first row alone examines a stamp. These values
  // also show that the later rows left source 2 untouched.
  EXPECT_EQ(detectors[2].GetLastTimeStamp(), 0x1234);
  EXPECT_EQ(detectors[2].GetLastLocalTime(), 0x0777);
}

TEST(FrameLinkRoutingTest, NeverReadsPastTheEndOfAnyPrefix) {
  // Every row's payload cut at every length, offered to every type in every setting,
  // from an exact-size heap copy: under ASan a read past the end fails the test.
  std::vector<Bytes> payloads;
  for (const RouteCase& row : kRoutes) payloads.push_back(row.payload);
  // A map command that claims 0x7F map bytes and carries one; a reader that trusted the count
  // would run past the end.
  payloads.push_back({0x1F, 0x7E, 0x31, 0x3E, 0x08, 0x00, 0x7F, 0x7F});
  payloads.push_back({0x1F, 0x7E, 0x31, 0x3F, 0x03, 0x03, 0x7F});
  CustomSysexParseTree tree;
  // The empty prefix lets the custom type accept payloads by tag, instead of stopping at a tree
  // that has no prefixes.
  ASSERT_EQ(tree.AddPrefix(nullptr, 0), 0);
  for (const Bytes& payload : payloads) {
    for (size_t len = 0; len <= payload.size(); ++len) {
      // At length 0 one byte is still allocated, so the item has a real pointer with a size of
      // zero. That is a different case from the null pointer tried at the end.
      std::unique_ptr<uint8_t[]> copy(new uint8_t[len == 0 ? 1 : len]);
      if (len > 0) std::memcpy(copy.get(), payload.data(), len);
      for (uint8_t senderType : {uint8_t(1), uint8_t(5), uint8_t(9), uint8_t(13)}) {
        FrameLinkRouteSession sender = MakeFrameLinkRouteSession(senderType);
        // Runs one past the last type on purpose, so that the answer for an unknown type is
        // covered too.
        for (uint8_t type = 0; type <= kNumClientTypes; ++type) {
          for (uint16_t index : {uint16_t(0), uint16_t(5), uint16_t(56), uint16_t(0xFFFF)}) {
            FrameLinkRouteSession receiver = MakeFrameLinkRouteSession(type, index);
            receiver.customParse = &tree;
            // 0x3FFF has bits 0 to 13 set, so a multi receiver works through the rules of many
            // types on the same short payload.
            receiver.numHearingTypes = HearingTypesOfChord(0x3FFF, receiver.hearingTypes);
            FrameLinkRouteItem item{copy.get(), uint32_t(len), uint32_t(FrameLinkRouting::RouteTag(sender)), &sender};
            bool priority = false;
            (void)FrameLinkRouting::WantsItem(item, receiver, type, FrameLinkDaemonSettings(), &priority);
          }
        }
      }
      static ClockSkewDetector detectors[ClockSkewDetector::kNumSources];
      (void)FrameLinkRouting::ScanForClockSkew(copy.get(), uint32_t(len), 100000, 0, detectors);
    }
  }
  // Claims 40 bytes behind a null pointer and has no sender. The refusal must come before either
  // pointer is followed.
  FrameLinkRouteItem nullItem{nullptr, 40, 3, nullptr};
  EXPECT_FALSE(FrameLinkRouting::WantsItem(nullItem, MakeFrameLinkRouteSession(kClientTypeCued), kClientTypeCued,
                                           FrameLinkDaemonSettings(), nullptr));
}

}  // namespace
}  // namespace msgkit
