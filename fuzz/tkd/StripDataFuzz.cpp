// StripDataFuzz.cpp — feeds outside frame module data (descriptions, strip mappings, page selections) to the fader and meter logics.
#include "automation/ProxyControlPointValueUpdateGateway.h"
#include "support/FuzzSetup.h"
#include "tkd/ModuleSessionFuzzSupport.h"
#include "tkd/TKFaderModuleLogic.h"
#include "tkd/TKMeterModuleLogic.h"
#include "tkd/TKModuleSession.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  msgkit_fuzz::StartFuzzProcess();
  msgkit::SetTKModuleLogicMaker(msgkit::kTKModuleTypeFader, &msgkit::MakeTKFaderModuleLogic);
  msgkit::SetTKModuleLogicMaker(msgkit::kTKModuleTypeMeter, &msgkit::MakeTKMeterModuleLogic);
  return 0;
}

// Blocks back to back: byte 0 the data type (bit 7: a reset without data), bytes 1-2 the
// length (little-endian, cut at the end of the input), then the data. Each block goes to
// both logics; then a few strip keys are pressed and released and the output flushed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 16) return 0;
  msgkit::TKModuleSessionArgs args = tkd_fuzz::LoopbackModuleArgs();
  // A mixer side that takes every subscription, so strips really bind.
  msgkit::ProxyControlPointValueUpdateGateway mixer(0);
  args.mixerGateway = &mixer;
  msgkit::AbstractReflectSessionRef session = tkd_fuzz::AnnouncedModule(args, 0);
  auto& module = static_cast<msgkit::TKModuleSession&>(*session);
  msgkit::TKModuleLogic* logics[2] = {module.GetModuleLogic(msgkit::kTKModuleTypeFader, true),
                                      module.GetModuleLogic(msgkit::kTKModuleTypeMeter, true)};
  size_t at = 0;
  while (at + 3 <= size) {
    const uint8_t type = data[at] & 0x7F;
    const bool reset = (data[at] & 0x80) != 0;
    size_t length = size_t{data[at + 1]} | (size_t{data[at + 2]} << 8);
    at += 3;
    if (length > size - at) length = size - at;
    for (msgkit::TKModuleLogic* logic : logics) {
      if (logic == nullptr) continue;
      logic->HandleModuleData(type, reset ? nullptr : data + at, reset ? 0 : static_cast<uint32_t>(length));
      for (uint16_t id : {uint16_t{512}, uint16_t{529}, uint16_t{0x600}, uint16_t{0x708}, uint16_t{0x900}, uint16_t{0xA10}}) {
        const uint8_t press = 1;
        const uint8_t release = 0;
        logic->ControlInputReceived(3, id, &press, 1, 0);
        logic->ControlInputReceived(3, id, &release, 1, 0);
      }
      logic->FlushPendingUpdates(true);
    }
    at += length;
  }
  return 0;
}
