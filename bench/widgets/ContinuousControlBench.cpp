// ContinuousControlBench.cpp — 1,000 value updates with partial repaint on a fader, a meter and a text cell, beside QSlider, QProgressBar and QLabel of the same size and a widget that paints nothing, with allocations per update.
#include "AllocationCounter.h"
#include "controlpoints/ComponentCodes.h"
#include "widgets/OrvFader.h"
#include "widgets/OrvMeter.h"
#include "widgets/OrvTextWidget.h"
#include "widgets/WidgetBenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QSlider>

#include <atomic>
#include <cstdint>
#include <cstdlib>


namespace msgkit {
namespace {

using widgetbench::App;

constexpr int kUpdates = 1000;

// A value sweeping up and down, so each update moves the control.
float Sweep(int i) {
  const int step = i % 200;
  return float(step < 100 ? step : 200 - step) / 100.0f;
}

void ReportUpdates(benchmark::State& state, uint64_t allocationsBefore) {
  const double updates = double(state.iterations()) * kUpdates;
  state.SetItemsProcessed(int64_t(updates));
  state.counters["allocs_per_update"] =
      double(gAllocations.load(std::memory_order_relaxed) - allocationsBefore) / updates;
}

// Each update hands the control its new value and lets the paint run.
template <typename Control>
void RunBound(benchmark::State& state, Control& control, QSize size = QSize(21, 145)) {
  control.SetBaseAddress(ControlPointAddress(component::kInput, component::kLevel, 1));
  control.resize(size);
  control.show();
  QApplication::processEvents();
  const uint64_t before = gAllocations.load(std::memory_order_relaxed);
  for (auto _ : state) {
    for (int i = 0; i < kUpdates; ++i) {
      control.ControlPointValueUpdated(control.GetSubscribedAddress(), ControlPointValue(Sweep(i)));
      QApplication::processEvents();
    }
  }
  ReportUpdates(state, before);
}

void BM_FaderUpdates(benchmark::State& state) {
  App();
  OrvFaderWidget fader(false, nullptr, nullptr, nullptr);
  RunBound(state, fader);
}
BENCHMARK(BM_FaderUpdates)->Unit(benchmark::kMillisecond);

void BM_QSliderUpdates(benchmark::State& state) {
  App();
  QSlider slider(Qt::Vertical);
  slider.setRange(0, 1000);
  slider.resize(21, 145);
  slider.show();
  QApplication::processEvents();
  const uint64_t before = gAllocations.load(std::memory_order_relaxed);
  for (auto _ : state) {
    for (int i = 0; i < kUpdates; ++i) {
      slider.setValue(int(Sweep(i) * 1000.0f));
      QApplication::processEvents();
    }
  }
  ReportUpdates(state, before);
}
BENCHMARK(BM_QSliderUpdates)->Unit(benchmark::kMillisecond);

void BM_MeterUpdates(benchmark::State& state) {
  App();
  OrvMeterWidget meter(true, nullptr, nullptr, nullptr);
  meter.SetRangeInfo(GetDefaultMeterColorRanges());
  RunBound(state, meter);
}
BENCHMARK(BM_MeterUpdates)->Unit(benchmark::kMillisecond);

// The floor under every control: a widget that asks for the same partial repaint and paints
// nothing; what Qt itself allocates for an update request and its paint pass.
class BareRepaintWidget : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {}
};

void BM_BareWidgetPartialRepaints(benchmark::State& state) {
  App();
  BareRepaintWidget widget;
  widget.resize(21, 145);
  widget.show();
  QApplication::processEvents();
  const uint64_t before = gAllocations.load(std::memory_order_relaxed);
  for (auto _ : state) {
    for (int i = 0; i < kUpdates; ++i) {
      widget.update(0, 145 - int(Sweep(i) * 145.0f), 21, 2);
      QApplication::processEvents();
    }
  }
  ReportUpdates(state, before);
}
BENCHMARK(BM_BareWidgetPartialRepaints)->Unit(benchmark::kMillisecond);

void BM_QProgressBarUpdates(benchmark::State& state) {
  App();
  QProgressBar bar;
  bar.setOrientation(Qt::Vertical);
  bar.setTextVisible(false);
  bar.setRange(0, 1000);
  bar.resize(21, 145);
  bar.show();
  QApplication::processEvents();
  const uint64_t before = gAllocations.load(std::memory_order_relaxed);
  for (auto _ : state) {
    for (int i = 0; i < kUpdates; ++i) {
      bar.setValue(int(Sweep(i) * 1000.0f));
      QApplication::processEvents();
    }
  }
  ReportUpdates(state, before);
}
BENCHMARK(BM_QProgressBarUpdates)->Unit(benchmark::kMillisecond);

// A level cell: its own text and level bar per update, pictures from the shared cache.
void BM_TextCellUpdates(benchmark::State& state) {
  App();
  OrvTextWidget cell(nullptr, nullptr, nullptr);
  cell.resize(60, 20);
  RunBound(state, cell, QSize(60, 20));
}
BENCHMARK(BM_TextCellUpdates)->Unit(benchmark::kMillisecond);

void BM_QLabelUpdates(benchmark::State& state) {
  App();
  QLabel label;
  label.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label.setFrameShape(QFrame::Panel);
  label.resize(60, 20);
  label.show();
  QApplication::processEvents();
  const uint64_t before = gAllocations.load(std::memory_order_relaxed);
  for (auto _ : state) {
    for (int i = 0; i < kUpdates; ++i) {
      label.setText(QString::asprintf("%.02f", double(Sweep(i))));
      QApplication::processEvents();
    }
  }
  ReportUpdates(state, before);
}
BENCHMARK(BM_QLabelUpdates)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace msgkit
