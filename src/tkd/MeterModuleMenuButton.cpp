// MeterModuleMenuButton.cpp — a meter strip's menu key: encoder functions while closed, one channel-editor page while open.
#include "tkd/MeterModuleMenuButton.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/Config.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/OutOfMemory.h"
#include "tkd/AnalogScaleEncoderNormalizer.h"
#include "tkd/TKEncoderControl.h"
#include "tkd/TKLCDButtonLinePolicy.h"
#include "tkd/TKMeterModuleLogic.h"
#include "util/DisplayNormalizerForCategory.h"
#include "util/LabelDisplayNormalizers.h"
#include "util/LevelDisplayNormalizers.h"
#include "util/PanDisplayNormalizer.h"
#include "util/ValueNormalizerFactory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace msgkit {

namespace {

namespace cc = component;

// Binds one key and its value encoder to a parameter and draws the key's text and light. While
// closed, Bind has BindClosed turn effective_, function_ and index_ into the target address. While
// open, OpenMenu points the lines_ proxies at the page's parameters and Bind gives the encoder the
// selected one. Refresh derives from the configuration which functions and pages exist. Value
// updates request redraws, which FormatLine and GetLEDColour answer from the proxies' current
// values.
constexpr uint32_t kMenuCellChars = 6;
// Pages are told apart by order as well as by equality: 0 to 7 are EQ bands, 8 holds the EQ and
// dynamics switches, 9 to 14 are single dynamics parameters and 15 is the delay. Renumbering one
// breaks the comparisons and the tables indexed by page - 9.
constexpr int32_t kMenuDynamicsPage = 8;
constexpr int32_t kMenuDelayPage = 15;
constexpr int32_t kMenuHoldPage = 11;

// `text` right-aligned in the last `width` characters of `cell` (cut to the cell).
void PutRight(char* cell, const char* text, uint32_t width = kMenuCellChars) {
  const auto length = static_cast<uint32_t>(std::strlen(text));
  // With width 5, "+3.5" gets start 1 and fills characters 2 to 5, which leaves character 0 free
  // for a band letter.
  const uint32_t start = length >= width ? 0 : width - length;
  for (uint32_t i = 0; i < length && start + i < kMenuCellChars; ++i) cell[kMenuCellChars - width + start + i] = text[i];
}

// Writes no terminator and leaves the characters after a short text as they were, so the caller
// blanks the cell first.
void PutLeft(char* cell, const char* text) {
  for (uint32_t i = 0; i < kMenuCellChars && text[i] != '\0'; ++i) cell[i] = text[i];
}

// A group assignment counts only as an int32 from 0 up; a negative number or another type means no
// group.
bool IsInt32AtLeastZero(const ControlPointValue& value) {
  return value.GetType() == kValueTypeInt32 && value.GetInt32() >= 0;
}

}  // namespace

const char* MeterMenuFunctionLabel(int32_t function) {
  // Indexed by function number, so the table has to grow along with the function constants.
  static const char* const kLabels[] = {"", "Scale", "VGrp A", "VGrp B", "Fader", "Trim", "Delay", "Pan", "AuxSnd"};
  return function >= 0 && function <= kMeterFunctionAuxSend ? kLabels[function] : "";
}

// Codes 1 to 7 move up by one and 8 wraps to scale: code 3 gives function 4, labelled "Fader".
// Codes above 8 end at aux send.
int32_t MeterMenuFunctionFromCode(uint8_t code) {
  if (code == 0) return kMeterFunctionNone;
  if (code <= 7) return code + 1;
  if (code == 8) return kMeterFunctionScale;
  return kMeterFunctionAuxSend;
}

