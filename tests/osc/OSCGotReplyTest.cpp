// OSCGotReplyTest.cpp — "/got" replies: their bytes, how answers split, and what oscdump and the Python decoder read in them.
#include "osc/OSCGotReply.h"

#include "controlpoints/Config.h"
#include "controlpoints/ControlPointTestSupport.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "osc/OSCTestSupport.h"
#include "support/LogCapture.h"
#include "support/OscDump.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>

#include <chrono>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using osc_test::Bytes;
using osc_test::Hex;

/// Keeps every "/got" packet the way a session would queue it.
class RecordingReplyTarget : public IOSCGotReplyTarget {
 public:
  // Builds the packet from the parts it is handed and returns -1 if that fails, so the sender sees
  // the error as it would from a real queue.
  int32_t QueueGotPacket(const char* requestTag, const String& pairTags, const uint8_t* arguments,
                         uint32_t argumentsLength, uint32_t returnWord, uint16_t returnPort) override {
    const OSCPacketBufferRef packet =
        BuildGotPacket(requestTag, pairTags, arguments, argumentsLength, returnWord, returnPort);
    if (!packet) return -1;
    // The reply address travels with the packet and is not part of its bytes, so it is checked
    // here, where the packet object is still at hand.
    EXPECT_EQ(packet->GetReturnWord(), returnWord);
    EXPECT_EQ(packet->GetReturnPort(), returnPort);
    // Copies the bytes, because the packet reference goes away when this method returns.
    packets.emplace_back(packet->GetData(), packet->GetData() + packet->GetByteCount());
    return 0;
  }
  std::vector<Bytes> packets;
};

// Two parallel lists: the address at one position belongs to the value at the same position.
// Filling them only through Add keeps their lengths equal.
struct Pairs {
  Ref<ListAddressSet> addresses{NewObject<ListAddressSet>()};
  Ref<ListValueSet> values{NewObject<ListValueSet>()};
  void Add(const ControlPointAddress& address, const ControlPointValue& value) {
    EXPECT_EQ(addresses->GetAddresses().AppendItem(address), 0);
    EXPECT_EQ(values->GetValues().AppendItem(value), 0);
  }
};

// The last component counts from zero, so 4 appears as "Input Level 5" in the log line expected
// further down.
const ControlPointAddress kInputLevel5(-114, -94, 4);

TEST(OSCGotReplyTest, OnePairIsLaidOutAsWrittenByHand) {
  Pairs pairs;
  pairs.Add(kInputLevel5, ControlPointValue(0.5f));
  RecordingReplyTarget target;
  ASSERT_EQ(SendGotReply(target, "", *pairs.addresses, *pairs.values, 0x7F000001, 9000), 0);
  ASSERT_EQ(target.packets.size(), 1u);
  // ",sbf" fills four bytes and still needs a terminator, so it takes eight. The empty request tag
  // is one group of four zeros. With 8 bytes of address, 12 of blob and 4 of float the packet has
  // 36 bytes.
  EXPECT_EQ(target.packets[0], Hex("2f676f74 00000000 2c736266 00000000 00000000"  // "/got", ",sbf", ""
                                   "00000006 ff8effa2 00040000 3f000000"));        // blob, 0.5
}

