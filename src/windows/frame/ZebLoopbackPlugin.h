// ZebLoopbackPlugin.h — the loopback extension: eight processed sends returned as inputs, and
// the routing fields and DSP entries that tell the mixer daemon so.
#pragma once

#include "windows/frame/ZebCard.h"
#include "windows/frame/ZebEightChannelView.h"

namespace msgkit {

/// A row of the loopback extension: the returns (kind 0) write routing fields only; the sends
/// (kind 1) cost load only on the DSP that executes them and always name it.
class ZebLoopbackEightChannelView : public ZebEightChannelView {
  Q_OBJECT

 public:
  ZebLoopbackEightChannelView(QWidget* parent, ZebChannelCard* card, bool hasSubType, const QString& caption,
                              int32_t plugInFlags, int32_t kind);

  [[nodiscard]] int32_t SaveToMessage(Message& row, Message* sendSide) override;
  [[nodiscard]] int32_t GetDSPLoadEstimate(int32_t dsp) override;
  [[nodiscard]] int32_t GenerateDSPPlugins(Message& row) override;
};

/// Type 22, in a system extension slot; its two rows share one execute-on choice.
class ZebLoopbackPlugin : public ZebChannelCard {
  Q_OBJECT

 public:
  ZebLoopbackPlugin(QWidget* parent, ZebSlot* slot);
  [[nodiscard]] QString GetCardName() const override;
  [[nodiscard]] int32_t GetCardType() const override { return 22; }
  [[nodiscard]] int32_t GetCardKind() const override { return 11; }
  [[nodiscard]] QString GetChannelTitlePrefix() const override;
  [[nodiscard]] bool IsAudioInterface() const override { return false; }
  [[nodiscard]] bool IsExecutingAwayFrom(int32_t dsp) override { return (void)dsp, false; }
  void CountChannels(int32_t& inputs, int32_t& remote) override;
};

}  // namespace msgkit