void FormatMeterBandLine(uint32_t line, bool selected, const ControlPointValue& value, char* cell) {
  static const char kLetters[] = {'g', 'f', 'q'};
  if (line > 2) return;
  const bool isFloat = value.GetType() == kValueTypeFloat;
  const float v = isFloat ? value.GetFloat() : -99999.0f;
  char number[32];
  if (line == 0) {
    // The negated range test also rejects NaN, and a value that is no float arrives as -99999, so
    // both leave the cell blank.
    if (!(v > -99.0f && v < 99.0f)) return;
    (void)std::snprintf(number, sizeof(number), "%s%.1f", v > 0.0f ? "+" : "", static_cast<double>(v));
  } else {
    if (!isFloat || !(v >= 0.0f)) return;
    (void)std::snprintf(number, sizeof(number), line == 1 ? "%.0f" : "%.2f", static_cast<double>(v));
  }
  // An upper-case letter marks the line the encoder turns: a selected gain of 3.5 reads "G +3.5",
  // an unselected one "g +3.5".
  cell[0] = static_cast<char>(selected ? kLetters[line] - 'a' + 'A' : kLetters[line]);
  PutRight(cell, number, 5);
}

// Auxes are counted from 0 but shown from 1: aux 11 panned reads "PAUX12", aux 0 unpanned "LAUX
// 1".
void FormatMeterAuxLabel(int32_t aux, bool panned, char* cell) {
  PutLeft(cell, panned ? "PAUX  " : "LAUX  ");
  char number[16];
  (void)std::snprintf(number, sizeof(number), "%i", static_cast<int>(aux + 1));
  const auto length = static_cast<uint32_t>(std::strlen(number));
  // The number overwrites the last characters.
  for (uint32_t i = 0; i < length && i < kMenuCellChars; ++i) cell[kMenuCellChars - 1 - i] = number[length - 1 - i];
}

MeterModuleMenuButton::MeterModuleMenuButton(TKMeterModuleLogic* owner, uint16_t controlId,
                                             IControlPointValueUpdateGateway* gateway, int32_t page,
                                             TKEncoderControl* valueEncoder)
    : TKLCDButtonControl(owner, controlId, gateway),
      logic_(owner),
      vgroups_{{this, gateway, nullptr, 0}, {this, gateway, nullptr, 0}},
      vgroupMutes_{{this, gateway, nullptr, 0}, {this, gateway, nullptr, 0}},
      lines_{{this, gateway, nullptr, 0}, {this, gateway, nullptr, 0}, {this, gateway, nullptr, 0}, {this, gateway, nullptr, 0}},
      valueEncoder_(valueEncoder),
      page_(page),
      selectedLine_(page < kMenuDynamicsPage ? 0 : 2) {
  ownLine_.SetItem(NewObject<TKSingleAddressLinePolicy>(gateway, false, 0u));
  if (!ownLine_) MSGKIT_WARN_OUT_OF_MEMORY;  // line 2 then stays blank
  SetLinePolicy(2, ownLine_);
}

MeterModuleMenuButton::~MeterModuleMenuButton() {
  // The proxies report to this key: silence them before it goes.
  for (ProxySingleAddressSubscriber* proxy : {&vgroups_[0], &vgroups_[1], &vgroupMutes_[0], &vgroupMutes_[1], &lines_[0],
                                              &lines_[1], &lines_[2], &lines_[3]}) {
    proxy->SetTarget(nullptr);
  }
}

// Stores what a press event selects in ButtonEvent while closed; the function in force stays until
// then.
void MeterModuleMenuButton::SetPushFunction(int32_t function, int32_t index) {
  pushFunction_ = function;
  if (index != kKeepIndex) pushIndex_ = index;
}

// Stores what Activate selects while closed, separately from the choice for press events.
void MeterModuleMenuButton::SetPressFunction(int32_t function, int32_t index) {
  pressFunction_ = function;
  if (index != kKeepIndex) pressIndex_ = index;
}

void MeterModuleMenuButton::SetFunction(int32_t function, int32_t index, bool force) {
  if (index == kKeepIndex) index = index_;
  // Refresh passes force, because a new configuration can bind an unchanged function to another
  // address.
  if (!force && function == function_ && index == index_) return;
  function_ = function;
  index_ = index;
  // While open the choice is only recorded; the Refresh at the end of closing applies it.
  if (IsEditorOpen()) return;
  const ControlPointAddress own = GetBaseAddress();
  // Taking the address away and putting it back makes SetSubscribedAddress run again, so that Bind
  // sees the new function_ and index_.
  SetBaseAddress(ControlPointAddress());
  SetBaseAddress(own);
  if (own.GetComponent(0) == 0) Bind();  // an empty address re-binds nothing by itself
  RequestLineUpdate(1);
}

