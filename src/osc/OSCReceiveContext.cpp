// OSCReceiveContext.cpp — packet checks, bundles, the time-tag queue and unknown-pattern reports.
#include "osc/OSCReceiveContext.h"

#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/LogTextEscaping.h"
#include "msgkit/util/ObjectPool.h"
#include "msgkit/util/OutOfMemory.h"
#include "osc/OSCPatternMatch.h"
#include "osc/OSCStrings.h"
#include "osc/OSCTimeTag.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace msgkit {

namespace {

constexpr uint8_t kBundleMarker[8] = {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0};
constexpr int32_t kBundleHeaderBytes = 16;  // "#bundle", its zero, the time tag

std::atomic<bool> unknownControlWarnings{true};
std::unique_ptr<OSCReceiveContext> processContext;

void ResetQueuedData(OSCQueuedData* item, void*) {
  item->packet.ReleaseItem();
  item->callbacks.ReleaseItem();
  item->expandedAddress = "";
  item->lookedUp = false;
}

OSCQueuedDataRef NewOSCQueuedData() {
  static ObjectPool<OSCQueuedData> pool(100, &ResetQueuedData);
  return OSCQueuedDataRef(pool.ObtainObject());
}

bool IsBundle(const uint8_t* data, int32_t size) {
  return size >= 8 && memcmp(data, kBundleMarker, sizeof(kBundleMarker)) == 0;
}

// The address text of a message element: up to its first zero, never past its end.
bool AddressIs(const uint8_t* data, int32_t size, const char* text) {
  const size_t length = strlen(text);
  return size_t(size) > length && memcmp(data, text, length) == 0 && data[length] == 0;
}

}  // namespace

OSCReceiveContext::OSCReceiveContext() : runTimeClock_(&CurrentRunTimeMicros), wallClock_(&OSCTimeTagNow) {}

OSCReceiveContext::~OSCReceiveContext() = default;

void OSCReceiveContext::SetQueueLimits(uint32_t maxItems, uint64_t maxBytes, uint32_t maxItemsPerSender,
                                       uint64_t maxBytesPerSender) {
  maxItems_ = maxItems;
  maxBytes_ = maxBytes;
  maxItemsPerSender_ = maxItemsPerSender;
  maxBytesPerSender_ = maxBytesPerSender;
}

void OSCReceiveContext::Warn(const OSCPacketBufferRef& packet, int32_t level, const char* format, ...) {
  const uint64_t source = packet ? OSCWarningLimiter::SourceKey(packet->GetReturnWord(), packet->GetReturnPort()) : 0;
  if (!limiter_.Admit(source, runTimeClock_())) return;
  va_list args;
  va_start(args, format);
  (void)WriteLogLineV(level, format, args);
  va_end(args);
}

void OSCReceiveContext::AcceptPacket(const OSCContainer& root, const OSCPacketBufferRef& packet) {
  if (!packet) return;
  const int32_t count = packet->GetByteCount();
  if (count % 4 != 0) {
    Warn(packet, kLogError, "OSC packet size (%d bytes) not a multiple of 4.\n", count);
    return;
  }
  // A packet accepted from inside a method callback is only queued: the running
  // dispatch takes it up.
  if (dispatchDepth_ > 0) {
    QueueElement(packet, packet->GetData(), count, OSCTimeTagImmediately());
    return;
  }
  if (!DispatchWithoutQueue(root, packet)) QueueElement(packet, packet->GetData(), count, OSCTimeTagImmediately());
  // Arrival never reads the clock: only InvokeReadyMessages moves the stored time.
  if (!queue_.IsEmpty()) InvokeAllReadyMessages(root, currentTime_);
}

// Most packets are a message, or a due bundle of messages, arriving while nothing that
// could come before them is queued. Dispatching those at once gives the order the queue
// would give, without an item per message.
bool OSCReceiveContext::DispatchWithoutQueue(const OSCContainer& root, const OSCPacketBufferRef& packet) {
  const uint8_t* data = packet->GetData();
  const int32_t count = packet->GetByteCount();
  if (!IsBundle(data, count)) {
    // Tag 1 is the earliest group unless items tagged 0 or 1 are still queued.
    if (!queue_.IsEmpty() && EarliestTimeTag() <= OSCTimeTagImmediately()) return false;
    DispatchMessageNow(root, packet, data, count, OSCTimeTagImmediately());
    return true;
  }
  if (!queue_.IsEmpty() || count < kBundleHeaderBytes) return false;
  const uint64_t tag = ReadOSCInt64(data + 8);
  if (tag > currentTime_) return false;  // it waits in the queue
  // A sub-bundle forms groups of its own: only bundles of plain messages go straight.
  const uint8_t* elements = data + kBundleHeaderBytes;
  const int32_t length = count - kBundleHeaderBytes;
  for (int32_t offset = 0; offset + 4 <= length;) {
    const uint32_t size = ReadOSCInt32(elements + offset);
    if (size % 4 != 0 || size > uint32_t(length - offset - 4)) break;  // reported by the walk below
    if (IsBundle(elements + offset + 4, int32_t(size))) return false;
    offset += 4 + int32_t(size);
  }
  WalkBundle(&root, packet, elements, length, tag);
  return true;
}

