// LCDCharacter.h — the software console modules' dot-matrix LCD characters: a 5x7 font, cached pixmaps and cell sizes.
#pragma once

#include <QPixmap>

#include <cstdint>

class QPainter;

namespace msgkit {

/// Pixel width of one character cell (6 dots) at `scale`.
[[nodiscard]] inline int32_t LCDCharacterWidth(int32_t scale) { return 6 * scale; }
/// Pixel height of one character cell (8 dots) at `scale`.
[[nodiscard]] inline int32_t LCDCharacterHeight(int32_t scale) { return 8 * scale; }

/// The 8 dot rows of `c`'s glyph, top first; bits 4..0 are the columns left to right.
/// Codes below 32 and above 126 give the space's rows.
[[nodiscard]] const uint8_t* LCDGlyphRows(char c);

/// The pixmap of `c` at `scale`: black dots, everything else transparent, rendered on
/// first use and then served from a process-wide cache (one entry per code and scale,
/// never evicted). A null pixmap when the cache cannot take the entry. GUI thread only.
[[nodiscard]] QPixmap LCDCharacterPixmap(char c, int32_t scale);

/// Draws `c` at `scale` with its cell's top-left corner at (x, y); nothing for a null pixmap.
void DrawLCDCharacter(QPainter& painter, char c, int32_t x, int32_t y, int32_t scale);

/// Empties the cache. Called once the module window is gone and before the application
/// object goes away, so no pixmap outlives the toolkit.
void ClearLCDCharacterCache();

/// How many pixmaps the cache holds.
[[nodiscard]] uint32_t LCDCharacterCacheSize();

}  // namespace msgkit
