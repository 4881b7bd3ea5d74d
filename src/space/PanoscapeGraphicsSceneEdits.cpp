// PanoscapeGraphicsSceneEdits.cpp — the scene's undoable edits and its Edit menu answers: delete, paste, duplicate, move, scale, rename, offsets, copy.
#include "space/PanoscapeGraphicsScene.h"

#include "controlpoints/ComponentCodes.h"
#include "db/OrvSpaceLink.h"
#include "db/OrvSpaceNode.h"
#include "db/OrvSpacePic.h"
#include "db/OrvTriset.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/OutOfMemory.h"
#include "qtsupport/SV4DragDropHeader.h"
#include "space/MapGeometry.h"
#include "space/MapStorage.h"
#include "space/OrvBusPositionItem.h"
#include "space/OrvSpaceLinkItem.h"
#include "space/OrvSpaceNodeItem.h"
#include "space/OrvSpacePicItem.h"
#include "space/OrvTrajectoryNodeItem.h"
#include "space/OrvTrisetItem.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace msgkit {
namespace {

// The paste and duplicate offset: 10 scene units, 20 map units.
constexpr float kPasteOffsetMap = 20.0f;
// MoveItems treats an offset no larger than this on both axes as no move and opens no edit.
constexpr double kNoMoveEpsilon = 1e-11;
// ReOffsetComplete clamps a typed offset to the range from 0 to this value.
constexpr float kMaxSegmentOffsetMillis = 1000000.0f;

// A count of zero takes the plural, as does 2 or more.
const char* Title(size_t count, const char* one, const char* many) { return count == 1 ? one : many; }

Point Add(const Point& p, float dx, float dy) { return Point(p.X() + dx, p.Y() + dy); }

// The clipboard's drag Message when its header is 'dboh' and the payload unflattens.
MessageRef ClipboardDragMessage() {
  // QGuiApplication::clipboard() needs a GUI application object, so with a plain QCoreApplication,
  // or none, the answer is an empty reference.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return MessageRef();
  const QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) return MessageRef();
  int32_t kind = 0;
  const DragPayload payload(false, clipboard->mimeData(), &kind);
  // The header's kind must be the space node code whatever the payload holds.
  // CreateSelectionDragMessage stamps that same code on a drag of pictures or trajectory nodes
  // alone, so the real types are read later from the unpacked objects.
  if (!payload.HasBytes() || payload.GetPayloadSize() <= 0 || uint32_t(kind) != kOrvSpaceNodeTypeCode) {
    return MessageRef();
  }
  MessageRef message;
  int32_t modifiers = 0;
  if (payload.GetMessage(message, modifiers) != 0) return MessageRef();
  return message;
}

// The what-code of the objects a kind's clipboard entries carry; 0 for none.
uint32_t KindTypeCode(uint32_t kind) {
  // Both picture kinds share one code, so a clipboard picture matches a mask that names either of
  // them, whatever its lock state. Kinds that reach the default, such as bus positions, cannot be
  // pasted.
  switch (MapItemKind(kind)) {
    case MapItemKind::kSpaceNode: return kOrvSpaceNodeTypeCode;
    case MapItemKind::kTrajectoryNode: return kOrvTrajectoryNodeTypeCode;
    case MapItemKind::kTriset: return kOrvTrisetTypeCode;
    case MapItemKind::kLink: return kOrvSpaceLinkTypeCode;
    case MapItemKind::kLockedPicture:
    case MapItemKind::kUnlockedPicture: return kOrvSpacePicTypeCode;
    default: return 0;
  }
}

// The objects of a drag Message in their order; -1 when it does not unpack.
int32_t UnpackObjects(const Message& drag, std::vector<MessageRef>& out) {
  // Objects are appended to out, which is not cleared first; on failure out stays as it was.
  Hashtable<int32_t, MessageRef> table;
  if (GetDraggedObjects(drag, table) != 0) return -1;
  HashtableIterator<int32_t, MessageRef> it(table);
  MessageRef object;
  while (it.GetNextValue(object) == 0) out.push_back(object);
  return 0;
}

}  // namespace

