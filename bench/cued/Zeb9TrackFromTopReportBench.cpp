// Zeb9TrackFromTopReportBench.cpp — 'Cuej' over a whole cue list and the project report, each at two project sizes.
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/IndexedBlockAddressSet.h"
#include "cued/CountingFrameSession.h"
#include "cued/CueSession.h"
#include "cued/MixerMonitorSession.h"
#include "cued/Zeb9CueProjectSession.h"
#include "db/OrvCue.h"
#include "db/OrvCueEntry.h"
#include "db/OrvCueList.h"
#include "db/OrvSubcueEntry.h"
#include "db/OrvSubcueHeader.h"
#include "db/ReelixDeckData.h"
#include "db/ReelixDeckEntry.h"
#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/util/TypeCodes.h"

#include <benchmark/benchmark.h>

#include <string>

namespace msgkit {
namespace {


/// Takes the replies and drops them.
class DroppingClient : public CueSession {
 public:
  [[nodiscard]] const char* TypeName() const override { return "Bench Client"; }
  // Counts calls without looking at the message; the whole-list benchmark compares the total with
  // its iterations.
  void MessageReceivedFromSession(AbstractReflectSession&, const MessageRef&, void*) override { ++replies; }
  uint64_t replies = 0;
};

/// A project of `cues` cues, each listed once in cue list 1, playing `subcuesPerCue`
/// subcues (one more on every odd cue with `extraOnOdd`): mixer settings on an input's
/// level, every fifth a deck.
class BenchShow {
 public:
  // Subcue ids run on across cues, so no two cues share one. With 4 cues, 2 subcues each and
  // extraOnOdd, cue 1 gets ids 1 to 3, cue 2 gets 4 and 5, cue 3 gets 6 to 8 and cue 4 gets 9 and
  // 10.
  BenchShow(int32_t cues, int32_t subcuesPerCue, bool extraOnOdd = false) {
    session_ = Ref<CountingFrameSession>(new CountingFrameSession(String(), 1, 2, project_, log_, "default", 0));
    session_->IControlPointValueSubscriber::SetGateway(&monitor_->GetControlPointGateway());
    server_.SetDoLogging(false);
    ok_ = server_.AddSessionWithSocket(AbstractReflectSessionRef(session_.GetItem()), -1) == 0 &&
          Store("cuelists/1", Saved(OrvCueList()), false);
    int32_t subcue = 0;
    for (int32_t cue = 1; ok_ && cue <= cues; ++cue) {
      OrvCue object;
      // The number in the name falls as the id rises: of 50 cues, cue 1 is "Cue 49" and cue 50 is
      // "Cue 0", so names and ids run in opposite orders.
      object.SetName(String(("Cue " + std::to_string(cues - cue)).c_str()));
      OrvCueEntry listed;
      listed.SetCueID(cue);
      // The list entry is the one node stored with indexed set. Its key carries the cue's id, so
      // cue 7 is listed under I7.
      ok_ = Store("cues/" + std::to_string(cue), Saved(object), false) &&
            Store("cuelists/1/I" + std::to_string(cue), Saved(listed), true);
      const int32_t count = subcuesPerCue + (extraOnOdd && cue % 2 == 1 ? 1 : 0);
      for (int32_t n = 1; ok_ && n <= count; ++n) {
        ++subcue;
        OrvSubcueEntry entry;
        entry.SetSubcueID(subcue);
        // The subcue itself is stored before the cue entry that refers to it by id.
        ok_ = AddSubcue(subcue) && Store("cues/" + std::to_string(cue) + "/" + std::to_string(n), Saved(entry), false);
      }
    }
  }
  // Clears the gateway before the members go, since it points into monitor_.
  ~BenchShow() {
    server_.Cleanup();
    session_->IControlPointValueSubscriber::SetGateway(nullptr);
  }
  [[nodiscard]] bool Ok() const { return ok_; }
  CountingFrameSession& Session() { return *session_; }

