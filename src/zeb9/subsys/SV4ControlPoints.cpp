// SV4ControlPoints.cpp — SV4SUB's control-point items: parsing, get runs, subscriptions and their updates.
#include "zeb9/subsys/SV4Subsystem.h"

#include "msgkit/system/TimeUtility.h"
#include "support/ClockSkewDetector.h"
#include "zeb9/subsys/EngineLog.h"
#include "zeb9/subsys/SV4SubsystemInternal.h"

namespace msgkit::engine {

namespace {

constexpr uint8_t kItemTagAddress = 0;
constexpr uint8_t kItemTagText = 1;
constexpr uint8_t kItemTagNumber = 2;
constexpr uint8_t kItemTagInt64 = 3;
constexpr uint8_t kItemTagMessage = 4;
constexpr uint8_t kItemTagStampedEnd = 126;
constexpr uint8_t kItemTagEnd = 127;
constexpr uint8_t kSv4CmdUpdates = 48;
constexpr uint8_t kSv4CmdGetResults = 49;
constexpr uint8_t kForcedKindBit = 0x40;
constexpr uint32_t kSkewThresholdMs = 100;
// These flags travel in byte 6 of a request and reach its item callback unchanged.
constexpr uint8_t kItemFlagSkipIsolated = 1;
constexpr uint8_t kItemFlagKeepSubscriberValue = 2;
constexpr uint8_t kItemFlagRawRead = 8;

// Counts the 7-bit digits needed to carry n in data bytes below 128. Zero needs none, 127 needs
// one, 300 needs two, and a full 32-bit number needs five. AppendResultValue writes exactly this
// many, so the size estimate and the written bytes agree.
uint32_t ResultDigitsFor(uint32_t n) {
  if (n == 0) return 0;
  if (n < 128u) return 1;
  if (n < 16384u) return 2;
  if (n < 2097152u) return 3;
  if (n < 268435456u) return 4;
  return 5;
}

// Text longer than the limit is cut, not refused. Sizing and writing both call this, so a cut text
// cannot make a message longer than was reckoned.
uint32_t ResultTextLength(const EngineValue& value) {
  return value.text.Length() < kMaxSysexTextChars ? value.text.Length() : kMaxSysexTextChars;
}

// One step from `from` in a run direction: 1 index 1 up, 2 down, 3 index 2 up, 4 down.
bool RunStepsTo(const EngineAddress& from, int32_t direction, const EngineAddress& to) {
  // A run stays within one kind and one parameter, and one index must stand still while the other
  // moves by exactly 1. The comparison is made in signed ints, so stepping down from index 0 looks
  // for -1 and matches nothing.
  if (from.kind != to.kind || from.parameter != to.parameter) return false;
  switch (direction) {
    case 1: return to.index2 == from.index2 && int32_t(to.index1) == from.index1 + 1;
    case 2: return to.index2 == from.index2 && int32_t(to.index1) == from.index1 - 1;
    case 3: return to.index1 == from.index1 && int32_t(to.index2) == from.index2 + 1;
    case 4: return to.index1 == from.index1 && int32_t(to.index2) == from.index2 - 1;
    default: return false;
  }
}

void AppendItemAddress(MIDISysEx* out, const EngineAddress& address, bool forced) {
  uint8_t bytes[kEngineAddressBytes];
  EngineAddress written = address;
  // The forced mark is set on a copy, which leaves the caller's address as it was. Get results
  // pass false; subscription updates pass the state of their entry.
  written.forced = forced;
  (void)WriteEngineAddress(bytes, written);
  out->AppendBytes(bytes, int32_t(sizeof(bytes)));
}

}  // namespace

// Packs an address into 32 bits as kind (3), parameter (7), index1 (11) and index2 (11), the key
// of the subscription table. Kind 1, parameter 2, indices 3 and 4 give 536870912 + 8388608 + 6144
// + 4 = 545265668. Higher bits are masked off, so the way back through UnpackEngineKey holds for
// kinds 0..7, parameters 0..127 and indices 0..2047. The forced mark is not part of the key.
uint32_t PackEngineKey(const EngineAddress& a) {
  return (uint32_t(a.kind) & 0x7) << 29 | (uint32_t(a.parameter) & 0x7F) << 22 | (uint32_t(a.index1) & 0x7FF) << 11 |
         (uint32_t(a.index2) & 0x7FF);
}

EngineAddress UnpackEngineKey(uint32_t key) {
  EngineAddress a;
  a.kind = uint8_t(key >> 29);
  a.parameter = uint8_t((key >> 22) & 0x7F);
  a.index1 = uint16_t((key >> 11) & 0x7FF);
  a.index2 = uint16_t(key & 0x7FF);
  return a;
}

uint32_t GetEncodedValueSize(const EngineValue& value) {
  // The 3 is the head that AppendResultValue writes: the tag and two length bytes. Addresses and
  // the message trailer are added by the callers.
  return 3 + (value.hasText ? ResultTextLength(value) : ResultDigitsFor(value.number));
}

void AppendResultValue(MIDISysEx* out, const EngineValue& value) {
  if (value.hasText) {
    const uint32_t n = ResultTextLength(value);
    const uint8_t head[3] = {kItemTagText, uint8_t(n & 0x7F), uint8_t((n >> 7) & 0x7F)};
    out->AppendBytes(head, 3);
    out->Append7BitBytes(reinterpret_cast<const uint8_t*>(value.text.Cstr()), int32_t(n));
    return;
  }
  const uint32_t n = ResultDigitsFor(value.number);
  const uint8_t head[3] = {kItemTagNumber, uint8_t(n), 0};
  out->AppendBytes(head, 3);
  // Digits go out lowest first. 300 has the digits 44 and 2, so the whole value is the bytes 2, 2,
  // 0, 44, 2: tag, count, zero, digits.
  for (uint32_t i = 0; i < n; ++i) (void)out->AppendCounted(uint8_t((value.number >> (7 * i)) & 0x7F));
}

// ---- parsing ----

void SV4Subsystem::RunItems(const MIDISysEx& message, uint32_t start, ItemCallback callback, bool inSetBatch) {
  // The batch brackets the whole parse, including the closing null-address call, so the sets of
  // one message fall inside a single batch.
  if (inSetBatch) BeginSetBatch(false);
  (void)ParseCPSysex(start, message, callback, message.At(6));
  if (inSetBatch) EndSetBatch(false);
}

// Turns one finished item into callback calls: one for a single address, or one for each address
// in the box spanned by two corners, both included. Corners with index1 0..3 and index2 0..1 of
// one parameter make 8 calls. `called` is set as soon as a callback has run, which tells
// ParseCPSysex that a closing call is due.
void SV4Subsystem::InvokeForItem(const EngineAddress* addresses, int32_t count, const EngineValue& value,
                                 ItemCallback callback, MIDISysEx* results, uint8_t flags, bool* called) {
  IEngineValueAccess* access = GetEngineValueAccess();
  auto run = [&](const EngineAddress& a) {
    // Isolation is tested for each address, so a range can skip some of its members and still
    // reach the rest.
    if ((flags & kItemFlagSkipIsolated) != 0 && access != nullptr && access->IsIsolated(a)) return;
    (this->*callback)(&a, value, results, flags);
    *called = true;
  };
  if (count == 1) return run(addresses[0]);
  const EngineAddress& from = addresses[0];
  const EngineAddress& to = addresses[1];
  if (from.kind > to.kind || from.parameter > to.parameter || from.index1 > to.index1 || from.index2 > to.index2) {
    return;  // an empty range names nothing
  }
  // The corner test above has to come first: a negative difference cast to 64 bits would become a
  // huge count. The count is taken before the loops so that a range over the limit is refused
  // whole, with none of its addresses touched.
  const uint64_t total = uint64_t(to.kind - from.kind + 1) * uint64_t(to.parameter - from.parameter + 1) *
                         uint64_t(to.index1 - from.index1 + 1) * uint64_t(to.index2 - from.index2 + 1);
  if (total > maxRangeAddresses_) {
    LogMessage("&eParseCPSysex:  range of %llu addresses refused (limit %llu)", static_cast<unsigned long long>(total),
               static_cast<unsigned long long>(maxRangeAddresses_));
    return;
  }
  EngineAddress a;
  // The counters are wider than the address fields. A counter of the field's own width would wrap
  // at its highest value and the <= test would never end the loop.
  for (uint32_t k = from.kind; k <= to.kind; ++k) {
    for (uint32_t p = from.parameter; p <= to.parameter; ++p) {
      for (uint32_t i1 = from.index1; i1 <= to.index1; ++i1) {
        // index2 turns fastest, which is why a range of equal values reaches AddGetRunItem as
        // steps of index2.
        for (uint32_t i2 = from.index2; i2 <= to.index2; ++i2) {
          a.kind = uint8_t(k);
          a.parameter = uint8_t(p);
          a.index1 = uint16_t(i1);
          a.index2 = uint16_t(i2);
          run(a);
        }
      }
    }
  }
}

// Walks tagged fields from `start`. Addresses and a value are collected, and nothing is applied
// until an end tag closes the item, so an item cut off in the middle has no effect. Items closed
// before an error stay applied. Returns the number of end tags met, including those of items
// without an address. Once a callback has run, it gets a last call with a null address, which get
// and subscribe callbacks use to send what they have gathered.
int32_t SV4Subsystem::ParseCPSysex(uint32_t start, const MIDISysEx& message, ItemCallback callback, uint8_t flags) {
  // Without this test the subtraction of the two trailer bytes would wrap for a shorter message
  // and the loop would run past its data.
  if (message.Length() < 2) return 0;
  const uint8_t* d = message.Data();
  const uint32_t end = message.Length() - 2;  // checksum and F7 are not items
  const int32_t code = message.At(5);
  EngineAddress addresses[2];
  int32_t addressCount = 0;
  // The value lives outside the loop and is not cleared at an end tag, so an item that names
  // addresses but no value reuses the one before it.
  EngineValue value;
  MIDISysEx results;
  int32_t items = 0;
  bool called = false;
  uint32_t p = start;
  char failed = 0;
  while (p < end && failed == 0) {
    const uint8_t tag = d[p];
    bool endOfItem = false;
    switch (tag) {
      case kItemTagAddress: {
        // Sums are made in 64 bits before they are compared with end, so a large length taken from
        // the message cannot wrap round to a small position.
        if (uint64_t(p) + 7 > end) {
          // This break leaves the switch alone. p stays on the tag that failed, and the test after
          // the switch ends the loop.
          failed = 'A';
          break;
        }
        const uint8_t* cursor = d + p + 1;
        EngineAddress a;
        (void)ReadEngineAddress(cursor, d + end, a);  // length checked above
        // The forced mark belongs to outgoing updates; one that arrives in a request is dropped.
        a.forced = false;
        if (addressCount < 2) {
          addresses[addressCount++] = a;
        } else {
          // A third or later address replaces the second corner, while the first stays.
          addresses[1] = a;
        }
        p += 7;
        break;
      }
      case kItemTagText: {
        if (uint64_t(p) + 3 > end) {
          failed = 'E';
          break;
        }
        const uint32_t n = sv4::Read14(d + p + 1);
        if (uint64_t(p) + 3 + n > end) {
          failed = 'D';
          break;
        }
        value.text = String(reinterpret_cast<const char*>(d + p + 3), n);
        value.hasText = true;
        p += 3 + n;
        break;
      }
      case kItemTagNumber: {
        if (uint64_t(p) + 3 > end) {
          failed = 'C';
          break;
        }
        const uint32_t n = sv4::Read14(d + p + 1);
        if (uint64_t(p) + 3 + n > end) {
          failed = 'B';
          break;
        }
        value.number = uint32_t(SevenBitBytesToValue64(d + p + 3, n));
        value.hasText = false;
        // A number replaces an earlier text completely, because hasText decides which of the two a
        // setter uses.
        value.text = String();
        p += 3 + n;
        break;
      }
      case kItemTagInt64: {
        if (uint64_t(p) + 3 > end) {
          failed = 'G';
          break;
        }
        const uint32_t n = d[p + 1];
        if (uint64_t(p) + 3 + n > end) {
          failed = 'F';
          break;
        }
        // The payload is stepped over, and the item goes on with a default value instead of the
        // one left by an earlier field.
        value = EngineValue();
        p += 3 + n;
        break;
      }
      case kItemTagMessage: {
        if (uint64_t(p) + 8 > end) {
          failed = 'I';
          break;
        }
        // The length sits behind two bytes that are not read here and takes five bytes itself, so
        // the payload starts 8 bytes after the tag.
        const uint64_t c = sv4::Read32(d + p + 3);
        if (uint64_t(p) + 8 + c > end) {
          failed = 'H';
          break;
        }
        value = EngineValue();
        p += 8 + uint32_t(c);
        break;
      }
      case kItemTagStampedEnd: {
        if (uint64_t(p) + 6 > end) {
          failed = 'J';
          break;
        }
        const uint32_t stamp = sv4::Read32(d + p + 1);
        // Shifting microseconds right by 6 gives units of 64 µs. Kept to 16 bits, the count wraps
        // about every 4.19 seconds.
        const uint16_t local = uint16_t(uint32_t(CurrentWallTimeMicros(kTimeZoneUtc)) >> 6);
        (void)ClockSkewDetector::ForSource(uint8_t(stamp >> 24)).Check(stamp, local, nullptr, kSkewThresholdMs);
        p += 6;
        endOfItem = true;
        break;
      }
      case kItemTagEnd:
        p += 1;
        endOfItem = true;
        break;
      default:
        // The length of an unknown field cannot be known, so there is no place to resume. The
        // closing call is still made so that results gathered so far go out.
        LogMessage("&eParseCP:  Error, Unknown tag %d (bufptr=%d/%d)", tag, int32_t(p), int32_t(end));
        if (called) (this->*callback)(nullptr, value, &results, flags);
        return items;
    }
    if (failed != 0) break;
    if (endOfItem) {
      ++items;
      if (addressCount > 0) InvokeForItem(addresses, addressCount, value, callback, &results, flags, &called);
      // Clearing the count keeps one item's addresses out of the next.
      addressCount = 0;
    }
  }
  if (failed != 0) {
    LogMessage("&eParseCPSysex:  Error, Unexpected end of sysex code=%d tag=%c (%d/%d)", code, failed, int32_t(p),
               int32_t(end));
  }
  // A complete walk ends exactly on the checksum. After a cut field p is still short of it, so
  // this line is logged as well.
  if (p != end) {
    LogMessage("&eParseCPSysex:  Error, Unexpected end of sysex code=%d tag=%c (%d/%d)", code, 'K', int32_t(p),
               int32_t(end));
  }
  if (called) (this->*callback)(nullptr, value, &results, flags);
  return items;
}

// ---- reading and setting ----

bool SV4Subsystem::ReadValue(const EngineAddress& address, bool raw, EngineValue* value) {
  IEngineValueAccess* access = GetEngineValueAccess();
  if (access == nullptr) {
    LogOnce(sv4::kOnceNoValueAccess, "&eSV4: no engine values to read or set");
    return false;
  }
  *value = EngineValue();
  // A raw read is chosen by the argument or by a raised rawReads_, which also covers reads made
  // while the counter is up.
  return access->GetEngineValue(address, raw || rawReads_ > 0, value);
}

void SV4Subsystem::SetValue(const EngineAddress& address, const EngineValue& value, uint8_t flags) {
  IEngineValueAccess* access = GetEngineValueAccess();
  if (access == nullptr) return LogOnce(sv4::kOnceNoValueAccess, "&eSV4: no engine values to read or set");
  uint32_t number = value.number;
  if (value.hasText) {
    access->SetEngineValue(address, 0, value.text.Cstr(), -1, -1, -1);
    EngineValue back;
    // Subscriptions compare numbers, so after setting a text the number the engine now holds is
    // read back for the entry.
    number = access->GetEngineValue(address, false, &back) ? back.number : 0;
  } else {
    access->SetEngineValue(address, number, nullptr, -1, -1, -1);
  }
  // Recording the number makes the next UpdateSubscription find no change, so the subscriber is
  // not told of a value just set through this call. With the flag the old lastValue stays, and the
  // change is reported.
  if ((flags & kItemFlagKeepSubscriberValue) != 0) return;
  if (SubscriptionEntry* entry = subscriptions_.GetValuePointer(PackEngineKey(address))) entry->lastValue = number;
}

void SV4Subsystem::SetControlPoint(const EngineAddress& address, uint32_t number, const char* text, int32_t fade,
                                   int32_t owner) {
  IEngineValueAccess* access = GetEngineValueAccess();
  if (access == nullptr) return LogOnce(sv4::kOnceNoValueAccess, "&eSV4: no engine values to read or set");
  // Subscription entries are not touched here, so a changed number goes to subscribers on a later
  // tick.
  access->SetEngineValue(address, number, text, 0, fade, owner);
}

void SV4Subsystem::SetValuesItem(const EngineAddress* address, const EngineValue& value, MIDISysEx*, uint8_t flags) {
  if (address != nullptr) SetValue(*address, value, flags);
}

void SV4Subsystem::SetValuesRampedItem(const EngineAddress* address, const EngineValue& value, MIDISysEx*, uint8_t) {
  if (address == nullptr) return;
  IEngineValueAccess* access = GetEngineValueAccess();
  if (access == nullptr) return LogOnce(sv4::kOnceNoValueAccess, "&eSV4: no engine values to read or set");
  // pendingWait_ and pendingFade_ must hold this message's times before its items are parsed,
  // since an item carries no times of its own. lastValue is left alone, so subscribers hear of the
  // change.
  access->SetEngineValue(*address, value.number, value.hasText ? value.text.Cstr() : nullptr, pendingWait_,
                         pendingFade_, -1);
}

// Reads the present number, applies the step and stores the result through SetValuesItem, so flags
// and subscription entries are treated as in a plain set. If the read fails, nothing is written.
void SV4Subsystem::AdjustItem(const EngineAddress* address, const EngineValue& value, MIDISysEx* results,
                              uint8_t flags, bool increment) {
  if (address == nullptr) return;
  EngineValue current;
  if (!ReadValue(*address, false, &current)) return;
  EngineValue next;
  if (increment) {
    next.number = current.number + value.number;
  } else {
    // Decrements stop at 0: 5 taken from 3 gives 0 where unsigned arithmetic would wrap to a huge
    // number.
    next.number = value.number >= current.number ? 0 : current.number - value.number;
  }
  SetValuesItem(address, next, results, flags);
}

void SV4Subsystem::IncrementValuesItem(const EngineAddress* address, const EngineValue& value, MIDISysEx* results,
                                       uint8_t flags) {
  AdjustItem(address, value, results, flags, true);
}

void SV4Subsystem::DecrementValuesItem(const EngineAddress* address, const EngineValue& value, MIDISysEx* results,
                                       uint8_t flags) {
  AdjustItem(address, value, results, flags, false);
}

// ---- subscriptions ----

void SV4Subsystem::SubscribeItem(const EngineAddress* address, const EngineValue&, MIDISysEx* results, uint8_t) {
  if (address == nullptr) {
    // The closing call sends the first values gathered for this request without waiting for a
    // tick.
    SendSubscriptionBuffer(results);
    getsFirst_ = false;
    return;
  }
  if (address->kind == 5) return;  // not a value: nothing to report
  const uint32_t key = PackEngineKey(*address);
  // Key 0, the address with every field zero, is not accepted as a subscription; UnsubscribeItem
  // ignores it too.
  if (key == 0) return;
  SubscriptionEntry fresh;
  // A forced entry passes both the interval test and the equality test in UpdateSubscription, so
  // the present value is reported at once. Subscribing again replaces the entry and so reports the
  // value again.
  fresh.forced = 1;
  if (subscriptions_.PutValue(key, fresh) != 0) return;  // the table logged its out-of-memory
  UpdateSubscription(subscriptions_.GetValuePointer(key), key, results, Now());
}

void SV4Subsystem::UnsubscribeItem(const EngineAddress* address, const EngineValue&, MIDISysEx*, uint8_t) {
  if (address == nullptr) return;
  const uint32_t key = PackEngineKey(*address);
  if (key != 0) (void)subscriptions_.RemoveEntry(key);  // absent keys are fine
}

// Reads one subscribed value and adds it to the buffer if it changed or the entry is forced.
// Returns true when nothing remains to be done for the entry, and false when it was too soon to
// look or a value was just added. Tick takes false to mean that the subscriptions have not
// settled.
bool SV4Subsystem::UpdateSubscription(SubscriptionEntry* entry, uint32_t key, MIDISysEx* buffer, uint32_t now) {
  if (entry == nullptr) return true;
  // The unsigned difference stays right when the tick counter wraps. Returning false here has the
  // entry looked at again on a later tick.
  if (entry->forced == 0 && now - entry->lastSendTime <= kMinUpdateIntervalTicks) return false;
  EngineValue value;
  if (!ReadValue(UnpackEngineKey(key), false, &value)) {
    value = EngineValue();
    // An unreadable value is reported as a fixed number. As that is stored in lastValue, a lasting
    // failure is sent once, not on every tick.
    value.number = kFailedReadValue;
  }
  if (entry->forced == 0 && value.number == entry->lastValue) return true;
  entry->lastValue = value.number;
  entry->lastSendTime = now;
  AddSubscriptionResult(buffer, key, *entry, value);
  // Cleared after the result is added, because AddSubscriptionResult copies the mark into the
  // outgoing address.
  entry->forced = 0;
  return false;
}

void SV4Subsystem::SendSubscriptionBuffer(MIDISysEx* buffer) {
  if (buffer->Length() == 0) return;
  FinishMessage(buffer);
  PortSend(sv4::kPortFrameLink, *buffer);
  // The length is taken after FinishMessage, so the trailer is charged too. While
  // subscribeNesting_ is raised, nothing is charged here.
  if (subscribeNesting_ == 0) Charge(buffer->Length());
  buffer->Clear();
  // Having sent updates, the subscriptions give the first turn of the next tick to queued gets;
  // SendGetResults sets the opposite.
  getsFirst_ = false;
}

void SV4Subsystem::AddSubscriptionResult(MIDISysEx* buffer, uint32_t key, const SubscriptionEntry& entry,
                                         const EngineValue& value) {
  const uint32_t size = GetEncodedValueSize(value);
  // The 9 stands for 7 address bytes and the 2 bytes of the trailer. If the result does not fit,
  // the full message goes out first and a new one is started.
  if (buffer->Length() + size + 9 > kSV4MessageBytes) SendSubscriptionBuffer(buffer);
  if (buffer->Length() == 0) StartMessage(buffer, sv4::kAnswerDevice, kSv4CmdUpdates);
  // Tested again with a new header in place: a value that does not fit even now can never be sent,
  // so it is logged and dropped.
  if (buffer->Length() + size + 9 > kSV4MessageBytes) {
    LogMessage("&eAddSubscriptionResult:  Couldn't add result, value %d,%d was too large for sysex (%d)!\n",
               int32_t(buffer->Length()), int32_t(size), int32_t(kSV4MessageBytes));
    return;
  }
  AppendItemAddress(buffer, UnpackEngineKey(key), entry.forced != 0);
  AppendResultValue(buffer, value);
}

// ---- gets ----

void SV4Subsystem::ProcessQueuedGets(uint32_t servedRegardless) {
  uint32_t served = 0;
  while (pendingGets_.HasItems() && (served < servedRegardless || LinkAcceptsMore())) {
    ByteBufferRef request;
    (void)pendingGets_.RemoveHeadItem(request);
    ++served;
    if (!request) continue;
    MIDISysEx message;
    for (uint32_t i = 0; i < request->GetNumBytes(); ++i) {
      if (!message.AppendUncounted(request->GetBuffer()[i])) break;
    }
    // The request id is 14 bits, low digit first: bytes 5 and 1 give 5 + 128 = 133. Every result
    // message of this request repeats it.
    getRequestId_ = uint32_t(message.At(7) & 0x7F) | uint32_t(message.At(8) & 0x7F) << 7;
    // Starting with a new run keeps values of an earlier request out of this answer.
    run_ = GetRun();
    const int32_t items = ParseCPSysex(9, message, &SV4Subsystem::GetValuesItem, message.At(6));
    if (items == 0) {
      MIDISysEx empty;
      // With no item there was no callback to answer, so a message holding the header and the id
      // alone is sent and the requester is not left waiting.
      AddResultForGet(&empty, -1, nullptr, nullptr, nullptr);
      SendGetResults(&empty);
    }
  }
}

void SV4Subsystem::GetValuesItem(const EngineAddress* address, const EngineValue&, MIDISysEx* results, uint8_t flags) {
  if (address == nullptr) {
    // The open run has to be written before sending, or the last values of the request would be
    // missing.
    FlushGetRun(results);
    SendGetResults(results);
    return;
  }
  const bool raw = (flags & kItemFlagRawRead) != 0;
  if (raw) ++rawReads_;
  EngineValue value;
  const bool read = ReadValue(*address, raw, &value);
  if (raw) --rawReads_;
  // An unreadable address is left out of the answer. Within a range its gap also ends the run, as
  // the next address is then two steps from the run's end.
  if (!read) return;
  if (value.hasText) {
    // Runs hold numbers only. Writing the open one first keeps the results in the order of the
    // request.
    FlushGetRun(results);
    AddResultForGet(results, address->kind, address, nullptr, &value);
    return;
  }
  AddGetRunItem(results, *address, value.number);
}

// Joins neighbouring addresses with equal numbers into one result. The second address fixes the
// direction and later ones must keep to it. Value 7 at index2 3, 4 and 5 becomes first 3, end 5,
// direction 3, sent as two addresses and one value. Any other address or number writes the open
// run and starts a new one.
void SV4Subsystem::AddGetRunItem(MIDISysEx* buffer, const EngineAddress& address, uint32_t value) {
  if (run_.kind >= 0 && value == run_.value && address.kind == run_.kind &&
      address.parameter == run_.first.parameter) {
    if (run_.direction != 0) {
      if (RunStepsTo(run_.end, run_.direction, address)) {
        run_.end = address;
        return;
      }
    } else {
      for (int32_t direction = 1; direction <= 4; ++direction) {
        if (RunStepsTo(run_.first, direction, address)) {
          run_.direction = direction;
          run_.end = address;
          return;
        }
      }
    }
  }
  FlushGetRun(buffer);
  run_.kind = address.kind;
  run_.first = address;
  run_.direction = 0;
  run_.end = address;
  run_.value = value;
}

void SV4Subsystem::FlushGetRun(MIDISysEx* buffer) {
  if (run_.kind < 0) return;
  EngineValue value;
  value.number = run_.value;
  // A run that never found a direction holds one address, so no end address is written for it.
  AddResultForGet(buffer, run_.kind, &run_.first, run_.direction != 0 ? &run_.end : nullptr, &value);
  // A negative kind marks that no run is open, which makes a second flush harmless.
  run_.kind = -1;
}

void SV4Subsystem::SendGetResults(MIDISysEx* buffer) {
  if (buffer->Length() == 0) return;
  FinishMessage(buffer);
  PortSend(sv4::kPortFrameLink, *buffer);
  if (subscribeNesting_ == 0) Charge(buffer->Length());
  buffer->Clear();
  getsFirst_ = true;
}

void SV4Subsystem::AddResultForGet(MIDISysEx* buffer, int32_t kind, const EngineAddress* address,
                                   const EngineAddress* end, const EngineValue* value) {
  auto ensureHeader = [&] {
    // Writing the header only into an empty buffer lets it be asked for before every result. An
    // answer split over several messages has the id in each.
    if (buffer->Length() != 0) return;
    StartMessage(buffer, sv4::kAnswerDevice, kSv4CmdGetResults);
    const uint8_t id[2] = {uint8_t(getRequestId_ & 0x7F), uint8_t((getRequestId_ >> 7) & 0x7F)};
    buffer->AppendBytes(id, 2);
  };
  if (kind < 0 || address == nullptr || value == nullptr) return ensureHeader();
  const uint32_t size = GetEncodedValueSize(*value) + (end != nullptr ? 14 : 7);
  // The 2 is the trailer. Sending empties the buffer, so the header has to be ensured again
  // afterwards and the fit tested once more.
  if (buffer->Length() + size + 2 > kSV4MessageBytes) SendGetResults(buffer);
  ensureHeader();
  if (buffer->Length() + size + 2 > kSV4MessageBytes) {
    LogMessage("&eAddResultForGet:  Couldn't add result, value %d,%d was too large for sysex (%d)!\n",
               int32_t(buffer->Length()), int32_t(size), int32_t(kSV4MessageBytes));
    return;
  }
  AppendItemAddress(buffer, *address, false);
  if (end != nullptr) AppendItemAddress(buffer, *end, false);
  AppendResultValue(buffer, *value);
}

// ---- the tick ----

void SV4Subsystem::Tick() {
  // Taken once, because sends during the tick change getsFirst_. Reading the member again below
  // could serve the gets twice or not at all. Despite its name, true puts the subscriptions first
  // and the gets after them.
  const bool getsFirst = getsFirst_;
  if (!getsFirst) ProcessQueuedGets(1);
  subscriptionsSettled_ = true;
  if (subscriptions_.HasItems()) {
    const uint32_t now = Now();
    const uint32_t total = subscriptions_.GetNumItems();
    MIDISysEx buffer;
    uint32_t examined = 0;
    // At most one round over the table per tick, cut short when the link is full.
    for (; examined < total && LinkAcceptsMore(); ++examined) {
      // The cursor is kept between ticks, so a round that was cut short goes on where it stopped
      // and late entries get their turn.
      if (!cursor_.HasMoreEntries()) cursor_ = HashtableIterator<uint32_t, SubscriptionEntry>(subscriptions_);
      const uint32_t* key = nullptr;
      SubscriptionEntry* entry = nullptr;
      if (cursor_.GetNextKeyAndValue(key, entry) != 0) break;
      if (!UpdateSubscription(entry, *key, &buffer, now)) subscriptionsSettled_ = false;
    }
    // Entries not looked at may hold changes, so the subscriptions do not count as settled.
    if (examined < total) subscriptionsSettled_ = false;
    SendSubscriptionBuffer(&buffer);
  }
  if (getsFirst) ProcessQueuedGets(1);
  // Downloads take what room is left after gets and subscriptions, one piece at a time.
  while (LinkAcceptsMore() && downloads_.HasItems()) {
    if (!SendNextDownloadPiece()) break;
  }
}

}  // namespace msgkit::engine
