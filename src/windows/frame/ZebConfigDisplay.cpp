// ZebConfigDisplay.cpp — frame and system extension pages: slots, page state, templates.
#include "windows/frame/ZebConfigDisplay.h"

#include "msgkit/util/Log.h"
#include "msgkit/util/String.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "windows/frame/IZebConfigOwner.h"
#include "windows/frame/ZebCard.h"
#include "windows/frame/ZebCardTypes.h"
#include "windows/frame/ZebLoadSums.h"
#include "windows/frame/ZebSlot.h"

#include <QCoreApplication>
#include <QScrollArea>
#include <QVBoxLayout>

#include <charconv>
#include <cstring>

namespace msgkit {

namespace {

// Card type per template (rows) and slot (columns: A, B, C, Slot 0, hardware 1-4, Slot X);
// 0 means the slot's first entry.
constexpr int32_t kTemplates[ZebFrame::kNumTemplates][9] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0},
    {30, 13, 13, 0, 15, 15, 16, 9, 23},
    {30, 13, 13, 0, 19, 15, 0, 9, 0},
    {30, 13, 13, 0, 15, 15, 0, 9, 0},
    {30, 30, 13, 0, 15, 15, 0, 9, 0},
};

// Indexed by the template number from MatchTemplate, so the order must follow the rows of
// kTemplates.
constexpr const char* kTemplateMarks[ZebFrame::kNumTemplates] = {" ?", " P", " V", " O", " I"};

// A decimal field name as a card kind; -1 for any other name.
int32_t KindOfFieldName(const String& name) {
  int32_t kind = -1;
  const char* text = name.Cstr();
  const char* end = text + std::strlen(text);
  const auto [last, error] = std::from_chars(text, end, kind);
  // from_chars stops at the first character that is not part of the number, so the end must be
  // checked as well: "12x" is refused here. A number too big for int32_t fails with an error, and
  // a negative one parses but falls to the range check below.
  if (error != std::errc() || last != end || text == end) return -1;
  return kind >= 0 && kind < kNumCardKinds ? kind : -1;
}

}  // namespace

// Builds the empty page: a scroll area whose content widget stacks the slots vertically. No slots
// are made here, because CreateSlot is pure virtual and the subclass does not exist yet while this
// constructor runs.
ZebConfigDisplay::ZebConfigDisplay(QWidget* parent, IZebConfigOwner* owner, const QString& name)
    : QWidget(parent), name_(name), owner_(owner) {
  SetWidgetBackgroundColor(this, Qt::black, true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);
  scroll_ = new QScrollArea(this);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setWidgetResizable(true);
  layout->addWidget(scroll_, 1);
  content_ = new QWidget(scroll_);
  // The fixed height policy holds the content at the height its slots ask for; otherwise the
  // resizable scroll area would stretch it to fill the page.
  content_->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
  contentLayout_ = new QVBoxLayout(content_);
  contentLayout_->setContentsMargins(1, 1, 1, 1);
  contentLayout_->setSpacing(2);
  scroll_->setWidget(content_);
}

ZebConfigDisplay::~ZebConfigDisplay() {
  // Slots (and their cards' claims) go while the page and its owner still answer. A channel
  // that goes tells the other claimants of its number, and a shown view of one of them would
  // ask this page, no longer the frame it was, for its name: the views go first.
  for (ZebSlot* slot : slots_) {
    if (auto* card = qobject_cast<ZebChannelCard*>(slot->GetCard())) card->ShowRowChannelViews(false);
  }
  const QList<ZebSlot*> slots = slots_;
  // The list is emptied before the first delete, so code that walks the page's slots during the
  // deletions finds none instead of a dangling pointer.
  slots_.clear();
  for (ZebSlot* slot : slots) delete slot;
}

