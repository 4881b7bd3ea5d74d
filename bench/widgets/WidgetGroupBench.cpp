// WidgetGroupBench.cpp — copy and paste of a group of 48 strips × 20 holders (archive, flatten, restore in one batch per gateway), beside the same paste done with one list value set.
#include "automation/CompleteControlPointValueUpdateGateway.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "controlpoints/TableAddressSet.h"
#include "controlpoints/TableValueSet.h"
#include "msgkit/util/ByteBuffer.h"
#include "util/SimpleClipboardTarget.h"
#include "widgets/OrvTextWidget.h"
#include "widgets/OrvWidgetGroups.h"
#include "widgets/WidgetBenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <vector>

namespace msgkit {
namespace {

using widgetbench::App;
using widgetbench::MemoryTransmitter;

constexpr int kStrips = 48;
constexpr int kHoldersPerStrip = 20;
constexpr int kHolders = kStrips * kHoldersPerStrip;
// Two sources with different values, so every paste changes every target value and
// each one really goes out (an unchanged value is not re-sent).
constexpr int kSources = 2;
constexpr int kTarget = kSources;

// Input Level (strip, holder) of group g: the groups sit on separate strips.
ControlPointAddress Address(int group, int strip, int holder) {
  return ControlPointAddress(component::kInput, component::kLevel, int16_t(group * kStrips + strip), int16_t(holder));
}

ControlPointValue SourceValue(int source, int i) { return ControlPointValue(float(source) + float(i) * 0.001f); }

// A shown window on one mixer chain into memory: two source groups and one target
// group, each 48 strip groups of 20 text cells inside an outer group, every cell
// subscribed and holding its value.
struct PasteWindow {
  MemoryTransmitter wire;
  CompleteControlPointValueUpdateGateway chain{nullptr, &wire, 0, 100};
  QWidget window;
  OrvWidgetGroup* groups[kSources + 1] = {};

