// TransportViewBench.cpp — a second of transport updates (TimeCode 30/s, Active Duration 10/s on 16 rows) through a recording gateway, beside QLabel::setText of the same values; and one GO repaint.
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/RecordingGateway.h"
#include "util/SMPTEDisplayNormalizer.h"
#include "widgets/DelayFaderWidget.h"
#include "widgets/WidgetBenchSupport.h"
#include "windows/cues/TimeCodeLabelWidget.h"
#include "windows/cues/TimeLeftButton.h"
#include "windows/cues/TransportRow.h"
#include "windows/cues/TransportView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <vector>

namespace msgkit {
namespace {

using namespace component;
using widgetbench::App;
using widgetbench::FixedPager;

constexpr int16_t kRows = 16;
constexpr int kTimeCodePerSecond = 30;
constexpr int kDurationEvery = 3;  // of the time code ticks: 10 per second

int32_t PackedTimeCode(int64_t frame) {
  const auto f = uint32_t(frame % 30), s = uint32_t((frame / 30) % 60), m = uint32_t((frame / 1800) % 60),
             h = uint32_t(frame / 108000);
  return int32_t((h << 25) | (m << 19) | (s << 13) | (f << 8) | (3u << 3));
}

// 16 players shown, each row's GO button subscribed at the recording gateway; values go to
// the subscribers that gateway recorded, as a gateway delivers them.
struct Transport {
  testkit::RecordingGateway host;
  testkit::RecordingGateway gateway;
  FixedPager pager{uint32_t(kRows)};
  QWidget window;
  TransportView* view = nullptr;
  TimeCodeLabelWidget* label = nullptr;
  std::vector<std::pair<ControlPointAddress, IControlPointValueSubscriber*>> durations;
  int64_t frame = 0;
  int32_t left = 1000;

  Transport() {
    auto* layout = new QVBoxLayout(&window);
    label = new TimeCodeLabelWidget(&gateway, &window);
    label->SetBaseAddress(ControlPointAddress(kSystem, kTimeCode, kEnable));
    layout->addWidget(label);
    view = new TransportView(nullptr, &host, &gateway, nullptr, nullptr, &window);
    view->SetPagers(&pager, nullptr);
    layout->addWidget(view, 1);
    window.resize(1200, 16 * 120);
    window.show();
    ConfigRef config(new Config);
    IndexRangeSet players;
    (void)players.AppendRange(IndexRange(0, kRows - 1));
    (void)config->PutSingleMapping(ControlPointAddress(kAutomation), players);
    view->ControlPointValueUpdated(FrameConfigAddress(), ControlPointValue(config));
    QApplication::processEvents();
    for (uint32_t i = 0; i < view->GetNumStrips(); ++i) {
      TimeLeftButton* go = view->GetRow(i)->GetGoButton();
      durations.emplace_back(go->ComputeEffectiveAddress(false), go);
    }
    label->ControlPointValueUpdated(ControlPointAddress(kSystem, kTimeCode, kEnable), ControlPointValue(true));
  }
  // One second of updates, each tick painted before the next.
  // 0 both kinds of update, 1 the time code alone, 2 the time left alone.
  int mode = 0;
  void Second() {
    for (int tick = 0; tick < kTimeCodePerSecond; ++tick) {
      if (mode != 2) label->ControlPointValueUpdated(ControlPointAddress(kTimeCode), ControlPointValue(PackedTimeCode(frame++)));
      if (mode != 1 && tick % kDurationEvery == 0) {
        left = left > 1 ? left - 1 : 1000;
        for (auto& [address, subscriber] : durations) subscriber->ControlPointValueUpdated(address, ControlPointValue(left));
      }
      QApplication::processEvents();
    }
  }
};

void BM_TransportView_SecondOfUpdates(benchmark::State& state) {
  App();
  Transport transport;
  if (transport.durations.size() != size_t(kRows)) {
    state.SkipWithError("the view made too few rows");
    return;
  }
  transport.mode = int(state.range(0));
  for (auto _ : state) transport.Second();
  state.counters["rows"] = double(transport.durations.size());
  state.SetItemsProcessed(state.iterations() * (kTimeCodePerSecond + kRows * kTimeCodePerSecond / kDurationEvery));
}
BENCHMARK(BM_TransportView_SecondOfUpdates)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The peer: a label and 16 buttons' worth of labels set to the same texts and painted.
void BM_QLabelSetText_SecondOfUpdates(benchmark::State& state) {
  App();
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* clock = new QLabel(&window);
  layout->addWidget(clock);
  std::vector<QLabel*> goes;
  for (int i = 0; i < kRows; ++i) {
    goes.push_back(new QLabel(QStringLiteral("GO"), &window));
    layout->addWidget(goes.back());
  }
  window.resize(1200, 16 * 120);
  window.show();
  QApplication::processEvents();
  const ControlPointValueNormalizerRef text = GetSMPTEDisplayNormalizer(true, true);
  int64_t frame = 0;
  int32_t left = 1000;
  for (auto _ : state) {
    for (int tick = 0; tick < kTimeCodePerSecond; ++tick) {
      const ControlPointValue shown = text->Normalize(ControlPointValue(PackedTimeCode(frame++)));
      clock->setText(QString::fromUtf8(shown.GetString()));
      if (tick % kDurationEvery == 0) {
        left = left > 1 ? left - 1 : 1000;
        for (QLabel* go : goes) go->setText(QString::number(left));
      }
      QApplication::processEvents();
    }
  }
  state.SetItemsProcessed(state.iterations() * (kTimeCodePerSecond + kRows * kTimeCodePerSecond / kDurationEvery));
}
BENCHMARK(BM_QLabelSetText_SecondOfUpdates)->Unit(benchmark::kMillisecond);

// One new time-left value on a GO button: its two pictures and the repaint.
void BM_TimeLeftButton_GoRepaint(benchmark::State& state) {
  App();
  testkit::RecordingGateway gateway;
  TimeLeftButton go(QStringLiteral("GO"), &gateway, nullptr, nullptr);
  go.resize(90, 36);
  go.show();
  QApplication::processEvents();
  const ControlPointAddress address = go.ComputeEffectiveAddress(false);
  int32_t left = 1000;
  for (auto _ : state) {
    left = left > 1 ? left - 1 : 1000;
    go.ControlPointValueUpdated(address, ControlPointValue(left));
    go.repaint();
  }
}
BENCHMARK(BM_TimeLeftButton_GoRepaint)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace msgkit
