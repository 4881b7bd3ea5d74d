// Hashtable.h — ordered hash table whose one entry array is both entry pool and bucket table.
#pragma once

#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/OutOfMemory.h"
#include "msgkit/util/PrimeNumbers.h"
#include "msgkit/util/String.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>

namespace msgkit {

namespace internal {
/// Raw memory for a table's entry array: a block of this thread's recently freed ones
/// when one of exactly `numBytes` is kept, else a new one; null on out of memory.
[[nodiscard]] void* ObtainHashtableBlock(size_t numBytes);
/// Takes back a block from ObtainHashtableBlock (its entries destroyed): kept for
/// reuse by this thread within a small budget, else freed.
void ReleaseHashtableBlock(void* block, size_t numBytes);
}  // namespace internal

template <class T>
class Ref;
template <class K, class V>
class Hashtable;
template <class K, class V>
class HashtableIterator;

/// Iterator flags: walk from the tail backwards; do not register with the table (cheaper,
/// but only for walks over a table that does not change meanwhile).
constexpr uint32_t kHashtableIteratorBackwards = 1u << 0;
constexpr uint32_t kHashtableIteratorNoRegister = 1u << 1;

/// Auto-sort modes: keep insertion order, keep sorted by key, keep sorted by value.
constexpr int32_t kAutoSortOff = 0;
constexpr int32_t kAutoSortByKey = 1;
constexpr int32_t kAutoSortByValue = 2;

/// Hash of a key. A key type with a `HashCode()` member is hashed by it (String and the
/// control-point key types); handles (`Ref`) by the address they hold; pointers by
/// address, except plain character pointers, which hash by their text (but still compare
/// by address); integers by their value widened to 32 bits, sign-extended when signed.
/// Specialise this for any other key type. Equality is the key type's `==`.
template <class K>
struct HashtableKeyHash {
  uint32_t operator()(const K& key) const {
    if constexpr (requires { key.HashCode(); }) {
      return static_cast<uint32_t>(key.HashCode());
    } else if constexpr (std::is_same_v<K, const char*> || std::is_same_v<K, char*>) {
      return CalculateStringHash(key);
    } else if constexpr (std::is_pointer_v<K>) {
      const uint64_t address = reinterpret_cast<uintptr_t>(key);
      return static_cast<uint32_t>(address) ^ static_cast<uint32_t>(address >> 32);
    } else if constexpr (std::is_enum_v<K>) {
      return HashtableKeyHash<std::underlying_type_t<K>>()(static_cast<std::underlying_type_t<K>>(key));
    } else if constexpr (std::is_integral_v<K> && sizeof(K) <= 4) {
      if constexpr (std::is_signed_v<K>) return static_cast<uint32_t>(static_cast<int32_t>(key));
      return static_cast<uint32_t>(key);
    } else if constexpr (std::is_integral_v<K>) {
      const uint64_t bits = static_cast<uint64_t>(key);
      return static_cast<uint32_t>(bits) ^ static_cast<uint32_t>(bits >> 32);
    } else {
      static_assert(sizeof(K) == 0, "key type needs a HashCode() member or a HashtableKeyHash");
      return 0;
    }
  }
};

template <class T>
struct HashtableKeyHash<Ref<T>> {
  uint32_t operator()(const Ref<T>& key) const { return HashRef(key); }
};

/// One slot of a table's entry array. In use it holds a key and value on a bucket chain
/// and on the iteration order; free it holds defaults and sits on the free list. Its
/// `bucketDesignation_` belongs to the slot's other role: the head of bucket i.
template <class K, class V>
class HashtableEntry {
 public:
  const K& GetKey() const { return key_; }
  V& GetValue() { return value_; }
  const V& GetValue() const { return value_; }
  /// The entry after this one in its table's iteration order, or null.
  const HashtableEntry* GetNextEntry() const { return iterationNext_; }

 private:
  friend class Hashtable<K, V>;
  friend class HashtableIterator<K, V>;
  static constexpr uint32_t kFreeHash = 0xFFFFFFFFu;

  bool IsFree() const { return hash_ == kFreeHash; }

