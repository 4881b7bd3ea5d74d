// OSCSessionTestSupport.h — OSC sessions beside a frame session in one server: packet builder, UDP and TCP peers, level-keeping log.
#pragma once

#include "controlpoints/ComponentCodes.h"
#include "msgkit/util/LogCallback.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "ravozo/FrameSessionTestSupport.h"
#include "ravozo/OSCTCPSession.h"
#include "osc/OSCTimeTag.h"
#include "ravozo/OSCUDPSession.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace osc_session_test {

using Bytes = std::vector<uint8_t>;

/// An OSC message written by hand from the OSC 1.0 rules: padded address, type tags and
/// big-endian arguments.
class Packet {
 public:
  explicit Packet(const std::string& address) { Pad(address); }
  Packet& I(int32_t value) {
    tags_ += 'i';
    Word(uint32_t(value));
    return *this;
  }
  Packet& F(float value) {
    tags_ += 'f';
    uint32_t bits = 0;
    memcpy(&bits, &value, 4);
    Word(bits);
    return *this;
  }
  Packet& S(const std::string& text) {
    tags_ += 's';
    std::string padded = text;
    padded.push_back('\0');
    while (padded.size() % 4 != 0) padded.push_back('\0');
    args_.insert(args_.end(), padded.begin(), padded.end());
    return *this;
  }
  /// An address blob: byte count, int16 components up to the last non-zero, padding.
  Packet& A(std::vector<int16_t> components) {
    tags_ += 'b';
    while (!components.empty() && components.back() == 0) components.pop_back();
    Word(uint32_t(components.size() * 2));
    for (int16_t c : components) {
      args_.push_back(uint8_t(uint16_t(c) >> 8));
      args_.push_back(uint8_t(c));
    }
    while (args_.size() % 4 != 0) args_.push_back(0);
    return *this;
  }
  /// Raw argument bytes with no tag of their own.
  Packet& Raw(size_t count) {
    args_.insert(args_.end(), count, 0);
    return *this;
  }
  [[nodiscard]] Bytes Build() const {
    Bytes out = address_;
    std::string tags = tags_;
    tags.push_back('\0');
    while (tags.size() % 4 != 0) tags.push_back('\0');
    out.insert(out.end(), tags.begin(), tags.end());
    out.insert(out.end(), args_.begin(), args_.end());
    return out;
  }

 private:
  void Pad(const std::string& text) {
    address_.assign(text.begin(), text.end());
    address_.push_back(0);
    while (address_.size() % 4 != 0) address_.push_back(0);
  }
  void Word(uint32_t w) {
    for (int shift = 24; shift >= 0; shift -= 8) args_.push_back(uint8_t(w >> shift));
  }
  Bytes address_;
  std::string tags_ = ",";
  Bytes args_;
};

/// A bundle of `elements` under `timeTag`.
inline Bytes Bundle(uint64_t timeTag, const std::vector<Bytes>& elements) {
  Bytes out{'#', 'b', 'u', 'n', 'd', 'l', 'e', 0};
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(uint8_t(timeTag >> shift));
  for (const Bytes& e : elements) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(e.size() >> shift));
    out.insert(out.end(), e.begin(), e.end());
  }
  return out;
}

/// Input Level n as address-blob components.
inline std::vector<int16_t> LevelBlob(int16_t n) { return {msgkit::component::kInput, msgkit::component::kLevel, n}; }

/// Keeps every logged line with its level while it lives.
class LevelLog : public msgkit::LogLineCallback {
 public:
  LevelLog() : ref_(this, false) { EXPECT_EQ(msgkit::RegisterLogCallback(ref_), 0); }
  ~LevelLog() override { (void)msgkit::UnregisterLogCallback(ref_); }
  void ReceiveLogLine(int64_t, int32_t level, const char* line) override { lines.emplace_back(level, line); }
  [[nodiscard]] int Count(const std::string& text) const {
    int n = 0;
    for (const auto& [level, line] : lines) n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
  }
  std::vector<std::pair<int32_t, std::string>> lines;

 private:
  msgkit::LogCallbackRef ref_;
};

