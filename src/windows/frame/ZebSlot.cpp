// ZebSlot.cpp — slots, their type entries, card changes and validation.
#include "windows/frame/ZebSlot.h"

#include "msgkit/message/Message.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/String.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "util/IControlChangeModifiersProvider.h"
#include "widgets/OrvComboBox.h"
#include "windows/frame/IZebConfigOwner.h"
#include "windows/frame/ZebCard.h"
#include "windows/frame/ZebCardTypes.h"
#include "windows/frame/ZebConfigDisplay.h"
#include "windows/frame/ZebIndexSet.h"
#include "windows/frame/ZebLoadSums.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace msgkit {

namespace {

// Keeps a slot's type chooser, its card and its page in step. A pick in the chooser runs
// CardTypeChanged(int), which builds the new card, gives it remembered settings and free numbers
// and passes it to SetCard; a message that holds a card goes from RestoreFromMessage straight to
// SetCard. SetCard owns the card from then on and deletes the one before. Many other ZebSlot
// methods hand a question on to the card and give a neutral answer for an empty slot. The
// subclasses fill the type lists, and two of them mark entries unavailable by position, so list
// order and entry numbers belong together.
QString TrSlot(const char* text) { return QCoreApplication::translate("ZebSlot", text); }

// Without a modifier provider the answer is no. Both bits must be set; Shift alone fails the
// comparison.
bool ShiftAndControlHeld() {
  const IControlChangeModifiersProvider* provider = GetControlChangeModifiersProvider();
  if (provider == nullptr) return false;
  const uint32_t both = kModifierShift | kModifierCtrl;
  return (provider->GetControlChangeModifiers() & both) == both;
}

// Shared by the whole process: once a ZebSystemPluginSlot is built with Shift and Ctrl held, slots
// built later offer the diagnostic types too. Slots built earlier keep the list they have.
bool gDiagnosticsEnabled = false;

void AppendUtf8(String& report, const QString& text) { (void)report.AppendChars(text.toUtf8().constData()); }

}  // namespace

ZebSlot::ZebSlot(QWidget* parent, ZebConfigDisplay* page, const QString* pageName, QString label, int32_t index)
    : QGroupBox(parent), page_(page), index_(index) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);
  auto* header = new QWidget(this);
  auto* headerLayout = new QHBoxLayout(header);
  headerLayout->setContentsMargins(1, 1, 1, 1);
  headerLayout->setSpacing(1);
  auto* title = new QLabel((pageName != nullptr ? *pageName : QString()) + QStringLiteral("  -  ") + label, header);
  QFont bold = title->font();
  bold.setWeight(QFont::Bold);
  title->setFont(bold);
  headerLayout->addWidget(title, 1);
  chooser_ = new OrvQuickComboBox(header);
  headerLayout->addWidget(chooser_, 0);
  layout->addWidget(header);
  MakeWidgetBackgroundSolid(chooser_);
  // qOverload picks the slot that takes the entry, as there is also a signal of this name without
  // arguments. The slot is virtual, so ZebSystemPluginSlot's version runs for its own chooser.
  connect(chooser_, qOverload<int>(&OrvQuickComboBox::activated), this, qOverload<int>(&ZebSlot::CardTypeChanged));
  // The application's ground, not the page's: the page is black behind its slots, and a
  // slot that took that would write white texts on its light buttons and fields.
  SetWidgetBackgroundColor(this, QApplication::palette().color(QPalette::Active, QPalette::Base), true);
  if (IsDarkColorSchemeEnabled() == 0) {
    QPalette pal = palette();
    pal.setBrush(QPalette::All, QPalette::Window, pal.brush(QPalette::Active, QPalette::Mid));
    setPalette(pal);
  }
  // Qt does not paint a child widget's Window brush by itself; without this the page would show
  // through.
  setAutoFillBackground(true);
}

ZebSlot::~ZebSlot() {
  // The card's watchers release their claims while the page still exists.
  delete card_;
  card_ = nullptr;
}

QString ZebSlot::GetPageName() const { return page_ != nullptr ? page_->GetName() : QStringLiteral("???"); }

void ZebSlot::AppendReportText(String& report) {
  if (card_ != nullptr) card_->AppendReportText(report);
}