  uint32_t hash_ = kFreeHash;
  K key_{};
  V value_{};
  HashtableEntry* bucketPrevious_ = nullptr;  // free entries: free-list links
  HashtableEntry* bucketNext_ = nullptr;
  HashtableEntry* iterationPrevious_ = nullptr;
  HashtableEntry* iterationNext_ = nullptr;
  HashtableEntry* bucketDesignation_ = this;  // entry heading this slot's bucket, if any
  HashtableEntry* designatedBy_ = this;       // slot whose designation points here
};

/// Walks a table's iteration order forwards or backwards. A registered iterator (the
/// default) survives any change of its table: removals and moves step it off the entry,
/// growth carries it over, a swap takes it along, clearing or destroying the table
/// detaches it (every step then returns null). The key and value positions move
/// independently. Made and used by the thread that uses the table.
template <class K, class V>
class HashtableIterator {
 public:
  /// A detached iterator; assign one to it to walk.
  HashtableIterator() = default;
  explicit HashtableIterator(const Hashtable<K, V>& table, uint32_t flags = 0);
  /// Starts at `startKey`'s entry; at the end at once when the key is absent.
  HashtableIterator(const Hashtable<K, V>& table, const K& startKey, uint32_t flags);
  HashtableIterator(const HashtableIterator& rhs) { *this = rhs; }
  ~HashtableIterator();
  /// Takes over rhs's table, flags and positions; walks on independently of rhs.
  HashtableIterator& operator=(const HashtableIterator& rhs);

  /// The next key (or value), or null at the end of the walk or when detached.
  const K* NextKey() { return Step(keyPosition_); }
  /// The stored value itself: it may be changed through the pointer.
  V* NextValue() {
    Entry* entry = owner_ ? valuePosition_ : nullptr;
    if (entry == nullptr) return nullptr;
    valuePosition_ = Following(entry);
    return &entry->value_;
  }
  [[nodiscard]] int32_t GetNextKey(K& key);
  [[nodiscard]] int32_t GetNextValue(V& value);
  /// One key step and one value step; -1 as soon as either is at its end.
  [[nodiscard]] int32_t GetNextKeyAndValue(K& key, V& value);
  [[nodiscard]] int32_t GetNextKeyAndValue(const K*& key, V*& value);
  const K* CurrentKey() const { return owner_ && keyPosition_ ? &keyPosition_->key_ : nullptr; }
  V* CurrentValue() const { return owner_ && valuePosition_ ? &valuePosition_->value_ : nullptr; }
  bool HasMoreEntries() const { return owner_ != nullptr && keyPosition_ != nullptr; }
  uint32_t GetFlags() const { return flags_; }

 private:
  using Entry = HashtableEntry<K, V>;
  friend class Hashtable<K, V>;

  bool IsBackwards() const { return (flags_ & kHashtableIteratorBackwards) != 0; }
  bool IsRegistered() const { return (flags_ & kHashtableIteratorNoRegister) == 0; }
  Entry* Following(const Entry* entry) const {
    return IsBackwards() ? entry->iterationPrevious_ : entry->iterationNext_;
  }
  const K* Step(Entry*& position) {
    Entry* entry = owner_ ? position : nullptr;
    if (entry == nullptr) return nullptr;
    position = Following(entry);
    return &entry->key_;
  }
  void Register(Hashtable<K, V>* table);

  Entry* growKeyPosition_ = nullptr;    // used only while the table grows
  Entry* growValuePosition_ = nullptr;
  Entry* keyPosition_ = nullptr;
  Entry* valuePosition_ = nullptr;
  uint32_t flags_ = kHashtableIteratorNoRegister;
  HashtableIterator* previousIterator_ = nullptr;
  HashtableIterator* nextIterator_ = nullptr;
  Hashtable<K, V>* owner_ = nullptr;
};

/// Maps keys to values, keeping the entries in one iteration order: insertion order, or
/// sorted when auto-sort is on, changed by moves and sorts. All entries live in a single
/// array of prime size (7 by default, allocated at the first insertion) that is rebuilt
/// at GetNextPrime(2 × size) when a new key finds it full. Running out of memory is
/// logged once and reported (-1 or null) with the table unchanged; absent keys and bad
/// indices are reported by the result alone. No lock: one thread at a time.
template <class K, class V>
class Hashtable {
 public:
  using Entry = HashtableEntry<K, V>;
  using Iterator = HashtableIterator<K, V>;
  using KeyCompareFunc = int32_t (*)(const K* key1, const K* key2, void* cookie);
  using ValueCompareFunc = int32_t (*)(const V* value1, const V* value2, void* cookie);

