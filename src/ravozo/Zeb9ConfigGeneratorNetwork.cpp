// Zeb9ConfigGeneratorNetwork.cpp — a card's network, network-audio address and clock settings.
#include "ravozo/Zeb9ConfigGenerator.h"

#include "msgkit/message/Message.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/LogTextEscaping.h"
#include "ravozo/Zeb9SysexClasses.h"

#include <cstdio>
#include <cstring>

namespace msgkit {

namespace {

constexpr uint8_t kNetworkApplyCommand = 0x04;
constexpr uint8_t kNetworkAudioClass = 0x29;
constexpr uint8_t kNetworkAudioCommand = 0x01;
constexpr uint8_t kNetworkAudioData[] = {0x0F, 0x0A, 0x00};
constexpr uint8_t kClockClass = 0x00;
constexpr uint8_t kClockCommand = 0x24;
constexpr uint8_t kClockSourceTag = 0x02;
constexpr int32_t kFirstCobraNetCardType = 1;
constexpr int32_t kLastCobraNetCardType = 8;
// The editor numbers slots three below the generator.
constexpr int32_t kEditorSlotOffset = 3;
constexpr const char* kAddressSuffix = ":corv:eth0:off";

[[nodiscard]] bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Parses one strict dotted IPv4 address (four decimal numbers of 1-3 digits, each at
// most 255) from [text, end). The frame splits its address setting at colons and
// ends it at a 0 byte, so anything looser could shift or corrupt its fields.
[[nodiscard]] bool ParseDottedQuad(const char* text, const char* end, uint32_t* outAddress) {
  uint32_t address = 0;
  const char* p = text;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (p == end || *p != '.') return false;
      ++p;
    }
    uint32_t value = 0;
    int digits = 0;
    while (p != end && IsDigit(*p) && digits < 4) {
      value = value * 10 + uint32_t(*p - '0');
      ++p;
      ++digits;
    }
    if (digits == 0 || digits > 3 || value > 255) return false;
    address = (address << 8) | value;
  }
  if (p != end) return false;
  if (outAddress != nullptr) *outAddress = address;
  return true;
}

[[nodiscard]] bool IsDottedQuad(const String& text) {
  return ParseDottedQuad(text.Cstr(), text.Cstr() + text.Length(), nullptr);
}

// The card's own address, optionally followed by one colon and a second address (or
// nothing after the colon): the form the frame's address setting takes as is.
[[nodiscard]] bool IsValidCardAddress(const String& text) {
  const char* begin = text.Cstr();
  const char* end = begin + text.Length();
  const int32_t colon = text.IndexOfChar(':');
  if (colon < 0) return ParseDottedQuad(begin, end, nullptr);
  const char* second = begin + colon + 1;
  return ParseDottedQuad(begin, begin + colon, nullptr) &&
         (second == end || ParseDottedQuad(second, end, nullptr));
}

// A contiguous run of one bits from the top: anything else is no netmask.
[[nodiscard]] bool IsValidNetmask(const String& text) {
  uint32_t mask = 0;
  if (!ParseDottedQuad(text.Cstr(), text.Cstr() + text.Length(), &mask)) return false;
  const uint32_t inverted = ~mask;
  return (inverted & (inverted + 1)) == 0;
}

// The frame takes 7-bit text ended by a 0 byte: a character outside printable ASCII
// would reach it altered, giving a login that silently never works.
[[nodiscard]] bool IsFrameText(const String& text) {
  for (uint32_t i = 0; i < text.Length(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text.Cstr()[i]);
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

[[nodiscard]] bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The decimal number at `p` as the frame reads it (leading blanks and a sign allowed,
// stops at the first non-digit), kept to its low 8 bits; 0 when nothing is readable.
[[nodiscard]] uint8_t ReadLowByteNumber(const char* p) {
  while (IsBlank(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  uint32_t value = 0;  // modulo 256 all along, so long digit runs cannot overflow
  for (; IsDigit(*p); ++p) value = (value * 10 + uint32_t(*p - '0')) & 0xFF;
  return uint8_t(negative ? (0u - value) & 0xFF : value);
}

}  // namespace

void Zeb9ConfigGenerator::SendCardSettings(const TargetDSPSet& targets, int32_t frameIndex,
                                           uint8_t slotNumber, const Message& card,
                                           const Message* sendSettings) {
  if (!IsFrameTargeted(targets, frameIndex)) return;

  if (sendSettings != nullptr) {
    char fieldName[48];
    (void)snprintf(fieldName, sizeof(fieldName), "cpx-send-%li-%i", long(frameIndex),
                   int(slotNumber) - kEditorSlotOffset);
    if (sendSettings->HasField(fieldName)) SendNetworkSettings(targets, frameIndex, card);
  }

  int32_t cardType = 0;
  String ip;
  if (card.ReadInt32("cardType", cardType) == 0 && cardType >= kFirstCobraNetCardType &&
      cardType <= kLastCobraNetCardType && card.ReadString("ip", ip) == 0) {
    SendNetworkAudioAddress(frameIndex, ip);
  }

  int32_t clockSource = 0;
  if (card.ReadInt32("clocksource", clockSource) == 0) {
    SendClockSource(frameIndex, slotNumber, clockSource);
  }
}

void Zeb9ConfigGenerator::SendNetworkSettings(const TargetDSPSet& targets, int32_t frameIndex,
                                              const Message& card) {
  String ip;
  String gateway;
  String netmask;
  if (card.ReadString("ip", ip) != 0 || card.ReadString("gateway", gateway) != 0 ||
      card.ReadString("netmask", netmask) != 0) {
    return;
  }
  const unsigned long frameNumber = static_cast<unsigned long>(frameIndex) + 1;
  const char* badField = !IsValidCardAddress(ip)   ? "IP address"
                         : !IsDottedQuad(gateway)  ? "gateway"
                         : !IsValidNetmask(netmask) ? "netmask"
                                                    : nullptr;
  if (badField != nullptr) {
    const String& badText = badField[0] == 'I' ? ip : (badField[0] == 'g' ? gateway : netmask);
    (void)WriteLogLine(kLogError,
                       "Not sending Corvane network settings to frame %lu: %s [%.64s] is not a "
                       "valid dotted address\n",
                       frameNumber, badField, EscapeLogText(badText).Cstr());
    return;
  }

  bool requireLogin = false;
  String user;
  String password;
  if (card.ReadBool("requirelogin", requireLogin) == 0 && requireLogin) {
    if (card.ReadString("login", user) != 0 || card.ReadString("passwd", password) != 0 ||
        user.Length() == 0 || password.Length() == 0) {
      requireLogin = false;
      user = "";
      password = "";
    }
  } else {
    requireLogin = false;
  }
  if (requireLogin && (!IsFrameText(user) || !IsFrameText(password))) {
    // Names neither text: the password must never reach a log.
    (void)WriteLogLine(kLogError,
                       "Not sending Corvane network settings to frame %lu: the network drive "
                       "login holds characters other than printable ASCII\n",
                       frameNumber);
    return;
  }

  (void)WriteLogLine(kLogWarning, "Sending Corvane network settings to frame %lu:\n", frameNumber);
  (void)WriteLogLine(kLogWarning, "Sending IP address: %s\n", EscapeLogText(ip).Cstr());
  (void)WriteLogLine(kLogWarning, "Sending Gateway IP: %s\n", EscapeLogText(gateway).Cstr());
  (void)WriteLogLine(kLogWarning, "Sending Netmask:    %s\n", EscapeLogText(netmask).Cstr());
  (void)WriteLogLine(kLogWarning, "Sending Samba User: %s\n",
                     requireLogin ? user.Cstr() : "<not required>");

  String address = ip;
  // An address that already names its second field takes one colon, not two.
  if (address.AppendChars(ip.IndexOfChar(':') >= 0 ? ":" : "::") != 0 ||
      address.AppendString(gateway) != 0 || address.AppendChar(':') != 0 ||
      address.AppendString(netmask) != 0 || address.AppendChars(kAddressSuffix) != 0) {
    return;  // out of memory, logged by String
  }

  SendFrameSetting(targets, frameIndex, "ip", address.Cstr());
  SendFrameSetting(targets, frameIndex, "samba_user", user.Cstr());
  SendFrameSetting(targets, frameIndex, "samba_password", password.Cstr());

  SysexWriter apply;
  const bool built =
      apply.BeginMessage(uint8_t(frameIndex & 0x7F), kFrameSettingClass, kNetworkApplyCommand) == 0;
  Dispatch(apply, built);
}

void Zeb9ConfigGenerator::SendNetworkAudioAddress(int32_t frameIndex, const String& ip) {
  char digits[13];
  const char* p = ip.Cstr();
  for (int i = 0; i < 4; ++i) {
    const uint8_t number = p != nullptr ? ReadLowByteNumber(p) : 0;
    (void)snprintf(digits + 3 * i, 4, "%03u", unsigned(number));
    if (p == nullptr) continue;
    p = strchr(p, '.');
    if (p == nullptr) continue;  // no further number: the rest are 0
    while (*p != '\0' && !IsDigit(*p)) ++p;
  }
  SysexWriter writer;
  bool built = writer.BeginMessage(uint8_t(frameIndex & 0x7F), kNetworkAudioClass,
                                   kNetworkAudioCommand) == 0 &&
               writer.AppendBytes(kNetworkAudioData, sizeof(kNetworkAudioData)) == 0 &&
               writer.AppendBytes(reinterpret_cast<const uint8_t*>(digits), 12) == 0;
  Dispatch(writer, built);
}

void Zeb9ConfigGenerator::SendClockSource(int32_t frameIndex, uint8_t slotNumber,
                                          int32_t clockSource) {
  SysexWriter writer;
  const uint8_t data[] = {kClockSourceTag, uint8_t(slotNumber & 0x7F), uint8_t(clockSource & 0x7F)};
  const bool built = writer.BeginMessage(uint8_t(frameIndex & 0x7F), kClockClass, kClockCommand) == 0 &&
                     writer.AppendBytes(data, sizeof(data)) == 0;
  Dispatch(writer, built);
}

}  // namespace msgkit
