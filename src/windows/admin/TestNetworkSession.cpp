// TestNetworkSession.cpp — floods a server's OSC port with "/ping" datagrams and counts the "/pong" replies.
#include "windows/admin/TestNetworkSession.h"

#include "msgkit/dataio/UDPSocketDataIO.h"
#include "msgkit/message/Message.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/OutOfMemory.h"

#include <algorithm>
#include <cstring>

namespace msgkit {

namespace {

constexpr uint8_t kPingHeader[12] = {'/', 'p', 'i', 'n', 'g', 0, 0, 0, ',', 'b', 0, 0};
constexpr uint8_t kPongHeader[12] = {'/', 'p', 'o', 'n', 'g', 0, 0, 0, ',', 'b', 0, 0};
constexpr uint32_t kFillerOffset = 20;

enum NetTestIndex : uint32_t {
  kSpan = 0, kLoss = 1, kSent = 2, kGood = 3, kLost = 4, kCorrupted = 5, kReordered = 6, kBytesSent = 7, kBytesReceived = 8,
};

void PutBig32(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value >> 24);
  at[1] = static_cast<uint8_t>(value >> 16);
  at[2] = static_cast<uint8_t>(value >> 8);
  at[3] = static_cast<uint8_t>(value);
}

uint32_t GetBig32(const uint8_t* at) {
  return (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | uint32_t{at[3]};
}

}  // namespace

void NetTestCounters::Add(const NetTestCounters& other) {
  for (size_t i = 0; i < values.size(); ++i) values[i] += other.values[i];
}

void NetTestCounters::Subtract(const NetTestCounters& other) {
  for (size_t i = 0; i < values.size(); ++i) values[i] -= other.values[i];
}

TestNetworkSession::TestNetworkSession(uint32_t targetAddress, uint16_t targetPort, uint32_t packetBytes,
                                       uint32_t packetsPerSecond)
    : targetAddress_(targetAddress),
      targetPort_(targetPort),
      sendIntervalMicros_(1'000'000 / std::max<uint32_t>(packetsPerSecond, 1)),
      packetBytes_(std::clamp<uint32_t>(packetBytes / 32 * 32, 32, kNetTestMaxPacketBytes)) {
  if (sendIntervalMicros_ == 0) sendIntervalMicros_ = 1;
  FillPacket();
}

void TestNetworkSession::FillPacket() {
  for (uint32_t i = 0; i < packet_.size(); ++i) packet_[i] = static_cast<uint8_t>(i % 256);
  std::memcpy(packet_.data(), kPingHeader, sizeof(kPingHeader));
  PutBig32(&packet_[12], packetBytes_ - 16);
  PutBig32(&packet_[16], 0);
}

int32_t TestNetworkSession::OnAttachedToServer() {
  if (ThreadWorkerSession::OnAttachedToServer() != 0) return -1;
  FillPacket();
  testStartMicros_ = CurrentRunTimeMicros();
  current_ = NetTestCounters();
  current_.values[kSpan] = testStartMicros_;
  nextSendMicros_ = testStartMicros_ + sendIntervalMicros_;
  return 0;
}

DataIO* TestNetworkSession::CreateDefaultDataIO(int32_t socket) {
  auto* dataIO = NewObject<UDPSocketDataIO>(socket, false);
  if (dataIO == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  return dataIO;
}

bool TestNetworkSession::HasPendingOutput() const { return CurrentRunTimeMicros() >= nextSendMicros_; }

int32_t TestNetworkSession::WriteToGateway(uint32_t /*maxBytes*/) {
  const int32_t socket = SocketDescriptor();
  if (socket < 0) return -1;
  const uint64_t now = CurrentRunTimeMicros();
  const uint64_t due = (now - testStartMicros_) / sendIntervalMicros_;
  int64_t total = 0;
  while (pingsAttempted_ < due) {
    ++pingsAttempted_;
    PutBig32(&packet_[12], packetBytes_ - 16);
    PutBig32(&packet_[16], static_cast<uint32_t>(pingsAttempted_));
    const int32_t sent = SendUDPData(socket, packet_.data(), packetBytes_, false, targetAddress_, targetPort_);
    if (sent == static_cast<int32_t>(packetBytes_)) ++current_.values[kSent];
    if (sent > 0) {
      current_.values[kBytesSent] += static_cast<uint32_t>(sent);
      total += sent;
    }
  }
  nextSendMicros_ = now + sendIntervalMicros_;
  MarkPulseTimeStale();
  return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
}

int32_t TestNetworkSession::ReadFromGateway(AbstractGatewayMessageReceiver& /*receiver*/, uint32_t maxBytes) {
  const int32_t socket = SocketDescriptor();
  if (socket < 0) return -1;
  uint64_t taken = 0;
  while (taken < maxBytes) {
    const int32_t got = ReceiveUDPData(socket, receiveBuffer_.data(), receiveBuffer_.size(), false);
    if (got < 0) return -1;
    if (got == 0) break;
    taken += static_cast<uint32_t>(got);
    TakeReply(receiveBuffer_.data(), static_cast<uint32_t>(got));
  }
  return static_cast<int32_t>(std::min<uint64_t>(taken, INT32_MAX));
}

void TestNetworkSession::TakeReply(const uint8_t* bytes, uint32_t length) {
  // The mixer daemon follows a pinger's first /pong with a "/got" notice (no subscriptions
  // here): that is no answer to a ping, damaged or not.
  if (length >= 8 && std::memcmp(bytes, "/got\0\0\0\0", 8) == 0) return;
  current_.values[kBytesReceived] += length;
  if (length != packetBytes_ || std::memcmp(bytes, kPongHeader, sizeof(kPongHeader)) != 0 ||
      uint64_t{GetBig32(bytes + 12)} + 16 != length) {
    ++current_.values[kCorrupted];
    return;
  }
  const uint32_t sequence = GetBig32(bytes + 16);
  if (sequence > highestSequence_) {
    const uint64_t gap = sequence - highestSequence_ - 1;
    current_.values[kLost] += gap;
    outstandingLost_ += gap;
    highestSequence_ = sequence;
  } else {
    // A late (or repeated) reply: its gap was counted lost, so take it back once.
    ++current_.values[kReordered];
    if (outstandingLost_ > 0) {
      --outstandingLost_;
      --current_.values[kLost];
    }
  }
  if (std::memcmp(bytes + kFillerOffset, packet_.data() + kFillerOffset, length - kFillerOffset) == 0) {
    ++current_.values[kGood];
  } else {
    ++current_.values[kCorrupted];
  }
}

NetTestCounters TestNetworkSession::ComputeRates(const NetTestCounters& sum, uint64_t spanMicros) {
  const uint64_t span = std::max<uint64_t>(spanMicros, 1);
  NetTestCounters out;
  out.values[kSpan] = spanMicros;
  for (uint32_t i = kSent; i <= kBytesReceived; ++i) {
    const uint64_t value = sum.values[i] > INT64_MAX ? 0 : sum.values[i];
    const unsigned __int128 scaled = static_cast<unsigned __int128>(value) * 1'000'000 / span;
    out.values[i] = scaled > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(scaled);
  }
  const uint64_t sent = std::min<uint64_t>(sum.values[kSent], INT64_MAX);
  const uint64_t good = std::min<uint64_t>(sum.values[kGood], INT64_MAX);
  if (sent == 0 && good == 0) {
    out.values[kLoss] = 0;
  } else {
    const unsigned __int128 part = static_cast<unsigned __int128>(good) * 10'000 / std::max(sent, good);
    out.values[kLoss] = 10'000 - static_cast<uint64_t>(part);
  }
  return out;
}

uint64_t TestNetworkSession::NextPulseTime(uint64_t /*nowMicros*/, uint64_t /*previousResultMicros*/) {
  return std::min(nextSendMicros_, nextStatsMicros_);
}

void TestNetworkSession::OnPulse(uint64_t nowMicros, uint64_t /*scheduledMicros*/) {
  if (nowMicros >= nextSendMicros_) RequestIOCheck();
  if (nowMicros < nextStatsMicros_) return;
  if (history_.AppendItem(current_) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return;
  }
  while (history_.HasItems() && history_.Head().values[kSpan] + kNetTestWindowMicros < nowMicros) {
    NetTestCounters oldest;
    (void)history_.RemoveHeadItem(oldest);  // the queue has an item
    runningSum_.Subtract(oldest);
  }
  runningSum_.Add(current_);
  cumulativeSum_.Add(current_);
  // The start times summed in slot 0 mean nothing; the spans below come from the history.
  const uint64_t runningSpan = history_.HasItems()
                                   ? history_.Tail().values[kSpan] - history_.Head().values[kSpan] + kNetTestStatsPeriodMicros
                                   : kNetTestStatsPeriodMicros;
  ReportStats(kNetTestRunningAverage, ComputeRates(runningSum_, runningSpan));
  if (nowMicros > testStartMicros_) {
    ReportStats(kNetTestCumulativeAverage, ComputeRates(cumulativeSum_, nowMicros - testStartMicros_));
  }
  NetTestCounters totals = ComputeRates(cumulativeSum_, kNetTestWindowMicros);
  totals.values[kSpan] = nowMicros - testStartMicros_;
  ReportStats(kNetTestTotals, totals);
  nextStatsMicros_ = nowMicros + kNetTestStatsPeriodMicros;
  current_ = NetTestCounters();
  current_.values[kSpan] = nowMicros;
}

void TestNetworkSession::ReportStats(uint32_t what, const NetTestCounters& stats) {
  MessageRef msg = ObtainMessageFromPool(what);
  if (!msg) return;  // logged by the pool
  for (uint64_t value : stats.values) {
    if (msg->AppendInt64("stats", static_cast<int64_t>(value)) != 0) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return;
    }
  }
  MessageReceivedFromGateway(msg, nullptr);
}

}  // namespace msgkit
