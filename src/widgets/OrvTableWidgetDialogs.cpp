// OrvTableWidgetDialogs.cpp — the table's select and batch-modify bars: made on first use, shown from the Edit menu, run by "Do it".
#include "widgets/OrvTableWidget.h"

#include "qtsupport/OrvGUIFunctions.h"
#include "widgets/FilterCPsDialog.h"
#include "widgets/OrvLineEdit.h"
#include "widgets/SelectFilterDialog.h"

namespace msgkit {
namespace {

// Shows a bar with its pattern selected and focused, ready to type over.
void ShowSentenceDialog(QWidget* dialog, OrvLineEdit* pattern) {
  if (pattern != nullptr) pattern->selectAll();
  (void)ShowAndRaiseWindow(dialog);
  if (pattern != nullptr) pattern->setFocus();
}

}  // namespace

QWidget* OrvTableWidget::CreateSelectDialog() {
  auto* dialog = new SelectFilterDialog(this);
  dialog->PlaceUnder(this);
  return dialog;
}

QWidget* OrvTableWidget::CreateFilterCPsDialog() {
  auto* dialog = new FilterCPsDialog(GetKindTitle(), this);
  dialog->PlaceUnder(this);
  return dialog;
}

int32_t OrvTableWidget::Select() {
  if (!selectDialog_) {
    selectDialog_ = CreateSelectDialog();
    if (!selectDialog_) return -1;
    if (auto* bar = qobject_cast<OrvTableSentenceDialog*>(selectDialog_.data())) {
      connect(bar, &OrvTableSentenceDialog::DoItClicked, this, &OrvTableWidget::DoSelectOperation);
    }
  }
  const auto* bar = qobject_cast<SelectFilterDialog*>(selectDialog_.data());
  ShowSentenceDialog(selectDialog_, bar != nullptr ? bar->GetPatternEdit() : nullptr);
  return 0;
}

int32_t OrvTableWidget::FilterCPsItems() {
  if (!filterCPsDialog_) {
    filterCPsDialog_ = CreateFilterCPsDialog();
    if (!filterCPsDialog_) return -1;
    if (auto* bar = qobject_cast<FilterCPsDialog*>(filterCPsDialog_.data())) {
      connect(bar, &FilterCPsDialog::DoFilterCPs, this, &OrvTableWidget::DoFilterCPsOperation);
    }
  }
  const auto* bar = qobject_cast<FilterCPsDialog*>(filterCPsDialog_.data());
  ShowSentenceDialog(filterCPsDialog_, bar != nullptr ? bar->GetPatternEdit() : nullptr);
  return 0;
}

void OrvTableWidget::DoSelectOperation() {
  if (const auto* bar = qobject_cast<SelectFilterDialog*>(selectDialog_.data())) RunTableSelectOperation(*this, *bar);
}

void OrvTableWidget::DoFilterCPsOperation() {
  if (const auto* bar = qobject_cast<FilterCPsDialog*>(filterCPsDialog_.data())) RunTableFilterCPsOperation(*this, *bar);
}

bool OrvTableWidget::MatchesFilter(int32_t mode, int32_t number, const OrvDBObject* probe, int32_t id,
                                   const OrvDBObject* object, int32_t column, const QString* text) const {
  return TableRowMatchesFilter(*this, mode, number, probe, id, object, column, text);
}

}  // namespace msgkit
