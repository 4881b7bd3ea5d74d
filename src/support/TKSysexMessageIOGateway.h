// TKSysexMessageIOGateway.h — cuts a MIDI byte stream into sysexes and sends queued sysexes with a priority lane.
#pragma once

#include "msgkit/iogateway/AbstractGatewayMessageReceiver.h"
#include "msgkit/util/Queue.h"
#include "support/AbstractSysexIOGateway.h"
#include "support/SysexBuffer.h"

#include <cstdint>

namespace msgkit {

/// The framing half of every frame sysex gateway. Input: bytes are collected in a
/// 16 KB buffer; each complete F0 … F7 sysex (checksummed kind 0, MIDI time-code full
/// frame kind 1, plain kind 4) and each F1 quarter frame (kind 2) is handed to the
/// subclass's `SysexToMessage`; a start byte before a sysex's F7 drops the cut sysex and
/// begins the next (data bytes are 7-bit). Output: queued Messages are turned into sysex buffers by
/// `MessageToSysexes`, one Message at a time; priority buffers overtake normal ones but
/// never cut into a buffer being written. A read or write error returns -1 (the session
/// then closes); a bad checksum, a refused conversion or a sysex that does not fit the
/// buffer is logged and dropped, and parsing goes on. Loop thread only.
///
/// Framework slots: `HasPendingOutput` (has bytes to output), `DiscardQueuedOutput`
/// (reset), `WriteQueuedMessages` (output), `ReadIncomingMessages` (input).
class TKSysexMessageIOGateway : public AbstractSysexIOGateway {
 public:
  static constexpr uint32_t kReceiveBufferBytes = 16384;
  /// The buffer is compacted once fewer than this many bytes are free.
  static constexpr uint32_t kMinFreeBytes = 4096;
  /// Most bytes of small queued sysexes copied together into one write.
  static constexpr uint32_t kSendBatchBytes = 16384;

  TKSysexMessageIOGateway();
  ~TKSysexMessageIOGateway() override;

  /// True while a buffer is being written, either queue holds one, or Messages wait.
  [[nodiscard]] bool HasPendingOutput() const override;
  /// The base's discard of queued Messages, then both sides back to idle: input buffer
  /// emptied, current output buffer and both queues dropped. Ignore-checksums stays.
  void DiscardQueuedOutput() override;
  /// Writes queued sysexes (converting Messages as needed) within `maxBytes`; the bytes
  /// written, or -1 on a write error or a buffer without bytes. Sysexes shorter than
  /// `kSendBatchBytes` that wait behind one another go out together in one write, in the
  /// order single writes would give. Stops once the time slice is spent after a write.
  [[nodiscard]] int32_t WriteQueuedMessages(uint32_t maxBytes) override;
  /// One read of at most min(maxBytes, free buffer) bytes (a datagram: the whole buffer);
  /// delivers every sysex it completes. The bytes read, 0 when nothing was waiting, -1 on
  /// a read error.
  [[nodiscard]] int32_t ReadIncomingMessages(AbstractGatewayMessageReceiver& receiver, uint32_t maxBytes) override;
  [[nodiscard]] int32_t QueueSysex(const SysexBufferRef& buffer, bool priority) override;

  /// Builds a Message from one received sysex and delivers it to `receiver`
  /// (`AbstractGatewayMessageReceiver::DeliverMessage`). `payload` holds `length` bytes:
  /// kind 0 the bytes between F0 and the checksum, kind 1 the 8 bytes between F0 and F7,
  /// kind 2 the byte after F1, kind 4 the bytes between F0 and F7; valid during the call
  /// only. `receiveTime` is the sysex's receive time (µs), or null when unknown.
  /// 0 when converted and delivered; non-zero for a kind or content it does not take.
  [[nodiscard]] virtual int32_t SysexToMessage(AbstractGatewayMessageReceiver& receiver, const uint8_t* payload,
                                               uint32_t length, uint32_t kind, const uint64_t* receiveTime) = 0;
  /// Turns `message` into sysexes: for each, `NewSysexBuffer`, fill `GetPayload`,
  /// `FinishFraming`, then `QueueSysex`. 0 when all were queued; non-zero otherwise.
  [[nodiscard]] virtual int32_t MessageToSysexes(const MessageRef& message) = 0;
  /// True for a checksummed sysex (payload `body`, `length` bytes without the checksum)
  /// whose checksum is not to be tested; none here.
  [[nodiscard]] virtual bool IsChecksumExempt(const uint8_t* body, uint32_t length) const;
  /// Called before the first sysex that one read delivers; nothing here.
  virtual void BeginSysexInput(AbstractGatewayMessageReceiver& receiver);
  /// Called at the end of a read that delivered at least one sysex; nothing here.
  virtual void EndSysexInput(AbstractGatewayMessageReceiver& receiver);

