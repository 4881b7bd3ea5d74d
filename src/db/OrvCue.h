// OrvCue.h — a cue: a named set of subcues recalled together.
#pragma once

#include "db/OrvDBObject.h"

#include <cstdint>

namespace msgkit {

/// A cue ("default/cues/<id>"; its subcue entries are child nodes). Keeps dates.
/// Flags bit 0 is overlap; other bits are kept as they are. The channel-assignment
/// text is archived but takes no part in equality. Plain value, one thread at a time.
class OrvCue : public OrvDBObject {
 public:
  static constexpr uint32_t kFlagOverlap = 1u << 0;

  OrvCue() = default;
  OrvCue(const OrvCue&) = default;
  OrvCue& operator=(const OrvCue&) = default;

  /// The common fields, then "c_flags" when not 0 and "c_rlch" when not empty.
  [[nodiscard]] int32_t SaveToMessage(Message& archive) const override;
  /// A missing "c_flags" gives 0 (not the constructor's 1).
  [[nodiscard]] int32_t SetFromMessage(const Message& archive) override;
  [[nodiscard]] uint32_t GetTypeCode() const override { return kOrvCueTypeCode; }
  [[nodiscard]] bool KeepsDates() const override { return true; }
  [[nodiscard]] bool IsEqualTo(const OrvDBObject& other) const override;
  [[nodiscard]] String ToString() const override;
  [[nodiscard]] const char* GetClassName() const override { return "OrvCue"; }

  [[nodiscard]] uint32_t GetFlags() const { return flags_; }
  void SetFlags(uint32_t flags) { flags_ = flags; }
  [[nodiscard]] bool IsOverlap() const { return (flags_ & kFlagOverlap) != 0; }
  /// The Reelix playback channel-assignment text.
  [[nodiscard]] const String& GetChannelAssignments() const { return channelAssignments_; }
  void SetChannelAssignments(const String& text) { channelAssignments_ = text; }

 private:
  uint32_t flags_ = kFlagOverlap;
  String channelAssignments_;
};

}  // namespace msgkit
