// MessageIOGateway.cpp — frames Messages on a byte stream as [size][encoding][body], optionally zlib-compressed.
#include "msgkit/iogateway/MessageIOGateway.h"

#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/ByteOrder.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/LogLineFolder.h"
#include "msgkit/util/OutOfMemory.h"

#include <cstring>
#include <utility>

namespace msgkit {

namespace {

// Many peers that hang up mid-frame at once (a scan, a crashed client pool) fold into a count.
LogLineFolder& EndedInsideFrameFolder() {
  static LogLineFolder folder("MessageIOGateway: streams ended inside a frame");
  return folder;
}

// A body claim is only a claim: its buffer starts at this size and grows as bytes
// actually arrive, so a peer cannot make us allocate by announcing a large body.
constexpr uint32_t kFirstBodyChunkBytes = 64 * 1024;
// Bodies up to this size are copied into the gathered send; larger ones are sent from
// their own buffer, where the copy would cost more than the extra system call.
constexpr uint32_t kLargeBodyBytes = 16 * 1024;
// A shared body of at least this size is sent from the shared buffer itself, not copied
// for each gateway that writes it; a smaller one costs less to copy than to point at.
constexpr uint32_t kSharedBodyByReferenceBytes = 2 * 1024;
// Headers of this gateway and its subclasses fit here.
constexpr uint32_t kMaxHeaderBytes = 64;
// A delivered Message whose body was no larger than this is kept to read the next frame
// into; a larger one goes back to its pool, so an idle stream holds little.
constexpr uint32_t kSpareReceivedBodyBytes = 16 * 1024;

bool IsZlibEncoding(uint32_t encoding) {
  return encoding > MessageIOGateway::kEncodingPlain && encoding <= MessageIOGateway::kEncodingZlibLast;
}

uint32_t ClampBudget(uint32_t maxBytes) { return maxBytes > INT32_MAX ? INT32_MAX : maxBytes; }

}  // namespace

MessageIOGateway::MessageIOGateway(uint32_t outgoingEncoding) : outgoingEncoding_(outgoingEncoding) {}

MessageIOGateway::~MessageIOGateway() = default;

bool MessageIOGateway::HasPendingOutput() const {
  if (IsInError()) return false;
  return HasUnsentSend() || GetOutgoingMessageQueue().GetNumItems() > 0 || spill_.HasItems();
}

void MessageIOGateway::DiscardQueuedOutput() {
  AbstractMessageIOGateway::DiscardQueuedOutput();
  sendCodec_.reset();
  receiveCodec_.reset();
  gatherFill_ = 0;
  gatherSent_ = 0;
  DropPieces();
  spill_.RemoveAllItems();
  spillSent_ = 0;
  spillBytes_ = 0;
  ReleaseReadAhead();
  deferredCount_ = 0;
  receiveBody_.Drop();
  receiveBodySize_ = 0;
  spareReceived_.ReleaseItem();
}

void MessageIOGateway::SetMaxIncomingMessageSize(uint32_t maxBytes) {
  maxIncomingBytes_ = maxBytes;
  if (receiveCodec_) receiveCodec_->SetMaxExpandedBytes(maxBytes);
}

void MessageIOGateway::SetAboutToFlattenCallback(MessageHook hook, void* userData) {
  aboutToFlatten_ = hook;
  aboutToFlattenData_ = userData;
}

void MessageIOGateway::SetFlattenedCallback(MessageHook hook, void* userData) {
  flattened_ = hook;
  flattenedData_ = userData;
}

void MessageIOGateway::SetUnflattenedCallback(MessageHook hook, void* userData) {
  unflattened_ = hook;
  unflattenedData_ = userData;
}

int32_t MessageIOGateway::StreamSocket() const { return GetDataIO() ? GetDataIO()->SelectSocket() : -1; }

ZlibBlockCodec* MessageIOGateway::CodecForEncoding(uint32_t encoding, std::unique_ptr<ZlibBlockCodec>& slot) {
  if (!IsZlibEncoding(encoding)) return nullptr;
  const int32_t level = static_cast<int32_t>(encoding - kEncodingPlain);
  if (slot && slot->Level() == level) return slot.get();
  // A new level means a new stream: the peer does the same when it sees the level change.
  slot.reset(NewObject<ZlibBlockCodec>(level));
  if (!slot) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return nullptr;
  }
  slot->SetMaxExpandedBytes(maxIncomingBytes_);
  return slot.get();
}

int32_t MessageIOGateway::BodySizeFromHeader(const uint8_t* header) const {
  const uint32_t encoding = ReadLittle32(header + 4);
  if (encoding < kEncodingPlain || encoding > kEncodingZlibLast) return -1;
  return static_cast<int32_t>(ReadLittle32(header));
}

