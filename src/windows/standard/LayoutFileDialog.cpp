// LayoutFileDialog.cpp — the file dialog for opening and saving window layouts.
#include "windows/standard/LayoutFileDialog.h"

#include <QCheckBox>
#include <QCoreApplication>

namespace msgkit {

namespace {

QStringList LayoutFilters(bool forOpening) {
  QStringList filters(QCoreApplication::translate("LayoutFileDialog", "Layout File") + QStringLiteral(" (*.quilLayout)"));
  if (forOpening)
    filters.append(QCoreApplication::translate("LayoutFileDialog", "Project File") + QStringLiteral(" (*.quilProject)"));
  return filters;
}

}  // namespace

LayoutFileDialog::LayoutFileDialog(bool forOpening, QWidget* parent)
    : OrvFileDialog("layouts", LayoutFilters(forOpening), forOpening ? 3 : 0, parent) {
  defaultSuffix = ".quilLayout";
  if (forOpening) {
    loadPorts_ = new QCheckBox(tr("Load Port Settings"), this);
    loadPorts_->setChecked(false);
    loadPorts_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    AddFileDialogExtraWidget(this, loadPorts_, Qt::AlignHCenter);
  }
}

LayoutFileDialog::~LayoutFileDialog() = default;

bool LayoutFileDialog::LoadPortSettings() const { return loadPorts_ != nullptr && loadPorts_->isChecked(); }

}  // namespace msgkit
