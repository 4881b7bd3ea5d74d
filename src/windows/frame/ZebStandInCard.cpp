// ZebStandInCard.cpp — name, kind and DSP ID of a card type without its own class yet.
#include "windows/frame/ZebStandInCard.h"

#include "msgkit/message/Message.h"
#include "windows/frame/ZebCardTypes.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace msgkit {

namespace {

// Gives a card type a name and, for three kinds, a DSP ID claimed in a shared index set. The claim
// is made in the constructor, while the widgets wait for the first showing or a call to
// GetDSPIDField, so methods here must cope with a null dspField_. Edits, loaded values and
// SetDSPID all meet in SetIndex, which updates the claim and then the field.
constexpr QColor kDuplicateColor(255, 230, 230);

// Only a count of 1 gives the normal colour, so a field without an ID, painted with 0, is tinted
// too. The normal colour comes from the application because the field's own palette may still hold
// the tint.
void PaintClaimCount(QLineEdit* field, int32_t count) {
  QPalette palette = field->palette();
  palette.setColor(QPalette::Base, count == 1 ? QApplication::palette().color(QPalette::Base) : kDuplicateColor);
  field->setPalette(palette);
}

}  // namespace

ZebStandInCard::ZebStandInCard(QWidget* parent, ZebSlot* slot, int32_t type) : ZebCard(parent, slot), type_(type) {
  if (!HasDSPID()) return;
  ZebIndexWatcher::SetIndexSet(FindIndexSet(kIndexKindDSPIDs));
  if (IsSystemDSP()) {
    const int32_t frame = GetFrameIndex(true);
    // A system DSP takes its number from the frame, which is why its field is read-only and its ID
    // is neither saved nor restored.
    if (frame >= 0) SetIndex(frame);
  }
}

void ZebStandInCard::EnsureWidgets() {
  if (widgetsMade_) return;
  widgetsMade_ = true;
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(1);
  layout->addWidget(new QLabel(GetCardTypeName(type_), this));
  layout->addStretch(10);
  if (!HasDSPID()) return;
  auto* panel = new QFrame(this);
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Sunken);
  panel->setLineWidth(1);
  auto* panelLayout = new QHBoxLayout(panel);
  panelLayout->setContentsMargins(1, 1, 1, 1);
  panelLayout->setSpacing(3);
  panelLayout->addWidget(new QLabel(QCoreApplication::translate("ZebPRCCard", "DSP ID"), panel));
  dspField_ = new QLineEdit(panel);
  dspField_->setFixedWidth(dspField_->fontMetrics().horizontalAdvance(QStringLiteral("999")) + 12);
  dspField_->setReadOnly(IsSystemDSP());
  panelLayout->addWidget(dspField_);
  layout->addWidget(panel);
  // Fills the field before textChanged is connected, so building the widgets does not count as a
  // change of state.
  ShowIndex();
  connect(dspField_, &QLineEdit::editingFinished, this, &ZebStandInCard::DSPIDChanged);
  connect(dspField_, &QLineEdit::textChanged, this, &ZebCard::StateChanged);
}

QLineEdit* ZebStandInCard::GetDSPIDField() {
  EnsureWidgets();
  return dspField_;
}

void ZebStandInCard::showEvent(QShowEvent* event) {
  EnsureWidgets();
  ZebCard::showEvent(event);
}

void ZebStandInCard::ShowIndex() {
  if (dspField_ == nullptr) return;
  const QString text = GetIndex() < 0 ? QString() : QString::number(GetIndex() + 1);
  if (dspField_->text() != text) dspField_->setText(text);
  PaintClaimCount(dspField_, GetIndex() < 0 ? 0 : claimCount_);
}

bool ZebStandInCard::HasDSPID() const {
  const int32_t kind = CardKindOfType(type_);
  return kind == int32_t(ZebCardKind::kSystemDSP) || kind == int32_t(ZebCardKind::kExpansionDSP) ||
         kind == int32_t(ZebCardKind::kRoomAcoustics);
}

int32_t ZebStandInCard::SaveToMessage(Message& out, Message* sendSide) {
  if (ZebCard::SaveToMessage(out, sendSide) != 0) return -1;
  if (!HasDSPID() || IsSystemDSP()) return 0;
  return out.AppendInt32("dspid", GetDSPID());
}

void ZebStandInCard::RestoreFromMessage(const Message& in, bool resolveConflicts) {
  ZebCard::RestoreFromMessage(in, resolveConflicts);
  if (!HasDSPID() || IsSystemDSP()) return;
  int32_t dsp = -1;
  if (in.ReadInt32("dspid", dsp) == 0) SetIndex(dsp);
  ZebIndexSet* set = GetIndexSet();
  if (!resolveConflicts || set == nullptr || CardKindOfType(type_) != int32_t(ZebCardKind::kExpansionDSP)) return;
  // Tries IDs upward until this card is the sole claimant; a restored ID that no other card claims
  // is kept at the first test. If all are taken, the card ends on kMaxDSPID as a duplicate.
  for (int32_t id = kFirstExpansionDSPID; id <= kMaxDSPID; ++id) {
    if (GetIndex() >= 0 && set->GetClaimCount(GetIndex()) <= 1) break;
    SetIndex(id);
  }
}

QString ZebStandInCard::GetCardName() const { return GetCardTypeName(type_); }
int32_t ZebStandInCard::GetCardKind() const { return CardKindOfType(type_); }

int32_t ZebStandInCard::GetFirstUnnumberedKind() {
  return HasDSPID() && GetDSPID() < 0 && CardKindOfType(type_) != int32_t(ZebCardKind::kRoomAcoustics)
             ? kIndexKindDSPIDs
             : -1;
}

QString ZebStandInCard::GetChannelTitlePrefix() const { return QStringLiteral("crd"); }

int32_t ZebStandInCard::SetDSPID(int32_t dsp) {
  if (!HasDSPID() || IsSystemDSP()) return -1;
  SetIndex(dsp);
  return 0;
}

void ZebStandInCard::SetIndex(int32_t index) {
  // Only the upper end is clamped; a negative index passes through and means no ID.
  if (index > kMaxDSPID) index = kMaxDSPID;
  const int32_t before = GetIndex();
  ZebIndexWatcher::SetIndex(index);
  if (GetIndex() < 0) claimCount_ = 0;
  // With a field, a changed text emits textChanged and so reaches StateChanged; the check below
  // covers a card whose widgets are not made yet.
  ShowIndex();
  // A change of number is a change of the card's saved state, shown or not.
  if (dspField_ == nullptr && GetIndex() != before) StateChanged();
}

void ZebStandInCard::ClaimCountChanged(int32_t count) {
  // Kept for a field that may not exist yet; ShowIndex paints with it once the widgets are made.
  claimCount_ = count;
  if (dspField_ != nullptr) PaintClaimCount(dspField_, count);
}

void ZebStandInCard::DSPIDChanged() {
  // Lenient: the leading digits of the trimmed text, 0 (none) without any.
  const QString text = dspField_->text().trimmed();
  int32_t value = 0;
  for (QChar c : text) {
    if (!c.isDigit()) break;
    // Growth stops above 100000, so a long row of digits cannot overflow. A text of 12a gives 12
    // and index 11; an empty one gives 0 and index -1.
    value = value > 100000 ? value : value * 10 + c.digitValue();
  }
  SetIndex(value - 1);
}

}  // namespace msgkit
