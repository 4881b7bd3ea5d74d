// HashtableInternal.h — out-of-line members of Hashtable and HashtableIterator (include Hashtable.h).
#pragma once

#include "msgkit/util/Hashtable.h"

namespace msgkit {

namespace internal {
// Both places that report a failed growth or array request pass this same pair, so the log entry
// does not tell AllocateEntryArray and GrowTable apart.
inline constexpr const char* kHashtableSourceText = "..\\..\\msgkit\\util/Hashtable";
inline constexpr int32_t kHashtableSourceLine = 780;
}  // namespace internal

// ---------------------------------------------------------------------------------------
// Iterator

template <class K, class V>
HashtableIterator<K, V>::HashtableIterator(const Hashtable<K, V>& table, uint32_t flags)
    : flags_(flags & (kHashtableIteratorBackwards | kHashtableIteratorNoRegister)) {
  // The initializer has set flags_ by now, and it must have: Register reads the flag to decide
  // whether the iterator joins the table's list.
  Register(const_cast<Hashtable<K, V>*>(&table));
  // Key and value each have a position of their own. Both start at the same entry, the tail for a
  // backwards walk, and both are null on an empty table.
  keyPosition_ = valuePosition_ = IsBackwards() ? table.iterationTail_ : table.iterationHead_;
}

template <class K, class V>
HashtableIterator<K, V>::HashtableIterator(const Hashtable<K, V>& table, const K& startKey,
                                           uint32_t flags)
    : flags_(flags & (kHashtableIteratorBackwards | kHashtableIteratorNoRegister)) {
  Register(const_cast<Hashtable<K, V>*>(&table));
  // A start key that is not in the table leaves both positions null, the same state as an iterator
  // over an empty table.
  keyPosition_ = valuePosition_ = table.Find(startKey);
}

template <class K, class V>
HashtableIterator<K, V>::~HashtableIterator() {
  // An unregistered iterator may outlive its table: never touch the owner then.
  if (owner_ != nullptr && IsRegistered()) owner_->UnregisterIterator(*this);
}

// The table keeps the address of a registered iterator, often a local; the iterator's
// destructor takes it off the list again, which GCC's dangling-pointer analysis cannot see.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
template <class K, class V>
void HashtableIterator<K, V>::Register(Hashtable<K, V>* table) {
  // The owner is recorded for an unregistered iterator too, so that assigning from it can pass the
  // table on. Such an iterator is absent from the list, so the table cannot move its positions on
  // removal or growth, nor reset them on Clear.
  owner_ = table;
  previousIterator_ = nextIterator_ = nullptr;
  if (table == nullptr || !IsRegistered()) return;
  // New iterators go in at the head of a doubly linked list, so joining and leaving take constant
  // time however many are live.
  nextIterator_ = table->liveIterators_;
  if (nextIterator_ != nullptr) nextIterator_->previousIterator_ = this;
  table->liveIterators_ = this;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

template <class K, class V>
HashtableIterator<K, V>& HashtableIterator<K, V>::operator=(const HashtableIterator& rhs) {
  if (this == &rhs) return *this;
  // The old list must be left while the old flags still stand: UnregisterIterator tests them, and
  // if the NoRegister flag had been copied first it would leave the neighbours pointing at this
  // iterator.
  if (owner_ != nullptr && IsRegistered()) owner_->UnregisterIterator(*this);
  flags_ = rhs.flags_ & (kHashtableIteratorBackwards | kHashtableIteratorNoRegister);
  // A right-hand side that was detached has a null owner; Register then stores null and joins no
  // list.
  Register(rhs.owner_);
  keyPosition_ = rhs.keyPosition_;
  valuePosition_ = rhs.valuePosition_;
  return *this;
}

// At the end of the walk -1 is returned and the caller's key keeps its old value.
template <class K, class V>
int32_t HashtableIterator<K, V>::GetNextKey(K& key) {
  const K* next = NextKey();
  if (next == nullptr) return -1;
  key = *next;
  return 0;
}

template <class K, class V>
int32_t HashtableIterator<K, V>::GetNextValue(V& value) {
  const V* next = NextValue();
  if (next == nullptr) return -1;
  value = *next;
  return 0;
}

// The key and the value are fetched in two steps with separate positions, so they belong to one
// entry as long as the two positions are in step. The key has already been overwritten if the
// value step then fails.
template <class K, class V>
int32_t HashtableIterator<K, V>::GetNextKeyAndValue(K& key, V& value) {
  const K* nextKey = NextKey();
  if (nextKey == nullptr) return -1;
  key = *nextKey;
  const V* nextValue = NextValue();
  if (nextValue == nullptr) return -1;
  value = *nextValue;
  return 0;
}

// Hands out pointers into the table's array instead of copies, so they go stale when the table
// grows or frees its array. At the end the key pointer becomes null and the value pointer is left
// as it was.
template <class K, class V>
int32_t HashtableIterator<K, V>::GetNextKeyAndValue(const K*& key, V*& value) {
  key = NextKey();
  if (key == nullptr) return -1;
  value = NextValue();
  return value ? 0 : -1;
}

// ---------------------------------------------------------------------------------------
// Construction, copying, destruction

template <class K, class V>
Hashtable<K, V>::Hashtable(const Hashtable& rhs)
    : initialCapacity_(rhs.initialCapacity_),
      bucketCount_(rhs.bucketCount_),
      bucketDivisor_(rhs.bucketDivisor_),
      keyCompare_(rhs.keyCompare_),
      valueCompare_(rhs.valueCompare_),
      autoSortMode_(rhs.autoSortMode_),
      cookie_(rhs.cookie_) {
  // The bucket count already holds every entry of rhs, so only the first put allocates;
  // when it fails (logged) the put leaves its key out and the copy goes on.
  for (const Entry* entry = rhs.iterationHead_; entry; entry = entry->iterationNext_) {
    (void)PutEntryImpl(entry->hash_, entry->key_, entry->value_, nullptr, nullptr);
  }
}

template <class K, class V>
Hashtable<K, V>::~Hashtable() {
  if constexpr (std::is_trivially_destructible_v<K> && std::is_trivially_destructible_v<V>) {
    DetachIterators();  // nothing to release, so no walk over the entries
  } else {
    Clear(false);  // values are released in iteration order
  }
  // bucketCount_ must still be the count the array was allocated with, since the released block is
  // filed under its byte size. A table that never stored anything has a null array here.
  FreeEntryArray(entries_, bucketCount_);
}

// Copies the entries only. The compare functions, auto-sort mode and cookie of this table stay, so
// the copied entries are ordered by this table's rules, unlike in the copy constructor, which
// takes over those of rhs.
template <class K, class V>
Hashtable<K, V>& Hashtable<K, V>::CopyFrom(const Hashtable& rhs) {
  if (&rhs == this) return *this;
  Clear(false);
  // The table is empty at this point, so a needed growth just raises the bucket count and drops
  // the old array; the first put allocates the new one. If the present bucket count is enough, the
  // array is kept and refilled.
  if (GrowTable(rhs.count_) != 0) return *this;  // logged; the table stays empty
  for (const Entry* entry = rhs.iterationHead_; entry; entry = entry->iterationNext_) {
    // A failed put (logged) leaves that key out; the copy goes on.
    (void)PutEntryImpl(entry->hash_, entry->key_, entry->value_, nullptr, nullptr);
  }
  return *this;
}

// Entries link to one another and not to the table, so swapping the heads and counts moves
// everything without touching an entry. initialCapacity_ is not swapped: each table keeps its own
// size for Clear(true) to return to.
template <class K, class V>
void Hashtable<K, V>::SwapContents(Hashtable& other) {
  if (&other == this) return;
  std::swap(count_, other.count_);
  std::swap(bucketCount_, other.bucketCount_);
  std::swap(bucketDivisor_, other.bucketDivisor_);
  std::swap(entries_, other.entries_);
  std::swap(iterationHead_, other.iterationHead_);
  std::swap(iterationTail_, other.iterationTail_);
  std::swap(freeHead_, other.freeHead_);
  std::swap(keyCompare_, other.keyCompare_);
  std::swap(valueCompare_, other.valueCompare_);
  std::swap(autoSortMode_, other.autoSortMode_);
  std::swap(cookie_, other.cookie_);
  std::swap(liveIterators_, other.liveIterators_);
  // Registered iterators stay with the entries they walk, which now belong to the other table, so
  // their owner must follow or they would later unregister from the wrong list.
  for (Iterator* it = liveIterators_; it; it = it->nextIterator_) it->owner_ = this;
  for (Iterator* it = other.liveIterators_; it; it = it->nextIterator_) it->owner_ = &other;
}

// Cuts each registered iterator loose: with a null owner its destructor no longer calls back into
// the table, and with null positions it has no entry left to visit.
template <class K, class V>
void Hashtable<K, V>::DetachIterators() {
  for (Iterator* it = liveIterators_; it;) {
    Iterator* next = it->nextIterator_;
    it->owner_ = nullptr;
    it->keyPosition_ = it->valuePosition_ = nullptr;
    it->previousIterator_ = it->nextIterator_ = nullptr;
    it = next;
  }
  liveIterators_ = nullptr;
}

// With false the array and bucket count stay and the entries return to the free list; with true
// the array is freed and the table goes back to its initial capacity, even if it held no entries.
template <class K, class V>
void Hashtable<K, V>::Clear(bool releaseStorage) {
  DetachIterators();
  if (count_ > 0) {
    if (!releaseStorage) {
      // Values are released in iteration order; the former tail ends up first on the
      // free list.
      for (Entry* entry = iterationHead_; entry;) {
        Entry* next = entry->iterationNext_;
        // Assigning default values lets go of what the key and value held now, while the entry
        // object itself stays constructed for the next put.
        entry->key_ = K();
        entry->value_ = V();
        entry->bucketPrevious_ = nullptr;
        entry->iterationPrevious_ = entry->iterationNext_ = nullptr;
        // The pairing of slots and entries is left as it is. It need not be reset, because a slot
        // whose designated entry is free simply reads as an empty bucket.
        PushOnFreeList(entry);
        entry = next;
      }
    }
    iterationHead_ = iterationTail_ = nullptr;
    count_ = 0;
  }
  if (releaseStorage) {
    // The array and its count are set aside so the members can describe an empty table before any
    // entry destructor runs. The old count is still needed afterwards, as bucketCount_ no longer
    // matches the array.
    Entry* entries = entries_;
    const uint32_t entryCount = bucketCount_;
    entries_ = freeHead_ = nullptr;
    bucketCount_ = initialCapacity_;
    bucketDivisor_ = DivisorFor(bucketCount_);
    FreeEntryArray(entries, entryCount);
  }
}

// ---------------------------------------------------------------------------------------
// Storage, look-up and insertion

template <class K, class V>
HashtableEntry<K, V>* Hashtable<K, V>::AllocateEntryArray(uint32_t count) {
  static_assert(alignof(Entry) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "blocks are new-aligned");
  void* block = internal::ObtainHashtableBlock(sizeof(Entry) * size_t(count));
  if (block == nullptr) {
    LogOutOfMemory(internal::kHashtableSourceText, internal::kHashtableSourceLine);
    return nullptr;
  }
  auto* entries = static_cast<Entry*>(block);
  // The new entries are chained as a free list in array order; for a count of 3 that is 0, 1, 2
  // with null at both ends. Callers must then set freeHead_ to the first entry.
  for (uint32_t i = 0; i < count; ++i) {
    Entry* entry = new (&entries[i]) Entry();
    entry->bucketPrevious_ = i > 0 ? &entries[i - 1] : nullptr;
    entry->bucketNext_ = i + 1 < count ? &entries[i + 1] : nullptr;
  }
  return entries;
}

template <class K, class V>
void Hashtable<K, V>::FreeEntryArray(Entry* entries, uint32_t count) {
  if (entries == nullptr) return;
  // Free entries are destroyed as well as used ones, because AllocateEntryArray constructed them
  // all.
  if constexpr (!std::is_trivially_destructible_v<Entry>) {
    for (uint32_t i = 0; i < count; ++i) entries[i].~Entry();
  }
  internal::ReleaseHashtableBlock(entries, sizeof(Entry) * size_t(count));
}

// The free list borrows the bucket links, so an entry must be out of its bucket chain before it
// comes here. Overwriting the hash also loses the entry's bucket.
template <class K, class V>
void Hashtable<K, V>::PushOnFreeList(Entry* entry) {
  entry->hash_ = Entry::kFreeHash;
  entry->bucketPrevious_ = nullptr;
  entry->bucketNext_ = freeHead_;
  if (freeHead_ != nullptr) freeHead_->bucketPrevious_ = entry;
  freeHead_ = entry;
}

// The free list is doubly linked because InsertNewEntry may take an entry from its middle: the one
// the slot designates, wherever it stands in the list.
template <class K, class V>
void Hashtable<K, V>::UnlinkFromFreeList(Entry* entry) {
  if (entry->bucketPrevious_ != nullptr) {
    entry->bucketPrevious_->bucketNext_ = entry->bucketNext_;
  } else {
    freeHead_ = entry->bucketNext_;
  }
  if (entry->bucketNext_ != nullptr) entry->bucketNext_->bucketPrevious_ = entry->bucketPrevious_;
  entry->bucketPrevious_ = entry->bucketNext_ = nullptr;
}

template <class K, class V>
HashtableEntry<K, V>* Hashtable<K, V>::FindEntry(uint32_t hash, const K& key) const {
  if (entries_ == nullptr) return nullptr;
  // A slot number and the index of its entry can differ, so the look-up goes through the
  // designation: slot 2 may point to entry 5, and the chain of bucket 2 then starts there.
  const uint32_t bucket = BucketOf(hash);
  Entry* entry = entries_[bucket].bucketDesignation_;
  // The designated entry heads this bucket only when it is in use and hashes here.
  if (entry->IsFree() || BucketOf(entry->hash_) != bucket) return nullptr;
  for (; entry; entry = entry->bucketNext_) {
    // Different hashes can share a bucket. Comparing the hashes first spares most key comparisons.
    if (entry->hash_ == hash && KeysMatch(entry->key_, key)) return entry;
  }
  return nullptr;
}

template <class K, class V>
template <class KK, class VV>
HashtableEntry<K, V>* Hashtable<K, V>::PutEntryImpl(uint32_t hash, KK&& key, VV&& value,
                                                     V* replacedValue, bool* wasPresent) {
  // Returns the stored entry, or null when memory ran out. replacedValue is written only if the
  // key was already present.
  if (wasPresent != nullptr) *wasPresent = false;
  // The array is allocated on the first put. After a failure entries_ is still null, so a later
  // put tries again.
  if (entries_ == nullptr) {
    entries_ = AllocateEntryArray(bucketCount_);
    if (entries_ == nullptr) return nullptr;
    freeHead_ = entries_;
  }
  // An empty table holds nothing to find: the first field of every message read skips
  // the look-up.
  if (Entry* found = count_ > 0 ? FindEntry(hash, key) : nullptr) {
    if (replacedValue != nullptr) *replacedValue = found->value_;
    if (wasPresent != nullptr) *wasPresent = true;
    // The caller may pass the stored value itself; moving it onto itself could lose its contents.
    if (&found->value_ != &value) found->value_ = std::forward<VV>(value);
    // Replacing a value can break value order, but not key order, since the stored key stays as it
    // is.
    if (autoSortMode_ == kAutoSortByValue && valueCompare_ != nullptr) ReplaceAutoSorted(found);
    return found;
  }
  // The table grows only when every entry is in use, so InsertNewEntry below can count on a free
  // one.
  if (count_ == bucketCount_) {
    // Growth frees the old array: a key or value that lives in it must be copied first.
    if (IsInEntryArray(&key) || IsInEntryArray(&value)) {
      // The copies are locals outside the array, so the repeated call skips this branch and grows.
      K keyCopy(key);
      V valueCopy(value);
      return PutEntryImpl(hash, std::move(keyCopy), std::move(valueCopy), replacedValue, wasPresent);
    }
    // Doubling is done in 64 bits: 3,000,000,000 buckets would wrap to 1,705,032,704 in 32 bits,
    // GrowTable would see enough room and return 0, and the put would call itself without end.
    const uint64_t doubled = uint64_t(bucketCount_) * 2;
    if (GrowTable(doubled > UINT32_MAX ? UINT32_MAX : uint32_t(doubled)) != 0) return nullptr;
    // The bucket depends on the table size, so the put starts again with the same hash; this time
    // there is a free entry.
    return PutEntryImpl(hash, std::forward<KK>(key), std::forward<VV>(value), replacedValue,
                        wasPresent);
  }
  return InsertNewEntry(hash, std::forward<KK>(key), std::forward<VV>(value));
}

template <class K, class V>
template <class KK, class VV>
HashtableEntry<K, V>* Hashtable<K, V>::InsertNewEntry(uint32_t hash, KK&& key, VV&& value) {
  // The key must be absent, the array allocated and at least one entry free; none of this is
  // checked here. Each slot designates one entry and each entry knows its slot, and the three
  // cases below keep that pairing one to one.
  const uint32_t bucket = BucketOf(hash);
  Entry* slot = &entries_[bucket];
  Entry* designated = slot->bucketDesignation_;
  Entry* chainHead = nullptr;  // set when the new entry joins an existing chain
  Entry* chosen;
  if (designated->IsFree()) {
    chosen = designated;  // the slot's own entry: no search, no swap
  } else if (BucketOf(designated->hash_) == bucket) {
    chosen = freeHead_;
    chainHead = designated;
  } else {
    // The designated entry belongs to another bucket's chain: hand it to the slot that
    // designates the first free entry, and let this slot designate that free entry.
    chosen = freeHead_;
    // Say entry 5 was taken as a second member of bucket 2, and a key for bucket 5 arrives while
    // entry 0 heads the free list. Slot 5 now designates entry 0 and slot 0 designates entry 5.
    // Entry 5 stays in the chain of bucket 2, and bucket 0 still reads as empty because entry 5
    // does not hash there.
    Entry* otherSlot = chosen->designatedBy_;
    slot->bucketDesignation_ = chosen;
    otherSlot->bucketDesignation_ = designated;
    chosen->designatedBy_ = slot;
    designated->designatedBy_ = otherSlot;
  }
  // This also nulls both bucket links, so an entry that starts a new bucket is already a complete
  // chain of one.
  UnlinkFromFreeList(chosen);
  chosen->hash_ = hash;
  chosen->key_ = std::forward<KK>(key);
  chosen->value_ = std::forward<VV>(value);
  if (chainHead != nullptr) {
    // The new entry goes second, so A, B becomes A, new, B. The head stays the same and no slot
    // has to change its designation.
    chosen->bucketPrevious_ = chainHead;
    chosen->bucketNext_ = chainHead->bucketNext_;
    if (chosen->bucketNext_ != nullptr) chosen->bucketNext_->bucketPrevious_ = chosen;
    chainHead->bucketNext_ = chosen;
  }
  if (autoSortMode_ == kAutoSortOff) {
    LinkEntryAfter(chosen, iterationTail_);  // insertion order: the tail, no compares
  } else {
    // Just the compare function that fits the mode is passed. If none was set, both are null and
    // the entry goes to the tail.
    InsertEntrySorted(chosen, autoSortMode_ == kAutoSortByKey ? keyCompare_ : nullptr,
                      autoSortMode_ == kAutoSortByValue ? valueCompare_ : nullptr);
  }
  ++count_;
  return chosen;
}

// Only this entry is out of place, so it walks from where it stands. In 10, 20, 30, 40, changing
// 30 to 5 passes 20 and 10 and gives 5, 10, 20, 40. Comparisons are strict, so a value equal to
// its neighbour stays put.
template <class K, class V>
void Hashtable<K, V>::ReplaceAutoSorted(Entry* entry) {
  const V* value = &entry->value_;
  Entry* previous = entry->iterationPrevious_;
  if (previous != nullptr && valueCompare_(value, &previous->value_, cookie_) < 0) {
    while (previous->iterationPrevious_ != nullptr &&
           valueCompare_(value, &previous->iterationPrevious_->value_, cookie_) < 0) {
      previous = previous->iterationPrevious_;
    }
    RelinkBefore(entry, previous);
    return;
  }
  Entry* next = entry->iterationNext_;
  if (next != nullptr && valueCompare_(value, &next->value_, cookie_) > 0) {
    while (next->iterationNext_ != nullptr &&
           valueCompare_(value, &next->iterationNext_->value_, cookie_) > 0) {
      next = next->iterationNext_;
    }
    RelinkAfter(entry, next);
  }
}

// An existing value is returned unchanged; null means the insertion failed. The pointer leads into
// the array and is stale once the table grows.
template <class K, class V>
V* Hashtable<K, V>::GetOrPut(const K& key, const V& defaultValue) {
  const uint32_t hash = ComputeHash(key);
  if (count_ > 0) {
    if (Entry* entry = FindEntry(hash, key)) return &entry->value_;
  }
  Entry* entry = PutEntryImpl(hash, key, defaultValue, nullptr, nullptr);
  return entry ? &entry->value_ : nullptr;
}

// Values are not hashed, so this walks the entries in iteration order until one matches.
template <class K, class V>
bool Hashtable<K, V>::ContainsValue(const V& value) const {
  for (const Entry* entry = iterationHead_; entry; entry = entry->iterationNext_) {
    if (entry->value_ == value) return true;
  }
  return false;
}

// On a missing key the caller's value is left untouched.
template <class K, class V>
int32_t Hashtable<K, V>::ReadValue(const K& key, V& value) const {
  const Entry* entry = Find(key);
  if (entry == nullptr) return -1;
  value = entry->value_;
  return 0;
}

// Never shrinks. On failure the entries, their order and the iterator positions are unchanged.
template <class K, class V>
int32_t Hashtable<K, V>::GrowTable(uint32_t minBuckets) {
  if (bucketCount_ >= minBuckets) return 0;
  const uint32_t newSize = GetNextPrime(minBuckets > count_ ? minBuckets : count_);
  if (newSize < minBuckets) {  // no 32-bit prime is that large: as good as out of memory
    LogOutOfMemory(internal::kHashtableSourceText, internal::kHashtableSourceLine);
    return -1;
  }
  // An iterator at its end matches no entry in the move loop, so its new positions must already be
  // null to keep it at the end.
  for (Iterator* it = liveIterators_; it; it = it->nextIterator_) {
    it->growKeyPosition_ = it->growValuePosition_ = nullptr;
  }
  Hashtable rebuilt(newSize);
  // InsertNewEntry orders by these settings, so they must be in place before the first entry
  // moves.
  rebuilt.keyCompare_ = keyCompare_;
  rebuilt.valueCompare_ = valueCompare_;
  rebuilt.autoSortMode_ = autoSortMode_;
  rebuilt.cookie_ = cookie_;
  // An empty table needs no array yet; the next put allocates one at the new size.
  if (count_ > 0) {
    // The only step that can fail, before anything has been moved.
    rebuilt.entries_ = AllocateEntryArray(newSize);
    if (rebuilt.entries_ == nullptr) return -1;
    rebuilt.freeHead_ = rebuilt.entries_;
  }
  for (Entry* entry = iterationHead_; entry; entry = entry->iterationNext_) {
    // Keys are unique and the new size holds them all: no look-up, no growth.
    Entry* moved = rebuilt.InsertNewEntry(entry->hash_, std::move(entry->key_),
                                          std::move(entry->value_));
    // Every live iterator is checked for every entry, so growth costs entries times iterators.
    for (Iterator* it = liveIterators_; it; it = it->nextIterator_) {
      if (it->keyPosition_ == entry) it->growKeyPosition_ = moved;
      if (it->valuePosition_ == entry) it->growValuePosition_ = moved;
    }
  }
  // The list is held back from the swap: otherwise it would pass to `rebuilt`, whose destructor
  // would detach every iterator.
  Iterator* iterators = liveIterators_;
  liveIterators_ = nullptr;
  SwapContents(rebuilt);
  liveIterators_ = iterators;
  for (Iterator* it = liveIterators_; it; it = it->nextIterator_) {
    it->keyPosition_ = it->growKeyPosition_;
    it->valuePosition_ = it->growValuePosition_;
  }
  return 0;  // `rebuilt` now holds the old array and frees it
}

// ---------------------------------------------------------------------------------------
// Order and removal

template <class K, class V>
HashtableEntry<K, V>* Hashtable<K, V>::LinkEntryAfter(Entry* entry, Entry* after) {
  // A null `after` means the front. The entry must not be linked already, since its old links are
  // overwritten. In an empty table it becomes both head and tail.
  entry->iterationPrevious_ = after;
  entry->iterationNext_ = after ? after->iterationNext_ : iterationHead_;
  if (after != nullptr) {
    after->iterationNext_ = entry;
  } else {
    iterationHead_ = entry;
  }
  if (entry->iterationNext_ != nullptr) {
    entry->iterationNext_->iterationPrevious_ = entry;
  } else {
    iterationTail_ = entry;
  }
  return entry;
}

template <class K, class V>
void Hashtable<K, V>::InsertEntrySorted(Entry* entry, KeyCompareFunc keyCompare,
                                        ValueCompareFunc valueCompare) {
  Entry* after = iterationTail_;
  if (iterationHead_ != nullptr && (keyCompare || valueCompare)) {
    if (CompareEntries(entry, iterationHead_, keyCompare, valueCompare, cookie_) < 0) {
      after = nullptr;
    } else if (CompareEntries(entry, iterationTail_, keyCompare, valueCompare, cookie_) < 0) {
      // After every entry it does not sort below: equal entries keep insertion order.
      after = iterationHead_;
      // Inserting a second 20 into 10, 20, 30 steps past the first 20, stops before 30 and links
      // in between. An entry not below the tail skips this scan.
      while (after->iterationNext_ != nullptr &&
             CompareEntries(entry, after->iterationNext_, keyCompare, valueCompare, cookie_) >= 0) {
        after = after->iterationNext_;
      }
    }
  }
  LinkEntryAfter(entry, after);
}

// Besides moving iterators, this takes the entry out of the iteration order; the bucket chain and
// count_ are left to the caller. Iterators come first, because finding the following entry needs
// the links that are cleared at the end.
template <class K, class V>
void Hashtable<K, V>::AdjustIteratorsForRemoval(Entry* entry) {
  // A position on the leaving entry moves on to the entry that followed it in the walk,
  // so nothing is returned twice and nothing that stays is skipped.
  for (Iterator* it = liveIterators_; it; it = it->nextIterator_) {
    if (it->keyPosition_ == entry) it->keyPosition_ = it->Following(entry);
    if (it->valuePosition_ == entry) it->valuePosition_ = it->Following(entry);
  }
  if (entry->iterationPrevious_ != nullptr) {
    entry->iterationPrevious_->iterationNext_ = entry->iterationNext_;
  } else {
    iterationHead_ = entry->iterationNext_;
  }
  if (entry->iterationNext_ != nullptr) {
    entry->iterationNext_->iterationPrevious_ = entry->iterationPrevious_;
  } else {
    iterationTail_ = entry->iterationPrevious_;
  }
  entry->iterationPrevious_ = entry->iterationNext_ = nullptr;
}

// The key is not read after the look-up, so a reference to the entry's own key may be passed.
template <class K, class V>
int32_t Hashtable<K, V>::RemoveEntry(const K& key, V* removedValue) {
  Entry* entry = Find(key);
  if (entry == nullptr) return -1;
  AdjustIteratorsForRemoval(entry);
  // Hold key and value aside until the table is consistent again, so destructors that
  // run on their release see a table without the entry.
  [[maybe_unused]] K oldKey(std::move(entry->key_));
  V oldValue(std::move(entry->value_));
  // A moved-from object may still hold something, so default values are stored before the entry
  // goes on the free list.
  entry->key_ = K();
  entry->value_ = V();
  Entry* next = entry->bucketNext_;
  // An entry further down the chain is designated by no slot of this bucket, so relinking its
  // neighbours is enough.
  if (entry->bucketPrevious_ != nullptr) {
    entry->bucketPrevious_->bucketNext_ = next;
    if (next != nullptr) next->bucketPrevious_ = entry->bucketPrevious_;
  } else if (next != nullptr) {
    // The next member heads the bucket now: swap the designations of the two slots.
    next->bucketPrevious_ = nullptr;
    // If bucket 2 holds entry 2 and then entry 5, removing entry 2 makes slot 2 designate entry 5
    // and slot 5 designate the freed entry 2. A sole member needs no swap: its slot is left with a
    // free entry and reads as empty.
    Entry* entrySlot = entry->designatedBy_;
    Entry* nextSlot = next->designatedBy_;
    entrySlot->bucketDesignation_ = next;
    nextSlot->bucketDesignation_ = entry;
    next->designatedBy_ = entrySlot;
    entry->designatedBy_ = nextSlot;
  }
  // This overwrites the hash and bucket links, so the chain has to be repaired first.
  PushOnFreeList(entry);
  --count_;
  if (removedValue != nullptr) *removedValue = std::move(oldValue);
  return 0;
}

template <class K, class V>
int32_t Hashtable<K, V>::IndexOfKey(const K& key) const {
  const Entry* entry = Find(key);
  if (entry == nullptr) return -1;
  // The last entry's index follows from the count; any other is found by counting the entries
  // before it.
  if (entry == iterationTail_) return int32_t(count_ - 1);
  int32_t index = 0;
  for (entry = entry->iterationPrevious_; entry; entry = entry->iterationPrevious_) ++index;
  return index;
}

template <class K, class V>
HashtableEntry<K, V>* Hashtable<K, V>::GetEntryAt(uint32_t index) const {
  if (index >= count_) return nullptr;
  Entry* entry;
  // Walks from the nearer end: with 10 entries, index 7 is two steps back from the tail (10 - 1 -
  // 7).
  if (index < (count_ >> 1)) {
    entry = iterationHead_;
    while (index-- > 0) entry = entry->iterationNext_;
  } else {
    entry = iterationTail_;
    for (uint32_t steps = count_ - 1 - index; steps > 0; --steps) entry = entry->iterationPrevious_;
  }
  return entry;
}

template <class K, class V>
int32_t Hashtable<K, V>::GetKeyAt(uint32_t index, K& key) const {
  const Entry* entry = GetEntryAt(index);
  if (entry == nullptr) return -1;
  key = entry->key_;
  return 0;
}

// `before` must be another entry of this table. If the entry already stands there, nothing is
// touched, iterators included. Otherwise a position on the entry moves on, so a running walk may
// miss the moved entry or meet it again.
template <class K, class V>
void Hashtable<K, V>::RelinkBefore(Entry* entry, Entry* before) {
  if (entry->iterationNext_ == before) return;
  AdjustIteratorsForRemoval(entry);
  LinkEntryAfter(entry, before->iterationPrevious_);
}

template <class K, class V>
void Hashtable<K, V>::RelinkAfter(Entry* entry, Entry* after) {
  if (entry->iterationPrevious_ == after) return;
  AdjustIteratorsForRemoval(entry);
  LinkEntryAfter(entry, after);
}

// Returns -1 if either key is missing or both name one entry, and 0 if the order was already
// right. The auto-sort mode is not consulted, so a move can break sorted order.
template <class K, class V>
int32_t Hashtable<K, V>::MoveEntryBefore(const K& key, const K& beforeKey) {
  Entry* entry = Find(key);
  Entry* before = entry ? Find(beforeKey) : nullptr;
  if (before == nullptr || before == entry) return -1;
  RelinkBefore(entry, before);
  return 0;
}

template <class K, class V>
int32_t Hashtable<K, V>::MoveEntryAfter(const K& key, const K& afterKey) {
  Entry* entry = Find(key);
  Entry* after = entry ? Find(afterKey) : nullptr;
  if (after == nullptr || after == entry) return -1;
  RelinkAfter(entry, after);
  return 0;
}

template <class K, class V>
int32_t Hashtable<K, V>::MoveToFront(const K& key) {
  Entry* entry = Find(key);
  if (entry == nullptr) return -1;
  // The head must not be relinked before itself: the order would survive, but iterators standing
  // on it would be pushed past it.
  if (entry->iterationPrevious_ != nullptr) RelinkBefore(entry, iterationHead_);
  return 0;
}

template <class K, class V>
int32_t Hashtable<K, V>::MoveToBack(const K& key) {
  Entry* entry = Find(key);
  if (entry == nullptr) return -1;
  // This check matters: relinking the tail after itself would leave the entry pointing to itself
  // and cut off from the rest.
  if (entry->iterationNext_ != nullptr) RelinkAfter(entry, iterationTail_);
  return 0;
}

// Only the iteration links change. Entries keep their addresses and buckets, so look-ups and
// iterator positions stay valid. The cookie passed in is used, not the table's own.
template <class K, class V>
int32_t Hashtable<K, V>::SortEntries(KeyCompareFunc keyCompare, ValueCompareFunc valueCompare,
                                     void* cookie) {
  if (keyCompare == nullptr && valueCompare == nullptr) return -1;
  if (iterationHead_ == nullptr) return 0;
  // Bottom-up merge sort of the linked order: runs of 1, 2, 4 … until one merge is left.
  for (uint32_t runLength = 1;; runLength *= 2) {
    // For 4, 1, 3, 2 the pass with runs of 1 makes two merges and gives 1, 4, 2, 3; the pass with
    // runs of 2 makes one merge, gives 1, 2, 3, 4 and ends the sort.
    Entry* left = iterationHead_;
    Entry* head = nullptr;
    Entry* tail = nullptr;
    uint32_t merges = 0;
    while (left != nullptr) {
      ++merges;
      Entry* right = left;
      uint32_t leftSize = 0;
      while (leftSize < runLength && right != nullptr) {
        ++leftSize;
        right = right->iterationNext_;
      }
      // The right run may be shorter than this or missing; reaching null ends it.
      uint32_t rightSize = runLength;
      while (leftSize > 0 || (rightSize > 0 && right != nullptr)) {
        Entry* taken;
        // A tie takes the left (earlier) entry: the sort is stable.
        if (leftSize > 0 && (rightSize == 0 || right == nullptr ||
                             CompareEntries(left, right, keyCompare, valueCompare, cookie) <= 0)) {
          taken = left;
          left = left->iterationNext_;
          --leftSize;
        } else {
          taken = right;
          right = right->iterationNext_;
          --rightSize;
        }
        taken->iterationPrevious_ = tail;
        if (tail != nullptr) {
          tail->iterationNext_ = taken;
        } else {
          head = taken;
        }
        tail = taken;
      }
      left = right;
    }
    // The last entry taken can still point to one now placed before it; without this the list
    // could form a loop.
    tail->iterationNext_ = nullptr;
    iterationHead_ = head;
    iterationTail_ = tail;
    if (merges <= 1) return 0;
  }
}

template <class K, class V>
HashtableIterator<K, V>& Hashtable<K, V>::UnregisterIterator(Iterator& iterator) const {
  // An iterator of another table, a detached one or an unregistered one is on no list of this
  // table, so just its own links are cleared. owner_ is left as it is; assignment sets it
  // afterwards through Register.
  if (iterator.owner_ == this && iterator.IsRegistered()) {
    if (iterator.previousIterator_ != nullptr) {
      iterator.previousIterator_->nextIterator_ = iterator.nextIterator_;
    } else if (liveIterators_ == &iterator) {
      liveIterators_ = iterator.nextIterator_;
    }
    if (iterator.nextIterator_ != nullptr) {
      iterator.nextIterator_->previousIterator_ = iterator.previousIterator_;
    }
  }
  iterator.previousIterator_ = iterator.nextIterator_ = nullptr;
  return iterator;
}

}  // namespace msgkit
