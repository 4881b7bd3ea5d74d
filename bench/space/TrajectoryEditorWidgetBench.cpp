// TrajectoryEditorWidgetBench.cpp — the trajectory editor's node pass and paint of 10,000 nodes and its nearest-node
// search per mouse move, beside QPainter::drawPolyline of the same points and a linear nearest-point scan.
#include "BenchExit.h"
#include "automation/CompleteControlPointValueUpdateGateway.h"
#include "automation/INetworkTransmitter.h"
#include "controlpoints/ComponentCodes.h"
#include "db/OrvTrajectory.h"
#include "db/OrvTrajectoryNode.h"
#include "space/TrajectoryEditorWidget.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

constexpr int kNodes = 10000;
constexpr int kWidth = 1600;
constexpr int kHeight = 413;
constexpr float kNodeMillis = 100.0f;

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

class DiscardingTransmitter : public INetworkTransmitter {
 public:
  [[nodiscard]] int32_t SendMessageToConnection(const MessageRef&, int32_t) override { return 0; }
};

float PanOf(int i) { return std::sin(float(i) * 0.01f) * 0.9f; }

// An editor showing a 10,000-node pan trajectory, the whole of it in view.
struct LoadedEditor {
  LoadedEditor() {
    (void)BenchApp();
    editor = std::make_unique<TrajectoryEditorWidget>(nullptr, &chain, nullptr, nullptr);
    editor->resize(kWidth, kHeight);
    editor->show();
    editor->SetViewModeInt(1);
    editor->ControlPointValueUpdated(editor->ComputeEffectiveAddress(true), ControlPointValue(int32_t(1)));
    OrvTrajectory trajectory;
    MessageRef message = ObtainMessageFromPool(0);
    (void)trajectory.SaveToMessage(*message);
    editor->NodeDataUpdated(String("default/traj/1"), message);
    for (int i = 0; i < kNodes; ++i) {
      OrvTrajectoryNode node;
      node.SetDuration(kNodeMillis);
      node.SetPan(PanOf(i));
      MessageRef data = ObtainMessageFromPool(0);
      (void)node.SaveToMessage(*data);
      const std::string label = "I" + std::to_string(i);
      editor->NodeDataUpdated(String(("default/traj/1/" + label).c_str()), data);
      editor->IndexEntryInserted(String("default/traj/1"), i, String(label.c_str()));
    }
    editor->NodeUpdatesDone();
    editor->SetDisplayRange(0.0f, kNodes * kNodeMillis, false);
    // A live pan from the player, so the live curve is drawn beside the stored one.
    editor->ControlPointValueUpdated(
        ControlPointAddress(component::kBus, component::kTrajectory, component::kPan, 0), ControlPointValue(0.1f));
  }
  DiscardingTransmitter wire;
  CompleteControlPointValueUpdateGateway chain{nullptr, &wire, 0, 100};
  std::unique_ptr<TrajectoryEditorWidget> editor;
};

// Made at first use and gone before main returns: a widget destroyed among the static
// objects after Qt's own crashed the program at its exit.
std::unique_ptr<LoadedEditor>& EditorSlot() {
  static std::unique_ptr<LoadedEditor> loaded;
  return loaded;
}

LoadedEditor& Editor() {
  std::unique_ptr<LoadedEditor>& loaded = EditorSlot();
  if (!loaded) {
    loaded = std::make_unique<LoadedEditor>();
    bench_exit::RunAtBenchEnd([] { EditorSlot().reset(); });
  }
  return *loaded;
}

// The same points as the editor draws them, computed as it does.
std::vector<QPoint> Points(const TrajectoryEditorWidget& editor) {
  std::vector<QPoint> points;
  points.reserve(kNodes);
  for (int i = 0; i < kNodes; ++i) points.emplace_back(editor.TimeToX(float(i) * kNodeMillis), editor.ValueToY(PanOf(i)));
  return points;
}

void BM_TrajectoryEditorWidget_NodePassAndPaint(benchmark::State& state) {
  TrajectoryEditorWidget& editor = *Editor().editor;
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    editor.render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
  state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_TrajectoryEditorWidget_NodePassAndPaint)->Unit(benchmark::kMicrosecond);

