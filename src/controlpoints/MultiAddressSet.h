// MultiAddressSet.h — an address set that joins other address sets of any kind.
#pragma once

#include "controlpoints/IControlPointAddressSet.h"
#include "msgkit/util/Queue.h"

#include <cstdint>

namespace msgkit {

/// The union of a sequence of sub-sets of any kind ("csi4"), iterated one after the
/// other. Sub-sets are shared by reference; the owner appends them directly
/// (GetSubsets). An empty reference in the queue ends the iteration there and counts 0.
/// Flattened as one record per sub-set: [uint32 size][uint32 type code][its bytes].
/// Nesting of multi sets read from bytes is limited (64 levels). One thread at a time.
class MultiAddressSet : public IControlPointAddressSet {
 public:
  /// Multi sets nested deeper than this inside one another are refused by Unflatten.
  static constexpr uint32_t kMaxNestingDepth = 64;

  MultiAddressSet() = default;
  MultiAddressSet(const MultiAddressSet&) = delete;
  MultiAddressSet& operator=(const MultiAddressSet&) = delete;

  [[nodiscard]] Queue<ControlPointAddressSetRef>& GetSubsets() { return subsets_; }
  [[nodiscard]] const Queue<ControlPointAddressSetRef>& GetSubsets() const { return subsets_; }

  /// The sum of the sub-sets' sizes; 0 when it does not fit in 32 bits.
  [[nodiscard]] uint32_t GetSize() const override;
  [[nodiscard]] uint64_t GetSize64() const override;
  void PrintToStream() const override;
  /// Releases every sub-set.
  void Clear() override { subsets_.RemoveAllItems(); }
  [[nodiscard]] const char* GetTypeName() const override { return "MultiAddressSet"; }
  [[nodiscard]] AddressIteratorRef CreateIteratorImplementation() const override;

  [[nodiscard]] uint32_t TypeCode() const override { return kMultiAddressSetTypeCode; }
  [[nodiscard]] uint32_t FlattenedSize() const override;
  void Flatten(uint8_t* buffer) const override;
  /// Replaces the sub-sets with those of the records, each restored through the
  /// factory's CreateEmptyAddressSet. -1 for a head cut short, a size past the end, an
  /// unknown kind, a sub-set that fails, nesting past the limit, or out of memory (the
  /// sub-sets read so far stay).
  [[nodiscard]] int32_t Unflatten(const uint8_t* bytes, uint32_t numBytes) override;

 private:
  Queue<ControlPointAddressSetRef> subsets_;
};

}  // namespace msgkit
