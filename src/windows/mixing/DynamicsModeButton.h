// DynamicsModeButton.h — one of a dynamics unit's mode buttons (Gate, Expander, Compressor, Limiter), all over the unit's ratio.
#pragma once

#include "widgets/OrvToggleButtonWidget.h"
#include "windows/mixing/DynamicsTypeListing.h"

namespace msgkit {

/// Checked while the unit's ratio lies in its mode's range; a press writes the mode's
/// ratio, so the buttons of a unit act as radio buttons over one control point. The
/// range comes from one of two schemes: `listed` for channels with the second dynamics
/// type, `normal` for the others; a scheme without the mode (null) leaves the button
/// without address. Pressing the checked button does nothing. GUI thread only.
class DynamicsModeButton : public OrvToggleButtonWidget {
  Q_OBJECT

 public:
  DynamicsModeButton(const QString& caption, const ControlPointValueNormalizerRef& normal,
                     const ControlPointValueNormalizerRef& listed, IControlPointValueUpdateGateway* gateway,
                     IPageController* pageSource, QWidget* parent);
  ~DynamicsModeButton() override;

  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  void PageChanged(int16_t index0, int16_t index1, int16_t empty) override;
  void SetBaseAddress(const ControlPointAddress& address) override;

  [[nodiscard]] bool IsListedScheme() const { return listedScheme_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  // Picks the scheme for the channel and with it the normalizer or no address.
  void Reevaluate();

  DynamicsTypeListing listing_;
  ControlPointValueNormalizerRef normal_;
  ControlPointValueNormalizerRef listed_;
  bool listedScheme_ = false;
};

}  // namespace msgkit
