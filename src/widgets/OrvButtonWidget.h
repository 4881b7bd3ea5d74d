// OrvButtonWidget.h — the tool button bound to one control point, base of every button and toggle.
#pragma once

#ifndef Q_MOC_RUN
#include "qtsupport/OrvSASToolTip.h"
#include "util/SimpleClipboardTarget.h"
#include "util/SingleAddressSubscriber.h"
#endif

#include <QToolButton>

#include <cstdint>

namespace msgkit {

class IWidgetGroup;

/// A tool button with the control-point parts of the control widgets: it subscribes
/// only while shown, drags its value (or its group's values) on a right press and takes
/// drops. It writes nothing itself: subclasses decide what a click sends. A middle click
/// is an instant click(false) with no pressed phase; arrow keys go to the parent. A
/// press while the control is disabled is left unaccepted. GUI thread only.
class OrvButtonWidget : public QToolButton,
                        public SingleAddressSubscriber,
                        public OrvSASToolTip,
                        public SimpleClipboardTarget {
  Q_OBJECT

 public:
  OrvButtonWidget(const QString& text, IControlPointValueUpdateGateway* gateway, IPageController* pageSource,
                  QWidget* parent);

  /// The group whose values a right drag carries and whose drops this button forwards
  /// (not owned; null: the button's own value).
  void SetWidgetGroup(IWidgetGroup* group) { widgetGroup_ = group; }
  [[nodiscard]] IWidgetGroup* GetWidgetGroup() const { return widgetGroup_; }

  void RefreshDisplay() override;
  /// Buttons drag as "s3" without a normalizer, so their values land only on buttons.
  [[nodiscard]] int32_t GetArchiveKeyNumber() const override { return 3; }

 protected:
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  [[nodiscard]] IArchivableControlPointValueHolder* DropHolder();

  IWidgetGroup* widgetGroup_ = nullptr;
};

}  // namespace msgkit
