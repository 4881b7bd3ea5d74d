// ZebTCPComServer.h — the frame link hub's server loop: forwards its log lines as sysex and relaunches master daemons.
#pragma once

#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/util/LogCallback.h"
#include "msgkit/util/String.h"
#include "zebtcpcomd/IZebTCPComServer.h"

#include <pthread.h>

#include <cstdarg>
#include <cstdint>

namespace msgkit {

/// The event loop of `zebtcpcomd`. Besides running the hub's sessions it is a log sink:
/// every log line of critical to information level made on the loop thread goes to every
/// session as a log-line sysex (1F 7E 00 3E <own device> 01 n "&w" "zebtcpcomd: " ...),
/// and each session's routing rules decide whether its peer hears it. It also owns the
/// one-shot timer that relaunches the local master daemons two seconds after a reset
/// asks for it. Registers itself as a log sink while it lives; loop thread only (log
/// calls from other threads are not forwarded).
class ZebTCPComServer : public ReflectServer, public LogCallback, public IZebTCPComServer {
 public:
  /// Delay between a relaunch request and the launch.
  static constexpr uint64_t kMasterLaunchDelayMicros = 2'000'000;

  /// `sharedMemoryName`: the instance key (empty: no allowed-client table);
  /// `programPath`: the process's first command-line word.
  ZebTCPComServer(const String& sharedMemoryName, const String& programPath);
  ~ZebTCPComServer() override;

  [[nodiscard]] const char* ServerName() const override { return "ZebTCPCom"; }
  /// Stops forwarding log lines before the sessions are detached and ended.
  void Cleanup() override;

  /// The earlier of the base server's time and a pending master launch.
  uint64_t NextPulseTime(uint64_t nowMicros, uint64_t previousResultMicros) override;
  /// Launches the master daemons once their time has come.
  void OnPulse(uint64_t nowMicros, uint64_t scheduledMicros) override;

  void ScheduleMasterDaemonLaunch() override;
  [[nodiscard]] const String& GetSharedMemoryName() const override { return sharedMemoryName_; }
  [[nodiscard]] const String& GetProgramPath() const { return programPath_; }
  /// Run time (µs) of the pending master launch; `NeverTime` when none is pending.
  [[nodiscard]] uint64_t GetMasterLaunchTime() const { return masterLaunchTime_; }

  /// Forwards one log call (see the class comment).
  void ReceiveLogMessage(int64_t timeSeconds, int32_t level, const char* format, va_list args) override;

 protected:
  /// With `SetWatchShutdownSignal` (the "catchsignals" option): logs in the hub's words
  /// and ends the loop as soon as SIGINT or SIGTERM arrives.
  void OnShutdownSignal() override;

 private:
  void ForwardLogPayload(const uint8_t* payload, uint32_t length);

  String pendingLogText_;
  String sharedMemoryName_;
  String programPath_;
  uint64_t masterLaunchTime_ = ~uint64_t{0};
  bool forwardingLogs_ = false;
  bool logSinkRegistered_ = false;
  pthread_t loopThread_;
  LogCallbackRef logSinkRef_;  // not counting: the server owns itself
};

}  // namespace msgkit
