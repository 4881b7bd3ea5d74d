// DaemonControlWidget.h — one tab of the server window: a daemon child process, its output log and its buttons.
#pragma once

#ifndef Q_MOC_RUN
#include "msgkit/message/Message.h"
#include "msgkit/util/String.h"
#endif

#include <QProcess>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTextEdit;
class QVBoxLayout;

namespace msgkit {

/// Milliseconds a stopping daemon has after SIGTERM before it is killed.
constexpr int kDaemonStopGraceMillis = 2000;
/// Milliseconds between a kill and the restart that follows it.
constexpr int kDaemonRestartDelayMillis = 1000;

/// The common tab. A child is stopped with SIGTERM (so it clears its records), killed
/// when it has not ended 2 s later; until it ends it waits on the zombie queue. Exit
/// reports belong to the process that sent them: a late report of a stopped child never
/// touches the current one.
class DaemonControlWidget : public QWidget {
  Q_OBJECT
 public:
  DaemonControlWidget(int32_t daemonKind, QWidget* parent);
  ~DaemonControlWidget() override;

  virtual void RestoreState(const Message& state);
  [[nodiscard]] virtual int32_t SaveState(Message& state) const;
  /// Appends the daemon's arguments, role first.
  virtual void GetArguments(QStringList& args) const = 0;
  virtual void AppendOutput(const QString& text);

  /// Starts (`run`) or stops the child; `restartAfterKill` starts it again 1 s after a stop
  /// (and not before the stopped child has ended).
  void SetDaemonRunning(bool run, bool notify, bool restartAfterKill);
  [[nodiscard]] bool IsDaemonRunning() const { return child_ != nullptr; }
  /// Whether the running child was started with `public`.
  [[nodiscard]] bool IsRunningPublic() const { return childPublic_; }
  [[nodiscard]] bool HasZombies() const { return !zombies_.empty(); }
  [[nodiscard]] int32_t GetDaemonKind() const { return daemonKind_; }
  [[nodiscard]] QProcess* CurrentProcess() const { return child_; }

  void SetProgramPath(const String& path) { programPath_ = path; }
  /// Where the window's public mode is read at each start; every daemon takes `public`
  /// while it says so.
  void SetPublicModeSource(std::function<bool()> source) { publicMode_ = std::move(source); }
  /// The full argument list of the next start: `GetArguments`, with `public` when the
  /// window is public (before the trailing "shmem=" argument).
  [[nodiscard]] QStringList BuildStartArguments() const;

  void AppendMarkerLine(const QString& text);
  void FlushPartialLine();
  /// The log's paragraphs, oldest first.
  [[nodiscard]] QStringList LogLines() const;
  [[nodiscard]] QLabel* StatusLabel() const { return statusLabel_; }
  [[nodiscard]] QPushButton* RestartButton() const { return restartButton_; }
  [[nodiscard]] QPushButton* KillButton() const { return killButton_; }
  [[nodiscard]] QPushButton* ClearButton() const { return clearButton_; }
  [[nodiscard]] QPushButton* ScrollButton() const { return scrollButton_; }

 Q_SIGNALS:
  void RunningStateChanged();
  void ZombiesGone();

 public Q_SLOTS:
  void StartDaemonRequested();
  void StopDaemonRequested();
  virtual void UpdateState();
  virtual void AddOutputToLog();
  void ClearLog();
  void ScrollToBottom();
  int32_t KillNextZombie();

 protected:
  QVBoxLayout* OuterLayout() const { return outerLayout_; }

 private:
  void ChildFinished(QProcess* process, int exitCode, QProcess::ExitStatus status);
  void DropZombie(QProcess* process);
  void StartAfterRestartDelay();

  int32_t daemonKind_;
  QLabel* statusLabel_ = nullptr;
  QPushButton* restartButton_ = nullptr;
  QPushButton* killButton_ = nullptr;
  QPushButton* clearButton_ = nullptr;
  QPushButton* scrollButton_ = nullptr;
  QTextEdit* log_ = nullptr;
  QVBoxLayout* outerLayout_ = nullptr;
  QString partialLine_;
  String programPath_;
  QProcess* child_ = nullptr;
  bool childPublic_ = false;
  std::deque<QProcess*> zombies_;
  std::function<bool()> publicMode_;
  bool restartWaiting_ = false;  // a restart waits for the stopped child to end
};

/// A tab whose arguments come from one command-line text (split at ",", " " and tab).
class BasicDaemonControlWidget : public DaemonControlWidget {
  Q_OBJECT
 public:
  BasicDaemonControlWidget(const String& commandLine, int32_t daemonKind, QWidget* parent);
  void GetArguments(QStringList& args) const override;

 private:
  QStringList args_;
};

/// The mixer daemon's tab: its demo box adds "fakemeters".
class RavozoDaemonControlWidget : public BasicDaemonControlWidget {
  Q_OBJECT
 public:
  RavozoDaemonControlWidget(const String& commandLine, QWidget* parent);
  void GetArguments(QStringList& args) const override;
  [[nodiscard]] QCheckBox* DemoBox() const { return demoBox_; }

 public Q_SLOTS:
  void VegasModeChanged();

 private:
  QCheckBox* demoBox_ = nullptr;
};

/// The console daemon's tab: software modules ("fakemodules=<instance>") or real ones.
class TactoraDaemonControlWidget : public BasicDaemonControlWidget {
  Q_OBJECT
 public:
  TactoraDaemonControlWidget(int32_t instance, const String& commandLine, QWidget* parent);
  void GetArguments(QStringList& args) const override;
  [[nodiscard]] QComboBox* ModeBox() const { return modeBox_; }

 public Q_SLOTS:
  void ConnectModeChanged();

 private:
  int32_t instance_;
  int32_t modeIndex_ = 0;
  QComboBox* modeBox_ = nullptr;
};

}  // namespace msgkit
