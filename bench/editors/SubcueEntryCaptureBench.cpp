// SubcueEntryCaptureBench.cpp — "Update Subcues" over 50 subcues of 64 points each from the subcue entry table, replies delivered by the editor fakes, beside the merge, save and level-6 compression of the same data alone.
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/IndexedBlockAddressSet.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "db/MixerParameterAddressesEntry.h"
#include "db/OrvSubcueEntry.h"
#include "db/OrvSubcueHeader.h"
#include "editors/EditorTestSupport.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "widgets/WidgetBenchSupport.h"
#include "windows/cues/SubcueEntryTableWidget.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace msgkit {
namespace {

using widgetbench::App;

// With 64 points each, one pass covers 3,200 points. Every reported item is a subcue, so the three
// benchmarks here compare per subcue.
constexpr int kSubcues = 50;
constexpr int kPointsPerSubcue = 64;

// Two neighbouring points share an input: the even one is its level, the odd one its mute. In
// subcue 0, points 0 and 1 give input 1 and point 63 gives 1 + 63 / 2 = 32; subcue 1 then starts
// at 1 + 64 / 2 = 33. The blocks stay apart because kPointsPerSubcue is even; an odd count would
// make neighbouring subcues share an input.
ControlPointAddress Point(int subcue, int point) {
  // Levels and mutes of inputs, a different block of inputs per subcue.
  const int16_t input = int16_t(1 + (subcue * kPointsPerSubcue + point) / 2);
  return ControlPointAddress{component::kInput, point % 2 == 0 ? component::kLevel : component::kMute, input};
}

// Builds one entry per point rather than one entry for many, so each subcue holds 64 entries. The
// stored 0.25 and false differ from the 0.75 and true of the replies at every point.
MixerParameterSubcueDataRef StoredData(int subcue) {
  MixerParameterSubcueDataRef data(NewObject<MixerParameterSubcueData>());
  for (int p = 0; p < kPointsPerSubcue; ++p) {
    MixerParameterAddressesEntryRef entry(NewObject<MixerParameterAddressesEntry>());
    (void)entry->SetAddresses(IndexedBlockAddressSet(Point(subcue, p)));
    entry->GetTarget().value = p % 2 == 0 ? ControlPointValue(0.25f) : ControlPointValue(false);
    // The value is assigned straight into the target, so the flag saying that there is one has to
    // be set beside it.
    entry->GetTarget().hasValue = true;
    (void)data->GetEntries().AppendItem(entry);
  }
  return data;
}

/// What the cue server and the mixer answer: the stored data nodes, and each subcue's
/// current values (reversed, so the merge has work to do).
struct CaptureReplies {
  // Holds one field per subcue, named by its data path. The three vectors below are indexed by the
  // same subcue number, and item i of an address set belongs to item i of the value set at the
  // same index.
  MessageRef tree;
  std::vector<MixerParameterSubcueDataRef> data;
  std::vector<ControlPointAddressSetRef> addresses;
  std::vector<ControlPointValueSetRef> values;
  CaptureReplies() {
    tree = ObtainMessageFromPool(0);
    for (int s = 0; s < kSubcues; ++s) {
      data.push_back(StoredData(s));
      MessageRef plain = ObtainMessageFromPool(0);
      (void)data.back()->SaveToMessage(*plain);
      // The code holds the subcue kind, 0 for mixer settings. It is set after the save, so a code
      // written by the save cannot remain, and before the compression, which takes the finished
      // message.
      plain->what = 0;
      MessageRef node = ObtainMessageFromPool(0);
      (void)node->AppendMessage("data", CompressMessage(plain, 6, true));
      (void)tree->AppendMessage(String(("default/subcues/" + std::to_string(s) + "/scd").c_str()), node);
      Ref<ListAddressSet> a(NewObject<ListAddressSet>());
      Ref<ListValueSet> v(NewObject<ListValueSet>());
      // Runs from point 63 down to 0, so the first address answered for subcue 0 is the mute of
      // input 32. Address and value are appended in the same turn, which keeps the two lists in
      // step.
      for (int p = kPointsPerSubcue - 1; p >= 0; --p) {
        (void)a->GetAddresses().AppendItem(Point(s, p));
        (void)v->GetValues().AppendItem(p % 2 == 0 ? ControlPointValue(0.75f) : ControlPointValue(true));
      }
      addresses.emplace_back(a);
      values.emplace_back(v);
    }
  }
};

// Built on the first call and shared by the benchmarks after that. Each of them calls it before
// its loop, so the cost of building and compressing the stored data is not timed.
const CaptureReplies& GetReplies() {
  static const CaptureReplies replies;
  return replies;
}

// Fills the table once, then plays both servers in each pass: the update request leads to a
// node-tree request, the tree delivered for it leads to keyed value requests, and the values
// delivered for those lead to the writes that are counted at the end.
void BM_SubcueEntryTable_UpdateSubcues(benchmark::State& state) {
  App();
  const CaptureReplies& replies = GetReplies();
  edtest::EditorAutomationGateway gateway;
  edtest::EditorValueGateway values;
  SubcueEntryTableWidget table(&gateway, nullptr, &values, false, nullptr);
  table.InitializeTable();
  gateway.SetConnected(true);
  table.SetCueID(1);
  table.NodeUpdatesBegin();
  // Each row needs two nodes: a header under the subcue's own path, and an entry under cue 1 that
  // points to the subcue by its ID. Both go in between the begin and done calls.
  for (int s = 0; s < kSubcues; ++s) {
    OrvSubcueHeader header;
    header.SetName(String(("Subcue " + std::to_string(s)).c_str()));
    header.SetTypeText("Mixer Settings");
    MessageRef h = GetMessageFromPool();
    (void)header.SaveToMessage(*h);
    table.NodeDataUpdated(String(("default/subcues/" + std::to_string(s)).c_str()), h);
    OrvSubcueEntry entry;
    entry.SetSubcueID(s);
    MessageRef e = GetMessageFromPool();
    (void)entry.SaveToMessage(*e);
    const std::string name = "I" + std::to_string(s);
    table.NodeDataUpdated(String(("default/cues/1/" + name).c_str()), e);
  }
  table.NodeUpdatesDone();
  table.selectAll();
  for (auto _ : state) {
    // The records of the previous pass are dropped because this pass reads and counts them. If
    // writes piled up, the second pass would see 100 instead of 50 and stop.
    gateway.Clear();
    gateway.writes.clear();
    values.keyedRequests.clear();
    table.UpdateItemsRequested();
    const std::vector<std::string> trees = gateway.CallsStartingWith("Tree ");
    if (trees.empty()) {
      state.SkipWithError("no node-tree request");
      break;
    }
    // Cuts out the word after "Tree ", which names the request to answer. For "Tree k1 x" the next
    // space is at 7, so 7 - 5 = 2 characters are taken, "k1". Without a second space, substr takes
    // the rest of the text.
    gateway.DeliverTree(trees.back().substr(5, trees.back().find(' ', 5) - 5), replies.tree);
    for (size_t i = 0; i < values.keyedRequests.size(); ++i) {
      const std::string& key = values.keyedRequests[i];
      // The subcue number is read from the seventh character of the key on, so a key ending in
      // "17" there picks the replies of subcue 17. A key without a number at that place makes
      // stoul throw.
      const size_t subcue = size_t(std::stoul(key.substr(6)));
      values.DeliverKeyed(key, replies.addresses[subcue], replies.values[subcue]);
    }
    if (gateway.writes.size() != size_t(kSubcues)) {
      state.SkipWithError("the update did not write every subcue");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kSubcues);
}
BENCHMARK(BM_SubcueEntryTable_UpdateSubcues)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The peer: the same merge, save and level-6 compression of each subcue's data alone.
void BM_MergeSaveCompress_SameData(benchmark::State& state) {
  App();
  const CaptureReplies& replies = GetReplies();
  std::vector<MixerParameterSubcueDataRef> data;
  // The objects are built once and merged in place on each pass, so from the second pass on a
  // merge meets data that has already taken the same replies.
  for (int s = 0; s < kSubcues; ++s) data.push_back(StoredData(s));
  for (auto _ : state) {
    size_t bytes = 0;
    for (int s = 0; s < kSubcues; ++s) {
      (void)data[size_t(s)]->MergeValues(*replies.addresses[size_t(s)], *replies.values[size_t(s)], false, nullptr,
                                         nullptr);
      MessageRef message = ObtainMessageFromPool(0);
      (void)data[size_t(s)]->SaveToMessage(*message);
      const MessageRef packed = CompressMessage(message, 6, true);
      // A failed compression adds 0. The sum exists to give the results a use the compiler cannot
      // remove.
      bytes += packed ? packed->FlattenedSize() : 0;
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * kSubcues);
}
BENCHMARK(BM_MergeSaveCompress_SameData)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The table's whole data path without the table: read each stored node (inflate,
// unpack), ask for its addresses, merge, sort, save and compress. The gap between this
// and the table is the table's own share; the gap to the peer above is reading the data.
void BM_ReadMergeSaveCompress_SameData(benchmark::State& state) {
  App();
  const CaptureReplies& replies = GetReplies();
  for (auto _ : state) {
    size_t bytes = 0;
    MessageFieldIterator it = replies.tree->IterateFieldNames(kMessageTypeCode);
    const String* name = nullptr;
    // Pairs each field with its replies by position. This relies on the fields coming out in the
    // order in which CaptureReplies appended them, subcue 0 first.
    size_t s = 0;
    while ((name = it.NextName()) != nullptr) {
      MessageRef node, packed;
      if (replies.tree->ReadMessage(*name, 0, node) != 0 || node->ReadMessage("data", 0, packed) != 0) break;
      const MessageRef plain = DecompressMessage(packed);
      // A new object is read for each node in each pass, so unlike in the peer above, every merge
      // starts from the stored 0.25 and false.
      MixerParameterSubcueDataRef data(NewObject<MixerParameterSubcueData>());
      if (!plain || data->SetFromMessage(*plain) != 0) break;
      benchmark::DoNotOptimize(data->GetAddressSet(true, true, true));
      (void)data->MergeValues(*replies.addresses[s], *replies.values[s], false, nullptr, nullptr);
      data->SortEntriesByAddress();
      MessageRef message = ObtainMessageFromPool(0);
      (void)data->SaveToMessage(*message);
      const MessageRef compressed = CompressMessage(message, 6, true);
      bytes += compressed ? compressed->FlattenedSize() : 0;
      ++s;
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * kSubcues);
}
BENCHMARK(BM_ReadMergeSaveCompress_SameData)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
}  // namespace msgkit
