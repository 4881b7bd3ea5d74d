// CueListEntryTableWidget.cpp — the cue-list entry table: columns, cue table, recall, selection and references.
#include "windows/cues/CueListEntryTableWidget.h"

#include "controlpoints/ControlPointAddress.h"
#include "db/OrvCue.h"
#include "db/OrvCueEntry.h"
#include "msgkit/util/OutOfMemory.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "util/TimeCodeConversions.h"
#include "widgets/OrvComboBox.h"
#include "widgets/ReferencesMenu.h"
#include "widgets/SelectFilterDialog.h"
#include "windows/cues/CueLibraryTableWidget.h"

#include <QApplication>
#include <QMenu>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace msgkit {

namespace {

constexpr const char* kControlPointSelectTag = "CE_DSO";
constexpr int32_t kMaxEntrySelectPatternLength = 1024;
constexpr int32_t kPermissionDeletableBits = 8;

// Null for a null object as well as for one of another type, so callers need a single test.
const OrvCueEntry* AsListEntry(const OrvDBObject* object) { return dynamic_cast<const OrvCueEntry*>(object); }

/// The cue id of "default/cues/<id>", else -1 (other paths are the list's entries).
int32_t EntryTableCueIdOfPath(const String& path) {
  static constexpr char kPrefix[] = "default/cues/";
  if (!path.StartsWith(kPrefix)) return -1;
  // The array size counts the terminating zero, hence the minus one: 13 characters are skipped.
  const char* id = path.Cstr() + sizeof(kPrefix) - 1;
  // Asking for a digit first rules out an empty or negative id, and a slash marks a node below a
  // cue. "default/cues/12" gives 12, "default/cues/12/x" gives -1.
  if (*id < '0' || *id > '9' || std::strchr(id, '/') != nullptr) return -1;
  // strtoll stops at the largest 64-bit value on overflow, so the range test also catches ids of
  // any length.
  const int64_t value = std::strtoll(id, nullptr, 10);
  return value <= INT32_MAX ? int32_t(value) : -1;
}

}  // namespace

// Reads the digits at the start and ignores what follows: " 12 abc" gives 12, while an empty text
// or "-3" gives -1.
int32_t ParseLeadingCellNumber(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty() || !trimmed.at(0).isDigit()) return -1;
  int64_t value = 0;
  for (const QChar c : trimmed) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) break;
    // The range test after each digit keeps the value within int32 before the next multiplication,
    // so the int64 cannot overflow however long the text is.
    value = value * 10 + (c.unicode() - '0');
    if (value > INT32_MAX) return -1;  // a number past int32 names nothing
  }
  return int32_t(value);
}

// Hours sit in the top 7 bits, then 6 bits of minutes, 6 of seconds and 5 of frames; the low 8
// bits are ignored. The count assumes 30 frames per second without drop: 01:02:03:04 is packed as
// 34628608 and gives 108000 + 3600 + 90 + 4 = 111694.
int32_t PackedTimeCodeToFrameCount(int32_t packed) {
  // Unsigned, so that the shift for the hours fills with zeros; from 64 hours on the packed value
  // is negative as an int32.
  const uint32_t bits = uint32_t(packed);
  const int32_t hours = int32_t(bits >> 25);
  const int32_t minutes = int32_t((bits >> 19) & 0x3F);
  const int32_t seconds = int32_t((bits >> 13) & 0x3F);
  const int32_t frames = int32_t((bits >> 8) & 0x1F);
  return frames + 30 * seconds + 1800 * minutes + 108000 * hours;
}

CueListEntryTableWidget::CueListEntryTableWidget(IAutomationUpdateGateway* automationGateway,
                                                 IControlPointValueUpdateGateway* controlPointGateway,
                                                 IAutomationUpdateGateway* hostGateway, bool readOnly,
                                                 QWidget* parent)
    : OrvTableWidget(kNumColumns, tr("Cue Entry"), tr("Cue Entries"), false, automationGateway, hostGateway, readOnly,
                     parent, -1),
      controlPointGateway_(controlPointGateway),
      painter_(new TapxChannelPainter(controlPointGateway, nullptr)) {
  connect(painter_, &TapxChannelPainter::ConfigChanged, this, &OrvTableWidget::InvalidateAllCells);
  connect(this, &OrvTableWidget::SelectedIDsChanged, this, &CueListEntryTableWidget::SelectedCueEntryIDsChanged);
  horizontalHeader()->setSectionsClickable(false);  // the rows keep the list's order
  // A refused subscription leaves the cue columns at "--"; the gateway logs it.
  (void)GetAutomationGateway()->SubscribeToNodes(String("default/cues/*"), ConstQueryFilterRef(), this, false);
  UpdateBackground();
}

