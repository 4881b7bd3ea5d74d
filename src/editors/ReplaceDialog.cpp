// ReplaceDialog.cpp — the deck editor's file name search and replace dialog, and the validator that keeps pattern characters out of a text.
#include "editors/ReplaceDialog.h"

#include "qtsupport/OrvGUIFunctions.h"
#include "widgets/OrvComboBox.h"
#include "widgets/OrvLineEdit.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <cstring>

namespace msgkit {

namespace {

// The set is plain ASCII, so testing a UTF-8 text byte by byte cannot hit the inside of a
// multi-byte character, whose bytes are all 0x80 or above.
constexpr const char* kPatternSpecials = "$()*+,-:=?[\\]^{|}";

QString ReplaceTr(const char* text) { return QCoreApplication::translate("ReplaceDialog", text); }

/// Whether the byte at `position` of a UTF-8 text is a pattern character there.
bool IsPatternByte(char c, size_t position) {
  // strchr also finds the terminating zero of the set, so without this test a NUL byte would count
  // as a pattern character.
  if (c == '\0') return false;
  // In "<a" the "<" counts, in "a<b" it does not, while "*" counts at either place.
  return std::strchr(kPatternSpecials, c) != nullptr || (position == 0 && (c == '<' || c == '~'));
}

}  // namespace

// The child widgets and the layout are parented to this window, which deletes them with itself.
ReplaceDialog::ReplaceDialog(bool subcueMode, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags),
      replace_(new OrvLineEdit(this)),
      with_(new OrvLineEdit(this)),
      scope_(new OrvComboBox(this)),
      doIt_(new QPushButton(ReplaceTr("Do It"), this)) {
  setWindowTitle(ReplaceTr("Reelix File Name Search and Replace"));
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(5, 5, 5, 5);
  grid->setSpacing(5);
  auto* replaceLabel = new QLabel(ReplaceTr("Replace:"), this);
  replaceLabel->setBuddy(replace_);
  grid->addWidget(replaceLabel, 0, 0);
  grid->addWidget(replace_, 0, 1, 1, 3);
  auto* withLabel = new QLabel(ReplaceTr("With:"), this);
  withLabel->setBuddy(with_);
  grid->addWidget(withLabel, 1, 0);
  grid->addWidget(with_, 1, 1, 1, 3);
  auto* scopeLabel = new QLabel(ReplaceTr("Scope:"), this);
  scopeLabel->setBuddy(scope_);
  grid->addWidget(scopeLabel, 2, 0);
  const QString kind = subcueMode ? ReplaceTr("Subcue") : ReplaceTr("Deck");
  // The order of the items is the contract with the kReplaceScope constants, since Scope returns
  // the bare index: 0 all, 1 selected, 2 project. The project item has to stay last, because deck
  // mode leaves it out and the other two must keep their numbers.
  scope_->addItem(ReplaceTr("All Items in this %1").arg(kind));
  scope_->addItem(ReplaceTr("Selected Items in this %1").arg(kind));
  if (subcueMode) scope_->addItem(ReplaceTr("All Reelix Subcues in Project"));
  MakeWidgetBackgroundSolid(scope_);
  grid->addWidget(scope_, 2, 1);
  auto* cancel = new QPushButton(ReplaceTr("Cancel"), this);
  grid->addWidget(cancel, 2, 2);
  doIt_->setDefault(true);
  grid->addWidget(doIt_, 2, 3);
  grid->setColumnStretch(1, 1);
  connect(cancel, &QPushButton::clicked, this, &QWidget::hide);
  connect(doIt_, &QPushButton::clicked, this, &ReplaceDialog::Go);
}

void ReplaceDialog::keyPressEvent(QKeyEvent* event) {
  // A plain widget has no default button of its own: Return and Enter press Do It.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Going through the button gives the key and the mouse one path to Go.
    doIt_->click();
    return;
  }
  if (event->key() == Qt::Key_Escape) {
    hide();
    return;
  }
  QWidget::keyPressEvent(event);
}

void ReplaceDialog::SetText(const QString& text) {
  replace_->setText(text);
  with_->setText(text);
  // Selecting comes after setText, which drops a selection, so that typing at once replaces the
  // suggested text.
  with_->selectAll();
  with_->setFocus();
}

QString ReplaceDialog::ReplaceText() const { return replace_->text(); }
QString ReplaceDialog::WithText() const { return with_->text(); }
int32_t ReplaceDialog::Scope() const { return scope_->currentIndex(); }

DisallowRegexCharsValidator::DisallowRegexCharsValidator(QObject* parent) : QValidator(parent) {}

QValidator::State DisallowRegexCharsValidator::validate(QString& text, int& position) const {
  (void)position;
  // Validation only reads the text. Returning Invalid instead of Intermediate makes a line edit
  // refuse the keystroke.
  const QByteArray bytes = text.toUtf8();
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    if (IsPatternByte(bytes[i], size_t(i))) return Invalid;
  }
  return Acceptable;
}

void DisallowRegexCharsValidator::fixup(QString& text) const {
  // Works on the same UTF-8 bytes as validate: "a*b" becomes "ab", and "a<b" stays as it is.
  const QByteArray bytes = text.toUtf8();
  QByteArray kept;
  kept.reserve(bytes.size());
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    if (!IsPatternByte(bytes[i], size_t(i))) kept.append(bytes[i]);
  }
  text = QString::fromUtf8(kept);
}

}  // namespace msgkit
