// OrvStandardWindow.cpp — standard menus, click protection, quit and close.
#include "windows/OrvStandardWindow.h"

#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/OrvApplication.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvMessageTransceiverHandler.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "qtsupport/SettingsStore.h"
#include "qtsupport/WindowTypes.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QSizeGrip>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

namespace msgkit {

uint16_t ParseServerString(const String& server, uint16_t basePort, String& outHost) {
  const int32_t colon = server.IndexOfChar(':');
  uint32_t instance = 0;
  if (colon < 0) {
    outHost = server;
  } else {
    outHost = String(server.Cstr(), static_cast<uint32_t>(colon));
    instance = static_cast<uint16_t>(std::atol(server.Cstr() + colon + 1));
  }
  return static_cast<uint16_t>(basePort + 100 * std::min<uint32_t>(instance, 100));
}

uint32_t GetReconnectDelayMillis(uint32_t previousAttempts) {
  return previousAttempts == 0 ? 0 : std::min<uint32_t>(previousAttempts + 1, 5) * 1000;
}

QKeySequence GetWindowEntryShortcut(uint32_t k) {
  if (k >= kNumNumberedWindowEntries) {
    return QKeySequence(QCoreApplication::translate("OrvStandardWindow", "Ctrl+Alt+-", "Windows|Misc"));
  }
  static const int kRowModifiers[] = {Qt::CTRL, Qt::ALT, Qt::CTRL | Qt::ALT};
  const int digit = static_cast<int>(((k % 10) + 1) % 10);
  return QKeySequence(kRowModifiers[std::min<uint32_t>(k / 10, 2)] | (Qt::Key_0 + digit));
}

// Watches the application's events and hands those for the window's widgets to it.
class OrvStandardWindow::AppEventWatcher : public QObject {
 public:
  explicit AppEventWatcher(OrvStandardWindow* window) : QObject(window), window_(window) {
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
  }
  ~AppEventWatcher() override {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    for (QObject* o = watched; o != nullptr; o = o->parent()) {
      if (o == window_) return window_->HandleApplicationEvent(watched, event);
    }
    return false;
  }

 private:
  OrvStandardWindow* window_;
};

OrvStandardWindow::OrvStandardWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent,
                                     Qt::WindowFlags flags)
    : OrvWindow(parent, flags), args_(args), permissionMask_(permissionMask), clock_(&CurrentRunTimeMicros) {
  mixerHandler_ = new OrvMessageTransceiverHandler(this);
  automationHandler_ = new OrvMessageTransceiverHandler(this);
  hostHandler_ = new OrvMessageTransceiverHandler(this);
  connect(mixerHandler_, &QMessageTransceiverHandler::SessionConnected, this, &OrvStandardWindow::ConnectedToMixer);
  connect(mixerHandler_, &QMessageTransceiverHandler::SessionDisconnected, this,
          &OrvStandardWindow::DisconnectFromServersAndReconnect);
  connect(automationHandler_, &QMessageTransceiverHandler::SessionConnected, this,
          &OrvStandardWindow::ConnectedToAutomation);
  connect(automationHandler_, &QMessageTransceiverHandler::SessionDisconnected, this,
          &OrvStandardWindow::DisconnectFromServersAndReconnect);
  connect(automationHandler_, &QMessageTransceiverHandler::OutputQueueDrained, this,
          &OrvStandardWindow::AutomationOutputQueueDrained);
  pingTimer_ = new QTimer(this);
  connect(pingTimer_, &QTimer::timeout, this, &OrvStandardWindow::PingServers);
  BuildMenus();
  clientArea_ = new QWidget(this);
  setCentralWidget(clientArea_);
  appEventWatcher_ = new AppEventWatcher(this);
  if (OrvApplication* app = GetOrvApplication()) {
    app->TaskStarted();
    connect(this, &QObject::destroyed, app, &OrvApplication::TaskCompleted);
    connect(app, &OrvApplication::ThreadLogLineReceived, this, &OrvStandardWindow::LogLineReceived);
  }
  UpdateWindowStatus();
}

