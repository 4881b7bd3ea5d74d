// OrvStandardWindow.cpp — construction, application events, quit and close.
#include "windows/standard/OrvStandardWindow.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/SingleAddressSet.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/HostDaemonSpawner.h"
#include "qtsupport/OrvApplication.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvMessageTransceiverHandler.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "qtsupport/SettingsStore.h"
#include "qtsupport/WindowTypes.h"
#include "windows/standard/BlinkyStatusBarWidget.h"
#include "windows/standard/CustomUtilityButtonsWidget.h"
#include "windows/standard/DeferredMenuEntries.h"
#include "windows/standard/LogCallbackMultiplexer.h"
#include "windows/standard/OrvEditCommands.h"
#include "windows/standard/ProgressBarDialog.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHash>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QSizeGrip>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

namespace msgkit {

// Hands the application's events for a standard window's widgets to that window. One
// filter serves every window and finds the window among the object's ancestors: a filter
// per window made every event of the program visit every window.
class OrvStandardWindow::AppEventWatcher : public QObject {
 public:
  static void Add(OrvStandardWindow* window) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return;
    if (Current().isNull()) Current() = new AppEventWatcher(app);  // deleted with the application
    Current()->windows_.insert(window, window);
  }
  static void Remove(OrvStandardWindow* window) {
    if (!Current().isNull()) Current()->windows_.remove(window);
  }
  static QList<OrvStandardWindow*> Windows() {
    return Current().isNull() ? QList<OrvStandardWindow*>() : Current()->windows_.values();
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (windows_.isEmpty()) return false;
    // The innermost window first, as when each window had its own filter.
    for (QObject* o = watched; o != nullptr; o = o->parent()) {
      if (!o->isWidgetType() || !static_cast<QWidget*>(o)->isWindow()) continue;  // only windows are looked up
      auto found = windows_.constFind(o);
      if (found != windows_.constEnd() && (*found)->FilterApplicationEvent(watched, event)) return true;
    }
    return false;
  }

 private:
  explicit AppEventWatcher(QCoreApplication* app) : QObject(app) { app->installEventFilter(this); }
  static QPointer<AppEventWatcher>& Current() {
    static QPointer<AppEventWatcher> watcher;
    return watcher;
  }
  QHash<const QObject*, OrvStandardWindow*> windows_;
};

QList<OrvStandardWindow*> OrvStandardWindow::ProcessWindows() { return AppEventWatcher::Windows(); }

