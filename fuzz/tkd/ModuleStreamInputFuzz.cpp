// ModuleStreamInputFuzz.cpp — feeds outside bytes to the module gateway's TCP read path in pieces of varying size.
#include "support/FuzzSetup.h"
#include "msgkit/dataio/MemoryBufferDataIO.h"
#include "tkd/TKModuleIOGateway.h"

#include <cstddef>
#include <cstdint>

namespace {

// Input brackets must pair up and every record come inside them, whatever the stream
// claims (ASan checks that no record reads outside the gateway's packet buffer).
class BracketMaster : public msgkit::TKModuleIOGatewayMaster {
 public:
  void PrepareModuleOutput(bool) override {}
  bool HasModuleOutput() const override { return false; }
  void BeginModuleInput(bool viaUDP) override {
    if (viaUDP || depth_ != 0) __builtin_trap();
    ++depth_;
  }
  void ModuleCommandReceived(uint8_t, uint16_t, const uint8_t*, uint8_t) override {
    if (depth_ != 1) __builtin_trap();
    ++commands_;
  }
  void EndModuleInput() override {
    if (depth_ != 1) __builtin_trap();
    --depth_;
  }
  void ModuleInputDone() override {
    if (depth_ != 0) __builtin_trap();
  }

 private:
  int32_t depth_ = 0;
  uint64_t commands_ = 0;
};

class NullReceiver : public msgkit::AbstractGatewayMessageReceiver {
 public:
  void MessageReceivedFromGateway(const msgkit::MessageRef&, void*) override { __builtin_trap(); }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  msgkit_fuzz::StartFuzzProcess();
  return 0;
}

// Byte 0: bytes per read (0: no limit); byte 1: read budget per call in units of 16
// (0: no limit); the rest: the stream.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 1u << 20) return 0;
  BracketMaster master;
  msgkit::Ref<msgkit::TKModuleIOGateway> gateway(new msgkit::TKModuleIOGateway(&master, 1, nullptr));
  msgkit::Ref<msgkit::MemoryBufferDataIO> stream(
      new msgkit::MemoryBufferDataIO(data + 2, uint32_t(size - 2), nullptr, 0));
  stream->SetReadLimitPerCall(data[0] == 0 ? -1 : data[0]);
  gateway->ReplaceDataIO(stream);
  const uint32_t budget = data[1] == 0 ? msgkit::AbstractMessageIOGateway::kNoByteLimit : uint32_t(data[1]) * 16;
  NullReceiver receiver;
  // Each read takes at least one byte or ends (0 at the end of the region, -1 on a refused packet).
  for (size_t reads = 0; reads <= size; ++reads) {
    if (gateway->ReceiveMessages(receiver, budget) <= 0) return 0;
  }
  __builtin_trap();  // a read that moved no bytes but did not end
}
