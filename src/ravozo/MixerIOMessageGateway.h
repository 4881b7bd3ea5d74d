// MixerIOMessageGateway.h — a message gateway that coalesces value updates into one "ovr1" while the stream is busy.
#pragma once

#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/ControlPointValue.h"
#include "controlpoints/ValueBurst.h"
#include "msgkit/iogateway/MessageIOGateway.h"
#include "ravozo/LatestValueTable.h"

#include <cstdint>

namespace msgkit {

/// Value updates for a client wait in a table, newest value per address (an address keeps
/// its first place), and become one reply message only when everything queued before has
/// been written. A client that stops reading therefore costs the server at most one entry
/// per subscribed address plus the one reply being written. While every waiting value
/// came from one numbered delivery pass (a ValueBurst), only their positions wait, and
/// every client told the same positions sends the same reply, made and flattened once:
/// a fan-out to many clients of the same addresses encodes each report once. Owned by its
/// session; loop thread only.
class MixerIOMessageGateway : public MessageIOGateway {
 public:
  explicit MixerIOMessageGateway(uint32_t replyWhatCode, uint32_t outgoingEncoding = kEncodingPlain);
  ~MixerIOMessageGateway() override;

  /// Also true while values wait (and the gateway is not in error).
  [[nodiscard]] bool HasPendingOutput() const override;
  /// Writes the queue; once it has run dry, queues the waiting values as one reply and
  /// goes on writing within what is left of `maxBytes`. Bytes written, or -1 in error.
  [[nodiscard]] int32_t WriteQueuedMessages(uint32_t maxBytes) override;
  /// Also forgets the waiting values.
  void DiscardQueuedOutput() override;

  /// Puts a value to send; a newer value of an address replaces the waiting one. -1 when
  /// the table cannot grow (the value is lost; the next change reports the address again).
  [[nodiscard]] int32_t AddPendingValue(const ControlPointAddress& address, const ControlPointValue& value);
  /// Puts entry `position` of `burst` to send, as AddPendingValue would: kept as the
  /// position alone while nothing else waits (the table takes the waiting positions'
  /// values once a value of another pass or a plain one comes). -1 as AddPendingValue.
  [[nodiscard]] int32_t AddBurstValue(const ValueBurst& burst, uint32_t position);
  /// Puts the entries `positions` of `burst` (ascending) to send, as AddBurstValue for
  /// each would: while nothing else waits the queue itself is kept, shared with every
  /// client that got the same one (and so the same reply), without a copy.
  [[nodiscard]] int32_t AddBurstRun(const ValueBurst& burst, const Ref<const BurstPositions>& positions);
  /// Queues the waiting values as one reply ("a": their addresses archived as a table
  /// address set, "v": their values archived as a value list), byte for byte what
  /// CreateAddressValueMessage makes of a TableAddressSet and a TableValueSet over the
  /// same entries. 0 when a reply was queued; -1 when nothing waited or the reply could
  /// not be made (logged) or queued. The table is empty afterwards in every case. Waiting
  /// burst positions become the reply the burst keeps for them, made here when no other
  /// client made it first.
  [[nodiscard]] int32_t FlushPendingValues();

  [[nodiscard]] uint32_t GetNumPendingValues() const {
    return burst_ ? positions_->items.GetNumItems() : pending_.GetNumItems();
  }
  [[nodiscard]] uint32_t GetReplyWhatCode() const { return replyWhatCode_; }

 private:
  /// The reply for these addresses and values, in this order.
  [[nodiscard]] MessageRef MakeReply(const Queue<ControlPointAddress>& addresses,
                                     const Queue<ControlPointValue>& values) const;
  /// The reply for the waiting burst positions: the one the burst keeps for them, else
  /// made and kept there for the next client.
  [[nodiscard]] MessageRef TakeBurstReply();
  /// Moves the waiting burst positions' values into the table; -1 when it cannot grow
  /// (logged; the values that did not fit are lost, as a failed put loses its value).
  [[nodiscard]] int32_t MoveBurstIntoTable();
  /// The waiting positions, made this gateway's own to change (copied when shared); null
  /// when memory runs out (logged).
  [[nodiscard]] BurstPositions* OwnPositions();
  void ForgetBurst();

  LatestValueTable pending_;
  Ref<const ValueBurst> burst_;              // set while the waiting values are positions in it
  Ref<const BurstPositions> positions_;      // in the order they were told; set with burst_
  BurstPositions* ownPositions_ = nullptr;  // positions_ when this gateway made it
  uint32_t replyWhatCode_;
};

}  // namespace msgkit
