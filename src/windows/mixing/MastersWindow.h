// MastersWindow.h — the standard window holding one masters view of a channel kind, with its Display menu and state.
#pragma once

#ifndef Q_MOC_RUN
#include "windows/standard/OrvStandardWindow.h"
#endif

#include <cstdint>
#include <functional>

class QVBoxLayout;

namespace msgkit {

class MastersView;
class PageGroupView;

/// View flag: the window ties the view's paging to a page group below it.
constexpr uint32_t kMastersViewFlagPageGroup = 0x80000;
/// Region bit that shows the page group controls.
constexpr uint32_t kMastersRegionPageGroup = 7;

/// The base of every master-fader window: one `MastersView` of its kind in the client
/// area, made in InitializeWindow; the view's "&Display" menu in the menu bar; the view's
/// keys in the window state; remote paging ("colidx") and flips ("flipidx"); Control+F
/// clicks the master flip button. With view flag 0x80000 a page group bar sits below the
/// view, shown while region bit 7 is on and saved as "mw_pg". Before the view exists
/// those do nothing. Owned by the application; GUI thread only.
class MastersWindow : public OrvStandardWindow {
  Q_OBJECT

 public:
  MastersWindow(int16_t kind, const Queue<String>& args, uint32_t permissionMask, uint32_t viewFlags,
                QWidget* parent = nullptr);

  void InitializeWindow() override;
  [[nodiscard]] int32_t SaveState(Message& out) const override;
  [[nodiscard]] int32_t RestoreState(const Message& state, uint32_t& outWindowMode) override;
  bool HandleApplicationEvent(QObject* watched, QEvent* event) override;
  void SetPrimaryPageIndex(int32_t index) override;
  void SetFlipIndex(int32_t index) override;
  void GetDefaultSize(QSize& out) const override { out = QSize(700, 600); }
  /// Caps the window at what its strips need; during the first second after the initial
  /// resize it also takes that size. Without a configured view the cap is released. A
  /// minimised window fits when it is shown again.
  void FitWindowToContents() override;
  /// The view's maximum size.
  [[nodiscard]] virtual QSize GetViewMaximumSize() const;
  /// Microseconds of run time (tests step it).
  void SetClock(std::function<uint64_t()> clock) { clock_ = std::move(clock); }

  [[nodiscard]] int16_t GetKind() const { return kind_; }
  [[nodiscard]] uint32_t GetViewFlags() const { return viewFlags_; }
  [[nodiscard]] MastersView* GetView() const { return view_; }
  /// Null unless the view flags ask for page group controls.
  [[nodiscard]] PageGroupView* GetPageGroupView() const { return pageGroupView_; }

  /// The view of this window (base: a plain `MastersView` of the kind).
  virtual MastersView* CreateMastersView(QWidget* parent);
  virtual MastersView* CreateConnectedView(QWidget* parent);
  virtual void InstallView(QWidget* parent, QVBoxLayout* layout);

 public Q_SLOTS:
  /// Opens (or shows) the EQ window of the kind for that channel; bit 15 set: nothing.
  void LaunchEQWindow(int16_t channel);
  void DoInitialResize() override;
  /// Shows the page group controls exactly while the view's region bit 7 is on.
  void UpdatePageGroupsVisible();

 protected:
  void changeEvent(QEvent* event) override;
  /// The gateway the view's own values use: the window's mixer chain.
  [[nodiscard]] IControlPointValueUpdateGateway* ViewMixerGateway();

  int16_t kind_;
  MastersView* view_ = nullptr;
  uint32_t viewFlags_;
  PageGroupView* pageGroupView_ = nullptr;

 private:
  // Resizes to `wanted` and moves the frame onto the screen.
  void FitOntoScreen(const QSize& wanted);
  // Shrinks the window to the screen's room and moves its frame onto the screen.
  void KeepOnScreen();

  std::function<uint64_t()> clock_;
  uint64_t initialResizeStart_ = 0;
  bool hasInitialResizeStart_ = false;
  bool fitting_ = false;
  // A fit or the initial resize came while the window was minimised.
  bool fitWhenShown_ = false;
  // The client size a restored state asked for, given back while the strips settle.
  QSize restoredSize_;
  uint64_t restoredSizeStart_ = 0;
  bool hasRestoredSizeStart_ = false;
};

}  // namespace msgkit