void ZebSlot::AppendUsedByText(String& report, int32_t dsp) {
  if (card_ != nullptr) card_->AppendUsedByText(report, dsp);
}

QString ZebSlot::GetSlotText() const { return QStringLiteral("%1").arg(index_ + 1); }

// The state is kept even while the slot is empty, because SetCard passes active_ on to the next
// card.
void ZebSlot::SetActive(bool active) {
  if (active == active_) return;
  active_ = active;
  if (card_ != nullptr) card_->SetActive(active);
}

// Setting the current index from code does not emit activated in Qt, so the change has to be run
// by hand here.
void ZebSlot::SelectCardTypeIndex(int32_t entry) {
  chooser_->setCurrentIndex(entry);
  CardTypeChanged(entry);
}

void ZebSlot::SelectCardType(int32_t type) {
  for (int32_t entry = 0; entry < int32_t(entries_.size()); ++entry) {
    if (entries_[entry] == type) {
      SelectCardTypeIndex(entry);
      return;
    }
  }
}

int32_t ZebSlot::AddCardPrototype(int32_t type, const QString& label) {
  const int32_t entry = chooser_->count();
  // An entry number indexes both the chooser and entries_, so the two must be equally long before
  // either grows. On a mismatch neither is touched.
  if (entry != int32_t(entries_.size())) {
    (void)WriteLogLine(kLogError, "Error adding card protype %i\n", type);
    return -1;
  }
  entries_.push_back(type);
  chooser_->addItem(label);
  return 0;
}

int32_t ZebSlot::AddCardType(int32_t type) { return AddCardPrototype(type, GetCardTypeName(type)); }

int32_t ZebSlot::GetCardTypeAt(int32_t entry) const {
  return entry >= 0 && entry < int32_t(entries_.size()) ? entries_[entry] : -1;
}

void ZebSlot::SetEntryAvailable(int32_t entry, bool available) { chooser_->SetItemAvailable(entry, available); }

// An entry without a type, or a card that cannot be made, leaves the present card in place; the
// signal without arguments is emitted in either case.
void ZebSlot::CardTypeChanged(int entry) {
  // While this is set, CardStateChanged keeps the new card's reports from the page, as the card is
  // still being filled.
  changing_ = true;
  const int32_t type = GetCardTypeAt(entry);
  if (type >= 0) {
    // Must be read before the old card is deleted, since its DSP ID moves on to the new one.
    const int32_t oldDSPID = card_ != nullptr ? card_->GetDSPID() : -1;
    ZebCard* card = CreateCardOfType(type, this, this, true);
    if (card != nullptr) {
      // The old card goes first to release its claims; otherwise its numbers would still be taken
      // when the new card's duplicates are cleared. card_ is nulled at once, so the page's update
      // sees an empty slot.
      delete card_;
      card_ = nullptr;
      if (page_ != nullptr) page_->UpdateAvailableCardTypes();
      if (page_ != nullptr) {
        // State is looked up by card kind, not by type, so types of one kind share it.
        MessageRef remembered = page_->GetRememberedCardState(card->GetCardKind());
        if (remembered.IsValid()) card->RestoreFromMessage(*remembered, true);
      }
      // Comes after the restore so that the slot's former ID wins over the remembered one: with an
      // old index of 6 and a remembered 9, the new card is asked to take 6.
      if (oldDSPID >= 0) (void)card->SetDSPID(oldDSPID);  // cards without a DSP ID refuse it
      // Clearing comes before assigning, so that whatever loses a duplicate number can still be
      // given a free one.
      card->ClearDuplicateIndices();
      card->AssignFreeIndices();
      SetCard(card);
      if (IZebConfigOwner* owner = page_ != nullptr ? page_->GetOwner() : nullptr) owner->ContentsChanged();
    } else {
      (void)WriteLogLine(kLogError, "ZebSlot::CardTypeChanged():  Couldn't instantiate card!\n");
    }
  }
  changing_ = false;
  Q_EMIT CardTypeChanged();
}

