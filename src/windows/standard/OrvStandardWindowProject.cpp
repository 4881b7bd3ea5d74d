// OrvStandardWindowProject.cpp — the Projects menu: open, merge, save, backup, report,
// title, clear, flash, undo and redo, and the project state from the watched nodes.
#include "windows/standard/OrvStandardWindow.h"

#include "db/ProjectTreeCheck.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/OrvFileDialog.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvInputDialog.h"
#include "qtsupport/OrvMessageBox.h"
#include "util/SettingsStore.h"
#include "windows/standard/OpenProjectFileDialog.h"
#include "windows/standard/ProgressBarDialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QMenu>
#include <QMessageBox>
#include <QSaveFile>
#include <QTimer>

namespace msgkit {

namespace {

// Carries out the project commands against the cue daemon and writes the files that come back.
// Commands leave on automationChain_, with transfers framed by a begin and an end progress marker
// on the same connection. A save or report is only requested here: the path is counted in a table,
// and HandleProjectReply() later writes the data if that path is still owed. Updates of watched
// nodes fill the undo, modified and save path members, from which UpdateProjectActions() makes the
// menu texts and enabled states. A project file is a 'qprj' message holding a project and the
// layout of the window that saved it.
constexpr uint32_t kProjectFileCode = MakeTypeCode("qprj");
// Stamped on the save data before it is written, so OpenProjectFile() can send a stored project as
// a load command without setting a code itself. MergeProject() has to replace it.
constexpr uint32_t kLoadProjectCode = MakeTypeCode("CueJ");
constexpr uint32_t kMergeProjectCode = MakeTypeCode("Cuee");
constexpr uint32_t kSaveRequestCode = MakeTypeCode("CueK");
constexpr uint32_t kSaveReplyCode = MakeTypeCode("Creq");
constexpr uint32_t kReportReplyCode = MakeTypeCode("Cre}");
// "Cre" and 0x80: a merged file's format is older than the server's.
constexpr uint32_t kMergeRefusedCode = 0x43726580;
// Dialog entries run from 3 to 7 and are stored from index 0, so entry 5, the save dialog, is
// projectDialogs_[2].
constexpr int32_t kFirstProjectDialog = 3;
// Progress operations of project transfers run on the cue-daemon connection.
constexpr int32_t kAutomationConnection = 1;
constexpr int32_t kProgressSent = 0;
constexpr int32_t kProgressReceived = 1;
constexpr const char* kProjectSuffix = ".quilProject";
constexpr const char* kDefaultProjectName = "Default.quilProject";

QString ProjectFileFilter() { return QObject::tr("Project File") + " (*.quilProject)"; }

// The project data of a 'qprj' file; null when the file is unreadable or foreign, or its
// project holds no object tree that restores (the server would be left with nothing).
MessageRef LoadProjectData(const String& path) {
  Message file;
  MessageRef project;
  // Every cause of failure gives the same null result, and the callers show one read error for all
  // of them.
  if (LoadMessageFromFile(path.Cstr(), file) != 0 || file.what != kProjectFileCode) return MessageRef();
  if (file.ReadMessage("project", project) != 0 || !project) return MessageRef();
  if (FindProjectTreeFault(*project, 0) != nullptr) return MessageRef();
  return project;
}

// Paths are held as local 8-bit text, while the titles sent to the server are UTF-8. Use this pair
// for paths only.
QString FromLocal(const String& path) { return QString::fromLocal8Bit(path.Cstr()); }
String ToLocal(const QString& path) { return String(path.toLocal8Bit().constData()); }

// The undo or redo entry of a watched node.
void ReadUndoEntry(const MessageRef& data, int32_t& token, QString& title, String& owner) {
  // A token of -1 means there is no entry, and it is set before anything is read so that missing
  // data or a missing field ends up there. With null data the old title and owner remain, but the
  // negative token keeps them out of use.
  token = -1;
  if (!data) return;
  String text;
  // The title becomes part of a menu text, where a single ampersand would mark a shortcut key
  // instead of being shown.
  if (data->ReadString("undotitle", text) == 0) title = EscapeAmpersands(text.Cstr());
  (void)data->ReadInt32("undotoken", token);
  owner = String();
  (void)data->ReadString("undoowner", owner);
}

// Takes one outstanding request for `path` from `requests`; false when there was none.
bool TakeRequest(Hashtable<String, uint32_t>& requests, const String& path) {
  // Counts rather than flags, because one path can be requested again before the first answer. Two
  // requests give 2: the first reply leaves 1, the second removes the entry, and a third is
  // refused. Since an entry goes at zero, a path found in the table always has a request
  // outstanding.
  uint32_t* count = requests.GetValuePointer(path);
  if (count == nullptr) return false;
  if (--*count == 0) (void)requests.RemoveEntry(path);
  return true;
}

}  // namespace

// The stamp's slashes, colons and space all become underscores, because slashes would split the
// name into folders and Windows forbids colons: the form is
// Backup_yyyy_MM_dd_HH_mm_ss.quilProject. An invalid time leaves the stamp empty.
QString OrvStandardWindow::MakeBackupFileName(const QDateTime& when) {
  QString stamp;
  if (when.isValid()) stamp = when.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
  stamp.replace('/', '_').replace(' ', '_').replace(':', '_');
  return "Backup_" + stamp + kProjectSuffix;
}

QString OrvStandardWindow::MakeDefaultTitleFromPath(const QString& path) {
  // Takes the later of the two separators, so paths of either style work. Without one the result
  // is -1 and the whole path is the name. Only the last suffix goes: "shows/Act 1.2.quilProject"
  // gives "Act 1.2".
  const qsizetype slash = std::max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  QString name = path.mid(slash + 1);
  const qsizetype dot = name.lastIndexOf('.');
  if (dot >= 0) name.truncate(dot);
  return name;
}

void OrvStandardWindow::ConnectProjectMenu() {
  struct Entry {
    const char* text;
    void (OrvStandardWindow::*slot)();
  };
  static const Entry kEntries[] = {
      {"Clear Project", &OrvStandardWindow::ClearProject},
      {"Open Default Project", &OrvStandardWindow::OpenDefaultProjectRequester},
      {"Open Project", &OrvStandardWindow::OpenProjectRequester},
      {"Merge Project", &OrvStandardWindow::MergeProjectRequester},
      {"Save Project", &OrvStandardWindow::SaveProject},
      {"Save Project As", &OrvStandardWindow::SaveProjectAsRequester},
      {"Save Project As Default", &OrvStandardWindow::SaveProjectAsDefault},
      {"Open Project From Flash", &OrvStandardWindow::OpenProjectFromFlash},
      {"Save Project To Flash", &OrvStandardWindow::SaveProjectToFlash},
      {"Set Project Title", &OrvStandardWindow::SetProjectTitle},
      {"Generate Project Report", &OrvStandardWindow::GenerateProjectReportAsRequester},
  };
  // Actions are found by their translated text, so a text here must match the menu's own. An entry
  // that is not found is skipped and stays unconnected, without a message.
  for (const Entry& entry : kEntries) {
    if (QAction* action = FindHeldAction(projectsMenu_, tr(entry.text))) {
      connect(action, &QAction::triggered, this, entry.slot);
    }
  }
  // BackupProject() returns a result, so it does not fit the table's pointer type and is connected
  // through a lambda.
  if (QAction* backup = FindHeldAction(projectsMenu_, tr("Backup Project"))) {
    connect(backup, &QAction::triggered, this, [this] { (void)BackupProject(); });
  }
  if (QAction* collect = FindHeldAction(projectsMenu_, tr("Save CPX Troubleshooting Info"))) {
    connect(collect, &QAction::triggered, this, &OrvStandardWindow::SaveCPXTroubleshootingInfo);
  }
  if (QAction* track = FindHeldAction(mixerMenu_, tr("Track from Top"))) {
    connect(track, &QAction::triggered, this, &OrvStandardWindow::GetTrackFromTopInfo);
  }
  connect(undoAction_, &QAction::triggered, this, &OrvStandardWindow::Undo);
  connect(redoAction_, &QAction::triggered, this, &OrvStandardWindow::Redo);
  connect(clearUndoAction_, &QAction::triggered, this, &OrvStandardWindow::ClearUndoStack);
}

void OrvStandardWindow::UpdateProjectActions() {
  const bool connected = automationConnected_;
  // Token 0 is a valid entry; only negative tokens mean none.
  undoAction_->setEnabled(connected && undoToken_ >= 0);
  redoAction_->setEnabled(connected && redoToken_ >= 0);
  clearUndoAction_->setEnabled(connected && (undoToken_ >= 0 || redoToken_ >= 0));
  // The text changes only while there is an entry. Otherwise the action is disabled and keeps its
  // last text.
  if (undoToken_ >= 0) undoAction_->setText(tr("Undo %1").arg(undoTitle_));
  if (redoToken_ >= 0) redoAction_->setText(tr("Redo %1").arg(redoTitle_));
  UpdateSaveActionText(tr("Project"), saveProjectAction_, projectSavePath_);
  // A layout taken from a project file is saved through the dialog, so it names no file here.
  const bool layoutInProject = layoutFilePath_.EndsWith(".quilProject");
  UpdateSaveActionText(tr("Layout"), saveLayoutAction_, layoutInProject ? String() : layoutFilePath_);
}

void OrvStandardWindow::UpdateSaveActionText(const QString& kind, QAction* action, const String& path) {
  if (action == nullptr) return;
  // An empty path means that saving will have to ask for a file, which the ellipsis tells the
  // user.
  if (path.Length() == 0) {
    action->setText(tr("Save %1%2").arg(kind, Ellipsis()));
    return;
  }
  // Shows the file name alone: in "/shows/Act1.quilProject" the last slash is at 6, so the text
  // starts at 7 with "Act1.quilProject".
  const int32_t slash = path.LastIndexOfChar('/');
  action->setText(tr("Save %1 to %2").arg(kind, EscapeAmpersands(FromLocal(String(path.Cstr() + slash + 1)))));
}

// ---- Watched project nodes ----

void OrvStandardWindow::HandleProjectNodeUpdate(const String& path, const MessageRef& data) {
  // Each branch only updates members; the refresh is scheduled once at the end. A path that
  // matches no branch returns without one. The two paths that carry this client's address are
  // compared only when that address is known, as an empty one would match the bare "dirty/"
  // prefix.
  if (path == "default/undo") {
    ReadUndoEntry(data, undoToken_, undoTitle_, undoOwner_);
  } else if (path == "default/redo") {
    ReadUndoEntry(data, redoToken_, redoTitle_, redoOwner_);
  } else if (clientHostText_.Length() > 0 && path == String("dirty/") + clientHostText_) {
    // The node's existence is the whole signal: any data means modified, null means unmodified.
    // Its content is not read.
    projectModified_ = static_cast<bool>(data);
  } else if (clientHostText_.Length() > 0 && path == String("default/ppath/") + clientHostText_) {
    // Cleared before reading, so a removed node, or one without the field, leaves no save path and
    // SaveProject() asks for a file.
    projectSavePath_ = String();
    if (data) (void)data->ReadString("saveto", projectSavePath_);
  } else {
    return;
  }
  ScheduleUpdateWindowStatus();
}

// ---- Asking before changes are lost ----

int OrvStandardWindow::ConfirmDiscardUnsavedChanges(const QString& action, bool alwaysAsk, bool* asked) {
  // Returns 0 to go on and -1 to stop. `asked` becomes true only when the user was asked and
  // agreed, so a caller can tell consent from a case that needed no question.
  if (asked != nullptr) *asked = false;
  if (autoBackupInProgress_ || !automationConnected_ || !projectModified_) return 0;
  // ShowProjectFileDialog() passes true, because opening or merging changes the project in the
  // server itself, and another window on that server would not preserve it.
  if (!alwaysAsk) {
    // Another window of this machine on the same server keeps the project reachable.
    for (auto it = otherWindows_.MakeIterator(); const MessageRef* state = it.NextValue();) {
      // The other window must be connected and name the same server; one without either field does
      // not count.
      bool connected = false;
      String server;
      if (*state && (*state)->ReadBool("connected", connected) == 0 && connected &&
          (*state)->ReadString("server", server) == 0 && server == serverInUse_) {
        return 0;
      }
    }
    // The host daemon's table may lack the windows of this process; they count the same.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      const auto* other = qobject_cast<const OrvStandardWindow*>(widget);
      if (other != nullptr && other != this && !other->beingDeleted_ && other->automationConnected_ &&
          other->serverInUse_ == serverInUse_) {
        return 0;
      }
    }
  }
  QMessageBox box(QMessageBox::Warning, tr("Changed Project Warning"),
                  tr("The current Project contains unsaved changes. \n\nAre you sure you want to %1?").arg(action),
                  QMessageBox::Yes | QMessageBox::No, this);
  // Closing the box or pressing Escape counts as No, so the changes are kept unless the user
  // clearly agrees.
  box.setEscapeButton(QMessageBox::No);
  if (box.exec() == QMessageBox::No) return -1;
  if (asked != nullptr) *asked = true;
  return 0;
}

