// OrvPanoscape.h — a Panoscape map: a plan of loudspeakers over which sources are panned.
#pragma once

#include "db/OrvDBObject.h"

#include <cstdint>

namespace msgkit {

/// A Panoscape map ("default/maps/<id>"): the common fields only; keeps dates. Its
/// speaker nodes, links, pictures and trisets are child objects ("nodes/", "pics/",
/// "sets/"). Plain value, one thread at a time. Restore refuses another kind's Message.
class OrvPanoscape : public OrvDBObject {
 public:
  [[nodiscard]] uint32_t GetTypeCode() const override { return kOrvPanoscapeTypeCode; }
  [[nodiscard]] bool KeepsDates() const override { return true; }
  /// The other object is a map (or derives from one) with equal common fields.
  [[nodiscard]] bool IsEqualTo(const OrvDBObject& other) const override {
    return dynamic_cast<const OrvPanoscape*>(&other) != nullptr && CommonFieldsEqual(other);
  }
  [[nodiscard]] const char* GetClassName() const override { return "OrvPanoscape"; }
};

}  // namespace msgkit
