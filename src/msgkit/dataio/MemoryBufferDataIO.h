// MemoryBufferDataIO.h — a data I/O reading from one caller's memory block and writing into another.
#pragma once

#include "msgkit/dataio/DataIO.h"

namespace msgkit {

/// Two independent regions that belong to the caller: one read from, one written into,
/// each with its own position and an optional per-call byte limit (-1: none). A read or
/// write past a region's end, or on a missing region, is -1. One thread at a time.
class MemoryBufferDataIO : public DataIO {
 public:
  /// Either region may be null (absent). Sizes are clamped to 0..INT32_MAX.
  MemoryBufferDataIO(const uint8_t* readStart, uint32_t readSize, uint8_t* writeStart, uint32_t writeSize);

  [[nodiscard]] int32_t Read(uint8_t* buffer, uint32_t size) override;
  [[nodiscard]] int32_t Write(const uint8_t* buffer, uint32_t size) override;
  /// Moves the position of each region for which the new position is valid (0..size);
  /// -1 when neither region accepts it or for an unknown `whence`.
  [[nodiscard]] int32_t Seek(int64_t offset, int32_t whence) override;
  /// The read position, else the write position, else -1.
  [[nodiscard]] int64_t Position() const override;
  void FlushPendingOutput() override {}
  /// Forgets both regions.
  void CloseStream() override;
  [[nodiscard]] int32_t SelectSocket() const override { return -1; }

  /// At most this many bytes per call (-1: no limit); lets tests cut streams into pieces.
  void SetReadLimitPerCall(int32_t limit) { readLimit_ = limit; }
  void SetWriteLimitPerCall(int32_t limit) { writeLimit_ = limit; }
  [[nodiscard]] int32_t ReadPosition() const { return readPosition_; }
  [[nodiscard]] int32_t WritePosition() const { return writePosition_; }

 private:
  const uint8_t* readStart_;
  int32_t readSize_;
  int32_t readPosition_ = 0;
  int32_t readLimit_ = -1;
  uint8_t* writeStart_;
  int32_t writeSize_;
  int32_t writePosition_ = 0;
  int32_t writeLimit_ = -1;
};

}  // namespace msgkit