void OSCReceiveContext::DispatchMessageNow(const OSCContainer& root, const OSCPacketBufferRef& packet,
                                           const uint8_t* data, int32_t size, uint64_t tag) {
  if (aliases_.IsEmpty()) {
    if (AddressIs(data, size, "/null")) return;  // dropped without a word
    const char* address = reinterpret_cast<const char*>(data);
    const uint8_t* end = data + size;
    const uint8_t* arguments = DataAfterAlignedString(data, end, nullptr);
    if (arguments != nullptr && address[0] == '/') {
      DispatchLookedUp(root, packet, address, arguments, int32_t(end - arguments), tag);
      return;
    }
  }
  OSCQueuedData item;  // on the stack: never queued, never counted
  item.packet.SetItem(packet.GetItem(), false);  // the caller holds the packet
  item.kind = OSCQueuedData::kMessage;
  item.timeTag = tag;
  item.message = data;
  item.messageLength = size;
  if (!aliases_.IsEmpty() && !ApplyAliases(item, data, size)) return;
  const char* address =
      item.expandedAddress.Length() > 0 ? item.expandedAddress.Cstr() : reinterpret_cast<const char*>(data);
  const uint8_t* end = data + size;
  const uint8_t* arguments = DataAfterAlignedString(data, end, nullptr);
  if (arguments != nullptr && address[0] == '/') {
    DispatchLookedUp(root, packet, address, arguments, int32_t(end - arguments), tag);
    return;
  }
  if (!ParseMessage(root, item)) return;  // warns of the bad name or address
  ++dispatchDepth_;
  OSCInvokeCallbacks(item.callbacks, item.argumentsLength, item.arguments, tag, packet->GetReturnWord(),
                     packet->GetReturnPort());
  --dispatchDepth_;
}

// A message dispatched as it arrives needs no lasting list of its methods: a plain name
// reaches at most one, and a pattern's matches (callback and context copied before the
// first call, as a list would) fit on the stack unless very many methods match.
void OSCReceiveContext::DispatchLookedUp(const OSCContainer& root, const OSCPacketBufferRef& packet,
                                         const char* address, const uint8_t* arguments, int32_t argumentsLength,
                                         uint64_t tag) {
  const uint32_t returnWord = packet->GetReturnWord();
  const uint16_t returnPort = packet->GetReturnPort();
  if (!OSCIsPattern(address + 1)) {
    const OSCMethod* method = root.FindMethod(address + 1);
    if (method == nullptr) {
      CountUnknownPattern(address);
      return;
    }
    if (method->callback == nullptr) return;
    ++dispatchDepth_;
    method->callback(method->context, argumentsLength, arguments, tag, returnWord, returnPort);
    --dispatchDepth_;
    return;
  }
  constexpr uint32_t kStackMatches = 32;
  OSCMatchedMethod matched[kStackMatches];
  OSCPatternFault fault;
  const uint32_t count = root.MatchMethodsInto(address + 1, matched, kStackMatches, &fault);
  if (fault.kind != OSCPatternFault::kNone &&
      limiter_.Admit(OSCWarningLimiter::SourceKey(returnWord, returnPort), runTimeClock_())) {
    LogOSCPatternFault(fault);
  }
  if (count == 0) {
    CountUnknownPattern(address);
    return;
  }
  ++dispatchDepth_;
  if (count > kStackMatches) {
    const OSCCallbackListRef list = root.MatchMethods(address + 1, &fault);
    OSCInvokeCallbacks(list, argumentsLength, arguments, tag, returnWord, returnPort);
  } else {
    // The method matched last is called first, as from the head of a list.
    for (uint32_t i = count; i-- > 0;) {
      if (matched[i].callback != nullptr) {
        matched[i].callback(matched[i].context, argumentsLength, arguments, tag, returnWord, returnPort);
      }
    }
  }
  --dispatchDepth_;
}