  /// Allocates nothing. Not explicit, so that containers can value-initialise tables.
  Hashtable() : Hashtable(7) {}
  /// Allocates nothing. A capacity of 0 is taken as 1.
  explicit Hashtable(uint32_t initialCapacity)
      : initialCapacity_(initialCapacity ? initialCapacity : 1),
        bucketCount_(initialCapacity_),
        bucketDivisor_(DivisorFor(initialCapacity_)) {}
  /// Takes rhs's settings (capacity, compare functions, mode, cookie) and its entries.
  Hashtable(const Hashtable& rhs);
  /// Detaches every registered iterator, releases the values in iteration order.
  ~Hashtable();
  Hashtable& operator=(const Hashtable& rhs) { return CopyFrom(rhs); }
  /// Replaces the contents with rhs's entries, keeping this table's own settings.
  Hashtable& CopyFrom(const Hashtable& rhs);
  /// Exchanges everything but the initial capacities; iterators follow their entries.
  void SwapContents(Hashtable& other);

  uint32_t GetNumItems() const { return count_; }
  bool IsEmpty() const { return count_ == 0; }
  bool HasItems() const { return count_ != 0; }
  uint32_t GetBucketCount() const { return bucketCount_; }
  uint32_t GetInitialCapacity() const { return initialCapacity_; }
  bool HasEntryArray() const { return entries_ != nullptr; }
  /// Starts fetching the entry array (up to 32 KiB of it) into the cache, for a walk over
  /// a table that is likely cold: the iteration order jumps around the array, so each step
  /// would otherwise wait for the memory the previous one pointed to.
  void PrefetchEntries() const {
    if (entries_ == nullptr) return;
    constexpr size_t kMaxBytes = 32 * 1024;
    constexpr size_t kLineBytes = 64;
    const size_t bytes = sizeof(Entry) * size_t(bucketCount_);
    const char* const first = reinterpret_cast<const char*>(entries_);
    for (size_t offset = 0; offset < bytes && offset < kMaxBytes; offset += kLineBytes) {
      __builtin_prefetch(first + offset);
    }
  }

  [[nodiscard]] int32_t PutValue(const K& key, const V& value) {
    return PutEntry(ComputeHash(key), key, value) ? 0 : -1;
  }
  /// Hands back the replaced value (when the key was present) and the was-present flag.
  [[nodiscard]] int32_t PutValue(const K& key, const V& value, V* replacedValue, bool* wasPresent) {
    return PutEntry(ComputeHash(key), key, value, replacedValue, wasPresent) ? 0 : -1;
  }
  /// Pointer to the key's value, putting `defaultValue` first when absent; null on failure.
  [[nodiscard]] V* GetOrPut(const K& key, const V& defaultValue = V());
  /// The entry now holding key and value, or null on out of memory. `hash` comes from
  /// ComputeHash.
  [[nodiscard]] Entry* PutEntry(uint32_t hash, const K& key, const V& value,
                                V* replacedValue = nullptr, bool* wasPresent = nullptr) {
    return PutEntryImpl(hash, key, value, replacedValue, wasPresent);
  }
  /// The same, moving the key in when it is new (a present key leaves `key` as it was).
  [[nodiscard]] Entry* PutEntry(uint32_t hash, K&& key, const V& value,
                                V* replacedValue = nullptr, bool* wasPresent = nullptr) {
    return PutEntryImpl(hash, std::move(key), value, replacedValue, wasPresent);
  }
  /// The entry holding the key, or null.
  Entry* FindEntry(uint32_t hash, const K& key) const;

  bool ContainsKey(const K& key) const { return Find(key) != nullptr; }
  /// True when some entry's value equals `value` (linear walk).
  bool ContainsValue(const V& value) const;
  V* GetValuePointer(const K& key) {
    Entry* entry = Find(key);
    return entry ? &entry->value_ : nullptr;
  }
  const V* GetValuePointer(const K& key) const {
    const Entry* entry = Find(key);
    return entry ? &entry->value_ : nullptr;
  }
  /// Copies the key's value into `value`; -1 (value untouched) when absent.
  [[nodiscard]] int32_t ReadValue(const K& key, V& value) const;