// Writes one "slot" entry per slot in page order, and the position of an entry is what ties it to
// its slot on restore. On failure `state` may already hold some entries, so a caller should not
// use it after -1.
int32_t ZebConfigDisplay::SaveToMessage(Message& state, Message* sendSide) {
  for (ZebSlot* slot : slots_) {
    MessageRef entry = GetMessageFromPool();
    if (!entry.IsValid()) return -1;
    if (slot->SaveToMessage(*entry, sendSide) != 0) return -1;
    if (state.AppendMessage("slot", entry) != 0) return -1;
  }
  MessageRef cats = GetMessageFromPool();
  if (!cats.IsValid()) return -1;
  int32_t result = 0;
  // Remembered states are stored under their kind as a decimal field name, such as "15", which
  // KindOfFieldName reads back.
  for (const auto& [kind, card] : remembered_) {
    char name[16];
    std::snprintf(name, sizeof(name), "%lu", static_cast<unsigned long>(kind));
    if (cats->AppendMessage(name, card) != 0) {
      // The states gathered so far are still added to `state` below, and the failure is reported
      // through the result.
      result = -1;
      break;
    }
  }
  if (state.AppendMessage("cats", cats) != 0) return -1;
  return result;
}

// Brings the page to the right number of slots first, then restores them by position. Slots that
// already exist are reused rather than rebuilt.
void ZebConfigDisplay::RestoreFromMessage(const Message& state, bool resolveConflicts) {
  uint32_t count = uint32_t(GetFixedSlotCount());
  // A fixed count ignores how many entries are stored: a frame has nine slots even if the message
  // holds four. Otherwise the stored count decides, with at least one slot, and the subclass may
  // cut it.
  if (count == 0) {
    count = state.CountFieldItems("slot", kMessageTypeCode);
    if (count == 0) count = 1;
    count = LimitRestoredSlotCount(count);
  }
  while (uint32_t(slots_.size()) > count) RemoveSlot(int32_t(slots_.size()) - 1);
  // New slots take their card from the restore below, not first from their first entry.
  while (uint32_t(slots_.size()) < count) {
    ZebSlot* slot = CreateSlot(int32_t(slots_.size()));
    // CreateSlot returns null for an index the page has no slot for; stopping here keeps the loop
    // from running forever.
    if (slot == nullptr) break;
    AppendSlotWithoutCard(slot);
  }
  for (uint32_t i = 0; i < uint32_t(slots_.size()); ++i) {
    MessageRef entry;
    if (state.ReadMessage("slot", i, entry) == 0 && entry.IsValid()) {
      slots_[int32_t(i)]->RestoreFromMessage(*entry, resolveConflicts);
    } else {
      // A slot without a stored entry is restored from an empty message instead of being skipped,
      // so it too goes through its restore.
      Message empty;
      slots_[int32_t(i)]->RestoreFromMessage(empty, resolveConflicts);
    }
  }
  MessageRef cats;
  // Without "cats" the states remembered earlier stay as they are.
  if (state.ReadMessage("cats", cats) != 0 || !cats.IsValid()) return;
  MessageFieldIterator names(*cats, kMessageTypeCode);
  while (const String* name = names.NextName()) {
    const int32_t kind = KindOfFieldName(*name);
    MessageRef card;
    // A field with a foreign name or an unreadable state is passed over, so one bad entry does not
    // cost the others. Kinds that are not in the message keep their earlier state.
    if (kind < 0 || cats->ReadMessage(*name, card) != 0 || !card.IsValid()) continue;
    RememberCardState(kind, card);
  }
}

void ZebConfigDisplay::AppendReportText(String& report) {
  for (ZebSlot* slot : slots_) {
    slot->AppendReportText(report);
    (void)report.AppendChar('\n');
  }
  (void)report.AppendChar('\n');
}

void ZebConfigDisplay::AppendUsedByText(String& report, int32_t dsp) {
  for (ZebSlot* slot : slots_) slot->AppendUsedByText(report, dsp);
}

void ZebConfigDisplay::SetActive(bool active) {
  // New slots take active_ when they are appended, so an unchanged flag means the slots already
  // agree with it.
  if (active == active_) return;
  active_ = active;
  for (int32_t i = int32_t(slots_.size()) - 1; i >= 0; --i) slots_[i]->SetActive(active);
}

