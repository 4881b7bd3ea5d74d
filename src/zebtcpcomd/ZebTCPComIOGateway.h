// ZebTCPComIOGateway.h — the frame link hub's sysex gateway: parsed sysex as link items, Messages as checksummed sysex.
#pragma once

#include "support/TKSysexMessageIOGateway.h"

#include <cstdint>

namespace msgkit {

/// The gateway of every frame link session (clients, upstream, LNet, UDP). Each sysex
/// the base parser completes is handed to the receiver as a `SysexLinkItem` (user data,
/// empty Message). A checksummed sysex whose checksum is wrong is dropped here, logged
/// and counted (`GetNumBadChecksums`): what is relayed is re-framed with a fresh one.
/// Each raw "sysex" item of a queued Message goes out as one checksummed frame sysex.
/// Owned by its session; loop thread only. Conversion failures drop only that item.
class ZebTCPComIOGateway : public TKSysexMessageIOGateway {
 public:
  ZebTCPComIOGateway();
  ~ZebTCPComIOGateway() override;

  /// Delivers one parsed sysex as a link item; always 0 (nothing is refused).
  [[nodiscard]] int32_t SysexToMessage(AbstractGatewayMessageReceiver& receiver, const uint8_t* payload,
                                       uint32_t length, uint32_t kind, const uint64_t* receiveTime) override;
  /// Queues every "sysex" raw item as a framed checksummed sysex (ordinary lane). 0 when
  /// all were queued (a Message without "sysex" items sends nothing); -1 for a null
  /// Message or when any item failed (the others still go out).
  [[nodiscard]] int32_t MessageToSysexes(const MessageRef& message) override;

  /// A device byte with bit 0x40 set marks a sysex sent without a checksum (the frame
  /// does not test those either); such a sysex passes as before.
  [[nodiscard]] bool IsChecksumExempt(const uint8_t* body, uint32_t length) const override;

  /// The base's lanes, with the framed bytes waiting counted for the session's cap.
  [[nodiscard]] int32_t QueueSysex(const SysexBufferRef& buffer, bool priority) override;
  [[nodiscard]] int32_t WriteQueuedMessages(uint32_t maxBytes) override;
  void DiscardQueuedOutput() override;
  /// Drops every queued Message and sysex; the input side is untouched.
  void DiscardAllQueuedOutput();
  /// Framed bytes queued and not yet written.
  [[nodiscard]] uint64_t GetQueuedSysexBytes() const { return queuedBytes_; }

 private:
  uint64_t queuedBytes_ = 0;
};

using ZebTCPComIOGatewayRef = Ref<ZebTCPComIOGateway>;

}  // namespace msgkit
