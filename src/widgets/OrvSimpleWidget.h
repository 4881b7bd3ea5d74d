// OrvSimpleWidget.h — the base of the control widgets: subscription while shown, value drag and drop, tool tip, Edit menu.
#pragma once

#ifndef Q_MOC_RUN
#include "msgkit/util/String.h"
#include "qtsupport/OrvSASToolTip.h"
#include "util/SimpleClipboardTarget.h"
#include "util/SingleAddressSubscriber.h"
#endif

#include <QPixmap>
#include <QWidget>

#include <cstdint>

class QMimeData;

namespace msgkit {

/// The subscriber's inactive bit that a hidden widget sets.
constexpr uint32_t kHiddenFlagBit = 1;

/// Starts a drag of `mimeData` (owned by the callee) from `source`; 0 or -1.
using ValueDragStarter = int32_t (*)(QWidget* source, QMimeData* mimeData);
/// Replaces how value drags start (null: Qt's copy drag). For tests and tools.
void SetValueDragStarter(ValueDragStarter starter);

/// Starts a copy drag of `mimeData` (owned by the callee) through the installed starter.
[[nodiscard]] int32_t StartValueDrag(QWidget* source, QMimeData* mimeData);

/// Starts a copy drag of `subscriber`'s value from `widget`: its "sv4v" archive under its
/// archive key, with "<address>: <value>" as text. False when nothing could be saved.
bool StartControlValueDrag(QWidget* widget, const SingleAddressSubscriber& subscriber);

/// Shared event handling of every widget bound to one control point, so that widgets
/// with another Qt base (labels, line edits, combos) behave as OrvSimpleWidget does. A
/// shown widget subscribes and refreshes; a hidden one unsubscribes and clears.
void ControlWidgetShown(SingleAddressSubscriber& subscriber);
void ControlWidgetHidden(SingleAddressSubscriber& subscriber);
/// Drag enter (phase 0), drop (1) or leave (2) on `holder`: true when accepted.
bool ControlWidgetDragDrop(int32_t phase, SingleAddressSubscriber& holder, const QMimeData* mimeData);

/// True when `mimeData` is the program's drag data with a payload; then `isValue` tells
/// whether it holds a control-point value ("sv4v") or mixer-parameter subcue data
/// ("dbon").
[[nodiscard]] bool IsValueDragPayload(const QMimeData* mimeData, bool& isValue);

/// A widget that paints pictures kept in the process-wide pixmap cache.
class IPixmapGenerator {
 public:
  IPixmapGenerator() = default;
  IPixmapGenerator(const IPixmapGenerator&) = delete;
  IPixmapGenerator& operator=(const IPixmapGenerator&) = delete;
  virtual ~IPixmapGenerator() = default;

  /// Paints the picture `key` describes into `pixmap` (already sized): 0, or non-zero.
  [[nodiscard]] virtual int32_t GeneratePixmap(const String& key, QPixmap& pixmap) = 0;
  /// The picture of `key` at width × height, made once per process and cached under
  /// "ipg_<w>x<h>_<key>": 0, or -1 (`pixmap` unchanged) when it cannot be made.
  [[nodiscard]] int32_t GetCachedPixmap(const String& key, int32_t width, int32_t height, QPixmap& pixmap);
};

/// A QWidget bound to one control point: subscribes its address only while shown,
/// follows the subscriber's enabled state, drags its value on a right press, takes
/// value drops and pastes for itself or a holder up its parent chain, and shows its
/// control point as tool tip. GUI thread only.
class OrvSimpleWidget : public QWidget,
                        public SingleAddressSubscriber,
                        public OrvSASToolTip,
                        public SimpleClipboardTarget {
 public:
  /// `gateway` null: the default gateway. Created hidden, so holds no subscription.
  OrvSimpleWidget(IControlPointValueUpdateGateway* gateway, IPageController* pageSource, QWidget* parent);

  /// False stops the right-button drag.
  [[nodiscard]] virtual bool IsValueDragAllowed() const { return true; }
  /// Follows the enabled state and repaints.
  void RefreshDisplay() override;

 protected:
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
};

}  // namespace msgkit
