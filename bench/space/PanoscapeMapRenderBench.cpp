// PanoscapeMapRenderBench.cpp — drawing a labelled map of 200 nodes, 600 links and 300 trisets into a 1000 x 1000 image,
// through the map items and, as the peer, with QPainter calls of the same shapes and texts.
#include "space/MapGeometry.h"
#include "space/OrvSpaceLinkItem.h"
#include "space/OrvSpaceNodeItem.h"
#include "space/OrvTrisetItem.h"
#include "space/PanoscapeColors.h"
#include "space/PanoscapeItemScene.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGraphicsSimpleTextItem>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include <array>
#include <cstdlib>
#include <vector>

namespace msgkit {
namespace {

// Times whole frames of one fixed map drawn in two ways. Layout generates positions, labels and
// connections once, and both ways read them from there. RenderMapThroughScene turns them into
// scene items before timing starts and then renders the scene repeatedly, with or without marking
// the labels as changed; the direct version issues painter calls in every frame. Both apply the
// same colour scheme and clear an image of the same size and format, so the frame times can be set
// side by side.
constexpr int kNodes = 200;
constexpr int kLinks = 600;
constexpr int kTrisets = 300;
constexpr int kImageSide = 1000;

// Has to run before palettes, fonts or items are used. The statics live as long as the
// application, which keeps referring to argc and argv.
QApplication* BenchApp() {
  static int argc = 1;
  static char name[] = "space-bench";
  static char* argv[] = {name, nullptr};
  static QApplication* const app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return new QApplication(argc, argv);
  }();
  return app;
}

// Items that ask their scene about the editing lock are told that the map is open.
class EditableMapScene : public PanoscapeItemScene {
 public:
  [[nodiscard]] bool IsMapEditingLocked() const override { return false; }
};

// A fixed pseudo-random layout, the same for both ways of drawing.
struct MapLayout {
  std::vector<QPointF> nodes;
  std::vector<QString> nodeLabels;
  std::vector<std::pair<int, int>> links;
  std::vector<QString> linkLabels;
  std::vector<std::array<int, 3>> trisets;

