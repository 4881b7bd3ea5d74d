// OrvWindow.h — the base of every Sonavo window: type, title, saved state and window mode.
#pragma once

// moc cannot parse the C++20 headers these pull in, and needs none of them.
#ifndef Q_MOC_RUN
#include "msgkit/message/Message.h"
#endif

#include <QMainWindow>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <vector>

namespace msgkit {

/// Window-mode bits (the "wmode" field).
constexpr uint32_t kWindowModeHidden = 1;
constexpr uint32_t kWindowModeMinimized = 2;
constexpr uint32_t kWindowModeMaximized = 4;
constexpr uint32_t kWindowModeFullScreen = 8;

/// A main window that knows its type, saves and restores its state (type, titles,
/// geometry, mode) as a Message, sizes itself on first show and brings itself to the
/// front. Created hidden and parentless, owned by the application (deleted on close);
/// GUI thread only. RestoreState refuses (-1) a state of another window type.
class OrvWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit OrvWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~OrvWindow() override;

  /// Called once after creation by type, before the first restore.
  virtual void InitializeWindow() {}
  /// Called before the window is deleted after a failed restore.
  virtual void PrepareForDeletion() {}
  [[nodiscard]] virtual int32_t SaveState(Message& out) const;
  /// -1, changing nothing, when the what-code is not this window's type.
  [[nodiscard]] virtual int32_t RestoreState(const Message& state, uint32_t& outWindowMode);
  [[nodiscard]] virtual uint32_t GetWindowType() const = 0;
  [[nodiscard]] virtual QString GetWindowTypeName() const;
  [[nodiscard]] virtual QString GetWindowTitleToDisplay() const;
  /// The size for a window without saved geometry; (0, 0) for none.
  virtual void GetDefaultSize(QSize& out) const { out = QSize(0, 0); }

  /// A null title means none.
  void SetCustomTitle(const QString& title);
  [[nodiscard]] const QString& GetCustomTitle() const { return customTitle_; }
  /// Resizes to (w, h) within the available area of the window's screen, keeping a right
  /// or bottom edge where the left or top edge had to move onto the screen, and moves a
  /// window reaching past the right or bottom edge back inside as far as it fits.
  void MoveWindowOntoScreen(int32_t width, int32_t height);
  [[nodiscard]] bool IsInitialResizePending() const { return initialResizePending_; }

 public Q_SLOTS:
  virtual void SetWindowMode(uint32_t mode);
  void UpdateWindowTitle();
  void DoInitialResizeIfNecessary();
  virtual void DoInitialResize() {}

 protected:
  void showEvent(QShowEvent* event) override;
  /// Lets the next DoInitialResizeIfNecessary() queue DoInitialResize() again: for a
  /// window that could not size itself yet.
  void RearmInitialResize() { initialResizePending_ = true; }

 private:
  QString customTitle_;
  bool firstRestore_ = true;
  bool initialResizePending_ = true;
  QSize normalSize_{-1, -1};  // client size before a capped maximise; "none" unless both > 0
};

/// The window-mode bits of any widget: hidden, minimised, full screen, maximised.
[[nodiscard]] uint32_t GetWindowStateBits(const QWidget& widget);

/// Step between windows that would open on top of each other.
constexpr int kWindowCascadeStepPixels = 24;
/// Where a new window of `size` wanted at `wanted` opens so that its top-left corner is
/// no other window's (`taken`, within a few pixels): `wanted`, else one cascade step down
/// and right per window in the way, starting again at the top left of `area` when the
/// window would leave it.
[[nodiscard]] QPoint CascadeWindowPosition(const QPoint& wanted, const QSize& size, const std::vector<QPoint>& taken,
                                           const QRect& area);

}  // namespace msgkit
