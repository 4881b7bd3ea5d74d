// SubcueDataSender.cpp — subcue data as cue-engine sysexes, and the frame engine
// simulator's precomputed fields.
#include "cued/SubcueDataSender.h"

#include "controlpoints/ComponentCodes.h"
#include "cued/FrameProjectCommands.h"
#include "cued/Zeb9CueProjectSession.h"
#include "cued/frameutil/FrameRoutines.h"
#include "db/OrvSubcueHeader.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "support/FrameParameterConversion.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

namespace msgkit {

namespace {

constexpr uint8_t kExternalsHeaderCommand = 4;
constexpr uint8_t kExternalsEntryCommand = 70;
constexpr uint8_t kSubcueRemovedCommand = 100;
constexpr uint8_t kSyncMapCommand = 101;
constexpr uint8_t kMixerHeaderCommand = 104;
constexpr uint8_t kMixerEntriesCommand = 105;


// Numeric address components are replaced by these before the frame look-up, so the
// frame dimensions tell which component they index.
constexpr int16_t kFirstPlaceholder = 32001;
constexpr uint32_t kRangeFlag = 0x2000;
constexpr uint8_t kAmbraVGroupFirst = 23;  // the sixth component's value 0; 24 for 1
constexpr int16_t kAllDecks = 511;
constexpr int32_t kMessageValueLevel = 9;
// "__wf" is rebuilt for every project loaded in a format up to this one.
constexpr uint32_t kWaitFadeKeptAboveFormat = 6;
// Stored data nodes are kept deflated at this level.
constexpr int32_t kStoredNodeLevel = 6;

constexpr uint8_t kValueKindInt32 = 0;
constexpr uint8_t kValueKindString = 1;
constexpr uint8_t kValueKindInt64 = 2;
constexpr uint8_t kValueKindMessage = 3;

// Externals entries: fixed bytes the cue engine expects around the target and port.
constexpr uint8_t kExternalsHeaderTag = 0x12;
constexpr uint8_t kExternalsFrameTag = 0x14;
constexpr uint8_t kExternalsPortTag = 0x3C;
constexpr uint8_t kExternalsEndTag = 0x55;

// Opened once the store of an upgraded subcue is under way: the change notice it
// raises must not send the subcue again (the caller sends the upgraded data).
struct StoreGuard {
  const void* session;
  int32_t subcueId;
  const StoreGuard* outer;
};
thread_local const StoreGuard* tActiveStores = nullptr;

bool IsBeingStored(const void* session, int32_t subcueId) {
  for (const StoreGuard* g = tActiveStores; g != nullptr; g = g->outer) {
    if (g->session == session && g->subcueId == subcueId) return true;
  }
  return false;
}

int32_t AppendCounted(SysexWriter& writer, uint64_t value) {
  return FrameProjectCommands::AppendCountedValue(writer, value);
}

// An address pattern's components: names kept, each index component a placeholder.
using Pattern = int16_t[ControlPointAddress::kNumComponents];

// Which address component each placeholder stands for.
struct Placeholders {
  uint8_t positions[ControlPointAddress::kNumComponents] = {};
  uint32_t count = 0;
};

// One of the two frame dimensions of an address pattern's parameter: the entry
// component whose index list it carries, or a fixed value.
struct Dimension {
  int32_t position = -1;  // -1: fixed
  int16_t value = 0;      // the frame's own value when fixed
};

Dimension DimensionOf(int16_t dimension, const Placeholders& placeholders) {
  Dimension out;
  out.value = dimension;
  if (dimension < kFirstPlaceholder) return out;
  const uint32_t k = static_cast<uint32_t>(dimension - kFirstPlaceholder);
  if (k < placeholders.count) out.position = placeholders.positions[k];
  return out;
}

int32_t AppendDimension(SysexWriter& writer, const Dimension& dimension, const Queue<IndexRangeSet>& components) {
  if (dimension.position >= 0) {
    if (static_cast<uint32_t>(dimension.position) < components.GetNumItems()) {
      return SubcueDataSender::AppendIndexList(writer, components[static_cast<uint32_t>(dimension.position)]);
    }
    return writer.AppendValue(1, 2) == 0 && writer.AppendValue(0, 2) == 0 ? 0 : -1;  // no such component
  }
  if (dimension.value < 0) return writer.AppendValue(0, 2);
  return writer.AppendValue(1, 2) == 0 && writer.AppendValue(static_cast<uint32_t>(dimension.value), 2) == 0 ? 0 : -1;
}

int32_t ValueKind(const ControlPointValue& value) {
  switch (value.GetType()) {
    case kValueTypeInt32: return kValueKindInt32;
    case kValueTypeString: return kValueKindString;
    case kValueTypeInt64: return kValueKindInt64;
    case kValueTypeMessage: return kValueKindMessage;
    default: return -1;
  }
}

// Entries of up to this many bytes with a number for their value are written straight
// into the encoder's block; an entry of many ranges, a text or a message goes through
// the writer's appends.
constexpr uint32_t kStackEntryBytes = 256;
// The fixed part's worst case: four header bytes, two dimensions without their ranges
// (4 each), wait and fade (6 each) and a 64-bit value (11); each range adds 4.
constexpr uint32_t kEntryFixedBytesBound = 4 + 4 + 4 + 6 + 6 + 11;
// Entries are gathered in a block of this size and copied to the result when it fills.
constexpr uint32_t kEntryBlockBytes = 4096;

// Encoding state of one mixer-settings subcue's entries.
struct EncodedEntries {
  explicit EncodedEntries(EncodedMixerEntries& into) : result(into) {}

