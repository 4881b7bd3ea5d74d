// PanoscapeGraphicsView.cpp — the view of one Panoscape scene: zoom steps and limits, fit zoom, Ctrl panning, coupling, saved state.
#include "space/PanoscapeGraphicsView.h"

#include "qtsupport/EditMenuHook.h"
#include "space/PanoscapeGraphicsScene.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTransform>

#include <algorithm>

namespace msgkit {
namespace {

// Shows a scene with its own zoom, panning and scroll state, and hands the remaining input to the
// scene. Zoom changes pass through SetZoomFactor; they and the scroll bars raise
// DisplayAreaChanged, which a following view answers by copying zoom and offsets. Pointer events
// reach HandleMouseEvent as 1 for press, 0 for move, -1 for release and 2 for double click, unless
// a Ctrl press has started a pan. Restored scroll offsets wait until the scene reports that it is
// loaded.
constexpr float kFitStartZoom = 10.0f;
// Leaves a border around the content: a width of 100 is fitted as 110.
constexpr double kFitMargin = 1.1;

}  // namespace

PanoscapeGraphicsView::PanoscapeGraphicsView(PanoscapeGraphicsScene* scene, QWidget* parent)
    : QGraphicsView(scene, parent), ProxyClipboardTarget(scene), scene_(scene) {
  setFocusPolicy(Qt::StrongFocus);
  setCacheMode(QGraphicsView::CacheBackground);
  viewport()->setMouseTracking(true);  // hover moves highlight trisets and report the pointer
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &PanoscapeGraphicsView::DisplayAreaChanged);
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &PanoscapeGraphicsView::DisplayAreaChanged);
  if (scene_ != nullptr) {
    scene_->SetView(this);
    connect(scene_, &PanoscapeGraphicsScene::PanoscapeLoaded, this, &PanoscapeGraphicsView::RestoreScrollBarOffsets);
  }
}

void PanoscapeGraphicsView::SetZoomFactor(float factor) {
  // Written as a negated range test so that NaN is rejected too. Ignoring an equal factor also
  // ends the echo between two views that follow each other.
  if (factor == zoomFactor_ || !(factor >= kMinZoomFactor && factor <= kMaxZoomFactor)) return;
  zoomFactor_ = factor;
  setTransform(QTransform::fromScale(factor, factor));
  Q_EMIT ZoomFactorChanged();
  Q_EMIT DisplayAreaChanged();
}

void PanoscapeGraphicsView::ZoomIn() {
  // The step range is narrower than what SetZoomFactor accepts. From 1.0 a step gives 1.2, but
  // from a factor of 50 either step lands on 10, and from 0.05 either lands on 0.1.
  SetZoomFactor(std::clamp(zoomFactor_ * kZoomStepFactor, kMinZoomStep, kMaxZoomStep));
}

void PanoscapeGraphicsView::ZoomOut() {
  SetZoomFactor(std::clamp(zoomFactor_ / kZoomStepFactor, kMinZoomStep, kMaxZoomStep));
}

void PanoscapeGraphicsView::ZoomDefault() {
  QRectF r = scene_ != nullptr ? scene_->VisibleItemsBoundingRect() : QRectF();
  // Without visible content of some width and height there is nothing to fit.
  if (r.width() <= 0.0 || r.height() <= 0.0) {
    SetZoomFactor(1.0f);
    return;
  }
  const QPointF middle = r.center();
  r.setSize(r.size() * kFitMargin);
  r.moveCenter(middle);
  const QPointF centre = r.intersected(sceneRect()).center();
  SetZoomFactor(kFitStartZoom);
  centerOn(centre);
  // Starts at the closest step zoom and moves out through 8.33, 6.94 and so on until the enlarged
  // rectangle is visible. ZoomOut clamps to kMinZoomStep, so the loop ends there even if the
  // content still does not fit.
  while (!mapToScene(QRect(0, 0, viewport()->width(), viewport()->height())).boundingRect().contains(r) &&
         zoomFactor_ > kMinZoomStep) {
    ZoomOut();
    centerOn(centre);
  }
}

