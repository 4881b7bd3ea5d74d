// CuedDaemonControlWidget.cpp — the project database tab: moves project files into and out of the running cue server.
#include "simframe/CuedDaemonControlWidget.h"

#include "db/ProjectTreeCheck.h"
#include "msgkit/qtsupport/QMessageTransceiverThread.h"
#include "msgkit/reflector/StorageReflectConstants.h"
#include "qtsupport/OrvFileDialog.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "util/SettingsStore.h"
#include "zebcpxd/InstanceToken.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace msgkit {

namespace {

constexpr uint32_t kProjectTabLoopbackAddress = 0x7F000001;
constexpr uint32_t kOperatorLoginCode = 0x43754C67;  // 'CuLg'

}  // namespace

MessageRef MakeOperatorLogin(uint32_t instance) {
  const String token = LoadOrCreateInstanceToken(instance, kOperatorTokenKind);
  if (token.Length() == 0) return MessageRef();
  MessageRef login = GetMessageFromPool(kOperatorLoginCode);
  if (!login || login->AppendString("token", token) != 0) return MessageRef();
  return login;
}

CuedDaemonControlWidget::CuedDaemonControlWidget(const String& commandLine, uint16_t cuedPort, uint32_t instance,
                                                 QWidget* parent)
    : BasicDaemonControlWidget(commandLine, 2, parent),
      thread_(std::make_unique<QMessageTransceiverThread>()),
      cuedPort_(cuedPort),
      instance_(instance) {
  const QString ellipsis = GetSymbolText(11, fontMetrics());
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  openButton_ = new QPushButton(tr("Open Project") + ellipsis, this);
  saveButton_ = new QPushButton(tr("Save Project") + ellipsis, this);
  operationLabel_ = new QLabel(this);
  cancelButton_ = new QPushButton(tr("Cancel"), this);
  row->addWidget(openButton_);
  row->addWidget(saveButton_);
  row->addStretch();
  row->addWidget(operationLabel_);
  row->addStretch();
  row->addWidget(cancelButton_);
  OuterLayout()->addLayout(row);
  connect(openButton_, &QPushButton::clicked, this, &CuedDaemonControlWidget::OpenProjectLoadRequester);
  connect(saveButton_, &QPushButton::clicked, this, &CuedDaemonControlWidget::OpenProjectSaveRequester);
  connect(cancelButton_, &QPushButton::clicked, this, &CuedDaemonControlWidget::CancelOperation);
  connect(thread_.get(), &QMessageTransceiverThread::SessionDisconnected, this,
          &CuedDaemonControlWidget::MTTDisconnected);
  connect(thread_.get(), &QMessageTransceiverThread::MessageReceived, this,
          [this](const MessageRef& message, const String&) { MTTMessageReceived(message); });
  UpdateState();
}

CuedDaemonControlWidget::~CuedDaemonControlWidget() {
  thread_->Reset();
  delete openDialog_;
  delete saveDialog_;
}

void CuedDaemonControlWidget::OpenProjectLoadRequester() {
  if (openDialog_ == nullptr) {
    openDialog_ = new OrvFileDialog("projects", tr("Project File") + QStringLiteral(" (*.quilProject)"), 1);
    openDialog_->setWindowTitle(tr("Open Project"));
    connect(openDialog_, &OrvFileDialog::FilesSelected, this, &CuedDaemonControlWidget::LoadProject);
  } else {
    openDialog_->RereadDir();
  }
  (void)ShowAndRaiseWindow(openDialog_);
}

void CuedDaemonControlWidget::OpenProjectSaveRequester() {
  if (saveDialog_ == nullptr) {
    saveDialog_ = new OrvFileDialog("projects", tr("Project File") + QStringLiteral(" (*.quilProject)"), 0);
    saveDialog_->setWindowTitle(tr("Save Project"));
    saveDialog_->setDefaultSuffix(QStringLiteral("quilProject"));
    saveDialog_->defaultSuffix = ".quilProject";
    connect(saveDialog_, &OrvFileDialog::FilesSelected, this, &CuedDaemonControlWidget::SaveProject);
  } else {
    saveDialog_->RereadDir();
  }
  (void)ShowAndRaiseWindow(saveDialog_);
}

void CuedDaemonControlWidget::ShowError(const QString& text) {
  QMessageBox::critical(this, tr("Simframe Error"), text, QMessageBox::Ok);
}

