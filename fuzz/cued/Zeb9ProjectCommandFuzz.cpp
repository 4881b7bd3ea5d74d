// Zeb9ProjectCommandFuzz.cpp — outside configurations, subcue data and commands through the frame session's upgrade, recall and command paths.
#include "automation/CompleteControlPointValueUpdateGateway.h"
#include "automation/INetworkTransmitter.h"
#include "cued/CountingFrameSession.h"
#include "cued/Zeb9CueProjectSession.h"
#include "msgkit/message/Message.h"
#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/util/TypeCodes.h"
#include "support/FuzzSetup.h"

#include <cstdint>
#include <cstdlib>

namespace {

using namespace msgkit;

// First byte of an input: what the rest (a flattened Message) stands for.
enum class Mode : uint8_t {
  kLegacyConfig = 0,  // the configuration of a format-2 project being loaded
  kSubcueData = 1,    // the data of a recalled subcue ('CdIq')
  kCommand = 2,       // a command of the frame session; the Message's what-code is kept
};
// The second input byte picks an entry modulo the table's length, so 10 picks index 2, "Cueh".
// "CdIq" is listed although kSubcueData also sends it: there the request is well formed and names
// subcue 7, here its fields are whatever the input holds.
constexpr uint32_t kCommands[] = {MakeTypeCode("Cueb"), MakeTypeCode("Cuef"), MakeTypeCode("Cueh"),
                                  MakeTypeCode("Cuei"), MakeTypeCode("CdIq"), MakeTypeCode("CdIr"),
                                  MakeTypeCode("CueN"), MakeTypeCode("Cuec")};

// Returns 0 for every Message and passes nothing on, so the update chain gets a transmitter that
// never reports an error.
class AcceptingTransmitter : public INetworkTransmitter {
 public:
  int32_t SendMessageToConnection(const MessageRef&, int32_t) override { return 0; }
};


// One instance serves every input of the process, so what one input leaves in the session is still
// there for the next. The chain is handed the address of wire, and the session is built on the two
// preserved Messages, so they all live in one object that is never deleted.
struct Project {
  Message preservedProject;
  Message preservedLog;
  ReflectServer server;
  Ref<CountingFrameSession> session;
  AcceptingTransmitter wire;
  CompleteControlPointValueUpdateGateway chain{nullptr, &wire, 0, 100};
};
Project* project = nullptr;  // reachable to the end: no leak

// Puts a Message into the session's database as a node. The result is dropped on purpose: a
// refused node is simply absent, and the input carries on without it.
void Store(const char* path, const MessageRef& payload) {
  (void)project->session->StoreDataNode(String(path), payload, true, true, false, false, nullptr);
}

}  // namespace

// The session gets its gateway before it joins the server, and the chain is told of its connection
// last, once both ends exist. A server that refuses the session aborts the run, since no input
// could then test anything.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  msgkit_fuzz::StartFuzzProcess();
  project = new Project;
  project->server.SetDoLogging(false);
  project->session = Ref<CountingFrameSession>(new CountingFrameSession(String(), 1, 0, project->preservedProject,
                                                                    project->preservedLog, "default", 0xFFFFFFF7u));
  project->session->IControlPointValueSubscriber::SetGateway(&project->chain);
  if (project->server.AddSessionWithSocket(AbstractReflectSessionRef(project->session.GetItem()), -1) != 0) abort();
  project->chain.NetworkConnected(0);
  return 0;
}

// Byte 0 modulo 3 picks the mode (5 gives 2, kCommand) and byte 1 picks the command. Byte 1 is
// skipped in the other modes too, so the flattened Message starts at offset 2 in all of them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1u << 16)) return 0;
  project->session->OnPulse(0, 0);
  // Nodes stored by the previous input must go before this one runs, otherwise a result would
  // depend on the order of inputs and a single saved input might not reproduce it.
  project->session->ClearProjectDatabase();
  MessageRef input = ObtainMessageFromPool(0);
  if (!input || input->Unflatten(data + 2, static_cast<uint32_t>(size - 2)) != 0) return 0;
  switch (static_cast<Mode>(data[0] % 3)) {
    case Mode::kLegacyConfig: {
      // The outside configuration goes into the database first, so that saving wraps it in an
      // otherwise regular project. Overwriting "proj_format" with 2 then makes the load below
      // treat that project as the old format.
      Store("svproj/default/config", input);
      Message saved;
      if (project->session->SaveProjectToMessage(saved, false) != 0 ||
          saved.OverwriteInt32(true, "proj_format", 0, 2) != 0) {
        return 0;
      }
      (void)project->session->LoadProjectFromMessage(String("fuzz"), saved, true);
      return 0;
    }
    case Mode::kSubcueData: {
      // The subcue's own node is stored before its "scd" child. The 7 in both paths must match the
      // id put into "subcueids" below, or the recall would not find the input's data.
      Store("svproj/default/subcues/7", ObtainMessageFromPool(0));
      Store("svproj/default/subcues/7/scd", input);
      MessageRef recall = ObtainMessageFromPool(MakeTypeCode("CdIq"));
      if (!recall || recall->AppendInt32("subcueids", 7) != 0) return 0;
      project->session->MessageReceivedFromSession(*project->session, recall, nullptr);
      return 0;
    }
    case Mode::kCommand:
      // This replaces whatever what-code the bytes carried, so each input in this mode reaches a
      // command from the table instead of depending on a lucky four-byte value.
      input->what = kCommands[data[1] % (sizeof(kCommands) / sizeof(kCommands[0]))];
      project->session->MessageReceivedFromSession(*project->session, input, nullptr);
      return 0;
  }
  return 0;
}
