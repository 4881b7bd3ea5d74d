// OrvStandardWindow.h — the frame every Sonavo window is built on: the six standard
// menus, three server connections with their gateway chains, status, messages from the
// servers and the host daemon, window and mixer commands, global preferences, the log
// notifier, click protection and quitting.
#pragma once

// moc cannot parse the C++20 headers these pull in, and needs none of them.
#ifndef Q_MOC_RUN
#include "automation/CompleteAutomationUpdateGateway.h"
#include "automation/CompleteControlPointValueUpdateGateway.h"
#include "automation/IAutomationSubscriber.h"
#include "automation/IBroadcastUDPSocketProvider.h"
#include "automation/INetworkTransmitter.h"
#include "controlpoints/IControlPointValueSubscriber.h"
#include "db/AccessPolicyTable.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/String.h"
#include "qtsupport/OrvWindow.h"
#include "windows/standard/OrvKeyMappings.h"
#endif

#include <QColor>
#include <QKeySequence>
#include <QList>
#include <QLabel>
#include <QPointer>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

class QAbstractScrollArea;
class QAction;
class QDateTime;
class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QMenu;
class QMenuBar;
class QMimeData;
class QMoveEvent;
class QResizeEvent;

class QTimer;

namespace msgkit {

class DeferredMenuEntries;

constexpr uint16_t kMixerPortBase = 14001;
/// Save CPX Troubleshooting Info asks the server it is connected to when the mixer has
/// not sent the configuration within this time.
constexpr int kTroubleshootAnswerMillis = 10000;
/// The cue server sends a save's data before it echoes the end marker behind the request;
/// data still missing this long after the echo never comes.
constexpr int kSaveAnswerGraceMillis = 5000;
/// How long the status bar says that a flash save was taken.
constexpr int kFlashSaveMessageMillis = 10000;
constexpr uint16_t kAutomationPortBase = 14002;
/// A click within this time after the window was activated is swallowed.
constexpr uint64_t kClickProtectionMicros = 100000;
/// Windows-menu entries from this index on share "Ctrl+Alt+-".
constexpr uint32_t kNumNumberedWindowEntries = 30;

/// "host[:N]" to its host part and the port base + 100 * min(N, 100); N is read as atol
/// does and taken as unsigned 16-bit, so a missing, empty or bad N is 0 and a negative
/// one counts as 100.
[[nodiscard]] uint16_t ParseServerString(const String& server, uint16_t basePort, String& outHost);

/// Delay before reconnect attempt `previousAttempts` + 1: none for the first, then
/// 2, 3, 4, 5, 5 ... seconds.
[[nodiscard]] uint32_t GetReconnectDelayMillis(uint32_t previousAttempts);

class IMessageTransceiverMaster;
class Config;
class LayoutFileDialog;
class OrvFileDialog;
class FilterProjectFileDialog;
class OrvEditCommands;
class ProgressBarDialog;
class OrvServerConfigDialog;
class OrvMessageTransceiverHandler;
class BlinkyStatusBarWidget;
class CustomUtilityButtonsWidget;
class OrvCustomUtilityButtonWidget;

/// "TroubleShootingInfo_<a.b.c.d>_<UTC time>.txt" without "/", ":" or blanks.
[[nodiscard]] QString MakeTroubleshootingFileName(uint32_t address, uint64_t utcMicros);

/// The shortcut of the Windows-menu type entry with index `k` (0 for the first).
[[nodiscard]] QKeySequence GetWindowEntryShortcut(uint32_t k);

/// `title` with trailing digits stripped, then " #" and their value plus 1 (at least
/// `minimum`): "Input Masters" gives "Input Masters #2", "Input Masters #2" gives "#3".
[[nodiscard]] QString MakeNumberedTitle(const QString& title, int32_t minimum);

/// The capture window's 'Cp00' for F1 (focus the cue), F2 (select it), F3 (the player's
/// current cue) or F4 (the cue list) in the given context; null for other keys. A cue of
/// -3 (none known) is sent as -2.
[[nodiscard]] MessageRef MakeCueFocusMessage(int key, int32_t player, int32_t cueList, int32_t cue);

/// The page alert's tooltip after `line`: appended on a new line, then whole lines
/// dropped from the front until at most 1024 characters remain.
[[nodiscard]] QString AppendPageAlertLine(const QString& toolTip, const QString& line);

/// The program's name from its path (element 0 of `args`): the part before the first
/// ".app", after the last "/" and the last backslash, and before the first ".exe";
/// "This Program" (translated) without arguments.
[[nodiscard]] QString GetProgramNameFromArguments(const Queue<String>& args);

/// Whether the log-alert indicator blinks: the threshold (0 never, 1 critical, 2 errors,
/// 3 warnings) reaches the latest level (4: nothing to report). Levels outside 1 to 3
/// never blink, so "never" holds even for an entry of level 0.
[[nodiscard]] constexpr bool IsLogAlertBlinking(int32_t threshold, int32_t latestLevel) {
  return latestLevel >= 1 && latestLevel <= 3 && threshold >= latestLevel;
}

/// Trouble state of an activity indicator: 4 not connected, else bit 0 mixer trouble
/// and bit 1 automation trouble.
[[nodiscard]] int32_t GetTroubleState(bool connected, bool mixerTrouble, bool automationTrouble);
/// The indicator tooltip for `kind` (1 upload, 2 download, other none) and `state`.
[[nodiscard]] QString GetTroubleToolTip(int32_t kind, int32_t state);
/// The indicator colour for `state`; invalid for 0 (the default palette).
[[nodiscard]] QColor GetTroubleColor(int32_t state);

/// A status-bar label for one activity direction (id 1 upload, 2 download).
class NetworkActivityIndicatorLabel : public QLabel {
 public:
  NetworkActivityIndicatorLabel(int32_t id, QWidget* parent);
  [[nodiscard]] int32_t GetId() const { return id_; }
  int32_t lastState = -1;

 private:
  int32_t id_;
};

/// The base of every window type. Builds the Network, Projects, Edit, Mixer, Layout and
/// Windows menus; the Windows menu holds one entry per permitted type. Owns the mixer
/// (0), cue server (1, "automation") and host daemon (2) connections and the four
/// gateway chains on them, through which the window's widgets subscribe; it is their
/// transmitter, access-policy provider and metering-socket provider. Projects, Mixer and
/// Windows are enabled only while the automation, mixer and host connections are up.
/// Owned by the application (deleted on close); GUI thread only.
class OrvStandardWindow : public OrvWindow,
                          public IControlPointValueSubscriber,
                          public IAutomationSubscriber,
                          public INetworkTransmitter,
                          public IBroadcastUDPSocketProvider,
                          public IAccessPolicyProvider {
  Q_OBJECT
 public:
  using ClockFunc = uint64_t (*)();

  OrvStandardWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent = nullptr,
                    Qt::WindowFlags flags = Qt::WindowFlags());
  ~OrvStandardWindow() override;

