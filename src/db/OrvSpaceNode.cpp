// OrvSpaceNode.cpp — archive, restore, equality and debug text of Panoscape map nodes.
#include "db/OrvSpaceNode.h"

#include "db/OrvDBObjectInternal.h"

namespace msgkit {

namespace {

constexpr const char* kAttenuationField = "sn_atn";
constexpr const char* kPositionField = "sn_pos";
constexpr const char* kNodeTypeField = "sn_type";
constexpr const char* kOutputField = "sn_out";

}  // namespace

int32_t OrvSpaceNode::SaveToMessage(Message& archive) const {
  if (OrvDBObject::SaveToMessage(archive) != 0) return -1;
  // Left out at 0 because the restore starts from 0 as well. Changing one default without the
  // other would alter nodes on a round trip.
  if (attenuation_ != 0.0f && archive.AppendFloat(kAttenuationField, attenuation_) != 0) return -1;
  // Position, type and output are written even at their defaults, so an output of -1 is stored as
  // such.
  if (archive.AppendPoint(kPositionField, position_) != 0) return -1;
  if (archive.AppendInt32(kNodeTypeField, type_) != 0) return -1;
  if (archive.AppendInt16(kOutputField, output_) != 0) return -1;
  return 0;
}

int32_t OrvSpaceNode::SetFromMessage(const Message& archive) {
  // Another kind's what-code only keeps the common fields as they were; the node
  // fields are read all the same and the restore succeeds.
  (void)OrvDBObject::SetFromMessage(archive);
  // The reads go into locals that start at the defaults, so a missing field resets the member
  // rather than keeping its old value: a node at -6 dB restored from an archive without "sn_atn"
  // ends at 0.
  float attenuation = 0.0f;
  Point position;
  int32_t type = int32_t(SpaceNodeType::kSpeaker);
  int16_t output = -1;
  (void)archive.ReadFloat(kAttenuationField, attenuation);  // missing or mistyped: the default
  (void)archive.ReadPoint(kPositionField, 0, position);
  (void)archive.ReadInt32(kNodeTypeField, type);
  (void)archive.ReadInt16(kOutputField, output);
  attenuation_ = attenuation;
  position_ = position;
  // Taken over without a range check, so a number outside SpaceNodeType survives restore and save.
  type_ = type;
  output_ = output;
  return 0;
}

bool OrvSpaceNode::IsEqualTo(const OrvDBObject& other) const {
  const OrvSpaceNode* node = dynamic_cast<const OrvSpaceNode*>(&other);
  // The null test must come first: the cast gives null for an object of another kind, and the
  // later terms read through the pointer.
  return node != nullptr && CommonFieldsEqual(other) && position_ == node->position_ && type_ == node->type_ &&
         output_ == node->output_;
}

String OrvSpaceNode::ToString() const {
  using namespace dbinternal;
  String text = OrvDBObject::ToString();
  (void)text.AppendString(FillPlaceholders("pos=[%1,%2] type=[%3] output=[%4] attenuation=[%5]",
                                           {FloatText(position_.X()), FloatText(position_.Y()), SignedText(type_),
                                            SignedText(output_), FloatText(attenuation_)}));
  return text;
}

// Looks at the type alone. A speaker node whose output is still -1 gives true, and an unknown type
// such as 7 gives false.
bool OrvSpaceNode::HasOutput() const {
  return type_ == int32_t(SpaceNodeType::kSpeaker) || type_ == int32_t(SpaceNodeType::kDerived);
}

}  // namespace msgkit
