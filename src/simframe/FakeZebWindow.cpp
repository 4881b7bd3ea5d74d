// FakeZebWindow.cpp — the server program's window: one tab per daemon, the status line, memory read-out and careful shutdown.
#include "simframe/FakeZebWindow.h"

#include "msgkit/qtsupport/QMessageTransceiverThread.h"
#include "msgkit/reflector/StorageReflectConstants.h"
#include "qtsupport/FramePlacementKeeper.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "simframe/CuedDaemonControlWidget.h"
#include "simframe/DaemonControlWidget.h"
#include "simframe/ZebTCPComdDaemonControlWidget.h"
#include "util/SettingsStore.h"
#include "zebcpxd/DaemonTable.h"
#include "zebcpxd/LaunchMarker.h"
#include "zebcpxd/SharedUsageLimitProxyMemoryAllocator.h"
#include "zebcpxd/SimframeRoles.h"
#include "zebcpxd/ZebcpxdMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

namespace msgkit {

namespace {

constexpr uint32_t kWindowLoopbackAddress = 0x7F000001;
constexpr int kMemoryCheckMillis = 250;
constexpr uint32_t kMemorySlots = 6;
constexpr int32_t kNamedDaemons = 5;
constexpr const char* kSettingsKey = "simframe";
constexpr int kFirstDetailsWidth = 900;  // the details pane's size before one is remembered
constexpr int kFirstDetailsHeight = 560;

// A small speaker-like glyph, drawn rather than loaded.
QIcon MakeWindowIcon() {
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const bool body = x >= 2 && x <= 5 && y >= 5 && y <= 10;
      const bool cone = x >= 6 && x <= 12 && y >= 8 - (x - 4) && y <= 7 + (x - 4) && y >= 1 && y <= 14;
      if (body || cone) image.setPixel(x, y, qRgb(0x20, 0x50, 0xA0));
    }
  }
  return QIcon(QPixmap::fromImage(image));
}

MessageRef GetDataRequest(const char* key) {
  MessageRef request = GetMessageFromPool(kCommandGetData);
  if (!request || request->AppendString(kFieldKeys, key) != 0) return MessageRef();
  return request;
}

// A launch request in the window's own process: the first server window starts its
// stopped daemons.
void StartStoppedDaemonsOfTheWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* window = qobject_cast<FakeZebWindow*>(widget)) {
      (void)window->StartStoppedDaemons();
      return;
    }
  }
}

}  // namespace

FakeZebWindow::FakeZebWindow(const QString& displayName, const String& instanceKey, const String& programPath,
                             uint32_t instance, QWidget* parent)
    : QMainWindow(parent),
      displayName_(displayName),
      programPath_(programPath),
      instance_(instance),
      // Never waits for the area's lock: a daemon stopped while it opens or removes the
      // area would freeze the window. CheckMemory tries again.
      memory_(std::make_unique<SharedUsageLimitProxyMemoryAllocator>(instanceKey.Cstr(), -1, kMemorySlots,
                                                                     MemoryAllocatorRef(), 0xFFFFFFFFu, 0)),
      safety_(std::make_unique<QMessageTransceiverThread>()) {
  SetLaunchMarkerHandler(&StartStoppedDaemonsOfTheWindow);
  setWindowIcon(MakeWindowIcon());
  statusBar()->hide();
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(5, 5, 5, 5);
  layout->setSpacing(5);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(5);
  statusLabel_ = new QLabel(central);
  detailsBox_ = new QCheckBox(tr("&Show Details"), central);
  row->addWidget(statusLabel_);
  row->addStretch();
  row->addWidget(detailsBox_);
  layout->addLayout(row);
  tabWidget_ = new QTabWidget(central);
  tabWidget_->hide();
  layout->addWidget(tabWidget_, 1);
  setCentralWidget(central);
  connect(detailsBox_, &QCheckBox::stateChanged, this, &FakeZebWindow::UpdateState);

  Message settings;
  if (LoadMessageFromRegistry(kSettingsKey, settings) == 0) {
    int32_t width, height, tab;
    bool details;
    if (settings.ReadInt32("width", width) == 0 && settings.ReadInt32("height", height) == 0 &&
        settings.ReadInt32("tab", tab) == 0 && settings.ReadBool("details", details) == 0) {
      expandedWidth_ = width;
      expandedHeight_ = height;
      detailsBox_->setChecked(details);
      firstTab_ = tab;
    }
    (void)RestoreGeometryFromMessage(this, settings, nullptr, false);
    MessageRef pane;
    for (uint32_t i = 0; settings.ReadMessage("pane", i, pane) == 0; ++i) {
      panes_.push_back(pane);
      // The public switch's saved state holds before the first daemon starts.
      bool allow = false;
      if (pane && pane->ReadBool("allowremote", allow) == 0) public_ = allow;
    }
  }
  UpdateState();
  resize(minimumSizeHint());
  memoryTimer_ = new QTimer(this);
  connect(memoryTimer_, &QTimer::timeout, this, &FakeZebWindow::CheckMemory);
  memoryTimer_->start(kMemoryCheckMillis);
  connect(safety_.get(), &QMessageTransceiverThread::SessionDisconnected, this,
          &FakeZebWindow::SafetyThreadDisconnected);
  connect(safety_.get(), &QMessageTransceiverThread::MessageReceived, this,
          [this](const MessageRef& message, const String&) { SafetyMessageReceived(message); });
  UpdateWindowTitle(true);
}