// Opens the batch that gathers the following store commands under one title. It must be matched by
// EndEdit, so callers do their early returns before this call and only skip single items after it.
void PanoscapeGraphicsScene::BeginEdit(const char* title) { Automation()->BeginBatch(title); }

// Keeps the items that may be changed now, in their given order. Trajectory nodes depend on the
// trajectory being editable and having an id of 0 or more; every other kind, bus positions
// included, depends on the same two conditions for the map. A mixed selection may therefore shrink
// to one side.
QList<QGraphicsItem*> PanoscapeGraphicsScene::EditableItems(const QList<QGraphicsItem*>& items) const {
  const bool map = IsMapEditable() && panoscapeId_ >= 0;
  const bool trajectory = IsTrajectoryEditable() && trajectoryId_ >= 0;
  QList<QGraphicsItem*> out;
  for (QGraphicsItem* item : items) {
    if (GetItemKind(item) == MapItemKind::kTrajectoryNode ? trajectory : map) out.append(item);
  }
  return out;
}

void PanoscapeGraphicsScene::EndEdit() {
  (void)Automation()->EndBatch();  // a dropped connection drops the commands; the items simply stay
}

// ---- Delete ----

int32_t PanoscapeGraphicsScene::Delete(bool interactive) {
  // While an output entry is pending, an interactive delete does nothing yet still reports 0.
  if (interactive && IsOutputEntryPending()) return 0;
  DeleteItems(GetItemsBySelection(items(Qt::AscendingOrder), true));
  return 0;
}

// Removes items by storing a null object under their ids. Removing a space node also removes the
// links that end at it and the trisets that have it as a corner. Bus positions have no case here
// and stay. The context menus call this too, with their own target lists.
void PanoscapeGraphicsScene::DeleteItems(const QList<QGraphicsItem*>& list) {
  const QList<QGraphicsItem*> items = EditableItems(list);
  if (items.isEmpty()) return;
  IAutomationUpdateGateway* gateway = Automation();
  BeginEdit(Title(size_t(items.size()), "Delete Panoscape Item", "Delete Panoscape Items"));
  std::vector<int32_t> trisetIds;  // each once, in the order first met
  // The linear search keeps the ids unique. If nodes 4 and 5 are both corners of triset 9, and
  // triset 9 is selected as well, 9 is still queued once.
  const auto addTriset = [&trisetIds](int32_t id) {
    if (std::find(trisetIds.begin(), trisetIds.end(), id) == trisetIds.end()) trisetIds.push_back(id);
  };
  for (QGraphicsItem* item : items) {
    switch (GetItemKind(item)) {
      case MapItemKind::kSpaceNode: {
        const int32_t id = static_cast<OrvSpaceNodeItem*>(item)->GetId();
        (void)StoreSpaceNode(gateway, panoscapeId_, id, nullptr);
        // This loop covers only links whose target is the node. They are addressed by their source
        // node id and link id, so both are read from the link item.
        for (const auto& [key, link] : links_) {
          if (link->GetTarget() == id) {
            (void)StoreSpaceLink(gateway, panoscapeId_, link->GetSourceNodeId(), link->GetId(), nullptr);
          }
        }
        for (const auto& [trisetId, triset] : trisets_) {
          for (uint32_t i = 0; i < 3; ++i) {
            if (triset->GetNodeID(i) == id) addTriset(trisetId);
          }
        }
        break;
      }
      case MapItemKind::kTrajectoryNode:
        (void)StoreTrajectoryNode(gateway, trajectoryId_, static_cast<OrvTrajectoryNodeItem*>(item)->GetId(), -1,
                                  nullptr);
        break;
      case MapItemKind::kTriset:
        addTriset(static_cast<OrvTrisetItem*>(item)->GetId());
        break;
      case MapItemKind::kLink: {
        const auto* link = static_cast<OrvSpaceLinkItem*>(item);
        (void)StoreSpaceLink(gateway, panoscapeId_, link->GetSourceNodeId(), link->GetId(), nullptr);
        break;
      }
      case MapItemKind::kLockedPicture:
      case MapItemKind::kUnlockedPicture:
        (void)StoreSpacePic(gateway, panoscapeId_, static_cast<OrvSpacePicItem*>(item)->GetPictureId(), nullptr);
        break;
      default:
        break;
    }
  }
  // Trisets are removed after the loop, once it is known which ones the deleted nodes and the
  // selection itself name.
  for (const int32_t id : trisetIds) (void)StoreTriset(gateway, panoscapeId_, id, nullptr);
  EndEdit();
}