CueListEntryTableWidget::~CueListEntryTableWidget() {
  // Comes first, so that no selection change during teardown reaches the slot that reads the cue
  // map cleared below.
  disconnect(this, &OrvTableWidget::SelectedIDsChanged, this, &CueListEntryTableWidget::SelectedCueEntryIDsChanged);
  (void)GetAutomationGateway()->UnsubscribeFromNodes(String("default/cues/*"), ConstQueryFilterRef(), this);
  // A dialog that is already gone has turned its QPointer null, and deleting null does nothing.
  for (const QPointer<QWidget>& dialog : timeDialogs_) delete dialog.data();
  cues_.clear();
  delete painter_;
}

// The cue belongs to the map. The pointer ends when an update removes the cue or the gateway
// connection changes, so don't keep it across updates.
const OrvCue* CueListEntryTableWidget::FindCue(int32_t cueId) const {
  const auto it = cues_.find(cueId);
  return it != cues_.end() ? it->second.get() : nullptr;
}

const OrvCueEntry* CueListEntryTableWidget::GetEntryAtRow(int32_t row) const {
  return AsListEntry(FindRowItem(GetRowID(row)));
}

// Null has two meanings: the row holds no entry, or the entry's cue is not in the map.
const OrvCue* CueListEntryTableWidget::GetCueAtRow(int32_t row) const {
  const OrvCueEntry* entry = GetEntryAtRow(row);
  return entry != nullptr ? FindCue(entry->GetCueID()) : nullptr;
}

int32_t CueListEntryTableWidget::ToStandardColumn(int32_t column) {
  switch (column) {
    case kColumnCueName: return kTableColumnName;
    case kColumnComment: return kTableColumnComment;
    case kColumnCreated: return kTableColumnCreated;
    case kColumnModified: return kTableColumnModified;
    case kColumnEnabled: return kTableColumnEnabled;
    case kColumnLocked: return kTableColumnLocked;
    default: return -1;
  }
}

// Enabled and Locked are left out on purpose: they show the entry's own flags, while name,
// comment, created and modified come from the cue. A column added here is blanked to "--" when its
// cue is unknown.
bool CueListEntryTableWidget::IsCueColumn(int32_t column) {
  switch (column) {
    case kColumnCueName:
    case kColumnOverlap:
    case kColumnRefs:
    case kColumnComment:
    case kColumnCreated:
    case kColumnModified:
    case kColumnChannels: return true;
    default: return false;
  }
}

// A cue that has not arrived counts as not editable, because its lock state is unknown. The
// address carries the cue id, so the privilege is asked for this one cue.
bool CueListEntryTableWidget::CanEditCue(int32_t cueId) const {
  const OrvCue* cue = FindCue(cueId);
  if (cue == nullptr || cue->IsLocked()) return false;
  const ControlPointAddress address{int16_t(cueId)};
  return GetAutomationGateway()->IsActionPermitted(kEditCuesPrivilegeId, &address);
}

// The disabled palette colour marks a table without a cue list; 0 is a valid list id.
void CueListEntryTableWidget::UpdateBackground() {
  const QPalette::ColorGroup group = cueListId_ >= 0 ? QPalette::Active : QPalette::Disabled;
  SetWidgetBackgroundColor(this, QApplication::palette().color(group, QPalette::Base), true);
}

void CueListEntryTableWidget::SetCueListID(int32_t id) {
  if (id == cueListId_) return;
  // Stored before resubscribing because GetSubscriptionPath builds the path from it. The signal
  // goes out last, so receivers find the new id in place.
  cueListId_ = id;
  UpdateBackground();
  (void)Resubscribe();  // a refused subscription shows as an empty table
  Q_EMIT CueListIDChanged(id);
}