  /// Drops the queued Messages, the current output buffer and both queues; the input
  /// side is untouched.
  void DiscardAllOutput();
  /// When set, checksummed sysexes are delivered without comparing their checksum.
  void SetIgnoreChecksums(bool ignore) { ignoreChecksums_ = ignore; }
  [[nodiscard]] bool GetIgnoreChecksums() const { return ignoreChecksums_; }
  /// Checksummed sysexes dropped (and logged) for a wrong checksum.
  [[nodiscard]] uint64_t GetNumBadChecksums() const { return numBadChecksums_; }

  /// When set, every read is one whole datagram, parsed on its own: a sysex still open
  /// at its end is dropped (logged now and then) instead of waiting for the next read,
  /// which may come from another sender. Each read gets the whole receive buffer.
  void SetDatagramInput(bool datagrams) { datagramInput_ = datagrams; }
  [[nodiscard]] bool GetDatagramInput() const { return datagramInput_; }
  /// Sysexes dropped because their datagram ended before their F7.
  [[nodiscard]] uint64_t GetNumCutOffSysexes() const { return numCutOffSysexes_; }
  /// Sysexes dropped because a start byte (F0, F1) came before their F7.
  [[nodiscard]] uint64_t GetNumCutSysexes() const { return numCutSysexes_; }

  /// Forgets the input side: a half-received sysex and every byte buffered. For a stream
  /// whose source changed (a failover to another link), so that no sysex joins bytes of
  /// two links. May be called from inside the DataIO's Read: the bytes that read returns
  /// are then taken as the first of the new stream.
  void DiscardPendingInput();

  /// Bytes waiting in the receive buffer (those of an unfinished sysex and, until the
  /// next compaction, skipped ones).
  [[nodiscard]] uint32_t GetReceiveFill() const { return fill_; }
  /// Sysex buffers queued (both lanes), not counting the one being written.
  [[nodiscard]] uint32_t GetNumQueuedSysexes() const {
    return priorityQueue_.GetNumItems() + normalQueue_.GetNumItems();
  }

 private:
  // Input back to idle: empty buffer, no sysex start, no receive time.
  void ResetInput();
  // Datagram input: the end of the datagram ends every sysex it left open.
  void EndDatagram();
  // Counts (and now and then logs) a sysex dropped for a start byte before its F7.
  void NoteCutSysex(uint32_t droppedBytes);
  // Records the first F0 or F1 in [from, to) as the sysex start; -1 when there is none.
  void FindStart(uint32_t from, uint32_t to);
  // Hands the F0 sysex between `start_` and the F7 at `end` to the subclass.
  void DeliverSysex(AbstractGatewayMessageReceiver& receiver, uint32_t end, bool* begun);
  void LogBadChecksum(const uint8_t* body, uint32_t bodyLength, uint8_t received, uint8_t computed) const;
  void LogOverflow() const;
  void LogUnconvertedMessage(const MessageRef& message) const;
  // The queued buffer that goes `index` places after the current one (priority lane
  // first); null past the end.
  [[nodiscard]] const SysexBufferRef* QueuedBufferAt(uint32_t index) const;
  // Copies the rest of the current buffer and as many queued ones as fit (the last maybe
  // in part) into the send batch; its size. `*numGathered`: queued buffers touched.
  [[nodiscard]] uint32_t GatherSendBatch(uint32_t budget, uint32_t* numGathered);
  // Moves the output position `written` bytes through the gathered buffers: finished ones
  // are released, a part-written one becomes the current buffer.
  void ConsumeWrittenBytes(uint32_t written, uint32_t numGathered);

  uint8_t receiveBuffer_[kReceiveBufferBytes];
  uint32_t fill_ = 0;
  int32_t sysexStart_ = -1;
  SysexBufferRef currentOutput_;
  uint32_t currentWritten_ = 0;
  uint8_t sendBatch_[kSendBatchBytes];
  Queue<SysexBufferRef> priorityQueue_;
  Queue<SysexBufferRef> normalQueue_;
  bool ignoreChecksums_ = false;
  bool datagramInput_ = false;
  bool quarterFramePending_ = false;
  uint64_t numBadChecksums_ = 0;
  uint64_t numCutOffSysexes_ = 0;
  uint64_t numCutSysexes_ = 0;
  uint32_t numInputDiscards_ = 0;  // tells a read that its source changed under it
  // No stream of the system reports per-byte receive times, so this stays 0 and
  // SysexToMessage gets null; kept so a stream that can tell has a place to put it.
  uint64_t receiveTimeMicros_ = 0;
};

using TKSysexMessageIOGatewayRef = Ref<TKSysexMessageIOGateway>;

}  // namespace msgkit
