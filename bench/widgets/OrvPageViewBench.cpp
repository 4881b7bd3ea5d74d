// OrvPageViewBench.cpp — one page flip of a 128-strip view on a mixer chain into memory, beside the same subscription changes made on the chain directly.
#include "automation/CompleteControlPointValueUpdateGateway.h"
#include "automation/INetworkTransmitter.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/Config.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/LinearFloatControlPointValueNormalizer.h"
#include "controlpoints/SingleAddressSet.h"
#include "controlpoints/SingleValueSet.h"
#include "widgets/OrvPageStrip.h"
#include "widgets/OrvPageView.h"
#include "widgets/OrvTextWidget.h"
#include "widgets/WidgetBenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace msgkit {
namespace {

using namespace component;
using widgetbench::App;
using widgetbench::MemoryTransmitter;

constexpr int16_t kInputs = 256;
constexpr uint32_t kStrips = 128;
// The mixer daemon's chain puts at most this many addresses in one subscription message.
constexpr uint32_t kMaxAddressesPerMessage = 100;
// Each strip shows (Input, Select, c) through its select watcher and three text cells.
const int16_t kStripControls[] = {kSelect, kLevel, kPan, kMute};
constexpr uint32_t kControlsPerStrip = sizeof(kStripControls) / sizeof(kStripControls[0]);
// Every flip unsubscribes one page's addresses and subscribes the other's.
constexpr uint32_t kChangesPerFlip = 2 * kStrips * kControlsPerStrip;

// The pager state a flip moves; the view reads it in UpdateStrips.
class FlipPager : public IPagerAxis {
 public:
  int32_t GetFirstVisibleCellIndex() const override { return first; }
  uint32_t GetNumVisibleCells() const override { return kStrips; }
  void SetIndexList(const Queue<int32_t>*) override {}
  void SetNumCells(uint32_t) override {}
  void ApplyRestoredState() override {}
  void SetFirstVisibleCellIndex(int32_t f) override { first = f; }
  bool Page(bool, Qt::KeyboardModifiers) override { return true; }
  int32_t SaveState(Message&) const override { return 0; }
  void RestoreState(const Message*) override {}
  int32_t first = 0;
};

OrvTextWidget* NewCell(IControlPointValueUpdateGateway* gateway, IPageController* view, QWidget* parent,
                       int16_t control) {
  auto* cell = new OrvTextWidget(gateway, view, parent);
  cell->SetNormalizer(ControlPointValueNormalizerRef(NewObject<LinearFloatControlPointValueNormalizer>(
      ControlPointValue(0.0f), ControlPointValue(100.0f), 0.0f, 1.0f)));
  cell->SetBaseAddress(ControlPointAddress(kInput, control));
  cell->SetOffsetAddress(0, ControlPointAddress(0, 0, 1));
  return cell;
}

class InputStrip : public OrvPageStrip {
 public:
  InputStrip(IControlPointValueUpdateGateway* gateway, IPageController* view, QWidget* parent)
      : OrvPageStrip(ControlPointAddress(kInput, kSelect), 0, gateway, gateway, view, parent) {
    auto* layout = new QVBoxLayout(this);
    for (uint32_t i = 1; i < kControlsPerStrip; ++i) {
      last = NewCell(gateway, view, this, kStripControls[i]);
      layout->addWidget(last);
    }
  }
  bool IsVertical() const override { return false; }
  OrvTextWidget* last = nullptr;
};

class InputsView : public OrvPageView {
 public:
  explicit InputsView(IControlPointValueUpdateGateway* gateway)
      : OrvPageView(gateway, gateway, false, false, 0, 0, false, 0, 0, nullptr), gateway_(gateway) {}
  ControlPointAddress GetAxisAddress(int32_t axis, int32_t& subIndex) const override {
    subIndex = -1;
    return axis == 0 ? ControlPointAddress(kInput) : ControlPointAddress();
  }
  OrvPageStrip* CreateStrip(QWidget* container) override { return new InputStrip(gateway_, this, container); }

