// TrajectoryEditorWidgetEditing.cpp — the trajectory editor's mouse gestures, context menu, adjust dialog and clipboard.
#include "space/TrajectoryEditorWidget.h"

#include "automation/IAutomationUpdateGateway.h"
#include "db/OrvDBObject.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvApplication.h"
#include "qtsupport/OrvInputDialog.h"
#include "qtsupport/OrvPopupMenu.h"
#include "qtsupport/SV4DragDropHeader.h"
#include "space/TrajectoryEditorNormalizers.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QMimeData>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace msgkit {
namespace {

// Turns mouse gestures, menu choices and clipboard data into edits of a trajectory's nodes. A
// press picks a drag mode, moves update the view or the mouse position, and the release selects
// nodes or sends the drag. Edits travel through UploadNode inside a titled gateway batch and need
// a trajectory that is not read-only. The node records are not changed for good here: where a
// record carries new values to UploadNode, its old ones are put back straight afterwards.
// Selection, by contrast, is set directly on the records.
constexpr uint32_t kClipboardPayloadTypeCode = MakeTypeCode("dboh");
constexpr const char* kClipboardKindText = "PanoscapeItems";
constexpr int32_t kDragNone = 0;
// The mode is chosen on press, steers the move and release handlers, and returns to kDragNone on
// release. A drag that starts as kDragBand becomes kDragNodes when the press hits a node.
constexpr int32_t kDragPan = 1;
constexpr int32_t kDragScrub = 2;
constexpr int32_t kDragNodes = 3;
constexpr int32_t kDragBand = 4;
// These modes decide which axis a node drag may follow: kEditValues keeps the time fixed,
// kEditTiming keeps the value fixed, and kEditEither frees both unless Alt was held at the press.
constexpr int32_t kEditValues = 0;
constexpr int32_t kEditTiming = 1;
constexpr int32_t kEditEither = 2;

// A free function has no class context of its own, so the widget's name is given explicitly; the
// lookup then uses the same context as the widget's own strings.
QString TranslatedEditing(const char* text) { return QCoreApplication::translate("TrajectoryEditorWidget", text); }

// Opens an undoable batch titled with the translated `title`; the bytes live only for
// the call, so the gateway must copy them (every gateway does).
void BeginTitledBatch(IAutomationUpdateGateway* gateway, const char* title) {
  const QByteArray text = TranslatedEditing(title).toUtf8();
  gateway->BeginBatch(text.constData());
}

// Counts just the objects that carry the node type code and skips null references, since a
// map-items payload may hold other kinds of object. Paste checks its limit against this count, and
// its upload loop applies the same test.
uint32_t CountNodeObjects(const Hashtable<int32_t, MessageRef>& objects) {
  uint32_t count = 0;
  HashtableIterator<int32_t, MessageRef> it = objects.MakeIterator(kHashtableIteratorNoRegister);
  const int32_t* key = nullptr;
  MessageRef* object = nullptr;
  while (it.GetNextKeyAndValue(key, object) == 0) {
    if (*object && (*object)->what == kOrvTrajectoryNodeTypeCode) ++count;
  }
  return count;
}

// The dragged objects of the program's drag data on the clipboard when its payload is a
// map-items Message ("dboh"); false for anything else.
bool ReadClipboardObjects(Hashtable<int32_t, MessageRef>& objects) {
  // The kind is checked before the payload is parsed, and the parsed message's own code again
  // afterwards. MakeClipboardMessage stamps that same code, so changing it on one side alone would
  // make copied nodes unpasteable.
  const QClipboard* clipboard = QApplication::clipboard();
  if (clipboard == nullptr) return false;
  int32_t kind = 0;
  const DragPayload payload(false, clipboard->mimeData(), &kind);
  if (!payload.HasBytes() || payload.GetPayloadSize() <= 0 || uint32_t(kind) != kClipboardPayloadTypeCode) {
    return false;
  }
  MessageRef message;
  int32_t modifiers = 0;
  if (payload.GetMessage(message, modifiers) != 0 || !message || message->what != kClipboardPayloadTypeCode) {
    return false;
  }
  return GetDraggedObjects(*message, objects) == 0;
}

}  // namespace

// --- Nodes under the mouse ---------------------------------------------------------------

