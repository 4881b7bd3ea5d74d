// ChannelPositionNormalizer.cpp — card names, channel position texts and loopback source texts.
#include "util/ChannelPositionNormalizer.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointAddress.h"
#include "util/DisplayNormalizerInternal.h"

namespace msgkit {

using namespace display_internal;

namespace {

// Compared with the zero-based frame byte, so the last ordinary frame is 31, shown as 32.
constexpr uint32_t kFirstPluginFrame = 32;
// Sizes the table of shared instances and bounds both style clamps, so an index and the style of
// its instance stay in step.
constexpr int32_t kNumStyles = 4;

struct CardName {
  const char* longName;
  const char* shortName;
};

constexpr CardName kUnknownCard = {"Unknown", "???"};

// Several codes share one name. The gaps (20, 21, 29, 33) and everything above 37 fall to the
// unknown card, so the returned pointers are never null.
CardName CardNameOf(uint32_t cardType) {
  switch (cardType) {
    case 0: return {"Empty", "EMP"};
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: return {"CobraNet", "KRV"};
    case 9: return {"Link Card", "BRG"};
    case 10: case 36: case 37: return {"ADAT Light Pipe", "MBW"};
    case 11: case 34: case 35: return {"DGT Card", "AES"};
    case 12: return {"Analog Input", "RQN"};
    case 13: return {"Analog Output", "RQT"};
    case 14: return {"PRC Card", "DSP"};
    case 15: return {"XTN Card", "EXP"};
    case 16: case 17: case 31: case 32: return {"Reelix", "CPX"};
    case 18: case 19: case 28: return {"Ambra", "RVB"};
    case 22: return {"Loopback", "LOO"};
    case 23: return {"Comm/Sync Module", "SNC"};
    case 24: case 25: case 26: case 27: return {"Diagnostic", "DIA"};
    case 30: return {"Mic/Line Input", "MQP"};
    default: return kUnknownCard;
  }
}

}  // namespace

// The local copy ends with the call, but its pointers lead to string literals, which stay valid
// for the whole run.
const char* GetCardTypeName(uint32_t cardType, bool shortName) {
  const CardName name = CardNameOf(cardType);
  return shortName ? name.shortName : name.longName;
}

ChannelPositionNormalizer::ChannelPositionNormalizer(int32_t style)
    : style_(style < 0 ? 0 : (style >= kNumStyles ? kNumStyles - 1 : style)) {}

// Gives unset for anything but an int32. For example 0x0C000103 splits into card type 12, frame 0,
// slot 1 and channel 3, which style 0 shows as "1/B/4" and style 1 as "RQN/1/B/4".
ControlPointValue ChannelPositionNormalizer::Normalize(const ControlPointValue& raw) const {
  if (raw.GetType() != kValueTypeInt32) return ControlPointValue();
  // Made unsigned before the shifts, so a card type of 128 or more, which makes the int32
  // negative, is not sign-extended.
  const uint32_t position = uint32_t(raw.GetInt32());
  const uint32_t cardType = position >> 24;
  const uint32_t frame = (position >> 16) & 0xFF;
  const uint32_t slot = (position >> 8) & 0xFF;
  const uint32_t channel = position & 0xFF;
  const bool longTexts = style_ >= 2;
  const bool pluginRow = frame >= kFirstPluginFrame;

  char frameText[32];
  // The plug-ins row drops the frame number, so frames 32 and 33 with the same slot and channel
  // give the same position text.
  if (pluginRow) {
    std::snprintf(frameText, sizeof(frameText), "%s", longTexts ? "Plugins" : "PL");
  } else {
    std::snprintf(frameText, sizeof(frameText), longTexts ? "Frame %u" : "%u", frame + 1);
  }
  char slotText[16];
  if (pluginRow) {
    std::snprintf(slotText, sizeof(slotText), "%u", slot + 1);
  } else if (slot > 3) {
    // Slots 0 to 3 are lettered A to D and numbering starts afresh behind them: slot 4 shows "1",
    // slot 5 "2". In the plug-ins row slot 0 is already "1".
    std::snprintf(slotText, sizeof(slotText), "%u", slot - 3);
  } else {
    std::snprintf(slotText, sizeof(slotText), "%c", char('A' + slot));
  }
  const uint32_t channelNumber = channel + 1;
  switch (style_) {
    case 0: return TextValue(FormatText("%s/%s/%u", frameText, slotText, channelNumber));
    case 1:
      return TextValue(FormatText("%s/%s/%s/%u", GetCardTypeName(cardType, true), frameText, slotText, channelNumber));
    case 2:
      return TextValue(FormatText("%s, Slot %s, Chan %u (%s)", frameText, slotText, channelNumber,
                                  GetCardTypeName(cardType, false)));
    // The constructor clamps the style, so this branch is style 3 alone.
    default:
      return TextValue(FormatText("%s, Slot %s, Chan %u\n%s", frameText, slotText, channelNumber,
                                  GetCardTypeName(cardType, false)));
  }
}

ControlPointValue ChannelPositionNormalizer::Denormalize(const ControlPointValue&) const { return ControlPointValue(); }

ControlPointValue LoopbackChannelNormalizer::Normalize(const ControlPointValue& raw) const {
  if (raw.GetType() != kValueTypeAddress) return ControlPointValue();
  const ControlPointAddress& address = raw.GetAddress();
  // The cast makes the argument match the signed %i of the format, whatever integer type the
  // component has.
  return TextValue(FormatText("%s%i", address[0] == component::kAux ? "A" : "", int32_t(address[2]) + 1));
}

ControlPointValue LoopbackChannelNormalizer::Denormalize(const ControlPointValue&) const { return ControlPointValue(); }

ControlPointValueNormalizerRef GetChannelPositionNormalizer(int32_t style) {
  static ChannelPositionNormalizer* instances[kNumStyles] = {};
  // Has to come before the indexing: -1 uses entry 0 and 7 uses entry 3. It repeats the
  // constructor's clamp, so each entry holds the style of its index.
  const int32_t clamped = style < 0 ? 0 : (style >= kNumStyles ? kNumStyles - 1 : style);
  return SharedInstance(instances[clamped], clamped);
}

ControlPointValueNormalizerRef GetLoopbackChannelNormalizer() {
  static LoopbackChannelNormalizer* instance = nullptr;
  return SharedInstance(instance);
}

}  // namespace msgkit
