// SimframeShowBench.cpp — a whole Simframe instance from "simframe startall": svdo command to a mixer client's change, and each daemon's idle CPU.
//
// The instance runs on a free instance number. An independent Python mixer client
// (tests/ravozo/mixer_client.py, scenario change_times) watches input 1's name and prints
// the CLOCK_MONOTONIC time of each change; each iteration runs `svdo <host> set Input 1
// Label = <new name>` as a user would and waits for that line. Latency counts from just
// before svdo starts, so it holds svdo's process start. The idle benchmark reads every
// registered daemon's CPU time over one second with nothing to do.
//
// The show benchmarks program the show of tests/e2e/show_client.py as a user does (the
// mixer configured, three cues made with svdo, mixer settings captured into them, the
// second fading input 1's level over 4 s, the list selected on player 1) and watch input 1's level with its scenario
// level_times. Go latency counts from just before `svdo <host> go` starts to the first
// level change a mixer client sees; each go waits until the cue before it has settled,
// and after the third cue two untimed `svdo prev` start the list again. The fade
// benchmark reads every daemon's CPU time over the second cue's fade (about 100 values).
// The fan-out benchmark follows that fade with 1, 10 and 50 mixer clients on connections
// of their own (show_client.py, scenario fan_out; the show's watcher reads it as well):
// the reports each client receives per second of fade, the fade's wall time to the last
// client's final level, and ravozo's CPU time per report delivered.
//
// The Sonavo benchmarks run the operator's windows in this process, offscreen, on the same
// show: the Inputs, Cue List and Transport windows connected to the instance. GO latency
// counts from just before a click on the transport window's GO to the first level change
// the same Python mixer client sees, beside the svdo go figure; Sonavo's CPU time (this
// process's, every thread) is read over the second cue's fade played from that GO, and
// over two idle seconds, with the windows' event loop running throughout.
//
// The console benchmark plays the same show from a software transport module in this
// process: the instance's console daemon runs again with the software modules (startall
// starts it for hardware), the frame's console program is stood in for by a frame link
// client of the simulator's type that turns the debounce off and names the module, and GO
// latency counts from just before the module's GO key is pressed (a mouse press and release
// on it) to the first level change the same Python mixer client sees.
#include "BenchProcessSupport.h"
#include "controlpoints/AddressProtocolTranslator.h"
#include "controlpoints/FrameAddressProtocolTranslator.h"
#include "e2e/SimframeInstanceSupport.h"
#include "msgkit/util/String.h"
#include "platform/ChildProcess.h"
#include "platform/UniqueDescriptor.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "qtsupport/QtTestApplication.h"
#include "qtsupport/WindowTypes.h"
#include "shell/WindowFactory.h"
#include "simframe/FakeLCDButtonWidget.h"
#include "simframe/FakeTransporter.h"
#include "windows/cues/TimeLeftButton.h"
#include "windows/cues/TransportRow.h"
#include "windows/cues/TransportTableWidget.h"
#include "windows/cues/TransportView.h"
#include "windows/cues/TransportWindow.h"
#include "windows/standard/OrvStandardWindow.h"
#include "zebcpxd/DaemonTable.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMouseEvent>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using bench_process::NowNanos;
using bench_process::SourcePath;

/// A child whose standard output is read line by line.
class LineChild {
 public:
  explicit LineChild(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    const platform::UniqueDescriptor writeEnd(fds[1]);
    read_ = fds[0];
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    platform::ChildStdio stdio;
    stdio.output = writeEnd.Get();
    started_ = child_.Start(argv.data(), stdio) == 0;
  }
  ~LineChild() {
    if (child_.IsStarted()) child_.KillAndReap();
    if (read_ >= 0) close(read_);
  }
  LineChild(const LineChild&) = delete;
  LineChild& operator=(const LineChild&) = delete;

  /// The next line starting with `prefix`, without it; empty after `waitMillis`.
  std::string NextLine(const std::string& prefix, int waitMillis) {
    const int64_t deadline = NowNanos() + int64_t(waitMillis) * 1'000'000;
    while (true) {
      for (size_t end; (end = buffer_.find('\n')) != std::string::npos;) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
      }
      const int64_t left = (deadline - NowNanos()) / 1'000'000;
      pollfd entry{read_, POLLIN, 0};
      if (!started_ || left <= 0 || poll(&entry, 1, int(left)) <= 0) return "";
      char chunk[4096];
      const ssize_t got = read(read_, chunk, sizeof(chunk));
      if (got <= 0) return "";
      buffer_.append(chunk, size_t(got));
    }
  }

 private:
  platform::ChildProcess child_;
  int read_ = -1;
  bool started_ = false;
  std::string buffer_;
};

