// Zeb9SubscriptionScheduler.h — which frame target reports each subscribed control point; the local values.
#pragma once

#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/ControlPointValue.h"
#include "controlpoints/IControlPointAddressSet.h"
#include "controlpoints/IControlPointValueSet.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ValueTableMasters.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/RefCount.h"
#include "msgkit/util/String.h"
#include "msgkit/util/TypeCodes.h"
#include "zeb9/CrosspointTimeTable.h"
#include "zeb9/TapxRunTimeBase.h"
#include "db/ReelixDeckData.h"

#include <cstdint>

namespace msgkit {

// Target ids: who reports a control point. 0-63 DSPs, 64-127 playback units; 128 and
// above are the scheduler's own marks and never reach the frame.
constexpr uint8_t kTargetCueEngine = 56;         // the frame's cue and automation engine
constexpr uint8_t kTargetClearAll = 63;          // addressee of the clear-all command
constexpr uint8_t kTargetFirstPlaybackUnit = 64;  // 64 + playback unit number
constexpr uint8_t kTargetEmulatedPlaybackUnit = 120;
constexpr uint8_t kFirstNonFrameTarget = 128;
constexpr uint8_t kTargetPendingRemoval = 253;  // pending only: being unsubscribed
constexpr uint8_t kTargetLocal = 254;           // served by the mixer daemon itself
constexpr uint8_t kTargetNone = 255;            // subscribed, but no active target reports it

// Kinds of subscription command handed to SendSubscriptionCommand.
constexpr uint32_t kSubscriptionCommandSubscribe = MakeTypeCode("scd1");
constexpr uint32_t kSubscriptionCommandUnsubscribe = MakeTypeCode("scd2");
constexpr uint32_t kSubscriptionCommandClearAll = MakeTypeCode("scd0");

/// Virtual disk files per playback unit ("tapx-<unit + 1>-scsi-<disk>.quilDisk").
constexpr int32_t kNumVirtualDisks = 16;
/// Playback unit indexes that fit the high byte of a virtual disk key.
constexpr int32_t kMaxVirtualDiskUnitIndex = 255;
/// Largest virtual disk file read by default (bytes).
constexpr uint32_t kDefaultMaxVirtualDiskFileBytes = 64u * 1024 * 1024;
/// Samples given to a cue or subcue recall entry.
constexpr int64_t kRecallEntrySamples = 4800;

/// Status words of a target's report that map to control points; later words are ignored.
constexpr uint32_t kNumStatusReportWords = 17;

/// The playback search path answered for an unset Reelix Media Path.
constexpr const char* kDefaultReelixMediaPath = "/tmp/supportfiles:/mnt/*/tapxaudio:/tmp/flashfiles:/tapxaudio";
/// The recording path answered for an unset Reelix Recording Path.
constexpr const char* kDefaultReelixRecordingPath = "/mnt/*/tapxaudio";

/// Keeps, for every control-point address that clients of the frame session subscribed,
/// which frame target (DSP, playback unit, cue engine) reports it, and moves addresses
/// between targets as targets come and go and as the routing changes: unsubscriptions
/// first, then subscriptions, one command per target per commit, nothing sent inside a
/// hold. Addresses no target reports are local: their values live here, in a value table
/// and two dense crosspoint time tables, and every change is delivered to subscribers.
/// Also turns each target's status report into status control points.
///
/// A base of the frame session: the routing table and playback-unit map are filled by
/// the configuration generator, and the session implements the outward operations
/// (sending commands to the frame, delivering values). Single-threaded (the daemon's
/// server loop); the hold count batches, it does not lock.
class Zeb9SubscriptionScheduler {
 public:
  /// The addresses one active target currently reports (value always true).
  class DSPSubscriptionSet : public RefCountable, public Hashtable<ControlPointAddress, bool> {};
  using DSPSubscriptionSetRef = Ref<DSPSubscriptionSet>;
  using TargetTable = Hashtable<ControlPointAddress, uint8_t>;
  using PlaybackUnitMap = Hashtable<int16_t, uint8_t>;

  Zeb9SubscriptionScheduler();
  /// Releases every table; sends nothing.
  virtual ~Zeb9SubscriptionScheduler();
  Zeb9SubscriptionScheduler(const Zeb9SubscriptionScheduler&) = delete;
  Zeb9SubscriptionScheduler& operator=(const Zeb9SubscriptionScheduler&) = delete;

  // ---- Subscriptions (the session's batch and subscription operations) ----

