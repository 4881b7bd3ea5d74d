// ChannelSetsTableWidget.cpp — the table of the project's index sets.
#include "widgets/ChannelSetsTableWidget.h"

#include "controlpoints/ControlPointAddress.h"
#include "db/OrvChannelSet.h"
#include "msgkit/util/OutOfMemory.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "util/IClipboardTarget.h"

#include <QMenu>

#include <new>

namespace msgkit {

namespace {

// The standard column a column type stands for; the table's own types map past the
// standard ones, where the base has no answer of its own.
int32_t ChannelSetStandardColumn(int32_t column) {
  // The index type and the two range columns have no case here. The methods below either answer
  // for them before asking the base, or pass on the past-the-end value from the default branch.
  switch (column) {
    case ChannelSetsTableWidget::kId: return kTableColumnId;
    case ChannelSetsTableWidget::kName: return kTableColumnName;
    case ChannelSetsTableWidget::kComment: return kTableColumnComment;
    case ChannelSetsTableWidget::kCreated: return kTableColumnCreated;
    case ChannelSetsTableWidget::kModified: return kTableColumnModified;
    case ChannelSetsTableWidget::kLocked: return kTableColumnLocked;
    default: return kNumStandardTableColumns;
  }
}

bool IsChannelSetRangeColumn(int32_t column) {
  return column == ChannelSetsTableWidget::kDefaultIndices || column == ChannelSetsTableWidget::kAllowedIndices;
}

// Every column other than kDefaultIndices yields the allowed indices, so callers check
// IsChannelSetRangeColumn first.
const IndexRangeSet& ChannelSetRanges(const OrvChannelSet& set, int32_t column) {
  return column == ChannelSetsTableWidget::kDefaultIndices ? set.GetDefaultIndices() : set.GetAllowedIndices();
}

// Compares component by component, and the first difference decides. For (-114, -84) against
// (-114, -53) the first components are equal and -84 is less than -53, so the result is -1.
int32_t CompareChannelSetTypes(const ControlPointAddress& a, const ControlPointAddress& b) {
  for (uint32_t i = 0; i < ControlPointAddress::kNumComponents; ++i) {
    if (a.GetComponent(i) != b.GetComponent(i)) return a.GetComponent(i) < b.GetComponent(i) ? -1 : 1;
  }
  return 0;
}

// All components count, so the type (-104) and the type (-104, -40) are different.
bool SameChannelSetType(const ControlPointAddress& a, const ControlPointAddress& b) {
  return CompareChannelSetTypes(a, b) == 0;
}

}  // namespace

ChannelSetsTableWidget::ChannelSetsTableWidget(IAutomationUpdateGateway* automationGateway,
                                               IAutomationUpdateGateway* hostGateway, bool readOnly, QWidget* parent)
    : OrvTableWidget(kNumColumns, tr("Index Set"), tr("Index Sets"), true, automationGateway, hostGateway, readOnly,
                     parent, kId) {}

// GetCellChoices builds its menu from this list in the same order and reports the current type as
// an index into it. Reordering the entries therefore reorders the menu. The list is a function
// static, so the returned reference stays valid between calls.
const std::vector<ControlPointAddress>& ChannelSetsTableWidget::GetIndexTypes() {
  static const std::vector<ControlPointAddress> types = {
      ControlPointAddress(-114),      ControlPointAddress(-113),      ControlPointAddress(-112),
      ControlPointAddress(-111),      ControlPointAddress(-110),      ControlPointAddress(-82),
      ControlPointAddress(-106),      ControlPointAddress(-104),      ControlPointAddress(-104, -40),
      ControlPointAddress(-104, -75), ControlPointAddress(-114, -84), ControlPointAddress(-113, -84),
      ControlPointAddress(-112, -84), ControlPointAddress(-114, -83), ControlPointAddress(-113, -83),
      ControlPointAddress(-112, -83), ControlPointAddress(-114, -53), ControlPointAddress(-113, -53),
      ControlPointAddress(-112, -53), ControlPointAddress(-109, -110), ControlPointAddress(-105),
      ControlPointAddress(-105, -77), ControlPointAddress(-111, -46), ControlPointAddress(-103),
  };
  return types;
}

QMenu* ChannelSetsTableWidget::CreateContextMenu() {
  QMenu* menu = NewContextMenu();
  // A read-only table gets the menu just as NewContextMenu made it, without the actions that
  // create, duplicate or delete sets.
  if (IsReadOnly()) return menu;
  AddMenuAction(menu, tr("&New Set"), this, &OrvTableWidget::NewItemRequested, QKeySequence(), 0);
  AddMenuAction(menu, tr("&Duplicate Set"), this, &OrvTableWidget::DuplicateItemRequested, QKeySequence(), 1);
  menu->addSeparator();
  AddMenuAction(menu, tr("&Delete Set"), this, &OrvTableWidget::DeleteItemRequested, QKeySequence(), 2);
  return menu;
}

OrvDBObject* ChannelSetsTableWidget::CreateObject() const {
  // The nothrow form turns a failed allocation into null instead of an exception, so a caller has
  // to be ready for a null result.
  OrvDBObject* object = new (std::nothrow) OrvChannelSet();
  if (object == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  return object;
}

void ChannelSetsTableWidget::GetColumnTitle(QString& out, int32_t column) const {
  switch (column) {
    case kIndexType: out = tr("Index Type"); break;
    case kDefaultIndices: out = tr("Default Indices"); break;
    case kAllowedIndices: out = tr("Allowed Indices"); break;
    default: OrvTableWidget::GetColumnTitle(out, ChannelSetStandardColumn(column)); break;
  }
}

bool ChannelSetsTableWidget::IsColumnVisibleByDefault(int32_t column) const {
  return column != kCreated && column != kModified;
}

void ChannelSetsTableWidget::GetCellText(QString& out, int32_t column, int32_t id, const OrvDBObject* object) const {
  // The cast gives null both for a missing object and for one of another class. This table's own
  // columns are then empty, while the standard columns still pass the object to the base.
  const auto* set = dynamic_cast<const OrvChannelSet*>(object);
  if (column == kIndexType) {
    out = set != nullptr ? QString::fromUtf8(set->GetIndexType().ToString(false).Cstr()) : QString();
  } else if (IsChannelSetRangeColumn(column)) {
    // CompareItems builds its text with the same two flags, so sorting follows what the cell
    // shows. Change them in both places together.
    out = set != nullptr ? QString::fromUtf8(ChannelSetRanges(*set, column).ToString(true, true).Cstr()) : QString();
  } else {
    OrvTableWidget::GetCellText(out, ChannelSetStandardColumn(column), id, object);
  }
}

Qt::Alignment ChannelSetsTableWidget::GetColumnAlignment(int32_t column) const {
  if (IsChannelSetRangeColumn(column)) return Qt::AlignRight;
  return OrvTableWidget::GetColumnAlignment(ChannelSetStandardColumn(column));
}

Qt::TextElideMode ChannelSetsTableWidget::GetColumnElideMode(int32_t column) const {
  return OrvTableWidget::GetColumnElideMode(ChannelSetStandardColumn(column));
}

QHeaderView::ResizeMode ChannelSetsTableWidget::GetColumnResizeMode(int32_t column) const {
  return GetStandardColumnResizeMode(ChannelSetStandardColumn(column));
}

int32_t ChannelSetsTableWidget::SetCellFromText(int32_t column, OrvDBObject& object, const QString& text) const {
  // `object` is a reference, so null here can mean nothing but an object of another class. The own
  // columns then ignore the edit and still return 0.
  auto* set = dynamic_cast<OrvChannelSet*>(&object);
  if (column == kIndexType) {
    if (set == nullptr) return 0;
    ControlPointAddress parsed;
    // A text that does not parse leaves `parsed` all zeros, which keeps the type.
    (void)parsed.SetFromString(String(text.trimmed().toUtf8().constData()), false);
    // Component 0 works as the test because every type in GetIndexTypes has a non-zero first
    // component.
    if (parsed.GetComponent(0) != 0) set->SetIndexType(parsed);
    return 0;
  }
  if (IsChannelSetRangeColumn(column)) {
    if (set == nullptr) return 0;
    // ChannelSetRanges returns a const reference, so the choice is repeated here with writable
    // getters. The text is then parsed straight into the set's own ranges.
    IndexRangeSet& ranges = column == kDefaultIndices ? set->GetDefaultIndices() : set->GetAllowedIndices();
    (void)ranges.SetFromString(String(text.toUtf8().constData()), true);
    return 0;
  }
  return OrvTableWidget::SetCellFromText(ChannelSetStandardColumn(column), object, text);
}

void ChannelSetsTableWidget::GetColumnSizingText(QString& out, int32_t column) const {
  // The own columns use fixed sample texts, so their sizing does not depend on which sets are in
  // the table.
  switch (column) {
    case kIndexType: out = QStringLiteral("Ambra EarlyReflections"); break;
    case kDefaultIndices:
    case kAllowedIndices: out = QStringLiteral("888-999"); break;
    default: OrvTableWidget::GetColumnSizingText(out, ChannelSetStandardColumn(column)); break;
  }
}

bool ChannelSetsTableWidget::IsCellEditable(int32_t row, int32_t column) const {
  (void)row;
  // The lock state, the index type and both range columns remain editable. The row plays no part
  // in the decision.
  return column != kId && column != kCreated && column != kModified;
}

int32_t ChannelSetsTableWidget::CompareItems(int32_t id1, const OrvDBObject* object1, int32_t id2,
                                             const OrvDBObject* object2, int32_t column, const QString* text) const {
  const auto* a = dynamic_cast<const OrvChannelSet*>(object1);
  const auto* b = dynamic_cast<const OrvChannelSet*>(object2);
  if (column == kIndexType) {
    // A missing object, or one of another class, compares as equal instead of being dereferenced.
    return a != nullptr && b != nullptr ? CompareChannelSetTypes(a->GetIndexType(), b->GetIndexType()) : 0;
  }
  if (IsChannelSetRangeColumn(column)) {
    if (a == nullptr || b == nullptr) return 0;
    // The order is that of the displayed text without regard to case, not of the numbers: a set
    // shown as "10" comes before one shown as "9".
    const int32_t order = ChannelSetRanges(*a, column).ToString(true, true).CompareIgnoreCase(
        ChannelSetRanges(*b, column).ToString(true, true));
    // Reduces the string comparison's result to -1, 0 or 1, the same values CompareChannelSetTypes
    // gives.
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
  }
  return OrvTableWidget::CompareItems(id1, object1, id2, object2, ChannelSetStandardColumn(column), text);
}

int32_t ChannelSetsTableWidget::GetCellChoices(const OrvTableSelection& objects, int32_t column,
                                               std::vector<std::pair<String, QString>>& choices, int32_t& current,
                                               const QPoint& position) const {
  // The first selected object alone decides which type is marked as current. `first` points to an
  // object pointer and is null when there is no first value. Such a selection goes to the base
  // like any standard column.
  const OrvDBObject* const* first = objects.GetFirstValue();
  const auto* set = first != nullptr ? dynamic_cast<const OrvChannelSet*>(*first) : nullptr;
  if (column != kIndexType || set == nullptr) {
    return OrvTableWidget::GetCellChoices(objects, ChannelSetStandardColumn(column), choices, current, position);
  }
  choices.clear();
  current = -1;
  const std::vector<ControlPointAddress>& types = GetIndexTypes();
  for (size_t i = 0; i < types.size(); ++i) {
    const String key = types[i].ToString(false);
    // Qt menus read a single "&" as the mark of a shortcut letter, so the label doubles it: "A &
    // B" becomes "A && B". The key keeps the plain text.
    choices.emplace_back(key, QString::fromUtf8(key.Cstr()).replace(QLatin1Char('&'), QStringLiteral("&&")));
    // The loop runs on after a match, since the remaining choices must still be added. A set of
    // type (-104, -40) gives 8, while plain (-104) gives 7.
    if (SameChannelSetType(types[i], set->GetIndexType())) current = int32_t(i);
  }
  return 0;
}

uint32_t ChannelSetsTableWidget::GetEditOperationFlags(uint32_t& selectedItems, uint32_t& markedItems) {
  // The base fills both counts, which pass through unchanged; the mask touches nothing but the
  // returned flags. The cast makes the complement work on an unsigned value of the same width as
  // those flags.
  return OrvTableWidget::GetEditOperationFlags(selectedItems, markedItems) & ~uint32_t(kEditEnable | kEditDisable);
}

}  // namespace msgkit
