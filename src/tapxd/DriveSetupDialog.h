// DriveSetupDialog.h — one frame's playback drives: status list, mount, format, repair, backup, virtual drive files.
#pragma once

#ifndef Q_MOC_RUN
#include "automation/IAutomationSubscriber.h"
#include "controlpoints/IControlPointValueSubscriber.h"
#include "controlpoints/IndexedBlockAddressSet.h"
#include "msgkit/message/Message.h"
#include "msgkit/qtsupport/MessageMetaTypes.h"
#include "msgkit/util/String.h"
#include "qtsupport/OrvListWidget.h"
#include "tapxd/DriveBackupDialog.h"
#include "tapxd/DriveSetupTexts.h"
#endif

#include <QDialog>
#include <QPointer>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class QPushButton;
class QTabWidget;

namespace msgkit {

class IAutomationUpdateGateway;
class OrvListWidget;
class WaveformRenderList;

/// Drives of one frame: indices 0-15.
inline constexpr int32_t kNumFrameDrives = 16;
/// The status of a ready drive; a status beginning with "-> " marks a running operation.
inline constexpr const char* kDriveOnLineStatus = "On Line";
inline constexpr const char* kDriveBusyPrefix = "-> ";

/// One row of the drive list: index, status, size and used bytes.
class SetupDriveItem : public OrvListItem {
 public:
  SetupDriveItem(OrvListWidget* list, uint8_t driveIndex);

  [[nodiscard]] uint8_t GetDriveIndex() const { return driveIndex_; }
  [[nodiscard]] const String& GetStatus() const { return status_; }
  [[nodiscard]] int64_t GetSize() const { return size_; }
  [[nodiscard]] int64_t GetUsed() const { return used_; }
  void SetStatus(const String& status);
  void SetSize(int64_t bytes);
  void SetUsed(int64_t bytes);
  [[nodiscard]] bool IsOnLine() const { return status_ == kDriveOnLineStatus; }
  [[nodiscard]] bool IsBusy() const { return status_.StartsWith(kDriveBusyPrefix); }

  bool operator<(const QTreeWidgetItem& other) const override;

 private:
  uint8_t driveIndex_;
  String status_;
  int64_t size_ = 0;
  int64_t used_ = 0;
};

/// The operator's window onto the drives of one frame's playback system. Commands go to
/// the mixer daemon; each is followed by a keyed ping, and the dialog stays disabled
/// until every ping is answered or the connection changes. Hidden, not closed, by its
/// close box; its creator keeps it and shows it again.
class SetupDriveDialog : public QDialog, public IControlPointValueSubscriber {
  Q_OBJECT
 public:
  SetupDriveDialog(IAutomationUpdateGateway* automationGateway, IControlPointValueUpdateGateway* gateway,
                   int32_t frameIndex, int16_t renderUnit, QWidget* parent = nullptr,
                   Qt::WindowFlags flags = Qt::Dialog);
  ~SetupDriveDialog() override;

  [[nodiscard]] int32_t GetFrameIndex() const { return frameIndex_; }
  [[nodiscard]] OrvListWidget* GetDriveList() const { return driveList_; }
  [[nodiscard]] SetupDriveItem* GetDrive(uint8_t driveIndex) const;
  [[nodiscard]] uint32_t GetNumDrives() const { return uint32_t(drives_.size()); }
  [[nodiscard]] uint32_t GetNumOutstandingCommands() const { return uint32_t(outstanding_.size()); }
  [[nodiscard]] BackupDriveDialog* GetBackupDialog() const { return backupDialog_; }
  [[nodiscard]] QTabWidget* GetTabs() const { return tabs_; }
  [[nodiscard]] WaveformRenderList* GetRenderList() const { return renderList_; }
  /// Sends `message` to the mixer daemon and pings after it. 0, or -1 when either fails.
  [[nodiscard]] int32_t SendDriveCommand(const MessageRef& message);
  /// A `what` message with one int8 "sels" per selected drive; list text "0, 2". Null when none can be had.
  [[nodiscard]] MessageRef MakeSelectedDrivesMessage(uint32_t what, QString& listText, uint32_t& count,
                                                     int64_t& totalUsed) const;

  // IControlPointValueSubscriber.
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  void KeyedValuesReceived(const String& key, const ControlPointAddressSetRef& addresses,
                           const ControlPointValueSetRef& values) override;
  void GatewayConnectionChanged() override;

  QPushButton* closeButton = nullptr;
  QPushButton* mountButton = nullptr;
  QPushButton* unmountButton = nullptr;
  QPushButton* verifyButton = nullptr;
  QPushButton* virtualDriveButton = nullptr;
  QPushButton* backupButton = nullptr;
  QPushButton* formatButton = nullptr;
  QPushButton* repairButton = nullptr;

 public Q_SLOTS:
  void CancelButtonClicked();
  void BackupButtonClicked();
  void FormatButtonClicked();
  void RepairButtonClicked();
  void MountDrivesButtonClicked();
  void UnmountDrivesButtonClicked();
  void VerifySubcuesButtonClicked();
  void CreateVirtualDriveFileButtonClicked();
  void UpdateStatus();
  void BeginBackup(uint8_t from, uint8_t to);
  void BeginMountDrives(int answer);
  void BeginUnmountDrives(int answer);
  void BeginFormatOrRepair(int answer, const msgkit::MessageRef& selection);
  void CreateVirtualDriveFiles(int answer);
  void DismissDriveDialog();
  void DismissDriveDialogAux(int answer);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  [[nodiscard]] IControlPointValueUpdateGateway* ValueGateway() const;
  [[nodiscard]] IAutomationUpdateGateway* NodeGateway() const;
  [[nodiscard]] MessageRef FrameMessage(uint32_t what) const;
  void Confirm(const QString& title, const QString& text, void (SetupDriveDialog::*slot)(int),
               const MessageRef& context);
  void SendSimpleCommand(uint32_t what);
  void RemoveDrive(uint8_t driveIndex);
  void ClearDrives();

  IAutomationUpdateGateway* automationGateway_;
  IAutomationSubscriber automationSubscriber_;
  int32_t frameIndex_;
  IndexedBlockAddressSet driveBlock_;
  std::map<std::pair<int16_t, int16_t>, ControlPointValue> valueCache_;  // (kind, drive)
  std::vector<SetupDriveItem*> drives_;  // in arrival order
  std::set<std::string> outstanding_;
  uint32_t pingCounter_ = 0;
  QPointer<BackupDriveDialog> backupDialog_;
  QTabWidget* tabs_ = nullptr;
  OrvListWidget* driveList_ = nullptr;
  WaveformRenderList* renderList_ = nullptr;
};

}  // namespace msgkit
