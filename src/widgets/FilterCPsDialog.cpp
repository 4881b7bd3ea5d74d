// FilterCPsDialog.cpp — the batch-modify bar's states, its address patterns and the "Cuep" command.
#include "widgets/FilterCPsDialog.h"

#include "msgkit/util/StringTokenizer.h"
#include "widgets/OrvComboBox.h"
#include "widgets/OrvLineEdit.h"
#include "widgets/OrvTableWidget.h"

#include <QHBoxLayout>
#include <QLabel>

namespace msgkit {
namespace {

// Shared by all dialogs. While it is null, MakeCommand() sends the default format.
SMPTEFormatLookup g_smpteFormatLookup = nullptr;

QString BatchModifyOperationText(int32_t operation) {
  switch (BatchModifyOperation(operation)) {
    case BatchModifyOperation::kEnable: return FilterCPsDialog::tr("Enable");
    case BatchModifyOperation::kDisable: return FilterCPsDialog::tr("Disable");
    case BatchModifyOperation::kDelete: return FilterCPsDialog::tr("Delete");
    case BatchModifyOperation::kSet: return FilterCPsDialog::tr("Set");
    case BatchModifyOperation::kIncrease: return FilterCPsDialog::tr("Increase");
    case BatchModifyOperation::kDecrease: return FilterCPsDialog::tr("Decrease");
    case BatchModifyOperation::kMultiply: return FilterCPsDialog::tr("Multiply");
    case BatchModifyOperation::kDivide: return FilterCPsDialog::tr("Divide");
  }
  return QStringLiteral("???");
}

// A one-based index 0 reads as -1: such a pattern addresses nothing the user meant.
bool HasIndexBelowOne(const IndexedBlockAddressSet& pattern) {
  for (uint32_t i = 0; i < pattern.GetNumComponents(); ++i) {
    if (pattern.GetComponents()[i].ContainsIndex(-1)) return true;
  }
  return false;
}

}  // namespace

void SetSMPTEFormatLookup(SMPTEFormatLookup lookup) { g_smpteFormatLookup = lookup; }

FilterCPsDialog::FilterCPsDialog(const QString& kindTitle, QWidget* parent) : OrvTableSentenceDialog(parent) {
  setWindowTitle(tr("Batch Modify Control Points in Selected %1").arg(kindTitle));
  operation_ = new OrvComboBox(this);
  operation_->addItem(tr("<Unset>"));
  // Entries must be added in number order after "<Unset>", since GetOperation() just subtracts
  // one: "Set" is 3, sits at index 4 and reads back as 3.
  for (int32_t op = 0; op < kNumBatchModifyOperations; ++op) operation_->addItem(BatchModifyOperationText(op));
  match_ = new OrvComboBox(this);
  // The order matters: MakeCommand() sends index 1 as the negated match.
  match_->addItems({tr("match"), tr("don't match")});
  pattern_ = new OrvLineEdit(this);
  pattern_->setMinimumWidth(150);
  toBy_ = new QLabel(tr(" to "), this);
  value_ = new OrvLineEdit(this);
  value_->setMinimumWidth(100);

  QHBoxLayout* row = GetRowLayout();
  row->addWidget(operation_);
  row->addWidget(new QLabel(tr(" any control points that "), this));
  row->addWidget(match_);
  row->addWidget(pattern_, 1);
  row->addWidget(toBy_);
  row->addWidget(value_, 1);
  AddDoItButton();

  // QComboBox emits activated only when the user picks an entry, so code that sets the index
  // itself must call UpdateControlsState() afterwards.
  connect(operation_, &QComboBox::activated, this, &FilterCPsDialog::UpdateDoItButtonEnabled);
  connect(operation_, &QComboBox::activated, this, &FilterCPsDialog::UpdateControlsState);
  for (OrvLineEdit* edit : {pattern_, value_}) {
    connect(edit, &OrvLineEdit::TextUpdated, this, &FilterCPsDialog::UpdateControlsState);
    // textChanged comes with every keystroke, so it only refreshes the button; rewriting the
    // pattern there would change the text while it is being typed.
    connect(edit, &QLineEdit::textChanged, this, &FilterCPsDialog::UpdateDoItButtonEnabled);
  }
  connect(this, &OrvTableSentenceDialog::DoItClicked, this, &FilterCPsDialog::DoFilterCPs);
  // Sets the starting state: with "<Unset>" chosen, the value field and its label are hidden and
  // the button is disabled.
  UpdateControlsState();
}

int FilterCPsDialog::operationIndex() const { return operation_->currentIndex(); }

void FilterCPsDialog::ParseAddressPatternList(const String& text, Queue<IndexedBlockAddressSet>& out) {
  out.RemoveAllItems();
  StringTokenizer pieces(text.Cstr(), ";");
  for (const char* piece = pieces.GetNextToken(); piece != nullptr; piece = pieces.GetNextToken()) {
    IndexedBlockAddressSet pattern;
    if (pattern.SetFromString(String(piece), true) != 0) continue;
    Queue<IndexRangeSet>& components = pattern.GetComponents();
    // An empty component stands for "*". Components 5, *, * shrink to 5, while *, * keeps one "*",
    // so a pattern for everything survives. The count is tested first, so Tail() is not called on
    // an empty queue.
    while (components.GetNumItems() > 1 && components.Tail().IsEmpty()) {
      (void)components.RemoveItemAt(components.GetNumItems() - 1);
    }
    if (components.IsEmpty()) continue;
    // The patterns gathered so far stay in the list.
    if (out.AppendItem(pattern) != 0) return;  // out of memory, logged
  }
}

void FilterCPsDialog::JoinAddressPatterns(const Queue<IndexedBlockAddressSet>& patterns, String& out) {
  out = "";
  for (uint32_t i = 0; i < patterns.GetNumItems(); ++i) {
    if (i > 0) (void)out.AppendString("; ");
    (void)out.AppendString(patterns[i].ToString(true, true));
  }
}

Queue<IndexedBlockAddressSet> FilterCPsDialog::GetAddressPatterns() const {
  Queue<IndexedBlockAddressSet> patterns;
  ParseAddressPatternList(String(pattern_->text().toUtf8().constData()), patterns);
  return patterns;
}

// Parses the pattern text and writes it back in normal form, so pieces that could not be read
// disappear from the field and the user sees what will be sent.
void FilterCPsDialog::UpdateControlsState() {
  String normalized;
  JoinAddressPatterns(GetAddressPatterns(), normalized);
  const QString text = QString::fromUtf8(normalized.Cstr(), qsizetype(normalized.Length()));
  // QLineEdit::setText() moves the cursor to the end and clears the undo history, so text already
  // in normal form is left alone.
  if (text != pattern_->text()) pattern_->setText(text);
  const int32_t operation = GetOperation();
  // Relies on the enumeration's order: 0 to 2 take no value, 3 to 7 do, and -1 for "<Unset>" falls
  // below as well. A new operation without a value must not be numbered above kDelete.
  const bool takesValue = operation > int32_t(BatchModifyOperation::kDelete);
  if (takesValue) toBy_->setText(operation == int32_t(BatchModifyOperation::kSet) ? tr(" to ") : tr(" by "));
  toBy_->setVisible(takesValue);
  value_->setVisible(takesValue);
  UpdateDoItButtonEnabled();
}

void FilterCPsDialog::UpdateDoItButtonEnabled() {
  const int32_t operation = GetOperation();
  bool enabled = operation >= 0;
  // A value of only spaces counts as missing; whether the text suits the operation is not checked
  // here.
  if (enabled && operation > int32_t(BatchModifyOperation::kDelete)) enabled = !value_->text().trimmed().isEmpty();
  if (enabled) {
    const Queue<IndexedBlockAddressSet> patterns = GetAddressPatterns();
    bool usable = false;
    // One pattern free of index 0 is enough, and the search stops at it. An empty list leaves the
    // button disabled.
    for (uint32_t i = 0; i < patterns.GetNumItems() && !usable; ++i) usable = !HasIndexBelowOne(patterns[i]);
    enabled = usable;
  }
  GetDoItButton()->setEnabled(enabled);
}

// Adds its fields to the message behind `selection` and returns that same message, so each command
// needs a freshly made selection. After a failure the message may already hold some of the fields.
MessageRef FilterCPsDialog::MakeCommand(const MessageRef& selection) const {
  const int32_t operation = GetOperation();
  if (!selection || operation < 0) return MessageRef();
  const Queue<IndexedBlockAddressSet> patterns = GetAddressPatterns();
  for (uint32_t i = 0; i < patterns.GetNumItems(); ++i) {
    // Each pattern gets its own archive message, added under "ibases" in the order typed.
    MessageRef archive = ObtainMessageFromPool(0);
    if (!archive || patterns[i].SaveToMessage(*archive) != 0 || selection->AppendMessage("ibases", archive) != 0) {
      return MessageRef();
    }
  }
  int32_t smpte = g_smpteFormatLookup != nullptr ? g_smpteFormatLookup(this) : -1;
  // Covers both a missing lookup and one that answers -1 for a table outside any standard window.
  if (smpte < 0) smpte = kDefaultBatchModifySMPTEFormat;
  // All four fields are sent for every operation; "fcval" carries the field's text untrimmed, even
  // when the operation takes no value and the field is hidden.
  if (selection->AppendInt32("fcpop", operation) != 0 || selection->AppendBool("fcnot", match_->currentIndex() == 1) != 0 ||
      selection->AppendString("fcval", String(value_->text().toUtf8().constData())) != 0 ||
      selection->AppendInt32("fcsmpte", smpte) != 0) {
    return MessageRef();
  }
  return selection;
}

void RunTableFilterCPsOperation(OrvTableWidget& table, const FilterCPsDialog& dialog) {
  // Tested before the selection is gathered, so an unset bar costs no work.
  if (dialog.GetOperation() < 0) return;
  MessageRef selection;
  table.MakeSelectionMessage(selection, kBatchModifyCommandCode);
  // A selection left null by the table comes back as a null command, and nothing is sent.
  const MessageRef command = dialog.MakeCommand(selection);
  if (!command) return;
  (void)table.SendCommand(command, FilterCPsDialog::tr("Batch Modify Control Point Entries"));
}

}  // namespace msgkit