  /// Closes the automation batch the constructor opened and starts the host connection.
  void InitializeWindow() override;
  /// Adds "server" and "connected" to the base state.
  [[nodiscard]] int32_t SaveState(Message& out) const override;
  /// The base state, then connects to "server" when "connected" is true.
  [[nodiscard]] int32_t RestoreState(const Message& state, uint32_t& outWindowMode) override;
  /// The base title; with both servers connected " (<server>)" follows.
  [[nodiscard]] QString GetWindowTitleToDisplay() const override;

  /// True when the event to the window or one of its descendants is to be swallowed.
  /// A key press reaches it only when no key mapping took the key (FilterApplicationEvent).
  virtual bool HandleApplicationEvent(QObject* watched, QEvent* event);
  /// Every application event for the window or its descendants: a key press goes to the
  /// key mappings first, whatever the window does with its keys; then HandleApplicationEvent.
  bool FilterApplicationEvent(QObject* watched, QEvent* event);

  /// The position of a type's entry among the Windows-menu type entries; -1 for none.
  [[nodiscard]] int32_t GetWindowTypeMenuPosition(uint32_t typeCode) const;
  /// The standard menus, their entries in place (a menu takes them when first shown or
  /// handed out here).
  [[nodiscard]] QMenu* GetNetworkMenu() const { return FilledMenu(networkMenu_); }
  /// The Select Server submenu, its entries made for the current server list.
  [[nodiscard]] QMenu* GetSelectServerMenu() {
    FillServersMenu();
    return selectServerMenu_;
  }
  [[nodiscard]] QMenu* GetProjectsMenu() const { return FilledMenu(projectsMenu_); }
  [[nodiscard]] QMenu* GetEditMenu() const { return FilledMenu(editMenu_); }
  [[nodiscard]] QMenu* GetMixerMenu() const { return FilledMenu(mixerMenu_); }
  [[nodiscard]] QMenu* GetLayoutMenu() const { return FilledMenu(layoutMenu_); }
  [[nodiscard]] QMenu* GetWindowsMenu() const { return FilledMenu(windowsMenu_); }
  /// The action of a standard menu by its text without ampersands and ellipsis; null when none.
  [[nodiscard]] QAction* FindMenuAction(QMenu* menu, const QString& text) const;
  /// The menu bar with every standard menu made (they are made when first needed): a caller
  /// that reaches a menu through its menu-bar entry finds it there.
  [[nodiscard]] QMenuBar* menuBar() const;
  [[nodiscard]] QWidget* GetClientArea() const { return clientArea_; }
  [[nodiscard]] const Queue<String>& GetProgramArguments() const { return args_; }
  [[nodiscard]] uint32_t GetPermissionMask() const { return permissionMask_; }
  [[nodiscard]] bool IsBeingDeleted() const { return beingDeleted_; }

  /// Inserts a subclass menu in front of the Windows menu; its menu-bar action.
  QAction* InsertMenu(const QString& title, QMenu* menu);
  void HookMenuActivity(QMenu* menu);
  /// F5/F6 page `area` vertically, F7/F8 horizontally while the window is active and no
  /// menu is open; true when the key was used.
  bool HandleScrollPagingKey(QAbstractScrollArea* area, QEvent* event);

  /// The connection states that the menus follow (the connection code sets them).
  void SetConnectionStates(bool mixerConnected, bool automationConnected, bool hostConnected);
  [[nodiscard]] bool IsMixerConnected() const { return mixerConnected_; }
  [[nodiscard]] bool IsAutomationConnected() const { return automationConnected_; }
  [[nodiscard]] bool IsHostConnected() const { return hostConnected_; }

  /// Port bases of the server strings and the host daemon's port (tests use free ports).
  void SetPortBases(uint16_t mixerBase, uint16_t automationBase) {
    mixerPortBase_ = mixerBase;
    automationPortBase_ = automationBase;
  }
  void SetHostDaemonPort(uint16_t port) { hostPort_ = port; }
  /// The thread pool the connections run on; default the application's.
  void SetConnectionMaster(IMessageTransceiverMaster* master) { master_ = master; }
  /// The folder searched for the server program (default the application's folder).
  void SetServerProgramFolder(const QString& folder) { serverProgramFolder_ = folder; }
  [[nodiscard]] const String& GetServerInUse() const { return serverInUse_; }
  /// The server in use; with `onlyWhenInUse` empty unless a server connection is up or connecting.
  [[nodiscard]] String GetServerString(bool onlyWhenInUse) const;
  [[nodiscard]] const String& GetReconnectTarget() const { return reconnectTarget_; }
  [[nodiscard]] uint32_t GetReconnectAttemptCount() const { return attemptCount_; }
  [[nodiscard]] bool IsReconnectPending() const { return reconnectPending_; }
  [[nodiscard]] bool IsMixerConnecting() const { return mixerConnecting_; }
  [[nodiscard]] bool IsAutomationConnecting() const { return automationConnecting_; }
  [[nodiscard]] bool IsHostConnecting() const { return hostConnecting_; }
  [[nodiscard]] OrvMessageTransceiverHandler* GetMixerHandler() const { return mixerHandler_; }
  [[nodiscard]] OrvMessageTransceiverHandler* GetAutomationHandler() const { return automationHandler_; }
  [[nodiscard]] OrvMessageTransceiverHandler* GetHostHandler() const { return hostHandler_; }
  /// The gateway chains that subclasses hand to their widgets.
  [[nodiscard]] CompleteControlPointValueUpdateGateway& GetMixerGateway() { return mixerChain_; }
  [[nodiscard]] CompleteAutomationUpdateGateway& GetAutomationGateway() { return automationChain_; }
  [[nodiscard]] CompleteControlPointValueUpdateGateway& GetHostControlPointGateway() { return hostControlPointChain_; }
  [[nodiscard]] CompleteAutomationUpdateGateway& GetHostAutomationGateway() { return hostAutomationChain_; }
  /// Clears the connection's bit (0 mixer, 1 automation) of the awaiting-first-batch mask;
  /// once none is left the reconnect attempts count from 0 again.
  void ConfirmFirstBatch(uint32_t connection);

