// SubcueEntryTableCells.cpp — the subcue entry table's columns: texts, sizes, sorting, colours, edits and choices.
#include "windows/cues/SubcueEntryTableWidget.h"

#include "controlpoints/ControlPointAddress.h"
#include "db/OrvSubcueEntry.h"
#include "msgkit/util/CompareFunctions.h"
#include "msgkit/util/MiscUtilityFunctions.h"

#include <QApplication>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace msgkit {

namespace {

// Upper limit applied to typed wait times in SetCellFromText.
constexpr float kMaxWaitTimeSeconds = 999.0f;
// These are masks tested against the permission bits of a subcue's header: the first gates
// editing, the second decides the shading of its cells.
constexpr int32_t kSubcueEditablePermission = 2;  // bit value of "o_per"
constexpr int32_t kSubcueEnabledPermission = 4;

// Gives null for a null object or one of another type, so callers need a single test.
const OrvSubcueEntry* AsSubcueEntry(const OrvDBObject* object) { return dynamic_cast<const OrvSubcueEntry*>(object); }

/// The standard column the table's column stands for; -1 for its own ones.
int32_t StandardColumnOf(int32_t column) {
  switch (column) {
    case SubcueEntryTableWidget::kColumnId: return kTableColumnId;
    case SubcueEntryTableWidget::kColumnName: return kTableColumnName;
    case SubcueEntryTableWidget::kColumnComment: return kTableColumnComment;
    case SubcueEntryTableWidget::kColumnCreated: return kTableColumnCreated;
    case SubcueEntryTableWidget::kColumnModified: return kTableColumnModified;
    case SubcueEntryTableWidget::kColumnEnabled: return kTableColumnEnabled;
    case SubcueEntryTableWidget::kColumnLocked: return kTableColumnLocked;
    default: return -1;
  }
}

/// Columns that show the entry itself rather than the subcue it plays.
bool IsEntryColumn(int32_t column) {
  // SetCellText and GetCellBackgroundColor branch on this: entry columns go through the base table
  // and take the row colour, the rest concern the subcue's header.
  return column == SubcueEntryTableWidget::kColumnId || column == SubcueEntryTableWidget::kColumnWaitTime ||
         column == SubcueEntryTableWidget::kColumnEnabled || column == SubcueEntryTableWidget::kColumnLocked;
}

// One decimal and a trailing "s", as in "2.5s". strtof stops at the letter, so the text can be
// read back as a number by SetCellFromText and GetCellChoices.
QString WaitTimeText(float seconds) { return QString::asprintf("%.01fs", double(seconds)); }

QString EntryUtf8Text(const String& text) { return QString::fromUtf8(text.Cstr(), int(text.Length())); }

// Reduces a comparison result of any size to -1, 0 or 1.
int32_t EntryCompareSign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

int32_t CompareWaitTimes(float a, float b) { return a < b ? -1 : (a > b ? 1 : 0); }

}  // namespace

// Columns of this table's own get their title here. The standard ones are translated first, since
// the base class numbers its columns differently.
void SubcueEntryTableWidget::GetColumnTitle(QString& out, int32_t column) const {
  switch (column) {
    case kColumnType: out = tr("Type"); return;
    case kColumnWaitTime: out = tr("Wait Time"); return;
    case kColumnRefs: out = tr("Refs"); return;
    default: OrvTableWidget::GetColumnTitle(out, StandardColumnOf(column) >= 0 ? StandardColumnOf(column) : 7);
  }
}

bool SubcueEntryTableWidget::IsColumnVisibleByDefault(int32_t column) const {
  return column != kColumnCreated && column != kColumnModified;
}

// Gives a sample text for the width of the table's own columns; the standard columns are passed to
// the base class under its own numbering.
void SubcueEntryTableWidget::GetColumnSizingText(QString& out, int32_t column) const {
  switch (column) {
    case kColumnType: out = QStringLiteral("Misc. Mixer Settings"); return;
    case kColumnWaitTime: out = QStringLiteral("88.8"); return;
    case kColumnRefs: out = QStringLiteral("888"); return;
    default: OrvTableWidget::GetColumnSizingText(out, StandardColumnOf(column) >= 0 ? StandardColumnOf(column) : 7);
  }
}

