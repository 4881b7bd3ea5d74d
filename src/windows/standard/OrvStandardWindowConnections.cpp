// OrvStandardWindowConnections.cpp — the three server connections, reconnection, the launch offer and the window status.
#include "windows/standard/OrvStandardWindow.h"

#include "controlpoints/ComponentCodes.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/HostDaemonSpawner.h"
#include "qtsupport/OrvApplication.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvMessageBox.h"
#include "qtsupport/OrvMessageTransceiverHandler.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "qtsupport/SettingsStore.h"
#include "windows/standard/BlinkyStatusBarWidget.h"
#include "windows/standard/DeferredMenuEntries.h"
#include "windows/standard/OrvQtMeteringSocketObject.h"
#include "windows/standard/OrvEditCommands.h"
#include "windows/standard/OrvServerConfigDialog.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QStatusBar>
#include <QTimer>


#include <algorithm>
#include <cstdlib>

namespace msgkit {

namespace {

// Counted in microseconds, like the clock_() values it is added to: after an attempt on the host
// daemon, EnsureHostDaemonConnection lets five seconds pass before the next one.
constexpr uint64_t kHostRetryMicros = 5000000;
// ConnectionEstablished runs the ping timer at the same two seconds; PingServers checks the
// interval again against clock_(), less a tenth of a second.
constexpr uint64_t kPingIntervalMicros = 2000000;
constexpr char kServerProgramName[] = "Simframe";

// Dotted IPv4 text to a host-order address; 0 when it is none.
uint32_t ParseDottedAddress(const String& text) {
  // A host name is not resolved here. It gives 0, the same key that ApplyUDPMeteringSetting passes
  // when metering is switched off.
  return LooksLikeDottedIPAddress(text.Cstr()) ? ParseDottedIPAddress(text.Cstr()) : 0;
}

}  // namespace

// Splits "host" or "host:N", where N is an instance number and not a port: each instance lies 100
// ports above the one before. With a base of 5000, "desk:2" gives host "desk" and port 5200, and
// plain "desk" gives 5000. ConnectTo calls this once per base port, so the mixer and automation
// ports of an instance shift together.
uint16_t ParseServerString(const String& server, uint16_t basePort, String& outHost) {
  const int32_t colon = server.IndexOfChar(':');
  uint32_t instance = 0;
  if (colon < 0) {
    outHost = server;
  } else {
    outHost = String(server.Cstr(), static_cast<uint32_t>(colon));
    // Text that does not start with a number reads as 0, so "desk:" and "desk:x" mean the same
    // instance as "desk".
    instance = static_cast<uint16_t>(std::atol(server.Cstr() + colon + 1));
  }
  // The cap keeps the offset at 10000 or less: "desk:250" gives the same port as "desk:100".
  return static_cast<uint16_t>(basePort + 100 * std::min<uint32_t>(instance, 100));
}

// The first retry is immediate, then the pause grows by a second per attempt up to five: 0 earlier
// attempts give 0 ms, 1 gives 2000, 2 gives 3000, 4 and above give 5000.
uint32_t GetReconnectDelayMillis(uint32_t previousAttempts) {
  return previousAttempts == 0 ? 0 : std::min<uint32_t>(previousAttempts + 1, 5) * 1000;
}

// Bit 0 stands for the mixer and bit 1 for the automation server, so trouble on both gives 3.
// Without a connection the answer is 4 whatever the two flags say, since they tell nothing then.
int32_t GetTroubleState(bool connected, bool mixerTrouble, bool automationTrouble) {
  if (!connected) return 4;
  return (automationTrouble ? 2 : 0) | (mixerTrouble ? 1 : 0);
}

QString GetTroubleToolTip(int32_t kind, int32_t state) {
  static const char* const kUpload[] = {
      QT_TRANSLATE_NOOP("TroubleWidget", "Upload: Data is being sent normally"),
      QT_TRANSLATE_NOOP("TroubleWidget", "Upload: Trouble sending data to Mixer daemon!"),
      QT_TRANSLATE_NOOP("TroubleWidget", "Upload: Trouble sending data to Automation daemon!"),
      QT_TRANSLATE_NOOP("TroubleWidget", "Upload: Trouble sending data to both daemons!")};
  static const char* const kDownload[] = {
      QT_TRANSLATE_NOOP("TroubleWidget", "Download: Server is responding normally"),
      QT_TRANSLATE_NOOP("TroubleWidget", "Download: Mixer daemon is not responding!"),
      QT_TRANSLATE_NOOP("TroubleWidget", "Download: Automation daemon is not responding!"),
      QT_TRANSLATE_NOOP("TroubleWidget", "Download: Neither daemon is responding!")};
  // The tables have entries for states 0 to 3 and kinds 1 and 2. State 4, not connected, has no
  // text and yields a null string instead of an index past the end.
  if (state < 0 || state > 3 || (kind != 1 && kind != 2)) return QString();
  // The context has to match the one the table entries are marked with, otherwise the lookup finds
  // no translation and the English text is shown.
  return QCoreApplication::translate("TroubleWidget", (kind == 1 ? kUpload : kDownload)[state]);
}

QColor GetTroubleColor(int32_t state) {
  switch (state) {
    case 4: return QColor(Qt::darkGray);
    case 1: return QColor(Qt::red);
    case 2: return QColor(Qt::blue);
    case 3: return QColor(Qt::magenta);
    // State 0 ends up here. SetTroubleIndication reads the invalid colour as "go back to the
    // default palette".
    default: return QColor();
  }
}

// A transceiver master set on the window wins over the application's thread pool. The result is
// null when there is neither, and the connecting methods then start nothing.
IMessageTransceiverMaster* OrvStandardWindow::GetMaster() const {
  if (master_ != nullptr) return master_;
  OrvApplication* app = GetOrvApplication();
  return app != nullptr ? &app->GetThreadPool() : nullptr;
}

// serverInUse_ outlives a disconnect, so a caller that needs a server the window is connected or
// connecting to passes true and gets an empty string otherwise.
String OrvStandardWindow::GetServerString(bool onlyWhenInUse) const {
  if (onlyWhenInUse && !(mixerConnected_ || automationConnected_ || mixerConnecting_ || automationConnecting_)) {
    return String();
  }
  return serverInUse_;
}

void OrvStandardWindow::SetConnectionStates(bool mixerConnected, bool automationConnected, bool hostConnected) {
  mixerConnected_ = mixerConnected;
  automationConnected_ = automationConnected;
  hostConnected_ = hostConnected;
  statusUpdateScheduled_ = true;  // at once, without a second pass from the event loop
  UpdateWindowStatus();
}

// Connection ids are 0 for the mixer, 1 for the automation server and 2 for the host daemon, as in
// DescribeConnection. An unknown id or a connection that is down gives -1, and the message is
// dropped, not queued.
int32_t OrvStandardWindow::SendMessageToConnection(const MessageRef& message, int32_t connectionId) {
  switch (connectionId) {
    case 0: return mixerConnected_ ? mixerHandler_->SendMessageToSession(message) : -1;
    case 1: {
      if (!automationConnected_) return -1;
      const int32_t result = automationHandler_->SendMessageToSession(message);
      // Noted after a successful send, so the edit commands do not count a message that did not go
      // out. The null check comes before the dereference.
      if (result == 0 && message && editCommands_ != nullptr) editCommands_->NoteSentToCueServer(*message);
      return result;
    }
    case 2: return hostConnected_ ? hostHandler_->SendMessageToSession(message) : -1;
    default: return -1;
  }
}

void OrvStandardWindow::PendingBatchesChanged(const String&) { ScheduleUpdateWindowStatus(); }

// The ports are worked out again from serverInUse_ with the same ParseServerString call that
// ConnectTo uses, so the text names the port that was really tried.
QString OrvStandardWindow::DescribeConnection(int32_t connection) const {
  String host;
  switch (connection) {
    case 0: {
      const uint16_t port = ParseServerString(serverInUse_, mixerPortBase_, host);
      return tr("The mixer at %1:%2").arg(QString::fromUtf8(host.Cstr())).arg(port);
    }
    case 1: {
      const uint16_t port = ParseServerString(serverInUse_, automationPortBase_, host);
      return tr("The cue server at %1:%2").arg(QString::fromUtf8(host.Cstr())).arg(port);
    }
    case 2:
      return tr("The host daemon at 127.0.0.1:%1").arg(hostPort_);
    default:
      return tr("The server");
  }
}

BroadcastUDPSocketObjectRef OrvStandardWindow::CreateBroadcastUDPSocketObject(UDPBroadcastUpdateGateway* gateway,
                                                                             uint32_t meteringKey) {
  return OrvQtMeteringSocketObject::Create(gateway, meteringKey);
}

void OrvStandardWindow::ApplyUDPMeteringSetting() {
  // Key 0 stands for no metering address. It results from an unchecked action as well as from an
  // empty or non-numeric meteringServer_, which is how DisconnectFromServers switches metering
  // off.
  const uint32_t key = useUdpMeteringAction_->isChecked() ? ParseDottedAddress(meteringServer_) : 0;
  (void)mixerChain_.SetUDPMeteringAddress(key, this);
}

// Connects or disconnects the control point chains of the mixer and the host daemon without
// touching the sessions. ConnectedToMixer and ConnectedToHost leave the chains of a hidden window
// unmarked, and a call with true after the window is shown catches up.
void OrvStandardWindow::MarkControlPointChains(bool mark) {
  // Hiding may unmark the chains, but a hidden window must not mark them again.
  if (mark && isHidden()) return;
  // The flag mirrors what the chain was last told, so NetworkConnected and NetworkDisconnected
  // alternate and a repeated call does nothing.
  if (mixerConnected_ && mark != mixerChainMarked_) {
    mixerChainMarked_ = mark;
    mark ? mixerChain_.NetworkConnected(0) : mixerChain_.NetworkDisconnected(0);
  }
  if (hostConnected_ && mark != hostControlPointChainMarked_) {
    hostControlPointChainMarked_ = mark;
    mark ? hostControlPointChain_.NetworkConnected(2) : hostControlPointChain_.NetworkDisconnected(2);
  }
}

void OrvStandardWindow::ConnectTo(const String& server) {
  if (beingDeleted_) return;
  // Clears all that belongs to the old session before the new one starts. The handlers are reset
  // in there too, so the two connects below begin on fresh ones.
  DisconnectFromServers();
  String host;
  const uint16_t mixerPort = ParseServerString(server, mixerPortBase_, host);
  const uint16_t automationPort = ParseServerString(server, automationPortBase_, host);
  if (IMessageTransceiverMaster* master = GetMaster()) {
    // The two connects run independently, and one may fail to start while the other goes on.
    // Success here means just that the attempt began; ConnectedToMixer and ConnectedToAutomation
    // report the rest.
    mixerConnecting_ = mixerHandler_->StartConnectByHostName(master, host.Cstr(), mixerPort) == 0;
    automationConnecting_ = automationHandler_->StartConnectByHostName(master, host.Cstr(), automationPort) == 0;
  }
  serverInUse_ = server;
  // The target for later retries. `server` can be a reference to reconnectTarget_ itself, as in
  // AutoReconnectTimeout, so DisconnectFromServers above must not clear that field.
  reconnectTarget_ = serverInUse_;
  ScheduleUpdateWindowStatus();
}

void OrvStandardWindow::ServerSelected(int index) {
  if (index < 0 || static_cast<uint32_t>(index) >= servers_.GetNumItems()) return;
  SingleServerSelected(index);
  // Every other window of the machine follows, in this process and in others; without the
  // host daemon only this window moves.
  (void)MigrateWindows(nullptr, servers_[static_cast<uint32_t>(index)].host.Cstr());
}

void OrvStandardWindow::SingleServerSelected(int index) {
  if (index < 0 || static_cast<uint32_t>(index) >= servers_.GetNumItems()) return;
  // A fresh choice by the user ends the retries for the former server, and the attempt count
  // starts again so that the first retry is immediate.
  reconnectTarget_ = String();
  attemptCount_ = 0;
  DisconnectFromServers();
  ConnectTo(servers_[static_cast<uint32_t>(index)].host);
  // Has to follow ConnectTo, whose DisconnectFromServers clears the flag. It stays set until the
  // connection is established or lost, and allows the launch offer in
  // DisconnectFromServersAndReconnect.
  userChoseServer_ = true;
}

void OrvStandardWindow::ServerSelectedAux() {
  const auto* action = qobject_cast<const QAction*>(sender());
  // The menu action carries its index into servers_. Without a sending action the index is -1,
  // which ServerSelected rejects.
  ServerSelected(action != nullptr ? GetActionDataInt(action) : -1);
}

void OrvStandardWindow::SingleServerSelectedAux() {
  const auto* action = qobject_cast<const QAction*>(sender());
  SingleServerSelected(action != nullptr ? GetActionDataInt(action) : -1);
}

// Clearing the target is what makes this disconnect final: DisconnectFromServersAndReconnect and
// AutoReconnectTimeout both give up on an empty one, even when a retry timer is already running.
void OrvStandardWindow::UserDisconnectFromServers() {
  reconnectTarget_ = String();
  attemptCount_ = 0;
  DisconnectFromServers();
}

// One action with two meanings, matching the text UpdateWindowStatus gives it: with both servers
// connected the windows reconnect to this window's server, otherwise all of them disconnect.
void OrvStandardWindow::ReconnectAll() {
  if (mixerConnected_ && automationConnected_) {
    (void)MigrateWindows(nullptr, serverInUse_.Cstr());
    DisconnectFromServersAndReconnect();
  } else {
    (void)MigrateWindows(nullptr, nullptr);  // no server named: the other windows disconnect
    UserDisconnectFromServers();
  }
}

void OrvStandardWindow::ConnectedToMixer() {
  mixerConnecting_ = false;
  mixerConnected_ = true;
  // The mixer and automation sessions come up in either order. Each handler checks for the other,
  // so ConnectionEstablished runs when the second one arrives.
  if (automationConnected_) ConnectionEstablished();
  // A hidden window leaves its mixer chain unconnected; MarkControlPointChains can do it later.
  if (!isHidden() && !mixerChainMarked_) {
    mixerChainMarked_ = true;
    mixerChain_.NetworkConnected(0);
  }
  UpdateMenusEnabled();
  ScheduleUpdateWindowStatus();
  UploadState(false);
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
  if (!automationChainMarked_) {
    // Set before the call so that the flag already agrees with the chain while NetworkConnected
    // runs.
    automationChainMarked_ = true;
    automationChain_.NetworkConnected(1);
    if (!automationChainMarked_) ClearKeyMappings();
  }
  if (mixerConnected_) ConnectionEstablished();
  OpenPendingProjectFile();
  UpdateMenusEnabled();
  ScheduleUpdateWindowStatus();
  // The answer to the access ping belongs to a session. Until this session's reply arrives, the
  // access check counts as not completed.
  accessPingAnswered_ = false;
  policiesInForce_.SetAccessCheckCompleted(false);
  MessageRef ping = GetMessageFromPool(MakeTypeCode("!Pc9"));
  // Straight to the session: it must not wait behind a batch still open on the chain.
  if (ping && ping->AppendBool("accessping", true) == 0) (void)automationHandler_->SendMessageToSession(ping);
  presentedGrants_.Clear();  // replies to the old session never come
  PresentRememberedGrants();
  UploadState(false);
}

void OrvStandardWindow::ConnectedToHost() {
  // The pause timer of EnsureHostDaemonConnection has no more work once the session is up.
  if (hostRetryTimer_ != nullptr) hostRetryTimer_->stop();
  hostConnecting_ = false;
  hostConnected_ = true;
  hostAutomationChain_.NetworkConnected(2);
  UpdateMenusEnabled();
  ScheduleUpdateWindowStatus();
  (void)hostAutomationChain_.SendMessageToServer(GetMessageFromPool(MakeTypeCode("!Pc2")), nullptr);
  if (!isHidden() && !hostControlPointChainMarked_) {
    hostControlPointChainMarked_ = true;
    hostControlPointChain_.NetworkConnected(2);
  }
  // The request needs all three connections, and the host daemon may be the last to arrive, so it
  // is tried here as well as in ConnectionEstablished.
  SendLogSessionRequest();
  // The daemon gets this window's state as soon as it is connected, without waiting for the next
  // move or resize.
  UploadState(false);
}

void OrvStandardWindow::ConnectionEstablished() {
  // Bit 0 waits for the mixer's first batch and bit 1 for the automation server's. The attempt
  // count survives until both have come, so a server that accepts and then drops the session still
  // meets growing pauses.
  awaitingFirstBatch_ = 0x3;
  userChoseServer_ = false;
  Message server;
  if (server.AppendString("defaultserver", serverInUse_) == 0) (void)SaveMessageToRegistry("defaultserver", server);
  disconnectAllAction_->setText(tr("Reconnect All"));
  pingTimer_->start(2000);
  // Starts the interval now, so that the timer's first tick two seconds later passes the check in
  // PingServers.
  lastPingTime_ = clock_();
  UpdateNetworkActivityIndicators();
  activityContainer_->show();
  SendLogSessionRequest();
  UpdateWindowTitle();
}

// Takes a connection id as a bit number. From 0x3, connection 1 leaves 0x1 and connection 0 then
// leaves 0, at which point the session has proved itself and the next loss is retried at once.
void OrvStandardWindow::ConfirmFirstBatch(uint32_t connection) {
  awaitingFirstBatch_ &= ~(1u << connection);
  if (awaitingFirstBatch_ == 0) attemptCount_ = 0;
}

// Tells the host daemon which automation server this window uses, by host and port. It does
// nothing until the mixer, automation and host connections are all up.
void OrvStandardWindow::SendLogSessionRequest() {
  if (!(automationConnected_ && mixerConnected_ && hostConnected_)) return;
  String host;
  const uint16_t port = ParseServerString(serverInUse_, automationPortBase_, host);
  MessageRef request = GetMessageFromPool(MakeTypeCode("ovtM"));
  // The port travels as a signed 16-bit value: 40000 goes in as -25536 with the same bits, so a
  // reader has to convert it back to unsigned.
  if (request && request->AppendString("host", host) == 0 && request->AppendInt16("port", static_cast<int16_t>(port)) == 0) {
    (void)hostHandler_->SendMessageToSession(request);
  }
}

// Takes down the mixer and automation sessions and forgets all that was learned from them, leaving
// the host daemon connected unless a close is waiting. serverInUse_ and reconnectTarget_ stay,
// since the retry path reads them afterwards. It may be called with nothing connected: the marked
// flags keep the chains from being told twice.
void OrvStandardWindow::DisconnectFromServers() {
  const bool wasEstablished = automationConnected_ && mixerConnected_;
  // Their end markers can no longer come back: the rows finish as not completed.
  while (const int32_t* id = progressOperations_.GetFirstKey()) (void)FinishProgressOperation(*id, false);
  // An empty address makes ApplyUDPMeteringSetting pass key 0, so metering stops before the mixer
  // session goes.
  meteringServer_ = String();
  ApplyUDPMeteringSetting();
  ClearLogNotifier();
  pingTimer_->stop();
  // The chains hear of the disconnect before the handlers are reset further down.
  if (mixerChainMarked_) {
    mixerChainMarked_ = false;
    mixerChain_.NetworkDisconnected(0);
  }
  if (automationChainMarked_) {
    automationChainMarked_ = false;
    automationChain_.NetworkDisconnected(1);
    ClearKeyMappings();
  }
  mixerConnecting_ = false;
  mixerConnected_ = false;
  automationConnecting_ = false;
  automationConnected_ = false;
  userChoseServer_ = false;
  automationHandler_->Reset();
  mixerHandler_->Reset();
  // Null, not merely empty: GetStatusText tests isNull() to tell whether a project title is known.
  projectTitle_ = QString();
  defaultProjectTitle_ = QString();
  cueSessionId_ = -1;  // the next connection is another session
  projectModified_ = false;
  undoToken_ = redoToken_ = -1;
  undoTitle_ = redoTitle_ = QString();
  projectSavePath_ = awaitingSavePath_ = String();
  requestedSaves_.Clear();  // replies to the old session never come
  unansweredSaves_.Clear();
  saveOperations_.Clear();
  requestedReports_.Clear();
  if (editCommands_ != nullptr) editCommands_->ForgetCheckedDeletes();
  accessPolicies_.Clear();
  policiesInForce_.GetPolicies().RemoveAllItems();
  policiesInForce_.SetAccessCheckCompleted(false);
  policiesChanged_ = false;
  accessPingAnswered_ = false;
  disconnect(this, &OrvStandardWindow::AutoBackupComplete, nullptr, nullptr);
  autoBackupInProgress_ = false;
  activityContainer_->hide();
  disconnectAllAction_->setText(tr("Disconnect All"));
  (void)wasEstablished;  // the state upload belongs to the layout code
  if (closeAfterDrain_) {
    // Cleared before the nested call below. Otherwise DisconnectFromServers would enter this block
    // again without end.
    closeAfterDrain_ = false;
    DisconnectFromHost();
    DisconnectFromServers();
    // Deferred to the event loop, so that the window is not closed while this method and its
    // callers are still running on it.
    QTimer::singleShot(0, this, &OrvStandardWindow::CloseAndDelete);
  }
  // Comes after the policies were emptied, so that whoever reacts sees the state without a
  // session.
  NotifyAllAccessPoliciesChanged();
  UpdateWindowTitle();
  UpdateMenusEnabled();
  ScheduleUpdateWindowStatus();
}

void OrvStandardWindow::DisconnectFromServersAndReconnect() {
  // Read first, because DisconnectFromServers clears the flag.
  const bool wasUserChoice = userChoseServer_;
  DisconnectFromServers();
  if (reconnectTarget_.Length() == 0) return;
  // Offered on the first failure after the user picked this machine, not on each retry: the
  // attempt count rises below, and a retry through ConnectTo leaves userChoseServer_ false.
  if (attemptCount_ == 0 && wasUserChoice && reconnectTarget_ == "127.0.0.1") OfferServerLaunch();
  // A retry timer is already running. A second one would double the attempts and push the count up
  // too fast.
  if (reconnectPending_) return;
  const uint32_t previous = attemptCount_++;
  const uint32_t delay = GetReconnectDelayMillis(previous);
  // For the first loss previous is 0 and the connect happens right here. The second loss finds 1
  // and waits 2000 ms, the third finds 2 and waits 3000 ms.
  if (delay == 0) {
    ConnectTo(reconnectTarget_);
  } else {
    reconnectPending_ = true;
    QTimer::singleShot(static_cast<int>(delay), this, &OrvStandardWindow::AutoReconnectTimeout);
  }
}

// Asks whether to start the server program when it lies in the configured folder, or beside this
// program when none is set; otherwise it explains that the program was not found. The boxes do not
// block, so the retries go on behind them.
void OrvStandardWindow::OfferServerLaunch() {
  const QString name = QString::fromLatin1(kServerProgramName);
  const QString folder =
      serverProgramFolder_.isEmpty() ? QCoreApplication::applicationDirPath() : serverProgramFolder_;
  // On Linux the server program is "simframe" beside this one.
  const QString path = folder + "/" + name.toLower();
  const QString instructions =
      tr("So, if you'd like to program off-line, you'll need to\nfind the %1 application and launch it\nmanually, "
         "and then tell Sonavo to connect to localhost again.")
          .arg(name);
  const QString note = tr("(%1 is a software-only Zeb-9\nsimulator which is useful for off-line programming\nwhen "
                          "actual hardware is not available)")
                           .arg(name);
  // Carries path, name and instructions to AutoDaemonLaunchResult, which runs after this method
  // has returned and its locals are gone.
  MessageRef payload = GetMessageFromPool();
  if (QFileInfo(path).isExecutable()) {
    if (!payload || payload->AppendString("serverPath", path.toUtf8().constData()) != 0 ||
        payload->AppendString("serverName", name.toUtf8().constData()) != 0 ||
        payload->AppendString("instructions", instructions.toUtf8().constData()) != 0) {
      return;
    }
    auto* box = new OrvMessageBox(true, tr("%1 Launch Offer").arg(name),
                                  tr("It appears that %1 isn't running.\nWould you like me to launch %2 now?\n\n%3")
                                      .arg(name, name, note),
                                  QMessageBox::Question, QMessageBox::Yes, QMessageBox::No | 0x200, 0, this);
    box->setObjectName("SimframeLaunchOffer");
    connect(box, &OrvMessageBox::OptionChosen, this,
            [this](int result, const MessageRef& context, int, int) { AutoDaemonLaunchResult(result, context); });
    box->Go(0, 0, payload);
  } else {
    auto* box = new OrvMessageBox(
        true, tr("%1 Not Present").arg(name),
        tr("It appears that %1 isn't running.\n\nI'd offer to launch it for you, but I can't find the %2\nexecutable "
           "-- it's not in the directory where the %3 executable is.\n\n%4\n\n%5")
            .arg(name, name, GetProgramName(), instructions, note),
        QMessageBox::Warning, QMessageBox::Ok | 0x100, 0, 0, this);
    box->setObjectName("SimframeNotPresent");
    box->Go(0, 0, MessageRef());
  }
}

void OrvStandardWindow::AutoDaemonLaunchResult(int button, const MessageRef& payload) {
  String path;
  String name;
  String instructions;
  // Any button but Yes, or a payload lacking one of its three strings, starts nothing.
  if (button != QMessageBox::Yes || !payload || payload->ReadString("serverPath", path) != 0 ||
      payload->ReadString("serverName", name) != 0 || payload->ReadString("instructions", instructions) != 0) {
    return;
  }
  // The server's window, which runs its daemons as its children.
  if (!QProcess::startDetached(QString::fromUtf8(path.Cstr()), {})) {
    const QString server = QString::fromUtf8(name.Cstr());
    ShowMessageBoxNonModal(tr("%1 Launch Error").arg(server),
                           tr("There was an error launching %1.\n\n%2").arg(server, QString::fromUtf8(instructions.Cstr())),
                           QMessageBox::Warning, this);
  }
}

void OrvStandardWindow::AutoReconnectTimeout() {
  // The timer cannot be called back, so whether a retry is still due is decided here.
  if (!reconnectPending_) return;
  reconnectPending_ = false;
  // The user may have chosen another server during the pause. A connection that is up or being
  // made must not be torn down by ConnectTo.
  const bool busy = mixerConnected_ || automationConnected_ || mixerConnecting_ || automationConnecting_;
  if (!busy && reconnectTarget_.Length() > 0) ConnectTo(reconnectTarget_);
}

// Drops the host session and what depends on it without planning a new attempt;
// DisconnectedFromHost adds that.
void OrvStandardWindow::DisconnectFromHost() {
  if (beingDeleted_ && hostRetryTimer_ != nullptr) hostRetryTimer_->stop();
  if (hostControlPointChainMarked_) {
    hostControlPointChainMarked_ = false;
    hostControlPointChain_.NetworkDisconnected(2);
  }
  hostServerId_ = -1;
  hostSessionId_ = -1;
  hostConnected_ = false;
  hostConnecting_ = false;
  hostHandler_->Reset();
  // The table is fed by the daemon's node updates, so without the daemon its entries could no
  // longer be trusted to exist.
  otherWindows_.Clear();
  hostAutomationChain_.NetworkDisconnected(2);
  UpdateWindowsMenuCheckmarks();
  UpdateMenusEnabled();
}

void OrvStandardWindow::DisconnectedFromHost() {
  DisconnectFromHost();
  if (beingDeleted_) return;
  // The daemon may have gone away, so it is started again, located through this program's own
  // path, before the reconnect is arranged.
  if (!args_.IsEmpty()) SpawnHostDaemon(args_[0].Cstr());
  EnsureHostDaemonConnection();
}

// Keeps the host daemon connection alive and may be called at any time: UpdateWindowStatus does so
// on each pass, and the retry timer does too. It either connects now, arms the timer for the rest
// of the pause, or stops the timer when no connection is wanted or needed.
void OrvStandardWindow::EnsureHostDaemonConnection() {
  if (beingDeleted_ || !hostConnectionWanted_ || hostConnected_ || hostConnecting_) {
    if (hostRetryTimer_ != nullptr) hostRetryTimer_->stop();
    return;
  }
  const uint64_t now = clock_();
  // hostAttempted_ lets the very first attempt through, whatever time lastHostConnectAttempt_
  // holds.
  if (hostAttempted_ && now <= lastHostConnectAttempt_ + kHostRetryMicros) {
    // Too soon after the last attempt: the next one comes by itself once the pause is over.
    if (hostRetryTimer_ == nullptr) {
      hostRetryTimer_ = new QTimer(this);
      hostRetryTimer_->setSingleShot(true);
      connect(hostRetryTimer_, &QTimer::timeout, this, &OrvStandardWindow::EnsureHostDaemonConnection);
    }
    // With the last attempt at 10 s and now at 12 s, 3000000 microseconds remain and the timer
    // gets 3001 ms. The extra millisecond makes up for the division and gets past the <= above.
    // The cap limits the wait to five seconds should the clock have moved backwards.
    const uint64_t remaining = std::min(lastHostConnectAttempt_ + kHostRetryMicros - now, kHostRetryMicros);
    hostRetryTimer_->start(static_cast<int>(remaining / 1000) + 1);
    return;
  }
  hostAttempted_ = true;
  // Recorded before the outcome is known, so a failed start also counts and the next call has to
  // wait out the pause.
  lastHostConnectAttempt_ = now;
  hostHandler_->Reset();
  hostConnected_ = false;
  if (IMessageTransceiverMaster* master = GetMaster()) {
    hostConnecting_ = hostHandler_->StartConnectByAddress(master, 0x7F000001, hostPort_) == 0;
  }
}

void OrvStandardWindow::PingServers() {
  const uint64_t now = clock_();
  // With the last ping at 10.0 s, a call at 11.95 s still pings while one at 11.5 s is dropped.
  if (now < lastPingTime_ + kPingIntervalMicros - 100000) return;  // a timer may fire a little early
  lastPingTime_ = now;
  for (OrvMessageTransceiverHandler* handler : {mixerHandler_, automationHandler_}) {
    MessageRef ping = GetMessageFromPool(MakeTypeCode("!Pc9"));
    if (ping) (void)handler->SendMessageToSession(ping);
  }
}

// Builds the line from left to right: the modified mark, the batch being waited for, the project
// or connection state, the selection summary and the save notice. It changes nothing, so it can be
// called at any time.
QString OrvStandardWindow::GetStatusText() const {
  QString text;
  if (projectModified_) text += "* ";
  // The cast gives this const method access to the gateway; the titles are just read.
  const Queue<String>& pending = const_cast<CompleteAutomationUpdateGateway&>(automationChain_)
                                     .GetNetworkGateway()
                                     .GetPendingTitles();
  if (pending.HasItems() && pending.Head().Length() > 0) {
    text += tr("BUSY") + ": [" + QString::fromUtf8(pending.Head().Cstr()) + "] ";
  }
  if (mixerConnected_ && automationConnected_) {
    if (!projectTitle_.isNull()) {
      text += tr("Project is [%1]").arg(projectTitle_);
    } else if (!defaultProjectTitle_.isNull()) {
      text += tr("Project is %1").arg(defaultProjectTitle_);
    }
  } else if (mixerConnecting_ || automationConnecting_) {
    text += tr("Connecting to %1%2").arg(QString::fromUtf8(serverInUse_.Cstr()), Ellipsis());
  } else {
    text += tr("Not connected.");
    // The number counts attempts already begun. After the second loss in a row the window waits
    // two seconds and shows "attempt #2".
    if (reconnectTarget_.Length() > 0) text += tr(" (attempt #%1)").arg(attemptCount_);
  }
  if (editCommands_ != nullptr && (editCommands_->GetSelectedCount() != 0 || editCommands_->GetMarkedCount() != 0)) {
    const QString summary = editCommands_->GetSelectionSummaryText();
    if (!summary.isEmpty()) text += QLatin1Char(' ') + summary;
  }
  if (!flashSaveStatus_.isEmpty()) text += QStringLiteral("  ") + flashSaveStatus_;
  return text;
}

// Gathers any number of changes within one event into a single update. The flag is also the proof
// of a proper call that UpdateWindowStatus looks for.
void OrvStandardWindow::ScheduleUpdateWindowStatus() {
  if (statusUpdateScheduled_) return;
  statusUpdateScheduled_ = true;
  QTimer::singleShot(0, this, &OrvStandardWindow::UpdateWindowStatus);
}

void OrvStandardWindow::UpdateWindowStatus() {
  if (!statusUpdateScheduled_) {
    (void)WriteLogLine(kLogWarning,
                       "UpdateWindowStatus() called unexpectedly... use ScheduleUpdateWindowStatus() instead of calling "
                       "UpdateWindowStatus() directly!\n");
  }
  // Cleared before the work, so that a change made during the update can schedule another pass.
  statusUpdateScheduled_ = false;
  setWindowModified(projectModified_);
  statusBar()->showMessage(GetStatusText(), 0);
  // Stays enabled while a retry target is set, so the user can also stop the reconnecting when no
  // connection exists.
  disconnectAction_->setEnabled(mixerConnected_ || automationConnected_ || mixerConnecting_ ||
                                automationConnecting_ || reconnectTarget_.Length() > 0);
  disconnectAllAction_->setEnabled(hostConnected_);
  disconnectAllAction_->setText(mixerConnected_ && automationConnected_ ? tr("Reconnect All") : tr("Disconnect All"));
  saveProjectAction_->setEnabled(IsActionPermitted(2, nullptr));
  saveProjectAsDefaultAction_->setEnabled(IsActionPermitted(2, nullptr));
  UpdateMenusEnabled();
  const bool fades = IsActionPermitted(5, nullptr);
  pauseFadesAction_->setEnabled(fades && !fadesPaused_);
  resumeFadesAction_->setEnabled(fades && fadesPaused_);
  const ControlPointAddress timeCode(component::kSystem, component::kTimeCode, component::kEnable);
  timeCodeAction_->setEnabled(IsActionPermitted(0, &timeCode));
  timeCodeAction_->setChecked(timeCodeEnabled_);
  undoAction_->setEnabled(false);
  redoAction_->setEnabled(false);
  clearUndoAction_->setEnabled(false);
  undoAction_->setText(tr("Undo %1").arg(tr("(Unavailable)")));
  redoAction_->setText(tr("Redo %1").arg(tr("(Unavailable)")));
  UpdateProjectActions();
  UpdateWindowModeActions();
  // Each status pass doubles as a check on the host daemon; the pause in there keeps frequent
  // passes from turning into frequent connects.
  EnsureHostDaemonConnection();
}

void OrvStandardWindow::UpdateMenusEnabled() {
  windowsMenu_->SetEnabled(hostConnected_);
  projectsMenu_->SetEnabled(automationConnected_);
  mixerMenu_->SetEnabled(mixerConnected_);
}

QString OrvStandardWindow::GetWindowTitleToDisplay() const {
  QString title = OrvWindow::GetWindowTitleToDisplay();
  if (mixerConnected_ && automationConnected_) title += " (" + QString::fromUtf8(serverInUse_.Cstr()) + ")";
  return title;
}

void OrvStandardWindow::SetTroubleIndication(QWidget* widget, int32_t& lastState, bool mixerTrouble,
                                             bool automationTrouble, bool connected, int32_t kind) {
  const int32_t state = GetTroubleState(connected, mixerTrouble, automationTrouble);
  // The indicators are refreshed often, but palette and tooltip are touched just when the state
  // changes. Each widget therefore needs a lastState of its own.
  if (state == lastState) return;
  lastState = state;
  const QColor color = GetTroubleColor(state);
  if (!color.isValid()) {
    widget->setPalette(QPalette());
  } else {
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, color);
    // The text colour follows the background, so that the label stays readable on red, blue or
    // grey.
    p.setColor(QPalette::WindowText, GetContrastingTextColor(color));
    widget->setPalette(p);
  }
  widget->setAutoFillBackground(true);
  if (kind != 0) widget->setToolTip(GetTroubleToolTip(kind, state));
}