// Everything is reset first, so without a configuration no function can be reached by turning and
// no page is available.
void MeterModuleMenuButton::Refresh() {
  available_ = false;
  dynamicsAvailable_ = false;
  functions_.Clear();
  const ConfigRef config = logic_->GetConfig();
  if (config) {
    // functions_ maps each function to its number of positions, and the order of insertion is the
    // order in which ButtonEvent walks them.
    for (int32_t f = kMeterFunctionScale; f <= kMeterFunctionDelay; ++f) (void)functions_.PutValue(f, 1);  // logged
    // While open the base address is that of the page, so the strip's own one has to come from
    // savedOwn_.
    const ControlPointAddress& own = IsEditorOpen() ? savedOwn_ : GetBaseAddress();
    if (own.GetComponent(0) == cc::kInput) {
      (void)functions_.PutValue(kMeterFunctionPan, 1);
      if (logic_->GetAuxCount() > 0) {
        (void)functions_.PutValue(kMeterFunctionAuxSend, static_cast<int32_t>(logic_->GetAuxCount()));
      }
    }
    if (IsEditorOpen()) {
      const Config& c = *config;
      dynamicsAvailable_ = CheckPageParameter(c, ControlPointAddress(editorKind_, cc::kDynamics), 0);
      if (page_ < kMenuDynamicsPage) {
        // The page number is the band index: page 3 is available when the channel's EQ mapping
        // contains band 3.
        available_ = CheckPageParameter(c, ControlPointAddress(editorKind_, cc::kEQ), static_cast<int16_t>(page_));
      } else if (page_ == kMenuDynamicsPage) {
        available_ = true;
      } else if (page_ == kMenuDelayPage) {
        available_ = CheckPageParameter(c, ControlPointAddress(editorKind_, cc::kDelay), 0);
      } else if (page_ == kMenuHoldPage) {
        // Hold is not offered by every dynamics type, so this page asks for the channel in the
        // type mapping instead of using dynamicsAvailable_.
        const IndexRangeSet* types =
            c.GetSingleMappingPointer(ControlPointAddress(editorKind_, cc::kDynamics, cc::kType));
        available_ = types != nullptr && types->ContainsIndex(editorChannel_);
      } else {
        available_ = dynamicsAvailable_;
      }
    }
  }
  SetFunction(function_, index_, true);
  RequestUpdate(kAllBits);
}

bool MeterModuleMenuButton::CheckPageParameter(const Config& config, const ControlPointAddress& address,
                                              int16_t index) const {
  const Ref<DoubleMapping> mapping = config.GetDoubleMappings(address);
  if (!mapping) return false;
  auto it = mapping->MakeIterator(kHashtableIteratorNoRegister);
  const IndexRangeSet* from = nullptr;
  IndexRangeSet* to = nullptr;
  while (it.GetNextKeyAndValue(from, to) == 0) {
    // The first range that holds the channel decides, even when a later one would list the index.
    if (from->ContainsIndex(editorChannel_)) return to->ContainsIndex(index);
  }
  return false;
}

// The address is not passed to the base as it stands: Bind first works out the target and then
// subscribes to that.
void MeterModuleMenuButton::SetSubscribedAddress(const ControlPointAddress& address) {
  effective_ = address;
  Bind();
}

