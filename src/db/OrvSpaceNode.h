// OrvSpaceNode.h — a node of a Panoscape map: a speaker, virtual, derived or silent point.
#pragma once

#include "db/OrvDBObject.h"
#include "msgkit/util/Point.h"

#include <cstdint>

namespace msgkit {

/// Node types of a Panoscape map; the scene shows any other number as "Unknown".
enum class SpaceNodeType : int32_t { kSpeaker = 1, kVirtual = 2, kDerived = 3, kSilent = 4 };

/// A map node ("default/maps/<map id>/nodes/<id>") at a position on the plan. Speaker
/// and derived nodes drive an output (zero-based; -1 none) with a trim in dB. Keeps no
/// dates. Restore never fails: another kind's Message keeps the common fields as they
/// were and still gives the node fields. Plain value, one thread at a time.
class OrvSpaceNode : public OrvDBObject {
 public:
  OrvSpaceNode() = default;
  OrvSpaceNode(const OrvSpaceNode&) = default;
  OrvSpaceNode& operator=(const OrvSpaceNode&) = default;

  /// The common fields, then "sn_atn" (when not 0), "sn_pos", "sn_type", "sn_out".
  [[nodiscard]] int32_t SaveToMessage(Message& archive) const override;
  [[nodiscard]] int32_t SetFromMessage(const Message& archive) override;
  [[nodiscard]] uint32_t GetTypeCode() const override { return kOrvSpaceNodeTypeCode; }
  [[nodiscard]] bool KeepsDates() const override { return false; }
  /// Position, type and output; the attenuation takes no part.
  [[nodiscard]] bool IsEqualTo(const OrvDBObject& other) const override;
  [[nodiscard]] String ToString() const override;
  [[nodiscard]] const char* GetClassName() const override { return "OrvSpaceNode"; }

  /// True for speaker and derived nodes, the only ones that use output and attenuation.
  [[nodiscard]] bool HasOutput() const;

  [[nodiscard]] const Point& GetPosition() const { return position_; }
  void SetPosition(const Point& position) { position_ = position; }
  [[nodiscard]] int32_t GetType() const { return type_; }
  void SetType(int32_t type) { type_ = type; }
  [[nodiscard]] int16_t GetOutput() const { return output_; }
  void SetOutput(int16_t output) { output_ = output; }
  /// Trim level in dB.
  [[nodiscard]] float GetAttenuation() const { return attenuation_; }
  void SetAttenuation(float decibels) { attenuation_ = decibels; }

 private:
  Point position_;
  int32_t type_ = int32_t(SpaceNodeType::kSpeaker);
  int16_t output_ = -1;
  float attenuation_ = 0.0f;
};

}  // namespace msgkit
