// ContinuousControlBench.cpp — 1,000 value updates with partial repaint on a fader and a meter, beside QSlider and QProgressBar of the same size.
#include "controlpoints/ComponentCodes.h"
#include "widgets/OrvFader.h"
#include "widgets/OrvMeter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QProgressBar>
#include <QSlider>

#include <cstdlib>

namespace msgkit {
namespace {

constexpr int kUpdates = 1000;

QApplication* App() {
  static int argc = 1;
  static char name[] = "ContinuousControlBench";
  static char* argv[] = {name, nullptr};
  static QApplication* const app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return new QApplication(argc, argv);
  }();
  return app;
}

// A value sweeping up and down, so each update moves the control.
float Sweep(int i) {
  const int step = i % 200;
  return float(step < 100 ? step : 200 - step) / 100.0f;
}

// Each update hands the control its new value and lets the paint run.
template <typename Control>
void RunBound(benchmark::State& state, Control& control) {
  control.SetBaseAddress(ControlPointAddress(component::kInput, component::kLevel, 1));
  control.resize(21, 145);
  control.show();
  QApplication::processEvents();
  for (auto _ : state) {
    for (int i = 0; i < kUpdates; ++i) {
      control.ControlPointValueUpdated(control.GetSubscribedAddress(), ControlPointValue(Sweep(i)));
      QApplication::processEvents();
    }
  }
  state.SetItemsProcessed(state.iterations() * kUpdates);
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
  for (auto _ : state) {
    for (int i = 0; i < kUpdates; ++i) {
      slider.setValue(int(Sweep(i) * 1000.0f));
      QApplication::processEvents();
    }
  }
  state.SetItemsProcessed(state.iterations() * kUpdates);
}
BENCHMARK(BM_QSliderUpdates)->Unit(benchmark::kMillisecond);

void BM_MeterUpdates(benchmark::State& state) {
  App();
  OrvMeterWidget meter(true, nullptr, nullptr, nullptr);
  meter.SetRangeInfo(GetDefaultMeterColorRanges());
  RunBound(state, meter);
}
BENCHMARK(BM_MeterUpdates)->Unit(benchmark::kMillisecond);

void BM_QProgressBarUpdates(benchmark::State& state) {
  App();
  QProgressBar bar;
  bar.setOrientation(Qt::Vertical);
  bar.setTextVisible(false);
  bar.setRange(0, 1000);
  bar.resize(21, 145);
  bar.show();
  QApplication::processEvents();
  for (auto _ : state) {
    for (int i = 0; i < kUpdates; ++i) {
      bar.setValue(int(Sweep(i) * 1000.0f));
      QApplication::processEvents();
    }
  }
  state.SetItemsProcessed(state.iterations() * kUpdates);
}
BENCHMARK(BM_QProgressBarUpdates)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace msgkit
