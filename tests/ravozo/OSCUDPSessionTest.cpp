// OSCUDPSessionTest.cpp — the OSC UDP session beside a frame session: methods, replies, subscribers, clocks and limits.
#include "ravozo/OSCSessionTestSupport.h"

#include "controlpoints/ListValueSet.h"
#include "controlpoints/SingleAddressSet.h"
#include "ravozo/ScriptExecutionSession.h"
#include "ravozo/Zeb9MixerSession.h"
#include "zebcpxd/SharedAllowedClientTable.h"
#include "zebcpxd/ZebcpxdTestSupport.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

using osc_session_test::Bundle;
using OSCBytes = osc_session_test::Bytes;
using osc_session_test::Packet;
using osc_session_test::StringAt;
using osc_session_test::UDPPeer;

class OSCUDPSessionTest : public osc_session_test::OSCSessionTest {
 protected:
  // The cue sysexes (classes 0x10 and 0x11) that reached the hub: class, command, data.
  std::vector<OSCBytes> CueCommands() {
    std::vector<OSCBytes> out;
    for (const OSCBytes& frame : TakeFramesStartingWith({0x1F, 0x7E})) {
      if (frame.size() < 5 || (frame[2] != 0x10 && frame[2] != 0x11)) continue;
      OSCBytes command{frame[2]};
      command.insert(command.end(), frame.begin() + 4, frame.end());
      out.push_back(command);
    }
    return out;
  }
  // Sets Input Level `n` through the frame session's gateway, as another client would.
  void SetLevel(int16_t n, float value) {
    const msgkit::SingleAddressSet address(msgkit::ControlPointAddress(msgkit::component::kInput,
                                                                       msgkit::component::kLevel, n));
    const msgkit::ListValueSet values{msgkit::ControlPointValue(value)};
    ASSERT_EQ(session_->GetLocalGateway().SetControlPointValues(address, values, nullptr, 0), 0);
    PumpOSC();
  }
};

TEST_F(OSCUDPSessionTest, PingIsAnsweredWithPongUnlessTheEchoWouldNotFit) {
  ASSERT_NO_FATAL_FAILURE(StartOSC());
  UDPPeer peer;
  const std::vector<OSCBytes> replies = Exchange(peer, Packet("/ping").S("abc").Build());
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0], (OSCBytes{0x2F, 0x70, 0x6F, 0x6E, 0x67, 0x00, 0x00, 0x00, 0x2C, 0x73, 0x00, 0x00, 0x61, 0x62,
                               0x63, 0x00}));
  EXPECT_EQ(replies[1], Packet("/got").S("unsubscribed").Build());  // this peer holds no subscriptions here
  // 2,040 argument bytes: the pong would take 2,048 bytes, more than a packet holds.
  OSCBytes big = Packet("/ping").Build();  // "/ping" + ","
  big.resize(8 + 2040, 0);
  EXPECT_TRUE(Exchange(peer, big).empty());
}

TEST_F(OSCUDPSessionTest, SendersOutsideTheAllowedClientTableAreDropped) {
  ASSERT_NO_FATAL_FAILURE(StartOSC());
  const zebcpxd_test::ScopedInstanceKey key("OscAllow");
  ASSERT_TRUE(zebcpxd_test::WriteWords(key.Area("_allowedips"), 4, 0, {0x0A000007}));  // 10.0.0.7 only
  osc_->SetAllowedClientsArea(msgkit::AllowedClientsAreaName(key.Key()));
  UDPPeer peer;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Exchange(peer, Packet("/ping").Build()).empty());
  EXPECT_EQ(osc_->GetNumRefusedDatagrams(), 3u);
  EXPECT_EQ(levels_.Count("not an allowed client"), 1);  // one line per 1,000 refusals

  // Once the table names this machine the same sender is served.
  ASSERT_TRUE(zebcpxd_test::WriteWords(key.Area("_allowedips"), 4, 0, {0x7F000001}));
  const std::vector<OSCBytes> served = Exchange(peer, Packet("/ping").Build());
  ASSERT_EQ(served.size(), 2u);
  EXPECT_EQ(StringAt(served[0], 0), "/pong");
}

