// SysexZeb9MixerSession.cpp — the frame session's life cycle, configuration sending and frame commands.
#include "ravozo/SysexZeb9MixerSession.h"

#include "msgkit/util/AllocationFailure.h"

namespace msgkit {

SysexZeb9MixerSession::SysexZeb9MixerSession(const String& name, const String& programPath, uint32_t options,
                                             IUDPGateway* consoleUDP, uint16_t cueDaemonPort, uint16_t mixerPort,
                                             int32_t virtualModuleInstance, uint16_t oscPort)
    : Zeb9MixerSession(name, options, programPath, this),
      programPath_(programPath),
      consoleUDP_(consoleUDP),
      cueDaemonPort_(cueDaemonPort),
      mixerPort_(mixerPort),
      virtualModuleInstance_(virtualModuleInstance),
      batchSender_(*this, (options & kRavozoFlagCompressConfig) != 0 ? 127 : 117,
                   (options & kRavozoFlagCompressConfig) != 0),
      addressFilter_(NewObject<LocalAddressFilter>(this)),
      valueFilter_(NewObject<LocalValueFilter>(this)),
      requestTable_(*this, addressFilter_.GetItem(), valueFilter_.GetItem()),
      oscPort_(oscPort) {}

SysexZeb9MixerSession::~SysexZeb9MixerSession() {
  requestTable_.Clear();
  if (addressFilter_.GetItem() != nullptr) addressFilter_->Detach();
  if (valueFilter_.GetItem() != nullptr) valueFilter_->Detach();
}

int32_t SysexZeb9MixerSession::OnAttachedToServer() { return Zeb9MixerSession::OnAttachedToServer(); }
AbstractMessageIOGateway* SysexZeb9MixerSession::CreateDefaultGateway() { return nullptr; }
uint64_t SysexZeb9MixerSession::NextPulseTime(uint64_t nowMicros, uint64_t previousResultMicros) {
  return Zeb9MixerSession::NextPulseTime(nowMicros, previousResultMicros);
}
void SysexZeb9MixerSession::OnPulse(uint64_t nowMicros, uint64_t scheduledMicros) {
  Zeb9MixerSession::OnPulse(nowMicros, scheduledMicros);
}
void SysexZeb9MixerSession::ReportFrameOnline(uint8_t, const Queue<uint16_t>&) {}
void SysexZeb9MixerSession::ReportFrameOffline(uint8_t) {}
void SysexZeb9MixerSession::ScheduleConfigResend(uint8_t) {}
void SysexZeb9MixerSession::CheckConfigReceipt(uint8_t, uint32_t, uint32_t) {}
void SysexZeb9MixerSession::SendConfigToFrames(bool, const MessageRef&) {}
void SysexZeb9MixerSession::AutoSendConfig(bool, const MessageRef&) {}
int32_t SysexZeb9MixerSession::SaveConfigToFlash() { return -1; }
void SysexZeb9MixerSession::AnnounceConfigCounters() {}
int32_t SysexZeb9MixerSession::SendSysex(const SysexWriter&) { return -1; }
SysexZeb9MixerIOGateway* SysexZeb9MixerSession::GetFrameGateway() const { return nullptr; }
void SysexZeb9MixerSession::StopCueListPlayers(const IndexRangeSet&) {}
void SysexZeb9MixerSession::GoCueListPlayers(const IndexRangeSet&) {}
void SysexZeb9MixerSession::MoveCueListPlayers(const IndexRangeSet&, int32_t) {}
void SysexZeb9MixerSession::EndFades(bool) {}
void SysexZeb9MixerSession::StopAllCueListPlayers(const IndexRangeSet&) {}
void SysexZeb9MixerSession::SendSysexSubcue(const SysexSubcueData&) {}
int32_t SysexZeb9MixerSession::FormatDrive(int32_t, int32_t) { return -1; }
int32_t SysexZeb9MixerSession::RepairDrive(int32_t, int32_t) { return -1; }
void SysexZeb9MixerSession::BackUpDrive(int32_t, int32_t, int32_t) {}
void SysexZeb9MixerSession::RequestDriveStatus(int32_t) {}
void SysexZeb9MixerSession::SetDrivesMounted(int32_t, bool) {}
int32_t SysexZeb9MixerSession::SetControlPointValuesWithParameters(const IControlPointAddressSet&,
                                                                   const IControlPointValueSet&, float, float) {
  return -1;
}
void SysexZeb9MixerSession::SelectReportingDSP(uint8_t) {}
void SysexZeb9MixerSession::GenerateFakeMeters(int16_t, uint16_t) {}
int32_t SysexZeb9MixerSession::SendMessageToServer(const MessageRef&, IUpdateGatewaySubscriber*) { return 0; }
void SysexZeb9MixerSession::BeginIncomingFrameBatch() {}
void SysexZeb9MixerSession::EndIncomingFrameBatch() {}
void SysexZeb9MixerSession::FrameValuesReceived(const IControlPointAddressSet&, const IControlPointValueSet&) {}
int32_t SysexZeb9MixerSession::FrameSetControlPointValues(const IControlPointAddressSet&,
                                                          const IControlPointValueSet&) {
  return -1;
}
void SysexZeb9MixerSession::FrameTypeReported(int32_t) {}
void SysexZeb9MixerSession::FrameStopAllDecks() {}
void SysexZeb9MixerSession::FrameRunDeckCommand(const DeckCommand&) {}
int32_t SysexZeb9MixerSession::FrameRunScriptCommand(int16_t, const String&) { return -1; }
void SysexZeb9MixerSession::ForwardToOtherSessions(const MessageRef&) {}
int32_t SysexZeb9MixerSession::ForwardToMixerMonitor(const MessageRef&) { return -1; }
void SysexZeb9MixerSession::HandleControlSysex(const uint8_t*, uint32_t) {}

}  // namespace msgkit
