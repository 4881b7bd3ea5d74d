// SysexZeb9MixerIOGatewayOSC.cpp — frame sysexes that act on the OSC UDP session: nybble packets, aliases, resends.
#include "ravozo/SysexZeb9MixerIOGateway.h"

#include "msgkit/util/Log.h"
#include "msgkit/util/LogTextEscaping.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "osc/OSCReceiveContext.h"
#include "ravozo/OSCUDPSession.h"
#include "support/IPAliasTable.h"

#include <cstring>

namespace msgkit {

namespace {

constexpr uint32_t kOSCSysexIPFieldBytes = 12;
constexpr uint32_t kMinOSCPacketSysexBody = 21;
constexpr uint32_t kOSCNybblesOffset = 17;
constexpr uint32_t kMapEntriesOffset = 17;
constexpr uint8_t kMapWarningsSubCommand = 3;

// A zero-terminated text at `at` (to the end when unterminated); `at` moves past it.
String ReadMapText(const uint8_t* data, uint32_t length, uint32_t& at) {
  const void* zero = memchr(data + at, 0, length - at);
  const uint32_t end = zero != nullptr ? uint32_t(static_cast<const uint8_t*>(zero) - data) : length;
  String text(reinterpret_cast<const char*>(data + at), end - at);
  at = zero != nullptr ? end + 1 : length;
  return text;
}

uint32_t MapU14(const uint8_t* bytes) { return uint32_t(bytes[0] & 0x7F) | uint32_t(bytes[1] & 0x7F) << 7; }

uint32_t MapU28(const uint8_t* bytes) {
  uint32_t value = 0;
  for (uint32_t i = 0; i < 4; ++i) value |= uint32_t(bytes[i] & 0x7F) << (7 * i);
  return value;
}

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

void SysexZeb9MixerIOGateway::HandleMapOSCControls(const uint8_t* data, uint32_t dataLength, uint32_t bodyLength) {
  if (dataLength >= 3 && data[1] == kMapWarningsSubCommand) {
    SetUnknownOSCControlWarnings(data[2] != 0);  // the OSC code's one switch; logs a change
    return;
  }
  OSCUDPSession* osc = CurrentOSCUDPSession();
  if (osc == nullptr || bodyLength < kMinOSCPacketSysexBody || dataLength < kMapEntriesOffset) {
    (void)WriteLogLine(kLogError, "Can't map OSC controls:  short sysex or missing OSC Session!\n");
    return;
  }
  SetIncomingBatchOpen(true);
  const uint8_t clearCode = data[1];
  const String ipText = OSCSysexIPField(data + 2);
  const uint16_t port = OSCSysexPort(data + 14);
  Queue<uint32_t> addresses;
  if (ResolveIPAddressList(ipText.Cstr(), session_->GetIPAliasTable(), "OSC", addresses) != 0) return;
  for (uint32_t a = 0; a < addresses.GetNumItems(); ++a) {
    const uint32_t address = addresses[a];
    switch (clearCode) {
      case 0:
        break;
      case 1:
        osc->ClearClientMappings(address, port);
        break;
      case 2:
        osc->ClearAllMappings();
        break;
      default:
        (void)WriteLogLine(kLogError, "Map OSC Controls:  Unknown clear-code %02x\n", unsigned{clearCode});
        break;
    }
    ParseOSCMapEntries(*osc, address, port, data, dataLength);
  }
}

void SysexZeb9MixerIOGateway::ParseOSCMapEntries(OSCUDPSession& osc, uint32_t address, uint16_t port,
                                                 const uint8_t* data, uint32_t length) {
  uint32_t at = kMapEntriesOffset;
  while (at < length) {
    if (data[at] == '/') ++at;
    const String pattern = ReadMapText(data, length, at);
    if (at >= length) return;  // a pattern alone: nothing to do
    const uint8_t action = data[at++];
    if (action == 0) {
      osc.RemoveMapping(address, port, pattern);
      continue;
    }
    if (action == 5) {
      if (length - at < 8) {
        (void)WriteLogLine(kLogError, "OSC map button: parse error, not enough data bytes in sysex!\n");
        return;
      }
      const uint8_t* b = data + at;
      osc.MapButton(address, port, pattern, b[0], b[1], uint16_t(MapU14(b + 2)), b[4], b[5], uint16_t(MapU14(b + 6)),
                    0);
      at += 8;
      continue;
    }
    // Range mappings: actions 1-4 carry floats, int32s, bools and strings.
    static constexpr uint8_t kValueTypeOfAction[5] = {0, 2, 3, 1, 4};
    if (action > 4) {
      (void)WriteLogLine(kLogError, "Unknown OSC map action %02x\n", unsigned{action});
      return;
    }
    if (at >= length) {
      (void)WriteLogLine(kLogError,
                         "OSC map action parse error, no room for control point Address! (action=%02x)\n",
                         unsigned{action});
      return;
    }
    const String controlText = ReadMapText(data, length, at);
    if (at >= length) {
      (void)WriteLogLine(kLogError, "OSC map action parse error, no room for address string! (action=%02x)\n",
                         unsigned{action});
      return;
    }
    const String oscRange = ReadMapText(data, length, at);
    if (length - at < 6) {
      (void)WriteLogLine(kLogError, "OSC map action parse error, no room for Quil range string! (action=%02x)\n",
                         unsigned{action});
      return;
    }
    const uint32_t outputWindow = MapU28(data + at);
    const uint8_t outputRate = data[at + 4];
    at += 5;
    const String controlRange = ReadMapText(data, length, at);
    if (length - at < 5) {
      (void)WriteLogLine(kLogError, "OSC map action parse error, no room for Quil time string! (action=%02x)\n",
                         unsigned{action});
      return;
    }
    const uint32_t inputWindow = MapU28(data + at);
    const uint8_t inputRate = data[at + 4];
    at += 5;
    if (osc.MapRangeControl(address, port, pattern, controlText, oscRange, int32_t(outputWindow), outputRate,
                            controlRange, int32_t(inputWindow), inputRate, kValueTypeOfAction[action]) != 0) {
      (void)WriteLogLine(kLogError, "Error mapping OSC controls [%s] (bad address spec?)\n",
                         EscapeLogText(controlText).Cstr());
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
