// AbstractDataArray.h — the interface of a Message field's value array.
#pragma once

#include "msgkit/util/FlatCountable.h"
#include "msgkit/util/RefCount.h"
#include "msgkit/util/String.h"

#include <atomic>
#include <cstdint>

namespace msgkit {

class AbstractDataArray;
class MessageFieldTable;
using AbstractDataArrayRef = Ref<AbstractDataArray>;

/// The ordered values of one Message field, all of one type. A Message reaches its
/// values only through this interface: generic item access by in-memory bytes,
/// cloning, comparison, description and the field's data block on the wire.
/// Held through `Ref`s and taken from its class's pool; one thread at a time.
/// Bad indexes and byte counts of the wrong size return -1 and change nothing.
/// Every change of the items tells the Message holding the array, if any, so that a
/// size it measured before is measured again.
class AbstractDataArray : public FlatCountable {
 public:
  /// Appends a copy of the in-memory item at `item` (a default item when null).
  /// -1 when `numBytes` is not the class's in-memory item size, or out of memory.
  [[nodiscard]] virtual int32_t AppendItemBytes(const void* item, uint32_t numBytes) = 0;
  [[nodiscard]] virtual int32_t RemoveItemAt(uint32_t index) = 0;
  /// As AppendItemBytes, inserting before the first item.
  [[nodiscard]] virtual int32_t PrependItemBytes(const void* item, uint32_t numBytes) = 0;
  /// Removes every item; with `releaseStorage` the item storage is freed too.
  virtual void ClearItems(bool releaseStorage) = 0;
  /// The address of item `index` (for reference arrays, of the reference).
  [[nodiscard]] virtual int32_t GetItemAddress(uint32_t index, const void** out) const = 0;
  /// Overwrites item `index` with a copy of the in-memory item at `item` (not null).
  [[nodiscard]] virtual int32_t ReplaceItemBytes(uint32_t index, const void* item,
                                                 uint32_t numBytes) = 0;
  /// The size of item `index` as the generic interface sees it: the in-memory size for
  /// fixed-size items, the flattened size of a string or referenced object otherwise.
  /// `index` must be below GetNumItems().
  [[nodiscard]] virtual uint32_t GetItemByteSize(uint32_t index) const = 0;
  [[nodiscard]] virtual uint32_t GetNumItems() const = 0;
  [[nodiscard]] virtual bool HasFixedSizeItems() const = 0;
  /// A pooled array of the same class with copies of the items (references shared);
  /// null when none can be had.
  [[nodiscard]] virtual AbstractDataArrayRef CloneArray() const = 0;
  /// False for in-process kinds ("PNTR", "MTAG"): a Message neither writes nor counts them.
  /// A stored flag, not a virtual call: a Message asks it for every field it writes.
  [[nodiscard]] bool CanFlatten() const { return canFlatten_; }
  /// Writes the data block (as Flatten does) and returns its size, in one pass: a Message
  /// writes each record's size after its block instead of measuring it first.
  virtual uint32_t FlattenBlock(uint8_t* buffer) const {
    Flatten(buffer);
    return FlattenedSize();
  }
  /// Appends one text block per item, each line after `indent` spaces.
  virtual void DescribeItems(String& out, bool recurse, uint32_t indent) const = 0;
  /// Item-by-item equality with an array of the same item class, compared from the last
  /// item down over this array's count (`other` must hold at least as many items).
  [[nodiscard]] virtual bool HasSameItems(const AbstractDataArray& other) const = 0;

  /// Same type code and item count, and with `compareItems` the same items.
  [[nodiscard]] bool MatchesArray(const AbstractDataArray& other, bool compareItems) const;

  [[nodiscard]] bool HasFixedSize() const override { return false; }

 protected:
  AbstractDataArray() = default;
  /// Called by the constructors of the in-process kinds, whose values have no
  /// flattened form.
  void MarkInProcessOnly() { canFlatten_ = false; }
  /// Called by every change of the items (before or after it, never skipped on
  /// failure): the holding Message's kept size no longer counts.
  void NoteItemsChanged() {
    if (holderSize_ != nullptr) holderSize_->store(0, std::memory_order_relaxed);
  }

 private:
  friend class MessageFieldTable;  // sets and clears the holder as fields come and go

  // The kept flattened size of the table holding this array, or null outside any table.
  std::atomic<uint64_t>* holderSize_ = nullptr;
  bool canFlatten_ = true;
};

/// The in-memory size of one value of `typeCode` as the generic item operations expect
/// it; 0 for raw codes and codes without an array class of their own.
[[nodiscard]] uint32_t GetTypeItemSize(uint32_t typeCode);
/// Appends `count` spaces.
void AppendIndent(uint32_t count, String& out);
/// Appends the four characters of `code`, most significant first, each byte outside
/// 0x20..0x7E shown as '?'.
void AppendTypeCodeText(uint32_t code, String& out);
/// The same as a new String.
[[nodiscard]] String MakeTypeCodeText(uint32_t code);
/// Appends printf-formatted text of any length (nothing is ever cut off). -1 only when
/// memory runs out (logged).
int32_t AppendFormat(String& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
/// Arrays that held more items than this give their storage back when recycled.
inline constexpr uint32_t kRecycleKeepStorageItems = 100;
/// The pool recycle step of every array class: empties the array, keeping the item
/// storage unless it held more than kRecycleKeepStorageItems items. Called with a final
/// array class, it makes no virtual call.
template <class Array>
void RecycleDataArray(Array& array) {
  array.ClearItems(array.GetNumItems() > kRecycleKeepStorageItems);
}

}  // namespace msgkit