  /// The server list of "&Select Server" (label, host).
  struct ServerEntry {
    QString label;
    String host;
    /// The strings "label" and "host"; -1 when one cannot be added.
    [[nodiscard]] int32_t SaveToMessage(Message& out) const;
    /// -1 (unchanged) without a "host" string; a missing "label" is empty.
    [[nodiscard]] int32_t SetFromMessage(const Message& in);
    bool operator==(const ServerEntry& other) const { return label == other.label && host == other.host; }
  };
  /// Takes the server list; the Select Server submenu makes its entries for it when next shown.
  void BuildServersMenu(const Queue<ServerEntry>& servers);
  [[nodiscard]] const Queue<ServerEntry>& GetServerList() const { return servers_; }

  /// The status-bar text.
  [[nodiscard]] virtual QString GetStatusText() const;
  /// The Edit items that follow the clipboard target.
  [[nodiscard]] OrvEditCommands* GetEditCommands() const { return editCommands_; }

  // Progress operations: a transfer bracketed by two marker pings on one connection
  // (0 mixer, 1 automation, 2 host), shown as a row of the progress dialog.
  /// Sends the begin marker and shows the row; the operation id, or -1 when the marker
  /// was not sent (no row then). `direction` 0 bytes sent, 1 received; `mode` ProgressMode.
  int32_t BeginProgressOperation(const QString& caption, int32_t connection, int32_t direction, int32_t mode);
  /// Sends the end marker on the operation's connection; -1 for an id not running.
  int32_t EndProgressOperation(int32_t id);
  /// Ends the operation (its row finishes once its data is confirmed); -1 for an unknown id.
  int32_t FinishProgressOperation(int32_t id, bool completed);
  /// 0 when `message` was a marker echo and is consumed, -1 otherwise.
  int32_t FilterProgressMarkers(const MessageRef& message, bool completed);
  /// Called when an operation ended; `completed` false after a disconnect.
  virtual void ProgressOperationCompleted(int32_t id, bool completed) {
    (void)id;
    (void)completed;
  }
  /// Null until the first operation.
  [[nodiscard]] ProgressBarDialog* GetProgressDialog() const;
  [[nodiscard]] uint32_t GetNumProgressOperations() const { return progressOperations_.GetNumItems(); }
  /// The cue server's track count: -666 not received, -1 nothing to confirm.
  [[nodiscard]] int32_t GetTrackCountValue() const { return trackCount_; }
  [[nodiscard]] uint64_t GetRunTime() const { return clock_(); }
  /// "The cue server at 10.0.0.1:14002" and the like, for connection 0, 1 or 2.
  [[nodiscard]] QString DescribeConnection(int32_t connection) const;
  [[nodiscard]] BlinkyStatusBarWidget* GetPageAlertWidget() const { return pageAlert_; }
  [[nodiscard]] BlinkyStatusBarWidget* GetLogAlertWidget() const { return logAlert_; }
  [[nodiscard]] QWidget* GetNetworkActivityContainer() const { return activityContainer_; }
  [[nodiscard]] NetworkActivityIndicatorLabel* GetActivityIndicator(int32_t id) const {
    return id == 1 ? uploadIndicator_ : downloadIndicator_;
  }
  [[nodiscard]] int32_t GetContentTroubleState() const { return contentTroubleState_; }
  [[nodiscard]] int32_t GetPageFlashCounter() const { return pageFlashCounter_; }

  // INetworkTransmitter: 0 mixer, 1 automation, 2 host; -1 while that one is down.
  [[nodiscard]] int32_t SendMessageToConnection(const MessageRef& message, int32_t connectionId) override;
  void PendingBatchesChanged(const String& title) override;
  // IBroadcastUDPSocketProvider.
  [[nodiscard]] BroadcastUDPSocketObjectRef CreateBroadcastUDPSocketObject(UDPBroadcastUpdateGateway* gateway,
                                                                          uint32_t meteringKey) override;
  /// Moves the mixer chain's meters to UDP from the metering server (when "Use UDP
  /// Metering" is checked and the address parses) or back to the mixer connection.
  void ApplyUDPMeteringSetting();
  [[nodiscard]] uint32_t GetUDPMeteringKey() const { return mixerChain_.GetMeteringKey(); }

  // Access policies.
  [[nodiscard]] bool IsActionPermitted(int32_t privilege, const ControlPointAddress* address) const override;
  [[nodiscard]] bool IsAccessPolicyApplied(int32_t policyId) const;
  [[nodiscard]] bool IsAccessPingAnswered() const { return accessPingAnswered_; }
  /// Who verifies stored unlocks; the window keeps it borrowed (default: the cue server's grants).
  void SetAccessPolicyVerifier(const IAccessPolicyVerifier* verifier);
  void NotifyAllAccessPoliciesChanged();
  [[nodiscard]] int64_t GetHostServerId() const { return hostServerId_; }
  [[nodiscard]] int32_t GetHostSessionId() const { return hostSessionId_; }
  [[nodiscard]] const String& GetClientHostText() const { return clientHostText_; }
  /// The id of this window's session on the cue server, from its parameter reply; -1 until
  /// that reply has come on the current connection.
  [[nodiscard]] int32_t GetCueSessionId() const { return cueSessionId_; }
  [[nodiscard]] int32_t GetTrackCount() const { return trackCount_; }
  [[nodiscard]] bool AreFadesPaused() const { return fadesPaused_; }
  [[nodiscard]] bool IsTimeCodeEnabled() const { return timeCodeEnabled_; }
  [[nodiscard]] const String& GetMeteringServerText() const { return meteringServer_; }

  /// Other windows of this machine by host session id (state Messages; what = type).
  [[nodiscard]] const Hashtable<int32_t, MessageRef>& GetOtherWindows() const { return otherWindows_; }
  void UpdateWindowsMenuCheckmarks();
  /// The other windows of this process that the host daemon's table does not hold.
  [[nodiscard]] std::vector<OrvStandardWindow*> GetUnlistedProcessWindows() const;
  void UpdateWindowModeActions();
  /// Opens the window of `windowState` here or in a child process; 0 or -1.
  int32_t OpenWindowFromStateMessage(const Message& windowState);
  /// Sets "geometry" of a new window's state so that it opens off the top-left corners of
  /// the windows already open (this process's and the machine's others); -1 when the
  /// field cannot be written.
  [[nodiscard]] int32_t PlaceNewWindowState(Message& state) const;

