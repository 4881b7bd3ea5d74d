// OrvStandardWindow.cpp — construction, standard menus, status bar, application events, quit and close.
#include "windows/OrvStandardWindow.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/SingleAddressSet.h"
#include "qtsupport/HostDaemonSpawner.h"
#include "windows/BlinkyStatusBarWidget.h"
#include "windows/CustomUtilityButtonsWidget.h"
#include "windows/LogCallbackMultiplexer.h"
#include "windows/OrvEditCommands.h"
#include "windows/ProgressBarDialog.h"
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
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSizeGrip>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

namespace msgkit {

namespace {

// Parsing a shortcut text is a large part of building a window's menus, and every window
// builds the same ones: parse each translated text once.
QKeySequence ParsedKeySequence(const QString& text) {
  // The translated text itself is the key, so entries with equal text share one parsed sequence. A
  // text that doesn't parse is cached as well, as whatever QKeySequence made of it.
  static QHash<QString, QKeySequence> parsed;
  auto found = parsed.constFind(text);
  if (found != parsed.constEnd()) return found.value();
  const QKeySequence sequence(text);
  parsed.insert(text, sequence);
  return sequence;
}

}  // namespace

// k is the zero-based place of an entry among the window types listed in the Windows menu, not a
// type code. Places 0 to 9 use Ctrl, the next ten Alt and the ten after that Ctrl+Alt. Places from
// kNumNumberedWindowEntries on all get the same text shortcut.
QKeySequence GetWindowEntryShortcut(uint32_t k) {
  if (k >= kNumNumberedWindowEntries) {
    return ParsedKeySequence(QCoreApplication::translate("OrvStandardWindow", "Ctrl+Alt+-", "Windows|Misc"));
  }
  static const int kRowModifiers[] = {Qt::CTRL, Qt::ALT, Qt::CTRL | Qt::ALT};
  // Digits run 1 to 9 and then 0, as on the keyboard's number row. k = 0 gives (0 + 1) % 10 = 1,
  // so Ctrl+1; k = 9 gives 0, so Ctrl+0; k = 25 gives digit 6 in row 2, so Ctrl+Alt+6.
  const int digit = static_cast<int>(((k % 10) + 1) % 10);
  // The clamp to 2 keeps the row inside kRowModifiers whatever the size of
  // kNumNumberedWindowEntries. A place of 30 or more would repeat the keys of the third row.
  return QKeySequence(kRowModifiers[std::min<uint32_t>(k / 10, 2)] | (Qt::Key_0 + digit));
}

// Watches the application's events and hands those for the window's widgets to it.
class OrvStandardWindow::AppEventWatcher : public QObject {
 public:
  // The window is the QObject parent, but the window's destructor deletes the watcher explicitly
  // and early, so that the filter is gone before the rest is taken apart.
  explicit AppEventWatcher(OrvStandardWindow* window) : QObject(window), window_(window) {
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
  }
  // The application object may already be gone when a window is destroyed late, so its instance is
  // looked up again rather than kept.
  ~AppEventWatcher() override {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
  }
  // A filter on the application sees the events of other windows too. Walking up the parents picks
  // out the window itself and whatever is parented below it. Returning true swallows the event;
  // events of unrelated objects fall through with false and are delivered as usual.
  bool eventFilter(QObject* watched, QEvent* event) override {
    for (QObject* o = watched; o != nullptr; o = o->parent()) {
      if (o == window_) return window_->HandleApplicationEvent(watched, event);
    }
    return false;
  }

 private:
  OrvStandardWindow* window_;
};

// Hands the node updates of one chain to the window with its id.
class OrvStandardWindow::AuxAutomationWatcher : public IAutomationSubscriber {
 public:
  // The constructor of the window makes one watcher with id 1 for automationChain_ and one with id
  // 2 for hostAutomationChain_. Both end in the same NodeUpdated, where the id is what tells equal
  // paths from the two chains apart.
  AuxAutomationWatcher(OrvStandardWindow* window, IAutomationUpdateGateway* gateway, int32_t id)
      : IAutomationSubscriber(gateway), window_(window), id_(id) {}
  void NodeDataUpdated(const String& path, const MessageRef& data) override { window_->NodeUpdated(path, data, id_); }