// ---- Paste and duplicate ----

int32_t PanoscapeGraphicsScene::Paste() {
  // Returns -1 when the clipboard holds nothing this scene can read; no batch has been opened by
  // then.
  const MessageRef drag = ClipboardDragMessage();
  if (!drag) return -1;
  return PasteObjects(*drag, true);
}

// Unpacks the clipboard on each call and stops at the first object whose type matches a kind in
// the mask. It does not ask whether the map or trajectory is editable; GetEditOperationFlags
// checks that before calling.
bool PanoscapeGraphicsScene::CanPaste(uint32_t kindMask) const {
  const MessageRef drag = ClipboardDragMessage();
  std::vector<MessageRef> objects;
  if (!drag || UnpackObjects(*drag, objects) != 0) return false;
  for (const MessageRef& object : objects) {
    for (uint32_t kind = 0; kind < 8; ++kind) {
      // The test against 0 keeps an object whose what-code is 0 from matching a kind that has no
      // type code. Only mask bits 0 to 7 are looked at.
      if ((kindMask & (1u << kind)) != 0 && KindTypeCode(kind) != 0 && object->what == KindTypeCode(kind)) {
        return true;
      }
    }
  }
  return false;
}

// Stores copies of the drag's objects, passing -1 where an edit of an existing item passes its id.
// Objects of other types, objects that do not unflatten and objects whose side is not editable are
// skipped, and the result is still 0. With pasteMode true, trajectory nodes replace the selected
// run or continue the path; with false they are only shifted by the fixed offset.
int32_t PanoscapeGraphicsScene::PasteObjects(const Message& drag, bool pasteMode) {
  std::vector<MessageRef> objects;
  if (UnpackObjects(drag, objects) != 0) return -1;
  IAutomationUpdateGateway* gateway = Automation();
  BeginEdit(Title(objects.size(), "Paste Panoscape Item", "Paste Panoscape Items"));
  const bool mapEditable = IsMapEditable() && panoscapeId_ >= 0;
  const bool trajectoryEditable = IsTrajectoryEditable() && trajectoryId_ >= 0;
  // These three values are set at most once, by the first trajectory node, and then serve the
  // remaining ones, so the pasted path keeps its shape.
  float trajectoryDx = kPasteOffsetMap;
  float trajectoryDy = kPasteOffsetMap;
  int32_t beforeId = -1;
  bool firstTrajectoryNode = true;
  for (const MessageRef& object : objects) {
    if (object->what == kOrvSpaceNodeTypeCode) {
      OrvSpaceNode node;
      if (!mapEditable || node.SetFromMessage(*object) != 0) continue;
      node.SetPosition(Add(node.GetPosition(), kPasteOffsetMap, kPasteOffsetMap));
      (void)StoreSpaceNode(gateway, panoscapeId_, -1, &node);
    } else if (object->what == kOrvSpacePicTypeCode) {
      OrvSpacePic picture;
      if (!mapEditable || picture.SetFromMessage(*object) != 0) continue;
      const Rect& r = picture.GetRect();
      // The new Rect is complete before SetRect runs, so r may refer to the picture's own
      // rectangle.
      picture.SetRect(Rect(r.Left() + kPasteOffsetMap, r.Top() + kPasteOffsetMap, r.Right() + kPasteOffsetMap,
                           r.Bottom() + kPasteOffsetMap));
      (void)StoreSpacePic(gateway, panoscapeId_, -1, &picture);
    } else if (object->what == kOrvTrajectoryNodeTypeCode) {
      OrvTrajectoryNode node;
      if (!trajectoryEditable || node.SetFromMessage(*object) != 0) continue;
      bool store = true;
      // Only the first trajectory node that unflattens gets here. An empty trajectory has nothing
      // to replace or continue, so the fixed offset then stays in force.
      if (firstTrajectoryNode && pasteMode && !trajectoryOrder_.empty()) {
        // Replace the selected run of the trajectory, starting where it started.
        size_t runStart = trajectoryOrder_.size();
        // Both bounds start at the size, which stands for "no run found"; the removal loop below
        // then has nothing to visit.
        size_t runEnd = trajectoryOrder_.size();
        for (size_t i = 0; i < trajectoryOrder_.size(); ++i) {
          const OrvTrajectoryNodeItem* item = FindTrajectoryNode(trajectoryOrder_[i]);
          if (item == nullptr) continue;
          if (runStart == trajectoryOrder_.size()) {
            if (item->isSelected()) {
              runStart = i;
              // The shift puts the first pasted node on the first selected one. With a pasted node
              // at (100, 40) and a selected one at (300, 90), the shift is (200, 50).
              trajectoryDx = item->GetPosition().X() - node.GetPosition().X();
              trajectoryDy = item->GetPosition().Y() - node.GetPosition().Y();
            }
          } else if (!item->isSelected()) {
            // The first unselected node after the run ends the search, so a second selected run
            // further on is left alone. In the order 3, 5, 7, 9 with 5 and 7 selected, runStart is
            // 1, runEnd is 3 and beforeId is 9: nodes 5 and 7 are removed and the new ones are
            // stored with 9 as the node to precede.
            runEnd = i;
            beforeId = item->GetId();
            break;
          }
        }
        if (beforeId < 0) {
          // No unselected node after a run: continue the path from the last node.
          const OrvTrajectoryNodeItem* last = FindTrajectoryNode(trajectoryOrder_.back());
          if (last != nullptr) {
            trajectoryDx = last->GetPosition().X() - node.GetPosition().X();
            trajectoryDy = last->GetPosition().Y() - node.GetPosition().Y();
          }
          // With nothing selected, the shift above puts the first pasted node exactly on the last
          // existing one. It only supplies the shift and is not stored; the nodes after it extend
          // the path.
          store = false;
        }
        for (size_t i = runStart; i < runEnd; ++i) {
          (void)StoreTrajectoryNode(gateway, trajectoryId_, trajectoryOrder_[i], -1, nullptr);
        }
      }
      // Must be set before the continue below, or the next node would search again and remove the
      // run a second time.
      firstTrajectoryNode = false;
      if (!store) continue;
      node.SetPosition(Add(node.GetPosition(), trajectoryDx, trajectoryDy));
      (void)StoreTrajectoryNode(gateway, trajectoryId_, -1, beforeId, &node);
    }
  }
  EndEdit();
  return 0;
}

