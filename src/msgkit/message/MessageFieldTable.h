// MessageFieldTable.h — a Message's fields in order: name, hash and value array side by side.
#pragma once

#include "msgkit/message/AbstractDataArray.h"
#include "msgkit/util/String.h"

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>

namespace msgkit {

class MessageFieldIterator;

/// One field: its name, the name's hash (MessageFieldTable::kUnknownHash until a look-up
/// needs it), its value array (never empty in a table's fields; past them an emptied
/// array may wait for reuse) and that array's type code, kept here so look-ups need not
/// ask the array.
struct MessageField {
  String name;
  AbstractDataArrayRef array;
  uint32_t hash = 0;
  uint32_t type = 0;
};

/// The fields of one Message in the order their names were added, held in one array.
/// Small tables are searched by comparing names in a row; past kLinearSearchFields a
/// hash index of field positions is kept beside the array. Removal closes the gap (the
/// order stays) and steps registered iterators back with it. Reading never changes the
/// table, so readers may share a Message that nobody changes. One thread at a time
/// otherwise; running out of memory is logged once and leaves the table unchanged.
/// The table keeps the size its Message measured for it; every change of the fields or
/// of their arrays' items forgets it.
class MessageFieldTable {
 public:
  /// Tables up to this many fields have no index: a row of hashes is faster to scan.
  static constexpr uint32_t kLinearSearchFields = 8;
  /// A field's hash not worked out yet. Name hashes have 28 bits, so no name has it.
  /// A table without an index compares names by length and bytes and leaves the hashes
  /// of the names it takes unknown; one with an index knows every field's hash.
  static constexpr uint32_t kUnknownHash = 0xFFFFFFFFu;

  MessageFieldTable() = default;
  MessageFieldTable(const MessageFieldTable&) = delete;
  MessageFieldTable& operator=(const MessageFieldTable&) = delete;
  /// Detaches registered iterators and releases the arrays in field order.
  ~MessageFieldTable();

  [[nodiscard]] uint32_t GetNumItems() const { return count_; }
  [[nodiscard]] bool IsEmpty() const { return count_ == 0; }
  [[nodiscard]] uint32_t GetCapacity() const { return capacity_; }
  [[nodiscard]] const MessageField* begin() const { return fields_; }
  [[nodiscard]] const MessageField* end() const { return fields_ + count_; }
  [[nodiscard]] const MessageField& FieldAt(uint32_t index) const { return fields_[index]; }
  /// Prefetches the slots (step 0), then the arrays of the first few fields (step 1,
  /// which reads the slots): a loop releasing many messages runs both ahead of itself.
  void PrefetchForRelease(uint32_t step) const {
    constexpr uint32_t kPrefetchedArrays = 2;
    if (step == 0) {
      __builtin_prefetch(fields_);
      return;
    }
    for (uint32_t i = 0; i < count_ && i < kPrefetchedArrays; ++i) __builtin_prefetch(fields_[i].array.GetItem());
  }

  /// False when no field's name is `length` characters long (true may still find none):
  /// most look-ups miss, and most misses are told by one word.
  [[nodiscard]] bool MayHoldNameLength(uint32_t length) const { return ((nameLengths_ >> (length & 63)) & 1) != 0; }
  /// The same for any of the lengths in `mask`, bit n for a length n modulo 64 (NameLengthBit).
  [[nodiscard]] bool MayHoldNameLengths(uint64_t mask) const { return (nameLengths_ & mask) != 0; }
  [[nodiscard]] static uint64_t NameLengthBit(uint32_t length) { return uint64_t(1) << (length & 63); }
  [[nodiscard]] static uint32_t ComputeHash(const String& name) { return name.HashCode(); }
  /// The hash to give a name about to be looked up and added: kUnknownHash while the
  /// table has no index, which then never needs it.
  [[nodiscard]] uint32_t HashToAdd(const char* text, uint32_t length) const {
    return index_ != nullptr ? CalculateStringHash(text, length) : kUnknownHash;
  }
  /// The position of the field called `name` (whose hash is `hash`, or kUnknownHash), or -1.
  [[nodiscard]] int32_t IndexOf(uint32_t hash, const String& name) const {
    return IndexOf(hash, name.Cstr(), name.Length());
  }
  /// The same for the name made of the `length` characters at `text`.
  [[nodiscard]] int32_t IndexOf(uint32_t hash, const char* text, uint32_t length) const;
  [[nodiscard]] MessageField* Find(const String& name) const {
    if (count_ == 0) return nullptr;
    const int32_t index = IndexOf(ComputeHash(name), name);
    return index < 0 ? nullptr : fields_ + index;
  }

