// SysexSubcueEditorTemplateGui.cpp — the externals editor as the template editor: controls a template adds, finds, sets and reads.
#include "editors/SysexSubcueEditor.h"

#include "editors/OrvTactoraPopupButton.h"
#include "editors/OrvTemplateChoiceWidgets.h"
#include "editors/OrvTemplateLineEdit.h"
#include "editors/OrvTemplateNumericRange.h"
#include "editors/OrvTemplateTextEdit.h"
#include "editors/script/TemplateEngine.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/OrvMessageBox.h"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace msgkit {

namespace {

constexpr const char* kPyPrefix = "py_";
constexpr const char* kLabelPrefix = "labelfor_py_";
constexpr const char* kButtonNumberProperty = "sv_template_button";

// Set by AddWidget and RemoveWidget; cleared when an outermost template call begins and
// taken when it ends.
bool templateGuiChanged = false;

QString ToQ(const String& s) { return QString::fromUtf8(s.Cstr(), qsizetype(s.Length())); }
String FromQ(const QString& s) { return String(s.toUtf8().constData()); }

// A keyword's int32 value `index`; a list keyword (row=[2, 3]) arrives as a sub-Message.
bool ReadIntOption(const Message& args, const char* name, uint32_t index, int32_t& out) {
  if (args.ReadInt32(name, index, out) == 0) return true;
  MessageRef list;
  return args.ReadMessage(name, 0, list) == 0 && list && list->ReadInt32("_argInt32", index, out) == 0;
}

int32_t IntOption(const Message& args, const char* name, int32_t fallback) {
  int32_t value = fallback;
  (void)ReadIntOption(args, name, 0, value);
  return value;
}

bool TextOption(const Message& args, const char* name, QString& out) {
  String text;
  if (args.ReadString(name, 0, text) != 0) return false;
  out = ToQ(text);
  return true;
}

// A menu item's value: a signed number in the base its prefix names, within 32 bits.
bool ParseMenuValue(const QString& text, int32_t& out) {
  const QByteArray bytes = text.trimmed().toLatin1();
  if (bytes.isEmpty()) return false;
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(bytes.constData(), &end, 0);
  if (end == bytes.constData() || errno != 0 || value < INT32_MIN || value > INT32_MAX) return false;
  out = int32_t(value);
  return true;
}

QSlider::TickPosition TickStyle(const QString& style) {
  if (style.startsWith(QLatin1Char('a')) || style.startsWith(QLatin1Char('l'))) return QSlider::TicksAbove;
  if (style.startsWith(QStringLiteral("bo"))) return QSlider::TicksBothSides;
  if (style.startsWith(QLatin1Char('n'))) return QSlider::NoTicks;
  return QSlider::TicksBelow;
}

Qt::Alignment AlignmentOf(const QString& text) {
  int flags = 0;
  if (text.contains(QStringLiteral("left"))) flags |= 0x1;
  if (text.contains(QStringLiteral("right"))) flags |= 0x2;
  if (text.contains(QStringLiteral("hcenter"))) flags |= 0x4;
  if (text.contains(QStringLiteral("top"))) flags |= 0x20;
  if (text.contains(QStringLiteral("bottom"))) flags |= 0x40;
  if (text.contains(QStringLiteral("vcenter"))) flags |= 0x80;
  return Qt::Alignment(flags);
}

void SetBoxSpacing(QLayout* layout, int32_t border, int32_t spacing, bool bothNegativeIsZero) {
  if (bothNegativeIsZero && border < 0 && spacing < 0) border = spacing = 0;
  if (spacing < 0) spacing = border;
  layout->setContentsMargins(border, border, border, border);
  layout->setSpacing(spacing);
}

// The lookup's own error stands; a control that holds no value (a separator) gets the
// same text as a name that finds nothing.
void RefuseValueLookup(const String& name, TemplateCallResult& result) {
  if (result.status == 0) result.Fail(String("Unknown widget ") + name);
}

}  // namespace

// ---- lookups ----

QWidget* SysexSubcueEditor::FindPyWidget(const String& name) const {
  if (templateWidget_ == nullptr) return nullptr;
  // Templates read their controls many times per answer: look each name up once.
  const std::string key(name.Cstr(), name.Length());
  if (auto found = controlsByName_.find(key); found != controlsByName_.end()) {
    if (!found->second.isNull()) return found->second.data();
    controlsByName_.erase(found);  // removed since
  }
  QWidget* widget = templateWidget_->findChild<QWidget*>(QString::fromLatin1(kPyPrefix) + ToQ(name));
  if (widget != nullptr) controlsByName_.emplace(key, widget);
  return widget;
}

