// PanoscapeColors.h — the colour table shared by the Panoscape map items and grids.
#pragma once

#include <QColor>

#include <cstdint>

class QPalette;

namespace msgkit {

/// The shared map colours; each lockable one is followed by its locked variant.
enum class MapColor : uint8_t {
  kSelection = 0,
  kWindowText = 1,
  kWindowTextLocked = 2,
  kLinkRed = 3,
  kLinkRedLocked = 4,
  kLinkGreen = 5,
  kLinkGreenLocked = 6,
  kTrisetLine = 7,
  kTrisetLineLocked = 8,
  kTrisetFill = 9,
  kTrisetFillLocked = 10,
  kGridMinor = 11,
  kGridMajor = 12,
};
constexpr uint32_t kNumMapColors = 13;

/// The current value of a colour; the triset and grid colours are invalid until a scheme
/// is applied. Process-wide, GUI thread only.
[[nodiscard]] QColor GetMapColor(MapColor color);
void SetMapColor(MapColor color, const QColor& value);
/// The variant shown while editing is locked: Window Text, Link Red, Link Green, Triset
/// Line and Triset Fill have one; every other colour is its own.
[[nodiscard]] MapColor LockedMapColor(MapColor color);
/// Sets the text, triset and grid colours for the light appearance (text from `palette`)
/// or the dark one. Each scene applies it when it is built: the last one built decides.
void ApplyMapColorScheme(const QPalette& palette, bool dark);

}  // namespace msgkit