// ---- Commands that only send ----

void OrvStandardWindow::SendProjectCommand(uint32_t code) {
  MessageRef command = GetMessageFromPool(code);
  if (command) (void)automationChain_.SendMessageToServer(command, nullptr);
}

void OrvStandardWindow::ClearProject() {
  // Go() takes no answer here: the choice arrives later through OptionChosen, and
  // ClearProjectItemChosen() does the work.
  auto* box = new OrvMessageBox(true, tr("Clear Project Warning"),
                                tr("This will erase the current project in the server.\n\nAll unsaved changes will be "
                                   "lost!\n\nAre you sure you want to do this?"),
                                QMessageBox::Warning, QMessageBox::Yes, QMessageBox::Cancel | 0x200, 0, this);
  connect(box, &OrvMessageBox::OptionChosen, this, [this](int button) { ClearProjectItemChosen(button); });
  box->Go(0, 0, MessageRef());
}

void OrvStandardWindow::ClearProjectItemChosen(int button) {
  // The save path is cleared ahead of the clear command. Otherwise a later Save would write the
  // emptied project over the old file instead of asking for a name.
  if (button != QMessageBox::Yes) return;
  (void)SetProjectSavePath(String());
  SendProjectCommand(MakeTypeCode("CueO"));
}

void OrvStandardWindow::OpenProjectFromFlash() { SendProjectCommand(MakeTypeCode("Cue\\")); }
void OrvStandardWindow::SaveProjectToFlash() {
  const QString title = tr("Save Project To Flash");
  // Checked before a progress row is made, so an absent connection gives just one message.
  if (!automationConnected_) {
    LogAndShowMessageBox(this, title,
                         tr("Couldn't save the project to the frame's flash memory.\n\n%1 is not connected.")
                             .arg(DescribeConnection(kAutomationConnection)),
                         kLogError);
    return;
  }
  // The cue server echoes the end marker once it has taken the command and sent the
  // project on to the frame; a lost connection or no echo is a failure the user sees.
  const int32_t operation = BeginProgressOperation(title, kAutomationConnection, kProgressSent,
                                                   int32_t(ProgressMode::kPlain));
  MessageRef command = GetMessageFromPool(MakeTypeCode("Cue]"));
  // The order matters: begin marker, command, end marker. The echo of the last one can then show
  // that the command was taken. Any step that fails is handled in the same way.
  if (operation < 0 || !command || automationChain_.SendMessageToServer(command, nullptr) != 0 ||
      EndProgressOperation(operation) != 0) {
    // flashSaveOperation_ does not hold this id yet, so finishing the row does not reach
    // FlashSaveEnded(), and the user sees only the message below. With a negative id no row was
    // made.
    if (operation >= 0) (void)FinishProgressOperation(operation, false);
    LogAndShowMessageBox(this, title,
                         tr("Couldn't save the project to the frame's flash memory.\n\n"
                            "The command could not be sent to %1.")
                             .arg(DescribeConnection(kAutomationConnection)),
                         kLogError);
    return;
  }
  // From here on, FinishProgressOperation() recognises the id and calls FlashSaveEnded() with the
  // outcome.
  flashSaveOperation_ = operation;
}

