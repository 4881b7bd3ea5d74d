// Message.h — the self-describing message: a what-code and named, typed value fields.
#pragma once

#include "msgkit/message/AbstractDataArray.h"
#include "msgkit/message/MessageFieldTable.h"
#include "msgkit/util/FlatCountable.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/ObjectPool.h"
#include "msgkit/util/Point.h"
#include "msgkit/util/Rect.h"
#include "msgkit/util/RefCount.h"
#include "msgkit/util/String.h"
#include "msgkit/util/TypeCodes.h"

#include <cstdint>

namespace msgkit {

class Message;
class MessageFieldIterator;
using MessageRef = Ref<Message>;
using TagRef = Ref<RefCountable>;

/// Deepest "MSGG" nesting Unflatten accepts by default: the top message and 64 levels.
constexpr uint32_t kDefaultMaxMessageNestingDepth = 64;
/// Process-wide nesting limit of Unflatten (levels below the top message).
void SetMaxMessageNestingDepth(uint32_t levels);
[[nodiscard]] uint32_t MaxMessageNestingDepth();

/// A what-code plus named fields, each an ordered array of values of one type code.
/// Fields keep the order in which their names were first added; a name holds one type.
/// Copies copy numbers, strings, points and rectangles and share sub-messages, tags and
/// raw buffers. Counted and pooled (`ObtainMessageFromPool`); one thread at a time.
/// The flattened size of its own fields is measured once and kept until they change.
/// Operations return 0, or -1 for an absent name, another type, an index past the end
/// or out of memory; a failed add that created its field leaves it empty.
class Message : public FlatCountable {
 public:
  Message() = default;
  explicit Message(uint32_t whatCode) : what(whatCode) {}
  /// A copy as AssignFrom makes it (sharing sub-messages, tags and buffers).
  Message(const Message& other);
  Message& operator=(const Message& other) { return AssignFrom(other); }
  ~Message() override;

  /// What the message means: four characters read big-endian, or any number.
  uint32_t what = 0;

  // Flattenable: "PM00", what, field count, then one record per field that can be
  // flattened. Unflatten replaces the contents; -1 for malformed bytes.
  [[nodiscard]] bool HasFixedSize() const override { return false; }
  [[nodiscard]] uint32_t TypeCode() const override { return kMessageTypeCode; }
  [[nodiscard]] uint32_t FlattenedSize() const override {
    // A kept size with nothing above its 32 bits is whole: no sub-message to ask.
    const uint64_t kept = fields_.KeptFlatSize();
    return kept != 0 && (kept >> 32) == 0 ? uint32_t(kept) : MeasureFlattenedSize();
  }
  void Flatten(uint8_t* buffer) const override { (void)FlattenAndMeasure(buffer); }
  /// Flatten, returning the number of bytes written (the flattened size).
  uint32_t FlattenAndMeasure(uint8_t* buffer) const;
  [[nodiscard]] int32_t Unflatten(const uint8_t* bytes, uint32_t numBytes) override;
  /// A Message source is copied with AssignFrom; any other through its flattened form.
  [[nodiscard]] int32_t CopyFromFlattenable(const Flattenable& source) override;

  // Look-up. "ANYT" matches a field of any type.
  [[nodiscard]] AbstractDataArray* LookupFieldArray(const String& name, uint32_t type = kAnyTypeCode) const {
    // Most look-ups miss, and most misses are told by the name's length alone.
    return fields_.MayHoldNameLength(name.Length()) ? FindFieldArray(name, type) : nullptr;
  }
  [[nodiscard]] AbstractDataArrayRef GetArrayRef(const String& name,
                                                 uint32_t type = kAnyTypeCode) const;
  [[nodiscard]] bool HasField(const String& name, uint32_t type = kAnyTypeCode) const {
    return LookupFieldArray(name, type) != nullptr;
  }
  /// True when this message or a sub-message down to `maxDepth` levels below it (0: this
  /// message alone) has a field called `name`, of any type. Empty sub-message values hold
  /// nothing. The walk reads the tables in place: no iterator, no handle per value.
  [[nodiscard]] bool HasFieldInTree(const String& name, uint32_t maxDepth) const {
    return TreeHasField(&name, 1, FieldTable::NameLengthBit(name.Length()), maxDepth);
  }
  /// The same for a field called by any of the `count` names at `names`, in one walk.
  [[nodiscard]] bool HasFieldInTree(const String* names, uint32_t count, uint32_t maxDepth) const {
    uint64_t lengths = 0;
    for (uint32_t i = 0; i < count; ++i) lengths |= FieldTable::NameLengthBit(names[i].Length());
    return TreeHasField(names, count, lengths, maxDepth);
  }
  [[nodiscard]] uint32_t CountFieldItems(const String& name, uint32_t type = kAnyTypeCode) const;
  [[nodiscard]] uint32_t CountFieldsOfType(uint32_t type = kAnyTypeCode) const;
  [[nodiscard]] uint32_t GetNumFields() const { return fields_.GetNumItems(); }
  /// The fields in their order, to be walked in place (`for (const MessageField& field :
  /// message.Fields())`) while nothing changes this Message: no iterator to set up and
  /// take down, as a walk over a command's few fields would cost more than the fields.
  [[nodiscard]] const MessageFieldTable& Fields() const { return fields_; }
  /// Stores the field's type code, value count and fixed-size flag where not null.
  [[nodiscard]] int32_t DescribeField(const String& name, uint32_t* type, uint32_t* count,
                                      bool* fixedSize) const;
  /// The field's array when `name` holds `type`; a new empty field (at the end of the
  /// order) when `name` is absent; null when it holds another type or on out of memory.
  [[nodiscard]] AbstractDataArray* GetOrCreateArray(const String& name, uint32_t type);

