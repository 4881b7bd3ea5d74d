// MixerIOMessageGateway.cpp — coalesced value replies on a framed message stream.
#include "ravozo/MixerIOMessageGateway.h"

#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/IControlPointAddressSet.h"
#include "controlpoints/IControlPointValueSet.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/ByteOrder.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"

namespace msgkit {

MixerIOMessageGateway::MixerIOMessageGateway(uint32_t replyWhatCode, uint32_t outgoingEncoding)
    : MessageIOGateway(outgoingEncoding), replyWhatCode_(replyWhatCode) {}

MixerIOMessageGateway::~MixerIOMessageGateway() = default;

bool MixerIOMessageGateway::HasPendingOutput() const {
  if (IsInError()) return false;
  return burst_ || pending_.HasItems() || MessageIOGateway::HasPendingOutput();
}

int32_t MixerIOMessageGateway::WriteQueuedMessages(uint32_t maxBytes) {
  const int32_t written = MessageIOGateway::WriteQueuedMessages(maxBytes);
  // Values are turned into a reply only once everything queued before has gone: a client
  // that reads slowly then holds one reply and the table, never a growing backlog.
  if (written < 0 || MessageIOGateway::HasPendingOutput() || FlushPendingValues() != 0) return written;
  const uint32_t left = maxBytes == kNoByteLimit ? kNoByteLimit : maxBytes - uint32_t(written);
  const int32_t more = MessageIOGateway::WriteQueuedMessages(left);
  return more < 0 ? -1 : written + more;
}

void MixerIOMessageGateway::DiscardQueuedOutput() {
  MessageIOGateway::DiscardQueuedOutput();
  pending_.Clear();
  ForgetBurst();
}

void MixerIOMessageGateway::ForgetBurst() {
  burst_.ReleaseItem();
  positions_.ReleaseItem();
  ownPositions_ = nullptr;
}

BurstPositions* MixerIOMessageGateway::OwnPositions() {
  // Only a queue nobody else holds may change: a shared one is copied first.
  if (ownPositions_ != nullptr && positions_.GetItem() == ownPositions_ && positions_->GetRefCount() == 1) {
    return ownPositions_;
  }
  Ref<BurstPositions> made(NewObject<BurstPositions>());
  if (!made) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return nullptr;
  }
  if (positions_) {
    const Queue<uint32_t>& from = positions_->items;
    if (made->items.EnsureCapacity(from.GetNumItems()) != 0) return nullptr;  // the queue has logged
    for (uint32_t i = 0; i < from.GetNumItems(); ++i) (void)made->items.AppendItem(from[i]);
  }
  positions_ = Ref<const BurstPositions>(made.GetItem());
  ownPositions_ = made.GetItem();
  return ownPositions_;
}

int32_t MixerIOMessageGateway::AddPendingValue(const ControlPointAddress& address, const ControlPointValue& value) {
  // The positions waited first: their values take their places before this one.
  const int32_t moved = burst_ ? MoveBurstIntoTable() : 0;
  // A waiting address is replaced in place, so it keeps its first place.
  const bool wasEmpty = pending_.IsEmpty();  // no count: that would fold the table per put
  if (pending_.Put(address, value) != 0) return -1;
  if (wasEmpty) NoteStateChanged();  // output outside the queue: the session's loop must look
  return moved;
}

int32_t MixerIOMessageGateway::AddBurstValue(const ValueBurst& burst, uint32_t position) {
  // A pass names each address once, so positions of one burst need no index.
  if (burst_.GetItem() == &burst || (!burst_ && pending_.IsEmpty())) {
    BurstPositions* own = OwnPositions();
    if (own != nullptr && own->items.AppendItem(position) == 0) {
      if (!burst_) {
        burst_.SetItem(&burst);
        NoteStateChanged();  // output outside the queue: the session's loop must look
      }
      return 0;
    }
    if (!burst_) ForgetBurst();  // nothing of this burst waits
  }
  return AddPendingValue(burst.GetAddresses()[position], burst.GetValues()[position]);
}

