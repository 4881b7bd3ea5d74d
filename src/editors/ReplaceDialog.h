// ReplaceDialog.h — the deck editor's file name search and replace dialog, and the validator that keeps pattern characters out of a text.
#pragma once

#include <QString>
#include <QValidator>
#include <QWidget>

#include <cstdint>

class QPushButton;

namespace msgkit {

class OrvComboBox;
class OrvLineEdit;

/// Scopes of a file name replace, the scope combo's indices.
constexpr int32_t kReplaceScopeAll = 0;
constexpr int32_t kReplaceScopeSelected = 1;
constexpr int32_t kReplaceScopeProject = 2;

/// A separate window that asks what to find in deck file names, what replaces it and
/// where: all entries, the selected entries, or (subcue mode) every deck subcue of the
/// project. Cancel and Do It only hide it; Do It (also Return) emits Go. Made and owned
/// by its editor; GUI thread only.
class ReplaceDialog : public QWidget {
  Q_OBJECT
 public:
  ReplaceDialog(bool subcueMode, QWidget* parent, Qt::WindowFlags flags = Qt::Dialog);

  /// Both texts become `text`, the With text selected and focused.
  void SetText(const QString& text);
  [[nodiscard]] QString ReplaceText() const;
  [[nodiscard]] QString WithText() const;
  [[nodiscard]] int32_t Scope() const;
  [[nodiscard]] OrvComboBox* ScopeCombo() const { return scope_; }
  [[nodiscard]] OrvLineEdit* ReplaceEdit() const { return replace_; }
  [[nodiscard]] OrvLineEdit* WithEdit() const { return with_; }
  [[nodiscard]] QPushButton* DoItButton() const { return doIt_; }

 Q_SIGNALS:
  void Go();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  OrvLineEdit* replace_;
  OrvLineEdit* with_;
  OrvComboBox* scope_;
  QPushButton* doIt_;
};

/// Accepts a text (taken as UTF-8) only when it holds no character the string matcher
/// reads as a pattern: "$()*+,-:=?[\]^{|}" anywhere, "<" and "~" as the first character.
/// Fixing up removes those characters.
class DisallowRegexCharsValidator : public QValidator {
  Q_OBJECT
 public:
  explicit DisallowRegexCharsValidator(QObject* parent);

  State validate(QString& text, int& position) const override;
  void fixup(QString& text) const override;
};

}  // namespace msgkit
