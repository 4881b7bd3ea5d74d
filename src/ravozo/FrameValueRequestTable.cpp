// FrameValueRequestTable.cpp — sending value requests to the frame and completing their keyed answers.
#include "ravozo/FrameValueRequestTable.h"

#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "controlpoints/MultiAddressSet.h"
#include "controlpoints/MultiValueSet.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/LogTextEscaping.h"
#include "msgkit/util/OutOfMemory.h"

namespace msgkit {

FrameValueRequestTable::~FrameValueRequestTable() { Clear(); }

void FrameValueRequestTable::SetMaxPendingRequests(uint32_t count) {
  if (count < 1) count = 1;
  if (count > kRequestIdCount) count = kRequestIdCount;
  maxPendingRequests_ = count;
}

PendingControlPointRequestRef FrameValueRequestTable::GetRequest(uint16_t requestId) const {
  const PendingControlPointRequestRef* request = requests_.GetValuePointer(requestId);
  return request != nullptr ? *request : PendingControlPointRequestRef();
}

int32_t FrameValueRequestTable::SendValueRequest(uint8_t target, const String& key,
                                                 const ControlPointAddressSetRef& addresses, uint8_t flags,
                                                 uint64_t nowMicros) {
  const uint16_t requestId = nextRequestId_;
  const bool idInUse = requests_.ContainsKey(requestId);
  // A client that keeps asking without the frame answering must not grow the table
  // without end; the entry an id reuse replaces does not add to it.
  if (!idInUse && requests_.GetNumItems() >= maxPendingRequests_) {
    WriteLogLine(kLogError, "Frame value request for key [%s] refused: %u requests already pending (limit %u)\n",
                 EscapeLogText(key).Cstr(), requests_.GetNumItems(), maxPendingRequests_);
    return -1;
  }
  PendingControlPointRequestRef request(NewObject<PendingControlPointRequest>(key, addresses, nowMicros));
  if (!request) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  if (idInUse) {
    const PendingControlPointRequestRef replaced = GetRequest(requestId);
    WriteLogLine(kLogWarning, "Frame value request id %u reused: request for key [%s] replaced\n", requestId,
                 EscapeLogText(replaced->GetKey()).Cstr());
    // A partial answer kept for the old request would otherwise become part of the new one.
    if (!replaced->GetReceivedValues()) actions_.ForgetRequestId(requestId);
  }
  if (requests_.PutValue(requestId, request) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  if (actions_.SendValueRequestCommand(target, addresses, requestId, flags) != 0) {
    (void)requests_.RemoveEntry(requestId);  // present: put just above
    return -1;
  }
  nextRequestId_ = static_cast<uint16_t>((requestId + 1) & (kRequestIdCount - 1));
  return 0;
}

void FrameValueRequestTable::DeliverRequestedValues(uint16_t requestId, const ReceivingValuesRecordRef& record) {
  PendingControlPointRequestRef* entry = requests_.GetValuePointer(requestId);
  if (entry == nullptr || !record) return;
  const PendingControlPointRequestRef request = *entry;  // the table entry goes with the key
  request->SetReceivedValues(record);
  const String& key = request->GetKey();

  HashtableIterator<uint16_t, PendingControlPointRequestRef> walk(requests_);
  for (const PendingControlPointRequestRef* other = walk.NextValue(); other != nullptr; other = walk.NextValue()) {
    // The other frame requests of this key still owe their part of the answer.
    if ((*other)->GetKey() == key && !(*other)->GetReceivedValues()) return;
  }
  // A delivery that cannot be assembled still ends the key: the client gets no reply.
  // The key leaves the table before the answer goes out, so a requester that asks again
  // from inside the delivery keeps its new request.
  const String keyCopy = key;
  Ref<MultiAddressSet> addresses;
  Ref<MultiValueSet> values;
  const int32_t built = BuildAnswer(keyCopy, addresses, values);
  (void)CancelKeyedValues(keyCopy);  // at least this request is removed
  if (built == 0) actions_.DeliverKeyedValues(keyCopy, addresses, values);
}

int32_t FrameValueRequestTable::BuildAnswer(const String& key, Ref<MultiAddressSet>& addresses,
                                            Ref<MultiValueSet>& values) {
  addresses = Ref<MultiAddressSet>(NewObject<MultiAddressSet>());
  values = Ref<MultiValueSet>(NewObject<MultiValueSet>());
  Ref<ListAddressSet> localAddresses(NewObject<ListAddressSet>());
  Ref<ListValueSet> localValues(NewObject<ListValueSet>());
  if (!addresses || !values || !localAddresses || !localValues) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  HashtableIterator<uint16_t, PendingControlPointRequestRef> walk(requests_);
  for (const PendingControlPointRequestRef* entry = walk.NextValue(); entry != nullptr; entry = walk.NextValue()) {
    const PendingControlPointRequest& request = **entry;
    if (request.GetKey() != key) continue;
    const ReceivingValuesRecordRef record = request.GetReceivedValues();
    if (addresses->GetSubsets().AddTailRange(record->GetAddresses().GetSubsets()) != 0 ||
        values->GetSubsets().AddTailRange(record->GetValues().GetSubsets()) != 0) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return -1;
    }
    const ControlPointAddressSetRef requested = request.GetAddresses();
    if (requested &&
        AppendLocalAnswer(*requested, localAddresses->GetAddresses(), localValues->GetValues()) != 0) {
      return -1;
    }
  }
  // One answer for the key: what the frame sent, then what the session serves itself.
  if (localAddresses->GetAddresses().GetNumItems() > 0) {
    if (addresses->GetSubsets().AppendItem(localAddresses) != 0 ||
        values->GetSubsets().AppendItem(localValues) != 0) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return -1;
    }
  }
  return 0;
}

