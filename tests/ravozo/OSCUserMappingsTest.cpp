// OSCUserMappingsTest.cpp — mappings made by the frame's Map OSC Controls sysex: mapped methods, ranges, buttons, paging, glues, bridges, averaging.
#include "ravozo/OSCSessionTestSupport.h"

#include "controlpoints/FrameAddressProtocolTranslator.h"
#include "controlpoints/ListValueSet.h"
#include "controlpoints/SingleAddressSet.h"
#include "msgkit/system/TimeUtility.h"
#include "ravozo/OSCUserMappings.h"
#include "ravozo/SysexZeb9MixerIOGateway.h"
#include "ravozo/Zeb9MixerSession.h"
#include "support/SysexValueHelpers.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using msgkit::ControlPointAddress;
using msgkit::ControlPointValue;
using OSCBytes = osc_session_test::Bytes;
using osc_session_test::Packet;
using osc_session_test::StringAt;
using osc_session_test::UDPPeer;
namespace component = msgkit::component;

// One entry of a Map OSC Controls sysex.
OSCBytes Text(const std::string& text) {
  // The closing zero byte is part of the entry, so an empty text still takes one byte. The
  // malformed cases build entries from these pieces and leave off the later ones.
  OSCBytes out(text.begin(), text.end());
  out.push_back(0);
  return out;
}

// Fields go out in a fixed order: pattern, action byte, control text, OSC range text, output
// window and rate, control range text, input window and rate. Nothing marks a field except its
// position, so the empty control range still needs its zero byte and a zero window still takes
// four bytes.
OSCBytes Range(const std::string& pattern, uint8_t action, const std::string& control, const std::string& oscRange,
               uint32_t outWindow = 0, uint8_t outRate = 0, const std::string& controlRange = "",
               uint32_t inWindow = 0, uint8_t inRate = 0) {
  OSCBytes out = Text(pattern);
  out.push_back(action);
  for (const std::string& t : {control, oscRange}) {
    const OSCBytes b = Text(t);
    out.insert(out.end(), b.begin(), b.end());
  }
  // The window is split into four 7-bit groups, lowest first, because sysex data bytes must stay
  // below 0x80. A window of 1000 becomes 0x68, 0x07, 0, 0, since 7 * 128 + 104 = 1000. Bits above
  // the 28th are dropped.
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t((outWindow >> (7 * i)) & 0x7F));
  out.push_back(outRate);
  const OSCBytes c = Text(controlRange);
  out.insert(out.end(), c.begin(), c.end());
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t((inWindow >> (7 * i)) & 0x7F));
  out.push_back(inRate);
  return out;
}

// Action 5 is followed by the kind, the selector and the number as two 7-bit bytes, low part
// first: 300 is sent as 44, 2. The high byte is not masked, so numbers must stay at or below 16383
// to remain valid sysex data.
OSCBytes Button(const std::string& pattern, uint8_t kind, uint8_t selector, uint16_t number) {
  OSCBytes out = Text(pattern);
  out.insert(out.end(), {5, kind, selector, uint8_t(number & 0x7F), uint8_t(number >> 7), 0, 0, 0, 0});
  return out;
}

// Action 0 needs nothing after it, so the next entry may start right behind this byte. A pattern
// with a position, such as "foo:4", takes out that one position and leaves the method's other
// positions mapped.
OSCBytes Remove(const std::string& pattern) {
  OSCBytes out = Text(pattern);
  out.push_back(0);
  return out;
}

// The messages of a bundle (or the packet itself when it is a message).
std::vector<OSCBytes> Messages(const OSCBytes& packet) {
  // The size test comes first so that memcmp does not read past a short packet. The eight compared
  // bytes include the zero after "#bundle", and the first element starts at 16, behind the
  // eight-byte time tag.
  if (packet.size() < 16 || memcmp(packet.data(), "#bundle", 8) != 0) return {packet};
  std::vector<OSCBytes> out;
  size_t at = 16;
  while (at + 4 <= packet.size()) {
    const size_t size = size_t(packet[at]) << 24 | size_t(packet[at + 1]) << 16 | size_t(packet[at + 2]) << 8 |
                        size_t(packet[at + 3]);
    at += 4;
    // An element whose stated size runs past the packet ends the walk, and the elements read
    // before it are still returned.
    if (at + size > packet.size()) break;
    out.emplace_back(packet.begin() + long(at), packet.begin() + long(at + size));
    at += size;
  }
  return out;
}

std::string TagsOf(const OSCBytes& message) {
  const std::string address = StringAt(message, 0);
  // The type tags start at the next multiple of four after the address and its zero byte. "/foo"
  // has 4 characters and gives 8; "/paged" has 6 and gives 8 as well.
  return StringAt(message, (address.size() + 4) & ~size_t{3});
}

// Reads a big-endian float, the OSC byte order. The bits are moved with memcpy because reading
// them through a float pointer would break the aliasing rules. The caller must make sure that four
// bytes exist at the offset.
float FloatAt(const OSCBytes& bytes, size_t at) {
  const uint32_t bits = uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 |
                        uint32_t(bytes[at + 3]);
  float f = 0;
  memcpy(&f, &bits, 4);
  return f;
}

// Address texts name their components through the frame's translator, as in the daemon.
class FrameNames {
 public:
  FrameNames() { msgkit::SetAddressProtocolTranslator(&translator_); }
  // The translator is registered through a global pointer to a member of this object, so the
  // pointer is cleared before the member dies. Copying is deleted because destroying a copy would
  // clear the registration while the first object still needs it.
  ~FrameNames() { msgkit::SetAddressProtocolTranslator(nullptr); }
  FrameNames(const FrameNames&) = delete;
  FrameNames& operator=(const FrameNames&) = delete;

 private:
  msgkit::Zeb9AddressProtocolTranslator translator_;
};

