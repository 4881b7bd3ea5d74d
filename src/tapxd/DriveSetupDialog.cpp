// DriveSetupDialog.cpp — one frame's playback drives: status list, mount, format, repair, backup, virtual drive files.
#include "tapxd/DriveSetupDialog.h"

#include "automation/IAutomationUpdateGateway.h"
#include "controlpoints/AddressSetFactory.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/IndexRangeSet.h"
#include "controlpoints/SingleAddressSet.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvListWidget.h"
#include "qtsupport/OrvMessageBox.h"
#include "tapxd/DriveBackupDialog.h"
#include "tapxd/WaveformRenderList.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace msgkit {

namespace {

// Shows the drives of one frame and turns button clicks into commands for its playback system.
// While the dialog is visible it subscribes to each drive's count, size and status;
// ControlPointValueUpdated caches these values and creates, changes or removes rows, and
// UpdateStatus then derives every button's state from the rows. Risky commands first go through a
// message box whose answer arrives in a Begin slot. SendDriveCommand sends a command and then a
// keyed ping, and the keys held in outstanding_ keep the dialog disabled until KeyedValuesReceived
// has removed the last one. Hiding the dialog drops the subscription, the rows and the cache.
constexpr int kIdColumn = 0;
constexpr int kStatusColumn = 1;
constexpr int kSizeColumn = 2;
constexpr int kUsedColumn = 3;
// A running counter is appended, giving "sdd_ping0", "sdd_ping1" and so on, so each reply can be
// matched to its own ping.
constexpr char kPingKeyPrefix[] = "sdd_ping";

QPushButton* AddRowButton(QHBoxLayout* row, const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  row->addWidget(button);
  row->addStretch();
  return button;
}

}  // namespace

// --- SetupDriveItem ---

SetupDriveItem::SetupDriveItem(OrvListWidget* list, uint8_t driveIndex) : OrvListItem(list), driveIndex_(driveIndex) {
  setText(kIdColumn, QString::number(driveIndex));
  // The setters also write the cell text, so a new row shows formatted zeros until real values
  // arrive.
  SetSize(0);
  SetUsed(0);
}

// Keeps the status as received next to the displayed text, because IsOnLine and IsBusy test the
// stored string, not the cell.
void SetupDriveItem::SetStatus(const String& status) {
  status_ = status;
  setText(kStatusColumn, QString::fromUtf8(status.Cstr()));
}

void SetupDriveItem::SetSize(int64_t bytes) {
  // The exact byte count is kept because sorting and the backup dialog's size check need it, not
  // the formatted text.
  size_ = bytes;
  setText(kSizeColumn, FormatMegabytesText(bytes));
}

void SetupDriveItem::SetUsed(int64_t bytes) {
  used_ = bytes;
  setText(kUsedColumn, FormatMegabytesText(bytes));
}

// Sorts sizes by their byte counts and drive numbers as integers; compared as text, drive 10 would
// come before drive 9. A row that is not a SetupDriveItem has no byte counts to compare and falls
// back to Qt's own ordering.
bool SetupDriveItem::operator<(const QTreeWidgetItem& other) const {
  const auto* drive = dynamic_cast<const SetupDriveItem*>(&other);
  const int column = treeWidget() != nullptr ? treeWidget()->sortColumn() : 0;
  if (drive == nullptr) return QTreeWidgetItem::operator<(other);
  switch (column) {
    case kIdColumn: return text(kIdColumn).toInt() < other.text(kIdColumn).toInt();
    case kStatusColumn: return text(kStatusColumn) < other.text(kStatusColumn);
    case kSizeColumn: return size_ < drive->size_;
    case kUsedColumn: return used_ < drive->used_;
    default: return QTreeWidgetItem::operator<(other);
  }
}

// --- SetupDriveDialog ---

