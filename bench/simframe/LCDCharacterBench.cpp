// LCDCharacterBench.cpp — repainting an 18-character LCD (3 lines of 6) from the glyph cache beside QPainter::drawText of the same text in a fixed-pitch font.
#include "simframe/LCDCharacter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>

#include <cstdlib>

namespace {

QApplication* App() {
  static int argc = 1;
  static char name[] = "lcd-bench";
  static char* argv[] = {name, nullptr};
  static QApplication* const app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return new QApplication(argc, argv);
  }();
  return app;
}

// What an LCD button shows: three lines of six characters.
const char* const kLines[3] = {"CH 12 ", "-12.5 ", "MUTE A"};

// The LCD button's own size at scale 1: 6 cells + 8 by 3 cells + 8.
QImage LCDPage() {
  QImage page(6 * msgkit::LCDCharacterWidth(1) + 8, 3 * msgkit::LCDCharacterHeight(1) + 8,
              QImage::Format_ARGB32_Premultiplied);
  page.fill(Qt::white);
  return page;
}

// One repaint: background, then 18 cached glyph pixmaps from (4, 4).
void BM_LCDRepaintFromGlyphCache(benchmark::State& state) {
  (void)App();
  QImage page = LCDPage();
  for (auto _ : state) {
    QPainter painter(&page);
    painter.fillRect(page.rect(), Qt::white);
    for (int line = 0; line < 3; ++line)
      for (int column = 0; column < 6; ++column)
        msgkit::DrawLCDCharacter(painter, kLines[line][column], 4 + column * msgkit::LCDCharacterWidth(1),
                                 4 + line * msgkit::LCDCharacterHeight(1), 1);
    painter.end();
    benchmark::DoNotOptimize(page.constBits());
  }
  state.SetItemsProcessed(state.iterations() * 18);
  msgkit::ClearLCDCharacterCache();
}
BENCHMARK(BM_LCDRepaintFromGlyphCache);

// The peer: the same background and three drawText calls of 6 characters in the
// system's fixed-pitch font at the cell height (8 px).
void BM_LCDRepaintWithDrawText(benchmark::State& state) {
  (void)App();
  QImage page = LCDPage();
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPixelSize(msgkit::LCDCharacterHeight(1));
  for (auto _ : state) {
    QPainter painter(&page);
    painter.fillRect(page.rect(), Qt::white);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (int line = 0; line < 3; ++line)
      painter.drawText(4, 4 + (line + 1) * msgkit::LCDCharacterHeight(1), QString::fromLatin1(kLines[line], 6));
    painter.end();
    benchmark::DoNotOptimize(page.constBits());
  }
  state.SetItemsProcessed(state.iterations() * 18);
}
BENCHMARK(BM_LCDRepaintWithDrawText);

}  // namespace
