// MastersView.h — the page view of master strips of one channel kind, with the state its strips share: regions, flips, locks.
#pragma once

#ifndef Q_MOC_RUN
#include "controlpoints/LinearFloatControlPointValueNormalizer.h"
#include "msgkit/util/Hashtable.h"
#endif
#include "windows/mixing/MatrixView.h"
#include "windows/mixing/PeakHoldDuration.h"

#include <QPointer>

#include <cstdint>
#include <vector>

class QMenu;

namespace msgkit {

class GuardedMasterToggleButtonWidget;
class MastersColumn;
class MastersHeaderStrip;
class OrvToggleButtonWidget;

/// The regions every masters view knows, and the regions a window starts with.
constexpr uint32_t kMastersKnownRegions = 895;
/// A strip's default peak hold, in microseconds.
constexpr uint64_t kDefaultPeakHoldMicros = 1'200'000;

/// One `MastersColumn` per channel of its kind and one `MastersHeaderStrip`. Holds what
/// the strips share: the view flags (which cells exist), the visible regions, each
/// strip's flip mode (trim and level exchanged; a table over a default), the master lock
/// mask, the peak hold duration and the phantom power lock, all kept in the window state.
/// Region and flip changes rebind every strip inside one batch per gateway. GUI thread only.
class MastersView : public MatrixView {
  Q_OBJECT

 public:
  MastersView(const ControlPointAddress& baseAddress, IControlPointValueUpdateGateway* hostGateway,
              IControlPointValueUpdateGateway* mixerGateway, uint32_t viewFlags, uint32_t initialRegions,
              QWidget* parent = nullptr);
  /// Hides itself first, so the strips' hide handling still sees a whole view.
  ~MastersView() override;

  [[nodiscard]] int16_t GetKind() const { return GetBaseAddress()[0]; }
  /// The kind strips bind: a listen view binds under Aux.
  [[nodiscard]] int16_t GetBindingKind() const;
  [[nodiscard]] uint32_t GetViewFlags() const { return viewFlags_; }
  [[nodiscard]] uint32_t GetVisibleRegions() const { return regions_; }
  [[nodiscard]] bool IsRegionVisible(uint32_t bit) const { return bit < 32 && (regions_ & (1u << bit)) != 0; }
  /// The strip's flip mode: its table entry, else the default.
  [[nodiscard]] uint16_t GetFlipMode(int16_t stripIndex) const;
  /// Setting the default removes the entry.
  void SetFlipMode(int16_t stripIndex, uint16_t mode);
  [[nodiscard]] int16_t GetDefaultFlipMode() const { return defaultFlip_; }
  [[nodiscard]] uint32_t GetNumFlipEntries() const { return flips_.GetNumItems(); }
  /// Over the configured channels: with `want` true whether any is flipped, with false
  /// whether all are (true only when none is unflipped). Without a configuration: not `want`.
  [[nodiscard]] bool AnyStripFlipped(bool want) const;
  /// Which aux a flipped strip shows (0 level, 1 pan); none here (-1).
  [[nodiscard]] virtual int16_t GetFlipAux(int32_t which) const {
    (void)which;
    return -1;
  }
  /// The range of the strips' VGroup selectors: -1 .. the highest configured VGroup;
  /// both ends unset while the configuration names none.
  [[nodiscard]] ControlPointValueNormalizerRef GetVGroupNormalizer() const { return vgroupNormalizer_; }
  /// The width every strip gets at least, measured on a throw-away strip with every region
  /// shown; -1 until the first strip of a configuration is made.
  [[nodiscard]] int32_t GetMinimumStripWidth() const { return minimumStripWidth_; }
  [[nodiscard]] int32_t GetMasterLockMask() const { return masterLockMask_; }
  [[nodiscard]] uint64_t GetPeakHoldMicros() const { return peakHoldMicros_; }
  [[nodiscard]] bool IsPhantomPowerLocked() const { return phantomLock_; }
  void SetPhantomPowerLock(bool lock);
  /// Master button i of the header (null when it has none).
  void SetMasterButton(uint32_t i, GuardedMasterToggleButtonWidget* button);
  [[nodiscard]] MastersHeaderStrip* GetHeader() const;
  [[nodiscard]] MastersColumn* GetColumn(uint32_t i) const;
  [[nodiscard]] virtual int32_t GetSelectedStripIndex(int32_t side) const {
    (void)side;
    return -1;
  }