void PanoscapeGraphicsView::SetMasterView(PanoscapeGraphicsView* master) {
  if (master == master_) return;
  // The old connection is dropped first, so that a former master no longer moves this view. Null
  // ends the following; a new master takes effect at its next change, not at once.
  if (master_ != nullptr) {
    disconnect(master_, &PanoscapeGraphicsView::DisplayAreaChanged, this,
               &PanoscapeGraphicsView::SynchronizeToMasterDisplayArea);
  }
  master_ = master;
  if (master_ != nullptr) {
    connect(master_, &PanoscapeGraphicsView::DisplayAreaChanged, this,
            &PanoscapeGraphicsView::SynchronizeToMasterDisplayArea);
  }
}

void PanoscapeGraphicsView::SynchronizeToMasterDisplayArea() {
  if (master_ == nullptr) return;
  // Zoom comes first because the scroll ranges depend on it; offsets set earlier would be clamped
  // to the old range.
  SetZoomFactor(master_->GetZoomFactor());
  horizontalScrollBar()->setValue(master_->horizontalScrollBar()->value());
  verticalScrollBar()->setValue(master_->verticalScrollBar()->value());
}

int32_t PanoscapeGraphicsView::SaveState(Message& state) const {
  if (zoomFactor_ != 1.0f && state.AppendFloat("pncv_zoom", zoomFactor_) != 0) return -1;
  // Both offsets share one field name, so their order is the format: index 0 is horizontal and
  // index 1 vertical, as RestoreState reads them.
  if (state.AppendInt32("pncv_sbo", horizontalScrollBar()->value()) != 0) return -1;
  if (state.AppendInt32("pncv_sbo", verticalScrollBar()->value()) != 0) return -1;
  return 0;
}

int32_t PanoscapeGraphicsView::RestoreState(const Message& state) {
  float zoom = 1.0f;
  // A missing field means 1.0, the factor that SaveState leaves out.
  if (state.ReadFloat("pncv_zoom", zoom) != 0) zoom = 1.0f;
  SetZoomFactor(zoom);
  for (uint32_t i = 0; i < 2; ++i) {
    int32_t offset = -1;
    pendingScrollOffsets_[i] = state.ReadInt32("pncv_sbo", i, offset) == 0 ? offset : -1;
  }
  return 0;
}

// Applied after loading, since a scroll bar clamps values to a range that depends on the scene's
// extent. Each offset is used once, so a later load does not move the view again.
void PanoscapeGraphicsView::RestoreScrollBarOffsets() {
  QScrollBar* bars[2] = {horizontalScrollBar(), verticalScrollBar()};
  for (uint32_t i = 0; i < 2; ++i) {
    if (pendingScrollOffsets_[i] < 0) continue;
    bars[i]->setValue(pendingScrollOffsets_[i]);
    pendingScrollOffsets_[i] = -1;
  }
}

void PanoscapeGraphicsView::PanBy(const QPoint& globalPosition) {
  // Adds to the wanted position instead of reading the bar back, so movement beyond the end of the
  // range is remembered. With the bar at 50, dragging from x 200 to 180 gives 70.
  panScrollValues_[0] += panMousePosition_.x() - globalPosition.x();
  panScrollValues_[1] += panMousePosition_.y() - globalPosition.y();
  panMousePosition_ = globalPosition;
  horizontalScrollBar()->setValue(panScrollValues_[0]);
  verticalScrollBar()->setValue(panScrollValues_[1]);
}

