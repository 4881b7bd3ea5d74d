// FakeZebWindow.h — the server program's window: one tab per daemon, the status line, memory read-out and careful shutdown.
#pragma once

#ifndef Q_MOC_RUN
#include "msgkit/message/Message.h"
#include "msgkit/util/String.h"
#endif

#include <QMainWindow>
#include <QString>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QTabWidget;
class QTimer;

namespace msgkit {

class DaemonControlWidget;
class QMessageTransceiverThread;
class SharedUsageLimitProxyMemoryAllocator;

class FakeZebWindow : public QMainWindow {
  Q_OBJECT
 public:
  /// `instance` gives the cue port the close asks and the operator token it presents.
  FakeZebWindow(const QString& displayName, const String& instanceKey, const String& programPath, uint32_t instance,
                QWidget* parent = nullptr);
  ~FakeZebWindow() override;

  /// Adds a tab, restores its saved settings and starts its daemon when `startNow`.
  void AddDaemonTab(const QString& label, DaemonControlWidget* tab, bool startNow);
  /// Starts every stopped daemon, last tab first; how many were started.
  int32_t StartStoppedDaemons();
  /// Whether the daemons start with `public`: from the saved settings until the public
  /// switch says otherwise.
  [[nodiscard]] bool IsPublic() const { return public_; }

  [[nodiscard]] const std::vector<DaemonControlWidget*>& Tabs() const { return tabs_; }
  [[nodiscard]] QLabel* StatusLabel() const { return statusLabel_; }
  [[nodiscard]] QCheckBox* DetailsBox() const { return detailsBox_; }
  [[nodiscard]] QTabWidget* TabWidget() const { return tabWidget_; }
  [[nodiscard]] bool IsClosing() const { return closing_; }
  /// Stops every daemon and quits without asking the cue server (SIGTERM, SIGINT).
  void ShutDownNow() { ShutDown(); }

 public Q_SLOTS:
  /// A first showing applies a pending details size before the window appears.
  void setVisible(bool visible) override;
  void UpdateWindowTitle(bool isPrivate);
  void UpdateState();
  void Shrink();
  void Restore();
  void CheckMemory();
  void CheckZombies();
  void SafetyThreadDisconnected();
  void SafetyMessageReceived(const msgkit::MessageRef& message);
  /// Restarts every running daemon whose `public` differs from the switch's mode.
  void PublicModeChanged(bool isPrivate);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  [[nodiscard]] int32_t AskCueServerBeforeClosing();
  void ShutDown();
  void SaveSettings();
  // Restore(), when the details were turned on and it has not run since.
  void RestoreIfPending();
  // Shrinks the window to its screen's free area and moves it fully onto it.
  void KeepWithinScreen();

  QString displayName_;
  String programPath_;
  uint32_t instance_;
  int32_t firstTab_ = 0;
  std::vector<DaemonControlWidget*> tabs_;
  std::vector<MessageRef> panes_;
  Message shownPlace_;  // "geometry" (and "screen") while last shown, kept at the shut-down
  QLabel* statusLabel_ = nullptr;
  QCheckBox* detailsBox_ = nullptr;
  QTabWidget* tabWidget_ = nullptr;
  QTimer* memoryTimer_ = nullptr;
  std::unique_ptr<SharedUsageLimitProxyMemoryAllocator> memory_;
  int32_t expandedWidth_ = -1;
  int32_t expandedHeight_ = -1;
  bool firstShow_ = true;
  bool restorePending_ = false;
  std::unique_ptr<QMessageTransceiverThread> safety_;
  bool closing_ = false;
  bool shuttingDown_ = false;
  bool public_ = false;
  std::vector<std::string> guiClientHosts_;  // one per GUI client, while the close asks
  std::set<std::string> dirtyHosts_;         // hosts marked as not having saved
  uint32_t guiClients_ = 0;
  uint32_t unsavedClients_ = 0;
};

}  // namespace msgkit
