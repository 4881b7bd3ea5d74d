// OrvMessageBox.cpp — the non-blocking message box and its answer.
#include "qtsupport/OrvMessageBox.h"

#include "qtsupport/OrvGUIFunctions.h"

#include <QCloseEvent>
#include <QPushButton>

namespace msgkit {

namespace {

constexpr int kDefaultButtonFlag = 0x100;
constexpr int kEscapeButtonFlag = 0x200;

}  // namespace

OrvMessageBox::OrvMessageBox(bool deleteWhenDone, QWidget* parent)
    : QMessageBox(parent), deleteWhenDone_(deleteWhenDone) {
  setWindowModality(Qt::NonModal);  // the toolkit's box is modal by default
  // A clicked button ends the box without passing through done(); finished() sees every end.
  connect(this, &QDialog::finished, this, &OrvMessageBox::Answer);
}

OrvMessageBox::OrvMessageBox(bool deleteWhenDone, const QString& title, const QString& text, QMessageBox::Icon icon,
                             int button0, int button1, int button2, QWidget* parent, Qt::WindowFlags flags)
    : QMessageBox(icon, title, text, QMessageBox::NoButton, parent, flags), deleteWhenDone_(deleteWhenDone) {
  setWindowModality(Qt::NonModal);
  connect(this, &QDialog::finished, this, &OrvMessageBox::Answer);
  AddCodedButton(button0);
  AddCodedButton(button1);
  AddCodedButton(button2);
}

OrvMessageBox::~OrvMessageBox() = default;

void OrvMessageBox::AddCodedButton(int code) {
  const int button = code & ~(kDefaultButtonFlag | kEscapeButtonFlag);
  if (button == 0) return;
  QPushButton* added = addButton(QMessageBox::StandardButton(button));
  if (added == nullptr) return;
  if ((code & kDefaultButtonFlag) != 0) setDefaultButton(added);
  if ((code & kEscapeButtonFlag) != 0) setEscapeButton(added);
}

void OrvMessageBox::Go(int32_t value1, int32_t value2, const MessageRef& context) {
  value1_ = value1;
  value2_ = value2;
  context_ = context;
  answered_ = false;
  ShowAndRaiseWindow(this);
}

void OrvMessageBox::Answer(int result) {
  if (answered_) return;
  answered_ = true;
  Q_EMIT OptionChosen(result, context_, value1_, value2_);
  // Deferred, so receivers may still use the box while they handle the signal.
  if (deleteWhenDone_) deleteLater();
}

QAbstractButton* OrvMessageBox::FindEscapeButton() const {
  if (escapeButton() != nullptr) return escapeButton();
  const QList<QAbstractButton*> all = buttons();
  if (all.size() == 1) return all.front();
  for (const ButtonRole role : {RejectRole, NoRole}) {
    for (QAbstractButton* button : all) {
      if (buttonRole(button) == role) return button;
    }
  }
  return nullptr;
}

void OrvMessageBox::closeEvent(QCloseEvent* event) {
  // The toolkit would answer 0 before it names the escape button; click it instead, so
  // the answer is that button's code.
  event->ignore();
  if (QAbstractButton* escape = FindEscapeButton()) escape->click();
}

void OrvMessageBox::paintEvent(QPaintEvent* event) {
  QMessageBox::paintEvent(event);
  AfterDialogPaintHook(this);
}

void ShowMessageBoxNonModal(const QString& title, const QString& text, QMessageBox::Icon icon, QWidget* parent) {
  auto* box = new OrvMessageBox(true, title, text, icon, QMessageBox::Ok | kDefaultButtonFlag, 0, 0, parent,
                                Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  box->Go(0, 0, MessageRef());
}

}  // namespace msgkit