// Turns the activity bits of both handlers into colours. With bit 8 set on the mixer alone, the
// upload indicator gets state 1: red, with the mixer tooltip.
void OrvStandardWindow::UpdateNetworkActivityIndicators() {
  const uint32_t m = mixerHandler_->GetActivityBits();
  const uint32_t a = automationHandler_->GetActivityBits();
  // Passed as connected, so the two indicators stay within states 0 to 3, for which tooltips
  // exist. The client area below can become 4 and turn grey, and its kind 0 leaves the tooltip
  // alone.
  SetTroubleIndication(uploadIndicator_, uploadIndicator_->lastState, (m & 8) != 0, (a & 8) != 0, true, 1);
  SetTroubleIndication(downloadIndicator_, downloadIndicator_->lastState, (m & 4) != 0, (a & 4) != 0, true, 2);
  SetTroubleIndication(clientArea_, contentTroubleState_, (m & 48) != 0, (a & 48) != 0,
                       automationConnected_ && mixerConnected_, 0);
  uploadIndicator_->setEnabled(((m | a) & 2) != 0);
  downloadIndicator_->setEnabled(((m | a) & 1) != 0);
}

// Replaces the list and puts off rebuilding the menu until FillServersMenu runs, unless the menu
// is open and would show the old entries.
void OrvStandardWindow::BuildServersMenu(const Queue<ServerEntry>& servers) {
  servers_ = servers;
  serversMenuStale_ = true;
  if (selectServerMenu_->isVisible()) FillServersMenu();
}

