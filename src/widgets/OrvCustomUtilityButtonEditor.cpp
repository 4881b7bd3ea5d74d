// OrvCustomUtilityButtonEditor.cpp — the dialog that sets up one custom utility button live, with Accept and Cancel.
#include "widgets/OrvCustomUtilityButtonEditor.h"

#include "controlpoints/AddressClassifier.h"
#include "controlpoints/IndexedBlockAddressSet.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "util/DisplayNormalizerForCategory.h"
#include "widgets/OrvColorPane.h"
#include "widgets/OrvComboBox.h"
#include "widgets/OrvCustomUtilityButtonWidget.h"
#include "widgets/OrvLineEdit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

namespace msgkit {
namespace {

// Edits one utility button through a form whose changes reach the button at once. The constructor
// takes a copy of the button's settings, fills the controls and then connects them to
// UpdateEditorGUI(true). That method reads the address, gets a normalizer for it, tidies the
// texts, enables the controls that the chosen action uses, writes the button's fields and ends
// with ApplySettings. With false it tidies the form and leaves the button alone. Accept and Cancel
// both end in EditorClosed and deleteLater, so the dialog must be made with new.
constexpr int32_t kEditorValueTextFormat = 5;
constexpr int32_t kMaxItemId = 16383;
constexpr int32_t kMaxPlayerId = 126;

String EditorUtf8(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  return String(bytes.constData());
}
QString EditorText(const String& text) { return QString::fromUtf8(text.Cstr(), int(text.Length())); }

// Reads the number at the start of the text and ignores what follows: "12abc" gives 12, and "abc"
// or an empty text gives 0. The callers clamp the result to their own range.
int32_t LeadingInteger(const QString& text) {
  const QByteArray bytes = text.trimmed().toLatin1();
  return int32_t(std::atol(bytes.constData()));
}

// The token as the normalizer shows it; empty when it does not read it.
QString CanonicalValueText(const ControlPointValueNormalizerRef& normalizer, const QString& token) {
  // The text goes to a value and back, so different spellings of one value end up as the same
  // text. A token that gives no value, or a value not shown as a string, returns a null string.
  const ControlPointValue value = normalizer->Denormalize(ControlPointValue(EditorUtf8(token.trimmed())));
  if (value.GetType() == kValueTypeUnset) return QString();
  const ControlPointValue shown = normalizer->Normalize(value);
  return shown.GetType() == kValueTypeString ? QString::fromUtf8(shown.GetString()) : QString();
}

OrvComboBox* Combo(QWidget* parent, const QStringList& entries, int current) {
  auto* combo = new OrvComboBox(parent);
  combo->addItems(entries);
  combo->setCurrentIndex(current);
  return combo;
}

}  // namespace

OrvCustomUtilityButtonEditor::OrvCustomUtilityButtonEditor(OrvCustomUtilityButtonWidget* button, Qt::WindowFlags flags)
    : QDialog(button, flags), button_(button) {
  setWindowTitle(tr("Custom Utility Button Properties Editor"));
  savedSettings_ = GetMessageFromPool(0);
  // If no message is available or saving fails, the reference is empty, and Cancel tests for that
  // before it restores.
  if (savedSettings_ && button_->SaveSettings(*savedSettings_) != 0) savedSettings_ = MessageRef();

  QVBoxLayout* outer = NewVBoxLayout(this, 5, 5);
  auto* gridHost = new QWidget(this);
  QGridLayout* grid = NewGridLayout(gridHost, 5, 5);
  outer->addWidget(gridHost);
  int row = 0;
  // row is captured by reference, so each call fills the next grid line and the order of the calls
  // is the order on screen.
  auto addRow = [&](const QString& caption, QWidget* field) {
    auto* label = new QLabel(caption, gridHost);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(label, row, 0);
    grid->addWidget(field, row, 1);
    ++row;
  };
  auto rowOf = [&]() {
    auto* host = new QWidget(gridHost);
    NewHBoxLayout(host, 0, 5);
    return host;
  };

  QWidget* labels = rowOf();
  for (int i = 0; i < 2; ++i) {
    labelEdits[i] = new OrvLineEdit(labels);
    labelEdits[i]->setText(button_->labels[i]);
    labels->layout()->addWidget(labelEdits[i]);
  }
  addRow(tr("Label:"), labels);
  // The position of an entry is the number stored in the button's actions, and UpdateEditorGUI
  // compares it with kRecall, kUpdate and kSetValue. Reordering the entries would change the
  // meaning of stored settings.
  const QStringList actions = {tr("Do Nothing"), tr("Recall"), tr("Update"), tr("Set Value")};
  const QString captions[2] = {tr("On Click:"), tr("On Release:")};
  const QString valueCaptions[2] = {tr("On Click Value(s):"), tr("On Release Value(s):")};
  for (int i = 0; i < 2; ++i) {
    QWidget* action = rowOf();
    actionCombos[i] = Combo(action, actions, button_->actions[i]);
    itemTypeCombos[i] = Combo(action, {tr("Cue"), tr("Subcue")}, button_->itemTypes[i]);
    itemIdEdits[i] = new OrvLineEdit(QStringLiteral("88888"), QString::number(button_->itemIds[i]), action);
    playerLabels[i] = new QLabel(tr(" on Cue List Player # "), action);
    // Players are stored from 0 and shown from 1: a stored 0 reads "1". UpdateEditorGUI subtracts
    // the 1 again.
    playerEdits[i] = new OrvLineEdit(QStringLiteral("888"), QString::number(button_->playerIds[i] + 1), action);
    auto* box = static_cast<QHBoxLayout*>(action->layout());
    for (QWidget* w : {static_cast<QWidget*>(actionCombos[i]), static_cast<QWidget*>(itemTypeCombos[i]),
                       static_cast<QWidget*>(itemIdEdits[i]), playerLabels[i], static_cast<QWidget*>(playerEdits[i])}) {
      box->addWidget(w);
    }
    box->addStretch();
    addRow(captions[i], action);
    valuesEdits[i] = new OrvLineEdit(gridHost);
    valuesEdits[i]->setText(EditorText(button_->valuesTexts[i]));
    addRow(valueCaptions[i], valuesEdits[i]);
  }
  colorPanes[0] = new OrvColorPane(false, QStringLiteral("TEXT"), button_->colors[0], gridHost);
  addRow(tr("Button Color:"), colorPanes[0]);
  colorPanes[1] = new OrvColorPane(false, QStringLiteral("TEXT"), button_->colors[1], gridHost);
  addRow(tr("Active Color:"), colorPanes[1]);
  addressEdit = new OrvLineEdit(gridHost);
  addressEdit->setText(EditorText(button_->GetBaseAddress().ToString(true)));
  addRow(tr("Control Address:"), addressEdit);
  QWidget* when = rowOf();
  // Here too the entry position is the stored number. UpdateEditorGUI takes 1 and 2, the two value
  // tests, as the cases that need a comparison and a match text.
  activeWhenCombo = Combo(when, {tr("Never"), tr("Value is"), tr("Value is not"), tr("Always"),
                                 tr("Mouse Button is Down")}, button_->activeWhen);
  comparisonCombo = Combo(when, {tr("Equal To"), tr("Less Than"), tr("Greater Than")}, button_->comparison);
  matchEdit = new OrvLineEdit(when);
  matchEdit->setText(EditorText(button_->matchText));
  for (QWidget* w : {static_cast<QWidget*>(activeWhenCombo), static_cast<QWidget*>(comparisonCombo),
                     static_cast<QWidget*>(matchEdit)}) {
    when->layout()->addWidget(w);
  }
  addRow(tr("Active When:"), when);
  keyEdit = new OrvLineEdit(gridHost);
  keyEdit->setText(EditorText(button_->key));
  addRow(tr("Button Key String:"), keyEdit);
  outer->addStretch();

  auto* buttons = new QWidget(this);
  QHBoxLayout* buttonRow = NewHBoxLayout(buttons, 0, 5);
  auto* accept = new QPushButton(tr("Accept"), buttons);
  accept->setDefault(true);
  auto* cancel = new QPushButton(tr("Cancel"), buttons);
  buttonRow->addStretch();
  buttonRow->addWidget(accept);
  buttonRow->addStretch();
  buttonRow->addWidget(cancel);
  buttonRow->addStretch();
  outer->addWidget(buttons);
  acceptButton_ = accept;
  connect(accept, &QPushButton::clicked, this, &OrvCustomUtilityButtonEditor::Accept);
  connect(cancel, &QPushButton::clicked, this, &OrvCustomUtilityButtonEditor::Cancel);

  auto apply = [this] { UpdateEditorGUI(true); };
  // The search goes through children at any depth, so edits inside the row hosts are found as
  // well. It must run after the edits are made; a later one would not be connected.
  for (OrvLineEdit* edit : findChildren<OrvLineEdit*>()) {
    connect(edit, &OrvLineEdit::TextUpdated, this, apply);
  }
  for (OrvComboBox* combo : {actionCombos[0], actionCombos[1], itemTypeCombos[0], itemTypeCombos[1],
                             activeWhenCombo, comparisonCombo}) {
    connect(combo, &QComboBox::activated, this, apply);
  }
  for (OrvColorPane* pane : colorPanes) connect(pane, &OrvColorPane::ColorChanged, this, apply);

  UpdateEditorGUI(false);
  UpdateEditorGUI(false);
  labelEdits[0]->setFocus();
  labelEdits[0]->selectAll();
}

void OrvCustomUtilityButtonEditor::UpdateEditorGUI(bool apply) {
  IndexedBlockAddressSet block;
  ControlPointAddress address;
  const String addressText = EditorUtf8(addressEdit->text().trimmed());
  // An empty or unreadable text leaves the address at its default, and of a text that names
  // several addresses only the first is used. The field is rewritten from the result further down.
  if (addressText.Length() > 0 && block.SetFromString(addressText, true) == 0) {
    AddressIteratorRef it;
    if (block.GetIterator(it) == 0) {
      if (const ControlPointAddress* first = it->GetNextAddress()) address = *first;
    }
  }
  int32_t category = 0;
  ControlPointValueNormalizerRef normalizer;
  // Without a usable category the normalizer stays null, and the value and match texts are then
  // left as typed.
  if (ClassifyControlPointAddress(address, &category) >= 0 && category > 0) {
    normalizer = GetDisplayNormalizerForCategory(category, kEditorValueTextFormat, false);
  }

  for (int i = 0; i < 2; ++i) {
    const int action = actionCombos[i]->currentIndex();
    const bool item = action == OrvCustomUtilityButtonWidget::kRecall || action == OrvCustomUtilityButtonWidget::kUpdate;
    itemTypeCombos[i]->setEnabled(item);
    itemIdEdits[i]->setEnabled(item);
    playerLabels[i]->setEnabled(action == OrvCustomUtilityButtonWidget::kRecall);
    playerEdits[i]->setEnabled(action == OrvCustomUtilityButtonWidget::kRecall);
    // Out-of-range input is corrected in the field itself: "20000" becomes 16383 and "-5" becomes
    // 0. The upper limit also keeps the later cast to int16_t from overflowing.
    const int32_t itemId = std::clamp(LeadingInteger(itemIdEdits[i]->text()), 0, kMaxItemId);
    itemIdEdits[i]->setText(QString::number(itemId));
    // The clamp works on the stored number, after the subtraction: "0" gives -1, is raised to 0
    // and shows as "1"; "200" gives 199, is cut to 126 and shows as "127".
    const int32_t player = std::clamp(LeadingInteger(playerEdits[i]->text()) - 1, 0, kMaxPlayerId);
    playerEdits[i]->setText(QString::number(player + 1));
    const bool values = action == OrvCustomUtilityButtonWidget::kSetValue;
    valuesEdits[i]->setEnabled(values);
    if (values && normalizer) {
      QStringList canonical;
      // Semicolons, commas and spaces all separate values, and runs of them count as one. Tokens
      // the normalizer cannot read are dropped, and the rest are joined with a comma and a space.
      for (const QString& token :
           valuesEdits[i]->text().split(QRegularExpression(QStringLiteral("[;, ]")), Qt::SkipEmptyParts)) {
        const QString text = CanonicalValueText(normalizer, token);
        if (!text.isEmpty()) canonical.append(text);
      }
      valuesEdits[i]->setText(canonical.join(QStringLiteral(", ")));
    }
    if (apply) {
      button_->labels[i] = labelEdits[i]->text();
      // A combo box with no selection reports -1, which would turn into 255 in a uint8_t; it is
      // stored as 0 instead.
      button_->actions[i] = uint8_t(std::max(action, 0));
      button_->itemTypes[i] = uint8_t(std::max(itemTypeCombos[i]->currentIndex(), 0));
      button_->itemIds[i] = int16_t(itemId);
      button_->playerIds[i] = uint8_t(player);
      button_->colors[i] = colorPanes[i]->GetColor();
      // The text is stored whatever the action is, so a list of values survives a switch to
      // another action and back.
      button_->valuesTexts[i] = EditorUtf8(valuesEdits[i]->text());
    }
  }
  addressEdit->setText(EditorText(address.ToString(true)));
  const int when = activeWhenCombo->currentIndex();
  const bool compares = when == 1 || when == 2;
  comparisonCombo->setEnabled(compares);
  matchEdit->setEnabled(compares);
  // Unlike the value lists, the match text is taken as a single token, so a text the normalizer
  // cannot read empties the field.
  if (compares && normalizer) matchEdit->setText(CanonicalValueText(normalizer, matchEdit->text()));
  keyEdit->setText(keyEdit->text().trimmed());
  if (!apply) return;
  button_->SetBaseAddress(address);
  button_->activeWhen = uint8_t(std::max(when, 0));
  button_->comparison = uint8_t(std::max(comparisonCombo->currentIndex(), 0));
  button_->matchText = EditorUtf8(matchEdit->text());
  button_->key = EditorUtf8(keyEdit->text());
  // This comes last because the button's address and all its fields must be in place before they
  // take effect together.
  button_->ApplySettings(true);
}

void OrvCustomUtilityButtonEditor::Accept() {
  acceptButton_->setFocus();  // finishes an edit in progress, which applies it
  button_->EditorClosed(this);
  // Accept runs inside the clicked signal of a child button or inside a key event of this dialog,
  // so deletion has to wait for the event loop.
  deleteLater();
}

void OrvCustomUtilityButtonEditor::Cancel() {
  if (savedSettings_) {
    (void)button_->RestoreSettings(*savedSettings_);
    button_->ApplySettings(true);
  }
  Accept();
}

// QDialog would answer Escape with reject, which hides the dialog without calling EditorClosed or
// deleting it. Handling the keys here sends them through the same exits as the two buttons.
void OrvCustomUtilityButtonEditor::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
      event->accept();
      Cancel();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      event->accept();
      Accept();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

}  // namespace msgkit