SetupDriveDialog::SetupDriveDialog(IAutomationUpdateGateway* automationGateway, IControlPointValueUpdateGateway* gateway,
                                   int32_t frameIndex, int16_t renderUnit, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags),
      IControlPointValueSubscriber(gateway != nullptr ? gateway : GetDefaultControlPointValueUpdateGateway()),
      automationGateway_(automationGateway),
      automationSubscriber_(automationGateway != nullptr ? automationGateway : GetDefaultAutomationUpdateGateway()),
      frameIndex_(frameIndex) {
  // Describes the addresses of this frame's drive values, one component set per address position:
  // frame, drive, kind, frame index, drive number. That is 3 kinds times 16 drives, or 48
  // addresses. ControlPointValueUpdated reads the same positions as address[0] to address[4], so
  // the order here and there must agree.
  Queue<IndexRangeSet>& components = driveBlock_.GetComponents();
  IndexRangeSet kinds;
  // Ascending codes: Count, Size, Status.
  (void)kinds.AppendRange(IndexRange(component::kCount, component::kCount));
  (void)kinds.AppendRange(IndexRange(component::kSize, component::kSize));
  (void)kinds.AppendRange(IndexRange(component::kStatus, component::kStatus));
  (void)components.AppendItem(IndexRangeSet(component::kFrame));
  (void)components.AppendItem(IndexRangeSet(component::kDrive));
  (void)components.AppendItem(kinds);
  (void)components.AppendItem(IndexRangeSet(int16_t(frameIndex)));
  (void)components.AppendItem(IndexRangeSet(IndexRange(0, kNumFrameDrives - 1)));

  setWindowTitle(tr("Setup Drives for Frame %1").arg(frameIndex + 1));
  QVBoxLayout* layout = NewVBoxLayout(this, 3, 3);
  tabs_ = new QTabWidget(this);
  layout->addWidget(tabs_);

  auto* drivePage = new QWidget(tabs_);
  QVBoxLayout* pageLayout = NewVBoxLayout(drivePage, 3, 3);
  const QString labels[] = {tr("ID"), tr("Drive Status"), tr("Size"), tr("Used")};
  const QString sizing[] = {QStringLiteral("88"), tr("Reading Primary Files...    "), QStringLiteral("123,456,789MB"),
                            QStringLiteral("123,456,789MB")};
  driveList_ = new OrvListWidget(false, 4, labels, sizing, drivePage, nullptr);
  driveList_->SetReadOnly(true);
  driveList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Connected before the buttons exist, so UpdateStatus must cope with a half-built dialog.
  connect(driveList_, &QTreeWidget::itemSelectionChanged, this, &SetupDriveDialog::UpdateStatus);
  pageLayout->addWidget(driveList_);

  auto* firstRow = new QHBoxLayout;
  firstRow->addStretch();
  closeButton = AddRowButton(firstRow, tr("Close"), drivePage);
  mountButton = AddRowButton(firstRow, tr("Mount Drives"), drivePage);
  unmountButton = AddRowButton(firstRow, tr("Unmount Drives"), drivePage);
  verifyButton = AddRowButton(firstRow, tr("Verify Subcues"), drivePage);
  pageLayout->addLayout(firstRow);
  auto* secondRow = new QHBoxLayout;
  secondRow->addStretch();
  virtualDriveButton = AddRowButton(secondRow, tr("Create Virtual Drive File"), drivePage);
  backupButton = AddRowButton(secondRow, tr("Backup"), drivePage);
  formatButton = AddRowButton(secondRow, tr("Format"), drivePage);
  repairButton = AddRowButton(secondRow, tr("Repair"), drivePage);
  pageLayout->addLayout(secondRow);
  tabs_->addTab(drivePage, tr("SCSI Drive Setup"));
  // The callback may only act once this assignment is done: while the list is being constructed
  // renderList_ is still null, and UpdateStatus returns at once.
  renderList_ = new WaveformRenderList(ValueGateway(), this, frameIndex, renderUnit, [this] { UpdateStatus(); }, tabs_);
  tabs_->addTab(renderList_, tr("Batch Waveform Rendering"));

  connect(closeButton, &QPushButton::clicked, this, &SetupDriveDialog::CancelButtonClicked);
  connect(mountButton, &QPushButton::clicked, this, &SetupDriveDialog::MountDrivesButtonClicked);
  connect(unmountButton, &QPushButton::clicked, this, &SetupDriveDialog::UnmountDrivesButtonClicked);
  connect(verifyButton, &QPushButton::clicked, this, &SetupDriveDialog::VerifySubcuesButtonClicked);
  connect(virtualDriveButton, &QPushButton::clicked, this, &SetupDriveDialog::CreateVirtualDriveFileButtonClicked);
  connect(backupButton, &QPushButton::clicked, this, &SetupDriveDialog::BackupButtonClicked);
  connect(formatButton, &QPushButton::clicked, this, &SetupDriveDialog::FormatButtonClicked);
  connect(repairButton, &QPushButton::clicked, this, &SetupDriveDialog::RepairButtonClicked);

  // The configuration is subscribed to once, here, and its values go to the render list. The drive
  // values follow the dialog's visibility instead, in showEvent and hideEvent.
  const ControlPointAddress config(component::kSystem, component::kConfig);
  const SingleReferenceAddressSet configSet(&config);
  (void)ValueGateway()->AddMixerSubscription(configSet, this);
  UpdateStatus();
}