/// Runs a program with its streams on /dev/null to its end (killed after 30 s); its exit status.
int RunToEnd(const std::vector<std::string>& args) {
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  const platform::UniqueDescriptor quiet(open("/dev/null", O_RDWR | O_CLOEXEC));
  platform::ChildStdio stdio;
  stdio.input = quiet.Get();
  stdio.output = quiet.Get();
  stdio.error = quiet.Get();
  platform::ChildProcess child;
  if (child.Start(argv.data(), stdio) != 0) return -1;
  int status = 0;
  if (child.Wait(&status, 30'000'000) != 0) {
    child.KillAndReap();
    return -1;
  }
  return status;
}

/// One instance from startall, stopped with stopall at the end of the program.
class Instance {
 public:
  Instance() {
    // A runtime folder of this run's own: the cue server keeps its project in the
    // instance's private folder, and a project kept by an earlier run would hold the cues
    // this run makes.
    char runtime[] = "/tmp/simframe-show-bench-XXXXXX";
    if (mkdtemp(runtime) == nullptr) return;
    runtime_ = runtime;
    setenv("XDG_RUNTIME_DIR", runtime, 1);
    reservation_ = simframe_instance::ReserveFreeInstance();
    instance_ = reservation_.Instance();
    if (instance_ == 0) return;
    key_ = "Simframe-" + std::to_string(instance_);
    (void)RunToEnd({bench_process::SimframePath(), "startall", "shmem=" + key_});
    for (int attempt = 0; attempt < 400 && !AllRegistered(); ++attempt) bench_process::SleepNanos(50'000'000);
  }
  ~Instance() {
    if (instance_ != 0) (void)RunToEnd({bench_process::SimframePath(), "stopall", "shmem=" + key_});
    std::error_code ignored;  // a folder left behind in /tmp is harmless
    if (!runtime_.empty()) (void)std::filesystem::remove_all(runtime_, ignored);
  }
  [[nodiscard]] std::vector<pid_t> Pids() const {
    uint32_t pids[msgkit::kNumDaemonKinds] = {};
    std::vector<pid_t> out;
    if (msgkit::ReadRegisteredDaemonPids(msgkit::String(key_.c_str()), pids) != 0) return out;
    for (int32_t kind : {msgkit::kDaemonKindZebtcpcomd, msgkit::kDaemonKindZarudoduvo, msgkit::kDaemonKindRavozo,
                         msgkit::kDaemonKindTkd, msgkit::kDaemonKindCued}) {
      out.push_back(pid_t(pids[kind]));
    }
    return out;
  }
  [[nodiscard]] bool AllRegistered() const {
    const std::vector<pid_t> pids = Pids();
    return !pids.empty() && std::all_of(pids.begin(), pids.end(), [](pid_t p) { return p != 0 && kill(p, 0) == 0; });
  }
  [[nodiscard]] uint32_t Number() const { return instance_; }
  [[nodiscard]] uint16_t MixerPort() const { return msgkit::PortsForInstance(instance_).ravozo; }

 private:
  simframe_instance::InstanceReservation reservation_;
  uint32_t instance_ = 0;
  std::string key_;
  std::string runtime_;
};

Instance& TheInstance() {
  static Instance instance;
  return instance;
}

/// The p50 and p99 of `micros` as the benchmark's counters.
void ReportPercentiles(benchmark::State& state, std::vector<double>& micros) {
  std::sort(micros.begin(), micros.end());
  if (!micros.empty()) {
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
  }
}

