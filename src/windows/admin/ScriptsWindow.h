// ScriptsWindow.h — window type 'ovwO': the mixer daemon's background scripts, one row per script slot.
#pragma once

#include "widgets/OrvPageView.h"
#include "windows/standard/OrvStandardWindow.h"

#include <QSize>

#include <cstdint>

namespace msgkit {

class ScriptsRow;
class ScriptsViewHeaderStrip;

/// Rows of the Script indices stacked under one pager (8 rows unless a saved pager state
/// says otherwise, at most 32), below a header whose labels follow the first row. GUI
/// thread only.
class ScriptsView : public OrvPageView {
  Q_OBJECT
 public:
  ScriptsView(IControlPointValueUpdateGateway* hostGateway, IControlPointValueUpdateGateway* mixerGateway,
              QWidget* parent);

  void NumStripsChangedAux() override;
  [[nodiscard]] ControlPointAddress GetAxisAddress(int32_t axis, int32_t& subIndex) const override;
  OrvPageStrip* CreateStrip(QWidget* container) override;
  OrvPageStrip* CreateSecondaryIndexStrip(QWidget* container) override;
  ScriptsRow* CreateScriptsRow(QWidget* container);

  [[nodiscard]] ScriptsRow* GetRow(uint32_t i) const;
  [[nodiscard]] ScriptsViewHeaderStrip* GetHeader() const { return header_; }

 private:
  IControlPointValueUpdateGateway* hostGateway_;
  IControlPointValueUpdateGateway* mixerGateway_;
  ScriptsViewHeaderStrip* header_ = nullptr;
};

/// "Script Execution": the view on the window's mixer connection (its index buttons on
/// the host daemon's); F5 and F6 page it from anywhere in the window. The window keeps
/// no data of its own. Owned by the application; GUI thread only.
class ScriptsWindow : public OrvStandardWindow {
  Q_OBJECT
 public:
  ScriptsWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent = nullptr);

  /// The standard window's keys, then the view's in the same Message; -1 on any failure.
  [[nodiscard]] int32_t SaveState(Message& out) const override;
  [[nodiscard]] int32_t RestoreState(const Message& state, uint32_t& outWindowMode) override;
  [[nodiscard]] uint32_t GetWindowType() const override;
  void GetDefaultSize(QSize& out) const override { out = QSize(500, 0); }
  /// Moves the first visible row to script `index` (kept until the configuration comes).
  void SetSecondaryPageIndex(int32_t index) override;

  [[nodiscard]] ScriptsView* GetView() const { return view_; }

 private:
  ScriptsView* view_ = nullptr;
};

}  // namespace msgkit