OrvStandardWindow::OrvStandardWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent,
                                     Qt::WindowFlags flags)
    : OrvWindow(parent, flags),
      args_(args),
      hostControlPointChain_(nullptr, this, 2, NetworkControlPointValueUpdateGateway::kNoAddressLimit),
      hostAutomationChain_(this, true, false, this, 2),
      mixerChain_(this, this, 0, 100),
      automationChain_(this, false, true, this, 1),
      permissionMask_(permissionMask),
      clock_(&CurrentRunTimeMicros),
      hostPort_(GetHostDaemonEndpoints().servicePort) {
  mixerHandler_ = new OrvMessageTransceiverHandler(this);
  automationHandler_ = new OrvMessageTransceiverHandler(this);
  hostHandler_ = new OrvMessageTransceiverHandler(this);
  automationWatcher_ = new AuxAutomationWatcher(this, &automationChain_, 1);
  hostWatcher_ = new AuxAutomationWatcher(this, &hostAutomationChain_, 2);
  IControlPointValueSubscriber::SetGateway(&mixerChain_);
  IAutomationSubscriber::SetGateway(&automationChain_);
  if (OrvApplication* app = GetOrvApplication()) {
    app->TaskStarted();
    connect(this, &QObject::destroyed, app, &OrvApplication::TaskCompleted);
  }
  using H = QMessageTransceiverHandler;
  connect(mixerHandler_, &H::SessionConnected, this, &OrvStandardWindow::ConnectedToMixer);
  connect(mixerHandler_, &H::BeginMessageBatch, this, &OrvStandardWindow::BeginMessageReceivedFromMixerBatch);
  connect(mixerHandler_, &H::SessionDisconnected, this, &OrvStandardWindow::DisconnectFromServersAndReconnect);
  connect(mixerHandler_, &H::MessageReceived, this, &OrvStandardWindow::MessageReceivedFromMixer);
  connect(mixerHandler_, &H::EndMessageBatch, this, &OrvStandardWindow::EndMessageReceivedFromMixerBatch);
  connect(mixerHandler_, &OrvMessageTransceiverHandler::UpdateNetworkActivityIndicators, this,
          &OrvStandardWindow::UpdateNetworkActivityIndicators);
  connect(automationHandler_, &H::SessionConnected, this, &OrvStandardWindow::ConnectedToAutomation);
  connect(automationHandler_, &H::SessionDisconnected, this, &OrvStandardWindow::DisconnectFromServersAndReconnect);
  connect(automationHandler_, &H::BeginMessageBatch, this, &OrvStandardWindow::BeginMessageReceivedFromAutomationBatch);
  connect(automationHandler_, &H::MessageReceived, this, &OrvStandardWindow::MessageReceivedFromAutomation);
  connect(automationHandler_, &H::EndMessageBatch, this, &OrvStandardWindow::EndMessageReceivedFromAutomationBatch);
  connect(automationHandler_, &H::OutputQueueDrained, this, &OrvStandardWindow::AutomationOutputQueueDrained);
  connect(automationHandler_, &OrvMessageTransceiverHandler::UpdateNetworkActivityIndicators, this,
          &OrvStandardWindow::UpdateNetworkActivityIndicators);
  connect(hostHandler_, &H::SessionConnected, this, &OrvStandardWindow::ConnectedToHost);
  connect(hostHandler_, &H::BeginMessageBatch, this, &OrvStandardWindow::BeginMessageReceivedFromHostBatch);
  connect(hostHandler_, &H::SessionDisconnected, this, &OrvStandardWindow::DisconnectedFromHost);
  connect(hostHandler_, &H::MessageReceived, this, &OrvStandardWindow::MessageReceivedFromHost);
  connect(hostHandler_, &H::EndMessageBatch, this, &OrvStandardWindow::EndMessageReceivedFromHostBatch);
  connect(hostHandler_, &H::OutputQueueDrained, this, &OrvStandardWindow::RequestQuitAsync);

  BuildMenus();
  Queue<ServerEntry> defaults;
  (void)defaults.AppendItem(ServerEntry{tr("localhost"), String("127.0.0.1")});
  (void)defaults.AppendItem(ServerEntry{tr("Default Frame"), String("192.168.1.200")});
  BuildServersMenu(defaults);
  // The I/O threads' lines reach the windows through the multiplexer too.
  logMultiplexed_ = LogCallbackMultiplexer::Get().AddWindow(this) == 0;

  auto* container = new CustomUtilityButtonsWidget(CustomUtilityButtonsWidget::kContainerMode, this, this);
  auto* column = new QVBoxLayout(container);
  column->setContentsMargins(1, 1, 1, 1);
  column->setSpacing(0);
  clientArea_ = new QWidget(container);
  clientArea_->setAutoFillBackground(true);
  column->addWidget(clientArea_, 10);
  utilityStrip_ = new CustomUtilityButtonsWidget(CustomUtilityButtonsWidget::kStripMode, this, container);
  utilityStripLayout_ = new QHBoxLayout(utilityStrip_);
  utilityStripLayout_->setContentsMargins(4, 4, 4, 4);
  utilityStripLayout_->setSpacing(0);
  column->addWidget(utilityStrip_, 0);
  utilityStrip_->hide();  // shown while it holds a button
  setCentralWidget(container);
  AppEventWatcher::Add(this);

  // The window's own subscriptions leave with the subclass's in one batch (InitializeWindow).
  automationChain_.BeginBatch();
  for (const char* path : {"default/policies/*", "default/policies/*/apdata", "default/(title,deftitle,undo,redo)",
                           "default/kmaps/*"}) {
    (void)automationChain_.SubscribeToNodes(String(path), ConstQueryFilterRef(), automationWatcher_, false);
  }
  BuildStatusBar();
  pingTimer_ = new QTimer(this);
  connect(pingTimer_, &QTimer::timeout, this, &OrvStandardWindow::PingServers);
  (void)hostAutomationChain_.SubscribeToNodes(String("/*/*/orv"), ConstQueryFilterRef(), hostWatcher_, false);
  // Window-level control points. The server's project checksum is only held: with it in the
  // chain, a progress row that begins knows the checksum from before its data was sent, where
  // a subscription of its own might first be answered after the load.
  for (const ControlPointAddress& address :
       {ControlPointAddress(component::kSystem, component::kLowLevel, component::kMeter, component::kServer),
        ControlPointAddress(component::kSystem, component::kTimeCode, component::kEnable),
        ControlPointAddress(component::kAutomation, component::kEnable),
        ControlPointAddress(component::kServer, component::kChecksum)}) {
    (void)mixerChain_.AddMixerSubscription(SingleAddressSet(address), this);
  }
  AccessPoliciesChanged();  // privileged items start off until the access check completes
  ConnectProjectMenu();
  ScheduleUpdateWindowStatus();
  UpdateLogNotifier();
  (void)LoadGlobalPreferencesFromRegistry();  // until "prefs" exists the defaults hold
}

