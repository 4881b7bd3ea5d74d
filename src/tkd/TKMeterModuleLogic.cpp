// TKMeterModuleLogic.cpp — the meter module: sixteen metered strips, their LEDs, menu keys and the channel editor.
#include "tkd/TKMeterModuleLogic.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/IControlPointValueUpdateGateway.h"
#include "controlpoints/SingleAddressSet.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "support/SysexValueHelpers.h"
#include "tkd/MeterModuleMenuButton.h"
#include "tkd/TKEncoderControl.h"
#include "tkd/TKLCDButtonLinePolicy.h"
#include "tkd/TKMeterControl.h"
#include "tkd/TKPageGroup.h"
#include "util/LevelDisplayNormalizers.h"
#include "util/ValueNormalizerFactory.h"

#include <algorithm>

namespace msgkit {

namespace {

namespace cc = component;

// Upper bound on the aux numbers RebuildAuxList handles: higher ones never enter the list. It
// sizes the type table there and keeps every aux number well below bit 15, which the list words
// use as a flag.
constexpr uint16_t kMeterMaxAux = 512;

// Returns the first component that is not negative, so negative component codes are stepped over:
// {kind, Listen, Enable, 20} gives 20 when its three codes are negative. A zero in an earlier
// place counts as an index and ends the search. An address with only negative components gives 0.
int16_t FirstIndexComponent(const ControlPointAddress& address) {
  for (uint32_t i = 0; i < ControlPointAddress::kNumComponents; ++i) {
    if (address.GetComponent(i) >= 0) return address.GetComponent(i);
  }
  return 0;
}

void LogMeterOutOfMemory(int32_t line) {
  (void)WriteLogLine(kLogCritical, "ERROR--OUT OF MEMORY!  (%s:%i)\n", "tkd/TKMeterModuleLogic", static_cast<int>(line));
}

}  // namespace

ClipLCDButtonControl::ClipLCDButtonControl(TKModuleLogic* owner, uint16_t controlId,
                                           IControlPointValueUpdateGateway* gateway)
    : TKLCDButtonControl(owner, controlId, gateway), clip_(this, gateway, nullptr, 0) {}

// The proxy was given a pointer to this button as its target. Clearing it first means nothing is
// forwarded to a half-destroyed button while the members are torn down.
ClipLCDButtonControl::~ClipLCDButtonControl() { clip_.SetTarget(nullptr); }

void ClipLCDButtonControl::SetSubscribedAddress(const ControlPointAddress& address) {
  TKLCDButtonControl::SetSubscribedAddress(address);
  // The clip subscription follows whatever address the key is bound to, so paging moves both
  // together. A listen address ending in index 20 gives {kind, Clip, 20}; an empty address empties
  // the clip subscription as well.
  clip_.SetBaseAddress(address.GetComponent(0) == 0
                           ? ControlPointAddress()
                           : ControlPointAddress(address.GetComponent(0), cc::kClip, FirstIndexComponent(address)));
}

void ClipLCDButtonControl::ControlPointValueUpdated(const ControlPointAddress& address,
                                                   const ControlPointValue& value) {
  // Clip updates only ask for a redraw, since the colour code reads the value back through
  // IsClipped. The test for a zero first component keeps an empty address from matching an empty
  // clip subscription.
  if (address.GetComponent(0) != 0 && address == clip_.GetSubscribedAddress()) {
    RequestUpdate(kMainBit);
    return;
  }
  TKLCDButtonControl::ControlPointValueUpdated(address, value);
}

uint8_t ClipLCDButtonControl::GetLEDColour() const {
  const uint8_t colour = TKLCDButtonControl::GetLEDColour();
  // Clipping replaces just the low nibble, so the high nibble still shows the listen state: 204
  // (0xCC) becomes 0xC3 and 68 (0x44) becomes 0x43.
  return IsClipped() ? static_cast<uint8_t>((colour & 0xF0) | 0x03) : colour;
}

// Goes with GetLEDColour, which changes one nibble for a clip: half 1 takes an override at any
// time, the other half only while the channel is not clipped.
bool ClipLCDButtonControl::AllowsOverrideColour(int32_t half) const { return half == 1 || !IsClipped(); }

void ClipLCDButtonControl::Activate() {
  TKLCDButtonControl::Activate();
  // False is written on every press, whether or not a clip is showing, after the inherited press
  // action has run.
  clip_.SetRawValue(ControlPointValue(false), 0);
  RequestUpdate(kMainBit);
}

DynamicsLEDButtonControl::DynamicsLEDButtonControl(TKModuleLogic* owner, uint16_t controlId,
                                                   IControlPointValueUpdateGateway* gateway, TKMeterControl* meter)
    : TKLEDButtonControl(owner, controlId, gateway), meter_(meter) {
  // Without a meter the button keeps its inherited targets and GetLEDColour stays at 0. The meter
  // pointer is borrowed, not owned.
  if (meter_ == nullptr) return;
  ClearTargets();
  AddTarget(meter_);
  // The link runs both ways: a press goes to the meter, which changes its mode, and the meter's
  // own event comes back to ButtonEvent here, which redraws the LED in the colour of the new mode.
  // Clearing both target lists first leaves each with the other as its only target.
  meter_->ClearTargets();
  meter_->AddTarget(this);
}

uint8_t DynamicsLEDButtonControl::GetLEDColour() const {
  if (meter_ == nullptr || meter_->GetSubscribedAddress().GetComponent(0) == 0) return 0;
  if (meter_->GetMode() == 1) return 255;
  return meter_->GetMode() == 2 ? 204 : 0;
}

TKMeterModuleLogic::TKMeterModuleLogic(const TKModuleLogicContext& context) : TKModuleLogic(context) {
  IControlPointValueUpdateGateway* gateway = GetValueGateway();
  if (gateway != nullptr) gateway->RegisterSubscriber(this, false);
  for (uint32_t p = 0; p < kNumStrips; ++p) {
    editorAllowed_[p] = 0;
    (void)AddControl(TKControlRef(NewObject<ClipLCDButtonControl>(this, ClipId(p), gateway)));  // skipped when null
    // The meter has to exist before the dynamics button, whose constructor links the two. In the
    // same way the value encoder below is made before the menu key that receives it.
    TKMeterControl* meter = CreateMeter(MeterId(p), 32, 0);
    if (AddControl(TKControlRef(NewObject<DynamicsLEDButtonControl>(this, DynamicsId(p), gateway, meter))) == nullptr) {
      LogMeterOutOfMemory(__LINE__);
    }
    if (TKLEDButtonControl* isolate = CreateLEDButton(IsolateId(p)); isolate != nullptr) isolate->SetOnColour(255);
    if (TKLEDButtonControl* mute = CreateLEDButton(MuteId(p)); mute != nullptr) mute->SetOnColour(51);
    TKEncoderControl* value = CreateEncoder(ValueEncoderId(p), 1, 1);
    auto* menu = static_cast<MeterModuleMenuButton*>(AddControl(
        TKControlRef(NewObject<MeterModuleMenuButton>(this, MenuId(p), gateway, static_cast<int32_t>(p), value))));
    if (menu == nullptr) LogMeterOutOfMemory(__LINE__);
    if (TKEncoderControl* push = CreateEncoder(PushEncoderId(p), 4, 1); push != nullptr) {
      // Turns of the push encoder go to the strip's menu key alone. If that key could not be made,
      // the encoder is left with no target.
      push->ClearTargets();
      if (menu != nullptr) push->AddTarget(menu);
    }
    auto* eq = static_cast<ShowEQButtonControl*>(
        AddControl(TKControlRef(NewObject<ShowEQButtonControl>(this, EQId(p), gateway, GetControlLogicGateway()))));
    if (eq != nullptr) {
      // EQ key presses come to this module, where ButtonEvent finds the strip by comparing the
      // source.
      eq->ClearTargets();
      eq->AddTarget(this);
    }
  }
}

TKMeterModuleLogic::~TKMeterModuleLogic() {
  if (IControlPointValueUpdateGateway* gateway = GetValueGateway(); gateway != nullptr) {
    gateway->UnregisterSubscriber(this);
  }
}

void TKMeterModuleLogic::HandleModuleData(uint8_t type, const uint8_t* data, uint32_t length) {
  if (type == kModuleDataStrips) {
    // Null data is passed on with length 0, which ConfigureStrips takes as a request to reset all
    // strips rather than as a short message.
    ConfigureStrips(data, data != nullptr ? length : 0);
    return;
  }
  HandleCommonModuleData(type, data, length);
}

void TKMeterModuleLogic::SetMeterHoldTime(uint64_t micros) {
  for (uint32_t p = 0; p < kNumStrips; ++p) {
    // The cast yields null for a strip whose meter could not be created, and that strip is
    // skipped.
    if (auto* meter = dynamic_cast<TKMeterControl*>(GetControl(MeterId(p))); meter != nullptr) {
      meter->SetPeakHoldTime(micros);
    }
  }
}

void TKMeterModuleLogic::LiveStateChanged() {
  TKModuleLogic::LiveStateChanged();
  IControlPointValueUpdateGateway* gateway = GetValueGateway();
  // subscribedConfig_ records what the gateway last accepted, not what was asked for. Repeated
  // calls in the same state do nothing, while a refused request leaves the flag alone and is tried
  // again at the next call.
  if (gateway == nullptr || IsLive() == subscribedConfig_) return;
  const SingleAddressSet config(ControlPointAddress(cc::kSystem, cc::kConfig));
  const int32_t status = IsLive() ? gateway->AddMixerSubscription(config, this)
                                  : gateway->RemoveMixerSubscription(config, this);
  if (status == 0) subscribedConfig_ = IsLive();  // a refusal is logged by the gateway
}

void TKMeterModuleLogic::ControlPointValueUpdated(const ControlPointAddress& address,
                                                  const ControlPointValue& value) {
  if (address != ControlPointAddress(cc::kSystem, cc::kConfig)) return;
  // Stays -1 when the value holds no config or lists no VGroup, and the normalizer is then
  // released, so GetVGroupNormalizer never returns a range from an earlier config.
  int16_t highest = -1;
  if (value.GetType() == kValueTypeConfig && value.GetConfig()) {
    const Ref<IndexRangeSet> vgroups = value.GetConfig()->GetSingleMapping(ControlPointAddress(cc::kVGroup));
    if (vgroups) highest = vgroups->GetLargestLast(-1);
  }
  if (highest >= 0) {
    // The range starts at -1, one below the first index. With a highest index of 7, -1 maps to
    // 0.0, 3 to 0.5 and 7 to 1.0.
    vgroupNormalizer_.SetItem(NewObject<LinearFloatControlPointValueNormalizer>(
        ControlPointValue(int32_t{-1}), ControlPointValue(int32_t{highest}), 0.0f, 1.0f));
  } else {
    vgroupNormalizer_.ReleaseItem();
  }
}

void TKMeterModuleLogic::MixerConfigurationChanged() {
  TKModuleLogic::MixerConfigurationChanged();
  // Released before the new message is read, so a missing or unreadable configuration leaves none
  // instead of the previous one. RebuildAuxList copes with that by emptying the list.
  config_.ReleaseItem();
  const MessageRef message = GetMixerConfiguration();
  if (message) {
    ConfigRef config(NewObject<Config>());
    if (config && config->RestoreFromMessage(*message) == 0) config_ = config;
  }
  RebuildAuxList();
}

// Builds a gapless table from list position to aux number in two passes: the type ranges are first
// spread into a table per aux, then the auxes are walked in rising order. Only those that are
// listed and have a nonzero type get a position.
void TKMeterModuleLogic::RebuildAuxList() {
  auxList_.Clear();
  if (config_) {
    const Ref<IndexRangeSet> listed = config_->GetSingleMapping(ControlPointAddress(cc::kAux));
    const DoubleValueRangeMappingRef types = config_->GetValueRangeMapping(ControlPointAddress(cc::kAux, cc::kType));
    if (listed && types) {
      uint8_t typeOf[kMeterMaxAux] = {};
      DoubleValueRangeMapping::Iterator it = types->MakeIterator();
      const IndexRangeSet* auxes;
      MessageRef* description;
      while (it.GetNextKeyAndValue(auxes, description) == 0) {
        if (!*description) continue;
        for (uint32_t r = 0; r < auxes->GetNumRanges(); ++r) {
          const IndexRange& range = auxes->GetRanges()[r];
          // Ranges are cut to 0..511 so that they stay inside typeOf. Where ranges overlap, the
          // one read last sets the type.
          for (int32_t a = std::max<int32_t>(range.GetFirst(), 0); a <= range.GetLast() && a < kMeterMaxAux; ++a) {
            // Capped rather than truncated: a code of 256 would become 0 in a byte, and 0 means
            // that the aux has no type.
            typeOf[a] = static_cast<uint8_t>(std::min<uint32_t>((*description)->what, 255));
          }
        }
      }
      uint16_t position = 0;
      for (uint16_t a = 0; a < kMeterMaxAux; ++a) {
        if (typeOf[a] == 0 || !listed->ContainsIndex(static_cast<int16_t>(a))) continue;
        // Bit 15 marks type 2 and the low 15 bits hold the number: aux 5 of type 2 is stored as
        // 0x8005, which LookupAuxSend turns back into 5 with panned set.
        const auto word = static_cast<uint16_t>((typeOf[a] == 2 ? 0x8000 : 0) + a);
        // The position advances only after a successful insert, so a failed one leaves no hole in
        // the numbering.
        if (auxList_.PutValue(position, word) == 0) ++position;  // logged by the table
      }
    }
  }
  // The menu keys are refreshed even when the list came out empty, as the positions they look up
  // may have changed or gone.
  for (uint32_t p = 0; p < kNumStrips; ++p) {
    if (auto* menu = dynamic_cast<MeterModuleMenuButton*>(GetControl(MenuId(p))); menu != nullptr) menu->Refresh();
  }
}

int16_t TKMeterModuleLogic::LookupAuxSend(uint16_t position, bool& panned) const {
  const uint16_t* word = auxList_.GetValuePointer(position);
  // When the position has no entry, panned is left as the caller set it, so it may be read only if
  // the result is not -1.
  if (word == nullptr) return -1;
  panned = (*word & 0x8000) != 0;
  return static_cast<int16_t>(*word & 0x7FFF);
}

int32_t TKMeterModuleLogic::GetAnalogScaleMode(int16_t kind, int16_t channel) const {
  if (!config_) return 0;
  const Ref<IndexRangeSet> analog = config_->GetSingleMapping(ControlPointAddress(cc::kAnalog, kind));
  // The fine mapping is consulted only for channels in the plain analog mapping; a channel found
  // in the fine one alone still gives 0.
  if (!analog || !analog->ContainsIndex(channel)) return 0;
  const Ref<IndexRangeSet> fine = config_->GetSingleMapping(ControlPointAddress(cc::kAnalog, cc::kAnalog, kind));
  return fine && fine->ContainsIndex(channel) ? 2 : 1;
}

void TKMeterModuleLogic::SetUpStripLED(uint32_t p, uint32_t, uint16_t bank1, uint16_t bank2, int16_t kind,
                                       int16_t sub, int16_t extra, int16_t n, uint8_t group) {
  // Same split as BankId: with banks 0x710 and 0x810, strip 3 is control 0x713 and strip 10 is
  // 0x812.
  auto* led = dynamic_cast<TKLEDButtonControl*>(GetControl(p < 8 ? static_cast<uint16_t>(bank1 + p)
                                                                 : static_cast<uint16_t>(bank2 + p - 8)));
  if (led == nullptr) return;
  // An extra of -1 means a three-part address. The page offset must step the place that holds the
  // index, which is the third part here and the fourth when extra is present.
  if (extra == -1) {
    led->SetBaseAddress(ControlPointAddress(kind, sub, n));
    led->SetOffsetAddress(0, ControlPointAddress(0, 0, 1));
  } else {
    led->SetBaseAddress(ControlPointAddress(kind, sub, extra, n));
    led->SetOffsetAddress(0, ControlPointAddress(0, 0, 0, 1));
  }
  SubscribeToPageGroup(*led, group);
  led->SetActive(kind != -1);
}

// Binds a run of strips to consecutive channels. Null data resets all sixteen with an empty
// channel, which deactivates their keys and meters. Bytes from 36 on are optional and are read
// through has(), so a shorter message falls back to defaults. Existing controls are rebound, not
// recreated.
void TKMeterModuleLogic::ConfigureStrips(const uint8_t* data, uint32_t length) {
  // Tested before anything is touched, so a message that is too short leaves the strips and an
  // open editor as they were.
  if (data != nullptr && length < kStripDataMinBytes) return;
  const bool reset = data == nullptr;
  auto has = [&](uint32_t byte) { return !reset && length > byte; };
  // The editor borrows the menu keys of all strips, so it is closed before any of them is bound to
  // a new channel.
  OpenChannelEditor(-1, -1);
  const uint8_t group = reset ? 0 : data[0];
  const uint32_t first = reset ? 0 : std::min<uint32_t>(data[1], 15);
  const uint32_t last = reset ? 15 : std::min<uint32_t>(data[2], 15);
  ControlPointAddress channel;
  if (!reset) ReadControlPointAddress(channel, data + 3);
  const int16_t kind = channel.GetComponent(0);
  const bool valid = kind != 0;
  const int16_t firstIndex = FirstIndexComponent(channel);
  // Input strips show channel enable instead of mute unless byte 47 is present and nonzero; other
  // kinds show mute.
  const bool showMute = kind != cc::kInput || (has(47) && data[47] != 0);
  const int32_t meterMode = has(35) ? std::min<int32_t>(data[35], 4) : 0;
  // Reads two 7-bit halves, low one first: bytes 5 and 2 give 5 + 2 * 128 = 261. If the second
  // byte is absent the result is 0.
  auto index14 = [&](uint32_t byte) -> int32_t {
    return has(byte + 1) ? static_cast<int32_t>(data[byte] | (data[byte + 1] << 7)) : 0;
  };
  // Both ends were capped at 15, but they may still be reversed, such as 9 to 4. Nothing is bound
  // then, though the editor has already been closed.
  if (first > last) return;
  for (uint32_t d = first; d <= last; ++d) {
    // Channels count from the first strip of the run, not from strip 0: with first 4 and
    // firstIndex 20, strip 6 gets channel 22.
    const auto n = static_cast<int16_t>(firstIndex + static_cast<int32_t>(d - first));
    editorAllowed_[d] = has(46) && data[46] != 0 ? 1 : 0;

    if (auto* clip = dynamic_cast<ClipLCDButtonControl*>(GetControl(ClipId(d))); clip != nullptr) {
      clip->SetOffColour(68);
      clip->SetOnColour(204);
      // Becomes {kind, Listen, Enable, n}. The index is in the fourth place, hence the offset of
      // (0, 0, 0, 1) below.
      ControlPointAddress listen(channel, -1);
      listen.SetComponent(0, kind);
      listen.SetComponent(1, cc::kListen);
      listen.SetComponent(2, cc::kEnable);
      listen.SetComponent(3, n);
      clip->SetBaseAddress(listen);
      clip->SetOffsetAddress(0, ControlPointAddress(0, 0, 0, 1));
      SubscribeToPageGroup(*clip, group);
      clip->SetActive(valid);
      if (clip->GetLinePolicy(0) == nullptr) {
        TKLCDButtonLinePolicyRef label(NewObject<TKLabelLinePolicy>(GetValueGateway(), 0u, 0u));
        if (label) clip->SetLinePolicy(0, label);
      }
      auto* muteLabel = dynamic_cast<TKMuteLabelLinePolicy*>(clip->GetLinePolicy(1));
      // Whether it shows mute or channel enable is fixed when this policy is made, so it is
      // replaced when the wanted mode differs and kept otherwise.
      if (muteLabel == nullptr || muteLabel->IsChannelEnableMode() != !showMute) {
        TKLCDButtonLinePolicyRef made(NewObject<TKMuteLabelLinePolicy>(GetValueGateway(), !showMute, 0u, 6u));
        if (made) clip->SetLinePolicy(1, made);
      }
      if (clip->GetLinePolicy(2) == nullptr) {
        TKLCDButtonLinePolicyRef level(NewObject<TKSimpleLinePolicy>(cc::kLevel, GetValueGateway(), 0u, 0u));
        if (auto* simple = dynamic_cast<TKSimpleLinePolicy*>(level.GetItem()); simple != nullptr) {
          simple->SetNormalizer(GetDecibelsDisplayNormalizer(1, ""));
          clip->SetLinePolicy(2, level);
        }
      }
    }
    if (auto* meter = dynamic_cast<TKMeterControl*>(GetControl(MeterId(d))); meter != nullptr) {
      meter->SetBaseAddress(ControlPointAddress(kind, cc::kMeter, n));
      meter->SetOffsetAddress(0, ControlPointAddress(0, 0, 1));
      SubscribeToPageGroup(*meter, group);
      meter->SetMode(meterMode);
      meter->SetActive(valid);
    }
    SetUpStripLED(d, first, 0x710, 0x810, kind, cc::kIsolate, -1, n, group);
    if (auto* isolate = dynamic_cast<TKLEDButtonControl*>(GetControl(IsolateId(d))); isolate != nullptr) {
      isolate->SetNormalizer(GetIsolateNormalizer());
    }
    SetUpStripLED(d, first, 0x718, 0x818, kind, showMute ? cc::kMute : cc::kChannel, showMute ? -1 : cc::kEnable, n,
                  group);
    if (auto* mute = dynamic_cast<TKLEDButtonControl*>(GetControl(MuteId(d))); mute != nullptr) {
      // Channel enable has the opposite sense to mute, so it is inverted: the LED lights for a
      // disabled channel just as for a muted one. The mute case clears an inverter left from an
      // earlier binding.
      mute->SetNormalizer(showMute ? ControlPointValueNormalizerRef() : GetBoolInverterNormalizer());
    }
    if (TKControl* dynamics = GetControl(DynamicsId(d)); dynamics != nullptr) dynamics->SetActive(valid);
    if (auto* menu = dynamic_cast<MeterModuleMenuButton*>(GetControl(MenuId(d))); menu != nullptr) {
      menu->SetBaseAddress(ControlPointAddress(kind, 0, n));
      menu->SetOffsetAddress(0, ControlPointAddress(0, 0, 1));
      SubscribeToPageGroup(*menu, group);
      menu->Refresh();
      const auto keep = [&](uint32_t byte) {
        const int32_t index = index14(byte);
        return index;
      };
      // A missing or zero code keeps the key's present function, but the index is still set from
      // the message, or to 0 when its bytes are absent. The press function below works the same
      // way.
      menu->SetPushFunction(has(37) && data[37] != 0 ? MeterMenuFunctionFromCode(data[37]) : menu->GetPushFunction(),
                            has(42) ? keep(41) : 0);
      menu->SetPressFunction(has(38) && data[38] != 0 ? MeterMenuFunctionFromCode(data[38]) : menu->GetPressFunction(),
                             has(44) ? keep(43) : 0);
      // Three cases: without byte 36, as in a reset, the key returns to the fader function; a zero
      // byte leaves its function alone; another value selects a function, with its index in bytes
      // 39 and 40.
      if (!has(36)) {
        menu->SetFunction(kMeterFunctionFader, 0, false);
      } else if (data[36] != 0) {
        menu->SetFunction(MeterMenuFunctionFromCode(data[36]), index14(39), false);
      }
      menu->SetActive(valid);
    }
    if (auto* eq = dynamic_cast<ShowEQButtonControl*>(GetControl(EQId(d))); eq != nullptr) {
      eq->SetSelectionIndex(has(45) ? data[45] : 0);
      eq->SetBaseAddress(ControlPointAddress(kind, cc::kMeter, n));
      eq->SetOffsetAddress(0, ControlPointAddress(0, 0, 1));
      SubscribeToPageGroup(*eq, group);
      eq->SetActive(valid);
    }
    for (uint16_t id : {PushEncoderId(d), ValueEncoderId(d)}) {
      if (TKControl* encoder = GetControl(id); encoder != nullptr) encoder->SetActive(valid);
    }
  }
}

void TKMeterModuleLogic::OpenChannelEditor(int16_t kind, int16_t channel) {
  // editorKind_ starts at 0, not -1, so the first request to close is not taken for a repeat and
  // still reaches the menu and EQ keys.
  if (kind == editorKind_ && channel == editorChannel_) return;
  // A channel is remembered only for kinds below -1. Closing with (-1, -1) therefore stores -1 for
  // both, the state the next call compares with.
  editorChannel_ = kind < -1 ? channel : -1;
  editorKind_ = kind;
  for (uint32_t p = 0; p < kNumStrips; ++p) {
    if (auto* menu = dynamic_cast<MeterModuleMenuButton*>(GetControl(MenuId(p))); menu != nullptr) {
      menu->OpenMenu(kind, channel);
    }
    if (auto* eq = dynamic_cast<ShowEQButtonControl*>(GetControl(EQId(p))); eq != nullptr) {
      // All EQ keys change colour together, not just the one pressed, to show that the menu keys
      // now belong to the editor. editorKind_ must be set before this loop.
      eq->SetOnColour(editorKind_ != -1 ? 192 : 204);
      eq->RequestUpdate(TKControl::kMainBit);
    }
  }
}

void TKMeterModuleLogic::ButtonEvent(int32_t kind, int32_t amount, IButtonControlSource* source) {
  if (kind != kButtonEventPress || amount != 1 || source == nullptr) return;
  for (uint32_t p = 0; p < kNumStrips; ++p) {
    auto* eq = dynamic_cast<ShowEQButtonControl*>(GetControl(EQId(p)));
    // The cast matters: with several base classes the source part may lie at another address than
    // the key itself, so both sides are compared as source pointers.
    if (eq == nullptr || static_cast<IButtonControlSource*>(eq) != source) continue;
    auto* isolate = dynamic_cast<TKLEDButtonControl*>(GetControl(IsolateId(p)));
    // The isolate LED serves as the record of the strip's channel. Its subscribed address is
    // {kind, Isolate, n}, with the kind in component 0 and the index in component 2, and reading
    // it avoids keeping a second copy that paging could leave behind.
    const ControlPointAddress address = isolate != nullptr ? isolate->GetSubscribedAddress() : ControlPointAddress();
    const int16_t n = address.GetComponent(2);
    const int16_t channelKind = n < 0 ? -1 : address.GetComponent(0);
    // A second press for the channel being edited closes the editor, and so does a press on a
    // strip that may not open one. A press for a different channel switches the editor straight to
    // it.
    if (editorAllowed_[p] == 0 || (channelKind == editorKind_ && n == editorChannel_)) {
      OpenChannelEditor(-1, -1);
    } else {
      OpenChannelEditor(channelKind, n);
    }
    return;
  }
}

TKModuleLogic* MakeTKMeterModuleLogic(const TKModuleLogicContext& context) {
  return NewObject<TKMeterModuleLogic>(context);
}

}  // namespace msgkit
