// RefusedPeerLog.h — log lines for refused peers, at most one per address per minute.
#pragma once

#include "msgkit/util/Hashtable.h"

#include <cstdint>

namespace msgkit {

/// Logs connection attempts that a listener refused because the peer is not an allowed
/// client: the first refusal of an address at once, later ones of the same address at
/// most once per interval, with the number refused since the last line. Remembers at most
/// `kMaxAddresses` addresses (older ones are forgotten first). Owned by its server; loop
/// thread only. Running out of memory only means an address is logged each time.
class RefusedPeerLog {
 public:
  static constexpr uint64_t kIntervalMicros = 60'000'000;
  static constexpr uint32_t kMaxAddresses = 1024;

  /// Notes a refusal of `ip` (host order) on `port`; true when a line was written.
  bool NoteRefused(uint32_t ip, uint16_t port, uint64_t nowMicros);

 private:
  struct Entry {
    uint64_t lastLineMicros = 0;
    uint32_t unlogged = 0;
  };
  void ForgetOldest(uint64_t nowMicros);

  Hashtable<uint32_t, Entry> entries_;
};

}  // namespace msgkit