  // Adding one value at the end (Append) or the front (Prepend) of a field.
  [[nodiscard]] int32_t AppendString(const String& name, const String& value) { return AddValue(name, kStringTypeCode, &value, sizeof(value), false); }
  [[nodiscard]] int32_t AppendInt8(const String& name, int8_t value) { return AddValue(name, kInt8TypeCode, &value, sizeof(value), false); }
  [[nodiscard]] int32_t AppendInt16(const String& name, int16_t value) { return AddValue(name, kInt16TypeCode, &value, sizeof(value), false); }
  [[nodiscard]] int32_t AppendInt32(const String& name, int32_t value) { return AddValue(name, kInt32TypeCode, &value, sizeof(value), false); }
  [[nodiscard]] int32_t AppendInt64(const String& name, int64_t value) { return AddValue(name, kInt64TypeCode, &value, sizeof(value), false); }
  [[nodiscard]] int32_t AppendBool(const String& name, bool value) { return AddValue(name, kBoolTypeCode, &value, sizeof(value), false); }
  [[nodiscard]] int32_t AppendFloat(const String& name, float value) { return AddValue(name, kFloatTypeCode, &value, sizeof(value), false); }
  [[nodiscard]] int32_t AppendDouble(const String& name, double value) { return AddValue(name, kDoubleTypeCode, &value, sizeof(value), false); }
  [[nodiscard]] int32_t AppendPointer(const String& name, void* value) { return AddValue(name, kPointerTypeCode, &value, sizeof(value), false); }
  [[nodiscard]] int32_t AppendPoint(const String& name, const Point& value) { return AddValue(name, kPointTypeCode, &value, sizeof(value), false); }
  [[nodiscard]] int32_t AppendRect(const String& name, const Rect& value) { return AddValue(name, kRectTypeCode, &value, sizeof(value), false); }
  /// -1 for an empty reference (no field is created).
  [[nodiscard]] int32_t AppendTag(const String& name, const TagRef& tag) { return AddReference(name, kTagTypeCode, tag, false); }
  [[nodiscard]] int32_t AppendMessage(const String& name, const MessageRef& message) { return AddReference(name, kMessageTypeCode, message, false); }
  /// Appends an empty sub-message of `what` to field `name` and returns it for filling
  /// (the field holds it): the next one the field kept when this message was emptied
  /// (pooled or read into), else one from this message's pool. A message refilled in the
  /// shape it had takes nothing from a pool, down its whole tree. Null for a name of
  /// another type or on out of memory (logged).
  [[nodiscard]] Message* AppendKeptMessage(const String& name, uint32_t whatCode = 0);
  /// The same for a name whose hash (`name.HashCode()`) the caller keeps: a name given
  /// again and again is not hashed each time.
  [[nodiscard]] int32_t AppendMessage(const String& name, uint32_t nameHash, const MessageRef& message);
  /// Makes `message` the value of a Message that holds one field only, named `name`,
  /// of one sub-message in an array nobody else holds: a result sent again and again
  /// for one name swaps its value and keeps its field. -1 (nothing changed) for any
  /// other shape or an empty reference.
  [[nodiscard]] int32_t ReplaceSoleMessage(const String& name, const MessageRef& message);
  /// Adds a pooled copy, so later changes to `message` do not reach the field.
  [[nodiscard]] int32_t AppendMessageCopy(const String& name, const Message& message) { return AddMessageCopy(name, message, false); }