// The pointer to the render list is set to null before the rows are cleared, so an UpdateStatus
// call set off by the clearing returns early instead of using a deleted widget. The backup dialog
// pointer is a QPointer, so it reads as null if that dialog is already gone, and deleting null
// does nothing.
SetupDriveDialog::~SetupDriveDialog() {
  delete backupDialog_.data();
  delete renderList_;
  renderList_ = nullptr;
  ClearDrives();
  outstanding_.clear();
}

// Looked up again on each call, falling back to the default gateway when the subscriber has none,
// so callers need no null case of their own for a detached subscriber.
IControlPointValueUpdateGateway* SetupDriveDialog::ValueGateway() const {
  IControlPointValueUpdateGateway* gateway = GetGateway();
  return gateway != nullptr ? gateway : GetDefaultControlPointValueUpdateGateway();
}

IAutomationUpdateGateway* SetupDriveDialog::NodeGateway() const {
  return automationGateway_ != nullptr ? automationGateway_ : GetDefaultAutomationUpdateGateway();
}

SetupDriveItem* SetupDriveDialog::GetDrive(uint8_t driveIndex) const {
  for (SetupDriveItem* item : drives_) {
    if (item->GetDriveIndex() == driveIndex) return item;
  }
  return nullptr;
}

// Builds the common start of a drive command. A message that cannot be had or filled comes back as
// a null reference, which SendDriveCommand answers with -1, so the result can be passed on
// unchecked.
MessageRef SetupDriveDialog::FrameMessage(uint32_t what) const {
  MessageRef message = GetMessageFromPool(what);
  if (message && message->AppendInt32("frameid", frameIndex_) != 0) return MessageRef();
  return message;
}

// --- drive values ---

void SetupDriveDialog::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) {
  if (address == ControlPointAddress(component::kSystem, component::kConfig)) {
    renderList_->ConfigUpdated(value);
    return;
  }
  // Address position 3 is the frame index; values of other frames are dropped here.
  if (address[0] != component::kFrame || address[1] != component::kDrive || address[3] != frameIndex_) return;
  const int16_t kind = address[2];
  const int16_t driveNumber = address[4];
  if (driveNumber < 0 || driveNumber >= kNumFrameDrives) return;
  const auto driveIndex = uint8_t(driveNumber);
  // Cached before the row is looked up, because a status or count may arrive before the size that
  // creates the row. If drive 3 reports "On Line" first, nothing is shown; when its size follows,
  // the row is created and takes that status from the cache.
  valueCache_[{kind, driveNumber}] = value;
  SetupDriveItem* item = GetDrive(driveIndex);
  if (item == nullptr) {
    // Only a positive size proves a drive is there. Other values without a row stay in the cache.
    if (kind != component::kSize || value.GetInt64() <= 0) return;
    item = new SetupDriveItem(driveList_, driveIndex);
    drives_.push_back(item);
    const auto status = valueCache_.find({component::kStatus, driveNumber});
    item->SetStatus(status != valueCache_.end() ? String(status->second.GetString()) : String());
    const auto count = valueCache_.find({component::kCount, driveNumber});
    if (count != valueCache_.end()) item->SetUsed(count->second.GetInt64());
  }
  if (kind == component::kCount) {
    item->SetUsed(value.GetInt64());
  } else if (kind == component::kSize) {
    // A size of zero or less means the drive is gone. Its cached status and count remain and are
    // used again if a positive size brings the row back.
    if (value.GetInt64() <= 0) {
      RemoveDrive(driveIndex);
      UpdateStatus();
      return;
    }
    item->SetSize(value.GetInt64());
  } else if (kind == component::kStatus) {
    item->SetStatus(String(value.GetString()));
  }
  UpdateStatus();
}

