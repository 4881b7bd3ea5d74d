// TKAutomationSession.cpp — the console daemon's session to the cue daemon, which also files its log lines in the show log.
#include "tkd/TKAutomationSession.h"

#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"

namespace msgkit {

namespace {

constexpr int32_t kAutomationConnectionId = 1;
constexpr const char* kShowLogPath = "log/";

/// Registered with the logging system in the session's place: the session is counted by
/// its server and the sink by the logging system, and neither may own the other. Called
/// under the logging lock on any thread that logs; does nothing once detached.
class TKLogForwarder : public LogLineCallback {
 public:
  explicit TKLogForwarder(TKAutomationSession* session) : session_(session) {}
  void ReceiveLogLine(int64_t, int32_t level, const char* line) override {
    if (session_ != nullptr) session_->ReceiveLogLine(level, line);
  }
  // After unregistering (which takes the logging lock), so no call is under way.
  void Detach() { session_ = nullptr; }

 private:
  TKAutomationSession* session_;
};

}  // namespace

TKAutomationSession::TKAutomationSession(bool forwardLogLines)
    : TKGatewaySession("auto", kAutomationConnectionId),
      chain_(nullptr, false, true, this, kAutomationConnectionId),
      forwardLogLines_(forwardLogLines) {
  SetChain(&chain_, &chain_, nullptr);
}

TKAutomationSession::~TKAutomationSession() {
  if (logForwarder_) {
    (void)UnregisterLogCallback(logForwarder_);  // -1: it was never registered
    static_cast<TKLogForwarder*>(logForwarder_.GetItem())->Detach();
  }
}

int32_t TKAutomationSession::OnAttachedToServer() {
  if (TKGatewaySession::OnAttachedToServer() != 0) return -1;
  loopThread_ = std::this_thread::get_id();
  if (forwardLogLines_ && !logForwarder_) {
    logForwarder_.SetItem(NewObject<TKLogForwarder>(this));
    if (!logForwarder_) {
      MSGKIT_WARN_OUT_OF_MEMORY;  // the daemon runs on without filing its lines
      return 0;
    }
    if (RegisterLogCallback(logForwarder_) != 0) {
      WriteLogLine(kLogError, "TKAutomationSession:  couldn't register for log lines; none reach the show log\n");
      static_cast<TKLogForwarder*>(logForwarder_.GetItem())->Detach();
      logForwarder_.ReleaseItem();
    }
  }
  return 0;
}

void TKAutomationSession::AboutToDetachFromServer() {
  if (logForwarder_) {
    (void)UnregisterLogCallback(logForwarder_);  // registered in the attach: cannot be missing
    static_cast<TKLogForwarder*>(logForwarder_.GetItem())->Detach();
    logForwarder_.ReleaseItem();
  }
  TKGatewaySession::AboutToDetachFromServer();
}

void TKAutomationSession::OnAsyncConnectCompleted() {
  TKGatewaySession::OnAsyncConnectCompleted();
  MarkPulseTimeStale();
}

void TKAutomationSession::ReceiveLogLine(int32_t level, const char* line) {
  if (level < kLogCritical || level > kLogInfo || sending_) return;
  {
    const std::lock_guard<std::mutex> lock(pendingMutex_);
    if (pending_.GetNumItems() >= kMaxPendingLogEntries) {
      (void)pending_.RemoveFirstItem();  // the oldest goes: the newest tell how things stand
      ++droppedEntries_;
    }
    // Nothing is logged on failure here: a line logged from a log sink is dropped anyway.
    if (pending_.AppendItem(OrvLogEntry(uint8_t(level), String(line), kLogSource)) != 0) return;
  }
  // The pulse tree belongs to the loop thread; lines from other threads wait for the
  // loop's next pass.
  if (std::this_thread::get_id() == loopThread_) MarkPulseTimeStale();
}

uint32_t TKAutomationSession::GetNumPendingLogEntries() {
  const std::lock_guard<std::mutex> lock(pendingMutex_);
  return pending_.GetNumItems();
}

uint64_t TKAutomationSession::GetNumDroppedLogEntries() {
  const std::lock_guard<std::mutex> lock(pendingMutex_);
  return droppedEntries_;
}

uint64_t TKAutomationSession::NextPulseTime(uint64_t nowMicros, uint64_t previousResultMicros) {
  // While the cue daemon is away the entries wait without waking the loop.
  if (chain_.IsConnected() && GetNumPendingLogEntries() > 0) return 0;
  return TKGatewaySession::NextPulseTime(nowMicros, previousResultMicros);
}

void TKAutomationSession::OnPulse(uint64_t nowMicros, uint64_t scheduledMicros) {
  TKGatewaySession::OnPulse(nowMicros, scheduledMicros);
  if (!chain_.IsConnected()) return;
  uint32_t count = 0;
  uint64_t dropped = 0;
  {
    const std::lock_guard<std::mutex> lock(pendingMutex_);
    count = pending_.GetNumItems();
    dropped = droppedEntries_;
    droppedEntries_ = 0;
  }
  const String path(kShowLogPath);
  sending_ = true;
  // One entry at a time, never holding the queue's lock while sending: sending may log,
  // and logging takes the global lock that the callback holds while it waits for ours.
  for (uint32_t i = 0; i < count; ++i) {
    OrvLogEntry entry;
    {
      const std::lock_guard<std::mutex> lock(pendingMutex_);
      if (pending_.RemoveHeadItem(entry) != 0) break;
    }
    MessageRef archive = ObtainMessageFromPool(0);
    if (!archive || entry.SaveToMessage(*archive) != 0) continue;  // an entry that cannot be saved is dropped
    (void)chain_.SetNodeData(path, archive, kSetNodeDataFlagInsert, nullptr, nullptr);  // sent or lost with the link
  }
  sending_ = false;
  if (dropped > 0) {
    // Logged once the queue has been emptied, so the line is filed too (at the next pulse)
    // and pushes no waiting entry out.
    WriteLogLine(kLogWarning, "%llu log lines were dropped while cued was away.\n", (unsigned long long)dropped);
  }
}

}  // namespace msgkit
