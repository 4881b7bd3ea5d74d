// AccessPolicyCheckBoxWidget.cpp — the privilege box's marks and its rule field's enabling.
#include "windows/admin/AccessPolicyCheckBoxWidget.h"

#include "qtsupport/OrvGUIFunctions.h"
#include "widgets/OrvLineEdit.h"

#include <QEvent>
#include <QPainter>
#include <QStyleOptionButton>

namespace msgkit {

// Shows a privilege's state with hand-drawn marks and keeps the rule field beside it enabled or
// disabled along with the box. Painting runs in layers: Qt draws the whole control, the indicator
// is drawn again as unchecked, and DrawStateMark adds the mark on top. A partially checked box
// gets no mark, so its indicator stays empty.
AccessPolicyCheckBoxWidget::AccessPolicyCheckBoxWidget(int32_t privilegeId, PrivilegeRuleKind ruleKind,
                                                       OrvLineEdit* ruleField, const QString& label, QWidget* parent)
    : QCheckBox(label, parent), privilegeId_(privilegeId), ruleKind_(ruleKind), ruleField_(ruleField) {
  setTristate(true);
  setCheckState(Qt::Unchecked);
}

void AccessPolicyCheckBoxWidget::changeEvent(QEvent* event) {
  QCheckBox::changeEvent(event);
  if (event->type() == QEvent::EnabledChange && ruleField_ != nullptr) ruleField_->setEnabled(isEnabled());
}

void AccessPolicyCheckBoxWidget::paintEvent(QPaintEvent* event) {
  QCheckBox::paintEvent(event);
  // Paint the indicator again, empty, so that only our own mark shows in it.
  QStyleOptionButton option;
  option.initFrom(this);
  option.state &= ~(QStyle::State_On | QStyle::State_NoChange);
  option.state |= QStyle::State_Off;
  QPainter painter(this);
  // The option carries no text, so this pass covers the indicator and leaves the label from the
  // base class as it was.
  style()->drawControl(QStyle::CE_CheckBox, &option, &painter, this);
  const QRect box = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
  const Qt::CheckState state = checkState();
  if (state == Qt::Checked) {
    // The black copies, one pixel to either side, must come before the green tick, or they would
    // cover it instead of edging it.
    DrawStateMark(painter, box, 1, 0, state);
    DrawStateMark(painter, box, -1, 0, state);
  }
  DrawStateMark(painter, box, 0, 0, state);
}

void AccessPolicyCheckBoxWidget::DrawStateMark(QPainter& painter, const QRect& box, int dx, int dy,
                                               Qt::CheckState state) const {
  if (state == Qt::PartiallyChecked) return;
  // Zero offset marks the coloured top layer; a shifted copy is the black edge.
  QColor colour = (dx == 0 && dy == 0) ? (state == Qt::Unchecked ? QColor(Qt::red) : QColor(Qt::green))
                                       : QColor(Qt::black);
  if (!isEnabled()) colour = BlendColors(colour, QColor(Qt::gray), 0.5f);
  const QRect r = box.translated(dx, dy);
  painter.setRenderHint(QPainter::Antialiasing, true);
  if (state == Qt::Unchecked) {
    painter.setPen(QPen(colour, 2));
    painter.drawLine(r.left() + 3, r.top() + 3, r.right() - 3, r.bottom() - 3);
    painter.drawLine(r.right() - 3, r.top() + 3, r.left() + 3, r.bottom() - 3);
    return;
  }
  painter.setPen(QPen(colour, 3));
  const int middleY = (r.top() + r.bottom()) / 2;
  // For a 16 by 16 box at the origin the tick runs from (0, 7) down to (7, 12) and up to (15, 0),
  // as QRect's right and bottom are 15.
  const QPoint low((r.left() + r.right()) / 2, r.top() + 3 * (r.bottom() - r.top() + 1) / 4);
  painter.drawLine(QPoint(r.left(), middleY), low);
  painter.drawLine(low, QPoint(r.right(), r.top()));
}

}  // namespace msgkit
