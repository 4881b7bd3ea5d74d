// OrvComboBoxWidget.h — a control point's value chosen from named items of a combo box.
#pragma once

#ifndef Q_MOC_RUN
#include "msgkit/util/Queue.h"
#include "qtsupport/OrvSASToolTip.h"
#include "util/SimpleClipboardTarget.h"
#include "util/SingleAddressSubscriber.h"
#endif
#include <QString>
#include <cstdint>

#include "widgets/ControlWidgetEvents.h"
#include "widgets/OrvComboBox.h"

namespace msgkit {

/// A combo box whose items each stand for a (normalized) control-point value: the item
/// of the current value is shown (the last of equal ones; none when no item matches)
/// and choosing an item sends its value. Subscribes only while shown. GUI thread only.
class OrvComboBoxWidget : public ControlWidgetEvents<OrvComboBox, OrvComboBoxWidget>,
                          public SingleAddressSubscriber,
                          public OrvSASToolTip,
                          public SimpleClipboardTarget {
  Q_OBJECT

 public:
  OrvComboBoxWidget(const QString& name, IControlPointValueUpdateGateway* gateway, IPageController* pageSource,
                    QWidget* parent);

  /// Appends an item for `value`; a non-null `toolTip` becomes the item's tip. -1 when
  /// the value cannot be stored (the item then has no value: do not use the box).
  [[nodiscard]] int32_t AddItem(const QString& text, const ControlPointValue& value, const QString& toolTip);
  [[nodiscard]] const QString& GetName() const { return name_; }

  void RefreshDisplay() override;
  [[nodiscard]] int32_t GetArchiveKeyNumber() const override { return 1; }

 public Q_SLOTS:
  void SelectionChanged(int index);

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  Queue<ControlPointValue> values_;
  QString name_;
};

}  // namespace msgkit
