// MessageFieldTable.cpp — storage, look-up and removal of a Message's fields.
#include "msgkit/message/MessageFieldTable.h"

#include "msgkit/message/DataArrayDispatchInternal.h"
#include "msgkit/message/Message.h"
#include "msgkit/message/ReferenceDataArrays.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/OutOfMemory.h"
#include "msgkit/util/PrimeNumbers.h"
#include "msgkit/util/ShortCopy.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <utility>

namespace msgkit {

namespace {

// The first array holds as many fields as a fresh hash table did, and it grows the same
// way, so pooled messages keep arrays of the sizes the per-thread block cache holds.
constexpr uint32_t kInitialCapacity = 7;
// Emptied arrays kept for reuse per table: enough for the messages read again and again,
// while a pooled message that once held thousands of fields keeps no more than this.
constexpr uint32_t kMaxSpareArrays = 32;

// Index slots for a field array of `capacity`: none while a row scan is cheaper, else a
// power of two at least twice the capacity, so probes stay short.
uint32_t IndexSlotsFor(uint32_t capacity) {
  if (capacity <= MessageFieldTable::kLinearSearchFields) return 0;
  return std::bit_ceil(capacity * 2);
}

size_t BlockBytes(uint32_t capacity) {
  return sizeof(MessageField) * size_t(capacity) + sizeof(uint32_t) * size_t(IndexSlotsFor(capacity));
}

// Value kinds whose arrays hold no references and no storage of their own besides the
// items: an emptied slot may keep them until it is used again. Strings qualify while
// they are short (see StringDataArray::HoldsShortTextsOnly).
inline bool HoldsNumbersOnly(uint32_t type) {
  return IsNumberTypeCode(type) || type == kPointTypeCode || type == kRectTypeCode;
}

inline bool HasName(const MessageField& field, uint32_t hash, const char* text, uint32_t length) {
  if (field.name.Length() != length) return false;
  if (field.hash != hash && field.hash != MessageFieldTable::kUnknownHash && hash != MessageFieldTable::kUnknownHash) {
    return false;
  }
  const char* stored = field.name.Cstr();
  if (length > 16) return memcmp(stored, text, length) == 0;
  // Most names are this short: equal lengths (and hashes, where known) nearly always mean
  // equal names, and a library call would cost more than the comparison.
  for (uint32_t i = 0; i < length; ++i) {
    if (stored[i] != text[i]) return false;
  }
  return true;
}

// Field-name hashes are small for short names: spread them before taking the top bits.
uint32_t FirstSlot(uint32_t hash, uint32_t slots) {
  return uint32_t((uint64_t(hash) * 0x9E3779B97F4A7C15ull) >> 32) & (slots - 1);
}

}  // namespace

MessageFieldTable::~MessageFieldTable() {
  DetachIterators();
  ReleaseFields();
}

int32_t MessageFieldTable::IndexOf(uint32_t hash, const char* text, uint32_t length) const {
  if (!MayHoldNameLength(length)) return -1;
  if (index_ == nullptr) {
    for (uint32_t i = 0; i < count_; ++i) {
      if (HasName(fields_[i], hash, text, length)) return int32_t(i);
    }
    return -1;
  }
  if (hash == kUnknownHash) hash = CalculateStringHash(text, length);
  for (uint32_t slot = FirstSlot(hash, indexSlots_);; slot = (slot + 1) & (indexSlots_ - 1)) {
    const uint32_t stored = index_[slot];
    if (stored == 0) return -1;
    if (HasName(fields_[stored - 1], hash, text, length)) return int32_t(stored - 1);
  }
}

MessageField* MessageFieldTable::Append(uint32_t hash, const String& name,
                                        AbstractDataArrayRef&& array) {
  return AppendField(hash, name, std::move(array));
}

MessageField* MessageFieldTable::Append(uint32_t hash, String&& name, AbstractDataArrayRef&& array) {
  return AppendField(hash, std::move(name), std::move(array));
}

MessageField* MessageFieldTable::AppendNew(uint32_t hash, const char* text, uint32_t length,
                                           uint32_t type, bool keepKeptValues) {
  if (count_ == capacity_ && Grow() != 0) return nullptr;
  MessageField& field = fields_[count_];
  // A message refilled with fields of the same types finds their emptied arrays waiting
  // (one read over in place may be held elsewhere too).
  if (!field.array || field.type != type || field.array->GetRefCount() != 1) {
    AbstractDataArrayRef array = ObtainDataArrayForType(type);
    if (!array) return nullptr;  // logged by the pool
    Unhold(field.array);
    Hold(*array);
    field.array = std::move(array);
    field.type = type;
  } else if (keepKeptValues && (type == kMessageTypeCode || IsRawArrayType(type))) {
    // The caller takes the kept values over.
  } else if (type == kMessageTypeCode) {
    // Sub-messages an emptied slot kept wait for Message::AppendKeptMessage, shown by no value.
    static_cast<MessageDataArray&>(*field.array).SetItemsAside();
  } else if (IsRawArrayType(type)) {
    // So do raw buffers, for the flattened copies added next (Message::AddFlattenedCopy).
    static_cast<ByteBufferDataArray&>(*field.array).SetItemsAside();
  } else if (field.array->GetNumItems() != 0) {
    // Numbers and buffers an emptied slot kept for a refill are not the new field's values.
    message_internal::VisitAsArrayClass(type, *field.array, [](auto& array) { RecycleDataArray(array); });
  }
  // The slot may still hold the name it had before the table was cleared.
  if (!HasName(field, hash, text, length)) {
    if (field.name.AssignMeasuredChars(text, length) != 0) return nullptr;  // logged; the array stays spare
    field.hash = hash;
    distinctNames_ = count_ + 1;  // a later emptied slot may hold this name
  } else if (hash != kUnknownHash) {
    field.hash = hash;
  }
  if (index_ != nullptr) InsertIndexSlot(KnownHash(count_), count_);
  NoteNameLength(field.name.Length());
  ForgetFlatSize();
  ++count_;
  if (usedSlots_ < count_) usedSlots_ = count_;
  return &field;
}

template <class Name>
MessageField* MessageFieldTable::AppendField(uint32_t hash, Name&& name,
                                             AbstractDataArrayRef&& array) {
  if (count_ == capacity_ && Grow() != 0) return nullptr;
  MessageField& field = fields_[count_];
  const uint32_t nameLength = name.Length();
  field.name = std::forward<Name>(name);
  if (field.name.Length() != nameLength) {
    // A copied name that ran out of memory (logged by the String) is not a field.
    field.name = String();
    if (distinctNames_ > count_) distinctNames_ = count_;
    return nullptr;
  }
  distinctNames_ = count_ + 1;
  field.type = array->TypeCode();
  Unhold(field.array);  // an emptied spare of the slot leaves
  Hold(*array);
  field.array = std::move(array);
  field.hash = hash;
  if (index_ != nullptr) InsertIndexSlot(KnownHash(count_), count_);
  NoteNameLength(field.name.Length());
  ForgetFlatSize();
  ++count_;
  if (usedSlots_ < count_) usedSlots_ = count_;
  return &field;
}

bool MessageFieldTable::TakeBackPrefixedName(MessageField& field, const char* text, uint32_t size) {
  // Only the first field, and in a table without an index: an earlier field could hold
  // the name, and the index holds the prefixed name's hash.
  const uint32_t length = field.name.Length();
  if (count_ != 0 || index_ != nullptr || size == 0 || length < size) return false;
  const uint32_t prefixLength = length + 1 - size;
  if (!SameShortBytes(field.name.Cstr() + prefixLength, text, size)) return false;
  field.name.RemoveFirstChars(prefixLength);
  field.hash = kUnknownHash;  // worked out only for an index
  distinctNames_ = 1;
  return true;
}

int32_t MessageFieldTable::PrefixNamesInPlace(uint32_t type, TextArg prefixText) {
  const std::string_view prefix = prefixText.View();
  if (liveIterators_ != nullptr || prefix.empty()) return 0;
  const auto chosen = [type](const MessageField& field) { return type == kAnyTypeCode || field.type == type; };
  uint32_t first = count_;  // the first chosen field
  for (uint32_t i = 0; i < count_; ++i) {
    const String& name = fields_[i].name;
    // The first character tells most names apart without a call.
    if (name.Length() >= prefix.size() && name.Cstr()[0] == prefix[0] &&
        memcmp(name.Cstr(), prefix.data(), prefix.size()) == 0) {
      return 0;
    }
    if (first == count_ && chosen(fields_[i])) first = i;
  }
  if (first == count_) return 1;
  ForgetFlatSize();
  // The chosen fields close up behind the others, each keeping its place among its kind.
  uint32_t kept = first;
  bool failed = false;
  for (uint32_t i = first; i < count_; ++i) {
    if (!chosen(fields_[i])) {
      std::rotate(fields_ + kept, fields_ + i, fields_ + i + 1);
      ++kept;
      continue;
    }
    MessageField& field = fields_[i];
    // In place: a pooled Message refilled in the same shape has the room already.
    if (failed || field.name.PrependChars(prefixText) != 0) {
      failed = true;  // logged by the String
      continue;
    }
    // Worked out only for an index: a small table never asks.
    field.hash = index_ != nullptr ? ComputeHash(field.name) : kUnknownHash;
    NoteNameLength(field.name.Length());
  }
  // Names past the fields may now equal one of theirs.
  distinctNames_ = count_;
  if (failed) {
    // As a rename that runs out of memory: the field is gone rather than left unrenamed.
    for (uint32_t i = count_; i-- > kept;) {
      if (fields_[i].name.Length() < prefix.size() ||
          memcmp(fields_[i].name.Cstr(), prefix.data(), prefix.size()) != 0) {
        RemoveAt(i);
      }
    }
  } else if (index_ != nullptr) {
    for (uint32_t slot = 0; slot < indexSlots_; ++slot) index_[slot] = 0;
    for (uint32_t i = 0; i < count_; ++i) InsertIndexSlot(KnownHash(i), i);
  }
  return failed ? -1 : 1;
}

void MessageFieldTable::RemoveAt(uint32_t index) {
  AbstractDataArrayRef removed = std::move(fields_[index].array);
  Unhold(removed);
  ForgetFlatSize();
  for (uint32_t i = index + 1; i < count_; ++i) fields_[i - 1] = std::move(fields_[i]);
  --count_;
  fields_[count_].name = String();
  fields_[count_].array = AbstractDataArrayRef();
  distinctNames_ = count_;
  if (index_ != nullptr) {
    for (uint32_t slot = 0; slot < indexSlots_; ++slot) index_[slot] = 0;
    for (uint32_t i = 0; i < count_; ++i) InsertIndexSlot(KnownHash(i), i);
  }
  // Forward walks hold the next position, backward walks the next position + 1: in both
  // a removal below the position moves it down by one.
  for (MessageFieldIterator* it = liveIterators_; it != nullptr; it = it->nextIterator_) {
    if (index < it->position_) --it->position_;
  }
  // The array is released last: its release may run code that looks at this message.
}

int32_t MessageFieldTable::Remove(const String& name) {
  if (count_ == 0) return -1;
  const int32_t index = IndexOf(HashToAdd(name.Cstr(), name.Length()), name);
  if (index < 0) return -1;
  RemoveAt(uint32_t(index));
  return 0;
}

void MessageFieldTable::Clear(bool releaseStorage) {
  if (releaseStorage) {
    DetachIterators();
    ForgetFlatSize();
    ReleaseFields();
    return;
  }
  EmptyFields(false, nullptr, false, false);
}

void MessageFieldTable::ClearKeepingSubMessages(const AbstractObjectManager* manager, bool asKept,
                                                bool leaveKeptTrees) {
  EmptyFields(true, manager, asKept, leaveKeptTrees);
}

uint32_t MessageFieldTable::BeginOverwriteFields() {
  DetachIterators();
  const uint32_t previous = count_ > overwritten_ ? count_ : overwritten_;
  overwritten_ = 0;
  // The fields' names differ, so the slots' names do up to there.
  if (distinctNames_ < count_) distinctNames_ = count_;
  count_ = 0;
  nameLengths_ = 0;
  if (index_ != nullptr) {
    for (uint32_t slot = 0; slot < indexSlots_; ++slot) index_[slot] = 0;
  }
  return previous;
}

void MessageFieldTable::EmptySlots(uint32_t from, uint32_t to, const AbstractObjectManager* manager) {
  for (uint32_t i = from; i < to; ++i) {
    if (fields_[i].array) EmptySlot(i, true, manager, false);
  }
}

void MessageFieldTable::EmptySlot(uint32_t index, bool keepSubMessages, const AbstractObjectManager* manager,
                                  bool leaveKeptTrees) {
  MessageField& field = fields_[index];
  if (index >= kMaxSpareArrays || field.array->GetRefCount() != 1) {
    Unhold(field.array);
    field.array = AbstractDataArrayRef();
    return;
  }
  if (keepSubMessages && field.type == kMessageTypeCode) {
    static_cast<MessageDataArray&>(*field.array).EmptyKeepingOwnMessages(manager, leaveKeptTrees);
  } else if (keepSubMessages && IsRawArrayType(field.type)) {
    // Raw values the same way: a read in the same shape fills the same buffers.
    static_cast<ByteBufferDataArray&>(*field.array).EmptyKeepingOwnBuffers();
  } else if (HoldsNumbersOnly(field.type)) {
    // Numbers hold nothing else: the array keeps them, shown by no field, until its
    // slot is used again (reading into it or a new field empties it first). One that
    // held many gives its storage back now.
    message_internal::VisitAsArrayClass(field.type, *field.array, [](auto& array) {
      if (array.GetNumItems() > kRecycleKeepStorageItems) RecycleDataArray(array);
    });
  } else if (field.type == kStringTypeCode &&
             static_cast<const StringDataArray&>(*field.array).HoldsShortTextsOnly()) {
    // The same for short texts, which hold no storage of their own.
  } else {
    message_internal::VisitAsArrayClass(field.type, *field.array, [](auto& array) { RecycleDataArray(array); });
  }
}

void MessageFieldTable::EmptyFields(bool keepSubMessages, const AbstractObjectManager* manager, bool asKept,
                                    bool leaveKeptTrees) {
  ForgetFlatSize();
  // Pooled messages are emptied when they return and again before each read.
  if (count_ == 0 && liveIterators_ == nullptr && !asKept && overwritten_ == 0) return;  // an empty table's index is clear
  if (count_ == 1 && usedSlots_ == 1 && overwritten_ == 0 && liveIterators_ == nullptr && index_ == nullptr) {
    // Most messages emptied hold one field and never held more (a result, a payload):
    // the walks below would each take one step or none.
    EmptySlot(0, keepSubMessages, manager, leaveKeptTrees);
    if (distinctNames_ < 1) distinctNames_ = 1;
    count_ = 0;
    nameLengths_ = 0;
    return;
  }
  DetachIterators();
  // Slots a refill did not take back are emptied as the fields are.
  const uint32_t overwritten = overwritten_;
  overwritten_ = 0;
  for (uint32_t i = count_; i < overwritten; ++i) {
    if (fields_[i].array) EmptySlot(i, keepSubMessages, manager, false);
  }
  // Emptied in field order, as the table was filled. An array held by nobody else stays
  // in its slot for the next field added there: refilling a pooled message then takes no
  // array from a pool.
  // Each array object lies apart from the table, and emptying one does little: fetch
  // several ahead, as a message tree released level by level is mostly out of the cache.
  constexpr uint32_t kPrefetchedArrays = 8;
  for (uint32_t i = 0; i < count_ && i < kPrefetchedArrays; ++i) {
    __builtin_prefetch(fields_[i].array.GetItem());
  }
  for (uint32_t i = 0; i < count_; ++i) {
    if (i + kPrefetchedArrays < count_) __builtin_prefetch(fields_[i + kPrefetchedArrays].array.GetItem());
    EmptySlot(i, keepSubMessages, manager, leaveKeptTrees);
  }
  if (keepSubMessages) {
    // Sub-messages kept in slots past the fields waited for a refill that did not come:
    // let them go. What a message keeps then lies under its last fields, within the depth
    // rule, however often an emptied message is nested in another and kept with it (else
    // the kept tree grew a level each round, and its release recursed through it).
    for (uint32_t i = count_; i < usedSlots_; ++i) {
      MessageField& spare = fields_[i];
      if (spare.type != kMessageTypeCode || !spare.array) continue;
      const auto& messages = static_cast<const MessageDataArray&>(*spare.array);
      if (messages.GetNumItems() == 0 && messages.GetNumKeptMessages() == 0) continue;
      if (spare.array->GetRefCount() == 1) {
        RecycleDataArray(static_cast<MessageDataArray&>(*spare.array));
      } else {
        Unhold(spare.array);
        spare.array = AbstractDataArrayRef();
      }
    }
  }
  // The fields' names differed; emptied slots past them keep whatever held before.
  if (distinctNames_ < count_) distinctNames_ = count_;
  count_ = 0;
  nameLengths_ = 0;
  if (index_ != nullptr) {
    for (uint32_t slot = 0; slot < indexSlots_; ++slot) index_[slot] = 0;
  }
}

void MessageFieldTable::SwapContents(MessageFieldTable& other) {
  std::swap(fields_, other.fields_);
  std::swap(count_, other.count_);
  std::swap(nameLengths_, other.nameLengths_);
  std::swap(capacity_, other.capacity_);
  std::swap(index_, other.index_);
  std::swap(indexSlots_, other.indexSlots_);
  std::swap(distinctNames_, other.distinctNames_);
  std::swap(usedSlots_, other.usedSlots_);
  std::swap(overwritten_, other.overwritten_);
  std::swap(liveIterators_, other.liveIterators_);
  for (MessageFieldIterator* it = liveIterators_; it != nullptr; it = it->nextIterator_) it->table_ = this;
  for (MessageFieldIterator* it = other.liveIterators_; it != nullptr; it = it->nextIterator_) {
    it->table_ = &other;
  }
  // The arrays, spares too, now report to the table they moved to.
  for (uint32_t i = 0; i < capacity_; ++i) {
    if (fields_[i].array) Hold(*fields_[i].array);
  }
  for (uint32_t i = 0; i < other.capacity_; ++i) {
    if (other.fields_[i].array) other.Hold(*other.fields_[i].array);
  }
  ForgetFlatSize();
  other.ForgetFlatSize();
}

int32_t MessageFieldTable::Grow() {
  const uint32_t capacity =
      capacity_ == 0 ? kInitialCapacity : GetNextPrime(capacity_ > UINT32_MAX / 2 ? UINT32_MAX : capacity_ * 2);
  static_assert(alignof(MessageField) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "blocks are new-aligned");
  void* block = internal::ObtainHashtableBlock(BlockBytes(capacity));
  if (block == nullptr) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  auto* fields = static_cast<MessageField*>(block);
  for (uint32_t i = 0; i < capacity; ++i) {
    new (&fields[i]) MessageField(i < capacity_ ? std::move(fields_[i]) : MessageField());
  }
  const uint32_t count = count_;
  const uint32_t distinctNames = distinctNames_;
  const uint32_t usedSlots = usedSlots_;
  const uint32_t overwritten = overwritten_;
  const uint64_t nameLengths = nameLengths_;
  ReleaseFields();  // only moved-from fields are left there
  fields_ = fields;
  count_ = count;
  nameLengths_ = nameLengths;
  distinctNames_ = distinctNames;  // the slots moved in order; the new ones are unnamed
  usedSlots_ = usedSlots;
  overwritten_ = overwritten;
  capacity_ = capacity;
  indexSlots_ = IndexSlotsFor(capacity);
  index_ = indexSlots_ == 0 ? nullptr : reinterpret_cast<uint32_t*>(fields + capacity);
  if (index_ != nullptr) {
    for (uint32_t slot = 0; slot < indexSlots_; ++slot) index_[slot] = 0;
    for (uint32_t i = 0; i < count_; ++i) InsertIndexSlot(KnownHash(i), i);
  }
  return 0;
}

void MessageFieldTable::InsertIndexSlot(uint32_t hash, uint32_t position) {
  uint32_t slot = FirstSlot(hash, indexSlots_);
  while (index_[slot] != 0) slot = (slot + 1) & (indexSlots_ - 1);
  index_[slot] = position + 1;
}

void MessageFieldTable::ReleaseFields() {
  ForgetFlatSize();
  if (fields_ == nullptr) return;
  for (uint32_t i = 0; i < capacity_; ++i) {
    Unhold(fields_[i].array);
    fields_[i].array = AbstractDataArrayRef();
  }
  for (uint32_t i = 0; i < capacity_; ++i) fields_[i].~MessageField();
  internal::ReleaseHashtableBlock(fields_, BlockBytes(capacity_));
  fields_ = nullptr;
  index_ = nullptr;
  count_ = 0;
  nameLengths_ = 0;
  capacity_ = 0;
  indexSlots_ = 0;
  distinctNames_ = 0;
  usedSlots_ = 0;
  overwritten_ = 0;
}

void MessageFieldTable::DetachIterators() {
  MessageFieldIterator* it = liveIterators_;
  liveIterators_ = nullptr;
  while (it != nullptr) {
    MessageFieldIterator* next = it->nextIterator_;
    it->table_ = nullptr;
    it->previousIterator_ = nullptr;
    it->nextIterator_ = nullptr;
    it = next;
  }
}

void MessageFieldTable::Register(MessageFieldIterator* iterator) const {
  iterator->previousIterator_ = nullptr;
  iterator->nextIterator_ = liveIterators_;
  if (liveIterators_ != nullptr) liveIterators_->previousIterator_ = iterator;
  liveIterators_ = iterator;
}

void MessageFieldTable::Unregister(MessageFieldIterator* iterator) const {
  if (iterator->previousIterator_ != nullptr) {
    iterator->previousIterator_->nextIterator_ = iterator->nextIterator_;
  } else {
    liveIterators_ = iterator->nextIterator_;
  }
  if (iterator->nextIterator_ != nullptr) {
    iterator->nextIterator_->previousIterator_ = iterator->previousIterator_;
  }
  iterator->previousIterator_ = nullptr;
  iterator->nextIterator_ = nullptr;
}

}  // namespace msgkit
