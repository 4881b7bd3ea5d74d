// OrvComboBoxWidget.cpp — a control point's value chosen from named items of a combo box.
#include "widgets/OrvComboBoxWidget.h"

#include "qtsupport/EditMenuHook.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "widgets/OrvSimpleWidget.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHelpEvent>
#include <QMouseEvent>

namespace msgkit {
namespace {

// Couples a combo box to a control point, so that a choice sends a value and the current value
// selects an item. Items and values_ run in parallel, item i standing for values_[i], and AddItem
// appends to both. A choice goes through SelectionChanged to SetNormalizedValue; RefreshDisplay
// works the other way and searches the values.
constexpr int kMinimumPixelSize = 12;

}  // namespace

OrvComboBoxWidget::OrvComboBoxWidget(const QString& name, IControlPointValueUpdateGateway* gateway,
                                     IPageController* pageSource, QWidget* parent)
    : ControlWidgetEvents(parent),
      SingleAddressSubscriber(gateway, pageSource, int32_t(1u << kHiddenFlagBit), false),
      OrvSASToolTip(this, this),
      SimpleClipboardTarget(0, this, this),
      name_(name) {
  // setCurrentIndex does not emit activated, so the selection RefreshDisplay makes is not sent
  // back as a new value.
  connect(this, &QComboBox::activated, this, &OrvComboBoxWidget::SelectionChanged);
  setAcceptDrops(true);
  // A font sized in points reads as no pixel size (-1): it gets 12 pixels too.
  QFont f = font();
  if (f.pixelSize() < kMinimumPixelSize) {
    f.setPixelSize(kMinimumPixelSize);
    setFont(f);
  }
}

int32_t OrvComboBoxWidget::AddItem(const QString& text, const ControlPointValue& value, const QString& toolTip) {
  addItem(text);
  if (!toolTip.isNull()) setItemData(count() - 1, toolTip, Qt::ToolTipRole);
  return values_.AppendItem(value);
}

void OrvComboBoxWidget::SelectionChanged(int index) {
  if (index < 0 || uint32_t(index) >= values_.GetNumItems()) return;
  SetNormalizedValue(values_[uint32_t(index)], 0);
}

void OrvComboBoxWidget::RefreshDisplay() {
  setEnabled(IsEnabled());
  int current = -1;
  // Counting down makes the last of equal values win: with 0, 5, 5 and a current value of 5, item
  // 2 is shown.
  for (uint32_t i = values_.GetNumItems(); i-- > 0;) {
    if (values_[i] == GetNormalizedValue()) {
      current = int(i);
      break;
    }
  }
  setCurrentIndex(current);
}

void OrvComboBoxWidget::mousePressEvent(QMouseEvent* event) {
  if (!ComputeEnabledState()) {
    event->ignore();
    return;
  }
  if (IsRightMouseButton(event)) {
    // The base class is not called for the right button, so this press starts a drag and does not
    // open the popup.
    if (StartControlValueDrag(this, *this)) event->accept();
    return;
  }
  OrvComboBox::mousePressEvent(event);
}

}  // namespace msgkit
