// TKMeterControl.cpp — a console LED meter bar: level to segments, peak hold, clip and dynamics markers.
#include "tkd/TKMeterControl.h"

#include "controlpoints/AddressClassifier.h"
#include "controlpoints/ComponentCodes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace msgkit {

namespace {

// Binds a meter to the points its mode needs, stores their values and renders them into an image
// of two bits per LED. SetSubscribedAddress derives the clip and dynamics points from the meter's
// address; ControlPointValueUpdated sorts incoming values into them, feeds levels to the peak
// window and asks for a redraw. FlushUpdate then draws the whole bar from the stored state and
// sends it. Pulses re-evaluate the held peak, so it can fall without new values. An address whose
// first component is 0 stands for "no point" throughout.
int32_t NearestMeterInt(double v) { return static_cast<int32_t>(std::lround(v)); }

bool NamesControlPoint(const ControlPointAddress& address) {
  int32_t category = 0;
  return ClassifyControlPointAddress(address, &category) >= 0;
}

// An unset value reads as 0, which the drawing code treats as no marker and no second bar.
float FloatOrZero(const ControlPointValue& value) { return value.GetType() == kValueTypeFloat ? value.GetFloat() : 0.0f; }

// LEDs first..last (inclusive, clipped to the bar) to `state`.
void FillMeterLEDs(uint8_t* image, uint32_t segments, int32_t first, int32_t last, uint8_t state) {
  // A range that ends up reversed draws nothing. That is how silence works on a 32-LED bar: its
  // segment is 32, one past the last LED.
  first = std::max(first, 0);
  last = std::min(last, static_cast<int32_t>(segments) - 1);
  for (int32_t k = first; k <= last; ++k) SetMeterLED(image, segments, static_cast<uint32_t>(k), state);
}

// Two bits per LED, ANDed over an image whose lit LEDs hold 3: the mask decides the state a lit
// LED ends up with, and unlit ones stay 0.
constexpr uint8_t kMeterMask32Bipolar[8] = {0x7A, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
constexpr uint8_t kMeterMask32Bar[8] = {0xFA, 0xAA, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55};

}  // namespace

// Here a higher segment is louder, the reverse of the two longer bars. The division truncates
// towards zero, so -4 to 4 dB share segment 13, while -55 gives 2 and 10 or more gives 15.
uint8_t MeterSegment16(float level, bool invert) {
  const int32_t b = NearestMeterInt(level);
  int32_t s;
  if (b < -55) {
    s = b >= -65 ? 1 : 0;
  } else {
    s = std::min(b, 10) / 5 + 13;
  }
  s = std::clamp(s, 0, 15);
  return static_cast<uint8_t>(invert ? 15 - s : s);
}

// Counts down from the top: 0 dB and above give 1, which keeps LED 0 free for the clip light.
// Steps are 1 dB down to -20, then 2 dB, then coarser: -25 gives (25 - 21) / 2 + 22 = 24. Below
// -60 the result is 32, past the last LED.
uint8_t MeterSegment32(float level, bool invert) {
  const int32_t d = std::max(NearestMeterInt(-static_cast<double>(level)), 0);
  int32_t e;
  if (d > 60) {
    e = 32;
  } else if (d <= 20) {
    e = d + 1;
  } else if (d <= 28) {
    e = (d - 21) / 2 + 22;
  } else if (d <= 32) {
    e = 26;
  } else if (d <= 36) {
    e = 27;
  } else if (d <= 42) {
    e = 28;
  } else if (d <= 48) {
    e = 29;
  } else if (d <= 54) {
    e = 30;
  } else {
    e = 31;
  }
  return static_cast<uint8_t>(invert ? 32 - e : e);
}

// Each band starts from the segment at its quiet end and steps back by the distance divided by the
// band's dB per segment. At -9 dB the band ends at 12 dB and segment 16: 3 / 0.8 = 3.75 rounds to
// 4, giving 12. Level 0 gives 0, and anything below -60 gives 40, past the last LED.
uint8_t MeterSegment40(float level, bool invert) {
  const double a = -static_cast<double>(level) > 0.0 ? -static_cast<double>(level) : 0.0;
  int32_t s;
  if (!(a <= 60.0)) {  // also a NaN level: nothing lit
    s = 40;
  } else if (a <= 3) {
    s = 4 - NearestMeterInt((3 - a) / 0.75);
  } else if (a <= 6) {
    s = 8 - NearestMeterInt((6 - a) / 0.75);
  } else if (a <= 12) {
    s = 16 - NearestMeterInt((12 - a) / 0.8);
  } else if (a <= 18) {
    s = 23 - NearestMeterInt((18 - a) / 0.85);
  } else if (a <= 22) {
    s = 28 - NearestMeterInt((22 - a) / 0.8);
  } else if (a <= 28) {
    s = 31 - NearestMeterInt((28 - a) * 0.5);
  } else if (a <= 42) {
    s = 35 - NearestMeterInt((42 - a) / 3.5);
  } else {
    s = 39 - NearestMeterInt((60 - a) / 4.5);
  }
  s = std::clamp(s, 0, 40);
  return static_cast<uint8_t>(invert ? 40 - s : s);
}

// An LED past the end is moved to the last one, not dropped, so callers that want nothing drawn
// must check first. LED 0 sits in the top two bits of byte 0; LED 5 is in byte 1 at shift 4. The
// old state is cleared first, so a later call replaces an earlier one.
void SetMeterLED(uint8_t* image, uint32_t segments, uint32_t k, uint8_t state) {
  if (segments == 0) return;
  if (k >= segments) k = segments - 1;
  const uint32_t shift = 6 - 2 * (k % 4);
  image[k / 4] = static_cast<uint8_t>((image[k / 4] & ~(3u << shift)) | ((state & 3u) << shift));
}

// The swapped address is returned only if the classifier knows it, so a meter without a clip point
// gets an empty address and no subscription.
ControlPointAddress MeterClipAddress(const ControlPointAddress& address) {
  ControlPointAddress clip = address;
  const int32_t at = address.FindComponent(component::kMeter);
  if (at < 0) return ControlPointAddress();
  clip.SetComponent(static_cast<uint32_t>(at), component::kClip);
  return NamesControlPoint(clip) ? clip : ControlPointAddress();
}

// Inserts kDynamics after the first component and moves the rest up by one: (kind, kMeter, 4)
// becomes (kind, kDynamics, kMeter, 4). A k above 0 replaces the second non-negative component,
// that is the second index. With one index there is nothing to replace, and the result equals that
// for k = 0.
ControlPointAddress MeterDynamicsAddress(const ControlPointAddress& address, int32_t k) {
  ControlPointAddress result;
  result.SetComponent(0, address.GetComponent(0));
  result.SetComponent(1, component::kDynamics);
  for (uint32_t i = 1; i + 1 < ControlPointAddress::kNumComponents; ++i) result.SetComponent(i + 1, address.GetComponent(i));
  int32_t category = -1;
  const int32_t length = ClassifyControlPointAddress(result, &category);
  if (length < 0) return ControlPointAddress();
  if (k > 0) {
    // Only the kind's own components count: the padding zeros are no index.
    int32_t seen = 0;
    for (int32_t i = 0; i < length; ++i) {
      if (result.GetComponent(static_cast<uint32_t>(i)) >= 0 && ++seen == 2) {
        result.SetComponent(static_cast<uint32_t>(i), static_cast<int16_t>(k));
        break;
      }
    }
  }
  return NamesControlPoint(result) ? result : ControlPointAddress();
}

// The upper limit on segments keeps the rendered image within FlushUpdate's fixed buffer.
TKMeterControl::TKMeterControl(TKModuleLogic* owner, uint16_t controlId, IControlPointValueUpdateGateway* gateway,
                               uint32_t segments, int32_t mode)
    : TKSingleControl(owner, controlId, gateway),
      segments_(std::clamp<uint32_t>(segments, 1, kMaxSegments)),
      mode_(std::clamp(mode, 0, 4)) {}

TKMeterControl::~TKMeterControl() {
  // Watched points go with the meter; its own point is the subscriber base's.
  for (ControlPointAddress* slot : {&clipAddress_, &extraAddresses_[0], &extraAddresses_[1]}) {
    if (slot->GetComponent(0) != 0) (void)UnsubscribeAddress(*slot);  // the gateway logs
  }
}

// In bipolar use a positive level is mirrored to the other end: on 32 LEDs -6 gives 7 and +6 gives
// 32 - 7 = 25. Lengths other than 16 and 40 use the 32-LED scale.
uint8_t TKMeterControl::LevelToSegment(float level, bool bipolar) const {
  bool invert = false;
  if (bipolar && level > 0.0f) {
    level = -level;
    invert = true;
  }
  if (segments_ == 16) return MeterSegment16(level, invert);
  if (segments_ == 40) return MeterSegment40(level, invert);
  return MeterSegment32(level, invert);
}

void TKMeterControl::SetMode(int32_t mode) {
  if (mode < 0 || mode > 4 || mode == mode_) return;
  mode_ = mode;
  clipValue_ = ControlPointValue();
  extraValues_[0] = ControlPointValue();
  extraValues_[1] = ControlPointValue();
  // A copy, since the next line empties the base address. Clearing and restoring it binds the
  // meter again, and as the choice of points reads mode_, the new mode has to be stored before.
  const ControlPointAddress base = GetBaseAddress();
  SetBaseAddress(ControlPointAddress());
  SetBaseAddress(base);
  RequestUpdate(kMainBit);
  NotifyTargets(kButtonEventPress, 1);
}

void TKMeterControl::SetPeakHoldTime(uint64_t micros) {
  // Capped before the cast, which would otherwise wrap: 4294967296 microseconds would become a
  // window of 0.
  const uint32_t window = static_cast<uint32_t>(std::min<uint64_t>(micros, 0xFFFFFFFFu));
  (void)peaks_.Initialize(kMaxPeakSamples, window);  // logged; the old window stays
}

void TKMeterControl::ButtonEvent(int32_t kind, int32_t amount, IButtonControlSource*) {
  if (kind != kButtonEventPress || amount <= 0 || GetSubscribedAddress().GetComponent(0) == 0) return;
  // Presses step through modes 0, 1 and 2. Modes 3 and 4 are not reached this way, and a press
  // there leads to 1 and 2.
  SetMode((mode_ + 1) % 3);
}

void TKMeterControl::RequestFullUpdate() {
  TKSingleControl::RequestFullUpdate();
  clipValue_ = ControlPointValue();
  extraValues_[0] = ControlPointValue();
  extraValues_[1] = ControlPointValue();
}

void TKMeterControl::ReplaceWatched(ControlPointAddress& slot, ControlPointValue& value,
                                    const ControlPointAddress& address) {
  // An unchanged address keeps its subscription and its last value. Otherwise the slot is set and
  // the value emptied before subscribing, so a value that arrived during the call would be matched
  // and kept.
  if (slot == address) return;
  if (slot.GetComponent(0) != 0) (void)UnsubscribeAddress(slot);  // the gateway logs
  slot = address;
  value = ControlPointValue();
  if (slot.GetComponent(0) != 0) (void)SubscribeAddress(slot);
}

void TKMeterControl::SetSubscribedAddress(const ControlPointAddress& address) {
  const bool named = address.GetComponent(0) < -1;
  ControlPointAddress own = address;
  ControlPointAddress clip;
  ControlPointAddress extra0;
  ControlPointAddress extra1;
  // Mode 0 adds the clip point, mode 1 shows dynamics points in place of the level, and mode 2
  // shows the level with clip and both dynamics points. Modes 3 and 4 use the meter's own point
  // alone; the addresses left empty here end the watches of the previous mode.
  switch (mode_) {
    case 0:
      if (named) clip = MeterClipAddress(address);
      break;
    case 1:
      if (named) own = MeterDynamicsAddress(address, 0);
      extra1 = MeterDynamicsAddress(address, 1);
      break;
    case 2:
      if (named) {
        clip = MeterClipAddress(address);
        extra0 = MeterDynamicsAddress(address, 0);
        extra1 = MeterDynamicsAddress(address, 1);
      }
      break;
    default:
      break;
  }
  TKSingleControl::SetSubscribedAddress(own);
  ReplaceWatched(clipAddress_, clipValue_, clip);
  ReplaceWatched(extraAddresses_[0], extraValues_[0], extra0);
  ReplaceWatched(extraAddresses_[1], extraValues_[1], extra1);
  NotifyTargets(kButtonEventPress, 1);
}

void TKMeterControl::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) {
  bool watched = false;
  if (clipAddress_.GetComponent(0) != 0 && address == clipAddress_) {
    clipValue_ = value;
    watched = true;
  }
  // No early exit, because two slots may hold the same address and both need the value.
  for (uint32_t i = 0; i < 2; ++i) {
    if (extraAddresses_[i].GetComponent(0) != 0 && address == extraAddresses_[i]) {
      extraValues_[i] = value;
      watched = true;
    }
  }
  if (watched) RequestUpdate(kMainBit);
  // A derived point can coincide with the meter's own (an address with one index).
  if (address != GetSubscribedAddress()) return;
  if ((mode_ == 0 || mode_ == 2) && value.GetType() == kValueTypeFloat) {
    const uint64_t now = TKControlClockMicros();
    peaks_.AddValue(now, value.GetFloat());
    UpdatePeak(now);
  }
  TKSingleControl::ControlPointValueUpdated(address, value);
}

