// IControlPointValueSet.cpp — archives, debug listing and the values block shared by the value-set kinds.
#include "controlpoints/IControlPointValueSet.h"

#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/ByteOrder.h"
#include "msgkit/util/Log.h"

#include <atomic>
#include <cstdio>

namespace msgkit {

namespace {

constexpr uint32_t kCountBytes = 4;
constexpr uint8_t kRepeatByte = 0x80;
constexpr uint8_t kLastRepeatByte = 0xFF;
constexpr uint32_t kMaxRepeatsPerByte = 128;

std::atomic<uint32_t> maxValuesPerBlock{kDefaultMaxValuesPerBlock};

bool SameForBlock(const ControlPointValue& a, const ControlPointValue& b) {
  return a.GetAuxiliaryWord() == b.GetAuxiliaryWord() && a == b;
}

// Walks up to `count` values from `next` as the block writes them. Writes when `out`
// is given, else only measures; returns the bytes. The count word holds the number of
// values actually covered, so an iteration that ends early still reads back.
template <class NextValue>
uint32_t WriteBlock(uint32_t count, NextValue next, uint8_t* out) {
  uint64_t position = kCountBytes;
  uint32_t covered = 0;
  const ControlPointValue* previous = nullptr;
  uint32_t lastRepeat = 0;  // value of the repeat byte written last; 0 when the last item was a value
  for (; covered < count; ++covered) {
    const ControlPointValue* value = next();
    if (value == nullptr) break;
    if (previous != nullptr && SameForBlock(*previous, *value)) {
      if (lastRepeat != 0 && lastRepeat < kLastRepeatByte) {
        ++lastRepeat;
        if (out != nullptr) out[position - 1] = uint8_t(lastRepeat);
      } else {
        lastRepeat = kRepeatByte;
        if (out != nullptr) out[position] = kRepeatByte;
        ++position;
      }
    } else {
      position += out != nullptr ? value->FlattenAndMeasure(out + position) : value->FlattenedSize();
      lastRepeat = 0;
    }
    previous = value;
  }
  if (out != nullptr) WriteLittle32(out, covered);
  return uint32_t(position);
}

void LogSwallowedValue(const char* typeName, uint32_t k, uint32_t count) {
  (void)WriteLogLine(kLogError,
                     "%s::SaveToMessage:  value %lu of %lu follows a null Message or configuration value, "
                     "whose bytes would swallow it; refusing to send\n",
                     typeName, static_cast<unsigned long>(k), static_cast<unsigned long>(count));
}

// The same walk as WriteBlock, looking for a null Message or configuration value that
// something follows inside the block: reading it back would take the rest of the block
// as its payload. Refusals: -1 (logged). With `kMeasure` it gives the size WriteBlock
// would write as well, in the same walk; without, 0.
template <bool kMeasure, class NextValue>
int64_t WalkBlockForSending(uint32_t count, NextValue next, const char* typeName) {
  uint64_t position = kCountBytes;
  const ControlPointValue* previous = nullptr;
  uint32_t lastRepeat = 0;
  bool nullReferenceWritten = false;
  for (uint32_t k = 0; k < count; ++k) {
    const ControlPointValue* value = next();
    if (value == nullptr) break;
    const bool repeat = previous != nullptr && SameForBlock(*previous, *value);
    if (nullReferenceWritten) {
      LogSwallowedValue(typeName, k, count);
      return -1;
    }
    if (repeat) {
      if constexpr (kMeasure) {
        if (lastRepeat != 0 && lastRepeat < kLastRepeatByte) {
          ++lastRepeat;
        } else {
          lastRepeat = kRepeatByte;
          ++position;
        }
      }
    } else {
      // Only a configuration can fail to be saved.
      if (value->GetType() == kValueTypeConfig && CheckValueForSending(*value, typeName) != 0) return -1;
      nullReferenceWritten = value->IsNullReference();
      if constexpr (kMeasure) {
        position += value->FlattenedSize();
        lastRepeat = 0;
      }
    }
    previous = value;
  }
  return kMeasure ? int64_t(uint32_t(position)) : 0;
}

template <class NextValue>
int32_t CheckBlock(uint32_t count, NextValue next, const char* typeName) {
  return WalkBlockForSending<false>(count, next, typeName) < 0 ? -1 : 0;
}

// CheckBlock, then WriteBlock measuring, as one walk: the size, or -1 (logged) where
// CheckBlock refuses.
template <class NextValue>
int64_t CheckAndMeasureBlock(uint32_t count, NextValue next, const char* typeName) {
  return WalkBlockForSending<true>(count, next, typeName);
}

// Iteration of `set` as the block takes it; an empty iterator when it cannot be had.
bool StartSetWalk(const IControlPointValueSet& set, uint32_t& count, ValueIteratorRef& iterator) {
  count = 0;
  if (set.GetSize(count) != 0 || set.GetIterator(iterator) != 0) {
    count = 0;
    return false;
  }
  return true;
}

}  // namespace

void SetMaxValuesPerBlock(uint32_t maxValues) { maxValuesPerBlock.store(maxValues, std::memory_order_relaxed); }

uint32_t MaxValuesPerBlock() { return maxValuesPerBlock.load(std::memory_order_relaxed); }

int32_t IControlPointValueSet::SaveToMessage(Message& archive) const {
  if (CheckFlattenedForm() != 0) return -1;  // logged by the check
  archive.what = TypeCode();
  static const String field(kValueSetArchiveField);  // made once: sets are archived often
  // A raw buffer of the flattened set, one a recycled archive kept where it can.
  return archive.AddFlattenedCopy(field, *this, kRawTypeCode, false);
}

int32_t IControlPointValueSet::SetFromMessage(const Message& archive) {
  if (archive.what != TypeCode()) return -1;
  static const String field(kValueSetArchiveField);  // made once: every request restores sets
  FlatCountableRef item;
  if (archive.ReadFlatReference(field, 0, item) != 0 || !item) return Unflatten(nullptr, 0);
  const auto* bytes = dynamic_cast<const ByteBuffer*>(item.GetItem());
  if (bytes == nullptr) return -1;
  return Unflatten(bytes->GetBuffer(), bytes->GetNumBytes()) == 0 ? 0 : -1;
}

void IControlPointValueSet::PrintToStream() const {
  std::printf("%s %p: ", GetTypeName(), static_cast<const void*>(this));
  uint32_t size = 0;
  if (GetSize(size) == 0) {
    std::printf("Contains %lu values:\n", static_cast<unsigned long>(size));
  } else {
    size = 0;
    std::printf("Contains an unknown number of values\n");
  }
  ValueIteratorRef iterator;
  if (GetIterator(iterator) != 0) {
    std::printf("Couldn't iterate over the values!\n");
    return;
  }
  for (uint32_t k = 0; k < size; ++k) {
    const ControlPointValue* value = iterator->GetNextValue();
    if (value == nullptr) break;
    std::printf("Value %lu/%lu: ", static_cast<unsigned long>(k), static_cast<unsigned long>(size));
    value->PrintToStream();
  }
}

int32_t IControlPointValueSet::CheckFlattenedForm() const { return CheckValuesBlock(*this, GetTypeName()); }

int32_t IControlPointValueSet::GetIterator(ValueIteratorRef& out) const {
  out = CreateIteratorImplementation();
  return out ? 0 : -1;
}

uint32_t FlattenValues(const IControlPointValueSet& set, uint8_t* out) {
  uint32_t count = 0;
  ValueIteratorRef iterator;
  if (!StartSetWalk(set, count, iterator)) {
    WriteLittle32(out, 0);
    return kCountBytes;
  }
  return WriteBlock(count, [&iterator] { return iterator->GetNextValue(); }, out);
}

uint32_t ValuesFlattenedSize(const IControlPointValueSet& set) {
  uint32_t count = 0;
  ValueIteratorRef iterator;
  if (!StartSetWalk(set, count, iterator)) return kCountBytes;
  return WriteBlock(count, [&iterator] { return iterator->GetNextValue(); }, nullptr);
}

namespace {

// The table's values in its order, walked without a registered iterator: checking,
// measuring and writing never change the table.
class ValueTableWalk {
 public:
  explicit ValueTableWalk(const Hashtable<ControlPointAddress, ControlPointValue>& table)
      : next_(table.GetFirstEntry()) {}
  const ControlPointValue* operator()() {
    if (next_ == nullptr) return nullptr;
    const ControlPointValue* value = &next_->GetValue();
    next_ = next_->GetNextEntry();
    return value;
  }

