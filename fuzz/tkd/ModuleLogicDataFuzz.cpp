// ModuleLogicDataFuzz.cpp — feeds outside frame module data (cue assignments, display overrides, debounce times) to a module logic.
#include "support/FuzzSetup.h"
#include "tkd/ModuleSessionFuzzSupport.h"
#include "tkd/TKLCDButtonControl.h"
#include "tkd/TKModuleLogic.h"
#include "tkd/TKModuleSession.h"

#include <cstddef>
#include <cstdint>

namespace {

// A module of a few keys whose ids the seeds use (2, 3 from the base, 10, 11).
class FuzzModuleLogic : public msgkit::TKModuleLogic {
 public:
  explicit FuzzModuleLogic(const msgkit::TKModuleLogicContext& context) : TKModuleLogic(context) {
    if (msgkit::TKLEDButtonControl* button = CreateLEDButton(10); button != nullptr) button->SetActive(true);
    if (msgkit::TKLCDButtonControl* lcd = CreateLCDButton(11); lcd != nullptr) lcd->SetActive(true);
  }
  const char* GetModuleTypeName() const override { return "fader"; }
  void HandleModuleData(uint8_t type, const uint8_t* data, uint32_t length) override {
    HandleCommonModuleData(type, data, length);
  }
};

msgkit::TKModuleLogic* MakeFuzzModuleLogic(const msgkit::TKModuleLogicContext& context) {
  return new FuzzModuleLogic(context);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  msgkit_fuzz::StartFuzzProcess();
  msgkit::SetTKModuleLogicMaker(msgkit::kTKModuleTypeFader, &MakeFuzzModuleLogic);
  return 0;
}

// Blocks back to back: byte 0 the data type (low bit 7: a reset without data), bytes 1-2
// the length (little-endian, cut at the end of the input), then the data. Every key is
// pressed and released after each block and the output flushed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 16) return 0;
  msgkit::AbstractReflectSessionRef session = tkd_fuzz::AnnouncedModule(tkd_fuzz::LoopbackModuleArgs(), 0);
  auto& module = static_cast<msgkit::TKModuleSession&>(*session);
  msgkit::TKModuleLogic* logic = module.GetModuleLogic(msgkit::kTKModuleTypeFader, false);
  if (logic == nullptr) return 0;
  size_t at = 0;
  while (at + 3 <= size) {
    const uint8_t type = data[at] & 0x7F;
    const bool reset = (data[at] & 0x80) != 0;
    size_t length = size_t{data[at + 1]} | (size_t{data[at + 2]} << 8);
    at += 3;
    if (length > size - at) length = size - at;
    logic->HandleModuleData(type, reset ? nullptr : data + at, reset ? 0 : static_cast<uint32_t>(length));
    at += length;
    for (uint16_t id : {2, 3, 10, 11}) {
      const uint8_t press = 1;
      const uint8_t release = 0;
      logic->ControlInputReceived(3, id, &press, 1, 0);
      logic->ControlInputReceived(3, id, &release, 1, 0);
    }
    logic->FlushPendingUpdates(true);
  }
  return 0;
}