void MeterModuleMenuButton::BindClosed(ControlPointAddress& target, ControlPointValueNormalizerRef& encoderNormalizer,
                                       ControlPointValueNormalizerRef& displayNormalizer, float& sensitivity) {
  const ControlPointAddress& e = effective_;
  const int16_t kind = e.GetComponent(0);
  const int16_t n = e.GetComponent(2);
  const ControlPointValueNormalizerRef decibels = GetDecibelsDisplayNormalizer(1, "");
  // Cleared first, so each early return below leaves the key and the encoder unbound.
  target = ControlPointAddress();
  switch (function_) {
    case kMeterFunctionScale: {
      // The mode is 0 for a channel without a scale; 1 and 2 also choose the list of gains in the
      // normalizer.
      const int32_t mode = logic_->GetAnalogScaleMode(kind, n);
      if (mode == 0) return;
      target = ControlPointAddress(cc::kAnalog, kind, cc::kScale, n);
      encoderNormalizer = GetAnalogScaleEncoderNormalizer(mode);
      displayNormalizer = decibels;
      // The fine list has 75 positions against 3, and its scale is 15 times as large (15 × 0.75 =
      // 11.25).
      sensitivity = mode == 2 ? 11.25f : 0.75f;
      return;
    }
    case kMeterFunctionVGroupA:
    case kMeterFunctionVGroupB:
      target = ControlPointAddress(kind, cc::kVGroup, n, function_ == kMeterFunctionVGroupA ? 0 : 1);
      encoderNormalizer = logic_->GetVGroupNormalizer();
      displayNormalizer = GetIndexDisplayNormalizer();
      return;
    case kMeterFunctionFader:
    case kMeterFunctionTrim:
      target = ControlPointAddress(kind, function_ == kMeterFunctionFader ? cc::kLevel : cc::kTrim, n);
      encoderNormalizer = GetFaderLevelNormalizer();
      displayNormalizer = decibels;
      return;
    case kMeterFunctionDelay:
      target = ControlPointAddress(kind, cc::kDelay, n);
      encoderNormalizer = GetCategory24Normalizer(1360.0f);
      sensitivity = 300.0f;
      return;
    case kMeterFunctionPan:
      if (kind != cc::kInput) return;
      target = ControlPointAddress(kind, cc::kPan, n);
      encoderNormalizer = GetPanNormalizer();
      displayNormalizer = GetPanDisplayNormalizer();
      return;
    case kMeterFunctionAuxSend: {
      if (kind != cc::kInput) return;
      bool panned = false;
      // index_ counts the sends the module lists; the lookup gives the aux number for the address
      // and tells whether this send is a pan or a level.
      const int16_t aux = logic_->LookupAuxSend(static_cast<uint16_t>(index_), panned);
      if (aux < 0) return;
      target = ControlPointAddress(cc::kInput, cc::kAux, panned ? cc::kPan : cc::kLevel, n, aux);
      encoderNormalizer = panned ? GetPanNormalizer() : GetFaderLevelNormalizer();
      displayNormalizer = panned ? GetPanDisplayNormalizer() : decibels;
      return;
    }
    default:
      return;
  }
}

