// MixerCore.h — the engine's mixer: configuration, parameter store, players, and the cycle that runs them.
#pragma once

#include "zeb9/casl/ChannelProcessing.h"
#include "zeb9/casl/EventScheduler.h"
#include "zeb9/casl/FaderBank.h"
#include "zeb9/casl/FrameConfiguration.h"
#include "zeb9/casl/MatrixPan.h"
#include "zeb9/casl/SwitchBank.h"

#include <cstdint>
#include <memory>

namespace msgkit::engine {

class DSPPlugInManager;
class IEngineDocument;
class MIDISysEx;

constexpr int32_t kResultConfigurationFailed = 102;
constexpr int32_t kMaxPlayers = 127;
constexpr int32_t kNoId = 0x3FFF;
/// A player's resume point when the list it was past the end of is sent again.
constexpr int32_t kResumePastEnd = -2;
constexpr int32_t kRefreshTicks = 32;
constexpr int32_t kClockTicksPerMs = 38000;
constexpr float kListenScale = 0.70710677f;

/// The six counts of a mixer configuration.
struct MixerCounts {
  int32_t inputs = 0;
  int32_t buses = 0;
  int32_t busAssign = 0;
  int32_t metas = 0;
  int32_t outputs = 0;
  int32_t auxOutputs = 0;
};

/// A bit vector sized once (PFL sets), with its set count.
class BitVector {
 public:
  [[nodiscard]] bool Allocate(int32_t bits);
  [[nodiscard]] bool Test(int32_t bit) const {
    return bit >= 0 && bit < bits_ && ((words_[bit >> 5] >> (bit & 31)) & 1u) != 0;
  }
  /// Writes one bit (nothing outside the vector); true when it changed.
  bool Set(int32_t bit, bool on);
  [[nodiscard]] int32_t Count() const { return count_; }
  [[nodiscard]] int32_t Bits() const { return bits_; }
  [[nodiscard]] bool Exists() const { return words_ != nullptr; }
  void Free() {
    words_.reset();
    bits_ = count_ = 0;
  }

 private:
  std::unique_ptr<uint32_t[]> words_;
  int32_t bits_ = 0;
  int32_t count_ = 0;
};

/// Each input's bus assignments: (bus, pan side) pairs up to a fixed capacity.
class BusAssignLists {
 public:
  struct Entry {
    int16_t bus = 0;
    uint8_t side = 0;  // which of the input's pan gains feeds the bus
  };
  [[nodiscard]] static std::unique_ptr<BusAssignLists> Create(int32_t inputs, int32_t capacity);
  /// Sets entry `slot` of an input (the used count grows to cover it); false outside.
  bool Set(int32_t input, int32_t slot, int32_t bus, int32_t side);
  void Clear(int32_t input);
  [[nodiscard]] int32_t Used(int32_t input) const { return input >= 0 && input < inputs_ ? used_[input] : 0; }
  [[nodiscard]] const Entry* Entries(int32_t input) const { return &entries_[int64_t(input) * capacity_]; }
  [[nodiscard]] int32_t Capacity() const { return capacity_; }

