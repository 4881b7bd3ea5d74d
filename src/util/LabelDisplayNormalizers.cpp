// LabelDisplayNormalizers.cpp — index, number, byte-size, track, name-code, IPv4 and point texts.
#include "util/LabelDisplayNormalizers.h"

#include "controlpoints/AddressProtocolTranslator.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/OutOfMemory.h"
#include "msgkit/util/Point.h"
#include "msgkit/util/StringTokenizer.h"
#include "util/DisplayNormalizerInternal.h"

namespace msgkit {

using namespace display_internal;

namespace {

constexpr int64_t kBytesPerMegabyte = 1048576;
constexpr int32_t kMaxTapxTrack = 63;
constexpr int32_t kMaxTapxSubNumber = 63;
// Source named in the out-of-memory line of the per-decimals table.
constexpr const char* kDisplayNormalizersSource = "OrvDisplayNormalizers";

}  // namespace

ControlPointValue IndexDisplayNormalizer::Normalize(const ControlPointValue& raw) const {
  if (raw.GetType() != kValueTypeInt32 || raw.GetInt32() < 0) return TextValue("");
  return TextValue(FormatText("%lld", (long long)raw.GetInt32() + 1));
}

ControlPointValue IndexDisplayNormalizer::Denormalize(const ControlPointValue& userForm) const {
  const char* text = userForm.GetString();
  if (text[0] == '\0') return ControlPointValue(int32_t(-1));
  const int64_t index = int64_t(ParseLeadingInt32(text)) - 1;
  return ControlPointValue(index < INT32_MIN ? int32_t(INT32_MIN) : int32_t(index));
}

NDigitFloatDisplayNormalizer::NDigitFloatDisplayNormalizer(uint32_t decimals)
    : decimals_(decimals), format_(FormatText("%%.%02luf", (unsigned long)decimals)) {}

ControlPointValue NDigitFloatDisplayNormalizer::Normalize(const ControlPointValue& raw) const {
  const float x = raw.GetType() == kValueTypeFloat ? raw.GetFloat() : -1.0f;
  return TextValue(FormatFloat(format_.Cstr(), double(x)));
}

ControlPointValue NDigitFloatDisplayNormalizer::Denormalize(const ControlPointValue&) const {
  return ControlPointValue();
}

ControlPointValue ShowMegabytesDisplayNormalizer::Normalize(const ControlPointValue& raw) const {
  if (raw.GetType() != kValueTypeInt32) return TextValue("");
  const int32_t b = raw.GetInt32();
  // Sign and magnitude: a negative count would otherwise print a "-" in both parts.
  const int64_t m = b < 0 ? -int64_t(b) : int64_t(b);
  return TextValue(FormatText("%s%lld.%lldMB", b < 0 ? "-" : "", (long long)(m / kBytesPerMegabyte),
                              (long long)((m % kBytesPerMegabyte) * 10 / kBytesPerMegabyte)));
}

ControlPointValue ShowMegabytesDisplayNormalizer::Denormalize(const ControlPointValue&) const {
  return ControlPointValue();
}

ControlPointValue TapxTrackStringNormalizer::Normalize(const ControlPointValue& raw) const {
  const int32_t v = raw.GetType() == kValueTypeInt32 ? raw.GetInt32() : -1;
  if (v < 0) return TextValue("0");
  const int32_t track = v % 256;
  const int32_t sub = v / 256;
  if (sub == 0) return TextValue(FormatText("%d", track + 1));
  return TextValue(FormatText("%d.%d", track + 1, sub));
}

ControlPointValue TapxTrackStringNormalizer::Denormalize(const ControlPointValue& userForm) const {
  const char* text = userForm.GetString();
  int64_t track = int64_t(ParseLeadingInt32(text)) - 1;
  int64_t sub = 0;
  if (track >= 0) {
    if (const char* dot = std::strchr(text, '.')) sub = ParseLeadingInt32(dot + 1);
  }
  track = track < -1 ? -1 : (track > kMaxTapxTrack ? kMaxTapxTrack : track);
  sub = sub < 0 ? 0 : (sub > kMaxTapxSubNumber ? kMaxTapxSubNumber : sub);
  return ControlPointValue(int32_t(sub * 256 + track));
}

ControlPointValue CategoryControlPointValueNormalizer::Normalize(const ControlPointValue& raw) const {
  if (raw.GetType() != kValueTypeInt32) return ControlPointValue();
  const int16_t code = int16_t(uint16_t(uint32_t(raw.GetInt32()) & 0xFFFF));
  String name;
  if (GetAddressProtocolTranslator().GetComponentName(code, name) != 0) return ControlPointValue();
  return TextValue(name);
}

ControlPointValue CategoryControlPointValueNormalizer::Denormalize(const ControlPointValue& userForm) const {
  int16_t code = 0;
  if (GetAddressProtocolTranslator().GetComponentCode(InputText(userForm), code) != 0) return ControlPointValue();
  return ControlPointValue(int32_t(code));
}

ControlPointValue IPAddressNormalizer::Normalize(const ControlPointValue& raw) const {
  if (raw.GetType() != kValueTypeInt32) return ControlPointValue();
  char text[32];
  FormatDottedIPAddress(uint32_t(raw.GetInt32()), text);
  return TextValue(text);
}

ControlPointValue IPAddressNormalizer::Denormalize(const ControlPointValue& userForm) const {
  String text = InputText(userForm).TrimmedCopy();
  (void)text.ReplaceCharacter(' ', '.');  // the count of blanks replaced is not needed
  return ControlPointValue(int32_t(ParseDottedIPAddress(text.Cstr())));
}

ControlPointValue PointStringNormalizer::Normalize(const ControlPointValue& raw) const {
  if (raw.GetType() != kValueTypePoint) return ControlPointValue();
  const Point& point = raw.GetPoint();
  return TextValue(FormatText("%g, %g", double(point.X()), double(point.Y())));
}

ControlPointValue PointStringNormalizer::Denormalize(const ControlPointValue& userForm) const {
  const String text = InputText(userForm).TrimmedCopy();
  if (text.Length() == 0) return ControlPointValue();
  StringTokenizer tokenizer(text.Cstr(), ", \t");
  const char* xText = tokenizer.GetNextToken();
  const char* yText = xText != nullptr ? tokenizer.GetNextToken() : nullptr;
  const float x = float(ParseLeadingDouble(xText));
  const float y = yText != nullptr ? float(ParseLeadingDouble(yText)) : 0.0f;
  return ControlPointValue(Point(x, y));
}

RepetitionsDisplayNormalizer::RepetitionsDisplayNormalizer()
    : StringControlPointValueNormalizer(String("%.02f"), ControlPointValue(-1.0f), ControlPointValue(1000.0f)) {}

ControlPointValue RepetitionsDisplayNormalizer::Normalize(const ControlPointValue& value) const {
  if (value.GetType() == kValueTypeFloat && value.GetFloat() < 0.0f) return TextValue("Infinite");
  return StringControlPointValueNormalizer::Normalize(value);
}

ControlPointValue RepetitionsDisplayNormalizer::Denormalize(const ControlPointValue& text) const {
  if (InputText(text).IndexOfIgnoreCase('f') >= 0) return ControlPointValue(-1.0f);  // "Infinite", "forever"
  return StringControlPointValueNormalizer::Denormalize(text);
}

ControlPointValueNormalizerRef GetIndexDisplayNormalizer() {
  static IndexDisplayNormalizer* instance = nullptr;
  return SharedInstance(instance);
}

ControlPointValueNormalizerRef GetShowMegabytesDisplayNormalizer() {
  static ShowMegabytesDisplayNormalizer* instance = nullptr;
  return SharedInstance(instance);
}

ControlPointValueNormalizerRef GetNDigitFloatDisplayNormalizer(uint32_t decimals) {
  using Table = Hashtable<uint32_t, ControlPointValueNormalizerRef>;
  // Never freed: it holds the instances that its counting handles point at.
  static Table* table = nullptr;
  if (table == nullptr) {
    table = NewObject<Table>();
    if (table == nullptr) {
      LogOutOfMemory(kDisplayNormalizersSource, __LINE__);
      return ControlPointValueNormalizerRef();
    }
  }
  if (const ControlPointValueNormalizerRef* existing = table->GetValuePointer(decimals)) return *existing;
  ControlPointValueNormalizerRef instance(NewObject<NDigitFloatDisplayNormalizer>(decimals));
  if (!instance || table->PutValue(decimals, instance) != 0) {
    LogOutOfMemory(kDisplayNormalizersSource, __LINE__);
    return ControlPointValueNormalizerRef();
  }
  return instance;
}

ControlPointValueNormalizerRef GetWholeNumberDisplayNormalizer() { return GetNDigitFloatDisplayNormalizer(0); }

}  // namespace msgkit
