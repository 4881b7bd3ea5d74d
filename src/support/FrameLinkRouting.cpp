// FrameLinkRouting.cpp — which frame link sessions hear a frame sysex, decided by client type.
#include "support/FrameLinkRouting.h"

#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"

#include <malloc.h>

namespace msgkit {

namespace {

constexpr uint8_t kManufacturer = 0x1F;
constexpr uint8_t kFrameMarker = 0x7E;
constexpr uint8_t kUniversalMarker = 0x7F;
constexpr uint8_t kMidiShowControl = 0x02;

constexpr uint8_t kClassSystem = 0x00;
constexpr uint8_t kClassMidi = 0x14;
constexpr uint8_t kClassConsole = 0x1E;
constexpr uint8_t kClassDSP = 0x31;
constexpr uint8_t kClassConsoleDaemon = 0x32;

constexpr uint8_t kDeviceSimulatorLink = 59;
constexpr uint8_t kDeviceReply = 62;
constexpr uint8_t kDeviceAll = 63;
constexpr uint16_t kSimulatorIndex = 56;

constexpr uint8_t kCommandStatus = 0x21;
constexpr uint8_t kCommandTapxdMap = 8;
// A DSP command whose first byte carries this bit is meant for the playback units.
constexpr uint8_t kTapxdFlag = 0x40;
// Prefixes refused for the shared total between two log lines.
constexpr uint64_t kBudgetRefusalsPerLogLine = 1000;

// Device byte: the low 6 bits name the card.
uint8_t DeviceOf(const uint8_t* p) { return p[3] & 0x3F; }

// Frame-format payloads pass; the frame marker class only upstream; anything else only
// as MIDI show control or a universal sysex.
bool PassesPreCheck(const uint8_t* p, uint32_t len, uint8_t type) {
  if (len <= 2) return true;
  if (p[0] == kManufacturer && p[1] == kFrameMarker) {
    if (p[2] != kFrameMarker) return true;
    return type == kClientTypeUpstream;
  }
  return p[0] == kUniversalMarker || p[2] == kMidiShowControl;
}

bool WantsAsSonavo(const uint8_t* p, uint32_t len) {
  if (len > 5 && p[5] == 20) return false;
  if (len >= 17 && p[5] == 3 && p[16] != 0) return false;
  return true;
}

bool WantsAsCued(const uint8_t* p, uint32_t len) {
  if (len <= 5) return false;
  const uint8_t dev = DeviceOf(p);
  if (p[2] == kClassSystem) return dev == kDeviceReply && (p[5] == 0 || p[5] == 1 || p[5] == 0x25);
  if (p[2] != kClassDSP) return false;
  const uint8_t command = dev == kDeviceReply ? p[5] : p[4];
  return command >= 0x50 && command <= 0x7F;
}

bool WantsAsRavozo(const uint8_t* p, uint32_t len) {
  if (len <= 4 || DeviceOf(p) != kDeviceReply) return false;
  if (p[2] == kClassDSP) return true;
  return p[2] == kClassSystem && len > 5 && p[5] == kCommandStatus;
}

// The map command carries one bit per playback unit: byte 5 names the first unit's
// group of seven, byte 6 the number of bitmap bytes that start at byte 7.
bool TapxdMapHasUnit(const uint8_t* p, uint32_t len, uint16_t index) {
  if (len <= 6) return false;
  const uint64_t mapBytes = p[6];
  if (uint64_t(len) <= mapBytes + 7) return false;
  const int64_t bit = int64_t(index) + 64 - 7 * int64_t(p[5]);
  if (bit < 0 || bit >= int64_t(7 * mapBytes)) return false;
  return (p[7 + bit / 7] >> (bit % 7) & 1) != 0;
}

bool WantsAsTapxd(const uint8_t* p, uint32_t len, uint16_t index) {
  if (len <= 4) return false;
  const uint8_t dev = DeviceOf(p);
  if (dev == kDeviceAll || dev == index) {
    if (p[2] == kClassSystem) return p[4] == kCommandStatus;
    if (p[2] != kClassDSP) return false;
    switch (p[4]) {
      case 0:
      case 1:
      case 3:
      case 4:
      case 17:
      case 18:
        return len > 5 && (p[5] & kTapxdFlag) != 0;
      case kCommandTapxdMap:
        return TapxdMapHasUnit(p, len, index);
      default:
        return dev == kDeviceAll;
    }
  }
  if (dev == kDeviceReply) return len > 5 && p[5] == kClassConsoleDaemon && p[4] == index;
  return false;
}

bool WantsAsSimulator(const FrameLinkRouteItem& item, const FrameLinkRouteSession& receiver,
                      const FrameLinkDaemonSettings& settings) {
  const uint8_t* p = item.data;
  if (item.numBytes <= 3) return false;
  if (p[2] == kClassMidi) return true;
  if (p[0] == kUniversalMarker && p[2] == kMidiShowControl) return true;
  // Sysex re-injected by link commands 6/7 was already handled by the sender's daemon.
  if (item.ss != nullptr && item.ss->injectDepth > 0) return false;
  const uint8_t dev = DeviceOf(p);
  if (dev == receiver.index1 || dev == kDeviceAll) return true;
  return dev == kDeviceSimulatorLink && receiver.index1 == kSimulatorIndex && settings.linkType == 0;
}

bool WantsItemAs(const FrameLinkRouteItem& item, const FrameLinkRouteSession& receiver, uint8_t type,
                 const FrameLinkDaemonSettings& settings, bool* priority, bool inChord) {
  const uint8_t* p = item.data;
  const uint32_t len = p != nullptr ? item.numBytes : 0;
  const bool ownTag = int64_t(item.what) == int64_t(receiver.inTag);

  switch (type) {
    case kClientTypeDeaf:
    case kClientTypeLNet:
      return false;
    case kClientTypeAllHearing:
      return ownTag;
    case kClientTypeMulti:
      // A chord never holds "multi" itself; refusing it keeps a crafted one from recursing.
      if (inChord) return false;
      for (uint32_t i = 0; i < receiver.numHearingTypes && i < kNumClientTypes; ++i) {
        if (WantsItemAs(item, receiver, receiver.hearingTypes[i], settings, priority, true)) return true;
      }
      return false;
    case kClientTypeSonavo:
    case kClientTypeCustom:
    case kClientTypeUpstream:
    case kClientTypeStressTest:
      if (!ownTag) return false;
      break;
    default:
      if (type >= kNumClientTypes) return false;
      break;
  }

  if (!PassesPreCheck(p, len, type)) return false;

  switch (type) {
    case kClientTypeSonavo:
      return WantsAsSonavo(p, len);
    case kClientTypeCustom:
      return receiver.customParse != nullptr && receiver.customParse->Matches(p, len);
    case kClientTypeUpstream:
      if (priority != nullptr && len > 4 && p[2] == kClassDSP && FrameLinkRouting::IsDSPCommand(p[4])) {
        *priority = true;
      }
      return true;
    case kClientTypeTKConfig:
      return len > 3 && p[2] == kClassConsole &&
             (DeviceOf(p) == kDeviceAll || DeviceOf(p) == settings.ownDeviceId);
    case kClientTypeStressTest:
      return len > 5 && p[2] == kClassDSP && p[5] == 0x37;
    case kClientTypeCued:
      return WantsAsCued(p, len);
    case kClientTypeRavozo:
      return WantsAsRavozo(p, len);
    case kClientTypeTapxd:
      return WantsAsTapxd(p, len, receiver.index1);
    case kClientTypeTKD:
      return item.ss != nullptr &&
             (item.ss->clientType == kClientTypeRavozo || item.ss->clientType == kClientTypeZarudoduvo) &&
             len > 4 && p[2] == kClassConsoleDaemon &&
             (DeviceOf(p) == kDeviceAll || DeviceOf(p) == settings.ownDeviceId);
    case kClientTypeZarudoduvo:
      return WantsAsSimulator(item, receiver, settings);
    default:
      return false;
  }
}

}  // namespace

CustomSysexParseTree::~CustomSysexParseTree() { Clear(); }

void CustomSysexParseTree::Clear() {
  customParseRoot_.children.Clear(true);
  for (uint32_t i = 0; i < parseNodeBlocks_.GetNumItems(); ++i) delete parseNodeBlocks_[i];
  parseNodeBlocks_.RemoveAllItems(true);
  if (budget_ != nullptr) budget_->usedNodes -= numNodes_ < budget_->usedNodes ? numNodes_ : budget_->usedNodes;
  // A big tree is thousands of small blocks and tables spread over the heap; without a
  // trim their pages stay with the process long after the client that sent them is gone.
  if (numNodes_ >= kTrimAfterNodes) (void)malloc_trim(0);
  numNodes_ = 0;
}

void CustomSysexParseTree::SetNodeBudget(CustomPrefixNodeBudget* budget) {
  // The nodes held so far move from the old budget to the new one.
  if (budget_ != nullptr) budget_->usedNodes -= numNodes_ < budget_->usedNodes ? numNodes_ : budget_->usedNodes;
  budget_ = budget;
  if (budget_ != nullptr) budget_->usedNodes += numNodes_;
}

CustomSysexParseTree::Node* CustomSysexParseTree::TakeNode() {
  if (numNodes_ >= maxNodes_) {
    (void)WriteLogLine(kLogError, "Custom sysex prefixes exceed %u nodes; prefix refused\n", maxNodes_);
    return nullptr;
  }
  if (budget_ != nullptr && budget_->usedNodes >= budget_->maxNodes) {
    // Logged for the first refusal and then every thousandth: a client retrying cannot fill the log.
    if (budget_->refusals++ % kBudgetRefusalsPerLogLine == 0) {
      (void)WriteLogLine(kLogError,
                         "Custom sysex prefixes of all clients exceed %llu nodes; prefix refused (%llu so far)\n",
                         static_cast<unsigned long long>(budget_->maxNodes),
                         static_cast<unsigned long long>(budget_->refusals));
    }
    return nullptr;
  }
  CustomSysexParseNodeBlock* block =
      parseNodeBlocks_.HasItems() ? parseNodeBlocks_[parseNodeBlocks_.GetNumItems() - 1] : nullptr;
  if (block == nullptr || block->count == kNodesPerBlock) {
    block = NewObject<CustomSysexParseNodeBlock>();
    if (block == nullptr) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return nullptr;
    }
    if (parseNodeBlocks_.AppendItem(block) != 0) {
      delete block;
      return nullptr;  // the queue logged its own out-of-memory line
    }
  }
  ++numNodes_;
  if (budget_ != nullptr) ++budget_->usedNodes;
  return &block->nodes[block->count++];
}

