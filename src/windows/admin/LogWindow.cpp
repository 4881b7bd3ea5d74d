// LogWindow.cpp — the log window: layout, comments, clearing, the saved log text and the running log file.
#include "windows/admin/LogWindow.h"

#include "db/OrvLogEntry.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/MiscUtilityFunctions.h"
#include "platform/UniqueDescriptor.h"
#include "qtsupport/OrvFileDialog.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "util/SettingsStore.h"
#include "widgets/OrvLineEdit.h"
#include "windows/admin/LogEntryTableWidget.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSaveFile>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>
#include <fcntl.h>

namespace msgkit {
namespace {

// Shows the log table above a comment line and writes the log to two kinds of text file: a
// complete copy on request, and a running file that grows as entries leave the table. The table's
// signals drive the running file: each entry received becomes a line, the end of a batch flushes
// it, and a change of availability writes a session marker. Rows still in the table are written
// when the user stops logging. Keys pressed elsewhere in the window are steered to the comment
// field, whose text goes to the process log and not straight into the table.
constexpr const char* kLogLevelKey = "lw_sev";
constexpr const char* kLogTableKey = "lw_table";
constexpr int32_t kLogEllipsisSymbol = 11;
constexpr int32_t kLowestCommentLevel = 1;
constexpr int32_t kHighestCommentLevel = 6;

// Typed in front of a comment, each picks its level.
const struct {
  // Exactly two characters, because UserEnteredLogComment cuts that many off whichever prefix
  // matched.
  const char* prefix;
  int32_t level;
} kCommentPrefixes[] = {{"/c", 1}, {"/e", 2}, {"/w", 3}, {"/i", 4}, {"/d", 5}, {"/t", 6}};

// Keys that keep their meaning wherever the focus is.
bool IsNavigationKey(int key) {
  switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: return true;
    default: return false;
  }
}

// Strips only these four characters from both ends. For a text of nothing but blanks both ends
// meet, and the result is empty.
QString TrimBlanks(const QString& text) {
  int first = 0;
  int last = int(text.size());
  const auto blank = [](QChar c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (first < last && blank(text.at(first))) ++first;
  while (last > first && blank(text.at(last - 1))) --last;
  return text.mid(first, last - first);
}

}  // namespace

LogWindow::LogWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent)
    : OrvStandardWindow(args, permissionMask, parent), wallClock_([] { return CurrentWallTimeMicros(kTimeZoneUtc); }) {
  const QString ellipsis = GetSymbolText(kLogEllipsisSymbol, fontMetrics());
  QVBoxLayout* content = NewVBoxLayout(GetClientArea(), 2, 2);
  table_ = new LogEntryTableWidget(&GetAutomationGateway(), &GetHostAutomationGateway(), false, GetClientArea());
  table_->InitializeTable();
  connect(table_, &OrvTableWidget::TableLayoutChanged, this, &OrvStandardWindow::RequestDelayedWindowStateUpload);
  content->addWidget(table_);

  QWidget* row = new QWidget(GetClientArea());
  QHBoxLayout* rowLayout = NewHBoxLayout(row, 0, 0);
  commentField_ = new OrvLineEdit(row);
  QLabel* label = new QLabel(tr("Enter Log &Comment:"), row);
  label->setBuddy(commentField_);
  levelBox_ = new QComboBox(row);
  // Added in ascending order from 1, so a level is always its list position plus one.
  // GetCommentLevel and SetCommentLevel calculate with that and do not read the stored item data.
  for (int32_t level = kLowestCommentLevel; level <= kHighestCommentLevel; ++level) {
    levelBox_->addItem(GetSeverityName(level), level);
  }
  levelBox_->setCurrentIndex(kLogInfo - 1);
  rowLayout->addWidget(label);
  rowLayout->addWidget(commentField_, 10);
  rowLayout->addWidget(levelBox_);
  content->addWidget(row);
  connect(commentField_, &QLineEdit::returnPressed, this, &LogWindow::UserEnteredLogComment);
  // activated comes only from a choice by the user, so setting the level in code neither returns
  // here nor requests a state upload.
  connect(levelBox_, &QComboBox::activated, this, &LogWindow::UserChangedCommentLevel);

  logMenu_ = new QMenu(this);
  clearAction_ = logMenu_->addAction(tr("C&lear Log"), this, &LogWindow::ClearLog);
  logMenu_->addSeparator();
  logMenu_->addAction(tr("Save Log As") + ellipsis, this, &LogWindow::SaveLogAsRequester);
  // Kept in a member because SaveLogTo changes its text to name the file once a save has worked.
  saveAction_ = logMenu_->addAction(tr("Save Log") + ellipsis, this, &LogWindow::SaveLog);
  logMenu_->addSeparator();
  logToFileAction_ = logMenu_->addAction(tr("Log to &File"));
  logToFileAction_->setCheckable(true);
  // triggered and not toggled: SetLoggingToFile sets the tick itself, and with toggled that would
  // call it again.
  connect(logToFileAction_, &QAction::triggered, this, &LogWindow::SetLoggingToFile);
  InsertMenu(tr("&Log"), logMenu_);

  connect(table_, &LogEntryTableWidget::LogEntryReceived, this, &LogWindow::LogEntryReceived);
  connect(table_, &LogEntryTableWidget::LogEntriesReceivedBatchEnding, this,
          &LogWindow::LogEntriesReceivedBatchEnding);
  connect(table_, &LogEntryTableWidget::LoggingAvailabilityChanged, this, &LogWindow::LoggingAvailabilityChanged);
}