 private:
  std::unique_ptr<Entry[]> entries_;
  std::unique_ptr<int32_t[]> used_;
  int32_t inputs_ = 0;
  int32_t capacity_ = 0;
};

enum class PlayerMode : uint8_t { kRunning = 0, kStop = 1, kComplete = 2, kUnused = 3 };

/// One cue-list player: its scheduler, mode and what it plays.
struct CueListPlayer {
  EventScheduler scheduler;
  PlayerMode mode = PlayerMode::kUnused;
  bool timeCodeRecall = true;
  int32_t busyUntil = 0;
  int32_t cueList = -1;
  int32_t entryIndex = 0;
  int32_t entryId = kNoId;
  int32_t standbyId = kNoId;
  int32_t pendingIndex = kNoId;
  int32_t pending = kNoId;
  int32_t pendingCue = kNoId;
  int32_t currentCue = -1;  // the last cue recalled
  // What the cue recall keeps: the entry played last, the subcue recalled last, the
  // change brackets and the cue to preload.
  int32_t currentIndex = kNoId;
  int32_t lastEntryKey = kNoId;
  int32_t currentEntryKey = kNoId;
  int32_t lastSubcue = -1;
  int32_t changeNesting = 0;
  int32_t changeGeneration = 0;
  int32_t preloadCue = -1;
  // The entry id the player was on when its list was replaced (sent again, or a new
  // document): it returns there when the entry comes back.
  int32_t resumeEntryId = kNoId;
  bool resumeAtNextInsert = false;  // the resume point holds for the next insertion only (an entry moved)
};

/// Time-code state of the engine.
struct TimeCodeState {
  uint8_t last[8] = {255, 255, 255, 255, 255, 0, 0, 0};  // h m s f fifth rate flag running
  int32_t lastFrameCount = -1;
  int32_t pendingFrameCount = -1;
  int32_t pendingRate = 0;
  bool pendingRunning = false;
};

/// The whole mixer of the engine: the counts, the parameter store (fader, pan and switch
/// banks, matrices, bus assignments, PFL sets, processing stores), the players with their
/// schedulers, and the cycle that advances fades, recombines gains, renders this
/// instance's mixes, runs the players and flushes processing to the back end. Process-wide
/// (`GetMixerCore`); engine thread only. Before a configuration every store operation is
/// a no-op; a configuration that fails part-way stays configured with what it made.
class MixerCore {
 public:
  MixerCore();
  ~MixerCore();
  MixerCore(const MixerCore&) = delete;
  MixerCore& operator=(const MixerCore&) = delete;

  // ---- set-up ----
  /// Start of the engine: tables, tapers, reset of the globals, players and time code.
  [[nodiscard]] bool Init();
  /// Class 16 command 0; 0, or 102 after the alert when an allocation failed.
  [[nodiscard]] int32_t ConfigureFromSysex(const MIDISysEx& sysex);
  [[nodiscard]] int32_t ApplyConfiguration(const MixerCounts& counts, float manualSystemLevel, int32_t players);
  void FreeConfiguration();
  void ResetGlobals();
  void ResetEqAndDynamics();

  // ---- collaborators (settable for tests) ----
  void SetDocument(IEngineDocument* document) { document_ = document; }
  [[nodiscard]] IEngineDocument* Document() const { return document_; }
  /// Overrides the process-wide plug-in manager (null: use it).
  void SetBackEnd(DSPPlugInManager* backEnd) { backEnd_ = backEnd; }
  [[nodiscard]] DSPPlugInManager* BackEnd() const;
  void SetFrameConfiguration(FrameConfiguration* configuration) { frame_ = configuration; }
  [[nodiscard]] const FrameConfiguration& Frame() const { return *frame_; }
  /// The host clock (milliseconds × 38000) and the engine's tick counter.
  void SetClocks(uint32_t (*hostClock)(), int32_t (*engineTime)()) {
    hostClock_ = hostClock;
    engineTimeSource_ = engineTime;
  }

  // ---- the cycle ----
  /// What the status reads report of the cycles: host clock counts (ms × 38000) spent in
  /// the last cycle and between the starts of the last two, and the cycles run since Init.
  struct CycleStatistics {
    uint32_t busyClocks = 0;
    uint32_t periodClocks = 0;
    uint32_t cycles = 0;
  };
  void Cycle();
  [[nodiscard]] const CycleStatistics& CycleStats() const { return cycleStats_; }
  void AdvanceEngine(int32_t elapsedTicks);
  void FlushAllProcessing();
  void FlushProcessing(int32_t kind);
  void ComputeRenderedMixes();