OrvStandardWindow::~OrvStandardWindow() {
  delete appEventWatcher_;  // removes the application event filter
}

QString OrvStandardWindow::Ellipsis() const { return GetSymbolText(11, fontMetrics()); }

QMenu* OrvStandardWindow::AddMenu(const QString& title) {
  QMenu* menu = menuBar()->addMenu(title);
  connect(menu, &QMenu::aboutToShow, this, &OrvStandardWindow::AboutToShowMenu);
  connect(menu, &QMenu::aboutToHide, this, &OrvStandardWindow::AboutToHideMenu);
  return menu;
}

QAction* OrvStandardWindow::AddAction(QMenu* menu, const QString& text, const QKeySequence& shortcut,
                                      bool checkable) {
  return AddMenuAction(menu, text, shortcut, -1, -1, checkable);
}

void OrvStandardWindow::BuildMenus() {
  const QString dots = Ellipsis();
  auto key = [](const char* text, const char* context) { return QKeySequence(tr(text, context)); };

  networkMenu_ = AddMenu(tr("&Network"));
  selectServerMenu_ = networkMenu_->addMenu(tr("&Select Server"));
  disconnectAction_ = AddAction(networkMenu_, tr("Disconnect"));
  connect(disconnectAction_, &QAction::triggered, this, &OrvStandardWindow::UserDisconnectFromServers);
  disconnectAllAction_ = AddAction(networkMenu_, tr("Disconnect All"));
  networkMenu_->addSeparator();
  useUdpMeteringAction_ = AddAction(networkMenu_, tr("Use UDP Metering"), QKeySequence(), true);
  useUdpMeteringAction_->setChecked(true);
  networkMenu_->addSeparator();
  AddAction(networkMenu_, tr("&About") + dots);
  networkMenu_->addSeparator();
  connect(AddAction(networkMenu_, tr("&Quit"), key("Ctrl+Q", "Network|Quit")), &QAction::triggered, this,
          &OrvStandardWindow::QuitAll);

  projectsMenu_ = AddMenu(tr("&Projects"));
  AddAction(projectsMenu_, tr("Clear Project"));
  AddAction(projectsMenu_, tr("Open Default Project") + dots);
  AddAction(projectsMenu_, tr("&Open Project") + dots, key("Ctrl+O", "Projects|Open"));
  AddAction(projectsMenu_, tr("&Merge Project") + dots);
  projectsMenu_->addSeparator();
  AddAction(projectsMenu_, tr("&Backup Project"), key("Ctrl+B", "Projects|Backup"));
  AddAction(projectsMenu_, tr("&Save Project"), key("Ctrl+S", "Projects|Save"));
  AddAction(projectsMenu_, tr("S&ave Project As") + dots, key("Ctrl+Shift+S", "Projects|SaveAs"));
  AddAction(projectsMenu_, tr("Save Project As &Default"));
  projectsMenu_->addSeparator();
  AddAction(projectsMenu_, tr("Open Project From Flash"));
  AddAction(projectsMenu_, tr("Save Project To Flash"));
  projectsMenu_->addSeparator();
  AddAction(projectsMenu_, tr("Set Project Title") + dots);
  AddAction(projectsMenu_, tr("Generate Project Report") + dots);
  projectsMenu_->addSeparator();
  AddAction(projectsMenu_, tr("Save CPX Troubleshooting Info"));

  editMenu_ = AddMenu(tr("&Edit"));
  AddAction(editMenu_, tr("Undo"), key("Ctrl+Z", "Edit|Undo"));
  AddAction(editMenu_, tr("Redo"), key("Ctrl+Y", "Edit|Redo"));
  editMenu_->addSeparator();
  AddAction(editMenu_, tr("Clear Undo History"));
  editMenu_->addSeparator();
  AddAction(editMenu_, tr("New"), key("Ctrl+N", "Edit|New"));
  AddAction(editMenu_, tr("Duplicate"), key("Ctrl+D", "Edit|Duplicate"));
  editMenu_->addSeparator();
  AddAction(editMenu_, tr("Delete"), key("Ctrl+Delete", "Edit|Delete"));
  editMenu_->addSeparator();
  AddAction(editMenu_, tr("Cut"), key("Ctrl+X", "Edit|Cut"));
  AddAction(editMenu_, tr("Copy"), key("Ctrl+C", "Edit|Copy"));
  AddAction(editMenu_, tr("Paste"), key("Ctrl+V", "Edit|Paste"));
  editMenu_->addSeparator();
  AddAction(editMenu_, tr("Select All"), key("Ctrl+A", "Edit|SelectAll"));
  AddAction(editMenu_, tr("Select") + dots, key("Ctrl+F", "Edit|Select"));
  editMenu_->addSeparator();
  AddAction(editMenu_, tr("Lock"), key("Ctrl+Shift+.", "Edit|Lock"));
  AddAction(editMenu_, tr("Unlock"), key("Ctrl+Shift+,", "Edit|Unlock"));
  editMenu_->addSeparator();
  AddAction(editMenu_, tr("Enable"), QKeySequence(Qt::CTRL | Qt::Key_Comma));
  AddAction(editMenu_, tr("Disable"), key("Ctrl+.", "Edit|Disable"));
  editMenu_->addSeparator();
  AddAction(editMenu_, tr("Individualize Subcues"), key("Ctrl+Shift+I", "Edit|Uniquify"));
  AddAction(editMenu_, tr("Share Subcues"), key("Ctrl+Shift+O", "Edit|Shareify"));
  editMenu_->addSeparator();
  AddAction(editMenu_, tr("Batch Modify Control Point Entries") + dots, key("Ctrl+Shift+C", "Edit|FilterCPs"));

  mixerMenu_ = AddMenu(tr("&Mixer"));
  AddAction(mixerMenu_, tr("Pause Fades"), key("Ctrl+P", "Mixer|PauseFades"));
  AddAction(mixerMenu_, tr("Resume Fades"), key("Ctrl+Shift+P", "Mixer|ResumeFades"));
  AddAction(mixerMenu_, tr("Finish Fades"), key("Ctrl+;", "Mixer|FinishFades"));
  AddAction(mixerMenu_, tr("Cancel Fades"), key("Ctrl+/", "Mixer|CancelFades"));
  mixerMenu_->addSeparator();
  AddAction(mixerMenu_, tr("Cancel Trajectories"), key("Ctrl+\\", "Mixer|CancelTrajectories"));
  AddAction(mixerMenu_, tr("Stop All Cue List Players"), key("Ctrl+Shift+/", "Mixer|StopAllCueListPlayers"));
  mixerMenu_->addSeparator();
  AddAction(mixerMenu_, tr("Follow Channel Selects"), QKeySequence(), true);
  mixerMenu_->addSeparator();
  AddAction(mixerMenu_, tr("Time Code Processing Enabled"), QKeySequence(), true);
  mixerMenu_->addSeparator();
  AddAction(mixerMenu_, tr("Track from Top"), key("Ctrl+Shift+Alt+T", "Mixer|TrackFromTop"));
  mixerMenu_->addSeparator();
  AddAction(mixerMenu_, tr("Silence!"), key("Ctrl+Shift+Alt+S", "Mixer|Silence"));
  AddAction(mixerMenu_, tr("Master Stop"), key("Ctrl+Shift+Alt+M", "Mixer|MasterStop"));

  layoutMenu_ = AddMenu(tr("&Layout"));
  AddAction(layoutMenu_, tr("ToolTips Enabled"), QKeySequence(), true)->setChecked(true);
  layoutMenu_->addSeparator();
  AddAction(layoutMenu_, tr("&Open Layout") + dots, key("Ctrl+-", "Layout|OpenLayout"));
  AddAction(layoutMenu_, tr("&Open More Layout") + dots, key("Ctrl+_", "Layout|OpenMoreLayout"));
  layoutMenu_->addSeparator();
  AddAction(layoutMenu_, tr("&Save Layout"));
  AddAction(layoutMenu_, tr("S&ave Layout As") + dots);
  AddAction(layoutMenu_, tr("Save Layout As &Default"));
  layoutMenu_->addSeparator();
  AddAction(layoutMenu_, tr("Add Custom Utility Button") + dots, QKeySequence(tr("Ctrl+'")));
  layoutMenu_->addSeparator();
  AddAction(layoutMenu_, tr("Launch Windows in Separate Processes"), QKeySequence(), true);
  layoutMenu_->addSeparator();
  AddAction(layoutMenu_, tr("Use Dark Color Scheme"), QKeySequence(), true);

  windowsMenu_ = AddMenu(tr("&Windows"));
  AddAction(windowsMenu_, tr("&Clone Window"));
  AddAction(windowsMenu_, tr("&Rename Window") + dots);
  windowsMenu_->addSeparator();
  AddAction(windowsMenu_, tr("Hide All Windows"), key("Ctrl+H", "Windows|HideAll"));
  connect(AddAction(windowsMenu_, tr("Close Window"), key("Ctrl+W", "Windows|Close")), &QAction::triggered, this,
          &QWidget::close);
  AddAction(windowsMenu_, tr("Reset Window"), key("Ctrl+Shift+W", "Windows|Reset"));
  windowsMenu_->addSeparator();
  minimizeWindowAction_ = AddAction(windowsMenu_, tr("Minimize Window"), key("Ctrl+M", "Windows|Minimize"), true);
  zoomWindowAction_ = AddAction(windowsMenu_, tr("Zoom Window"), key("Ctrl+Shift+M", "Windows|Zoom"), true);
  fullScreenAction_ = AddAction(windowsMenu_, tr("Full Screen Mode"), key("Ctrl+Shift+F", "Windows|FullScreen"), true);
  windowsMenu_->addSeparator();
  BuildWindowsMenuTypeEntries();
}

