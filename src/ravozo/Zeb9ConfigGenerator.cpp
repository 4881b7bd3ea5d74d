// Zeb9ConfigGenerator.cpp — configuration walk helpers and the single configuration sysexes.
#include "ravozo/Zeb9ConfigGenerator.h"

#include "msgkit/message/Message.h"
#include "msgkit/util/Log.h"
#include "ravozo/Zeb9SysexClasses.h"

#include <cstdio>

namespace msgkit {

namespace {

constexpr uint8_t kIOPointClass = 0x7D;
constexpr uint8_t kIOPointCommand = 0x07;
constexpr uint8_t kFrameSettingCommand = 0x00;
constexpr uint8_t kBundleClass = 0x29;
constexpr uint8_t kBundleCommand = 0x01;
constexpr uint8_t kBundleSettingTag = 0x08;
constexpr uint32_t kBundleValueChars = 5;
constexpr uint8_t kNoSlot = 127;
// Slot entries below this one are the frame's fixed slots; DSP cards sit from here on.
constexpr uint32_t kFirstCardSlotEntry = 4;

// Accumulates appends to one writer and remembers the first failure, so that a partly
// built sysex is never sent.
class SysexBuilder {
 public:
  explicit SysexBuilder(SysexWriter& writer) : writer_(writer) {}
  void Byte(uint32_t value) {
    if (ok_) ok_ = writer_.AppendByte(uint8_t(value & 0x7F)) == 0;
  }
  // Two 7-bit groups, low first; a negative value goes out as 0.
  void U14(int32_t value) {
    const uint32_t v = value < 0 ? 0u : uint32_t(value);
    Byte(v & 0x7F);
    Byte((v >> 7) & 0x7F);
  }
  void TextAndNul(const char* text) {
    for (const char* c = text; *c != '\0'; ++c) Byte(uint8_t(*c));
    Byte(0);
  }
  [[nodiscard]] bool Ok() const { return ok_; }