void SetupDriveDialog::RemoveDrive(uint8_t driveIndex) {
  for (auto it = drives_.begin(); it != drives_.end(); ++it) {
    if ((*it)->GetDriveIndex() == driveIndex) {
      delete *it;
      drives_.erase(it);
      // The erase has invalidated the iterator, so the loop must end here. There is no second row
      // to look for, as one is created only when GetDrive finds none.
      return;
    }
  }
}

// The tree widget owns the rows and deletes them in its clear(), so drives_ is emptied first and
// never holds pointers to deleted rows. The cache goes too, so that old values cannot fill rows
// created later.
void SetupDriveDialog::ClearDrives() {
  valueCache_.clear();
  drives_.clear();
  if (driveList_ != nullptr) driveList_->clear();
}

// --- states ---

void SetupDriveDialog::UpdateStatus() {
  if (formatButton == nullptr || renderList_ == nullptr) return;  // still being built
  renderList_->UpdateButtons();
  const bool connected = ValueGateway()->IsConnected();
  uint32_t onLine = 0;
  uint32_t selected = 0;
  uint32_t busy = 0;
  QString listText;
  // Both flags start from the connection state and can only be turned off by the loop, so without
  // a connection no selection enables a command that depends on them.
  bool selectionIdle = connected;
  bool selectionOnLine = connected;
  for (const SetupDriveItem* item : drives_) {
    if (item->IsOnLine()) ++onLine;
    if (item->IsBusy()) ++busy;
    if (!item->isSelected()) continue;
    // The first number gets a leading space and the others a comma, so drives 0 and 2 give " 0, 2"
    // and the button reads "Format Drives 0, 2".
    listText += (selected == 0 ? QStringLiteral(" ") : QStringLiteral(", ")) + QString::number(item->GetDriveIndex());
    ++selected;
    // A busy drive rules out every command on the selection. One that is merely not on line rules
    // out backup and virtual drive files, but can still be formatted or repaired.
    if (item->IsBusy()) {
      selectionIdle = false;
      selectionOnLine = false;
    } else if (!item->IsOnLine()) {
      selectionOnLine = false;
    }
  }
  const bool renderingActive = renderList_->IsRenderingActive();
  const uint32_t drives = GetNumDrives();
  formatButton->setText((selected == 1 ? tr("Format Drive") : tr("Format Drives")) + listText);
  formatButton->setEnabled(selected > 0 && selectionIdle && !renderingActive);
  repairButton->setText((selected == 1 ? tr("Repair Drive") : tr("Repair Drives")) + listText);
  repairButton->setEnabled(selected > 0 && selectionIdle && !renderingActive);
  // Keeps only the part before the first comma, so with " 0, 2" the button reads "Backup Drive 0".
  backupButton->setText(tr("Backup Drive") + listText.section(QLatin1Char(','), 0, 0));
  // Needs a second drive on line, since the single selected one is the source and cannot be its
  // own target.
  backupButton->setEnabled(onLine > 1 && selected == 1 && selectionOnLine && !renderingActive);
  // Mounting is offered only while no drive is listed and unmounting only while some are, so the
  // two buttons are never enabled together.
  mountButton->setEnabled(busy == 0 && connected && !renderingActive && drives == 0);
  unmountButton->setEnabled(busy == 0 && connected && !renderingActive && drives > 0);
  virtualDriveButton->setEnabled(selected > 0 && selectionOnLine);
  verifyButton->setEnabled(drives > 0 && busy == 0);
  closeButton->setEnabled(true);
  renderList_->SendNextRequestIfDue();
  // Disables the whole dialog, child widgets included, while any ping is unanswered, so no further
  // command can be clicked in the meantime.
  setEnabled(outstanding_.empty());
}

// --- commands ---

