// ClientAdmission.h — which peers the listening factories of this process admit.
#pragma once

#include "msgkit/message/Message.h"
#include "msgkit/util/RefCount.h"

#include <cstdint>

namespace msgkit {

/// The instance's allowed-client table, as seen by the server loop: answers whether a peer
/// address may connect. Installed once at start-up (before any server runs) and then only
/// read, from any server thread.
class AllowedClientTable : public RefCountable {
 public:
  /// `ip` is the peer's IPv4 address in host order, never 0.
  [[nodiscard]] virtual bool IsClientAllowed(uint32_t ip) const = 0;
};

using AllowedClientTableRef = Ref<AllowedClientTable>;

/// Installs the process-wide table (an empty reference removes it).
void SetAllowedClientTable(const AllowedClientTableRef& table);
[[nodiscard]] AllowedClientTableRef GetAllowedClientTable();

/// The explicit option that opens a process without a table to every peer; off by
/// default, when only loopback peers (127.0.0.0/8) are admitted.
void SetAdmitAllClientsWithoutTable(bool admitAll);
[[nodiscard]] bool GetAdmitAllClientsWithoutTable();

/// Reads the daemon option "public" from parsed arguments and sets the rule above to
/// match (on with the option, off without), logging when it is on. Listeners of these
/// daemons bind every interface either way; the option only opens admission. Returns
/// whether it is on.
bool ApplyPublicOption(const Message& args);

/// A daemon's command line parsed into a Message, with the standard arguments and the
/// "public" option above applied; a null reference (logged) when it cannot be parsed.
[[nodiscard]] MessageRef ParseDaemonArguments(int32_t argc, char** argv);

/// The process-wide rule: the table decides when one is installed; otherwise loopback
/// peers, or every peer when the option above is on. An unknown address (0) is refused.
[[nodiscard]] bool IsClientAdmitted(uint32_t ip);

}  // namespace msgkit