bool OSCReceiveContext::AdmitWaitingBundle(const OSCPacketBufferRef& packet, uint64_t tag, uint32_t bytes) {
  const uint64_t wallNow = wallClock_();
  const uint64_t horizon = uint64_t(maxSecondsAhead_) * kOSCTimeTagSecond;
  if (wallNow <= OSCTimeTagBiggestPossible() - horizon && tag > wallNow + horizon) {
    Warn(packet, kLogError, "Time tag %llu is more than %u seconds ahead; bundle dropped.\n",
         static_cast<unsigned long long>(tag), maxSecondsAhead_);
    return false;
  }
  const uint64_t sender = OSCWarningLimiter::SourceKey(packet->GetReturnWord(), packet->GetReturnPort());
  const SenderUsage* usage = usage_.GetValuePointer(sender);
  const uint32_t senderItems = usage != nullptr ? usage->items : 0;
  const uint64_t senderBytes = usage != nullptr ? usage->bytes : 0;
  if (totalItems_ + 1 > maxItems_ || totalBytes_ + bytes > maxBytes_ || senderItems + 1 > maxItemsPerSender_ ||
      senderBytes + bytes > maxBytesPerSender_) {
    Warn(packet, kLogError,
         "OSC time-tag queue full (%u items, %llu bytes; this sender %u items, %llu bytes); bundle dropped.\n",
         totalItems_, static_cast<unsigned long long>(totalBytes_), senderItems,
         static_cast<unsigned long long>(senderBytes));
    return false;
  }
  return true;
}

void OSCReceiveContext::QueueElement(const OSCPacketBufferRef& packet, const uint8_t* data, int32_t size,
                                     uint64_t enclosingTag) {
  const bool bundle = IsBundle(data, size);
  if (bundle && size < kBundleHeaderBytes) {
    Warn(packet, kLogError, "Bundle message too small (%d bytes) for time tag.\n", size);
    return;
  }
  if (!bundle && aliases_.IsEmpty() && AddressIs(data, size, "/null")) return;  // dropped without a word
  if (bundle) {
    const uint64_t tag = ReadOSCInt64(data + 8);
    if (tag != 0 && tag != 1 && tag < enclosingTag) {
      Warn(packet, kLogError, "Time tag of sub-bundle (%llu) is before time tag of enclosing bundle (%llu).\n",
           static_cast<unsigned long long>(tag), static_cast<unsigned long long>(enclosingTag));
      return;
    }
    if (tag > currentTime_ && !AdmitWaitingBundle(packet, tag, uint32_t(size))) return;
  }
  OSCQueuedDataRef item = NewOSCQueuedData();
  if (!item) {
    (void)WriteLogLine(kLogError, "Not enough memory for queued data!\n");
    return;
  }
  item->packet = packet;
  item->accountedBytes = uint32_t(size);
  if (bundle) {
    item->kind = OSCQueuedData::kBundle;
    item->timeTag = ReadOSCInt64(data + 8);
    item->elements = data + kBundleHeaderBytes;
    item->elementsLength = size - kBundleHeaderBytes;
  } else {
    item->kind = OSCQueuedData::kMessage;
    item->timeTag = enclosingTag;
    item->message = data;
    item->messageLength = size;
    item->lookedUp = false;
    item->callbacks.ReleaseItem();
    if (!aliases_.IsEmpty() && !ApplyAliases(*item, data, size)) return;
  }
  Insert(std::move(item));
}

void OSCReceiveContext::Account(const OSCQueuedData& item, bool adding) {
  const uint64_t sender =
      OSCWarningLimiter::SourceKey(item.packet->GetReturnWord(), item.packet->GetReturnPort());
  if (adding) {
    ++totalItems_;
    totalBytes_ += item.accountedBytes;
    SenderUsage* usage = usage_.GetOrPut(sender);
    if (usage == nullptr) return;  // out of memory (logged): the totals still bound the queue
    ++usage->items;
    usage->bytes += item.accountedBytes;
    return;
  }
  --totalItems_;
  totalBytes_ -= item.accountedBytes;
  SenderUsage* usage = usage_.GetValuePointer(sender);
  if (usage == nullptr) return;
  if (--usage->items == 0) {
    (void)usage_.RemoveEntry(sender);
  } else {
    usage->bytes -= item.accountedBytes;
  }
}

void OSCReceiveContext::Insert(OSCQueuedDataRef item) {
  const uint64_t tag = item->timeTag;
  const OSCQueuedData& added = *item;
  if (queue_.AppendItem(std::move(item)) != 0) {
    (void)WriteLogLine(kLogError, "Not enough memory for queued data!\n");
    return;
  }
  Account(added, true);
  if (dispatchDepth_ > 0 && tag < groupTag_) groupInterrupted_ = true;
}