LogWindow::~LogWindow() {
  // The table announces its rows as it goes; the file takes them before the end marker.
  if (logFile_.isOpen()) SetLoggingToFile(false);
  // The standard window detaches the table's gateway later, when this part is gone.
  table_->disconnect(this);
}

uint32_t LogWindow::GetWindowType() const { return MakeTypeCode("ovw1"); }

void LogWindow::GetDefaultSize(QSize& out) const { out = QSize(table_->GetPreferredWidth(), 300); }

bool LogWindow::MayComment() const { return IsActionPermitted(kAddCommentsToLogPrivilege, nullptr); }

// --- Comments ---

void LogWindow::SetCommentLevel(int32_t level) {
  // Level 0 means "no change", whereas any other value outside 1 to 6 becomes the info level.
  if (level == 0) return;
  if (level < kLowestCommentLevel || level > kHighestCommentLevel) level = kLogInfo;
  levelBox_->setCurrentIndex(level - 1);
  // Info is the normal state and is shown without a colour, so the colours of an earlier level
  // have to be removed.
  if (level == kLogInfo) {
    ClearWidgetColors(levelBox_);
  } else {
    const QColor colour = GetLogSeverityColor(level, IsDarkColorSchemeEnabled() != 0);
    SetWidgetBackgroundColor(levelBox_, colour, true);
    // A combo box is drawn as a button: without its button colour only the frame would change.
    QPalette palette = levelBox_->palette();
    palette.setColor(QPalette::Button, colour);
    levelBox_->setPalette(palette);
  }
}

int32_t LogWindow::GetCommentLevel() const { return levelBox_->currentIndex() + 1; }

void LogWindow::UserChangedCommentLevel() {
  // The box already shows the new level; setting it again is what brings its colour in line.
  SetCommentLevel(GetCommentLevel());
  RequestDelayedWindowStateUpload();
}

void LogWindow::UserEnteredLogComment() {
  // No privilege check here: without one the field is disabled and typing is not
  // redirected, and while unconnected a comment still goes to the process log.
  int32_t level = GetCommentLevel();
  // Blanks in front go first, so a prefix typed after a space still counts.
  QString text = commentField_->text().trimmed();
  for (const auto& prefix : kCommentPrefixes) {
    if (text.startsWith(QLatin1String(prefix.prefix), Qt::CaseInsensitive)) {
      // "/W disk low" is sent at level 3 as "disk low". No blank is needed after the prefix, and
      // the box keeps its own level for the next comment.
      level = prefix.level;
      text = TrimBlanks(text.mid(2));
      break;
    }
  }
  const QString line = tr("Comment: ") + text;
  (void)WriteLogLine(level, "%s\n", line.toUtf8().constData());
  commentField_->clear();
}

// --- Keys, rights, status ---