void OrvStandardWindow::FillServersMenu() {
  if (!serversMenuStale_) return;
  serversMenuStale_ = false;
  selectServerMenu_->clear();
  QMenu* single = new QMenu(tr("&This Window Only"), selectServerMenu_);
  connect(single, &QMenu::aboutToShow, this, &OrvStandardWindow::UpdateServersMenuCheckboxes);
  for (uint32_t i = 0; i < servers_.GetNumItems(); i++) {
    const ServerEntry& entry = servers_[i];
    // Entries without a host are left out, so a position in the menu may differ from the index.
    // That is why each action carries i as its data.
    if (entry.host.Length() == 0) continue;
    const QString host = QString::fromUtf8(entry.host.Cstr());
    const QString text = entry.label.isEmpty() ? host : entry.label + " (" + host + ")";
    QAction* all = AddMenuAction(selectServerMenu_, text, QKeySequence(), static_cast<int>(i), -1, true);
    connect(all, &QAction::triggered, this, &OrvStandardWindow::ServerSelectedAux);
    QAction* one = AddMenuAction(single, text, QKeySequence(), static_cast<int>(i), -1, true);
    connect(one, &QAction::triggered, this, &OrvStandardWindow::SingleServerSelectedAux);
  }
  selectServerMenu_->addSeparator();
  selectServerMenu_->addMenu(single);
  selectServerMenu_->addSeparator();
  connect(AddMenuAction(selectServerMenu_, tr("&Specify Servers") + Ellipsis(), QKeySequence(), -1, -1, false),
          &QAction::triggered, this, &OrvStandardWindow::ConfigureServers);
}