int32_t TrajectoryEditorWidget::FindNearestNode(const QPoint& point, int32_t radius) const {
  // Only a node less than `radius` columns away can be within the radius, and the nearest
  // node counts only when it is; start times never decrease, so the candidates are one
  // stretch of the order, found by bisection. Ties still go to the earlier node.
  const std::vector<TrajectoryEditorNodeItem*>& ordered = OrderedRecords();
  // The sums are done in 64 bits because coordinates far outside the view could overflow 32 bits
  // when subtracted or squared.
  const int64_t left = int64_t(point.x()) - radius;
  const auto first = std::partition_point(starts_.begin(), starts_.end(),
                                          [&](float start) { return int64_t(TimeToX(start)) <= left; });
  int32_t best = -1;
  int64_t bestDistance = int64_t(radius) * radius;
  // The index found in starts_ is used for `ordered` as well, so both must list the same nodes in
  // the same order.
  for (size_t i = size_t(first - starts_.begin()); i < ordered.size(); ++i) {
    const int64_t dx = int64_t(TimeToX(starts_[i])) - point.x();
    if (dx >= radius) break;
    const int64_t dy = int64_t(ValueToY(GetAttribute(*ordered[i]))) - point.y();
    const int64_t distance = dx * dx + dy * dy;
    if (distance < bestDistance) {
      best = ordered[i]->GetKey();
      bestDistance = distance;
    }
  }
  return best;
}

// Staying on the same node returns early, so hoverStartTime_ is not reset by each small mouse
// move; only a change of node sets it back to -1.
void TrajectoryEditorWidget::SetHoverNode(int32_t key) {
  if (key == hoverKey_) return;
  hoverKey_ = key;
  hoverStartTime_ = -1.0f;
  if (AreToolTipsEnabled()) update();
}

// --- Mouse -------------------------------------------------------------------------------

void TrajectoryEditorWidget::mousePressEvent(QMouseEvent* event) {
  // Without a trajectory the press is still accepted, but it starts no gesture. Modifiers are
  // stored at the press because the axis lock and the band selection use that state, even if keys
  // change during the drag.
  event->accept();
  if (trajectoryId_ < 0) return;
  pressModifiers_ = uint32_t(event->modifiers());
  // A right press opens the menu before tracking_ is set, so it starts no drag.
  if (IsRightMouseButton(event)) {
    ShowContextMenu();
    return;
  }
  tracking_ = true;
  const QPoint at = event->position().toPoint();
  pressX_ = mouseX_ = at.x();
  pressY_ = mouseY_ = at.y();
  // The strip above the plot scrubs whatever the modifiers are. In the plot only Ctrl alone pans;
  // Ctrl+Alt has to fall through, because on a node in kEditEither it means a drag in time only.
  if (at.y() < kPlotTopRow) {
    dragMode_ = kDragScrub;
  } else if (IsCtrlAtPress() && !IsAltAtPress() && !IsShiftAtPress()) {
    dragMode_ = kDragPan;
  } else {
    dragMode_ = kDragBand;
  }
  if (dragMode_ == kDragPan) {
    setCursor(Qt::ClosedHandCursor);
  } else if (dragMode_ == kDragScrub) {
    setCursor(Qt::SplitHCursor);
    SetPlaybackPosition(XToTime(at.x()));
  } else {
    // A read-only trajectory reports no node here, so the gesture stays a band: nodes can still be
    // selected but not dragged.
    const int32_t key = IsReadOnly() ? -1 : FindNearestNode(at, kNodePickRadius);
    if (key >= 0) {
      Qt::CursorShape shape = Qt::CrossCursor;
      if (editMode_ == kEditValues) shape = Qt::SizeVerCursor;
      if (editMode_ == kEditTiming) shape = Qt::SizeHorCursor;
      if (editMode_ == kEditEither && IsAltAtPress()) shape = IsCtrlAtPress() ? Qt::SizeHorCursor : Qt::SizeVerCursor;
      setCursor(shape);
      SetHoverNode(key);
      dragMode_ = kDragNodes;
      const TrajectoryEditorNodeItem* record = FindRecord(key);
      // Pressing a node that is already selected keeps the selection, so a whole group can be
      // dragged together. With Shift the selection is left alone here, since the release toggles
      // the node if the mouse did not move.
      if (!IsShiftAtPress() && record != nullptr && !record->IsSelected()) SelectOnlyNode(key);
    }
    update();
  }
}

