// SubcueCategoryLayout.h — the strip of subcue-category panels: full height each, as wide as their button columns need.
#pragma once

#include <QLayout>
#include <QWidgetItem>

#include <vector>

namespace msgkit {

class FlowLayout;

/// A panel in the strip, with the column flow layout inside it (not owned).
class FlowWidgetItem : public QWidgetItem {
 public:
  FlowWidgetItem(QWidget* panel, FlowLayout* flow) : QWidgetItem(panel), flow_(flow) {}
  [[nodiscard]] FlowLayout* GetFlowLayout() const { return flow_; }

 private:
  FlowLayout* flow_;
};

/// Lays panels side by side: each gets the strip's inner height and the width its flow
/// layout needs for that height; hidden panels take no room. Owns its items. GUI thread
/// only.
class SubcueCategoryLayout : public QLayout {
  Q_OBJECT

 public:
  explicit SubcueCategoryLayout(QWidget* parent = nullptr) : QLayout(parent) {}
  ~SubcueCategoryLayout() override;

  /// Inserts `panel` with its flow layout at `index` (0 .. count).
  void AddWidget(int index, QWidget* panel, FlowLayout* flow);
  void InsertItem(int index, QLayoutItem* item);
  void addItem(QLayoutItem* item) override { InsertItem(count(), item); }
  [[nodiscard]] QLayoutItem* itemAt(int index) const override;
  [[nodiscard]] QLayoutItem* takeAt(int index) override;
  [[nodiscard]] int count() const override { return int(items_.size()); }
  [[nodiscard]] QSize sizeHint() const override { return minimumSize(); }
  [[nodiscard]] QSize minimumSize() const override;
  [[nodiscard]] QSize maximumSize() const override { return QSize(524287, 524287); }
  [[nodiscard]] Qt::Orientations expandingDirections() const override { return Qt::Horizontal | Qt::Vertical; }
  [[nodiscard]] bool hasHeightForWidth() const override { return false; }
  void setGeometry(const QRect& rect) override;
  void invalidate() override;

 private:
  std::vector<QLayoutItem*> items_;
  mutable QSize minimumCache_{-1, 0};
};

}  // namespace msgkit
