// SV4Subsystem.h — SV4SUB, class 49: control-point get, set and subscribe, fences, versions and flash files.
#pragma once

#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/String.h"
#include "support/SysexValueHelpers.h"
#include "zeb9/subsys/MIDISubSystemManager.h"
#include "zeb9/subsys/MIDISysEx.h"

#include <cstdint>
#include <memory>

namespace msgkit::engine {

constexpr uint8_t kClassSV4 = 49;
/// Largest result, update or notification message the subsystem sends.
constexpr uint32_t kSV4MessageBytes = 512;
/// Least time between two reports of one subscription: 20 ms of the tick clock.
constexpr uint32_t kMinUpdateIntervalTicks = 760000;
/// Addresses one range item may name before it is refused.
constexpr uint64_t kDefaultMaxRangeAddresses = 65536;
/// Bytes all open uploads may hold together.
constexpr uint64_t kDefaultMaxUploadBytes = 32ull * 1024 * 1024;
constexpr int32_t kUploadSlots = 128;
/// Get requests that may wait for the link before new ones are dropped.
constexpr uint32_t kMaxPendingGets = 1024;
/// Wire value the subscriber sees for an address that could not be read.
constexpr uint32_t kFailedReadValue = 0xFFFFFFFFu;

/// One engine value as the protocol moves it: a number and, for text values, the text.
struct EngineValue {
  uint32_t number = 0;
  bool hasText = false;
  String text;
};

/// The engine's values by address, implemented by the engine core in the library above
/// this one and installed with SetEngineValueAccess. Engine thread only. A read that
/// fails returns false; sets of invalid addresses do nothing.
class IEngineValueAccess {
 public:
  virtual ~IEngineValueAccess() = default;
  /// Reads one value; `raw` applies the plug-in type check of raw reads.
  [[nodiscard]] virtual bool GetEngineValue(const EngineAddress& address, bool raw, EngineValue* value) = 0;
  /// Sets one value (`text` null for a number); wait or fade -1 sets at once.
  virtual void SetEngineValue(const EngineAddress& address, uint32_t number, const char* text, int32_t wait,
                              int32_t fade, int32_t owner) = 0;
  [[nodiscard]] virtual bool IsIsolated(const EngineAddress& address) = 0;
  /// The signature of the loaded project (0 without one).
  [[nodiscard]] virtual uint32_t ProjectSignature() = 0;
};
void SetEngineValueAccess(IEngineValueAccess* access);
[[nodiscard]] IEngineValueAccess* GetEngineValueAccess();
/// Called (engine thread) each time a signature check matches the loaded project; null for none.
void SetProjectConfirmedHandler(void (*handler)());

/// One subscription: what was last reported, when (tick clock), and whether the next
/// chance must report whatever the value.
struct SubscriptionEntry {
  uint32_t lastValue = 0;
  uint32_t lastSendTime = 0;
  uint8_t forced = 0;
};

/// Kind (3 bits), parameter (7), index 1 (11) and index 2 (11) packed as the subscription key.
[[nodiscard]] uint32_t PackEngineKey(const EngineAddress& address);
[[nodiscard]] EngineAddress UnpackEngineKey(uint32_t key);
/// Bytes the result value takes: tag, 14-bit size and payload.
[[nodiscard]] uint32_t GetEncodedValueSize(const EngineValue& value);
/// Appends the result value (text cut at 1024 characters; numbers in the fewest groups).
void AppendResultValue(MIDISysEx* out, const EngineValue& value);

/// Where port sends go (destination code 57, 58 or 63); tests capture them.
using PortSender = void (*)(void* target, int32_t code, const MIDISysEx& message);
/// The tick clock: milliseconds × 38000, wrapping at 32 bits.
using TickClock = uint32_t (*)();

class SV4Subsystem;
/// The parse of control-point items calls one of these per address, then once with a
/// null address to finish.
using ItemCallback = void (SV4Subsystem::*)(const EngineAddress* address, const EngineValue& value,
                                            MIDISysEx* results, uint8_t flags);

/// The subsystem through which the daemons read, set and subscribe to engine values and
/// move flash files. Created once by InitSV4Subsystem and reached through
/// GetSV4Subsystem; engine thread only. Commands never fail as a whole: bad input is
/// logged (where a message is named) and ignored, and the answer code stays 0.
class SV4Subsystem {
 public:
  SubsystemRecord record;  // what the manager knows

  explicit SV4Subsystem(MIDISubSystemManager* manager);
  ~SV4Subsystem();
  SV4Subsystem(const SV4Subsystem&) = delete;
  SV4Subsystem& operator=(const SV4Subsystem&) = delete;