// Compares segments, not levels, so a change within one segment causes no redraw. An empty window
// gives -1 and stops the pulses by setting the next time to the largest value. When a peak appears
// after that, the pulse time has moved from "none" to a real one and has to be announced.
void TKMeterControl::UpdatePeak(uint64_t nowMicros) {
  float loudest = 0.0f;
  const bool held = peaks_.GetMaximum(nowMicros, loudest) == 0;
  const int32_t peak = held ? LevelToSegment(loudest, false) : -1;
  if (peak != peakSegment_) {
    peakSegment_ = peak;
    RequestUpdate(kMainBit);
  }
  const uint64_t next = held ? nowMicros + kPeakRecheckMicros : ~uint64_t{0};
  const bool wasNone = nextPulseMicros_ == ~uint64_t{0};
  nextPulseMicros_ = next;
  if (wasNone && held) MarkPulseTimeStale();
}

uint64_t TKMeterControl::NextPulseTime(uint64_t, uint64_t) { return nextPulseMicros_; }

void TKMeterControl::OnPulse(uint64_t nowMicros, uint64_t) {
  if (nowMicros >= nextPulseMicros_) UpdatePeak(nowMicros);
}

// Negative levels fill from LED 0 down, positive ones from the other end up: on 32 LEDs -6 lights
// 0 to 7 and +6 lights 26 to 31. Level 0 still lights the first LEDs, which is why the second bar
// is skipped at 0.
void TKMeterControl::DrawBipolar(uint8_t* image, float level) const {
  const int32_t d = LevelToSegment(level, true);
  if (level > 0.0f) {
    FillMeterLEDs(image, segments_, d + 1, static_cast<int32_t>(segments_) - 1, 3);
  } else {
    FillMeterLEDs(image, segments_, 0, d, 3);
  }
}

