// AmbraDisplayWidget.h — the reverb-time graph of one Ambra unit: reverb time over frequency, damping markers, drags.
#pragma once

#include "widgets/AxisLabelsWidget.h"
#include "widgets/OrvSimpleWidget.h"
#include "windows/mixing/AmbraReverbModel.h"

#include <cstdint>
#include <vector>

namespace msgkit {

class IPageController;

/// Shows the reverb time of one Ambra unit over ten octaves from 20 Hz as its reverb
/// parameters produce it, marks the two damping corners and levels and prints the
/// mid-band time; a left drag moves the nearer damping point, a right drag the reverb
/// time (0.2 to 10 s), on the linked units too. The unit comes from the page source;
/// writes go through the gateway after its access check. Labels its own axes. GUI thread
/// only; missing values read as 0 and leave the curve along the bottom.
class AmbraDisplayWidget : public OrvSimpleWidget, public ILabelInfoProvider {
  Q_OBJECT

 public:
  AmbraDisplayWidget(IControlPointValueUpdateGateway* gateway, IPageController* pageSource, QWidget* parent = nullptr);

  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  void ControlPointValueUpdatesDone() override { UpdateFilter(); }
  void RefreshDisplay() override {}
  [[nodiscard]] bool IsValueDragAllowed() const override { return false; }
  [[nodiscard]] int32_t SubscribeAddress(const ControlPointAddress& address) override;
  [[nodiscard]] int32_t UnsubscribeAddress(const ControlPointAddress& address) override;
  [[nodiscard]] int32_t GetLabelInfoImpl(int32_t axis, int32_t index, int32_t length, QString& text,
                                         int32_t& position) const override;

  /// Recomputes the filter from the parameters and repaints.
  void UpdateFilter();
  [[nodiscard]] const AmbraReverbParameters& GetParameters() const { return parameters_; }
  [[nodiscard]] const AmbraReverbFilter& GetFilter() const { return filter_; }

 Q_SIGNALS:
  void VerticalAxisChanged();

 protected:
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  [[nodiscard]] int32_t ChangeSubscription(const ControlPointAddress& address, bool subscribe);
  [[nodiscard]] float Top() const;

  AmbraReverbParameters parameters_;
  AmbraReverbFilter filter_;
  std::vector<int32_t> curve_;
  int32_t mode_ = 0;  // 0 idle, 1 damping point, 2 reverb time
  int32_t lastX_ = 0;
  int32_t lastY_ = 0;
  int32_t dragX_ = 0;
  int32_t dragY_ = 0;
  int32_t dragPoint_ = 0;
  float pressTime_ = 0.0f;
};

}  // namespace msgkit