QWidget* SysexSubcueEditor::FindTemplateWidget(const Message& args, String* name, TemplateCallResult& result) const {
  String given;
  if (args.ReadString("_argString", 0, given) != 0) {
    result.Fail(String("You didn't specify a widget name"));
    return nullptr;
  }
  if (name != nullptr) *name = given;
  QWidget* widget = FindPyWidget(given);
  if (widget == nullptr) result.Fail(String("Unknown widget ") + given);
  return widget;
}

String SysexSubcueEditor::MakeAutomaticName() const {
  for (unsigned long n = 0;; ++n) {
    char name[32];
    std::snprintf(name, sizeof(name), "_auto%lu", n);
    if (FindPyWidget(String(name)) == nullptr) return String(name);
  }
}

// ---- AddWidget ----

QWidget* SysexSubcueEditor::CreateControl(const String& type, const Message& args, QWidget* parent,
                                          bool& unknownType) {
  unknownType = false;
  const std::string t(type.Cstr());
  QString text;
  if (t == "textentry") {
    auto* edit = new OrvTemplateLineEdit(parent);
    if (TextOption(args, "widestexpectedstring", text)) {
      edit->setMinimumWidth(QFontMetrics(edit->font()).horizontalAdvance(text) + 16);
    }
    connect(edit, &OrvLineEdit::TextUpdated, this, &SysexSubcueEditor::PythonWidgetChanged);
    return edit;
  }
  if (t == "textedit") {
    auto* edit = new OrvTemplateTextEdit(parent);
    connect(edit, &OrvTemplateTextEdit::TextChanged, this, &SysexSubcueEditor::PythonWidgetChanged);
    return edit;
  }
  if (t == "checkbox") {
    auto* box = new OrvTemplateCheckBox(parent);
    if (TextOption(args, "text", text)) box->setText(text);
    if (IntOption(args, "tristate", 0) != 0) box->setTristate(true);
    connect(box, &QCheckBox::clicked, this, &SysexSubcueEditor::PythonWidgetChanged);
    return box;
  }
  if (t == "menu") {
    auto* menu = new OrvTemplateComboBox(parent);
    if (TextOption(args, "items", text)) {
      for (const QString& line : text.split(QLatin1Char('\n'))) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        int32_t value = 0;
        if (equals < 0 || !ParseMenuValue(line.mid(equals + 1), value)) continue;
        (void)menu->AddItem(FromQ(line.left(equals).trimmed()), value);  // refused: the item is left out
      }
    }
    connect(menu, &QComboBox::activated, this, &SysexSubcueEditor::PythonWidgetChanged);
    return menu;
  }
  if (t == "label") {
    auto* label = new OrvTemplateLabel(parent);
    if (TextOption(args, "text", text)) label->setText(text);
    if (TextOption(args, "alignment", text)) label->setAlignment(AlignmentOf(text));
    return label;
  }
  if (t == "range") {
    const Qt::Orientation orientation =
        TextOption(args, "orientation", text) && text.startsWith(QLatin1Char('v')) ? Qt::Vertical : Qt::Horizontal;
    float ratio = 0;
    if (args.ReadFloat("displayratio", 0, ratio) != 0) {
      int32_t whole = 0;
      if (ReadIntOption(args, "displayratio", 0, whole)) ratio = float(whole);
    }
    auto* range = new OrvTemplateNumericRange(orientation, IntOption(args, "min", 0), IntOption(args, "max", 100),
                                              IntOption(args, "displaybias", 0), ratio, parent);
    QSlider* slider = range->GetSlider();
    int32_t value = 0;
    if (ReadIntOption(args, "tickinterval", 0, value)) slider->setTickInterval(value);
    if (ReadIntOption(args, "linestep", 0, value)) slider->setSingleStep(value);
    if (ReadIntOption(args, "pagestep", 0, value)) slider->setPageStep(value);
    slider->setTickPosition(TickStyle(TextOption(args, "tickstyle", text) ? text : QString()));
    if (ReadIntOption(args, "showslider", 0, value) && value == 0) slider->hide();
    QWidget* field = range->GetNumberField();
    if (ReadIntOption(args, "showtext", 0, value) && value == 0) field->hide();
    QString widest = QStringLiteral("-888.88");
    if (TextOption(args, "widestexpectedstring", text)) widest = text;
    field->setMinimumWidth(QFontMetrics(field->font()).horizontalAdvance(widest) + 8);
    connect(range, &OrvTemplateNumericRange::ValueChanged, this, &SysexSubcueEditor::PythonWidgetChanged);
    return range;
  }
  if (t == "button") {
    auto* button = new OrvTemplateToolButton(TextOption(args, "text", text) ? text : QString(), parent);
    connect(button, &QToolButton::clicked, this, &SysexSubcueEditor::PythonWidgetChanged);
    return button;
  }
  if (t == "hbox" || t == "vbox") {
    auto* box = new OrvTemplateWidget(parent);
    auto* layout = new QBoxLayout(t == "hbox" ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, box);
    SetBoxSpacing(layout, IntOption(args, "border", 0), IntOption(args, "spacing", 0), true);
    return box;
  }
  if (t == "gbox") {
    auto* box = new OrvTemplateWidget(parent);
    auto* layout = new QGridLayout(box);
    SetBoxSpacing(layout, IntOption(args, "border", 0), IntOption(args, "spacing", -1), false);
    return box;
  }
  if (t == "separator") return new SeparatorWidget(parent, IntOption(args, "thickness", 1));
  const TactoraModuleKind kinds[] = {TactoraModuleKind::kFader, TactoraModuleKind::kMeter,
                                     TactoraModuleKind::kTransporter, TactoraModuleKind::kEditor};
  const char* selectorTypes[] = {"faderselector", "meterselector", "transporterselector", "editorselector"};
  for (int i = 0; i < 4; ++i) {
    if (t != selectorTypes[i]) continue;
    String items;
    (void)args.ReadString("items", 0, items);  // absent: no items
    auto* button = new OrvTactoraPopupButton(kinds[i], parent, items, this, SLOT(PythonWidgetChanged()));
    button->SetUsageProvider([this] { return CountSelectedControlIDs(); });
    return button;
  }
  if (t == "state") return new OrvTemplateStateWidget(parent);
  if (t == "stretch" || t == "spacing") return nullptr;
  unknownType = true;
  return nullptr;
}

