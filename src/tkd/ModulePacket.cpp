// ModulePacket.cpp — the console module packet: header, command records, limits and command keys.
#include "tkd/ModulePacket.h"

#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/ByteOrder.h"
#include "msgkit/util/Log.h"

#include <atomic>

namespace msgkit {

namespace {

// Process-wide; atomic because software modules run their gateways on I/O threads of
// their own while the daemon's loop may set it.
std::atomic<uint32_t> gMaxOutgoingPacketBytes{kModulePacketMaxBytes};

constexpr uint16_t kModulePacketFlag = 1;
constexpr uint16_t kClockRecordControlId = 1;
constexpr uint8_t kClockRecordDataBytes = 4;

}  // namespace

void SetMaximumOutgoingMessageSize(uint32_t bytes) {
  if (bytes < kModulePacketMinOutgoingBytes) bytes = kModulePacketMinOutgoingBytes;
  if (bytes > kModulePacketMaxBytes) bytes = kModulePacketMaxBytes;
  gMaxOutgoingPacketBytes.store(bytes, std::memory_order_relaxed);
  WriteLogLine(kLogInfo, "Set maximum Tactora outgoing message size to %lu bytes.\n", static_cast<unsigned long>(bytes));
}

uint32_t GetMaximumOutgoingMessageSize() { return gMaxOutgoingPacketBytes.load(std::memory_order_relaxed); }

uint16_t CurrentModulePacketClock() { return uint16_t(CurrentWallTimeMicros(kTimeZoneUtc) / 64); }

void WriteModulePacketStart(uint8_t* out, int16_t* sequence, uint32_t* length) {
  WriteLittle16(out, kModulePacketMagic);
  WriteLittle16(out + 2, kModulePacketFlag);
  WriteLittle16(out + 4, 0);
  out[6] = kModuleCommandClock;
  out[7] = kClockRecordDataBytes;
  WriteLittle16(out + 8, kClockRecordControlId);
  WriteLittle16(out + 10, CurrentModulePacketClock());
  // Unsigned arithmetic: the counter wraps from 65535 to 0 without signed overflow.
  *sequence = int16_t(uint16_t(uint16_t(*sequence) + 1));
  WriteLittle16(out + 12, uint16_t(*sequence));
  *length = kModulePacketStartBytes;
}

void FinishModulePacket(uint8_t* packet, uint32_t length) {
  WriteLittle16(packet + 4, uint16_t(length - kModulePacketHeaderBytes));
}

}  // namespace msgkit
