// Zeb9ConfigGenerator.h — turns the frame configuration into the frame's set-up sysexes.
#pragma once

#include "controlpoints/Config.h"
#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/ValueTableMasters.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/String.h"
#include "support/SysexWriter.h"
#include "support/TargetDSPSet.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace msgkit {

/// Where the HSB pass may place an I/O point's bus channel.
enum class LowChannelAffinity : int32_t { NeedsLow = 0, PreferLow = 1, Anywhere = 2, NotUsed = 3 };

/// The listing word of `affinity`: "NeedsLow", "PreferLow", "Anywhere", "NotUsed", or
/// "???" for any other value.
[[nodiscard]] const char* LowChannelAffinityName(LowChannelAffinity affinity);

/// The "state" of a frame entry of the configuration that takes part ("enabled" true);
/// false for a frame that is off or has no state.
[[nodiscard]] bool ReadTakingPartState(const Message& frame, MessageRef& outState);

/// One audio signal path that the frame must wire up: a card channel, the extra point of
/// a channel that executes on another DSP, or a hidden passthrough. A small value record;
/// 127 in a frame or slot byte means none, -1 in a channel means none.
struct IOPoint {
  uint8_t caslFrame = 0;          // DSP that processes the point
  uint8_t subChainID = 0;
  uint8_t subChainPosition = 0;
  int16_t linkChannel = -1;       // HSB channel carrying the signal
  uint8_t type = 0;
  uint8_t subType = 127;          // 255 when the channel has none
  uint8_t attenuation = 0;
  uint8_t nd = 0;                 // dynamics of the row
  uint16_t dly = 0;               // row delay, tenths of a millisecond
  uint16_t caslIndex0 = 0;
  uint8_t slot = 0;
  uint8_t cardChannel = 0;
  uint8_t physicalFrame = 0;
  uint8_t expansionFrame = 0;
  uint8_t expansionSlot = 0;
  int16_t expansionChannel = -1;
  uint8_t linkXmitFrame = 0;
  int16_t linkXmitChannel = -1;
  uint8_t meterFrame = 0;
  uint8_t meterSubChainID = 0;
  uint8_t tapxMeterFrame = 127;
  LowChannelAffinity lowChannelAffinity = LowChannelAffinity::NotUsed;
  int32_t channelGroupID = -1;
  bool hidden = false;            // a passthrough point

  /// Writes the point's listing line at debug level (subchain position is not shown).
  void Print() const;
};

/// Listing order: Link Channel (signed), then ChannelGroupID, then Casl Index 0.
[[nodiscard]] int32_t CompareIOPointsForLegend(const IOPoint* a, const IOPoint* b, void* cookie);
/// First minus second.
[[nodiscard]] int32_t CompareInt16Items(const int16_t* a, const int16_t* b, void* cookie);
/// 1, 0 or -1 by the unsigned 16-bit key each item begins with.
template <class T>
[[nodiscard]] int32_t CompareUInt16Keys(const T* a, const T* b, void* /*cookie*/) {
  static_assert(std::is_standard_layout_v<T> && sizeof(T) >= sizeof(uint16_t));
  uint16_t keyA = 0;
  uint16_t keyB = 0;
  std::memcpy(&keyA, a, sizeof(keyA));
  std::memcpy(&keyB, b, sizeof(keyB));
  return keyA < keyB ? -1 : (keyA > keyB ? 1 : 0);
}

/// Channels on one card row of I/O points.
constexpr uint32_t kChannelsPerRow = 8;

/// Slot number of slot entry `entry`: the entry for 0-2, 127 (no physical slot) for
/// entry 3 and for every entry of the System Plugins page, entry - 1 from 4 on.
[[nodiscard]] uint8_t SlotNumberForEntry(uint32_t entry, bool systemPluginsPage);

