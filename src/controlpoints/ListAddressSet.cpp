// ListAddressSet.cpp — the list set and its pooled iterator.
#include "controlpoints/ListAddressSet.h"

#include "msgkit/util/ByteOrder.h"
#include "msgkit/util/ObjectPool.h"

namespace msgkit {

namespace {

/// Walks the list by position. Pooled (100 kept).
class ListAddressSetIteratorImplementation final : public IControlPointAddressSetIteratorImplementation {
 public:
  // Keeps a plain pointer and no reference, so the set must outlive the iterator.
  void Start(const ListAddressSet* set, uint32_t position) {
    set_ = set;
    position_ = position;
  }
  [[nodiscard]] AddressIteratorRef Clone() const override;
  [[nodiscard]] const ControlPointAddress* GetNextAddress() override {
    // The size is read anew at each step, so addresses appended during the walk are still reached.
    // A null set, as after a reset, ends the walk at once.
    if (set_ == nullptr || position_ >= set_->GetSize()) return nullptr;
    // Points into the set's own queue; use or copy the address before the queue is edited.
    return &set_->GetAddresses()[position_++];
  }

 private:
  const ListAddressSet* set_ = nullptr;
  uint32_t position_ = 0;
};

// Drops the set pointer, so a pooled iterator does not hold on to a set that may be gone.
void ResetListIterator(ListAddressSetIteratorImplementation* iterator, void*) { iterator->Start(nullptr, 0); }

AddressIteratorRef MakeListIterator(const ListAddressSet* set, uint32_t position) {
  static ThreadCachedObjectPool<ListAddressSetIteratorImplementation> pool(100, ResetListIterator);
  Ref<ListAddressSetIteratorImplementation> iterator(pool.ObtainObject());
  if (iterator) iterator->Start(set, position);  // else the pool has logged
  return iterator;
}

// The clone starts at the current position; from there the two advance independently.
AddressIteratorRef ListAddressSetIteratorImplementation::Clone() const { return MakeListIterator(set_, position_); }

}  // namespace

ListAddressSet::ListAddressSet(const ControlPointAddress& a) { (void)addresses_.AppendItem(a); }

ListAddressSet::ListAddressSet(const ControlPointAddress& a, const ControlPointAddress& b) {
  // The inline slots hold both: these appends cannot fail.
  (void)addresses_.AppendItem(a);
  (void)addresses_.AppendItem(b);
}

AddressIteratorRef ListAddressSet::CreateIteratorImplementation() const { return MakeListIterator(this, 0); }

uint32_t ListAddressSet::FlattenedSize() const {
  // Past the iteration limit the shared routine refuses (logged) and writes the count alone.
  if (addresses_.GetNumItems() > kMaxIterableAddressSetSize) return GetAddressSetFlattenedSize(*this);
  // Four bytes for the address count come before the addresses.
  uint32_t size = 4;
  for (uint32_t i = 0; i < addresses_.GetNumItems(); ++i) size += GetAddressFlattenedSize(addresses_[i]);
  return size;
}

void ListAddressSet::Flatten(uint8_t* buffer) const {
  if (addresses_.GetNumItems() > kMaxIterableAddressSetSize) {
    (void)FlattenAddressSet(*this, buffer);
    return;
  }
  WriteLittle32(buffer, addresses_.GetNumItems());
  uint8_t* p = buffer + 4;
  // FlattenAddress returns the bytes it wrote, which places the next address directly behind.
  for (uint32_t i = 0; i < addresses_.GetNumItems(); ++i) p += FlattenAddress(addresses_[i], p);
}

int32_t ListAddressSet::Unflatten(const uint8_t* bytes, uint32_t numBytes) {
  addresses_.RemoveAllItems();
  return UnflattenAddressList(addresses_, bytes, numBytes);
}

}  // namespace msgkit
