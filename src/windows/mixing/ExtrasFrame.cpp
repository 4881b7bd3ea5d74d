// ExtrasFrame.cpp — a framed group of an EQ column's controls that is enabled only for channels that have its processing unit.
#include "windows/mixing/ExtrasFrame.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/DoubleMapping.h"
#include "controlpoints/SingleAddressSet.h"

namespace msgkit {

namespace {

// Two inputs decide whether the frame is enabled: the configuration, delivered by subscription,
// and the channel, delivered by the page controller. They may arrive in either order, as each is
// stored and followed by UpdateEnabled, which works the state out afresh from both.
const ControlPointAddress kExtrasConfigAddress(component::kSystem, component::kConfig);

}  // namespace

ExtrasFrame::ExtrasFrame(const QString& title, int32_t unit, const ControlPointAddress& baseAddress,
                         IControlPointValueUpdateGateway* mixerGateway, IPageController* pageController,
                         QWidget* parent)
    : OrvWidgetFrame(title, parent),
      IControlPointValueSubscriber(mixerGateway),
      baseAddress_(baseAddress),
      unit_(unit) {
  setLineWidth(2);
  // With no channel and no configuration yet, this starts the frame disabled.
  UpdateEnabled();
  SetPageSource(pageController);
  // A known configuration arrives during the call, when the frame is ready for it.
  (void)GatewayInUse()->AddMixerSubscription(SingleAddressSet(kExtrasConfigAddress), this);
}

ExtrasFrame::~ExtrasFrame() {
  SetPageSource(nullptr);
  (void)GatewayInUse()->RemoveMixerSubscription(SingleAddressSet(kExtrasConfigAddress), this);
}

IControlPointValueUpdateGateway* ExtrasFrame::GatewayInUse() const {
  // Adding and removing the subscription both go through this fallback, so they reach the same
  // gateway when none was given.
  IControlPointValueUpdateGateway* gateway = GetGateway();
  return gateway != nullptr ? gateway : GetDefaultControlPointValueUpdateGateway();
}

void ExtrasFrame::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) {
  if (address != kExtrasConfigAddress) return;
  config_ = value.GetType() == kValueTypeConfig ? value.GetConfig() : ConfigRef();
  UpdateEnabled();
}

void ExtrasFrame::PageChanged(int16_t index0, int16_t, int16_t empty) {
  // An empty page becomes channel -1, which skips the lookup and disables the frame.
  channel_ = empty != 0 ? int16_t(-1) : index0;
  UpdateEnabled();
}

void ExtrasFrame::UpdateEnabled() {
  bool provided = false;
  const DoubleMappingRef* mapping =
      channel_ >= 0 && config_.IsValid() ? config_->GetDoubleMappingPointer(baseAddress_) : nullptr;
  if (mapping != nullptr && *mapping) {
    HashtableIterator<IndexRangeSet, IndexRangeSet> it(**mapping);
    const IndexRangeSet* channels = nullptr;
    IndexRangeSet* units = nullptr;
    while (!provided && it.GetNextKeyAndValue(channels, units) == 0) {
      // Channel and unit must match within the same entry. With channels 0-7 mapped to units 0-1,
      // channel 3 has unit 1 but channel 8 does not, unless another entry grants it.
      provided = channels->ContainsIndex(channel_) && units->ContainsIndex(int16_t(unit_));
    }
  }
  setEnabled(provided);
}

}  // namespace msgkit
