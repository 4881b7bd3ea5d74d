// ZebRVBCard.h — the room-acoustics (Ambra) card: its Ambra ID, the DSP ID of the module it
// runs on, its return rows and the entries that tell the mixer daemon how to wire the unit.
#pragma once

#include "widgets/OrvLineEdit.h"
#include "windows/frame/ZebCard.h"
#include "windows/frame/ZebEightChannelView.h"
#include "windows/frame/ZebIndexSet.h"

namespace msgkit {

/// The DSP ID field of a room-acoustics card, itself the claim in the DSP ID set (0-55,
/// shown 1-56; duplicates light red).
class AmbraDSPIDLineEdit : public OrvLineEdit, public ZebIndexWatcher {
  Q_OBJECT

 public:
  AmbraDSPIDLineEdit(QWidget* parent, ZebIndexSet* dspIDs);
  void SetIndex(int32_t index) override;
  void ClaimCountChanged(int32_t count) override;

 public Q_SLOTS:
  void DSPIDChanged();
};

/// A return row. Without any plug-in on it costs nothing and writes no entry; with plug-ins
/// its channels also travel to the DSP that processes them.
class AmbraEightChannelView : public ZebEightChannelView {
  Q_OBJECT

 public:
  AmbraEightChannelView(QWidget* parent, ZebChannelCard* card, int32_t rowNumber, ZebEightChannelView* previous);
  [[nodiscard]] int32_t GetDSPLoadEstimate(int32_t dsp) override;
  [[nodiscard]] int32_t GetMixPoints(int32_t dsp) override;
  void CountChannels(int32_t& inputs, int32_t& remote) override;
  [[nodiscard]] int32_t GenerateDSPPlugins(Message& row) override;
  [[nodiscard]] bool HasPluginsOn() const;
};

/// Types 18 (one return row), 19 (two) and 28 (disabled: none). Its rows never execute on a
/// home DSP of their own. GUI thread only; saving returns -1 at the first field that fails.
class ZebRVBCard : public ZebChannelCard, public ZebIndexWatcher {
  Q_OBJECT

 public:
  static constexpr int32_t kMaxAmbraID = 63;
  /// The unit's own load on its DSP, beside what its rows cost.
  static constexpr int32_t kUnitLoad = 18344;

  ZebRVBCard(QWidget* parent, ZebSlot* slot, int32_t type);

  void AppendReportText(String& report) override;
  [[nodiscard]] int32_t SaveToMessage(Message& out, Message* sendSide) override;
  void RestoreFromMessage(const Message& in, bool resolveConflicts) override;
  [[nodiscard]] QString GetCardName() const override;
  [[nodiscard]] int32_t GetCardType() const override { return type_; }
  [[nodiscard]] int32_t GetCardKind() const override { return 10; }
  [[nodiscard]] int32_t GetFrameIndex(bool forDisplay) const override;
  [[nodiscard]] int32_t GetDSPLoadEstimate(int32_t dsp) override;
  void AddDSPLoads(ZebLoadSums& sums) override;
  void CountChannels(int32_t& inputs, int32_t& remote) override;
  [[nodiscard]] int32_t GetFirstUnnumberedKind() override;
  [[nodiscard]] bool IsExecutingAwayFrom(int32_t dsp) override { return (void)dsp, false; }
  [[nodiscard]] bool IsAudioInterface() const override { return false; }
  [[nodiscard]] QString GetChannelTitlePrefix() const override;
  [[nodiscard]] int32_t GetDSPID() const override { return dspField_->GetIndex(); }
  [[nodiscard]] int32_t SetDSPID(int32_t dsp) override;

  void SetIndex(int32_t index) override;
  void ClaimCountChanged(int32_t count) override;

  [[nodiscard]] OrvLineEdit* GetAmbraIDField() const { return ambraField_; }
  [[nodiscard]] AmbraDSPIDLineEdit* GetDSPIDField() const { return dspField_; }

 public Q_SLOTS:
  void AmbraIDChanged();

 private:
  int32_t type_;
  OrvLineEdit* ambraField_ = nullptr;
  AmbraDSPIDLineEdit* dspField_ = nullptr;
};

}  // namespace msgkit