class OSCUserMappingsTest : public osc_session_test::OSCSessionTest {
 protected:
  // As a fixture member this is built before the test body runs and outlives it, so control texts
  // such as "Input Level 1" can be read for the whole test.
  FrameNames names_;
  // The frame maps for `peer` (127.0.0.1 and its port) with clear code `clear`.
  void FrameMaps(const UDPPeer& peer, uint8_t clear, const std::vector<OSCBytes>& entries) {
    OSCBytes sysex{0x1F, 0x7E, 0x31, 0x3E, 0x00, 0x3E, 0x00, clear};
    // The address is written as four octets of three digits each, without dots, which gives the
    // fixed 12 bytes the port follows.
    const std::string ip = "127000000001";
    sysex.insert(sysex.end(), ip.begin(), ip.end());
    const uint16_t port = peer.Port();
    // A 16-bit port needs three 7-bit bytes, lowest first. Port 50000 goes out as 80, 6, 3,
    // because 80 + 6 * 128 + 3 * 16384 = 50000.
    sysex.insert(sysex.end(), {uint8_t(port & 0x7F), uint8_t((port >> 7) & 0x7F), uint8_t(port >> 14)});
    for (const OSCBytes& e : entries) sysex.insert(sysex.end(), e.begin(), e.end());
    // A fatal assertion inside a helper leaves only that helper. This wrapper stops FrameMaps as
    // well, and the tests wrap their own calls in the same way for the same reason.
    ASSERT_NO_FATAL_FAILURE(HubSends(sysex));
    RunPulses();
  }
  // Runs every due pulse of the OSC session's tree at the test clock, then moves bytes.
  void RunPulses() {
    // The limit of ten rounds keeps a pulse that asks to run again at the same time from hanging
    // the test. Bytes are moved after each round because input read there can make further pulses
    // due.
    for (int i = 0; i < 10; ++i) {
      // Starting from NeverTime makes a tree with nothing scheduled leave the loop at the test
      // below.
      uint64_t earliest = msgkit::NeverTime;
      (void)osc_->RecomputePulseTimes(runMicros_, &earliest);
      if (earliest > runMicros_) break;
      osc_->RunDuePulses(runMicros_);
      PumpOSC();
    }
    PumpOSC();
  }
  void AdvanceRun(uint64_t micros) {
    // The clock jumps in one step and pulses run at the new time. A pulse due halfway through the
    // jump therefore sees the end time, so tests that need finer timing must advance in smaller
    // steps.
    runMicros_ += micros;
    RunPulses();
  }
  void SetValue(const ControlPointAddress& address, const ControlPointValue& value) {
    const msgkit::SingleAddressSet addresses(address);
    const msgkit::ListValueSet values(value);
    // The change is made on the session's local gateway rather than by an OSC client, so mapped
    // clients and subscribers alike see it as coming from elsewhere. Pumping first and running
    // pulses afterwards lets output that waits for a pulse go out before the helper returns.
    ASSERT_EQ(session_->GetLocalGateway().SetControlPointValues(addresses, values, nullptr, 0), 0);
    PumpOSC();
    RunPulses();
  }
  // The last value a subscriber of `address` hears, as the 4 bytes of its "/got".
  OSCBytes LatestGotValue(const UDPPeer& watcher) {
    const std::vector<OSCBytes> got = watcher.Take();
    // Silence is returned as an empty vector, so a size check of 4 in a test tells "heard a value"
    // from "heard nothing".
    if (got.empty()) return {};
    // The value is the last argument of the message, and a bundle ends with its last message, so
    // the final four bytes work for both forms.
    return OSCBytes(got.back().end() - 4, got.back().end());
  }
  // Flattens bundles into single messages in arrival order, so the tests can count and inspect
  // messages without caring how they were packed.
  std::vector<OSCBytes> MessagesTo(const UDPPeer& peer) {
    std::vector<OSCBytes> out;
    for (const OSCBytes& packet : peer.Take()) {
      for (OSCBytes& m : Messages(packet)) out.push_back(std::move(m));
    }
    return out;
  }
  // Indexes start at zero while control texts count from one: Level(0) is "Input Level 1" and
  // Level(8) is "Input Level 9".
  static ControlPointAddress Level(int16_t zeroBased) {
    return ControlPointAddress(component::kInput, component::kLevel, zeroBased);
  }
};

// "/foo:3" puts the first control at argument position 3, so Input Levels 1-4 sit at positions 3-6
// and positions 0-2 have no control. That gives ",NNNffff": three nils, then four floats.
TEST_F(OSCUserMappingsTest, AMappedMethodSendsItsPositionsWithNilsAndTakesTheClientsValues) {
  ASSERT_NO_FATAL_FAILURE(StartOSC());
  UDPPeer device;
  ASSERT_NO_FATAL_FAILURE(FrameMaps(device, 0, {Range("/foo:3", 1, "Input Level 1-4", "0:1")}));
  EXPECT_EQ(osc_->GetNumMappedMethods(), 1u);
  EXPECT_TRUE(device.Take().empty());  // nothing known yet: nothing sent
  for (int16_t i = 0; i < 4; ++i) ASSERT_NO_FATAL_FAILURE(SetValue(Level(i), ControlPointValue(-10.0f)));
  // The four levels become known one after another, so earlier messages may still hold nils at
  // mapped positions. The checks therefore look at the last message.
  std::vector<OSCBytes> out = MessagesTo(device);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(StringAt(out.back(), 0), "/foo");
  EXPECT_EQ(TagsOf(out.back()), ",NNNffff");

  // Removing position 4 leaves a nil there.
  ASSERT_NO_FATAL_FAILURE(FrameMaps(device, 0, {Remove("foo:4")}));
  osc_->ResendControlValues(0xFFFFFFFFu, 0);
  PumpOSC();
  out = MessagesTo(device);
  // A resend gives one message for the whole method, not one per mapped position.
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(TagsOf(out[0]), ",NNNfNff");

  // The client's value at position 5 reaches Input Level 3 (a subscriber hears it), and
  // another client's message to the same name does nothing.
  UDPPeer watcher;
  (void)Exchange(watcher, Packet("/subscribe").A(osc_session_test::LevelBlob(2)).Build());
  (void)watcher.Take();
  // This peer has the same IP but its own port. The mapping belongs to the pair of IP and port, so
  // the same "/foo" message from here must leave the fader alone.
  UDPPeer stranger;
  (void)Exchange(stranger, Packet("/foo").I(0).I(0).I(0).I(0).I(0).F(1.0f).Build());
  RunPulses();
  EXPECT_TRUE(watcher.Take().empty());
  (void)Exchange(device, Packet("/foo").I(0).I(0).I(0).I(0).I(0).F(1.0f).Build());
  RunPulses();
  const OSCBytes heard = LatestGotValue(watcher);
  ASSERT_EQ(heard.size(), 4u);
  EXPECT_NE(heard, (OSCBytes{0, 0, 0, 0}));  // the fader's top, whatever its law gives
}

