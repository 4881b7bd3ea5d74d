// BandwidthTextWidget.h — the text cell of an EQ band's Q, whose tool tip adds the bandwidth.
#pragma once

#include "widgets/OrvTextWidget.h"

namespace msgkit {

/// A plain text cell whose tool tip adds " (Bandwidth=r)": r is the ratio of the upper
/// to the lower band-edge frequency for the Q shown (Q 1.414 gives 2, one octave). No
/// ratio for a value that is not a positive float. GUI thread only.
class BandwidthTextWidget : public OrvTextWidget {
  Q_OBJECT

 public:
  using OrvTextWidget::OrvTextWidget;

  [[nodiscard]] QString GetToolTipText(const QPoint& position) const override;
};

/// The band-edge frequency ratio for quality factor `q` (> 0).
[[nodiscard]] double BandwidthRatioForQ(double q);

}  // namespace msgkit
