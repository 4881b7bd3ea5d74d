// ReelixViewBench.cpp — a Reelix units view of 4 units × 4 decks and 32 channels fed 100 rounds a second of deck position, deck status and channel meter values through the mixer daemon: GUI-thread CPU and repaints per update, beside the bare text cells and meters fed the same values through the same chain and directly.
#include "BenchProcessSupport.h"
#include "automation/CompleteControlPointValueUpdateGateway.h"
#include "automation/NetworkControlPointValueUpdateGateway.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "msgkit/util/TypeCodes.h"
#include "tapxd/ReelixChannelsView.h"
#include "tapxd/ReelixDecksView.h"
#include "tapxd/ReelixUnit.h"
#include "tapxd/ReelixView.h"
#include "widgets/OrvMeter.h"
#include "widgets/OrvPagerWidget.h"
#include "widgets/OrvTextWidget.h"
#include "widgets/WidgetBenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace msgkit {
namespace {

using namespace component;
using bench_process::BuildFolder;
using bench_process::NowNanos;
using bench_process::SleepNanos;
using Child = bench_process::QuietChild;
using Client = bench_process::MessageClient;
using widgetbench::App;

// Four units of eight channels make inputs 0 to 31. Configuration, meter addresses and readiness
// check all derive from these counts, so they must change together.
constexpr int16_t kUnits = 4;
constexpr int16_t kDecksPerUnit = 4;
constexpr int16_t kChannelsPerUnit = 8;
// 4 × 4 × 2 = 32 deck values plus 4 × 8 = 32 meters, so 64 values a round. The per-update counters
// are divided by this, so it must match what FillRound and MeterReport put into one round.
constexpr int kValuesPerRound = kUnits * kDecksPerUnit * 2 + kUnits * kChannelsPerUnit;
constexpr int64_t kIntervalNanos = 10'000'000;  // 100 rounds a second
// Four seconds at 10 ms a round is 400 rounds, or 25,600 values, when the feed keeps pace.
constexpr int64_t kRunNanos = 4'000'000'000;

// The constructor takes the first four components, so the deck goes in afterwards as component 4.
// Unit comes before deck in the address.
ControlPointAddress DeckPoint(int16_t what, int16_t unit, int16_t deck) {
  ControlPointAddress address(kReelix, kDeck, what, unit);
  address.SetComponent(4, deck);
  return address;
}
ControlPointAddress InputMeter(int16_t input) { return ControlPointAddress(kInput, kMeter, input); }

// One round's deck values: every deck's position moves and its status flips between
// playing and paused. The channels' meters come from the frame (MeterReport).
void FillRound(int round, ListAddressSet& addresses, ListValueSet& values) {
  // The order unit, deck, position, status is relied on elsewhere: BareWidgets creates its cells
  // in the same order, and the direct-feed benchmark hands value i to cell i.
  for (int16_t u = 0; u < kUnits; ++u) {
    for (int16_t d = 0; d < kDecksPerUnit; ++d) {
      (void)addresses.GetAddresses().AppendItem(DeckPoint(kPosition, u, d));
      (void)values.GetValues().AppendItem(ControlPointValue(int64_t(round) * 480 + d));
      (void)addresses.GetAddresses().AppendItem(DeckPoint(kStatus, u, d));
      (void)values.GetValues().AppendItem(ControlPointValue(int32_t(round % 2 == 0 ? 2 : 1)));
    }
  }
}

// Input n's meter in dB of one round.
float MeterLevel(int round, int16_t input) { return -float((round + input) % 50); }

// The fake frame's order for one round's meters: input n's meter is its 1.14.n, reported
// as the level + 90 dB.
std::string MeterReport(int round) {
  // The report is one text line, and the newline added at the end closes the order.
  std::string line = "report";
  for (int16_t i = 0; i < kUnits * kChannelsPerUnit; ++i) {
    // The level runs from 0 down to -49, so the reported whole number stays between 41 and 90.
    // Input 5 in round 10 has level -15 and is written as " 1.14.5=75".
    line += " 1.14." + std::to_string(i) + "=" + std::to_string(int(MeterLevel(round, i)) + 90);
  }
  return line + "\n";
}

// The mixer configuration: 32 inputs and four playback units, unit u's eight channels fed
// by inputs 8u .. 8u + 7.
MessageRef MixerConfiguration() {
  MessageRef state = GetMessageFromPool(0);
  // Four empty slots come first, so the first card lands at slot index 4 and each later call of
  // card takes the next index.
  for (int i = 0; i < 4; ++i) (void)state->AppendMessage("slot", GetMessageFromPool(0));
  // Appends one slot holding one card, whose single row carries channels first to first + count -
  // 1.
  auto card = [&](int32_t type, int32_t tapxid, int32_t first, int32_t count) {
    MessageRef c = GetMessageFromPool(0);
    (void)c->AppendInt32("dspid", 56);
    (void)c->AppendInt32("cardType", type);
    // A negative id leaves the field out altogether, as for the input card below.
    if (tapxid >= 0) (void)c->AppendInt32("tapxid", tapxid);
    MessageRef row = GetMessageFromPool(0);
    for (int32_t k = first; k < first + count; ++k) {
      MessageRef channel = GetMessageFromPool(0);
      (void)channel->AppendInt32("cdx", k);
      (void)row->AppendMessage("channel", channel);
    }
    (void)c->AppendMessage("row", row);
    MessageRef slot = GetMessageFromPool(0);
    (void)slot->AppendMessage("card", c);
    (void)state->AppendMessage("slot", slot);
  };
  // The input card goes in first with channels 0 to 31. The playback cards then name the same
  // numbers: unit 2 gets card(17, 2, 16, 8), which is channels 16 to 23.
  card(12, -1, 0, kUnits * kChannelsPerUnit);
  for (int32_t u = 0; u < kUnits; ++u) card(17, u, u * kChannelsPerUnit, kChannelsPerUnit);
  MessageRef frame = GetMessageFromPool(0);
  (void)frame->AppendBool("enabled", true);
  (void)frame->AppendMessage("state", state);
  MessageRef config = GetMessageFromPool(MakeTypeCode("ovt5"));
  (void)config->AppendInt32("numbuses", 2);
  (void)config->AppendInt32("numvgroups", 1);
  (void)config->AppendInt32("numassigns", 1);
  (void)config->AppendMessage("frame", frame);
  return config;
}

// Frame (playing units 0-3), hub and mixer daemon on free ports, and a setter thread.
class ReelixRig {
 public:
  // Starts the processes in the order they connect: the hub first, then the frame and the mixer
  // daemon, which are both given the hub's port. The result is left in ok, which callers check
  // before using the rig.
  ReelixRig() {
    const uint16_t hubPort = bench_process::FreeLoopbackPort();
    mixerPort = bench_process::FreeLoopbackPort();
    const std::string program = BuildFolder() + "/bin/simframe";
    // The process id goes into the shared memory names, so two benchmark processes running at once
    // use different ones.
    const std::string pid = std::to_string(getpid());
    hub_ = std::make_unique<Child>(std::vector<std::string>{program, "zebtcpcomd", "port=" + std::to_string(hubPort),
                                                            "noudp", "catchsignals", "display=none",
                                                            "shmem=BenchReelixHub-" + pid});
    // Gives the hub time to open its port before the frame is started with it.
    SleepNanos(300'000'000);
    std::vector<std::string> frame{"/usr/bin/python3", bench_process::SourcePath("tests/ravozo/fake_frame.py"),
                                   "--port", std::to_string(hubPort), "--echo"};
    for (int u = 0; u < kUnits; ++u) frame.insert(frame.end(), {"--unit", std::to_string(u)});
    // The frame takes its orders on standard input through this pipe. Close-on-exec matters
    // because the mixer is started later: a write end inherited there would keep the frame from
    // seeing the end of its input.
    int orders[2] = {-1, -1};
    if (pipe2(orders, O_CLOEXEC) == 0) {
      frameOrders_.Reset(orders[1]);
      // Closes at the end of this block, after the child has been started, so the rig holds just
      // the write end.
      const platform::UniqueDescriptor readEnd(orders[0]);
      const platform::UniqueDescriptor quiet(open("/dev/null", O_RDWR | O_CLOEXEC));
      std::vector<const char*> argv;
      // The pointers refer to the strings in frame, which must stay unchanged until Start returns.
      // The list ends with a null pointer, as exec expects.
      for (const std::string& a : frame) argv.push_back(a.c_str());
      argv.push_back(nullptr);
      platform::ChildStdio stdio;
      stdio.input = readEnd.Get();
      stdio.output = quiet.Get();
      stdio.error = quiet.Get();
      frameStarted_ = frame_.Start(argv.data(), stdio) == 0;
    }
    mixer_ = std::make_unique<Child>(std::vector<std::string>{
        program, "ravozo", "host=127.0.0.1:" + std::to_string(hubPort), "port=" + std::to_string(mixerPort),
        "catchsignals", "noudpbroadcast", "display=none", "shmem=BenchReelix-" + pid});
    // This says that the processes were started, not that they already answer. The benchmarks
    // therefore wait or settle before they measure.
    ok = hub_->Started() && frameStarted_ && mixer_->Started();
  }
  // The setter is joined first because it still writes to frameOrders_, which is closed next. A
  // join in mid-run waits for the rest of the four seconds. A frame that does not end in the
  // allotted wait is killed.
  ~ReelixRig() {
    if (setter_.joinable()) setter_.join();
    frameOrders_.Reset(-1);  // the frame reads the end of its orders and stops
    (void)frame_.Signal(SIGTERM);
    if (frame_.Wait(nullptr, 5'000'000) != 0) frame_.KillAndReap();
  }
  // Runs the feed on its own thread and its own mixer connection, so its cost stays out of the GUI
  // thread's CPU time. It may be called once per rig: assigning over a thread that is still
  // joinable ends the program.
  void StartSetter() {
    setter_ = std::thread([this] {
      Client writer(mixerPort);
      if (!writer.Ok()) return;
      const int64_t start = NowNanos();
      for (int round = 0; NowNanos() - start < kRunNanos; ++round) {
        ListAddressSet addresses;
        ListValueSet values;
        FillRound(round, addresses, values);
        // Deck values go to the mixer as a set-values message, while the meters take the other way
        // in, through the frame's pipe.
        if (!writer.Send(CreateAddressValueMessage(kMixerSetValuesCode, &addresses, &values))) break;
        const std::string report = MeterReport(round);
        // The line is under 400 bytes, which a pipe takes in one piece, so anything but a full
        // write ends the feed.
        if (write(frameOrders_.Get(), report.data(), report.size()) != ssize_t(report.size())) break;
        // Counted after both halves went out, so a round that broke off is not reported as
        // updates.
        ++rounds;
        (void)writer.Receive(0);
        // The wake-up time is reckoned from the start and not from the last round, so delays do
        // not add up: round 3 sleeps until 40 ms after the start, however long it took.
        SleepNanos(start + (round + 1) * kIntervalNanos - NowNanos());
      }
      done.store(true);
    });
  }
  [[nodiscard]] double MixerCpuMicros() const { return bench_process::ProcessCpuMicros(mixer_->Pid()); }