// Locks an axis by overwriting the mouse coordinate with the press coordinate. In kEditValues, a
// press at (100, 50) moved to (130, 70) is stored as (100, 70). Moving only along the locked axis
// therefore counts as no movement on release.
void TrajectoryEditorWidget::PinDragAxis() {
  if (dragMode_ != kDragNodes) return;
  if (editMode_ == kEditValues) {
    mouseX_ = pressX_;
  } else if (editMode_ == kEditTiming) {
    mouseY_ = pressY_;
  } else if (editMode_ == kEditEither && IsAltAtPress()) {
    if (IsCtrlAtPress()) {
      mouseY_ = pressY_;
    } else {
      mouseX_ = pressX_;
    }
  }
}

void TrajectoryEditorWidget::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (tracking_) {
    if (dragMode_ == kDragPan) {
      // mouseX_ still holds the previous position here, so dt is the step since the last move, not
      // since the press. Both ends of the view shift by it, and the view stays at least 1.0 long.
      const float dt = XToTime(at.x()) - XToTime(mouseX_);
      float start = viewStart_ - dt;
      float end = std::max(viewEnd_ - dt, start + 1.0f);
      // Stops at time zero without shrinking the view: for 1 to 11 and dt 3, start is -2 and end
      // 8, and subtracting the negative start gives 0 to 10.
      if (start < 0.0f) {
        end -= start;
        start = 0.0f;
      }
      SetDisplayRange(start, end, true);
    } else if (dragMode_ == kDragScrub) {
      SetPlaybackPosition(XToTime(at.x()));
    } else if (dragMode_ == kDragNodes || dragMode_ == kDragBand) {
      // update() only schedules the repaint, so the painting sees the position stored and pinned
      // below.
      update();
    }
  } else {
    SetHoverNode(FindNearestNode(at, kNodePickRadius));
  }
  // The new position must be stored after the pan step has used the old one, and before
  // PinDragAxis, which may override one coordinate.
  mouseX_ = at.x();
  mouseY_ = at.y();
  PinDragAxis();
}

void TrajectoryEditorWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (hoverKey_ != -1) {
    hoverKey_ = -1;
    hoverStartTime_ = -1.0f;
    if (AreToolTipsEnabled()) update();
  }
  unsetCursor();
  // A right release leaves the drag state alone, as the right button starts no gesture.
  if (IsRightMouseButton(event)) return;
  tracking_ = false;
  if (dragMode_ == kDragNodes) {
    // Compares the pinned position from the last move with the press. A difference sends the drag;
    // without one, a Shift click toggles the node under the mouse.
    if (mouseX_ != pressX_ || mouseY_ != pressY_) {
      ApplyNodeDrag();
    } else if ((event->modifiers() & Qt::ShiftModifier) != 0 && !IsReadOnly()) {
      const int32_t key = FindNearestNode(event->position().toPoint(), kNodePickRadius);
      if (TrajectoryEditorNodeItem* record = FindRecord(key)) {
        (void)record->SetSelected(!record->IsSelected());
        EmitNodeSelectionChanged();
      }
    }
  } else if (dragMode_ == kDragBand) {
    const QRect band = GetRubberBandRect();
    bool changed = false;
    // A node starts where the durations before it end: durations 2, 3 and 1 give starts 0, 2 and
    // 5. The sum must therefore advance past each node, inside the band or not.
    float start = 0.0f;
    for (TrajectoryEditorNodeItem* record : OrderedRecords()) {
      const QPoint point(TimeToX(start), ValueToY(GetAttribute(*record)));
      const bool inside = band.contains(point);
      // Shift only adds nodes to the selection; without it the band replaces the selection,
      // deselecting nodes outside. The |= operator does not short-circuit, so SetSelected still
      // runs after `changed` has become true.
      if (IsShiftAtPress()) {
        if (inside) changed |= record->SetSelected(true);
      } else {
        changed |= record->SetSelected(inside);
      }
      start += record->GetDuration();
    }
    if (changed) EmitNodeSelectionChanged();
  }
  if (dragMode_ != kDragNone) {
    dragMode_ = kDragNone;
    update();
  }
}

