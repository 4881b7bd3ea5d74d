// FlowLayout.cpp — a layout that flows widgets into wrapping rows, or into columns balanced for a given width.
#include "widgets/FlowLayout.h"

#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <limits>

namespace msgkit {

// Places a layout's items in wrapping rows or in columns and answers Qt's size questions with the
// same arithmetic. Row mode works from size hints, column mode from minimum sizes. DoRowLayout and
// DoColumnLayout serve both jobs: with trial set they only measure, without it they also move the
// items. heightForWidth and minimumSize keep their last answer in mutable caches that invalidate
// clears. lineGap is public and feeds those answers, so after a change to it invalidate has to be
// called before they are asked again.
FlowLayout::FlowLayout(bool columnMode, bool columnHeightForWidth, QWidget* parent)
    : QLayout(parent), columnMode_(columnMode), columnHeightForWidth_(columnHeightForWidth) {}

FlowLayout::~FlowLayout() {
  while (!items_.empty()) {
    delete items_.back();
    items_.pop_back();
  }
}

void FlowLayout::addItem(QLayoutItem* item) {
  items_.push_back(item);
  invalidate();
}

void FlowLayout::InsertItem(int index, QLayoutItem* item) {
  if (index < 0 || size_t(index) > items_.size()) return;
  items_.insert(items_.begin() + index, item);
  invalidate();
}

void FlowLayout::InsertWidget(int index, QWidget* widget) {
  // The range is checked before addChildWidget, so a refused index leaves the widget's parent
  // unchanged and creates no QWidgetItem that nobody would own.
  if (index < 0 || size_t(index) > items_.size()) return;
  addChildWidget(widget);
  InsertItem(index, new QWidgetItem(widget));
}

QLayoutItem* FlowLayout::itemAt(int index) const {
  return index >= 0 && size_t(index) < items_.size() ? items_[size_t(index)] : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
  if (index < 0 || size_t(index) >= items_.size()) return nullptr;
  QLayoutItem* item = items_[size_t(index)];
  items_.erase(items_.begin() + index);
  return item;
}

Qt::Orientations FlowLayout::expandingDirections() const {
  return columnMode_ ? QLayout::expandingDirections() : Qt::Orientations();
}

void FlowLayout::invalidate() {
  // A negative width marks a cache as empty; a cached minimum of 0 x 0 still counts as valid.
  minimumCache_ = QSize(-1, -1);
  cachedWidth_ = -1;
  QLayout::invalidate();
}

int32_t FlowLayout::Margin() const {
  const QMargins m = contentsMargins();
  return m.left();
}

int32_t FlowLayout::ColumnSpacing() const {
  const int s = spacing();
  return s < 0 ? Margin() : s;
}

std::vector<QSize> FlowLayout::MinimumSizes() const {
  std::vector<QSize> sizes;
  sizes.reserve(items_.size());
  for (const QLayoutItem* item : items_) sizes.push_back(item->minimumSize());
  return sizes;
}

int32_t FlowLayout::DoRowLayout(const QRect& rect, bool trial) const {
  int32_t x = rect.left(), y = rect.top(), lineHeight = 0;
  const int32_t gap = spacing();
  for (QLayoutItem* item : items_) {
    const QSize hint = item->sizeHint();
    const int32_t advance = hint.width() > 0 ? hint.width() + gap : 0;
    int32_t nextX = x + advance;
    // The item's end is tested without the trailing gap. The lineHeight test keeps an item that is
    // too wide from wrapping again in a row that has no height yet. Width 100, gap 5, items 40
    // wide: the second ends at 85 and stays, the third would end at 130 and starts the next row.
    if (nextX - gap > rect.right() && lineHeight > 0) {
      x = rect.left();
      y += lineHeight + lineGap;
      nextX = x + advance;
      lineHeight = 0;
    }
    if (!trial) item->setGeometry(QRect(QPoint(x, y), hint));
    x = nextX;
    lineHeight = std::max(lineHeight, hint.height());
  }
  return y + lineHeight - rect.top();
}

int32_t FlowLayout::ColumnCount(int32_t width, const std::vector<QSize>& sizes, int32_t& stacked) const {
  const int32_t m = Margin(), s = ColumnSpacing();
  stacked = 2 * m + (sizes.empty() ? 0 : s * int32_t(sizes.size() - 1));
  int32_t widest = 0;
  for (const QSize& size : sizes) {
    stacked += size.height();
    widest = std::max(widest, size.width());
  }
  if (sizes.empty() || widest <= 0) return 0;
  // k columns need k * widest + (k - 1) * lineGap + 2 * m, so one lineGap is added to the width
  // before dividing. Width 320, margin 10, widest 95 and lineGap 5 give 305 / 100 = 3 columns. A
  // width too small for one column still yields 1.
  return std::max((lineGap + width - 2 * m) / (widest + lineGap), 1);
}

void FlowLayout::PlaceColumn(size_t first, size_t last, int32_t x, int32_t width,
                             const std::vector<QSize>& sizes) const {
  const int32_t s = ColumnSpacing();
  int32_t y = Margin();
  for (size_t i = first; i < last; ++i) {
    const int32_t h = sizes[i].height();
    items_[i]->setGeometry(QRect(x, y, width, h));
    // An item without height still gets a geometry but takes up no room, not even the spacing.
    if (h > 0) y += h + s;
  }
}

int32_t FlowLayout::DoColumnLayout(const QRect& rect, bool trial) const {
  const std::vector<QSize> sizes = MinimumSizes();
  const int32_t m = Margin(), s = ColumnSpacing();
  int32_t x = m, y = m, columnWidth = 0;
  size_t first = 0;
  int32_t stacked = 0;
  const int32_t columns = ColumnCount(rect.width(), sizes, stacked);
  const int32_t perColumn = columns > 0 ? int32_t(sizes.size()) / columns : 0;
  // The first column takes the remainder as well: 11 items in 3 columns give quotas of 5, 3 and 3.
  int32_t quota = columns > 0 ? int32_t(sizes.size()) % columns + perColumn : -1;
  for (size_t i = 0; i < sizes.size(); ++i) {
    const int32_t w = sizes[i].width(), h = sizes[i].height();
    if (h <= 0) continue;
    --quota;
    // y is the top of this item, so m + h + y is the column's height including the bottom margin.
    // Too little height or a used-up quota closes the column.
    if (m + h + y > rect.height() || quota < 0) {
      if (!trial) PlaceColumn(first, i, x, columnWidth, sizes);
      x += lineGap + columnWidth;
      columnWidth = w;
      first = i;
      y = m + h + s;
      quota = perColumn - 1;
    } else {
      columnWidth = std::max(columnWidth, w);
      y += h + s;
    }
  }
  if (!trial) PlaceColumn(first, sizes.size(), x, columnWidth, sizes);
  return x + columnWidth;
}

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  (void)(columnMode_ ? DoColumnLayout(rect, false) : DoRowLayout(rect, false));
}

