// OSCMappedMethodBench.cpp — CPU per OSC message to a frame-mapped method beside a plain one-address /set (goal: ≤ 2×).
//
// One thread drives the daemon's OSC UDP session beside a frame session (its hub end is
// read and dropped) as the loop would: read the datagram, run the due pulses (range
// commands apply their values there), write the bundles back, let the frame session
// send. Mapped: 64 clients, each with /foo mapped at positions 0-15 to Input Level
// 16c+1 … 16c+16 (floats, range 0:1); every message carries 16 new floats from the next
// client in turn, and every change goes back to that client in a bundle. Plain: one
// client sends "/set" with one Input Level address blob and one float, or the text
// "Input Level 1-16" and 16 floats. The argument (1 or 16) is the values per message
// on both sides (mapped: 1 or 16 positions per client); cpu time per iteration (one
// message) compares the two.
#include "controlpoints/FrameAddressProtocolTranslator.h"
#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "ravozo/OSCUDPSession.h"
#include "ravozo/SysexZeb9MixerSession.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace msgkit;

constexpr int kClients = 64;

void Drain(int fd) {
  uint8_t sink[65536];
  while (recv(fd, sink, sizeof(sink), MSG_DONTWAIT) > 0) {
  }
}

void PadString(std::vector<uint8_t>& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
  while (out.size() % 4 != 0) out.push_back(0);
}

void PutFloat(std::vector<uint8_t>& out, float value) {
  uint32_t bits = 0;
  memcpy(&bits, &value, 4);
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(bits >> shift));
}

class Rig {
 public:
  Rig() {
    SetAddressProtocolTranslator(&translator_);
    int fds[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return;
    hub_ = fds[1];
    (void)fcntl(hub_, F_SETFL, fcntl(hub_, F_GETFL) | O_NONBLOCK);
    frame_.SetItem(new SysexZeb9MixerSession(String(), String("ravozo"), 0, nullptr, 14002, 14001, 0, 0));
    if (server_.AddSessionWithSocket(frame_, fds[0]) != 0) return;
    const int32_t socket = OpenUDPSocket();
    if (socket < 0 || BindDatagramSocket(socket, 0, &port_, INADDR_LOOPBACK) != 0) return;
    (void)SetSocketBlocking(socket, false);
    osc_ = new OSCUDPSession();
    oscRef_.SetItem(osc_);
    ok_ = server_.AddSessionWithSocket(oscRef_, socket) == 0;
  }
  ~Rig() {
    for (int fd : clients_) close(fd);
    server_.Cleanup();
    if (hub_ >= 0) close(hub_);
    SetAddressProtocolTranslator(nullptr);
  }
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  [[nodiscard]] bool Ok() const { return ok_; }
  OSCUDPSession& Osc() { return *osc_; }

  /// A bound loopback client socket; its port.
  uint16_t AddClient() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(local);
    (void)bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local));
    (void)getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    clients_.push_back(fd);
    return ntohs(local.sin_port);
  }
  /// Client `i` sends `packet`; the loop serves it to the end.
  void Exchange(size_t i, const std::vector<uint8_t>& packet) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port_);
    (void)sendto(clients_[i], packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    Serve(*osc_);
    uint64_t earliest = NeverTime;
    const uint64_t now = CurrentRunTimeMicros();
    (void)osc_->RecomputePulseTimes(now, &earliest);
    if (earliest <= now) osc_->RunDuePulses(now);
    Serve(*osc_);
    Serve(*frame_);
    Drain(clients_[i]);
    Drain(hub_);
  }

 private:
  static void Serve(AbstractReflectSession& session) {
    for (int round = 0; round < 64; ++round) {
      session.GetGateway()->SetCycleStartTime(CurrentRunTimeMicros());
      const int32_t in = session.ReadFromGateway(session, 0xFFFFFFFF);
      const int32_t out = session.HasPendingOutput() ? session.WriteToGateway(0xFFFFFFFF) : 0;
      if (in <= 0 && out <= 0) return;
    }
  }

  const Zeb9AddressProtocolTranslator translator_;
  ReflectServer server_;
  AbstractReflectSessionRef frame_;
  AbstractReflectSessionRef oscRef_;
  OSCUDPSession* osc_ = nullptr;
  int hub_ = -1;
  uint16_t port_ = 0;
  std::vector<int> clients_;
  bool ok_ = false;
};

void BM_OSCMapped_Message(benchmark::State& state) {
  const auto kCommandsPerClient = int(state.range(0));
  Rig rig;
  if (!rig.Ok()) {
    state.SkipWithError("no rig");
    return;
  }
  for (int c = 0; c < kClients; ++c) {
    const uint16_t port = rig.AddClient();
    const std::string control =
        "Input Level " + std::to_string(c * kCommandsPerClient + 1) + "-" + std::to_string((c + 1) * kCommandsPerClient);
    if (rig.Osc().MapRangeControl(0x7F000001u, port, String("foo"), String(control.c_str()), String("0:1"), 0, 0,
                                  String(), 0, 0, 2) != 0) {
      state.SkipWithError("mapping refused");
      return;
    }
  }
  std::vector<uint8_t> packet;
  PadString(packet, "/foo");
  PadString(packet, "," + std::string(kCommandsPerClient, 'f'));
  const size_t valuesAt = packet.size();
  for (int i = 0; i < kCommandsPerClient; ++i) PutFloat(packet, 0.0f);
  uint64_t n = 0;
  for (auto _ : state) {
    packet.resize(valuesAt);
    for (int i = 0; i < kCommandsPerClient; ++i) PutFloat(packet, float((n + uint64_t(i)) % 100) / 100.0f);
    rig.Exchange(n % kClients, packet);
    ++n;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_OSCPlain_Set(benchmark::State& state) {
  const auto kValues = int(state.range(0));
  Rig rig;
  if (!rig.Ok()) {
    state.SkipWithError("no rig");
    return;
  }
  (void)rig.AddClient();
  std::vector<uint8_t> packet;
  PadString(packet, "/set");
  if (kValues == 1) {
    PadString(packet, ",bf");
    for (uint8_t b : {0, 0, 0, 6, 0xFF, 0x8E, 0xFF, 0xA2, 0, 4, 0, 0}) packet.push_back(b);  // Input Level 5
  } else {
    PadString(packet, ",s" + std::string(size_t(kValues), 'f'));
    PadString(packet, "Input Level 1-" + std::to_string(kValues));
  }
  const size_t valueAt = packet.size();
  uint64_t n = 0;
  for (auto _ : state) {
    packet.resize(valueAt);
    for (int i = 0; i < kValues; ++i) PutFloat(packet, float((n + uint64_t(i)) % 100) / 100.0f);
    rig.Exchange(0, packet);
    ++n;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}

}  // namespace

// The argument is the number of values per message on both sides.
BENCHMARK(BM_OSCMapped_Message)->Arg(1)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OSCPlain_Set)->Arg(1)->Arg(16)->Unit(benchmark::kMicrosecond);
