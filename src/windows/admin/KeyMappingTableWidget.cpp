// KeyMappingTableWidget.cpp — key mapping columns, typed and chosen values, sorting and the reserved-combination warning.
#include "windows/admin/KeyMappingTableWidget.h"

#include "db/OrvKeyMapping.h"
#include "msgkit/util/OutOfMemory.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "windows/admin/KeyMappingTexts.h"
#include "windows/standard/WindowOwnKeys.h"

#include <QMenu>

#include <new>
#include <vector>

namespace msgkit {
namespace {

// Shows key mappings as table cells and turns typed or chosen text back into mapping fields.
// ToStandardColumn splits the columns in two: those with a standard counterpart go to
// OrvTableWidget under its own numbering, and the rest are handled here. GetCellText and
// SetCellFromText are the two directions of one conversion, so the text functions behind them must
// stay in step. Sorting, choice lists and the current choice reuse that cell text. The constant
// below is one past the last standard column, so it can't collide with a real one and serves as
// the "handled here" answer.
constexpr int32_t kKeyMappingNoStandardColumn = kNumStandardTableColumns;

// Gives null for a null object as well as for an object of another class, so callers need only one
// check.
const OrvKeyMapping* AsKeyMapping(const OrvDBObject* object) { return dynamic_cast<const OrvKeyMapping*>(object); }

// Copies the mapping's queue into the vector form that ClientIPsToText takes; the order is kept,
// and a mapping without addresses gives an empty vector.
std::vector<uint32_t> ClientAddressesOf(const OrvKeyMapping& mapping) {
  std::vector<uint32_t> out;
  const Queue<uint32_t>& addresses = mapping.GetClientAddresses();
  for (uint32_t i = 0; i < addresses.GetNumItems(); ++i) out.push_back(addresses[i]);
  return out;
}

// Reduces a 64-bit difference to -1, 0 or 1 before it becomes the 32-bit sort result. Returning
// the difference itself could lose its high bits and with them the sign.
int32_t SignOf(int64_t value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// Value and label are the same text, the value in UTF-8. Callers pass the text that GetCellText
// would show, which is what lets GetCellChoices find the current entry by comparing labels.
void AddChoice(std::vector<std::pair<String, QString>>& choices, const QString& label) {
  choices.emplace_back(String(label.toUtf8().constData()), label);
}

}  // namespace

KeyMappingTableWidget::KeyMappingTableWidget(IAutomationUpdateGateway* automationGateway,
                                             IAutomationUpdateGateway* hostGateway, bool readOnly, QWidget* parent)
    : OrvTableWidget(kNumColumns, tr("Mapping"), tr("Mappings"), false, automationGateway, hostGateway, readOnly, parent,
                     kColumnId) {
  // Pure red can't get brighter, so lighter(180) takes the excess out of the saturation and gives
  // a pale red of about 255, 204, 204. On a dark scheme darker(140) divides the brightness by 1.4,
  // to roughly 182, 146, 146.
  const QColor red = QColor(Qt::red).lighter(180);
  warningColor_ = IsDarkColorSchemeEnabled() != 0 ? red.darker(140) : red;
}

// Translates this table's column number to the base class's. A new column without a case here
// counts as a mapping column, so it then needs its own case in the title, text, edit and sizing
// switches.
int32_t KeyMappingTableWidget::ToStandardColumn(int32_t column) {
  switch (column) {
    case kColumnId: return kTableColumnId;
    case kColumnComment: return kTableColumnComment;
    case kColumnCreated: return kTableColumnCreated;
    case kColumnModified: return kTableColumnModified;
    case kColumnEnabled: return kTableColumnEnabled;
    case kColumnLocked: return kTableColumnLocked;
    default: return kKeyMappingNoStandardColumn;
  }
}

// The caller owns the returned object and must expect null when memory runs out. The client
// address list isn't touched here, and -1 is the target ID of a mapping that has no target yet.
OrvDBObject* KeyMappingTableWidget::CreateObject() const {
  auto* mapping = new (std::nothrow) OrvKeyMapping();
  if (mapping == nullptr) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return nullptr;
  }
  mapping->SetState(uint32_t(kKeyMappingControl));
  mapping->SetKey(0);
  mapping->SetAction(0);
  mapping->SetTargetType(0);
  mapping->SetTargetID(-1);
  return mapping;
}

QMenu* KeyMappingTableWidget::CreateContextMenu() {
  // A read-only table has no context menu at all, so callers must accept null.
  if (IsReadOnly()) return nullptr;
  QMenu* menu = NewContextMenu();
  AddMenuAction(menu, tr("&New Mapping"), this, &OrvTableWidget::NewItemRequested, QKeySequence(), 0);
  AddMenuAction(menu, tr("&Duplicate Mapping"), this, &OrvTableWidget::DuplicateItemRequested, QKeySequence(), 1);
  menu->addSeparator();
  AddMenuAction(menu, tr("&Delete Mapping"), this, &OrvTableWidget::DeleteItemRequested, QKeySequence(), 2);
  return menu;
}

void KeyMappingTableWidget::GetColumnTitle(QString& out, int32_t column) const {
  switch (column) {
    case kColumnModifiers: out = tr("Modifiers"); return;
    case kColumnKey: out = tr("Key"); return;
    case kColumnAction: out = tr("Action"); return;
    case kColumnTargetType: out = tr("Target Type"); return;
    case kColumnTargetId: out = tr("Target ID"); return;
    case kColumnClientIPs: out = tr("Client IPs"); return;
    default: OrvTableWidget::GetColumnTitle(out, ToStandardColumn(column));
  }
}

bool KeyMappingTableWidget::IsColumnVisibleByDefault(int32_t column) const {
  return column != kColumnCreated && column != kColumnModified;
}

// The output is cleared first, so a mapping column shows an empty cell when the object is null or
// not a mapping. Standard columns are passed on before that check, with the object as it came.
void KeyMappingTableWidget::GetCellText(QString& out, int32_t column, int32_t id, const OrvDBObject* object) const {
  out.clear();
  const OrvKeyMapping* mapping = AsKeyMapping(object);
  if (ToStandardColumn(column) != kKeyMappingNoStandardColumn) {
    OrvTableWidget::GetCellText(out, ToStandardColumn(column), id, object);
    return;
  }
  if (mapping == nullptr) return;
  switch (column) {
    case kColumnModifiers: out = ModifiersToText(int32_t(mapping->GetState())); return;
    case kColumnKey: out = KeyCodeToName(int32_t(mapping->GetKey())); return;
    case kColumnAction: out = ActionToText(int32_t(mapping->GetAction())); return;
    case kColumnTargetType: out = TargetTypeToText(int32_t(mapping->GetTargetType())); return;
    case kColumnTargetId: out = TargetIdToText(mapping->GetTargetID()); return;
    case kColumnClientIPs: out = ClientIPsToText(ClientAddressesOf(*mapping)); return;
    default: return;
  }
}

Qt::Alignment KeyMappingTableWidget::GetColumnAlignment(int32_t column) const {
  // Target IDs are numbers and line up on the right; this test must come before the general one,
  // which would put them on the left.
  if (column == kColumnTargetId) return Qt::AlignRight | Qt::AlignVCenter;
  if (ToStandardColumn(column) == kKeyMappingNoStandardColumn) return Qt::AlignLeft | Qt::AlignVCenter;
  return OrvTableWidget::GetColumnAlignment(ToStandardColumn(column));
}

QHeaderView::ResizeMode KeyMappingTableWidget::GetColumnResizeMode(int32_t column) const {
  if (column == kColumnAction || column == kColumnTargetType) return QHeaderView::ResizeToContents;
  if (ToStandardColumn(column) == kKeyMappingNoStandardColumn) return QHeaderView::Stretch;
  return GetStandardColumnResizeMode(ToStandardColumn(column));
}

// Returns 0 for a mapping column even if the text made no sense, because the parsers supply a
// value either way. -1 means that the object isn't a mapping or the column is unknown.
int32_t KeyMappingTableWidget::SetCellFromText(int32_t column, OrvDBObject& object, const QString& text) const {
  if (ToStandardColumn(column) != kKeyMappingNoStandardColumn) {
    return OrvTableWidget::SetCellFromText(ToStandardColumn(column), object, text);
  }
  auto* mapping = dynamic_cast<OrvKeyMapping*>(&object);
  if (mapping == nullptr) return -1;
  switch (column) {
    case kColumnModifiers: mapping->SetState(uint32_t(TextToModifiers(text))); return 0;
    case kColumnKey: mapping->SetKey(uint32_t(KeyNameToCode(text))); return 0;
    case kColumnAction: mapping->SetAction(uint32_t(TextToAction(text))); return 0;
    case kColumnTargetType: mapping->SetTargetType(uint32_t(TextToTargetType(text))); return 0;
    case kColumnTargetId: mapping->SetTargetID(TextToTargetId(text)); return 0;
    case kColumnClientIPs: {
      // The text is parsed into a local list first, then replaces the stored addresses as a whole;
      // nothing is merged with the earlier ones.
      std::vector<uint32_t> addresses;
      TextToClientIPs(text, addresses);
      Queue<uint32_t>& stored = mapping->GetClientAddresses();
      stored.RemoveAllItems();
      for (const uint32_t address : addresses) (void)stored.AppendItem(address);  // out of memory: skipped
      return 0;
    }
    default: return -1;
  }
}

void KeyMappingTableWidget::GetColumnSizingText(QString& out, int32_t column) const {
  switch (column) {
    case kColumnModifiers: out = tr("Control|Shift|Alt"); return;
    case kColumnKey: out = tr("Key Description"); return;
    case kColumnAction: out = tr("Update"); return;
    case kColumnTargetType: out = tr("Subcue"); return;
    case kColumnTargetId: out = QStringLiteral("8888"); return;
    case kColumnClientIPs: out = QStringLiteral("255.255.255.255"); return;
    default: OrvTableWidget::GetColumnSizingText(out, ToStandardColumn(column));
  }
}

// Mapping columns are editable whatever the row; for standard columns the base class decides.
bool KeyMappingTableWidget::IsCellEditable(int32_t row, int32_t column) const {
  if (ToStandardColumn(column) == kKeyMappingNoStandardColumn) return true;
  return OrvTableWidget::IsCellEditable(row, ToStandardColumn(column));
}

// Action, target type and target ID sort by number, so target 9 comes before 10, where text order
// would reverse them. The remaining mapping columns sort by the text shown. Objects that aren't
// mappings compare as equal.
int32_t KeyMappingTableWidget::CompareItems(int32_t id1, const OrvDBObject* object1, int32_t id2,
                                            const OrvDBObject* object2, int32_t column, const QString* text) const {
  if (ToStandardColumn(column) != kKeyMappingNoStandardColumn) {
    return OrvTableWidget::CompareItems(id1, object1, id2, object2, ToStandardColumn(column), text);
  }
  const OrvKeyMapping* a = AsKeyMapping(object1);
  const OrvKeyMapping* b = AsKeyMapping(object2);
  if (a == nullptr || b == nullptr) return 0;
  switch (column) {
    case kColumnAction: return SignOf(int64_t(a->GetAction()) - int64_t(b->GetAction()));
    case kColumnTargetType: return SignOf(int64_t(a->GetTargetType()) - int64_t(b->GetTargetType()));
    // Widening before subtracting matters: 2147483647 minus -1 is 2147483648, which overflows 32
    // bits but keeps its sign in 64.
    case kColumnTargetId: return SignOf(int64_t(a->GetTargetID()) - int64_t(b->GetTargetID()));
    default: {
      QString first, second;
      GetCellText(first, column, id1, object1);
      GetCellText(second, column, id2, object2);
      return SignOf(first.compare(second));
    }
  }
}

// Fills the list for a cell's drop-down and sets current to the index of the entry in use, or -1
// if there is none. The index counts from the start of choices, so entries already in the vector
// shift it.
int32_t KeyMappingTableWidget::GetCellChoices(const OrvTableSelection& objects, int32_t column,
                                              std::vector<std::pair<String, QString>>& choices, int32_t& current,
                                              const QPoint& position) const {
  if (ToStandardColumn(column) != kKeyMappingNoStandardColumn) {
    return OrvTableWidget::GetCellChoices(objects, ToStandardColumn(column), choices, current, position);
  }
  const OrvKeyMapping* first = nullptr;
  {
    // With several mappings selected, only the first one the iterator yields determines the
    // current entry. An empty selection leaves first null.
    HashtableIterator<int32_t, OrvDBObject*> it(objects);
    const int32_t* id = nullptr;
    OrvDBObject** object = nullptr;
    if (it.GetNextKeyAndValue(id, object) == 0) first = AsKeyMapping(*object);
  }
  current = -1;
  QString now;
  // The ID can be -1 because the mapping columns don't use it for their text.
  if (first != nullptr) GetCellText(now, column, -1, first);
  switch (column) {
    case kColumnModifiers: {
      // The four single modifiers and their six possible pairs. Combinations of three or more
      // aren't offered and have to be typed; a mapping that has one leaves current at -1.
      const int32_t sets[] = {kKeyMappingShift,
                              kKeyMappingControl,
                              kKeyMappingAlt,
                              kKeyMappingWindows,
                              kKeyMappingShift | kKeyMappingControl,
                              kKeyMappingShift | kKeyMappingAlt,
                              kKeyMappingShift | kKeyMappingWindows,
                              kKeyMappingControl | kKeyMappingAlt,
                              kKeyMappingAlt | kKeyMappingWindows,
                              kKeyMappingControl | kKeyMappingWindows};
      for (const int32_t set : sets) AddChoice(choices, ModifiersToText(set));
      break;
    }
    case kColumnKey:
      for (const auto& entry : GetKeyNameTable()) AddChoice(choices, entry.second);
      break;
    case kColumnAction:
      AddChoice(choices, ActionToText(0));
      AddChoice(choices, ActionToText(1));
      break;
    case kColumnTargetType:
      AddChoice(choices, TargetTypeToText(0));
      AddChoice(choices, TargetTypeToText(1));
      break;
    case kColumnClientIPs: {
      // The text for an empty address list comes first, so it can be chosen even if no row has it.
      // Then the distinct texts in use follow in row order: rows with A, A, B and no address give
      // three entries.
      AddChoice(choices, ClientIPsToText({}));
      for (const int32_t id : GetRowIds()) {
        const OrvKeyMapping* mapping = AsKeyMapping(FindRowItem(id));
        if (mapping == nullptr) continue;
        const QString text = ClientIPsToText(ClientAddressesOf(*mapping));
        const bool known = std::any_of(choices.begin(), choices.end(), [&](const auto& c) { return c.second == text; });
        if (!known) AddChoice(choices, text);
      }
      break;
    }
    default: return -1;  // Target ID: typed only
  }
  // Entries are matched by their text, and the first match wins.
  for (size_t i = 0; i < choices.size() && first != nullptr; ++i) {
    if (choices[i].second == now) {
      current = int32_t(i);
      break;
    }
  }
  return 0;
}

void KeyMappingTableWidget::GetCellBackgroundColor(QColor& out, const QModelIndex& index, const OrvDBObject* object,
                                                   bool& handled) const {
  // The base class goes first so that the warning colour replaces whatever it chose for the cell.
  OrvTableWidget::GetCellBackgroundColor(out, index, object, handled);
  const OrvKeyMapping* mapping = AsKeyMapping(object);
  if (mapping != nullptr && mapping->IsReservedKeyCombination()) out = warningColor_;
}

// Cells outside the Key and Modifiers columns get an empty tooltip, as do mappings whose key no
// window uses; the base class isn't asked.
void KeyMappingTableWidget::GetCellToolTip(QString& out, int32_t column, int32_t id, const OrvDBObject* object) const {
  (void)id;
  out.clear();
  const OrvKeyMapping* mapping = AsKeyMapping(object);
  if (mapping == nullptr || (column != kColumnKey && column != kColumnModifiers)) return;
  const QString uses = DescribeWindowOwnKeyUse(int32_t(mapping->GetKey()), mapping->GetState());
  if (uses.isEmpty()) return;
  QString key = KeyCodeToName(int32_t(mapping->GetKey()));
  const QString modifiers = ModifiersToText(int32_t(mapping->GetState()));
  // Without modifiers the key name stands alone, so the text never starts with a stray dash.
  if (!modifiers.isEmpty()) key = modifiers + QLatin1Char('-') + key;
  // Passing both texts in one arg call fills the two places in a single pass, so a percent sign in
  // the key name can't be taken for a placeholder.
  out = tr("%1 is also a key of the windows: it %2. This mapping takes it first, in every window.").arg(key, uses);
}

}  // namespace msgkit
