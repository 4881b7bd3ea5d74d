// TKFaderModuleLogic.h — the fader pack: sixteen channel strips bound by the frame's description, four button pages.
#pragma once

#include "tkd/MapIndexLookup.h"
#include "tkd/TKModuleLogic.h"
#include "util/SimplePageController.h"

#include <cstdint>

namespace msgkit {

/// The fader pack: sixteen strips (motor fader, LCD mute key, select key, listen key),
/// four keys showing one of four button pages, and a page encoder. The frame's
/// description (module data 2) binds a range of strips from a base point and a step per
/// strip; a page group pages them. Input aux sends page through the auxes the mixer
/// configuration lists.
class TKFaderModuleLogic : public TKModuleLogic, public IButtonControlTarget {
 public:
  static constexpr uint32_t kNumStrips = 16;
  static constexpr uint16_t kSelectBase = 256;
  static constexpr uint16_t kPageLED = 272;
  static constexpr uint16_t kPageEncoder = 273;
  static constexpr uint16_t kMuteBase = 512;
  static constexpr uint16_t kPageButtonBase = 528;
  static constexpr uint16_t kPageButtonEnd = 768;  // ids 528..767 are page keys
  static constexpr uint16_t kListenBase = 1280;
  static constexpr uint32_t kMaxAuxPages = 60;
  static constexpr uint8_t kModuleDataDescription = 2;
  static constexpr uint8_t kModuleDataPageSelect = 48;

  /// A strip's page source: the page group's page, swapped for the other side of a
  /// crosspoint, and for input aux sends stepped through the listed auxes.
  class AuxPageController : public SimplePageController {
   public:
    void NotifyPageSubscriber(IPageChangeSubscriber* subscriber) override;

    int16_t stripOffset = 0;
    const IIndexLookup* lookup = nullptr;
    bool swapped = false;
  };

  explicit TKFaderModuleLogic(const TKModuleLogicContext& context);

  void ControlInputReceived(uint8_t command, uint16_t controlId, const uint8_t* data, uint8_t length,
                            uint16_t moduleClock) override;
  int32_t QueueCommand(uint8_t command, uint16_t controlId, uint8_t subKey, const uint8_t* data, uint8_t length,
                       bool transient) override;
  void CancelCommand(uint8_t command, uint16_t controlId, uint8_t subKey) override;
  void HandleModuleData(uint8_t type, const uint8_t* data, uint32_t length) override;
  [[nodiscard]] const char* GetModuleTypeName() const override { return "fader"; }
  void MixerConfigurationChanged() override;
  /// The page encoder: a turn moves the page, a push selects page 0.
  void ButtonEvent(int32_t kind, int32_t amount, IButtonControlSource* source) override;

  /// Page keys of the current page become 528..531; -1 for a page key of another page.
  [[nodiscard]] int32_t MapPageButton(uint16_t& controlId) const;
  void SelectAuxPage(uint32_t page, bool force);
  /// Makes the page keys of pages up to `count` (at most 60).
  void SetAuxPageCount(uint32_t count);
  [[nodiscard]] int32_t GetAuxPage() const { return auxPage_; }
  [[nodiscard]] uint32_t GetAuxPageCount() const { return auxPageCount_; }
  [[nodiscard]] AuxPageController& GetStripPageController(uint32_t strip) { return stripPages_[strip % kNumStrips]; }
  [[nodiscard]] const MapIndexLookup& GetAuxLookup() const { return auxLookup_; }
  [[nodiscard]] static uint16_t FaderId(uint32_t strip) {
    return static_cast<uint16_t>(strip < 8 ? 768 + strip : 1016 + strip);
  }

 private:
  void ApplyDescription(const uint8_t* data, uint32_t length);

  int32_t auxPage_ = 0;
  uint32_t auxPageCount_ = 0;
  AuxPageController stripPages_[kNumStrips];
  MapIndexLookup auxLookup_;
};

/// The module maker of type 0.
[[nodiscard]] TKModuleLogic* MakeTKFaderModuleLogic(const TKModuleLogicContext& context);

}  // namespace msgkit
