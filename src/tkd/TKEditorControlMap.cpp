// TKEditorControlMap.cpp — the editor module's controls: what each id is, what it is bound to and where its presses go.
#include "controlpoints/LinearFloatControlPointValueNormalizer.h"
#include "tkd/AnalogScaleEncoder.h"
#include "tkd/MultiAddressButton.h"
#include "tkd/TKEditorControls.h"
#include "tkd/TKEditorModuleLogic.h"
#include "tkd/TKEditorModuleLogicInternal.h"
#include "tkd/TKEncoderControl.h"
#include "tkd/TKFaderControl.h"
#include "tkd/TKLCDButtonControl.h"
#include "tkd/TKLCDButtonLinePolicy.h"
#include "tkd/TKMeterControl.h"
#include "tkd/TKTextDisplayControl.h"
#include "util/DisplayNormalizerForCategory.h"
#include "util/DurationDisplayNormalizers.h"
#include "util/EQTypeDisplayNormalizer.h"
#include "util/LabelDisplayNormalizers.h"
#include "util/LevelDisplayNormalizers.h"
#include "util/MapControlPointValueNormalizer.h"
#include "util/PanDisplayNormalizer.h"
#include "util/StringControlPointValueNormalizer.h"
#include "util/ValueNormalizerFactory.h"

