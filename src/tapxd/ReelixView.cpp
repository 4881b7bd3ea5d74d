// ReelixView.cpp — the Reelix window's units view: one strip per playback unit, the window-wide display settings and the drive setup dialogs.
#include "tapxd/ReelixView.h"

#include "controlpoints/ComponentCodes.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "tapxd/DriveSetupDialog.h"
#include "tapxd/ReelixUnit.h"
#include "widgets/OrvPagerWidget.h"
#include "windows/mixing/PeakHoldDuration.h"

#include <QCursor>

#include <vector>

namespace msgkit {

using namespace component;

namespace {

// These keys are the layout format on disk or in transit: SaveState writes them and RestoreState
// and CreateStrip read them, so a renamed key makes older layouts fall back to defaults.
constexpr const char* kUnitStateKey = "rlr_un";
constexpr const char* kPeakHoldKey = "rlr_pdm";
constexpr const char* kVisibleRegionsKey = "rlr_vr";

// The largest range start of a frame index set; -1 for an empty one.
int32_t LargestRangeStart(const IndexRangeSet& set) {
  // Compares only where ranges begin, not where they end: ranges 2 to 12 and 9 to 9 give 9.
  // Starting at -1 lets the caller tell an empty set from frame 0.
  int32_t largest = -1;
  for (uint32_t i = 0; i < set.GetNumRanges(); ++i) {
    const IndexRange& range = set.GetRanges()[i];
    if (!range.IsNone() && range.GetFirst() > largest) largest = range.GetFirst();
  }
  return largest;
}

}  // namespace

ReelixView::ReelixView(IControlPointValueUpdateGateway* watcherGateway, IControlPointValueUpdateGateway* viewGateway,
                       IAutomationUpdateGateway* automationGateway, QWidget* parent)
    : OrvPageView(watcherGateway, viewGateway, false, true, 1, kMaxVisibleUnits, false, 0, 0, parent),
      automationGateway_(automationGateway),
      watcherGateway_(watcherGateway),
      viewGateway_(viewGateway),
      savedState_(GetMessageFromPool(0)) {
  // F7 and F8 page through the units; the zeros leave the other two paging keys unassigned.
  SetPagingKeys(Qt::Key_F7, Qt::Key_F8, 0, 0);
  if (OrvPagerWidget* units = GetPagerWidget(false)) {
    connect(units, &OrvPagerWidget::UserChangedFirstVisibleIndex, this, &ReelixView::UserChangedFirstUnitIndex);
  }
}

// The dialogs go first, while the view is still whole. A pointer whose dialog is already gone
// reads as null, and deleting null does nothing; the table itself does not change during the loop,
// only the pointers in it.
ReelixView::~ReelixView() {
  HashtableIterator<int32_t, QPointer<SetupDriveDialog>> it(driveDialogs_);
  for (QPointer<SetupDriveDialog>* dialog = it.NextValue(); dialog != nullptr; dialog = it.NextValue()) {
    delete dialog->data();
  }
  driveDialogs_.Clear();
}

// The cast gives null for a missing strip or one of another type, so callers test the result
// before use.
ReelixUnit* ReelixView::UnitAt(uint32_t i) const { return qobject_cast<ReelixUnit*>(GetStrip(i)); }

ReelixUnit* ReelixView::GetUnit(uint32_t i) const { return UnitAt(i); }

// Only axis 0, the units, has an address to page along; the others get an empty one, and no axis
// has a sub-index.
ControlPointAddress ReelixView::GetAxisAddress(int32_t axis, int32_t& subIndex) const {
  subIndex = -1;
  return axis == 0 ? ControlPointAddress(kReelix) : ControlPointAddress();
}

// The widget is remembered as well as passed on, because strips created later need the filter too;
// ApplySettings gives it to them.
void ReelixView::InstallPagingKeyFilter(QWidget* widget) {
  OrvPageView::InstallPagingKeyFilter(widget);
  pagingKeyFilter_ = widget;
}

OrvPageStrip* ReelixView::CreateStrip(QWidget* container) {
  // Read before the new strip is counted, so it is the index the strip will have. The first strip
  // has nobody to adopt paging from, hence the test for more than 0.
  const uint32_t position = GetNumStrips();
  auto* unit = new ReelixUnit(position > 0, watcherGateway_, viewGateway_, automationGateway_, this, container);
  connect(unit, &ReelixUnit::SynchronizeDeckViews, this, &ReelixView::SynchronizeDeckViews);
  // The state saved for this position, else the nearest lower one that applies.
  for (int32_t n = int32_t(position); n >= 0 && savedState_; --n) {
    MessageRef state;
    if (savedState_->ReadMessage(kUnitStateKey, uint32_t(n), state) == 0 && state && unit->RestoreState(*state) == 0) {
      break;
    }
  }
  ApplySettings(*unit);
  return unit;
}

// The setters below reach only strips that exist when they are called, and some return early when
// nothing changes, so a new strip must be given the current values here. A new window-wide setting
// needs a line here as well as its own setter.
void ReelixView::ApplySettings(ReelixUnit& unit) const {
  unit.SetSMPTEDisplayFormat(timeCodeFormat_);
  unit.SetVisibleRegions(visibleRegions_);
  unit.SetTrackDisplayHeight(trackDisplayHeight_);
  unit.SetPeakHoldDuration(peakHoldMicros_);
  if (pagingKeyFilter_ != nullptr) unit.InstallPagingKeyFilter(pagingKeyFilter_);
}

void ReelixView::SetVisibleRegions(uint32_t mask) {
  if (mask == visibleRegions_) return;
  visibleRegions_ = mask;
  // Walks from the last strip to the first; the test happens before the decrement, so with no
  // strips the unsigned index does not wrap into the body.
  for (uint32_t i = GetNumStrips(); i-- > 0;) {
    if (ReelixUnit* unit = UnitAt(i)) unit->SetVisibleRegions(mask);
  }
}

void ReelixView::SetPeakHoldDuration(uint64_t micros) {
  if (micros == peakHoldMicros_) return;
  peakHoldMicros_ = micros;
  for (uint32_t i = 0; i < GetNumStrips(); ++i) {
    if (ReelixUnit* unit = UnitAt(i)) unit->SetPeakHoldDuration(micros);
  }
}

void ReelixView::SetTrackDisplayHeight(int32_t percent) {
  if (percent == trackDisplayHeight_) return;
  trackDisplayHeight_ = percent;
  for (uint32_t i = 0; i < GetNumStrips(); ++i) {
    if (ReelixUnit* unit = UnitAt(i)) unit->SetTrackDisplayHeight(percent);
  }
}

// Unlike the setters above, this one has no early return, so repeating the same format passes it
// to the strips again.
void ReelixView::SetSMPTEDisplayFormat(uint32_t format) {
  timeCodeFormat_ = format;
  for (uint32_t i = 0; i < GetNumStrips(); ++i) {
    if (ReelixUnit* unit = UnitAt(i)) unit->SetSMPTEDisplayFormat(format);
  }
}

// Null means either that the frame never had a dialog or that its dialog has been destroyed since;
// the entry itself may still be in the table.
SetupDriveDialog* ReelixView::GetDriveDialog(int32_t frame) const {
  const QPointer<SetupDriveDialog>* dialog = driveDialogs_.GetValuePointer(frame);
  return dialog != nullptr ? dialog->data() : nullptr;
}

void ReelixView::ShowSetupDriveDialog(int unit) {
  const ConfigRef& config = GetConfiguration();
  // The unit is narrowed to int16_t for the address, so anything above 32767 would turn into a
  // different, negative index.
  if (!config.IsValid() || unit < 0 || unit > 0x7FFF) return;
  const IndexRangeSet* frames = config->GetSingleMappingPointer(ControlPointAddress(kReelix, kFrame, int16_t(unit)));
  if (frames == nullptr) return;
  // A unit may be mapped to several frame ranges; the one with the highest start is used, and -1
  // means there is no frame to set up.
  const int32_t frame = LargestRangeStart(*frames);
  if (frame < 0) return;
  // Dialogs are kept per frame, so asking again raises the existing one instead of opening a
  // second. Storing a new dialog also replaces a leftover entry whose pointer has become null.
  SetupDriveDialog* dialog = GetDriveDialog(frame);
  if (dialog == nullptr) {
    dialog = new SetupDriveDialog(automationGateway_, viewGateway_, frame, int16_t(unit), this, Qt::Dialog);
    if (driveDialogs_.PutValue(frame, QPointer<SetupDriveDialog>(dialog)) != 0) {
      // A dialog missing from the table could not be found again by GetDriveDialog, so it is not
      // shown at all.
      delete dialog;  // out of memory, logged by the table
      return;
    }
  }
  // Centred on the pointer horizontally, its top at the pointer.
  const QPoint pointer = QCursor::pos();
  // With the pointer at x 1000 and a dialog 400 wide, the left edge lands at 800.
  dialog->move(pointer.x() - dialog->sizeHint().width() / 2, pointer.y());
  (void)ShowAndRaiseWindow(dialog);
}

// For this window the primary index pages the decks and the secondary one the units. Only the
// first strip is set directly; its change then reaches the other strips through
// SynchronizeDeckViews.
void ReelixView::SetPrimaryFirstVisibleIndex(int32_t index) {
  ReelixUnit* first = UnitAt(0);
  if (first != nullptr && first->GetDecksView() != nullptr) first->GetDecksView()->SetPrimaryFirstVisibleIndex(index);
}

// The base class counts units as its primary axis, so the window's secondary index goes to the
// base's primary setter.
void ReelixView::SetSecondaryFirstVisibleIndex(int32_t index) { OrvPageView::SetPrimaryFirstVisibleIndex(index); }

void ReelixView::SynchronizeDeckViews(ReelixUnit& unit, bool adopt) {
  std::vector<ReelixDecksView*> views;
  for (uint32_t i = 0; i < GetNumStrips(); ++i) {
    ReelixUnit* strip = UnitAt(i);
    // A null is kept for a strip that is no ReelixUnit, so that entry i still stands for strip i.
    views.push_back(strip != nullptr ? strip->GetDecksView() : nullptr);
  }
  // The paging given to the others reports back through here; the link ignores that.
  deckPaging_.Synchronize(views, *unit.GetDecksView(), adopt);
}

// Unit states are appended in strip order, so a state's index is the strip position that
// RestoreState and CreateStrip look up. On -1 the message may be partly filled.
int32_t ReelixView::SaveState(Message& message) const {
  if (OrvPageView::SaveState(message) != 0) return -1;
  for (uint32_t i = 0; i < GetNumStrips(); ++i) {
    ReelixUnit* unit = UnitAt(i);
    if (unit == nullptr) continue;
    MessageRef state = GetMessageFromPool(0);
    if (!state || unit->SaveState(*state) != 0 || message.AppendMessage(kUnitStateKey, state) != 0) return -1;
  }
  if (message.AppendInt64(kPeakHoldKey, int64_t(peakHoldMicros_)) != 0) return -1;
  return message.AppendInt32(kVisibleRegionsKey, int32_t(visibleRegions_)) != 0 ? -1 : 0;
}

void ReelixView::RestoreState(const Message& message) {
  OrvPageView::RestoreState(message);
  MessageRef copy = GetMessageFromPool(0);
  // The copy outlives this call because strips created later read their state from it in
  // CreateStrip.
  if (copy) {  // out of memory keeps the previous copy
    *copy = message;
    savedState_ = copy;
  }
  // Existing strips take only the state of their own index, without the fallback to lower ones,
  // and a refused state leaves the others unaffected.
  for (uint32_t i = 0; i < GetNumStrips(); ++i) {
    MessageRef state;
    ReelixUnit* unit = UnitAt(i);
    if (unit != nullptr && message.ReadMessage(kUnitStateKey, i, state) == 0 && state) (void)unit->RestoreState(*state);
  }
  int32_t mask = int32_t(kDefaultVisibleRegions);
  // The default is set again after a failed read, so the result does not depend on what the read
  // left in the variable. The mask is stored as a signed number and cast back, which keeps all 32
  // bits.
  if (message.ReadInt32(kVisibleRegionsKey, mask) != 0) mask = int32_t(kDefaultVisibleRegions);
  SetVisibleRegions(uint32_t(mask));
  int64_t micros = int64_t(kDefaultPeakHoldMicros);
  if (message.ReadInt64(kPeakHoldKey, micros) != 0) micros = int64_t(kDefaultPeakHoldMicros);
  // A layout file may hold any number: keep it within what the prompt accepts.
  SetPeakHoldDuration(ClampPeakHoldMicros(micros));
}

}  // namespace msgkit
