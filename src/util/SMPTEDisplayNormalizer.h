// SMPTEDisplayNormalizer.h — display text of packed SMPTE times and of 48 kHz sample times.
#pragma once

#include "controlpoints/IControlPointValueNormalizer.h"

#include <cstdint>

namespace msgkit {

/// Category code of packed SMPTE time control points.
constexpr int32_t kSMPTETimeCategory = 39;
/// Category code of sample-time values (playback positions and durations).
constexpr int32_t kSampleTimeCategory = 29;

/// Shows a packed SMPTE time (int32) as «01:02:03.04 (30fps)», the time, the rate
/// name, both or neither; reads such text back into a packed time. A value that is not
/// an int32 shows "N/A"; a user form that is not a string reads as unset. Immutable
/// after construction; shared instances come from GetSMPTEDisplayNormalizer.
class SMPTEDisplayNormalizer : public IControlPointValueNormalizer {
 public:
  SMPTEDisplayNormalizer(bool showTime, bool showRate);

  [[nodiscard]] ControlPointValue Normalize(const ControlPointValue& raw) const override;
  [[nodiscard]] ControlPointValue Denormalize(const ControlPointValue& userForm) const override;

 private:
  bool showTime_;
  bool showRate_;
};

/// Shows an int64 sample count at 48 kHz as a time code of one format (0 samples,
/// 1 24 fps … 6 30 fps drop frame), «-00:00:01:00.00» or «00:01:02.24000»; the no-time
/// value and other types show "". Typed text reads back as an int64 sample count;
/// while editing, only digits, blanks, ":", ";" and one "." are accepted. Immutable
/// after construction; shared instances come from GetSampleSMPTEDisplayNormalizer.
class SampleSMPTEDisplayNormalizer : public IControlPointValueNormalizer {
 public:
  /// An invalid format index is limited to 0..6 (as unsigned, so -1 gives 6).
  explicit SampleSMPTEDisplayNormalizer(int32_t format = 5);

  [[nodiscard]] ControlPointValue Normalize(const ControlPointValue& raw) const override;
  [[nodiscard]] ControlPointValue Denormalize(const ControlPointValue& userForm) const override;
  [[nodiscard]] int32_t HandleTypedText(String& editText, const String& typedText) const override;

  [[nodiscard]] int32_t GetFormat() const { return format_; }

 private:
  int32_t format_;
};

/// One of four shared instances, one per flag combination (non-counting handle; null
/// only when memory runs out on the first request).
[[nodiscard]] ControlPointValueNormalizerRef GetSMPTEDisplayNormalizer(bool showTime, bool showRate);

/// The shared instance of a format (limited to 0..6 as unsigned); all seven are made on
/// the first request. Non-counting handle; null only when memory runs out.
[[nodiscard]] ControlPointValueNormalizerRef GetSampleSMPTEDisplayNormalizer(int32_t format);

}  // namespace msgkit