 private:
  OrvStandardWindow* window_;
  int32_t id_;
};

namespace {

// A transparent image of `size` drawn by `draw`.
template <class Draw>
QPixmap DrawIndicatorImage(QSize size, Draw draw) {
  QPixmap pixmap(size);
  // A new QPixmap has undefined contents, so it must be filled before anything is drawn over it.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  draw(painter);
  return pixmap;
}

// An arrow up (upload) or down (download).
QPixmap ActivityImage(bool up) {
  return DrawIndicatorImage(QSize(16, 16), [up](QPainter& p) {
    const QColor colour = up ? QColor(0x20, 0x90, 0x30) : QColor(0x20, 0x50, 0xC0);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // The shaft is 4 wide and centred on x = 8, under the tip. The up arrow has its head from y =
    // 2 to 9 and its shaft from 9 to 14; the down arrow is its mirror image, with the shaft from 2
    // to 7 and the head from 7 to 14, so the two parts meet without a gap.
    const QPolygonF head = up ? QPolygonF({QPointF(8, 2), QPointF(14, 9), QPointF(2, 9)})
                              : QPolygonF({QPointF(8, 14), QPointF(14, 7), QPointF(2, 7)});
    p.drawPolygon(head);
    p.drawRect(up ? QRectF(6, 9, 4, 5) : QRectF(6, 2, 4, 5));
  });
}

// A page of text lines in one colour.
QPixmap LogAlertImage(bool dark) {
  return DrawIndicatorImage(QSize(20, 16), [dark](QPainter& p) {
    p.setPen(QPen(dark ? QColor(0x8F, 0x8F, 0x8F) : QColor(Qt::black), 1));
    p.setBrush(Qt::NoBrush);
    // The half coordinates put the one-pixel pen on pixel centres, which keeps the lines sharp
    // under antialiasing.
    p.drawRect(QRectF(4.5, 1.5, 11, 13));
    // y takes the values 4, 7 and 10, giving three lines at 4.5, 7.5 and 10.5, all within the page
    // outline that runs from 1.5 to 14.5.
    for (int y = 4; y <= 12; y += 3) p.drawLine(QPointF(6.5, y + 0.5), QPointF(13.5, y + 0.5));
  });
}

// A bell.
QPixmap PageAlertImage() {
  return DrawIndicatorImage(QSize(20, 16), [](QPainter& p) {
    p.setPen(QPen(QColor(0x70, 0x50, 0x00), 1));
    p.setBrush(QColor(0xE8, 0xB8, 0x20));
    QPainterPath bell;
    bell.moveTo(4, 12);
    // The two curves mirror each other about x = 10: from the left rim at (4, 12) to the top at
    // (10, 3) and down to the right rim at (16, 12). The small ellipse drawn afterwards is the
    // clapper just below the rim.
    bell.cubicTo(6, 11, 6, 3, 10, 3);
    bell.cubicTo(14, 3, 14, 11, 16, 12);
    bell.closeSubpath();
    p.drawPath(bell);
    p.drawEllipse(QPointF(10, 13.5), 1.5, 1.5);
  });
}

}  // namespace

// Id 1 shows the upload arrow and any other id the download arrow. The images are function statics
// because a QPixmap needs a running GUI application; they are drawn at the first label and shared
// by the later ones.
NetworkActivityIndicatorLabel::NetworkActivityIndicatorLabel(int32_t id, QWidget* parent) : QLabel(parent), id_(id) {
  static const QPixmap kUp = ActivityImage(true);
  static const QPixmap kDown = ActivityImage(false);
  setPixmap(id == 1 ? kUp : kDown);
}

// Construction leaves automationChain_ inside an open batch, so InitializeWindow has to follow
// once the subclass has added its own subscriptions. The handlers must exist before the signals
// are connected, and the menus before the servers menu and the privileged actions are filled in or
// updated.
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
  // The watchers are subscribers apart from the window itself, so the standard subscriptions made
  // through them don't mix with those a subclass makes in the window's own name.
  automationWatcher_ = new AuxAutomationWatcher(this, &automationChain_, 1);
  hostWatcher_ = new AuxAutomationWatcher(this, &hostAutomationChain_, 2);
  // The window is itself a subscriber of the mixer and automation chains. Its base classes are
  // constructed before the chain members, so the gateways can only be set here, in the body.
  IControlPointValueSubscriber::SetGateway(&mixerChain_);
  IAutomationSubscriber::SetGateway(&automationChain_);
  // Each TaskStarted is matched by one TaskCompleted. QObject emits destroyed from its own
  // destructor, so the task counts as finished only after this class's destructor and members are
  // done.
  if (OrvApplication* app = GetOrvApplication()) {
    app->TaskStarted();
    connect(this, &QObject::destroyed, app, &OrvApplication::TaskCompleted);
  }
  using H = QMessageTransceiverHandler;
  // The mixer and automation connections share one disconnect slot, so losing either one is
  // handled as losing the servers. The host connection below has a slot of its own and doesn't
  // take part in that.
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
  // QuitAll asks for this signal after it has sent the quit request to the host, so the window
  // quits only once that request has left the output queue.
  connect(hostHandler_, &H::OutputQueueDrained, this, &OrvStandardWindow::RequestQuitAsync);

  BuildMenus();
  // These entries are handed to BuildServersMenu as defaults. The menu they belong to was created
  // by BuildMenus, which therefore has to run first.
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
  // With stretch 10 against 0 for the strip, the client area takes the spare height and the strip
  // keeps to the height it needs.
  column->addWidget(clientArea_, 10);
  utilityStrip_ = new CustomUtilityButtonsWidget(CustomUtilityButtonsWidget::kStripMode, this, container);
  utilityStripLayout_ = new QHBoxLayout(utilityStrip_);
  utilityStripLayout_->setContentsMargins(4, 4, 4, 4);
  utilityStripLayout_->setSpacing(0);
  column->addWidget(utilityStrip_, 0);
  utilityStrip_->hide();  // shown while it holds a button
  setCentralWidget(container);
  appEventWatcher_ = new AppEventWatcher(this);

