// OrvCheckBoxWidget.h — a check box bound to a boolean control point, with an optional coloured indicator.
#pragma once

#ifndef Q_MOC_RUN
#include "qtsupport/OrvSASToolTip.h"
#include "util/SimpleClipboardTarget.h"
#include "util/SingleAddressSubscriber.h"
#endif

#include <QCheckBox>
#include <QColor>
#include <QPointer>

#include <cstdint>

namespace msgkit {

/// A check box on a boolean control point (non-bool values show unchecked); a click
/// sends the new state. An optional indicator widget elsewhere shows the state in one
/// of two colours, recoloured on every refresh and click. Drags as "s3", like buttons.
/// GUI thread only.
class OrvCheckBoxWidget : public QCheckBox,
                          public SingleAddressSubscriber,
                          public OrvSASToolTip,
                          public SimpleClipboardTarget {
  Q_OBJECT

 public:
  OrvCheckBoxWidget(const QString& text, IControlPointValueUpdateGateway* gateway, IPageController* pageSource,
                    QWidget* parent);

  /// Colours `indicator` (not owned) at once and from now on.
  void SetIndicator(const QColor& checked, const QColor& unchecked, QWidget* indicator);

  void RefreshDisplay() override;
  [[nodiscard]] int32_t GetArchiveKeyNumber() const override { return 3; }

 public Q_SLOTS:
  void UserClicked();

 protected:
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void UpdateIndicator();

  QPointer<QWidget> indicator_;
  QColor uncheckedColor_;
  QColor checkedColor_;
};

}  // namespace msgkit
