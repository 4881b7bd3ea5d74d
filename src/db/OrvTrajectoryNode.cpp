// OrvTrajectoryNode.cpp — archive, restore, equality and debug text of trajectory nodes.
#include "db/OrvTrajectoryNode.h"

#include "db/OrvDBObjectInternal.h"

namespace msgkit {

namespace {

constexpr const char* kTrajectoryPositionField = "p";
constexpr const char* kTrajectoryValuesField = "d";

}  // namespace

int32_t OrvTrajectoryNode::SaveToMessage(Message& archive) const {
  if (OrvDBObject::SaveToMessage(archive) != 0) return -1;
  if (archive.AppendPoint(kTrajectoryPositionField, position_) != 0) return -1;
  return archive.AppendTypedData(kTrajectoryValuesField, values_, sizeof(values_), kFloatTypeCode);
}

int32_t OrvTrajectoryNode::SetFromMessage(const Message& archive) {
  // Another kind's what-code only keeps the common fields as they were; the node
  // fields are read all the same and the restore succeeds.
  (void)OrvDBObject::SetFromMessage(archive);
  Point position;
  (void)archive.ReadPoint(kTrajectoryPositionField, 0, position);  // missing or mistyped: (0, 0)
  position_ = position;
  for (uint32_t i = 0; i < kNumValues; ++i) {
    float value = 0.0f;
    (void)archive.ReadFloat(kTrajectoryValuesField, i, value);  // each missing value: 0
    values_[i] = value;
  }
  return 0;
}

bool OrvTrajectoryNode::IsEqualTo(const OrvDBObject& other) const {
  const OrvTrajectoryNode* node = dynamic_cast<const OrvTrajectoryNode*>(&other);
  if (node == nullptr || !CommonFieldsEqual(other) || !(position_ == node->position_)) return false;
  for (uint32_t i = 0; i < kNumValues; ++i) {
    if (values_[i] != node->values_[i]) return false;
  }
  return true;
}

String OrvTrajectoryNode::ToString() const {
  using namespace dbinternal;
  String text = OrvDBObject::ToString();
  (void)text.AppendString(FillPlaceholders(
      " pos=[%1,%2] duration=[%3] pan=[%4] div=[%5] level=[%6dB]",
      {FloatText(position_.X()), FloatText(position_.Y()), FloatText(values_[kDuration]), FloatText(values_[kPan]),
       FloatText(values_[kDivergence]), FloatText(values_[kLevel])}));
  return text;
}

}  // namespace msgkit