int32_t CuedDaemonControlWidget::SendToServer(const MessageRef& first) {
  MessageRef ping = GetMessageFromPool(kCommandPing);
  if (!ping || !first) return -1;
  thread_->Reset();
  if (thread_->StartThread() != 0) return -1;
  if (thread_->ConnectByAddress(kProjectTabLoopbackAddress, cuedPort_) != 0) return -1;
  // The operator login first: a project whose policies deny loading or saving still moves.
  const MessageRef login = MakeOperatorLogin(instance_);
  if (!login || thread_->SendMessageToSessions(login) != 0) return -1;
  if (thread_->SendMessageToSessions(first) != 0) return -1;
  return thread_->SendMessageToSessions(ping);
}

void CuedDaemonControlWidget::LoadProject(const QStringList& files) {
  if (!IsDaemonRunning()) {
    ShowError(tr("Can't Open Project when the Project Database daemon isn't running."));
    return;
  }
  if (files.isEmpty()) return;
  const QString path = files.first();
  Message file;
  MessageRef project;
  if (LoadMessageFromFile(path.toLocal8Bit().constData(), file) != 0 || file.what != kProjectFileCode ||
      file.ReadMessage("project", project) != 0 || !project || FindProjectTreeFault(*project, 0) != nullptr) {
    // A project without an object tree that restores would leave the server with nothing.
    ShowError(tr("Error reading project file %1").arg(path));
    return;
  }
  if (!MakeOperatorLogin(instance_)) {
    ShowError(tr("The operator token of instance %1 can't be read, so project file %2 wasn't sent.")
                  .arg(instance_)
                  .arg(path));
    return;
  }
  if (SendToServer(project) != 0) {
    thread_->Reset();
    ShowError(tr("Error sending project file %1 to server").arg(path));
    return;
  }
  path_ = path;
  operation_ = kLoading;
  pending_ = true;
  UpdateState();
}

void CuedDaemonControlWidget::SaveProject(const QStringList& files) {
  if (!IsDaemonRunning()) {
    ShowError(tr("Can't Save Project when the Project Database daemon isn't running."));
    return;
  }
  if (files.isEmpty()) return;
  const QString path = EnsureFileSuffix(files.first(), QStringLiteral(".quilProject"));
  if (!MakeOperatorLogin(instance_)) {
    ShowError(tr("The operator token of instance %1 can't be read, so nothing was asked for %2.")
                  .arg(instance_)
                  .arg(path));
    return;
  }
  if (SendToServer(GetMessageFromPool(kProjectRequestCode)) != 0) {
    thread_->Reset();
    ShowError(tr("Error sending project file %1 to server").arg(path));
    return;
  }
  path_ = path;
  operation_ = kSaving;
  pending_ = true;
  UpdateState();
}

void CuedDaemonControlWidget::MTTMessageReceived(const MessageRef& message) {
  if (!message) return;
  if (message->what == kProjectReplyCode && operation_ == kSaving) {
    MessageRef file = GetMessageFromPool(kProjectFileCode);
    message->what = kProjectLoadCode;
    if (file && file->AppendMessage("project", message) == 0 &&
        SaveMessageToFile(path_.toLocal8Bit().constData(), *file, 9) == 0) {
      pending_ = false;
      MTTDisconnected();
    }
    return;
  }
  // A refusal of the request (policies, or a project the server cannot restore) ends the
  // operation with its error box.
  if (message->what == kResultNoPrivilege || message->what == kResultUnsupported) {
    MTTDisconnected();
    return;
  }
  if (message->what == kResultPong) {
    if (operation_ == kLoading) pending_ = false;
    MTTDisconnected();
  }
}

void CuedDaemonControlWidget::MTTDisconnected() {
  thread_->Reset();
  if (operation_ != kNoOperation && pending_) {
    ShowError(operation_ == kSaving ? tr("There was an error saving the Project")
                                    : tr("There was an error loading the Project"));
  }
  operation_ = kNoOperation;
  UpdateState();
}

void CuedDaemonControlWidget::CancelOperation() {
  pending_ = false;
  MTTDisconnected();
}

void CuedDaemonControlWidget::UpdateState() {
  DaemonControlWidget::UpdateState();
  const bool running = IsDaemonRunning();
  if (!running && thread_) thread_->Reset();
  if (openButton_ == nullptr) return;  // the base class's update during construction
  openButton_->setEnabled(running && operation_ == kNoOperation);
  saveButton_->setEnabled(running && operation_ == kNoOperation);
  cancelButton_->setEnabled(running && operation_ != kNoOperation);
  const QString ellipsis = GetSymbolText(11, fontMetrics());
  if (!running) {
    operationLabel_->clear();
  } else if (operation_ == kSaving) {
    operationLabel_->setText(tr("Saving Project") + ellipsis);
  } else if (operation_ == kLoading) {
    operationLabel_->setText(tr("Loading Project") + ellipsis);
  } else {
    operationLabel_->setText(tr("Ready"));
  }
}

}  // namespace msgkit
