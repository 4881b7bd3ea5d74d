// PageGroupView.cpp — page group subscription, the two paging directions and the saved group and mode.
#include "widgets/PageGroupView.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/IControlPointValueUpdateGateway.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/Log.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "util/ValueNormalizerFactory.h"
#include "widgets/OrvComboBox.h"
#include "widgets/OrvTextWidget.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QSpinBox>

#include <algorithm>

namespace msgkit {

namespace {

// Ties a page view to one shared page group, in either direction according to the mode box. Group
// updates are collected into positions_ and sizes_ and turned into first visible indices once the
// batch is done; view changes go the other way, divided into a page and sent through the gateway.
// Resubscribe moves the subscription and the two text widgets to the group in the number box.
// Until it has run, subscribedGroup_ is -1 and updates are ignored.
constexpr int kMinTextWidthPixels = 35;
// The offsets span 1,025 values: about 15 pixels of drag per page step.
constexpr float kDragPixelsPerRange = 15000.0f;

// The group is zero-based here: "1" in the number box is component 0.
ControlPointAddress GroupAddress(int16_t what, int32_t group, int32_t axis) {
  return ControlPointAddress(component::kPageGroup, what, int16_t(group), int16_t(axis));
}

}  // namespace

PageGroupView::PageGroupView(IControlPointValueUpdateGateway* gateway, QObject* pageView, bool swapAxes,
                             QWidget* parent)
    : QWidget(parent),
      IControlPointValueSubscriber(gateway != nullptr ? gateway : GetDefaultControlPointValueUpdateGateway(), true) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  QHBoxLayout* layout = NewHBoxLayout(this, 2, 5);
  layout->addStretch();
  modeBox_ = new OrvComboBox(this);
  MakeWidgetBackgroundSolid(modeBox_);
  // The order must match the Mode enum, because GetMode returns the row index itself.
  for (const char* name : {"Disabled", "Mirror", "Master", "Slave"}) modeBox_->addItem(QIcon(), tr(name));
  // QComboBox emits activated only for a user's choice, so setCurrentIndex in RestoreState reaches
  // neither of these slots.
  connect(modeBox_, &QComboBox::activated, this, &PageGroupView::PageGroupSettingsChanged);
  connect(modeBox_, &QComboBox::activated, this, &PageGroupView::UpdateStatus);
  layout->addWidget(modeBox_);
  layout->addSpacing(10);
  layout->addWidget(new QLabel(tr("Page Group"), this));
  groupBox_ = new QSpinBox(this);
  groupBox_->setRange(1, kMaxGroups);
  groupBox_->setSingleStep(1);
  // Connected after setRange on purpose: the range moves the value from 0 to 1, and the slot would
  // then use positionText_ before it is filled.
  connect(groupBox_, &QSpinBox::valueChanged, this, &PageGroupView::PageGroupIndexChangedByUser);
  layout->addWidget(groupBox_);
  layout->addWidget(new QLabel(tr("has offsets"), this));
  for (OrvTextWidget*& text : positionText_) {
    text = new OrvTextWidget(gateway, nullptr, this);
    text->SetNormalizer(GetCategory37Normalizer());
    text->SetDragPixelsPerRange(kDragPixelsPerRange);
    text->setMinimumWidth(kMinTextWidthPixels);
    layout->addWidget(text);
  }
  layout->addStretch();

  if (pageView != nullptr) {
    const char* toView[2] = {SLOT(SetPrimaryFirstVisibleIndex(int32_t)), SLOT(SetSecondaryFirstVisibleIndex(int32_t))};
    const char* fromView[2] = {SIGNAL(UserChangedFirstPrimaryVisibleIndex(int32_t)),
                               SIGNAL(UserChangedFirstSecondaryVisibleIndex(int32_t))};
    // With swapAxes v0 is 1, so the group's primary signal drives the view's secondary slot, and
    // the view's secondary signal comes back as group axis 0.
    const int v0 = swapAxes ? 1 : 0;  // the view's axis that group axis 0 goes with
    // Connected by name because the view may be any QObject; a missing slot or signal shows only
    // at run time, as a false result. Each later connect stands before "&& ok", so it is tried
    // even after a failure.
    bool ok = connect(this, SIGNAL(PageGroupPrimaryValueChanged(int32_t)), pageView, toView[v0]);
    ok = connect(this, SIGNAL(PageGroupSecondaryValueChanged(int32_t)), pageView, toView[1 - v0]) && ok;
    ok = connect(pageView, fromView[v0], this, SLOT(UserChangedFirstPrimaryVisibleIndex(int32_t))) && ok;
    ok = connect(pageView, fromView[1 - v0], this, SLOT(UserChangedFirstSecondaryVisibleIndex(int32_t))) && ok;
    if (!ok) WriteLogLine(kLogWarning, "PageGroupView: the page view lacks first-visible-index slots or signals\n");
  }
  UpdateStatus();
}

PageGroupView::~PageGroupView() = default;

IControlPointValueUpdateGateway* PageGroupView::Gateway() const {
  IControlPointValueUpdateGateway* gateway = GetGateway();
  return gateway != nullptr ? gateway : GetDefaultControlPointValueUpdateGateway();
}

int32_t PageGroupView::GetMode() const { return modeBox_->currentIndex(); }

int32_t PageGroupView::GetGroup() const { return groupBox_->value() - 1; }

void PageGroupView::UpdateStatus() {
  const bool on = GetMode() != kDisabled;
  groupBox_->setEnabled(on);
  for (OrvTextWidget* text : positionText_) text->setEnabled(on);
}

// Moves the text widgets and the subscription to the chosen group within one gateway batch.
// BeginBatch and EndBatch must stay paired, so failures in between are logged and not returned
// early.
void PageGroupView::Resubscribe(bool emitChange) {
  IControlPointValueUpdateGateway* gateway = Gateway();
  gateway->BeginBatch();
  const int32_t g = GetGroup();
  for (int32_t a = 0; a < 2; ++a) positionText_[a]->SetBaseAddress(GroupAddress(component::kPosition, g, a));
  (void)gateway->RemoveAllMixerSubscriptions(this);  // nothing to remove is not a failure
  ListAddressSet addresses;
  Queue<ControlPointAddress>& list = addresses.GetAddresses();
  bool built = true;
  for (int32_t a = 0; a < 2; ++a) {
    // The append stands before "&& built", so one failure does not skip the remaining addresses.
    built = list.AppendItem(GroupAddress(component::kPosition, g, a)) == 0 && built;
    built = list.AppendItem(GroupAddress(component::kSize, g, a)) == 0 && built;
  }
  // Set before subscribing, so that an update arriving during the call would already pass the
  // group filter.
  subscribedGroup_ = g;
  if (!built || gateway->AddMixerSubscription(addresses, this) != 0) {
    WriteLogLine(kLogWarning, "PageGroupView: could not subscribe page group %d\n", int(g + 1));
  }
  if (gateway->EndBatch() != 0) WriteLogLine(kLogWarning, "PageGroupView: page group %d batch failed\n", int(g + 1));
  if (emitChange) Q_EMIT PageGroupSettingsChanged();
}

// Only stores the value. Position and size of an axis may come in either order, so their product
// waits for ControlPointValueUpdatesDone.
void PageGroupView::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) {
  if (address.GetComponent(0) != component::kPageGroup || address.GetComponent(2) != subscribedGroup_) return;
  const int16_t axis = address.GetComponent(3);
  if ((axis != 0 && axis != 1) || value.GetType() != kValueTypeInt32) return;
  if (address.GetComponent(1) == component::kSize) {
    sizes_[axis] = int16_t(value.GetInt32());
  } else {
    positions_[axis] = int16_t(value.GetInt32());
  }
}

void PageGroupView::ControlPointValueUpdatesDone() {
  const int32_t mode = GetMode();
  if (mode != kMirror && mode != kSlave) return;
  // Position 3 with size 8 gives first index 24. One factor is widened to 32 bits, as the product
  // may not fit the 16-bit fields.
  Q_EMIT PageGroupPrimaryValueChanged(int32_t(positions_[0]) * sizes_[0]);
  Q_EMIT PageGroupSecondaryValueChanged(int32_t(positions_[1]) * sizes_[1]);
}

void PageGroupView::UserChangedFirstPrimaryVisibleIndex(int32_t first) { UserChangedFirstVisibleIndex(0, first); }

void PageGroupView::UserChangedFirstSecondaryVisibleIndex(int32_t first) { UserChangedFirstVisibleIndex(1, first); }

void PageGroupView::UserChangedFirstVisibleIndex(int32_t axis, int32_t first) {
  const int32_t mode = GetMode();
  // A size of 0, the state before any size has arrived, would divide by zero below.
  if ((mode != kMirror && mode != kMaster) || sizes_[axis] == 0) return;
  // Rounds down to a whole page: index 20 with size 8 is page 2, which starts at index 16.
  const int32_t page = first / sizes_[axis];
  // Stops the echo in Mirror mode: when the view reports back the index the group just gave it,
  // the page is the stored one and nothing is sent.
  if (int16_t(page) == positions_[axis]) return;
  positions_[axis] = int16_t(page);
  const ListAddressSet address(GroupAddress(component::kPosition, GetGroup(), axis));
  const ListValueSet value{ControlPointValue(page)};
  if (Gateway()->SetControlPointValues(address, value, this, 0) != 0) {
    WriteLogLine(kLogWarning, "PageGroupView: page %d of group %d not sent\n", int(page), int(GetGroup() + 1));
  }
}

// Saves the group as the box shows it, 1 to 128, not the zero-based GetGroup. If the first append
// fails, the mode is not written.
int32_t PageGroupView::SaveState(Message& message) const {
  if (message.AppendInt32("pgv_pgi", groupBox_->value()) != 0) return -1;
  return message.AppendInt32("pgv_mod", GetMode());
}

int32_t PageGroupView::RestoreState(const Message& message) {
  int32_t group = -1;
  // A missing field ends up as group 1 through the clamp below.
  if (message.ReadInt32("pgv_pgi", group) != 0) group = -1;
  groupBox_->setValue(std::clamp(group, 1, kMaxGroups));
  int32_t mode = 0;
  if (message.ReadInt32("pgv_mod", mode) != 0) mode = 0;
  // An unknown mode from a saved state must not leave the box blank yet enabled.
  if (mode < kDisabled || mode > kSlave) mode = kDisabled;
  modeBox_->setCurrentIndex(mode);
  // Needed even though setValue resubscribes on a change: a new bar already stands at 1, so
  // restoring group 1 emits nothing and would leave it without a subscription.
  Resubscribe(false);
  UpdateStatus();
  return 0;
}

}  // namespace msgkit
