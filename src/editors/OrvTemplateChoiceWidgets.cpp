// OrvTemplateChoiceWidgets.cpp — the check box, button, label, container, separator, menu and state holder of script templates.
#include "editors/OrvTemplateChoiceWidgets.h"

#include "msgkit/util/TypeCodes.h"
#include "qtsupport/OrvGUIFunctions.h"

#include <QPalette>

#include <new>

namespace msgkit {

// Moves values between the controls of a script template and named message fields. The
// value-bearing controls share one set of calls: write under a name, read value `index` of a
// field, and give the accepted type code. The check box and the menu translate between an int32
// and their own selection, the state holder keeps a copied field, and the button, label and
// container ignore what is read into them. A failed read returns -1; it leaves the check box and
// the menu as they were but the state holder empty.
int32_t OrvTemplateCheckBox::WriteValueToMessage(Message& message, const String& name) {
  // Qt numbers the states 0 unchecked, 1 partial and 2 checked, so a checked box writes 2 in
  // tristate mode and 1 otherwise.
  const int32_t value = isTristate() ? int32_t(checkState()) : (isChecked() ? 1 : 0);
  return message.AppendInt32(name, value);
}

int32_t OrvTemplateCheckBox::ReadValueFromMessage(const Message& message, const String& name, uint32_t index) {
  int32_t value = 0;
  if (message.ReadInt32(name, index, value) != 0) return -1;
  if (isTristate()) {
    // Values other than 1 and 2 uncheck a tristate box, whereas a two-state box takes any nonzero
    // value as checked.
    const Qt::CheckState state = value == 1 ? Qt::PartiallyChecked : value == 2 ? Qt::Checked : Qt::Unchecked;
    setCheckState(state);
    update();
  } else {
    setChecked(value != 0);
  }
  return 0;
}

uint32_t OrvTemplateCheckBox::GetValueTypeCode() const { return kInt32TypeCode; }

OrvTemplateToolButton::OrvTemplateToolButton(const QString& text, QWidget* parent) : QToolButton(parent) {
  setToolButtonStyle(Qt::ToolButtonIconOnly);
  setText(text);
}

int32_t OrvTemplateToolButton::WriteValueToMessage(Message& message, const String& name) {
  return message.AppendBool(name, true);
}

int32_t OrvTemplateToolButton::ReadValueFromMessage(const Message&, const String&, uint32_t) { return 0; }

uint32_t OrvTemplateToolButton::GetValueTypeCode() const { return kInt32TypeCode; }

// Success with nothing appended, so a container leaves no field in the message.
int32_t OrvTemplateWidget::WriteValueToMessage(Message&, const String&) { return 0; }

int32_t OrvTemplateWidget::ReadValueFromMessage(const Message&, const String&, uint32_t) { return 0; }

int32_t OrvTemplateLabel::WriteValueToMessage(Message& message, const String& name) {
  return message.AppendBool(name, true);
}

int32_t OrvTemplateLabel::ReadValueFromMessage(const Message&, const String&, uint32_t) { return 0; }

uint32_t OrvTemplateLabel::GetValueTypeCode() const { return kBoolTypeCode; }

SeparatorWidget::SeparatorWidget(QWidget* parent, int32_t thickness) : QWidget(parent) {
  setFixedHeight(thickness);
  // No line is painted here; the background of the whole fixed-height widget takes the text
  // colour.
  SetWidgetBackgroundColor(this, palette().color(QPalette::Active, QPalette::Text), true);
}

int32_t OrvTemplateComboBox::AddItem(const String& text, int32_t value) {
  const size_t index = size_t(count());
  // Drops values left over beyond the present item count, so that the new value lands at the index
  // of the new item.
  if (itemValues_.size() > index) itemValues_.resize(index);
  // Recorded before addItem, because the first item added to an empty box becomes current at once
  // and its value may then be asked for.
  itemValues_.push_back(value);
  QString shown = QString::fromUtf8(text.Cstr(), int(text.Length()));
  shown.replace(QLatin1Char('&'), QLatin1String("&&"));
  addItem(shown);
  return 0;
}

int32_t OrvTemplateComboBox::SelectValue(int32_t value) {
  const int items = count();
  // Bounded by both lengths, so an item without a recorded value is never looked up.
  for (int i = 0; i < items && size_t(i) < itemValues_.size(); ++i) {
    if (itemValues_[size_t(i)] != value) continue;
    setCurrentIndex(i);
    return 0;
  }
  return -1;
}

int32_t OrvTemplateComboBox::WriteValueToMessage(Message& message, const String& name) {
  const int current = currentIndex();
  const int32_t value = current >= 0 && size_t(current) < itemValues_.size() ? itemValues_[size_t(current)] : -1;
  return message.AppendInt32(name, value);
}

int32_t OrvTemplateComboBox::ReadValueFromMessage(const Message& message, const String& name, uint32_t index) {
  int32_t value = 0;
  if (message.ReadInt32(name, index, value) != 0) return -1;
  return SelectValue(value);
}

uint32_t OrvTemplateComboBox::GetValueTypeCode() const { return kInt32TypeCode; }

OrvTemplateStateWidget::OrvTemplateStateWidget(QWidget* parent) : QWidget(parent), state_(0) { hide(); }

int32_t OrvTemplateStateWidget::WriteValueToMessage(Message& message, const String& name) {
  if (!state_.HasField(fieldName_)) return 0;
  // The rename is done on a copy; state_ keeps its field under fieldName_, so it can be written
  // again under another name.
  Message copy(0);
  if (state_.CopyFieldTo(fieldName_, copy) != 0) return -1;
  if (copy.RenameField(fieldName_, name) != 0) return -1;
  return copy.ShareFieldWith(name, message);
}

int32_t OrvTemplateStateWidget::ReadValueFromMessage(const Message& message, const String& name, uint32_t index) {
  // Cleared before the copy, so after a failed read nothing of the earlier value is left to be
  // written.
  state_.ClearFields();
  fieldName_ = name;
  if (message.CopyFieldTo(name, state_) != 0) return -1;
  // The field was copied whole, whatever its type, and is now cut down to one value. For index 2
  // of 5 values, items 4 and 3 go from the back, then item 0 is deleted twice, leaving the wanted
  // one.
  uint32_t values = state_.CountFieldItems(name);
  while (values > index + 1) (void)state_.DeleteFieldItem(name, --values);  // drops the values after it
  for (uint32_t i = 0; i < index && state_.HasField(name); ++i) (void)state_.DeleteFieldItem(name, 0);
  return 0;
}

uint32_t OrvTemplateStateWidget::GetValueTypeCode() const { return kAnyTypeCode; }

}  // namespace msgkit
