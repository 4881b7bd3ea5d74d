// ProgressBarDialog.cpp — the standard window's dialog of bulk transfers, one progress row per operation.
#include "windows/standard/ProgressBarDialog.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/Config.h"
#include "controlpoints/SingleAddressSet.h"
#include "msgkit/util/Log.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvMessageBox.h"
#include "qtsupport/OrvMessageTransceiverHandler.h"
#include "widgets/ProjectChecksumWidget.h"
#include "windows/standard/OrvStandardWindow.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QVBoxLayout>

#include <cmath>

namespace msgkit {
namespace {

// The fixed addresses a row may subscribe to. ControlPointValueUpdated compares each report with
// them; DSP checksums are recognised by their first two address parts instead.
const ControlPointAddress kSystemConfig(component::kSystem, component::kConfig);
const ControlPointAddress kSystemType(component::kSystem, component::kType);
const ControlPointAddress kProgressServerChecksum(component::kServer, component::kChecksum);

}  // namespace

// ---- ProgressBarItem ----

ProgressBarItem::ProgressBarItem(ProgressBarDialog* dialog, OrvStandardWindow* window, int32_t id,
                                 const QString& caption, int32_t connection, int32_t direction, int32_t mode)
    : QWidget(dialog),
      dialog_(dialog),
      window_(window),
      bar_(new QProgressBar(this)),
      caption_(new QLabel(caption, this)),
      layout_(new QVBoxLayout(this)),
      id_(id),
      connection_(connection),
      direction_(direction),
      mode_(mode) {
  // The bar counts whole percent: SetProgress scales its fraction by 100, and IsFinished packs the
  // value into its progress number.
  bar_->setRange(0, 100);
  caption_->setAlignment(Qt::AlignCenter);
  layout_->setContentsMargins(3, 3, 3, 3);
  layout_->setSpacing(3);
  layout_->addWidget(caption_, 0);
  layout_->addWidget(bar_, 1);
  // Starts the time-out clock at creation, so a row whose transfer never moves also ends.
  lastChangeMicros_ = window_->GetRunTime();
  // Plain rows wait for no DSP and subscribe to nothing. The destructor makes the same test, so
  // the two must stay in step.
  if (mode_ != static_cast<int32_t>(ProgressMode::kPlain)) {
    IControlPointValueUpdateGateway& chain = window_->GetMixerGateway();
    (void)chain.AddMixerSubscription(SingleAddressSet(kSystemConfig), this);  // no config: no panel, row waits
    (void)chain.AddMixerSubscription(SingleAddressSet(kSystemType), this);
    // The server's checksum before this operation's data: the echo of the end marker and the
    // new checksum come on different connections, so the old one must not confirm the row.
    // The value the window's chain holds now was published before the data left; the answer
    // to a subscription may come after the server loaded it, so it counts only without one.
    if (mode_ == static_cast<int32_t>(ProgressMode::kDspChecksums)) {
      const ControlPointValue* held = chain.GetCachedValue(kProgressServerChecksum);
      // An unset cached value does not count as the starting checksum; the first report to the
      // subscription is then taken instead.
      if (held != nullptr && held->GetType() != kValueTypeUnset) NoteChecksumAtBegin(*held);
      (void)chain.AddMixerSubscription(SingleAddressSet(kProgressServerChecksum), this);
    }
  }
}

// Subscriptions are held under this row's pointer, so they must end before the row does.
ProgressBarItem::~ProgressBarItem() {
  if (mode_ != static_cast<int32_t>(ProgressMode::kPlain)) {
    (void)window_->GetMixerGateway().RemoveAllMixerSubscriptions(this);
  }
}

void ProgressBarItem::hideEvent(QHideEvent* event) {
  // Until BuildPanel runs again, SetProgress shows the fraction it is given instead of the share
  // of confirmed DSPs.
  panelBuilt_ = false;
  QWidget::hideEvent(event);
}

// From here on the row is judged by its DSPs: SetProgress may count confirmations instead of
// bytes, and the DSP time-out replaces the transfer time-out. The labels are refreshed at once
// rather than at the next update.
void ProgressBarItem::MarkSent() {
  sent_ = true;
  RefreshStatusStaleness();
}

// `index` is a position among the status widgets, not a DSP index; dspIndices_ translates. With
// DSPs 0 and 1 configured, index 2 means the emulator, DSP 56. Track count rows keep no answers,
// so this is false for them.
bool ProgressBarItem::HasAnsweredAnew(uint32_t index) const {
  if (index >= dspIndices_.GetNumItems()) return false;
  const DspAnswers* answers = dspAnswers_.GetValuePointer(dspIndices_[index]);
  return answers != nullptr && answers->changed;
}

void ProgressBarItem::NoteDspAnswer(int16_t dsp, const ControlPointValue& value) {
  DspAnswers* answers = dspAnswers_.GetValuePointer(dsp);
  if (answers == nullptr || value.GetType() != kValueTypeInt32) return;  // no answer is no other answer
  // The first answer only sets the baseline. After answers 5 and 5 nothing has changed; a 9 sets
  // `changed`, and it stays set even if the DSP returns to 5.
  if (answers->heard && answers->last != value.GetInt32()) answers->changed = true;
  answers->heard = true;
  answers->last = value.GetInt32();
}

// Tells whether the expected checksum can belong to this row's data. If the server held 77 at the
// start, an expected 77 is still the old one, while 80 is new. With no starting checksum known,
// whatever is expected counts as current.
bool ProgressBarItem::HasCurrentExpectedChecksum(const ProjectChecksumWidget& status) const {
  if (!status.HasExpectedChecksum()) return false;
  if (mode_ != static_cast<int32_t>(ProgressMode::kDspChecksums)) return true;
  return !(hasChecksumAtBegin_ && status.GetExpectedChecksum() == checksumAtBegin_);
}

void ProgressBarItem::RefreshStatusStaleness() {
  for (uint32_t i = 0; i < statusWidgets_.GetNumItems(); i++) {
    ProjectChecksumWidget* status = statusWidgets_[i];
    // Both queues share the index i, so HasAnsweredAnew(i) speaks of the same DSP as this label.
    // Before the transfer is sent every label is stale, whatever its DSP reports.
    status->SetStale(!sent_ || !(HasCurrentExpectedChecksum(*status) || HasAnsweredAnew(i)));
  }
}

void ProgressBarItem::NoteChecksumAtBegin(const ControlPointValue& value) {
  // Set even when the value is no int32, so that a later report, perhaps the new checksum, is not
  // taken for the starting one.
  seenServerChecksum_ = true;
  hasChecksumAtBegin_ = value.GetType() == kValueTypeInt32;
  checksumAtBegin_ = hasChecksumAtBegin_ ? value.GetInt32() : 0;
}

void ProgressBarItem::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) {
  if (address == kProgressServerChecksum) {
    // Only the first value counts as the one from before the data. Overwriting it with a later
    // report would make the new checksum look old and keep the DSPs unconfirmed.
    if (!seenServerChecksum_) NoteChecksumAtBegin(value);
    // The status widgets follow the same control point and may hear of it after the row:
    // each progress update refreshes them too.
    RefreshStatusStaleness();
    return;
  }
  if (address[0] == component::kDSP && address[1] == component::kChecksum) {
    NoteDspAnswer(address[2], value);
    RefreshStatusStaleness();
    return;
  }
  if (address == kSystemType) {
    // Only a nonzero int32 asks for all DSPs. A zero, or a value of another type, limits the wait
    // to the first status widget; before any report the flag is false and all are tested.
    firstDspOnly_ = !(value.GetType() == kValueTypeInt32 && value.GetInt32() != 0);
    return;
  }
  if (address == kSystemConfig) BuildPanel(value);
}

