// SysexZeb9MixerSessionValues.cpp — value changes, keyed requests and copies of the frame session.
#include "ravozo/SysexZeb9MixerSession.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointSetCompaction.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "controlpoints/MultiAddressSet.h"
#include "controlpoints/MultiValueSet.h"
#include "controlpoints/TableAddressSet.h"
#include "controlpoints/TableValueSet.h"
#include "db/ReelixDeckData.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"
#include "ravozo/FrameLocalAnswerFilters.h"

#include <charconv>
#include <cstdio>
#include <cstring>

namespace msgkit {

namespace {

constexpr const char* kCopyKeyPrefix = "__cv_";
constexpr uint32_t kCopyKeyPrefixLength = 5;
constexpr const char* kPlaybackCommandMark = ":__tapx_";

// Addresses a playback unit reports: Reelix points and the frame's drive points.
bool IsPlaybackAddress(const ControlPointAddress& address) {
  return address.GetComponent(0) == component::kReelix || address.GetComponent(1) == component::kDrive;
}

// The sets of a call are borrowed for its duration; the gateway takes references.
ControlPointAddressSetRef Borrow(const IControlPointAddressSet& addresses) {
  return ControlPointAddressSetRef(const_cast<IControlPointAddressSet*>(&addresses), false);
}
ControlPointValueSetRef Borrow(const IControlPointValueSet& values) {
  return ControlPointValueSetRef(const_cast<IControlPointValueSet*>(&values), false);
}

// Lets through the addresses the session serves itself (target local), so a
// virtual-only write never reaches the frame's control points.
class VirtualsOnlyFilter : public IAddressFilter {
 public:
  explicit VirtualsOnlyFilter(const Zeb9SubscriptionScheduler& scheduler) : scheduler_(scheduler) {}
  [[nodiscard]] bool AcceptsAddress(const ControlPointAddress& address) const override {
    return scheduler_.TargetForAddress(address) == kTargetLocal;
  }