ByteBufferRef MessageIOGateway::FlattenForSending(const MessageRef& message, uint8_t* header) {
  if (!message) return ByteBufferRef();
  ByteBufferRef body = FlattenToNewBuffer(*message);
  if (!body) return ByteBufferRef();  // logged by the pool
  uint32_t encoding = kEncodingPlain;
  if (body->GetNumBytes() >= kMinCompressBytes) {
    ZlibBlockCodec* codec = CodecForEncoding(outgoingEncoding_, sendCodec_);
    if (codec != nullptr) {
      body = codec->CompressBlock(*body, false);
      if (!body) return ByteBufferRef();  // logged by the codec
      encoding = kEncodingPlain + static_cast<uint32_t>(codec->Level());
    }
  }
  WriteLittle32(header, body->GetNumBytes());
  WriteLittle32(header + 4, encoding);
  return body;
}

MessageRef MessageIOGateway::UnflattenReceived(const uint8_t* body, uint32_t bodyBytes, const uint8_t* header,
                                               MessageRef into) {
  MessageRef message = into ? std::move(into) : ObtainMessageFromPool(GetReceivedMessagePool(), 0);
  if (!message) return MessageRef();
  if (bodyBytes != ReadLittle32(header)) return MessageRef();
  const uint32_t encoding = ReadLittle32(header + 4);
  ByteBufferRef expanded;
  const uint8_t* flat = body;
  uint32_t flatBytes = bodyBytes;
  if (IsZlibEncoding(encoding)) {
    ZlibBlockCodec* codec = CodecForEncoding(encoding, receiveCodec_);
    if (codec == nullptr) return MessageRef();
    expanded = codec->ExpandBlock(body, bodyBytes);
    if (!expanded) return MessageRef();  // logged by the codec
    flat = expanded->GetBuffer();
    flatBytes = expanded->GetNumBytes();
  }
  if (message->Unflatten(flat, flatBytes) != 0) {
    WriteLogLine(kLogError, "MessageIOGateway (socket %i): a %u-byte body (encoding 0x%08x) is not a Message\n",
                 StreamSocket(), flatBytes, encoding);
    return MessageRef();
  }
  return message;
}

bool MessageIOGateway::WriteBytes(const uint8_t* data, uint32_t end, uint32_t* offset, uint32_t* budget,
                                  int32_t* written) {
  const uint32_t left = end - *offset;
  const uint32_t ask = left < *budget ? left : *budget;
  const int32_t n = GetDataIO()->Write(data + *offset, ask);
  if (n < 0) {
    SetInError(true);
    return false;
  }
  *budget -= static_cast<uint32_t>(n);
  *written += n;
  *offset += static_cast<uint32_t>(n);
  return static_cast<uint32_t>(n) == ask;
}

void MessageIOGateway::DropPieces() {
  for (uint32_t i = 0; i < pieceCount_; ++i) pieces_[i].body.ReleaseItem();
  pieceCount_ = 0;
  pieceAt_ = 0;
  bodySent_ = 0;
}

void MessageIOGateway::AdvanceSend(uint32_t n) {
  for (;;) {
    const uint32_t gatherEnd = pieceAt_ < pieceCount_ ? pieces_[pieceAt_].gatherEnd : gatherFill_;
    if (gatherSent_ < gatherEnd) {
      const uint32_t step = n < gatherEnd - gatherSent_ ? n : gatherEnd - gatherSent_;
      gatherSent_ += step;
      n -= step;
      if (gatherSent_ < gatherEnd) return;
    }
    if (pieceAt_ == pieceCount_) break;
    SendPiece& piece = pieces_[pieceAt_];
    const uint32_t left = piece.body->GetNumBytes() - bodySent_;
    const uint32_t step = n < left ? n : left;
    bodySent_ += step;
    n -= step;
    if (step < left) return;
    // Sent whole: a shared body goes back to those that still hold it.
    piece.body.ReleaseItem();
    ++pieceAt_;
    bodySent_ = 0;
  }
  if (gatherSent_ == gatherFill_) DropPieces();
}

bool MessageIOGateway::WriteSend(uint32_t* budget, int32_t* written) {
  ByteRun runs[2 * kMaxSendPieces + 1];
  uint32_t count = 0;
  uint32_t ask = 0;
  const uint8_t* const gather = gather_ ? gather_->GetBuffer() : nullptr;
  const auto add = [&](const uint8_t* data, uint32_t size) {
    const uint32_t room = *budget - ask;
    if (size > room) size = room;
    if (size == 0) return;
    runs[count++] = ByteRun{data, size};
    ask += size;
  };
  uint32_t at = gatherSent_;
  for (uint32_t p = pieceAt_; ask < *budget; ++p) {
    const uint32_t gatherEnd = p < pieceCount_ ? pieces_[p].gatherEnd : gatherFill_;
    if (at < gatherEnd) add(gather + at, gatherEnd - at);
    at = gatherEnd;
    if (p == pieceCount_) break;
    const ByteBuffer& body = *pieces_[p].body;
    const uint32_t from = p == pieceAt_ ? bodySent_ : 0;
    add(body.GetBuffer() + from, body.GetNumBytes() - from);
  }
  if (count == 0) {
    AdvanceSend(0);  // only empty bodies were left
    return true;
  }
  const int32_t n = count == 1 ? GetDataIO()->Write(runs[0].data, runs[0].size)
                               : GetDataIO()->WriteGathered(runs, count);
  if (n < 0) {
    SetInError(true);
    return false;
  }
  *budget -= static_cast<uint32_t>(n);
  *written += n;
  AdvanceSend(static_cast<uint32_t>(n));
  return static_cast<uint32_t>(n) == ask;
}

