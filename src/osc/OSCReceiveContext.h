// OSCReceiveContext.h — the receiving half of OSC: packet checks, bundles, the time-tag queue, aliases and unknown-pattern reports.
#pragma once

#include "msgkit/util/Hashtable.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/RefCount.h"
#include "msgkit/util/String.h"
#include "osc/OSCContainer.h"
#include "osc/OSCPacketBuffer.h"
#include "osc/OSCWarningLimiter.h"

#include <cstdarg>
#include <cstdint>
#include <memory>

namespace msgkit {

struct OSCPatternFault;

/// One item of the time-tag queue: a bundle waiting to be opened, or a message waiting
/// to be looked up and dispatched. Points into its packet, which it keeps alive. Pooled
/// (at most 100 free); a returning item lets go of its packet and callbacks.
class OSCQueuedData : public RefCountable {
 public:
  static constexpr int32_t kMessage = 0;
  static constexpr int32_t kBundle = 1;

  uint64_t timeTag = 1;
  OSCPacketBufferRef packet;
  int32_t kind = kMessage;
  const uint8_t* elements = nullptr;   // bundle: the first element, 16 bytes in
  int32_t elementsLength = 0;
  const uint8_t* message = nullptr;    // message: its address
  int32_t messageLength = 0;
  const uint8_t* arguments = nullptr;  // after the padded address, once looked up
  int32_t argumentsLength = 0;
  OSCCallbackListRef callbacks;
  bool lookedUp = false;
  String expandedAddress;              // after alias expansion; empty when none applied
  uint32_t accountedBytes = 0;         // what this item counts against the queue limits
};

using OSCQueuedDataRef = Ref<OSCQueuedData>;

/// The daemon's one OSC receive state, shared by every OSC session: the queue of items
/// waiting for their time tag (in arrival order), the time last passed to
/// InvokeReadyMessages, the address aliases and the counts of unmatched patterns.
/// Everything from outside is bounded: waiting items and their bytes per sender and in
/// all, how far ahead a tag may be, warning lines per sender, and the unknown-pattern
/// table. Owned through the process-wide holder below; loop thread only; never destroy
/// it from inside a method callback.
class OSCReceiveContext {
 public:
  static constexpr uint32_t kDefaultMaxQueuedItems = 1024;
  static constexpr uint32_t kDefaultMaxQueuedBytes = 2 * 1024 * 1024;
  static constexpr uint32_t kDefaultMaxSecondsAhead = 60;
  static constexpr uint32_t kMaxUnknownPatterns = 256;
  static constexpr uint32_t kMaxUnknownPatternLength = 128;
  static constexpr uint64_t kUnknownReportMicros = 5000000;
  static constexpr uint32_t kMaxAliasLength = 128;

  using Clock = uint64_t (*)();

  OSCReceiveContext();
  ~OSCReceiveContext();
  OSCReceiveContext(const OSCReceiveContext&) = delete;
  OSCReceiveContext& operator=(const OSCReceiveContext&) = delete;

  /// Checks and queues one packet, then dispatches everything due at the stored time.
  /// A size that is not a multiple of 4 is refused (logged); nothing is dispatched then.
  void AcceptPacket(const OSCContainer& root, const OSCPacketBufferRef& packet);
  /// Stores `now`, dispatches the group of items with the earliest tag when it is due
  /// (equal tags in arrival order) and returns whether more items are due.
  [[nodiscard]] bool InvokeReadyMessages(const OSCContainer& root, uint64_t now);
  /// InvokeReadyMessages until nothing more is due.
  void InvokeAllReadyMessages(const OSCContainer& root, uint64_t now);
  /// The smallest tag queued, or the biggest possible tag when the queue is empty.
  [[nodiscard]] uint64_t EarliestTimeTag() const;
  [[nodiscard]] uint64_t GetCurrentTime() const { return currentTime_; }
  [[nodiscard]] uint32_t GetNumQueuedItems() const { return totalItems_; }
  [[nodiscard]] uint64_t GetNumQueuedBytes() const { return totalBytes_; }

  /// With an empty `to`, removes the alias of `from` (-1 when there was none); else
  /// sets it (-1 when out of memory).
  [[nodiscard]] int32_t SetAddressAlias(const String& from, const String& to);
  void ClearAddressAliases();
  /// The address after alias expansion (passes until nothing changes, a result repeats,
  /// or the address reaches 128 characters).
  [[nodiscard]] String ExpandAliases(const String& address);

  /// Limits on waiting items (tags later than the stored time): per sender and in all.
  void SetQueueLimits(uint32_t maxItems, uint64_t maxBytes, uint32_t maxItemsPerSender, uint64_t maxBytesPerSender);
  /// Bundles tagged more than this far ahead of the wall clock are refused.
  void SetMaxSecondsAhead(uint32_t seconds) { maxSecondsAhead_ = seconds; }
  /// Warning lines each sender may cause per window.
  void SetWarningLimit(uint32_t lines, uint64_t windowMicros) { limiter_.SetLinesPerWindow(lines, windowMicros); }
  /// The run-time clock (µs, monotonic) of the reports and the wall clock (time tag) of
  /// the look-ahead limit; tests set their own.
  void SetClocks(Clock runTimeMicros, Clock wallTimeTag) {
    runTimeClock_ = runTimeMicros;
    wallClock_ = wallTimeTag;
  }

