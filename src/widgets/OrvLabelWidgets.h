// OrvLabelWidgets.h — labels: one showing a string control point, one showing a page number, one reporting clicks.
#pragma once

#ifndef Q_MOC_RUN
#include "qtsupport/OrvSASToolTip.h"
#include "util/IPageChangeSubscriber.h"
#include "util/SimpleClipboardTarget.h"
#include "util/SingleAddressSubscriber.h"
#endif

#include <QLabel>

#include <cstdint>

namespace msgkit {

/// Shows the text of a string control point (empty for any other value); not editable,
/// never collected into saved value sets. Subscribes only while shown.
class OrvLabelWidget : public QLabel,
                       public SingleAddressSubscriber,
                       public OrvSASToolTip,
                       public SimpleClipboardTarget {
 public:
  OrvLabelWidget(IControlPointValueUpdateGateway* gateway, IPageController* pageSource, QWidget* parent);

  void RefreshDisplay() override;
  [[nodiscard]] int32_t CollectAddressValues(ControlPointValueTable& table, int32_t sendFlags) const override;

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

/// Shows one page index of its page controller, one-based; nothing on an empty page.
class OrvPageLabelWidget : public QLabel, public IPageChangeSubscriber {
 public:
  /// `pageComponent` 0 or 1: which index is shown.
  OrvPageLabelWidget(int32_t pageComponent, IPageController* controller, QWidget* parent);

  void PageChanged(int16_t index0, int16_t index1, int16_t empty) override;

 private:
  int32_t pageComponent_;
};

/// A framed label that reports presses and double clicks with its id.
class OrvClickLabel : public QLabel {
  Q_OBJECT

 public:
  OrvClickLabel(int32_t clickId, QWidget* parent = nullptr, Qt::WindowFlags flags = {});
  OrvClickLabel(int32_t clickId, const QString& text, QWidget* parent = nullptr, Qt::WindowFlags flags = {});

  [[nodiscard]] QSize minimumSizeHint() const override;

 Q_SIGNALS:
  void Clicked(int clickId);
  void DoubleClicked(int clickId);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  int32_t clickId_;
};

}  // namespace msgkit
