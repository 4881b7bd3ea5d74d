// ListAddressSet.h — an address set that is an explicit list of addresses.
#pragma once

#include "controlpoints/IControlPointAddressSet.h"
#include "msgkit/util/Queue.h"

#include <cstdint>

namespace msgkit {

/// Addresses one by one in a queue ("csi1"), in the owner's order; the owner edits the
/// queue directly (GetAddresses). Flattens in the address-list form; unflattening
/// replaces the contents. One thread at a time.
class ListAddressSet : public IControlPointAddressSet {
 public:
  ListAddressSet() = default;
  /// Empty; `initialSize` is the least number of slots the queue's first growth takes.
  explicit ListAddressSet(uint32_t initialSize) : addresses_(initialSize) {}
  /// Holding `a` (out of memory leaves the set empty, logged).
  explicit ListAddressSet(const ControlPointAddress& a);
  /// Holding `a`, then `b`.
  ListAddressSet(const ControlPointAddress& a, const ControlPointAddress& b);
  ListAddressSet(const ListAddressSet& other) : IControlPointAddressSet(other), addresses_(other.addresses_) {}
  ListAddressSet& operator=(const ListAddressSet& other) {
    addresses_ = other.addresses_;
    return *this;
  }

  [[nodiscard]] Queue<ControlPointAddress>& GetAddresses() { return addresses_; }
  [[nodiscard]] const Queue<ControlPointAddress>& GetAddresses() const { return addresses_; }

  [[nodiscard]] uint32_t GetSize() const override { return addresses_.GetNumItems(); }
  void Clear() override { addresses_.RemoveAllItems(); }
  [[nodiscard]] const char* GetTypeName() const override { return "ListAddressSet"; }
  [[nodiscard]] AddressIteratorRef CreateIteratorImplementation() const override;

  [[nodiscard]] uint32_t TypeCode() const override { return kListAddressSetTypeCode; }
  /// The address-list form, written straight from the queue.
  [[nodiscard]] uint32_t FlattenedSize() const override;
  void Flatten(uint8_t* buffer) const override;
  /// Empties the queue, then reads the address-list form into it; -1 for malformed
  /// bytes (the queue holds what was read).
  [[nodiscard]] int32_t Unflatten(const uint8_t* bytes, uint32_t numBytes) override;

 private:
  Queue<ControlPointAddress> addresses_;
};

}  // namespace msgkit
