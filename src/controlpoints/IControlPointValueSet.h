// IControlPointValueSet.h — the interface of every set of control-point values, its iterator and the values block.
#pragma once

#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/ControlPointValue.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/FlatCountable.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/RefCount.h"
#include "msgkit/util/TypeCodes.h"

#include <cstdint>

namespace msgkit {

/// Type codes of the value-set kinds; an archive's what-code names its kind.
constexpr uint32_t kListValueSetTypeCode = MakeTypeCode("cvi1");
constexpr uint32_t kTableValueSetTypeCode = MakeTypeCode("cvi2");
constexpr uint32_t kMultiValueSetTypeCode = MakeTypeCode("cvi3");
constexpr uint32_t kSingleValueSetTypeCode = MakeTypeCode("cvi4");
constexpr uint32_t kFilterValueSetTypeCode = MakeTypeCode("cvi5");

/// The archive field that holds a flattened value set.
constexpr const char* kValueSetArchiveField = "cpvs";

/// Values one values block may stand for when read from bytes, by default. A repeat
/// byte stands for 128 values, so a short body could otherwise claim billions; no
/// address set pairing with more can be iterated anyway.
constexpr uint32_t kDefaultMaxValuesPerBlock = 1048576;
/// Process-wide limit of UnflattenValues (values per block).
void SetMaxValuesPerBlock(uint32_t maxValues);
[[nodiscard]] uint32_t MaxValuesPerBlock();

/// Walks one value set. Made by the set, held by `Ref`; the values it hands out belong
/// to the set and stay valid while the set is not changed. One thread at a time.
class IControlPointValueSetIteratorImplementation : public RefCountable {
 public:
  ~IControlPointValueSetIteratorImplementation() override = default;
  /// A new iterator at the same position, or null (out of memory, logged).
  [[nodiscard]] virtual Ref<IControlPointValueSetIteratorImplementation> Clone() const = 0;
  /// The next value, or null at the end. Some kinds never end on their own (a list
  /// repeats its values): readers stop after GetSize values, or with the paired
  /// address iteration.
  [[nodiscard]] virtual const ControlPointValue* GetNextValue() = 0;
};

using ValueIteratorRef = Ref<IControlPointValueSetIteratorImplementation>;

/// The values that go with an address set, value n with address n, of one of the kinds
/// "cvi1" to "cvi5". Counted and flattenable; taken from the factory's pools or
/// constructed, held by `Ref`. Crosses processes as an archive: a Message whose
/// what-code is the kind, holding the flattened set in the raw field "cpvs". A set is
/// used by one thread at a time and must not change while an iterator is in use.
/// Failures are -1 or null.
class IControlPointValueSet : public FlatCountable {
 public:
  ~IControlPointValueSet() override = default;

  /// Sets the what-code to TypeCode() and appends the flattened set to "cpvs". Refuses
  /// (-1, logged, archive untouched) a set whose bytes would not read back as it: a
  /// null Message or configuration value that is not the last item of its values block
  /// would swallow the bytes after it.
  [[nodiscard]] virtual int32_t SaveToMessage(Message& archive) const;
  /// -1 when the what-code is another kind's. Without a "cpvs" item, unflattens zero
  /// bytes; a byte-buffer item unflattens its bytes; an item of another kind is -1.
  [[nodiscard]] virtual int32_t SetFromMessage(const Message& archive);
  /// The number of values the set stands for (what a reader takes from its iterator):
  /// 0, or -1 when the set cannot tell.
  [[nodiscard]] virtual int32_t GetSize(uint32_t& count) const = 0;
  /// "ListValueSet", "TableValueSet" …
  [[nodiscard]] virtual const char* GetTypeName() const = 0;
  /// Debug listing on standard output.
  virtual void PrintToStream() const;
  /// Back to the fresh, empty state; pools call it before a set is reused.
  virtual void Clear() = 0;
  /// Stores `word` as the auxiliary word of every value the set holds.
  virtual void SetAllAuxiliaryWords(int32_t word) = 0;
  /// A new iterator before the first value, or null (out of memory, logged).
  [[nodiscard]] virtual ValueIteratorRef CreateIteratorImplementation() const = 0;
  /// 0 when the flattened form reads back as this set; -1 (logged) when a null Message
  /// or configuration value would be followed by other bytes of its values block, or a
  /// configuration value could not be saved.
  [[nodiscard]] virtual int32_t CheckFlattenedForm() const;