OrvStandardWindow::~OrvStandardWindow() {
  AppEventWatcher::Remove(this);
  if (logMultiplexed_) (void)LogCallbackMultiplexer::Get().RemoveWindow(this);
  ClearKeyMappings();
  // Rows waiting for the DSPs leave the mixer chain in their destructors, so they go while
  // the chain still exists, not with the other children after it.
  delete progressDialog_.data();
  // Nothing more goes out while the chains let go of their subscribers.
  mixerConnected_ = automationConnected_ = hostConnected_ = false;
  IControlPointValueSubscriber::SetGateway(nullptr);
  IAutomationSubscriber::SetGateway(nullptr);
  delete automationWatcher_;
  delete hostWatcher_;
  for (auto* chain : {&mixerChain_, &hostControlPointChain_}) chain->DetachAllSubscribers();
  for (auto* chain : {&hostAutomationChain_, &automationChain_}) chain->DetachAllSubscribers();
}

void OrvStandardWindow::InitializeWindow() {
  (void)automationChain_.EndBatch();
  hostConnectionWanted_ = true;
  EnsureHostDaemonConnection();
}

bool OrvStandardWindow::FilterApplicationEvent(QObject* watched, QEvent* event) {
  // Mapped keys come before the window's own uses of them (table paging, typing into the
  // chat, Return to capture): those run in the subclasses' HandleApplicationEvent, most
  // of them before this class's part of it.
  if (event->type() == QEvent::KeyPress && DispatchKeyMapping(static_cast<QKeyEvent*>(event), true)) return true;
  return HandleApplicationEvent(watched, event);
}

bool OrvStandardWindow::HandleApplicationEvent(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      return watched != this && mouse->button() == Qt::LeftButton && activationTime_ != 0 &&
             clock_() <= activationTime_ + kClickProtectionMicros && qobject_cast<QSizeGrip*>(watched) == nullptr;
    }
    case QEvent::KeyPress: {
      const auto* key = static_cast<QKeyEvent*>(event);
      switch (key->key()) {
        case Qt::Key_F1:
        case Qt::Key_F2:
        case Qt::Key_F3:
        case Qt::Key_F4:
          HandleCueFocusKey(key->key());
          return true;
        case Qt::Key_F11:
        case Qt::Key_F12:
          SelectNeighbourWindow(key->key() == Qt::Key_F12);
          return true;
        default:
          return false;
      }
    }
    case QEvent::ShortcutOverride: {
      auto* key = static_cast<QKeyEvent*>(event);
      // Entries of menus not yet shown take their shortcuts at the first press that could
      // be one (every entry's has Ctrl or Alt), not when the window is activated: windows
      // are activated in turn as a layout opens, and a key press is asked here before
      // Qt looks for a shortcut.
      if ((key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0 && isActiveWindow()) {
        for (DeferredMenuEntries* held : heldMenuEntries_) held->SetWindowActive(true);
        // Alt with a key may be a menu's mnemonic: the menus are made before the menu bar
        // looks for it (making them renews the bar's mnemonics).
        if ((key->modifiers() & Qt::AltModifier) != 0) (void)menuBar();
      }
      // A mapped key wins over menu and action shortcuts: the accepted override makes
      // Qt deliver the key as a key press, which FilterApplicationEvent dispatches.
      if (!DispatchKeyMapping(key, false)) return false;
      key->accept();
      return true;
    }
    case QEvent::FocusIn:
    case QEvent::FocusOut:
      if (editCommands_ != nullptr) editCommands_->FocusChanged(watched, event->type() == QEvent::FocusIn);
      return false;
    case QEvent::WindowActivate:
      if (watched != this) return false;
      if (activationTime_ == 0) activationTime_ = std::max<uint64_t>(clock_(), 1);
      return false;
    case QEvent::WindowDeactivate:
      if (watched != this) return false;
      activationTime_ = 0;
      for (DeferredMenuEntries* held : heldMenuEntries_) held->SetWindowActive(false);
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

void OrvStandardWindow::AboutToShowMenu() { openMenuCount_++; }
void OrvStandardWindow::AboutToHideMenu() { openMenuCount_--; }

void OrvStandardWindow::QuitAll() {
  bool asked = false;
  if (ConfirmDiscardUnsavedChanges(tr("Quit"), true, &asked) != 0) return;
  if (hostConnected_) {
    if (asked && StartAutoBackupThen("QuitAll()") == 0) return;
    MessageRef quit = GetMessageFromPool(MakeTypeCode("ovh1"));
    // The other windows of the machine quit; this one once the request has gone out.
    if (quit && hostAutomationChain_.SendMessageToServer(quit, nullptr) == 0 && hostHandler_->RequestDrainedSignal() == 0) {
      return;
    }
  }
  QTimer::singleShot(0, this, &OrvStandardWindow::Quit);
}

int OrvStandardWindow::Quit() {
  if (beingDeleted_) return 0;
  // The next start opens this window's type: the type of the window the operator quit
  // from, not of those that its quit notice closed after it.
  if (!property("sv_quitByOtherWindow").toBool() && SaveMessageToRegistry("defaultwintype", Message(GetWindowType())) != 0) {
    (void)WriteLogLine(kLogWarning, "Couldn't save the default window type.\n");
  }
  // The last state of the type is what its next window starts from.
  uploadDeadlineMicros_ = 0;
  UploadState(true);
  beingDeleted_ = true;
  DisconnectFromHost();
  mixerChain_.DetachAllSubscribers();
  hostControlPointChain_.DetachAllSubscribers();
  hostAutomationChain_.DetachAllSubscribers();
  automationChain_.DetachAllSubscribers();
  if (automationConnected_ && RequestAutomationDrainNotification()) {
    closeAfterDrain_ = true;
    hide();
    return 0;
  }
  DisconnectFromHost();
  DisconnectFromServers();
  QTimer::singleShot(0, this, &OrvStandardWindow::CloseAndDelete);
  return 0;
}

void OrvStandardWindow::RequestQuitAsync() { QTimer::singleShot(0, this, &OrvStandardWindow::Quit); }
void OrvStandardWindow::CloseAsync() { QTimer::singleShot(0, this, &OrvStandardWindow::CloseAndDelete); }

bool OrvStandardWindow::RequestAutomationDrainNotification() {
  return automationConnected_ && automationHandler_->RequestDrainedSignal() == 0;
}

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
  mixerChain_.DetachAllSubscribers();
  hostControlPointChain_.DetachAllSubscribers();
  hostAutomationChain_.DetachAllSubscribers();
  automationChain_.DetachAllSubscribers();
  OrvWindow::PrepareForDeletion();
}