void MeterModuleMenuButton::Bind() {
  float sensitivity = 0.75f;
  float acceleration = 1.0f;
  uint32_t threshold = 0xFFFFFFFFu;
  bool snap = true;
  ControlPointValueNormalizerRef encoderNormalizer;
  ControlPointValueNormalizerRef displayNormalizer;
  ControlPointAddress target = effective_;
  if (IsEditorOpen()) {
    // Page 8 has only switches, so the encoder is bound to nothing there. On other pages it
    // follows the selected line.
    target = page_ == kMenuDynamicsPage ? ControlPointAddress() : lines_[selectedLine_ & 3].GetBaseAddress();
    acceleration = 2.0f;
    if (page_ < kMenuDynamicsPage) {
      static const float kSensitivity[3] = {30.0f, 1000.0f, 30.0f};
      static const uint32_t kThreshold[3] = {100, 100, 100};
      static const float kAcceleration[3] = {4.0f, 20.0f, 4.0f};
      // The settings have three entries, gain, frequency and Q, so the line is limited to 0 to 2
      // before it indexes them.
      const uint32_t line = static_cast<uint32_t>(std::clamp(selectedLine_, 0, 2));
      encoderNormalizer = line == 0 ? GetEQGainNormalizer() : (line == 1 ? GetFrequencyNormalizer() : GetCategory6Normalizer());
      sensitivity = kSensitivity[line];
      acceleration = kAcceleration[line];
      threshold = kThreshold[line];
      snap = line == 1;  // only frequencies move in the normalizer's steps
    } else if (page_ > kMenuDynamicsPage) {
      struct PageSetting {
        ControlPointValueNormalizerRef (*normalizer)();
        float sensitivity;
        float acceleration;
        uint32_t threshold;
      };
      static const PageSetting kPages[7] = {
          {&GetFaderLevelNormalizer, 7.5f, 2.0f, 50},  {&GetCategory34Normalizer, 90.0f, 4.0f, 100},
          {&GetCategory44Normalizer, 90.0f, 4.0f, 100}, {&GetCategory34Normalizer, 90.0f, 4.0f, 100},
          {&GetCategory5Normalizer, 7.5f, 2.0f, 50},   {&GetFaderLevelNormalizer, 30.0f, 2.0f, 50},
          {nullptr, 300.0f, 4.0f, 30},
      };
      // Pages 9 to 15 use entries 0 to 6: page 11 takes entry 2 with scale 90, acceleration 4 and
      // threshold 100.
      const PageSetting& s = kPages[page_ - kMenuDynamicsPage - 1];
      // The delay's normalizer needs an argument and does not fit the table's function pointer, so
      // its entry is null and it is made here.
      encoderNormalizer = s.normalizer != nullptr ? s.normalizer() : GetCategory24Normalizer(1360.0f);
      sensitivity = s.sensitivity;
      acceleration = s.acceleration;
      threshold = s.threshold;
    }
  } else if (effective_.GetComponent(0) != 0) {
    BindClosed(target, encoderNormalizer, displayNormalizer, sensitivity);
  }
  // While open the key and the encoder differ: the key keeps the page's own address, a switch or
  // nothing, and the encoder gets the selected parameter. While closed both share the target.
  TKLCDButtonControl::SetSubscribedAddress(IsEditorOpen() ? effective_ : target);
  if (auto* own = dynamic_cast<TKSingleAddressLinePolicy*>(ownLine_.GetItem()); own != nullptr) {
    own->SetNormalizer(displayNormalizer);
  }
  if (valueEncoder_ != nullptr) {
    valueEncoder_->SetSnap(snap);
    valueEncoder_->SetBaseAddress(target);
    valueEncoder_->SetNormalizer(encoderNormalizer);
    valueEncoder_->SetScale(sensitivity);
    valueEncoder_->SetAcceleration(acceleration, threshold);
  }
  const int16_t e0 = effective_.GetComponent(0);
  for (int16_t j = 0; j < 2; ++j) {
    vgroups_[j].SetBaseAddress(e0 == 0 || IsEditorOpen() ? ControlPointAddress()
                                                         : ControlPointAddress(e0, cc::kVGroup, effective_.GetComponent(2), j));
  }
}