  [[nodiscard]] int32_t PrependString(const String& name, const String& value) { return AddValue(name, kStringTypeCode, &value, sizeof(value), true); }
  [[nodiscard]] int32_t PrependInt8(const String& name, int8_t value) { return AddValue(name, kInt8TypeCode, &value, sizeof(value), true); }
  [[nodiscard]] int32_t PrependInt16(const String& name, int16_t value) { return AddValue(name, kInt16TypeCode, &value, sizeof(value), true); }
  [[nodiscard]] int32_t PrependInt32(const String& name, int32_t value) { return AddValue(name, kInt32TypeCode, &value, sizeof(value), true); }
  [[nodiscard]] int32_t PrependInt64(const String& name, int64_t value) { return AddValue(name, kInt64TypeCode, &value, sizeof(value), true); }
  [[nodiscard]] int32_t PrependBool(const String& name, bool value) { return AddValue(name, kBoolTypeCode, &value, sizeof(value), true); }
  [[nodiscard]] int32_t PrependFloat(const String& name, float value) { return AddValue(name, kFloatTypeCode, &value, sizeof(value), true); }
  [[nodiscard]] int32_t PrependDouble(const String& name, double value) { return AddValue(name, kDoubleTypeCode, &value, sizeof(value), true); }
  [[nodiscard]] int32_t PrependPointer(const String& name, void* value) { return AddValue(name, kPointerTypeCode, &value, sizeof(value), true); }
  [[nodiscard]] int32_t PrependPoint(const String& name, const Point& value) { return AddValue(name, kPointTypeCode, &value, sizeof(value), true); }
  [[nodiscard]] int32_t PrependRect(const String& name, const Rect& value) { return AddValue(name, kRectTypeCode, &value, sizeof(value), true); }
  [[nodiscard]] int32_t PrependTag(const String& name, const TagRef& tag) { return AddReference(name, kTagTypeCode, tag, true); }
  [[nodiscard]] int32_t PrependMessage(const String& name, const MessageRef& message) { return AddReference(name, kMessageTypeCode, message, true); }
  [[nodiscard]] int32_t PrependMessageCopy(const String& name, const Message& message) { return AddMessageCopy(name, message, true); }