  // The window's own subscriptions leave with the subclass's in one batch (InitializeWindow).
  automationChain_.BeginBatch();
  // These subscriptions go through the watcher with id 1 and stay in the batch just opened. Their
  // results are dropped, so a pattern that fails to subscribe doesn't stop the window from being
  // built.
  for (const char* path : {"default/policies/*", "default/policies/*/apdata", "default/(title,deftitle,undo,redo)",
                           "default/kmaps/*"}) {
    (void)automationChain_.SubscribeToNodes(String(path), ConstQueryFilterRef(), automationWatcher_, false);
  }
  BuildStatusBar();
  // The timer is only created and wired here; this constructor sets no interval and doesn't start
  // it.
  pingTimer_ = new QTimer(this);
  connect(pingTimer_, &QTimer::timeout, this, &OrvStandardWindow::PingServers);
  (void)hostAutomationChain_.SubscribeToNodes(String("/*/*/orv"), ConstQueryFilterRef(), hostWatcher_, false);
  // Window-level control points.
  for (const ControlPointAddress& address :
       {ControlPointAddress(component::kSystem, component::kLowLevel, component::kMeter, component::kServer),
        ControlPointAddress(component::kSystem, component::kTimeCode, component::kEnable),
        ControlPointAddress(component::kAutomation, component::kEnable)}) {
    (void)mixerChain_.AddMixerSubscription(SingleAddressSet(address), this);
  }
  AccessPoliciesChanged();  // privileged items start off until the access check completes
  ConnectProjectMenu();
  ScheduleUpdateWindowStatus();
  UpdateLogNotifier();
  (void)LoadGlobalPreferencesFromRegistry();  // until "prefs" exists the defaults hold
}

