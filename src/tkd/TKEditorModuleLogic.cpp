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
  // Keys are routed here by the set-up operations; until the editor's own keys are
  // bound, a routed key has nothing to act on.
  (void)kind;
  (void)amount;
  (void)source;
}

TKModuleLogic* MakeTKEditorModuleLogic(const TKModuleLogicContext& context) {
  return NewObject<TKEditorModuleLogic>(context);
}

}  // namespace msgkit
