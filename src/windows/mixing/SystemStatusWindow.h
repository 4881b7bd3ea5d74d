// SystemStatusWindow.h — the system status window: frame rows, playback-unit rows and the server panel.
#pragma once

#ifndef Q_MOC_RUN
#include "windows/standard/OrvStandardWindow.h"
#endif

#include <QPointer>

#include <cstdint>

class QAction;
class QFrame;
class QMenu;

namespace msgkit {

class LoadMeter;
class OrvLabelWidget;
class ProjectChecksumWidget;
class SystemStatusView;

/// Window type 'ovw?' ("System Status"): one row per frame (paged with F5/F6), one per
/// playback unit (F7/F8) and the server's loads, checksum and subscriptions; every cell
/// only shows a value. The Display menu shows or hides each area. After rows go away the
/// window shrinks to what is left, unless maximised. Owned by the application; GUI thread only.
class SystemStatusWindow : public OrvStandardWindow {
  Q_OBJECT

 public:
  SystemStatusWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent = nullptr);

  void InitializeWindow() override;
  [[nodiscard]] int32_t SaveState(Message& out) const override;
  [[nodiscard]] int32_t RestoreState(const Message& state, uint32_t& outWindowMode) override;
  [[nodiscard]] uint32_t GetWindowType() const override;
  void GetDefaultSize(QSize& out) const override { out = QSize(860, 420); }

  [[nodiscard]] SystemStatusView* GetFramesView() const { return frames_; }
  [[nodiscard]] SystemStatusView* GetReelixView() const { return reelix_; }
  [[nodiscard]] QFrame* GetServerPanel() const { return serverPanel_; }
  [[nodiscard]] QMenu* GetDisplayMenu() const { return displayMenu_; }
  /// 0 "Show DSPs", 1 "Show Reelix", 2 "Show Server"; null past them.
  [[nodiscard]] QAction* GetDisplayAction(uint32_t i) const { return i < 3 ? actions_[i] : nullptr; }

 public Q_SLOTS:
  void TotalStripAreaExtentChanged(int extent);
  void TotalStripAreaExtentChangedAux();
  void ToggleShowDSPsEnabled();
  void ToggleShowReelixEnabled();
  void ToggleShowServerEnabled();
  void UpdateVisibleAreas();

 private:
  QFrame* BuildServerPanel(QWidget* parent);

  QMenu* displayMenu_ = nullptr;
  QAction* actions_[3] = {};
  SystemStatusView* frames_ = nullptr;
  SystemStatusView* reelix_ = nullptr;
  QFrame* serverPanel_ = nullptr;
  // The last extent a view asked for, and which view: the window gives up that view's slack.
  int extent_ = 0;
  QPointer<SystemStatusView> extentView_;
};

}  // namespace msgkit