Qt::Alignment SubcueEntryTableWidget::GetColumnAlignment(int32_t column) const {
  const bool right = column == kColumnId || column == kColumnWaitTime || column == kColumnRefs;
  return (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
}

// The narrow columns follow their contents and the two time columns can be dragged by the user,
// while the remaining columns share the width that is left.
QHeaderView::ResizeMode SubcueEntryTableWidget::GetColumnResizeMode(int32_t column) const {
  switch (column) {
    case kColumnWaitTime:
    case kColumnRefs:
    case kColumnEnabled:
    case kColumnLocked: return QHeaderView::ResizeToContents;
    case kColumnCreated:
    case kColumnModified: return QHeaderView::Interactive;
    default: return QHeaderView::Stretch;
  }
}

// Works in two stages. The first switch answers from the entry alone, so those cells are filled
// even when the subcue is unknown; everything after it needs the subcue's header and shows "--"
// without one.
void SubcueEntryTableWidget::GetCellText(QString& out, int32_t column, int32_t id, const OrvDBObject* object) const {
  out.clear();
  const OrvSubcueEntry* entry = AsSubcueEntry(object);
  if (entry == nullptr) return;
  switch (column) {
    case kColumnId:
      out = entry->GetSubcueID() < 0 ? QStringLiteral("--") : QString::asprintf("%li", long(entry->GetSubcueID()));
      return;
    case kColumnWaitTime: out = WaitTimeText(entry->GetWaitTimeSeconds()); return;
    case kColumnEnabled:
    case kColumnLocked: OrvTableWidget::GetCellText(out, StandardColumnOf(column), id, object); return;
    default: break;
  }
  const OrvSubcueHeader* header = SubcueOfEntry(entry);
  if (header == nullptr) {
    out = QStringLiteral("--");
    return;
  }
  switch (column) {
    case kColumnType: out = EntryUtf8Text(header->GetTypeText()); return;
    case kColumnRefs: out = QString::number(header->GetUseCount()); return;
    case kColumnCreated:
    case kColumnModified: {
      const uint64_t micros = column == kColumnCreated ? header->GetCreationTime() : header->GetModificationTime();
      // A time of 0 leaves the cell blank, because the text was cleared at the start.
      if (micros != 0) out = EntryUtf8Text(FormatTimeString(micros, kTimeTypeLocal));
      return;
    }
    // The base class is handed the subcue's id and header in place of the entry's, so a column
    // such as the name shows the subcue's own text.
    default: OrvTableWidget::GetCellText(out, StandardColumnOf(column), entry->GetSubcueID(), header);
  }
}

bool SubcueEntryTableWidget::IsCellEditable(int32_t row, int32_t column) const {
  switch (column) {
    // While a double click is being handled, mouseDoubleClickEvent holds the depth above 0 and the
    // id cell reports itself as not editable. Otherwise it can be edited.
    case kColumnId: return doubleClickDepth_ == 0;
    case kColumnWaitTime:
    case kColumnEnabled:
    case kColumnLocked: return true;
    case kColumnName:
    case kColumnType:
    case kColumnComment: {
      const auto* entry = AsSubcueEntry(FindRowItem(GetRowID(row)));
      const OrvSubcueHeader* header = SubcueOfEntry(entry);
      // Both the header's own bit and the user's privilege for this subcue are needed. The entry
      // is not null once a header was found, since SubcueOfEntry returns null for a null entry;
      // the order of the tests matters for that reason.
      return header != nullptr && (header->GetPermissionBits() & kSubcueEditablePermission) != 0 &&
             SubcuePermits(entry->GetSubcueID(), kEditSubcuesPrivilege);
    }
    default: return false;
  }
}

// Handles the columns stored in the entry itself. Name, type and comment belong to the subcue and
// are refused here with -1; EditSubcueHeader writes those.
int32_t SubcueEntryTableWidget::SetCellFromText(int32_t column, OrvDBObject& object, const QString& text) const {
  auto* entry = dynamic_cast<OrvSubcueEntry*>(&object);
  if (entry == nullptr) return -1;
  switch (column) {
    case kColumnId: {
      const QByteArray digits = text.trimmed().toUtf8();
      // Text that does not begin with a digit means no subcue. "12. Intro" gives 12, "--" and "-5"
      // give -1, and "99999999999" is held at INT32_MAX rather than being cut down to some other
      // id.
      const bool number = !digits.isEmpty() && digits[0] >= '0' && digits[0] <= '9';
      const long id = number ? strtol(digits.constData(), nullptr, 10) : -1;
      entry->SetSubcueID(id > INT32_MAX ? INT32_MAX : int32_t(id));
      return 0;
    }
    case kColumnWaitTime: {
      const QByteArray bytes = text.trimmed().toUtf8();
      char* end = nullptr;
      float seconds = strtof(bytes.constData(), &end);
      // strtof leaves end at the start when it finds no number. So "2.5s" stores 2.5, "abc" stores
      // 0, "-3" is raised to 0 by the next test and "5000" is lowered to 999.
      if (end == bytes.constData()) seconds = 0.0f;
      // NaN fails both tests and so stores 0, as a text without a number does.
      if (!(seconds >= 0.0f)) seconds = 0.0f;
      if (seconds > kMaxWaitTimeSeconds) seconds = kMaxWaitTimeSeconds;
      entry->SetWaitTimeSeconds(seconds);
      return 0;
    }
    case kColumnEnabled:
    case kColumnLocked: return OrvTableWidget::SetCellFromText(StandardColumnOf(column), object, text);
    default: return -1;
  }
}

// Routes an edit by what it changes: the entry through the base class, the subcue through
// EditSubcueHeader. For the remaining columns, such as Refs, the text is dropped.
void SubcueEntryTableWidget::SetCellText(int32_t row, int32_t column, const QString& text) {
  if (IsEntryColumn(column)) {
    OrvTableWidget::SetCellText(row, column, text);
    return;
  }
  if (column == kColumnName || column == kColumnType || column == kColumnComment) EditSubcueHeader(row, column, text);
}

// Sends a changed copy of the subcue's header to its node. The cached header is left alone, and
// the table shows the new text once NodeDataUpdated brings the change back.
void SubcueEntryTableWidget::EditSubcueHeader(int32_t row, int32_t column, const QString& text) {
  const int32_t entryId = GetRowID(row);
  const OrvSubcueEntry* entry = AsSubcueEntry(FindRowItem(entryId));
  const OrvSubcueHeader* header = SubcueOfEntry(entry);
  if (header == nullptr) return;
  OrvSubcueHeader copy;
  // The copy is made by saving the header to a message and reading that back. If either half
  // fails, nothing is sent.
  MessageRef archive = GetMessageFromPool();
  if (!archive || header->SaveToMessage(*archive) != 0 || copy.SetFromMessage(*archive) != 0) return;
  const String value(text.toUtf8().constData());
  if (column == kColumnName) {
    copy.SetName(value);
  } else if (column == kColumnType) {
    copy.SetTypeText(value);
  } else {
    copy.SetComment(value);
  }
  MessageRef message = GetMessageFromPool();
  if (!message || copy.SaveToMessage(*message) != 0) return;
  char path[48];
  snprintf(path, sizeof(path), "default/subcues/%li", long(entry->GetSubcueID()));
  // The entry's own node path: a subcue shared with other entries is copied for this one alone.
  String copyKey;
  GetObjectPath(copyKey, entryId);
  IAutomationUpdateGateway* gateway = GetAutomationGateway();
  gateway->BeginBatch(tr("Modify Subcue").toUtf8().constData());
  // The edit is counted as pending when the gateway accepts it; NodeDataUpdated counts it down
  // when data for the entry's subcue arrives.
  if (gateway->SetNodeData(String(path), message, 0, nullptr, copyKey.Cstr()) == 0) IncrementPendingEdits(entryId);
  (void)gateway->EndBatch();
}

// The choices made by FillSubcueChoices carry the subcue id as their text, whatever label they
// show. Picking "Intro (12)" in the name column therefore arrives here as "12" and must be stored
// as an id, not as a name.
void SubcueEntryTableWidget::ApplyCellText(int32_t id, int32_t row, int32_t column, const QString& text) {
  // A subcue chosen by name is the entry's new subcue id.
  if (column == kColumnName || column == kColumnType) column = kColumnId;
  OrvTableWidget::ApplyCellText(id, row, column, text);
}

// Serves two purposes. With no text it orders two entries for sorting; with a text it compares the
// first entry's header column to that text. Entry columns ignore the text and compare the two
// entries.
int32_t SubcueEntryTableWidget::CompareItems(int32_t id1, const OrvDBObject* object1, int32_t id2,
                                             const OrvDBObject* object2, int32_t column, const QString* text) const {
  const OrvSubcueEntry* a = AsSubcueEntry(object1);
  const OrvSubcueEntry* b = AsSubcueEntry(object2);
  if (a == nullptr || b == nullptr) return 0;
  switch (column) {
    case kColumnId: return a->GetSubcueID() < b->GetSubcueID() ? -1 : (a->GetSubcueID() > b->GetSubcueID() ? 1 : 0);
    case kColumnWaitTime: return CompareWaitTimes(a->GetWaitTimeSeconds(), b->GetWaitTimeSeconds());
    case kColumnEnabled:
    case kColumnLocked:
      return OrvTableWidget::CompareItems(id1, object1, id2, object2, StandardColumnOf(column), nullptr);
    default: break;
  }
  const OrvSubcueHeader* ha = SubcueOfEntry(a);
  const OrvSubcueHeader* hb = SubcueOfEntry(b);
  // Here the second object plays no part: the text is converted to the column's own type, a number
  // for Refs and a time for the two time columns, and compared to the first header.
  if (text != nullptr && ha != nullptr) {
    const String probe(text->toUtf8().constData());
    switch (column) {
      case kColumnName: return EntryCompareSign(ha->GetName().CompareIgnoreCase(probe));
      case kColumnType: return EntryCompareSign(ha->GetTypeText().CompareIgnoreCase(probe));
      case kColumnComment: return EntryCompareSign(ha->GetComment().CompareIgnoreCase(probe));
      case kColumnRefs: {
        const long count = atol(probe.Cstr());
        return ha->GetUseCount() < count ? -1 : (ha->GetUseCount() > count ? 1 : 0);
      }
      case kColumnCreated:
      case kColumnModified: {
        const uint64_t micros = column == kColumnCreated ? ha->GetCreationTime() : ha->GetModificationTime();
        const uint64_t parsed = ParseTimeString(probe, kTimeTypeLocal);
        return CompareUint64(&micros, &parsed, nullptr);
      }
      default: return 0;
    }
  }
  // Entries whose subcue is unknown sort first: a missing header against a present one gives 0 - 1
  // = -1, and two missing headers give 0.
  if (ha == nullptr || hb == nullptr) return int32_t(ha != nullptr) - int32_t(hb != nullptr);
  switch (column) {
    case kColumnName: return EntryCompareSign(ha->GetName().CompareIgnoreCase(hb->GetName()));
    case kColumnType: return EntryCompareSign(ha->GetTypeText().CompareIgnoreCase(hb->GetTypeText()));
    case kColumnComment: return EntryCompareSign(ha->GetComment().CompareIgnoreCase(hb->GetComment()));
    case kColumnRefs: {
      const uint64_t x = uint64_t(uint32_t(ha->GetUseCount())), y = uint64_t(uint32_t(hb->GetUseCount()));
      return CompareUint64(&x, &y, nullptr);
    }
    case kColumnCreated: {
      const uint64_t x = ha->GetCreationTime(), y = hb->GetCreationTime();
      return CompareUint64(&x, &y, nullptr);
    }
    case kColumnModified: {
      const uint64_t x = ha->GetModificationTime(), y = hb->GetModificationTime();
      return CompareUint64(&x, &y, nullptr);
    }
    default: return 0;
  }
}

// The base class picks a colour first and this refines it. Entry columns take the row colour that
// NodeUpdatesDone computed, if there is one; header columns are shaded by the subcue's permission
// bits and by whether the cell can be edited.
void SubcueEntryTableWidget::GetCellBackgroundColor(QColor& out, const QModelIndex& index, const OrvDBObject* object,
                                                    bool& handled) const {
  OrvTableWidget::GetCellBackgroundColor(out, index, object, handled);
  const int32_t column = index.column();
  if (IsEntryColumn(column)) {
    const QColor rowColor = GetRowColor(GetRowID(index.row()));
    if (rowColor.isValid()) out = rowColor;
    return;
  }
  handled = true;
  const OrvSubcueHeader* header = SubcueOfEntry(object);
  // With no header there is nothing to edit or shade, so the cell gets the disabled background.
  if (header == nullptr) {
    out = QApplication::palette().color(QPalette::Disabled, QPalette::Base);
    return;
  }
  out = ShadeCellColor(out, (header->GetPermissionBits() & kSubcueEnabledPermission) != 0,
                       CanEditCell(index.row(), column));
}

// Yields 22 texts: "0.0s", "0.1s", then half-second steps from "0.5s" (1 * 0.5) to "10.0s" (20 *
// 0.5).
std::vector<QString> SubcueEntryTableWidget::GetWaitTimeChoices() {
  std::vector<QString> out{WaitTimeText(0.0f), WaitTimeText(0.1f)};
  for (int32_t halves = 1; halves <= 20; ++halves) out.push_back(WaitTimeText(float(halves) * 0.5f));
  return out;
}

// Lists the subcues an entry could play instead of its current one. When the entry's subcue is
// known, the list is limited to subcues of a similar type; otherwise all known subcues are
// offered. The current index stays -1 if the entry's subcue is not in the list.
int32_t SubcueEntryTableWidget::FillSubcueChoices(const OrvDBObject* object, int32_t column,
                                                  std::vector<std::pair<String, QString>>& choices,
                                                  int32_t& current) const {
  const OrvSubcueEntry* entry = AsSubcueEntry(object);
  if (entry == nullptr) return -1;
  choices.clear();
  current = -1;
  const OrvSubcueHeader* own = SubcueOfEntry(entry);
  String filter;
  if (own != nullptr) {
    filter = own->GetTypeText();
    // The part in brackets is ignored for matching. A type of "Reverb (Hall)" becomes the filter
    // "Reverb", which also lets "Reverb (Plate)" through.
    const int32_t bracket = filter.IndexOfChar('(');
    if (bracket >= 0) filter = filter.GetRange(0, uint32_t(bracket));
    filter = filter.TrimmedCopy();
  }
  std::vector<std::pair<int32_t, const OrvSubcueHeader*>> offered;
  for (const auto& [id, header] : subcues_) {
    // Compares just the first filter.Length() characters, so the filter acts as a case-sensitive
    // prefix.
    if (own != nullptr && strncmp(header->GetTypeText().Cstr(), filter.Cstr(), filter.Length()) != 0) continue;
    offered.emplace_back(id, header.get());
  }
  if (column == kColumnId) {
    std::sort(offered.begin(), offered.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  } else {
    // Sorted by name, with the id deciding between equal names so that their order is fixed.
    std::sort(offered.begin(), offered.end(), [](const auto& x, const auto& y) {
      const int c = strcmp(x.second->GetName().Cstr(), y.second->GetName().Cstr());
      return c != 0 ? c < 0 : x.first < y.first;
    });
  }
  for (const auto& [id, header] : offered) {
    QString name = EntryUtf8Text(header->GetName());
    // Qt takes a single "&" in a menu text as a shortcut mark; doubled, it is shown as the
    // character itself.
    name.replace(QLatin1Char('&'), QStringLiteral("&&"));
    const QString label = column == kColumnId ? QStringLiteral("%1. %2").arg(id).arg(name)
                                              : QStringLiteral("%1 (%2)").arg(name).arg(id);
    if (id == entry->GetSubcueID()) current = int32_t(choices.size());
    // The first part is the value applied when the choice is picked, the second is what the user
    // sees. The value is the id in both columns, as ApplyCellText expects.
    choices.emplace_back(String(QString::number(id).toUtf8().constData()), label);
  }
  return 0;
}

// The first selected object alone decides which choices are offered and which one is marked as
// current, even when several are selected.
int32_t SubcueEntryTableWidget::GetCellChoices(const OrvTableSelection& objects, int32_t column,
                                               std::vector<std::pair<String, QString>>& choices, int32_t& current,
                                               const QPoint& position) const {
  const OrvDBObject* const* first = objects.GetFirstValue();
  if (first == nullptr || *first == nullptr) return -1;
  switch (column) {
    case kColumnId:
    case kColumnName: return FillSubcueChoices(*first, column, choices, current);
    case kColumnWaitTime: {
      const OrvSubcueEntry* entry = AsSubcueEntry(*first);
      if (entry == nullptr) return -1;
      choices.clear();
      current = -1;
      const std::vector<QString> times = GetWaitTimeChoices();
      for (size_t i = 0; i < times.size(); ++i) {
        const float seconds = strtof(times[i].toUtf8().constData(), nullptr);
        // Compared with a tolerance because the stored value and the parsed text may differ
        // slightly as floats. A wait of 0.1 marks index 1, while 0.3 matches no choice and leaves
        // -1.
        if (std::fabs(seconds - entry->GetWaitTimeSeconds()) < 1e-4f) current = int32_t(i);
        choices.emplace_back(String(times[i].toUtf8().constData()), times[i]);
      }
      return 0;
    }
    case kColumnEnabled:
    case kColumnLocked:
      return OrvTableWidget::GetCellChoices(objects, StandardColumnOf(column), choices, current, position);
    default: return -1;
  }
}

}  // namespace msgkit
