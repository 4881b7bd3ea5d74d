// OrvTriset.h — a triangle of three Panoscape map nodes between which a source is panned.
#pragma once

#include "db/OrvDBObject.h"

#include <cstdint>

namespace msgkit {

/// A triset ("default/maps/<map id>/sets/<id>"): the ids of the three map nodes at its
/// corners, in order (-1 = unset corner). Keeps no dates. Restore never fails (another
/// kind's Message keeps the common fields as they were; missing ids are -1). Equality
/// compares the corners in order. Plain value, one thread at a time.
class OrvTriset : public OrvDBObject {
 public:
  static constexpr uint32_t kNumCorners = 3;

  OrvTriset() = default;
  OrvTriset(int32_t node0, int32_t node1, int32_t node2) : nodeIds_{node0, node1, node2} {}
  OrvTriset(const OrvTriset&) = default;
  OrvTriset& operator=(const OrvTriset&) = default;

  /// The common fields, then the three ids as "ts_n".
  [[nodiscard]] int32_t SaveToMessage(Message& archive) const override;
  [[nodiscard]] int32_t SetFromMessage(const Message& archive) override;
  [[nodiscard]] uint32_t GetTypeCode() const override { return kOrvTrisetTypeCode; }
  [[nodiscard]] bool KeepsDates() const override { return false; }
  [[nodiscard]] bool IsEqualTo(const OrvDBObject& other) const override;
  [[nodiscard]] const char* GetClassName() const override { return "OrvTriset"; }

  /// How many distinct node ids of this triset also occur in `other` (2 = a shared edge).
  [[nodiscard]] uint32_t CountSharedNodes(const OrvTriset& other) const;

  /// The node id at corner 0, 1 or 2; -1 for any other corner number.
  [[nodiscard]] int32_t GetNodeID(uint32_t corner) const { return corner < kNumCorners ? nodeIds_[corner] : -1; }
  /// Ignored for a corner number above 2.
  void SetNodeID(uint32_t corner, int32_t nodeId) {
    if (corner < kNumCorners) nodeIds_[corner] = nodeId;
  }

 private:
  int32_t nodeIds_[kNumCorners] = {-1, -1, -1};
};

}  // namespace msgkit
