// PanoscapeGraphicsView.h — the view of one Panoscape scene: zoom steps and limits, fit zoom, Ctrl panning, coupling, saved state.
#pragma once

#ifndef Q_MOC_RUN
#include "msgkit/message/Message.h"
#include "qtsupport/OrvListWidget.h"
#endif

#include <QGraphicsView>
#include <QPoint>

#include <cstdint>

namespace msgkit {

class PanoscapeGraphicsScene;

/// Zoom factors accepted from any source, and the range of the zoom steps.
constexpr float kMinZoomFactor = 0.02f;
constexpr float kMaxZoomFactor = 1000000.0f;
constexpr float kMinZoomStep = 0.1f;
constexpr float kMaxZoomStep = 10.0f;
constexpr float kZoomStepFactor = 1.2f;

/// Shows a Panoscape scene, passing pointer, key and context-menu events to the
/// scene's own handlers instead of the toolkit's item interaction. Ctrl with a button
/// pans. Two views can follow each other's zoom and scroll position (SetMasterView on
/// both). The Edit menu's target for its scene. Scene and master are not owned.
class PanoscapeGraphicsView : public QGraphicsView, public ProxyClipboardTarget {
  Q_OBJECT
 public:
  explicit PanoscapeGraphicsView(PanoscapeGraphicsScene* scene, QWidget* parent = nullptr);
  ~PanoscapeGraphicsView() override = default;

  /// Ignored when equal to the factor or outside 0.02..1e6.
  void SetZoomFactor(float factor);
  [[nodiscard]] float GetZoomFactor() const { return zoomFactor_; }
  void SetMasterView(PanoscapeGraphicsView* master);
  [[nodiscard]] PanoscapeGraphicsView* GetMasterView() const { return master_; }
  /// "pncv_zoom" (only when not 1.0) and "pncv_sbo"; -1 when a field cannot be added.
  [[nodiscard]] int32_t SaveState(Message& state) const;
  /// Takes the zoom now; the scroll offsets wait for RestoreScrollBarOffsets.
  int32_t RestoreState(const Message& state);
  [[nodiscard]] bool IsPanning() const { return panning_; }

 Q_SIGNALS:
  void MouseLeftSceneView();
  void ZoomFactorChanged();
  void DisplayAreaChanged();

 public Q_SLOTS:
  void ZoomIn();
  void ZoomOut();
  void ZoomDefault();
  void RestoreScrollBarOffsets();
  void SynchronizeToMasterDisplayArea();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void PanBy(const QPoint& globalPosition);

  PanoscapeGraphicsScene* scene_;
  PanoscapeGraphicsView* master_ = nullptr;
  float zoomFactor_ = 1.0f;
  bool panning_ = false;
  QPoint panMousePosition_;
  int32_t panScrollValues_[2] = {0, 0};
  int32_t pendingScrollOffsets_[2] = {-1, -1};
  bool shown_ = false;
};

}  // namespace msgkit
