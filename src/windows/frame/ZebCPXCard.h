// ZebCPXCard.h — the controller (Corvane) card: the frame's network settings, the switch that
// sends them with the next configuration and, with multitrack playback, the Reelix unit's ID,
// its network-drive login and its return rows.
#pragma once

#include "windows/frame/ZebCard.h"
#include "windows/frame/ZebEightChannelView.h"
#include "windows/frame/ZebIndexSet.h"

#include <QValidator>

class QBoxLayout;
class QCheckBox;
class QToolButton;

namespace msgkit {

class OrvLineEdit;

/// Network-drive user names and passwords: fewer than 16 characters, no blank, no double
/// quote, no "="; never Intermediate. One process-wide instance serves every field.
class SambaValidator : public QValidator {
  Q_OBJECT

 public:
  using QValidator::QValidator;
  State validate(QString& text, int& pos) const override;
  void fixup(QString& text) const override;
  [[nodiscard]] static SambaValidator* Get();
};

/// The forms the mixer daemon sends to a frame: a dotted IPv4 address, and for the card's own
/// address also "a.b.c.d:" with an optional second one. A prefix of a form is Intermediate.
class ZebNetworkAddressValidator : public QValidator {
  Q_OBJECT

 public:
  ZebNetworkAddressValidator(QObject* parent, bool allowSecondAddress)
      : QValidator(parent), allowSecondAddress_(allowSecondAddress) {}
  State validate(QString& text, int& pos) const override;

 private:
  bool allowSecondAddress_;
};

/// A playback return row: it executes and costs only with plug-ins on, and then also travels
/// to the DSP that processes it when that processing has outputs.
class ZebCPXEightChannelView : public ZebEightChannelView {
  Q_OBJECT

 public:
  ZebCPXEightChannelView(QWidget* parent, ZebChannelCard* card, int32_t rowNumber, ZebEightChannelView* previous);

  [[nodiscard]] int32_t SaveToMessage(Message& row, Message* sendSide) override;
  void RestoreFromMessage(const Message& row, bool keepMeterChoice) override;
  void CountChannels(int32_t& inputs, int32_t& remote) override;
  [[nodiscard]] int32_t GetDSPLoadEstimate(int32_t dsp) override;
  [[nodiscard]] bool IsExecuteOnMissing(const ZebIndexSet& dspIDs) override;
  [[nodiscard]] int32_t GenerateDSPPlugins(Message& row) override;

 public Q_SLOTS:
  bool RemotePluginDoesOutput();
  bool UpdateExecuteOnEnabled();
};

/// Types 16 (no playback), 31, 17, 32 and 33 (8-32 playback returns). The password has no
/// built-in value: it starts empty unless the installation names a default; it is masked
/// and never reported. GUI thread only; saving returns -1 at the first field that fails.
class ZebCPXCard : public ZebChannelCard, public ZebIndexWatcher {
  Q_OBJECT

 public:
  static constexpr int32_t kMaxPlaybackID = 63;

  ZebCPXCard(QWidget* parent, ZebSlot* slot, int32_t trackCode);
  ~ZebCPXCard() override;

  void AppendReportText(String& report) override;
  [[nodiscard]] int32_t SaveToMessage(Message& out, Message* sendSide) override;
  void RestoreFromMessage(const Message& in, bool resolveConflicts) override;
  [[nodiscard]] QString GetCardName() const override;
  [[nodiscard]] int32_t GetCardType() const override;
  [[nodiscard]] int32_t GetCardKind() const override { return 9; }
  [[nodiscard]] QString GetChannelTitlePrefix() const override;
  [[nodiscard]] bool IsAudioInterface() const override { return false; }
  [[nodiscard]] bool IsExecutingAwayFrom(int32_t dsp) override { return (void)dsp, false; }
  [[nodiscard]] int32_t GetFirstUnnumberedKind() override;

  void SetIndex(int32_t index) override;
  void ClaimCountChanged(int32_t count) override;

  /// The network-drive password a card starts with and restores when none is stored: an
  /// installation setting, empty unless set.
  static void SetDefaultDrivePassword(const QString& password);
  [[nodiscard]] static QString GetDefaultDrivePassword();
  /// "192.168.0.<frame index + 101>".
  [[nodiscard]] QString GetDefaultIP() const;

  [[nodiscard]] bool HasPlayback() const { return trackCode_ > 0; }
  [[nodiscard]] OrvLineEdit* GetIDField() const { return idField_; }
  [[nodiscard]] OrvLineEdit* GetIPField() const { return ipField_; }
  [[nodiscard]] OrvLineEdit* GetGatewayField() const { return gatewayField_; }
  [[nodiscard]] OrvLineEdit* GetNetmaskField() const { return netmaskField_; }
  [[nodiscard]] OrvLineEdit* GetUserField() const { return userField_; }
  [[nodiscard]] OrvLineEdit* GetPasswordField() const { return passwordField_; }
  [[nodiscard]] QCheckBox* GetSendBox() const { return sendBox_; }
  [[nodiscard]] QCheckBox* GetLoginBox() const { return loginBox_; }
  [[nodiscard]] QWidget* GetNetworkPanel() const { return networkPanel_; }

 public Q_SLOTS:
  void ReelixIDChanged();
  void UpdateEnabled();
  void ShowSetupDriveDialogAux();

 private:
  OrvLineEdit* AddAddressField(const QString& label, const QString& text, bool allowSecondAddress, QWidget* parent,
                               QBoxLayout* layout);

  int32_t trackCode_;
  OrvLineEdit* idField_ = nullptr;
  QToolButton* driveButton_ = nullptr;
  OrvLineEdit* ipField_ = nullptr;
  OrvLineEdit* gatewayField_ = nullptr;
  OrvLineEdit* netmaskField_ = nullptr;
  QCheckBox* sendBox_ = nullptr;
  QCheckBox* loginBox_ = nullptr;
  OrvLineEdit* userField_ = nullptr;
  OrvLineEdit* passwordField_ = nullptr;
  QWidget* networkPanel_ = nullptr;
};

}  // namespace msgkit
