// LCDCharacterTest.cpp — the LCD font's documented glyphs as drawn dots, cell sizes per scale, and the pixmap cache's keys and clearing.
#include "simframe/LCDCharacter.h"

#include "qtsupport/QtTestApplication.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <string>

namespace msgkit {
namespace {

class LCDCharacterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    (void)msgkit_test::TestApplication();
    ClearLCDCharacterCache();
  }
  // No pixmap may outlive the test's application object.
  void TearDown() override { ClearLCDCharacterCache(); }
};

// Dots of the cell as '#' and background as '.', one string per dot row, read from an
// image the character was drawn on (white page) at scale `scale` from (x, y).
std::string DotsDrawn(const QImage& page, int x, int y, int scale) {
  std::string dots;
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 6; ++c) {
      // Every pixel of a dot's scale x scale square must agree.
      const bool dark = qGray(page.pixel(x + c * scale, y + r * scale)) < 128;
      for (int dy = 0; dy < scale; ++dy)
        for (int dx = 0; dx < scale; ++dx)
          if ((qGray(page.pixel(x + c * scale + dx, y + r * scale + dy)) < 128) != dark) return "uneven dot";
      dots += dark ? '#' : '.';
    }
    dots += '|';
  }
  return dots;
}

// The rows as the font's documentation gives them, turned into dots by hand: column 0
// of the cell is always blank, then bits 4..0.
std::string DotsOfRows(const uint8_t (&rows)[8]) {
  std::string dots;
  for (uint8_t row : rows) {
    dots += '.';
    for (int bit = 4; bit >= 0; --bit) dots += (row >> bit) & 1 ? '#' : '.';
    dots += '|';
  }
  return dots;
}

QImage WhitePage() {
  QImage page(40, 40, QImage::Format_RGB32);
  page.fill(Qt::white);
  return page;
}

struct GlyphCase {
  const char* name;
  char character;
  uint8_t rows[8];
};
const GlyphCase kDocumentedGlyphs[] = {
    {"Space", ' ', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {"CapitalA", 'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11, 0x00}},
    {"DigitZero", '0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E, 0x00}},
    {"Dollar", '$', {0x04, 0x0F, 0x14, 0x0E, 0x05, 0x1E, 0x04, 0x00}},
    {"Backslash", '\\', {0x00, 0x10, 0x08, 0x04, 0x02, 0x01, 0x00, 0x00}},
    {"Tilde", '~', {0x08, 0x15, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00}},
    // Outside 32..126: the space.
    {"Delete127", char(127), {0}},
    {"Control7", char(7), {0}},
    {"Code200", char(200), {0}},
    {"Code255", char(255), {0}},
};

TEST_F(LCDCharacterTest, DrawsTheDocumentedGlyphsAtScalesOneAndTwo) {
  for (const GlyphCase& row : kDocumentedGlyphs) {
    SCOPED_TRACE(row.name);
    for (int scale : {1, 2}) {
      SCOPED_TRACE(scale);
      QImage page = WhitePage();
      {
        QPainter painter(&page);
        DrawLCDCharacter(painter, row.character, 3, 5, scale);
      }
      EXPECT_EQ(DotsDrawn(page, 3, 5, scale), DotsOfRows(row.rows));
      // Nothing lands outside the cell.
      for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
          if (x < 3 || y < 5 || x >= 3 + 6 * scale || y >= 5 + 8 * scale)
            ASSERT_EQ(page.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;
      for (int r = 0; r < 8; ++r) EXPECT_EQ(LCDGlyphRows(row.character)[r], row.rows[r]) << "row " << r;
    }
  }
}

TEST_F(LCDCharacterTest, CellIsSixByEightDotsAndOnlyDotsAreOpaque) {
  EXPECT_EQ(LCDCharacterWidth(1), 6);
  EXPECT_EQ(LCDCharacterHeight(1), 8);
  EXPECT_EQ(LCDCharacterWidth(2), 12);
  EXPECT_EQ(LCDCharacterHeight(2), 16);
  const QPixmap one = LCDCharacterPixmap('A', 1);
  const QPixmap two = LCDCharacterPixmap('A', 2);
  EXPECT_EQ(one.size(), QSize(6, 8));
  EXPECT_EQ(two.size(), QSize(12, 16));
  EXPECT_EQ(LCDCharacterCacheSize(), 2u);
  // Drawn on black, a character leaves the page black: the background is see-through.
  QImage page(6, 8, QImage::Format_RGB32);
  page.fill(Qt::black);
  {
    QPainter painter(&page);
    painter.drawPixmap(0, 0, one);
  }
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 6; ++x) ASSERT_EQ(page.pixel(x, y), qRgb(0, 0, 0)) << x << "," << y;
}

TEST_F(LCDCharacterTest, EveryCodeHasItsOwnCacheEntryAndClearingRendersAgain) {
  // Codes that all draw as the space still take one entry each.
  for (char c : {' ', char(127), char(7), char(128), char(255)}) EXPECT_FALSE(LCDCharacterPixmap(c, 1).isNull());
  EXPECT_EQ(LCDCharacterCacheSize(), 5u);
  const QPixmap first = LCDCharacterPixmap('A', 1);
  EXPECT_EQ(LCDCharacterCacheSize(), 6u);
  EXPECT_EQ(LCDCharacterPixmap('A', 1).cacheKey(), first.cacheKey());
  EXPECT_EQ(LCDCharacterCacheSize(), 6u);

  ClearLCDCharacterCache();
  EXPECT_EQ(LCDCharacterCacheSize(), 0u);
  const QPixmap again = LCDCharacterPixmap('A', 1);
  EXPECT_EQ(LCDCharacterCacheSize(), 1u);
  EXPECT_NE(again.cacheKey(), first.cacheKey());
  EXPECT_EQ(again.size(), QSize(6, 8));
}

}  // namespace
}  // namespace msgkit
