// TKEditorModuleLogic.cpp — the editor module: the channel it edits, its page controllers and the ways it sets up its controls.
#include "tkd/TKEditorModuleLogic.h"

#include "controlpoints/IControlPointValueUpdateGateway.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/SingleValueSet.h"
#include "msgkit/util/AllocationFailure.h"
#include "tkd/TKEditorControls.h"
#include "tkd/TKEncoderControl.h"
#include "tkd/TKLCDButtonLinePolicy.h"

namespace msgkit {

TKEditorModuleLogic::TKEditorModuleLogic(const TKModuleLogicContext& context)
    : TKModuleLogic(context), selection_(this, GetValueGateway()) {
  // The filters are attached to their views before any page is announced, so that they take part
  // in the first page change.
  busAssignFilter_.SetPageSource(&mainView_);
  vgroupFilter_.SetPageSource(&mainView_);
  for (int32_t side = 0; side < 2; ++side) committedVGroupFilters_[side].SetPageSource(&committedViews_[side]);
  // Nothing is edited until a channel is chosen: every chain starts on the empty page.
  const PageIndexOffsets empty = PageIndexOffsets::Blank();
  mainView_.PageChanged(empty);
  for (int32_t side = 0; side < 2; ++side) {
    sideViews_[side].PageChanged(empty);
    committedViews_[side].PageChanged(empty);
  }
  // The EQ filters are given no page source here, so each needs the empty page directly.
  for (EQPageController& filter : eqFilters_) filter.PageChanged(empty);
  // Comes last because binding a control takes its controller's current page at once; by now the
  // controllers hold the empty one.
  BuildControlMap();
}

TKEditorModuleLogic::~TKEditorModuleLogic() = default;

// The order of the tests decides which keys work when. Bus-assign and strip select keys come
// before the clipboard test and so work in the clipboard view too; the rest is handed to that view
// while it is open.
void TKEditorModuleLogic::ButtonEvent(int32_t kind, int32_t amount, IButtonControlSource* source) {
  const auto* control = dynamic_cast<TKControl*>(source);
  if (control == nullptr) return;
  const uint16_t id = control->GetControlId();
  // A release arrives as a press event with an amount of 0 or less.
  const bool pressed = kind == kButtonEventPress && amount > 0;
  if (pressed) {
    if (id >= editor::kBusAssignKeyFirst && id <= editor::kBusAssignKeyLast) {
      // Key 0x1219 picks slot 3: (9 >> 3) + 1 * 2.
      selectedBusSlot_ = BusSlotOfKey(id);
      UpdateBusAssign();
      return;
    }
    // Does not return, so the mode key still reaches the clipboard view when that is open.
    if (id == editor::kBusAssignModeKey) UpdateBusAssign();
  }
  if (pressed && id >= editor::kStripSelectKey0 && id <= editor::kStripSelectKey0 + editor::kNumStrips - 1) {
    SelectStrip(id - editor::kStripSelectKey0);
    return;
  }
  if (clipboardView_ != -1) {
    if (pressed) ClipboardViewKeyPressed(id);  // the view answers its own keys alone
    return;
  }
  if (kind == kButtonEventTurn) {
    if (id == editor::kStepEncoder) StepChannel(amount);
    return;
  }
  if (kind != kButtonEventPress) return;
  // Side keys are handled before releases are dropped, since their logic tracks which of them are
  // held.
  if (id == editor::kSide0Key || id == editor::kSide1Key) {
    SideKeyEvent(id == editor::kSide0Key ? 0 : 1, pressed);
    return;
  }
  if (!pressed) return;
  if (CrosspointKeyPressed(id) || ClipboardKeyPressed(id)) return;
  switch (id) {
    case editor::kClearClipsKey: ClearClips(); return;
    case editor::kPanKey: CentrePan(); return;
    case editor::kSide1Lock: UpdateKindButtons(); return;
    case editor::kSoloEnableKey: UpdateSoloButton(); return;
    // The count only has to exceed the number of channels; StepChannel clamps it.
    case editor::kStepEncoder: StepChannel(-999999); return;  // its push: the first channel
    default: break;
  }
  if (const int16_t key = GetKindOfButton(id); key != -1) SelectKindButton(key);
}

void TKEditorModuleLogic::UpdateBusAssign() {
  // Slot -1 stands for the mode being off: the encoder then has no local action and the keys lose
  // their override.
  const int32_t slot = GetControlBoolValue(editor::kBusAssignModeKey) ? selectedBusSlot_ : -1;
  if (auto* encoder = dynamic_cast<TKEncoderControl*>(GetControl(editor::kBusAssignEncoder)); encoder != nullptr) {
    encoder->SetNoLocalAction(slot == -1);
    if (slot != -1) {
      // The kind and channel come from the filter's page, while the slot is fixed in the template,
      // so a change of slot needs a new binding.
      BindToPageSource(*encoder, ControlPointAddress(-1, component::kAssign, component::kIndex, -1, int16_t(slot)),
                       &busAssignFilter_, ControlPointValueNormalizerRef());
    }
  }
  // 0 lies outside the range of bus keys and therefore matches none of them.
  const uint16_t picked = slot != -1 ? editor::BusAssignKeyOfSlot(slot) : 0;
  for (uint16_t id = editor::kBusAssignKeyFirst; id <= editor::kBusAssignKeyLast; ++id) {
    if (auto* key = dynamic_cast<BusAssignButton*>(GetControl(id)); key != nullptr) {
      key->SetAssignOverride(slot != -1, id == picked);  // asks for the LED itself
    }
  }
}

void TKEditorModuleLogic::UpdateSoloButton() {
  auto* solo = dynamic_cast<TKButtonControl*>(GetControl(editor::kSoloKey));
  if (solo == nullptr) return;
  const bool enabled = GetControlBoolValue(editor::kSoloEnableKey);
  solo->SetNoLocalAction(!enabled);
  solo->SetOnColour(enabled ? 0xCC : 0xFF);
  solo->RequestUpdate(TKControl::kMainBit);
}

void TKEditorModuleLogic::ClearClips() {
  IControlPointValueUpdateGateway* gateway =
      GetValueGateway() != nullptr ? GetValueGateway() : GetDefaultControlPointValueUpdateGateway();
  // Without a gateway of its own the module uses the process-wide one, and does nothing if that is
  // missing too.
  if (gateway == nullptr) return;
  ListAddressSet addresses;
  for (const int16_t kind : {component::kInput, component::kOutput, component::kAux}) {
    // A failed append leaves before anything is sent, so the clips are not cleared for some kinds
    // only.
    if (addresses.GetAddresses().AppendItem(ControlPointAddress(component::kMaster, kind, component::kClip)) != 0) {
      return;  // logged by the queue
    }
  }
  const SingleValueSet cleared{ControlPointValue(false)};
  (void)gateway->SetControlPointValues(addresses, cleared, nullptr, 0);  // a refused write is logged there
}

void TKEditorModuleLogic::CentrePan() {
  auto* key = dynamic_cast<TKLCDButtonControl*>(GetControl(editor::kPanKey));
  if (key == nullptr) return;
  auto* line = dynamic_cast<TKSingleAddressLinePolicy*>(key->GetLinePolicy(0));
  // A first component of 0 means the line is bound to no pan, so there is nothing to centre.
  if (line == nullptr || line->GetSubscribedAddress().GetComponent(0) == 0) return;
  // The value goes through the line policy because that holds the pan's subscription; the key
  // itself is bound to the mute point.
  line->SetRawValue(ControlPointValue(0.0f), 0);
  key->RequestUpdate(TKControl::kAllBits);
}

TKModuleLogic* MakeTKEditorModuleLogic(const TKModuleLogicContext& context) {
  return NewObject<TKEditorModuleLogic>(context);
}

}  // namespace msgkit
