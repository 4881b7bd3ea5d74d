// SysexZeb9MixerIOGatewayOSC.cpp — frame sysexes that act on the OSC UDP session: nybble packets, aliases, resends.
#include "ravozo/SysexZeb9MixerIOGateway.h"

#include "msgkit/util/Log.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "ravozo/OSCUDPSession.h"
#include "support/IPAliasTable.h"

#include <cstring>

namespace msgkit {

namespace {

constexpr uint32_t kOSCSysexIPFieldBytes = 12;
constexpr uint32_t kMinOSCPacketSysexBody = 21;
constexpr uint32_t kOSCNybblesOffset = 17;

OSCUDPSession* CurrentOSCUDPSession() { return dynamic_cast<OSCUDPSession*>(GetCurrentOSCSession()); }

String OSCSysexIPField(const uint8_t* field) {
  const void* zero = memchr(field, 0, kOSCSysexIPFieldBytes);
  const uint32_t length = zero != nullptr ? uint32_t(static_cast<const uint8_t*>(zero) - field) : kOSCSysexIPFieldBytes;
  return String(reinterpret_cast<const char*>(field), length);
}

uint16_t OSCSysexPort(const uint8_t* bytes) {
  return uint16_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 7 | uint32_t(bytes[2]) << 14);
}

}  // namespace

void SysexZeb9MixerIOGateway::HandleSendOSCPacket(const uint8_t* data, uint32_t dataLength, uint32_t bodyLength) {
  OSCUDPSession* osc = CurrentOSCUDPSession();
  if (osc == nullptr || bodyLength < kMinOSCPacketSysexBody || dataLength < kOSCNybblesOffset) {
    (void)WriteLogLine(kLogError, "Couldn't send OSC command!  No OSC session or sysex to short (%lu/%lu bytes)\n",
                       static_cast<unsigned long>(bodyLength), static_cast<unsigned long>(kMinOSCPacketSysexBody));
    return;
  }
  const String ipText = OSCSysexIPField(data + 2);
  const uint16_t port = OSCSysexPort(data + 14);
  Queue<uint32_t> addresses;
  if (ResolveIPAddressList(ipText.Cstr(), session_->GetIPAliasTable(), "OSC", addresses) != 0) return;
  const uint32_t numNybbles = dataLength - kOSCNybblesOffset;
  for (uint32_t i = 0; i < addresses.GetNumItems(); ++i) {
    if (osc->QueueNybblePacket(addresses[i], port, data + kOSCNybblesOffset, numNybbles) != 0) {
      (void)WriteLogLine(kLogError, "Error sending %lu-byte nybbleized OSC packet to %s!\n",
                         static_cast<unsigned long>(numNybbles), FormatIPAddressString(addresses[i]).Cstr());
    }
  }
}

void SysexZeb9MixerIOGateway::HandleSetOSCAliases(const uint8_t* data, uint32_t dataLength) {
  if (CurrentOSCUDPSession() == nullptr) return;
  if (data[0] != 0) OSCUDPSession::ClearOSCAliases();
  // Pairs of zero-terminated texts; a text without its zero ends the list.
  uint32_t at = 1;
  while (at < dataLength) {
    const void* fromEnd = memchr(data + at, 0, dataLength - at);
    if (fromEnd == nullptr) break;
    const uint32_t toAt = uint32_t(static_cast<const uint8_t*>(fromEnd) - data) + 1;
    if (toAt >= dataLength) break;
    const void* toEnd = memchr(data + toAt, 0, dataLength - toAt);
    if (toEnd == nullptr) break;
    const String from(reinterpret_cast<const char*>(data + at));
    const String to(reinterpret_cast<const char*>(data + toAt));
    (void)OSCUDPSession::SetOSCAlias(from, to);  // the receive code logs a refusal
    at = uint32_t(static_cast<const uint8_t*>(toEnd) - data) + 1;
  }
}

void SysexZeb9MixerIOGateway::HandleResendOSCValues(const uint8_t* data) {
  OSCUDPSession* osc = CurrentOSCUDPSession();
  if (osc == nullptr) return;
  const String ipText = OSCSysexIPField(data);
  const uint16_t port = OSCSysexPort(data + 12);
  Queue<uint32_t> addresses;
  if (ResolveIPAddressList(ipText.Cstr(), session_->GetIPAliasTable(), "OSC", addresses) != 0) return;
  for (uint32_t i = 0; i < addresses.GetNumItems(); ++i) osc->ResendControlValues(addresses[i], port);
}

}  // namespace msgkit