// Takes ownership of the card and deletes the one before; null empties the slot. Passing the card
// already held does nothing, which keeps it from being deleted and then used.
void ZebSlot::SetCard(ZebCard* card) {
  if (card == card_) return;
  delete card_;
  card_ = card;
  if (card_ != nullptr) {
    layout()->addWidget(card_);
    // The cast holds because the constructor gave the slot a QVBoxLayout. The stretch gives the
    // card the height left under the header.
    static_cast<QVBoxLayout*>(layout())->setStretchFactor(card_, 1);
    card_->SetActive(active_);
    // A child added to a parent already on screen stays hidden until it is shown, so visibility is
    // set explicitly.
    card_->setVisible(!card_->IsHidden());
    UpdateDSPLoadEstimates();
  }
  // Runs for an emptied slot too, since a card that leaves can free entries in other slots.
  if (page_ != nullptr) page_->UpdateAvailableCardTypes();
}

// An empty slot writes no entry and counts as success. The card saves into a message of its own
// that is attached only afterwards, so a failing card adds nothing to slotEntry.
int32_t ZebSlot::SaveToMessage(Message& slotEntry, Message* sendSide) {
  if (card_ == nullptr) return 0;
  MessageRef card = GetMessageFromPool();
  if (!card.IsValid()) return -1;
  if (card_->SaveToMessage(*card, sendSide) != 0) return -1;
  return slotEntry.AppendMessage("card", card);
}

void ZebSlot::RestoreFromMessage(const Message& slotEntry, bool resolveConflicts) {
  MessageRef entry;
  ZebCard* card = nullptr;
  if (slotEntry.ReadMessage("card", entry) == 0 && entry.IsValid()) {
    card = CreateCardFromMessage(*entry, this, this, resolveConflicts);
  }
  SetCard(card);
  // Without a usable card the first entry is chosen as if picked by hand, so the slot gets a newly
  // made card of that type.
  if (card == nullptr) {
    SelectCardTypeIndex(0);
    return;
  }
  int32_t shown = 0;
  for (int32_t i = 0; i < int32_t(entries_.size()); ++i) {
    if (entries_[i] == card->GetCardType()) {
      shown = i;
      break;
    }
  }
  // Only the display moves here: the card is already in place, and SelectCardTypeIndex would
  // replace it with a new one.
  chooser_->setCurrentIndex(shown);
}

// The flags and meterCounts belong to the caller and run on from slot to slot. Once
// unassignedReported or missingDSPReported is true, further calls skip that check, so its text
// appears once until the caller resets the flag.
void ZebSlot::ValidateSlot(QString& report, bool& unassignedReported, bool& missingDSPReported,
                           bool& diagnosticPresent, int32_t meterCounts[3]) {
  if (card_ == nullptr) return;
  const QString pageName = GetPageName();
  if (chooser_->itemText(chooser_->currentIndex()).startsWith(QLatin1Char('('))) {
    report += TrSlot("The %1 Card in Slot %2 of %3 is misplaced and needs to be moved to another slot.\n")
                  .arg(card_->GetCardName(), GetSlotText(), pageName);
  }
  if (card_->GetCardKind() == int32_t(ZebCardKind::kDiagnostic)) diagnosticPresent = true;
  IZebConfigOwner* owner = page_ != nullptr ? page_->GetOwner() : nullptr;
  if (!unassignedReported) {
    const int32_t kind = card_->GetFirstUnnumberedKind();
    if (kind >= 0 && kind <= 5) {
      unassignedReported = true;
      report += TrSlot("%1 has unassigned %2.\n").arg(pageName, owner != nullptr ? owner->GetIndexKindName(kind) : QString());
    }
  }
  const int32_t kind = card_->GetCardKind();
  if (kind == int32_t(ZebCardKind::kSystemDSP) || kind == int32_t(ZebCardKind::kExpansionDSP)) {
    const uint32_t load = owner != nullptr ? uint32_t(owner->GetDSPLoad(card_->GetDSPID())) : 0;
    // The threshold is 110 percent of 20000: a load of 22000 still passes, 22001 is reported.
    // Without an owner the load counts as 0.
    if (double(load) / 20000.0 > double(1.1f)) {
      report += TrSlot("DSP %1 on %2 is overloaded.\n").arg(card_->GetDSPID() + 1).arg(pageName);
    }
  }
  if (!missingDSPReported) {
    ZebIndexSet* dspIDs = owner != nullptr ? owner->GetIndexSet(kIndexKindDSPIDs) : nullptr;
    if (dspIDs != nullptr && card_->IsExecuteOnMissing(*dspIDs)) {
      missingDSPReported = true;
      report += TrSlot("Some channels on %1 are set to execute on a non-existent DSP.\n").arg(pageName);
    }
  }
  card_->CountMeterPanels(meterCounts);
  card_->CheckStereoPairs(report);
}