/// A UDP peer on 127.0.0.1 (port 0); what it sends on loopback is in the session's
/// socket by the time sendto returns, so no test waits.
class UDPPeer {
 public:
  /// Bound to `address` (host order; any of 127.0.0.0/8 works on Linux) and a free port.
  explicit UDPPeer(uint32_t address = INADDR_LOOPBACK) {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(address);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof(local)), 0);
    socklen_t length = sizeof(local);
    EXPECT_EQ(getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length), 0);
    port_ = ntohs(local.sin_port);
  }
  ~UDPPeer() { close(fd_); }
  UDPPeer(const UDPPeer&) = delete;
  UDPPeer& operator=(const UDPPeer&) = delete;
  void SendTo(uint16_t port, const Bytes& bytes) const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    EXPECT_EQ(sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)),
              ssize_t(bytes.size()));
  }
  /// Every datagram waiting now.
  [[nodiscard]] std::vector<Bytes> Take() const {
    std::vector<Bytes> out;
    uint8_t buffer[65536];
    for (;;) {
      const ssize_t got = recv(fd_, buffer, sizeof(buffer), 0);
      if (got < 0) break;
      out.emplace_back(buffer, buffer + got);
    }
    return out;
  }
  [[nodiscard]] uint16_t Port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

/// Text of the OSC string at `at` in `packet`.
inline std::string StringAt(const Bytes& packet, size_t at) {
  std::string out;
  while (at < packet.size() && packet[at] != 0) out.push_back(char(packet[at++]));
  return out;
}

/// A frame session in a server with an OSC UDP session on 127.0.0.1 beside it; the test
/// moves every byte (PumpOSC) and the clocks.
class OSCSessionTest : public frame_session_test::FrameSessionTest {
 protected:
  void StartOSC(uint32_t options = msgkit::kRavozoFlagAutoConfig, const char* programPath = "ravozo") {
    ASSERT_NO_FATAL_FAILURE(Start(options, programPath));
    int32_t socket = msgkit::OpenUDPSocket();
    ASSERT_GE(socket, 0);
    uint16_t bound = 0;
    ASSERT_EQ(msgkit::BindDatagramSocket(socket, 0, &bound, INADDR_LOOPBACK), 0);
    ASSERT_EQ(msgkit::SetSocketBlocking(socket, false), 0);
    oscPort_ = bound;
    osc_ = msgkit::NewObject<msgkit::OSCUDPSession>();
    ASSERT_NE(osc_, nullptr);
    oscRef_.SetItem(osc_);
    tagNow_ = msgkit::OSCTimeTagNow();
    osc_->SetClocks(&RunClock, &TagClock);
    ASSERT_EQ(server_.AddSessionWithSocket(oscRef_, socket), 0);
    ASSERT_TRUE(osc_->IsAttachedToServer());
  }
  void TearDown() override {
    osc_ = nullptr;
    oscRef_ = msgkit::AbstractReflectSessionRef();
    FrameSessionTest::TearDown();
  }

  /// Reads and writes the OSC sessions and the frame session until nothing moves.
  void PumpOSC() {
    for (int round = 0; round < 1000; ++round) {
      bool moved = false;
      Pump();
      for (msgkit::OSCSession* s : Sessions()) {
        if (!s->IsAttachedToServer() || !s->AbstractReflectSession::GetGateway()) continue;
        s->AbstractReflectSession::GetGateway()->SetCycleStartTime(msgkit::CurrentRunTimeMicros());
        const int32_t in = s->ReadFromGateway(*s, 0xFFFFFFFF);
        s->AbstractReflectSession::GetGateway()->SetCycleStartTime(msgkit::CurrentRunTimeMicros());
        const int32_t out = s->HasPendingOutput() ? s->WriteToGateway(0xFFFFFFFF) : 0;
        lastRead_ = in;
        if (in > 0 || out > 0) moved = true;
        if (in < 0) return;
      }
      if (!moved) return;
    }
    ADD_FAILURE() << "the OSC sessions never went quiet";
  }
  virtual std::vector<msgkit::OSCSession*> Sessions() { return {osc_}; }

  /// Sends from `peer` to the UDP session, pumps, and returns what the peer got.
  std::vector<Bytes> Exchange(const UDPPeer& peer, const Bytes& packet) {
    peer.SendTo(oscPort_, packet);
    PumpOSC();
    return peer.Take();
  }
  /// Runs the UDP session's pulse at run time `nowMicros` (the frame session's pulses
  /// are not run).
  void OSCPulseAt(uint64_t nowMicros) {
    runMicros_ = nowMicros;
    osc_->OnPulse(nowMicros, nowMicros);
    PumpOSC();
  }

  static uint64_t RunClock() { return runMicros_; }
  static uint64_t TagClock() { return tagNow_; }

  static inline uint64_t runMicros_ = frame_session_test::kClockStartMicros;
  static inline uint64_t tagNow_ = 0;
  msgkit::OSCUDPSession* osc_ = nullptr;  // oscRef_'s object
  msgkit::AbstractReflectSessionRef oscRef_;
  uint16_t oscPort_ = 0;
  int32_t lastRead_ = 0;
  LevelLog levels_;
};

}  // namespace osc_session_test
