// MIDISysEx.h — one system-exclusive message buffer of the frame engine, with its running byte sum.
#pragma once

#include <cstdint>
#include <cstring>

namespace msgkit::engine {

/// Largest message a `MIDISysEx` holds; growth past it is refused and logged.
constexpr uint32_t kMaxSysexBytes = 16384;
/// Bytes held inline before the buffer first grows.
constexpr uint32_t kInlineSysexBytes = 512;

/// One system-exclusive message, parsed or being built, in inline storage that grows by
/// doubling (accounted allocations) up to `kMaxSysexBytes`. Keeps the 8-bit sum of the
/// bytes appended, which the frame checksum needs. Owned by value; one thread. A growth
/// that fails is logged and leaves the buffer as it was; appends then add nothing.
/// It may also show bytes held elsewhere (`View`) until the next change, which first
/// copies them into its own storage.
class MIDISysEx {
 public:
  MIDISysEx() = default;
  ~MIDISysEx();
  MIDISysEx(const MIDISysEx&) = delete;
  /// Copies length, sum, flag and bytes; stays empty (flag copied) when it cannot grow.
  MIDISysEx& operator=(const MIDISysEx& other);

  /// Grows the storage to at least `size` bytes (doubling). False (logged) above
  /// `kMaxSysexBytes` or when the allocation fails.
  [[nodiscard]] bool ReallocBuffer(uint32_t size);
  /// True when `n` more bytes fit, growing when needed.
  [[nodiscard]] bool EnsureRoom(uint32_t n);

  void AppendBytes(const uint8_t* bytes, int32_t count);
  /// Appends `count` bytes whose sum (modulo 256) the caller has taken already; the room
  /// must be there (EnsureRoom).
  void AppendSummedBytes(const uint8_t* bytes, uint32_t count, uint8_t sum) {
    if (data_ != storage_) TakeBack();
    bodySummed_ = false;
    memcpy(data_ + length_, bytes, count);
    length_ += count;
    sum_ = uint8_t(sum_ + sum);
  }
  void Append7BitBytes(const uint8_t* bytes, int32_t count);
  /// `count` bytes of `value`, least significant 7 bits first (arithmetic shifts).
  void AppendValue7Bit(int32_t value, int32_t count);
  /// Appends one byte without touching the sum (the F0 and F7 of a parsed message).
  [[nodiscard]] bool AppendUncounted(uint8_t byte) {
    if (data_ != storage_) TakeBack();
    if (length_ >= capacity_ && !ReallocBuffer(length_ + 1)) return false;
    bodySummed_ = false;
    data_[length_++] = byte;
    return true;
  }
  /// Appends a data byte that the sum covers; false when the buffer cannot grow.
  [[nodiscard]] bool AppendCounted(uint8_t byte) {
    if (!AppendUncounted(byte)) return false;
    sum_ = uint8_t(sum_ + byte);
    return true;
  }

  /// A copy of `count` bytes from `*position` (up to the next zero byte for a negative
  /// count), NUL-terminated, in accounted memory the caller frees with `msgkitFree`;
  /// null when memory is short. The position advances by the count (past the zero byte
  /// for a negative count) either way. Bytes past the end read as zero.
  [[nodiscard]] char* ExtractString(uint32_t* position, int32_t count) const;

  void Clear() {
    data_ = storage_;
    length_ = 0;
    sum_ = 0;
    bodySummed_ = false;
  }
  /// Cleared to hold only `first`, uncounted (a parsed message's F0); storage always has room.
  void Restart(uint8_t first) {
    data_ = storage_;
    data_[0] = first;
    length_ = 1;
    sum_ = 0;
    bodySummed_ = false;
  }
  /// Notes that the sum covers exactly the bytes between the first and the last, as it
  /// does for a message the parser completed; any change to the bytes forgets it.
  void MarkBodySummed() { bodySummed_ = true; }
  /// Shows the `length` bytes at `bytes` (F0 to F7 of a parsed message, `sum` the sum of
  /// those between) without copying them; they must stay in place until the next change
  /// of this buffer or `TakeBack`.
  void View(const uint8_t* bytes, uint32_t length, uint8_t sum) {
    data_ = const_cast<uint8_t*>(bytes);  // never written through: every change takes the bytes back first
    length_ = length;
    sum_ = sum;
    bodySummed_ = true;
  }
  /// True while the bytes shown are held elsewhere.
  [[nodiscard]] bool IsView() const { return data_ != storage_; }
  /// Copies viewed bytes into own storage (emptied, logged, when it cannot grow).
  void TakeBack();
  /// True while the sum is that of every byte but the first and the last.
  [[nodiscard]] bool IsBodySummed() const { return bodySummed_; }
  [[nodiscard]] uint32_t Length() const { return length_; }
  [[nodiscard]] uint32_t Capacity() const { return capacity_; }
  [[nodiscard]] uint8_t Sum() const { return sum_; }
  [[nodiscard]] uint8_t Flag() const { return flag_; }
  void SetFlag(uint8_t flag) { flag_ = flag; }
  [[nodiscard]] const uint8_t* Data() const { return data_; }
  /// Writing through it may change the bytes the sum covers: the body mark is dropped.
  [[nodiscard]] uint8_t* MutableData() {
    if (data_ != storage_) TakeBack();
    bodySummed_ = false;
    return data_;
  }
  /// The byte at `i`, or 0 past the end (readers of short messages see zeros).
  [[nodiscard]] uint8_t At(uint32_t i) const { return i < length_ ? data_[i] : 0; }

 private:
  uint32_t length_ = 0;
  uint8_t sum_ = 0;
  uint8_t flag_ = 0;
  bool bodySummed_ = false;
  uint8_t inline_[kInlineSysexBytes] = {};
  uint8_t* storage_ = inline_;  // own bytes: inline or allocated
  uint8_t* data_ = inline_;     // the bytes shown: storage_, or a view's
  uint32_t capacity_ = kInlineSysexBytes;
};

}  // namespace msgkit::engine
