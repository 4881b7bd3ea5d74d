// ZebTCPComSessionCommands.cpp — the frame link hub's handling of what a peer sends: time code and link commands.
#include "zebtcpcomd/ZebTCPComSession.h"

#include "msgkit/message/Message.h"
#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/reflector/ClientAdmission.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/OutOfMemory.h"
#include "zebcpxd/DaemonTable.h"
#include "zebcpxd/SharedAllowedClientTable.h"
#include "zebcpxd/ZebcpxdMain.h"
#include "zebtcpcomd/IZebTCPComServer.h"
#include "zebtcpcomd/ZebTCPComSettings.h"

#include <cstdio>
#include <cstring>

namespace msgkit {

namespace {

// A quarter-frame sequence older than this starts again.
constexpr uint64_t kQuarterFrameGapMicros = 1'000'000;
// Successive time codes further apart than this in time or frames are not continuous.
constexpr uint64_t kContinuityWindowMicros = 2'000'000;
constexpr int64_t kMaxContinuousFrameStep = 60;
constexpr uint32_t kTimeCodePayloadBytes = 18;

constexpr uint8_t kSimulatorDevice = 56;
constexpr uint8_t kFirstBroadcastDevice = 62;

// Link commands.
enum : uint8_t {
  kCmdSetClientType = 0,
  kCmdOpenLNet = 1,
  kCmdLNetToServer = 2,
  kCmdLNetToConnection = 3,
  kCmdCloseLNetServer = 4,
  kCmdCloseLNetConnection = 5,
  kCmdEmbedded = 6,
  kCmdEmbeddedAlt = 7,
  kCmdEcho = 9,
  kCmdIdentity = 10,
  kCmdLinkType = 12,
  kCmdReset = 13,
  kCmdResetRelaunch = 14,
  kCmdCustomPrefix = 15,
  kCmdTimeCodeLogic = 16,
  kCmdDSPPassThrough = 17,
  kCmdForcedFailover = 18,
  kCmdVersionCheck = 19,
  kCmdAllowedClients = 20,
};

// Shortest payload each command needs; 0 for commands that do nothing.
uint32_t MinimumCommandLength(uint8_t command) {
  switch (command) {
    case kCmdSetClientType:
    case kCmdCloseLNetServer:
    case kCmdCloseLNetConnection:
      return 7;
    case kCmdOpenLNet:
      return 24;
    case kCmdLNetToServer:
    case kCmdLNetToConnection:
      return 8;
    case kCmdTimeCodeLogic:
      return 6;
    case kCmdVersionCheck:
      return 10;
    case kCmdEmbedded:
    case kCmdEmbeddedAlt:
    case kCmdEcho:
    case kCmdIdentity:
    case kCmdLinkType:
    case kCmdReset:
    case kCmdResetRelaunch:
    case kCmdCustomPrefix:
    case kCmdDSPPassThrough:
    case kCmdForcedFailover:
    case kCmdAllowedClients:
      return 5;
    default:
      return 0;
  }
}

// Commands whose sender address a datagram could forge: they reset daemons (a daemon
// type declared by datagram would reset them too, and change the type chord), move the
// upstream or make the hub open connections.
bool IsRefusedFromDatagram(uint8_t command) {
  return command == kCmdSetClientType || command == kCmdOpenLNet || command == kCmdReset ||
         command == kCmdResetRelaunch || command == kCmdForcedFailover;
}

// Frame count of a packed time code, always at 30 frames a second.
int64_t FrameCount(uint32_t tc) {
  return int64_t(tc & 0x7F) + 30 * int64_t(tc >> 8 & 0x7F) + 1800 * int64_t(tc >> 16 & 0x7F) +
         108000 * int64_t(tc >> 24 & 0x1F);
}

uint8_t RateState(uint32_t tc, const ZebTCPComSettings& settings) {
  uint8_t state = 0;
  switch (tc >> 29 & 3) {
    case 0:
      state = 4;
      break;
    case 1:
      state = 5;
      break;
    case 2:
      state = settings.timeCodeRatePreference == kTimeCodeRatePrefer30 ? 2 : 3;
      break;
    default:
      state = settings.timeCodeRatePreference == kTimeCodeRatePrefer2997 ? 1 : 0;
      break;
  }
  if (settings.timeCodeDropMode == kTimeCodeDropForce) {
    if (state == 0) state = 2;
    else if (state == 1) state = 3;
  } else if (settings.timeCodeDropMode == kTimeCodeDropForceNon) {
    if (state == 2) state = 0;
    else if (state == 3) state = 1;
  }
  return state;
}

}  // namespace

String ZebTCPComSession::GetFrameName(uint8_t device) {
  if (device == kSimulatorDevice) return String("zarudoduvo");
  char text[32];
  snprintf(text, sizeof(text), "Frame #%u", unsigned(device) + 1);
  return String(text);
}

String ZebTCPComSession::FormatFirmwareVersion(int32_t version) {
  if (version <= 0) return String("(Unspecified)");
  char text[48];
  snprintf(text, sizeof(text), "v%li.%li.%li", long(version >> 16 & 0xFF), long(version >> 8 & 0xFF),
           long(version & 0xFF));
  return String(text);
}

void ZebTCPComSession::HandleLinkMessage(const MessageRef& /*message*/, SysexLinkItem* item) {
  if (item != nullptr) HandleLinkItem(*item, CurrentRunTimeMicros());
}

void ZebTCPComSession::HandleLinkItem(SysexLinkItem& item, uint64_t nowMicros) {
  if (item.timestamp != nullptr) lastItemTimestamp_ = *item.timestamp;
  if (item.what >= kLinkItemQuarterFrame && item.what <= kLinkItemQuarterFrame + 0xFF) {
    HandleQuarterFrame(uint8_t(item.what & 0xFF), nowMicros);
    return;
  }
  switch (item.what) {
    case kLinkItemPassThrough:
      PassThrough(item);
      break;
    case kLinkItemTimeCode:
      if (item.data == nullptr || item.numBytes < 4) break;
      mtcAssembly_ = uint32_t(item.data[0]) << 24 | uint32_t(item.data[1]) << 16 | uint32_t(item.data[2]) << 8 |
                     item.data[3];
      mtcLastPieceTime_ = nowMicros;
      SendTimeCode(item, nowMicros);
      mtcAssembly_ = 0;
      mtcNextShift_ = 0;
      break;
    case kLinkItemCommand:
      HandleLinkCommand(item, nowMicros);
      break;
    default:
      (void)WriteLogLine(kLogError, "ZebTCPComSession: Unknown message type %x!\n", unsigned(item.what));
      break;
  }
}

void ZebTCPComSession::HandleQuarterFrame(uint8_t data, uint64_t nowMicros) {
  if (nowMicros - mtcLastPieceTime_ > kQuarterFrameGapMicros) {
    mtcAssembly_ = 0;
    mtcNextShift_ = 0;
  }
  const uint8_t piece = data >> 4 & 7;
  if (4 * piece == mtcNextShift_) {
    mtcAssembly_ |= uint32_t(data & 0x0F) << (4 * piece);
    if (piece == 7) {
      SendTimeCode(SysexLinkItem(), nowMicros);
      mtcAssembly_ = 0;
      mtcNextShift_ = 0;
    } else {
      mtcNextShift_ = uint8_t(mtcNextShift_ + 4);
    }
  } else {
    // Only forward order completes a value; anything else starts over.
    mtcAssembly_ = 0;
    mtcNextShift_ = 0;
  }
  mtcLastPieceTime_ = nowMicros;
}

void ZebTCPComSession::SendTimeCode(const SysexLinkItem& item, uint64_t nowMicros) {
  // Time code from clients is assembled but only the frame's is turned into DSP time code.
  if (route_.inTag != kRouteTagTowardUpstream) return;
  const uint32_t tc = mtcAssembly_;
  const uint8_t rate = RateState(tc, GetZebTCPComSettings());
  const int64_t newCount = FrameCount(tc);
  const int64_t lastCount = FrameCount(lastSentTimeCode_);
  const bool forward = newCount > lastCount;
  bool continuous = newCount != lastCount;
  const int64_t step = newCount > lastCount ? newCount - lastCount : lastCount - newCount;
  if (nowMicros - lastTimeCodeSendTime_ > kContinuityWindowMicros || step > kMaxContinuousFrameStep) {
    continuous = false;
  }

  uint8_t p[kTimeCodePayloadBytes] = {0x1F, 0x7E, 0x31, 0x3F, 0x0B};
  for (int32_t i = 0; i < 5; ++i) p[5 + i] = uint8_t(lastItemTimestamp_ >> (7 * i) & 0x7F);
  p[10] = rate;
  p[11] = uint8_t(tc >> 24 & 0x1F);
  p[12] = uint8_t(tc >> 16 & 0x7F);
  p[13] = uint8_t(tc >> 8 & 0x7F);
  p[14] = uint8_t(tc & 0x7F);
  p[15] = 0;
  p[16] = continuous ? 1 : 0;
  p[17] = forward ? 1 : 0;

  const SysexBufferRef buffer = NewSysexBuffer(kTimeCodePayloadBytes, kSysexKindChecksummed);
  if (!buffer) return;  // logged by the pool
  memcpy(buffer->GetPayload(), p, sizeof(p));
  buffer->FinishFraming();
  lastSentTimeCode_ = tc;
  lastTimeCodeSendTime_ = nowMicros;
  SysexLinkItem converted(buffer, kLinkItemPassThrough, item.timestamp);
  HandleLinkItem(converted, nowMicros);
}

void ZebTCPComSession::HandleLinkCommand(SysexLinkItem& item, uint64_t nowMicros) {
  const uint8_t* p = item.data;
  const uint32_t len = item.numBytes;
  if (p == nullptr || len < 5) return;
  ZebTCPComSettings& settings = GetZebTCPComSettings();
  const uint8_t device = p[3] & 0x3F;
  // Commands for another device are dropped here, never passed on.
  if (device != settings.ownDeviceId && device < kFirstBroadcastDevice) return;
  const uint8_t command = p[4];
  const uint32_t minimum = MinimumCommandLength(command);
  if (minimum == 0 || len < minimum) return;
  if (IsDatagramSession() && IsRefusedFromDatagram(command)) {
    (void)WriteLogLine(kLogWarning, "%s: link command %u is not accepted by datagram; ignored\n",
                       DescriptionText().Cstr(), unsigned(command));
    return;
  }

  switch (command) {
    case kCmdSetClientType: {
      if (isUpstream_) return;
      SetClientType(p[5], p[6], len > 7 ? p[7] : 0);
      (void)WriteLogLine(kLogDebug, "Connection [%s] is now a %s client, index %u:%u\n", SessionIdText(),
                         GetClientTypeName(route_.clientType), unsigned(route_.index1), unsigned(index2_));
      const uint8_t type = route_.clientType;
      if (!settings.masterMode &&
          (type == kClientTypeCued || type == kClientTypeRavozo || type == kClientTypeZarudoduvo)) {
        settings.masterMode = true;
        SendResetToSessions();
      }
      break;
    }
    case kCmdOpenLNet:
      OpenLNetConnection(p, len);
      break;
    case kCmdLNetToServer:
      SendLNetData(p, len, true);
      break;
    case kCmdLNetToConnection:
      SendLNetData(p, len, false);
      break;
    case kCmdCloseLNetServer:
      CloseLNet(p, true);
      break;
    case kCmdCloseLNetConnection:
      CloseLNet(p, false);
      break;
    case kCmdEmbedded:
    case kCmdEmbeddedAlt: {
      if (route_.injectDepth >= kMaxInjectDepth) {
        (void)WriteLogLine(kLogError, "%s: embedded sysex nested deeper than %i levels; dropped\n",
                           DescriptionText().Cstr(), int(kMaxInjectDepth));
        return;
      }
      const uint8_t* inner = p + 5;
      const uint32_t innerLength = len - 5;
      const bool isCommand = innerLength >= 5 && inner[0] == 0x1F && inner[1] == 0x7E && inner[2] == 0x30;
      SysexLinkItem injected(int32_t(kSysexKindChecksummed), isCommand ? kLinkItemCommand : kLinkItemPassThrough,
                             inner, innerLength, item.timestamp);
      ++route_.injectDepth;
      HandleLinkItem(injected, nowMicros);
      --route_.injectDepth;
      break;
    }
    case kCmdEcho: {
      const SysexBufferRef& buffer = item.GetSysexBuffer();
      if (buffer) (void)QueueSysexOnGateway(buffer, false);
      break;
    }
    case kCmdIdentity:
      ReportIdentity(item);
      break;
    case kCmdLinkType:
      AnswerLinkType();
      break;
    case kCmdReset:
      StopLocalMasterDaemons();
      SendResetToSessions();
      break;
    case kCmdResetRelaunch: {
      StopLocalMasterDaemons();
      SendResetToSessions();
      if (IZebTCPComServer* server = dynamic_cast<IZebTCPComServer*>(GetOwner()); server != nullptr) {
        server->ScheduleMasterDaemonLaunch();
      }
      break;
    }
    case kCmdCustomPrefix:
      AddCustomPrefix(p, len);
      break;
    case kCmdTimeCodeLogic:
      SetTimeCodeLogic(p, len);
      break;
    case kCmdDSPPassThrough:
      PassThrough(item);
      break;
    case kCmdForcedFailover: {
      const MessageRef msg = ObtainMessageFromPool(kForcedFailoverWhat);
      if (msg) SendToAllSessions(msg, nullptr, true);
      break;
    }
    case kCmdVersionCheck:
      CheckVersion(p);
      break;
    case kCmdAllowedClients:
      RecheckAllowedClients();
      break;
    default:
      break;
  }
}

void ZebTCPComSession::ReportIdentity(SysexLinkItem& item) {
  if (isUpstream_) return;
  if (GetZebTCPComSettings().linkType == kLinkTypeTCP) {
    PassThrough(item);  // the frame answers for itself
    return;
  }
  (void)WriteLogLine(kLogInfo, "Server is %s\n", FormatVersionBanner("Simframe").Cstr());
}

void ZebTCPComSession::AnswerLinkType() {
  const uint8_t answer[] = {0x1F, 0x7E, 0x30, 0x3E, 0x00, 0x00, GetZebTCPComSettings().linkType};
  (void)SendSysexToPeer(answer, sizeof(answer));
}

void ZebTCPComSession::SetTimeCodeLogic(const uint8_t* p, uint32_t len) {
  ZebTCPComSettings& settings = GetZebTCPComSettings();
  settings.timeCodeRatePreference = p[5];
  settings.timeCodeDropMode = len > 6 ? p[6] : 0;
  (void)WriteLogLine(kLogInfo, "Time Code Logic set to Rate=(%s) DropFrame=(%s).\n",
                     GetTimeCodeRatePreferenceName(settings.timeCodeRatePreference),
                     GetTimeCodeDropModeName(settings.timeCodeDropMode));
}

void ZebTCPComSession::CheckVersion(const uint8_t* p) {
  const int32_t version = int32_t(uint32_t(p[6]) | uint32_t(p[7]) << 8 | uint32_t(p[8]) << 16 | uint32_t(p[9]) << 24);
  const int32_t own = int32_t(GetServerVersion());
  if (version == own) return;
  (void)WriteLogLine(kLogWarning, "Zeb-CPX firmware version mismatch detected:  %s has %s, but %s has %s\n",
                     GetFrameName(GetZebTCPComSettings().ownDeviceId).Cstr(), FormatFirmwareVersion(own).Cstr(),
                     GetFrameName(p[5]).Cstr(), FormatFirmwareVersion(version).Cstr());
}

void ZebTCPComSession::AddCustomPrefix(const uint8_t* p, uint32_t len) {
  GetCustomPrefixNodeBudget().maxNodes = GetZebTCPComSettings().maxCustomPrefixNodes;
  (void)customParse_.AddPrefix(p + 5, len - 5);  // a refused prefix is logged and leaves the tree as it was
}

void ZebTCPComSession::StopLocalMasterDaemons() {
  GetZebTCPComSettings().masterMode = false;
  const uint32_t killed = KillLocalMasterDaemons();
  if (killed > 0) {
    (void)WriteLogLine(kLogInfo, "Killed %lu local master SV4 daemons\n", static_cast<unsigned long>(killed));
  }
}

void ZebTCPComSession::SendResetToSessions() {
  if (!IsAttachedToServer()) return;
  const SysexBufferRef buffer = NewSysexBuffer(5, kSysexKindChecksummed);
  if (!buffer) return;  // logged by the pool
  const uint8_t reset[] = {0x1F, 0x7E, 0x30, 0x3F, 0x0D};
  memcpy(buffer->GetPayload(), reset, sizeof(reset));
  buffer->FinishFraming();
  SessionTable::Iterator it = GetSessions();
  for (AbstractReflectSessionRef* next = it.NextValue(); next != nullptr; next = it.NextValue()) {
    const AbstractReflectSessionRef held = *next;
    ZebTCPComSession* other = dynamic_cast<ZebTCPComSession*>(held.GetItem());
    if (other == nullptr || other == this || other->route_.clientType == kClientTypeDeaf) continue;
    (void)other->QueueSysexOnGateway(buffer, true);
  }
}

void ZebTCPComSession::RecheckAllowedClients() {
  const IZebTCPComServer* server = dynamic_cast<const IZebTCPComServer*>(GetOwner());
  if (server != nullptr) (void)EndSessionsNoLongerAllowed(server->GetSharedMemoryName(), GetSessions());
}

}  // namespace msgkit
