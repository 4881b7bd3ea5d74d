// OrvAssignableButtonWidget.cpp — one assignment slot of a channel: an enable toggle showing the assigned target's number, picked from a number menu.
#include "widgets/OrvAssignableButtonWidget.h"

#include "qtsupport/OrvNumericMenu.h"
#include "widgets/OrvSimpleWidget.h"

#include <QMouseEvent>

namespace msgkit {
namespace {

// Runs a toggle that has a second control point, the index of its assigned target, beside its own
// on/off value. The index is stored zero-based and shown one-based, and each change of it also
// pages a third subscriber to the target's label for the tool tip. A menu choice goes through
// SetIndex(), which writes the value and refreshes the text. An arrow choice also passes the next
// index through SequencingSignal() to connected buttons, all within one gateway batch.
constexpr int32_t kHiddenSubscriberBits = int32_t(1u << kHiddenFlagBit);
// Field name in saved archives: if it changes, older archives restore without their index.
const char kIndexArchiveField[] = "abw_idx";

}  // namespace

// The index subscriber follows the page source and reports to this button. The label subscriber
// has neither page source nor receiver: UpdateAssignmentText() pages it, and GetToolTipText()
// reads it on demand.
OrvAssignableButtonWidget::OrvAssignableButtonWidget(const QString& text, IControlPointValueUpdateGateway* gateway,
                                                     IPageController* pageSource, QWidget* parent)
    : OrvToggleButtonWidget(QString(), gateway, pageSource, parent),
      indexSubscriber_(this, gateway, pageSource, kHiddenSubscriberBits),
      labelSubscriber_(nullptr, gateway, nullptr, kHiddenSubscriberBits) {
  (void)text;  // the assigned number is the text
}

OrvAssignableButtonWidget::~OrvAssignableButtonWidget() { delete menu_; }

// The menu takes its font size only when built, so the old one is dropped and the next press
// builds another.
void OrvAssignableButtonWidget::SetMenuFontSize(int32_t pixels) {
  if (pixels == menuFontSize_) return;
  menuFontSize_ = pixels;
  delete menu_;
  menu_ = nullptr;
}

void OrvAssignableButtonWidget::UpdateAssignmentText() {
  const ControlPointValue& index = indexSubscriber_.GetNormalizedValue();
  if (index.GetType() != kValueTypeInt32) {
    setText(QString());
    return;
  }
  const int32_t n = index.GetInt32();
  // Widened before adding 1, so the largest index cannot overflow. Index 4 shows "5"; a negative
  // index shows nothing.
  setText(n >= 0 ? QString::number(qlonglong(n) + 1) : QString());
  // The label follows the assigned target; the third page value still turns it off.
  const int16_t page = n >= INT16_MIN && n <= INT16_MAX ? int16_t(n) : int16_t(-1);
  // An index outside the 16-bit range is passed as page -1 instead of being cut to some other
  // target.
  labelSubscriber_.SetPageIndices(page, 0, pageEmpty_);
}

void OrvAssignableButtonWidget::SetIndex(int32_t index) {
  // The text is refreshed right here and does not wait for an update from the gateway.
  indexSubscriber_.SetNormalizedValue(ControlPointValue(index), 0);
  UpdateAssignmentText();
}

void OrvAssignableButtonWidget::HideMenu() {
  if (menu_ != nullptr) menu_->hide();
}

void OrvAssignableButtonWidget::ValueSelected(int number) {
  HideMenu();
  // Menu numbers start at 1, so anything lower is no target and changes nothing.
  if (number - 1 < 0) return;
  SetIndex(number - 1);
}

void OrvAssignableButtonWidget::RippleSelected(int number) {
  HideMenu();
  if (number - 1 < 0) return;
  IControlPointValueUpdateGateway* gateway = GetGatewayInUse();
  // The batch stays open while the signal runs, so directly connected buttons write their index
  // into it too.
  gateway->BeginBatch(nullptr);
  SetIndex(number - 1);
  // A count of 0 would divide by zero: the chain then starts over at target 1.
  Q_EMIT SequencingSignal(choiceCount_ > 0 ? number % choiceCount_ : 0);
  (void)gateway->EndBatch();  // the gateway logs a failed send
  UpdateAssignmentText();
}

// Takes the given index and hands on the following one, back to 0 after the last: with 8 choices,
// index 7 passes on 0. Nothing here ends the chain, so the connections must not form a ring.
void OrvAssignableButtonWidget::SequencingSlot(int index) {
  SetIndex(index);
  Q_EMIT SequencingSignal(choiceCount_ > 0 ? (index + 1) % choiceCount_ : 0);
}

void OrvAssignableButtonWidget::mousePressEvent(QMouseEvent* event) {
  // Without permission to change the index, even a right click is left to the base class.
  if ((!menuOnAnyClick_ && event->button() != Qt::RightButton) || !indexSubscriber_.ComputeEnabledState()) {
    OrvToggleButtonWidget::mousePressEvent(event);
    return;
  }
  event->accept();
  // The menu's range is fixed when it is built, so a changed choice count needs a new menu.
  if (menu_ != nullptr && menu_->Last() - menu_->First() + 1 != choiceCount_) {
    delete menu_;
    menu_ = nullptr;
  }
  if (menu_ == nullptr) {
    menu_ = new OrvNumericMenu(1, choiceCount_, true, this, nullptr, 0, menuFontSize_);
    connect(menu_, &OrvNumericMenu::NumberSelected, this, &OrvAssignableButtonWidget::ValueSelected);
    connect(menu_, &OrvNumericMenu::ArrowSelected, this, &OrvAssignableButtonWidget::RippleSelected);
  }
  const ControlPointValue& index = indexSubscriber_.GetRawValue();
  menu_->PopupAtCursor(index.GetType() == kValueTypeInt32 ? index.GetInt32() + 1 : 1);
}

void OrvAssignableButtonWidget::ControlPointValueUpdated(const ControlPointAddress& address,
                                                         const ControlPointValue& value) {
  const ControlPointAddress& indexAddress = indexSubscriber_.GetSubscribedAddress();
  // With no index address set, an update for an empty address would otherwise pass as the index.
  if (indexAddress != ControlPointAddress() && address == indexAddress) {
    UpdateAssignmentText();
    if (IsValueKnown()) RefreshDisplay();
    return;
  }
  OrvToggleButtonWidget::ControlPointValueUpdated(address, value);
}

void OrvAssignableButtonWidget::SetPageIndices(int16_t index0, int16_t index1, int16_t empty) {
  // Stored before the base call, so a text update during it already pages the label with the new
  // value.
  pageEmpty_ = empty;
  OrvToggleButtonWidget::SetPageIndices(index0, index1, empty);
}

// Both values must be known, the toggle's own and the index.
bool OrvAssignableButtonWidget::IsValueKnown() const {
  return OrvToggleButtonWidget::IsValueKnown() && indexSubscriber_.IsValueKnown();
}

int32_t OrvAssignableButtonWidget::SaveToMessage(Message& archive, uint32_t flags) const {
  if (OrvToggleButtonWidget::SaveToMessage(archive, flags) != 0) return -1;
  // The index goes into a message of its own, which keeps its fields apart from those the base
  // class wrote.
  MessageRef index = GetMessageFromPool(0);
  if (!index || indexSubscriber_.SaveToMessage(*index, flags) != 0) return -1;
  return archive.AppendMessage(kIndexArchiveField, index);
}

int32_t OrvAssignableButtonWidget::RestoreFromMessage(const Message& archive, uint32_t flags) {
  MessageRef index;
  // A missing or unreadable index is no error: the current one stays, and the result comes from
  // the base class alone.
  if (archive.ReadMessage(kIndexArchiveField, index) == 0 && index &&
      indexSubscriber_.RestoreFromMessage(*index, flags) == 0) {
    UpdateAssignmentText();
  }
  return OrvToggleButtonWidget::RestoreFromMessage(archive, flags);
}

QString OrvAssignableButtonWidget::GetToolTipText(const QPoint& position) const {
  QString text = OrvToggleButtonWidget::GetToolTipText(position);
  const ControlPointValue& label = labelSubscriber_.GetRawValue();
  // The label is only added to an existing tip, never shown alone.
  if (!text.isEmpty() && label.GetType() == kValueTypeString) {
    text += QStringLiteral("\n(%1)").arg(QString::fromUtf8(label.GetString()));
  }
  return text;
}

void OrvAssignableButtonWidget::showEvent(QShowEvent* event) {
  OrvToggleButtonWidget::showEvent(event);
  // Each subscriber has its own hidden bit, so both must be cleared here and set again in
  // hideEvent().
  indexSubscriber_.ClearFlagBit(kHiddenFlagBit);
  labelSubscriber_.ClearFlagBit(kHiddenFlagBit);
}

void OrvAssignableButtonWidget::hideEvent(QHideEvent* event) {
  OrvToggleButtonWidget::hideEvent(event);
  indexSubscriber_.SetFlagBit(kHiddenFlagBit);
  labelSubscriber_.SetFlagBit(kHiddenFlagBit);
}

}  // namespace msgkit