void MeterModuleMenuButton::OpenMenu(int16_t kind, int16_t channel) {
  // For a kind of -1 or above the channel is stored as -1, so repeating such a call returns at the
  // next line whatever channel it names.
  const int16_t newChannel = kind < -1 ? channel : -1;
  if (kind == editorKind_ && newChannel == editorChannel_) return;
  const bool wasOpen = IsEditorOpen();
  // Saved only on the way from closed to open; when one channel follows another, the base address
  // already belongs to the page.
  if (!wasOpen) savedOwn_ = GetBaseAddress();
  editorKind_ = kind;
  editorChannel_ = newChannel;
  const uint8_t lit = page_ < kMenuDelayPage ? 204 : 255;
  SetOnColour(lit);
  // Up to page 8 the key shows a switch and gets a dim off colour; later pages have none and use
  // the same colour for both states.
  SetOffColour(page_ <= kMenuDynamicsPage ? 51 : lit);
  // Pages use different proxies, so all are emptied first; otherwise one this page leaves alone
  // would keep following the previous parameter.
  for (ProxySingleAddressSubscriber& line : lines_) line.SetBaseAddress(ControlPointAddress());
  const int16_t n = editorChannel_;
  if (!IsEditorOpen()) {
    SetLinePolicy(1, TKLCDButtonLinePolicyRef());
    SetLinePolicy(2, ownLine_);
    if (wasOpen) {
      SetBaseAddress(savedOwn_);
      // Opening empties this offset; closing sets it to one step in component 2, which holds the
      // channel.
      SetOffsetAddress(0, ControlPointAddress(0, 0, 1));
    }
  } else {
    if (page_ == kMenuDynamicsPage || page_ == kMenuDelayPage) {
      auto* label = dynamic_cast<TKSingleAddressLinePolicy*>(GetLinePolicy(1));
      TKLCDButtonLinePolicyRef made;
      if (label == nullptr) {
        made.SetItem(NewObject<TKSingleAddressLinePolicy>(GetGatewayInUse(), true, 0u));
        label = made ? dynamic_cast<TKSingleAddressLinePolicy*>(made.GetItem()) : nullptr;
        if (label == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
      }
      if (label != nullptr) label->SetBaseAddress(ControlPointAddress(kind, cc::kLabel, n));
      if (made) SetLinePolicy(1, made);
    } else {
      SetLinePolicy(1, TKLCDButtonLinePolicyRef());
    }
    SetLinePolicy(2, TKLCDButtonLinePolicyRef());
    ControlPointAddress own;
    if (page_ < kMenuDynamicsPage) {
      const auto b = static_cast<int16_t>(page_);
      lines_[0].SetBaseAddress(ControlPointAddress(kind, cc::kEQ, cc::kLevel, n, b));
      lines_[1].SetBaseAddress(ControlPointAddress(kind, cc::kEQ, cc::kFrequency, n, b));
      lines_[2].SetBaseAddress(ControlPointAddress(kind, cc::kEQ, cc::kQ, n, b));
      lines_[3].SetBaseAddress(ControlPointAddress(kind, cc::kEQ, cc::kType, n, b));
      // The key itself is bound to the band's enable, so Activate and the light work on that while
      // the encoder turns a line.
      own = ControlPointAddress(kind, cc::kEQ, cc::kBandEnable, n, b);
    } else if (page_ == kMenuDynamicsPage) {
      lines_[0].SetBaseAddress(ControlPointAddress(kind, cc::kEQ, cc::kEnable, n));
      lines_[2].SetBaseAddress(ControlPointAddress(kind, cc::kDynamics, cc::kBandEnable, n));
      own = ControlPointAddress(kind, cc::kEQ, cc::kEnable, n);
    } else if (page_ == kMenuDelayPage) {
      lines_[2].SetBaseAddress(ControlPointAddress(kind, cc::kDelay, n));
    } else {
      static const int16_t kParameters[6] = {cc::kThreshold, cc::kAttackTime, cc::kHold,
                                             cc::kReleaseTime, cc::kRatio,      cc::kLevel};
      // Page 12 takes entry 3, the release time. The order has to match kDynamicsNames and the
      // page settings in Bind.
      lines_[2].SetBaseAddress(ControlPointAddress(kind, cc::kDynamics, kParameters[page_ - 9], n));
    }
    SetOffsetAddress(0, ControlPointAddress());
    SetBaseAddress(own);
  }
  Refresh();
  // Needed besides Refresh, whose SetFunction returns early while open. It must follow the
  // proxies' new addresses, since the encoder's target is read from them.
  Bind();
  RequestUpdate(kAllBits);
}

void MeterModuleMenuButton::SelectLine(int32_t line) {
  if (line == selectedLine_) return;
  selectedLine_ = line;
  // While closed the line is only remembered; the encoder is bound by function then.
  if (!IsEditorOpen()) return;
  Bind();
  RequestUpdate(kAllBits);
}

void MeterModuleMenuButton::ButtonEvent(int32_t kind, int32_t amount, IButtonControlSource*) {
  if (IsEditorOpen()) {
    if (page_ < kMenuDynamicsPage) {
      if (kind == kButtonEventTurn) SelectLine(std::clamp(selectedLine_ + amount, 0, 2));
      if (kind == kButtonEventPress && amount == 1) SelectLine((selectedLine_ + 1) % 3);
    } else if (page_ == kMenuDynamicsPage && kind == kButtonEventPress && amount == 1 && dynamicsAvailable_ &&
               lines_[2].GetSubscribedAddress().GetComponent(0) != 0) {
      // Flips the dynamics switch; a value that is not yet known reads as false, so the first
      // press switches on.
      lines_[2].SetRawValue(ControlPointValue(!lines_[2].GetRawValue().GetBool(false)), 0);
      RequestLineUpdate(2);
    }
    return;
  }
  if (kind == kButtonEventPress) {
    if (amount == 1) SetFunction(pushFunction_, pushIndex_, false);
    return;
  }
  if (kind != kButtonEventTurn || amount == 0) return;
  // Walk every position of every listed function, in list order.
  int32_t total = 0;
  int32_t current = -1;
  HashtableIterator<int32_t, int32_t> it(functions_);
  int32_t function = 0;
  int32_t count = 0;
  while (it.GetNextKeyAndValue(function, count) == 0) {
    // With six single functions, pan and four aux sends there are 11 positions, and send index 2
    // stands at 7 + 2 = 9. Turning by 3 stops at 10, which the second walk turns back into send
    // index 3.
    if (function == function_ && index_ >= 0 && index_ < count) current = total + index_;
    total += count;
  }
  if (total == 0) return;
  int32_t target;
  // The function in force may be missing from the list; turning up then enters at the first
  // position and turning down at the last.
  if (current < 0) {
    target = amount > 0 ? 0 : total - 1;
  } else {
    target = std::clamp(current + amount, 0, total - 1);
  }
  HashtableIterator<int32_t, int32_t> walk(functions_);
  int32_t start = 0;
  while (walk.GetNextKeyAndValue(function, count) == 0) {
    if (target < start + count) {
      SetFunction(function, target - start, false);
      return;
    }
    start += count;
  }
}

// Open, the press acts on the page's own address through the base; closed, it selects the stored
// press function.
void MeterModuleMenuButton::Activate() {
  if (IsEditorOpen()) {
    TKLCDButtonControl::Activate();
  } else {
    SetFunction(pressFunction_, pressIndex_, false);
  }
}

void MeterModuleMenuButton::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) {
  TKLCDButtonControl::ControlPointValueUpdated(address, value);
  RequestUpdate(kMainBit);
  // Unbound proxies have an empty address too, so an empty one would match them below.
  if (address.GetComponent(0) == 0) return;
  if (IsEditorOpen()) {
    for (uint32_t i = 0; i < 4; ++i) {
      if (address == lines_[i].GetSubscribedAddress()) RequestUpdate(static_cast<uint8_t>(1u << i));
    }
  }
  for (uint32_t j = 0; j < 2; ++j) {
    if (address != vgroups_[j].GetSubscribedAddress()) continue;
    const ControlPointValue& raw = vgroups_[j].GetRawValue();
    const int32_t v = raw.GetType() == kValueTypeInt32 ? raw.GetInt32() : -1;
    // Follows the mute of the assigned group: value 3 subscribes to the mute of group 3. Losing
    // the assignment unbinds the mute proxy.
    vgroupMutes_[j].SetBaseAddress(v >= 0 ? ControlPointAddress(cc::kVGroup, cc::kMute, static_cast<int16_t>(v))
                                          : ControlPointAddress());
    RequestLineUpdate(0);
  }
}

