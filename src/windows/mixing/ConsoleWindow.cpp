// ConsoleWindow.cpp — the console window: every input as a console strip, with aux flips and aux paging from the host.
#include "windows/mixing/ConsoleWindow.h"

#include "controlpoints/ComponentCodes.h"
#include "msgkit/util/TypeCodes.h"
#include "windows/mixing/ConsoleMastersView.h"

namespace msgkit {

ConsoleWindow::ConsoleWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent)
    : MastersWindow(component::kInput, args, permissionMask, kConsoleViewFlags, parent) {}

uint32_t ConsoleWindow::GetWindowType() const { return MakeTypeCode("ovw@"); }

MastersView* ConsoleWindow::CreateMastersView(QWidget* parent) {
  return new ConsoleMastersView(&GetHostControlPointGateway(), ViewMixerGateway(), GetViewFlags(),
                                kMastersKnownRegions, parent);
}

void ConsoleWindow::SetSecondaryPageIndex(int32_t index) {
  if (view_ == nullptr) return;
  IPagerAxis* pager = view_->GetSecondaryPager();
  if (pager == nullptr) return;
  // Before the configuration arrives the pager has no cells: it keeps the aux and shows
  // it once the configuration is applied.
  pager->JumpToIndexValue(index, !view_->HasConfiguration());
  view_->ScheduleUpdateStrips();
}

void ConsoleWindow::SetFlipIndex(int32_t index) {
  auto* view = static_cast<ConsoleMastersView*>(view_);
  if (view == nullptr) return;
  if (index < 0) {
    view->SetAllFlipModes(0);
    return;
  }
  view->AuxLabelDoubleClicked(int16_t(index));
}

}  // namespace msgkit
