// FlatMessageWriter.cpp — a message's flattened form written field by field, without building the Message.
#include "msgkit/message/FlatMessageWriter.h"

#include "msgkit/message/MessageFormatInternal.h"
#include "msgkit/message/ReferenceDataArrays.h"
#include "msgkit/util/ByteOrder.h"
#include "msgkit/util/ShortCopy.h"

#include <algorithm>
#include <cstring>

namespace msgkit {

namespace {

// The least a growth asks for. A writer that starts with no block gets 4096 bytes at its first
// small Reserve, then 8192, 16384 and so on.
constexpr uint32_t kFirstBlockBytes = 4096;

}  // namespace

FlatMessageWriter::FlatMessageWriter(ByteBuffer& out) : out_(out) {
  // The whole block is the writing room; Finish sets the count written.
  out_.SetNumBytesWithinBlock(out_.GetAllocatedSize());
  // Cached so that Reserve's fast path calls nothing on the buffer. Both go stale when out_ is
  // resized, so ReserveGrowing reloads them.
  data_ = out_.GetBuffer();
  room_ = out_.GetAllocatedSize();
}

void FlatMessageWriter::SetFailed() {
  failed_ = true;
  room_ = size_;  // no room: every Reserve takes the slow path, which refuses
}

// Doubles the room, or takes exactly what is wanted when doubling is too little: with 4000 of 4096
// bytes used, a request for 10000 grows to 14000, not 8192. The block may move, so pointers from
// earlier Reserve calls must not be used afterwards.
uint8_t* FlatMessageWriter::ReserveGrowing(uint32_t numBytes) {
  if (failed_) return nullptr;
  // Summed in 64 bits, so a huge request cannot wrap round to a small one.
  const uint64_t wanted = uint64_t(size_) + numBytes;
  uint64_t grown = std::max<uint64_t>(kFirstBlockBytes, uint64_t(room_) * 2);
  if (grown < wanted) grown = wanted;
  if (grown > 0xFFFFFFFFu || out_.Resize(uint32_t(grown), true) != 0) {  // Resize logs a failure
    SetFailed();
    return nullptr;
  }
  data_ = out_.GetBuffer();
  room_ = uint32_t(grown);
  uint8_t* const start = data_ + size_;
  size_ = uint32_t(wanted);
  return start;
}

void FlatMessageWriter::BeginMessage(uint32_t what) {
  uint32_t sizeWord = kNoSizeWord;
  uint32_t reserved = message_internal::kMessageHeaderBytes;
  if (depth_ == 0) {
    if (topEnded_ || size_ != 0) SetFailed();  // one top message
  } else {
    Part* field = OpenFieldFor(true);
    if (field == nullptr) return;
    ++field->count;
    sizeWord = size_;
    reserved += 4;
  }
  // SetFailed leaves no room, so the Reserve below returns null and parts_ is never indexed past
  // its end.
  if (depth_ == kMaxDepth) SetFailed();
  uint8_t* out = Reserve(reserved);
  if (out == nullptr) return;
  if (sizeWord != kNoSizeWord) out += 4;
  WriteLittle32(out, message_internal::kMessageFormatCode);
  WriteLittle32(out + 4, what);
  // Positions are kept as offsets, not pointers, because a later growth may move the block. A
  // nested message whose size word is at 100 has its format code at 104, its what at 108 and its
  // count at 112.
  parts_[depth_++] = Part{sizeWord, uint32_t(out + 8 - data_), 0, 0};
  fieldCount_ = 0;
}

void FlatMessageWriter::EndMessage() {
  Part* message = depth_ > 0 ? &parts_[depth_ - 1] : nullptr;
  if (failed_ || message == nullptr || message->type != 0) {
    SetFailed();
    return;
  }
  WriteLittle32(data_ + message->countWord, message->count);
  fieldCount_ = message->count;
  if (message->sizeWord != kNoSizeWord) {
    // The size leaves out its own word: begun at 100 and ended at 150, the message is 46 bytes.
    WriteLittle32(data_ + message->sizeWord, size_ - message->sizeWord - 4);
  } else {
    topEnded_ = true;
  }
  --depth_;
  // Back in a field of messages: its message's count is the one asked for.
  if (depth_ >= 2) fieldCount_ = parts_[depth_ - 2].count;
}

bool FlatMessageWriter::IsRawFieldType(uint32_t type) { return type != kAnyTypeCode && IsRawArrayType(type); }

uint8_t* FlatMessageWriter::WriteRecordHead(uint8_t* out, const String& name, uint32_t type) {
  const uint32_t nameSize = name.Length() + 1;
  WriteLittle32(out, nameSize);
  // The move always fills out + 4 to out + 11. Even an empty name's record takes 13 bytes up to
  // the end of its data size word, so this stays within the reserved room, but the type and size
  // must be written after it.
  if (nameSize <= 8 && name.AllocatedSize() >= 8) {
    // A name in a String's inline eight bytes: one fixed move, as Flatten does; the
    // bytes past the terminator land where the type code and size go next.
    memcpy(out + 4, name.Cstr(), 8);
  } else {
    CopyShortBytes(out + 4, name.Cstr(), nameSize);  // with its terminator
  }
  out += 4 + nameSize;
  WriteLittle32(out, type);
  return out + 4;
}

void FlatMessageWriter::WriteOneValueBlock(uint8_t* out, const Flattenable& value, uint32_t itemSize) {
  WriteLittle32(out, 1);
  WriteLittle32(out + 4, itemSize);
  if (itemSize > 0) value.Flatten(out + 8);
}

void FlatMessageWriter::BeginField(const String& name, uint32_t type) {
  Part* message = depth_ > 0 ? &parts_[depth_ - 1] : nullptr;
  const bool raw = type != kMessageTypeCode;
  if (message == nullptr || message->type != 0 || depth_ == kMaxDepth || (raw && !IsRawFieldType(type))) {
    SetFailed();
    return;
  }
  // A raw field's data starts with a value count, hence 4 more bytes; a field of sub-messages has
  // none.
  uint8_t* out = Reserve(message_internal::kFieldRecordFixedBytes + name.Length() + 1 + (raw ? 4 : 0));
  if (out == nullptr) return;
  fieldCount_ = ++message->count;
  // For a record at 12 named "ab", the name size is at 12, the name at 16, the type at 19, the
  // data size at 23 and a raw count at 27.
  const uint32_t sizeWord = uint32_t(WriteRecordHead(out, name, type) - data_);
  parts_[depth_++] = Part{sizeWord, raw ? sizeWord + 4 : kNoSizeWord, 0, type};
}

void FlatMessageWriter::AppendOneValueField(const String& name, uint32_t type, const Flattenable& value) {
  Part* message = depth_ > 0 ? &parts_[depth_ - 1] : nullptr;
  if (message == nullptr || message->type != 0 || !IsRawFieldType(type)) {
    SetFailed();
    return;
  }
  const uint32_t itemSize = value.FlattenedSize();
  const uint32_t blockSize = 8 + itemSize;  // the count, the value's size and bytes
  uint8_t* out = Reserve(message_internal::kFieldRecordFixedBytes + name.Length() + 1 + blockSize);
  if (out == nullptr) return;
  fieldCount_ = ++message->count;
  out = WriteRecordHead(out, name, type);
  WriteLittle32(out, blockSize);
  WriteOneValueBlock(out + 4, value, itemSize);
}

// Pushes no Part, since each size is known beforehand. fieldCount_ is left alone: it already holds
// the enclosing message's count, which EndMessage would restore.
void FlatMessageWriter::AppendOneValueMessage(uint32_t what, const String& name, uint32_t type,
                                              const Flattenable& value) {
  Part* field = OpenFieldFor(true);
  if (field == nullptr) return;
  if (!IsRawFieldType(type)) {
    SetFailed();
    return;
  }
  const uint32_t itemSize = value.FlattenedSize();
  const uint32_t blockSize = 8 + itemSize;
  // With the name "ab" and a 4-byte value this is 12 + 12 + 3 + 12 = 39 bytes, the leading size
  // word not included.
  const uint32_t messageSize =
      message_internal::kMessageHeaderBytes + message_internal::kFieldRecordFixedBytes + name.Length() + 1 + blockSize;
  uint8_t* out = Reserve(4 + messageSize);
  if (out == nullptr) return;
  ++field->count;
  WriteLittle32(out, messageSize);
  WriteLittle32(out + 4, message_internal::kMessageFormatCode);
  WriteLittle32(out + 8, what);
  WriteLittle32(out + 12, 1);
  out = WriteRecordHead(out + 16, name, type);
  WriteLittle32(out, blockSize);
  WriteOneValueBlock(out + 4, value, itemSize);
}

void FlatMessageWriter::EndField() {
  Part* field = depth_ > 0 ? &parts_[depth_ - 1] : nullptr;
  if (failed_ || field == nullptr || field->type == 0) {
    SetFailed();
    return;
  }
  if (field->countWord != kNoSizeWord) WriteLittle32(data_ + field->countWord, field->count);
  // The count word is part of the data size, so a raw field ended without values has size 4 and
  // count 0.
  WriteLittle32(data_ + field->sizeWord, size_ - field->sizeWord - 4);
  --depth_;
}

void FlatMessageWriter::AppendRaw(const Flattenable& value) {
  Part* field = OpenFieldFor(false);
  if (field == nullptr) return;
  const uint32_t itemSize = value.FlattenedSize();
  uint8_t* out = Reserve(4 + itemSize);
  if (out == nullptr) return;
  ++field->count;
  WriteLittle32(out, itemSize);
  if (itemSize > 0) value.Flatten(out + 4);
}

void FlatMessageWriter::AppendMessage(const Message& message) {
  if (depth_ == 0) {
    if (topEnded_ || size_ != 0) SetFailed();  // one top message
    uint8_t* out = Reserve(message.FlattenedSize());
    if (out == nullptr) return;
    message.Flatten(out);
    topEnded_ = true;
    // Read back from the count word just written, after the format code and the what.
    fieldCount_ = ReadLittle32(out + 8);  // the fields that flatten
    return;
  }
  Part* field = OpenFieldFor(true);
  if (field == nullptr) return;
  const uint32_t itemSize = message.FlattenedSize();
  uint8_t* out = Reserve(4 + itemSize);
  if (out == nullptr) return;
  ++field->count;
  WriteLittle32(out, itemSize);
  message.Flatten(out + 4);
}

// Also fails when no message was ever begun. A failure is final, because nothing resets failed_.
int32_t FlatMessageWriter::Finish() {
  if (failed_ || depth_ != 0 || !topEnded_) {
    SetFailed();
    out_.SetNumBytesWithinBlock(0);  // no half-written bytes are taken for a message
    return -1;
  }
  out_.SetNumBytesWithinBlock(size_);
  return 0;
}

}  // namespace msgkit
