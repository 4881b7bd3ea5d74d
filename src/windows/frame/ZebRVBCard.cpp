// ZebRVBCard.cpp — room-acoustics cards: IDs, return rows and the unit's wiring entries.
#include "windows/frame/ZebRVBCard.h"

#include "msgkit/message/Message.h"
#include "msgkit/util/String.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "windows/frame/ZebChannel.h"
#include "windows/frame/ZebLoadSums.h"
#include "windows/frame/ZebPRCCard.h"
#include "windows/frame/ZebPlugInConfigList.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>

namespace msgkit {

namespace {

// Runs a card with two separate IDs, the Ambra ID held by the card's own watcher and the DSP ID
// held by a field that is a watcher itself, plus up to two rows of returns. Either ID is capped,
// shown from 1 and tinted unless it has exactly one claim. Rows count as processed only while a
// plug-in is on, which decides their load, mix points and remote channels. Saving lets the base
// class write the rows first and then extends those row messages with the unit's entries.
constexpr QColor kAmbraDuplicateColor(255, 230, 230);
constexpr int32_t kAmbraEntryType = 4;
constexpr int32_t kAmbraDefaultChannelType = 5;
constexpr int32_t kRemoteModeProcessed = 5;
constexpr int32_t kRemoteModePlain = 3;

void PaintAmbraClaims(QLineEdit* field, int32_t count) {
  QPalette palette = field->palette();
  palette.setColor(QPalette::Base, count == 1 ? QApplication::palette().color(QPalette::Base) : kAmbraDuplicateColor);
  field->setPalette(palette);
}

void ShowAmbraIndex(QLineEdit* field, int32_t index) {
  // Index 4 shows as 5, and a negative index as an empty field.
  const QString text = index < 0 ? QString() : QString::number(index + 1);
  if (field->text() != text) field->setText(text);
}

}  // namespace

AmbraDSPIDLineEdit::AmbraDSPIDLineEdit(QWidget* parent, ZebIndexSet* dspIDs)
    : OrvLineEdit(QStringLiteral("88"), parent), ZebIndexWatcher(dspIDs) {
  connect(this, &QLineEdit::editingFinished, this, &AmbraDSPIDLineEdit::DSPIDChanged);
}

void AmbraDSPIDLineEdit::SetIndex(int32_t index) {
  // Too high a number is lowered to the highest DSP ID rather than refused; a negative one passes
  // through as no ID.
  ZebIndexWatcher::SetIndex(std::min(index, ZebPRCCard::kMaxDSPID));
  ShowAmbraIndex(this, GetIndex());
  // Without an ID the tint is set here directly instead of waiting for a claim count.
  if (GetIndex() < 0) PaintAmbraClaims(this, 0);
}

void AmbraDSPIDLineEdit::ClaimCountChanged(int32_t count) { PaintAmbraClaims(this, count); }

void AmbraDSPIDLineEdit::DSPIDChanged() { SetIndex(ReadLeadingNumber(text(), ZebPRCCard::kMaxDSPID + 2, false) - 1); }

AmbraEightChannelView::AmbraEightChannelView(QWidget* parent, ZebChannelCard* card, int32_t rowNumber,
                                             ZebEightChannelView* previous)
    : ZebEightChannelView(parent, card, rowNumber, false, QCoreApplication::translate("ZebRVBCard", "Returns"), 7,
                          previous, -1, 0, 0) {}

// Any checked item counts, so meters alone make the row a processed one.
bool AmbraEightChannelView::HasPluginsOn() const { return GetPlugIns()->GetFlags() != 0; }

int32_t AmbraEightChannelView::GetDSPLoadEstimate(int32_t dsp) {
  return HasPluginsOn() ? ZebEightChannelView::GetDSPLoadEstimate(dsp) : 0;
}

int32_t AmbraEightChannelView::GetMixPoints(int32_t dsp) {
  return HasPluginsOn() ? ZebEightChannelView::GetMixPoints(dsp) : 0;
}

void AmbraEightChannelView::CountChannels(int32_t& inputs, int32_t& remote) {
  // The returns are inputs whether or not they are processed; only processed ones also count as
  // remote.
  inputs += kRowChannels;
  if (HasPluginsOn()) remote += kRowChannels;
}

int32_t AmbraEightChannelView::GenerateDSPPlugins(Message& row) {
  if (!HasPluginsOn()) return 0;
  ZebPlugInConfigList* plugIns = GetPlugIns();
  // The added 0x90 shares no bits with the plug-in flags, so the sum acts as a bitwise or: EQ
  // alone gives 0x94.
  return AddDSPPlugin(row, 2, plugIns->GetFlags() + 0x90, plugIns->GetDelayMS(false), plugIns->GetNumEQs(),
                      plugIns->GetCompType(), -2, -4, true);
}

ZebRVBCard::ZebRVBCard(QWidget* parent, ZebSlot* slot, int32_t type) : ZebChannelCard(parent, slot), type_(type) {
  ZebIndexWatcher::SetIndexSet(FindIndexSet(kIndexKindAmbraIDs));
  auto* header = new QWidget(this);
  auto* headerLayout = new QHBoxLayout(header);
  headerLayout->setContentsMargins(5, 5, 5, 5);
  headerLayout->setSpacing(3);
  headerLayout->addStretch(1);
  ambraField_ =
      NewLabelledLineEdit(QCoreApplication::translate("ZebRVBCard", "Ambra ID"), QStringLiteral("99"), header, headerLayout);
  headerLayout->addSpacing(10);
  headerLayout->addWidget(new QLabel(QCoreApplication::translate("ZebRVBCard", "DSP ID"), header));
  headerLayout->addSpacing(4);
  dspField_ = new AmbraDSPIDLineEdit(header, FindIndexSet(kIndexKindDSPIDs));
  MakeWidgetBackgroundSolid(dspField_);
  headerLayout->addWidget(dspField_);
  layout()->addWidget(header);
  connect(ambraField_, &QLineEdit::editingFinished, this, &ZebRVBCard::AmbraIDChanged);
  connect(ambraField_, &QLineEdit::textChanged, this, &ZebCard::StateChanged);
  connect(dspField_, &QLineEdit::textChanged, this, &ZebCard::StateChanged);
  // Type 18 has one row of returns, type 19 has two, and any other type has only the header with
  // its IDs.
  const int32_t rows = type_ == 18 ? 1 : (type_ == 19 ? 2 : 0);
  AmbraEightChannelView* previous = nullptr;
  for (int32_t i = 0; i < rows; ++i) {
    auto* row = new AmbraEightChannelView(this, this, i, previous);
    AddRow(row, 0);
    // Each row is given the one before it, so the rows have to be created in order.
    previous = row;
  }
  // Both fields start out tinted, since neither has been given an ID yet.
  dspField_->ClaimCountChanged(0);
  PaintAmbraClaims(ambraField_, 0);
}

QString ZebRVBCard::GetCardName() const { return QCoreApplication::translate("ZebRVBCard", "Ambra Extension"); }
QString ZebRVBCard::GetChannelTitlePrefix() const { return QStringLiteral("am"); }

int32_t ZebRVBCard::GetFrameIndex(bool forDisplay) const {
  // The unit runs on a module of its own: its rows have no home DSP to execute on.
  return forDisplay ? ZebChannelCard::GetFrameIndex(true) : -1;
}

void ZebRVBCard::AppendReportText(String& report) {
  ZebChannelCard::AppendReportText(report);
  // The index is widened before 1 is added, so the sum cannot overflow; -1 prints as 0.
  const QString text = QStringLiteral("\n   ") + QCoreApplication::translate("ZebRVBCard", "Ambra ID") +
                       QStringLiteral("=%1 ").arg(int64_t(GetIndex()) + 1);
  (void)report.AppendChars(text.toUtf8().constData());
}

int32_t ZebRVBCard::SaveToMessage(Message& out, Message* sendSide) {
  if (ZebChannelCard::SaveToMessage(out, sendSide) != 0) return -1;
  if (out.AppendInt32("ambraid", GetIndex()) != 0) return -1;
  const QList<ZebChannelRow*>& rows = GetRows();
  int32_t mask = 0;
  for (int32_t k = 0; k < rows.size() && k < 2; ++k) {
    // One bit per processed row: with only the second row processed, the mask is 2.
    if (static_cast<AmbraEightChannelView*>(rows[k])->HasPluginsOn()) mask |= 1 << k;
  }
  MessageRef row;
  // Picks up the row messages the base class has just saved, matching them to the views by
  // position. The loop ends without an error at the first row that cannot be read.
  for (uint32_t k = 0; k < uint32_t(rows.size()) && out.ReadMessage("row", k, row) == 0 && row.IsValid(); ++k) {
    auto* view = static_cast<AmbraEightChannelView*>(rows[int32_t(k)]);
    if (row->AppendInt32("forcechannelsubtype", kSubTypeAmbra) != 0) return -1;
    // One entry describes the whole unit, so only the first row carries it.
    if (k == 0) {
      MessageRef entry = GetMessageFromPool();
      if (!entry.IsValid() || entry->AppendInt32("type", kAmbraEntryType) != 0 ||
          entry->AppendInt32("priority", 1) != 0) {
        return -1;
      }
      const int32_t delay = DelaySamples(view->GetPlugIns()->GetDelayMS(false));
      // The values all go into one repeated field, so only their order tells them apart. The third
      // is the number of returns, 16 for two rows, and the delay is the first row's, 0 while its
      // delay item is off.
      for (int32_t value : {-2, 0, int32_t(rows.size()) * kRowChannels, 0, 0, GetIndex(), delay, mask}) {
        if (entry->AppendInt32("param", value) != 0) return -1;
      }
      if (entry->AppendInt32("remoteframe", GetDSPID()) != 0 || row->AppendMessage("dspplugins", entry) != 0) return -1;
      if (row->AppendBool("nosubchainid", false) != 0) return -1;
    }
    if (row->AppendBool("disablelinkxmit", true) != 0) return -1;
    if (row->AppendInt32("remotemode", view->HasPluginsOn() ? kRemoteModeProcessed : kRemoteModePlain) != 0) return -1;
  }
  if (out.AppendInt32("defaultchantype", kAmbraDefaultChannelType) != 0) return -1;
  return out.AppendInt32("dspid", GetDSPID());
}

void ZebRVBCard::RestoreFromMessage(const Message& in, bool resolveConflicts) {
  ZebChannelCard::RestoreFromMessage(in, resolveConflicts);
  int32_t value = -1;
  if (in.ReadInt32("ambraid", value) == 0) SetIndex(value);
  if (resolveConflicts && GetIndexSet() != nullptr) {
    // A restored ID with no other claimant is kept. Otherwise the IDs are tried upward from 0,
    // each claimed in one pass and tested in the next; if none is free, the card stays on the
    // highest as a duplicate.
    for (int32_t id = 0; id <= kMaxAmbraID; ++id) {
      if (GetIndex() >= 0 && GetIndexSet()->GetClaimCount(GetIndex()) <= 1) break;
      SetIndex(id);
    }
  }
  if (in.ReadInt32("dspid", value) == 0) dspField_->SetIndex(value);
  ZebIndexSet* dspIDs = dspField_->GetIndexSet();
  if (resolveConflicts && dspIDs != nullptr) {
    // The same search for the DSP ID, but from 32 up, the range that expansion modules also
    // resolve into.
    for (int32_t id = ZebPRCCard::kFirstExpansionDSPID; id <= ZebPRCCard::kMaxDSPID; ++id) {
      if (dspField_->GetIndex() >= 0 && dspIDs->GetClaimCount(dspField_->GetIndex()) <= 1) break;
      dspField_->SetIndex(id);
    }
  }
}

int32_t ZebRVBCard::GetDSPLoadEstimate(int32_t dsp) {
  int32_t load = ZebChannelCard::GetDSPLoadEstimate(dsp);
  // The unit's own load comes on top of its rows' and counts only for the DSP it is numbered with.
  // Testing for a negative number keeps an unset ID from matching.
  if (!GetRows().isEmpty() && dsp >= 0 && dsp == GetDSPID()) load += kUnitLoad;
  return load;
}

void ZebRVBCard::AddDSPLoads(ZebLoadSums& sums) {
  ZebChannelCard::AddDSPLoads(sums);
  // Adds the same unit load as GetDSPLoadEstimate, so the two must be changed together.
  if (!GetRows().isEmpty()) sums.AddDSPLoad(GetDSPID(), kUnitLoad);
}

void ZebRVBCard::CountChannels(int32_t& inputs, int32_t& remote) {
  // The caller's totals may already hold other cards' channels, so this card's are counted
  // separately for the test below to see them alone.
  int32_t ownInputs = 0;
  int32_t ownRemote = 0;
  ZebChannelCard::CountChannels(ownInputs, ownRemote);
  // Sixteen returns with eight processed elsewhere travel as 24 inputs and nothing remote.
  if (ownInputs == 16 && ownRemote == 8) {
    ownInputs = 24;
    ownRemote = 0;
  }
  inputs += ownInputs;
  remote += ownRemote;
}

int32_t ZebRVBCard::GetFirstUnnumberedKind() { return GetIndex() < 0 ? kIndexKindAmbraIDs : -1; }

int32_t ZebRVBCard::SetDSPID(int32_t dsp) {
  // This never reports a refusal, as a number above the limit is capped by the field.
  dspField_->SetIndex(dsp);
  return 0;
}

void ZebRVBCard::SetIndex(int32_t index) {
  // The cap comes before the claim, so no ID above the limit is ever claimed.
  ZebIndexWatcher::SetIndex(std::min(index, kMaxAmbraID));
  ShowAmbraIndex(ambraField_, GetIndex());
  if (GetIndex() < 0) PaintAmbraClaims(ambraField_, 0);
}

void ZebRVBCard::ClaimCountChanged(int32_t count) {
  if (ambraField_ != nullptr) PaintAmbraClaims(ambraField_, count);
}

// A typed 3 becomes index 2; SetIndex then rewrites the field with the number that was kept.
void ZebRVBCard::AmbraIDChanged() { SetIndex(ReadLeadingNumber(ambraField_->text(), kMaxAmbraID + 2, false) - 1); }

}  // namespace msgkit
