// MIDISysEx.cpp — one system-exclusive message buffer of the frame engine, with its running byte sum.
#include "zeb9/subsys/MIDISysEx.h"

#include "zeb9/subsys/EngineLog.h"
#include "zebcpxd/MemoryAccounting.h"

#include <cstring>

namespace msgkit::engine {

// Holds one message in storage_, which starts as the inline array and moves to the heap when it
// grows. data_ normally equals storage_ but may point at bytes owned elsewhere; the growing and
// appending methods first copy such a view in through TakeBack, and only storage_ is ever freed.
// sum_ follows appended bytes modulo 256, which keeps the modulo 128 checksum exact, and appending
// clears bodySummed_.
MIDISysEx::~MIDISysEx() {
  if (storage_ != inline_) msgkitFree(storage_);
}

void MIDISysEx::TakeBack() {
  if (data_ == storage_) return;
  const uint8_t* viewed = data_;
  const uint32_t count = length_;
  // data_ must point home before ReallocBuffer runs, or that would call TakeBack again; the zero
  // length keeps it from copying stale storage.
  data_ = storage_;
  length_ = 0;
  if (count > capacity_ && !ReallocBuffer(count)) {
    sum_ = 0;
    bodySummed_ = false;
    return;
  }
  memcpy(data_, viewed, count);
  length_ = count;
}

// Copies the bytes even when the source is a view. If room can't be made, the target ends up
// empty.
MIDISysEx& MIDISysEx::operator=(const MIDISysEx& other) {
  if (this == &other) return *this;
  data_ = storage_;
  length_ = 0;
  sum_ = 0;
  bodySummed_ = false;
  flag_ = other.flag_;
  if (other.length_ <= capacity_ || ReallocBuffer(other.length_)) {
    memcpy(data_, other.data_, other.length_);
    length_ = other.length_;
    sum_ = other.sum_;
    bodySummed_ = other.bodySummed_;
  }
  return *this;
}

bool MIDISysEx::ReallocBuffer(uint32_t size) {
  if (data_ != storage_) TakeBack();
  if (size > kMaxSysexBytes) {
    LogMessage("&cMIDISysEx::ReallocBuffer:  requested size of %lu was too large!\n", static_cast<unsigned long>(size));
    return false;
  }
  // Capacity doubles until it fits: from 256, a request for 600 would give 1024.
  uint32_t newCapacity = capacity_;
  while (newCapacity < size) newCapacity *= 2;
  if (newCapacity == capacity_) return true;
  auto* grown = static_cast<uint8_t*>(msgkitAlloc(newCapacity));
  if (grown == nullptr) {
    LogMessage("&cMIDISysEx::ReallocBuffer:  couldn't allocate %lu bytes!\n", static_cast<unsigned long>(newCapacity));
    return false;
  }
  // The old block is released only after the copy, and a failed allocation above leaves it intact.
  memcpy(grown, storage_, length_);
  if (storage_ != inline_) msgkitFree(storage_);
  storage_ = data_ = grown;
  capacity_ = newCapacity;
  return true;
}

bool MIDISysEx::EnsureRoom(uint32_t n) {
  if (data_ != storage_) TakeBack();
  // Subtracting avoids the wrap that length_ + n could suffer for a huge n.
  if (n > kMaxSysexBytes - length_) {
    // Asking for more than the limit allows is refused the same way a growth would be.
    return ReallocBuffer(kMaxSysexBytes + 1);
  }
  return length_ + n <= capacity_ || ReallocBuffer(length_ + n);
}

void MIDISysEx::AppendBytes(const uint8_t* bytes, int32_t count) {
  if (count <= 0) return;
  // A caller may append bytes of this very buffer, which a growth moves.
  const bool own = bytes >= storage_ && bytes < storage_ + capacity_;
  const size_t offset = own ? size_t(bytes - storage_) : 0;
  if (!EnsureRoom(uint32_t(count))) return;
  if (own) bytes = storage_ + offset;
  bodySummed_ = false;
  memmove(data_ + length_, bytes, size_t(count));
  length_ += uint32_t(count);
  // Summed apart from the copy into a local, which the compiler can widen.
  uint32_t sum = 0;
  for (int32_t i = 0; i < count; ++i) sum += bytes[i];
  sum_ = uint8_t(sum_ + sum);
}

void MIDISysEx::Append7BitBytes(const uint8_t* bytes, int32_t count) {
  if (count <= 0 || !EnsureRoom(uint32_t(count))) return;
  bodySummed_ = false;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t b = bytes[i] & 0x7F;
    data_[length_++] = b;
    sum_ = uint8_t(sum_ + b);
  }
}

// Writes the lowest 7 bits first: 300 in two bytes becomes 44, 2. Bits beyond count groups are
// dropped.
void MIDISysEx::AppendValue7Bit(int32_t value, int32_t count) {
  if (count <= 0 || !EnsureRoom(uint32_t(count))) return;
  bodySummed_ = false;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t b = uint8_t(value & 0x7F);
    data_[length_++] = b;
    sum_ = uint8_t(sum_ + b);
    value >>= 7;
  }
}

// A negative count reads up to a zero byte or the message end and moves the position one past it.
// The caller owns the returned text, which comes from msgkitAlloc; null means the allocation
// failed, with the position already advanced.
char* MIDISysEx::ExtractString(uint32_t* position, int32_t count) const {
  const uint32_t from = *position;
  uint32_t n = 0;
  if (count < 0) {
    while (from + n < length_ && data_[from + n] != 0) ++n;
    *position = from + n + 1;
  } else {
    n = uint32_t(count);
    *position = from + n;
  }
  auto* text = static_cast<char*>(msgkitAlloc(size_t(n) + 1));
  if (text == nullptr) return nullptr;
  // A count that runs past the message reads zeros rather than foreign memory.
  for (uint32_t i = 0; i < n; ++i) text[i] = char(At(from + i));
  text[n] = '\0';
  return text;
}

}  // namespace msgkit::engine