// What the paint costs without nodes: background, grid, rules and playhead.
void BM_TrajectoryEditorWidget_PaintWithoutNodes(benchmark::State& state) {
  (void)BenchApp();
  DiscardingTransmitter wire;
  CompleteControlPointValueUpdateGateway chain{nullptr, &wire, 0, 100};
  TrajectoryEditorWidget editor(nullptr, &chain, nullptr, nullptr);
  editor.resize(kWidth, kHeight);
  editor.show();
  editor.SetDisplayRange(0.0f, kNodes * kNodeMillis, false);
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    editor.render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_TrajectoryEditorWidget_PaintWithoutNodes)->Unit(benchmark::kMicrosecond);

// The peer: background fills and one polyline of the same points (the stored curve alone).
void BM_QPainter_DrawPolyline(benchmark::State& state) {
  TrajectoryEditorWidget& editor = *Editor().editor;
  const std::vector<QPoint> points = Points(editor);
  const QColor base = editor.palette().color(QPalette::Active, QPalette::Base);
  const QColor text = editor.palette().color(QPalette::Active, QPalette::Text);
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, kWidth, kHeight), base);
    painter.setPen(text);
    painter.drawPolyline(points.data(), int(points.size()));
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
  state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_QPainter_DrawPolyline)->Unit(benchmark::kMicrosecond);

// A second peer, like for like: the same picture painted directly, point by point, as
// the editor would without its column decimation and batching: both backgrounds, the
// live and the stored polyline and a square per node.
void BM_QPainter_SamePictureDirect(benchmark::State& state) {
  TrajectoryEditorWidget& editor = *Editor().editor;
  const std::vector<QPoint> points = Points(editor);
  std::vector<QPoint> live;
  live.reserve(points.size());
  for (int i = 0; i < kNodes; ++i) live.emplace_back(points[size_t(i)].x(), editor.ValueToY(PanOf(i) + 0.1f));
  const QColor base = editor.palette().color(QPalette::Active, QPalette::Base);
  const QColor text = editor.palette().color(QPalette::Active, QPalette::Text);
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter painter(&image);
    painter.fillRect(QRect(0, 13, kWidth, kHeight - 13), base);
    painter.fillRect(QRect(0, 0, kWidth, 13), base);
    painter.setPen(QColor(Qt::cyan));
    painter.drawPolyline(live.data(), int(live.size()));
    painter.setPen(text);
    painter.drawPolyline(points.data(), int(points.size()));
    for (const QPoint& p : points) painter.fillRect(QRect(QPoint(p.x() - 2, p.y() - 2), QPoint(p.x() + 1, p.y() + 1)), text);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
  state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_QPainter_SamePictureDirect)->Unit(benchmark::kMicrosecond);

void BM_TrajectoryEditorWidget_FindNearestNode(benchmark::State& state) {
  TrajectoryEditorWidget& editor = *Editor().editor;
  int x = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(editor.FindNearestNode(QPoint(x, 200), 6));
    x = (x + 37) % kWidth;
  }
  state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_TrajectoryEditorWidget_FindNearestNode)->Unit(benchmark::kMicrosecond);

// The peer: a linear scan for the nearest of precomputed points.
void BM_LinearNearestPointScan(benchmark::State& state) {
  const std::vector<QPoint> points = Points(*Editor().editor);
  int x = 0;
  for (auto _ : state) {
    int best = -1;
    int64_t bestDistance = 0;
    for (size_t i = 0; i < points.size(); ++i) {
      const int64_t dx = points[i].x() - x;
      const int64_t dy = points[i].y() - 200;
      const int64_t distance = dx * dx + dy * dy;
      if (best < 0 || distance < bestDistance) {
        best = int(i);
        bestDistance = distance;
      }
    }
    benchmark::DoNotOptimize(best);
    x = (x + 37) % kWidth;
  }
  state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_LinearNearestPointScan)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace msgkit
