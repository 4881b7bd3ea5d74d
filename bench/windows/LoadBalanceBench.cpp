// LoadBalanceBench.cpp — the load balancer's genetic search on configuration windows built from
// the primary template: generations per second at 32 frames, and the cost it reaches after 200
// generations on 2 and 3 frames beside the exact optimum of the same problem solved as a MILP
// by GLPK's glpsol.
//
// The MILP is read off the window itself: each execute-on choice is moved to each DSP in turn
// from a starting assignment and the DSP loads measured, giving every choice's load on every
// DSP; a choice is an output choice when every DSP it moves to then executes an output row.
// Loads are taken as sums of those contributions, which the benchmark checks by measuring the
// optimum's assignment on the window (model_gap must read 0). The problem: one DSP per choice,
// no DSP above the load limit, minimise the highest load of a DSP executing an output row plus
// 10000 x the inter-frame ratio (the cost without its overload and bus-channel terms, which the
// benchmark checks are zero at the start and at the optimum). Report only; gap_percent is the
// search's cost above the optimum (goal within 2%). Each repetition is one seeded run.
#include "BenchProcessSupport.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "qtsupport/QtTestApplication.h"
#include "windows/config/LoadBalanceDialog.h"
#include "windows/config/ZebChromosome.h"
#include "windows/config/ZebConfigWindow.h"
#include "windows/frame/ZebConfigDisplay.h"
#include "windows/frame/ZebConfigMessage.h"
#include "windows/frame/ZebFrameListItem.h"
#include "windows/frame/ZebIndexSet.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace msgkit {
namespace {

constexpr int32_t kLoadLimit = 20000;
constexpr int32_t kGenerations = 200;
constexpr int32_t kExtensionsPage = kNumFrameListItems - 1;  // the last page holds no frame

OrvApplication* App() {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  return msgkit_test::TestApplication();
}

struct BalanceWindow {
  QTemporaryDir home;
  OrvMessageTransceiverThreadPool pool{App()};
  std::unique_ptr<ZebConfigWindow> window;

  explicit BalanceWindow(int32_t frames) {
    setenv("HOME", home.path().toUtf8().constData(), 1);
    window = std::make_unique<ZebConfigWindow>(Queue<String>(), 0xFFFFFFFFu);
    window->SetHostDaemonPort(1);  // nobody there
    window->SetConnectionMaster(&pool);
    window->InitializeWindow();
    for (int32_t index = 0; index < frames; ++index) {
      window->GetFrameList()->item(index)->setCheckState(Qt::Checked);
      if (auto* frame = dynamic_cast<ZebFrame*>(window->GetFrameListItem(index)->GetPage())) frame->ApplyTemplate(1);
    }
    QCoreApplication::processEvents();
    window->UnsetContentsChanged();
  }
  [[nodiscard]] std::string Genes() const {
    String genes;
    window->AppendExecuteOnCodes(genes);
    return genes.Cstr();
  }
};

/// Runs a seeded search until `generations` generations have passed; the dialog's best.
Chromosome RunSearch(ZebConfigWindow& window, uint32_t seed, int32_t generations, double* seconds) {
  window.GetCommandAction(ZebConfigCommand::kLoadBalance)->trigger();
  LoadBalanceDialog* dialog = window.GetLoadBalanceDialog();
  dialog->SetRandomSeed(seed);
  dialog->Start();
  int32_t passed = 0;
  int32_t last = -1;
  int64_t began = 0;
  while (passed < generations) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const int32_t now = dialog->GetGeneration();
    if (now > last && last >= 0) passed += now - last;
    if (now >= 0 && began == 0) began = bench_process::NowNanos();  // after the set-up
    last = now;
  }
  if (seconds != nullptr) *seconds = double(bench_process::NowNanos() - began) / 1e9;
  const Chromosome best = dialog->GetBest();
  dialog->AbortRun();
  QCoreApplication::processEvents();
  return best;
}

struct Probe {
  std::vector<int32_t> load;  // by DSP
  std::vector<bool> output;   // by DSP
  int32_t primary = 0;
  int32_t other = 0;
};

/// The balancing problem as the window defines it, measured from `start`.
struct Model {
  std::vector<int32_t> dsps;
  std::map<int32_t, int32_t> dspFrame;
  std::vector<int32_t> geneFrame;
  std::string start;
  Probe base;
  std::vector<std::vector<Probe>> moved;  // [gene][dsp index]
  std::vector<bool> outputGene;
  bool channelsFixed = true;
  int32_t frames = 0;
};

Probe Measure(ZebConfigWindow& window, const std::string& genes, const std::vector<int32_t>& dsps) {
  window.ApplyExecuteOnCodes(String(genes.c_str()), true);
  Probe probe;
  for (int32_t dsp : dsps) {
    probe.load.push_back(window.GetDSPLoad(dsp));
    probe.output.push_back(window.IsOutputRowDSP(dsp));
  }
  window.CountHSBChannels(probe.primary, probe.other);
  return probe;
}

