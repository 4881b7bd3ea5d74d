// PanoscapeSceneDragBench.cpp — dragging 500 selected speaker nodes in a shown Panoscape view (snap, confine, drag box, repaint) per mouse move,
// beside a plain QGraphicsView moving the same node items flagged ItemIsMovable.
#include "db/OrvPanoscape.h"
#include "db/OrvSpaceNode.h"
#include "msgkit/message/Message.h"
#include "space/MapGeometry.h"
#include "space/OrvSpaceNodeItem.h"
#include "space/PanoscapeColors.h"
#include "space/PanoscapeGraphicsScene.h"
#include "space/PanoscapeGraphicsView.h"
#include "space/PanoscapeGridSpacing.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QWindow>

#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace msgkit {
namespace {

constexpr int kNodes = 500;
constexpr int kViewSide = 1000;

QApplication* BenchApp() {
  static int argc = 1;
  static char name[] = "space-drag-bench";
  static char* argv[] = {name, nullptr};
  static QApplication* const app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return new QApplication(argc, argv);
  }();
  return app;
}

// Node positions in the middle of the map, so that drags stay clear of its edge.
const std::vector<Point>& Positions() {
  static const std::vector<Point> points = [] {
    std::mt19937 random(4242);
    std::uniform_real_distribution<float> coordinate(-400.0f, 400.0f);
    std::vector<Point> out;
    for (int i = 0; i < kNodes; ++i) out.emplace_back(coordinate(random), coordinate(random));
    return out;
  }();
  return points;
}

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void Send(QGraphicsView& view, QEvent::Type type, const QPointF& scenePoint) {
  QWidget* viewport = view.viewport();
  const QPoint at = view.mapFromScene(scenePoint);
  QMouseEvent event(type, QPointF(at), QPointF(viewport->mapToGlobal(at)),
                    type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &event);
}

// Each iteration: one mouse move of the drag, then the viewport painted at once.
// `dragging` tells whether the press and a first move started the drag.
void RunDrag(benchmark::State& state, QGraphicsView& view, const QPointF& grabbed,
             const std::function<bool()>& dragging, const char* failure) {
  // Exposed first, or the offscreen platform paints nothing.
  for (int i = 0; i < 20 && !view.windowHandle()->isExposed(); ++i) QApplication::processEvents();
  QApplication::processEvents();
  if (!view.windowHandle()->isExposed()) {
    state.SkipWithError("the view was never exposed");
    return;
  }
  Send(view, QEvent::MouseButtonPress, grabbed);
  Send(view, QEvent::MouseMove, grabbed + QPointF(20.0, 20.0));
  if (!dragging()) {
    state.SkipWithError(failure);
    return;
  }
  const double cpuStart = ProcessCpuSeconds();
  int step = 0;
  for (auto _ : state) {
    step = (step + 1) % 40;
    Send(view, QEvent::MouseMove, grabbed + QPointF(step * 2.5, step * 1.5));
    view.viewport()->repaint();
  }
  state.counters["cpu_ms_per_move"] =
      benchmark::Counter((ProcessCpuSeconds() - cpuStart) * 1e3 / double(state.iterations()));
}

void BM_PanoscapeView_DragSelectedNodes(benchmark::State& state) {
  BenchApp();
  PanoscapeGraphicsScene scene(kMapSlotA, nullptr, nullptr, nullptr);
  scene.SetPanoscapeID(3);
  {
    OrvPanoscape map;  // editable
    MessageRef archive = ObtainMessageFromPool(map.GetTypeCode());
    if (map.SaveToMessage(*archive) != 0) std::abort();
    scene.NodeUpdatesBegin();
    scene.NodeDataUpdated(String("default/maps/3"), archive);
    scene.NodeUpdatesDone();
  }
  const PanoscapeGridSpacing spacing(10, 2, 10, 2);
  scene.ApplyGridSpacings(spacing, spacing);
  scene.SetDisplayFlags(kDefaultMapDisplayFlags | (1u << uint32_t(MapDisplayBit::kSnapToCartesianGrid)));
  scene.NodeUpdatesBegin();
  for (int i = 0; i < kNodes; ++i) {
    OrvSpaceNode node;
    node.SetPosition(Positions()[size_t(i)]);
    node.SetType(1);
    node.SetOutput(int16_t(i % 64));
    MessageRef archive = ObtainMessageFromPool(node.GetTypeCode());
    if (node.SaveToMessage(*archive) != 0) std::abort();
    scene.NodeDataUpdated(String(("default/maps/3/nodes/" + std::to_string(i)).c_str()), archive);
  }
  scene.NodeUpdatesDone();
  if (scene.GetNumNodes() != size_t(kNodes)) std::abort();
  PanoscapeGraphicsView view(&scene);
  view.resize(kViewSide, kViewSide);
  view.show();
  (void)scene.SelectAll();
  RunDrag(state, view, ToSceneCoordinates(Positions()[0]), [&scene] { return scene.IsDragging(); },
          "the press did not start a drag");
  // No release: it would send the move to a database.
}

// The peer: the same node items in a plain scene, all selected and movable, dragged by
// the toolkit's own item interaction (which moves every item on every move).
void BM_QGraphicsView_DragMovableItems(benchmark::State& state) {
  BenchApp();
  ApplyMapColorScheme(QApplication::palette(), false);
  QGraphicsScene scene(0.0, 0.0, 1000.0, 1000.0);
  std::vector<std::unique_ptr<OrvSpaceNodeItem>> items;
  for (int i = 0; i < kNodes; ++i) {
    auto item = std::make_unique<OrvSpaceNodeItem>(&scene, i);
    OrvSpaceNode node;
    node.SetPosition(Positions()[size_t(i)]);
    node.SetType(1);
    node.SetOutput(int16_t(i % 64));
    MessageRef archive = ObtainMessageFromPool(node.GetTypeCode());
    if (node.SaveToMessage(*archive) != 0 || item->SetFromMessage(*archive) != 0) std::abort();
    item->setFlags(QGraphicsItem::ItemIsMovable | QGraphicsItem::ItemIsSelectable);
    item->setSelected(true);
    items.push_back(std::move(item));
  }
  QGraphicsView view(&scene);
  view.resize(kViewSide, kViewSide);
  view.show();
  const QPointF start = items[0]->pos();
  RunDrag(state, view, ToSceneCoordinates(Positions()[0]), [&] { return items[0]->pos() != start; },
          "the toolkit did not move the items");
  for (auto& item : items) scene.removeItem(item.get());
}

BENCHMARK(BM_PanoscapeView_DragSelectedNodes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QGraphicsView_DragMovableItems)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace msgkit
