// ZebConfigWindowMenu.cpp — the configuration window's Configuration menu: files, report,
// templates, renumbering, the hooked commands and their enabling, and the close question.
#include "windows/config/ZebConfigWindow.h"

#include "qtsupport/OrvFileDialog.h"
#include "msgkit/util/Log.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "windows/frame/ZebConfigDisplay.h"
#include "windows/frame/ZebConfigFile.h"
#include "windows/frame/ZebConfigRenumber.h"
#include "windows/frame/ZebConfigReport.h"
#include "windows/frame/ZebFrameListItem.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

namespace msgkit {

namespace {

constexpr int32_t kTemplatesExtensionsItem = kNumFrameListItems - 1;

// Privileges of the access policies that gate entries.
constexpr int32_t kMenuSendPrivilege = 8;
constexpr int32_t kMenuFirmwarePrivilege = 11;
constexpr int32_t kMenuHTMLPrivilege = 12;
constexpr int32_t kMenuMigrationPrivilege = 14;
constexpr int32_t kMenuAutoStartPrivilege = 19;
constexpr int32_t kMenuNetTestPrivilege = 20;

constexpr int kMenuErrorLevel = 2;

constexpr QLatin1String kMenuConfigFilter(" (*.quilMixerConfig)");

size_t ConfigCommandIndex(ZebConfigCommand command) { return static_cast<size_t>(command); }

}  // namespace

void ZebConfigWindow::BuildConfigurationMenu() {
  const QString dots = GetSymbolText(11, fontMetrics());
  configMenu_ = new QMenu(tr("&Configuration"), this);
  auto command = [this, dots](ZebConfigCommand which, const char* text, bool ellipsis) {
    QAction* action = configMenu_->addAction(tr(text) + (ellipsis ? dots : QString()));
    connect(action, &QAction::triggered, this, [this, which] {
      // A copy: the hook may replace itself.
      const std::function<void()> hook = commandHooks_[ConfigCommandIndex(which)];
      if (hook) hook();
    });
    commandActions_[ConfigCommandIndex(which)] = action;
  };
  connect(configMenu_->addAction(tr("Open Configuration File")), &QAction::triggered, this,
          &ZebConfigWindow::OpenConfigRequester);
  connect(configMenu_->addAction(tr("Save Configuration File As") + dots), &QAction::triggered, this,
          &ZebConfigWindow::SaveConfigAsRequester);
  saveConfigAction_ = configMenu_->addAction(QString());
  connect(saveConfigAction_, &QAction::triggered, this, [this] { (void)SaveConfig(); });
  configMenu_->addSeparator();
  connect(configMenu_->addAction(tr("Generate Mixer Config Report") + dots), &QAction::triggered, this,
          &ZebConfigWindow::WriteReportRequester);
  configMenu_->addSeparator();
  command(ZebConfigCommand::kSendConfig, "Send Configuration to Frames", false);
  command(ZebConfigCommand::kRetrieveConfig, "Retrieve Configuration from Server", false);
  command(ZebConfigCommand::kQueryHardware, "Query Hardware for Configuration", true);
  configMenu_->addSeparator();

  templatesMenu_ = configMenu_->addMenu(tr("Frame Templates"));
  struct Template {
    const char* text;
    const char* key;
    const char* context;
  };
  const Template templates[] = {
      {"Empty Frame Template", "Alt+Ctrl+E", "Configuration|EmptyFrame"},
      {"Primary Frame Template", "Alt+Ctrl+P", "Configuration|PrimaryFrame"},
      {"Ambra Frame Template", "Alt+Ctrl+V", "Configuration|AmbraFrame"},
      {"8x16 Expansion Frame Template", "Alt+Ctrl+X", "Configuration|ExpansionFrame8x16"},
      {"16x8 Expansion Frame Template", "Alt+Ctrl+Y", "Configuration|ExpansionFrame16x8"},
  };
  for (int number = 0; number < 5; ++number) {
    const Template& entry = templates[number];
    const QKeySequence shortcut(tr(entry.key, entry.context));
    (void)AddMenuAction(templatesMenu_, tr(entry.text), this, &ZebConfigWindow::SetFrameFromTemplate, shortcut,
                        number);
    if (number == 0) templatesMenu_->addSeparator();
  }
  configMenu_->addSeparator();
  connect(configMenu_->addAction(tr("Renumber All Channels (by Frame)")), &QAction::triggered, this,
          &ZebConfigWindow::RenumberAllChannelsByFrame);
  connect(configMenu_->addAction(tr("Renumber All Channels (by Type)")), &QAction::triggered, this,
          &ZebConfigWindow::RenumberAllChannelsByType);
  configMenu_->addSeparator();
  command(ZebConfigCommand::kLoadBalance, "Load Balance", true);
  command(ZebConfigCommand::kShowDelays, "Show Delays Table", true);
  configMenu_->addSeparator();
  command(ZebConfigCommand::kAutoStart, "Zeb-9 Auto Start", true);
  configMenu_->addSeparator();
  command(ZebConfigCommand::kNetworkTest, "Test Network Performance", true);
  command(ZebConfigCommand::kForceDaemonMigration, "Force Daemon Migration", true);
  command(ZebConfigCommand::kCommunicationsFailover, "Go to Backup Communication Method", true);
  configMenu_->addSeparator();
  command(ZebConfigCommand::kUploadFirmware, "Upload Firmware", true);
  command(ZebConfigCommand::kUploadHTML, "Upload HTML Archive", true);
  (void)InsertMenu(configMenu_->title(), configMenu_);
  SetConfigFileName(QString());
  UpdateConfigurationMenu();
}

void ZebConfigWindow::SetCommandHook(ZebConfigCommand command, std::function<void()> hook) {
  commandHooks_[ConfigCommandIndex(command)] = std::move(hook);
  UpdateConfigurationMenu();
}

QAction* ZebConfigWindow::GetCommandAction(ZebConfigCommand command) const {
  return commandActions_[ConfigCommandIndex(command)];
}

void ZebConfigWindow::UpdateWindowStatus() {
  OrvStandardWindow::UpdateWindowStatus();
  // The standard update marks the title for the project alone; unsent changes mark it too.
  if (contentsChanged_) setWindowModified(true);
  UpdateConfigurationMenu();
}

void ZebConfigWindow::UpdateConfigurationMenu() {
  if (configMenu_ == nullptr) return;
  const bool connected = IsMixerConnected() && IsAutomationConnected();
  auto permitted = [this](int32_t privilege) { return IsActionPermitted(privilege, nullptr); };
  auto enable = [this](ZebConfigCommand which, bool allowed) {
    commandActions_[ConfigCommandIndex(which)]->setEnabled(allowed && commandHooks_[ConfigCommandIndex(which)] != nullptr);
  };
  enable(ZebConfigCommand::kSendConfig, connected && permitted(kMenuSendPrivilege));
  enable(ZebConfigCommand::kRetrieveConfig, connected);
  enable(ZebConfigCommand::kQueryHardware, connected);
  enable(ZebConfigCommand::kLoadBalance, true);
  enable(ZebConfigCommand::kShowDelays, true);
  enable(ZebConfigCommand::kAutoStart, connected && permitted(kMenuAutoStartPrivilege));
  enable(ZebConfigCommand::kNetworkTest, connected && permitted(kMenuNetTestPrivilege));
  enable(ZebConfigCommand::kForceDaemonMigration, !connected || permitted(kMenuMigrationPrivilege));
  enable(ZebConfigCommand::kCommunicationsFailover, connected && permitted(kMenuMigrationPrivilege));
  enable(ZebConfigCommand::kUploadFirmware, connected && permitted(kMenuFirmwarePrivilege));
  enable(ZebConfigCommand::kUploadHTML, connected && permitted(kMenuHTMLPrivilege));

  const QList<QListWidgetItem*> selected = GetFrameList() != nullptr ? GetFrameList()->selectedItems() : QList<QListWidgetItem*>();
  const bool oneFrame = selected.size() == 1 && GetFrameList()->row(selected[0]) != kTemplatesExtensionsItem;
  templatesMenu_->menuAction()->setEnabled(oneFrame);
  templatesMenu_->setEnabled(oneFrame);
}

void ZebConfigWindow::ShowSetupDriveDialog(int32_t frame, int16_t drive) {
  // One drive dialog per frame number; the extensions' is kept under 56, apart from the frames.
  constexpr int32_t kExtensionsDriveFrame = 56;
  if (driveSetupHook_) driveSetupHook_(frame < 0 ? kExtensionsDriveFrame : frame, drive);
}

// ---- Templates and renumbering ----

void ZebConfigWindow::SetFrameFromTemplate() {
  const auto* action = qobject_cast<const QAction*>(sender());
  ApplyTemplate(action != nullptr ? GetActionDataInt(action) : -1);
}

void ZebConfigWindow::ApplyTemplate(int32_t templateNumber) {
  if (templateNumber < 0) return;
  const QList<QListWidgetItem*> selected = frameList_->selectedItems();
  if (selected.size() != 1) return;
  const int32_t index = frameList_->row(selected[0]);
  if (index < 0 || index >= kTemplatesExtensionsItem) return;
  // An unticked frame is ticked (its page made and shown) before the template goes on it.
  if (dynamic_cast<ZebFrame*>(activePage_.data()) == nullptr) {
    if (selected[0]->checkState() != Qt::Checked) selected[0]->setCheckState(Qt::Checked);
    ShowPage(items_[static_cast<size_t>(index)]->GetPage());
  }
  if (auto* frame = dynamic_cast<ZebFrame*>(activePage_.data())) frame->ApplyTemplate(templateNumber);
}

void ZebConfigWindow::RenumberAllChannelsByFrame() { RenumberAllChannels(GetPages(), false); }

void ZebConfigWindow::RenumberAllChannelsByType() { RenumberAllChannels(GetPages(), true); }

// ---- Asking the operator ----

int ZebConfigWindow::RunModalBox(QMessageBox& box) {
  if (modalAnswerer_) return modalAnswerer_(box);
  return box.exec();
}

int32_t ZebConfigWindow::ConfirmDiscardLocalChanges(const QString& text, const QString& accept,
                                                    const QString& reject, const MessageRef& incoming) {
  if (AskToDiscardLocalChanges(text, accept, reject, incoming) != 0) return -1;
  UnsetContentsChanged();
  return 0;
}

int32_t ZebConfigWindow::AskToDiscardLocalChanges(const QString& text, const QString& accept, const QString& reject,
                                                  const MessageRef& incoming) {
  if (!contentsChanged_) return 0;
  if (incoming) {
    Message current;
    if (SaveConfig(current, nullptr) == 0 && current == *incoming) return 0;
  }
  QMessageBox box(QMessageBox::Warning, tr("Mixer Configuration Window Warning"), text,
                  QMessageBox::Ok | QMessageBox::Cancel, this);
  box.button(QMessageBox::Ok)->setText(accept);
  box.button(QMessageBox::Cancel)->setText(reject);
  box.setDefaultButton(QMessageBox::Cancel);
  box.setEscapeButton(QMessageBox::Cancel);
  return RunModalBox(box) == QMessageBox::Cancel ? -1 : 0;
}

int ZebConfigWindow::Quit() {
  if (IsBeingDeleted()) return 0;
  if (ConfirmDiscardLocalChanges(tr("Closing this window will discard the unsent changes made in this window."),
                                 tr("Discard Changes"), tr("Cancel"), MessageRef()) != 0) {
    // A close from the window manager may have hidden the window already.
    QTimer::singleShot(0, this, &QWidget::show);
    return -1;
  }
  return OrvStandardWindow::Quit();
}

// ---- Files ----

void ZebConfigWindow::SetConfigFileName(const QString& path) {
  configFileName_ = path;
  saveConfigAction_->setText(path.isEmpty() ? tr("Save Configuration File") + GetSymbolText(11, fontMetrics())
                                            : MakeSaveConfigEntryText(path));
}

void ZebConfigWindow::OpenConfigRequester() {
  // The changes stay marked until a file replaces them: the file dialog may be cancelled
  // or the file refused.
  if (AskToDiscardLocalChanges(tr("Loading in a new configuration will lose your current changes.  Is that okay?"),
                                 tr("Yes"), tr("Cancel"), MessageRef()) != 0) {
    return;
  }
  if (openDialog_ == nullptr) {
    openDialog_ = new OrvFileDialog(String("configs"), tr("Mixer Configuration") + kMenuConfigFilter, 1, this);
    openDialog_->setWindowTitle(tr("Open Mixer Configuration"));
    connect(openDialog_, &OrvFileDialog::FilesSelected, this, qOverload<const QStringList&>(&ZebConfigWindow::OpenConfig));
  } else {
    openDialog_->RereadDir();
  }
  (void)ShowAndRaiseWindow(openDialog_);
}

int ZebConfigWindow::OpenConfig(const QStringList& files) {
  if (files.isEmpty()) return -1;
  const QString& path = files.front();
  Message config;
  QString error;
  if (LoadConfigFile(path, config, error) != 0) {
    LogAndShowMessageBox(this, tr("ZebConfig Open Error"), error, kMenuErrorLevel);
    return -1;
  }
  RestoreConfig(config, true);
  SetConfigFileName(path);
  (void)WriteLogText(kLogInfo, "%s\n", tr("Opened configuration settings file: %1").arg(path).toUtf8().constData());
  return 0;
}

int ZebConfigWindow::OpenConfig() {
  if (configFileName_.isEmpty()) return -1;
  return OpenConfig(QStringList{configFileName_});
}

void ZebConfigWindow::SaveConfigAsRequester() {
  if (saveDialog_ == nullptr) {
    saveDialog_ = new OrvFileDialog(String("configs"), tr("Mixer Configuration") + kMenuConfigFilter, 0, this);
    saveDialog_->setWindowTitle(tr("Save Mixer Configuration"));
    saveDialog_->setAcceptMode(QFileDialog::AcceptSave);
    saveDialog_->setDefaultSuffix(QStringLiteral("quilMixerConfig"));
    saveDialog_->defaultSuffix = String(".quilMixerConfig");
    auto* warning = new QLabel(
        tr("WARNING:  Saving a Mixer Configuration file saves only the system configuration information shown in "
           "the Mixer Config Window.  If you want to save the entire state of the Project, please select 'Save "
           "Project As...' from the Projects menu, instead."),
        saveDialog_);
    warning->setWordWrap(true);
    warning->setAlignment(Qt::AlignCenter);
    // Across the whole dialog: a centred cell would wrap the text into its narrow
    // size hint and cut the lines below the dialog's bottom.
    AddFileDialogExtraWidget(saveDialog_, warning, Qt::Alignment());
    connect(saveDialog_, &OrvFileDialog::FilesSelected, this, &ZebConfigWindow::SaveConfigAs);
  } else {
    saveDialog_->RereadDir();
  }
  (void)ShowAndRaiseWindow(saveDialog_);
}

int ZebConfigWindow::SaveConfigAs(const QStringList& files) {
  if (files.isEmpty()) return -1;
  const QString previous = configFileName_;
  configFileName_ = MakeConfigFileName(files.front());
  if (SaveConfig() != 0) {
    SetConfigFileName(previous);
    return -1;
  }
  return 0;
}

int ZebConfigWindow::SaveConfig() {
  if (configFileName_.isEmpty()) {
    SaveConfigAsRequester();
    return -1;
  }
  const QString path = configFileName_;
  Message config;
  if (SaveConfig(config, nullptr) != 0) {
    LogAndShowMessageBox(this, tr("ZebConfig Save Error"), tr("Couldn't archive config!"), kMenuErrorLevel);
    return -1;
  }
  QString error;
  if (SaveConfigFile(path, config, error) != 0) {
    LogAndShowMessageBox(this, tr("ZebConfig Save Error"), error, kMenuErrorLevel);
    return -1;
  }
  SetConfigFileName(path);
  (void)WriteLogText(kLogInfo, "%s\n", tr("Saved configuration settings to: %1").arg(path).toUtf8().constData());
  UnsetContentsChanged();
  return 0;
}

// ---- Report ----

void ZebConfigWindow::AppendReportText(String& text) { AppendConfigReportText(GetPages(), text, reportDelaysHook_); }

void ZebConfigWindow::WriteReportRequester() {
  if (reportDialog_ == nullptr) {
    reportDialog_ = new OrvFileDialog(String("text"), tr("Text") + QStringLiteral(" (*.txt)"), 0, this);
    reportDialog_->setWindowTitle(tr("Write Mixer Configuration Report"));
    reportDialog_->setAcceptMode(QFileDialog::AcceptSave);
    reportDialog_->setDefaultSuffix(QStringLiteral("txt"));
    reportDialog_->defaultSuffix = String(".txt");
    connect(reportDialog_, &OrvFileDialog::FilesSelected, this, &ZebConfigWindow::WriteReport);
  } else {
    reportDialog_->RereadDir();
  }
  (void)ShowAndRaiseWindow(reportDialog_);
}

int ZebConfigWindow::WriteReport(const QStringList& files) {
  if (files.isEmpty()) return -1;
  String report;
  AppendReportText(report);
  QString written;
  QString error;
  if (WriteConfigReportFile(files.front(), report, written, error) != 0) {
    LogAndShowMessageBox(this, tr("ZebConfig Generate Report Error"), error, kMenuErrorLevel);
    return -1;
  }
  statusBar()->showMessage(tr("Generated report: %1").arg(written));
  return 0;
}

}  // namespace msgkit