void OrvStandardWindow::FlashSaveEnded(bool completed) {
  const QString server = DescribeConnection(kAutomationConnection);
  if (!completed) {
    LogAndShowMessageBox(this, tr("Save Project To Flash"),
                         tr("Couldn't save the project to the frame's flash memory.\n\n%1 went away before it "
                            "took the command.")
                             .arg(server),
                         kLogError);
    return;
  }
  flashSaveStatus_ = tr("%1 sent the project to the frame's flash memory.").arg(server);
  (void)WriteLogLine(kLogInfo, "%s\n", flashSaveStatus_.toUtf8().constData());
  // Each success takes a new serial, and its timer clears the text only if that serial is still
  // the latest. If save 2 follows save 1 within the delay, the timer of 1 finds serial 2 and
  // leaves the newer text for its full time.
  const uint32_t serial = ++flashSaveSerial_;
  QTimer::singleShot(flashSaveStatusMillis_, this, [this, serial] {
    if (serial != flashSaveSerial_) return;  // a later save's text stays
    flashSaveStatus_.clear();
    ScheduleUpdateWindowStatus();
  });
  ScheduleUpdateWindowStatus();
}
void OrvStandardWindow::ClearUndoStack() { SendProjectCommand(MakeTypeCode("Cue[")); }

