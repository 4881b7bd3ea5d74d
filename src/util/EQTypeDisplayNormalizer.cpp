// EQTypeDisplayNormalizer.cpp — the EQ type name table and name lookup by typed prefix.
#include "util/EQTypeDisplayNormalizer.h"

#include "util/DisplayNormalizerInternal.h"

#include <strings.h>

#include <cstring>

namespace msgkit {

using namespace display_internal;

namespace {

// Names EQ filter types from one table, with a row per type code and a column per name style, and
// finds a code again from the start of a typed name. The normalizer fixes its style at
// construction, so both directions use the same column. Row order matters twice: it is the stored
// code, and it decides which name wins when several match.
constexpr const char* kEQTypeNames[kNumEQTypes][kNumEQTypeNameStyles] = {
    {"BNDPAS", "OldBnd", "OldBandPass", "Old Band Pass"},
    {"CLOSHF", "OldLo", "OldLowShelf", "Old Low Shelf"},
    {"CHISHF", "OldHi", "OldHighShelf", "Old High Shelf"},
    {"LOPASS", "LoPass", "LowPass", "Low Pass"},
    {"HIPASS", "HiPass", "HighPass", "High Pass"},
    {"CONSKT", "Const", "ConstSkirt", "Constant Skirt"},
    {"BANDPS", "Band", "BandPass", "Band Pass"},
    {"NOTCH", "Notch", "Notch", "Notch"},
    {"PARAMT", "Paramt", "Parametric", "Parametric"},
    {"LOSHLF", "LoShlf", "LowShelf", "Low Shelf"},
    {"HISHLF", "HiShlf", "HighShelf", "High Shelf"},
    {"1LOPSS", "1stLow", "1stLowPass", "1st Order Low Pass"},
    {"1HIPSS", "1stHi", "1stHighPass", "1st Order High Pass"},
    {"UNKNWN", "Unknwn", "Unknown", "Unknown EQ Type"},
};

int32_t ClampStyle(int32_t style) {
  return style < 0 ? 0 : (style >= kNumEQTypeNameStyles ? kNumEQTypeNameStyles - 1 : style);
}

}  // namespace

const char* GetEQTypeName(int32_t type, int32_t style) {
  // Negative and too large codes share the last row, the unknown name.
  if (type < 0 || type >= kNumEQTypes) type = kNumEQTypes - 1;
  return kEQTypeNames[type][ClampStyle(style)];
}

// Clamped here because Denormalize uses style_ as a column index without another check.
EQTypeDisplayNormalizer::EQTypeDisplayNormalizer(int32_t style) : style_(ClampStyle(style)) {}

ControlPointValue EQTypeDisplayNormalizer::Normalize(const ControlPointValue& raw) const {
  if (raw.GetType() != kValueTypeInt32) return ControlPointValue();
  return TextValue(GetEQTypeName(raw.GetInt32(), style_));
}

ControlPointValue EQTypeDisplayNormalizer::Denormalize(const ControlPointValue& userForm) const {
  const String typed = InputText(userForm).TrimmedCopy();
  // Trimming comes first, so text of blanks alone also reads as unset.
  if (typed.Length() == 0) return ControlPointValue();
  // The unknown name is never a typed choice.
  for (int32_t type = 0; type < kNumEQTypes - 1; ++type) {
    const char* name = kEQTypeNames[type][style_];
    // The lowest matching type wins: in style 3, "h" gives High Pass (4), and "high s" is needed
    // to reach High Shelf (10).
    if (std::strlen(name) >= typed.Length() && strncasecmp(name, typed.Cstr(), typed.Length()) == 0) {
      return ControlPointValue(type);
    }
  }
  // Differs from the unset value of empty text; Normalize shows -1 as the unknown name.
  return ControlPointValue(int32_t(-1));
}

ControlPointValueNormalizerRef GetEQTypeDisplayNormalizer(int32_t style) {
  static EQTypeDisplayNormalizer* instances[kNumEQTypeNameStyles] = {};
  const int32_t clamped = ClampStyle(style);
  // Slot and constructor get the same clamped style, so style 7 shares the instance of style 3.
  return SharedInstance(instances[clamped], clamped);
}

}  // namespace msgkit