// Rebuilds the status panel from a configuration: one label per DSP of the frame, the emulator
// last. It runs for each configuration report, so everything from the previous panel has to go
// first.
void ProgressBarItem::BuildPanel(const ControlPointValue& value) {
  panelBuilt_ = true;
  // The status labels are children of the panel and die with it. Both queues are emptied before
  // the early returns below, so no pointer to a deleted label remains; the QPointer panel_ becomes
  // null by itself.
  if (panel_) delete panel_.data();
  statusWidgets_.RemoveAllItems();
  dspIndices_.RemoveAllItems();
  const ConfigRef config = value.GetType() == kValueTypeConfig ? value.GetConfig() : ConfigRef();
  if (!config) return;
  const Ref<IndexRangeSet> dsps = config->GetSingleMapping(ControlPointAddress(component::kFrame));
  if (!dsps || dsps->IsEmpty()) return;
  Queue<int16_t> indices;
  for (uint32_t r = 0; r < dsps->GetNumRanges(); r++) {
    const IndexRange& range = dsps->GetRanges()[r];
    // Empty ranges and ranges that start below zero name no DSP. A range of 0 to 3 adds 0, 1, 2
    // and 3.
    if (range.IsNone() || range.GetFirst() < 0) continue;
    for (int32_t d = range.GetFirst(); d <= range.GetLast(); d++) (void)indices.AppendItem(static_cast<int16_t>(d));
  }
  // The emulator last, once, also when the configuration names it.
  for (uint32_t i = indices.GetNumItems(); i-- > 0;) {
    // Going backwards keeps the unvisited indices valid after a removal. Both 0, 1 and 0, 56, 1
    // end up as 0, 1, 56 once the emulator is appended.
    if (indices[i] == kEmulatorDspIndex) (void)indices.RemoveItemAt(i);
  }
  (void)indices.AppendItem(kEmulatorDspIndex);  // out of memory lists fewer DSPs

  auto* panel = new QFrame(this);
  panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(5, 5, 5, 5);
  row->setSpacing(2);
  auto* labels = new QVBoxLayout();
  auto* statuses = new QVBoxLayout();
  for (QVBoxLayout* column : {labels, statuses}) {
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
  }
  row->addStretch();
  row->addLayout(labels);
  row->addLayout(statuses);
  row->addStretch();
  const bool trackCounts = mode_ == static_cast<int32_t>(ProgressMode::kDspTrackCounts);
  for (uint32_t i = 0; i < indices.GetNumItems(); i++) {
    const int16_t d = indices[i];
    // Users see numbers from 1, so DSP index 0 reads "DSP #1".
    auto* label = new QLabel(d == kEmulatorDspIndex ? tr("Emulator status:") : tr("DSP #%1 status:").arg(d + 1), panel);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    labels->addWidget(label);
    // Only track count rows pass an expected value at creation; checksum rows pass -1.
    auto* status = new ProjectChecksumWidget(&window_->GetMixerGateway(), nullptr, tr("Ready"), tr("NOT READY"),
                                             tr("Unknown"), panel, trackCounts ? window_->GetTrackCountValue() : -1);
    status->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const ControlPointAddress checksum(component::kDSP, component::kChecksum, d);
    status->SetBaseAddress(trackCounts ? ControlPointAddress(component::kDSP, component::kTrack, component::kCount, d)
                                       : checksum);
    statuses->addWidget(status);
    // The row hears the DSP's checksums itself, once per DSP: a rebuilt panel has new labels.
    // The entry comes first, as the chain tells a value it holds at once.
    if (!trackCounts && !dspAnswers_.ContainsKey(d) && dspAnswers_.PutValue(d, DspAnswers()) == 0) {
      (void)window_->GetMixerGateway().AddMixerSubscription(SingleAddressSet(checksum), this);
    }
    // statusWidgets_ and dspIndices_ are read with one shared index, so they must keep the same
    // length. If the second append fails, the first is taken back; `dropped` only receives the
    // removed pointer, as the label still belongs to the panel.
    ProjectChecksumWidget* dropped = nullptr;
    if (statusWidgets_.AppendItem(status) == 0 && dspIndices_.AppendItem(d) != 0) {
      (void)statusWidgets_.RemoveLastItem(dropped);  // out of memory: shown, not waited for
    }
  }
  // Done before the panel shows, so a new label does not first present a match with the old
  // checksum.
  RefreshStatusStaleness();
  layout_->addWidget(panel);
  panel_ = panel;
  panel->show();
}

