// OrvTemplateTextEdit.h — the "textedit" control of script templates.
#pragma once

#include "editors/ITemplateWidget.h"

#include <QTextEdit>

#include <cstdint>

class QTimer;

namespace msgkit {

/// A multi-line text field that reports TextChanged() once typing has paused for half a
/// second (checked on 500 ms ticks from the first change) or when it loses the focus;
/// reading a value in reports nothing. GUI thread only.
class OrvTemplateTextEdit : public QTextEdit, public ITemplateWidget {
  Q_OBJECT

 public:
  /// The clock the pause is measured with, in microseconds.
  using ClockFunction = uint64_t (*)();

  explicit OrvTemplateTextEdit(QWidget* parent);

  [[nodiscard]] int32_t WriteValueToMessage(Message& message, const String& name) override;
  [[nodiscard]] int32_t ReadValueFromMessage(const Message& message, const String& name, uint32_t index) override;
  [[nodiscard]] uint32_t GetValueTypeCode() const override;

  /// Replaces the run-time clock (tests).
  void SetClock(ClockFunction clock) { clock_ = clock; }
  /// The single-shot tick timer; active while a check is due.
  [[nodiscard]] QTimer* GetTickTimer() const { return tickTimer_; }

 Q_SIGNALS:
  void TextChanged();

 public Q_SLOTS:
  void ModificationChanged();
  void UserPressedKey();
  void TimerExpired();

 protected:
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void ReportIfModified();

  int64_t lastEditMicros_ = -1;
  int32_t suppressCount_ = 0;
  ClockFunction clock_;
  QTimer* tickTimer_ = nullptr;
};

}  // namespace msgkit
