// SelectFilterDialog.cpp — the select bar, the local row selection it drives, and selections answered by the server.
#include "widgets/SelectFilterDialog.h"

#include "db/OrvDBObject.h"
#include "msgkit/util/AllocationFailure.h"
#include "widgets/OrvComboBox.h"
#include "widgets/OrvLineEdit.h"
#include "widgets/OrvTableCellText.h"
#include "widgets/OrvTableWidget.h"

#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace msgkit {
namespace {

// atol of the pattern: the number it starts with, 0 when none.
int32_t LeadingNumberOf(const QString& pattern) {
  // The temporary byte array lives until the end of the full expression, so the pointer stays
  // valid during the call.
  return int32_t(std::strtol(pattern.toUtf8().constData(), nullptr, 10));
}

}  // namespace

// The order of the combo items carries meaning: the getters below turn the indexes straight into
// select mode, column, negation and match mode. Reordering the texts without changing the getters
// and enums would change what the bar does.
SelectFilterDialog::SelectFilterDialog(OrvTableWidget* table) : OrvTableSentenceDialog(table) {
  const QString kind = table->GetKindTitle();
  setWindowTitle(tr("Select %1 In Table").arg(kind));
  selectMode_ = new OrvComboBox(this);
  selectMode_->addItems({tr("Select Only"), tr("Select More"), tr("Deselect")});
  column_ = new OrvComboBox(this);
  // Columns are added in table order, so the combo index is the table's column number.
  for (int32_t c = 0; c < table->GetNumColumns(); ++c) {
    QString title;
    table->GetColumnTitle(title, c);
    column_->addItem(title);
  }
  negation_ = new OrvComboBox(this);
  negation_->addItems({tr("is"), tr("is not")});
  matchMode_ = new OrvComboBox(this);
  for (int32_t m = 0; m < kNumTableMatchModes; ++m) matchMode_->addItem(GetTableMatchModeText(m));
  pattern_ = new OrvLineEdit(this);

  QHBoxLayout* row = GetRowLayout();
  row->addWidget(selectMode_);
  row->addWidget(new QLabel(kind + QLatin1Char(' ') + tr("where"), this));
  row->addWidget(column_);
  row->addWidget(negation_);
  row->addWidget(matchMode_);
  row->addWidget(pattern_, 1);
  AddDoItButton();
}

TableSelectMode SelectFilterDialog::GetSelectMode() const {
  const int index = selectMode_->currentIndex();
  // Any index other than 1 or 2, including -1 for no choice, counts as Select Only.
  return index == 1 ? TableSelectMode::kSelectMore
                    : (index == 2 ? TableSelectMode::kDeselect : TableSelectMode::kSelectOnly);
}

int32_t SelectFilterDialog::GetColumn() const { return column_->currentIndex(); }

bool SelectFilterDialog::IsNegated() const { return negation_->currentIndex() == 1; }

int32_t SelectFilterDialog::GetMatchMode() const { return matchMode_->currentIndex(); }

QString SelectFilterDialog::GetPattern() const { return pattern_->text().trimmed(); }

ControlPointQueryFilterRef SelectFilterDialog::CreateQueryFilter() const {
  // Modes not listed below keep comparison 0.
  int32_t comparison = 0;
  switch (TableMatchMode(GetMatchMode())) {
    case TableMatchMode::kEqualTo: comparison = 1; break;
    case TableMatchMode::kStartingWith: comparison = 2; break;
    case TableMatchMode::kEndingWith: comparison = 3; break;
    default: break;
  }
  // Takes the text as typed; unlike GetPattern(), it does not trim blanks before parsing.
  return ParseControlPointQueryFilter(String(pattern_->text().toUtf8().constData()), comparison);
}

bool TableRowMatchesFilter(const OrvTableWidget& table, int32_t mode, int32_t number, const OrvDBObject* probe,
                           int32_t id, const OrvDBObject* object, int32_t column, const QString* text) {
  switch (TableMatchMode(mode)) {
    case TableMatchMode::kEqualTo:
    case TableMatchMode::kLessThan:
    case TableMatchMode::kGreaterThan: {
      // The row's item comes first in the comparison, so a negative order means that it sorts
      // before the typed value, as Less Than needs.
      const int32_t order = table.CompareItems(id, object, number, probe, column, text);
      if (mode == int32_t(TableMatchMode::kEqualTo)) return order == 0;
      return mode == int32_t(TableMatchMode::kLessThan) ? order < 0 : order > 0;
    }
    case TableMatchMode::kContaining:
    case TableMatchMode::kStartingWith:
    case TableMatchMode::kEndingWith:
    case TableMatchMode::kMatching: {
      // A parsed pattern is compared in the cell's own words ("dis" reads "Disabled").
      QString pattern;
      if (text != nullptr) {
        pattern = *text;
      } else {
        table.GetCellText(pattern, column, number, probe);
      }
      QString cell;
      table.GetCellText(cell, column, id, object);
      return CellTextMatches(mode, cell, pattern);
    }
  }
  // A mode outside the listed ones matches no row, so a negated condition then holds for every row
  // tested.
  return false;
}

