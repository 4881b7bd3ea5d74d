// FilterAddressSet.h — a view of the addresses of another set that a filter accepts.
#pragma once

#include "controlpoints/IAddressFilter.h"
#include "controlpoints/IControlPointAddressSet.h"

#include <cstdint>

namespace msgkit {

class AbstractObjectManager;

/// Presents the addresses of a source set that the filter accepts ("csi7"), without
/// copying them; no filter passes everything, no source presents nothing. The sources
/// must not change while the set is used: the count is made once and kept. Flattens as
/// the address list of what it presents and unflattens into a list set with no filter,
/// so peers see an ordinary set. Pooled by the address-set factory once
/// RegisterFilterSetKinds has run. One thread at a time.
class FilterAddressSet : public IControlPointAddressSet {
 public:
  FilterAddressSet() = default;
  FilterAddressSet(const ControlPointAddressSetRef& source, const AddressFilterRef& filter)
      : source_(source), filter_(filter) {}
  FilterAddressSet(const FilterAddressSet&) = delete;
  FilterAddressSet& operator=(const FilterAddressSet&) = delete;

  /// Replaces both sources and forgets the count.
  void SetSources(const ControlPointAddressSetRef& source, const AddressFilterRef& filter);
  [[nodiscard]] const ControlPointAddressSetRef& GetSource() const { return source_; }
  [[nodiscard]] const AddressFilterRef& GetFilter() const { return filter_; }

  /// Without a filter the source's size; with one the addresses an iteration yields
  /// (0 when the source cannot be iterated). Counted once.
  [[nodiscard]] uint32_t GetSize() const override;
  [[nodiscard]] uint64_t GetSize64() const override;
  /// Drops both sources.
  void Clear() override { SetSources(ControlPointAddressSetRef(), AddressFilterRef()); }
  [[nodiscard]] const char* GetTypeName() const override { return "FilterAddressSet"; }
  /// A pooled iterator; one over a source that cannot be iterated yields nothing.
  [[nodiscard]] AddressIteratorRef CreateIteratorImplementation() const override;

  [[nodiscard]] uint32_t TypeCode() const override { return kFilterAddressSetTypeCode; }
  /// The address-list form of the presented addresses.
  [[nodiscard]] uint32_t FlattenedSize() const override { return GetAddressSetFlattenedSize(*this); }
  void Flatten(uint8_t* buffer) const override { (void)FlattenAddressSet(*this, buffer); }
  /// Reads the bytes into a list set from the factory, which becomes the source (no
  /// filter). -1 with the set unchanged when the bytes are refused.
  [[nodiscard]] int32_t Unflatten(const uint8_t* bytes, uint32_t numBytes) override;

 private:
  ControlPointAddressSetRef source_;
  AddressFilterRef filter_;
  // -1 until counted. 64 bits: an unfiltered source may hold more than int32 counts.
  mutable int64_t cachedSize_ = -1;
};

using FilterAddressSetRef = Ref<FilterAddressSet>;

/// Pool makers of the filter kinds; the factories know them from the start.
[[nodiscard]] AbstractObjectManager* MakeFilterAddressSetPool();
[[nodiscard]] AbstractObjectManager* MakeFilterValueSetPool();

/// Names the filter kinds "csi7" and "cvi5" to the address-set and value-set factories
/// again (the factories already know them); 0, or -1 once a factory made their pools.
[[nodiscard]] int32_t RegisterFilterSetKinds();

}  // namespace msgkit