  // ---- players and time code ----
  void SetPlayerCount(int32_t count);
  /// A configuration that found no cue list in the document leaves player 0 to take the
  /// lowest list once a project has come: done here, unless player 0 was given a list
  /// (or none) meanwhile.
  void SelectFirstCueListIfDue();
  /// Player 0 was given a list (or none) on purpose: the first list is no longer due.
  void ForgetFirstCueListDue() { firstListDue_ = false; }
  [[nodiscard]] CueListPlayer* GetPlayer(int32_t player);
  [[nodiscard]] int32_t PlayerCount() const { return playerCount_; }
  void ResetPlayer(int32_t player, PlayerMode mode);
  void SetPlayerMode(PlayerMode mode, int32_t player);
  [[nodiscard]] int32_t PlayersInMode(PlayerMode mode) const {
    return int32_t(mode) < 3 ? modeCounts_[int32_t(mode)] : 0;
  }
  /// Ends the player's queued work (127: every player's), then tells the DSPs and the
  /// link that it stopped.
  void StopPlayerEvents(int32_t player);
  /// The same work ended without the stop notices: a recall that starts the player anew.
  void CancelPlayerWork(int32_t player);
  void StopPlayer(int32_t player);
  void CancelEventsOf(intptr_t userData);
  void SetTimeCodeRecall(int32_t player, bool enabled);
  /// Time code from the subsystem manager: eight bytes, or null when it stopped.
  void HandleTimeCode(const uint8_t* timeCode);
  void ResetTimeCode();
  /// Hands a time code stored by `HandleTimeCode` to the sync maps that follow time code, once.
  void ChasePendingTimeCode();
  void SetTimeCodeParsing(bool on) { timeCodeParsing_ = on; }
  void SetSyncMapsFollowTimeCode(bool on) { syncMapsFollow_ = on; }
  /// The selected system port (-1 none); the echo and entry-fired notices are sent only
  /// while it is 0 or above. Without a source nothing is echoed.
  void SetEchoPortSource(int32_t (*selectedPort)()) { echoPortSource_ = selectedPort; }
  void SetOwnDevice(int32_t device) { ownDevice_ = device; }
  [[nodiscard]] int32_t OwnDevice() const { return ownDevice_; }
  /// Class 17 notice F0 1F 7E 11 3E dev <command> <a:2> <b:2> checksum F7 to the notice output.
  void SendCaslNotice(uint8_t command, int32_t a, int32_t b);
  /// Where notices go (the engine's output with port letter '>'); tests record them.
  void SetNoticeOutput(void (*output)(void* target, const MIDISysEx& notice), void* target) {
    noticeOutput_ = output;
    noticeTarget_ = target;
  }
  [[nodiscard]] const TimeCodeState& TimeCode() const { return timeCode_; }

  // ---- store access ----
  [[nodiscard]] bool IsConfigured() const { return configured_; }
  [[nodiscard]] bool SchedulerRunning() const { return schedulerRunning_; }
  [[nodiscard]] const MixerCounts& Counts() const { return counts_; }
  /// inputs + buses + metas + outputs + aux outputs (the status reply's sum).
  [[nodiscard]] int32_t CountSum() const;
  /// The fader bank of a parameter id (row 0 of a matrix set), null when none.
  [[nodiscard]] FaderBank* Faders(int32_t parameter) const;
  [[nodiscard]] FaderBank* MatrixRow(int32_t bus) const {
    return bus >= 0 && bus < matrixRowCount_ && matrixRows_ ? matrixRows_[bus].get() : nullptr;
  }
  [[nodiscard]] FaderBank* AuxSendRow(int32_t aux) const {
    return aux >= 0 && aux < auxRowCount_ && auxRows_ ? auxRows_[aux].get() : nullptr;
  }
  [[nodiscard]] SwitchBank* InputSwitches() const { return inputSwitches_.get(); }
  [[nodiscard]] SwitchBank* BusSwitches() const { return busSwitches_.get(); }
  [[nodiscard]] SwitchBank* OutputSwitches() const { return outputSwitches_.get(); }
  [[nodiscard]] SwitchBank* AuxOutputSwitches() const { return auxSwitches_.get(); }
  [[nodiscard]] SwitchBank* MetaSwitches() const { return metaSwitches_.get(); }
  [[nodiscard]] SwitchBank* SystemSwitches() const { return systemSwitches_.get(); }
  [[nodiscard]] PanBank* Pans() const { return pans_.get(); }
  [[nodiscard]] MatrixPan* Panner() const { return matrixPan_.get(); }
  [[nodiscard]] BusAssignLists* BusAssigns() const { return busAssigns_.get(); }
  [[nodiscard]] ChannelProcessing& Processing() { return processing_; }
  /// Taper of a parameter id's banks (both matrix sets for 55 and 57); logged when none.
  void SetTaperForCategory(int32_t parameter, int32_t taper);
  [[nodiscard]] int32_t TaperForCategory(int32_t parameter) const;