  // Window state and layouts.
  /// 'qgui' with this window's state first under "_subs", then the other windows' in
  /// table order; -1 when a state cannot be had.
  [[nodiscard]] int32_t BuildLayoutMessage(Message& out) const;
  /// Opens every window of `layout`; without `loadPorts` each takes this window's server
  /// and connection wish. 0 when at least one window opened.
  int32_t OpenLayoutMessage(const MessageRef& layout, bool loadPorts);
  /// Opens the window states of `layout` whose types are not in the Windows menu; how many opened.
  uint32_t OpenTypesOutsideWindowsMenu(const Message& layout);
  /// Sets "server" and "connected" in every window state of `message`, at any depth.
  static void ApplyServerToLayout(Message& message, const char* server, bool connected);
  /// Queues a layout open that runs from the event loop; an exclusive one first tells
  /// every other window of the machine to quit. 0, or -1 when no request could be made.
  /// With `replaceAll` the quit notice asks the windows of other processes to reopen
  /// themselves in their own process, and the layout's types outside the Windows menu open too.
  int32_t QueueLayoutOpen(const QStringList& files, bool exclusive, bool loadPorts, const MessageRef& layoutData,
                          bool replaceAll = false);
  /// This window's state for the window that takes its place: open cell edits and
  /// pending uploads are committed first, and text typed but not sent goes under "ovsw_unsent".
  [[nodiscard]] int32_t SaveReplacementState(Message& out);
  /// Replaces this window with one made from its state in this process (which may show its
  /// type), in the colours now set; the window stays when no replacement can be made.
  int32_t ReopenInPlace();
  /// Asks every other window (those on `onlyIfHost` only, when given) to use `newHost`,
  /// or to disconnect when it is null; -1 without a host connection.
  int32_t MigrateWindows(const char* onlyIfHost, const char* newHost);
  [[nodiscard]] const String& GetLayoutFilePath() const { return layoutFilePath_; }
  [[nodiscard]] bool IsStateUploadPending() const { return uploadDeadlineMicros_ != 0; }
  /// Node updates of the host watcher: "<host>/<session>/orv" keeps the other-windows table.
  void WatchedHostNodeUpdated(const String& path, const MessageRef& data);

  // Key mappings.
  /// Whether an enabled mapping matches the key; with `execute` the matches' commands go out.
  bool DispatchKeyMapping(const QKeyEvent* event, bool execute);
  void ClearKeyMappings();
  [[nodiscard]] uint32_t GetNumKeyMappings() const { return keyMappings_.GetNumItems(); }

  // Custom utility buttons.
  /// A button at the end of the strip, restored from `settings` (defaults when null);
  /// null when the settings do not restore or the button cannot be queued.
  OrvCustomUtilityButtonWidget* AddCustomUtilityButtonFromMessage(const MessageRef& settings);
  /// Takes `button` out of the strip (nothing for null or a foreign one) and asks for a
  /// delayed state upload; its holder goes at once or, with `deferDelete`, later.
  void RemoveCustomUtilityButtonWidget(OrvCustomUtilityButtonWidget* button, bool deferDelete);
  void DeleteAllCustomUtilityButtons(bool deferDelete);
  /// Appends a button for each "cub" settings message of a dropped row. -1 when the row
  /// data is empty; otherwise 0, also for data that is no message (no button is added).
  int32_t AddCustomUtilityButtonsFromMimeData(const QMimeData* mimeData);
  /// Starts a copy drag of the whole row from `source`; -1 when there is no button.
  int32_t DragAllCustomUtilityButtons(QWidget* source);
  /// A button update by key ("btnkey" pattern, int8 "winaction"): 2 removes the matches,
  /// others apply the message's "cub_" fields to them, and 0 with no match adds a button.
  void UpdateCustomUtilityButtons(const MessageRef& message);
  [[nodiscard]] const Queue<OrvCustomUtilityButtonWidget*>& GetCustomUtilityButtons() const { return utilityButtons_; }
  [[nodiscard]] CustomUtilityButtonsWidget* GetCustomUtilityButtonStrip() const { return utilityStrip_; }

  /// Run-time clock used by click protection and the timers (tests inject their own).
  void SetClock(ClockFunc clock) { clock_ = clock; }

  /// Whether `widget` is a standard window; if so its QuitAll is queued. Installed as the
  /// application's close-request hook.
  static bool CloseRequestHook(QWidget* widget);

  /// Severity and text of the last log line handed to the window.
  [[nodiscard]] int32_t GetLastLogLevel() const { return lastLogLevel_; }
  [[nodiscard]] const QString& GetLastLogText() const { return lastLogText_; }
  /// One log line for the cue server's project log: while the cue-server link is up it
  /// is inserted under "log/" with this machine's address as its source. The process's
  /// log multiplexer calls it for the first window of each server; GUI thread only.
  virtual void ReceiveLogLine(int64_t timeSeconds, int32_t level, const char* line);

  // Global preferences (the settings key "prefs", shared by every window of the user).
  /// Fills `out` with every preference; -1 when a field cannot be added.
  [[nodiscard]] virtual int32_t SaveGlobalPreferences(Message& out) const;
  /// Applies the preferences of `prefs`, each absent field leaving its setting alone. 0.
  virtual int32_t LoadGlobalPreferences(const Message& prefs);
  [[nodiscard]] int32_t GetLogNotifierThreshold() const { return logNotifierThreshold_; }
  /// The level the log-alert indicator reports: 1 critical, 2 error, 3 warning, 4 none.
  [[nodiscard]] int32_t GetLatestLogLevel() const { return latestLogLevel_; }
  [[nodiscard]] uint32_t GetSMPTEDisplayFormat() const { return smpteFormat_; }
  [[nodiscard]] bool IsFollowingChannelSelects() const { return followChannelSelectsAction_->isChecked(); }
  [[nodiscard]] bool IsMultiprocessEnabled() const { return multiprocessAction_->isChecked(); }
  [[nodiscard]] bool IsUDPMeteringEnabled() const { return useUdpMeteringAction_->isChecked(); }
  [[nodiscard]] QAction* GetToolTipsAction() const { return toolTipsAction_; }
  [[nodiscard]] QAction* GetDarkSchemeAction() const { return darkAction_; }

  // Subscriber faces: the window-level control points and database nodes.
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  void AccessPoliciesChanged() override;
  /// The node updates of both auxiliary watchers (1 automation chain, 2 host chain).
  virtual void NodeUpdated(const String& path, const MessageRef& data, int32_t watcherId);