  /// The head of the iteration order (walk on with GetNextEntry), or null: the cheapest
  /// walk, for a table that does not change meanwhile.
  const Entry* GetFirstEntry() const { return iterationHead_; }
  const K* GetFirstKey() const { return iterationHead_ ? &iterationHead_->key_ : nullptr; }
  V* GetFirstValue() { return iterationHead_ ? &iterationHead_->value_ : nullptr; }
  const V* GetFirstValue() const { return iterationHead_ ? &iterationHead_->value_ : nullptr; }
  const K* GetLastKey() const { return iterationTail_ ? &iterationTail_->key_ : nullptr; }
  V* GetLastValue() { return iterationTail_ ? &iterationTail_->value_ : nullptr; }
  const V* GetLastValue() const { return iterationTail_ ? &iterationTail_->value_ : nullptr; }

  /// Removes the key, moving its value into `removedValue` when given; -1 when absent.
  [[nodiscard]] int32_t RemoveEntry(const K& key, V* removedValue = nullptr);
  /// Empties the table and detaches every registered iterator. Without `releaseStorage`
  /// the array stays for refilling; with it the array is freed and the bucket count
  /// returns to the initial capacity.
  void Clear(bool releaseStorage = false);
  /// Makes the table hold at least `minBuckets` buckets (GetNextPrime of the request);
  /// -1 on out of memory with nothing changed. On an empty table only the size of the
  /// next allocation changes.
  [[nodiscard]] int32_t GrowTable(uint32_t minBuckets);

  /// Position of the key in the iteration order, or -1 when absent.
  int32_t IndexOfKey(const K& key) const;
  /// The entry at `index` of the iteration order, or null when out of range.
  Entry* GetEntryAt(uint32_t index) const;
  const K* GetKeyAt(uint32_t index) const {
    const Entry* entry = GetEntryAt(index);
    return entry ? &entry->key_ : nullptr;
  }
  [[nodiscard]] int32_t GetKeyAt(uint32_t index, K& key) const;

  // Moves ignore auto-sort; -1 when a key is absent or both keys name one entry.
  [[nodiscard]] int32_t MoveEntryBefore(const K& key, const K& beforeKey);
  [[nodiscard]] int32_t MoveEntryAfter(const K& key, const K& afterKey);
  [[nodiscard]] int32_t MoveToFront(const K& key);
  [[nodiscard]] int32_t MoveToBack(const K& key);

  /// Stable merge sort of the order; values decide when `valueCompare` is given. -1 when
  /// both functions are null.
  [[nodiscard]] int32_t SortEntries(KeyCompareFunc keyCompare, ValueCompareFunc valueCompare,
                                    void* cookie = nullptr);
  void SortByKey(KeyCompareFunc keyCompare, void* cookie = nullptr) {
    if (keyCompare != nullptr && count_ > 0) (void)SortEntries(keyCompare, nullptr, cookie);
  }
  [[nodiscard]] int32_t SortByValue(ValueCompareFunc valueCompare, void* cookie = nullptr) {
    return SortEntries(nullptr, valueCompare, cookie);
  }
  /// Sorts with the table's own functions chosen by the auto-sort mode.
  [[nodiscard]] int32_t Sort() {
    return SortEntries(autoSortMode_ == kAutoSortByValue ? nullptr : keyCompare_,
                       autoSortMode_ == kAutoSortByKey ? nullptr : valueCompare_, cookie_);
  }
  /// New keys then go to their sorted place (modes 1 and 2) or to the tail (mode 0).
  void SetAutoSortMode(int32_t mode, bool sortNow = false) {
    autoSortMode_ = mode;
    if (sortNow) (void)Sort();  // -1 only when no function is set: nothing to sort by
  }
  int32_t GetAutoSortMode() const { return autoSortMode_; }
  /// When set, decides key equality (0 = equal) among keys of equal hash, and key order.
  void SetKeyCompareFunction(KeyCompareFunc function) { keyCompare_ = function; }
  void SetValueCompareFunction(ValueCompareFunc function) { valueCompare_ = function; }
  void SetCompareCookie(void* cookie) { cookie_ = cookie; }
  KeyCompareFunc GetKeyCompareFunction() const { return keyCompare_; }
  ValueCompareFunc GetValueCompareFunction() const { return valueCompare_; }
  void* GetCompareCookie() const { return cookie_; }