void RunTableSelectOperation(OrvTableWidget& table, const SelectFilterDialog& dialog) {
  const TableSelectMode selectMode = dialog.GetSelectMode();
  OrvTableSelection ids;
  // Select More and Deselect edit a copy of the current selection, while Select Only starts from
  // an empty one. The table itself is changed once, after all columns are done.
  if (selectMode != TableSelectMode::kSelectOnly) table.GetSelectedItems(ids);
  const bool adding = selectMode != TableSelectMode::kDeselect;
  const bool wanted = !dialog.IsNegated();
  const int32_t mode = dialog.GetMatchMode();
  const QString pattern = dialog.GetPattern();
  const int32_t number = LeadingNumberOf(pattern);

  int32_t firstColumn = dialog.GetColumn();
  int32_t endColumn = firstColumn + 1;
  // Without a chosen column the condition is tried on every column, and one fulfilled column is
  // enough. With "is not", a row therefore qualifies as soon as one of its columns does not match.
  if (firstColumn < 0) {
    firstColumn = 0;
    endColumn = table.GetNumColumns();
  }
  for (int32_t column = firstColumn; column < endColumn; ++column) {
    // Each column gets a fresh probe, owned here, so text parsed for one column cannot affect the
    // comparison in the next.
    const std::unique_ptr<OrvDBObject> probe(table.CreateObject());
    if (!probe) continue;
    // When the pattern does not parse for this column, the raw text is handed to the comparison
    // instead of the probe's content.
    const bool parsed = table.SetCellFromText(column, *probe, pattern) == 0;
    for (int32_t row = table.GetNumRows(); row >= 0; --row) {
      const int32_t id = table.GetRowID(row);
      // Skips rows with nothing to change: ids already in the set when adding, ids not in it when
      // deselecting. It also spares a row settled by an earlier column another test.
      if (ids.ContainsKey(id) == adding) continue;
      OrvDBObject* object = table.FindRowItem(id);
      if (object == nullptr) continue;
      // The result is compared with the wanted one, which covers both "is" and "is not": for "is
      // not", wanted is false and a matching row is skipped.
      if (table.MatchesFilter(mode, number, probe.get(), id, object, column, parsed ? nullptr : &pattern) != wanted) {
        continue;
      }
      if (adding) {
        // Returning here leaves the table's selection as it was, since SelectIds() has not run
        // yet.
        if (ids.PutValue(id, object) != 0) return;  // out of memory, logged
      } else {
        (void)ids.RemoveEntry(id);
      }
    }
  }
  (void)table.SelectIds(ids, true);
  if (ids.IsEmpty()) return;
  // Both bounds start outside the valid rows, so the first selected row found replaces them. If
  // highest is still -1 afterwards, none of the ids has a row and there is nothing to scroll to.
  int32_t lowest = table.GetNumRows();
  int32_t highest = -1;
  for (const auto* entry = ids.GetFirstEntry(); entry != nullptr; entry = entry->GetNextEntry()) {
    const int32_t row = table.GetRowOfId(entry->GetKey());
    if (row < 0) continue;
    lowest = std::min(lowest, row);
    highest = std::max(highest, row);
  }
  if (highest < 0) return;
  // The lowest row number is scrolled to last, so the top of the selection is what stays in view
  // when both ends do not fit.
  table.scrollTo(table.GetModel()->index(highest, 0));
  table.scrollTo(table.GetModel()->index(lowest, 0));
}

int32_t RequestFilteredTableTree(OrvTableWidget* table, const char* name, const QueryFilterRef& filter, uint32_t mode,
                                 IAutomationUpdateGateway* gateway, const String& path, bool negate) {
  if (!filter) return -1;
  ConstQueryFilterRef used(filter);
  if (negate) {
    // A NAND over a single child is its negation, so the given filter is wrapped and not altered.
    used = ConstQueryFilterRef(NewObject<NandNotQueryFilter>(ConstQueryFilterRef(filter)));
    if (!used) return -1;
  }
  Queue<String> paths;
  Queue<ConstQueryFilterRef> filters;
  if (paths.AppendItem(path) != 0 || filters.AppendItem(used) != 0) return -1;
  // The mode travels in the tree id, as in "name_1" for Select More, because ApplyTreeSelection()
  // reads it back from there when the reply arrives.
  const String treeId = String(name) + "_" + String(std::to_string(mode).c_str());
  return gateway->RequestNodeTree(paths, filters, treeId, 0, table);
}

void ApplyTreeSelection(OrvTableWidget* table, const String& treeId, const MessageRef& message) {
  const int32_t mode = ParseTreeSelectionMode(QString::fromUtf8(treeId.Cstr(), qsizetype(treeId.Length())));
  String path;
  table->GetSubscriptionPath(path);
  uint32_t baseLength = path.Length();
  while (baseLength > 0 && path.Cstr()[baseLength - 1] == '*') --baseLength;
  const QString base = QString::fromUtf8(path.Cstr(), qsizetype(baseLength));

  OrvTableSelection ids;
  if (mode != int32_t(TableSelectMode::kSelectOnly)) table->GetSelectedItems(ids);
  // A null reply acts like one without nodes: Select Only then ends with an empty selection, and
  // the other modes keep the current one.
  if (message) {
    MessageFieldIterator it(*message, kMessageTypeCode);
    for (const String* name = it.NextName(); name != nullptr; name = it.NextName()) {
      const int32_t id = ParseTreeSelectionNodeId(QString::fromUtf8(name->Cstr(), qsizetype(name->Length())), base);
      if (id < 0) continue;
      // Every mode but Deselect adds the node; Select Only replaces the selection just because its
      // set started empty.
      if (mode == int32_t(TableSelectMode::kDeselect)) {
        (void)ids.RemoveEntry(id);
      } else if (ids.PutValue(id, table->FindRowItem(id)) != 0) {
        return;  // out of memory, logged
      }
    }
  }
  (void)table->SelectIds(ids, true);
}

}  // namespace msgkit
