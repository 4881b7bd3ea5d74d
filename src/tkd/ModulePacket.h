// ModulePacket.h — the console module packet: header, command records, limits and command keys.
#pragma once

#include <cstdint>

namespace msgkit {

// A packet is [EF BE][flag 01 00][payload length, LE uint16] and then command records
// [code][data length n][control id, LE uint16][n data bytes], back to back. Every packet
// this side builds starts with the clock-and-sequence record.

constexpr uint32_t kModulePacketHeaderBytes = 6;
constexpr uint32_t kModuleRecordHeadBytes = 4;
/// Largest packet either side reads or builds, header included.
constexpr uint32_t kModulePacketMaxBytes = 1024;
constexpr uint32_t kModulePacketMaxPayload = kModulePacketMaxBytes - kModulePacketHeaderBytes;
/// Smallest maximum outgoing packet size that may be set.
constexpr uint32_t kModulePacketMinOutgoingBytes = 64;
constexpr uint16_t kModulePacketMagic = 0xBEEF;
/// Most data bytes one command carries.
constexpr uint32_t kModuleCommandMaxData = 28;
/// Header plus the clock-and-sequence record: the size of a packet with nothing else.
constexpr uint32_t kModulePacketStartBytes = kModulePacketHeaderBytes + kModuleRecordHeadBytes + 4;

// Command codes, server to module.
constexpr uint8_t kModuleCommandIdentify = 1;      // keep-alive; never dropped as a duplicate
constexpr uint8_t kModuleCommandBrightness = 2;
constexpr uint8_t kModuleCommandButtonColour = 3;
constexpr uint8_t kModuleCommandMeter = 5;
constexpr uint8_t kModuleCommandPicture = 8;
constexpr uint8_t kModuleCommandText = 10;
constexpr uint8_t kModuleCommandMotorFader = 11;
constexpr uint8_t kModuleCommandClock = 18;        // written by the builder, never queued
constexpr uint8_t kModuleCommandUpstreamMode = 19;

// Command codes, module to server.
constexpr uint8_t kModuleReportIdentity = 0;
constexpr uint8_t kModuleReportFader = 2;
constexpr uint8_t kModuleReportButton = 3;
constexpr uint8_t kModuleReportEncoder = 4;
constexpr uint8_t kModuleReportError = 5;
constexpr uint8_t kModuleReportClock = 6;

/// Every command code 0..31.
constexpr uint32_t kAllModuleCommands = 0xFFFFFFFFu;
/// Codes that go by UDP by default: 3, 5, 7, 8, 10, 11 and 17.
constexpr uint32_t kDefaultUDPCommandMask = 0x20DA8;
/// The upstream value command 19 carries while the module is to report over UDP.
constexpr int32_t kDefaultUpstreamValue = 20;

/// code << 24 | sub-index << 16 | control id. The sub-index lets one control hold several
/// values of one command (the lines of an LCD button); it never goes on the wire.
[[nodiscard]] constexpr uint32_t MakeModuleCommandKey(uint8_t command, uint16_t controlId, uint8_t subIndex) {
  return uint32_t{command} << 24 | uint32_t{subIndex} << 16 | controlId;
}
[[nodiscard]] constexpr uint8_t ModuleCommandOfKey(uint32_t key) { return uint8_t(key >> 24); }
[[nodiscard]] constexpr uint16_t ModuleControlIdOfKey(uint32_t key) { return uint16_t(key); }
inline void SplitModuleCommandKey(uint32_t key, uint8_t* command, uint16_t* controlId) {
  *command = ModuleCommandOfKey(key);
  *controlId = ModuleControlIdOfKey(key);
}

/// Stores `bytes` held within 64..1024 as the process-wide largest packet the gateways
/// build, and logs the stored value. Meant to be called once at start-up.
void SetMaximumOutgoingMessageSize(uint32_t bytes);
[[nodiscard]] uint32_t GetMaximumOutgoingMessageSize();

/// The 16-bit packet clock: wall-clock µs since 1970 / 64, modulo 65536.
[[nodiscard]] uint16_t CurrentModulePacketClock();

/// Writes the header (payload length left 0 for the caller) and the clock record with
/// the counter incremented first (so a counter reset to -1 writes 0; it wraps after
/// 65535). `out` must hold kModulePacketStartBytes; `*length` becomes that.
void WriteModulePacketStart(uint8_t* out, int16_t* sequence, uint32_t* length);
/// Writes `length` - 6 into the header's payload length field.
void FinishModulePacket(uint8_t* packet, uint32_t length);

}  // namespace msgkit
