// TabletControlsView.cpp — mode buttons, meter clicks and value toggles of the meters window's tablet row.
#include "windows/mixing/TabletControlsView.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/SingleAddressSet.h"
#include "controlpoints/SingleValueSet.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/OrvGUIFunctions.h"

#include <QColor>
#include <QHBoxLayout>
#include <QToolButton>

#include <algorithm>

namespace msgkit {
namespace {

// Turns a click on a channel's meter into a window request or a value write, depending on which of
// the four buttons is checked. Button toggles and RestoreState both end in SetMode, the one place
// that changes mode_. MeterClicked reads mode_ and either emits ShowWindowForTablet or calls
// ToggleChannelValue. A toggle without a cached value is finished later by KeyedValuesReceived,
// and pendingToggles_ links the request to its answer.
constexpr int32_t kTabletTogglePrivilege = 0;
constexpr int kTabletDarkFactor = 140;
const char* const kTabletToggleKey = "toggle";

const std::array<QColor, TabletControlsView::kNumModes>& TabletModeColors() {
  // Indexed by mode number, so the order must match the button texts in the constructor and the
  // cases in MeterClicked.
  static const std::array<QColor, TabletControlsView::kNumModes> colors = {
      QColor(Qt::cyan), QColor(Qt::red), QColor(255, 192, 96), QColor(Qt::yellow)};
  return colors;
}

// The value a toggle writes over `current`: a bool inverse, or int32 1 over 0 (or a non-int32), else 0.
ControlPointValue TabletToggled(const ControlPointValue& current, bool asInt32) {
  // The type is tested first, so GetInt32 only reads a real int32. A stored 5 counts as on and
  // gives 0.
  if (asInt32) return ControlPointValue(int32_t(current.GetType() != kValueTypeInt32 || current.GetInt32() == 0 ? 1 : 0));
  return ControlPointValue(!current.GetBool(false));
}

}  // namespace

TabletControlsView::TabletControlsView(IControlPointValueUpdateGateway* gateway, int16_t channelKind, QWidget* parent)
    : QWidget(parent), IControlPointValueSubscriber(gateway, false), kind_(channelKind) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);
  const char* const texts[kNumModes] = {"&SHOW EQ", "M&UTE", "SHOW S&TRIP", "&ISOLATE"};
  for (int32_t i = 0; i < kNumModes; ++i) {
    auto* button = new QToolButton(this);
    button->setText(tr(texts[i]));
    button->setCheckable(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
    // One slot serves the four buttons; ButtonToggled tells them apart by sender().
    connect(button, &QToolButton::toggled, this, &TabletControlsView::ButtonToggled);
    layout->addWidget(button, 0);
    buttons_[size_t(i)] = button;
  }
}

TabletControlsView::~TabletControlsView() = default;

QToolButton* TabletControlsView::GetButton(int32_t mode) const {
  return mode >= 0 && mode < kNumModes ? buttons_[size_t(mode)] : nullptr;
}

uint32_t TabletControlsView::EQWindowTypeFor(int16_t channelKind) {
  switch (channelKind) {
    case component::kInput: return MakeTypeCode("ovw5");
    case component::kOutput: return MakeTypeCode("ovw6");
    case component::kAux: return MakeTypeCode("ovw7");
    default: return MakeTypeCode("ovw0");
  }
}

uint32_t TabletControlsView::StripWindowTypeFor(int16_t channelKind) {
  switch (channelKind) {
    case component::kInput: return MakeTypeCode("ovw@");
    case component::kOutput: return MakeTypeCode("ovw3");
    case component::kAux: return MakeTypeCode("ovw4");
    default: return MakeTypeCode("ovw0");
  }
}

void TabletControlsView::SetMode(int32_t mode) {
  // setChecked emits toggled for each button that changes, which would lead back here through
  // ButtonToggled; a raised busy_ makes that slot return. As a counter it also survives a
  // CurrentModeChanged receiver that calls SetMode again.
  ++busy_;
  // Stored without a range check: with 7 no button matches, all end up unchecked, and MeterClicked
  // does nothing.
  mode_ = mode;
  const bool dark = IsDarkColorSchemeEnabled() != 0;
  for (int32_t i = 0; i < kNumModes; ++i) {
    QToolButton* button = buttons_[size_t(i)];
    button->setChecked(i == mode);
    if (i == mode) {
      const QColor& color = TabletModeColors()[size_t(i)];
      // A factor of 140 divides the brightness by 1.4, so cyan's 255 becomes about 182.
      SetButtonColors(button, dark ? color.darker(kTabletDarkFactor) : color);
    } else {
      ClearWidgetColors(button);
    }
  }
  Q_EMIT CurrentModeChanged();
  --busy_;
}