  /// Adds a field, named by the `length` characters at `text` (no zero byte among them)
  /// and absent so far, at the end of the order with an empty array for `type`; null on
  /// out of memory. With `keepKeptValues` an emptied slot's kept sub-messages or buffers
  /// stay the new field's values, for a caller that takes them over at once.
  [[nodiscard]] MessageField* AppendNew(uint32_t hash, const char* text, uint32_t length,
                                        uint32_t type, bool keepKeptValues = false);
  /// Adds the next slot's emptied field again, at the end of the order, when it still
  /// holds the name given by the `size` bytes at `text` (its characters and terminator)
  /// and an array of `type`: a pooled message refilled in the shape it had then neither
  /// hashes nor searches for its names. The name is absent for sure: the table's slot
  /// names up to there are all different. The first slot is taken back, too, when a
  /// prefix was put before its name in place since. Null when the slot holds anything else.
  /// At least 8 bytes past `text` must be readable (a record's name is followed by its
  /// type code and size).
  [[nodiscard]] MessageField* ReuseNextSlot(const char* text, uint32_t size, uint32_t type) {
    if (count_ >= distinctNames_) return nullptr;
    MessageField& field = fields_[count_];
    // A slot read over in place (BeginOverwrite) still holds its field's array, which
    // others may hold as well.
    if (field.type != type || !field.array || field.array->GetRefCount() != 1) return nullptr;
    const char* stored = field.name.Cstr();
    if (field.name.Length() + 1 != size) {
      if (!TakeBackPrefixedName(field, text, size)) return nullptr;
    } else if (std::endian::native == std::endian::little && size <= 8 &&
               field.name.AllocatedSize() >= 8) {
      // Most names and their terminator fit one word: compare them in one step.
      uint64_t storedWord;
      uint64_t textWord;
      memcpy(&storedWord, stored, 8);
      memcpy(&textWord, text, 8);
      if (((storedWord ^ textWord) & (~uint64_t(0) >> (64 - 8 * size))) != 0) return nullptr;
    } else if (memcmp(stored, text, size) != 0) {
      return nullptr;
    }
    if (index_ != nullptr) InsertIndexSlot(KnownHash(count_), count_);
    NoteNameLength(size - 1);
    ForgetFlatSize();
    ++count_;
    // The next record most likely refills the next slot: fetch its array meanwhile.
    if (count_ < distinctNames_) __builtin_prefetch(fields_[count_].array.GetItem());
    return &field;
  }
  /// Adds a field whose name is absent at the end of the order; null on out of memory.
  [[nodiscard]] MessageField* Append(uint32_t hash, const String& name, AbstractDataArrayRef&& array);
  /// The same, moving the name in.
  [[nodiscard]] MessageField* Append(uint32_t hash, String&& name, AbstractDataArrayRef&& array);
  /// Puts `prefix` before the names of the fields of `type` (kAnyTypeCode: every field),
  /// which move after the others in their order, as renaming each of them in turn would.
  /// Done in place only when no field's name begins with `prefix` (then no new name can
  /// be taken) and no iterator is registered: 1. Otherwise 0, and nothing changed. -1 on
  /// out of memory: the fields not renamed by then are removed.
  [[nodiscard]] int32_t PrefixNamesInPlace(uint32_t type, TextArg prefix);
  /// Removes the field at `index` (below GetNumItems()), keeping the others' order.
  void RemoveAt(uint32_t index);
  /// Removes the field called `name`; -1 when absent.
  [[nodiscard]] int32_t Remove(const String& name);
  /// Removes every field and detaches registered iterators. Without `releaseStorage` the
  /// storage stays for refilling, and so do the value arrays nobody else holds: emptied,
  /// or still holding numbers or short texts that no field shows until the slot is used
  /// again (a read into it or a new field empties it first).
  void Clear(bool releaseStorage);
  /// Clear(false), except that an emptied sub-message array nobody else holds keeps the
  /// messages only it holds, each emptied the same way: a message read again in the
  /// same shape reads into them instead of taking new ones from the pool; a raw array
  /// keeps the small byte buffers only it holds the same way. Only
  /// ReuseNextSlot hands such an array out with its values; a new sub-message field
  /// there gets the messages set aside, shown by no value, for Message::AppendKeptMessage,
  /// and any other new field gets it empty.
  /// Only messages of `manager`, the table's own Message's, are kept.
  /// Sub-messages kept in slots past the fields are released. With `asKept` (the table's
  /// message is kept by another one being emptied) that is done for an empty table too.
  /// With `leaveKeptTrees` the sub-messages kept that hold fields are not emptied, only
  /// the fields of this table: a kept message is refilled over its fields in place when
  /// it is handed out again (AppendKeptMessage) or read into (Message::Unflatten). What
  /// they hold stays held until then.
  void ClearKeepingSubMessages(const AbstractObjectManager* manager, bool asKept = false,
                               bool leaveKeptTrees = false);
  /// Starts reading over the fields in place: they become emptied slots that still hold
  /// their arrays and values as they are, for ReuseNextSlot and AppendNew to take back
  /// (only an array nobody else holds). Returns the number of fields there were, for
  /// EndOverwrite.
  [[nodiscard]] uint32_t BeginOverwrite() {
    ForgetFlatSize();
    if (count_ == 0 && liveIterators_ == nullptr && overwritten_ == 0) return 0;
    return BeginOverwriteFields();
  }
  /// Empties, as ClearKeepingSubMessages does, the slots of the `previous` fields that
  /// the read did not take back.
  void EndOverwrite(uint32_t previous, const AbstractObjectManager* manager) {
    if (previous > count_) EmptySlots(count_, previous, manager);
  }
  /// BeginOverwrite for fields added one by one, which have no end: the slots the refill
  /// does not take back are emptied with the table's next emptying or read.
  void BeginRefill() { overwritten_ = BeginOverwrite(); }
  /// Exchanges the fields; registered iterators go along with their fields.
  void SwapContents(MessageFieldTable& other);

