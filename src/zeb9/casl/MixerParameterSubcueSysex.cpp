// MixerParameterSubcueSysex.cpp — class 17 commands 104 and 105: a mixer-settings subcue made, then filled with blocks.
#include "zeb9/casl/MixerParameterSubcueSysex.h"

#include "zeb9/casl/CaslErrors.h"
#include "zeb9/casl/CueDocument.h"
#include "zeb9/subsys/EngineLog.h"
#include "zeb9/subsys/MIDISubSystemManager.h"

#include <algorithm>
#include <string>

namespace msgkit::engine {
namespace {

// Handles two messages that build a mixer-settings subcue in the document. The first makes the
// subcue under an id with its queues sized, and the second looks that id up and appends one entry
// per block. Both read their payload through a bounded reader that runs from byte 6 up to the
// checksum. For each block the second handler appends an entry, points a sink at it, reads two
// index lists through the sink, then reads the times and value, and finally raises the subcue's
// duration.
constexpr uint16_t kRangeOpen = 0x2000;
constexpr uint32_t kBlockHeaderBytes = 8;

/// Reads a message's payload: nothing past `end` (the checksum's position) is read, and
/// the position never passes it.
struct PayloadReader {
  const MIDISysEx& m;
  uint32_t pos;
  uint32_t end;

  [[nodiscard]] uint32_t Left() const { return end - pos; }
  // Past the end this yields 0 and leaves the position alone, so `Left` can't wrap below zero.
  uint8_t Byte() { return pos < end ? m.At(pos++) : 0; }
  // Low byte first: bytes 05 40 give 5 | 64 << 7 = 0x2005, which in an index list is index 5 with
  // the range-open bit set.
  uint32_t Word14() {
    const uint32_t low = Byte();
    return low | uint32_t(Byte()) << 7;
  }
  /// A length byte L, then L 7-bit bytes, least significant first; 0 and the position at
  /// the end when they run past it.
  uint32_t Value() {
    // The length byte itself counts, hence the + 1. Bytes 02 10 01 need three bytes left and give
    // 0x10 | 1 << 7 = 144.
    if (pos >= end || uint32_t(m.At(pos)) + 1 > Left()) {
      LogMessage("sxAddMixerParameterSubcueData: GetValue():  Short read! %d/%d", int32_t(pos), int32_t(end));
      pos = end;
      return 0;
    }
    const uint32_t count = Byte();
    uint32_t value = 0;
    for (uint32_t k = 0; k < count; ++k) {
      const uint32_t b = Byte() & 0x7F;
      // A shift of 32 or more is undefined, so bytes from the sixth on are consumed but add
      // nothing.
      if (7 * k < 32) value |= b << (7 * k);
    }
    return value;
  }
};

// Where one dimension's ranges go in an entry of each kind.
struct RangeSink {
  SingleMixerParameterEntry* single = nullptr;
  LinearMixerParameterEntry* linear = nullptr;
  PlanarMixerParameterEntry* planar = nullptr;
  int32_t dimension = 0;

