// FrameLinkCommand.cpp — a non-blocking connect, one write, and the result from the event loop.
#include "windows/config/FrameLinkCommand.h"

#include <QSocketNotifier>
#include <QTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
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
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port_);
  const QByteArray host = host_.toUtf8();
  bool resolved = !host.isEmpty() && inet_pton(AF_INET, host.constData(), &address.sin_addr) == 1;
  if (!resolved && !host.isEmpty()) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.constData(), nullptr, &hints, &found) == 0 && found != nullptr) {
      address.sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
      resolved = true;
    }
    if (found != nullptr) freeaddrinfo(found);
  }
  if (resolved) fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    QTimer::singleShot(0, this, [this] { Finish(-1); });
    return;
  }
  const int rc = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  if (rc != 0 && errno != EINPROGRESS) {
    QTimer::singleShot(0, this, [this] { Finish(-1); });
    return;
  }
  notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Write);
  connect(notifier_, &QSocketNotifier::activated, this, &FrameLinkCommand::Connected);
  timer_ = new QTimer(this);
  timer_->setSingleShot(true);
  connect(timer_, &QTimer::timeout, this, [this] { Finish(-1); });
  timer_->start(timeoutMs);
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
  if (timer_ != nullptr) timer_->stop();
  if (notifier_ != nullptr) notifier_->setEnabled(false);
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  Q_EMIT Finished(result);
}

}  // namespace msgkit
