// ValueBurst.h — the values one gateway delivers in one pass, numbered, with the replies made of them.
#pragma once

#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/ControlPointValue.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/RefCount.h"

#include <cstdint>

namespace msgkit {

/// Positions in one ValueBurst, ascending (the order they were told). Shared read-only
/// once handed to a subscriber; counted.
class BurstPositions : public RefCountable {
 public:
  Queue<uint32_t> items;
};

/// The addresses and values a gateway hands to its subscribers in one delivery pass, in
/// the order it tells them, each address at most once. A subscriber that keeps only the
/// positions it was told can rebuild its values from here, and subscribers that were told
/// the same positions can share one reply made of them (KeepReply / FindReply). The
/// gateway appends while the pass runs and starts a fresh burst for the next pass while
/// subscribers still hold this one; entries never change once appended. Counted; thread
/// of the gateway only.
class ValueBurst : public RefCountable {
 public:
  /// Replies kept per burst; a further distinct reply replaces the oldest.
  static constexpr uint32_t kMaxKeptReplies = 4;

  ValueBurst() = default;
  ValueBurst(const ValueBurst&) = delete;
  ValueBurst& operator=(const ValueBurst&) = delete;

  /// Appends an entry; its position, or -1 (logged by the queue) when it cannot grow.
  [[nodiscard]] int64_t Append(const ControlPointAddress& address, const ControlPointValue& value);
  /// Forgets the entries and the replies (storage stays).
  void Clear();

  [[nodiscard]] uint32_t GetNumItems() const { return addresses_.GetNumItems(); }
  [[nodiscard]] const Queue<ControlPointAddress>& GetAddresses() const { return addresses_; }
  [[nodiscard]] const Queue<ControlPointValue>& GetValues() const { return values_; }

  /// The reply kept for exactly these positions under `what`, or an empty reference;
  /// found at once when `positions` is the very object it was kept for.
  [[nodiscard]] MessageRef FindReply(uint32_t what, const BurstPositions& positions) const;
  /// Keeps `reply` for these positions, which must never change afterwards (nor the
  /// reply). A cache beside the entries, so it may be filled through a read-only burst.
  void KeepReply(const Ref<const BurstPositions>& positions, const MessageRef& reply) const;

 private:
  struct KeptReply {
    Ref<const BurstPositions> positions;
    MessageRef reply;
  };

  Queue<ControlPointAddress> addresses_;
  Queue<ControlPointValue> values_;
  mutable KeptReply replies_[kMaxKeptReplies];
  mutable uint32_t nextReply_ = 0;
};

using ValueBurstRef = Ref<ValueBurst>;

}  // namespace msgkit
