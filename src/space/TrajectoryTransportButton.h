// TrajectoryTransportButton.h — the Play, Pause and Stop buttons of a bus's trajectory player, its position in milliseconds, and a text cell of a Set control point.
#pragma once

#ifndef Q_MOC_RUN
#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/ControlPointValue.h"
#endif
#include "widgets/OrvSetValueButtonWidget.h"
#include "widgets/OrvTextWidget.h"

#include <QPointer>
#include <QString>

#include <cstdint>

namespace msgkit {

class PanoscapeGraphicsScene;

/// Transport kinds of a TrajectoryTransportButton.
constexpr int32_t kTransportPlay = 0;
constexpr int32_t kTransportPause = 1;
constexpr int32_t kTransportStop = 2;

/// Bound to (Bus, Trajectory, Repetitions, b); a click sends the values that start,
/// pause or stop bus b's trajectory player as one set. Play restarts a stopped or running
/// player and only re-enables a paused one (Repetitions non-zero, Enable false). Nothing
/// is sent when any of the addresses may not be written. GUI thread only.
class TrajectoryTransportButton : public OrvSetValueButtonWidget {
  Q_OBJECT

 public:
  TrajectoryTransportButton(int32_t kind, IControlPointValueUpdateGateway* gateway, IPageController* pageSource,
                            QWidget* parent);

  [[nodiscard]] int32_t GetKind() const { return kind_; }
  [[nodiscard]] float GetLastRepetitions() const { return lastRepetitions_; }
  /// "Play", "Pause" or "Stop"; "???" for another kind.
  [[nodiscard]] static QString GetKindLabel(int32_t kind);
  /// The (address, value) pairs a click sends for the subscribed address; false when
  /// nothing is subscribed.
  bool BuildTransportSet(ListAddressSet& addresses, ListValueSet& values) const;

  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  [[nodiscard]] int32_t SubscribeAddress(const ControlPointAddress& address) override;
  [[nodiscard]] int32_t UnsubscribeAddress(const ControlPointAddress& address) override;
  [[nodiscard]] int32_t SendValues(const IControlPointAddressSet& addresses,
                                   const IControlPointValueSet& values) override;
  [[nodiscard]] QString GetToolTipText(const QPoint& position) const override;

 private:
  int32_t kind_;
  float lastRepetitions_ = 0.0f;
};

/// The player's position: stored as a fraction (0..1) of the trajectory of `scene`
/// (not owned, may be null or go first), shown and typed in milliseconds.
class TrajectoryPositionTextWidget : public OrvTextWidget {
  Q_OBJECT

 public:
  TrajectoryPositionTextWidget(PanoscapeGraphicsScene* scene, IControlPointValueUpdateGateway* gateway,
                               IPageController* pageSource, QWidget* parent);

  /// The scene's current trajectory duration in milliseconds.
  [[nodiscard]] float GetDurationMillis() const;
  [[nodiscard]] QString FormatValue(const ControlPointValue& value) const override;
  [[nodiscard]] ControlPointValue ParseText(const QString& text) const override;

 private:
  QPointer<PanoscapeGraphicsScene> scene_;
};

/// A text cell bound to a Set control point (first component Set) whose gathered values
/// are entered under the address without that component.
class SetTextWidget : public OrvTextWidget {
  Q_OBJECT

 public:
  using OrvTextWidget::OrvTextWidget;

  [[nodiscard]] int32_t CollectAddressValues(ControlPointValueTable& table, int32_t sendFlags) const override;
};

/// `address` with a leading Set component removed (the others move one place to the
/// front); any other address unchanged.
[[nodiscard]] ControlPointAddress StripSetComponent(const ControlPointAddress& address);

}  // namespace msgkit
