// MeteringUDPSocketObjectTest.cpp — the metering socket on loopback: binding, admission and datagrams from a Python peer.
#include "automation/MeteringUDPSocketObject.h"

#include "automation/BasicControlPointValueUpdateGateway.h"
#include "automation/GatewayTestSupport.h"
#include "automation/UDPBroadcastUpdateGateway.h"
#include "msgkit/util/NetworkUtilityFunctions.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using gwtest::Addresses;
using gwtest::L;
using gwtest::M;
using gwtest::RecordingGateway;
using gwtest::RecordingSubscriber;
using Strings = std::vector<std::string>;

constexpr uint32_t kLoopbackNet = 0x7F000000;

// A loopback metering source whose port nobody holds: the port is probed without
// address reuse, which fails while any other socket (reusing or not) is bound there.
// The search starts at a place of this process's own, so that test programs running
// side by side rarely probe the same port at the same moment.
uint32_t FindFreeLoopbackKey() {
  const uint32_t start = uint32_t(getpid()) % 1023;
  for (uint32_t step = 0; step < 1023; ++step) {
    const uint32_t low = 1 + (start + step) % 1023;
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return 0;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(uint16_t(24000 + low));
    sa.sin_addr.s_addr = htonl(INADDR_ANY);
    const int rc = bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
    close(fd);
    if (rc == 0) return kLoopbackNet | 0x10000 | low;  // 127.1.x.y: a loopback source
  }
  return 0;
}

// Sends one datagram from 127.0.0.1 with Python's socket and struct: an outside peer
// writing the layout field by field.
void PythonSendsMeterDatagram(uint16_t port) {
  const std::string script =
      "import socket,struct,sys\n"
      "s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM)\n"
      "s.bind(('127.0.0.1',0))\n"
      "d=b'MT'+bytes([0,0,7,0])+struct.pack('<hhHHH',-114,-88,2,0,3)+bytes([0x70,0x7F,0x10])\n"
      "s.sendto(d,('127.0.0.1',int(sys.argv[1])))\n";
  const std::string command = std::string(SONAVO_PYTHON3) + " -c \"" + script + "\" " + std::to_string(port);
  ASSERT_EQ(std::system(command.c_str()), 0);
}

TEST(MeteringUDPSocketObjectTest, AdmitsSourceMixerAndLoopbackOnly) {
  struct Row {
    const char* sender;
    uint32_t address;
    bool admitted;
  };
  const Row rows[] = {
      {"the source itself", 0x0A000005, true},  {"the connected mixer", 0x0A000009, true},
      {"127.0.0.1", 0x7F000001, true},           {"127.1.2.3", 0x7F010203, true},
      {"another frame", 0x0A000006, false},      {"a broadcast address", 0xC0A801FF, false},
      {"an unreadable sender", 0, false},
  };
  const Ref<MeteringUDPSocketObject> object(
      NewObject<MeteringUDPSocketObject>(nullptr, 0x0A000005u, -1, 0x0A000009u, nullptr));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.sender);
    EXPECT_EQ(object->IsAdmittedSender(row.address), row.admitted);
  }
}

TEST(MeteringUDPSocketObjectTest, BindsMeteringPortOfSourceWithReuseAndWithoutBroadcast) {
  const uint32_t key = FindFreeLoopbackKey();
  ASSERT_NE(key, 0u);
  const platform::UniqueDescriptor fd(CreateMeteringUDPSocket(key));
  ASSERT_TRUE(fd.IsValid());
  sockaddr_in bound{};
  socklen_t length = sizeof(bound);
  ASSERT_EQ(getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&bound), &length), 0);
  EXPECT_EQ(ntohs(bound.sin_port), 24000 + (key & 0x3FF));
  EXPECT_EQ(ntohl(bound.sin_addr.s_addr), uint32_t(INADDR_ANY));
  int option = 0;
  socklen_t size = sizeof(option);
  ASSERT_EQ(getsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &option, &size), 0);
  EXPECT_NE(option, 0);
  ASSERT_EQ(getsockopt(fd.Get(), SOL_SOCKET, SO_BROADCAST, &option, &size), 0);
  EXPECT_EQ(option, 0);
  EXPECT_NE(fcntl(fd.Get(), F_GETFL) & O_NONBLOCK, 0);
}

// A basic gateway on a recording target, its meters moved to the UDP gateway of a
// loopback source whose socket the provider opened.
class MeteringOnLoopbackTest : public ::testing::Test {
 protected:
  MeteringOnLoopbackTest() {
    gateway_.GatewayConnected();
    key_ = FindFreeLoopbackKey();
  }
  ~MeteringOnLoopbackTest() override { ReleaseUnusedUDPBroadcastUpdateGateways(); }

  // Reads the provider's sockets until `done` holds or ten seconds pass.
  template <class Condition>
  bool ReadUntil(Condition done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      MeteringUDPSocketObject* object = provider_.FindSocketObject(key_);
      if (object == nullptr) return false;
      pollfd p{object->GetSocket(), POLLIN, 0};
      if (poll(&p, 1, 100) > 0) (void)provider_.ReadAllDatagrams();
    }
    return done();
  }

  MeteringUDPSocketProvider provider_;
  RecordingGateway target_;
  BasicControlPointValueUpdateGateway gateway_{nullptr, target_.AsRef()};
  uint32_t key_ = 0;
};

TEST_F(MeteringOnLoopbackTest, DatagramsFromPeerUpdateMeterSubscribersOnly) {
  ASSERT_NE(key_, 0u);
  RecordingSubscriber widget(&gateway_, true);
  ASSERT_EQ(gateway_.AddMixerSubscription(Addresses{L(1), M(3)}, &widget), 0);
  target_.Clear();

  (void)gateway_.SetUDPMeteringAddress(key_, &provider_);
  EXPECT_EQ(gateway_.GetMeteringKey(), key_);
  ASSERT_EQ(target_.CallsOf("Remove").size(), 1u);
  EXPECT_EQ(target_.CallsOf("Remove")[0].addresses, Strings{"M3"});
  ASSERT_EQ(provider_.GetNumSocketObjects(), 1u);
  widget.Clear();

  PythonSendsMeterDatagram(GetMeteringUDPPort(key_));
  ASSERT_TRUE(ReadUntil([&] { return !widget.events.empty(); }));
  EXPECT_EQ(widget.events[0], "M3=0.00");  // the L1 subscription hears nothing
  for (const std::string& event : widget.events) EXPECT_NE(event.substr(0, 2), "L1");

  target_.Clear();
  (void)gateway_.SetUDPMeteringAddress(0, &provider_);
  ASSERT_EQ(target_.CallsOf("Add").size(), 1u);
  EXPECT_EQ(target_.CallsOf("Add")[0].addresses, Strings{"M3"});
  EXPECT_EQ(provider_.GetNumSocketObjects(), 0u);  // the unused gateway went with its socket
}

}  // namespace
}  // namespace msgkit
