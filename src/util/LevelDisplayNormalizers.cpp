// LevelDisplayNormalizers.cpp — decibel, EQ gain and analog scale texts, the minus-infinity text and the shared instances.
#include "util/LevelDisplayNormalizers.h"

#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/OutOfMemory.h"
#include "util/DisplayNormalizerInternal.h"

#include <cmath>

namespace msgkit {

using namespace display_internal;

namespace {

constexpr float kMaxEQGainDecibels = 20.0f;
constexpr int32_t kAnalogScaleTopStep = 26;
constexpr int32_t kAnalogScaleLowest = -57;
constexpr int32_t kAnalogScaleHighestLinear = 16;

InfinitySymbolProvider infinitySymbolProvider = nullptr;

// A typed level: the number at the start of the text; a positive number without a
// leading "+" is a cut.
float ReadCutConventionLevel(const String& text) {
  float x = float(ParseLeadingDouble(text.Cstr()));
  if (text.Cstr()[0] != '+' && x > 0.0f) x = -x;
  return x;
}

}  // namespace

void SetInfinitySymbolProvider(InfinitySymbolProvider provider) { infinitySymbolProvider = provider; }

const String& GetMinusInfinityText() {
  static String text;
  static bool built = false;
  if (!built) {
    const char* symbol = infinitySymbolProvider != nullptr ? infinitySymbolProvider() : nullptr;
    text = String("-") + (symbol != nullptr ? symbol : "oo");
    built = text.Length() > 0;  // out of memory: try again next time
  }
  return text;
}

DecibelsDisplayNormalizer::DecibelsDisplayNormalizer(const String& format, float maximum)
    : format_(format), maximum_(maximum), formatUsable_(IsSingleFloatFormat(format.Cstr())) {}

ControlPointValue DecibelsDisplayNormalizer::Normalize(const ControlPointValue& raw) const {
  if (raw.GetType() != kValueTypeFloat) return TextValue("");
  const float x = raw.GetFloat();
  if (x <= kMinimumLevelDecibels) return TextValue(GetMinusInfinityText());
  if (!formatUsable_) return TextValue("");
  const String number = FormatFloat(format_.Cstr(), double(x));
  return TextValue(x > 0.0f ? String("+") + number : number);
}

ControlPointValue DecibelsDisplayNormalizer::Denormalize(const ControlPointValue& userForm) const {
  const String text = InputText(userForm);
  if (text.Length() == 0) return ControlPointValue();
  if (text == GetMinusInfinityText()) return ControlPointValue(kMinimumLevelDecibels);
  return ControlPointValue(ClampFloat(ReadCutConventionLevel(text), kMinimumLevelDecibels, maximum_));
}

ControlPointValue EQGainDisplayNormalizer::Normalize(const ControlPointValue& raw) const {
  if (raw.GetType() != kValueTypeFloat) return TextValue("");
  const float x = raw.GetFloat();
  return TextValue(FormatText("%s%.01f", x > 0.0f ? "+" : "", double(x)));
}

ControlPointValue EQGainDisplayNormalizer::Denormalize(const ControlPointValue& userForm) const {
  const String text = InputText(userForm);
  if (text.Length() == 0) return ControlPointValue();
  return ControlPointValue(ClampFloat(ReadCutConventionLevel(text), -kMaxEQGainDecibels, kMaxEQGainDecibels));
}

ControlPointValue AnalogScaleNormalizer::Normalize(const ControlPointValue& raw) const {
  float x = raw.GetType() == kValueTypeFloat ? raw.GetFloat() : -1.0f;
  if (std::isnan(x)) x = -1.0f;
  if (x >= float(kAnalogScaleTopStep)) return TextValue("+26dB");
  // Below the lowest step any level prints as a whole number; keep it in int range.
  const int32_t whole = x < -1e9f ? -1000000000 : int32_t(std::trunc(x));
  return TextValue(FormatText("%s%idB", x > 0.0f ? "+" : "", whole));
}

ControlPointValue AnalogScaleNormalizer::Denormalize(const ControlPointValue& userForm) const {
  const int32_t n = ParseLeadingInt32(userForm.GetString());
  if (n >= kAnalogScaleTopStep) return ControlPointValue(float(kAnalogScaleTopStep));
  const int32_t step = n < kAnalogScaleLowest ? kAnalogScaleLowest : (n > kAnalogScaleHighestLinear ? kAnalogScaleHighestLinear : n);
  return ControlPointValue(float(step));
}

ControlPointValueNormalizerRef GetOneDecimalDecibelsDisplayNormalizer() {
  static DecibelsDisplayNormalizer* instance = nullptr;
  return SharedInstance(instance, String("%.1fdB"), 50.0f);
}

ControlPointValueNormalizerRef GetOneDecimalAttenuationDisplayNormalizer() {
  static DecibelsDisplayNormalizer* instance = nullptr;
  return SharedInstance(instance, String("%.1fdB"), 0.0f);
}

ControlPointValueNormalizerRef GetDecibelsDisplayNormalizer(uint32_t decimals, const char* suffix) {
  using Table = Hashtable<String, ControlPointValueNormalizerRef>;
  // Kept until the process ends: the instances it holds are handed out by counting
  // handles, and callers may keep them as long as they like.
  static Table* table = nullptr;
  if (table == nullptr) {
    table = NewObject<Table>();
    if (table == nullptr) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return ControlPointValueNormalizerRef();
    }
  }
  String format = FormatText("%%.0%luf", (unsigned long)decimals);
  if (suffix != nullptr) {
    String escapedSuffix(suffix);
    // A "%" in the suffix would otherwise be read as a conversion with no argument.
    if (escapedSuffix.ReplaceOccurrences("%", "%%") < 0 || format.AppendString(escapedSuffix) != 0) {
      return ControlPointValueNormalizerRef();  // out of memory, logged by String
    }
  }
  if (const ControlPointValueNormalizerRef* existing = table->GetValuePointer(format)) return *existing;
  ControlPointValueNormalizerRef instance(NewObject<DecibelsDisplayNormalizer>(format, 10.0f));
  if (!instance) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return ControlPointValueNormalizerRef();
  }
  if (table->PutValue(format, instance) != 0) return ControlPointValueNormalizerRef();  // logged by the table
  return instance;
}

ControlPointValueNormalizerRef GetEQGainDisplayNormalizer() {
  static EQGainDisplayNormalizer* instance = nullptr;
  return SharedInstance(instance);
}

}  // namespace msgkit
