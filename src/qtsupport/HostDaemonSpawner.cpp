// HostDaemonSpawner.cpp — probe of the host daemon's liveness port and its detached start.
#include "qtsupport/HostDaemonSpawner.h"

#include "msgkit/util/Log.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "platform/ChildProcess.h"
#include "qtsupport/ChildWindowLauncher.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace msgkit {

namespace {

constexpr uint32_t kLoopbackHostOrder = 0x7F000001;

// Why the last start was skipped (errno 0 when it was not): said once while it lasts.
struct SkippedStart {
  uint16_t port = 0;
  int error = 0;
};
SkippedStart gSkippedStart;

// Whether a daemon started now could listen on its ports (as it binds them: 127.0.0.1,
// reusing an address left in TIME_WAIT). A port another program holds makes every daemon
// end at once: starting one per probe would only repeat its failure.
bool HostDaemonPortsAreFree(const HostDaemonEndpoints& endpoints) {
  for (const uint16_t port : {endpoints.servicePort, endpoints.probePort}) {
    const int32_t socket = CreateListeningSocket(port, 1, nullptr, kLoopbackHostOrder);
    if (socket >= 0) {
      CloseSocketDescriptor(socket);
      continue;
    }
    const int error = errno;
    if (error != gSkippedStart.error || port != gSkippedStart.port) {
      (void)WriteLogLine(kLogError, "Not starting hostd: port %u on 127.0.0.1 cannot be opened (%s)\n",
                         unsigned(port), strerror(error));
    }
    gSkippedStart = SkippedStart{port, error};
    return false;
  }
  gSkippedStart = SkippedStart{};
  return true;
}

void StartHostDaemon(const char* programPath) {
  if (!HostDaemonPortsAreFree(GetHostDaemonEndpoints())) return;
  (void)WriteLogLine(kLogInfo, "Spawning hostd\n");
  const char* const argv[] = {programPath, "hostd", nullptr};
  // The daemon outlives us: its own session, and no input of ours to hold open.
  platform::ChildStdio stdio;
  const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
  stdio.input = devNull;
  platform::ChildProcess child;
  if (child.Start(argv, stdio, true) != 0) {
    (void)WriteLogLine(kLogError, "Error, couldn't launch hostd!\n");
  }
  child.ReleaseToReaper();  // a daemon that ends early (one already runs) leaves no zombie
  ReapReleasedChildrenOnTimer();
  if (devNull >= 0) (void)close(devNull);
}

void ReportAnswer(uint16_t port) {
  gSkippedStart = SkippedStart{};
  (void)WriteLogLine(kLogDebug, "hostd answers on port %u\n", unsigned(port));
}

// One probe on the event loop: a non-blocking connect watched for writability, ended by
// its answer or its time-out, whichever comes first.
class HostDaemonProbe : public QObject {
 public:
  HostDaemonProbe(QObject* parent, const char* programPath, uint16_t port, int32_t socket, uint64_t timeoutMicros)
      : QObject(parent), programPath_(programPath), port_(port), socket_(socket) {
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, [this] { Finish(false); });
    if (socket_ < 0) {  // refused at once: end on the next turn, so calls until then join
      timer_->start(0);
      return;
    }
    notifier_ = new QSocketNotifier(qintptr(socket_), QSocketNotifier::Write, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { Finish(FinishAsyncConnect(socket_) == 0); });
    timer_->start(int(std::min<uint64_t>(timeoutMicros / 1000, uint64_t(INT_MAX))));
  }
  ~HostDaemonProbe() override { CloseSocket(); }

 private:
  void CloseSocket() {
    if (socket_ < 0) return;
    CloseSocketDescriptor(socket_);
    socket_ = -1;
  }
  void Finish(bool answered) {
    if (finished_) return;  // the other ending came first
    finished_ = true;
    if (notifier_ != nullptr) notifier_->setEnabled(false);
    timer_->stop();
    CloseSocket();
    if (answered) {
      ReportAnswer(port_);
    } else {
      StartHostDaemon(programPath_.constData());
    }
    deleteLater();
  }

  QByteArray programPath_;
  uint16_t port_;
  int32_t socket_;
  QSocketNotifier* notifier_ = nullptr;
  QTimer* timer_ = nullptr;
  bool finished_ = false;
};

QPointer<HostDaemonProbe> gPendingHostDaemonProbe;

}  // namespace

HostDaemonEndpoints GetHostDaemonEndpoints() {
  HostDaemonEndpoints endpoints;
  const char* text = getenv(kHostDaemonEnvironmentVariable);
  if (text == nullptr || text[0] == '\0') return endpoints;
  unsigned service = 0;
  unsigned probe = 0;
  unsigned long long delayMillis = 0;
  char extra = 0;
  if (sscanf(text, "%u:%u:%llu%c", &service, &probe, &delayMillis, &extra) != 3 || service == 0 || service > 65535 ||
      probe == 0 || probe > 65535 || delayMillis > 86'400'000ull) {
    (void)WriteLogLine(kLogError, "Ignoring %s=[%s]: expected <service port>:<probe port>:<delay ms>\n",
                       kHostDaemonEnvironmentVariable, text);
    return endpoints;
  }
  endpoints.servicePort = uint16_t(service);
  endpoints.probePort = uint16_t(probe);
  endpoints.noClientsDelayMicros = uint64_t(delayMillis) * 1000;
  return endpoints;
}

void SpawnHostDaemon(const char* programPath, uint64_t probeTimeoutMicros) {
  const HostDaemonEndpoints endpoints = GetHostDaemonEndpoints();
  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr) {
    const int32_t probe =
        ConnectToAddress(kLoopbackHostOrder, endpoints.probePort, nullptr, nullptr, true, probeTimeoutMicros);
    if (probe < 0) {
      StartHostDaemon(programPath);
      return;
    }
    CloseSocketDescriptor(probe);
    ReportAnswer(endpoints.probePort);
    return;
  }
  if (!gPendingHostDaemonProbe.isNull()) return;  // its ending starts the daemon if need be
  bool connectedNow = false;
  const int32_t socket = StartAsyncConnect(kLoopbackHostOrder, endpoints.probePort, &connectedNow);
  if (socket >= 0 && connectedNow) {
    CloseSocketDescriptor(socket);
    ReportAnswer(endpoints.probePort);
    return;
  }
  gPendingHostDaemonProbe = new HostDaemonProbe(application, programPath, endpoints.probePort, socket, probeTimeoutMicros);
}

bool IsHostDaemonProbePending() { return !gPendingHostDaemonProbe.isNull(); }

}  // namespace msgkit
