// FakeModuleInputFuzz.cpp — feeds outside bytes to a software module's TCP input as the daemon would send them: framing, the packet parser and the decoding of each command.
#include "simframe/FakeModuleProtocol.h"
#include "simframe/FakeModuleStreamFramer.h"
#include "support/FuzzSetup.h"
#include "tkd/TKModuleIOGateway.h"

#include <cstddef>
#include <cstdint>

namespace {

// Every record must lie inside its packet, and a decoded text can never be longer than
// its record allows.
class DecodingMaster : public msgkit::TKModuleIOGatewayMaster {
 public:
  void PrepareModuleOutput(bool) override {}
  bool HasModuleOutput() const override { return false; }
  void BeginModuleInput(bool) override {}
  void ModuleCommandReceived(uint8_t command, uint16_t, const uint8_t* data, uint8_t length) override {
    if (data < begin_ || data + length > end_) __builtin_trap();
    const msgkit::FakeModuleCommandEffect effect = msgkit::DecodeFakeModuleCommand(command, data, length);
    if (effect.kind == msgkit::FakeModuleCommandEffect::Kind::kText && effect.text.Length() > 2u + length / 2u)
      __builtin_trap();
  }
  void EndModuleInput() override {}
  void ModuleInputDone() override {}

  void Expect(const uint8_t* begin, const uint8_t* end) {
    begin_ = begin;
    end_ = end;
  }

 private:
  const uint8_t* begin_ = nullptr;
  const uint8_t* end_ = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  msgkit_fuzz::StartFuzzProcess();
  return 0;
}

// Byte 0: the size of each TCP read (0: one read of everything); the rest: the stream.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1u << 16) return 0;
  const size_t piece = data[0] == 0 ? size - 1 : size_t(data[0]);
  DecodingMaster master;
  msgkit::Ref<msgkit::TKModuleIOGateway> parser(new msgkit::TKModuleIOGateway(&master, 1, nullptr));
  msgkit::FakeModuleStreamFramer framer;
  bool parseFailed = false;
  for (size_t at = 1; at < size && !parseFailed;) {
    const size_t length = piece == 0 ? size - at : std::min(piece, size - at);
    const int32_t status = framer.Feed(data + at, uint32_t(length), [&](const uint8_t* packet, uint32_t bytes) {
      if (bytes > msgkit::kFakeModuleHeaderBytes + msgkit::kFakeModuleMaxPayload) __builtin_trap();
      master.Expect(packet, packet + bytes);
      if (parser->ParseModulePacket(packet, bytes) != 0) parseFailed = true;
    });
    if (status != 0) break;
    at += length;
  }
  return 0;
}
