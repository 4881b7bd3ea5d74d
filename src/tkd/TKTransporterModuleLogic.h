// TKTransporterModuleLogic.h — the transport module: follows one cue-list player, its recall, update and transport keys, fader strip and cue displays.
#pragma once

#include "automation/IAutomationSubscriber.h"
#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/IControlPointValueSubscriber.h"
#include "controlpoints/IndexedBlockAddressSet.h"
#include "msgkit/util/String.h"
#include "tkd/TKControl.h"
#include "tkd/TKModuleLogic.h"
#include "util/IPageChangeSubscriber.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace msgkit {

class OrvCue;
class OrvCueEntry;
class OrvDBObject;
class OrvCueList;
class RecallCueLCDButton;
class UpdateEnableLEDButton;

/// Control ids of the transport module.
namespace transport {
constexpr uint16_t kColumnSwitch0 = 0xC00;  // + 5 per column
constexpr uint16_t kUpdateKey0 = 0xC01;     // + k + k / 4 for recall key k
constexpr uint16_t kRecallKey0 = 0xC14;     // + k, k = 0..15
constexpr uint16_t kActiveDisplay = 0xD00;
constexpr uint16_t kStandbyDisplay = 0xD01;
constexpr uint16_t kSystemMute = 0xE00;
constexpr uint16_t kSystemAuxMute = 0xE01;
constexpr uint16_t kLock = 0xE02;
constexpr uint16_t kBrighter = 0xE03;
constexpr uint16_t kDarker = 0xE04;
constexpr uint16_t kLog = 0xE05;
constexpr uint16_t kUnused0 = 0xE06;
constexpr uint16_t kUnused1 = 0xE07;
constexpr uint16_t kTrackFromTop = 0xE08;
constexpr uint16_t kEncoder = 0xE09;
constexpr uint16_t kTransportMode = 0xE0A;
constexpr uint16_t kBrowseMode = 0xE0B;
constexpr uint16_t kStop = 0xE0C;
constexpr uint16_t kTop = 0xE0D;
constexpr uint16_t kPrevious = 0xE0E;
constexpr uint16_t kNext = 0xE0F;
constexpr uint16_t kGo = 0xE10;
constexpr uint16_t kFaderLabel = 0xE11;
constexpr uint16_t kUnused2 = 0xE12;
constexpr uint16_t kFader = 0xF00;
constexpr int32_t kNumRecallKeys = 16;
constexpr int32_t kNumColumns = 4;
[[nodiscard]] constexpr uint16_t ColumnSwitchId(int32_t column) { return uint16_t(kColumnSwitch0 + 5 * column); }
[[nodiscard]] constexpr uint16_t UpdateKeyId(int32_t key) { return uint16_t(kUpdateKey0 + key + key / 4); }
[[nodiscard]] constexpr uint16_t RecallKeyId(int32_t key) { return uint16_t(kRecallKey0 + key); }
/// Cue server's answer to a track-from-top request: 'Cre' and 0x81.
constexpr uint32_t kTrackFromTopReplyWhat = 0x43726581;
constexpr uint32_t kTrackFromTopWhat = 0x4375656A;  // 'Cuej'
constexpr uint32_t kLogWindowRequestWhat = 0x43726574;  // 'Cret'
constexpr uint32_t kLogWindowType = 0x6F767731;     // 'ovw1'
constexpr int32_t kNoAlert = 4;
}  // namespace transport

/// What a type-2 frame record set configures: the fader strip and the settings record.
struct TransportConfiguration {
  uint8_t faderGroup = 0;
  bool faderFound = false;
  ControlPointAddress faderAddress;
  ControlPointAddress partnerAddress;
  bool hasRange = false;
  uint32_t rangeLow = 0;
  uint32_t rangeHigh = 0;
  bool settingsFound = false;  // also a settings record too short to use
  bool settingsUsed = false;
  int16_t playerOffset = 0;
  uint8_t pageGroup = 126;
  bool stopAll = true;
  ControlPointAddress labelAddress;
  ControlPointAddress secondLabelAddress;
  bool labelAddressZero = false;
  uint8_t labelColourA = 204;
  uint8_t labelColourB = 51;
  bool labelFlag = false;
  String labelText{" MUTE "};
  bool showEntryNumbers = true;
};

/// One recall record of type-2 data.
struct RecallRecord {
  uint8_t key = 0;
  uint16_t number = 0;
  uint8_t kind = 0;
  uint8_t litColour = 0;
  String name;
};

