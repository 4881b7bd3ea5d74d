// BorderLayout.cpp — a layout of items along a widget's edges around one centre item.
#include "widgets/BorderLayout.h"

#include <QWidget>

#include <algorithm>

namespace msgkit {

// A negative spacing means "same as the margin". The four margins are equal, which lets the size
// and placement code read the left one for every side.
BorderLayout::BorderLayout(QWidget* parent, int32_t margin, int32_t spacing) : QLayout(parent) {
  setContentsMargins(margin, margin, margin, margin);
  setSpacing(spacing < 0 ? margin : spacing);
}

// The layout owns its items, and QLayout leaves deleting them to the subclass.
BorderLayout::~BorderLayout() {
  while (!entries_.empty()) {
    delete entries_.back().item;
    entries_.pop_back();
  }
}

void BorderLayout::AddWidget(QWidget* widget, int32_t position) {
  // Gives the widget to the layout's parent widget before an item refers to it.
  addChildWidget(widget);
  AddItem(new BorderWidgetItem(widget), position);
}

void BorderLayout::AddItem(QLayoutItem* item, int32_t position) {
  entries_.push_back({item, position});
  sizeHintDirty_ = minimumSizeDirty_ = true;
  if (sizeHintDirty_) {
    // Both sizes are computed here, with the new item already in the list, and stored before
    // invalidate() announces the change.
    sizeHint_ = CalculateSize(true);
    sizeHintDirty_ = false;
  }
  if (minimumSizeDirty_) {
    minimumSize_ = CalculateSize(false);
    minimumSizeDirty_ = false;
  }
  invalidate();
}

QLayoutItem* BorderLayout::itemAt(int index) const {
  // Qt walks a layout by raising the index until it gets null, so an index past the end must
  // return null.
  return index >= 0 && size_t(index) < entries_.size() ? entries_[size_t(index)].item : nullptr;
}

// Ownership passes to the caller, and later items move down by one index.
QLayoutItem* BorderLayout::takeAt(int index) {
  if (index < 0 || size_t(index) >= entries_.size()) return nullptr;
  QLayoutItem* item = entries_[size_t(index)].item;
  entries_.erase(entries_.begin() + index);
  return item;  // the sizes stay as they were until the next add
}

// Left and right items add only width, top and bottom ones only height, the centre both. With
// margin 5, a centre of 200x100, a left item 30 wide and a top item 20 high give 240x130.
QSize BorderLayout::CalculateSize(bool hint) const {
  int32_t width = 0, height = 0;
  for (const Entry& e : entries_) {
    const QSize size = hint ? e.item->sizeHint() : e.item->minimumSize();
    if (e.position != kTop && e.position != kBottom) width += size.width();
    if (e.position != kLeft && e.position != kRight) height += size.height();
  }
  const int32_t m = contentsMargins().left();
  return QSize(width + 2 * m, height + 2 * m);
}

void BorderLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  const int32_t m = contentsMargins().left(), s = spacing();
  const int32_t x0 = rect.left();
  const int32_t innerWidth = std::max(rect.width() - 2 * m, 0);
  const int32_t innerHeight = std::max(rect.height() - 2 * m, 0);
  int32_t north = 0, south = 0, west = 0, east = 0;
  QLayoutItem* center = nullptr;
  // Sizes are read back after each placement: an item may limit its own size.
  for (const Entry& e : entries_) {
    // Top and bottom items span the full inner width and come first, because the height left
    // between them sets that of the side items and the centre.
    if (e.position == kTop) {
      e.item->setGeometry(QRect(x0 + m, m + north, innerWidth, e.item->sizeHint().height()));
      north += e.item->geometry().height() + s;
    } else if (e.position == kBottom) {
      // Sized at its old place first, since the final position depends on the height the item
      // really takes.
      e.item->setGeometry(QRect(e.item->geometry().topLeft(), QSize(innerWidth, e.item->sizeHint().height())));
      const QSize actual = e.item->geometry().size();
      south += actual.height() + s;
      // south already includes the gap above this item, so one spacing is added back. With margin
      // 10, spacing 5 and a rectangle 200 high, a 30 high item gets y = 10 + 180 - 35 + 5 = 160
      // and ends at the margin.
      e.item->setGeometry(QRect(QPoint(x0 + m, m + innerHeight - south + s), actual));
    } else if (e.position == kCenter) {
      // Placed last, when the room taken on the four sides is known. If several centre items were
      // added, the last one is laid out.
      center = e.item;
    }
  }
  const int32_t centerHeight = innerHeight - north - south;
  for (const Entry& e : entries_) {
    // Items on one side stack inward in the order they were added, the first one at the edge.
    if (e.position == kLeft) {
      e.item->setGeometry(QRect(x0 + m + west, m + north, e.item->sizeHint().width(), centerHeight));
      west += e.item->geometry().width() + s;
    } else if (e.position == kRight) {
      e.item->setGeometry(QRect(e.item->geometry().topLeft(), QSize(e.item->sizeHint().width(), centerHeight)));
      const QSize actual = e.item->geometry().size();
      east += actual.width() + s;
      e.item->setGeometry(QRect(QPoint(x0 + m + innerWidth - east + s, m + north), actual));
    }
  }
  if (center != nullptr) {
    // Each side total holds one gap per item, so the centre needs no extra spacing. With 300 inner
    // pixels, spacing 5, a left item of 40 and a right one of 60, it gets 300 - 45 - 65 = 190.
    center->setGeometry(QRect(x0 + m + west, m + north, innerWidth - west - east, centerHeight));
  }
}

}  // namespace msgkit