// `count` reaches only the labels; IsDspConfirmed compares against the window's own track count.
// Rows of the other modes ignore the call.
void ProgressBarItem::SetTrackCount(int32_t count) {
  if (mode_ != static_cast<int32_t>(ProgressMode::kDspTrackCounts)) return;
  caption_->setText(tr("Sending Data to DSPs") + GetSymbolText(11, caption_->fontMetrics()));
  for (uint32_t i = 0; i < statusWidgets_.GetNumItems(); i++) statusWidgets_[i]->SetExpectedChecksum(count);
}

// Decides whether one DSP has the new data. In checksum mode, suppose the server held 77. If it
// now publishes 80, a DSP answering 80 is confirmed. If it publishes 77 again, a DSP that said 77
// throughout is not, but one heard going from 77 to 0 and back to 77 is. An index without a widget
// is never confirmed.
bool ProgressBarItem::IsDspConfirmed(uint32_t index) const {
  if (index >= statusWidgets_.GetNumItems()) return false;
  const ProjectChecksumWidget* status = statusWidgets_[index];
  const ControlPointValue& value = status->GetRawValue();
  const bool hasValue = value.GetType() == kValueTypeInt32;
  switch (mode_) {
    case static_cast<int32_t>(ProgressMode::kPlain):
      return true;
    case static_cast<int32_t>(ProgressMode::kDspChecksums):
      // Only a DSP's answer equal to the checksum the server published for this data. When
      // that equals the one before, only a DSP that changed its answer meanwhile has it.
      return status->IsMatching() && (HasCurrentExpectedChecksum(*status) || HasAnsweredAnew(index));
    default:
      // A DSP without an int32 answer counts as having 0 tracks, so it is confirmed only when the
      // window's count is 0 too.
      return (hasValue ? value.GetInt32() : 0) == window_->GetTrackCountValue();
  }
}

