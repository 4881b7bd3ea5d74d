// OSCGotReplyTest.cpp — "/got" replies: their bytes, how answers split, and what oscdump and the Python decoder read in them.
#include "osc/OSCGotReply.h"

#include "controlpoints/Config.h"
#include "controlpoints/ControlPointTestSupport.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "osc/OSCTestSupport.h"
#include "support/LogCapture.h"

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
  int32_t QueueGotPacket(const char* requestTag, const String& pairTags, const uint8_t* arguments,
                         uint32_t argumentsLength, uint32_t returnWord, uint16_t returnPort) override {
    const OSCPacketBufferRef packet =
        BuildGotPacket(requestTag, pairTags, arguments, argumentsLength, returnWord, returnPort);
    if (!packet) return -1;
    EXPECT_EQ(packet->GetReturnWord(), returnWord);
    EXPECT_EQ(packet->GetReturnPort(), returnPort);
    packets.emplace_back(packet->GetData(), packet->GetData() + packet->GetByteCount());
    return 0;
  }
  std::vector<Bytes> packets;
};

struct Pairs {
  Ref<ListAddressSet> addresses{NewObject<ListAddressSet>()};
  Ref<ListValueSet> values{NewObject<ListValueSet>()};
  void Add(const ControlPointAddress& address, const ControlPointValue& value) {
    EXPECT_EQ(addresses->GetAddresses().AppendItem(address), 0);
    EXPECT_EQ(values->GetValues().AppendItem(value), 0);
  }
};

const ControlPointAddress kInputLevel5(-114, -94, 4);

TEST(OSCGotReplyTest, OnePairIsLaidOutAsWrittenByHand) {
  Pairs pairs;
  pairs.Add(kInputLevel5, ControlPointValue(0.5f));
  RecordingReplyTarget target;
  ASSERT_EQ(SendGotReply(target, "", *pairs.addresses, *pairs.values, 0x7F000001, 9000), 0);
  ASSERT_EQ(target.packets.size(), 1u);
  EXPECT_EQ(target.packets[0], Hex("2f676f74 00000000 2c736266 00000000 00000000"  // "/got", ",sbf", ""
                                   "00000006 ff8effa2 00040000 3f000000"));        // blob, 0.5
}

// The Python decoder reads each value kind out of a reply.
TEST(OSCGotReplyTest, EveryValueKindReadsBackInThePythonDecoder) {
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
    for (int16_t i = 1; i <= 100; ++i) pairs.Add(ControlPointAddress(-114, -94, i), row.value);
    RecordingReplyTarget target;
    ASSERT_EQ(SendGotReply(target, row.requestTag, *pairs.addresses, *pairs.values, 0, 0), 0);
    ASSERT_EQ(target.packets.size(), row.pairsPerMessage.size());
    int16_t next = 1;
    for (size_t m = 0; m < target.packets.size(); ++m) {
      const std::string text = osc_test::PeerDecode(target.packets[m]);
      const std::string tags = text.substr(5, text.find(' ', 5) - 5);  // ",sbfbf..."
      EXPECT_EQ((tags.size() - 2) / 2, row.pairsPerMessage[m]) << text;
      EXPECT_LE(tags.size() - 2, 128u);
      EXPECT_NE(text.find(std::string(" '") + row.requestTag + "' "), std::string::npos);
      EXPECT_NE(text.find("[-114 -94 " + std::to_string(next) + "]"), std::string::npos);  // no pair lost
      next = int16_t(next + row.pairsPerMessage[m]);
    }
  }
}

TEST(OSCGotReplyTest, AValueThatDoesNotFitCostsOnlyItsPair) {
  Pairs pairs;
  pairs.Add(kInputLevel5, ControlPointValue(String(std::string(1020, 'x').c_str())));
  pairs.Add(ControlPointAddress(-113, -91, 2), ControlPointValue(int32_t(1)));
  RecordingReplyTarget target;
  testkit::FrameTranslatorScope names;
  msgkit_test::LogCapture log(kLogError);
  ASSERT_EQ(SendGotReply(target, "", *pairs.addresses, *pairs.values, 0, 0), 0);
  EXPECT_EQ(log.lines, std::vector<std::string>{"SendGotReply:  Couldn't fit reply value for [Input Level 5] into OSC buffer!"});
  ASSERT_EQ(target.packets.size(), 1u);
  EXPECT_EQ(osc_test::PeerDecode(target.packets[0]), "/got ,sbi '' [-113 -91 2] 1");
}

