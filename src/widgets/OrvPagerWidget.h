// OrvPagerWidget.h — the paging bar of one axis of a page view: cell count, visible window, slider and jump menu.
#pragma once

#ifndef Q_MOC_RUN
#include "msgkit/util/Queue.h"
#endif

#include <QColor>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <cstdint>

namespace msgkit {

class Message;
class OrvNumericMenu;

/// Owns the paging state of one axis: how many cells (indices) there are, how many are
/// visible and which is first. The view rebuilds its strips on StateChanged(). The bar
/// shows the index list as a track with the visible window as a labelled slider that the
/// user drags (middle: move, ends: resize), clicks beside (page) or right-clicks (jump
/// menu). Restored values that arrive before the configuration wait in the pager until
/// ApplyRestoredState(). GUI thread only.
class OrvPagerWidget : public QWidget {
  Q_OBJECT

 public:
  OrvPagerWidget(bool vertical, int32_t defaultVisibleCells, uint32_t maxVisibleCells, QWidget* parent = nullptr);
  ~OrvPagerWidget() override;

  /// The view's index list for this axis (not owned; null for none). Drops the jump menu.
  void SetIndexList(const Queue<uint32_t>* list);
  [[nodiscard]] const Queue<uint32_t>* GetIndexList() const { return indexList_; }

  [[nodiscard]] int32_t GetFirstVisibleCellIndex() const { return firstVisibleCell_; }
  [[nodiscard]] uint32_t GetNumVisibleCells() const { return visibleCells_; }
  [[nodiscard]] uint32_t GetNumCells() const { return cellCount_; }
  [[nodiscard]] uint32_t GetMinVisibleCells() const { return minVisibleCells_; }
  [[nodiscard]] uint32_t GetMaxVisibleCells() const { return maxVisibleCells_; }
  [[nodiscard]] bool IsVertical() const { return vertical_; }
  [[nodiscard]] bool IsDragging() const { return dragging_; }
  [[nodiscard]] OrvNumericMenu* GetJumpMenu() const { return jumpMenu_; }
  /// Colour `index` (0..5) of the bevel; see the .cpp for the roles.
  [[nodiscard]] QColor GetColor(uint32_t index) const { return index < kNumColors ? colors_[index] : QColor(); }

  /// True when a list entry inside the visible window equals `value`; false without a list.
  [[nodiscard]] bool IsCellValueVisible(uint32_t value) const;

  /// Pages by a window (or one cell with Control, Shift or Alt; Control resizes the
  /// window instead). `modifiers` are Qt::KeyboardModifier bits. Always true.
  bool Page(bool forward, Qt::KeyboardModifiers modifiers);

  /// Appends "firstcell" and "visiblecells" (restored values still waiting win); 0, or -1.
  [[nodiscard]] int32_t SaveState(Message& message) const;
  /// Reads "firstcell" and "visiblecells"; the first cell also waits as a restored value.
  void RestoreState(const Message& message);
  /// Applies waiting restored values once the cell count came from a configuration.
  void ApplyRestoredState();

  /// The slider's label for the window first..first+visible-1 over `list`; empty when
  /// nothing is shown ("5", "1-8": list values plus one).
  [[nodiscard]] static QString SliderLabel(const Queue<uint32_t>& list, int32_t first, uint32_t visible);

  static constexpr uint32_t kNumColors = 6;
  static constexpr int32_t kDragTimerMillis = 500;

 Q_SIGNALS:
  void StateChanged();
  void SetCanAddCells(bool can);
  void SetCanRemoveCells(bool can);
  void SetCanPage(bool can);
  void UserChangedFirstVisibleIndex(int32_t first);

 public Q_SLOTS:
  void ShowJumpMenu();
  void SetNumCells(uint32_t n);
  void SetNumVisibleCells(int32_t n);
  void SetFirstVisibleCellIndex(int32_t value, bool isIndexValue = false, bool byUser = false);
  void SetMinVisibleCells(uint32_t n);
  void SetMaxVisibleCells(uint32_t n);
  void AddCell();
  void RemoveCell();
  void PageBackward();
  void PageForward();
  void SetRestoredFirstVisibleCellIndex(int32_t value, bool isIndexValue);
  void SetRestoredNumVisibleCells(int32_t n);
  void DumpJumpMenu();
  void DragTimerTimedOut();
  void JumpSelected(int position);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void StateUpdated();
  void UpdateButtonStates();
  void AdjustWindow(int32_t firstDelta, int32_t countDelta, int32_t frontDelta);
  void UpdateCursor();
  [[nodiscard]] int32_t AxisLength() const;
  [[nodiscard]] int32_t AxisPosition(const QPoint& point) const;
  [[nodiscard]] int32_t CellPixel(int64_t cell) const;
  [[nodiscard]] double CellSize() const;

  bool vertical_;
  QColor colors_[kNumColors];
  QTimer dragTimer_;
  const Queue<uint32_t>* indexList_ = nullptr;
  int32_t pressPosition_ = 0;
  int32_t grabbedEdge_ = 0;
  int32_t sliderStart_ = 0;
  int32_t sliderEnd_ = 0;
  int32_t restoredFirstCell_ = -1;
  bool restoredFirstIsValue_ = false;
  int32_t restoredVisibleCells_ = -1;
  int32_t defaultVisibleCells_;
  uint32_t cellCount_ = 0;
  uint32_t visibleCells_ = 0;
  int32_t firstVisibleCell_ = 0;
  bool dragging_ = false;
  bool stateChangePending_ = false;
  int32_t firstAtPress_ = 0;
  uint32_t minVisibleCells_ = 1;
  uint32_t maxVisibleCells_;
  OrvNumericMenu* jumpMenu_ = nullptr;
  Queue<int32_t> jumpValues_;  // the list's values as the jump menu shows them
};

/// A button of the pager's bar: takes no focus; a right press opens the jump menu.
class PagerWidgetButton : public QToolButton {
  Q_OBJECT

 public:
  PagerWidgetButton(OrvPagerWidget* pager, QWidget* parent);

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  OrvPagerWidget* pager_;
};

}  // namespace msgkit
