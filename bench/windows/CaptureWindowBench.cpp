// CaptureWindowBench.cpp — a project of 2,000 cues and 200 subcue types reaching an open capture window in one burst, up to its handled "tables_dldone", beside the control-point set table taking 2,000 rows; a capture of 10 types over 48 inputs into a 200-entry cue beside the wildcard and merge calls it makes.
#include "BenchProcessSupport.h"
#include "GuiBenchSupport.h"
#include "controlpoints/AddressProtocolTranslator.h"
#include "controlpoints/AddressSetFactory.h"
#include "controlpoints/CaptureTimesAddressSet.h"
#include "controlpoints/Config.h"
#include "controlpoints/FrameAddressProtocolTranslator.h"
#include "controlpoints/IndexedBlockAddressSet.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "controlpoints/MultiAddressSet.h"
#include "db/MixerParameterSubcueData.h"
#include "db/OrvCue.h"
#include "db/OrvSubcueEntry.h"
#include "db/OrvSubcueHeader.h"
#include "msgkit/util/TypeCodes.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "db/OrvParameterSet.h"
#include "db/OrvSubcueTypeData.h"
#include "db/OrvSubcueTypeHeader.h"
#include "qtsupport/OrvApplication.h"
#include "qtsupport/WindowTypes.h"
#include "widgets/ParameterSetsTableWidget.h"
#include "widgets/SubcueTypeHeadersTableWidget.h"
#include "widgets/OrvComboBox.h"
#include "windows/cues/CaptureWindow.h"
#include "windows/cues/SubcueCategory.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <time.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace msgkit;
using bench_process::NowNanos;

constexpr int kCues = 2'000;
constexpr int kTypes = 200;
constexpr int kCategories = 12;

struct Update {
  String path;
  MessageRef message;
};

MessageRef Saved(const OrvDBObject& object) {
  MessageRef message = GetMessageFromPool();
  (void)object.SaveToMessage(*message);
  return message;
}

// The node updates of the project, in the order the cue server sends its folders; names are
// scrambled so that sorting by name moves nearly every cue.
struct Project {
  std::vector<Update> cues;
  std::vector<Update> types;  // each header, then its "stdata"
  std::vector<Update> sets;   // the peer's 2,000 control-point sets
  Project() {
    for (int i = 0; i < kCues; ++i) {
      OrvCue cue;
      cue.SetName(String(("Cue " + std::to_string((i * 7919) % kCues)).c_str()));
      cue.SetCreationTime(uint64_t(i) * 1'000'000);
      cues.push_back({String(("default/cues/" + std::to_string(i)).c_str()), Saved(cue)});
      OrvParameterSet set;
      set.SetName(cue.GetName());
      set.SetCreationTime(cue.GetCreationTime());
      sets.push_back({String(("default/psets/" + std::to_string(i)).c_str()), Saved(set)});
    }
    for (int i = 0; i < kTypes; ++i) {
      OrvSubcueTypeHeader header;
      header.SetName(String(("Type " + std::to_string((i * 61) % kTypes)).c_str()));
      header.SetCategory(String(("category " + std::to_string(i % kCategories)).c_str()));
      header.SetDisplayOrder(float((i * 37) % kTypes));
      const std::string path = "default/stypes/" + std::to_string(i);
      types.push_back({String(path.c_str()), Saved(header)});
      OrvSubcueTypeData data;
      (void)data.GetControlPointSetIDs().AppendItem(i);
      types.push_back({String((path + "/stdata").c_str()), Saved(data)});
    }
  }
};

const Project& GetProject() {
  static const Project project;
  return project;
}

OrvApplication* App() { return bench_gui::OffscreenApplication("CaptureWindowBench"); }

