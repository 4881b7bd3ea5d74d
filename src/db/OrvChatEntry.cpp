// OrvChatEntry.cpp — archive, restore, equality and debug text of chat lines.
#include "db/OrvChatEntry.h"

#include "db/OrvDBObjectInternal.h"
#include "msgkit/util/NetworkUtilityFunctions.h"

namespace msgkit {

namespace {

constexpr const char* kSourceAddressField = "ce_ip";

}  // namespace

OrvChatEntry::OrvChatEntry(uint32_t sourceAddress, const String& userName, const String& text)
    : sourceAddress_(sourceAddress) {
  SetName(userName);
  SetComment(text);
}

int32_t OrvChatEntry::SaveToMessage(Message& archive) const {
  // Chat archives carry the address ahead of the common fields; readers take fields by
  // name, but the byte form is what stored chat logs hold.
  if (sourceAddress_ != 0 && archive.AppendInt32(kSourceAddressField, int32_t(sourceAddress_)) != 0) return -1;
  return OrvDBObject::SaveToMessage(archive);
}

int32_t OrvChatEntry::SetFromMessage(const Message& archive) {
  int32_t address = 0;
  (void)archive.ReadInt32(kSourceAddressField, address);  // missing or mistyped: 0
  // The address is taken only with the common fields, so a refused Message (another
  // kind's) leaves the whole entry as it was.
  if (OrvDBObject::SetFromMessage(archive) != 0) return -1;
  sourceAddress_ = uint32_t(address);
  return 0;
}

bool OrvChatEntry::IsEqualTo(const OrvDBObject& other) const {
  const OrvChatEntry* entry = dynamic_cast<const OrvChatEntry*>(&other);
  return entry != nullptr && CommonFieldsEqual(other) && sourceAddress_ == entry->sourceAddress_;
}

String OrvChatEntry::ToString() const {
  String text = OrvDBObject::ToString();
  (void)text.AppendString(dbinternal::FillPlaceholders(" sourceip=%1", {FormatIPAddressString(sourceAddress_)}));
  return text;
}

}  // namespace msgkit
