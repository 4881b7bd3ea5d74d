// OrvCueEntry.h — one entry of a cue list: which cue, how it is triggered, what follows.
#pragma once

#include "db/OrvDBObject.h"

#include <cstdint>

namespace msgkit {

/// Trigger modes of a cue entry, as the cue-list tables name them.
enum class CueTriggerMode : int32_t { kManual = 0, kAutoFollow = 1, kTimeCodeForwardOnly = 2, kTimeCode = 3 };

/// Auto-follow ids with a meaning of their own; 0 and up name an entry of the list.
constexpr int32_t kAutoFollowNothing = -1;
constexpr int32_t kAutoFollowNextEntry = -2;

/// An insert-ordered child of a cue-list node. Keeps no dates. Archives all five fields
/// always; a Message without "ce_delay" restores a delay of 0 (the constructor's is
/// 1000 ms). Plain value, one thread at a time.
class OrvCueEntry : public OrvDBObject {
 public:
  OrvCueEntry() = default;
  OrvCueEntry(const OrvCueEntry&) = default;
  OrvCueEntry& operator=(const OrvCueEntry&) = default;

  [[nodiscard]] int32_t SaveToMessage(Message& archive) const override;
  [[nodiscard]] int32_t SetFromMessage(const Message& archive) override;
  [[nodiscard]] uint32_t GetTypeCode() const override { return kOrvCueEntryTypeCode; }
  [[nodiscard]] bool KeepsDates() const override { return false; }
  [[nodiscard]] bool IsEqualTo(const OrvDBObject& other) const override;
  [[nodiscard]] String ToString() const override;
  [[nodiscard]] const char* GetClassName() const override { return "OrvCueEntry"; }

  /// -1 = none.
  [[nodiscard]] int32_t GetCueID() const { return cueId_; }
  void SetCueID(int32_t id) { cueId_ = id; }
  /// Trigger time in time-code frames (time-code trigger modes only).
  [[nodiscard]] uint32_t GetTimeStampFrames() const { return timeStampFrames_; }
  void SetTimeStampFrames(uint32_t frames) { timeStampFrames_ = frames; }
  [[nodiscard]] int32_t GetAutoFollowID() const { return autoFollowId_; }
  void SetAutoFollowID(int32_t id) { autoFollowId_ = id; }
  [[nodiscard]] uint32_t GetAutoFollowDelayMillis() const { return autoFollowDelayMillis_; }
  void SetAutoFollowDelayMillis(uint32_t millis) { autoFollowDelayMillis_ = millis; }
  [[nodiscard]] int32_t GetTriggerMode() const { return triggerMode_; }
  void SetTriggerMode(int32_t mode) { triggerMode_ = mode; }

 private:
  int32_t cueId_ = -1;
  uint32_t timeStampFrames_ = 0;
  int32_t autoFollowId_ = kAutoFollowNothing;
  uint32_t autoFollowDelayMillis_ = 1000;
  int32_t triggerMode_ = int32_t(CueTriggerMode::kManual);
};

/// "Manual", "Auto Follow", "TC-Fwd ONLY" or "Time Code"; null for another mode.
[[nodiscard]] const char* GetCueTriggerModeText(int32_t mode);

}  // namespace msgkit
