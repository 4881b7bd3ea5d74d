// MixerClientSession.h — the server side of the mixer protocol for one client connection, and its factory.
#pragma once

#include "controlpoints/IControlPointAddressSet.h"
#include "controlpoints/IControlPointValueSet.h"
#include "controlpoints/IControlPointValueSubscriber.h"
#include "db/OrvLogEntry.h"
#include "msgkit/reflector/StorageReflectSession.h"
#include "msgkit/util/LogCallback.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/String.h"

#include <cstdint>
#include <thread>

namespace msgkit {

class MixerClientSession;
class MixerIOMessageGateway;
class MixerSession;

/// Handles "ovtM" (log recorder for a cue server) for a session with the localhost-only
/// flag: `recorderName` as LogRecorderNameFor made it, the request's host and port.
using LogRecorderRequestHandler = void (*)(MixerClientSession& session, const String& recorderName,
                                           const String& host, uint16_t port);

/// Serves one client of a mixer server: finds the server's mixer session when it attaches
/// and subscribes there on its client's behalf; runs "ovt1" .. "ovt3" from a queue in
/// slices of 10 ms per loop cycle (at least one per pulse), every other request at once;
/// sends value changes coalesced as one "ovr1" whenever its stream has drained, keyed
/// answers at once as "ovr2", and log lines at the level the client asked for as "ovr5".
/// Requests it does not execute itself go to the other sessions. Refuses to attach
/// without a mixer session. Hold it by an AbstractReflectSessionRef. Loop thread only.
class MixerClientSession : public StorageReflectSession, public IControlPointValueSubscriber {
 public:
  /// Budget of one slice of queued subscription requests.
  static constexpr uint64_t kRequestSliceMicros = 10'000;
  /// Attempts a refused request gets at the head of the queue before it is dropped.
  static constexpr uint32_t kMaxHeadAttempts = 3;
  /// Log lines kept for one pulse; older ones are dropped beyond this.
  static constexpr uint32_t kMaxQueuedLogLines = 1000;
  /// Forwarded log lines give way once this share of the output cap waits (1/4): they
  /// are dropped and counted, so forwarding never pushes the session past its cap.
  static constexpr uint64_t kLogOutputShareDivisor = 4;

  MixerClientSession(bool localhostOnly, int64_t serverId);
  ~MixerClientSession() override;

  [[nodiscard]] const char* TypeName() const override { return "MixerClientSession"; }

  // Session operations.
  [[nodiscard]] int32_t OnAttachedToServer() override;
  void AboutToDetachFromServer() override;
  void MessageReceivedFromSession(AbstractReflectSession& from, const MessageRef& msg, void* userData) override;
  /// Keeps the session until the next pulse has dropped its subscriptions: false.
  [[nodiscard]] bool OnConnectionClosed() override;
  /// A MixerIOMessageGateway for "ovr1" in "Enc0"; null (logged) when memory runs out.
  [[nodiscard]] AbstractMessageIOGateway* CreateDefaultGateway() override;
  /// False while many subscription requests wait: the client's burst stays in the socket.
  [[nodiscard]] bool WantsInput() const override;

  // Receiver operations.
  void MessageReceivedFromGateway(const MessageRef& msg, void* userData) override;
  /// All requests of one read pass form one batch of the mixer's gateway.
  void BeginReceiveBatch() override;
  void EndReceiveBatch() override;

  // Pulse operations.
  uint64_t NextPulseTime(uint64_t nowMicros, uint64_t previousResultMicros) override;
  void OnPulse(uint64_t nowMicros, uint64_t scheduledMicros) override;

  // Subscriber operations.
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  /// Keeps only the position while the value waits (see MixerIOMessageGateway).
  void ControlPointValueInBurst(const ValueBurst& burst, uint32_t position) override;
  /// Keeps the shared run while nothing else waits (see MixerIOMessageGateway).
  void ControlPointValuesInBurst(const ValueBurst& burst, const Ref<const BurstPositions>& positions) override;
  void KeyedValuesReceived(const String& key, const ControlPointAddressSetRef& addresses,
                           const ControlPointValueSetRef& values) override;

  /// A log line from the process's log: kept for the next pulse when its level is at or
  /// below the client's level. Lines from threads other than the loop's are dropped.
  void ReceiveLogLine(int64_t timeSeconds, int32_t level, const char* line);

  /// Runs queued subscription requests in one gateway batch: at least `minimumCount`,
  /// then more until `budgetMicros` after the start of the loop cycle.
  void ProcessQueuedRequests(uint32_t minimumCount, uint64_t budgetMicros);
  /// Executes one request; 0, or -1 when it is to stay queued.
  [[nodiscard]] int32_t DispatchRequest(const MessageRef& msg);

  /// The recorder name for a cue server at `host`:`port`: instance (port - 14002) / 100,
  /// limited to 0 .. 100; the host alone for 0, else the host, "x" and the instance.
  [[nodiscard]] static String LogRecorderNameFor(const String& host, int32_t port);
  void SetLogRecorderRequestHandler(LogRecorderRequestHandler handler) { recorderHandler_ = handler; }

