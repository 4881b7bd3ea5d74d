// Message.cpp — Message fields: look-up, adding, reading, overwriting, moving, copying.
#include "msgkit/message/Message.h"

#include "msgkit/message/ReferenceDataArrays.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace msgkit {

namespace {

// A field of this name holds a password: descriptions show the mask instead.
constexpr const char* kHiddenFieldName = "passwd";
constexpr const char* kHiddenFieldText = "<hidden>";

// Types whose in-memory values are plain bytes: ReadFixedValue copies them with memcpy.
bool IsPlainValueType(uint32_t type) {
  switch (type) {
    case kBoolTypeCode:
    case kInt8TypeCode:
    case kInt16TypeCode:
    case kInt32TypeCode:
    case kInt64TypeCode:
    case kFloatTypeCode:
    case kDoubleTypeCode:
    case kPointerTypeCode:
      return true;
    default:
      return false;
  }
}

// Copies an object-typed value into the caller's object of the same class.
template <class T>
void AssignItem(const void* stored, void* out) {
  *static_cast<T*>(out) = *static_cast<const T*>(stored);
}

}  // namespace

Message::Message(const Message& other) : FlatCountable(other) { AssignFrom(other); }

Message::~Message() = default;

AbstractDataArray* Message::LookupFieldArray(const String& name, uint32_t type) const {
  if (fields_.IsEmpty()) return nullptr;  // no hashing for the common empty message
  const AbstractDataArrayRef* array = fields_.GetValuePointer(name);
  if (array == nullptr) return nullptr;
  if (type != kAnyTypeCode && (*array)->TypeCode() != type) return nullptr;
  return array->GetItem();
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
  auto iterator = fields_.MakeIterator(kHashtableIteratorNoRegister);
  const String* name;
  AbstractDataArrayRef* array;
  while (iterator.GetNextKeyAndValue(name, array) == 0) {
    if ((*array)->TypeCode() == type) ++count;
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
  return GetOrCreateField(name, type);
}

template <class Name>
AbstractDataArray* Message::GetOrCreateField(Name&& name, uint32_t type) {
  if (type == kAnyTypeCode) return nullptr;  // the wildcard is never a field's type
  // One look-up: put an empty slot under the name, and learn whether it was there.
  AbstractDataArrayRef existing;
  bool wasPresent = false;
  const uint32_t hash = FieldTable::ComputeHash(name);
  FieldTable::Entry* entry = fields_.PutEntry(hash, std::forward<Name>(name),
                                              AbstractDataArrayRef(), &existing, &wasPresent);
  if (entry == nullptr) return nullptr;  // out of memory, logged by the table
  if (wasPresent) {
    entry->GetValue() = std::move(existing);  // put the field back as it was
    AbstractDataArray* array = entry->GetValue().GetItem();
    return array->TypeCode() == type ? array : nullptr;
  }
  AbstractDataArrayRef array = ObtainDataArrayForType(type);
  if (!array) {
    (void)fields_.RemoveEntry(entry->GetKey());  // the empty slot must not stay
    return nullptr;
  }
  entry->GetValue() = std::move(array);  // moved in: no count traffic
  return entry->GetValue().GetItem();
}

template AbstractDataArray* Message::GetOrCreateField<String>(String&& name, uint32_t type);

int32_t Message::AddValue(const String& name, uint32_t type, const void* item, uint32_t numBytes,
                          bool prepend) {
  AbstractDataArray* array = GetOrCreateArray(name, type);
  if (array == nullptr) return -1;
  return prepend ? array->PrependItemBytes(item, numBytes) : array->AppendItemBytes(item, numBytes);
}

int32_t Message::AddMessageCopy(const String& name, const Message& message, bool prepend) {
  MessageRef copy = ObtainMessageCopyFromPool(message);
  if (!copy) return -1;
  return AddReference(name, kMessageTypeCode, copy, prepend);
}

int32_t Message::ReadString(const String& name, uint32_t index, String& out) const {
  const AbstractDataArray* array = LookupFieldArray(name, kStringTypeCode);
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

int32_t Message::ReadFixedValue(const String& name, uint32_t index, uint32_t type, void* out,
                                uint32_t size) const {
  const AbstractDataArray* array = LookupFieldArray(name, type);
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
  if (fields_.IsEmpty()) return -1;
  return fields_.RemoveEntry(name);
}

int32_t Message::DeleteFieldItem(const String& name, uint32_t index) {
  AbstractDataArray* array = LookupFieldArray(name, kAnyTypeCode);
  if (array == nullptr) return -1;
  const int32_t result = array->RemoveItemAt(index);
  if (array->GetNumItems() == 0) return fields_.RemoveEntry(name);
  return result;
}

int32_t Message::RenameField(const String& oldName, const String& newName) {
  AbstractDataArrayRef array = GetArrayRef(oldName, kAnyTypeCode);
  if (!array) return -1;
  // Copies first: either name may be a key stored in this very table, emptied when
  // its entry goes.
  const String sourceName(oldName);
  const String targetName(newName);
  (void)fields_.RemoveEntry(targetName);  // absent is fine
  (void)fields_.RemoveEntry(sourceName);  // absent when both names are one
  return fields_.PutValue(targetName, array);
}

int32_t Message::CopyFieldTo(const String& name, Message& target) const {
  const AbstractDataArray* array = LookupFieldArray(name, kAnyTypeCode);
  if (array == nullptr) return -1;
  AbstractDataArrayRef clone = array->CloneArray();
  if (!clone) return -1;
  const String fieldName(name);  // `name` may be a key of the table changed below
  (void)target.fields_.RemoveEntry(fieldName);
  return target.fields_.PutValue(fieldName, clone);
}

int32_t Message::ShareFieldWith(const String& name, Message& target) {
  AbstractDataArrayRef array = GetArrayRef(name, kAnyTypeCode);
  if (!array) return -1;
  const String fieldName(name);
  (void)target.fields_.RemoveEntry(fieldName);
  (void)fields_.RemoveEntry(fieldName);  // already gone when target is this message
  return target.fields_.PutValue(fieldName, array);
}

Message& Message::AssignFrom(const Message& source) {
  if (&source == this) return *this;
  fields_.Clear(false);
  what = source.what;
  auto iterator = source.fields_.MakeIterator(kHashtableIteratorNoRegister);
  const String* name;
  AbstractDataArrayRef* array;
  while (iterator.GetNextKeyAndValue(name, array) == 0) {
    AbstractDataArrayRef clone = (*array)->CloneArray();
    // A field whose clone runs out of memory is left out; the copy goes on.
    if (clone) (void)fields_.PutValue(*name, clone);
  }
  return *this;
}

bool Message::EqualsMessage(const Message& other) const {
  if (&other == this) return true;
  if (what != other.what || fields_.GetNumItems() != other.fields_.GetNumItems()) return false;
  return FieldsContainedIn(other, true);
}

bool Message::FieldsContainedIn(const Message& other, bool compareValues) const {
  auto iterator = fields_.MakeIterator(kHashtableIteratorNoRegister);
  const String* name;
  AbstractDataArrayRef* array;
  while (iterator.GetNextKeyAndValue(name, array) == 0) {
    const AbstractDataArray* otherArray = other.LookupFieldArray(*name, kAnyTypeCode);
    if (otherArray == nullptr || !(*array)->MatchesArray(*otherArray, compareValues)) return false;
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
  auto iterator = fields_.MakeIterator(kHashtableIteratorNoRegister);
  const String* name;
  AbstractDataArrayRef* arrayRef;
  while (iterator.GetNextKeyAndValue(name, arrayRef) == 0) {
    const AbstractDataArray& array = **arrayRef;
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

MessageFieldIterator Message::IterateFieldNames(uint32_t type, uint32_t flags) const {
  return MessageFieldIterator(*this, type, flags);
}

const String* MessageFieldIterator::CurrentName() {
  while (true) {
    const String* name = iterator_.CurrentKey();
    const AbstractDataArrayRef* array = iterator_.CurrentValue();
    if (name == nullptr || array == nullptr) return nullptr;
    if (type_ == kAnyTypeCode || (*array)->TypeCode() == type_) return name;
    (void)iterator_.NextKey();  // not the wanted type: step key and value together
    (void)iterator_.NextValue();
  }
}

const String* MessageFieldIterator::NextName() {
  const String* name = CurrentName();
  if (name != nullptr) {
    (void)iterator_.NextKey();
    (void)iterator_.NextValue();
  }
  return name;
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
  message->ClearFields();
}

ThreadCachedObjectPool<Message>& GetMessagePool() {
  static ThreadCachedObjectPool<Message> pool(100, RecycleMessage);
  return pool;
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