void ProgressBarItem::SetProgress(float fraction) {
  // Comes first because the labels may have learned a new expected checksum after the row's last
  // refresh.
  RefreshStatusStaleness();
  const uint32_t count = statusWidgets_.GetNumItems();
  if (sent_ && panelBuilt_ && count > 0) {
    uint32_t confirmed = 0;
    for (uint32_t i = 0; i < count; i++) confirmed += IsDspConfirmed(i) ? 1 : 0;
    // Once sent, the byte fraction gives way to the share of confirmed DSPs, so the bar may fall
    // back. With 2 of 3 confirmed the fraction is about 0.667 and the bar shows 67. The count > 0
    // test above prevents a division by zero.
    fraction = static_cast<float>(confirmed) / static_cast<float>(count);
  }
  bar_->setValue(static_cast<int>(std::lround(fraction * 100.0f)));
}

int32_t ProgressBarItem::GetProgressValue() const { return bar_->value(); }
QString ProgressBarItem::GetCaption() const { return caption_->text(); }

ProjectChecksumWidget* ProgressBarItem::GetStatusWidget(uint32_t i) const {
  return i < statusWidgets_.GetNumItems() ? statusWidgets_[i] : nullptr;
}

QString ProgressBarItem::GetUnansweredText() const {
  // The limits are in microseconds and the division drops any part of a second: 20000000 reads as
  // 20. The choice by sent_ matches the one in IsFinished, so the text names the limit that ended
  // the row.
  const uint64_t seconds = (sent_ ? dialog_->GetDspTimeout() : dialog_->GetTransferTimeout()) / 1000000;
  if (!sent_) {
    return tr("%1 did not answer the end of the transfer within %2 seconds.")
        .arg(window_->DescribeConnection(connection_))
        .arg(seconds);
  }
  QStringList missing;
  for (uint32_t i = 0; i < statusWidgets_.GetNumItems(); i++) {
    // Confirmation is tested anew here, so the text has to be fetched while the row still exists.
    // RemoveItems does so right after IsFinished reports the time-out.
    if (IsDspConfirmed(i)) continue;
    const int16_t d = dspIndices_[i];
    missing.append(d == kEmulatorDspIndex ? tr("the emulator") : tr("DSP #%1").arg(d + 1));
  }
  // With no status widgets the loop names nobody, so the mixer stands in for the list.
  if (missing.isEmpty()) missing.append(tr("the mixer (no frame configuration arrived)"));
  return tr("%1 did not confirm the new data within %2 seconds.").arg(missing.join(QStringLiteral(", "))).arg(seconds);
}