 private:
  IControlPointValueUpdateGateway* gateway_;
};

// Hands the chain the configuration of kInputs inputs as the mixer would.
void DeliverConfiguration(CompleteControlPointValueUpdateGateway& chain) {
  ConfigRef config(NewObject<Config>());
  // A failed put leaves the view without strips, which the benchmark reports.
  (void)config->PutSingleMapping(ControlPointAddress(kInput), IndexRangeSet(IndexRange(0, kInputs - 1)));
  const SingleAddressSet address(ControlPointAddress(kSystem, kConfig));
  const SingleValueSet value{ControlPointValue(config)};
  const MessageRef burst = CreateAddressValueMessage(MakeTypeCode("ovr1"), &address, &value);
  chain.BeginIncomingBatch(0);
  (void)chain.NetworkMessageReceived(burst, 0);
  chain.EndIncomingBatch(0);
}

void ReportPerFlip(benchmark::State& state, const MemoryTransmitter& wire, uint64_t sentBefore, uint64_t bytesBefore) {
  const double flips = double(state.iterations());
  state.counters["messages_per_flip"] = double(wire.sent - sentBefore) / flips;
  state.counters["bytes_per_flip"] = double(wire.bytes - bytesBefore) / flips;
  // The fewest messages that can carry a flip at the chain's limit: the unsubscriptions
  // and the subscriptions travel in messages of their own, then the keyed request.
  const uint32_t perKind = kChangesPerFlip / 2;
  state.counters["fewest_messages"] = double(2 * ((perKind + kMaxAddressesPerMessage - 1) / kMaxAddressesPerMessage) + 1);
  state.SetItemsProcessed(state.iterations() * kChangesPerFlip);
}

// A shown view with 128 strips over 256 inputs; each flip moves between the two pages:
// every strip and its cells re-page, their subscription changes leave in one batch,
// and the keyed request that ends the update follows.
void BM_OrvPageView_PageFlip(benchmark::State& state) {
  (void)App();
  MemoryTransmitter wire;
  wire.countBytes = true;
  CompleteControlPointValueUpdateGateway chain(nullptr, &wire, 0, kMaxAddressesPerMessage);
  chain.NetworkConnected(0);
  auto view = std::make_unique<InputsView>(&chain);
  FlipPager pager;
  view->SetPagers(nullptr, &pager);
  // The throttle's clock moves past its 2 s wait on every read: no flip waits for an answer.
  uint64_t nowMicros = 0;
  view->SetClock([&nowMicros] { return nowMicros += 3'000'000; });
  view->show();
  // Subscribed on show: the mixer answers with the configuration.
  DeliverConfiguration(chain);
  QCoreApplication::processEvents();
  if (view->GetNumStrips() != kStrips) {
    state.SkipWithError("the view made no 128 strips");
    return;
  }
  const uint64_t sentBefore = wire.sent;
  const uint64_t bytesBefore = wire.bytes;
  for (auto _ : state) {
    pager.first = pager.first == 0 ? int32_t(kStrips) : 0;
    view->UpdateStrips();
  }
  // The last strip's last cell follows the page: the flips really re-subscribed.
  const auto* lastStrip = static_cast<const InputStrip*>(view->GetStrip(kStrips - 1));
  if (lastStrip->last->GetSubscribedAddress() !=
      ControlPointAddress(kInput, kStripControls[kControlsPerStrip - 1], int16_t(pager.first + int32_t(kStrips) - 1))) {
    state.SkipWithError("the strips did not follow the page");
    return;
  }
  ReportPerFlip(state, wire, sentBefore, bytesBefore);
  view.reset();
  QCoreApplication::processEvents();
}
BENCHMARK(BM_OrvPageView_PageFlip)->Unit(benchmark::kMicrosecond);

// One subscriber per address, as the view's widgets are.
class CellSubscriber : public IControlPointValueSubscriber {
 public:
  explicit CellSubscriber(IControlPointValueUpdateGateway* gateway) : IControlPointValueSubscriber(gateway) {}
  void ControlPointValueUpdated(const ControlPointAddress&, const ControlPointValue&) override {}
};

// The same flip made on the chain directly: in one batch each subscriber drops its
// address on the old page and takes the one on the new page, then the same keyed request.
void BM_OrvPageView_DirectChainFlip(benchmark::State& state) {
  MemoryTransmitter wire;
  wire.countBytes = true;
  CompleteControlPointValueUpdateGateway chain(nullptr, &wire, 0, kMaxAddressesPerMessage);
  chain.NetworkConnected(0);
  std::vector<std::unique_ptr<CellSubscriber>> cells;
  const auto address = [](uint32_t cell, int16_t first) {
    return ControlPointAddress(kInput, kStripControls[cell % kControlsPerStrip],
                               int16_t(first + int16_t(cell / kControlsPerStrip)));
  };
  chain.BeginBatch(nullptr);
  for (uint32_t i = 0; i < kStrips * kControlsPerStrip; ++i) {
    cells.push_back(std::make_unique<CellSubscriber>(&chain));
    (void)chain.AddMixerSubscription(SingleAddressSet(address(i, 0)), cells.back().get());
  }
  (void)chain.EndBatch();
  CellSubscriber keyedAnswer(&chain);
  int16_t first = 0;
  uint32_t serial = 0;
  const uint64_t sentBefore = wire.sent;
  const uint64_t bytesBefore = wire.bytes;
  for (auto _ : state) {
    const int16_t next = first == 0 ? int16_t(kStrips) : 0;
    chain.BeginBatch(nullptr);
    for (uint32_t i = 0; i < cells.size(); ++i) {
      (void)chain.RemoveMixerSubscription(SingleAddressSet(address(i, first)), cells[i].get());
      (void)chain.AddMixerSubscription(SingleAddressSet(address(i, next)), cells[i].get());
    }
    (void)chain.EndBatch();
    char key[16];
    (void)std::snprintf(key, sizeof(key), "pg%u", ++serial);
    const ControlPointAddressSetRef level(NewObject<SingleAddressSet>(ControlPointAddress(kSystem, kLevel)));
    (void)chain.RequestKeyedValues(String(key), level, 0, &keyedAnswer);
    first = next;
  }
  ReportPerFlip(state, wire, sentBefore, bytesBefore);
}
BENCHMARK(BM_OrvPageView_DirectChainFlip)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace msgkit
