// FilterAddressSet.cpp — the filter address set, its pooled iterator, and the factory registration of both filter kinds.
#include "controlpoints/FilterAddressSet.h"

#include "controlpoints/AddressSetFactory.h"
#include "controlpoints/FilterValueSet.h"
#include "controlpoints/ValueSetFactory.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/ObjectPool.h"
#include "msgkit/util/OutOfMemory.h"

#include <limits>

namespace msgkit {

namespace {

/// Steps the source's iterator, skipping what the filter refuses. Pooled (100 kept);
/// a recycled iterator holds no references.
class FilterAddressSetIteratorImplementation final : public IControlPointAddressSetIteratorImplementation {
 public:
  void SetSources(const AddressIteratorRef& sourceIterator, const AddressFilterRef& filter) {
    sourceIterator_ = sourceIterator;
    filter_ = filter;
  }
  [[nodiscard]] AddressIteratorRef Clone() const override;
  // One call may step over many refused addresses. The pointer returned is the source iterator's
  // own, so it stays valid only as long as that iterator keeps it.
  [[nodiscard]] const ControlPointAddress* GetNextAddress() override {
    if (!sourceIterator_) return nullptr;
    for (const ControlPointAddress* next = sourceIterator_->GetNextAddress(); next != nullptr;
         next = sourceIterator_->GetNextAddress()) {
      if (!filter_ || filter_->AcceptsAddress(*next)) return next;
    }
    return nullptr;
  }

 private:
  AddressIteratorRef sourceIterator_;
  AddressFilterRef filter_;
};

// Run by the pool on recycling: without it an idle iterator would keep its source iterator and
// filter alive.
void ResetFilterIterator(FilterAddressSetIteratorImplementation* iterator, void*) {
  iterator->SetSources(AddressIteratorRef(), AddressFilterRef());
}

Ref<FilterAddressSetIteratorImplementation> NewFilterIterator() {
  // One pool serves every filter address set; it is built on the first call.
  static ThreadCachedObjectPool<FilterAddressSetIteratorImplementation> pool(100, &ResetFilterIterator);
  return Ref<FilterAddressSetIteratorImplementation>(pool.ObtainObject());  // null: the pool has logged
}

AddressIteratorRef FilterAddressSetIteratorImplementation::Clone() const {
  Ref<FilterAddressSetIteratorImplementation> copy = NewFilterIterator();
  if (!copy) return AddressIteratorRef();
  AddressIteratorRef sourceCopy;
  if (sourceIterator_) {
    sourceCopy = sourceIterator_->Clone();
    // A copy that silently yielded nothing would pass for an empty set.
    if (!sourceCopy) return AddressIteratorRef();
  }
  // The filter is shared with the original, while the source iterator is a copy of its own, so
  // stepping one does not move the other.
  copy->SetSources(sourceCopy, filter_);
  return copy;
}

template <class T>
AbstractObjectManager* MakeFilterAddressPool() {
  auto* pool = NewObject<AddressObjectPool<T>>();
  if (pool == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  return pool;
}

template <class T>
AbstractObjectManager* MakeFilterValuePool() {
  auto* pool = NewObject<ValueObjectPool<T>>();
  if (pool == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  return pool;
}

}  // namespace

void FilterAddressSet::SetSources(const ControlPointAddressSetRef& source, const AddressFilterRef& filter) {
  source_ = source;
  filter_ = filter;
  // The kept count belongs to the old pair of source and filter; left in place, GetSize64 would go
  // on answering with it.
  cachedSize_ = -1;
}

uint32_t FilterAddressSet::GetSize() const {
  const uint64_t size = GetSize64();
  // A count that does not fit gives 0, not a truncated number: 4294967295 is returned as it is,
  // 4294967296 becomes 0. Only GetSize64 tells that case from an empty set.
  return size > std::numeric_limits<uint32_t>::max() ? 0 : static_cast<uint32_t>(size);
}

uint64_t FilterAddressSet::GetSize64() const {
  if (cachedSize_ >= 0) return static_cast<uint64_t>(cachedSize_);
  if (!filter_) {
    const uint64_t size = source_ ? source_->GetSize64() : 0;
    // Capped at the int64 maximum because negative values mean "not counted": a larger size would
    // turn negative in the cast and never count as kept.
    cachedSize_ = size > uint64_t(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max()
                                                                        : static_cast<int64_t>(size);
    return static_cast<uint64_t>(cachedSize_);
  }
  // Counted with our own iterator, not GetIterator, which asks this very size first.
  int64_t count = 0;
  // With a filter the first call walks the whole source: 10 addresses of which 3 are accepted cost
  // 10 steps and keep 3. Later calls answer from cachedSize_ until SetSources runs.
  AddressIteratorRef iterator = CreateIteratorImplementation();
  if (iterator) {
    while (iterator->GetNextAddress() != nullptr) ++count;
  }
  cachedSize_ = count;
  return static_cast<uint64_t>(count);
}

// Null means the pool gave no iterator. A missing source still gives an iterator, one without
// sources, whose first GetNextAddress returns null.
AddressIteratorRef FilterAddressSet::CreateIteratorImplementation() const {
  Ref<FilterAddressSetIteratorImplementation> iterator = NewFilterIterator();
  if (!iterator) return AddressIteratorRef();
  AddressIteratorRef sourceIterator;
  // A source too large to iterate is refused (logged) by its GetIterator: the view
  // then presents nothing.
  if (source_ && source_->GetIterator(sourceIterator) == 0) iterator->SetSources(sourceIterator, filter_);
  return iterator;
}

// The bytes are read into a fresh list first, so refused bytes leave source, filter and count
// untouched. The old filter is dropped on success, so every address read is presented.
int32_t FilterAddressSet::Unflatten(const uint8_t* bytes, uint32_t numBytes) {
  ControlPointAddressSetRef list = CreateEmptyAddressSet(kListAddressSetTypeCode);
  if (!list || list->Unflatten(bytes, numBytes) != 0) return -1;
  SetSources(list, AddressFilterRef());
  return 0;
}

AbstractObjectManager* MakeFilterAddressSetPool() { return MakeFilterAddressPool<FilterAddressSet>(); }
AbstractObjectManager* MakeFilterValueSetPool() { return MakeFilterValuePool<FilterValueSet>(); }

int32_t RegisterFilterSetKinds() {
  // Both kinds are registered before either status is looked at, so a refusal of the address kind
  // does not keep the value kind from being tried. After -1 one of the two may still have been
  // registered.
  const int32_t addressStatus = GetControlPointAddressSetFactory().RegisterAddressSetKind(
      kFilterAddressSetTypeCode, &MakeFilterAddressSetPool);
  const int32_t valueStatus = GetControlPointValueSetFactory().RegisterValueSetKind(
      kFilterValueSetTypeCode, &MakeFilterValueSetPool);
  return addressStatus == 0 && valueStatus == 0 ? 0 : -1;
}

}  // namespace msgkit
