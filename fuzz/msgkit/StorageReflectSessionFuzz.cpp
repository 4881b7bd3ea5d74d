// StorageReflectSessionFuzz.cpp — client Messages, as they arrive off the wire, into two tree database sessions of one server.
#include "support/FuzzSetup.h"
#include "msgkit/message/Message.h"
#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/reflector/StorageReflectSession.h"
#include "msgkit/util/ObjectPool.h"

#include <cstddef>
#include <cstdint>

namespace {

// Input: records of one byte (bit 0: which of the two clients sends), a little-endian
// 16-bit length and that many bytes of a flattened Message (the body of a stream frame).
// Records that do not unflatten are skipped, as the gateway would drop their connection.
constexpr size_t kRecordHeaderBytes = 3;
constexpr size_t kMaxInputBytes = 1u << 18;
constexpr int kClients = 2;

void Feed(msgkit::StorageReflectSession& session, const msgkit::MessageRef& message) {
  session.MessageReceivedFromGateway(message, nullptr);
  session.AfterMessageReceivedFromGateway(message, nullptr);
}

void RunInput(const uint8_t* data, size_t size) {
  msgkit::ReflectServer server;
  server.SetDoLogging(false);
  msgkit::Ref<msgkit::StorageReflectSession> clients[kClients];
  for (auto& client : clients) {
    client = msgkit::Ref<msgkit::StorageReflectSession>(msgkit::NewObject<msgkit::StorageReflectSession>());
    if (!client || server.AddSessionWithSocket(client, -1) != 0) {
      server.Cleanup();
      return;
    }
  }
  size_t at = 0;
  while (size - at >= kRecordHeaderBytes) {
    const int sender = data[at] & 1;
    const size_t length = size_t(data[at + 1]) | size_t(data[at + 2]) << 8;
    at += kRecordHeaderBytes;
    if (length > size - at) break;
    msgkit::MessageRef message = msgkit::ObtainMessageFromPool();
    if (message && message->Unflatten(data + at, uint32_t(length)) == 0) {
      // A session the server already let go of (dropped for its queue, kicked) hears no more.
      if (clients[sender]->GetOwner() != nullptr) Feed(*clients[sender], message);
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
  if (size > kMaxInputBytes) return 0;
  RunInput(data, size);
  // Pooled spares would hide what they hold from the leak check between inputs.
  msgkit::FlushAllObjectPools();
  return 0;
}
