// PanoscapeColors.cpp — the colour table shared by the Panoscape map items and grids.
#include "space/PanoscapeColors.h"

#include <QPalette>

namespace msgkit {

namespace {

// Indexed by the numeric value of MapColor, so rows must stay in enum order. The last six entries
// start as invalid QColors, which ApplyMapColorScheme fills in.
QColor gMapColors[kNumMapColors] = {
    QColor(230, 0, 0),      // Selection
    QColor(0, 0, 0),        // Window Text
    QColor(170, 170, 220),  // Window Text Locked
    QColor(255, 0, 0),      // Link Red
    QColor(225, 125, 125),  // Link Red Locked
    QColor(0, 200, 0),      // Link Green
    QColor(125, 200, 125),  // Link Green Locked
    QColor(), QColor(), QColor(), QColor(), QColor(), QColor(),
};

}  // namespace

// A value outside the table yields an invalid QColor instead of reading past the end. SetMapColor
// ignores such a value in the same way.
QColor GetMapColor(MapColor color) {
  const auto index = uint32_t(color);
  return index < kNumMapColors ? gMapColors[index] : QColor();
}

void SetMapColor(MapColor color, const QColor& value) {
  const auto index = uint32_t(color);
  if (index < kNumMapColors) gMapColors[index] = value;
}

// A locked variant falls to the default case and maps to itself, so applying this twice gives the
// same result as once.
MapColor LockedMapColor(MapColor color) {
  switch (color) {
    case MapColor::kWindowText: return MapColor::kWindowTextLocked;
    case MapColor::kLinkRed: return MapColor::kLinkRedLocked;
    case MapColor::kLinkGreen: return MapColor::kLinkGreenLocked;
    case MapColor::kTrisetLine: return MapColor::kTrisetLineLocked;
    case MapColor::kTrisetFill: return MapColor::kTrisetFillLocked;
    default: return color;
  }
}

// Both branches set the same eight entries, so switching appearance leaves nothing behind from the
// other one. The selection and link colours are not touched, and a value given to them through
// SetMapColor survives.
void ApplyMapColorScheme(const QPalette& palette, bool dark) {
  if (dark) {
    SetMapColor(MapColor::kWindowText, QColor(Qt::gray));
    SetMapColor(MapColor::kWindowTextLocked, QColor(Qt::darkGray));
    SetMapColor(MapColor::kTrisetLine, QColor(145, 149, 194));
    SetMapColor(MapColor::kTrisetLineLocked, QColor(95, 95, 127));
    SetMapColor(MapColor::kTrisetFill, QColor(25, 25, 127));
    SetMapColor(MapColor::kTrisetFillLocked, QColor(55, 55, 100));
    SetMapColor(MapColor::kGridMinor, QColor(45, 45, 158));
    SetMapColor(MapColor::kGridMajor, QColor(98, 98, 183));
    return;
  }
  // Locked text takes the palette's Disabled group, so it looks like other disabled text in the
  // application.
  SetMapColor(MapColor::kWindowText, palette.color(QPalette::Active, QPalette::WindowText));
  SetMapColor(MapColor::kWindowTextLocked, palette.color(QPalette::Disabled, QPalette::WindowText));
  SetMapColor(MapColor::kTrisetLine, QColor(50, 50, 255));
  SetMapColor(MapColor::kTrisetLineLocked, QColor(100, 100, 175));
  SetMapColor(MapColor::kTrisetFill, QColor(200, 200, 255));
  SetMapColor(MapColor::kTrisetFillLocked, QColor(225, 225, 225));
  SetMapColor(MapColor::kGridMinor, QColor(225, 225, 255));
  SetMapColor(MapColor::kGridMajor, QColor(150, 150, 255));
}

}  // namespace msgkit
