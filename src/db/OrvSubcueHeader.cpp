// OrvSubcueHeader.cpp — archive, restore, equality and debug text of subcue headers.
#include "db/OrvSubcueHeader.h"

#include "db/OrvDBObjectInternal.h"

namespace msgkit {

// Type 0 is also a header's default, so a header whose type was never set gives true here; a
// number outside the four known types gives false.
bool IsAutoSelectSubcueType(int32_t subcueType) {
  return subcueType == kSubcueTypeMixerSettings || subcueType == kSubcueTypePlaybackDeck;
}

int32_t OrvSubcueHeader::SaveToMessage(Message& archive) const {
  if (OrvDBObject::SaveToMessage(archive) != 0) return -1;
  // Type 0 is left out and comes back as 0, because the restore starts from the same value.
  if (type_ != 0 && archive.AppendInt32("sc_type", type_) != 0) return -1;
  if (typeText_.Length() > 0 && archive.AppendString("sc_tstr", typeText_) != 0) return -1;
  return 0;
}

int32_t OrvSubcueHeader::SetFromMessage(const Message& archive) {
  // Unlike the map nodes, a header gives up here when the common fields are refused, before its
  // type or text changes.
  if (OrvDBObject::SetFromMessage(archive) != 0) return -1;
  int32_t type = 0;
  (void)archive.ReadInt32("sc_type", type);
  type_ = type;
  String text;
  (void)archive.ReadString("sc_tstr", text);
  // The swap hands the text just read to the member and leaves the old one to the local, which is
  // then destroyed. Without the field the local is still empty, so an earlier text is cleared.
  typeText_.SwapContents(text);
  return 0;
}

bool OrvSubcueHeader::IsEqualTo(const OrvDBObject& other) const {
  const OrvSubcueHeader* header = dynamic_cast<const OrvSubcueHeader*>(&other);
  return header != nullptr && CommonFieldsEqual(other) && type_ == header->type_ &&
         typeText_ == header->typeText_;
}

String OrvSubcueHeader::ToString() const {
  String text = OrvDBObject::ToString();
  (void)text.AppendString(dbinternal::FillPlaceholders(
      " type=[%1] typeString=[%2]", {dbinternal::UnsignedText(uint32_t(type_)), typeText_}));
  return text;
}

}  // namespace msgkit
