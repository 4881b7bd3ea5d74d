// EQDisplayWidget.h — the EQ graph of one channel: response curve, band handles and measured user traces.
#pragma once

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/Config.h"
#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/ControlPointValue.h"
#include "controlpoints/IControlPointValueSubscriber.h"
#include "controlpoints/ListAddressSet.h"
#include "msgkit/message/Message.h"
#include "widgets/AxisLabelsWidget.h"
#include "windows/mixing/EQCurvePixels.h"
#include "windows/mixing/EQUserTraceFile.h"

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QStaticText>
#include <QWidget>

#include <cstdint>
#include <map>
#include <vector>

namespace msgkit {

class IPageController;

/// Draws the combined magnitude (and optionally phase) response of one channel's EQ
/// bands over a 10-octave × ±20 dB grid, one draggable handle per enabled band, and the
/// user traces read from CSV files; it also labels the axes beside it. Band values come
/// from and go to the control-point gateway given at construction (null: the default
/// gateway). The link source (may be null, not owned) must outlive the widget. GUI
/// thread only; missing or mistyped values only leave parts undrawn.
class EQDisplayWidget : public QWidget, public IControlPointValueSubscriber, public ILabelInfoProvider {
  Q_OBJECT

 public:
  /// One loaded user trace: colour, points in file order, offset added when drawn.
  struct UserTrace {
    QColor color;
    std::vector<EQTracePoint> points;
    EQTracePoint offset;
  };

  EQDisplayWidget(IControlPointValueUpdateGateway* gateway, IPageController* linkSource, const QColor& phaseColor,
                  QWidget* parent = nullptr);
  ~EQDisplayWidget() override;

  /// Shows `channel` of mixer section `section` (a name code); section -1 shows nothing.
  void SetChannel(int16_t section, int16_t channel);
  [[nodiscard]] int16_t GetSection() const { return section_; }
  [[nodiscard]] int16_t GetChannel() const { return channel_; }
  void SetShowPhase(bool show);
  [[nodiscard]] bool GetShowPhase() const { return showPhase_; }
  void SetUserTracesShown(bool shown);
  [[nodiscard]] bool GetUserTracesShown() const { return tracesShown_; }
  /// The traces description ("equt_sub" sub-messages); null: no traces.
  void SetUserTracesMessage(const MessageRef& message);
  /// Rebuilds the trace list from the traces message, reading the files now.
  void ReloadUserTraces();
  [[nodiscard]] const std::vector<UserTrace>& GetUserTraces() const { return traces_; }
  [[nodiscard]] const QColor& GetPhaseColor() const { return phaseColor_; }

  /// The band numbers the configuration gives the channel, in order.
  [[nodiscard]] const std::vector<int16_t>& GetBandList() const { return bands_; }
  /// The cached value of (section, EQ, kind, channel, band), or null.
  [[nodiscard]] const ControlPointValue* GetBandValue(int16_t kind, int16_t band) const;
  /// The band-list position of the handle nearest (x, y), or -1 (EQ off, no handle).
  [[nodiscard]] int32_t FindNearestBand(int32_t x, int32_t y) const;
  /// The position being dragged, or -1.
  [[nodiscard]] int32_t GetSelectedPosition() const { return selected_; }

  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  void AccessPoliciesChanged() override { update(); }
  [[nodiscard]] int32_t GetLabelInfoImpl(int32_t axis, int32_t index, int32_t length, QString& text,
                                         int32_t& position) const override;

 protected:
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  [[nodiscard]] IControlPointValueUpdateGateway* Gateway() const;
  [[nodiscard]] ControlPointAddress BandAddress(int16_t kind, int16_t channel, int16_t band) const {
    return ControlPointAddress(section_, component::kEQ, kind, channel, band);
  }
  [[nodiscard]] const ControlPointValue* CachedValue(const ControlPointAddress& address) const;
  [[nodiscard]] bool IsEQEnabled() const;
  [[nodiscard]] bool IsBandEnabled(int16_t band) const;
  [[nodiscard]] QColor GetBandColor(int32_t position) const;
  [[nodiscard]] bool IsWritePermitted(const ControlPointAddress& address) const;
  void AddTarget(ListAddressSet& targets, const ControlPointAddress& address, bool onlyCached) const;
  void CollectLinkedTargets(QMouseEvent* event, int16_t band, ListAddressSet& levels, ListAddressSet& others) const;
  void SendToTargets(ListAddressSet& targets, const ControlPointAddress& own, const ControlPointValue& value);
  [[nodiscard]] const QPixmap& GridPixmap(int32_t width, int32_t height);
  void PaintCurve(class QPainter& painter, int32_t width, int32_t height);
  void PaintTwoPixelCurve(QPainter& painter, const QColor& color, const QPoint* points, int32_t n, int32_t width,
                          int32_t height);
  void PaintHandles(class QPainter& painter, int32_t width, int32_t height);

  bool showPhase_ = false;
  int32_t selected_ = -1;
  int32_t lastX_ = 0;
  int32_t lastY_ = 0;
  bool rightDrag_ = false;
  int32_t handleX_ = 0;
  int32_t handleY_ = 0;
  int16_t section_ = 0;
  int16_t channel_ = 0;
  std::vector<int16_t> bands_;
  std::map<ControlPointAddress, ControlPointValue> values_;
  IPageController* linkSource_;
  ListAddressSet subscribed_;
  ConfigRef config_;
  QColor phaseColor_;
  MessageRef tracesMessage_;
  std::vector<UserTrace> traces_;
  bool tracesShown_ = true;
  bool tracesUseChannel_ = false;
  QPixmap gridPixmap_;
  QColor gridBackground_;
  QColor gridText_;
  // Handle labels "1", "2", ... laid out once per font; index = list position.
  struct HandleLabel {
    QStaticText text;
    int32_t width = 0;
  };
  std::vector<HandleLabel> handleLabels_;
  // Scratch of the curve painting, kept to reuse its memory.
  EQCurvePixels curvePixels_;
  std::vector<QRect> curveRects_;
  QFont handleLabelFont_;
};

}  // namespace msgkit
