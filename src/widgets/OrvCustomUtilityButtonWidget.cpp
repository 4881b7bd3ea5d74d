// OrvCustomUtilityButtonWidget.cpp — an operator-configured utility button: recall, update or step a control point on press and release.
#include "widgets/OrvCustomUtilityButtonWidget.h"

#include "automation/IAutomationUpdateGateway.h"
#include "controlpoints/AddressClassifier.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvPopupMenu.h"
#include "util/DisplayNormalizerForCategory.h"
#include "widgets/OrvCustomUtilityButtonEditor.h"

#include <QApplication>
#include <QMouseEvent>
#include <QRegularExpression>

#include <algorithm>

#include <cstdio>
#include <cstring>

namespace msgkit {
namespace {

// IsActionAllowed picks one of these four: recall takes the first two, update the last two, and
// item type 1 takes the subcue privilege of its pair.
constexpr int32_t kRecallCuesPrivilege = 22;
constexpr int32_t kRecallSubcuesPrivilege = 23;
constexpr int32_t kEditSubcuesPrivilege = 24;
constexpr int32_t kEditCuesPrivilege = 25;
constexpr int32_t kValueTextFormat = 5;
const char kDefaultValues[] = "true, false";

QString NewButtonText() { return QCoreApplication::translate("OrvCustomUtilityButtonWidget", "New Button"); }

// Stored fields and ParseValueText work on UTF-8 bytes; RestoreSettings makes the way back with
// QString::fromUtf8.
String Utf8(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  return String(bytes.constData());
}

// Readers that leave `out` at its default when the field is missing or of another type.
void ReadText(const Message& m, const char* name, String& out, const char* fallback) {
  if (m.ReadString(name, 0, out) != 0) out = String(fallback);
}
template <typename T>
T ReadByte(const Message& m, const char* name, T fallback) {
  int8_t v = 0;
  // The byte passes through uint8_t so that values above 127 survive the signed field: a stored
  // -56 comes back as 200, not as a negative number.
  return m.ReadInt8(name, v) == 0 ? T(uint8_t(v)) : fallback;
}
int16_t ReadShort(const Message& m, const char* name) {
  int16_t v = 0;
  return m.ReadInt16(name, v) == 0 ? v : int16_t(0);
}
QColor ReadColor(const Message& m, const char* name, const QColor& fallback) {
  int32_t v = 0;
  // The cast to uint32_t undoes the signed storage: opaque green, 0xff00ff00, is saved as
  // -16711936. fromRgba keeps the alpha byte, which fromRgb would drop.
  return m.ReadInt32(name, v) == 0 ? QColor::fromRgba(QRgb(uint32_t(v))) : fallback;
}

}  // namespace

OrvCustomUtilityButtonWidget::OrvCustomUtilityButtonWidget(IControlPointValueUpdateGateway* valueGateway,
                                                           IAutomationUpdateGateway* automationGateway,
                                                           QWidget* parent)
    : OrvButtonWidget(NewButtonText(), valueGateway, nullptr, parent), automation_(automationGateway) {
  // labels[1] stays empty, so a new button shows this text in both states; RefreshDisplay falls
  // back to labels[0].
  labels[0] = NewButtonText();
  colors[0] = QApplication::palette().color(QPalette::Active, QPalette::Button);
  colors[1] = QColor(Qt::green);
  valuesTexts[0] = String(kDefaultValues);
  valuesTexts[1] = String(kDefaultValues);
  matchText = String("true");
  matchValue_ = ControlPointValue(true);
  setText(labels[0]);
  // Qt ignores setChecked on a button that isn't checkable, so without this RefreshDisplay could
  // not show the active state.
  setCheckable(true);
  setAcceptDrops(false);
  // Comes last because it parses the texts and measures the labels set above.
  ApplySettings(false);
}

IAutomationUpdateGateway* OrvCustomUtilityButtonWidget::AutomationGateway() const {
  IAutomationUpdateGateway* gateway = automation_.GetGateway();
  // The gateway held by the automation part wins; the default one stands in when that part has
  // none.
  return gateway != nullptr ? gateway : GetDefaultAutomationUpdateGateway();
}

int32_t OrvCustomUtilityButtonWidget::SaveSettings(Message& s) const {
  const String address = GetBaseAddress().ToString(false);
  // The || chain stops at the first failed append, and the fields added before it stay in the
  // message, so a caller that gets -1 holds a partial set. RestoreSettings reads the same names
  // and types; a change here must be made there too, or the field silently falls back to its
  // default.
  if (s.AppendString("cub_lab0", Utf8(labels[0])) != 0 || s.AppendString("cub_lab1", Utf8(labels[1])) != 0 ||
      s.AppendInt32("cub_col0", int32_t(colors[0].rgba())) != 0 ||
      s.AppendInt32("cub_col1", int32_t(colors[1].rgba())) != 0 || s.AppendInt8("cub_act", int8_t(actions[0])) != 0 ||
      s.AppendInt8("cub_act1", int8_t(actions[1])) != 0 || s.AppendInt8("cub_itype", int8_t(itemTypes[0])) != 0 ||
      s.AppendInt8("cub_itype1", int8_t(itemTypes[1])) != 0 || s.AppendInt16("cub_iid", itemIds[0]) != 0 ||
      s.AppendInt16("cub_iid1", itemIds[1]) != 0 || s.AppendInt8("cub_pid", int8_t(playerIds[0])) != 0 ||
      s.AppendInt8("cub_pid1", int8_t(playerIds[1])) != 0 || s.AppendString("cub_addr", address) != 0 ||
      s.AppendInt8("cub_awhen", int8_t(activeWhen)) != 0 || s.AppendInt8("cub_acomp", int8_t(comparison)) != 0 ||
      s.AppendString("cub_tstr", valuesTexts[0]) != 0 || s.AppendString("cub_tstr1", valuesTexts[1]) != 0 ||
      s.AppendString("cub_mstr", matchText) != 0 || s.AppendString("cub_key", key) != 0) {
    return -1;
  }
  return 0;
}

int32_t OrvCustomUtilityButtonWidget::RestoreSettings(const Message& s) {
  String text;
  ReadText(s, "cub_lab0", text, "New Button");
  labels[0] = QString::fromUtf8(text.Cstr(), int(text.Length()));
  ReadText(s, "cub_lab1", text, "");
  labels[1] = QString::fromUtf8(text.Cstr(), int(text.Length()));
  // Restored defaults differ from a new button's on purpose: stored layouts expect them.
  colors[0] = ReadColor(s, "cub_col0", QColor(Qt::green));
  colors[1] = ReadColor(s, "cub_col1", QColor(Qt::lightGray));
  // Bytes are taken without a range check. An unknown action ends in the default case of
  // IsActionAllowed and is refused; an unknown activeWhen leaves the button shown as inactive.
  actions[0] = ReadByte<uint8_t>(s, "cub_act", 0);
  actions[1] = ReadByte<uint8_t>(s, "cub_act1", 0);
  itemTypes[0] = ReadByte<uint8_t>(s, "cub_itype", 0);
  itemTypes[1] = ReadByte<uint8_t>(s, "cub_itype1", 0);
  itemIds[0] = ReadShort(s, "cub_iid");
  itemIds[1] = ReadShort(s, "cub_iid1");
  playerIds[0] = ReadByte<uint8_t>(s, "cub_pid", 0);
  playerIds[1] = ReadByte<uint8_t>(s, "cub_pid1", 0);
  ControlPointAddress address;
  ReadText(s, "cub_addr", text, "");
  // A text that fails to parse counts as no address, so whatever the failed call left in `address`
  // is replaced.
  if (text.Length() == 0 || address.SetFromString(text, false) != 0) address = ControlPointAddress();
  // Must precede ApplySettings, which reads the value texts according to the category of this base
  // address.
  SetBaseAddress(address);
  activeWhen = ReadByte<uint8_t>(s, "cub_awhen", 4);
  comparison = ReadByte<uint8_t>(s, "cub_acomp", 0);
  ReadText(s, "cub_tstr", valuesTexts[0], kDefaultValues);
  ReadText(s, "cub_tstr1", valuesTexts[1], kDefaultValues);
  ReadText(s, "cub_mstr", matchText, "true");
  ReadText(s, "cub_key", key, "");
  ApplySettings(false);
  return 0;
}

// What a text means depends on the base address, so the same token can give another value, or
// none, after the address changes. An address that can't be classified, a category of 0 or less
// and a category without a text normalizer all give an unset value, which ApplySettings leaves out
// of the lists.
ControlPointValue OrvCustomUtilityButtonWidget::ParseValueText(const String& text) const {
  int32_t category = 0;
  if (ClassifyControlPointAddress(GetBaseAddress(), &category) < 0 || category <= 0) return ControlPointValue();
  const ControlPointValueNormalizerRef display = GetDisplayNormalizerForCategory(category, kValueTextFormat, false);
  if (!display) return ControlPointValue();
  // The normalizer's normalized side is the text, so reading a text back into a control point
  // value is the Denormalize direction.
  return display->Denormalize(ControlPointValue(text));
}

// Needed after a change to the texts, labels or base address, since the parsed lists and the match
// value are kept apart from their texts. Both are rebuilt before the enabled state and the
// display, which read them.
void OrvCustomUtilityButtonWidget::ApplySettings(bool notify) {
  for (int32_t i = 0; i < 2; ++i) {
    valueLists_[i].RemoveAllItems();
    // Semicolon, comma and blank each separate, and empty parts are skipped: "true, false" splits
    // into "true", "" and "false" and leaves two tokens.
    const QStringList tokens = QString::fromUtf8(valuesTexts[i].Cstr(), int(valuesTexts[i].Length()))
                                   .split(QRegularExpression(QStringLiteral("[;, ]")), Qt::SkipEmptyParts);
    for (const QString& token : tokens) {
      const ControlPointValue value = ParseValueText(Utf8(token));
      if (value.GetType() != kValueTypeUnset) (void)valueLists_[i].AppendItem(value);  // out of memory drops it
    }
  }
  matchValue_ = ParseValueText(matchText);
  UpdateEnabledState();
  RefreshDisplay();
  const QFontMetrics metrics(font());
  // Both labels are measured, so the wider one still fits when the button switches between its
  // states.
  setMinimumWidth(std::max(GetCachedTextWidth(metrics, labels[0]), GetCachedTextWidth(metrics, labels[1])) + 10);
  if (notify) Q_EMIT ButtonStateChanged();
}

bool OrvCustomUtilityButtonWidget::IsActionAllowed(int32_t index) const {
  // Keeps the lowest bit, so whatever index is passed stays within the two-element arrays.
  const int32_t i = index & 1;
  const ControlPointAddress item(itemIds[i]);
  switch (actions[i]) {
    case kRecall:
      return AutomationGateway()->IsActionPermitted(itemTypes[i] == 1 ? kRecallSubcuesPrivilege : kRecallCuesPrivilege,
                                                    &item);
    case kUpdate:
      return AutomationGateway()->IsActionPermitted(itemTypes[i] == 1 ? kEditSubcuesPrivilege : kEditCuesPrivilege,
                                                    &item);
    case kSetValue: {
      const ControlPointAddress& address = GetSubscribedAddress();
      // At least one token must have parsed, which also means PerformAction never takes a
      // remainder by zero. The permission is asked for the subscribed address, while the list was
      // parsed for the base address.
      return valueLists_[i].HasItems() && address != ControlPointAddress() &&
             GetGatewayInUse()->IsActionPermitted(0, &address);
    }
    default:
      // "Do nothing" counts as not allowed, so a button with two such actions is disabled through
      // ComputeEnabledState.
      return false;
  }
}

// The result tells the mouse handlers whether to refresh, not whether the action worked: recall
// and update return false even when their command was sent, because they set no value here.
bool OrvCustomUtilityButtonWidget::PerformAction(int32_t index) {
  const int32_t i = index & 1;
  if (!IsActionAllowed(i)) return false;
  if (actions[i] == kRecall || actions[i] == kUpdate) {
    MessageRef command = GetMessageFromPool(MakeTypeCode(actions[i] == kRecall ? "CueG" : "CueU"));
    char path[48];
    // Item 12 of type 1 gives "default/subcues/12". The longest path, with the id -32768, takes 22
    // characters, well within the buffer.
    std::snprintf(path, sizeof(path), itemTypes[i] == 1 ? "default/subcues/%i" : "default/cues/%i", int(itemIds[i]));
    if (!command || command->AppendString("!SnKy", String(path)) != 0 ||
        command->AppendInt32("clplayerid", int32_t(playerIds[i])) != 0) {
      return false;  // not built: nothing sent
    }
    (void)AutomationGateway()->SendMessageToServer(command, nullptr);  // the gateway logs a failed send
    return false;
  }
  if (actions[i] == kSetValue) {
    const Queue<ControlPointValue>& list = valueLists_[i];
    const int32_t n = int32_t(list.GetNumItems());
    int32_t found = -1;
    // Searching from the end makes the last of several equal entries count: in 0, 1, 0, 2 a
    // current 0 steps to 2.
    for (int32_t d = n - 1; d >= 0 && found < 0; --d) {
      if (list[uint32_t(d)] == GetNormalizedValue()) found = d;
    }
    // With "true, false" and a current false, found is 1 and (1 + 1) % 2 wraps to true. A current
    // value that isn't listed leaves found at -1, so stepping starts at entry 0.
    SetNormalizedValue(list[uint32_t((found + 1) % n)], 0);
    return true;
  }
  return false;
}

void OrvCustomUtilityButtonWidget::RefreshDisplay() {
  UpdateEnabledState();
  bool active = false;
  // 3 shows active at all times, 4 while the mouse button is down, 1 when the comparison holds and
  // 2 when it doesn't; other values show inactive.
  switch (activeWhen) {
    case 3: active = true; break;
    case 4: active = mouseDown_; break;
    case 1:
    case 2: {
      const ControlPointValue& current = GetNormalizedValue();
      // Comparison 1 asks for a value below the match value, 2 for one above it, anything else for
      // equality. With a match value of 5 and comparison 2, a current 7 holds because 5 < 7.
      const bool holds = comparison == 1   ? current < matchValue_
                         : comparison == 2 ? matchValue_ < current
                                           : current == matchValue_;
      active = activeWhen == 1 ? holds : !holds;
      break;
    }
    default: break;
  }
  setChecked(active);
  setText(active && !labels[1].isEmpty() ? labels[1] : labels[0]);
  SetButtonColors(this, active ? colors[1] : colors[0]);
}

// One permitted action is enough to enable the button; PerformAction therefore still checks the
// one it is about to run.
bool OrvCustomUtilityButtonWidget::ComputeEnabledState() const { return IsActionAllowed(0) || IsActionAllowed(1); }

int32_t OrvCustomUtilityButtonWidget::ButtonListPosition() const {
  if (buttonList_ == nullptr) return -1;
  // The test comes before the decrement, so the unsigned index ends the loop at 0 instead of
  // wrapping. A button missing from the list gives -1.
  for (uint32_t i = buttonList_->GetNumItems(); i-- > 0;) {
    if ((*buttonList_)[i] == this) return int32_t(i);
  }
  return -1;
}

// The ids are those given to AddItem in mousePressEvent and must stay in step with them. Moving
// and removing are only signalled, because the button list is const here and belongs to the
// window.
void OrvCustomUtilityButtonWidget::PopupMenuItemSelected(int value1, int value2, int id) {
  (void)value1;
  (void)value2;
  switch (id) {
    case 0: ShowEditDialog(); break;
    case 1: Q_EMIT MoveButtonLeft(); break;
    case 2: Q_EMIT MoveButtonRight(); break;
    case 3: Q_EMIT RemoveButton(); break;
    case 4: Q_EMIT RemoveAllButtons(); break;
    default: break;
  }
}

void OrvCustomUtilityButtonWidget::ShowEditDialog() {
  // Deleting null is harmless, but a stale pointer would be deleted twice; that is why
  // EditorClosed has to clear editor_ when the open editor goes away.
  delete editor_;
  editor_ = new OrvCustomUtilityButtonEditor(this, Qt::Dialog);
  (void)ShowAndRaiseWindow(editor_);  // the window places itself; nothing to act on
}

void OrvCustomUtilityButtonWidget::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() == Qt::RightButton) {
    auto* menu = new OrvPopupMenu(true, this);  // deletes itself after its result
    connect(menu, &OrvPopupMenu::PopupMenuResult, this,
            [this](int value1, int value2, int id, QAction*) { PopupMenuItemSelected(value1, value2, id); });
    const int32_t position = ButtonListPosition();
    menu->AddItem(tr("Edit Button") + GetSymbolText(11, fontMetrics()), 0);
    menu->addSeparator();
    // Enabled by position: in a list of three, position 0 turns Left off, and position 2 turns
    // Right off because 3 < 3 fails.
    menu->AddItem(tr("Move Button Left"), 1, buttonList_ != nullptr && position > 0);
    menu->AddItem(tr("Move Button Right"), 2,
                  buttonList_ != nullptr && position + 1 < int32_t(buttonList_->GetNumItems()));
    menu->addSeparator();
    menu->AddItem(tr("Remove Button"), 3);
    menu->addSeparator();
    menu->AddItem(tr("Remove All Buttons"), 4);
    menu->Go(0, 0);
    // Returns before mouseDown_ is set, so opening the menu neither runs the press action nor
    // shows the button as held.
    return;
  }
  // The tool button's own handling never runs, so Qt never toggles the checked state.
  mouseDown_ = true;
  // PerformAction has to stand first: with the operands swapped, a button with activeWhen 4 would
  // skip its action. That mode refreshes whatever the result, as its look follows mouseDown_,
  // which is set before this.
  if (PerformAction(0) || activeWhen == 4) RefreshDisplay();
}

void OrvCustomUtilityButtonWidget::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  // Mirrors the press: a right click ran no action and set no mouseDown_, so its release has
  // nothing to undo.
  if (event->button() == Qt::RightButton) return;
  mouseDown_ = false;
  if (PerformAction(1) || activeWhen == 4) RefreshDisplay();
}

}  // namespace msgkit
