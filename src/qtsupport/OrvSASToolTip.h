// OrvSASToolTip.h — the tool tip of a widget bound to one control point.
#pragma once

#ifndef Q_MOC_RUN
#include "controlpoints/ControlPointAddress.h"
#include "util/SingleAddressSubscriber.h"
#endif

#include <QPoint>
#include <QString>

class QHelpEvent;
class QWidget;

namespace msgkit {

/// Answers a widget's tool-tip request with its control point's address in words
/// (canonical order, one-based) and, on further lines, the user labels of the channels
/// it names, falling back to the widget's own tool tip. Widget and subscriber are not
/// owned. GUI thread only.
class OrvSASToolTip {
 public:
  OrvSASToolTip(QWidget* widget, SingleAddressSubscriber* subscriber) : widget_(widget), subscriber_(subscriber) {}
  OrvSASToolTip(const OrvSASToolTip&) = delete;
  OrvSASToolTip& operator=(const OrvSASToolTip&) = delete;
  virtual ~OrvSASToolTip() = default;

  /// Shows the tip at the event's global position; nothing without text.
  void ShowToolTip(const QHelpEvent* event);
  /// The text for `position` in the widget; null when the widget has none of its own.
  /// Here: the effective address's text when the base address begins with a name.
  [[nodiscard]] virtual QString GetToolTipText(const QPoint& position) const;

 protected:
  /// The address in canonical order, one-based, with its kind's component count; then a
  /// "\n(<label>)" line per channel index whose label the gateway has cached.
  [[nodiscard]] QString GetAddressToolTipText(const ControlPointAddress& address) const;

 private:
  QWidget* widget_;
  SingleAddressSubscriber* subscriber_;
};

}  // namespace msgkit