// More than a query: it tracks progress, starts the linger through IsAnswered and latches a
// time-out. Once timed out, the row stays finished whatever arrives later.
bool ProgressBarItem::IsFinished() {
  if (timedOut_) return true;
  // Any change of the transfer, of its end or of the DSPs' answers restarts the time-out.
  uint32_t confirmed = 0;
  for (uint32_t i = 0; i < statusWidgets_.GetNumItems(); i++) confirmed += IsDspConfirmed(i) ? 1 : 0;
  // Packs the state into one number so that one comparison sees any change: confirmed DSPs in the
  // low 20 bits, the bar value from bit 20, sent_ at bit 40. Sent, bar at 50 and 2 confirmed gives
  // 1099564056578. The bar holds whole percent, so smaller movements do not restart the clock.
  const int64_t progress = (int64_t{sent_} << 40) | (int64_t{bar_->value()} << 20) | confirmed;
  const uint64_t now = window_->GetRunTime();
  if (progress != lastProgress_) {
    lastProgress_ = progress;
    lastChangeMicros_ = now;
  }
  const bool finished = IsAnswered();
  // Tested after IsAnswered, so a row that finishes in this very call is not reported as
  // unanswered.
  if (!finished && now - lastChangeMicros_ >= (sent_ ? dialog_->GetDspTimeout() : dialog_->GetTransferTimeout())) {
    timedOut_ = true;
    return true;
  }
  return finished;
}

// Checks run from cheapest to slowest: the end marker, then the modes with nothing to wait for,
// then the DSPs, then the linger. Plain rows, and track count rows while the window's count is -1,
// finish as soon as they are sent, without lingering.
bool ProgressBarItem::IsAnswered() {
  if (!sent_) return false;
  if (mode_ == static_cast<int32_t>(ProgressMode::kPlain)) return true;
  if (mode_ == static_cast<int32_t>(ProgressMode::kDspTrackCounts) && window_->GetTrackCountValue() == -1) return true;
  if (mode_ == static_cast<int32_t>(ProgressMode::kDspChecksums) ||
      mode_ == static_cast<int32_t>(ProgressMode::kDspTrackCounts)) {
    if (!panelBuilt_) return false;
    // The emulator is listed last, so with firstDspOnly_ one configured DSP ahead of it is enough.
    // min() keeps the loop off an empty queue.
    const uint32_t tested = firstDspOnly_ ? std::min<uint32_t>(1, statusWidgets_.GetNumItems())
                                          : statusWidgets_.GetNumItems();
    for (uint32_t i = 0; i < tested; i++) {
      if (!IsDspConfirmed(i)) return false;
    }
  }
  const uint64_t now = window_->GetRunTime();
  // All ones means the linger has not started. The deadline is set once, on the first call that
  // gets this far: at 1000000 it becomes 1250000, and calls from then on return true. It is not
  // moved if a DSP drops out and confirms again.
  if (lingerDeadlineMicros_ == ~uint64_t{0}) lingerDeadlineMicros_ = now + kProgressLingerMicros;
  return now >= lingerDeadlineMicros_;
}

// ---- ProgressBarDialog ----

ProgressBarDialog::ProgressBarDialog(OrvStandardWindow* window)
    : QDialog(window), window_(window), layout_(new QVBoxLayout(this)) {
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
}

void ProgressBarDialog::showEvent(QShowEvent* event) {
  // Its rows name the operations; the title says which window (and server) they belong to.
  setWindowTitle(window_->windowTitle());
  QDialog::showEvent(event);
  resize(minimumSizeHint());
  // Activation waits for the next Update call instead of happening inside the show event.
  activatePending_ = true;
}

void ProgressBarDialog::closeEvent(QCloseEvent* event) {
  // Closing drops each row without asking IsFinished, so no time-out message appears. Only the
  // rows go; nothing here stops a transfer.
  RemoveItems(true);
  QDialog::closeEvent(event);
}

ProgressBarItem* ProgressBarDialog::GetItem(int32_t id) const {
  ProgressBarItem* const* item = items_.GetValuePointer(id);
  return item != nullptr ? *item : nullptr;
}