  [[nodiscard]] bool IsLocalhostOnly() const { return localhostOnly_; }
  [[nodiscard]] bool AreRecallNoticesOn() const { return recallNotices_; }
  [[nodiscard]] int32_t GetLogLevel() const { return logLevel_; }
  [[nodiscard]] bool IsClosing() const { return closing_; }
  [[nodiscard]] uint32_t GetNumQueuedRequests() const { return requests_.GetNumItems(); }
  [[nodiscard]] uint32_t GetNumQueuedLogLines() const { return logLines_.GetNumItems(); }
  [[nodiscard]] const String& GetMixerSessionId() const { return mixerSessionId_; }
  /// The session's gateway as the coalescing kind, or null.
  [[nodiscard]] MixerIOMessageGateway* GetMixerIOGateway() const;

 private:
  /// The log sink registered while forwarding is on; it only passes lines to its session.
  class LogForwarder : public LogLineCallback {
   public:
    explicit LogForwarder(MixerClientSession* session) : session_(session) {}
    void ReceiveLogLine(int64_t timeSeconds, int32_t level, const char* line) override;
    void Detach() { session_ = nullptr; }

   private:
    MixerClientSession* session_;
  };

  void SetLogLevel(int32_t level);
  void QueueSubscriptionRequest(const MessageRef& msg);
  void HandleLogRecorderRequest(const Message& msg);
  void SetVirtualValues(const Message& msg);
  /// The set archived as value `index` of `field` ("a" / "v" when null) into `out`: 0, with
  /// `out` null when the request has no such set or it does not restore (the request is
  /// then ignored); -1 when it did not restore because it claims more items than any set
  /// may hold, which refuses the client (logged, connection dropped).
  [[nodiscard]] int32_t ReadRequestAddressSet(const Message& msg, uint32_t index, const char* field,
                                              ControlPointAddressSetRef& out);
  [[nodiscard]] int32_t ReadRequestValueSet(const Message& msg, uint32_t index, const char* field,
                                            ControlPointValueSetRef& out);
  /// Whether the archive in `field` claims a count over the item limits.
  [[nodiscard]] static bool HoldsOversizedSet(const Message& msg, uint32_t index, const char* field);
  [[nodiscard]] static bool ClaimsOversizedCount(uint32_t typeCode, const uint8_t* bytes, uint32_t numBytes,
                                                 uint32_t depth);
  void RefuseHostileRequest(const Message& msg, const char* field);
  void SendQueuedLogLines();
  [[nodiscard]] IControlPointValueUpdateGateway& Gateway() const;
  /// The mixer session found at attach, while it is still on the server; else null.
  [[nodiscard]] MixerSession* FindMixerSession() const;

  bool localhostOnly_;
  int64_t serverId_;
  bool recallNotices_ = false;
  Queue<OrvLogEntry> logLines_;
  int32_t logLevel_ = 0;
  Queue<MessageRef> requests_;
  uint32_t headAttempts_ = 0;
  bool closing_ = false;
  bool ended_ = false;
  uint64_t droppedLogLines_ = 0;  // since the last batch that went out
  String mixerSessionId_;
  Ref<LogForwarder> logForwarder_;
  std::thread::id loopThread_;
  LogRecorderRequestHandler recorderHandler_ = nullptr;
  /// The last gateway CreateDefaultGateway made; only compared, never used unless it is
  /// still the session's gateway (which keeps it alive).
  MixerIOMessageGateway* ownGateway_ = nullptr;
};

/// Makes a MixerClientSession for every accepted connection. With the localhost-only
/// flag (host daemon) it admits 127.0.0.1 only and ends the server a delay
/// (15 s by default) after the last client left, unless another attached meanwhile.
/// Loop thread only.
class MixerClientSessionFactory : public ReflectSessionFactory {
 public:
  static constexpr uint64_t kDefaultNoClientsDelayMicros = 15'000'000;

  MixerClientSessionFactory(bool localhostOnly, int64_t serverId);

  /// With the localhost-only flag only 127.0.0.1 (the real peer address, IPv4 host
  /// order); then, and otherwise, the process's admission rule.
  [[nodiscard]] bool IsClientAllowed(uint32_t ip) const override;
  /// A new session; null (logged) when memory runs out.
  [[nodiscard]] AbstractReflectSession* CreateSession(const String& clientAddressText) override;
  /// "mix1" (the last client left) and "mix2" (a client attached); others are ignored.
  void MessageReceivedFromSession(AbstractReflectSession& from, const MessageRef& msg, void* userData) override;
  uint64_t NextPulseTime(uint64_t nowMicros, uint64_t previousResultMicros) override;
  /// Ends the server loop.
  void OnPulse(uint64_t nowMicros, uint64_t scheduledMicros) override;

  void SetNoClientsDelay(uint64_t delayMicros) { noClientsDelayMicros_ = delayMicros; }
  [[nodiscard]] uint64_t GetNoClientsDelay() const { return noClientsDelayMicros_; }
  /// Handed to every session made from now on.
  void SetLogRecorderRequestHandler(LogRecorderRequestHandler handler) { recorderHandler_ = handler; }
  [[nodiscard]] bool IsLocalhostOnly() const { return localhostOnly_; }
  [[nodiscard]] bool HasNoClients() const { return noClients_; }
  [[nodiscard]] int64_t GetServerId() const { return serverId_; }

 private:
  bool localhostOnly_;
  bool noClients_ = false;
  int64_t serverId_;
  uint64_t noClientsDelayMicros_ = kDefaultNoClientsDelayMicros;
  LogRecorderRequestHandler recorderHandler_ = nullptr;
};

}  // namespace msgkit
