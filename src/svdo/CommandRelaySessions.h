// CommandRelaySessions.h — svdo's sessions: one holds the command and hands its payload to a relay that writes it to the daemon.
#pragma once

#include "msgkit/message/Message.h"
#include "msgkit/reflector/AbstractReflectSession.h"
#include "msgkit/reflector/ReflectSessionFactory.h"
#include "svdo/CommandOutcome.h"

#include <cstdint>

namespace msgkit {

/// The outgoing connection to one daemon address and port. Writes the Message handed to
/// it in the standard framing, between the questions that tell its outcome
/// (`CommandOutcome`), and ends the server once everything is written and answered, or
/// `kSvdoOutcomeWaitMicros` after the writing when an answer is still missing; a failed
/// connect or a closed connection ends it too. A command that must be checked first is
/// held until the daemon answered the check, and not sent at all when it fails.
class ServerRelaySession : public AbstractReflectSession {
 public:
  [[nodiscard]] const char* TypeName() const override { return "ServerRelaySession"; }
  void MessageReceivedFromSession(AbstractReflectSession& from, const MessageRef& msg, void* userData) override;
  [[nodiscard]] int32_t WriteToGateway(uint32_t maxBytes) override;
  [[nodiscard]] bool OnConnectionClosed() override;
  /// Answers from the daemon go to the outcome; the last awaited one ends the server.
  void MessageReceivedFromGateway(const MessageRef& msg, void* userData) override;
  uint64_t NextPulseTime(uint64_t nowMicros, uint64_t previousResultMicros) override;
  void OnPulse(uint64_t nowMicros, uint64_t scheduledMicros) override;
  /// True once every queued byte went to the connection.
  [[nodiscard]] bool HasDelivered() const { return delivered_; }
  /// 0 when the command was written and the daemon told that it took effect; else -1,
  /// logged (here, or where the connection failed).
  [[nodiscard]] int32_t Verdict();

 private:
  /// Sends the held command and the questions after it, or ends the server without it
  /// when the check failed.
  void GoOnAfterCheck();

  CommandOutcome outcome_;
  MessageRef held_;  // the command, while it waits for its check
  bool sent_ = false;  // the command itself is queued
  bool wroteAny_ = false;
  bool outcomeReady_ = false;
  bool delivered_ = false;
  bool closedReported_ = false;
  bool closedEarly_ = false;
  bool unjudged_ = false;
  uint64_t answerDeadlineMicros_ = 0;
};
using ServerRelaySessionRef = Ref<ServerRelaySession>;

/// Holds one command Message (int32 "ip", int16 "port", Message "payload") and, on
/// joining the server, relays it: to the relay session already connected to that
/// address and port, or to a new one. Then it ends itself; when nothing could be relayed
/// it ends the server, so the tool never waits for nothing.
class AcceptCommandSession : public AbstractReflectSession {
 public:
  AcceptCommandSession() = default;
  explicit AcceptCommandSession(const MessageRef& command) : command_(command) {}

  [[nodiscard]] const char* TypeName() const override { return "AcceptCommandSession"; }
  [[nodiscard]] int32_t OnAttachedToServer() override;
  void MessageReceivedFromGateway(const MessageRef& msg, void* userData) override;
  /// 0 when the payload was handed to a relay session, else -1.
  [[nodiscard]] int32_t RelayCommand(const MessageRef& command);
  /// The relay session that took the payload (empty before, or when none did).
  [[nodiscard]] const ServerRelaySessionRef& GetRelay() const { return relay_; }

 private:
  MessageRef command_;
  ServerRelaySessionRef relay_;
};
using AcceptCommandSessionRef = Ref<AcceptCommandSession>;

/// Makes an `AcceptCommandSession` without a command per connection. svdo builds one
/// but installs it on no port (it opens no listening socket); a server that did would
/// relay every command Message its clients send. Null (logged) when memory runs out.
class AcceptCommandSessionFactory : public ReflectSessionFactory {
 public:
  [[nodiscard]] AbstractReflectSession* CreateSession(const String& clientAddressText) override;
};

}  // namespace msgkit
