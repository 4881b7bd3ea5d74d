// EngineCycle.cpp — the engine's periodic work: fades, player modes, recombination and the processing flush.
#include "zeb9/casl/MixerCore.h"

#include "zeb9/casl/EngineDocument.h"
#include "zeb9/casl/Taper.h"
#include "zeb9/subsys/DSPPlugInManager.h"

#include <cmath>

namespace msgkit::engine {
namespace {

// Dynamics link byte sent for a channel: its configuration item's, or 0 without one.
float LinkByteOf(const FrameConfiguration& frame, int32_t kind, int32_t channel) {
  // A channel may have no configuration item, for which the lookup gives null.
  const FrameChannelItem* item = frame.Item(kind, channel);
  return item != nullptr ? float(item->dynamicsLink) : 0.0f;
}

}  // namespace

// Runs one engine cycle and measures it. RunCycle does the work in a fixed order: time code and
// sync maps, engine time, PFL, then, with the scheduler running, processing, fades, mixes and
// player events. Without a host clock the timings come out as 0.
void MixerCore::Cycle() {
  const uint32_t clock = hostClock_ != nullptr ? hostClock_() : 0;
  // Saved before RunCycle overwrites lastClock_; the period is measured from it.
  const uint32_t previousStart = lastClock_;
  RunCycle(clock);
  const uint32_t end = hostClock_ != nullptr ? hostClock_() : clock;
  // Unsigned differences: the host clock wraps at 32 bits.
  cycleStats_.busyClocks = end - clock;
  // The first cycle has no earlier start to measure from, so its period is 0. The counter is
  // raised only afterwards, which is what makes this test work.
  cycleStats_.periodClocks = cycleStats_.cycles > 0 ? clock - previousStart : 0;
  ++cycleStats_.cycles;
}

// Work placed before the schedulerRunning_ test is done in every cycle; what follows needs the
// scheduler. `clock` is host time, while the fades run on engine ticks.
void MixerCore::RunCycle(uint32_t clock) {
  // Must be worked out before lastClock_ is replaced below.
  elapsedMs_ = int32_t((clock - lastClock_) / uint32_t(kClockTicksPerMs));
  ChasePendingTimeCode();
  // Sync maps get 0 ms on the first cycle, when lastClock_ is 0, and also when the clock has not
  // moved forward or has wrapped. They are still called, just without a step in time.
  if (document_ != nullptr) document_->AdvanceSyncMaps(lastClock_ != 0 && lastClock_ < clock ? elapsedMs_ : 0);
  lastClock_ = clock;
  // Without a time source the engine time stands still: elapsed becomes 0, so mixes are computed
  // but fades and events do not move.
  const int32_t now = engineTimeSource_ != nullptr ? engineTimeSource_() : now_;
  for (int32_t p = 0; p < playerCount_; ++p) {
    CueListPlayer& player = players_[p];
    // 0 means not busy. With busyUntil at 500, a running player stays busy at 480 and is cleared
    // at 500; a player that is not running is cleared at once. HasWorkDue relies on this reset to
    // become false.
    if (!playersPresent_ || player.mode != PlayerMode::kRunning || now - player.busyUntil >= 0) player.busyUntil = 0;
  }
  previous_ = now_;
  now_ = now;
  if (metaPflChanged_ && inputSwitches_ && derivedPfl_.Exists() && metaPfl_.Exists()) RebuildDerivedPfl();
  if (!schedulerRunning_) return;
  const int32_t elapsed = now_ - previous_;
  // If no tick has passed, only the mixes are computed. Otherwise fades advance first, mixes are
  // computed from the new levels, and the events due run last.
  if (elapsed > 0) {
    if (now_ - nextRefresh_ >= 0) nextRefresh_ = now_ + kRefreshTicks;
    AdvanceEngine(elapsed);
    ComputeRenderedMixes();
    RunPlayers();
  } else {
    ComputeRenderedMixes();
  }
}

// Reports whether a cycle would find something to do, without changing state. Its tests mirror the
// work in RunCycle, so new periodic work needs a test here as well, before or after the scheduler
// test to match its place there.
bool MixerCore::HasWorkDue() const {
  if (timeCode_.pendingFrameCount > 0) return true;
  if (metaPflChanged_ && inputSwitches_ && derivedPfl_.Exists() && metaPfl_.Exists()) return true;
  if (document_ != nullptr && document_->SyncMapsPresent()) return true;
  // The work tested above is done even with the scheduler stopped; everything below waits for it.
  if (!schedulerRunning_) return false;
  if (modeCounts_[int32_t(PlayerMode::kStop)] > 0 || modeCounts_[int32_t(PlayerMode::kComplete)] > 0) return true;
  for (int32_t kind = 0; kind < kProcessingKinds; ++kind) {
    if (processing_.Summary(kind) != 0) return true;
  }
  // Banks may be absent, so each pointer is tested before its count of active ramps is read.
  for (const FaderBank* bank : {systemLevel_.get(), manualSystemLevel_.get(), metaFaders_.get(), metaTrims_.get(),
                                inputLevels_.get(), inputTrims_.get(), busLevels_.get(), busTrims_.get(),
                                outputLevels_.get(), outputTrims_.get(), auxLevels_.get(), auxTrims_.get()}) {
    if (bank != nullptr && bank->ActiveCount() > 0) return true;
  }
  for (int32_t r = 0; r < auxRowCount_; ++r) {
    if (auxRows_[r] && auxRows_[r]->ActiveCount() > 0) return true;
  }
  for (int32_t bus = 0; bus < matrixRowCount_; ++bus) {
    if (matrixRows_[bus] && matrixRows_[bus]->ActiveCount() > 0) return true;
  }
  if (pans_ && pans_->ActiveCount() > 0) return true;
  if (matrixPan_ && matrixPan_->AnyRampActive()) return true;
  if (document_ != nullptr) {
    for (int32_t bus = 0; bus < counts_.buses; ++bus) {
      if (!document_->BusMoverIdle(bus)) return true;
    }
  }
  for (int32_t p = 0; p < playerCount_; ++p) {
    // An event still waiting for its time counts as work, as does a busy time that RunCycle has
    // yet to clear.
    if (players_[p].scheduler.Count() > 0 || players_[p].busyUntil != 0) return true;
  }
  return false;
}

// Uses up the latest time code at most once. It is discarded even when parsing or following is
// off, so an old position is not chased when following is switched on later.
void MixerCore::ChasePendingTimeCode() {
  if (timeCode_.pendingFrameCount <= 0) return;
  if (document_ != nullptr && timeCodeParsing_ && syncMapsFollow_) {
    document_->ChaseTimeCode(timeCode_.pendingFrameCount, timeCode_.pendingRate, timeCode_.pendingRunning);
  }
  timeCode_.pendingFrameCount = -1;
}

// An input's derived PFL is on when at least one of its two metas has PFL on. Callers must make
// sure that the switches and both PFL sets exist, as RunCycle does.
void MixerCore::RebuildDerivedPfl() {
  for (int32_t i = 0; i < counts_.inputs; ++i) {
    bool in = false;
    for (int32_t slot = 0; slot < 2; ++slot) {
      const int32_t meta = inputSwitches_->MetaNumber(i, slot);
      // Meta numbers count from 1 and 0 means none: slots holding 3 and 0 test bit 2 only.
      if (meta > 0 && metaPfl_.Test(meta - 1)) in = true;
    }
    (void)derivedPfl_.Set(i, in);
  }
  metaPflChanged_ = false;
}

// One step of engine time. Changed processing is sent first, then stop and complete requests are
// carried out, ramps move, and everything is recombined from the result.
void MixerCore::AdvanceEngine(int32_t elapsedTicks) {
  FlushAllProcessing();
  cachedInput_ = -1;
  // Player modes: stop requests freeze their player's ramps, complete requests finish
  // them; when every player asks the same, every owner's ramps are handled at once.
  const int32_t stopping = modeCounts_[int32_t(PlayerMode::kStop)];
  const int32_t completing = modeCounts_[int32_t(PlayerMode::kComplete)];
  // Owner -1 addresses all owners at once. With four players all stopping one call is enough; with
  // three stopping and one completing, the loop below treats them one by one.
  if (playerCount_ > 0 && stopping == playerCount_) {
    FreezeOwner(-1);
  } else if (playerCount_ > 0 && completing == playerCount_) {
    CompleteOwner(-1);
  } else {
    for (int32_t p = 0; p < playerCount_ && (stopping > 0 || completing > 0); ++p) {
      if (players_[p].mode == PlayerMode::kStop) FreezeOwner(p);
      if (players_[p].mode == PlayerMode::kComplete) CompleteOwner(p);
    }
  }
  // Requests last for one cycle: the players return to running here. The two counts were copied
  // beforehand, so the decision below still sees the requests.
  for (int32_t p = 0; p < playerCount_ && (stopping > 0 || completing > 0); ++p) {
    if (players_[p].mode == PlayerMode::kStop || players_[p].mode == PlayerMode::kComplete) {
      SetPlayerMode(PlayerMode::kRunning, p);
    }
  }
  // The modes were read before being reset: a cycle that froze fades does not also move them.
  const bool anyRunning = playersPresent_ && playerCount_ - stopping - completing > 0;
  // With four players, one stopping and one completing, two are left and the banks advance. With
  // none left the banks hold still for this cycle, but bus movers in progress carry on.
  if (anyRunning) {
    AdvanceBanks(elapsedTicks);
  } else if (document_ != nullptr) {
    for (int32_t bus = 0; bus < counts_.buses; ++bus) {
      if (!document_->BusMoverIdle(bus)) document_->AdvanceBusMover(bus, elapsedTicks);
    }
  }
  RecombineAll();
}

// Moves ramps on by the elapsed ticks. FreezeOwner and CompleteOwner have already run by then, so
// ramps they ended are not moved again.
void MixerCore::AdvanceBanks(int32_t elapsedTicks) {
  for (FaderBank* bank : {metaFaders_.get(), inputLevels_.get(), busLevels_.get(), auxLevels_.get(),
                          outputLevels_.get(), systemLevel_.get()}) {
    if (bank != nullptr) bank->Advance(elapsedTicks);
  }
  if (pans_) pans_->Advance(elapsedTicks);
  for (int32_t r = 0; r < auxRowCount_; ++r) auxRows_[r]->Advance(elapsedTicks);
  if (matrixPan_) matrixPan_->AdvanceRamps(elapsedTicks);
  for (int32_t bus = 0; bus < matrixRowCount_; ++bus) {
    // A matrix row is driven either by its own ramps or by the bus mover, not by both in the same
    // cycle. The null test comes first because the mover belongs to the document.
    if (document_ == nullptr || document_->BusMoverIdle(bus)) {
      matrixRows_[bus]->Advance(elapsedTicks);
    } else {
      document_->AdvanceBusMover(bus, elapsedTicks);
    }
  }
}

// Sends the marked changes of one processing kind to the back end and rebuilds each changed
// channel's summary. Without a back end nothing is sent, but the marks are cleared and the
// summaries set all the same.
void MixerCore::FlushProcessing(int32_t kind) {
  // A summary of 0 means nothing is marked for this kind, which saves the walk through its
  // channels.
  if (kind < 0 || kind >= kProcessingKinds || processing_.Summary(kind) == 0) return;
  DSPPlugInManager* backEnd = BackEnd();
  const Taper* standard = GetTaper(kTaperStandard);
  for (int32_t channel = 0; channel < kProcessingChannels; ++channel) {
    if (frame_->Item(kind, channel) == nullptr) continue;
    const uint16_t mask = processing_.MaskOf(kind, channel);
    if (mask == 0) continue;
    const ChannelEqRecord& eq = *processing_.Eq(kind, channel);
    if ((mask & kMaskDynamics) != 0) {
      for (int32_t p = 0; p < 2; ++p) {
        const DynamicsRecord& d = *processing_.Dynamics(kind, p, channel);
        const float* f = d.field;
        // The link byte comes from the linked channel if linking is on and a source is set,
        // otherwise from the channel itself.
        const int32_t linked = d.linkEnable != 0 && d.linkSource >= 0 ? d.linkSource : channel;
        // The position in this array is the parameter number sent below, so the order matters. Two
        // fields pass through the taper, and the seventh is sent as a reciprocal: a field of 20
        // gives 1 / 2.0 = 0.5.
        const float values[9] = {f[0],
                                 f[1],
                                 standard != nullptr ? standard->GainAt(f[2]) * 8.0f : 0.0f,
                                 f[3],
                                 f[4],
                                 f[5],
                                 1.0f / (f[6] * 0.1f),
                                 standard != nullptr ? standard->GainAt(f[7]) : 0.0f,
                                 LinkByteOf(*frame_, kind, linked)};
        for (int32_t parameter = 0; parameter < 9 && backEnd != nullptr; ++parameter) {
          (void)backEnd->SetDynamicsParameter(kind, p, channel, parameter, values[parameter]);
        }
      }
      processing_.ClearMaskBits(kind, channel, kMaskDynamics);
    }
    const float delay = eq.delayEnable != 0 ? eq.delay : 0.0f;
    if ((mask & kMaskDelay) != 0) {
      // A delay of 10 gives floor(48 + 1) = 49. A disabled delay counts as 0 and still sends 1, so
      // switching it off reaches the back end too.
      if (backEnd != nullptr) (void)backEnd->SetDelay(kind, channel, int32_t(std::floor(delay * 4.8f + 1.0f)));
      processing_.ClearMaskBits(kind, channel, kMaskDelay);
    }
    if ((mask & kMaskBypass) != 0) {
      if (backEnd != nullptr) (void)backEnd->SetBypass(kind, channel, eq.channelBypass != 0.0f);
      processing_.ClearMaskBits(kind, channel, kMaskBypass);
    }
    uint16_t summary = 0;
    // All bands are worked out, even unmarked ones, because the summary describes the whole
    // channel; only the marked bands are sent.
    for (int32_t band = 0; band < kEqBands; ++band) {
      EqBandParameters parameters;
      parameters.gain = EqGainAt(int32_t(eq.gain[band]));
      parameters.frequency = eq.frequency[band] * 2.0f;
      parameters.q = eq.q[band] * 0.01f;
      parameters.type = int32_t(eq.type[band]);
      parameters.bypassed = eq.bandBypass[band] > 0.5f;
      if ((mask & (1u << band)) != 0) {
        if (backEnd != nullptr) (void)backEnd->SetEqBand(kind, channel, band, parameters);
        processing_.ClearMaskBits(kind, channel, uint16_t(1u << band));
      }
      const int32_t t = parameters.type;
      // Bit 2 says that the EQ has an effect. A band at gain 1 does not count, except for types 3,
      // 4, 6 and 7, which count at any gain unless bypassed.
      if (!parameters.bypassed && (parameters.gain != 1.0f || t == 3 || t == 4 || t == 6 || t == 7)) summary |= 2;
    }
    processing_.ClearMaskBits(kind, channel, 0xFFFF);
    const DynamicsRecord* d0 = processing_.Dynamics(kind, 0, channel);
    const DynamicsRecord* d1 = processing_.Dynamics(kind, 1, channel);
    // The remaining summary bits are 4 for dynamics with a non-zero first field in either
    // processor, 8 for a delay above 0 and 1 for a bypassed channel.
    if (d0->field[0] != 0.0f || d1->field[0] != 0.0f) summary |= 4;
    if (int32_t(std::floor(delay * 4.8f + 1.0f)) > 0 && delay > 0.0f) summary |= 8;
    if (eq.channelBypass > 0.5f) summary |= 1;
    processing_.SetFlushSummary(kind, channel, summary);
  }
  // Cleared after all channels are done; until then it is what keeps this kind from being skipped.
  processing_.ClearSummary(kind);
}

void MixerCore::FlushAllProcessing() {
  // Runs ahead of the flush, so processing it marks goes out in the same cycle.
  SoloFollow();
  for (int32_t kind = 0; kind < kProcessingKinds; ++kind) FlushProcessing(kind);
}

void MixerCore::RunPlayers() {
  // All players get the same now_, fixed at the start of the cycle, so events due at one tick fire
  // in the same cycle on each of them.
  for (int32_t p = 0; p < playerCount_; ++p) players_[p].scheduler.Run(now_);
}

}  // namespace msgkit::engine
