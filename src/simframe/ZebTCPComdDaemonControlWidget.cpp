// ZebTCPComdDaemonControlWidget.cpp — the frame link tab: how the hub reaches the frame, the public switch, the launch marker.
#include "simframe/ZebTCPComdDaemonControlWidget.h"

#include "msgkit/dataio/RS232DataIO.h"
#include "msgkit/system/SharedMemoryArea.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/Queue.h"
#include "widgets/OrvLineEdit.h"
#include "zebcpxd/LaunchMarker.h"
#include "zebcpxd/SharedAllowedClientTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <cctype>
#include <cstring>
#include <string>

namespace msgkit {

namespace {

// Lets the operator choose how the hub reaches the frame and whether remote clients are allowed,
// and turns this into daemon arguments and a shared table of allowed clients. The link choice is
// kept in method_ as the combo box index, from which GetArguments derives the host word. The
// remote box and private_ are kept opposite, and mode changes pass through SetSimulatorPrivate,
// which updates the table and emits the signal. An address in the auto-connect text makes the tab
// try a switch to TCP once the event loop runs.
constexpr uint32_t kLinkTabLoopbackAddress = 0x7F000001;

// The dotted IPv4 address around the first "." of `text` (host order), or 0.
uint32_t AddressAtFirstDot(const char* text) {
  const char* dot = strchr(text, '.');
  if (dot == nullptr) return 0;
  const char* begin = dot;
  while (begin > text && isdigit(static_cast<unsigned char>(begin[-1]))) --begin;
  const char* end = dot;
  while (*end != '\0' && (isdigit(static_cast<unsigned char>(*end)) || *end == '.')) ++end;
  const std::string piece(begin, end);
  int32_t parts = 0;
  uint32_t address = 0;
  size_t at = 0;
  // The bound includes the end position so that a trailing dot shows up as an empty last part and
  // is rejected: `10.0.0.5.` gives 0.
  while (at <= piece.size()) {
    size_t next = piece.find('.', at);
    if (next == std::string::npos) next = piece.size();
    // At most three digits keep the value below 1000, so it cannot overflow before the check
    // against 255.
    if (next == at || next - at > 3) return 0;
    int32_t value = 0;
    for (size_t i = at; i < next; ++i) value = value * 10 + (piece[i] - '0');
    if (value > 255 || ++parts > 4) return 0;
    address = (address << 8) | static_cast<uint32_t>(value);
    at = next + 1;
  }
  return parts == 4 ? address : 0;
}

}  // namespace

ZebTCPComdDaemonControlWidget::ZebTCPComdDaemonControlWidget(const String& autoConnectText,
                                                             const String& sharedMemoryArg, uint16_t instance,
                                                             uint16_t linkPort, QWidget* parent,
                                                             const char* serialFolder)
    : DaemonControlWidget(0, parent), sharedMemoryArg_(sharedMemoryArg), instance_(instance), linkPort_(linkPort) {
  // Matches the remote box, which starts unchecked. Nothing outside can be connected yet, so a
  // signal from this call goes unheard and the creator has to read IsPrivate() instead.
  SetSimulatorPrivate(true);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  row->addWidget(new QLabel(tr("Connect to Zeb-9 via:"), this));
  linkBox_ = new QComboBox(this);
  // The order of the items gives method_ its meaning: 0 is the simulator, 1 is TCP, and from 2 on
  // come the serial ports, whose item text GetArguments uses as the port name.
  linkBox_->addItem(tr("Use built-in Simulator"));
  linkBox_->addItem(tr("Use TCP Connection"));
  Queue<String> ports;
  if (RS232DataIO::GetSerialPortNames(ports, serialFolder) == 0) {
    for (uint32_t i = 0; i < ports.GetNumItems(); ++i) linkBox_->addItem(QString::fromUtf8(ports[i].Cstr()));
  }
  row->addWidget(linkBox_, 1);
  destination_ = new OrvLineEdit(this);
  destination_->setText(QStringLiteral("192.168.0.101"));
  destination_->setMaximumHeight(destination_->minimumSizeHint().height());
  row->addWidget(destination_);
  row->addStretch();
  remoteBox_ = new QCheckBox(tr("Allow Remote Clients"), this);
  row->addWidget(remoteBox_);
  OuterLayout()->addLayout(row);
  // activated fires for the operator's choice alone, so setCurrentIndex() in this class does not
  // start a switch. stateChanged below also fires on setChecked(), which is why askOnModeChange_
  // is needed.
  connect(linkBox_, &QComboBox::activated, this, &ZebTCPComdDaemonControlWidget::ConnectMethodChanged);
  connect(destination_, &QLineEdit::returnPressed, this, &ZebTCPComdDaemonControlWidget::TCPDestinationChanged);
  connect(remoteBox_, &QCheckBox::stateChanged, this, &ZebTCPComdDaemonControlWidget::PrivateModeStateChanged);

  const uint32_t address = AddressAtFirstDot(autoConnectText.Cstr());
  if (address != 0) {
    pendingDestination_ = address;
    force_ = QString::fromUtf8(autoConnectText.Cstr()).contains(QStringLiteral("force"), Qt::CaseInsensitive);
    // Put off to the event loop, since a RestoreState call after construction would otherwise
    // overwrite the address.
    QTimer::singleShot(0, this, &ZebTCPComdDaemonControlWidget::DoAutoTCPSwitch);
  }
}

// Leaving private mode deletes the allowed-client area, so it is not left behind when the tab
// goes.
ZebTCPComdDaemonControlWidget::~ZebTCPComdDaemonControlWidget() { SetSimulatorPrivate(false); }

void ZebTCPComdDaemonControlWidget::RestoreState(const Message& state) {
  bool allow = false;
  if (state.ReadBool("allowremote", allow) != 0) allow = false;
  String dest;
  if (state.ReadString("tcpdest", dest) != 0) dest = "192.168.0.101";
  // The mode must still follow the restored box, but without the reset question, which is meant
  // for the operator's own clicks.
  askOnModeChange_ = false;
  remoteBox_->setChecked(allow);
  askOnModeChange_ = true;
  destination_->setText(QString::fromUtf8(dest.Cstr()));
}

int32_t ZebTCPComdDaemonControlWidget::SaveState(Message& state) const {
  // The link method is not stored, so a restored tab knows the address but not whether TCP was in
  // use.
  if (state.AppendBool("allowremote", remoteBox_->isChecked()) != 0) return -1;
  return state.AppendString("tcpdest", String(destination_->text().toUtf8().constData()));
}

void ZebTCPComdDaemonControlWidget::GetArguments(QStringList& args) const {
  args << QStringLiteral("zebtcpcomd") << QStringLiteral("mean") << QStringLiteral("master")
       << QStringLiteral("port=%1").arg(linkPort_);
  if (method_ == 1) {
    QString host = destination_->text();
    if (!host.contains(QLatin1Char(':'))) host += QStringLiteral(":2980");
    args << QStringLiteral("host=") + host;
  } else if (method_ >= 2) {
    args << QStringLiteral("host=serial.") + linkBox_->itemText(method_);
  }
  args << QString::fromUtf8(sharedMemoryArg_.Cstr());
}

void ZebTCPComdDaemonControlWidget::AppendOutput(const QString& text) {
  const QString marker = QString::fromLatin1(kLaunchMarker);
  const qsizetype at = text.indexOf(marker);
  if (at < 0) {
    DaemonControlWidget::AppendOutput(text);
    return;
  }
  AnnounceLaunchMarker();
  QString rest = text;
  // Cuts out the first marker only; the text around it is still shown.
  rest.remove(at, marker.size());
  DaemonControlWidget::AppendOutput(rest);
}

void ZebTCPComdDaemonControlWidget::SetSimulatorPrivate(bool isPrivate) {
  if (isPrivate == private_) return;
  private_ = isPrivate;
  // The key is what follows the last equals sign: `shmem=abc` gives `abc`. Text without one is
  // taken as the key itself.
  const int32_t equals = sharedMemoryArg_.LastIndexOfChar('=');
  if (sharedMemoryArg_.Length() > 0) {
    const String key = equals >= 0 ? sharedMemoryArg_.Substring(static_cast<uint32_t>(equals + 1)) : sharedMemoryArg_;
    const String name = AllowedClientsAreaName(key);
    SharedMemoryArea area;
    if (area.Open(name.Cstr(), 4, true) != 0) {
      WriteLogLine(kLogError, "SetSimulatorPrivate:  Couldn't open the allowed-client area %s (%s)\n", name.Cstr(),
                   strerror(errno));
    } else if (isPrivate) {
      if (area.AreaSize() < 4) {
        WriteLogLine(kLogError, "SetSimulatorPrivate:  Shared memory area too small to work with (%lu bytes)!\n",
                     static_cast<unsigned long>(area.AreaSize()));
      } else {
        uint8_t* bytes = area.AreaPointer();
        memset(bytes, 0, area.AreaSize());
        // Little-endian words, first octet most significant.
        bytes[0] = kLinkTabLoopbackAddress & 0xFF;
        bytes[1] = (kLinkTabLoopbackAddress >> 8) & 0xFF;
        bytes[2] = (kLinkTabLoopbackAddress >> 16) & 0xFF;
        bytes[3] = (kLinkTabLoopbackAddress >> 24) & 0xFF;
      }
      // Released before the notice goes out, so that whoever reacts to it does not run into the
      // lock held here.
      area.Unlock();
      area.Close();
      NotifyAllowedClientsChanged(instance_);
    } else {
      // Public mode is expressed by deleting the area, not by emptying it.
      if (area.DeleteArea() != 0) {
        WriteLogLine(kLogError, "SetSimulatorPrivate:  Couldn't delete the allowed-client area %s (%s)\n", name.Cstr(),
                     strerror(errno));
      }
    }
  }
  Q_EMIT PrivateModeChanged(isPrivate);
}

void ZebTCPComdDaemonControlWidget::SetRemoteBoxQuietly(bool checked) {
  // A changed box runs PrivateModeStateChanged before setChecked() returns, so the flag needs to
  // cover just that call.
  askOnModeChange_ = false;
  remoteBox_->setChecked(checked);
  askOnModeChange_ = true;
}

void ZebTCPComdDaemonControlWidget::PrivateModeStateChanged() {
  const bool wantPrivate = !remoteBox_->isChecked();
  if (wantPrivate == private_) return;
  if (askOnModeChange_) {
    // Every daemon restarts with or without `public`.
    const QMessageBox::StandardButton answer = QMessageBox::warning(
        this, tr("System Reset Warning"),
        tr("Are you sure you want to change this setting?\nDoing so will cause the system to be muted and reset!"),
        QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
    if (answer != QMessageBox::Yes) {
      // Puts the box back to match the unchanged mode without running this slot again.
      const QSignalBlocker blocker(remoteBox_);
      remoteBox_->setChecked(!private_);
      return;
    }
  }
  SetSimulatorPrivate(wantPrivate);
}

int32_t ZebTCPComdDaemonControlWidget::ConnectMethodChanged() {
  const int32_t index = linkBox_->currentIndex();
  QString destText;
  if (index == 1) {
    destText = destination_->text();
  } else {
    // Picking the current method again is no change, except for TCP above, whose address may have
    // been edited.
    if (index == method_) return 0;
    destText = linkBox_->currentText();
  }
  // Going back to the simulator is not questioned, and neither is a forced automatic switch.
  if (index != 0 && !force_) {
    const QMessageBox::StandardButton answer = QMessageBox::warning(
        this, tr("System Reset Warning"),
        tr("Are you sure you want to change the connection method?\nThe Zeb-9 frames at %1 will be muted and their "
           "project data will be discarded!")
            .arg(destText),
        QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
    if (answer != QMessageBox::Yes) {
      // method_ still holds the old index here, so this undoes the choice in the box.
      linkBox_->setCurrentIndex(method_);
      return -1;
    }
  }
  // Set before the daemon is touched, since GetArguments builds the host word from it.
  method_ = index;
  SetDaemonRunning(false, true, true);
  UpdateState();
  return 0;
}

void ZebTCPComdDaemonControlWidget::TCPDestinationChanged() {
  if (method_ == 1) (void)ConnectMethodChanged();  // a refusal restores the box itself
}

void ZebTCPComdDaemonControlWidget::DoAutoTCPSwitch() {
  if (pendingDestination_ == 0) return;
  const QString remembered = destination_->text();
  linkBox_->setCurrentIndex(1);
  destination_->setText(QString::fromUtf8(FormatIPAddressString(pendingDestination_).Cstr()));
  // The box was set by code, which does not fire activated, so the slot is called directly. On a
  // refusal it restores the box, and the earlier address is put back here.
  if (ConnectMethodChanged() != 0) {
    destination_->setText(remembered);
  } else {
    // Checking the box leaves private mode through PrivateModeStateChanged, without a second
    // question after the one just answered or forced.
    SetRemoteBoxQuietly(true);
  }
  pendingDestination_ = 0;
  // Forcing covers this one switch; later changes by the operator ask again.
  force_ = false;
}

}  // namespace msgkit
