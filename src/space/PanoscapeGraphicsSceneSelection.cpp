// PanoscapeGraphicsSceneSelection.cpp — the scene's item kinds, lookups by id, and selection under the editing rules.
#include "space/PanoscapeGraphicsScene.h"

#include "qtsupport/EditMenuHook.h"
#include "space/IPanoscapeSceneHost.h"
#include "space/MapGeometry.h"
#include "space/OrvBusPositionItem.h"
#include "space/OrvSpaceLinkItem.h"
#include "space/OrvSpaceNodeItem.h"
#include "space/OrvSpacePicItem.h"
#include "space/OrvTrajectoryNodeItem.h"
#include "space/OrvTrisetItem.h"
#include "space/PanoscapeGraphicsSceneInternal.h"

#include <QGraphicsLineItem>
#include <QGraphicsView>

#include <algorithm>

namespace msgkit {

using scene_internal::LinkKey;
using scene_internal::SameNodeSet;

// ---- Lookups ----

OrvSpaceNodeItem* PanoscapeGraphicsScene::FindNode(int32_t id) const {
  // The map keeps the item and the caller gets a plain pointer, null for an unknown id. The other
  // Find lookups that return an item work alike.
  const auto it = nodes_.find(id);
  return it != nodes_.end() ? it->second.get() : nullptr;
}
OrvTrisetItem* PanoscapeGraphicsScene::FindTriset(int32_t id) const {
  const auto it = trisets_.find(id);
  return it != trisets_.end() ? it->second.get() : nullptr;
}
OrvSpacePicItem* PanoscapeGraphicsScene::FindPicture(int32_t id) const {
  const auto it = pictures_.find(id);
  return it != pictures_.end() ? it->second.get() : nullptr;
}
OrvSpaceLinkItem* PanoscapeGraphicsScene::FindLinkFromTo(int32_t sourceId, int32_t linkId) const {
  // Takes the two ids in the given order, unlike IsLinkBetween, which accepts a link in either
  // direction and so has to scan all links.
  const auto it = links_.find(LinkKey(sourceId, linkId));
  return it != links_.end() ? it->second.get() : nullptr;
}
OrvTrajectoryNodeItem* PanoscapeGraphicsScene::FindTrajectoryNode(int32_t id) const {
  const auto it = trajectoryNodes_.find(id);
  return it != trajectoryNodes_.end() ? it->second.get() : nullptr;
}
OrvBusPositionItem* PanoscapeGraphicsScene::FindBusPosition(int16_t bus) const {
  const auto it = busPositions_.find(bus);
  return it != busPositions_.end() ? it->second.get() : nullptr;
}

bool PanoscapeGraphicsScene::IsLinkBetween(int32_t a, int32_t b) const {
  for (const auto& [key, item] : links_) {
    const int32_t source = item->GetSourceNodeId();
    const int32_t target = item->GetTarget();
    if ((source == a && target == b) || (source == b && target == a)) return true;
  }
  return false;
}

int32_t PanoscapeGraphicsScene::FindTrisetWithNodes(const OrvTriset& triset) const {
  for (const auto& [id, item] : trisets_) {
    if (SameNodeSet(*item, triset)) return id;
  }
  return -1;
}

// A new triset needs all three nodes on the map and must not repeat the node set of an existing
// one. The last test takes a negative id as "no match".
bool PanoscapeGraphicsScene::IsNewTrisetValid(const OrvTriset& triset) const {
  for (uint32_t i = 0; i < 3; ++i) {
    if (FindNode(triset.GetNodeID(i)) == nullptr) return false;
  }
  return FindTrisetWithNodes(triset) < 0;
}

bool PanoscapeGraphicsScene::IsOutputInUse(int16_t output) const {
  return std::any_of(nodes_.begin(), nodes_.end(), [output](const auto& entry) {
    return entry.second->GetOutput() == output;
  });
}

// Gives the first match in the host's order, which need not be the lowest number. With outputs 1
// to 5 in order, 3 in use and first = 3, the result is 4. Zero stands for no host or no free
// output.
int16_t PanoscapeGraphicsScene::FindFreeOutput(int16_t first) const {
  if (host_ == nullptr) return 0;
  for (const int16_t output : host_->GetValidOutputs()) {
    if (output >= first && !IsOutputInUse(output)) return output;
  }
  return 0;
}

// ---- Selection ----

QList<QGraphicsItem*> PanoscapeGraphicsScene::GetItemsBySelection(const QList<QGraphicsItem*>& items, bool selected) {
  QList<QGraphicsItem*> out;
  for (QGraphicsItem* item : items) {
    if (item->isSelected() == selected) out.append(item);
  }
  return out;
}

// Climbs from each item, itself included, to the nearest ancestor whose kind is in the mask.
// Several children of one parent yield that parent once, at the place of its first hit; items
// without a match are dropped.
QList<QGraphicsItem*> PanoscapeGraphicsScene::GetTopItemsOfKinds(const QList<QGraphicsItem*>& items, uint32_t mask) {
  QList<QGraphicsItem*> out;
  for (QGraphicsItem* item : items) {
    QGraphicsItem* top = item;
    while (top != nullptr && (KindMask(GetItemKind(top)) & mask) == 0) top = top->parentItem();
    if (top != nullptr && !out.contains(top)) out.append(top);
  }
  return out;
}

int32_t PanoscapeGraphicsScene::GetSelectedNodeTriple(int32_t& a, int32_t& b, int32_t& c) const {
  const QList<QGraphicsItem*> nodes =
      GetTopItemsOfKinds(GetItemsBySelection(items(Qt::AscendingOrder), true), KindMask(MapItemKind::kSpaceNode));
  // The outputs are written only when exactly three nodes are selected. The casts below rely on
  // the mask having let nothing but space nodes through.
  if (nodes.size() != 3) return -1;
  a = static_cast<OrvSpaceNodeItem*>(nodes[0])->GetId();
  b = static_cast<OrvSpaceNodeItem*>(nodes[1])->GetId();
  c = static_cast<OrvSpaceNodeItem*>(nodes[2])->GetId();
  return 0;
}

int32_t PanoscapeGraphicsScene::SelectAll() {
  // Clears the whole selection first, then selects the kinds that may be edited. Neither pass
  // announces, so listeners get one signal at the end instead of two.
  bool trajectoryChanged = SelectItems(items(Qt::AscendingOrder), false, false);
  uint32_t mask = KindMask(MapItemKind::kUnlockedPicture);
  if (IsMapEditable()) mask |= KindMask(MapItemKind::kSpaceNode);
  if (IsTrajectoryEditable()) mask |= KindMask(MapItemKind::kTrajectoryNode);
  trajectoryChanged |= SelectItems(GetTopItemsOfKinds(items(Qt::AscendingOrder), mask), true, false);
  if (trajectoryChanged) AnnounceTrajectoryNodeSelection();
  return 0;
}

// Returns whether a trajectory item lost its selection, so a caller passing announce = false can
// send the signal itself later.
bool PanoscapeGraphicsScene::DeselectLockedItems(bool announce) {
  bool anything = false;
  bool trajectoryDeselected = false;
  const QList<QGraphicsItem*> all = items();
  for (QGraphicsItem* item : all) {
    auto* lockable = dynamic_cast<LockableColorsItem*>(item);
    if (lockable == nullptr) continue;
    const bool locked =
        lockable->IsLockable() && (lockable->IsTrajectoryItem() ? IsTrajectoryEditingLocked() : IsMapEditingLocked());
    if (locked && item->isSelected()) {
      item->setSelected(false);
      anything = true;
      trajectoryDeselected |= lockable->IsTrajectoryItem();
    }
    // Runs for lockable items that stay selected or were never selected too, since a changed lock
    // can alter their colors as well.
    lockable->UpdateColors(item->isSelected());
  }
  if (anything) NotifySelectionChanged();
  if (announce && trajectoryDeselected) AnnounceTrajectoryNodeSelection();
  return trajectoryDeselected;
}

bool PanoscapeGraphicsScene::SelectItems(const QList<QGraphicsItem*>& list, bool select, bool announce) {
  const bool mapLocked = IsMapEditingLocked();
  const bool trajectoryLocked = IsTrajectoryEditingLocked();
  bool trajectoryChanged = false;
  for (QGraphicsItem* item : list) {
    const MapItemKind kind = GetItemKind(item);
    // Anything but a trajectory node is governed by the map lock, pictures included.
    const bool locked = kind == MapItemKind::kTrajectoryNode ? trajectoryLocked : mapLocked;
    // A request to select a locked item deselects it.
    const bool wanted = select && !locked;
    if (item->isSelected() == wanted) continue;
    item->setSelected(wanted);
    // The state is read back because Qt ignores setSelected(true) on an item that is hidden,
    // disabled or not selectable; such an item must not count as a change.
    if (kind == MapItemKind::kTrajectoryNode && item->isSelected() == wanted) trajectoryChanged = true;
  }
  NotifySelectionChanged();
  if (announce && trajectoryChanged) AnnounceTrajectoryNodeSelection();
  return trajectoryChanged;
}

// Makes the selection match the table's keys; the values are not used. It does not call
// AnnounceTrajectoryNodeSelection, so a selection taken over from elsewhere is not echoed by this
// method.
void PanoscapeGraphicsScene::SetSelectedTrajectoryNodes(const Hashtable<int32_t, OrvTrajectoryNode*>& nodes) {
  if (!IsTrajectoryEditable()) return;
  for (auto& [id, item] : trajectoryNodes_) {
    const bool wanted = nodes.ContainsKey(id);
    if (item->isSelected() != wanted) item->setSelected(wanted);
  }
}

void PanoscapeGraphicsScene::AnnounceTrajectoryNodeSelection() {
  // The table holds pointers to the scene's own items, valid only as long as those items exist.
  Hashtable<int32_t, OrvTrajectoryNode*> selected;
  for (auto& [id, item] : trajectoryNodes_) {
    if (!item->isSelected()) continue;
    // A table that cannot be filled is not sent at all, so receivers do not mistake a partial
    // selection for the full one.
    if (selected.PutValue(id, item.get()) != 0) return;  // logged by the table
  }
  Q_EMIT TrajectoryNodeSelectionChanged(selected);
}

void PanoscapeGraphicsScene::NotifySelectionChanged() {
  if (view_ == nullptr) return;
  // The Edit menu is updated only if the view is also a clipboard target.
  if (auto* target = dynamic_cast<IClipboardTarget*>(view_)) UpdateEditMenuSlot(target);
}

bool PanoscapeGraphicsScene::IsOutputEntryPending() const {
  for (const auto& [id, item] : nodes_) {
    // A pending output of 0 means that no entry is under way.
    if (item->isSelected() && item->GetPendingOutput() != 0) return true;
  }
  return false;
}

QRectF PanoscapeGraphicsScene::VisibleItemsBoundingRect() const {
  // Every kind except these two counts. A child of kind kOther still leads to its parent, if the
  // parent's kind is in the mask.
  const uint32_t mask = ~(KindMask(MapItemKind::kOther) | KindMask(MapItemKind::kBusPosition));
  QList<QGraphicsItem*> visible;
  for (QGraphicsItem* item : GetTopItemsOfKinds(items(Qt::AscendingOrder), mask)) {
    if (item->isVisible()) visible.append(item);
  }
  return ItemsBoundingRect(visible);
}

void PanoscapeGraphicsScene::SetEditingMode(int mode, bool recordFromBus) {
  editingMode_ = mode;
  recordFromBus_ = recordFromBus;
  if (hilightTriset_->isVisible()) hilightTriset_->setVisible(false);
  // Stops a running recording even if the mode is the same as before. The new mode is stored
  // first, so the item refresh in StopRecording already runs under it.
  StopRecording();
}

String PanoscapeGraphicsScene::GetItemTypeName(bool plural) const {
  return String(plural ? "Panoscape Items" : "Panoscape Item");
}

}  // namespace msgkit