  [[nodiscard]] virtual uint32_t GetKnownRegions() const { return kMastersKnownRegions; }
  /// The regions of a view whose saved state has none.
  [[nodiscard]] virtual uint32_t GetDefaultVisibleRegions() const { return kMastersKnownRegions; }
  virtual QMenu* CreateDisplayMenu(QWidget* parent);
  virtual MastersColumn* CreateColumn(QWidget* parent);
  virtual MastersHeaderStrip* CreateMastersHeaderStrip(QWidget* parent);
  /// The buttons frame of a strip (`pageSource` set) or of the header (`master`);
  /// `flipOut` receives its flip button, null without one.
  virtual QWidget* CreateButtonsFrame(QWidget* parent, IPageController* pageSource, uint32_t flags,
                                      OrvToggleButtonWidget** flipOut, bool master);
  /// The "F" button of a strip or of the header.
  virtual OrvToggleButtonWidget* CreateFlipButton(IPageController* pageSource, QWidget* parent);

  OrvPageStrip* CreateStrip(QWidget* container) override;
  MatrixHeaderStrip* CreateHeaderStrip(QWidget* container) override;
  /// The header, also for a kind without rows.
  OrvPageStrip* CreateSecondaryIndexStrip(QWidget* container) override;
  void ConfigurationApplied() override;
  [[nodiscard]] int32_t SaveState(Message& message) const override;
  void RestoreState(const Message& message) override;
  /// As RestoreState, answering -1 when the page view's part fails.
  [[nodiscard]] int32_t RestoreMastersState(const Message& message);

 Q_SIGNALS:
  void LaunchEQWindow(int16_t channel);
  void FlipModeChanged();
  void UserChangedRegionDisplaySet();
  void MasterLockStateChanged();
  void VisibleRegionsChanged(uint32_t regions);
  void PhantomPowerLockToggled(bool lock);

 public Q_SLOTS:
  void SetVisibleRegions(uint32_t regions);
  void ClickMasterFlipButton();
  virtual void FlipModeUpdated();
  void SetAllFlipModes(uint16_t mode);
  virtual void FlipAllToTrims();
  virtual void UpdateVisibleRegions();
  void RegionDisplayToggled();
  void FlipButtonClicked();
  void UnflipAll();
  void UserChangedMasterLockState();
  void SetPeakHoldDuration(uint64_t micros);
  /// Asks for a new peak hold in milliseconds, in a dialog that answers below.
  void ChangePeakHoldDuration();
  /// The dialog's answer: OK (1) takes the text's leading digits as milliseconds, at most
  /// 604.8 s (also for a negative number), for every strip's meter and the window state.
  void ChangePeakHoldDuration(int option, const QString& text);
  void PhantomPowerLockToggledSlot(bool lock);

 protected:
  /// Runs `work` inside one batch on both gateways.
  template <class Work>
  void InBothBatches(Work&& work);
  void ForEachColumn(const std::function<void(MastersColumn*)>& work) const;

 private:
  void ApplyLockMaskToColumns();
  /// Builds, measures and deletes one strip with every region shown.
  [[nodiscard]] int32_t MeasureStripWidth(QWidget* container);

  uint32_t viewFlags_;
  Hashtable<int16_t, uint16_t> flips_;
  int16_t defaultFlip_ = 0;
  uint32_t regions_;
  std::vector<QPointer<QMenu>> displayMenus_;
  GuardedMasterToggleButtonWidget* masterButtons_[6] = {};
  int32_t masterLockMask_ = 0;
  uint64_t peakHoldMicros_ = kDefaultPeakHoldMicros;
  bool phantomLock_ = true;
  Ref<LinearFloatControlPointValueNormalizer> vgroupNormalizer_;
  int32_t minimumStripWidth_ = -1;
};

}  // namespace msgkit