  [[nodiscard]] int32_t HandleSysex(const MIDISysEx& message);
  void Tick();
  /// True while a tick has work: queued gets or downloads, or subscriptions whose last
  /// pass did not read every value unchanged.
  [[nodiscard]] bool TickBusy() const {
    return pendingGets_.HasItems() || downloads_.HasItems() || !subscriptionsSettled_;
  }

  // ---- control-point items ----
  /// Walks the items from `start` to the byte before the checksum, calling `callback`
  /// per address; the number of end-of-item tags met.
  int32_t ParseCPSysex(uint32_t start, const MIDISysEx& message, ItemCallback callback, uint8_t flags);
  void SubscribeItem(const EngineAddress* address, const EngineValue& value, MIDISysEx* results, uint8_t flags);
  void UnsubscribeItem(const EngineAddress* address, const EngineValue& value, MIDISysEx* results, uint8_t flags);
  void SetValuesItem(const EngineAddress* address, const EngineValue& value, MIDISysEx* results, uint8_t flags);
  void SetValuesRampedItem(const EngineAddress* address, const EngineValue& value, MIDISysEx* results,
                           uint8_t flags);
  void GetValuesItem(const EngineAddress* address, const EngineValue& value, MIDISysEx* results, uint8_t flags);
  void IncrementValuesItem(const EngineAddress* address, const EngineValue& value, MIDISysEx* results,
                           uint8_t flags);
  void DecrementValuesItem(const EngineAddress* address, const EngineValue& value, MIDISysEx* results,
                           uint8_t flags);
  void ProcessQueuedGets(uint32_t servedRegardless);
  /// True when the value was read and found unchanged (nothing sent, nothing held back).
  bool UpdateSubscription(SubscriptionEntry* entry, uint32_t key, MIDISysEx* buffer, uint32_t now);

  // ---- notifications and batches (the cue engine) ----
  void BeginSubcueNotificationBatch() { ++subcueBatchDepth_; }
  void EndSubcueNotificationBatch();
  void BeginAllNotificationBatches();
  void EndAllNotificationBatches();
  void NotifySubcueRecalled(int32_t player, int32_t subcueId);
  void NotifyCueRecalled(int32_t player, int32_t cueId);
  void NotifyPlayersStopped(int32_t player);
  void NotifyDSPSwitch(int32_t value);
  void BeginSetBatch(bool recall);
  void EndSetBatch(bool recall);
  void TouchMap(int32_t mapIndex);
  void SetPlayerUpdatePending() { playerUpdatePending_ = true; }
  /// The cue engine's setter for a recalled entry of a parameter class other than the
  /// mixer's own: the number (or `text` when not null) with `fade`, for `owner`.
  void SetControlPoint(const EngineAddress& address, uint32_t number, const char* text, int32_t fade, int32_t owner);
  [[nodiscard]] bool PlayerUpdatePending() const { return playerUpdatePending_; }
  void SendDSPNotification(const uint8_t* payload, uint32_t length, uint8_t classByte, uint8_t command);

  // ---- flash files (SV4FlashFiles.cpp) ----
  void BeginFileUpload(const MIDISysEx& message);
  void FileUploadBytes(const MIDISysEx& message);
  void FileUploadBits(const MIDISysEx& message);
  void EndFileUpload(const MIDISysEx& message);
  void DeleteFile(const MIDISysEx& message);
  void QueueFileDownload(int32_t fileId);
  /// One piece of the oldest download; whether jobs remain.
  bool SendNextDownloadPiece();
  /// Dispatches every message of a command stream; false when the parser cannot take a step.
  [[nodiscard]] bool ParseBatchSysexData(const uint8_t* data, uint32_t length);

  // ---- settings and state ----
  void SetPortSender(PortSender sender, void* target) {
    portSender_ = sender;
    portTarget_ = target;
  }
  void SetTickClock(TickClock clock) { clock_ = clock; }
  void SetMaxRangeAddresses(uint64_t n) { maxRangeAddresses_ = n; }
  void SetMaxUploadBytes(uint64_t n) { maxUploadBytes_ = n; }
  [[nodiscard]] uint32_t SubscriptionCount() const { return subscriptions_.GetNumItems(); }
  [[nodiscard]] uint32_t SubscriptionCapacity() const { return subscriptions_.GetBucketCount(); }
  [[nodiscard]] const SubscriptionEntry* FindSubscription(uint32_t key) const {
    return subscriptions_.GetValuePointer(key);
  }
  [[nodiscard]] uint32_t StoredValue() const { return storedValue_; }
  [[nodiscard]] uint8_t StoredValuePort() const { return storedValuePort_; }
  [[nodiscard]] uint8_t NotificationPort() const { return notificationPort_; }
  [[nodiscard]] int32_t SystemPort() const { return systemPort_; }
  [[nodiscard]] bool AcceleratorOn() const { return acceleratorOn_; }
  /// Counts one use of the fast recall path (logged by the next accelerator command).
  void CountAcceleration() { ++accelerations_; }
  [[nodiscard]] int32_t RecallBatchDepth() const { return recallBatchDepth_; }
  [[nodiscard]] int32_t SetBatchDepth() const { return setBatchDepth_; }
  [[nodiscard]] bool PriorityToggle() const { return getsFirst_; }
  [[nodiscard]] uint32_t PendingGetCount() const { return pendingGets_.GetNumItems(); }
  [[nodiscard]] uint32_t DownloadJobCount() const { return downloads_.GetNumItems(); }
  [[nodiscard]] uint64_t OpenUploadBytes() const { return openUploadBytes_; }
  [[nodiscard]] bool MscEnabled() const { return mscEnabled_ != 0; }
  [[nodiscard]] uint8_t MscDevice() const { return mscDevice_; }
  [[nodiscard]] uint8_t MscFormat() const { return mscFormat_; }

