// FrameLinkRouting.h — which frame link sessions hear a frame sysex, decided by client type.
#pragma once

#include "msgkit/util/Hashtable.h"
#include "msgkit/util/Queue.h"
#include "support/ClockSkewDetector.h"

#include <cstdint>

namespace msgkit {

/// Client types a frame link session declares with link command 0.
constexpr uint8_t kClientTypeDeaf = 0;
constexpr uint8_t kClientTypeSonavo = 1;
constexpr uint8_t kClientTypeCustom = 2;
constexpr uint8_t kClientTypeAllHearing = 3;
constexpr uint8_t kClientTypeLNet = 4;
constexpr uint8_t kClientTypeUpstream = 5;
constexpr uint8_t kClientTypeTKConfig = 6;
constexpr uint8_t kClientTypeStressTest = 7;
constexpr uint8_t kClientTypeCued = 8;
constexpr uint8_t kClientTypeRavozo = 9;
constexpr uint8_t kClientTypeTapxd = 10;
constexpr uint8_t kClientTypeMulti = 11;
constexpr uint8_t kClientTypeTKD = 12;
constexpr uint8_t kClientTypeZarudoduvo = 13;
constexpr uint8_t kNumClientTypes = 14;

/// Route tags: clients send with 2 and hear 3; the upstream the other way round.
constexpr int32_t kRouteTagTowardUpstream = 2;
constexpr int32_t kRouteTagTowardClients = 3;

/// The prefix nodes that all parse trees sharing it may hold together: a cap on the
/// total, so many clients cannot multiply the per-client cap. Plain counters, owned by
/// whoever outlives the trees (the hub keeps one per process); loop thread only.
struct CustomPrefixNodeBudget {
  /// Default total for one process: prefixes come from the wire, and each node costs
  /// about half a kilobyte.
  static constexpr uint64_t kDefaultMaxNodes = 131072;

  uint64_t maxNodes = kDefaultMaxNodes;
  uint64_t usedNodes = 0;
  uint64_t refusals = 0;  // prefixes refused for the total
};

/// The prefixes a "Custom" client registered (link command 15), as a byte tree whose
/// nodes come from blocks of 50. A node holding key 0xFF ends a prefix. Owned by its
/// session; loop thread only. AddPrefix fails (-1, logged) on out of memory, on the
/// tree's node limit or the shared budget's total, and on a 0xFF prefix byte, which
/// would read as an end marker.
class CustomSysexParseTree {
 public:
  static constexpr uint8_t kEndMarkerKey = 0xFF;
  static constexpr uint32_t kNodesPerBlock = 50;
  /// Default cap on nodes per client: prefixes come from the wire.
  static constexpr uint32_t kDefaultMaxNodes = 65536;
  /// Clearing a tree of at least this many nodes hands the freed heap pages back to the system.
  static constexpr uint32_t kTrimAfterNodes = 4096;

  CustomSysexParseTree() = default;
  ~CustomSysexParseTree();
  CustomSysexParseTree(const CustomSysexParseTree&) = delete;
  CustomSysexParseTree& operator=(const CustomSysexParseTree&) = delete;

  /// Adds one prefix; no bytes marks the root, so every payload matches. On failure the
  /// tree is left as it was.
  [[nodiscard]] int32_t AddPrefix(const uint8_t* bytes, uint32_t numBytes);
  /// Walks the payload from byte 0 until a byte has no child; true when the node
  /// reached ends a prefix.
  [[nodiscard]] bool Matches(const uint8_t* payload, uint32_t numBytes) const;
  /// Forgets every prefix and frees the blocks.
  void Clear();

  void SetMaxNodes(uint32_t maxNodes) { maxNodes_ = maxNodes; }
  [[nodiscard]] uint32_t GetNumNodes() const { return numNodes_; }
  /// Counts this tree's nodes against `budget` too (null: no shared total). Set before
  /// the first prefix; the budget must outlive the tree or be unset first.
  void SetNodeBudget(CustomPrefixNodeBudget* budget);

 private:
  struct Node {
    Hashtable<uint8_t, Node*> children;
  };
  struct CustomSysexParseNodeBlock {
    uint32_t count = 0;
    Node nodes[kNodesPerBlock];
  };

  [[nodiscard]] Node* TakeNode();
  // Unhooks the branch added under parent[key] and gives back its numAdded nodes.
  void UndoBranch(Node* parent, uint8_t key, uint32_t numAdded);

