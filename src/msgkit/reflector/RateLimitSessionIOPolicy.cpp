// RateLimitSessionIOPolicy.cpp — a byte-rate limiter shared by the sessions that install it.
#include "msgkit/reflector/RateLimitSessionIOPolicy.h"

#include "msgkit/system/TimeUtility.h"

namespace msgkit {

namespace {
constexpr uint32_t kNoRateLimit = 0xFFFFFFFF;
}  // namespace

RateLimitSessionIOPolicy::RateLimitSessionIOPolicy(uint32_t maxRate, uint32_t byteLimit)
    : maxRate_(maxRate), byteLimit_(byteLimit) {}

void RateLimitSessionIOPolicy::UpdateTransferTally(uint64_t nowMicros) {
  if (maxRate_ == 0) {
    transferTally_ = kNoRateLimit;
    return;
  }
  if (lastTransferMicros_ == 0) {  // nothing has been moved yet: nothing is owed
    transferTally_ = 0;
    creditRemainder_ = 0;
    lastTransferMicros_ = nowMicros;
    return;
  }
  const uint64_t elapsedMicros = nowMicros > lastTransferMicros_ ? nowMicros - lastTransferMicros_ : 0;
  lastTransferMicros_ = nowMicros;
  // Saturate well before 64-bit overflow: an allowance of 2^32 bytes pays off any tally.
  const uint64_t maxElapsed = (uint64_t{kNoRateLimit} + 1) * kMicrosPerSecond / maxRate_;
  if (elapsedMicros >= maxElapsed) {
    transferTally_ = 0;
    creditRemainder_ = 0;
    return;
  }
  const uint64_t credit = elapsedMicros * maxRate_ + creditRemainder_;
  const uint64_t allowance = credit / kMicrosPerSecond;
  if (allowance >= transferTally_) {
    transferTally_ = 0;
    creditRemainder_ = 0;  // idle time does not bank credit
  } else {
    transferTally_ -= static_cast<uint32_t>(allowance);
    creditRemainder_ = credit % kMicrosPerSecond;
  }
}

void RateLimitSessionIOPolicy::BeginIO(uint64_t nowMicros) {
  UpdateTransferTally(nowMicros);
  lastTransferMicros_ = nowMicros;
  participants_ = 0;
  if (transferTally_ >= byteLimit_ / 2) MarkPulseTimeStale(true);
}

bool RateLimitSessionIOPolicy::OkayToTransfer(PolicyHolder) {
  if (maxRate_ == 0 || transferTally_ >= byteLimit_ / 2) return false;
  ++participants_;
  return true;
}

uint32_t RateLimitSessionIOPolicy::GetMaxTransferChunkSize(PolicyHolder) {
  if (maxRate_ == 0 || transferTally_ >= byteLimit_) return 0;
  // Asked only of allowed holders; guard anyway so a stray call cannot divide by zero.
  const uint32_t shares = participants_ > 0 ? participants_ : 1;
  return (byteLimit_ - transferTally_) / shares;
}

void RateLimitSessionIOPolicy::BytesTransferred(PolicyHolder, uint32_t numBytes) {
  const uint64_t sum = uint64_t{transferTally_} + numBytes;
  transferTally_ = sum > kNoRateLimit ? kNoRateLimit : static_cast<uint32_t>(sum);
}

uint64_t RateLimitSessionIOPolicy::NextPulseTime(uint64_t nowMicros, uint64_t) {
  if (maxRate_ == 0 || transferTally_ < byteLimit_ / 2) return NeverTime;
  const uint64_t owed = uint64_t{transferTally_} * kMicrosPerSecond;
  const uint64_t unpaid = owed > creditRemainder_ ? owed - creditRemainder_ : 0;
  return nowMicros + (unpaid + maxRate_ - 1) / maxRate_;  // rounded up: never wake early
}

void RateLimitSessionIOPolicy::OnPulse(uint64_t nowMicros, uint64_t) { UpdateTransferTally(nowMicros); }

}  // namespace msgkit
