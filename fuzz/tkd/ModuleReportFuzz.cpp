// ModuleReportFuzz.cpp — feeds outside module reports (announcements, error reports, clock records) to a module session.
#include "support/FuzzSetup.h"
#include "tkd/TKModuleSession.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  msgkit_fuzz::StartFuzzProcess();
  return 0;
}

// Records back to back: byte 0 the route (bit 0: UDP) and command, byte 1 the control id,
// byte 2 the data length, then the data (cut at the end of the input).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 16) return 0;
  msgkit::TKModuleSessionArgs args;
  args.nodeName = "10.0.1.5";
  args.description = "10.0.1.5";
  args.typeName = "Module Session";
  args.address = 0x0A000105;
  msgkit::AbstractReflectSessionRef session(new msgkit::TKModuleSession(args));
  auto& module = static_cast<msgkit::TKModuleSession&>(*session);
  module.InstallGateway(msgkit::AbstractMessageIOGatewayRef(module.CreateDefaultGateway()));
  size_t at = 0;
  while (at + 3 <= size) {
    const bool udp = (data[at] & 0x80) != 0;
    const uint8_t command = data[at] & 0x7F;
    const uint16_t controlId = data[at + 1];
    size_t length = data[at + 2];
    at += 3;
    if (length > size - at) length = size - at;
    module.BeginModuleInput(udp);
    module.ModuleCommandReceived(command, controlId, data + at, uint8_t(length));
    module.EndModuleInput();
    at += length;
  }
  module.PrintUDPEventLog(true, true);
  return 0;
}
