// OrvSupportFileHeader.cpp — archive, restore, equality and debug text of support file headers.
#include "db/OrvSupportFileHeader.h"

#include "db/OrvDBObjectInternal.h"

namespace msgkit {

int32_t OrvSupportFileHeader::SaveToMessage(Message& archive) const {
  if (OrvDBObject::SaveToMessage(archive) != 0) return -1;
  if (expandedSizeHint_ != 0 && archive.AppendInt32("sf_h", int32_t(expandedSizeHint_)) != 0) return -1;
  return 0;
}

int32_t OrvSupportFileHeader::SetFromMessage(const Message& archive) {
  // A refused what-code leaves the common fields as they were; the hint is read anyway.
  (void)OrvDBObject::SetFromMessage(archive);
  int32_t hint = 0;
  (void)archive.ReadInt32("sf_h", hint);
  expandedSizeHint_ = uint32_t(hint);
  return 0;
}

bool OrvSupportFileHeader::IsEqualTo(const OrvDBObject& other) const {
  const OrvSupportFileHeader* header = dynamic_cast<const OrvSupportFileHeader*>(&other);
  return header != nullptr && CommonFieldsEqual(other) && expandedSizeHint_ == header->expandedSizeHint_;
}

String OrvSupportFileHeader::ToString() const {
  String text = OrvDBObject::ToString();
  (void)text.AppendString(
      dbinternal::FillPlaceholders(" expandedSizeHint=[%1]", {dbinternal::UnsignedText(expandedSizeHint_)}));
  return text;
}

}  // namespace msgkit
