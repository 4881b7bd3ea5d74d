// ZebDiagnosticPlugin.h — the diagnostic extension: one to four rows of test channels and the
// routing fields and DSP entry that tell the mixer daemon so.
#pragma once

#include "windows/frame/ZebCard.h"

namespace msgkit {

/// Types 24-27 (one to four rows), in a system extension slot; its rows share one execute-on
/// choice. GUI thread only.
class ZebDiagnosticPlugin : public ZebChannelCard {
  Q_OBJECT

 public:
  ZebDiagnosticPlugin(QWidget* parent, ZebSlot* slot, int32_t rows);

  [[nodiscard]] int32_t SaveToMessage(Message& out, Message* sendSide) override;
  [[nodiscard]] QString GetCardName() const override;
  [[nodiscard]] int32_t GetCardType() const override { return 23 + rows_; }
  [[nodiscard]] int32_t GetCardKind() const override { return 13; }
  [[nodiscard]] QString GetChannelTitlePrefix() const override;
  [[nodiscard]] bool IsAudioInterface() const override { return false; }
  [[nodiscard]] bool IsExecutingAwayFrom(int32_t dsp) override { return (void)dsp, false; }
  void CountChannels(int32_t& inputs, int32_t& remote) override;

 private:
  int32_t rows_;
};

}  // namespace msgkit
