// ChildWindowLauncher.cpp — detached window children fed over a socket pair without blocking.
#include "qtsupport/ChildWindowLauncher.h"

#include "msgkit/util/Log.h"
#include "platform/ChildProcess.h"
#include "qtsupport/OrvApplication.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace msgkit {

ChildWindowLauncher::ChildWindowLauncher(QObject* parent) : QObject(parent) {}

ChildWindowLauncher::~ChildWindowLauncher() { Finish(); }

int32_t ChildWindowLauncher::Start(const Queue<String>& args, const ByteBufferRef& startupBytes) {
  OrvApplication* app = GetOrvApplication();
  if (app != nullptr) {
    app->TaskStarted();
    taskOpen_ = true;
  }
  if (args.IsEmpty() || !startupBytes) {
    Finish();
    return -1;
  }
  // A socket pair rather than a pipe: sends take MSG_NOSIGNAL, so a child that dies
  // before reading costs an error here instead of SIGPIPE for the whole program.
  int ends[2] = {-1, -1};
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    (void)WriteLogLine(kLogError, "Couldn't make the start-up channel for [%s]: %s\n", args[0].Cstr(), strerror(errno));
    Finish();
    return -1;
  }
  channel_.Reset(ends[0]);
  const platform::UniqueDescriptor childEnd(ends[1]);

  QList<const char*> argv;
  for (uint32_t i = 0; i < args.GetNumItems(); ++i) argv.append(args[i].Cstr());
  argv.append("stdin");
  argv.append(nullptr);

  platform::ChildStdio stdio;
  stdio.input = childEnd.Get();
  platform::ChildProcess child;
  if (child.Start(argv.constData(), stdio, true) != 0) {
    (void)WriteLogLine(kLogError, "Couldn't start window process [%s]: %s\n", args[0].Cstr(), strerror(errno));
    Finish();
    return -1;
  }
  child.ReleaseToReaper();  // the window process lives on after this one ends
  ReapReleasedChildrenOnTimer();

  bytes_ = startupBytes;
  written_ = 0;
  notifier_ = new QSocketNotifier(qintptr(channel_.Get()), QSocketNotifier::Write, this);
  connect(notifier_, &QSocketNotifier::activated, this, &ChildWindowLauncher::WriteMore);
  WriteMore();
  return 0;
}

void ReapReleasedChildrenOnTimer() {
  constexpr int kReapIntervalMillis = 2000;
  static QPointer<QTimer> reaper;
  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr) return;  // the children are reaped when this process ends
  if (reaper.isNull()) {
    reaper = new QTimer(application);
    reaper->setInterval(kReapIntervalMillis);
    QTimer* timer = reaper.data();
    QObject::connect(timer, &QTimer::timeout, timer, [timer] {
      if (platform::ReapReleasedChildren() == 0) timer->stop();
    });
  }
  reaper->start();
}

void ChildWindowLauncher::WriteMore() {
  while (written_ < bytes_->GetNumBytes()) {
    const ssize_t sent = send(channel_.Get(), bytes_->GetBuffer() + written_, bytes_->GetNumBytes() - written_,
                              MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      written_ += uint32_t(sent);
      continue;
    }
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;  // notifier calls again
    (void)WriteLogLine(kLogError, "Couldn't write the start-up message of a window process: %s\n", strerror(errno));
    break;
  }
  Finish();
  deleteLater();
}

void ChildWindowLauncher::Finish() {
  if (notifier_ != nullptr) notifier_->setEnabled(false);
  channel_.Reset();  // closing the channel ends the child's input
  bytes_.ReleaseItem();
  if (!taskOpen_) return;
  taskOpen_ = false;
  if (OrvApplication* app = GetOrvApplication()) app->TaskCompleted();
}

}  // namespace msgkit
