// PointerTableAddressSet.h — an address-set view over a table whose keys point at addresses.
#pragma once

#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/IControlPointAddressSet.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/OutOfMemory.h"

#include <cstdint>

namespace msgkit {

/// Key of a table that holds addresses by pointer (usually into the record that owns
/// the address): hashed and compared by the pointed-to address, so no address is
/// copied. The address must outlive the entry.
struct ControlPointAddressPointer {
  const ControlPointAddress* address = nullptr;

  [[nodiscard]] uint32_t HashCode() const { return address->HashCode(); }
  [[nodiscard]] bool operator==(const ControlPointAddressPointer& other) const {
    return *address == *other.address;
  }
};

/// Walks the keys of a pointer table in table order. Registered with the table, so it
/// survives removals made while it walks. Plain allocation, not pooled.
template <class V>
class PointerTableAddressSetIteratorImplementation final : public IControlPointAddressSetIteratorImplementation {
 public:
  explicit PointerTableAddressSetIteratorImplementation(const Hashtable<ControlPointAddressPointer, V>& table)
      : iterator_(table.MakeIterator()) {}
  PointerTableAddressSetIteratorImplementation(const PointerTableAddressSetIteratorImplementation& other)
      : IControlPointAddressSetIteratorImplementation(), iterator_(other.iterator_) {}

  /// A copy at the same position, or null (logged) when it cannot be allocated.
  [[nodiscard]] AddressIteratorRef Clone() const override {
    auto* copy = NewObject<PointerTableAddressSetIteratorImplementation>(*this);
    if (copy == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
    return AddressIteratorRef(copy);
  }
  [[nodiscard]] const ControlPointAddress* GetNextAddress() override {
    const ControlPointAddressPointer* key = iterator_.NextKey();
    return key != nullptr ? key->address : nullptr;
  }

 private:
  HashtableIterator<ControlPointAddressPointer, V> iterator_;
};

/// The pointed-to addresses of a table keyed by `ControlPointAddressPointer`, in table
/// order ("csi3"), without copying them. A view: it holds a plain pointer to the table
/// and lives on the stack of one call, so a gateway can pass its own tables down the
/// chain. Whoever receives it must copy what it keeps, never take a reference to it.
/// Flattens in the generic address-list form (and so travels as a list); it cannot be
/// restored from bytes or an archive (-1).
template <class V>
class PointerTableAddressSet final : public IControlPointAddressSet {
 public:
  using Table = Hashtable<ControlPointAddressPointer, V>;

  explicit PointerTableAddressSet(const Table& table) : table_(&table) {}
  PointerTableAddressSet(const PointerTableAddressSet&) = delete;
  PointerTableAddressSet& operator=(const PointerTableAddressSet&) = delete;

  [[nodiscard]] uint32_t GetSize() const override { return table_->GetNumItems(); }
  /// A view never changes the table it reads.
  void Clear() override {}
  [[nodiscard]] const char* GetTypeName() const override { return "PointerTableAddressSet"; }
  [[nodiscard]] AddressIteratorRef CreateIteratorImplementation() const override {
    auto* iterator = NewObject<PointerTableAddressSetIteratorImplementation<V>>(*table_);
    if (iterator == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
    return AddressIteratorRef(iterator);
  }
  [[nodiscard]] int32_t SetFromMessage(const Message&) override { return -1; }

  [[nodiscard]] uint32_t TypeCode() const override { return kTableAddressSetTypeCode; }
  [[nodiscard]] uint32_t FlattenedSize() const override { return GetAddressSetFlattenedSize(*this); }
  void Flatten(uint8_t* buffer) const override { (void)FlattenAddressSet(*this, buffer); }
  [[nodiscard]] int32_t Unflatten(const uint8_t*, uint32_t) override { return -1; }

 private:
  const Table* table_;
};

}  // namespace msgkit