// A "0:1" range already matches the normalized position, so its command carries no OSC normalizer.
// "0:127" and "0:10" need one to be scaled to 0..1.
TEST_F(OSCUserMappingsTest, RangesPickTheirOSCNormalizer) {
  ASSERT_NO_FATAL_FAILURE(StartOSC());
  UDPPeer device;
  ASSERT_NO_FATAL_FAILURE(FrameMaps(device, 0,
                                    {Range("ints", 2, "Input Level 1", "0:127"), Range("floats", 1, "Input Level 2", "0:1"),
                                     Range("scaled", 1, "Input Level 3", "0:10")}));
  msgkit::OSCUDPSession::MappedUDPClient* client = osc_->FindMappedClient(0x7F000001u, device.Port());
  ASSERT_NE(client, nullptr);
  const struct {
    const char* name;
    bool hasNormalizer;
  } kCases[] = {{"ints", true}, {"floats", false}, {"scaled", true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto* method = client->GetMethods().GetValuePointer(msgkit::String(c.name));
    ASSERT_NE(method, nullptr);
    // GetCommand returns a more general type, so the cast also proves that the entry at position 0
    // became a range command.
    auto* range = dynamic_cast<msgkit::OSCUDPSession::RangeOSCUserCommand*>((*method)->GetCommand(0));
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(bool(range->GetOSCNormalizer()), c.hasNormalizer);
  }
  // 127 on the int32 range is the top position.
  auto* ints = (*client->GetMethods().GetValuePointer(msgkit::String("ints")))->GetCommand(0);
  // The value is handed straight to the command, without a packet, so what is tested is the
  // scaling alone: 127 out of 0:127 becomes 1.0.
  ints->HandleOSCValue(ControlPointValue(int32_t(127)));
  RunPulses();
  EXPECT_EQ(dynamic_cast<msgkit::OSCUDPSession::RangeOSCUserCommand*>(ints)->GetNormalizedValue(),
            ControlPointValue(1.0f));
}

// The malformed entries stop at successive fields, and each cut has its own log text. The window
// and rate together take five bytes, so two bytes fail for the first group and a single byte fails
// for the second. The refused entries are complete, but their name, position or control text is
// not accepted.
TEST_F(OSCUserMappingsTest, RefusedAndMalformedMappingsAreLogged) {
  const struct {
    const char* name;
    std::vector<OSCBytes> entries;
    uint8_t clear;
    const char* logged;
  } kCases[] = {
      {"built-in name", {Range("go", 1, "Input Level 1", "0:1")}, 0, "is hard-coded and can't be overridden"},
      {"position past 63", {Range("foo:70", 1, "Input Level 1", "0:1")}, 0, "outside 0-63"},
      {"negative position", {Range("foo:-2", 1, "Input Level 1", "0:1")}, 0, "outside 0-63"},
      {"unknown clear code", {}, 7, "Map OSC Controls:  Unknown clear-code 07"},
      {"unknown action", {Text("foo"), OSCBytes{9}}, 0, "Unknown OSC map action 09"},
      {"no control text", {Text("foo"), OSCBytes{1}}, 0, "no room for control point Address! (action=01)"},
      {"no range text", {Text("foo"), OSCBytes{1}, Text("Input Level 1")}, 0, "no room for address string!"},
      {"no numbers", {Text("foo"), OSCBytes{1}, Text("Input Level 1"), Text("0:1"), OSCBytes{0, 0}}, 0,
       "no room for Quil range string!"},
      {"no second numbers",
       {Text("foo"), OSCBytes{1}, Text("Input Level 1"), Text("0:1"), OSCBytes{0, 0, 0, 0, 0}, Text(""),
        OSCBytes{0}},
       0,
       "no room for Quil time string!"},
      {"short button", {Text("foo"), OSCBytes{5, 1, 0}}, 0, "OSC map button: parse error"},
      {"unreadable control text", {Range("foo", 1, "", "0:1")}, 0, "Error mapping OSC controls []"},
  };
  ASSERT_NO_FATAL_FAILURE(StartOSC());
  UDPPeer device;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The session and the device are shared by the cases, so the log is emptied before each one;
    // otherwise the repeated "outside 0-63" text would be counted twice.
    levels_.lines.clear();
    ASSERT_NO_FATAL_FAILURE(FrameMaps(device, c.clear, c.entries));
    EXPECT_EQ(levels_.Count(c.logged), 1);
    // A refused entry must leave no half-made method behind. Since the cases share one session, a
    // leftover would also make the later cases fail here.
    EXPECT_EQ(osc_->GetNumMappedMethods(), 0u);
  }
}

TEST_F(OSCUserMappingsTest, ClearCodesDropOneClientOrAllButLeaveSubscribers) {
  ASSERT_NO_FATAL_FAILURE(StartOSC());
  UDPPeer a;
  UDPPeer b;
  UDPPeer subscriber;
  (void)Exchange(subscriber, Packet("/subscribe").A(osc_session_test::LevelBlob(0)).Build());
  ASSERT_NO_FATAL_FAILURE(FrameMaps(a, 0, {Range("fa", 1, "Input Level 1", "0:1")}));
  ASSERT_NO_FATAL_FAILURE(FrameMaps(b, 0, {Range("fb", 1, "Input Level 2", "0:1")}));
  // Two mapped clients and one subscriber. The total covers both kinds, while the mapped method
  // count below covers mappings alone.
  EXPECT_EQ(osc_->GetNumClients(), 3u);
  // Clear code 1 drops the client named in the sysex, so b keeps its method. Code 2 further down
  // drops b too, although the sysex again names a.
  ASSERT_NO_FATAL_FAILURE(FrameMaps(a, 1, {}));
  EXPECT_EQ(osc_->FindMappedClient(0x7F000001u, a.Port()), nullptr);
  EXPECT_NE(osc_->FindMappedClient(0x7F000001u, b.Port()), nullptr);
  EXPECT_EQ(osc_->GetNumMappedMethods(), 1u);
  ASSERT_NO_FATAL_FAILURE(FrameMaps(a, 2, {}));
  EXPECT_EQ(osc_->GetNumMappedMethods(), 0u);
  EXPECT_EQ(osc_->GetNumClients(), 1u);  // the subscriber stays
}

TEST_F(OSCUserMappingsTest, MappedClientsNeverExpireAndAreCapped) {
  ASSERT_NO_FATAL_FAILURE(StartOSC());
  // The limits are, in order, mapped clients, methods per client and point glues. With room for
  // one client, a takes the place and b is refused with a log line.
  osc_->SetMappingLimits(1, 256, 4096);
  UDPPeer a;
  UDPPeer b;
  ASSERT_NO_FATAL_FAILURE(FrameMaps(a, 0, {Range("fa", 1, "Input Level 1", "0:1")}));
  ASSERT_NO_FATAL_FAILURE(FrameMaps(b, 0, {Range("fb", 1, "Input Level 2", "0:1")}));
  EXPECT_EQ(levels_.Count("mapped clients already"), 1);
  EXPECT_EQ(osc_->FindMappedClient(0x7F000001u, b.Port()), nullptr);
  // Asks for a pulse two minutes past the test clock, given in microseconds. The mapped client
  // must still be found afterwards although it has sent nothing itself.
  OSCPulseAt(runMicros_ + 120'000'000);
  OSCPulseAt(runMicros_ + 120'000'000);
  EXPECT_NE(osc_->FindMappedClient(0x7F000001u, a.Port()), nullptr);

  // Methods per client and glues have their caps too.
  osc_->SetMappingLimits(1, 2, 1);
  // The client still holds "fa" from before, so "fb" fills the second place and "fc" is refused.
  // The limit counts what is already mapped, not just the entries of this sysex.
  ASSERT_NO_FATAL_FAILURE(FrameMaps(a, 0, {Range("fb", 1, "Input Level 2", "0:1"), Range("fc", 1, "Input Level 3", "0:1")}));
  EXPECT_EQ(levels_.Count("the client has 2 mapped methods already"), 1);
  EXPECT_EQ(osc_->FindMappedClient(0x7F000001u, a.Port())->GetMethods().GetNumItems(), 2u);
  // Clear code 2 takes effect before the entries in the same sysex, which frees the places for "x"
  // and "y". They name two different bus positions, so they would need two glues, and the limit of
  // one refuses the second.
  ASSERT_NO_FATAL_FAILURE(FrameMaps(a, 2, {Range("x", 1, "Bus Position X 3", "0:1"), Range("y", 1, "Bus Position X 4", "0:1")}));
  EXPECT_EQ(osc_->GetNumPointGlues(), 1u);
  EXPECT_EQ(levels_.Count("glues already"), 1);
}