void OrvStandardWindow::Undo() {
  // Without an entry there is no token to name, so nothing is sent. The token tells the server
  // which entry this window was showing.
  if (undoToken_ < 0) return;
  MessageRef command = GetMessageFromPool(MakeTypeCode("CueR"));
  if (command && command->AppendInt32("undotoken", undoToken_) == 0) {
    (void)automationChain_.SendMessageToServer(command, nullptr);
  }
}

void OrvStandardWindow::Redo() {
  if (redoToken_ < 0) return;
  MessageRef command = GetMessageFromPool(MakeTypeCode("CueS"));
  // The redo token travels in the same "undotoken" field; the command code alone tells the two
  // apart.
  if (command && command->AppendInt32("undotoken", redoToken_) == 0) {
    (void)automationChain_.SendMessageToServer(command, nullptr);
  }
}

// Does not touch projectSavePath_. The path goes to the node, and the member changes when
// HandleProjectNodeUpdate() receives that node under this client's address. An empty string is the
// way to clear it.
int32_t OrvStandardWindow::SetProjectSavePath(const String& path) {
  MessageRef data = GetMessageFromPool();
  if (!data || data->AppendString("saveto", path) != 0) return -1;
  return automationChain_.SetNodeData(String("default/ppath/%clientip%"), data, kSetNodeDataFlagKeepClean, nullptr,
                                      nullptr);
}

// Used in pairs around a project that is sent: off before, on again after. A caller that turns it
// off must turn it on again on the same path through the code.
int32_t OrvStandardWindow::SetConfigSendingEnabled(bool enabled) {
  MessageRef command = GetMessageFromPool(MakeTypeCode("CueN"));
  if (!command || command->AppendBool("enabled", enabled) != 0) return -1;
  return automationChain_.SendMessageToServer(command, nullptr);
}

// ---- Title ----

void OrvStandardWindow::SetProjectTitle() {
  auto* dialog = new OrvInputDialog(true, tr("Set Project Title"), tr("Please enter a new title for the current Project."),
                                    projectTitle_.isNull() ? defaultProjectTitle_ : projectTitle_, this);
  connect(dialog, &OrvInputDialog::OptionChosen, this,
          [this](int option, const QString& text) { SetProjectTitleComplete(option, text); });
  dialog->Go(0, 0, MessageRef());
}

void OrvStandardWindow::SetProjectTitleComplete(int button, const QString& text) {
  // Zero is the cancelled dialog. Any other option stores the text, and blank text is a request to
  // remove the title, sent as null data for the node.
  if (button == 0) return;
  const QString title = text.trimmed();
  automationChain_.BeginBatch("Set Project Title");
  MessageRef data;
  if (!title.isEmpty()) {
    data = GetMessageFromPool();
    // A title that could not be packed must not turn into a removal. Data is reset to null, and
    // the check below lets null through only when the title itself is empty.
    if (data && data->AppendString("title", String(title.toUtf8().constData())) != 0) data = MessageRef();
  }
  if (title.isEmpty() || data) {
    (void)automationChain_.SetNodeData(String("default/title"), data, 0, nullptr, nullptr);
  }
  (void)automationChain_.EndBatch();
}

// ---- Opening and merging ----

OrvFileDialog* OrvStandardWindow::GetProjectFileDialog(int32_t entry) const {
  // Also returns null for an entry whose dialog has not been created yet, or has since been
  // destroyed.
  if (entry < kFirstProjectDialog || entry > 7) return nullptr;
  return projectDialogs_[entry - kFirstProjectDialog];
}

void OrvStandardWindow::OpenProjectRequester() { ShowProjectFileDialog(3); }
void OrvStandardWindow::OpenDefaultProjectRequester() { ShowProjectFileDialog(4); }
void OrvStandardWindow::MergeProjectRequester() { ShowProjectFileDialog(7); }
void OrvStandardWindow::SaveProjectAsRequester() { ShowProjectFileDialog(5); }
void OrvStandardWindow::GenerateProjectReportAsRequester() { ShowProjectFileDialog(6); }