namespace msgkit {

namespace {

namespace cc = component;
using editor_internal::NewValueLine;

constexpr int16_t X = -1;  // a paged component of an address template

using Address = ControlPointAddress;
using NormalizerRef = ControlPointValueNormalizerRef;

// On failed allocation this logs and returns an empty reference, the same value Bind uses as its
// default. The control is then still bound, but without its conversion.
template <class T, class... Args>
NormalizerRef MakeNormalizer(Args&&... args) {
  T* normalizer = NewObject<T>(std::forward<Args>(args)...);
  if (normalizer == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  return NormalizerRef(normalizer);
}

// Binds a made control; a control that could not be made is skipped.
void Bind(SingleAddressSubscriber* subscriber, const Address& base, IPageController* controller,
          const NormalizerRef& normalizer = NormalizerRef()) {
  if (subscriber != nullptr) BindToPageSource(*subscriber, base, controller, normalizer);
}

// Line `line` of `button` shows `base` (paged by `controller`) through `normalizer`;
// an installed value line is reused.
void BindLine(TKLCDButtonControl* button, uint32_t line, const Address& base, IPageController* controller,
              const NormalizerRef& normalizer) {
  if (button == nullptr) return;
  TKLCDButtonLinePolicyRef policy(button->GetLinePolicy(line));
  // The cast yields null both for an empty line and for a policy of another type, so either one
  // gets a fresh value line. A type derived from TKSingleAddressLinePolicy is accepted and kept.
  // If no new line can be made, the old policy stays where it was.
  if (dynamic_cast<TKSingleAddressLinePolicy*>(policy.GetItem()) == nullptr) {
    policy = NewValueLine(button->GetGateway());
    if (!policy) return;
  }
  auto* single = dynamic_cast<TKSingleAddressLinePolicy*>(policy.GetItem());
  // The policy is bound without a normalizer and then given one directly. SetNormalizer is called
  // even with an empty reference, as for the Q line of the EQ type keys, so a reused line is not
  // left out.
  BindToPageSource(*single, base, controller, NormalizerRef());
  single->SetNormalizer(normalizer);
  button->SetLinePolicy(line, policy);
}

// The argument order is scale, then acceleration factor and threshold. The Strip table further
// down stores its factor before its turns, so take care when moving numbers between the two.
void SetFeel(TKEncoderControl* encoder, float turns, float factor, uint32_t threshold) {
  if (encoder == nullptr) return;
  encoder->SetScale(turns);
  encoder->SetAcceleration(factor, threshold);
}

NormalizerRef OneDecimalDecibels() { return GetDecibelsDisplayNormalizer(1, ""); }

}  // namespace

// Sets up one key with three lines (value, wait, fade) and the two encoders that edit the times.
// The time addresses are derived from `address`: the components move one place right and the
// parameter goes in front, so (X, kLevel, X) gives (kWaitTime, X, kLevel, X) and (kFadeTime, X,
// kLevel, X). The key and either encoder may be null; the rest is still set up.
void TKEditorModuleLogic::SetUpWaitFadeStrip(const ControlPointAddress& address, TKLCDButtonControl* button,
                                             TKEncoderControl* waitEncoder, TKEncoderControl* fadeEncoder,
                                             IPageController* controller,
                                             const ControlPointValueNormalizerRef& normalizer) {
  Address wait;
  Address fade;
  // An empty base has to leave wait and fade empty as well. Without this test they would become
  // addresses holding only kWaitTime or kFadeTime, which no longer compare equal to an empty one.
  if (address != Address()) {
    wait = address.GetShiftedRight(1);
    wait[0] = cc::kWaitTime;
    fade = address.GetShiftedRight(1);
    fade[0] = cc::kFadeTime;
  }
  BindLine(button, 0, address, controller, normalizer);
  BindLine(button, 1, wait, controller, GetWaitFadeDisplayNormalizer());
  BindLine(button, 2, fade, controller, GetWaitFadeDisplayNormalizer());
  const NormalizerRef times = GetCategory17Normalizer(100);
  for (TKEncoderControl* encoder : {waitEncoder, fadeEncoder}) {
    if (encoder == nullptr) continue;
    Bind(encoder, encoder == waitEncoder ? wait : fade, controller, times);
    SetFeel(encoder, 150.0f, 4.0f, 100);
  }
  // The key itself, unlike its lines, is bound to the mute of the paged channel whenever there is
  // a controller, whatever `address` is. Without a controller it takes `address` as given, which
  // is empty for the two crosspoint detail strips.
  if (button != nullptr) Bind(button, controller != nullptr ? Address(X, cc::kMute, X) : address, controller);
}

// Makes an LED key and decides who handles its press. kToggle leaves the key as the factory made
// it; kToggleToLogic keeps its local action but makes this logic its one target; kTargetOnly also
// switches the local action off, so that the logic alone acts. An onColour of 0 means the
// factory's colour is kept, so 0 cannot be requested through this argument. Callers must expect
// null.
TKLEDButtonControl* TKEditorModuleLogic::MakeKey(uint16_t id, uint8_t onColour, KeyPress press) {
  TKLEDButtonControl* key = CreateLEDButton(id);
  if (key == nullptr) return nullptr;  // logged by the factory
  if (onColour != 0) key->SetOnColour(onColour);
  if (press == KeyPress::kTargetOnly) AttachTargetOnlyButton(key);
  if (press == KeyPress::kToggleToLogic) AttachButtonToLogic(key);
  return key;
}

void TKEditorModuleLogic::BuildControlMap() {
  using enum KeyPress;
  IControlPointValueUpdateGateway* gateway = GetValueGateway();
  IPageController* main = &mainView_;
  // The four entries of eqFilters_ page different sections: 0 the EQ, 1 the delay, 2 the dynamics,
  // and 3 only the HOLD strip of the dynamics. The indexes must agree with the code that sets
  // these filters up.
  IPageController* eq = &eqFilters_[0];
  IPageController* delay = &eqFilters_[1];
  IPageController* dynamics = &eqFilters_[2];
  IPageController* dynamicsType = &eqFilters_[3];
  IPageController* assign = &busAssignFilter_;

  // Strip labels and clipboards.
  for (int32_t side = 0; side < 2; ++side) {
    const auto id = static_cast<uint16_t>(editor::kStripLabel0 + side);
    TKControl* label = AddControl(TKControlRef(NewObject<FancyTextDisplay>(this, id, gateway, side)));
    // AddControl returns the base type, so the cast recovers the concrete one. It gives null when
    // nothing was added, and Bind skips that. The analog scale encoder, the VGroup key, the EQ
    // type keys and the bus keys follow the same pattern.
    Bind(dynamic_cast<FancyTextDisplay*>(label), Address(X, cc::kLabel, X), &sideViews_[side]);
  }
  for (int32_t clipboard = 0; clipboard < 2; ++clipboard) {
    (void)MakeKey(static_cast<uint16_t>(editor::kCopyKey0 + clipboard), 0xCC, kTargetOnly);
    (void)MakeKey(static_cast<uint16_t>(editor::kPasteKey0 + clipboard), 0xFF, kTargetOnly);
  }
  (void)MakeKey(editor::kClipboardViewKey, 0x03, kToggleToLogic);
  // The selector ids leave no gap: eight copy selectors take 0x1023 to 0x102A, eight paste
  // selectors 0x102B to 0x1032, and the paste keys start at 0x1033. A ninth section would make the
  // last copy selector share its id with the first paste selector.
  for (int32_t section = 0; section < editor::kNumSections; ++section) {
    (void)MakeKey(static_cast<uint16_t>(editor::kCopySelectorFirst + section), 0, kToggleToLogic);
  }
  for (int32_t section = 0; section < editor::kNumSections; ++section) {
    (void)MakeKey(static_cast<uint16_t>(editor::kPasteSelectorFirst + section), 0, kToggleToLogic);
  }

  // Channel fader and input section.
  Bind(CreateFader(editor::kFader), Address(X, cc::kLevel, X), main, GetFaderLevelNormalizer());
  Bind(MakeKey(editor::kListenKey, 0, kToggle), Address(X, cc::kListen, cc::kEnable, X), main);
  Bind(MakeKey(editor::kIsolateKey, 0xFF, kToggle), Address(X, cc::kIsolate, X), main, GetIsolateNormalizer());
  Bind(MakeKey(editor::kSoloKey, 0xCC, kToggle), Address(X, cc::kSolo, X), main);
  {
    auto* scale = dynamic_cast<AnalogScaleEncoder*>(
        AddControl(TKControlRef(NewObject<AnalogScaleEncoder>(this, editor::kAnalogScaleEncoder, gateway))));
    // Here the first component is fixed and the paged ones are the second and fourth, unlike the
    // channel addresses around it, which start with X. The display bound next uses the same
    // address, so it shows what this encoder sets.
    Bind(scale, Address(cc::kAnalog, X, cc::kScale, X), main);
  }
  Bind(CreateTextDisplay(editor::kAnalogScaleDisplay, 4, 2), Address(cc::kAnalog, X, cc::kScale, X), main,
       MakeNormalizer<StringControlPointValueNormalizer>(String("%.0f")));
  Bind(CreateTextDisplay(editor::kTrimDisplay, 4, 2), Address(X, cc::kTrim, X), main, OneDecimalDecibels());
  Bind(CreateEncoder(editor::kTrimEncoder, 1, 1), Address(X, cc::kTrim, X), main, GetFaderLevelNormalizer());
  if (TKLEDButtonControl* invert = MakeKey(editor::kInvertKey, 0xFF, kToggle); invert != nullptr) {
    invert->SetOffColour(0xCC);
    Bind(invert, Address(X, cc::kInvert, X), main);
  }
  TKEncoderControl* vgroupEncoder = CreateEncoder(editor::kVGroupEncoder, 4, 1);
  auto* vgroupKey = dynamic_cast<VGroupLCDButton*>(
      AddControl(TKControlRef(NewObject<VGroupLCDButton>(this, editor::kVGroupKey, gateway))));
  Bind(vgroupKey, Address(X, cc::kVGroup, X), &vgroupFilter_);
  // This encoder is bound to no address. Its default targets are dropped and the VGroup key
  // becomes the only one, so turns act through the key. ClearTargets also runs when the key could
  // not be made, which leaves the encoder without a target.
  if (vgroupEncoder != nullptr) {
    vgroupEncoder->ClearTargets();
    if (vgroupKey != nullptr) vgroupEncoder->AddTarget(vgroupKey);
  }
  // These three keys get the same address, controller and normalizer as kIsolateKey, so all four
  // show and change one value. A change to that binding has to be made in both places.
  for (const uint16_t id : editor::kIsolateKeys) {
    Bind(MakeKey(id, 0xFF, kToggle), Address(X, cc::kIsolate, X), main, GetIsolateNormalizer());
  }
  (void)MakeKey(editor::kSoloEnableKey, 0x33, kToggleToLogic);
  UpdateSoloButton();
  auto* clearSolos = dynamic_cast<MultiAddressButton*>(
      AddControl(TKControlRef(NewObject<MultiAddressButton>(this, editor::kClearSolosKey, gateway))));
  if (clearSolos != nullptr) {
    clearSolos->SetOnColour(0x03);
    // The addresses contain no X and get no controller, so what this key acts on does not change
    // with the viewed channel. The same holds for the clear-listens key, which covers three kinds
    // instead of five and needs kEnable as a fourth component.
    for (const int16_t kind : {cc::kVGroup, cc::kInput, cc::kBus, cc::kOutput, cc::kAux}) {
      clearSolos->AddAddress(Address(cc::kMaster, kind, cc::kSolo));
    }
  }
  Bind(MakeKey(editor::kListenHoldKey, 0, kToggle), Address(cc::kInput, cc::kListen, cc::kHold), main);
  auto* clearListens = dynamic_cast<MultiAddressButton*>(
      AddControl(TKControlRef(NewObject<MultiAddressButton>(this, editor::kClearListensKey, gateway))));
  if (clearListens != nullptr) {
    for (const int16_t kind : {cc::kInput, cc::kOutput, cc::kAux}) {
      clearListens->AddAddress(Address(cc::kMaster, kind, cc::kListen, cc::kEnable));
    }
  }
  for (int32_t side = 0; side < 2; ++side) {
    Bind(CreateMeter(static_cast<uint16_t>(editor::kCommittedMeter0 + side), 40, 0), Address(X, cc::kMeter, X),
         &committedVGroupFilters_[side]);
  }
  if (TKLEDButtonControl* clip = MakeKey(editor::kClearClipsKey, 0x03, kToggleToLogic); clip != nullptr) {
    // The press value is fixed, so a press sends false to the channel's clip address rather than
    // the opposite of what is shown. As kToggleToLogic keeps the local action, the logic hears of
    // the press in addition.
    clip->SetPressValue(ControlPointValue(false));
    Bind(clip, Address(X, cc::kClip, X), main);
  }
  SetUpMuteLabelButton(CreateLCDButton(editor::kMuteKey), Address(X, cc::kLevel, X), Address(X, cc::kMute, X), main,
                       OneDecimalDecibels(), 0);
  // The pan controls are paged by the bus assign filter, not by the main view, so they follow the
  // same source as the bus slots below.
  Bind(CreateMeter(editor::kPanMeter, 31, 3), Address(X, cc::kPan, X), assign);
  Bind(CreateEncoder(editor::kPanEncoder, 1, 1), Address(X, cc::kPan, X), assign, GetPanNormalizer());
  SetUpWaitFadeStrip(Address(X, cc::kLevel, X), CreateLCDButton(editor::kLevelKey),
                     CreateEncoder(editor::kLevelWaitEncoder, 1, 1), CreateEncoder(editor::kLevelFadeEncoder, 1, 1),
                     main, OneDecimalDecibels());
  TKLCDButtonControl* panKey = CreateLCDButton(editor::kPanKey);
  SetUpWaitFadeStrip(Address(X, cc::kPan, X), panKey, CreateEncoder(editor::kPanWaitEncoder, 1, 1),
                     CreateEncoder(editor::kPanFadeEncoder, 1, 1), assign, GetPanDisplayNormalizer());
  // SetUpWaitFadeStrip has just bound this key to the channel's mute, as it did the level key.
  // Switching the local action off here keeps the binding for display but hands the press to the
  // logic, while the level key still acts on the mute by itself.
  AttachTargetOnlyButton(panKey);

  // EQ: six bands, each a type key, a band key and its Q, frequency and gain encoders.
  Bind(MakeKey(editor::kEQEnableKey, 0, kToggle), Address(X, cc::kEQ, cc::kEnable, X), eq);
  // One table serves all six band keys. If it cannot be allocated, the keys are bound with an
  // empty normalizer instead. Each state is entered twice, as bool and as int32_t, so that a value
  // of either type finds its opposite: false gives true, and 1 gives 0.
  Ref<MapControlPointValueNormalizer> bandOn(NewObject<MapControlPointValueNormalizer>(true));
  if (!bandOn) MSGKIT_WARN_OUT_OF_MEMORY;
  if (bandOn) {
    // The key shows and toggles the band's bypass: 0 and 1 (false and true) exchanged.
    for (const bool on : {false, true}) {
      (void)bandOn->AddMapping(ControlPointValue(on), ControlPointValue(!on));  // logged by the table
      (void)bandOn->AddMapping(ControlPointValue(int32_t{on}), ControlPointValue(int32_t{!on}));
    }
  }
  // Made once outside the loop and shared by the six frequency encoders. It pairs 20 with 0.0 and
  // 20000 with 1.0.
  const NormalizerRef frequency = MakeNormalizer<LinearFloatControlPointValueNormalizer>(
      ControlPointValue(20.0f), ControlPointValue(20000.0f), 0.0f, 1.0f);
  // Each EQ id block is exactly six wide: type keys 0x1100 to 0x1105, band keys from 0x1106, Q
  // encoders from 0x110C, frequency from 0x1112, and gain 0x1118 to 0x111D, right below the enable
  // key at 0x111E. More bands would make the blocks overlap.
  for (int16_t band = 0; band < editor::kNumEQBands; ++band) {
    auto* type = dynamic_cast<EQTypeButtonControl*>(AddControl(TKControlRef(
        NewObject<EQTypeButtonControl>(this, static_cast<uint16_t>(editor::kEQTypeKey0 + band), gateway))));
    Bind(type, Address(X, cc::kEQ, cc::kType, X, band), eq);
    BindLine(type, 0, Address(X, cc::kEQ, cc::kType, X, band), eq, GetEQTypeDisplayNormalizer(0));
    BindLine(type, 2, Address(X, cc::kEQ, cc::kQ, X, band), eq, NormalizerRef());
    TKEncoderControl* q = CreateEncoder(static_cast<uint16_t>(editor::kEQQEncoder0 + band), 1, 0);
    Bind(q, Address(X, cc::kEQ, cc::kQ, X, band), eq, GetCategory6Normalizer());
    SetFeel(q, 30.0f, 4.0f, 100);
    TKLCDButtonControl* bandKey = CreateLCDButton(static_cast<uint16_t>(editor::kEQBandKey0 + band));
    Bind(bandKey, Address(X, cc::kEQ, cc::kBandEnable, X, band), eq, NormalizerRef(bandOn.GetItem()));
    BindLine(bandKey, 0, Address(X, cc::kEQ, cc::kFrequency, X, band), eq, GetWholeNumberDisplayNormalizer());
    BindLine(bandKey, 2, Address(X, cc::kEQ, cc::kLevel, X, band), eq, OneDecimalDecibels());
    TKEncoderControl* hz = CreateEncoder(static_cast<uint16_t>(editor::kEQFrequencyEncoder0 + band), 1, 0);
    Bind(hz, Address(X, cc::kEQ, cc::kFrequency, X, band), eq, frequency);
    SetFeel(hz, 1000.0f, 20.0f, 100);
    TKEncoderControl* gain = CreateEncoder(static_cast<uint16_t>(editor::kEQGainEncoder0 + band), 1, 0);
    Bind(gain, Address(X, cc::kEQ, cc::kLevel, X, band), eq, GetEQGainNormalizer());
    SetFeel(gain, 30.0f, 4.0f, 100);
  }

  // Dynamics and delay.
  Bind(CreateMeter(editor::kDynamicsMeter0, 32, 0), Address(X, cc::kMeter, X), dynamics);
  Bind(CreateMeter(editor::kDynamicsMeter1, 32, 1), Address(X, cc::kMeter, X), dynamics);
  Bind(MakeKey(editor::kDynamicsEnableKey, 0, kToggle), Address(X, cc::kDynamics, cc::kBandEnable, X), dynamics);
  // One row per dynamics encoder. `line` formats the value on the key and `encoder` converts for
  // the encoder; both work on the same address. An empty `line`, as in the RATIO row, means the
  // value is shown without a normalizer.
  struct Strip {
    int16_t parameter;
    const char* label;
    NormalizerRef line;
    NormalizerRef encoder;
    float factor;
    float turns;
    IPageController* controller;
  };
  // The row index is also the id offset: HOLD is row 2, so it gets key 0x1006 and encoder 0x1019.
  // Reordering rows therefore moves them on the panel. Too few rows would compile and leave null
  // labels and controllers at the end. A seventh strip would take 0x100A and 0x101D, the ids of
  // the delay key and encoder.
  const Strip strips[editor::kNumDynamicsStrips] = {
      {cc::kThreshold, "THRESH", OneDecimalDecibels(), GetFaderLevelNormalizer(), 2.0f, 7.5f, dynamics},
      {cc::kAttackTime, "ATTACK", GetDisplayNormalizerForCategory(34, 0, false), GetCategory34Normalizer(), 4.0f,
       90.0f, dynamics},
      {cc::kHold, "HOLD", GetDisplayNormalizerForCategory(44, 0, false), GetCategory44Normalizer(), 4.0f, 90.0f,
       dynamicsType},
      {cc::kReleaseTime, "RELEAS", GetDisplayNormalizerForCategory(34, 0, false), GetCategory34Normalizer(), 4.0f,
       90.0f, dynamics},
      {cc::kRatio, "RATIO", NormalizerRef(), GetCategory5Normalizer(), 2.0f, 7.5f, dynamics},
      {cc::kLevel, "GAIN", OneDecimalDecibels(), GetFaderLevelNormalizer(), 2.0f, 30.0f, dynamics},
  };
  for (int32_t p = 0; p < editor::kNumDynamicsStrips; ++p) {
    const Strip& strip = strips[p];
    TKEncoderControl* encoder = nullptr;
    (void)SetUpEncoderStrip(static_cast<uint16_t>(editor::kDynamicsStripKey0 + p),
                            static_cast<uint16_t>(editor::kDynamicsStripEncoder0 + p),
                            Address(X, cc::kDynamics, strip.parameter, X), strip.label, strip.line, strip.encoder,
                            strip.factor, 50, strip.controller, &encoder);
    // SetUpEncoderStrip sets the acceleration but not the scale, which is why the encoder is
    // handed back. It is null if it could not be made, even when the key was.
    if (encoder != nullptr) encoder->SetScale(strip.turns);
  }
  TKEncoderControl* delayEncoder = nullptr;
  (void)SetUpEncoderStrip(editor::kDelayKey, editor::kDelayEncoder, Address(X, cc::kDelay, X), "DELAY",
                          MakeNormalizer<StringControlPointValueNormalizer>(String("%.1f")),
                          GetCategory24Normalizer(-1.0f), 4.0f, 30, delay, &delayEncoder);
  if (delayEncoder != nullptr) delayEncoder->SetScale(300.0f);

  // Bus assign: the mode key, the slot encoder, then per slot its index display and key.
  (void)MakeKey(editor::kBusAssignModeKey, 0x33, kToggleToLogic);
  SetFeel(CreateEncoder(editor::kBusAssignEncoder, 1, 1), 4.0f, 2.0f, 100);
  // Slots alternate between two rows of eight. Slot 4 has column 0 * 8 + 2 = 2, so display 0x1202
  // and key 0x1212; slot 5 has column 1 * 8 + 2 = 10, so display 0x120A and key 0x121A.
  for (int16_t slot = 0; slot < editor::kNumBusSlots; ++slot) {
    Bind(CreateTextDisplay(editor::BusAssignDisplayOfSlot(slot), 4, (slot & 1) != 0 ? 0 : 2),
         Address(X, cc::kAssign, cc::kIndex, X, slot), assign, GetIndexDisplayNormalizer());
    const uint16_t id = editor::BusAssignKeyOfSlot(slot);
    Bind(dynamic_cast<BusAssignButton*>(AddControl(TKControlRef(NewObject<BusAssignButton>(this, id, gateway)))),
         Address(X, cc::kAssign, cc::kEnable, X, slot), assign);
  }

  // Kind, side and view keys. The odd ids among the kind keys are made again as the
  // view-mode keys, which replace them.
  for (uint16_t id = editor::kFirstKindKey; id <= editor::kLastKindKey; ++id) {
    const uint8_t lit = id < editor::kKindKeyVGroup ? 0xCC : id == editor::kKindKeyVGroup ? 0x0F : 0x0C;
    (void)MakeKey(id, lit, kTargetOnly);
  }
  for (const uint16_t side : {editor::kSide0Key, editor::kSide1Key}) AttachTargetOnlyButton(CreateLCDButton(side));
  UpdateStereoPairButtons();
  if (TKEncoderControl* step = CreateEncoder(editor::kStepEncoder, 4, 1); step != nullptr) {
    step->SetAcceleration(2.0f, 75);
    step->ClearTargets();  // its turns and push go to the logic alone
    step->AddTarget(this);
  }
  // This has to stay after the kind key loop. Run earlier, these keys would themselves be replaced
  // by the ones the loop makes for the same ids.
  for (const uint16_t id : editor::kViewModeKeys) (void)MakeKey(id, 0xFF, kTargetOnly);
  AttachTargetOnlyButton(CreateLCDButton(editor::kFixedChannelKey));
  for (int32_t nav = 0; nav < editor::kNumCrosspointNavKeys; ++nav) {
    (void)MakeKey(static_cast<uint16_t>(editor::kCrosspointNavFirst + nav), 0xFF, kTargetOnly);
  }

  // Crosspoint strips, bound when the strips are refreshed.
  for (int32_t k = 0; k < editor::kNumStrips; ++k) {
    (void)MakeKey(static_cast<uint16_t>(editor::kStripSelectKey0 + k), 0, kTargetOnly);
    (void)MakeKey(static_cast<uint16_t>(editor::kStripKey0 + k), 0, kToggle);
    (void)CreateMeter(static_cast<uint16_t>(editor::kStripMeter0 + k), 16, 4);
    (void)CreateEncoder(static_cast<uint16_t>(editor::kStripEncoder0 + k), 1, 1);
    (void)MakeKey(static_cast<uint16_t>(editor::kStripPreKey0 + k), 0, kToggle);
  }
  // One key of each sort per two strips. The strip ids are packed: pair keys B take 0x1360 to
  // 0x1367, the pre keys 0x1368 to 0x1377, pair keys A 0x1378 to 0x137F, and the meters start at
  // 0x1380. A larger kNumStrips would make these blocks collide.
  for (int32_t j = 0; j < editor::kNumStrips / 2; ++j) {
    (void)MakeKey(static_cast<uint16_t>(editor::kStripPairKeyA0 + j), 0xFF, kToggle);
    (void)MakeKey(static_cast<uint16_t>(editor::kStripPairKeyB0 + j), 0xFF, kToggle);
  }

  // Crosspoint detail and the rest.
  SetUpWaitFadeStrip(Address(), CreateLCDButton(editor::kDetailPanKey),
                     CreateEncoder(editor::kDetailPanWaitEncoder, 1, 1),
                     CreateEncoder(editor::kDetailPanFadeEncoder, 1, 1), nullptr, GetPanDisplayNormalizer());
  // Both detail strips start with an empty address and no controller. Only their line formats,
  // encoder normalizer and feel are settled here; they refer to no value until bound again.
  SetUpWaitFadeStrip(Address(), CreateLCDButton(editor::kDetailLevelKey),
                     CreateEncoder(editor::kDetailLevelWaitEncoder, 1, 1),
                     CreateEncoder(editor::kDetailLevelFadeEncoder, 1, 1), nullptr, OneDecimalDecibels());
  if (TKLEDButtonControl* pre = MakeKey(editor::kDetailPreKey, 0xCC, kToggle); pre != nullptr) pre->SetOffColour(0xFF);
  if (TKLCDButtonControl* follows = CreateLCDButton(editor::kFaderFollowsKey); follows != nullptr) {
    AttachTargetOnlyButton(follows);
    SetUpMuteLabelButton(follows, Address(), Address(), nullptr, OneDecimalDecibels(), 1);
  }
  // kSpareLCDKeysA and kSpareLCDKeysB hold a first and a last id, both included, so this makes the
  // four keys 0x1000 to 0x1003 and the later loop the eight from 0x100B to 0x1012.
  // kSpareBrightKeys, in contrast, is a plain list of ids.
  for (uint16_t id = editor::kSpareLCDKeysA[0]; id <= editor::kSpareLCDKeysA[1]; ++id) (void)CreateLCDButton(id);
  (void)MakeKey(editor::kSpareKey, 0, kToggle);
  (void)MakeKey(editor::kSide1Lock, 0x33, kToggleToLogic);
  for (const uint16_t id : editor::kSpareBrightKeys) (void)MakeKey(id, 0xFF, kToggle);
  (void)MakeKey(editor::kSpareDimKey, 0x33, kToggle);
  (void)CreateMeter(editor::kViewMeter0, 40, 0);
  (void)CreateMeter(editor::kViewMeter1, 40, 0);
  for (uint16_t id = editor::kSpareLCDKeysB[0]; id <= editor::kSpareLCDKeysB[1]; ++id) (void)CreateLCDButton(id);
  UpdateBusAssign();  // mode off: the bus keys are the assigns, the slot encoder rests
}

// Reaches only the two committed meters and the two view meters; the pan, dynamics and strip
// meters are left alone. A meter that does not exist is skipped and the time is not stored here,
// so a call before BuildControlMap has no lasting effect.
void TKEditorModuleLogic::SetMeterHoldTime(uint64_t micros) {
  // The uint16_t conversion is required: adding 1 yields an int, and a braced list of mixed types
  // cannot be deduced for the loop.
  for (const uint16_t id : {editor::kCommittedMeter0, uint16_t(editor::kCommittedMeter0 + 1), editor::kViewMeter0,
                            editor::kViewMeter1}) {
    if (auto* meter = dynamic_cast<TKMeterControl*>(GetControl(id)); meter != nullptr) meter->SetPeakHoldTime(micros);
  }
}

}  // namespace msgkit
