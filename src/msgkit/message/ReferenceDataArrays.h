// ReferenceDataArrays.h — field arrays of shared objects: raw values, sub-messages, tags.
#pragma once

#include "msgkit/message/FixedSizeDataArray.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/ByteOrder.h"
#include "msgkit/util/FlatCountable.h"
#include "msgkit/util/RefCount.h"
#include "msgkit/util/TypeCodes.h"

#include <cstdint>
#include <memory>
#include <type_traits>

namespace msgkit {

/// For a walk that reads, writes or refills the messages of `run` in order and comes to
/// `next` soon: each is reached only through the one before it (object, field slots,
/// their arrays), so the ones ahead are fetched in stages, the object of the one three
/// ahead, the slots of the one two ahead (its object fetched the step before) and the
/// arrays of `next`. A hint only; any index is safe.
inline void PrefetchMessagesAhead(const Queue<MessageRef>& run, uint32_t next) {
  const uint32_t count = run.GetNumItems();
  if (next + 2 < count) __builtin_prefetch(run[next + 2].GetItem());
  if (next + 1 < count && run[next + 1]) run[next + 1]->PrefetchForRelease(0);
  if (next < count && run[next]) run[next]->PrefetchForRelease(1);
}

/// Values that are references to flattenable counted objects. Items are shared, never
/// copied, by clones. Block: an optional count, then per item its flattened size and
/// its flattened form. A null raw value writes the size 0 alone; a null sub-message is
/// written as an empty message, since readers refuse a sub-message of 0 bytes.
template <class R>
class FlatCountableRefDataArray : public FixedSizeDataArray<R> {
 public:
  /// True when the block starts with the item count.
  [[nodiscard]] virtual bool WritesItemCount() const = 0;