/// The int32 (bool) field `name` of a configuration entry, or `fallback` when absent.
[[nodiscard]] inline int32_t ReadInt32Or(const Message& m, const char* name, int32_t fallback) {
  int32_t v = fallback;
  (void)m.ReadInt32(name, v);
  return v;
}
[[nodiscard]] inline bool ReadBoolOr(const Message& m, const char* name, bool fallback) {
  bool v = fallback;
  (void)m.ReadBool(name, v);
  return v;
}

/// Most EQ bands one channel row may have: the configuration editor offers 1 to 10. Every
/// band becomes an address and a label per channel, so a larger claim from a client would
/// only multiply what the daemon builds and publishes.
constexpr int32_t kMaxEQBandsPerChannel = 10;
/// The EQ band count of a channel row: its "plugins" "numeqs" when "eq" is on, held to
/// 0..kMaxEQBandsPerChannel (*outClamped, when given, tells whether it was cut); 0 when
/// EQ is off or absent.
[[nodiscard]] int32_t ReadRowEQBandCount(const Message& row, bool* outClamped = nullptr);

/// Turns the frame configuration Message into set-up sysexes for the frame's DSPs and
/// controllers, handing each finished sysex to a borrowed ISysexSender (which must
/// outlive the generator). Holds no other state: each pass keeps its tables locally.
/// Server-loop thread only. A sysex that cannot be begun, built or finished is dropped
/// without a report; input that would corrupt a frame setting is refused with an error
/// log line.
class Zeb9ConfigGenerator {
 public:
  /// Frame index of the System Plugins page (not a physical frame).
  static constexpr uint32_t kSystemPluginsFrameIndex = 32;
  /// Slot of a frame's own DSP.
  static constexpr uint8_t kFrameDSPSlot = 2;

  explicit Zeb9ConfigGenerator(ISysexSender* sender) : sender_(sender) {}
  virtual ~Zeb9ConfigGenerator() = default;
  Zeb9ConfigGenerator(const Zeb9ConfigGenerator&) = delete;
  Zeb9ConfigGenerator& operator=(const Zeb9ConfigGenerator&) = delete;

  /// Where DSP `dspId` sits: 0 with *outFrame and *outSlot set, or -1 (outputs untouched)
  /// when no taking-part frame has that index and no card in slot entries 4 and up of
  /// a taking-part frame carries it as "dspid".
  [[nodiscard]] static int32_t FindDSPLocation(const Message& config, uint8_t dspId,
                                               uint8_t* outFrame, uint8_t* outSlot);
  /// Every DSP of the configuration: each taking-part frame below 32 and every card's
  /// "dspid" (ids above 132 are left out).
  [[nodiscard]] static TargetDSPSet GetConfigTargets(const Message& config);

  /// Sends `point` to `targets` (class 0x7D command 7, 26 data bytes).
  void SendIOPoint(const TargetDSPSet& targets, const IOPoint& point);
  /// Sends setting `name` = `value` to the controller of frame `frameIndex` when that
  /// frame's DSP is in `targets`; otherwise nothing.
  void SendFrameSetting(const TargetDSPSet& targets, int32_t frameIndex, const char* name,
                        const char* value);
  /// Sends bundle `bundleIndex` = `value` (decimal, at most five characters) to `targets`.
  void SendBundleSetting(const TargetDSPSet& targets, uint32_t bundleIndex, int32_t value);

  /// The controller settings of one card at the end of its walk: network settings (when
  /// `sendSettings` asks for this card and the texts are valid addresses), the
  /// network-audio address of a CobraNet card and the clock source. Nothing when frame
  /// `frameIndex` is not in `targets`. `slotNumber` is the card's slot number.
  void SendCardSettings(const TargetDSPSet& targets, int32_t frameIndex, uint8_t slotNumber,
                        const Message& card, const Message* sendSettings);

  /// HSB channels 0..kLowHSBChannels-1 are the fast ones.
  static constexpr int32_t kLowHSBChannels = 280;
  /// Sub-Message depth that the base renumbering descends to; deeper ones are left alone.
  static constexpr uint32_t kMaxConfigDepth = 64;