  void SetInputPfl(int32_t input, bool on);
  void SetMetaPfl(int32_t meta, bool on);
  [[nodiscard]] const BitVector& InputPfl() const { return inputPfl_; }
  [[nodiscard]] const BitVector& DerivedPfl() const { return derivedPfl_; }
  void SetInputEnabled(int32_t input, bool on);
  void SetAuxPrePost(int32_t aux, const float* values, int32_t count);
  /// One aux send's pre/post value (0 post-fader, 1 pre-fader); nothing outside the table.
  void SetAuxPrePostValue(int32_t aux, int32_t input, float value);
  /// False outside the table (or before a configuration).
  [[nodiscard]] bool AuxPrePost(int32_t aux, int32_t input, float* value) const;
  void SetAuxMute(float value) { auxMute_ = value; }
  [[nodiscard]] float InputTrimGain(int32_t input) const;
  /// Points an input's trim mirror at a gain slot of the back end (null: none); the slot
  /// must outlive the configuration. Nothing happens outside the inputs.
  void SetInputTrimMirror(int32_t input, float* slot);
  /// Writes an input's trim gain through its mirror, when it has one.
  void MirrorInputTrim(int32_t input);
  /// Sets every input trim at once, then refreshes every mirror.
  void SetAllInputTrims(float position);

  // Solo buses (AFL).
  void SetOutputAfl(int32_t bus, int32_t output, float value);
  void SetAuxOutputAfl(int32_t bus, int32_t aux, float value);
  void ClearOutputAfl(int32_t bus);
  void ClearAuxOutputAfl(int32_t bus);
  [[nodiscard]] float OutputAfl(int32_t bus, int32_t output) const;
  [[nodiscard]] float AuxOutputAfl(int32_t bus, int32_t aux) const;
  /// O[0], O[1], L[0], L[1], R[0], R[1].
  [[nodiscard]] const int32_t* SoloSlots() const { return soloSlots_; }

  /// Ramps of one owner (all for a negative owner) in every bank, pan and matrix.
  void FreezeOwner(int32_t owner);
  void CompleteOwner(int32_t owner);
  void RecombineAll();

  // Gains as the rendered mixes compute them (exposed for the listen roles and tests).
  [[nodiscard]] float InputGain(int32_t input) const;
  [[nodiscard]] float OutputGain(int32_t channel, bool withSystem) const;
  [[nodiscard]] float AuxSend(int32_t input, int32_t aux, int32_t sourceAux) const;
  [[nodiscard]] float InputToOutputGain(int32_t input, int32_t output);
  [[nodiscard]] float AuxGainByRole(int32_t input, int32_t aux, int32_t role);

  [[nodiscard]] int32_t EngineTime() const { return now_; }
  /// True while a cycle would move something: a ramp, a bus mover, a queued player event,
  /// a player mode change or pending time code, processing or PFL work. Idle, cycles may
  /// be skipped and the next one advances by the whole gap without effect.
  [[nodiscard]] bool HasWorkDue() const;