uint64_t OSCReceiveContext::EarliestTimeTag() const {
  uint64_t best = OSCTimeTagBiggestPossible();
  for (uint32_t i = 0; i < queue_.GetNumItems(); ++i) {
    const OSCQueuedDataRef& item = queue_[i];
    if (item && item->timeTag < best) best = item->timeTag;
  }
  return best;
}

bool OSCReceiveContext::InvokeReadyMessages(const OSCContainer& root, uint64_t now) {
  currentTime_ = now;
  if (dispatchDepth_ > 0 || queue_.IsEmpty()) return false;  // the running dispatch goes on with it
  const uint64_t group = EarliestTimeTag();
  if (group > now) return false;
  ++dispatchDepth_;
  groupTag_ = group;
  groupInterrupted_ = false;
  // One walk in arrival order takes every item of the group, including the elements of
  // its bundles, which are appended behind and so come after everything already queued.
  // It stops early when an item earlier than the group was queued (a sub-bundle tagged
  // 0 or 1), which then forms the next group.
  for (uint32_t i = 0; i < queue_.GetNumItems() && !groupInterrupted_; ++i) {
    if (!queue_[i] || queue_[i]->timeTag != group) continue;
    const OSCQueuedDataRef item = std::move(queue_[i]);
    Account(*item, false);
    Handle(root, item, group);
  }
  // Close the gaps the walk left, keeping the order.
  uint32_t kept = 0;
  for (uint32_t i = 0; i < queue_.GetNumItems(); ++i) {
    if (!queue_[i]) continue;
    if (kept != i) queue_[kept] = std::move(queue_[i]);
    ++kept;
  }
  (void)queue_.EnsureCapacity(kept, true);  // shrinking the count never allocates
  --dispatchDepth_;
  return !queue_.IsEmpty() && EarliestTimeTag() <= currentTime_;
}

void OSCReceiveContext::InvokeAllReadyMessages(const OSCContainer& root, uint64_t now) {
  while (InvokeReadyMessages(root, now)) {
  }
}

void OSCReceiveContext::Handle(const OSCContainer& root, const OSCQueuedDataRef& item, uint64_t groupTag) {
  if (item->kind == OSCQueuedData::kBundle) {
    ParseBundle(item);
    return;
  }
  if (!item->lookedUp && !ParseMessage(root, *item)) return;
  OSCInvokeCallbacks(item->callbacks, item->argumentsLength, item->arguments, groupTag,
                     item->packet->GetReturnWord(), item->packet->GetReturnPort());
}

void OSCReceiveContext::ParseBundle(const OSCQueuedDataRef& item) {
  if (item->kind != OSCQueuedData::kBundle) OSCFatalError("This can't happen: bundle isn't a bundle!");
  WalkBundle(nullptr, item->packet, item->elements, item->elementsLength, item->timeTag);
}

// Queues each element (or, with a root, dispatches each message element at once) until
// the end or the first bad size; what came before a bad size stays.
void OSCReceiveContext::WalkBundle(const OSCContainer* root, const OSCPacketBufferRef& packet,
                                   const uint8_t* elements, int32_t length, uint64_t tag) {
  int32_t offset = 0;
  // Sizes are multiples of 4 and so is the bundle, so at least one size word is left
  // whenever offset < length.
  while (offset + 4 <= length) {
    const uint32_t size = ReadOSCInt32(elements + offset);
    if (size % 4 != 0) {
      Warn(packet, kLogError, "Bad size count %d in bundle (not a multiple of 4).\n", int32_t(size));
      return;
    }
    const int32_t left = length - offset - 4;
    if (size > uint32_t(left)) {
      Warn(packet, kLogError, "Bad size count %d in bundle (only %d bytes left in entire bundle).\n",
           int32_t(size), left);
      return;
    }
    if (root != nullptr) {
      DispatchMessageNow(*root, packet, elements + offset + 4, int32_t(size), tag);
    } else {
      QueueElement(packet, elements + offset + 4, int32_t(size), tag);
    }
    offset += 4 + int32_t(size);
  }
}

