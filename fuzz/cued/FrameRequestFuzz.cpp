// FrameRequestFuzz.cpp — outside bytes as frame sysex bodies (split at each F7) straight
// into the cue server's frame handler: requests, flash read-back, reports.
#include "support/FuzzSetup.h"
#include "cued/MixerMonitorSession.h"
#include "cued/SysexZeb9CueProjectSession.h"
#include "msgkit/reflector/ReflectServer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  msgkit_fuzz::StartFuzzProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace msgkit;
  if (size > 1u << 16) return 0;
  Message project;
  Message log;
  Ref<MixerMonitorSession> monitor(new MixerMonitorSession);
  Ref<SysexZeb9CueProjectSession> session(
      new SysexZeb9CueProjectSession(String(), 1, 2, project, log, "default", 0xFFFFFFF7u));
  session->IControlPointValueSubscriber::SetGateway(&monitor->GetControlPointGateway());
  session->SetFlashCaptureBuffer(ObtainByteBufferFromPool(0));  // nothing goes anywhere
  session->SetMaxFlashFileBytes(1u << 16);
  ReflectServer server;
  server.SetDoLogging(false);
  if (server.AddSessionWithSocket(AbstractReflectSessionRef(session.GetItem()), -1) == 0) {
    Ref<SysexZeb9CueProjectIOGateway> gateway(new SysexZeb9CueProjectIOGateway(*session));
    // Each piece is one body: 1F 7E and the bytes up to the next F7 (exactly sized, so
    // a read past the piece is caught).
    size_t start = 0;
    for (size_t i = 0; i <= size; ++i) {
      if (i < size && data[i] != 0xF7) continue;
      std::vector<uint8_t> body = {0x1F, 0x7E};
      body.insert(body.end(), data + start, data + i);
      auto* exact = new uint8_t[body.size()];
      std::copy(body.begin(), body.end(), exact);
      gateway->HandleFrameSysex(exact, static_cast<uint32_t>(body.size()));
      delete[] exact;
      start = i + 1;
    }
  }
  server.Cleanup();
  session->IControlPointValueSubscriber::SetGateway(nullptr);
  return 0;
}