namespace {

// The latest messages named by ShareFlattenedBody (a ring, by age) and each body once a gateway has
// written it. Several are kept because one loop pass may fan out a burst (a client's ten
// edits, each its own result to every subscriber) before any gateway writes: with only
// the newest kept, every gateway flattened all the others itself. The count and the bytes
// held are bounded; a body being handed out is never dropped for the bound.
constexpr uint32_t kSharedBodySlots = 32;
constexpr uint64_t kSharedBodyBytes = 1024 * 1024;
struct SharedBody {
  MessageRef message;
  ByteBufferRef body;
  uint64_t mark = 0;
};
struct SharedBodies {
  SharedBody slots[kSharedBodySlots];
  // Each slot's Message beside the others, so that a search walks one short array.
  const Message* messages[kSharedBodySlots] = {};
  uint32_t newest = 0;  // index of the newest mark
  uint32_t count = 0;
  uint64_t bodyBytes = 0;
  uint64_t lastMark = 0;
  uint32_t hint = 0;  // index of the slot found last

  SharedBody& Slot(uint32_t age) { return slots[(newest + kSharedBodySlots - age) % kSharedBodySlots]; }
  void Forget(SharedBody& slot) {
    if (slot.body) bodyBytes -= slot.body->GetNumBytes();
    slot.body.ReleaseItem();
    slot.message.ReleaseItem();
    messages[&slot - slots] = nullptr;
    slot.mark = 0;
  }
  // Drops the oldest marks while more than the byte bound is held, up to `keep`.
  void Trim(const SharedBody* keep) {
    while (count > 1 && bodyBytes > kSharedBodyBytes && &Slot(count - 1) != keep) Forget(Slot(--count));
  }
  // The slot marking `message`, or null. Asked in runs (a burst queued to every
  // subscriber, each queue in the order the marks were made), so the slot found last and
  // the one after it come first. A slot outside the marks holds no Message, and a
  // Message is in one slot at most: the rest are looked through in place, not by age.
  SharedBody* Find(const Message* message) {
    if (message == nullptr || count == 0) return nullptr;
    // Each subscriber asks for the same Message several times in a row, and its queue
    // holds the burst in the order of the slots: both stay cheap.
    if (slots[hint].message.GetItem() == message) return &slots[hint];
    const uint32_t next = (hint + 1) % kSharedBodySlots;
    if (slots[next].message.GetItem() == message) {
      hint = next;
      return &slots[next];
    }
    return FindAnywhere(message);
  }
  [[gnu::noinline]] SharedBody* FindAnywhere(const Message* message) {
    const int32_t index = FindSlotOf(messages, message);
    if (index < 0) return nullptr;
    hint = uint32_t(index);
    return &slots[index];
  }
  // The slot holding `message` among `keys`, or -1. Every new mark asks for a Message in
  // no slot: the slots' Messages lie side by side, so that walk is a few steps per slot.
  static int32_t FindSlotOf(const Message* const* keys, const Message* message) {
#pragma GCC unroll 8
    for (uint32_t index = 0; index < kSharedBodySlots; ++index) {
      if (keys[index] == message) return int32_t(index);
    }
    return -1;
  }
};
thread_local SharedBodies sharedBodies;

// The plain body of `message` when it is a shared one (flattened on first use); null
// otherwise or when memory runs out (the caller flattens it itself).
[[gnu::noinline]] const ByteBufferRef* FlattenSharedBody(SharedBodies& shared, SharedBody& slot) {
  slot.body = FlattenToNewBuffer(*slot.message);
  if (!slot.body) return nullptr;
  shared.bodyBytes += slot.body->GetNumBytes();
  shared.Trim(&slot);
  return &slot.body;
}

const ByteBufferRef* FindSharedBody(const Message* message) {
  SharedBodies& shared = sharedBodies;
  SharedBody* const slot = shared.Find(message);
  if (slot == nullptr) return nullptr;
  return slot->body ? &slot->body : FlattenSharedBody(shared, *slot);
}

}  // namespace

uint32_t FlattenedSizeOf(const Message& message) {
  const ByteBufferRef* shared = FindSharedBody(&message);
  return shared != nullptr ? (*shared)->GetNumBytes() : message.FlattenedSize();
}