  /// The session's BeginBatch: nothing is sent until the outermost EndHold.
  void BeginHold() { ++holdCount_; }
  /// The session's EndBatch: at the outermost end, a reschedule asked for meanwhile runs
  /// and the pending changes are committed. -1 (logged) without a matching BeginHold,
  /// or when the commit failed.
  [[nodiscard]] int32_t EndHold();
  [[nodiscard]] int32_t GetHoldCount() const { return holdCount_; }
  /// Schedules each address not yet subscribed: local ones are answered at once (their
  /// value, or a default that is not stored); others go to their target when it is
  /// active, else wait at none. Commits unless held. -1 when the set cannot be iterated,
  /// an address could not be entered, or the commit failed.
  [[nodiscard]] int32_t AddSubscriptions(const IControlPointAddressSet& addresses);
  /// Marks each subscribed address for removal; commits unless held.
  [[nodiscard]] int32_t RemoveSubscriptions(const IControlPointAddressSet& addresses);
  /// Clear-all to target 63, then forgets every address (targets stay active). -1 when
  /// the command failed (the tables are cleared anyway).
  [[nodiscard]] int32_t ResetSubscriptions();
  /// After a new configuration: every subscribed address is reset and scheduled anew.
  [[nodiscard]] int32_t ResubscribeAll();
  /// A target answered (`report` holds its status words) or went away (null). Reports
  /// of an active target set its status control points; a target's coming and going
  /// sets Frame Enable and, with `reschedule`, reschedules. -1 (logged) for a target of
  /// 128 or more (nothing changes), or out of memory.
  [[nodiscard]] int32_t SetDSPActive(uint8_t target, const Queue<uint16_t>* report, bool reschedule);
  /// Reschedules every address now, or at the outermost EndHold while held.
  [[nodiscard]] int32_t RequestReschedule();

  /// Who reports `address`: a target id, kTargetLocal, or the routing table's answer
  /// (kTargetCueEngine for addresses it does not hold).
  [[nodiscard]] uint8_t TargetForAddress(const ControlPointAddress& address) const;
  /// The pending target, else the current one, else kTargetNone.
  [[nodiscard]] uint8_t ScheduledTargetOf(const ControlPointAddress& address) const;
  /// The current target, else kTargetNone.
  [[nodiscard]] uint8_t CurrentTargetOf(const ControlPointAddress& address) const;
  /// kTargetCueEngine while it is active, else kTargetNone.
  [[nodiscard]] uint8_t DefaultTarget() const;
  [[nodiscard]] bool IsDSPActive(uint8_t target) const { return activeTargets_.ContainsKey(target); }
  /// Active and not waiting for a configuration: a target that addresses are sent to.
  [[nodiscard]] bool IsDSPReady(uint8_t target) const { return IsDSPActive(target) && !IsAwaitingConfig(target); }
  /// The addresses an active target reports, or null for an inactive target.
  [[nodiscard]] const DSPSubscriptionSet* GetDSPSubscriptionSet(uint8_t target) const;
  /// Every subscribed address with its current target.
  [[nodiscard]] const TargetTable& GetCurrentTargets() const { return currentTargets_; }

  // ---- Routing data, filled by the configuration generator ----

  /// Exact address -> the DSP that processes it. Cleared and refilled per configuration.
  [[nodiscard]] TargetTable& GetRoutingTable() { return routingTable_; }
  [[nodiscard]] const TargetTable& GetRoutingTable() const { return routingTable_; }
  /// Playback unit index -> the frame DSP number (0-63) of the frame hosting the unit.
  [[nodiscard]] PlaybackUnitMap& GetPlaybackUnitMap() { return playbackUnitMap_; }
  [[nodiscard]] const PlaybackUnitMap& GetPlaybackUnitMap() const { return playbackUnitMap_; }
  /// Checked entry of the routing table: -1 (logged) for a target of 128 to 253.
  [[nodiscard]] int32_t SetRoutingTarget(const ControlPointAddress& address, uint8_t target);
  /// Checked entry of the playback-unit map: -1 (logged) for a negative unit index or a
  /// frame number of 64 or more (64 + it would leave the playback-unit ids).
  [[nodiscard]] int32_t SetPlaybackUnitFrame(int16_t unitIndex, uint8_t frameDSP);
  /// Empties the routing table and the playback-unit map.
  void ClearRouting();
  /// Sets Reelix Enable n of every unit of the map to whether the target that plays it
  /// (64 + its frame, the engine in a virtual system) is active, and to false for units
  /// no longer in the map; subscribers hear the changes. -1 when a store failed.
  [[nodiscard]] int32_t RefreshPlaybackUnitEnables();

