// SingleAddressSet.cpp — the one-address sets and their pooled iterator.
#include "controlpoints/SingleAddressSet.h"

#include "msgkit/util/ByteOrder.h"
#include "msgkit/util/ObjectPool.h"

namespace msgkit {

namespace {

/// Yields its address once. Pooled (100 kept).
class SingleAddressSetIteratorImplementation final : public IControlPointAddressSetIteratorImplementation {
 public:
  void SetAddress(const ControlPointAddress* address) { address_ = address; }
  [[nodiscard]] AddressIteratorRef Clone() const override;
  [[nodiscard]] const ControlPointAddress* GetNextAddress() override {
    const ControlPointAddress* next = address_;
    address_ = nullptr;
    return next;
  }

 private:
  const ControlPointAddress* address_ = nullptr;
};

void ResetSingleAddressIterator(SingleAddressSetIteratorImplementation* iterator, void*) { iterator->SetAddress(nullptr); }

ObjectPool<SingleAddressSetIteratorImplementation>& SingleAddressIteratorPool() {
  static ThreadCachedObjectPool<SingleAddressSetIteratorImplementation> pool(100, ResetSingleAddressIterator);
  return pool;
}

AddressIteratorRef MakeSingleIterator(const ControlPointAddress* address) {
  Ref<SingleAddressSetIteratorImplementation> iterator(SingleAddressIteratorPool().ObtainObject());
  if (iterator) iterator->SetAddress(address);  // else the pool has logged
  return iterator;
}

AddressIteratorRef SingleAddressSetIteratorImplementation::Clone() const { return MakeSingleIterator(address_); }

uint32_t OneAddressFormSize(const ControlPointAddress& address) { return 4 + GetAddressFlattenedSize(address); }

void FlattenOneAddress(const ControlPointAddress& address, uint8_t* buffer) {
  WriteLittle32(buffer, 1);
  (void)FlattenAddress(address, buffer + 4);
}

}  // namespace

AddressIteratorRef SingleAddressSet::CreateIteratorImplementation() const { return MakeSingleIterator(&address_); }

uint32_t SingleAddressSet::FlattenedSize() const { return OneAddressFormSize(address_); }

void SingleAddressSet::Flatten(uint8_t* buffer) const { FlattenOneAddress(address_, buffer); }

int32_t SingleAddressSet::Unflatten(const uint8_t* bytes, uint32_t numBytes) {
  Queue<ControlPointAddress> decoded;
  const int32_t status = UnflattenAddressList(decoded, bytes, numBytes);
  address_ = status == 0 && decoded.HasItems() ? decoded[0] : ControlPointAddress();
  // Malformed bytes are refused rather than read as the all-zero address, so a corrupt
  // archive never passes for a request about address 0.
  return status;
}

AddressIteratorRef SingleReferenceAddressSet::CreateIteratorImplementation() const {
  return MakeSingleIterator(address_);
}

uint32_t SingleReferenceAddressSet::FlattenedSize() const { return OneAddressFormSize(*address_); }

void SingleReferenceAddressSet::Flatten(uint8_t* buffer) const { FlattenOneAddress(*address_, buffer); }

}  // namespace msgkit
