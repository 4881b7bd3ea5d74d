// FlatMessageView.cpp — a flattened message read in place, checked whole, without building the Message.
#include "msgkit/message/FlatMessageView.h"

#include "msgkit/message/MessageFormatInternal.h"
#include "msgkit/message/ReferenceDataArrays.h"
#include "msgkit/util/ByteOrder.h"
#include "msgkit/util/TypeCodes.h"

#include <cstring>

namespace msgkit {

namespace {

using message_internal::kMessageFormatCode;
using message_internal::kMessageHeaderBytes;
using message_internal::RecordNameLength;

// A message of more fields is read whole: the check compares each name with the ones
// before it.
constexpr uint32_t kMaxViewedFields = 32;

bool IsViewedType(uint32_t type) { return type == kMessageTypeCode || (type != kAnyTypeCode && IsRawArrayType(type)); }

// One field record, as UnflattenFields reads it: its name, type code and block.
struct Record {
  const char* name;
  uint32_t nameLength;
  uint32_t type;
  const uint8_t* block;
  uint32_t size;
};

// The record at `position` of a message of `numBytes` bytes, `position` moved past it;
// false where UnflattenFields refuses (every length is compared with what is left).
bool ReadRecord(const uint8_t* bytes, uint32_t numBytes, uint32_t& position, Record& record) {
  if (numBytes - position < 4) return false;
  const uint32_t nameSize = ReadLittle32(bytes + position);
  position += 4;
  if (nameSize > numBytes - position) return false;
  record.name = reinterpret_cast<const char*>(bytes + position);
  record.nameLength = RecordNameLength(record.name, nameSize);
  position += nameSize;
  if (numBytes - position < 8) return false;
  record.type = ReadLittle32(bytes + position);
  record.size = ReadLittle32(bytes + position + 4);
  position += 8;
  if (record.size > numBytes - position) return false;
  record.block = bytes + position;
  position += record.size;
  return true;
}

// ByteBufferDataArray::ReadValues's rules: a count, then per value its size and bytes;
// bytes after the last value are ignored.
bool IsSoundRawBlock(const uint8_t* block, uint32_t numBytes) {
  if (numBytes < 4) return false;
  const uint32_t count = ReadLittle32(block);
  uint32_t position = 4;
  for (uint32_t i = 0; i < count; ++i) {
    if (numBytes - position < 4) return false;
    const uint32_t size = ReadLittle32(block + position);
    position += 4;
    if (size > numBytes - position) return false;
    position += size;
  }
  return true;
}

bool IsSoundMessage(const uint8_t* bytes, uint32_t numBytes, uint32_t depthLeft);

// MessageDataArray's rules: size words and messages up to the block's end.
bool IsSoundMessageBlock(const uint8_t* block, uint32_t numBytes, uint32_t depthLeft) {
  uint32_t position = 0;
  while (position < numBytes) {
    if (numBytes - position < 4) return false;
    const uint32_t size = ReadLittle32(block + position);
    position += 4;
    if (size > numBytes - position || depthLeft == 0 || !IsSoundMessage(block + position, size, depthLeft - 1)) {
      return false;
    }
    position += size;
  }
  return true;
}

// Equal names, as short as record names are: no library call.
bool SameName(const char* a, const char* b, uint32_t length) {
  for (uint32_t i = 0; i < length; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// Message::UnflattenOver's rules, with `depthLeft` levels allowed below this one; false
// as well for what the view leaves to Unflatten (other field kinds, names met twice or
// empty, many fields).
bool IsSoundMessage(const uint8_t* bytes, uint32_t numBytes, uint32_t depthLeft) {
  if (numBytes < kMessageHeaderBytes || ReadLittle32(bytes) != kMessageFormatCode) return false;
  const uint32_t count = ReadLittle32(bytes + 8);
  if (count > kMaxViewedFields) return false;
  struct Name {
    const char* text;
    uint32_t length;
  } names[kMaxViewedFields];
  uint32_t position = kMessageHeaderBytes;
  Record record;
  for (uint32_t i = 0; i < count; ++i) {
    if (!ReadRecord(bytes, numBytes, position, record) || !IsViewedType(record.type) || record.nameLength == 0) {
      return false;
    }
    // A name met again is one field whose later record replaces the earlier.
    for (uint32_t j = 0; j < i; ++j) {
      if (names[j].length == record.nameLength && SameName(names[j].text, record.name, record.nameLength)) {
        return false;
      }
    }
    names[i] = Name{record.name, record.nameLength};
    const bool sound = record.type == kMessageTypeCode ? IsSoundMessageBlock(record.block, record.size, depthLeft)
                                                       : IsSoundRawBlock(record.block, record.size);
    if (!sound) return false;
  }
  return true;  // bytes after the last record are ignored
}

}  // namespace

bool FlatFieldView::NextMessage(uint32_t& position, FlatMessageView& message) const {
  if (type_ != kMessageTypeCode || position >= size_) return false;
  const uint32_t size = ReadLittle32(block_ + position);
  message.Take(block_ + position + 4, size);
  position += 4 + size;
  return true;
}

bool FlatFieldView::RawValue(uint32_t index, const uint8_t*& bytes, uint32_t& numBytes) const {
  if (type_ == kMessageTypeCode || block_ == nullptr || index >= ReadLittle32(block_)) return false;
  uint32_t position = 4;
  for (uint32_t i = 0;; ++i) {
    const uint32_t size = ReadLittle32(block_ + position);
    if (i == index) {
      bytes = block_ + position + 4;
      numBytes = size;
      return true;
    }
    position += 4 + size;
  }
}

int32_t FlatMessageView::Open(const uint8_t* bytes, uint32_t numBytes) {
  // Unflatten refuses a message more than the limit's levels below the top one.
  if (bytes == nullptr || !IsSoundMessage(bytes, numBytes, MaxMessageNestingDepth())) {
    Take(nullptr, 0);
    return -1;
  }
  Take(bytes, numBytes);
  return 0;
}

void FlatMessageView::Take(const uint8_t* bytes, uint32_t numBytes) {
  bytes_ = bytes;
  size_ = numBytes;
  what_ = bytes != nullptr ? ReadLittle32(bytes + 4) : 0;
}

bool FlatMessageView::FindField(const String& name, uint32_t type, FlatFieldView& field) const {
  if (bytes_ == nullptr) return false;
  const uint32_t count = ReadLittle32(bytes_ + 8);
  uint32_t position = kMessageHeaderBytes;
  Record record;
  for (uint32_t i = 0; i < count && ReadRecord(bytes_, size_, position, record); ++i) {
    if (record.nameLength != name.Length() || memcmp(record.name, name.Cstr(), record.nameLength) != 0) continue;
    if (type != kAnyTypeCode && record.type != type) return false;
    field.type_ = record.type;
    field.block_ = record.block;
    field.size_ = record.size;
    return true;
  }
  return false;
}

int32_t FlatMessageView::ReadInto(Message& message) const {
  if (bytes_ == nullptr) return -1;
  return message.Unflatten(bytes_, size_);
}

}  // namespace msgkit
