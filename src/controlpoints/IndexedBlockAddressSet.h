// IndexedBlockAddressSet.h — an address pattern: one index range set per address component.
#pragma once

#include "controlpoints/BlockAddressSet.h"
#include "controlpoints/IControlPointAddressSet.h"
#include "controlpoints/IndexRangeSet.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/Queue.h"

#include <cstdint>

namespace msgkit {

class IWildcardLookup;

/// The addresses whose component i lies in component set i, for every component set:
/// the product of at most eight index range sets ("csi5"), written as Input 1-8,12 Level.
/// An empty component set is a wildcard: such a set names no concrete address (size 0,
/// yields nothing) until it is resolved. A "None" component holds no value, so the set
/// names nothing either. Components after the last set are 0. Also used
/// as a hash-table key. One thread at a time; building operations return 0, or -1 on
/// out of memory (or a refused merge) with the set possibly changed.
class IndexedBlockAddressSet : public IControlPointAddressSet {
 public:
  static constexpr uint32_t kMaxComponentSets = ControlPointAddress::kNumComponents;

  IndexedBlockAddressSet() = default;
  explicit IndexedBlockAddressSet(const ControlPointAddress& address) { (void)SetFromAddress(address); }
  explicit IndexedBlockAddressSet(const BlockAddressSet& block) { (void)SetFromBlock(block); }
  IndexedBlockAddressSet(const IndexedBlockAddressSet& other)
      : IControlPointAddressSet(other), components_(other.components_) {}
  IndexedBlockAddressSet& operator=(const IndexedBlockAddressSet& other) {
    components_ = other.components_;
    return *this;
  }

  /// The component sets, open to the owner (keep to at most eight).
  [[nodiscard]] Queue<IndexRangeSet>& GetComponents() { return components_; }
  [[nodiscard]] const Queue<IndexRangeSet>& GetComponents() const { return components_; }
  [[nodiscard]] uint32_t GetNumComponents() const { return components_.GetNumItems(); }
  /// `i` is below the component count and component set i holds no range.
  [[nodiscard]] bool IsBlockEmpty(uint32_t i) const;
  [[nodiscard]] uint32_t GetNumWildcardComponents() const;

  [[nodiscard]] bool operator==(const IndexedBlockAddressSet& other) const { return components_ == other.components_; }
  [[nodiscard]] bool operator!=(const IndexedBlockAddressSet& other) const { return !(*this == other); }
  /// Sum over positions i of (i + the component set's hash), wrapping.
  [[nodiscard]] uint32_t HashCode() const;

  /// The product of the component sets' value counts; 0 with a wildcard or without
  /// component sets, and 0 (logged) when the product overflows 32 bits.
  [[nodiscard]] uint32_t GetSize() const override;
  [[nodiscard]] uint64_t GetSize64() const override;
  /// The first address the iterator yields, without making an iterator.
  [[nodiscard]] ControlPointAddress GetFirstAddress() const override;
  /// Writes ToString(true, true) and a line feed to standard output.
  void PrintToStream() const override;
  /// Removes every component set.
  void Clear() override { components_.RemoveAllItems(); }
  [[nodiscard]] const char* GetTypeName() const override { return "IndexedBlockAddressSet"; }
  /// Last component fastest, ranges in list order (repeats included); a range with
  /// last < first yields nothing. Not pooled.
  [[nodiscard]] AddressIteratorRef CreateIteratorImplementation() const override;

  /// The component sets' texts joined by single blanks.
  [[nodiscard]] String ToString(bool emptyAsStar, bool oneBased) const;
  /// One component set per blank-separated token, at most eight; -1 on out of memory.
  [[nodiscard]] int32_t SetFromString(const String& text, bool oneBased);
  /// One single-value set per component up to the last non-zero one.
  [[nodiscard]] int32_t SetFromAddress(const ControlPointAddress& address);
  /// One range per component, between the corners, up to the longer corner's last
  /// non-zero component.
  [[nodiscard]] int32_t SetFromBlock(const BlockAddressSet& block);
  /// Appends one block per combination of one range from each component set (component
  /// 0's outermost). None with a wildcard. -1 on out of memory, or (logged) when more
  /// than 1,048,576 blocks would come out.
  [[nodiscard]] int32_t GetBlockAddressSets(Queue<BlockAddressSet>& out) const;

  /// Every component set holds the address's component (with `emptyMatchesAll`, an
  /// empty one holds all); false for more than eight component sets.
  [[nodiscard]] bool Contains(const ControlPointAddress& address, bool emptyMatchesAll) const;
  /// Some pattern of `patterns` (tried last to first) has, in each of its component
  /// sets, an empty set or the address's component. A pattern without sets matches all.
  [[nodiscard]] static bool IsAddressMatched(const ControlPointAddress& address,
                                             const Queue<IndexedBlockAddressSet>& patterns);
  /// Some pattern (last to first) covers this set component by component: empty, or
  /// containing (`requireContainment`) or intersecting this set's component set.
  [[nodiscard]] bool IsMatchedBy(const Queue<IndexedBlockAddressSet>& patterns, bool requireContainment) const;
  /// By the component sets' smallest starts, component by component.
  [[nodiscard]] bool IsLessThan(const IndexedBlockAddressSet& other, bool ascending) const;