// Goes through the same drag Message as Copy but leaves the clipboard alone. Passing false keeps
// the selected trajectory nodes from being replaced by their own copies. Returns -1 when the
// selection holds nothing that can be copied.
int32_t PanoscapeGraphicsScene::Duplicate() {
  const MessageRef drag = CreateSelectionDragMessage();
  if (!drag) return -1;
  return PasteObjects(*drag, false);
}

// ---- Move and scale ----

bool PanoscapeGraphicsScene::MoveItems(const QList<QGraphicsItem*>& list, const QPointF& sceneOffset) {
  // False tells the caller that no edit was opened; the list may also end up empty after
  // filtering, with the same answer.
  if (std::fabs(sceneOffset.x()) <= kNoMoveEpsilon && std::fabs(sceneOffset.y()) <= kNoMoveEpsilon) return false;
  const QList<QGraphicsItem*> items = EditableItems(list);
  if (items.isEmpty()) return false;
  IAutomationUpdateGateway* gateway = Automation();
  // Map units are half the size of scene units, so a drag of 10 scene units moves an object by 20
  // in the map.
  const float dx = float(sceneOffset.x() * 2.0);
  const float dy = float(sceneOffset.y() * 2.0);
  BeginEdit(Title(size_t(items.size()), "Move Panoscape Item", "Move Panoscape Items"));
  for (QGraphicsItem* item : items) {
    switch (GetItemKind(item)) {
      case MapItemKind::kSpaceNode: {
        auto* nodeItem = static_cast<OrvSpaceNodeItem*>(item);
        // The item's data is copied, and the copy is changed and stored. This method leaves the
        // item on screen as it is.
        OrvSpaceNode node(*nodeItem);
        node.SetPosition(Add(node.GetPosition(), dx, dy));
        (void)StoreSpaceNode(gateway, panoscapeId_, nodeItem->GetId(), &node);
        break;
      }
      case MapItemKind::kTrajectoryNode: {
        auto* nodeItem = static_cast<OrvTrajectoryNodeItem*>(item);
        OrvTrajectoryNode node(*nodeItem);
        node.SetPosition(Add(node.GetPosition(), dx, dy));
        (void)StoreTrajectoryNode(gateway, trajectoryId_, nodeItem->GetId(), -1, &node);
        break;
      }
      case MapItemKind::kBusPosition: {
        auto* bus = static_cast<OrvBusPositionItem*>(item);
        // A bus position is not stored in the map like the other kinds: its new place goes out as
        // a control point value, addressed by the bus id narrowed to 16 bits.
        UpdateBusPosition(int16_t(bus->GetId()), ControlPointValue(Add(bus->GetMapPosition(), dx, dy)), true);
        break;
      }
      case MapItemKind::kLockedPicture:
      case MapItemKind::kUnlockedPicture: {
        auto* pictureItem = static_cast<OrvSpacePicItem*>(item);
        OrvSpacePic picture(*pictureItem);
        const Rect& r = picture.GetRect();
        picture.SetRect(Rect(r.Left() + dx, r.Top() + dy, r.Right() + dx, r.Bottom() + dy));
        (void)StoreSpacePic(gateway, panoscapeId_, pictureItem->GetPictureId(), &picture);
        break;
      }
      // Links and trisets end here. Nothing is stored for them, though they count towards the
      // singular or plural title.
      default:
        break;
    }
  }
  EndEdit();
  return true;
}