// Builds the two alert icons and the activity arrows. The bar shows permanent widgets in the order
// they are added: log alert, page alert, then the arrows.
void OrvStandardWindow::BuildStatusBar() {
  // Both shades are drawn once for the process, while each window picks one of them for itself
  // when it builds its status bar.
  static const QPixmap kLogImage = LogAlertImage(false);
  static const QPixmap kDarkLogImage = LogAlertImage(true);
  logAlert_ = new BlinkyStatusBarWidget(
      tr("A new message has appeared in the system log.  Click to open the Log Window."),
      tr("Log Alert indicator:  this icon will blink if an important new message has appeared in the system log."),
      this);
  // Only a positive result selects the dark image; zero and negative values get the light one.
  logAlert_->setPixmap(IsDarkColorSchemeEnabled() > 0 ? kDarkLogImage : kLogImage);
  connect(logAlert_, &BlinkyStatusBarWidget::BlinkyStatusBarWidgetClicked, this,
          &OrvStandardWindow::RespondToLogButtonPress);
  static const QPixmap kPageImage = PageAlertImage();
  pageAlert_ = new BlinkyStatusBarWidget(
      tr("Another user is paging you.  Click to open the Chat Window."),
      tr("Page Alert indicator:  this icon will blink if someone has paged you from their Chat Window."), this);
  pageAlert_->setPixmap(kPageImage);
  connect(pageAlert_, &BlinkyStatusBarWidget::BlinkyStatusBarWidgetClicked, this, &OrvStandardWindow::RespondToPage);
  // Both arrows sit in one container, so hiding or showing it affects them together.
  activityContainer_ = new QWidget(this);
  auto* row = new QHBoxLayout(activityContainer_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  uploadIndicator_ = new NetworkActivityIndicatorLabel(1, activityContainer_);
  downloadIndicator_ = new NetworkActivityIndicatorLabel(2, activityContainer_);
  row->addWidget(uploadIndicator_);
  row->addWidget(downloadIndicator_);
  statusBar()->addPermanentWidget(logAlert_);
  statusBar()->addPermanentWidget(pageAlert_);
  statusBar()->addPermanentWidget(activityContainer_);
  activityContainer_->hide();
}

// The order matters throughout: first the sources of events and log lines are cut off, then the
// things that use the chains are released, and last the chains let go of whoever is still
// subscribed.
OrvStandardWindow::~OrvStandardWindow() {
  delete appEventWatcher_;  // removes the application event filter
  // logMultiplexed_ is set only if AddWindow succeeded, so a window that was never registered
  // isn't removed.
  if (logMultiplexed_) (void)LogCallbackMultiplexer::Get().RemoveWindow(this);
  ClearKeyMappings();
  // Rows waiting for the DSPs leave the mixer chain in their destructors, so they go while
  // the chain still exists, not with the other children after it.
  delete progressDialog_.data();
  // Nothing more goes out while the chains let go of their subscribers.
  mixerConnected_ = automationConnected_ = hostConnected_ = false;
  // The chain members are destroyed before the base classes. Without this the window's subscriber
  // bases would still point at a destroyed gateway when their own destructors run.
  IControlPointValueSubscriber::SetGateway(nullptr);
  IAutomationSubscriber::SetGateway(nullptr);
  // The watchers were made with the addresses of the chains, so they have to go while those
  // members still exist.
  delete automationWatcher_;
  delete hostWatcher_;
  // Catches subscribers that are still attached. Two loops are needed because the control point
  // chains and the automation chains are of different types and can't share one list.
  for (auto* chain : {&mixerChain_, &hostControlPointChain_}) chain->DetachAllSubscribers();
  for (auto* chain : {&hostAutomationChain_, &automationChain_}) chain->DetachAllSubscribers();
}

// Call this once, after the subclass is constructed. It ends the batch the window's constructor
// opened, and only then is the host connection wanted and sought.
void OrvStandardWindow::InitializeWindow() {
  (void)automationChain_.EndBatch();
  hostConnectionWanted_ = true;
  EnsureHostDaemonConnection();
}

// Compares the text a user reads: ampersands and one trailing ellipsis are dropped first. An entry
// built from "S&ave Project As" plus dots is found as "Save Project As" and isn't confused with
// "Save Project". The argument must be the translated text. Submenus aren't searched, the first
// match wins, and null means there is none.
QAction* OrvStandardWindow::FindMenuAction(QMenu* menu, const QString& text) const {
  const QString dots = Ellipsis();
  for (QAction* action : menu->actions()) {
    QString plain = action->text();
    plain.remove('&');
    if (plain.endsWith(dots)) plain.chop(dots.size());
    if (plain == text) return action;
  }
  return nullptr;
}

// Places the menu directly before the Windows menu, so BuildMenus must have run. The action
// returned is the menu's entry in the menu bar.
QAction* OrvStandardWindow::InsertMenu(const QString& title, QMenu* menu) {
  menu->setTitle(title);
  HookMenuActivity(menu);
  return menuBar()->insertMenu(windowsMenu_->menuAction(), menu);
}

// Hook each menu once: a second call would connect the slots again and make every opening count
// twice. The Select Server submenu is added straight to its parent and isn't hooked here.
void OrvStandardWindow::HookMenuActivity(QMenu* menu) {
  connect(menu, &QMenu::aboutToShow, this, &OrvStandardWindow::AboutToShowMenu);
  connect(menu, &QMenu::aboutToHide, this, &OrvStandardWindow::AboutToHideMenu);
}

// The menu texts and FindMenuAction both take their dots from here, so that the suffix added to a
// text is the one stripped again.
QString OrvStandardWindow::Ellipsis() const { return GetSymbolText(11, fontMetrics()); }

QMenu* OrvStandardWindow::AddMenu(const QString& title) {
  QMenu* menu = menuBar()->addMenu(title);
  HookMenuActivity(menu);
  return menu;
}

// The first -1 stands where a window type entry passes its type code, so plain commands carry no
// type.
QAction* OrvStandardWindow::AddAction(QMenu* menu, const QString& text, const QKeySequence& shortcut,
                                      bool checkable) {
  return AddMenuAction(menu, text, shortcut, -1, -1, checkable);
}

// Entries made without `on` get no slot in this function. The project entries are left to
// ConnectProjectMenu, which the constructor calls later, and the edit entries to OrvEditCommands.
// Menus appear in the bar in the order they are added here.
void OrvStandardWindow::BuildMenus() {
  const QString dots = Ellipsis();
  // The second argument is the translation's disambiguation, so the shortcut of each command can
  // be translated separately even where the key text is the same.
  auto key = [](const char* text, const char* context) { return ParsedKeySequence(tr(text, context)); };
  // Records the action together with the number of the privilege it needs, for
  // AccessPoliciesChanged to work through. It returns the action, as `on` does, so the two can be
  // nested around AddAction.
  auto privileged = [this](QAction* action, int32_t privilege) {
    (void)privilegedActions_.AppendItem(PrivilegedAction{action, privilege});
    return action;
  };
  auto on = [this](QAction* action, void (OrvStandardWindow::*slot)()) {
    connect(action, &QAction::triggered, this, slot);
    return action;
  };

  networkMenu_ = AddMenu(tr("&Network"));
  selectServerMenu_ = networkMenu_->addMenu(tr("&Select Server"));
  // The checkmarks are brought up to date each time the submenu opens instead of whenever the
  // connection changes.
  connect(selectServerMenu_, &QMenu::aboutToShow, this, &OrvStandardWindow::UpdateServersMenuCheckboxes);
  disconnectAction_ = on(AddAction(networkMenu_, tr("Disconnect")), &OrvStandardWindow::UserDisconnectFromServers);
  disconnectAllAction_ = on(AddAction(networkMenu_, tr("Disconnect All")), &OrvStandardWindow::ReconnectAll);
  networkMenu_->addSeparator();
  useUdpMeteringAction_ = AddAction(networkMenu_, tr("Use UDP Metering"), QKeySequence(), true);
  // QAction emits triggered when the user activates it, not on setChecked, so setting the first
  // state doesn't run the toggle slot. The same holds for the other checkable entries.
  useUdpMeteringAction_->setChecked(true);
  on(useUdpMeteringAction_, &OrvStandardWindow::ToggleUDPBroadcastEnabled);
  networkMenu_->addSeparator();
  on(AddAction(networkMenu_, tr("&About") + dots), &OrvStandardWindow::About);
  networkMenu_->addSeparator();
  on(AddAction(networkMenu_, tr("&Quit"), key("Ctrl+Q", "Network|Quit")), &OrvStandardWindow::QuitAll);

  projectsMenu_ = AddMenu(tr("&Projects"));
  privileged(AddAction(projectsMenu_, tr("Clear Project")), 1);
  privileged(AddAction(projectsMenu_, tr("Open Default Project") + dots), 1);
  privileged(AddAction(projectsMenu_, tr("&Open Project") + dots, key("Ctrl+O", "Projects|Open")), 1);
  privileged(AddAction(projectsMenu_, tr("&Merge Project") + dots), 1);
  projectsMenu_->addSeparator();
  AddAction(projectsMenu_, tr("&Backup Project"), key("Ctrl+B", "Projects|Backup"));
  saveProjectAction_ = AddAction(projectsMenu_, tr("&Save Project"), key("Ctrl+S", "Projects|Save"));
  AddAction(projectsMenu_, tr("S&ave Project As") + dots, key("Ctrl+Shift+S", "Projects|SaveAs"));
  saveProjectAsDefaultAction_ = AddAction(projectsMenu_, tr("Save Project As &Default"));
  projectsMenu_->addSeparator();
  privileged(AddAction(projectsMenu_, tr("Open Project From Flash")), 1);
  privileged(AddAction(projectsMenu_, tr("Save Project To Flash")), 3);
  projectsMenu_->addSeparator();
  // Setting the title is its own privilege, not that of saving to flash.
  privileged(AddAction(projectsMenu_, tr("Set Project Title") + dots), 4);
  AddAction(projectsMenu_, tr("Generate Project Report") + dots);
  projectsMenu_->addSeparator();
  AddAction(projectsMenu_, tr("Save CPX Troubleshooting Info"));

  editMenu_ = AddMenu(tr("&Edit"));
  undoAction_ = AddAction(editMenu_, tr("Undo"), key("Ctrl+Z", "Edit|Undo"));
  redoAction_ = AddAction(editMenu_, tr("Redo"), key("Ctrl+Y", "Edit|Redo"));
  editMenu_->addSeparator();
  clearUndoAction_ = AddAction(editMenu_, tr("Clear Undo History"));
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
  // Made last because it is given the edit menu with its entries already in place.
  editCommands_ = new OrvEditCommands(this, editMenu_);

  mixerMenu_ = AddMenu(tr("&Mixer"));
  pauseFadesAction_ = on(AddAction(mixerMenu_, tr("Pause Fades"), key("Ctrl+P", "Mixer|PauseFades")),
                         &OrvStandardWindow::PauseFades);
  resumeFadesAction_ = on(AddAction(mixerMenu_, tr("Resume Fades"), key("Ctrl+Shift+P", "Mixer|ResumeFades")),
                          &OrvStandardWindow::ResumeFades);
  privileged(on(AddAction(mixerMenu_, tr("Finish Fades"), key("Ctrl+;", "Mixer|FinishFades")),
                &OrvStandardWindow::FinishFades),
             5);
  privileged(on(AddAction(mixerMenu_, tr("Cancel Fades"), key("Ctrl+/", "Mixer|CancelFades")),
                &OrvStandardWindow::CancelFades),
             5);
  mixerMenu_->addSeparator();
  privileged(on(AddAction(mixerMenu_, tr("Cancel Trajectories"), key("Ctrl+\\", "Mixer|CancelTrajectories")),
                &OrvStandardWindow::CancelTrajectories),
             6);
  privileged(on(AddAction(mixerMenu_, tr("Stop All Cue List Players"), key("Ctrl+Shift+/", "Mixer|StopAllCueListPlayers")),
                &OrvStandardWindow::StopAllCueListPlayers),
             7);
  mixerMenu_->addSeparator();
  followChannelSelectsAction_ = AddAction(mixerMenu_, tr("Follow Channel Selects"), QKeySequence(), true);
  followChannelSelectsAction_->setChecked(true);
  on(followChannelSelectsAction_, &OrvStandardWindow::ToggleFollowChannelSelects);
  mixerMenu_->addSeparator();
  timeCodeAction_ = on(AddAction(mixerMenu_, tr("Time Code Processing Enabled"), QKeySequence(), true),
                       &OrvStandardWindow::ToggleEnableTimeCode);
  mixerMenu_->addSeparator();
  privileged(AddAction(mixerMenu_, tr("Track from Top"), key("Ctrl+Shift+Alt+T", "Mixer|TrackFromTop")), 10);
  mixerMenu_->addSeparator();
  // Silence! is checked against System Mute in AccessPoliciesChanged.
  silenceAction_ = on(AddAction(mixerMenu_, tr("Silence!"), key("Ctrl+Shift+Alt+S", "Mixer|Silence")),
                      &OrvStandardWindow::Silence);
  privileged(on(AddAction(mixerMenu_, tr("Master Stop"), key("Ctrl+Shift+Alt+M", "Mixer|MasterStop")),
                &OrvStandardWindow::MasterStop),
             9);

  layoutMenu_ = AddMenu(tr("&Layout"));
  toolTipsAction_ = on(AddAction(layoutMenu_, tr("ToolTips Enabled"), QKeySequence(), true),
                       &OrvStandardWindow::ToggleToolTipsEnabled);
  toolTipsAction_->setChecked(AreToolTipsEnabled());
  layoutMenu_->addSeparator();
  on(AddAction(layoutMenu_, tr("&Open Layout") + dots, key("Ctrl+-", "Layout|OpenLayout")),
     &OrvStandardWindow::ExclusiveOpenLayoutRequester);
  on(AddAction(layoutMenu_, tr("&Open More Layout") + dots, key("Ctrl+_", "Layout|OpenMoreLayout")),
     &OrvStandardWindow::OpenLayoutRequester);
  layoutMenu_->addSeparator();
  saveLayoutAction_ = on(AddAction(layoutMenu_, tr("&Save Layout")), &OrvStandardWindow::SaveLayout);
  on(AddAction(layoutMenu_, tr("S&ave Layout As") + dots), &OrvStandardWindow::SaveLayoutAsRequester);
  on(AddAction(layoutMenu_, tr("Save Layout As &Default")), &OrvStandardWindow::SaveLayoutAsDefault);
  layoutMenu_->addSeparator();
  on(AddAction(layoutMenu_, tr("Add Custom Utility Button") + dots, QKeySequence(tr("Ctrl+'"))),
     &OrvStandardWindow::AddCustomUtilityButton);
  layoutMenu_->addSeparator();
  multiprocessAction_ = on(AddAction(layoutMenu_, tr("Launch Windows in Separate Processes"), QKeySequence(), true),
                           &OrvStandardWindow::ToggleMultiprocessEnabled);
  layoutMenu_->addSeparator();
  darkAction_ = on(AddAction(layoutMenu_, tr("Use Dark Color Scheme"), QKeySequence(), true),
                   &OrvStandardWindow::ToggleDarkEnabled);

  // Added last, so it stands at the right end of the bar; InsertMenu uses it as the anchor for
  // menus that come later.
  windowsMenu_ = AddMenu(tr("&Windows"));
  on(AddAction(windowsMenu_, tr("&Clone Window")), &OrvStandardWindow::CloneThisWindow);
  on(AddAction(windowsMenu_, tr("&Rename Window") + dots), &OrvStandardWindow::RenameThisWindow);
  windowsMenu_->addSeparator();
  on(AddAction(windowsMenu_, tr("Hide All Windows"), key("Ctrl+H", "Windows|HideAll")),
     &OrvStandardWindow::HideAllWindows);
  // Goes through closeEvent and so concerns this window alone, unlike Quit in the Network menu,
  // which also asks the machine's other windows to quit.
  connect(AddAction(windowsMenu_, tr("Close Window"), key("Ctrl+W", "Windows|Close")), &QAction::triggered, this,
          &QWidget::close);
  on(AddAction(windowsMenu_, tr("Reset Window"), key("Ctrl+Shift+W", "Windows|Reset")),
     &OrvStandardWindow::ResetThisWindow);
  windowsMenu_->addSeparator();
  minimizeWindowAction_ = on(AddAction(windowsMenu_, tr("Minimize Window"), key("Ctrl+M", "Windows|Minimize"), true),
                             &OrvStandardWindow::MinimizeThisWindow);
  zoomWindowAction_ = on(AddAction(windowsMenu_, tr("Zoom Window"), key("Ctrl+Shift+M", "Windows|Zoom"), true),
                         &OrvStandardWindow::ZoomThisWindow);
  fullScreenAction_ = on(AddAction(windowsMenu_, tr("Full Screen Mode"), key("Ctrl+Shift+F", "Windows|FullScreen"), true),
                         &OrvStandardWindow::ToggleFullScreenMode);
  windowsMenu_->addSeparator();
  BuildWindowsMenuTypeEntries();
}

// FillWindowsMenu supplies type codes in menu order, with 0 for a separator. For A, 0, B, 0, C
// with B not permitted, A gets Ctrl+1, one separator follows, B is left out, the second 0 adds
// nothing and C gets Ctrl+2.
void OrvStandardWindow::BuildWindowsMenuTypeEntries() {
  Queue<uint32_t> order;
  FillWindowsMenu(order);
  uint32_t k = 0;
  // Starts as true because BuildMenus has just added a separator, so a leading 0 doesn't add
  // another.
  bool lastWasSeparator = true;
  for (uint32_t i = 0; i < order.GetNumItems(); i++) {
    const uint32_t code = order[i];
    if (code == 0) {
      if (!lastWasSeparator) windowsMenu_->addSeparator();
      lastWasSeparator = true;
    } else if (IsWindowTypeAllowed(permissionMask_, code)) {
      QAction* entry =
          AddMenuAction(windowsMenu_, msgkit::GetWindowTypeName(code), GetWindowEntryShortcut(k), static_cast<int>(code));
      entry->setCheckable(true);
      connect(entry, &QAction::triggered, this, &OrvStandardWindow::ShowOrCreateWindowTypeAux);
      (void)windowTypeOrder_.PutValue(code, static_cast<int32_t>(k));
      lastWasSeparator = false;
      // Counts only the entries really added, so types that aren't permitted leave no gap in the
      // shortcuts or the positions.
      k++;
    }
  }
}

// Returns the same zero-based place that chose the shortcut, or -1 for a type that has no entry,
// including one the permission mask excludes.
int32_t OrvStandardWindow::GetWindowTypeMenuPosition(uint32_t typeCode) const {
  int32_t position = -1;
  return windowTypeOrder_.ReadValue(typeCode, position) == 0 ? position : -1;
}

// Called by the application event filter for the window and the objects below it. True swallows
// the event before its receiver sees it; false lets it through.
bool OrvStandardWindow::HandleApplicationEvent(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      // A left press up to and including kClickProtectionMicros after activation is swallowed, so
      // the click that brings the window to the front doesn't also work the control beneath it.
      // Presses on the window object itself, on a size grip or with another button pass, as do all
      // presses while activationTime_ is 0.
      return watched != this && mouse->button() == Qt::LeftButton && activationTime_ != 0 &&
             clock_() <= activationTime_ + kClickProtectionMicros && qobject_cast<QSizeGrip*>(watched) == nullptr;
    }
    case QEvent::KeyPress: {
      const auto* key = static_cast<QKeyEvent*>(event);
      // User key mappings come before the fixed function keys, so a mapping for F1 or F12 replaces
      // the built-in meaning.
      if (DispatchKeyMapping(key, true)) return true;
      switch (key->key()) {
        case Qt::Key_F1:
        case Qt::Key_F2:
        case Qt::Key_F3:
        case Qt::Key_F4:
          HandleCueFocusKey(key->key());
          return true;
        case Qt::Key_F11:
        case Qt::Key_F12:
          // F12 passes true and F11 false, so the two keys go in opposite directions.
          SelectNeighbourWindow(key->key() == Qt::Key_F12);
          return true;
        default:
          return false;
      }
    }
    case QEvent::ShortcutOverride: {
      // A mapped key wins over menu and action shortcuts: the accepted override makes
      // Qt deliver the key as a key press, which the dispatch above takes.
      auto* key = static_cast<QKeyEvent*>(event);
      if (!DispatchKeyMapping(key, false)) return false;
      key->accept();
      return true;
    }
    case QEvent::FocusIn:
    case QEvent::FocusOut:
      // Only an observer: false is returned so that the widget still gets its focus event. The
      // null check covers focus changes while there are no edit commands yet.
      if (editCommands_ != nullptr) editCommands_->FocusChanged(watched, event->type() == QEvent::FocusIn);
      return false;
    case QEvent::WindowActivate:
      // 0 means that the window isn't active, so a clock reading of 0 is stored as 1. Further
      // activations without a deactivation between them keep the first time and don't extend the
      // click protection.
      if (watched == this && activationTime_ == 0) activationTime_ = std::max<uint64_t>(clock_(), 1);
      return false;
    case QEvent::WindowDeactivate:
      // Clearing the time arms the click protection again for the next activation.
      if (watched == this) activationTime_ = 0;
      return false;
    default:
      return false;
  }
}

