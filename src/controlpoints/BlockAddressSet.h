// BlockAddressSet.h — every address between two corners, and growing, merging, compacting and splitting blocks.
#pragma once

#include "controlpoints/IControlPointAddressSet.h"
#include "msgkit/util/Queue.h"

#include <cstdint>

namespace msgkit {

class ControlPointValue;

/// Every address whose component i lies between corner 0's and corner 1's component i,
/// for all eight components, either corner holding the larger value ("csi2"). The value
/// tag points at a value owned elsewhere; code that groups equal values into blocks sets
/// it, and compaction compares it; it is never archived. Factory block sets come from a
/// pool that keeps them unchanged on return. One thread at a time.
class BlockAddressSet : public IControlPointAddressSet {
 public:
  BlockAddressSet() = default;
  /// Corners copied as given, not reordered.
  BlockAddressSet(const ControlPointAddress& corner0, const ControlPointAddress& corner1)
      : corner0_(corner0), corner1_(corner1) {}
  /// The block of one address.
  explicit BlockAddressSet(const ControlPointAddress& address) : corner0_(address), corner1_(address) {}
  /// Copies both corners, not the value tag.
  BlockAddressSet(const BlockAddressSet& other)
      : IControlPointAddressSet(other), corner0_(other.corner0_), corner1_(other.corner1_) {}
  /// Copies both corners and the value tag.
  BlockAddressSet& operator=(const BlockAddressSet& other);

  [[nodiscard]] const ControlPointAddress& GetCorner0() const { return corner0_; }
  [[nodiscard]] const ControlPointAddress& GetCorner1() const { return corner1_; }
  void SetCorners(const ControlPointAddress& corner0, const ControlPointAddress& corner1) {
    corner0_ = corner0;
    corner1_ = corner1;
  }
  [[nodiscard]] const ControlPointValue* GetValueTag() const { return valueTag_; }
  void SetValueTag(const ControlPointValue* value) { valueTag_ = value; }

  /// The product of the component spans; 0 when it does not fit in 32 bits.
  [[nodiscard]] uint32_t GetSize() const override;
  /// The product of the component spans, saturating at UINT64_MAX.
  [[nodiscard]] uint64_t GetSize64() const override;
  /// Both corners become all zero (flags and value tag stay).
  void Clear() override;
  [[nodiscard]] const char* GetTypeName() const override { return "BlockAddressSet"; }
  void PrintToStream() const override;
  [[nodiscard]] AddressIteratorRef CreateIteratorImplementation() const override;

  /// Each component range grows to hold the other's too; corner 0 becomes the minimum.
  void ExpandToInclude(const BlockAddressSet& other);
  /// The ranges overlap in all eight components.
  [[nodiscard]] bool Intersects(const BlockAddressSet& other) const;
  /// The block shrinks to the overlap (corner 0 the minimum): 0. -1 (unchanged) when
  /// the blocks do not overlap.
  [[nodiscard]] int32_t IntersectWith(const BlockAddressSet& other);
  /// Becomes the bounding block of both when the two fill it exactly: 0. With
  /// `orderedOnly` the other block must also lie after this one in the first component
  /// in which they differ. -1 (unchanged) otherwise, also for an overflowing size.
  [[nodiscard]] int32_t MergeWith(const BlockAddressSet& other, bool orderedOnly);

  [[nodiscard]] uint32_t TypeCode() const override { return kBlockAddressSetTypeCode; }
  /// The address-list form of corner 0 alone when the corners are equal, else of both.
  [[nodiscard]] uint32_t FlattenedSize() const override;
  void Flatten(uint8_t* buffer) const override;
  /// Corners from the first two decoded addresses (one: both; none: all zero); further
  /// addresses are ignored. -1 (block unchanged) for malformed bytes.
  [[nodiscard]] int32_t Unflatten(const uint8_t* bytes, uint32_t numBytes) override;

 private:
  ControlPointAddress corner0_;
  ControlPointAddress corner1_;
  const ControlPointValue* valueTag_ = nullptr;
};

using BlockAddressSetRef = Ref<BlockAddressSet>;

namespace internal {
using BlockValuesEqual = bool (*)(const ControlPointValue* a, const ControlPointValue* b);
[[nodiscard]] int32_t CompactBlockQueue(Queue<BlockAddressSetRef>& source,
                                        Queue<BlockAddressSetRef>& destination, bool sameValueOnly,
                                        bool orderedOnly, BlockValuesEqual valuesEqual);
}  // namespace internal

/// Appends to `destination` blocks naming the same addresses as `source` with fewer
/// blocks: sorts `source` (CompareWithinKind of corner 0), merges each block into the
/// one before it when MergeWith allows, then merges within runs of one name prefix
/// until nothing merges. With `sameValueOnly` only blocks of the same value merge (by
/// tag pointer first, then by equal values). Merged blocks are changed in place (they
/// are shared with `source`). -1 on out of memory.
template <class V = ControlPointValue>
[[nodiscard]] int32_t CompactBlockQueue(Queue<BlockAddressSetRef>& source, Queue<BlockAddressSetRef>& destination,
                                        bool sameValueOnly, bool orderedOnly) {
  return internal::CompactBlockQueue(source, destination, sameValueOnly, orderedOnly,
                                     [](const ControlPointValue* a, const ControlPointValue* b) {
                                       if (a == b) return true;
                                       if (a == nullptr || b == nullptr) return false;
                                       return *static_cast<const V*>(a) == *static_cast<const V*>(b);
                                     });
}

/// Cuts `block` into blocks that each have one name prefix in both corners, one per
/// address of the block's name-prefix part, and makes them the contents of `out`
/// (whatever it held). A block with one name prefix is appended as a copy instead.
/// -1 when the corners' prefix lengths differ, the prefix part is too large to iterate,
/// or on out of memory.
[[nodiscard]] int32_t SplitBlockByNamePrefix(const BlockAddressSet& block, Queue<BlockAddressSet>& out);

}  // namespace msgkit
