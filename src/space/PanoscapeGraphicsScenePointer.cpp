// PanoscapeGraphicsScenePointer.cpp — the scene's pointer, context-menu and key handling: editing modes, drag and scale, rubber band, typed output numbers.
#include "space/PanoscapeGraphicsScene.h"

#include "db/OrvSpaceNode.h"
#include "db/OrvTriset.h"
#include "space/IPanoscapeSceneHost.h"
#include "space/MapGeometry.h"
#include "space/MapStorage.h"
#include "space/OrvSpaceNodeItem.h"
#include "space/OrvTrajectoryNodeItem.h"
#include "space/OrvTrisetItem.h"

#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QPen>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <span>

namespace msgkit {
namespace {

// How close to the map's edge a dragged box may come, in scene units.
constexpr double kDragMargin = 10.0;

// PickMask adds these two bits according to the locks, one for the trajectory and one for the map.
constexpr uint32_t kTrajectoryNodeBit = KindMask(MapItemKind::kTrajectoryNode);
constexpr uint32_t kSpaceNodeBit = KindMask(MapItemKind::kSpaceNode);
// Unlocked pictures and bus positions may always be picked; they follow the map rule
// only when selected.
constexpr uint32_t kAlwaysPressable = KindMask(MapItemKind::kBusPosition) | KindMask(MapItemKind::kUnlockedPicture);
// Bus positions are missing here, so a rubber band passes over them although a press can pick
// them.
constexpr uint32_t kAlwaysBandable = KindMask(MapItemKind::kUnlockedPicture);

// Yellow marks a scaling gesture, red a move or a selection band. Width 0 makes a cosmetic pen,
// which stays one pixel wide at every zoom.
QPen BandPen(bool scaling) {
  QPen pen(scaling ? QColor(255, 255, 0) : QColor(255, 0, 0));
  pen.setWidth(0);
  return pen;
}

// The inner map area a drag keeps its box in.
QPointF DragLow() { return ToSceneCoordinates(Point(-1000.0f, -1000.0f)) + QPointF(kDragMargin, kDragMargin); }
// The opposite corner, moved inwards by the same margin.
QPointF DragHigh() { return ToSceneCoordinates(Point(1000.0f, 1000.0f)) - QPointF(kDragMargin, kDragMargin); }

bool ContainsKind(const QList<QGraphicsItem*>& items, MapItemKind kind) {
  return std::any_of(items.begin(), items.end(), [kind](const QGraphicsItem* i) { return GetItemKind(i) == kind; });
}

}  // namespace

// Kinds that are locked stay out of the mask, so a press on them finds no candidate and can begin
// a rubber band instead.
uint32_t PanoscapeGraphicsScene::PickMask(uint32_t always) const {
  uint32_t mask = always;
  if (IsTrajectoryEditable()) mask |= kTrajectoryNodeBit;
  if (IsMapEditable()) mask |= kSpaceNodeBit;
  return mask;
}

// The type is 1 for a press, 2 for a double click, 0 for a move and -1 for a release. The editing
// mode then decides what the left button does; without it the event serves the previews, the
// highlighted triset and the line to the next recorded node.
void PanoscapeGraphicsScene::HandleMouseEvent(int32_t type, Qt::MouseButton button, Qt::MouseButtons buttons,
                                              Qt::KeyboardModifiers modifiers, const QPointF& p) {
  lastMouseScenePosition_ = p;
  if (type >= 1) buttonDown_ = true;
  if (type < 0) buttonDown_ = false;
  // A move has no button of its own in Qt, so the held buttons are tested; for the other types the
  // button that changed counts.
  const bool left = type == 0 ? (buttons & Qt::LeftButton) != 0 : button == Qt::LeftButton;
  const bool shift = (modifiers & Qt::ShiftModifier) != 0;
  if (left) {
    switch (editingMode_) {
      case kEditModeSelect:
        SelectModeMouse(type, shift, p);
        break;
      case kEditModeTrisets:
        if (type == 1) ToggleHilightedTriset();
        break;
      case kEditModeBusPosition: {
        const int16_t bus = GetOwnBus();
        // Press and drag both set the bus position. The release is left out, as the last move has
        // set it already.
        if (type != -1 && panoscapeId_ >= 0 && bus >= 0) {
          UpdateBusPosition(bus, ControlPointValue(ToMapCoordinates(p)), true);
        }
        break;
      }
      case kEditModeRecord:
        if (type == 1) {
          // While recording follows the bus, clicks add no nodes.
          if (!recordFromBus_ && trajectoryId_ >= 0 && IsTrajectoryEditable()) {
            RecordNode(ToMapCoordinates(grid_.SnapToGrid(p)));
          }
          return;
        }
        if (type != 0) return;
        if (recordLine_->isVisible()) {
          recordLine_->setLine(QLineF(ToSceneCoordinates(lastRecordedPosition_), grid_.SnapToGrid(p)));
        }
        break;
      default:
        // Modes 1 to 4 double as node types: InsertNodeAt passes the mode straight to SetType.
        if (editingMode_ >= 1 && editingMode_ <= 4 && type == 1) InsertNodeAt(p);
        break;
    }
  } else {
    if (editingMode_ == kEditModeTrisets && IsMapEditable()) HoverTrisets(p);
    if (editingMode_ == kEditModeRecord && type == 0 && recordLine_->isVisible()) {
      recordLine_->setLine(QLineF(ToSceneCoordinates(lastRecordedPosition_), grid_.SnapToGrid(p)));
    }
  }
  // Listeners get the snapped position in map coordinates, so what they show matches where a node
  // would land.
  if (type == 0) Q_EMIT SceneMouseMoved(ToMapCoordinates(grid_.SnapToGrid(p)));
}

// A gesture begins with a press, goes on with moves and ends in FinishSelectGesture. The press
// starts a drag if it hits a pickable item, and otherwise falls through to the rubber band at the
// end.
void PanoscapeGraphicsScene::SelectModeMouse(int32_t type, bool shift, const QPointF& p) {
  // A visible band means that a gesture is already running, so another press must not start a drag
  // in the middle of it.
  if (type == 1 && !rubberBand_->isVisible()) {
    const QList<QGraphicsItem*> candidates = GetTopItemsOfKinds(items(p), PickMask(kAlwaysPressable));
    if (!candidates.isEmpty()) {
      StartDrag(candidates, shift, p);
      return;
    }
  }
  if (type == 2) {
    if (trajectoryId_ < 0 || !IsTrajectoryEditable()) return;
    const QList<QGraphicsItem*> nodes = GetTopItemsOfKinds(items(p), kTrajectoryNodeBit);
    if (!nodes.isEmpty()) EditTrajectoryNodeDuration(static_cast<OrvTrajectoryNodeItem*>(nodes.first()));
    return;
  }
  if (type == -1) {
    FinishSelectGesture(shift, p);
    return;
  }
  if (dragging_) {
    if (type != 0) return;
    if (!scaling_) {
      const QPointF q = grid_.SnapToGrid(p);
      // The outline moves by the snapped distance, the same one FinishSelectGesture hands to
      // MoveItems, so the items end where the preview was.
      rubberBand_->setPos(dragStartRect_.topLeft() + (q - dragStartPosition_));
    } else {
      // Scaling keeps the centre fixed, and the signs make pulling away from it enlarge the box on
      // either side. Take a box from 100 to 140 grabbed at 135 and pulled 10 to the right: the
      // sign is -1, the left edge goes to 90, and the width becomes 10 * 2 + 40 = 60. The box now
      // spans 90 to 150, still centred on 120, before any snapping.
      const QPointF centre = dragStartRect_.center();
      const double sx = dragStartPosition_.x() > centre.x() ? -1.0 : 1.0;
      const double sy = dragStartPosition_.y() > centre.y() ? -1.0 : 1.0;
      const QPointF d = p - dragStartPosition_;
      const QPointF q = grid_.SnapToGrid(dragStartRect_.topLeft() + QPointF(d.x() * sx, d.y() * sy));
      rubberBand_->setPos(q);
      rubberBand_->setRect(0.0, 0.0, (dragStartRect_.left() - q.x()) * 2.0 + dragStartRect_.width(),
                           (dragStartRect_.top() - q.y()) * 2.0 + dragStartRect_.height());
    }
    return;
  }
  // The rubber band.
  if (!rubberBand_->isVisible()) {
    rubberBandOrigin_ = p;
    rubberBand_->setPen(BandPen(false));
    rubberBand_->setPos(p);
    rubberBand_->setRect(QRectF());
    rubberBand_->setVisible(true);
  } else {
    const QPointF d = p - rubberBandOrigin_;
    // The position is the smaller coordinate on both axes, so the band also works when pulled up
    // or to the left.
    rubberBand_->setPos(std::min(rubberBandOrigin_.x(), p.x()), std::min(rubberBandOrigin_.y(), p.y()));
    rubberBand_->setRect(0.0, 0.0, std::fabs(d.x()), std::fabs(d.y()));
  }
}

// Settles the selection first, then measures it, because the box and the limits below depend on
// what is selected. With Shift the selection is left as it is, since the gesture may turn out to
// scale it or to be a click.
void PanoscapeGraphicsScene::StartDrag(const QList<QGraphicsItem*>& candidates, bool shift, const QPointF& p) {
  if (!shift) {
    QGraphicsItem* c = candidates.first();
    const MapItemKind kind = GetItemKind(c);
    bool announce = false;
    // Pressing an item that is already selected keeps the selection, so that a group can be
    // dragged together.
    if (!c->isSelected()) {
      const QList<QGraphicsItem*> all = items();
      // Whether trajectory nodes were selected has to be found out before this call clears them.
      announce = ContainsKind(GetItemsBySelection(all, true), MapItemKind::kTrajectoryNode);
      (void)SelectItems(all, false, false);
    }
    const bool locked = kind == MapItemKind::kTrajectoryNode ? IsTrajectoryEditingLocked() : IsMapEditingLocked();
    // An unlocked picture or a bus position can be pressed while the map is locked, but it is not
    // selected then.
    if (!locked && !c->isSelected()) {
      c->setSelected(true);
      announce |= kind == MapItemKind::kTrajectoryNode;
    }
    if (announce) AnnounceTrajectoryNodeSelection();
    NotifySelectionChanged();
  }
  dragStartPosition_ = p;
  dragStartRect_ = ItemsBoundingRect(GetItemsBySelection(items(), true));
  // Tells the grid how far the pointer is from the centre of the pressed items, not of the whole
  // selection. FinishSelectGesture resets it.
  grid_.SetDragOffset(p - ItemsBoundingRect(candidates).center());
  dragging_ = true;
  scaling_ = shift;
  const QPointF lo = DragLow();
  const QPointF hi = DragHigh();
  const QPointF topLeft = dragStartRect_.topLeft();
  if (!scaling_) {
    const QPointF size(dragStartRect_.width(), dragStartRect_.height());
    // The limits are for the pointer, so they include its distance from the box's corner. With an
    // inner area from 10 to 990, a box from 100 to 140 and a press at 120, the pointer may go from
    // 30 to 970; at 970 the box spans 950 to 990.
    grid_.SetClampArea(QRectF(p - topLeft + lo, p - topLeft + hi - size));
  } else {
    // When scaling, the limits are for the top left corner, and the opposite corner mirrors it.
    // With an inner area from 10 to 990 and a box from 100 to 140, growing stops after 90, at 10
    // to 230. The corner may also pass the centre and turn the box over, by 130 at most, when the
    // corner is at 230 and the opposite edge at 10.
    const QPointF grow = MinCorner(topLeft - lo, hi - dragStartRect_.bottomRight());
    const QPointF shrink = MinCorner(dragStartRect_.bottomRight() - lo, hi - topLeft);
    grid_.SetClampArea(QRectF(topLeft - grow, topLeft + shrink));
  }
  rubberBand_->setPos(topLeft);
  rubberBand_->setRect(0.0, 0.0, dragStartRect_.width(), dragStartRect_.height());
  rubberBand_->setPen(BandPen(scaling_));
  rubberBand_->setVisible(true);
  rubberBandOrigin_ = p;
}

// Applies what the preview showed, or selects what the band touches, then returns the band and the
// grid to rest. It can also run with no gesture open, as after a double click, and then just
// resets.
void PanoscapeGraphicsScene::FinishSelectGesture(bool shift, const QPointF& p) {
  if (dragging_) {
    const QList<QGraphicsItem*> selected = GetItemsBySelection(items(Qt::AscendingOrder), true);
    if (scaling_) {
      // Scaled by nothing, the gesture was a Shift click: it toggles the items under it.
      if (!ScaleItems(selected, dragStartRect_, rubberBand_->mapRectToScene(rubberBand_->rect()))) {
        const QList<QGraphicsItem*> candidates = GetTopItemsOfKinds(items(p), PickMask(kAlwaysPressable));
        // The items under the pointer all take the opposite of the topmost one's state, so a mixed
        // stack becomes uniform.
        if (!candidates.isEmpty()) (void)SelectItems(candidates, !candidates.first()->isSelected(), true);
      }
    } else {
      (void)MoveItems(selected, grid_.SnapToGrid(p) - dragStartPosition_);
    }
    dragging_ = false;
    scaling_ = false;
  } else if (rubberBand_->isVisible()) {
    bool changed = false;
    // Without Shift the band replaces the selection, with Shift it adds to it. Clearing comes
    // before selecting, or the new hits would be lost.
    if (!shift) changed |= SelectItems(items(), false, false);
    const QPolygonF band = rubberBand_->mapToScene(rubberBand_->rect());
    QList<QGraphicsItem*> hit;
    for (QGraphicsItem* item : GetTopItemsOfKinds(items(band, Qt::IntersectsItemShape), PickMask(kAlwaysBandable))) {
      hit.append(item);
    }
    changed |= SelectItems(hit, true, false);
    if (changed) AnnounceTrajectoryNodeSelection();
  }
  rubberBand_->setRect(QRectF());
  rubberBand_->setVisible(false);
  // Other editing modes snap through the same grid, so limits or an offset left over from this
  // drag would shift the nodes they insert.
  grid_.ResetClampArea();
  grid_.SetDragOffset(QPointF());
}

// The editing mode must be 1 to 4 here. Types 1 and 3 get a free output, the others -1 for none;
// the id -1 in the store asks for a new node.
void PanoscapeGraphicsScene::InsertNodeAt(const QPointF& p) {
  if (panoscapeId_ < 0 || !IsMapEditable()) return;
  OrvSpaceNode node;
  node.SetPosition(ToMapCoordinates(grid_.SnapToGrid(p)));
  node.SetType(editingMode_);
  node.SetAttenuation(0.0f);
  const bool hasOutput = editingMode_ == 1 || editingMode_ == 3;
  node.SetOutput(hasOutput ? FindFreeOutput(0) : int16_t(-1));
  BeginEdit("Insert SpaceNode");
  (void)StoreSpaceNode(Automation(), panoscapeId_, -1, &node);
  EndEdit();
}

void PanoscapeGraphicsScene::ToggleHilightedTriset() {
  if (!hilightTriset_->isVisible() || panoscapeId_ < 0 || !IsMapEditable()) return;
  const int32_t id = hilightTriset_->GetId();
  // A highlighted triset with an id exists on the map and is deleted; one without an id is a
  // suggestion from HoverTrisets and is inserted.
  if (id >= 0) {
    BeginEdit("Delete Triset");
    (void)StoreTriset(Automation(), panoscapeId_, id, nullptr);
  } else {
    const OrvTriset triset(hilightTriset_->GetNodeID(0), hilightTriset_->GetNodeID(1), hilightTriset_->GetNodeID(2));
    BeginEdit("Insert Triset");
    (void)StoreTriset(Automation(), panoscapeId_, -1, &triset);
  }
  EndEdit();
}

// An existing triset under the pointer comes first. Failing that, FindTrisetForPoint fills
// insertTriset_ with one that could be added there.
void PanoscapeGraphicsScene::HoverTrisets(const QPointF& p) {
  const QList<QGraphicsItem*> under = GetTopItemsOfKinds(items(p), KindMask(MapItemKind::kTriset));
  for (QGraphicsItem* item : under) {
    // The highlight is a triset item too and lies under the pointer itself, so it has to be passed
    // over.
    if (item == hilightTriset_) continue;
    ShowHilightTriset(static_cast<OrvTrisetItem*>(item));
    return;
  }
  if (FindTrisetForPoint(p, *insertTriset_) >= 0) {
    ShowHilightTriset(insertTriset_.get());
  } else {
    ShowHilightTriset(nullptr);
  }
}

void PanoscapeGraphicsScene::AddRemoveTriset() {
  int32_t a = -1;
  int32_t b = -1;
  int32_t c = -1;
  // A nonzero result means that the selection does not give three nodes to work with.
  if (panoscapeId_ < 0 || !IsMapEditable() || GetSelectedNodeTriple(a, b, c) != 0) return;
  const OrvTriset triset(a, b, c);
  const int32_t id = FindTrisetWithNodes(triset);
  if (id < 0) {
    BeginEdit("Insert Triset");
    (void)StoreTriset(Automation(), panoscapeId_, -1, &triset);
  } else {
    BeginEdit("Delete Triset");
    (void)StoreTriset(Automation(), panoscapeId_, id, nullptr);
  }
  EndEdit();
}

// The first kind found under the pointer wins: trajectory nodes, then space nodes, links, trisets
// and pictures. A locked trajectory or map contributes no candidates.
void PanoscapeGraphicsScene::ShowContextMenu(const QPointF& p) {
  const QList<QGraphicsItem*> under = items(p);
  QList<QGraphicsItem*> candidates;
  if (IsTrajectoryEditable()) candidates = GetTopItemsOfKinds(under, kTrajectoryNodeBit);
  if (IsMapEditable()) {
    const uint32_t order[] = {kSpaceNodeBit, KindMask(MapItemKind::kLink), KindMask(MapItemKind::kTriset),
                              KindMask(MapItemKind::kLockedPicture) | KindMask(MapItemKind::kUnlockedPicture)};
    for (const uint32_t mask : order) {
      if (!candidates.isEmpty()) break;
      candidates = GetTopItemsOfKinds(under, mask);
    }
  }
  for (QGraphicsItem* item : candidates) {
    if (item == hilightTriset_) continue;
    const MapItemKind kind = GetItemKind(item);
    const bool owner = kind == MapItemKind::kTrajectoryNode ? trajectoryId_ >= 0 : panoscapeId_ >= 0;
    // If one candidate has no menu, the next one below it gets its turn.
    if (owner && OpenItemContextMenu(item, kind, p)) return;
  }
}

// Digits typed with nodes selected build up an output number on each of them, Enter stores it,
// Escape drops it and Delete takes back a digit. The result tells the caller whether the key was
// used.
bool PanoscapeGraphicsScene::HandleSceneKey(int key, Qt::KeyboardModifiers modifiers) {
  (void)modifiers;
  if (key == Qt::Key_Space) {
    Q_EMIT TogglePlayPause();
    return true;
  }
  const bool deleteKey = key == Qt::Key_Backspace || key == Qt::Key_Delete;
  // While a number is being typed, the delete keys edit it; otherwise they delete the selection.
  if (deleteKey && !IsOutputEntryPending()) {
    (void)Delete(true);
    return true;
  }
  const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
  const bool editable = panoscapeId_ >= 0 && IsMapEditable();
  const std::span<const int16_t> valid =
      host_ != nullptr ? host_->GetValidOutputs() : std::span<const int16_t>();
  // The largest number worth typing: one past the largest valid output.
  const int32_t largest = valid.empty() ? 0 : int32_t(*std::max_element(valid.begin(), valid.end())) + 1;
  bool taken = false;
  bool stored = false;
  bool batchOpen = false;
  const QList<QGraphicsItem*> nodes =
      GetTopItemsOfKinds(GetItemsBySelection(items(Qt::AscendingOrder), true), kSpaceNodeBit);
  for (QGraphicsItem* graphicsItem : nodes) {
    auto* node = static_cast<OrvSpaceNodeItem*>(graphicsItem);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
      // Digits past the largest valid output are dropped: the number stays in range.
      if (int64_t(node->GetPendingOutput()) * 10 + (key - Qt::Key_0) <= largest) {
        node->AppendOutputDigit(key - Qt::Key_0);
      }
      taken = true;
    } else if (key == Qt::Key_Escape) {
      node->ClearPendingOutput();
      node->UpdateLabel();
      node->update();
      taken = true;
    } else if (deleteKey) {
      node->RemoveLastOutputDigit();
      node->UpdateLabel();
      node->update();
      taken = true;
    } else if (enter) {
      const int32_t pending = node->GetPendingOutput();
      // Typed numbers count from 1 and outputs from 0, so 5 is checked and stored as output 4. A
      // pending 0 means that nothing was typed.
      if (editable && pending != 0 && std::find(valid.begin(), valid.end(), pending - 1) != valid.end()) {
        // The edit opens with the first node that has something to store, so several nodes share
        // one edit and a refused number opens none.
        if (!batchOpen) {
          BeginEdit("Set Node Output");
          batchOpen = true;
        }
        OrvSpaceNode changed(*node);
        changed.SetOutput(int16_t(pending - 1));
        (void)StoreSpaceNode(Automation(), panoscapeId_, node->GetId(), &changed);
        stored = true;
      }
      // The typed number is cleared even if it was not valid or the map is locked.
      node->ClearPendingOutput();
      node->UpdateLabel();
      node->update();
      taken = true;
    }
  }
  if (batchOpen) EndEdit();
  // Enter that stored no output has a second meaning: it stops the trajectory playback.
  if (enter && !stored) Q_EMIT StopTrajectoryPlayback();
  return taken;
}

}  // namespace msgkit
