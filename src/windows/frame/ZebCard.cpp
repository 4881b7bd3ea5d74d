// ZebCard.cpp — card base, empty card and channel card.
#include "windows/frame/ZebCard.h"

#include "msgkit/message/Message.h"
#include "msgkit/util/String.h"
#include "windows/frame/IZebConfigOwner.h"
#include "windows/frame/ZebChannelRow.h"
#include "windows/frame/ZebConfigDisplay.h"
#include "windows/frame/ZebLoadSums.h"
#include "windows/frame/ZebSlot.h"

#include <QCoreApplication>
#include <QTimer>
#include <QVBoxLayout>

namespace msgkit {

// Gives cards their common behaviour: a base whose answers are neutral, and a channel card that
// passes each question on to its rows and combines the replies. A card finds its page and owner
// through its slot, and a link that is missing along the way gives null or -1. Rows are kept in
// the order they were added, and saving and restoring match them by that position. Changes are
// gathered: StateChanged tells the owner at once, but the page hears of the card's state one
// event-loop turn later, through StateChangedAux.
ZebCard::ZebCard(QWidget* parent, ZebSlot* slot) : QFrame(parent), slot_(slot) {
  setFrameShape(QFrame::Panel);
  setFrameShadow(QFrame::Sunken);
}

// Null for a card built without a slot, so each caller must test the result.
ZebConfigDisplay* ZebCard::GetPage() const { return slot_ != nullptr ? slot_->GetPage() : nullptr; }

IZebConfigOwner* ZebCard::GetOwner() const {
  ZebConfigDisplay* page = GetPage();
  return page != nullptr ? page->GetOwner() : nullptr;
}

// Null when there is no slot, page or owner; a card then works without claiming numbers.
ZebIndexSet* ZebCard::FindIndexSet(int32_t kind) const {
  IZebConfigOwner* owner = GetOwner();
  return owner != nullptr ? owner->GetIndexSet(kind) : nullptr;
}

void ZebCard::AppendReportText(String& report) { (void)report.AppendChars(GetCardName().toUtf8().constData()); }

void ZebCard::AppendUsedByText(String& report, int32_t dsp) {
  (void)report;
  (void)dsp;
}

int32_t ZebCard::SaveToMessage(Message& out, Message* sendSide) {
  (void)sendSide;
  // The type is virtual, so this one line writes the derived card's number. Derived saves call it
  // first and stop if it fails.
  return out.AppendInt32("cardType", GetCardType());
}

void ZebCard::RestoreFromMessage(const Message& in, bool resolveConflicts) {
  (void)in;
  (void)resolveConflicts;
}

void ZebCard::SetActive(bool active) { (void)active; }
void ZebCard::AppendExecuteOnCode(String& code) { (void)code; }

void ZebCard::CountChannels(int32_t& inputs, int32_t& remote) {
  (void)inputs;
  (void)remote;
}

void ZebCard::ApplyExecuteOnCode(const String& code, uint32_t& cursor, bool propagate) {
  (void)code;
  (void)cursor;
  (void)propagate;
}

void ZebCard::CheckStereoPairs(QString& report) { (void)report; }
bool ZebCard::IsOutputRowDSP(int32_t dsp) { return (void)dsp, false; }
void ZebCard::CollectExecuteOnDSPs(std::set<int32_t>& dsps) { (void)dsps; }
int32_t ZebCard::GetDSPLoadEstimate(int32_t dsp) { return (void)dsp, 0; }
void ZebCard::AddDSPLoads(ZebLoadSums& sums) { (void)sums; }
int32_t ZebCard::GetMixPoints(int32_t dsp) { return (void)dsp, 0; }

int32_t ZebCard::GetFrameIndex(bool forDisplay) const {
  (void)forDisplay;
  ZebConfigDisplay* page = GetPage();
  // -1 stands for a card that is on no page; callers that compute with the index must allow for
  // it.
  return page != nullptr ? page->GetFrameIndex() : -1;
}

void ZebCard::Renumber(int32_t counters[3], bool pass) {
  (void)counters;
  (void)pass;
}

bool ZebCard::IsExecutingAwayFrom(int32_t dsp) { return (void)dsp, false; }
int32_t ZebCard::GetFirstUnnumberedKind() { return -1; }
bool ZebCard::IsExecuteOnMissing(const ZebIndexSet& dspIDs) { return (void)dspIDs, false; }
void ZebCard::CountMeterPanels(int32_t counts[3]) { (void)counts; }
void ZebCard::AssignFreeIndices() {}
void ZebCard::ClearDuplicateIndices() {}
int32_t ZebCard::SetDSPID(int32_t dsp) { return (void)dsp, -1; }

void ZebCard::UpdateDSPLoadEstimates() {
  if (IZebConfigOwner* owner = GetOwner()) owner->UpdateDSPLoadEstimates();
}

void ZebCard::StateChanged() {
  // Further changes before the timer fires are absorbed: a restore that alters five fields calls
  // here five times but leads to one StateChangedAux. The timer is bound to this card, so nothing
  // is called if the card is deleted first.
  if (statePending_) return;
  statePending_ = true;
  QTimer::singleShot(0, this, &ZebCard::StateChangedAux);
  if (IZebConfigOwner* owner = GetOwner()) owner->RequestDelayedContentsChangedSet(true);
}

void ZebCard::StateChangedAux() {
  // A slot that is replacing its card must not remember the state of the card on its way out.
  if (statePending_ && slot_ != nullptr && !slot_->IsChangingCard()) {
    if (ZebConfigDisplay* page = slot_->GetPage()) page->CardStateChanged(this);
  }
  // Cleared last, so a StateChanged raised on this card while the page handles the news does not
  // start another round.
  statePending_ = false;
}

void ZebCard::ShowSetupDriveDialog(int16_t drive) {
  // The drive setup dialog belongs to the window that owns the page.
  ZebConfigDisplay* page = slot_ != nullptr ? slot_->GetPage() : nullptr;
  if (page != nullptr && page->GetOwner() != nullptr) page->GetOwner()->ShowSetupDriveDialog(page->GetFrameIndex(), drive);
}

QString ZebEmptyCard::GetCardName() const { return QCoreApplication::translate("ZebCard", "Empty"); }
QString ZebEmptyCard::GetChannelTitlePrefix() const { return QCoreApplication::translate("ZebCard", "emp"); }

// Derived constructors add their own widgets and rows through layout(), so it has to exist before
// they run.
ZebChannelCard::ZebChannelCard(QWidget* parent, ZebSlot* slot) : ZebCard(parent, slot) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
}