  void MergeOverlappingRanges();
  /// Component-wise intersection; with `wildcardAware` empty sets act as wildcards.
  [[nodiscard]] int32_t IntersectWith(const IndexedBlockAddressSet& other, bool wildcardAware);
  /// Removes other's component set from each component set that differs from it.
  [[nodiscard]] int32_t Subtract(const IndexedBlockAddressSet& other);
  /// Component-wise union (a set of size 0 on either side: the other's sets win).
  [[nodiscard]] int32_t UnionWith(const IndexedBlockAddressSet& other);
  /// Joins each run of neighbouring index components into its first member
  /// (Input 1-2 3 Level → Input 1-3 Level).
  [[nodiscard]] int32_t FoldAdjacentIndexComponents(bool includeWildcards);
  /// Unites other into this set where they differ; 0 when the result holds no more
  /// addresses than both did, else -1 (this set is changed anyway: run it on a copy).
  [[nodiscard]] int32_t Absorb(const IndexedBlockAddressSet& other);
  /// Absorb on a copy, taken over on success; -1 when the component counts differ.
  [[nodiscard]] int32_t AbsorbSet(const IndexedBlockAddressSet& other);
  /// Absorbs one address exactly (padding the shorter side with {0}); -1 when inexact.
  [[nodiscard]] int32_t AbsorbAddress(const ControlPointAddress& address);

  // Names and wildcards. A name component holds a negative value; every other component
  // (wildcards included) is an index component. A leading modifier is a first component
  // whose first range ends below -115 (Analog, WaitTime, FadeTime …).

  /// Copy into `out`: name components first, then index components, each in order.
  [[nodiscard]] int32_t GetNamesFirst(IndexedBlockAddressSet& out) const;
  /// Copy into `out` in display order: a leading modifier alone, then name, index, name,
  /// index … while either kind is left (1-4 Input Level → Input 1-4 Level).
  [[nodiscard]] int32_t GetCanonicalOrder(IndexedBlockAddressSet& out) const;
  /// The pattern this set belongs to: index components emptied, a leading modifier
  /// removed (counted in `*modifierCount`, 0 or 1, when given).
  [[nodiscard]] int32_t GetNameSkeleton(IndexedBlockAddressSet& out, uint32_t* modifierCount = nullptr) const;
  /// The index-dimension table's dimension list for this set's skeleton, or null when
  /// the skeleton is not in the table. Lives as long as the process.
  [[nodiscard]] const Queue<ControlPointAddress>* GetWildcardDimensions() const;
  /// Position in this set (modifier included) of the wildcard counting `dimension`, or -1.
  [[nodiscard]] int32_t GetComponentForDimension(const ControlPointAddress& dimension) const;
  /// Fills `table` (position in this set -> dimension) with the skeleton's wildcards that
  /// have a dimension; the last wildcard whose dimension has a double mapping in
  /// `lookup` becomes `*targetComponent`, the wildcard recorded before it
  /// `*sourceComponent` (both -1 otherwise). -1 when the skeleton is not in the table.
  [[nodiscard]] int32_t CollectWildcardDimensions(const IWildcardLookup* lookup,
                                                  Hashtable<uint32_t, ControlPointAddress>& table,
                                                  int32_t* sourceComponent, int32_t* targetComponent) const;
  /// Replaces wildcards with the indices `lookup` maps their dimensions to: a single
  /// mapping per wildcard, or one piece per entry of a double mapping (a multi set of
  /// several pieces). `result` becomes null when no address can be made (a "None"
  /// mapping, a missing double mapping, out of memory). Returns `result`.
  ControlPointAddressSetRef& ResolveWildcards(ControlPointAddressSetRef& result, const IWildcardLookup* lookup) const;
  /// Appends one set per combination of single name values, in ascending code order
  /// (Input,Output Level → Input Level, Output Level); this set itself when every name
  /// component holds one value. -1 on out of memory, or (logged) when more than
  /// 1,048,576 sets would come out.
  [[nodiscard]] int32_t SplitByNames(Queue<IndexedBlockAddressSet>& out) const;

  [[nodiscard]] uint32_t TypeCode() const override { return kIndexedBlockAddressSetTypeCode; }
  /// uint32 N, then per component set uint32 L = 4 × ranges and the packed ranges.
  [[nodiscard]] uint32_t FlattenedSize() const override;
  void Flatten(uint8_t* buffer) const override;
  /// Fewer than 4 bytes: empty, 0. -1 for more than eight component sets, a record cut
  /// short or a length not a multiple of 4 (the set holds what was read). Ranges with
  /// last < first hold no address and are dropped (one stays in a component that has
  /// no other range).
  [[nodiscard]] int32_t Unflatten(const uint8_t* bytes, uint32_t numBytes) override;

 private:
  Queue<IndexRangeSet> components_;
};

using IndexedBlockAddressSetRef = Ref<IndexedBlockAddressSet>;

}  // namespace msgkit