  /// Places the points on the bus: merges groups that share a Link Channel, spreads the
  /// lowest affinity over shared channels and groups, numbers the channels from 0 group
  /// by group (NeedsLow groups first), rewrites the Link, Expansion and Link Xmit
  /// Channels and the "_linkBase", "_expBase" and "_passthroughBase" fields of `config`
  /// and its sub-Messages through that numbering. Logs running out of low channels.
  /// A step whose table cannot grow is skipped (logged by the table).
  static void AllocateHSBChannels(Queue<IOPoint>& points, Message& config);

  /// First pass of a configuration send: walks every taking-part frame, card, row and
  /// channel of `config` (a copy: each row gets "_linkBase", "_expBase",
  /// "_passthroughBase", "_subchainID" and "_remotesubchainID" written) and appends the
  /// channel, extra and passthrough points to `outPoints` in walk order. Sends the bundle
  /// reset, the rows' bundle settings and the card settings (`sendSettings` may be null)
  /// on the way. Logs the HSB total, an error when it exceeds what the frame carries.
  void GenerateIOPoints(const TargetDSPSet& targets, Message& config, const Message* sendSettings,
                        Queue<IOPoint>& outPoints);

  /// Sends the whole configuration to `targets`: I/O points with their HSB channels,
  /// plug-ins by priority, meter subchains, mix-point limits, mixer sizes and, with
  /// `finish`, the finish message. `sendRequest` may be null. `outFirstNetworkFrame`
  /// (may be null) receives the frame index of the first network-audio card.
  void SendConfig(const TargetDSPSet& targets, const Message& config, const Message* sendRequest, bool finish,
                  bool log, uint8_t* outFirstNetworkFrame);

  /// Debug listing of `points` under `title`: the legend, then the points ordered by
  /// CompareIOPointsForLegend (a sorted copy; the queue keeps its order).
  static void PrintIOPointLegend(const Queue<IOPoint>& points, const char* title);

  /// What BuildConfigSummary returns besides the Config.
  struct ConfigSummaryCounts {
    int32_t buses = 0;
    int32_t outputs = 0;
    int32_t inputs = 0;
    int32_t auxes = 0;
    int32_t scriptSlots = 0;
    uint32_t frameNetworkAddress = 0;
    uint32_t frameNetworkNetmask = 0;
  };
  /// The control-point configuration of `config`; fills the routing table (exact
  /// address -> reporting DSP), the playback-unit map (unit -> frame DSP), the initial
  /// values and the counts (all zeroed first). An empty reference on failure.
  [[nodiscard]] static ConfigRef BuildConfigSummary(const Message& config, Hashtable<ControlPointAddress, uint8_t>& routing,
                                                    Hashtable<int16_t, uint8_t>& playbackUnits,
                                                    ControlPointValueTable& initialValues,
                                                    ConfigSummaryCounts& counts);

  /// True when `frameIndex` names a frame whose DSP is in `targets`.
  [[nodiscard]] static bool IsFrameTargeted(const TargetDSPSet& targets, int32_t frameIndex);

 private:
  // Finishes `writer` and hands it to the sender; drops it silently when it was not
  // begun, holds nothing, failed while being built, or cannot be finished.
  void Dispatch(SysexWriter& writer, bool built);

  // The network settings of a card (frame setting "ip", the samba login, then apply).
  void SendNetworkSettings(const TargetDSPSet& targets, int32_t frameIndex, const Message& card);
  // The twelve-digit network-audio address of a CobraNet card.
  void SendNetworkAudioAddress(int32_t frameIndex, const String& ip);
  void SendClockSource(int32_t frameIndex, uint8_t slotNumber, int32_t clockSource);

  // One run of SendConfig (Zeb9ConfigGeneratorSend.cpp).
  friend class ConfigSendPass;

  ISysexSender* sender_;   // not owned
};

}  // namespace msgkit