int32_t MixerIOMessageGateway::AddBurstRun(const ValueBurst& burst, const Ref<const BurstPositions>& positions) {
  const Queue<uint32_t>& run = positions->items;
  if (run.IsEmpty()) return 0;
  if (!burst_ && pending_.IsEmpty()) {
    burst_.SetItem(&burst);
    positions_ = positions;
    ownPositions_ = nullptr;
    NoteStateChanged();  // output outside the queue: the session's loop must look
    return 0;
  }
  if (burst_.GetItem() == &burst) {
    // Both ascending and disjoint (a pass tells an address once): merged, the told order.
    Ref<BurstPositions> merged(NewObject<BurstPositions>());
    const Queue<uint32_t>& mine = positions_->items;
    if (merged && merged->items.EnsureCapacity(mine.GetNumItems() + run.GetNumItems()) == 0) {
      uint32_t a = 0;
      uint32_t b = 0;
      while (a < mine.GetNumItems() || b < run.GetNumItems()) {
        const bool takeMine = b == run.GetNumItems() || (a < mine.GetNumItems() && mine[a] < run[b]);
        (void)merged->items.AppendItem(takeMine ? mine[a++] : run[b++]);  // room reserved above
      }
      positions_ = Ref<const BurstPositions>(merged.GetItem());
      ownPositions_ = merged.GetItem();
      return 0;
    }
    MSGKIT_WARN_OUT_OF_MEMORY;  // told one by one below, into the table
  }
  int32_t result = 0;
  for (uint32_t i = 0; i < run.GetNumItems(); ++i) {
    if (AddPendingValue(burst.GetAddresses()[run[i]], burst.GetValues()[run[i]]) != 0) result = -1;
  }
  return result;
}

int32_t MixerIOMessageGateway::MoveBurstIntoTable() {
  const Ref<const ValueBurst> burst = burst_;
  const Ref<const BurstPositions> positions = positions_;
  ForgetBurst();
  int32_t result = 0;
  for (uint32_t i = 0; i < positions->items.GetNumItems(); ++i) {
    const uint32_t position = positions->items[i];
    if (pending_.Put(burst->GetAddresses()[position], burst->GetValues()[position]) != 0) result = -1;
  }
  return result;
}

MessageRef MixerIOMessageGateway::TakeBurstReply() {
  const Ref<const ValueBurst> burst = burst_;
  const Ref<const BurstPositions> positionsRef = positions_;
  ForgetBurst();
  const Queue<uint32_t>& positions = positionsRef->items;
  MessageRef reply = burst->FindReply(replyWhatCode_, *positionsRef);
  if (!reply) {
    const uint32_t count = positions.GetNumItems();
    bool whole = count == burst->GetNumItems();
    for (uint32_t i = 0; whole && i < count; ++i) whole = positions[i] == i;
    if (whole) {
      reply = MakeReply(burst->GetAddresses(), burst->GetValues());
    } else {
      Queue<ControlPointAddress> addresses;
      Queue<ControlPointValue> values;
      bool complete = addresses.EnsureCapacity(count) == 0 && values.EnsureCapacity(count) == 0;
      for (uint32_t i = 0; complete && i < count; ++i) {
        const uint32_t position = positions[i];
        complete = addresses.AppendItem(burst->GetAddresses()[position]) == 0 &&
                   values.AppendItem(burst->GetValues()[position]) == 0;
      }
      if (complete) reply = MakeReply(addresses, values);  // else the queue has logged
    }
    // Kept before anyone queues it: from here on no one may change it.
    if (reply) burst->KeepReply(positionsRef, reply);
  }
  // Every client told these positions writes these bytes: flattened by the first only.
  if (reply) ShareFlattenedBody(reply);
  return reply;
}

