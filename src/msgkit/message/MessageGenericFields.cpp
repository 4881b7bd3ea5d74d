// MessageGenericFields.cpp — Message values by type code: raw bytes, shared objects, copies.
#include "msgkit/message/Message.h"

#include "msgkit/message/ObjectDataArrays.h"
#include "msgkit/message/ReferenceDataArrays.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/OutOfMemory.h"

#include <cstring>
#include <utility>

namespace msgkit {

namespace {

constexpr const char* kMessageSourceText = "..\\..\\msgkit\\message\\Message";
constexpr int32_t kAddRawValueSourceLine = 1542;
constexpr int32_t kReplaceRawValueSourceLine = 1956;

// True for codes held by a raw array: every code without an array class of its own.
bool IsRawTypeCode(uint32_t type) {
  return type != kAnyTypeCode && IsRawArrayType(type);
}

// A text of at most `numBytes` bytes, ending at the first zero byte: the caller's
// block is never read past its end, whether or not it holds a terminator.
String TextFrom(const void* data, uint32_t numBytes) {
  return String(static_cast<const char*>(data), numBytes);
}

// A pooled copy of an object's flattened bytes; empty when none can be had.
FlatCountableRef FlattenedCopy(const Flattenable& object) {
  ByteBufferRef buffer(GetByteBufferPool().ObtainObject());  // the pool logs a failure
  if (!buffer || buffer->CopyFromFlattenable(object) != 0) return FlatCountableRef();
  return FlatCountableRef(buffer);
}

}  // namespace

int32_t Message::AddReferenceItem(const String& name, const FlatCountableRef& object,
                                  uint32_t type, bool prepend) {
  if (!object) return -1;
  if (type == kMessageTypeCode) {
    auto* message = dynamic_cast<Message*>(object.GetItem());
    if (message == nullptr) return -1;
    return AddReference(name, kMessageTypeCode, MessageRef(message, object.IsCounting()), prepend);
  }
  // A reference never goes into an array of plain values, strings, points or tags,
  // where its bytes would be taken for an item of another class.
  if (!IsRawTypeCode(type)) return -1;
  return AddValue(name, type, &object, sizeof(object), prepend);
}

int32_t Message::AddFlatReference(const String& name, const FlatCountableRef& object,
                                  bool prepend) {
  if (!object) return -1;
  const uint32_t type = object->TypeCode();
  if (type == kStringTypeCode) return -1;
  return AddReferenceItem(name, object, type, prepend);
}

int32_t Message::AddFlattenedCopy(const String& name, const Flattenable& object, uint32_t type,
                                  bool prepend) {
  if (!IsRawTypeCode(type)) return -1;
  bool created = false;
  AbstractDataArray* array = GetOrCreateRefillArray(name, type, &created);
  if (array == nullptr) return -1;
  auto& raw = static_cast<ByteBufferDataArray&>(*array);
  // A buffer the emptied field kept is written again: a message refilled in its shape
  // takes none from the pool. The first stays in place as the new field's value.
  if (created) {
    if (ByteBuffer* first = raw.StartRefill()) return first->CopyFromFlattenable(object) == 0 ? 0 : -1;
  }
  ByteBufferRef buffer = raw.TakeKeptBuffer();
  if (!buffer) buffer = ByteBufferRef(GetByteBufferPool().ObtainObject());  // the pool logs a failure
  if (!buffer || buffer->CopyFromFlattenable(object) != 0) return -1;
  return raw.AddItem(FlatCountableRef(std::move(buffer)), prepend);
}

int32_t Message::AddFlattened(const String& name, const Flattenable& object, bool prepend) {
  const uint32_t type = object.TypeCode();
  switch (type) {
    case kStringTypeCode: {
      const auto* text = dynamic_cast<const String*>(&object);
      return text ? AddValue(name, type, text, sizeof(String), prepend) : -1;
    }
    case kMessageTypeCode: {
      const auto* message = dynamic_cast<const Message*>(&object);
      return message ? AddMessageCopy(name, *message, prepend) : -1;
    }
    // Points and rectangles go into their own arrays, as their Overwrite forms do.
    case kPointTypeCode: {
      const auto* point = dynamic_cast<const Point*>(&object);
      return point ? AddValue(name, type, point, sizeof(Point), prepend) : -1;
    }
    case kRectTypeCode: {
      const auto* rect = dynamic_cast<const Rect*>(&object);
      return rect ? AddValue(name, type, rect, sizeof(Rect), prepend) : -1;
    }
    default:
      return AddFlattenedCopy(name, object, type, prepend);
  }
}

int32_t Message::AppendTypedData(const String& name, const void* data, uint32_t numBytes,
                                 uint32_t type, bool prepend) {
  if (numBytes == 0) return -1;
  if (type == kStringTypeCode) {
    const String text = TextFrom(data, numBytes);
    return AddValue(name, type, &text, sizeof(text), prepend);
  }
  const bool raw = IsRawTypeCode(type);
  const uint32_t itemSize = raw ? numBytes : GetTypeItemSize(type);
  if (itemSize == 0 || numBytes % itemSize != 0) return -1;
  AbstractDataArray* array = GetOrCreateArray(name, type);
  if (array == nullptr) return -1;
  if (raw) {
    const FlatCountableRef value(ObtainByteBufferFromPool(numBytes, static_cast<const uint8_t*>(data)));
    if (!value) {
      LogOutOfMemory(kMessageSourceText, kAddRawValueSourceLine);
      return -1;
    }
    return prepend ? array->PrependItemBytes(&value, sizeof(value))
                   : array->AppendItemBytes(&value, sizeof(value));
  }
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (uint32_t i = 0; i < numBytes / itemSize; ++i) {
    const void* item = bytes != nullptr ? bytes + size_t(i) * itemSize : nullptr;
    const int32_t result = prepend ? array->PrependItemBytes(item, itemSize)
                                   : array->AppendItemBytes(item, itemSize);
    if (result != 0) return -1;  // values added before stay
  }
  return 0;
}

int32_t Message::ReadFlatReference(const String& name, uint32_t index, FlatCountableRef& out) const {
  const AbstractDataArray* array = LookupFieldArray(name, kAnyTypeCode);
  if (array == nullptr || index >= array->GetNumItems()) return -1;
  if (const auto* messages = AsMessageDataArray(*array)) {
    out = FlatCountableRef(messages->ItemAt(index));
    return 0;
  }
  if (const auto* raws = AsByteBufferDataArray(*array)) {
    out = raws->ItemAt(index);
    return 0;
  }
  return -1;
}

int32_t Message::ReadFlatObject(const String& name, uint32_t index, Flattenable& destination) const {
  const AbstractDataArray* array = LookupFieldArray(name, kAnyTypeCode);
  if (array == nullptr || index >= array->GetNumItems()) return -1;
  const uint32_t type = array->TypeCode();
  if (!destination.TakesTypeCode(type)) return -1;
  // Told by type code first: most objects read so are raw values or sub-messages, and a
  // failed dynamic_cast walks the whole class tree.
  if (const auto* messages = AsMessageDataArray(*array)) {
    const MessageRef& message = messages->ItemAt(index);
    return message ? message->CopyTo(destination) : -1;
  }
  if (const auto* raws = AsByteBufferDataArray(*array)) {
    const FlatCountableRef& item = raws->ItemAt(index);
    return item ? item->CopyTo(destination) : -1;
  }
  if (const auto* strings = dynamic_cast<const StringDataArray*>(array)) {
    return strings->ItemAt(index).CopyTo(destination);
  }
  // Points and rectangles are handed over in their flattened form, not as objects.
  if (const auto* points = dynamic_cast<const PointDataArray*>(array)) {
    return points->ItemAt(index).CopyTo(destination);
  }
  if (const auto* rects = dynamic_cast<const RectDataArray*>(array)) {
    return rects->ItemAt(index).CopyTo(destination);
  }
  if (type == kTagTypeCode) return -1;  // tags are in-process objects without bytes
  const void* item;
  if (array->GetItemAddress(index, &item) != 0) return -1;
  return destination.Unflatten(static_cast<const uint8_t*>(item), array->GetItemByteSize(index));
}

int32_t Message::LocateItemData(const String& name, uint32_t type, uint32_t index,
                                const void*& data, uint32_t* size) const {
  const AbstractDataArray* array = LookupFieldArray(name, type);
  if (array == nullptr) return -1;
  const uint32_t fieldType = array->TypeCode();  // "ANYT": the field's own type decides
  const void* item;
  if (array->GetItemAddress(index, &item) != 0) return -1;
  if (fieldType == kStringTypeCode) {
    const auto* text = static_cast<const String*>(item);
    data = text->Cstr();
    if (size != nullptr) *size = text->FlattenedSize();
    return 0;
  }
  const uint32_t itemSize = GetTypeItemSize(fieldType);
  if (itemSize != 0) {
    data = item;
    if (size != nullptr) *size = itemSize;
    return 0;
  }
  const auto* buffer = dynamic_cast<const ByteBuffer*>(static_cast<const FlatCountableRef*>(item)->GetItem());
  if (buffer == nullptr || buffer->GetNumBytes() == 0) return -1;
  data = buffer->GetBuffer();
  if (size != nullptr) *size = buffer->GetNumBytes();
  return 0;
}

int32_t Message::OverwriteFlatReference(bool okayToAdd, const String& name, uint32_t index,
                                        const FlatCountableRef& object) {
  if (!object) return -1;
  const uint32_t type = object->TypeCode();
  AbstractDataArray* array = LookupFieldArray(name, type);
  if (okayToAdd && (array == nullptr || index >= array->GetNumItems())) {
    return AddFlatReference(name, object, false);
  }
  if (type == kMessageTypeCode) {
    auto* message = dynamic_cast<Message*>(object.GetItem());
    if (message == nullptr) return -1;
    return OverwriteMessage(okayToAdd, name, index, MessageRef(message, object.IsCounting()));
  }
  if (!IsRawTypeCode(type) || array == nullptr) return -1;
  return array->ReplaceItemBytes(index, &object, sizeof(object));
}

int32_t Message::OverwriteFlattened(bool okayToAdd, const String& name, uint32_t index,
                                    const Flattenable& object) {
  const uint32_t type = object.TypeCode();
  switch (type) {
    case kPointTypeCode: {
      const auto* point = dynamic_cast<const Point*>(&object);
      return point ? OverwritePoint(okayToAdd, name, index, *point) : -1;
    }
    case kStringTypeCode: {
      const auto* text = dynamic_cast<const String*>(&object);
      return text ? OverwriteString(okayToAdd, name, index, *text) : -1;
    }
    case kMessageTypeCode: {
      const auto* message = dynamic_cast<const Message*>(&object);
      return message ? OverwriteMessageCopy(okayToAdd, name, index, *message) : -1;
    }
    case kRectTypeCode: {
      const auto* rect = dynamic_cast<const Rect*>(&object);
      return rect ? OverwriteRect(okayToAdd, name, index, *rect) : -1;
    }
    default:
      break;
  }
  if (!IsRawTypeCode(type)) return -1;
  AbstractDataArray* array = LookupFieldArray(name, type);
  const bool adding = okayToAdd && (array == nullptr || index >= array->GetNumItems());
  if (!adding && array == nullptr) return -1;
  const FlatCountableRef copy = FlattenedCopy(object);
  if (!copy) return -1;
  if (adding) return AddReferenceItem(name, copy, type, false);
  return array->ReplaceItemBytes(index, &copy, sizeof(copy));
}

int32_t Message::OverwriteTypedItem(bool okayToAdd, const String& name, uint32_t index,
                                    const void* data, uint32_t numBytes, uint32_t type) {
  AbstractDataArray* array = LookupFieldArray(name, type);
  if (okayToAdd && (array == nullptr || index >= array->GetNumItems())) {
    return AppendTypedData(name, data, numBytes, type, false);
  }
  if (array == nullptr || data == nullptr) return -1;
  // Text and raw values come as bytes, as AppendTypedData takes them: a caller's
  // bytes are never taken for a String object or a reference.
  if (type == kStringTypeCode) {
    const String text = TextFrom(data, numBytes);
    return array->ReplaceItemBytes(index, &text, sizeof(text));
  }
  if (IsRawTypeCode(type)) return OverwriteTypedData(false, name, type, index, data, numBytes);
  return array->ReplaceItemBytes(index, data, numBytes);
}

int32_t Message::OverwriteTypedData(bool okayToAdd, const String& name, uint32_t type,
                                    uint32_t index, const void* data, uint32_t numBytes) {
  if (type == kStringTypeCode) {
    return OverwriteString(okayToAdd, name, index, TextFrom(data, numBytes));
  }
  AbstractDataArray* array = LookupFieldArray(name, type);
  if (okayToAdd && (array == nullptr || index >= array->GetNumItems())) {
    return AppendTypedData(name, data, numBytes, type, false);
  }
  if (array == nullptr) return -1;
  const bool raw = IsRawTypeCode(type);
  if (raw && numBytes == 0) return -1;
  const uint32_t itemSize = raw ? numBytes : GetTypeItemSize(type);
  if (itemSize == 0 || numBytes % itemSize != 0) return -1;
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (uint32_t i = 0; i < numBytes / itemSize; ++i) {
    // 64-bit so that an index near the top cannot wrap round to the first values.
    if (uint64_t(index) + i >= array->GetNumItems()) return -1;
    int32_t result;
    if (raw) {
      const FlatCountableRef value(ObtainByteBufferFromPool(numBytes, bytes));
      if (!value) {
        LogOutOfMemory(kMessageSourceText, kReplaceRawValueSourceLine);
        return -1;
      }
      result = array->ReplaceItemBytes(index + i, &value, sizeof(value));
    } else {
      if (bytes == nullptr) return -1;
      result = array->ReplaceItemBytes(index + i, bytes + size_t(i) * itemSize, itemSize);
    }
    if (result != 0) return -1;  // replacements made before stay
  }
  return 0;
}

}  // namespace msgkit