TEST_F(OSCUDPSessionTest, CueMethodsReachTheFrameWithTheirPlayers) {
  const struct {
    const char* name;
    OSCBytes packet;
    OSCBytes command;  // class, command, data
  } kCases[] = {
      {"go without arguments plays player 0", Packet("/go").Build(), {0x11, 0x50, 0x00}},
      {"go with a player", Packet("/go").I(3).Build(), {0x11, 0x50, 0x03}},
      {"stop without arguments stops every player", Packet("/stop").Build(), {0x10, 0x0D}},
      {"stop with a player", Packet("/stop").I(2).Build(), {0x10, 0x0D, 0x02}},
      {"moveby one", Packet("/moveby").I(1).Build(), {0x11, 0x4D, 0x00}},
      {"moveby five on player 2", Packet("/moveby").I(5).I(2).Build(), {0x11, 0x6E, 0x05, 0x40, 0x02}},
  };
  ASSERT_NO_FATAL_FAILURE(StartOSC());
  UDPPeer peer;
  (void)TakeFrames();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    (void)Exchange(peer, c.packet);
    const std::vector<OSCBytes> commands = CueCommands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0], c.command);
  }
  // /moveby needs its delta.
  (void)Exchange(peer, Packet("/moveby").Build());
  EXPECT_TRUE(CueCommands().empty());
}

TEST_F(OSCUDPSessionTest, LogWritesTrimmedEscapedTextAtTheClampedLevel) {
  const struct {
    OSCBytes packet;
    int32_t level;
    std::string text;
  } kCases[] = {
      {Packet("/log").I(0).S("hello").Build(), 1, "hello"},
      {Packet("/log").I(9).S("nine").Build(), 6, "nine"},
      {Packet("/log").I(-1).S("negative").Build(), 6, "negative"},
      {Packet("/log").S("  hi \t\r\n").Build(), 4, "hi"},
      {Packet("/log").S("a\x1b[2Jb\nforged").Build(), 4, "a\\x1b[2Jb\\x0aforged"},
      {Packet("/log").I(3).Build(), 4, ""},  // ",i" alone: no text
  };
  ASSERT_NO_FATAL_FAILURE(StartOSC());
  UDPPeer peer;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    levels_.lines.clear();
    (void)Exchange(peer, c.packet);
    bool found = false;
    for (const auto& [level, line] : levels_.lines) {
      if (line == c.text) {
        found = true;
        EXPECT_EQ(level, c.level);
      }
    }
    EXPECT_TRUE(found);
  }
}

TEST_F(OSCUDPSessionTest, SetWithWaitAndFadeNeedsTwoFloats) {
  ASSERT_NO_FATAL_FAILURE(StartOSC());
  UDPPeer peer;
  (void)TakeFrames();
  (void)Exchange(peer, Packet("/setwf").A(osc_session_test::LevelBlob(5)).I(1).I(2).F(0.5f).Build());
  EXPECT_EQ(levels_.Count("OSCSetMethod:  Error parsing wait/fade times for /setwf!"), 1);
  (void)Exchange(peer, Packet("/set").I(1).Build());
  EXPECT_EQ(levels_.Count("OSCSetMethod:  Couldn't parse") + levels_.Count("/set:  Couldn't parse address set"), 1);
  (void)Exchange(peer, Packet("/setblockwf").A(osc_session_test::LevelBlob(5)).F(1.0f).S("x").F(0.5f).Build());
  EXPECT_EQ(levels_.Count("OSCSetMethod:  Error parsing wait/fade times for /setblockwf!"), 1);
  EXPECT_TRUE(TakeFramesStartingWith({0x1F, 0x7E, 0x31}).empty());
}