  Node customParseRoot_;
  Node customParseEnd_;  // shared target of every end-marker entry; never gets children
  Queue<CustomSysexParseNodeBlock*> parseNodeBlocks_;
  uint32_t numNodes_ = 0;
  uint32_t maxNodes_ = kDefaultMaxNodes;
  CustomPrefixNodeBudget* budget_ = nullptr;  // borrowed
};

/// Chord of a client type: the type's bit, or for "multi" the chord given by its two
/// index numbers (index2 | index1 << 7, bit 11 cleared). Types 16 and above have no bit.
[[nodiscard]] uint16_t ClientTypeChord(uint8_t type, uint16_t index1, uint16_t index2);

/// The types of a "multi" session's chord, ascending, without 11; returns the count.
uint32_t HearingTypesOfChord(uint16_t chord, uint8_t (&types)[kNumClientTypes]);

/// The upstream session's count of sessions per client type, from which it tells the
/// frame the union of its clients' types. Type 0 is not counted. A plain value; loop thread.
class TypeChordCounters {
 public:
  /// One session changed from `oldChord` to `newChord`; returns the new type chord.
  uint16_t Apply(uint16_t oldChord, uint16_t newChord);
  [[nodiscard]] uint16_t GetTypeChord() const { return typeChord_; }
  [[nodiscard]] int32_t GetCount(uint8_t type) const { return type < kNumClientTypes ? chordCounters_[type] : 0; }

  /// The link command that registers the daemon upstream as a "multi" client of the
  /// chord, or as "Deaf" when the chord is empty: 1F 7E 30 3F 00 t hi lo.
  static void BuildTypeChordFilter(uint16_t typeChord, uint8_t (&payload)[8]);

 private:
  int32_t chordCounters_[kNumClientTypes] = {};
  uint16_t typeChord_ = 0;
};

/// What the routing rules read of one session.
struct FrameLinkRouteSession {
  uint8_t clientType = kClientTypeDeaf;
  int32_t inTag = kRouteTagTowardClients;
  int32_t outTag = kRouteTagTowardUpstream;
  uint16_t index1 = 0;
  int32_t injectDepth = 0;
  uint8_t hearingTypes[kNumClientTypes] = {};
  uint32_t numHearingTypes = 0;
  const CustomSysexParseTree* customParse = nullptr;  // borrowed; null: no prefixes
};

/// A session of the given type with the tags it gets: in 2 / out 3 for the upstream,
/// in 3 / out 2 for every other session.
[[nodiscard]] FrameLinkRouteSession MakeFrameLinkRouteSession(uint8_t clientType, uint16_t index1 = 0);

/// One item on its way from `ss` to the other sessions.
struct FrameLinkRouteItem {
  const uint8_t* data = nullptr;  // payload after F0, starting 1F 7E
  uint32_t numBytes = 0;
  uint32_t what = 0;  // the route tag
  const FrameLinkRouteSession* ss = nullptr;  // the sender; may be null
};

/// Daemon-wide facts the rules read.
struct FrameLinkDaemonSettings {
  uint8_t ownDeviceId = 56;
  uint8_t linkType = 0;  // 0: no upstream link
};

/// The routing rules of the frame link hub: pure functions over the sessions' routing
/// views. Every byte read is checked against the item's length first, so a short or
/// crafted payload is only refused. Loop thread only (the skew scan uses the process's
/// clock-skew detectors).
class FrameLinkRouting {
 public:
  /// Threshold value that turns the skew scan off.
  static constexpr int32_t kSkewLoggingOff = -1;

  [[nodiscard]] static bool IsDSPCommand(uint8_t command) { return command == 3 || command == 17 || command == 18; }

  /// Route tag of an item passed on by `sender`: the simulator's items carry its
  /// incoming tag, every other session's its outgoing tag.
  [[nodiscard]] static int32_t RouteTag(const FrameLinkRouteSession& sender);

  /// The pass-through step before an item is offered to the other sessions: scans a
  /// DSP message's time stamps for clock skew (unless `thresholdMs` is -1) and returns
  /// the item's route tag.
  [[nodiscard]] static int32_t PrepareForPassThrough(const uint8_t* payload, uint32_t numBytes,
                                                     const FrameLinkRouteSession& sender, int32_t thresholdMs,
                                                     uint16_t localTime);

  /// The skew scan of PrepareForPassThrough against the given detectors; returns the
  /// number of stamps checked (0 when the payload is not a DSP command or scanning is off).
  static uint32_t ScanForClockSkew(const uint8_t* payload, uint32_t numBytes, int32_t thresholdMs,
                                   uint16_t localTime,
                                   ClockSkewDetector (&detectors)[ClockSkewDetector::kNumSources]);

  /// The local clock the skew detectors compare with: (wall-clock µs >> 6), low 16 bits.
  [[nodiscard]] static uint16_t SkewLocalTime();

  /// True when `receiver` wants the item as a session of `type` (its own client type in
  /// the usual call); sets *priority (may be null) for DSP commands going upstream.
  [[nodiscard]] static bool WantsItem(const FrameLinkRouteItem& item, const FrameLinkRouteSession& receiver,
                                      uint8_t type, const FrameLinkDaemonSettings& settings, bool* priority);

  /// Bit t set when a session made by MakeFrameLinkRouteSession(t, receiverIndex1) wants
  /// the payload sent by a session of `senderType` (types 0..13).
  [[nodiscard]] static uint16_t ReceivingClientTypes(const uint8_t* payload, uint32_t numBytes, uint8_t senderType,
                                                     const FrameLinkDaemonSettings& settings,
                                                     uint16_t receiverIndex1);
};

}  // namespace msgkit
