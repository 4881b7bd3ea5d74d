// TargetDSPSet.h — the set of frame devices one sysex is addressed to, and device names.
#pragma once

#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

/// Frame link device ids: cards 0..63, playback units 64..127.
constexpr uint8_t kFrameSimulatorDeviceId = 56;   // the frame engine simulator's card
constexpr uint8_t kReplyDeviceId = 62;            // a card's reply; its own id follows
constexpr uint8_t kAllCardsDeviceId = 63;         // broadcast to every card
constexpr uint8_t kFirstPlaybackDeviceId = 64;
constexpr uint8_t kEmulatedPlaybackDeviceId = 120;

/// Frame devices that one message goes to: a 19-byte bitmap, 7 ids per byte (so every
/// byte is a valid 7-bit sysex byte), plus the member count and, while the count is 1,
/// that member. A plain value, copied freely; one thread at a time. Ids above
/// kMaxTargetDeviceId do not fit the bitmap and are ignored.
class TargetDSPSet {
 public:
  static constexpr uint32_t kBitmapBytes = 19;
  static constexpr uint8_t kMaxTargetDeviceId = 7 * kBitmapBytes - 1;  // 132

  TargetDSPSet() = default;
  /// The set holding `id` alone.
  explicit TargetDSPSet(uint8_t id) { SetDSP(id, true); }

  /// No members.
  void Clear();
  /// Adds (`member` true) or removes `id`; a no-op when it already is as wished, or when
  /// `id` is above kMaxTargetDeviceId.
  void SetDSP(uint8_t id, bool member);
  [[nodiscard]] bool IsMember(uint8_t id) const;

  [[nodiscard]] uint8_t GetCount() const { return count_; }
  /// The member while GetCount() is 1; meaningless otherwise.
  [[nodiscard]] uint8_t GetSoleMember() const { return soleMember_; }
  /// Bitmap byte `index` (bit i = id 7 * index + i); 0 past the bitmap.
  [[nodiscard]] uint8_t GetBitmapByte(uint32_t index) const {
    return index < kBitmapBytes ? bitmap_[index] : 0;
  }

  /// Log text: "(No Targets)", one device's name, or "DSPs #1-3,zarudoduvo, Tapxs #2".
  [[nodiscard]] String ToString() const;

  [[nodiscard]] bool operator==(const TargetDSPSet& other) const;
  [[nodiscard]] bool operator!=(const TargetDSPSet& other) const { return !(*this == other); }

 private:
  uint8_t count_ = 0;
  uint8_t soleMember_ = 0;
  uint8_t bitmap_[kBitmapBytes] = {};
};

/// "zarudoduvo" (56), "tapxemu" (120), "DSP #<id+1>" below 64, else "Tapx #<id-63>".
[[nodiscard]] String GetTargetDeviceName(uint8_t id);

}  // namespace msgkit