TEST_F(OSCUDPSessionTest, SubscribersGetCoalescedGotRepliesButNotTheirOwnSets) {
  ASSERT_NO_FATAL_FAILURE(StartOSC());
  UDPPeer setter;
  UDPPeer watcher;
  EXPECT_TRUE(Exchange(setter, Packet("/subscribe").A(osc_session_test::LevelBlob(5)).Build()).empty());
  EXPECT_TRUE(Exchange(watcher, Packet("/subscribe").A(osc_session_test::LevelBlob(5)).Build()).empty());
  EXPECT_EQ(osc_->GetNumClients(), 2u);

  (void)TakeFrames();
  EXPECT_TRUE(Exchange(setter, Packet("/set").A(osc_session_test::LevelBlob(5)).F(0.25f).Build()).empty());
  EXPECT_FALSE(TakeFramesStartingWith({0x1F, 0x7E, 0x31}).empty());  // the frame hears the set
  const std::vector<OSCBytes> got = watcher.Take();
  ASSERT_EQ(got.size(), 1u);
  // "/got", then ",sbf", then the empty request tag (4 zero bytes), the address, the value.
  EXPECT_EQ(StringAt(got[0], 0), "/got");
  EXPECT_EQ(StringAt(got[0], 8), ",sbf");
  EXPECT_EQ(OSCBytes(got[0].begin() + 16, got[0].begin() + 20), (OSCBytes{0, 0, 0, 0}));

  // Three changes before the client's turn: one pair, the newest value (0.75 = 3F400000).
  osc_->GetOutgoingPackets().RemoveAllItems();
  for (float v : {0.5f, 0.6f, 0.75f}) {
    const msgkit::SingleAddressSet address(
        msgkit::ControlPointAddress(msgkit::component::kInput, msgkit::component::kLevel, 5));
    const msgkit::ListValueSet values{msgkit::ControlPointValue(v)};
    ASSERT_EQ(session_->GetLocalGateway().SetControlPointValues(address, values, nullptr, 0), 0);
  }
  PumpOSC();
  for (const UDPPeer* peer : {&setter, &watcher}) {
    const std::vector<OSCBytes> latest = peer->Take();
    ASSERT_EQ(latest.size(), 1u);
    EXPECT_EQ(StringAt(latest[0], 8), ",sbf");
    EXPECT_EQ(OSCBytes(latest[0].end() - 4, latest[0].end()), (OSCBytes{0x3F, 0x40, 0x00, 0x00}));
  }

  // After /unsubscribeall the client hears nothing more.
  EXPECT_TRUE(Exchange(setter, Packet("/unsubscribeall").Build()).empty());
  EXPECT_EQ(osc_->GetNumClients(), 1u);
  ASSERT_NO_FATAL_FAILURE(SetLevel(5, 0.1f));
  EXPECT_TRUE(setter.Take().empty());
  EXPECT_EQ(watcher.Take().size(), 1u);
}

TEST_F(OSCUDPSessionTest, ASilentSubscriberIsDroppedAtTheNextExpiryCheck) {
  ASSERT_NO_FATAL_FAILURE(StartOSC());
  UDPPeer silent;
  UDPPeer talker;
  const uint64_t t0 = runMicros_;
  (void)Exchange(silent, Packet("/subscribe").A(osc_session_test::LevelBlob(5)).Build());
  (void)Exchange(talker, Packet("/subscribe").A(osc_session_test::LevelBlob(6)).Build());
  OSCPulseAt(t0);  // the first check finds both fresh; the next is a minute later
  EXPECT_EQ(osc_->NextPulseTime(t0, msgkit::NeverTime), t0 + 60'000'000);
  runMicros_ = t0 + 40'000'000;
  (void)Exchange(talker, Packet("/ping").Build());  // any method call counts as activity
  OSCPulseAt(t0 + 59'000'000);
  EXPECT_EQ(osc_->GetNumClients(), 2u);  // silent for 59 s, but no check yet
  OSCPulseAt(t0 + 60'000'000);
  EXPECT_EQ(osc_->GetNumClients(), 1u);
  ASSERT_NO_FATAL_FAILURE(SetLevel(5, 0.5f));
  EXPECT_TRUE(silent.Take().empty());
}

