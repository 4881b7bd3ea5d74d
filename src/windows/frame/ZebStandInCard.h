// ZebStandInCard.h — the card of a type whose own card class is not built yet: it carries the
// type's name, kind and "cardType", and for processing and room-acoustics types a DSP ID.
#pragma once

#include "windows/frame/ZebCard.h"
#include "windows/frame/ZebIndexSet.h"

class QLineEdit;

namespace msgkit {

class ZebStandInCard : public ZebCard, public ZebIndexWatcher {
  Q_OBJECT

 public:
  /// The highest DSP ID (shown 56); expansion modules are numbered from 32 when resolved.
  static constexpr int32_t kMaxDSPID = 55;
  static constexpr int32_t kFirstExpansionDSPID = 32;

  ZebStandInCard(QWidget* parent, ZebSlot* slot, int32_t type);

  [[nodiscard]] int32_t SaveToMessage(Message& out, Message* sendSide) override;
  void RestoreFromMessage(const Message& in, bool resolveConflicts) override;
  [[nodiscard]] QString GetCardName() const override;
  [[nodiscard]] int32_t GetCardType() const override { return type_; }
  [[nodiscard]] int32_t GetCardKind() const override;
  [[nodiscard]] int32_t GetFirstUnnumberedKind() override;
  [[nodiscard]] QString GetChannelTitlePrefix() const override;
  [[nodiscard]] int32_t GetDSPID() const override { return HasDSPID() ? GetIndex() : -1; }
  [[nodiscard]] int32_t SetDSPID(int32_t dsp) override;

  void SetIndex(int32_t index) override;
  void ClaimCountChanged(int32_t count) override;

  /// True for the types that hold a DSP ID: the DSP modules and the room-acoustics cards.
  [[nodiscard]] bool HasDSPID() const;
  /// The DSP ID field, made now when the card has not been shown yet; null without a DSP ID.
  [[nodiscard]] QLineEdit* GetDSPIDField();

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
  QLineEdit* dspField_ = nullptr;
};

}  // namespace msgkit