// --- Writing -------------------------------------------------------------------------------

void TrajectoryEditorWidget::ApplyNodeDrag() {
  IAutomationUpdateGateway* gateway = AutomationGateway();
  BeginTitledBatch(gateway, "Modify Trajectory");
  std::vector<DraggedNode> dragged;
  DrawNodes(nullptr, NodePass::kDragged, &dragged);
  for (const DraggedNode& change : dragged) {
    TrajectoryEditorNodeItem* record = FindRecord(change.key);
    if (record == nullptr) continue;
    const float oldDuration = record->GetDuration();
    const float oldValue = GetAttribute(*record);
    // The exact comparison skips nodes the drag left as they were, so no write is sent for them.
    if (change.duration == oldDuration && change.value == oldValue) continue;
    // The record serves briefly as the source for the upload. This works because UploadNode saves
    // it into a message before returning, so the old values can be restored at once.
    record->SetDuration(change.duration);
    SetAttribute(*record, change.value);
    // A write that fails is not reported: the node simply does not come back changed.
    (void)UploadNode(trajectoryId_, change.key, -1, record);
    // The server's echo brings the new values.
    record->SetDuration(oldDuration);
    SetAttribute(*record, oldValue);
  }
  (void)gateway->EndBatch();
}

// Shared write path for changing, adding and removing nodes. A null node sends an empty data
// reference, which is how Delete asks for removal; key -1 is used for new nodes, and beforeKey -1
// gives no position. Returns -1 without sending anything if the message cannot be obtained or
// filled.
int32_t TrajectoryEditorWidget::UploadNode(int32_t trajectoryId, int32_t key, int32_t beforeKey,
                                           const OrvTrajectoryNode* node) {
  char path[64];
  (void)snprintf(path, sizeof(path), "default/traj/%li/%s", long(trajectoryId), MakeNodeLabel(key).Cstr());
  MessageRef data;
  if (node != nullptr) {
    data = ObtainMessageFromPool(0);
    if (!data) {
      LogOutOfMemory(__FILE__, __LINE__);
      return -1;
    }
    if (node->SaveToMessage(*data) != 0) return -1;
  }
  // Kept in a local variable so that the pointer from Cstr() stays valid through the gateway call.
  const String before = MakeNodeLabel(beforeKey);
  return AutomationGateway()->SetNodeData(String(path), data, kSetNodeDataFlagInsert,
                                          beforeKey >= 0 ? before.Cstr() : nullptr, nullptr);
}

// --- Context menu and adjust dialog -------------------------------------------------------

void TrajectoryEditorWidget::ShowContextMenu() {
  auto* menu = new OrvPopupMenu(true, this);
  connect(menu, &OrvPopupMenu::PopupMenuResult, this,
          [this](int value1, int value2, int id, QAction*) { MenuItemChosen(value1, value2, id); });
  // The state is read once, when the menu is built. The edit methods check for read-only again,
  // since it can change before an item is chosen.
  const bool enabled = !IsReadOnly() && HasSelectedNodes();
  const QString plural = GetViewModeName(viewMode_, true);
  // The ids 0 to 3 are the contract with MenuItemChosen and must be changed in both places
  // together.
  menu->AddItem(TranslatedEditing("Adjust %1 of Selected Nodes").arg(plural), 0, enabled);
  menu->AddItem(TranslatedEditing("Set %1 of Selected Nodes").arg(plural), 1, enabled);
  menu->addSeparator();
  menu->AddItem(TranslatedEditing("Duplicate Selected Nodes"), 2, enabled);
  menu->AddItem(TranslatedEditing("Delete Selected Nodes"), 3, enabled);
  menu->Go(0, 0);
}

