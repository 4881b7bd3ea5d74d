// ZebTCPComSessionLNet.cpp — the frame link hub's LNet links: opening, feeding and closing them for clients.
#include "zebtcpcomd/ZebTCPComSession.h"

#include "msgkit/reflector/ClientAdmission.h"
#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/OutOfMemory.h"

#include <cstdio>

namespace msgkit {

namespace {

// Opens, feeds and closes outgoing TCP connections to LNet servers, each kept as a further session
// of the hub. The commands arrive as raw bytes read at fixed offsets, with 7 bits per byte in the
// binary numbers. A link is found again by scanning the session table for LNet clients and
// comparing a connection number with route_.index1 or a server number with lnetServerIndex_, so
// several sessions can match one server number.
constexpr uint32_t kMaxTCPPort = 65535;

// Two 7-bit bytes, low first.
uint16_t Read14(const uint8_t* p) { return uint16_t(p[0] | p[1] << 7); }

// One group of three ASCII digits; -1 when any byte is not a digit.
int32_t ReadThreeDigits(const uint8_t* p) {
  int32_t value = 0;
  for (int32_t i = 0; i < 3; ++i) {
    if (p[i] < '0' || p[i] > '9') return -1;
    // The digits 1, 9, 2 build up as 1, 19, 192.
    value = value * 10 + (p[i] - '0');
  }
  return value;
}

}  // namespace

void ZebTCPComSession::OpenLNetConnection(const uint8_t* p, uint32_t /*len*/) {
  uint32_t address = 0;
  bool valid = true;
  for (int32_t group = 0; group < 4; ++group) {
    // Groups start at bytes 5, 8, 11 and 14, so p must hold 24 bytes up to the server number. A
    // bad group is only noted here, so that the attempt is still logged before it is refused.
    const int32_t value = ReadThreeDigits(p + 5 + 3 * group);
    if (value < 0 || value > 255) valid = false;
    // Highest group first: 192168000001 becomes 0xC0A80001.
    address = address << 8 | uint32_t(value < 0 ? 0 : value & 0xFF);
  }
  // Three 7-bit bytes, low first: 8, 39, 0 give 8 + 39 * 128 = 5000. They can hold up to 2097151,
  // hence the check against kMaxTCPPort before the value is narrowed to 16 bits.
  const uint32_t port = uint32_t(p[17]) | uint32_t(p[18]) << 7 | uint32_t(p[19]) << 14;
  const uint16_t connection = Read14(p + 20);
  const uint16_t serverNumber = Read14(p + 22);
  char addressText[20];
  FormatDottedIPAddress(address, addressText);
  (void)WriteLogLine(kLogInfo, "Opening LNet connection (c%i:s%i) to [%s:%lu]\n", int(connection), int(serverNumber),
                     addressText, static_cast<unsigned long>(port));
  if (!valid || (address >> 24) == 0 || port == 0 || port > kMaxTCPPort) {
    (void)WriteLogLine(kLogError, "LNet address [%s:%lu] is not a usable server address\n", addressText,
                       static_cast<unsigned long>(port));
    (void)WriteLogLine(kLogError, "LNet connection failed!\n");
    return;
  }
  // The hub reaches out only to peers the instance admits.
  if (!IsClientAdmitted(address)) {
    (void)WriteLogLine(kLogError, "LNet server [%s] is not an allowed client of this instance\n", addressText);
    (void)WriteLogLine(kLogError, "LNet connection failed!\n");
    return;
  }
  ZebTCPComSession* made =
      NewObject<ZebTCPComSession>(kRouteTagTowardClients, kRouteTagTowardUpstream, connection, serverNumber);
  if (made == nullptr) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return;
  }
  const ZebTCPComSessionRef session(made);
  // Connected without blocking the loop; a connect that fails later is reported when
  // the session closes.
  session->lnetConnectPending_ = true;
  if (AddNewConnectSession(session, address, uint16_t(port)) != 0) {
    // This failure is logged right here, so the mark for a later report is taken back.
    session->lnetConnectPending_ = false;
    (void)WriteLogLine(kLogError, "LNet connection failed!\n");
  }
}

// Without toServer the number names a connection and the first match gets the data. With toServer
// it names a server, and each connection number on it gets one copy: c4, c4, c5 on server 2 lead
// to two sends. The payload starts at byte 7, so len must be at least 7.
void ZebTCPComSession::SendLNetData(const uint8_t* p, uint32_t len, bool toServer) {
  const uint16_t number = Read14(p + 5);
  SessionTable::Iterator it = GetSessions();
  for (AbstractReflectSessionRef* next = it.NextValue(); next != nullptr; next = it.NextValue()) {
    const AbstractReflectSessionRef held = *next;
    ZebTCPComSession* other = dynamic_cast<ZebTCPComSession*>(held.GetItem());
    if (other == nullptr || other->route_.clientType != kClientTypeLNet) continue;
    if (!toServer) {
      if (other->route_.index1 != number) continue;
      (void)SendSysexTo(*other, p + 7, len - 7);  // a failed queueing loses only this data
      return;
    }
    if (other->lnetServerIndex_ != number || lnetSentTo_.ContainsKey(other->route_.index1)) continue;
    if (lnetSentTo_.PutValue(other->route_.index1, true) != 0) break;  // logged by the table
    (void)SendSysexTo(*other, p + 7, len - 7);
  }
  // Also reached after the break above, so the next call starts with an empty set.
  lnetSentTo_.Clear();
}

void ZebTCPComSession::CloseLNet(const uint8_t* p, bool byServer) {
  const uint16_t number = Read14(p + 5);
  SessionTable::Iterator it = GetSessions();
  for (AbstractReflectSessionRef* next = it.NextValue(); next != nullptr; next = it.NextValue()) {
    // The extra reference keeps the session alive while it is logged and ended.
    const AbstractReflectSessionRef held = *next;
    ZebTCPComSession* other = dynamic_cast<ZebTCPComSession*>(held.GetItem());
    if (other == nullptr || other->route_.clientType != kClientTypeLNet) continue;
    if ((byServer ? other->lnetServerIndex_ : other->route_.index1) != number) continue;
    (void)WriteLogLine(kLogInfo, "Closing LNet connection (c%i:s%i)\n", int(other->route_.index1),
                       int(other->lnetServerIndex_));
    other->EndSession();
  }
}

}  // namespace msgkit