bool PanoscapeGraphicsScene::ScaleItems(const QList<QGraphicsItem*>& list, const QRectF& oldRect,
                                        const QRectF& newRect) {
  // Equal rectangles would leave every position unchanged, so no edit is opened.
  if (oldRect == newRect) return false;
  const QList<QGraphicsItem*> items = EditableItems(list);
  if (items.isEmpty()) return false;
  IAutomationUpdateGateway* gateway = Automation();
  // Object positions are in map units while the rectangles come in scene units, so the corners are
  // converted once before the loop.
  const Point s1 = ToMapCoordinates(oldRect.topLeft());
  const Point s2 = ToMapCoordinates(oldRect.bottomRight());
  const Point d1 = ToMapCoordinates(newRect.topLeft());
  const Point d2 = ToMapCoordinates(newRect.bottomRight());
  const auto remap = [&](const Point& p) { return RemapPoint(p, s1, s2, d1, d2); };
  BeginEdit(Title(size_t(items.size()), "Scale Panoscape Item", "Scale Panoscape Items"));
  for (QGraphicsItem* item : items) {
    switch (GetItemKind(item)) {
      case MapItemKind::kSpaceNode: {
        auto* nodeItem = static_cast<OrvSpaceNodeItem*>(item);
        OrvSpaceNode node(*nodeItem);
        node.SetPosition(remap(node.GetPosition()));
        (void)StoreSpaceNode(gateway, panoscapeId_, nodeItem->GetId(), &node);
        break;
      }
      case MapItemKind::kTrajectoryNode: {
        auto* nodeItem = static_cast<OrvTrajectoryNodeItem*>(item);
        OrvTrajectoryNode node(*nodeItem);
        node.SetPosition(remap(node.GetPosition()));
        (void)StoreTrajectoryNode(gateway, trajectoryId_, nodeItem->GetId(), -1, &node);
        break;
      }
      case MapItemKind::kBusPosition: {
        auto* bus = static_cast<OrvBusPositionItem*>(item);
        UpdateBusPosition(int16_t(bus->GetId()), ControlPointValue(remap(bus->GetMapPosition())), true);
        break;
      }
      case MapItemKind::kLockedPicture:
      case MapItemKind::kUnlockedPicture: {
        auto* pictureItem = static_cast<OrvSpacePicItem*>(item);
        OrvSpacePic picture(*pictureItem);
        const Rect& r = picture.GetRect();
        // Both corners are remapped, so a picture changes size along with the selection, whereas
        // nodes and bus positions only change place.
        picture.SetRect(Rect(remap(r.TopLeftCorner()), remap(Point(r.Right(), r.Bottom()))));
        (void)StoreSpacePic(gateway, panoscapeId_, pictureItem->GetPictureId(), &picture);
        break;
      }
      default:
        break;
    }
  }
  EndEdit();
  return true;
}