void ShareFlattenedBody(const MessageRef& message) {
  SharedBodies& shared = sharedBodies;
  if (!message) {
    for (uint32_t age = 0; age < shared.count; ++age) shared.Forget(shared.Slot(age));
    shared.count = 0;
    return;
  }
  if (shared.Find(message.GetItem()) != nullptr) return;
  ShareUnmarkedFlattenedBody(message);
}

void ShareUnmarkedFlattenedBody(const MessageRef& message) {
  SharedBodies& shared = sharedBodies;
  if (!message) return;
  shared.newest = (shared.newest + 1) % kSharedBodySlots;
  SharedBody& slot = shared.Slot(0);
  shared.Forget(slot);  // the oldest, when every slot is taken
  slot.message = message;
  shared.messages[&slot - shared.slots] = message.GetItem();
  slot.mark = ++shared.lastMark;
  if (shared.count < kSharedBodySlots) ++shared.count;
  shared.hint = shared.newest;  // every other subscriber of the burst asks for it next
}

uint64_t SharedBodyMark(const Message* message) {
  const SharedBody* const slot = sharedBodies.Find(message);
  return slot != nullptr ? slot->mark : 0;
}

int32_t MessageIOGateway::AppendFrame(const MessageRef& message, ByteBufferRef* buffer, uint32_t* fill,
                                      uint32_t largeBodyBytes, ByteBufferRef* separateBody) {
  const uint32_t headerBytes = HeaderSize();
  if (headerBytes > kMaxHeaderBytes) return -1;
  if (aboutToFlatten_ != nullptr) aboutToFlatten_(message, aboutToFlattenData_);
  uint8_t header[kMaxHeaderBytes];
  ByteBufferRef ownBody;            // a body flattened here for this frame alone
  const ByteBuffer* body = nullptr;  // set when the body is not flattened in place
  uint32_t bodyBytes = 0;
  bool byReference = false;  // a body that is sent from its own buffer
  if (separateBody != nullptr && IsZlibEncoding(outgoingEncoding_)) {
    ownBody = FlattenForSending(message, header);
    if (!ownBody) return -1;  // logged where it failed
    body = ownBody.GetItem();
    bodyBytes = body->GetNumBytes();
  } else if (const ByteBufferRef* shared = aboutToFlatten_ == nullptr ? FindSharedBody(message.GetItem()) : nullptr) {
    // Flattened once for every gateway that writes it; only read here, and its slot
    // holds it through this call (no counted copy per subscriber).
    body = shared->GetItem();
    bodyBytes = body->GetNumBytes();
    WriteLittle32(header, bodyBytes);
    WriteLittle32(header + 4, kEncodingPlain);
    byReference = separateBody != nullptr && bodyBytes >= kSharedBodyByReferenceBytes;
  } else {
    bodyBytes = message->FlattenedSize();
    WriteLittle32(header, bodyBytes);
    WriteLittle32(header + 4, kEncodingPlain);
    if (separateBody != nullptr && bodyBytes > largeBodyBytes) {
      ownBody = FlattenToNewBuffer(*message);
      if (!ownBody) return -1;  // logged by the pool
      body = ownBody.GetItem();
    }
  }
  byReference = byReference || (separateBody != nullptr && bodyBytes > largeBodyBytes);
  const uint64_t wanted = uint64_t{*fill} + headerBytes + (byReference ? 0 : bodyBytes);
  if (wanted > INT32_MAX) return -1;
  if (!*buffer || (*buffer)->GetNumBytes() < wanted) {
    // Grown in doubling steps, so that appending frame after frame stays linear.
    const uint64_t doubled = *buffer ? uint64_t{(*buffer)->GetNumBytes()} * 2 : wanted;
    const uint32_t size = static_cast<uint32_t>(doubled > wanted && doubled <= INT32_MAX ? doubled : wanted);
    if (!*buffer) {
      *buffer = ObtainScratchByteBufferFromPool(size);
      if (!*buffer) return -1;  // logged by the pool
    } else if ((*buffer)->Resize(size, true) != 0) {
      return -1;  // logged by the buffer
    }
  }
  uint8_t* out = (*buffer)->GetBuffer() + *fill;
  if (headerBytes == kHeaderBytes) {
    memcpy(out, header, kHeaderBytes);  // one move, not a copy of a size known only now
  } else {
    memcpy(out, header, headerBytes);
  }
  if (byReference) {
    // Only read from here on: a shared body is never written once flattened.
    *separateBody = ownBody ? std::move(ownBody) : ByteBufferRef(const_cast<ByteBuffer*>(body));
  } else if (body != nullptr) {
    memcpy(out + headerBytes, body->GetBuffer(), bodyBytes);
  } else {
    message->Flatten(out + headerBytes);
  }
  *fill = static_cast<uint32_t>(wanted);
  if (flattened_ != nullptr) flattened_(message, flattenedData_);
  return 0;
}

