// RateLimitSessionIOPolicy.h — a byte-rate limiter shared by the sessions that install it.
#pragma once

#include "msgkit/reflector/AbstractSessionIOPolicy.h"

#include <cstdint>

namespace msgkit {

/// Lets all its holders together move about `maxRate` bytes per second. While the tally of
/// unpaid bytes is below half of `byteLimit` they may transfer, each getting an equal share
/// of what is left below `byteLimit`; once it reaches half, all pause until elapsed time has
/// paid the tally off, and the policy's pulse wakes the loop then. A rate of 0 blocks every
/// transfer for good. Loop thread only.
class RateLimitSessionIOPolicy : public AbstractSessionIOPolicy {
 public:
  RateLimitSessionIOPolicy(uint32_t maxRate, uint32_t byteLimit);

  uint64_t NextPulseTime(uint64_t nowMicros, uint64_t previousResultMicros) override;
  void OnPulse(uint64_t nowMicros, uint64_t scheduledMicros) override;

  void PolicyHolderAdded(PolicyHolder) override {}
  void PolicyHolderRemoved(PolicyHolder) override {}
  void BeginIO(uint64_t nowMicros) override;
  [[nodiscard]] bool OkayToTransfer(PolicyHolder holder) override;
  [[nodiscard]] uint32_t GetMaxTransferChunkSize(PolicyHolder holder) override;
  void BytesTransferred(PolicyHolder holder, uint32_t numBytes) override;
  void EndIO(uint64_t) override {}

  uint32_t MaxRate() const { return maxRate_; }
  uint32_t ByteLimit() const { return byteLimit_; }
  /// Bytes moved and not yet paid off by elapsed time.
  uint32_t TransferTally() const { return transferTally_; }

 private:
  void UpdateTransferTally(uint64_t nowMicros);

  uint32_t maxRate_;
  uint32_t byteLimit_;
  uint64_t lastTransferMicros_ = 0;  // 0 = no pass yet
  uint32_t transferTally_ = 0;
  uint32_t participants_ = 0;
  // Byte-microseconds of elapsed time not yet worth a whole byte; carried so that passes
  // closer together than one byte's time still pay the tally off.
  uint64_t creditRemainder_ = 0;
};

}  // namespace msgkit