// ---- Rename and offsets ----

void PanoscapeGraphicsScene::RenameComplete(int accepted, const QString& name, const MessageRef& request, int itemType,
                                            int unused) {
  (void)unused;
  // Answers the rename dialog. The request Message names the items, since the selection may have
  // changed while the dialog was open. Items that no longer exist, and items that already have the
  // new name, get no command.
  if (accepted == 0 || !request) return;
  const bool trajectoryNodes = MapItemKind(itemType) == MapItemKind::kTrajectoryNode;
  // Trajectory nodes need an editable trajectory; other item types need an editable map.
  if (trajectoryNodes ? !IsTrajectoryEditable() : !IsMapEditable()) return;
  IAutomationUpdateGateway* gateway = Automation();
  const String newName(name.toUtf8().constData());
  String typeText;
  (void)request->ReadString("type", typeText);  // a request without a type still renames
  const std::string title = tr("Rename ").toStdString() + typeText.Cstr();
  BeginEdit(title.c_str());
  for (uint32_t n = 0;; ++n) {
    int32_t id = 0;
    int32_t sourceId = 0;
    // The two fields run in parallel, and the first index missing from either one ends the loop:
    // three "ids" with two "nids" rename two items.
    if (request->ReadInt32("ids", n, id) != 0 || request->ReadInt32("nids", n, sourceId) != 0) break;
    switch (MapItemKind(itemType)) {
      case MapItemKind::kSpaceNode:
        if (const OrvSpaceNodeItem* item = FindNode(id); item != nullptr && !(item->GetName() == newName)) {
          OrvSpaceNode node(*item);
          node.SetName(newName);
          (void)StoreSpaceNode(gateway, panoscapeId_, id, &node);
        }
        break;
      case MapItemKind::kTrajectoryNode:
        if (const OrvTrajectoryNodeItem* item = FindTrajectoryNode(id);
            item != nullptr && !(item->GetName() == newName)) {
          OrvTrajectoryNode node(*item);
          node.SetName(newName);
          (void)StoreTrajectoryNode(gateway, trajectoryId_, id, -1, &node);
        }
        break;
      case MapItemKind::kTriset:
        if (const OrvTrisetItem* item = FindTriset(id); item != nullptr && !(item->GetName() == newName)) {
          OrvTriset triset(*item);
          triset.SetName(newName);
          (void)StoreTriset(gateway, panoscapeId_, id, &triset);
        }
        break;
      case MapItemKind::kLink:
        // For links the request gives the source and target node ids, not the link id. The table
        // is therefore searched for the pair, and the link's own id comes from the item found.
        for (const auto& [key, item] : links_) {
          if (item->GetSourceNodeId() != sourceId || item->GetTarget() != id) continue;
          if (!(item->GetName() == newName)) {
            OrvSpaceLink link(*item);
            link.SetName(newName);
            (void)StoreSpaceLink(gateway, panoscapeId_, sourceId, item->GetId(), &link);
          }
          // Leaves the search loop at the first link of the pair, even when its name already
          // matched.
          break;
        }
        break;
      default:
        break;
    }
  }
  EndEdit();
}

void PanoscapeGraphicsScene::ReOffsetComplete(int accepted, const QString& text, const MessageRef& request, int nodeId,
                                              int unused) {
  (void)request;
  (void)unused;
  // Answers the offset dialog. The typed value is where the given node should start, so the
  // durations of the nodes before it are rescaled until their total equals that value.
  if (accepted == 0) return;
  const OrvTrajectoryNodeItem* node = FindTrajectoryNode(nodeId);
  if (node == nullptr) return;
  QList<OrvTrajectoryNodeItem*> before;
  const float current = CollectTrajectoryNodesBefore(node, before);
  // The leading number of the trimmed text counts.
  const std::string typed = text.trimmed().toStdString();
  // Text with no leading number gives 0, and "1500 ms" gives 1500.
  const float parsed = std::strtof(typed.c_str(), nullptr);
  // The finite test comes first because std::clamp cannot bring NaN into range. So "-5" becomes 0
  // and "2000000" becomes 1000000, while "1e99" overflows to infinity and becomes 0.
  const float offset = std::isfinite(parsed) ? std::clamp(parsed, 0.0f, kMaxSegmentOffsetMillis) : 0.0f;
  SetSegmentDurations(before, current, offset, tr("Set Segment Offset"));
}