void ZebConfigDisplay::AppendExecuteOnCode(String& code) {
  for (ZebSlot* slot : slots_) slot->AppendExecuteOnCode(code);
}

// The cursor is shared by reference, so a slot reads on from where the one before it stopped. The
// slots must therefore stand in the order in which AppendExecuteOnCode wrote them.
void ZebConfigDisplay::ApplyExecuteOnCode(const String& code, uint32_t& cursor, bool propagate) {
  for (ZebSlot* slot : slots_) slot->ApplyExecuteOnCode(code, cursor, propagate);
}

void ZebConfigDisplay::CountChannels(int32_t& inputs, int32_t& remote) {
  for (ZebSlot* slot : slots_) slot->CountChannels(inputs, remote);
}

void ZebConfigDisplay::ValidatePage(QString& report) {
  // These flags and counts are passed by reference through the whole walk, so a slot can see what
  // earlier slots of the page have already reported.
  bool unassignedReported = false;
  bool missingDSPReported = false;
  bool diagnosticPresent = false;
  int32_t meterCounts[3] = {0, 0, 0};
  for (ZebSlot* slot : slots_) {
    slot->ValidateSlot(report, unassignedReported, missingDSPReported, diagnosticPresent, meterCounts);
  }
  // metaObject() is virtual, so the translation context is the class of the actual page, not this
  // base class.
  const char* context = metaObject()->className();
  if (!slots_.isEmpty() && diagnosticPresent) {
    report += QCoreApplication::translate(
        context,
        "Warning:  You have diagnostic extensions enabled.  They may generate noises that can RUIN YOUR SPEAKERS.  "
        "Please make sure your amps are TURNED OFF!\n");
  }
  for (int32_t panel = 1; panel <= 3; ++panel) {
    // Panels are numbered from 1 in the text and from 0 in the array: counts of {0, 2, 1} report
    // panel 2 alone.
    if (meterCounts[panel - 1] > 1) {
      report += QCoreApplication::translate(context, "Meter panel %1 is used more than once on %2.\n").arg(panel).arg(name_);
    }
  }
}

bool ZebConfigDisplay::IsOutputRowDSP(int32_t dsp) {
  for (ZebSlot* slot : slots_) {
    if (slot->IsOutputRowDSP(dsp)) return true;
  }
  return false;
}

void ZebConfigDisplay::CollectRowsByKind(QList<ZebChannelRow*>& kind0Rows, QList<ZebChannelRow*>& kind1Rows) {
  for (ZebSlot* slot : slots_) slot->CollectRowsByKind(kind0Rows, kind1Rows);
}

void ZebConfigDisplay::CollectLoads(ZebLoadSums& sums) {
  for (ZebSlot* slot : slots_) {
    // Adds to `sums` without clearing it, so one object can gather several pages.
    slot->CountChannels(sums.primaryChannels, sums.otherChannels);
    slot->AddDSPLoads(sums);
  }
}

int32_t ZebConfigDisplay::GetDSPLoad(int32_t dsp) {
  int32_t load = 0;
  for (ZebSlot* slot : slots_) load += slot->GetDSPLoadEstimate(dsp);
  return load;
}

int32_t ZebConfigDisplay::GetMixPoints(int32_t dsp) {
  int32_t points = 0;
  for (ZebSlot* slot : slots_) points += slot->GetMixPoints(dsp);
  return points;
}

void ZebConfigDisplay::UpdateAvailableCardTypes() {
  for (ZebSlot* slot : slots_) slot->UpdateAvailableCardTypes();
}

void ZebConfigDisplay::RenumberChannels(int32_t counters[3], bool pass, int32_t kindFilter) {
  // An array parameter is a pointer, so the counters run on from slot to slot, and across pages if
  // the caller passes the same array.
  for (ZebSlot* slot : slots_) slot->Renumber(counters, pass, kindFilter);
}

bool ZebConfigDisplay::IsExecuteOnMissing() {
  for (ZebSlot* slot : slots_) {
    if (slot->IsExecuteOnMissing()) return true;
  }
  return false;
}