  PasteWindow() {
    chain.NetworkConnected(0);
    for (int g = 0; g <= kSources; ++g) {
      groups[g] = new OrvWidgetGroup(&window);
      for (int s = 0; s < kStrips; ++s) {
        auto* strip = new OrvWidgetGroup(groups[g]);
        for (int h = 0; h < kHoldersPerStrip; ++h) {
          auto* cell = new OrvTextWidget(&chain, nullptr, strip);
          cell->SetBaseAddress(Address(g, s, h));
        }
      }
    }
    window.show();
    Hashtable<ControlPointAddress, ControlPointValue> values;
    for (int g = 0; g <= kSources; ++g) {
      for (int i = 0; i < kHolders; ++i) {
        (void)values.PutValue(Address(g, i / kHoldersPerStrip, i % kHoldersPerStrip), SourceValue(g, i));
      }
    }
    const TableAddressSet<ControlPointValue> addresses(&values);
    const TableValueSet<ControlPointAddress> valueSet(&values);
    const MessageRef burst = CreateAddressValueMessage(MakeTypeCode("ovr1"), &addresses, &valueSet);
    chain.BeginIncomingBatch(0);
    (void)chain.NetworkMessageReceived(burst, 0);
    chain.EndIncomingBatch(0);
  }
};

void ReportPerHolder(benchmark::State& state) {
  state.counters["us_per_holder"] =
      // Inverted rate of holders × 1e-6: microseconds per holder.
      benchmark::Counter(double(kHolders) * 1e-6,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(state.iterations() * kHolders);
}

// Copy group `source` and paste it on the target as the Edit menu does: the archive
// written to the clipboard's bytes, which are read in place and restored inside one
// batch per gateway.
// Not inlined, so a profiler can count one paste whole. Null, or the failure.
[[gnu::noinline]] const char* PasteGroup(PasteWindow& paste, int source) {
  const ByteBufferRef bytes = ObtainScratchByteBufferFromPool(0);
  if (!bytes || SaveArchiveBytes(*paste.groups[source], *bytes) != 0) return "save failed";
  if (!RestoreFromArchiveBytes(*paste.groups[kTarget], bytes->GetBuffer(), bytes->GetNumBytes(), kArchiveFlagPaste)) {
    return "unreadable bytes";
  }
  return nullptr;
}

// The wire messages one paste sent, beside the time per holder.
void ReportPerPaste(benchmark::State& state, uint64_t sentBefore, const PasteWindow& paste) {
  state.counters["msgs_per_paste"] =
      benchmark::Counter(double(paste.wire.sent - sentBefore), benchmark::Counter::kAvgIterations);
}

void BM_WidgetGroup_CopyPaste(benchmark::State& state) {
  (void)App();
  PasteWindow paste;
  int source = 0;
  const uint64_t sentBefore = paste.wire.sent;
  for (auto _ : state) {
    if (const char* failure = PasteGroup(paste, source)) {
      state.SkipWithError(failure);
      return;
    }
    source = (source + 1) % kSources;
  }
  ReportPerPaste(state, sentBefore, paste);
  ReportPerHolder(state);
}
BENCHMARK(BM_WidgetGroup_CopyPaste)->Unit(benchmark::kMicrosecond);

// The same paste as one list of addresses and one list value set: build from the
// source's values, archive, flatten, unflatten, one SetControlPointValues in one batch on
// the same chain. The floor a group paste could reach. Not inlined, as PasteGroup.
[[gnu::noinline]] const char* PasteList(PasteWindow& paste, const std::vector<ControlPointAddress>& targets,
                                        const std::vector<ControlPointValue>& sources, std::vector<uint8_t>& bytes) {
  ListAddressSet addresses;
  ListValueSet values;
  for (int i = 0; i < kHolders; ++i) {
    (void)addresses.GetAddresses().AppendItem(targets[size_t(i)]);
    (void)values.GetValues().AppendItem(sources[size_t(i)]);
  }
  MessageRef archive =
      CreateAddressValueMessage(GetArchiveMessagePool(), kSubscriberArchiveTypeCode, &addresses, &values);
  if (!archive) return "archive failed";
  bytes.resize(archive->FlattenedSize());
  archive->Flatten(bytes.data());
  archive = MessageRef();
  MessageRef pasted = ObtainArchiveMessage();
  if (!pasted || pasted->Unflatten(bytes.data(), uint32_t(bytes.size())) != 0) return "unflatten failed";
  const ControlPointAddressSetRef pastedAddresses = GetArchivedAddressSet(*pasted, 0, nullptr);
  const ControlPointValueSetRef pastedValues = GetArchivedValueSet(*pasted, 0, nullptr);
  if (!pastedAddresses || !pastedValues) return "archived sets missing";
  paste.chain.BeginBatch(nullptr);
  benchmark::DoNotOptimize(paste.chain.SetControlPointValues(*pastedAddresses, *pastedValues, nullptr, 0));
  benchmark::DoNotOptimize(paste.chain.EndBatch());
  return nullptr;
}

void BM_WidgetGroup_ListValueSet(benchmark::State& state) {
  (void)App();
  PasteWindow paste;
  std::vector<ControlPointAddress> targets;
  std::vector<ControlPointValue> sources[kSources];
  for (int i = 0; i < kHolders; ++i) {
    targets.push_back(Address(kTarget, i / kHoldersPerStrip, i % kHoldersPerStrip));
    for (int s = 0; s < kSources; ++s) sources[s].push_back(SourceValue(s, i));
  }
  std::vector<uint8_t> bytes;
  int source = 0;
  const uint64_t sentBefore = paste.wire.sent;
  for (auto _ : state) {
    if (const char* failure = PasteList(paste, targets, sources[source], bytes)) {
      state.SkipWithError(failure);
      return;
    }
    source = (source + 1) % kSources;
  }
  ReportPerPaste(state, sentBefore, paste);
  ReportPerHolder(state);
}
BENCHMARK(BM_WidgetGroup_ListValueSet)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace msgkit
