// TapxChannelPainter.h — draws and hit-tests a cue's playback channel assignments, one slot per channel of every unit.
#pragma once

#include "controlpoints/IControlPointValueSubscriber.h"
#include "msgkit/util/String.h"

#include <QColor>
#include <QObject>

#include <cstdint>
#include <map>

class QPainter;
class QRect;

namespace msgkit {

class DoubleMapping;

/// Channel id of a unit's channel: unit x 256 + channel (0-based).
[[nodiscard]] constexpr int32_t MakePlaybackChannelId(int32_t unit, int32_t channel) { return unit * 256 + channel; }

/// Channel id -> count of an assignment text (",id:count,id:count..."); repeated ids add
/// up, a token that is not a number ends the parse.
void ParseChannelAssignments(const char* text, std::map<int32_t, int32_t>& out);

/// The channel column of the cue library: units left to right in ascending order, each
/// with its channels as slots of one cell width. GUI thread only.
class TapxChannelPainter : public QObject {
  Q_OBJECT
 public:
  /// Subscribes to the System Config control point at `gateway` (when given).
  explicit TapxChannelPainter(IControlPointValueUpdateGateway* gateway = nullptr, QObject* parent = nullptr);
  ~TapxChannelPainter() override;

  /// A System Config value: a configuration gives the units from its (Reelix, Channel)
  /// double mappings; anything else clears them.
  void ApplyConfigValue(const ControlPointValue& value);

  /// Replaces the units from the frame configuration's (units, channels) double
  /// mappings; null clears them. Emits ConfigChanged().
  void ApplyDoubleMappings(const DoubleMapping* mappings);
  /// Replaces the units; emits ConfigChanged().
  void SetChannelsPerUnit(const std::map<int16_t, int32_t>& channels);
  [[nodiscard]] const std::map<int16_t, int32_t>& GetChannelsPerUnit() const { return channelsPerUnit_; }
  [[nodiscard]] int32_t GetTotalChannels() const { return totalChannels_; }
  /// -1 until first measured by painting (or MeasureCellWidth).
  [[nodiscard]] int32_t GetCellWidth() const { return cellWidth_; }
  void MeasureCellWidth(const QFont& font);

  /// The channel id at `x` (relative to the column), -1 past the last unit or, with an
  /// assignment text, when that channel is not assigned.
  [[nodiscard]] int32_t ChannelAtPosition(int32_t x, const char* assignments) const;

  void PaintChannels(QPainter& painter, const QRect& cell, const String& assignments, const QColor& base,
                     const QColor& textColor, bool dimmed, bool darkStyle, int32_t pressedX, int32_t hoverX);

 Q_SIGNALS:
  void ConfigChanged();

 private:
  class ConfigSubscriber : public IControlPointValueSubscriber {
   public:
    ConfigSubscriber(IControlPointValueUpdateGateway* gateway, TapxChannelPainter* painter);
    void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;

   private:
    TapxChannelPainter* painter_;
  };

  int32_t cellWidth_ = -1;
  std::map<int16_t, int32_t> channelsPerUnit_;
  std::map<int32_t, int32_t> assignments_;
  int32_t totalChannels_ = 0;
  // Last: a gateway that knows the configuration applies it while this is made, so every
  // member it fills must exist by then.
  ConfigSubscriber subscriber_;
};

}  // namespace msgkit
