// MixerRequestsFuzz.cpp — mixer-protocol requests ("ovt*", "ovtE" among them), as they arrive off the wire, from two clients of a host mixer.
#include "support/FuzzSetup.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/ObjectPool.h"
#include "ravozo/HostMixerSession.h"
#include "ravozo/MixerClientSession.h"
#include "ravozo/MixerServer.h"

#include <cstddef>
#include <cstdint>

namespace {

// Input: records of one control byte (bit 0: which client sends; bit 1: a pulse follows,
// which runs the queued subscription requests and sends what is pending), a
// little-endian 16-bit length and that many bytes of a flattened Message. Records that
// do not unflatten are skipped, as the gateway would drop their connection.
constexpr size_t kMixerRecordHeaderBytes = 3;
constexpr size_t kMixerMaxInputBytes = 1u << 18;
constexpr int kMixerClients = 2;

void RunMixerInput(const uint8_t* data, size_t size) {
  msgkit::MixerServer server(msgkit::String(), msgkit::String("/fuzz/mixer"), -1, msgkit::kHostMixerSessionOptions, 0,
                             0, 0, 0, nullptr, 0.0f, 0.0f, -1);
  server.SetDoLogging(false);
  server.SetMixerSessionMaker(&msgkit::MakeHostMixerSession);
  if (server.ReadyToRun() != 0) {
    server.Cleanup();
    return;
  }
  msgkit::Ref<msgkit::MixerClientSession> clients[kMixerClients];
  for (int i = 0; i < kMixerClients; ++i) {
    clients[i] = msgkit::Ref<msgkit::MixerClientSession>(msgkit::NewObject<msgkit::MixerClientSession>(i == 1, 77));
    if (!clients[i] || server.AddSessionWithSocket(clients[i], -1) != 0) {
      server.Cleanup();
      return;
    }
  }
  uint64_t nowMicros = 1'000'000;
  size_t at = 0;
  while (size - at >= kMixerRecordHeaderBytes) {
    const uint8_t control = data[at];
    const size_t length = size_t(data[at + 1]) | size_t(data[at + 2]) << 8;
    at += kMixerRecordHeaderBytes;
    if (length > size - at) break;
    msgkit::MixerClientSession& client = *clients[control & 1];
    msgkit::MessageRef message = msgkit::ObtainMessageFromPool();
    // A session the server already let go of hears no more.
    if (client.GetOwner() != nullptr && message && message->Unflatten(data + at, uint32_t(length)) == 0) {
      client.BeginReceiveBatch();
      client.MessageReceivedFromGateway(message, nullptr);
      client.AfterMessageReceivedFromGateway(message, nullptr);
      client.EndReceiveBatch();
      if ((control & 2) != 0) {
        nowMicros += 100'000;
        client.OnPulse(nowMicros, nowMicros);
      }
    }
    at += length;
  }
  server.Cleanup();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  msgkit_fuzz::StartFuzzProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMixerMaxInputBytes) return 0;
  RunMixerInput(data, size);
  // Pooled spares would hide what they hold from the leak check between inputs.
  msgkit::FlushAllObjectPools();
  return 0;
}
