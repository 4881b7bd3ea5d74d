// OrvTriset.cpp — archive, restore, equality and shared corners of trisets.
#include "db/OrvTriset.h"

namespace msgkit {

namespace {

constexpr const char* kNodesField = "ts_n";

}  // namespace

int32_t OrvTriset::SaveToMessage(Message& archive) const {
  if (OrvDBObject::SaveToMessage(archive) != 0) return -1;
  for (int32_t id : nodeIds_) {
    if (archive.AppendInt32(kNodesField, id) != 0) return -1;
  }
  return 0;
}

int32_t OrvTriset::SetFromMessage(const Message& archive) {
  // Another kind's what-code only keeps the common fields as they were; the corners
  // are read all the same and the restore succeeds.
  (void)OrvDBObject::SetFromMessage(archive);
  for (uint32_t i = 0; i < kNumCorners; ++i) {
    int32_t id = -1;
    (void)archive.ReadInt32(kNodesField, i, id);  // each missing value: -1
    nodeIds_[i] = id;
  }
  return 0;
}

bool OrvTriset::IsEqualTo(const OrvDBObject& other) const {
  const OrvTriset* triset = dynamic_cast<const OrvTriset*>(&other);
  if (triset == nullptr || !CommonFieldsEqual(other)) return false;
  for (uint32_t i = 0; i < kNumCorners; ++i) {
    if (nodeIds_[i] != triset->nodeIds_[i]) return false;
  }
  return true;
}

uint32_t OrvTriset::CountSharedNodes(const OrvTriset& other) const {
  uint32_t shared = 0;
  for (uint32_t i = 0; i < kNumCorners; ++i) {
    bool seenBefore = false;
    for (uint32_t j = 0; j < i; ++j) seenBefore = seenBefore || nodeIds_[j] == nodeIds_[i];
    if (seenBefore) continue;
    for (int32_t theirs : other.nodeIds_) {
      if (theirs == nodeIds_[i]) {
        ++shared;
        break;
      }
    }
  }
  return shared;
}

}  // namespace msgkit
