// FilterValueSet.cpp — the filter value set and its pooled iterator.
#include "controlpoints/FilterValueSet.h"

#include "controlpoints/ValueSetFactory.h"
#include "msgkit/util/ByteOrder.h"
#include "msgkit/util/ObjectPool.h"

namespace msgkit {

namespace {

/// Walks the paired addresses and the source values side by side, handing out the
/// values whose address the filter accepts. Pooled (100 kept); a recycled iterator
/// holds no references.
class FilterValueSetIteratorImplementation final : public IControlPointValueSetIteratorImplementation {
 public:
  void SetSources(const AddressIteratorRef& addressIterator, const ValueIteratorRef& valueIterator,
                  const AddressFilterRef& filter) {
    addressIterator_ = addressIterator;
    valueIterator_ = valueIterator;
    filter_ = filter;
  }
  [[nodiscard]] ValueIteratorRef Clone() const override;
  [[nodiscard]] const ControlPointValue* GetNextValue() override {
    if (!filter_) {
      if (addressIterator_) (void)addressIterator_->GetNextAddress();  // kept in step only
      return valueIterator_ ? valueIterator_->GetNextValue() : nullptr;
    }
    // The address iteration decides the end: value sets such as lists never end.
    while (addressIterator_) {
      const ControlPointAddress* address = addressIterator_->GetNextAddress();
      if (address == nullptr) return nullptr;
      const ControlPointValue* value = valueIterator_ ? valueIterator_->GetNextValue() : nullptr;
      if (filter_->AcceptsAddress(*address)) return value;
    }
    return nullptr;
  }

 private:
  AddressIteratorRef addressIterator_;
  ValueIteratorRef valueIterator_;
  AddressFilterRef filter_;
};

void ResetFilterValueIterator(FilterValueSetIteratorImplementation* iterator, void*) {
  iterator->SetSources(AddressIteratorRef(), ValueIteratorRef(), AddressFilterRef());
}

Ref<FilterValueSetIteratorImplementation> NewFilterValueIterator() {
  static ThreadCachedObjectPool<FilterValueSetIteratorImplementation> pool(100, &ResetFilterValueIterator);
  return Ref<FilterValueSetIteratorImplementation>(pool.ObtainObject());  // null: the pool has logged
}

ValueIteratorRef FilterValueSetIteratorImplementation::Clone() const {
  Ref<FilterValueSetIteratorImplementation> copy = NewFilterValueIterator();
  if (!copy) return ValueIteratorRef();
  AddressIteratorRef addressCopy;
  ValueIteratorRef valueCopy;
  // A clone that lost a source would quietly yield less than the original.
  if (addressIterator_ && !(addressCopy = addressIterator_->Clone())) return ValueIteratorRef();
  if (valueIterator_ && !(valueCopy = valueIterator_->Clone())) return ValueIteratorRef();
  copy->SetSources(addressCopy, valueCopy, filter_);
  return copy;
}

}  // namespace

void FilterValueSet::SetSources(const ControlPointAddressSetRef& addresses, const AddressFilterRef& filter,
                                const ControlPointValueSetRef& values) {
  addresses_ = addresses;
  filter_ = filter;
  values_ = values;
}

int32_t FilterValueSet::GetSize(uint32_t& count) const {
  if (filter_) {
    // Counted as the iteration presents them, so size and iteration always agree
    // (also without paired addresses, where the iteration presents nothing).
    ValueIteratorRef iterator = CreateIteratorImplementation();
    if (!iterator) return -1;
    uint32_t presented = 0;
    while (iterator->GetNextValue() != nullptr) ++presented;
    count = presented;
    return 0;
  }
  if (addresses_) {
    count = addresses_->GetSize();
    return 0;
  }
  return values_ ? values_->GetSize(count) : -1;
}

ValueIteratorRef FilterValueSet::CreateIteratorImplementation() const {
  Ref<FilterValueSetIteratorImplementation> iterator = NewFilterValueIterator();
  if (!iterator || !values_) return iterator;
  AddressIteratorRef addressIterator;
  ValueIteratorRef valueIterator;
  const bool haveAddresses = !addresses_ || addresses_->GetIterator(addressIterator) == 0;
  if (haveAddresses && values_->GetIterator(valueIterator) == 0) {
    iterator->SetSources(addressIterator, valueIterator, filter_);
  }
  return iterator;
}

const IControlPointValueSet* FilterValueSet::SourceList() const {
  return !addresses_ && !filter_ && values_ && values_->TypeCode() == kListValueSetTypeCode ? values_.GetItem()
                                                                                             : nullptr;
}

uint32_t FilterValueSet::FlattenedSize() const {
  const IControlPointValueSet* list = SourceList();
  return list != nullptr ? list->FlattenedSize() : 8 + ValuesFlattenedSize(*this);
}

void FilterValueSet::Flatten(uint8_t* buffer) const {
  // A bare list source goes out as it is: its repeat start and virtual count would
  // otherwise be expanded into one value per address it covers.
  if (const IControlPointValueSet* list = SourceList()) {
    list->Flatten(buffer);
    return;
  }
  // The list value set's header: no repeat start, no virtual count.
  WriteLittle32(buffer, 0xFFFFFFFFu);
  WriteLittle32(buffer + 4, 0xFFFFFFFFu);
  (void)FlattenValues(*this, buffer + 8);
}

int32_t FilterValueSet::CheckFlattenedForm() const {
  if (const IControlPointValueSet* list = SourceList()) return list->CheckFlattenedForm();
  return IControlPointValueSet::CheckFlattenedForm();
}

int32_t FilterValueSet::Unflatten(const uint8_t* bytes, uint32_t numBytes) {
  ControlPointValueSetRef list = GetControlPointValueSetFactory().GetControlPointValueSetForCode(kListValueSetTypeCode);
  if (!list || list->Unflatten(bytes, numBytes) != 0) return -1;
  SetSources(ControlPointAddressSetRef(), AddressFilterRef(), list);
  return 0;
}

}  // namespace msgkit
