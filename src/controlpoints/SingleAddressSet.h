// SingleAddressSet.h — address sets of exactly one address: owning and by reference.
#pragma once

#include "controlpoints/IControlPointAddressSet.h"

#include <cstdint>

namespace msgkit {

/// A set holding one address of its own ("csi6"), the form of requests about one
/// control point. Cleared, it holds the all-zero address. Flattens as the address-list
/// form of its one address. One thread at a time.
class SingleAddressSet : public IControlPointAddressSet {
 public:
  SingleAddressSet() = default;
  explicit SingleAddressSet(const ControlPointAddress& address) : address_(address) {}
  SingleAddressSet(const SingleAddressSet& other) : IControlPointAddressSet(other), address_(other.address_) {}
  SingleAddressSet& operator=(const SingleAddressSet& other) {
    address_ = other.address_;
    return *this;
  }

  [[nodiscard]] const ControlPointAddress& GetAddress() const { return address_; }
  void SetAddress(const ControlPointAddress& address) { address_ = address; }

  [[nodiscard]] uint32_t GetSize() const override { return 1; }
  void Clear() override { address_ = ControlPointAddress(); }
  [[nodiscard]] const char* GetTypeName() const override { return "SingleAddressSet"; }
  [[nodiscard]] AddressIteratorRef CreateIteratorImplementation() const override;

  [[nodiscard]] uint32_t TypeCode() const override { return kSingleAddressSetTypeCode; }
  [[nodiscard]] uint32_t FlattenedSize() const override;
  void Flatten(uint8_t* buffer) const override;
  /// The first decoded address; the all-zero address when there is none (0). Malformed
  /// bytes leave the all-zero address and return -1.
  [[nodiscard]] int32_t Unflatten(const uint8_t* bytes, uint32_t numBytes) override;

 private:
  ControlPointAddress address_;
};

/// A set of one address owned by someone else, which must outlive the set. Archives
/// under "csi6", so it arrives as a SingleAddressSet; it cannot be unflattened.
class SingleReferenceAddressSet : public IControlPointAddressSet {
 public:
  explicit SingleReferenceAddressSet(const ControlPointAddress* address) : address_(address) {}

  [[nodiscard]] const ControlPointAddress* GetAddress() const { return address_; }

  [[nodiscard]] uint32_t GetSize() const override { return 1; }
  void Clear() override {}
  [[nodiscard]] const char* GetTypeName() const override { return "SingleReferenceAddressSet"; }
  [[nodiscard]] AddressIteratorRef CreateIteratorImplementation() const override;

  [[nodiscard]] uint32_t TypeCode() const override { return kSingleAddressSetTypeCode; }
  [[nodiscard]] uint32_t FlattenedSize() const override;
  void Flatten(uint8_t* buffer) const override;
  /// Always -1: the address belongs to someone else.
  [[nodiscard]] int32_t Unflatten(const uint8_t*, uint32_t) override { return -1; }

 private:
  const ControlPointAddress* address_;
};

}  // namespace msgkit
