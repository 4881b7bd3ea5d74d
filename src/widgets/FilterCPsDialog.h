// FilterCPsDialog.h — a table's batch-modify bar for the control-point entries of the selected objects, and its "Cuep" command.
#pragma once

#ifndef Q_MOC_RUN
#include "controlpoints/IndexedBlockAddressSet.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/String.h"
#endif
#include "widgets/OrvTableSentenceDialog.h"

#include <QString>

#include <cstdint>

class QLabel;

namespace msgkit {

class OrvComboBox;
class OrvLineEdit;
class OrvTableWidget;

/// What-code of the batch-modify command.
constexpr uint32_t kBatchModifyCommandCode = MakeTypeCode("Cuep");

/// The operations of the bar, as sent in "fcpop" (combo index = number + 1).
enum class BatchModifyOperation : int32_t {
  kEnable = 0,
  kDisable = 1,
  kDelete = 2,
  kSet = 3,
  kIncrease = 4,
  kDecrease = 5,
  kMultiply = 6,
  kDivide = 7,
};
constexpr int32_t kNumBatchModifyOperations = 8;

/// Finds the SMPTE display format of the standard window holding `widget`; -1 when it
/// is in none. Installed by the window layer.
using SMPTEFormatLookup = int32_t (*)(const QWidget* widget);
void SetSMPTEFormatLookup(SMPTEFormatLookup lookup);
/// The format sent when a table is in no standard window.
constexpr int32_t kDefaultBatchModifySMPTEFormat = 5;

/// "<operation> any control points that match <patterns> to <value>": address
/// patterns separated by ';' (one-based, "*" for any). "Do it" is enabled only for a
/// chosen operation, a value where the operation needs one, and at least one usable
/// pattern. Owned by its table; GUI thread only.
class FilterCPsDialog : public OrvTableSentenceDialog {
  Q_OBJECT

 public:
  FilterCPsDialog(const QString& kindTitle, QWidget* parent);

  [[nodiscard]] OrvComboBox* GetOperationCombo() const { return operation_; }
  [[nodiscard]] OrvComboBox* GetMatchCombo() const { return match_; }
  [[nodiscard]] OrvLineEdit* GetPatternEdit() const { return pattern_; }
  [[nodiscard]] OrvLineEdit* GetValueEdit() const { return value_; }
  [[nodiscard]] QLabel* GetToByLabel() const { return toBy_; }
  /// The chosen operation's number, -1 for "<Unset>".
  [[nodiscard]] int32_t GetOperation() const { return operationIndex() - 1; }
  [[nodiscard]] Queue<IndexedBlockAddressSet> GetAddressPatterns() const;

  /// The patterns of `text`: pieces between ';', each one pattern (one-based), trailing
  /// "*" components dropped while more than one is left; pieces that read as nothing are
  /// skipped.
  static void ParseAddressPatternList(const String& text, Queue<IndexedBlockAddressSet>& out);
  /// The patterns' one-based texts joined by "; ".
  static void JoinAddressPatterns(const Queue<IndexedBlockAddressSet>& patterns, String& out);

  /// The "Cuep" command for the paths in `selection` (a message of "!SnKy" paths):
  /// null when nothing is selected, no operation is chosen or a field cannot be added.
  [[nodiscard]] MessageRef MakeCommand(const MessageRef& selection) const;

 Q_SIGNALS:
  void DoFilterCPs();

 public Q_SLOTS:
  void UpdateControlsState();
  void UpdateDoItButtonEnabled();

 private:
  [[nodiscard]] int operationIndex() const;

  OrvComboBox* operation_;
  OrvComboBox* match_;
  OrvLineEdit* pattern_;
  QLabel* toBy_;
  OrvLineEdit* value_;
};

/// The base table's batch-modify operation: sends the bar's "Cuep" for the selected
/// objects in one undoable batch. Nothing without a bar, an operation or a selection.
void RunTableFilterCPsOperation(OrvTableWidget& table, const FilterCPsDialog& dialog);

}  // namespace msgkit
