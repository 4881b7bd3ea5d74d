// TKSession.h — the console daemon's outgoing session: names itself with a node and reconnects every two seconds.
#pragma once

#include "msgkit/reflector/StorageReflectSession.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

/// An outgoing connection of the console daemon that never gives up: it publishes an
/// empty node named by its role below its session node (so others find it by
/// "*/*/<name>"), and when its peer is missing or goes away it stays in the server and
/// connects again every 2 s, logging the failure once per outage. Counted, held by its
/// server; loop thread only. Subclasses name their peer for the failure line.
class TKSession : public StorageReflectSession {
 public:
  static constexpr uint64_t kReconnectDelayMicros = 2000000;

  TKSession(const String& nodeName, const String& description);

  /// The storage session's attach, then the empty node; -1 when either fails.
  [[nodiscard]] int32_t OnAttachedToServer() override;
  /// Messages of other sessions are not for this peer: ignored (this session's own
  /// database results still take the storage session's path).
  void MessageReceivedFromSession(AbstractReflectSession& from, const MessageRef& msg, void* userData) override;
  /// Schedules a reconnect in 2 s and keeps the session; logs the first failure of an outage.
  [[nodiscard]] bool OnConnectionClosed() override;
  /// Logs "<description> connected." and re-arms the failure line.
  void OnAsyncConnectCompleted() override;
  [[nodiscard]] uint64_t NextPulseTime(uint64_t nowMicros, uint64_t previousResultMicros) override;
  /// Starts the due reconnect; one that cannot even start is tried again 2 s later.
  void OnPulse(uint64_t nowMicros, uint64_t scheduledMicros) override;

  /// The peer daemon's name, for the failure line.
  [[nodiscard]] virtual const char* PeerName() const = 0;

  [[nodiscard]] const String& GetNodeName() const { return nodeName_; }
  [[nodiscard]] const String& GetDescription() const { return description_; }
  /// Run-time µs of the next connect attempt; `NeverTime` while none is due.
  [[nodiscard]] uint64_t GetReconnectTime() const { return reconnectTimeMicros_; }

 private:
  void ScheduleReconnect(uint64_t nowMicros);

  String nodeName_;
  String description_;
  uint64_t reconnectTimeMicros_ = NeverTime;
  bool reportFailure_ = true;
};

}  // namespace msgkit
