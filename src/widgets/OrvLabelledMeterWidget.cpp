// OrvLabelledMeterWidget.cpp — a horizontal bar meter with a centred caption over it.
#include "widgets/OrvLabelledMeterWidget.h"

#include <QPainter>

#include <algorithm>

namespace msgkit {

OrvLabelledMeterWidget::OrvLabelledMeterWidget(IControlPointValueUpdateGateway* gateway, IPageController* pageSource,
                                               QWidget* parent)
    : OrvLabelWidget(gateway, pageSource, parent) {
  setAcceptDrops(false);  // the owner decides
  setAlignment(Qt::AlignCenter);
}

OrvLabelledMeterWidget::OrvLabelledMeterWidget(const QString& text, IControlPointValueUpdateGateway* gateway,
                                               IPageController* pageSource, QWidget* parent)
    : OrvLabelledMeterWidget(gateway, pageSource, parent) {
  setText(text);
}

void OrvLabelledMeterWidget::GetBarColors(QColor& unlit, QColor& lit) const {
  unlit = Qt::black;
  lit = Qt::green;
}

void OrvLabelledMeterWidget::paintEvent(QPaintEvent* event) {
  {
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    const ControlPointValue& value = GetNormalizedValue();
    const float d = GetFlags() == 0 && value.GetType() == kValueTypeFloat ? value.GetFloat() : -1.0f;
    const int32_t w = width();
    const int32_t h = height();
    if (d >= 0.0f) {
      QColor unlit;
      QColor lit;
      GetBarColors(unlit, lit);
      const int32_t f = std::min(int32_t(float(w) * d), w);
      painter.fillRect(QRect(QPoint(f, 0), QPoint(w - 1, h - 1)), unlit);
      if (f > 0) painter.fillRect(QRect(QPoint(0, 0), QPoint(f - 1, h - 1)), lit);
    } else {
      painter.fillRect(rect(), QColor(150, 150, 150));
    }
  }
  QLabel::paintEvent(event);
}

}  // namespace msgkit
