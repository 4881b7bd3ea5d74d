// CueLibraryTableWidget.cpp — the table of every cue of the project.
#include "windows/cues/CueLibraryTableWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/IControlPointValueUpdateGateway.h"
#include "db/OrvCue.h"
#include "db/OrvSubcueEntry.h"
#include "editors/SubcueDropHandling.h"
#include "msgkit/util/OutOfMemory.h"
#include "msgkit/regex/NumericQueryFilter.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "widgets/OrvComboBox.h"
#include "widgets/OrvTableCellText.h"
#include "widgets/ReferencesMenu.h"
#include "widgets/SelectFilterDialog.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QRegularExpression>
#include <QTimer>

#include <cstring>
#include <iterator>
#include <new>

namespace msgkit {

namespace {

// Sent by DropChannelAt with the cue id, the channel taken and the channel dropped on.
constexpr uint32_t kCueMoveChannelCommand = 0x43756568;  // 'Cueh'
constexpr uint32_t kEditOperationDelete = 4;
// Added by GetEditOperationFlags as one group, whenever deleting is possible.
constexpr uint32_t kEditOperationUniquifyShareifyFilter = 4096 | 8192 | 16384;

// Upper limit on the pattern text for both kinds of search that DoSelectOperation adds.
constexpr int32_t kMaxSelectPatternLength = 1024;
// Marks the requests of DoSelectOperation; NodeTreeReceived recognises their replies by this
// prefix.
constexpr const char* kSubcueSelectTag = "CL_DSO";

// Gives null both for a null object and for one of another type, so callers need a single test.
const OrvCue* AsCue(const OrvDBObject* object) { return dynamic_cast<const OrvCue*>(object); }

/// A subcue id token: digits only, within int32.
bool ParseSubcueId(const QString& token, int32_t& out) {
  bool ok = false;
  // Read as 64 bits so that the range can be checked before narrowing: 3000000000 parses but is
  // refused instead of wrapping to a negative id.
  const qlonglong value = token.toLongLong(&ok, 10);
  if (!ok || value < INT32_MIN || value > INT32_MAX) return false;
  out = int32_t(value);
  return true;
}

// The result is an empty reference when the filter cannot be allocated, so it has to be tested
// before use.
QueryFilterRef SubcueIdFilter(NumericOp op, int32_t id) {
  return QueryFilterRef(NewObject<Int32QueryFilter>(String("se_scid"), uint8_t(op), id));
}

}  // namespace

// Turns a typed list of subcue ids into a filter on entry nodes. "12, 15 20" gives three ids, and
// by default an entry matching one of them is selected. An empty reference means the pattern was
// refused; negate is read and may be flipped, so the caller must use its value after the call.
QueryFilterRef MakeSubcueSelectFilter(const QString& pattern, int32_t matchMode, bool& negate) {
  if (pattern.size() > kMaxSelectPatternLength) return QueryFilterRef();
  static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
  const QStringList tokens = pattern.trimmed().split(separators, Qt::SkipEmptyParts);
  std::vector<int32_t> ids;
  for (const QString& token : tokens) {
    int32_t id = 0;
    // One bad token refuses the whole pattern, as dropping it would select by something other than
    // what was typed.
    if (!ParseSubcueId(token, id)) return QueryFilterRef();  // fail closed
    ids.push_back(id);
  }
  // An empty pattern searches for id 0. The comparing modes use the first id only and ignore the
  // rest.
  const int32_t n = ids.empty() ? 0 : ids.front();
  switch (TableMatchMode(matchMode)) {
    case TableMatchMode::kLessThan: return SubcueIdFilter(NumericOp::kLessThan, n);
    case TableMatchMode::kGreaterThan: return SubcueIdFilter(NumericOp::kGreaterThan, n);
    // In this table the mode means "at least". It is built as the opposite of "less than": with
    // 12, the flipped filter accepts 12 and above.
    case TableMatchMode::kStartingWith:
      negate = !negate;
      return SubcueIdFilter(NumericOp::kLessThan, n);
    // Likewise "at most", the opposite of "greater than": 12 and below.
    case TableMatchMode::kEndingWith:
      negate = !negate;
      return SubcueIdFilter(NumericOp::kGreaterThan, n);
    default: break;
  }
  QueryFilterRef filter = SubcueIdFilter(NumericOp::kEqualTo, n);
  // A single id needs no combining filter, and a failed allocation is passed on as the empty
  // result.
  if (!filter || ids.size() < 2) return filter;
  auto* any = NewObject<AndOrQueryFilter>();
  if (any == nullptr) return QueryFilterRef();
  // The reference takes ownership at once, so the early returns below free the filter.
  QueryFilterRef result(any);
  // One matching child is enough, which makes the combination an "or".
  any->SetMinMatches(1);
  for (const int32_t id : ids) {
    QueryFilterRef child = SubcueIdFilter(NumericOp::kEqualTo, id);
    // A missing child gives up the whole filter; a shorter list would silently leave out ids.
    if (!child || any->AddChild(ConstQueryFilterRef(child)) != 0) return QueryFilterRef();
  }
  return result;
}

// The painter draws the channel cells and maps mouse positions to channels. A change of its
// configuration can alter every cell, so all of them are redrawn. The destructor deletes it.
CueLibraryTableWidget::CueLibraryTableWidget(IAutomationUpdateGateway* automationGateway,
                                             IAutomationUpdateGateway* hostGateway, QWidget* parent, bool readOnly,
                                             IControlPointValueUpdateGateway* controlPointGateway)
    : OrvTableWidget(kNumColumns, tr("Cue"), tr("Cues"), false, automationGateway, hostGateway, readOnly, parent, 0),
      controlPointGateway_(controlPointGateway),
      painter_(new TapxChannelPainter(controlPointGateway, nullptr)) {
  connect(painter_, &TapxChannelPainter::ConfigChanged, this, &OrvTableWidget::InvalidateAllCells);
}

CueLibraryTableWidget::~CueLibraryTableWidget() { delete painter_; }

// Translates this table's columns to the base table's numbers. Overlap, Refs and Channels have no
// counterpart and give -1, so each override has to handle those three itself before falling back
// to the base.
int32_t CueLibraryTableWidget::ToStandardColumn(int32_t column) {
  switch (column) {
    case kColumnId: return kTableColumnId;
    case kColumnName: return kTableColumnName;
    case kColumnComment: return kTableColumnComment;
    case kColumnCreated: return kTableColumnCreated;
    case kColumnModified: return kTableColumnModified;
    case kColumnEnabled: return kTableColumnEnabled;
    case kColumnLocked: return kTableColumnLocked;
    default: return -1;
  }
}

// The channel column is as wide as all channels side by side: 64 channels at 6 pixels each give
// 384. Before the painter knows its configuration a fixed width stands in.
int CueLibraryTableWidget::sizeHintForColumn(int column) const {
  if (column != kColumnChannels) return OrvTableWidget::sizeHintForColumn(column);
  const int32_t width = painter_->GetCellWidth();
  if (width <= 0 || painter_->GetTotalChannels() == 0) return 200;
  return width * painter_->GetTotalChannels();
}

// Recall entries come first and are all a read-only table offers. The number at the end of each
// entry does not follow the menu order: Recall stands first with 3, New further down with 0.
QMenu* CueLibraryTableWidget::CreateContextMenu() {
  QMenu* menu = NewContextMenu();
  AddMenuAction(menu, tr("&Recall Cue"), this, &OrvTableWidget::RecallItemRequested,
                QKeySequence(tr("Ctrl+Shift+R", "Cue|Recall")), 3);
  AddMenuAction(menu, tr("&Instant Recall Cue"), this, &OrvTableWidget::InstantRecallItemRequested,
                QKeySequence(tr("Ctrl+Shift+T", "Cue|InstantRecall")), 4);
  if (IsReadOnly()) return menu;
  menu->addSeparator();
  AddMenuAction(menu, tr("&New Cue"), this, &OrvTableWidget::NewItemRequested, QKeySequence(), 0);
  AddMenuAction(menu, tr("&Duplicate Cue"), this, &OrvTableWidget::DuplicateItemRequested, QKeySequence(), 1);
  menu->addSeparator();
  AddMenuAction(menu, tr("&Delete Cue"), this, &OrvTableWidget::DeleteItemRequested, QKeySequence(), 2);
  return menu;
}

OrvDBObject* CueLibraryTableWidget::CreateObject() const {
  OrvDBObject* object = new (std::nothrow) OrvCue();
  // An allocation failure is reported and returned as null, so callers must test the result.
  if (object == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  return object;
}

// Double clicks count in the id column only; elsewhere they are reported as not handled.
bool CueLibraryTableWidget::DoubleClicked(int row, int column, int fromView) {
  if (column != kColumnId) return false;
  return OrvTableWidget::DoubleClicked(row, column, fromView);
}

void CueLibraryTableWidget::GetColumnTitle(QString& out, int32_t column) const {
  switch (column) {
    case kColumnOverlap: out = tr("Overlap"); return;
    case kColumnRefs: out = tr("Refs"); return;
    case kColumnChannels: out = tr("Reelix Channel Assignments"); return;
    default: OrvTableWidget::GetColumnTitle(out, ToStandardColumn(column));
  }
}

// The two time columns and the wide channel column start hidden.
bool CueLibraryTableWidget::IsColumnVisibleByDefault(int32_t column) const {
  return column != kColumnCreated && column != kColumnModified && column != kColumnChannels;
}

void CueLibraryTableWidget::GetCellText(QString& out, int32_t column, int32_t id, const OrvDBObject* object) const {
  // Cleared first so that a missing object or one that is not a cue leaves the cell blank instead
  // of showing the caller's old text.
  out.clear();
  const OrvCue* cue = AsCue(object);
  switch (column) {
    case kColumnOverlap:
      if (cue != nullptr) out = cue->IsOverlap() ? tr("Yes") : tr("No");
      return;
    case kColumnRefs:
      if (object != nullptr) out = QString::number(object->GetUseCount());
      return;
    case kColumnChannels:
      if (cue != nullptr) out = QString::fromUtf8(cue->GetChannelAssignments().Cstr());
      return;
    default: OrvTableWidget::GetCellText(out, ToStandardColumn(column), id, object);
  }
}

// Ids and counts are right-aligned so that their digits line up.
Qt::Alignment CueLibraryTableWidget::GetColumnAlignment(int32_t column) const {
  if (column == kColumnId || column == kColumnRefs) return Qt::AlignRight | Qt::AlignVCenter;
  if (column == kColumnOverlap || column == kColumnChannels) return Qt::AlignLeft | Qt::AlignVCenter;
  return OrvTableWidget::GetColumnAlignment(ToStandardColumn(column));
}

// Writes typed or chosen text into the object and returns -1 for text or columns it cannot take.
// Refs and Channels end there, having no standard column.
int32_t CueLibraryTableWidget::SetCellFromText(int32_t column, OrvDBObject& object, const QString& text) const {
  if (column == kColumnOverlap) {
    auto* cue = dynamic_cast<OrvCue*>(&object);
    if (cue == nullptr) return -1;
    bool overlap;
    // Both the translated word and the plain English one are accepted, matching the pair of key
    // and label that GetCellChoices offers.
    if (text == tr("Yes") || text == QLatin1String("Yes")) {
      overlap = true;
    } else if (text == tr("No") || text == QLatin1String("No")) {
      overlap = false;
    } else {
      return -1;
    }
    // Only the overlap bit changes; the cue's other flags are carried over.
    cue->SetFlags(overlap ? (cue->GetFlags() | OrvCue::kFlagOverlap) : (cue->GetFlags() & ~OrvCue::kFlagOverlap));
    return 0;
  }
  const int32_t standard = ToStandardColumn(column);
  return standard < 0 ? -1 : OrvTableWidget::SetCellFromText(standard, object, text);
}

// Sample texts for measuring a column, chosen by likely width and not by content.
void CueLibraryTableWidget::GetColumnSizingText(QString& out, int32_t column) const {
  switch (column) {
    case kColumnOverlap: out = tr("Yes"); return;
    case kColumnRefs: out = QStringLiteral("888"); return;
    case kColumnChannels:
      out = QStringLiteral("888 888 888 888 888 888 888 888 888 888 888 888 888 888 88");
      return;
    default: OrvTableWidget::GetColumnSizingText(out, ToStandardColumn(column));
  }
}

bool CueLibraryTableWidget::IsCellEditable(int32_t row, int32_t column) const {
  // The channel column answers yes although SetCellFromText refuses text for it; a press there is
  // taken up in GetCellChoices as the start of a drag.
  if (column == kColumnOverlap || column == kColumnChannels) return true;
  if (column == kColumnRefs) return false;
  return OrvTableWidget::IsCellEditable(row, ToStandardColumn(column));
}

// Returns a negative, zero or positive order for sorting. Rows without an object compare as equal
// in every column.
int32_t CueLibraryTableWidget::CompareItems(int32_t id1, const OrvDBObject* object1, int32_t id2,
                                            const OrvDBObject* object2, int32_t column, const QString* text) const {
  if (object1 == nullptr || object2 == nullptr) return 0;
  const OrvCue* cue1 = AsCue(object1);
  const OrvCue* cue2 = AsCue(object2);
  switch (column) {
    case kColumnOverlap:
      if (cue1 == nullptr || cue2 == nullptr) return 0;
      // No sorts before Yes, since false counts as 0 and true as 1.
      return int32_t(cue1->IsOverlap()) - int32_t(cue2->IsOverlap());
    case kColumnRefs: {
      // Compared rather than subtracted, because the difference of two unsigned counts would wrap.
      const uint32_t a = uint32_t(object1->GetUseCount()), b = uint32_t(object2->GetUseCount());
      return a < b ? -1 : (a > b ? 1 : 0);
    }
    case kColumnChannels: {
      if (cue1 == nullptr || cue2 == nullptr) return 0;
      // This is a byte order on the text and not a numeric one, so "10 2" comes before "2 1".
      const int c = std::strcmp(cue1->GetChannelAssignments().Cstr(), cue2->GetChannelAssignments().Cstr());
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    default: return OrvTableWidget::CompareItems(id1, object1, id2, object2, ToStandardColumn(column), text);
  }
}

// Fills the list of choices for a cell and the index of the current one; -1 means there is no list
// to show. For the channel column the call serves to start a drag instead.
int32_t CueLibraryTableWidget::GetCellChoices(const OrvTableSelection& objects, int32_t column,
                                              std::vector<std::pair<String, QString>>& choices, int32_t& current,
                                              const QPoint& position) const {
  const OrvDBObject* const* first = objects.GetFirstValue();
  if (column == kColumnOverlap) {
    const OrvCue* cue = first != nullptr ? AsCue(*first) : nullptr;
    if (cue == nullptr) return -1;
    choices.clear();
    choices.emplace_back(String("Yes"), tr("Yes"));
    choices.emplace_back(String("No"), tr("No"));
    // The index refers to the order of the two entries above, so both must change together.
    current = cue->IsOverlap() ? 0 : 1;
    return 0;
  }
  if (column == kColumnChannels) {
    // A press on the channel column starts a channel drag, never a row drag or a menu.
    const int32_t row = rowAt(position.y());
    // The method is const in the base interface, but starting a drag records its source in the
    // widget.
    auto* self = const_cast<CueLibraryTableWidget*>(this);
    if (self->BeginChannelDrag(row, position.x() - columnViewportPosition(kColumnChannels))) {
      // A drag runs its own event loop until the drop, so it is started only after the handling of
      // the mouse press has returned.
      QTimer::singleShot(0, self, [self] { self->StartChannelDrag(); });
    }
    return -1;
  }
  const int32_t standard = ToStandardColumn(column);
  if (standard < 0) return -1;
  return OrvTableWidget::GetCellChoices(objects, standard, choices, current, position);
}

// Decides whether a press at x, measured from the left edge of the channel column, may start a
// drag, and records the source. The cue must exist and be unlocked, the table writable and the
// edit permitted for that cue.
bool CueLibraryTableWidget::BeginChannelDrag(int32_t row, int32_t x) {
  // Cleared first, so a refused press cannot leave the source of an earlier drag behind for
  // StartChannelDrag or DropChannelAt.
  dragCueId_ = -1;
  dragChannel_ = -1;
  const int32_t id = GetRowID(row);
  const OrvCue* cue = AsCue(FindRowItem(id));
  if (cue == nullptr || !IsWritable() || cue->IsLocked()) return false;
  ControlPointAddress address;
  address.SetComponent(0, int16_t(id));
  if (!GetAutomationGateway()->IsActionPermitted(kEditCuesPrivilege, &address)) return false;
  const int32_t channel = painter_->ChannelAtPosition(x, cue->GetChannelAssignments().Cstr());
  if (channel < 0) return false;
  // Stored only after every check has passed. The pointer starts out hovering over the pressed
  // channel.
  dragCueId_ = id;
  dragChannel_ = channel;
  pressX_ = x;
  hoverX_ = x;
  return true;
}

void CueLibraryTableWidget::StartChannelDrag() {
  if (dragCueId_ < 0) return;
  auto* drag = new QDrag(this);
  auto* data = new QMimeData();
  // The payload is empty: the type alone marks a channel drag, while the cue and channel stay in
  // this widget's members. Hence the drag means something only to the table that began it.
  data->setData(QString::fromLatin1(kChannelDragMimeType), QByteArray());
  drag->setMimeData(data);
  drag->exec(Qt::MoveAction);
}

void CueLibraryTableWidget::SetChannelDragActive(bool active) {
  channelDragActive_ = active;
  // All rows are redrawn because PaintCell dims every row but the source one while the drag is
  // active.
  InvalidateAllCells();
}

// The hover mark appears only over the source cue's row; elsewhere -1 takes it away. Just that one
// cell needs repainting.
void CueLibraryTableWidget::SetChannelDragHover(int32_t row, int32_t x) {
  const int32_t sourceRow = GetRowOfId(dragCueId_);
  hoverX_ = (row >= 0 && row == sourceRow) ? x : -1;
  InvalidateCell(sourceRow, kColumnChannels);
}

// Finishes a channel drag by asking for the move. The table itself is not changed here; true means
// the command was sent.
bool CueLibraryTableWidget::DropChannelAt(int32_t row, int32_t x) {
  SetChannelDragActive(false);
  // The source is copied and then cleared, so that the drag is over whichever way the method
  // returns.
  const int32_t cueId = dragCueId_;
  const int32_t from = dragChannel_;
  dragCueId_ = -1;
  dragChannel_ = -1;
  if (cueId < 0 || row < 0 || row != GetRowOfId(cueId)) return false;
  const int32_t to = painter_->ChannelAtPosition(x, nullptr);
  // Source and target must lie in the same block of 256: 10 to 200 is allowed, 250 to 260 is
  // refused because the blocks are 0 and 1. Dropping on the source channel does nothing.
  if (to < 0 || to == from || to / 256 != from / 256) return false;
  MessageRef message = GetMessageFromPool(kCueMoveChannelCommand);
  // Both channels go under the same field name, so their order carries the meaning: the one moved
  // first, its target second.
  if (!message || message->AppendInt32("cueid", cueId) != 0 || message->AppendInt32("tapxchn", from) != 0 ||
      message->AppendInt32("tapxchn", to) != 0) {
    return false;
  }
  return SendCommand(message, tr("Move Track Assignment")) == 0;
}

// Takes items dropped from other tables. Subcues, or entries of another cue, are gathered into one
// new cue; all other sources go to the base table.
void CueLibraryTableWidget::InsertOrReorderItems(int32_t row, const String& sourcePath,
                                                 const Hashtable<int32_t, MessageRef>& items, bool reorder,
                                                 bool deep) {
  uint32_t slashes = 0;
  for (const char* p = sourcePath.Cstr(); *p != '\0'; ++p) slashes += *p == '/' ? 1 : 0;
  const bool subcues = sourcePath.StartsWith("default/subcues/");
  // Three slashes mean an entry below a cue, as in "default/cues/12/3". A whole cue,
  // "default/cues/12", has two and is left to the base.
  const bool entries = sourcePath.StartsWith("default/cues/") && slashes == 3;
  if (!subcues && !entries) {
    OrvTableWidget::InsertOrReorderItems(row, sourcePath, items, reorder, deep);
    return;
  }
  if (IsReadOnly() || items.IsEmpty()) return;
  // A single item lends its name to the new cue. With several items, or one without a name, none
  // is passed.
  String name;
  if (items.GetNumItems() == 1) {
    MessageRef data;
    const MessageRef* first = items.GetFirstValue();
    if (first != nullptr && *first && (*first)->ReadMessage("data", data) == 0 && data) {
      (void)data->ReadString("o_name", 0, name);
    }
  }
  // The cue has to be requested before its entries, because the path used for them below holds a
  // placeholder and not an id: the id is not known here.
  CreateItem(name.Length() > 0 ? name.Cstr() : nullptr, true);
  IAutomationUpdateGateway* gateway = GetAutomationGateway();
  HashtableIterator<int32_t, MessageRef> it(items);
  const int32_t* id = nullptr;
  MessageRef* item = nullptr;
  while (it.GetNextKeyAndValue(id, item) == 0) {
    OrvSubcueEntry entry;
    MessageRef data;
    const MessageRef& archive = *item;
    const bool isEntry = archive && archive->ReadMessage("data", data) == 0 && data &&
                         data->what == kOrvSubcueEntryTypeCode && entry.SetFromMessage(*data) == 0;
    // Plain subcues are wrapped in a fresh entry that refers to them by key, so item 42 becomes an
    // entry for subcue 42. The entry is reset first because a failed read may have filled part of
    // it. Real entries keep their own settings.
    if (!isEntry) {
      entry = OrvSubcueEntry();
      entry.SetSubcueID(*id);
    }
    MessageRef message = GetMessageFromPool();
    if (!message || entry.SaveToMessage(*message) != 0) return;
    (void)gateway->SetNodeData(String("default/cues/%lgid=default_cues%/"), message, kSetNodeDataFlagInsert, nullptr,
                               nullptr);
  }
}

// Asked repeatedly while something is dragged over the table. A channel drag is looked at first
// and accepted on its own row only; the base table's drops come next, and subcue data last.
bool CueLibraryTableWidget::CanDropAtRow(const QDropEvent* event) {
  const QMimeData* data = event->mimeData();
  if (event->source() == this && data != nullptr && data->hasFormat(QString::fromLatin1(kChannelDragMimeType))) {
    if (GetRowOfId(dragCueId_) < 0) return false;
    // Switched on at the first move over the table, and again when the pointer returns after
    // DragLeft.
    if (!channelDragActive_) SetChannelDragActive(true);
    const QPoint position = event->position().toPoint();
    SetChannelDragHover(rowAt(position.y()), position.x() - columnViewportPosition(kColumnChannels));
    return GetRowOfId(dragCueId_) == rowAt(position.y());
  }
  if (IsReadOnly()) return false;
  if (OrvTableWidget::CanDropAtRow(event)) return true;
  bool wholeData = false;
  // Subcue data is taken only from outside this table.
  return event->source() != this && CanParseDroppedSubcueData(data, wholeData);
}

// Follows the order of CanDropAtRow. A channel drop counts as handled even when the move is
// refused, so it cannot fall through to the other kinds of drop.
bool CueLibraryTableWidget::DropAtRow(const QDropEvent* event) {
  const QMimeData* data = event->mimeData();
  if (data != nullptr && data->hasFormat(QString::fromLatin1(kChannelDragMimeType))) {
    const QPoint position = event->position().toPoint();
    (void)DropChannelAt(rowAt(position.y()), position.x() - columnViewportPosition(kColumnChannels));
    return true;
  }
  if (OrvTableWidget::DropAtRow(event)) return true;
  return !IsReadOnly() && DropSubcueData(data);
}

// Makes a new cue around dropped subcue data and returns whether the upload was accepted.
bool CueLibraryTableWidget::DropSubcueData(const QMimeData* data) {
  // Stays null without a gateway or a cached configuration. The pointer is borrowed from the
  // cached value, so it is used right below and not kept.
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
  return UploadNewCueWithSubcue(*GetAutomationGateway(), undoTitle, nameSuffix, name, subcueData, -1, -1,
                                fromFiles) == 0;
}

// Ends only the highlighting. The source cue and channel are kept, so a drag that comes back into
// the table can go on.
void CueLibraryTableWidget::DragLeft(QDragLeaveEvent* event) {
  (void)event;
  SetChannelDragActive(false);
}

// Draws the channel column itself and returns 0; -1 leaves every other column undrawn here.
int32_t CueLibraryTableWidget::PaintCell(QPainter* painter, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const {
  if (index.column() != kColumnChannels) return -1;
  const int32_t id = GetRowID(index.row());
  const OrvCue* cue = AsCue(FindRowItem(id));
  QColor base;
  bool handled = false;
  GetCellBackgroundColor(base, index, cue, handled);
  // The row's own colour wins over the palette's base, and the selection colour below wins over
  // both.
  if (!handled || !base.isValid()) base = option.palette.color(QPalette::Base);
  if ((option.state & QStyle::State_Selected) != 0) base = option.palette.color(QPalette::Highlight);
  const bool sourceRow = id == dragCueId_;
  // While a channel is dragged, every row that cannot take the drop is dimmed.
  const bool dimmed = channelDragActive_ && !sourceRow;
  const bool dark = option.palette.color(QPalette::Window).lightness() < 128;
  // The pressed and hovered positions go to the source row alone; -1 means no mark. A row without
  // a cue is painted with empty assignments.
  painter_->PaintChannels(*painter, option.rect, cue != nullptr ? cue->GetChannelAssignments() : String(), base,
                          option.palette.color(QPalette::Text), dimmed, dark, sourceRow ? pressX_ : -1,
                          sourceRow && channelDragActive_ ? hoverX_ : -1);
  return 0;
}

void CueLibraryTableWidget::UpdateMenuItemsState(const OrvTableSelection& selection, const std::vector<QMenu*>& menus) {
  // Recall comes first in this menu, so the base's rules by position do not fit it.
  EnableMenuItemsByActionId(selection, menus);
}

// The added operations are offered exactly when the base table allows deleting.
uint32_t CueLibraryTableWidget::GetEditOperationFlags(uint32_t& selectedItems, uint32_t& markedItems) {
  uint32_t flags = OrvTableWidget::GetEditOperationFlags(selectedItems, markedItems);
  if ((flags & kEditOperationDelete) != 0) flags |= kEditOperationUniquifyShareifyFilter;
  return flags;
}

QWidget* CueLibraryTableWidget::CreateSelectDialog() {
  QWidget* dialog = OrvTableWidget::CreateSelectDialog();
  if (auto* bar = qobject_cast<SelectFilterDialog*>(dialog)) {
    // DoSelectOperation finds these two by counting back from the end of the list, so they must
    // stay last and in this order.
    bar->GetColumnCombo()->addItem(tr("Subcues"));
    bar->GetColumnCombo()->addItem(tr("Control Points"));
  }
  return dialog;
}

// Runs the select dialog. The base handles its own columns; the two added ones ask the server for
// matching nodes, and the answer arrives later in NodeTreeReceived.
void CueLibraryTableWidget::DoSelectOperation() {
  const auto* bar = qobject_cast<SelectFilterDialog*>(GetSelectDialog());
  if (bar == nullptr) return;
  const int32_t where = bar->GetColumn();
  // With nine entries in the list, Control Points is index 8 and Subcues index 7.
  const int32_t controlPoints = bar->GetColumnCombo()->count() - 1;
  if (where != controlPoints && where != controlPoints - 1) {
    OrvTableWidget::DoSelectOperation();
    return;
  }
  bool negate = bar->IsNegated();
  QueryFilterRef filter;
  String path;
  if (where == controlPoints) {
    if (bar->GetPattern().size() <= kMaxSelectPatternLength) filter = QueryFilterRef(bar->CreateQueryFilter());
    // Control points are matched against the cue nodes, while the subcue search below goes one
    // level deeper, to the entries inside each cue.
    path = "default/cues/*";
  } else {
    // This call may flip negate, which is why the flag is a local copy and is passed on only
    // afterwards.
    filter = MakeSubcueSelectFilter(bar->GetPattern(), bar->GetMatchMode(), negate);
    path = "default/cues/*/*";
  }
  if (!filter) return;  // refused: nothing is asked
  (void)RequestFilteredTableTree(this, kSubcueSelectTag, filter, uint32_t(bar->GetSelectMode()),
                                 GetAutomationGateway(), path, negate);
}

// Replies to this table's own searches change the selection; all other trees belong to the base.
void CueLibraryTableWidget::NodeTreeReceived(const String& treeId, const MessageRef& tree) {
  if (treeId.StartsWith(kSubcueSelectTag)) {
    ApplyTreeSelection(this, treeId, tree);
    return;
  }
  OrvTableWidget::NodeTreeReceived(treeId, tree);
}

// On the Refs column this opens a menu of what refers to the cue. It needs a live connection and a
// valid row; otherwise the base handles the click.
void CueLibraryTableWidget::CellContextClick(int32_t row, int32_t column, const QPoint& position) {
  const int32_t id = GetRowID(row);
  if (column != kColumnRefs || !GetAutomationGateway()->IsConnected() || id < 0) {
    OrvTableWidget::CellContextClick(row, column, position);
    return;
  }
  auto* menu = new ReferencesMenu(GetAutomationGateway(), true, id, true, this,
                                  SLOT(CueReferencesMenuResult(int, int, int)), this);
  menu->Go(row, id);
}

// Receives the chosen cue list from the references menu; a negative id means there is nothing to
// show.
void CueLibraryTableWidget::CueReferencesMenuResult(int value1, int value2, int cueListId) {
  (void)value1, (void)value2;
  if (cueListId < 0) return;
  // The entry's position is known only to the menu that sent the signal. Without such a sender, -1
  // is passed on and the list is shown with no particular entry.
  const auto* menu = qobject_cast<const ReferencesMenu*>(sender());
  Q_EMIT ShowCueList(cueListId, menu != nullptr ? menu->GetEntryIndex(cueListId) : -1);
}

}  // namespace msgkit
