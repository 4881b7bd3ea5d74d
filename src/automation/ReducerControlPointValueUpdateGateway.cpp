// ReducerControlPointValueUpdateGateway.cpp — netting of subscriptions and merging of copies per batch.
#include "automation/ReducerControlPointValueUpdateGateway.h"

#include "controlpoints/AddressSetFactory.h"
#include "controlpoints/ControlPointSetCompaction.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/MultiAddressSet.h"
#include "controlpoints/TableAddressSet.h"
#include "controlpoints/TableValueSet.h"
#include "msgkit/util/Log.h"

#include <utility>

namespace msgkit {

void ReducerControlPointValueUpdateGateway::SetUpstreamGateway(const ControlPointValueUpdateGatewayRef& upstream) {
  ControlPointValueUpdateGatewayRef replacement(upstream.GetItem(), upstream.IsCounting());
  upstream_ = std::move(replacement);
}

void ReducerControlPointValueUpdateGateway::BeginBatch(const char*) { ++batchDepth_; }

int32_t ReducerControlPointValueUpdateGateway::EndBatch() {
  if (batchDepth_ <= 0) {
    (void)WriteLogLine(kLogWarning, "ReducerControlPointValueUpdateGateway:  EndBatch without BeginBatch ignored\n");
    return 0;
  }
  if (--batchDepth_ != 0) return 0;

  // The writes went down at once before writes were held: they still go first.
  int32_t result = FlushHeldWrites();
  // Everything is taken out before anything is sent: a request that calls back into
  // this gateway then starts from a clean batch.
  Hashtable<ControlPointAddress, int32_t> netChanges;
  netChanges.SwapContents(netChanges_);
  const ControlPointAddressSetRef copySource = std::move(copySource_);
  const ControlPointAddressSetRef copyDestination = std::move(copyDestination_);
  copySource_.ReleaseItem();
  copyDestination_.ReleaseItem();
  copySourceOwned_ = false;
  copyDestinationOwned_ = false;

  if (!netChanges.IsEmpty()) {
    Ref<ListAddressSet> added(CreateEmptyAddressSet(kListAddressSetTypeCode));
    Ref<ListAddressSet> removed(CreateEmptyAddressSet(kListAddressSetTypeCode));
    if (!added || !removed) return -1;  // the factory has logged; the changes are lost
    Hashtable<ControlPointAddress, int32_t>::Iterator walk(netChanges);
    const ControlPointAddress* address;
    int32_t* count;
    while (walk.GetNextKeyAndValue(address, count) == 0) {
      Queue<ControlPointAddress>& list = (*count > 0 ? added : removed)->GetAddresses();
      if (list.AppendItem(*address) != 0) result = -1;  // logged by the queue
    }
    // Removals first: an address given up and another taken in one batch never overlap
    // at the server.
    if (removed->GetSize() > 0 && SendNetSubscriptionChanges(removed, false) != 0) result = -1;
    if (added->GetSize() > 0 && SendNetSubscriptionChanges(added, true) != 0) result = -1;
  }
  if (copySource && copyDestination &&
      ProxyControlPointValueUpdateGateway::CopyControlPointValues(copySource, copyDestination) != 0) {
    result = -1;
  }
  return result;
}

int32_t ReducerControlPointValueUpdateGateway::FlushHeldWrites() {
  if (heldWrites_.IsEmpty()) return 0;
  // Taken out before sending, so a write made from inside the send starts a new set;
  // the storage comes back for the next batch when none did.
  Hashtable<ControlPointAddress, ControlPointValue> held;
  held.SwapContents(heldWrites_);
  const int32_t flags = heldFlags_;
  heldFlags_ = 0;
  int32_t result;
  {
    const TableAddressSet<ControlPointValue> addresses(&held);
    const TableValueSet<ControlPointAddress> values(&held);
    result = ProxyControlPointValueUpdateGateway::SetControlPointValues(addresses, values, nullptr, flags);
  }
  if (heldWrites_.IsEmpty()) {
    held.Clear();
    heldWrites_.SwapContents(held);
  }
  return result;
}

bool ReducerControlPointValueUpdateGateway::HoldWrite(const IControlPointAddressSet& addresses,
                                                      const IControlPointValueSet& values, int32_t flags,
                                                      int32_t& result) {
  if (!mergeWrites_ || batchDepth_ == 0) return false;
  // A control's own change comes as two plain lists: sized and walked by index, with no
  // iterators and no calls through the sets.
  const Queue<ControlPointAddress>* addressList = nullptr;
  const Queue<ControlPointValue>* valueList = nullptr;
  const bool paired = GetPairedLists(addresses, values, addressList, valueList);
  const uint32_t count = paired ? addressList->GetNumItems() : addresses.GetSize();
  uint32_t valueCount = 0;
  if (paired) {
    valueCount = valueList->GetNumItems();
  } else if (values.GetSize(valueCount) != 0) {
    return false;
  }
  if (count == 0 || count > kMaxMergedAddresses || valueCount != count || !IsConnected() ||
      (mayHold_ && !mayHold_())) {
    return false;
  }
  AddressIteratorRef addressWalk;
  ValueIteratorRef valueWalk;
  if (!paired && (addresses.GetIterator(addressWalk) != 0 || values.GetIterator(valueWalk) != 0)) return false;
  // Held writes of other flags go first; a failed send is their loss, as when sent alone.
  if (heldWrites_.HasItems() && flags != heldFlags_) (void)FlushHeldWrites();
  result = 0;
  if (addressList != nullptr) {
    // A flush calls subscribers, who may change the lists: sizes are read at every step.
    for (uint32_t i = 0; i < addressList->GetNumItems() && i < valueList->GetNumItems(); ++i) {
      HoldOne((*addressList)[i], (*valueList)[i], result);
    }
  } else {
    for (const ControlPointAddress* address = addressWalk->GetNextAddress(); address != nullptr;
         address = addressWalk->GetNextAddress()) {
      const ControlPointValue* value = valueWalk->GetNextValue();
      if (value == nullptr) break;  // the counts matched: not reached
      HoldOne(*address, *value, result);
    }
  }
  heldFlags_ = flags;
  return true;
}

void ReducerControlPointValueUpdateGateway::HoldOne(const ControlPointAddress& address,
                                                    const ControlPointValue& value, int32_t& result) {
  // One look-up for the test and the insertion: a paste holds hundreds of writes, each
  // to an address not held yet.
  const uint32_t hash = Hashtable<ControlPointAddress, ControlPointValue>::ComputeHash(address);
  ControlPointValue replaced;
  bool present = false;
  auto* entry = heldWrites_.PutEntry(hash, address, value, &replaced, &present);
  if (entry == nullptr) {
    result = -1;  // logged; that value is lost
    return;
  }
  if (!present) return;
  // A value the server has not seen yet is never replaced: it goes out first, as it was
  // held, and the new one starts the next set.
  entry->GetValue() = std::move(replaced);
  (void)FlushHeldWrites();
  if (heldWrites_.PutEntry(hash, address, value) == nullptr) result = -1;  // logged; that value is lost
}

int32_t ReducerControlPointValueUpdateGateway::SetControlPointValues(const IControlPointAddressSet& addresses,
                                                                     const IControlPointValueSet& values,
                                                                     IControlPointValueSubscriber* origin,
                                                                     int32_t flags) {
  int32_t result = 0;
  if (HoldWrite(addresses, values, flags, result)) return result;
  (void)FlushHeldWrites();
  return ProxyControlPointValueUpdateGateway::SetControlPointValues(addresses, values, origin, flags);
}

int32_t ReducerControlPointValueUpdateGateway::AdjustControlPointValues(const IControlPointAddressSet& addresses,
                                                                        const IControlPointValueSet& deltas,
                                                                        const IControlPointValueSet* minimums,
                                                                        const IControlPointValueSet* maximums,
                                                                        IControlPointValueSubscriber* origin) {
  (void)FlushHeldWrites();  // the deltas apply to the values written before them
  return ProxyControlPointValueUpdateGateway::AdjustControlPointValues(addresses, deltas, minimums, maximums, origin);
}

int32_t ReducerControlPointValueUpdateGateway::RequestKeyedValues(const String& key,
                                                                  const ControlPointAddressSetRef& addresses,
                                                                  int32_t flags, IControlPointValueSubscriber* subscriber) {
  (void)FlushHeldWrites();  // the answer reflects the writes made before the request
  return ProxyControlPointValueUpdateGateway::RequestKeyedValues(key, addresses, flags, subscriber);
}

int32_t ReducerControlPointValueUpdateGateway::CancelKeyedValues(const String& key,
                                                                 IControlPointValueSubscriber* subscriber) {
  (void)FlushHeldWrites();
  return ProxyControlPointValueUpdateGateway::CancelKeyedValues(key, subscriber);
}

int32_t ReducerControlPointValueUpdateGateway::SendMessageToServer(const MessageRef& message,
                                                                   IUpdateGatewaySubscriber* subscriber) {
  (void)FlushHeldWrites();  // a message never overtakes earlier writes
  return ProxyControlPointValueUpdateGateway::SendMessageToServer(message, subscriber);
}

int32_t ReducerControlPointValueUpdateGateway::SendNetSubscriptionChanges(const ControlPointAddressSetRef& set,
                                                                          bool add) {
  ControlPointAddressSetRef compact = CompactAddressSet(*set);
  const ControlPointAddressSetRef& sent = compact ? compact : set;
  return add ? ProxyControlPointValueUpdateGateway::AddMixerSubscription(*sent, nullptr)
             : ProxyControlPointValueUpdateGateway::RemoveMixerSubscription(*sent, nullptr);
}

int32_t ReducerControlPointValueUpdateGateway::CountSubscriptionChanges(const IControlPointAddressSet& addresses,
                                                                        int32_t delta) {
  AddressIteratorRef iterator;
  if (addresses.GetIterator(iterator) != 0) return -1;  // logged by the set
  for (const ControlPointAddress* address = iterator->GetNextAddress(); address != nullptr;
       address = iterator->GetNextAddress()) {
    int32_t* count = netChanges_.GetValuePointer(*address);
    if (count == nullptr) {
      (void)netChanges_.PutValue(*address, delta);  // logged on failure; that change is lost
      continue;
    }
    *count += delta;
    if (*count == 0) (void)netChanges_.RemoveEntry(*address);  // present: just found
  }
  return 0;
}

int32_t ReducerControlPointValueUpdateGateway::AddMixerSubscription(const IControlPointAddressSet& addresses,
                                                                    IControlPointValueSubscriber*) {
  if (batchDepth_ > 0) return CountSubscriptionChanges(addresses, +1);
  return ProxyControlPointValueUpdateGateway::AddMixerSubscription(addresses, nullptr);
}

int32_t ReducerControlPointValueUpdateGateway::RemoveMixerSubscription(const IControlPointAddressSet& addresses,
                                                                       IControlPointValueSubscriber*) {
  if (batchDepth_ > 0) return CountSubscriptionChanges(addresses, -1);
  return ProxyControlPointValueUpdateGateway::RemoveMixerSubscription(addresses, nullptr);
}

int32_t ReducerControlPointValueUpdateGateway::RemoveAllMixerSubscriptions(IControlPointValueSubscriber* subscriber) {
  (void)FlushHeldWrites();
  const int32_t result = ProxyControlPointValueUpdateGateway::RemoveAllMixerSubscriptions(subscriber);
  if (subscriber != nullptr) {
    // The held changes are not kept per subscriber, so they cannot be sorted out here.
    (void)WriteLogLine(kLogWarning, "Reducer gateway got remove-all for %p, could be a problem...\n",
                       static_cast<void*>(subscriber));
  }
  if (result == 0) netChanges_.Clear();
  return result;
}

int32_t ReducerControlPointValueUpdateGateway::MergeHeldSet(ControlPointAddressSetRef& held, bool& owned,
                                                            const ControlPointAddressSetRef& source) {
  if (!held) {
    held = source;  // a single copy request goes down with the caller's own set
    owned = false;
    return 0;
  }
  // The generic merge works in place on lists and multi sets, the source's included:
  // the callers' sets must not change, so the batch collects into a multi set of its own.
  if (!owned) {
    Ref<MultiAddressSet> multi(CreateEmptyAddressSet(kMultiAddressSetTypeCode));
    if (!multi) return -1;  // the factory has logged
    if (AddToMultiAddressSet(*multi, held, true) != 0) return -1;
    held = multi;
    owned = true;
  }
  Ref<MultiAddressSet> collected(held);
  return collected ? AddToMultiAddressSet(*collected, source, true) : -1;
}

int32_t ReducerControlPointValueUpdateGateway::CopyControlPointValues(const ControlPointAddressSetRef& source,
                                                                      const ControlPointAddressSetRef& destination) {
  if (batchDepth_ == 0 || !source || !destination) {
    return ProxyControlPointValueUpdateGateway::CopyControlPointValues(source, destination);
  }
  if (MergeHeldSet(copySource_, copySourceOwned_, source) != 0) return -1;
  return MergeHeldSet(copyDestination_, copyDestinationOwned_, destination);
}

void ReducerControlPointValueUpdateGateway::BeginIncomingBatch() {
  if (upstream_) upstream_->BeginIncomingBatch();
}

void ReducerControlPointValueUpdateGateway::EndIncomingBatch() {
  if (upstream_) upstream_->EndIncomingBatch();
}

void ReducerControlPointValueUpdateGateway::DeliverValueUpdates(const IControlPointAddressSet& addresses,
                                                                const IControlPointValueSet& values) {
  if (upstream_) upstream_->DeliverValueUpdates(addresses, values);
}

void ReducerControlPointValueUpdateGateway::DeliverKeyedValues(const String& key,
                                                               const ControlPointAddressSetRef& addresses,
                                                               const ControlPointValueSetRef& values) {
  if (upstream_) upstream_->DeliverKeyedValues(key, addresses, values);
}

void ReducerControlPointValueUpdateGateway::GatewayDisconnected() {
  if (upstream_) upstream_->GatewayDisconnected();
}

void ReducerControlPointValueUpdateGateway::GatewayConnected() {
  if (upstream_) upstream_->GatewayConnected();
}

}  // namespace msgkit