  [[nodiscard]] bool HasFixedSizeItems() const override { return false; }
  [[nodiscard]] uint32_t GetItemByteSize(uint32_t index) const override {
    const R& item = this->items_.GetItemAt(index);
    if constexpr (std::is_same_v<R, MessageRef>) {
      return (item ? *item : *SharedEmptyMessage()).FlattenedSize();
    } else {
      return item ? item->FlattenedSize() : 0;
    }
  }
  [[nodiscard]] uint32_t FlattenedSize() const override {
    uint32_t size = WritesItemCount() ? 4 : 0;
    for (uint32_t i = 0; i < this->items_.GetNumItems(); ++i) size += 4 + GetItemByteSize(i);
    return size;
  }
  void Flatten(uint8_t* buffer) const override { (void)FlattenBlock(buffer); }
  uint32_t FlattenBlock(uint8_t* buffer) const override {
    const uint32_t count = this->items_.GetNumItems();
    uint8_t* out = buffer;
    if (WritesItemCount()) {
      WriteLittle32(out, count);
      out += 4;
    }
    for (uint32_t i = 0; i < count; ++i) {
      const R& item = this->items_.GetItemAt(i);
      // Values lie apart from each other: fetch the next ones while this one is written.
      if constexpr (std::is_same_v<R, MessageRef>) {
        PrefetchMessagesAhead(this->items_, i + 1);
      } else if (i + 1 < count) {
        __builtin_prefetch(this->items_.GetItemAt(i + 1).GetItem());
      }
      uint32_t itemSize = 0;
      if constexpr (std::is_same_v<R, MessageRef>) {
        // Sub-messages report their size as they write, so a tree is measured once.
        itemSize = (item ? *item : *SharedEmptyMessage()).FlattenAndMeasure(out + 4);
      } else if (item) {
        itemSize = item->FlattenedSize();
        if (itemSize > 0) item->Flatten(out + 4);
      }
      WriteLittle32(out, itemSize);
      out += 4 + size_t(itemSize);
    }
    return uint32_t(out - buffer);
  }
};

/// Raw values ("RAWT", and any type code without an array class of its own, which the
/// array stores): as a rule byte buffers, but any flattenable counted object may be
/// held. Read values become pooled byte buffers.
class ByteBufferDataArray final
    : public PooledDataArray<ByteBufferDataArray, FlatCountableRefDataArray<FlatCountableRef>> {
 public:
  [[nodiscard]] uint32_t TypeCode() const override { return typeCode_; }
  /// Set by the field's creator; an array fresh from the pool has 0, a recycled one
  /// its last code.
  void SetTypeCode(uint32_t typeCode) { typeCode_ = typeCode; }
  [[nodiscard]] bool WritesItemCount() const override { return true; }
  /// The block's size and its writing, along the values with no call through the array
  /// per value: a message of controls' archives holds a few raw fields each.
  [[nodiscard]] uint32_t FlattenedSize() const override {
    uint32_t size = 4;
    for (uint32_t i = 0; i < items_.GetNumItems(); ++i) {
      const FlatCountable* item = items_.GetItemAt(i).GetItem();
      size += 4 + (item != nullptr ? item->FlattenedSize() : 0);
    }
    return size;
  }
  uint32_t FlattenBlock(uint8_t* buffer) const override;
  /// Refuses a count the block cannot hold and a size past the end; bytes after the
  /// last value are ignored. Byte buffers this array alone holds are read into again.
  [[nodiscard]] int32_t Unflatten(const uint8_t* bytes, uint32_t numBytes) override;
  /// Drops the values others hold, and those that are not small byte buffers, keeping
  /// the rest (their bytes shown by no field) for the next read; past
  /// kRecycleKeepStorageItems values it empties the array as a recycle does. Buffers set
  /// aside that waited unused go.
  void EmptyKeepingOwnBuffers();
  /// Removes every value and drops the buffers set aside as well.
  void ClearItems(bool releaseStorage) override;
  /// The values (buffers kept by EmptyKeepingOwnBuffers) leave the values, in order, for
  /// TakeKeptBuffer and the next read: an emptied field's array becoming a new field's
  /// shows no value.
  void SetItemsAside();
  /// The first buffer set aside, taken out (nobody else holds it); empty when none waits.
  [[nodiscard]] ByteBufferRef TakeKeptBuffer();
  /// For a new field whose values are still the buffers its emptied slot kept: the first
  /// stays as the one value and is returned, to be written; the rest are set aside. Null,
  /// all set aside, when none was kept.
  [[nodiscard]] ByteBuffer* StartRefill();
  void DescribeItems(String& out, bool recurse, uint32_t indent) const override;
  void CopyStoredFieldsTo(ByteBufferDataArray& clone) const { clone.typeCode_ = typeCode_; }

 private:
  // Unflatten's reading; on -1 the caller drops every value.
  [[nodiscard]] int32_t ReadValues(const uint8_t* bytes, uint32_t numBytes);

  uint32_t typeCode_ = 0;
  // Emptied buffers set aside for a refill, in their former order; made at the first and
  // held while the array is pooled.
  std::unique_ptr<Queue<FlatCountableRef>> kept_;
};

/// "MSGG" values: references to sub-messages. The block has no count: values follow
/// each other to its end, each a whole flattened message.
class MessageDataArray final
    : public PooledDataArray<MessageDataArray, FlatCountableRefDataArray<MessageRef>> {
 public:
  [[nodiscard]] uint32_t TypeCode() const override { return kMessageTypeCode; }
  [[nodiscard]] bool WritesItemCount() const override { return false; }
  /// Each value is read into a Message of the process-wide pool; any bad value fails
  /// the block.
  [[nodiscard]] int32_t Unflatten(const uint8_t* bytes, uint32_t numBytes) override;
  /// The same with the values' Messages taken from `pool`.
  /// Values of `pool` this array alone holds are read into again instead (over their
  /// fields, see Message::Unflatten), or, with no values, the messages set aside.
  [[nodiscard]] int32_t UnflattenFromPool(const uint8_t* bytes, uint32_t numBytes, ObjectPool<Message>& pool);
  /// Removes every value and drops the messages set aside as well.
  void ClearItems(bool releaseStorage) override;
  /// Drops the values others hold too and empties the rest (fields and what-code) in
  /// place, keeping them for the next read (the array is then an emptied field's, shown
  /// by no field); past kRecycleKeepStorageItems values it empties the array as a
  /// recycle does. Only messages of `manager` are kept. Messages set aside that waited
  /// unused go. With `leaveKeptTrees` the kept messages that hold fields are not emptied
  /// (see MessageFieldTable::ClearKeepingSubMessages).
  void EmptyKeepingOwnMessages(const AbstractObjectManager* manager, bool leaveKeptTrees = false);
  /// The values (messages kept by EmptyKeepingOwnMessages) leave the values, in order,
  /// for AppendKeptMessage and the next read: an emptied field's array becoming a new
  /// field's shows no value. Inline: most such arrays hold none (every result built in a
  /// pooled message finds its field's emptied array so).
  void SetItemsAside() {
    NoteItemsChanged();
    if (this->items_.HasItems()) MoveItemsAside();
  }
  /// Appends a value of `what` and returns it (the array holds it): the first message set
  /// aside that nobody else holds and `pool` made, emptied, else a new one from `pool`.
  /// Null on out of memory (logged).
  [[nodiscard]] Message* AppendKeptMessage(ObjectPool<Message>& pool, uint32_t what);
  /// The same for a new field whose values are still the messages its emptied slot kept:
  /// the first stays as the one value, the rest are set aside.
  [[nodiscard]] Message* StartRefill(ObjectPool<Message>& pool, uint32_t what);
  [[nodiscard]] uint32_t GetNumKeptMessages() const { return kept_ ? kept_->GetNumItems() : 0; }
  /// Makes `message` (not null) value `index` (below the count). The holder keeps its
  /// flattened size: that counts each sub-message by its size word alone, and asks the
  /// sub-messages for the rest every time.
  void ReplaceValueKeepingHolderSize(uint32_t index, const MessageRef& message) {
    this->items_.GetItemAt(index) = message;
  }
  void DescribeItems(String& out, bool recurse, uint32_t indent) const override;

 private:
  // The first kept message nobody else holds and `pool` made, taken out and emptied; the
  // others before it go. Empty when none waits.
  [[nodiscard]] MessageRef TakeKeptMessage(const ObjectPool<Message>& pool);
  // SetItemsAside for an array that holds values.
  void MoveItemsAside();

  // Emptied messages set aside for a refill, in their former order; made at the first
  // and held while the array is pooled, so refills allocate nothing.
  std::unique_ptr<Queue<MessageRef>> kept_;
};

/// "MTAG" values: references to any counted in-process object, compared by identity.
/// Never flattened: the block is empty and reading one fails.
class TagDataArray final
    : public PooledDataArray<TagDataArray, FixedSizeDataArray<Ref<RefCountable>>> {
 public:
  TagDataArray() { MarkInProcessOnly(); }
  [[nodiscard]] uint32_t TypeCode() const override { return kTagTypeCode; }
  [[nodiscard]] uint32_t FlattenedSize() const override { return 0; }
  void Flatten(uint8_t*) const override {}
  uint32_t FlattenBlock(uint8_t*) const override { return 0; }
  [[nodiscard]] int32_t Unflatten(const uint8_t*, uint32_t) override { return -1; }
  void DescribeItems(String& out, bool recurse, uint32_t indent) const override;
};

/// A field's array as its class, told by the field's type code: every field array comes
/// from ObtainDataArrayForType, so the code names the class. Null for another class.
/// Readers of archived sets ask this per message, and dynamic_cast compares type names.
[[nodiscard]] inline const MessageDataArray* AsMessageDataArray(const AbstractDataArray& array) {
  return array.TypeCode() == kMessageTypeCode ? static_cast<const MessageDataArray*>(&array) : nullptr;
}
namespace message_internal {

// The type codes of the arrays that are not raw, each kept in the slot named by the top
// four bits of its product with kNonRawSlotFactor; an unused slot holds a code of
// another slot, so no code matches it.
inline constexpr uint32_t kNonRawTypeCodes[] = {
    kBoolTypeCode,    kInt8TypeCode,    kInt16TypeCode, kInt32TypeCode, kFloatTypeCode, kInt64TypeCode,  kDoubleTypeCode,
    kPointerTypeCode, kMessageTypeCode, kTagTypeCode,   kPointTypeCode, kRectTypeCode,  kStringTypeCode,
};
inline constexpr uint32_t kNonRawSlotFactor = 0x1b81638fu;
constexpr uint32_t NonRawSlot(uint32_t type) { return uint32_t(type * kNonRawSlotFactor) >> 28; }
struct NonRawTypeSlots {
  uint32_t codes[16] = {};
};
consteval bool NonRawTypeCodesLandApart() {
  bool used[16] = {};
  for (const uint32_t code : kNonRawTypeCodes) {
    if (used[NonRawSlot(code)]) return false;
    used[NonRawSlot(code)] = true;
  }
  return true;
}
static_assert(NonRawTypeCodesLandApart(), "two non-raw type codes share a slot: take another factor");
consteval NonRawTypeSlots MakeNonRawTypeSlots() {
  NonRawTypeSlots slots;
  const uint32_t filler = kNonRawTypeCodes[0];
  for (uint32_t& code : slots.codes) code = filler;
  // The filler's own slot is one of those filled next.
  for (const uint32_t code : kNonRawTypeCodes) slots.codes[NonRawSlot(code)] = code;
  return slots;
}
inline constexpr NonRawTypeSlots kNonRawTypeSlots = MakeNonRawTypeSlots();

}  // namespace message_internal

/// Whether fields of `type` hold raw values: the codes GetTypeItemSize gives no size,
/// told inline by one look-up for the walks that ask it per field.
[[nodiscard]] inline bool IsRawArrayType(uint32_t type) {
  return message_internal::kNonRawTypeSlots.codes[message_internal::NonRawSlot(type)] != type;
}

/// Raw arrays are those whose code has no array class of its own.
[[nodiscard]] inline const ByteBufferDataArray* AsByteBufferDataArray(const AbstractDataArray& array) {
  return IsRawArrayType(array.TypeCode()) ? static_cast<const ByteBufferDataArray*>(&array) : nullptr;
}

/// An empty pooled array for fields of `typeCode` ("RAWT" and unknown codes give a raw
/// array carrying that code); empty when none can be had (logged by the pool).
[[nodiscard]] AbstractDataArrayRef ObtainDataArrayForType(uint32_t typeCode);

/// Makes every array pool, so that a pool made after this call is destroyed before them
/// at exit (the message pool: its spare messages keep emptied arrays).
void MakeDataArrayPools();

}  // namespace msgkit
