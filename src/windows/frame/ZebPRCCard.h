// ZebPRCCard.h — the card of a DSP module (system or expansion): its DSP ID, claimed in the
// configuration window's DSP ID set.
#pragma once

#include "windows/frame/ZebCard.h"
#include "windows/frame/ZebIndexSet.h"

namespace msgkit {

class OrvLineEdit;

/// Types 14 (the frame's system module: its ID is the frame's index, read-only) and 15 (an
/// expansion module: its ID is edited, and a resolving restore gives it one from 32 up).
/// Duplicates are shown light red, never refused. GUI thread only.
class ZebPRCCard : public ZebCard, public ZebIndexWatcher {
  Q_OBJECT

 public:
  /// The highest DSP ID (shown 56); expansion modules are numbered from 32 when resolved.
  static constexpr int32_t kMaxDSPID = 55;
  static constexpr int32_t kFirstExpansionDSPID = 32;

  ZebPRCCard(QWidget* parent, ZebSlot* slot, int32_t type);

  void AppendReportText(String& report) override;
  [[nodiscard]] int32_t SaveToMessage(Message& out, Message* sendSide) override;
  void RestoreFromMessage(const Message& in, bool resolveConflicts) override;
  [[nodiscard]] QString GetCardName() const override;
  [[nodiscard]] int32_t GetCardType() const override { return type_; }
  [[nodiscard]] int32_t GetCardKind() const override { return IsSystemDSP() ? 7 : 8; }
  [[nodiscard]] int32_t GetFirstUnnumberedKind() override;
  [[nodiscard]] bool IsExecutingAwayFrom(int32_t dsp) override { return (void)dsp, false; }
  [[nodiscard]] QString GetChannelTitlePrefix() const override;
  [[nodiscard]] int32_t GetDSPID() const override { return GetIndex(); }
  [[nodiscard]] int32_t SetDSPID(int32_t dsp) override;

  void SetIndex(int32_t index) override;
  void ClaimCountChanged(int32_t count) override;

  /// The DSP ID field, made now when the card has not been shown yet.
  [[nodiscard]] OrvLineEdit* GetDSPIDField();

 protected:
  void showEvent(QShowEvent* event) override;

 private Q_SLOTS:
  void DSPIDChanged();

 private:
  [[nodiscard]] bool IsSystemDSP() const { return type_ == 14; }
  // The widgets are made when first shown: a configuration holds hundreds of cards.
  void EnsureWidgets();
  void ShowIndex();

  int32_t type_;
  bool widgetsMade_ = false;
  int32_t claimCount_ = 0;
  OrvLineEdit* dspField_ = nullptr;
};

}  // namespace msgkit