bool LogWindow::HandleApplicationEvent(QObject* watched, QEvent* event) {
  if (HandleScrollPagingKey(table_, event)) return true;
  // Events of other windows arrive here too, so without this test typing in another window could
  // end up in the comment field. The same holds for keys meant for an open menu.
  if (!isActiveWindow() || AreWindowMenusActive()) return OrvStandardWindow::HandleApplicationEvent(watched, event);
  const QEvent::Type type = event->type();
  // Any click or key in the active window, or its activation, counts as having seen the log.
  if (type == QEvent::MouseButtonPress || type == QEvent::KeyPress || type == QEvent::WindowActivate) {
    ClearLogNotifier();
  }
  QWidget* focus = QApplication::focusWidget();
  // A line edit with the focus keeps its keys. That includes the comment field, whose Return
  // arrives through returnPressed; handling it here too would send the comment twice.
  if (type == QEvent::KeyPress && qobject_cast<QLineEdit*>(focus) == nullptr && MayComment()) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (IsNavigationKey(key->key())) return OrvStandardWindow::HandleApplicationEvent(watched, event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      UserEnteredLogComment();
      return true;
    }
    // Keys without text, such as Shift alone, go on to the base and do not move the focus.
    if (!key->text().isEmpty()) {
      const bool inTable = focus != nullptr && (focus == table_ || table_->isAncestorOf(focus));
      const QModelIndex current = table_->currentIndex();
      // In a cell that can be edited, typing belongs to the table, so an entry can be annotated in
      // place.
      if (inTable && current.isValid() && table_->CanEditCell(current.row(), current.column())) {
        return OrvStandardWindow::HandleApplicationEvent(watched, event);  // the table starts editing
      }
      commentField_->setFocus();
      const QString typed = key->text().trimmed();
      // Backspace and Delete only move the focus: there is nothing of the comment to delete yet.
      if (key->key() != Qt::Key_Backspace && key->key() != Qt::Key_Delete && !typed.isEmpty() && typed.at(0).isPrint()) {
        // The key event is consumed below, so the field would not get this first character unless
        // it is inserted here. A space is trimmed away and only moves the focus.
        commentField_->insert(typed);
      }
      return true;
    }
  }
  return OrvStandardWindow::HandleApplicationEvent(watched, event);
}

void LogWindow::AccessPoliciesChanged() {
  OrvStandardWindow::AccessPoliciesChanged();
  // Evaluated again on each change of rights, so the menu entry and the field follow a right that
  // is granted or withdrawn while the window is open.
  clearAction_->setEnabled(IsActionPermitted(kClearLogPrivilege, nullptr));
  commentField_->setEnabled(MayComment());
}

QString LogWindow::GetStatusText() const {
  QString text = OrvStandardWindow::GetStatusText();
  // The file name is set only while a running file is open, so it doubles as the sign that there
  // is something to add.
  if (logFileName_.isEmpty()) return text;
  if (!text.isEmpty()) text += QLatin1Char(' ');
  return text + tr("[Logging to file: %1]").arg(logFileName_);
}

// --- Clearing and saving ---

void LogWindow::ClearLog() {
  // Tested here as well as in the menu state, so a call that does not come through the menu is
  // also held to the privilege.
  if (!IsActionPermitted(kClearLogPrivilege, nullptr)) return;
  CompleteAutomationUpdateGateway& gateway = GetAutomationGateway();
  gateway.BeginBatch(tr("Clear Log").toUtf8().constData());
  // No data for the log node asks the server to remove it; the table hears the removal.
  (void)gateway.SetNodeData(String("log"), MessageRef(), 0, nullptr, nullptr);
  (void)gateway.EndBatch();
}

QString LogWindow::FormatLogEntryLine(const OrvLogEntry& entry) {
  const QByteArray severity = GetSeverityName(entry.GetSeverity()).toUtf8();
  const QByteArray unknown = tr("Unknown").toUtf8();
  // As the Time column shows it.
  return QString::fromUtf8(msgkit::FormatLogEntryLine(entry, severity.constData(), unknown.constData(), true).Cstr());
}

QString LogWindow::CurrentTimeText() const {
  return QString::fromUtf8(FormatTimeString(wallClock_(), kTimeTypeUtc).Cstr());
}

QString LogWindow::MakeDefaultLogFileName() const {
  return QString::fromUtf8(MakeLogFileName(GetServerString(false), wallClock_()).Cstr());
}

bool LogWindow::WriteTextLine(const QString& text, QIODevice& device) {
  const QByteArray bytes = (text + QLatin1Char('\n')).toUtf8();
  // A short count or -1 both differ from the size, so a partly written line counts as a failure.
  return device.write(bytes) == bytes.size();
}