  // Project commands.
  /// 0 to go on, -1 when the operator declined to lose unsaved changes; `asked` tells
  /// whether the question was shown (and not declined).
  int ConfirmDiscardUnsavedChanges(const QString& action, bool alwaysAsk, bool* asked);
  /// Sends the project of a 'qprj' file; `dialogEntry` 3 or 4 takes that dialog's
  /// options, above 7 the defaults. 0, or -1 (not connected, unreadable file).
  int32_t OpenProjectFile(const String& path, unsigned dialogEntry);
  /// Asks the cue server for the project data to write to `path`; only paths asked for
  /// this way are written when the data arrives.
  int32_t RequestProjectSave(const String& path, bool setDefaultTitle, bool allowFilter);
  int32_t SetProjectSavePath(const String& path);
  int32_t SetConfigSendingEnabled(bool enabled);
  void UpdateSaveActionText(const QString& kind, QAction* action, const String& path);
  [[nodiscard]] const String& GetProjectSavePath() const { return projectSavePath_; }
  [[nodiscard]] const String& GetAwaitingSavePath() const { return awaitingSavePath_; }
  [[nodiscard]] bool HasUnsavedChanges() const { return projectModified_; }
  [[nodiscard]] bool IsAutoBackupInProgress() const { return autoBackupInProgress_; }
  [[nodiscard]] int32_t GetUndoToken() const { return undoToken_; }
  [[nodiscard]] int32_t GetRedoToken() const { return redoToken_; }
  [[nodiscard]] const QString& GetUndoTitle() const { return undoTitle_; }
  [[nodiscard]] const QString& GetRedoTitle() const { return redoTitle_; }
  [[nodiscard]] QAction* GetSaveProjectAction() const { return saveProjectAction_; }
  [[nodiscard]] QAction* GetSaveLayoutAction() const { return saveLayoutAction_; }
  /// File dialog `entry` (3-7) of the project commands; null until first shown.
  [[nodiscard]] OrvFileDialog* GetProjectFileDialog(int32_t entry) const;
  /// True when the settings folder holds the default project; otherwise says so in a box.
  [[nodiscard]] bool DefaultProjectFileExists();
  /// Names the default project in its dialog so that Open is enabled once the folder is read.
  void SelectDefaultProjectFile(OrvFileDialog* dialog);
  /// The file name of a backup made at `when` (local time): "Backup_YYYY_MM_DD_hh_mm_ss.quilProject".
  [[nodiscard]] static QString MakeBackupFileName(const QDateTime& when);
  /// The project title a save to `path` gives: the file name without folders ("/" or
  /// "\\") and without its last extension.
  [[nodiscard]] static QString MakeDefaultTitleFromPath(const QString& path);

  /// Answers of keyed requests: "trackfromtop<player>" asks for confirmation.
  void KeyedValuesReceived(const String& key, const ControlPointAddressSetRef& addresses,
                           const ControlPointValueSetRef& values) override;
  /// Asks whether to track from top to `entryIndex` of `cueListId`; nothing for a negative index.
  virtual void ConfirmTrackFromTop(int16_t player, int32_t cueListId, int32_t entryIndex, const QString& prefix);
  /// With frames simulated by the server in use, collects from that server; else from
  /// the controllers of `config`.
  void CollectTroubleshootingFrom(const Config& config, bool simulated);
  /// Starts one troubleshooting collector per playback server of `config`.
  void CollectTroubleshootingFromConfiguration(const Config& config);
  /// Without a configuration: one collector for the server in use, when there is one.
  void CollectTroubleshootingFromServer();
  /// Runs this program as "_blackbox_ <address> <Quil_Logs file>", detached.
  void StartTroubleshootingCollector(uint32_t address);
  /// How long Save CPX Troubleshooting Info waits for the mixer's configuration (tests shorten it).
  void SetTroubleshootAnswerTimeout(int millis) { troubleshootAnswerMillis_ = millis; }
  /// How long after a save's end marker came back its data may still come (tests shorten it).
  void SetSaveAnswerGrace(int millis) { saveAnswerGraceMillis_ = millis; }
  /// How long the status bar keeps the word that a flash save was taken (tests shorten it).
  void SetFlashSaveStatusTime(int millis) { flashSaveStatusMillis_ = millis; }
  /// The cue-list player the window shows; 0 in the standard window.
  [[nodiscard]] virtual int16_t GetCurrentCueListPlayer() const { return 0; }

  // Hooks that window types override.
  virtual void GetCurrentCueContext(int32_t& player, int32_t& cueList, int32_t& cue) const {
    (void)player;
    (void)cueList;
    (void)cue;
  }
  virtual void SetPrimaryPageIndex(int32_t) {}
  virtual void SetSecondaryPageIndex(int32_t) {}
  virtual void SetFlipIndex(int32_t) {}
  virtual void SetEditModeIndex(int32_t) {}

 public Q_SLOTS:
  [[nodiscard]] bool AreWindowMenusActive() const { return openMenuCount_ != 0; }
  void QuitAll();
  /// 0; nothing once the window is being deleted. Window types may refuse (-1): the window stays.
  virtual int Quit();
  void RequestQuitAsync();
  void AutomationOutputQueueDrained();
  void CloseAndDelete();
  void AboutToShowMenu();
  void AboutToHideMenu();
  void CloseAsync();

  // Window and mixer commands.
  void SetWindowMode(uint32_t mode) override;
  void ClientWindowSelected(int32_t sessionId);
  void ClientWindowSelectedAux();
  void ShowOrCreateWindowType(int windowType);
  void ShowOrCreateWindowTypeAux();
  void ShowHideWindowType(uint8_t mode, int windowType, const msgkit::MessageRef& initialMessage, bool allowShiftNew,
                          bool useSavedState);
  void ShowWindow();
  void MinimizeWindow();
  void HideWindow();
  void ResetThisWindow();
  void RenameThisWindow();
  void CloneThisWindow();
  void HideAllWindows();
  void MinimizeThisWindow();
  void ZoomThisWindow();
  void ToggleFullScreenMode();
  void RenameThisWindowComplete(int result, const QString& text);
  void ToggleEnableTimeCode();
  void PauseFades();
  void ResumeFades();
  void FinishFades();
  void CancelFades();
  void CancelTrajectories();
  void StopAllCueListPlayers();
  void Silence();
  void MasterStop();
  void ToggleUDPBroadcastEnabled();

  // Custom utility buttons; the four that act on a button take it from sender().
  void AddCustomUtilityButton();
  void MoveCustomUtilityButtonLeft();
  void MoveCustomUtilityButtonRight();
  void RemoveCustomUtilityButton();
  void ClearCustomUtilityButtons();
  /// The strip's height in pixels; 0 while it is hidden.
  [[nodiscard]] int GetCustomUtilityButtonsHeight() const;

  // Preferences, log notifier and program information.
  /// Stores every preference under "prefs" and, with `notify`, sends 'ovh2' so that the
  /// machine's other windows reload them. 0, or -1 (nothing sent) when it cannot be stored.
  int SaveGlobalPreferencesToRegistry(bool notify = true);
  /// 0, or -1 (nothing changed) when "prefs" cannot be read.
  int LoadGlobalPreferencesFromRegistry();
  void SetSMPTEDisplayFormat(uint32_t mode);
  void ToggleToolTipsEnabled();
  void ToggleMultiprocessEnabled();
  void ToggleDarkEnabled();
  void ToggleFollowChannelSelects();
  void ClearLogNotifier();
  void RespondToLogButtonPress(bool rightButton);
  void LogNotifierPopupMenuItemChosen(int value1, int value2, int chosenId);
  void UpdateLogNotifier();
  [[nodiscard]] QString GetProgramName() const;
  virtual void About();