ZebChannelCard::~ZebChannelCard() {
  // The rows die with the widgets, after this card's own parts: their channels then release
  // their numbers and tell the others, and no view may ask this card for a title by then.
  ShowRowChannelViews(false);
}

void ZebChannelCard::AppendReportText(String& report) {
  ZebCard::AppendReportText(report);
  for (ZebChannelRow* row : rows_) {
    (void)report.AppendChars("\n    ");
    row->AppendReportText(report);
  }
}

void ZebChannelCard::AppendUsedByText(String& report, int32_t dsp) {
  // The first row alone decides, so a card is listed at most once for a DSP.
  if (rows_.isEmpty() || rows_.first()->GetExecuteOnDSP() != dsp) return;
  (void)report.AppendChars("\n    ");
  (void)report.AppendChars(QCoreApplication::translate("ZebCard", "Used by").toUtf8().constData());
  (void)report.AppendChar(' ');
  (void)report.AppendChars(GetCardName().toUtf8().constData());
}

// A failure part way returns -1 with the earlier rows already in the message, so the caller must
// not use what was written.
int32_t ZebChannelCard::SaveToMessage(Message& out, Message* sendSide) {
  if (ZebCard::SaveToMessage(out, sendSide) != 0) return -1;
  for (ZebChannelRow* row : rows_) {
    MessageRef entry = GetMessageFromPool();
    if (!entry.IsValid()) return -1;
    if (row->SaveToMessage(*entry, sendSide) != 0) return -1;
    if (out.AppendMessage("row", entry) != 0) return -1;
  }
  return 0;
}