  // The order of the loops is part of the layout: all of them draw from the same seed, so an extra
  // draw in one shifts every value after it.
  MapLayout() {
    uint32_t seed = 12345;
    const auto next = [&seed](uint32_t range) {
      // Unsigned arithmetic wraps modulo 2^32, which is intended here. The shift drops the low
      // bits, which repeat after short periods in such a generator. The first step takes the seed
      // from 12345 to 3554416254; shifted that is 13884438, and modulo 960 it gives 918, hence a
      // coordinate of 938.
      seed = seed * 1103515245u + 12345u;
      return (seed >> 8) % range;
    };
    for (int i = 0; i < kNodes; ++i) {
      // Coordinates run from 20 to 979, which keeps node centres at least 20 pixels inside the
      // image.
      nodes.emplace_back(20 + next(960), 20 + next(960));
      nodeLabels.push_back(QStringLiteral("%1 N%2").arg(i + 1).arg(i));
    }
    for (int i = 0; i < kLinks; ++i) {
      // Ends are drawn independently, so a link may start and end at the same node; the corners of
      // a triset can coincide too.
      links.emplace_back(int(next(kNodes)), int(next(kNodes)));
      linkLabels.push_back(QStringLiteral("+3.0dB"));
    }
    for (int i = 0; i < kTrisets; ++i) trisets.push_back({int(next(kNodes)), int(next(kNodes)), int(next(kNodes))});
  }
};

const MapLayout& Layout() {
  static const MapLayout layout;
  return layout;
}

// Labels keep a device-coordinate pixmap: `RepaintChanged` re-renders every label each frame
// (each text or colour changed), the plain form repaints an unchanged map.
void RenderMapThroughScene(benchmark::State& state, bool labelsChanged) {
  BenchApp();
  ApplyMapColorScheme(QApplication::palette(), false);
  const MapLayout& layout = Layout();
  EditableMapScene scene;
  scene.setSceneRect(0, 0, kImageSide, kImageSide);
  for (int i = 0; i < kTrisets; ++i) {
    // The scene takes ownership of the items and deletes them when it goes out of scope at the end
    // of the function.
    auto* item = new OrvTrisetItem(&scene, i);
    const auto& t = layout.trisets[size_t(i)];
    // Items are placed at the centre of their shape, with the outline relative to that point;
    // links below do the same with their midpoint.
    const QPointF c = (layout.nodes[size_t(t[0])] + layout.nodes[size_t(t[1])] + layout.nodes[size_t(t[2])]) / 3.0;
    item->setPolygon(QPolygonF({layout.nodes[size_t(t[0])] - c, layout.nodes[size_t(t[1])] - c,
                                layout.nodes[size_t(t[2])] - c}));
    item->setPos(c);
    item->UpdateLabel();
  }
  for (int i = 0; i < kNodes; ++i) {
    auto* item = new OrvSpaceNodeItem(&scene, i);
    item->SetLabelText(layout.nodeLabels[size_t(i)]);
    // The layout is in scene coordinates but SetPosition takes map coordinates, hence the
    // conversion.
    item->SetPosition(ToMapCoordinates(layout.nodes[size_t(i)]));
    item->UpdateLabel();
  }
  for (int i = 0; i < kLinks; ++i) {
    auto* item = new OrvSpaceLinkItem(&scene, i, layout.links[size_t(i)].first);
    item->SetType(1);
    item->SetWeight(2.0f);
    const QPointF a = layout.nodes[size_t(layout.links[size_t(i)].first)];
    const QPointF b = layout.nodes[size_t(layout.links[size_t(i)].second)];
    const QPointF mid = (a + b) / 2.0;
    item->setPos(mid);
    item->setLine(QLineF(a - mid, b - mid));
    item->UpdateLabel();
  }
  QImage image(kImageSide, kImageSide, QImage::Format_ARGB32_Premultiplied);
  std::vector<QGraphicsItem*> labels;
  // items() also returns child items, so labels attached to map items are found. They are
  // collected before timing so that the search does not count towards a frame.
  for (QGraphicsItem* item : scene.items()) {
    if (item->type() == QGraphicsSimpleTextItem::Type) labels.push_back(item);
  }
  for (auto _ : state) {
    if (labelsChanged) {
      for (QGraphicsItem* label : labels) label->update();
    }
    image.fill(Qt::white);
    QPainter painter(&image);
    scene.render(&painter, QRectF(0, 0, kImageSide, kImageSide), scene.sceneRect());
    // The painter must finish before the image is handed on or filled again for the next frame.
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
  // One item is one frame, so the reported rate is frames per second.
  state.SetItemsProcessed(state.iterations());
}

void BM_PanoscapeScene_RenderMap(benchmark::State& state) { RenderMapThroughScene(state, false); }
void BM_PanoscapeScene_RenderMapLabelsChanged(benchmark::State& state) { RenderMapThroughScene(state, true); }

void BM_QPainterDirect_RenderMap(benchmark::State& state) {
  BenchApp();
  ApplyMapColorScheme(QApplication::palette(), false);
  const MapLayout& layout = Layout();
  // Colours are read after the scheme is applied and before the loop, which leaves the lookups out
  // of the frame time.
  const QColor text = GetMapColor(MapColor::kWindowText);
  const QColor line = GetMapColor(MapColor::kTrisetLine);
  const QColor fill = GetMapColor(MapColor::kTrisetFill);
  QColor link = GetMapColor(MapColor::kLinkGreen);
  QColor linkPen = link;
  // The line is drawn at alpha 100 of 255, about 39 percent opaque, while the link's text keeps
  // the full colour.
  linkPen.setAlpha(100);
  const QFont font = QApplication::font();
  QImage image(kImageSide, kImageSide, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    // Later calls paint over earlier ones, so nodes cover trisets and links cover both.
    for (int i = 0; i < kTrisets; ++i) {
      const auto& t = layout.trisets[size_t(i)];
      const QPointF c = (layout.nodes[size_t(t[0])] + layout.nodes[size_t(t[1])] + layout.nodes[size_t(t[2])]) / 3.0;
      painter.setPen(QPen(line));
      painter.setBrush(QBrush(fill));
      painter.drawPolygon(QPolygonF({layout.nodes[size_t(t[0])], layout.nodes[size_t(t[1])], layout.nodes[size_t(t[2])]}));
      painter.drawText(c, QString::number(i));
    }
    for (int i = 0; i < kNodes; ++i) {
      const QPointF p = layout.nodes[size_t(i)];
      // A 9 by 9 square centred on the node: for p = (100, 100) it spans 95.5 to 104.5 on both
      // axes.
      painter.fillRect(QRectF(p.x() - 4.5, p.y() - 4.5, 9, 9), text);
      painter.setPen(QPen(text));
      // drawText positions the baseline rather than the top of the text. The offsets add up to
      // (10, 2), so a node at (100, 100) has its label starting at (110, 102).
      painter.drawText(p + QPointF(10, -10 + 12), layout.nodeLabels[size_t(i)]);
    }
    for (int i = 0; i < kLinks; ++i) {
      const QPointF a = layout.nodes[size_t(layout.links[size_t(i)].first)];
      const QPointF b = layout.nodes[size_t(layout.links[size_t(i)].second)];
      // The square cap extends the line by half the pen width, one pixel here, beyond each end.
      painter.setPen(QPen(QBrush(linkPen), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
      painter.drawLine(QLineF(a, b));
      painter.setPen(QPen(link));
      painter.drawText((a + b) / 2.0 + QPointF(0, 12), layout.linkLabels[size_t(i)]);
    }
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
  state.SetItemsProcessed(state.iterations());
}

// All three use the same unit and five repetitions, and print just the aggregates, so their rows
// can be compared directly.
BENCHMARK(BM_PanoscapeScene_RenderMap)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PanoscapeScene_RenderMapLabelsChanged)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_QPainterDirect_RenderMap)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace msgkit
