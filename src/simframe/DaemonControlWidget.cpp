// DaemonControlWidget.cpp — one tab of the server window: a daemon child process, its output log and its buttons.
#include "simframe/DaemonControlWidget.h"

#include "msgkit/util/StringTokenizer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <sys/prctl.h>

#include <algorithm>
#include <csignal>

namespace msgkit {

namespace {

QString DaemonTimeText() {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  const QDate d = now.date();
  const QTime t = now.time();
  return QString::asprintf("%02i/%02i/%02i %02i:%02i:%02i", d.year(), d.month(), d.day(), t.hour(), t.minute(),
                           t.second());
}

}  // namespace

DaemonControlWidget::DaemonControlWidget(int32_t daemonKind, QWidget* parent)
    : QWidget(parent), daemonKind_(daemonKind) {
  outerLayout_ = new QVBoxLayout(this);
  outerLayout_->setContentsMargins(5, 5, 5, 5);
  outerLayout_->setSpacing(5);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(5);
  statusLabel_ = new QLabel(this);
  restartButton_ = new QPushButton(tr("Restart Daemon"), this);
  killButton_ = new QPushButton(tr("Kill Daemon"), this);
  scrollButton_ = new QPushButton(tr("Scroll Down"), this);
  clearButton_ = new QPushButton(tr("Clear Output"), this);
  row->addWidget(statusLabel_);
  row->addStretch();
  row->addWidget(restartButton_);
  row->addWidget(killButton_);
  row->addStretch();
  row->addWidget(scrollButton_);
  row->addWidget(clearButton_);
  outerLayout_->addLayout(row);
  log_ = new QTextEdit(this);
  log_->setReadOnly(true);
  outerLayout_->addWidget(log_);
  connect(restartButton_, &QPushButton::clicked, this, &DaemonControlWidget::StartDaemonRequested);
  connect(killButton_, &QPushButton::clicked, this, &DaemonControlWidget::StopDaemonRequested);
  connect(scrollButton_, &QPushButton::clicked, this, &DaemonControlWidget::ScrollToBottom);
  connect(clearButton_, &QPushButton::clicked, this, &DaemonControlWidget::ClearLog);
  DaemonControlWidget::UpdateState();
}

DaemonControlWidget::~DaemonControlWidget() {
  SetDaemonRunning(false, false, false);
  while (KillNextZombie() == 0) {
  }
}

void DaemonControlWidget::RestoreState(const Message&) {}

int32_t DaemonControlWidget::SaveState(Message&) const { return 0; }

QStringList DaemonControlWidget::BuildStartArguments() const {
  QStringList args;
  GetArguments(args);
  if (publicMode_ && publicMode_()) {
    const bool shmemLast = !args.isEmpty() && args.last().startsWith(QStringLiteral("shmem="));
    args.insert(shmemLast ? args.size() - 1 : args.size(), QStringLiteral("public"));
  }
  return args;
}

void DaemonControlWidget::SetDaemonRunning(bool run, bool notify, bool restartAfterKill) {
  if (run) {
    if (child_ != nullptr) return;
    const QStringList args = BuildStartArguments();
    auto* process = new QProcess(this);
    child_ = process;
    childPublic_ = args.contains(QStringLiteral("public"));
    connect(process, &QProcess::readyReadStandardOutput, this, &DaemonControlWidget::AddOutputToLog);
    connect(process, &QProcess::readyReadStandardError, this, &DaemonControlWidget::AddOutputToLog);
    connect(process, &QProcess::finished, this,
            [this, process](int code, QProcess::ExitStatus status) { ChildFinished(process, code, status); });
    // A daemon ends with the window, also when the window dies without stopping it.
    process->setChildProcessModifier([]() { (void)prctl(PR_SET_PDEATHSIG, SIGTERM); });
    process->start(QString::fromLocal8Bit(programPath_.Cstr()), args, QIODevice::ReadOnly);
    AppendMarkerLine(QStringLiteral("Daemon Started at ") + DaemonTimeText());
    AppendMarkerLine(QStringLiteral("Args: ") + args.join(QLatin1Char(' ')));
    if (notify) Q_EMIT RunningStateChanged();
    return;
  }
  if (child_ == nullptr) return;
  FlushPartialLine();
  QProcess* process = child_;
  child_ = nullptr;
  childPublic_ = false;
  // Our own child: SIGTERM lets it clear its records; a kill follows when it lingers.
  if (process->state() != QProcess::NotRunning) {
    zombies_.push_back(process);
    process->terminate();
    QTimer::singleShot(kDaemonStopGraceMillis, process, [process]() {
      if (process->state() != QProcess::NotRunning) process->kill();
    });
  } else {
    process->deleteLater();
  }
  if (restartAfterKill) QTimer::singleShot(kDaemonRestartDelayMillis, this, &DaemonControlWidget::StartAfterRestartDelay);
  AppendMarkerLine(QStringLiteral("Daemon Killed at ") + DaemonTimeText());
  if (notify) Q_EMIT RunningStateChanged();
}

void DaemonControlWidget::StartAfterRestartDelay() {
  // The old child may still hold the daemon's ports: start once it has ended.
  if (HasZombies()) {
    restartWaiting_ = true;
    return;
  }
  StartDaemonRequested();
}

void DaemonControlWidget::ChildFinished(QProcess* process, int exitCode, QProcess::ExitStatus status) {
  const bool current = process == child_;
  if (current) {
    // Output still buffered belongs to the log before the exit line.
    AddOutputToLog();
  }
  AppendMarkerLine(QStringLiteral("Daemon %1 (exit code %2)")
                       .arg(status == QProcess::CrashExit ? QStringLiteral("Killed") : QStringLiteral("Exited"))
                       .arg(exitCode));
  if (current) {
    SetDaemonRunning(false, true, false);
    UpdateState();
  }
  DropZombie(process);
}

void DaemonControlWidget::DropZombie(QProcess* process) {
  const auto it = std::find(zombies_.begin(), zombies_.end(), process);
  if (it == zombies_.end()) return;
  zombies_.erase(it);
  process->deleteLater();
  if (!zombies_.empty()) return;
  Q_EMIT ZombiesGone();
  if (restartWaiting_) {
    restartWaiting_ = false;
    StartDaemonRequested();
  }
}

int32_t DaemonControlWidget::KillNextZombie() {
  if (zombies_.empty()) return -1;
  QProcess* process = zombies_.front();
  zombies_.pop_front();
  process->disconnect(this);
  process->kill();
  process->waitForFinished(kDaemonStopGraceMillis);
  delete process;
  if (zombies_.empty()) Q_EMIT ZombiesGone();
  return 0;
}

void DaemonControlWidget::StartDaemonRequested() {
  SetDaemonRunning(true, true, false);
  UpdateState();
}

void DaemonControlWidget::StopDaemonRequested() {
  SetDaemonRunning(false, true, false);
  UpdateState();
}

void DaemonControlWidget::AddOutputToLog() {
  if (child_ == nullptr) return;
  const QByteArray err = child_->readAllStandardError();
  if (!err.isEmpty()) AppendOutput(QString::fromLatin1(err));
  const QByteArray out = child_->readAllStandardOutput();
  if (!out.isEmpty()) AppendOutput(QString::fromLatin1(out));
  ScrollToBottom();
  UpdateState();
}

void DaemonControlWidget::AppendOutput(const QString& text) {
  if (text.isEmpty()) return;
  partialLine_ += text;
  qsizetype start = 0;
  qsizetype end;
  while ((end = partialLine_.indexOf(QLatin1Char('\n'), start)) >= 0) {
    log_->append(partialLine_.mid(start, end - start).trimmed());
    start = end + 1;
  }
  if (start > 0) partialLine_.remove(0, start);
}

void DaemonControlWidget::AppendMarkerLine(const QString& text) {
  log_->append(QStringLiteral("--- ") + text);
  ScrollToBottom();
}

void DaemonControlWidget::FlushPartialLine() {
  if (partialLine_.isEmpty()) return;
  log_->append(partialLine_.trimmed());
  partialLine_.clear();
}

QStringList DaemonControlWidget::LogLines() const {
  QStringList lines;
  if (log_->document()->isEmpty()) return lines;
  for (QTextBlock block = log_->document()->begin(); block.isValid(); block = block.next()) lines << block.text();
  return lines;
}

void DaemonControlWidget::ClearLog() {
  partialLine_.clear();
  log_->clear();
  UpdateState();
}

void DaemonControlWidget::ScrollToBottom() { log_->verticalScrollBar()->setValue(log_->verticalScrollBar()->maximum()); }

void DaemonControlWidget::UpdateState() {
  const bool running = IsDaemonRunning();
  statusLabel_->setText(tr("Status") + QStringLiteral(": ") + (running ? tr("Running") : tr("Not Running")));
  restartButton_->setEnabled(!running);
  killButton_->setEnabled(running);
  QPalette palette = log_->palette();
  palette.setColor(QPalette::Base, running ? QColor(Qt::white) : QColor(Qt::lightGray));
  palette.setColor(QPalette::Text, QColor(Qt::black));  // readable on both in the dark scheme too
  log_->setPalette(palette);
  const bool hasText = !log_->document()->isEmpty();
  clearButton_->setEnabled(hasText);
  scrollButton_->setEnabled(hasText);
}

// ---------------------------------------------------------------------------------------

BasicDaemonControlWidget::BasicDaemonControlWidget(const String& commandLine, int32_t daemonKind, QWidget* parent)
    : DaemonControlWidget(daemonKind, parent) {
  StringTokenizer tokens(commandLine.Cstr(), ", \t");
  const char* token;
  while ((token = tokens.GetNextToken()) != nullptr) args_ << QString::fromUtf8(token);
}

void BasicDaemonControlWidget::GetArguments(QStringList& args) const { args << args_; }

RavozoDaemonControlWidget::RavozoDaemonControlWidget(const String& commandLine, QWidget* parent)
    : BasicDaemonControlWidget(commandLine, 1, parent) {
  demoBox_ = new QCheckBox(tr("Generate simulated meter traffic (demo mode)"), this);
  OuterLayout()->addWidget(demoBox_);
  connect(demoBox_, &QCheckBox::clicked, this, &RavozoDaemonControlWidget::VegasModeChanged);
}

void RavozoDaemonControlWidget::GetArguments(QStringList& args) const {
  BasicDaemonControlWidget::GetArguments(args);
  if (demoBox_->isChecked()) args << QStringLiteral("fakemeters");
}

void RavozoDaemonControlWidget::VegasModeChanged() {
  const QMessageBox::StandardButton answer = QMessageBox::warning(
      this, tr("System Reset Warning"),
      tr("Are you sure you want to change this setting?\nDoing so will cause the system to be muted and reset!"),
      QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
  if (answer == QMessageBox::Yes) {
    SetDaemonRunning(false, true, true);
    UpdateState();
  } else {
    demoBox_->setChecked(!demoBox_->isChecked());
  }
}

TactoraDaemonControlWidget::TactoraDaemonControlWidget(int32_t instance, const String& commandLine, QWidget* parent)
    : BasicDaemonControlWidget(commandLine, 3, parent), instance_(instance) {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  row->addWidget(new QLabel(tr("Tactora Operation Mode:"), this));
  modeBox_ = new QComboBox(this);
  modeBox_->addItem(tr("Use Software-Only Tactora Emulators"));
  modeBox_->addItem(tr("Connect to Actual Tactora Modules"));
  row->addWidget(modeBox_);
  row->addStretch();
  OuterLayout()->addLayout(row);
  connect(modeBox_, &QComboBox::activated, this, &TactoraDaemonControlWidget::ConnectModeChanged);
}

void TactoraDaemonControlWidget::GetArguments(QStringList& args) const {
  BasicDaemonControlWidget::GetArguments(args);
  if (modeBox_->currentIndex() == 0) args << QStringLiteral("fakemodules=%1").arg(instance_);
}

void TactoraDaemonControlWidget::ConnectModeChanged() {
  const int32_t index = modeBox_->currentIndex();
  if (index == modeIndex_) return;
  if (!IsDaemonRunning()) {
    modeIndex_ = index;
    return;
  }
  const QMessageBox::StandardButton answer = QMessageBox::warning(
      this, tr("Tactora Reset Warning"),
      tr("Are you sure you want to change this setting?\nDoing so will cause the Tactora subsystem to be reset!"),
      QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
  if (answer == QMessageBox::Yes) {
    modeIndex_ = index;
    SetDaemonRunning(false, true, true);
    UpdateState();
  } else {
    modeBox_->setCurrentIndex(modeIndex_);
  }
}

}  // namespace msgkit
