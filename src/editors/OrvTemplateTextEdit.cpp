// OrvTemplateTextEdit.cpp — the "textedit" control of script templates.
#include "editors/OrvTemplateTextEdit.h"

#include "editors/OrvTemplateLineEdit.h"
#include "msgkit/message/Message.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/TypeCodes.h"

#include <QPalette>
#include <QTextDocument>
#include <QTimer>

namespace msgkit {

namespace {
// The pause is measured in clock microseconds and the tick in timer milliseconds; both come to
// half a second.
constexpr int64_t kTextEditPauseMicros = 500000;
constexpr int kTextEditTickMillis = 500;
}  // namespace

OrvTemplateTextEdit::OrvTemplateTextEdit(QWidget* parent)
    : QTextEdit(parent), clock_(&CurrentRunTimeMicros), tickTimer_(new QTimer(this)) {
  setTabChangesFocus(true);
  setAutoFormatting(QTextEdit::AutoNone);
  tickTimer_->setSingleShot(true);
  connect(tickTimer_, &QTimer::timeout, this, &OrvTemplateTextEdit::TimerExpired);
  connect(document(), &QTextDocument::modificationChanged, this, &OrvTemplateTextEdit::ModificationChanged);
  connect(document(), &QTextDocument::contentsChanged, this, &OrvTemplateTextEdit::UserPressedKey);
}

void OrvTemplateTextEdit::ModificationChanged() {
  if (suppressCount_ != 0 || !document()->isModified()) {
    // Forgetting the time makes a tick that is still running return at once, so a value just
    // written or loaded is not reported later.
    lastEditMicros_ = -1;
    setPalette(QPalette());
    return;
  }
  ApplyPendingEditColors(this, QPalette::All, false);
}

void OrvTemplateTextEdit::UserPressedKey() {
  if (suppressCount_ != 0) return;
  const bool wasPending = lastEditMicros_ >= 0;
  // Later changes only move this time forward; the tick already running picks it up.
  lastEditMicros_ = int64_t(clock_());
  if (!wasPending) TimerExpired();
}

// With changes at 0 ms and 300 ms, the tick at 500 ms finds a 200 ms pause and starts again; the
// one at 1000 ms finds 700 ms and reports.
void OrvTemplateTextEdit::TimerExpired() {
  if (lastEditMicros_ < 0) return;
  if (int64_t(clock_()) - lastEditMicros_ < kTextEditPauseMicros) {
    tickTimer_->start(kTextEditTickMillis);
    return;
  }
  lastEditMicros_ = -1;
  ReportIfModified();
}

void OrvTemplateTextEdit::ReportIfModified() {
  if (!document()->isModified()) return;
  // Cleared before the signal, so a focus loss that follows finds nothing left to report.
  document()->setModified(false);
  Q_EMIT TextChanged();
}

void OrvTemplateTextEdit::focusOutEvent(QFocusEvent* event) {
  QTextEdit::focusOutEvent(event);
  ReportIfModified();
}

int32_t OrvTemplateTextEdit::WriteValueToMessage(Message& message, const String& name) {
  document()->setModified(false);
  const QByteArray utf8 = toPlainText().toUtf8();
  return message.AppendString(name, String(utf8.constData(), uint32_t(utf8.size())));
}

int32_t OrvTemplateTextEdit::ReadValueFromMessage(const Message& message, const String& name, uint32_t index) {
  String value;
  if (message.ReadString(name, index, value) != 0) return -1;
  // While the count is above zero, the slots treat the signals of setPlainText() as no edit: no
  // check starts and no pending colour shows.
  ++suppressCount_;
  setPlainText(QString::fromUtf8(value.Cstr(), int(value.Length())));
  document()->setModified(false);
  --suppressCount_;
  update();
  return 0;
}

uint32_t OrvTemplateTextEdit::GetValueTypeCode() const { return kStringTypeCode; }

}  // namespace msgkit
