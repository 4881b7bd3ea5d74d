// TransportWindow.h — window type 'ovwD': one transport row per cue-list player under the time code and MASTER STOP.
#pragma once

#include "windows/standard/OrvStandardWindow.h"

#include <QSize>

#include <cstdint>

class QMenu;
class QToolButton;

namespace msgkit {

class PageGroupView;
class TimeCodeLabelWidget;
class TransportView;

/// The operator's playback desk: the frame's time code and MASTER STOP above a paged
/// view of transport rows, a page group bar below, and a Display menu choosing the
/// parts shown. The keys act on the row holding the focus. Owned by the application;
/// GUI thread only.
class TransportWindow : public OrvStandardWindow {
  Q_OBJECT
 public:
  TransportWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent = nullptr);

  /// The standard window's keys, "tw_vmsg", "tw_pg", "tw_hen" and "tw_dpy".
  [[nodiscard]] int32_t SaveState(Message& out) const override;
  [[nodiscard]] int32_t RestoreState(const Message& state, uint32_t& outWindowMode) override;
  [[nodiscard]] uint32_t GetWindowType() const override;
  void GetDefaultSize(QSize& out) const override { out = QSize(800, 400); }
  bool HandleApplicationEvent(QObject* watched, QEvent* event) override;
  void GetCurrentCueContext(int32_t& player, int32_t& cueList, int32_t& cue) const override;
  [[nodiscard]] int16_t GetCurrentCueListPlayer() const override;
  void AccessPoliciesChanged() override;

  /// Applies the flags to the view and the window's own parts.
  void ApplyDisplayFlags(int32_t flags);
  void UpdateMasterStopEnabled();
  /// The row holding the keyboard focus (the only row when there is one); null when none.
  [[nodiscard]] class TransportRow* GetFocusedRow() const;

  [[nodiscard]] TransportView* GetView() const { return view_; }
  [[nodiscard]] QMenu* GetDisplayMenu() const { return displayMenu_; }
  [[nodiscard]] PageGroupView* GetPageGroupView() const { return pageGroupView_; }
  [[nodiscard]] TimeCodeLabelWidget* GetTimeCodeLabel() const { return timeCodeLabel_; }
  [[nodiscard]] QToolButton* GetMasterStopButton() const { return masterStop_; }

 public Q_SLOTS:
  void UserSelectedDisplayMenuItem();
  void UpdateWindowStatus() override;

 private:
  void TickDisplayMenu(int32_t flags);

  TransportView* view_ = nullptr;
  QMenu* displayMenu_ = nullptr;
  PageGroupView* pageGroupView_ = nullptr;
  TimeCodeLabelWidget* timeCodeLabel_ = nullptr;
  QToolButton* masterStop_ = nullptr;
};

}  // namespace msgkit