 private:
  struct AccountedFree {
    void operator()(uint8_t* block) const;
  };
  /// Blocks of the daemons' counted heap, so uploads stay inside the instance's memory limit.
  using AccountedBytes = std::unique_ptr<uint8_t[], AccountedFree>;
  struct UploadSlot {
    AccountedBytes buffer;  // size + 4 bytes; null while the slot is empty
    uint32_t size = 0;
    uint32_t byteOffset = 0;
    uint32_t bitOffset = 0;
  };
  struct DownloadJob {
    int32_t fileId = 0;
    ByteBufferRef data;
    uint32_t size = 0;
    int32_t phase = 0;
    uint32_t offset = 0;
  };
  struct GetRun {
    int32_t kind = -1;  // -1: none pending
    EngineAddress first;
    int32_t direction = 0;
    EngineAddress end;
    uint32_t value = 0;
  };

  void SendReply(const MIDISysEx& message);
  void PortSend(int32_t code, const MIDISysEx& message);
  void Charge(uint32_t bytes);
  [[nodiscard]] bool LinkAcceptsMore() const;
  void StartMessage(MIDISysEx* out, uint8_t device, uint8_t command) const;
  void FinishMessage(MIDISysEx* out) const;
  void SendEchoReply(const MIDISysEx& message, uint32_t from, uint8_t command, const uint8_t* prefix,
                     uint32_t prefixLength);
  void ForwardToDSPs(const MIDISysEx& message);
  void ExpectItems(const MIDISysEx& message);
  void SetAccelerator(const MIDISysEx& message);
  void SetTimeCode(const MIDISysEx& message);
  void CheckVersion(const MIDISysEx& message);
  void SetStoredValue(const MIDISysEx& message);
  void SetMscReception(const MIDISysEx& message);
  void RunItems(const MIDISysEx& message, uint32_t start, ItemCallback callback, bool inSetBatch);
  void InvokeForItem(const EngineAddress* addresses, int32_t count, const EngineValue& value, ItemCallback callback,
                     MIDISysEx* results, uint8_t flags, bool* called);
  [[nodiscard]] bool ReadValue(const EngineAddress& address, bool raw, EngineValue* value);
  void SetValue(const EngineAddress& address, const EngineValue& value, uint8_t flags);
  void AdjustItem(const EngineAddress* address, const EngineValue& value, MIDISysEx* results, uint8_t flags,
                  bool increment);
  void SendSubscriptionBuffer(MIDISysEx* buffer);
  void AddSubscriptionResult(MIDISysEx* buffer, uint32_t key, const SubscriptionEntry& entry,
                             const EngineValue& value);
  void SendGetResults(MIDISysEx* buffer);
  void AddResultForGet(MIDISysEx* buffer, int32_t kind, const EngineAddress* address, const EngineAddress* end,
                       const EngineValue* value);
  void AddGetRunItem(MIDISysEx* buffer, const EngineAddress& address, uint32_t value);
  void FlushGetRun(MIDISysEx* buffer);
  void AppendNotification(MIDISysEx* buffer, int32_t depth, uint8_t command, int32_t id, int32_t player);
  void FlushNotifications(MIDISysEx* buffer);
  void SendPlayerUpdates();
  void SendResendRequest(int32_t fileId);
  void ReleaseSlot(int32_t fileId);
  void ExecuteStream(int32_t fileId, const char* description, uint8_t* data, uint32_t size, bool* corrupt);
  [[nodiscard]] uint32_t Now() const;
  void LogOnce(int32_t which, const char* text);