  bool ok = false;
  uint16_t mixerPort = 0;
  // Both are written by the setter thread and read by the GUI thread, hence atomic.
  std::atomic<bool> done{false};
  std::atomic<int> rounds{0};

 private:
  // Members are destroyed from the bottom up, so the mixer daemon's handle goes before the hub's.
  std::unique_ptr<Child> hub_;
  platform::ChildProcess frame_;
  platform::UniqueDescriptor frameOrders_;
  bool frameStarted_ = false;
  std::unique_ptr<Child> mixer_;
  std::thread setter_;
};

// Counts the paint events of every widget of the process.
class PaintCounter : public QObject {
 public:
  // Installed on the application object, this sees the events of all objects in the GUI thread. It
  // passes on the base class's answer, so events still reach their widgets.
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return QObject::eventFilter(object, event);
  }
  uint64_t paints = 0;
};

// Lets the gateway chain send its subscriptions and other requests over the benchmark's socket.
// The connection number is ignored because there is just one. It keeps a reference, so the client
// must outlive it.
class ClientTransmitter : public INetworkTransmitter {
 public:
  explicit ClientTransmitter(Client& client) : client_(client) {}
  [[nodiscard]] int32_t SendMessageToConnection(const MessageRef& message, int32_t) override {
    return client_.Send(message) ? 0 : -1;
  }

