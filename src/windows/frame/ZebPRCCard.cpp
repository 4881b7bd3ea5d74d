// ZebPRCCard.cpp — DSP module cards: the DSP ID field, its claim and its message.
#include "windows/frame/ZebPRCCard.h"

#include "msgkit/message/Message.h"
#include "msgkit/util/String.h"
#include "widgets/OrvLineEdit.h"
#include "windows/frame/IZebConfigOwner.h"
#include "windows/frame/ZebChannel.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>

namespace msgkit {

namespace {

// Keeps a DSP module's ID in step between the index watcher that claims it, the text field that
// shows it and the message that saves it. Typing, SetDSPID, a restore and the constructor all
// change the ID through SetIndex, which caps it, hands it to the watcher and refreshes the field.
// The count given to ClaimCountChanged then decides the field's colour. IDs are stored from 0 and
// shown from 1, and code here must allow for the field not existing until the card is first shown.
constexpr QColor kDSPIDDuplicateColor(255, 230, 230);
// The load that reports as 100 percent, so a load of 5000 prints as 25.00%.
constexpr double kDSPCapacityUnits = 20000.0;

void PaintDSPIDClaims(QLineEdit* field, int32_t count) {
  QPalette palette = field->palette();
  // Only a count of exactly 1 gets the normal colour. A count of 0 is tinted too, which is how a
  // field without an ID shows.
  palette.setColor(QPalette::Base, count == 1 ? QApplication::palette().color(QPalette::Base) : kDSPIDDuplicateColor);
  field->setPalette(palette);
}

}  // namespace

ZebPRCCard::ZebPRCCard(QWidget* parent, ZebSlot* slot, int32_t type) : ZebCard(parent, slot), type_(type) {
  ZebIndexWatcher::SetIndexSet(FindIndexSet(kIndexKindDSPIDs));
  if (IsSystemDSP()) {
    const int32_t frame = GetFrameIndex(true);
    // The field does not exist yet, so ShowIndex returns at once here and EnsureWidgets fills in
    // the text later.
    if (frame >= 0) SetIndex(frame);
  }
}

void ZebPRCCard::EnsureWidgets() {
  if (widgetsMade_) return;
  widgetsMade_ = true;
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(1);
  layout->addStretch(10);
  auto* panel = new QFrame(this);
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Sunken);
  panel->setLineWidth(1);
  auto* panelLayout = new QHBoxLayout(panel);
  panelLayout->setContentsMargins(1, 1, 1, 1);
  panelLayout->setSpacing(3);
  panelLayout->addWidget(new QLabel(QCoreApplication::translate("ZebPRCCard", "DSP ID"), panel));
  dspField_ = new OrvLineEdit(QStringLiteral("99"), panel);
  dspField_->setReadOnly(IsSystemDSP());
  panelLayout->addWidget(dspField_);
  layout->addWidget(panel);
  // Filling the field before the connections are made keeps this first text from being reported as
  // a state change.
  ShowIndex();
  connect(dspField_, &QLineEdit::editingFinished, this, &ZebPRCCard::DSPIDChanged);
  connect(dspField_, &QLineEdit::textChanged, this, &ZebCard::StateChanged);
}

OrvLineEdit* ZebPRCCard::GetDSPIDField() {
  EnsureWidgets();
  return dspField_;
}

void ZebPRCCard::showEvent(QShowEvent* event) {
  EnsureWidgets();
  ZebCard::showEvent(event);
}

void ZebPRCCard::ShowIndex() {
  if (dspField_ == nullptr) return;
  const QString text = GetIndex() < 0 ? QString() : QString::number(GetIndex() + 1);
  // Setting a line edit's text moves the cursor and clears its undo history, so an unchanged text
  // is left alone.
  if (dspField_->text() != text) dspField_->setText(text);
  PaintDSPIDClaims(dspField_, GetIndex() < 0 ? 0 : claimCount_);
}

void ZebPRCCard::AppendReportText(String& report) {
  ZebCard::AppendReportText(report);
  IZebConfigOwner* owner = GetOwner();
  // Without an owner or an ID the load counts as 0, and an index of -1 prints as ID 0.
  const int32_t load = owner != nullptr && GetIndex() >= 0 ? owner->GetDSPLoad(GetIndex()) : 0;
  const QString text = QStringLiteral(": ") + QCoreApplication::translate("ZebPRCCard", "DSP ID") +
                       QString::asprintf("=%li %.02f%%", long(GetIndex()) + 1, load * 100.0 / kDSPCapacityUnits);
  (void)report.AppendChars(text.toUtf8().constData());
}

int32_t ZebPRCCard::SaveToMessage(Message& out, Message* sendSide) {
  if (ZebCard::SaveToMessage(out, sendSide) != 0) return -1;
  // A system module's ID follows from its frame, so it is neither written here nor read back on
  // restore.
  if (IsSystemDSP()) return 0;
  return out.AppendInt32("dspid", GetDSPID());
}

void ZebPRCCard::RestoreFromMessage(const Message& in, bool resolveConflicts) {
  ZebCard::RestoreFromMessage(in, resolveConflicts);
  if (IsSystemDSP()) return;
  int32_t dsp = -1;
  if (in.ReadInt32("dspid", dsp) == 0) SetIndex(dsp);
  ZebIndexSet* set = GetIndexSet();
  if (!resolveConflicts || set == nullptr) return;
  // A restored ID with a single claim is kept. Otherwise each pass claims the next candidate and
  // the following pass tests it: with 32 and 33 held by others, the card settles on 34. If every
  // candidate is taken, it ends on 55 as a duplicate.
  for (int32_t id = kFirstExpansionDSPID; id <= kMaxDSPID; ++id) {
    if (GetIndex() >= 0 && set->GetClaimCount(GetIndex()) <= 1) break;
    SetIndex(id);
  }
}

QString ZebPRCCard::GetCardName() const {
  switch (type_) {
    case 14: return QCoreApplication::translate("ZebPRCCard", "System DSP Module");
    case 15: return QCoreApplication::translate("ZebPRCCard", "Expansion DSP Module");
    default: return QCoreApplication::translate("ZebPRCCard", "Unknown DSP Module");
  }
}

int32_t ZebPRCCard::GetFirstUnnumberedKind() { return GetDSPID() < 0 ? kIndexKindDSPIDs : -1; }

QString ZebPRCCard::GetChannelTitlePrefix() const { return QStringLiteral("dsp"); }

int32_t ZebPRCCard::SetDSPID(int32_t dsp) {
  if (IsSystemDSP()) return -1;
  SetIndex(dsp);
  return 0;
}

void ZebPRCCard::SetIndex(int32_t index) {
  // Only the upper end is capped; a negative index passes through and means no ID.
  if (index > kMaxDSPID) index = kMaxDSPID;
  const int32_t before = GetIndex();
  ZebIndexWatcher::SetIndex(index);
  if (GetIndex() < 0) claimCount_ = 0;
  ShowIndex();
  // A change of number is a change of the card's saved state, shown or not.
  if (dspField_ == nullptr && GetIndex() != before) StateChanged();
}

void ZebPRCCard::ClaimCountChanged(int32_t count) {
  claimCount_ = count;
  if (dspField_ != nullptr) PaintDSPIDClaims(dspField_, count);
}

// The field counts from 1, so a typed 5 becomes index 4. SetIndex then rewrites the text to match
// the index that was kept.
void ZebPRCCard::DSPIDChanged() { SetIndex(ReadLeadingNumber(dspField_->text(), kMaxDSPID + 2, false) - 1); }

}  // namespace msgkit
