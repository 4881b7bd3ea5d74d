// TestNetworkSession.h — floods a server's OSC port with "/ping" datagrams and counts the "/pong" replies.
#pragma once

#include "msgkit/reflector/ThreadWorkerSession.h"
#include "msgkit/util/Queue.h"

#include <array>
#include <cstdint>

namespace msgkit {

/// Nine counters, in the order of the statistics message and the display: start time (or
/// span), loss in 1/100 percent, pings sent, good replies, lost, corrupted, reordered,
/// bytes sent, bytes received. Sums and differences wrap, so a count taken back in a
/// later interval still sums right.
struct NetTestCounters {
  std::array<uint64_t, 9> values{};

  void Add(const NetTestCounters& other);
  void Subtract(const NetTestCounters& other);
};

/// What-codes of the statistics messages; each carries the nine values as "stats".
constexpr uint32_t kNetTestRunningAverage = 1234;
constexpr uint32_t kNetTestCumulativeAverage = 1235;
constexpr uint32_t kNetTestTotals = 1236;
constexpr uint32_t kNetTestMaxPacketBytes = 992;
constexpr uint64_t kNetTestStatsPeriodMicros = 200'000;
constexpr uint64_t kNetTestWindowMicros = 1'000'000;

/// One network test on a bound, non-blocking UDP socket handed over by the owner: sends
/// pings at a steady average rate (overdue pings at once), checks each reply, and reports
/// the three statistics every 200 ms to the owner as received messages. A late reply
/// counts as reordered and is taken back from the lost count its gap caused; the highest
/// number seen never goes back. Loop thread only once attached.
class TestNetworkSession : public ThreadWorkerSession {
 public:
  /// `packetBytes` is rounded down to a multiple of 32 within 32..992; a rate of 0 counts as 1.
  TestNetworkSession(uint32_t targetAddress, uint16_t targetPort, uint32_t packetBytes, uint32_t packetsPerSecond);

  [[nodiscard]] int32_t OnAttachedToServer() override;
  [[nodiscard]] bool HasPendingOutput() const override;
  /// Receives datagrams within `maxBytes`; -1 on a receive error (the session ends).
  [[nodiscard]] int32_t ReadFromGateway(AbstractGatewayMessageReceiver& receiver, uint32_t maxBytes) override;
  /// Sends every ping due by now; the bytes sent.
  [[nodiscard]] int32_t WriteToGateway(uint32_t maxBytes) override;
  [[nodiscard]] DataIO* CreateDefaultDataIO(int32_t socket) override;
  [[nodiscard]] const char* TypeName() const override { return "TestNetwork"; }
  [[nodiscard]] uint64_t NextPulseTime(uint64_t nowMicros, uint64_t previousResultMicros) override;
  void OnPulse(uint64_t nowMicros, uint64_t scheduledMicros) override;

  /// Counts one received datagram into the current interval; the server's "/got" notices
  /// are left out.
  void TakeReply(const uint8_t* bytes, uint32_t length);
  /// The statistics of `sum` over `spanMicros` (span 0 counts as 1 µs); a count that a
  /// take-back left below zero reads 0.
  [[nodiscard]] static NetTestCounters ComputeRates(const NetTestCounters& sum, uint64_t spanMicros);

  [[nodiscard]] const NetTestCounters& GetCurrentInterval() const { return current_; }
  [[nodiscard]] const uint8_t* GetPacketBuffer() const { return packet_.data(); }
  [[nodiscard]] uint32_t GetPacketSize() const { return packetBytes_; }
  [[nodiscard]] uint64_t GetSendIntervalMicros() const { return sendIntervalMicros_; }

 private:
  void FillPacket();
  void ReportStats(uint32_t what, const NetTestCounters& stats);

  uint32_t targetAddress_;
  uint16_t targetPort_;
  std::array<uint8_t, kNetTestMaxPacketBytes> packet_{};
  std::array<uint8_t, kNetTestMaxPacketBytes> receiveBuffer_{};
  Queue<NetTestCounters> history_;
  NetTestCounters runningSum_;
  NetTestCounters cumulativeSum_;
  NetTestCounters current_;
  uint64_t nextStatsMicros_ = 0;
  uint64_t nextSendMicros_ = 0;
  uint64_t sendIntervalMicros_;
  uint64_t testStartMicros_ = 0;
  uint64_t pingsAttempted_ = 0;
  uint32_t highestSequence_ = 0;
  uint64_t outstandingLost_ = 0;  // gaps counted lost and not yet filled by a late reply
  uint32_t packetBytes_;
};

}  // namespace msgkit
