// BroadcastAddressNotifierTest.cpp — the mixer session following the frame's metering broadcast address.
#include "ravozo/BroadcastAddressNotifier.h"

#include "ravozo/MixerTestSupport.h"
#include "support/TKUDPBroadcastSession.h"

#include <gtest/gtest.h>

#include <memory>

namespace msgkit {
namespace {

using mixtest::TableMixerSession;

// The host options with the 0x80 bit cleared and all others kept, so a difference in behaviour can
// come from that bit alone.
constexpr uint32_t kWithoutUDPMetering = kHostMixerSessionOptions & ~0x80u;

// A plain function, so that its address can serve as a MixerSessionMaker. Following is enabled
// before the server gets the session. mixtest::MakeTableMixer is the counterpart in the rows that
// leaves it off.
AbstractReflectSessionRef MakeMeteringMixer(MixerServer& server) {
  auto* mixer = new TableMixerSession(server.GetOptions());
  mixer->EnableBroadcastMetering();
  return AbstractReflectSessionRef(mixer);
}

// A mixer server running a table mixer that may follow the broadcast address.
class MeteringServer {
 public:
  // The maker must be set before the loop starts, since from then on the server belongs to the
  // loop thread. Tests reach it afterwards through RunOnLoop or WaitOnLoop.
  MeteringServer(uint32_t options, MixerSessionMaker maker)
      : server(String(), String("/test/program"), -1, options, 0, 0, 0, 0, nullptr, 0.0f, 0.0f, -1) {
    server.SetMixerSessionMaker(maker);
    loop = std::make_unique<test::LoopThread>(server);
    loop->Start();
  }
  // The order matters: the loop is stopped and its thread object destroyed first, so that
  // Cleanup() runs with no other thread using the server.
  ~MeteringServer() {
    (void)loop->Stop();
    loop.reset();
    server.Cleanup();
  }

  // Loop thread only.
  TableMixerSession* Mixer() {
    SessionTable::Iterator it = server.GetSessions();
    for (AbstractReflectSessionRef* s = it.NextValue(); s != nullptr; s = it.NextValue()) {
      // The server's table can hold sessions of other kinds, so the mixer is found by its dynamic
      // type. The result is null when there is none.
      if (auto* mixer = dynamic_cast<TableMixerSession*>(s->GetItem())) return mixer;
    }
    return nullptr;
  }
  // Walks the same session table as Mixer() and is therefore bound to the loop thread as well. The
  // count stands for open metering sockets.
  size_t MeteringSessions() {
    size_t count = 0;
    SessionTable::Iterator it = server.GetSessions();
    for (AbstractReflectSessionRef* s = it.NextValue(); s != nullptr; s = it.NextValue()) {
      if (dynamic_cast<TKUDPBroadcastSession*>(s->GetItem()) != nullptr) ++count;
    }
    return count;
  }

  MixerServer server;
  // Declared after the server it refers to, so it would also be destroyed first if the members
  // were left to the default order.
  std::unique_ptr<test::LoopThread> loop;
};

// Following needs both the maker that enables it and the UDP metering option. The second row lacks
// the option and the third lacks the enabling maker.
TEST(BroadcastAddressNotifierTest, FollowsOnlyWhenEnabledAndUDPMeteringIsOn) {
  struct Row {
    const char* name;
    uint32_t options;
    MixerSessionMaker maker;
    bool follows;
  };
  const Row rows[] = {
      {"MixerDaemonWithUDPMetering", kHostMixerSessionOptions, &MakeMeteringMixer, true},
      {"MixerDaemonWithNoUDPBroadcast", kWithoutUDPMetering, &MakeMeteringMixer, false},
      {"HostDaemonNeverFollows", kHostMixerSessionOptions, &mixtest::MakeTableMixer, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MeteringServer harness(row.options, row.maker);
    ASSERT_TRUE(harness.loop->RunOnLoop([&] {
      TableMixerSession* mixer = harness.Mixer();
      // A failed ASSERT inside the lambda leaves just the lambda, not the test, so the remaining
      // rows still run.
      ASSERT_NE(mixer, nullptr);
      EXPECT_EQ(mixer->HasBroadcastAddressNotifier(), row.follows);
      mixer->Change(MeteringBroadcastAddress(), ControlPointValue("192.168.1.255"));
      EXPECT_EQ(mixer->GetLocalGateway().GetMeteringKey(), row.follows ? 0xC0A801FFu : 0u);
      EXPECT_EQ(harness.MeteringSessions(), row.follows ? 1u : 0u);
    }));
  }
}

// Each row first sets a valid address, so that there is an open session to close, and then
// replaces it with a value that gives no address: empty text, a host name or a number.
TEST(BroadcastAddressNotifierTest, AnAddressThatDoesNotParseSwitchesMeteringOffAndClosesTheSocket) {
  struct Row {
    const char* name;
    ControlPointValue value;
  };
  const Row rows[] = {
      {"EmptyText", ControlPointValue("")},
      {"NotAnAddress", ControlPointValue("frame.local")},
      {"NotText", ControlPointValue(int32_t(5))},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MeteringServer harness(kHostMixerSessionOptions, &MakeMeteringMixer);
    ASSERT_TRUE(harness.loop->RunOnLoop([&] {
      harness.Mixer()->Change(MeteringBroadcastAddress(), ControlPointValue("192.168.1.255"));
      // Without this check the later wait for zero sessions could succeed although none was ever
      // opened.
      ASSERT_EQ(harness.MeteringSessions(), 1u);
      harness.Mixer()->Change(MeteringBroadcastAddress(), row.value);
      // The key is cleared within the same call to Change(). The session count is not checked
      // here, because the session may still be in the table until the pass ends.
      EXPECT_EQ(harness.Mixer()->GetLocalGateway().GetMeteringKey(), 0u);
    }));
    // The metering session ends with the last holder of its socket, at the end of a pass.
    EXPECT_TRUE(harness.loop->WaitOnLoop([&] { return harness.MeteringSessions() == 0; }));
  }
}

// The frame's address correction writes "address:netmask"; the address part counts.
TEST(BroadcastAddressNotifierTest, TheCorrectedAddressWithItsNetmaskSelectsTheAddress) {
  MeteringServer harness(kHostMixerSessionOptions, &MakeMeteringMixer);
  ASSERT_TRUE(harness.loop->RunOnLoop([&] {
    harness.Mixer()->Change(MeteringBroadcastAddress(), ControlPointValue("10.1.2.255:255.255.255.0"));
    EXPECT_EQ(harness.Mixer()->GetLocalGateway().GetMeteringKey(), 0x0A0102FFu);
    EXPECT_EQ(harness.MeteringSessions(), 1u);
  }));
}

TEST(BroadcastAddressNotifierTest, OtherAddressesLeaveMeteringAlone) {
  MeteringServer harness(kHostMixerSessionOptions, &MakeMeteringMixer);
  ASSERT_TRUE(harness.loop->RunOnLoop([&] {
    TableMixerSession* mixer = harness.Mixer();
    // The same components under another parent: not the broadcast address.
    const ControlPointAddress other(component::kSystem, component::kLowLevel, component::kMeter, component::kServer, 1);
    // The value is a valid broadcast address on purpose: a zero key then shows that the control
    // point address was rejected and not the text.
    mixer->Change(other, ControlPointValue("192.168.1.255"));
    EXPECT_EQ(mixer->GetLocalGateway().GetMeteringKey(), 0u);
    EXPECT_EQ(harness.MeteringSessions(), 0u);
  }));
}

}  // namespace
}  // namespace msgkit