void OrvStandardWindow::ShowProjectFileDialog(int32_t entry) {
  if (entry < kFirstProjectDialog || entry > 7) return;
  // Only opening, opening the default and merging change the project in the server. Saving and
  // reporting go ahead without a question.
  if (entry == 3 || entry == 4 || entry == 7) {
    if (ConfirmDiscardUnsavedChanges(entry == 7 ? tr("Merge Project") : tr("Open Project"), true, nullptr) != 0) {
      return;
    }
  }
  if (entry == 4 && !DefaultProjectFileExists()) return;  // said so
  // Each entry keeps one dialog and shows it again later with its options as they were left. The
  // QPointer turns null if the dialog is destroyed, and the next call then builds a new one.
  QPointer<OrvFileDialog>& slot = projectDialogs_[entry - kFirstProjectDialog];
  if (slot) {
    // Files may have come or gone since the last showing. Entry 4 is left out because
    // SelectDefaultProjectFile() sets its folder and file afresh below.
    if (entry != 4) slot->RereadDir();
  } else {
    OrvFileDialog* dialog = nullptr;
    switch (entry) {
      case 3:
        dialog = new OpenProjectFileDialog(tr("load"), QStringList(ProjectFileFilter()), this);
        dialog->setWindowTitle(tr("Open Project"));
        connect(dialog, &OrvFileDialog::FilesSelected, this, &OrvStandardWindow::OpenProject);
        break;
      case 4:
        dialog = new OpenProjectFileDialog(tr("load"), QStringList(ProjectFileFilter()), this);
        dialog->setWindowTitle(tr("Open Default Project"));
        dialog->setDirectory(FromLocal(GetSettingsFolder(nullptr, false)));
        dialog->SelectFile(kDefaultProjectName);
        connect(dialog, &OrvFileDialog::FilesSelected, this, &OrvStandardWindow::OpenDefaultProject);
        break;
      case 5:
        dialog = new FilterProjectFileDialog(tr("save"), false, "projects", QStringList(ProjectFileFilter()), 0, this);
        dialog->defaultSuffix = kProjectSuffix;
        dialog->setWindowTitle(tr("Save Project"));
        connect(dialog, &OrvFileDialog::FilesSelected, this, &OrvStandardWindow::SaveProjectAs);
        break;
      case 6:
        dialog = new OrvFileDialog(String("text"), tr("Text File") + " (*.txt)", 0, this);
        dialog->defaultSuffix = ".txt";
        dialog->setWindowTitle(tr("Generate Project Report"));
        connect(dialog, &OrvFileDialog::FilesSelected, this, &OrvStandardWindow::GenerateProjectReportAs);
        break;
      // The range check at the top leaves only entry 7 for this case.
      default:
        dialog = new OpenProjectFileDialog(tr("merge"), QStringList(ProjectFileFilter()), this);
        dialog->setWindowTitle(tr("Merge Project"));
        connect(dialog, &OrvFileDialog::FilesSelected, this, &OrvStandardWindow::MergeProject);
        break;
    }
    slot = dialog;
  }
  (void)ShowAndRaiseWindow(slot);
  if (entry == 4) SelectDefaultProjectFile(slot);
  // Merging shares its dialog class with opening, so the options that apply only to opening are
  // hidden.
  if (entry == 7) {
    if (auto* merge = qobject_cast<OpenProjectFileDialog*>(slot.data())) merge->HideOpenOptions();
  }
}

bool OrvStandardWindow::DefaultProjectFileExists() {
  const String folder = GetSettingsFolder(nullptr, false);
  // If there is no settings folder, a path below the home folder stands in, so that the message
  // can still name a full path.
  const QString path = (folder.Length() > 0 ? FromLocal(folder) : QDir::homePath() + QStringLiteral("/Sonavo_Settings")) +
                       "/" + kDefaultProjectName;
  if (QFileInfo(path).isFile()) return true;
  ShowMessageBoxNonModal(tr("Open Default Project"),
                         tr("There is no default project to open: %1 does not exist.\n\n"
                            "\"Save Project As Default\" makes it from the current project.")
                             .arg(path),
                         QMessageBox::Warning, this);
  return false;
}

void OrvStandardWindow::SelectDefaultProjectFile(OrvFileDialog* dialog) {
  // The Open button follows the dialog's view of its folder, which is read in the
  // background: name the file again once the folder has been read, or it stays disabled.
  auto* model = dialog->findChild<QFileSystemModel*>();
  if (model == nullptr) return;
  // A lambda connection cannot be made unique by Qt, so a property on the dialog remembers that it
  // exists. Without it, each showing would add one more handler.
  if (!dialog->property("defaultProjectReselect").toBool()) {
    dialog->setProperty("defaultProjectReselect", true);  // one connection per dialog
    connect(model, &QFileSystemModel::directoryLoaded, dialog, [dialog](const QString& loaded) {
      // The model also reports other folders as they are read; only the one being shown may
      // reselect the file.
      if (QDir(loaded) == dialog->directory()) dialog->SelectFile(kDefaultProjectName);
    });
  }
  // Back in the settings folder each time: the name filled in is that folder's file.
  dialog->setDirectory(FromLocal(GetSettingsFolder(nullptr, false)));
  dialog->SelectFile(kDefaultProjectName);
}

void OrvStandardWindow::VerifyReelixSubcues(FilterProjectFileDialog* dialog) {
  // Both the dialog and its check box may be missing, as when a file is opened without a dialog.
  // The stored setting then stays as it was.
  if (dialog == nullptr || dialog->VerifyCheckBox() == nullptr) return;
  // A disabled box counts as off even when it is checked. The result is stored either way, but the
  // command goes out only when it is on.
  const bool verify = dialog->VerifyCheckBox()->isEnabled() && dialog->VerifyCheckBox()->isChecked();
  Message setting;
  if (setting.AppendBool("vws", verify) != 0 || SaveMessageToRegistry("verify_reelix_subcues", setting) != 0) {
    (void)WriteLogLine(kLogWarning, "Couldn't store the Verify Reelix Subcues setting.\n");
  }
  if (verify) SendProjectCommand(MakeTypeCode("Cuel"));
}

void OrvStandardWindow::OpenProject(const QStringList& files) {
  if (!files.isEmpty()) (void)OpenProjectFile(ToLocal(files.first()), 3);
}

// Entry 4 makes OpenProjectFile() read the options of the default project's dialog rather than
// those of entry 3.
void OrvStandardWindow::OpenDefaultProject(const QStringList& files) {
  if (!files.isEmpty()) (void)OpenProjectFile(ToLocal(files.first()), 4);
}