  MIDISubSystemManager* manager_;
  Hashtable<uint32_t, SubscriptionEntry> subscriptions_{7};
  HashtableIterator<uint32_t, SubscriptionEntry> cursor_;
  uint8_t notificationPort_ = 127;
  int32_t systemPort_ = -1;  // the input port command 5 named
  MIDISysEx subcueNotices_;
  int32_t subcueBatchDepth_ = 0;
  MIDISysEx cueNotices_;
  int32_t cueBatchDepth_ = 0;
  int32_t setBatchDepth_ = 0;
  int32_t recallBatchDepth_ = 0;
  Queue<int32_t> touchedMaps_;
  Queue<ByteBufferRef> pendingGets_{3};  // copies of get requests
  Queue<DownloadJob> downloads_{3};
  uint32_t getRequestId_ = 0;
  GetRun run_;
  UploadSlot uploads_[kUploadSlots];
  uint64_t openUploadBytes_ = 0;
  uint8_t mscEnabled_ = 0;
  uint8_t mscDevice_ = 127;
  uint8_t mscFormat_ = 127;
  bool playerUpdatePending_ = false;

  int32_t pendingWait_ = 0;
  int32_t pendingFade_ = 0;
  int32_t subscribeNesting_ = 0;
  bool subscriptionsSettled_ = true;
  bool getsFirst_ = false;  // the get/subscription priority toggle
  uint32_t storedValue_ = 0;
  uint8_t storedValuePort_ = 127;
  bool acceleratorOn_ = false;
  uint32_t accelerations_ = 0;
  int32_t rawReads_ = 0;
  uint32_t loggedOnce_ = 0;

  PortSender portSender_ = nullptr;
  void* portTarget_ = nullptr;
  TickClock clock_ = nullptr;
  uint64_t maxRangeAddresses_ = kDefaultMaxRangeAddresses;
  uint64_t maxUploadBytes_ = kDefaultMaxUploadBytes;
};

/// Creates the subsystem and registers it as "SV4SUB" ("1.0a"); false (nothing kept)
/// when memory is short or the manager is full.
[[nodiscard]] bool InitSV4Subsystem(MIDISubSystemManager* manager);
/// Frees the subsystem (after its manager is gone or reset).
void ReleaseSV4Subsystem();
/// What the player updates read of the cue engine. `takePendingCue` gives a player's
/// pending cue (-1 none) and resets it to -1; `flaggedMembers` gives -1 when the cue is
/// missing or lacks the DSP-notify flag, else writes the ids (each >= 0) of its flagged
/// members, at most `capacity`, and returns how many it wrote.
struct PlayerUpdateSource {
  int32_t (*playerCount)() = nullptr;
  int32_t (*takePendingCue)(int32_t player) = nullptr;
  int32_t (*flaggedMembers)(int32_t cue, int32_t* ids, int32_t capacity) = nullptr;
};
/// Installed by CASLSUB; without one the player updates only clear the flag.
void SetSV4PlayerUpdateSource(const PlayerUpdateSource& source);
/// Where command 45 puts a player's pending entry (player, cue list, entry id, time); set
/// by CASLSUB, without one the command does nothing.
void SetSV4PendingEntrySink(void (*sink)(int32_t player, int32_t cueList, int32_t entryId, int32_t time));
/// Bytes a player update's payload may take: the player and at most 511 member ids.
constexpr uint32_t kPlayerUpdatePayloadBytes = 1024;

/// Called for each map touched in a set batch when the outermost batch ends (the cue
/// engine's Panoscape recompute, set by CASLSUB); without one the maps are only logged.
void SetSV4MapRecompute(void (*recompute)(int32_t mapIndex));
/// The subsystem, or null before InitSV4Subsystem.
[[nodiscard]] SV4Subsystem* GetSV4Subsystem();
/// Entries of the subscription table (0 without a subsystem).
[[nodiscard]] uint32_t GetSubscriptionCount();

/// Text of a flash file id ("Project File", "Compressed Sysex Stream 121", ...).
[[nodiscard]] String GetFlashFileDescription(int32_t fileId);
/// Puts flash files in `folder` (the simulator sets its instance's private "flashfiles",
/// which the web server serves); empty goes back to the home folder below.
void SetFlashFolder(const String& folder);
/// <flash folder>/<name> when one is set, else <HOME>/Sonavo_Settings/Simframe_Flash/<name>
/// (USERPROFILE when HOME is unset; the bare name without either); with `create` missing
/// folders are made, without it a missing folder gives an empty result, as does a folder
/// that cannot be made.
[[nodiscard]] String GetFlashFilePath(bool create, const char* name);
/// The upload checksum: little-endian 32-bit words summed, then the trailing bytes.
[[nodiscard]] uint32_t ComputeFileChecksum(const uint8_t* data, uint32_t size);

}  // namespace msgkit::engine
