// EditorKeysFuzz.cpp — feeds outside key presses, encoder turns and view records to the editor module logic of a configured console.
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/Config.h"
#include "controlpoints/DoubleMapping.h"
#include "controlpoints/IndexRangeSet.h"
#include "support/FuzzSetup.h"
#include "tkd/ModuleSessionFuzzSupport.h"
#include "tkd/TKControl.h"
#include "tkd/TKEditorModuleLogic.h"
#include "tkd/TKModuleSession.h"

#include <cstddef>
#include <cstdint>

namespace {

namespace cc = msgkit::component;
using msgkit::ControlPointAddress;
using msgkit::IndexRange;
using msgkit::IndexRangeSet;

uint64_t nowMicros = 0;
uint64_t Clock() { return nowMicros; }

// Inputs 0-19 with EQ bands, auxes 0-6 (aux 1 panned), outputs 0-2 and 5-7, buses 0-3,
// assigns 0-15, VGroups 0-1 and the system: crosspoints with gaps and a panned aux.
msgkit::ConfigRef Console() {
  msgkit::ConfigRef config(new msgkit::Config());
  (void)config->PutSingleMapping(ControlPointAddress(cc::kInput), IndexRangeSet(IndexRange(0, 19)));
  (void)config->PutSingleMapping(ControlPointAddress(cc::kAux), IndexRangeSet(IndexRange(0, 6)));
  (void)config->PutSingleMapping(ControlPointAddress(cc::kBus), IndexRangeSet(IndexRange(0, 3)));
  (void)config->PutSingleMapping(ControlPointAddress(cc::kVGroup), IndexRangeSet(IndexRange(0, 1)));
  (void)config->PutSingleMapping(ControlPointAddress(cc::kSystem), IndexRangeSet(IndexRange(0, 0)));
  (void)config->PutSingleMapping(ControlPointAddress(cc::kAssign), IndexRangeSet(IndexRange(0, 15)));
  IndexRangeSet outputs(IndexRange(0, 2));
  (void)outputs.AppendRange(IndexRange(5, 7));
  (void)config->PutSingleMapping(ControlPointAddress(cc::kOutput), outputs);
  msgkit::DoubleMappingRef bands(new msgkit::DoubleMapping());
  (void)bands->PutValue(IndexRangeSet(IndexRange(0, 9)), IndexRangeSet(IndexRange(0, 5)));
  (void)bands->PutValue(IndexRangeSet(IndexRange(10, 19)), IndexRangeSet(IndexRange(0, 2)));
  (void)config->PutDoubleMapping(ControlPointAddress(cc::kInput, cc::kEQ), bands);
  msgkit::DoubleValueRangeMappingRef types(new msgkit::DoubleValueRangeMapping());
  (void)types->PutValue(IndexRangeSet(IndexRange(1, 1)), msgkit::MessageRef(new msgkit::Message(2)));
  (void)config->PutDoubleValueRangeMapping(ControlPointAddress(cc::kAux, cc::kType), types);
  return config;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  msgkit_fuzz::StartFuzzProcess();
  msgkit::SetTKModuleLogicMaker(msgkit::kTKModuleTypeEditor, &msgkit::MakeTKEditorModuleLogic);
  msgkit::SetTKControlClock(&Clock);
  return 0;
}

// Blocks of three bytes: byte 0 picks what happens, bytes 1-2 (low first) give a control
// id from 0x1000 on, or the data. 0: a key press and release; 1: an encoder turn of
// (signed) byte 2 steps on control 0x1340 + byte 1 below 0x80, else 0x1400 + its low five
// bits (the strip, detail, bus-assign and step encoders among them); 2: a seven-byte view record of
// kind byte 1 - 128, channel byte 2; 3: time passes (byte 1 * 10 ms) and the pulse runs.
// The output is flushed after each block.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 14) return 0;
  nowMicros = 10'000'000;
  msgkit::AbstractReflectSessionRef session =
      tkd_fuzz::AnnouncedModule(tkd_fuzz::LoopbackModuleArgs(), uint8_t(msgkit::kTKModuleTypeEditor));
  auto& module = static_cast<msgkit::TKModuleSession&>(*session);
  auto* editor = dynamic_cast<msgkit::TKEditorModuleLogic*>(module.GetModuleLogic(msgkit::kTKModuleTypeEditor, false));
  if (editor == nullptr) return 0;
  module.ControlPointValueUpdated(ControlPointAddress(cc::kSystem, cc::kConfig), msgkit::ControlPointValue(Console()));
  for (size_t at = 0; at + 3 <= size; at += 3) {
    const uint8_t op = data[at] & 3;
    const uint8_t a = data[at + 1];
    const uint8_t b = data[at + 2];
    nowMicros += 1'000'000;  // past any debounce
    if (op == 0) {
      const auto id = static_cast<uint16_t>(0x1000 + ((a | b << 8) % 0x0530));
      const uint8_t down = 1;
      const uint8_t up = 0;
      module.BeginModuleInput(false);
      module.ModuleCommandReceived(3, id, &down, 1);
      module.ModuleCommandReceived(3, id, &up, 1);
      module.EndModuleInput();
    } else if (op == 1) {
      const auto id = static_cast<uint16_t>(a < 0x80 ? 0x1340 + a : 0x1400 + (a & 0x1F));
      module.BeginModuleInput(false);
      module.ModuleCommandReceived(4, id, &b, 1);
      module.EndModuleInput();
    } else if (op == 2) {
      const uint8_t record[7] = {0, a, uint8_t(b & 0x7F), 0, uint8_t(cc::kOutput + 128), 0, 0};
      editor->HandleModuleData(2, record, sizeof(record));
    } else {
      nowMicros += uint64_t{a} * 10'000;
      editor->OnPulse(nowMicros, nowMicros);
    }
    editor->FlushPendingUpdates(true);
  }
  return 0;
}
