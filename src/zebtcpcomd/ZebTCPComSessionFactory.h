// ZebTCPComSessionFactory.h — makes a frame link client session for every TCP connection the hub accepts.
#pragma once

#include "msgkit/reflector/ReflectSessionFactory.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

/// The accept factory of `zebtcpcomd`: every admitted connection becomes an ordinary
/// client session (route tags in 3 / out 2, type "Deaf" until it declares one). With an
/// instance key, a peer is admitted by the instance's allowed-client table
/// ("<key>_allowedips", read afresh for every connection); while that table does not
/// exist, or without a key, the process's own rule holds (loopback peers only unless
/// opened). Loop thread only.
class ZebTCPComSessionFactory : public ReflectSessionFactory {
 public:
  explicit ZebTCPComSessionFactory(const String& sharedMemoryName);

  /// A new client session; null (logged) when memory runs out, which refuses the peer.
  [[nodiscard]] AbstractReflectSession* CreateSession(const String& clientAddressText) override;
  [[nodiscard]] bool IsClientAllowed(uint32_t ip) const override;

 private:
  String allowedClientsArea_;  // empty without an instance key
};

}  // namespace msgkit