  // ---- Local values ----

  /// A time address's time (in a scratch value valid until the next call), else the
  /// stored value; when absent and `defaultValue` is given, that value is stored and
  /// returned. Null when there is none. The pointer is valid until the table changes.
  [[nodiscard]] const ControlPointValue* GetLocalValue(const ControlPointAddress& address,
                                                       const ControlPointValue* defaultValue = nullptr);
  /// Stores every local pair of the two sets, taken in step, and delivers the changes
  /// (the address itself only with `report`; Master points always). Other addresses are
  /// ignored. -1 when a set cannot be iterated or a store failed.
  [[nodiscard]] int32_t SetLocalValues(const IControlPointAddressSet& addresses, const IControlPointValueSet& values,
                                       bool report);
  /// SetLocalValues for one pair, reported.
  [[nodiscard]] int32_t SetLocalValueAt(const ControlPointAddress& address, const ControlPointValue& value);
  /// Adds each delta to the local value of its address (an absent value takes the
  /// delta), clamps to the minimum and maximum of the same position, stores and delivers.
  [[nodiscard]] int32_t AdjustLocalValues(const IControlPointAddressSet& addresses,
                                          const IControlPointValueSet& deltas, const IControlPointValueSet* minimums,
                                          const IControlPointValueSet* maximums, bool report);
  /// Stores `value` unless equal to the stored one, recording the pair in `changes`.
  [[nodiscard]] int32_t StoreLocalValue(ControlPointValueTable& changes, const ControlPointAddress& address,
                                        const ControlPointValue& value);
  /// Unsets every stored value whose address holds Label, and delivers the changes.
  [[nodiscard]] int32_t ClearLabelValues();
  /// The frame and its playback units are emulated: System Type is stored and is not a
  /// non-zero int32.
  [[nodiscard]] bool IsVirtualSystem() const;
  /// The set through the bus-output table's filter, then the input-aux table's; null
  /// when nothing of it carries a time.
  [[nodiscard]] ControlPointAddressSetRef FilterTimeAddresses(const ControlPointAddressSetRef& addresses);
  [[nodiscard]] CrosspointTimeTable& GetBusOutputTimeTable() { return busOutputTimes_; }
  [[nodiscard]] CrosspointTimeTable& GetInputAuxTimeTable() { return inputAuxTimes_; }
  [[nodiscard]] const ControlPointValueTable& GetLocalValueTable() const { return localValues_; }

  // ---- Virtual playback disks ----

  /// Disk key (unit index << 8 | disk number) -> the disk's folder tree, each carrying
  /// "__lastmodtime__" (the file's modification time when read). Kept sorted by key.
  using VirtualDiskCache = Hashtable<uint16_t, MessageRef>;

  /// In a virtual system, (re)reads the unit's disk files whose modification time
  /// changed. Unreadable, oversized or malformed files are logged and keep any older
  /// cached copy. Does nothing for a unit index outside 0..255.
  void EnsureQuilDiskUpToDate(int32_t unitIndex);
  /// Resolves one deck entry of `kind` naming `fileName`. The caller sets `length`,
  /// an empty `name` and one channel beforehand; what resolves nowhere keeps them.
  void FindMediaFile(int32_t unitIndex, int32_t kind, const String& fileName, int64_t& length, String& name,
                     int32_t& channelCount) const;
  /// Walks `disk` along `path` ("/"-separated wildcard elements); the file record found
  /// (a sub-message holding an int64 ".s") or null. `outName` becomes the file's field
  /// name when found through a non-empty path.
  [[nodiscard]] static MessageRef FindDiskRecord(const String& path, const Message& disk, String& outName);
  /// Empties the disk cache and drops every Reelix value from the local value table,
  /// delivering nothing.
  void ForgetVirtualDisks();
  [[nodiscard]] const VirtualDiskCache& GetVirtualDiskCache() const { return virtualDisks_; }
  /// Folder (ending in "/") the disk files are read from; empty: the program's folder,
  /// else the current one.
  void SetVirtualDiskFolder(const String& folder) { virtualDiskFolder_ = folder; }
  /// Size limit of one disk file; 0 restores the default.
  void SetMaxVirtualDiskFileBytes(uint32_t maxBytes) {
    maxVirtualDiskFileBytes_ = maxBytes != 0 ? maxBytes : kDefaultMaxVirtualDiskFileBytes;
  }

  // ---- Virtual playback decks (virtual system only) ----