int32_t CustomSysexParseTree::AddPrefix(const uint8_t* bytes, uint32_t numBytes) {
  if (bytes == nullptr) numBytes = 0;
  for (uint32_t i = 0; i < numBytes; ++i) {
    if (bytes[i] == kEndMarkerKey) {
      (void)WriteLogLine(kLogError, "Custom sysex prefix byte %u is 0xFF; prefix refused\n", i);
      return -1;
    }
  }
  // A half-built branch would stop the walk of longer payloads short of an end marker,
  // so on failure the nodes added here are unhooked and given back.
  Node* node = &customParseRoot_;
  Node* branchParent = nullptr;
  uint8_t branchKey = 0;
  uint32_t added = 0;
  for (uint32_t i = 0; i < numBytes; ++i) {
    Node** child = node->children.GetValuePointer(bytes[i]);
    if (child != nullptr) {
      node = *child;
      continue;
    }
    Node* fresh = TakeNode();
    if (fresh == nullptr || node->children.PutValue(bytes[i], fresh) != 0) {
      if (fresh != nullptr) ++added;
      UndoBranch(branchParent, branchKey, added);
      return -1;  // logged by TakeNode or the table
    }
    if (added++ == 0) {
      branchParent = node;
      branchKey = bytes[i];
    }
    node = fresh;
  }
  if (node->children.ContainsKey(kEndMarkerKey)) return 0;
  if (node->children.PutValue(kEndMarkerKey, &customParseEnd_) != 0) {
    UndoBranch(branchParent, branchKey, added);
    return -1;
  }
  return 0;
}