bool LogWindow::WriteAllLogEntries(QIODevice& device) {
  // Log order, whatever the table is sorted by.
  for (const int32_t id : table_->GetIndexOrder()) {
    const auto* entry = dynamic_cast<const OrvLogEntry*>(table_->FindRowItem(id));
    // An id without a loaded entry is passed over and does not make the save fail; only a write
    // error stops the loop.
    if (entry != nullptr && !WriteTextLine(FormatLogEntryLine(*entry), device)) return false;
  }
  return true;
}

void LogWindow::SaveLogAsRequester() {
  // Made once and then reused, so it keeps its signal connection. On later uses the folder is read
  // again, as files may have come or gone since.
  if (saveDialog_ == nullptr) {
    saveDialog_ = new OrvFileDialog(String("logs"), tr("Text") + QStringLiteral(" (*.txt)"), 0, this);
    saveDialog_->setWindowTitle(tr("Save Log Text"));
    saveDialog_->setDefaultSuffix(QStringLiteral("txt"));
    connect(saveDialog_, &OrvFileDialog::FilesSelected, this, &LogWindow::SaveLogAs);
  } else {
    saveDialog_->RereadDir();
  }
  // Proposed anew each time because the name is made from the current time.
  saveDialog_->SelectFile(MakeDefaultLogFileName());
  (void)ShowAndRaiseWindow(saveDialog_);
}

void LogWindow::SaveLogAs(const QStringList& files) {
  if (files.isEmpty()) return;
  const QString path = EnsureFileSuffix(files.first(), QStringLiteral(".txt"));
  // A file that cannot be written leaves later saves going where the last one went.
  if (SaveLogTo(path)) savePath_ = path;
}

void LogWindow::SaveLog() {
  // Without an earlier successful save there is no target, so the first "Save Log" acts like "Save
  // Log As".
  if (savePath_.isEmpty()) {
    SaveLogAsRequester();
    return;
  }
  (void)SaveLogTo(savePath_);
}

bool LogWindow::SaveLogTo(const QString& path) {
  // UTF-8 whatever the locale, and whole or not at all: the old file stays until the new one is complete.
  QSaveFile file(path);
  // Each step runs only if the one before succeeded, so commit() is not reached after a failed
  // write and QSaveFile then drops its temporary file.
  const bool written = file.open(QIODevice::WriteOnly) && WriteAllLogEntries(file) && file.commit();
  if (!written) {
    LogAndShowMessageBox(this, tr("Log write error"),
                         tr("Error saving log file to: %1").arg(path) + QStringLiteral(" (") + file.errorString() +
                             QLatin1Char(')'),
                         2);
    return false;
  }
  (void)WriteLogLine(kLogInfo, "Saved log as %s\n", path.toUtf8().constData());
  // Only the part after the last slash is shown. Its ampersands are escaped because a menu would
  // take a single one as the mark of a shortcut letter.
  saveAction_->setText(tr("Save Log to %1").arg(EscapeAmpersands(path.section(QLatin1Char('/'), -1))));
  return true;
}

// --- The running log file ---

QString LogWindow::GetLogFilePath() const { return logFileName_.isEmpty() ? QString() : logFilePath_; }

void LogWindow::WriteLogSessionMarker(bool begin) {
  // Markers alternate: a BEGIN after a BEGIN, or an END without one, writes nothing. After a lost
  // connection has written END, stopping by hand therefore adds no second one.
  if (!logFile_.isOpen() || begin == sessionMarkerBegun_) return;
  sessionMarkerBegun_ = begin;
  const QString line = QStringLiteral("---------- ") +
                       (begin ? tr("BEGIN LOGGING SESSION") : tr("END LOGGING SESSION")) + QStringLiteral(" @ ") +
                       CurrentTimeText() + QStringLiteral("--------");
  (void)WriteTextLine(line, logFile_);  // a full disk shows in the entries that follow no more than here
  (void)logFile_.flush();
}

void LogWindow::CloseLogFile() {
  logFile_.close();
  logFileName_.clear();
  // Reset so that the next file gets a BEGIN of its own; left set, WriteLogSessionMarker would
  // skip it.
  sessionMarkerBegun_ = false;
}