uint8_t MeterModuleMenuButton::GetLEDColour() const {
  if (IsEditorOpen()) {
    // A page the channel does not offer stays dark, whatever its parameter says.
    if (!available_) return 0;
    return page_ > kMenuDynamicsPage ? GetOnColour() : TKLCDButtonControl::GetLEDColour();
  }
  // Assignment is tested before mute: no group gives 204, a muted group 51, and groups without a
  // mute 255.
  if (!IsInt32AtLeastZero(vgroups_[0].GetRawValue()) && !IsInt32AtLeastZero(vgroups_[1].GetRawValue())) return 204;
  if (vgroupMutes_[0].GetRawValue().GetBool(false) || vgroupMutes_[1].GetRawValue().GetBool(false)) return 51;
  return 255;
}

void MeterModuleMenuButton::FormatLine(uint32_t line, char* text, uint8_t& attributes, int32_t& alignment) {
  char cell[kMenuCellChars];
  std::memset(cell, ' ', sizeof(cell));
  if (IsEditorOpen()) {
    if ((page_ == kMenuDynamicsPage || page_ == kMenuDelayPage) && line == 1) {
      TKLCDButtonControl::FormatLine(line, text, attributes, alignment);
      return;
    }
    FormatOpenLine(line, cell);
  } else {
    if (line == 2) {
      TKLCDButtonControl::FormatLine(line, text, attributes, alignment);
      return;
    }
    FormatClosedLine(line, cell);
  }
  // Exactly six characters are copied, without a terminator; the blanks set above fill what the
  // line leaves unused.
  std::memcpy(text, cell, kMenuCellChars);
  alignment = 0;
}