 private:
  friend class Message;  // keeps its flattened size here
  friend class MessageFieldIterator;

  // What the Message kept of its flattened size, 0 when nothing is kept. Readers that
  // share an unchanging Message may keep it at once: they store the same value.
  [[nodiscard]] uint64_t KeptFlatSize() const { return flatSize_.load(std::memory_order_relaxed); }
  void KeepFlatSize(uint64_t size) const { flatSize_.store(size, std::memory_order_relaxed); }

  // For ReuseNextSlot: the first slot's name, renamed in place with a prefix since it was
  // read (PrefixNamesInPlace, as a client's paths are made the project's), loses the
  // prefix when the rest is the name given (`size` bytes with the terminator). The slots
  // after it may then hold that name: none of them is taken back in this read.
  [[nodiscard]] bool TakeBackPrefixedName(MessageField& field, const char* text, uint32_t size);
  template <class Name>
  MessageField* AppendField(uint32_t hash, Name&& name, AbstractDataArrayRef&& array);
  [[nodiscard]] int32_t Grow();
  // Rebuilds the hash index for the current fields (drops it for a small table); -1 on
  // out of memory, leaving no index.
  [[nodiscard]] int32_t RebuildIndex(uint32_t minSlots);
  void InsertIndexSlot(uint32_t hash, uint32_t position);
  void NoteNameLength(uint32_t length) { nameLengths_ |= uint64_t(1) << (length & 63); }
  // The hash of the name in slot `position`, worked out now if it was left unknown.
  uint32_t KnownHash(uint32_t position) {
    MessageField& field = fields_[position];
    if (field.hash == kUnknownHash) field.hash = ComputeHash(field.name);
    return field.hash;
  }
  void ReleaseIndex();
  void ReleaseFields();
  void EmptyFields(bool keepSubMessages, const AbstractObjectManager* manager, bool asKept, bool leaveKeptTrees);
  // Empties the array of slot `index` for reuse, or lets it go (see EmptyFields).
  void EmptySlot(uint32_t index, bool keepSubMessages, const AbstractObjectManager* manager, bool leaveKeptTrees);
  void EmptySlots(uint32_t from, uint32_t to, const AbstractObjectManager* manager);
  [[nodiscard]] uint32_t BeginOverwriteFields();
  void DetachIterators();
  void ForgetFlatSize() { flatSize_.store(0, std::memory_order_relaxed); }
  // An array in one of the slots reports its changes here; one leaving them no longer does.
  void Hold(AbstractDataArray& array) { array.holderSize_ = &flatSize_; }
  static void Unhold(const AbstractDataArrayRef& array) {
    if (array) array->holderSize_ = nullptr;
  }
  void Register(MessageFieldIterator* iterator) const;
  void Unregister(MessageFieldIterator* iterator) const;

  MessageField* fields_ = nullptr;
  uint32_t count_ = 0;
  uint32_t capacity_ = 0;
  uint32_t* index_ = nullptr;   // slots holding field position + 1; 0 is a free slot
  uint32_t indexSlots_ = 0;     // a power of two, or 0 without an index
  // Bit n set for each field whose name length is n modulo 64; a removal may leave its
  // bit set, an emptied table has none.
  uint64_t nameLengths_ = 0;
  // The names of the first distinctNames_ slots, fields or emptied ones, all differ.
  uint32_t distinctNames_ = 0;
  // Slots from here on have never held a field (nor an array).
  uint32_t usedSlots_ = 0;
  // Slots up to here may still hold the arrays and values of fields before a BeginRefill.
  uint32_t overwritten_ = 0;
  mutable MessageFieldIterator* liveIterators_ = nullptr;  // registered through const tables
  // See KeptFlatSize. The arrays in the slots hold its address, so a table never moves.
  mutable std::atomic<uint64_t> flatSize_{0};
};

}  // namespace msgkit