  // Moves the block's bytes to the result; -1 when the result cannot grow.
  [[nodiscard]] int32_t Flush() {
    if (blockUsed == 0) return 0;
    if (result.bytes.AppendBytes(block, blockUsed) != 0) return -1;
    flushed += blockUsed;
    blockUsed = 0;
    return 0;
  }

  EncodedMixerEntries& result;
  int32_t status = 0;
  uint32_t flushed = 0;  // bytes in the result
  // The last address pattern looked up and what follows from it: runs of entries mostly
  // share one.
  bool hasLookup = false;
  Pattern lookupPattern = {};
  FrameParameterMatch lookup;
  int32_t lookupResult = -1;
  bool ambraVGroup = false;  // the frame keeps the two VGroup slots of an Ambra channel apart
  Dimension dimensions[2];
  // The entry's value as the frame takes it: an int32 in frameInt when frameIsInt32
  // (most rows), else in frameValue.
  bool frameIsInt32 = false;
  int32_t frameInt = 0;
  ControlPointValue frameValue;
  Queue<IndexRangeSet> unwrapped;  // an entry's component sets when its ring wraps
  uint32_t blockUsed = 0;
  uint8_t block[kEntryBlockBytes];
};

uint8_t* PutTwoGroups(uint8_t* p, uint32_t value) {
  p[0] = uint8_t(value & 0x7F);
  p[1] = uint8_t((value >> 7) & 0x7F);
  return p + 2;
}

uint8_t* PutCounted(uint8_t* p, uint64_t value) {
  uint8_t* count = p++;
  for (uint64_t rest = value; rest != 0; rest >>= 7) *p++ = uint8_t(rest & 0x7F);
  *count = uint8_t(p - count - 1);
  return p;
}

// The items of a queue as one array, or null when its ring wraps (or it is empty).
template <class T>
const T* ContiguousItems(const Queue<T>& queue) {
  const uint32_t count = queue.GetNumItems();
  const T* head = queue.HeadPointer();
  return head != nullptr && &queue[count - 1] == head + (count - 1) ? head : nullptr;
}

// PutIndexList for a set of any number of ranges.
[[gnu::noinline]] uint8_t* PutRangeList(uint8_t* p, const Queue<IndexRange>& ranges) {
  uint8_t* countAt = p;
  p += 2;
  uint32_t values = 0;
  for (uint32_t i = 0; i < ranges.GetNumItems(); ++i) {
    const uint32_t first = static_cast<uint16_t>(ranges[i].GetFirst());
    const uint32_t last = static_cast<uint16_t>(ranges[i].GetLast());
    if (first == last) {
      p = PutTwoGroups(p, first);
      ++values;
    } else {
      p = PutTwoGroups(PutTwoGroups(p, first | kRangeFlag), last);
      values += 2;
    }
  }
  (void)PutTwoGroups(countAt, values);
  return p;
}

// The same bytes as SubcueDataSender::AppendIndexList. Inlined for the common case, one
// index or one range, which is read before any byte is written.
[[gnu::always_inline]] inline uint8_t* PutIndexList(uint8_t* p, const IndexRangeSet& set) {
  const Queue<IndexRange>& ranges = set.GetRanges();
  if (ranges.GetNumItems() != 1) return PutRangeList(p, ranges);
  const IndexRange range = *ranges.HeadPointer();
  const uint32_t first = static_cast<uint16_t>(range.GetFirst());
  const uint32_t last = static_cast<uint16_t>(range.GetLast());
  if (first == last) return PutTwoGroups(PutTwoGroups(p, 1), first);
  return PutTwoGroups(PutTwoGroups(PutTwoGroups(p, 2), first | kRangeFlag), last);
}

// A dimension resolved for one entry: the component set it sends, or null for a fixed
// value or a component the entry lacks.
const IndexRangeSet* SetOf(const Dimension& dimension, const IndexRangeSet* sets, uint32_t numSets) {
  return dimension.position >= 0 && static_cast<uint32_t>(dimension.position) < numSets ? &sets[dimension.position]
                                                                                       : nullptr;
}

// The same bytes as AppendDimension.
[[gnu::always_inline]] inline uint8_t* PutDimension(uint8_t* p, const Dimension& dimension, const IndexRangeSet* set) {
  if (set != nullptr) return PutIndexList(p, *set);
  if (dimension.position >= 0) return PutTwoGroups(PutTwoGroups(p, 1), 0);  // no such component
  if (dimension.value < 0) return PutTwoGroups(p, 0);
  return PutTwoGroups(PutTwoGroups(p, 1), static_cast<uint32_t>(dimension.value));
}

// `sets` holds the entry's `numSets` component sets in order. Inlined: it runs once for
// nearly every entry.
[[gnu::always_inline]] inline void EncodeWithParameter(EncodedEntries& out, const MixerParameterAddressesEntry& entry,
                                                       const IndexRangeSet* sets, uint32_t numSets, uint8_t parameter) {
  const IndexRangeSet* const set2 = SetOf(out.dimensions[0], sets, numSets);
  const IndexRangeSet* const set3 = SetOf(out.dimensions[1], sets, numSets);
  const uint32_t ranges2 = set2 != nullptr ? set2->GetNumRanges() : 0;
  const uint32_t ranges3 = set3 != nullptr ? set3->GetNumRanges() : 0;
  const uint8_t layout = static_cast<uint8_t>((ranges2 >= 2 ? 1 : 0) + (ranges3 >= 2 ? 2 : 0));
  const MixerParameterTarget& target = entry.GetTarget();
  const bool isInt32 = out.frameIsInt32;
  const ControlPointValue& frameValue = out.frameValue;
  const uint8_t type = isInt32 ? kValueTypeInt32 : frameValue.GetType();
  const uint8_t group = static_cast<uint8_t>(out.lookup.frame[0]);
  const uint64_t bound = kEntryFixedBytesBound + 4 * (uint64_t(ranges2) + ranges3);
  if ((type == kValueTypeInt32 || type == kValueTypeInt64) && bound <= kStackEntryBytes) {
    if (out.blockUsed + bound > kEntryBlockBytes && out.Flush() != 0) {
      out.status = -1;
      return;
    }
    const uint64_t value = isInt32                     ? static_cast<uint32_t>(out.frameInt)
                           : type == kValueTypeInt32 ? static_cast<uint32_t>(frameValue.GetInt32())
                                                     : static_cast<uint64_t>(frameValue.GetInt64());
    const uint32_t wait = target.wait;
    const uint32_t fade = target.fade;
    const Dimension dimension2 = out.dimensions[0];
    const Dimension dimension3 = out.dimensions[1];
    uint8_t* const start = out.block + out.blockUsed;
    uint8_t* p = start;
    p[0] = static_cast<uint8_t>(type == kValueTypeInt32 ? kValueKindInt32 : kValueKindInt64);
    p[1] = layout;
    p[2] = static_cast<uint8_t>(group & 0x7F);
    p[3] = static_cast<uint8_t>(parameter & 0x7F);
    p = PutDimension(p + 4, dimension2, set2);
    p = PutDimension(p, dimension3, set3);
    p = PutCounted(PutCounted(PutCounted(p, wait), fade), value);
    const uint32_t used = out.blockUsed + static_cast<uint32_t>(p - start);
    out.blockUsed = used;
    out.result.ends.push_back(out.flushed + used);
  } else {
    SysexWriter& w = out.result.bytes;
    if (isInt32) out.frameValue.SetInt32(out.frameInt);
    if (out.Flush() != 0 || w.AppendByte(static_cast<uint8_t>(ValueKind(frameValue))) != 0 ||
        w.AppendByte(layout) != 0 || w.AppendByte(group) != 0 || w.AppendByte(parameter) != 0 ||
        AppendDimension(w, out.dimensions[0], entry.GetAddresses().GetComponents()) != 0 ||
        AppendDimension(w, out.dimensions[1], entry.GetAddresses().GetComponents()) != 0 ||
        SubcueDataSender::PutValueTargetIntoSysex(target.wait, frameValue, w, target.fade) != 0) {
      out.status = -1;
      return;
    }
    out.flushed = w.GetLength();
    out.result.ends.push_back(out.flushed);
  }
  ++out.result.counts[layout];
}

// Runs of entries mostly share a pattern: compared as two words, not component by component.
bool SamePattern(const Pattern& a, const Pattern& b) {
  static_assert(sizeof(Pattern) == 2 * sizeof(uint64_t));
  uint64_t wa[2];
  uint64_t wb[2];
  std::memcpy(wa, a, sizeof(wa));
  std::memcpy(wb, b, sizeof(wb));
  return ((wa[0] ^ wb[0]) | (wa[1] ^ wb[1])) == 0;
}

// Looks the frame parameter of an address pattern (names kept, each index component a
// placeholder) up, with what every entry of that pattern shares.
void LookUpPattern(EncodedEntries& out, const Pattern& pattern) {
  ControlPointAddress address;
  Placeholders positions;
  for (uint32_t i = 0; i < ControlPointAddress::kNumComponents; ++i) {
    address[i] = pattern[i];
    if (pattern[i] >= kFirstPlaceholder) positions.positions[positions.count++] = static_cast<uint8_t>(i);
  }
  out.lookupResult = FindFrameParameter(address, out.lookup);
  std::memcpy(out.lookupPattern, pattern, sizeof(Pattern));
  out.hasLookup = true;
  out.ambraVGroup =
      address[0] == component::kAmbra && address[1] == component::kChannel && address[2] == component::kVGroup;
  out.dimensions[0] = DimensionOf(out.lookup.frame[2], positions);
  out.dimensions[1] = DimensionOf(out.lookup.frame[3], positions);
}

void EncodeEntry(EncodedEntries& out, const MixerParameterAddressesEntry& entry) {
  const MixerParameterTarget& target = entry.GetTarget();
  // The changed mark is not stored: an entry built in memory holds a value without it.
  if (!target.enabled || (!target.hasValue && target.value.GetType() == kValueTypeUnset)) return;
  const Queue<IndexRangeSet>& components = entry.GetAddresses().GetComponents();
  const uint32_t numSets = components.GetNumItems();
  const IndexRangeSet* sets = ContiguousItems(components);
  if (sets == nullptr && numSets != 0) {
    // A ring that wraps (items removed at the head, then appended): copied into a
    // fresh array, whose items lie in order from its start.
    out.unwrapped.RemoveAllItems(true);
    for (uint32_t i = 0; i < numSets; ++i) {
      if (out.unwrapped.AppendItem(components[i]) != 0) {
        out.status = -1;  // out of memory, logged
        return;
      }
    }
    sets = ContiguousItems(out.unwrapped);
    if (sets == nullptr) {
      out.status = -1;
      return;
    }
  }
  // The address pattern: each component's leading index (0 for an empty set) replaced by
  // a placeholder, numbered in order, while names (negative) stay. A "none" set leads
  // with an index like any other, so it too becomes a placeholder, and so do the
  // components after the last set, which lead with 0.
  Pattern pattern;
  int16_t placeholder = kFirstPlaceholder;
  const uint32_t given = numSets < ControlPointAddress::kNumComponents ? numSets : ControlPointAddress::kNumComponents;
  uint32_t i = 0;
  for (; i < given; ++i) {
    const int16_t leading = sets[i].GetRanges().Head().GetFirst();  // an empty set's head is 0-0
    pattern[i] = leading < 0 ? leading : placeholder++;
  }
  for (; i < ControlPointAddress::kNumComponents; ++i) pattern[i] = placeholder++;
  if (!out.hasLookup || !SamePattern(pattern, out.lookupPattern)) LookUpPattern(out, pattern);
  if (out.lookupResult < 0) return;
  const int32_t asInt32 = EncodeFrameParameterInt32(out.lookup, target.value, out.frameInt);
  if (asInt32 < 0) return;
  out.frameIsInt32 = asInt32 > 0;
  if (!out.frameIsInt32 && (EncodeFrameParameterValue(out.lookup, target.value, out.frameValue) != 0 ||
                            ValueKind(out.frameValue) < 0)) {
    return;
  }
  if (!out.ambraVGroup) {
    EncodeWithParameter(out, entry, sets, numSets, static_cast<uint8_t>(out.lookup.frame[1]));
    return;
  }
  if (numSets <= 5) return;
  for (const int16_t slot : {int16_t(0), int16_t(1)}) {
    if (!sets[5].ContainsIndex(slot)) continue;
    EncodeWithParameter(out, entry, sets, numSets, static_cast<uint8_t>(kAmbraVGroupFirst + slot));
  }
}

int32_t BeginEntriesSysex(SysexWriter& writer, const TargetDSPSet& targets, int32_t subcueId) {
  writer.Reset();
  if (writer.BeginTargetedMessage(targets, kFrameCueEngineClass, kMixerEntriesCommand) != 0) return -1;
  return writer.AppendValue(static_cast<uint32_t>(subcueId), 2);
}

int32_t ClampedPlusOne(int32_t value) { return value < 0 ? 0 : value + 1; }

// trunc(v × scale + offset) as [:2].
int32_t AppendScaled(SysexWriter& writer, float value, double scale, double offset) {
  const double scaled = std::trunc(static_cast<double>(value) * scale + offset);
  const int64_t bits = std::isfinite(scaled) ? static_cast<int64_t>(scaled) : 0;
  return writer.AppendValue(static_cast<uint32_t>(bits), 2);
}

int32_t AppendFraction(SysexWriter& writer, float value) {
  const double scaled = std::trunc(static_cast<double>(value) * 127.0);
  return writer.AppendByte(static_cast<uint8_t>(std::isfinite(scaled) ? static_cast<int64_t>(scaled) : 0));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Encoders

int32_t SubcueDataSender::AppendIndexList(SysexWriter& writer, const IndexRangeSet& set) {
  uint32_t values = 0;
  const Queue<IndexRange>& ranges = set.GetRanges();
  for (uint32_t i = 0; i < ranges.GetNumItems(); ++i) values += ranges[i].GetFirst() == ranges[i].GetLast() ? 1 : 2;
  if (writer.AppendValue(values, 2) != 0) return -1;
  for (uint32_t i = 0; i < ranges.GetNumItems(); ++i) {
    const uint32_t first = static_cast<uint16_t>(ranges[i].GetFirst());
    const uint32_t last = static_cast<uint16_t>(ranges[i].GetLast());
    if (first == last) {
      if (writer.AppendValue(first, 2) != 0) return -1;
    } else if (writer.AppendValue(first | kRangeFlag, 2) != 0 || writer.AppendValue(last, 2) != 0) {
      return -1;
    }
  }
  return 0;
}

int32_t SubcueDataSender::AppendFrameTime(SysexWriter& writer, int32_t frames) {
  int32_t hours = 0;
  int32_t minutes = 0;
  int32_t seconds = 0;
  int32_t rest = 0;
  FrameCountToTimecode(frames, hours, minutes, seconds, rest);
  const uint8_t bytes[4] = {static_cast<uint8_t>(hours & 0x7F), static_cast<uint8_t>(minutes & 0x7F),
                            static_cast<uint8_t>(seconds & 0x7F), static_cast<uint8_t>(rest & 0x7F)};
  return writer.AppendBytes(bytes, sizeof(bytes));
}

int32_t SubcueDataSender::PutValueTargetIntoSysex(uint32_t waitMillis, const ControlPointValue& value,
                                                  SysexWriter& writer, uint32_t fadeMillis) {
  const uint8_t type = value.GetType();
  if (type == kValueTypeUnset) return 0;
  if (ValueKind(value) < 0) {
    (void)WriteLogLine(kLogError, "PutValueTargetIntoSysex:  Unsupported value type %lu!?\n",
                       static_cast<unsigned long>(type));
    return 0;
  }
  if (AppendCounted(writer, waitMillis) != 0 || AppendCounted(writer, fadeMillis) != 0) return -1;
  switch (type) {
    case kValueTypeInt32: return AppendCounted(writer, static_cast<uint32_t>(value.GetInt32()));
    case kValueTypeInt64: return AppendCounted(writer, static_cast<uint64_t>(value.GetInt64()));
    case kValueTypeString: {
      const char* text = value.GetString();
      uint8_t bytes[128];
      uint32_t length = 0;
      for (; length < 127 && text[length] != '\0'; ++length) bytes[1 + length] = text[length] & 0x7F;
      bytes[0] = static_cast<uint8_t>(length);
      return writer.AppendBytes(bytes, 1 + length);
    }
    default: {
      const MessageRef& message = value.GetMessage();
      const MessageRef packed = message ? CompressMessage(message, kMessageValueLevel, true) : MessageRef();
      return FrameProjectCommands::AppendFlattenedMessage(writer, packed.GetItem());
    }
  }
}

int32_t SubcueDataSender::SendRemoval(ISysexSender& sender, const TargetDSPSet& targets, int32_t subcueId) {
  SysexWriter writer;
  if (writer.BeginTargetedMessage(targets, kFrameCueEngineClass, kSubcueRemovedCommand) != 0) return -1;
  if (!writer.IsActive()) return 0;
  if (writer.AppendValue(static_cast<uint32_t>(subcueId), 2) != 0) return -1;
  return FinishAndSendSysex(sender, writer) == 0 ? 0 : -1;
}

int32_t SubcueDataSender::EncodeMixerEntries(const MixerParameterSubcueData& data, EncodedMixerEntries& out) {
  out.bytes.Reset();
  out.ends.clear();
  for (uint32_t& count : out.counts) count = 0;
  const MixerParameterEntryQueue& entries = data.GetEntries();
  out.ends.reserve(entries.GetNumItems());
  EncodedEntries encoded(out);  // about 4 KB
  // The list's ring walked as its one or two runs of handles: no slot arithmetic per entry.
  for (uint32_t run = 0; run < 2; ++run) {
    uint32_t length = 0;
    const MixerParameterAddressesEntryRef* refs = entries.GetSegment(run, &length);
    for (uint32_t i = 0; i < length && encoded.status == 0; ++i) {
      if (refs[i]) EncodeEntry(encoded, *refs[i]);
    }
  }
  if (encoded.status == 0 && encoded.Flush() != 0) return -1;
  return encoded.status;
}

int32_t SubcueDataSender::SendEncodedMixerSettings(ISysexSender& sender, const TargetDSPSet& targets, int32_t subcueId,
                                                   const EncodedMixerEntries& encoded) {
  if (targets.GetCount() == 0) return 0;
  SysexWriter header;
  if (header.BeginTargetedMessage(targets, kFrameCueEngineClass, kMixerHeaderCommand) != 0 ||
      header.AppendValue(static_cast<uint32_t>(subcueId), 2) != 0) {
    return -1;
  }
  for (const uint32_t count : encoded.counts) {
    if (header.AppendValue(count, 2) != 0) return -1;
  }
  if (FinishAndSendSysex(sender, header) != 0) return -1;

  // Each chunk takes entries while it holds at most kMaxSubcueEntrySysexBytes, the first
  // one always; its entries are copied in one piece.
  const std::vector<uint32_t>& ends = encoded.ends;
  SysexWriter chunk;
  size_t first = 0;
  while (first < ends.size()) {
    if (BeginEntriesSysex(chunk, targets, subcueId) != 0) return -1;
    const uint32_t base = chunk.GetLength();
    const uint32_t start = first == 0 ? 0 : ends[first - 1];
    size_t next = first + 1;
    while (next < ends.size() && base + (ends[next - 1] - start) <= kMaxSubcueEntrySysexBytes) ++next;
    if (chunk.AppendBytes(encoded.bytes.GetData() + start, ends[next - 1] - start) != 0 ||
        FinishAndSendSysex(sender, chunk) != 0) {
      return -1;
    }
    first = next;
  }
  return 0;
}

int32_t SubcueDataSender::SendMixerSettings(ISysexSender& sender, const TargetDSPSet& targets, int32_t subcueId,
                                            const MixerParameterSubcueData& data) {
  if (targets.GetCount() == 0) return 0;
  EncodedMixerEntries encoded;
  if (EncodeMixerEntries(data, encoded) != 0) return -1;
  return SendEncodedMixerSettings(sender, targets, subcueId, encoded);
}

int32_t SubcueDataSender::SendExternals(ISysexSender& sender, const TargetDSPSet& targets, int32_t subcueId,
                                        const SysexSubcueData& data) {
  if (targets.GetCount() == 0) return 0;
  const uint32_t id = static_cast<uint32_t>(subcueId);
  SysexWriter header;
  if (header.BeginTargetedMessage(targets, kFrameCueEngineClass, kExternalsHeaderCommand) != 0 ||
      header.AppendByte(kExternalsHeaderTag) != 0 || header.AppendByte(0) != 0 || header.AppendValue(id, 2) != 0 ||
      FinishAndSendSysex(sender, header) != 0) {
    return -1;
  }
  const Queue<SysexEntryRef>& entries = data.GetEntries();
  for (uint32_t i = 0; i < entries.GetNumItems(); ++i) {
    const SysexEntryRef& entry = entries[i];
    if (!entry || !entry->IsEnabled() || entry->GetData().IsEmpty()) continue;
    const Queue<uint8_t>& bytes = entry->GetData();
    const uint8_t tags[4] = {kExternalsFrameTag, static_cast<uint8_t>(entry->GetFrame() & 0x7F), kExternalsPortTag,
                             static_cast<uint8_t>(entry->GetPort() & 0x7F)};
    SysexWriter writer;
    if (writer.BeginTargetedMessage(targets, kFrameCueEngineClass, kExternalsEntryCommand) != 0 ||
        writer.AppendValue(id, 2) != 0 || writer.AppendValue(i, 2) != 0 || writer.AppendBytes(tags, 4) != 0 ||
        writer.AppendValue(entry->GetWaitTimeMillis() / 100, 2) != 0 || writer.AppendByte(0) != 0 ||
        writer.AppendByte(0) != 0 || writer.AppendValue(bytes.GetNumItems(), 2) != 0) {
      return -1;
    }
    std::vector<uint8_t> nibbles;
    nibbles.reserve(2 * bytes.GetNumItems() + 1);
    for (uint32_t b = 0; b < bytes.GetNumItems(); ++b) {
      nibbles.push_back(bytes[b] & 0x0F);
      nibbles.push_back(bytes[b] >> 4);
    }
    nibbles.push_back(kExternalsEndTag);
    if (writer.AppendBytes(nibbles.data(), static_cast<uint32_t>(nibbles.size())) != 0 ||
        FinishAndSendSysex(sender, writer) != 0) {
      return -1;
    }
  }
  return 0;
}

int32_t SubcueDataSender::SendSyncMap(ISysexSender& sender, const TargetDSPSet& targets, int32_t subcueId,
                                      const SyncMapData& data) {
  SysexWriter w;
  if (w.BeginTargetedMessage(targets, kFrameCueEngineClass, kSyncMapCommand) != 0) return -1;
  if (!w.IsActive()) return 0;
  const Queue<SyncMapEntry>& entries = data.GetEntries();
  uint32_t enabled = 0;
  for (uint32_t i = 0; i < entries.GetNumItems(); ++i) enabled += entries[i].IsEnabled() ? 1 : 0;
  if (w.AppendValue(static_cast<uint32_t>(subcueId), 2) != 0 ||
      w.AppendValue(static_cast<uint32_t>(static_cast<uint16_t>(data.GetGroup())), 2) != 0 ||
      w.AppendByte(data.IsEnabled() ? 1 : 0) != 0 || AppendFrameTime(w, data.GetOffset()) != 0 ||
      w.AppendValue(enabled, 2) != 0) {
    return -1;
  }
  static const uint8_t kNoDuration[4] = {0x7F, 0x7F, 0x7F, 0x7F};
  for (uint32_t i = 0; i < entries.GetNumItems(); ++i) {
    const SyncMapEntry& e = entries[i];
    if (!e.IsEnabled()) continue;
    // Every field in its order; the first failure ends the entry.
    const bool ok =
        AppendFrameTime(w, e.GetTime()) == 0 &&
        w.AppendValue(static_cast<uint32_t>(ClampedPlusOne(e.GetBus())), 2) == 0 &&
        w.AppendValue(static_cast<uint32_t>(ClampedPlusOne(e.GetTrajectory())), 2) == 0 &&
        w.AppendValue(static_cast<uint32_t>(ClampedPlusOne(e.GetMap(0))), 2) == 0 &&
        w.AppendValue(static_cast<uint32_t>(ClampedPlusOne(e.GetMap(1))), 2) == 0 &&
        w.AppendValue(static_cast<uint32_t>(e.GetRepetitions()), 2) == 0 &&
        w.AppendValue(FrameProjectCommands::PositionCoordinate(e.GetShapingValue(kSyncMapXOffset)), 3) == 0 &&
        w.AppendValue(FrameProjectCommands::PositionCoordinate(e.GetShapingValue(kSyncMapYOffset)), 3) == 0 &&
        (e.GetDuration() < 0 ? w.AppendBytes(kNoDuration, 4) : AppendFrameTime(w, e.GetDuration())) == 0 &&
        AppendScaled(w, e.GetShapingValue(kSyncMapXScale), 100.0, 8192.0) == 0 &&
        AppendScaled(w, e.GetShapingValue(kSyncMapYScale), 100.0, 8192.0) == 0 &&
        AppendScaled(w, e.GetShapingValue(kSyncMapRotation), 10.0, 8192.0) == 0 &&
        AppendFraction(w, e.GetShapingValue(kSyncMapPan)) == 0 &&
        AppendFraction(w, e.GetShapingValue(kSyncMapDivergence)) == 0 &&
        AppendFraction(w, e.GetShapingValue(kSyncMapLevel)) == 0;
    if (!ok) return -1;
  }
  return FinishAndSendSysex(sender, w) == 0 ? 0 : -1;
}

// ---------------------------------------------------------------------------------------
// The session's side

SubcueFormatUpgrade SubcueDataSender::MakeUpgrade() {
  return SubcueFormatUpgrade(*this, session_.GetLoadingFormat(),
                             (session_.GetOptions() & kCueOptionReprocessDebug) != 0);
}

String SubcueDataSender::DataPath(int32_t subcueId) const {
  char text[40];
  std::snprintf(text, sizeof(text), "/subcues/%li/scd", static_cast<long>(subcueId));
  return String("svproj/") + session_.GetProjectName() + text;
}

int32_t SubcueDataSender::StoreUpgradedSubcueData(int32_t subcueId, const MessageRef& data) {
  storedUpgrade_ = true;
  const StoreGuard guard{&session_, subcueId, tActiveStores};
  tActiveStores = &guard;
  // The path is final: a merge in progress must not map it to another subcue.
  const int32_t result =
      session_.CueSession::StoreDataNode(DataPath(subcueId), data, true, true, false, false, nullptr);
  tActiveStores = guard.outer;
  return result;
}

int32_t SubcueDataSender::ReprocessExternalsEntry(int32_t subcueId, SysexEntry& entry, bool debugMode) {
  return session_.ForceReprocessSysexEntries(subcueId, entry, debugMode);
}

bool SubcueDataSender::SendsDataOfType(uint32_t what) {
  switch (what) {
    case kSubcueTypeMixerSettings:
    case kSubcueTypeExternals:
    case kSubcueTypeSyncMap:
    case kSubcueTypePlaybackDeck: return true;
    default: return false;
  }
}

bool SubcueDataSender::Send(int32_t subcueId, const MessageRef& data) {
  if (IsBeingStored(&session_, subcueId)) return true;  // the outer send tells
  targets_ = session_.GetCurrentTargets();
  if (!data) {
    if (cache_ != nullptr) cache_->Forget(subcueId);
    (void)SendRemoval(sender_, targets_, subcueId);  // the sender logs what it loses
    return false;
  }
  switch (data->what) {
    case kSubcueTypeMixerSettings: return SendMixerSubcue(subcueId, data);
    case kSubcueTypeExternals: return SendExternalsSubcue(subcueId, data);
    case kSubcueTypeSyncMap: return SendSyncMapSubcue(subcueId, data);
    case kSubcueTypePlaybackDeck: return SendDeckSubcue(subcueId, data);
    default:
      (void)WriteLogLine(kLogError, "cued:  Unknown subcue type %lu for subcue %li.\n",
                         static_cast<unsigned long>(data->what), static_cast<long>(subcueId));
      return false;
  }
}

bool SubcueDataSender::SendMixerSubcue(int32_t subcueId, const MessageRef& data) {
  const int32_t format = session_.GetLoadingFormat();
  const bool toSimulator = targets_.IsMember(kFrameSimulatorDeviceId);
  if (cache_ != nullptr && targets_.GetCount() > 0) {
    const CachedMixerSubcueRef cached = cache_->Find(subcueId, *data, format);
    if (cached && (!toSimulator || (cached->precomputedFieldsChecked && IsStoredData(subcueId, *data)))) {
      (void)SendEncodedMixerSettings(sender_, targets_, subcueId, cached->entries);
      return true;
    }
  }
  const MessageRef plain = DecompressMessage(data);
  MixerParameterSubcueData mixer;
  if (!plain || mixer.SetFromMessage(*plain) != 0) return false;
  storedUpgrade_ = false;
  MakeUpgrade().UpgradeMixerSettings(subcueId, *plain, mixer);
  // Only data that reads the same at every send may be kept: one the upgrade stored (or
  // warned about) in a new form would skip that the next time.
  const CachedMixerSubcueRef encoded =
      cache_ != nullptr && targets_.GetCount() > 0 && !storedUpgrade_ && !SubcueFormatUpgrade::HasOldEntryForm(*plain)
          ? MixerSubcueSysexCache::MakeEncoding()
          : CachedMixerSubcueRef();
  if (!encoded) {
    if (cache_ != nullptr) cache_->Forget(subcueId);
    (void)SendMixerSettings(sender_, targets_, subcueId, mixer);
    (void)AddPrecomputedFields(subcueId, *data, mixer, nullptr);
    return true;
  }
  const bool encodedAll = EncodeMixerEntries(mixer, encoded->entries) == 0;
  if (encodedAll) (void)SendEncodedMixerSettings(sender_, targets_, subcueId, encoded->entries);
  encoded->precomputedFieldsChecked = AddPrecomputedFields(subcueId, *data, mixer, nullptr);
  if (encodedAll) {
    cache_->Put(subcueId, *data, format, encoded);
  } else {
    cache_->Forget(subcueId);
  }
  return true;
}

bool SubcueDataSender::SendExternalsSubcue(int32_t subcueId, const MessageRef& data) {
  const MessageRef plain = DecompressMessage(data);
  // Read for this call alone: the template thread may work on the entries while the loop goes on.
  const auto externals = std::make_shared<SysexSubcueData>();
  if (!plain || externals->SetFromMessage(*plain) != 0) return false;
  SubcueFormatUpgrade upgrade = MakeUpgrade();
  upgrade.UpgradeExternalsBeforeReprocessing(subcueId, *externals);
  if (upgrade.ReprocessesExternals()) {
    if (SendExternalsAfterTemplates(subcueId, externals)) return true;
    upgrade.ReprocessExternalsHere(subcueId, *externals);
  }
  (void)SendExternals(sender_, targets_, subcueId, *externals);
  return true;
}

bool SubcueDataSender::SendExternalsAfterTemplates(int32_t subcueId, const std::shared_ptr<SysexSubcueData>& data) {
  Zeb9CueProjectSession& session = session_;
  ISysexSender& sender = sender_;
  const TargetDSPSet targets = targets_;
  const bool debugMode = (session_.GetOptions() & kCueOptionReprocessDebug) != 0;
  return session_.ReprocessExternalsOffLoop(
      subcueId, data, debugMode, [&session, &sender, targets, subcueId, data](uint32_t reprocessed) {
        SubcueDataSender back(session, sender);
        back.targets_ = targets;
        SubcueFormatUpgrade(back, -1, false).FinishReprocessedExternals(subcueId, *data, reprocessed);
        (void)SendExternals(sender, targets, subcueId, *data);
      });
}

bool SubcueDataSender::SendSyncMapSubcue(int32_t subcueId, const MessageRef& data) {
  const MessageRef plain = DecompressMessage(data);
  SyncMapData syncMap;
  if (!plain || syncMap.SetFromMessage(*plain) != 0) return false;
  (void)SendSyncMap(sender_, targets_, subcueId, syncMap);
  return true;
}

bool SubcueDataSender::SendDeckSubcue(int32_t subcueId, const MessageRef& data) {
  const long id = static_cast<long>(subcueId);
  const MessageRef plain = DecompressMessage(data);
  ReelixDeckData deck;
  if (!plain || deck.SetFromMessage(*plain) != 0) {
    (void)WriteLogLine(kLogError, "Couldn't parse ReelixDeckSubcue %li!\n", id);
    return false;
  }
  MakeUpgrade().UpgradeDeck(subcueId, deck);

  // The frame takes a deck as one mixer-settings entry whose value is the deck itself.
  MessageRef resaved = GetMessageFromPool();
  if (!resaved || deck.SaveToMessage(*resaved) != 0) {
    (void)WriteLogLine(kLogError, "Couldn't resave ReelixDeckSubcue %li for MixerParameterSubcueData!\n", id);
    return false;
  }
  resaved->what = kSubcueTypePlaybackDeck;
  const MessageRef packedDeck = CompressMessage(resaved, kMessageValueLevel, true);
  MixerParameterAddressesEntryRef entry(NewObject<MixerParameterAddressesEntry>());
  IndexRangeSet decks = deck.GetDecks();
  if (decks.IsEmpty()) decks = IndexRangeSet(kAllDecks);
  MixerParameterSubcueData mixer;
  MessageRef converted = GetMessageFromPool();
  bool built = packedDeck && entry && converted;
  if (built) {
    Queue<IndexRangeSet>& components = entry->GetAddresses().GetComponents();
    built = components.AppendItem(IndexRangeSet(component::kReelix)) == 0 &&
            components.AppendItem(IndexRangeSet(component::kDeck)) == 0 &&
            components.AppendItem(IndexRangeSet(component::kMedia)) == 0 &&
            components.AppendItem(deck.GetUnits()) == 0 && components.AppendItem(decks) == 0;
  }
  if (built) {
    entry->GetTarget().value.SetMessage(packedDeck);
    entry->GetTarget().hasValue = true;
    built = mixer.GetEntries().AppendItem(entry) == 0 && mixer.SaveToMessage(*converted) == 0;
  }
  if (!built) {
    (void)WriteLogLine(kLogError, "Couldn't convert ReelixDeckSubcue %li to MixerParameterSubcueData!\n", id);
    return false;
  }
  (void)SendMixerSettings(sender_, targets_, subcueId, mixer);
  (void)AddPrecomputedFields(subcueId, *data, mixer, &deck);
  return true;
}

bool SubcueDataSender::IsStoredData(int32_t subcueId, const Message& data) const {
  const DataNode* node = session_.FindNodeByPath(DataPath(subcueId));
  return node != nullptr && node->GetPayload().GetItem() == &data;
}

bool SubcueDataSender::AddPrecomputedFields(int32_t subcueId, const Message& sent, const MixerParameterSubcueData& mixer,
                                            const ReelixDeckData* deck) {
  // Only the frame engine simulator reads them, and a disabled subcue sends empty data.
  if (!targets_.IsMember(kFrameSimulatorDeviceId) || sent.GetNumFields() == 0) return false;
  DataNode* node = session_.FindNodeByPath(DataPath(subcueId));
  if (node == nullptr || !node->GetPayload()) return false;
  const MessageRef& stored = node->GetPayload();
  const bool isSent = stored.GetItem() == &sent;
  const bool compressed = stored->HasField(String(kZlibFieldName));
  MessageRef plain = compressed ? DecompressMessage(stored) : ObtainMessageCopyFromPool(*stored);
  if (!plain) return false;
  bool changed = false;
  const uint32_t format = static_cast<uint32_t>(session_.GetLoadingFormat());
  if (format <= kWaitFadeKeptAboveFormat || !plain->HasField(String("__wf"))) {
    const MessageRef waitFade = mixer.CreateWaitFadeMessage(true, true);
    if (waitFade) {
      (void)plain->DeleteField(String("__wf"));  // absent: nothing to replace
      changed |= plain->AppendMessage(String("__wf"), waitFade) == 0;
    }
  }
  const AutoSelectState& selections = deck != nullptr ? static_cast<const AutoSelectState&>(*deck) : mixer;
  if (deck != nullptr || !plain->HasField(String("__as"))) {
    const MessageRef autoSelect = selections.CreateSelectMessage(true);
    if (deck != nullptr && plain->DeleteField(String("__as")) == 0) changed = true;
    if (autoSelect) changed |= plain->AppendMessage(String("__as"), autoSelect) == 0;
  }
  if (!changed) return isSent;
  const MessageRef replacement = compressed ? CompressMessage(plain, kStoredNodeLevel, true) : plain;
  // Derived from the data itself: nobody needs to hear of it.
  if (replacement) session_.SetPayloadQuietly(*node, replacement);
  return false;
}

}  // namespace msgkit
