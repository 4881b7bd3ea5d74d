// Zeb9MixerSession.cpp — frame client commands, configuration, default labels and statistics.
#include "ravozo/Zeb9MixerSession.h"

namespace msgkit {

Zeb9MixerSession::Zeb9MixerSession(const String& name, uint32_t options, const String& programPath,
                                   ISysexSender* configSender)
    : MixerSession(name, options), Zeb9ConfigGenerator(configSender), programPath_(programPath) {}

Zeb9MixerSession::~Zeb9MixerSession() = default;

int32_t Zeb9MixerSession::OnAttachedToServer() { return MixerSession::OnAttachedToServer(); }
void Zeb9MixerSession::MessageReceivedFromSession(AbstractReflectSession& from, const MessageRef& msg,
                                                  void* userData) {
  MixerSession::MessageReceivedFromSession(from, msg, userData);
}
uint64_t Zeb9MixerSession::NextPulseTime(uint64_t nowMicros, uint64_t previousResultMicros) {
  return MixerSession::NextPulseTime(nowMicros, previousResultMicros);
}
void Zeb9MixerSession::OnPulse(uint64_t nowMicros, uint64_t scheduledMicros) {
  MixerSession::OnPulse(nowMicros, scheduledMicros);
}
void Zeb9MixerSession::BeginBatch(const char*) { BeginHold(); }
int32_t Zeb9MixerSession::EndBatch() { return EndHold(); }
int32_t Zeb9MixerSession::AddMixerSubscription(const IControlPointAddressSet& addresses,
                                               IControlPointValueSubscriber*) {
  return AddSubscriptions(addresses);
}
int32_t Zeb9MixerSession::RemoveMixerSubscription(const IControlPointAddressSet& addresses,
                                                  IControlPointValueSubscriber*) {
  return RemoveSubscriptions(addresses);
}
int32_t Zeb9MixerSession::RemoveAllMixerSubscriptions(IControlPointValueSubscriber* subscriber) {
  return subscriber != nullptr ? -1 : ResetSubscriptions();
}
int32_t Zeb9MixerSession::InstallConfig(const MessageRef&) { return -1; }
void Zeb9MixerSession::PublishDefaultLabels() {}
void Zeb9MixerSession::ForgetCachedValues(const IControlPointAddressSet&) {}
void Zeb9MixerSession::DeliverLocalValueUpdates(const IControlPointAddressSet& addresses,
                                                const IControlPointValueSet& values) {
  BeginIncomingBatch();
  DeliverValueUpdates(addresses, values);
  EndIncomingBatch();
}
void Zeb9MixerSession::SetActiveCueID(int32_t, int32_t) {}
void Zeb9MixerSession::SetActiveSubcueID(int32_t, int32_t) {}
void Zeb9MixerSession::PulseTimeChanged() { MarkPulseTimeStale(); }
bool Zeb9MixerSession::IsApplyingLocalOnlyValues() const { return GetVirtualOnlyDepth() > 0; }
void Zeb9MixerSession::PublishStatistics(uint64_t) {}
int32_t Zeb9MixerSession::HandleFrameCommand(AbstractReflectSession&, const MessageRef&) { return -1; }
void Zeb9MixerSession::PrepareFirmwareUpload() {}

}  // namespace msgkit