void TabletControlsView::ButtonToggled() {
  if (busy_ != 0) return;
  // Clicking the checked button unchecks it, and SetMode with the same mode checks it again, so a
  // click can't leave the row without a mode.
  const auto it = std::find(buttons_.begin(), buttons_.end(), sender());
  if (it != buttons_.end()) SetMode(int32_t(it - buttons_.begin()));
}

// Before the first SetMode this saves -1, which restores as no button checked.
int32_t TabletControlsView::SaveState(Message& state) const { return state.AppendInt32("tcv_mode", mode_); }

int32_t TabletControlsView::RestoreState(const Message& state) {
  int32_t mode = 0;
  if (state.ReadInt32("tcv_mode", mode) != 0) mode = 0;
  SetMode(mode);
  return 0;
}

void TabletControlsView::MeterClicked(int16_t channel) {
  if (!isVisible()) return;
  switch (mode_) {
    case 0: Q_EMIT ShowWindowForTablet(EQWindowTypeFor(kind_), channel); break;
    // The flag picks the type written over a cached value: bool for Mute, int32 for Isolate.
    case 1: ToggleChannelValue(ControlPointAddress(kind_, component::kMute, channel), false); break;
    case 2: Q_EMIT ShowWindowForTablet(StripWindowTypeFor(kind_), channel); break;
    case 3: ToggleChannelValue(ControlPointAddress(kind_, component::kIsolate, channel), true); break;
    default: break;
  }
}

void TabletControlsView::ToggleChannelValue(const ControlPointAddress& address, bool asInt32) {
  IControlPointValueUpdateGateway* gateway = GetGateway();
  if (gateway == nullptr || !gateway->IsActionPermitted(kTabletTogglePrivilege, &address)) return;
  if (const ControlPointValue* cached = gateway->GetCachedValue(address); cached != nullptr) {
    const SingleAddressSet addresses(address);
    const SingleValueSet values(TabletToggled(*cached, asInt32));
    (void)gateway->SetControlPointValues(addresses, values, nullptr, 0);
    return;
  }
  // While a request for this address is open, further clicks on it are dropped: two quick clicks
  // give one toggle, not two.
  if (std::find(pendingToggles_.begin(), pendingToggles_.end(), address) != pendingToggles_.end()) return;
  ControlPointAddressSetRef request(new SingleAddressSet(address));
  // Noted only when the request was accepted, so after a refusal the next click asks again.
  if (gateway->RequestKeyedValues(String(kTabletToggleKey), request, 0, this) == 0) pendingToggles_.push_back(address);
}

void TabletControlsView::KeyedValuesReceived(const String& key, const ControlPointAddressSetRef& addresses,
                                             const ControlPointValueSetRef& values) {
  IControlPointValueUpdateGateway* gateway = GetGateway();
  if (!(key == kTabletToggleKey) || !addresses || !values || gateway == nullptr) return;
  AddressIteratorRef a;
  ValueIteratorRef v;
  if (addresses->GetIterator(a) != 0 || values->GetIterator(v) != 0) return;
  // From here the loop is left only by break, so EndBatch is reached on every path.
  gateway->BeginBatch(nullptr);
  for (;;) {
    const ControlPointAddress* address = a->GetNextAddress();
    // Addresses and values are paired by position, and the shorter of the two ends the loop.
    const ControlPointValue* value = address != nullptr ? v->GetNextValue() : nullptr;
    if (address == nullptr || value == nullptr) break;
    const auto pending = std::find(pendingToggles_.begin(), pendingToggles_.end(), *address);
    if (pending == pendingToggles_.end()) continue;  // not asked for, or already answered
    // Erased before the permission check, so a refused address doesn't stay pending and block
    // later clicks.
    pendingToggles_.erase(pending);
    // Checked again because the permission may have changed since the request went out.
    if (!gateway->IsActionPermitted(kTabletTogglePrivilege, address)) continue;
    const SingleAddressSet one(*address);
    // The request didn't record which mode asked, so the answer's own type decides: bool true
    // becomes false, int32 0 becomes 1.
    const SingleValueSet inverse(TabletToggled(*value, value->GetType() != kValueTypeBool));
    (void)gateway->SetControlPointValues(one, inverse, this, 0);
  }
  (void)gateway->EndBatch();
}

}  // namespace msgkit
