// MixerIOMessageGateway.h — a message gateway that coalesces value updates into one "ovr1" while the stream is busy.
#pragma once

#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/ControlPointValue.h"
#include "msgkit/iogateway/MessageIOGateway.h"
#include "ravozo/LatestValueTable.h"

#include <cstdint>

namespace msgkit {

/// Value updates for a client wait in a table, newest value per address (an address keeps
/// its first place), and become one reply message only when everything queued before has
/// been written. A client that stops reading therefore costs the server at most one entry
/// per subscribed address plus the one reply being written. Owned by its session; loop
/// thread only.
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
  /// Queues the waiting values as one reply ("a": their addresses archived as a table
  /// address set, "v": their values archived as a value list), byte for byte what
  /// CreateAddressValueMessage makes of a TableAddressSet and a TableValueSet over the
  /// same entries. 0 when a reply was queued; -1 when nothing waited or the reply could
  /// not be made (logged) or queued. The table is empty afterwards in every case.
  [[nodiscard]] int32_t FlushPendingValues();

  [[nodiscard]] uint32_t GetNumPendingValues() const { return pending_.GetNumItems(); }
  [[nodiscard]] const LatestValueTable& GetPendingValues() const { return pending_; }
  [[nodiscard]] uint32_t GetReplyWhatCode() const { return replyWhatCode_; }

 private:
  [[nodiscard]] MessageRef MakePendingReply() const;

  LatestValueTable pending_;
  uint32_t replyWhatCode_;
};

}  // namespace msgkit
