// CueCaptureCommandFuzz.cpp — outside capture, programming and subcue commands, and mixer answer keys, through the cue project session.
#include "automation/CompleteControlPointValueUpdateGateway.h"
#include "automation/INetworkTransmitter.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "cued/CueProjectSession.h"
#include "db/MixerParameterSubcueData.h"
#include "msgkit/message/Message.h"
#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/util/TypeCodes.h"
#include "support/FuzzSetup.h"

#include <cstdint>
#include <cstdlib>

namespace {

using namespace msgkit;

// The commands an input may stand for; its first byte picks one, or the answer path.
constexpr uint32_t kCommands[] = {
    MakeTypeCode("CueL"), MakeTypeCode("CueT"), MakeTypeCode("CueU"), MakeTypeCode("CueX"), MakeTypeCode("CueY"),
    MakeTypeCode("CueZ"), MakeTypeCode("Cuen"), MakeTypeCode("Cueo"), MakeTypeCode("Cuep"),
};
constexpr uint8_t kAnswerMode = 0xFF;

/// Takes every request: the fuzzer plays the mixer.
class AcceptingTransmitter : public INetworkTransmitter {
 public:
  int32_t SendMessageToConnection(const MessageRef&, int32_t) override { return 0; }
};

/// The project session with its server and value gateway, built once per process.
struct Project {
  Message preservedProject;
  Message preservedLog;
  ReflectServer server;
  CueProjectSessionRef session;
  AcceptingTransmitter wire;
  CompleteControlPointValueUpdateGateway chain{nullptr, &wire, 0, 100};
};
Project* project = nullptr;  // reachable to the end: no leak

MessageRef Settings() {
  MixerParameterSubcueData data;
  for (int16_t i = 4; i < 8; ++i) {
    MixerParameterAddressesEntryRef entry(NewObject<MixerParameterAddressesEntry>());
    if (!entry || entry->SetAddresses(IndexedBlockAddressSet(ControlPointAddress(component::kInput,
                                                                                 component::kLevel, i))) != 0) {
      abort();
    }
    entry->GetTarget().value = ControlPointValue(0.5f);
    entry->GetTarget().hasValue = i != 7;
    if (data.GetEntries().AppendItem(entry) != 0) abort();
  }
  MessageRef out = ObtainMessageFromPool(0);
  if (!out || data.SaveToMessage(*out) != 0) abort();
  out->what = 0;
  return out;
}

void Store(const char* path, const MessageRef& payload) {
  if (project->session->StoreDataNode(String(path), payload, true, true, false, false, nullptr) != 0) abort();
}

// The same small project before every input: two cues sharing a mixer subcue, a second
// mixer subcue and an externals subcue.
void ResetProject() {
  // The pulse drains queued log lines into the log and trims it; without it they pile up.
  project->session->OnPulse(0, 0);
  project->session->ClearProjectDatabase();
  MessageRef cue = ObtainMessageFromPool(MakeTypeCode("dbod"));
  MessageRef header = ObtainMessageFromPool(MakeTypeCode("dboe"));
  MessageRef externals = ObtainMessageFromPool(MakeTypeCode("dboe"));
  if (!cue || !header || !externals || cue->AppendString("o_name", String("Cue")) != 0 ||
      header->AppendString("o_name", String("Mix")) != 0 || header->AppendString("sc_tstr", String("Mix")) != 0 ||
      externals->AppendString("sc_tstr", String("Mix")) != 0 || externals->AppendInt32("sc_type", 1) != 0) {
    abort();
  }
  Store("svproj/default/cues/1", cue);
  Store("svproj/default/cues/2", cue);
  Store("svproj/default/subcues/3", header);
  Store("svproj/default/subcues/3/scd", Settings());
  Store("svproj/default/subcues/5", header);
  Store("svproj/default/subcues/5/scd", Settings());
  Store("svproj/default/subcues/4", externals);
  Store("svproj/default/subcues/4/scd", ObtainMessageFromPool(1));
  const struct {
    const char* path;
    int32_t subcue;
  } entries[] = {{"svproj/default/cues/1/0", 3}, {"svproj/default/cues/2/0", 3}, {"svproj/default/cues/1/1", 5},
                 {"svproj/default/cues/2/1", 4}};
  for (const auto& e : entries) {
    MessageRef entry = ObtainMessageFromPool(MakeTypeCode("dbof"));
    if (!entry || entry->AppendInt32("se_scid", e.subcue) != 0) abort();
    Store(e.path, entry);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  msgkit_fuzz::StartFuzzProcess();
  project = new Project;
  project->server.SetDoLogging(false);
  project->session = CueProjectSessionRef(new CueProjectSession(String(), 1, 0, project->preservedProject,
                                                                project->preservedLog, "default", 0xFFFFFFF7u));
  if (project->server.AddSessionWithSocket(project->session, -1) != 0) abort();
  project->session->IControlPointValueSubscriber::SetGateway(&project->chain);
  project->chain.NetworkConnected(0);
  // Kept to the end of the process: tearing the session down from an exit handler would
  // run after the object pools it returns its nodes to are gone.
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 16)) return 0;
  ResetProject();
  if (data[0] == kAnswerMode) {
    // The rest is a key the mixer answers, as if it had been asked under it.
    const String key(reinterpret_cast<const char*>(data + 1), static_cast<uint32_t>(size - 1));
    Ref<ListAddressSet> addresses(NewObject<ListAddressSet>());
    Ref<ListValueSet> values(NewObject<ListValueSet>());
    if (!addresses || !values ||
        addresses->GetAddresses().AppendItem(ControlPointAddress(component::kInput, component::kLevel, 5)) != 0 ||
        values->GetValues().AppendItem(ControlPointValue(0.25f)) != 0) {
      abort();
    }
    if (project->session->RequestKeyedValues(key, ControlPointAddressSetRef()) != 0) return 0;
    project->session->KeyedValuesReceived(key, ControlPointAddressSetRef(addresses), ControlPointValueSetRef(values));
    return 0;
  }
  MessageRef command = ObtainMessageFromPool(0);
  if (!command || command->Unflatten(data + 1, static_cast<uint32_t>(size - 1)) != 0) return 0;
  command->what = kCommands[data[0] % (sizeof(kCommands) / sizeof(kCommands[0]))];
  project->session->MessageReceivedFromSession(*project->session, command, nullptr);
  return 0;
}
