// TKEditorModuleLogic.cpp — the editor module: the channel it edits, its page controllers and the ways it sets up its controls.
#include "tkd/TKEditorModuleLogic.h"

#include "msgkit/util/AllocationFailure.h"

namespace msgkit {

TKEditorModuleLogic::TKEditorModuleLogic(const TKModuleLogicContext& context)
    : TKModuleLogic(context), selection_(this, GetValueGateway()) {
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
  for (EQPageController& filter : eqFilters_) filter.PageChanged(empty);
}

TKEditorModuleLogic::~TKEditorModuleLogic() = default;

void TKEditorModuleLogic::ButtonEvent(int32_t kind, int32_t amount, IButtonControlSource* source) {
  const auto* control = dynamic_cast<TKControl*>(source);
  if (control == nullptr) return;
  const uint16_t id = control->GetControlId();
  const bool pressed = kind == kButtonEventPress && amount > 0;
  if (pressed && id >= editor::kBusAssignKeyFirst && id <= editor::kBusAssignKeyLast) {
    selectedBusSlot_ = BusSlotOfKey(id);
    return;
  }
  if (pressed && id >= editor::kStripSelectFirst && id <= editor::kStripSelectLast) {
    SelectStrip(id - editor::kStripSelectFirst);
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
  if (id == editor::kSide0Key || id == editor::kSide1Key) {
    SideKeyEvent(id == editor::kSide0Key ? 0 : 1, pressed);
    return;
  }
  if (!pressed) return;
  if (CrosspointKeyPressed(id) || ClipboardKeyPressed(id)) return;
  if (id == editor::kSide1Lock) {
    UpdateKindButtons();
  } else if (id == editor::kStepEncoder) {
    StepChannel(-999999);  // its push: the first channel
  } else if (const int16_t key = GetKindOfButton(id); key != -1) {
    SelectKindButton(key);
  }
}

TKModuleLogic* MakeTKEditorModuleLogic(const TKModuleLogicContext& context) {
  return NewObject<TKEditorModuleLogic>(context);
}

}  // namespace msgkit
