// CaptureSelectionWatcher.cpp — the capture window's select lights.
#include "windows/cues/CaptureSelectionWatcher.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointValue.h"
#include "controlpoints/IControlPointValueUpdateGateway.h"
#include "controlpoints/IndexedBlockAddressSet.h"
#include "widgets/FlowLayout.h"
#include "windows/cues/CaptureWindow.h"

#include <QToolButton>

namespace msgkit {

namespace {

// Groups sort by their one-based texts, ignoring case.
QString SelectKeyText(const ControlPointAddress& key) { return QString::fromUtf8(key.ToString(true).Cstr()); }

// Wraps a single index as a set, the form needed both for address components and for adding or
// removing one channel.
IndexRangeSet OneIndex(int16_t index) {
  IndexRangeSet set;
  (void)set.AppendRange(IndexRange(index, index));
  return set;
}

// The select points of a group: its key's components, Select, then the channels.
IndexedBlockAddressSet SelectPoints(const ControlPointAddress& key, const IndexRangeSet& channels) {
  IndexedBlockAddressSet points;
  uint32_t used = 0;
  for (uint32_t i = 0; i < ControlPointAddress::kNumComponents; ++i) {
    // Ends up one past the last component that is not zero, so zeros in between are kept. A key of
    // 3, 0, 5 followed by zeros gives 3, which puts Select in the fourth place and the channels in
    // the fifth.
    if (key.GetComponent(i) != 0) used = i + 1;
  }
  Queue<IndexRangeSet>& components = points.GetComponents();
  for (uint32_t i = 0; i < used; ++i) (void)components.AppendItem(OneIndex(key.GetComponent(i)));
  (void)components.AppendItem(OneIndex(component::kSelect));
  (void)components.AppendItem(channels);
  return points;
}

}  // namespace

SelectSubscriptionRecord::SelectSubscriptionRecord(const IndexRangeSet& channels, QWidget* parent)
    : QCheckBox(parent), channels_(channels) {}

void SelectSubscriptionRecord::UpdateText(const ControlPointAddress& key) {
  setText(QString::fromUtf8(key.ToString(false).Cstr()) + QStringLiteral(": ") +
          QString::fromUtf8(lit_.ToString(true, true).Cstr()));
}

CaptureSelectionWatcher::CaptureSelectionWatcher(CaptureWindow* window, IControlPointValueUpdateGateway* gateway,
                                                 QWidget* parent)
    : QWidget(parent), window_(window), gateway_(gateway), layout_(new FlowLayout(true, false, this)) {
  layout_->setContentsMargins(5, 5, 5, 5);
  layout_->setSpacing(0);
  layout_->lineGap = 0;
  // Ignoring the vertical size hint keeps a growing number of records from forcing the window to
  // become taller.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
  SetGateway(gateway_, true);
}

// Qt would delete the records as children anyway. Deleting a child first takes it out of its
// parent's list, so nothing is deleted twice.
CaptureSelectionWatcher::~CaptureSelectionWatcher() {
  for (const auto& [key, record] : records_) delete record;
  records_.clear();
  SetGateway(nullptr);
}

// Splits an address into group key and channel by zeroing the Select component and the one after
// it: 1, Select, 7 becomes key 1 and channel 7. The value is only noted in the record;
// ControlPointValueUpdatesDone applies it.
void CaptureSelectionWatcher::ControlPointValueUpdated(const ControlPointAddress& address,
                                                       const ControlPointValue& value) {
  uint32_t select = ControlPointAddress::kNumComponents;
  for (uint32_t i = 0; i < ControlPointAddress::kNumComponents; ++i) {
    if (address.GetComponent(i) == component::kSelect) {
      select = i;
      break;
    }
  }
  if (select == 0 || select >= ControlPointAddress::kNumComponents - 1) return;  // no select, or a select kind
  ControlPointAddress key = address;
  key.SetComponent(select, 0);
  const int16_t channel = address.GetComponent(select + 1);
  key.SetComponent(select + 1, 0);
  SelectSubscriptionRecord* record = FindRecord(key);
  if (record == nullptr) return;
  // A value that is not a bool counts as off.
  record->pending_[channel] = value.GetType() == kValueTypeBool && value.GetBool(false);
  updatesPending_ = true;
}

// Applies the noted values of a whole burst at once, so the text and the window status are
// refreshed once and not for every channel.
void CaptureSelectionWatcher::ControlPointValueUpdatesDone() {
  if (!updatesPending_) return;
  bool changed = false;
  for (const auto& [key, record] : records_) {
    if (record->pending_.empty()) continue;
    // Compared with the result below, so a burst that ends with the same channels lit does not
    // count as a change.
    const IndexRangeSet before = record->lit_;
    for (const auto& [channel, on] : record->pending_) {
      if (on) {
        (void)record->lit_.UnionWith(OneIndex(channel));
      } else {
        (void)record->lit_.Subtract(OneIndex(channel));
      }
    }
    // Merged before the comparison and the text, so both work on the joined ranges.
    record->lit_.MergeOverlappingRanges();
    record->pending_.clear();
    changed = changed || !(record->lit_ == before);
    record->UpdateText(key);
  }
  updatesPending_ = false;
  // A select that changed means channel selects; the unlit selects a new subscription
  // reports change nothing.
  if (changed) window_->GetUseChannelSelectsButton()->setChecked(true);
  window_->ScheduleUpdateWindowStatus();
}

// Returns null instead of an empty set when nothing applies. Otherwise the caller gets a copy,
// which later select changes do not touch.
Ref<IndexRangeSet> CaptureSelectionWatcher::GetSelectedIndices(const ControlPointAddress& key) const {
  if (!window_->GetUseChannelSelectsButton()->isChecked()) return Ref<IndexRangeSet>();
  const SelectSubscriptionRecord* record = FindRecord(key);
  if (record == nullptr || !record->isEnabled() || !record->isChecked() || record->lit_.IsEmpty()) {
    return Ref<IndexRangeSet>();
  }
  Ref<IndexRangeSet> lit(new (std::nothrow) IndexRangeSet(record->lit_));
  if (!lit) MSGKIT_WARN_OUT_OF_MEMORY;
  return lit;
}

SelectSubscriptionRecord* CaptureSelectionWatcher::FindRecord(const ControlPointAddress& key) const {
  const auto it = records_.find(key);
  return it != records_.end() ? it->second : nullptr;
}

std::set<ControlPointAddress> CaptureSelectionWatcher::GetWatchedKeys() const {
  std::set<ControlPointAddress> keys;
  for (const auto& [key, record] : records_) keys.insert(key);
  return keys;
}

// Does nothing once DetachFromGateway has cleared the gateway. Groups that stay watched keep their
// record, lit channels and check mark.
void CaptureSelectionWatcher::SetWatchedKeys(const std::set<ControlPointAddress>& keys) {
  if (gateway_ == nullptr) return;
  gateway_->BeginBatch();
  // GetWatchedKeys returns a copy, so Unwatch can erase from records_ during the loop.
  for (const ControlPointAddress& key : GetWatchedKeys()) {
    if (keys.count(key) == 0) Unwatch(key);
  }
  for (const ControlPointAddress& key : keys) {
    if (records_.count(key) == 0) (void)Watch(key);
  }
  (void)gateway_->EndBatch();
}

// A group whose channels are unchanged is left alone. One with different channels gets a new
// record, which starts with nothing lit and its box checked. Without a configuration every group
// is dropped.
void CaptureSelectionWatcher::RewatchAll() {
  if (gateway_ == nullptr) return;
  gateway_->BeginBatch();
  const ConfigRef& config = window_->GetConfig();
  for (const ControlPointAddress& key : GetWatchedKeys()) {
    const Ref<IndexRangeSet> channels = config ? config->GetSingleMapping(key) : Ref<IndexRangeSet>();
    if (!channels) {
      Unwatch(key);
    } else if (!(*channels == FindRecord(key)->GetChannels())) {
      (void)Watch(key);
    }
  }
  (void)gateway_->EndBatch();
}

// Needs a gateway, which both callers check. An existing record for the key is removed first, so
// when -1 is returned the group is no longer watched at all. Without a configuration the record is
// created with no channels and no subscription.
int32_t CaptureSelectionWatcher::Watch(const ControlPointAddress& key) {
  Unwatch(key);
  const ConfigRef& config = window_->GetConfig();
  IndexRangeSet channels;
  if (config) {
    const Ref<IndexRangeSet> mapped = config->GetSingleMapping(key);
    if (!mapped) return -1;  // the configuration has no such group
    channels = *mapped;
  }
  auto* record = new SelectSubscriptionRecord(channels, this);
  record->UpdateText(key);
  record->setChecked(true);
  int index = 0;
  const QString text = SelectKeyText(key);
  // The map is ordered by address but the layout by text, so the position is found by counting the
  // texts that sort earlier: with "1" and "3" present, "2" goes to index 1.
  for (const auto& [other, existing] : records_) {
    if (SelectKeyText(other).compare(text, Qt::CaseInsensitive) < 0) ++index;
  }
  records_[key] = record;
  layout_->InsertWidget(index, record);
  UpdateRecordVisibility(*record);
  // Comes after the record is stored, so ControlPointValueUpdated can find it for values the
  // subscription brings in.
  if (config) (void)gateway_->AddMixerSubscription(SelectPoints(key, channels), this);
  return 0;
}

void CaptureSelectionWatcher::Unwatch(const ControlPointAddress& key) {
  const auto it = records_.find(key);
  if (it == records_.end()) return;
  // Uses the channels stored in the record, not the current mapping, so the set removed equals the
  // one Watch added even if the configuration has changed since.
  if (window_->GetConfig()) (void)gateway_->RemoveMixerSubscription(SelectPoints(key, it->second->GetChannels()), this);
  delete it->second;
  records_.erase(it);
}

// With channel selects in use, a group with nothing lit stays enabled but hidden.
void CaptureSelectionWatcher::UpdateRecordVisibility(SelectSubscriptionRecord& record) {
  const bool enabled = window_->GetUseChannelSelectsButton()->isChecked();
  record.setEnabled(enabled);
  record.setVisible(enabled && !record.GetLit().IsEmpty());
}

void CaptureSelectionWatcher::UpdateRecords() {
  for (const auto& [key, record] : records_) UpdateRecordVisibility(*record);
  // Hiding or showing records changes the space they need, so the layout must drop its cached
  // geometry.
  layout_->invalidate();
}

}  // namespace msgkit