int32_t FlowLayout::BalancedHeight(int32_t columns, int32_t stacked, const std::vector<QSize>& sizes) const {
  const int32_t m = Margin(), s = ColumnSpacing();
  const size_t n = sizes.size();
  std::vector<std::deque<size_t>> cols(static_cast<size_t>(columns));
  std::vector<int64_t> heights(static_cast<size_t>(columns), 0);
  const size_t perColumn = n / size_t(columns) + 1;
  auto add = [&](size_t c, size_t item, bool front) {
    // The first item of a column brings both margins, a later one a single spacing. remove tests
    // for emptiness after its pop, so it takes off exactly what was added.
    heights[c] += (cols[c].empty() ? 2 * m : s) + sizes[item].height();
    if (front) {
      cols[c].push_front(item);
    } else {
      cols[c].push_back(item);
    }
  };
  auto remove = [&](size_t c, bool front) {
    const size_t item = front ? cols[c].front() : cols[c].back();
    if (front) {
      cols[c].pop_front();
    } else {
      cols[c].pop_back();
    }
    heights[c] -= (cols[c].empty() ? 2 * m : s) + sizes[item].height();
    return item;
  };
  for (size_t i = 0; i < n; ++i) add(i / perColumn, i, false);
  const int64_t target = n > 0 ? stacked / int64_t(n) : 0;
  uint64_t bestScore = std::numeric_limits<uint64_t>::max();
  int64_t result = stacked;
  for (;;) {
    size_t tallest = 0, shortest = 0;
    int64_t tallestHeight = 0, shortestHeight = stacked;
    uint64_t score = 0;
    for (size_t c = 0; c < cols.size(); ++c) {
      if (heights[c] > tallestHeight) {
        tallestHeight = heights[c];
        tallest = c;
      }
      if (heights[c] < shortestHeight) {
        shortestHeight = heights[c];
        shortest = c;
      }
      const uint64_t d = uint64_t(std::llabs(heights[c] - target));
      score += d * d;
    }
    // The score must fall strictly with each pass, which also guarantees an end. Heights 10, 20,
    // 30, 40 in 2 columns without margin or spacing start as 60 and 40 with score 1450; moving the
    // 30 gives 30 and 70 with score 2050, so the loop stops and 60 is the result.
    if (tallest == shortest || score >= bestScore) break;
    bestScore = score;
    result = heights[tallest];
    if (tallest > shortest) {
      // Each column on the way passes its front item to the back of its left neighbour, so the
      // items keep their reading order while the tallest column loses one and the shortest gains
      // one.
      for (size_t k = tallest; k > shortest; --k) {
        if (!cols[k].empty()) add(k - 1, remove(k, true), false);
      }
    } else {
      for (size_t k = tallest; k < shortest; ++k) {
        if (!cols[k].empty()) add(k + 1, remove(k, false), true);
      }
    }
  }
  return int32_t(result);
}

