// TableAddressSet.h — an address set made of the keys of an address-keyed hash table.
#pragma once

#include "controlpoints/IControlPointAddressSet.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/ByteOrder.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/OutOfMemory.h"

#include <cstdint>

namespace msgkit {

/// Iterates the keys of a table in its iteration order. Registered with the table, so
/// it survives removals from it. Plain allocation, not pooled.
template <class T>
class TableAddressSetIteratorImplementation final : public IControlPointAddressSetIteratorImplementation {
 public:
  explicit TableAddressSetIteratorImplementation(const Hashtable<ControlPointAddress, T>& table)
      : iterator_(table.MakeIterator()) {}
  TableAddressSetIteratorImplementation(const TableAddressSetIteratorImplementation& other)
      : IControlPointAddressSetIteratorImplementation(), iterator_(other.iterator_) {}

  [[nodiscard]] AddressIteratorRef Clone() const override {
    auto* copy = NewObject<TableAddressSetIteratorImplementation>(*this);
    if (copy == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
    return AddressIteratorRef(copy);
  }
  [[nodiscard]] const ControlPointAddress* GetNextAddress() override { return iterator_.NextKey(); }

 private:
  HashtableIterator<ControlPointAddress, T> iterator_;
};

/// The addresses that are the keys of a hash table from address to T ("csi3"). The set
/// owns a table, or views another table named at construction, which must outlive it
/// (Clear then leaves that table alone). Unflattening puts each address with the
/// default value. One thread at a time.
template <class T>
class TableAddressSet : public IControlPointAddressSet {
 public:
  using Table = Hashtable<ControlPointAddress, T>;

  TableAddressSet() = default;
  /// Views `table` instead of the set's own.
  explicit TableAddressSet(Table* table) : table_(table != nullptr ? table : &ownTable_) {}
  TableAddressSet(const TableAddressSet&) = delete;
  TableAddressSet& operator=(const TableAddressSet&) = delete;

  /// The table in use: the set's own or the one it views.
  [[nodiscard]] Table& GetTable() { return *table_; }
  [[nodiscard]] const Table& GetTable() const { return *table_; }
  [[nodiscard]] bool IsViewingOtherTable() const { return table_ != &ownTable_; }
  /// The value unflattening stores with each address.
  void SetDefaultValue(const T& value) { defaultValue_ = value; }
  [[nodiscard]] const T& GetDefaultValue() const { return defaultValue_; }

  [[nodiscard]] uint32_t GetSize() const override { return table_->GetNumItems(); }
  void Clear() override { ownTable_.Clear(); }
  [[nodiscard]] const char* GetTypeName() const override { return "TableAddressSet"; }
  [[nodiscard]] AddressIteratorRef CreateIteratorImplementation() const override {
    auto* iterator = NewObject<TableAddressSetIteratorImplementation<T>>(*table_);
    if (iterator == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
    return AddressIteratorRef(iterator);
  }

  [[nodiscard]] uint32_t TypeCode() const override { return kTableAddressSetTypeCode; }
  /// The address-list form, from a walk of the table's order without an iterator: the
  /// table does not change while it is measured or written, and a registered iterator
  /// costs more than a control's one address does.
  [[nodiscard]] uint32_t FlattenedSize() const override {
    uint64_t size = 4;
    for (const auto* entry = table_->GetFirstEntry(); entry != nullptr; entry = entry->GetNextEntry()) {
      size += GetAddressFlattenedSize(entry->GetKey());
    }
    return uint32_t(size);  // at most 17 bytes per address: a table never comes near 4 GB
  }
  void Flatten(uint8_t* buffer) const override {
    uint8_t* p = buffer + 4;
    uint32_t count = 0;
    for (const auto* entry = table_->GetFirstEntry(); entry != nullptr; entry = entry->GetNextEntry()) {
      p += FlattenAddress(entry->GetKey(), p);
      ++count;
    }
    WriteLittle32(buffer, count);
  }
  /// Empties the table in use, then puts every decoded address (a repeat gives one
  /// entry). -1 when the bytes are malformed (the table stays empty) or a put fails.
  [[nodiscard]] int32_t Unflatten(const uint8_t* bytes, uint32_t numBytes) override {
    table_->Clear();
    Queue<ControlPointAddress> decoded;
    if (UnflattenAddressList(decoded, bytes, numBytes) != 0) return -1;
    for (uint32_t i = 0; i < decoded.GetNumItems(); ++i) {
      if (table_->PutValue(decoded[i], defaultValue_) != 0) return -1;
    }
    return 0;
  }

 private:
  Table ownTable_;
  Table* table_ = &ownTable_;
  T defaultValue_{};
};

}  // namespace msgkit
