// OrvCueList.h — a cue list: its entries are the insert-ordered children of its node.
#pragma once

#include "db/OrvDBObject.h"

#include <cstdint>

namespace msgkit {

/// A cue list ("default/cuelists/<id>"): the common fields only; keeps dates. Its cue
/// entries live in child nodes, in list order. Plain value, one thread at a time.
class OrvCueList : public OrvDBObject {
 public:
  [[nodiscard]] uint32_t GetTypeCode() const override { return kOrvCueListTypeCode; }
  [[nodiscard]] bool KeepsDates() const override { return true; }
  /// The other object is a cue list with equal common fields.
  [[nodiscard]] bool IsEqualTo(const OrvDBObject& other) const override {
    return dynamic_cast<const OrvCueList*>(&other) != nullptr && CommonFieldsEqual(other);
  }
  [[nodiscard]] const char* GetClassName() const override { return "OrvCueList"; }
};

}  // namespace msgkit