  Iterator MakeIterator(uint32_t flags = 0) const { return Iterator(*this, flags); }
  Iterator MakeIteratorAt(const K& key, uint32_t flags = 0) const { return Iterator(*this, key, flags); }
  /// Takes `iterator` off this table's live list; the table no longer updates it.
  Iterator& UnregisterIterator(Iterator& iterator) const;

  /// The key's hash as stored: 0xFFFFFFFF marks free entries, so it becomes 0.
  static uint32_t ComputeHash(const K& key) {
    const uint32_t hash = HashtableKeyHash<K>()(key);
    return hash == Entry::kFreeHash ? 0 : hash;
  }

 private:
  friend class HashtableIterator<K, V>;

  Entry* Find(const K& key) const { return count_ ? FindEntry(ComputeHash(key), key) : nullptr; }
  bool KeysMatch(const K& stored, const K& sought) const {
    return keyCompare_ ? keyCompare_(&stored, &sought, cookie_) == 0 : stored == sought;
  }
  template <class KK, class VV>
  Entry* PutEntryImpl(uint32_t hash, KK&& key, VV&& value, V* replacedValue, bool* wasPresent);
  // Puts a key known to be absent into an array known to have a free entry.
  template <class KK, class VV>
  Entry* InsertNewEntry(uint32_t hash, KK&& key, VV&& value);
  void DetachIterators();
  // hash % bucketCount_ by multiplication (Lemire's fastmod): lookups on a large
  // table were dominated by divisions.
  static uint64_t DivisorFor(uint32_t count) { return UINT64_MAX / count + 1; }
  uint32_t BucketOf(uint32_t hash) const {
    const uint64_t low = bucketDivisor_ * hash;
    return uint32_t((static_cast<unsigned __int128>(low) * bucketCount_) >> 64);
  }
  static Entry* AllocateEntryArray(uint32_t count);
  static void FreeEntryArray(Entry* entries, uint32_t count);
  void ReplaceAutoSorted(Entry* entry);
  void AdjustIteratorsForRemoval(Entry* entry);
  Entry* LinkEntryAfter(Entry* entry, Entry* after);
  void InsertEntrySorted(Entry* entry, KeyCompareFunc keyCompare, ValueCompareFunc valueCompare);
  int32_t CompareEntries(const Entry* a, const Entry* b, KeyCompareFunc keyCompare,
                         ValueCompareFunc valueCompare, void* cookie) const {
    if (valueCompare) return valueCompare(&a->value_, &b->value_, cookie);
    return keyCompare ? keyCompare(&a->key_, &b->key_, cookie) : 0;
  }
  void PushOnFreeList(Entry* entry);
  void UnlinkFromFreeList(Entry* entry);
  void RelinkBefore(Entry* entry, Entry* before);
  void RelinkAfter(Entry* entry, Entry* after);
  bool IsInEntryArray(const void* object) const {
    return entries_ != nullptr && !std::less<const void*>()(object, entries_) &&
           std::less<const void*>()(object, entries_ + bucketCount_);
  }

  const uint32_t initialCapacity_;
  uint32_t count_ = 0;
  uint32_t bucketCount_;                // never 0
  uint64_t bucketDivisor_;              // DivisorFor(bucketCount_)
  Entry* entries_ = nullptr;            // bucketCount_ entries, or null
  Entry* iterationHead_ = nullptr;
  Entry* iterationTail_ = nullptr;
  Entry* freeHead_ = nullptr;
  KeyCompareFunc keyCompare_ = nullptr;
  ValueCompareFunc valueCompare_ = nullptr;
  int32_t autoSortMode_ = kAutoSortOff;
  void* cookie_ = nullptr;
  mutable Iterator* liveIterators_ = nullptr;  // iterators register through const tables
};

}  // namespace msgkit

#include "msgkit/util/HashtableInternal.h"