void MeterModuleMenuButton::FormatClosedLine(uint32_t line, char* cell) const {
  if (line == 0) {
    char number[16];
    const ControlPointValue& a = vgroups_[0].GetRawValue();
    const ControlPointValue& b = vgroups_[1].GetRawValue();
    // Group numbers are shown from 1, A at the left and B at the right: raw 0 and 11 read "1
    // 12".
    if (IsInt32AtLeastZero(a)) {
      (void)std::snprintf(number, sizeof(number), "%li", static_cast<long>(a.GetInt32()) + 1);
      PutLeft(cell, number);
    }
    if (IsInt32AtLeastZero(b)) {
      (void)std::snprintf(number, sizeof(number), "%li", static_cast<long>(b.GetInt32()) + 1);
      PutRight(cell, number);
    }
    return;
  }
  if (line != 1 || function_ >= 9) return;
  if (function_ == kMeterFunctionAuxSend) {
    bool panned = false;
    const int16_t aux = logic_->LookupAuxSend(static_cast<uint16_t>(index_), panned);
    // When the module no longer lists the send, the line falls back to the plain "AuxSnd" label.
    if (aux >= 0) {
      FormatMeterAuxLabel(aux, panned, cell);
      return;
    }
  }
  PutLeft(cell, MeterMenuFunctionLabel(function_));
}

void MeterModuleMenuButton::FormatOpenLine(uint32_t line, char* cell) const {
  const bool selected = static_cast<int32_t>(line) == selectedLine_;
  if (page_ < kMenuDynamicsPage) {
    FormatMeterBandLine(line, selected, lines_[line & 3].GetRawValue(), cell);
    return;
  }
  static const char* const kDynamicsNames[6] = {"Theshd", "Attack", "Hold  ", "Releas", "Ratio ", "Gain  "};
  if (line == 0) {
    if (page_ == kMenuDynamicsPage) {
      PutLeft(cell, lines_[0].GetRawValue().GetBool(false) ? "EQ  ON" : "EQ Off");
    } else {
      PutLeft(cell, page_ == kMenuDelayPage ? "Delay " : "Dynamx");
    }
    return;
  }
  if (line == 1) {
    // Page 10 takes entry 1, "Attack". On pages 8 and 15 this line never gets here, as FormatLine
    // leaves it to the label policy.
    if (page_ > kMenuDynamicsPage && page_ < kMenuDelayPage) PutLeft(cell, kDynamicsNames[page_ - 9]);
    return;
  }
  if (line != 2) return;
  const ControlPointValue& value = lines_[2].GetRawValue();
  char number[32] = "";
  if (page_ == kMenuDynamicsPage) {
    if (dynamicsAvailable_) PutRight(cell, value.GetBool(false) ? "Dyn ON" : "DynOff");
    return;
  }
  const float v = value.GetType() == kValueTypeFloat ? value.GetFloat() : -1.0f;
  if (page_ == 13 || page_ == kMenuDelayPage) {
    // Without a float from 0 up the line stays blank; otherwise ratio 4 reads "4.00" and a delay
    // of 12.5 reads "12.5mS", which fills the cell.
    if (value.GetType() != kValueTypeFloat || v < 0.0f) return;
    (void)std::snprintf(number, sizeof(number), page_ == 13 ? "%.02f" : "%.1fmS", static_cast<double>(v));
  } else {
    ControlPointValueNormalizerRef display;
    if (page_ == 9 || page_ == 14) {
      display = GetDecibelsDisplayNormalizer(1, "");
    } else {
      // Hold uses category 44, attack and release 34, the same categories Bind gives the encoder
      // on these pages.
      display = GetDisplayNormalizerForCategory(page_ == 11 ? 44 : 34, 0, false);
    }
    if (display) {
      const ControlPointValue shown = display->Normalize(value);
      // A result that is not a string leaves number empty, so the line stays blank.
      if (shown.GetType() == kValueTypeString) (void)std::snprintf(number, sizeof(number), "%s", shown.GetString());
    }
  }
  PutRight(cell, number);
}

}  // namespace msgkit
