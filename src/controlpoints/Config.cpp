// Config.cpp — look-ups, archive, debug print and normalising of the mapping configuration.
#include "controlpoints/Config.h"

#include "controlpoints/AddressProtocolTranslator.h"
#include "controlpoints/FrameAddressProtocolTranslator.h"

#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"

#include <cstdio>

namespace msgkit {

namespace {

// SaveToMessage writes these four names and RestoreFromMessage looks for the same ones. After a
// change on one side the sub-Message is not found and its table silently stays empty.
constexpr const char* kSingleField = "single";
constexpr const char* kDoubleField = "double";
constexpr const char* kSingleValueRangeField = "singlevr";
constexpr const char* kDoubleValueRangeField = "doublevr";

// For printing only: a text that could not be built comes back empty here, which an archive field
// name must not be. SaveToMessage therefore uses AddressFieldName.
String AddressText(const ControlPointAddress& address) { return address.ToString(false); }

// The address text as a field name; -1 when the text cannot be built (out of memory),
// which would otherwise leave an empty name that reads back as the zero address.
int32_t AddressFieldName(const ControlPointAddress& address, String& out) {
  // Zero-based, as ParseAddressName reads it; the two flags must agree or each index would shift
  // by one on a round trip.
  return GetAddressProtocolTranslator().AddressToString(out, false, address);
}

// Prefix 'f' and n 12 give "f12". The longest result is one letter, ten digits and the terminator,
// 12 bytes, so the buffer of 16 cannot cut a name short.
String PairFieldName(char prefix, uint32_t n) {
  char name[16];
  std::snprintf(name, sizeof(name), "%c%lu", prefix, static_cast<unsigned long>(n));
  return String(name);
}

// A field reads as an index range set only when it holds the packed int32 ranges or the
// bool marker of the empty set: a field of any other type would otherwise come back as
// the empty set, which means every index.
int32_t ReadRangeSetField(const Message& message, const String& name, IndexRangeSet& out) {
  if (!message.HasField(name, kInt32TypeCode) && !message.HasField(name, kBoolTypeCode)) return -1;
  return out.SetFromMessageField(name, message);
}

// Appends under a name built here: a String made on the fly from a long literal comes
// out empty when memory runs out, and the field would then be written without a name.
int32_t AppendNamed(Message& archive, const char* field, const MessageRef& message) {
  const String name(field);
  if (name.Length() == 0) return -1;
  return archive.AppendMessage(name, message);
}

// Puts a copy of `set`; a copy that ran out of memory comes out empty, which would mean
// every index, so it is taken out again and reported.
int32_t PutSetChecked(Config::SingleTable& table, const ControlPointAddress& address, const IndexRangeSet& set) {
  if (table.PutValue(address, set) != 0) return -1;
  // The copy is judged by reading it back and comparing, since PutValue can succeed with an
  // emptied set. A set that was empty to begin with compares equal and stays. On a mismatch the
  // address ends up with no mapping at all, even if it had one before the call.
  const IndexRangeSet* stored = table.GetValuePointer(address);
  if (stored != nullptr && *stored == set) return 0;
  (void)table.RemoveEntry(address);
  return -1;
}

// Field names are address texts in the writer's vocabulary: the frame's names when it
// had a translator, numbers when not. Both read back whatever translator this process
// has installed; a name that still reads as no address is logged and its field skipped.
int32_t ParseAddressName(const String& name, const char* table, ControlPointAddress& out) {
  static const Zeb9AddressProtocolTranslator kFrameNames;
  out = ControlPointAddress();
  // The installed translator is asked first, so a text that both vocabularies can read takes the
  // meaning it has in this process; the frame's names are only the fallback.
  if (out.SetFromString(name, false) == 0) return 0;
  if (out.SetFromString(name, false, &kFrameNames) == 0) return 0;
  (void)WriteLogLine(kLogError, "Config:  \"%s\" of \"%s\" names no address; that mapping is left out\n", name.Cstr(),
                     table);
  return -1;
}

}  // namespace

Config::~Config() = default;

// Drops the cached archive so that the next GetFlattenArchive saves the tables afresh; clearing
// the flag also ends a remembered failure. The lock covers the cached archive and its flag, not
// the tables, so changes must be finished before the configuration is shared between threads.
void Config::ForgetFlattenArchive() {
  if (archiveMutex_.Acquire() != 0) return;
  flattenArchive_.ReleaseItem();
  flattenArchiveFailed_ = false;
  (void)archiveMutex_.Release();  // held by this thread
}

// Sets are stored by value and so need the checked copy; the other three puts store a reference,
// which leaves nothing to compare.
int32_t Config::PutSingleMapping(const ControlPointAddress& address, const IndexRangeSet& set) {
  ForgetFlattenArchive();
  return PutSetChecked(singles_, address, set);
}

int32_t Config::PutDoubleMapping(const ControlPointAddress& address, const DoubleMappingRef& mapping) {
  ForgetFlattenArchive();
  // The table shares the mapping object with the caller. A later edit made through another
  // reference does not pass through this class, so an archive that is already cached would keep
  // the old pairs.
  return doubles_.PutValue(address, mapping);
}

int32_t Config::PutSingleValueRangeMapping(const ControlPointAddress& address, const MessageRef& message) {
  ForgetFlattenArchive();
  return singleValueRanges_.PutValue(address, message);
}

int32_t Config::PutDoubleValueRangeMapping(const ControlPointAddress& address,
                                           const DoubleValueRangeMappingRef& mapping) {
  ForgetFlattenArchive();
  return doubleValueRanges_.PutValue(address, mapping);
}

// The result points at the set inside the table rather than at a copy, so it is good only while
// that entry and this Config exist. The const_cast merely fits the type of Ref; a write through it
// would bypass ForgetFlattenArchive.
Ref<IndexRangeSet> Config::GetSingleMapping(const ControlPointAddress& address) const {
  const IndexRangeSet* set = singles_.GetValuePointer(address);
  return Ref<IndexRangeSet>(const_cast<IndexRangeSet*>(set), false);
}

// Null stands both for an absent address and for an entry stored with a null reference.
// GetDoubleMapping tells the two apart.
Ref<DoubleMapping> Config::GetDoubleMappings(const ControlPointAddress& address) const {
  const DoubleMappingRef* mapping = doubles_.GetValuePointer(address);
  return mapping != nullptr ? *mapping : DoubleMappingRef();
}

int32_t Config::GetDoubleMapping(const ControlPointAddress& address, DoubleMappingRef& out) const {
  const DoubleMappingRef* mapping = doubles_.GetValuePointer(address);
  if (mapping == nullptr) return -1;
  // Also copies a stored null reference, so 0 means that the entry exists, not that `out` can be
  // dereferenced.
  out = *mapping;
  return 0;
}

// As with GetDoubleMappings, null can mean no entry or a stored null reference.
DoubleValueRangeMappingRef Config::GetValueRangeMapping(const ControlPointAddress& address) const {
  const DoubleValueRangeMappingRef* mapping = doubleValueRanges_.GetValuePointer(address);
  return mapping != nullptr ? *mapping : DoubleValueRangeMappingRef();
}

MessageRef Config::GetSingleValueRangeMapping(const ControlPointAddress& address) const {
  const MessageRef* message = singleValueRanges_.GetValuePointer(address);
  return message != nullptr ? *message : MessageRef();
}

int32_t Config::SaveToMessage(Message& archive) const {
  MessageRef single = ObtainMessageFromPool();
  MessageRef dbl = ObtainMessageFromPool();
  MessageRef singleVr = ObtainMessageFromPool();
  MessageRef doubleVr = ObtainMessageFromPool();
  // All four Messages are obtained before the first append, so a shortage here leaves the caller's
  // archive untouched.
  if (!single || !dbl || !singleVr || !doubleVr) return -1;  // the pool has logged
  // The sub-Messages are appended while still empty and filled afterwards through the same
  // references. That is why all four are present even for empty tables, and why a later failure
  // leaves a partial archive.
  if (AppendNamed(archive, kSingleField, single) != 0 || AppendNamed(archive, kDoubleField, dbl) != 0 ||
      AppendNamed(archive, kSingleValueRangeField, singleVr) != 0 ||
      AppendNamed(archive, kDoubleValueRangeField, doubleVr) != 0) {
    return -1;
  }

  {
    auto it = singles_.MakeIterator(kHashtableIteratorNoRegister);
    const ControlPointAddress* address = nullptr;
    IndexRangeSet* set = nullptr;
    while (it.GetNextKeyAndValue(address, set) == 0) {
      String name;
      // The name is built first and the set is written only if that worked, so no set ends up
      // under an empty name. One failing entry ends the whole save.
      if (AddressFieldName(*address, name) != 0 || set->AddToMessage(name, *single) != 0) return -1;
    }
  }
  {
    auto it = doubles_.MakeIterator(kHashtableIteratorNoRegister);
    const ControlPointAddress* address = nullptr;
    DoubleMappingRef* mapping = nullptr;
    while (it.GetNextKeyAndValue(address, mapping) == 0) {
      MessageRef pairs = ObtainMessageFromPool();
      String name;
      if (!pairs || AddressFieldName(*address, name) != 0 || dbl->AppendMessage(name, pairs) != 0) return -1;
      // A null mapping leaves an empty pairs Message behind. RestoreFromMessage turns that into an
      // empty DoubleMapping, so null does not survive a round trip but the address does.
      if (!*mapping) continue;
      auto pairIt = (*mapping)->MakeIterator(kHashtableIteratorNoRegister);
      const IndexRangeSet* from = nullptr;
      IndexRangeSet* to = nullptr;
      // Both halves of a pair share n, and n grows without gaps: two pairs give f0, t0, f1, t1.
      // The reader stops at the first missing number, so skipping a pair here would lose all pairs
      // after it. The numbers also carry the insertion order.
      for (uint32_t n = 0; pairIt.GetNextKeyAndValue(from, to) == 0; ++n) {
        if (from->AddToMessage(PairFieldName('f', n), *pairs) != 0) return -1;
        if (to->AddToMessage(PairFieldName('t', n), *pairs) != 0) return -1;
      }
    }
  }
  {
    auto it = singleValueRanges_.MakeIterator(kHashtableIteratorNoRegister);
    const ControlPointAddress* address = nullptr;
    MessageRef* message = nullptr;
    while (it.GetNextKeyAndValue(address, message) == 0) {
      String name;
      if (AddressFieldName(*address, name) != 0 || singleVr->AppendMessage(name, *message) != 0) return -1;
    }
  }
  {
    auto it = doubleValueRanges_.MakeIterator(kHashtableIteratorNoRegister);
    const ControlPointAddress* address = nullptr;
    DoubleValueRangeMappingRef* mapping = nullptr;
    while (it.GetNextKeyAndValue(address, mapping) == 0) {
      MessageRef pairs = ObtainMessageFromPool();
      String name;
      if (!pairs || AddressFieldName(*address, name) != 0 || doubleVr->AppendMessage(name, pairs) != 0) return -1;
      // Null is saved as an empty pairs Message, as for the double mappings.
      if (!*mapping) continue;
      auto pairIt = (*mapping)->MakeIterator(kHashtableIteratorNoRegister);
      const IndexRangeSet* set = nullptr;
      MessageRef* message = nullptr;
      for (uint32_t n = 0; pairIt.GetNextKeyAndValue(set, message) == 0; ++n) {
        if (set->AddToMessage(PairFieldName('f', n), *pairs) != 0) return -1;
        // The 't' field holds a Message here, while in the plain double mappings it holds an index
        // range set; the 'f' field is a set in both.
        if (pairs->AppendMessage(PairFieldName('t', n), *message) != 0) return -1;
      }
    }
  }
  return 0;
}

int32_t Config::RestoreFromMessage(const Message& archive) {
  // Tables and cached archive are dropped up front, so a restore replaces the old content and
  // never merges with it.
  ForgetFlattenArchive();
  singles_.Clear();
  doubles_.Clear();
  singleValueRanges_.Clear();
  doubleValueRanges_.Clear();

  MessageRef sub;
  if (archive.ReadMessage(kSingleField, 0, sub) == 0 && sub) {
    // Fields of any type are listed because a set may be stored as int32 ranges or as the bool
    // marker of the empty set. ReadRangeSetField then turns down the other types. The double kinds
    // can ask for Message fields alone.
    auto names = sub->IterateFieldNames(kAnyTypeCode, kHashtableIteratorNoRegister);
    for (const String* name = names.NextName(); name != nullptr; name = names.NextName()) {
      ControlPointAddress address;
      IndexRangeSet set;
      if (ParseAddressName(*name, kSingleField, address) != 0 || ReadRangeSetField(*sub, *name, set) != 0) continue;
      (void)PutSetChecked(singles_, address, set);  // out of memory leaves this entry out (logged)
    }
  }

  sub.ReleaseItem();
  if (archive.ReadMessage(kDoubleField, 0, sub) == 0 && sub) {
    auto names = sub->IterateFieldNames(kMessageTypeCode, kHashtableIteratorNoRegister);
    for (const String* name = names.NextName(); name != nullptr; name = names.NextName()) {
      ControlPointAddress address;
      MessageRef pairs;
      if (ParseAddressName(*name, kDoubleField, address) != 0 || sub->ReadMessage(*name, 0, pairs) != 0 || !pairs) continue;
      // Each address gets its own new mapping. When none can be had, this address is left out and
      // the loop goes on with the next.
      DoubleMappingRef mapping(NewObject<DoubleMapping>());
      if (!mapping) {
        MSGKIT_WARN_OUT_OF_MEMORY;
        continue;
      }
      // There is no stored pair count: the loop ends at the first n that lacks either half. With
      // f0, t0, f2, t2 only pair 0 is loaded.
      for (uint32_t n = 0;; ++n) {
        const String fromName = PairFieldName('f', n);
        const String toName = PairFieldName('t', n);
        if (!pairs->HasField(fromName) || !pairs->HasField(toName)) break;
        IndexRangeSet from, to;
        // A pair that is present but does not read is skipped without ending the loop. If f1 is a
        // text field, pairs 0 and 2 still load, because the test above asks only whether the names
        // exist.
        if (ReadRangeSetField(*pairs, fromName, from) != 0 || ReadRangeSetField(*pairs, toName, to) != 0) continue;
        (void)mapping->PutValue(from, to);  // out of memory leaves this pair out (logged)
      }
      (void)doubles_.PutValue(address, mapping);
    }
  }

  sub.ReleaseItem();
  if (archive.ReadMessage(kSingleValueRangeField, 0, sub) == 0 && sub) {
    auto names = sub->IterateFieldNames(kAnyTypeCode, kHashtableIteratorNoRegister);
    for (const String* name = names.NextName(); name != nullptr; name = names.NextName()) {
      ControlPointAddress address;
      MessageRef message;
      if (ParseAddressName(*name, kSingleValueRangeField, address) != 0 || sub->ReadMessage(*name, 0, message) != 0) continue;
      (void)singleValueRanges_.PutValue(address, message);
    }
  }

  sub.ReleaseItem();
  if (archive.ReadMessage(kDoubleValueRangeField, 0, sub) == 0 && sub) {
    auto names = sub->IterateFieldNames(kMessageTypeCode, kHashtableIteratorNoRegister);
    for (const String* name = names.NextName(); name != nullptr; name = names.NextName()) {
      ControlPointAddress address;
      MessageRef pairs;
      if (ParseAddressName(*name, kDoubleValueRangeField, address) != 0 || sub->ReadMessage(*name, 0, pairs) != 0 || !pairs) continue;
      DoubleValueRangeMappingRef mapping(NewObject<DoubleValueRangeMapping>());
      if (!mapping) {
        MSGKIT_WARN_OUT_OF_MEMORY;
        continue;
      }
      for (uint32_t n = 0;; ++n) {
        const String fromName = PairFieldName('f', n);
        const String toName = PairFieldName('t', n);
        if (!pairs->HasField(fromName) || !pairs->HasField(toName)) break;
        IndexRangeSet from;
        MessageRef message;
        // As above, an unreadable pair costs only itself, while a missing number ends the loop.
        if (ReadRangeSetField(*pairs, fromName, from) != 0 || pairs->ReadMessage(toName, 0, message) != 0) continue;
        (void)mapping->PutValue(from, message);
      }
      (void)doubleValueRanges_.PutValue(address, mapping);
    }
  }
  return 0;
}

int32_t Config::RestoreFromArchive(const MessageRef& archive) {
  // Rejected before anything is cleared, so a null archive leaves the present content as it was.
  if (!archive) return -1;
  (void)RestoreFromMessage(*archive);  // always 0
  // This must come after the restore, which drops the cached archive; set earlier, the reference
  // would be lost again and the configuration would later be saved anew instead of passed on as
  // received.
  if (archiveMutex_.Acquire() == 0) {
    // Keeps a reference, not a copy, so the archive must not be changed after this call.
    flattenArchive_ = archive;
    flattenArchiveFailed_ = false;
    (void)archiveMutex_.Release();
  }
  return 0;
}

// The lock is held during the save, so threads asking at the same time wait for one archive and
// share it. A failed result is cached too: later calls return it with the flag set and do not try
// again until ForgetFlattenArchive runs.
MessageRef Config::GetFlattenArchive(bool* outFailed) const {
  // Nothing is cached on this path, so a later call can still succeed.
  if (archiveMutex_.Acquire() != 0) {
    if (outFailed != nullptr) *outFailed = true;
    return SharedEmptyMessage();
  }
  if (!flattenArchive_) {
    MessageRef archive = ObtainMessageFromPool();
    bool failed = !archive;
    if (failed) {
      archive = SharedEmptyMessage();
    } else {
      failed = SaveToMessage(*archive) != 0;
    }
    if (failed) (void)WriteLogLine(kLogCritical, "ControlPointValue:  couldn't determine flattened size for config!!!\n");
    flattenArchive_ = archive;
    flattenArchiveFailed_ = failed;
  }
  // The reference is copied under the lock; otherwise a ForgetFlattenArchive on another thread
  // could release the member between the test and the return.
  MessageRef result = flattenArchive_;
  if (outFailed != nullptr) *outFailed = flattenArchiveFailed_;
  (void)archiveMutex_.Release();  // held by this thread
  return result;
}

void Config::PrintToStream() const {
  std::printf("Config %p\n", static_cast<const void*>(this));
  std::printf("Single mappings (%lu):\n", static_cast<unsigned long>(singles_.GetNumItems()));
  {
    auto it = singles_.MakeIterator(kHashtableIteratorNoRegister);
    const ControlPointAddress* address = nullptr;
    IndexRangeSet* set = nullptr;
    while (it.GetNextKeyAndValue(address, set) == 0) {
      // The temporary Strings live until the end of the full expression, so the Cstr pointers stay
      // valid throughout printf.
      std::printf("%s -> %s\n", AddressText(*address).Cstr(), set->ToString(true, true).Cstr());
    }
  }
  std::printf("Double mappings (%lu):\n", static_cast<unsigned long>(doubles_.GetNumItems()));
  {
    auto it = doubles_.MakeIterator(kHashtableIteratorNoRegister);
    const ControlPointAddress* address = nullptr;
    DoubleMappingRef* mapping = nullptr;
    while (it.GetNextKeyAndValue(address, mapping) == 0) {
      std::printf("  %s ->\n", AddressText(*address).Cstr());
      if (*mapping) (*mapping)->PrintToStream();
    }
  }
  std::printf("Single value-range mappings (%lu):\n", static_cast<unsigned long>(singleValueRanges_.GetNumItems()));
  {
    auto it = singleValueRanges_.MakeIterator(kHashtableIteratorNoRegister);
    const ControlPointAddress* address = nullptr;
    MessageRef* message = nullptr;
    while (it.GetNextKeyAndValue(address, message) == 0) {
      // Prints the address of the Message, not its content, and so needs no null check.
      std::printf("%s -> [%p]\n", AddressText(*address).Cstr(), static_cast<const void*>(message->GetItem()));
    }
  }
  std::printf("Double value-range mappings (%lu):\n", static_cast<unsigned long>(doubleValueRanges_.GetNumItems()));
  {
    auto it = doubleValueRanges_.MakeIterator(kHashtableIteratorNoRegister);
    const ControlPointAddress* address = nullptr;
    DoubleValueRangeMappingRef* mapping = nullptr;
    while (it.GetNextKeyAndValue(address, mapping) == 0) {
      std::printf("  %s ->\n", AddressText(*address).Cstr());
      if (*mapping) (*mapping)->PrintToStream();
    }
  }
  std::printf("---------\n");
}

// Works in place on stored values, never on keys, so no entry moves in its table. The two
// value-range tables are left alone.
void Config::MergeRanges() {
  ForgetFlattenArchive();
  auto singles = singles_.MakeIterator(kHashtableIteratorNoRegister);
  for (IndexRangeSet* set = singles.NextValue(); set != nullptr; set = singles.NextValue()) {
    set->MergeOverlappingRanges();
  }
  auto doubles = doubles_.MakeIterator(kHashtableIteratorNoRegister);
  for (DoubleMappingRef* mapping = doubles.NextValue(); mapping != nullptr; mapping = doubles.NextValue()) {
    // The mapping object is shared, so every other holder of this reference sees the normalised
    // ranges as well.
    if (*mapping) MergeRedundantRanges(**mapping);
  }
}

void DoubleValueRangeMapping::PrintToStream() const {
  std::printf("DoubleValueRangeMapping: [");
  auto it = MakeIterator(kHashtableIteratorNoRegister);
  const IndexRangeSet* set = nullptr;
  MessageRef* message = nullptr;
  while (it.GetNextKeyAndValue(set, message) == 0) {
    std::printf("((%s): ", set->ToString(true, true).Cstr());
    // A null Message is a legal value here, since a pair can be put without one.
    if (*message) {
      (*message)->PrintToConsole();
    } else {
      std::printf("<null>");
    }
    std::printf(")");
  }
  std::printf("]\n");
}

}  // namespace msgkit