int32_t MessageIOGateway::GatherFrames() {
  gatherFill_ = 0;
  gatherSent_ = 0;
  DropPieces();
  if (!gather_) {
    // Room for a full gather plus one more frame that may pass its end.
    gather_ = ObtainScratchByteBufferFromPool(kGatherBytes + kLargeBodyBytes + kMaxHeaderBytes);
    if (!gather_) {
      SetInError(true);  // logged by the pool
      return -1;
    }
  }
  Queue<MessageRef>& queue = OutgoingQueue();
  MessageRef next;
  uint64_t pieceBytes = 0;  // of the bodies sent from their own buffers
  while (gatherFill_ + pieceBytes < kGatherBytes && pieceCount_ < kMaxSendPieces && queue.RemoveHeadItem(next) == 0) {
    if (!next) continue;
    SendPiece& piece = pieces_[pieceCount_];
    if (AppendFrame(next, &gather_, &gatherFill_, kLargeBodyBytes, &piece.body) != 0) {
      DropPieces();
      SetInError(true);
      return -1;
    }
    if (piece.body) {
      // Its body follows its header, before the frames gathered after it.
      piece.gatherEnd = gatherFill_;
      pieceBytes += piece.body->GetNumBytes();
      ++pieceCount_;
    }
  }
  // Frames kept as bytes follow the queue: whole chunks that still fit join this send.
  while (queue.IsEmpty() && spill_.HasItems()) {
    const SpillChunk& chunk = spill_[0];
    const uint32_t rest = chunk.fill - spillSent_;
    if (uint64_t{gatherFill_} + rest > gather_->GetNumBytes()) break;
    memcpy(gather_->GetBuffer() + gatherFill_, chunk.bytes->GetBuffer() + spillSent_, rest);
    gatherFill_ += rest;
    spillBytes_ -= chunk.fill;
    spillSent_ = 0;
    (void)spill_.RemoveFirstItem();  // present: checked above
  }
  return 0;
}

int32_t MessageIOGateway::AppendOutgoing(const MessageRef& message) {
  const bool behind = spill_.HasItems() || OutgoingQueue().GetNumItems() >= kSpillAfterMessages;
  if (!behind || !message) return AbstractMessageIOGateway::AppendOutgoing(message);
  return SpillFrame(message);
}

int32_t MessageIOGateway::SpillFrame(const MessageRef& message) {
  // Spilled frames are always plain: a frame names its own encoding, and a compressed one
  // could only be made once everything queued before it has been compressed.
  SpillChunk fresh;
  SpillChunk* target = spill_.HasItems() ? &spill_[spill_.GetNumItems() - 1] : nullptr;
  const uint64_t frameBytes = uint64_t{HeaderSize()} + FlattenedSizeOf(*message);
  if (target == nullptr || uint64_t{target->fill} + frameBytes > target->bytes->GetNumBytes()) {
    const uint64_t size = frameBytes > kGatherBytes ? frameBytes : kGatherBytes;
    if (size > INT32_MAX) return -1;
    fresh.bytes = ObtainScratchByteBufferFromPool(static_cast<uint32_t>(size));
    if (!fresh.bytes) return -1;  // logged by the pool
    target = &fresh;
  }
  const uint32_t before = target->fill;
  if (AppendFrame(message, &target->bytes, &target->fill, 0, nullptr) != 0) return -1;
  if (target == &fresh && spill_.AppendItem(fresh) != 0) return -1;  // logged by the queue
  spillBytes_ += target->fill - before;
  return 0;
}

void MessageIOGateway::TakeBackHeldOutput() {
  if (spill_.IsEmpty()) return;
  const uint32_t headerBytes = HeaderSize();
  Queue<MessageRef>& queue = OutgoingQueue();
  // Spilled frames are written only once everything before them has gone, so a frame
  // partly written goes on from the gather buffer, which is written first.
  if (spillSent_ > 0) {
    const SpillChunk& first = spill_[0];
    uint32_t frameStart = 0;
    while (frameStart + headerBytes <= first.fill) {
      const uint32_t frameEnd = frameStart + headerBytes + ReadLittle32(first.bytes->GetBuffer() + frameStart);
      if (frameEnd > spillSent_) {
        if (frameStart < spillSent_) {
          const uint32_t rest = frameEnd - spillSent_;
          if (!gather_ || gather_->GetNumBytes() < rest) {
            ByteBufferRef room = ObtainScratchByteBufferFromPool(rest > kGatherBytes ? rest : kGatherBytes);
            if (!room) return;  // logged by the pool; everything stays as it was
            gather_ = room;
          }
          memcpy(gather_->GetBuffer(), first.bytes->GetBuffer() + spillSent_, rest);
          gatherSent_ = 0;
          gatherFill_ = rest;
          spillSent_ = frameEnd;
        }
        break;
      }
      frameStart = frameEnd;
    }
  }
  while (spill_.HasItems()) {
    SpillChunk& chunk = spill_[0];
    while (spillSent_ + headerBytes <= chunk.fill) {
      const uint8_t* header = chunk.bytes->GetBuffer() + spillSent_;
      const uint32_t bodyBytes = ReadLittle32(header);
      const MessageRef message = UnflattenReceived(header + headerBytes, bodyBytes, header);
      // Logged where it failed; the rest stays bytes, written after the queue.
      if (!message || queue.AppendItem(message) != 0) return;
      spillSent_ += headerBytes + bodyBytes;
    }
    spillBytes_ -= chunk.fill;
    spillSent_ = 0;
    (void)spill_.RemoveFirstItem();  // present: checked above
  }
}

