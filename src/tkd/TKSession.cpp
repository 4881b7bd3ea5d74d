// TKSession.cpp — the console daemon's outgoing session: names itself with a node and reconnects every two seconds.
#include "tkd/TKSession.h"

#include "msgkit/util/Log.h"

namespace msgkit {

// Keeps an outgoing connection alive by turning each loss into a timed retry. A closed connection
// sets a due time, NextPulseTime offers it to the server's pulse scheduling, and OnPulse starts
// the attempt once it is reached. A completed connect only logs and re-arms the failure line.
TKSession::TKSession(const String& nodeName, const String& description)
    : nodeName_(nodeName), description_(description) {}

int32_t TKSession::OnAttachedToServer() {
  if (StorageReflectSession::OnAttachedToServer() != 0) return -1;
  return StoreDataNode(nodeName_, SharedEmptyMessage(), true, true, false, false, nullptr);
}

void TKSession::MessageReceivedFromSession(AbstractReflectSession& from, const MessageRef& msg, void* userData) {
  if (&from == this) StorageReflectSession::MessageReceivedFromSession(from, msg, userData);
}

void TKSession::ScheduleReconnect(uint64_t nowMicros) {
  reconnectTimeMicros_ = nowMicros + kReconnectDelayMicros;
  // The pulse time worked out earlier does not include the new due time, so it has to be asked for
  // again.
  MarkPulseTimeStale();
}

bool TKSession::OnConnectionClosed() {
  ScheduleReconnect(CurrentRunTimeMicros());
  // Only the log line depends on this flag; the retry above is scheduled on each loss.
  if (reportFailure_) {
    WriteLogLine(kLogError, "Connection to %s at %s failed, trying to reconnect...\n", PeerName(),
                 PeerHostName().Cstr());
    reportFailure_ = false;
  }
  return false;
}

void TKSession::OnAsyncConnectCompleted() {
  WriteLogLine(kLogInfo, "%s connected.\n", DescriptionText().Cstr());
  reportFailure_ = true;
}

uint64_t TKSession::NextPulseTime(uint64_t nowMicros, uint64_t previousResultMicros) {
  const uint64_t base = StorageReflectSession::NextPulseTime(nowMicros, previousResultMicros);
  // The earlier time wins, so the base session's own pulses are not delayed by a pending
  // reconnect.
  return base < reconnectTimeMicros_ ? base : reconnectTimeMicros_;
}

void TKSession::OnPulse(uint64_t nowMicros, uint64_t scheduledMicros) {
  StorageReflectSession::OnPulse(nowMicros, scheduledMicros);
  if (nowMicros < reconnectTimeMicros_) return;
  // Cleared before connecting, so a due time set during the attempt is not overwritten.
  reconnectTimeMicros_ = NeverTime;
  MarkPulseTimeStale();
  if (ConnectAgain() != 0) {
    WriteLogLine(kLogInfo, "%s: Couldn't reconnect!\n", DescriptionText().Cstr());
    // Reads the clock afresh, so the two seconds count from the failed attempt and not from the
    // start of the pulse.
    ScheduleReconnect(CurrentRunTimeMicros());
  }
}

}  // namespace msgkit