Model ReadModel(ZebConfigWindow& window) {
  Model model;
  model.start = [&] {
    String genes;
    window.AppendExecuteOnCodes(genes);
    return std::string(genes.Cstr());
  }();
  for (int32_t dsp : window.GetIndexSet(kIndexKindDSPIDs)->GetClaimedIndices()) model.dsps.push_back(dsp);
  window.MapDSPsToFrames(model.dspFrame);
  std::set<int32_t> frames;
  for (ZebConfigDisplay* page : window.GetPages()) {
    String genes;
    page->AppendExecuteOnCode(genes);
    const int32_t frame = page->GetFrameIndex();
    if (frame >= 0 && frame < kExtensionsPage) frames.insert(frame);
    for (uint32_t i = 0; i < genes.Length(); ++i) model.geneFrame.push_back(frame);
  }
  model.frames = int32_t(frames.size());
  model.base = Measure(window, model.start, model.dsps);
  for (size_t g = 0; g < model.start.size(); ++g) {
    model.moved.emplace_back();
    bool everywhereOutput = true;
    for (size_t d = 0; d < model.dsps.size(); ++d) {
      std::string genes = model.start;
      genes[g] = char('A' + model.dsps[d]);
      model.moved[g].push_back(Measure(window, genes, model.dsps));
      everywhereOutput = everywhereOutput && model.moved[g][d].output[d];
      model.channelsFixed = model.channelsFixed && model.moved[g][d].primary == model.base.primary &&
                            model.moved[g][d].other == model.base.other;
    }
    model.outputGene.push_back(everywhereOutput);
  }
  window.ApplyExecuteOnCodes(String(model.start.c_str()), true);
  return model;
}

std::string Name(const char* prefix, size_t a, size_t b) {
  return std::string(prefix) + std::to_string(a) + "_" + std::to_string(b);
}

/// The problem in CPLEX LP form.
std::string WriteLp(const Model& m) {
  std::ostringstream lp;
  const size_t genes = m.start.size();
  const size_t dsps = m.dsps.size();
  const double frameWeight = m.frames > 1 ? 10000.0 / double(m.frames * (m.frames - 1)) : 0.0;
  auto frameOf = [&](size_t d) {
    const auto found = m.dspFrame.find(m.dsps[d]);
    return found != m.dspFrame.end() ? found->second : -1;
  };
  std::set<std::pair<int32_t, int32_t>> crossings;
  for (size_t g = 0; g < genes; ++g) {
    for (size_t d = 0; d < dsps; ++d) {
      if (frameOf(d) != m.geneFrame[g] && frameOf(d) >= 0) crossings.insert({m.geneFrame[g], frameOf(d)});
    }
  }
  lp << "Minimize\n obj: peak";
  for (const auto& [from, to] : crossings) lp << " + " << frameWeight << " " << Name("u", size_t(from), size_t(to));
  lp << "\nSubject To\n";
  for (size_t g = 0; g < genes; ++g) {
    lp << " one" << g << ":";
    for (size_t d = 0; d < dsps; ++d) lp << " + " << Name("x", g, d);
    lp << " = 1\n";
  }
  // load_e = base_e + sum over genes of (moved load on e - base load on e).
  auto loadTerms = [&](size_t e) {
    std::ostringstream terms;
    for (size_t g = 0; g < genes; ++g) {
      for (size_t d = 0; d < dsps; ++d) {
        const int32_t delta = m.moved[g][d].load[e] - m.base.load[e];
        if (delta != 0) terms << (delta > 0 ? " + " : " - ") << std::abs(delta) << " " << Name("x", g, d);
      }
    }
    return terms.str();
  };
  for (size_t e = 0; e < dsps; ++e) {
    const std::string terms = loadTerms(e);
    lp << " limit" << e << ":" << (terms.empty() ? " 0 x0_0" : terms) << " <= " << (kLoadLimit - m.base.load[e])
       << "\n";
    // peak >= load_e while e executes an output row.
    lp << " peak" << e << ": peak";
    std::string negated;
    for (char c : terms) negated += c == '+' ? '-' : (c == '-' ? '+' : c);
    lp << negated << " - " << kLoadLimit << " o" << e << " >= " << (m.base.load[e] - kLoadLimit) << "\n";
    for (size_t g = 0; g < genes; ++g) {
      if (m.outputGene[g]) lp << " out" << g << "_" << e << ": o" << e << " - " << Name("x", g, e) << " >= 0\n";
    }
  }
  for (size_t g = 0; g < genes; ++g) {
    for (size_t d = 0; d < dsps; ++d) {
      if (frameOf(d) == m.geneFrame[g] || frameOf(d) < 0) continue;
      lp << " cross" << g << "_" << d << ": " << Name("u", size_t(m.geneFrame[g]), size_t(frameOf(d))) << " - "
         << Name("x", g, d) << " >= 0\n";
    }
  }
  lp << "Bounds\n peak >= 0\nBinary\n";
  for (size_t g = 0; g < genes; ++g) {
    for (size_t d = 0; d < dsps; ++d) lp << " " << Name("x", g, d) << "\n";
  }
  for (size_t e = 0; e < dsps; ++e) lp << " o" << e << "\n";
  for (const auto& [from, to] : crossings) lp << " " << Name("u", size_t(from), size_t(to)) << "\n";
  lp << "End\n";
  return lp.str();
}

