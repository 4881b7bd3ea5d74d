// BandwidthTextWidget.cpp — the text cell of an EQ band's Q, whose tool tip adds the bandwidth.
#include "windows/mixing/BandwidthTextWidget.h"

#include <QCoreApplication>

#include <cmath>

namespace msgkit {

double BandwidthRatioForQ(double q) {
  const double q2 = 2.0 * q * q;
  const double a = (q2 + 1.0) / q2;
  return a + std::sqrt(std::fabs(a * a - 1.0));
}

QString BandwidthTextWidget::GetToolTipText(const QPoint& position) const {
  const QString text = OrvTextWidget::GetToolTipText(position);
  const ControlPointValue& raw = GetRawValue();
  // Q 0 has no finite bandwidth: it would read "inf".
  if (raw.GetType() != kValueTypeFloat || !(raw.GetFloat() > 0.0f) || !std::isfinite(raw.GetFloat())) return text;
  return text + QCoreApplication::translate("BandwidthTextWidget", " (Bandwidth=%1)")
                    .arg(QString::number(BandwidthRatioForQ(double(raw.GetFloat())), 'g', 3));
}

}  // namespace msgkit
