// OrvSpaceLink.cpp — archive, restore, equality and debug text of Panoscape map links.
#include "db/OrvSpaceLink.h"

#include "db/OrvDBObjectInternal.h"

namespace msgkit {

namespace {

constexpr const char* kTypeField = "sl_typ";
constexpr const char* kTargetField = "sl_trg";
constexpr const char* kWeightField = "sl_wgt";

}  // namespace

int32_t OrvSpaceLink::SaveToMessage(Message& archive) const {
  if (OrvDBObject::SaveToMessage(archive) != 0) return -1;
  if (type_ != kFromVirtual && archive.AppendInt32(kTypeField, type_) != 0) return -1;
  if (target_ >= 0 && archive.AppendInt32(kTargetField, target_) != 0) return -1;
  if (weight_ != 1.0f && archive.AppendFloat(kWeightField, weight_) != 0) return -1;
  return 0;
}

int32_t OrvSpaceLink::SetFromMessage(const Message& archive) {
  // Another kind's what-code only keeps the common fields as they were; the link
  // fields are read all the same and the restore succeeds.
  (void)OrvDBObject::SetFromMessage(archive);
  int32_t type = kFromVirtual, target = -1;
  float weight = 1.0f;
  (void)archive.ReadInt32(kTypeField, type);  // missing or mistyped: the default
  (void)archive.ReadInt32(kTargetField, target);
  (void)archive.ReadFloat(kWeightField, weight);
  type_ = type;
  target_ = target;
  weight_ = weight;
  return 0;
}

bool OrvSpaceLink::IsEqualTo(const OrvDBObject& other) const {
  const OrvSpaceLink* link = dynamic_cast<const OrvSpaceLink*>(&other);
  return link != nullptr && CommonFieldsEqual(other) && type_ == link->type_ && target_ == link->target_ &&
         weight_ == link->weight_;
}

String OrvSpaceLink::ToString() const {
  using namespace dbinternal;
  String text = OrvDBObject::ToString();
  (void)text.AppendString(FillPlaceholders(" type=[%1] targetSpeaker=[%2] weight=[%3]",
                                           {SignedText(type_), SignedText(target_), FloatText(weight_)}));
  return text;
}

}  // namespace msgkit
