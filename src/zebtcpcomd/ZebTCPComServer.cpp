// ZebTCPComServer.cpp — the frame link hub's server loop: forwards its log lines as sysex and relaunches master daemons.
#include "zebtcpcomd/ZebTCPComServer.h"

#include "msgkit/reflector/ExecutionCheckpoint.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/Log.h"
#include "zebcpxd/LaunchMarker.h"
#include "zebtcpcomd/ZebTCPComLogLines.h"
#include "zebtcpcomd/ZebTCPComSession.h"
#include "zebtcpcomd/ZebTCPComSettings.h"


namespace msgkit {

namespace {

// Log lines forwarded to the sessions carry this routing word: as if a client sent them.
constexpr uint32_t kLogItemRouteTag = 2;

}  // namespace

ZebTCPComServer::ZebTCPComServer(const String& sharedMemoryName, const String& programPath)
    : sharedMemoryName_(sharedMemoryName),
      programPath_(programPath),
      loopThread_(pthread_self()),
      logSinkRef_(this, false) {
  MSGKIT_EXECUTION_CHECKPOINT();
  logSinkRegistered_ = RegisterLogCallback(logSinkRef_) == 0;  // without it the hub only keeps its lines local
  forwardingLogs_ = logSinkRegistered_;
}

ZebTCPComServer::~ZebTCPComServer() {
  MSGKIT_EXECUTION_CHECKPOINT();
  forwardingLogs_ = false;
  if (logSinkRegistered_) (void)UnregisterLogCallback(logSinkRef_);  // registered above, so it is there
}

void ZebTCPComServer::Cleanup() {
  MSGKIT_EXECUTION_CHECKPOINT();
  forwardingLogs_ = false;
  ReflectServer::Cleanup();
}

uint64_t ZebTCPComServer::NextPulseTime(uint64_t nowMicros, uint64_t previousResultMicros) {
  uint64_t next = ReflectServer::NextPulseTime(nowMicros, previousResultMicros);
  if (masterLaunchTime_ < next) next = masterLaunchTime_;
  return next;
}

void ZebTCPComServer::OnPulse(uint64_t nowMicros, uint64_t scheduledMicros) {
  MSGKIT_EXECUTION_CHECKPOINT();
  ReflectServer::OnPulse(nowMicros, scheduledMicros);
  if (nowMicros >= masterLaunchTime_) {
    masterLaunchTime_ = NeverTime;
    AnnounceLaunchMarker();
    WriteLogLine(kLogInfo, "Master daemons launched.\n");
  }
}

void ZebTCPComServer::ScheduleMasterDaemonLaunch() {
  MSGKIT_EXECUTION_CHECKPOINT();
  if (masterLaunchTime_ != NeverTime) return;  // one launch, two seconds after the first request
  masterLaunchTime_ = CurrentRunTimeMicros() + kMasterLaunchDelayMicros;
  MarkPulseTimeStale();
}

void ZebTCPComServer::OnShutdownSignal() {
  SetWatchShutdownSignal(false);
  WriteLogLine(kLogInfo, "ZebTCPComServer:  Signal caught, shutting down server!\n");
  EndServer();
}

void ZebTCPComServer::ReceiveLogMessage(int64_t, int32_t level, const char* format, va_list args) {
  // Sessions belong to the loop thread: a line from a serial link's I/O thread stays local.
  if (!forwardingLogs_ || !IsForwardedLogLevel(level) || !pthread_equal(pthread_self(), loopThread_)) return;
  if (AppendLogCallText(pendingLogText_, format, args) != 0) return;  // logged (locally) by the text
  Queue<LogSysexPayload> payloads;
  // A failure leaves fewer payloads; the lines are still gone from the pending text.
  (void)TakeLogSysexPayloads(pendingLogText_, level, GetZebTCPComSettings().ownDeviceId, payloads);
  for (uint32_t i = 0; i < payloads.GetNumItems(); ++i) ForwardLogPayload(payloads[i].bytes, payloads[i].length);
}

void ZebTCPComServer::ForwardLogPayload(const uint8_t* payload, uint32_t length) {
  SysexLinkItem item(0, kLogItemRouteTag, payload, length, nullptr);
  SessionTable::Iterator it = GetSessions();
  AbstractReflectSessionRef session;
  while (it.GetNextValue(session) == 0) {
    if (session) session->MessageReceivedFromSession(*session, MessageRef(), &item);
  }
}

}  // namespace msgkit
