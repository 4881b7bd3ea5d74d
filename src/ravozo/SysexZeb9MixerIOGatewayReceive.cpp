// SysexZeb9MixerIOGatewayReceive.cpp — the frame sysexes the mixer daemon receives.
#include "ravozo/SysexZeb9MixerIOGateway.h"

namespace msgkit {

int32_t SysexZeb9MixerIOGateway::SysexToMessage(AbstractGatewayMessageReceiver&, const uint8_t*, uint32_t, uint32_t,
                                                const uint64_t*) {
  return 0;
}

void SysexZeb9MixerIOGateway::SweepFrameTable(uint64_t, uint64_t) {}

uint8_t SysexZeb9MixerIOGateway::PickReportingDSP() const { return 127; }

void SysexZeb9MixerIOGateway::ForgetRequestRecord(uint16_t) {}

}  // namespace msgkit