int32_t MessageIOGateway::WriteQueuedMessages(uint32_t maxBytes) {
  if (maxBytes == 0) return 0;
  if (!GetDataIO()) {
    SetInError(true);
    return -1;
  }
  uint32_t budget = ClampBudget(maxBytes);
  int32_t written = 0;
  Queue<MessageRef>& queue = OutgoingQueue();
  while (budget > 0) {
    if (IsInError()) return -1;
    if (HasUnsentSend()) {
      if (!WriteSend(&budget, &written)) break;
      continue;
    }
    if (queue.HasItems()) {
      if (GatherFrames() != 0) return -1;
      continue;
    }
    if (spill_.HasItems()) {
      SpillChunk& chunk = spill_[0];
      const bool whole = WriteBytes(chunk.bytes->GetBuffer(), chunk.fill, &spillSent_, &budget, &written);
      if (spillSent_ == chunk.fill) {
        spillBytes_ -= chunk.fill;
        spillSent_ = 0;
        (void)spill_.RemoveFirstItem();  // present: checked above
      }
      if (!whole) break;
      continue;
    }
    // Nagle would hold a short last frame back for up to 200 ms: push it out now.
    if (GetFlushOnEmpty() && written > 0) GetDataIO()->FlushPendingOutput();
    return written;
  }
  return IsInError() ? -1 : written;
}

void MessageIOGateway::FailReading(const char* what) {
  SetInError(true);
  WriteLogLine(kLogError, "MessageIOGateway (socket %i): %s; dropping the stream\n", StreamSocket(), what);
}

bool MessageIOGateway::ReadInto(Transfer& transfer, uint32_t size, uint32_t* budget, int32_t* read) {
  while (transfer.offset < size) {
    ByteBuffer& buffer = *transfer.buffer;
    if (transfer.offset == buffer.GetNumBytes()) {
      // Filled what has arrived so far: grow towards the announced size.
      const uint64_t doubled = uint64_t{buffer.GetNumBytes()} * 2;
      const uint32_t next = doubled < size ? static_cast<uint32_t>(doubled) : size;
      if (buffer.Resize(next, true) != 0) {
        SetInError(true);  // logged by the buffer
        return false;
      }
    }
    const uint32_t room = buffer.GetNumBytes() - transfer.offset;
    const uint32_t ask = room < *budget ? room : *budget;
    if (ask == 0) return false;  // budget spent
    const int32_t n = GetDataIO()->Read(buffer.GetBuffer() + transfer.offset, ask);
    if (n < 0) {
      SetInError(true);
      if (EndedInsideFrameFolder().Admit(kLogError)) {
        WriteLogLine(kLogError, "MessageIOGateway (socket %i): stream ended inside a frame (%u of %u bytes)\n",
                     StreamSocket(), transfer.offset, size);
      }
      return false;
    }
    *budget -= static_cast<uint32_t>(n);
    *read += n;
    transfer.offset += static_cast<uint32_t>(n);
    if (static_cast<uint32_t>(n) < ask) return false;  // short read: the rest comes later
  }
  return true;
}

bool MessageIOGateway::HasBufferedInput() const {
  if (IsInError() || receiveBody_.buffer) return false;
  const uint32_t headerSize = HeaderSize();
  const uint32_t buffered = readEnd_ - readStart_;
  if (buffered < headerSize || headerSize > kMaxHeaderBytes) return false;
  const int32_t bodySize = BodySizeFromHeader(readAhead_.get() + readStart_);
  // A header to refuse counts: serving it ends the stream at once.
  return bodySize < 0 || static_cast<uint32_t>(bodySize) > maxIncomingBytes_ ||
         uint64_t{headerSize} + static_cast<uint32_t>(bodySize) <= buffered;
}

void MessageIOGateway::ReleaseIdleBuffers() {
  if (!HasUnsentSend()) {
    gather_.ReleaseItem();
    gatherFill_ = 0;
    gatherSent_ = 0;
  }
  if (readStart_ == readEnd_) ReleaseReadAhead();
  spareReceived_.ReleaseItem();
}

void MessageIOGateway::ReleaseReadAhead() {
  readAhead_.reset();
  readAheadSize_ = 0;
  readStart_ = 0;
  readEnd_ = 0;
}

