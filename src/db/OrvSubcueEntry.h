// OrvSubcueEntry.h — one subcue of a cue, with its wait time.
#pragma once

#include "db/OrvDBObject.h"

#include <cstdint>

namespace msgkit {

/// A child node of a cue ("default/cues/<cue id>/<n>") naming one subcue and the wait
/// before it in seconds. Keeps no dates. A negative id and a wait time that is not above
/// 0 are not archived (they restore as -1 and 0). Plain value, one thread at a time.
class OrvSubcueEntry : public OrvDBObject {
 public:
  OrvSubcueEntry() = default;
  OrvSubcueEntry(const OrvSubcueEntry&) = default;
  OrvSubcueEntry& operator=(const OrvSubcueEntry&) = default;

  [[nodiscard]] int32_t SaveToMessage(Message& archive) const override;
  [[nodiscard]] int32_t SetFromMessage(const Message& archive) override;
  [[nodiscard]] uint32_t GetTypeCode() const override { return kOrvSubcueEntryTypeCode; }
  [[nodiscard]] bool KeepsDates() const override { return false; }
  [[nodiscard]] bool IsEqualTo(const OrvDBObject& other) const override;
  [[nodiscard]] String ToString() const override;
  [[nodiscard]] const char* GetClassName() const override { return "OrvSubcueEntry"; }

  /// -1 = none.
  [[nodiscard]] int32_t GetSubcueID() const { return subcueId_; }
  void SetSubcueID(int32_t id) { subcueId_ = id; }
  [[nodiscard]] float GetWaitTimeSeconds() const { return waitTimeSeconds_; }
  void SetWaitTimeSeconds(float seconds) { waitTimeSeconds_ = seconds; }

 private:
  int32_t subcueId_ = -1;
  float waitTimeSeconds_ = 0.0f;
};

}  // namespace msgkit