int32_t SetupDriveDialog::SendDriveCommand(const MessageRef& message) {
  // The command goes out before its ping. A -1 from any later step therefore does not mean that
  // the command was not sent.
  if (!message || ValueGateway()->SendMessageToServer(message, this) != 0) return -1;
  const std::string key = kPingKeyPrefix + std::to_string(pingCounter_++);
  if (!outstanding_.insert(key).second) return -1;
  // Which value is asked for does not matter, as the reply is recognised by its key alone; the
  // status of drive 0 serves for every command.
  const ControlPointAddress status(component::kFrame, component::kDrive, component::kStatus, int16_t(frameIndex_), 0);
  Ref<SingleAddressSet> ping(CreateEmptyAddressSet(kSingleAddressSetTypeCode));
  if (!ping) {
    outstanding_.erase(key);
    return -1;
  }
  ping->SetAddress(status);
  if (ValueGateway()->RequestKeyedValues(String(key.c_str()), ping, 0, this) != 0) {
    // A key whose request failed would never be answered and would leave the dialog disabled, so
    // it is taken out again.
    outstanding_.erase(key);
    return -1;
  }
  // Only the step from none to one changes the enabled state. When several commands are sent in a
  // row, the later ones find the dialog already disabled.
  if (outstanding_.size() == 1) UpdateStatus();
  return 0;
}

void SetupDriveDialog::KeyedValuesReceived(const String& key, const ControlPointAddressSetRef& addresses,
                                           const ControlPointValueSetRef& values) {
  // The render list sends keyed requests of its own and gets the first look; what it does not
  // claim is checked against the pings.
  if (renderList_->HandleKeyedReply(key, addresses, values)) return;
  // An unknown key erases nothing and is ignored, such as a late reply to a ping dropped by a
  // connection change. The dialog is enabled again only when the last key goes.
  if (outstanding_.erase(key.Cstr()) == 1 && outstanding_.empty()) UpdateStatus();
}

void SetupDriveDialog::GatewayConnectionChanged() {
  // Pings from before the change are no longer waited for; keeping their keys could leave the
  // dialog disabled for good. The counter is not reset, so a late reply cannot match a new ping.
  outstanding_.clear();
  renderList_->ConnectionChanged();
  UpdateStatus();
}

void SetupDriveDialog::SendSimpleCommand(uint32_t what) { (void)SendDriveCommand(FrameMessage(what)); }

void SetupDriveDialog::Confirm(const QString& title, const QString& text, void (SetupDriveDialog::*slot)(int),
                               const MessageRef& context) {
  auto* box = new OrvMessageBox(true, title, text, QMessageBox::Warning, QMessageBox::Yes, QMessageBox::Cancel | 0x200,
                                0, this, Qt::Dialog);
  // Passes on the answer alone, for slots that need no message. Format and repair connect their
  // boxes directly, because their slot also needs the selection.
  connect(box, &OrvMessageBox::OptionChosen, this, [this, slot](int answer) { (this->*slot)(answer); });
  box->Go(0, 0, context);
}

// Collects the selected drives in arrival order, whatever the list is sorted by. A drive that
// cannot be appended is left out of the text and totals as well, so the question shown matches the
// message. Drives 0 and 2 using 10 and 20 bytes give "0, 2", a count of 2 and a total of 30.
MessageRef SetupDriveDialog::MakeSelectedDrivesMessage(uint32_t what, QString& listText, uint32_t& count,
                                                       int64_t& totalUsed) const {
  listText.clear();
  count = 0;
  totalUsed = 0;
  MessageRef message = GetMessageFromPool(what);
  if (!message) return MessageRef();
  for (const SetupDriveItem* item : drives_) {
    if (!item->isSelected() || message->AppendInt8("sels", int8_t(item->GetDriveIndex())) != 0) continue;
    ++count;
    totalUsed += item->GetUsed();
    if (!listText.isEmpty()) listText += QStringLiteral(", ");
    listText += QString::number(item->GetDriveIndex());
  }
  return message;
}

void SetupDriveDialog::MountDrivesButtonClicked() {
  Confirm(tr("Mount Drives Warning"),
          tr("This operation will halt all Reelix playback.\n\nAre you sure you want to do this?"),
          &SetupDriveDialog::BeginMountDrives, MessageRef());
}

void SetupDriveDialog::UnmountDrivesButtonClicked() {
  Confirm(tr("Unmount Drives Warning"),
          tr("This operation will halt all Reelix playback.\n\nAre you sure you want to do this?"),
          &SetupDriveDialog::BeginUnmountDrives, MessageRef());
}

void SetupDriveDialog::CreateVirtualDriveFileButtonClicked() {
  Confirm(tr("Create Virtual Drive Files Warning"),
          tr("Creating a Virtual Drive (.quilDisk) file may take several minutes.  Are you sure you want to do this?"),
          &SetupDriveDialog::CreateVirtualDriveFiles, MessageRef());
}

