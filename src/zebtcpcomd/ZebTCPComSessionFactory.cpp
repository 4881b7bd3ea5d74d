// ZebTCPComSessionFactory.cpp — makes a frame link client session for every TCP connection the hub accepts.
#include "zebtcpcomd/ZebTCPComSessionFactory.h"

#include "msgkit/reflector/ClientAdmission.h"
#include "msgkit/reflector/ExecutionCheckpoint.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/OutOfMemory.h"
#include "zebcpxd/SharedAllowedClientTable.h"
#include "zebtcpcomd/ZebTCPComSession.h"

namespace msgkit {

namespace {
// Ordinary clients: what they send goes out with tag 2 (towards the frame), they hear tag 3.
constexpr int32_t kClientInTag = 3;
constexpr int32_t kClientOutTag = 2;
}  // namespace

ZebTCPComSessionFactory::ZebTCPComSessionFactory(const String& sharedMemoryName) {
  if (sharedMemoryName.Length() > 0) allowedClientsArea_ = AllowedClientsAreaName(sharedMemoryName);
}

AbstractReflectSession* ZebTCPComSessionFactory::CreateSession(const String&) {
  MSGKIT_EXECUTION_CHECKPOINT();
  ZebTCPComSession* session = NewObject<ZebTCPComSession>(kClientInTag, kClientOutTag);
  if (session == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  return session;
}

bool ZebTCPComSessionFactory::IsClientAllowed(uint32_t ip) const {
  if (allowedClientsArea_.Length() == 0) return IsClientAdmitted(ip);
  // Grant list; no table yet falls back to the process's rule, never to "everyone".
  return IsConnectionAllowed(allowedClientsArea_.Cstr(), ip, true, IsClientAdmitted(ip));
}

}  // namespace msgkit
