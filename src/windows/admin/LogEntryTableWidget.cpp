// LogEntryTableWidget.cpp — log columns, severity colours, follow-the-end scrolling and the announcements of leaving entries.
#include "windows/admin/LogEntryTableWidget.h"

#include "msgkit/util/OutOfMemory.h"
#include "qtsupport/OrvGUIFunctions.h"

#include <QFontMetrics>

#include <new>

namespace msgkit {
namespace {

// Edit operations a log entry never offers: entries come only from the log itself.
constexpr uint32_t kLogRefusedEditOperations = 0x2 | 0x4 | 0x8 | 0x20 | 0x400 | 0x800;
// Marks a log column that has no standard counterpart. SetCellFromText and CompareItems test for
// it before they turn to the base.
constexpr int32_t kLogNoStandardColumn = kNumStandardTableColumns;
// Highest level with a colour of its own, and the last one measured for the width of the Level
// column.
constexpr int32_t kHighestSeverityLevel = 6;

// Gives null for a null object as well as for one of another type, so callers need just one test.
const OrvLogEntry* AsLogEntry(const OrvDBObject* object) { return dynamic_cast<const OrvLogEntry*>(object); }

// Compares instead of subtracting, since a 64-bit difference could overflow or lose its sign when
// cut to 32 bits.
int32_t CompareLogNumbers(int64_t a, int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

}  // namespace

LogEntryTableWidget::LogEntryTableWidget(IAutomationUpdateGateway* automationGateway,
                                         IAutomationUpdateGateway* hostGateway, bool readOnly, QWidget* parent)
    : OrvTableWidget(kNumColumns, tr("Log Entry"), tr("Log Entries"), false, automationGateway, hostGateway, readOnly,
                     parent, kColumnIndex) {}

// Bridges this table's column numbers to the base's. Index, Source and Level have no counterpart
// and are handled in this class, so a new column needs either a case here or its own case in the
// methods below.
int32_t LogEntryTableWidget::ToStandardColumn(int32_t column) {
  switch (column) {
    case kColumnTime: return kTableColumnCreated;
    case kColumnDescription: return kTableColumnName;
    case kColumnComment: return kTableColumnComment;
    default: return kLogNoStandardColumn;
  }
}

OrvDBObject* LogEntryTableWidget::CreateObject() const {
  OrvDBObject* object = new (std::nothrow) OrvLogEntry();
  // The null is returned after the warning, so the caller has to test for it.
  if (object == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  return object;
}

// This and the next two methods refuse each drag whatever it carries, because a row's place comes
// from the log's index and not from the user.
bool LogEntryTableWidget::CanDropAtRow(const QDropEvent* event) {
  (void)event;
  return false;
}

bool LogEntryTableWidget::DropAtRow(const QDropEvent* event) {
  (void)event;
  return false;
}

bool LogEntryTableWidget::CanAcceptDrag(const QDragMoveEvent* event) const {
  (void)event;
  return false;
}

// --- Columns and cells ---

void LogEntryTableWidget::GetColumnTitle(QString& out, int32_t column) const {
  switch (column) {
    case kColumnIndex: out = tr("Index"); return;
    case kColumnTime: out = tr("Time"); return;
    case kColumnSource: out = tr("Source"); return;
    case kColumnLevel: out = tr("Level"); return;
    case kColumnDescription: out = tr("Description"); return;
    default: OrvTableWidget::GetColumnTitle(out, ToStandardColumn(column));
  }
}

bool LogEntryTableWidget::IsColumnVisibleByDefault(int32_t column) const {
  return column >= 0 && column < kNumColumns;
}

void LogEntryTableWidget::GetCellText(QString& out, int32_t column, int32_t id, const OrvDBObject* object) const {
  // Cleared first, so a Source or Level cell without an entry stays blank. The Index cell needs
  // only the id and works without an entry.
  out.clear();
  const OrvLogEntry* entry = AsLogEntry(object);
  switch (column) {
    case kColumnIndex:
      // Not in the index (-1) shows 0.
      out = QString::number(GetIndexPosition(id) + 1);
      return;
    case kColumnSource:
      if (entry != nullptr) out = QString::fromUtf8(GetLogEntrySourceName(entry->GetSource()).Cstr());
      return;
    case kColumnLevel:
      if (entry != nullptr) out = GetSeverityName(entry->GetSeverity());
      return;
    default: OrvTableWidget::GetCellText(out, ToStandardColumn(column), id, object);
  }
}

Qt::Alignment LogEntryTableWidget::GetColumnAlignment(int32_t column) const {
  return (column == kColumnIndex ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
}

Qt::TextElideMode LogEntryTableWidget::GetColumnElideMode(int32_t column) const {
  switch (column) {
    case kColumnIndex: return Qt::ElideNone;
    case kColumnTime: return Qt::ElideLeft;  // the clock time matters more than the date
    default: return Qt::ElideRight;
  }
}

QHeaderView::ResizeMode LogEntryTableWidget::GetColumnResizeMode(int32_t column) const {
  switch (column) {
    // A stretching Index column would take a third of every widening from the texts.
    case kColumnIndex:
    case kColumnLevel: return QHeaderView::ResizeToContents;
    case kColumnTime:
    case kColumnSource: return QHeaderView::Interactive;
    default: return QHeaderView::Stretch;
  }
}

// Changes the object only when the text is accepted; on -1 from the cases handled here it is as it
// was before.
int32_t LogEntryTableWidget::SetCellFromText(int32_t column, OrvDBObject& object, const QString& text) const {
  auto* entry = dynamic_cast<OrvLogEntry*>(&object);
  switch (column) {
    case kColumnSource: {
      int32_t source = 0;
      // The source is parsed into a local first, so a name that fails to parse leaves the entry's
      // own source alone.
      if (entry == nullptr || ParseLogEntrySourceName(text.toUtf8().constData(), source) != 0) return -1;
      entry->SetSource(source);
      return 0;
    }
    case kColumnLevel:
      if (entry == nullptr) return -1;
      entry->SetSeverity(uint8_t(ParseSeverityName(text)));
      return 0;
    default: {
      const int32_t standard = ToStandardColumn(column);
      // The Index column ends here: its number follows from the entry's place in the log and
      // cannot be set on the entry.
      if (standard == kLogNoStandardColumn) return -1;
      return OrvTableWidget::SetCellFromText(standard, object, text);
    }
  }
}

void LogEntryTableWidget::GetColumnSizingText(QString& out, int32_t column) const {
  switch (column) {
    case kColumnIndex: out = QStringLiteral("8888"); return;
    case kColumnSource: out = QStringLiteral("888.888.888.888"); return;
    case kColumnLevel: {
      // The widest level name, so that none is cut ("Critical" is wider than "Warn").
      out.clear();
      for (int32_t level = 0; level <= kHighestSeverityLevel; ++level) {
        const QString name = GetSeverityName(level);
        // Starts against an empty text of width 0, so the first name with any width is taken and
        // only a wider one replaces it. The widths are those of the widget's current font.
        if (fontMetrics().horizontalAdvance(name) > fontMetrics().horizontalAdvance(out)) out = name;
      }
      return;
    }
    case kColumnDescription: out = QStringLiteral("This is the length of your average log entry.  Note it well."); return;
    case kColumnComment: out.clear(); return;
    default: OrvTableWidget::GetColumnSizingText(out, ToStandardColumn(column));
  }
}

bool LogEntryTableWidget::IsCellEditable(int32_t row, int32_t column) const {
  (void)row;
  return GetPaintDepth() > 0 || column == kColumnComment;
}

int32_t LogEntryTableWidget::CompareItems(int32_t id1, const OrvDBObject* object1, int32_t id2,
                                          const OrvDBObject* object2, int32_t column, const QString* text) const {
  const OrvLogEntry* a = AsLogEntry(object1);
  const OrvLogEntry* b = AsLogEntry(object2);
  switch (column) {
    case kColumnIndex: {
      const int64_t first = GetIndexPosition(id1);
      // A typed index counts from 1, as the column shows it.
      if (text != nullptr) return CompareLogNumbers(first + 1, text->trimmed().toLongLong());
      return CompareLogNumbers(first, GetIndexPosition(id2));
    }
    case kColumnSource:
      // Unsigned, so the daemons (-4 to -1) follow every DSP, playback and client address.
      if (a == nullptr || b == nullptr) return 0;
      // As unsigned numbers, -1 becomes 4294967295 and -4 becomes 4294967292. The wider parameters
      // of CompareLogNumbers hold both without a change of sign.
      return CompareLogNumbers(uint32_t(a->GetSource()), uint32_t(b->GetSource()));
    case kColumnLevel:
      if (a == nullptr || b == nullptr) return 0;
      return CompareLogNumbers(a->GetSeverity(), b->GetSeverity());
    default: {
      const int32_t standard = ToStandardColumn(column);
      if (standard == kLogNoStandardColumn) return 0;
      return OrvTableWidget::CompareItems(id1, object1, id2, object2, standard, text);
    }
  }
}

int32_t LogEntryTableWidget::GetCellChoices(const OrvTableSelection& objects, int32_t column,
                                            std::vector<std::pair<String, QString>>& choices, int32_t& current,
                                            const QPoint& position) const {
  (void)objects, (void)column, (void)choices, (void)current, (void)position;
  return -1;
}

void LogEntryTableWidget::GetCellBackgroundColor(QColor& out, const QModelIndex& index, const OrvDBObject* object,
                                                 bool& handled) const {
  const OrvLogEntry* entry = AsLogEntry(object);
  // Severity is unsigned, so this one upper bound covers each value outside 0 to 6; those rows get
  // the base's colour.
  if (entry == nullptr || entry->GetSeverity() > kHighestSeverityLevel) {
    OrvTableWidget::GetCellBackgroundColor(out, index, object, handled);
    return;
  }
  out = GetLogSeverityColor(entry->GetSeverity(), IsDarkColorSchemeEnabled() != 0);
}

uint32_t LogEntryTableWidget::GetEditOperationFlags(uint32_t& selectedItems, uint32_t& markedItems) {
  // The base still fills in both counts; only the refused bits are taken out of its answer. Base
  // flags of 0x0F, for instance, come out as 0x01.
  return OrvTableWidget::GetEditOperationFlags(selectedItems, markedItems) & ~kLogRefusedEditOperations;
}

int32_t LogEntryTableWidget::New() {
  // Only asks: the receiver of the signal has to obtain the text, and 0 means the request went
  // out, not that a row exists.
  Q_EMIT AddComment();
  return 0;
}

// --- Announcing entries that leave ---

void LogEntryTableWidget::EmitLogEntry(int32_t id) {
  const OrvLogEntry* entry = AsLogEntry(FindRowItem(id));
  // The row itself comes first; the stored copy serves entries whose node went before their index
  // place. An id found in neither is skipped silently.
  if (entry == nullptr) entry = pendingEntries_.GetValuePointer(id);
  if (entry == nullptr) return;
  // The beginning is signalled with the first entry that really leaves, so a batch in which none
  // leaves sends neither signal. EndAnnouncedBatch closes the frame.
  if (!batchAnnounced_) {
    batchAnnounced_ = true;
    Q_EMIT LogEntriesReceivedBatchBeginning();
  }
  Q_EMIT LogEntryReceived(*entry);
}

void LogEntryTableWidget::FlushLogEntries() {
  // A copy: a receiver may run the event loop, and the order must not change under us.
  const std::vector<int32_t> order = GetIndexOrder();
  for (const int32_t id : order) EmitLogEntry(id);
  // Must follow the loop, because entries whose node is already gone can be announced only from
  // these copies.
  pendingEntries_.Clear();
}

void LogEntryTableWidget::EndAnnouncedBatch() {
  if (!batchAnnounced_) return;
  // Reset before the signal, so a receiver that leads back here does not cause a second ending.
  batchAnnounced_ = false;
  Q_EMIT LogEntriesReceivedBatchEnding();
}

void LogEntryTableWidget::EndLogging() {
  // Leaves the flag set; the two callers clear it after the base has run. Once it is clear, a
  // later call announces nothing, so a detach after a lost connection does not hand the same
  // entries on twice.
  if (!loggingAvailable_) return;
  FlushLogEntries();
  // Outside an update batch no batch end would follow: the flush closes its own.
  if (updateDepth_ == 0) EndAnnouncedBatch();
}

void LogEntryTableWidget::NodeUpdatesBegin() {
  OrvTableWidget::NodeUpdatesBegin();
  ++updateDepth_;
  const int32_t rows = GetNumRows();
  // Decided before the batch changes the rows: afterwards the former last row may have been pushed
  // out of view by the new ones. A user who has scrolled up, or sorts another way, keeps the
  // position.
  if (IsSortedByIndexAscending() && (rows == 0 || IsRowVisible(rows - 1))) followEnd_ = true;
}

void LogEntryTableWidget::NodeDataUpdated(const String& path, const MessageRef& data) {
  if (!data) {
    // The node goes before its index place: keep the entry until we know whether it was the oldest.
    const int32_t id = GetObjectIdFromPath(path.Cstr());
    // Only entries that have a row are kept; an unknown id or a path without one is left to the
    // base.
    const OrvLogEntry* entry = id >= 0 && GetRowOfId(id) >= 0 ? AsLogEntry(FindRowItem(id)) : nullptr;
    if (entry != nullptr && pendingEntries_.PutValue(id, *entry) != 0) MSGKIT_WARN_OUT_OF_MEMORY;
  }
  // Called after the copy is taken, since the base may drop the item that the copy is made from.
  OrvTableWidget::NodeDataUpdated(path, data);
}

void LogEntryTableWidget::NodeUpdatesDone() {
  OrvTableWidget::NodeUpdatesDone();
  // The test keeps an end without a beginning from making the depth negative, which would make
  // later checks against 0 fail.
  if (updateDepth_ > 0) --updateDepth_;
  if (followEnd_) {
    followEnd_ = false;
    // Counted after the base has finished the batch, so the last row is the newest entry.
    const int32_t rows = GetNumRows();
    if (rows > 0) ScrollToRow(rows - 1, QAbstractItemView::EnsureVisible);  // makes it current, selects nothing
  }
  EndAnnouncedBatch();
}

void LogEntryTableWidget::IndexEntryRemoved(const String& path, int32_t position, const String& entryId) {
  String indexPath;
  GetIndexPath(indexPath);
  if (path == indexPath) {
    const std::vector<int32_t>& order = GetIndexOrder();
    // A position outside the order gives -1, which is neither announced nor found among the
    // pending entries.
    const int32_t id = position >= 0 && size_t(position) < order.size() ? order[size_t(position)] : -1;
    // Only the oldest entry leaves the log for good; one removed further in was taken out by
    // hand. A removal naming another entry than the one in its place is refused by the base.
    if (position == 0 && id >= 0 && GetObjectIdFromPath((path + "/" + entryId).Cstr()) == id) EmitLogEntry(id);
    (void)pendingEntries_.RemoveEntry(id);
  }
  // Last, because the code above needs the index order as it was before the removal.
  OrvTableWidget::IndexEntryRemoved(path, position, entryId);
}

void LogEntryTableWidget::IndexCleared(const String& path) {
  String indexPath;
  GetIndexPath(indexPath);
  if (path == indexPath) {
    // Runs while the order and the rows still exist; after the base has cleared the index there
    // would be nothing left to announce.
    FlushLogEntries();
    if (updateDepth_ == 0) EndAnnouncedBatch();
  }
  OrvTableWidget::IndexCleared(path);
}

void LogEntryTableWidget::GatewayConnectionChanged() {
  if (GetAutomationGateway()->IsConnected()) {
    // Announced before the base handles the new connection, so a receiver such as the log window
    // can write its session start ahead of any entry. A repeated report of the same connection
    // sends no second signal.
    if (!loggingAvailable_) {
      loggingAvailable_ = true;
      Q_EMIT LoggingAvailabilityChanged(true);
    }
    OrvTableWidget::GatewayConnectionChanged();
    // The first batch brings the whole log: end on the newest entry.
    if (IsSortedByIndexAscending()) followEnd_ = true;
    return;
  }
  // Remembered so that the signal goes out only when logging really ends, not when a connection
  // that was never up is reported as down.
  const bool wasAvailable = loggingAvailable_;
  // The order matters: entries are handed on while the rows exist, then the base reacts, and the
  // availability signal comes last so that receivers see it after the final entry.
  EndLogging();
  OrvTableWidget::GatewayConnectionChanged();
  if (wasAvailable) {
    loggingAvailable_ = false;
    Q_EMIT LoggingAvailabilityChanged(false);
  }
}

void LogEntryTableWidget::GatewayDetached() {
  const bool wasAvailable = loggingAvailable_;
  // Same sequence as for a lost connection. If that came first, the flag is already clear and only
  // the base call has an effect.
  EndLogging();
  OrvTableWidget::GatewayDetached();
  if (wasAvailable) {
    loggingAvailable_ = false;
    Q_EMIT LoggingAvailabilityChanged(false);
  }
}

}  // namespace msgkit
