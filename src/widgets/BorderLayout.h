// BorderLayout.h — a layout of items along a widget's edges around one centre item.
#pragma once

#include <QLayout>
#include <QWidget>
#include <QWidgetItem>

#include <cstdint>
#include <vector>

namespace msgkit {

/// A widget item placed exactly where the layout says, without alignment or size limits.
class BorderWidgetItem : public QWidgetItem {
 public:
  explicit BorderWidgetItem(QWidget* widget) : QWidgetItem(widget) {}
  void setGeometry(const QRect& rect) override { widget()->setGeometry(rect); }
};

/// Top and bottom items take the full inner width (stacking inwards), left and right
/// items the height between them, one centre item the rest. Owns its items. The size
/// hint and minimum size are computed when an item is added. GUI thread only.
class BorderLayout : public QLayout {
  Q_OBJECT

 public:
  enum Position : int32_t { kLeft = 0, kTop = 1, kBottom = 2, kRight = 3, kCenter = 4 };

  /// A negative `spacing` takes the margin.
  BorderLayout(QWidget* parent, int32_t margin, int32_t spacing);
  ~BorderLayout() override;

  void AddWidget(QWidget* widget, int32_t position);
  void AddItem(QLayoutItem* item, int32_t position);
  /// The toolkit's adding puts the item at the left edge.
  void addItem(QLayoutItem* item) override { AddItem(item, kLeft); }
  [[nodiscard]] QLayoutItem* itemAt(int index) const override;
  [[nodiscard]] QLayoutItem* takeAt(int index) override;
  [[nodiscard]] int count() const override { return int(entries_.size()); }
  [[nodiscard]] QSize sizeHint() const override { return sizeHint_; }
  [[nodiscard]] QSize minimumSize() const override { return minimumSize_; }
  [[nodiscard]] Qt::Orientations expandingDirections() const override { return Qt::Horizontal | Qt::Vertical; }
  [[nodiscard]] bool hasHeightForWidth() const override { return false; }
  void setGeometry(const QRect& rect) override;

 private:
  struct Entry {
    QLayoutItem* item;
    int32_t position;
  };
  [[nodiscard]] QSize CalculateSize(bool hint) const;

  std::vector<Entry> entries_;
  QSize sizeHint_{0, 0};
  QSize minimumSize_{0, 0};
  bool sizeHintDirty_ = true;
  bool minimumSizeDirty_ = true;
};

}  // namespace msgkit