// Gathers the selection before asking and sends it along with the box, so Yes acts on the drives
// named in the question even if the selection has changed since. The message already carries the
// type code that BeginFormatOrRepair reuses for the commands.
void SetupDriveDialog::FormatButtonClicked() {
  QString listText;
  uint32_t count = 0;
  int64_t used = 0;
  const MessageRef selection = MakeSelectedDrivesMessage(MakeTypeCode("ovtH"), listText, count, used);
  if (!selection || count == 0) return;
  // The used figure is also 0 while no count has arrived, so the text then says "all data" rather
  // than naming an amount of zero.
  const QString amount = used == 0 ? tr("all data") : tr("a total of %1 of data").arg(FormatByteSize(used));
  auto* box = new OrvMessageBox(
      true, tr("Drive Format Warning"),
      tr("This operation will destroy %1 on\nReelix %2 %3 on Frame %4!\n\nAre you ABSOLUTELY SURE you want to do this?")
          .arg(amount, count == 1 ? tr("Drive") : tr("Drives"), listText)
          .arg(frameIndex_ + 1),
      QMessageBox::Warning, QMessageBox::Yes, QMessageBox::Cancel | 0x200, 0, this, Qt::Dialog);
  connect(box, &OrvMessageBox::OptionChosen, this, &SetupDriveDialog::BeginFormatOrRepair);
  box->Go(0, 0, selection);
}

void SetupDriveDialog::RepairButtonClicked() {
  QString listText;
  uint32_t count = 0;
  int64_t used = 0;
  // Differs from the format request in its type code, which is how the shared slot
  // BeginFormatOrRepair knows which command to send.
  const MessageRef selection = MakeSelectedDrivesMessage(MakeTypeCode("ovtS"), listText, count, used);
  if (!selection || count == 0) return;
  auto* box = new OrvMessageBox(
      true, tr("Drive Repair Warning"),
      tr("This operation will run e2fsck to attempt to repair any corrupted ext3 partitions on\nReelix %1 %2 on Frame "
         "%3!\n\nRepairing corrupted volumes is an iffy process; there is always a chance that the repair attempt "
         "will make things worse!\n\nAre you ABSOLUTELY SURE you want to do this?")
          .arg(count == 1 ? tr("Drive") : tr("Drives"), listText)
          .arg(frameIndex_ + 1),
      QMessageBox::Warning, QMessageBox::Yes, QMessageBox::Cancel | 0x200, 0, this, Qt::Dialog);
  connect(box, &OrvMessageBox::OptionChosen, this, &SetupDriveDialog::BeginFormatOrRepair);
  box->Go(0, 0, selection);
}

void SetupDriveDialog::BeginMountDrives(int answer) {
  if (answer == QMessageBox::Yes) SendSimpleCommand(MakeTypeCode("ovtQ"));
}

void SetupDriveDialog::BeginUnmountDrives(int answer) {
  if (answer == QMessageBox::Yes) SendSimpleCommand(MakeTypeCode("ovtR"));
}

// Sends one command per drive, each with its own ping: a selection of 0 and 2 gives two messages,
// and the dialog stays disabled until both are answered. The loop ends when no further "sels"
// entry can be read, and a failure on one drive does not stop the others.
void SetupDriveDialog::BeginFormatOrRepair(int answer, const MessageRef& selection) {
  if (answer != QMessageBox::Yes || !selection) return;
  int8_t drive = 0;
  for (uint32_t i = 0; selection->ReadInt8("sels", i, drive) == 0; ++i) {
    MessageRef command = FrameMessage(selection->what);
    if (command && command->AppendInt32("driveid", drive) == 0) (void)SendDriveCommand(command);
  }
}

void SetupDriveDialog::CreateVirtualDriveFiles(int answer) {
  if (answer != QMessageBox::Yes) return;
  MessageRef command = FrameMessage(MakeTypeCode("ovtN"));
  if (!command) return;
  // The drives still on line now, not when the question was asked.
  for (const SetupDriveItem* item : drives_) {
    // Unlike format and repair, all drives go into a single command, one "driveid" entry each. If
    // one cannot be added, nothing is sent rather than a partial list.
    if (item->isSelected() && item->IsOnLine() && command->AppendInt32("driveid", item->GetDriveIndex()) != 0) return;
  }
  (void)SendDriveCommand(command);
}