void TrajectoryEditorWidget::MenuItemChosen(int value1, int value2, int id) {
  (void)value1;
  (void)value2;
  if (id == 0 || id == 1) {
    const QString plural = GetViewModeName(viewMode_, true);
    const QString title = id == 0 ? TranslatedEditing("Adjust Selected %1").arg(plural)
                                  : TranslatedEditing("Set Selected %1").arg(plural);
    const QString prompt = id == 0 ? TranslatedEditing("Enter a delta value to add to the selected nodes' current values.")
                                   : TranslatedEditing("Enter a delta value to set the selected nodes' values to.");
    // The initial text shows the notation of the current view, and the typed text is later
    // converted by that view's display normalizer.
    QString initial = QStringLiteral("0%");
    if (viewMode_ == kTrajectoryViewLevels) initial = QStringLiteral("0.0dB");
    if (viewMode_ == kTrajectoryViewPans) initial = QStringLiteral("C");
    auto* dialog = new OrvInputDialog(true, title, prompt, initial, this, Qt::MSWindowsFixedSizeDialogHint);
    connect(dialog, &OrvInputDialog::OptionChosen, this,
            [this](int option, const QString& text, const MessageRef& context, int mode, int) {
              AdjustSelectedAttributes(option, text, context, mode);
            });
    dialog->Go(id, 0, MessageRef());
  } else if (id == 2) {
    (void)Duplicate();
  } else if (id == 3) {
    (void)Delete(false);
  }
}

void TrajectoryEditorWidget::AdjustSelectedAttributes(int result, const QString& text, const MessageRef& message,
                                                      int mode) {
  (void)message;
  // The trajectory may have become read-only while the dialog was open.
  if (result != 1 || IsReadOnly()) return;
  // The text is turned from display notation into the stored scale before any arithmetic, so the
  // sum below adds two stored values.
  const ControlPointValue typed(String(text.toUtf8().constData()));
  const float number = GetTrajectoryDisplayNormalizer(viewMode_)->Denormalize(typed).GetFloat(0.0f);
  IAutomationUpdateGateway* gateway = AutomationGateway();
  BeginTitledBatch(gateway, "Modify Trajectory");
  for (auto& [key, record] : nodes_) {
    if (!record->IsSelected()) continue;
    const float old = GetAttribute(*record);
    // Mode 0 adds and any other mode replaces: with an old value of 0.5 and a typed 0.25, adding
    // gives 0.75 and setting gives 0.25.
    const float value = mode == 0 ? old + number : number;
    // An overflowing sum would store infinity; such a node is left as it is.
    if (!std::isfinite(value)) continue;
    SetAttribute(*record, value);
    (void)UploadNode(trajectoryId_, key, -1, record.get());
    SetAttribute(*record, old);
  }
  (void)gateway->EndBatch();
}

// --- Clipboard -------------------------------------------------------------------------------

bool TrajectoryEditorWidget::ClipboardHasPastableNodes() const {
  Hashtable<int32_t, MessageRef> objects;
  return ReadClipboardObjects(objects) && CountNodeObjects(objects) > 0;
}

uint32_t TrajectoryEditorWidget::GetEditOperationFlags(uint32_t& selectedItems, uint32_t& markedItems) {
  markedItems = 0;
  selectedItems = CountSelectedNodes();
  uint32_t flags = 0;
  if (selectedItems > 0) {
    flags = IsReadOnly() ? (kEditCopy | kEditSelectAll)
                         : (kEditDuplicate | kEditDelete | kEditCut | kEditCopy | kEditSelectAll);
  }
  // The read-only test comes first, which spares unpacking the clipboard when pasting is not
  // possible anyway. Paste does not depend on a selection.
  if (!IsReadOnly() && ClipboardHasPastableNodes()) flags |= kEditPaste;
  return flags;
}

MessageRef TrajectoryEditorWidget::MakeClipboardMessage() const {
  // The table holds plain pointers to the widget's records, so it must not outlive them; it is
  // only needed until the drag message is built.
  Hashtable<int32_t, const OrvDBObject*> table;
  for (const int32_t key : nodeOrder_) {
    const TrajectoryEditorNodeItem* record = FindRecord(key);
    if (record == nullptr) continue;
    if (table.PutValue(key, record) != 0) return MessageRef();
  }
  MessageRef drag = CreateDragMessage(table);
  if (!drag) return MessageRef();
  // ReadClipboardObjects rejects a message without this code, so it must be set before the message
  // goes to the clipboard.
  drag->what = kClipboardPayloadTypeCode;
  const String one(TranslatedEditing("Trajectory Node").toUtf8().constData());
  const String many(TranslatedEditing("Trajectory Nodes").toUtf8().constData());
  if (SetDragDescription(*drag, one, many) != 0) return MessageRef();
  return drag;
}