void PanoscapeGraphicsScene::SetSegmentDurations(const QList<OrvTrajectoryNodeItem*>& items, float oldTotal,
                                                 float newTotal, const QString& undoTitle) {
  // Refusing an empty list also keeps the division by items.size() below from dividing by zero.
  if (items.isEmpty() || !IsTrajectoryEditable() || trajectoryId_ < 0) return;
  IAutomationUpdateGateway* gateway = Automation();
  const std::string title = undoTitle.toStdString();
  BeginEdit(title.c_str());
  // Durations keep their proportions: 1000 and 3000 with a new total of 2000 get a ratio of 0.5
  // and become 500 and 1500. With an old total of 0 there are no proportions to keep, so the new
  // total is split evenly: 900 over three nodes gives 300 each.
  const bool proportional = oldTotal > 0.0f;
  const float ratio = proportional ? newTotal / oldTotal : 0.0f;
  for (const OrvTrajectoryNodeItem* item : items) {
    OrvTrajectoryNode node(*item);
    node.SetDuration(proportional ? item->GetDuration() * ratio : newTotal / float(items.size()));
    (void)StoreTrajectoryNode(gateway, trajectoryId_, item->GetId(), -1, &node);
  }
  EndEdit();
}

// ---- Edit menu and clipboard ----

uint32_t PanoscapeGraphicsScene::GetEditOperationFlags(uint32_t& selectedItems, uint32_t& markedItems) {
  (void)markedItems;
  const QList<QGraphicsItem*> selected = GetItemsBySelection(items(Qt::AscendingOrder), true);
  // The count is added to the caller's value, not assigned, so the caller must initialise it.
  selectedItems += uint32_t(selected.size());
  uint32_t bits = kEditSelectAll;
  if (!selected.isEmpty()) bits |= kEditCopy;
  // Duplicate, delete and cut are enabled together, by the same selected kinds.
  constexpr uint32_t kChangeBits = kEditDuplicate | kEditDelete | kEditCut;
  if (IsTrajectoryEditable()) {
    if (!GetTopItemsOfKinds(selected, KindMask(MapItemKind::kTrajectoryNode)).isEmpty()) bits |= kChangeBits;
    if (CanPaste(KindMask(MapItemKind::kTrajectoryNode))) bits |= kEditPaste;
  }
  if (IsMapEditable()) {
    // A selection of only locked pictures, links or trisets enables copy but none of the change
    // bits. Pasting a locked picture is still allowed.
    const uint32_t changeable = KindMask(MapItemKind::kSpaceNode) | KindMask(MapItemKind::kUnlockedPicture);
    if (!GetTopItemsOfKinds(selected, changeable).isEmpty()) bits |= kChangeBits;
    if (CanPaste(changeable | KindMask(MapItemKind::kLockedPicture))) bits |= kEditPaste;
  }
  return bits;
}

