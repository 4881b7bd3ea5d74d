// ModuleTestSupport.h — a recording gateway master, a recording UDP gateway and hand-built module packets for the console tests.
#pragma once

#include "msgkit/dataio/TCPSocketDataIO.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "support/IUDPGateway.h"
#include "support/IUDPSubscriber.h"
#include "tkd/TKModuleIOGateway.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tkd_test {

using Bytes = std::vector<uint8_t>;

/// One record as the test writes it: code, control id, data.
struct Record {
  uint8_t code;
  uint16_t id;
  Bytes data;
};

/// A packet written by hand: header EF BE 01 00 + LE payload length, then the records.
inline Bytes RawPacket(const std::vector<Record>& records) {
  Bytes body;
  for (const Record& r : records) {
    body.push_back(r.code);
    body.push_back(uint8_t(r.data.size()));
    body.push_back(uint8_t(r.id & 0xFF));
    body.push_back(uint8_t(r.id >> 8));
    body.insert(body.end(), r.data.begin(), r.data.end());
  }
  Bytes packet{0xEF, 0xBE, 0x01, 0x00, uint8_t(body.size() & 0xFF), uint8_t(body.size() >> 8)};
  packet.insert(packet.end(), body.begin(), body.end());
  return packet;
}

/// What the gateway should build: the clock record 12 04 01 00 (clock bytes left 0,
/// compare through `WithoutClock`) with `sequence`, then `records`.
inline Bytes BuiltPacket(uint16_t sequence, const std::vector<Record>& records) {
  std::vector<Record> all{{18, 1, {0, 0, uint8_t(sequence & 0xFF), uint8_t(sequence >> 8)}}};
  all.insert(all.end(), records.begin(), records.end());
  return RawPacket(all);
}

/// The clock bytes (10-11) zeroed: the clock is the wall time, not known in advance.
inline Bytes WithoutClock(Bytes packet) {
  if (packet.size() >= 12) packet[10] = packet[11] = 0;
  return packet;
}

inline std::string Hex(const Bytes& bytes) {
  std::string out;
  char two[4];
  for (uint8_t b : bytes) {
    snprintf(two, sizeof(two), "%02x", b);
    out += two;
  }
  return out.empty() ? "-" : out;
}

/// Records every call the gateway makes on its master as a line of text.
class RecordingMaster : public msgkit::TKModuleIOGatewayMaster {
 public:
  void PrepareModuleOutput(bool force) override {
    ++prepares;
    (void)force;
  }
  bool HasModuleOutput() const override { return hasOutput; }
  void BeginModuleInput(bool viaUDP) override { events.push_back(viaUDP ? "begin udp" : "begin tcp"); }
  void ModuleCommandReceived(uint8_t command, uint16_t id, const uint8_t* data, uint8_t length) override {
    events.push_back("cmd " + std::to_string(command) + " " + std::to_string(id) + " " + Hex(Bytes(data, data + length)));
  }
  void EndModuleInput() override { events.push_back("end"); }
  void ModuleInputDone() override { events.push_back("done"); }

  std::vector<std::string> events;
  int prepares = 0;
  bool hasOutput = false;
};

/// The shared UDP socket as one module's gateway sees it: it keeps the registration and
/// counts output requests; the test pulls datagrams with `BuildUDPPacket` itself.
class RecordingUDPGateway : public msgkit::IUDPGateway {
 public:
  int32_t RegisterUDPSubscriber(msgkit::IUDPSubscriber* subscriber) override {
    subscriber->SetUDPGateway(this);
    registered = subscriber;
    return 0;
  }
  void UnregisterUDPSubscriber(msgkit::IUDPSubscriber* subscriber) override {
    subscriber->SetUDPGateway(nullptr);
    if (registered == subscriber) registered = nullptr;
  }
  int32_t RequestUDPOutput(msgkit::IUDPSubscriber*) override {
    ++requests;
    return 0;
  }

  msgkit::IUDPSubscriber* registered = nullptr;
  int requests = 0;
};

/// A gateway whose TCP stream is one end of a socket pair; the test holds the other.
class SocketPairStream {
 public:
  explicit SocketPairStream(msgkit::TKModuleIOGateway& gateway) {
    int32_t a = -1;
    EXPECT_EQ(msgkit::CreateConnectedSocketPair(&a, &peer_), 0);
    gateway.ReplaceDataIO(msgkit::DataIORef(new msgkit::TCPSocketDataIO(a, false)));
  }
  ~SocketPairStream() { msgkit::CloseSocketDescriptor(peer_); }
  SocketPairStream(const SocketPairStream&) = delete;
  SocketPairStream& operator=(const SocketPairStream&) = delete;

  bool Write(const Bytes& bytes) const {
    return msgkit::SendSocketData(peer_, bytes.data(), uint32_t(bytes.size()), true) == int32_t(bytes.size());
  }
  /// Everything waiting now (after the gateway wrote it: socket pairs deliver at once).
  Bytes ReadAvailable() const {
    Bytes out;
    uint8_t chunk[2048];
    for (;;) {
      const int32_t got = msgkit::ReceiveSocketData(peer_, chunk, sizeof(chunk), false);
      if (got <= 0) return out;
      out.insert(out.end(), chunk, chunk + got);
    }
  }
  void Close() {
    msgkit::CloseSocketDescriptor(peer_);
    peer_ = -1;
  }

 private:
  int32_t peer_ = -1;
};

/// Splits a stream of built packets at their length fields.
inline std::vector<Bytes> SplitPackets(const Bytes& stream) {
  std::vector<Bytes> out;
  size_t at = 0;
  while (stream.size() - at >= 6) {
    const size_t size = 6 + (stream[at + 4] | stream[at + 5] << 8);
    if (at + size > stream.size()) break;
    out.emplace_back(stream.begin() + long(at), stream.begin() + long(at + size));
    at += size;
  }
  return out;
}

}  // namespace tkd_test