int32_t TrajectoryEditorWidget::Copy() {
  const MessageRef drag = MakeClipboardMessage();
  if (!drag) return -1;
  QMimeData* mime = NewDragMimeData(serverId_, String(kClipboardKindText), *drag, TranslatedEditing("Trajectory Nodes"));
  if (mime == nullptr) return -1;
  return PutMimeDataOnClipboard(mime);
}

int32_t TrajectoryEditorWidget::Paste() {
  if (IsReadOnly()) return -1;
  Hashtable<int32_t, MessageRef> objects;
  if (!ReadClipboardObjects(objects)) return -1;
  const uint32_t count = CountNodeObjects(objects);
  // Too many nodes refuse the whole paste before the batch opens, so a trajectory is not left with
  // part of them. A count equal to the limit is still accepted.
  if (count > maxPastedNodes_) {
    (void)WriteLogLine(kLogError, "Paste into trajectory %li: %u nodes on the clipboard exceed the limit of %u\n",
                       long(trajectoryId_), count, maxPastedNodes_);
    return -1;
  }
  IAutomationUpdateGateway* gateway = AutomationGateway();
  BeginTitledBatch(gateway, objects.GetNumItems() == 1 ? "Paste Trajectory Node" : "Paste Trajectory Nodes");
  HashtableIterator<int32_t, MessageRef> it = objects.MakeIterator(kHashtableIteratorNoRegister);
  const int32_t* key = nullptr;
  MessageRef* object = nullptr;
  while (it.GetNextKeyAndValue(key, object) == 0) {
    if (!*object || (*object)->what != kOrvTrajectoryNodeTypeCode) continue;
    OrvTrajectoryNode node;
    // An object that cannot be read as a node is skipped and the others are still pasted. The
    // result of the method is that of EndBatch, so skipped nodes do not show in it.
    if (node.SetFromMessage(**object) != 0) continue;
    (void)UploadNode(trajectoryId_, -1, -1, &node);
  }
  return gateway->EndBatch();
}

int32_t TrajectoryEditorWidget::Duplicate() {
  if (IsReadOnly()) return -1;
  IAutomationUpdateGateway* gateway = AutomationGateway();
  BeginTitledBatch(gateway, "Duplicate Trajectory Nodes");
  // The last node is left out, because a copy needs a following node to average with and to be
  // placed before.
  for (size_t i = 0; i + 1 < nodeOrder_.size(); ++i) {
    TrajectoryEditorNodeItem* record = FindRecord(nodeOrder_[i]);
    const TrajectoryEditorNodeItem* next = FindRecord(nodeOrder_[i + 1]);
    if (record == nullptr || next == nullptr || !record->IsSelected()) continue;
    const float duration = record->GetDuration();
    const float value = GetAttribute(*record);
    // The original and its copy share the old duration, so later nodes keep their start times.
    // With duration 8, value 1.0 and a next value of 0.5, the original keeps 1.0 for 4 and the
    // copy gets 0.75 for 4.
    record->SetDuration(duration * 0.5f);
    (void)UploadNode(trajectoryId_, nodeOrder_[i], -1, record);
    // The original must be uploaded before this line, as the same record now takes the copy's
    // value. The copy goes out with key -1 and the next node's key, which places it between the
    // two.
    SetAttribute(*record, (value + GetAttribute(*next)) * 0.5f);
    (void)UploadNode(trajectoryId_, -1, nodeOrder_[i + 1], record);
    record->SetDuration(duration);
    SetAttribute(*record, value);
  }
  return gateway->EndBatch();
}

int32_t TrajectoryEditorWidget::Delete(bool force) {
  (void)force;
  // Not offered on a read-only trajectory; a direct call sends nothing either.
  if (IsReadOnly()) return -1;
  IAutomationUpdateGateway* gateway = AutomationGateway();
  BeginTitledBatch(gateway, "Delete Trajectory Nodes");
  // Sends a removal for each selected node but erases nothing from nodes_ here, so the loop's
  // iterators are not disturbed by this method.
  for (const auto& [key, record] : nodes_) {
    if (record->IsSelected()) (void)UploadNode(trajectoryId_, key, -1, nullptr);
  }
  return gateway->EndBatch();
}

}  // namespace msgkit