int32_t MessageIOGateway::CheckedBodySize(const uint8_t* header) {
  const int32_t bodySize = BodySizeFromHeader(header);
  if (bodySize < 0) {
    WriteLogLine(kLogError,
                 "MessageIOGateway (socket %i): refusing frame header (size 0x%08x, encoding 0x%08x); dropping "
                 "the stream\n",
                 StreamSocket(), ReadLittle32(header), ReadLittle32(header + 4));
    SetInError(true);
    return -1;
  }
  if (static_cast<uint32_t>(bodySize) > maxIncomingBytes_) {
    WriteLogLine(kLogError, "MessageIOGateway (socket %i): body of %i bytes exceeds limit %u; dropping the stream\n",
                 StreamSocket(), bodySize, maxIncomingBytes_);
    SetInError(true);
    return -1;
  }
  return bodySize;
}

void MessageIOGateway::DeliverBody(AbstractGatewayMessageReceiver& receiver, const uint8_t* body, uint32_t bodyBytes,
                                   const uint8_t* header) {
  MessageRef message = UnflattenReceived(body, bodyBytes, header, std::move(spareReceived_));
  if (!message) {
    FailReading("a frame's body could not be read as a Message");
    return;
  }
  if (unflattened_ != nullptr) unflattened_(message, unflattenedData_);
  receiver.DeliverMessage(message, nullptr);
  // Nobody kept it (not queued, stored or handed on): the next frame is read over it.
  if (message->GetRefCount() == 1 && bodyBytes <= kSpareReceivedBodyBytes && !IsInError()) {
    spareReceived_ = std::move(message);
  }
}

MessageIOGateway::ParseStep MessageIOGateway::ParseBufferedFrame(AbstractGatewayMessageReceiver& receiver,
                                                                 uint32_t* wanted) {
  const uint32_t headerSize = HeaderSize();
  const uint32_t buffered = readEnd_ - readStart_;
  *wanted = headerSize;
  if (buffered < headerSize) return ParseStep::kNeedBytes;
  const uint8_t* header = readAhead_.get() + readStart_;
  const int32_t bodySize = CheckedBodySize(header);
  if (bodySize < 0) return ParseStep::kFailed;
  const uint32_t bodyBytes = static_cast<uint32_t>(bodySize);
  const uint64_t frameBytes = uint64_t{headerSize} + bodyBytes;
  if (frameBytes > kReadAheadLargeBytes) {
    // Too large for the read-ahead: the body goes on in a buffer of its own, which grows
    // only as its bytes arrive (a claim alone allocates nothing big).
    const uint32_t have = buffered - headerSize;
    const uint32_t first = bodyBytes < kFirstBodyChunkBytes ? bodyBytes : kFirstBodyChunkBytes;
    receiveBody_.Attach(ObtainScratchByteBufferFromPool(first > have ? first : have));
    if (!receiveBody_.buffer) {
      SetInError(true);  // logged by the pool
      return ParseStep::kFailed;
    }
    memcpy(receiveHeader_, header, headerSize);
    memcpy(receiveBody_.buffer->GetBuffer(), header + headerSize, have);
    receiveBody_.offset = have;
    receiveBodySize_ = bodyBytes;
    readStart_ = readEnd_;
    return ParseStep::kLargeBody;
  }
  if (frameBytes > buffered) {
    *wanted = static_cast<uint32_t>(frameBytes);
    return ParseStep::kNeedBytes;
  }
  readStart_ += static_cast<uint32_t>(frameBytes);
  if (frameBytes > passLargestFrame_) passLargestFrame_ = static_cast<uint32_t>(frameBytes);
  // The receiver may end up dropping this gateway's input (a discard): the frame is taken
  // out of the read-ahead first, and the body is read before anything can move it.
  DeliverBody(receiver, header + headerSize, bodyBytes, header);
  return IsInError() ? ParseStep::kFailed : ParseStep::kDelivered;
}

uint32_t MessageIOGateway::FreshReadAheadBytes() const {
  // Room for a frame as large as the last pass's largest and more: a peer that sends
  // frames of one size has each read in one call, and the call comes back short.
  if (lastLargestFrame_ <= kReadAheadSmallBytes / 2) return kReadAheadSmallBytes;
  const uint32_t size = lastLargestFrame_ + kReadAheadSmallBytes;
  return size < kReadAheadLargeBytes ? size : kReadAheadLargeBytes;
}