  /// A cue (id >= 0) or subcue (~id) recalled when a running deck passes `position`.
  struct DeckTrigger {
    int64_t position = 0;
    int32_t id = 0;
  };
  using DeckTriggerList = Queue<DeckTrigger>;
  /// A deck command of the frame's cue engine. `position` INT64_MAX: none given. An
  /// empty `deckSelection` selects all 32 decks.
  struct DeckCommand {
    int8_t kind = 0;
    uint8_t option = 0;
    int64_t position = INT64_MAX;
    String keyPattern;
    String assignment;
    String deckSelection;
  };
  /// Reads the run-time clock (microseconds); `context` is the one given with it.
  using DeckClock = uint64_t (*)(void* context);

  /// Playback unit in the upper 16 bits, deck (0-31) in the lower 16.
  [[nodiscard]] static int32_t MakeDeckKey(int32_t unit, int32_t deck) {
    return static_cast<int32_t>((static_cast<uint32_t>(unit) << 16) | (static_cast<uint32_t>(deck) & 0xFFFF));
  }
  /// Replaces the run-time clock that starts and restarts decks (null: the process clock).
  void SetDeckClock(DeckClock clock, void* context) {
    deckClock_ = clock;
    deckClockContext_ = context;
  }
  /// Applies new deck media: track values, deck duration and triggers go into `changes`;
  /// with `start` and an enabled deck, the start position and run action apply.
  void LoadDeck(int32_t unit, int32_t deck, const ReelixDeckDataRef& data, ControlPointValueTable& changes,
                bool start);
  /// Stops one deck; unless `position` is INT64_MAX, Position becomes it first.
  void StopDeck(int32_t deckKey, int64_t position);
  /// Every running deck to Position 0 and Status 0 (virtual system only).
  void StopAllDecks();
  /// The 100 ms pulse: advances, fires triggers and completes every running deck.
  void AdvanceDecks(uint64_t nowMicros);
  /// nowMicros + 100 ms while a deck runs in a virtual system, else kNeverMicros.
  [[nodiscard]] uint64_t GetDeckPulseTime(uint64_t nowMicros) const;
  /// Runs a deck command on the decks of the configured units whose key matches.
  void RunDeckCommand(const DeckCommand& command);
  /// Forgets running decks and silently unsets every local Reelix value.
  void ResetPlaybackState();
  [[nodiscard]] const Hashtable<int32_t, tapxd::TapxRunTimeBase>& GetRunningDecks() const { return runningDecks_; }
  [[nodiscard]] const Hashtable<int32_t, ReelixDeckDataRef>& GetLoadedDecks() const { return loadedDecks_; }
  [[nodiscard]] const Hashtable<int32_t, DeckTriggerList>& GetDeckTriggers() const { return deckTriggers_; }

 protected:
  /// Nesting of local value changes in progress (above 0 inside SetLocalValues).
  [[nodiscard]] int32_t GetLocalSetDepth() const { return localSetDepth_; }

  // Outward operations. Address and value sets handed out live for the call only.

  /// Before the commands of one commit.
  /// Whether `target` waits for a configuration that is about to be sent: it would answer
  /// its addresses with unconfigured values, so they wait at none until the reschedule
  /// that follows the configuration. None waits unless the owner says so.
  [[nodiscard]] virtual bool IsAwaitingConfig(uint8_t /*target*/) const { return false; }
  virtual void SubscriptionChangesBegin() {}
  /// Sends one subscription command (kSubscriptionCommand...) for `addresses` to
  /// `target`; 0 on success. A failure does not stop the commit.
  [[nodiscard]] virtual int32_t SendSubscriptionCommand(uint8_t target, uint32_t kind,
                                                        const IControlPointAddressSet& addresses, int32_t flags) = 0;
  /// After the commands of one commit.
  virtual void SubscriptionChangesEnd() {}
  /// The session unsets its cached values of these addresses, so the new target's
  /// first report reaches subscribers even when it is the same value.
  virtual void ForgetCachedValues(const IControlPointAddressSet& addresses) = 0;
  /// The session delivers these values to its subscribers in one incoming batch.
  virtual void DeliverLocalValueUpdates(const IControlPointAddressSet& addresses,
                                        const IControlPointValueSet& values) = 0;
  /// Before the outermost local value change.
  virtual void LocalChangesBegin() {}
  /// A Script control point was set.
  virtual void ScriptControlPointChanged(const ControlPointAddress& address, const ControlPointValue& value) = 0;
  /// After the outermost local value change.
  virtual void LocalChangesDone() = 0;
  /// Automation Active Cue ID `index` becomes `cueId`.
  virtual void SetActiveCueID(int32_t index, int32_t cueId) = 0;
  /// Automation Active Subcue ID `index` becomes `subcueId`.
  virtual void SetActiveSubcueID(int32_t index, int32_t subcueId) = 0;
  /// A local value changed in a virtual system: the pulse time may have moved.
  virtual void PulseTimeChanged() = 0;
  /// True while the session applies a local-only value change.
  [[nodiscard]] virtual bool IsApplyingLocalOnlyValues() const = 0;