int32_t OrvStandardWindow::OpenProjectFile(const String& path, unsigned dialogEntry) {
  if (!automationConnected_) return -1;
  // Read and checked before any marker or batch begins, so a bad file sends nothing to the server.
  MessageRef project = LoadProjectData(path);
  if (!project) {
    LogAndShowMessageBox(this, tr("Project read error"), tr("Couldn't read project file %1").arg(FromLocal(path)),
                         kLogError);
    return -1;
  }
  // Any entry above 7 means no dialog. OpenPendingProjectFile() passes 8 for this, and the
  // defaults below then load the project with its configuration but without layout or ports.
  auto* dialog = qobject_cast<OpenProjectFileDialog*>(dialogEntry <= 7 ? GetProjectFileDialog(int32_t(dialogEntry))
                                                                        : nullptr);
  // The filter works on the loaded copy in memory before it is sent; the file on disk is not
  // changed.
  if (dialog != nullptr) dialog->ApplyProjectFilter(*project);
  const bool loadProject = dialog == nullptr || dialog->LoadProjectCheckBox()->isChecked();
  const bool sendConfiguration = dialog == nullptr || dialog->SendConfigurationCheckBox()->isChecked();
  const bool loadLayout = dialog != nullptr && dialog->LoadLayoutCheckBox()->isChecked();
  const bool loadPorts = dialog != nullptr && dialog->LoadPortsCheckBox()->isChecked();

  const int32_t operation = BeginProgressOperation(tr("Open Project from ") + FromLocal(path), kAutomationConnection,
                                                   kProgressSent, int32_t(ProgressMode::kDspChecksums));
  // Leaves before BeginBatch(), so no batch is left open.
  if (operation < 0) return -1;
  automationChain_.BeginBatch("Open Project");
  // The two boxes give three outcomes: the project, with or without its configuration; the
  // configuration alone, set as a node; or neither, where nothing of the project is sent. The
  // batch and the progress markers enclose all three.
  if (loadProject) {
    if (!sendConfiguration) (void)SetConfigSendingEnabled(false);
    (void)automationChain_.SendMessageToServer(project, nullptr);
    if (!sendConfiguration) (void)SetConfigSendingEnabled(true);
    (void)WriteLogLine(kLogInfo, "Opened project file: %s\n", path.Cstr());
  } else if (sendConfiguration) {
    MessageRef kids, config, data;
    // The configuration lies three levels down, at kids, config, data. If a level is missing this
    // is only logged, and the method still returns 0.
    if (project->ReadMessage("kids", kids) == 0 && kids->ReadMessage("config", config) == 0 &&
        config->ReadMessage("data", data) == 0 && data) {
      (void)WriteLogLine(kLogInfo, "Sent config from project file: %s\n", path.Cstr());
      (void)automationChain_.SetNodeData(String("default/config"), data, 0, nullptr, nullptr);
    } else {
      (void)WriteLogLine(kLogError, "Couldn't find any config in project file: %s\n", path.Cstr());
    }
  }
  (void)SetProjectSavePath(path);
  (void)automationChain_.EndBatch();
  (void)EndProgressOperation(operation);  // a lost end marker leaves the row until the connection drops
  VerifyReelixSubcues(dialog);
  // The layout comes from the same file, which is read again by path, after the project has been
  // queued.
  if (loadLayout) ExclusiveOpenLayout(QStringList(FromLocal(path)), loadPorts);
  return 0;
}

void OrvStandardWindow::OpenPendingProjectFile() {
  if (pendingProjectFile_.Length() == 0) return;
  // Copied and cleared before opening, so the file is tried once: neither a failure nor a second
  // call during the open will repeat it.
  const String path = pendingProjectFile_;
  pendingProjectFile_ = String();
  (void)OpenProjectFile(path, 8);
}

void OrvStandardWindow::MergeProject(const QStringList& files) {
  if (!automationConnected_ || files.isEmpty()) return;
  const String path = ToLocal(files.first());
  MessageRef project = LoadProjectData(path);
  if (!project) {
    LogAndShowMessageBox(this, tr("Project merge read error"),
                         tr("Couldn't read project file %1 for merge").arg(FromLocal(path)), kLogError);
    return;
  }
  const int32_t operation = BeginProgressOperation(tr("Merge Project from ") + FromLocal(path), kAutomationConnection,
                                                   kProgressSent, int32_t(ProgressMode::kPlain));
  if (operation < 0) return;
  automationChain_.BeginBatch("Merge Project");
  auto* dialog = qobject_cast<FilterProjectFileDialog*>(GetProjectFileDialog(7));
  // Entry 7 is the merge dialog, whose filter removes unwanted parts before the project is sent.
  // Unlike opening, a merge leaves the save path alone, so Save still goes to the current
  // project's file.
  if (dialog != nullptr) dialog->ApplyProjectFilter(*project);
  (void)SetConfigSendingEnabled(false);
  // Saved files carry the load code. Sent unchanged, the project would be opened in place of the
  // current one instead of merged into it.
  project->what = kMergeProjectCode;
  (void)automationChain_.SendMessageToServer(project, nullptr);
  (void)SetConfigSendingEnabled(true);
  (void)WriteLogLine(kLogInfo, "Merged project file: %s\n", path.Cstr());
  (void)automationChain_.EndBatch();
  (void)EndProgressOperation(operation);
  VerifyReelixSubcues(dialog);
}

// ---- Saving ----

void OrvStandardWindow::SaveProject() {
  if (!automationConnected_) return;
  // With no path yet, the file dialog takes over and SaveProjectAs() continues from its selection.
  if (projectSavePath_.Length() == 0) {
    SaveProjectAsRequester();
  } else {
    (void)RequestProjectSave(projectSavePath_, true, false);
  }
}

