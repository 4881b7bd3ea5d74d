// SysexZeb9MixerSessionValues.cpp — value changes, keyed requests and copies of the frame session.
#include "ravozo/SysexZeb9MixerSession.h"

namespace msgkit {

int32_t SysexZeb9MixerSession::SetControlPointValues(const IControlPointAddressSet&, const IControlPointValueSet&,
                                                     IControlPointValueSubscriber*, int32_t) {
  return -1;
}
int32_t SysexZeb9MixerSession::AdjustControlPointValues(const IControlPointAddressSet&, const IControlPointValueSet&,
                                                        const IControlPointValueSet*, const IControlPointValueSet*,
                                                        IControlPointValueSubscriber*) {
  return -1;
}
int32_t SysexZeb9MixerSession::RequestKeyedValues(const String&, const ControlPointAddressSetRef&, int32_t,
                                                  IControlPointValueSubscriber*) {
  return -1;
}
int32_t SysexZeb9MixerSession::CancelKeyedValues(const String&, IControlPointValueSubscriber*) { return -1; }
int32_t SysexZeb9MixerSession::CopyControlPointValues(const ControlPointAddressSetRef&,
                                                      const ControlPointAddressSetRef&) {
  return -1;
}
void SysexZeb9MixerSession::DeliverKeyedValues(const String& key, const ControlPointAddressSetRef& addresses,
                                               const ControlPointValueSetRef& values) {
  MixerSession::DeliverKeyedValues(key, addresses, values);
}
AddressFilterRef SysexZeb9MixerSession::GetVirtualsOnlyFilter() { return AddressFilterRef(); }
int32_t SysexZeb9MixerSession::SendValueRequest(uint8_t, const String&, const ControlPointAddressSetRef&, uint8_t) {
  return -1;
}
void SysexZeb9MixerSession::DeliverRequestedValues(uint16_t, const ReceivingValuesRecordRef&) {}
uint64_t SysexZeb9MixerSession::NextRequestExpiry(uint64_t) const { return kNeverMicros; }
void SysexZeb9MixerSession::ExpireStaleRequests(uint64_t) {}
int32_t SysexZeb9MixerSession::SendValueRequestCommand(uint8_t, const ControlPointAddressSetRef&, uint16_t, uint8_t) {
  return -1;
}
void SysexZeb9MixerSession::ForgetRequestId(uint16_t) {}
bool SysexZeb9MixerSession::LocalAddressFilter::AcceptsAddress(const ControlPointAddress&) const { return false; }
const ControlPointValue* SysexZeb9MixerSession::LocalValueFilter::FilterValue(const ControlPointAddress&) {
  return nullptr;
}
int32_t SysexZeb9MixerSession::SendSubscriptionCommand(uint8_t, uint32_t, const IControlPointAddressSet&, int32_t) {
  return -1;
}
ControlPointAddressSetRef SysexZeb9MixerSession::PrepareRequestAddresses(const ControlPointAddressSetRef& addresses) {
  return addresses;
}

}  // namespace msgkit