 private:
  /// Drops every bank, vector, table and list of the store.
  void ReleaseStore();
  void AdvanceBanks(int32_t elapsedTicks);
  void RebuildDerivedPfl();
  void RunCycle(uint32_t clock);
  void RunPlayers();
  [[nodiscard]] bool InPflSet(int32_t input) const;
  [[nodiscard]] float BusPathSum(int32_t input, int32_t column);
  void SoloFollow();
  void CopyToListenOutputs(int32_t fromKind, int32_t fromChannel, int32_t bus, const bool* roles);
  void SendNotice(const MIDISysEx& notice);
  [[nodiscard]] bool HasEchoTarget() const { return echoPortSource_ != nullptr && echoPortSource_() >= 0; }
  void SendTimeCodeEcho(const uint8_t* timeCode);
  void SendEntryFired(int32_t cueList, int32_t entryIndex);

  // Configuration and engine state.
  MixerCounts counts_;
  bool configured_ = false;
  bool schedulerRunning_ = false;
  bool playersPresent_ = false;
  bool metaPflChanged_ = true;
  uint32_t lastClock_ = 0;
  int32_t elapsedMs_ = 0;
  int32_t now_ = 0;
  int32_t previous_ = 0;
  int32_t nextRefresh_ = 0;
  CycleStatistics cycleStats_;

  // Fader banks.
  std::unique_ptr<FaderBank> systemLevel_, manualSystemLevel_, metaFaders_, metaTrims_, inputLevels_, inputTrims_,
      busLevels_, busTrims_, outputLevels_, outputTrims_, auxLevels_, auxTrims_;
  std::unique_ptr<std::unique_ptr<FaderBank>[]> matrixRows_;  // per bus, one fader per output
  int32_t matrixRowCount_ = 0;
  std::unique_ptr<std::unique_ptr<FaderBank>[]> auxRows_;  // per aux output, one fader per input
  int32_t auxRowCount_ = 0;
  // Switches, pans and the rest of the store.
  std::unique_ptr<SwitchBank> inputSwitches_, busSwitches_, outputSwitches_, auxSwitches_, metaSwitches_,
      systemSwitches_;
  std::unique_ptr<PanBank> pans_;
  std::unique_ptr<MatrixPan> matrixPan_;
  std::unique_ptr<BusAssignLists> busAssigns_;
  std::unique_ptr<uint8_t[]> inputEnable_;
  std::unique_ptr<float*[]> inputMirrors_;
  std::unique_ptr<float[]> auxPrePost_;  // aux outputs × inputs
  BitVector inputPfl_, metaPfl_, derivedPfl_;
  float auxMute_ = 0.0f;
  int32_t soloSlots_[6] = {-1, -1, -1, -1, -1, -1};
  ChannelProcessing processing_;
  bool busMoversMade_ = false;

  // Rendered-mix cache: the bus coefficients of the last input asked.
  int32_t cachedInput_ = -1;

  // Players.
  std::unique_ptr<CueListPlayer[]> players_;
  int32_t playersAllocated_ = 0;
  int32_t playerCount_ = 0;
  int32_t modeCounts_[3] = {};
  bool firstListDue_ = false;
  TimeCodeState timeCode_;
  bool timeCodeParsing_ = false;
  bool syncMapsFollow_ = false;
  int32_t (*echoPortSource_)() = nullptr;
  int32_t ownDevice_ = 0;

  // Collaborators.
  IEngineDocument* document_ = nullptr;
  DSPPlugInManager* backEnd_ = nullptr;
  FrameConfiguration* frame_;
  uint32_t (*hostClock_)() = nullptr;
  int32_t (*engineTimeSource_)() = nullptr;
  void (*noticeOutput_)(void* target, const MIDISysEx& notice) = nullptr;
  void* noticeTarget_ = nullptr;
};

[[nodiscard]] MixerCore& GetMixerCore();

}  // namespace msgkit::engine