void BM_SimframeShow_SvdoSetToClientChange(benchmark::State& state) {
  Instance& instance = TheInstance();
  if (!instance.AllRegistered()) {
    state.SkipWithError("the instance did not start");
    return;
  }
  LineChild watcher({"/usr/bin/python3", SourcePath("tests/ravozo/mixer_client.py"), "change_times",
                     std::to_string(instance.MixerPort())});
  if (watcher.NextLine("READY", 20'000).empty()) {
    state.SkipWithError("the mixer client did not subscribe");
    return;
  }
  const std::string svdo = bench_process::BuildFolder() + "/bin/svdo";
  const std::string host = "127.0.0.1:" + std::to_string(instance.Number());
  std::vector<double> micros;
  int64_t round = 0;
  for (auto _ : state) {
    const std::string name = "n" + std::to_string(++round);
    const int64_t startNanos = NowNanos();
    if (RunToEnd({svdo, host, "set", "Input", "1", "Label", "=", name}) != 0) {
      state.SkipWithError("svdo failed");
      return;
    }
    // Each name is new, so its line is this command's change and no earlier one's.
    const std::string seen = watcher.NextLine("CHANGE " + name + " ", 10'000);
    if (seen.empty()) {
      state.SkipWithError("the mixer client saw no change");
      return;
    }
    const double latency = double(std::stoll(seen) - startNanos) / 1000.0;
    micros.push_back(latency);
    state.SetIterationTime(latency / 1e6);
  }
  ReportPercentiles(state, micros);
}

void BM_SimframeShow_IdleDaemonCpu(benchmark::State& state) {
  Instance& instance = TheInstance();
  if (!instance.AllRegistered()) {
    state.SkipWithError("the instance did not start");
    return;
  }
  const char* const names[] = {"zebtcpcomd", "zarudoduvo", "ravozo", "tkd", "cued"};
  const std::vector<pid_t> pids = instance.Pids();
  std::vector<double> cpuMicros(pids.size(), 0.0);
  for (auto _ : state) {
    std::vector<double> before;
    for (pid_t pid : pids) before.push_back(bench_process::ProcessCpuMicros(pid));
    bench_process::SleepNanos(1'000'000'000);
    for (size_t i = 0; i < pids.size(); ++i) cpuMicros[i] += bench_process::ProcessCpuMicros(pids[i]) - before[i];
  }
  // CPU time per wall second, in percent of one core.
  for (size_t i = 0; i < pids.size(); ++i) {
    state.counters[std::string(names[i]) + "_cpu_pct"] = cpuMicros[i] / double(state.iterations()) / 1e4;
  }
}

// The settled level of each cue of the show, as the watcher prints it.
const char* const kCueLevels[] = {"-10.0", "-30.0", "-3.0"};

/// The instance with the show programmed once, and a watcher of input 1's level.
class Show {
 public:
  explicit Show(Instance& instance) : instance_(instance) {
    const std::string mixerPort = std::to_string(instance.MixerPort());
    const std::string cuedPort = std::to_string(msgkit::PortsForInstance(instance.Number()).cued);
    // The engine selects its lowest cue list for player 0 when it is configured, so the
    // mixer is configured once the simulator is on line with the project. The page asks for
    // the simulator's frame alone (index 56 counts as frame 25), so it ends when the simulator
    // answers; curl waits past the page's five-second window, since the web server answers
    // one request at a time and a request given up early would still hold it.
    const std::string status =
        "http://127.0.0.1:" + std::to_string(msgkit::PortsForInstance(instance.Number()).webServer) + "/status?25";
    bool online = false;
    for (int attempt = 0; attempt < 100 && !online; ++attempt) {
      if (attempt > 0) bench_process::SleepNanos(200'000'000);
      LineChild page({"/usr/bin/curl", "--http1.0", "-s", "-m", "10", status});
      for (std::string line; !online && !(line = page.NextLine("", 11'000)).empty();) {
        online = line.find("<b>Data for zarudoduvo:</b>") != std::string::npos;
      }
    }
    if (!online) {
      failure_ = "the simulator never came on line";
      return;
    }
    // Right after startall the daemons may still be finding each other: the configuring
    // client is tried again until the mixer daemon keeps a level.
    bool configured = false;
    for (int attempt = 0; attempt < 5 && !configured; ++attempt) {
      if (attempt > 0) bench_process::SleepNanos(2'000'000'000);
      configured = RunToEnd({"/usr/bin/python3", SourcePath("tests/ravozo/mixer_client.py"),
                             "configure_and_hold_level", mixerPort}) == 0;
    }
    if (!configured) {
      failure_ = "the mixer was not configured";
      return;
    }
    for (const char* id : {"11", "12", "13"}) {
      if (Svdo({"create", "cue", id}) != 0) {
        failure_ = "svdo create cue failed";
        return;
      }
    }
    if (RunToEnd({"/usr/bin/python3", SourcePath("tests/e2e/show_client.py"), "program", cuedPort}) != 0) {
      failure_ = "the cues were not programmed";
      return;
    }
    // The cue server delivers a changed list to the engine anew, which leaves the players
    // without it: player 1 is given the list once the engine holds its three entries.
    const std::string hub = std::to_string(msgkit::PortsForInstance(instance.Number()).frameLink);
    bool delivered = false;
    for (int attempt = 0; attempt < 100 && !delivered; ++attempt) {
      LineChild ask({"/usr/bin/python3", SourcePath("tests/zebtcpcomd/frame_link_client.py"), "--port", hub, "--type",
                     "3", "--send", "1f7e103f1a", "--expect", "1f7e103e381b", "--timeout", "2"});
      // Nine counts of two 7-bit bytes each, low first; the seventh counts list entries.
      const std::string counts = ask.NextLine("RECV 1f7e103e381b", 3'000);
      delivered = counts.size() >= 28 && std::stoi(counts.substr(24, 2), nullptr, 16) >= 3;
    }
    if (!delivered || Svdo({"set", "Automation", "Active", "CueList", "ID", "1", "=", "0"}) != 0) {
      failure_ = "the cue list was not selected";
      return;
    }
    watcher_ = std::make_unique<LineChild>(
        std::vector<std::string>{"/usr/bin/python3", SourcePath("tests/e2e/show_client.py"), "level_times", mixerPort});
    if (watcher_->NextLine("READY", 20'000).empty()) {
      failure_ = "the watcher did not subscribe";
      return;
    }
    // The first cue is played, untimed, until input 1 reads its level (which also passes
    // over the subscription's first report).
    if (Svdo({"go"}) != 0) {
      failure_ = "svdo go failed";
      return;
    }
    ready_ = SettleAt(0, std::string());
    if (!ready_) failure_ = "the first cue never settled";
    played_ = 1;
  }
  [[nodiscard]] bool Ready() const { return ready_; }
  /// Why the show is not ready; empty when it is.
  [[nodiscard]] const char* Failure() const { return failure_; }
  int Svdo(const std::vector<std::string>& words) const {
    std::vector<std::string> args{bench_process::BuildFolder() + "/bin/svdo",
                                  "127.0.0.1:" + std::to_string(instance_.Number())};
    args.insert(args.end(), words.begin(), words.end());
    return RunToEnd(args);
  }
  /// The next level change: the level as printed and its monotonic nanoseconds; false
  /// when none came within 10 s.
  bool NextChange(std::string* level, int64_t* nanos) {
    std::string line;
    if (pump_) {
      // Windows in this process: their event loop runs while the change is awaited.
      const int64_t deadline = NowNanos() + 10'000'000'000;
      while (line.empty() && NowNanos() < deadline) {
        pump_();
        line = watcher_->NextLine("CHANGE ", 2);  // about a millisecond's wait; the line holds its own time
      }
    } else {
      line = watcher_->NextLine("CHANGE ", 10'000);
    }
    const size_t blank = line.find(' ');
    if (blank == std::string::npos) return false;
    *level = line.substr(0, blank);
    *nanos = std::stoll(line.substr(blank + 1));
    return true;
  }
  /// Reads changes from `level` on until input 1 reads cue `cue`'s level (0-based); false
  /// when a change stays out for 10 s.
  bool SettleAt(int cue, std::string level) {
    int64_t nanos = 0;
    while (level != kCueLevels[cue]) {
      if (!NextChange(&level, &nanos)) return false;
    }
    return true;
  }
  /// Plays the next cue; which one (0-based), or -1 when svdo failed. After the last cue
  /// the list starts again from the top, untimed, before `startNanos` is read.
  int Go(int64_t* startNanos) {
    // "top" moves by -8000, which the simulator does not know; two steps back it is.
    if (played_ == 3) {
      if (Svdo({"prev"}) != 0 || Svdo({"prev"}) != 0) return -1;
      played_ = 0;
      // A GO on a connection of its own may reach the engine before svdo's last prev
      // does, and play cue 2: the GO waits until the list's top stands on deck.
      const int64_t deadline = NowNanos() + 10'000'000'000;
      while (atTop_ && !atTop_()) {
        if (NowNanos() > deadline) return -1;
        pump_();
      }
    }
    *startNanos = bench_process::NowNanos();
    if (press_ ? press_() != 0 : Svdo({"go"}) != 0) return -1;
    return played_++;
  }
  /// From now on gos press `press` (0 when pressed) in place of svdo go, changes are
  /// awaited running `pump`, and a go after the return to the top waits for `atTop`
  /// (all empty: back to svdo and plain waits).
  void UseGo(std::function<int()> press, std::function<void()> pump, std::function<bool()> atTop) {
    press_ = std::move(press);
    pump_ = std::move(pump);
    atTop_ = std::move(atTop);
  }
  /// What a go after the return to the top waits for (empty: nothing).
  [[nodiscard]] std::function<bool()> AtTop() const { return atTop_; }
  /// Plays the list from the top up to the fading cue and lets the first cue settle; false
  /// when the show did not play.
  bool StandBeforeFade() {
    int64_t startNanos = 0;
    std::string level;
    int64_t nanos = 0;
    for (int cue = -1; cue != 0;) {
      cue = Go(&startNanos);
      if (cue < 0 || !NextChange(&level, &nanos) || !SettleAt(cue, level)) return false;
    }
    return true;
  }

 private:
  Instance& instance_;
  std::unique_ptr<LineChild> watcher_;
  bool ready_ = false;
  const char* failure_ = "";
  int played_ = 0;
  std::function<int()> press_;
  std::function<void()> pump_;
  std::function<bool()> atTop_;
};

Show& TheShow() {
  static Show show(TheInstance());
  return show;
}

/// Times each go of `show` (pressed as `what`) to the first level change the mixer client
/// sees, letting the cue settle before the next (the fade runs out first).
void TimeGos(benchmark::State& state, Show& show, const char* what) {
  std::vector<double> micros;
  for (auto _ : state) {
    int64_t startNanos = 0;
    const int cue = show.Go(&startNanos);
    if (cue < 0) {
      state.SkipWithError((std::string(what) + " was off or failed").c_str());
      return;
    }
    std::string level;
    int64_t changedNanos = 0;
    if (!show.NextChange(&level, &changedNanos)) {
      state.SkipWithError((std::string("the mixer client saw no change after ") + what).c_str());
      return;
    }
    const double latency = double(changedNanos - startNanos) / 1000.0;
    micros.push_back(latency);
    state.SetIterationTime(latency / 1e6);
    if (!show.SettleAt(cue, level)) {
      state.SkipWithError("the cue never settled");
      return;
    }
  }
  ReportPercentiles(state, micros);
}

void BM_SimframeShow_SvdoGoToClientChange(benchmark::State& state) {
  if (!TheInstance().AllRegistered() || !TheShow().Ready()) {
    state.SkipWithError((std::string("the instance or its show did not start: ") + TheShow().Failure()).c_str());
    return;
  }
  TimeGos(state, TheShow(), "svdo go");
}

void BM_SimframeShow_FadeDaemonCpu(benchmark::State& state) {
  if (!TheInstance().AllRegistered() || !TheShow().Ready()) {
    state.SkipWithError((std::string("the instance or its show did not start: ") + TheShow().Failure()).c_str());
    return;
  }
  Show& show = TheShow();
  const char* const names[] = {"zebtcpcomd", "zarudoduvo", "ravozo", "tkd", "cued"};
  const std::vector<pid_t> pids = TheInstance().Pids();
  std::vector<double> cpuMicros(pids.size(), 0.0);
  double fadeMicros = 0.0;
  double values = 0.0;
  for (auto _ : state) {
    if (!show.StandBeforeFade()) {
      state.SkipWithError("the show did not play");
      return;
    }
    int64_t startNanos = 0;
    std::string level = kCueLevels[0];
    std::vector<double> before;
    for (pid_t pid : pids) before.push_back(bench_process::ProcessCpuMicros(pid));
    if (show.Go(&startNanos) != 1) {
      state.SkipWithError("svdo go failed");
      return;
    }
    // Every value of the fade, until the level reads the cue's own.
    int64_t lastNanos = startNanos;
    while (level != kCueLevels[1]) {
      if (!show.NextChange(&level, &lastNanos)) {
        state.SkipWithError("the fade stopped");
        return;
      }
      values += 1.0;
    }
    for (size_t i = 0; i < pids.size(); ++i) cpuMicros[i] += bench_process::ProcessCpuMicros(pids[i]) - before[i];
    fadeMicros += double(lastNanos - startNanos) / 1000.0;
  }
  // CPU time per wall second of fade, in percent of one core.
  for (size_t i = 0; i < pids.size(); ++i) {
    state.counters[std::string(names[i]) + "_cpu_pct"] = fadeMicros > 0 ? cpuMicros[i] / fadeMicros * 100.0 : 0.0;
  }
  state.counters["values_per_fade"] = values / double(state.iterations());
  state.counters["fade_ms"] = fadeMicros / 1000.0 / double(state.iterations());
}

void BM_SimframeShow_FadeFanOut(benchmark::State& state) {
  if (!TheInstance().AllRegistered() || !TheShow().Ready()) {
    state.SkipWithError((std::string("the instance or its show did not start: ") + TheShow().Failure()).c_str());
    return;
  }
  Show& show = TheShow();
  const int64_t clients = state.range(0);
  LineChild fanOut({"/usr/bin/python3", SourcePath("tests/e2e/show_client.py"), "fan_out",
                    std::to_string(TheInstance().MixerPort()), std::to_string(clients)});
  if (fanOut.NextLine("READY", 60'000).empty()) {
    state.SkipWithError("the mixer clients did not subscribe");
    return;
  }
  const pid_t ravozo = TheInstance().Pids()[2];
  double reports = 0.0;
  double wallMicros = 0.0;
  double ravozoMicros = 0.0;
  for (auto _ : state) {
    if (!show.StandBeforeFade()) {
      state.SkipWithError("the show did not play");
      return;
    }
    const double cpuBefore = bench_process::ProcessCpuMicros(ravozo);
    int64_t startNanos = 0;
    if (show.Go(&startNanos) != 1) {
      state.SkipWithError("svdo go failed");
      return;
    }
    // "FANOUT <reports of each client> <ns the last client read the fade's end>"; the fades
    // played to stand before this one gave lines of their own, ended before it started.
    std::string line;
    size_t blank = std::string::npos;
    int64_t endNanos = 0;
    while (endNanos <= startNanos) {
      line = fanOut.NextLine("FANOUT ", 20'000);
      blank = line.find(' ');
      if (blank == std::string::npos) {
        state.SkipWithError("a mixer client did not follow the fade");
        return;
      }
      endNanos = std::stoll(line.substr(blank + 1));
    }
    ravozoMicros += bench_process::ProcessCpuMicros(ravozo) - cpuBefore;
    wallMicros += double(endNanos - startNanos) / 1000.0;
    for (size_t at = 0; at < blank;) {
      const size_t end = std::min(line.find(',', at), blank);
      reports += double(std::stoll(line.substr(at, end - at)));
      at = end + 1;
    }
    // The show's own watcher reads the fade too; the next go must find input 1 still.
    if (!show.SettleAt(1, kCueLevels[0])) {
      state.SkipWithError("the fade never settled");
      return;
    }
  }
  const double rounds = double(state.iterations());
  state.counters["clients"] = double(clients);
  state.counters["reports_per_client_per_s"] = wallMicros > 0 ? reports / double(clients) / (wallMicros / 1e6) : 0.0;
  state.counters["reports_per_client"] = reports / double(clients) / rounds;
  state.counters["fade_wall_ms"] = wallMicros / 1000.0 / rounds;
  state.counters["ravozo_cpu_us_per_report"] = reports > 0 ? ravozoMicros / reports : 0.0;
  state.counters["ravozo_cpu_pct"] = wallMicros > 0 ? ravozoMicros / wallMicros * 100.0 : 0.0;
}

/// Sonavo's Inputs, Cue List and Transport windows in this process, connected to the
/// instance by its server text; made on first use, kept to the end of the program.
class SonavoWindows {
 public:
  SonavoWindows() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    msgkit::SetAddressProtocolTranslator(&translator_);
    (void)msgkit_test::TestApplication();
    pool_ = std::make_unique<msgkit::OrvMessageTransceiverThreadPool>(msgkit_test::TestApplication());
    const std::string server = "127.0.0.1:" + std::to_string(TheInstance().Number());
    // Inputs, Cue List, Transport (last).
    const uint32_t types[] = {msgkit::MakeTypeCode("ovw2"), msgkit::MakeTypeCode("ovw:"), msgkit::MakeTypeCode("ovwD")};
    for (const uint32_t type : types) {
      msgkit::OrvWindow* made =
          msgkit::CreateWindowOfType(msgkit::Queue<msgkit::String>(), type, msgkit::kAllWindowTypesAllowed);
      auto* window = dynamic_cast<msgkit::OrvStandardWindow*>(made);
      if (window == nullptr) return;
      window->setAttribute(Qt::WA_DeleteOnClose, false);
      window->SetConnectionMaster(pool_.get());
      window->SetHostDaemonPort(1);
      window->InitializeWindow();
      window->resize(1000, 600);
      window->show();
      window->ConnectTo(msgkit::String(server.c_str()));
      windows_.push_back(window);
    }
    transport_ = dynamic_cast<msgkit::TransportWindow*>(windows_.back());
    ready_ = PumpUntil([&] {
      for (msgkit::OrvStandardWindow* window : windows_) {
        if (!window->IsMixerConnected() || !window->IsAutomationConnected()) return false;
      }
      msgkit::TransportRow* row = transport_->GetView()->GetRow(0);
      return row != nullptr && row->GetGoButton()->isEnabled() && row->GetOnDeckCueId() >= 0;
    });
  }
  [[nodiscard]] bool Ready() const { return ready_; }
  /// Runs the event loop until `done` holds; false after 30 s.
  static bool PumpUntil(const std::function<bool()>& done) {
    const int64_t deadline = NowNanos() + 30'000'000'000;
    while (!done()) {
      if (NowNanos() > deadline) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
  }
  static void Pump() { QCoreApplication::processEvents(QEventLoop::AllEvents, 1); }
  /// Runs the event loop as the program does, sleeping until events come, for `millis`.
  static void RunEventLoopFor(int millis) {
    QEventLoop loop;
    QTimer::singleShot(millis, &loop, &QEventLoop::quit);
    loop.exec();
  }
  /// Whether the transport window's first player shows the list's first entry on deck.
  bool OnDeckAtTop() const {
    msgkit::TransportRow* row = transport_->GetView()->GetRow(0);
    if (row == nullptr || row->GetTable()->GetNumRows() == 0) return false;
    return (row->GetOnDeckKey() & 0xFFFF) == row->GetTable()->GetRowID(0);
  }
  /// Clicks GO of the transport window's first player: 0, or -1 when it is off.
  int PressGo() const {
    msgkit::TransportRow* row = transport_->GetView()->GetRow(0);
    if (row == nullptr || !row->GetGoButton()->isEnabled()) return -1;
    row->GetGoButton()->click();
    return 0;
  }

 private:
  const msgkit::Zeb9AddressProtocolTranslator translator_;
  std::unique_ptr<msgkit::OrvMessageTransceiverThreadPool> pool_;
  std::vector<msgkit::OrvStandardWindow*> windows_;  // kept to the end of the program
  msgkit::TransportWindow* transport_ = nullptr;
  bool ready_ = false;
};

/// The show, its gos pressed on the transport window; null when the show or the windows
/// did not start (`why` says which).
Show* ShowOnSonavo(std::string* why) {
  if (!TheInstance().AllRegistered() || !TheShow().Ready()) {
    *why = std::string("the instance or its show did not start: ") + TheShow().Failure();
    return nullptr;
  }
  static SonavoWindows windows;
  if (!windows.Ready()) {
    *why = "Sonavo's windows did not connect to the show";
    return nullptr;
  }
  TheShow().UseGo([] { return windows.PressGo(); }, &SonavoWindows::Pump, [] { return windows.OnDeckAtTop(); });
  return &TheShow();
}

/// This process's CPU time, every thread, in microseconds.
double OwnCpuMicros() {
  timespec now{};
  (void)clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

void BM_SimframeShow_SonavoGoToClientChange(benchmark::State& state) {
  std::string why;
  Show* show = ShowOnSonavo(&why);
  if (show == nullptr) {
    state.SkipWithError(why.c_str());
    return;
  }
  TimeGos(state, *show, "the transport window's GO");
}

void BM_SimframeShow_SonavoCpuDuringFade(benchmark::State& state) {
  std::string why;
  Show* show = ShowOnSonavo(&why);
  if (show == nullptr) {
    state.SkipWithError(why.c_str());
    return;
  }
  constexpr int kFadeWatchMillis = 5500;  // the 4 s fade, and room for its last steps
  double cpuMicros = 0.0;
  double loopMicros = 0.0;
  double fadeMicros = 0.0;
  for (auto _ : state) {
    if (!show->StandBeforeFade()) {
      state.SkipWithError("the show did not play");
      return;
    }
    int64_t startNanos = 0;
    std::string level = kCueLevels[0];
    const double before = OwnCpuMicros();
    const int64_t loopStart = NowNanos();
    if (show->Go(&startNanos) != 1) {
      state.SkipWithError("GO was off");
      return;
    }
    // The windows' own event loop, undisturbed, over the fade and a margin; the watcher's
    // lines wait in its pipe meanwhile.
    SonavoWindows::RunEventLoopFor(kFadeWatchMillis);
    cpuMicros += OwnCpuMicros() - before;
    loopMicros += double(NowNanos() - loopStart) / 1000.0;
    int64_t lastNanos = startNanos;
    while (level != kCueLevels[1]) {
      if (!show->NextChange(&level, &lastNanos)) {
        state.SkipWithError("the fade stopped");
        return;
      }
    }
    fadeMicros += double(lastNanos - startNanos) / 1000.0;
  }
  // Over the whole watch (the fade and the margin after it), in percent of one core.
  state.counters["sonavo_cpu_pct"] = loopMicros > 0 ? cpuMicros / loopMicros * 100.0 : 0.0;
  state.counters["fade_ms"] = fadeMicros / 1000.0 / double(state.iterations());
}

void BM_SimframeShow_SonavoIdleCpu(benchmark::State& state) {
  std::string why;
  if (ShowOnSonavo(&why) == nullptr) {
    state.SkipWithError(why.c_str());
    return;
  }
  constexpr int64_t kIdleNanos = 2'000'000'000;
  double cpuMicros = 0.0;
  for (auto _ : state) {
    const double before = OwnCpuMicros();
    SonavoWindows::RunEventLoopFor(int(kIdleNanos / 1'000'000));
    cpuMicros += OwnCpuMicros() - before;
  }
  state.counters["sonavo_cpu_pct"] = cpuMicros / (double(kIdleNanos) / 1000.0 * double(state.iterations())) * 100.0;
}

/// The instance's console daemon again, with the software modules, and a transport module
/// window in this process that the frame names; its GO key drives the show.
class ConsoleModule {
 public:
  static constexpr uint32_t kAddress = 0x0A000001;  // 10.0.0.1: on port 29000 + 100 x instance + 1
  ConsoleModule() {
    const uint32_t instance = TheInstance().Number();
    const msgkit::InstancePorts ports = msgkit::PortsForInstance(instance);
    const pid_t hardwareDaemon = TheInstance().Pids()[3];
    if (hardwareDaemon <= 0 || kill(hardwareDaemon, SIGTERM) != 0) return;
    for (int i = 0; i < 200 && kill(hardwareDaemon, 0) == 0; ++i) bench_process::SleepNanos(25'000'000);
    const std::string loopback = "127.0.0.1:";
    daemon_ = std::make_unique<LineChild>(std::vector<std::string>{
        bench_process::SimframePath(), "tkd", "mean", "host=" + loopback + std::to_string(ports.frameLink),
        "cuedport=" + std::to_string(ports.cued), "mixerdport=" + std::to_string(ports.ravozo),
        "udpport=" + std::to_string(ports.udp), "fakemodules=" + std::to_string(instance),
        "shmem=Simframe-" + std::to_string(instance)});
    module_ = std::make_unique<msgkit::FakeTransporter>();
    if (module_->SetUpNetworking(uint16_t(instance), kAddress, msgkit::String()) != 0) return;
    module_->show();
    const platform::UniqueDescriptor frame(bench_process::ConnectLoopback(ports.frameLink));
    if (frame.Get() < 0 || !Declare(frame.Get())) return;
    // The module's layout: page group 0, no records, so that the module follows player 1.
    std::vector<uint8_t> layout{0x1F, 0x7E, 0x32, 0x3F, 2, 2};
    for (const char c : std::string("010000000001")) layout.push_back(uint8_t(c));
    layout.resize(layout.size() + 25, 0);
    // Debounce off (the benchmark presses faster than a hand) and the layout, again until
    // the daemon, which may not have registered with the hub yet and first connects to the
    // mixer and the cue server, has reached the module.
    for (int attempt = 0; attempt < 30 && !module_->IsConnected(); ++attempt) {
      if (!Send(frame.Get(), {0x1F, 0x7E, 0x32, 0x3F, 0x07, 0, 0, 0, 0, 0}) || !Send(frame.Get(), layout)) return;
      const int64_t until = NowNanos() + 2'000'000'000;
      while (!module_->IsConnected() && NowNanos() < until) SonavoWindows::Pump();
    }
    // The debounce time once more, now that the daemon surely hears the frame.
    if (!Send(frame.Get(), {0x1F, 0x7E, 0x32, 0x3F, 0x07, 0, 0, 0, 0, 0})) return;
    go_ = dynamic_cast<msgkit::FakeLCDButtonWidget*>(
        module_->GetSubscriberOf(msgkit::FakeTransporter::kFirstRowLCDId + 4));
    // GO's LED turns green (0xCC) once the module follows the player's list.
    ready_ = go_ != nullptr &&
             SonavoWindows::PumpUntil([&] { return go_->GetCurrentColor() == QColor(100, 250, 100); });
  }
  [[nodiscard]] bool Ready() const { return ready_; }
  /// Presses and releases GO as a mouse does: 0.
  int PressGo() const {
    const QPointF at(go_->width() / 2.0, go_->height() / 2.0);
    const QPointF global = go_->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    (void)QApplication::sendEvent(go_, &press);
    (void)QApplication::sendEvent(go_, &release);
    return 0;
  }

 private:
  static bool Send(int fd, const std::vector<uint8_t>& payload) {
    const std::vector<uint8_t> framed = bench_process::FrameSysex(payload);
    return bench_process::SendAll(fd, framed.data(), framed.size());
  }
  // Declares the simulator's client type (an index of no card) and waits for the link
  // type's answer, which comes once the hub has taken the declaration.
  static bool Declare(int fd) {
    if (!Send(fd, {0x1F, 0x7E, 0x30, 0x3F, 0x00, 13, 42, 0}) || !Send(fd, {0x1F, 0x7E, 0x30, 0x3F, 0x0C})) return false;
    const std::string answer("\xF0\x1F\x7E\x30\x3E\x00", 6);
    std::string received;
    const int64_t deadline = NowNanos() + 10'000'000'000;
    while (received.find(answer) == std::string::npos) {
      pollfd entry{fd, POLLIN, 0};
      if (NowNanos() > deadline || poll(&entry, 1, 200) < 0) return false;
      char chunk[4096];
      const ssize_t got = (entry.revents & POLLIN) != 0 ? read(fd, chunk, sizeof(chunk)) : 0;
      if (got < 0 || ((entry.revents & POLLIN) != 0 && got == 0)) return false;
      received.append(chunk, size_t(got));
    }
    return true;
  }

  std::unique_ptr<LineChild> daemon_;
  std::unique_ptr<msgkit::FakeTransporter> module_;
  msgkit::FakeLCDButtonWidget* go_ = nullptr;
  bool ready_ = false;
};

void BM_SimframeShow_ConsoleGoToClientChange(benchmark::State& state) {
  std::string why;
  Show* show = ShowOnSonavo(&why);  // the windows' event loop carries the module's sockets too
  if (show == nullptr) {
    state.SkipWithError(why.c_str());
    return;
  }
  static ConsoleModule module;
  if (!module.Ready()) {
    state.SkipWithError("the console module did not follow the show's player");
    return;
  }
  // The module's GO, like the window's, waits until the transport window shows the top.
  show->UseGo([] { return module.PressGo(); }, &SonavoWindows::Pump, show->AtTop());
  TimeGos(state, *show, "the module's GO");
}

BENCHMARK(BM_SimframeShow_SvdoSetToClientChange)->Iterations(100)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimframeShow_IdleDaemonCpu)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimframeShow_SvdoGoToClientChange)->Iterations(100)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimframeShow_FadeDaemonCpu)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimframeShow_FadeFanOut)->Arg(1)->Arg(10)->Arg(50)->Iterations(3)->Unit(benchmark::kMillisecond);
// After every svdo benchmark: from here on the gos are the transport window's.
BENCHMARK(BM_SimframeShow_SonavoGoToClientChange)->Iterations(100)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimframeShow_SonavoCpuDuringFade)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimframeShow_SonavoIdleCpu)->Iterations(3)->Unit(benchmark::kMillisecond);
// Last: from here on the gos are the console module's.
BENCHMARK(BM_SimframeShow_ConsoleGoToClientChange)->Iterations(100)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
