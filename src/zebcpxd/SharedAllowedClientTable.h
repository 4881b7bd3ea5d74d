// SharedAllowedClientTable.h — the instance's allowed-client table in shared memory, and telling daemons it changed.
#pragma once

#include "msgkit/message/Message.h"
#include "msgkit/reflector/ClientAdmission.h"
#include "msgkit/reflector/ServerComponent.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

/// The area "<key>_allowedips": n IPv4 addresses of 4 bytes each (first octet most
/// significant, stored little-endian), no header. No area means no restriction.
[[nodiscard]] String AllowedClientsAreaName(const String& key);

/// Does the table `tableName` let `address` (IPv4, host order) connect? An entry equal to
/// the address matches; the entry 127.0.0.1 also matches every address of this machine
/// (its interfaces and the whole 127/8 net); an entry 0 matches nothing. A match gives
/// `grantList`, no match its opposite; an area shorter than one entry matches nothing.
/// An address of 0, or no table at all, gives `valueWithoutTable`. A table that exists
/// but cannot be read refuses (fails closed), whatever `valueWithoutTable` says.
[[nodiscard]] bool IsConnectionAllowed(const char* tableName, uint32_t address, bool grantList,
                                       bool valueWithoutTable);

/// The process-wide admission rule of a daemon: the shared table of its instance, read
/// afresh for every connection and datagram, so "setallowedclients" takes effect at once.
/// Without the table the process's own rule holds (loopback peers only, unless the
/// process was opened to all). Installed by the launcher with `SetAllowedClientTable`.
class SharedAllowedClientTable : public AllowedClientTable {
 public:
  explicit SharedAllowedClientTable(const String& tableName) : tableName_(tableName) {}
  [[nodiscard]] bool IsClientAllowed(uint32_t ip) const override;
  [[nodiscard]] const String& GetTableName() const { return tableName_; }

 private:
  String tableName_;
};

/// Ends every session among `sessions` that was accepted on a port and whose peer the
/// table of `key` no longer allows (grant list; without a table, the rule of a new
/// connection: loopback peers only unless the process is opened to all). A peer whose
/// address cannot be read is ended too; outgoing sessions stay. Nothing without a key.
/// The number of sessions ended.
uint32_t EndSessionsNoLongerAllowed(const String& key, SessionTable::Iterator sessions);

/// Sends `message` to 127.0.0.1:`port` in one standard ("Enc0") frame and closes the
/// connection; the connect is given up after 0.5 s. -1 (nothing logged) when nobody
/// listens or the frame could not be written.
[[nodiscard]] int32_t SendMessageToLocalPort(uint16_t port, const MessageRef& message);

/// Tells the running daemons of instance `instance` (limited to 100 for the ports) to
/// re-read the table: an empty 'Cueq' Message to the cue daemon (14002 + 100n), an empty
/// 'ovtT' Message to the mixer daemon (14001 + 100n), and link command 20 to the frame
/// link daemon (the bytes F0 1F 7E 30 7F 14 20 F7 on 2980 + 100n). Daemons that are not
/// running are skipped.
void NotifyAllowedClientsChanged(uint32_t instance);

/// The "listallowedclients" command: logs what the table of `key` allows.
void ListAllowedClients(const String& key);
/// The "setallowedclients" command: replaces the table of `key` by the dotted IPv4
/// options of `options` (argument order, each once, 127.0.0.1 added at the end) or,
/// without any, deletes it; then notifies instance `instance`. 0, or -1 (logged) when
/// the table could not be written.
[[nodiscard]] int32_t SetAllowedClients(const String& key, const Message& options, uint32_t instance);

}  // namespace msgkit
