// CaptureTimesAddressSet.cpp — builds wait-time and fade-time address sets, by set shape or address by address.
#include "controlpoints/CaptureTimesAddressSet.h"

#include "controlpoints/AddressClassifier.h"
#include "controlpoints/AddressSetFactory.h"
#include "controlpoints/BlockAddressSet.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/IndexedBlockAddressSet.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/MultiAddressSet.h"
#include "msgkit/util/Log.h"

namespace msgkit {

namespace {

// Puts a wait-time or fade-time code in front of addresses and gathers the results into one set,
// null when nothing qualifies or a step fails. One route rewrites a set's corners or component
// sets without visiting its addresses, calling itself for the members of a multi set. The other
// iterates over the addresses and fills a list. Both take the codes in this array's order and drop
// a code whose resulting address the classifier does not know.
constexpr int16_t kCaptureCodes[] = {component::kWaitTime, component::kFadeTime};

// `address` one place to the right (its last component falls off) behind `code`.
ControlPointAddress CaptureTimeAddress(const ControlPointAddress& address, int16_t code) {
  // For example, 5, 6, 7 followed by five zeros becomes code, 5, 6, 7 and four zeros. Place 0 is
  // overwritten after the shift, so no component but the eighth is lost.
  ControlPointAddress shifted = address.GetShiftedRight(1);
  shifted[0] = code;
  return shifted;
}

bool Counts(const ControlPointAddress& address) { return ClassifyControlPointAddress(address, nullptr) >= 0; }

ControlPointAddressSetRef FromBlock(const BlockAddressSet& block) {
  ControlPointAddressSetRef result;
  for (int16_t code : kCaptureCodes) {
    // Corner 0 alone decides whether a code applies to the whole block.
    if (!Counts(CaptureTimeAddress(block.GetCorner0(), code))) continue;
    Ref<BlockAddressSet> times(CreateEmptyAddressSet(kBlockAddressSetTypeCode));
    if (!times) return ControlPointAddressSetRef();
    // Both corners get the same code, so the new first component spans one value and the other
    // spans move along unchanged.
    times->SetCorners(CaptureTimeAddress(block.GetCorner0(), code), CaptureTimeAddress(block.GetCorner1(), code));
    // Pooled blocks come back as their last user left them, so a leftover value tag has to be
    // removed.
    times->SetValueTag(nullptr);
    if (MergeAddressSets(result, ControlPointAddressSetRef(times)) != 0) return ControlPointAddressSetRef();
  }
  return result;
}

ControlPointAddressSetRef FromIndexedBlock(const IndexedBlockAddressSet& set) {
  // Room for the code in front: a trailing component set of only 0 adds nothing to the
  // addresses and goes; with eight meaningful ones the set has no room.
  uint32_t kept = set.GetNumComponents();
  if (kept >= IndexedBlockAddressSet::kMaxComponentSets) {
    // With eight sets, the first seven are kept and the code makes eight again. The eighth, at
    // index 7, must hold only 0: if it held 0 and 1, dropping it would lose addresses, so the
    // result is null.
    kept = IndexedBlockAddressSet::kMaxComponentSets - 1;
    for (uint32_t i = kept; i < set.GetNumComponents(); ++i) {
      if (set.GetComponents()[i] != IndexRangeSet(int16_t(0))) return ControlPointAddressSetRef();
    }
  }
  const ControlPointAddress first = set.GetFirstAddress();
  ControlPointAddressSetRef result;
  for (int16_t code : kCaptureCodes) {
    if (!Counts(CaptureTimeAddress(first, code))) continue;
    Ref<IndexedBlockAddressSet> times(CreateEmptyAddressSet(kIndexedBlockAddressSetTypeCode));
    if (!times) return ControlPointAddressSetRef();
    Queue<IndexRangeSet>& components = times->GetComponents();
    if (components.AppendItem(IndexRangeSet(code)) != 0) return ControlPointAddressSetRef();
    // The kept sets must follow the code's own set, because a set's position is the component it
    // describes.
    if (components.AddTailRange(set.GetComponents(), 0, kept) != 0) return ControlPointAddressSetRef();
    if (MergeAddressSets(result, ControlPointAddressSetRef(times)) != 0) return ControlPointAddressSetRef();
  }
  return result;
}

ControlPointAddressSetRef ByShape(const IControlPointAddressSet& set) {
  switch (set.TypeCode()) {
    case kBlockAddressSetTypeCode:
      if (const auto* block = dynamic_cast<const BlockAddressSet*>(&set)) return FromBlock(*block);
      break;
    case kIndexedBlockAddressSetTypeCode:
      if (const auto* indexed = dynamic_cast<const IndexedBlockAddressSet*>(&set)) return FromIndexedBlock(*indexed);
      break;
    case kMultiAddressSetTypeCode:
      if (const auto* multi = dynamic_cast<const MultiAddressSet*>(&set)) {
        ControlPointAddressSetRef result;
        for (uint32_t k = 0; k < multi->GetSubsets().GetNumItems(); ++k) {
          const ControlPointAddressSetRef& member = multi->GetSubsets()[k];
          if (!member) continue;
          const ControlPointAddressSetRef times = ByShape(*member);
          // A member that yields null is passed over and the others still count, while a failed
          // merge discards everything gathered so far.
          if (times && MergeAddressSets(result, times) != 0) return ControlPointAddressSetRef();
        }
        return result;
      }
      break;
    default:
      break;
  }
  (void)WriteLogLine(kLogCritical, "CreateCaptureTimesAddressSet:  Can't cheat on this type of set! %lu\n",
                     static_cast<unsigned long>(set.TypeCode()));
  return ControlPointAddressSetRef();
}

ControlPointAddressSetRef ByAddress(const IControlPointAddressSet& set) {
  AddressIteratorRef iterator;
  if (set.GetIterator(iterator) != 0) return ControlPointAddressSetRef();
  Ref<ListAddressSet> list(CreateEmptyAddressSet(kListAddressSetTypeCode));
  if (!list) return ControlPointAddressSetRef();
  for (const ControlPointAddress* a = iterator->GetNextAddress(); a != nullptr; a = iterator->GetNextAddress()) {
    for (int16_t code : kCaptureCodes) {
      const ControlPointAddress times = CaptureTimeAddress(*a, code);
      if (Counts(times) && list->GetAddresses().AppendItem(times) != 0) return ControlPointAddressSetRef();
    }
  }
  // An empty list becomes null, so callers have one test for "nothing counts" on either route.
  if (list->GetAddresses().IsEmpty()) return ControlPointAddressSetRef();
  return ControlPointAddressSetRef(list);
}

}  // namespace

ControlPointAddressSetRef CreateCaptureTimesAddressSet(const IControlPointAddressSet& set, bool structural) {
  return structural ? ByShape(set) : ByAddress(set);
}

}  // namespace msgkit
