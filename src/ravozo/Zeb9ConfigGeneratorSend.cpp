// Zeb9ConfigGeneratorSend.cpp — assembling and sending the whole frame configuration.
#include "ravozo/Zeb9ConfigGenerator.h"

#include "msgkit/message/Message.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"
#include "ravozo/Zeb9SysexClasses.h"

namespace msgkit {

namespace {

// Turns one frame configuration into a fixed series of sysex messages: the I/O points, the
// plug-ins, the mixer sizes and, if asked for, a finish message. SendConfig makes a working copy
// and runs the steps of one ConfigSendPass over it in that order. The order matters, because the
// plug-in walk reads row fields such as _linkBase after the I/O point step has had the copy, and
// it gathers the DSPs, limit sums and slot counts that the mixer step sends. Bodies are built in a
// SysexData and leave through the generator's Dispatch, addressed to the whole target set or to
// one DSP.
constexpr uint8_t kConfigClass = 0x7D;
constexpr uint8_t kPluginsBeginCommand = 0x00;
constexpr uint8_t kPluginsEndCommand = 0x01;
constexpr uint8_t kPluginCommand = 0x02;
constexpr uint8_t kIOPointsBeginCommand = 0x05;
constexpr uint8_t kIOPointsEndCommand = 0x06;
constexpr uint8_t kMeterSubchainsCommand = 0x08;
constexpr uint8_t kPlaybackUnitCommand = 0x14;
constexpr uint8_t kMixPointLimitClass = 0x00;
constexpr uint8_t kMixPointLimitCommand = 0x22;
constexpr uint8_t kMixPointLimitTag = 0x02;
constexpr uint8_t kMixerClass = 0x10;
constexpr uint8_t kMixerSizesCommand = 0x00;
constexpr uint8_t kConfigFinishCommand = 0x1C;
constexpr uint8_t kMeterSubchainsTag = 0x06;
// Program version 0x40601 << 8, its bits 0, 8, 16 and 24.
constexpr uint8_t kProgramVersionBytes[] = {0x00, 0x01, 0x06, 0x04};

// Both ends count, so WalkRow makes nine passes, 0 to 8. A plug-in with another priority, or with
// none, is not sent.
constexpr int32_t kMaxPluginPriority = 8;
constexpr uint32_t kMeterSubchains = 3;
constexpr uint32_t kPluginOffsets = 4;
constexpr uint32_t kLoggedParams = 5;
// The count goes out in one 7-bit byte: more parameters could not be told apart.
constexpr uint32_t kMaxPluginParams = 127;
// The largest value one data byte can carry. It fills the meter positions that no plug-in has
// claimed.
constexpr uint8_t kNoSubchain = 127;
constexpr int64_t kMaxU14 = 0x3FFF;
// Floor for the bus slot count in SendMixerSettings: 2 output and 3 aux slots still give 8, while
// 6 and 5 give 11.
constexpr int32_t kMinMixerBusSlots = 8;

// WalkCard in the summary code tests for the same card types, 16, 17 and 31 to 33, so a new
// network card type has to be added in both places.
[[nodiscard]] bool IsNetworkAudioCard(int32_t cardType) {
  return cardType == 16 || cardType == 17 || (cardType >= 31 && cardType <= 33);
}

// A frame below the system plug-ins index is its own DSP number; that index and those above it map
// to kSystemPluginsDSP.
[[nodiscard]] int32_t FrameDSPNumber(uint32_t frameIndex) {
  return frameIndex < Zeb9ConfigGenerator::kSystemPluginsFrameIndex ? int32_t(frameIndex) : kSystemPluginsDSP;
}

// Works on 64 bits so that sums of 32-bit values arrive here unwrapped: 20000 becomes 16383 and -5
// becomes 0.
[[nodiscard]] int64_t ClampU14(int64_t v) { return v < 0 ? 0 : (v > kMaxU14 ? kMaxU14 : v); }

// The data bytes of one sysex; big enough for the longest plug-in message. Remembers
// the first append that did not fit.
class SysexData {
 public:
  // A sysex data byte must have its top bit clear, so only the low 7 bits are kept: 200 goes out
  // as 72.
  void Byte(uint32_t value) { Put(uint8_t(value & 0x7F)); }
  // The low 14 bits, low group first.
  void U14(uint32_t value) {
    // 300 goes out as 44, 2. Bits above the 14th are dropped without notice, so sizes go through
    // ClampU14 before they get here.
    Byte(value);
    Byte(value >> 7);
  }
  // Five 7-bit groups, low first; bits above 31 are 0.
  void U35(uint32_t value) {
    // The shifts are 0, 7, 14, 21 and 28, so the last group carries just bits 28 to 31. For
    // example -2, as unsigned 0xFFFFFFFE, goes out as 7E 7F 7F 7F 0F in hex.
    for (uint32_t shift = 0; shift < 35; shift += 7) Byte(shift < 32 ? value >> shift : 0);
  }
  // Once false it stays false, so a single check after the last append covers the whole body.
  [[nodiscard]] bool Ok() const { return ok_; }
  [[nodiscard]] const uint8_t* Bytes() const { return bytes_; }
  [[nodiscard]] uint32_t Length() const { return length_; }