void OrvStandardWindow::BuildWindowsMenuTypeEntries() {
  Queue<uint32_t> order;
  FillWindowsMenu(order);
  uint32_t k = 0;
  bool lastWasSeparator = true;
  for (uint32_t i = 0; i < order.GetNumItems(); i++) {
    const uint32_t code = order[i];
    if (code == 0) {
      if (!lastWasSeparator) windowsMenu_->addSeparator();
      lastWasSeparator = true;
    } else if (IsWindowTypeAllowed(permissionMask_, code)) {
      (void)AddMenuAction(windowsMenu_, msgkit::GetWindowTypeName(code), GetWindowEntryShortcut(k), static_cast<int>(code));
      (void)windowTypeOrder_.PutValue(code, static_cast<int32_t>(k));
      lastWasSeparator = false;
      k++;
    }
  }
}

int32_t OrvStandardWindow::GetWindowTypeMenuPosition(uint32_t typeCode) const {
  int32_t position = -1;
  return windowTypeOrder_.ReadValue(typeCode, position) == 0 ? position : -1;
}

void OrvStandardWindow::SetConnectionStates(bool mixerConnected, bool automationConnected, bool hostConnected) {
  mixerConnected_ = mixerConnected;
  automationConnected_ = automationConnected;
  hostConnected_ = hostConnected;
  UpdateWindowStatus();
}

