// ReelixView.h — the Reelix window's units view: one strip per playback unit, the window-wide display settings and the drive setup dialogs.
#pragma once

#ifndef Q_MOC_RUN
#include "msgkit/message/Message.h"
#include "msgkit/util/Hashtable.h"
#include "tapxd/ReelixDecksView.h"
#endif
#include "widgets/OrvPageView.h"

#include <QPointer>

#include <cstdint>

namespace msgkit {

class IAutomationUpdateGateway;
class ReelixUnit;
class SetupDriveDialog;

/// Pages the frame's playback units, at most four side by side (F7/F8), and carries the
/// visible-regions mask, time-code format, track height and peak-hold duration down to
/// every unit strip, those made later included. Keeps the deck paging of all units in
/// step, keeps each strip's state across its deletion (a strip takes the state saved
/// for its position, else the nearest lower one) and opens at most one drive setup
/// dialog per frame. Owned by its window; GUI thread only.
class ReelixView : public OrvPageView {
  Q_OBJECT

 public:
  /// Every region but the page-group selector (bit 13).
  static constexpr uint32_t kDefaultVisibleRegions = 0xFFFFDFFFu;
  static constexpr uint64_t kDefaultPeakHoldMicros = 1'200'000;
  static constexpr uint32_t kDefaultTimeCodeFormat = 5;
  static constexpr int32_t kMaxVisibleUnits = kMaxReelixUnits;

  /// Null gateways mean the process-wide defaults.
  ReelixView(IControlPointValueUpdateGateway* watcherGateway, IControlPointValueUpdateGateway* viewGateway,
             IAutomationUpdateGateway* automationGateway, QWidget* parent = nullptr);
  ~ReelixView() override;

  /// The page view's keys, one "rlr_un" per strip, "rlr_pdm" and "rlr_vr"; 0 or -1.
  [[nodiscard]] int32_t SaveState(Message& message) const override;
  /// Keeps `message` for strips made later; a missing or out-of-range mask or duration
  /// takes its default.
  void RestoreState(const Message& message) override;
  void InstallPagingKeyFilter(QWidget* widget) override;
  [[nodiscard]] ControlPointAddress GetAxisAddress(int32_t axis, int32_t& subIndex) const override;
  OrvPageStrip* CreateStrip(QWidget* container) override;

  void SetVisibleRegions(uint32_t mask);
  void SetPeakHoldDuration(uint64_t micros);
  void SetTrackDisplayHeight(int32_t percent);

  [[nodiscard]] uint32_t GetVisibleRegions() const { return visibleRegions_; }
  [[nodiscard]] uint64_t GetPeakHoldDuration() const { return peakHoldMicros_; }
  [[nodiscard]] int32_t GetTrackDisplayHeight() const { return trackDisplayHeight_; }
  [[nodiscard]] uint32_t GetSMPTEDisplayFormat() const { return timeCodeFormat_; }
  [[nodiscard]] IAutomationUpdateGateway* GetAutomationGateway() const { return automationGateway_; }
  [[nodiscard]] IControlPointValueUpdateGateway* GetWatcherGateway() const { return watcherGateway_; }
  [[nodiscard]] IControlPointValueUpdateGateway* GetViewGateway() const { return viewGateway_; }
  [[nodiscard]] ReelixUnit* GetUnit(uint32_t i) const;
  /// The open drive setup dialog of a frame, or null.
  [[nodiscard]] SetupDriveDialog* GetDriveDialog(int32_t frame) const;
  [[nodiscard]] uint32_t GetNumDriveDialogs() const { return driveDialogs_.GetNumItems(); }

 Q_SIGNALS:
  /// The operator paged the decks of a unit (to the page group's primary value).
  void UserChangedFirstDeckIndex(int32_t index);
  /// The operator paged the units (to the page group's secondary value).
  void UserChangedFirstUnitIndex(int32_t index);

 public Q_SLOTS:
  void SetSMPTEDisplayFormat(uint32_t format);
  /// Opens (or raises) the drive setup dialog of the unit's frame; nothing for a unit
  /// without a configured frame.
  void ShowSetupDriveDialog(int unit);
  /// Pages the decks of the first unit (the others follow it).
  void SetPrimaryFirstVisibleIndex(int32_t index) override;
  /// Pages the units.
  void SetSecondaryFirstVisibleIndex(int32_t index) override;
  /// With `adopt` the unit takes the paging of the last other strip; without, every other
  /// strip takes the unit's. A call made while one runs returns at once.
  void SynchronizeDeckViews(msgkit::ReelixUnit& unit, bool adopt);

 private:
  [[nodiscard]] ReelixUnit* UnitAt(uint32_t i) const;
  void ApplySettings(ReelixUnit& unit) const;

  QWidget* pagingKeyFilter_ = nullptr;
  IAutomationUpdateGateway* automationGateway_;
  IControlPointValueUpdateGateway* watcherGateway_;
  IControlPointValueUpdateGateway* viewGateway_;
  uint32_t visibleRegions_ = kDefaultVisibleRegions;
  uint32_t timeCodeFormat_ = kDefaultTimeCodeFormat;
  MessageRef savedState_;
  int32_t trackDisplayHeight_ = 100;
  Hashtable<int32_t, QPointer<SetupDriveDialog>> driveDialogs_;
  uint64_t peakHoldMicros_ = kDefaultPeakHoldMicros;
  ReelixDeckPagingLink deckPaging_;
};

}  // namespace msgkit
