// Message.cpp — Message fields: look-up, adding, reading, overwriting, moving, copying.
#include "msgkit/message/Message.h"

#include "msgkit/message/ReferenceDataArrays.h"

#include <bit>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <utility>

namespace msgkit {

namespace {

// A field of this name holds a password: descriptions show the mask instead.
constexpr const char* kHiddenFieldName = "passwd";
constexpr const char* kHiddenFieldText = "<hidden>";

// Types whose in-memory values are plain bytes: ReadFixedValue copies them with memcpy.
bool IsPlainValueType(uint32_t type) { return IsNumberTypeCode(type) || type == kPointerTypeCode; }

// Copies an object-typed value into the caller's object of the same class.
template <class T>
void AssignItem(const void* stored, void* out) {
  *static_cast<T*>(out) = *static_cast<const T*>(stored);
}

// The field called `name`, or null. A name of a length no field has is absent; a table
// small enough to have no index is scanned by length and bytes: most look-ups (names read
// per command, per stored change) miss or hit in a few fields, and hashing the name would
// cost more than the scan.
const MessageField* FindField(const MessageFieldTable& fields, const String& name) {
  if (!fields.MayHoldNameLength(name.Length())) return nullptr;
  if (fields.GetCapacity() > MessageFieldTable::kLinearSearchFields) return fields.Find(name);
  const uint32_t length = name.Length();
  const char* text = name.Cstr();
  // Most names and their terminator fit a String's inline eight bytes: those are
  // compared a word at a time.
  const bool word = std::endian::native == std::endian::little && length < 8 && name.AllocatedSize() >= 8;
  uint64_t nameWord = 0;
  uint64_t mask = 0;
  if (word) {
    memcpy(&nameWord, text, 8);
    mask = ~uint64_t(0) >> (64 - 8 * (length + 1));
  }
  for (const MessageField& field : fields) {
    if (field.name.Length() != length) continue;
    const char* stored = field.name.Cstr();
    if (word && field.name.AllocatedSize() >= 8) {
      uint64_t storedWord;
      memcpy(&storedWord, stored, 8);
      if (((storedWord ^ nameWord) & mask) == 0) return &field;
      continue;
    }
    uint32_t i = 0;
    while (i < length && stored[i] == text[i]) ++i;
    if (i == length) return &field;
  }
  return nullptr;
}

// True when `stored` and `name` are one name of at most seven characters, both in
// buffers of 8 bytes or more: compared in one step, characters and terminator.
bool IsSameShortName(const String& stored, const String& name) {
  const uint32_t size = name.Length() + 1;
  if (std::endian::native != std::endian::little || size > 8 || stored.Length() + 1 != size ||
      stored.AllocatedSize() < 8 || name.AllocatedSize() < 8) {
    return false;
  }
  uint64_t storedWord;
  uint64_t nameWord;
  memcpy(&storedWord, stored.Cstr(), 8);
  memcpy(&nameWord, name.Cstr(), 8);
  return ((storedWord ^ nameWord) & (~uint64_t(0) >> (64 - 8 * size))) == 0;
}

}  // namespace

Message::Message(const Message& other) : FlatCountable(other) { AssignFrom(other); }

Message::~Message() = default;

AbstractDataArray* Message::FindFieldArray(const String& name, uint32_t type) const {
  const MessageField* field = FindField(fields_, name);
  if (field == nullptr) return nullptr;
  if (type != kAnyTypeCode && field->type != type) return nullptr;
  return field->array.GetItem();
}

bool Message::TreeHasField(const String* names, uint32_t count, uint64_t lengths, uint32_t maxDepth) const {
  if (fields_.MayHoldNameLengths(lengths)) {
    for (uint32_t i = 0; i < count; ++i) {
      if (LookupFieldArray(names[i]) != nullptr) return true;
    }
  }
  if (maxDepth == 0) return false;
  for (const MessageField& field : fields_) {
    if (field.type != kMessageTypeCode) continue;
    const Queue<MessageRef>& values = static_cast<const MessageDataArray&>(*field.array).GetItems();
    for (uint32_t v = 0; v < values.GetNumItems(); ++v) {
      const Message* child = values[v].GetItem();
      if (child == nullptr) continue;
      // Most sub-messages are leaves without a name of those lengths: told here, no call.
      bool walk = child->fields_.MayHoldNameLengths(lengths);
      for (const MessageField* f = child->fields_.begin(); !walk && f != child->fields_.end(); ++f) {
        walk = f->type == kMessageTypeCode;
      }
      if (walk && child->TreeHasField(names, count, lengths, maxDepth - 1)) return true;
    }
  }
  return false;
}

AbstractDataArrayRef Message::GetArrayRef(const String& name, uint32_t type) const {
  return AbstractDataArrayRef(LookupFieldArray(name, type));
}

uint32_t Message::CountFieldItems(const String& name, uint32_t type) const {
  const AbstractDataArray* array = LookupFieldArray(name, type);
  return array != nullptr ? array->GetNumItems() : 0;
}

uint32_t Message::CountFieldsOfType(uint32_t type) const {
  if (type == kAnyTypeCode) return fields_.GetNumItems();
  uint32_t count = 0;
  for (const MessageField& field : fields_) {
    if (field.type == type) ++count;
  }
  return count;
}

int32_t Message::DescribeField(const String& name, uint32_t* type, uint32_t* count,
                               bool* fixedSize) const {
  const AbstractDataArray* array = LookupFieldArray(name, kAnyTypeCode);
  if (array == nullptr) return -1;
  if (type != nullptr) *type = array->TypeCode();
  if (count != nullptr) *count = array->GetNumItems();
  if (fixedSize != nullptr) *fixedSize = array->HasFixedSizeItems();
  return 0;
}

AbstractDataArray* Message::GetOrCreateArray(const String& name, uint32_t type) {
  if (type == kAnyTypeCode) return nullptr;  // the wildcard is never a field's type
  // Found without a hash where the table allows; only a new field needs one.
  if (const MessageField* field = FindField(fields_, name)) {
    return field->type == type ? field->array.GetItem() : nullptr;
  }
  MessageField* field = fields_.AppendNew(fields_.HashToAdd(name.Cstr(), name.Length()), name.Cstr(), name.Length(), type);
  return field != nullptr ? field->array.GetItem() : nullptr;  // out of memory is logged
}

AbstractDataArray* Message::GetOrCreateField(uint32_t hash, const char* text, uint32_t length,
                                             uint32_t type) {
  if (type == kAnyTypeCode) return nullptr;  // the wildcard is never a field's type
  if (!fields_.IsEmpty()) {
    const int32_t index = fields_.IndexOf(hash, text, length);
    if (index >= 0) {
      const MessageField& field = fields_.FieldAt(uint32_t(index));
      return field.type == type ? field.array.GetItem() : nullptr;
    }
  }
  MessageField* field = fields_.AppendNew(hash, text, length, type);
  return field != nullptr ? field->array.GetItem() : nullptr;  // out of memory is logged
}

int32_t Message::AddValue(const String& name, uint32_t type, const void* item, uint32_t numBytes,
                          bool prepend) {
  AbstractDataArray* array = GetOrCreateArray(name, type);
  if (array == nullptr) return -1;
  return prepend ? array->PrependItemBytes(item, numBytes) : array->AppendItemBytes(item, numBytes);
}

AbstractDataArray* Message::GetOrCreateRefillArray(const String& name, uint32_t type, bool* created) {
  *created = true;
  // Refilled in the order it was filled, the next emptied slot holds this name: no
  // search, and its kept values stay. A name in a buffer of 8 bytes or more can be
  // compared a word at a time.
  if (name.AllocatedSize() >= 8) {
    if (MessageField* field = fields_.ReuseNextSlot(name.Cstr(), name.Length() + 1, type)) return field->array.GetItem();
  }
  *created = false;
  // A field given value after value (a tree's entries, one per holder) is the last one.
  if (!fields_.IsEmpty()) {
    const MessageField& last = fields_.FieldAt(fields_.GetNumItems() - 1);
    if (IsSameShortName(last.name, name)) return last.type == type ? last.array.GetItem() : nullptr;
  }
  if (const MessageField* field = FindField(fields_, name)) {
    return field->type == type ? field->array.GetItem() : nullptr;
  }
  MessageField* field =
      fields_.AppendNew(fields_.HashToAdd(name.Cstr(), name.Length()), name.Cstr(), name.Length(), type, true);
  if (field == nullptr) return nullptr;  // logged
  *created = true;
  return field->array.GetItem();
}

Message* Message::AppendKeptMessage(const String& name, uint32_t whatCode) {
  bool created = false;
  AbstractDataArray* array = GetOrCreateRefillArray(name, kMessageTypeCode, &created);
  if (array == nullptr) return nullptr;
  auto& messages = static_cast<MessageDataArray&>(*array);
  ObjectPool<Message>& pool = GetPoolOfMessage(*this);
  return created ? messages.StartRefill(pool, whatCode) : messages.AppendKeptMessage(pool, whatCode);
}

int32_t Message::AppendMessage(const String& name, uint32_t nameHash, const MessageRef& message) {
  assert(nameHash == name.HashCode() && "AppendMessage with another name's hash");
  if (!message) return -1;
  AbstractDataArray* array = GetOrCreateField(nameHash, name.Cstr(), name.Length(), kMessageTypeCode);
  if (array == nullptr) return -1;
  return array->AppendItemBytes(&message, sizeof(message));
}

int32_t Message::ReplaceSoleMessage(const String& name, const MessageRef& message) {
  if (!message || fields_.GetNumItems() != 1) return -1;
  const MessageField& field = fields_.FieldAt(0);
  // A held array may be read by its holder as it was (a field walk that keeps it).
  if (field.type != kMessageTypeCode || field.array->GetRefCount() != 1 || field.name != name) return -1;
  auto& values = static_cast<MessageDataArray&>(*field.array);
  if (values.GetNumItems() != 1) return -1;
  values.ReplaceValueKeepingHolderSize(0, message);  // one value for another: the same fields
  return 0;
}

int32_t Message::AddMessageCopy(const String& name, const Message& message, bool prepend) {
  MessageRef copy = ObtainMessageCopyFromPool(message);
  if (!copy) return -1;
  return AddReference(name, kMessageTypeCode, copy, prepend);
}

int32_t Message::ReadFoundString(const String& name, uint32_t index, String& out) const {
  const AbstractDataArray* array = FindFieldArray(name, kStringTypeCode);
  const void* item;
  if (array == nullptr || array->GetItemAddress(index, &item) != 0) return -1;
  out = *static_cast<const String*>(item);
  return 0;
}

int32_t Message::ReadStringPointer(const String& name, uint32_t index, const char*& out) const {
  const AbstractDataArray* array = LookupFieldArray(name, kStringTypeCode);
  const void* item;
  if (array == nullptr || array->GetItemAddress(index, &item) != 0) return -1;
  out = static_cast<const String*>(item)->Cstr();
  return 0;
}

int32_t Message::ReadFoundFixedValue(const String& name, uint32_t index, uint32_t type, void* out,
                                     uint32_t size) const {
  const AbstractDataArray* array = FindFieldArray(name, type);
  if (array == nullptr || type == kAnyTypeCode) return -1;
  // Only the value's own in-memory size is accepted: more would read past the item.
  if (size != GetTypeItemSize(type)) return -1;
  const void* item;
  if (array->GetItemAddress(index, &item) != 0) return -1;
  if (IsPlainValueType(type)) {
    memcpy(out, item, size);
    return 0;
  }
  // Objects are assigned, never copied byte-wise, so the caller's copy owns its data.
  switch (type) {
    case kStringTypeCode: AssignItem<String>(item, out); return 0;
    case kPointTypeCode: AssignItem<Point>(item, out); return 0;
    case kRectTypeCode: AssignItem<Rect>(item, out); return 0;
    case kMessageTypeCode: AssignItem<MessageRef>(item, out); return 0;
    case kTagTypeCode: AssignItem<TagRef>(item, out); return 0;
    default: return -1;
  }
}

int32_t Message::ReadMessageCopy(const String& name, uint32_t index, Message& out) const {
  MessageRef stored;
  if (ReadMessage(name, index, stored) != 0 || !stored) return -1;
  out.AssignFrom(*stored);
  return 0;
}

int32_t Message::OverwriteValue(bool okayToAdd, const String& name, uint32_t index, uint32_t type,
                                const void* item, uint32_t numBytes) {
  AbstractDataArray* array = LookupFieldArray(name, type);
  if (okayToAdd && (array == nullptr || index >= array->GetNumItems())) {
    return AddValue(name, type, item, numBytes, false);
  }
  if (array == nullptr) return -1;
  return array->ReplaceItemBytes(index, item, numBytes);
}

int32_t Message::OverwriteTag(bool okayToAdd, const String& name, uint32_t index,
                              const TagRef& tag) {
  if (!tag) return -1;
  return OverwriteValue(okayToAdd, name, index, kTagTypeCode, &tag, sizeof(tag));
}

int32_t Message::OverwriteMessage(bool okayToAdd, const String& name, uint32_t index,
                                  const MessageRef& message) {
  if (!message) return -1;
  return OverwriteValue(okayToAdd, name, index, kMessageTypeCode, &message, sizeof(message));
}

int32_t Message::OverwriteMessageCopy(bool okayToAdd, const String& name, uint32_t index,
                                      const Message& message) {
  MessageRef copy = ObtainMessageCopyFromPool(message);
  if (!copy) return -1;
  return OverwriteMessage(okayToAdd, name, index, copy);
}

int32_t Message::DeleteField(const String& name) {
  return fields_.Remove(name);
}

int32_t Message::DeleteFieldItem(const String& name, uint32_t index) {
  AbstractDataArray* array = LookupFieldArray(name, kAnyTypeCode);
  if (array == nullptr) return -1;
  const int32_t result = array->RemoveItemAt(index);
  if (array->GetNumItems() == 0) return fields_.Remove(name);
  return result;
}

int32_t Message::RenameField(const String& oldName, const String& newName) {
  AbstractDataArrayRef array = GetArrayRef(oldName, kAnyTypeCode);
  if (!array) return -1;
  // Copies first: either name may be a key stored in this very table, emptied when
  // its entry goes.
  const String sourceName(oldName);
  const String targetName(newName);
  (void)fields_.Remove(targetName);  // absent is fine
  (void)fields_.Remove(sourceName);  // absent when both names are one
  return AppendField(targetName, std::move(array));
}

int32_t Message::RenameField(String&& oldName, String&& newName) {
  AbstractDataArrayRef array = GetArrayRef(oldName, kAnyTypeCode);
  if (!array) return -1;
  (void)fields_.Remove(newName);  // absent is fine
  (void)fields_.Remove(oldName);  // absent when both names are one
  return AppendField(newName, std::move(array));
}

int32_t Message::PrefixFieldNames(uint32_t type, TextArg prefix) {
  const int32_t inPlace = fields_.PrefixNamesInPlace(type, prefix);
  if (inPlace != 0) return inPlace > 0 ? 0 : -1;
  // A new name may be taken already: one rename after the other, names gathered first
  // (each rename reorders the fields).
  Queue<String> names;
  MessageFieldIterator it = IterateFieldNames(type);
  const String* name;
  while ((name = it.NextName()) != nullptr) {
    if (names.AppendItem(*name) != 0) return -1;  // logged by the queue
  }
  it = MessageFieldIterator();
  int32_t result = 0;
  for (uint32_t i = 0; i < names.GetNumItems(); ++i) {
    String prefixed = names[i].PrependedCopy(prefix);
    if (prefixed.Length() != names[i].Length() + prefix.View().size()) {
      (void)fields_.Remove(names[i]);  // out of memory: gone rather than left unrenamed
      result = -1;
      continue;
    }
    if (RenameField(std::move(names[i]), std::move(prefixed)) != 0) result = -1;
  }
  return result;
}

int32_t Message::CopyFieldTo(const String& name, Message& target) const {
  const AbstractDataArray* array = LookupFieldArray(name, kAnyTypeCode);
  if (array == nullptr) return -1;
  AbstractDataArrayRef clone = array->CloneArray();
  if (!clone) return -1;
  const String fieldName(name);  // `name` may be a key of the table changed below
  (void)target.fields_.Remove(fieldName);
  return target.AppendField(fieldName, std::move(clone));
}

int32_t Message::ShareFieldWith(const String& name, Message& target) {
  AbstractDataArrayRef array = GetArrayRef(name, kAnyTypeCode);
  if (!array) return -1;
  const String fieldName(name);
  (void)target.fields_.Remove(fieldName);
  (void)fields_.Remove(fieldName);  // already gone when target is this message
  return target.AppendField(fieldName, std::move(array));
}

Message& Message::AssignFrom(const Message& source) {
  if (&source == this) return *this;
  fields_.Clear(false);
  what = source.what;
  for (const MessageField& field : source.fields_) {
    AbstractDataArrayRef clone = field.array->CloneArray();
    // A field whose clone runs out of memory is left out; the copy goes on.
    if (clone) (void)fields_.Append(field.hash, field.name, std::move(clone));
  }
  return *this;
}

bool Message::EqualsMessage(const Message& other) const {
  if (&other == this) return true;
  if (what != other.what || fields_.GetNumItems() != other.fields_.GetNumItems()) return false;
  return FieldsContainedIn(other, true);
}

bool Message::FieldsContainedIn(const Message& other, bool compareValues) const {
  for (const MessageField& field : fields_) {
    if (other.fields_.IsEmpty()) return false;
    const int32_t index = other.fields_.IndexOf(field.hash, field.name);
    if (index < 0) return false;
    const AbstractDataArray& otherArray = *other.fields_.FieldAt(uint32_t(index)).array;
    if (!field.array->MatchesArray(otherArray, compareValues)) return false;
  }
  return true;
}

void Message::SwapContents(Message& other) {
  if (&other == this) return;
  const uint32_t otherWhat = other.what;
  other.what = what;
  what = otherWhat;
  fields_.SwapContents(other.fields_);
}

void Message::DescribeToString(String& out, bool recurse, uint32_t indent) const {
  AppendIndent(indent, out);
  AppendFormat(out, "Message:  this=%p, what='", static_cast<const void*>(this));
  AppendTypeCodeText(what, out);
  AppendFormat(out, "' (%li/0x%lx), entryCount=%li, flatSize=%lu\n",
               static_cast<long>(static_cast<int32_t>(what)), static_cast<unsigned long>(what),
               static_cast<long>(fields_.GetNumItems()),
               static_cast<unsigned long>(FlattenedSize()));
  for (const MessageField& field : fields_) {
    const String* name = &field.name;
    const AbstractDataArray& array = *field.array;
    AppendIndent(indent, out);
    // Pieces of any length are appended whole: names and values are never cut.
    (void)out.AppendChars("  Entry: Name=[");
    (void)out.AppendString(*name);
    AppendFormat(out, "], GetNumItems()=%li, TypeCode()='",
                 static_cast<long>(array.GetNumItems()));
    AppendTypeCodeText(array.TypeCode(), out);
    AppendFormat(out, "' (%li) flatSize=%lu\n",
                 static_cast<long>(static_cast<int32_t>(array.TypeCode())),
                 static_cast<unsigned long>(array.FlattenedSize()));
    if (*name == kHiddenFieldName) {
      // Secrets never reach a description, whatever their type.
      for (uint32_t i = 0; i < array.GetNumItems(); ++i) {
        AppendIndent(indent, out);
        AppendFormat(out, "    %lu. [%s]\n", static_cast<unsigned long>(i), kHiddenFieldText);
      }
    } else {
      array.DescribeItems(out, recurse, indent);
    }
  }
}

void Message::PrintToConsole(bool recurse, uint32_t indent) const {
  const String text = PrintToString(recurse, indent);
  printf("%s", text.Cstr());
}

String Message::PrintToString(bool recurse, uint32_t indent) const {
  String text;
  DescribeToString(text, recurse, indent);
  return text;
}

MessageFieldIterator& MessageFieldIterator::operator=(const MessageFieldIterator& other) {
  if (&other == this) return *this;
  Detach();
  type_ = other.type_;
  flags_ = other.flags_;
  Attach(other.table_, other.position_);
  return *this;
}

int32_t MessageFieldIterator::NextNameString(String& out) {
  const String* name = NextName();
  if (name == nullptr) return -1;
  out = *name;
  return 0;
}

int32_t MessageFieldIterator::CurrentNameString(String& out) {
  const String* name = CurrentName();
  if (name == nullptr) return -1;
  out = *name;
  return 0;
}

void RecycleMessage(Message* message, void*) {
  message->what = 0;
  message->ClearFieldsKeepingSubMessages();
}

void RecycleMessageKeepingTrees(Message* message, void*) {
  message->what = 0;
  message->ClearFieldsKeepingSubMessages(false, true);
}

int32_t Message::AppendField(const String& name, AbstractDataArrayRef&& array) {
  return fields_.Append(fields_.HashToAdd(name.Cstr(), name.Length()), name, std::move(array)) != nullptr ? 0 : -1;
}

ThreadCachedObjectPool<Message>& GetMessagePool() {
  // A spare message keeps emptied arrays, which go back to their pools when the spare is
  // deleted: the array pools are made first, so that they outlive this one at exit.
  static const bool arrayPoolsMade = (MakeDataArrayPools(), true);
  (void)arrayPoolsMade;
  static ThreadCachedObjectPool<Message> pool(100, RecycleMessage);
  return pool;
}

ThreadCachedObjectPool<Message>& GetReceivedMessagePool() {
  // Made after the general pool, so that it goes first at exit, as that one goes before
  // the array pools.
  (void)GetMessagePool();
  static ThreadCachedObjectPool<Message> pool(1024, RecycleMessage);
  return pool;
}

ObjectPool<Message>& GetPoolOfMessage(const Message& message) {
  // Messages are handed out only by message pools, so a manager is one of them.
  AbstractObjectManager* manager = message.GetManager();
  if (manager == nullptr) return GetMessagePool();
  return *static_cast<ObjectPool<Message>*>(manager);
}

MessageRef ObtainMessageFromPool(uint32_t what) {
  return ObtainMessageFromPool(GetMessagePool(), what);
}

MessageRef ObtainMessageFromPool(ObjectPool<Message>& pool, uint32_t what) {
  MessageRef message(pool.ObtainObject());  // the pool logs a failure
  if (message) message->what = what;
  return message;
}

MessageRef ObtainMessageCopyFromPool(const Message& source) {
  return ObtainMessageCopyFromPool(GetMessagePool(), source);
}

MessageRef ObtainMessageCopyFromPool(ObjectPool<Message>& pool, const Message& source) {
  MessageRef message(pool.ObtainObject());
  if (message) message->AssignFrom(source);
  return message;
}

const MessageRef& SharedEmptyMessage() {
  // Not pooled and held here for the life of the process, so no caller's handle can
  // ever bring its count to 0.
  static const MessageRef empty(NewObject<Message>());
  return empty;
}

}  // namespace msgkit