void ZebConfigDisplay::MapDSPsToFrames(std::map<int32_t, int32_t>& dspToFrame) {
  for (ZebSlot* slot : slots_) {
    const int32_t dsp = slot->GetProcessingCardDSPID();
    // Negative IDs are left out. If two slots report the same ID, the one visited last decides the
    // frame.
    if (dsp >= 0) dspToFrame[dsp] = GetFrameIndex();
  }
}

// Needs a map that MapDSPsToFrames has filled from the pages beforehand. The set starts with this
// page's own index, so the result is at least 1. For frame 0 using DSPs 10, 20 and 21, with 10 in
// frame 0 and the others in frame 1, the set is {0, 1} and the result 2. A DSP missing from the
// map adds nothing.
int32_t ZebConfigDisplay::CountFramesUsed(const std::map<int32_t, int32_t>& dspToFrame) {
  std::set<int32_t> dsps;
  for (int32_t i = int32_t(slots_.size()) - 1; i >= 0; --i) slots_[i]->CollectExecuteOnDSPs(dsps);
  std::set<int32_t> frames = {GetFrameIndex()};
  for (int32_t dsp : dsps) {
    auto found = dspToFrame.find(dsp);
    if (found != dspToFrame.end()) frames.insert(found->second);
  }
  return int32_t(frames.size());
}

void ZebConfigDisplay::AppendSlot(ZebSlot* slot) {
  AppendSlotWithoutCard(slot);
  // The slot is connected and in the list before it gets its first card, so a type change it
  // signals is heard and finds the slot in place.
  if (slot->GetCard() == nullptr) slot->SelectCardTypeIndex(0);
}

void ZebConfigDisplay::AppendSlotWithoutCard(ZebSlot* slot) {
  // SlotCardTypeChanged is virtual, so this connection reaches the subclass's override.
  connect(slot, qOverload<>(&ZebSlot::CardTypeChanged), this, &ZebConfigDisplay::SlotCardTypeChanged);
  contentLayout_->addWidget(slot);
  slots_.append(slot);
  slot->SetActive(active_);
  slot->show();
}

void ZebConfigDisplay::RemoveSlot(int32_t index) {
  if (index < 0 || index >= slots_.size()) return;
  // Leaves the list before it is deleted, so the list holds no dying slot. Qt drops the widget
  // from the layout by itself.
  ZebSlot* slot = slots_.takeAt(index);
  delete slot;
  // Later slots move down one: after removing 1 of four, the old 2 and 3 become 1 and 2.
  for (int32_t i = index; i < slots_.size(); ++i) slots_[i]->SetIndex(i);
}

MessageRef ZebConfigDisplay::GetRememberedCardState(int32_t kind) const {
  for (const auto& [rememberedKind, card] : remembered_) {
    if (rememberedKind == kind) return card;
  }
  return MessageRef();
}

std::vector<int32_t> ZebConfigDisplay::GetRememberedKinds() const {
  std::vector<int32_t> kinds;
  for (const auto& entry : remembered_) kinds.push_back(entry.first);
  return kinds;
}

// Replacing a state keeps its place in the list, which is what keeps GetRememberedKinds in
// first-remembered order.
void ZebConfigDisplay::RememberCardState(int32_t kind, const MessageRef& card) {
  for (auto& entry : remembered_) {
    if (entry.first == kind) {
      entry.second = card;
      return;
    }
  }
  remembered_.emplace_back(kind, card);
}

void ZebConfigDisplay::UpdateDSPLoadEstimates() {
  if (owner_ != nullptr) owner_->UpdateDSPLoadEstimates();
}

void ZebConfigDisplay::CardStateChanged(ZebCard* card) {
  if (card == nullptr) return;
  MessageRef state = GetMessageFromPool();
  // The card is saved into a fresh message, so a failed save leaves the state remembered earlier
  // untouched.
  if (!state.IsValid() || card->SaveToMessage(*state, nullptr) != 0) return;
  RememberCardState(card->GetCardKind(), state);
}