TEST(OSCGotReplyTest, EmptyAnswersAndOverlongTagsSendNothing) {
  Pairs empty;
  RecordingReplyTarget target;
  EXPECT_EQ(SendGotReply(target, "", *empty.addresses, *empty.values, 0, 0), 0);
  Pairs one;
  one.Add(kInputLevel5, ControlPointValue(1.0f));
  msgkit_test::LogCapture log(kLogError);
  EXPECT_EQ(SendGotReply(target, std::string(769, 't').c_str(), *one.addresses, *one.values, 0, 0), -1);
  EXPECT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(SendGotReply(target, std::string(768, 't').c_str(), *one.addresses, *one.values, 0, 0), 0);
  EXPECT_EQ(target.packets.size(), 1u);
}

/// liblo's oscdump listening on a UDP port of this machine, its output read back.
class OscDump {
 public:
  OscDump() {
    sender_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // A free port: bind one, read its number, let go; oscdump takes it a moment later.
    const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (probe >= 0 && bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port_ = ntohs(address.sin_port);
    }
    if (probe >= 0) close(probe);
    int fds[2];
    if (port_ == 0 || pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    const std::string portText = std::to_string(port_);
    char* argv[] = {const_cast<char*>("oscdump"), const_cast<char*>("-L"), const_cast<char*>(portText.c_str()), nullptr};
    if (posix_spawnp(&pid_, "oscdump", &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    output_ = fds[0];
  }
  ~OscDump() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) close(output_);
    if (sender_ >= 0) close(sender_);
  }
  void Send(const Bytes& packet) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port_);
    (void)sendto(sender_, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
  }
  /// Sends `marker` (a message without arguments) until oscdump prints it, reading its
  /// output meanwhile; false after the deadline.
  bool SendUntilPrinted(const std::string& marker) {
    Bytes packet(marker.begin(), marker.end());
    packet.resize((marker.size() + 4) & ~size_t(3), 0);
    for (uint8_t b : {uint8_t(','), uint8_t(0), uint8_t(0), uint8_t(0)}) packet.push_back(b);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (text.find(marker + " ") == std::string::npos) {
      if (pid_ <= 0 || std::chrono::steady_clock::now() > deadline) return false;
      Send(packet);
      pollfd entry{output_, POLLIN, 0};
      if (poll(&entry, 1, 100) > 0) {
        char chunk[4096];
        const ssize_t got = read(output_, chunk, sizeof(chunk));
        if (got <= 0) return false;
        text.append(chunk, size_t(got));
      }
    }
    return true;
  }
  std::string text;

 private:
  uint16_t port_ = 0;
  pid_t pid_ = -1;
  int output_ = -1;
  int sender_ = -1;
};

MessageRef DumpMessage() {
  MessageRef message = GetMessageFromPool(1);
  EXPECT_EQ(message->AppendInt32("n", 3), 0);
  return message;
}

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
  ASSERT_TRUE(dump.SendUntilPrinted("/ready"));
  dump.Send(GotReply(ControlPointValue(0.5f)));
  for (const ControlPointValue& own : {ControlPointValue(ControlPointAddress(-113, -91, 2)),
                                       ControlPointValue(Point(1, 2)), ControlPointValue(DumpMessage()),
                                       ControlPointValue(ConfigRef(NewObject<Config>()))}) {
    dump.Send(GotReply(own));
  }
  ASSERT_TRUE(dump.SendUntilPrinted("/done"));
  EXPECT_NE(dump.text.find("/got sbf \"\" [6b 0xff 0x8e 0xff 0xa2 00 0x4] 0.500000"), std::string::npos) << dump.text;
  size_t refusals = 0;
  for (size_t at = 0; (at = dump.text.find("error 9912", at)) != std::string::npos; ++at) ++refusals;
  EXPECT_EQ(refusals, 4u) << dump.text;
}

}  // namespace
}  // namespace msgkit
