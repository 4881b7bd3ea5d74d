// TKEditorSelection.cpp — the editor's channel selection: view records, the selection point, applying a side and the configuration's index lookups.
#include "tkd/TKEditorModuleLogic.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/IControlPointValueUpdateGateway.h"
#include "controlpoints/IndexRangeSet.h"
#include "controlpoints/LinearFloatControlPointValueNormalizer.h"
#include "controlpoints/ListAddressSet.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/OutOfMemory.h"
#include "tkd/TKEditorControls.h"
#include "tkd/TKEditorModuleLogicInternal.h"
#include "tkd/TKEncoderControl.h"

#include <algorithm>
#include <vector>

namespace msgkit {

namespace {

namespace cc = component;

constexpr uint8_t kModuleDataViewRecord = 2;
constexpr uint32_t kViewRecordMinBytes = 7;
constexpr uint32_t kViewRecordMeterBytes = 14;
constexpr uint32_t kViewRecordStereoByte = 14;
constexpr int32_t kKeepChannel = 0x3FFF;
constexpr int32_t kAuxTypePanned = 2;
constexpr int32_t kBothSideKeysBit = 4;

// A kind byte carries the kind code + 128; 127 (-1) keeps the kind.
int16_t KindCode(uint8_t byte) { return static_cast<int16_t>(int32_t{byte & 0x7F} - 128); }

// A channel index as a 7-bit pair, low bits first; 0x3FFF (-1) keeps the channel.
int16_t ChannelField(const uint8_t* pair) {
  const int32_t value = (pair[0] & 0x7F) | ((pair[1] & 0x7F) << 7);
  return value == kKeepChannel ? int16_t{-1} : static_cast<int16_t>(value);
}

using editor_internal::ChannelOf;
using editor_internal::KindOf;

// The non-negative indices of `set`, ascending and each once, whatever order its ranges have.
std::vector<int16_t> AscendingIndices(const IndexRangeSet& set) {
  std::vector<bool> listed(32768, false);
  for (uint32_t r = 0; r < set.GetNumRanges(); ++r) {
    const IndexRange& range = set.GetRanges()[r];
    for (int32_t v = std::max<int32_t>(range.GetFirst(), 0); v <= range.GetLast(); ++v) listed[size_t(v)] = true;
  }
  std::vector<int16_t> out;
  for (int32_t v = 0; v < 32768; ++v) {
    if (listed[size_t(v)]) out.push_back(static_cast<int16_t>(v));
  }
  return out;
}

// Holds a batch open on a gateway (none: nothing) for its lifetime.
class GatewayBatch {
 public:
  explicit GatewayBatch(IControlPointValueUpdateGateway* gateway) : gateway_(gateway) {
    if (gateway_ != nullptr) gateway_->BeginBatch();
  }
  ~GatewayBatch() {
    if (gateway_ != nullptr) (void)gateway_->EndBatch();  // a failed flush is logged by the chain
  }
  GatewayBatch(const GatewayBatch&) = delete;
  GatewayBatch& operator=(const GatewayBatch&) = delete;

