// AmbraTextWidget.h — a reverb damping cell of an Ambra unit that turns pink while the two damping bands contradict each other.
#pragma once

#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/ControlPointValue.h"
#include "widgets/OrvTextWidget.h"

#include <map>

namespace msgkit {

/// The warning background of contradicting damping cells.
[[nodiscard]] QColor AmbraDampingWarningColor();

/// A cell bound to (Ambra, Reverb, Damping, Frequency or Level, unit, band) that also
/// watches the other band's value (and, for levels, the mid/low band's type) and paints
/// its background pink while they are unknown or out of order: the high band's frequency
/// below the mid/low one's, or, with a "Mid" shelf, the high band's level below the
/// mid/low one's. Equal values never warn. GUI thread only.
class AmbraTextWidget : public OrvTextWidget {
  Q_OBJECT

 public:
  AmbraTextWidget(IControlPointValueUpdateGateway* gateway, IPageController* pageSource, QWidget* parent);
  ~AmbraTextWidget() override;

  void SetSubscribedAddress(const ControlPointAddress& address) override;
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  void GetColors(QColor& fill, QColor& background) const override;
  /// True while the cell shows the warning.
  [[nodiscard]] bool IsWarning() const;

 private:
  void ChangeWatched(bool subscribe);

  std::map<ControlPointAddress, ControlPointValue> watched_;
};

}  // namespace msgkit
