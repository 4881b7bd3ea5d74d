// HostNameLookupSession.h — host names given by clients, resolved on a worker thread and answered on the loop.
#pragma once

#include "msgkit/message/Message.h"
#include "msgkit/reflector/AbstractReflectSession.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/String.h"

#include <cstdint>
#include <memory>

namespace msgkit {

class HostNameLookupWorker;

/// Resolves a host name to an IPv4 address (host order), blocking; 0 when it does not
/// resolve. Runs on the lookup worker thread, never on a server loop.
using HostNameLookupFunction = uint32_t (*)(const char* hostName);

/// The function that lookup sessions made from now on use; null restores the default
/// (the system resolver). Process-wide; tests install a resolver they control.
void SetHostNameLookupFunction(HostNameLookupFunction lookup);

/// Looks up host names that clients hand the server (a log server's name, for example)
/// on a worker thread of its own, so that one slow name server never stalls the loop: the
/// worker's answer comes back as a wake byte on a socket this session reads, and the
/// caller's handler then runs on the loop thread. At most `kMaxPendingLookups` wait;
/// further ones are refused (logged). One per server (FindOrAdd); loop thread only. On
/// leaving the server it drops the lookups not yet started and waits for the one running.
class HostNameLookupSession final : public AbstractReflectSession {
 public:
  /// Runs on the loop with the request given to StartLookup and the address found (0:
  /// the name did not resolve). The session may be used to reach the server.
  using AnswerHandler = void (*)(HostNameLookupSession& lookups, const Message& request, uint32_t address);

  static constexpr uint32_t kMaxPendingLookups = 16;
  /// Longest name looked up (a DNS name has at most 253 characters).
  static constexpr uint32_t kMaxHostNameChars = 253;

  explicit HostNameLookupSession(HostNameLookupFunction lookup);
  ~HostNameLookupSession() override;

  /// The lookup session of `component`'s server, added (and its worker started) when
  /// there is none yet; null (logged) when it cannot be made or added.
  [[nodiscard]] static HostNameLookupSession* FindOrAdd(ServerComponent& component);

  [[nodiscard]] const char* TypeName() const override { return "HostNameLookupSession"; }
  [[nodiscard]] int32_t OnAttachedToServer() override;
  void AboutToDetachFromServer() override;
  /// A gateway that turns the worker's wake bytes into one delivery; null (logged) when
  /// memory runs out.
  [[nodiscard]] AbstractMessageIOGateway* CreateDefaultGateway() override;
  /// The worker answered: runs the handlers of every finished lookup.
  void MessageReceivedFromGateway(const MessageRef& msg, void* userData) override;
  /// Other sessions' traffic is none of its business.
  void MessageReceivedFromSession(AbstractReflectSession&, const MessageRef&, void*) override {}
  /// Its wake socket never closes while it lives; should it, the lookups end with it.
  [[nodiscard]] bool OnConnectionClosed() override { return true; }

  /// Resolves the string "host" of `request` off the loop and calls `handler` with the
  /// request and the address on the loop. 0, or -1 (logged; the handler is never called)
  /// without a host, for a name that is too long, with too many lookups waiting, or when
  /// the worker cannot take it.
  [[nodiscard]] int32_t StartLookup(const MessageRef& request, AnswerHandler handler);
  [[nodiscard]] uint32_t GetNumPendingLookups() const { return pending_.GetNumItems(); }

 private:
  struct Pending {
    MessageRef request;
    AnswerHandler handler = nullptr;
  };

  /// Makes the worker's wake socket; -1 (logged) when it cannot.
  [[nodiscard]] int32_t TakeWakeSocket();

  std::unique_ptr<HostNameLookupWorker> worker_;
  Hashtable<uint32_t, Pending> pending_;
  uint32_t nextLookupId_ = 1;
};

}  // namespace msgkit