void SetupDriveDialog::BackupButtonClicked() {
  // Stands for no source found; real drive indices end at 15.
  uint8_t source = 255;
  int64_t sourceUsed = 0;
  Queue<uint8_t> targets;
  Queue<int64_t> targetUsed;
  Queue<int64_t> targetSizes;
  for (const SetupDriveItem* item : drives_) {
    if (item->isSelected()) {
      source = item->GetDriveIndex();
      sourceUsed = item->GetUsed();
    } else if (item->IsOnLine()) {
      // The three queues are matched by position in the backup dialog, so a failed append, which
      // could leave them with different lengths, gives up the whole request.
      if (targets.AppendItem(item->GetDriveIndex()) != 0 || targetUsed.AppendItem(item->GetUsed()) != 0 ||
          targetSizes.AppendItem(item->GetSize()) != 0) {
        return;
      }
    }
  }
  if (source == 255 || targets.GetNumItems() == 0) return;
  // The dialog copies the drive figures when it is built, so an earlier one is replaced rather
  // than shown again with old numbers.
  delete backupDialog_.data();
  backupDialog_ = new BackupDriveDialog(frameIndex_, source, sourceUsed, targets, targetUsed, targetSizes, this,
                                        Qt::Dialog);
  connect(backupDialog_.data(), &BackupDriveDialog::DoBackup, this, &SetupDriveDialog::BeginBackup);
  (void)ShowAndRaiseWindow(backupDialog_.data());
}

// Both drives are stored under the same name and differ only by position, source first and target
// second. Swapping the two calls would reverse the direction of the backup.
void SetupDriveDialog::BeginBackup(uint8_t from, uint8_t to) {
  MessageRef command = FrameMessage(MakeTypeCode("ovtJ"));
  if (command && command->AppendInt32("driveid", from) == 0 && command->AppendInt32("driveid", to) == 0) {
    (void)SendDriveCommand(command);
  }
}

// Goes to the automation gateway rather than through SendDriveCommand, so no ping follows and the
// dialog stays enabled.
void SetupDriveDialog::VerifySubcuesButtonClicked() {
  MessageRef verify = GetMessageFromPool(MakeTypeCode("Cuel"));
  if (verify) (void)NodeGateway()->SendMessageToServer(verify, &automationSubscriber_);
}

// Serves both the Close button and the window's close box. With rendering active it only asks, and
// the dialog stays open unless the answer is Yes.
void SetupDriveDialog::CancelButtonClicked() {
  if (!renderList_->IsRenderingActive()) {
    DismissDriveDialog();
    return;
  }
  auto* box = new OrvMessageBox(true, tr("Waveform Rendering in Progress"),
                                tr("There are Waveform Rendering jobs\nin progress.  Are you sure you want to cancel them?"),
                                QMessageBox::Warning, QMessageBox::Yes, QMessageBox::No | 0x100 | 0x200, 0, this,
                                Qt::Dialog);
  connect(box, &OrvMessageBox::OptionChosen, this, [this](int answer) { DismissDriveDialogAux(answer); });
  box->Go(0, 0, MessageRef());
}

// Drops the rendering jobs before hiding; hide() then leads to hideEvent, which unsubscribes and
// clears the rows.
void SetupDriveDialog::DismissDriveDialog() {
  renderList_->Clear();
  hide();
}

void SetupDriveDialog::DismissDriveDialogAux(int answer) {
  if (answer == QMessageBox::Yes) DismissDriveDialog();
}

// --- events ---

void SetupDriveDialog::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  AfterDialogPaintHook(this);
}

void SetupDriveDialog::closeEvent(QCloseEvent* event) {
  // Ignoring the event keeps Qt from closing the window itself, so the question about running jobs
  // can still leave it open.
  event->ignore();
  CancelButtonClicked();
}

void SetupDriveDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  (void)ValueGateway()->AddMixerSubscription(driveBlock_, this);
  (void)SendDriveCommand(FrameMessage(MakeTypeCode("ovtP")));
  // Brings the buttons up to date even when the command above failed and so did not do it.
  UpdateStatus();
}

void SetupDriveDialog::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  (void)ValueGateway()->RemoveMixerSubscription(driveBlock_, this);
  // Cleared after unsubscribing; rows appear again only from values that arrive once the dialog is
  // shown and has subscribed anew.
  ClearDrives();
  UpdateStatus();
}

}  // namespace msgkit
