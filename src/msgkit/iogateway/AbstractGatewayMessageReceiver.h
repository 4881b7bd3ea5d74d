// AbstractGatewayMessageReceiver.h — the interface that receives the Messages a gateway reads.
#pragma once

#include "msgkit/message/Message.h"

#include <cstdint>

namespace msgkit {

/// Whatever takes the Messages a gateway reads: sessions, transceiver threads, tests.
/// Messages read in one pass of `AbstractMessageIOGateway::ReceiveMessages` form one
/// batch: `BeginReceiveBatch` before the first, `EndReceiveBatch` after the pass; a pass
/// that delivers nothing opens no batch. Used by the thread that runs the gateway.
class AbstractGatewayMessageReceiver {
 public:
  AbstractGatewayMessageReceiver() = default;
  /// The batch state belongs to each object's own read passes: a copy starts outside any
  /// pass, and assignment leaves the target's state alone.
  AbstractGatewayMessageReceiver(const AbstractGatewayMessageReceiver&) {}
  AbstractGatewayMessageReceiver& operator=(const AbstractGatewayMessageReceiver&) { return *this; }
  virtual ~AbstractGatewayMessageReceiver() = default;

  virtual void MessageReceivedFromGateway(const MessageRef& message, void* userData) = 0;
  virtual void AfterMessageReceivedFromGateway(const MessageRef& message, void* userData);
  virtual void BeginReceiveBatch();
  virtual void EndReceiveBatch();

  /// Opens a batch when inside a read pass and none is open, then hands the Message to
  /// `MessageReceivedFromGateway` and `AfterMessageReceivedFromGateway`.
  void DeliverMessage(const MessageRef& message, void* userData = nullptr);

  [[nodiscard]] bool IsInBatch() const { return inBatch_; }

 private:
  friend class AbstractMessageIOGateway;  // counts the read passes around a delivery

  bool inBatch_ = false;
  uint32_t passCount_ = 0;
};

}  // namespace msgkit
