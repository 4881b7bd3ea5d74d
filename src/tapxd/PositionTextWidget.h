// PositionTextWidget.h — a deck's play position cell, shown in time-code time while the deck is locked to time code.
#pragma once

#include "widgets/CurrentMaxTextWidget.h"

#include <cstdint>
#include <limits>

namespace msgkit {

/// The play position of a Reelix deck (Reelix, Deck, Position, u, d) with a green
/// progress bar against the deck's duration (the maximum subscriber, set by the owner).
/// It also follows the deck's data (Reelix, Deck, Media, u, d): while "rld_sen" is on
/// and "rld_stm" is given, positions show and are typed with that offset added, on a
/// (255, 200, 255) background. Typed positions are refused while the duration is the
/// int64 maximum (nothing loaded). GUI thread only.
class PositionTextWidget : public CurrentMaxTextWidget {
  Q_OBJECT

 public:
  static constexpr int64_t kNoOffset = std::numeric_limits<int64_t>::max();

  PositionTextWidget(IControlPointValueUpdateGateway* gateway, IPageController* pageSource, QWidget* parent);

  /// kNoOffset without a time-code lock.
  [[nodiscard]] int64_t GetTimeCodeOffset() const { return offset_; }

  [[nodiscard]] int32_t SubscribeAddress(const ControlPointAddress& address) override;
  [[nodiscard]] int32_t UnsubscribeAddress(const ControlPointAddress& address) override;
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  [[nodiscard]] QString FormatValue(const ControlPointValue& value) const override;
  [[nodiscard]] ControlPointValue ParseText(const QString& text) const override;
  /// -1 (nothing sent) while the deck's duration is the int64 maximum.
  [[nodiscard]] int32_t ClampToRange(ControlPointValue& value) const override;
  void GetColors(QColor& fill, QColor& background) const override;

 private:
  int64_t offset_ = kNoOffset;
};

}  // namespace msgkit
