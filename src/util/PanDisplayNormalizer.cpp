// PanDisplayNormalizer.cpp — pan and balance texts, typed pan positions and side switching while editing.
#include "util/PanDisplayNormalizer.h"

#include "util/DisplayNormalizerInternal.h"

namespace msgkit {

using namespace display_internal;

namespace {

// The decimal integer at the first digit of `text`, 0 when it has none.
int32_t NumberAtFirstDigit(const String& text) {
  for (const char* p = text.Cstr(); *p != '\0'; ++p) {
    if (IsDigit(*p)) return ParseLeadingInt32(p);
  }
  return 0;
}

}  // namespace

PanDisplayNormalizer::PanDisplayNormalizer(const String& leftText, const String& rightText, const String& centreText)
    : leftText_(leftText), rightText_(rightText), centreText_(centreText) {}

ControlPointValue PanDisplayNormalizer::Normalize(const ControlPointValue& raw) const {
  if (raw.GetType() != kValueTypeFloat) return ControlPointValue();
  const float percent = raw.GetFloat() * 100.0f;  // single precision, as the position is stored
  const int32_t n = RoundToInt32(double(percent));
  if (n < 0) return TextValue(FormatText("%s%lld", leftText_.Cstr(), -(long long)n));
  if (n == 0) return TextValue(centreText_);
  return TextValue(FormatText("%s%d", rightText_.Cstr(), n));
}

ControlPointValue PanDisplayNormalizer::Denormalize(const ControlPointValue& userForm) const {
  const String text = InputText(userForm).TrimmedCopy();
  if (text.Length() == 0) return ControlPointValue();
  const bool right = (rightText_.Length() > 0 && text.FindTextIgnoreCase(rightText_) >= 0) || text.IndexOfChar('+') >= 0;
  double number = 0.0;
  for (const char* p = text.Cstr(); *p != '\0'; ++p) {
    if (IsDigit(*p)) {
      number = ParseLeadingDouble(p);
      break;
    }
  }
  float position = float(number / 100.0);
  if (!right) position = -position;
  return ControlPointValue(ClampFloat(position, -1.0f, 1.0f));
}

int32_t PanDisplayNormalizer::HandleTypedText(String& editText, const String& typedText) const {
  // Works on a copy: the widget keeps its own edit text unless the keystroke is taken.
  String work = editText;
  const int32_t result = HandleTypedTextOn(work, typedText);
  if (result == 0) editText = work;
  return result;
}

int32_t PanDisplayNormalizer::HandleTypedTextOn(String& editText, const String& typedText) const {
  if (typedText == ".") return 0;  // positions are whole percentages
  const String* side = nullptr;
  if (typedText == "-" || (leftText_.Length() > 0 && typedText.EqualsIgnoreCase(leftText_))) {
    side = &leftText_;
  } else if (typedText == "+" || (rightText_.Length() > 0 && typedText.EqualsIgnoreCase(rightText_))) {
    side = &rightText_;
  }
  if (side != nullptr) {
    const int32_t n = NumberAtFirstDigit(editText);
    editText = n != 0 ? FormatText("%s%d", side->Cstr(), n) : *side;
    return 0;
  }
  if (centreText_.Length() > 0 && typedText.EqualsIgnoreCase(centreText_)) {
    editText = centreText_;
    return 0;
  }
  if (editText.Length() == 0 && IsDigit(typedText.Cstr()[0])) {
    editText = leftText_ + typedText;
    return 0;
  }
  // An edit text that starts with the centre text loses its first character and the
  // keystroke is tried again: typing a digit into "C" starts a left position.
  if (centreText_.Length() > 0 && editText.Length() > 0 && editText.StartsWithIgnoreCase(centreText_)) {
    String shortened(editText, 1);
    editText = shortened;
    return HandleTypedTextOn(editText, typedText);
  }
  return -1;
}

ControlPointValueNormalizerRef GetPanDisplayNormalizer() {
  static PanDisplayNormalizer* instance = nullptr;
  return SharedInstance(instance, String("L"), String("R"), String("C"));
}

ControlPointValueNormalizerRef GetABDisplayNormalizer() {
  static PanDisplayNormalizer* instance = nullptr;
  return SharedInstance(instance, String("A"), String("B"), String("C"));
}

}  // namespace msgkit
