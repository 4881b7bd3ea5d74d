// CueClientCommandFuzz.cpp — feeds outside bytes as one client Message through the cue server's client session into its project session.
#include "support/FuzzSetup.h"
#include "controlpoints/AddressProtocolTranslator.h"
#include "controlpoints/FrameAddressProtocolTranslator.h"
#include "cued/CueClientSession.h"
#include "cued/CueProjectSession.h"
#include "cued/CueServer.h"

#include <cstddef>
#include <cstdint>

namespace {

using namespace msgkit;

const Zeb9AddressProtocolTranslator translator;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  msgkit_fuzz::StartFuzzProcess();
  SetAddressProtocolTranslator(&translator);
  return 0;
}

// The whole input is one flattened Message, as a client's stream would deliver it; a
// second copy follows, so commands that depend on the one before ('CueC' then 'CueE',
// a login after a policy was stored) meet each other.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 16) return 0;
  MessageRef first = ObtainMessageFromPool(0);
  if (!first || first->Unflatten(data, static_cast<uint32_t>(size)) != 0) return 0;
  MessageRef second = ObtainMessageCopyFromPool(*first);
  if (!second) return 0;

  Message project;
  Message log;
  CueServer server;
  server.SetDoLogging(false);
  CueProjectSessionRef projectSession(new CueProjectSession(String(), 1, 0, project, log, "default", 0xFFFFFFF7u));
  Ref<CueClientSession> client(new CueClientSession(String(), String()));
  if (server.AddSessionWithSocket(AbstractReflectSessionRef(projectSession.GetItem()), -1) == 0 &&
      server.AddSessionWithSocket(AbstractReflectSessionRef(client.GetItem()), -1) == 0) {
    client->MessageReceivedFromGateway(first, nullptr);
    client->MessageReceivedFromGateway(second, nullptr);
    // Whatever the commands did, the client's policy check must still answer.
    (void)client->IsActionPermitted(25);
  }
  server.Cleanup();
  return 0;
}