void LogWindow::SetLoggingToFile(bool on) {
  if (on) {
    const QString name = MakeDefaultLogFileName();
    // One member holds the running file, so a file already open is closed before the next one is
    // opened.
    if (logFile_.isOpen()) CloseLogFile();
    const String folder = GetSettingsFolder(kLogFolderName, true);
    if (folder.Length() == 0) {
      LogAndShowMessageBox(this, tr("Log write error"), tr("Couldn't create %1 directory!").arg(kLogFolderName), 2);
    } else {
      const QString path = QString::fromUtf8(folder.Cstr()) + QLatin1Char('/') + name;
      // Appending, never through a link: another program's log (or a planted link) is never truncated.
      platform::UniqueDescriptor fd(
          open(path.toUtf8().constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600));
      // Saved at once, because the calls that follow may overwrite errno before the message is put
      // together.
      const int openError = errno;
      logFilePath_ = path;
      // An invalid descriptor is caught before QFile sees it. If QFile itself refuses, fd still
      // owns the descriptor and closes it, and the message uses EIO because open() had set no
      // error.
      if (!fd.IsValid() || !logFile_.open(fd.Get(), QIODevice::WriteOnly | QIODevice::Append,
                                          QFileDevice::AutoCloseHandle)) {
        LogAndShowMessageBox(this, tr("Log write error"),
                             tr("Couldn't open log file %1 (%2)")
                                 .arg(path, QString::fromUtf8(strerror(fd.IsValid() ? EIO : openError))),
                             2);
      } else {
        (void)fd.Release();  // the file closes it now
        // Set only after the file is open, since the status text and GetLogFilePath take a name as
        // proof of a running file. The marker comes next, ahead of any entry.
        logFileName_ = name;
        WriteLogSessionMarker(true);
        (void)WriteLogLine(kLogInfo, "%s\n", tr("Log file %1 Created.").arg(name).toUtf8().constData());
      }
    }
  } else if (logFile_.isOpen()) {
    // Rows still shown after logging ended (a lost connection) were handed over already.
    if (table_->IsLoggingAvailable()) (void)WriteAllLogEntries(logFile_);
    // Follows the remaining rows so that they lie inside the session, and comes before the close
    // because a marker needs an open file.
    WriteLogSessionMarker(false);
    CloseLogFile();
  }
  // Qt has already flipped the tick when the user chose the entry; this sets it to what really
  // happened, so a failed open leaves it unticked.
  logToFileAction_->setChecked(logFile_.isOpen());
  ScheduleUpdateWindowStatus();
}

void LogWindow::LogEntryReceived(const OrvLogEntry& entry) {
  // Not flushed per line, as a cleared log can hand over many entries at once;
  // LogEntriesReceivedBatchEnding flushes them together.
  if (logFile_.isOpen()) (void)WriteTextLine(FormatLogEntryLine(entry), logFile_);
}

void LogWindow::LogEntriesReceivedBatchEnding() {
  if (logFile_.isOpen()) (void)logFile_.flush();
}

// The table reports the end only after handing over its last entries, so END stands behind them.
// When the connection returns, BEGIN opens a new session in the same file.
void LogWindow::LoggingAvailabilityChanged(bool available) { WriteLogSessionMarker(available); }

// --- State ---

int32_t LogWindow::SaveState(Message& out) const {
  if (OrvStandardWindow::SaveState(out) != 0 || out.AppendInt32(kLogLevelKey, GetCommentLevel()) != 0) return -1;
  MessageRef tableState = ObtainNestedMessageFromPool(out);
  // A failure at any step fails the whole save, and the table is not asked to save without a
  // message to hold its state.
  if (!tableState || table_->SaveState(*tableState) != 0 || out.AppendMessage(kLogTableKey, tableState) != 0) {
    return -1;
  }
  return 0;
}

int32_t LogWindow::RestoreState(const Message& state, uint32_t& outWindowMode) {
  if (OrvStandardWindow::RestoreState(state, outWindowMode) != 0) return -1;
  int32_t level = kLogInfo;
  // A missing level becomes info, so the box does not keep whatever it showed before.
  if (state.ReadInt32(kLogLevelKey, level) != 0) level = kLogInfo;
  // SetCommentLevel would ignore a 0, so a stored 0 is turned into info first; other values out of
  // range it corrects itself.
  SetCommentLevel(level == 0 ? kLogInfo : level);
  MessageRef tableState;
  // The layout is optional: if it is absent or cannot be read, the window still counts as
  // restored.
  if (state.ReadMessage(kLogTableKey, tableState) == 0 && tableState) (void)table_->RestoreState(*tableState);
  return 0;
}

}  // namespace msgkit
