// TKAutomationSession.h — the console daemon's session to the cue daemon, which also files its log lines in the show log.
#pragma once

#include "automation/CompleteAutomationUpdateGateway.h"
#include "db/OrvLogEntry.h"
#include "msgkit/util/LogCallback.h"
#include "msgkit/util/Queue.h"
#include "support/TKControlLogicMaster.h"
#include "tkd/TKGatewaySession.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace msgkit {

/// The connection to the cue daemon: the console logic reaches the project through its
/// automation chain. With log forwarding on, every line the daemon logs at levels 1-4
/// becomes a new entry under the show log ("log/", source -4): the log callback only
/// queues it, and the next pulse sends it while the cue daemon is connected. While it is
/// away at most 1,000 entries wait (the oldest are dropped and counted). Lines logged
/// while the entries are being sent are not forwarded, so a failing send cannot feed
/// itself. Counted, held by its server; the queue may be filled from any thread.
class TKAutomationSession : public TKGatewaySession, public ITKAutomationSession {
 public:
  static constexpr uint32_t kMaxPendingLogEntries = 1000;
  /// The source id the operator's log table shows as "tkd".
  static constexpr int32_t kLogSource = -4;

  explicit TKAutomationSession(bool forwardLogLines);
  ~TKAutomationSession() override;

  [[nodiscard]] const char* TypeName() const override { return "Automation Session"; }
  [[nodiscard]] const char* PeerName() const override { return "cued"; }
  /// `TKGatewaySession`'s attach, then (with forwarding) the log callback.
  [[nodiscard]] int32_t OnAttachedToServer() override;
  void AboutToDetachFromServer() override;
  /// Also lets the entries that waited go out.
  void OnAsyncConnectCompleted() override;
  /// At once while entries wait and the cue daemon is connected.
  [[nodiscard]] uint64_t NextPulseTime(uint64_t nowMicros, uint64_t previousResultMicros) override;
  /// Sends the waiting entries (when connected), in order.
  void OnPulse(uint64_t nowMicros, uint64_t scheduledMicros) override;

  [[nodiscard]] IAutomationUpdateGateway* GetAutomationGateway() override { return &chain_; }
  [[nodiscard]] CompleteAutomationUpdateGateway& GetChain() { return chain_; }

  /// One whole log line (from the log callback, under the logging lock).
  void ReceiveLogLine(int32_t level, const char* line);
  [[nodiscard]] uint32_t GetNumPendingLogEntries();
  /// Entries dropped because the queue was full, since the last report of them.
  [[nodiscard]] uint64_t GetNumDroppedLogEntries();

 private:
  CompleteAutomationUpdateGateway chain_;
  bool forwardLogLines_;
  LogCallbackRef logForwarder_;
  std::mutex pendingMutex_;  // the log callback may run on any thread that logs
  Queue<OrvLogEntry> pending_;
  uint64_t droppedEntries_ = 0;
  std::atomic<bool> sending_{false};  // read by the log callback on any thread
  std::atomic<std::thread::id> loopThread_{};  // read by the log callback on any thread
};

}  // namespace msgkit