  // Reading value `index` (value 0 in the forms without one). -1, output untouched,
  // when the field is absent, of another type, or the index is past its end.
  [[nodiscard]] int32_t ReadString(const String& name, uint32_t index, String& out) const {
    return fields_.MayHoldNameLength(name.Length()) ? ReadFoundString(name, index, out) : -1;
  }
  [[nodiscard]] int32_t ReadString(const String& name, String& out) const { return ReadString(name, 0, out); }
  /// The characters stay valid until the field changes.
  [[nodiscard]] int32_t ReadStringPointer(const String& name, uint32_t index, const char*& out) const;
  [[nodiscard]] int32_t ReadStringPointer(const String& name, const char*& out) const { return ReadStringPointer(name, 0, out); }
  /// Copies the value into `out`, which holds one value of `type` (`size` bytes: its
  /// in-memory size). -1 as well when `size` is not that size.
  [[nodiscard]] int32_t ReadFixedValue(const String& name, uint32_t index, uint32_t type, void* out,
                                       uint32_t size) const {
    // Most reads ask for an absent field, told apart by the name's length alone here.
    return fields_.MayHoldNameLength(name.Length()) ? ReadFoundFixedValue(name, index, type, out, size) : -1;
  }
  [[nodiscard]] int32_t ReadInt8(const String& name, uint32_t index, int8_t& out) const { return ReadFixedValue(name, index, kInt8TypeCode, &out, sizeof(out)); }
  [[nodiscard]] int32_t ReadInt16(const String& name, uint32_t index, int16_t& out) const { return ReadFixedValue(name, index, kInt16TypeCode, &out, sizeof(out)); }
  [[nodiscard]] int32_t ReadInt32(const String& name, uint32_t index, int32_t& out) const { return ReadFixedValue(name, index, kInt32TypeCode, &out, sizeof(out)); }
  [[nodiscard]] int32_t ReadInt64(const String& name, uint32_t index, int64_t& out) const { return ReadFixedValue(name, index, kInt64TypeCode, &out, sizeof(out)); }
  [[nodiscard]] int32_t ReadBool(const String& name, uint32_t index, bool& out) const { return ReadFixedValue(name, index, kBoolTypeCode, &out, sizeof(out)); }
  [[nodiscard]] int32_t ReadFloat(const String& name, uint32_t index, float& out) const { return ReadFixedValue(name, index, kFloatTypeCode, &out, sizeof(out)); }
  [[nodiscard]] int32_t ReadDouble(const String& name, uint32_t index, double& out) const { return ReadFixedValue(name, index, kDoubleTypeCode, &out, sizeof(out)); }
  [[nodiscard]] int32_t ReadPointer(const String& name, uint32_t index, void*& out) const { return ReadFixedValue(name, index, kPointerTypeCode, &out, sizeof(out)); }
  [[nodiscard]] int32_t ReadInt8(const String& name, int8_t& out) const { return ReadInt8(name, 0, out); }
  [[nodiscard]] int32_t ReadInt16(const String& name, int16_t& out) const { return ReadInt16(name, 0, out); }
  [[nodiscard]] int32_t ReadInt32(const String& name, int32_t& out) const { return ReadInt32(name, 0, out); }
  [[nodiscard]] int32_t ReadInt64(const String& name, int64_t& out) const { return ReadInt64(name, 0, out); }
  [[nodiscard]] int32_t ReadBool(const String& name, bool& out) const { return ReadBool(name, 0, out); }
  [[nodiscard]] int32_t ReadFloat(const String& name, float& out) const { return ReadFloat(name, 0, out); }
  [[nodiscard]] int32_t ReadPointer(const String& name, void*& out) const { return ReadPointer(name, 0, out); }
  [[nodiscard]] int32_t ReadPoint(const String& name, uint32_t index, Point& out) const { return ReadFixedValue(name, index, kPointTypeCode, &out, sizeof(out)); }
  [[nodiscard]] int32_t ReadRect(const String& name, uint32_t index, Rect& out) const { return ReadFixedValue(name, index, kRectTypeCode, &out, sizeof(out)); }
  /// The stored reference: the sub-message is shared.
  [[nodiscard]] int32_t ReadMessage(const String& name, uint32_t index, MessageRef& out) const { return ReadFixedValue(name, index, kMessageTypeCode, &out, sizeof(out)); }
  [[nodiscard]] int32_t ReadMessage(const String& name, MessageRef& out) const { return ReadMessage(name, 0, out); }
  /// `out` becomes a copy of the stored sub-message; -1 when the stored reference is empty.
  [[nodiscard]] int32_t ReadMessageCopy(const String& name, uint32_t index, Message& out) const;
  [[nodiscard]] int32_t ReadTag(const String& name, uint32_t index, TagRef& out) const { return ReadFixedValue(name, index, kTagTypeCode, &out, sizeof(out)); }

  // Overwriting value `index`; with `okayToAdd` an absent field or an index past the end
  // appends the value instead (a name of another type still fails).
  [[nodiscard]] int32_t OverwriteString(bool okayToAdd, const String& name, uint32_t index, const String& value) { return OverwriteValue(okayToAdd, name, index, kStringTypeCode, &value, sizeof(value)); }
  [[nodiscard]] int32_t OverwriteString(bool okayToAdd, const String& name, const String& value) { return OverwriteString(okayToAdd, name, 0, value); }
  [[nodiscard]] int32_t OverwriteInt8(bool okayToAdd, const String& name, uint32_t index, int8_t value) { return OverwriteValue(okayToAdd, name, index, kInt8TypeCode, &value, sizeof(value)); }
  [[nodiscard]] int32_t OverwriteInt16(bool okayToAdd, const String& name, uint32_t index, int16_t value) { return OverwriteValue(okayToAdd, name, index, kInt16TypeCode, &value, sizeof(value)); }
  [[nodiscard]] int32_t OverwriteInt32(bool okayToAdd, const String& name, uint32_t index, int32_t value) { return OverwriteValue(okayToAdd, name, index, kInt32TypeCode, &value, sizeof(value)); }
  [[nodiscard]] int32_t OverwriteInt32(bool okayToAdd, const String& name, int32_t value) { return OverwriteInt32(okayToAdd, name, 0, value); }
  [[nodiscard]] int32_t OverwriteInt64(bool okayToAdd, const String& name, uint32_t index, int64_t value) { return OverwriteValue(okayToAdd, name, index, kInt64TypeCode, &value, sizeof(value)); }
  [[nodiscard]] int32_t OverwriteBool(bool okayToAdd, const String& name, uint32_t index, bool value) { return OverwriteValue(okayToAdd, name, index, kBoolTypeCode, &value, sizeof(value)); }
  [[nodiscard]] int32_t OverwriteFloat(bool okayToAdd, const String& name, uint32_t index, float value) { return OverwriteValue(okayToAdd, name, index, kFloatTypeCode, &value, sizeof(value)); }
  [[nodiscard]] int32_t OverwriteDouble(bool okayToAdd, const String& name, uint32_t index, double value) { return OverwriteValue(okayToAdd, name, index, kDoubleTypeCode, &value, sizeof(value)); }
  [[nodiscard]] int32_t OverwritePointer(bool okayToAdd, const String& name, uint32_t index, void* value) { return OverwriteValue(okayToAdd, name, index, kPointerTypeCode, &value, sizeof(value)); }
  [[nodiscard]] int32_t OverwritePoint(bool okayToAdd, const String& name, uint32_t index, const Point& value) { return OverwriteValue(okayToAdd, name, index, kPointTypeCode, &value, sizeof(value)); }
  [[nodiscard]] int32_t OverwriteRect(bool okayToAdd, const String& name, uint32_t index, const Rect& value) { return OverwriteValue(okayToAdd, name, index, kRectTypeCode, &value, sizeof(value)); }
  /// -1 for an empty reference.
  [[nodiscard]] int32_t OverwriteTag(bool okayToAdd, const String& name, uint32_t index, const TagRef& tag);
  [[nodiscard]] int32_t OverwriteMessage(bool okayToAdd, const String& name, uint32_t index, const MessageRef& message);
  [[nodiscard]] int32_t OverwriteMessageCopy(bool okayToAdd, const String& name, uint32_t index, const Message& message);