 private:
  void Put(uint8_t b) {
    if (length_ < sizeof(bytes_)) {
      bytes_[length_++] = b;
    } else {
      ok_ = false;
    }
  }

  // A plug-in message has 14 bytes besides its parameters: DSP, subchain and type, four offsets of
  // two bytes, the count and two closing bytes. With 127 parameters of five bytes that makes 649,
  // and the buffer holds 651. Further fields in SendPlugin need a larger constant here.
  uint8_t bytes_[16 + kMaxPluginParams * 5];
  uint32_t length_ = 0;
  bool ok_ = true;
};

// A deep copy of `config` (sub-Messages included), so the bases written by the passes
// never reach the caller's Message. Null when it cannot be made.
[[nodiscard]] MessageRef DeepCopy(const Message& config) {
  const uint32_t size = config.FlattenedSize();
  ByteBufferRef buffer = ObtainByteBufferFromPool(size);  // logs running out of memory
  if (!buffer) return MessageRef();
  // Going through the flat form makes new sub-Messages instead of sharing references to the
  // caller's, which is what makes the copy deep.
  config.Flatten(buffer->GetBuffer());
  MessageRef copy = ObtainMessageFromPool();
  if (!copy || copy->Unflatten(buffer->GetBuffer(), size) != 0) return MessageRef();
  return copy;
}

}  // namespace

// One run of SendConfig over a deep copy of the configuration.
class ConfigSendPass {
 public:
  // Keeps references only, so the generator, the target set and the copy must outlive the pass.
  // The totals start at zero and are never reset, so a pass serves one run.
  ConfigSendPass(Zeb9ConfigGenerator& generator, const TargetDSPSet& targets, Message& config,
                 uint8_t* outFirstNetworkFrame)
      : generator_(generator), targets_(targets), config_(config), outFirstNetworkFrame_(outFirstNetworkFrame) {}

  void SendIOPoints(const Message* sendRequest);
  void SendPlugins();
  void SendMixerSettings();
  // The system plug-ins DSP is the data byte here, not the destination; the message goes to the
  // whole target set.
  void SendFinish() { SendToTargets(kMixerClass, kConfigFinishCommand, OneByte(kSystemPluginsDSP)); }

 private:
  // A frame that is a member of the target set, with its meter subchains.
  struct TargetFrame {
    // Also serves as the DSP number to which the meter subchains are sent.
    int32_t frameIndex = 0;
    // Position n belongs to the plug-in whose "meteron" is n + 1.
    uint8_t meterSubchains[kMeterSubchains] = {kNoSubchain, kNoSubchain, kNoSubchain};
  };

  void WalkFrame(uint32_t frameIndex, const Message& state);
  void WalkRow(uint32_t frameIndex, uint32_t entry, uint32_t rowIndex, int32_t cardType, const Message& row,
               TargetFrame& frame);
  void SendPlugin(uint32_t frameIndex, uint32_t entry, uint32_t rowIndex, int32_t cardType, const Message& row,
                  const Message& plugin, int32_t type);
  [[nodiscard]] bool ReadBase(const Message& row, const char* name, const char* what, uint32_t frameIndex,
                              uint32_t entry, uint32_t rowIndex, int32_t& inOutParam) const;

