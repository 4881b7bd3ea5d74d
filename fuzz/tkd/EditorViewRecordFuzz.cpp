// EditorViewRecordFuzz.cpp — feeds outside view records and selection values to the editor module logic.
#include "controlpoints/ComponentCodes.h"
#include "support/FuzzSetup.h"
#include "tkd/ModuleSessionFuzzSupport.h"
#include "tkd/TKEditorModuleLogic.h"
#include "tkd/TKModuleSession.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  msgkit_fuzz::StartFuzzProcess();
  msgkit::SetTKModuleLogicMaker(msgkit::kTKModuleTypeEditor, &msgkit::MakeTKEditorModuleLogic);
  return 0;
}

// Blocks back to back: byte 0 picks what follows (0: a view record of byte 1 bytes, cut
// at the end of the input, 1: a view record without data, 2: four bytes of a selection
// value from another client, little-endian, 3: a delayed apply run now); the output is
// flushed after each block.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 16) return 0;
  msgkit::AbstractReflectSessionRef session = tkd_fuzz::AnnouncedModule(tkd_fuzz::LoopbackModuleArgs(), uint8_t(msgkit::kTKModuleTypeEditor));
  auto& module = static_cast<msgkit::TKModuleSession&>(*session);
  auto* editor = dynamic_cast<msgkit::TKEditorModuleLogic*>(module.GetModuleLogic(msgkit::kTKModuleTypeEditor, false));
  if (editor == nullptr) return 0;
  size_t at = 0;
  while (at + 1 <= size) {
    const uint8_t op = data[at++] & 3;
    if (op == 0 && at < size) {
      size_t length = data[at++];
      if (length > size - at) length = size - at;
      editor->HandleModuleData(2, data + at, static_cast<uint32_t>(length));
      at += length;
    } else if (op == 1) {
      editor->HandleModuleData(2, nullptr, 0);
    } else if (op == 2 && at + 4 <= size) {
      const uint32_t value = uint32_t{data[at]} | uint32_t{data[at + 1]} << 8 | uint32_t{data[at + 2]} << 16 |
                             uint32_t{data[at + 3]} << 24;
      at += 4;
      auto& point = editor->GetSelectionPoint();
      point.ControlPointValueUpdated(point.GetBaseAddress(), msgkit::ControlPointValue(static_cast<int32_t>(value)));
    } else if (op == 3) {
      editor->SetApplyDeadline(0);
      editor->OnPulse(0, 0);
    }
    editor->FlushPendingUpdates(true);
  }
  return 0;
}