  // Removing, renaming, moving and copying fields.
  [[nodiscard]] int32_t DeleteField(const String& name);
  /// Removes one value; a field left without values is removed as well.
  [[nodiscard]] int32_t DeleteFieldItem(const String& name, uint32_t index);
  /// Puts the field (same values) under `newName` at the end of the order, replacing
  /// any field called `newName`.
  [[nodiscard]] int32_t RenameField(const String& oldName, const String& newName);
  /// The same with names the caller hands over (never keys of this Message's table).
  [[nodiscard]] int32_t RenameField(String&& oldName, String&& newName);
  /// Renames every field of `type` (kAnyTypeCode: every field) to `prefix` + its name,
  /// in field order, as RenameField does one at a time: the renamed fields end up last,
  /// in their order. In place, without a look-up per field, unless a name already begins
  /// with `prefix`. 0, or -1 on out of memory (a field not renamed by then is removed).
  [[nodiscard]] int32_t PrefixFieldNames(uint32_t type, TextArg prefix);
  /// Puts a clone of the field into `target`, last, replacing its field of that name.
  [[nodiscard]] int32_t CopyFieldTo(const String& name, Message& target) const;
  /// Moves the field (the same array) to `target`, last, replacing its field of that name.
  [[nodiscard]] int32_t ShareFieldWith(const String& name, Message& target);
  /// Removes every field (the what-code stays); the table keeps its storage.
  void ClearFields() { fields_.Clear(false); }
  /// The same, keeping the sub-messages only this message holds, emptied, for the next
  /// Unflatten to read into (they are not fields), those of its own pool only: another
  /// pool may be gone before this message is used again. What a pooled message does.
  /// `asKeptSubMessage`: this message is itself being kept by another one emptied so.
  /// `leaveKeptTrees`: the kept sub-messages that hold fields are not emptied: they are
  /// refilled over their fields in place when handed out again (AppendKeptMessage) or
  /// read into (Unflatten), and what they hold stays held until then.
  void ClearFieldsKeepingSubMessages(bool asKeptSubMessage = false, bool leaveKeptTrees = false) {
    fields_.ClearKeepingSubMessages(GetManager(), asKeptSubMessage, leaveKeptTrees);
  }

  /// Removes every field for a refill in the shape it had: their arrays and values stay
  /// in their slots for the refill's adds to take back in place (sub-messages, flattened
  /// copies, numbers; never an array held elsewhere). What the refill does not take back
  /// is emptied with the next emptying or read.
  void ClearFieldsForRefill() { fields_.BeginRefill(); }

  // Whole messages.
  /// Becomes a copy of `source` in its field order; a field whose clone runs out of
  /// memory is left out.
  Message& AssignFrom(const Message& source);
  /// Same what-code and the same fields (name, type, values) in any order.
  [[nodiscard]] bool EqualsMessage(const Message& other) const;
  [[nodiscard]] bool operator==(const Message& other) const { return EqualsMessage(other); }
  [[nodiscard]] bool operator!=(const Message& other) const { return !EqualsMessage(other); }
  /// Every field of this message is in `other` with the same type and value count
  /// (and the same values with `compareValues`).
  [[nodiscard]] bool FieldsContainedIn(const Message& other, bool compareValues) const;
  /// Exchanges what-codes and fields without copying.
  void SwapContents(Message& other);

