// AmbraTextWidget.cpp — a reverb damping cell of an Ambra unit that turns pink while the two damping bands contradict each other.
#include "windows/mixing/AmbraTextWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/IControlPointValueUpdateGateway.h"
#include "controlpoints/ListAddressSet.h"
#include "qtsupport/OrvGUIFunctions.h"

namespace msgkit {

using namespace component;

namespace {

// Binds a text cell to one damping value and keeps copies of the values it has to be compared
// with. Setting the address fills the watched map with the partner cells and subscribes to them;
// updates store the new value and repaint, and the colours are worked out from the map each time
// they are asked for. The map's keys are also the list used to unsubscribe, so they must not
// change while a subscription stands.
ControlPointAddress DampingCellAddress(int16_t kind, int16_t unit, int16_t band) {
  ControlPointAddress address(kAmbra, kReverb, kDamping, kind, unit);
  address.SetComponent(5, band);
  return address;
}

bool IsDampingCell(const ControlPointAddress& a) {
  return a[0] == kAmbra && a[1] == kReverb && a[2] == kDamping && (a[3] == kFrequency || a[3] == kLevel);
}

}  // namespace

QColor AmbraDampingWarningColor() { return QColor(255, 200, 200); }

AmbraTextWidget::AmbraTextWidget(IControlPointValueUpdateGateway* gateway, IPageController* pageSource,
                                 QWidget* parent)
    : OrvTextWidget(gateway, pageSource, parent) {}

// The gateway was given this object as the receiver, so the subscription has to end before the
// object and its map go.
AmbraTextWidget::~AmbraTextWidget() { ChangeWatched(false); }

void AmbraTextWidget::ChangeWatched(bool subscribe) {
  if (watched_.empty()) return;
  ListAddressSet set;
  for (const auto& entry : watched_) {
    // If memory runs out, nothing is subscribed or unsubscribed, rather than a part of the set.
    if (set.GetAddresses().AppendItem(entry.first) != 0) return;
  }
  IControlPointValueUpdateGateway* gateway = GetGatewayInUse();
  (void)(subscribe ? gateway->AddMixerSubscription(set, this) : gateway->RemoveMixerSubscription(set, this));
}

void AmbraTextWidget::SetSubscribedAddress(const ControlPointAddress& address) {
  // Must run before the clear, since the old keys say what to unsubscribe.
  ChangeWatched(false);
  watched_.clear();
  if (IsDampingCell(address)) {
    const int16_t unit = address[4];
    // Swaps bands 0 and 1.
    const int16_t other = int16_t(1 - address[5]);
    // An unset value marks the partner as unknown, and the cell warns until its first update
    // arrives.
    watched_[DampingCellAddress(address[3], unit, other)] = ControlPointValue();
    if (address[3] == kLevel) watched_[DampingCellAddress(kType, unit, 1)] = ControlPointValue();
  }
  OrvTextWidget::SetSubscribedAddress(address);
  // Comes after the base class has taken the new address, because IsWarning judges incoming values
  // against that address.
  ChangeWatched(true);
}

void AmbraTextWidget::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) {
  const auto it = watched_.find(address);
  if (it != watched_.end()) {
    // Stored before the refresh, so that the repaint already sees the new value.
    it->second = value;
    RefreshDisplay();
  }
  // Also called for watched addresses; the cell's own value is handled only here.
  OrvTextWidget::ControlPointValueUpdated(address, value);
}

bool AmbraTextWidget::IsWarning() const {
  const ControlPointAddress& own = GetSubscribedAddress();
  if (!IsDampingCell(own)) return false;
  const int16_t unit = own[4];
  const int16_t band = own[5];
  // Gives null for an unwatched address and for one still unset, so callers treat both as unknown.
  const auto known = [&](const ControlPointAddress& a) -> const ControlPointValue* {
    const auto it = watched_.find(a);
    return it != watched_.end() && it->second.GetType() != kValueTypeUnset ? &it->second : nullptr;
  };
  const float mine = GetRawValue().GetFloat(-1.0f);
  const ControlPointValue* other = known(DampingCellAddress(own[3], unit, int16_t(1 - band)));
  if (own[3] == kFrequency) {
    if (other == nullptr) return true;
    const float theirs = other->GetFloat(-1.0f);
    // Both cells of a pair reach the same verdict: with band 1 at 2000 Hz and band 0 at 500 Hz,
    // the first sees a smaller partner and the second a larger one.
    return (band == 1 && theirs < mine) || (band == 0 && theirs > mine);
  }
  const ControlPointValue* type = known(DampingCellAddress(kType, unit, 1));
  if (other == nullptr || type == nullptr) return true;
  const float theirs = other->GetFloat(-1.0f);
  // Levels are compared only when band 1 has type 1; with another type their order does not
  // matter.
  return type->GetType() == kValueTypeInt32 && type->GetInt32() == 1 &&
         ((band == 1 && theirs < mine) || (band == 0 && theirs > mine));
}

void AmbraTextWidget::GetColors(QColor& fill, QColor& background) const {
  // The base class sets both colours first; a warning replaces the background and leaves the fill.
  OrvTextWidget::GetColors(fill, background);
  if (!IsWarning()) return;
  const bool level = GetSubscribedAddress()[3] == kLevel;
  // Level cells follow the dark scheme; frequency cells keep the plain pink.
  background = level && IsDarkColorSchemeEnabled() > 0 ? AmbraDampingWarningColor().darker(140)
                                                        : AmbraDampingWarningColor();
}

}  // namespace msgkit