int32_t FrameValueRequestTable::AppendLocalAnswer(const IControlPointAddressSet& requested,
                                                  Queue<ControlPointAddress>& addresses,
                                                  Queue<ControlPointValue>& values) {
  if (addressFilter_ == nullptr || valueFilter_ == nullptr) return 0;
  AddressIteratorRef iterator;
  if (requested.GetIterator(iterator) != 0) return -1;  // logged there
  static const ControlPointValue kNoValue;
  for (const ControlPointAddress* address = iterator->GetNextAddress(); address != nullptr;
       address = iterator->GetNextAddress()) {
    if (!addressFilter_->AcceptsAddress(*address)) continue;
    const ControlPointValue* value = valueFilter_->FilterValue(*address);
    if (addresses.AppendItem(*address) != 0 || values.AppendItem(value != nullptr ? *value : kNoValue) != 0) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return -1;
    }
  }
  return 0;
}

int32_t FrameValueRequestTable::CancelKeyedValues(const String& key) {
  bool removedAny = false;
  HashtableIterator<uint16_t, PendingControlPointRequestRef> walk(requests_);
  uint16_t requestId = 0;
  PendingControlPointRequestRef request;
  while (walk.GetNextKeyAndValue(requestId, request) == 0) {
    if (request->GetKey() != key) continue;
    const bool answered = request->GetReceivedValues().IsValid();
    (void)requests_.RemoveEntry(requestId);  // present: the walk stands on it
    removedAny = true;
    if (!answered) actions_.ForgetRequestId(requestId);
  }
  return removedAny ? 0 : -1;
}

void FrameValueRequestTable::Clear() {
  HashtableIterator<uint16_t, PendingControlPointRequestRef> walk(requests_);
  uint16_t requestId = 0;
  PendingControlPointRequestRef request;
  while (walk.GetNextKeyAndValue(requestId, request) == 0) {
    if (!request->GetReceivedValues()) actions_.ForgetRequestId(requestId);
  }
  requests_.Clear();
}

uint64_t FrameValueRequestTable::NextPulseTime(uint64_t /*nowMicros*/) const {
  if (requestTimeoutMicros_ == 0) return kNeverMicros;
  uint64_t earliest = kNeverMicros;
  HashtableIterator<uint16_t, PendingControlPointRequestRef> walk(requests_);
  for (const PendingControlPointRequestRef* entry = walk.NextValue(); entry != nullptr; entry = walk.NextValue()) {
    const uint64_t sent = (*entry)->GetSentMicros();
    const uint64_t due = sent > kNeverMicros - requestTimeoutMicros_ ? kNeverMicros : sent + requestTimeoutMicros_;
    if (due < earliest) earliest = due;
  }
  return earliest;
}

void FrameValueRequestTable::OnPulse(uint64_t nowMicros) {
  if (requestTimeoutMicros_ == 0) return;
  HashtableIterator<uint16_t, PendingControlPointRequestRef> walk(requests_);
  uint16_t requestId = 0;
  PendingControlPointRequestRef request;
  while (walk.GetNextKeyAndValue(requestId, request) == 0) {
    // Answered requests wait for their siblings; the key goes when any sibling is stale.
    if (request->GetReceivedValues()) continue;
    if (nowMicros < request->GetSentMicros() || nowMicros - request->GetSentMicros() < requestTimeoutMicros_) continue;
    const String key = request->GetKey();
    WriteLogLine(kLogWarning, "Frame value request %u for key [%s] unanswered after %llu microseconds; key cancelled\n",
                 requestId, EscapeLogText(key).Cstr(), static_cast<unsigned long long>(requestTimeoutMicros_));
    (void)CancelKeyedValues(key);  // removes at least this request
  }
}

}  // namespace msgkit