 private:
  const Zeb9SubscriptionScheduler& scheduler_;
};

// The deck value answered for a deck media address no active unit reports: an empty
// deck of that unit and deck. Unset when it cannot be built.
ControlPointValue EmptyDeckValue(const ControlPointAddress& address) {
  ControlPointValue value;
  ReelixDeckData deck;
  deck.SetUnits(IndexRangeSet(address.GetComponent(3)));
  deck.GetDecks() = IndexRangeSet(address.GetComponent(4));
  MessageRef archive = ObtainMessageFromPool();
  if (archive && deck.SaveToMessage(*archive) == 0) value.SetMessage(archive);
  return value;
}

}  // namespace

// ---- Value changes ------------------------------------------------------------------------

int32_t SysexZeb9MixerSession::SetControlPointValues(const IControlPointAddressSet& addresses,
                                                     const IControlPointValueSet& values,
                                                     IControlPointValueSubscriber* origin, int32_t flags) {
  if (origin != nullptr) ++echoingSetDepth_;
  int32_t result = SetLocalValues(addresses, values, true);
  if (GetVirtualOnlyDepth() <= 0) {
    SysexZeb9MixerIOGateway* gateway = GetFrameGateway();
    // Addresses without a frame counterpart (the local ones) are dropped by the gateway.
    if (gateway == nullptr || gateway->SendControlPointCommand(kTargetClearAll, kFrameCommandSetValues,
                                                               Borrow(addresses), Borrow(values), 0,
                                                               static_cast<uint8_t>(flags)) != 0) {
      result = -1;
    }
  }
  if (origin != nullptr) --echoingSetDepth_;
  return result;
}

int32_t SysexZeb9MixerSession::AdjustControlPointValues(const IControlPointAddressSet& addresses,
                                                        const IControlPointValueSet& deltas,
                                                        const IControlPointValueSet* minimums,
                                                        const IControlPointValueSet* maximums,
                                                        IControlPointValueSubscriber* /*origin*/) {
  const int32_t local = AdjustLocalValues(addresses, deltas, minimums, maximums, true);
  // The frame clamps by its own ranges: only the amounts travel.
  SysexZeb9MixerIOGateway* gateway = GetFrameGateway();
  if (gateway == nullptr) return -1;
  const int32_t sent =
      gateway->SendControlPointCommand(kTargetClearAll, kFrameCommandAdjustValues, Borrow(addresses), Borrow(deltas),
                                       0, 0);
  return sent != 0 || local != 0 ? -1 : 0;
}

int32_t SysexZeb9MixerSession::SendSubscriptionCommand(uint8_t target, uint32_t kind,
                                                       const IControlPointAddressSet& addresses, int32_t flags) {
  uint8_t type = 0;
  ControlPointAddressSetRef sent = Borrow(addresses);
  if (kind == kSubscriptionCommandSubscribe) {
    type = kFrameCommandSubscribe;
  } else if (kind == kSubscriptionCommandUnsubscribe) {
    type = kFrameCommandUnsubscribe;
  } else if (kind == kSubscriptionCommandClearAll) {
    type = kFrameCommandClearSubscriptions;
    sent.ReleaseItem();
  } else {
    return -1;
  }
  SysexZeb9MixerIOGateway* gateway = GetFrameGateway();
  if (gateway == nullptr) return -1;
  return gateway->SendControlPointCommand(target, type, sent, ControlPointValueSetRef(), 0,
                                          static_cast<uint8_t>(flags));
}

// ---- Keyed requests -----------------------------------------------------------------------

int32_t SysexZeb9MixerSession::RequestKeyedValues(const String& key, const ControlPointAddressSetRef& addresses,
                                                  int32_t flags, IControlPointValueSubscriber* subscriber) {
  Ref<MultiAddressSet> flat(NewObject<MultiAddressSet>());
  Ref<ListAddressSet> localAddresses(NewObject<ListAddressSet>());
  Ref<ListValueSet> localValues(NewObject<ListValueSet>());
  if (!flat || !localAddresses || !localValues) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  if (addresses && AddToMultiAddressSet(*flat, addresses, true) != 0) return -1;
  // Every live held reply waits for a pending request: more of them means some lost theirs.
  if (heldLocalReplies_.GetNumItems() > requestTable_.GetNumPendingRequests()) DropOrphanedLocalReplies();
  const bool askedAny = flat->GetSize64() > 0;

  // Playback addresses go to the unit that reports them, member by member: a member
  // whose first address is a playback address leaves the rest of the request whole.
  Hashtable<uint8_t, Ref<ListAddressSet>> byTarget;
  Queue<ControlPointAddressSetRef>& members = flat->GetSubsets();
  for (uint32_t i = members.GetNumItems(); i-- > 0;) {
    const ControlPointAddressSetRef member = members[i];
    // A set too large to walk is the frame's to answer.
    if (!member || member->GetSize64() > kMaxIterableAddressSetSize) continue;
    AddressIteratorRef walk = member->CreateIteratorImplementation();
    if (!walk) return -1;  // logged there
    bool taken = false;
    for (const ControlPointAddress* address = walk->GetNextAddress(); address != nullptr && IsPlaybackAddress(*address);
         address = walk->GetNextAddress()) {
      const uint8_t target = TargetForAddress(*address);
      Ref<ListAddressSet>* list = byTarget.GetValuePointer(target);
      if (list == nullptr) {
        Ref<ListAddressSet> created(NewObject<ListAddressSet>());
        if (!created || byTarget.PutValue(target, created) != 0) {
          MSGKIT_WARN_OUT_OF_MEMORY;
          return -1;
        }
        list = byTarget.GetValuePointer(target);
      }
      if ((*list)->GetAddresses().AppendItem(*address) != 0) {
        MSGKIT_WARN_OUT_OF_MEMORY;
        return -1;
      }
      taken = true;
    }
    if (taken) (void)members.RemoveItemAt(i);  // i is inside the queue
  }

  bool failed = false;
  Queue<uint16_t> sentIds;
  const bool carriesPlaybackCommand = key.FindText(kPlaybackCommandMark) >= 0;
  HashtableIterator<uint8_t, Ref<ListAddressSet>> targets(byTarget);
  uint8_t target = 0;
  Ref<ListAddressSet> targetAddresses;
  while (!failed && targets.GetNextKeyAndValue(target, targetAddresses) == 0) {
    if (IsDSPActive(target)) {
      if (carriesPlaybackCommand) SendPlaybackUnitCommand(target, key);
      ControlPointAddressSetRef compact;
      const uint16_t requestId = requestTable_.GetNextRequestId();
      // A compaction failure is out of memory: the reply would silently lack these addresses.
      if (CompactAddressAndValueSets(*targetAddresses, nullptr, compact, nullptr) != 0 ||
          SendValueRequest(target, key, compact, static_cast<uint8_t>(flags)) != 0 ||
          sentIds.AppendItem(requestId) != 0) {
        failed = true;
      }
      continue;
    }
    // No active unit reports these: answer them now, a deck media point with an empty
    // deck of its unit and deck.
    const Queue<ControlPointAddress>& list = targetAddresses->GetAddresses();
    for (uint32_t i = 0; i < list.GetNumItems() && !failed; ++i) {
      const ControlPointAddress& address = list[i];
      ControlPointValue value;
      if (target == kTargetLocal) {
        const ControlPointValue* stored = GetLocalValue(address);
        if (stored != nullptr) value = *stored;
      }
      if (value.GetType() == kValueTypeUnset && address.GetComponent(0) == component::kReelix &&
          address.GetComponent(1) == component::kDeck && address.GetComponent(2) == component::kMedia) {
        value = EmptyDeckValue(address);
      }
      if (localAddresses->GetAddresses().AppendItem(address) != 0 ||
          localValues->GetValues().AppendItem(value) != 0) {
        MSGKIT_WARN_OUT_OF_MEMORY;
        failed = true;
      }
    }
  }

  if (!failed && !(askedAny && flat->GetSize64() == 0)) {
    const uint16_t requestId = requestTable_.GetNextRequestId();
    if (SendValueRequest(kTargetCueEngine, key, flat, static_cast<uint8_t>(flags)) != 0 ||
        sentIds.AppendItem(requestId) != 0) {
      failed = true;
    }
  }

  if (!failed) {
    // One reply per key: while frame requests of the key are out, the local part waits
    // for their answer instead of going ahead and making the requester drop the rest.
    const HeldLocalReply* held = heldLocalReplies_.GetValuePointer(key);
    const bool waitForFrame = sentIds.GetNumItems() > 0 || (held != nullptr && IsHeldReplyPending(key, *held));
    if (waitForFrame) {
      if (HoldLocalReply(key, *localAddresses, *localValues, sentIds) != 0) failed = true;
    } else if (localAddresses->GetSize() > 0) {
      (void)heldLocalReplies_.RemoveEntry(key);  // absent, or nothing it waited for is left
      DeliverKeyedValues(key, localAddresses, localValues);
    }
  }

  if (failed) {
    (void)CancelKeyedValues(key, subscriber);  // nothing may be pending yet
    return -1;
  }
  return 0;
}

int32_t SysexZeb9MixerSession::HoldLocalReply(const String& key, const ListAddressSet& addresses,
                                              const ListValueSet& values, const Queue<uint16_t>& requestIds) {
  HeldLocalReply* held = heldLocalReplies_.GetValuePointer(key);
  if (held == nullptr) {
    HeldLocalReply fresh;
    fresh.addresses.SetItem(NewObject<ListAddressSet>());
    fresh.values.SetItem(NewObject<ListValueSet>());
    if (!fresh.addresses || !fresh.values || heldLocalReplies_.PutValue(key, fresh) != 0) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return -1;
    }
    held = heldLocalReplies_.GetValuePointer(key);
  }
  if (held->addresses->GetAddresses().AddTailRange(addresses.GetAddresses()) != 0 ||
      held->values->GetValues().AddTailRange(values.GetValues()) != 0 ||
      held->requestIds.AddTailRange(requestIds) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  return 0;
}

bool SysexZeb9MixerSession::IsHeldReplyPending(const String& key, const HeldLocalReply& held) const {
  for (uint32_t i = 0; i < held.requestIds.GetNumItems(); ++i) {
    const PendingControlPointRequestRef request = requestTable_.GetRequest(held.requestIds[i]);
    // An id reused by another key does not keep this reply.
    if (request && request->GetKey() == key) return true;
  }
  return false;
}

void SysexZeb9MixerSession::DropOrphanedLocalReplies() {
  HashtableIterator<String, HeldLocalReply> walk(heldLocalReplies_);
  String key;
  HeldLocalReply held;
  while (walk.GetNextKeyAndValue(key, held) == 0) {
    if (!IsHeldReplyPending(key, held)) (void)heldLocalReplies_.RemoveEntry(key);  // the walk stands on it
  }
}

int32_t SysexZeb9MixerSession::CancelKeyedValues(const String& key, IControlPointValueSubscriber* /*subscriber*/) {
  (void)heldLocalReplies_.RemoveEntry(key);  // absent when the key answered nothing locally
  return requestTable_.CancelKeyedValues(key);
}

int32_t SysexZeb9MixerSession::SendValueRequest(uint8_t target, const String& key,
                                                const ControlPointAddressSetRef& addresses, uint8_t flags) {
  const ControlPointAddressSetRef prepared = PrepareRequestAddresses(addresses);
  if (addresses && !prepared) return -1;  // logged there
  // The frame is asked the caller's set; the table keeps the prepared one for the local part.
  frameRequestAddresses_ = addresses ? addresses : prepared;
  const int32_t result = requestTable_.SendValueRequest(target, key, prepared, flags, GetFrameClockMicros());
  frameRequestAddresses_.ReleaseItem();
  return result;
}

ControlPointAddressSetRef SysexZeb9MixerSession::PrepareRequestAddresses(const ControlPointAddressSetRef& addresses) {
  Ref<MultiAddressSet> flat(NewObject<MultiAddressSet>());
  Ref<MultiAddressSet> prepared(NewObject<MultiAddressSet>());
  if (!flat || !prepared) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return ControlPointAddressSetRef();
  }
  if (!addresses) return prepared;
  if (AddToMultiAddressSet(*flat, addresses, true) != 0) return ControlPointAddressSetRef();
  const Queue<ControlPointAddressSetRef>& members = flat->GetSubsets();
  for (uint32_t i = 0; i < members.GetNumItems(); ++i) {
    ControlPointAddressSetRef member = members[i];
    if (!member) continue;
    const uint32_t kind = member->TypeCode();
    if (kind == kBlockAddressSetTypeCode || kind == kIndexedBlockAddressSetTypeCode) {
      // Walking a whole block for its local part costs as much as the block is large;
      // only crosspoint time blocks hold local values, and only in rows with times.
      AddressIteratorRef walk = member->CreateIteratorImplementation();
      const ControlPointAddress* first = walk ? walk->GetNextAddress() : nullptr;
      if (first == nullptr || GetLocalValue(*first) == nullptr) continue;
      member = FilterTimeAddresses(member);
      if (!member) continue;
    }
    if (prepared->GetSubsets().AppendItem(member) != 0) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return ControlPointAddressSetRef();
    }
  }
  return prepared;
}

