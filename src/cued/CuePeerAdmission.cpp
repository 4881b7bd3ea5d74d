// CuePeerAdmission.cpp — which peers the cue server's ports and datagram services admit.
#include "cued/CuePeerAdmission.h"

#include "msgkit/reflector/ClientAdmission.h"
#include "zebcpxd/SharedAllowedClientTable.h"

namespace msgkit {

bool IsCuePeerAllowed(const String& sharedMemoryKey, uint32_t ip) {
  if (ip == 0) return false;
  const bool withoutTable = IsClientAdmitted(ip);
  if (sharedMemoryKey.Length() == 0) return withoutTable;
  // Grant list; no table falls back to the process's rule, never to "everyone".
  return IsConnectionAllowed(AllowedClientsAreaName(sharedMemoryKey).Cstr(), ip, true, withoutTable);
}

}  // namespace msgkit