MessageRef MixerIOMessageGateway::MakeReply(const Queue<ControlPointAddress>& addresses,
                                            const Queue<ControlPointValue>& values) const {
  // Written straight from the queues, with no set objects or iterators per value.
  // Numbers need no check: room for their longest forms, trimmed to what was written.
  // The value list says "TableValueSet" in its log line, as the set it stands for would.
  const int64_t plainBound = PlainValueQueueBlockBound(values);
  const int64_t valueBlockBytes =
      plainBound >= 0 && plainBound <= UINT32_MAX / 2 ? plainBound : CheckedValueQueueFlattenedSize(values, "TableValueSet");
  if (valueBlockBytes < 0) return MessageRef();

  // Room for the longest form of every address (a header byte, eight two-byte
  // components); trimmed to what was written, which saves a measuring pass.
  const uint64_t addressBytes = 4 + uint64_t(kMaxAddressFormBytes) * addresses.GetNumItems();
  if (addressBytes > UINT32_MAX) {
    (void)WriteLogLine(kLogError, "MixerIOMessageGateway: %u waiting addresses do not fit one reply; dropping them\n",
                       addresses.GetNumItems());
    return MessageRef();
  }
  // A value list with both header words -1 (no repeat start, no virtual count).
  constexpr uint32_t kValueListHeadBytes = 8;
  const uint32_t valueBytes = kValueListHeadBytes + uint32_t(valueBlockBytes);
  const MessageRef reply = ObtainMessageFromPool(replyWhatCode_);
  const MessageRef addressArchive = ObtainMessageFromPool(kTableAddressSetTypeCode);
  const MessageRef valueArchive = ObtainMessageFromPool(kListValueSetTypeCode);
  // Not zeroed first: both are written in full up to where they are trimmed.
  const ByteBufferRef addressBuffer = ObtainScratchByteBufferFromPool(uint32_t(addressBytes));
  const ByteBufferRef valueBuffer = ObtainScratchByteBufferFromPool(valueBytes);
  if (!reply || !addressArchive || !valueArchive || !addressBuffer || !valueBuffer) return MessageRef();  // pools log

  uint8_t* out = addressBuffer->GetBuffer();
  WriteLittle32(out, addresses.GetNumItems());
  out += 4;
  for (uint32_t i = 0; i < addresses.GetNumItems(); ++i) out += FlattenAddressWithSlack(addresses[i], out);
  (void)addressBuffer->Resize(uint32_t(out - addressBuffer->GetBuffer()), true);  // shrinking never fails
  uint8_t* valueOut = valueBuffer->GetBuffer();
  WriteLittle32(valueOut, 0xFFFFFFFFu);
  WriteLittle32(valueOut + 4, 0xFFFFFFFFu);
  const uint32_t valueBlockWritten = FlattenValueQueue(values, valueOut + kValueListHeadBytes);
  (void)valueBuffer->Resize(kValueListHeadBytes + valueBlockWritten, true);  // never grows: shrinking never fails

  if (addressArchive->AppendFlatReference(kAddressSetArchiveField, FlatCountableRef(addressBuffer)) != 0 ||
      valueArchive->AppendFlatReference(kValueSetArchiveField, FlatCountableRef(valueBuffer)) != 0 ||
      reply->AppendMessage(kAddressSetField, addressArchive) != 0 ||
      reply->AppendMessage(kValueSetField, valueArchive) != 0) {
    return MessageRef();  // out of memory, logged where it ran out
  }
  return reply;
}

int32_t MixerIOMessageGateway::FlushPendingValues() {
  if (burst_) {
    const MessageRef reply = TakeBurstReply();
    if (!reply) return -1;
    return QueueMessage(reply);
  }
  if (pending_.IsEmpty()) return -1;
  const MessageRef reply = MakeReply(pending_.GetAddresses(), pending_.GetValues());
  pending_.Clear();
  if (!reply) return -1;
  return QueueMessage(reply);
}

}  // namespace msgkit