struct Optimum {
  double objective = -1.0;
  std::string genes;
};

/// Solves the model with glpsol; objective -1 when glpsol is missing or finds no solution.
Optimum Solve(const Model& m, const std::string& folder) {
  const std::string lpPath = folder + "/balance.lp";
  const std::string outPath = folder + "/balance.out";
  std::ofstream(lpPath) << WriteLp(m);
  const std::string command = "glpsol --lp '" + lpPath + "' -o '" + outPath + "' >/dev/null 2>&1";
  Optimum found;
  if (std::system(command.c_str()) != 0) return found;
  std::ifstream in(outPath);
  std::stringstream text;
  text << in.rdbuf();
  const std::string out = text.str();
  std::smatch match;
  if (out.find("INTEGER OPTIMAL") == std::string::npos ||
      !std::regex_search(out, match, std::regex(R"(Objective:\s+obj = ([-0-9.eE+]+))"))) {
    return found;
  }
  found.objective = std::stod(match[1].str());
  found.genes = m.start;
  // Column lines: "  No. x<g>_<d>  *  1  0  1" (activity 1 for the chosen DSP).
  const std::regex column(R"(\s+\d+\s+x(\d+)_(\d+)\s+\*\s+(\d+))");
  for (std::sregex_iterator it(out.begin(), out.end(), column), end; it != end; ++it) {
    if ((*it)[3].str() != "1") continue;
    found.genes[std::stoul((*it)[1].str())] = char('A' + m.dsps[std::stoul((*it)[2].str())]);
  }
  return found;
}

void BM_LoadBalance_CostBesideTheOptimum(benchmark::State& state) {
  const int32_t frames = int32_t(state.range(0));
  BalanceWindow balance(frames);
  if (std::system("command -v glpsol >/dev/null 2>&1") != 0) {
    state.SkipWithError("glpsol is missing (apt-get install glpk-utils)");
    return;
  }
  const Model model = ReadModel(*balance.window);
  const Chromosome start = MeasureChromosome(*balance.window);
  QTemporaryDir scratch;
  const Optimum optimum = Solve(model, scratch.path().toStdString());
  if (optimum.objective < 0) {
    state.SkipWithError("glpsol found no optimum");
    return;
  }
  balance.window->ApplyExecuteOnCodes(String(optimum.genes.c_str()), true);
  const Chromosome atOptimum = MeasureChromosome(*balance.window);
  int32_t primary = 0;
  int32_t other = 0;
  balance.window->CountHSBChannels(primary, other);
  balance.window->ApplyExecuteOnCodes(String(model.start.c_str()), false);
  uint32_t seed = 1;
  for (auto _ : state) {
    const Chromosome best = RunSearch(*balance.window, seed++, kGenerations, nullptr);
    balance.window->ApplyExecuteOnCodes(String(model.start.c_str()), false);
    state.counters["cost"] = double(best.cost);
    state.counters["gap_percent"] = 100.0 * (double(best.cost) - optimum.objective) / optimum.objective;
  }
  state.counters["optimum"] = optimum.objective;
  state.counters["start_cost"] = double(start.cost);
  // The measured cost of the optimum's assignment: 0 when the model is the window's problem.
  state.counters["model_gap"] = double(atOptimum.cost) - std::floor(optimum.objective + 1e-6);
  state.counters["channels_fixed"] = model.channelsFixed ? 1.0 : 0.0;
  state.counters["genes"] = double(model.start.size());
  state.counters["dsps"] = double(model.dsps.size());
}
BENCHMARK(BM_LoadBalance_CostBesideTheOptimum)
    ->Arg(2)
    ->Arg(3)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

// Beside the search a 1 ms timer records how late it fires: worst_step_ms is the longest the
// event loop was held (goal about 100 ms at 32 frames).
void BM_LoadBalance_GenerationsPerSecond(benchmark::State& state) {
  BalanceWindow balance(32);
  uint32_t seed = 1;
  const std::string start = balance.Genes();
  for (auto _ : state) {
    QTimer probe;
    int64_t lastFired = bench_process::NowNanos();
    int64_t worstGap = 0;
    QObject::connect(&probe, &QTimer::timeout, [&] {
      const int64_t now = bench_process::NowNanos();
      worstGap = std::max(worstGap, now - lastFired);
      lastFired = now;
    });
    probe.start(1);
    double seconds = 0.0;
    (void)RunSearch(*balance.window, seed++, 20, &seconds);
    probe.stop();
    balance.window->ApplyExecuteOnCodes(String(start.c_str()), false);
    state.counters["generations/s"] = seconds > 0 ? 20.0 / seconds : 0.0;
    state.counters["worst_step_ms"] = double(worstGap) / 1e6 - 1.0;
  }
}
BENCHMARK(BM_LoadBalance_GenerationsPerSecond)->Iterations(1)->Repetitions(3)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace msgkit