void CustomSysexParseTree::UndoBranch(Node* parent, uint8_t key, uint32_t numAdded) {
  if (parent != nullptr) (void)parent->children.RemoveEntry(key);  // present: added by this call
  // The branch's nodes are the newest ones, taken in order from the last blocks.
  while (numAdded > 0 && parseNodeBlocks_.HasItems()) {
    CustomSysexParseNodeBlock* block = parseNodeBlocks_[parseNodeBlocks_.GetNumItems() - 1];
    if (block->count == 0) break;
    block->nodes[--block->count].children.Clear(true);
    --numNodes_;
    if (budget_ != nullptr && budget_->usedNodes > 0) --budget_->usedNodes;
    --numAdded;
  }
}

bool CustomSysexParseTree::Matches(const uint8_t* payload, uint32_t numBytes) const {
  if (payload == nullptr) numBytes = 0;
  const Node* node = &customParseRoot_;
  for (uint32_t i = 0; i < numBytes; ++i) {
    Node* const* child = node->children.GetValuePointer(payload[i]);
    if (child == nullptr) break;
    node = *child;
  }
  return node->children.ContainsKey(kEndMarkerKey);
}

uint16_t ClientTypeChord(uint8_t type, uint16_t index1, uint16_t index2) {
  if (type == kClientTypeMulti) return uint16_t((index2 | uint32_t(index1) << 7) & ~(1u << kClientTypeMulti));
  if (type >= 16) return 0;
  return uint16_t(1u << type);
}

