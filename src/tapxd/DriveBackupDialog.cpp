// DriveBackupDialog.cpp — choosing the drive that one drive of a frame is backed up onto.
#include "tapxd/DriveBackupDialog.h"

#include "qtsupport/OrvGUIFunctions.h"
#include "tapxd/DriveSetupTexts.h"
#include "widgets/OrvComboBox.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace msgkit {

// Asks for the target of one drive's backup and reports the choice through a signal. The
// constructor fills a combo box with the candidate drive numbers and keeps their used bytes and
// sizes in two queues, which must have the same order as the box. Picking an entry runs
// UpdateButtons, which looks up that target's figures and shows an error, a warning or nothing.
// Start Backup hides the widget, reads the drive number back from the box text and emits DoBackup,
// while Cancel just hides it.
BackupDriveDialog::BackupDriveDialog(int32_t frameIndex, uint8_t sourceDrive, int64_t sourceUsed,
                                     const Queue<uint8_t>& targetDrives, const Queue<int64_t>& targetUsed,
                                     const Queue<int64_t>& targetSizes, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags),
      frameIndex_(frameIndex),
      sourceDrive_(sourceDrive),
      sourceUsed_(sourceUsed),
      targetUsed_(targetUsed),
      targetSizes_(targetSizes) {
  setWindowTitle(tr("Backup Drive %1").arg(sourceDrive));
  QVBoxLayout* layout = NewVBoxLayout(this, 5, -1);
  auto* prompt =
      new QLabel(tr("Please choose the target drive that drive %1 should be backed up to.").arg(sourceDrive), this);
  prompt->setAlignment(Qt::AlignCenter);
  prompt->setWordWrap(true);
  layout->addWidget(prompt);

  auto* choiceRow = new QWidget(this);
  QHBoxLayout* choiceLayout = NewHBoxLayout(choiceRow, 5, 5);
  choiceLayout->addStretch(1);
  targetBox_ = new OrvComboBox(choiceRow);
  // Takes box index 0, so entry i of targetDrives sits at box index i + 1; UpdateButtons subtracts
  // that 1 again.
  targetBox_->addItem(tr("Choose"));
  for (uint32_t i = 0; i < targetDrives.GetNumItems(); ++i) targetBox_->addItem(QString::number(targetDrives[i]));
  choiceLayout->addWidget(targetBox_);
  choiceLayout->addStretch(1);
  layout->addWidget(choiceRow);

  messageLabel_ = new QLabel(this);
  messageLabel_->setAlignment(Qt::AlignCenter);
  messageLabel_->setWordWrap(true);
  messageLabel_->hide();
  layout->addWidget(messageLabel_);
  layout->addStretch(1);

  auto* buttonRow = new QWidget(this);
  QHBoxLayout* buttonLayout = NewHBoxLayout(buttonRow, 5, 5);
  buttonLayout->addStretch();
  cancelButton_ = new QPushButton(tr("Cancel"), buttonRow);
  buttonLayout->addWidget(cancelButton_);
  buttonLayout->addStretch();
  startButton_ = new QPushButton(tr("Start Backup"), buttonRow);
  buttonLayout->addWidget(startButton_);
  buttonLayout->addStretch();
  layout->addWidget(buttonRow);

  // QComboBox emits activated only for a pick by the user, so the first state has to be set by the
  // direct UpdateButtons call below.
  connect(targetBox_, qOverload<int>(&QComboBox::activated), this, &BackupDriveDialog::UpdateButtons);
  connect(cancelButton_, &QPushButton::clicked, this, &BackupDriveDialog::CancelButtonClicked);
  connect(startButton_, &QPushButton::clicked, this, &BackupDriveDialog::StartButtonClicked);
  UpdateButtons();
  setFixedSize(400, 9 * QFontMetrics(font()).lineSpacing());
}

BackupDriveDialog::~BackupDriveDialog() = default;

void BackupDriveDialog::UpdateButtons() {
  const int index = targetBox_->currentIndex();
  startButton_->setEnabled(index > 0);
  // Box index 3 means entry 2 of the queues. An index of 0 or -1 wraps to a huge number here, but
  // the index <= 0 test returns before it is used.
  const uint32_t target = uint32_t(index - 1);
  if (index <= 0 || target >= targetSizes_.GetNumItems() || target >= targetUsed_.GetNumItems()) {
    messageLabel_->hide();
    return;
  }
  // The label is reused: without this, the red background of an error would remain behind a later
  // warning, which sets only the text colour.
  ClearWidgetColors(messageLabel_);
  const QString targetName = targetBox_->currentText();
  // Tested before the used bytes, so a target that is both too small and holding data shows the
  // error, not the overwrite warning.
  if (sourceUsed_ > targetSizes_[target]) {
    messageLabel_->setText(tr("ERROR:  Frame %1's drive %2 is not large enough to hold %3 of data from drive %4!  "
                              "The backup will fail due to lack of space!")
                               .arg(frameIndex_ + 1)
                               .arg(targetName, FormatByteSize(sourceUsed_))
                               .arg(sourceDrive_));
    SetWidgetBackgroundColor(messageLabel_, QColor(Qt::red), true);
  } else if (targetUsed_[target] > 0) {
    messageLabel_->setText(
        tr("WARNING:  %1 of data on Frame %2's drive %3 will be deleted, and replaced by %4 of data from drive %5")
            .arg(FormatByteSize(targetUsed_[target]))
            .arg(frameIndex_ + 1)
            .arg(targetName, FormatByteSize(sourceUsed_))
            .arg(sourceDrive_));
    SetWidgetForegroundColor(messageLabel_, QColor(Qt::red));
  } else {
    messageLabel_->hide();
    return;
  }
  messageLabel_->show();
}

void BackupDriveDialog::StartButtonClicked() {
  hide();
  const QString text = targetBox_->currentText();
  // "Choose" does not begin with a digit, so starting with it still selected emits nothing.
  if (text.isEmpty() || !text.at(0).isDigit()) return;
  int length = 0;
  while (length < text.size() && text.at(length).isDigit()) ++length;
  bool ok = false;
  const int target = text.left(length).toInt(&ok);
  // The range check comes before the cast, since 256 would otherwise become drive 0.
  if (ok && target >= 0 && target <= 255) Q_EMIT DoBackup(sourceDrive_, uint8_t(target));
}

void BackupDriveDialog::CancelButtonClicked() { hide(); }

}  // namespace msgkit