void SysexSubcueEditor::AddWidget(const Message& args, TemplateCallResult& result) {
  String name;
  if (args.ReadString("name", 0, name) != 0) name = MakeAutomaticName();
  String typeText;
  if (args.ReadString("type", 0, typeText) != 0) {
    return result.Fail(String("You didn't specify a widget type (e.g. type=textentry)"));
  }
  const String type = FromQ(ToQ(typeText).toLower());
  QWidget* parent = templateWidget_;
  String parentName;
  if (args.ReadString("parent", 0, parentName) == 0) {
    parent = FindPyWidget(parentName);
    if (parent == nullptr) return result.Fail(String("Unknown parent widget ") + parentName);
  }
  bool unknownType = false;
  QWidget* control = CreateControl(type, args, parent, unknownType);
  if (unknownType) return result.Fail(String("Unknown widget type ") + type);

  QString tooltip;
  const bool hasTooltip = TextOption(args, "tooltip", tooltip);
  QWidget* label = nullptr;
  if (auto* box = qobject_cast<QBoxLayout*>(parent->layout())) {
    if (control != nullptr) {
      box->addWidget(control, IntOption(args, "stretch", 0), Qt::Alignment(IntOption(args, "alignment", 0)));
    } else if (type == "stretch") {
      box->addStretch(IntOption(args, "stretch", 1));
    } else if (type == "spacing") {
      box->addSpacing(IntOption(args, "spacing", 5));
    }
  } else if (auto* grid = qobject_cast<QGridLayout*>(parent->layout()); grid != nullptr && control != nullptr) {
    int32_t row = grid->rowCount();
    (void)ReadIntOption(args, "row", 0, row);
    int32_t column = 0;
    (void)ReadIntOption(args, "col", 0, column);
    int32_t endRow = -1;
    int32_t endColumn = -1;
    const bool hasEndRow = ReadIntOption(args, "row", 1, endRow);
    const bool hasEndColumn = ReadIntOption(args, "col", 1, endColumn);
    const Qt::Alignment alignment(IntOption(args, "alignment", 0));
    QString labelText;
    const QString labelName = QString::fromLatin1(kLabelPrefix) + ToQ(name);
    if (TextOption(args, "label", labelText)) {
      if (column >= 0) ++column;
      if (endColumn >= 0) ++endColumn;
      auto* labelWidget = new QLabel(labelText.isEmpty() ? labelText : labelText + QLatin1Char(':'), parent);
      label = labelWidget;
    } else if (type == "separator") {
      label = new SeparatorWidget(parent, IntOption(args, "thickness", 1));
    }
    if (label != nullptr) {
      label->setObjectName(labelName);
      grid->addWidget(label, row, 0);
      label->show();
    }
    if (!hasEndRow && !hasEndColumn) {
      grid->addWidget(control, row, column, alignment);
    } else {
      if (!hasEndRow) endRow = row;
      if (!hasEndColumn) endColumn = column;
      grid->addWidget(control, row, column, endRow - row + 1, endColumn - column + 1, alignment);
    }
  }
  if (control != nullptr) {
    control->setObjectName(QString::fromLatin1(kPyPrefix) + ToQ(name));
    int32_t limit = 0;
    if (ReadIntOption(args, "minimumwidth", 0, limit)) control->setMinimumWidth(limit);
    if (ReadIntOption(args, "maximumwidth", 0, limit)) control->setMaximumWidth(limit);
    if (ReadIntOption(args, "minimumheight", 0, limit)) control->setMinimumHeight(limit);
    if (ReadIntOption(args, "maximumheight", 0, limit)) control->setMaximumHeight(limit);
    if (IntOption(args, "temporary", 0) != 0) {
      if (auto* templateControl = dynamic_cast<ITemplateWidget*>(control)) templateControl->SetPersistent(false);
    }
    if (hasTooltip) control->setToolTip(tooltip);
    if (type == "state") {
      control->hide();
    } else {
      control->show();
    }
  }
  if (label != nullptr && hasTooltip) label->setToolTip(tooltip);
  templateGuiChanged = true;
}