 private:
  IControlPointValueUpdateGateway* gateway_;
};

// The largest channel index `config` lists for `kind`; -1 without configuration or listing.
int16_t LargestIndex(const Config* config, int16_t kind) {
  const IndexRangeSet* set = config != nullptr ? config->GetSingleMappingPointer(ControlPointAddress(kind)) : nullptr;
  if (set == nullptr) return -1;
  int32_t largest = -1;
  for (uint32_t r = 0; r < set->GetNumRanges(); ++r) largest = std::max<int32_t>(largest, set->GetRanges()[r].GetLast());
  return static_cast<int16_t>(largest);
}

}  // namespace

void TKEditorModuleLogic::SelectionPoint::RefreshDisplay() {
  if (publishing_) return;  // our own value, not a choice from another client
  const ControlPointValue& value = GetRawValue();
  if (value.GetType() != kValueTypeInt32) return;
  delivered_ = true;  // the mixer holds it: nothing to send back
  lastDelivered_ = value.GetInt32();
  owner_->SelectionValueArrived(lastDelivered_);
}

void TKEditorModuleLogic::SelectionPoint::Publish(int32_t value) {
  if (delivered_ && lastDelivered_ == value) return;
  IControlPointValueUpdateGateway* gateway = GetGatewayInUse();
  publishing_ = true;
  const ControlPointValue& known = GetRawValue();
  if (known.GetType() == kValueTypeInt32 && known.GetInt32() == value) {
    (void)SendCurrentValue(0);  // kept but never delivered: send it again
  } else {
    SetRawValue(ControlPointValue(value), kSendFlagNoRepeat);
  }
  publishing_ = false;
  // A value written while the mixer is away is lost there: it counts as sent only once a
  // connected gateway took it, so the next apply (the configuration follows a connect)
  // sends it again.
  delivered_ = gateway != nullptr && gateway->IsConnected() && GetSubscribedAddress() != ControlPointAddress();
  lastDelivered_ = value;
}

void TKEditorModuleLogic::SelectionPoint::GatewayConnectionChanged() {
  SingleAddressSubscriber::GatewayConnectionChanged();
  const ControlPointValue& value = GetRawValue();
  if (!delivered_ && value.GetType() == kValueTypeInt32) Publish(value.GetInt32());
}

void TKEditorModuleLogic::HandleModuleData(uint8_t type, const uint8_t* data, uint32_t length) {
  if (type == kModuleDataViewRecord) {
    ApplyViewRecord(data, data != nullptr ? length : 0);
    return;
  }
  HandleCommonModuleData(type, data, length);
}

void TKEditorModuleLogic::ApplyViewRecord(const uint8_t* data, uint32_t length) {
  if (data != nullptr && length < kViewRecordMinBytes) return;
  SetClipboardView(-1);
  int16_t kinds[2] = {cc::kInput, cc::kOutput};
  int16_t channels[2] = {0, 0};
  uint8_t editor = 0;
  if (data != nullptr) {
    for (int32_t side = 0; side < 2; ++side) {
      kinds[side] = KindCode(data[1 + 3 * side]);
      channels[side] = ChannelField(data + 2 + 3 * side);
    }
    if (length > kViewRecordMinBytes) editor = data[7] & 0x7F;
  }
  selection_.SetBaseAddress(ControlPointAddress(cc::kMinimum, cc::kMaximum, editor));
  // The link first: unlinking gives the sides back the views saved when they were
  // linked, which must not overwrite the sides this record names. Absent: off. Values
  // other than 0 and 1 keep the link; applying re-sorts a linked pair.
  const uint8_t stereo = data != nullptr && length > kViewRecordStereoByte ? data[kViewRecordStereoByte] : 0;
  if (stereo == 0) SetStereoLink(false);
  if (stereo == 1) SetStereoLink(true);
  selectionChanged_ = true;
  for (int32_t side = 0; side < 2; ++side) {
    int16_t kind = kinds[side];
    if (kind == -1) kind = KindOf(sideViews_[side].GetPage());
    if (kind != -1) sideViews_[side].SelectKind(kind, channels[side]);  // a side never shown keeps nothing
  }
  ApplySelection(true);
  UpdateStereoPairButtons();
  if (data != nullptr && length >= kViewRecordMeterBytes) {
    SetMeterSource(editor::kViewMeter0, KindCode(data[8]), ChannelField(data + 9));
    SetMeterSource(editor::kViewMeter1, KindCode(data[11]), ChannelField(data + 12));
  } else {
    SetMeterSource(editor::kViewMeter0, cc::kMinimum, -1);
    SetMeterSource(editor::kViewMeter1, cc::kMinimum, -1);
  }
}

void TKEditorModuleLogic::SelectionValueArrived(int32_t value) {
  sideViews_[currentSide_].SelectKind(static_cast<int16_t>(value >> 16), static_cast<int16_t>(value & 0xFFFF));
  selectionChanged_ = true;
  ApplySelection(true);
}

void TKEditorModuleLogic::ApplySelection(bool repeat) {
  SetApplyDeadline(kNoDeadline);
  // Every control moves its subscription: the mixer gets them as one batch.
  GatewayBatch batch(GetValueGateway());
  if (IsSide1Locked() && !stereoLink_ && repeat) {
    // A locked side 1 keeps editing what it shows: the choice is taken back.
    sideViews_[1].PageChanged(mainView_.GetPage());
    UpdateKindButtons();
    UpdateClipboardButtons();
    RefreshCrosspointStrips();
    return;
  }
  if (stereoLink_) SortStereoPair();
  mainView_.PageChanged(sideViews_[currentSide_].GetPage());
  for (int32_t side = 0; side < 2; ++side) {
    committedViews_[side].PageChanged(sideViews_[side].GetPage());
    if (TKControl* label = GetControl(static_cast<uint16_t>(editor::kStripLabel0 + side)); label != nullptr) {
      label->RequestUpdate(TKControl::kAllBits);
    }
  }
  const PageIndexOffsets& page = mainView_.GetPage();
  eqFilters_[3].SetFilterAddress(ControlPointAddress(KindOf(page), cc::kDynamics, cc::kType));
  for (EQPageController& filter : eqFilters_) filter.PageChanged(page);
  if (KindOf(page) != -1) selection_.Publish(GetSelectionValue());  // nothing chosen yet: nothing to say
  UpdateKindButtons();
  UpdateClipboardButtons();
  RefreshCrosspointStrips();
}

bool TKEditorModuleLogic::IsSide1Locked() const {
  return currentSide_ == 1 && GetControl(editor::kSide1Lock) != nullptr && GetControlBoolValue(editor::kSide1Lock);
}

void TKEditorModuleLogic::StepChannel(int32_t steps) {
  ChannelViewController& view = sideViews_[currentSide_];
  const PageIndexOffsets& page = view.GetPage();
  const IIndexLookup* lookup = GetIndexLookup(KindOf(page));
  if (lookup == nullptr || lookup->GetCount() == 0) return;
  if (!stereoLink_ && IsSide1Locked()) return;
  int64_t delta = steps;
  if (stereoLink_ && (steps == 1 || steps == -1)) delta *= 2;  // a detent moves to the next pair
  const int64_t count = lookup->GetCount();
  int64_t position = lookup->GetPosition(ChannelOf(page));
  if (position < 0) position = delta < 0 ? count : -1;  // unknown: start from the far end
  position = std::clamp<int64_t>(position + delta, 0, count - 1);
  const int32_t channel = lookup->GetChannelIndex(static_cast<int32_t>(position));
  if (channel < 0) return;
  view.PageChanged(PageIndexOffsets(page.Primary(), static_cast<int16_t>(channel + 1), page.component[2]));
  if (stereoLink_) SortStereoPair();
  selectionChanged_ = true;
  // Fast turning applies once, after the encoder rests.
  SetApplyDeadline(TKControlClockMicros() + editor::kStepApplyDelayMicros);
}

int16_t TKEditorModuleLogic::GetKindOfButton(uint16_t controlId) {
  switch (controlId) {
    case 0x1402: return cc::kInput;
    case 0x1404: return cc::kAux;
    case 0x1406: return cc::kBus;
    case 0x1408: return cc::kOutput;
    case 0x140A: return cc::kVGroup;
    case 0x140B: return cc::kSystem;
    default: return -1;
  }
}

void TKEditorModuleLogic::SelectKindButton(int16_t kind) {
  const IIndexLookup* lookup = GetIndexLookup(kind);
  if (lookup == nullptr || lookup->GetCount() == 0) return;
  selectionChanged_ = true;
  sideViews_[currentSide_].SelectKind(kind, -1);
  ApplySelection(true);
}

void TKEditorModuleLogic::UpdateKindButtons() {
  const int16_t shown = KindOf(sideViews_[currentSide_].GetPage());
  auto show = [this](uint16_t id, bool on) {
    auto* key = dynamic_cast<TKSingleControl*>(GetControl(id));
    if (key == nullptr) return;
    key->SetNormalizedValue(ControlPointValue(on), kSendFlagStoreOnly);
    key->RequestUpdate(TKControl::kAllBits);
  };
  for (uint16_t id = editor::kFirstKindKey; id <= editor::kLastKindKey; ++id) {
    // The odd ids are the view-mode keys, which the crosspoint strips light.
    const int16_t kind = GetKindOfButton(id);
    if (kind != -1) show(id, kind == shown);
  }
  // The side keys light the current side; while linked their colours are the pair's.
  show(editor::kSide0Key, currentSide_ == 0);
  show(editor::kSide1Key, currentSide_ == 1);
  if (!stereoLink_) {
    if (auto* side1 = dynamic_cast<TKButtonControl*>(GetControl(editor::kSide1Key)); side1 != nullptr) {
      side1->SetOnColour(SideKeyOnColour(1));
    }
  }
}

uint8_t TKEditorModuleLogic::SideKeyOnColour(int32_t side) const {
  const bool locked = side == 1 && GetControl(editor::kSide1Lock) != nullptr && GetControlBoolValue(editor::kSide1Lock);
  return locked ? 0xFF : editor::kStereoBright;
}

void TKEditorModuleLogic::SortStereoPair() {
  const PageIndexOffsets page = sideViews_[currentSide_].GetPage();
  const int16_t channel = ChannelOf(page);
  const IIndexLookup* lookup = GetIndexLookup(KindOf(page));
  const int32_t partner = lookup != nullptr ? GetPartnerChannel(*lookup, channel) : -1;
  PageIndexOffsets other = page;
  if (partner >= 0) other.component[1] = static_cast<int16_t>(partner + 1);
  const bool ownIsLower = partner < 0 || channel <= partner;
  sideViews_[0].PageChanged(ownIsLower ? page : other);
  sideViews_[1].PageChanged(ownIsLower ? other : page);
}

void TKEditorModuleLogic::SetStereoLink(bool on) {
  if (on == stereoLink_) return;
  ApplySelection(true);
  stereoLink_ = on;
  for (int32_t side = 0; side < 2; ++side) {
    if (on) {
      savedViews_[side].PageChanged(committedViews_[side].GetPage());
    } else {
      sideViews_[side].PageChanged(savedViews_[side].GetPage());
    }
  }
  selectionChanged_ = true;
  ApplySelection(false);
}

void TKEditorModuleLogic::SideKeyEvent(int32_t side, bool pressed) {
  const int32_t bit = 1 << side;
  if (pressed) {
    sideKeyMask_ |= bit;
    if ((sideKeyMask_ & 3) == 3) {
      SetStereoLink(!stereoLink_);
      sideKeyMask_ |= kBothSideKeysBit;
    }
    return;
  }
  // Letting go of a pair of held keys only toggled the link: the side stays.
  if ((sideKeyMask_ & kBothSideKeysBit) == 0 && side != currentSide_) {
    selectionChanged_ = true;
    currentSide_ = side;
    UpdateKindButtons();
    ApplySelection(false);
  }
  sideKeyMask_ &= ~bit;
  if (sideKeyMask_ == kBothSideKeysBit) sideKeyMask_ = 0;
  UpdateStereoPairButtons();
}

int32_t TKEditorModuleLogic::GetSelectionValue() const {
  const PageIndexOffsets& page = mainView_.GetPage();
  const uint32_t kind = static_cast<uint16_t>(KindOf(page));
  const uint32_t channel = static_cast<uint16_t>(ChannelOf(page));
  return static_cast<int32_t>((kind << 16) | channel);
}

void TKEditorModuleLogic::SetMeterSource(uint16_t controlId, int16_t kind, int16_t channel) {
  auto* meter = dynamic_cast<TKSingleControl*>(GetControl(controlId));
  if (meter == nullptr) return;
  ControlPointAddress address = meter->GetBaseAddress();
  if (kind == cc::kMinimum) {
    address[0] = -1;  // off: -1 is no name code, so nothing is subscribed
  } else if (kind < -1) {
    address[0] = kind;
  }
  address[1] = cc::kMeter;
  if (channel >= 0) address[2] = channel;
  meter->SetBaseAddress(address);
  meter->SetActive(address[0] >= cc::kMaximum && address[0] <= -2);
}

void TKEditorModuleLogic::MixerConfigurationChanged() {
  TKModuleLogic::MixerConfigurationChanged();
  config_.ReleaseItem();
  if (const MessageRef message = GetMixerConfiguration(); message) {
    ConfigRef config(NewObject<Config>());
    if (!config) {
      MSGKIT_WARN_OUT_OF_MEMORY;
    } else if (config->RestoreFromMessage(*message) == 0) {
      config_ = config;
    }
  }
  const Config* config = config_.GetItem();
  BuildIndexLookup(config, cc::kInput, false);
  BuildIndexLookup(config, cc::kAux, false);
  BuildIndexLookup(config, cc::kOutput, false);
  BuildIndexLookup(config, cc::kBus, true);
  BuildIndexLookup(config, cc::kVGroup, true);
  BuildIndexLookup(config, cc::kSystem, true);
  if (auto* vgroups = dynamic_cast<VGroupLCDButton*>(GetControl(editor::kVGroupKey)); vgroups != nullptr) {
    vgroups->SetHighestVGroupIndex(LargestIndex(config, cc::kVGroup));
  }
  if (auto* encoder = dynamic_cast<TKEncoderControl*>(GetControl(editor::kBusAssignEncoder)); encoder != nullptr) {
    ControlPointValueNormalizerRef range(NewObject<LinearFloatControlPointValueNormalizer>(
        ControlPointValue(int32_t{0}), ControlPointValue(int32_t{LargestIndex(config, cc::kBus)}), 0.0f, 1.0f));
    if (!range) MSGKIT_WARN_OUT_OF_MEMORY;
    encoder->SetNormalizer(range);
  }
  // Without a configuration nothing can be edited: every control goes dark. The view
  // meters stay dark while no record points them at a channel.
  const bool present = config != nullptr;
  ForEachControl([present](TKControl& control) { control.SetActive(present); });
  for (const uint16_t meter : {editor::kViewMeter0, editor::kViewMeter1}) {
    if (auto* single = dynamic_cast<TKSingleControl*>(GetControl(meter)); single != nullptr) {
      const int16_t kind = single->GetBaseAddress().GetComponent(0);
      single->SetActive(present && kind >= cc::kMaximum && kind <= -2);
    }
  }
  for (EQPageController& filter : eqFilters_) filter.SetConfig(config_);
  busAssignFilter_.SetConfig(config_);
  ApplySelection(true);
  for (EQPageController& filter : eqFilters_) filter.NotifyPageSubscriber(nullptr);
  busAssignFilter_.NotifyPageSubscriber(nullptr);
  UpdateClipboardButtons();
}

int32_t TKEditorModuleLogic::LookupSlot(int16_t kind) {
  switch (kind) {
    case cc::kInput: return 0;
    case cc::kAux: return 1;
    case cc::kOutput: return 2;
    case cc::kBus: return 3;
    case cc::kVGroup: return 4;
    case cc::kSystem: return 5;
    default: return -1;
  }
}

const IIndexLookup* TKEditorModuleLogic::GetIndexLookup(int16_t kind) const {
  const int32_t slot = LookupSlot(kind);
  return slot >= 0 ? lookups_[slot].get() : nullptr;
}

void TKEditorModuleLogic::BuildIndexLookup(const Config* config, int16_t kind, bool trivial) {
  const int32_t slot = LookupSlot(kind);
  if (slot < 0) return;
  std::unique_ptr<IIndexLookup>& lookup = lookups_[slot];
  const IndexRangeSet* set = config != nullptr ? config->GetSingleMappingPointer(ControlPointAddress(kind)) : nullptr;
  if (set == nullptr) {
    lookup.reset();
    return;
  }
  const std::vector<int16_t> indices = AscendingIndices(*set);
  if (trivial) {
    auto* counted = dynamic_cast<TrivialIndexLookup*>(lookup.get());
    if (counted == nullptr) {
      counted = NewObject<TrivialIndexLookup>();
      lookup.reset(counted);
      if (counted == nullptr) {
        MSGKIT_WARN_OUT_OF_MEMORY;
        return;
      }
    }
    counted->SetCount(static_cast<uint32_t>(indices.size()));
    return;
  }
  auto* map = dynamic_cast<MapIndexLookup*>(lookup.get());
  if (map == nullptr) {
    map = kind == cc::kAux ? NewObject<PanMapIndexLookup>() : NewObject<MapIndexLookup>();
    lookup.reset(map);
    if (map == nullptr) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return;
    }
  }
  map->Clear();
  for (size_t position = 0; position < indices.size(); ++position) {
    if (map->AddMapping(static_cast<int32_t>(position), indices[position]) != 0) {
      lookup.reset();  // logged by the table; the kind goes without a lookup
      return;
    }
  }
  auto* panned = dynamic_cast<PanMapIndexLookup*>(map);
  const DoubleValueRangeMappingRef types =
      panned != nullptr ? config->GetValueRangeMapping(ControlPointAddress(cc::kAux, cc::kType)) : DoubleValueRangeMappingRef();
  if (!types) return;
  DoubleValueRangeMapping::Iterator it = types->MakeIterator();
  const IndexRangeSet* auxes;
  MessageRef* description;
  while (it.GetNextKeyAndValue(auxes, description) == 0) {
    if (!*description || (*description)->what != kAuxTypePanned) continue;
    for (const int16_t aux : AscendingIndices(*auxes)) {
      if (panned->AddPanned(aux) != 0) {
        lookup.reset();  // logged by the table
        return;
      }
    }
  }
}