void OrvStandardWindow::UpdateWindowStatus() {
  windowsMenu_->setEnabled(hostConnected_);
  projectsMenu_->setEnabled(automationConnected_);
  mixerMenu_->setEnabled(mixerConnected_);
  disconnectAction_->setEnabled(mixerConnected_ || automationConnected_ || mixerConnecting_ ||
                                automationConnecting_ || reconnectTarget_.Length() > 0);
  disconnectAllAction_->setEnabled(hostConnected_);
  disconnectAllAction_->setText(mixerConnected_ && automationConnected_ ? tr("Reconnect All") : tr("Disconnect All"));
  const uint32_t state = GetWindowStateBits(*this);
  minimizeWindowAction_->setChecked((state & kWindowModeMinimized) != 0);
  zoomWindowAction_->setChecked((state & kWindowModeMaximized) != 0);
  fullScreenAction_->setChecked((state & kWindowModeFullScreen) != 0);
}

void OrvStandardWindow::DisconnectFromServers() {
  pingTimer_->stop();
  mixerConnected_ = false;
  automationConnected_ = false;
  mixerConnecting_ = false;
  automationConnecting_ = false;
  userChoseServer_ = false;
  automationHandler_->Reset();
  mixerHandler_->Reset();
  disconnectAllAction_->setText(tr("Disconnect All"));
  UpdateWindowStatus();
  if (closeAfterDrain_) {
    closeAfterDrain_ = false;
    QTimer::singleShot(0, this, &OrvStandardWindow::CloseAndDelete);
  }
}

