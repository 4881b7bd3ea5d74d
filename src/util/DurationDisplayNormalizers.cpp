// DurationDisplayNormalizers.cpp — clock, wait/fade, dynamics and reflection-delay texts and their typed forms.
#include "util/DurationDisplayNormalizers.h"

#include "msgkit/util/StringTokenizer.h"
#include "util/DisplayNormalizerInternal.h"

namespace msgkit {

using namespace display_internal;

namespace {

// Converts stored int32 durations to display text and typed text back, for clock milliseconds,
// seconds with hundredths, sixths of a millisecond and samples at 48 kHz. Normalize splits or
// scales the number and prints it. Denormalize parses leniently, then wraps, saturates or clamps
// so that the result fits the stored range. The display may cut or round digits, so a value read
// back from its own text can differ slightly. The getters at the end hand out shared instances
// made on first request.
constexpr int64_t kMillisPerHour = 3600000;
constexpr int64_t kMillisPerMinute = 60000;
constexpr int64_t kMillisPerSecond = 1000;
// Hours modulo this keep every typed clock time within an int32.
constexpr int64_t kHoursModulus = 596;
// Counted in sixths of a millisecond: 5000 * 6 = 30000.
constexpr int32_t kMaxDynamicsSixths = 30000;  // 5000 ms
// Milliseconds per 1000 samples at 48 kHz, as the single-precision constant the frame uses.
constexpr double kMicrosPerSample = 20.83333396911621;
constexpr int32_t kMaxReflectionDelaySamples = 32767;

// Widens before negating, because the magnitude of INT32_MIN, 2147483648, does not fit an int32.
int64_t Int32Magnitude(int32_t v) { return v < 0 ? -int64_t(v) : int64_t(v); }

// "." once: the typed text is exactly "." and the edit text has none yet.
int32_t AcceptDecimalPointOnce(String& editText, const String& typedText) {
  // Any other text, or a second point, gives -1 and leaves the edit text as it was.
  if (!(typedText == ".") || editText.IndexOfChar('.') >= 0) return -1;
  return editText.AppendChar('.') == 0 ? 0 : -1;
}

}  // namespace

TimeCodeMillisecondsDisplayNormalizer::TimeCodeMillisecondsDisplayNormalizer(bool trimLeadingZeros)
    : trimLeadingZeros_(trimLeadingZeros) {}

ControlPointValue TimeCodeMillisecondsDisplayNormalizer::Normalize(const ControlPointValue& raw) const {
  const int32_t t = raw.GetType() == kValueTypeInt32 ? raw.GetInt32() : 0;
  // A negative time prints its magnitude after a "-", rather than a "-" in every field.
  const int64_t m = Int32Magnitude(t);
  // Hours are neither padded nor wrapped; the lower fields have fixed widths. 3723456 gives
  // "1:02:03.456".
  const String clock = FormatText("%lld:%02lld:%02lld.%03lld", (long long)(m / kMillisPerHour),
                                  (long long)(m / kMillisPerMinute % 60), (long long)(m / kMillisPerSecond % 60),
                                  (long long)(m % kMillisPerSecond));
  uint32_t start = 0;
  if (trimLeadingZeros_) {
    const char* chars = clock.Cstr();
    const int32_t dot = clock.IndexOfChar('.');
    uint32_t firstSignificant = 0;
    // Finds the first digit 1..9. For 65000, "0:01:05.000" starts at index 3 and becomes
    // "1:05.000". A time of zero has no such digit, so the scan ends at the terminator, past the
    // point, and the rule below yields "0.000".
    while (chars[firstSignificant] != '\0' && !(chars[firstSignificant] >= '1' && chars[firstSignificant] <= '9')) {
      ++firstSignificant;
    }
    // Keep one digit before the point: "0.123", never ".123".
    start = (dot >= 0 && uint32_t(dot) < firstSignificant) ? uint32_t(dot) - 1 : firstSignificant;
  }
  const String shown(clock, start);
  return TextValue(t < 0 ? String("-") + shown : shown);
}

ControlPointValue TimeCodeMillisecondsDisplayNormalizer::Denormalize(const ControlPointValue& userForm) const {
  StringTokenizer tokenizer(userForm.GetString(), ":. ");
  // Fields fill from the left and missing ones stay 0, so "1:30" is one hour and thirty minutes.
  int64_t parts[4] = {0, 0, 0, 0};
  for (int64_t& part : parts) {
    const char* token = tokenizer.GetNextToken();
    if (token == nullptr) break;
    part = ParseLeadingInt64(token);
  }
  // The largest total is 595 hours, 59 minutes, 59 seconds and 999 ms, or 2145599999, so the cast
  // below cannot overflow. A larger modulus could break that.
  const int64_t total = (parts[0] % kHoursModulus) * kMillisPerHour + (parts[1] % 60) * kMillisPerMinute +
                        (parts[2] % 60) * kMillisPerSecond + parts[3] % 1000;
  return ControlPointValue(int32_t(total));
}

ControlPointValue WaitFadeDisplayNormalizer::Normalize(const ControlPointValue& raw) const {
  const int32_t t = raw.GetType() == kValueTypeInt32 ? raw.GetInt32() : 0;
  // Sign and magnitude, so -1500 shows "-1.50" and not a wrapped unsigned fraction.
  const int64_t m = Int32Magnitude(t);
  // The sign is printed apart from the number because the whole part may be 0: -500 shows "-0.50".
  return TextValue(FormatText("%s%lld.%02lld", t < 0 ? "-" : "", (long long)(m / 1000), (long long)(m % 1000 / 10)));
}

ControlPointValue WaitFadeDisplayNormalizer::Denormalize(const ControlPointValue& userForm) const {
  const double millis = std::trunc(ParseLeadingDouble(userForm.GetString()) * 1000.0);
  // The limits are tested while the value is still a double, since casting one outside the int32
  // range is undefined. A typed "1e9" therefore stores INT32_MAX.
  if (millis >= 2147483647.0) return ControlPointValue(int32_t(INT32_MAX));
  if (millis <= -2147483648.0) return ControlPointValue(int32_t(INT32_MIN));
  return ControlPointValue(int32_t(millis));
}

int32_t WaitFadeDisplayNormalizer::HandleTypedText(String& editText, const String& typedText) const {
  return AcceptDecimalPointOnce(editText, typedText);
}

DynamicsTimeDisplayNormalizer::DynamicsTimeDisplayNormalizer(int32_t minimum) : minimum_(minimum) {}

ControlPointValue DynamicsTimeDisplayNormalizer::Normalize(const ControlPointValue& raw) const {
  // Decimals of 0/6 to 5/6, cut to two digits and not rounded: 4/6 is "66".
  static constexpr const char* kSixthTexts[6] = {"00", "16", "33", "50", "66", "83"};
  // Refusing negatives also keeps v % 6 a valid index into the table.
  if (raw.GetType() != kValueTypeInt32 || raw.GetInt32() < 0) return TextValue("");
  const int32_t v = raw.GetInt32();
  return TextValue(FormatText("%d.%sms", v / 6, kSixthTexts[v % 6]));
}

ControlPointValue DynamicsTimeDisplayNormalizer::Denormalize(const ControlPointValue& userForm) const {
  const char* text = userForm.GetString();
  // Saturated to int32 but held as int64, so multiplying by 6 below cannot overflow.
  const int64_t wholeMillis = ParseLeadingInt32(text);
  int64_t sixths = 0;
  if (const char* dot = std::strchr(text, '.')) {
    // Only the first decimal counts, and the first digits of the six display texts each lead back
    // to their own sixth: "2.16" gives 6 * 2 + 1 = 13. A 9 stays at five sixths and does not carry
    // into the next millisecond.
    switch (dot[1]) {
      case '1': case '2': sixths = 1; break;
      case '3': case '4': sixths = 2; break;
      case '5': sixths = 3; break;
      case '6': case '7': sixths = 4; break;
      case '8': case '9': sixths = 5; break;
      default: break;
    }
  }
  int64_t total = 6 * wholeMillis + sixths;
  if (total < minimum_) total = minimum_;
  // Applied last, so the upper limit wins even over a larger minimum.
  if (total > kMaxDynamicsSixths) total = kMaxDynamicsSixths;
  return ControlPointValue(int32_t(total));
}

int32_t DynamicsTimeDisplayNormalizer::HandleTypedText(String& editText, const String& typedText) const {
  return AcceptDecimalPointOnce(editText, typedText);
}

ControlPointValue AmbraERDelayDisplayNormalizer::Normalize(const ControlPointValue& raw) const {
  if (raw.GetType() != kValueTypeInt32) return TextValue("");
  return TextValue(FormatText("%.05f", double(raw.GetInt32()) * kMicrosPerSample / 1000.0));
}

ControlPointValue AmbraERDelayDisplayNormalizer::Denormalize(const ControlPointValue& userForm) const {
  const char* text = userForm.GetString();
  // Matches the "" that Normalize shows for a value that is not an int32. Other text without a
  // number reads as 0 samples.
  if (text[0] == '\0') return ControlPointValue();
  const float samples = float(ParseLeadingDouble(text) * 1000.0 / kMicrosPerSample);
  // Rounds to the nearest sample instead of cutting: "0.02" is 0.96 samples and stores 1.
  int32_t n = RoundToInt32(double(samples));
  if (n < 0) n = 0;
  if (n > kMaxReflectionDelaySamples) n = kMaxReflectionDelaySamples;
  return ControlPointValue(n);
}

int32_t AmbraERDelayDisplayNormalizer::HandleTypedText(String& editText, const String& typedText) const {
  return AcceptDecimalPointOnce(editText, typedText);
}

ControlPointValueNormalizerRef GetTimeCodeMillisecondsDisplayNormalizer(bool trimLeadingZeros) {
  // One slot per setting. SharedInstance uses the argument only when it creates the object, so
  // slot and argument must agree.
  static TimeCodeMillisecondsDisplayNormalizer* instances[2] = {nullptr, nullptr};
  return SharedInstance(instances[trimLeadingZeros ? 1 : 0], trimLeadingZeros);
}

ControlPointValueNormalizerRef GetWaitFadeDisplayNormalizer() {
  // A pointer rather than a static object, so a failed allocation can be retried and no destructor
  // runs at exit while handles remain.
  static WaitFadeDisplayNormalizer* instance = nullptr;
  return SharedInstance(instance);
}

ControlPointValueNormalizerRef GetAmbraERDelayDisplayNormalizer() {
  static AmbraERDelayDisplayNormalizer* instance = nullptr;
  return SharedInstance(instance);
}

}  // namespace msgkit
