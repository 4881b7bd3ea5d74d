// AutoSelectState.cpp — archive, text forms and select message of a subcue's channel selections.
#include "db/AutoSelectState.h"

#include "controlpoints/AddressSetFactory.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/IndexedBlockAddressSet.h"
#include "controlpoints/MultiAddressSet.h"
#include "controlpoints/TableAddressSet.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/StringTokenizer.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"

namespace msgkit {

namespace {

constexpr const char* kTextsField = "v";
constexpr int32_t kSelectCompressionLevel = 1;

// The stored text of a set: one-based, with "every channel" as the empty text.
String StoredText(const Ref<IndexRangeSet>& set) {
  if (!set || set->IsEmpty()) return String();
  return set->ToString(true, true);
}

}  // namespace

AutoSelectState::AutoSelectState(const AutoSelectState& other) {
  // Out of memory leaves the copy with fewer keys; the table has logged it.
  selections_ = other.selections_;
}

AutoSelectState& AutoSelectState::operator=(const AutoSelectState& other) {
  if (this != &other) selections_ = other.selections_;
  return *this;
}

int32_t AutoSelectState::SaveToMessage(Message& message) const {
  if (selections_.IsEmpty()) return 0;
  // The keys travel in the generic address-list form through a view of the table.
  TableAddressSet<Ref<IndexRangeSet>> keys(const_cast<SelectionTable*>(&selections_));
  if (AddAddressListToMessage(keys, message) != 0) return -1;
  auto it = selections_.MakeIterator(kHashtableIteratorNoRegister);
  for (Ref<IndexRangeSet>* set = it.NextValue(); set != nullptr; set = it.NextValue()) {
    if (message.AppendString(kTextsField, StoredText(*set)) != 0) return -1;
  }
  return 0;
}

int32_t AutoSelectState::SetFromMessage(const Message& message) {
  selections_.Clear();
  Queue<ControlPointAddress> keys;
  if (AppendAddressesFromMessage(keys, message) != 0) return 0;
  for (uint32_t i = 0; i < keys.GetNumItems(); ++i) {
    String text;
    if (message.ReadString(kTextsField, i, text) != 0) continue;
    Ref<IndexRangeSet> set(NewObject<IndexRangeSet>());
    if (!set) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      continue;
    }
    // The empty text parses as the empty set: every channel.
    if (set->SetFromString(text, true) != 0) continue;
    (void)selections_.PutValue(keys[i], set);  // out of memory skips the key (logged)
  }
  return 0;
}

String AutoSelectState::ToString() const {
  String text;
  auto it = selections_.MakeIterator(kHashtableIteratorNoRegister);
  const ControlPointAddress* key = nullptr;
  Ref<IndexRangeSet>* set = nullptr;
  while (it.GetNextKeyAndValue(key, set) == 0) {
    if (!*set || (*set)->IsEmpty()) continue;
    if (text.Length() > 0) (void)text.AppendChars("; ");
    (void)text.AppendString(key->ToString(false));
    (void)text.AppendChar(' ');
    (void)text.AppendString((*set)->ToString(true, true));
  }
  return text;
}

void AutoSelectState::SetFromString(const String& text) {
  selections_.Clear();
  StringTokenizer tokenizer(text.Cstr(), ";");
  for (const char* token = tokenizer.GetNextToken(); token != nullptr; token = tokenizer.GetNextToken()) {
    IndexedBlockAddressSet parsed;
    if (parsed.SetFromString(String(token), true) != 0) continue;
    const Queue<IndexRangeSet>& components = parsed.GetComponents();
    // The key: the leading components that hold a name code, each at its first value.
    ControlPointAddress key;
    uint32_t first = 0;
    for (; first < components.GetNumItems(); ++first) {
      const IndexRangeSet& component = components[first];
      if (component.IsEmpty() || !component.HasNegativeRange()) break;
      key[first] = component.GetRanges()[0].GetFirst();
    }
    if (first == 0 || first >= components.GetNumItems()) continue;  // no kind, or no indices
    IndexRangeSet indices(components[first]);
    // Later index components join the first one; name components after it are ignored.
    bool failed = false;
    for (uint32_t i = components.GetNumItems(); i-- > first + 1;) {
      if (components[i].GetSmallestFirst(1) < 0) continue;
      if (indices.UnionWith(components[i]) != 0) failed = true;
    }
    if (failed) continue;  // out of memory, logged by the containers
    Ref<IndexRangeSet> set(NewObject<IndexRangeSet>(indices));
    if (!set) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      continue;
    }
    (void)selections_.PutValue(key, set);  // out of memory drops the token (logged)
  }
}

MessageRef AutoSelectState::CreateSelectMessage(bool compress) const {
  if (selections_.IsEmpty()) return MessageRef();
  MessageRef message = ObtainMessageFromPool(kSelectMessageCode);
  if (!message || SaveToMessage(*message) != 0) return MessageRef();
  if (!compress) return message;
  return CompressMessage(message, kSelectCompressionLevel, true);
}

namespace {

// One "Select" block per entry; `rangesOf` gives the entry's ranges (null = unusable).
template <typename V, typename RangesOf>
Ref<MultiAddressSet> SelectBlocksFromTable(const Hashtable<ControlPointAddress, V>& table, RangesOf rangesOf) {
  Ref<MultiAddressSet> multi(CreateEmptyAddressSet(kMultiAddressSetTypeCode));
  if (!multi) return multi;  // logged by the factory
  auto it = table.MakeIterator(kHashtableIteratorNoRegister);
  const ControlPointAddress* address = nullptr;
  V* value = nullptr;
  while (it.GetNextKeyAndValue(address, value) == 0) {
    const IndexRangeSet* ranges = rangesOf(*value);
    if (ranges == nullptr) return Ref<MultiAddressSet>();
    Ref<IndexedBlockAddressSet> block(CreateEmptyAddressSet(kIndexedBlockAddressSetTypeCode));
    if (!block) return Ref<MultiAddressSet>();
    Queue<IndexRangeSet>& components = block->GetComponents();
    uint32_t length = 0;
    for (uint32_t i = 0; i < ControlPointAddress::kNumComponents; ++i) {
      if (address->GetComponent(i) != 0) length = i + 1;
    }
    for (uint32_t i = 0; i < length; ++i) {
      if (components.AppendItem(IndexRangeSet(address->GetComponent(i))) != 0) return Ref<MultiAddressSet>();
    }
    if (components.AppendItem(IndexRangeSet(component::kSelect)) != 0 || components.AppendItem(*ranges) != 0) {
      return Ref<MultiAddressSet>();
    }
    if (components.GetNumItems() > IndexedBlockAddressSet::kMaxComponentSets) {
      WriteLogLine(kLogError, "CreateMultiAddressSetFromTable:  selection address too long for a block\n");
      return Ref<MultiAddressSet>();
    }
    if (multi->GetSubsets().AppendItem(ControlPointAddressSetRef(block)) != 0) return Ref<MultiAddressSet>();
  }
  return multi;
}

}  // namespace

Ref<MultiAddressSet> CreateMultiAddressSetFromTable(const Hashtable<ControlPointAddress, IndexRangeSet>& table) {
  return SelectBlocksFromTable(table, [](const IndexRangeSet& ranges) { return &ranges; });
}

Ref<MultiAddressSet> CreateMultiAddressSetFromTable(const AutoSelectState::SelectionTable& table) {
  return SelectBlocksFromTable(table, [](const Ref<IndexRangeSet>& ranges) -> const IndexRangeSet* {
    return ranges ? ranges.GetItem() : nullptr;
  });
}

}  // namespace msgkit
