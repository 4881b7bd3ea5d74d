// OrvSpinBoxWidget.cpp — a control point's value chosen from a fixed list of labelled values with a spin box.
#include "widgets/OrvSpinBoxWidget.h"

#include "qtsupport/EditMenuHook.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "widgets/OrvSimpleWidget.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

namespace msgkit {

// Shows a control point's value as one of several labelled entries and sends the chosen entry's
// value back. The spin box integer is an index into two parallel lists, labels_ and values_, which
// AddEntry and ClearEntries keep at equal length. A user's change goes out through valueChanged
// and SelectionChanged to SetNormalizedValue. A value coming in goes through RefreshDisplay, which
// raises updatingDisplay_ so that the resulting valueChanged is not sent again.
OrvSpinBoxWidget::OrvSpinBoxWidget(const QString& outOfRangeText, IControlPointValueUpdateGateway* gateway,
                                   IPageController* pageSource, QWidget* parent)
    : ControlWidgetEvents(parent),
      SingleAddressSubscriber(gateway, pageSource, int32_t(1u << kHiddenFlagBit), false),
      OrvSASToolTip(this, this),
      SimpleClipboardTarget(0, this, this),
      outOfRangeText_(outOfRangeText) {
  setRange(0, 0);
  connect(this, &QSpinBox::valueChanged, this, &OrvSpinBoxWidget::SelectionChanged);
  setAcceptDrops(true);
  setReadOnly(true);
}

int32_t OrvSpinBoxWidget::AddEntry(const QString& label, const ControlPointValue& value) {
  if (labels_.AppendItem(label) != 0) return -1;
  if (values_.AppendItem(value) != 0) {
    (void)labels_.DropTailItem();  // keeps the two lists in step
    return -1;
  }
  // Three entries give the range 0 to 2.
  setRange(0, int(labels_.GetNumItems()) - 1);
  return 0;
}

void OrvSpinBoxWidget::ClearEntries() {
  values_.RemoveAllItems();
  labels_.RemoveAllItems();
  setRange(0, 0);
}

QString OrvSpinBoxWidget::textFromValue(int value) const {
  // The sign is tested first, because the cast would turn -1 into 4294967295.
  if (value >= 0 && uint32_t(value) < labels_.GetNumItems()) return labels_[uint32_t(value)];
  return outOfRangeText_;
}

void OrvSpinBoxWidget::RefreshDisplay() {
  ++updatingDisplay_;
  int index = -1;
  // Counts down so that the last of equal values wins: with 5, 7, 5 and a held value of 5 the
  // index is 2.
  for (uint32_t i = values_.GetNumItems(); i-- > 0;) {
    if (values_[i] == GetNormalizedValue()) {
      index = int(i);
      break;
    }
  }
  setValue(index);  // below the minimum shows entry 0
  setEnabled(IsEnabled());
  --updatingDisplay_;
}

void OrvSpinBoxWidget::SelectionChanged(int index) {
  if (updatingDisplay_ != 0) return;
  // The box already shows the refused choice here, so RefreshDisplay puts the held value's entry
  // back.
  if (!sendOnChange_ || !ComputeEnabledState()) {
    RefreshDisplay();
    return;
  }
  const ControlPointValue value =
      index >= 0 && uint32_t(index) < values_.GetNumItems() ? values_[uint32_t(index)] : ControlPointValue();
  SetNormalizedValue(value, 0);
}

void OrvSpinBoxWidget::StepSelection(int32_t delta) {
  const int32_t count = int32_t(values_.GetNumItems());
  if (count == 0) return;
  // At the last of four entries, value 3 with delta 1 is clamped from 4 back to 3, and nothing is
  // sent.
  const int next = std::clamp(value() + delta, 0, count - 1);
  if (next != value()) setValue(next);  // valueChanged reports it to SelectionChanged
}

void OrvSpinBoxWidget::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
      event->ignore();  // the containing view moves between cells
      return;
    case Qt::Key_PageUp:
      StepSelection(-1);
      return;
    case Qt::Key_PageDown:
      StepSelection(1);
      return;
    default:
      QAbstractSpinBox::keyPressEvent(event);
  }
}

void OrvSpinBoxWidget::mousePressEvent(QMouseEvent* event) {
  if (!IsEnabled()) {
    event->ignore();
    return;
  }
  if (IsRightMouseButton(event)) {
    if (StartControlValueDrag(this, *this)) event->accept();
    return;
  }
  QAbstractSpinBox::mousePressEvent(event);
}

}  // namespace msgkit