  /// Fills `out` with a new iterator: 0, or -1 when none could be made.
  [[nodiscard]] int32_t GetIterator(ValueIteratorRef& out) const;

  [[nodiscard]] bool HasFixedSize() const override { return false; }

 protected:
  IControlPointValueSet() = default;
  // A copy is a new object: it never inherits the original's pool.
  IControlPointValueSet(const IControlPointValueSet&) : FlatCountable() {}
  IControlPointValueSet& operator=(const IControlPointValueSet&) { return *this; }
};

using ControlPointValueSetRef = Ref<IControlPointValueSet>;

// The values block: uint32 count, then each value in full (first byte 0x00-0x09 or
// 0x40-0x49) or a repeat byte 0x80 + (n - 1) standing for n more copies (1 to 128) of
// the value before it (same kind, payload and auxiliary word).

/// Writes the block of the first GetSize values of `set`'s iteration; the count says
/// how many values the block really covers (fewer when the iteration ends early; 0
/// when the set cannot tell its size or be iterated). Returns the bytes written.
uint32_t FlattenValues(const IControlPointValueSet& set, uint8_t* out);
/// The bytes FlattenValues writes.
[[nodiscard]] uint32_t ValuesFlattenedSize(const IControlPointValueSet& set);
/// The same for the values of a queue, in order.
uint32_t FlattenValueQueue(const Queue<ControlPointValue>& values, uint8_t* out);
[[nodiscard]] uint32_t ValueQueueFlattenedSize(const Queue<ControlPointValue>& values);
/// The same for the values of a table, in its iteration order, walked without an
/// iterator object.
uint32_t FlattenValueTable(const Hashtable<ControlPointAddress, ControlPointValue>& table, uint8_t* out);
[[nodiscard]] uint32_t ValueTableFlattenedSize(const Hashtable<ControlPointAddress, ControlPointValue>& table);
/// Appends the values of a block to `queue`. Fewer than 4 bytes: nothing, 0. -1 for a
/// count the bytes cannot hold or above MaxValuesPerBlock (nothing appended), a repeat
/// before any value or past the count, a value past the count or one that does not
/// read, or bytes that end before the count is reached (the values read so far stay).
[[nodiscard]] int32_t UnflattenValues(Queue<ControlPointValue>& queue, const uint8_t* bytes, uint32_t numBytes);
/// CheckFlattenedForm for the block of `set` or of a queue; `typeName` names the set
/// in the log line.
[[nodiscard]] int32_t CheckValuesBlock(const IControlPointValueSet& set, const char* typeName);
[[nodiscard]] int32_t CheckValueQueueBlock(const Queue<ControlPointValue>& values, const char* typeName);
/// CheckValueQueueBlock and then ValueQueueFlattenedSize, in one walk: the size, or -1
/// when the check refuses (logged as there).
[[nodiscard]] int64_t CheckedValueQueueFlattenedSize(const Queue<ControlPointValue>& values, const char* typeName);
/// When every value of the queue is a number, a bool or unset (which the check always
/// passes), the most bytes its block can take; else -1. A writer sized by it skips the
/// checking and measuring walk and trims what it wrote.
[[nodiscard]] int64_t PlainValueQueueBlockBound(const Queue<ControlPointValue>& values);
[[nodiscard]] int32_t CheckValueTableBlock(const Hashtable<ControlPointAddress, ControlPointValue>& table,
                                           const char* typeName);
/// -1 (logged) when `value` is a configuration whose save failed.
[[nodiscard]] int32_t CheckValueForSending(const ControlPointValue& value, const char* typeName);

}  // namespace msgkit
