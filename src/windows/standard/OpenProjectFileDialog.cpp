// OpenProjectFileDialog.cpp — the project dialog for opening and merging, with its open options.
#include "windows/standard/OpenProjectFileDialog.h"

#include <QCheckBox>
#include <QGridLayout>

namespace msgkit {

OpenProjectFileDialog::OpenProjectFileDialog(const QString& verb, const QStringList& filters, QWidget* parent)
    : FilterProjectFileDialog(verb, true, "projects", filters, 1, parent) {
  loadProject_ = new QCheckBox(tr("Load Project"), this);
  loadProject_->setChecked(true);
  sendConfiguration_ = new QCheckBox(tr("Send Configuration"), this);
  sendConfiguration_->setChecked(true);
  loadLayout_ = new QCheckBox(tr("Load Layout"), this);
  loadPorts_ = new QCheckBox(tr("Load Port Settings"), this);
  OptionsGrid()->addWidget(loadProject_, 0, 0);
  OptionsGrid()->addWidget(sendConfiguration_, 0, 1);
  OptionsGrid()->addWidget(loadLayout_, 1, 0);
  OptionsGrid()->addWidget(loadPorts_, 1, 1);
  connect(loadLayout_, &QCheckBox::toggled, this, &OpenProjectFileDialog::UpdateLoadPortsCheckbox);
  UpdateLoadPortsCheckbox();
}

OpenProjectFileDialog::~OpenProjectFileDialog() = default;

void OpenProjectFileDialog::UpdateLoadPortsCheckbox() { loadPorts_->setEnabled(loadLayout_->isChecked()); }

void OpenProjectFileDialog::HideOpenOptions() {
  for (QCheckBox* box : {loadProject_, sendConfiguration_, loadLayout_, loadPorts_}) box->hide();
}

}  // namespace msgkit
