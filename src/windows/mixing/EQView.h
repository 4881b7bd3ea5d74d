// EQView.h — the paged view of the EQ window: one EQ column per shown channel of a mixer section.
#pragma once

#ifndef Q_MOC_RUN
#include "msgkit/message/Message.h"
#endif
#include "widgets/OrvPageView.h"

#include <QPointer>

#include <cstdint>
#include <functional>

class QLabel;

namespace msgkit {

class EQColumn;

/// Pages the channels of mixer section `kind` horizontally, one EQColumn each; new
/// columns take the view's visible regions and user traces. The host gateway serves
/// strip selection, the mixer gateway the columns' control points; both must outlive
/// the view. GUI thread only.
class EQView : public OrvPageView {
  Q_OBJECT

 public:
  EQView(int16_t kind, IControlPointValueUpdateGateway* hostGateway, IControlPointValueUpdateGateway* mixerGateway,
         QWidget* parent = nullptr);
  ~EQView() override;

  [[nodiscard]] ControlPointAddress GetAxisAddress(int32_t axis, int32_t& subIndex) const override;
  OrvPageStrip* CreateStrip(QWidget* container) override;
  void StripCreated(OrvPageStrip* strip) override;
  /// The page view's filter, and `widget` becomes the key target.
  void InstallPagingKeyFilter(QWidget* widget) override;

  /// Gives every column (and later ones) the region bits.
  void SetVisibleRegions(uint32_t bits);
  [[nodiscard]] uint32_t GetVisibleRegions() const { return regions_; }
  /// Gives every column (and later ones) the user-traces description.
  void SetUserTracesMessage(const MessageRef& message);
  [[nodiscard]] const MessageRef& GetUserTracesMessage() const { return traces_; }
  /// Gives every column's level meter (and later ones) the peak-hold time.
  void SetPeakHoldDuration(uint64_t micros);
  [[nodiscard]] uint64_t GetPeakHoldDuration() const { return peakHoldMicros_; }

  [[nodiscard]] int16_t GetKind() const { return kind_; }
  [[nodiscard]] EQColumn* GetColumn(uint32_t i) const;
  [[nodiscard]] QWidget* GetKeyTarget() const { return keyTarget_; }

 private:
  int16_t kind_;
  IControlPointValueUpdateGateway* hostGateway_;
  IControlPointValueUpdateGateway* mixerGateway_;
  uint32_t regions_;
  uint64_t peakHoldMicros_;
  MessageRef traces_;
  QPointer<QWidget> keyTarget_;
};

/// Bits shown by default: every one except delay distances (6), page-group controls (7)
/// and the unused bits 9 and 11.
constexpr uint32_t kDefaultEQRegions = ~((1u << 6) | (1u << 7) | (1u << 9) | (1u << 11));
/// The EQ meters' peak hold until a layout says otherwise.
constexpr uint64_t kDefaultEQPeakHoldMicros = 1'200'000;

/// A header label of the bands view: with a receiver, a clickable label whose double
/// click calls `sortByColumn` with `column` (while the receiver lives); without one a
/// plain label. The text gets one trailing blank; right-aligned, vertically centred.
QLabel* MakeHeaderLabel(const QString& text, QObject* receiver, const std::function<void(int)>& sortByColumn,
                        int column, QWidget* parent = nullptr);

}  // namespace msgkit