FakeZebWindow::~FakeZebWindow() {
  safety_->Reset();
  SaveSettings();
  // The tabs go first and on their own: a tab's last signals must not reach a half-gone window.
  for (auto it = tabs_.rbegin(); it != tabs_.rend(); ++it) {
    (*it)->disconnect(this);
    delete *it;
  }
  tabs_.clear();
}

void FakeZebWindow::SaveSettings() {
  Message settings = shownPlace_;
  if (!settings.HasField("geometry") && SaveGeometryToMessage(this, settings) != 0) return;
  const bool details = detailsBox_->isChecked();
  const int32_t width = details ? this->width() : expandedWidth_;
  const int32_t height = details ? this->height() : expandedHeight_;
  if (settings.AppendInt32("width", width) != 0 || settings.AppendInt32("height", height) != 0 ||
      settings.AppendInt32("tab", tabWidget_->currentIndex()) != 0 || settings.AppendBool("details", details) != 0) {
    return;
  }
  for (DaemonControlWidget* tab : tabs_) {
    MessageRef pane = GetMessageFromPool();
    if (!pane || tab->SaveState(*pane) != 0 || settings.AppendMessage("pane", pane) != 0) return;
  }
  (void)SaveMessageToRegistry(kSettingsKey, settings);  // the store logs a failure
}

void FakeZebWindow::AddDaemonTab(const QString& label, DaemonControlWidget* tab, bool startNow) {
  tab->SetProgramPath(programPath_);
  tab->SetPublicModeSource([this]() { return public_; });
  connect(tab, &DaemonControlWidget::RunningStateChanged, this, &FakeZebWindow::UpdateState);
  tabs_.push_back(tab);
  // A tab taller or wider than the screen scrolls rather than growing the window past it.
  auto* scroller = new QScrollArea(tabWidget_);
  scroller->setFrameShape(QFrame::NoFrame);
  scroller->setWidgetResizable(true);
  scroller->setWidget(tab);
  tabWidget_->addTab(scroller, label);
  const size_t index = tabs_.size() - 1;
  if (index < panes_.size() && panes_[index]) {
    tab->RestoreState(*panes_[index]);
  } else {
    tab->RestoreState(Message());
  }
  if (startNow) tab->StartDaemonRequested();
  UpdateState();
}

int32_t FakeZebWindow::StartStoppedDaemons() {
  int32_t started = 0;
  for (auto it = tabs_.rbegin(); it != tabs_.rend(); ++it) {
    if ((*it)->IsDaemonRunning()) continue;
    (*it)->StartDaemonRequested();
    ++started;
  }
  return started;
}

void FakeZebWindow::UpdateWindowTitle(bool isPrivate) {
  setWindowTitle(displayName_ + (isPrivate ? QStringLiteral(" (PRIVATE)") : QStringLiteral(" (PUBLIC)")));
}

void FakeZebWindow::PublicModeChanged(bool isPrivate) {
  public_ = !isPrivate;
  for (DaemonControlWidget* tab : tabs_) {
    if (tab->IsDaemonRunning() && tab->IsRunningPublic() != public_) {
      tab->SetDaemonRunning(false, true, true);
      tab->UpdateState();
    }
  }
}

