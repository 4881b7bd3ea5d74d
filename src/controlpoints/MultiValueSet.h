// MultiValueSet.h — a value set that joins other value sets of any kind.
#pragma once

#include "controlpoints/IControlPointValueSet.h"
#include "msgkit/util/Queue.h"

#include <cstdint>

namespace msgkit {

/// A sequence of sub-sets of any kind ("cvi3"), iterated one after the other, each
/// giving exactly as many values as its GetSize says (a list would otherwise repeat its
/// last value for ever). Sub-sets are shared by reference; the owner appends them
/// directly (GetSubsets). An empty reference ends the iteration there and counts 0.
/// Flattened as one record per sub-set: [uint32 size][uint32 type code][its bytes], a
/// table sub-set recorded as "cvi1". Nesting of multi sets read from bytes is limited
/// (64 levels). One thread at a time.
class MultiValueSet : public IControlPointValueSet {
 public:
  /// Multi sets nested deeper than this inside one another are refused by Unflatten.
  static constexpr uint32_t kMaxNestingDepth = 64;

  MultiValueSet() = default;
  MultiValueSet(const MultiValueSet&) = delete;
  MultiValueSet& operator=(const MultiValueSet&) = delete;

  [[nodiscard]] Queue<ControlPointValueSetRef>& GetSubsets() { return subsets_; }
  [[nodiscard]] const Queue<ControlPointValueSetRef>& GetSubsets() const { return subsets_; }

  /// The sum of the sub-sets' sizes; -1 as soon as one cannot tell or the sum passes
  /// 32 bits.
  [[nodiscard]] int32_t GetSize(uint32_t& count) const override;
  [[nodiscard]] const char* GetTypeName() const override { return "MultiValueSet"; }
  void PrintToStream() const override;
  /// Releases every sub-set.
  void Clear() override { subsets_.RemoveAllItems(); }
  /// Passes the word on to every sub-set.
  void SetAllAuxiliaryWords(int32_t word) override;
  [[nodiscard]] ValueIteratorRef CreateIteratorImplementation() const override;
  /// Every sub-set's own check.
  [[nodiscard]] int32_t CheckFlattenedForm() const override;

  [[nodiscard]] uint32_t TypeCode() const override { return kMultiValueSetTypeCode; }
  [[nodiscard]] uint32_t FlattenedSize() const override;
  void Flatten(uint8_t* buffer) const override;
  /// Replaces the sub-sets with those of the records, each made empty by the value-set
  /// factory and unflattened. -1 for a head cut short, a size past the end, an unknown
  /// kind (also "cvi2"), a sub-set that fails, nesting past the limit, or out of memory
  /// (the sub-sets read so far stay).
  [[nodiscard]] int32_t Unflatten(const uint8_t* bytes, uint32_t numBytes) override;

 private:
  Queue<ControlPointValueSetRef> subsets_;
};

}  // namespace msgkit
