// FrameLinkCommand.cpp — a non-blocking connect, one write, and the result from the event loop.
#include "windows/config/FrameLinkCommand.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace msgkit {

FrameLinkCommand::FrameLinkCommand(QString host, uint16_t port, const FrameLinkBytes& command, QObject* parent)
    : QObject(parent), host_(std::move(host)), port_(port), command_(command) {}

FrameLinkCommand::~FrameLinkCommand() {
  delete notifier_;
  if (fd_ >= 0) close(fd_);
}

void FrameLinkCommand::Start(int timeoutMs) {
  // One time-out for the whole command: a name that resolves slowly counts against it.
  timer_ = new QTimer(this);
  timer_->setSingleShot(true);
  connect(timer_, &QTimer::timeout, this, [this] { Finish(-1); });
  timer_->start(timeoutMs);
  in_addr address{};
  const QByteArray host = host_.toUtf8();
  if (!host.isEmpty() && inet_pton(AF_INET, host.constData(), &address) == 1) {
    ConnectTo(address);
    return;
  }
  if (host.isEmpty()) {
    QTimer::singleShot(0, this, [this] { Finish(-1); });
    return;
  }
  // A name is looked up on Qt's resolver threads: a slow or dead resolver never holds up
  // the event loop, and the answer comes back to it.
  lookupId_ = QHostInfo::lookupHost(host_, this, [this](const QHostInfo& info) {
    lookupId_ = -1;
    for (const QHostAddress& found : info.addresses()) {
      bool isIPv4 = false;
      const quint32 ipv4 = found.toIPv4Address(&isIPv4);
      if (!isIPv4) continue;
      in_addr resolved{};
      resolved.s_addr = htonl(ipv4);
      ConnectTo(resolved);
      return;
    }
    Finish(-1);
  });
}

void FrameLinkCommand::ConnectTo(const in_addr& address) {
  if (finished_) return;
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(port_);
  peer.sin_addr = address;
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    QTimer::singleShot(0, this, [this] { Finish(-1); });
    return;
  }
  const int rc = ::connect(fd_, reinterpret_cast<const sockaddr*>(&peer), sizeof(peer));
  if (rc != 0 && errno != EINPROGRESS) {
    QTimer::singleShot(0, this, [this] { Finish(-1); });
    return;
  }
  notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Write);
  connect(notifier_, &QSocketNotifier::activated, this, &FrameLinkCommand::Connected);
}

void FrameLinkCommand::Connected() {
  notifier_->setEnabled(false);
  int error = 0;
  socklen_t length = sizeof(error);
  if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
    Finish(-1);
    return;
  }
  // Eight bytes always fit the send buffer of a fresh connection.
  const ssize_t n = send(fd_, command_.data(), command_.size(), MSG_NOSIGNAL);
  Finish(n == static_cast<ssize_t>(command_.size()) ? 0 : -2);
}

void FrameLinkCommand::Finish(int result) {
  if (finished_) return;
  finished_ = true;
  if (lookupId_ >= 0) {
    QHostInfo::abortHostLookup(lookupId_);
    lookupId_ = -1;
  }
  if (timer_ != nullptr) timer_->stop();
  if (notifier_ != nullptr) notifier_->setEnabled(false);
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  Q_EMIT Finished(result);
}

}  // namespace msgkit
