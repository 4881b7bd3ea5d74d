// OrvTrajectoryNode.h — one point of a trajectory with its segment time, pan, divergence and level.
#pragma once

#include "db/OrvDBObject.h"
#include "msgkit/util/Point.h"

#include <cstdint>

namespace msgkit {

/// A trajectory node ("default/traj/<trajectory id>/<id>"): a point on the map's plan,
/// the duration of its segment in milliseconds, and the pan, divergence and level (dB)
/// that apply there. Keeps no dates. Restore never fails (another kind's Message keeps
/// the common fields as they were; missing values are 0). Plain value, one thread at a
/// time.
class OrvTrajectoryNode : public OrvDBObject {
 public:
  OrvTrajectoryNode() = default;
  OrvTrajectoryNode(const OrvTrajectoryNode&) = default;
  OrvTrajectoryNode& operator=(const OrvTrajectoryNode&) = default;

  /// The common fields, then "p" (the position) and "d" (four floats: duration, pan,
  /// divergence, level).
  [[nodiscard]] int32_t SaveToMessage(Message& archive) const override;
  [[nodiscard]] int32_t SetFromMessage(const Message& archive) override;
  [[nodiscard]] uint32_t GetTypeCode() const override { return kOrvTrajectoryNodeTypeCode; }
  [[nodiscard]] bool KeepsDates() const override { return false; }
  [[nodiscard]] bool IsEqualTo(const OrvDBObject& other) const override;
  [[nodiscard]] String ToString() const override;
  [[nodiscard]] const char* GetClassName() const override { return "OrvTrajectoryNode"; }

  [[nodiscard]] const Point& GetPosition() const { return position_; }
  void SetPosition(const Point& position) { position_ = position; }
  /// Milliseconds of this node's segment.
  [[nodiscard]] float GetDuration() const { return values_[kDuration]; }
  void SetDuration(float millis) { values_[kDuration] = millis; }
  [[nodiscard]] float GetPan() const { return values_[kPan]; }
  void SetPan(float pan) { values_[kPan] = pan; }
  [[nodiscard]] float GetDivergence() const { return values_[kDivergence]; }
  void SetDivergence(float divergence) { values_[kDivergence] = divergence; }
  /// Level in dB.
  [[nodiscard]] float GetLevel() const { return values_[kLevel]; }
  void SetLevel(float decibels) { values_[kLevel] = decibels; }

 private:
  // Positions in the "d" field, which holds the four numbers in this order.
  static constexpr uint32_t kDuration = 0;
  static constexpr uint32_t kPan = 1;
  static constexpr uint32_t kDivergence = 2;
  static constexpr uint32_t kLevel = 3;
  static constexpr uint32_t kNumValues = 4;

  Point position_;
  float values_[kNumValues] = {};
};

}  // namespace msgkit
