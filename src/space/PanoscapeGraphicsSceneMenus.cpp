// PanoscapeGraphicsSceneMenus.cpp — the scene's item context menus, their dialogs and the answer slots: the menu choice by kind and the trajectory node menu.
#include "space/PanoscapeGraphicsScene.h"

#include "db/OrvTrajectoryNode.h"
#include "qtsupport/OrvInputDialog.h"
#include "qtsupport/OrvPopupMenu.h"
#include "space/MapGeometry.h"
#include "space/MapStorage.h"
#include "space/OrvSpaceLinkItem.h"
#include "space/OrvSpaceNodeItem.h"
#include "space/OrvSpacePicItem.h"
#include "space/OrvTrajectoryNodeItem.h"
#include "space/OrvTrisetItem.h"
#include "space/RenameRequest.h"

#include <QGraphicsView>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace msgkit {
namespace {

// The ids of this menu's entries make a round trip: ShowTrajectoryNodeContextMenu hands them to
// the popup, and TrajectoryNodeContextMenuItemChosen gets one back and acts on it, at once for
// delete and split, through a dialog for rename, duration and offset. No item pointer is kept
// across that wait. The node id travels through the menu and the dialog, and the item is looked up
// again on return. MenuTargets then works out afresh what the choice applies to, so the selection
// at that moment counts, not the one at the click.
constexpr int kMenuDelete = 100000;
constexpr int kMenuRename = 100001;
constexpr int kMenuDuration = 100002;
constexpr int kMenuOffset = 100003;
constexpr int kMenuSplit = 100004;
constexpr float kMaxTypedMillis = 1000000.0f;

// A count of zero takes the singular form as well.
const char* Form(qsizetype count, const char* one, const char* many) { return count < 2 ? one : many; }

// The cast is unchecked, so the list may hold nothing but trajectory node items. An empty list
// gives 0.
float SumDurations(const QList<QGraphicsItem*>& nodes) {
  float total = 0.0f;
  for (const QGraphicsItem* item : nodes) total += static_cast<const OrvTrajectoryNodeItem*>(item)->GetDuration();
  return total;
}

// The leading number of the trimmed text, 0 when there is none or it is not finite,
// limited to 0 .. kMaxTypedMillis.
float ReadMillis(const QString& text) {
  // strtof stops at the first character that does not belong to the number, so the "ms" suffix the
  // dialogs put in the text does no harm: "250ms" reads as 250.
  const std::string typed = text.trimmed().toStdString();
  const float value = std::strtof(typed.c_str(), nullptr);
  // The finite test has to come before the clamp, since std::clamp would let a NaN through. "-5"
  // becomes 0, "2000000" becomes 1000000, and "inf" becomes 0 rather than the upper limit.
  return std::isfinite(value) ? std::clamp(value, 0.0f, kMaxTypedMillis) : 0.0f;
}

}  // namespace

// A click on an unselected item means that item alone, and the mask is not applied to it. A click
// on a selected item means the whole selection, reduced to the kinds in the mask.
QList<QGraphicsItem*> PanoscapeGraphicsScene::MenuTargets(QGraphicsItem* clicked, uint32_t mask) const {
  if (clicked == nullptr) return {};
  if (!clicked->isSelected()) return {clicked};
  return GetTopItemsOfKinds(GetItemsBySelection(items(Qt::AscendingOrder), true), mask);
}

// The kind decides the cast, so it must be the item's real kind. False means that no menu exists
// for this kind, which lets ShowContextMenu go on to its next candidate.
bool PanoscapeGraphicsScene::OpenItemContextMenu(QGraphicsItem* item, MapItemKind kind, const QPointF& scenePos) {
  (void)scenePos;
  if (kind == MapItemKind::kTrajectoryNode) {
    ShowTrajectoryNodeContextMenu(static_cast<OrvTrajectoryNodeItem*>(item));
    return true;
  }
  switch (kind) {
    case MapItemKind::kSpaceNode:
      ShowSpaceNodeContextMenu(static_cast<OrvSpaceNodeItem*>(item));
      return true;
    case MapItemKind::kTriset:
      ShowTrisetContextMenu(static_cast<OrvTrisetItem*>(item));
      return true;
    case MapItemKind::kLink:
      ShowSpaceLinkContextMenu(static_cast<OrvSpaceLinkItem*>(item));
      return true;
    case MapItemKind::kLockedPicture:
    case MapItemKind::kUnlockedPicture:
      ShowSpacePicContextMenu(static_cast<OrvSpacePicItem*>(item));
      return true;
    default:
      return false;
  }
}