/// The frame's type-2 module data read into records: only records that lie wholly inside
/// the data are taken, and reading stops at the first that does not. `recall` is called
/// for each recall record in order (may be null).
void ParseTransportData(const uint8_t* data, uint32_t length, TransportConfiguration& out,
                        void (*recall)(const RecallRecord& record, void* cookie), void* cookie);

/// The LED byte of a recall record's two colour bytes (each a nibble, 16 or more: take
/// the other; both: 0xCC).
[[nodiscard]] uint8_t RecallColour(uint8_t a, uint8_t b);

/// The transport module's logic (module type 2). Follows the cue-list player chosen by its
/// page group's page plus the frame's player offset, while that player exists in the
/// mixer configuration; keeps copies of the project's cues and cue lists and of the
/// followed list's entries (from the cue server's subscriptions) to show the active and
/// standby cues, and sends player and cue commands from its keys. Display refreshes are
/// gathered to one per update burst. Loop thread only; a failed send is logged by its
/// gateway and changes nothing here.
class TKTransporterModuleLogic : public TKModuleLogic,
                                 public IButtonControlTarget,
                                 public IAutomationSubscriber,
                                 public IControlPointValueSubscriber,
                                 public IPageChangeSubscriber {
 public:
  explicit TKTransporterModuleLogic(const TKModuleLogicContext& context);
  ~TKTransporterModuleLogic() override;

  void HandleModuleData(uint8_t type, const uint8_t* data, uint32_t length) override;
  [[nodiscard]] bool IsInputAllowed(uint16_t controlId) const override;
  [[nodiscard]] const char* GetModuleTypeName() const override { return "transporter"; }
  void MixerConfigurationChanged() override;
  void ButtonEvent(int32_t kind, int32_t amount, IButtonControlSource* source) override;
  void PageChanged(int16_t index0, int16_t index1, int16_t empty) override;

  // Cue server side (the logic's automation gateway).
  void NodeDataUpdated(const String& path, const MessageRef& data) override;
  void NodeUpdatesDone() override;
  void IndexCleared(const String& path) override;
  void IndexEntryInserted(const String& path, int32_t position, const String& entryId) override;
  void IndexEntryRemoved(const String& path, int32_t position, const String& entryId) override;
  /// Both gateways call it; only a change of the cue server's connection counts.
  void GatewayConnectionChanged() override;
  /// The track-from-top reply; -1 for every other message.
  [[nodiscard]] int32_t HandleServerReply(const MessageRef& reply) override;

  // Mixer side: the followed player's state, the system type, track counts.
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  void ControlPointValueUpdatesDone() override;

  /// Type 2: recall records, fader records and the settings record.
  void ConfigureTransport(const uint8_t* data, uint32_t length);
  /// Type 48: the four column switches (byte 0 or 1; others leave the column alone).
  void SetUpdateSwitches(const uint8_t* data, uint32_t length);
  void ConfigureFaderStrip(const TransportConfiguration& config);
  /// Chooses the followed player from the page, the offset and the configuration.
  void UpdatePlayer();
  /// The cue list the followed player plays (-1: none): moves the entry subscription,
  /// drops the old list's entries and refreshes.
  void SetFollowedCueList(int32_t cueListId);
  /// A transport key is lit while a cue list is followed (STOP also with stop-all);
  /// its value says whether it can act.
  void RefreshTransportButtons();
  void RefreshActiveDisplay();
  /// The standby cue, or the browsed cue list while browsing.
  void RefreshStandbyDisplay();
  /// The log key's LED: 0x0F for levels 0-1, 0xFF for 2-3, dark otherwise.
  void SetLogAlertLevel(int32_t level);

  /// The cue id of the followed list's entry at `position`; -1 when unknown.
  [[nodiscard]] int32_t EntryCueId(int32_t position) const;
  [[nodiscard]] int32_t ActiveCueId() const;
  [[nodiscard]] int32_t StandbyCueId() const { return EntryCueId(nextEntry_); }
  /// The cue list at the browse position (clamped); -1 without a player or cue lists.
  [[nodiscard]] int32_t BrowsedCueListId() const;
  /// "#n: " (numbers shown, n >= 0), the name, and " [comment]" when there is one.
  [[nodiscard]] String FormatCueLabel(int32_t number, const OrvDBObject& object) const;

  [[nodiscard]] int32_t GetFollowedCueList() const { return followedCueList_; }
  [[nodiscard]] int16_t GetFollowedPlayer() const { return followedPlayer_; }
  [[nodiscard]] int16_t GetPage() const { return page_; }
  [[nodiscard]] int16_t GetPlayerOffset() const { return playerOffset_; }
  [[nodiscard]] bool IsStopAll() const { return stopAll_; }
  [[nodiscard]] bool ShowsEntryNumbers() const { return showEntryNumbers_; }
  [[nodiscard]] uint8_t GetPageGroup() const { return pageGroup_; }
  [[nodiscard]] bool IsBrowsing() const { return browsing_; }
  [[nodiscard]] int32_t GetBrowsePosition() const { return browsePosition_; }
  [[nodiscard]] int32_t GetLogAlertLevel() const { return logAlertLevel_; }
  [[nodiscard]] int32_t GetPendingTrackCount() const { return pendingTrackCount_; }
  [[nodiscard]] size_t GetNumCues() const { return cues_.size(); }
  [[nodiscard]] size_t GetNumCueLists() const { return cueLists_.size(); }
  [[nodiscard]] size_t GetNumEntries() const { return entries_.size(); }
  /// The followed list's entry numbers in list order; null when none arrived.
  [[nodiscard]] const std::vector<int32_t>* GetEntryOrder(int32_t cueListId) const;
  /// How often the displays were refreshed (the cost of an update burst).
  [[nodiscard]] uint64_t GetDisplayRefreshCount() const { return displayRefreshes_; }
  /// How many players the mixer configuration maps {Automation} to.
  [[nodiscard]] int32_t CountPlayers() const;

 private:
  template <class T>
  using ObjectTable = std::map<int32_t, std::unique_ptr<T>>;

  void CreateControls();
  void CreateBrightnessButton(uint16_t id, int32_t step);
  void CreateTransportButton(uint16_t id, uint8_t unlitNibble, uint8_t litNibble, int32_t lineSet);
  void ApplyRecallRecord(const RecallRecord& record);
  IControlPointValueUpdateGateway* Gateway() const;
  void SubscribePlayerState(bool on);
  void SubscribeEntries(int32_t cueListId, bool on);
  void SetTransportButton(uint16_t id, bool enabled);
  void RefreshAll();
  void ShowCue(int32_t cueListId, int32_t entryIndex, int32_t cueId, uint16_t displayId);
  void SetDisplayText(uint16_t displayId, const String& text);
  void ShowDuration(const ControlPointValue& value);
  void PressTrackFromTop();
  void ReleaseUpdateKey(uint16_t id);
  void EndTrackWatch();
  void StoreCue(int32_t key, const MessageRef& data);
  void StoreCueList(int32_t key, const MessageRef& data);
  void StoreCueListEntry(int32_t key, const MessageRef& data);
  std::vector<int32_t>* EntryOrderFor(int32_t cueListId, bool create);
  /// The index set the mixer configuration maps `dimension` to; false without one.
  [[nodiscard]] bool GetConfigMapping(const ControlPointAddress& dimension, IndexRangeSet& out) const;

  ObjectTable<OrvCue> cues_;
  int32_t activeCueId_ = -1;
  int32_t followedCueList_ = -1;
  int32_t activeEntry_ = -1;
  int32_t nextEntry_ = -1;
  int32_t activeEntryList_ = -1;
  int32_t nextEntryList_ = -1;
  int32_t activeListSize_ = -1;
  int32_t browsePosition_ = -1;
  ObjectTable<OrvCueList> cueLists_;  // ordered by id: the browse order
  ObjectTable<OrvCueEntry> entries_;  // the followed list's only
  std::map<int32_t, std::vector<int32_t>> entryOrder_;
  bool dirty_ = false;
  bool browsing_ = false;
  int32_t logAlertLevel_ = transport::kNoAlert;
  bool systemTypeUnset_ = false;
  int32_t pendingTrackCount_ = -1;
  std::set<int16_t> pendingFrames_;
  IndexedBlockAddressSet trackWatch_;
  bool trackWatched_ = false;
  bool automationConnected_ = false;
  bool logSubscribed_ = false;
  int16_t playerOffset_ = 0;
  int16_t page_ = -1;
  int16_t followedPlayer_ = -1;
  uint8_t pageGroup_ = 126;
  bool stopAll_ = true;
  bool showEntryNumbers_ = true;
  uint64_t displayRefreshes_ = 0;
};

/// The number after "default/cuelists/" at the start of `path` (0 without digits); -1
/// when the path does not start so.
[[nodiscard]] int32_t CueListIdFromPath(const String& path);

/// The module logic maker for type 2.
[[nodiscard]] TKModuleLogic* MakeTKTransporterModuleLogic(const TKModuleLogicContext& context);

}  // namespace msgkit