// Packs the selected nodes, pictures and trajectory nodes into one drag Message for Copy and
// Duplicate; links and trisets are left out. An empty reference means that nothing was eligible or
// that a step failed.
MessageRef PanoscapeGraphicsScene::CreateSelectionDragMessage() const {
  const uint32_t mask = KindMask(MapItemKind::kSpaceNode) | KindMask(MapItemKind::kTrajectoryNode) |
                        KindMask(MapItemKind::kLockedPicture) | KindMask(MapItemKind::kUnlockedPicture);
  const QList<QGraphicsItem*> chosen = GetTopItemsOfKinds(GetItemsBySelection(items(Qt::AscendingOrder), true), mask);
  // The table holds plain pointers into the scene's items, so it must be packed before any of them
  // can go away. The rising keys record the order in which objects are added.
  Hashtable<int32_t, const OrvDBObject*> table;
  int32_t key = 0;
  bool anyTrajectoryNode = false;
  for (QGraphicsItem* item : chosen) {
    switch (GetItemKind(item)) {
      case MapItemKind::kSpaceNode:
        if (table.PutValue(key++, static_cast<const OrvSpaceNode*>(static_cast<OrvSpaceNodeItem*>(item))) != 0) {
          return MessageRef();
        }
        break;
      case MapItemKind::kLockedPicture:
      case MapItemKind::kUnlockedPicture:
        if (table.PutValue(key++, static_cast<const OrvSpacePic*>(static_cast<OrvSpacePicItem*>(item))) != 0) {
          return MessageRef();
        }
        break;
      case MapItemKind::kTrajectoryNode:
        // Only noted here, because this loop runs in stacking order.
        anyTrajectoryNode = true;
        break;
      default:
        break;
    }
  }
  if (anyTrajectoryNode) {
    // Trajectory nodes follow the others, in playing order.
    for (const int32_t id : trajectoryOrder_) {
      const OrvTrajectoryNodeItem* item = FindTrajectoryNode(id);
      // PasteObjects lines up the whole path by its first trajectory node, so the order matters:
      // with trajectory order 3, 5, 7 and nodes 7 and 3 selected, 3 is packed first. The
      // const_cast serves only the lookup in chosen.
      if (item == nullptr || !item->isSelected() || !chosen.contains(const_cast<OrvTrajectoryNodeItem*>(item))) {
        continue;
      }
      if (table.PutValue(key++, static_cast<const OrvTrajectoryNode*>(item)) != 0) return MessageRef();
    }
  }
  if (table.GetNumItems() == 0) return MessageRef();
  MessageRef drag = CreateDragMessage(table);
  if (!drag) return MessageRef();
  // ClipboardDragMessage looks for this code, so it is used even when the drag holds no space
  // node.
  drag->what = kOrvSpaceNodeTypeCode;
  if (SetDragDescription(*drag, String("Panoscape Item"), String("Panoscape Items")) != 0) return MessageRef();
  return drag;
}

// Returns -1 before touching the clipboard when there is nothing to copy.
int32_t PanoscapeGraphicsScene::Copy() {
  const MessageRef drag = CreateSelectionDragMessage();
  if (!drag) return -1;
  return PutMimeDataOnClipboard(NewDragMimeData(0, String("PanoscapeItems"), *drag, QStringLiteral("Panoscape Items")));
}

// ---- Pictures ----

int32_t PanoscapeGraphicsScene::LoadPictureFile(int32_t mapId, const QString& filePath) {
  // Adds an image file to the given map as a new picture. An unreadable, empty or undecodable file
  // gives -1 and stores nothing.
  if (mapId < 0) return -1;
  QFile file(filePath);
  if (!file.open(QIODevice::ReadOnly)) return -1;
  const QByteArray bytes = file.readAll();
  if (bytes.isEmpty()) return -1;
  QImage image;
  // Decoding checks the data and supplies the pixel size. The picture keeps the file's original
  // bytes, not the decoded image.
  if (!image.loadFromData(bytes)) return -1;
  const double w = image.width();
  const double h = image.height();
  // The divisor is at least 1, so small images are not enlarged, and the longer side comes to at
  // most 1000 scene units. A 2000 x 1000 image has r = 2 and fills 1000 x 500 from (0, 250); a 300
  // x 200 image keeps its size and starts at (350, 400). Both are centred on (500, 500).
  const double r = std::max({1.0, w / 1000.0, h / 1000.0});
  const QRectF area(500.0 - w / r / 2.0, 500.0 - h / r / 2.0, w / r, h / r);
  ByteBufferRef buffer = ObtainByteBufferFromPool(uint32_t(bytes.size()));
  if (!buffer) return -1;
  std::memcpy(buffer->GetBuffer(), bytes.constData(), size_t(bytes.size()));
  OrvSpacePic picture;
  picture.SetPicture(buffer);
  picture.SetRect(Rect(ToMapCoordinates(area.topLeft()), ToMapCoordinates(area.bottomRight())));
  // A single command without a batch; unlike the edits above, its result goes back to the caller.
  return StoreSpacePic(Automation(), mapId, -1, &picture);
}

}  // namespace msgkit