void ZebSlot::AppendExecuteOnCode(String& code) {
  if (card_ != nullptr) card_->AppendExecuteOnCode(code);
}

// An empty slot leaves the cursor where it is, matching AppendExecuteOnCode, which adds nothing
// for it.
void ZebSlot::ApplyExecuteOnCode(const String& code, uint32_t& cursor, bool propagate) {
  if (card_ != nullptr) card_->ApplyExecuteOnCode(code, cursor, propagate);
}

void ZebSlot::CountChannels(int32_t& inputs, int32_t& remote) {
  if (card_ != nullptr) card_->CountChannels(inputs, remote);
}

bool ZebSlot::IsOutputRowDSP(int32_t dsp) { return card_ != nullptr && card_->IsOutputRowDSP(dsp); }

void ZebSlot::CollectExecuteOnDSPs(std::set<int32_t>& dsps) {
  if (card_ != nullptr) card_->CollectExecuteOnDSPs(dsps);
}

int32_t ZebSlot::GetDSPLoadEstimate(int32_t dsp) { return card_ != nullptr ? card_->GetDSPLoadEstimate(dsp) : 0; }
void ZebSlot::AddDSPLoads(ZebLoadSums& sums) {
  if (card_ != nullptr) card_->AddDSPLoads(sums);
}
int32_t ZebSlot::GetMixPoints(int32_t dsp) { return card_ != nullptr ? card_->GetMixPoints(dsp) : 0; }

void ZebSlot::CollectRowsByKind(QList<ZebChannelRow*>& kind0Rows, QList<ZebChannelRow*>& kind1Rows) {
  // The cast yields null for an empty slot as well as for a card without channels.
  if (auto* channelCard = qobject_cast<ZebChannelCard*>(card_)) channelCard->CollectRowsByKind(kind0Rows, kind1Rows);
}

bool ZebSlot::IsExecuteOnMissing() {
  if (card_ == nullptr || page_ == nullptr || page_->GetOwner() == nullptr) return false;
  ZebIndexSet* dspIDs = page_->GetOwner()->GetIndexSet(kIndexKindDSPIDs);
  return dspIDs != nullptr && card_->IsExecuteOnMissing(*dspIDs);
}

int32_t ZebSlot::GetProcessingCardDSPID() {
  if (card_ == nullptr) return -1;
  const int32_t kind = card_->GetCardKind();
  if (kind != int32_t(ZebCardKind::kSystemDSP) && kind != int32_t(ZebCardKind::kExpansionDSP)) return -1;
  return card_->GetDSPID();
}

void ZebSlot::Renumber(int32_t counters[3], bool pass, int32_t kindFilter) {
  if (card_ == nullptr) return;
  const int32_t kind = card_->GetCardKind();
  if (kindFilter > 0 && kind != kindFilter) return;
  if (kindFilter == 0 && (kind == 9 || kind == 10 || kind == 11)) return;
  card_->Renumber(counters, pass);
}

void ZebSlot::UpdateDSPLoadEstimates() {
  if (page_ != nullptr && page_->GetOwner() != nullptr) page_->GetOwner()->UpdateDSPLoadEstimates();
}

void ZebSlot::CardStateChanged(ZebCard* card) {
  if (!changing_ && page_ != nullptr) page_->CardStateChanged(card);
}

void ZebSlot::RequestDelayedContentsChangedSet() {
  if (page_ != nullptr && page_->GetOwner() != nullptr) page_->GetOwner()->RequestDelayedContentsChangedSet(true);
}

// ---------------------------------------------------------------- kinds

ZebAudioSlot::ZebAudioSlot(QWidget* parent, ZebConfigDisplay* page, const QString* pageName, int32_t index)
    : ZebSlot(parent, page, pageName, TrSlot("Slot") + QLatin1Char(' ') + QChar('A' + index), index) {
  // Slots A and B share kAB, slot C uses kC. UpdateAvailableCardTypes addresses both lists by
  // position, so its entry numbers must change together with the order here.
  static constexpr int32_t kAB[] = {0, 12, 30, 13, 10, 36, 37, 11, 34, 35};
  static constexpr int32_t kC[] = {0, 13, 37, 35, 1, 2, 3, 4, 5, 6, 7, 8};
  if (index < 2) {
    for (int32_t type : kAB) (void)AddCardType(type);
  } else {
    for (int32_t type : kC) (void)AddCardType(type);
  }
}

