// SelectFilterDialog.h — a table's select bar ("Select Only <kind> where <column> is <mode> <pattern>") and the selections it drives.
#pragma once

#ifndef Q_MOC_RUN
#include "automation/ControlPointQueryFilter.h"
#include "automation/IAutomationUpdateGateway.h"
#include "msgkit/message/Message.h"
#include "msgkit/regex/QueryFilter.h"
#include "msgkit/util/String.h"
#endif
#include "widgets/OrvTableSentenceDialog.h"

#include <QString>

#include <cstdint>

namespace msgkit {

class OrvComboBox;
class OrvDBObject;
class OrvLineEdit;
class OrvTableWidget;

/// The select modes of the bar, by combo index.
enum class TableSelectMode : int32_t { kSelectOnly = 0, kSelectMore = 1, kDeselect = 2 };

/// Reads as a sentence: a select mode, "<kind title> where", a column of the table,
/// "is" or "is not", a match mode and a pattern; "Do it" asks the table to select. The
/// combos and the pattern are open to concrete tables that evaluate conditions on the
/// server. Owned by its table; GUI thread only.
class SelectFilterDialog : public OrvTableSentenceDialog {
  Q_OBJECT

 public:
  explicit SelectFilterDialog(OrvTableWidget* table);

  [[nodiscard]] OrvComboBox* GetSelectModeCombo() const { return selectMode_; }
  [[nodiscard]] OrvComboBox* GetColumnCombo() const { return column_; }
  [[nodiscard]] OrvComboBox* GetNegationCombo() const { return negation_; }
  [[nodiscard]] OrvComboBox* GetMatchModeCombo() const { return matchMode_; }
  [[nodiscard]] OrvLineEdit* GetPatternEdit() const { return pattern_; }
  [[nodiscard]] TableSelectMode GetSelectMode() const;
  /// The chosen column, or -1 for every column.
  [[nodiscard]] int32_t GetColumn() const;
  [[nodiscard]] bool IsNegated() const;
  [[nodiscard]] int32_t GetMatchMode() const;
  /// The pattern without leading and trailing blanks.
  [[nodiscard]] QString GetPattern() const;
  /// A filter matching nodes by the control points they use, from the pattern; Equal
  /// To, Starting With and Ending With compare exactly, at the start or at the end.
  /// Null when the pattern does not parse.
  [[nodiscard]] ControlPointQueryFilterRef CreateQueryFilter() const;

 private:
  OrvComboBox* selectMode_;
  OrvComboBox* column_;
  OrvComboBox* negation_;
  OrvComboBox* matchMode_;
  OrvLineEdit* pattern_;
};

/// The base table's select operation: evaluates the bar's condition on every row and
/// selects (and draws in bold) the result. Nothing without a bar.
void RunTableSelectOperation(OrvTableWidget& table, const SelectFilterDialog& dialog);
/// The base table's condition: Equal To, Less Than and Greater Than by the column's
/// order against what was typed (`number` for the ID column, `probe` set from the text
/// for others); the text modes on the cell texts, ignoring case. `text` is the typed
/// pattern when it did not parse into `probe`, else null.
[[nodiscard]] bool TableRowMatchesFilter(const OrvTableWidget& table, int32_t mode, int32_t number,
                                         const OrvDBObject* probe, int32_t id, const OrvDBObject* object,
                                         int32_t column, const QString* text);
/// Asks the server for the nodes under `path` that pass `filter` (negated when asked),
/// as tree "<name>_<mode>" to `table`; the request's status, -1 without a filter.
[[nodiscard]] int32_t RequestFilteredTableTree(OrvTableWidget* table, const char* name, const QueryFilterRef& filter,
                                               uint32_t mode, IAutomationUpdateGateway* gateway, const String& path,
                                               bool negate);
/// Selects the nodes of a tree reply by the mode in its id: replaces the selection (0),
/// adds to it (1) or removes from it (2).
void ApplyTreeSelection(OrvTableWidget* table, const String& treeId, const MessageRef& message);

}  // namespace msgkit
