// MessageIOGateway.h — frames Messages on a byte stream as [size][encoding][body], optionally zlib-compressed.
#pragma once

#include "msgkit/iogateway/AbstractMessageIOGateway.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/zlib/ZlibBlockCodec.h"

#include <cstdint>
#include <memory>

namespace msgkit {

/// Each Message is one frame: uint32 body size, uint32 encoding ("Enc0" plain, "Enc1"
/// to "Enc9" a zlib block of that level), then the body, all little-endian. Compressed
/// bodies of one direction form one continuing zlib stream; a change of level starts a
/// new one on both sides. Bodies under 32 bytes are never compressed. A bad header, a
/// body above the incoming limit (64 MiB by default) or a body that does not expand or
/// unflatten puts the gateway in error (logged). Loop thread only.
///
/// Output leaves in gathered sends: the frames of the queued Messages are copied into one
/// buffer of up to 64 KiB per send, and a large body or a shared one (see
/// ShareFlattenedBody) goes out from its own buffer in the same system call, never copied.
/// Once more
/// than `kSpillAfterMessages` Messages wait (a peer that reads slowly), plain frames are
/// flattened as they are queued and kept as bytes, which hold far less memory than the
/// Messages; they still leave in queue order, and an edit of the queue takes them back
/// as Messages first.
///
/// Input is read ahead: one read takes whatever has arrived (up to 64 KiB, within the
/// caller's byte budget) and frames are parsed out of it, so a burst of small frames costs
/// one system call instead of two per frame. Bytes after the last whole frame stay for the
/// next read; a frame too large for the read-ahead is finished in its own buffer. The
/// buffer starts small, grows while reads fill it and shrinks back once it is drained,
/// except to the size that holds the last pass's largest frame whole, which it keeps
/// until ReleaseIdleBuffers.
/// Declares that `message`, queued for several MessageIOGateways of the calling thread,
/// will not change any more: the first of them to write it plainly keeps its flattened
/// body, and the others copy those bytes instead of flattening it again. Each thread keeps
/// its 32 latest marks (fewer when their bodies pass 1 MiB; an empty call forgets all). A
/// mark holds a reference, so code that copies a shared Message before editing it never
/// edits this one.
void ShareFlattenedBody(const MessageRef& message);
/// The same for a Message that no mark can hold (taken from a pool, or held by the
/// caller alone, since it could last have been marked): it is not looked for among the
/// marks first.
void ShareUnmarkedFlattenedBody(const MessageRef& message);
/// The number of `message`'s mark while the calling thread keeps it (each mark gets its
/// own, never reused, so a number seen earlier still names the same unchanged Message);
/// 0 when it holds none.
[[nodiscard]] uint64_t SharedBodyMark(const Message* message);
/// `message`'s flattened size, taken from the shared body when it is the shared one.
[[nodiscard]] uint32_t FlattenedSizeOf(const Message& message);

class MessageIOGateway : public AbstractMessageIOGateway {
 public:
  static constexpr uint32_t kEncodingPlain = 0x456E6330;  // "Enc0"
  static constexpr uint32_t kEncodingZlibLast = kEncodingPlain + 9;
  static constexpr uint32_t kHeaderBytes = 8;
  /// Flattened Messages shorter than this go out plain whatever the encoding.
  static constexpr uint32_t kMinCompressBytes = 32;
  static constexpr uint32_t kDefaultMaxIncomingBodyBytes = 64u * 1024 * 1024;
  /// Frames are gathered into sends of up to this many bytes.
  static constexpr uint32_t kGatherBytes = 64 * 1024;
  /// The read-ahead starts at the small size and grows to the large one while reads fill it.
  static constexpr uint32_t kReadAheadSmallBytes = 4 * 1024;
  static constexpr uint32_t kReadAheadLargeBytes = 64 * 1024;
  /// Waiting Messages beyond this many are kept as flattened frames (plain encoding only:
  /// compressed frames must be made in sending order).
  static constexpr uint32_t kSpillAfterMessages = 64;

  /// Called with each Message around flattening and after unflattening.
  using MessageHook = void (*)(const MessageRef& message, void* userData);

  explicit MessageIOGateway(uint32_t outgoingEncoding = kEncodingPlain);
  ~MessageIOGateway() override;