// Takes the same road as the menu entry, so a double click passes the same checks on lock and
// trajectory before the dialog opens.
void PanoscapeGraphicsScene::EditTrajectoryNodeDuration(OrvTrajectoryNodeItem* item) {
  if (item != nullptr) {
    TrajectoryNodeContextMenuItemChosen(int(MapItemKind::kTrajectoryNode), item->GetId(), kMenuDuration);
  }
}

// The item must not be null. The menu closes long after this method has returned, so the
// connection captures the scene and not the item; the id given to Go identifies the node later.
void PanoscapeGraphicsScene::ShowTrajectoryNodeContextMenu(OrvTrajectoryNodeItem* item) {
  const QList<QGraphicsItem*> targets = MenuTargets(item, KindMask(MapItemKind::kTrajectoryNode));
  QList<OrvTrajectoryNodeItem*> before;
  const float offset = CollectTrajectoryNodesBefore(item, before);
  auto* menu = new OrvPopupMenu(true, view_);
  connect(menu, &OrvPopupMenu::PopupMenuResult, this, [this](int value1, int value2, int id, QAction*) {
    TrajectoryNodeContextMenuItemChosen(value1, value2, id);
  });
  // The label shows the summed duration of the targets, while the offset entry below it is about
  // the clicked node alone.
  menu->AddItem(tr("Modify Duration") + QString::asprintf(" (%.1fms)", double(SumDurations(targets))),
                kMenuDuration);
  // With no nodes before this one there is nothing whose duration could shift it, so the entry is
  // greyed out.
  menu->AddItem(tr("Modify Offset") + QString::asprintf(" (%.1fms)", double(offset)), kMenuOffset, !before.isEmpty());
  menu->AddItem(tr(Form(targets.size(), "Insert TrajectoryNode", "Insert TrajectoryNodes")), kMenuSplit);
  menu->AddItem(tr("Rename TrajectoryNode"), kMenuRename);
  menu->addSeparator();
  menu->AddItem(tr(Form(targets.size(), "Delete TrajectoryNode", "Delete TrajectoryNodes")), kMenuDelete);
  menu->Go(int(MapItemKind::kTrajectoryNode), item->GetId());
}

void PanoscapeGraphicsScene::TrajectoryNodeContextMenuItemChosen(int echo, int nodeId, int id) {
  (void)echo;
  OrvTrajectoryNodeItem* item = FindTrajectoryNode(nodeId);
  // The menu was open for a while: the node may be gone or the trajectory locked since.
  if (id < 0 || item == nullptr || trajectoryId_ < 0 || !IsTrajectoryEditable()) return;
  const QList<QGraphicsItem*> targets = MenuTargets(item, KindMask(MapItemKind::kTrajectoryNode));
  switch (id) {
    case kMenuDelete:
      DeleteItems(targets);
      break;
    case kMenuRename: {
      OrvInputDialog* dialog = AskForNewName(view_, QString::fromUtf8(item->GetName().Cstr()), targets,
                                             int32_t(MapItemKind::kTrajectoryNode), tr("Trajectory Node"),
                                             tr("Trajectory Nodes"), nullptr, nullptr);
      // No dialog may come back from AskForNewName, in which case there is no answer to wait for.
      if (dialog != nullptr) {
        connect(dialog, &OrvInputDialog::OptionChosen, this, &PanoscapeGraphicsScene::RenameComplete);
      }
      break;
    }
    case kMenuDuration: {
      auto* dialog = new OrvInputDialog(
          true, tr("Modify duration of a trajectory segment"),
          tr("Please enter a duration (in milliseconds) for the selected trajectory node"),
          QStringLiteral("%1ms").arg(double(SumDurations(targets)), 0, 'g', 6), view_);
      dialog->setModal(false);
      connect(dialog, &OrvInputDialog::OptionChosen, this, &PanoscapeGraphicsScene::ReTimeComplete);
      // The node id goes in as the second value, because ReTimeComplete takes it as its last
      // argument.
      dialog->Go(0, nodeId, MessageRef());
      break;
    }
    case kMenuOffset: {
      QList<OrvTrajectoryNodeItem*> before;
      const float offset = CollectTrajectoryNodesBefore(item, before);
      auto* dialog = new OrvInputDialog(
          true, tr("Modify offset of trajectory node"),
          tr("Please enter the desired offset (in milliseconds) for the selected trajectory node"),
          QStringLiteral("%1ms").arg(double(offset), 0, 'g', 6), view_);
      dialog->setModal(false);
      // The offset slot takes the node id first.
      connect(dialog, &OrvInputDialog::OptionChosen, this,
              [this](int accepted, const QString& text, const MessageRef& request, int value1, int value2) {
                ReOffsetComplete(accepted, text, request, value2, value1);
              });
      dialog->Go(0, nodeId, MessageRef());
      break;
    }
    case kMenuSplit:
      SplitTrajectorySegments(targets);
      break;
    default:
      break;
  }
}

