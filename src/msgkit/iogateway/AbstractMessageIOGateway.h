// AbstractMessageIOGateway.h — the base of every gateway: outgoing queue, stream, error state.
#pragma once

#include "msgkit/dataio/DataIO.h"
#include "msgkit/iogateway/AbstractGatewayMessageReceiver.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/PulseNode.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/RefCount.h"

#include <cstdint>

namespace msgkit {

/// Told by a gateway when output appears or its stream is replaced, so that whoever waits
/// on the gateway's socket can look at it again (a server loop does not look at idle
/// sessions). Loop thread only; the listener unregisters itself before it dies.
class GatewayStateListener {
 public:
  /// `streamReplaced`: the gateway's stream (and so maybe its socket) is another one now.
  virtual void GatewayStateChanged(bool streamReplaced) = 0;

 protected:
  ~GatewayStateListener() = default;
};

/// Turns a byte stream into Messages and back. Owned (by `Ref`) by its session, which
/// asks what to wait for, calls `WriteQueuedMessages` when the stream can take bytes and
/// `ReceiveMessages` when it has some. A failed read or write, or a bad frame, puts the
/// gateway in error: it then moves nothing and refuses Messages (-1) until
/// `DiscardQueuedOutput`. Loop thread only; nothing here locks.
class AbstractMessageIOGateway : public RefCountable, public PulseNode {
 public:
  /// Byte budget meaning "no limit".
  static constexpr uint32_t kNoByteLimit = 0xFFFFFFFFu;

  AbstractMessageIOGateway() = default;
  ~AbstractMessageIOGateway() override;

  [[nodiscard]] virtual bool WantsInput() const { return true; }
  [[nodiscard]] virtual bool HasPendingOutput() const = 0;
  /// The stream's stall limit (µs); `NeverTime` without a stream.
  [[nodiscard]] virtual uint64_t OutputStallLimit() const;
  /// Closes the stream, if any.
  virtual void ShutDownStream();
  /// Drops every queued Message and clears the error state.
  virtual void DiscardQueuedOutput();
  /// Writes queued Messages within `maxBytes`; the bytes written, or -1 in error.
  [[nodiscard]] virtual int32_t WriteQueuedMessages(uint32_t maxBytes) = 0;
  /// Reads within `maxBytes`, delivering each complete Message to `receiver`; the bytes
  /// read, or -1 in error. Callers use `ReceiveMessages`, which frames the batch.
  [[nodiscard]] virtual int32_t ReadIncomingMessages(AbstractGatewayMessageReceiver& receiver, uint32_t maxBytes) = 0;
  /// Output held as flattened bytes rather than queued Messages (not yet sent).
  [[nodiscard]] virtual uint64_t FlattenedOutputBytes() const { return 0; }
  /// True when input already read from the stream waits to be delivered: a server loop
  /// serves such a gateway again without waiting for its socket to become readable.
  [[nodiscard]] virtual bool HasBufferedInput() const { return false; }
  /// Frees the working buffers an idle stream need not keep (nothing waiting to be sent
  /// or parsed); they are made again on the next transfer.
  virtual void ReleaseIdleBuffers() {}

  /// Appends to the outgoing queue (a null reference is queued and skipped when
  /// writing) and tells the state listener. -1 in error or when the queue cannot grow.
  [[nodiscard]] int32_t QueueMessage(const MessageRef& message);
  /// One read pass: the Messages it delivers form one batch of `receiver`.
  [[nodiscard]] int32_t ReceiveMessages(AbstractGatewayMessageReceiver& receiver, uint32_t maxBytes);

  /// Replaces the stream (the old one is released) and tells the state listener.
  void ReplaceDataIO(const DataIORef& stream) {
    stream_ = stream;
    if (listener_ != nullptr) listener_->GatewayStateChanged(true);
  }
  [[nodiscard]] const DataIORef& GetDataIO() const { return stream_; }
  /// Flush the stream when the queue runs empty after a write pass (on by default).
  void SetFlushOnEmpty(bool flush) { flushOnEmpty_ = flush; }
  [[nodiscard]] bool GetFlushOnEmpty() const { return flushOnEmpty_; }
  [[nodiscard]] bool IsInError() const { return inError_; }
  /// Messages waiting to be written, oldest first. For editing: output the gateway keeps
  /// in another form (see `TakeBackHeldOutput`) is taken back into the queue first, so an
  /// edit sees everything that still waits.
  [[nodiscard]] Queue<MessageRef>& GetOutgoingMessageQueue() {
    TakeBackHeldOutput();
    return outgoing_;
  }
  [[nodiscard]] const Queue<MessageRef>& GetOutgoingMessageQueue() const { return outgoing_; }
  /// The one listener told about new output and stream changes (null: none).
  void SetStateListener(GatewayStateListener* listener) { listener_ = listener; }
  [[nodiscard]] GatewayStateListener* GetStateListener() const { return listener_; }

  /// Makes `*block` at least `wantedSize` bytes, keeping its first `bytesToKeep` bytes.
  /// -1 (logged) when memory runs out; the old block then stays.
  [[nodiscard]] static int32_t EnsureBufferSize(uint8_t** block, uint32_t* blockSize, uint32_t wantedSize,
                                                uint32_t bytesToKeep);
  /// Frees a block larger than 10240 bytes (pointer and size become null and 0);
  /// smaller blocks stay for reuse.
  static void FreeLargeBuffer(uint8_t** block, uint32_t* blockSize);

 protected:
  /// Stores a Message that `QueueMessage` accepted; by default appends it to the queue.
  /// A gateway may keep it in another form, in the same order. 0 or -1.
  [[nodiscard]] virtual int32_t AppendOutgoing(const MessageRef& message) { return outgoing_.AppendItem(message); }
  /// Turns output held in another form back into queued Messages (same order); a frame
  /// already partly written stays bytes. The default holds nothing.
  virtual void TakeBackHeldOutput() {}
  /// The queue itself, for the gateway's own writing: nothing is taken back.
  [[nodiscard]] Queue<MessageRef>& OutgoingQueue() { return outgoing_; }
  void SetInError(bool inError) { inError_ = inError; }
  /// Subclasses that make output outside `QueueMessage` (their own queues) call this, or
  /// an idle session's loop would not notice it.
  void NoteStateChanged() {
    if (listener_ != nullptr) listener_->GatewayStateChanged(false);
  }

 private:
  GatewayStateListener* listener_ = nullptr;
  Queue<MessageRef> outgoing_;
  DataIORef stream_;
  bool inError_ = false;
  bool flushOnEmpty_ = true;
};

using AbstractMessageIOGatewayRef = Ref<AbstractMessageIOGateway>;

}  // namespace msgkit