 private:
  struct SenderUsage {
    uint32_t items = 0;
    uint64_t bytes = 0;
  };

  [[nodiscard]] bool DispatchWithoutQueue(const OSCContainer& root, const OSCPacketBufferRef& packet);
  void DispatchMessageNow(const OSCContainer& root, const OSCPacketBufferRef& packet, const uint8_t* data,
                          int32_t size, uint64_t tag);
  void DispatchLookedUp(const OSCContainer& root, const OSCPacketBufferRef& packet, const char* address,
                        const uint8_t* arguments, int32_t argumentsLength, uint64_t tag);
  void WalkBundle(const OSCContainer* root, const OSCPacketBufferRef& packet, const uint8_t* elements, int32_t length,
                  uint64_t tag);
  void QueueElement(const OSCPacketBufferRef& packet, const uint8_t* data, int32_t size, uint64_t enclosingTag);
  [[nodiscard]] bool AdmitWaitingBundle(const OSCPacketBufferRef& packet, uint64_t tag, uint32_t bytes);
  void Insert(OSCQueuedDataRef item);
  void Account(const OSCQueuedData& item, bool adding);
  void Handle(const OSCContainer& root, const OSCQueuedDataRef& item, uint64_t groupTag);
  void ParseBundle(const OSCQueuedDataRef& item);
  [[nodiscard]] bool ParseMessage(const OSCContainer& root, OSCQueuedData& item);
  void CountUnknownPattern(const char* pattern);
  [[nodiscard]] bool ApplyAliases(OSCQueuedData& item, const uint8_t* data, int32_t size);
  [[nodiscard]] String ResolveAlias(const String& text);
  [[nodiscard]] bool ExpandAliasesOnce(String& address);
  void Warn(const OSCPacketBufferRef& packet, int32_t level, const char* format, ...)
      __attribute__((format(printf, 4, 5)));

  Queue<OSCQueuedDataRef> queue_;
  uint64_t currentTime_ = 1;
  Hashtable<String, uint32_t> unknownPatterns_;
  uint64_t unknownOverflow_ = 0;
  uint64_t lastReportMicros_ = 0;
  Hashtable<String, String> aliases_;
  Hashtable<String, bool> aliasVisited_;

  uint32_t maxItems_ = kDefaultMaxQueuedItems;
  uint64_t maxBytes_ = kDefaultMaxQueuedBytes;
  uint32_t maxItemsPerSender_ = kDefaultMaxQueuedItems;
  uint64_t maxBytesPerSender_ = kDefaultMaxQueuedBytes;
  uint32_t maxSecondsAhead_ = kDefaultMaxSecondsAhead;
  uint32_t totalItems_ = 0;
  uint64_t totalBytes_ = 0;
  Hashtable<uint64_t, SenderUsage> usage_;
  OSCWarningLimiter limiter_;
  Clock runTimeClock_;
  Clock wallClock_;

  uint32_t dispatchDepth_ = 0;
  uint64_t groupTag_ = 0;        // the tag of the group being dispatched
  bool groupInterrupted_ = false;  // an item earlier than the group was queued meanwhile
};

/// A new context (current time 1, nothing queued), or null when out of memory (logged).
[[nodiscard]] std::unique_ptr<OSCReceiveContext> NewOSCReceiveContext();
/// Destroys the context; whatever is still queued is released undispatched.
void DeleteOSCReceiveContext(std::unique_ptr<OSCReceiveContext>& context);

/// The process-wide context, or null when there is none.
[[nodiscard]] OSCReceiveContext* GetOSCReceiveContext();
/// The process-wide context, made now when there is none; null when out of memory.
[[nodiscard]] OSCReceiveContext* GetOrCreateOSCReceiveContext();
/// Destroys the process-wide context (when the last OSC session goes).
void DestroyOSCReceiveContext();

// The forms the sessions call.
void OSCAcceptPacket(OSCReceiveContext& context, const OSCContainer& root, const OSCPacketBufferRef& packet);
[[nodiscard]] bool OSCInvokeReadyMessages(OSCReceiveContext& context, const OSCContainer& root, uint64_t now);
void OSCInvokeAllReadyMessages(OSCReceiveContext& context, const OSCContainer& root, uint64_t now);
[[nodiscard]] uint64_t OSCQueueEarliestTimeTag(const OSCReceiveContext& context);
[[nodiscard]] int32_t SetOSCAddressAlias(OSCReceiveContext& context, const String& from, const String& to);
void ClearOSCAddressAliases(OSCReceiveContext& context);

/// The process-wide switch of the reports of unmatched patterns (on at start). A change
/// is logged ("Enabling"/"Disabling generation of warnings ..."); an unchanged setting
/// does nothing.
void SetUnknownOSCControlWarnings(bool on);
[[nodiscard]] bool GetUnknownOSCControlWarnings();

/// Writes "Fatal error: " and the text to standard error and ends the process with
/// exit code -321. Only for states that no input can reach.
[[noreturn]] void OSCFatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace msgkit
