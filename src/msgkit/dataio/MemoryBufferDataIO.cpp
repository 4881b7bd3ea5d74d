// MemoryBufferDataIO.cpp — a data I/O reading from one caller's memory block and writing into another.
#include "msgkit/dataio/MemoryBufferDataIO.h"

#include <cstring>

namespace msgkit {

namespace {

// Serves reads and writes from two caller-owned memory regions, each with its own position. Read
// and Write both ask CountForCall how many bytes may move, copy that many and advance their own
// position; Seek computes a candidate position for each region through NewPosition before storing
// either. Positions therefore stay within 0..size, which the pointer arithmetic in both copies
// relies on.
int32_t ClampSize(uint32_t size) { return size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size); }

// Bytes one call may move: -1 when nothing is left (or no region).
int32_t CountForCall(bool hasRegion, int32_t regionSize, int32_t position, uint32_t wanted, int32_t limit) {
  if (!hasRegion) return -1;
  // Computed in 64 bits so that comparing it with the unsigned `wanted` stays a signed comparison.
  // With size 100, position 90 and 25 wanted, 10 bytes remain and 10 are granted.
  const int64_t available = int64_t{regionSize} - position;
  int64_t count = wanted < available ? int64_t{wanted} : available;
  if (count < 1) return -1;
  // A limit of 0 gives a count of 0 here, which Read and Write then report as -1.
  if (limit >= 0 && count > limit) count = limit;
  return static_cast<int32_t>(count);
}

// The position `whence` and `offset` give within a region of `size`, or -1 when invalid.
int64_t NewPosition(int32_t offset, int32_t whence, int32_t position, int32_t size) {
  int64_t p;
  switch (whence) {
    case DataIO::kSeekSet: p = offset; break;
    case DataIO::kSeekCurrent: p = int64_t{position} + offset; break;
    // From the end, a positive offset counts backwards: size 100 and offset 10 give 90, while a
    // negative offset lands past the end and is refused.
    default: p = int64_t{size} - offset; break;
  }
  // Position `size` itself is valid; the next transfer there finds nothing left.
  return (p < 0 || p > size) ? -1 : p;
}

}  // namespace

MemoryBufferDataIO::MemoryBufferDataIO(const uint8_t* readStart, uint32_t readSize, uint8_t* writeStart,
                                       uint32_t writeSize)
    : readStart_(readStart), readSize_(ClampSize(readSize)), writeStart_(writeStart), writeSize_(ClampSize(writeSize)) {}

int32_t MemoryBufferDataIO::Read(uint8_t* buffer, uint32_t size) {
  const int32_t count = CountForCall(readStart_ != nullptr, readSize_, readPosition_, size, readLimit_);
  if (count < 1) return -1;
  memcpy(buffer, readStart_ + readPosition_, static_cast<size_t>(count));
  readPosition_ += count;
  return count;
}

int32_t MemoryBufferDataIO::Write(const uint8_t* buffer, uint32_t size) {
  const int32_t count = CountForCall(writeStart_ != nullptr, writeSize_, writePosition_, size, writeLimit_);
  if (count < 1) return -1;
  memcpy(writeStart_ + writePosition_, buffer, static_cast<size_t>(count));
  writePosition_ += count;
  return count;
}

int32_t MemoryBufferDataIO::Seek(int64_t offset, int32_t whence) {
  if (whence != kSeekSet && whence != kSeekCurrent && whence != kSeekEnd) return -1;
  const int32_t offset32 = static_cast<int32_t>(static_cast<uint32_t>(offset));  // regions are 32-bit
  const int64_t newRead = readStart_ != nullptr ? NewPosition(offset32, whence, readPosition_, readSize_) : -1;
  const int64_t newWrite = writeStart_ != nullptr ? NewPosition(offset32, whence, writePosition_, writeSize_) : -1;
  // One region may move while the other stays: offset 50 from the start suits a read region of 100
  // but not a write region of 20, and the result is still 0.
  if (newRead < 0 && newWrite < 0) return -1;
  if (newRead >= 0) readPosition_ = static_cast<int32_t>(newRead);
  if (newWrite >= 0) writePosition_ = static_cast<int32_t>(newWrite);
  return 0;
}

int64_t MemoryBufferDataIO::Position() const {
  if (readStart_ != nullptr) return readPosition_;
  if (writeStart_ != nullptr) return writePosition_;
  return -1;
}

// The per-call limits keep their values; later transfers fail because both pointers are null.
void MemoryBufferDataIO::CloseStream() {
  readStart_ = nullptr;
  readSize_ = 0;
  readPosition_ = 0;
  writeStart_ = nullptr;
  writeSize_ = 0;
  writePosition_ = 0;
}

}  // namespace msgkit
