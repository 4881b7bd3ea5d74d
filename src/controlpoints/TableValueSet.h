// TableValueSet.h — the value set made of the values of a table from address to control-point value.
#pragma once

#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/ControlPointValue.h"
#include "controlpoints/IControlPointValueSet.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/ByteOrder.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/OutOfMemory.h"

#include <cstdint>
#include <type_traits>

namespace msgkit {

/// Walks the values of a table in its iteration order. Registered with the table, so
/// removals during the walk are safe. Plain allocation, not pooled.
template <class K>
class TableValueSetIteratorImplementation final : public IControlPointValueSetIteratorImplementation {
 public:
  explicit TableValueSetIteratorImplementation(const Hashtable<K, ControlPointValue>& table)
      : iterator_(table.MakeIterator()) {}
  TableValueSetIteratorImplementation(const TableValueSetIteratorImplementation& other)
      : IControlPointValueSetIteratorImplementation(), iterator_(other.iterator_) {}

  [[nodiscard]] ValueIteratorRef Clone() const override {
    auto* copy = NewObject<TableValueSetIteratorImplementation>(*this);
    if (copy == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
    return ValueIteratorRef(copy);
  }
  [[nodiscard]] const ControlPointValue* GetNextValue() override { return iterator_.NextValue(); }

 private:
  HashtableIterator<K, ControlPointValue> iterator_;
};

/// The values of a hash table keyed by address ("cvi2"), in table order: what a sender
/// builds when it keeps its values by address. The set owns a table, or views another
/// one named at construction, which must outlive it (Clear then leaves it alone). It is
/// only ever written: its archive says "cvi1", so it arrives as a list, and it refuses
/// to restore or unflatten. One thread at a time.
template <class K = ControlPointAddress>
class TableValueSet : public IControlPointValueSet {
 public:
  using Table = Hashtable<K, ControlPointValue>;

  TableValueSet() = default;
  /// Views `table` instead of the set's own.
  explicit TableValueSet(Table* table) : table_(table != nullptr ? table : &ownTable_) {}
  TableValueSet(const TableValueSet&) = delete;
  TableValueSet& operator=(const TableValueSet&) = delete;

  /// The table presented: the set's own or the one it views.
  [[nodiscard]] Table& GetTable() { return *table_; }
  [[nodiscard]] const Table& GetTable() const { return *table_; }

  [[nodiscard]] int32_t GetSize(uint32_t& count) const override {
    count = table_->GetNumItems();
    return 0;
  }
  [[nodiscard]] const char* GetTypeName() const override { return "TableValueSet"; }
  /// Empties the set's own table; a viewed table is not the set's to clear.
  void Clear() override { ownTable_.Clear(); }
  void SetAllAuxiliaryWords(int32_t word) override {
    auto it = table_->MakeIterator();
    for (ControlPointValue* value = it.NextValue(); value != nullptr; value = it.NextValue()) {
      value->SetAuxiliaryWord(word);
    }
  }
  [[nodiscard]] ValueIteratorRef CreateIteratorImplementation() const override {
    auto* iterator = NewObject<TableValueSetIteratorImplementation<K>>(*table_);
    if (iterator == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
    return ValueIteratorRef(iterator);
  }

  /// The archive of a list: what-code "cvi1".
  [[nodiscard]] int32_t SaveToMessage(Message& archive) const override {
    if (IControlPointValueSet::SaveToMessage(archive) != 0) return -1;
    archive.what = kListValueSetTypeCode;
    return 0;
  }
  [[nodiscard]] int32_t SetFromMessage(const Message&) override { return -1; }

  [[nodiscard]] uint32_t TypeCode() const override { return kTableValueSetTypeCode; }
  /// The list form with both header words -1. Tables keyed by address are walked
  /// directly, without an iterator object; the bytes are the same.
  [[nodiscard]] uint32_t FlattenedSize() const override {
    if constexpr (kKeyedByAddress) return kHeaderBytes + ValueTableFlattenedSize(*table_);
    return kHeaderBytes + ValuesFlattenedSize(*this);
  }
  void Flatten(uint8_t* buffer) const override {
    WriteLittle32(buffer, 0xFFFFFFFFu);
    WriteLittle32(buffer + 4, 0xFFFFFFFFu);
    if constexpr (kKeyedByAddress) {
      (void)FlattenValueTable(*table_, buffer + kHeaderBytes);
    } else {
      (void)FlattenValues(*this, buffer + kHeaderBytes);
    }
  }
  [[nodiscard]] int32_t CheckFlattenedForm() const override {
    if constexpr (kKeyedByAddress) return CheckValueTableBlock(*table_, GetTypeName());
    return IControlPointValueSet::CheckFlattenedForm();
  }
  [[nodiscard]] int32_t Unflatten(const uint8_t*, uint32_t) override { return -1; }

 private:
  static constexpr uint32_t kHeaderBytes = 8;
  static constexpr bool kKeyedByAddress = std::is_same_v<K, ControlPointAddress>;

  Table ownTable_;
  Table* table_ = &ownTable_;
};

}  // namespace msgkit