void FakeZebWindow::UpdateState() {
  int32_t running = 0;
  for (DaemonControlWidget* tab : tabs_) running += tab->IsDaemonRunning() ? 1 : 0;
  QString text;
  if (closing_) {
    text = tr("Shutting down") + GetSymbolText(11, fontMetrics());
  } else {
    text = tr("Status") + QStringLiteral(": ");
    if (running == static_cast<int32_t>(tabs_.size())) {
      text += tr("All Daemons Running");
    } else {
      text += tr("%1 of %2 Daemons Running").arg(running).arg(tabs_.size());
    }
    if (detailsBox_->isChecked()) {
      text += QStringLiteral("   (%1)").arg(QString::fromUtf8(FormatVersionBanner("").Cstr()));
    }
  }
  statusLabel_->setText(text);
  if (detailsBox_->isChecked() && tabWidget_->isHidden()) {
    tabWidget_->show();
    restorePending_ = true;
    QTimer::singleShot(0, this, &FakeZebWindow::RestoreIfPending);
  } else if (!detailsBox_->isChecked() && !tabWidget_->isHidden()) {
    expandedWidth_ = width();
    expandedHeight_ = height();
    tabWidget_->hide();
    statusBar()->hide();
    QTimer::singleShot(0, this, &FakeZebWindow::Shrink);
  }
}

void FakeZebWindow::Shrink() { resize(minimumSizeHint()); }

void FakeZebWindow::RestoreIfPending() {
  if (!restorePending_) return;
  restorePending_ = false;
  Restore();
}

void FakeZebWindow::setVisible(bool visible) {
  // Sized before the first showing: a resize after it, before the window manager has
  // framed the window, gives the saved frame corner as the client's, and the title bar
  // comes up above the screen. A place saved on a larger screen may leave the first row
  // (and its "Show Details") past the edge: the window comes up within the screen.
  if (visible && !isVisible()) {
    RestoreIfPending();
    KeepWithinScreen();
  }
  QMainWindow::setVisible(visible);
}

void FakeZebWindow::Restore() {
  if (expandedWidth_ > 0 && expandedHeight_ > 0) {
    resize(expandedWidth_, expandedHeight_);
  } else {
    resize(sizeHint().expandedTo(QSize(kFirstDetailsWidth, kFirstDetailsHeight)));  // every tab title shows
  }
  statusBar()->show();
  KeepWithinScreen();
}

void FakeZebWindow::KeepWithinScreen() {
  const QScreen* screen = this->screen();
  if (screen == nullptr) return;
  const QRect available = screen->availableGeometry();
  // The frame adds the title bar and borders to the size that resize() sets.
  const QSize decoration = frameGeometry().size() - size();
  resize(size().boundedTo(available.size() - decoration));
  const QRect frame = frameGeometry();
  const int32_t x = std::clamp(frame.x(), available.left(), std::max(available.left(), available.right() + 1 - frame.width()));
  const int32_t y = std::clamp(frame.y(), available.top(), std::max(available.top(), available.bottom() + 1 - frame.height()));
  if (x != frame.x() || y != frame.y()) move(x, y);
  // Before the window manager has framed the window its frame is its client: it fits once more
  // when framed.
  FramePlacementKeeper::Watch(this, QPoint(x, y), true);
}

void FakeZebWindow::CheckMemory() {
  if (isHidden()) return;
  uint32_t usage[kMemorySlots] = {};
  // Reading takes no lock; an area not open yet is tried again without waiting. Missing,
  // the last figure stays until the next tick.
  if (!memory_->RetryOpenArea() || memory_->GetPerSlotUsage(usage) != 0) return;
  QString text = tr("RAM Usage") + QStringLiteral(": ");
  double total = 0;
  for (int32_t kind = kNamedDaemons - 1; kind >= 0; --kind) {
    const double mebibytes = usage[kind] / 1048576.0;
    total += mebibytes;
    text += QString::asprintf("%s:%02.1fM", DaemonKindName(kind), mebibytes);
    if (kind > 0) text += QStringLiteral(", ");
  }
  text += QStringLiteral("  ") + tr("Total") + QString::asprintf(": %02.1fM", total);
  statusBar()->showMessage(text);
}

void FakeZebWindow::CheckZombies() {
  for (DaemonControlWidget* tab : tabs_) {
    if (tab->HasZombies()) return;
  }
  QCoreApplication::quit();
}

int32_t FakeZebWindow::AskCueServerBeforeClosing() {
  const uint16_t port = PortsForInstance(instance_).cued;
  if (safety_->StartThread() != 0 || safety_->ConnectByAddress(kWindowLoopbackAddress, port) != 0) return -1;
  // The operator login first, so the client table can be read whatever the policies say.
  const MessageRef login = MakeOperatorLogin(instance_);
  if (login && safety_->SendMessageToSessions(login) != 0) return -1;
  const MessageRef clients = GetDataRequest("guiclient");
  const MessageRef dirty = GetDataRequest("svproj/dirty/*");
  const MessageRef ping = GetMessageFromPool(kCommandPing);
  if (!clients || !dirty || !ping) return -1;
  if (safety_->SendMessageToSessions(clients) != 0 || safety_->SendMessageToSessions(dirty) != 0 ||
      safety_->SendMessageToSessions(ping) != 0) {
    return -1;
  }
  return 0;
}

void FakeZebWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (shuttingDown_) return;
  if (!closing_ && !tabs_.empty() && tabs_.front()->IsDaemonRunning()) {
    guiClients_ = 0;
    unsavedClients_ = 0;
    guiClientHosts_.clear();
    dirtyHosts_.clear();
    if (AskCueServerBeforeClosing() == 0) {
      closing_ = true;
      UpdateState();
      return;
    }
  }
  ShutDown();
}

void FakeZebWindow::ShutDown() {
  safety_->Reset();
  closing_ = false;
  shuttingDown_ = true;
  // The place as shown: once hidden, a window manager gives the client back at its
  // frame's corner, so the window's position no longer says where the frame was.
  if (isVisible() && SaveGeometryToMessage(this, shownPlace_) != 0) shownPlace_ = Message();
  hide();
  for (auto it = tabs_.rbegin(); it != tabs_.rend(); ++it) {
    connect(*it, &DaemonControlWidget::ZombiesGone, this, &FakeZebWindow::CheckZombies, Qt::UniqueConnection);
    (*it)->StopDaemonRequested();
  }
  CheckZombies();
}

void FakeZebWindow::SafetyMessageReceived(const MessageRef& message) {
  if (!message || !closing_) return;
  if (message->what == kResultDataItems) {
    MessageFieldIterator names(*message, kMessageTypeCode);
    const String* name;
    while ((name = names.NextName()) != nullptr) {
      const std::string path(name->Cstr());
      if (path.find("guiclient") != std::string::npos) {
        // "/<host>/<session>/guiclient"
        const size_t end = path.find('/', 1);
        guiClientHosts_.push_back(path.substr(1, end == std::string::npos ? std::string::npos : end - 1));
      } else if (path.find("dirty") != std::string::npos) {
        dirtyHosts_.insert(path.substr(path.rfind('/') + 1));  // ".../svproj/dirty/<host>"
      }
    }
    return;
  }
  if (message->what != kResultPong) return;
  // The pong: the answers are complete. A client is unsaved when its host is marked; marks
  // of hosts without a GUI client (the daemons' own links) count for nobody.
  guiClients_ = static_cast<uint32_t>(guiClientHosts_.size());
  unsavedClients_ = 0;
  for (const std::string& host : guiClientHosts_) unsavedClients_ += dirtyHosts_.count(host) != 0 ? 1 : 0;
  if (guiClients_ == 0) {
    close();
    return;
  }
  QString text;
  if (unsavedClients_ > 1) {
    text = tr("%1 of the %2 currently connected clients haven't saved the latest database changes!\nClosing "
              "Simframe will disconnect them, and preclude them from saving any changes.\nAre you sure you want to "
              "close Simframe?")
               .arg(unsavedClients_)
               .arg(guiClients_);
  } else if (unsavedClients_ == 1) {
    text = tr("There is a currently connected client that hasn't saved the latest database changes!\nClosing "
              "Simframe will disconnect it, and preclude it from saving any changes.\nAre you sure you want to close "
              "Simframe?");
  } else if (guiClients_ > 1) {
    text = tr("There are currently %1 connected clients.\nClosing Simframe will cause them to be disconnected.\nAre "
              "you sure you want to close Simframe?")
               .arg(guiClients_);
  } else {
    text = tr("There is currently a connected client.\nClosing Simframe will cause it to be disconnected.\nAre you "
              "sure you want to close Simframe?");
  }
  safety_->Reset();  // its end must not count as the server going away while we ask
  const QMessageBox::StandardButton answer = QMessageBox::warning(
      this, tr("Simframe Warning"), text, QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
  if (answer == QMessageBox::Yes) {
    ShutDown();
    return;
  }
  guiClients_ = 0;
  unsavedClients_ = 0;
  guiClientHosts_.clear();
  dirtyHosts_.clear();
  closing_ = false;
  UpdateState();
}

void FakeZebWindow::SafetyThreadDisconnected() {
  if (closing_) ShutDown();
}

void FakeZebWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!firstShow_) return;
  firstShow_ = false;
  tabWidget_->setCurrentIndex(firstTab_);
}

}  // namespace msgkit