QString ZebAudioSlot::GetSlotText() const { return QString(QChar('A' + GetIndex())); }

void ZebAudioSlot::AppendReportText(String& report) {
  AppendUtf8(report, QStringLiteral(" ") + TrSlot("Slot") + QLatin1Char(' ') + GetSlotText() + QStringLiteral(": "));
  ZebSlot::AppendReportText(report);
}

void ZebAudioSlot::UpdateAvailableCardTypes() {
  ZebConfigDisplay* page = GetPage();
  if (page == nullptr) return;
  // Other slot classes use index 0 as well, so the class is checked along with the index. An empty
  // or absent slot gives -1, which matches no type.
  auto typeOfSlot = [page](int32_t audioIndex) -> int32_t {
    for (ZebSlot* slot : page->GetSlots()) {
      if (qobject_cast<ZebAudioSlot*>(slot) != nullptr && slot->GetIndex() == audioIndex) {
        return slot->GetCard() != nullptr ? slot->GetCard()->GetCardType() : -1;
      }
    }
    return -1;
  };
  if (GetIndex() == 0) {
    const int32_t c = typeOfSlot(2);
    const bool outputsOnlyInC = c == 13 || c == 35 || c == 37;
    // In kAB these entries are types 13, 10, 36, 37, 11 and 35; types 0, 12, 30 and 34 stay
    // available whatever slot C holds.
    for (int32_t entry : {3, 4, 5, 6, 7, 9}) SetEntryAvailable(entry, !outputsOnlyInC);
  } else if (GetIndex() == 2) {
    const int32_t a = typeOfSlot(0);
    const bool outputsInA = a == 13 || a == 10 || a == 37 || a == 11 || a == 35;
    // Entries 1, 2 and 3 of kC are types 13, 37 and 35, the same three that slot A looks for in
    // slot C. Slot B has no such limit.
    for (int32_t entry : {1, 2, 3}) SetEntryAvailable(entry, !outputsInA);
  }
}

ZebDSPSlot::ZebDSPSlot(QWidget* parent, ZebConfigDisplay* page, const QString* pageName)
    : ZebSlot(parent, page, pageName, TrSlot("Slot 0"), 0) {
  (void)AddCardType(14);
}

void ZebDSPSlot::AppendReportText(String& report) {
  AppendUtf8(report, QStringLiteral(" ") + TrSlot("Slot") + QStringLiteral(" 0: "));
  ZebSlot::AppendReportText(report);
}

ZebHardwareSlot::ZebHardwareSlot(QWidget* parent, ZebConfigDisplay* page, const QString* pageName, int32_t index)
    : ZebSlot(parent, page, pageName, TrSlot("Slot %1").arg(index + 1), index), thirtyTwoTracks_(ShiftAndControlHeld()) {
  const QString role = page != nullptr && page->GetFrameIndex() == 0 ? TrSlot("MASTER") : TrSlot("SLAVE");
  for (int32_t type : {0, 15, 28, 18, 19}) (void)AddCardType(type);
  (void)AddCardPrototype(16, TrSlot("Corvane (%1)").arg(role));
  (void)AddCardPrototype(31, TrSlot("Corvane w/8 Reelix (%1)").arg(role));
  (void)AddCardPrototype(17, TrSlot("Corvane w/16 Reelix (%1)").arg(role));
  (void)AddCardPrototype(32, TrSlot("Corvane w/24 Reelix (%1)").arg(role));
  // This optional entry takes position 9 and pushes type 9 to position 10;
  // UpdateAvailableCardTypes allows for that with its offset d.
  if (thirtyTwoTracks_) (void)AddCardPrototype(33, TrSlot("Corvane w/32 Reelix (%1)").arg(role));
  (void)AddCardType(9);
}

void ZebHardwareSlot::AppendReportText(String& report) {
  AppendUtf8(report, QStringLiteral(" ") + TrSlot("Slot") + QStringLiteral(" %1: ").arg(GetIndex() + 1));
  ZebSlot::AppendReportText(report);
}

