// OrvStandardWindow.h — the frame every Sonavo window is built on: the six standard
// menus, the connection state that enables them, click protection and quitting.
#pragma once

// moc cannot parse the C++20 headers these pull in, and needs none of them.
#ifndef Q_MOC_RUN
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/String.h"
#include "qtsupport/OrvWindow.h"
#endif

#include <QKeySequence>
#include <QPointer>

#include <cstdint>

class QAction;
class QMenu;
class QTimer;

namespace msgkit {

constexpr uint16_t kMixerPortBase = 14001;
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
class OrvMessageTransceiverHandler;

/// The shortcut of the Windows-menu type entry with index `k` (0 for the first).
[[nodiscard]] QKeySequence GetWindowEntryShortcut(uint32_t k);

/// The base of every window type. Builds the Network, Projects, Edit, Mixer, Layout and
/// Windows menus; the Windows menu holds one entry per permitted type. Projects, Mixer
/// and Windows are enabled only while the automation, mixer and host connections are up.
/// Owned by the application (deleted on close); GUI thread only.
class OrvStandardWindow : public OrvWindow {
  Q_OBJECT
 public:
  using ClockFunc = uint64_t (*)();

  OrvStandardWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent = nullptr,
                    Qt::WindowFlags flags = Qt::WindowFlags());
  ~OrvStandardWindow() override;

  /// True when the event to the window or one of its descendants is to be swallowed.
  virtual bool HandleApplicationEvent(QObject* watched, QEvent* event);

  /// The position of a type's entry among the Windows-menu type entries; -1 for none.
  [[nodiscard]] int32_t GetWindowTypeMenuPosition(uint32_t typeCode) const;
  [[nodiscard]] QMenu* GetNetworkMenu() const { return networkMenu_; }
  [[nodiscard]] QMenu* GetProjectsMenu() const { return projectsMenu_; }
  [[nodiscard]] QMenu* GetEditMenu() const { return editMenu_; }
  [[nodiscard]] QMenu* GetMixerMenu() const { return mixerMenu_; }
  [[nodiscard]] QMenu* GetLayoutMenu() const { return layoutMenu_; }
  [[nodiscard]] QMenu* GetWindowsMenu() const { return windowsMenu_; }
  [[nodiscard]] QWidget* GetClientArea() const { return clientArea_; }
  [[nodiscard]] const Queue<String>& GetProgramArguments() const { return args_; }
  [[nodiscard]] uint32_t GetPermissionMask() const { return permissionMask_; }
  [[nodiscard]] bool IsBeingDeleted() const { return beingDeleted_; }

  /// The connection states that the menus follow (the connection code sets them).
  void SetConnectionStates(bool mixerConnected, bool automationConnected, bool hostConnected);
  [[nodiscard]] bool IsMixerConnected() const { return mixerConnected_; }
  [[nodiscard]] bool IsAutomationConnected() const { return automationConnected_; }
  [[nodiscard]] bool IsHostConnected() const { return hostConnected_; }

  /// Port bases of the server strings (tests use free ports).
  void SetPortBases(uint16_t mixerBase, uint16_t automationBase) {
    mixerPortBase_ = mixerBase;
    automationPortBase_ = automationBase;
  }
  /// The thread pool the connections run on; default the application's.
  void SetConnectionMaster(IMessageTransceiverMaster* master) { master_ = master; }
  [[nodiscard]] const String& GetServerInUse() const { return serverInUse_; }
  [[nodiscard]] const String& GetReconnectTarget() const { return reconnectTarget_; }
  [[nodiscard]] uint32_t GetReconnectAttemptCount() const { return attemptCount_; }
  [[nodiscard]] bool IsReconnectPending() const { return reconnectPending_; }
  [[nodiscard]] bool IsMixerConnecting() const { return mixerConnecting_; }
  [[nodiscard]] bool IsAutomationConnecting() const { return automationConnecting_; }
  [[nodiscard]] OrvMessageTransceiverHandler* GetMixerHandler() const { return mixerHandler_; }
  [[nodiscard]] OrvMessageTransceiverHandler* GetAutomationHandler() const { return automationHandler_; }
  /// Clears the connection's bit (0 mixer, 1 automation) of the awaiting-first-batch mask;
  /// once none is left the reconnect attempts count from 0 again.
  void ConfirmFirstBatch(uint32_t connection);

