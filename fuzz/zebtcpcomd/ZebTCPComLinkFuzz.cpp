// ZebTCPComLinkFuzz.cpp — a frame link client's byte stream into a hub with an upstream and typed clients.
#include "support/FuzzSetup.h"
#include "msgkit/reflector/ClientAdmission.h"
#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/AllocationFailure.h"
#include "zebtcpcomd/ZebTCPComSession.h"
#include "zebtcpcomd/ZebTCPComSettings.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace {

using msgkit::ZebTCPComSession;
using msgkit::ZebTCPComSessionRef;

// No peer is admitted, so link command 1 never reaches out to the machine's ports.
class RefuseAll : public msgkit::AllowedClientTable {
 public:
  bool IsClientAllowed(uint32_t) const override { return false; }
};

// Stays below a socket pair's buffer, so one write takes the whole input.
constexpr size_t kMaxInputBytes = 32 * 1024;

struct Link {
  ZebTCPComSessionRef session;
  int peer = -1;
};

bool AddSession(msgkit::ReflectServer& server, const ZebTCPComSessionRef& session, std::vector<Link>& links) {
  int fds[2] = {-1, -1};
  if (!session || socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return false;
  if (server.AddSessionWithSocket(session, fds[0]) != 0) {
    close(fds[1]);
    return false;
  }
  links.push_back({session, fds[1]});
  return true;
}

void Pump(std::vector<Link>& links) {
  for (int round = 0; round < 16; ++round) {
    bool moved = false;
    for (Link& link : links) {
      if (!link.session->IsAttachedToServer() || !link.session->GetGateway()) continue;
      // As the server does before each call, so a time-sliced gateway gets its full slice.
      link.session->GetGateway()->SetCycleStartTime(msgkit::CurrentRunTimeMicros());
      if (link.session->ReadFromGateway(*link.session, 0xFFFFFFFF) > 0) moved = true;
      if (link.session->WriteToGateway(0xFFFFFFFF) > 0 || link.session->HasPendingOutput()) moved = true;
    }
    for (Link& link : links) {
      uint8_t sink[4096];
      while (recv(link.peer, sink, sizeof(sink), MSG_DONTWAIT) > 0) {
      }
    }
    if (!moved) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  msgkit_fuzz::StartFuzzProcess();
  msgkit::SetAllowedClientTable(msgkit::AllowedClientTableRef(msgkit::NewObject<RefuseAll>()));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInputBytes) return 0;
  msgkit::ResetZebTCPComSettings();
  msgkit::ReflectServer server;
  server.SetDoLogging(false);
  std::vector<Link> links;
  ZebTCPComSessionRef upstream(
      msgkit::NewObject<ZebTCPComSession>(msgkit::kRouteTagTowardUpstream, msgkit::kRouteTagTowardClients));
  if (upstream) {
    upstream->SetClientType(msgkit::kClientTypeUpstream, 0, 0);
    upstream->SetUpstream(true);
    (void)AddSession(server, upstream, links);
  }
  // Clients of the types with their own rules, declared directly.
  const uint8_t types[][3] = {{1, 0, 0}, {2, 0, 0}, {8, 0, 0}, {9, 0, 0}, {10, 3, 0}, {11, 3, 0}, {12, 0, 0}, {13, 56, 0}};
  for (const auto& type : types) {
    ZebTCPComSessionRef client(
        msgkit::NewObject<ZebTCPComSession>(msgkit::kRouteTagTowardClients, msgkit::kRouteTagTowardUpstream));
    if (!client || !AddSession(server, client, links)) continue;
    client->SetClientType(type[0], type[1], type[2]);
  }
  ZebTCPComSessionRef fuzzed(
      msgkit::NewObject<ZebTCPComSession>(msgkit::kRouteTagTowardClients, msgkit::kRouteTagTowardUpstream));
  if (fuzzed && AddSession(server, fuzzed, links) && size > 0) {
    (void)send(links.back().peer, data, size, MSG_NOSIGNAL);
    Pump(links);
  }
  server.Cleanup();
  for (Link& link : links) close(link.peer);
  msgkit::ResetZebTCPComSettings();
  return 0;
}
