// Zeb9ConfigGeneratorSummary.cpp — the control-point configuration a mixer configuration gives.
#include "ravozo/Zeb9ConfigGenerator.h"

#include "controlpoints/ComponentCodes.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/OutOfMemory.h"
#include "ravozo/Zeb9SysexClasses.h"

namespace msgkit {

namespace {

using Address = ControlPointAddress;
namespace cc = component;

// Derives the control points that a mixer configuration gives: the indices under each address
// prefix, the DSP behind each meter and clip address, the playback units and the starting values.
// BuildConfigSummary empties the caller's tables and passes them to a SummaryBuilder, whose Build
// adds the counted and fixed kinds and then walks frames, cards, rows and channels. Index sets are
// gathered in staging tables, so equal prefixes share an entry, and Finish merges them into the
// Config. Routing, starting values and network addresses are stored as they are met. A step that
// returns false ends the run with a null result.
constexpr int32_t kScriptSlots = 32;
constexpr int32_t kDecksPerUnit = 32;
constexpr int32_t kAmbraChannels = 16;
// Indices are 16-bit address components: larger ones cannot be addressed.
constexpr int32_t kMaxIndex = 32767;

[[nodiscard]] bool InRange(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

// Card types whose input channels are not patched: network audio, playback, room
// acoustics and the other cards that bring no physical inputs.
[[nodiscard]] bool HasInputPatch(int32_t cardType) {
  // A type outside these ranges counts as patched, and so does 0, which stands for a card without
  // "cardType".
  return !(InRange(cardType, 16, 19) || cardType == 22 || InRange(cardType, 24, 27) || InRange(cardType, 31, 33));
}

// The kind of a channel by its "stp": Input without one, Output at 0 or less, Aux from 1
// to 3, Listen from 4 on.
[[nodiscard]] int16_t ChannelKind(const Message& channel, int32_t* outSubType) {
  int32_t stp = 0;
  // The sub-type is written only when "stp" is present, so the caller has to preset it.
  if (channel.ReadInt32("stp", stp) != 0) return cc::kInput;
  *outSubType = stp;
  if (stp <= 0) return cc::kOutput;
  return stp <= 3 ? cc::kAux : cc::kListen;
}

// An (address prefix, second-index count) pair and the first indices that have it.
struct TwoIndexEntry {
  Address prefix;
  // Second indices run from 0 to count - 1. Entries with a count below 1 are dropped in Finish.
  int32_t count = 0;
  IndexRangeSet firstIndices;
};

// Which value-range parameter an entry carries.
enum class RangeParam { kDelay, kType, kUnique };

// One value-range entry under construction: indices that share one parameter Message.
struct ValueRangeEntry {
  Address prefix;
  RangeParam kind = RangeParam::kUnique;
  // The "delayms" value for kDelay and the "stp" for kType; kUnique entries are never compared by
  // it.
  int32_t key = 0;
  MessageRef param;
  IndexRangeSet indices;
};

// One BuildConfigSummary run. Every step returns false once something could not be
// stored; the run then ends with an empty result.
class SummaryBuilder {
 public:
  // Keeps references to all five arguments. The tables fill up during the walk, so after a failed
  // run they hold whatever was stored by then, and only the returned reference tells that the run
  // failed.
  SummaryBuilder(const Message& config, Hashtable<ControlPointAddress, uint8_t>& routing,
                 Hashtable<int16_t, uint8_t>& playbackUnits, ControlPointValueTable& initialValues,
                 Zeb9ConfigGenerator::ConfigSummaryCounts& counts)
      : config_(config), routing_(routing), playbackUnits_(playbackUnits), initialValues_(initialValues),
        counts_(counts) {}

  [[nodiscard]] ConfigRef Build();

 private:
  [[nodiscard]] bool AddCountedKind(const char* field, const Address& prefix, bool timed, int32_t defaultCount);
  [[nodiscard]] bool AddIndex(const Address& prefix, int32_t index) { return AddRange(prefix, index, index); }
  [[nodiscard]] bool AddRange(const Address& prefix, int32_t first, int32_t last);
  [[nodiscard]] bool AddTwoIndex(const Address& prefix, int32_t count, int32_t firstIndex);
  [[nodiscard]] bool AddValueRange(const Address& prefix, RangeParam kind, int32_t key, int32_t index,
                                   const MessageRef& uniqueParam = MessageRef());
  [[nodiscard]] bool AddTimedPoints(const Address& prefix, int16_t control, const IndexRangeSet& indices);
  [[nodiscard]] bool PutInitial(const Address& address, const ControlPointValue& value) {
    return initialValues_.PutValue(address, value) == 0;
  }
  // The DSP number is narrowed to eight bits here.
  [[nodiscard]] bool PutRouting(const Address& address, int32_t dsp) {
    return routing_.PutValue(address, uint8_t(dsp)) == 0;
  }
  [[nodiscard]] bool TakeNumber(Hashtable<uint32_t, int32_t>& owners, Hashtable<int32_t, bool>& taken,
                                uint32_t owner, int32_t& outNumber);

  [[nodiscard]] bool WalkFrame(uint32_t frameIndex, const Message& state);
  [[nodiscard]] bool WalkCard(uint32_t frameIndex, uint32_t entry, const Message& card);
  [[nodiscard]] bool AddNetworkAddresses(uint32_t frameIndex, const Message& card);
  [[nodiscard]] bool AddPlaybackUnit(uint32_t frameIndex, const Message& card);
  [[nodiscard]] bool AddRoomAcousticsUnit(const Message& card);
  [[nodiscard]] bool WalkRow(uint32_t frameIndex, uint32_t entry, int32_t cardType, const Message& card,
                             uint32_t rowIndex, const Message& row);
  [[nodiscard]] ControlPointValue LoopbackOf(const Message& card, uint32_t rowIndex, uint32_t channelIndex) const;
  [[nodiscard]] bool Finish(Config& result);

  const Message& config_;
  Hashtable<ControlPointAddress, uint8_t>& routing_;
  Hashtable<int16_t, uint8_t>& playbackUnits_;
  ControlPointValueTable& initialValues_;
  Zeb9ConfigGenerator::ConfigSummaryCounts& counts_;

  Hashtable<ControlPointAddress, IndexRangeSet> ranges_;
  Queue<TwoIndexEntry> twoIndexEntries_;
  Queue<ValueRangeEntry> valueRanges_;
  // Kinds whose indices get wait and fade times in Finish.
  Hashtable<int16_t, bool> timedKinds_;
  // Holds frame indices and the "dspid" values of cards alike; both end up under the one kFrame
  // prefix.
  IndexRangeSet frames_;
  // Points to the Config that Build owns. It must be set before the walk, because
  // AddNetworkAddresses writes through it.
  Config* resultConfig_ = nullptr;
  // Number allocation: row -> patch, (row, kind) -> link, and the numbers taken.
  Hashtable<uint32_t, int32_t> rowPatches_;
  Hashtable<int32_t, bool> takenPatches_;
  // One table per link slot, so inputs, outputs and auxes are numbered independently. LinkSlot
  // gives the array index.
  Hashtable<uint32_t, int32_t> rowLinks_[3];
  Hashtable<int32_t, bool> takenLinks_[3];
  // Counts rows over the whole configuration, so rows of different cards never share an owner
  // number.
  uint32_t globalRow_ = 0;
};

// Stays within 0 to 2, the size of the link arrays; whatever is neither input nor output shares
// slot 2.
[[nodiscard]] uint32_t LinkSlot(int16_t kind) { return kind == cc::kInput ? 0 : (kind == cc::kOutput ? 1 : 2); }

// Adds to the set of a prefix and creates the set on first use. Overlaps and duplicates are
// allowed, since Finish merges them.
bool SummaryBuilder::AddRange(const Address& prefix, int32_t first, int32_t last) {
  // A negative start or an empty range adds nothing and still counts as success.
  if (first < 0 || last < first) return true;
  // Cut before the cast below, which would otherwise wrap to a negative index.
  if (last > kMaxIndex) last = kMaxIndex;
  IndexRangeSet* set = ranges_.GetValuePointer(prefix);
  if (set == nullptr) {
    if (ranges_.PutValue(prefix, IndexRangeSet()) != 0) return false;
    set = ranges_.GetValuePointer(prefix);
    if (set == nullptr) return false;
  }
  return set->AppendRange(IndexRange(int16_t(first), int16_t(last))) == 0;
}

// Groups first indices that share prefix and count. Input channels 3 and 9 with 4 EQ bands each
// share one entry, while a channel with 6 bands opens another.
bool SummaryBuilder::AddTwoIndex(const Address& prefix, int32_t count, int32_t firstIndex) {
  if (firstIndex < 0 || firstIndex > kMaxIndex) return true;
  for (uint32_t i = 0; i < twoIndexEntries_.GetNumItems(); ++i) {
    TwoIndexEntry& e = twoIndexEntries_[i];
    if (e.prefix == prefix && e.count == count) {
      return e.firstIndices.AppendRange(IndexRange(int16_t(firstIndex), int16_t(firstIndex))) == 0;
    }
  }
  TwoIndexEntry entry;
  entry.prefix = prefix;
  entry.count = count;
  if (entry.firstIndices.AppendRange(IndexRange(int16_t(firstIndex), int16_t(firstIndex))) != 0) return false;
  return twoIndexEntries_.AppendItem(entry) == 0;
}

// Delay and type entries with equal prefix and key share one parameter Message. A kUnique entry is
// always new and takes the Message it is given, so a null one makes the call fail.
bool SummaryBuilder::AddValueRange(const Address& prefix, RangeParam kind, int32_t key, int32_t index,
                                   const MessageRef& uniqueParam) {
  if (index < 0 || index > kMaxIndex) return true;
  const IndexRange range{int16_t(index), int16_t(index)};
  if (kind != RangeParam::kUnique) {
    for (uint32_t i = 0; i < valueRanges_.GetNumItems(); ++i) {
      ValueRangeEntry& e = valueRanges_[i];
      if (e.kind == kind && e.key == key && e.prefix == prefix) return e.indices.AppendRange(range) == 0;
    }
  }
  ValueRangeEntry entry;
  entry.prefix = prefix;
  entry.kind = kind;
  entry.key = key;
  if (kind == RangeParam::kUnique) {
    entry.param = uniqueParam;
  } else {
    // The key becomes part of the parameter: for kType it is handed to ObtainMessageFromPool, for
    // kDelay it is stored as "delay".
    entry.param = ObtainMessageFromPool(kind == RangeParam::kType ? uint32_t(key) : 0);
    if (!entry.param) return false;
    if (kind == RangeParam::kDelay && entry.param->AppendInt32("delay", key) != 0) return false;
  }
  if (!entry.param || entry.indices.AppendRange(range) != 0) return false;
  return valueRanges_.AppendItem(entry) == 0;
}

// Gives every index a wait time and a fade time of 0 for the given control. Only the first
// component of the prefix goes into the addresses.
bool SummaryBuilder::AddTimedPoints(const Address& prefix, int16_t control, const IndexRangeSet& indices) {
  const ControlPointValue zero(int32_t(0));
  for (uint32_t r = 0; r < indices.GetNumRanges(); ++r) {
    const IndexRange& range = indices.GetRanges()[r];
    // Counts in 32 bits, because a 16-bit counter could never pass an end of 32767 and the loop
    // would not finish.
    for (int32_t i = range.GetFirst(); i <= int32_t(range.GetLast()); ++i) {
      if (i < 0) continue;
      if (!PutInitial(Address(cc::kWaitTime, prefix[0], control, int16_t(i)), zero) ||
          !PutInitial(Address(cc::kFadeTime, prefix[0], control, int16_t(i)), zero)) {
        return false;
      }
    }
  }
  return true;
}

// Adds the indices 0 to count - 1, so a count of 8 gives 0 to 7. A negative default marks the
// field as required: if it is absent, the whole summary fails.
bool SummaryBuilder::AddCountedKind(const char* field, const Address& prefix, bool timed, int32_t defaultCount) {
  int32_t count = defaultCount;
  if (config_.ReadInt32(field, count) != 0 && defaultCount < 0) {
    (void)WriteLogLine(kLogError, "Zeb9ConfigGenerator:  config has no \"%s\", no config summary\n", field);
    return false;
  }
  // A kind with no members is left out and is not marked as timed either.
  if (count <= 0) return true;
  if (!AddRange(prefix, 0, count > kMaxIndex ? kMaxIndex : count - 1)) return false;
  if (timed && timedKinds_.PutValue(prefix[0], true) != 0) return false;
  return true;
}

// Returns the number an owner already has, or gives it the lowest free one. All channels of a row
// therefore share a number, and rows that never ask leave no gap: if rows 0 and 2 have patched
// inputs and row 1 has none, they get patches 0 and 1.
bool SummaryBuilder::TakeNumber(Hashtable<uint32_t, int32_t>& owners, Hashtable<int32_t, bool>& taken,
                                uint32_t owner, int32_t& outNumber) {
  const int32_t* known = owners.GetValuePointer(owner);
  if (known != nullptr) {
    outNumber = *known;
    return true;
  }
  int32_t n = 0;
  while (taken.ContainsKey(n)) ++n;
  outNumber = n;
  return taken.PutValue(n, true) == 0 && owners.PutValue(owner, n) == 0;
}

bool SummaryBuilder::AddNetworkAddresses(uint32_t frameIndex, const Message& card) {
  const char* ip = nullptr;
  if (card.ReadStringPointer("ip", ip) == 0 && ip != nullptr) {
    const uint32_t address = ParseDottedIPAddress(ip);
    // An address that parses to 0 is ignored; the frame then gets no assign entry from this card.
    if (address != 0) {
      MessageRef assign = ObtainMessageFromPool(address);
      if (!assign || resultConfig_->PutSingleValueRangeMapping(
                         Address(cc::kReelix, cc::kServer, cc::kAssign, int16_t(frameIndex)), assign) != 0) {
        return false;
      }
      // The first usable address found in the walk is kept for the summary, whereas each usable
      // one gets its assign entry above.
      if (counts_.frameNetworkAddress == 0) counts_.frameNetworkAddress = address;
    }
  }
  const char* netmask = nullptr;
  // Looked for on every network card until one gives a value other than 0, even on cards without a
  // usable "ip".
  if (counts_.frameNetworkNetmask == 0 && card.ReadStringPointer("netmask", netmask) == 0 && netmask != nullptr) {
    counts_.frameNetworkNetmask = ParseDottedIPAddress(netmask);
  }
  return true;
}

bool SummaryBuilder::AddPlaybackUnit(uint32_t frameIndex, const Message& card) {
  int32_t unit = -1;
  // A card without a usable "tapxid" is simply no playback unit, which is not an error.
  if (card.ReadInt32("tapxid", unit) != 0 || unit < 0 || unit > kMaxIndex) return true;
  const int32_t frameDSP = frameIndex < Zeb9ConfigGenerator::kSystemPluginsFrameIndex ? int32_t(frameIndex)
                                                                                      : kSystemPluginsDSP;
  MessageRef chans = ObtainMessageFromPool();
  if (!chans) return false;
  int32_t numChannels = 0;
  MessageRef row;
  for (uint32_t r = 0; card.ReadMessage("row", r, row) == 0 && row; ++r) {
    MessageRef channel;
    for (uint32_t j = 0; row->ReadMessage("channel", j, channel) == 0 && channel; ++j) {
      // Channels without "cdx" are listed as -1, so the position in "chans" still matches the
      // channel's place on the card.
      if (chans->AppendInt32("chans", ReadInt32Or(*channel, "cdx", -1)) != 0) return false;
      ++numChannels;
    }
  }
  // The chain stops at the first step that could not store its part. A card without channels still
  // becomes a unit; its channel entry has count 0 and is dropped in Finish.
  return AddValueRange(Address(cc::kReelix, cc::kInput, cc::kChannel), RangeParam::kUnique, 0, unit, chans) &&
         AddIndex(Address(cc::kReelix), unit) && AddRange(Address(cc::kReelix, cc::kDeck), 0, kDecksPerUnit - 1) &&
         AddTwoIndex(Address(cc::kReelix, cc::kDeck), kDecksPerUnit, unit) &&
         AddTwoIndex(Address(cc::kReelix, cc::kChannel), numChannels, unit) &&
         AddIndex(Address(cc::kReelix, cc::kFrame, int16_t(unit)), frameDSP) &&
         playbackUnits_.PutValue(int16_t(unit), uint8_t(frameDSP)) == 0;
}

bool SummaryBuilder::AddRoomAcousticsUnit(const Message& card) {
  int32_t unit = -1;
  // As with playback units, a missing or unusable ID adds nothing and lets the walk go on.
  if (card.ReadInt32("ambraid", unit) != 0 || unit < 0 || unit > kMaxIndex) return true;
  return AddIndex(Address(cc::kAmbra), unit) &&
         AddTwoIndex(Address(cc::kAmbra, cc::kChannel), kAmbraChannels, unit) &&
         AddTwoIndex(Address(cc::kAmbra, cc::kEarlyReflection), kAmbraChannels, unit) &&
         AddRange(Address(cc::kAmbra, cc::kReverb), 0, 1);
}

// Finds the channel at the same place in the partner row: row 0 looks into row 1, and any other
// row looks into row 0. For row 0, a partner channel with "cdx" 5 and "stp" 0 gives the address of
// output channel 5.
ControlPointValue SummaryBuilder::LoopbackOf(const Message& card, uint32_t rowIndex, uint32_t channelIndex) const {
  MessageRef other;
  MessageRef channel;
  int32_t cdx = -1;
  if (card.ReadMessage("row", rowIndex == 0 ? 1 : 0, other) != 0 || !other ||
      other->ReadMessage("channel", channelIndex, channel) != 0 || !channel ||
      channel->ReadInt32("cdx", cdx) != 0 || !InRange(cdx, 0, kMaxIndex)) {
    // Without a partner that has a valid "cdx" the value stays empty.
    return ControlPointValue();
  }
  int16_t kind = cc::kInput;
  int32_t stp = 0;
  // The "stp" matters only when looking from row 0; a partner found in row 0 is always given as an
  // input.
  if (rowIndex == 0 && channel->ReadInt32("stp", stp) == 0) kind = stp > 0 ? cc::kAux : cc::kOutput;
  return ControlPointValue(Address(kind, cc::kChannel, int16_t(cdx)));
}

bool SummaryBuilder::WalkRow(uint32_t frameIndex, uint32_t entry, int32_t cardType, const Message& card,
                             uint32_t rowIndex, const Message& row) {
  // Taken before anything can return, so each row uses up one number even if it has no channels.
  const uint32_t rowId = globalRow_++;
  int32_t bandCount = 0;
  int32_t dynamicsCount = 0;
  bool typed = false;
  bool delay = false;
  int32_t delayMs = 0;
  MessageRef plugins;
  bool bandsCut = false;
  bandCount = ReadRowEQBandCount(row, &bandsCut);
  if (bandsCut) {
    (void)WriteLogLine(kLogWarning, "Zeb9ConfigGenerator:  a row asks for more than %i EQ bands; it gets %i\n",
                       int(kMaxEQBandsPerChannel), int(bandCount));
  }
  if (row.ReadMessage("plugins", plugins) == 0 && plugins) {
    if (ReadBoolOr(*plugins, "dynamics", false)) {
      const int32_t compType = ReadInt32Or(*plugins, "comptype", 0);
      // A "comptype" of 2 gives two dynamics units and other values one; 0 also leaves out the
      // type entry. With "dynamics" off there are none, whatever the type says.
      dynamicsCount = compType == 2 ? 2 : 1;
      typed = compType != 0;
    }
    delay = ReadBoolOr(*plugins, "delay", false);
    delayMs = ReadInt32Or(*plugins, "delayms", 0);
  }
  const int32_t frameDSP = frameIndex < Zeb9ConfigGenerator::kSystemPluginsFrameIndex ? int32_t(frameIndex)
                                                                                      : kSystemPluginsDSP;
  int32_t executing = frameDSP;
  int32_t reporting = frameDSP;
  // Without "executeon" both stay at the frame's own DSP, which relies on the read leaving its
  // target alone when the field is absent.
  if (row.ReadInt32("executeon", executing) == 0 &&
      (frameIndex == Zeb9ConfigGenerator::kSystemPluginsFrameIndex || ReadInt32Or(row, "remotemode", 0) == 2)) {
    reporting = executing;
  }

  MessageRef channel;
  for (uint32_t j = 0; row.ReadMessage("channel", j, channel) == 0 && channel; ++j) {
    int32_t cdx = -1;
    // A channel that cannot be addressed is passed over, but j still counts it, so the positions
    // computed below stay true to the card.
    if (channel->ReadInt32("cdx", cdx) != 0 || !InRange(cdx, 0, kMaxIndex)) continue;
    const int16_t c = int16_t(cdx);
    int32_t stp = 0;
    const int16_t registered = ChannelKind(*channel, &stp);
    const bool auxLike = registered == cc::kAux || registered == cc::kListen;
    // Aux and Listen channels share the aux address space from here on; only the index registered
    // under its own kind below keeps them apart.
    const int16_t kind = auxLike ? cc::kAux : registered;
    if (auxLike && !AddValueRange(Address(cc::kAux, cc::kType), RangeParam::kType, stp, c)) return false;

    if (!AddIndex(Address(registered), c)) return false;
    if (auxLike && !AddIndex(Address(cc::kAux, cc::kListen), c)) return false;
    // Marks the shared kind, so a Listen channel marks kAux.
    if (timedKinds_.PutValue(kind, true) != 0) return false;
    if (cardType == 12 || cardType == 13 || cardType == 30) {
      if (!AddIndex(Address(cc::kAnalog, kind), c)) return false;
      // Type 30 is registered twice, once with the other analog cards and once under its own
      // longer prefix.
      if (cardType == 30 && !AddIndex(Address(cc::kAnalog, cc::kAnalog, kind), c)) return false;
    }
    if (typed && !AddIndex(Address(kind, cc::kDynamics, cc::kType), c)) return false;
    if (kind == cc::kInput && HasInputPatch(cardType)) {
      int32_t patch = 0;
      // The row owns the patch, so its input channels all land under the same patch number.
      if (!TakeNumber(rowPatches_, takenPatches_, rowId, patch) ||
          !AddIndex(Address(cc::kInput, cc::kPatch, int16_t(patch)), c)) {
        return false;
      }
    }
    // Needs both entries: one gives the channel a single delay, the other ties it to its delay
    // value. Channels with equal "delayms" share a parameter.
    if (delay && (!AddTwoIndex(Address(kind, cc::kDelay), 1, c) ||
                  !AddValueRange(Address(kind, cc::kDelay), RangeParam::kDelay, delayMs, c))) {
      return false;
    }
    if (bandCount > 0 && !AddTwoIndex(Address(kind, cc::kEQ), bandCount, c)) return false;
    if (dynamicsCount > 0 && !AddTwoIndex(Address(kind, cc::kDynamics), dynamicsCount, c)) return false;
    const uint32_t slot = LinkSlot(kind);
    int32_t link = 0;
    if (!TakeNumber(rowLinks_[slot], takenLinks_[slot], rowId, link) ||
        !AddIndex(Address(kind, cc::kLink, int16_t(link)), c)) {
      return false;
    }
    // Meter and clip follow the reporting DSP, the dynamics meter the executing one. For frame 2
    // with "executeon" 5, meter and clip go to 2 and the dynamics meter to 5; with "remotemode" 2
    // all three go to 5.
    if (!PutRouting(Address(kind, cc::kMeter, c), reporting) || !PutRouting(Address(kind, cc::kClip, c), reporting) ||
        !PutRouting(Address(kind, cc::kDynamics, cc::kMeter, c), executing)) {
      return false;
    }
    // Packs card type, frame, slot and channel place into one byte each, high to low. Card type 12
    // in frame 2, slot 3, row 0, channel 5 gives 0x0C020305.
    const uint32_t position = (uint32_t(cardType) & 0xFF) << 24 | (frameIndex & 0xFF) << 16 | (entry & 0xFF) << 8 |
                              ((rowIndex * kChannelsPerRow + j) & 0xFF);
    // Each channel gets a loopback entry, which is empty unless the card is of type 22.
    if (!PutInitial(Address(kind, cc::kChannel, cc::kPosition, c), ControlPointValue(int32_t(position))) ||
        !PutInitial(Address(kind, cc::kChannel, cc::kLoopback, c),
                    cardType == 22 ? LoopbackOf(card, rowIndex, j) : ControlPointValue())) {
      return false;
    }
  }
  return true;
}

bool SummaryBuilder::WalkCard(uint32_t frameIndex, uint32_t entry, const Message& card) {
  int32_t dspId = -1;
  // The DSP number of a card is registered as a frame of its own.
  if (card.ReadInt32("dspid", dspId) == 0 && InRange(dspId, 0, kMaxIndex) &&
      frames_.AppendRange(IndexRange(int16_t(dspId), int16_t(dspId))) != 0) {
    return false;
  }
  const int32_t cardType = ReadInt32Or(card, "cardType", 0);
  if ((cardType == 16 || cardType == 17 || InRange(cardType, 31, 33)) && !AddNetworkAddresses(frameIndex, card)) {
    return false;
  }
  // Narrower than the test above: type 16 has network addresses but makes no playback unit.
  if ((cardType == 17 || InRange(cardType, 31, 33)) && !AddPlaybackUnit(frameIndex, card)) return false;
  if ((cardType == 18 || cardType == 19) && !AddRoomAcousticsUnit(card)) return false;

  MessageRef row;
  for (uint32_t r = 0; card.ReadMessage("row", r, row) == 0 && row; ++r) {
    if (!WalkRow(frameIndex, entry, cardType, card, r, *row)) return false;
  }
  return true;
}

bool SummaryBuilder::WalkFrame(uint32_t frameIndex, const Message& state) {
  if (frameIndex < Zeb9ConfigGenerator::kSystemPluginsFrameIndex) {
    if (frames_.AppendRange(IndexRange(int16_t(frameIndex), int16_t(frameIndex))) != 0) return false;
    // An ordinary frame answers for its own two link addresses, 0 and 1. The system plug-ins frame
    // has none and is not listed as a frame here.
    if (!PutRouting(Address(cc::kFrame, cc::kLink, int16_t(frameIndex), 0), int32_t(frameIndex)) ||
        !PutRouting(Address(cc::kFrame, cc::kLink, int16_t(frameIndex), 1), int32_t(frameIndex))) {
      return false;
    }
  }
  MessageRef slot;
  for (uint32_t k = 0; state.ReadMessage("slot", k, slot) == 0; ++k) {
    MessageRef card;
    if (!slot || slot->ReadMessage("card", card) != 0 || !card) continue;
    if (!WalkCard(frameIndex, k, *card)) return false;
  }
  return true;
}

// Moves the staged sets into the Config. It must run after the whole walk, because merging and the
// highest indices need complete sets.
bool SummaryBuilder::Finish(Config& result) {
  auto it = ranges_.MakeIterator();
  const ControlPointAddress* prefix;
  IndexRangeSet* set;
  while (it.GetNextKeyAndValue(prefix, set) == 0) {
    set->MergeOverlappingRanges();
    if (result.PutSingleMapping(*prefix, *set) != 0) return false;
    const bool single = prefix->GetUsedLength() == 1;
    // Only one-component prefixes stand for the channels themselves. Writing the times touches the
    // initial values and not ranges_, so the iteration is not disturbed. Inputs get times for pan
    // as well as for level.
    if (single && timedKinds_.ContainsKey((*prefix)[0])) {
      if (!AddTimedPoints(*prefix, cc::kLevel, *set)) return false;
      if ((*prefix)[0] == cc::kInput && !AddTimedPoints(*prefix, cc::kPan, *set)) return false;
    }
    if (!single) continue;
    // The counts are highest index plus 1, not the number of channels: inputs 0 and 7 give 8. The
    // -1 makes an empty set count as 0.
    const int32_t highest = int32_t(set->GetLargestLast(-1)) + 1;
    if ((*prefix)[0] == cc::kInput) counts_.inputs = highest;
    if ((*prefix)[0] == cc::kOutput) counts_.outputs = highest;
    if ((*prefix)[0] == cc::kAux) counts_.auxes = highest;
  }

  for (uint32_t i = 0; i < valueRanges_.GetNumItems(); ++i) {
    ValueRangeEntry& e = valueRanges_[i];
    // Reuses a mapping already stored for this prefix, so channels delayed by 10 and by 25 become
    // two entries of one mapping instead of the second replacing the first.
    DoubleValueRangeMappingRef mapping = result.GetValueRangeMapping(e.prefix);
    if (!mapping) {
      mapping.SetItem(NewObject<DoubleValueRangeMapping>(), true);
      if (!mapping) {
        MSGKIT_WARN_OUT_OF_MEMORY;
        return false;
      }
      if (result.PutDoubleValueRangeMapping(e.prefix, mapping) != 0) return false;
    }
    e.indices.MergeOverlappingRanges();
    if (mapping->PutValue(e.indices, e.param) != 0) return false;
  }

  for (uint32_t i = 0; i < twoIndexEntries_.GetNumItems(); ++i) {
    TwoIndexEntry& e = twoIndexEntries_[i];
    if (e.count < 1) continue;
    DoubleMappingRef mapping;
    if (result.GetDoubleMapping(e.prefix, mapping) != 0 || !mapping) {
      mapping.SetItem(NewObject<DoubleMapping>(), true);
      if (!mapping) {
        MSGKIT_WARN_OUT_OF_MEMORY;
        return false;
      }
      if (result.PutDoubleMapping(e.prefix, mapping) != 0) return false;
    }
    e.firstIndices.MergeOverlappingRanges();
    // Four EQ bands give second indices 0 to 3. Very large counts are cut so that the end still
    // fits 16 bits.
    const IndexRangeSet second(IndexRange(0, int16_t(e.count > kMaxIndex + 1 ? kMaxIndex : e.count - 1)));
    if (mapping->PutValue(e.firstIndices, second) != 0) return false;
  }

  if (!frames_.IsEmpty()) {
    frames_.MergeOverlappingRanges();
    if (result.PutSingleMapping(Address(cc::kFrame), frames_) != 0) return false;
  }
  result.MergeRanges();
  return true;
}

// Returns null if anything could not be stored or a required count is missing.
ConfigRef SummaryBuilder::Build() {
  ConfigRef result(NewObject<Config>());
  if (!result) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return ConfigRef();
  }
  resultConfig_ = result.GetItem();

  // "numplayers" may be absent and then counts as 1; the other three fields must be there. Buses
  // and VGroups are also marked as timed.
  if (!AddCountedKind("numbuses", Address(cc::kBus), true, -1) ||
      !AddCountedKind("numplayers", Address(cc::kAutomation), false, 1) ||
      !AddCountedKind("numbuses", Address(cc::kPanoscape, cc::kBus), false, -1) ||
      !AddCountedKind("numvgroups", Address(cc::kVGroup), true, -1) ||
      !AddCountedKind("numassigns", Address(cc::kAssign), false, -1)) {
    return ConfigRef();
  }
  counts_.buses = ReadInt32Or(config_, "numbuses", 0);

  // The system has the single index 0, and marking it as timed gives it level times like a channel
  // kind.
  if (!AddIndex(Address(cc::kSystem), 0) || timedKinds_.PutValue(cc::kSystem, true) != 0 ||
      !AddRange(Address(cc::kVGroup, cc::kIndex), 0, 1) || !AddRange(Address(cc::kScript), 0, kScriptSlots - 1)) {
    return ConfigRef();
  }
  counts_.scriptSlots = kScriptSlots;

  MessageRef frame;
  for (uint32_t i = 0; config_.ReadMessage("frame", i, frame) == 0; ++i) {
    MessageRef state;
    // The index moves on for a frame that is passed over, so addresses carry the frame's place in
    // the configuration.
    if (!frame || !ReadTakingPartState(*frame, state)) continue;
    if (!WalkFrame(i, *state)) return ConfigRef();
  }
  if (!Finish(*result)) return ConfigRef();
  return result;
}

}  // namespace

// Gives 0 when the row has no "plugins", when "eq" is off and when "numeqs" is negative. A null
// outClamped is allowed.
int32_t ReadRowEQBandCount(const Message& row, bool* outClamped) {
  if (outClamped != nullptr) *outClamped = false;
  MessageRef plugins;
  if (row.ReadMessage("plugins", plugins) != 0 || !plugins || !ReadBoolOr(*plugins, "eq", false)) return 0;
  const int32_t bands = ReadInt32Or(*plugins, "numeqs", 0);
  if (bands <= kMaxEQBandsPerChannel) return bands < 0 ? 0 : bands;
  if (outClamped != nullptr) *outClamped = true;
  return kMaxEQBandsPerChannel;
}

ConfigRef Zeb9ConfigGenerator::BuildConfigSummary(const Message& config, Hashtable<ControlPointAddress, uint8_t>& routing,
                                                  Hashtable<int16_t, uint8_t>& playbackUnits,
                                                  ControlPointValueTable& initialValues, ConfigSummaryCounts& counts) {
  // Emptied first, so nothing from an earlier configuration remains, even when the build fails.
  routing.Clear();
  playbackUnits.Clear();
  initialValues.Clear();
  counts = ConfigSummaryCounts();
  SummaryBuilder builder(config, routing, playbackUnits, initialValues, counts);
  return builder.Build();
}

}  // namespace msgkit
