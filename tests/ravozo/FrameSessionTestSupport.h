// FrameSessionTestSupport.h — a frame session in a real server, the far end of its link held by the test as the hub, on a settable clock.
#pragma once

#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "platform/UniqueDescriptor.h"
#include "ravozo/SysexZeb9MixerSession.h"
#include "support/LogCapture.h"
#include "zebtcpcomd/FrameLinkTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace frame_session_test {

using frame_link_test::Bytes;
using frame_link_test::Frame;
using frame_link_test::Hex;
using frame_link_test::StartsWith;

/// Where the test clock starts (µs); far from 0, which the session reads as "at once".
constexpr uint64_t kClockStartMicros = 1'000'000'000;

/// A status report of `source` (class 0x00, to the mixer daemon, command 0x21) with
/// `numWords` 14-bit words, all 0 but word 15, the boot ID.
inline Bytes StatusReport(uint8_t source, uint16_t bootId, size_t numWords = 16) {
  Bytes payload{0x1F, 0x7E, 0x00, 0x3E, source, 0x21};
  for (size_t i = 0; i < numWords; ++i) {
    const uint16_t word = i == 15 ? bootId : 0;
    payload.push_back(uint8_t(word & 0x7F));
    payload.push_back(uint8_t((word >> 7) & 0x7F));
  }
  return payload;
}

/// A configuration receipt of DSP `source` (class 0x31, command 0x38): counter, value.
inline Bytes ConfigReceipt(uint8_t source, uint32_t counter, uint32_t value) {
  Bytes payload{0x1F, 0x7E, 0x31, 0x3E, source, 0x38};
  for (uint32_t word : {counter, value}) {
    for (int i = 0; i < 5; ++i) payload.push_back(uint8_t((word >> (7 * i)) & 0x7F));
  }
  return payload;
}

/// One SysexZeb9MixerSession attached to a real ReflectServer over one end of a socket
/// pair; the test holds the other end as the frame link hub. Nothing runs on its own:
/// the test thread moves bytes (Pump) and time (AdvanceBy / AdvanceTo run every pulse
/// that falls due on the way, at its scheduled time, as the server loop would). Frames
/// are sysex payloads as SysexAssembler gives them: 1F 7E … without F0, checksum and F7
/// (the checksum is checked; compare whole sysexes with Frame(payload)).
class FrameSessionTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (session_ != nullptr) session_->SetFrameClock(nullptr, nullptr);
    server_.Cleanup();
    EXPECT_EQ(assembler_.BadChecksums(), 0);
  }

  /// Creates the session with `options` (scripts run through `programPath`), attaches it
  /// (registration included) and pumps.
  void Start(uint32_t options = msgkit::kRavozoFlagAutoConfig, const char* programPath = "ravozo") {
    ref_.SetItem(msgkit::NewObject<msgkit::SysexZeb9MixerSession>(msgkit::String(), msgkit::String(programPath),
                                                                  options, nullptr, 14002, 14001, 0, 0));
    session_ = dynamic_cast<msgkit::SysexZeb9MixerSession*>(ref_.GetItem());
    ASSERT_NE(session_, nullptr);
    session_->SetFrameClock(&ClockOf, this);
    int fds[2] = {-1, -1};
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    hub_.Reset(fds[1]);
    (void)fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    ASSERT_EQ(server_.AddSessionWithSocket(ref_, fds[0]), 0);
    Pump();
  }

  /// Lets the session read what the hub wrote and write what it queued, and collects
  /// what reaches the hub, until nothing moves.
  void Pump() {
    for (int round = 0; round < 10000; ++round) {
      bool moved = ReadHub();
      if (session_ == nullptr || !session_->IsAttachedToServer() || !session_->GetGateway()) return;
      session_->GetGateway()->SetCycleStartTime(msgkit::CurrentRunTimeMicros());
      if (session_->ReadFromGateway(*session_, 0xFFFFFFFF) > 0) moved = true;
      session_->GetGateway()->SetCycleStartTime(msgkit::CurrentRunTimeMicros());
      if (session_->WriteToGateway(0xFFFFFFFF) > 0) moved = true;
      if (ReadHub()) moved = true;
      if (!moved && !session_->HasPendingOutput()) return;
    }
    ADD_FAILURE() << "the frame session never went quiet";
  }

  /// The hub writes one frame sysex (`payload` from 1F on; checksum added); pumps.
  void HubSends(const Bytes& payload) {
    const Bytes bytes = Frame(payload);
    ASSERT_EQ(send(hub_.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    Pump();
  }

  /// Moves the clock to `targetMicros`, running each pulse that falls due on the way.
  void AdvanceTo(uint64_t targetMicros) {
    for (int i = 0; i < 1'000'000; ++i) {
      const uint64_t next = session_->NextPulseTime(nowMicros_, msgkit::SysexZeb9MixerSession::kNeverMicros);
      if (next > targetMicros) break;
      if (next > nowMicros_) nowMicros_ = next;
      session_->OnPulse(nowMicros_, next);
      Pump();
    }
    if (targetMicros > nowMicros_) nowMicros_ = targetMicros;
    Pump();
  }
  void AdvanceBy(uint64_t micros) { AdvanceTo(nowMicros_ + micros); }

  /// Every frame the hub has received since the last call, in order.
  std::vector<Bytes> TakeFrames() {
    Pump();
    std::vector<Bytes> frames;
    frames.swap(frames_);
    return frames;
  }
  /// The frames taken now that start with `prefix`.
  std::vector<Bytes> TakeFramesStartingWith(const Bytes& prefix) {
    std::vector<Bytes> matching;
    for (Bytes& frame : TakeFrames()) {
      if (StartsWith(frame, prefix)) matching.push_back(std::move(frame));
    }
    return matching;
  }

  /// How many captured log lines contain `text`.
  [[nodiscard]] int CountLog(const std::string& text) const {
    int n = 0;
    for (const std::string& line : log_.lines) n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
  }
  void ClearLog() { log_.lines.clear(); }

  static uint64_t ClockOf(void* context) { return static_cast<FrameSessionTest*>(context)->nowMicros_; }

  msgkit_test::LogCapture log_{msgkit::kLogTrace};
  msgkit::ReflectServer server_;
  msgkit::AbstractReflectSessionRef ref_;
  msgkit::SysexZeb9MixerSession* session_ = nullptr;  // ref_'s object
  uint64_t nowMicros_ = kClockStartMicros;

 private:
  // True when any byte arrived.
  bool ReadHub() {
    bool any = false;
    uint8_t chunk[4096];
    while (hub_.Get() >= 0) {
      const ssize_t got = read(hub_.Get(), chunk, sizeof(chunk));
      if (got <= 0) break;
      any = true;
      for (ssize_t i = 0; i < got; ++i) {
        Bytes frame;
        if (assembler_.Take(chunk[i], &frame)) frames_.push_back(std::move(frame));
      }
    }
    return any;
  }

  platform::UniqueDescriptor hub_;
  frame_link_test::SysexAssembler assembler_;
  std::vector<Bytes> frames_;
};

}  // namespace frame_session_test
