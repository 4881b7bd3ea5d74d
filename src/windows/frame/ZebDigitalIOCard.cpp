// ZebDigitalIOCard.cpp — digital I/O rows and the clock-source field.
#include "windows/frame/ZebDigitalIOCard.h"

#include "msgkit/message/Message.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "widgets/OrvComboBox.h"
#include "windows/frame/ZebIOCardInternal.h"

#include <QHBoxLayout>

namespace msgkit {

ZebDigitalIOCard::ZebDigitalIOCard(QWidget* parent, ZebSlot* slot, bool hasInputs, bool hasOutputs)
    : ZebChannelCard(parent, slot) {
  // The clock strip enters the layout before the rows and so sits above them. It starts empty:
  // subclasses add their sources after this constructor, in the order their GetClockSourceCode
  // expects.
  if (hasOutputs) {
    auto* strip = new QWidget(this);
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(3, 3, 3, 3);
    stripLayout->setSpacing(3);
    clockBox_ = new OrvQuickComboBox(strip);
    MakeWidgetBackgroundSolid(clockBox_);
    stripLayout->addWidget(clockBox_);
    stripLayout->addStretch(1);
    layout()->addWidget(strip);
    // Qt sends `activated` for a user's choice but not for setCurrentIndex, so restoring a clock
    // source doesn't report a change through this connection.
    connect(clockBox_, qOverload<int>(&OrvQuickComboBox::activated), this, &ZebCard::StateChanged);
  }
  if (hasInputs) AddIOInputRow(*this);
  if (hasOutputs) AddIOOutputRow(*this, 1, false);
}

void ZebDigitalIOCard::AddClockSource(const QString& text) {
  if (clockBox_ != nullptr) clockBox_->addItem(text);
}

int32_t ZebDigitalIOCard::SaveToMessage(Message& out, Message* sendSide) {
  if (ZebChannelCard::SaveToMessage(out, sendSide) != 0) return -1;
  if (clockBox_ == nullptr) return 0;
  // The code is stored rather than the item position, so a saved choice keeps its meaning if the
  // items are reordered together with their codes.
  return out.AppendInt32("clocksource", GetClockSourceCode(clockBox_->currentIndex()));
}

void ZebDigitalIOCard::RestoreFromMessage(const Message& in, bool resolveConflicts) {
  ZebChannelCard::RestoreFromMessage(in, resolveConflicts);
  if (clockBox_ == nullptr) return;
  // Item 0 is selected before reading, so both a missing field and a code that matches no item end
  // there.
  clockBox_->setCurrentIndex(0);
  int32_t code = 0;
  if (in.ReadInt32("clocksource", code) != 0) return;
  for (int32_t item = 0; item < clockBox_->count(); ++item) {
    // The subclass's mapping is searched backwards, item by item: for the AES/EBU card a stored 3
    // matches item 1.
    if (GetClockSourceCode(item) == code) {
      clockBox_->setCurrentIndex(item);
      return;
    }
  }
}

}  // namespace msgkit