 private:
  using TargetSetTable = Hashtable<uint8_t, Ref<ListAddressSet>>;

  [[nodiscard]] int32_t SetPendingTarget(const ControlPointAddress& address, uint8_t target);
  [[nodiscard]] int32_t CommitPendingTargets(bool send);
  [[nodiscard]] int32_t RescheduleAllAddresses();
  [[nodiscard]] static int32_t AddAddressToTargetSet(TargetSetTable& table, uint8_t target,
                                                     const ControlPointAddress& address);
  [[nodiscard]] int32_t SendTargetSets(const TargetSetTable& sets, uint32_t kind);
  /// The value a local address is answered with when nothing is stored.
  [[nodiscard]] static ControlPointValue DefaultLocalValue(const ControlPointAddress& address);
  /// 64 + the unit's frame DSP for a playback address the map knows; else false.
  [[nodiscard]] bool LookupPlaybackUnitTarget(const ControlPointAddress& address, uint8_t& target) const;
  /// The frame indices whose status `target`'s report gives: its own, and in a virtual
  /// system the simulator's also every configured DSP that does not report itself.
  [[nodiscard]] Queue<int16_t> StatusIndicesOf(uint8_t target) const;
  [[nodiscard]] int32_t SetTargetStatusPoints(uint8_t target, const Queue<uint16_t>& report);
  [[nodiscard]] int32_t ClearTargetStatusPoints(uint8_t target);

  [[nodiscard]] int32_t SetLocalValue(const ControlPointAddress& address, const ControlPointValue& value,
                                      ControlPointValueTable* changes, bool report);
  /// The stored time of a time address of either table, or null.
  [[nodiscard]] int32_t* FindTimeCell(const ControlPointAddress& address);
  void DeliverChanges(ControlPointValueTable& changes);
  /// The playback rules that follow a local change in a virtual system.
  void ApplyVirtualPlaybackRules(const ControlPointAddress& address, const ControlPointValue& value,
                                 ControlPointValueTable* changes);

  int32_t holdCount_ = 0;
  bool rescheduleRequested_ = false;
  ControlPointValueTable localValues_;
  CrosspointTimeTable busOutputTimes_;
  CrosspointTimeTable inputAuxTimes_;
  ControlPointValue scratchValue_;
  Hashtable<uint8_t, DSPSubscriptionSetRef> activeTargets_;
  TargetTable currentTargets_;
  TargetTable pendingTargets_;
  TargetTable routingTable_;
  PlaybackUnitMap playbackUnitMap_;
  int32_t localSetDepth_ = 0;
  VirtualDiskCache virtualDisks_;
  String virtualDiskFolder_;
  uint32_t maxVirtualDiskFileBytes_ = kDefaultMaxVirtualDiskFileBytes;

  /// The deck rules that follow a local change in a virtual system.
  void ApplyVirtualDeckRules(const ControlPointAddress& address, const ControlPointValue& value,
                             ControlPointValueTable* changes);
  [[nodiscard]] uint64_t DeckClockNow() const;
  /// Status 2 or 3 with no Hold: the deck's clock restarts at its current Position.
  void EnterRunningDeck(int32_t unit, int32_t deck);
  /// The completion action of a deck whose position reached its Duration.
  void CompleteDeck(int32_t deckKey, int64_t position);
  void RunDeckCommandOn(const DeckCommand& command, int32_t unit, int32_t deck);
  [[nodiscard]] int32_t StoreDeckMedia(int32_t unit, int32_t deck, const ReelixDeckData& data);
  /// Publishes a position the deck's own clock computed, keeping that clock.
  void StorePulsePosition(int32_t unit, int32_t deck, int64_t position);

  Hashtable<int32_t, tapxd::TapxRunTimeBase> runningDecks_;
  Hashtable<int32_t, ReelixDeckDataRef> loadedDecks_;
  Hashtable<int32_t, DeckTriggerList> deckTriggers_;
  int32_t stopDepth_ = 0;
  int32_t pulseStoreDepth_ = 0;  // non-zero while the pulse stores positions
  DeckClock deckClock_ = nullptr;
  void* deckClockContext_ = nullptr;
};

}  // namespace msgkit
