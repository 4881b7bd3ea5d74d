// OrvTemplateLineEdit.cpp — the "textentry" control of script templates.
#include "editors/OrvTemplateLineEdit.h"

#include "msgkit/message/Message.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/OrvGUIFunctions.h"

#include <QPalette>

namespace msgkit {

// Tints a text control while it holds a pending edit, and moves its text to and from messages as
// UTF-8. Each text change, typed or made by setText, reaches TextChanged, which applies the tint;
// writing or reading a value puts the default palette back.
void ApplyPendingEditColors(QWidget* widget, QPalette::ColorGroup group, bool darkAdjust) {
  QPalette palette = widget->palette();
  QColor base(255, 230, 230);
  // A factor of 140 divides the brightness by 1.4, so 255 becomes about 182. The text colour is
  // chosen afterwards, to contrast with the final base.
  if (darkAdjust && IsDarkColorSchemeEnabled() != 0) base = base.darker(140);
  palette.setColor(group, QPalette::Base, base);
  palette.setColor(group, QPalette::Text, GetContrastingTextColor(base));
  widget->setPalette(palette);
}

OrvTemplateLineEdit::OrvTemplateLineEdit(QWidget* parent) : OrvLineEdit(parent) {
  connect(this, &QLineEdit::textChanged, this, &OrvTemplateLineEdit::TextChanged);
}

void OrvTemplateLineEdit::TextChanged() { ApplyPendingEditColors(this, QPalette::Active, true); }

int32_t OrvTemplateLineEdit::WriteValueToMessage(Message& message, const String& name) {
  setPalette(QPalette());
  const QByteArray utf8 = text().toUtf8();
  return message.AppendString(name, String(utf8.constData(), uint32_t(utf8.size())));
}

int32_t OrvTemplateLineEdit::ReadValueFromMessage(const Message& message, const String& name, uint32_t index) {
  String value;
  if (message.ReadString(name, index, value) != 0) return -1;
  setText(QString::fromUtf8(value.Cstr(), int(value.Length())));
  // Must follow setText, whose change signal has just tinted the field as if the user had edited
  // it.
  setPalette(QPalette());
  update();
  return 0;
}

uint32_t OrvTemplateLineEdit::GetValueTypeCode() const { return kStringTypeCode; }

}  // namespace msgkit