void ProgressBarDialog::AddItem(int32_t id, const QString& caption, int32_t connection, int32_t direction,
                                int32_t mode) {
  ProgressBarItem* old = nullptr;
  // The old row goes before the new one is built, which also ends its subscriptions. RemoveEntry
  // hands back the pointer, as the table holds plain pointers and does not delete rows.
  if (items_.RemoveEntry(id, &old) == 0) delete old;
  auto* item = new ProgressBarItem(this, window_, id, caption, connection, direction, mode);
  // A row missing from the table would get no progress and never be removed, so it must not stay
  // in the dialog either.
  if (items_.PutValue(id, item) != 0) {
    delete item;  // the table logged it; the operation runs on without a row
    return;
  }
  layout_->addWidget(item);
  item->show();
}

// One step of the dialog: pending window work first, then each row's progress, then the removal of
// finished rows. Rows are not removed during the walk over the table.
void ProgressBarDialog::Update() {
  if (activatePending_) {
    activatePending_ = false;
    activateWindow();
  }
  if (sizeDirty_) {
    sizeDirty_ = false;
    // Shrinks the height one Update after rows were removed and keeps the current width.
    resize(width(), minimumSizeHint().height());
  }
  Hashtable<int32_t, ProgressBarItem*>::Iterator walk(items_);
  for (ProgressBarItem** slot = walk.NextValue(); slot != nullptr; slot = walk.NextValue()) {
    ProgressBarItem* item = *slot;
    OrvMessageTransceiverHandler* handler = nullptr;
    // Picks the handler whose transfer the row follows. An unknown connection number or a null
    // handler leaves the row at a fraction of 0.
    switch (item->GetConnection()) {
      case 0: handler = window_->GetMixerHandler(); break;
      case 1: handler = window_->GetAutomationHandler(); break;
      case 2: handler = window_->GetHostHandler(); break;
      default: break;
    }
    item->SetProgress(handler != nullptr ? handler->GetTransferProgress(item->GetId(), item->GetDirection() != 0)
                                         : 0.0f);
  }
  RemoveItems(false);
}

// Collects ids first and deletes afterwards, so the table does not change under its iterator. With
// `all` set, IsFinished is not called and no row is reported as unanswered.
void ProgressBarDialog::RemoveItems(bool all) {
  Queue<int32_t> finished;
  QStringList unanswered;
  Hashtable<int32_t, ProgressBarItem*>::Iterator walk(items_);
  const int32_t* id = nullptr;
  ProgressBarItem** item = nullptr;
  while (walk.GetNextKeyAndValue(id, item) == 0) {
    if (!all && !(*item)->IsFinished()) continue;
    // A row skipped here adds no message yet. Its time-out is latched, so the next pass finds it
    // finished again and reports it then.
    if (finished.AppendItem(*id) != 0) continue;  // out of memory: removed next time
    // Caption and text are copied now because the row is deleted before the message is shown.
    if (!all && (*item)->IsTimedOut()) unanswered.append((*item)->GetCaption() + ":\n" + (*item)->GetUnansweredText());
  }
  for (uint32_t i = 0; i < finished.GetNumItems(); i++) {
    ProgressBarItem* done = nullptr;
    if (items_.RemoveEntry(finished[i], &done) == 0) delete done;
  }
  if (finished.HasItems()) sizeDirty_ = true;
  if (!unanswered.isEmpty()) {
    const QString text = unanswered.join(QStringLiteral("\n\n"));
    (void)WriteLogLine(kLogWarning, "%s\n", text.toUtf8().constData());
    // One box for all rows that timed out in this pass. Its parent is the window, not the dialog,
    // and it does not block.
    ShowMessageBoxNonModal(tr("No Answer"), text, QMessageBox::Warning, window_);
  }
}

void ProgressBarDialog::FinishItem(int32_t id) {
  // The row may already be gone after a time-out or a closed dialog; an unknown id is ignored.
  if (ProgressBarItem* item = GetItem(id)) item->MarkSent();
}

void ProgressBarDialog::SetTrackCount(int32_t count) {
  Hashtable<int32_t, ProgressBarItem*>::Iterator walk(items_);
  // Each row gets the count; those not in track count mode drop it themselves.
  for (ProgressBarItem** item = walk.NextValue(); item != nullptr; item = walk.NextValue()) (*item)->SetTrackCount(count);
}

}  // namespace msgkit
