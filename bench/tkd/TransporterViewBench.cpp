// TransporterViewBench.cpp — a project of 2,000 cues and 100 cue lists reaching the transport module through its subscriptions: apply time and display refreshes per burst.
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/Config.h"
#include "db/OrvCue.h"
#include "db/OrvCueEntry.h"
#include "db/OrvCueList.h"
#include "tkd/LiveModuleSession.h"
#include "tkd/ModulePacket.h"
#include "tkd/TKModuleSession.h"
#include "tkd/TKPageGroup.h"
#include "tkd/TKTransporterModuleLogic.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace msgkit {
namespace {

constexpr int kCues = 2000;
constexpr int kCueLists = 100;
constexpr int kEntries = 50;  // of the followed list, list 0

struct Node {
  String path;
  MessageRef data;
};

MessageRef Archive(const OrvDBObject& object) {
  MessageRef message = ObtainMessageFromPool();
  if (message) (void)object.SaveToMessage(*message);  // a short archive still exercises the path
  return message;
}

// The project as the cue server sends it: every cue, every cue list, then the followed
// list's entries (its order arrives as index updates).
std::vector<Node> MakeProject() {
  std::vector<Node> nodes;
  char path[64];
  for (int i = 0; i < kCues; ++i) {
    OrvCue cue;
    snprintf(path, sizeof(path), "Cue %d", i);
    cue.SetName(String(path));
    snprintf(path, sizeof(path), "default/cues/%d", i);
    nodes.push_back({String(path), Archive(cue)});
  }
  for (int i = 0; i < kCueLists; ++i) {
    OrvCueList list;
    snprintf(path, sizeof(path), "List %d", i);
    list.SetName(String(path));
    snprintf(path, sizeof(path), "default/cuelists/%d", i);
    nodes.push_back({String(path), Archive(list)});
  }
  for (int i = 0; i < kEntries; ++i) {
    OrvCueEntry entry;
    entry.SetCueID(i * 7 % kCues);
    snprintf(path, sizeof(path), "default/cuelists/0/I%d", i);
    nodes.push_back({String(path), Archive(entry)});
  }
  return nodes;
}

/// A connected transport module following player 0, which plays list 0 at entry 3.
struct Transport {
  Transport() {
    module = &live->Module();
    logic = live->Logic<TKTransporterModuleLogic>();
    if (logic == nullptr) return;
    ConfigRef config(new Config());
    (void)config->PutSingleMapping(ControlPointAddress(component::kAutomation), IndexRangeSet(IndexRange(0, 7)));
    live->SetConfig(config);
    const std::vector<uint8_t> noRecords(24, 0);  // pages with group 126, page 0
    logic->HandleModuleData(2, noRecords.data(), uint32_t(noRecords.size()));
    using namespace component;
    logic->ControlPointValueUpdated(ControlPointAddress(kAutomation, kActive, kCueList, kID, 0), ControlPointValue(0));
    logic->ControlPointValueUpdated(ControlPointAddress(kAutomation, kActive, kCueEntry, kIndex, 0),
                                    ControlPointValue(3));
    logic->ControlPointValueUpdated(ControlPointAddress(kAutomation, kNext, kCueEntry, kIndex, 0),
                                    ControlPointValue(4));
    logic->ControlPointValueUpdatesDone();
    BasicAutomationUpdateGateway& gateway = logic->GetAutomationGateway();
    gateway.NodeUpdatesBegin();
    for (int i = 0; i < kEntries; ++i) {
      char id[16];
      snprintf(id, sizeof(id), "I%d", i);
      gateway.IndexEntryInserted(String("default/cuelists/0"), i, String(id));
    }
    gateway.NodeUpdatesDone();
  }
  ~Transport() {
    live.reset();
    ClearPageGroupsForTesting();
  }

  std::unique_ptr<tktest::LiveModuleSession> live =
      std::make_unique<tktest::LiveModuleSession>(kTKModuleTypeTransporter, &MakeTKTransporterModuleLogic);
  TKModuleSession* module = nullptr;
  TKTransporterModuleLogic* logic = nullptr;
};

// The whole project through the logic's gateway, as one burst (the cue server's answer to
// the subscriptions) or with every node its own burst (a sender without bursts); the
// same nodes either way.
void BM_Transporter_ProjectArrives(benchmark::State& state) {
  const bool oneBurst = state.range(0) != 0;
  Transport t;
  if (t.logic == nullptr || t.logic->GetFollowedCueList() != 0) {
    state.SkipWithError("no transport logic following list 0");
    return;
  }
  const std::vector<Node> project = MakeProject();
  BasicAutomationUpdateGateway& gateway = t.logic->GetAutomationGateway();
  uint64_t bursts = 0;
  const uint64_t refreshesBefore = t.logic->GetDisplayRefreshCount();
  for (auto _ : state) {
    if (oneBurst) gateway.NodeUpdatesBegin();
    for (const Node& node : project) {
      if (!oneBurst) gateway.NodeUpdatesBegin();
      gateway.NodeDataUpdated(node.path, node.data);
      if (!oneBurst) gateway.NodeUpdatesDone();
    }
    if (oneBurst) gateway.NodeUpdatesDone();
    bursts += oneBurst ? 1 : project.size();
  }
  if (t.logic->GetNumCues() != size_t(kCues) || t.logic->GetNumCueLists() != size_t(kCueLists)) {
    state.SkipWithError("the project did not arrive whole");
    return;
  }
  const double projects = double(state.iterations());
  state.counters["nodes"] = double(project.size());
  state.counters["refreshes_per_project"] = double(t.logic->GetDisplayRefreshCount() - refreshesBefore) / projects;
  state.counters["refreshes_per_burst"] =
      double(t.logic->GetDisplayRefreshCount() - refreshesBefore) / double(bursts);
  state.counters["cpu_per_node"] = benchmark::Counter(projects * double(project.size()),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_Transporter_ProjectArrives)->Arg(1)->Arg(0)->ArgNames({"one_burst"})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace msgkit