  /// Walks the names of the fields of `type` ("ANYT": all) in order; see
  /// MessageFieldIterator for `flags`.
  [[nodiscard]] MessageFieldIterator IterateFieldNames(uint32_t type = kAnyTypeCode,
                                                       uint32_t flags = 0) const;

  // Description: a header line, then per field an entry line and its value lines.
  /// Appends the description; sub-messages are described too (indent + 3) with `recurse`.
  /// The values of a field named "passwd" show as "<hidden>".
  void DescribeToString(String& out, bool recurse = true, uint32_t indent = 0) const;
  void PrintToConsole(bool recurse = true, uint32_t indent = 0) const;
  [[nodiscard]] String PrintToString(bool recurse = true, uint32_t indent = 0) const;

  // Generic field operations by type code (MessageGenericFields.cpp).
  /// Adds the object by reference under its own type code ("MSGG" only for a Message;
  /// "CSTR" is refused). -1 for an empty reference.
  [[nodiscard]] int32_t AppendFlatReference(const String& name, const FlatCountableRef& object) { return AddFlatReference(name, object, false); }
  [[nodiscard]] int32_t PrependFlatReference(const String& name, const FlatCountableRef& object) { return AddFlatReference(name, object, true); }
  /// Adds a copy chosen by the object's type code: a String, a Message, or the object's
  /// flattened bytes in a raw field of its code.
  [[nodiscard]] int32_t AppendFlattened(const String& name, const Flattenable& object) { return AddFlattened(name, object, false); }
  [[nodiscard]] int32_t PrependFlattened(const String& name, const Flattenable& object) { return AddFlattened(name, object, true); }
  /// Adds a pooled ByteBuffer of the object's flattened bytes to the field of `type`: a
  /// buffer the emptied field kept (see AppendKeptMessage) when one waits.
  [[nodiscard]] int32_t AddFlattenedCopy(const String& name, const Flattenable& object, uint32_t type, bool prepend);
  /// Adds `object` itself (shared) to the field of `type`.
  [[nodiscard]] int32_t AddReferenceItem(const String& name, const FlatCountableRef& object, uint32_t type, bool prepend);
  /// Adds values given as in-memory bytes: "CSTR" text (at most `numBytes` bytes, up to
  /// a zero byte), whole values of a fixed-size type, or one raw value of any other code.
  [[nodiscard]] int32_t AppendTypedData(const String& name, const void* data, uint32_t numBytes,
                                        uint32_t type, bool prepend = false);
  /// The stored reference of a raw or "MSGG" value; -1 for other types.
  [[nodiscard]] int32_t ReadFlatReference(const String& name, uint32_t index, FlatCountableRef& out) const;
  /// Copies the value into `destination` when it takes the field's type code.
  [[nodiscard]] int32_t ReadFlatObject(const String& name, uint32_t index, Flattenable& destination) const;
  /// Where the value's bytes are and how many ("ANYT": the field's own type decides).
  [[nodiscard]] int32_t LocateItemData(const String& name, uint32_t type, uint32_t index,
                                       const void*& data, uint32_t* size) const;
  [[nodiscard]] int32_t LocateItemData(const String& name, uint32_t type, const void*& data,
                                       uint32_t* size) const { return LocateItemData(name, type, 0, data, size); }
  [[nodiscard]] int32_t LocateItemPointer(const String& name, uint32_t type, uint32_t index,
                                          const void*& data) const { return LocateItemData(name, type, index, data, nullptr); }
  [[nodiscard]] int32_t OverwriteFlatReference(bool okayToAdd, const String& name, uint32_t index,
                                               const FlatCountableRef& object);
  [[nodiscard]] int32_t OverwriteFlattened(bool okayToAdd, const String& name, uint32_t index,
                                           const Flattenable& object);
  [[nodiscard]] int32_t OverwriteTypedItem(bool okayToAdd, const String& name, uint32_t index,
                                           const void* data, uint32_t numBytes, uint32_t type);
  [[nodiscard]] int32_t OverwriteTypedData(bool okayToAdd, const String& name, uint32_t type,
                                           uint32_t index, const void* data, uint32_t numBytes);

  /// See MessageFieldTable::PrefetchForRelease.
  void PrefetchForRelease(uint32_t step) const { fields_.PrefetchForRelease(step); }

 private:
  friend class MessageFieldIterator;
  using FieldTable = MessageFieldTable;

