// SMPTEDisplayNormalizer.cpp — packed SMPTE and sample-time display text, typed time codes and the shared instances.
#include "util/SMPTEDisplayNormalizer.h"

#include "msgkit/util/StringTokenizer.h"
#include "util/DisplayNormalizerInternal.h"
#include "util/TimeCodeConversions.h"

#include <cstring>

namespace msgkit {

using namespace display_internal;

namespace {

// Typed hours beyond this would overflow the sample arithmetic.
constexpr uint32_t kMaxTypedHours = 40000000;
// This cap ignores the rate, so frame 27 typed with "24fps" is kept as 27.
constexpr uint32_t kMaxPackedFrames = 29;

// Compares in 64 bits and narrows only a value already in range. A cast first would wrap:
// 4294967297 would become 1 instead of `high`.
int32_t ClampInt(int64_t value, int32_t low, int32_t high) {
  if (value < low) return low;
  return value > high ? high : int32_t(value);
}

// The rate code named by the number in front of "fps"; `fullText` decides between the
// plain and the drop-frame variants of 29 and 30.
uint32_t RateCodeOfNumber(int32_t number, const String& fullText) {
  // The variant is looked for in the full text because the words stand outside the number: 29
  // gives code 3 with "drop frame" and 1 without. An unlisted number gets 0, the same code as
  // plain 30.
  const bool dropFrame = fullText.FindText("drop frame") >= 0;
  switch (number) {
    case 24: return 4;
    case 25: return 5;
    case 29: return dropFrame ? 3 : 1;
    case 30: return dropFrame ? 2 : 0;
    default: return 0;
  }
}

}  // namespace

SMPTEDisplayNormalizer::SMPTEDisplayNormalizer(bool showTime, bool showRate)
    : showTime_(showTime), showRate_(showRate) {
  SetCategory(kSMPTETimeCategory);
}

ControlPointValue SMPTEDisplayNormalizer::Normalize(const ControlPointValue& raw) const {
  if (raw.GetType() != kValueTypeInt32) return TextValue("N/A");
  const PackedSMPTETime time = UnpackSMPTETime(raw.GetInt32());
  // The separator follows the packed drop flag, while the rate name follows the rate code, so the
  // two are shown independently.
  const char separator = time.dropFlag ? ';' : ':';
  const char* rateName = GetTimeCodeFormatName(uint32_t(RateCodeToTimeCodeFormat(time.rateCode)), true);
  if (showTime_ && showRate_) {
    return TextValue(FormatText("%02u%c%02u%c%02u.%02u (%s)", time.hours, separator, time.minutes, separator,
                                time.seconds, time.frames, rateName));
  }
  if (showTime_) {
    return TextValue(
        FormatText("%02u%c%02u%c%02u.%02u", time.hours, separator, time.minutes, separator, time.seconds, time.frames));
  }
  if (showRate_) return TextValue(rateName);
  return TextValue("");
}

ControlPointValue SMPTEDisplayNormalizer::Denormalize(const ControlPointValue& userForm) const {
  if (userForm.GetType() != kValueTypeString) return ControlPointValue();
  const String text(userForm.GetString());
  String work = text;
  PackedSMPTETime time;

  const int32_t fpsAt = text.FindTextIgnoreCase("fps");
  if (fpsAt >= 0) {
    // Steps back over digits and dots to where the number starts, so "29.97fps" is read from "29".
    // The cut must come before the search for the frame dot, or the dot in 29.97 could be taken
    // for it.
    uint32_t start = uint32_t(fpsAt);
    const char* chars = text.Cstr();
    while (start > 0 && (IsDigit(chars[start - 1]) || chars[start - 1] == '.')) --start;
    time.rateCode = RateCodeOfNumber(ParseLeadingInt32(chars + start), text);
    work = String(text, 0, start).TrimmedCopy();
  }

  bool framesFromDot = false;
  int64_t frames = 0;
  const int32_t dotAt = work.Length() > 0 ? work.IndexOfChar('.') : -1;
  if (dotAt >= 0) {
    // The remainder is taken before the cap further down: ".40" becomes 29, but ".260" becomes 4.
    frames = ParseLeadingInt64(work.Cstr() + dotAt + 1) % 256;
    framesFromDot = true;
    work = String(work, 0, uint32_t(dotAt)).TrimmedCopy();
  }

  StringTokenizer tokenizer(work.Cstr(), " :;,");
  const char* tokens[4] = {nullptr, nullptr, nullptr, nullptr};
  for (const char*& token : tokens) {
    token = tokenizer.GetNextToken();
    if (token == nullptr) break;
  }
  // A fourth field counts as frames only when no dot gave them: "1:2:3:4" has frame 4, while in
  // "1:2:3:9.5" the 9 is dropped and the frame is 5.
  if (tokens[3] != nullptr && !framesFromDot) frames = ParseLeadingInt32(tokens[3]);
  // Negative frames count as huge unsigned numbers, so they also become 29.
  time.frames = uint64_t(frames) > kMaxPackedFrames ? kMaxPackedFrames : uint32_t(frames);

  // Fields are assigned from the right, so short input means the small units: "45" is 45 seconds
  // and "5:30" is 5 minutes 30 seconds. Absent fields become 0.
  const char* secondsToken = tokens[2] != nullptr ? tokens[2] : (tokens[1] != nullptr ? tokens[1] : tokens[0]);
  const char* minutesToken = tokens[2] != nullptr ? tokens[1] : (tokens[1] != nullptr ? tokens[0] : nullptr);
  const char* hoursToken = tokens[2] != nullptr ? tokens[0] : nullptr;
  // Each field is limited on its own with no carry: "90" gives 59 seconds, not 1 minute 30.
  time.seconds = uint32_t(ClampInt(secondsToken ? ParseLeadingInt64(secondsToken) : 0, 0, 59));
  time.minutes = uint32_t(ClampInt(minutesToken ? ParseLeadingInt64(minutesToken) : 0, 0, 59));
  time.hours = uint32_t(ClampInt(hoursToken ? ParseLeadingInt64(hoursToken) : 0, 0, 23));
  time.dropFlag = work.FindTextIgnoreCase("drop") >= 0;
  return ControlPointValue(PackSMPTETime(time));
}

SampleSMPTEDisplayNormalizer::SampleSMPTEDisplayNormalizer(int32_t format) : format_(LimitTimeCodeFormat(format)) {
  SetCategory(kSampleTimeCategory);
}

ControlPointValue SampleSMPTEDisplayNormalizer::Normalize(const ControlPointValue& raw) const {
  if (raw.GetType() != kValueTypeInt64 || raw.GetInt64() == kNoSampleTime) return TextValue("");
  const int64_t value = raw.GetInt64();
  // The magnitude in unsigned arithmetic, so the most negative count has one too.
  const uint64_t magnitude = value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
  const char* sign = value < 0 ? "-" : "";
  uint64_t hours;
  uint32_t minutes, seconds, frames, hundredths;
  // In the samples format `frames` carries the samples left within the second, hence five digits
  // and no hundredths: 3000000 samples are 62 seconds and 24000 samples, shown as
  // "00:01:02.24000".
  SamplesToSMPTEWide(magnitude, format_, hours, minutes, seconds, frames, hundredths);
  if (format_ == kTimeCodeFormatSamples) {
    return TextValue(FormatText("%s%02llu:%02lu:%02lu.%05lu", sign, (unsigned long long)hours, (unsigned long)minutes,
                                (unsigned long)seconds, (unsigned long)frames));
  }
  const bool drop = format_ == kTimeCodeFormat2997DropFrame || format_ == kTimeCodeFormat30DropFrame;
  const char separator = drop ? ';' : ':';
  return TextValue(FormatText("%s%02llu%c%02lu%c%02lu%c%02lu.%02lu", sign, (unsigned long long)hours, separator,
                              (unsigned long)minutes, separator, (unsigned long)seconds, separator,
                              (unsigned long)frames, (unsigned long)hundredths));
}

ControlPointValue SampleSMPTEDisplayNormalizer::Denormalize(const ControlPointValue& userForm) const {
  String text(userForm.GetString());
  // A "-" anywhere makes the whole time negative. All are removed before parsing so that no single
  // field turns negative; the sign is put back on the final count.
  const bool negative = text.IndexOfChar('-') >= 0;
  if (negative && text.ReplaceOccurrences("-", "") < 0) return ControlPointValue();  // out of memory

  // Only the first five places are ever read, and a "." token is split into two, so
  // the list never needs more than five tokens read plus five splits.
  constexpr uint32_t kCapacity = 12;
  const char* list[kCapacity];
  uint32_t count = 0;
  StringTokenizer tokenizer(text.Cstr(), " ;:");
  bool sawDot = false;
  // "." is not a separator here, so a token such as "02.24000" arrives whole. It ends the list,
  // and text after it is ignored.
  while (count < 5) {
    const char* token = tokenizer.GetNextToken();
    if (token == nullptr) break;
    list[count++] = token;
    if (std::strchr(token, '.') != nullptr) {
      sawDot = true;
      break;
    }
  }
  // Shifts the list from its end, so no entry is overwritten before it is moved, and puts a zero
  // in the largest unit.
  auto prependZero = [&]() {
    for (uint32_t i = count; i > 0; --i) list[i] = list[i - 1];
    list[0] = "0";
    ++count;
  };
  // Leading zeros bring the dotted token to its place: seconds (index 2) for samples, frames
  // (index 3) otherwise. "2.5" is then 2 seconds and 5 samples, or 2 frames and 5 hundredths.
  // Without a dot, "5" is padded to 0:0:5, five seconds.
  if (sawDot) {
    const uint32_t wanted = format_ == kTimeCodeFormatSamples ? 3 : 4;
    while (count < wanted) prependZero();
  }
  while (count < 3) prependZero();

  int32_t fields[5] = {0, 0, 0, 0, 0};
  for (uint32_t i = 0; i < 5 && i < count; ++i) {
    const char* dot = std::strchr(list[i], '.');
    // Opens a gap behind the current entry for the part after the dot, which the next pass reads
    // as the following field. With "0", "0", "2.5" the list grows to four entries and the fields
    // become 0, 0, 2, 5.
    if (dot != nullptr && count < kCapacity) {
      for (uint32_t j = count; j > i + 1; --j) list[j] = list[j - 1];
      list[i + 1] = dot + 1;
      ++count;
    }
    fields[i] = ParseLeadingInt32(list[i]);  // stops at the "."
  }
  // Only the hours are limited here; minutes, seconds and frames go on as typed, unlike in the
  // packed form.
  uint32_t hours = uint32_t(fields[0]);
  if (hours > kMaxTypedHours) hours = kMaxTypedHours;
  const uint64_t samples = SMPTEToSamples(format_, hours, uint32_t(fields[1]), uint32_t(fields[2]),
                                          uint32_t(fields[3]), fields[4]);
  return ControlPointValue(negative ? -int64_t(samples) : int64_t(samples));
}

// Returns 0 when the text was appended and -1 when it was refused. A "." is refused once the
// edited text contains one.
int32_t SampleSMPTEDisplayNormalizer::HandleTypedText(String& editText, const String& typedText) const {
  if (typedText.Length() == 0) return -1;
  const char first = typedText.Cstr()[0];
  const bool accept = IsDigit(first) || first == ' ' || first == ':' || first == ';' ||
                      (first == '.' && editText.IndexOfChar('.') < 0);
  if (!accept) return -1;
  return editText.AppendString(typedText) == 0 ? 0 : -1;
}

ControlPointValueNormalizerRef GetSMPTEDisplayNormalizer(bool showTime, bool showRate) {
  static SMPTEDisplayNormalizer* instances[4] = {nullptr, nullptr, nullptr, nullptr};
  // Time counts 2 and rate 1, so time without rate uses slot 2. The flags passed on must match the
  // slot, as the instance stays there for later calls.
  return SharedInstance(instances[(showTime ? 2 : 0) + (showRate ? 1 : 0)], showTime, showRate);
}

ControlPointValueNormalizerRef GetSampleSMPTEDisplayNormalizer(int32_t format) {
  static SampleSMPTEDisplayNormalizer* instances[kNumTimeCodeFormats] = {};
  // Because the slots are filled in ascending order and the loop stops at the first failure, a
  // filled last slot proves that all are filled. Carrying on after a failure could leave a gap
  // that is never retried.
  if (instances[kNumTimeCodeFormats - 1] == nullptr) {  // made in order; retried after a failure
    for (int32_t f = 0; f < kNumTimeCodeFormats; ++f) {
      if (!SharedInstance(instances[f], f)) break;
    }
  }
  return SharedHandle(instances[LimitTimeCodeFormat(format)]);
}

}  // namespace msgkit
