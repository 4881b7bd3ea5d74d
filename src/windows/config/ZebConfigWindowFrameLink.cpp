// ZebConfigWindowFrameLink.cpp — commands written straight to the frame link daemon.
#include "windows/config/FrameLinkCommand.h"
#include "windows/config/ZebConfigWindow.h"

#include "msgkit/util/Log.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvInputDialog.h"
#include "util/SettingsStore.h"

#include <QMessageBox>

namespace msgkit {

namespace {

constexpr const char* kMigrationSettingsKey = "daemon_migration";

}  // namespace

void ZebConfigWindow::ForceCommunicationsFailover() {
  const String server = GetServerString(true);
  auto* box = new QMessageBox(
      QMessageBox::Question, tr("Force Communications Failover"),
      tr("Note that communications failovers will only work when using a server PC\nthat is specially configured to "
         "handle them; otherwise this operation will have no effect.\n\nAre you sure you want to force a "
         "communications failover on the server at %1?")
          .arg(QString::fromUtf8(server.Cstr())),
      QMessageBox::Yes | QMessageBox::No, this);
  box->setEscapeButton(QMessageBox::No);
  box->setAttribute(Qt::WA_DeleteOnClose);
  connect(box, &QMessageBox::finished, this, &ZebConfigWindow::ForceCommunicationsFailoverComplete);
  box->open();
}

void ZebConfigWindow::ForceCommunicationsFailoverComplete(int answer) {
  if (answer == QMessageBox::Yes) SendFailoverCommand(GetServerString(true));
}

void ZebConfigWindow::SendFailoverCommand(const String& serverText) {
  String host;
  const uint16_t port = ParseServerString(serverText, kFrameLinkBasePort, host);
  auto* command = new FrameLinkCommand(QString::fromUtf8(host.Cstr()), port, kForceFailoverCommand, this);
  connect(command, &FrameLinkCommand::Finished, this, [this, command](int result) {
    const QString host = command->GetHost();
    const uint16_t port = command->GetPort();
    command->deleteLater();
    if (result == 0) {
      LogAndShowMessageBox(this, tr("Failover Command Sent"),
                           tr("The force-communications-failover message was successfully sent to %1").arg(host),
                           kLogWarning);
    } else if (result == -1) {
      LogAndShowMessageBox(this, tr("Force Failover Error"),
                           tr("Error, couldn't connect to zebtcpcomd at %1:%2!").arg(host).arg(port), kLogError);
    } else {
      LogAndShowMessageBox(this, tr("Force Failover Error"),
                           tr("Error, couldn't send force-failover sysex to zebtcpcomd at %1:%2!").arg(host).arg(port),
                           kLogError);
    }
  });
  command->Start();
}

void ZebConfigWindow::ForceDaemonMigration() {
  if (ConfirmDiscardUnsavedChanges(tr("Force Daemon Migration"), false, nullptr) != 0) return;
  Message settings;
  String last;
  if (LoadMessageFromRegistry(kMigrationSettingsKey, settings) == 0) (void)settings.ReadString("ip", last);
  auto* dialog = new OrvInputDialog(
      true, tr("Force Daemon Migration"),
      tr("Enter the IP address of the Corvane card you wish to move the server daemons to.\n\nWARNING: CLICKING OK "
         "WILL RESET THE ENTIRE SYSTEM!!!\n\nDo not click OK unless you know what you are doing and your data is "
         "saved!\n"),
      QString::fromUtf8(last.Cstr()), this);
  connect(dialog, &OrvInputDialog::OptionChosen, this,
          [this](int option, const QString& text) { ForceDaemonMigrationComplete(option, text); });
  dialog->Go(0, 0, MessageRef());
}

void ZebConfigWindow::ForceDaemonMigrationComplete(int answer, const QString& text) {
  if (answer == 0) return;
  const String oldServer = GetServerString(true);
  const QString address = text.trimmed();
  String host;
  const uint16_t port = ParseServerString(String(address.toUtf8().constData()), kFrameLinkBasePort, host);
  auto* command = new FrameLinkCommand(QString::fromUtf8(host.Cstr()), port, kDaemonMigrationCommand, this);
  connect(command, &FrameLinkCommand::Finished, this, [this, command, address, oldServer](int result) {
    command->deleteLater();
    if (result != 0) {
      LogAndShowMessageBox(this, tr("Daemons Migration Failed"),
                           tr("Couldn't connect to %1 to send the daemon-migration message!").arg(address), kLogError);
      return;
    }
    const String target(address.toUtf8().constData());
    Message settings;
    if (settings.AppendString("ip", target) == 0) (void)SaveMessageToRegistry(kMigrationSettingsKey, settings);
    (void)MigrateWindows(oldServer.Length() > 0 ? oldServer.Cstr() : nullptr, target.Cstr());
    ConnectTo(target);
    LogAndShowMessageBox(this, tr("Daemons Migrated"),
                         tr("The daemon-migration message was successfully sent to %1").arg(address), kLogWarning);
  });
  command->Start();
}

}  // namespace msgkit