void TKEditorModuleLogic::LiveStateChanged() {
  TKModuleLogic::LiveStateChanged();
  if (IsLive() && KindOf(mainView_.GetPage()) != -1) selection_.Publish(GetSelectionValue());
}

void TKEditorModuleLogic::BeginInputBatch() {
  if (GetControlChangeModifiersProvider() == nullptr) SetControlChangeModifiersProvider(this);
  TKModuleLogic::BeginInputBatch();
}

void TKEditorModuleLogic::EndInputBatch() {
  TKModuleLogic::EndInputBatch();
  if (GetControlChangeModifiersProvider() == this) SetControlChangeModifiersProvider(nullptr);
}

int32_t TKEditorModuleLogic::AddLinkedAddresses(const SingleAddressSubscriber& subscriber,
                                                ListAddressSet& addresses) const {
  if (!stereoLink_) return -1;
  const ControlPointAddress own = subscriber.ComputeEffectiveAddress(true);
  const uint32_t at = own.GetNamePrefixLength();
  if (own.GetComponent(0) == 0 || at >= ControlPointAddress::kNumComponents) return -1;
  if (addresses.GetAddresses().AppendItem(own) != 0) return -1;  // logged by the queue
  const IIndexLookup* lookup = GetIndexLookup(KindOf(mainView_.GetPage()));
  const int32_t partner = lookup != nullptr ? GetPartnerChannel(*lookup, own.GetComponent(at)) : -1;
  if (partner < 0) return 0;
  ControlPointAddress linked = own;
  linked.SetComponent(at, static_cast<int16_t>(partner));
  (void)addresses.GetAddresses().AppendItem(linked);  // logged by the queue; the own change still goes
  return 0;
}

void TKEditorModuleLogic::SetApplyDeadline(uint64_t micros) {
  if (micros == applyDeadlineMicros_) return;
  applyDeadlineMicros_ = micros;
  MarkPulseTimeStale();
}

uint64_t TKEditorModuleLogic::NextPulseTime(uint64_t nowMicros, uint64_t previousResultMicros) {
  return std::min({TKModuleLogic::NextPulseTime(nowMicros, previousResultMicros), applyDeadlineMicros_,
                   clipboardFlashMicros_[0], clipboardFlashMicros_[1]});
}

void TKEditorModuleLogic::OnPulse(uint64_t nowMicros, uint64_t scheduledMicros) {
  TKModuleLogic::OnPulse(nowMicros, scheduledMicros);
  if (TKControlClockMicros() >= applyDeadlineMicros_) ApplySelection(true);
  ClipboardFlashPulse();
}

}  // namespace msgkit
