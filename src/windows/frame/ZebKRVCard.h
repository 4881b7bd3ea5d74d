// ZebKRVCard.h — the CobraNet card: up to two receive and two transmit bundles of eight
// channels, each a row with its bundle number, and the card's IP address.
#pragma once

#include "windows/frame/ZebCard.h"
#include "windows/frame/ZebEightChannelView.h"

namespace msgkit {

class OrvLineEdit;

/// One bundle: an ordinary row plus its bundle number (0-65279, 0 none, shown empty) and the
/// bundle index the card gives it.
class ZebBundleEightChannelView : public ZebEightChannelView {
  Q_OBJECT

 public:
  static constexpr int32_t kMaxBundleNumber = 65279;

  ZebBundleEightChannelView(QWidget* parent, ZebChannelCard* card, int32_t rowNumber, bool hasSubType,
                            const QString& caption, const QString& bundleLabel, ZebEightChannelView* previous,
                            int32_t meterChoice, int32_t kind);

  void AppendReportText(String& report) override;
  [[nodiscard]] int32_t SaveToMessage(Message& row, Message* sendSide) override;
  void RestoreFromMessage(const Message& row, bool keepMeterChoice) override;

  /// The field's leading number, 0 without one.
  [[nodiscard]] int32_t GetBundleNumber() const;
  void SetBundleNumber(int32_t number);
  void SetBundleIndex(int32_t index) { bundleIndex_ = index; }
  [[nodiscard]] int32_t GetBundleIndex() const { return bundleIndex_; }
  [[nodiscard]] OrvLineEdit* GetBundleField() const { return bundleField_; }

 public Q_SLOTS:
  void BundleNumberChanged();

 private:
  QString bundleLabel_;
  OrvLineEdit* bundleField_ = nullptr;
  int32_t bundleIndex_ = 0;
};

/// Types 1-8: the combinations of zero to two receive and transmit bundles. A restore from a
/// CobraNet card of another type realigns the rows, so each transmit bundle keeps its entry.
class ZebKRVCard : public ZebChannelCard {
  Q_OBJECT

 public:
  ZebKRVCard(QWidget* parent, ZebSlot* slot, int32_t type);

  void AppendReportText(String& report) override;
  [[nodiscard]] int32_t SaveToMessage(Message& out, Message* sendSide) override;
  void RestoreFromMessage(const Message& in, bool resolveConflicts) override;
  [[nodiscard]] QString GetCardName() const override;
  [[nodiscard]] int32_t GetCardType() const override { return type_; }
  [[nodiscard]] int32_t GetCardKind() const override { return 1; }
  [[nodiscard]] QString GetChannelTitlePrefix() const override;
  [[nodiscard]] bool IsAudioInterface() const override { return true; }

  [[nodiscard]] static int32_t GetReceiveBundleCount(int32_t type);
  [[nodiscard]] static int32_t GetTransmitBundleCount(int32_t type);
  [[nodiscard]] OrvLineEdit* GetIPField() const { return ipField_; }

 private:
  int32_t type_;
  OrvLineEdit* ipField_ = nullptr;
};

}  // namespace msgkit