void PanoscapeGraphicsView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) setFocus(Qt::OtherFocusReason);
  // Ctrl matters only at the press. From then on panning_ decides, so letting go of the key during
  // the drag does not stop the pan, and the scene sees none of it.
  if ((event->modifiers() & Qt::ControlModifier) != 0) {
    panning_ = true;
    viewport()->setCursor(Qt::ClosedHandCursor);
    panMousePosition_ = event->globalPosition().toPoint();
    panScrollValues_[0] = horizontalScrollBar()->value();
    panScrollValues_[1] = verticalScrollBar()->value();
  } else if (scene_ != nullptr) {
    scene_->HandleMouseEvent(1, event->button(), event->buttons(), event->modifiers(),
                             mapToScene(event->position().toPoint()));
  }
  event->accept();
}

void PanoscapeGraphicsView::mouseMoveEvent(QMouseEvent* event) {
  if (panning_) {
    PanBy(event->globalPosition().toPoint());
  } else if (scene_ != nullptr) {
    scene_->HandleMouseEvent(0, event->button(), event->buttons(), event->modifiers(),
                             mapToScene(event->position().toPoint()));
  }
  event->accept();
}

void PanoscapeGraphicsView::mouseReleaseEvent(QMouseEvent* event) {
  viewport()->unsetCursor();
  if (panning_) {
    PanBy(event->globalPosition().toPoint());
    panning_ = false;
  } else if (scene_ != nullptr) {
    scene_->HandleMouseEvent(-1, event->button(), event->buttons(), event->modifiers(),
                             mapToScene(event->position().toPoint()));
  }
  event->accept();
}

void PanoscapeGraphicsView::mouseDoubleClickEvent(QMouseEvent* event) {
  // Qt sends the second press of a double click here and not to mousePressEvent; its release still
  // arrives in mouseReleaseEvent.
  if (scene_ != nullptr) {
    scene_->HandleMouseEvent(2, event->button(), event->buttons(), event->modifiers(),
                             mapToScene(event->position().toPoint()));
  }
  event->accept();
}

void PanoscapeGraphicsView::contextMenuEvent(QContextMenuEvent* event) {
  if (scene_ != nullptr) scene_->ShowContextMenu(mapToScene(event->pos()));
  event->accept();
}

void PanoscapeGraphicsView::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // These keys are consumed even without Ctrl, when they do nothing, so the scene never receives
  // them.
  if (key == Qt::Key_Equal || key == Qt::Key_BracketLeft || key == Qt::Key_BracketRight) {
    if ((event->modifiers() & Qt::ControlModifier) != 0) {
      if (key == Qt::Key_Equal) ZoomDefault();
      if (key == Qt::Key_BracketLeft) ZoomOut();
      if (key == Qt::Key_BracketRight) ZoomIn();
    }
    event->accept();
    return;
  }
  if (scene_ != nullptr && scene_->HandleSceneKey(key, event->modifiers())) {
    event->accept();
    return;
  }
  // An ignored key event goes on to the parent widget.
  event->ignore();
}

void PanoscapeGraphicsView::focusInEvent(QFocusEvent* event) {
  QGraphicsView::focusInEvent(event);
  // The Edit menu follows the focus, so with several views it acts on the one last entered.
  UpdateEditMenuSlot(this);
}

void PanoscapeGraphicsView::leaveEvent(QEvent* event) {
  QGraphicsView::leaveEvent(event);
  Q_EMIT MouseLeftSceneView();
}

void PanoscapeGraphicsView::showEvent(QShowEvent* event) {
  QGraphicsView::showEvent(event);
  // shown_ pairs the calls: the scene gets one ViewShown, then one ViewHidden, even if Qt repeats
  // an event.
  if (shown_) return;
  shown_ = true;
  if (scene_ != nullptr) scene_->ViewShown();
  setFocus(Qt::OtherFocusReason);
}

void PanoscapeGraphicsView::hideEvent(QHideEvent* event) {
  QGraphicsView::hideEvent(event);
  if (!shown_) return;
  shown_ = false;
  if (scene_ != nullptr) scene_->ViewHidden();
}

}  // namespace msgkit