uint32_t HearingTypesOfChord(uint16_t chord, uint8_t (&types)[kNumClientTypes]) {
  uint32_t count = 0;
  for (uint8_t t = 0; t < kNumClientTypes; ++t) {
    if (t != kClientTypeMulti && (chord >> t & 1) != 0) types[count++] = t;
  }
  return count;
}

uint16_t TypeChordCounters::Apply(uint16_t oldChord, uint16_t newChord) {
  uint16_t chord = 0;
  for (uint8_t t = 1; t < kNumClientTypes; ++t) {
    const bool wasSet = (oldChord >> t & 1) != 0;
    const bool isSet = (newChord >> t & 1) != 0;
    if (isSet && !wasSet) ++chordCounters_[t];
    if (wasSet && !isSet) --chordCounters_[t];
    if (chordCounters_[t] != 0) chord |= uint16_t(1u << t);
  }
  typeChord_ = chord;
  return chord;
}

void TypeChordCounters::BuildTypeChordFilter(uint16_t typeChord, uint8_t (&payload)[8]) {
  payload[0] = kManufacturer;
  payload[1] = kFrameMarker;
  payload[2] = 0x30;
  payload[3] = kDeviceAll;
  payload[4] = 0x00;
  payload[5] = typeChord != 0 ? kClientTypeMulti : kClientTypeDeaf;
  payload[6] = uint8_t(typeChord >> 7 & 0x7F);
  payload[7] = uint8_t(typeChord & 0x7F);
}

FrameLinkRouteSession MakeFrameLinkRouteSession(uint8_t clientType, uint16_t index1) {
  FrameLinkRouteSession session;
  session.clientType = clientType;
  session.index1 = index1;
  if (clientType == kClientTypeUpstream) {
    session.inTag = kRouteTagTowardUpstream;
    session.outTag = kRouteTagTowardClients;
  }
  return session;
}

int32_t FrameLinkRouting::RouteTag(const FrameLinkRouteSession& sender) {
  return sender.clientType == kClientTypeZarudoduvo ? sender.inTag : sender.outTag;
}

uint32_t FrameLinkRouting::ScanForClockSkew(const uint8_t* payload, uint32_t numBytes, int32_t thresholdMs,
                                            uint16_t localTime,
                                            ClockSkewDetector (&detectors)[ClockSkewDetector::kNumSources]) {
  if (payload == nullptr || numBytes <= 6 || thresholdMs == kSkewLoggingOff) return 0;
  if (payload[2] != kClassDSP || !IsDSPCommand(payload[4])) return 0;
  return ClockSkewDetector::ScanSysexTimeStamps(payload, numBytes, detectors, localTime, uint32_t(thresholdMs));
}

uint16_t FrameLinkRouting::SkewLocalTime() { return uint16_t(CurrentWallTimeMicros(kTimeZoneUtc) >> 6); }

int32_t FrameLinkRouting::PrepareForPassThrough(const uint8_t* payload, uint32_t numBytes,
                                                const FrameLinkRouteSession& sender, int32_t thresholdMs,
                                                uint16_t localTime) {
  (void)ScanForClockSkew(payload, numBytes, thresholdMs, localTime, ClockSkewDetector::ProcessDetectors());
  return RouteTag(sender);
}

bool FrameLinkRouting::WantsItem(const FrameLinkRouteItem& item, const FrameLinkRouteSession& receiver, uint8_t type,
                                 const FrameLinkDaemonSettings& settings, bool* priority) {
  if (priority != nullptr) *priority = false;
  return WantsItemAs(item, receiver, type, settings, priority, false);
}

uint16_t FrameLinkRouting::ReceivingClientTypes(const uint8_t* payload, uint32_t numBytes, uint8_t senderType,
                                                const FrameLinkDaemonSettings& settings, uint16_t receiverIndex1) {
  const FrameLinkRouteSession sender = MakeFrameLinkRouteSession(senderType);
  FrameLinkRouteItem item;
  item.data = payload;
  item.numBytes = numBytes;
  item.what = uint32_t(RouteTag(sender));
  item.ss = &sender;
  uint16_t types = 0;
  for (uint8_t t = 0; t < kNumClientTypes; ++t) {
    const FrameLinkRouteSession receiver = MakeFrameLinkRouteSession(t, receiverIndex1);
    if (WantsItem(item, receiver, t, settings, nullptr)) types |= uint16_t(1u << t);
  }
  return types;
}

}  // namespace msgkit
