// OrvInputDialog.cpp — layout, custom buttons and the answer of the text dialog.
#include "qtsupport/OrvInputDialog.h"

#include "qtsupport/OrvGUIFunctions.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace msgkit {

namespace {

// Room for the title bar's buttons and margins beside the title text.
constexpr int kTitleBarAllowance = 120;

// A window manager cuts a title that is wider than the window: the dialog is at least that wide.
int TitleWidth(const QWidget& dialog) {
  QFont font = dialog.font();
  font.setBold(true);  // title bars commonly draw the title in bold
  return QFontMetrics(font).horizontalAdvance(dialog.windowTitle()) + kTitleBarAllowance;
}

}  // namespace

OrvInputDialog::OrvInputDialog(bool deleteWhenDone, const QString& title, const QString& prompt,
                               const QString& initialText, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags),
      deleteWhenDone_(deleteWhenDone),
      prompt_(new QLabel(prompt, this)),
      text_(new QLineEdit(initialText, this)),
      buttonRow_(new QWidget(this)),
      okButton_(new QPushButton(tr("OK"), buttonRow_)),
      cancelButton_(new QPushButton(tr("Cancel"), buttonRow_)) {
  setWindowTitle(title);
  setMinimumWidth(TitleWidth(*this));
  QVBoxLayout* layout = NewVBoxLayout(this, 5, 5);
  prompt_->setAlignment(Qt::AlignCenter);
  layout->addWidget(prompt_);
  layout->addWidget(text_);
  layout->addWidget(buttonRow_);
  // OK, custom buttons, space, Cancel.
  QHBoxLayout* row = NewHBoxLayout(buttonRow_, 5, 5);
  row->addWidget(okButton_);
  row->addStretch(1);
  row->addWidget(cancelButton_);
  okButton_->setDefault(true);
  connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
  // Typing replaces the initial text at once.
  text_->selectAll();
  text_->setFocus();
}

OrvInputDialog::~OrvInputDialog() = default;

void OrvInputDialog::Go(int32_t value1, int32_t value2, const MessageRef& context) {
  value1_ = value1;
  value2_ = value2;
  context_ = context;
  chosenOption_ = -1;
  ShowAndRaiseWindow(this);
}

int32_t OrvInputDialog::AddCustomButton(const QString& caption, int32_t option) {
  auto* button = new QPushButton(caption, buttonRow_);
  if (customButtons_.PutValue(button, option) != 0) {
    delete button;
    return -1;
  }
  auto* row = static_cast<QHBoxLayout*>(buttonRow_->layout());
  // After OK and the custom buttons added before it, ahead of the stretch.
  row->insertWidget(int(customButtons_.GetNumItems()), button);
  connect(button, &QPushButton::clicked, this, &OrvInputDialog::CustomButtonClicked);
  return 0;
}

void OrvInputDialog::SetPasswordMode(bool password) {
  text_->setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
}

bool OrvInputDialog::IsPasswordMode() const { return text_->echoMode() == QLineEdit::Password; }

void OrvInputDialog::SetPromptColor(const QColor& color) { SetWidgetForegroundColor(prompt_, color); }

void OrvInputDialog::SetOkButtonText(const QString& text) { okButton_->setText(text); }

void OrvInputDialog::SetCancelButtonText(const QString& text) { cancelButton_->setText(text); }

void OrvInputDialog::changeEvent(QEvent* event) {
  if (event->type() == QEvent::WindowTitleChange) setMinimumWidth(TitleWidth(*this));
  QDialog::changeEvent(event);
}

void OrvInputDialog::CustomButtonClicked() {
  const auto* button = qobject_cast<const QPushButton*>(sender());
  if (const int32_t* option = customButtons_.GetValuePointer(button)) chosenOption_ = *option;
  accept();
}

void OrvInputDialog::done(int result) {
  const int option = chosenOption_ >= 0 ? chosenOption_ : result;
  Q_EMIT OptionChosen(option, text_->text(), context_, value1_, value2_);
  QDialog::done(result);
  if (deleteWhenDone_) deleteLater();
}

void OrvInputDialog::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  AfterDialogPaintHook(this);
}

}  // namespace msgkit