bool OrvStandardWindow::event(QEvent* e) {
  // The log event's type is a number of the program's own, outside the QEvent enumerators, hence
  // the comparison as int. Coming as an event, a line logged on another thread is handled in the
  // window's own thread.
  if (static_cast<int>(e->type()) == kThreadLogEventType) {
    const auto* line = static_cast<ThreadLogEvent*>(e);
    LogLineReceived(line->GetTime(), line->GetLevel(), QString::fromUtf8(line->GetText().Cstr()));
    return true;
  }
  return OrvWindow::event(e);
}

// A count rather than a flag stays right when one menu opens before another has finished hiding.
void OrvStandardWindow::AboutToShowMenu() { openMenuCount_++; }
void OrvStandardWindow::AboutToHideMenu() { openMenuCount_--; }

// Quits every window on the machine if the host is connected, otherwise this one. A non-zero
// answer from the confirmation keeps everything open. If a backup is started first,
// AutoBackupComplete calls this method again and it goes on from the top.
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
  // Reached without a host connection, or when the message couldn't be made, sent or followed by a
  // drain request. The timer lets the menu action that led here return before the window is taken
  // down.
  QTimer::singleShot(0, this, &OrvStandardWindow::Quit);
}

// Saves the window's last state, releases the subscribers and then closes in one of two ways:
// after the automation output queue has drained, or at once if no drain signal can be had. It
// returns 0 on every path, and a second call does nothing.
int OrvStandardWindow::Quit() {
  if (beingDeleted_) return 0;
  // The next start opens this window's type.
  if (SaveMessageToRegistry("defaultwintype", Message(GetWindowType())) != 0) {
    (void)WriteLogLine(kLogWarning, "Couldn't save the default window type.\n");
  }
  // The last state of the type is what its next window starts from.
  uploadDeadlineMicros_ = 0;
  // Must come before beingDeleted_ is set and before the connections are dropped, since it is the
  // last upload this window makes.
  UploadState(true);
  // From here on closeEvent accepts without asking again, and the hide() below doesn't make
  // hideEvent request another state upload.
  beingDeleted_ = true;
  DisconnectFromHost();
  mixerChain_.DetachAllSubscribers();
  hostControlPointChain_.DetachAllSubscribers();
  hostAutomationChain_.DetachAllSubscribers();
  automationChain_.DetachAllSubscribers();
  // The final state may still be queued. The window is hidden at once but lives on until
  // AutomationOutputQueueDrained disconnects and deletes it.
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

// Runs in answer to the host handler's drained signal. Quit drops that connection, so it is put
// off until the handler's signal has returned.
void OrvStandardWindow::RequestQuitAsync() { QTimer::singleShot(0, this, &OrvStandardWindow::Quit); }
void OrvStandardWindow::CloseAsync() { QTimer::singleShot(0, this, &OrvStandardWindow::CloseAndDelete); }

// True promises that AutomationOutputQueueDrained can be waited for; false, when not connected or
// when the request fails, makes Quit close directly.
bool OrvStandardWindow::RequestAutomationDrainNotification() {
  return automationConnected_ && automationHandler_->RequestDrainedSignal() == 0;
}

// Drain signals count only while Quit is waiting for one. The flag is cleared first, so a further
// signal can't start the closing twice.
void OrvStandardWindow::AutomationOutputQueueDrained() {
  if (!closeAfterDrain_) return;
  closeAfterDrain_ = false;
  DisconnectFromHost();
  DisconnectFromServers();
  QTimer::singleShot(0, this, &OrvStandardWindow::CloseAndDelete);
}

void OrvStandardWindow::CloseAndDelete() {
  PrepareForDeletion();
  // Deletion waits for the event loop, so events and slots still on the stack can finish with a
  // live window.
  deleteLater();
}

// The handlers are reset before the chains let go, so nothing is sent or received meanwhile. After
// Quit the chains are already empty, but a close that follows a backup comes to CloseAndDelete
// directly and needs the detaching here.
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

// Starts a backup and arranges what follows it: "QuitAll()" leads to QuitAll, any other text to
// CloseAndDelete, and null only cancels an earlier arrangement. Returns 0 when the backup is under
// way, so the caller must stop and wait, and -1 when it should carry on itself.
int32_t OrvStandardWindow::StartAutoBackupThen(const char* slot) {
  // Both possible follow-ups are removed first, so repeated calls can't stack connections and at
  // most one of them is in force.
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
    // The backup didn't start, so the follow-up is withdrawn; otherwise a later AutoBackupComplete
    // would close the window unasked.
    disconnect(this, &OrvStandardWindow::AutoBackupComplete, this, &OrvStandardWindow::CloseAndDelete);
    disconnect(this, &OrvStandardWindow::AutoBackupComplete, this, &OrvStandardWindow::QuitAll);
  }
  autoBackupInProgress_ = false;
  return -1;
}

