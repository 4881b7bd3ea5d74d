// MatrixView.cpp — the page view of control points addressed by one or two channel kinds: a strip per primary channel, a cell per secondary one.
#include "windows/mixing/MatrixView.h"

#include "windows/mixing/MatrixHeaderStrip.h"

#include <algorithm>

namespace msgkit {

MatrixView::MatrixView(const ControlPointAddress& baseAddress, IControlPointValueUpdateGateway* hostGateway,
                       IControlPointValueUpdateGateway* mixerGateway, uint32_t flags, int32_t horizontalDefault,
                       int32_t horizontalMaximum, int32_t verticalDefault, int32_t verticalMaximum, QWidget* parent)
    : OrvPageView(hostGateway, mixerGateway, (flags & kMatrixFlagScrolls) != 0,
                  (flags & kMatrixFlagHorizontalPager) != 0, horizontalDefault, horizontalMaximum,
                  (flags & kMatrixFlagVerticalPager) != 0, verticalDefault, verticalMaximum, parent),
      baseAddress_(baseAddress),
      hostGateway_(hostGateway),
      mixerGateway_(mixerGateway),
      flags_(flags),
      stripeIndexSubscriber_(mixerGateway, nullptr) {
  uint32_t firstFree = 0;
  while (firstFree < ControlPointAddress::kNumComponents && baseAddress_[firstFree] != 0) ++firstFree;
  SetStripeIndexComponent(firstFree);
  stripeIndexSubscriber_.SetPageSource(this);
}

void MatrixView::SetStripeIndexComponent(uint32_t component) {
  // A base address that fills every component leaves no place for a channel: no step,
  // and the provider then answers no stripes.
  ControlPointAddress step;
  if (component < ControlPointAddress::kNumComponents) step.SetComponent(component, 1);
  stripeIndexSubscriber_.SetOffsetAddress(0, step);
}

ControlPointAddress MatrixView::GetAxisAddress(int32_t axis, int32_t& subIndex) const {
  subIndex = -1;
  if (axis == 0) return ControlPointAddress(baseAddress_[0]);
  if (axis == 1 && baseAddress_[1] != 0) return ControlPointAddress(baseAddress_[1]);
  return ControlPointAddress();
}

OrvPageStrip* MatrixView::CreateSecondaryIndexStrip(QWidget* container) {
  if (baseAddress_[1] == 0) return nullptr;
  return CreateHeaderStrip(container);
}

void MatrixView::GetVisibleIndices(int32_t axis, Queue<int32_t>& out) const {
  out.RemoveAllItems();
  const Queue<int32_t>* list = GetAxisIndexList(axis);
  const IPagerAxis* pager = axis == 0 ? GetPrimaryPager() : GetSecondaryPager();
  uint32_t first = 0;
  uint32_t count = list->GetNumItems();
  if (pager != nullptr) {
    first = uint32_t(std::max(0, pager->GetFirstVisibleCellIndex()));
    count = pager->GetNumVisibleCells();
  }
  for (uint32_t i = first; i < list->GetNumItems() && i - first < count; ++i) {
    // Out of memory leaves the index out, and so the operation touches fewer cells.
    (void)out.AppendItem(list->GetItemAt(i));
  }
}

}  // namespace msgkit
