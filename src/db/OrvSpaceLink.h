// OrvSpaceLink.h — a link that feeds a virtual or derived map node into a speaker node.
#pragma once

#include "db/OrvDBObject.h"

#include <cstdint>

namespace msgkit {

/// A link ("default/maps/<map id>/nodes/<node id>/<id>", a child of the node it starts
/// at): type 1 from a derived node, 0 from a virtual one; the target is a speaker
/// node's id (-1 none); the weight is the link's weight, or its gain from a derived
/// node. Keeps no dates. Restore never fails (another kind's Message keeps the common
/// fields as they were). Plain value, one thread at a time.
class OrvSpaceLink : public OrvDBObject {
 public:
  static constexpr int32_t kFromVirtual = 0;
  static constexpr int32_t kFromDerived = 1;

  OrvSpaceLink() = default;
  OrvSpaceLink(const OrvSpaceLink&) = default;
  OrvSpaceLink& operator=(const OrvSpaceLink&) = default;

  /// The common fields, then "sl_typ" when not 0, "sl_trg" when 0 or more and "sl_wgt"
  /// when not 1.0 (so a target below -1 restores as -1).
  [[nodiscard]] int32_t SaveToMessage(Message& archive) const override;
  [[nodiscard]] int32_t SetFromMessage(const Message& archive) override;
  [[nodiscard]] uint32_t GetTypeCode() const override { return kOrvSpaceLinkTypeCode; }
  [[nodiscard]] bool KeepsDates() const override { return false; }
  [[nodiscard]] bool IsEqualTo(const OrvDBObject& other) const override;
  [[nodiscard]] String ToString() const override;
  [[nodiscard]] const char* GetClassName() const override { return "OrvSpaceLink"; }

  [[nodiscard]] int32_t GetType() const { return type_; }
  void SetType(int32_t type) { type_ = type; }
  [[nodiscard]] int32_t GetTarget() const { return target_; }
  void SetTarget(int32_t nodeId) { target_ = nodeId; }
  [[nodiscard]] float GetWeight() const { return weight_; }
  void SetWeight(float weight) { weight_ = weight; }

 private:
  int32_t type_ = kFromVirtual;
  int32_t target_ = -1;
  float weight_ = 1.0f;
};

}  // namespace msgkit
