// LogWindow.h — window type 'ovw1': the cue server's log, comments written into it, the saved log and the running log file.
#pragma once

#include "windows/standard/OrvStandardWindow.h"

#include <QFile>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QIODevice;
class QMenu;

namespace msgkit {

class LogEntryTableWidget;
class OrvFileDialog;
class OrvLineEdit;
class OrvLogEntry;

/// The log table above a comment field and its level box. A comment is written to the
/// process log, which the window framework forwards to the cue server, so it comes back
/// as a row; "/c", "/e", "/w", "/i", "/d" or "/t" in front picks its level. "Log to File"
/// keeps a file under the settings folder's "Quil_Logs" that receives every entry once, as
/// it leaves the table, between session markers. Owned by the application; GUI thread only.
class LogWindow : public OrvStandardWindow {
  Q_OBJECT
 public:
  LogWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent = nullptr);
  ~LogWindow() override;

  [[nodiscard]] uint32_t GetWindowType() const override;
  /// The table's columns at their default widths, its scroll bar and 10; 300 high.
  void GetDefaultSize(QSize& out) const override;
  /// The standard keys, then "lw_sev" and "lw_table"; -1 on any failure.
  [[nodiscard]] int32_t SaveState(Message& out) const override;
  /// A missing "lw_sev" (or one outside 1 to 6) selects Info.
  [[nodiscard]] int32_t RestoreState(const Message& state, uint32_t& outWindowMode) override;
  bool HandleApplicationEvent(QObject* watched, QEvent* event) override;
  void AccessPoliciesChanged() override;
  [[nodiscard]] QString GetStatusText() const override;

  /// Shows `level` (1 to 6) in the level box in its severity colour (Info: the default
  /// colours); 0 changes nothing.
  void SetCommentLevel(int32_t level);
  [[nodiscard]] int32_t GetCommentLevel() const;
  /// One saved-log line of `entry` (no line feed).
  [[nodiscard]] static QString FormatLogEntryLine(const OrvLogEntry& entry);
  /// "Sonavo_Log_<server>_<local time>.txt".
  [[nodiscard]] QString MakeDefaultLogFileName() const;
  /// Opens (appending) or closes the log file; a failure is shown and leaves it closed.
  void SetLoggingToFile(bool on);
  /// Empty while no log file is open.
  [[nodiscard]] const QString& GetLogFileName() const { return logFileName_; }
  [[nodiscard]] QString GetLogFilePath() const;
  /// Replaces the wall clock (microseconds since 1970, UTC) that names files and markers.
  void SetWallClock(std::function<uint64_t()> clock) { wallClock_ = std::move(clock); }

  [[nodiscard]] LogEntryTableWidget* GetLogTable() const { return table_; }
  [[nodiscard]] OrvLineEdit* GetCommentField() const { return commentField_; }
  [[nodiscard]] QComboBox* GetLevelBox() const { return levelBox_; }
  [[nodiscard]] QMenu* GetLogMenu() const { return logMenu_; }
  [[nodiscard]] QAction* GetClearLogAction() const { return clearAction_; }
  [[nodiscard]] QAction* GetSaveLogAction() const { return saveAction_; }
  [[nodiscard]] QAction* GetLogToFileAction() const { return logToFileAction_; }
  [[nodiscard]] OrvFileDialog* GetSaveDialog() const { return saveDialog_; }
  [[nodiscard]] const QString& GetSavePath() const { return savePath_; }

 public Q_SLOTS:
  void SaveLogAsRequester();
  void SaveLogAs(const QStringList& files);
  void SaveLog();
  void ClearLog();
  void LogEntryReceived(const msgkit::OrvLogEntry& entry);
  void LogEntriesReceivedBatchEnding();
  void LoggingAvailabilityChanged(bool available);
  void UserEnteredLogComment();
  void UserChangedCommentLevel();

 private:
  /// Writes the shown log to `path`; false (told to the user, nothing replaced) when it cannot.
  [[nodiscard]] bool SaveLogTo(const QString& path);
  [[nodiscard]] bool WriteTextLine(const QString& text, QIODevice& device);
  [[nodiscard]] bool WriteAllLogEntries(QIODevice& device);
  void WriteLogSessionMarker(bool begin);
  void CloseLogFile();
  [[nodiscard]] QString CurrentTimeText() const;
  [[nodiscard]] bool MayComment() const;

  LogEntryTableWidget* table_ = nullptr;
  OrvLineEdit* commentField_ = nullptr;
  QComboBox* levelBox_ = nullptr;
  QMenu* logMenu_ = nullptr;
  QAction* clearAction_ = nullptr;
  QAction* saveAction_ = nullptr;
  QAction* logToFileAction_ = nullptr;
  OrvFileDialog* saveDialog_ = nullptr;
  QString savePath_;
  QFile logFile_;
  QString logFileName_;
  QString logFilePath_;
  bool sessionMarkerBegun_ = false;
  std::function<uint64_t()> wallClock_;
};

}  // namespace msgkit
