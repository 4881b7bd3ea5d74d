// TKEditorCopyPaste.h — the editor's copy and paste sections: their selectors, codes and controls.
#pragma once

#include "tkd/TKEditorControlMap.h"

#include <cstdint>
#include <vector>

namespace msgkit {

namespace editor {
constexpr int32_t kNumClipboards = 2;
/// A copy flashes its clipboard's paste key this long.
constexpr uint64_t kPasteFlashMicros = 250000;
}  // namespace editor

/// The sections the editor copies and pastes, in selector order.
enum class EditorSection : int32_t {
  kTrim = 0,
  kDynamics = 1,
  kDelay = 2,
  kEQ = 3,
  kAssign = 4,
  kPan = 5,
  kLevel = 6,
  kSends = 7,
};

/// The code a section is stored under in a clipboard. Sends of an input or aux
/// (`sendsOfInputSide`) go under Aux, those of any other kind under Position, so the
/// two never paste onto each other.
[[nodiscard]] int16_t EditorSectionCode(EditorSection section, bool sendsOfInputSide);

/// The control ids of a section; Sends under Aux also has the strip-pair LEDs.
[[nodiscard]] std::vector<uint16_t> EditorSectionControls(EditorSection section, bool sendsOfInputSide);

}  // namespace msgkit
