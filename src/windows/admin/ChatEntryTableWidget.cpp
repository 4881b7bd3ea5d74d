// ChatEntryTableWidget.cpp — chat line columns, own-machine colouring and the follow-the-end scrolling.
#include "windows/admin/ChatEntryTableWidget.h"

#include "db/OrvChatEntry.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/OutOfMemory.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "windows/standard/OrvStandardWindow.h"

#include <QItemSelectionModel>
#include <QScrollBar>

#include <new>

namespace msgkit {
namespace {

// Edit operations a chat line never offers: lines are only ever added by sending.
constexpr uint32_t kChatRefusedEditOperations = 0x1 | 0x2 | 0x4 | 0x8 | 0x20 | 0x400 | 0x800;
// Marks a column that has no standard counterpart, here Index and Source IP.
constexpr int32_t kChatNoStandardColumn = kNumStandardTableColumns;

// The cast gives null for a null object as well as for one of another type, so callers need a
// single test.
const OrvChatEntry* AsChatEntry(const OrvDBObject* object) { return dynamic_cast<const OrvChatEntry*>(object); }

// Compares rather than subtracts, because a 64-bit difference may not fit the 32-bit result:
// 3000000000 against 0 gives 1 here.
int32_t CompareChatNumbers(int64_t a, int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

}  // namespace

ChatEntryTableWidget::ChatEntryTableWidget(IAutomationUpdateGateway* automationGateway,
                                           IAutomationUpdateGateway* hostGateway, bool readOnly, QWidget* parent)
    : OrvTableWidget(kNumColumns, tr("Chat Entry"), tr("Chat Entries"), false, automationGateway, hostGateway, readOnly,
                     parent, kColumnIndex) {}

// Both members must be set together: the plain pointer is used for calls, while the QPointer
// becomes null when the window is destroyed and so tells whether the plain one may still be used.
void ChatEntryTableWidget::SetChatWindow(OrvStandardWindow* window) {
  chatWindow_ = window;
  chatWindowGuard_ = window;
}

// Column numbers here differ from the base's, so the overrides translate before calling the base.
// For example, 3 (Name) becomes kTableColumnName, while 0 (Index) and 2 (Source IP) fall through
// to the default.
int32_t ChatEntryTableWidget::ToStandardColumn(int32_t column) {
  switch (column) {
    case kColumnCreated: return kTableColumnCreated;
    case kColumnName: return kTableColumnName;
    case kColumnComment: return kTableColumnComment;
    default: return kChatNoStandardColumn;
  }
}

// Allocation failure is logged and returned as null instead of thrown, so the caller must be ready
// for null.
OrvDBObject* ChatEntryTableWidget::CreateObject() const {
  OrvDBObject* object = new (std::nothrow) OrvChatEntry();
  if (object == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  return object;
}

void ChatEntryTableWidget::GetColumnTitle(QString& out, int32_t column) const {
  switch (column) {
    case kColumnIndex: out = tr("Index"); return;
    case kColumnSourceIP: out = tr("Source IP"); return;
    default: OrvTableWidget::GetColumnTitle(out, ToStandardColumn(column));
  }
}

bool ChatEntryTableWidget::IsColumnVisibleByDefault(int32_t column) const {
  return column == kColumnCreated || column == kColumnName || column == kColumnComment;
}

// The text is cleared first, so a Source IP cell whose object is not a chat entry comes out empty.
// Index shows the position plus one: position 0 reads "1".
void ChatEntryTableWidget::GetCellText(QString& out, int32_t column, int32_t id, const OrvDBObject* object) const {
  out.clear();
  switch (column) {
    case kColumnIndex:
      // Not in the index (-1) shows 0.
      out = QString::number(GetIndexPosition(id) + 1);
      return;
    case kColumnSourceIP:
      if (const OrvChatEntry* entry = AsChatEntry(object)) {
        out = QString::fromUtf8(FormatIPAddressString(entry->GetSourceAddress()).Cstr());
      }
      return;
    default: OrvTableWidget::GetCellText(out, ToStandardColumn(column), id, object);
  }
}

// The two numeric columns are aligned right so that their digits line up.
Qt::Alignment ChatEntryTableWidget::GetColumnAlignment(int32_t column) const {
  if (column == kColumnIndex || column == kColumnSourceIP) return Qt::AlignRight | Qt::AlignVCenter;
  return OrvTableWidget::GetColumnAlignment(ToStandardColumn(column));
}

QHeaderView::ResizeMode ChatEntryTableWidget::GetColumnResizeMode(int32_t column) const {
  // Fits the contents, so the column can widen as the positions gain digits.
  if (column == kColumnIndex) return QHeaderView::ResizeToContents;
  if (column == kColumnSourceIP) return QHeaderView::Interactive;
  return GetStandardColumnResizeMode(ToStandardColumn(column));
}

// Index and Source IP cannot be written from text: they are refused with -1 before the base is
// asked.
int32_t ChatEntryTableWidget::SetCellFromText(int32_t column, OrvDBObject& object, const QString& text) const {
  const int32_t standard = ToStandardColumn(column);
  if (standard == kChatNoStandardColumn) return -1;
  return OrvTableWidget::SetCellFromText(standard, object, text);
}

void ChatEntryTableWidget::GetColumnSizingText(QString& out, int32_t column) const {
  switch (column) {
    case kColumnIndex: out = QStringLiteral("8888"); return;
    // Three digits in each group make this as long as a dotted IPv4 address gets.
    case kColumnSourceIP: out = QStringLiteral("888.888.888.888"); return;
    case kColumnName: out = QStringLiteral("Frankenstein"); return;
    case kColumnComment:
      out = QStringLiteral(
          "This is the length of your chat entry.  Note it well, for if you don't, you will be cursed with "
          "too-skinny windows, haha!");
      return;
    default: OrvTableWidget::GetColumnSizingText(out, ToStandardColumn(column));
  }
}

// Refuses the same two columns as SetCellFromText(), so no edit starts that could not be stored.
bool ChatEntryTableWidget::IsCellEditable(int32_t row, int32_t column) const {
  const int32_t standard = ToStandardColumn(column);
  if (standard == kChatNoStandardColumn) return false;
  return OrvTableWidget::IsCellEditable(row, standard);
}

// For Index, a non-null text replaces the second item. Position 4 against a typed "5" compares 5
// with 5 and gives 0. Text that is no number converts to 0, which lies below each line that is in
// the index.
int32_t ChatEntryTableWidget::CompareItems(int32_t id1, const OrvDBObject* object1, int32_t id2,
                                           const OrvDBObject* object2, int32_t column, const QString* text) const {
  switch (column) {
    case kColumnIndex: {
      const int64_t first = GetIndexPosition(id1);
      // A typed index counts from 1, as the column shows it.
      if (text != nullptr) return CompareChatNumbers(first + 1, text->trimmed().toUtf8().toLongLong());
      return CompareChatNumbers(first, GetIndexPosition(id2));
    }
    case kColumnSourceIP: {
      const OrvChatEntry* a = AsChatEntry(object1);
      const OrvChatEntry* b = AsChatEntry(object2);
      // With either entry missing there is no address to compare, so the two count as equal.
      if (a == nullptr || b == nullptr) return 0;
      return CompareChatNumbers(a->GetSourceAddress(), b->GetSourceAddress());
    }
    default: return OrvTableWidget::CompareItems(id1, object1, id2, object2, ToStandardColumn(column), text);
  }
}

int32_t ChatEntryTableWidget::GetCellChoices(const OrvTableSelection& objects, int32_t column,
                                             std::vector<std::pair<String, QString>>& choices, int32_t& current,
                                             const QPoint& position) const {
  (void)objects, (void)column, (void)choices, (void)current, (void)position;
  // No column offers a list of choices; the output arguments stay untouched.
  return -1;
}

void ChatEntryTableWidget::GetCellBackgroundColor(QColor& out, const QModelIndex& index, const OrvDBObject* object,
                                                  bool& handled) const {
  // The base runs first, so its colour and its handled flag stand whenever one of the tests below
  // returns early.
  OrvTableWidget::GetCellBackgroundColor(out, index, object, handled);
  const OrvChatEntry* entry = AsChatEntry(object);
  // Address 0 is excluded because a host text that does not parse also yields 0, and the two would
  // otherwise match.
  if (chatWindowGuard_.isNull() || entry == nullptr || entry->GetSourceAddress() == 0) return;
  // The colour follows the machine, so lines of this machine's other windows are green too.
  if (entry->GetSourceAddress() != ParseDottedIPAddress(chatWindow_->GetClientHostText().Cstr())) return;
  out = IsDarkColorSchemeEnabled() != 0 ? QColor(29, 86, 29) : QColor(200, 255, 200);
}

// The refused bits are cleared whatever the base allows: 0x31 from the base becomes 0x10, since
// 0x1 and 0x20 are in the mask.
uint32_t ChatEntryTableWidget::GetEditOperationFlags(uint32_t& selectedItems, uint32_t& markedItems) {
  return OrvTableWidget::GetEditOperationFlags(selectedItems, markedItems) & ~kChatRefusedEditOperations;
}

bool ChatEntryTableWidget::IsLastRowInView() const {
  const int32_t rows = GetNumRows();
  if (rows == 0) return true;  // the first line will be the last one
  return IsRowVisible(rows - 1);
}

// The view must be tested before the burst changes the rows, because the old last row is no longer
// the last once lines are added. With 20 rows and row 19 visible, three new lines make
// NodeUpdatesDone() scroll to row 22. The flag is only set here, never cleared, so a request from
// GatewayConnectionChanged() survives.
void ChatEntryTableWidget::NodeUpdatesBegin() {
  OrvTableWidget::NodeUpdatesBegin();
  if (IsSortedByIndexAscending() && IsLastRowInView()) autoScrollPending_ = true;
}

void ChatEntryTableWidget::NodeUpdatesDone() {
  OrvTableWidget::NodeUpdatesDone();
  if (!autoScrollPending_) return;
  // Cleared before the empty-table return, so one request serves one burst even when no row came.
  autoScrollPending_ = false;
  const int32_t rows = GetNumRows();
  if (rows == 0) return;
  ScrollToRow(rows - 1, QAbstractItemView::PositionAtBottom);  // makes it current, selects nothing
  ++autoScrollCount_;
}

// On connection the flag depends on the sorting alone, whatever the view showed before. On
// disconnection it keeps its value.
void ChatEntryTableWidget::GatewayConnectionChanged() {
  OrvTableWidget::GatewayConnectionChanged();
  // After a reconnection the first burst brings every line: end on the newest.
  if (IsConnected()) autoScrollPending_ = IsSortedByIndexAscending();
}

}  // namespace msgkit