  // ReadString and ReadFixedValue past the length test.
  [[nodiscard]] int32_t ReadFoundString(const String& name, uint32_t index, String& out) const;
  [[nodiscard]] int32_t ReadFoundFixedValue(const String& name, uint32_t index, uint32_t type, void* out,
                                            uint32_t size) const;
  // FlattenedSize past a whole kept size.
  [[nodiscard]] uint32_t MeasureFlattenedSize() const;
  // HasFieldInTree with the names' length bits (MessageFieldTable::NameLengthBit) made.
  [[nodiscard]] bool TreeHasField(const String* names, uint32_t count, uint64_t lengths, uint32_t maxDepth) const;
  // LookupFieldArray past the length test.
  [[nodiscard]] AbstractDataArray* FindFieldArray(const String& name, uint32_t type) const;
  [[nodiscard]] int32_t AddValue(const String& name, uint32_t type, const void* item,
                                 uint32_t numBytes, bool prepend);
  template <class R>
  [[nodiscard]] int32_t AddReference(const String& name, uint32_t type, const R& ref, bool prepend) {
    if (!ref) return -1;
    return AddValue(name, type, &ref, sizeof(ref), prepend);
  }
  [[nodiscard]] int32_t AddMessageCopy(const String& name, const Message& message, bool prepend);
  [[nodiscard]] int32_t OverwriteValue(bool okayToAdd, const String& name, uint32_t index,
                                       uint32_t type, const void* item, uint32_t numBytes);
  [[nodiscard]] int32_t AddFlatReference(const String& name, const FlatCountableRef& object, bool prepend);
  [[nodiscard]] int32_t AddFlattened(const String& name, const Flattenable& object, bool prepend);
  // Unflatten after the fields became slots to read over.
  [[nodiscard]] int32_t UnflattenOver(const uint8_t* bytes, uint32_t numBytes);
  [[nodiscard]] int32_t UnflattenFields(const uint8_t* bytes, uint32_t numBytes);
  // Adds a field whose name is absent at the end of the order; -1 on out of memory.
  [[nodiscard]] int32_t AppendField(const String& name, AbstractDataArrayRef&& array);
  // GetOrCreateArray for a refill: a new field's array still holds what its emptied slot
  // kept (*created tells), for the caller to take over.
  [[nodiscard]] AbstractDataArray* GetOrCreateRefillArray(const String& name, uint32_t type, bool* created);
  // GetOrCreateArray for the `length` characters at `text` (no zero byte among them),
  // whose hash is `hash`.
  [[nodiscard]] AbstractDataArray* GetOrCreateField(uint32_t hash, const char* text,
                                                    uint32_t length, uint32_t type);

  FieldTable fields_;
};

/// Walks the field names of a Message that have one type ("ANYT": every field), in
/// field order. Made with the table iterator's flags: 0 walks forwards and stays valid
/// when fields are removed during the walk; kHashtableIteratorBackwards walks backwards;
/// kHashtableIteratorNoRegister is cheaper but only for a Message that does not change.
/// A walk that reached its end stays there; clearing or destroying the Message ends it.
class MessageFieldIterator {
 public:
  MessageFieldIterator() = default;
  MessageFieldIterator(const Message& message, uint32_t type = kAnyTypeCode, uint32_t flags = 0)
      : type_(type), flags_(flags) {
    Attach(&message.fields_, IsBackwards() ? message.fields_.GetNumItems() : 0);
  }
  /// Walks on from `other`'s position, independently of it.
  MessageFieldIterator(const MessageFieldIterator& other) { *this = other; }
  MessageFieldIterator& operator=(const MessageFieldIterator& other);
  ~MessageFieldIterator() { Detach(); }

  // Inline: every command and every change walks a few messages' fields.
  /// The next matching name, moving past it; null at the end.
  [[nodiscard]] const String* NextName() {
    const MessageField* field = FindMatch(true);
    return field != nullptr ? &field->name : nullptr;
  }
  /// NextName, also giving the field's value array (untouched at the end), so a walk
  /// over the fields needs no look-up by name.
  [[nodiscard]] const String* NextName(const AbstractDataArray*& array) {
    const MessageField* field = FindMatch(true);
    if (field == nullptr) return nullptr;
    array = field->array.GetItem();
    return &field->name;
  }
  /// The next matching name without moving past it; null at the end.
  [[nodiscard]] const String* CurrentName() {
    const MessageField* field = FindMatch(false);
    return field != nullptr ? &field->name : nullptr;
  }
  /// The same, copying the name; 0, or -1 at the end.
  [[nodiscard]] int32_t NextNameString(String& out);
  [[nodiscard]] int32_t CurrentNameString(String& out);
  [[nodiscard]] bool HasMoreFieldNames() { return CurrentName() != nullptr; }

