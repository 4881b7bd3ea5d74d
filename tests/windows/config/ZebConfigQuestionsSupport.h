// ZebConfigQuestionsSupport.h — what a configuration window's modal question asked, read from the
// box its answerer is handed.
#pragma once

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QString>

namespace msgkit {

struct AskedQuestion {
  QString title;
  QString text;
  QString accept;
  QString reject;
  bool rejectIsDefaultAndEscape = false;
};

inline AskedQuestion ReadAskedQuestion(const QMessageBox& box) {
  AskedQuestion asked;
  asked.title = box.windowTitle();
  asked.text = box.text();
  if (QAbstractButton* ok = box.button(QMessageBox::Ok)) asked.accept = ok->text();
  QAbstractButton* cancel = box.button(QMessageBox::Cancel);
  if (cancel != nullptr) asked.reject = cancel->text();
  asked.rejectIsDefaultAndEscape = cancel != nullptr && box.defaultButton() == cancel && box.escapeButton() == cancel;
  return asked;
}

}  // namespace msgkit