void TKMeterControl::DrawMarker(uint8_t* image, float x) const {
  // Values this close to 0 mean no gain change worth a marker.
  if (x > -0.1f && x < 0.1f) return;
  const bool inverted = x > 0.0f;
  const uint32_t k = LevelToSegment(x, true);
  const uint8_t state = mode_ == 1 ? 1 : (inverted ? 3 : 2);
  SetMeterLED(image, segments_, k, state);
}

// The order matters: bars, peak and clip are drawn with state 3, then the image is inverted or
// masked for the bar's length, and markers come last because the mask would alter their states.
void TKMeterControl::RenderImage(uint8_t* image) const {
  const uint32_t bytes = (segments_ + 3) / 4;
  std::memset(image, 0, bytes);
  if (!IsActive() || GetSubscribedAddress().GetComponent(0) == 0) return;
  const ControlPointValue& raw = GetRawValue();
  const bool isFloat = raw.GetType() == kValueTypeFloat;
  if (mode_ == 3) {
    const float v = isFloat ? raw.GetFloat() : -1.0f;
    // Maps -1 to 1 onto the bar: on 32 LEDs 0 gives LED 16 and 0.5 gives 24. The value 1 gives 32,
    // which SetMeterLED moves to 31. Negative results are caught because converting them to
    // unsigned is undefined.
    const double led = (static_cast<double>(v) + 1.0) * 0.5 * segments_;
    SetMeterLED(image, segments_, led > 0.0 ? static_cast<uint32_t>(led) : 0, 2);
    if (v == 0.0f) {
      SetMeterLED(image, segments_, segments_ / 2 - 1, 3);
      SetMeterLED(image, segments_, segments_ / 2 + 1, 3);
    }
    // Drawn last so the centre LED keeps state 1 even when the position falls on it.
    SetMeterLED(image, segments_, segments_ / 2, 1);
    return;
  }
  // Without a float value, -90 lies below the three scales and leaves the bar dark; in mode 1 the
  // neutral value is 0.
  const float level = isFloat ? raw.GetFloat() : (mode_ == 1 ? 0.0f : -90.0f);
  const int32_t d = LevelToSegment(level, mode_ == 1);
  if (mode_ == 4) {
    // A single dot for the level. On 32 or 40 LEDs silence gives one past the end, which
    // SetMeterLED moves to the last LED, so the dot stays visible.
    SetMeterLED(image, segments_, static_cast<uint32_t>(d), 3);
    return;
  }
  const bool clip = clipValue_.GetBool(false);
  const float second = FloatOrZero(extraValues_[1]);
  if (mode_ == 1) {
    DrawBipolar(image, level);
    if (second != 0.0f) DrawBipolar(image, second);
  } else {
    FillMeterLEDs(image, segments_, d, static_cast<int32_t>(segments_) - 1, 3);
    // A peak below the bottom LED (no signal in the window) shows nothing.
    if (segments_ != 16 && peakSegment_ >= 0 && peakSegment_ < static_cast<int32_t>(segments_)) {
      SetMeterLED(image, segments_, static_cast<uint32_t>(peakSegment_), 3);
    }
    if (segments_ != 16 && clip) SetMeterLED(image, segments_, 0, 3);
  }
  if (segments_ == 16) {
    // The complement swaps lit and unlit: level 0 has filled LEDs 13 to 15, and after this 0 to 12
    // are lit.
    for (uint32_t i = 0; i < bytes; ++i) image[i] = static_cast<uint8_t>(~image[i]);
    if (mode_ != 1) {
      // The inverted bar lights 0 .. s - 1 from the bottom: the peak is the LED below its
      // segment and the clip the top LED.
      if (peakSegment_ > 0 && peakSegment_ <= 16) SetMeterLED(image, 16, static_cast<uint32_t>(peakSegment_ - 1), 3);
      if (clip) SetMeterLED(image, 16, 15, 3);
    }
  } else if (segments_ == 32) {
    const uint8_t* mask = mode_ == 1 ? kMeterMask32Bipolar : kMeterMask32Bar;
    for (uint32_t i = 0; i < bytes; ++i) image[i] &= mask[i];
    if (mode_ == 2) {
      DrawMarker(image, FloatOrZero(extraValues_[0]));
      DrawMarker(image, second);
    } else if (mode_ == 1) {
      if (level != 0.0f) DrawMarker(image, level);
      if (second != 0.0f) DrawMarker(image, second);
    }
  } else {
    // Keeps the lower bit of each pair, so lit LEDs go from state 3 to 1.
    for (uint32_t i = 0; i < bytes; ++i) image[i] &= 0x55;
  }
}

void TKMeterControl::FlushUpdate(uint8_t mask) {
  // The bar is one unit, redrawn whole; other update bits have nothing to send here.
  if ((mask & kMainBit) == 0) return;
  uint8_t image[kMaxSegments / 4];
  RenderImage(image);
  (void)SendModuleCommand(kMeterCommand, 0, image, static_cast<uint8_t>((segments_ + 3) / 4));  // refused only while not live
}

}  // namespace msgkit
