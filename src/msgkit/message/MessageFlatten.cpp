// MessageFlatten.cpp — the flattened form of a Message: writing it, sizing it, reading it.
#include "msgkit/message/Message.h"

#include "msgkit/message/DataArrayDispatchInternal.h"
#include "msgkit/message/MessageFormatInternal.h"
#include "msgkit/message/ReferenceDataArrays.h"
#include "msgkit/util/ByteOrder.h"
#include "msgkit/util/ShortCopy.h"

#include <atomic>
#include <cstring>
#include <utility>

namespace msgkit {

namespace {

using message_internal::kMessageFormatCode;
constexpr uint32_t kHeaderBytes = message_internal::kMessageHeaderBytes;
constexpr uint32_t kRecordFixedBytes = message_internal::kFieldRecordFixedBytes;

std::atomic<uint32_t> maxNestingDepth{kDefaultMaxMessageNestingDepth};
// Messages being read on this thread right now: sub-messages are read recursively.
thread_local uint32_t unflattenDepth = 0;

struct DepthGuard {
  DepthGuard() { ++unflattenDepth; }
  ~DepthGuard() { --unflattenDepth; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
};

}  // namespace

void SetMaxMessageNestingDepth(uint32_t levels) { maxNestingDepth.store(levels); }

uint32_t MaxMessageNestingDepth() { return maxNestingDepth.load(std::memory_order_relaxed); }

namespace {

// The walks below visit each field's array object through a pointer; in a large tree those
// objects are out of the cache, so the next one is fetched while this one is handled.
inline void PrefetchNextArray(const MessageField* field, const MessageField* end) {
  if (field + 1 != end) __builtin_prefetch(field[1].array.GetItem());
}

// Writing does little per field, so one field ahead is too late: most messages have a
// handful of fields, and all their arrays are fetched at once before the first is used.
constexpr uint32_t kPrefetchedArrays = 8;
inline void PrefetchArrays(const MessageField* field, const MessageField* end) {
  for (uint32_t i = 0; i < kPrefetchedArrays && field != end; ++i, ++field) {
    __builtin_prefetch(field->array.GetItem());
  }
}

}  // namespace

namespace {

// Marks a kept size whose message holds sub-messages (the size itself fits 32 bits).
constexpr uint64_t kHasSubMessages = uint64_t(1) << 32;
// Each "MSGG" value is preceded by its size word; the block has no count.
constexpr uint32_t kValueSizeWordBytes = 4;

// The flattened size of the fields, counting only the size word of each sub-message,
// with kHasSubMessages when there are any. *keep is false when a raw value is among
// them: its object may change without the message seeing it.
uint64_t MeasureOwnFields(const MessageFieldTable& fields, bool* keep) {
  uint32_t size = kHeaderBytes;
  bool hasSubMessages = false;
  *keep = true;
  for (const MessageField* field = fields.begin(); field != fields.end(); ++field) {
    PrefetchNextArray(field, fields.end());
    const AbstractDataArray& array = *field->array;
    if (!array.CanFlatten()) continue;
    size += kRecordFixedBytes + field->name.Length() + 1;
    if (field->type == kMessageTypeCode) {
      size += kValueSizeWordBytes * array.GetNumItems();
      hasSubMessages = true;
      continue;
    }
    if (IsRawArrayType(field->type) && array.GetNumItems() > 0) *keep = false;
    size += message_internal::VisitAsArrayClass(field->type, array,
                                                [](const auto& a) { return a.FlattenedSize(); });
  }
  return size | (hasSubMessages ? kHasSubMessages : 0);
}

}  // namespace

// A message keeps the size of its own fields until one of them changes (the table and
// every array in it report each change). Sub-messages may be shared by several parents
// and cannot tell them about a change, so their sizes are always asked again, each
// answered from what that sub-message kept.
uint32_t Message::MeasureFlattenedSize() const {
  uint64_t kept = fields_.KeptFlatSize();
  if (kept == 0) {
    bool keep = false;
    kept = MeasureOwnFields(fields_, &keep);
    if (keep) fields_.KeepFlatSize(kept);
  }
  uint32_t size = uint32_t(kept);
  if ((kept & kHasSubMessages) == 0) return size;
  if (fields_.GetNumItems() == 1) {
    // A sole field holding sub-messages (a result naming one node): its one value is
    // asked without the walk over runs.
    const auto& values = static_cast<const MessageDataArray&>(*fields_.begin()->array).GetItems();
    if (values.GetNumItems() == 1) return size + (values[0] ? *values[0] : *SharedEmptyMessage()).FlattenedSize();
  }
  for (const MessageField* field = fields_.begin(); field != fields_.end(); ++field) {
    if (field->type != kMessageTypeCode) continue;
    const auto& values = static_cast<const MessageDataArray&>(*field->array).GetItems();
    ForEachContiguousRun(values, [&size, &values](const MessageRef* run, uint32_t first, uint32_t count) {
      for (uint32_t i = 0; i < count; ++i) {
        PrefetchMessagesAhead(values, first + i + 1);
        // A null value is written as an empty message.
        size += (run[i] ? *run[i] : *SharedEmptyMessage()).FlattenedSize();
      }
    });
  }
  return size;
}

// The writing walk goes straight along the field array: nothing changes the message
// while it is written.

uint32_t Message::FlattenAndMeasure(uint8_t* buffer) const {
  WriteLittle32(buffer, kMessageFormatCode);
  WriteLittle32(buffer + 4, what);
  uint8_t* out = buffer + kHeaderBytes;
  uint32_t count = 0;
  PrefetchArrays(fields_.begin(), fields_.end());
  for (const MessageField* field = fields_.begin(); field != fields_.end(); ++field) {
    if (field - fields_.begin() >= ptrdiff_t(kPrefetchedArrays)) PrefetchNextArray(field, fields_.end());
    const AbstractDataArray& array = *field->array;
    if (!array.CanFlatten()) continue;  // in-process pointers and tags stay home
    const String* name = &field->name;
    const uint32_t nameSize = name->Length() + 1;
    WriteLittle32(out, nameSize);
    if (nameSize <= 8 && name->AllocatedSize() >= 8) {
      // Most names fit a String's inline eight bytes: one fixed-size move instead of a
      // library call. Bytes past the terminator land where type code and size go next.
      memcpy(out + 4, name->Cstr(), 8);
    } else {
      CopyShortBytes(out + 4, name->Cstr(), nameSize);
    }
    out += 4 + size_t(nameSize);
    WriteLittle32(out, field->type);
    uint8_t* const block = out + 8;
    const uint32_t dataSize = message_internal::VisitAsArrayClass(  // its size follows its block
        field->type, array, [block](const auto& a) { return a.FlattenBlock(block); });
    WriteLittle32(out + 4, dataSize);
    out += 8 + size_t(dataSize);
    ++count;
  }
  WriteLittle32(buffer + 8, count);
  return uint32_t(out - buffer);
}

int32_t Message::Unflatten(const uint8_t* bytes, uint32_t numBytes) {
  // Read over the fields in place: a record of the name and type a slot held refills its
  // array (its values and sub-messages read into), and the fields not read again are
  // emptied at the end, as a pooled message's are.
  const uint32_t previous = fields_.BeginOverwrite();
  const int32_t result = UnflattenOver(bytes, numBytes);
  fields_.EndOverwrite(previous, GetManager());
  return result;
}

int32_t Message::UnflattenOver(const uint8_t* bytes, uint32_t numBytes) {
  if (numBytes < 4 || ReadLittle32(bytes) != kMessageFormatCode || numBytes < 8) return -1;
  what = ReadLittle32(bytes + 4);
  if (numBytes < kHeaderBytes) return -1;
  // Sub-messages are read recursively: bound the depth so hostile nesting cannot
  // exhaust the stack.
  // Like every refusal here it is reported by the result alone; the reader that
  // received the bytes logs the drop.
  // The bound read here, not through the exported call, which is made for each sub-message.
  if (unflattenDepth > maxNestingDepth.load(std::memory_order_relaxed)) return -1;
  DepthGuard depth;
  return UnflattenFields(bytes, numBytes);
}

int32_t Message::UnflattenFields(const uint8_t* bytes, uint32_t numBytes) {
  const uint32_t fieldCount = ReadLittle32(bytes + 8);
  uint32_t position = kHeaderBytes;
  for (uint32_t i = 0; i < fieldCount; ++i) {
    // Every length is compared with what is left, never added to the position first,
    // so no claimed size can wrap around.
    if (numBytes - position < 4) return -1;
    const uint32_t nameSize = ReadLittle32(bytes + position);
    position += 4;
    if (nameSize > numBytes - position) return -1;
    const char* nameText = reinterpret_cast<const char*>(bytes + position);
    position += nameSize;
    if (numBytes - position < 8) return -1;
    const uint32_t type = ReadLittle32(bytes + position);
    const uint32_t dataSize = ReadLittle32(bytes + position + 4);
    position += 8;
    if (dataSize > numBytes - position) return -1;
    AbstractDataArray* array;
    if (MessageField* reused = fields_.ReuseNextSlot(nameText, nameSize, type)) {
      array = reused->array.GetItem();
    } else {
      const uint32_t nameLength = message_internal::RecordNameLength(nameText, nameSize);
      // Hashed only for a table with an index: a small one compares names.
      array = GetOrCreateField(fields_.HashToAdd(nameText, nameLength), nameText, nameLength, type);
    }
    if (array == nullptr) return -1;  // another type under that name, or out of memory
    // Sub-messages come from this message's pool, level by level.
    const uint8_t* const block = bytes + position;
    const int32_t read =
        type == kMessageTypeCode
            ? static_cast<MessageDataArray*>(array)->UnflattenFromPool(block, dataSize, GetPoolOfMessage(*this))
            : (array->CanFlatten() ? message_internal::VisitAsArrayClass(
                                         type, *array,
                                         [block, dataSize](auto& a) { return a.Unflatten(block, dataSize); })
                                   : -1);
    if (read != 0) {
      // Nothing partial stays visible after bad field data.
      fields_.Clear(false);
      return -1;
    }
    position += dataSize;
  }
  return 0;  // bytes after the last record are ignored
}

int32_t Message::CopyFromFlattenable(const Flattenable& source) {
  if (const auto* message = dynamic_cast<const Message*>(&source)) {
    AssignFrom(*message);
    return 0;
  }
  return Flattenable::CopyFromFlattenable(source);
}

}  // namespace msgkit
