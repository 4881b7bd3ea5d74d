// CueListEntryTableWidgetDrops.cpp — drops on the cue-list entry table and the playback channel column.
#include "windows/cues/CueListEntryTableWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointValue.h"
#include "controlpoints/IControlPointValueUpdateGateway.h"
#include "db/OrvCue.h"
#include "db/OrvCueEntry.h"
#include "db/OrvSubcueEntry.h"
#include "editors/SubcueDropHandling.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/SV4DragDropHeader.h"
#include "util/SingleAddressSubscriber.h"
#include "windows/cues/CueLibraryTableWidget.h"

#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>

namespace msgkit {

namespace {

// Handles drops on the cue-list entry table, and the dragging and painting of channel assignments
// in its channel column. DropAtRow tries a channel drag first, then a time code value, then the
// base's row drop, then subcue data, while InsertOrReorderItems turns dropped library items into
// entries. A channel drag lives in shared members: BeginChannelDrag records the entry, channel and
// press position, StartChannelDrag runs the Qt drag, and DropChannelAt sends the move. PaintCell
// reads the same members to draw the drag. The source is held as an entry id and looked up as a
// row each time, since rows can shift while the drag runs.
constexpr uint32_t kEntryMoveTrackCommand = MakeTypeCode("Cueh");
constexpr uint32_t kAddEntryForNewCueCommand = MakeTypeCode("CueM");
constexpr uint32_t kDroppedCueTypeCode = MakeTypeCode("dbod");
constexpr uint32_t kDroppedSubcueTypeCode = MakeTypeCode("dboe");
constexpr uint32_t kDroppedSubcueEntryTypeCode = MakeTypeCode("dbof");
/// Drag description of a time code display's value ("s" and the value kind).
constexpr const char* kTimeCodeDragPrefix = "s39";

// The format's presence is the whole signal: StartChannelDrag attaches no bytes, and the dragged
// entry and channel stay in the widget's members.
bool IsEntryChannelDrag(const QMimeData* data) {
  return data != nullptr && data->hasFormat(QString::fromLatin1(kChannelDragMimeType));
}

/// The frame count of a dropped time code display value; -1 for anything else.
int32_t DroppedEntryTimeCodeFrames(const QMimeData* data) {
  int32_t kind = 0, payloadSize = 0;
  String description;
  const QByteArray bytes = ParseDragMimeData(data, &kind, nullptr, nullptr, &description, &payloadSize);
  // Testing the description here turns other drags away before any payload is unflattened.
  if (bytes.isEmpty() || payloadSize <= 0 || !description.StartsWith(kTimeCodeDragPrefix)) return -1;
  Message payload;
  // The archive is the tail of the data, so its start is counted from the end: 100 bytes with a
  // payload of 60 are read from byte 40.
  const auto* start = reinterpret_cast<const uint8_t*>(bytes.constData()) + (bytes.size() - payloadSize);
  if (payload.Unflatten(start, uint32_t(payloadSize)) != 0 || payload.what != kSubscriberArchiveTypeCode) return -1;
  ControlPointValue value;
  if (payload.ReadFlatObject("values", 0, value) != 0 || value.GetType() != kValueTypeInt32) return -1;
  // One second and 15 frames is packed as (1 << 13) + (15 << 8) = 12032 and gives 45 frames. Zero
  // is a valid time, which is why failure is -1.
  return PackedTimeCodeToFrameCount(value.GetInt32());
}

// Tells path depth: "default/cues/" has two slashes, "default/cues/7/" has three.
uint32_t CountEntryPathSlashes(const String& path) {
  uint32_t slashes = 0;
  for (const char* p = path.Cstr(); *p != '\0'; ++p) slashes += *p == '/' ? 1 : 0;
  return slashes;
}

}  // namespace

bool CueListEntryTableWidget::AcceptsTypeCode(uint32_t typeCode, const String& sourcePath) {
  // Comes before every other test, so without a cue list or in a read-only table even types the
  // base would take are refused.
  if (cueListId_ < 0 || IsReadOnly()) return false;
  if (typeCode == kDroppedCueTypeCode || typeCode == kDroppedSubcueTypeCode || typeCode == kDroppedSubcueEntryTypeCode) {
    return true;
  }
  // A time code display is known by its drag description, which arrives here as the source path,
  // and not by its type code.
  if (sourcePath.StartsWith(kTimeCodeDragPrefix)) return true;
  return OrvTableWidget::AcceptsTypeCode(typeCode, sourcePath);
}

bool CueListEntryTableWidget::CanDropAtRow(const QDropEvent* event) {
  const QMimeData* data = event->mimeData();
  if (event->source() == this && IsEntryChannelDrag(data)) {
    // DragLeft may have ended the drag display; it resumes here, provided the source entry still
    // has a row.
    if (GetRowOfId(dragEntryId_) >= 0 && !channelDragActive_) SetChannelDragActive(true);
    // Accepted by the drag-move test; the base keeps no drop indicator for it.
    return false;
  }
  if (IsReadOnly() || cueListId_ < 0) return false;
  if (OrvTableWidget::CanDropAtRow(event)) return true;
  // Required by the parser's signature; only whether the data can be parsed matters at this point.
  bool wholeData = false;
  return CanParseDroppedSubcueData(data, wholeData);
}

void CueListEntryTableWidget::dragEnterEvent(QDragEnterEvent* event) {
  if (event->source() != this || !IsEntryChannelDrag(event->mimeData())) {
    OrvTableWidget::dragEnterEvent(event);
    return;
  }
  // The entry can leave the list between the press and this event; without a row there is nothing
  // to move along, so the drag is refused.
  if (GetRowOfId(dragEntryId_) < 0) {
    event->ignore();
    return;
  }
  SetChannelDragActive(true);
  event->acceptProposedAction();
}

bool CueListEntryTableWidget::CanAcceptDrag(const QDragMoveEvent* event) const {
  if (!channelDragActive_) return OrvTableWidget::CanAcceptDrag(event);
  const QPoint position = event->position().toPoint();
  // The override is const, but the hover position has to be stored and the cell repainted on each
  // move.
  auto* self = const_cast<CueListEntryTableWidget*>(this);
  // Runs before the accept test so that leaving the source row clears the hover mark. The x
  // becomes column-relative: 530 in the viewport with the column starting at 500 gives 30.
  self->SetChannelDragHover(rowAt(position.y()), position.x() - columnViewportPosition(kColumnChannels));
  const int32_t row = GetRowOfId(dragEntryId_);
  const int32_t top = rowViewportPosition(row);
  // Only the height of the source row counts, not the column: a row at 40 with height 20 accepts y
  // from 40 to 59.
  return row >= 0 && position.y() >= top && position.y() < top + rowHeight(row);
}

bool CueListEntryTableWidget::DropAtRow(const QDropEvent* event) {
  // Done first so that the dimming of the other rows ends on every path below, refused drops
  // included.
  SetChannelDragActive(false);
  const QMimeData* data = event->mimeData();
  const QPoint position = event->position().toPoint();
  if (IsEntryChannelDrag(data)) {
    if (IsReadOnly()) return false;
    (void)DropChannelAt(rowAt(position.y()), position.x() - columnViewportPosition(kColumnChannels));
    return true;  // handled, whether or not a move was sent
  }
  if (IsReadOnly() || cueListId_ < 0) return false;
  // A time code value is read before the subcue data readers, which would take any
  // control-point value for mixer settings.
  const int32_t frames = DroppedEntryTimeCodeFrames(data);
  // Zero frames is a real time, so the test is >= 0; once a time code is recognised, the later
  // readers are not tried even if the edit fails.
  if (frames >= 0) return DropTimeCodeAt(GetDropRow(position.y()), frames);
  if (OrvTableWidget::DropAtRow(event)) return true;
  return DropSubcueData(data, GetDropRow(position.y()));
}

void CueListEntryTableWidget::DragLeft(QDragLeaveEvent* event) {
  (void)event;
  // Only the display state is dropped. The entry and channel are kept, so the drag can resume when
  // the pointer comes back.
  if (channelDragActive_) SetChannelDragActive(false);
}

bool CueListEntryTableWidget::DropTimeCodeAt(int32_t indicatorRow, int32_t frames) {
  // The indicator lies above its row, so indicator row 3 changes the entry in row 2, and indicator
  // row 0 has no entry to change.
  const OrvCueEntry* entry = GetEntryAtRow(indicatorRow - 1);
  if (entry == nullptr || frames < 0) return false;
  OrvCueEntry copy;
  MessageRef archive = GetMessageFromPool();
  // The round trip through a message carries every archived field into the copy, and the table's
  // own entry stays as it is.
  if (!archive || entry->SaveToMessage(*archive) != 0 || copy.SetFromMessage(*archive) != 0) return false;
  copy.SetTriggerMode(int32_t(CueTriggerMode::kTimeCodeForwardOnly));
  copy.SetTimeStampFrames(uint32_t(frames));
  return CommitCellEdit(GetRowID(indicatorRow - 1), copy) == 0;
}

bool CueListEntryTableWidget::DropSubcueData(const QMimeData* data, int32_t row) {
  // Stays null when there is no gateway or no cached config value; otherwise it points into the
  // cached config and is used only within this call.
  const IWildcardLookup* lookup = nullptr;
  if (controlPointGateway_ != nullptr) {
    const ControlPointValue* config =
        controlPointGateway_->GetCachedValue(ControlPointAddress(component::kSystem, component::kConfig));
    if (config != nullptr && config->GetType() == kValueTypeConfig && config->GetConfig()) {
      lookup = config->GetConfig().GetItem();
    }
  }
  QString undoTitle, nameSuffix, name;
  MessageRef subcueData;
  bool fromFiles = false, wholeData = false;
  if (ParseDroppedSubcueData(data, undoTitle, nameSuffix, name, subcueData, GetDefaultPlaybackUnit(lookup, 0),
                             fromFiles, wholeData) != 0) {
    return false;
  }
  // The entry now at the drop row is passed by id, so the new cue's place does not depend on row
  // numbers.
  return UploadNewCueWithSubcue(*GetAutomationGateway(), undoTitle, nameSuffix, name, subcueData, cueListId_,
                                GetRowID(row), fromFiles) == 0;
}

// The source path picks the route: cues become one entry each, subcues or a cue's subcue entries
// become one new cue, and everything else is left to the base.
void CueListEntryTableWidget::InsertOrReorderItems(int32_t row, const String& sourcePath,
                                                   const Hashtable<int32_t, MessageRef>& items, bool reorder,
                                                   bool deep) {
  if (cueListId_ < 0) return;
  IAutomationUpdateGateway* gateway = GetAutomationGateway();
  if (sourcePath == "default/cues/") {
    HashtableIterator<int32_t, MessageRef> it(items);
    const int32_t* id = nullptr;
    MessageRef* item = nullptr;
    while (it.GetNextKeyAndValue(id, item) == 0) {
      MessageRef data;
      // An item without a cue archive is skipped and the remaining ones are still inserted.
      if (!*item || (*item)->ReadMessage("data", data) != 0 || !data || data->what != kDroppedCueTypeCode) continue;
      OrvCueEntry entry;
      entry.SetCueID(*id);
      (void)MakeInsertMessage(entry, row, tr("Cue"));  // a refused insert shows as no new row
    }
    return;
  }
  const bool subcues = sourcePath == "default/subcues/";
  // Three slashes mean the children of a single cue, as in "default/cues/7/"; the cue library's
  // own path was dealt with above.
  const bool entries = sourcePath.StartsWith("default/cues/") && CountEntryPathSlashes(sourcePath) == 3;
  if (!subcues && !entries) {
    OrvTableWidget::InsertOrReorderItems(row, sourcePath, items, reorder, deep);
    return;
  }
  // Without this an empty drop would still create a cue and an entry for it.
  if (items.IsEmpty()) return;
  QString name = tr("Cue");
  // Only a single dropped item lends its name to the cue; with two or more, or an unnamed item,
  // the name stays "Cue".
  if (items.GetNumItems() == 1) {
    MessageRef data;
    OrvStub stub;
    const MessageRef* first = items.GetFirstValue();
    if (first != nullptr && *first && (*first)->ReadMessage("data", data) == 0 && data &&
        stub.SetFromMessage(*data) == 0 && stub.GetName().Length() > 0) {
      name = QString::fromUtf8(stub.GetName().Cstr());
    }
  }
  // The cue, its entry in this list and its subcue entries go out in the drop's batch,
  // which lets the server resolve the new cue's id in the later commands.
  OrvCue cue;
  MessageRef cueMessage = GetMessageFromPool();
  // The wanted name travels beside the cue's own fields as "autoname"; it is not set on the cue
  // object.
  if (cueMessage && cue.SaveToMessage(*cueMessage) == 0 &&
      cueMessage->AppendString("autoname", String(name.toUtf8().constData())) == 0) {
    (void)gateway->SetNodeData(String("default/cues/"), cueMessage, 0, nullptr, nullptr);
  }
  MessageRef add = GetMessageFromPool(kAddEntryForNewCueCommand);
  String listPath;
  GetIndexPath(listPath);
  const int32_t before = GetRowID(row);
  String beforeName;
  if (before >= 0) FormatObjectId(beforeName, before);
  // "addbefore" is left out when the drop row holds no entry.
  if (add && add->AppendString("!SnKy", listPath) == 0 &&
      (before < 0 || add->AppendString("addbefore", beforeName) == 0)) {
    (void)gateway->SendMessageToServer(add, this);
  }
  HashtableIterator<int32_t, MessageRef> it(items);
  const int32_t* id = nullptr;
  MessageRef* item = nullptr;
  while (it.GetNextKeyAndValue(id, item) == 0) {
    OrvSubcueEntry entry;
    MessageRef data;
    const bool isEntry = *item && (*item)->ReadMessage("data", data) == 0 && data &&
                         data->what == kOrvSubcueEntryTypeCode && entry.SetFromMessage(*data) == 0;
    if (!isEntry) {
      // A failed read may have filled some fields, so the entry is reset before it takes the
      // item's key as its subcue id. A dropped subcue entry that reads well keeps its own
      // settings.
      entry = OrvSubcueEntry();
      entry.SetSubcueID(*id);
    }
    MessageRef message = GetMessageFromPool();
    if (!message || entry.SaveToMessage(*message) != 0) continue;  // skipped; the others still go
    (void)gateway->SetNodeData(String("default/cues/%lgid=default_cues%/"), message, kSetNodeDataFlagInsert, nullptr,
                               nullptr);
  }
}

// --- Channel column ---

bool CueListEntryTableWidget::BeginChannelDrag(int32_t row, int32_t x) {
  // Cleared before any test, so that a press that fails leaves nothing for StartChannelDrag to
  // start.
  dragEntryId_ = -1;
  dragChannel_ = -1;
  const OrvCueEntry* entry = GetEntryAtRow(row);
  const OrvCue* cue = entry != nullptr ? FindCue(entry->GetCueID()) : nullptr;
  if (cue == nullptr || !IsWritable() || !CanEditCue(entry->GetCueID())) return false;
  // The drag takes the first row the press applies to: the pressed row when it is not
  // selected, else the first selected row.
  int32_t source = GetRowID(row);
  OrvTableSelection selection;
  GetSelectedItems(selection);
  // With ids 5, 8 and 9 in row order and 8 and 9 selected, a press on 9 drags from 8, while a
  // press on 5 drags from 5.
  if (selection.ContainsKey(source)) {
    for (const int32_t id : GetRowIds()) {
      if (selection.ContainsKey(id)) {
        source = id;
        break;
      }
    }
  }
  const OrvCueEntry* sourceEntry = dynamic_cast<const OrvCueEntry*>(FindRowItem(source));
  const OrvCue* sourceCue = sourceEntry != nullptr ? FindCue(sourceEntry->GetCueID()) : nullptr;
  // The source may be another row than the pressed one, so its cue needs its own check.
  if (sourceCue == nullptr || !CanEditCue(sourceEntry->GetCueID())) return false;
  // The position is matched against the source cue's assignments, which can differ from those of
  // the pressed row.
  const int32_t channel = painter_->ChannelAtPosition(x, sourceCue->GetChannelAssignments().Cstr());
  if (channel < 0) return false;
  dragEntryId_ = source;
  dragChannel_ = channel;
  pressX_ = x;
  hoverX_ = x;
  return true;
}

void CueListEntryTableWidget::StartChannelDrag() {
  if (dragEntryId_ < 0 || dragChannel_ < 0) return;
  auto* drag = new QDrag(this);
  auto* data = new QMimeData();
  data->setData(QString::fromLatin1(kChannelDragMimeType), QByteArray());
  drag->setMimeData(data);
  (void)drag->exec(Qt::CopyAction);  // the drop itself reports what happened
}

void CueListEntryTableWidget::SetChannelDragActive(bool active) {
  channelDragActive_ = active;
  // Every row is repainted because the drag dims all rows except its source.
  InvalidateAllCells();
}

void CueListEntryTableWidget::SetChannelDragHover(int32_t row, int32_t x) {
  const int32_t sourceRow = GetRowOfId(dragEntryId_);
  // The row >= 0 test keeps a pointer outside the rows from matching a source entry that has no
  // row, as both would be -1.
  hoverX_ = (row >= 0 && row == sourceRow) ? x : -1;
  InvalidateCell(sourceRow, kColumnChannels);
}

bool CueListEntryTableWidget::DropChannelAt(int32_t row, int32_t x) {
  if (channelDragActive_) SetChannelDragActive(false);
  const int32_t sourceRow = GetRowOfId(dragEntryId_);
  const OrvCueEntry* entry = GetEntryAtRow(sourceRow);
  if (entry == nullptr || entry->GetCueID() < 0 || row < 0 || row != sourceRow) return false;
  const int32_t to = painter_->ChannelAtPosition(x, nullptr);
  const int32_t from = dragChannel_;
  // A move must stay within one block of 256 channels: 10 to 200 is sent, 250 to 260 is not, since
  // 250 / 256 is 0 and 260 / 256 is 1. Dropping on the starting channel sends nothing.
  if (to < 0 || from < 0 || to == from || to / 256 != from / 256) return false;
  MessageRef message = GetMessageFromPool(kEntryMoveTrackCommand);
  if (!message || message->AppendInt32("cueid", entry->GetCueID()) != 0 ||
      message->AppendInt32("tapxchn", from) != 0 || message->AppendInt32("tapxchn", to) != 0) {
    return false;
  }
  return SendCommand(message, tr("Move Track Assignment")) == 0;
}

int32_t CueListEntryTableWidget::PaintCell(QPainter* painter, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const {
  // Returning -1 leaves the cell to the standard painting, and 0 reports it as painted here.
  if (index.column() != kColumnChannels) return -1;
  const int32_t id = GetRowID(index.row());
  const OrvDBObject* object = FindRowItem(id);
  const OrvCueEntry* entry = dynamic_cast<const OrvCueEntry*>(object);
  const OrvCue* cue = entry != nullptr ? FindCue(entry->GetCueID()) : nullptr;
  if (cue == nullptr) return -1;  // the standard painting shows "--"
  QColor base;
  bool handled = false;
  GetCellBackgroundColor(base, index, object, handled);
  if (!base.isValid()) base = option.palette.color(QPalette::Base);
  // Applied last so that the selection colour wins over the cell's own background.
  if ((option.state & QStyle::State_Selected) != 0) base = option.palette.color(QPalette::Highlight);
  const bool sourceRow = id == dragEntryId_;
  const bool dimmed = channelDragActive_ && !sourceRow;
  const bool dark = option.palette.color(QPalette::Window).lightness() < 128;
  painter_->PaintChannels(*painter, option.rect, cue->GetChannelAssignments(), base,
                          option.palette.color(QPalette::Text), dimmed, dark,
                          sourceRow && channelDragActive_ ? pressX_ : -1,
                          sourceRow && channelDragActive_ ? hoverX_ : -1);
  return 0;
}

}  // namespace msgkit