 private:
  const HashtableEntry<ControlPointAddress, ControlPointValue>* next_;
};

// The queue's values in order, along the ring's runs: no position arithmetic per value.
// Called no more often than the queue has items.
class ValueQueueWalk {
 public:
  explicit ValueQueueWalk(const Queue<ControlPointValue>& values) {
    uint32_t length = 0;
    at_ = values.GetSegment(0, &length);
    end_ = at_ + length;
    wrapped_ = values.GetSegment(1, &wrappedLength_);
  }
  const ControlPointValue* operator()() {
    if (at_ == end_) {
      at_ = wrapped_;
      end_ = wrapped_ + wrappedLength_;
    }
    return at_++;
  }

 private:
  const ControlPointValue* at_ = nullptr;
  const ControlPointValue* end_ = nullptr;
  const ControlPointValue* wrapped_ = nullptr;
  uint32_t wrappedLength_ = 0;
};

}  // namespace

uint32_t FlattenValueTable(const Hashtable<ControlPointAddress, ControlPointValue>& table, uint8_t* out) {
  return WriteBlock(table.GetNumItems(), ValueTableWalk(table), out);
}

uint32_t ValueTableFlattenedSize(const Hashtable<ControlPointAddress, ControlPointValue>& table) {
  return WriteBlock(table.GetNumItems(), ValueTableWalk(table), nullptr);
}

int32_t CheckValueTableBlock(const Hashtable<ControlPointAddress, ControlPointValue>& table, const char* typeName) {
  return CheckBlock(table.GetNumItems(), ValueTableWalk(table), typeName);
}

uint32_t FlattenValueQueue(const Queue<ControlPointValue>& values, uint8_t* out) {
  // WriteBlock along the ring's runs, with an int64 of no auxiliary word that does not
  // repeat the value before written inline: a batch of numbers is mostly those.
  uint64_t position = kCountBytes;
  const ControlPointValue* previous = nullptr;
  uint32_t lastRepeat = 0;
  for (uint32_t run = 0; run < 2; ++run) {
    uint32_t length = 0;
    const ControlPointValue* value = values.GetSegment(run, &length);
    for (const ControlPointValue* const end = value + length; value != end; previous = value++) {
      const bool plainInt64 = value->GetType() == kValueTypeInt64 && value->GetAuxiliaryWord() == 0;
      if (plainInt64 && (previous == nullptr || previous->GetType() != kValueTypeInt64 ||
                         previous->GetAuxiliaryWord() != 0 || previous->GetInt64() != value->GetInt64())) {
        const uint64_t bits = uint64_t(value->GetInt64());
        uint8_t* at = out + position;
        at[0] = kValueTypeInt64;
        WriteLittle32(at + 1, uint32_t(bits));
        WriteLittle32(at + 5, uint32_t(bits >> 32));
        position += 9;
        lastRepeat = 0;
        continue;
      }
      if (previous != nullptr && SameForBlock(*previous, *value)) {
        if (lastRepeat != 0 && lastRepeat < kLastRepeatByte) {
          ++lastRepeat;
          out[position - 1] = uint8_t(lastRepeat);
        } else {
          lastRepeat = kRepeatByte;
          out[position] = kRepeatByte;
          ++position;
        }
      } else {
        position += value->FlattenAndMeasure(out + position);
        lastRepeat = 0;
      }
    }
  }
  WriteLittle32(out, values.GetNumItems());
  return uint32_t(position);
}

uint32_t ValueQueueFlattenedSize(const Queue<ControlPointValue>& values) {
  return WriteBlock(values.GetNumItems(), ValueQueueWalk(values), nullptr);
}

int32_t CheckValuesBlock(const IControlPointValueSet& set, const char* typeName) {
  uint32_t count = 0;
  ValueIteratorRef iterator;
  if (!StartSetWalk(set, count, iterator)) return 0;  // written as an empty block
  return CheckBlock(count, [&iterator] { return iterator->GetNextValue(); }, typeName);
}

int32_t CheckValueQueueBlock(const Queue<ControlPointValue>& values, const char* typeName) {
  return CheckBlock(values.GetNumItems(), ValueQueueWalk(values), typeName);
}

int64_t CheckedValueQueueFlattenedSize(const Queue<ControlPointValue>& values, const char* typeName) {
  return CheckAndMeasureBlock(values.GetNumItems(), ValueQueueWalk(values), typeName);
}

int64_t PlainValueQueueBlockBound(const Queue<ControlPointValue>& values) {
  ValueQueueWalk next(values);
  for (uint32_t k = 0; k < values.GetNumItems(); ++k) {
    if (!next()->HoldsNumberOrUnset()) return -1;
  }
  // A kind byte, an auxiliary word and an int64 at most.
  constexpr uint64_t kMaxPlainValueBytes = 1 + 4 + 8;
  return int64_t(kCountBytes + kMaxPlainValueBytes * values.GetNumItems());
}

int32_t CheckValueForSending(const ControlPointValue& value, const char* typeName) {
  if (value.GetType() != kValueTypeConfig || !value.GetConfig()) return 0;
  bool failed = false;
  (void)value.GetConfig()->GetFlattenArchive(&failed);
  if (!failed) return 0;
  (void)WriteLogLine(kLogError, "%s::SaveToMessage:  a configuration value could not be saved; refusing to send\n",
                     typeName);
  return -1;
}

namespace {

// UnflattenValues for a count the bytes could hold without repeats: the count's positions
// are added at once, showing unset values, and read in place; those not reached are
// dropped again, so the queue ends as appending one by one leaves it.
int32_t ReadValuesIntoPositions(Queue<ControlPointValue>& queue, const uint8_t* p, uint32_t left, uint32_t count) {
  const uint32_t first = queue.GetNumItems();
  if (queue.EnsureCapacity(first + count, true) != 0) return -1;
  uint32_t filled = 0;  // positions as appending would have made them
  int32_t result = -1;
  while (left > 0) {
    const uint8_t b = *p;
    if ((b & kRepeatByte) != 0) {
      const uint32_t n = uint32_t(b - kRepeatByte) + 1;
      if (filled == 0 || n > count - filled) break;
      const ControlPointValue& repeated = queue[first + filled - 1];
      uint32_t k = 0;
      for (; k < n; ++k) {
        if (queue[first + filled + k].AssignValue(repeated) != 0) break;
      }
      if (k < n) {
        filled += k + 1;  // the failed copy was appended
        break;
      }
      filled += n;
      ++p;
      --left;
      continue;
    }
    if (filled >= count) break;
    uint32_t consumed = 0;
    ++filled;
    if (queue[first + filled - 1].UnflattenAndMeasure(p, left, consumed) != 0) break;
    p += consumed;
    left -= consumed;
  }
  if (left == 0 && filled == count) result = 0;
  if (filled < count) (void)queue.EnsureCapacity(first + filled, true);  // drops positions: cannot fail
  return result;
}

}  // namespace

int32_t UnflattenValues(Queue<ControlPointValue>& queue, const uint8_t* bytes, uint32_t numBytes) {
  if (numBytes < kCountBytes) return 0;
  const uint32_t count = ReadLittle32(bytes);
  const uint8_t* p = bytes + kCountBytes;
  uint32_t left = numBytes - kCountBytes;
  // Each value covered takes a byte of its own or 1/128 of a repeat byte, and the first
  // must be a value: a count the bytes cannot hold is a lie, refused before anything is
  // reserved for it.
  const uint64_t coverable = left == 0 ? 0 : 1 + uint64_t(kMaxRepeatsPerByte) * (left - 1);
  if (count > coverable || count > MaxValuesPerBlock()) return -1;
  const uint32_t first = queue.GetNumItems();
  if (uint64_t(first) + count > UINT32_MAX) return -1;
  const uint32_t target = first + count;
  // Room for what the bytes hold without repeats; repeats grow the queue as they come.
  const uint32_t reserve = first + (count < left ? count : left);
  if (reserve == target) return ReadValuesIntoPositions(queue, p, left, count);
  if (queue.EnsureCapacity(reserve) != 0) return -1;

  bool haveValue = false;
  uint32_t lastFull = 0;
  while (left > 0) {
    const uint8_t b = *p;
    if ((b & kRepeatByte) != 0) {
      const uint32_t n = uint32_t(b - kRepeatByte) + 1;
      if (!haveValue || n > target - queue.GetNumItems()) return -1;
      for (uint32_t k = 0; k < n; ++k) {
        if (queue.AppendItem(ControlPointValue()) != 0) return -1;
        if (queue.Tail().AssignValue(queue[lastFull]) != 0) return -1;
      }
      ++p;
      --left;
      continue;
    }
    if (queue.GetNumItems() >= target) return -1;
    // One more position, showing an unset value as a free slot does: no temporary.
    if (queue.EnsureCapacity(queue.GetNumItems() + 1, true, queue.GetNumItems() + 1) != 0) return -1;
    uint32_t consumed = 0;
    if (queue.Tail().UnflattenAndMeasure(p, left, consumed) != 0) return -1;
    haveValue = true;
    lastFull = queue.GetNumItems() - 1;
    p += consumed;
    left -= consumed;
  }
  return queue.GetNumItems() == target ? 0 : -1;
}

}  // namespace msgkit
