// MasterSectionToggleButtons.cpp — master select, guarded master and listen buttons that read the frame's system configuration.
#include "widgets/MasterSectionToggleButtons.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/Config.h"
#include "controlpoints/IndexedBlockAddressSet.h"
#include "controlpoints/SingleAddressSet.h"
#include "controlpoints/SingleValueSet.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvPopupMenu.h"
#include "widgets/OrvSimpleWidget.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>

#include <vector>

namespace msgkit {
namespace {

using component::kConfig;
using component::kMaster;
using component::kSelect;
using component::kSystem;

// Builds three toggle buttons whose behaviour depends on the system configuration as well as on
// their own control point. Two of them hold a private subscriber for the configuration and read
// its stored value when needed; the third takes configuration updates straight from its gateway
// and keeps only a yes or no. From the configuration they take the channel ranges listed for a
// kind, then send to those channels, check write permission for them or count listen auxes. Where
// availability depends on the result, it is stored in a flag first, UpdateEnabledState() is called
// next, and ComputeEnabledState() combines the flag with the base class's answer.
constexpr int32_t kHiddenBits = int32_t(1u << kHiddenFlagBit);
// Serves as base address for the subscribers and by pointer for the listen button's subscription.
const ControlPointAddress kSystemConfigAddress(kSystem, kConfig);

// Compares the first two components only, so whatever follows them in the address does not matter.
bool IsSystemConfig(const ControlPointAddress& address) {
  return address.GetComponent(0) == kSystem && address.GetComponent(1) == kConfig;
}

// The address without its first component: Master Input Mute gives Input Mute.
ControlPointAddress WithoutFirst(const ControlPointAddress& address) {
  // Shifts a copy, since the callers pass the button's own subscribed address.
  ControlPointAddress rest = address;
  rest.Shift(1);
  return rest;
}

// Null stands for "no configuration yet" as well as for a value of another type, so callers test
// the pointer before use. It is a plain pointer with no share in ownership: use it at once and do
// not store it.
const Config* ConfigOf(const ControlPointValue& value) {
  return value.GetType() == kValueTypeConfig ? value.GetConfig().GetItem() : nullptr;
}

}  // namespace

// The configuration subscriber has no receiver, so a new configuration triggers nothing here;
// SendValues() reads the stored value when it needs it. It has its own gateway and no page source,
// and starts with the hidden bit set until the first showEvent().
MasterSelectToggleButtonWidget::MasterSelectToggleButtonWidget(IControlPointValueUpdateGateway* configGateway,
                                                               const QString& text,
                                                               IControlPointValueUpdateGateway* gateway,
                                                               IPageController* pageSource, QWidget* parent)
    : OrvToggleButtonWidget(text, gateway, pageSource, parent),
      configSubscriber_(nullptr, configGateway, nullptr, kHiddenBits) {
  configSubscriber_.SetBaseAddress(kSystemConfigAddress);
  setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
}

// Sends the master's own value first and returns that result on every path, so a caller never
// learns from it whether the channels were reached.
int32_t MasterSelectToggleButtonWidget::SendValues(const IControlPointAddressSet& addresses,
                                                   const IControlPointValueSet& values) {
  const int32_t sent = OrvToggleButtonWidget::SendValues(addresses, values);
  const Config* config = ConfigOf(configSubscriber_.GetRawValue());
  // Tested after the base call, on the button's own value: off or unknown counts as false and
  // leaves the channels alone.
  if (!GetRawValue().GetBool(false) || config == nullptr) return sent;
  // Master Input Select selects Input Select of every configured input.
  ControlPointAddress kind = WithoutFirst(GetSubscribedAddress());
  const int32_t select = kind.FindComponent(kSelect);
  // Cuts the address from Select onwards, leaving the bare kind as the key for the configuration:
  // Master Input Select becomes Input Select, then Input. Without a Select component nothing is
  // cut.
  if (select >= 0) {
    for (uint32_t i = uint32_t(select); i < ControlPointAddress::kNumComponents; ++i) kind.SetComponent(i, 0);
  }
  const IndexRangeSet* channels = config->GetSingleMappingPointer(kind);
  if (channels == nullptr) return sent;
  // One block address covers all channels: for Input with channels 0 to 7 its components are
  // Input, Select and the range 0-7, so a single set is enough.
  IndexedBlockAddressSet block;
  Queue<IndexRangeSet>& components = block.GetComponents();
  // A zero component ends the kind. A failed append gives up the channel set, because a block
  // short of one component would address something else.
  for (uint32_t i = 0; i < ControlPointAddress::kNumComponents && kind.GetComponent(i) != 0; ++i) {
    if (components.AppendItem(IndexRangeSet(kind.GetComponent(i))) != 0) return sent;
  }
  if (components.AppendItem(IndexRangeSet(kSelect)) != 0 || components.AppendItem(*channels) != 0) return sent;
  const SingleValueSet value(GetRawValue());
  // The gateway logs a failed send; the master's own value went out either way.
  (void)GetGatewayInUse()->SetControlPointValues(block, value, nullptr, 0);
  return sent;
}

// The hidden bit follows the widget's visibility; hideEvent() sets it again.
void MasterSelectToggleButtonWidget::showEvent(QShowEvent* event) {
  OrvToggleButtonWidget::showEvent(event);
  configSubscriber_.ClearFlagBit(kHiddenFlagBit);
}

void MasterSelectToggleButtonWidget::hideEvent(QHideEvent* event) {
  OrvToggleButtonWidget::hideEvent(event);
  configSubscriber_.SetFlagBit(kHiddenFlagBit);
}

GuardedMasterToggleButtonWidget::GuardedMasterToggleButtonWidget(const QString& text,
                                                                 IControlPointValueUpdateGateway* gateway,
                                                                 IPageController* pageSource, QWidget* parent)
    : GuardedMasterToggleButtonWidget(text, text, gateway, pageSource, parent) {}

// This subscriber reports to the button itself, so a new configuration arrives in
// ControlPointValueUpdated() and the permission is worked out again.
GuardedMasterToggleButtonWidget::GuardedMasterToggleButtonWidget(const QString& uncheckedLabel,
                                                                 const QString& checkedLabel,
                                                                 IControlPointValueUpdateGateway* gateway,
                                                                 IPageController* pageSource, QWidget* parent)
    : OrvToggleButtonWidget(uncheckedLabel, checkedLabel, gateway, pageSource, parent),
      configSubscriber_(this, gateway, nullptr, kHiddenBits) {
  configSubscriber_.SetBaseAddress(kSystemConfigAddress);
}

// Setting the state it already has does nothing, not even a signal. The member changes before the
// signal, so a slot that calls IsMasterLocked() gets the new state. The enabled state is not
// touched: the lock acts in mousePressEvent() and paintEvent().
void GuardedMasterToggleButtonWidget::SetMasterLocked(bool locked, bool notify) {
  if (locked == locked_) return;
  locked_ = locked;
  if (notify) Q_EMIT UserChangedMasterLockState(locked_);
  RefreshDisplay();
  update();
}

QString GuardedMasterToggleButtonWidget::GetLockMenuSubject() const {
  const String text = WithoutFirst(GetSubscribedAddress()).ToString(true);
  return QString::fromUtf8(text.Cstr(), int(text.Length()));
}

// Works out whether the user may write this control on every configured channel. It must run again
// whenever the address, the configuration or the access policies change, as the answer is cached
// in allChannelsPermitted_.
void GuardedMasterToggleButtonWidget::UpdateChannelPermission() {
  const ControlPointAddress& address = GetSubscribedAddress();
  // An address that does not start with Master has no channels behind it, so only the base class's
  // conditions apply.
  if (address.GetComponent(0) != kMaster) {
    allChannelsPermitted_ = true;
    UpdateEnabledState();
    return;
  }
  // Stays false while the configuration is unknown or does not list this kind.
  allChannelsPermitted_ = false;
  if (const Config* config = ConfigOf(configSubscriber_.GetRawValue())) {
    const IndexRangeSet* channels = config->GetSingleMappingPointer(ControlPointAddress(address.GetComponent(1)));
    if (channels != nullptr) {
      std::vector<int16_t> indices;
      for (uint32_t r = 0; r < channels->GetNumRanges(); ++r) {
        const IndexRange& range = channels->GetRanges()[r];
        // The counter is wider than the stored index, so a range ending at 32767 still ends the
        // loop.
        for (int32_t i = range.GetFirst(); i <= range.GetLast(); ++i) indices.push_back(int16_t(i));
      }
      ControlPointAddress channel = WithoutFirst(address);
      int32_t position = -1;
      // Finds where the channel index goes: the first component that is zero or above. The codes
      // in front of it must be negative to be passed over; for Input Mute that gives position 2,
      // right after the two codes.
      for (uint32_t i = 0; i < ControlPointAddress::kNumComponents && position < 0; ++i) {
        if (channel.GetComponent(i) >= 0) position = int32_t(i);
      }
      bool all = true;
      IControlPointValueUpdateGateway* gateway = GetGatewayInUse();
      // Asks from the highest channel down and stops at the first refusal, since one forbidden
      // channel is enough to disable the button.
      for (auto it = indices.rbegin(); it != indices.rend() && all && position >= 0; ++it) {
        channel.SetComponent(uint32_t(position), *it);
        all = gateway->IsActionPermitted(0, &channel);
      }
      allChannelsPermitted_ = all;
    }
  }
  UpdateEnabledState();
}

void GuardedMasterToggleButtonWidget::ControlPointValueUpdated(const ControlPointAddress& address,
                                                               const ControlPointValue& value) {
  // Configuration updates stop here, so the base class does not take them for the button's value.
  // The permission check reads the subscriber's stored value, not the one passed in.
  if (IsSystemConfig(address)) {
    UpdateChannelPermission();
    return;
  }
  OrvToggleButtonWidget::ControlPointValueUpdated(address, value);
}

void GuardedMasterToggleButtonWidget::AccessPoliciesChanged() { UpdateChannelPermission(); }

void GuardedMasterToggleButtonWidget::SetSubscribedAddress(const ControlPointAddress& address) {
  // The base class must store the address first, because UpdateChannelPermission() reads it back.
  OrvToggleButtonWidget::SetSubscribedAddress(address);
  UpdateChannelPermission();
}

bool GuardedMasterToggleButtonWidget::ComputeEnabledState() const {
  return allChannelsPermitted_ && OrvToggleButtonWidget::ComputeEnabledState();
}

// A negative id means nothing was chosen and keeps the lock as it is; 1 locks, any other id
// unlocks.
void GuardedMasterToggleButtonWidget::PopupMenuItemSelected(int value1, int value2, int id) {
  (void)value1;
  (void)value2;
  if (id < 0) return;
  SetMasterLocked(id == 1, true);
}

void GuardedMasterToggleButtonWidget::mousePressEvent(QMouseEvent* event) {
  // Handled before the lock test, otherwise a locked button could not be unlocked from its menu.
  if (event->button() == Qt::RightButton) {
    event->accept();
    auto* menu = new OrvPopupMenu(true, this);  // deletes itself after its result
    connect(menu, &OrvPopupMenu::PopupMenuResult, this,
            [this](int value1, int value2, int id, QAction*) { PopupMenuItemSelected(value1, value2, id); });
    const QString subject = GetLockMenuSubject();
    // The ids 1 and 0 are the ones PopupMenuItemSelected() reads as lock and unlock; keep both
    // places in step.
    menu->AddItem(tr("Lock %1 Buttons").arg(subject), 1, !locked_);
    menu->AddItem(tr("Unlock %1 Buttons").arg(subject), 0, locked_);
    menu->Go(0, 0);
    return;
  }
  if (locked_) {
    event->accept();
    return;
  }
  OrvToggleButtonWidget::mousePressEvent(event);
}

void GuardedMasterToggleButtonWidget::paintEvent(QPaintEvent* event) {
  OrvToggleButtonWidget::paintEvent(event);
  if (!locked_) return;
  // Created after the base class has painted, so the frame lies on top.
  QPainter painter(this);
  painter.setPen(QColor(Qt::yellow));
  painter.setBrush(Qt::NoBrush);
  // A one-pixel outline reaches one pixel beyond the rectangle's size, hence the -1. At width 40
  // the outer frame covers columns 0 to 39 and the inner one 1 to 38.
  painter.drawRect(QRect(QPoint(0, 0), QPoint(width() - 1, height() - 1)).adjusted(0, 0, -1, -1));
  painter.drawRect(QRect(QPoint(1, 1), QPoint(width() - 2, height() - 2)).adjusted(0, 0, -1, -1));
}

void GuardedMasterToggleButtonWidget::showEvent(QShowEvent* event) {
  OrvToggleButtonWidget::showEvent(event);
  configSubscriber_.ClearFlagBit(kHiddenFlagBit);
}

void GuardedMasterToggleButtonWidget::hideEvent(QHideEvent* event) {
  OrvToggleButtonWidget::hideEvent(event);
  configSubscriber_.SetFlagBit(kHiddenFlagBit);
}

// Keeps a copy of the text, since "*" replaces it while VGroup listen is on. The button stays
// unavailable until a configuration arrives that allows it.
PFLToggleButtonWidget::PFLToggleButtonWidget(const QString& text, bool watchVGroupListen, uint8_t afterFadeMode,
                                             int16_t index, IControlPointValueUpdateGateway* gateway,
                                             IPageController* pageSource, QWidget* parent)
    : OrvToggleButtonWidget(text, gateway, pageSource, parent),
      afterFadeMode_(afterFadeMode),
      index_(index),
      label_(text) {
  SetStateColors(QColor(Qt::green), QApplication::palette().color(QPalette::Active, QPalette::Button));
  // These two follow neither paging nor hiding: the button's availability needs them.
  (void)GetGatewayInUse()->AddMixerSubscription(SingleReferenceAddressSet(&kSystemConfigAddress), this);
  if (watchVGroupListen) {
    // Must equal the address that ControlPointValueUpdated() compares with.
    const ControlPointAddress listen(kMaster, component::kVGroup, component::kListen, component::kEnable);
    (void)GetGatewayInUse()->AddMixerSubscription(SingleReferenceAddressSet(&listen), this);
  }
}

void PFLToggleButtonWidget::ControlPointValueUpdated(const ControlPointAddress& address,
                                                     const ControlPointValue& value) {
  if (IsSystemConfig(address)) {
    // Cleared first because the search below can only set it: a missing configuration or aux
    // mapping then leaves the button disabled.
    configAllows_ = false;
    const Config* config = ConfigOf(value);
    const DoubleValueRangeMappingRef mapping =
        config != nullptr ? config->GetValueRangeMapping(ControlPointAddress(component::kAux, component::kType))
                          : DoubleValueRangeMappingRef();
    if (mapping) {
      DoubleValueRangeMapping::Iterator it = mapping->MakeIterator();
      const IndexRangeSet* auxes;
      MessageRef* entry;
      int32_t total = 0;
      while (!configAllows_ && it.GetNextKeyAndValue(auxes, entry) == 0) {
        // The aux type number is the entry message's what-code.
        if (entry == nullptr || !*entry) continue;
        const uint32_t type = (*entry)->what;
        // Paired types count in both modes; the other two groups count only in their own.
        const bool paired = type == 10 || type == 11 || type == 12 || type == 18 || type == 19 || type == 20;
        const bool afterFade = type == 7 || type == 8 || type == 9 || type == 15 || type == 16 || type == 17;
        const bool preFade = type == 4 || type == 5 || type == 6;
        if (!(paired || (afterFadeMode_ != 0 ? afterFade : preFade))) continue;
        const bool mono = type == 1 || type == 4 || type == 7 || type == 10 || type == 15 || type == 18;
        // The total runs across all matching entries. For index 1 it must exceed 2: two indices of
        // type 4 add 4 and are enough, two of type 5 add 2 and are not.
        total += auxes->GetNumIndices() * (mono ? 2 : 1);
        if (total > 2 * int32_t(index_)) configAllows_ = true;
      }
    }
    UpdateEnabledState();
  } else if (address == ControlPointAddress(kMaster, component::kVGroup, component::kListen, component::kEnable)) {
    // False or a value that is not a bool brings back the normal colours and text.
    if (value.GetType() == kValueTypeBool && value.GetBool()) {
      SetStateColors(QColor(Qt::yellow), QColor(Qt::darkGray));
      setText(QStringLiteral("*"));
    } else {
      SetStateColors(QColor(Qt::green), QApplication::palette().color(QPalette::Active, QPalette::Button));
      setText(label_);
    }
  }
  // Every update goes on to the base class, the configuration and VGroup listen included.
  OrvToggleButtonWidget::ControlPointValueUpdated(address, value);
}

bool PFLToggleButtonWidget::ComputeEnabledState() const {
  return configAllows_ && OrvToggleButtonWidget::ComputeEnabledState();
}

}  // namespace msgkit
