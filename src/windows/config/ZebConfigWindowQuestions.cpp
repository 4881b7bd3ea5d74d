// ZebConfigWindowQuestions.cpp — the configuration window's modal questions: running a box (or
// handing it to the answerer) and asking before local changes are lost.
#include "windows/config/ZebConfigWindow.h"

#include <QAbstractButton>
#include <QMessageBox>

namespace msgkit {

int ZebConfigWindow::RunModalBox(QMessageBox& box) {
  if (modalAnswerer_) return modalAnswerer_(box);
  return box.exec();
}

int32_t ZebConfigWindow::ConfirmDiscardLocalChanges(const QString& text, const QString& accept,
                                                    const QString& reject, const MessageRef& incoming) {
  if (!contentsChanged_) return 0;
  if (incoming) {
    Message current;
    if (SaveConfig(current, nullptr) == 0 && current == *incoming) return 0;
  }
  QMessageBox box(QMessageBox::Warning, tr("Mixer Configuration Window Warning"), text,
                  QMessageBox::Ok | QMessageBox::Cancel, this);
  box.button(QMessageBox::Ok)->setText(accept);
  box.button(QMessageBox::Cancel)->setText(reject);
  // Return and Escape both keep what the operator has.
  box.setDefaultButton(QMessageBox::Cancel);
  box.setEscapeButton(QMessageBox::Cancel);
  if (RunModalBox(box) == QMessageBox::Cancel) return -1;
  UnsetContentsChanged();
  return 0;
}

}  // namespace msgkit
