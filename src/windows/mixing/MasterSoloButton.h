// MasterSoloButton.h — the system level window's solo-in-place button: shows which kinds are soloed and releases every solo.
#pragma once

#include "widgets/OrvSetMultiValuesButtonWidget.h"

namespace msgkit {

/// Bound to Master Aux Solo and, as extras, the bus, VGroup, input and output master
/// solos. A click writes false to each of the five the access policy permits. Reads
/// "SOLO\nIN\nPLACE" while none is soloed; otherwise the soloed kinds (shortened to fit
/// the button) above "SOLO\nACTIVE" in green. GUI thread only.
class MasterSoloButton : public OrvSetMultiValuesButtonWidget {
  Q_OBJECT

 public:
  MasterSoloButton(IControlPointValueUpdateGateway* gateway, IPageController* pageSource, QWidget* parent);

  void RefreshDisplay() override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
};

/// The names joined by ",", each cut to the shortest one's length; while the line is not
/// narrower than `maxWidth` every name loses its last character. Stops once no name
/// can lose one, or after one cut when there is a single name.
[[nodiscard]] QString FitSoloNames(const QStringList& names, const QFontMetrics& metrics, int maxWidth);

}  // namespace msgkit