 private:
  SysexWriter& writer_;
  bool ok_ = true;
};

}  // namespace

bool ReadTakingPartState(const Message& frame, MessageRef& outState) {
  bool enabled = false;
  if (frame.ReadBool("enabled", enabled) != 0 || !enabled) return false;
  return frame.ReadMessage("state", outState) == 0 && outState;
}

const char* LowChannelAffinityName(LowChannelAffinity affinity) {
  switch (affinity) {
    case LowChannelAffinity::NeedsLow: return "NeedsLow";
    case LowChannelAffinity::PreferLow: return "PreferLow";
    case LowChannelAffinity::Anywhere: return "Anywhere";
    case LowChannelAffinity::NotUsed: return "NotUsed";
  }
  return "???";
}

void IOPoint::Print() const {
  (void)WriteLogLine(kLogDebug,
                     "| IOPt: {%3u,%3u,%3u,%3i,%3u,%3u} {%3u,%3u,%3u,%3u} {%3u,%3i,%3u} {%3u,%3i} "
                     "{%3u,%3u,%3u} <%s,%i>%s nd=%u dly=%u\n",
                     unsigned(caslFrame), unsigned(subChainID), unsigned(caslIndex0), int(linkChannel),
                     unsigned(type), unsigned(subType), unsigned(physicalFrame), unsigned(slot),
                     unsigned(cardChannel), unsigned(attenuation), unsigned(expansionFrame),
                     int(expansionChannel), unsigned(expansionSlot), unsigned(linkXmitFrame),
                     int(linkXmitChannel), unsigned(meterFrame), unsigned(meterSubChainID),
                     unsigned(tapxMeterFrame), LowChannelAffinityName(lowChannelAffinity),
                     int(channelGroupID), hidden ? " HIDDEN" : "", unsigned(nd), unsigned(dly));
}

int32_t CompareIOPointsForLegend(const IOPoint* a, const IOPoint* b, void* /*cookie*/) {
  if (a->linkChannel != b->linkChannel) return a->linkChannel < b->linkChannel ? -1 : 1;
  if (a->channelGroupID != b->channelGroupID) return a->channelGroupID < b->channelGroupID ? -1 : 1;
  if (a->caslIndex0 != b->caslIndex0) return a->caslIndex0 < b->caslIndex0 ? -1 : 1;
  return 0;
}

int32_t CompareInt16Items(const int16_t* a, const int16_t* b, void* /*cookie*/) {
  return int32_t(*a) - int32_t(*b);
}

uint8_t SlotNumberForEntry(uint32_t entry, bool systemPluginsPage) {
  if (systemPluginsPage || entry == 3) return kNoSlot;
  if (entry < 3) return uint8_t(entry);
  return entry - 1 > kNoSlot ? kNoSlot : uint8_t(entry - 1);
}

int32_t Zeb9ConfigGenerator::FindDSPLocation(const Message& config, uint8_t dspId,
                                             uint8_t* outFrame, uint8_t* outSlot) {
  MessageRef frame;
  for (uint32_t f = 0; config.ReadMessage("frame", f, frame) == 0; ++f) {
    MessageRef state;
    if (!frame || !ReadTakingPartState(*frame, state)) continue;
    if (f == dspId) {
      *outFrame = uint8_t(f);
      *outSlot = kFrameDSPSlot;
      return 0;
    }
    MessageRef slot;
    for (uint32_t k = kFirstCardSlotEntry; state->ReadMessage("slot", k, slot) == 0; ++k) {
      MessageRef card;
      int32_t cardDsp = -1;
      if (!slot || slot->ReadMessage("card", card) != 0 || !card) continue;
      if (card->ReadInt32("dspid", cardDsp) != 0 || cardDsp != int32_t(dspId)) continue;
      *outFrame = uint8_t(f);
      *outSlot = uint8_t(k - 1);
      return 0;
    }
  }
  return -1;
}

TargetDSPSet Zeb9ConfigGenerator::GetConfigTargets(const Message& config) {
  TargetDSPSet targets;
  MessageRef frame;
  for (uint32_t f = 0; config.ReadMessage("frame", f, frame) == 0; ++f) {
    MessageRef state;
    if (!frame || !ReadTakingPartState(*frame, state)) continue;
    if (f < kSystemPluginsFrameIndex) targets.SetDSP(uint8_t(f), true);
    MessageRef slot;
    for (uint32_t k = 0; state->ReadMessage("slot", k, slot) == 0; ++k) {
      MessageRef card;
      int32_t cardDsp = -1;
      if (!slot || slot->ReadMessage("card", card) != 0 || !card) continue;
      if (card->ReadInt32("dspid", cardDsp) != 0) continue;
      // Ids outside the bitmap would wrap in a byte; leave them out instead.
      if (cardDsp >= 0 && cardDsp <= TargetDSPSet::kMaxTargetDeviceId) {
        targets.SetDSP(uint8_t(cardDsp), true);
      }
    }
  }
  return targets;
}

bool Zeb9ConfigGenerator::IsFrameTargeted(const TargetDSPSet& targets, int32_t frameIndex) {
  return frameIndex >= 0 && frameIndex <= TargetDSPSet::kMaxTargetDeviceId &&
         targets.IsMember(uint8_t(frameIndex));
}

void Zeb9ConfigGenerator::Dispatch(SysexWriter& writer, bool built) {
  if (sender_ == nullptr || !built || !writer.IsActive() || writer.GetLength() == 0) return;
  if (writer.Finish() != 0) return;
  (void)sender_->SendSysex(writer);  // the frame answers nothing we could act on here
}

void Zeb9ConfigGenerator::SendIOPoint(const TargetDSPSet& targets, const IOPoint& point) {
  SysexWriter writer;
  if (writer.BeginTargetedMessage(targets, kIOPointClass, kIOPointCommand) != 0) return;
  SysexBuilder b(writer);
  b.Byte(point.caslFrame);
  b.Byte(point.subChainID);
  b.Byte(point.subChainPosition);
  b.U14(point.linkChannel);
  b.Byte(point.type);
  b.Byte(point.attenuation);
  b.U14(point.caslIndex0);
  b.Byte(point.slot);
  b.Byte(point.physicalFrame);
  b.Byte(point.expansionFrame);
  b.Byte(point.expansionSlot);
  b.U14(point.expansionChannel);
  b.Byte(point.linkXmitFrame);
  b.U14(point.linkXmitChannel);
  b.Byte(point.meterFrame);
  b.Byte(point.meterSubChainID);
  b.Byte(point.subType);
  b.Byte(point.cardChannel);
  b.Byte(point.nd);
  b.Byte(point.tapxMeterFrame);
  b.U14(point.dly);
  Dispatch(writer, b.Ok());
}

void Zeb9ConfigGenerator::SendFrameSetting(const TargetDSPSet& targets, int32_t frameIndex,
                                           const char* name, const char* value) {
  if (!IsFrameTargeted(targets, frameIndex)) return;
  SysexWriter writer;
  if (writer.BeginMessage(uint8_t(frameIndex & 0x7F), kFrameSettingClass, kFrameSettingCommand) != 0) {
    return;
  }
  SysexBuilder b(writer);
  b.TextAndNul(name);
  b.TextAndNul(value);
  Dispatch(writer, b.Ok());
}

void Zeb9ConfigGenerator::SendBundleSetting(const TargetDSPSet& targets, uint32_t bundleIndex,
                                            int32_t value) {
  SysexWriter writer;
  if (writer.BeginTargetedMessage(targets, kBundleClass, kBundleCommand) != 0) return;
  char text[16];
  (void)snprintf(text, sizeof(text), "%li", long(value));  // fits: at most 11 characters
  SysexBuilder b(writer);
  b.Byte(kBundleSettingTag);
  b.Byte(bundleIndex & 0x7F);
  b.Byte(0);
  bool ended = false;
  for (uint32_t i = 0; i < kBundleValueChars; ++i) {
    ended = ended || text[i] == '\0';
    b.Byte(ended ? 0 : uint8_t(text[i]));
  }
  b.Byte(0);
  Dispatch(writer, b.Ok());
}

}  // namespace msgkit