 private:
  // An empty reference means that no message was had or that saving failed. Store turns it into
  // false, so callers can nest the two calls without a check between them.
  static MessageRef Saved(const OrvDBObject& object) {
    MessageRef m = ObtainMessageFromPool();
    if (m && object.SaveToMessage(*m) != 0) return MessageRef();
    return m;
  }
  bool Store(const std::string& path, const MessageRef& payload, bool indexed) {
    return payload && session_->StoreDataNode(String(("svproj/default/" + path).c_str()), payload, true, true, false,
                                              indexed, nullptr) == 0;
  }
  // Everything in a subcue is derived from its id, so each run builds the same show. Names repeat
  // after 97 ids: 1 and 98 are both "Subcue 1".
  bool AddSubcue(int32_t id) {
    OrvSubcueHeader header;
    header.SetName(String(("Subcue " + std::to_string(id % 97)).c_str()));
    MessageRef data = ObtainMessageFromPool();
    if (!data) return false;
    // Id 10, for example, gives unit 2, deck 2, file take10.wav and channel 10. Since only
    // multiples of 5 come here, the modulo 50 leaves ten different file names.
    if (id % 5 == 0) {
      ReelixDeckData deck;
      deck.SetUnits(IndexRangeSet(int16_t(id % 4)));
      deck.SetDecks(IndexRangeSet(int16_t(id % 8)));
      ReelixDeckEntryRef entry(new ReelixDeckEntry);
      entry->SetFileName(String(("take" + std::to_string(id % 50) + ".wav").c_str()));
      if (entry->GetChannels().AppendItem(int16_t(id % 16)) != 0 || deck.GetEntries().PutValue(0, entry) != 0 ||
          deck.SaveToMessage(*data) != 0) {
        return false;
      }
      // The data message's what and the header's subcue type carry the same number; change them
      // together. The mixer branch sets what to 0 and leaves the header's type at its default.
      data->what = 3;
      header.SetSubcueType(3);
    } else {
      MixerParameterSubcueData mixer;
      MixerParameterAddressesEntryRef level(new MixerParameterAddressesEntry);
      // Id 71 addresses input 7 (71 % 64) with a target of 0.1 (71 % 10 / 10). Multiples of 5 went
      // to the deck branch, so targets of 0.0 and 0.5 don't occur.
      if (level->SetAddresses(IndexedBlockAddressSet(
              ControlPointAddress(component::kInput, component::kLevel, int16_t(id % 64)))) != 0) {
        return false;
      }
      level->GetTarget().value = ControlPointValue(float(id % 10) / 10.0f);
      level->GetTarget().hasValue = true;
      if (mixer.GetEntries().AppendItem(level) != 0 || mixer.SaveToMessage(*data) != 0) return false;
      data->what = 0;
    }
    // The header's node is stored first, then the data as its child scd; a failed header leaves
    // the data unstored.
    return Store("subcues/" + std::to_string(id), Saved(header), false) &&
           Store("subcues/" + std::to_string(id) + "/scd", data, false);
  }

  // Declared ahead of the session that is constructed with them, so both messages exist before it
  // and are destroyed after session_ lets go.
  Message project_;
  Message log_;
  Ref<MixerMonitorSession> monitor_{new MixerMonitorSession};
  ReflectServer server_;
  Ref<CountingFrameSession> session_;
  bool ok_ = false;
};

// Tracks the whole list of range(0) entries, two subcues each.
void BM_Zeb9TrackFromTop_WholeList(benchmark::State& state) {
  const int32_t entries = int32_t(state.range(0));
  BenchShow show(entries, 2);
  if (!show.Ok()) {
    state.SkipWithError("project not built");
    return;
  }
  Ref<DroppingClient> client(new DroppingClient);
  // Built once and passed to every iteration, so the loop times the handling of the request and
  // not its making.
  MessageRef request = ObtainMessageFromPool(MakeTypeCode("Cuej"));
  // The index asked for equals the entry count, which is also the number in the last stored key:
  // 50 for a list ending at I50.
  if (!request || request->AppendInt32("cuelistid", 1) != 0 || request->AppendInt32("cueentryidx", entries) != 0 ||
      request->AppendInt32("clplayerid", 0) != 0) {
    state.SkipWithError("request not built");
    return;
  }
  for (auto _ : state) show.Session().MessageReceivedFromSession(*client, request, nullptr);
  // Checked after the loop to keep it out of the timing. The total must match exactly, so surplus
  // replies fail the run as missing ones do.
  if (client->replies != static_cast<uint64_t>(state.iterations())) state.SkipWithError("a run was not answered");
  // Counts list entries, not runs: 3 iterations over 50 entries make 150 items, so the rates of
  // both sizes can be compared per entry.
  state.SetItemsProcessed(state.iterations() * entries);
}
BENCHMARK(BM_Zeb9TrackFromTop_WholeList)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

// The report of range(0) cues with 2.5 subcues each (cues alternate between two and three).
void BM_Zeb9ProjectReport(benchmark::State& state) {
  const int32_t cues = int32_t(state.range(0));
  // The formula is exact for an even number of cues, which both registered sizes are: 200 cues
  // give 500 subcues and 2000 give 5000.
  BenchShow full(cues, 2, true);  // cues * 5 / 2 subcues
  if (!full.Ok()) {
    state.SkipWithError("project not built");
    return;
  }
  size_t bytes = 0;
  for (auto _ : state) {
    // A new string for each pass, because the report is appended: one kept across passes would
    // grow and distort both the time and report_bytes.
    String report;
    // The date is a fixed text, so it adds the same length to the report in every run.
    full.Session().AppendProjectReport(report, "Wed Jan  2 10:03:55 2008\n");
    bytes = report.Length();
    benchmark::DoNotOptimize(report.Cstr());
  }
  state.counters["report_bytes"] = double(bytes);
  state.SetItemsProcessed(state.iterations() * cues);
}
BENCHMARK(BM_Zeb9ProjectReport)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace msgkit