// A /ping from a peer with no subscriptions here (never made, expired, or held by a daemon
// that has since restarted) is followed by an empty "/got" tagged "unsubscribed"; a
// subscriber's /ping gets its /pong only. Subscribing again brings the updates back.
TEST_F(OSCUDPSessionTest, APeerWhoseSubscriptionsAreGoneIsToldAtItsNextPing) {
  ASSERT_NO_FATAL_FAILURE(StartOSC());
  UDPPeer peer;
  const OSCBytes unsubscribed = Packet("/got").S("unsubscribed").Build();
  const auto ping = [&] {
    std::vector<OSCBytes> replies = Exchange(peer, Packet("/ping").Build());
    EXPECT_FALSE(replies.empty());
    if (!replies.empty()) EXPECT_EQ(StringAt(replies[0], 0), "/pong");
    return replies.size() == 2 && replies[1] == unsubscribed;
  };
  const uint64_t t0 = runMicros_;
  EXPECT_TRUE(ping());
  EXPECT_FALSE(ping());  // told at most once in 10 s: a plain pinger gets one reply per ping
  runMicros_ = t0 + 10'000'000;
  EXPECT_TRUE(ping());
  (void)Exchange(peer, Packet("/subscribe").A(osc_session_test::LevelBlob(5)).Build());
  EXPECT_FALSE(ping());
  runMicros_ = t0 + 41'000'000;
  OSCPulseAt(t0 + 60'000'000);  // silent past the limit: its subscriptions expire
  ASSERT_EQ(osc_->GetNumClients(), 0u);
  EXPECT_TRUE(ping());
  (void)Exchange(peer, Packet("/subscribe").A(osc_session_test::LevelBlob(5)).Build());
  EXPECT_FALSE(ping());
  ASSERT_NO_FATAL_FAILURE(SetLevel(5, 0.5f));
  const std::vector<OSCBytes> updates = peer.Take();
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(StringAt(updates[0], 8), ",sbf");
}

TEST_F(OSCUDPSessionTest, ABundleTaggedAheadRunsAtItsTagFromThePulse) {
  ASSERT_NO_FATAL_FAILURE(StartOSC());
  UDPPeer peer;
  const uint64_t t0 = runMicros_;
  const uint64_t due = tagNow_ + 2 * msgkit::kOSCTimeTagSecond;
  EXPECT_TRUE(Exchange(peer, Bundle(due, {Packet("/ping").S("later").Build()})).empty());
  const uint64_t pulse = osc_->NextPulseTime(t0, msgkit::NeverTime);
  EXPECT_GE(pulse, t0 + 1'999'000);
  EXPECT_LE(pulse, t0 + 2'001'000);
  tagNow_ = due - msgkit::kOSCTimeTagSecond / 2;
  OSCPulseAt(t0 + 1'500'000);
  EXPECT_TRUE(peer.Take().empty());
  tagNow_ = due;
  OSCPulseAt(pulse);
  const std::vector<OSCBytes> replies = peer.Take();
  ASSERT_EQ(replies.size(), 2u);  // the /pong, and the notice to a peer without subscriptions
  EXPECT_EQ(StringAt(replies[0], 12), "later");
  EXPECT_EQ(replies[1], Packet("/got").S("unsubscribed").Build());
}