void ZebChannelCard::RestoreFromMessage(const Message& in, bool resolveConflicts) {
  ZebCard::RestoreFromMessage(in, resolveConflicts);
  for (int32_t i = 0; i < rows_.size(); ++i) {
    MessageRef entry;
    if (in.ReadMessage("row", uint32_t(i), entry) != 0 || !entry.IsValid()) {
      // A row without an entry is still restored, from an empty message, instead of keeping its
      // former state. With four rows and two entries, rows 2 and 3 get the empty one; entries
      // beyond the last row are ignored.
      Message empty;
      rows_[i]->RestoreFromMessage(empty, resolveConflicts);
    } else {
      rows_[i]->RestoreFromMessage(*entry, resolveConflicts);
    }
  }
}

void ZebChannelCard::SetActive(bool active) {
  ZebCard::SetActive(active);
  // Deactivating hides nothing here; the views are taken away in the destructor.
  if (active) ShowRowChannelViews(true);
}

void ZebChannelCard::AppendExecuteOnCode(String& code) {
  if (rows_.isEmpty()) return;
  // When the rows are linked, the first one writes for the whole card.
  if (rows_.first()->HasFollowers()) {
    rows_.first()->AppendExecuteOnCode(code);
    return;
  }
  for (ZebChannelRow* row : rows_) row->AppendExecuteOnCode(code);
}

void ZebChannelCard::ApplyExecuteOnCode(const String& code, uint32_t& cursor, bool propagate) {
  if (rows_.isEmpty()) return;
  // This choice has to mirror AppendExecuteOnCode. The cursor is shared by all readers of the
  // code, so a card that read more or fewer entries than it wrote would shift everything after it.
  if (rows_.first()->HasFollowers()) {
    rows_.first()->ApplyExecuteOnCode(code, cursor, propagate);
    return;
  }
  for (ZebChannelRow* row : rows_) row->ApplyExecuteOnCode(code, cursor, propagate);
}

void ZebChannelCard::CountChannels(int32_t& inputs, int32_t& remote) {
  for (ZebChannelRow* row : rows_) row->CountChannels(inputs, remote);
}

void ZebChannelCard::CheckStereoPairs(QString& report) {
  for (ZebChannelRow* row : rows_) row->CheckStereoPairs(report);
}

bool ZebChannelCard::IsOutputRowDSP(int32_t dsp) {
  for (ZebChannelRow* row : rows_) {
    // A row counts only if it is of kind 1 and its execute-on choice is enabled; a disabled choice
    // may still name a DSP.
    if (row->GetRowKind() == 1 && row->IsExecuteOnEnabled() && row->GetExecuteOnDSP() == dsp) return true;
  }
  return false;
}

void ZebChannelCard::CollectExecuteOnDSPs(std::set<int32_t>& dsps) {
  for (ZebChannelRow* row : rows_) {
    // Negative numbers mean no DSP and are left out; the set merges rows that share one.
    if (row->IsExecuteOnEnabled() && row->GetExecuteOnDSP() >= 0) dsps.insert(row->GetExecuteOnDSP());
  }
}

int32_t ZebChannelCard::GetDSPLoadEstimate(int32_t dsp) {
  int32_t load = 0;
  for (ZebChannelRow* row : rows_) load += row->GetDSPLoadEstimate(dsp);
  return load;
}

void ZebChannelCard::AddDSPLoads(ZebLoadSums& sums) {
  for (ZebChannelRow* row : rows_) row->AddDSPLoads(sums);
}