int32_t SysexZeb9MixerSession::SendValueRequestCommand(uint8_t target, const ControlPointAddressSetRef& addresses,
                                                       uint16_t requestId, uint8_t flags) {
  SysexZeb9MixerIOGateway* gateway = GetFrameGateway();
  if (gateway == nullptr) return -1;
  return gateway->SendControlPointCommand(target, kFrameCommandRequestValues,
                                          frameRequestAddresses_ ? frameRequestAddresses_ : addresses,
                                          ControlPointValueSetRef(), requestId, flags);
}

void SysexZeb9MixerSession::ForgetRequestId(uint16_t requestId) {
  SysexZeb9MixerIOGateway* gateway = GetFrameGateway();
  if (gateway != nullptr) gateway->ForgetRequestRecord(requestId);
}

void SysexZeb9MixerSession::DeliverRequestedValues(uint16_t requestId, const ReceivingValuesRecordRef& record) {
  requestTable_.DeliverRequestedValues(requestId, record);
}

void SysexZeb9MixerSession::DeliverKeyedValues(const String& key, const ControlPointAddressSetRef& addresses,
                                               const ControlPointValueSetRef& values) {
  ControlPointAddressSetRef answerAddresses = addresses;
  ControlPointValueSetRef answerValues = values;
  HeldLocalReply held;
  if (heldLocalReplies_.RemoveEntry(key, &held) == 0 && held.addresses->GetSize() > 0) {
    // The frame's part first, then what the session answered itself when asked.
    Ref<MultiAddressSet> joinedAddresses(NewObject<MultiAddressSet>());
    Ref<MultiValueSet> joinedValues(NewObject<MultiValueSet>());
    if (!joinedAddresses || !joinedValues ||
        (addresses && joinedAddresses->GetSubsets().AppendItem(addresses) != 0) ||
        (values && joinedValues->GetSubsets().AppendItem(values) != 0) ||
        joinedAddresses->GetSubsets().AppendItem(held.addresses) != 0 ||
        joinedValues->GetSubsets().AppendItem(held.values) != 0) {
      MSGKIT_WARN_OUT_OF_MEMORY;  // the frame's part still goes out
    } else {
      answerAddresses = joinedAddresses;
      answerValues = joinedValues;
    }
  }
  if (!key.StartsWith(kCopyKeyPrefix)) {
    MixerSession::DeliverKeyedValues(key, answerAddresses, answerValues);
    return;
  }
  const char* digits = key.Cstr() + kCopyKeyPrefixLength;
  const char* end = key.Cstr() + key.Length();
  uint32_t copyNumber = 0;
  const std::from_chars_result parsed = std::from_chars(digits, end, copyNumber);
  if (parsed.ec != std::errc() || parsed.ptr != end) return;
  CompleteCopy(copyNumber, answerAddresses, answerValues);
}