// Closes this window only. The event is ignored if the user keeps the window or a backup has to
// finish first; in the second case AutoBackupComplete brings on CloseAndDelete.
void OrvStandardWindow::closeEvent(QCloseEvent* e) {
  if (beingDeleted_) {
    e->accept();
    return;
  }
  bool asked = false;
  // The || is evaluated in order: the backup is tried only after the confirmation returned 0, and
  // only if it reported through `asked` that the user was asked.
  if (ConfirmDiscardUnsavedChanges(tr("Quit"), false, &asked) != 0 ||
      (asked && StartAutoBackupThen("CloseAndDelete()") == 0)) {
    e->ignore();  // kept, or closed once the backup is written
    return;
  }
  if (Quit() == 0) {
    // Accepting only hides the window; deleting it is left to the CloseAndDelete that Quit has
    // arranged.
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
  // Being shown is part of the saved state, so an upload is requested, except during closing, when
  // the last one has already been made.
  if (!beingDeleted_) RequestDelayedWindowStateUpload();
}

void OrvStandardWindow::hideEvent(QHideEvent* e) {
  OrvWindow::hideEvent(e);
  UpdateWindowModeActions();
  // Quit hides the window itself after its final upload, and that must not ask for another one.
  if (!beingDeleted_) RequestDelayedWindowStateUpload();
}

// Turns a close request for a standard window into QuitAll and returns true to say it was taken.
// qobject_cast yields null for a null pointer and for other kinds of widget, which are left to the
// caller with false.
bool OrvStandardWindow::CloseRequestHook(QWidget* widget) {
  auto* window = qobject_cast<OrvStandardWindow*>(widget);
  if (window == nullptr) return false;
  window->QuitAll();
  return true;
}

}  // namespace msgkit