  [[nodiscard]] IndexRangeQueue* List() const {
    if (planar != nullptr) return &planar->rangeLists[dimension];
    // A linear entry has a list for one dimension and a single range for the other: dimension 0
    // gets the list when `listIsSecond` is 0, dimension 1 otherwise.
    if (linear != nullptr && (dimension == 1) == (linear->listIsSecond != 0)) return &linear->rangeList;
    return nullptr;
  }
  void Put(const IndexRange& range) const {
    if (IndexRangeQueue* list = List()) {
      (void)list->AddTail(range);  // a range that cannot be kept is left out
    } else if (linear != nullptr) {
      // There is room for one range here, so when several are sent the last one stays.
      linear->fixedRange = range;
    } else if (single != nullptr) {
      single->ranges[dimension] = range;
    }
  }
};

// One dimension's index list: a count, then words; bit 13 opens a range, the next plain
// word closes it, a plain word alone is a range of one index.
void ReadIndexList(PayloadReader& in, const RangeSink& sink, int32_t subcueId) {
  const uint32_t count = in.Word14();
  if (in.Left() < 2 * count) {
    LogMessage("sxAddMixerParameterSubcueData:  not enough indices for i%d!  (%d<%d) (subcue %d)", sink.dimension,
               int32_t(count), int32_t(in.Left() / 2), subcueId);
    return;
  }
  // Counts ranges ahead without moving the position. Each plain word yields exactly one range, so
  // 0x2002, 5, 9, 12 makes room for three: 2–5, 9–9 and 12–12.
  if (count > 3) {
    if (IndexRangeQueue* list = sink.List()) {
      uint32_t plain = 0;
      for (uint32_t k = 0; k < count; ++k) {
        const uint32_t at = in.pos + 2 * k;
        // Bit 13 of the word lies in its high byte, as 0x2000 >> 7 = 0x40.
        plain += (in.m.At(at + 1) & (kRangeOpen >> 7)) == 0 ? 1 : 0;
      }
      (void)list->EnsureCapacity(list->GetNumItems() + plain);  // only room; appends grow it as needed
    }
  }
  bool open = false;
  int16_t start = 0;
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t word = in.Word14();
    const int16_t index = int16_t(word & ~uint32_t(kRangeOpen));
    if ((word & kRangeOpen) != 0) {
      open = true;
      // A second opening word before a closing one replaces the start, and the earlier half is
      // dropped.
      start = index;
    } else if (open) {
      sink.Put(IndexRange(start, index));
      open = false;
    } else {
      sink.Put(IndexRange(index, index));
    }
  }
  if (open) LogMessage("sxAddMixerParameterSubcueData:  dangling half-range in subcue %d?", subcueId);
}

// The block's times and value by its value tag; false for an unknown tag (logged).
bool ReadValues(PayloadReader& in, uint8_t tag, MixerParameterEntry* entry) {
  if (tag > 3) {
    LogMessage("sxAddMixerParameterSubcueData:  Invalid vtag byte %d!", int32_t(tag));
    return false;
  }
  // Wait comes before fade on the wire, and both are cut to whole hundreds: 5050 is stored as 50.
  entry->waitTime = int32_t(in.Value() / 100);
  entry->fadeTime = int32_t(in.Value() / 100);
  switch (tag) {
    case 1: {
      if (in.Left() == 0) break;
      const uint32_t length = in.Byte();
      if (in.Left() < length) {
        LogMessage("sxAddMixerParameterSubcueData:  Short string length %d/%d!", int32_t(length), int32_t(in.Left()));
        (void)entry->SetText("");
        // Moving to the end also stops the caller's block loop, as nothing after a cut-off text
        // can be located.
        in.pos = in.end;
        break;
      }
      std::string text(length, '\0');
      for (uint32_t k = 0; k < length; ++k) text[k] = char(in.Byte());
      // The text is passed as a C string, so it ends at the first zero byte. A failure here
      // doesn't reject the block.
      if (!entry->SetText(text.c_str())) (void)CASL_CREATE_FAILED("MixerParameterText");
      break;
    }
    case 3: {
      (void)in.Value();
      // This tag carries a value that is dropped, then a byte count to pass over. The skip is
      // capped at what is left to keep the position within the end.
      const uint32_t skip = in.Value();
      entry->value = 0;
      in.pos += std::min(skip, in.Left());
      break;
    }
    default:
      entry->value = int32_t(in.Value());
      break;
  }
  return true;
}

}  // namespace