// ---- Copies -------------------------------------------------------------------------------

int32_t SysexZeb9MixerSession::CopyControlPointValues(const ControlPointAddressSetRef& source,
                                                      const ControlPointAddressSetRef& destination) {
  if (!source || !destination) return -1;  // nothing to copy from or to
  if (copyRequests_.GetNumItems() >= kMaxCopyRequests) {
    WriteLogLine(kLogError, "Copy of control-point values refused: %u copies already pending (limit %u)\n",
                 copyRequests_.GetNumItems(), kMaxCopyRequests);
    return -1;
  }
  const uint32_t copyNumber = nextCopyNumber_++;
  CopyRequest request;
  request.source = source;
  request.destination = destination;
  request.startedMicros = GetFrameClockMicros();
  if (copyRequests_.PutValue(copyNumber, request) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  char key[32];
  snprintf(key, sizeof(key), "%s%lu", kCopyKeyPrefix, static_cast<unsigned long>(copyNumber));
  if (RequestKeyedValues(String(key), source, 0, nullptr) == 0) return 0;
  (void)copyRequests_.RemoveEntry(copyNumber);  // a local answer may already have completed it
  return -1;
}

void SysexZeb9MixerSession::CompleteCopy(uint32_t copyNumber, const ControlPointAddressSetRef& addresses,
                                         const ControlPointValueSetRef& values) {
  CopyRequest request;
  if (copyRequests_.RemoveEntry(copyNumber, &request) != 0) return;
  if (!addresses || !values || !request.source || !request.destination) return;

  Hashtable<ControlPointAddress, ControlPointValue> delivered;
  if (FillValueTable(*addresses, *values, delivered, UINT32_MAX) != 0) return;  // logged there

  // A shorter source repeats from its first address over the destination.
  Hashtable<ControlPointAddress, ControlPointValue> result;
  AddressIteratorRef destinationWalk;
  AddressIteratorRef sourceWalk;
  if (request.destination->GetIterator(destinationWalk) != 0 || request.source->GetIterator(sourceWalk) != 0) return;
  for (const ControlPointAddress* to = destinationWalk->GetNextAddress(); to != nullptr;
       to = destinationWalk->GetNextAddress()) {
    const ControlPointAddress* from = sourceWalk->GetNextAddress();
    if (from == nullptr) {
      if (request.source->GetIterator(sourceWalk) != 0) return;
      from = sourceWalk->GetNextAddress();
      if (from == nullptr) return;  // an empty source copies nothing
    }
    const ControlPointValue* value = delivered.GetValuePointer(*from);
    // An unset value means nobody reported the source: the destination keeps its own.
    if (value == nullptr || value->GetType() == kValueTypeUnset) continue;
    if (result.PutValue(*to, *value) != 0) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return;
    }
  }
  if (result.IsEmpty()) return;
  TableAddressSet<ControlPointValue> resultAddresses(&result);
  TableValueSet<ControlPointAddress> resultValues(&result);
  // Through the local gateway: its cache and subscribers learn the copy, then the frame.
  (void)GetLocalGateway().SetControlPointValues(resultAddresses, resultValues, nullptr, 0);
}