int32_t OrvStandardWindow::StartAutoBackupThen(const char* slot) {
  disconnect(this, &OrvStandardWindow::AutoBackupComplete, this, &OrvStandardWindow::CloseAndDelete);
  disconnect(this, &OrvStandardWindow::AutoBackupComplete, this, &OrvStandardWindow::QuitAll);
  if (slot != nullptr) {
    const bool quit = qstrcmp(slot, "QuitAll()") == 0;
    if (quit) {
      connect(this, &OrvStandardWindow::AutoBackupComplete, this, &OrvStandardWindow::QuitAll);
    } else {
      connect(this, &OrvStandardWindow::AutoBackupComplete, this, &OrvStandardWindow::CloseAndDelete);
    }
    autoBackupInProgress_ = true;
    if (BackupProject() == 0) return 0;
    disconnect(this, &OrvStandardWindow::AutoBackupComplete, this, &OrvStandardWindow::CloseAndDelete);
    disconnect(this, &OrvStandardWindow::AutoBackupComplete, this, &OrvStandardWindow::QuitAll);
  }
  autoBackupInProgress_ = false;
  return -1;
}

void OrvStandardWindow::closeEvent(QCloseEvent* e) {
  if (beingDeleted_) {
    e->accept();
    return;
  }
  bool asked = false;
  if (ConfirmDiscardUnsavedChanges(tr("Quit"), false, &asked) != 0 ||
      (asked && StartAutoBackupThen("CloseAndDelete()") == 0)) {
    e->ignore();  // kept, or closed once the backup is written
    return;
  }
  if (Quit() == 0) {
    e->accept();
  } else {
    e->ignore();
  }
}

void OrvStandardWindow::showEvent(QShowEvent* e) {
  OrvWindow::showEvent(e);
  MarkControlPointChains(true);
  ApplyUDPMeteringSetting();
  UpdateWindowModeActions();
  UpdateWindowsMenuCheckmarks();
  if (!beingDeleted_) RequestDelayedWindowStateUpload();
}

void OrvStandardWindow::hideEvent(QHideEvent* e) {
  OrvWindow::hideEvent(e);
  UpdateWindowModeActions();
  if (!beingDeleted_) RequestDelayedWindowStateUpload();
}

bool OrvStandardWindow::CloseRequestHook(QWidget* widget) {
  auto* window = qobject_cast<OrvStandardWindow*>(widget);
  if (window == nullptr) return false;
  window->QuitAll();
  return true;
}

}  // namespace msgkit
