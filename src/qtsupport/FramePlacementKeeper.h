// FramePlacementKeeper.h — puts a window's frame where it was placed once the window manager has framed it.
#pragma once

#include <QObject>
#include <QPoint>
#include <QTimer>

#include <optional>

class QWidget;

namespace msgkit {

/// A window placed before it has a frame is asked for with its frame at that corner. A size
/// change between showing and framing makes the toolkit ask for the client there instead, and
/// the frame comes up a title bar higher (above the screen at its top); a window never placed
/// is asked for with its client at the screen's corner, its title bar above the screen. For a
/// few seconds after the window is shown, each time its framed geometry has settled: a frame
/// off its corner by exactly the client's offset in the frame, either way, goes back to the
/// corner; without a corner, a frame whose top is above its screen's free area comes down into
/// it. A frame elsewhere (moved by the user or the window manager) stays, unless the keeper
/// keeps the whole frame within its screen's free area. The keeper is a child of the window
/// and ends when that time is over or the window hides.
class FramePlacementKeeper : public QObject {
 public:
  /// Watches the top-level `window`, whose frame's corner is meant to be `frameTopLeft` (none:
  /// wherever the window manager puts it), in place of a keeper it already has. With
  /// `withinScreen` a frame reaching past its screen's free area moves in as far as it fits.
  static void Watch(QWidget* window, std::optional<QPoint> frameTopLeft, bool withinScreen = false);
  /// Where `window`'s frame is meant to be: its keeper's corner while the frame is off it by
  /// the client's offset (not yet put back), else where the frame is.
  [[nodiscard]] static QPoint IntendedFrameCorner(const QWidget* window);

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  FramePlacementKeeper(QWidget* window, std::optional<QPoint> frameTopLeft, bool withinScreen);
  void StartWatching();
  void Check();
  /// The corner when the frame stands off it by exactly the client's offset, either way.
  [[nodiscard]] std::optional<QPoint> MisplacedFrom() const;

  QWidget* window_;
  std::optional<QPoint> wanted_;
  bool withinScreen_;
  QTimer settle_;
  QTimer deadline_;
};

}  // namespace msgkit