  // Window state and layouts.
  void RequestDelayedWindowStateUpload();
  void StateUploadTimerTimedOut();
  /// Stores the state under "wintype_<type>" and, with the host connected, uploads it
  /// as this session's "orv" node (quietly with `quiet`).
  void UploadState(bool quiet);
  void TriggerWindowLayoutChangedAsync();
  void LayoutChangedAsync();
  void ExclusiveOpenLayout(const QStringList& files, bool loadPorts);
  void OpenLayout(const QStringList& files, bool loadPorts);
  /// As above, "Load Port Settings" taken from the Open Layout (Open More Layout) dialog.
  void ExclusiveOpenLayout(const QStringList& files);
  void OpenLayout(const QStringList& files);
  void ExclusiveOpenLayoutRequester();
  void OpenLayoutRequester();
  void SaveLayout();
  void SaveLayoutAs(const QStringList& files);
  void SaveLayoutAsDefault();
  void DrainPongQueue();

  // Connections and status.
  virtual void DisconnectFromServers();
  void ConnectTo(const msgkit::String& server);
  void ScheduleUpdateWindowStatus();
  virtual void UpdateWindowStatus();
  virtual void ConnectedToMixer();
  virtual void ConnectedToAutomation();
  virtual void ConnectedToHost();
  virtual void DisconnectFromHost();
  virtual void ConnectionEstablished();
  void ServerSelected(int index);
  void ServerSelectedAux();
  void SingleServerSelected(int index);
  void SingleServerSelectedAux();
  void DisconnectFromServersAndReconnect();
  void UserDisconnectFromServers();
  void AutoReconnectTimeout();
  void DisconnectedFromHost();
  void UpdateServersMenuCheckboxes();
  void ReconnectAll();
  void UpdateNetworkActivityIndicators();
  void PingServers();
  void AutoDaemonLaunchResult(int button, const msgkit::MessageRef& payload);
  void EnsureHostDaemonConnection();
  /// A log line handed to this window alone (see ReceiveLogLine).
  void LogLineReceived(qint64 when, int level, const QString& text);
  void UpdateProgressBarDialog();
  /// Opens the server list dialog on this window's list.
  void ConfigureServers();
  /// The dialog's list replaces the window's; a selected index in range connects to it.
  void ServerConfigDialogAccepted(const msgkit::Queue<msgkit::OrvStandardWindow::ServerEntry>& servers, int selected);
  /// The dialog, null until first opened.
  [[nodiscard]] OrvServerConfigDialog* GetServerConfigDialog() const;

  // Messages from the servers and the host daemon.
  virtual void BeginMessageReceivedFromMixerBatch();
  virtual void MessageReceivedFromMixer(const msgkit::MessageRef& message);
  virtual void EndMessageReceivedFromMixerBatch();
  virtual void BeginMessageReceivedFromAutomationBatch();
  virtual void MessageReceivedFromAutomation(const msgkit::MessageRef& message);
  virtual void EndMessageReceivedFromAutomationBatch();
  virtual void BeginMessageReceivedFromHostBatch();
  virtual void MessageReceivedFromHost(const msgkit::MessageRef& message);
  virtual void EndMessageReceivedFromHostBatch();
  int SendMessageToWindow(int32_t sessionId, const msgkit::MessageRef& message);
  virtual void RescanAccessPoliciesFile();
  void ForceAllWindowsToRescanAccessPolicies();
  /// Presents the grants this machine remembers for the cue server in use ('CuLg' with
  /// "grant"), so that the server puts those policies in force for this window's session
  /// too; a grant the server refuses for good is forgotten.
  void PresentRememberedGrants();
  void HandleInitMessage();
  void RespondToPage();
  void HandlePageNotifyFlash();
  void StopPageAlert();

  // Project commands.
  void ClearProject();
  void ClearProjectItemChosen(int button);
  void OpenDefaultProjectRequester();
  void OpenProjectRequester();
  void MergeProjectRequester();
  void OpenProject(const QStringList& files);
  void OpenDefaultProject(const QStringList& files);
  void MergeProject(const QStringList& files);
  void SaveProject();
  void SaveProjectAsRequester();
  void SaveProjectAs(const QStringList& files);
  void SaveProjectAsDefault();
  void OpenProjectFromFlash();
  void SaveProjectToFlash();
  void SetProjectTitle();
  void SetProjectTitleComplete(int button, const QString& text);
  void GenerateProjectReportAsRequester();
  void GenerateProjectReportAs(const QStringList& files);
  void Undo();
  void Redo();
  void ClearUndoStack();
  void GetTrackFromTopInfo();
  void SaveCPXTroubleshootingInfo();
  void HandleTrackFromTopResult(int button, const msgkit::MessageRef& context, int cueListId, int entryIndex);

 Q_SIGNALS:
  void SMPTEDisplayFormatChanged(uint32_t format);
  void AutoBackupComplete();