void ZebConfigDisplay::RequestDelayedContentsChangedSet() {
  if (owner_ != nullptr) owner_->RequestDelayedContentsChangedSet(true);
}

// ---------------------------------------------------------------- frame

ZebFrame::ZebFrame(QWidget* parent, IZebConfigOwner* owner, int32_t frameNumber, const QString& name)
    : ZebConfigDisplay(parent, owner, name), frameNumber_(frameNumber) {}

void ZebFrame::AppendReportText(String& report) {
  const QString head = QCoreApplication::translate("ZebFrame", "Frame") + QStringLiteral(" %1:\n").arg(frameNumber_ + 1);
  (void)report.AppendChars(head.toUtf8().constData());
  ZebConfigDisplay::AppendReportText(report);
}

QString ZebFrame::GetShortName() const { return QString::number(frameNumber_ + 1); }

QString ZebFrame::GetListTitle(bool withTemplateMark) const {
  QString title = QCoreApplication::translate("ZebFrame", "Frame %1").arg(frameNumber_ + 1);
  if (withTemplateMark) {
    const int32_t matched = MatchTemplate();
    // kNoTemplate equals kNumTemplates, so the upper bound also keeps an unmatched frame from
    // reading past the marks.
    if (matched >= 0 && matched < kNumTemplates) title += QLatin1String(kTemplateMarks[matched]);
  }
  return title;
}

// The index ranges must follow the columns of kTemplates. Hardware slots count from 0 within their
// group, so index 5 becomes hardware slot 1. Any index outside 0-8 gives null.
ZebSlot* ZebFrame::CreateSlot(int32_t index) {
  QWidget* content = GetContentWidget();
  // A reference, not a copy: the slots receive its address, and the page's own name outlives them
  // because the destructor deletes the slots first.
  const QString& name = GetName();
  if (index >= 0 && index <= 2) return new ZebAudioSlot(content, this, &name, index);
  if (index == 3) return new ZebDSPSlot(content, this, &name);
  if (index >= 4 && index <= 7) return new ZebHardwareSlot(content, this, &name, index - 4);
  if (index == 8) return new ZebSNCSlot(content, this, &name);
  return nullptr;
}

int32_t ZebFrame::GetTemplateCardType(int32_t templateNumber, int32_t slot) {
  // Out-of-range arguments give 0, the same answer as "first entry", so applying an unknown
  // template puts the first entry in every slot.
  if (templateNumber < 0 || templateNumber >= kNumTemplates || slot < 0 || slot >= 9) return 0;
  return kTemplates[templateNumber][slot];
}

// Tries the templates in ascending order and returns the first that fits. Card kinds are compared,
// not card types, so two types of the same kind count as equal.
int32_t ZebFrame::MatchTemplate() const {
  const QList<ZebSlot*>& slots = GetSlots();
  for (int32_t t = 0; t < kNumTemplates; ++t) {
    bool matches = true;
    for (int32_t j = 0; j < slots.size() && matches; ++j) {
      const ZebCard* card = slots[j]->GetCard();
      // A slot without a card rules out no template.
      if (card == nullptr) continue;
      int32_t expected = GetTemplateCardType(t, j);
      // Resolves 0 to the type that the slot itself lists first, which may differ from slot to
      // slot.
      if (expected == 0) expected = slots[j]->GetCardTypeAt(0);
      matches = card->GetCardKind() == CardKindOfType(expected);
    }
    if (matches) return t;
  }
  return kNoTemplate;
}