  [[nodiscard]] bool HasPendingOutput() const override;
  /// Also forgets any half-sent or half-received frame and restarts both zlib streams.
  void DiscardQueuedOutput() override;
  [[nodiscard]] int32_t WriteQueuedMessages(uint32_t maxBytes) override;
  [[nodiscard]] int32_t ReadIncomingMessages(AbstractGatewayMessageReceiver& receiver, uint32_t maxBytes) override;
  [[nodiscard]] uint64_t FlattenedOutputBytes() const override { return spillBytes_ - spillSent_; }
  /// True when the read-ahead holds a whole frame (or a header to refuse) that a read
  /// pass left for later because its time slice ran out.
  [[nodiscard]] bool HasBufferedInput() const override;
  /// The gather buffer once everything in it is sent, the read-ahead once it is parsed,
  /// and the Message kept for reading the next frame into.
  void ReleaseIdleBuffers() override;
  /// Bytes of the gather buffer and the read-ahead held now.
  [[nodiscard]] uint64_t GetWorkingBufferBytes() const {
    return (gather_ ? uint64_t{gather_->GetNumBytes()} : 0) + readAheadSize_;
  }

  /// Any value is kept; values outside "Enc1".."Enc9" send plain bodies.
  void SetOutgoingEncoding(uint32_t encoding) { outgoingEncoding_ = encoding; }
  [[nodiscard]] uint32_t GetOutgoingEncoding() const { return outgoingEncoding_; }
  /// Largest incoming body, and largest expanded size of a compressed one.
  void SetMaxIncomingMessageSize(uint32_t maxBytes);
  [[nodiscard]] uint32_t GetMaxIncomingMessageSize() const { return maxIncomingBytes_; }

  void SetAboutToFlattenCallback(MessageHook hook, void* userData);
  void SetFlattenedCallback(MessageHook hook, void* userData);
  void SetUnflattenedCallback(MessageHook hook, void* userData);

 protected:
  [[nodiscard]] int32_t AppendOutgoing(const MessageRef& message) override;
  void TakeBackHeldOutput() override;
  /// The body of `message` (compressed when the encoding asks and it is large enough);
  /// fills the header. Empty on failure: nothing is ever sent plain in a failed
  /// compression's place. Plain bodies are flattened straight into the send buffer.
  [[nodiscard]] virtual ByteBufferRef FlattenForSending(const MessageRef& message, uint8_t* header);
  /// The Message in a complete body, or empty when it does not expand or unflatten. Read
  /// over `into` in place when given (the Message of the frame before, which nobody kept),
  /// else into one from the received pool.
  [[nodiscard]] virtual MessageRef UnflattenReceived(const uint8_t* body, uint32_t bodyBytes, const uint8_t* header,
                                                     MessageRef into = MessageRef());
  [[nodiscard]] virtual uint32_t HeaderSize() const { return kHeaderBytes; }
  /// The body size a header announces, or -1 for a bad encoding word or a size of
  /// 0x80000000 or more.
  [[nodiscard]] virtual int32_t BodySizeFromHeader(const uint8_t* header) const;
  /// The codec for "Enc1".."Enc9" in `slot`, replacing one of another level; null for
  /// other encodings (slot untouched) or out of memory (logged).
  [[nodiscard]] ZlibBlockCodec* CodecForEncoding(uint32_t encoding, std::unique_ptr<ZlibBlockCodec>& slot);

 private:
  // A buffer being written out or read into, and how far that has got.
  struct Transfer {
    ByteBufferRef buffer;
    uint32_t offset = 0;
    void Attach(const ByteBufferRef& b) {
      buffer = b;
      offset = 0;
    }
    void Drop() { Attach(ByteBufferRef()); }
  };

  /// Flattened frames kept while the peer is behind, in 64 KiB chunks.
  struct SpillChunk {
    ByteBufferRef bytes;
    uint32_t fill = 0;
  };