void OrvStandardWindow::SaveProjectAs(const QStringList& files) {
  if (files.isEmpty() || !automationConnected_) return;
  const String path = ToLocal(EnsureFileSuffix(files.first(), kProjectSuffix));
  // The path is stored first, and the save is requested only if that was sent. This is the one
  // save that allows the filter, because its dialog is where the filter is chosen.
  if (SetProjectSavePath(path) == 0) (void)RequestProjectSave(path, true, true);
}

void OrvStandardWindow::SaveProjectAsDefault() {
  // Neither the default title nor the save path is changed, so a later Save still goes to the
  // project's own file. BackupProject() follows the same rule.
  const String folder = GetSettingsFolder(nullptr, true);
  if (folder.Length() == 0) return;
  (void)RequestProjectSave(folder + "/" + kDefaultProjectName, false, false);
  ScheduleUpdateWindowStatus();
}

int32_t OrvStandardWindow::BackupProject() {
  const String folder = GetSettingsFolder("Quil_Backups", true);
  if (folder.Length() == 0) {
    LogAndShowMessageBox(this, tr("Project Backup Error"), tr("Couldn't create %1 folder").arg("Quil_Backups"),
                         kLogError);
    return -1;
  }
  const String path = folder + "/" + ToLocal(MakeBackupFileName(QDateTime::currentDateTime()));
  // 0 means that the request went out, not that the backup exists. The file is written when the
  // reply reaches WriteRequestedProjectFile().
  const int32_t result = RequestProjectSave(path, false, false);
  ScheduleUpdateWindowStatus();
  return result;
}

int32_t OrvStandardWindow::RequestProjectSave(const String& path, bool setDefaultTitle, bool allowFilter) {
  // The daemon's echo of the end marker queued behind the request ends the row once the data is in.
  const int32_t operation = BeginProgressOperation(tr("Save Project to ") + FromLocal(path), kAutomationConnection,
                                                   kProgressReceived, int32_t(ProgressMode::kPlain));
  if (operation < 0) return -1;
  // Edits still open in the window are committed before the request, so the server's copy includes
  // them.
  CommitPendingEdits();
  automationChain_.BeginBatch();
  // A title that cannot be set does not stop the save.
  if (setDefaultTitle) {
    MessageRef title = GetMessageFromPool();
    const QString name = MakeDefaultTitleFromPath(FromLocal(path));
    if (title && title->AppendString("title", String(name.toUtf8().constData())) == 0) {
      (void)automationChain_.SetNodeData(String("default/deftitle"), title, 0, nullptr, nullptr);
    }
  }
  int32_t result = -1;
  MessageRef request = GetMessageFromPool(kSaveRequestCode);
  if (request && request->AppendString("saveto", path) == 0 &&
      (!allowFilter || request->AppendBool("allowfilter", true) == 0) &&
      automationChain_.SendMessageToServer(request, nullptr) == 0) {
    // Counted only after the request was sent. The reply is accepted only while this count holds
    // its path.
    uint32_t* count = requestedSaves_.GetOrPut(path, 0);
    if (count != nullptr) {
      (*count)++;
      awaitingSavePath_ = path;
      ScheduleUpdateWindowStatus();
      result = 0;
      // The serial tells apart several saves to one path. unansweredSaves_ maps it to the path,
      // and saveOperations_ maps the progress id to it. When the end marker's echo finishes the
      // operation, FinishProgressOperation() looks up the serial and, after a delay,
      // SaveNotAnswered() reports the save if it is still listed.
      const uint32_t serial = nextSaveSerial_++;
      if (unansweredSaves_.PutValue(serial, path) == 0 && saveOperations_.PutValue(operation, serial) != 0) {
        (void)unansweredSaves_.RemoveEntry(serial);  // out of memory: this save is not watched
      }
    }
  }
  if (automationChain_.EndBatch() != 0) result = -1;
  (void)EndProgressOperation(operation);
  return result;
}

// ---- Replies ----

bool OrvStandardWindow::HandleProjectReply(const MessageRef& message) {
  // True means the message was a project reply and has been dealt with, even if its data was then
  // ignored or could not be written.
  switch (message->what) {
    case kSaveReplyCode:
      WriteRequestedProjectFile(message);
      return true;
    case kReportReplyCode:
      WriteRequestedReport(*message);
      return true;
    case kMergeRefusedCode:
      ShowMessageBoxNonModal(
          tr("Merge Project Failed"),
          tr("The Merge Project operation could not be completed\nbecause the selected Project was created with an "
             "older\nversion of Sonavo.\n\nPlease update the project file's format to the current version\nby "
             "opening the project file and then saving it.  After you have\ndone that, you will be able to merge "
             "the project file in."),
          QMessageBox::Critical, this);
      return true;
    default:
      return false;
  }
}

