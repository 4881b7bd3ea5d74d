// CueFrameSysexFuzz.cpp — feeds outside bytes as the frame link stream through the cue
// server's frame project gateway into its project session.
#include "support/FuzzSetup.h"
#include "cued/MixerMonitorSession.h"
#include "cued/SysexZeb9CueProjectSession.h"
#include "msgkit/dataio/MemoryBufferDataIO.h"
#include "msgkit/reflector/ReflectServer.h"

#include <cstddef>
#include <cstdint>

namespace {

using namespace msgkit;

class NullReceiver : public AbstractGatewayMessageReceiver {
 public:
  void MessageReceivedFromGateway(const MessageRef&, void*) override {}
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  msgkit_fuzz::StartFuzzProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 1u << 18) return 0;
  // Byte 0: bytes per read (0: as many as fit); byte 1 bit 0: checksums ignored, so
  // mutations reach the handlers.
  Message project;
  Message log;
  Ref<MixerMonitorSession> monitor(new MixerMonitorSession);
  Ref<SysexZeb9CueProjectSession> session(
      new SysexZeb9CueProjectSession(String(), 1, 2, project, log, "default", 0xFFFFFFF7u));
  session->IControlPointValueSubscriber::SetGateway(&monitor->GetControlPointGateway());
  session->SetFlashCaptureBuffer(ObtainByteBufferFromPool(0));  // nothing goes anywhere
  ReflectServer server;
  server.SetDoLogging(false);
  if (server.AddSessionWithSocket(AbstractReflectSessionRef(session.GetItem()), -1) == 0) {
    Ref<SysexZeb9CueProjectIOGateway> gateway(new SysexZeb9CueProjectIOGateway(*session));
    Ref<MemoryBufferDataIO> stream(new MemoryBufferDataIO(data + 2, uint32_t(size - 2), nullptr, 0));
    stream->SetReadLimitPerCall(data[0] == 0 ? -1 : data[0]);
    gateway->ReplaceDataIO(stream);
    gateway->SetIgnoreChecksums((data[1] & 1) != 0);
    NullReceiver receiver;
    while (gateway->ReceiveMessages(receiver, AbstractMessageIOGateway::kNoByteLimit) > 0) {
    }
    // Whatever the frame sent, every alias resolves without looping forever.
    Queue<uint32_t> addresses;
    IPAliasTable::Iterator it = session->GetIPAliases().MakeIterator();
    for (const String* name = it.NextKey(); name != nullptr; name = it.NextKey()) {
      (void)ResolveIPAddressList(name->Cstr(), session->GetIPAliases(), "client", addresses);
    }
  }
  server.Cleanup();
  session->IControlPointValueSubscriber::SetGateway(nullptr);
  return 0;
}
