// AmbraWindow.h — the Ambra window ('ovw='): one column per room-acoustics unit, and the Display menu's three sections.
#pragma once

#include "windows/mixing/AmbraColumn.h"
#include "windows/mixing/AmbraZones.h"
#include "windows/standard/OrvStandardWindow.h"
#include "widgets/OrvPageView.h"

#include <cstdint>

class QAction;
class QMenu;

namespace msgkit {

/// Pages the Ambra units, at most 8 columns at a time, and offers the channel cells their
/// input choice over the configured inputs. Its display options reach every column at
/// once; new columns take them when made. Owned by its window; GUI thread only.
class AmbraView : public OrvPageView {
  Q_OBJECT

 public:
  AmbraView(IControlPointValueUpdateGateway* hostGateway, IControlPointValueUpdateGateway* mixerGateway,
            QWidget* parent = nullptr);
  ~AmbraView() override;

  [[nodiscard]] ControlPointAddress GetAxisAddress(int32_t axis, int32_t& subIndex) const override;
  OrvPageStrip* CreateStrip(QWidget* container) override;
  void ConfigurationApplied() override;

  /// Every column, last first, applies the options.
  void ApplyShowSettings(const AmbraShowSettings& show);
  [[nodiscard]] const AmbraShowSettings& GetShowSettings() const { return show_; }
  [[nodiscard]] ControlPointValueNormalizerRef GetInputNormalizer() const { return inputNormalizer_; }

 private:
  IControlPointValueUpdateGateway* hostGateway_;
  IControlPointValueUpdateGateway* mixerGateway_;
  AmbraShowSettings show_;
  Ref<AmbraInputNormalizer> inputNormalizer_;
};

/// Window type 'ovw=' ("Ambra"), 600 × 750 by default. Its "&Display" menu shows or hides
/// the graphs, the channel assignments and the early-reflection delays of every column,
/// saved as "vr_sg", "vr_sc" and "vr_dl" (all shown when missing). Owned by the application.
class AmbraWindow : public OrvStandardWindow {
  Q_OBJECT

 public:
  AmbraWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent = nullptr);
  ~AmbraWindow() override;

  [[nodiscard]] uint32_t GetWindowType() const override;
  void InitializeWindow() override;
  [[nodiscard]] int32_t SaveState(Message& out) const override;
  [[nodiscard]] int32_t RestoreState(const Message& state, uint32_t& outWindowMode) override;
  void SetPrimaryPageIndex(int32_t index) override;
  void GetDefaultSize(QSize& out) const override { out = QSize(600, 750); }

  [[nodiscard]] AmbraView* GetView() const { return view_; }
  /// "Show Graphs", "Show Channel Assignments", "Show ER Delays".
  [[nodiscard]] QAction* GetShowAction(int32_t i) const { return i >= 0 && i < 3 ? actions_[i] : nullptr; }

 public Q_SLOTS:
  void ToggleShowGraphsEnabled();
  void ToggleShowChannelsEnabled();
  void ToggleShowDelaysEnabled();

 private:
  void ApplyActions();

  QMenu* displayMenu_ = nullptr;
  QAction* actions_[3] = {nullptr, nullptr, nullptr};
  AmbraView* view_ = nullptr;
};

}  // namespace msgkit
