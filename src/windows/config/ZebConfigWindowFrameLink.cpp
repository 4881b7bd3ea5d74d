// ZebConfigWindowFrameLink.cpp — commands written straight to the frame link daemon.
#include "windows/config/FrameLinkCommand.h"
#include "windows/config/ZebConfigWindow.h"

#include "msgkit/util/Log.h"
#include "qtsupport/OrvGUIFunctions.h"

#include <QMessageBox>

namespace msgkit {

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

}  // namespace msgkit