  // Writes bytes [*offset, end) of `data`; false when the call must end (short write/error).
  bool WriteBytes(const uint8_t* data, uint32_t end, uint32_t* offset, uint32_t* budget, int32_t* written);
  // Writes what is left of the current send (gathered bytes and piece bodies in order) in
  // one gathered call; false when the call must end (short write/error).
  bool WriteSend(uint32_t* budget, int32_t* written);
  // Moves the send position `n` bytes on, letting go of every body sent whole.
  void AdvanceSend(uint32_t n);
  [[nodiscard]] bool HasUnsentSend() const { return gatherSent_ < gatherFill_ || pieceAt_ < pieceCount_; }
  void DropPieces();
  // Takes queued Messages into the gather buffer (and bodies sent from their own buffers
  // into pieces) until the send holds 64 KiB, the pieces are all taken, or the queue is
  // empty. -1 on failure (error state set).
  int32_t GatherFrames();
  // Appends one frame of `message` to `*buffer` at `*fill` (growing it); with `ownBody`
  // given, a body larger than `largeBodyBytes` or a shared one is left there with only
  // its header appended. -1 on failure.
  int32_t AppendFrame(const MessageRef& message, ByteBufferRef* buffer, uint32_t* fill, uint32_t largeBodyBytes,
                      ByteBufferRef* ownBody);
  // Appends `message`'s frame to the spill chunks. -1 on failure (nothing appended).
  int32_t SpillFrame(const MessageRef& message);
  // Reads into `transfer` until `size` bytes are there; false when the call must end.
  bool ReadInto(Transfer& transfer, uint32_t size, uint32_t* budget, int32_t* read);
  // What one step of parsing the read-ahead did.
  enum class ParseStep { kDelivered, kNeedBytes, kLargeBody, kFailed };
  // Takes the first frame out of the read-ahead: delivers it, starts a large body, or
  // tells that more bytes are needed (`*wanted`: the whole frame's size when known).
  ParseStep ParseBufferedFrame(AbstractGatewayMessageReceiver& receiver, uint32_t* wanted);
  // Reads what has arrived into the read-ahead, making room for a frame of `wanted` bytes
  // first. The bytes read (0: none waiting), or -1 (error state set, logged).
  int32_t FillReadAhead(uint32_t wanted, uint32_t budget);
  // The size a read-ahead is made at: one that holds the last pass's largest frame.
  [[nodiscard]] uint32_t FreshReadAheadBytes() const;
  // Validates a frame header; the body size, or -1 (error state set, logged).
  int32_t CheckedBodySize(const uint8_t* header);
  void DeliverBody(AbstractGatewayMessageReceiver& receiver, const uint8_t* body, uint32_t bodyBytes,
                   const uint8_t* header);
  void ReleaseReadAhead();
  void FailReading(const char* what);
  int32_t StreamSocket() const;

  ByteBufferRef gather_;  // frames for the next send
  uint32_t gatherFill_ = 0;
  uint32_t gatherSent_ = 0;
  // A body sent from its own buffer, after the gathered bytes up to `gatherEnd`.
  struct SendPiece {
    ByteBufferRef body;
    uint32_t gatherEnd = 0;
  };
  static constexpr uint32_t kMaxSendPieces = 8;
  SendPiece pieces_[kMaxSendPieces];
  uint32_t pieceCount_ = 0;
  uint32_t pieceAt_ = 0;   // the first piece whose body is not all sent
  uint32_t bodySent_ = 0;  // bytes of that piece's body sent
  Queue<SpillChunk> spill_;
  uint32_t spillSent_ = 0;  // bytes of the first chunk already sent
  uint64_t spillBytes_ = 0;
  std::unique_ptr<uint8_t[]> readAhead_;
  uint32_t readAheadSize_ = 0;
  uint32_t readStart_ = 0;  // first byte not yet parsed
  uint32_t readEnd_ = 0;    // end of the bytes read
  // The largest frame a read pass took out of the read-ahead, and that of the last pass
  // that took one: a fresh read-ahead is sized to hold one such frame at once.
  uint32_t passLargestFrame_ = 0;
  uint32_t lastLargestFrame_ = 0;
  // Bytes read in an earlier pass whose frames that pass left for later (its time slice
  // ran out): counted by the pass that delivers them.
  uint32_t deferredCount_ = 0;
  uint8_t receiveHeader_[64];  // the header of a large body being received
  Transfer receiveBody_;
  uint32_t receiveBodySize_ = 0;
  // The last Message delivered, when nobody else held it once it was handled: the next
  // frame is read over it in place (its fields, arrays and own sub-messages refilled),
  // so a stream of commands of one shape takes nothing from a pool.
  MessageRef spareReceived_;
  uint32_t maxIncomingBytes_ = kDefaultMaxIncomingBodyBytes;
  uint32_t outgoingEncoding_;
  MessageHook aboutToFlatten_ = nullptr;
  void* aboutToFlattenData_ = nullptr;
  MessageHook flattened_ = nullptr;
  void* flattenedData_ = nullptr;
  MessageHook unflattened_ = nullptr;
  void* unflattenedData_ = nullptr;
  std::unique_ptr<ZlibBlockCodec> sendCodec_;
  std::unique_ptr<ZlibBlockCodec> receiveCodec_;
};

using MessageIOGatewayRef = Ref<MessageIOGateway>;

}  // namespace msgkit
