// TKTransporterModuleLogic.h — the transport module: follows one cue-list player, its recall, update and transport keys, fader strip and cue displays.
#pragma once

#include "controlpoints/ControlPointAddress.h"
#include "msgkit/util/String.h"
#include "tkd/TKControl.h"
#include "tkd/TKModuleLogic.h"
#include "util/IPageChangeSubscriber.h"

#include <cstdint>

namespace msgkit {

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
constexpr uint16_t kFader = 0xF00;
constexpr int32_t kNumRecallKeys = 16;
constexpr int32_t kNumColumns = 4;
[[nodiscard]] constexpr uint16_t ColumnSwitchId(int32_t column) { return uint16_t(kColumnSwitch0 + 5 * column); }
[[nodiscard]] constexpr uint16_t UpdateKeyId(int32_t key) { return uint16_t(kUpdateKey0 + key + key / 4); }
[[nodiscard]] constexpr uint16_t RecallKeyId(int32_t key) { return uint16_t(kRecallKey0 + key); }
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
/// mixer configuration. Loop thread only.
class TKTransporterModuleLogic : public TKModuleLogic, public IButtonControlTarget, public IPageChangeSubscriber {
 public:
  explicit TKTransporterModuleLogic(const TKModuleLogicContext& context);
  ~TKTransporterModuleLogic() override;

  void HandleModuleData(uint8_t type, const uint8_t* data, uint32_t length) override;
  [[nodiscard]] bool IsInputAllowed(uint16_t controlId) const override;
  [[nodiscard]] const char* GetModuleTypeName() const override { return "transporter"; }
  void MixerConfigurationChanged() override;
  void ButtonEvent(int32_t kind, int32_t amount, IButtonControlSource* source) override;
  void PageChanged(int16_t index0, int16_t index1, int16_t empty) override;

  /// Type 2: recall records, fader records and the settings record.
  void ConfigureTransport(const uint8_t* data, uint32_t length);
  /// Type 48: the four column switches (byte 0 or 1; others leave the column alone).
  void SetUpdateSwitches(const uint8_t* data, uint32_t length);
  void ConfigureFaderStrip(const TransportConfiguration& config);
  /// Chooses the followed player from the page, the offset and the configuration.
  void UpdatePlayer();
  /// The cue list the followed player plays (-1: none); the transport keys follow it.
  void SetFollowedCueList(int32_t cueListId);
  /// A transport key is lit while a cue list is followed (STOP also with stop-all);
  /// its value is lit and usable (STOP: always; the others wait for the cue-list view).
  void RefreshTransportButtons();
  [[nodiscard]] int32_t GetFollowedCueList() const { return followedCueList_; }

  [[nodiscard]] int16_t GetFollowedPlayer() const { return followedPlayer_; }
  [[nodiscard]] int16_t GetPage() const { return page_; }
  [[nodiscard]] int16_t GetPlayerOffset() const { return playerOffset_; }
  [[nodiscard]] bool IsStopAll() const { return stopAll_; }
  [[nodiscard]] bool ShowsEntryNumbers() const { return showEntryNumbers_; }
  [[nodiscard]] uint8_t GetPageGroup() const { return pageGroup_; }
  /// How many players the mixer configuration maps {Automation} to.
  [[nodiscard]] int32_t CountPlayers() const;

 private:
  void CreateControls();
  void CreateBrightnessButton(uint16_t id, int32_t step);
  void CreateTransportButton(uint16_t id, uint8_t unlitNibble, uint8_t litNibble, int32_t lineSet);
  void ApplyRecallRecord(const RecallRecord& record);
  void RefreshDisplays();
  IControlPointValueUpdateGateway* Gateway() const;

  int16_t playerOffset_ = 0;
  int16_t page_ = -1;
  int16_t followedPlayer_ = -1;
  int32_t followedCueList_ = -1;
  uint8_t pageGroup_ = 126;
  bool stopAll_ = true;
  bool showEntryNumbers_ = true;
  bool dirty_ = false;
};

/// The module logic maker for type 2.
[[nodiscard]] TKModuleLogic* MakeTKTransporterModuleLogic(const TKModuleLogicContext& context);

}  // namespace msgkit