int32_t HandleNewMixerParameterSubcue(const MIDISysEx& m) {
  const uint32_t n = m.Length();
  // The length check also keeps `n - 2` from falling below the start position, which the reader's
  // unsigned arithmetic relies on.
  if (n < 15) {
    LogMessage("sxNewMixerParameterSubcue length too short!!");
    return 0;
  }
  PayloadReader in{m, 6, n - 2};
  const int32_t id = int32_t(in.Word14());
  const int32_t singles = int32_t(in.Word14());
  const int32_t linears = int32_t(in.Word14());
  // Both linear counts are added because the two linear kinds share one queue.
  const int32_t linears2 = int32_t(in.Word14());
  const int32_t planars = int32_t(in.Word14());
  (void)CreateMixerParameterSubcue(kSubcueMixerParameter, id, singles, linears + linears2, planars);
  return 0;
}

int32_t HandleAddMixerParameterSubcueData(const MIDISysEx& m) {
  const uint32_t n = m.Length();
  if (n < 11) {
    LogMessage("sxAddMixerParameterSubcueData:  sysex too short! %d", int32_t(n) - 10);
    return 0;
  }
  PayloadReader in{m, 6, n - 2};
  const int32_t id = int32_t(in.Word14());
  Subcue* found = FindSubcue(id);
  if (found == nullptr) {
    LogMessage("sxAddMixerParameterSubcueData: id %d was not found!", id);
    return kResultBadLength;
  }
  // The kind must be checked before the `static_cast` below, which checks nothing at run time.
  if (SubcueKindOf(found->kind) != kSubcueMixerParameter) {
    LogMessage("sxAddMixerParameterSubcueData: id %d is not correct type (was type %d)", id, SubcueKindOf(found->kind));
    return kResultBadLength;
  }
  auto& subcue = static_cast<MixerParameterSubcue&>(*found);
  // Eight bytes is the smallest start of a block: tag, kind, class, number and two empty index
  // counts. A shorter tail is ignored.
  while (in.Left() >= kBlockHeaderBytes) {
    const uint8_t tag = in.Byte();
    const uint8_t kind = in.Byte();
    RangeSink sink;
    MixerParameterEntry* entry = nullptr;
    switch (kind) {
      case 0:
        if (!subcue.single.AddTail()) return CASL_CREATE_FAILED("SingleMixerParameterBlock");
        // The sink points into the queue's storage, so nothing more may be appended to this queue
        // until the block has been read.
        entry = sink.single = &subcue.single.GetItemAt(subcue.single.GetNumItems() - 1);
        break;
      case 1:
      case 2:
        if (!subcue.linear.AddTail()) return CASL_CREATE_FAILED("LinearMixerParameterBlock");
        entry = sink.linear = &subcue.linear.GetItemAt(subcue.linear.GetNumItems() - 1);
        sink.linear->listIsSecond = kind == 2 ? 1 : 0;
        break;
      case 3:
        if (!subcue.planar.AddTail()) return CASL_CREATE_FAILED("PlanarMixerParameterBlock");
        entry = sink.planar = &subcue.planar.GetItemAt(subcue.planar.GetNumItems() - 1);
        break;
      default:
        return CASL_CREATE_FAILED("UnknownMixerParameterBlock");
    }
    entry->parameterClass = in.Byte();
    entry->parameterNumber = in.Byte();
    // The loop counter is the sink's own field, so `Put` routes each list to the right dimension.
    for (sink.dimension = 0; sink.dimension < 2; ++sink.dimension) ReadIndexList(in, sink, id);
    // The entry stays in its queue after an unknown tag, but doesn't count towards the duration.
    if (!ReadValues(in, tag, entry)) continue;
    // Stored times become ticks at 9.3 each: wait 50 and fade 25 give 75 * 93 / 10 = 697. The
    // 64-bit sum matters because the product can exceed 32 bits for large times.
    const int64_t ticks = (int64_t(entry->waitTime) + entry->fadeTime) * 93 / 10;
    // The duration only grows here, to the longest wait plus fade among the entries.
    subcue.duration = int32_t(std::max<int64_t>(subcue.duration, std::min<int64_t>(ticks, INT32_MAX)));
  }
  return 0;
}

}  // namespace msgkit::engine
