// MixerIOMessageGateway.cpp — coalesced value replies on a framed message stream.
#include "ravozo/MixerIOMessageGateway.h"

#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/TableAddressSet.h"
#include "controlpoints/TableValueSet.h"

namespace msgkit {

MixerIOMessageGateway::MixerIOMessageGateway(uint32_t replyWhatCode, uint32_t outgoingEncoding)
    : MessageIOGateway(outgoingEncoding), replyWhatCode_(replyWhatCode) {}

MixerIOMessageGateway::~MixerIOMessageGateway() = default;

bool MixerIOMessageGateway::HasPendingOutput() const {
  if (IsInError()) return false;
  return pending_.HasItems() || MessageIOGateway::HasPendingOutput();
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
}

int32_t MixerIOMessageGateway::AddPendingValue(const ControlPointAddress& address, const ControlPointValue& value) {
  // PutValue replaces a waiting value in place, so the address keeps its first place.
  const bool wasEmpty = pending_.IsEmpty();
  if (pending_.PutValue(address, value) != 0) return -1;
  if (wasEmpty) NoteStateChanged();  // output outside the queue: the session's loop must look
  return 0;
}

int32_t MixerIOMessageGateway::FlushPendingValues() {
  if (pending_.IsEmpty()) return -1;
  // Both sets view the table, so addresses and values pair up in the table's order; the
  // archives copy what they need before the table is cleared.
  TableAddressSet<ControlPointValue> addresses(&pending_);
  TableValueSet<ControlPointAddress> values(&pending_);
  const MessageRef reply = CreateAddressValueMessage(replyWhatCode_, &addresses, &values);
  pending_.Clear();
  if (!reply) return -1;
  return QueueMessage(reply);
}

}  // namespace msgkit