TEST_F(OSCUserMappingsTest, TheFramesResendReachesMappedClientsOnly) {
  ASSERT_NO_FATAL_FAILURE(StartOSC());
  UDPPeer device;
  UDPPeer subscriber;
  ASSERT_NO_FATAL_FAILURE(FrameMaps(device, 0, {Range("foo", 1, "Input Level 1", "0:1")}));
  (void)Exchange(subscriber, Packet("/subscribe").A(osc_session_test::LevelBlob(0)).Build());
  ASSERT_NO_FATAL_FAILURE(SetValue(Level(0), ControlPointValue(-20.0f)));
  (void)MessagesTo(device);
  (void)subscriber.Take();
  // 0x44: the IP text in 12 bytes and the port in three 7-bit bytes.
  OSCBytes resend{0x1F, 0x7E, 0x31, 0x3E, 0x00, 0x44};
  const std::string ip = "127000000001";
  resend.insert(resend.end(), ip.begin(), ip.end());
  const uint16_t port = device.Port();
  resend.insert(resend.end(), {uint8_t(port & 0x7F), uint8_t((port >> 7) & 0x7F), uint8_t(port >> 14)});
  ASSERT_NO_FATAL_FAILURE(HubSends(resend));
  PumpOSC();
  const std::vector<OSCBytes> again = MessagesTo(device);
  // The level was already sent when it was set, and that output was taken away above, so this
  // single message can come only from the resend.
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(TagsOf(again[0]), ",f");
  EXPECT_TRUE(subscriber.Take().empty());
}

// A nonzero value counts as pressed, so 1.0 followed by 0.5 is one press. The button acts again
// only after a 0 has released it, and floats and integers can be mixed.
TEST_F(OSCUserMappingsTest, ButtonsActOnThePressEdgeOnly) {
  ASSERT_NO_FATAL_FAILURE(StartOSC());
  UDPPeer device;
  UDPPeer watcher;
  (void)Exchange(watcher, Packet("/subscribe")
                              .A({component::kAutomation, component::kActive, component::kCue, component::kID})
                              .Build());
  (void)watcher.Take();
  ASSERT_NO_FATAL_FAILURE(FrameMaps(device, 0, {Button("btn", 1, 0, 12), Button("upd", 2, 1, 5)}));
  (void)Exchange(device, Packet("/btn").F(1.0f).Build());
  // The cue number 12 arrives as a big-endian int32. Before the second press the test sets the
  // active cue to 1, so that a repeated recall shows up as a change back to 12.
  EXPECT_EQ(LatestGotValue(watcher), (OSCBytes{0, 0, 0, 12}));
  // Still pressed: nothing; released then pressed again: once more.
  SetValue(ControlPointAddress(component::kAutomation, component::kActive, component::kCue, component::kID),
           ControlPointValue(int32_t(1)));
  (void)watcher.Take();
  (void)Exchange(device, Packet("/btn").F(0.5f).Build());
  EXPECT_TRUE(watcher.Take().empty());
  (void)Exchange(device, Packet("/btn").F(0.0f).Build());
  (void)Exchange(device, Packet("/btn").I(1).Build());
  EXPECT_EQ(LatestGotValue(watcher), (OSCBytes{0, 0, 0, 12}));
  // An update button without the cue daemon's monitor sends nothing anywhere.
  (void)Exchange(device, Packet("/upd").I(1).Build());
  EXPECT_TRUE(device.Take().empty());
}

// The cue daemon's monitor connection as the mixer daemon sees it: a session owning the
// node "mixermonitor" that keeps what it is handed.
class MonitorSession : public msgkit::StorageReflectSession {
 public:
  [[nodiscard]] const char* TypeName() const override { return "MonitorSession"; }
  [[nodiscard]] int32_t OnAttachedToServer() override {
    // The base class must be attached first, since storing a node builds on its set-up. If it
    // fails, the failure is passed on and no node is stored.
    if (StorageReflectSession::OnAttachedToServer() != 0) return -1;
    return StoreDataNode(msgkit::String("mixermonitor"), msgkit::ObtainMessageFromPool(), true, true, true, false,
                         nullptr);
  }
  void MessageReceivedFromSession(msgkit::AbstractReflectSession&, const msgkit::MessageRef& msg, void*) override {
    // Keeping the reference keeps the message alive after the call, so the test can read its
    // fields later.
    received.push_back(msg);
  }
  std::vector<msgkit::MessageRef> received;
};

TEST_F(OSCUserMappingsTest, UpdateButtonsAskTheCueDaemonsMonitor) {
  ASSERT_NO_FATAL_FAILURE(StartOSC());
  auto* monitor = msgkit::NewObject<MonitorSession>();
  // The session is added with -1 in place of a socket, as no real connection is needed. The raw
  // pointer is kept so that the test can read what the session received.
  ASSERT_EQ(server_.AddSessionWithSocket(msgkit::AbstractReflectSessionRef(monitor), -1), 0);
  UDPPeer device;
  ASSERT_NO_FATAL_FAILURE(FrameMaps(device, 0, {Button("sub", 2, 1, 5), Button("cue", 2, 0, 9),
                                                Button("other", 2, 4, 1)}));
  for (const char* name : {"/sub", "/cue", "/other"}) (void)Exchange(device, Packet(name).I(1).Build());
  // Three buttons are pressed but two requests arrive. Selector 1 asks for a subcue and selector 0
  // for a cue, with the button's number as the last part of the key, so "sub" with number 5 gives
  // "subcues/5".
  ASSERT_EQ(monitor->received.size(), 2u);  // selector 4 names nothing
  const char* const kKeys[] = {"svproj/default/subcues/5", "svproj/default/cues/9"};
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(monitor->received[i]->what, msgkit::MakeTypeCode("CueU"));
    msgkit::String key;
    ASSERT_EQ(monitor->received[i]->ReadString(msgkit::String("!SnKy"), key), 0);
    EXPECT_STREQ(key.Cstr(), kKeys[i]);
  }
}