void SysexSubcueEditor::RemoveWidget(const Message& args, TemplateCallResult& result) {
  String name;
  QWidget* widget = FindTemplateWidget(args, &name, result);
  if (widget == nullptr) return;
  delete widget;
  if (QWidget* label = templateWidget_->findChild<QWidget*>(QString::fromLatin1(kLabelPrefix) + ToQ(name))) {
    delete label;
  }
  templateGuiChanged = true;
}

void SysexSubcueEditor::SetLabel(const Message& args, TemplateCallResult& result) {
  String name;
  if (args.ReadString("_argString", 0, name) != 0) return result.Fail(String("No label specified"));
  auto* label = templateWidget_->findChild<QLabel*>(QString::fromLatin1(kLabelPrefix) + ToQ(name));
  if (label == nullptr) return result.Fail(String("Unknown label ") + name);
  String text;
  (void)args.ReadString("_argString", 1, text);  // absent: the empty text
  label->setText(ToQ(text));
}

// ---- values ----

void SysexSubcueEditor::SetValue(const Message& args, TemplateCallResult& result) {
  String name;
  QWidget* widget = FindTemplateWidget(args, &name, result);
  if (auto* control = dynamic_cast<ITemplateWidget*>(widget)) {
    uint32_t type = control->GetValueTypeCode();
    if (type == kAnyTypeCode) {
      type = 0;
      if (args.CountFieldItems("_argString") >= 2) {
        type = kStringTypeCode;
      } else {
        const uint32_t candidates[] = {kBoolTypeCode,  kInt8TypeCode,   kInt16TypeCode, kInt32TypeCode,
                                       kFloatTypeCode, kDoubleTypeCode, kPointTypeCode, kMessageTypeCode};
        for (uint32_t candidate : candidates) {
          const char* field = GetDefaultArgFieldName(candidate);
          if (field != nullptr && args.HasField(field, candidate)) {
            type = candidate;
            break;
          }
        }
      }
    }
    const char* field = GetDefaultArgFieldName(type);
    const uint32_t index = type == kStringTypeCode ? 1 : 0;
    if (field == nullptr || control->ReadValueFromMessage(args, String(field), index) != 0) {
      return result.Fail(String("Value type mismatch for widget"));
    }
    return;
  }
  SysexEntryItem* row = GetSingleSelectedItem();
  const bool pseudo = name == "frame" || name == "wait" || name == "port";
  if (row == nullptr || !pseudo) return RefuseValueLookup(name, result);
  int32_t value = -1;
  (void)args.ReadInt32("_argInt32", 0, value);
  SysexEntry& entry = row->GetEntry();
  if (name == "frame") {
    entry.SetFrame(value >= 0 && value <= 56 ? uint8_t(value) : SysexEntry::kFrameAllTargets);
  } else if (name == "wait") {
    entry.SetWaitTimeMillis(value >= 0 ? uint32_t(value) : 0);
  } else {
    entry.SetPort(value < 0 ? 0 : value > 5 ? 5 : uint8_t(value));
  }
  result = TemplateCallResult();
  row->UpdateTexts();
}

