// FakeModuleProtocol.cpp — a software console module's side of the module packets: its ports, the framing header check, the packets it sends and what received commands mean to its controls.
#include "simframe/FakeModuleProtocol.h"

#include "tkd/ModulePacket.h"

#include <algorithm>

namespace msgkit {

namespace {

constexpr uint16_t kModulePortBase = 29000;
constexpr uint16_t kPortsPerInstance = 100;
constexpr uint16_t kHighestInstance = 100;
constexpr uint32_t kAddressPortBits = 0x3FF;
constexpr uint16_t kSentFlag = 1;

uint16_t InstanceOffset(uint16_t id) { return uint16_t(kPortsPerInstance * std::min(id, kHighestInstance)); }

uint16_t ReadLE16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

void WriteLE16(uint8_t* p, uint16_t value) {
  p[0] = uint8_t(value);
  p[1] = uint8_t(value >> 8);
}

}  // namespace

uint16_t FakeModulePort(uint16_t id, uint32_t address) {
  return uint16_t(kModulePortBase + InstanceOffset(id) + (address & kAddressPortBits));
}

uint16_t FakeModuleReplyPort(uint16_t id, uint16_t daemonPort) {
  if (daemonPort != 0) return daemonPort;
  return uint16_t(kFakeModuleDefaultPort + InstanceOffset(id));
}

bool IsFakeModuleHeaderValid(const uint8_t* header) {
  return ReadLE16(header) == kModulePacketMagic && ReadLE16(header + 2) <= 1 &&
         ReadLE16(header + 4) <= kFakeModuleMaxPayload;
}

uint32_t WriteFakeModulePacket(uint8_t command, uint16_t controlId, const uint8_t* data, uint8_t length, uint8_t* out) {
  WriteLE16(out, kModulePacketMagic);
  WriteLE16(out + 2, kSentFlag);
  WriteLE16(out + 4, uint16_t(length + 4));
  out[6] = command;
  out[7] = length;
  WriteLE16(out + 8, controlId);
  std::copy(data, data + length, out + kFakeModuleCommandHeadBytes);
  return kFakeModuleCommandHeadBytes + length;
}

FakeModuleCommandEffect DecodeFakeModuleCommand(uint8_t command, const uint8_t* data, uint8_t length) {
  using Kind = FakeModuleCommandEffect::Kind;
  FakeModuleCommandEffect effect;
  switch (command) {
    case kModuleCommandIdentify:
      effect.kind = Kind::kIdentify;
      break;
    case kModuleCommandButtonColour:
      if (length >= 1) {
        effect.kind = Kind::kInt32;
        effect.intValue = data[0];
      }
      break;
    case kModuleCommandMeter:
      effect.kind = Kind::kMeterSegments;
      break;
    case kModuleCommandPicture:
      if (length >= 1) {
        effect.kind = Kind::kInt32;
        effect.intValue = -1 - int32_t(data[0]);
      }
      break;
    case kModuleCommandText:
      if (length >= 2) {
        // The first two bytes are the line and column as digits; the characters follow
        // as 16-bit units of which the low byte is shown.
        bool complete = effect.text.AppendChar(char('0' + data[0])) == 0 &&
                        effect.text.AppendChar(char('0' + data[1])) == 0;
        for (uint32_t i = 2; complete && i < length; i += 2) complete = effect.text.AppendChar(char(data[i])) == 0;
        // Out of memory: show nothing rather than a cut text.
        if (complete) effect.kind = Kind::kText;
      }
      break;
    case kModuleCommandMotorFader:
      if (length >= 2) {
        effect.kind = Kind::kInt32;
        effect.intValue = data[0] + 256 * data[1];
      }
      break;
    case kModuleCommandUpstreamMode: {
      effect.kind = Kind::kUDPCommandMask;
      for (uint32_t i = 0; i < std::min<uint32_t>(length, 4); ++i) effect.commandMask |= uint32_t(data[i]) << (8 * i);
      break;
    }
    default:
      break;
  }
  return effect;
}

}  // namespace msgkit
