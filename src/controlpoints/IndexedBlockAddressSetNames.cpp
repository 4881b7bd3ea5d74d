// IndexedBlockAddressSetNames.cpp — name skeletons, component order, wildcard dimensions and resolution of patterns.
#include "controlpoints/IndexedBlockAddressSet.h"

#include "controlpoints/AddressSetFactory.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/DoubleMapping.h"
#include "controlpoints/IWildcardLookup.h"
#include "controlpoints/IndexDimensionTable.h"
#include "controlpoints/MultiAddressSet.h"
#include "msgkit/util/Log.h"

namespace msgkit {

namespace {

using WildcardTable = Hashtable<uint32_t, ControlPointAddress>;

bool IsNameComponent(const IndexRangeSet& set) { return set.HasNegativeRange(); }

// A skeleton's first component is a modifier when its first range ends in the modifier
// block (below System, -115).
bool IsLeadingModifier(const IndexRangeSet& set) {
  // The range count is tested first, since a wildcard has no range 0. Only the first range decides
  // here; HoldsModifierCode below looks at the whole set instead.
  return set.GetNumRanges() > 0 && set.GetRanges()[0].GetLast() <= component::kLastModifier;
}

bool HoldsModifierCode(const IndexRangeSet& set) {
  // Tries the modifier codes one by one, so a modifier counts wherever it stands among the set's
  // ranges.
  for (int32_t code = component::kMinimum; code <= component::kLastModifier; ++code) {
    if (set.ContainsIndex(int16_t(code))) return true;
  }
  return false;
}

// A set that names no index: empty, "None", or nothing but empty ranges.
bool HoldsNoIndex(const IndexRangeSet& set) {
  if (set.IsEmpty() || set.IsNone()) return true;
  for (uint32_t k = 0; k < set.GetNumRanges(); ++k) {
    // One range with at least one index is enough; ranges without any are passed over.
    if (set.GetRanges()[k].GetNumIndices() > 0) return false;
  }
  return true;
}

// Replaces the components of `out` (which may be the set the components came from).
int32_t TakeComponents(IndexedBlockAddressSet& out, const Queue<IndexRangeSet>& components) {
  // `components` must not be the queue inside `out`, because this clears it before the copy.
  // Callers build their result in a local queue, which is what lets them accept their own set as
  // `out`.
  out.Clear();
  return out.GetComponents().AddTailRange(components);
}

// A new indexed block set from the factory holding a copy of `from`'s components.
Ref<IndexedBlockAddressSet> NewCopy(const IndexedBlockAddressSet& from) {
  Ref<IndexedBlockAddressSet> copy(CreateEmptyAddressSet(kIndexedBlockAddressSetTypeCode));
  if (!copy) return copy;
  // A half-copied set is dropped, so callers see null for either failure and need only one test.
  if (copy->GetComponents().AddTailRange(from.GetComponents()) != 0) copy.ReleaseItem();
  return copy;
}

// The skeleton and its entry in the index-dimension table; null dimensions when the
// skeleton is absent. -1 only on out of memory.
int32_t FindDimensions(const IndexedBlockAddressSet& set, IndexedBlockAddressSet& skeleton, uint32_t& modifierCount,
                       const Queue<ControlPointAddress>*& dimensions) {
  // Cleared before anything can fail: null together with a return of 0 then means that the
  // skeleton is not in the table.
  dimensions = nullptr;
  if (set.GetNameSkeleton(skeleton, &modifierCount) != 0) return -1;
  dimensions = GetIndexDimensionTable().GetValuePointer(skeleton);
  return 0;
}

// CollectWildcardDimensions, telling a skeleton missing from the table (found false,
// 0) apart from running out of memory (-1).
int32_t CollectDimensions(const IndexedBlockAddressSet& set, const IWildcardLookup* lookup, WildcardTable& table,
                          int32_t* sourceComponent, int32_t* targetComponent, bool& found) {
  IndexedBlockAddressSet skeleton;
  uint32_t modifierCount = 0;
  const Queue<ControlPointAddress>* dimensions = nullptr;
  found = false;
  if (FindDimensions(set, skeleton, modifierCount, dimensions) != 0) return -1;
  if (dimensions == nullptr) return 0;
  found = true;
  // The outputs are reset only once the skeleton is found; for an absent one they keep the
  // caller's values, so ResolveWildcards starts its own at -1.
  if (sourceComponent != nullptr) *sourceComponent = -1;
  if (targetComponent != nullptr) *targetComponent = -1;
  uint32_t k = 0;
  // The dimension list has one entry per wildcard, not per component, so `k` moves on only at
  // empty components. Surplus wildcards or surplus dimensions are left out.
  for (uint32_t i = 0; i < skeleton.GetNumComponents() && k < dimensions->GetNumItems(); ++i) {
    if (!skeleton.IsBlockEmpty(i)) continue;
    const ControlPointAddress& dimension = (*dimensions)[k++];
    // The skeleton has lost its leading modifier, so the count shifts the position back into the
    // full set. For Analog Input 3 Level the skeleton is Input * Level; its wildcard at 1 becomes
    // position 2.
    const uint32_t position = modifierCount + i;
    if (lookup != nullptr && lookup->GetDoubleMappings(dimension)) {
      if (targetComponent != nullptr) *targetComponent = int32_t(position);
      // Must be read before PutValue below adds this wildcard, or the source would be the target
      // itself. With no wildcard recorded yet the source becomes -1, and a later double mapping
      // overwrites both outputs.
      const uint32_t* previous = table.GetLastKey();
      if (sourceComponent != nullptr) *sourceComponent = previous != nullptr ? int32_t(*previous) : -1;
    }
    if (table.PutValue(position, dimension) != 0) return -1;
  }
  return 0;
}

// Expands the name components from `k` on into single values below `partial`.
int32_t ExpandNames(const Queue<IndexRangeSet>& components, uint32_t k, const IndexedBlockAddressSet& partial,
                    Queue<IndexedBlockAddressSet>& out) {
  // Each level works on its own copy, so sibling values do not see each other's components.
  IndexedBlockAddressSet current(partial);
  for (; k < components.GetNumItems(); ++k) {
    if (!IsNameComponent(components[k])) {
      if (current.GetComponents().AppendItem(components[k]) != 0) return -1;
      continue;
    }
    Queue<int16_t> values;
    if (components[k].GetIndexQueue(values) != 0) return -1;
    // Every value starts a branch of its own, and the recursion handles all components after `k`;
    // that is why the loop over `k` ends with the return below. A name component without values
    // adds no set at all.
    for (uint32_t v = 0; v < values.GetNumItems(); ++v) {
      IndexedBlockAddressSet next(current);
      if (next.GetComponents().AppendItem(IndexRangeSet(values[v])) != 0) return -1;
      if (ExpandNames(components, k + 1, next, out) != 0) return -1;
    }
    return 0;
  }
  // Reached only when no name component is left from `k` on, so `current` is complete.
  return out.AppendItem(current);
}

}  // namespace

int32_t IndexedBlockAddressSet::GetNamesFirst(IndexedBlockAddressSet& out) const {
  Queue<IndexRangeSet> ordered;
  if (ordered.EnsureCapacity(components_.GetNumItems()) != 0) return -1;
  // Two passes over the same components keep the order within each kind: 1-4 Input 7 Level becomes
  // Input Level 1-4 7.
  for (uint32_t pass = 0; pass < 2; ++pass) {
    for (uint32_t i = 0; i < components_.GetNumItems(); ++i) {
      if (IsNameComponent(components_[i]) != (pass == 0)) continue;
      if (ordered.AppendItem(components_[i]) != 0) return -1;
    }
  }
  return TakeComponents(out, ordered);
}

int32_t IndexedBlockAddressSet::GetCanonicalOrder(IndexedBlockAddressSet& out) const {
  Queue<uint32_t> names, indices;
  for (uint32_t i = 0; i < components_.GetNumItems(); ++i) {
    if ((IsNameComponent(components_[i]) ? names : indices).AppendItem(i) != 0) return -1;
  }
  Queue<IndexRangeSet> ordered;
  if (ordered.EnsureCapacity(components_.GetNumItems()) != 0) return -1;
  uint32_t nextName = 0, nextIndex = 0;
  // Tests the first name component wherever it stands, not just component 0. Taking it alone keeps
  // an index from being placed behind the modifier: Analog 1-4 Input Level becomes Analog Input
  // 1-4 Level.
  if (names.HasItems() && HoldsModifierCode(components_[names[0]])) {
    if (ordered.AppendItem(components_[names[0]]) != 0) return -1;
    nextName = 1;
  }
  // Each round takes at most one name and one index, so once one kind runs out the rest of the
  // other follows in its old order.
  while (nextName < names.GetNumItems() || nextIndex < indices.GetNumItems()) {
    if (nextName < names.GetNumItems() && ordered.AppendItem(components_[names[nextName++]]) != 0) return -1;
    if (nextIndex < indices.GetNumItems() && ordered.AppendItem(components_[indices[nextIndex++]]) != 0) return -1;
  }
  return TakeComponents(out, ordered);
}

int32_t IndexedBlockAddressSet::GetNameSkeleton(IndexedBlockAddressSet& out, uint32_t* modifierCount) const {
  Queue<IndexRangeSet> skeleton;
  if (skeleton.EnsureCapacity(components_.GetNumItems()) != 0) return -1;
  for (uint32_t i = 0; i < components_.GetNumItems(); ++i) {
    const bool isName = IsNameComponent(components_[i]);
    // An empty range set is the wildcard, so Input 1-8 Level and Input 3 Level share the skeleton
    // Input * Level and hence one table key.
    if (skeleton.AppendItem(isName ? components_[i] : IndexRangeSet()) != 0) return -1;
  }
  uint32_t modifiers = 0;
  // Index components are already emptied here and cannot pass for a modifier. Only one component
  // is removed, so the count is 0 or 1.
  if (skeleton.HasItems() && IsLeadingModifier(skeleton[0])) {
    (void)skeleton.RemoveFirstItem();  // not empty
    modifiers = 1;
  }
  if (modifierCount != nullptr) *modifierCount = modifiers;
  return TakeComponents(out, skeleton);
}

const Queue<ControlPointAddress>* IndexedBlockAddressSet::GetWildcardDimensions() const {
  IndexedBlockAddressSet skeleton;
  uint32_t modifierCount = 0;
  const Queue<ControlPointAddress>* dimensions = nullptr;
  (void)FindDimensions(*this, skeleton, modifierCount, dimensions);  // out of memory: null
  // Points into the process-wide table, not into the local skeleton, so it outlives this call.
  return dimensions;
}

int32_t IndexedBlockAddressSet::GetComponentForDimension(const ControlPointAddress& dimension) const {
  IndexedBlockAddressSet skeleton;
  uint32_t modifierCount = 0;
  const Queue<ControlPointAddress>* dimensions = nullptr;
  if (FindDimensions(*this, skeleton, modifierCount, dimensions) != 0 || dimensions == nullptr) return -1;
  uint32_t k = 0;
  for (uint32_t i = 0; i < skeleton.GetNumComponents() && k < dimensions->GetNumItems(); ++i) {
    if (!skeleton.IsBlockEmpty(i)) continue;
    // The first wildcard with an equal dimension wins. It may hold concrete indices in this set,
    // since the skeleton empties every index component.
    if ((*dimensions)[k++] == dimension) return int32_t(modifierCount + i);
  }
  return -1;
}

int32_t IndexedBlockAddressSet::CollectWildcardDimensions(const IWildcardLookup* lookup, WildcardTable& table,
                                                          int32_t* sourceComponent, int32_t* targetComponent) const {
  bool found = false;
  if (CollectDimensions(*this, lookup, table, sourceComponent, targetComponent, found) != 0) return -1;
  return found ? 0 : -1;
}

ControlPointAddressSetRef& IndexedBlockAddressSet::ResolveWildcards(ControlPointAddressSetRef& result,
                                                                   const IWildcardLookup* lookup) const {
  // Released first, so that each bare return below hands back null.
  result.ReleaseItem();
  WildcardTable table;
  int32_t s = -1, t = -1;
  bool found = false;
  if (CollectDimensions(*this, lookup, table, &s, &t, found) != 0) return result;

  // Also taken when the skeleton is not in the table: `table` is then empty, no wildcard has a
  // dimension, and the result is a plain copy.
  if (s < 0 || t < 0) {
    // One single mapping per wildcard.
    Ref<IndexedBlockAddressSet> copy = NewCopy(*this);
    if (!copy) return result;
    for (uint32_t i = copy->GetNumComponents(); i-- > 0;) {
      const ControlPointAddress* dimension = table.GetValuePointer(i);
      // The table also lists index components that hold concrete indices; the emptiness test keeps
      // those from being overwritten. A wildcard without dimension, lookup or mapping stays a
      // wildcard.
      if (!copy->IsBlockEmpty(i) || dimension == nullptr || lookup == nullptr) continue;
      const Ref<IndexRangeSet> mapping = lookup->GetSingleMapping(*dimension);
      if (!mapping) continue;
      if (mapping->IsNone()) return result;  // no index of that dimension is valid
      if (CopyIndexRangeSet(*mapping, copy->GetComponents()[i]) != 0) return result;
    }
    result = copy;
    return result;
  }

  const uint32_t source = uint32_t(s), target = uint32_t(t);
  const ControlPointAddress* dimension = table.GetValuePointer(target);
  // `lookup` is not null here, because `t` is set only after a double mapping came from it.
  const Ref<DoubleMapping> mapping = dimension != nullptr ? lookup->GetDoubleMappings(*dimension) : Ref<DoubleMapping>();
  if (!mapping) return result;

  if (IsBlockEmpty(target)) {
    // One piece per entry of the mapping.
    Ref<MultiAddressSet> multi(CreateEmptyAddressSet(kMultiAddressSetTypeCode));
    if (!multi) return result;
    auto it = mapping->MakeIterator(kHashtableIteratorNoRegister);
    const IndexRangeSet* from = nullptr;
    IndexRangeSet* to = nullptr;
    // With source 1-4 and the entries 1-2 to 5, 3-8 to 6 and 9 to 7, this makes two pieces: source
    // 1-2 with target 5, and source 3-4 with target 6. The third entry shares no source index and
    // is skipped.
    while (it.GetNextKeyAndValue(from, to) == 0) {
      // Narrowed on a copy, so the mapping's own key stays as it is.
      IndexRangeSet sources;
      if (CopyIndexRangeSet(*from, sources) != 0) return result;
      if (!IsBlockEmpty(source) && sources.IntersectWith(components_[source]) != 0) return result;
      // An empty set written into a piece would read as a wildcard and widen the piece instead of
      // naming nothing, so such entries are left out.
      if (HoldsNoIndex(sources) || HoldsNoIndex(*to)) continue;
      Ref<IndexedBlockAddressSet> piece = NewCopy(*this);
      if (!piece) return result;
      if (CopyIndexRangeSet(sources, piece->GetComponents()[source]) != 0) return result;
      if (CopyIndexRangeSet(*to, piece->GetComponents()[target]) != 0) return result;
      if (multi->GetSubsets().AppendItem(ControlPointAddressSetRef(piece)) != 0) return result;
    }
    // A single piece is returned without the wrapper. When no entry fits, the result is an empty
    // multi set, not null.
    if (multi->GetSubsets().GetNumItems() == 1) {
      result = multi->GetSubsets()[0];
    } else {
      result = multi;
    }
    return result;
  }

  Ref<IndexedBlockAddressSet> copy = NewCopy(*this);
  if (!copy) return result;
  // The target already has concrete indices and keeps them. When the source has them too, the copy
  // goes out unchanged.
  if (IsBlockEmpty(source)) {
    // The source wildcard stands for every source of the mapping.
    auto it = mapping->MakeIterator(kHashtableIteratorNoRegister);
    for (const IndexRangeSet* from = it.NextKey(); from != nullptr; from = it.NextKey()) {
      if (copy->GetComponents()[source].UnionWith(*from) != 0) return result;
    }
  }
  result = copy;
  return result;
}

int32_t IndexedBlockAddressSet::SplitByNames(Queue<IndexedBlockAddressSet>& out) const {
  bool several = false;
  uint64_t combinations = 1;
  for (uint32_t i = 0; i < components_.GetNumItems(); ++i) {
    const IndexRangeSet& set = components_[i];
    if (!IsNameComponent(set)) continue;
    if (set.GetNumIndices() > 1) several = true;
    uint64_t values = 0;
    for (uint32_t k = 0; k < set.GetNumRanges(); ++k) values += uint32_t(set.GetRanges()[k].GetNumIndices());
    // A name component without values counts as 1, since a 0 would wipe out the product and hide
    // the other factors from the limit.
    combinations *= values > 0 ? values : 1;
    // Checked after every factor, which keeps the product small, and before anything is appended,
    // so a refusal leaves `out` as it was. Name components with 2 and 3 values give 6 sets.
    if (combinations > kMaxIterableAddressSetSize) {
      (void)WriteLogLine(kLogError, "IndexedBlockAddressSet::SplitByNames():  more than %lu sets, refused\n",
                         static_cast<unsigned long>(kMaxIterableAddressSetSize));
      return -1;
    }
  }
  if (!several) return out.AppendItem(*this);
  const uint32_t before = out.GetNumItems();
  if (ExpandNames(components_, 0, IndexedBlockAddressSet(), out) != 0) return -1;
  // Nothing was appended because some name component has no value; the set itself goes out, so
  // success adds at least one entry.
  if (out.GetNumItems() == before) return out.AppendItem(*this);
  return 0;
}

}  // namespace msgkit
