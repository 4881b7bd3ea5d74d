// OrvTemplateChoiceWidgets.h — the check box, button, label, container, separator, menu and state holder of script templates.
#pragma once

#include "editors/ITemplateWidget.h"
#ifndef Q_MOC_RUN
#include "msgkit/message/Message.h"
#endif
#include "widgets/OrvComboBox.h"

#include <QCheckBox>
#include <QLabel>
#include <QToolButton>
#include <QWidget>

#include <cstdint>
#include <vector>

namespace msgkit {

/// "checkbox": stores 0/1, or the check state 0-2 in tristate mode.
class OrvTemplateCheckBox : public QCheckBox, public ITemplateWidget {
  Q_OBJECT

 public:
  explicit OrvTemplateCheckBox(QWidget* parent) : QCheckBox(parent) {}
  OrvTemplateCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {}

  [[nodiscard]] int32_t WriteValueToMessage(Message& message, const String& name) override;
  [[nodiscard]] int32_t ReadValueFromMessage(const Message& message, const String& name, uint32_t index) override;
  [[nodiscard]] uint32_t GetValueTypeCode() const override;
};

/// "button": stores true and takes any value without effect.
class OrvTemplateToolButton : public QToolButton, public ITemplateWidget {
  Q_OBJECT

 public:
  explicit OrvTemplateToolButton(QWidget* parent) : QToolButton(parent) {}
  OrvTemplateToolButton(const QString& text, QWidget* parent);

  [[nodiscard]] int32_t WriteValueToMessage(Message& message, const String& name) override;
  [[nodiscard]] int32_t ReadValueFromMessage(const Message& message, const String& name, uint32_t index) override;
  [[nodiscard]] uint32_t GetValueTypeCode() const override;
};

/// "vbox", "hbox", "gbox": a container with no value of its own; its creator gives the layout.
class OrvTemplateWidget : public QWidget, public ITemplateWidget {
  Q_OBJECT

 public:
  explicit OrvTemplateWidget(QWidget* parent) : QWidget(parent) {}

  [[nodiscard]] int32_t WriteValueToMessage(Message& message, const String& name) override;
  [[nodiscard]] int32_t ReadValueFromMessage(const Message& message, const String& name, uint32_t index) override;
  /// 0: no value, so a value set into it is refused.
  [[nodiscard]] uint32_t GetValueTypeCode() const override { return 0; }
};

/// "label": stores true and takes any value without effect.
class OrvTemplateLabel : public QLabel, public ITemplateWidget {
  Q_OBJECT

 public:
  explicit OrvTemplateLabel(QWidget* parent) : QLabel(parent) {}

  [[nodiscard]] int32_t WriteValueToMessage(Message& message, const String& name) override;
  [[nodiscard]] int32_t ReadValueFromMessage(const Message& message, const String& name, uint32_t index) override;
  [[nodiscard]] uint32_t GetValueTypeCode() const override;
};

/// "separator": a line of the text colour, `thickness` pixels high. Holds no value.
class SeparatorWidget : public QWidget {
  Q_OBJECT

 public:
  SeparatorWidget(QWidget* parent, int32_t thickness);
};

/// "menu": named int32 values; stores the current item's value (-1 without one).
class OrvTemplateComboBox : public OrvComboBox, public ITemplateWidget {
  Q_OBJECT

 public:
  explicit OrvTemplateComboBox(QWidget* parent) : OrvComboBox(parent) {}

  /// Appends an item showing `text` ("&" kept literal) for `value`; -1 (nothing added)
  /// when the value cannot be recorded.
  [[nodiscard]] int32_t AddItem(const String& text, int32_t value);
  /// Selects the first item of `value`; -1 (selection unchanged) when none has it.
  [[nodiscard]] int32_t SelectValue(int32_t value);

  [[nodiscard]] int32_t WriteValueToMessage(Message& message, const String& name) override;
  [[nodiscard]] int32_t ReadValueFromMessage(const Message& message, const String& name, uint32_t index) override;
  [[nodiscard]] uint32_t GetValueTypeCode() const override;

 private:
  std::vector<int32_t> itemValues_;  // by item index
};

/// "state": an invisible holder of one value of any type.
class OrvTemplateStateWidget : public QWidget, public ITemplateWidget {
  Q_OBJECT

 public:
  explicit OrvTemplateStateWidget(QWidget* parent);

  /// Appends the held values under `name` (nothing when empty).
  [[nodiscard]] int32_t WriteValueToMessage(Message& message, const String& name) override;
  /// Empties, then keeps value `index` of `name`; -1 (left empty) without such a field.
  [[nodiscard]] int32_t ReadValueFromMessage(const Message& message, const String& name, uint32_t index) override;
  [[nodiscard]] uint32_t GetValueTypeCode() const override;

  [[nodiscard]] const Message& GetState() const { return state_; }

 private:
  Message state_;
  String fieldName_;
};

}  // namespace msgkit