// The Python decoder reads each value kind out of a reply.
TEST(OSCGotReplyTest, EveryValueKindReadsBackInThePythonDecoder) {
  // Each tag string starts with "s" for the request tag, then has "b" for the address and one tag
  // for the value. Unset and true appear as their tag letter because they have no data.
  const struct {
    const char* name;
    ControlPointValue value;
    std::string decoded;
  } rows[] = {
      {"Unset", ControlPointValue(), "/got ,sbN 'req' [-114 -94 4] N"},
      {"Float", ControlPointValue(0.5f), "/got ,sbf 'req' [-114 -94 4] 0.5"},
      {"Bool", ControlPointValue(true), "/got ,sbT 'req' [-114 -94 4] T"},
      {"Int32", ControlPointValue(int32_t(-3)), "/got ,sbi 'req' [-114 -94 4] -3"},
      {"Int64", ControlPointValue(int64_t(1) << 40), "/got ,sbh 'req' [-114 -94 4] 1099511627776"},
      {"String", ControlPointValue("Lead Vox"), "/got ,sbs 'req' [-114 -94 4] 'Lead Vox'"},
      {"Point", ControlPointValue(Point(0.25f, 2.0f)), "/got ,sbP 'req' [-114 -94 4] (0.25,2.0)"},
      {"Address", ControlPointValue(ControlPointAddress(-113, -91, 2)), "/got ,sbA 'req' [-114 -94 4] [-113 -91 2]"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Pairs pairs;
    pairs.Add(kInputLevel5, row.value);
    RecordingReplyTarget target;
    ASSERT_EQ(SendGotReply(target, "req", *pairs.addresses, *pairs.values, 0, 0), 0);
    ASSERT_EQ(target.packets.size(), 1u);
    EXPECT_EQ(osc_test::PeerDecode(target.packets[0]), row.decoded);
  }
}

// Before each pair a new "/got" is begun when less than 256 bytes of the 1,024 (less
// the request tag) are left, or 127 pair tags were collected. Counts worked out by hand:
// a float pair takes 16 bytes, an unset one 12 bytes and no data.
TEST(OSCGotReplyTest, LongAnswersSplitByRoomAndTagCount) {
  // With no request tag, 48 floats leave 1024 - 768 = 256 bytes, which is not below 256, so a 49th
  // goes in and 240 forces a split. With "req", 48 floats leave 253, so the split comes one pair
  // earlier. Unset pairs hit the tag limit first: 63 pairs give 126 tags, the 64th makes 128, and
  // the next pair starts a new message.
  const struct {
    const char* name;
    ControlPointValue value;
    const char* requestTag;
    std::vector<size_t> pairsPerMessage;
  } rows[] = {
      {"FloatsByRoom", ControlPointValue(1.0f), "", {49, 49, 2}},
      {"FloatsWithATag", ControlPointValue(1.0f), "req", {48, 48, 4}},
      {"UnsetByTagCount", ControlPointValue(), "", {64, 36}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Pairs pairs;
    // The index starts at 1 because a trailing zero component is not written: index 0 would make
    // its blob four bytes shorter and upset the counts worked out above.
    for (int16_t i = 1; i <= 100; ++i) pairs.Add(ControlPointAddress(-114, -94, i), row.value);
    RecordingReplyTarget target;
    ASSERT_EQ(SendGotReply(target, row.requestTag, *pairs.addresses, *pairs.values, 0, 0), 0);
    ASSERT_EQ(target.packets.size(), row.pairsPerMessage.size());
    int16_t next = 1;
    for (size_t m = 0; m < target.packets.size(); ++m) {
      const std::string text = osc_test::PeerDecode(target.packets[m]);
      // Position 5 is just after "/got ", and the tags run up to the next space.
      const std::string tags = text.substr(5, text.find(' ', 5) - 5);  // ",sbfbf..."
      // Leaves out the comma and the request tag's "s"; what remains is two tags for each pair.
      EXPECT_EQ((tags.size() - 2) / 2, row.pairsPerMessage[m]) << text;
      // 128 and not 127, because the limit is tested before a pair is added and each pair adds two
      // tags.
      EXPECT_LE(tags.size() - 2, 128u);
      EXPECT_NE(text.find(std::string(" '") + row.requestTag + "' "), std::string::npos);
      EXPECT_NE(text.find("[-114 -94 " + std::to_string(next) + "]"), std::string::npos);  // no pair lost
      next = int16_t(next + row.pairsPerMessage[m]);
    }
  }
}

TEST(OSCGotReplyTest, AValueThatDoesNotFitCostsOnlyItsPair) {
  Pairs pairs;
  // With its terminator the string takes 1024 bytes, so it cannot fit beside its 12-byte address
  // even in an empty message.
  pairs.Add(kInputLevel5, ControlPointValue(String(std::string(1020, 'x').c_str())));
  pairs.Add(ControlPointAddress(-113, -91, 2), ControlPointValue(int32_t(1)));
  RecordingReplyTarget target;
  // Needed so that the log line names the address as "Input Level 5".
  testkit::FrameTranslatorScope names;
  msgkit_test::LogCapture log(kLogError);
  ASSERT_EQ(SendGotReply(target, "", *pairs.addresses, *pairs.values, 0, 0), 0);
  EXPECT_EQ(log.lines, std::vector<std::string>{"SendGotReply:  Couldn't fit reply value for [Input Level 5] into OSC buffer!"});
  ASSERT_EQ(target.packets.size(), 1u);
  // The address of the failed pair must not stay behind: a blob without its value would shift each
  // later pair in the message.
  EXPECT_EQ(osc_test::PeerDecode(target.packets[0]), "/got ,sbi '' [-113 -91 2] 1");
}

TEST(OSCGotReplyTest, EmptyAnswersAndOverlongTagsSendNothing) {
  Pairs empty;
  RecordingReplyTarget target;
  EXPECT_EQ(SendGotReply(target, "", *empty.addresses, *empty.values, 0, 0), 0);
  Pairs one;
  one.Add(kInputLevel5, ControlPointValue(1.0f));
  msgkit_test::LogCapture log(kLogError);
  // 769 characters leave 255 of the 1024 bytes, below the 256 that a pair needs to begin, so even
  // a new message could not take one. 768 leave exactly 256 and pass.
  EXPECT_EQ(SendGotReply(target, std::string(769, 't').c_str(), *one.addresses, *one.values, 0, 0), -1);
  EXPECT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(SendGotReply(target, std::string(768, 't').c_str(), *one.addresses, *one.values, 0, 0), 0);
  // One packet after three calls: neither the empty answer nor the overlong tag queued anything.
  EXPECT_EQ(target.packets.size(), 1u);
}

using msgkit_test::OscDump;

MessageRef DumpMessage() {
  MessageRef message = GetMessageFromPool(1);
  EXPECT_EQ(message->AppendInt32("n", 3), 0);
  return message;
}

// Returns the first packet only, which is enough for a single pair. If nothing was queued it
// returns no bytes, so the caller does not index an empty list.
Bytes GotReply(const ControlPointValue& value) {
  Pairs pairs;
  pairs.Add(kInputLevel5, value);
  RecordingReplyTarget target;
  EXPECT_EQ(SendGotReply(target, "", *pairs.addresses, *pairs.values, 0, 0), 0);
  return target.packets.empty() ? Bytes{} : target.packets[0];
}

// oscdump 0.31 prints the standard tags and refuses the system's own (error 9912).
TEST(OSCGotReplyTest, OscdumpReadsStandardRepliesAndRefusesOwnTags) {
  OscDump dump;
  // Must succeed before the replies are sent, since a datagram sent before oscdump is listening
  // would be lost.
  ASSERT_TRUE(dump.SendUntilPrinted("/ready"));
  dump.Send(GotReply(ControlPointValue(0.5f)));
  // These four values use the tags A, P, M and C, which are not in the OSC standard. Each should
  // cause one refusal, which gives the 4 expected below.
  for (const ControlPointValue& own : {ControlPointValue(ControlPointAddress(-113, -91, 2)),
                                       ControlPointValue(Point(1, 2)), ControlPointValue(DumpMessage()),
                                       ControlPointValue(ConfigRef(NewObject<Config>()))}) {
    dump.Send(GotReply(own));
  }
  // Waits for a message sent after the replies to be printed, so that `dump.text` is searched only
  // once their output can be expected in it.
  ASSERT_TRUE(dump.SendUntilPrinted("/done"));
  // "6b" is the blob's length of six bytes: 0xff8e is -114, 0xffa2 is -94 and the last pair is the
  // index 4.
  EXPECT_NE(dump.text.find("/got sbf \"\" [6b 0xff 0x8e 0xff 0xa2 00 0x4] 0.500000"), std::string::npos) << dump.text;
  size_t refusals = 0;
  // The increment steps past the match just found; without it the search would return the same
  // position for ever.
  for (size_t at = 0; (at = dump.text.find("error 9912", at)) != std::string::npos; ++at) ++refusals;
  EXPECT_EQ(refusals, 4u) << dump.text;
}

}  // namespace
}  // namespace msgkit