int32_t MessageIOGateway::FillReadAhead(uint32_t wanted, uint32_t budget) {
  // The unparsed tail moves to the front, and the buffer grows when the frame being
  // assembled needs more room or the last read filled it (more is probably waiting).
  const uint32_t buffered = readEnd_ - readStart_;
  const uint32_t fresh = FreshReadAheadBytes();
  uint32_t size = readAheadSize_;
  if (size == 0 || (buffered == 0 && size < fresh)) size = fresh;
  if (readAheadSize_ != 0 && readEnd_ == readAheadSize_) size = kReadAheadLargeBytes;
  while (size < wanted && size < kReadAheadLargeBytes) size *= 4;
  if (size > kReadAheadLargeBytes) size = kReadAheadLargeBytes;
  if (size != readAheadSize_) {
    // Not zeroed: only the bytes read into it are ever looked at, and a burst grows a
    // buffer to 64 KiB on every connection it reaches.
    std::unique_ptr<uint8_t[]> grown(NewUninitializedArray<uint8_t>(size));
    if (!grown) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      SetInError(true);
      return -1;
    }
    if (buffered > 0) memcpy(grown.get(), readAhead_.get() + readStart_, buffered);
    readAhead_ = std::move(grown);
    readAheadSize_ = size;
    readStart_ = 0;
    readEnd_ = buffered;
  } else if (readStart_ > 0) {
    if (buffered > 0) memmove(readAhead_.get(), readAhead_.get() + readStart_, buffered);
    readStart_ = 0;
    readEnd_ = buffered;
  }
  const uint32_t room = readAheadSize_ - readEnd_;
  const uint32_t ask = room < budget ? room : budget;
  if (ask == 0) return 0;
  const int32_t n = GetDataIO()->Read(readAhead_.get() + readEnd_, ask);
  if (n < 0) {
    SetInError(true);
    if (buffered > 0) {
      if (EndedInsideFrameFolder().Admit(kLogError)) {
        WriteLogLine(kLogError, "MessageIOGateway (socket %i): stream ended inside a frame (%u of %u bytes)\n",
                     StreamSocket(), buffered, wanted);
      }
    } else {
      WriteLogLine(kLogDebug, "MessageIOGateway (socket %i): stream ended\n", StreamSocket());
    }
    return -1;
  }
  readEnd_ += static_cast<uint32_t>(n);
  return n;
}

int32_t MessageIOGateway::ReadIncomingMessages(AbstractGatewayMessageReceiver& receiver, uint32_t maxBytes) {
  if (maxBytes == 0) return 0;
  if (!GetDataIO()) {
    SetInError(true);
    return -1;
  }
  if (HeaderSize() > kMaxHeaderBytes) {
    SetInError(true);
    return -1;
  }
  uint32_t budget = ClampBudget(maxBytes);
  // Bytes are counted once, by the pass that reads them, unless their frames wait in the
  // read-ahead for a later pass: then that pass counts them.
  int32_t read = static_cast<int32_t>(deferredCount_);
  deferredCount_ = 0;
  passLargestFrame_ = 0;
  bool drained = false;  // a read found no more bytes waiting
  bool sliceSpent = false;
  bool delivered = false;
  while (!IsInError()) {
    // One busy peer must not starve the others: after a frame, stop when the loop's slice
    // is spent.
    if (delivered && TimeSliceExpired()) {
      sliceSpent = true;
      break;
    }

    if (receiveBody_.buffer) {
      if (!ReadInto(receiveBody_, receiveBodySize_, &budget, &read)) break;
      const ByteBufferRef body = receiveBody_.buffer;
      receiveBody_.Drop();
      DeliverBody(receiver, body->GetBuffer(), receiveBodySize_, receiveHeader_);
      delivered = true;
      continue;
    }

    uint32_t wanted = 0;
    const ParseStep step = ParseBufferedFrame(receiver, &wanted);
    if (step == ParseStep::kFailed) break;
    if (step == ParseStep::kDelivered) delivered = true;
    if (step != ParseStep::kNeedBytes) continue;
    if (drained || budget == 0) break;
    const int32_t n = FillReadAhead(wanted, budget);
    if (n <= 0) break;  // nothing waiting, or failed
    budget -= static_cast<uint32_t>(n);
    read += n;
    if (readEnd_ < readAheadSize_) drained = true;  // a short read: the rest comes later
  }
  if (IsInError()) return -1;
  if (passLargestFrame_ != 0) lastLargestFrame_ = passLargestFrame_;
  if (sliceSpent && HasBufferedInput()) {
    // Left for a later pass: those bytes count there, so a pass never reports more than
    // it was allowed to read, and a pass that delivers only buffered frames still moved.
    const uint32_t left = readEnd_ - readStart_;
    const uint32_t moved = left < static_cast<uint32_t>(read) ? left : static_cast<uint32_t>(read);
    deferredCount_ = moved;
    read -= static_cast<int32_t>(moved);
  }
  // An idle peer keeps no 64 KiB: only a read-ahead of the size the next pass takes stays
  // (until the idle sweep), so a peer that sends one large frame per pass reuses it.
  if (readStart_ == readEnd_ && readAheadSize_ > kReadAheadSmallBytes && readAheadSize_ != FreshReadAheadBytes()) {
    ReleaseReadAhead();
  }
  return read;
}

}  // namespace msgkit