  [[nodiscard]] static SysexData OneByte(uint32_t value) {
    SysexData data;
    data.Byte(value);
    return data;
  }
  void SendToTargets(uint8_t classByte, uint8_t command, const SysexData& data);
  void SendToDSP(int32_t dsp, uint8_t classByte, uint8_t command, const SysexData& data);

  Zeb9ConfigGenerator& generator_;
  const TargetDSPSet& targets_;
  Message& config_;
  // May be null. It is written at most once, and the caller's value stays when no network card is
  // met.
  uint8_t* outFirstNetworkFrame_;
  // Holds for the whole pass, so network cards in later slots or frames do not replace the first
  // frame found.
  bool foundNetworkFrame_ = false;

  Hashtable<int32_t, int32_t> dspFrames_;     // DSP -> frame, in the order DSPs were met
  // Summed in 64 bits and clamped only on sending, so large limits cannot wrap into a small one.
  Hashtable<int32_t, int64_t> mixPointLimits_;  // executing DSP -> sum of its rows' limits
  Queue<TargetFrame> targetFrames_;
  int64_t inputSlots_ = 0;   // highest "cdx" + 1 of channels without "stp"
  int64_t outputSlots_ = 0;  // ... with "stp" 0 or less
  int64_t auxSlots_ = 0;     // ... with "stp" above 0
  // Highest ordinary frame index that takes part, plus 1. Gaps count too: frames 0 and 3 give 4.
  int32_t numFrames_ = 0;
};

void ConfigSendPass::SendToTargets(uint8_t classByte, uint8_t command, const SysexData& data) {
  SysexWriter writer;
  if (writer.BeginTargetedMessage(targets_, classByte, command) != 0) return;
  // An empty body is valid, as in the begin and end markers, and skips AppendBytes. Dispatch is
  // called either way, and its second argument says whether the complete body got in.
  generator_.Dispatch(writer, data.Ok() && (data.Length() == 0 || writer.AppendBytes(data.Bytes(), data.Length()) == 0));
}

void ConfigSendPass::SendToDSP(int32_t dsp, uint8_t classByte, uint8_t command, const SysexData& data) {
  SysexWriter writer;
  if (writer.BeginMessage(uint8_t(dsp & 0x7F), classByte, command) != 0) return;
  generator_.Dispatch(writer, data.Ok() && (data.Length() == 0 || writer.AppendBytes(data.Bytes(), data.Length()) == 0));
}

// Hands the working copy to GenerateIOPoints and AllocateHSBChannels before anything is sent. This
// class reads the row bases and subchain IDs but never writes them, so this step has to come
// before SendPlugins.
void ConfigSendPass::SendIOPoints(const Message* sendRequest) {
  Queue<IOPoint> points;
  generator_.GenerateIOPoints(targets_, config_, sendRequest, points);
  Zeb9ConfigGenerator::AllocateHSBChannels(points, config_);
  Zeb9ConfigGenerator::PrintIOPointLegend(points, "Begin sending I/O Points...");

  SendToTargets(kConfigClass, kIOPointsBeginCommand, SysexData());
  // Counts down with an unsigned index, so the last point goes out first and an empty list sends
  // just the two markers. Hidden points are left out here, although the legend above was given
  // them too.
  for (uint32_t i = points.GetNumItems(); i-- > 0;) {
    if (!points[i].hidden) generator_.SendIOPoint(targets_, points[i]);
  }
  SendToTargets(kConfigClass, kIOPointsEndCommand, SysexData());
}

// Brackets the plug-ins of the frames that take part with a begin and an end marker, then sends
// the meter subchains. The DSP table starts with the system plug-ins DSP, so that one is
// considered for mixer settings even if no card names it.
void ConfigSendPass::SendPlugins() {
  (void)WriteLogLine(kLogDebug, "Begin generating DSP Plugins config...\n");
  (void)dspFrames_.PutValue(kSystemPluginsDSP, int32_t(Zeb9ConfigGenerator::kSystemPluginsFrameIndex));

  bool sampleSync = false;
  (void)config_.ReadBool("samplesync", sampleSync);  // absent: no sample sync
  SysexData begin;
  begin.Byte(sampleSync ? 1 : 0);
  for (uint8_t b : kProgramVersionBytes) begin.Byte(b);
  SendToTargets(kConfigClass, kPluginsBeginCommand, begin);

  MessageRef frame;
  for (uint32_t j = 0; config_.ReadMessage("frame", j, frame) == 0; ++j) {
    MessageRef state;
    // A frame that is passed over still uses up its index, so the frames after it keep their
    // numbers.
    if (!frame || !ReadTakingPartState(*frame, state)) continue;
    WalkFrame(j, *state);
  }

  SendToTargets(kConfigClass, kPluginsEndCommand, SysexData());
  // The body has seven bytes: the tag, then three pairs of a subchain and a zero. It goes to the
  // one frame it describes, not to the target set.
  for (uint32_t i = targetFrames_.GetNumItems(); i-- > 0;) {
    const TargetFrame& f = targetFrames_[i];
    SysexData data;
    data.Byte(kMeterSubchainsTag);
    for (uint8_t subchain : f.meterSubchains) {
      data.Byte(subchain);
      data.Byte(0);
    }
    SendToDSP(f.frameIndex, kConfigClass, kMeterSubchainsCommand, data);
  }
  (void)WriteLogLine(kLogDebug, "Done configuring DSP Plugins\n");
}

// Walks the cards of one frame. Its plug-ins and playback units are sent whether or not the frame
// itself is targeted; being targeted only decides whether its meter subchains are kept for
// sending.
void ConfigSendPass::WalkFrame(uint32_t frameIndex, const Message& state) {
  TargetFrame frame;
  frame.frameIndex = int32_t(frameIndex);
  if (frameIndex < Zeb9ConfigGenerator::kSystemPluginsFrameIndex) {
    // Frames arrive in rising order, so the last assignment is the highest.
    numFrames_ = int32_t(frameIndex) + 1;
    (void)dspFrames_.PutValue(int32_t(frameIndex), int32_t(frameIndex));  // the table logs out of memory
    (void)WriteLogLine(kLogDebug, " Begin plugins for frame %i...\n", int(frameIndex));
  } else if (frameIndex == Zeb9ConfigGenerator::kSystemPluginsFrameIndex) {
    (void)WriteLogLine(kLogDebug, " Begin plugins for System Plugins page...\n");
  } else {
    (void)WriteLogLine(kLogDebug, " Begin plugins for frame %i...\n", int(frameIndex));
  }

  MessageRef slot;
  for (uint32_t k = 0; state.ReadMessage("slot", k, slot) == 0; ++k) {
    MessageRef card;
    // An empty slot is passed over but still counted, so k remains the slot position used in log
    // lines.
    if (!slot || slot->ReadMessage("card", card) != 0 || !card) continue;
    const int32_t cardType = ReadInt32Or(*card, "cardType", 0);
    if (!foundNetworkFrame_ && IsNetworkAudioCard(cardType)) {
      foundNetworkFrame_ = true;
      if (outFirstNetworkFrame_ != nullptr) *outFirstNetworkFrame_ = uint8_t(frameIndex);
    }
    int32_t tapxId = 0;
    if (card->ReadInt32("tapxid", tapxId) == 0) {
      SysexData data;
      data.Byte(uint32_t(FrameDSPNumber(frameIndex)));
      // Widened first so that adding 1 cannot overflow. The byte is one above "tapxid": 4 goes out
      // as 5, and -1 as 0.
      data.Byte(uint32_t(int64_t(tapxId) + 1));
      SendToTargets(kPlaybackUnitClass, kPlaybackUnitCommand, data);
    }
    int32_t dspId = 0;
    // A card with a "dspid" adds a further DSP to those that SendMixerSettings visits.
    if (card->ReadInt32("dspid", dspId) == 0) (void)dspFrames_.PutValue(dspId, int32_t(frameIndex));

    MessageRef row;
    // Unlike the slots, the rows end at the first null one.
    for (uint32_t r = 0; card->ReadMessage("row", r, row) == 0 && row; ++r) {
      WalkRow(frameIndex, k, r, cardType, *row, frame);
    }
  }

  if (frameIndex < Zeb9ConfigGenerator::kSystemPluginsFrameIndex &&
      Zeb9ConfigGenerator::IsFrameTargeted(targets_, int32_t(frameIndex))) {
    (void)targetFrames_.AppendItem(frame);  // the queue logs running out of memory
  }
}

// Adds the mix-point limit and the channel slots to the totals first. These count even for a row
// without both subchain IDs, which returns before its plug-ins are looked at.
void ConfigSendPass::WalkRow(uint32_t frameIndex, uint32_t entry, uint32_t rowIndex, int32_t cardType,
                             const Message& row, TargetFrame& frame) {
  int32_t executeOn = 0;
  int32_t limit = 0;
  const bool hasExecuteOn = row.ReadInt32("executeon", executeOn) == 0;
  if (hasExecuteOn && row.ReadInt32("mixpointlimit", limit) == 0) {
    // Rows that execute on the same DSP add up: limits of 100 and 50 give 150.
    int64_t* sum = mixPointLimits_.GetValuePointer(executeOn);
    if (sum != nullptr) {
      *sum += limit;
    } else {
      (void)mixPointLimits_.PutValue(executeOn, limit);  // the table logs out of memory
    }
  }

  MessageRef channel;
  for (uint32_t c = 0; row.ReadMessage("channel", c, channel) == 0 && channel; ++c) {
    int32_t cdx = -1;
    if (channel->ReadInt32("cdx", cdx) != 0 || cdx < 0) continue;
    int32_t stp = 0;
    // Picks the total that this channel can raise. It is an extent, not a count: a single input
    // channel with "cdx" 11 gives 12 slots.
    int64_t& slots = channel->ReadInt32("stp", stp) != 0 ? inputSlots_ : (stp <= 0 ? outputSlots_ : auxSlots_);
    if (int64_t(cdx) + 1 > slots) slots = int64_t(cdx) + 1;
  }

  int32_t subchainID = 0;
  int32_t remoteSubchainID = 0;
  if (row.ReadInt32("_subchainID", subchainID) != 0 || row.ReadInt32("_remotesubchainID", remoteSubchainID) != 0) {
    return;
  }
  // One pass per priority sends the plug-ins in rising priority, and in list order within the same
  // one.
  for (int32_t priority = 0; priority <= kMaxPluginPriority; ++priority) {
    MessageRef plugin;
    for (uint32_t p = 0; row.ReadMessage("dspplugins", p, plugin) == 0; ++p) {
      if (!plugin) continue;
      // Stands before the priority test, so a plug-in that is never sent can still claim a meter
      // position. The repeated passes give the same result, and when several rows claim one
      // position the row walked last keeps it.
      const int32_t meterOn = ReadInt32Or(*plugin, "meteron", 0);
      if (meterOn >= 1 && meterOn <= int32_t(kMeterSubchains)) {
        frame.meterSubchains[meterOn - 1] = uint8_t(subchainID & 0x7F);
      }
      int32_t pluginPriority = 0;
      int32_t type = 0;
      if (plugin->ReadInt32("priority", pluginPriority) != 0 || pluginPriority != priority ||
          plugin->ReadInt32("type", type) != 0) {
        continue;
      }
      SendPlugin(frameIndex, entry, rowIndex, cardType, row, *plugin, type);
    }
  }
}

// On failure the parameter is left as it was, so the caller goes on with the negative marker
// itself.
bool ConfigSendPass::ReadBase(const Message& row, const char* name, const char* what, uint32_t frameIndex,
                              uint32_t entry, uint32_t rowIndex, int32_t& inOutParam) const {
  int32_t base = 0;
  if (row.ReadInt32(name, base) == 0) {
    inOutParam = base;
    return true;
  }
  (void)WriteLogLine(kLogError, "Error retrieving %s! (%i/%i/%i)\n", what, int(frameIndex), int(entry),
                     int(rowIndex));
  return false;
}

void ConfigSendPass::SendPlugin(uint32_t frameIndex, uint32_t entry, uint32_t rowIndex, int32_t cardType,
                                const Message& row, const Message& plugin, int32_t type) {
  const int32_t ownDSP = int32_t(frameIndex);
  const int32_t dsp = ReadInt32Or(plugin, "remoteframe", ownDSP);
  const int32_t executeOn = ReadInt32Or(row, "executeon", ownDSP);
  const int32_t subchainID = ReadInt32Or(row, "_subchainID", 0);
  const int32_t remoteSubchainID = ReadInt32Or(row, "_remotesubchainID", 0);
  const bool roomAcousticsLocal = (cardType == 18 || cardType == 19) && type == 7;
  // A plug-in on another DSP is addressed by the remote subchain. With frame 2, "remoteframe" 5
  // and IDs 10 and 3, subchain 3 is sent; type 7 on a card of type 18 or 19 would keep 10.
  const int32_t subchain = (dsp == ownDSP || roomAcousticsLocal) ? subchainID : remoteSubchainID;

  const uint32_t numParams = plugin.CountFieldItems("param", kInt32TypeCode);
  // Checked before the body is built, so an oversized plug-in is left out whole and not cut short.
  if (numParams > kMaxPluginParams) {
    (void)WriteLogLine(kLogError,
                       "Zeb9ConfigGenerator:  plugin of type %i in row %i/%i/%i has %u params, more than %u; "
                       "not sent\n",
                       int(type), int(frameIndex), int(entry), int(rowIndex), unsigned(numParams),
                       unsigned(kMaxPluginParams));
    return;
  }

  (void)WriteLogLine(kLogDebug, "  Sending plugin for dsp %i, type %i subchainID %i (%i params)\n", int(dsp),
                     int(type), int(subchain), int(numParams));
  SysexData data;
  data.Byte(uint32_t(dsp));
  data.Byte(uint32_t(subchain));
  data.Byte(uint32_t(type));
  for (uint32_t i = 0; i < kPluginOffsets; ++i) {
    int32_t offset = 0;
    (void)plugin.ReadInt32("offset", i, offset);  // missing: 0
    // Four offsets go out even when fewer are stored, which keeps the fields behind them in fixed
    // positions.
    data.U14(uint32_t(offset));
  }
  data.Byte(numParams);
  for (uint32_t i = 0; i < numParams; ++i) {
    int32_t param = 0;
    (void)plugin.ReadInt32("param", i, param);  // counted above, so present
    // These negative values are markers for a channel base held in the row. With "_linkBase" 48, a
    // parameter of -2 goes out as 48; values without a case pass unchanged.
    switch (param) {
      case -2: (void)ReadBase(row, "_linkBase", "stored output link base", frameIndex, entry, rowIndex, param); break;
      case -5: (void)ReadBase(row, "_expBase", "row expansion channel base", frameIndex, entry, rowIndex, param); break;
      case -4:
        (void)ReadBase(row, "_passthroughBase", "stored passthrough link base", frameIndex, entry, rowIndex, param);
        break;
      default: break;
    }
    if (i < kLoggedParams) {
      (void)WriteLogLine(kLogDebug, "   param %u: %li (0x%lx)\n", unsigned(i), long(param),
                         static_cast<unsigned long>(uint32_t(param)));
    }
    data.U35(uint32_t(param));
  }
  // The closing two bytes are not part of the parameter count, and both are sent for local
  // plug-ins as well.
  data.Byte(uint32_t(executeOn));
  data.Byte(uint32_t(remoteSubchainID));
  SendToTargets(kConfigClass, kPluginCommand, data);
}

// Needs the totals and the DSP table that SendPlugins fills, so it must run after it.
void ConfigSendPass::SendMixerSettings() {
  int32_t numPlayers = 0;
  int32_t numBuses = 0;
  int32_t numAssigns = 0;
  int32_t numVGroups = 0;
  (void)config_.ReadInt32("numplayers", numPlayers);  // absent: 0
  (void)config_.ReadInt32("numbuses", numBuses);
  (void)config_.ReadInt32("numassigns", numAssigns);
  (void)config_.ReadInt32("numvgroups", numVGroups);

  // Sizes above what 14 bits carry are sent as the largest one rather than wrapped
  // into a smaller mixer.
  const int64_t a = ClampU14(inputSlots_);
  const int64_t b = ClampU14(outputSlots_);
  const int64_t c = ClampU14(auxSlots_);
  const int64_t busSlots = ClampU14(b + c > kMinMixerBusSlots ? b + c : kMinMixerBusSlots);
  // The 17 sizes are told apart by position alone, two bytes each, so the zeros must stay to hold
  // their places.
  const int64_t sizes[] = {a, 0, a, ClampU14(uint16_t(numPlayers)), ClampU14(uint16_t(numBuses)),
                           ClampU14(uint16_t(numAssigns)), b, c, ClampU14(uint16_t(numVGroups)), 0, 0, 0, 0, 0,
                           busSlots, c, numFrames_};
  SysexData sizeData;
  for (int64_t v : sizes) sizeData.U14(uint32_t(v));

  auto it = dspFrames_.MakeIterator();
  const int32_t* dsp;
  while ((dsp = it.NextKey()) != nullptr) {
    // DSPs met during the walk but outside the target set get neither message. A targeted one
    // without any limit is sent a limit of 0.
    if (!Zeb9ConfigGenerator::IsFrameTargeted(targets_, *dsp)) continue;
    const int64_t* limit = mixPointLimits_.GetValuePointer(*dsp);
    SysexData limitData;
    limitData.Byte(kMixPointLimitTag);
    limitData.U14(uint32_t(ClampU14(limit != nullptr ? *limit : 0)));
    SendToDSP(*dsp, kMixPointLimitClass, kMixPointLimitCommand, limitData);
    SendToDSP(*dsp, kMixerClass, kMixerSizesCommand, sizeData);
  }
}

// Returns with nothing sent when the configuration has no fields or cannot be copied; in both
// cases outFirstNetworkFrame is left untouched.
void Zeb9ConfigGenerator::SendConfig(const TargetDSPSet& targets, const Message& config, const Message* sendRequest,
                                     bool finish, bool log, uint8_t* outFirstNetworkFrame) {
  if (config.GetNumFields() == 0) return;
  if (log) (void)WriteLogLine(kLogInfo, "Sending config to %s.\n", targets.ToString().Cstr());

  MessageRef copy = DeepCopy(config);
  if (!copy) {
    (void)WriteLogLine(kLogError, "Zeb9ConfigGenerator:  could not copy the config, nothing sent\n");
    return;
  }
  ConfigSendPass pass(*this, targets, *copy, outFirstNetworkFrame);
  pass.SendIOPoints(sendRequest);
  pass.SendPlugins();
  pass.SendMixerSettings();
  if (finish) pass.SendFinish();
}

void Zeb9ConfigGenerator::PrintIOPointLegend(const Queue<IOPoint>& points, const char* title) {
  (void)WriteLogLine(kLogDebug, "%s\n", title);
  (void)WriteLogLine(kLogDebug, "| Displayed as: (Sonavo sending)\n");
  (void)WriteLogLine(kLogDebug, "| {Casl Frame, SubChain ID, Casl Index 0, Link Channel, Type, SubType}\n");
  (void)WriteLogLine(kLogDebug, "|  {Physical Frame, Slot, Card Channel, Attenuation}\n");
  (void)WriteLogLine(kLogDebug, "|   {Expansion Frame, Expansion Channel, Expansion Slot}\n");
  (void)WriteLogLine(kLogDebug, "|    {Link Xmit Frame, Link Xmit Channel}\n");
  (void)WriteLogLine(kLogDebug, "|     {Meter Frame, Meter SubChain ID, Tapx Meter Frame}\n");
  (void)WriteLogLine(kLogDebug, "|      <LowChannelAffinity, ChannelGroupID>\n");
  // Sorts a copy, because SendIOPoints sends the caller's list in its own order after this call. A
  // count that differs shows that the copy ran out of memory; whatever was copied is then printed
  // unsorted.
  Queue<IOPoint> sorted(points);
  if (sorted.GetNumItems() != points.GetNumItems()) {
    MSGKIT_WARN_OUT_OF_MEMORY;
  } else {
    sorted.SortRange(CompareIOPointsForLegend);
  }
  for (uint32_t i = 0; i < sorted.GetNumItems(); ++i) sorted[i].Print();
  (void)WriteLogLine(kLogDebug, "---------------------------------------------------------\n");
}

}  // namespace msgkit
