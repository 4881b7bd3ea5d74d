// OrvSubcueTypeHeader.cpp — archive, restore, equality and debug text of subcue type headers.
#include "db/OrvSubcueTypeHeader.h"

#include "db/OrvDBObjectInternal.h"

namespace msgkit {

int32_t OrvSubcueTypeHeader::SaveToMessage(Message& archive) const {
  if (OrvDBObject::SaveToMessage(archive) != 0) return -1;
  if (category_.Length() > 0 && archive.AppendString("sth_cat", category_) != 0) return -1;
  if (displayOrder_ != 0.0f && archive.AppendFloat("sth_dow", displayOrder_) != 0) return -1;
  return 0;
}

int32_t OrvSubcueTypeHeader::SetFromMessage(const Message& archive) {
  if (OrvDBObject::SetFromMessage(archive) != 0) return -1;
  String category;
  (void)archive.ReadString("sth_cat", category);
  category_.SwapContents(category);
  float order = 0.0f;
  (void)archive.ReadFloat("sth_dow", order);
  displayOrder_ = order;
  return 0;
}

bool OrvSubcueTypeHeader::IsEqualTo(const OrvDBObject& other) const {
  const OrvSubcueTypeHeader* header = dynamic_cast<const OrvSubcueTypeHeader*>(&other);
  return header != nullptr && CommonFieldsEqual(other) && category_ == header->category_ &&
         displayOrder_ == header->displayOrder_;
}

String OrvSubcueTypeHeader::ToString() const {
  String text = OrvDBObject::ToString();
  (void)text.AppendString(dbinternal::FillPlaceholders(" category=[%1] weight=[%2]",
                                                       {category_, dbinternal::FloatText(displayOrder_)}));
  return text;
}

}  // namespace msgkit