int FlowLayout::heightForWidth(int width) const {
  if (width == cachedWidth_) return cachedHeight_;
  if (!columnMode_) {
    cachedHeight_ = DoRowLayout(QRect(0, 0, width, 0), true);
    cachedWidth_ = width;
    return cachedHeight_;
  }
  if (!columnHeightForWidth_) return -1;
  const std::vector<QSize> sizes = MinimumSizes();
  int32_t stacked = 0;
  const int32_t columns = ColumnCount(width, sizes, stacked);
  const int32_t height = columns == 0 ? 0 : columns == 1 ? stacked + 10 : BalancedHeight(columns, stacked, sizes) + 10;
  cachedWidth_ = width;
  cachedHeight_ = height;
  return height;
}

int32_t FlowLayout::WidthForHeight(int32_t height) const {
  if (!columnMode_) return -1;
  // No width to fit: one column's quota holds every item, so only the height breaks
  // columns (a wide trial would cap each further column at items / columns).
  return DoColumnLayout(QRect(0, 0, 0, height), true);
}

QSize FlowLayout::minimumSize() const {
  if (!minimumSizeEnabled) return QSize(0, 0);
  if (minimumCache_.width() >= 0) return minimumCache_;
  const std::vector<QSize> sizes = MinimumSizes();
  if (!columnMode_ || columnHeightForWidth_) {
    QSize largest(0, 0);
    for (const QSize& size : sizes) largest = largest.expandedTo(size);
    minimumCache_ = largest;
    return minimumCache_;
  }
  const int32_t m = Margin(), s = ColumnSpacing();
  QSize best(0, 0);
  int64_t bestMeasure = -1;
  // Tries each column length from all items down to one and keeps the shape with the smallest
  // width² + height². The strict comparison lets the larger k win a tie. Four 50 x 20 items
  // without margins or gaps: 50 x 80 measures 8900, 100 x 60 13600, 100 x 40 11600 and 200 x 20
  // 40400, so 50 x 80 is chosen.
  for (size_t k = sizes.size(); k >= 1; --k) {
    int32_t width = 0, tallest = 0, columns = 0;
    for (size_t start = 0; start < sizes.size(); start += k) {
      int32_t columnWidth = 0, columnHeight = 0;
      bool firstInColumn = true;
      for (size_t i = start; i < std::min(start + k, sizes.size()); ++i) {
        columnWidth = std::max(columnWidth, sizes[i].width());
        if (sizes[i].height() <= 0) continue;
        columnHeight += sizes[i].height() + (firstInColumn ? 0 : s);
        firstInColumn = false;
      }
      width += columnWidth;
      tallest = std::max(tallest, columnHeight);
      ++columns;
    }
    width += lineGap * (columns - 1) + 2 * m;
    const int32_t height = tallest + 2 * m;
    const int64_t measure = int64_t(width) * width + int64_t(height) * height;
    if (bestMeasure < 0 || measure < bestMeasure) {
      bestMeasure = measure;
      best = QSize(width, height);
    }
  }
  minimumCache_ = best;
  return best;
}

}  // namespace msgkit