// Runs what the burst left queued (status update, layout, the repaint) to the end.
void DrainEvents() {
  for (int i = 0; i < 4; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

// The GUI thread's own CPU per burst beside the wall time (the I/O threads take no part).
void ReportCpu(benchmark::State& state, int64_t cpuNanos) {
  state.counters["gui_cpu_ms"] = benchmark::Counter(double(cpuNanos) / 1e6, benchmark::Counter::kAvgIterations);
}

// The window is open and shown; the burst is what its subscriptions deliver after connecting,
// with painting off from the first update to the last, and the time runs until the
// "tables_dldone" reply has been handled and the window has repainted.
void BM_CaptureWindow_ProjectBurstUntilTablesDone(benchmark::State& state) {
  if (App() == nullptr) {
    state.SkipWithError("no application");
    return;
  }
  const Zeb9AddressProtocolTranslator translator;
  SetAddressProtocolTranslator(&translator);
  const Project& project = GetProject();
  int64_t cpuNanos = 0;
  for (auto _ : state) {
    CaptureWindow window(Queue<String>(), kAllWindowTypesAllowed);
    window.InitializeWindow();
    window.show();
    DrainEvents();
    SubcueTypeHeadersTableWidget* typesTable = window.GetSubcueTypesTable();
    const int64_t cpuBefore = NowNanos(CLOCK_THREAD_CPUTIME_ID);
    const int64_t start = NowNanos();
    window.NodeUpdatesBegin();
    typesTable->NodeUpdatesBegin();
    for (const Update& update : project.cues) window.NodeDataUpdated(update.path, update.message);
    for (const Update& update : project.types) {
      window.NodeDataUpdated(update.path, update.message);
      typesTable->NodeDataUpdated(update.path, update.message);
    }
    typesTable->NodeUpdatesDone();
    window.NodeUpdatesDone();
    window.PingReplyReceived(String("tables_dldone"));
    DrainEvents();
    state.SetIterationTime(double(NowNanos() - start) / 1e9);
    cpuNanos += NowNanos(CLOCK_THREAD_CPUTIME_ID) - cpuBefore;
    if (!window.AreTablesDownloaded() || window.GetSortedCueIds().size() != size_t(kCues)) {
      state.SkipWithError("the window did not take the project");
      break;
    }
  }
  ReportCpu(state, cpuNanos);
  SetAddressProtocolTranslator(nullptr);
}
BENCHMARK(BM_CaptureWindow_ProjectBurstUntilTablesDone)->Unit(benchmark::kMillisecond)->UseManualTime();

// The peer: the shared project table, shown, taking 2,000 rows in one batch with painting off,
// up to its repaint.
void BM_ParameterSetsTable_2000RowBurst(benchmark::State& state) {
  if (App() == nullptr) {
    state.SkipWithError("no application");
    return;
  }
  const Project& project = GetProject();
  int64_t cpuNanos = 0;
  for (auto _ : state) {
    ParameterSetsTableWidget table(nullptr, nullptr, false, nullptr);
    table.InitializeTable();
    table.resize(720, 800);
    table.show();
    DrainEvents();
    const int64_t cpuBefore = NowNanos(CLOCK_THREAD_CPUTIME_ID);
    const int64_t start = NowNanos();
    table.setUpdatesEnabled(false);
    table.NodeUpdatesBegin();
    for (const Update& update : project.sets) table.NodeDataUpdated(update.path, update.message);
    table.NodeUpdatesDone();
    table.setUpdatesEnabled(true);
    DrainEvents();
    state.SetIterationTime(double(NowNanos() - start) / 1e9);
    cpuNanos += NowNanos(CLOCK_THREAD_CPUTIME_ID) - cpuBefore;
    if (table.GetNumRows() != kCues) {
      state.SkipWithError("the table did not take the rows");
      break;
    }
  }
  ReportCpu(state, cpuNanos);
}
BENCHMARK(BM_ParameterSetsTable_2000RowBurst)->Unit(benchmark::kMillisecond)->UseManualTime();

// ---- A capture run ----------------------------------------------------------------------

constexpr int kRunTypes = 10;
constexpr int16_t kRunInputs = 48;
constexpr int kRunEntries = 200;  // 20 subcues of each type
constexpr int32_t kRunCue = 5;
constexpr const char* kRunPatterns[kRunTypes] = {
    "Input Label *", "Analog Input Scale *",   "Analog Input Phantom Enable *", "Input Pan *",  "Input Mute *",
    "Input Invert *", "Input Channel Enable *", "Input Level *",                 "Input Trim *", "Input Patch *"};

// Every address of `set` with a value of its own.
void AnswerFor(const IControlPointAddressSet& set, ControlPointAddressSetRef& addresses, ControlPointValueSetRef& values) {
  Ref<ListAddressSet> list(CreateEmptyAddressSet(kListAddressSetTypeCode));
  Ref<ListValueSet> answer(NewObject<ListValueSet>());
  AddressIteratorRef it;
  if (!list || !answer || set.GetIterator(it) != 0) return;
  float x = 0.0f;
  while (const ControlPointAddress* address = it->GetNextAddress()) {
    (void)list->GetAddresses().AppendItem(*address);
    (void)answer->GetValues().AppendItem(ControlPointValue(x += 0.25f));
  }
  addresses = list;
  values = answer;
}

// Ten control-point sets of one input wildcard each, a type of each, a configuration of 48
// inputs, and cue 5's retrieval reply: 200 entries, each of its own subcue holding the 48
// addresses of its type's set (type i for entry e with e % 10 == i).
struct RunProject {
  std::vector<Update> nodes;
  ConfigRef config;
  std::array<IndexedBlockAddressSet, kRunTypes> patterns;
  std::array<ControlPointAddressSetRef, kRunTypes> resolved;
  MessageRef cue;       // "entries", "subcues", "subcuedata"
  MessageRef cueNode;   // the cue itself
  RunProject() {
    config.SetItem(new Config);
    IndexRangeSet inputs;
    (void)inputs.AppendRange(IndexRange(0, kRunInputs - 1));
    for (int t = 0; t < kRunTypes; ++t) {
      (void)patterns[size_t(t)].SetFromString(String(kRunPatterns[t]), true);
      const Queue<ControlPointAddress>* dimensions = patterns[size_t(t)].GetWildcardDimensions();
      for (uint32_t d = 0; dimensions != nullptr && d < dimensions->GetNumItems(); ++d) {
        (void)config->PutSingleMapping((*dimensions)[d], inputs);
      }
      OrvParameterSet set;
      set.SetName(String(kRunPatterns[t]));
      (void)set.GetContents().AppendItem(patterns[size_t(t)]);
      nodes.push_back({String(("default/psets/" + std::to_string(t)).c_str()), Saved(set)});
      OrvSubcueTypeHeader header;
      header.SetName(String(("Run type " + std::to_string(t)).c_str()));
      header.SetCategory(String("inputs"));
      header.SetDisplayOrder(float(t));
      const std::string path = "default/stypes/" + std::to_string(t);
      nodes.push_back({String(path.c_str()), Saved(header)});
      OrvSubcueTypeData data;
      (void)data.GetControlPointSetIDs().AppendItem(t);
      nodes.push_back({String((path + "/stdata").c_str()), Saved(data)});
    }
    for (int t = 0; t < kRunTypes; ++t) (void)patterns[size_t(t)].ResolveWildcards(resolved[size_t(t)], config.GetItem());
    OrvCue big;
    big.SetName(String("Big"));
    cueNode = Saved(big);
    MessageRef entries = GetMessageFromPool(), subcues = GetMessageFromPool(), data = GetMessageFromPool();
    for (int e = 0; e < kRunEntries; ++e) {
      const int t = e % kRunTypes;
      const String id(std::to_string(1000 + e).c_str());
      OrvSubcueEntry entry;
      entry.SetSubcueID(1000 + e);
      (void)entries->AppendMessage(String(std::to_string(e).c_str()), Saved(entry));
      OrvSubcueHeader header;
      header.SetName(String(("Subcue " + std::to_string(e)).c_str()));
      header.SetTypeText(String(("Run type " + std::to_string(t)).c_str()));
      (void)subcues->AppendMessage(id, Saved(header));
      MixerParameterSubcueData old;
      ControlPointAddressSetRef addresses;
      ControlPointValueSetRef values;
      if (resolved[size_t(t)]) AnswerFor(*resolved[size_t(t)], addresses, values);
      if (addresses) (void)old.MergeValues(*addresses, *values, true, nullptr, nullptr);
      MessageRef plain = GetMessageFromPool();
      (void)old.SaveToMessage(*plain);
      plain->what = 0;
      (void)data->AppendMessage(id, CompressMessage(plain, 6, true));
    }
    cue = GetMessageFromPool();
    (void)cue->AppendMessage("entries", entries);
    (void)cue->AppendMessage("subcues", subcues);
    (void)cue->AppendMessage("subcuedata", data);
  }
  [[nodiscard]] bool Complete() const {
    for (const auto& set : resolved) {
      if (!set || set->GetSize() != uint32_t(kRunInputs)) return false;
    }
    return true;
  }
};

const RunProject& GetRunProject() {
  static const RunProject project;
  return project;
}

// The window's connections as recording gateways: what it sends is counted and let go.
class RecordedCaptureWindow : public CaptureWindow {
 public:
  RecordedCaptureWindow() : CaptureWindow(Queue<String>(), kAllWindowTypesAllowed) {}
  [[nodiscard]] int32_t SendMessageToConnection(const MessageRef& message, int32_t connectionId) override {
    if (connectionId == 1 && message && message->what == MakeTypeCode("!Pc=")) {
      // A batch: its commands are what the cue server would store.
      const uint32_t commands = message->CountFieldItems("!SnKy");
      for (uint32_t i = 0; i < commands; ++i) {
        MessageRef command;
        if (message->ReadMessage("!SnKy", i, command) == 0 && command &&
            (command->what == MakeTypeCode("CueL") || command->what == MakeTypeCode("CueT"))) {
          ++stored;
        }
      }
    }
    ++sent[connectionId == 0 ? 0 : 1];
    return 0;
  }
  uint64_t sent[2] = {0, 0};
  uint64_t stored = 0;
};

// One run: CAPTURE, the cue server's retrieval reply, the mixer's 200 answers (each for the
// type of its record, in the order asked), up to the committed batch. True when all 200 were stored.
bool RunCapture(RecordedCaptureWindow& window, const std::array<std::pair<ControlPointAddressSetRef, ControlPointValueSetRef>, kRunTypes>& answers,
                std::vector<String>* keys) {
  const uint64_t storedBefore = window.stored;
  if (window.Capture() != 0) return false;
  MessageRef reply = GetMessageFromPool(MakeTypeCode("Cre|"));
  (void)reply->AppendInt32("requestID", int32_t(window.GetCaptureGeneration()));
  (void)reply->AppendMessage(String(std::to_string(kRunCue).c_str()), GetRunProject().cue);
  (void)window.HandleServerReply(reply);
  const std::vector<String> pending = window.GetPendingCaptureKeys();
  if (keys != nullptr) *keys = pending;
  for (size_t n = 0; n < pending.size(); ++n) {
    const auto& [addresses, values] = answers[n % kRunTypes];
    window.KeyedValuesReceived(pending[n], addresses, values);
  }
  return pending.size() == size_t(kRunEntries) && window.GetCaptureState() == 2 &&
         window.stored - storedBefore == uint64_t(kRunEntries);
}

// The window open on cue 5 with the ten types checked (kept from run to run), "Capture
// Differences", Union with new values preferred; the time runs from CAPTURE to the committed
// batch, the GUI thread's CPU beside it.
void BM_CaptureWindow_Capture10TypesOf48InputsInto200Entries(benchmark::State& state) {
  if (App() == nullptr) {
    state.SkipWithError("no application");
    return;
  }
  const Zeb9AddressProtocolTranslator translator;
  SetAddressProtocolTranslator(&translator);
  const RunProject& project = GetRunProject();
  if (!project.Complete()) {
    state.SkipWithError("the patterns did not resolve");
    SetAddressProtocolTranslator(nullptr);
    return;
  }
  RecordedCaptureWindow window;
  window.InitializeWindow();
  window.SetConnectionStates(true, true, false);
  window.GetMixerGateway().NetworkConnected(0);
  window.GetAutomationGateway().NetworkConnected(1);
  window.NodeUpdatesBegin();
  window.GetSubcueTypesTable()->NodeUpdatesBegin();
  window.GetParameterSetsTable()->NodeUpdatesBegin();
  for (const Update& update : project.nodes) {
    window.NodeDataUpdated(update.path, update.message);
    if (update.path.StartsWith(String("default/stypes/"))) {
      window.GetSubcueTypesTable()->NodeDataUpdated(update.path, update.message);
    } else {
      window.GetParameterSetsTable()->NodeDataUpdated(update.path, update.message);
    }
  }
  window.NodeDataUpdated(String(("default/cues/" + std::to_string(kRunCue)).c_str()), project.cueNode);
  window.GetParameterSetsTable()->NodeUpdatesDone();
  window.GetSubcueTypesTable()->NodeUpdatesDone();
  window.NodeUpdatesDone();
  window.PingReplyReceived(String("tables_dldone"));
  window.ControlPointValueUpdated(kCaptureConfigAddress, ControlPointValue(project.config));
  window.SetCurrentCue(kRunCue, false, true);
  window.GetActionList()->setCurrentIndex(1);  // Capture Differences
  window.GetControlPointRuleList()->setCurrentIndex(2);  // Union
  window.GetValueRuleList()->setCurrentIndex(0);         // New Values Preferred
  // The checked types stay for the next run (no cue server answers which types the cue holds).
  window.GetPersistentSelectBox()->setChecked(true);
  DrainEvents();
  window.UpdateWindowStatus();
  int checked = 0;
  for (const auto& [name, category] : window.GetCategories()) {
    for (const auto& [id, box] : category->GetTypes()) {
      box->setChecked(true);
      checked += box->isChecked() ? 1 : 0;
    }
  }
  // A first run asks what each type's records ask; the mixer answers every asked address.
  std::array<std::pair<ControlPointAddressSetRef, ControlPointValueSetRef>, kRunTypes> answers;
  std::vector<String> keys;
  if (checked != kRunTypes || window.Capture() != 0) {
    state.SkipWithError("the window cannot capture the types");
    SetAddressProtocolTranslator(nullptr);
    return;
  }
  {
    MessageRef reply = GetMessageFromPool(MakeTypeCode("Cre|"));
    (void)reply->AppendInt32("requestID", int32_t(window.GetCaptureGeneration()));
    (void)reply->AppendMessage(String(std::to_string(kRunCue).c_str()), project.cue);
    (void)window.HandleServerReply(reply);
    keys = window.GetPendingCaptureKeys();
    for (size_t t = 0; t < size_t(kRunTypes) && t < keys.size(); ++t) {
      const ControlPointAddressSetRef asked = window.GetPendingCaptureAddresses(keys[t]);
      if (asked) AnswerFor(*asked, answers[t].first, answers[t].second);
    }
    window.CancelCapture();
  }
  for (const auto& [addresses, values] : answers) {
    if (!addresses) {
      state.SkipWithError("no request for a type");
      SetAddressProtocolTranslator(nullptr);
      return;
    }
  }
  int64_t cpuNanos = 0;
  for (auto _ : state) {
    const int64_t cpuBefore = NowNanos(CLOCK_THREAD_CPUTIME_ID);
    const int64_t start = NowNanos();
    const bool stored = RunCapture(window, answers, &keys);
    state.SetIterationTime(double(NowNanos() - start) / 1e9);
    cpuNanos += NowNanos(CLOCK_THREAD_CPUTIME_ID) - cpuBefore;
    // The answered requests leave the chain's table as an answer through the mixer link would.
    for (const String& key : keys) (void)window.GetMixerGateway().CancelKeyedValues(key, &window);
    DrainEvents();
    if (!stored) {
      state.SkipWithError("the run did not store 200 subcues");
      break;
    }
  }
  ReportCpu(state, cpuNanos);
  SetAddressProtocolTranslator(nullptr);
}
BENCHMARK(BM_CaptureWindow_Capture10TypesOf48InputsInto200Entries)->Unit(benchmark::kMillisecond)->UseManualTime();

// The peer: the run's own wildcard and merge calls without the window: each type's set
// resolved with the configuration, and for each of the 200 entries its subcue data restored
// and the mixer's answer merged in, adding new addresses.
void BM_CaptureCalls_Resolve10TypesMerge200Answers(benchmark::State& state) {
  const Zeb9AddressProtocolTranslator translator;
  SetAddressProtocolTranslator(&translator);
  const RunProject& project = GetRunProject();
  if (!project.Complete()) {
    state.SkipWithError("the patterns did not resolve");
    SetAddressProtocolTranslator(nullptr);
    return;
  }
  MessageRef data;
  (void)project.cue->ReadMessage("subcuedata", data);
  // The mixer's answers, made apart: every address that the window's run asks for a type
  // (its set and the set's wait and fade times).
  std::array<std::pair<ControlPointAddressSetRef, ControlPointValueSetRef>, kRunTypes> answers;
  for (size_t t = 0; t < size_t(kRunTypes); ++t) {
    Ref<MultiAddressSet> asked(CreateEmptyAddressSet(kMultiAddressSetTypeCode));
    const ControlPointAddressSetRef times = CreateCaptureTimesAddressSet(*project.resolved[t], true);
    if (!asked || asked->GetSubsets().AppendItem(project.resolved[t]) != 0 ||
        (times && asked->GetSubsets().AppendItem(times) != 0)) {
      state.SkipWithError("out of memory");
      SetAddressProtocolTranslator(nullptr);
      return;
    }
    AnswerFor(*asked, answers[t].first, answers[t].second);
  }
  int64_t cpuNanos = 0;
  for (auto _ : state) {
    const int64_t cpuBefore = NowNanos(CLOCK_THREAD_CPUTIME_ID);
    const int64_t start = NowNanos();
    std::array<ControlPointAddressSetRef, kRunTypes> resolved;
    for (size_t t = 0; t < size_t(kRunTypes); ++t) {
      (void)project.patterns[t].ResolveWildcards(resolved[t], project.config.GetItem());
    }
    int merged = 0;
    for (int e = 0; e < kRunEntries; ++e) {
      MessageRef packed;
      (void)data->ReadMessage(String(std::to_string(1000 + e).c_str()), packed);
      const MessageRef plain = DecompressMessage(packed);
      MixerParameterSubcueData old;
      const auto& [addresses, values] = answers[size_t(e % kRunTypes)];
      if (plain && resolved[size_t(e % kRunTypes)] && old.SetFromMessage(*plain) == 0 && addresses &&
          old.MergeValues(*addresses, *values, true, nullptr, nullptr) == 0) {
        ++merged;
      }
    }
    state.SetIterationTime(double(NowNanos() - start) / 1e9);
    cpuNanos += NowNanos(CLOCK_THREAD_CPUTIME_ID) - cpuBefore;
    if (merged != kRunEntries) {
      state.SkipWithError("a merge failed");
      break;
    }
  }
  ReportCpu(state, cpuNanos);
  SetAddressProtocolTranslator(nullptr);
}
BENCHMARK(BM_CaptureCalls_Resolve10TypesMerge200Answers)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