TEST_F(OSCUDPSessionTest, APacketThatFailsTwiceIsDroppedAndReportedASecondLater) {
  ASSERT_NO_FATAL_FAILURE(StartOSC());
  // A broadcast address without the broadcast option: every send fails.
  const uint8_t nybbles[] = {0x2, 0xF, 0x7, 0x0};
  ASSERT_EQ(osc_->QueueNybblePacket(0xFFFFFFFF, 9000, nybbles, 4), 0);
  ASSERT_EQ(osc_->QueueNybblePacket(0xFFFFFFFF, 9000, nybbles, 4), 0);
  const uint64_t t0 = runMicros_;
  // A first failure holds the packet for the next output call; a second drops it and
  // the call goes on with the next packet.
  const size_t kLeftAfterCall[] = {2, 1, 0};
  for (size_t left : kLeftAfterCall) {
    EXPECT_EQ(osc_->WriteToGateway(0xFFFFFFFF), 0);
    EXPECT_EQ(osc_->GetOutgoingPackets().GetNumItems(), left);
  }
  EXPECT_EQ(osc_->NextPulseTime(t0, msgkit::NeverTime), t0 + 1'000'000);
  OSCPulseAt(t0 + 999'999);
  EXPECT_EQ(levels_.Count("Error, couldn't send"), 0);
  OSCPulseAt(t0 + 1'000'000);
  EXPECT_EQ(levels_.Count("Error, couldn't send 2 OSC UDP packets to 255.255.255.255 (invalid IP address?)"), 1);
  OSCPulseAt(t0 + 3'000'000);
  EXPECT_EQ(levels_.Count("Error, couldn't send"), 1);  // the table started again empty
}

TEST_F(OSCUDPSessionTest, OutsideInputIsHeldToItsLimits) {
  ASSERT_NO_FATAL_FAILURE(StartOSC());
  osc_->SetMaxQuilClients(2);
  UDPPeer a;
  UDPPeer b;
  UDPPeer c;
  for (const UDPPeer* peer : {&a, &b, &c}) (void)Exchange(*peer, Packet("/subscribe").A(osc_session_test::LevelBlob(1)).Build());
  EXPECT_EQ(osc_->GetNumClients(), 2u);
  EXPECT_EQ(levels_.Count("OSC Subscribe request failed"), 1);

  // A block of 5,000 addresses is more than a datagram may ask for.
  levels_.lines.clear();
  (void)Exchange(a, Packet("/subscribeblock").A(osc_session_test::LevelBlob(0)).A(osc_session_test::LevelBlob(4999)).Build());
  (void)Exchange(a, Packet("/getblock").A(osc_session_test::LevelBlob(0)).A(osc_session_test::LevelBlob(4999)).Build());
  EXPECT_EQ(levels_.Count("of 5000 addresses refused (limit 4096)"), 2);
  EXPECT_EQ(levels_.Count("OSC Subscribe request failed"), 1);

  // One answer takes at most its packet budget: a subscriber's 1,000 changes in 3 packets.
  osc_->SetMaxGotPackets(3);
  (void)Exchange(b, osc_session_test::Packet("/subscribeblock")
                        .A(osc_session_test::LevelBlob(0))
                        .A(osc_session_test::LevelBlob(999))
                        .Build());
  (void)b.Take();
  for (int16_t n = 0; n < 1000; ++n) {
    const msgkit::SingleAddressSet address(
        msgkit::ControlPointAddress(msgkit::component::kInput, msgkit::component::kLevel, n));
    const msgkit::ListValueSet values{msgkit::ControlPointValue(0.5f)};
    ASSERT_EQ(session_->GetLocalGateway().SetControlPointValues(address, values, nullptr, 0), 0);
  }
  PumpOSC();
  EXPECT_EQ(b.Take().size(), 3u);
  EXPECT_EQ(levels_.Count("OSC/UDP:  answer of 1000 values cut at 3 packets"), 1);

  // A datagram over 2,048 bytes is dropped whole, never read cut down to a valid ping.
  OSCBytes oversized = Packet("/ping").Build();
  oversized.resize(3000, 0);
  EXPECT_TRUE(Exchange(c, oversized).empty());  // c was refused as a subscriber: nothing else comes
  EXPECT_EQ(osc_->GetNumOversizedDatagrams(), 1u);
}

TEST_F(OSCUDPSessionTest, FrameSysexesSendNybblePacketsAndDefineAliases) {
  ASSERT_NO_FATAL_FAILURE(StartOSC());
  UDPPeer peer;
  // 0x3F: two bytes, the IP text in 12 bytes, the port in three 7-bit bytes, nybbles.
  OSCBytes send{0x1F, 0x7E, 0x31, 0x3E, 0x00, 0x3F, 0x00, 0x00};
  const std::string ip = "127000000001";  // twelve digits
  send.insert(send.end(), ip.begin(), ip.end());
  send.resize(send.size() + 12 - ip.size(), 0);
  const uint16_t port = peer.Port();
  send.push_back(uint8_t(port & 0x7F));
  send.push_back(uint8_t((port >> 7) & 0x7F));
  send.push_back(uint8_t(port >> 14));
  for (uint8_t n : {0x2, 0xF, 0x6, 0x1, 0x0, 0x0, 0x0, 0x0, 0x5}) send.push_back(n);  // odd last one dropped
  ASSERT_NO_FATAL_FAILURE(HubSends(send));
  PumpOSC();
  const std::vector<OSCBytes> packets = peer.Take();
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0], (OSCBytes{0x2F, 0x61, 0x00, 0x00}));

  // 0x43: a clear flag, then pairs of texts; "/bing" now reaches the ping method.
  OSCBytes aliases{0x1F, 0x7E, 0x31, 0x3E, 0x00, 0x43, 0x01};
  for (const char* text : {"/bing", "/ping"}) aliases.insert(aliases.end(), text, text + strlen(text) + 1);
  ASSERT_NO_FATAL_FAILURE(HubSends(aliases));
  const std::vector<OSCBytes> replies = Exchange(peer, Packet("/bing").Build());
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(StringAt(replies[0], 0), "/pong");
}