int32_t ZebChannelCard::GetMixPoints(int32_t dsp) {
  int32_t points = 0;
  for (ZebChannelRow* row : rows_) points += row->GetMixPoints(dsp);
  return points;
}

void ZebChannelCard::Renumber(int32_t counters[3], bool pass) {
  for (ZebChannelRow* row : rows_) row->Renumber(counters, pass);
  // Raised whether or not a number changed; StateChanged merges repeated calls.
  StateChanged();
}

bool ZebChannelCard::IsExecutingAwayFrom(int32_t dsp) {
  for (ZebChannelRow* row : rows_) {
    // One differing row is enough. A card without rows answers false.
    if (row->GetExecuteOnDSP() != dsp) return true;
  }
  return false;
}

int32_t ZebChannelCard::GetFirstUnnumberedKind() {
  // Rows are asked from the last one back, so if rows 0 and 3 both lack a number, row 3's kind is
  // returned. Kind 0 is a valid answer, hence the test against negative values.
  for (int32_t i = int32_t(rows_.size()) - 1; i >= 0; --i) {
    const int32_t kind = rows_[i]->GetFirstUnnumberedKind();
    if (kind >= 0) return kind;
  }
  return -1;
}

bool ZebChannelCard::IsExecuteOnMissing(const ZebIndexSet& dspIDs) {
  for (ZebChannelRow* row : rows_) {
    if (row->IsExecuteOnMissing(dspIDs)) return true;
  }
  return false;
}

void ZebChannelCard::CountMeterPanels(int32_t counts[3]) {
  for (ZebChannelRow* row : rows_) {
    const int32_t choice = row->GetMeterChoice();
    // Choices 1-3 map to counts[0] to counts[2]; the range test keeps any other choice from
    // writing outside the array.
    if (choice >= 1 && choice <= 3) ++counts[choice - 1];
  }
}

void ZebChannelCard::AssignFreeIndices() {
  for (ZebChannelRow* row : rows_) row->AssignFreeIndices();
}

void ZebChannelCard::ClearDuplicateIndices() {
  // Runs against the order of AssignFreeIndices: if rows 0 and 2 share a number, row 2 is asked to
  // give it up first.
  for (int32_t i = int32_t(rows_.size()) - 1; i >= 0; --i) rows_[i]->ClearDuplicateIndices();
}

void ZebChannelCard::AddRow(ZebChannelRow* row, int32_t inputOnCardBias) {
  row->UpdateHeaderVisibility();
  // The list holds plain pointers, while the widget tree owns the rows. The order of these calls
  // fixes the position under which a row is saved.
  rows_.append(row);
  row->SetInputOnCardBias(inputOnCardBias);
  layout()->addWidget(row);
}

void ZebChannelCard::ShowRowChannelViews(bool show) {
  for (int32_t i = int32_t(rows_.size()) - 1; i >= 0; --i) rows_[i]->ShowChannelViews(show);
}

// Links each row to all the others, so three rows make six calls. It must run after the last
// AddRow, since a row added later would stay unlinked.
void ZebChannelCard::LinkRows() {
  for (ZebChannelRow* row : rows_) {
    for (ZebChannelRow* other : rows_) {
      if (other != row) row->AddFollower(other);
    }
  }
}

void ZebChannelCard::CollectRowsByKind(QList<ZebChannelRow*>& kind0Rows, QList<ZebChannelRow*>& kind1Rows) {
  // Both lists are appended to, not cleared, and come out in reverse: rows 0 and 1 of one kind are
  // listed as 1, 0.
  for (int32_t i = int32_t(rows_.size()) - 1; i >= 0; --i) {
    if (rows_[i]->GetRowKind() == 0) kind0Rows.append(rows_[i]);
    if (rows_[i]->GetRowKind() == 1) kind1Rows.append(rows_[i]);
  }
}

}  // namespace msgkit
