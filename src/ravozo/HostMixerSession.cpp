// HostMixerSession.cpp — value table, Master rule deliveries and index-range selection of the host mixer.
#include "ravozo/HostMixerSession.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/IndexRangeSet.h"
#include "controlpoints/TableAddressSet.h"
#include "controlpoints/TableValueSet.h"
#include "db/AutoSelectState.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "ravozo/MixerServer.h"

namespace msgkit {

namespace {

bool IsTrue(const ControlPointValue* value) {
  return value != nullptr && value->GetType() == kValueTypeBool && value->GetBool();
}

// A Select point whose selection changes: collected first, stored after the walk, since
// storing may add Master entries to the table being walked.
struct SelectChange {
  ControlPointAddress address;
  bool selected = false;
};

using ResultAddressSet = TableAddressSet<ControlPointValue>;
using ResultValueSet = TableValueSet<ControlPointAddress>;

}  // namespace

HostMixerSession::HostMixerSession() : MixerSession(String(), kHostMixerSessionOptions) {}

int32_t HostMixerSession::SendMessageToServer(const MessageRef&, IUpdateGatewaySubscriber*) { return 0; }

void HostMixerSession::Store(const ControlPointAddress& address, const ControlPointValue& value,
                             ControlPointValueTable& changes, bool record) {
  // A failed put is logged by the table; what was changed so far still gets delivered.
  (void)UpdateValueTableWithMasters(values_, address, value, &changes, record);
}

void HostMixerSession::DeliverChangeTable(ControlPointValueTable& changes) {
  if (changes.IsEmpty()) return;
  ResultAddressSet addresses(&changes);
  ResultValueSet values(&changes);
  DeliverChanges(addresses, values);
}

void HostMixerSession::DeliverChanges(const IControlPointAddressSet& addresses, const IControlPointValueSet& values) {
  BeginIncomingBatch();
  DeliverValueUpdates(addresses, values);
  EndIncomingBatch();
}

int32_t HostMixerSession::AddMixerSubscription(const IControlPointAddressSet& addresses,
                                               IControlPointValueSubscriber*) {
  AddressIteratorRef iterator;
  if (addresses.GetIterator(iterator) != 0) return 0;
  ControlPointValueTable answer;
  const ControlPointValue notSet(false);
  for (const ControlPointAddress* address = iterator->GetNextAddress(); address != nullptr;
       address = iterator->GetNextAddress()) {
    const ControlPointValue* stored = values_.GetValuePointer(*address);
    if (answer.PutValue(*address, stored != nullptr ? *stored : notSet) != 0) break;  // logged by the table
  }
  DeliverChangeTable(answer);
  return 0;
}

int32_t HostMixerSession::RemoveMixerSubscription(const IControlPointAddressSet&, IControlPointValueSubscriber*) {
  return 0;
}

int32_t HostMixerSession::RemoveAllMixerSubscriptions(IControlPointValueSubscriber*) { return 0; }

int32_t HostMixerSession::SetControlPointValues(const IControlPointAddressSet& addresses,
                                                const IControlPointValueSet& values,
                                                IControlPointValueSubscriber* origin, int32_t flags) {
  if (origin != nullptr) ++echoDepth_;
  // The local gateway shows written values to its subscribers itself, unless the writer
  // asked it not to; then nobody but this table can tell them.
  const bool recordWritten = (flags & kSetValuesFlagNoLocalCache) != 0;
  ControlPointValueTable changes;
  // Storing never reaches the request's sets.
  ForEachValuePair(addresses, values, [&](const ControlPointAddress& address, const ControlPointValue& value) {
    Store(address, value, changes, recordWritten);
  });
  DeliverChangeTable(changes);
  if (origin != nullptr) --echoDepth_;
  return 0;
}

int32_t HostMixerSession::AdjustControlPointValues(const IControlPointAddressSet& addresses,
                                                   const IControlPointValueSet& deltas,
                                                   const IControlPointValueSet* minimums,
                                                   const IControlPointValueSet* maximums,
                                                   IControlPointValueSubscriber*) {
  AddressIteratorRef addressIterator;
  ValueIteratorRef deltaIterator;
  if (addresses.GetIterator(addressIterator) != 0 || deltas.GetIterator(deltaIterator) != 0) return 0;
  ValueIteratorRef minimumIterator;
  ValueIteratorRef maximumIterator;
  if (minimums != nullptr) (void)minimums->GetIterator(minimumIterator);  // none: no lower bound
  if (maximums != nullptr) (void)maximums->GetIterator(maximumIterator);  // none: no upper bound
  // Bounds are copied: the stores below may move table entries, and with them values
  // that a bound pointer could otherwise still see.
  ControlPointValue minimum;
  ControlPointValue maximum;
  bool hasMinimum = false;
  bool hasMaximum = false;
  ControlPointValueTable changes;
  for (;;) {
    const ControlPointAddress* address = addressIterator->GetNextAddress();
    const ControlPointValue* delta = deltaIterator->GetNextValue();
    if (address == nullptr || delta == nullptr) break;
    if (minimumIterator) {
      if (const ControlPointValue* next = minimumIterator->GetNextValue()) {
        minimum = *next;
        hasMinimum = true;
      }
    }
    if (maximumIterator) {
      if (const ControlPointValue* next = maximumIterator->GetNextValue()) {
        maximum = *next;
        hasMaximum = true;
      }
    }
    ControlPointValue adjusted(*delta);
    if (const ControlPointValue* stored = values_.GetValuePointer(*address)) {
      adjusted = *stored;
      adjusted += *delta;
      if (hasMinimum && adjusted < minimum) adjusted = minimum;
      if (hasMaximum && adjusted > maximum) adjusted = maximum;
    }
    // Every result is delivered, not left to the local gateway's own sum: its cache shows
    // an unset address as false, and false plus a delta stays false, while this table
    // stores the delta. The client session holds deliveries around the adjustment, so
    // this result lands after the gateway's sum and is what every client sees.
    Store(*address, adjusted, changes, true);
  }
  DeliverChangeTable(changes);
  return 0;
}

int32_t HostMixerSession::RequestKeyedValues(const String& key, const ControlPointAddressSetRef& addresses, int32_t,
                                             IControlPointValueSubscriber*) {
  // Two tables: the answer's sets may be kept by whoever receives them, so neither may
  // view the other's storage.
  Ref<ResultAddressSet> resultAddresses(NewObject<ResultAddressSet>());
  Ref<ResultValueSet> resultValues(NewObject<ResultValueSet>());
  if (!resultAddresses || !resultValues) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  if (addresses) {
    AddressIteratorRef iterator;
    if (addresses->GetIterator(iterator) != 0) return -1;
    for (const ControlPointAddress* address = iterator->GetNextAddress(); address != nullptr;
         address = iterator->GetNextAddress()) {
      const ControlPointValue* stored = values_.GetValuePointer(*address);
      if (stored == nullptr) continue;
      if (resultAddresses->GetTable().PutValue(*address, *stored) != 0 ||
          resultValues->GetTable().PutValue(*address, *stored) != 0) {
        return -1;  // logged by the table
      }
    }
  }
  DeliverKeyedValues(key, ControlPointAddressSetRef(resultAddresses), ControlPointValueSetRef(resultValues));
  return 0;
}

int32_t HostMixerSession::CancelKeyedValues(const String&, IControlPointValueSubscriber*) { return -1; }

int32_t HostMixerSession::CopyControlPointValues(const ControlPointAddressSetRef& source,
                                                 const ControlPointAddressSetRef& destination) {
  if (!source || !destination) return -1;
  AddressIteratorRef destinationIterator;
  AddressIteratorRef sourceIterator;
  if (destination->GetIterator(destinationIterator) != 0 || source->GetIterator(sourceIterator) != 0) return -1;
  ControlPointValueTable changes;
  int32_t result = 0;
  for (const ControlPointAddress* target = destinationIterator->GetNextAddress(); target != nullptr;
       target = destinationIterator->GetNextAddress()) {
    const ControlPointAddress* from = sourceIterator->GetNextAddress();
    if (from == nullptr) {
      // One source serves many destinations: start the sources over.
      if (source->GetIterator(sourceIterator) != 0) break;
      from = sourceIterator->GetNextAddress();
    }
    if (from == nullptr) {
      result = -1;  // no source at all: nothing to copy
      break;
    }
    const ControlPointValue* stored = values_.GetValuePointer(*from);
    // Copied before storing: the store may move the entry it points into.
    const ControlPointValue value = stored != nullptr ? *stored : ControlPointValue();
    const ControlPointAddress to = *target;
    Store(to, value, changes, true);
  }
  DeliverChangeTable(changes);
  return result;
}

void HostMixerSession::MessageReceivedFromSession(AbstractReflectSession& from, const MessageRef& msg,
                                                  void* userData) {
  if (!msg || msg->what != kSelectMessageCode) {
    MixerSession::MessageReceivedFromSession(from, msg, userData);
    return;
  }
  // Selections may arrive compressed, as their senders build them.
  const MessageRef plain = DecompressMessage(msg);
  if (!plain) {
    WriteLogLine(kLogWarning, "HostMixerSession:  unreadable select message from session %s\n",
                 from.SessionIdText());
    return;
  }
  SelectIndexRanges(*plain);
}

void HostMixerSession::SelectIndexRanges(const Message& selection) {
  AutoSelectState state;
  (void)state.SetFromMessage(selection);  // never fails; undecodable lists give no entries
  ControlPointValueTable changes;
  auto it = state.GetSelectionTable().MakeIterator(kHashtableIteratorNoRegister);
  const ControlPointAddress* prefix = nullptr;
  Ref<IndexRangeSet>* indices = nullptr;
  while (it.GetNextKeyAndValue(prefix, indices) == 0) {
    if (*indices) SelectUnderPrefix(*prefix, **indices, changes);
  }
  DeliverChangeTable(changes);
}

void HostMixerSession::SelectUnderPrefix(const ControlPointAddress& prefix, const IndexRangeSet& indices,
                                         ControlPointValueTable& changes) {
  const uint32_t kindLength = prefix.GetNamePrefixLength();
  // An address without a kind would select across every kind of the table.
  if (kindLength == 0) return;
  // The empty set stands for every channel, the none set for no channel.
  const bool selectAll = indices.IsEmpty();
  const bool selectNone = indices.IsNone();
  Hashtable<int16_t, bool> wanted;  // index -> already selected in the table
  if (!selectAll && !selectNone && indices.GetIndexTable(wanted, false) != 0) return;  // logged by the table

  Queue<SelectChange> pending;
  ControlPointValueTable::Iterator walk = values_.MakeIterator(kHashtableIteratorNoRegister);
  const ControlPointAddress* key = nullptr;
  ControlPointValue* value = nullptr;
  while (walk.GetNextKeyAndValue(key, value) == 0) {
    const int32_t selectAt = key->FindComponent(component::kSelect);
    if (selectAt < 0 || uint32_t(selectAt) + 1 >= ControlPointAddress::kNumComponents) continue;
    if (!ControlPointAddress::ComponentsMatch(*key, prefix, 0, kindLength)) continue;
    const int16_t index = (*key)[uint32_t(selectAt) + 1];
    bool* used = selectAll || selectNone ? nullptr : wanted.GetValuePointer(index);
    const bool selected = selectAll || used != nullptr;
    if (used != nullptr) *used = true;
    if (IsTrue(value) != selected && pending.AppendItem(SelectChange{*key, selected}) != 0) break;  // logged
  }
  for (uint32_t i = 0; i < pending.GetNumItems(); ++i) {
    Store(pending[i].address, ControlPointValue(pending[i].selected), changes, true);
  }

  // Listed indices the table has no Select point for yet get one.
  if (selectAll || selectNone || kindLength + 1 >= ControlPointAddress::kNumComponents) return;
  const ControlPointValue on(true);
  auto listed = wanted.MakeIterator(kHashtableIteratorNoRegister);
  const int16_t* index = nullptr;
  bool* used = nullptr;
  while (listed.GetNextKeyAndValue(index, used) == 0) {
    // Name codes and the none marker are no channel indices.
    if (*used || *index < 0 || *index == kIndexNone) continue;
    ControlPointAddress address(prefix);
    address[kindLength] = component::kSelect;
    address[kindLength + 1] = *index;
    Store(address, on, changes, true);
  }
}

AbstractReflectSessionRef MakeHostMixerSession(MixerServer&) {
  HostMixerSession* session = NewObject<HostMixerSession>();
  if (session == nullptr) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return AbstractReflectSessionRef();
  }
  return AbstractReflectSessionRef(session);
}

}  // namespace msgkit