TEST_F(OSCUDPSessionTest, RecallSetsTheActiveCueOrSubcueOfAPlayer) {
  const struct {
    const char* name;
    OSCBytes recall;
    std::vector<int16_t> address;
    OSCBytes value;  // the int32 a subscriber of that address receives
  } kCases[] = {
      {"subcue 42 of player 0", Packet("/recall").I(1).I(42).Build(),
       {msgkit::component::kAutomation, msgkit::component::kActive, msgkit::component::kSubcue, msgkit::component::kID},
       {0, 0, 0, 42}},
      {"cue 7 of player 2", Packet("/recall").I(0).I(7).I(2).Build(),
       {msgkit::component::kAutomation, msgkit::component::kActive, msgkit::component::kCue, msgkit::component::kID, 2},
       {0, 0, 0, 7}},
  };
  ASSERT_NO_FATAL_FAILURE(StartOSC());
  UDPPeer caller;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    UDPPeer watcher;
    (void)Exchange(watcher, Packet("/subscribe").A(c.address).Build());
    (void)watcher.Take();
    (void)Exchange(caller, c.recall);
    const std::vector<OSCBytes> got = watcher.Take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(StringAt(got[0], 8), ",sbi");
    EXPECT_EQ(OSCBytes(got[0].end() - 4, got[0].end()), c.value);
  }
}

// "/python" ",is" with the run-text selector: refused unless inline scripts are on. The
// program stands in for the daemon's "python" role and copies the script it is given
// to a file, so a run shows as that file holding the text sent over OSC.
TEST_F(OSCUDPSessionTest, PythonTextRunsOnlyWithInlineScriptsOn) {
  char folder[] = "/tmp/osc-python-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string ran = std::string(folder) + "/ran";
  const std::string program = std::string(folder) + "/program";
  std::ofstream(program) << "#!/bin/sh\n[ \"$1\" = python ] && cat \"$2\" > " << ran << ".tmp && mv " << ran
                         << ".tmp " << ran << "\n";
  ASSERT_EQ(chmod(program.c_str(), 0700), 0);
  const std::string code = "print('from osc')\n";
  const auto scriptSessions = [this] {
    int n = 0;
    auto it = server_.GetSessions();
    const char* const* id;
    msgkit::AbstractReflectSessionRef* s;
    while (it.GetNextKeyAndValue(id, s) == 0) n += dynamic_cast<msgkit::ScriptExecutionSession*>(s->GetItem()) ? 1 : 0;
    return n;
  };
  const struct {
    const char* name;
    uint32_t options;
    bool runs;
  } kCases[] = {
      {"default options", msgkit::kRavozoFlagAutoConfig, false},
      {"inlinescripts", msgkit::kRavozoFlagAutoConfig | msgkit::kRavozoFlagInlineScripts, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(StartOSC(c.options, program.c_str()));
    UDPPeer peer;
    // Wrong tags are ignored whatever the setting.
    (void)Exchange(peer, Packet("/python").S(code).I(msgkit::kScriptCommandRunText).Build());
    EXPECT_EQ(scriptSessions(), 0);
    (void)Exchange(peer, Packet("/python").I(msgkit::kScriptCommandRunText).S(code).Build());
    EXPECT_EQ(levels_.Count("Refusing inline script text"), c.runs ? 0 : 1);
    EXPECT_EQ(scriptSessions(), c.runs ? 1 : 0);
    if (c.runs) {
      for (int i = 0; i < 2000 && !std::filesystem::exists(ran); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      std::stringstream copied;
      copied << std::ifstream(ran).rdbuf();
      EXPECT_EQ(copied.str(), code);
    }
    TearDown();
    levels_.lines.clear();
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace
