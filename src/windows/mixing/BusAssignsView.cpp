// BusAssignsView.cpp — the bus-assign grid of one input channel: one assign button per configured assign slot.
#include "windows/mixing/BusAssignsView.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/IControlPointValueUpdateGateway.h"
#include "controlpoints/SingleAddressSet.h"
#include "qtsupport/IndexedPageController.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "widgets/DelayFaderWidget.h"
#include "widgets/OrvAssignableButtonWidget.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QToolButton>

namespace msgkit {
namespace {

QString AssignsTr(const char* text) { return QCoreApplication::translate("BusAssignsView", text); }

// One past the largest index the configuration holds for `kind`; 0 without such a set.
int32_t IndexCount(const Config& config, int16_t kind) {
  const IndexRangeSet* set = config.GetSingleMappingPointer(ControlPointAddress(kind));
  if (set == nullptr || set->IsEmpty()) return 0;
  // An index turned into a count, gaps included: a set holding 0 to 1 and 5 gives 6.
  return int32_t(set->GetLargestLast(-1)) + 1;
}

}  // namespace

BusAssignsView::BusAssignsView(bool withEditButton, IControlPointValueUpdateGateway* gateway,
                               IPageController* pageSource, QWidget* parent)
    : OrvWidgetFrame(AssignsTr("Bus Assigns"), parent),
      IControlPointValueSubscriber(gateway),
      gateway_(gateway),
      pageSource_(pageSource) {
  // New buttons must page like the view: remember the position it registers under.
  if (auto* indexed = dynamic_cast<IndexedPageController*>(pageSource); indexed != nullptr) {
    // Has to be read before SetPageSource below registers the view. ControlPointValueUpdated puts
    // it back before it makes buttons.
    registeredPosition_ = indexed->nextPosition;
  }
  SetPageSource(pageSource);
  setObjectName(QStringLiteral("assigns"));
  grid_ = new QGridLayout(this);
  grid_->setContentsMargins(6, 6, 6, 6);
  grid_->setSpacing(0);
  if (withEditButton) {
    editButton_ = new QToolButton(this);
    editButton_->setCheckable(true);
    editButton_->setText(AssignsTr("Edit"));
    editButton_->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    connect(editButton_, &QToolButton::toggled, this, &BusAssignsView::EditStateToggled);
    // Spans both grid columns of row 0, which is why AddAssignButton starts at row 1 when this
    // button exists.
    grid_->addWidget(editButton_, 0, 0, 1, 2);
  }
  // The address set is built on a pointer to this local, so it must stay alive through the
  // AddMixerSubscription call.
  const ControlPointAddress configAddress = FrameConfigAddress();
  const SingleReferenceAddressSet set(&configAddress);
  // Without the subscription the grid stays empty, which is what a missing configuration shows.
  (void)GatewayInUse()->AddMixerSubscription(set, this);
}

BusAssignsView::~BusAssignsView() {
  // The buttons are children; only the subscriptions of the view itself are ours.
  (void)GatewayInUse()->RemoveAllMixerSubscriptions(this);
  // Done here, while the view is still whole; the QWidget base deletes the buttons only after this
  // body and the members' destructors have run.
  SetPageSource(nullptr);
}

// Subscribing, unsubscribing and making buttons all ask here, so a null gateway means the default
// one in each place.
IControlPointValueUpdateGateway* BusAssignsView::GatewayInUse() const {
  return gateway_ != nullptr ? gateway_ : GetDefaultControlPointValueUpdateGateway();
}

void BusAssignsView::EditStateToggled() {
  if (editButton_ == nullptr) return;
  const bool edit = editButton_->isChecked();
  // Reaches only the buttons that exist now; later ones are given the edit state when they are
  // made.
  for (OrvAssignableButtonWidget* button : buttons_) button->SetMenuOnAnyClick(edit);
  if (edit) {
    SetButtonColors(editButton_, QColor(Qt::yellow));
  } else {
    ClearWidgetColors(editButton_);
  }
}

// Only remembers the page, for buttons made later. Existing buttons are not told here, since each
// was given the page source itself.
void BusAssignsView::PageChanged(int16_t index0, int16_t index1, int16_t empty) {
  page_[0] = index0;
  page_[1] = index1;
  page_[2] = empty;
}

void BusAssignsView::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) {
  // Values for another address or of another type leave the grid as it is, and so does an invalid
  // configuration reference below.
  if (address != FrameConfigAddress() || value.GetType() != kValueTypeConfig) return;
  const ConfigRef& config = value.GetConfig();
  if (!config.IsValid()) return;
  const int32_t assignCount = IndexCount(*config, component::kAssign);
  const int32_t busCount = IndexCount(*config, component::kBus);
  const int32_t current = int32_t(buttons_.size());
  // The grid grows and shrinks only at its end, so the remaining slots keep their buttons. Going
  // from 4 slots to 6 adds slots 4 and 5; going back deletes 5, then 4.
  if (current < assignCount) {
    auto* indexed = dynamic_cast<IndexedPageController*>(pageSource_);
    // The position may have moved on since the view was built, so it is set back before the new
    // buttons register.
    if (indexed != nullptr) indexed->nextPosition = registeredPosition_;
    const bool edit = editButton_ != nullptr && editButton_->isChecked();
    for (int32_t n = current; n < assignCount; ++n) AddAssignButton(n, busCount, edit);
  }
  while (int32_t(buttons_.size()) > assignCount) {
    // Deleting a QWidget also takes it out of the grid layout and drops its signal connections, so
    // only the list entry is left to remove.
    delete buttons_.back();
    buttons_.pop_back();
  }
  // The number of buses can change while the number of slots does not, so kept buttons need the
  // new count as well.
  for (OrvAssignableButtonWidget* button : buttons_) button->SetChoiceCount(busCount);
}

void BusAssignsView::AddAssignButton(int32_t slot, int32_t busCount, bool edit) {
  using namespace component;
  auto* button = new OrvAssignableButtonWidget(AssignsTr("Bus"), GatewayInUse(), pageSource_, this);
  button->SetChoiceCount(busCount);
  button->SetMenuOnAnyClick(edit);
  if (IsDarkColorSchemeEnabled() != 0) {
    button->SetStateColors(QColor(30, 30, 97), QColor(132, 132, 165));
  } else {
    button->SetStateColors(QColor(50, 50, 150), QColor(205, 205, 255));
  }
  // Page index 0, the channel, moves component 3, while the slot stays fixed in component 4. Slot
  // 2 on channel 7 is enabled at (Input, Assign, Enable, 7, 2), and its bus number is at the same
  // place under Index.
  const ControlPointAddress channelOffset(0, 0, 0, 1);
  button->SetBaseAddress(ControlPointAddress(kInput, kAssign, kEnable, 0, int16_t(slot)));
  button->SetOffsetAddress(0, channelOffset);
  button->GetIndexSubscriber().SetBaseAddress(ControlPointAddress(kInput, kAssign, kIndex, 0, int16_t(slot)));
  button->GetIndexSubscriber().SetOffsetAddress(0, channelOffset);
  button->GetLabelSubscriber().SetBaseAddress(ControlPointAddress(kBus, kLabel));
  // Here the page index is a bus and moves component 2: bus 5 takes its label from (Bus, Label,
  // 5).
  button->GetLabelSubscriber().SetOffsetAddress(0, ControlPointAddress(0, 0, 1));
  button->setMinimumWidth(GetCachedTextWidth(QFontMetrics(font()), QStringLiteral("888")) + 6);
  button->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
  // Links each button to the one made just before it, forming a chain in slot order. As removal
  // starts at the end, the chain never gets a gap.
  if (!buttons_.empty()) {
    connect(buttons_.back(), &OrvAssignableButtonWidget::SequencingSignal, button,
            &OrvAssignableButtonWidget::SequencingSlot);
  }
  buttons_.push_back(button);
  const int count = int(buttons_.size());
  // Fills two columns row by row. With the edit button, slot 3 makes the count 4 and lands in row
  // 1 + 3 / 2 = 2, column 3 % 2 = 1.
  grid_->addWidget(button, (editButton_ != nullptr ? 1 : 0) + (count - 1) / 2, (count - 1) % 2);
  // Hands over the page the view last received, so the new button need not wait for the next page
  // change. The index subscriber is paged separately.
  button->PageChanged(page_[0], page_[1], page_[2]);
  button->GetIndexSubscriber().PageChanged(page_[0], page_[1], page_[2]);
  // The label subscriber pages by the assigned bus, which the button sets from the index.
  button->UpdateAssignmentText();
  // Qt keeps a child hidden when it is added to a parent that is already visible, and a
  // configuration can arrive at that point.
  button->show();
}

}  // namespace msgkit
