// TKTransporterModuleLogic.cpp — the transport module's controls, the frame's type-2 and type-48 data, and the choice of the followed player.
#include "tkd/TKTransporterModuleLogic.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/Config.h"
#include "controlpoints/IControlPointValueUpdateGateway.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "support/SysexValueHelpers.h"
#include "tkd/TKEncoderControl.h"
#include "tkd/TKFaderControl.h"
#include "tkd/TKLCDButtonLinePolicy.h"
#include "tkd/TKPageGroup.h"
#include "tkd/TKTransporterControls.h"

#include <cstring>

namespace msgkit {

namespace {

constexpr uint32_t kTransportRecordBytes = 24;
constexpr uint32_t kTransportFaderBytes = 33;
constexpr uint32_t kTransportRangedFaderBytes = 44;
constexpr uint32_t kTransportSettingsBytes = 48;
constexpr uint8_t kTransportLastRecall = 124;
constexpr uint8_t kTransportSettings = 125;
constexpr uint8_t kTransportRangedFader = 126;
constexpr uint8_t kTransportFader = 127;
constexpr uint16_t kTransportNoCue = 0x3FFF;
constexpr uint32_t kRecallNameChars = 18;
constexpr uint32_t kTransportLabelChars = 6;

const ControlPointAddress kDefaultFaderAddress(component::kSystem, component::kTrim);
const ControlPointAddress kDefaultLabelAddress(component::kSystem, component::kMute);

void ReadTransportSettings(const uint8_t* r, TransportConfiguration& out) {
  out.settingsUsed = true;
  out.playerOffset = r[1];
  out.pageGroup = r[2];
  out.stopAll = r[3] != 0;
  ControlPointAddress label;
  ReadControlPointAddress(label, r + 4);
  out.labelAddressZero = label.GetComponent(0) == 0;
  if (!out.labelAddressZero) {
    out.labelAddress = label;
    ReadControlPointAddress(out.secondLabelAddress, r + 20);
    out.labelColourA = static_cast<uint8_t>((r[37] << 4) | (r[36] & 0x0F));
    out.labelColourB = static_cast<uint8_t>((r[39] << 4) | (r[38] & 0x0F));
    out.labelFlag = r[40] != 0;
    out.labelText = String(reinterpret_cast<const char*>(r + 41), kTransportLabelChars);
  }
  out.showEntryNumbers = r[47] != 0;
}

}  // namespace

uint8_t RecallColour(uint8_t a, uint8_t b) {
  if (a >= 16 && b >= 16) return 0xCC;
  const uint8_t low = a < 16 ? a : b;
  const uint8_t high = b < 16 ? b : low;
  return static_cast<uint8_t>((high << 4) | low);
}

void ParseTransportData(const uint8_t* data, uint32_t length, TransportConfiguration& out,
                        void (*recall)(const RecallRecord& record, void* cookie), void* cookie) {
  out = TransportConfiguration();
  out.labelAddress = kDefaultLabelAddress;
  if (data == nullptr || length == 0) return;
  out.faderGroup = data[0];
  uint32_t at = 1;
  while (length - at >= kTransportRecordBytes) {
    const uint8_t* r = data + at;
    const uint32_t left = length - at;
    const uint8_t type = r[0];
    if (type <= kTransportLastRecall) {
      RecallRecord record;
      record.key = type;
      record.number = static_cast<uint16_t>((r[1] & 0x7F) | ((r[2] & 0x7F) << 7));
      record.kind = r[3];
      record.litColour = RecallColour(r[4], r[5]);
      record.name = String(reinterpret_cast<const char*>(r + 6), kRecallNameChars);
      if (recall != nullptr) recall(record, cookie);
      at += kTransportRecordBytes;
    } else if (type == kTransportFader || type == kTransportRangedFader) {
      const uint32_t size = type == kTransportFader ? kTransportFaderBytes : kTransportRangedFaderBytes;
      if (left < size) break;
      out.faderFound = true;
      ReadControlPointAddress(out.faderAddress, r + 1);
      ReadControlPointAddress(out.partnerAddress, r + 17);
      out.hasRange = type == kTransportRangedFader && r[33] != 0;
      out.rangeLow = out.hasRange ? SevenBitBytesToValue(r + 34, 5) : 0;
      out.rangeHigh = out.hasRange ? SevenBitBytesToValue(r + 39, 5) : 0;
      at += size;
    } else if (type == kTransportSettings) {
      out.settingsFound = true;
      if (left >= kTransportSettingsBytes) ReadTransportSettings(r, out);
      break;
    } else {
      break;  // no such record: what follows cannot be framed
    }
  }
}

TKTransporterModuleLogic::TKTransporterModuleLogic(const TKModuleLogicContext& context) : TKModuleLogic(context) {
  CreateControls();
  TransportConfiguration defaults;
  defaults.faderFound = true;
  defaults.faderAddress = kDefaultFaderAddress;
  defaults.labelAddress = kDefaultLabelAddress;
  defaults.faderGroup = 0;
  ConfigureFaderStrip(defaults);
  RefreshTransportButtons();
}

TKTransporterModuleLogic::~TKTransporterModuleLogic() { SetPageSource(nullptr); }

IControlPointValueUpdateGateway* TKTransporterModuleLogic::Gateway() const {
  return GetValueGateway() != nullptr ? GetValueGateway() : GetDefaultControlPointValueUpdateGateway();
}

void TKTransporterModuleLogic::CreateControls() {
  using namespace transport;
  IControlPointValueUpdateGateway* gateway = Gateway();
  for (int32_t column = 0; column < kNumColumns; ++column) {
    TKLEDButtonControl* columnSwitch = CreateLEDButton(ColumnSwitchId(column));
    if (columnSwitch != nullptr) columnSwitch->SetActive(true);
    for (int32_t row = 0; row < 4; ++row) {
      const int32_t key = column * 4 + row;
      auto* update = static_cast<UpdateEnableLEDButton*>(
          AddControl(TKControlRef(NewObject<UpdateEnableLEDButton>(this, UpdateKeyId(key), columnSwitch))));
      if (update != nullptr) update->AddTarget(this);
    }
  }
  for (int32_t key = 0; key < kNumRecallKeys; ++key) {
    TKControl* recall = AddControl(TKControlRef(NewObject<RecallCueLCDButton>(this, RecallKeyId(key), gateway)));
    if (recall != nullptr) static_cast<RecallCueLCDButton*>(recall)->AddTarget(this);
  }
  if (TKLEDButtonControl* mute = CreateLEDButton(kSystemMute); mute != nullptr) {
    mute->SetSubscribedAddress(ControlPointAddress(component::kSystem, component::kMute));
    mute->SetOnColour(255);
    mute->SetActive(true);
  }
  if (TKLEDButtonControl* mute = CreateLEDButton(kSystemAuxMute); mute != nullptr) {
    mute->SetSubscribedAddress(ControlPointAddress(component::kSystem, component::kAux, component::kMute));
    mute->SetOnColour(255);
    mute->SetActive(true);
  }
  if (TKControl* lock = AddControl(TKControlRef(NewObject<LockConsoleButton>(this, kLock, gateway))); lock != nullptr) {
    lock->SetActive(true);
  }
  CreateBrightnessButton(kBrighter, 1);
  CreateBrightnessButton(kDarker, -1);
  if (TKLEDButtonControl* log = CreateLEDButton(kLog); log != nullptr) {
    log->SetActive(true);
    log->SetNoLocalAction(true);
    log->AddTarget(this);
  }
  (void)CreateLEDButton(0xE06);
  (void)CreateLEDButton(0xE07);
  if (TKLEDButtonControl* track = CreateLEDButton(kTrackFromTop); track != nullptr) {
    track->SetOnColour(3);
    track->AddTarget(this);
  }
  if (TKLEDButtonControl* mode = CreateLEDButton(kTransportMode); mode != nullptr) {
    mode->AddTarget(this);
    SetButtonValue(kTransportMode, true);
  }
  if (TKLEDButtonControl* browse = CreateLEDButton(kBrowseMode, 15); browse != nullptr) {
    browse->SetOnColour(0xFF);
    browse->SetNoLocalAction(true);
    browse->AddTarget(this);
  }
  if (TKLCDButtonControl* label = CreateLCDButton(kFaderLabel); label != nullptr) {
    TKLCDButtonLinePolicyRef line0(NewObject<TKLabelLinePolicy>(gateway, 0u, 0u));
    TKLCDButtonLinePolicyRef line1(NewObject<TKMuteLabelLinePolicy>(gateway, false, 6u, 0u));
    if (!line0 || !line1) MSGKIT_WARN_OUT_OF_MEMORY;
    if (line0) label->SetLinePolicy(0, line0);
    if (line1) label->SetLinePolicy(1, line1);
  }
  (void)CreateLEDButton(0xE12);
  (void)CreateFader(kFader);
  (void)AddControl(TKControlRef(NewObject<TimeCodeTextDisplayControl>(this, kActiveDisplay, gateway, 32u, 0)));
  (void)AddControl(TKControlRef(NewObject<TimeCodeTextDisplayControl>(this, kStandbyDisplay, gateway, 32u, 0)));
  CreateTransportButton(kStop, 3, 3, 3);
  CreateTransportButton(kTop, 0, 15, 5);
  CreateTransportButton(kPrevious, 0, 15, 6);
  CreateTransportButton(kNext, 0, 15, 4);
  CreateTransportButton(kGo, 12, 12, 1);
  if (auto* go = dynamic_cast<TKLCDButtonControl*>(GetControl(kGo)); go != nullptr) {
    Ref<TKStringLinePolicy> line(NewObject<TKStringLinePolicy>(String()));
    if (!line) {
      MSGKIT_WARN_OUT_OF_MEMORY;
    } else {
      line->SetAlignment(kLineAlignCentre);
      go->SetLinePolicy(1, TKLCDButtonLinePolicyRef(line.GetItem()));
    }
  }
  if (TKEncoderControl* encoder = CreateEncoder(kEncoder, 4, 1); encoder != nullptr) {
    encoder->SetActive(true);
    encoder->AddTarget(this);
  }
}

void TKTransporterModuleLogic::CreateBrightnessButton(uint16_t id, int32_t step) {
  TKControl* button = AddControl(TKControlRef(NewObject<BrightnessButton>(this, id, Gateway(), step)));
  if (button != nullptr) button->SetActive(true);
}

void TKTransporterModuleLogic::CreateTransportButton(uint16_t id, uint8_t unlitNibble, uint8_t litNibble,
                                                     int32_t lineSet) {
  auto* button = static_cast<TransportButton*>(AddControl(TKControlRef(NewObject<TransportButton>(this, id, Gateway()))));
  if (button == nullptr) return;
  button->SetOffColour(static_cast<uint8_t>(unlitNibble | unlitNibble << 4));
  button->SetOnColour(static_cast<uint8_t>(litNibble | litNibble << 4));
  button->SetDefaultPicture(lineSet);
  button->AddTarget(this);
}

void TKTransporterModuleLogic::HandleModuleData(uint8_t type, const uint8_t* data, uint32_t length) {
  switch (type) {
    case 2: ConfigureTransport(data, length); break;
    case 48: SetUpdateSwitches(data, length); break;
    default: HandleCommonModuleData(type, data, length); break;
  }
}

bool TKTransporterModuleLogic::IsInputAllowed(uint16_t controlId) const {
  return controlId == transport::kLock || TKModuleLogic::IsInputAllowed(controlId);
}

void TKTransporterModuleLogic::MixerConfigurationChanged() {
  TKModuleLogic::MixerConfigurationChanged();
  UpdatePlayer();
}

void TKTransporterModuleLogic::ButtonEvent(int32_t kind, int32_t amount, IButtonControlSource* source) {
  const auto* control = dynamic_cast<TKControl*>(source);
  if (control == nullptr || followedPlayer_ < 0) return;
  const auto player = static_cast<uint16_t>(followedPlayer_);
  const uint16_t id = control->GetControlId();
  // A failed send is logged by the gateway.
  if (kind == kButtonEventTurn) {
    if (id == transport::kEncoder) (void)SendPlayerMove(player, amount);
    return;
  }
  if (kind != kButtonEventPress || amount <= 0) return;
  switch (id) {
    case transport::kStop: (void)SendPlayerStop(stopAll_ ? kNoPlayer : player); break;
    case transport::kTop: (void)SendPlayerMove(player, -1000000); break;
    case transport::kPrevious: (void)SendPlayerMove(player, -1); break;
    case transport::kNext: (void)SendPlayerMove(player, 1); break;
    case transport::kGo: (void)SendPlayerGo(player); break;
    default: break;
  }
}

void TKTransporterModuleLogic::PageChanged(int16_t index0, int16_t index1, int16_t empty) {
  (void)index1;
  page_ = empty != 0 ? int16_t{-1} : index0;
  UpdatePlayer();
}

void TKTransporterModuleLogic::ApplyRecallRecord(const RecallRecord& record) {
  if (record.key >= transport::kNumRecallKeys) return;
  auto* recall = dynamic_cast<RecallCueLCDButton*>(GetControl(transport::RecallKeyId(record.key)));
  if (recall != nullptr) {
    recall->SetCue(record.number, record.kind == 1);
    recall->RequestUpdate(TKControl::kAllBits);
    recall->SetActive(record.kind < 2);
    recall->SetOnColour(record.litColour);
    recall->SetName(record.name);
    recall->RequestUpdate(TKControl::kAllBits);
  }
  (void)SetControlEnabled(transport::UpdateKeyId(record.key), record.number < kTransportNoCue);
}

void TKTransporterModuleLogic::ConfigureTransport(const uint8_t* data, uint32_t length) {
  TransportConfiguration config;
  ParseTransportData(
      data, length, config,
      [](const RecallRecord& record, void* self) { static_cast<TKTransporterModuleLogic*>(self)->ApplyRecallRecord(record); },
      this);
  if (config.settingsUsed) {
    playerOffset_ = config.playerOffset;
    stopAll_ = config.stopAll;
  }
  showEntryNumbers_ = config.showEntryNumbers;
  pageGroup_ = config.pageGroup;
  if (config.faderFound) {
    ConfigureFaderStrip(config);
    if (auto* label = dynamic_cast<TKLCDButtonControl*>(GetControl(transport::kFaderLabel)); label != nullptr) {
      label->SetNoLocalAction(config.settingsUsed && config.labelAddressZero);
    }
  }
  SubscribeToPageGroup(*this, pageGroup_);
  dirty_ = false;
  RefreshDisplays();
  RefreshTransportButtons();
}

void TKTransporterModuleLogic::SetFollowedCueList(int32_t cueListId) {
  followedCueList_ = cueListId;
  RefreshTransportButtons();
}

void TKTransporterModuleLogic::RefreshTransportButtons() {
  for (uint16_t id : {transport::kStop, transport::kTop, transport::kPrevious, transport::kNext, transport::kGo}) {
    auto* button = dynamic_cast<TKButtonControl*>(GetControl(id));
    if (button == nullptr) continue;
    const bool lit = (id == transport::kStop && stopAll_) || followedCueList_ >= 0;
    const bool enabled = id == transport::kStop;
    button->SetActive(lit);
    button->SetRawValue(ControlPointValue(lit && enabled), kSendFlagStoreOnly);
    button->RequestUpdate(TKControl::kMainBit);
  }
}

void TKTransporterModuleLogic::SetUpdateSwitches(const uint8_t* data, uint32_t length) {
  if (data == nullptr || length < 4) return;
  for (int32_t column = 0; column < transport::kNumColumns; ++column) {
    if (data[column] > 1) continue;
    auto* columnSwitch = dynamic_cast<TKButtonControl*>(GetControl(transport::ColumnSwitchId(column)));
    if (columnSwitch == nullptr) continue;
    columnSwitch->SetRawValue(ControlPointValue(data[column] == 1), kSendFlagStoreOnly);
    columnSwitch->RequestUpdate(TKControl::kMainBit);
    columnSwitch->NotifyTargets(kButtonEventPress, 1);
  }
}

void TKTransporterModuleLogic::ConfigureFaderStrip(const TransportConfiguration& config) {
  const int16_t first = config.faderAddress.GetComponent(0);
  const bool assigned = first != -1;
  if (auto* fader = dynamic_cast<TKFaderControl*>(GetControl(transport::kFader)); fader != nullptr) {
    if (assigned) {
      fader->SetSubscribedAddress(config.faderAddress);
      fader->SetActive(first != 0);
    }
    SubscribeToPageGroup(*fader, config.faderGroup);
  }
  auto* label = dynamic_cast<TKLCDButtonControl*>(GetControl(transport::kFaderLabel));
  if (label == nullptr) return;
  if (assigned) {
    SetUpMuteButton(label, config.faderAddress, config.labelAddress, config.secondLabelAddress, config.labelText,
                    config.labelFlag, config.labelColourB, config.labelColourA, config.settingsFound);
    label->SetActive(first != 0);
  }
  SubscribeToPageGroup(*label, config.faderGroup);
}

int32_t TKTransporterModuleLogic::CountPlayers() const {
  const MessageRef message = GetMixerConfiguration();
  if (!message) return 0;
  Config config;
  if (config.RestoreFromMessage(*message) != 0) return 0;
  const IndexRangeSet* players = config.GetSingleMappingPointer(ControlPointAddress(component::kAutomation));
  if (players == nullptr || players->IsEmpty()) return 0;
  return int32_t{players->GetLargestLast(-1)} + 1;
}

void TKTransporterModuleLogic::UpdatePlayer() {
  int32_t candidate = page_ < 0 ? -1 : page_ + playerOffset_;
  if (candidate < 0 || candidate >= CountPlayers()) candidate = -1;
  if (candidate != followedPlayer_) {
    followedPlayer_ = static_cast<int16_t>(candidate);
    if (followedPlayer_ < 0) SetFollowedCueList(-1);
    for (uint16_t id : {transport::kActiveDisplay, transport::kStandbyDisplay}) {
      if (auto* display = dynamic_cast<TimeCodeTextDisplayControl*>(GetControl(id)); display != nullptr) {
        display->SetPlayer(followedPlayer_);
      }
    }
  }
  (void)SetControlEnabled(transport::kTransportMode, followedPlayer_ >= 0);
  (void)SetControlEnabled(transport::kBrowseMode, followedPlayer_ >= 0);
}

void TKTransporterModuleLogic::RefreshDisplays() {
  for (uint16_t id : {transport::kActiveDisplay, transport::kStandbyDisplay}) {
    if (TKControl* display = GetControl(id); display != nullptr) display->RequestUpdate(TKControl::kMainBit);
  }
}

TKModuleLogic* MakeTKTransporterModuleLogic(const TKModuleLogicContext& context) {
  return NewObject<TKTransporterModuleLogic>(context);
}

}  // namespace msgkit