void SysexSubcueEditor::GetValue(const Message& args, TemplateCallResult& result) {
  String name;
  QWidget* widget = FindTemplateWidget(args, &name, result);
  if (auto* control = dynamic_cast<ITemplateWidget*>(widget)) {
    if (control->GetValueTypeCode() == 0) return;  // a container: None
    Message value;
    if (control->WriteValueToMessage(value, String("value")) != 0) {
      return result.Fail(String("Couldn't retrieve value for widget ") + name);
    }
    result.value = value;  // an empty state holder answers None
    return;
  }
  SysexEntryItem* row = GetSingleSelectedItem();
  const bool pseudo = name == "checksum" || name == "frame" || name == "wait" || name == "port";
  if (row == nullptr || !pseudo) return RefuseValueLookup(name, result);
  const SysexEntry& entry = row->GetEntry();
  int32_t answer = int32_t(kTemplateChecksumPlaceholder);
  if (name == "frame") {
    answer = entry.GetFrame();
  } else if (name == "wait") {
    answer = int32_t(entry.GetWaitTimeMillis());
  } else if (name == "port") {
    answer = entry.GetPort();
  }
  result = TemplateCallResult();
  (void)result.value.AppendInt32("value", answer);
}

// ---- enabled and visible ----

void SysexSubcueEditor::SetEnabled(const Message& args, TemplateCallResult& result) {
  QWidget* widget = FindTemplateWidget(args, nullptr, result);
  if (widget == nullptr) return;
  int32_t on = 1;
  (void)args.ReadInt32("_argInt32", 0, on);
  widget->setEnabled(on != 0);
}

void SysexSubcueEditor::GetEnabled(const Message& args, TemplateCallResult& result) {
  TemplateCallResult lookup;
  QWidget* widget = FindTemplateWidget(args, nullptr, lookup);
  (void)result.value.AppendInt32("value", widget != nullptr && widget->isEnabled() ? 1 : 0);
}

void SysexSubcueEditor::SetVisible(const Message& args, TemplateCallResult& result) {
  String name;
  QWidget* widget = FindTemplateWidget(args, &name, result);
  if (widget == nullptr) return;
  int32_t on = 1;
  (void)args.ReadInt32("_argInt32", 0, on);
  widget->setVisible(on != 0);
  if (QWidget* label = templateWidget_->findChild<QWidget*>(QString::fromLatin1(kLabelPrefix) + ToQ(name))) {
    label->setVisible(on != 0);
  }
}

void SysexSubcueEditor::GetVisible(const Message& args, TemplateCallResult& result) {
  TemplateCallResult lookup;
  QWidget* widget = FindTemplateWidget(args, nullptr, lookup);
  (void)result.value.AppendInt32("value", widget != nullptr && !widget->isHidden() ? 1 : 0);
}

void SysexSubcueEditor::HasWidget(const Message& args, TemplateCallResult& result) {
  TemplateCallResult lookup;
  QWidget* widget = FindTemplateWidget(args, nullptr, lookup);
  (void)result.value.AppendInt32("value", dynamic_cast<ITemplateWidget*>(widget) != nullptr ? 1 : 0);
}

// ---- message boxes ----

