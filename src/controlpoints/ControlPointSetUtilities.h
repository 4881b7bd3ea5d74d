// ControlPointSetUtilities.h — packing, reading, merging, set algebra and splitting of address and value sets.
#pragma once

#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/ControlPointValue.h"
#include "controlpoints/IControlPointAddressSet.h"
#include "controlpoints/IControlPointValueSet.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/Queue.h"

#include <cstdint>
#include <type_traits>

namespace msgkit {

class MultiAddressSet;

/// Message fields of protocol requests and replies: the archived address set and value set.
constexpr const char* kAddressSetField = "a";
constexpr const char* kValueSetField = "v";

/// A pooled Message of `what` holding `addresses` archived in "a" and `values` in "v"
/// (a null set adds no field); null when a Message or an archive cannot be made.
[[nodiscard]] MessageRef CreateAddressValueMessage(uint32_t what, const IControlPointAddressSet* addresses,
                                                   const IControlPointValueSet* values);
/// The same with every Message taken from `pool`.
[[nodiscard]] MessageRef CreateAddressValueMessage(ObjectPool<Message>& pool, uint32_t what,
                                                   const IControlPointAddressSet* addresses,
                                                   const IControlPointValueSet* values);
/// Adds the same fields to `message` (what-code untouched), each archive in a
/// sub-message the field kept (Message::AppendKeptMessage). -1 when an archive cannot be
/// made; the message may then hold part of it.
[[nodiscard]] int32_t AppendAddressValueFields(Message& message, const IControlPointAddressSet* addresses,
                                               const IControlPointValueSet* values);
/// The address set archived as value `index` of `field` ("a" when null); null when the
/// value is missing or the factory cannot restore it.
[[nodiscard]] ControlPointAddressSetRef GetArchivedAddressSet(const Message& message, uint32_t index,
                                                              const char* field = nullptr);
/// Likewise for value sets ("v" when null).
[[nodiscard]] ControlPointValueSetRef GetArchivedValueSet(const Message& message, uint32_t index,
                                                          const char* field = nullptr);

/// Copies the first address and the first value: 0; -1 (outputs unchanged) when either
/// set yields none.
[[nodiscard]] int32_t GetFirstAddressAndValue(const IControlPointAddressSet& addresses,
                                              const IControlPointValueSet& values, ControlPointAddress& address,
                                              ControlPointValue& value);
/// Puts up to `maxCount` address/value pairs, walked in step, into `table` (a present
/// address takes the new value); stops when either set runs out. -1 when an iterator
/// cannot be made or a put fails.
[[nodiscard]] int32_t FillValueTable(const IControlPointAddressSet& addresses, const IControlPointValueSet& values,
                                     Hashtable<ControlPointAddress, ControlPointValue>& table, uint32_t maxCount);

/// Makes `target` stand for its own addresses followed by the source's: by reference
/// when either is null, in place for lists and multi sets (changing the set for every
/// holder), else through a new list (two single sets) or multi set. -1 when a set
/// cannot be made or grown (the target may then be changed part-way), or when the merge
/// would put a multi set inside itself.
[[nodiscard]] int32_t MergeAddressSets(ControlPointAddressSetRef& target, const ControlPointAddressSetRef& source);
/// The same for value sets. Single value sets take part as one value only when their
/// count is 1, and list value sets only when they stand for exactly their stored values
/// (virtual count unset); others are joined through a multi value set.
[[nodiscard]] int32_t MergeValueSets(ControlPointValueSetRef& target, const ControlPointValueSetRef& source);
/// Appends `set` to `multi`: a multi set's members one by one (recursively), an indexed
/// block set as block sets unless `keepIndexedBlocks`, any other set by reference. -1
/// for a null set or on failure.
[[nodiscard]] int32_t AddToMultiAddressSet(MultiAddressSet& multi, const ControlPointAddressSetRef& set,
                                           bool keepIndexedBlocks);

/// The addresses of `a` then `b`, each once, in order of first appearance (compacted
/// when `compact`); `a` or `b` itself when the other is empty. Null when either is null
/// or on failure.
[[nodiscard]] ControlPointAddressSetRef UnionAddressSets(const ControlPointAddressSetRef& a,
                                                         const ControlPointAddressSetRef& b, bool compact);
/// a ∩ b, or a minus b with `subtract` (compacted when `compact`); `a` itself when
/// nothing of it goes, an empty multi set when nothing is left. Null when either is
/// null or on failure.
[[nodiscard]] ControlPointAddressSetRef IntersectOrSubtractAddressSets(const ControlPointAddressSetRef& a,
                                                                       const ControlPointAddressSetRef& b,
                                                                       bool subtract, bool compact);

/// Appends to `pieces` sets of at most `maxCount` addresses that together hold the
/// set's addresses: the set itself when small enough; lists in runs; blocks and indexed
/// blocks cut along their widest component (recursively); multi sets member by member,
/// the parts packed first fit into as few pieces as they fill (each a multi set of its own);
/// other kinds through lists. A null set appends nothing (0). -1 for `maxCount` 0, a
/// block or indexed block piece that cannot be cut further (every span below 2 while
/// too large), a set too large to iterate, or on failure; pieces appended so far stay.
[[nodiscard]] int32_t SplitAddressSet(const ControlPointAddressSetRef& set, Queue<ControlPointAddressSetRef>& pieces,
                                      uint32_t maxCount);

/// The stored lists of a plain address list and a plain value list that pair one to
/// one (no virtual count, at least as many stored values as addresses, few enough
/// addresses to iterate): walking them by index gives the pairs the two iterators would,
/// without taking iterators from their pools. False, and both null, for any other pair.
[[nodiscard]] bool GetPairedLists(const IControlPointAddressSet& addresses, const IControlPointValueSet& values,
                                  const Queue<ControlPointAddress>*& addressList,
                                  const Queue<ControlPointValue>*& valueList);
/// The address and value of a single address set paired with a single value set (exact
/// types): the one pair their iterators give, without taking iterators from their pools.
/// False, and both null, for any other pair.
[[nodiscard]] bool GetSinglePair(const IControlPointAddressSet& addresses, const IControlPointValueSet& values,
                                 const ControlPointAddress*& address, const ControlPointValue*& value);

/// Calls `take(address, value)` for each pair the two sets' iterators give, in their
/// order: plain lists by index (their sizes read again at every step, as the iterators
/// do, so `take` may change them), a single pair directly, anything else through the
/// iterators. A `take` that returns bool ends the walk by returning false. Nothing when
/// an iterator cannot be had.
template <class Take>
void ForEachValuePair(const IControlPointAddressSet& addresses, const IControlPointValueSet& values, Take&& take) {
  const auto step = [&take](const ControlPointAddress& address, const ControlPointValue& value) {
    if constexpr (std::is_same_v<std::invoke_result_t<Take&, const ControlPointAddress&, const ControlPointValue&>,
                                 bool>) {
      return take(address, value);
    } else {
      take(address, value);
      return true;
    }
  };
  const Queue<ControlPointAddress>* addressList = nullptr;
  const Queue<ControlPointValue>* valueList = nullptr;
  if (GetPairedLists(addresses, values, addressList, valueList)) {
    for (uint32_t i = 0; i < addressList->GetNumItems() && i < valueList->GetNumItems(); ++i) {
      if (!step((*addressList)[i], (*valueList)[i])) return;
    }
    return;
  }
  const ControlPointAddress* singleAddress = nullptr;
  const ControlPointValue* singleValue = nullptr;
  if (GetSinglePair(addresses, values, singleAddress, singleValue)) {
    (void)step(*singleAddress, *singleValue);
    return;
  }
  AddressIteratorRef addressIterator;
  ValueIteratorRef valueIterator;
  if (addresses.GetIterator(addressIterator) != 0 || values.GetIterator(valueIterator) != 0) return;
  for (;;) {
    const ControlPointAddress* address = addressIterator->GetNextAddress();
    const ControlPointValue* value = valueIterator->GetNextValue();
    if (address == nullptr || value == nullptr || !step(*address, *value)) return;
  }
}

}  // namespace msgkit
