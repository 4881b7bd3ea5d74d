// FilterValueSet.h — a view of the values of another set whose paired addresses a filter accepts.
#pragma once

#include "controlpoints/IAddressFilter.h"
#include "controlpoints/IControlPointAddressSet.h"
#include "controlpoints/IControlPointValueSet.h"

#include <cstdint>

namespace msgkit {

/// Presents the values of a source value set whose paired addresses (the address set
/// that goes with them, position by position) the filter accepts ("cvi5"); value n it
/// presents pairs with address n of a FilterAddressSet over the same addresses and
/// filter. Without a filter the source values pass unchanged. The sources must not
/// change while the set is used. Flattens as a list value set (-1, -1, values block;
/// a bare list source without addresses or filter as its own bytes) and unflattens into
/// a list set, with no addresses and no filter. Pooled by the
/// value-set factory once RegisterFilterSetKinds has run. One thread at a time.
class FilterValueSet : public IControlPointValueSet {
 public:
  FilterValueSet() = default;
  FilterValueSet(const ControlPointAddressSetRef& addresses, const AddressFilterRef& filter,
                 const ControlPointValueSetRef& values)
      : addresses_(addresses), values_(values), filter_(filter) {}
  FilterValueSet(const FilterValueSet&) = delete;
  FilterValueSet& operator=(const FilterValueSet&) = delete;

  /// Replaces all three sources.
  void SetSources(const ControlPointAddressSetRef& addresses, const AddressFilterRef& filter,
                  const ControlPointValueSetRef& values);
  [[nodiscard]] const ControlPointAddressSetRef& GetAddresses() const { return addresses_; }
  [[nodiscard]] const ControlPointValueSetRef& GetValues() const { return values_; }
  [[nodiscard]] const AddressFilterRef& GetFilter() const { return filter_; }

  /// With a filter: the values an iteration yields (-1 when no iterator can be made).
  /// Without: the paired address set's size, or without one the source values' size
  /// (-1 without source values).
  [[nodiscard]] int32_t GetSize(uint32_t& count) const override;
  [[nodiscard]] const char* GetTypeName() const override { return "FilterValueSet"; }
  /// Drops all three sources.
  void Clear() override { SetSources(ControlPointAddressSetRef(), AddressFilterRef(), ControlPointValueSetRef()); }
  /// Nothing: the values belong to the source set.
  void SetAllAuxiliaryWords(int32_t) override {}
  [[nodiscard]] ValueIteratorRef CreateIteratorImplementation() const override;

  [[nodiscard]] uint32_t TypeCode() const override { return kFilterValueSetTypeCode; }
  [[nodiscard]] uint32_t FlattenedSize() const override;
  void Flatten(uint8_t* buffer) const override;
  /// A bare list source is checked as the list it goes out as, never value by value over
  /// its virtual count (which bytes from outside may set to billions).
  [[nodiscard]] int32_t CheckFlattenedForm() const override;
  /// Reads the bytes into a list value set from the factory, which becomes the source
  /// values (no addresses, no filter). -1 with the set unchanged when they are refused.
  [[nodiscard]] int32_t Unflatten(const uint8_t* bytes, uint32_t numBytes) override;

 private:
  // The source values when they are a list with nothing filtering them, else null.
  [[nodiscard]] const IControlPointValueSet* SourceList() const;

  ControlPointAddressSetRef addresses_;
  ControlPointValueSetRef values_;
  AddressFilterRef filter_;
};

using FilterValueSetRef = Ref<FilterValueSet>;

}  // namespace msgkit
