// LoadMeter.h — the system status window's load bars, frame-link lights and the light's normalizer.
#pragma once

#include "controlpoints/IControlPointValueNormalizer.h"
#include "util/SingleAddressSubscriber.h"
#include "widgets/OrvLabelledMeterWidget.h"

#include <QString>

#include <cstdint>

namespace msgkit {

/// A labelled bar of a load fraction: "<label>: 45%" over a bar that is green below the
/// yellow threshold, yellow below the red one and light red above. Bound to Reelix Memory
/// it takes the used amount (an integer) and divides it by Reelix Maximum Memory of the
/// same unit, which a second subscriber follows; nothing shows until that maximum is an
/// integer. Any other value type (an integer on any other bar, too) shows no text and a
/// grey bar. GUI thread only.
class LoadMeter : public OrvLabelledMeterWidget {
 public:
  LoadMeter(const QString& label, IControlPointValueUpdateGateway* gateway, IPageController* pageSource,
            QWidget* parent, float yellowFrom, float redFrom);
  ~LoadMeter() override;

  void GetBarColors(QColor& unlit, QColor& lit) const override;
  void RefreshDisplay() override;
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  void SetSubscribedAddress(const ControlPointAddress& address) override;

  /// The address of the maximum the used amount is divided by; zero when there is none.
  [[nodiscard]] const ControlPointAddress& GetMaximumAddress() const { return maximum_.GetSubscribedAddress(); }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void UpdateFraction();

  QString label_;
  float yellowFrom_;
  float redFrom_;
  int32_t used_ = 0;
  ProxySingleAddressSubscriber maximum_;
};

/// One frame-link light: the whole bar in one colour by the link state (1 red, 2 green,
/// 3 yellow, anything else black), grey while the state is unknown or negative. Its
/// label is black, white on a black light so it stays readable.
class LinkMeter : public OrvLabelledMeterWidget {
 public:
  LinkMeter(const QString& label, IControlPointValueUpdateGateway* gateway, IPageController* pageSource,
            QWidget* parent);

  void GetBarColors(QColor& unlit, QColor& lit) const override;
  void RefreshDisplay() override;
};

/// Lights a link light fully for every state except a negative integer (unknown: unset).
/// Nothing is ever written back, so Denormalize gives the unset value.
class LinkLightNormalizer : public IControlPointValueNormalizer {
 public:
  [[nodiscard]] ControlPointValue Normalize(const ControlPointValue& value) const override;
  [[nodiscard]] ControlPointValue Denormalize(const ControlPointValue& value) const override;
};

}  // namespace msgkit