 private:
  Client& client_;
};

// With no updates it leaves the counters out instead of dividing by zero. As an example, 1.28 s of
// CPU over 25,600 updates is reported as 50 microseconds per update.
void Report(benchmark::State& state, double updates, int64_t cpuNanos, uint64_t paints) {
  if (updates <= 0) return;
  state.counters["updates"] = updates;
  state.counters["gui_cpu_us_per_update"] = double(cpuNanos) / 1000.0 / updates;
  state.counters["repaints_per_update"] = double(paints) / updates;
}

// The whole view on a mixer chain that the GUI thread feeds from its socket between
// event-loop passes, as the window's I/O thread and event loop together would.
void BM_ReelixView_DaemonUpdates(benchmark::State& state) {
  App();
  ReelixRig rig;
  if (!rig.ok) {
    state.SkipWithError("a process did not start");
    return;
  }
  for (auto _ : state) {
    // The order of these locals matters: the chain points to the transmitter, which refers to the
    // connection, and the view uses the chain. Reverse destruction takes the view down first.
    Client connection(rig.mixerPort);
    if (!connection.Ok()) {
      state.SkipWithError("no connection to the mixer daemon");
      return;
    }
    ClientTransmitter transmitter(connection);
    CompleteControlPointValueUpdateGateway chain(nullptr, &transmitter, 0, 100);
    chain.NetworkConnected(0);
    auto pump = [&](int waitMillis) {
      const std::vector<MessageRef> messages = connection.Receive(waitMillis);
      if (!messages.empty()) {
        chain.BeginIncomingBatch(0);
        for (const MessageRef& m : messages) (void)chain.NetworkMessageReceived(m, 0);
        chain.EndIncomingBatch(0);
      }
      QApplication::processEvents();
    };
    if (!connection.Send(MixerConfiguration())) {
      state.SkipWithError("configuration not sent");
      return;
    }
    ReelixView view(&chain, &chain, nullptr);
    view.RestoreState(Message());
    view.resize(3200, 1400);  // four unit strips side by side need their full width
    view.show();
    // Four units side by side, four decks each.
    const int64_t deadline = NowNanos() + 20'000'000'000;
    // This does more than test: each call also pushes the view towards the wanted layout. It has
    // to be called repeatedly with pump in between, since the changes take effect through the
    // event loop and the daemon's answers.
    auto ready = [&] {
      // Widened once the configuration has given the pagers their cells.
      if (view.GetNumStrips() == 0) return false;
      if (OrvPagerWidget* units = view.GetPagerWidget(false); units->GetNumVisibleCells() != uint32_t(kUnits)) {
        units->SetNumVisibleCells(kUnits);
      }
      if (view.GetNumStrips() != uint32_t(kUnits)) {
        view.ScheduleUpdateStrips();  // an update held back for the daemon's answer runs again
        return false;
      }
      for (uint32_t u = 0; u < view.GetNumStrips(); ++u) {
        ReelixUnit* unit = view.GetUnit(u);
        // The pager is widened only once the unit shows some deck, which means that its
        // configuration has arrived.
        if (unit->GetDecksView()->GetNumStrips() > 0 &&
            unit->GetDecksView()->GetDecksPager()->GetNumVisibleCells() != uint32_t(kDecksPerUnit)) {
          unit->GetDecksView()->GetDecksPager()->SetNumVisibleCells(kDecksPerUnit);
        }
        if (unit->GetDecksView()->GetNumStrips() != uint32_t(kDecksPerUnit)) unit->GetDecksView()->ScheduleUpdateStrips();
        // Stops at the first unfinished unit, so later units are adjusted in later calls.
        if (unit->GetDecksView()->GetNumStrips() != uint32_t(kDecksPerUnit) ||
            unit->GetChannelsView()->GetNumStrips() != uint32_t(kChannelsPerUnit)) {
          return false;
        }
      }
      return true;
    };
    while (!ready() && NowNanos() < deadline) pump(10);
    // Asked once more because the last pump may have completed the layout just as the time ran
    // out. Otherwise the error text lists decks/channels for each unit, with "4/8" being the
    // wanted result.
    if (!ready()) {
      std::string shown = std::to_string(view.GetAxisIndexList(0)->GetNumItems()) + " listed, pager " + std::to_string(view.GetPagerWidget(false)->GetNumCells()) + "/" + std::to_string(view.GetPagerWidget(false)->GetNumVisibleCells()) + ", " + std::to_string(view.GetNumStrips()) + " units:";
      for (uint32_t u = 0; u < view.GetNumStrips(); ++u) {
        shown += " " + std::to_string(view.GetUnit(u)->GetDecksView()->GetNumStrips()) + "/" +
                 std::to_string(view.GetUnit(u)->GetChannelsView()->GetNumStrips());
      }
      state.SkipWithError(("the view did not show 4 units of 4 decks and 8 channels, but " + shown).c_str());
      return;
    }
    // Every deck in sight, as the bare widgets are: a deck scrolled out of its pane would
    // not be painted. The view grows by what the tallest decks pane scrolls.
    for (int grow = 0; grow < 4; ++grow) {
      int hidden = 0;
      for (uint32_t u = 0; u < view.GetNumStrips(); ++u) {
        // A scroll bar's maximum is how far its content reaches beyond the pane, and 0 means that
        // all of it is visible. With 120 hidden, a view 1400 high grows to 1520. The loop repeats
        // because the new height is shared out by the layout.
        hidden = std::max(hidden, view.GetUnit(u)->GetDecksScrollArea()->verticalScrollBar()->maximum());
      }
      if (hidden == 0) break;
      view.resize(view.width(), view.height() + hidden);
      pump(10);
    }
    // A second of quiet running lets the paints caused by showing and resizing pass before the
    // counter is installed.
    for (int64_t settle = NowNanos() + 1'000'000'000; NowNanos() < settle;) pump(10);
    PaintCounter counter;
    QApplication::instance()->installEventFilter(&counter);
    const double mixerBefore = rig.MixerCpuMicros();
    rig.StartSetter();
    // The thread clock counts neither the setter's work nor time spent waiting in the socket, so
    // the difference is what the GUI thread really used.
    const int64_t cpuBefore = NowNanos(CLOCK_THREAD_CPUTIME_ID);
    while (!rig.done.load()) pump(5);
    // Values sent in the last rounds may still be on their way through the daemon, and their
    // repaints belong to the count.
    for (int64_t drain = NowNanos() + 200'000'000; NowNanos() < drain;) pump(5);
    const int64_t cpu = NowNanos(CLOCK_THREAD_CPUTIME_ID) - cpuBefore;
    QApplication::instance()->removeEventFilter(&counter);
    // Updates are counted as values sent, not as values that arrived or changed a widget. 400
    // rounds give 25,600.
    const double updates = double(rig.rounds.load()) * kValuesPerRound;
    Report(state, updates, cpu, counter.paints);
    state.counters["ravozo_cpu_us_per_update"] = (rig.MixerCpuMicros() - mixerBefore) / updates;
    chain.NetworkDisconnected(0);
  }
}
// One iteration is fixed because a rig serves one run: done stays set and rounds keeps adding up.
BENCHMARK(BM_ReelixView_DaemonUpdates)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The peer's widgets: a text cell per deck position and status, a meter per channel.
struct BareWidgets {
  // With a null gateway the widgets have no source of their own and the caller must hand them
  // values.
  explicit BareWidgets(IControlPointValueUpdateGateway* gateway) {
    window.resize(1800, 1000);
    for (int16_t u = 0; u < kUnits; ++u) {
      for (int16_t d = 0; d < kDecksPerUnit; ++d) {
        // Position comes before status, as in FillRound. The status of unit 1, deck 2 is cell (1 ×
        // 4 + 2) × 2 + 1 = 13.
        for (int16_t what : {kPosition, kStatus}) {
          auto cell = std::make_unique<OrvTextWidget>(gateway, nullptr, &window);
          cell->SetBaseAddress(DeckPoint(what, u, d));
          // Units are 450 apart and the window is 1800 wide, so unit 3 ends at 1350 + 200 + 180 =
          // 1730. Nothing overlaps or falls outside, so every cell can be painted.
          cell->setGeometry(u * 450 + (what == kPosition ? 0 : 200), 400 + d * 120, 180, 24);
          cells.push_back(std::move(cell));
        }
      }
      for (int16_t c = 0; c < kChannelsPerUnit; ++c) {
        auto meter = std::make_unique<OrvMeterWidget>(true, gateway, nullptr, &window);
        meter->SetRangeInfo(GetDefaultMeterColorRanges());
        // The meter's place in the vector equals its input number, which the direct feed relies
        // on.
        meter->SetBaseAddress(InputMeter(int16_t(u * kChannelsPerUnit + c)));
        meter->setGeometry(u * 450 + c * 40, 100, 21, 145);
        meters.push_back(std::move(meter));
      }
    }
    window.show();
  }
  // The widgets are children of the window and are also held by the vectors. The window must be
  // declared first: the vectors are then destroyed before it, and each widget leaves its parent
  // before the window would delete it.
  QWidget window;
  std::vector<std::unique_ptr<OrvTextWidget>> cells;
  std::vector<std::unique_ptr<OrvMeterWidget>> meters;
};

// The peer on the same path: the bare widgets subscribed through the same chain.
void BM_BareCellsAndMeters_DaemonUpdates(benchmark::State& state) {
  App();
  ReelixRig rig;
  if (!rig.ok) {
    state.SkipWithError("a process did not start");
    return;
  }
  for (auto _ : state) {
    Client connection(rig.mixerPort);
    if (!connection.Ok() || !connection.Send(MixerConfiguration())) {
      state.SkipWithError("no connection to the mixer daemon");
      return;
    }
    ClientTransmitter transmitter(connection);
    CompleteControlPointValueUpdateGateway chain(nullptr, &transmitter, 0, 100);
    chain.NetworkConnected(0);
    auto pump = [&](int waitMillis) {
      const std::vector<MessageRef> messages = connection.Receive(waitMillis);
      if (!messages.empty()) {
        chain.BeginIncomingBatch(0);
        for (const MessageRef& m : messages) (void)chain.NetworkMessageReceived(m, 0);
        chain.EndIncomingBatch(0);
      }
      QApplication::processEvents();
    };
    BareWidgets bare(&chain);
    // There are no strips to wait for here, so a fixed two seconds covers the subscriptions, the
    // first values and the first paints.
    for (int64_t settle = NowNanos() + 2'000'000'000; NowNanos() < settle;) pump(10);
    PaintCounter counter;
    QApplication::instance()->installEventFilter(&counter);
    rig.StartSetter();
    // Measured over the same span as in the view's benchmark, including the drain, so the two
    // results can be compared.
    const int64_t cpuBefore = NowNanos(CLOCK_THREAD_CPUTIME_ID);
    while (!rig.done.load()) pump(5);
    for (int64_t drain = NowNanos() + 200'000'000; NowNanos() < drain;) pump(5);
    const int64_t cpu = NowNanos(CLOCK_THREAD_CPUTIME_ID) - cpuBefore;
    QApplication::instance()->removeEventFilter(&counter);
    Report(state, double(rig.rounds.load()) * kValuesPerRound, cpu, counter.paints);
    chain.NetworkDisconnected(0);
  }
}
BENCHMARK(BM_BareCellsAndMeters_DaemonUpdates)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The peer alone: the same widgets, each fed its value directly, one round per event-loop pass.
void BM_BareCellsAndMeters_SameValues(benchmark::State& state) {
  App();
  BareWidgets bare(nullptr);
  std::vector<std::unique_ptr<OrvTextWidget>>& cells = bare.cells;
  std::vector<std::unique_ptr<OrvMeterWidget>>& meters = bare.meters;
  // Handles the events of showing the window before the counter exists, so they are not charged to
  // the feed.
  QApplication::processEvents();
  for (auto _ : state) {
    PaintCounter counter;
    QApplication::instance()->installEventFilter(&counter);
    // Always 400 rounds, whereas the setter thread stops by the clock and may manage fewer.
    const int rounds = int(kRunNanos / kIntervalNanos);
    const int64_t cpuBefore = NowNanos(CLOCK_THREAD_CPUTIME_ID);
    const int64_t start = NowNanos();
    for (int round = 0; round < rounds; ++round) {
      ListAddressSet addresses;
      ListValueSet values;
      FillRound(round, addresses, values);
      // Just the 32 deck values are in these lists, matched to the cells by position. The meters
      // follow in their own loop because FillRound leaves them out.
      for (uint32_t i = 0; i < addresses.GetAddresses().GetNumItems(); ++i) {
        cells[i]->ControlPointValueUpdated(cells[i]->GetSubscribedAddress(), values.GetValues()[i]);
      }
      for (size_t m = 0; m < meters.size(); ++m) {
        meters[m]->ControlPointValueUpdated(meters[m]->GetSubscribedAddress(),
                                            ControlPointValue(MeterLevel(round, int16_t(m))));
      }
      QApplication::processEvents();
      // Paced as the daemon's rounds are, so paints coalesce alike.
      SleepNanos(start + (round + 1) * kIntervalNanos - NowNanos());
    }
    // The pacing sleeps use no CPU time, so they do not show up in this figure.
    const int64_t cpu = NowNanos(CLOCK_THREAD_CPUTIME_ID) - cpuBefore;
    QApplication::instance()->removeEventFilter(&counter);
    Report(state, double(rounds) * kValuesPerRound, cpu, counter.paints);
  }
}
BENCHMARK(BM_BareCellsAndMeters_SameValues)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace msgkit
