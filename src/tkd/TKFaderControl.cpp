// TKFaderControl.cpp — a console motor fader: position reports to values, motor drive, touch count.
#include "tkd/TKFaderControl.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/IControlPointValueUpdateGateway.h"
#include "controlpoints/SingleAddressSet.h"
#include "controlpoints/SingleValueSet.h"

namespace msgkit {

namespace {
// A motor fader's position and touch reports turn into value changes, and value changes turn into
// motor commands. Reports go through HandleModuleCommand and the input queue to
// ProcessQueuedInput, while FlushUpdate works in the other direction. Positions run from 0 to 1000
// for normalized values 0 to 1. Separately, PublishTouch keeps a shared touch count in line with
// the touch state, the active state and the subscribed address, and must run after any of them
// changes.
constexpr uint8_t kFaderReportPosition = 2;
constexpr uint8_t kFaderReportTouch = 3;
constexpr uint8_t kFaderCommandPosition = 11;
constexpr uint16_t kFaderTravel = 1000;
}  // namespace

TKFaderControl::TKFaderControl(TKModuleLogic* owner, uint16_t controlId, IControlPointValueUpdateGateway* gateway)
    : TKSingleControl(owner, controlId, gateway) {}

// Uses the stored address, the one that was actually raised, rather than working it out again.
TKFaderControl::~TKFaderControl() {
  // A fader that goes while touched must not leave its channel counted as touched.
  if (publishedTouch_.GetComponent(0) != 0) AdjustTouch(publishedTouch_, -1);
}

void TKFaderControl::HandleModuleCommand(uint8_t command, const uint8_t* data, uint8_t length, uint16_t) {
  if (command == kFaderReportPosition) {
    if (length < 2 || !HasAddress()) return;
    // The low byte comes first: 0xE8, 0x03 is 1000.
    position_ = static_cast<uint16_t>(data[0] | (data[1] << 8));
    QueueInput();
    return;
  }
  if (command != kFaderReportTouch || length == 0) return;
  const bool touched = data[0] != 0;
  // Repeated reports of the same state stop here, so they cannot requeue the value.
  if (touched == touched_) return;
  touched_ = touched;
  PublishTouch();
  const ControlPointValue& value = GetNormalizedValue();
  // On touch or release the current value is queued as if the module had reported it; 0.25 becomes
  // position 250. Negative values are skipped because they may not fit the unsigned cast.
  if (value.GetType() == kValueTypeFloat && value.GetFloat() >= 0.0f) {
    position_ = static_cast<uint16_t>(value.GetFloat() * kFaderTravel);
    QueueInput();
  }
}

void TKFaderControl::ProcessQueuedInput() {
  // Recording comes before the value is set, so an update caused by the new value finds its
  // position already noted. Position 500 becomes 0.5, which FlushUpdate turns back into 500.
  const uint8_t bytes[2] = {static_cast<uint8_t>(position_), static_cast<uint8_t>(position_ >> 8)};
  // What the module reported is where its motor already is: never drive it there.
  (void)RecordModuleCommand(kFaderCommandPosition, 0, bytes, 2);
  SetNormalizedValue(ControlPointValue(static_cast<float>(position_) / kFaderTravel), 0);
}

void TKFaderControl::FlushUpdate(uint8_t mask) {
  if ((mask & kMainBit) == 0) return;
  int32_t position = 0;
  if (IsActive()) {
    const ControlPointValue& value = GetNormalizedValue();
    const float v = value.GetType() == kValueTypeFloat ? value.GetFloat() : -1.0f;
    // Adding 0.5 rounds to the nearest position: 0.2506 gives 251. A value that is not a float
    // counts as -1 and ends at 0 after the clamp.
    position = static_cast<int32_t>(v * kFaderTravel + 0.5f);
    if (position < 0) position = 0;
    if (position > kFaderTravel) position = kFaderTravel;
  }
  const uint8_t bytes[2] = {static_cast<uint8_t>(position), static_cast<uint8_t>(position >> 8)};
  (void)SendModuleCommand(kFaderCommandPosition, 0, bytes, 2);  // refused only while not live
}

void TKFaderControl::RequestFullUpdate() {
  // Unlike other bound controls a fader stays subscribed while inactive.
  TKControl::RequestFullUpdate();
  // The touch address depends on IsActive(), so a touched fader that has become inactive gives its
  // count back here.
  PublishTouch();
}

void TKFaderControl::SetSubscribedAddress(const ControlPointAddress& address) {
  // The base class goes first, because PublishTouch reads the subscribed address.
  TKSingleControl::SetSubscribedAddress(address);
  PublishTouch();
}

ControlPointAddress TKFaderControl::GetTouchAddress() const {
  const ControlPointAddress& address = GetSubscribedAddress();
  if (!touched_ || !IsActive() || address.GetComponent(0) == 0 || address.GetNamePrefixLength() != 2) {
    return ControlPointAddress();
  }
  return ControlPointAddress(address.GetComponent(0), component::kIsolate, address.GetComponent(2), 1);
}

void TKFaderControl::ResendPosition() {
  // Without dropping the record, sending an unchanged position again would be suppressed.
  ForgetModuleCommand(kFaderCommandPosition, 0);
  RequestUpdate(kMainBit);
}

void TKFaderControl::AdjustTouch(const ControlPointAddress& address, int32_t delta) {
  IControlPointValueUpdateGateway* gateway = GetGatewayInUse();
  if (gateway == nullptr) return;
  const SingleAddressSet addresses(address);
  const SingleValueSet deltas{ControlPointValue(delta)};
  // Zero goes along as the lower bound for the count.
  const SingleValueSet minimum{ControlPointValue(int32_t{0})};
  (void)gateway->AdjustControlPointValues(addresses, deltas, &minimum, nullptr, this);  // logged by the chain
}

// Safe to call repeatedly, as an unchanged address does nothing. If a touched fader moves from
// channel 3 to channel 5, the count of 3 drops by one and that of 5 rises by one.
void TKFaderControl::PublishTouch() {
  const ControlPointAddress touch = GetTouchAddress();
  if (touch == publishedTouch_) return;
  if (publishedTouch_.GetComponent(0) != 0) AdjustTouch(publishedTouch_, -1);
  publishedTouch_ = touch;
  if (touch.GetComponent(0) != 0) AdjustTouch(touch, 1);
}

}  // namespace msgkit
