// CueProjectFileFuzz.cpp — outside project files through the cue server's start-up load, a client's load and a merge.
#include "automation/CompleteControlPointValueUpdateGateway.h"
#include "automation/INetworkTransmitter.h"
#include "cued/CountingFrameSession.h"
#include "cued/CueProjectFile.h"
#include "msgkit/message/Message.h"
#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/util/TypeCodes.h"
#include "support/FuzzSetup.h"

#include <cstdint>
#include <cstdlib>

namespace {

using namespace msgkit;

// First byte of an input: what the project of the file (the rest, a flattened 'qprj'
// Message) goes through.
enum class Mode : uint8_t {
  kKeptProject = 0,  // the project kept on disk, loaded at start
  kClientLoad = 1,   // a client's 'CueJ', the project in place of the current one
  kMerge = 2,        // a client's 'Cuee', merged into the current project
};

class AcceptingTransmitter : public INetworkTransmitter {
 public:
  int32_t SendMessageToConnection(const MessageRef&, int32_t) override { return 0; }
};

struct Server {
  Message preservedProject;
  Message preservedLog;
  ReflectServer server;
  Ref<CountingFrameSession> session;
  AcceptingTransmitter wire;
  CompleteControlPointValueUpdateGateway chain{nullptr, &wire, 0, 100};
  Message defaultProject;  // the project each input starts from
};
Server* fixture = nullptr;  // reachable to the end: no leak

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  msgkit_fuzz::StartFuzzProcess();
  fixture = new Server;
  fixture->server.SetDoLogging(false);
  fixture->session = Ref<CountingFrameSession>(new CountingFrameSession(String(), 1, 0, fixture->preservedProject,
                                                                    fixture->preservedLog, "default", 0xFFFFFFF7u));
  fixture->session->IControlPointValueSubscriber::SetGateway(&fixture->chain);
  if (fixture->server.AddSessionWithSocket(AbstractReflectSessionRef(fixture->session.GetItem()), -1) != 0) abort();
  fixture->chain.NetworkConnected(0);
  if (fixture->session->SaveProjectToMessage(fixture->defaultProject, true) != 0) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  CountingFrameSession& session = *fixture->session;
  session.OnPulse(0, 0);
  if (session.LoadProjectFromMessage(String(), fixture->defaultProject, true) != 0) return 0;
  MessageRef file = ObtainMessageFromPool(0);
  if (!file || file->Unflatten(data + 1, static_cast<uint32_t>(size - 1)) != 0) return 0;
  const MessageRef project = ProjectFromFileMessage(*file);
  if (!project) return 0;
  switch (static_cast<Mode>(data[0] % 3)) {
    case Mode::kKeptProject:
      (void)session.LoadProjectFromMessage(String(), *project, true);
      break;
    case Mode::kClientLoad:
      project->what = MakeTypeCode("CueJ");
      session.MessageReceivedFromSession(session, project, nullptr);
      break;
    case Mode::kMerge:
      project->what = MakeTypeCode("Cuee");
      session.MessageReceivedFromSession(session, project, nullptr);
      break;
  }
  // What was loaded is saved again, as the next write of the kept project would.
  Message saved;
  (void)session.SaveProjectToMessage(saved, true);
  return 0;
}