 protected:
  bool event(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void PrepareForDeletion() override;
  /// Fits the window to what it shows; nothing in the standard window.
  virtual void FitWindowToContents() {}
  /// Where "Save Layout" goes when no layout file is set: the Save Layout dialog.
  virtual void SaveLayoutAsRequester();
  /// Layout dialog 0 (Open Layout), 1 (Open More Layout) or 2 (Save Layout); null until
  /// first asked for.
  [[nodiscard]] LayoutFileDialog* GetLayoutFileDialog(int32_t index) const;
  void ShowLayoutFileDialog(int32_t index);
  /// True while the automation connection could accept an output-drained request.
  [[nodiscard]] virtual bool RequestAutomationDrainNotification();
  /// Starts `slot` ("QuitAll()" or "CloseAndDelete()") once an automatic backup is
  /// done; 0 when the backup is under way, -1 (nothing pending) otherwise.
  int32_t StartAutoBackupThen(const char* slot);
  /// Asks for the project to be saved as a new file in Quil_Backups; -1 when that
  /// folder cannot be had.
  virtual int32_t BackupProject();
  /// Called before a save request; window types finish edits still in their widgets.
  virtual void CommitPendingEdits() {}
  /// Adds text typed here and not yet sent, which a replacing window takes over.
  [[nodiscard]] virtual int32_t SaveUnsentInput(Message& out) const {
    (void)out;
    return 0;
  }
  /// Takes over text that a replaced window had not sent (what SaveUnsentInput wrote).
  virtual void RestoreUnsentInput(const Message& in) { (void)in; }
  /// Called before a project file is written; non-zero skips the write.
  [[nodiscard]] virtual int32_t PrepareProjectForSave(const MessageRef& projectData) {
    (void)projectData;
    return 0;
  }
  void ShowProjectFileDialog(int32_t entry);
  /// Stores the dialog's "Verify Reelix Subcues" and, when checked, asks the server to verify.
  void VerifyReelixSubcues(FilterProjectFileDialog* dialog);

 private:
  class AppEventWatcher;
  /// Every standard window of this process (made and not yet destroyed), in no order.
  static QList<OrvStandardWindow*> ProcessWindows();
  // Hands the node updates of one chain to the window with its id.
  class AuxAutomationWatcher : public IAutomationSubscriber {
   public:
    AuxAutomationWatcher(OrvStandardWindow* window, IAutomationUpdateGateway* gateway, int32_t id)
        : IAutomationSubscriber(gateway), window_(window), id_(id) {}
    void NodeDataUpdated(const String& path, const MessageRef& data) override {
      window_->NodeUpdated(path, data, id_);
    }

   private:
    OrvStandardWindow* window_;
    int32_t id_;
  };
  struct AccessPolicyRecord {
    OrvAccessPolicyHeader header;
    OrvAccessPolicyData data;
    bool headerPresent = false;
    bool dataPresent = false;
    bool applied = false;
  };

  void BuildMenus();
  void BuildWindowsMenuTypeEntries();
  // Makes the Select Server entries for servers_ unless they are made already.
  void FillServersMenu();
  // The held entries of a standard menu once made; null for any other menu.
  [[nodiscard]] DeferredMenuEntries* HeldEntries(const QMenu* menu) const;
  // The standard menu, made and with its held entries put in.
  static QMenu* FilledMenu(DeferredMenuEntries* menu);
  // The entry of a standard menu by its text (as FindMenuAction), without making the menu.
  [[nodiscard]] QAction* FindHeldAction(const DeferredMenuEntries* menu, const QString& text) const;
  void BuildStatusBar();
  /// `made` also runs, after the usual hooks, once the menu exists.
  DeferredMenuEntries* AddMenu(const QString& title, std::function<void(QMenu*)> made = {});
  QAction* AddAction(DeferredMenuEntries* menu, const QString& text, const QKeySequence& shortcut = QKeySequence(),
                     bool checkable = false);
  [[nodiscard]] QString Ellipsis() const;
  [[nodiscard]] IMessageTransceiverMaster* GetMaster() const;
  void SendLogSessionRequest();
  void MarkControlPointChains(bool mark);
  void UpdateMenusEnabled();
  void OfferServerLaunch();
  void SetTroubleIndication(QWidget* widget, int32_t& lastState, bool mixerTrouble, bool automationTrouble,
                            bool connected, int32_t kind);
  void HandlePage(const Message& message);
  void HandleChannelSelection(const Message& message);
  void HandleWindowsByTitle(const Message& message);
  void HandlePageIndices(const Message& message);
  void HandleHostWindowProtocol(const MessageRef& message);
  void HandleCueFocusKey(int key);
  void SelectNeighbourWindow(bool next);
  void UpdateAccessPolicy(int32_t id, const MessageRef& data, bool isData);
  void UpdateKeyMapping(int32_t id, const MessageRef& data);
  void SetMixerValue(const ControlPointAddress& address, const ControlPointValue& value);
  /// One "cub" settings message per button, in strip order; buttons that fail to save are left out.
  void AppendCustomUtilityButtonSettings(Message& out) const;
  /// Takes `button` out of the queue and the strip; false when it is not one of ours.
  bool TakeOutCustomUtilityButton(OrvCustomUtilityButtonWidget* button, bool deferDelete);
  void MoveCustomUtilityButton(OrvCustomUtilityButtonWidget* button, int32_t step);
  void ForwardButtonUpdateByTitle(const MessageRef& message);
  void SendMixerCommand(uint32_t code);
  /// The cue server's latest important entry for this machine ("logi/<host>").
  void LogNotifierNodeUpdated(const MessageRef& data);
  void HandleProjectNodeUpdate(const String& path, const MessageRef& data);
  /// True when `message` was a project reply ('Creq', 'Cre}', merge refused).
  bool HandleProjectReply(const MessageRef& message);
  void WriteRequestedProjectFile(const MessageRef& reply);
  void WriteRequestedReport(const Message& reply);
  void SendProjectCommand(uint32_t code);
  void ConnectProjectMenu();
  void OpenPendingProjectFile();
  void UpdateProjectActions();

  Queue<String> args_;
  Queue<ServerEntry> servers_;
  QMenu* selectServerMenu_ = nullptr;
  DeferredMenuEntries* networkMenu_ = nullptr;  // the standard menus, children of the window
  DeferredMenuEntries* projectsMenu_ = nullptr;
  DeferredMenuEntries* editMenu_ = nullptr;
  DeferredMenuEntries* mixerMenu_ = nullptr;
  DeferredMenuEntries* layoutMenu_ = nullptr;
  DeferredMenuEntries* windowsMenu_ = nullptr;
  Hashtable<uint32_t, int32_t> windowTypeOrder_;
  QList<QAction*> windowTypeEntries_;                 // in menu order
  QList<DeferredMenuEntries*> heldMenuEntries_;       // the standard menus in menu-bar order
  bool serversMenuStale_ = true;                      // the Select Server entries are not for servers_

  QAction* minimizeWindowAction_ = nullptr;
  QAction* zoomWindowAction_ = nullptr;
  QAction* fullScreenAction_ = nullptr;
  QAction* disconnectAction_ = nullptr;
  QAction* disconnectAllAction_ = nullptr;
  QAction* useUdpMeteringAction_ = nullptr;
  QAction* followChannelSelectsAction_ = nullptr;
  QAction* timeCodeAction_ = nullptr;
  QAction* pauseFadesAction_ = nullptr;
  QAction* resumeFadesAction_ = nullptr;
  QAction* silenceAction_ = nullptr;
  QAction* multiprocessAction_ = nullptr;
  QAction* toolTipsAction_ = nullptr;
  QAction* darkAction_ = nullptr;
  QAction* saveProjectAction_ = nullptr;
  QAction* saveLayoutAction_ = nullptr;
  QAction* saveProjectAsDefaultAction_ = nullptr;
  QAction* undoAction_ = nullptr;
  QAction* redoAction_ = nullptr;
  QAction* clearUndoAction_ = nullptr;
  OrvEditCommands* editCommands_ = nullptr;
  Hashtable<int32_t, int32_t> progressOperations_;  // id -> connection
  int32_t nextProgressOperationId_ = 0;
  QPointer<ProgressBarDialog> progressDialog_;
  QTimer* progressTimer_ = nullptr;
  QPointer<OrvServerConfigDialog> serverDialog_;
  // Actions enabled by one privilege each.
  struct PrivilegedAction {
    QAction* action;
    int32_t privilege;
  };
  Queue<PrivilegedAction> privilegedActions_;

  OrvMessageTransceiverHandler* mixerHandler_ = nullptr;
  OrvMessageTransceiverHandler* automationHandler_ = nullptr;
  OrvMessageTransceiverHandler* hostHandler_ = nullptr;
  // The chains go before the handlers (children, deleted by QObject afterwards).
  CompleteControlPointValueUpdateGateway hostControlPointChain_;
  CompleteAutomationUpdateGateway hostAutomationChain_;
  CompleteControlPointValueUpdateGateway mixerChain_;
  CompleteAutomationUpdateGateway automationChain_;
  bool hostControlPointChainMarked_ = false;
  bool mixerChainMarked_ = false;
  bool automationChainMarked_ = false;
  AuxAutomationWatcher* automationWatcher_ = nullptr;
  AuxAutomationWatcher* hostWatcher_ = nullptr;

  bool mixerConnected_ = false;
  bool automationConnected_ = false;
  bool hostConnected_ = false;
  bool hostConnecting_ = false;
  bool beingDeleted_ = false;
  bool closeAfterDrain_ = false;
  bool autoBackupInProgress_ = false;
  bool statusUpdateScheduled_ = false;
  QWidget* clientArea_ = nullptr;
  CustomUtilityButtonsWidget* utilityStrip_ = nullptr;
  QHBoxLayout* utilityStripLayout_ = nullptr;
  Queue<OrvCustomUtilityButtonWidget*> utilityButtons_;  // strip order; owned by their holders
  int32_t openMenuCount_ = 0;
  uint64_t activationTime_ = 0;
  uint64_t lastHostConnectAttempt_ = 0;
  QTimer* hostRetryTimer_ = nullptr;  // the next host daemon attempt after a refusal or loss
  bool hostAttempted_ = false;
  bool hostConnectionWanted_ = false;  // from InitializeWindow on
  uint64_t lastPingTime_ = 0;
  uint32_t permissionMask_;
  ClockFunc clock_;
  IMessageTransceiverMaster* master_ = nullptr;
  uint16_t mixerPortBase_ = kMixerPortBase;
  uint16_t automationPortBase_ = kAutomationPortBase;
  uint16_t hostPort_;
  QString serverProgramFolder_;
  String serverInUse_;
  String reconnectTarget_;
  bool userChoseServer_ = false;
  bool reconnectPending_ = false;
  uint32_t attemptCount_ = 0;
  uint32_t awaitingFirstBatch_ = 0;
  bool mixerConnecting_ = false;
  bool automationConnecting_ = false;
  QTimer* pingTimer_ = nullptr;
  int32_t lastLogLevel_ = -1;
  QString lastLogText_;
  int32_t logNotifierThreshold_ = 3;
  int32_t latestLogLevel_ = 4;
  uint32_t smpteFormat_ = 5;
  bool logMultiplexed_ = false;  // registered with the process's log multiplexer

  // Status bar.
  BlinkyStatusBarWidget* logAlert_ = nullptr;
  BlinkyStatusBarWidget* pageAlert_ = nullptr;
  QWidget* activityContainer_ = nullptr;
  NetworkActivityIndicatorLabel* uploadIndicator_ = nullptr;
  NetworkActivityIndicatorLabel* downloadIndicator_ = nullptr;
  int32_t contentTroubleState_ = -1;
  int32_t pageFlashCounter_ = 0;

  // What the servers told the window.
  String clientHostText_;
  int32_t cueSessionId_ = -1;
  int32_t hostSessionId_ = -1;
  int64_t hostServerId_ = -1;
  String meteringServer_;
  bool timeCodeEnabled_ = false;
  bool fadesPaused_ = false;
  int32_t trackCount_ = -666;
  bool troubleshootRequestPending_ = false;  // the mixer's answer with the configuration awaited
  int troubleshootAnswerMillis_ = kTroubleshootAnswerMillis;
  QString projectTitle_;
  QString defaultProjectTitle_;
  bool projectModified_ = false;
  MessageRef initMessage_;
  MessageRef unsentInput_;
  Queue<MessageRef> pongQueue_;
  // Project state from the watched nodes, and the files this window asked the cue
  // server for (the server relays any client's replies).
  int32_t undoToken_ = -1;
  int32_t redoToken_ = -1;
  QString undoTitle_;
  QString redoTitle_;
  String undoOwner_;
  String redoOwner_;
  String projectSavePath_;
  String awaitingSavePath_;
  String pendingProjectFile_;  // from a restored state, opened once the cue server is reached
  Hashtable<String, uint32_t> requestedSaves_;
  // Saves whose data has not come: request serial -> path, and the progress operation of each.
  Hashtable<uint32_t, String> unansweredSaves_;
  Hashtable<int32_t, uint32_t> saveOperations_;
  uint32_t nextSaveSerial_ = 0;
  int saveAnswerGraceMillis_ = kSaveAnswerGraceMillis;
  // The cue server echoed the end of save `serial` without its data (after the grace time).
  void SaveNotAnswered(uint32_t serial);
  // The cue server took a flash save (or the connection ended first): tells the user.
  void FlashSaveEnded(bool completed);
  int32_t flashSaveOperation_ = -1;  // the running flash save's progress operation
  QString flashSaveStatus_;          // shown in the status bar for a while after a flash save
  uint32_t flashSaveSerial_ = 0;
  int flashSaveStatusMillis_ = kFlashSaveMessageMillis;
  Hashtable<String, uint32_t> requestedReports_;
  QPointer<OrvFileDialog> projectDialogs_[5];

  Hashtable<int32_t, MessageRef> otherWindows_;
  bool otherWindowsChanged_ = false;
  uint64_t uploadDeadlineMicros_ = 0;
  String layoutFilePath_;
  QPointer<LayoutFileDialog> layoutDialogs_[3];
  bool fitPending_ = false;
  bool pongDrainScheduled_ = false;
  Hashtable<int32_t, AccessPolicyRecord> accessPolicies_;
  AccessPolicyTable policiesInForce_;
  bool policiesChanged_ = false;
  bool accessPingAnswered_ = false;
  // Grants presented and not yet answered: policy name -> key of its access record entry.
  Hashtable<String, String> presentedGrants_;
  // A 'CuLr' answering a presented grant: a refusal for good forgets the grant. False when
  // the reply answers no presentation.
  bool HandlePresentedGrantReply(const Message& reply);
  GrantAccessPolicyVerifier defaultVerifier_;
  const IAccessPolicyVerifier* verifier_ = &defaultVerifier_;
  OrvKeyMappings keyMappings_;
};

}  // namespace msgkit