// --- Paths ---

void CueListEntryTableWidget::GetSubscriptionPath(String& out) const {
  GetIndexPath(out);
  if (out.Length() > 0) out = out + "/*";
}

void CueListEntryTableWidget::GetIndexPath(String& out) const {
  out = "";
  if (cueListId_ < 0) return;
  char path[48];
  // The prefix takes 17 characters and a non-negative int32 at most 10, so the 48 bytes are
  // enough.
  snprintf(path, sizeof(path), "default/cuelists/%li", long(cueListId_));
  out = path;
}

int32_t CueListEntryTableWidget::GetViewPrivilege(int32_t& index) const {
  index = cueListId_;
  return kEditCueListsPrivilege;
}

// Can return null when memory runs out.
OrvDBObject* CueListEntryTableWidget::CreateObject() const {
  OrvDBObject* object = new (std::nothrow) OrvCueEntry();
  if (object == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  return object;
}

// --- Columns ---

int CueListEntryTableWidget::sizeHintForColumn(int column) const {
  if (column == kColumnTrigger) {
    // "Time Code" alone would clip "TC-Fwd ONLY" and "Auto Follow" in a column sized to it.
    int width = OrvTableWidget::sizeHintForColumn(column);
    for (const QString& text : {tr("Manual"), tr("Auto Follow"), tr("TC-Fwd ONLY"), tr("Time Code")}) {
      // Measures the translated texts, so the width also fits other languages; the 10 pixels are a
      // margin.
      width = std::max(width, fontMetrics().horizontalAdvance(text) + 10);
    }
    return width;
  }
  if (column != kColumnChannels) return OrvTableWidget::sizeHintForColumn(column);
  const int32_t width = painter_->GetCellWidth();
  // Without a cell width or any channels the product would be 0 and the column would collapse, so
  // a fixed width stands in. Otherwise a cell width of 20 with 48 channels gives 960.
  if (width <= 0 || painter_->GetTotalChannels() == 0) return 200;
  return width * painter_->GetTotalChannels();
}

void CueListEntryTableWidget::GetColumnTitle(QString& out, int32_t column) const {
  switch (column) {
    case kColumnIndex: out = tr("Index"); return;
    case kColumnTrigger: out = tr("Trigger"); return;
    case kColumnTime: out = tr("Time"); return;
    case kColumnCueId: out = tr("Cue ID"); return;
    case kColumnCueName: out = tr("Cue Name"); return;
    case kColumnOverlap: out = tr("Overlap"); return;
    case kColumnAutoFollow: out = tr("Auto Follow"); return;
    case kColumnWait: out = tr("Wait"); return;
    case kColumnRefs: out = tr("Refs"); return;
    case kColumnComment: out = tr("Cue Comment"); return;
    case kColumnCreated: out = tr("Cue Created"); return;
    case kColumnModified: out = tr("Cue Modified"); return;
    case kColumnChannels: out = tr("Reelix Channel Assignments"); return;
    default: OrvTableWidget::GetColumnTitle(out, ToStandardColumn(column));
  }
}

bool CueListEntryTableWidget::IsColumnVisibleByDefault(int32_t column) const {
  return column != kColumnCreated && column != kColumnModified && column != kColumnChannels;
}

void CueListEntryTableWidget::GetCellText(QString& out, int32_t column, int32_t id, const OrvDBObject* object) const {
  // Cleared first, so each early return below leaves a blank cell instead of the caller's old
  // text.
  out.clear();
  const OrvCueEntry* entry = AsListEntry(object);
  if (entry == nullptr) return;
  if (IsCueColumn(column)) {
    const OrvCue* cue = FindCue(entry->GetCueID());
    if (cue == nullptr) {
      out = QStringLiteral("--");
      return;
    }
    switch (column) {
      case kColumnOverlap: out = GetYesNoText(cue->IsOverlap()); return;
      case kColumnRefs: out = QString::number(cue->GetUseCount()); return;
      case kColumnChannels: out = QString::fromUtf8(cue->GetChannelAssignments().Cstr()); return;
      // Hands the base the cue and the cue's id in place of the entry, so its standard columns
      // format the cue's values.
      default: OrvTableWidget::GetCellText(out, ToStandardColumn(column), entry->GetCueID(), cue); return;
    }
  }
  switch (column) {
    // The index is the current row, not the entry's id, so it changes when entries are moved.
    case kColumnIndex: out = QString::number(GetRowOfId(id)); return;
    case kColumnTrigger:
      switch (entry->GetTriggerMode()) {
        case 0: out = tr("Manual"); return;
        case 1: out = tr("Auto Follow"); return;
        case 2: out = tr("TC-Fwd ONLY"); return;
        case 3: out = tr("Time Code"); return;
        default: out = QStringLiteral("???"); return;
      }
    case kColumnTime: {
      const int32_t trigger = entry->GetTriggerMode();
      // Only the two time code modes have a time to show; the cell stays blank for the others.
      if (trigger == 2 || trigger == 3) {
        out = QString::fromUtf8(FrameCountToTimecodeString(int32_t(entry->GetTimeStampFrames())).Cstr());
      }
      return;
    }
    case kColumnCueId:
      if (entry->GetCueID() >= 0) out = QString::number(entry->GetCueID());
      return;
    case kColumnAutoFollow: {
      const int32_t target = entry->GetAutoFollowID();
      // The marker for the next entry is tested before the target is treated as an id. A real
      // target is shown by its row: entry id 40 in row 3 reads "3", and a target that is not in
      // the table leaves the cell blank.
      if (target == kAutoFollowNextEntry) {
        out = tr("Next");
      } else if (target >= 0 && GetRowOfId(target) >= 0) {
        out = QString::number(GetRowOfId(target));
      }
      return;
    }
    case kColumnWait:
      // On screen a wait shows only where it counts, on an auto-following entry.
      if (GetPaintDepth() > 0 && entry->GetAutoFollowID() == kAutoFollowNothing) return;
      // Milliseconds become seconds with two decimals: 1500 reads "1.50s".
      out = QString::asprintf("%.02fs", double(entry->GetAutoFollowDelayMillis()) / 1000.0);
      return;
    default: OrvTableWidget::GetCellText(out, ToStandardColumn(column), id, object);
  }
}

Qt::Alignment CueListEntryTableWidget::GetColumnAlignment(int32_t column) const {
  switch (column) {
    case kColumnIndex:
    case kColumnCueId:
    case kColumnWait:
    case kColumnRefs: return Qt::AlignRight | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

// The columns sized to contents take their width from sizeHintForColumn, which is why the trigger
// column widens its hint there.
QHeaderView::ResizeMode CueListEntryTableWidget::GetColumnResizeMode(int32_t column) const {
  switch (column) {
    case kColumnIndex:
    case kColumnCueName:
    case kColumnComment:
    case kColumnChannels: return QHeaderView::Stretch;
    case kColumnCreated:
    case kColumnModified: return QHeaderView::Interactive;
    default: return QHeaderView::ResizeToContents;
  }
}

void CueListEntryTableWidget::GetColumnSizingText(QString& out, int32_t column) const {
  switch (column) {
    case kColumnIndex:
    case kColumnCueId: out = QStringLiteral("19999"); return;
    case kColumnTrigger: out = tr("Time Code"); return;
    case kColumnTime: out = QStringLiteral("88:88:88:88"); return;
    case kColumnCueName: out = GetItemName() + tr(" 999"); return;
    case kColumnOverlap: out = tr("Yes"); return;
    case kColumnAutoFollow: out = tr("Next"); return;
    case kColumnWait: out = QStringLiteral("888.888s"); return;
    case kColumnRefs: out = QStringLiteral("888"); return;
    case kColumnChannels: out = tr("888 888 888 888 888 888 888 888 888 888 888 888 888 888 88"); return;
    default: OrvTableWidget::GetColumnSizingText(out, ToStandardColumn(column));
  }
}

bool CueListEntryTableWidget::IsCellEditable(int32_t row, int32_t column) const {
  switch (column) {
    case kColumnIndex:
    case kColumnRefs:
    case kColumnCreated:
    case kColumnModified: return false;
    case kColumnCueName:
    case kColumnOverlap:
    case kColumnComment: {
      // These cells change the cue, not the entry, so the right to edit that cue decides.
      const OrvCueEntry* entry = GetEntryAtRow(row);
      return entry != nullptr && CanEditCue(entry->GetCueID());
    }
    // Drawn like an editable column; assignments change by dragging only.
    case kColumnChannels: return GetPaintDepth() > 0;
    // The remaining columns belong to the entry itself. The range test turns away column numbers
    // outside the table.
    default: return column >= 0 && column < kNumColumns;
  }
}

// --- Recall, menus, selection ---

bool CueListEntryTableWidget::CanRecallSelection(const OrvTableSelection& selection) const {
  // One cue that may not be recalled refuses the whole selection. Entries without a cue are
  // skipped, and an empty selection passes, so the caller has to test for that itself.
  HashtableIterator<int32_t, OrvDBObject*> it(selection);
  const int32_t* id = nullptr;
  OrvDBObject** object = nullptr;
  while (it.GetNextKeyAndValue(id, object) == 0) {
    const OrvCueEntry* entry = AsListEntry(*object);
    if (entry == nullptr || entry->GetCueID() < 0) continue;
    const ControlPointAddress address{int16_t(entry->GetCueID())};
    if (!GetAutomationGateway()->IsActionPermitted(kRecallCuesPrivilegeId, &address)) return false;
  }
  return true;
}

// Only the index column passes the double click on to the base; for the other columns it returns
// false.
bool CueListEntryTableWidget::DoubleClicked(int row, int column, int fromView) {
  if (column != kColumnIndex) return false;
  return OrvTableWidget::DoubleClicked(row, column, fromView);
}

// UpdateMenuItemsState finds the items by position, so their order here must match its rules. A
// read-only table stops after the two recall items, which still match the first two rules.
QMenu* CueListEntryTableWidget::CreateContextMenu() {
  QMenu* menu = NewContextMenu();
  AddMenuAction(menu, tr("&Recall Cue Entry"), this, &OrvTableWidget::RecallItemRequested,
                QKeySequence(tr("Ctrl+Shift+R", "CueEntry|Recall")), 3);
  AddMenuAction(menu, tr("&Instant Recall Cue Entry"), this, &OrvTableWidget::InstantRecallItemRequested,
                QKeySequence(tr("Ctrl+Shift+T", "CueEntry|InstantRecall")), 4);
  menu->addSeparator();
  if (IsReadOnly()) return menu;
  AddMenuAction(menu, tr("&New Cue Entry"), this, &OrvTableWidget::NewItemRequested, QKeySequence(), 0);
  AddMenuAction(menu, tr("&Duplicate Cue Entry"), this, &OrvTableWidget::DuplicateItemRequested, QKeySequence(), 1);
  menu->addSeparator();
  AddMenuAction(menu, tr("&Delete Cue Entry"), this, &OrvTableWidget::DeleteItemRequested, QKeySequence(), 2);
  return menu;
}

void CueListEntryTableWidget::UpdateMenuItemsState(const OrvTableSelection& selection,
                                                   const std::vector<QMenu*>& menus) {
  const bool n = selection.HasItems();
  const bool writable = IsWritable();
  // The test for selected items must stay, as CanRecallSelection accepts an empty selection.
  const bool recallable = n && writable && CanRecallSelection(selection);
  const bool deletable = n && writable && AllSelectedPermitted(selection, kPermissionDeletableBits, -1);
  // Items in menu order, separators skipped: recall, instant recall, new, duplicate, delete.
  const bool rules[] = {recallable, recallable, writable, writable && n, deletable};
  for (QMenu* menu : menus) {
    menu->menuAction()->setEnabled(IsSubscribed());
    // Counts items without the separators: Delete is the seventh action of the full menu but the
    // fifth item, so it takes the fifth rule.
    size_t item = 0;
    for (QAction* action : menu->actions()) {
      if (action->isSeparator()) continue;
      // Items a window adds after the table's own (the cue list window's stab) are its own.
      if (item >= std::size(rules)) break;
      action->setEnabled(rules[item]);
      ++item;
    }
  }
}

uint32_t CueListEntryTableWidget::GetEditOperationFlags(uint32_t& selectedItems, uint32_t& markedItems) {
  if (IsReadOnly()) return 0;
  uint32_t flags = OrvTableWidget::GetEditOperationFlags(selectedItems, markedItems);
  // Whoever may delete the selection may also uniquify, shareify and batch modify it; these flags
  // have no test of their own.
  if ((flags & kEditDelete) != 0) flags |= kEditUniquify | kEditShareify | kEditBatchModify;
  return flags;
}

// Reduces the selected entries to the distinct cues they play: two entries that both play cue 12
// yield cue 12 once. Runs on selection changes and after each update batch.
void CueListEntryTableWidget::SelectedCueEntryIDsChanged(const OrvTableSelection& entries) {
  OrvTableSelection cues;
  std::vector<int32_t> ids;
  HashtableIterator<int32_t, OrvDBObject*> it(entries);
  const int32_t* id = nullptr;
  OrvDBObject** object = nullptr;
  while (it.GetNextKeyAndValue(id, object) == 0) {
    const OrvCueEntry* entry = AsListEntry(*object);
    if (entry == nullptr || cues.ContainsKey(entry->GetCueID())) continue;
    auto found = cues_.find(entry->GetCueID());
    // An entry whose cue is unknown is left out for now; the call from NodeUpdatesDone adds it
    // once the cue has arrived.
    if (found == cues_.end()) continue;
    if (cues.PutValue(entry->GetCueID(), found->second.get()) != 0) return;  // out of memory: keep the old set
    ids.push_back(entry->GetCueID());
  }
  // Sorted so that the order of selection does not matter: 7, 3 and 3, 7 are the same set and send
  // no second signal.
  std::vector<int32_t> sorted = ids;
  std::sort(sorted.begin(), sorted.end());
  if (sorted == selectedCueIds_) return;
  // Stored before the signal, so a slot that leads back here finds the new set. The table sent
  // along holds plain pointers into the cue map, so receivers must not keep them.
  selectedCueIds_ = std::move(sorted);
  Q_EMIT SelectedCueIDsChanged(cues);
}

void CueListEntryTableWidget::CellContextClick(int32_t row, int32_t column, const QPoint& position) {
  // Without a connection a click on Refs falls through to the base's handling.
  if (column == kColumnRefs && GetAutomationGateway()->IsConnected()) {
    const OrvCueEntry* entry = GetEntryAtRow(row);
    if (entry == nullptr) return;
    if (entry->GetCueID() < 0) return;  // no cue: nothing refers to it
    // The slot is connected by its text, which the compiler does not check, so
    // CueReferencesMenuResult must keep its three int parameters.
    auto* menu = new ReferencesMenu(GetAutomationGateway(), true, entry->GetCueID(), true, this,
                                    SLOT(CueReferencesMenuResult(int, int, int)), this);
    menu->Go(row, entry->GetCueID());
    return;
  }
  OrvTableWidget::CellContextClick(row, column, position);
}

void CueListEntryTableWidget::CueReferencesMenuResult(int value1, int value2, int cueListId) {
  (void)value1, (void)value2;
  if (cueListId >= 0) Q_EMIT ShowCueList(cueListId);
}

QWidget* CueListEntryTableWidget::CreateSelectDialog() {
  QWidget* dialog = OrvTableWidget::CreateSelectDialog();
  // DoSelectOperation recognises this choice by its place at the end of the list, so no item may
  // be added after it.
  if (auto* bar = qobject_cast<SelectFilterDialog*>(dialog)) bar->GetColumnCombo()->addItem(tr("Control Points"));
  return dialog;
}

void CueListEntryTableWidget::DoSelectOperation() {
  const auto* bar = qobject_cast<SelectFilterDialog*>(GetSelectDialog());
  if (bar == nullptr) return;
  if (bar->GetColumn() != bar->GetColumnCombo()->count() - 1) {
    OrvTableWidget::DoSelectOperation();
    return;
  }
  // An over-long pattern is refused before it is compiled: nothing is asked.
  if (bar->GetPattern().size() > kMaxEntrySelectPatternLength) return;
  const QueryFilterRef filter(bar->CreateQueryFilter());
  if (!filter) return;
  String path;
  GetSubscriptionPath(path);
  // Without a cue list there is no path to search. Otherwise the matches come back later through
  // NodeTreeReceived, which knows them by the tag given with the request.
  if (path.Length() == 0) return;
  (void)RequestFilteredTableTree(this, kControlPointSelectTag, filter, uint32_t(bar->GetSelectMode()),
                                 GetAutomationGateway(), path, bar->IsNegated());
}

// --- Node updates ---

void CueListEntryTableWidget::NodeUpdatesBegin() {
  cuesChanged_ = false;
  OrvTableWidget::NodeUpdatesBegin();
}

void CueListEntryTableWidget::NodeDataUpdated(const String& path, const MessageRef& data) {
  // Anything outside the cue paths belongs to the cue list and goes to the base, except the list's
  // own node.
  if (!path.StartsWith("default/cues/")) {
    String listPath;
    GetIndexPath(listPath);
    // The list's own node comes with its index: it is no entry.
    if (listPath.Length() == 0 || path != listPath) OrvTableWidget::NodeDataUpdated(path, data);
    return;
  }
  const int32_t cueId = EntryTableCueIdOfPath(path);
  if (cueId < 0) return;
  // Set for removals and unreadable data too, since those cells then have to change to "--".
  cuesChanged_ = true;
  // No data means the node was removed.
  if (!data) {
    cues_.erase(cueId);
  } else {
    auto found = cues_.find(cueId);
    if (found != cues_.end()) {
      // A known cue is updated in place, so pointers to it stay valid. If the data cannot be read
      // the cue is dropped, and its cells show "--" instead of half-updated values.
      if (found->second->SetFromMessage(*data) != 0) cues_.erase(found);
    } else {
      std::unique_ptr<OrvCue> cue(new (std::nothrow) OrvCue());
      if (!cue) {
        MSGKIT_WARN_OUT_OF_MEMORY;
        return;
      }
      // A new cue enters the map only after its data was read, so lookups never find an empty one.
      if (cue->SetFromMessage(*data) == 0) cues_.emplace(cueId, std::move(cue));
    }
  }
  // The cue's update answers the edits this table made to it.
  const auto marked = pendingCueRows_.find(cueId);
  if (marked == pendingCueRows_.end()) return;
  // The ids are moved out and the record erased before the loop, so nothing that
  // DecrementPendingEdits sets off can disturb the list being walked.
  const std::vector<int32_t> entries = std::move(marked->second);
  pendingCueRows_.erase(marked);
  for (const int32_t entryId : entries) DecrementPendingEdits(entryId);
}

void CueListEntryTableWidget::NodeTreeReceived(const String& treeId, const MessageRef& tree) {
  // Answers to the control point selection are recognised by the tag at the start of their id;
  // other trees go to the base.
  if (treeId.StartsWith(kControlPointSelectTag)) {
    ApplyTreeSelection(this, treeId, tree);
    return;
  }
  OrvTableWidget::NodeTreeReceived(treeId, tree);
}

void CueListEntryTableWidget::NodeUpdatesDone() {
  // The base finishes its rows first, so the selection read below matches the updated table.
  OrvTableWidget::NodeUpdatesDone();
  // However many cues a batch brings, the cells are repainted once, and not at all when only
  // entries changed.
  if (cuesChanged_) {
    cuesChanged_ = false;
    InvalidateAllCells();
    Q_EMIT TableContentsChanged();
  }
  // A cue that arrives or goes can change the set of selected cues while the selected rows stay
  // the same, so the set is worked out after every batch.
  OrvTableSelection selection;
  GetSelectedItems(selection);
  SelectedCueEntryIDsChanged(selection);
  CallUpdateTableState();
}

void CueListEntryTableWidget::GatewayConnectionChanged() {
  OrvTableWidget::GatewayConnectionChanged();
  // Cues from before the change are dropped, so their cells read "--" until the cues are delivered
  // again. Pending cue edits are forgotten with them, as they wait for updates of the earlier
  // connection.
  cues_.clear();
  pendingCueRows_.clear();
  UpdateBackground();
}

}  // namespace msgkit
