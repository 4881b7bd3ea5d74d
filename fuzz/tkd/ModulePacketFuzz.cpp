// ModulePacketFuzz.cpp — feeds outside bytes to the module packet parser as datagrams and checks every record it hands over.
#include "support/FuzzSetup.h"
#include "tkd/TKModuleIOGateway.h"

#include <cstddef>
#include <cstdint>

namespace {

// Every record must lie inside the datagram it came from; answers each with a queued
// command so the coalescing tables and the builder run on the same bytes.
class CheckingMaster : public msgkit::TKModuleIOGatewayMaster {
 public:
  void PrepareModuleOutput(bool) override {}
  bool HasModuleOutput() const override { return false; }
  void BeginModuleInput(bool) override { ++depth_; }
  void ModuleCommandReceived(uint8_t command, uint16_t controlId, const uint8_t* data, uint8_t length) override {
    if (data < begin_ || data + length > end_) __builtin_trap();
    if (gateway_ != nullptr) {
      const int32_t status = gateway_->QueueCommand(command, controlId, uint8_t(length), data, length);
      // Over 28 data bytes, or a code no route carries: refused.
      if ((length > msgkit::kModuleCommandMaxData || command > 31) && status != -1) __builtin_trap();
    }
  }
  void EndModuleInput() override { --depth_; }
  void ModuleInputDone() override {}

  void Expect(const uint8_t* begin, const uint8_t* end) {
    begin_ = begin;
    end_ = end;
  }
  msgkit::TKModuleIOGateway* gateway_ = nullptr;

 private:
  const uint8_t* begin_ = nullptr;
  const uint8_t* end_ = nullptr;
  int32_t depth_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  msgkit_fuzz::StartFuzzProcess();
  return 0;
}

// Byte 0: datagram size (0: one datagram of everything); the rest: the datagrams.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1u << 16) return 0;
  const size_t chunk = data[0] == 0 ? size - 1 : size_t(data[0]) * 8;
  CheckingMaster master;
  msgkit::Ref<msgkit::TKModuleIOGateway> gateway(new msgkit::TKModuleIOGateway(&master, 1, nullptr));
  master.gateway_ = gateway.GetItem();
  for (size_t at = 1; at < size;) {
    const size_t length = size - at < chunk ? size - at : (chunk == 0 ? size - at : chunk);
    master.Expect(data + at, data + at + length);
    gateway->BeginUDPInput();
    gateway->UDPPacketReceived(data + at, uint32_t(length));
    gateway->EndUDPInput();
    at += length;
  }
  // Whatever was queued must build into packets within the limit, and end.
  uint8_t packet[msgkit::kModulePacketMaxBytes];
  int16_t sequence = -1;
  uint32_t length = 0;
  for (int i = 0; i < 4096; ++i) {
    const int32_t more = gateway->BuildPacket(msgkit::kAllModuleCommands, &sequence, packet, &length);
    if (length > msgkit::GetMaximumOutgoingMessageSize()) __builtin_trap();
    if (more == 0) return 0;
  }
  __builtin_trap();  // the pending table never drained
}