void OrvStandardWindow::ConnectTo(const String& server) {
  if (beingDeleted_) return;
  DisconnectFromServers();
  String host;
  const uint16_t mixerPort = ParseServerString(server, mixerPortBase_, host);
  const uint16_t automationPort = ParseServerString(server, automationPortBase_, host);
  IMessageTransceiverMaster* master = master_;
  if (master == nullptr && GetOrvApplication() != nullptr) master = &GetOrvApplication()->GetThreadPool();
  if (master != nullptr) {
    mixerConnecting_ = mixerHandler_->StartConnectByHostName(master, host.Cstr(), mixerPort) == 0;
    automationConnecting_ = automationHandler_->StartConnectByHostName(master, host.Cstr(), automationPort) == 0;
  }
  serverInUse_ = server;
  reconnectTarget_ = server;
  UpdateWindowStatus();
}

void OrvStandardWindow::UserDisconnectFromServers() {
  reconnectTarget_ = String();
  attemptCount_ = 0;
  DisconnectFromServers();
}

void OrvStandardWindow::DisconnectFromServersAndReconnect() {
  DisconnectFromServers();
  if (reconnectTarget_.Length() == 0 || reconnectPending_) return;
  const uint32_t previous = attemptCount_++;
  const uint32_t delay = GetReconnectDelayMillis(previous);
  if (delay == 0) {
    ConnectTo(reconnectTarget_);
  } else {
    reconnectPending_ = true;
    QTimer::singleShot(static_cast<int>(delay), this, &OrvStandardWindow::AutoReconnectTimeout);
  }
}

void OrvStandardWindow::AutoReconnectTimeout() {
  if (!reconnectPending_) return;
  reconnectPending_ = false;
  const bool busy = mixerConnected_ || automationConnected_ || mixerConnecting_ || automationConnecting_;
  if (!busy && reconnectTarget_.Length() > 0) ConnectTo(reconnectTarget_);
}

void OrvStandardWindow::ConnectedToMixer() {
  mixerConnecting_ = false;
  mixerConnected_ = true;
  if (automationConnected_) ConnectionEstablished();
  UpdateWindowStatus();
}

void OrvStandardWindow::ConnectedToAutomation() {
  automationConnecting_ = false;
  automationConnected_ = true;
  (void)automationHandler_->SendMessageToSession(GetMessageFromPool(MakeTypeCode("!Pc2")));
  MessageRef subscribe = GetMessageFromPool(MakeTypeCode("!Pc5"));
  if (subscribe && subscribe->AppendString("!SnKy", "svproj/default") == 0) {
    (void)automationHandler_->SendMessageToSession(subscribe);
  }
  MessageRef version = GetMessageFromPool(MakeTypeCode("CueV"));
  if (version && version->AppendInt32("version", 0x40601) == 0) {
    (void)automationHandler_->SendMessageToSession(version);
  }
  if (mixerConnected_) ConnectionEstablished();
  UpdateWindowStatus();
  MessageRef ping = GetMessageFromPool(MakeTypeCode("!Pc9"));
  if (ping && ping->AppendBool("accessping", true) == 0) (void)automationHandler_->SendMessageToSession(ping);
}

void OrvStandardWindow::ConnectionEstablished() {
  awaitingFirstBatch_ = 0x3;
  userChoseServer_ = false;
  Message server;
  if (server.AppendString("defaultserver", serverInUse_) == 0) (void)SaveMessageToRegistry("defaultserver", server);
  disconnectAllAction_->setText(tr("Reconnect All"));
  pingTimer_->start(2000);
}

