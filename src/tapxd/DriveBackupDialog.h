// DriveBackupDialog.h — choosing the drive that one drive of a frame is backed up onto.
#pragma once

#ifndef Q_MOC_RUN
#include "msgkit/util/Queue.h"
#endif

#include <QWidget>

#include <cstdint>

class QLabel;
class QPushButton;

namespace msgkit {

class OrvComboBox;

/// Lists the candidate targets after "Choose", warns when the chosen one holds data and
/// refuses (shows an error) when it is too small. Sends nothing: Start Backup emits
/// DoBackup(source, target). Only hidden by its buttons.
class BackupDriveDialog : public QWidget {
  Q_OBJECT
 public:
  BackupDriveDialog(int32_t frameIndex, uint8_t sourceDrive, int64_t sourceUsed, const Queue<uint8_t>& targetDrives,
                    const Queue<int64_t>& targetUsed, const Queue<int64_t>& targetSizes, QWidget* parent = nullptr,
                    Qt::WindowFlags flags = Qt::Dialog);
  ~BackupDriveDialog() override;

  [[nodiscard]] OrvComboBox* GetTargetBox() const { return targetBox_; }
  [[nodiscard]] QPushButton* GetStartButton() const { return startButton_; }
  [[nodiscard]] QPushButton* GetCancelButton() const { return cancelButton_; }
  [[nodiscard]] QLabel* GetMessageLabel() const { return messageLabel_; }

 Q_SIGNALS:
  void DoBackup(uint8_t source, uint8_t target);

 public Q_SLOTS:
  void UpdateButtons();
  void StartButtonClicked();
  void CancelButtonClicked();

 private:
  int32_t frameIndex_;
  uint8_t sourceDrive_;
  int64_t sourceUsed_;
  Queue<int64_t> targetUsed_;
  Queue<int64_t> targetSizes_;
  OrvComboBox* targetBox_ = nullptr;
  QPushButton* startButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  QLabel* messageLabel_ = nullptr;
};

}  // namespace msgkit