void ZebFrame::ApplyTemplate(int32_t templateNumber) {
  // Frames 0 to 4 start numbering at 10, 20, 30, 40 and 50. For any other frame, -1 means the DSP
  // IDs are left alone.
  int32_t next = frameNumber_ >= 0 && frameNumber_ <= 4 ? 10 * frameNumber_ + 10 : -1;
  for (int32_t j = 0; j < GetSlots().size(); ++j) {
    ZebSlot* slot = GetSlots()[j];
    const int32_t type = GetTemplateCardType(templateNumber, j);
    if (type == 0) {
      slot->SelectCardTypeIndex(0);
      // Slots on their first entry take no number, whatever card that gives them.
      continue;
    }
    slot->SelectCardType(type);
    // Fetched after the selection, which may have replaced the card.
    ZebCard* card = slot->GetCard();
    if (next < 0 || card == nullptr) continue;
    const int32_t kind = card->GetCardKind();
    // Numbers go to these two kinds in slot order: in frame 1 the first such card gets 20 and the
    // next 21.
    if (kind == int32_t(ZebCardKind::kExpansionDSP) || kind == int32_t(ZebCardKind::kRoomAcoustics)) {
      (void)card->SetDSPID(next);
      ++next;
    }
  }
}

void ZebFrame::SlotCardTypeChanged() { Q_EMIT CardTypeChangedInFrame(frameNumber_); }

// ---------------------------------------------------------------- system extensions

ZebSystemPlugins::ZebSystemPlugins(QWidget* parent, IZebConfigOwner* owner, const QString& name)
    : ZebConfigDisplay(parent, owner, name) {}

void ZebSystemPlugins::RestoreFromMessage(const Message& state, bool resolveConflicts) {
  // While the depth is above zero SlotUpdatedAsync does nothing, so it cannot add or delete slots
  // while the base class walks them by index. A counter, unlike a flag, also survives nested
  // restores.
  ++restoringDepth_;
  ZebConfigDisplay::RestoreFromMessage(state, resolveConflicts);
  --restoringDepth_;
}

uint32_t ZebSystemPlugins::LimitRestoredSlotCount(uint32_t count) {
  if (count <= uint32_t(maxSlots_)) return count;
  // The warning is logged once per page. With the default cap, 70 stored slots give 64 and a log
  // line; later cuts on the same page are silent.
  if (!capLogged_) {
    capLogged_ = true;
    (void)WriteLogLine(kLogWarning, "System extensions: %u slots restored of %u stored; the rest are ignored.\n",
                       unsigned(maxSlots_), unsigned(count));
  }
  return uint32_t(maxSlots_);
}

void ZebSystemPlugins::AppendReportText(String& report) {
  const QString head = QCoreApplication::translate("ZebSystemPlugins", "System Extensions") + QStringLiteral(":\n");
  (void)report.AppendChars(head.toUtf8().constData());
  ZebConfigDisplay::AppendReportText(report);
}

QString ZebSystemPlugins::GetShortName() const { return QCoreApplication::translate("ZebSystemPlugins", "M"); }

QString ZebSystemPlugins::GetListTitle(bool withTemplateMark) const {
  (void)withTemplateMark;
  return QCoreApplication::translate("ZebSystemPlugins", "Extension");
}

ZebSlot* ZebSystemPlugins::CreateSlot(int32_t index) {
  const QString& name = GetName();
  return new ZebSystemPluginSlot(GetContentWidget(), this, &name, index);
}

// Brings the list back to filled slots followed by a single empty one. RemoveSlot deletes at once,
// so this must not run inside a call made by a slot it may remove.
void ZebSystemPlugins::SlotUpdatedAsync() {
  if (restoringDepth_ > 0) return;
  const auto isEmpty = [](ZebSlot* slot) { return qobject_cast<ZebEmptyCard*>(slot->GetCard()) != nullptr; };
  const bool lastIsEmpty = !GetSlots().isEmpty() && isEmpty(GetSlots().last());
  // Walks backwards because a removal shifts the slots after it. With filled A and B and empty E,
  // the list A E B E starts at B, loses the inner E and ends as A B E.
  for (int32_t i = int32_t(GetSlots().size()) - (lastIsEmpty ? 2 : 1); i >= 0; --i) {
    if (isEmpty(GetSlots()[i])) RemoveSlot(i);
  }
  // The size is read after the removals, so the new slot gets the index right behind the last
  // remaining one.
  if (!lastIsEmpty) AppendSlot(CreateSlot(int32_t(GetSlots().size())));
}

}  // namespace msgkit