// "ovtU" from the cue daemon's monitor connection resends to mapped clients: all of them,
// or the one its "ip" and "port" name; from any other session it does nothing.
TEST_F(OSCUserMappingsTest, TheMonitorsResendReachesMappedClientsOnly) {
  ASSERT_NO_FATAL_FAILURE(StartOSC());
  auto* monitor = msgkit::NewObject<MonitorSession>();
  const msgkit::AbstractReflectSessionRef monitorRef(monitor);
  ASSERT_EQ(server_.AddSessionWithSocket(monitorRef, -1), 0);
  auto* stranger = msgkit::NewObject<msgkit::StorageReflectSession>();
  const msgkit::AbstractReflectSessionRef strangerRef(stranger);
  ASSERT_EQ(server_.AddSessionWithSocket(strangerRef, -1), 0);
  UDPPeer device;
  UDPPeer subscriber;
  ASSERT_NO_FATAL_FAILURE(FrameMaps(device, 0, {Range("foo", 1, "Input Level 1", "0:1")}));
  (void)Exchange(subscriber, Packet("/subscribe").A(osc_session_test::LevelBlob(0)).Build());
  ASSERT_NO_FATAL_FAILURE(SetValue(Level(0), ControlPointValue(-20.0f)));
  const struct {
    const char* name;
    msgkit::AbstractReflectSession* from;
    bool named;
    uint16_t port;
    size_t resent;
  } kCases[] = {
      {"every client", monitor, false, 0, 1},
      {"this client", monitor, true, device.Port(), 1},
      {"another port", monitor, true, uint16_t(device.Port() + 1), 0},
      {"not the monitor", stranger, false, 0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    (void)MessagesTo(device);
    (void)subscriber.Take();
    msgkit::MessageRef ask = msgkit::ObtainMessageFromPool(msgkit::MakeTypeCode("ovtU"));
    ASSERT_TRUE(ask);
    if (c.named) {
      ASSERT_EQ(ask->AppendInt32(msgkit::String("ip"), int32_t(0x7F000001)), 0);
      // The field is a signed 16-bit integer, so port 50000 travels as -15536. The "this client"
      // case needs the session to turn it back into the unsigned port before it compares.
      ASSERT_EQ(ask->AppendInt16(msgkit::String("port"), int16_t(c.port)), 0);
    }
    // The message is handed directly to the session with the chosen sender, because the session
    // decides by who sent it.
    session_->MessageReceivedFromSession(*c.from, ask, nullptr);
    PumpOSC();
    const std::vector<OSCBytes> again = MessagesTo(device);
    EXPECT_EQ(again.size(), c.resent);
    if (!again.empty()) EXPECT_EQ(TagsOf(again[0]), ",f");
    EXPECT_TRUE(subscriber.Take().empty());
  }
}

TEST_F(OSCUserMappingsTest, PagingMovesACommandToThePagedChannel) {
  ASSERT_NO_FATAL_FAILURE(StartOSC());
  // Eight channels per page and position 2 move the control by 8 * 2 = 16. "Input Level 1+p1"
  // therefore stands for Input Level 17, which is index 16 for the watcher. "p1" in the text is
  // page group 0 here.
  SetValue(ControlPointAddress(component::kPageGroup, component::kSize, 0, 0), ControlPointValue(int32_t(8)));
  SetValue(ControlPointAddress(component::kPageGroup, component::kPosition, 0, 0), ControlPointValue(int32_t(2)));
  UDPPeer watcher;
  (void)Exchange(watcher, Packet("/subscribe").A(osc_session_test::LevelBlob(16)).Build());
  (void)watcher.Take();
  UDPPeer device;
  ASSERT_NO_FATAL_FAILURE(FrameMaps(device, 0, {Range("paged", 2, "Input Level 1+p1", "0:100")}));
  (void)Exchange(device, Packet("/paged").I(100).Build());
  RunPulses();
  EXPECT_EQ(LatestGotValue(watcher).size(), 4u);  // Input Level 17 moved
}

TEST_F(OSCUserMappingsTest, APageMoveAppliesThePendingValueWhereItWasMeant) {
  ASSERT_NO_FATAL_FAILURE(StartOSC());
  SetValue(ControlPointAddress(component::kPageGroup, component::kSize, 0, 0), ControlPointValue(int32_t(8)));
  SetValue(ControlPointAddress(component::kPageGroup, component::kPosition, 0, 0), ControlPointValue(int32_t(0)));
  UDPPeer first;
  UDPPeer second;
  (void)Exchange(first, Packet("/subscribe").A(osc_session_test::LevelBlob(0)).Build());
  (void)Exchange(second, Packet("/subscribe").A(osc_session_test::LevelBlob(8)).Build());
  UDPPeer device;
  // The input window of 1000 ms gives the command an input averager, so a received value waits for
  // a pulse instead of being applied at once. That leaves time to move the page while the value is
  // still pending.
  ASSERT_NO_FATAL_FAILURE(FrameMaps(device, 0, {Range("paged", 2, "Input Level 1+p1", "0:100", 0, 0, "", 1000, 0)}));
  (void)first.Take();
  (void)second.Take();
  (void)Exchange(device, Packet("/paged").I(50).Build());  // pending until the command's pulse
  EXPECT_TRUE(first.Take().empty());
  SetValue(ControlPointAddress(component::kPageGroup, component::kPosition, 0, 0), ControlPointValue(int32_t(1)));
  // SetValue moves the page and runs the pulses. The waiting value must reach Input Level 1, which
  // it was meant for, and must not be carried over to Input Level 9.
  EXPECT_EQ(LatestGotValue(first).size(), 4u);  // applied on the old page
  EXPECT_TRUE(second.Take().empty());
  auto* client = osc_->FindMappedClient(0x7F000001u, device.Port());
  ASSERT_NE(client, nullptr);
  auto* range = dynamic_cast<msgkit::OSCUDPSession::RangeOSCUserCommand*>(
      (*client->GetMethods().GetValuePointer(msgkit::String("paged")))->GetCommand(0));
  ASSERT_NE(range, nullptr);
  // One page of eight moves the command from index 0 to index 8, so its subscription must have
  // followed the page.
  EXPECT_EQ(range->GetSubscribedAddress(), Level(8));
  EXPECT_FALSE(range->GetInputAverager()->IsChanging());  // restarted on the new page
}

// Inside a mapped range command the input averager takes what is not a float as -1.0.
TEST_F(OSCUserMappingsTest, TheInputAveragerCountsNonFloatArgumentsAsMinusOne) {
  ASSERT_NO_FATAL_FAILURE(StartOSC());
  UDPPeer device;
  ASSERT_NO_FATAL_FAILURE(FrameMaps(device, 0, {Range("avg", 1, "Input Level 1", "0:1", 0, 0, "", 1000, 0)}));
  auto* client = osc_->FindMappedClient(0x7F000001u, device.Port());
  ASSERT_NE(client, nullptr);
  auto* range = dynamic_cast<msgkit::OSCUDPSession::RangeOSCUserCommand*>(
      (*client->GetMethods().GetValuePointer(msgkit::String("avg")))->GetCommand(0));
  ASSERT_NE(range, nullptr);
  ASSERT_NE(range->GetInputAverager(), nullptr);
  // The cases run in order against one averager. Floats and other types alternate, so a -1.0
  // cannot be left over from the case before, nor can the 0.25. The string "1.0" is not parsed as
  // a number.
  const struct {
    const char* name;
    OSCBytes packet;
    float lastInput;
  } kCases[] = {
      {"float", Packet("/avg").F(0.5f).Build(), 0.5f},
      {"int32", Packet("/avg").I(1).Build(), -1.0f},
      {"float again", Packet("/avg").F(0.25f).Build(), 0.25f},
      {"string", Packet("/avg").S("1.0").Build(), -1.0f},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    (void)Exchange(device, c.packet);
    AdvanceRun(10'000);
    EXPECT_FLOAT_EQ(range->GetInputAverager()->GetLastInput(), c.lastInput);
  }
}

TEST_F(OSCUserMappingsTest, PointGlueSharesOnePointAndSendsItOncePerPulse) {
  ASSERT_NO_FATAL_FAILURE(StartOSC());
  UDPPeer device;
  UDPPeer other;
  ASSERT_NO_FATAL_FAILURE(FrameMaps(device, 0, {Range("x", 1, "Bus Position X 3", "0:1"),
                                                Range("y", 1, "Bus Position Y 3", "0:1")}));
  ASSERT_NO_FATAL_FAILURE(FrameMaps(other, 0, {Range("x", 1, "Bus Position X 3", "0:1")}));
  // Three mapped methods share one glue, because X and Y of bus 3 are parts of the same point and
  // both clients refer to it. A glue per method or per client would give a higher count.
  EXPECT_EQ(osc_->GetNumPointGlues(), 1u);
  (void)MessagesTo(device);
  (void)MessagesTo(other);
  (void)Exchange(device, Packet("/x").F(0.75f).Build());
  RunPulses();
  // The other X client hears the new x; the sender is not told back.
  const std::vector<OSCBytes> toOther = MessagesTo(other);
  ASSERT_FALSE(toOther.empty());
  EXPECT_EQ(StringAt(toOther.back(), 0), "/x");
  // "/x" carries a single float, so its value is in the last four bytes of the message.
  EXPECT_FLOAT_EQ(FloatAt(toOther.back(), toOther.back().size() - 4), 0.75f);
  // Messages for other methods, such as "/y", are allowed here. An echo of "/x" is not, as it
  // could pull against the control the user is still moving.
  for (const OSCBytes& m : MessagesTo(device)) EXPECT_NE(StringAt(m, 0), "/x");
}

TEST_F(OSCUserMappingsTest, BridgesMapPairsAndGuardTheFirstValue) {
  ASSERT_NO_FATAL_FAILURE(StartOSC());
  UDPPeer device;
  // Four mapped addresses meet eight controls, so they pair up one to one for the first four.
  // Running out of addresses is logged once, and the four pairs already made stay mapped.
  ASSERT_NO_FATAL_FAILURE(FrameMaps(device, 0, {Range("quilout:Aux Level 1-4", 1, "Input Level 1-8", "0:1")}));
  EXPECT_EQ(levels_.Count("MapRangeControl:  Error, no address for mapping"), 1);
  msgkit::OSCUDPSession::MappedUDPClient* client = osc_->FindMappedClient(0x7F000001u, device.Port());
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(client->GetMethods().GetNumItems(), 4u);

  // In direction: the mapped address's first value is stored only; later ones drive the command.
  UDPPeer watcher;
  (void)Exchange(watcher, Packet("/subscribe").A(osc_session_test::LevelBlob(9)).Build());
  (void)watcher.Take();
  ASSERT_NO_FATAL_FAILURE(FrameMaps(device, 0, {Range("quilin:Aux Level 8", 1, "Input Level 10", "0:1")}));
  // Aux Level 8 has index 7 and is bridged to Input Level 10, index 9. The first value, 0.3, must
  // not move the input level, so making a bridge does not cause a jump; the later change to 0.6
  // does move it.
  ASSERT_NO_FATAL_FAILURE(SetValue(ControlPointAddress(component::kAux, component::kLevel, 7), ControlPointValue(0.3f)));
  EXPECT_TRUE(watcher.Take().empty());
  ASSERT_NO_FATAL_FAILURE(SetValue(ControlPointAddress(component::kAux, component::kLevel, 7), ControlPointValue(0.6f)));
  EXPECT_EQ(LatestGotValue(watcher).size(), 4u);
}

TEST_F(OSCUserMappingsTest, UnknownArgumentTagsEndTheMessage) {
  ASSERT_NO_FATAL_FAILURE(StartOSC());
  UDPPeer device;
  ASSERT_NO_FATAL_FAILURE(FrameMaps(device, 0, {Range("two", 1, "Input Level 1-2", "0:1")}));
  OSCBytes message = Packet("/two").F(0.5f).F(0.5f).Build();
  message[9] = 'x';  // ",fx" : the second tag is unknown
  (void)Exchange(device, message);
  EXPECT_EQ(levels_.Count("Error, Unknown OSC argument type [x] for method [two]!"), 1);
}

// ---- Pure parts ----

TEST(PagedAddressTextTest, SuffixesSetThePageGroupAndOffsets) {
  const FrameNames names;
  const struct {
    const char* text;
    int32_t group;
    ControlPointAddress offset0;
    ControlPointAddress offset1;
  } kCases[] = {
      {"Input Level 1-8+p1", 0, ControlPointAddress(0, 0, 1), ControlPointAddress()},
      {"Input 1-8+p2b*4 Level", 1, ControlPointAddress(), ControlPointAddress(0, 0, 4)},
      {"Input Level 1-8", -1, ControlPointAddress(), ControlPointAddress()},
      {"Input Level 1-8+p0", -1, ControlPointAddress(), ControlPointAddress()},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    msgkit::PagedAddressSet set;
    ASSERT_EQ(msgkit::ParsePagedAddressSpec(msgkit::String(c.text), set), 0);
    // The suffix must not change the addresses themselves: the four texts give the same eight,
    // starting at Input Level 1, even where the suffix stands in the middle.
    EXPECT_EQ(set.GetSize(), 8u);
    EXPECT_EQ(set.GetFirstAddress(), ControlPointAddress(component::kInput, component::kLevel, 0));
    EXPECT_EQ(set.pageGroup, c.group);
    EXPECT_EQ(set.offsets[0], c.offset0);
    EXPECT_EQ(set.offsets[1], c.offset1);
  }
  msgkit::PagedAddressSet mapped;
  // The result is a set of direction bits: 1 for in, 2 for out, 3 for both, and 0 when the text
  // has no such prefix. A space after the colon is accepted.
  EXPECT_EQ(msgkit::ParseMappedAddressPrefix(msgkit::String("quilinout: Aux Level 1-4"), mapped), 3u);
  EXPECT_EQ(mapped.GetSize(), 4u);
  EXPECT_EQ(msgkit::ParseMappedAddressPrefix(msgkit::String("quilin:Aux Level 1"), mapped), 1u);
  EXPECT_EQ(msgkit::ParseMappedAddressPrefix(msgkit::String("quilout:Aux Level 1"), mapped), 2u);
  EXPECT_EQ(msgkit::ParseMappedAddressPrefix(msgkit::String("foo"), mapped), 0u);
}

using TimeAverager = msgkit::OSCUDPSession::RangeOSCUserCommand::TimeAverager;

// The window is given in milliseconds, the sample times in microseconds. The average moves
// gradually after the step from 0 to 1, and reaches 1.0 when the old value has left the one-second
// window.
TEST(TimeAveragerTest, ASecondWindowReachesAStepOneSecondLaterThenStops) {
  TimeAverager averager(1000, 0);
  EXPECT_EQ(averager.GetUpdateInterval(), 100'000u);  // 1000 / 500 raised to 100 ms
  uint64_t now = 5'000'000;
  EXPECT_FLOAT_EQ(averager.AddSample(now, 0.0f), 0.0f);
  EXPECT_FALSE(averager.IsChanging());
  now += 500'000;
  float last = averager.AddSample(now, 1.0f);
  EXPECT_TRUE(averager.IsChanging());
  const uint64_t stepAt = now;
  while (averager.IsChanging()) {
    now += averager.GetUpdateInterval();
    // Feeding the last input back in stands for a client that sends nothing new: time passes and
    // the average goes on moving towards that value.
    const float next = averager.AddSample(now, averager.GetLastInput());
    EXPECT_GE(next, last);
    last = next;
    // Fails the test after two seconds of test time, so an averager that does not settle cannot
    // loop without end.
    ASSERT_LE(now, stepAt + 2'000'000);
  }
  EXPECT_FLOAT_EQ(last, 1.0f);
  // Ten updates of 100 ms after the step. Settling at exactly one window shows that the step
  // neither ends early nor drags on.
  EXPECT_EQ(now, stepAt + 1'000'000);
  // A rate of 20 per second gives 1'000'000 / 20 = 50'000 microseconds, so an explicit rate can go
  // below the 100 ms used when the rate is 0.
  EXPECT_EQ(TimeAverager(1000, 20).GetUpdateInterval(), 50'000u);
}

TEST(TimeAveragerTest, RecordsMergeBeyondTheCapAndResetToStartsFromAValue) {
  // The window is 100 seconds but the samples span just one, so none is old enough to be dropped.
  // The number of records can then be kept down only by merging.
  TimeAverager averager(100'000, 0);
  for (uint64_t i = 0; i < 1000; ++i) (void)averager.AddSample(1'000'000 + i * 1000, float(i % 2));
  EXPECT_EQ(averager.GetNumRecords(), TimeAverager::kMaxRecords);
  // The 1000 samples alternate between 0 and 1 and last one millisecond each, so their weighted
  // mean is 0.5. The tolerance leaves room for the uneven edges of the series.
  const float mean = averager.AddSample(1'000'000 + 1000 * 1000, 1.0f);
  EXPECT_NEAR(mean, 0.5f, 0.01f);  // merging keeps the time-weighted mean
  averager.ResetTo(0.25f);
  EXPECT_FLOAT_EQ(averager.AddSample(500'000'000, 0.25f), 0.25f);
  // Unlike ResetTo, a plain reset leaves no records, and the last input returns to -1.0, a value
  // outside the normalized range.
  averager.Reset();
  EXPECT_EQ(averager.GetNumRecords(), 0u);
  EXPECT_FLOAT_EQ(averager.GetLastInput(), -1.0f);
}

// What the frame makes of the set commands it was sent: the value of each point after
// them in order, the order in which points first appear, and the number of commands (each
// ends in a header-only sysex).
struct FrameSets {
  // Keys are the four address parts joined by slashes, so Input Level 1 is "0/14/0/0". Values are
  // kept as text, which makes two results easy to compare and to read in a failure.
  std::map<std::string, std::string> state;
  std::vector<std::string> order;
  int commands = 0;
};

// Goes through the frames in order, skips those that are not set commands, and replays the rest
// into the result. Within a frame it collects addresses and a value until an end tag, then writes
// the value to the points covered. Damaged data fails the test and returns what was read so far.
FrameSets ApplySetCommands(const std::vector<OSCBytes>& frames) {
  FrameSets out;
  constexpr size_t kHeaderBytes = 6;
  for (const OSCBytes& f : frames) {
    // The size test comes first because the header bytes are indexed right after it.
    if (f.size() < kHeaderBytes || f[0] != 0x1F || f[2] != 0x31 || f[4] != msgkit::kFrameCommandSetValues) continue;
    if (f.size() == kHeaderBytes) {
      ++out.commands;
      continue;
    }
    const uint8_t* cursor = f.data() + kHeaderBytes;
    const uint8_t* const end = f.data() + f.size();
    std::vector<std::array<int, 4>> corners;  // p0, p1, p2, p3 of the entry's one or two addresses
    // Declared outside the item loop so that it lasts from entry to entry, but inside the frame
    // loop, so a new frame does not inherit a value from the one before.
    std::string value;  // an entry without a value item repeats the one before
    while (cursor < end) {
      const uint8_t tag = *cursor++;
      if (tag == msgkit::kFrameAddressTag) {
        if (end - cursor < 6) {
          ADD_FAILURE() << "a cut address";
          return out;
        }
        // The first address part is sent last, and the third and fourth parts are 14-bit numbers
        // with the low seven bits first. The bytes 14, 2, 0, 0, 0, 0 are Input Level 3 and give
        // the key "0/14/2/0".
        corners.push_back({cursor[5], cursor[0], cursor[1] | cursor[2] << 7, cursor[3] | cursor[4] << 7});
        cursor += 6;
      } else if (tag == 0x7F || tag == 0x7E) {
        if (tag == 0x7E) cursor += 5;  // an auxiliary word
        if (corners.empty()) {
          ADD_FAILURE() << "an entry without an address";
          return out;
        }
        const std::array<int, 4> last = corners.back();
        // Two addresses mean a run along the third part: 0 and 3 there set four points. With one
        // address the first and last corner are the same, so the loop runs once.
        for (int p2 = corners[0][2]; p2 <= last[2]; ++p2) {
          const std::string key = std::to_string(last[0]) + "/" + std::to_string(last[1]) + "/" + std::to_string(p2) +
                                  "/" + std::to_string(last[3]);
          // The lookup must come before the assignment below, which creates the key. Done the
          // other way round, no point would ever be added to the order.
          if (out.state.count(key) == 0) out.order.push_back(key);
          out.state[key] = value;
        }
        // The addresses belong to one entry and are dropped here. The value is kept on purpose,
        // for an entry that gives none of its own.
        corners.clear();
      } else {
        ControlPointValue v;
        if (msgkit::ParseNextValueFromSysex(tag, cursor, end, v) != 0) {
          ADD_FAILURE() << "an unreadable value";
          return out;
        }
        value = v.ToString().Cstr();
      }
    }
  }
  return out;
}

// The message's values are applied in the message's order, so a point given twice ends at
// the later value (the one-by-one reference gives it that value at both positions).
TEST_F(OSCUserMappingsTest, OneMessagesValuesGoToTheFrameAsOneSetWithTheSameEffect) {
  auto floats = [](const std::vector<float>& values) {
    Packet p("/foo");
    for (float v : values) p.F(v);
    return p.Build();
  };
  // Frame keys of points n .. n + count - 1 of a kind (p0/p1/p2/p3).
  auto keys = [](int kind, int first, int count) {
    std::vector<std::string> out;
    for (int n = first; n < first + count; ++n) out.push_back("0/" + std::to_string(kind) + "/" + std::to_string(n) + "/0");
    return out;
  };
  constexpr int kInputLevel = 14;
  constexpr int kAuxLevel = 45;
  auto cat = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  std::vector<float> sixteen;
  for (int i = 0; i < 16; ++i) sixteen.push_back(float(i) / 20.0f);
  // Each case sends its message twice, one by one and gathered, and compares the results. In "a
  // point twice" the values 0.25 and 0.75 go to the same level, so the reference sends 0.75 at
  // both positions. In the last case position 1 has no control, so its integer 3 must not disturb
  // its neighbours.
  const struct {
    const char* name;
    std::vector<OSCBytes> entries;
    OSCBytes message;
    OSCBytes reset;      // other values first, so the case's values are changes
    OSCBytes reference;  // sent one by one for the expected effect (empty: the message)
    std::vector<std::string> order;
  } kCases[] = {
      {"one value", {Range("/foo", 1, "Input Level 1", "0:1")}, floats({0.25f}), floats({0.5f}), {},
       keys(kInputLevel, 0, 1)},
      {"two values", {Range("/foo", 1, "Input Level 1-2", "0:1")}, floats({0.25f, 0.75f}), floats({0.5f, 0.5f}), {},
       keys(kInputLevel, 0, 2)},
      {"sixteen values", {Range("/foo", 1, "Input Level 1-16", "0:1")}, floats(sixteen),
       floats(std::vector<float>(16, 0.9f)), {}, keys(kInputLevel, 0, 16)},
      {"two kinds of point",
       {Range("/foo", 1, "Input Level 3-4", "0:1"), Range("/foo:2", 1, "Aux Level 1-2", "0:1")},
       floats({0.1f, 0.2f, 0.3f, 0.4f}), floats({0.5f, 0.5f, 0.5f, 0.5f}), {},
       cat(keys(kInputLevel, 2, 2), keys(kAuxLevel, 0, 2))},
      {"a point twice", {Range("/foo", 1, "Input Level 1", "0:1"), Range("/foo:1", 1, "Input Level 1", "0:1")},
       floats({0.25f, 0.75f}), floats({0.5f, 0.6f}), floats({0.75f, 0.75f}), keys(kInputLevel, 0, 1)},
      {"a value out of range", {Range("/foo", 1, "Input Level 1-3", "0:1")}, floats({0.25f, 7.0f, -3.0f}),
       floats({0.5f, 0.5f, 0.5f}), {}, keys(kInputLevel, 0, 3)},
      {"an unmapped position in the middle",
       {Range("/foo", 1, "Input Level 1", "0:1"), Range("/foo:2", 1, "Input Level 2", "0:1")},
       Packet("/foo").F(0.25f).I(3).F(0.75f).Build(), floats({0.5f, 0.5f, 0.5f}), {}, keys(kInputLevel, 0, 2)},
  };
  ASSERT_NO_FATAL_FAILURE(StartOSC());
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    UDPPeer device;
    ASSERT_NO_FATAL_FAILURE(FrameMaps(device, 0, c.entries));
    // Applies the reset values, throws away the frames they caused, then sends the message and
    // replays what follows. The reset is needed in both runs: without it, the second would send
    // values the first had already set, and nothing might change.
    auto send = [&](bool gather, const OSCBytes& message) {
      osc_->SetGathersMessageValues(gather);
      (void)Exchange(device, c.reset);
      RunPulses();
      (void)TakeFrames();
      (void)Exchange(device, message);
      RunPulses();
      return ApplySetCommands(TakeFrames());
    };
    const FrameSets oneByOne = send(false, c.reference.empty() ? c.message : c.reference);
    const FrameSets gathered = send(true, c.message);
    // Two empty results would compare equal, so this makes sure that the one-by-one run sent
    // something.
    ASSERT_FALSE(oneByOne.state.empty());
    EXPECT_EQ(gathered.state, oneByOne.state);
    EXPECT_EQ(gathered.order, c.order);
    // However many values the message holds, sixteen or two kinds of point, the gathered run must
    // send them as one command.
    EXPECT_EQ(gathered.commands, 1);
  }
  osc_->SetGathersMessageValues(true);
}

TEST_F(OSCUserMappingsTest, APositionUnmappedBeforeThePulseSendsNothing) {
  ASSERT_NO_FATAL_FAILURE(StartOSC());
  UDPPeer device;
  ASSERT_NO_FATAL_FAILURE(FrameMaps(device, 0, {Range("/foo", 1, "Input Level 1-2", "0:1")}));
  (void)TakeFrames();
  // The packet is sent and read by hand so that no pulse is run in between by the test. Both
  // values are then still waiting when the mapping changes.
  device.SendTo(oscPort_, Packet("/foo").F(0.25f).F(0.75f).Build());
  PumpOSC();  // read, not yet applied
  ASSERT_NO_FATAL_FAILURE(FrameMaps(device, 0, {Remove("foo:1")}));
  const FrameSets sent = ApplySetCommands(TakeFrames());
  // Removing position 1 takes away Input Level 2, and FrameMaps then runs the pulse. The value
  // 0.75 waiting for that position must be dropped, while 0.25 still goes to Input Level 1.
  EXPECT_EQ(sent.order, std::vector<std::string>{"0/14/0/0"});
  EXPECT_EQ(sent.commands, 1);
}

}  // namespace
