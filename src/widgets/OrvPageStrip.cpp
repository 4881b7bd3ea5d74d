// OrvPageStrip.cpp — one strip of a paged view, and the strip whose cells are paged by a second index.
#include "widgets/OrvPageStrip.h"

#include "controlpoints/IControlPointValueUpdateGateway.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "util/SingleAddressSubscriber.h"
#include "widgets/IWidgetGroup.h"
#include "widgets/OrvPageLabelToggleButtonWidget.h"
#include "widgets/OrvPageView.h"

#include <QBoxLayout>
#include <QFontMetrics>

#include <map>

namespace msgkit {
namespace {

// The address that relates one control across strips and cells: the base address,
// before any page offsets are added. Zero in the first component: no such address.
bool TabLinkKey(QWidget* widget, ControlPointAddress& key) {
  // The whole policy value is compared, so a widget with Qt::WheelFocus is turned down although
  // Tab reaches it too. A widget that is no SingleAddressSubscriber, or whose base address starts
  // with zero, gives no key and stays out of the linking.
  const Qt::FocusPolicy policy = widget->focusPolicy();
  if (policy != Qt::TabFocus && policy != Qt::StrongFocus) return false;
  const auto* subscriber = dynamic_cast<const SingleAddressSubscriber*>(widget);
  if (subscriber == nullptr) return false;
  key = subscriber->GetBaseAddress();
  return key.GetComponent(0) != 0;
}

uint32_t SignificantComponents(const ControlPointAddress& address) {
  // Counts up to the last nonzero component, so zeros in between are included: (5, 0, 7) gives 3
  // and (5, 7) gives 2. An address of zeros gives 0.
  uint32_t used = 0;
  for (uint32_t i = 0; i < ControlPointAddress::kNumComponents; ++i) {
    if (address.GetComponent(i) != 0) used = i + 1;
  }
  return used;
}

}  // namespace

OrvPageStrip::OrvPageStrip(const ControlPointAddress& selectAddress, int32_t selectAxis,
                           IControlPointValueUpdateGateway* watcherGateway,
                           IControlPointValueUpdateGateway* stripGateway, IPageController* pageSource,
                           QWidget* parent)
    : QWidget(parent),
      IControlPointValueSubscriber(stripGateway != nullptr ? stripGateway : GetDefaultControlPointValueUpdateGateway()),
      watcherGateway_(watcherGateway),
      stripGateway_(stripGateway),
      pageSource_(pageSource),
      selectWatcher_(watcherGateway, pageSource, 0, this) {
  // A negative axis is taken as 0, because the cast to unsigned would otherwise turn -1 into
  // 4294967295.
  selectWatcher_.WatchAddress(selectAddress, uint32_t(selectAxis < 0 ? 0 : selectAxis));
}

OrvPageStrip::~OrvPageStrip() = default;

bool OrvPageStrip::AllowsFocusMove(QWidget*, QWidget*, bool) const { return true; }

bool OrvPageStrip::IsInPagedArea(const QWidget*, bool) const { return false; }

bool OrvPageStrip::SetPagePosition(const Queue<int32_t>*, int32_t, uint32_t, bool&) { return false; }

void OrvPageStrip::LinkTabOrder(QWidget* previous, QWidget* next) {
  if (previous == nullptr || next == nullptr) return;
  // Base addresses leave out the page offsets, so the same control has the same key in both strips
  // although each shows a different channel. That shared key is what pairs the widgets.
  std::map<ControlPointAddress, QWidget*> targets;
  ControlPointAddress key;
  for (QWidget* widget : next->findChildren<QWidget*>()) {
    if (TabLinkKey(widget, key)) targets[key] = widget;  // a later widget replaces an earlier one
  }
  for (QWidget* widget : previous->findChildren<QWidget*>()) {
    if (!TabLinkKey(widget, key)) continue;
    auto it = targets.find(key);
    if (it != targets.end()) QWidget::setTabOrder(widget, it->second);
  }
}

QWidget* OrvPageStrip::CreatePageLabelButton(QWidget* parent, bool patchable, int16_t signalPathKind) {
  // The component just past the select address is where the channel number stands. A select
  // address with two used components gives n = 2, and the button reads its number from component
  // 2.
  const int32_t n = int32_t(SignificantComponents(selectWatcher_.GetBaseAddress()));
  OrvPageLabelToggleButtonWidget* button =
      patchable ? new OrvPatchablePageLabelToggleButtonWidget(signalPathKind, n, stripGateway_, watcherGateway_,
                                                               pageSource_, parent)
                : new OrvPageLabelToggleButtonWidget(signalPathKind, n, watcherGateway_, pageSource_, parent);
  button->setObjectName(QStringLiteral("stripsel"));
  // The base address and both offsets are copied from the watcher, so the button resolves to the
  // same select address as the strip itself. A change to how the watcher is addressed has to be
  // carried over here.
  button->SetBaseAddress(selectWatcher_.GetBaseAddress());
  button->SetOffsetAddress(0, selectWatcher_.GetOffsetAddress(0));
  button->SetOffsetAddress(1, selectWatcher_.GetOffsetAddress(1));
  button->SetStateColors(QColor(Qt::green), GetDefaultButtonColor());
  connect(button, &OrvPageLabelToggleButtonWidget::PageLabelContextMenuRequested, this,
          &OrvPageStrip::PageLabelContextMenuRequested);
  return button;
}

int OrvPageStrip::GetIndexLabelWidth(const OrvPageView* view) const {
  int digits = 1;
  const Queue<int32_t>* list = view != nullptr ? view->GetAxisIndexList(IsVertical() ? 0 : 1) : nullptr;
  // Values are read as unsigned and sorted into widths of one to four digits, so a list whose
  // largest entry is 128 is measured as "888". Anything from 1000 up counts as four digits, a
  // negative entry included. Without a view or a list the width is that of one digit.
  for (uint32_t i = 0; list != nullptr && i < list->GetNumItems(); ++i) {
    const uint32_t v = uint32_t(list->GetItemAt(i));
    if (v >= 1000) digits = std::max(digits, 4);
    else if (v >= 100) digits = std::max(digits, 3);
    else if (v >= 10) digits = std::max(digits, 2);
  }
  return GetCachedTextWidth(fontMetrics(), QString(digits, QLatin1Char('8')));
}

void OrvPageStrip::LinkTabOrderIfNeeded(QWidget* previous) {
  // The flag starts out true and is raised again when an indexed strip sets out to add cells.
  // Strips whose cells stayed the same therefore skip the search through both widget trees on each
  // update.
  if (!tabOrderDirty_) return;
  LinkTabOrder(previous, this);
  tabOrderDirty_ = false;
}

// --- OrvIndexedPageStrip ---

OrvIndexedPageStrip::OrvIndexedPageStrip(const ControlPointAddress& selectAddress, int32_t selectAxis,
                                         IControlPointValueUpdateGateway* watcherGateway,
                                         IControlPointValueUpdateGateway* stripGateway, IPageController* pageSource,
                                         QWidget* parent)
    : OrvPageStrip(selectAddress, selectAxis, watcherGateway, stripGateway, pageSource, parent),
      IndexedPageController(PageIndexOffsets(0, 1, 0)) {
  SetPageSource(pageSource);
}

OrvIndexedPageStrip::~OrvIndexedPageStrip() = default;

QSize OrvIndexedPageStrip::GetCellMinimumSize() const {
  return cells_.empty() ? QSize(0, 0) : cells_.front()->minimumSize();
}

bool OrvIndexedPageStrip::IsInPagedArea(const QWidget* widget, bool) const {
  if (pageWidget_ == nullptr || widget == nullptr || widget == pageWidget_) return false;
  return pageWidget_->isAncestorOf(widget);
}

const Queue<int32_t>* OrvIndexedPageStrip::GetIndexList(bool selectedOnly) const {
  if (selectedOnly) {
    // Axis 1 is the view's secondary axis, the one the cells run along. When the page source is
    // not a view there is no selection to ask for, and the strip's whole list is returned instead.
    if (const auto* view = dynamic_cast<const OrvPageView*>(GetPageSource())) return view->GetSelectedIndices(1);
  }
  return IndexedPageController::GetIndexList(false);
}

void OrvIndexedPageStrip::SetPageWidget(QWidget* pageWidget, QBoxLayout* pageLayout) {
  pageWidget_ = pageWidget;
  pageLayout_ = pageLayout;
}

void OrvIndexedPageStrip::SetCellsHidden(bool hidden) {
  cellsHidden_ = hidden;
  UpdatePageWidgetVisibility();
}

void OrvIndexedPageStrip::UpdatePageWidgetVisibility() {
  if (pageWidget_ == nullptr) return;
  // Depends on both the cell count and the hidden flag, so it has to run after either of them
  // changes; SetCellsHidden and SetPagePosition both call it.
  pageWidget_->setVisible(!cells_.empty() && !cellsHidden_);
}

bool OrvIndexedPageStrip::SetPagePosition(const Queue<int32_t>* secondaryList, int32_t secondaryFirst,
                                          uint32_t secondaryCount, bool& cellsChanged) {
  bool changed = false;
  // Surplus cells go from the end, so those that stay keep their positions. With 8 cells and a
  // count of 6, positions 7 and 6 are deleted, and each pointer leaves cells_ before its widget is
  // destroyed.
  if (cells_.size() > secondaryCount) {
    changed = cellsChanged = true;
    while (cells_.size() > secondaryCount) {
      QWidget* cell = cells_.back();
      cells_.pop_back();
      delete cell;
    }
  }
  std::vector<QWidget*> made;
  if (cells_.size() < secondaryCount && pageWidget_ != nullptr) {
    changed = cellsChanged = true;
    while (cells_.size() < secondaryCount) {
      // Set before CreateCell, so that whatever the new cell registers with this controller gets
      // the cell's own position, which equals its place in cells_.
      nextPosition = int32_t(cells_.size());
      QWidget* cell = CreateCell(pageWidget_);
      if (cell == nullptr) break;  // tried again at the next paging
      made.push_back(cell);
      if (pageLayout_ != nullptr) pageLayout_->addWidget(cell);
      if (!cells_.empty()) QWidget::setTabOrder(cells_.back(), cell);
      cells_.push_back(cell);
    }
    tabOrderDirty_ = true;
  }
  // New cells are still hidden while the page is set and announced. Bound widgets follow their
  // addresses only while shown, so showing them first would have them subscribe to an address that
  // is not paged yet.
  if (SetIndexList(secondaryList, secondaryFirst)) changed = true;
  NotifyAllPageSubscribers();
  for (auto it = made.rbegin(); it != made.rend(); ++it) (*it)->show();
  UpdatePageWidgetVisibility();
  const size_t count = cells_.size();
  // Links only the pairs that involve a new cell. With 5 cells of which 2 are new, from is 3 and
  // the pairs 2-3 and 3-4 are linked; when all cells are new it is 1, as cell 0 has no predecessor
  // in the strip.
  const size_t from = std::max<size_t>(1, count - made.size());
  for (size_t i = from; i < count; ++i) LinkTabOrder(cells_[i - 1], cells_[i]);
  return changed;
}

int32_t OrvIndexedPageStrip::SaveAllCells(Message& message, IPageController* view, int32_t position) {
  return CopyAllCells(&message, nullptr, view, position);
}

int32_t OrvIndexedPageStrip::RestoreAllCells(const Message& message, IPageController* view, int32_t position) {
  (void)CopyAllCells(nullptr, &message, view, position);
  return 0;
}

// A stand-in cell registers alone with this controller and follows every primary index
// of the list in turn, so each page's values are copied without touching the shown cells.
// It starts on the blank page, and a restore blanks it again before each channel: a cell
// keeps the value of the control point it showed until the next one's value arrives, and
// a restored value equal to that stale one would not be sent.
int32_t OrvIndexedPageStrip::CopyAllCells(Message* save, const Message* restore, IPageController* view,
                                          int32_t position) {
  // With a view, the walk goes over the view's primary indices while this strip stays at one
  // secondary position. Without one, it goes over the strip's own list.
  auto* viewController = dynamic_cast<IndexedPageController*>(view);
  const Queue<int32_t>* list =
      viewController != nullptr ? viewController->GetIndexList(false) : IndexedPageController::GetIndexList(false);
  if (list == nullptr || pageWidget_ == nullptr) return -1;

  const Queue<int32_t>* ownList = IndexedPageController::GetIndexList(false);
  const int32_t ownFirst = GetFirst();
  const int32_t ownNext = nextPosition;
  const Queue<int32_t>* viewList = viewController != nullptr ? viewController->GetIndexList(false) : nullptr;
  const int32_t viewFirst = viewController != nullptr ? viewController->GetFirst() : 0;
  Hashtable<IPageChangeSubscriber*, int32_t> saved;
  SwapPageSubscribers(saved);
  nextPosition = 0;
  (void)SetIndexList(ownList, 0);
  auto pageBlank = [this] {
    (void)SetIndexList(nullptr, 0);
    NotifyAllPageSubscribers();
  };

  int32_t result = 0;
  QWidget* cell = CreateCell(pageWidget_);
  if (cell == nullptr) {
    result = -1;
  } else {
    // Unpaged, the cell would subscribe to the first channel's first index when shown.
    pageBlank();
    // Bound widgets follow their addresses only while shown; this one never reaches the screen.
    cell->setAttribute(Qt::WA_DontShowOnScreen);
    cell->show();
    int32_t counter = 0;
    if (restore != nullptr) BeginBatchOnWidgetTreeGateways(cell);
    for (uint32_t i = 0; i < list->GetNumItems(); ++i) {
      if (restore != nullptr && i > 0) pageBlank();
      if (viewController != nullptr) {
        (void)SetIndexList(ownList, position);
        (void)viewController->SetIndexList(list, int32_t(i));
        // Only this strip is told of the view's temporary page; the other strips keep showing
        // theirs.
        viewController->NotifyPageSubscriber(this);
      } else {
        (void)SetIndexList(list, int32_t(i));
        NotifyAllPageSubscribers();
      }
      if (save != nullptr) {
        if (SaveWidgetTreeValues(*save, 0, cell, true) != 0) {
          result = -1;
          break;
        }
      } else {
        (void)RestoreWidgetTreeValues(*restore, 0, cell, counter, true);
      }
    }
    if (restore != nullptr) EndBatchOnWidgetTreeGateways(cell);
    delete cell;
  }

  SwapPageSubscribers(saved);
  nextPosition = ownNext;
  (void)SetIndexList(ownList, ownFirst);
  if (viewController != nullptr) (void)viewController->SetIndexList(viewList, viewFirst);
  return result;
}

}  // namespace msgkit
