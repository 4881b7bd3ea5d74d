// SubcueCategoryLayout.cpp — the strip of subcue-category panels: full height each, as wide as their button columns need.
#include "widgets/SubcueCategoryLayout.h"

#include "widgets/FlowLayout.h"

#include <QWidget>

#include <algorithm>

namespace msgkit {
namespace {

// Lays panels out from left to right, each at the full height, with a width derived from that
// height by the panel's flow layout. Hidden panels take no room. minimumSize() caches its result
// until invalidate(), which inserting and taking items call.
bool IsHiddenItem(const QLayoutItem* item) { return item->widget() != nullptr && item->widget()->isHidden(); }

}  // namespace

SubcueCategoryLayout::~SubcueCategoryLayout() {
  while (!items_.empty()) {
    delete items_.back();
    items_.pop_back();
  }
}

void SubcueCategoryLayout::AddWidget(int index, QWidget* panel, FlowLayout* flow) {
  // An index equal to the item count appends. The range is checked before the panel is adopted, so
  // a refused index leaves it untouched.
  if (index < 0 || size_t(index) > items_.size()) return;
  addChildWidget(panel);
  InsertItem(index, new FlowWidgetItem(panel, flow));
}

void SubcueCategoryLayout::InsertItem(int index, QLayoutItem* item) {
  if (index < 0 || size_t(index) > items_.size()) return;
  items_.insert(items_.begin() + index, item);
  invalidate();
}

QLayoutItem* SubcueCategoryLayout::itemAt(int index) const {
  return index >= 0 && size_t(index) < items_.size() ? items_[size_t(index)] : nullptr;
}

QLayoutItem* SubcueCategoryLayout::takeAt(int index) {
  if (index < 0 || size_t(index) >= items_.size()) return nullptr;
  // The item is handed to the caller, who must delete it; the destructor deletes only what is
  // still in the list.
  QLayoutItem* item = items_[size_t(index)];
  items_.erase(items_.begin() + index);
  invalidate();
  return item;
}

void SubcueCategoryLayout::invalidate() {
  QLayout::invalidate();
  // A negative width marks the cache as empty.
  minimumCache_ = QSize(-1, 0);
}

QSize SubcueCategoryLayout::minimumSize() const {
  if (minimumCache_.width() >= 0) return minimumCache_;
  // The left margin is applied on all four sides. With margin 4, spacing 6 and two visible panels
  // 50 and 70 wide, the width is 4 + 50 + 6 + 70 + 4 = 134.
  const int m = contentsMargins().left(), s = spacing();
  int width = m, height = 0;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (IsHiddenItem(items_[i])) continue;
    const QSize size = items_[i]->minimumSize();
    width += size.width() + (i + 1 < items_.size() ? s : 0);
    height = std::max(height, size.height());
  }
  minimumCache_ = QSize(width + m, height + 2 * m);
  return minimumCache_;
}

void SubcueCategoryLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  const int m = contentsMargins().left(), s = spacing();
  const int available = rect.height() - 2 * m;
  int x = m;
  for (QLayoutItem* item : items_) {
    int width = 0;
    if (!IsHiddenItem(item)) {
      if (auto* panel = dynamic_cast<FlowWidgetItem*>(item)) {
        FlowLayout* flow = panel->GetFlowLayout();
        if (flow != nullptr) {
          // The flow layout usually sits in an inner widget of the panel.
          const QWidget* inner = flow->parentWidget();
          const QWidget* outer = panel->widget();
          int h = available;
          // Takes off what the panel needs around the flow layout: with 300 available, an outer
          // height of 200 and an inner one of 170, the flow gets 270. The width is corrected the
          // other way, by adding the outer surplus.
          if (inner != nullptr) h += inner->height() - outer->height();
          width = flow->WidthForHeight(h);
          if (inner != nullptr && width >= 0) width += outer->width() - inner->width();
        }
      } else {
        width = item->sizeHint().width();
      }
    }
    item->setGeometry(QRect(x, m, width, available));
    // A hidden or zero-width item adds no spacing, so the next one starts at the same x.
    if (width > 0) x += width + s;
  }
}

}  // namespace msgkit
