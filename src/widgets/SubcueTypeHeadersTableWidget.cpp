// SubcueTypeHeadersTableWidget.cpp — the table of the project's subcue types.
#include "widgets/SubcueTypeHeadersTableWidget.h"

#include "db/OrvSubcueTypeData.h"
#include "db/OrvSubcueTypeHeader.h"
#include "msgkit/util/OutOfMemory.h"
#include "qtsupport/OrvGUIFunctions.h"

#include <QMenu>
#include <QRegularExpression>

#include <cstring>
#include <new>
#include <set>

namespace msgkit {

namespace {

// Path of a placeholder id whose digits the server's last-generated-id token replaces.
constexpr const char* kPlaceholderTypeId = "666";
// The token refers to the id generated last in this folder, so it has to be the folder that
// GetSubscriptionPath lists and new headers go into.
constexpr const char* kTypesFolder = "default/stypes";

// Translates this table's column numbers to those OrvTableWidget uses. Category and display order
// have no standard counterpart and become kNumStandardTableColumns, like an unknown number, so
// GetCellText, SetCellFromText and CompareItems deal with those two before they call the base.
int32_t SubcueTypeStandardColumn(int32_t column) {
  switch (column) {
    case SubcueTypeHeadersTableWidget::kId: return kTableColumnId;
    case SubcueTypeHeadersTableWidget::kName: return kTableColumnName;
    case SubcueTypeHeadersTableWidget::kComment: return kTableColumnComment;
    case SubcueTypeHeadersTableWidget::kCreated: return kTableColumnCreated;
    case SubcueTypeHeadersTableWidget::kModified: return kTableColumnModified;
    case SubcueTypeHeadersTableWidget::kEnabled: return kTableColumnEnabled;
    case SubcueTypeHeadersTableWidget::kLocked: return kTableColumnLocked;
    default: return kNumStandardTableColumns;
  }
}

// The leading decimal number of a text ("+1.5x" is 1.5), 0 when there is none. Parsed
// by Qt, not strtod, so the process locale's decimal mark plays no part.
float LeadingDisplayOrder(const QString& text) {
  // Compiled once, anchored at the start. " -2.5 dB" gives -2.5, ".5" takes the second
  // alternative, "1e3" gives 1 because exponents are not matched, and "x7" gives 0.
  static const QRegularExpression number(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)"));
  const QRegularExpressionMatch match = number.match(text);
  return match.hasMatch() ? match.captured(0).trimmed().toFloat() : 0.0f;
}

}  // namespace

SubcueTypeHeadersTableWidget::SubcueTypeHeadersTableWidget(IAutomationUpdateGateway* automationGateway,
                                                           IAutomationUpdateGateway* hostGateway, bool readOnly,
                                                           QWidget* parent)
    : OrvTableWidget(kNumColumns, tr("Subcue Type"), tr("Subcue Types"), true, automationGateway, hostGateway,
                     readOnly, parent, kId) {}

QMenu* SubcueTypeHeadersTableWidget::CreateContextMenu() {
  QMenu* menu = NewContextMenu();
  if (IsReadOnly()) return menu;
  AddMenuAction(menu, tr("&New Type"), this, &SubcueTypeHeadersTableWidget::NewItemRequested, QKeySequence(), 0);
  AddMenuAction(menu, tr("&Duplicate Type"), this, &OrvTableWidget::DuplicateItemRequested, QKeySequence(), 1);
  menu->addSeparator();
  AddMenuAction(menu, tr("&Delete Type"), this, &OrvTableWidget::DeleteItemRequested, QKeySequence(), 2);
  return menu;
}

// The base call creates the header first, because the data path then refers to the id generated
// last. No step returns early, so the batch is closed even when the data node cannot be made.
void SubcueTypeHeadersTableWidget::NewItemRequested() {
  IAutomationUpdateGateway* gateway = GetAutomationGateway();
  gateway->BeginBatch(tr("Create Subcue Type").toUtf8().constData());
  OrvTableWidget::NewItemRequested();
  String path;
  // The new id is not known here, so the path is built with 666, which must match
  // kPlaceholderTypeId, and those digits are then swapped for the token.
  GetObjectPath(path, 666);
  path = path + "/stdata";
  MessageRef data = GetMessageFromPool();
  // The tests run left to right, so a null message is not dereferenced. With no replacement the
  // path would still name the literal id 666, and the data would not belong to the new type.
  if (data && path.ReplaceOccurrences(kPlaceholderTypeId, MakeLastGeneratedIDToken(String(kTypesFolder))) > 0 &&
      OrvSubcueTypeData().SaveToMessage(*data) == 0) {
    (void)gateway->SetNodeData(path, data, 0, nullptr, nullptr);  // without it only the header exists
  }
  (void)gateway->EndBatch();
}

OrvDBObject* SubcueTypeHeadersTableWidget::CreateObject() const {
  OrvDBObject* object = new (std::nothrow) OrvSubcueTypeHeader();
  // The non-throwing new gives null when memory runs out; after the warning that null is returned,
  // so a caller has to expect it.
  if (object == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  return object;
}

void SubcueTypeHeadersTableWidget::GetColumnTitle(QString& out, int32_t column) const {
  switch (column) {
    case kCategory: out = tr("Category"); break;
    case kDisplayOrder: out = tr("Display Order"); break;
    default: OrvTableWidget::GetColumnTitle(out, SubcueTypeStandardColumn(column)); break;
  }
}

bool SubcueTypeHeadersTableWidget::IsColumnVisibleByDefault(int32_t column) const {
  return column != kCreated && column != kModified;
}

void SubcueTypeHeadersTableWidget::GetCellText(QString& out, int32_t column, int32_t id,
                                               const OrvDBObject* object) const {
  // A null object, or one of another class, leaves this null, and the category and display order
  // cells are then empty.
  const auto* header = dynamic_cast<const OrvSubcueTypeHeader*>(object);
  if (column == kCategory) {
    out = header != nullptr ? QString::fromUtf8(header->GetCategory().Cstr()) : QString();
  } else if (column == kDisplayOrder) {
    // Six significant digits hide the binary tail of a float: 1.1f, stored as about 1.10000002,
    // shows as 1.1, and 2.0 shows as 2.
    out = header != nullptr ? QString::asprintf("%g", double(header->GetDisplayOrder())) : QString();
  } else {
    OrvTableWidget::GetCellText(out, SubcueTypeStandardColumn(column), id, object);
  }
}

Qt::Alignment SubcueTypeHeadersTableWidget::GetColumnAlignment(int32_t column) const {
  if (column == kDisplayOrder) return Qt::AlignRight;
  return OrvTableWidget::GetColumnAlignment(SubcueTypeStandardColumn(column));
}

Qt::TextElideMode SubcueTypeHeadersTableWidget::GetColumnElideMode(int32_t column) const {
  if (column == kDisplayOrder) return Qt::ElideNone;
  return OrvTableWidget::GetColumnElideMode(SubcueTypeStandardColumn(column));
}

QHeaderView::ResizeMode SubcueTypeHeadersTableWidget::GetColumnResizeMode(int32_t column) const {
  if (column == kDisplayOrder) return QHeaderView::ResizeToContents;
  return GetStandardColumnResizeMode(SubcueTypeStandardColumn(column));
}

// Changes the object in place and returns 0, or -1 when a category or display order is meant for
// an object that is not a subcue type header. Display order text without a number is not refused:
// "abc" sets 0.
int32_t SubcueTypeHeadersTableWidget::SetCellFromText(int32_t column, OrvDBObject& object,
                                                      const QString& text) const {
  auto* header = dynamic_cast<OrvSubcueTypeHeader*>(&object);
  if (column == kCategory) {
    if (header == nullptr) return -1;
    header->SetCategory(String(text.toUtf8().constData()));
    return 0;
  }
  if (column == kDisplayOrder) {
    if (header == nullptr) return -1;
    header->SetDisplayOrder(LeadingDisplayOrder(text));
    return 0;
  }
  return OrvTableWidget::SetCellFromText(SubcueTypeStandardColumn(column), object, text);
}

void SubcueTypeHeadersTableWidget::GetColumnSizingText(QString& out, int32_t column) const {
  switch (column) {
    case kCategory: out = tr("My Category Name"); break;
    case kDisplayOrder: out = tr("88.88"); break;
    default: OrvTableWidget::GetColumnSizingText(out, SubcueTypeStandardColumn(column)); break;
  }
}

bool SubcueTypeHeadersTableWidget::IsCellEditable(int32_t row, int32_t column) const {
  (void)row;
  return column != kId && column != kCreated && column != kModified;
}

int32_t SubcueTypeHeadersTableWidget::CompareItems(int32_t id1, const OrvDBObject* object1, int32_t id2,
                                                   const OrvDBObject* object2, int32_t column,
                                                   const QString* text) const {
  const auto* a = dynamic_cast<const OrvSubcueTypeHeader*>(object1);
  const auto* b = dynamic_cast<const OrvSubcueTypeHeader*>(object2);
  if (column == kCategory) {
    if (a == nullptr || b == nullptr) return 0;
    // Byte order, so "Zoom" sorts before "audio". strcmp promises only the sign of its result,
    // which is why it is reduced to -1, 0 or 1.
    const int order = strcmp(a->GetCategory().Cstr(), b->GetCategory().Cstr());
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
  }
  if (column == kDisplayOrder) {
    if (a == nullptr || b == nullptr) return 0;
    // Compared rather than subtracted: 1.7 - 1.2 turned into an integer would be 0, and the two
    // rows would count as equal.
    return a->GetDisplayOrder() < b->GetDisplayOrder() ? -1 : (a->GetDisplayOrder() > b->GetDisplayOrder() ? 1 : 0);
  }
  return OrvTableWidget::CompareItems(id1, object1, id2, object2, SubcueTypeStandardColumn(column), text);
}

int32_t SubcueTypeHeadersTableWidget::GetCellChoices(const OrvTableSelection& objects, int32_t column,
                                                     std::vector<std::pair<String, QString>>& choices,
                                                     int32_t& current, const QPoint& position) const {
  // An empty selection gives a null pointer here, which is tested before the object behind it is
  // read. The first selected object alone decides which choice is current.
  const OrvDBObject* const* first = objects.GetFirstValue();
  const auto* pressed = first != nullptr ? dynamic_cast<const OrvSubcueTypeHeader*>(*first) : nullptr;
  if (column != kCategory || pressed == nullptr) {
    return OrvTableWidget::GetCellChoices(objects, SubcueTypeStandardColumn(column), choices, current, position);
  }
  // The set drops duplicates and sorts by bytes, the same order CompareItems gives the column. It
  // is filled from the table's rows, not just from the selection.
  std::set<std::string> categories;
  for (const int32_t id : GetRowIds()) {
    const auto* header = dynamic_cast<const OrvSubcueTypeHeader*>(FindRowItem(id));
    if (header != nullptr) categories.insert(header->GetCategory().Cstr());
  }
  choices.clear();
  current = -1;
  for (const std::string& category : categories) {
    // Read before the entry is added, so the size is the index it will get: with "A" and "B" in
    // use and "B" pressed, the size is 1 when "B" is reached. It stays -1 if no row has the
    // pressed category.
    if (category == pressed->GetCategory().Cstr()) current = int32_t(choices.size());
    // Qt menus take a single "&" as a shortcut mark, so "R&B" is labelled "R&&B" while the value
    // stays "R&B".
    choices.emplace_back(String(category.c_str()),
                         QString::fromStdString(category).replace(QLatin1Char('&'), QStringLiteral("&&")));
  }
  return 0;
}

}  // namespace msgkit
