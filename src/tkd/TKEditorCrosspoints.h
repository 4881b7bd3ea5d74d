// TKEditorCrosspoints.h — the editor's crosspoint strips: control ids, the kind view and the view-mode table.
#pragma once

#include "controlpoints/ComponentCodes.h"
#include "tkd/TKEditorControlMap.h"

#include <cstdint>

namespace msgkit {

/// Crosspoint paging keys by (direction, axis).
namespace editor {
constexpr uint16_t kPageFirstBack = kCrosspointNavFirst;          // (-1, 1)
constexpr uint16_t kPageSecondBack = kCrosspointNavFirst + 1;     // (-1, 0)
constexpr uint16_t kPageSecondForward = kCrosspointNavFirst + 2;  // (+1, 0)
constexpr uint16_t kPageFirstForward = kCrosspointNavFirst + 3;   // (+1, 1)
}  // namespace editor

/// How one channel kind shows crosspoints: the view mode (0-3 as below, 4 none) and two
/// positions in index lookups. The first offset always counts the rows (auxes or
/// buses), the second the columns (inputs or outputs). Mode 0: input fixed, auxes on
/// the strips; 1: aux fixed, inputs on the strips; 2: bus fixed, outputs on the strips;
/// 3: output fixed, buses on the strips.
struct EditorKindView {
  static constexpr uint8_t kNoCrosspoints = 4;

  uint8_t mode = kNoCrosspoints;
  int16_t first = 0;
  int16_t second = 0;

  /// The view a kind has before it is changed: Input 0, Aux 1, Bus 2, Output 3, else 4.
  [[nodiscard]] static EditorKindView DefaultFor(int16_t kind);
  [[nodiscard]] bool HasCrosspoints() const { return mode < kNoCrosspoints; }
  /// Rows step along the strips in modes 0 and 3, columns in modes 1 and 2.
  [[nodiscard]] bool StripsStepRows() const { return mode == 0 || mode == 3; }
  /// Aux (modes 0, 1) or Bus; none in mode 4.
  [[nodiscard]] int16_t RowKind() const;
  /// Input (modes 0, 1) or Output; none in mode 4.
  [[nodiscard]] int16_t ColumnKind() const;
  /// The kind of the held channel: Input, Aux, Bus, Output for modes 0-3.
  [[nodiscard]] int16_t FixedKind() const { return StripsStepRows() ? ColumnKind() : RowKind(); }
  /// The offset of the held channel's axis.
  [[nodiscard]] int16_t& FixedOffset() { return StripsStepRows() ? second : first; }
  [[nodiscard]] int16_t FixedOffset() const { return StripsStepRows() ? second : first; }
};

}  // namespace msgkit
