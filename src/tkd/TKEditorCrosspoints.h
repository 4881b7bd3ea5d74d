// TKEditorCrosspoints.h — the editor's crosspoint strips: control ids, the kind view and the view-mode table.
#pragma once

#include "controlpoints/ComponentCodes.h"

#include <cstdint>

namespace msgkit {

/// Control ids of the crosspoint strips and their detail section.
namespace editor {
constexpr int32_t kNumStrips = 16;
constexpr uint16_t kStripSelectFirst = 0x1310;  // + strip
constexpr uint16_t kStripSelectLast = 0x131F;
constexpr uint16_t kStripKeyFirst = 0x1320;       // centre / fully down, + strip
constexpr uint16_t kStripMeterFirst = 0x1380;     // + strip
constexpr uint16_t kStripEncoderFirst = 0x1345;   // + strip
constexpr uint16_t kStripPreKeyFirst = 0x1368;    // + strip
constexpr uint16_t kPairActiveFirst = 0x1378;     // + strip / 2
constexpr uint16_t kPairPannedFirst = 0x1360;     // + strip / 2
constexpr uint16_t kFixedChannelKey = 0x1304;
constexpr uint16_t kPageFirstBack = 0x1330;       // first offset -1 step
constexpr uint16_t kPageSecondBack = 0x1331;      // second offset -1 step
constexpr uint16_t kPageSecondForward = 0x1332;   // second offset +1 step
constexpr uint16_t kPageFirstForward = 0x1333;    // first offset +1 step
constexpr uint16_t kViewModeKeyFirst = 0x1403;    // 0x1403, 0x1405, 0x1407, 0x1409: modes 0-3
constexpr uint16_t kPanDetail = 0x1307;
constexpr uint16_t kPanDetailWait = 0x1355;
constexpr uint16_t kPanDetailFade = 0x1356;
constexpr uint16_t kLevelDetail = 0x1309;
constexpr uint16_t kLevelDetailWait = 0x1357;
constexpr uint16_t kLevelDetailFade = 0x1358;
constexpr uint16_t kDetailPreKey = 0x1334;
constexpr uint16_t kFaderFollowKey = 0x1308;
constexpr uint16_t kChannelFader = 0x1500;
constexpr uint16_t kLevelKey = 0x1300;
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
