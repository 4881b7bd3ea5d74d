// ReflectSessionFactory.h — base of the components that own a listening port and make sessions.
#pragma once

#include "msgkit/reflector/ServerComponent.h"

#include <cstdint>

namespace msgkit {

class String;

/// Owns one listening port of its server and makes a session for every connection
/// accepted there. Subclasses implement `CreateSession`; a null result refuses the
/// connection. Before that, `IsClientAllowed` screens the peer (by default through the
/// process's allowed-client rule). Loop thread only.
class ReflectSessionFactory : public ServerComponent {
 public:
  ReflectSessionFactory() = default;

  /// A new session for a connection from `clientAddressText` (dotted IPv4), or null to
  /// refuse it. The server takes the result into a counting reference at once.
  [[nodiscard]] virtual AbstractReflectSession* CreateSession(const String& clientAddressText) = 0;

  /// May a peer at `ip` (IPv4, host order, never 0) connect at all? Default: the process's
  /// rule (`IsClientAdmitted`): the allowed-client table when one is installed, otherwise
  /// loopback peers only unless the process was opened to all.
  [[nodiscard]] virtual bool IsClientAllowed(uint32_t ip) const;

  /// The port it accepts on (0 while not installed) and its listening socket (-1).
  [[nodiscard]] uint16_t GetPort() const { return port_; }
  [[nodiscard]] int32_t GetAcceptSocket() const { return acceptSocket_; }

  /// Passes `msg` to every session of the server (`MessageReceivedFromFactory`).
  void SendToAllSessions(const MessageRef& msg, void* userData);
  /// Passes `msg` to every factory of the server, this one only with `includeSelf`.
  void SendToAllFactories(const MessageRef& msg, void* userData, bool includeSelf);

 private:
  friend class ReflectServer;
  uint16_t port_ = 0;
  int32_t acceptSocket_ = -1;
  bool acceptRegistered_ = false;  // its listening socket is in the server's event set
  bool acceptReady_ = false;       // this pass's wait found connections waiting
};

}  // namespace msgkit