// ---- Time-outs ----------------------------------------------------------------------------

uint64_t SysexZeb9MixerSession::NextRequestExpiry(uint64_t nowMicros) const {
  uint64_t earliest = requestTable_.NextPulseTime(nowMicros);
  if (copyTimeoutMicros_ == 0) return earliest;
  HashtableIterator<uint32_t, CopyRequest> walk(copyRequests_);
  for (const CopyRequest* copy = walk.NextValue(); copy != nullptr; copy = walk.NextValue()) {
    const uint64_t started = copy->startedMicros;
    const uint64_t due = started > kNeverMicros - copyTimeoutMicros_ ? kNeverMicros : started + copyTimeoutMicros_;
    if (due < earliest) earliest = due;
  }
  return earliest;
}

void SysexZeb9MixerSession::ExpireStaleRequests(uint64_t nowMicros) {
  requestTable_.OnPulse(nowMicros);
  if (copyTimeoutMicros_ != 0) {
    HashtableIterator<uint32_t, CopyRequest> walk(copyRequests_);
    uint32_t copyNumber = 0;
    CopyRequest copy;
    while (walk.GetNextKeyAndValue(copyNumber, copy) == 0) {
      if (nowMicros < copy.startedMicros || nowMicros - copy.startedMicros < copyTimeoutMicros_) continue;
      WriteLogLine(kLogWarning, "Copy %lu of control-point values unanswered after %llu microseconds; dropped\n",
                   static_cast<unsigned long>(copyNumber), static_cast<unsigned long long>(copyTimeoutMicros_));
      (void)copyRequests_.RemoveEntry(copyNumber);  // the walk stands on it
      char key[32];
      snprintf(key, sizeof(key), "%s%lu", kCopyKeyPrefix, static_cast<unsigned long>(copyNumber));
      (void)CancelKeyedValues(String(key), nullptr);  // its frame requests may have gone already
    }
  }
  DropOrphanedLocalReplies();
}

// ---- Filters ------------------------------------------------------------------------------

AddressFilterRef SysexZeb9MixerSession::GetVirtualsOnlyFilter() {
  AddressFilterRef filter(NewObject<VirtualsOnlyFilter>(*this));
  if (!filter) MSGKIT_WARN_OUT_OF_MEMORY;  // unfiltered: the write still reaches no frame
  return filter;
}

bool SysexZeb9MixerSession::LocalAddressFilter::AcceptsAddress(const ControlPointAddress& address) const {
  if (session_ == nullptr) return false;
  return FrameLocalAddressFilter(*session_).AcceptsAddress(address);
}

const ControlPointValue* SysexZeb9MixerSession::LocalValueFilter::FilterValue(const ControlPointAddress& address) {
  if (session_ == nullptr) return nullptr;
  FrameLocalValueFilter filter(*session_);
  const ControlPointValue* value = filter.FilterValue(address);
  if (value == nullptr) return nullptr;
  scratch_ = *value;  // the filter's own scratch goes with it
  return &scratch_;
}

}  // namespace msgkit
