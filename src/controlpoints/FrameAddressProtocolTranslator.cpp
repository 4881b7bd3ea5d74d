// FrameAddressProtocolTranslator.cpp — the component name table and its case-blind reverse map.
#include "controlpoints/FrameAddressProtocolTranslator.h"

namespace msgkit {

namespace {

// Codes run from -128 to -1, so a slot index is the code plus 128, and kNumSlots must equal
// -kLowestCode for the two to cover each other.
constexpr int32_t kLowestCode = -128;
constexpr uint32_t kNumSlots = 128;

// Slot i names code i - 128; null slots have no name.
constexpr const char* kNames[kNumSlots] = {
    "Minimum", "Maximum", "Analog", "Set", "Average", "Master", "WaitTime", "FadeTime",  // -128..-121
    nullptr, nullptr, nullptr, nullptr, nullptr,                                        // -120..-116
    "System", "Input", "Output", "Aux", "VGroup", "Bus", "Panoscape", "TimeCode",       // -115..-108
    "Automation", "Frame", "Ambra", "Reelix", "PageGroup",                             // -107..-103
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,                     // -102..-96
    "Config", "Level", "Trim", "Solo", "Mute", "Invert", "Pan", "Meter", "Clip",        // -95..-87
    "EffectPre", "Isolate", "EQ", "Dynamics", "Assign", "Trajectory", "Label",          // -86..-80
    "Select", "Reverb", "EarlyReflection", "Listen", "Deck", "Drive", "Loopback",       // -79..-73
    "Count", "Phantom", "LowLevel", "Script", "Command",                                // -72..-68
    nullptr, nullptr,                                                                   // -67..-66
    "Position", "PositionPercent", "Repetitions", "Duration", "Offset", "Scale",        // -65..-60
    "Divergence", "Rotation", "Rate", "X", "Y", "Z", "Delay", "Timeout", "Active",      // -59..-51
    "Next", "A", "B", "ID", "Index", "Size", "Hold", "TickTime", "TickPeriod",          // -50..-42
    "Enable", "Channel", "BandEnable", "Type", "Frequency", "Q", "Threshold",           // -41..-35
    "AttackTime", "ReleaseTime", "Ratio", "OutputGain", "DSP", "Memory", "Link",        // -34..-28
    "ControlLag", "MixPoints", "Temperature", "Voltage", "Checksum", "Damping",         // -27..-22
    "DeltaMax", "ShapeFactor", "Attenuation", "CueList", "CueEntry", "Cue",             // -21..-16
    "SubcueEntry", "Subcue", "Server", "Subscription", "Path", "Media", "Track",        // -15..-9
    "Status", "Recording", "Patch",                                                     // -8..-6
    nullptr, nullptr, nullptr, nullptr,                                                 // -5..-2
    "Unknown",                                                                          // -1
};

}  // namespace

// Builds the reverse map from the same table that prints the names, so both directions agree. No
// two names in the table are equal once lower-cased, so no entry replaces another.
Zeb9AddressProtocolTranslator::Zeb9AddressProtocolTranslator() {
  for (uint32_t slot = 0; slot < kNumSlots; ++slot) {
    // Unnamed codes get no key, so no text parses to them.
    if (kNames[slot] == nullptr) continue;
    const String lower = String(kNames[slot]).LowerCaseCopy();
    // Slot 34, "Level", is stored under "level" with code -128 + 34 = -94. The slot is made signed
    // first, since adding it unsigned would turn the negative base into a huge number.
    if (codesByLowerName_.PutValue(lower, int16_t(kLowestCode + int32_t(slot))) != 0) {
      // The table has logged running out of memory; names still print.
      codesByLowerName_.Clear(true);
      // Stopping with an emptied map keeps parsing all or nothing: a half-filled one would know
      // some names and refuse others.
      return;
    }
  }
}

const char* Zeb9AddressProtocolTranslator::NameOf(int16_t code) {
  // This check guards the table index below; zero and positive codes are plain numbers here and
  // have no name.
  if (code < kLowestCode || code >= 0) return nullptr;
  // Code -1 reads slot 127, the last one, which holds "Unknown". A null slot passes straight
  // through as the answer for an unnamed code.
  return kNames[code - kLowestCode];
}

// Works from the table alone, not the map, so it does not depend on how construction went. On -1
// outName keeps its earlier content.
int32_t Zeb9AddressProtocolTranslator::GetComponentName(int16_t code, String& outName) const {
  const char* name = NameOf(code);
  if (name == nullptr) return -1;
  outName = name;
  return 0;
}

int32_t Zeb9AddressProtocolTranslator::GetComponentCode(const String& name, int16_t& outCode) const {
  // The text is lower-cased just as the keys were, so "FadeTime" and "FADETIME" both find -121.
  // The whole name must match; there is no prefix search.
  const int16_t* code = codesByLowerName_.GetValuePointer(name.LowerCaseCopy());
  // An unknown name, or any name after a failed build, ends here with outCode untouched.
  if (code == nullptr) return -1;
  outCode = *code;
  return 0;
}

}  // namespace msgkit