  /// Run-time clock used by click protection (tests inject their own).
  void SetClock(ClockFunc clock) { clock_ = clock; }

  /// Whether `widget` is a standard window; if so its QuitAll is queued. Installed as the
  /// application's close-request hook.
  static bool CloseRequestHook(QWidget* widget);

  /// Severity and text of the last log line handed to the window.
  [[nodiscard]] int32_t GetLastLogLevel() const { return lastLogLevel_; }
  [[nodiscard]] const QString& GetLastLogText() const { return lastLogText_; }

 public Q_SLOTS:
  [[nodiscard]] bool AreWindowMenusActive() const { return openMenuCount_ != 0; }
  void QuitAll();
  /// 0; nothing once the window is being deleted.
  int Quit();
  void RequestQuitAsync();
  void AutomationOutputQueueDrained();
  void CloseAndDelete();
  void AboutToShowMenu();
  void AboutToHideMenu();
  void CloseAsync();
  virtual void UpdateWindowStatus();
  virtual void DisconnectFromServers();
  virtual void DisconnectFromHost() {}
  void LogLineReceived(qint64 when, int level, const QString& text);
  /// Connects the mixer and automation handlers to the server ("host[:N]").
  void ConnectTo(const String& server);
  void UserDisconnectFromServers();
  void DisconnectFromServersAndReconnect();
  void AutoReconnectTimeout();
  virtual void ConnectedToMixer();
  virtual void ConnectedToAutomation();
  virtual void ConnectionEstablished();
  void PingServers();

 Q_SIGNALS:
  void SMPTEDisplayFormatChanged(uint32_t format);
  void AutoBackupComplete();

 protected:
  bool event(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void PrepareForDeletion() override;
  /// True while the automation connection could accept an output-drained request; the
  /// connection code overrides it.
  [[nodiscard]] virtual bool RequestAutomationDrainNotification();

 private:
  class AppEventWatcher;

  void BuildMenus();
  void BuildWindowsMenuTypeEntries();
  QMenu* AddMenu(const QString& title);
  QAction* AddAction(QMenu* menu, const QString& text, const QKeySequence& shortcut = QKeySequence(),
                     bool checkable = false);
  [[nodiscard]] QString Ellipsis() const;

  Queue<String> args_;
  QMenu* selectServerMenu_ = nullptr;
  QMenu* networkMenu_ = nullptr;
  QMenu* projectsMenu_ = nullptr;
  QMenu* editMenu_ = nullptr;
  QMenu* mixerMenu_ = nullptr;
  QMenu* layoutMenu_ = nullptr;
  QMenu* windowsMenu_ = nullptr;
  Hashtable<uint32_t, int32_t> windowTypeOrder_;

  QAction* minimizeWindowAction_ = nullptr;
  QAction* zoomWindowAction_ = nullptr;
  QAction* fullScreenAction_ = nullptr;
  QAction* disconnectAction_ = nullptr;
  QAction* disconnectAllAction_ = nullptr;
  QAction* useUdpMeteringAction_ = nullptr;

  bool mixerConnected_ = false;
  bool automationConnected_ = false;
  bool hostConnected_ = false;
  bool beingDeleted_ = false;
  bool closeAfterDrain_ = false;
  QWidget* clientArea_ = nullptr;
  int32_t openMenuCount_ = 0;
  uint64_t activationTime_ = 0;
  uint32_t permissionMask_;
  AppEventWatcher* appEventWatcher_ = nullptr;
  ClockFunc clock_;
  OrvMessageTransceiverHandler* mixerHandler_ = nullptr;
  OrvMessageTransceiverHandler* automationHandler_ = nullptr;
  OrvMessageTransceiverHandler* hostHandler_ = nullptr;
  IMessageTransceiverMaster* master_ = nullptr;
  uint16_t mixerPortBase_ = kMixerPortBase;
  uint16_t automationPortBase_ = kAutomationPortBase;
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
};

}  // namespace msgkit