void OrvStandardWindow::WriteRequestedProjectFile(const MessageRef& reply) {
  String path;
  if (reply->ReadString("saveto", path) != 0) return;
  // The cue server relays every client's save data; only our own requests name files to write.
  if (!TakeRequest(requestedSaves_, path)) {
    (void)WriteLogLine(kLogWarning, "Ignoring project data for a save this window did not ask for: %s\n", path.Cstr());
    return;
  }
  // The oldest unanswered save of this path is answered.
  uint32_t answered = ~0u;
  Hashtable<uint32_t, String>::Iterator walk(unansweredSaves_);
  const uint32_t* serial = nullptr;
  String* savedPath = nullptr;
  while (walk.GetNextKeyAndValue(serial, savedPath) == 0) {
    // Finds the smallest serial for the path, since serials are handed out in rising order. With
    // serials 5 and 6 waiting on one file, the first reply settles 5 and the second 6. ~0u stands
    // for none found.
    if (*savedPath == path && *serial < answered) answered = *serial;
  }
  if (answered != ~0u) (void)unansweredSaves_.RemoveEntry(answered);
  // The reply becomes the stored project, so it gets the code under which it will later be sent to
  // a server.
  reply->what = kLoadProjectCode;
  bool allowFilter = false;
  // The field belongs to the request, not to the project, so it is removed before the file is
  // written. The filter applied is that of the save dialog as it is set now, when the reply
  // arrives.
  if (reply->ReadBool("allowfilter", allowFilter) == 0) {
    (void)reply->DeleteField("allowfilter");
    auto* dialog = qobject_cast<FilterProjectFileDialog*>(GetProjectFileDialog(5));
    if (allowFilter && dialog != nullptr) dialog->ApplyProjectFilter(*reply);
  }
  Message file(kProjectFileCode);
  MessageRef layout = GetMessageFromPool();
  bool written = false;
  bool skipped = false;
  if (layout && BuildLayoutMessage(*layout) == 0 && file.AppendMessage("layout", layout) == 0 &&
      file.AppendMessage("project", reply) == 0) {
    // A nonzero result means the file is deliberately not written: `skipped` suppresses the write
    // error below, though a running backup still counts as failed.
    if (PrepareProjectForSave(reply) != 0) {
      skipped = true;
    } else {
      written = SaveMessageToFile(path.Cstr(), file, 9) == 0;
    }
  }
  if (written) {
    (void)WriteLogLine(kLogInfo, "Project file saved to: %s\n", path.Cstr());
  } else if (!skipped) {
    LogAndShowMessageBox(this, tr("Project write error"), tr("Error saving project file to: %1").arg(FromLocal(path)),
                         kLogError);
  }
  // A different path here means that another save was requested later, and the window goes on
  // showing that one.
  if (awaitingSavePath_ == path) awaitingSavePath_ = String();
  if (autoBackupInProgress_) {
    autoBackupInProgress_ = false;
    // Only a file that was really written clears the modified mark and emits the signal on which
    // closing or quitting waits.
    if (written) {
      projectModified_ = false;
      Q_EMIT AutoBackupComplete();
    } else {
      // The backup failed: the window stays, with its unsaved changes, and the error shows.
      disconnect(this, &OrvStandardWindow::AutoBackupComplete, this, &OrvStandardWindow::CloseAndDelete);
      // Either slot may be connected. If one remained, the next successful backup would close the
      // window or quit long after the user had moved on.
      disconnect(this, &OrvStandardWindow::AutoBackupComplete, this, &OrvStandardWindow::QuitAll);
    }
  }
  ScheduleUpdateWindowStatus();
}

// Runs some time after the server has echoed a save's end marker. The project data should have
// come before that echo, so a serial still listed means no file was written.
void OrvStandardWindow::SaveNotAnswered(uint32_t serial) {
  String path;
  if (unansweredSaves_.RemoveEntry(serial, &path) != 0) return;  // answered, or the connection went
  (void)TakeRequest(requestedSaves_, path);
  // Another request for the same path may still be open, and then the window goes on waiting for
  // it.
  if (awaitingSavePath_ == path && !requestedSaves_.ContainsKey(path)) awaitingSavePath_ = String();
  LogAndShowMessageBox(this, tr("Project write error"),
                       tr("Error saving project file to: %1\n\n%2 did not send the project.")
                           .arg(FromLocal(path), DescribeConnection(kAutomationConnection)),
                       kLogError);
  if (autoBackupInProgress_) {
    // As for a backup that could not be written: the window stays, with its changes.
    autoBackupInProgress_ = false;
    disconnect(this, &OrvStandardWindow::AutoBackupComplete, this, &OrvStandardWindow::CloseAndDelete);
    disconnect(this, &OrvStandardWindow::AutoBackupComplete, this, &OrvStandardWindow::QuitAll);
  }
  ScheduleUpdateWindowStatus();
}

void OrvStandardWindow::GenerateProjectReportAs(const QStringList& files) {
  if (files.isEmpty()) return;
  const String path = ToLocal(EnsureFileSuffix(files.first(), ".txt"));
  MessageRef request = GetMessageFromPool(MakeTypeCode("Cuec"));
  if (!request || request->AppendString("report_path", path) != 0) return;
  // Counted only once sent, as for saves, so a request that never left does not make a later reply
  // acceptable.
  if (automationChain_.SendMessageToServer(request, nullptr) != 0) return;
  uint32_t* count = requestedReports_.GetOrPut(path, 0);
  if (count != nullptr) (*count)++;
}

void OrvStandardWindow::WriteRequestedReport(const Message& reply) {
  String path;
  String text;
  // A reply without a path or without text is dropped before the count is touched, so the request
  // stays open.
  if (reply.ReadString("report_path", path) != 0 || reply.ReadString("reporttext", text) != 0) return;
  // The request is used up before the file is written. If writing fails, the user has to ask for
  // the report again.
  if (!TakeRequest(requestedReports_, path)) {
    (void)WriteLogLine(kLogWarning, "Ignoring a project report this window did not ask for: %s\n", path.Cstr());
    return;
  }
  // A report of 10 bytes is written as 11, and a shorter count is treated as a failure. Without
  // commit() the destructor discards the temporary file, so an earlier report remains.
  QSaveFile file(FromLocal(path));
  // The text and one zero byte, the file replaced only once fully written.
  if (!file.open(QIODevice::WriteOnly) || file.write(text.Cstr(), text.Length() + 1) != qint64(text.Length()) + 1 ||
      !file.commit()) {
    LogAndShowMessageBox(this, tr("Report write error"), tr("Error saving report file to: %1").arg(FromLocal(path)),
                         kLogError);
  }
}

}  // namespace msgkit
