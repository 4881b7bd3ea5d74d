// ReferenceDataArrays.cpp — raw, sub-message and tag arrays, and the array for a type code.
#include "msgkit/message/ReferenceDataArrays.h"

#include "msgkit/message/ObjectDataArrays.h"
#include "msgkit/message/PrimitiveDataArrays.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/ShortCopy.h"

#include <cstring>
#include <new>
#include <typeinfo>

namespace msgkit {

namespace {

// A raw value takes at least its size word.
constexpr uint32_t kMinRawValueBytes = 4;
// A description shows this many leading bytes of a raw value.
constexpr uint32_t kDescribedRawBytes = 10;

// The flattened bytes of a raw item: a byte buffer's own bytes, or another object's
// flattened form written into `scratch`. Null for an empty form.
const uint8_t* RawItemBytes(const FlatCountable& item, ByteBufferRef& scratch, uint32_t* size) {
  if (const auto* buffer = dynamic_cast<const ByteBuffer*>(&item)) {
    *size = buffer->GetNumBytes();
    return *size > 0 ? buffer->GetBuffer() : nullptr;
  }
  scratch = FlattenToNewBuffer(item);
  if (!scratch || scratch->GetNumBytes() == 0) {
    *size = 0;
    return nullptr;
  }
  *size = scratch->GetNumBytes();
  return scratch->GetBuffer();
}

}  // namespace

bool DataArrayItemsEqual(const FlatCountableRef& a, const FlatCountableRef& b) {
  if (a.GetItem() == b.GetItem()) return true;
  if (!a || !b) return false;
  const auto* bufferA = dynamic_cast<const ByteBuffer*>(a.GetItem());
  const auto* bufferB = dynamic_cast<const ByteBuffer*>(b.GetItem());
  if (bufferA != nullptr && bufferB != nullptr) return bufferA->HasSameBytes(*bufferB);
  // Other flattenable objects compare by type code and flattened bytes, as they print.
  if (a->TypeCode() != b->TypeCode()) return false;
  ByteBufferRef scratchA;
  ByteBufferRef scratchB;
  uint32_t sizeA = 0;
  uint32_t sizeB = 0;
  const uint8_t* bytesA = RawItemBytes(*a, scratchA, &sizeA);
  const uint8_t* bytesB = RawItemBytes(*b, scratchB, &sizeB);
  return sizeA == sizeB && (sizeA == 0 || memcmp(bytesA, bytesB, sizeA) == 0);
}

bool DataArrayItemsEqual(const MessageRef& a, const MessageRef& b) {
  if (a.GetItem() == b.GetItem()) return true;
  if (!a || !b) return false;
  return a->EqualsMessage(*b);
}

namespace {

// Moves the items into `kept` (made when missing), after emptying what it kept before.
// Keeping only spares the pool: without a queue for them the items simply go.
template <typename Item>
void SetAsideInto(Queue<Item>& items, std::unique_ptr<Queue<Item>>& kept) {
  if (items.IsEmpty()) return;
  if (kept && kept->HasItems()) kept->RemoveAllItems(false);
  if (!kept) kept.reset(new (std::nothrow) Queue<Item>());
  if (!kept) {
    items.RemoveAllItems(false);
    return;
  }
  items.SwapContents(*kept);
}

// A kept message this array may hand out or read into: one nobody else holds, of the
// pool its message takes sub-messages from (a kept tree left as it was is not checked).
bool IsOwnMessage(const MessageRef& item, const ObjectPool<Message>& pool) {
  return item && item->GetRefCount() == 1 &&
         item->GetManager() == static_cast<const AbstractObjectManager*>(&pool);
}

// A kept message handed out for filling: one whose tree was left as it was is refilled
// over its fields in place.
void EmptyForRefill(Message& message) {
  if (message.GetNumFields() == 0) return;
  message.what = 0;
  message.ClearFieldsForRefill();
}

// A value this array may read into or keep: a byte buffer nobody else holds. Other
// flattenable objects and shared buffers are someone's data, never overwritten.
ByteBuffer* OwnByteBuffer(const FlatCountableRef& item) {
  FlatCountable* object = item.GetItem();
  if (object == nullptr || object->GetRefCount() != 1 || typeid(*object) != typeid(ByteBuffer)) return nullptr;
  return static_cast<ByteBuffer*>(object);
}

// Copies a raw value's bytes; most are a few bytes (a value, an address), which take no
// library call. Those are loaded whole before they are stored, and longer ones are moved,
// so the two may overlap, as a buffer flattened onto itself does.
inline void CopyRawBytes(uint8_t* out, const uint8_t* in, uint32_t size) {
  if (size >= 4 && size <= 16) {
    CopyShortBytes(out, in, size);
  } else if (size > 16 && size <= 32) {
    // Two runs of 16 that overlap in the middle.
    uint8_t head[16];
    uint8_t tail[16];
    memcpy(head, in, 16);
    memcpy(tail, in + size - 16, 16);
    memcpy(out, head, 16);
    memcpy(out + size - 16, tail, 16);
  } else if (size > 0) {
    memmove(out, in, size);
  }
}

}  // namespace

uint32_t ByteBufferDataArray::FlattenBlock(uint8_t* buffer) const {
  const uint32_t count = items_.GetNumItems();
  WriteLittle32(buffer, count);
  uint8_t* out = buffer + 4;
  for (uint32_t i = 0; i < count; ++i) {
    // Values lie apart from each other: fetch the next one while this one is written.
    if (i + 1 < count) __builtin_prefetch(items_.GetItemAt(i + 1).GetItem());
    const FlatCountable* item = items_.GetItemAt(i).GetItem();
    uint32_t itemSize = 0;
    if (item == nullptr) {
      // A null value writes its size 0 alone.
    } else if (typeid(*item) == typeid(ByteBuffer)) {
      const auto* raw = static_cast<const ByteBuffer*>(item);
      itemSize = raw->GetNumBytes();
      CopyRawBytes(out + 4, raw->GetBuffer(), itemSize);
    } else {
      itemSize = item->FlattenedSize();
      if (itemSize > 0) item->Flatten(out + 4);
    }
    WriteLittle32(out, itemSize);
    out += 4 + size_t(itemSize);
  }
  return uint32_t(out - buffer);
}

int32_t ByteBufferDataArray::Unflatten(const uint8_t* bytes, uint32_t numBytes) {
  NoteItemsChanged();
  const int32_t result = ReadValues(bytes, numBytes);
  if (result != 0) items_.RemoveAllItems(false);
  return result;
}

int32_t ByteBufferDataArray::ReadValues(const uint8_t* bytes, uint32_t numBytes) {
  if (numBytes < 4) return -1;
  // Buffers set aside become the values to read into, in place.
  if (items_.IsEmpty() && kept_ && kept_->HasItems()) items_.SwapContents(*kept_);
  const uint32_t count = ReadLittle32(bytes);
  uint32_t position = 4;
  // Buffers kept from the last read are read into again, in order; the rest go.
  const uint32_t held = items_.GetNumItems();
  if (count == 0) {
    items_.RemoveAllItems(false);
    return 0;
  }
  // A count the block cannot hold is a lie: refuse it before reserving anything.
  if (count > (numBytes - position) / kMinRawValueBytes) return -1;
  if (items_.GetNumAllocatedItemSlots() < count && items_.EnsureCapacity(count) != 0) return -1;
  for (uint32_t i = 0; i < count; ++i) {
    if (numBytes - position < 4) return -1;
    const uint32_t size = ReadLittle32(bytes + position);
    position += 4;
    if (size > numBytes - position) return -1;
    ByteBuffer* own = i < held ? OwnByteBuffer(items_.GetItemAt(i)) : nullptr;
    if (own != nullptr) {
      if (own->Resize(size, false) != 0) return -1;  // logged by the buffer
      CopyRawBytes(own->GetBuffer(), bytes + position, size);
    } else {
      ByteBufferRef value = ObtainByteBufferFromPool(size, bytes + position);
      if (!value) return -1;  // logged by the pool or the buffer
      if (i < held) {
        items_.GetItemAt(i) = FlatCountableRef(std::move(value));  // whoever else holds the old one keeps it
      } else if (items_.AppendItem(FlatCountableRef(std::move(value))) != 0) {
        return -1;
      }
    }
    position += size;
  }
  while (items_.GetNumItems() > count) (void)items_.DropTailItem();
  return 0;  // bytes after the last value are ignored
}

void ByteBufferDataArray::ClearItems(bool releaseStorage) {
  FlatCountableRefDataArray<FlatCountableRef>::ClearItems(releaseStorage);
  if (kept_) kept_->RemoveAllItems(releaseStorage);
}

void ByteBufferDataArray::SetItemsAside() {
  NoteItemsChanged();
  SetAsideInto(items_, kept_);
}

ByteBuffer* ByteBufferDataArray::StartRefill() {
  NoteItemsChanged();
  ByteBuffer* first = items_.IsEmpty() ? nullptr : OwnByteBuffer(items_.GetItemAt(0));
  if (first == nullptr) {
    SetItemsAside();
    return nullptr;
  }
  if (items_.GetNumItems() > 1) {
    // The rest wait for the next values; the first comes back as this one.
    FlatCountableRef kept;
    (void)items_.RemoveHeadItem(kept);
    SetItemsAside();
    if (items_.AppendItem(std::move(kept)) != 0) return nullptr;  // logged by the queue
  }
  return first;
}

ByteBufferRef ByteBufferDataArray::TakeKeptBuffer() {
  while (kept_ && kept_->HasItems()) {
    FlatCountableRef item;
    (void)kept_->RemoveHeadItem(item);
    if (ByteBuffer* own = OwnByteBuffer(item)) return ByteBufferRef(own);
  }
  return ByteBufferRef();
}

void ByteBufferDataArray::EmptyKeepingOwnBuffers() {
  NoteItemsChanged();
  if (kept_ && kept_->HasItems()) kept_->RemoveAllItems(false);
  const uint32_t count = items_.GetNumItems();
  if (count > kRecycleKeepStorageItems) {
    items_.RemoveAllItems(true);
    return;
  }
  uint32_t kept = 0;
  for (uint32_t i = 0; i < count; ++i) {
    FlatCountableRef& item = items_.GetItemAt(i);
    const ByteBuffer* own = OwnByteBuffer(item);
    // A large block would pin memory in a pooled message, as in the buffer pool.
    if (own == nullptr || own->GetAllocatedSize() > kByteBufferKeepBlockBytes) continue;
    if (kept != i) items_.GetItemAt(kept) = std::move(item);
    ++kept;
  }
  while (items_.GetNumItems() > kept) (void)items_.DropTailItem();
}

void ByteBufferDataArray::DescribeItems(String& out, bool, uint32_t indent) const {
  for (uint32_t i = 0; i < items_.GetNumItems(); ++i) {
    AppendIndent(indent, out);
    AppendFormat(out, "    %lu. ", static_cast<unsigned long>(i));
    const FlatCountableRef& item = items_.GetItemAt(i);
    ByteBufferRef scratch;
    uint32_t size = 0;
    const uint8_t* bytes = item ? RawItemBytes(*item, scratch, &size) : nullptr;
    if (bytes == nullptr) {
      (void)out.AppendChars("[NULL]\n");
      continue;
    }
    AppendFormat(out, "[flattenedSize=%lu] [", static_cast<unsigned long>(size));
    const uint32_t shown = size < kDescribedRawBytes ? size : kDescribedRawBytes;
    for (uint32_t b = 0; b < shown; ++b) AppendFormat(out, b == 0 ? "%02x" : " %02x", bytes[b]);
    (void)out.AppendChars(size > kDescribedRawBytes ? " ...]\n" : "]\n");
  }
}

int32_t MessageDataArray::Unflatten(const uint8_t* bytes, uint32_t numBytes) {
  return UnflattenFromPool(bytes, numBytes, GetMessagePool());
}

int32_t MessageDataArray::UnflattenFromPool(const uint8_t* bytes, uint32_t numBytes, ObjectPool<Message>& pool) {
  NoteItemsChanged();
  // Messages set aside become the values to read into, in place.
  if (items_.IsEmpty() && kept_ && kept_->HasItems()) items_.SwapContents(*kept_);
  const uint32_t held = items_.GetNumItems();
  uint32_t count = 0;
  uint32_t position = 0;
  int32_t result = 0;
  while (position < numBytes) {
    if (numBytes - position < 4) {
      result = -1;
      break;
    }
    const uint32_t size = ReadLittle32(bytes + position);
    position += 4;
    if (size > numBytes - position) {
      result = -1;
      break;
    }
    PrefetchMessagesAhead(items_, count + 1);
    if (count < held && IsOwnMessage(items_.GetItemAt(count), pool)) {
      // Nobody else sees this message: read into it, keeping its table and arrays.
      if (items_.GetItemAt(count)->Unflatten(bytes + position, size) != 0) {
        result = -1;
        break;
      }
    } else {
      MessageRef value = ObtainMessageFromPool(pool);
      if (!value || value->Unflatten(bytes + position, size) != 0) {
        result = -1;
        break;
      }
      if (count < held) {
        items_.GetItemAt(count) = std::move(value);  // a shared value stays as it is
      } else if (items_.AppendItem(std::move(value)) != 0) {
        result = -1;
        break;
      }
    }
    ++count;
    position += size;
  }
  // The values read so far stay, as they were appended one by one.
  while (items_.GetNumItems() > count) (void)items_.DropTailItem();
  return result;
}

void MessageDataArray::ClearItems(bool releaseStorage) {
  FlatCountableRefDataArray<MessageRef>::ClearItems(releaseStorage);
  if (kept_) kept_->RemoveAllItems(releaseStorage);
}

MessageRef MessageDataArray::TakeKeptMessage(const ObjectPool<Message>& pool) {
  MessageRef message;
  while (kept_ && kept_->HasItems()) {
    (void)kept_->RemoveHeadItem(message);
    PrefetchMessagesAhead(*kept_, 0);  // a refill takes the kept ones in turn
    if (IsOwnMessage(message, pool)) {
      EmptyForRefill(*message);
      return message;
    }
  }
  return MessageRef();
}

Message* MessageDataArray::StartRefill(ObjectPool<Message>& pool, uint32_t what) {
  NoteItemsChanged();
  const MessageRef* head = items_.IsEmpty() ? nullptr : &items_.GetItemAt(0);
  if (head == nullptr || !IsOwnMessage(*head, pool)) {
    SetItemsAside();
    return AppendKeptMessage(pool, what);
  }
  if (items_.GetNumItems() > 1) {
    // The rest wait for the next values; the first comes back as this one.
    MessageRef kept;
    (void)items_.RemoveHeadItem(kept);
    SetItemsAside();
    if (items_.AppendItem(std::move(kept)) != 0) return nullptr;  // logged by the queue
  }
  Message* const first = items_.GetItemAt(0).GetItem();
  EmptyForRefill(*first);
  first->what = what;
  return first;
}

Message* MessageDataArray::AppendKeptMessage(ObjectPool<Message>& pool, uint32_t what) {
  MessageRef message = TakeKeptMessage(pool);
  if (!message) message = ObtainMessageFromPool(pool);
  if (!message) return nullptr;  // logged by the pool
  message->what = what;
  Message* const added = message.GetItem();
  NoteItemsChanged();
  if (items_.AppendItem(std::move(message)) != 0) return nullptr;  // logged by the queue
  return added;
}

namespace {

// Sub-messages are kept this many levels deep: emptying them is recursive, while deeper
// ones go back to their pools through the releases, which keep the stack bounded.
constexpr uint32_t kKeptSubMessageLevels = 8;
thread_local uint32_t keptLevel = 0;

}  // namespace

void MessageDataArray::EmptyKeepingOwnMessages(const AbstractObjectManager* manager, bool leaveKeptTrees) {
  NoteItemsChanged();
  // The values are the shape of the next refill; what waited unused since the last one
  // is not.
  if (kept_ && kept_->HasItems()) kept_->RemoveAllItems(false);
  const uint32_t count = items_.GetNumItems();
  if (count > kRecycleKeepStorageItems || keptLevel >= kKeptSubMessageLevels) {
    items_.RemoveAllItems(count > kRecycleKeepStorageItems);
    return;
  }
  ++keptLevel;
  uint32_t kept = 0;
  for (uint32_t i = 0; i < count; ++i) {
    MessageRef& item = items_.GetItemAt(i);
    if (!item || item->GetRefCount() != 1 || item->GetManager() != manager) continue;
    // A kept tree left as it is gets emptied when it is used again. An empty message is
    // still cleared of what its slots kept, so that empty messages nested in one another
    // round after round keep no growing tree.
    if (!leaveKeptTrees || item->GetNumFields() == 0) {
      item->what = 0;
      item->ClearFieldsKeepingSubMessages(true);
    }
    if (kept != i) items_.GetItemAt(kept) = std::move(item);
    ++kept;
  }
  --keptLevel;
  while (items_.GetNumItems() > kept) (void)items_.DropTailItem();
}

void MessageDataArray::MoveItemsAside() { SetAsideInto(items_, kept_); }

void MessageDataArray::DescribeItems(String& out, bool recurse, uint32_t indent) const {
  for (uint32_t i = 0; i < items_.GetNumItems(); ++i) {
    AppendIndent(indent, out);
    AppendFormat(out, "    %lu. ", static_cast<unsigned long>(i));
    const MessageRef& item = items_.GetItemAt(i);
    if (!item) {
      (void)out.AppendChars("[NULL]\n");
      continue;
    }
    (void)out.AppendChars("[what='");
    AppendTypeCodeText(item->what, out);
    AppendFormat(out, "' (%li/0x%lx), flattenedSize=%lu, numFields=%lu]\n",
                 static_cast<long>(static_cast<int32_t>(item->what)),
                 static_cast<unsigned long>(item->what),
                 static_cast<unsigned long>(item->FlattenedSize()),
                 static_cast<unsigned long>(item->GetNumFields()));
    if (recurse) item->DescribeToString(out, recurse, indent + 3);
  }
}

void TagDataArray::DescribeItems(String& out, bool, uint32_t indent) const {
  for (uint32_t i = 0; i < items_.GetNumItems(); ++i) {
    AppendIndent(indent, out);
    AppendFormat(out, "    %lu. %p\n", static_cast<unsigned long>(i),
                 static_cast<const void*>(items_.GetItemAt(i).GetItem()));
  }
}

void MakeDataArrayPools() {
  // A spare message keeps the small byte buffers of its raw fields, which go back to the
  // buffer pool when the spare is deleted at exit: that pool is made first, to go last.
  (void)GetByteBufferPool();
  (void)GetDataArrayPool<BoolDataArray>();
  (void)GetDataArrayPool<Int8DataArray>();
  (void)GetDataArrayPool<Int16DataArray>();
  (void)GetDataArrayPool<Int32DataArray>();
  (void)GetDataArrayPool<Int64DataArray>();
  (void)GetDataArrayPool<FloatDataArray>();
  (void)GetDataArrayPool<DoubleDataArray>();
  (void)GetDataArrayPool<PointerDataArray>();
  (void)GetDataArrayPool<StringDataArray>();
  (void)GetDataArrayPool<PointDataArray>();
  (void)GetDataArrayPool<RectDataArray>();
  (void)GetDataArrayPool<MessageDataArray>();
  (void)GetDataArrayPool<TagDataArray>();
  (void)GetDataArrayPool<ByteBufferDataArray>();
}

AbstractDataArrayRef ObtainDataArrayForType(uint32_t typeCode) {
  switch (typeCode) {
    case kBoolTypeCode: return ObtainDataArray<BoolDataArray, AbstractDataArrayRef>();
    case kInt8TypeCode: return ObtainDataArray<Int8DataArray, AbstractDataArrayRef>();
    case kInt16TypeCode: return ObtainDataArray<Int16DataArray, AbstractDataArrayRef>();
    case kInt32TypeCode: return ObtainDataArray<Int32DataArray, AbstractDataArrayRef>();
    case kInt64TypeCode: return ObtainDataArray<Int64DataArray, AbstractDataArrayRef>();
    case kFloatTypeCode: return ObtainDataArray<FloatDataArray, AbstractDataArrayRef>();
    case kDoubleTypeCode: return ObtainDataArray<DoubleDataArray, AbstractDataArrayRef>();
    case kPointerTypeCode: return ObtainDataArray<PointerDataArray, AbstractDataArrayRef>();
    case kStringTypeCode: return ObtainDataArray<StringDataArray, AbstractDataArrayRef>();
    case kPointTypeCode: return ObtainDataArray<PointDataArray, AbstractDataArrayRef>();
    case kRectTypeCode: return ObtainDataArray<RectDataArray, AbstractDataArrayRef>();
    case kMessageTypeCode: return ObtainDataArray<MessageDataArray, AbstractDataArrayRef>();
    case kTagTypeCode: return ObtainDataArray<TagDataArray, AbstractDataArrayRef>();
    default: {
      ByteBufferDataArray* array = GetDataArrayPool<ByteBufferDataArray>().ObtainObject();
      if (array != nullptr) array->SetTypeCode(typeCode);
      return AbstractDataArrayRef(array);
    }
  }
}

}  // namespace msgkit