 private:
  friend class MessageFieldTable;

  // The next field of the wanted type, its position kept (`moveOn`: kept past it); null
  // at the end, detached. The direction is tested once per call, not once per field, and
  // the table is read through locals: the walk over a message of a few fields is a
  // handful of steps.
  [[nodiscard]] const MessageField* FindMatch(bool moveOn) {
    const MessageFieldTable* table = table_;
    if (table == nullptr) return nullptr;
    const uint32_t type = type_;
    uint32_t position = position_;
    if (!IsBackwards()) {
      for (const uint32_t count = table->GetNumItems(); position < count; ++position) {
        const MessageField& field = table->FieldAt(position);
        if (type == kAnyTypeCode || field.type == type) {
          position_ = moveOn ? position + 1 : position;
          return &field;
        }
      }
    } else {
      for (; position > 0; --position) {
        const MessageField& field = table->FieldAt(position - 1);
        if (type == kAnyTypeCode || field.type == type) {
          position_ = moveOn ? position - 1 : position;
          return &field;
        }
      }
    }
    Detach();  // at the end for good: fields added later are not walked
    return nullptr;
  }
  [[nodiscard]] bool IsBackwards() const { return (flags_ & kHashtableIteratorBackwards) != 0; }
  [[nodiscard]] bool IsRegistered() const { return (flags_ & kHashtableIteratorNoRegister) == 0; }
  void Attach(const MessageFieldTable* table, uint32_t position) {
    position_ = position;
    table_ = table;
    if (table_ != nullptr && IsRegistered()) table_->Register(this);
  }
  void Detach() {
    if (table_ != nullptr && IsRegistered()) table_->Unregister(this);
    table_ = nullptr;
  }

  const MessageFieldTable* table_ = nullptr;  // null: detached, at the end
  uint32_t position_ = 0;  // forwards the next field's position, backwards that + 1
  uint32_t type_ = kAnyTypeCode;
  uint32_t flags_ = kHashtableIteratorNoRegister;
  MessageFieldIterator* previousIterator_ = nullptr;  // the table's live list
  MessageFieldIterator* nextIterator_ = nullptr;
};

inline MessageFieldIterator Message::IterateFieldNames(uint32_t type, uint32_t flags) const {
  return MessageFieldIterator(*this, type, flags);
}

/// The process-wide Message pool (100 spares, with per-thread spares in front).
[[nodiscard]] ThreadCachedObjectPool<Message>& GetMessagePool();
/// The pool of Messages read from streams (1,024 spares): a reader hands on a burst of
/// messages at once, and gets them all back at once when they are handled.
[[nodiscard]] ThreadCachedObjectPool<Message>& GetReceivedMessagePool();
/// An empty pooled Message with what-code `what`; empty on out of memory (logged).
[[nodiscard]] MessageRef ObtainMessageFromPool(uint32_t what = 0);
[[nodiscard]] MessageRef ObtainMessageFromPool(ObjectPool<Message>& pool, uint32_t what = 0);
[[nodiscard]] inline MessageRef GetMessageFromPool(uint32_t what = 0) { return ObtainMessageFromPool(what); }
/// The pool `message` came from, or the process-wide pool for a message of no pool.
[[nodiscard]] ObjectPool<Message>& GetPoolOfMessage(const Message& message);
/// An empty Message to nest inside `parent`, from `parent`'s pool: a tree built or read
/// into a message of a pool with many spares takes all its messages from there.
[[nodiscard]] inline MessageRef ObtainNestedMessageFromPool(const Message& parent, uint32_t what = 0) {
  return ObtainMessageFromPool(GetPoolOfMessage(parent), what);
}
/// A pooled copy of `source` (AssignFrom); empty on out of memory.
[[nodiscard]] MessageRef ObtainMessageCopyFromPool(const Message& source);
[[nodiscard]] MessageRef ObtainMessageCopyFromPool(ObjectPool<Message>& pool, const Message& source);
/// One process-wide empty Message (what-code 0, no fields) for readers that need some
/// message; never change it.
[[nodiscard]] const MessageRef& SharedEmptyMessage();
/// The pool's recycle step: what-code 0 and no fields, table storage kept.
void RecycleMessage(Message* message, void* userData);
/// The same, leaving the sub-messages it keeps as they are until they are used again
/// (ClearFieldsKeepingSubMessages with `leaveKeptTrees`): for a pool whose messages are
/// filled in one shape again and again, whose tree is then refilled in place instead of
/// emptied at every return. Their values stay held while the spare waits.
void RecycleMessageKeepingTrees(Message* message, void* userData);

}  // namespace msgkit
