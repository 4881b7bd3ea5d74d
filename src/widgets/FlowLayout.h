// FlowLayout.h — a layout that flows widgets into wrapping rows, or into columns balanced for a given width.
#pragma once

#include <QLayout>

#include <cstdint>
#include <vector>

namespace msgkit {

/// Row mode: left to right, wrapping at the right edge, height for width. Column mode:
/// top to bottom, a new column when the next item would pass the bottom; it can report
/// a balanced height for a width, the width for a height (WidthForHeight) or a
/// most-square minimum size. Owns its items. GUI thread only.
class FlowLayout : public QLayout {
  Q_OBJECT

 public:
  FlowLayout(bool columnMode, bool columnHeightForWidth, QWidget* parent = nullptr);
  ~FlowLayout() override;

  void addItem(QLayoutItem* item) override;
  /// Inserts at `index` (0 .. count); nothing outside that range.
  void InsertItem(int index, QLayoutItem* item);
  void InsertWidget(int index, QWidget* widget);
  [[nodiscard]] QLayoutItem* itemAt(int index) const override;
  [[nodiscard]] QLayoutItem* takeAt(int index) override;
  [[nodiscard]] int count() const override { return int(items_.size()); }

  [[nodiscard]] QSize sizeHint() const override { return minimumSize(); }
  [[nodiscard]] QSize maximumSize() const override { return QSize(524287, 524287); }
  [[nodiscard]] QSize minimumSize() const override;
  [[nodiscard]] Qt::Orientations expandingDirections() const override;
  [[nodiscard]] bool hasHeightForWidth() const override { return !columnMode_ || columnHeightForWidth_; }
  [[nodiscard]] int heightForWidth(int width) const override;
  void setGeometry(const QRect& rect) override;
  void invalidate() override;

  /// Column mode: the width a column layout of `height` uses; -1 in row mode.
  [[nodiscard]] int32_t WidthForHeight(int32_t height) const;

  /// Extra distance between rows (row mode) or columns (column mode).
  int32_t lineGap = 0;
  /// False makes the minimum size, and the size hint, (0, 0).
  bool minimumSizeEnabled = true;

 private:
  [[nodiscard]] int32_t Margin() const;
  [[nodiscard]] int32_t ColumnSpacing() const;
  [[nodiscard]] int32_t DoRowLayout(const QRect& rect, bool trial) const;
  [[nodiscard]] int32_t DoColumnLayout(const QRect& rect, bool trial) const;
  /// Columns that fit `width` (0 without items or widths); `stacked` gets T.
  [[nodiscard]] int32_t ColumnCount(int32_t width, const std::vector<QSize>& sizes, int32_t& stacked) const;
  [[nodiscard]] int32_t BalancedHeight(int32_t columns, int32_t stacked, const std::vector<QSize>& sizes) const;
  [[nodiscard]] std::vector<QSize> MinimumSizes() const;
  void PlaceColumn(size_t first, size_t last, int32_t x, int32_t width, const std::vector<QSize>& sizes) const;

  bool columnMode_;
  bool columnHeightForWidth_;
  std::vector<QLayoutItem*> items_;
  mutable QSize minimumCache_{-1, -1};
  mutable int32_t cachedWidth_ = -1;
  mutable int32_t cachedHeight_ = -1;
};

}  // namespace msgkit