int32_t ZebHardwareSlot::CountCardsOfKind(int32_t kind) const {
  int32_t count = 0;
  // The page is used without a check, so callers must make sure there is one. This slot's own card
  // counts too, unlike in LimitKind.
  for (ZebSlot* slot : GetPage()->GetSlots()) {
    if (slot->GetCard() != nullptr && slot->GetCard()->GetCardKind() == kind) ++count;
  }
  return count;
}

void ZebHardwareSlot::LimitKind(int32_t kindA, int32_t limit, int32_t firstEntry, int32_t lastEntry, int32_t kindB) {
  // Only the slots after this one on the page count against it.
  int32_t count = 0;
  const QList<ZebSlot*>& slots = GetPage()->GetSlots();
  // Walks back from the last slot to this one. With a limit of 2 and matching cards in the last
  // two slots, an earlier slot counts 2 and loses the entries, while the second to last counts 1
  // and keeps them. A limit of 0 skips the loop and makes the entries unavailable.
  for (int32_t i = int32_t(slots.size()) - 1; i >= 0 && slots[i] != this && count < limit; --i) {
    const ZebCard* card = slots[i]->GetCard();
    if (card != nullptr && (card->GetCardKind() == kindA || card->GetCardKind() == kindB)) ++count;
  }
  for (int32_t entry = firstEntry; entry <= lastEntry; ++entry) SetEntryAvailable(entry, count < limit);
}

void ZebHardwareSlot::UpdateAvailableCardTypes() {
  if (GetPage() == nullptr) return;
  const int32_t d = thirtyTwoTracks_ ? 0 : -1;
  const bool noController = CountCardsOfKind(9) == 0;
  // Kinds 8 and 10 share one allowance: three cards, or two once a kind 9 card is on the page. In
  // turn, three of them bring the limit for kind 9 down to 0.
  LimitKind(8, noController ? 3 : 2, 1, 4, 10);
  LimitKind(9, CountCardsOfKind(8) + CountCardsOfKind(10) < 3 ? 1 : 0, 5, 9 + d, 9);
  LimitKind(2, 1, 10 + d, 10 + d, 2);
}

ZebSNCSlot::ZebSNCSlot(QWidget* parent, ZebConfigDisplay* page, const QString* pageName)
    : ZebSlot(parent, page, pageName, TrSlot("Slot X"), 0) {
  (void)AddCardType(0);
  (void)AddCardType(23);
}

void ZebSNCSlot::AppendReportText(String& report) {
  AppendUtf8(report, QStringLiteral(" ") + TrSlot("Slot") + QStringLiteral(" X: "));
  ZebSlot::AppendReportText(report);
}

ZebSystemPluginSlot::ZebSystemPluginSlot(QWidget* parent, ZebConfigDisplay* page, const QString* pageName,
                                         int32_t index)
    : ZebSlot(parent, page, pageName, QStringLiteral("%1").arg(index + 1), index) {
  // Set before the entries are added, so the slot built with the keys held offers the extra types
  // itself.
  if (ShiftAndControlHeld()) gDiagnosticsEnabled = true;
  (void)AddCardType(0);
  (void)AddCardType(22);
  if (gDiagnosticsEnabled) {
    for (int32_t type : {24, 25, 26, 27}) (void)AddCardType(type);
  }
}

void ZebSystemPluginSlot::AppendReportText(String& report) {
  AppendUtf8(report, QStringLiteral(" ") + TrSlot("Extension") + QStringLiteral(" %1: ").arg(GetIndex() + 1));
  ZebSlot::AppendReportText(report);
}

void ZebSystemPluginSlot::CardTypeChanged(int entry) {
  ZebSlot::CardTypeChanged(entry);
  if (auto* page = qobject_cast<ZebSystemPlugins*>(GetPage())) {
    // The zero timer runs the page's update from the event loop, after the chooser's signal has
    // returned. With the page as context, Qt drops the call if the page is destroyed first.
    QTimer::singleShot(0, page, &ZebSystemPlugins::SlotUpdatedAsync);
  }
}

bool ZebSystemPluginSlot::AreDiagnosticsEnabled() { return gDiagnosticsEnabled; }
void ZebSystemPluginSlot::ResetDiagnosticsEnabled() { gDiagnosticsEnabled = false; }

}  // namespace msgkit