bool OSCReceiveContext::ParseMessage(const OSCContainer& root, OSCQueuedData& item) {
  if (item.kind != OSCQueuedData::kMessage) OSCFatalError("This can't happen: message isn't a message!");
  const char* error = nullptr;
  const uint8_t* end = item.message + item.messageLength;
  const uint8_t* arguments = DataAfterAlignedString(item.message, end, &error);
  if (arguments == nullptr) {
    Warn(item.packet, kLogError, "Bad message name string: %s\n", error);
    return false;
  }
  item.arguments = arguments;
  item.argumentsLength = int32_t(end - arguments);
  item.lookedUp = true;
  const char* address =
      item.expandedAddress.Length() > 0 ? item.expandedAddress.Cstr() : reinterpret_cast<const char*>(item.message);
  OSCPatternFault fault;
  item.callbacks = OSCLookupAddress(root, address, &fault);
  if (fault.kind != OSCPatternFault::kNone &&
      limiter_.Admit(OSCWarningLimiter::SourceKey(item.packet->GetReturnWord(), item.packet->GetReturnPort()),
                     runTimeClock_())) {
    LogOSCPatternFault(fault);
  }
  if (item.callbacks) return true;
  CountUnknownPattern(address);
  return false;  // nothing goes back to the sender
}

void OSCReceiveContext::CountUnknownPattern(const char* pattern) {
  const String key(pattern, kMaxUnknownPatternLength);
  uint32_t* count = unknownPatterns_.GetValuePointer(key);
  if (count == nullptr && unknownPatterns_.GetNumItems() < kMaxUnknownPatterns) {
    count = unknownPatterns_.GetOrPut(key, 0);  // null when out of memory: not counted
  }
  if (count != nullptr) {
    ++*count;
  } else {
    ++unknownOverflow_;
  }
  const uint64_t now = runTimeClock_();
  if (now < lastReportMicros_ || now - lastReportMicros_ < kUnknownReportMicros) return;
  if (unknownControlWarnings.load(std::memory_order_relaxed)) {
    auto iterator = unknownPatterns_.MakeIterator(kHashtableIteratorNoRegister);
    const String* name;
    uint32_t* instances;
    while (iterator.GetNextKeyAndValue(name, instances) == 0) {
      if (*name == "/interface") continue;  // polled by some controllers; never worth a line
      (void)WriteLogLine(kLogWarning,
                         "Message pattern \"%s\" did not correspond to any address in the OSC subsystem (%lu "
                         "instances of this error).\n",
                         EscapeLogText(*name).Cstr(), static_cast<unsigned long>(*instances));
    }
    if (unknownOverflow_ > 0) {
      (void)WriteLogLine(kLogWarning, "%llu more unmatched OSC messages had patterns beyond the first %u.\n",
                         static_cast<unsigned long long>(unknownOverflow_), kMaxUnknownPatterns);
    }
  }
  unknownPatterns_.Clear();
  unknownOverflow_ = 0;
  lastReportMicros_ = now;
}

std::unique_ptr<OSCReceiveContext> NewOSCReceiveContext() {
  std::unique_ptr<OSCReceiveContext> context(NewObject<OSCReceiveContext>());
  if (!context) MSGKIT_WARN_OUT_OF_MEMORY;
  return context;
}

void DeleteOSCReceiveContext(std::unique_ptr<OSCReceiveContext>& context) { context.reset(); }

OSCReceiveContext* GetOSCReceiveContext() { return processContext.get(); }

OSCReceiveContext* GetOrCreateOSCReceiveContext() {
  if (!processContext) processContext = NewOSCReceiveContext();
  return processContext.get();
}

void DestroyOSCReceiveContext() { processContext.reset(); }

void OSCAcceptPacket(OSCReceiveContext& context, const OSCContainer& root, const OSCPacketBufferRef& packet) {
  context.AcceptPacket(root, packet);
}

bool OSCInvokeReadyMessages(OSCReceiveContext& context, const OSCContainer& root, uint64_t now) {
  return context.InvokeReadyMessages(root, now);
}

void OSCInvokeAllReadyMessages(OSCReceiveContext& context, const OSCContainer& root, uint64_t now) {
  context.InvokeAllReadyMessages(root, now);
}

uint64_t OSCQueueEarliestTimeTag(const OSCReceiveContext& context) { return context.EarliestTimeTag(); }

int32_t SetOSCAddressAlias(OSCReceiveContext& context, const String& from, const String& to) {
  return context.SetAddressAlias(from, to);
}

void ClearOSCAddressAliases(OSCReceiveContext& context) { context.ClearAddressAliases(); }

void SetUnknownOSCControlWarnings(bool on) {
  if (unknownControlWarnings.load() == on) return;
  (void)WriteLogLine(kLogInfo, "%s generation of warnings about unknown OSC control patterns.\n",
                     on ? "Enabling" : "Disabling");
  unknownControlWarnings.store(on);
}

bool GetUnknownOSCControlWarnings() { return unknownControlWarnings.load(); }

void OSCFatalError(const char* format, ...) {
  fputs("Fatal error: ", stderr);
  va_list args;
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
  fputs("\n", stderr);
  fflush(stderr);
  exit(-321);
}

}  // namespace msgkit