void OrvStandardWindow::ConfirmFirstBatch(uint32_t connection) {
  awaitingFirstBatch_ &= ~(1u << connection);
  if (awaitingFirstBatch_ == 0) attemptCount_ = 0;
}

void OrvStandardWindow::PingServers() {
  for (OrvMessageTransceiverHandler* handler : {mixerHandler_, automationHandler_}) {
    MessageRef ping = GetMessageFromPool(MakeTypeCode("!Pc9"));
    if (ping) (void)handler->SendMessageToSession(ping);
  }
}

bool OrvStandardWindow::RequestAutomationDrainNotification() {
  return automationConnected_ && automationHandler_->RequestDrainedSignal() == 0;
}

bool OrvStandardWindow::HandleApplicationEvent(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      return watched != this && mouse->button() == Qt::LeftButton && activationTime_ != 0 &&
             clock_() <= activationTime_ + kClickProtectionMicros && qobject_cast<QSizeGrip*>(watched) == nullptr;
    }
    case QEvent::WindowActivate:
      if (watched == this && activationTime_ == 0) activationTime_ = std::max<uint64_t>(clock_(), 1);
      return false;
    case QEvent::WindowDeactivate:
      if (watched == this) activationTime_ = 0;
      return false;
    default:
      return false;
  }
}

bool OrvStandardWindow::event(QEvent* e) {
  if (static_cast<int>(e->type()) == kThreadLogEventType) {
    const auto* line = static_cast<ThreadLogEvent*>(e);
    LogLineReceived(line->GetTime(), line->GetLevel(), QString::fromUtf8(line->GetText().Cstr()));
    return true;
  }
  return OrvWindow::event(e);
}

void OrvStandardWindow::LogLineReceived(qint64, int level, const QString& text) {
  lastLogLevel_ = level;
  lastLogText_ = text;
}

void OrvStandardWindow::AboutToShowMenu() { openMenuCount_++; }
void OrvStandardWindow::AboutToHideMenu() { openMenuCount_--; }

void OrvStandardWindow::QuitAll() { QTimer::singleShot(0, this, &OrvStandardWindow::Quit); }

int OrvStandardWindow::Quit() {
  if (beingDeleted_) return 0;
  // The next start opens this window's type.
  if (SaveMessageToRegistry("defaultwintype", Message(GetWindowType())) != 0) {
    (void)WriteLogLine(kLogWarning, "Couldn't save the default window type.\n");
  }
  beingDeleted_ = true;
  DisconnectFromHost();
  if (automationConnected_ && RequestAutomationDrainNotification()) {
    closeAfterDrain_ = true;
    hide();
    return 0;
  }
  DisconnectFromServers();
  QTimer::singleShot(0, this, &OrvStandardWindow::CloseAndDelete);
  return 0;
}

void OrvStandardWindow::RequestQuitAsync() { QTimer::singleShot(0, this, &OrvStandardWindow::Quit); }
void OrvStandardWindow::CloseAsync() { QTimer::singleShot(0, this, &OrvStandardWindow::CloseAndDelete); }

void OrvStandardWindow::AutomationOutputQueueDrained() {
  if (!closeAfterDrain_) return;
  closeAfterDrain_ = false;
  DisconnectFromHost();
  DisconnectFromServers();
  QTimer::singleShot(0, this, &OrvStandardWindow::CloseAndDelete);
}

void OrvStandardWindow::CloseAndDelete() {
  PrepareForDeletion();
  deleteLater();
}

void OrvStandardWindow::PrepareForDeletion() {
  hostHandler_->Reset();
  mixerHandler_->Reset();
  automationHandler_->Reset();
  OrvWindow::PrepareForDeletion();
}

void OrvStandardWindow::closeEvent(QCloseEvent* e) {
  if (beingDeleted_) {
    e->accept();
    return;
  }
  if (Quit() == 0) {
    e->accept();
  } else {
    e->ignore();
  }
}

bool OrvStandardWindow::CloseRequestHook(QWidget* widget) {
  auto* window = qobject_cast<OrvStandardWindow*>(widget);
  if (window == nullptr) return false;
  window->QuitAll();
  return true;
}

}  // namespace msgkit
