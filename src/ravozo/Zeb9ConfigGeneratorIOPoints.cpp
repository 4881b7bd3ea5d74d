// Zeb9ConfigGeneratorIOPoints.cpp — turns the configured channels into the frame's I/O points.
#include "ravozo/Zeb9ConfigGenerator.h"

#include "msgkit/message/Message.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/Log.h"

namespace msgkit {

namespace {

constexpr uint32_t kPassthroughsPerRow = 8;
constexpr uint32_t kBundleResetFirst = 2;
constexpr uint32_t kBundleResetLast = 9;
constexpr uint32_t kIndexedKinds = 3;      // kinds 0, 1 and 2 have their own index tables
constexpr uint32_t kSubchainDSPs = 64;     // DSP ids with a subchain counter
constexpr int32_t kNone = 127;             // "none" in frame and slot bytes
constexpr int32_t kUsableHSBChannels = 400;
constexpr int32_t kDefaultLinkXmitBias = 8;
constexpr int32_t kExpansionBiasOffset = 8;
constexpr uint8_t kChannelMark = 0x01;     // the current subchain received a channel point
constexpr uint8_t kExtraMark = 0x02;       // ... or an extra point
constexpr uint8_t kReturnPointType = 6;

using IndexSet = Hashtable<int32_t, bool>;

[[nodiscard]] int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The kind that "stp" gives: 0 for -1 and below, 1 for 0, 2 above (no arithmetic, so
// any int32 from the file is safe).
[[nodiscard]] int32_t KindOfSubType(int32_t stp) { return stp < 0 ? 0 : (stp == 0 ? 1 : 2); }

// Kinds 0, 3, 5 and 7 carry their signal on an HSB channel of their own.
[[nodiscard]] bool KindOwnsHSBChannel(int32_t kind) {
  return kind == 0 || kind == 3 || kind == 5 || kind == 7;
}

// Replaces `name` in `row` by one int32. The row is part of the caller's configuration
// copy; a failed append leaves the key out (warned), which the later passes read as absent.
void WriteRowKey(Message& row, const char* name, int32_t value) {
  (void)row.DeleteField(name);  // absent is fine
  if (row.AppendInt32(name, value) != 0) {
    (void)WriteLogLine(kLogWarning, "Zeb9ConfigGenerator:  could not write \"%s\" into a row\n", name);
  }
}

// Remote modes. Values below 0 and above 5 take the same road as the values above 5.
enum class RemoteMode : int32_t { kLocal = 0, kMode1 = 1, kMode2 = 2, kCardDSP = 3, kMode4 = 4, kReturn = 5 };

// What one row decides for all its channels.
struct RowContext {
  Message* row = nullptr;
  uint32_t rowIndex = 0;
  int32_t mode = 0;
  int32_t caslFrame = 0;
  int32_t returnDSP = 0;
  uint8_t nd = 0;
  uint16_t dly = 0;
  uint8_t tapxMeterFrame = kNone;
  bool usesExpansion = false;
  uint8_t expansionFrame = kNone;
  uint8_t expansionSlot = Zeb9ConfigGenerator::kFrameDSPSlot;
  bool disableExpansion = false;
  bool disableLinkXmit = false;
  bool forceMeterFrame = false;
  // 64 bits: the biases come from the file and are added to channel numbers.
  int64_t expansionBias = 0;
  int64_t linkXmitBias = kDefaultLinkXmitBias;
  int32_t forcedSubType = -1;
  int32_t fixMeterSubchainBias = 0;
  int32_t expansionCounter = 0;

  [[nodiscard]] bool Is(RemoteMode m) const { return mode == static_cast<int32_t>(m); }
  [[nodiscard]] bool IsMode2Or4() const { return Is(RemoteMode::kMode2) || Is(RemoteMode::kMode4); }
};

// One run of the I/O points pass. Every table lives only for the run.
class IOPointsPass {
 public:
  IOPointsPass(Zeb9ConfigGenerator& generator, const TargetDSPSet& targets, Message& config,
               const Message* sendSettings, Queue<IOPoint>& outPoints)
      : generator_(generator), targets_(targets), config_(config), sendSettings_(sendSettings),
        points_(outPoints) {}

  void Run();

 private:
  void CollectUsedIndices(int32_t kind);
  void WalkFrame(uint32_t frameIndex, const Message& state);
  void WalkCard(uint32_t entry, const Message& card);
  void WalkRow(uint32_t rowIndex, Message& row, const Message& card);
  void ReadRowContext(uint32_t rowIndex, Message& row, const Message& card, RowContext& ctx);
  void AddChannelPoint(RowContext& ctx, uint32_t channelIndex, const Message& channel);
  void AddExtraPoint(const RowContext& ctx, IOPoint point, uint16_t channelIndex);
  void AddPassthroughs();
  void FinishSubchains();
  [[nodiscard]] uint16_t AllocateIndex(int32_t kind);
  void Append(const IOPoint& point);

  [[nodiscard]] uint8_t SubchainOf(int32_t dsp) const {
    return dsp >= 0 && dsp < int32_t(kSubchainDSPs) ? subchainCounters_[dsp] : 0;
  }
  void Mark(int32_t dsp, uint8_t bit) {
    if (dsp >= 0 && dsp < int32_t(kSubchainDSPs)) subchainMarks_[dsp] |= bit;
  }

  Zeb9ConfigGenerator& generator_;
  const TargetDSPSet& targets_;
  Message& config_;
  const Message* sendSettings_;
  Queue<IOPoint>& points_;

  IndexSet usedIndices_[kIndexedKinds];
  int32_t nextHSBChannel_ = 0;
  int32_t groupCounter_ = 0;
  uint8_t subchainCounters_[kSubchainDSPs] = {};
  uint8_t subchainMarks_[kSubchainDSPs] = {};
  uint8_t subchainPosition_ = 0;
  int32_t currentFrame_ = 0;
  bool systemPluginsPage_ = false;
  uint8_t slotNumber_ = 0;
  int32_t defaultChannelType_ = 0;
  uint16_t cardBase_ = 0;
  int16_t remoteCounter_ = 0;
  bool cardRemote_ = false;
};

void IOPointsPass::Run() {
  for (int32_t kind = 0; kind < int32_t(kIndexedKinds); ++kind) CollectUsedIndices(kind);

  for (uint32_t bundle = kBundleResetFirst; bundle <= kBundleResetLast; ++bundle) {
    generator_.SendBundleSetting(targets_, bundle, 0);
  }

  MessageRef frame;
  for (uint32_t f = 0; config_.ReadMessage("frame", f, frame) == 0; ++f) {
    MessageRef state;
    if (!frame || !ReadTakingPartState(*frame, state)) continue;
    WalkFrame(f, *state);
  }

  if (nextHSBChannel_ > kUsableHSBChannels) {
    (void)WriteLogLine(kLogCritical,
                       "Zeb9ConfigGenerator:  Config contains uses %lu HSB channels!  Channels above %lu "
                       "won't work!\n",
                       (unsigned long)nextHSBChannel_, (unsigned long)(kUsableHSBChannels - 1));
  } else {
    (void)WriteLogLine(kLogInfo, "Zeb9ConfigGenerator:  %lu HSB channels allocated for this config.\n",
                       (unsigned long)nextHSBChannel_);
  }
}

// Indices that the configuration fixes ("cdx" >= 0). The kind here is by "stp" alone, a
// channel without it counting as kind 0 whatever its card's default.
void IOPointsPass::CollectUsedIndices(int32_t kind) {
  MessageRef frame;
  for (uint32_t f = 0; config_.ReadMessage("frame", f, frame) == 0; ++f) {
    MessageRef state;
    if (!frame || !ReadTakingPartState(*frame, state)) continue;
    MessageRef slot;
    for (uint32_t k = 0; state->ReadMessage("slot", k, slot) == 0; ++k) {
      MessageRef card;
      if (!slot || slot->ReadMessage("card", card) != 0 || !card) continue;
      MessageRef row;
      for (uint32_t r = 0; card->ReadMessage("row", r, row) == 0 && row; ++r) {
        MessageRef channel;
        for (uint32_t j = 0; row->ReadMessage("channel", j, channel) == 0 && channel; ++j) {
          int32_t stp = 0;
          const int32_t channelKind = channel->ReadInt32("stp", stp) == 0 ? KindOfSubType(stp) : 0;
          int32_t cdx = -1;
          if (channelKind != kind || channel->ReadInt32("cdx", cdx) != 0 || cdx < 0) continue;
          (void)usedIndices_[kind].PutValue(cdx, true);  // the table logs running out of memory
        }
      }
    }
  }
}

void IOPointsPass::WalkFrame(uint32_t frameIndex, const Message& state) {
  currentFrame_ = int32_t(frameIndex);
  systemPluginsPage_ = frameIndex == Zeb9ConfigGenerator::kSystemPluginsFrameIndex;
  (void)WriteLogLine(kLogDebug, " Begin I/O points for frame %lu...\n", (unsigned long)frameIndex);
  MessageRef slot;
  for (uint32_t k = 0; state.ReadMessage("slot", k, slot) == 0; ++k) {
    MessageRef card;
    if (!slot || slot->ReadMessage("card", card) != 0 || !card) continue;
    WalkCard(k, *card);
  }
}

void IOPointsPass::WalkCard(uint32_t entry, const Message& card) {
  slotNumber_ = SlotNumberForEntry(entry, systemPluginsPage_);
  defaultChannelType_ = ReadInt32Or(card, "defaultchantype", 0);
  const uint32_t rows = card.CountFieldItems("row", kMessageTypeCode);
  // The card's remote range (extra points of remote modes 2 and 5) follows the
  // channels its rows can own.
  cardBase_ = uint16_t(nextHSBChannel_ + int32_t(kChannelsPerRow * rows));
  remoteCounter_ = int16_t(cardBase_);
  cardRemote_ = false;
  subchainPosition_ = 0;
  for (uint8_t& mark : subchainMarks_) mark = 0;

  MessageRef row;
  for (uint32_t r = 0; card.ReadMessage("row", r, row) == 0 && row; ++r) WalkRow(r, *row, card);

  if (cardRemote_) groupCounter_ += 2;
  generator_.SendCardSettings(targets_, currentFrame_, slotNumber_, card, sendSettings_);
  if (int32_t(remoteCounter_) > int32_t(cardBase_)) nextHSBChannel_ = remoteCounter_;
}

void IOPointsPass::ReadRowContext(uint32_t rowIndex, Message& row, const Message& card, RowContext& ctx) {
  ctx.row = &row;
  ctx.rowIndex = rowIndex;
  MessageRef plugins;
  if (row.ReadMessage("plugins", plugins) == 0 && plugins) {
    // Without "comptype" the dynamics count as the ordinary kind.
    if (ReadBoolOr(*plugins, "dynamics", false)) ctx.nd = ReadInt32Or(*plugins, "comptype", 0) == 2 ? 2 : 1;
    if (ReadBoolOr(*plugins, "delay", false)) ctx.dly = uint16_t(int64_t(ReadInt32Or(*plugins, "delayms", 0)) * 10);
  }
  ctx.mode = ReadInt32Or(row, "remotemode", 0);
  ctx.disableExpansion = ReadBoolOr(row, "disableexpansion", false);
  ctx.disableLinkXmit = ReadBoolOr(row, "disablelinkxmit", false);
  ctx.forceMeterFrame = ReadBoolOr(row, "forcemeterframe", false);
  int32_t bias = 0;
  ctx.expansionBias = row.ReadInt32("expansionchannelbias", bias) == 0 ? int64_t(bias) + kExpansionBiasOffset : 0;
  ctx.linkXmitBias = ReadInt32Or(row, "linkxmitchannelbias", kDefaultLinkXmitBias);

  int32_t executeOn = -1;
  const bool hasExecuteOn = row.ReadInt32("executeon", executeOn) == 0;
  // A card without "dspid" or a row without "executeon" (the editor always writes them
  // for these modes) keeps the work on the current frame.
  const int32_t cardDSP = ReadInt32Or(card, "dspid", currentFrame_);
  switch (ctx.mode) {
    case int32_t(RemoteMode::kMode1):
    case int32_t(RemoteMode::kMode2):
    case int32_t(RemoteMode::kMode4):
      ctx.caslFrame = currentFrame_;
      break;
    case int32_t(RemoteMode::kCardDSP):
      ctx.caslFrame = cardDSP;
      break;
    case int32_t(RemoteMode::kReturn):
      ctx.caslFrame = cardDSP;
      ctx.returnDSP = hasExecuteOn ? executeOn : currentFrame_;
      break;
    default:
      ctx.caslFrame = hasExecuteOn ? executeOn : currentFrame_;
      // System plugins run wherever their rows say; later rows and cards follow.
      if (systemPluginsPage_) currentFrame_ = ctx.caslFrame;
      break;
  }
  if (ctx.Is(RemoteMode::kMode4) && hasExecuteOn) ctx.tapxMeterFrame = uint8_t(executeOn);

  (void)WriteLogLine(kLogDebug, "   Begin I/O points for frame %lu, slot %lu, bank %lu...\n",
                     (unsigned long)currentFrame_, (unsigned long)slotNumber_, (unsigned long)rowIndex);

  ctx.usesExpansion = ctx.mode != 0 || ctx.caslFrame != currentFrame_ || systemPluginsPage_;
  if (ctx.usesExpansion && ctx.caslFrame >= 0 && ctx.caslFrame <= 0xFF) {
    (void)Zeb9ConfigGenerator::FindDSPLocation(config_, uint8_t(ctx.caslFrame), &ctx.expansionFrame,
                                               &ctx.expansionSlot);  // not found: 127 and 2 stay
  }
  if (ctx.Is(RemoteMode::kMode1)) ctx.expansionSlot = slotNumber_;
}

void IOPointsPass::WalkRow(uint32_t rowIndex, Message& row, const Message& card) {
  WriteRowKey(row, "_linkBase", nextHSBChannel_);
  RowContext ctx;
  ReadRowContext(rowIndex, row, card, ctx);

  const bool disablePassthroughs = ReadBoolOr(row, "disablepassthroughs", false);
  const bool disableChannels = ReadBoolOr(row, "disablechannels", false);
  ctx.forcedSubType = ReadInt32Or(row, "forcechannelsubtype", -1);
  if (!disableChannels) {
    ctx.fixMeterSubchainBias = ReadInt32Or(row, "fixmetersubchainbias", 0);
    MessageRef channel;
    for (uint32_t j = 0; row.ReadMessage("channel", j, channel) == 0 && channel; ++j) {
      AddChannelPoint(ctx, j, *channel);
    }
  }
  if (ctx.Is(RemoteMode::kLocal)) ++groupCounter_;

  int32_t passthroughBase = int32_t(remoteCounter_) - int32_t(kPassthroughsPerRow);
  if (ctx.Is(RemoteMode::kLocal)) passthroughBase = nextHSBChannel_;
  if (ctx.Is(RemoteMode::kMode4)) passthroughBase = nextHSBChannel_ - int32_t(kPassthroughsPerRow);
  WriteRowKey(row, "_passthroughBase", passthroughBase);

  if (ctx.usesExpansion && !disablePassthroughs && !ctx.disableLinkXmit && ctx.Is(RemoteMode::kLocal)) {
    AddPassthroughs();
  }

  int32_t bundleIndex = 0;
  int32_t bundle = 0;
  if (Zeb9ConfigGenerator::IsFrameTargeted(targets_, currentFrame_) &&
      row.ReadInt32("bundleindex", bundleIndex) == 0 && row.ReadInt32("bundle", bundle) == 0) {
    generator_.SendBundleSetting(TargetDSPSet(uint8_t(currentFrame_)), uint32_t(bundleIndex), bundle);
  }

  int32_t subchainID = SubchainOf(currentFrame_);
  if (ctx.Is(RemoteMode::kReturn)) {
    subchainID = SubchainOf(ctx.returnDSP) + (ctx.returnDSP == ctx.caslFrame ? 1 : 0);
  }
  WriteRowKey(row, "_subchainID", subchainID);
  WriteRowKey(row, "_remotesubchainID", SubchainOf(ctx.caslFrame));

  // A row marked "nosubchainid" shares its subchains with the next row.
  if (!ReadBoolOr(row, "nosubchainid", false)) FinishSubchains();
}

void IOPointsPass::FinishSubchains() {
  for (uint8_t bit : {kChannelMark, kExtraMark}) {
    for (uint32_t dsp = 0; dsp < kSubchainDSPs; ++dsp) {
      if ((subchainMarks_[dsp] & bit) != 0) ++subchainCounters_[dsp];
    }
  }
  for (uint8_t& mark : subchainMarks_) mark = 0;
  subchainPosition_ = 0;
}

void IOPointsPass::AddPassthroughs() {
  for (uint32_t i = 0; i < kPassthroughsPerRow; ++i) {
    IOPoint point;
    point.linkChannel = int16_t(nextHSBChannel_++);
    point.channelGroupID = groupCounter_;
    point.lowChannelAffinity = LowChannelAffinity::Anywhere;
    point.hidden = true;
    Append(point);
  }
  ++groupCounter_;
}

uint16_t IOPointsPass::AllocateIndex(int32_t kind) {
  IndexSet& used = usedIndices_[Clamp(kind, 0, int32_t(kIndexedKinds) - 1)];
  int32_t index = 0;
  while (used.ContainsKey(index)) ++index;
  (void)used.PutValue(index, true);  // the table logs running out of memory
  return uint16_t(index);
}

void IOPointsPass::Append(const IOPoint& point) {
  (void)points_.AppendItem(point);  // the queue logs running out of memory; the point is lost
}

void IOPointsPass::AddChannelPoint(RowContext& ctx, uint32_t channelIndex, const Message& channel) {
  int32_t forcedSubType = ctx.forcedSubType;
  (void)channel.ReadInt32("forcechannelsubtype", forcedSubType);  // the channel's own wins
  int32_t cdx = 0;
  if (channel.ReadInt32("cdx", cdx) != 0) return;  // not a configured channel
  int32_t stp = -1;
  const bool hasStp = channel.ReadInt32("stp", stp) == 0;
  int32_t kind = hasStp ? KindOfSubType(stp) : defaultChannelType_;
  const uint16_t index = cdx < 0 ? AllocateIndex(kind) : uint16_t(cdx);

  const bool ownsHSB = KindOwnsHSBChannel(kind);
  const int16_t linkChannel = ownsHSB ? int16_t(nextHSBChannel_++) : int16_t(-1);
  if (ctx.IsMode2Or4() && kind == 3) kind = 0;

  Mark(ctx.caslFrame, kChannelMark);
  if (kind != 5) Mark(currentFrame_, kChannelMark);

  const bool isReturn = ctx.Is(RemoteMode::kReturn);
  const bool isLocal = ctx.Is(RemoteMode::kLocal);
  IOPoint point;
  point.caslFrame = uint8_t(ctx.caslFrame);
  point.subChainID = SubchainOf(ctx.caslFrame);
  point.subChainPosition = subchainPosition_;
  point.linkChannel = linkChannel;
  point.cardChannel = uint8_t(ctx.rowIndex * kChannelsPerRow + channelIndex);
  point.type = isReturn ? kReturnPointType : uint8_t(kind);
  point.subType = forcedSubType >= 0 ? uint8_t(forcedSubType) : (stp != -1 ? uint8_t(stp) : uint8_t(255));
  point.attenuation = channel.HasField("stp") ? 0 : 2;
  point.nd = ctx.nd;
  point.dly = ctx.dly;
  point.caslIndex0 = isReturn ? 0 : index;
  const bool physical = isLocal && !systemPluginsPage_;
  point.slot = physical ? slotNumber_ : uint8_t(kNone);
  point.physicalFrame = physical ? uint8_t(currentFrame_) : uint8_t(kNone);
  point.expansionFrame = ctx.disableExpansion ? uint8_t(kNone) : ctx.expansionFrame;
  point.expansionSlot = ctx.expansionSlot;

  int64_t expansionChannel = ctx.expansionBias;
  if (ctx.usesExpansion && !ctx.disableExpansion) {
    expansionChannel += ownsHSB ? linkChannel : nextHSBChannel_ + ctx.expansionCounter++;
  }
  point.expansionChannel = int16_t(expansionChannel);
  if (channelIndex == 0) WriteRowKey(*ctx.row, "_expBase", point.expansionChannel);

  point.linkXmitFrame = uint8_t(kNone);
  point.linkXmitChannel = -1;
  if (ownsHSB && isLocal && !ctx.disableLinkXmit) {
    point.linkXmitFrame = uint8_t(currentFrame_);
    if (currentFrame_ != kNone) {
      point.linkXmitChannel = int16_t(ctx.usesExpansion ? linkChannel + ctx.linkXmitBias : int64_t(linkChannel));
    }
  }

  int32_t meterSource = kNone;
  if (ctx.IsMode2Or4() || ctx.forceMeterFrame) {
    meterSource = ctx.caslFrame;
  } else if (isLocal) {
    meterSource = point.physicalFrame;
  } else if (isReturn) {
    meterSource = ctx.returnDSP;
  }
  point.meterFrame = uint8_t(meterSource);
  point.meterSubChainID = meterSource >= 0 && meterSource < int32_t(kSubchainDSPs) ? SubchainOf(meterSource) : 0;
  point.tapxMeterFrame = ctx.tapxMeterFrame;
  point.channelGroupID = groupCounter_ + (ctx.IsMode2Or4() ? 1 : 0);
  point.lowChannelAffinity = isReturn ? LowChannelAffinity::PreferLow
                                      : (ownsHSB ? LowChannelAffinity::NeedsLow : LowChannelAffinity::NotUsed);

  // Some plug-in chains meter an earlier point on this point's subchain.
  if (ctx.fixMeterSubchainBias != 0) {
    const int64_t target = int64_t(points_.GetNumItems()) + ctx.fixMeterSubchainBias;
    if (target >= 0 && target < int64_t(points_.GetNumItems())) {
      points_[uint32_t(target)].meterSubChainID = point.meterSubChainID;
    }
  }
  Append(point);
  AddExtraPoint(ctx, point, index);
  ++subchainPosition_;
}

void IOPointsPass::AddExtraPoint(const RowContext& ctx, IOPoint point, uint16_t channelIndex) {
  if (ctx.Is(RemoteMode::kLocal) || ctx.Is(RemoteMode::kCardDSP)) return;

  if (ctx.Is(RemoteMode::kReturn)) {
    // The signal comes back over the card's remote range to the DSP named by "executeon".
    uint8_t returnFrame = kNone;
    uint8_t returnSlot = Zeb9ConfigGenerator::kFrameDSPSlot;
    if (ctx.returnDSP >= 0 && ctx.returnDSP <= 0xFF) {
      (void)Zeb9ConfigGenerator::FindDSPLocation(config_, uint8_t(ctx.returnDSP), &returnFrame,
                                                 &returnSlot);  // not found: 127 and 2 stay
    }
    cardRemote_ = true;
    Mark(ctx.returnDSP, kExtraMark);
    const int16_t ch = remoteCounter_++;
    const uint8_t rs = uint8_t(SubchainOf(ctx.returnDSP) + (ctx.returnDSP == ctx.caslFrame ? 1 : 0));
    point.caslFrame = uint8_t(ctx.returnDSP);
    point.subChainID = rs;
    point.linkChannel = ch;
    point.type = 0;
    point.subType = 255;
    point.caslIndex0 = channelIndex;
    point.expansionFrame = returnFrame;
    point.expansionSlot = returnSlot;
    point.expansionChannel = ch;
    point.linkXmitFrame = returnFrame;
    point.linkXmitChannel = ch;
    point.meterFrame = uint8_t(ctx.returnDSP);
    point.meterSubChainID = ctx.returnDSP >= 0 && ctx.returnDSP < int32_t(kSubchainDSPs) ? rs : 0;
    point.channelGroupID = groupCounter_ + 1;
    point.lowChannelAffinity = LowChannelAffinity::NeedsLow;
    point.hidden = false;
    Append(point);
    return;
  }

  cardRemote_ = true;
  Mark(currentFrame_, kExtraMark);
  point.channelGroupID = groupCounter_ + (ctx.Is(RemoteMode::kMode2) ? 0 : 1);
  point.subChainID = uint8_t(SubchainOf(currentFrame_) + (ctx.caslFrame == currentFrame_ ? 1 : 0));
  point.lowChannelAffinity = LowChannelAffinity::PreferLow;
  if (ctx.Is(RemoteMode::kMode1)) {
    point.type = 0;
    point.expansionFrame = kNone;
    point.expansionChannel = 0;
  } else if (ctx.IsMode2Or4()) {
    const int16_t ch = ctx.Is(RemoteMode::kMode4) ? int16_t(nextHSBChannel_ - 1) : remoteCounter_++;
    point.caslFrame = uint8_t(currentFrame_);
    point.linkChannel = ch;
    point.expansionFrame = uint8_t(currentFrame_);
    point.expansionChannel = ch;
    point.expansionSlot = slotNumber_;
    point.type = 3;
  }
  Append(point);
}

}  // namespace

void Zeb9ConfigGenerator::GenerateIOPoints(const TargetDSPSet& targets, Message& config,
                                           const Message* sendSettings, Queue<IOPoint>& outPoints) {
  IOPointsPass pass(*this, targets, config, sendSettings, outPoints);
  pass.Run();
}

}  // namespace msgkit