void SysexSubcueEditor::ShowMessageBox(const Message& args, TemplateCallResult& result) {
  (void)result;
  SysexEntryItem* row = GetSingleSelectedItem();
  if (row == nullptr) return;
  QString caption = QStringLiteral("Sonavo Template Script Message");
  (void)TextOption(args, "caption", caption);
  QString text;
  (void)TextOption(args, "text", text);
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString iconName;
  if (TextOption(args, "icon", iconName)) {
    iconName = iconName.toLower();
    if (iconName.startsWith(QStringLiteral("info"))) icon = QMessageBox::Information;
    if (iconName.startsWith(QStringLiteral("warn"))) icon = QMessageBox::Warning;
    if (iconName.startsWith(QStringLiteral("err"))) icon = QMessageBox::Critical;
  }
  auto* box = new OrvMessageBox(true, caption, text, icon, 0, 0, 0, this);
  for (uint32_t i = 0; i < 3; ++i) {
    String label;
    if (args.ReadString("_argString", i, label) != 0) break;
    QPushButton* button = box->addButton(ToQ(label), QMessageBox::AcceptRole);
    button->setProperty(kButtonNumberProperty, int(i + 1));
  }
  connect(box, &OrvMessageBox::OptionChosen, this, &SysexSubcueEditor::ShowMessageBoxItemChosen);
  box->Go(0, RowPosition(row), MessageRef());
}

void SysexSubcueEditor::ShowMessageBoxItemChosen(int button, const MessageRef& context, int unused, int position) {
  (void)button;
  (void)context;
  (void)unused;
  auto* box = qobject_cast<OrvMessageBox*>(sender());
  SysexEntryItem* row = GetSingleSelectedItem();
  // The box is non-modal: its answer counts only while the same entry is still the one selected.
  if (box == nullptr || row == nullptr || RowPosition(row) != position) return;
  QAbstractButton* chosen = box->clickedButton();
  if (chosen == nullptr) return;
  const int number = chosen->property(kButtonNumberProperty).toInt();
  (void)CallTemplateMessageBoxItemChosen(*this, row->GetEntry().GetCommand(), FromQ(box->windowTitle()),
                                         FromQ(box->text()), FromQ(chosen->text()), number);  // a raise is printed
}

// ---- the call bracket and change notices ----

void SysexSubcueEditor::BeginTemplateCall(bool restricted) {
  if (bracket_.GetDepth() == 0) {
    // A restricted call cannot touch the controls (the module refuses every change), so
    // only the others hold back painting; switching it walks every control twice.
    if (!restricted && container_ != nullptr) {
      container_->setUpdatesEnabled(false);
      updatesHeld_ = true;
    }
    templateGuiChanged = false;
  }
  bracket_.Begin(restricted);
}

void SysexSubcueEditor::EndTemplateCall(bool restricted) {
  const uint32_t depthBefore = bracket_.GetDepth();
  bracket_.End(restricted);
  if (depthBefore != 1 || bracket_.GetDepth() != 0) return;
  const bool changed = templateGuiChanged;
  templateGuiChanged = false;
  // A call that added or removed controls tells the template so, as a call of its own.
  if (changed && !restricted) NotifyGUIUpdated(nullptr);
  if (updatesHeld_ && bracket_.GetDepth() == 0) {
    updatesHeld_ = false;
    container_->setUpdatesEnabled(true);
  }
}

void SysexSubcueEditor::NotifyGUIUpdated(QWidget* widget) {
  SysexEntryItem* row = GetSingleSelectedItem();
  if (row == nullptr) return;
  row->UpdateTexts();
  const String name = row->GetEntry().GetCommand();
  if (name.Length() == 0) return;
  const QString objectName = widget != nullptr ? widget->objectName() : QString();
  if (widget == nullptr || objectName.startsWith(QString::fromLatin1(kPyPrefix))) {
    if (TemplateHasFunction(name, "GUIUpdated")) {
      const String widgetName = FromQ(objectName.mid(3));
      (void)CallTemplateGUIUpdated(*this, name, widget != nullptr ? &widgetName : nullptr);  // printed and logged
    }
  }
  if (widget != nullptr) RememberTemplateChoice(row);
}

void SysexSubcueEditor::PythonWidgetChanged() {
  NotifyGUIUpdated(qobject_cast<QWidget*>(sender()));
  EmitDataChanged();
}

TactoraUsageCounts SysexSubcueEditor::CountSelectedControlIDs() const {
  TactoraUsageCounts counts;
  if (templateWidget_ == nullptr) return counts;
  for (OrvTactoraPopupButton* button : templateWidget_->findChildren<OrvTactoraPopupButton*>()) {
    if (!button->isHidden() && button->GetControlId() >= 0) ++counts[button->GetControlId()];
  }
  return counts;
}

}  // namespace msgkit
