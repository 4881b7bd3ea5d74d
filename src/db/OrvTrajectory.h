// OrvTrajectory.h — a trajectory: a timed path a panned source follows over a map.
#pragma once

#include "db/OrvDBObject.h"

#include <cstdint>

namespace msgkit {

/// A trajectory ("default/traj/<id>"): the common fields only; keeps dates. Its nodes
/// (OrvTrajectoryNode) are child objects. Plain value, one thread at a time. Restore
/// refuses another kind's Message.
class OrvTrajectory : public OrvDBObject {
 public:
  [[nodiscard]] uint32_t GetTypeCode() const override { return kOrvTrajectoryTypeCode; }
  [[nodiscard]] bool KeepsDates() const override { return true; }
  /// The other object is a trajectory (or derives from one) with equal common fields.
  [[nodiscard]] bool IsEqualTo(const OrvDBObject& other) const override {
    return dynamic_cast<const OrvTrajectory*>(&other) != nullptr && CommonFieldsEqual(other);
  }
  [[nodiscard]] const char* GetClassName() const override { return "OrvTrajectory"; }
};

}  // namespace msgkit