// Halves the segment after each target and puts a new node in the middle. A node with 400 ms at
// (0, 0) followed by one at (100, 50) keeps 200 ms, and the new node at (50, 25) gets the other
// 200 ms, so the total time stays the same.
void PanoscapeGraphicsScene::SplitTrajectorySegments(const QList<QGraphicsItem*>& targets) {
  IAutomationUpdateGateway* gateway = Automation();
  bool open = false;
  for (QGraphicsItem* graphicsItem : targets) {
    const auto* item = static_cast<const OrvTrajectoryNodeItem*>(graphicsItem);
    // The position is looked up by id for each target, because inserting a node moves the ones
    // behind it.
    const auto found = trajectoryPositions_.find(item->GetId());
    if (found == trajectoryPositions_.end()) continue;
    const size_t w = found->second;
    if (w + 1 >= trajectoryOrder_.size()) continue;  // the last node ends the trajectory
    // The edit opens at the first target that can be split, so choosing just the last node leaves
    // no empty edit behind.
    if (!open) {
      BeginEdit("Split Trajectory Segments");
      open = true;
    }
    // One copy serves both stores: first it overwrites the existing node with half the duration,
    // then it is renamed, moved and stored as the new node in front of the next one.
    OrvTrajectoryNode half(*item);
    half.SetDuration(item->GetDuration() / 2.0f);
    (void)StoreTrajectoryNode(gateway, trajectoryId_, item->GetId(), -1, &half);
    half.SetName(String());
    const int32_t nextId = trajectoryOrder_[w + 1];
    // If the next node has no item, the new node keeps the position, pan, divergence and level of
    // the one being split.
    if (const OrvTrajectoryNodeItem* next = FindTrajectoryNode(nextId)) {
      const Point& a = item->GetPosition();
      const Point& b = next->GetPosition();
      half.SetPosition(Point((a.X() + b.X()) / 2.0f, (a.Y() + b.Y()) / 2.0f));
      half.SetPan((item->GetPan() + next->GetPan()) / 2.0f);
      half.SetDivergence((item->GetDivergence() + next->GetDivergence()) / 2.0f);
      half.SetLevel((item->GetLevel() + next->GetLevel()) / 2.0f);
    }
    (void)StoreTrajectoryNode(gateway, trajectoryId_, -1, nextId, &half);
  }
  if (open) EndEdit();
}

void PanoscapeGraphicsScene::ReTimeComplete(int accepted, const QString& text, const MessageRef& request, int unused,
                                            int nodeId) {
  (void)request;
  (void)unused;
  // The dialog is not modal, so the node may have vanished before the answer arrives.
  OrvTrajectoryNodeItem* item = FindTrajectoryNode(nodeId);
  if (accepted == 0 || item == nullptr) return;
  const QList<QGraphicsItem*> targets = MenuTargets(item, KindMask(MapItemKind::kTrajectoryNode));
  QList<OrvTrajectoryNodeItem*> nodes;
  for (QGraphicsItem* target : targets) nodes.append(static_cast<OrvTrajectoryNodeItem*>(target));
  // The old total goes along with the typed one, since the number entered is for the targets
  // together and not for each node.
  SetSegmentDurations(nodes, SumDurations(targets), ReadMillis(text), tr("Set Segment Duration"));
}

}  // namespace msgkit