void OrvStandardWindow::UpdateServersMenuCheckboxes() {
  auto* menu = qobject_cast<QMenu*>(sender());
  if (menu == nullptr) menu = selectServerMenu_;
  const bool established = mixerConnected_ && automationConnected_;
  for (QAction* action : menu->actions()) {
    // Submenus and separators have no server. "Specify Servers" carries -1 and is skipped by the
    // range check that follows.
    if (action->menu() != nullptr || action->isSeparator()) continue;
    const int index = GetActionDataInt(action);
    if (index < 0 || static_cast<uint32_t>(index) >= servers_.GetNumItems()) continue;
    // Set explicitly for each entry, since a checkable action toggles itself when clicked. No
    // entry is checked until both servers are connected.
    action->setChecked(established && servers_[static_cast<uint32_t>(index)].host == serverInUse_);
  }
}

OrvServerConfigDialog* OrvStandardWindow::GetServerConfigDialog() const { return serverDialog_.data(); }

void OrvStandardWindow::ConfigureServers() {
  // Built on first use and kept; connecting the signal inside this branch keeps one acceptance
  // from being handled twice.
  if (!serverDialog_) {
    serverDialog_ = new OrvServerConfigDialog(this);
    connect(serverDialog_, &OrvServerConfigDialog::ServerListConfigured, this,
            &OrvStandardWindow::ServerConfigDialogAccepted);
  }
  serverDialog_->SetServerList(servers_);
  (void)ShowAndRaiseWindow(serverDialog_);  // a dialog that cannot be raised still shows
}

void OrvStandardWindow::ServerConfigDialogAccepted(const Queue<ServerEntry>& servers, int selected) {
  BuildServersMenu(servers);
  // `selected` is an index into the new list, so BuildServersMenu has to store that list first. A
  // negative value changes the list and leaves the connection as it is.
  if (selected >= 0 && static_cast<uint32_t>(selected) < servers_.GetNumItems()) ServerSelected(selected);
  // Every window of the machine reloads the list from the saved preferences.
  (void)SaveGlobalPreferencesToRegistry(true);  // a failed write is logged where it happens
}

}  // namespace msgkit
