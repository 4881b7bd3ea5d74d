// CueTemplateThread.cpp — the one thread that owns the script engine's interpreter in the cue server.
#include "cued/CueTemplateThread.h"

#include "msgkit/reflector/SignalMessageIOGateway.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/OutOfMemory.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include <sys/socket.h>
#include <unistd.h>

namespace msgkit {

namespace {

class TemplateThread {
 public:
  ~TemplateThread() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (!thread_.joinable()) return;
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  [[nodiscard]] bool IsOwnThread() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return thread_.joinable() && std::this_thread::get_id() == thread_.get_id();
  }

  void Queue(std::function<void()> job) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (!thread_.joinable()) thread_ = std::thread([this] { Serve(); });
      jobs_.push_back(std::move(job));
    }
    wake_.notify_all();
  }

  void Run(const std::function<void()>& job) {
    if (IsOwnThread()) {
      job();
      return;
    }
    std::mutex doneMutex;
    std::condition_variable doneWake;
    bool done = false;
    Queue([&] {
      job();
      const std::lock_guard<std::mutex> lock(doneMutex);
      done = true;
      doneWake.notify_all();
    });
    std::unique_lock<std::mutex> lock(doneMutex);
    doneWake.wait(lock, [&] { return done; });
  }

 private:
  void Serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      job = nullptr;  // the job's captures go on this thread, before the next one
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread thread_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
};

TemplateThread& TheTemplateThread() {
  static TemplateThread thread;
  return thread;
}

}  // namespace

void RunOnTemplateThread(const std::function<void()>& job) { TheTemplateThread().Run(job); }

/// Finished continuations and the thread's end of the wake socket; shared with the jobs
/// in flight, so a job finishing after its session left posts into the void.
struct TemplateResultMailbox {
  std::mutex mutex;
  std::deque<std::function<void()>> finished;
  int32_t threadSocket = -1;
  bool open = true;

  ~TemplateResultMailbox() {
    if (threadSocket >= 0) (void)close(threadSocket);
  }

  void Deliver(std::function<void()> then) {
    const std::lock_guard<std::mutex> lock(mutex);
    if (!open) return;
    finished.push_back(std::move(then));
    const char wake = 1;
    (void)send(threadSocket, &wake, 1, MSG_DONTWAIT | MSG_NOSIGNAL);  // a full socket wakes the loop anyway
  }
};

CueTemplateResultsSession::CueTemplateResultsSession() : mailbox_(std::make_shared<TemplateResultMailbox>()) {}

CueTemplateResultsSession::~CueTemplateResultsSession() {
  const std::lock_guard<std::mutex> lock(mailbox_->mutex);
  mailbox_->open = false;
  mailbox_->finished.clear();
  if (loopSocket_ >= 0) (void)close(loopSocket_);  // never handed to the server
}

CueTemplateResultsSession* CueTemplateResultsSession::FindOrAdd(ServerComponent& component) {
  SessionTable::Iterator it = component.GetSessions();
  for (AbstractReflectSessionRef* next = it.NextValue(); next != nullptr; next = it.NextValue()) {
    if (auto* found = dynamic_cast<CueTemplateResultsSession*>(next->GetItem())) return found;
  }
  auto* made = NewObject<CueTemplateResultsSession>();
  const AbstractReflectSessionRef session(made);
  if (made == nullptr) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return nullptr;
  }
  int32_t loopEnd = -1;
  int32_t threadEnd = -1;
  if (CreateConnectedSocketPair(&loopEnd, &threadEnd) != 0) {
    (void)WriteLogLine(kLogError, "Template results: no wake socket pair for the template thread.\n");
    return nullptr;
  }
  made->mailbox_->threadSocket = threadEnd;
  made->loopSocket_ = loopEnd;
  if (component.AddSessionWithSocket(session, loopEnd) != 0) {
    (void)WriteLogLine(kLogError, "Couldn't add the template results session.\n");
    return nullptr;
  }
  made->loopSocket_ = -1;  // the server's data I/O owns and closes it from now on
  return made;
}

void CueTemplateResultsSession::AboutToDetachFromServer() {
  {
    const std::lock_guard<std::mutex> lock(mailbox_->mutex);
    mailbox_->open = false;
    mailbox_->finished.clear();
  }
  AbstractReflectSession::AboutToDetachFromServer();
}

AbstractMessageIOGateway* CueTemplateResultsSession::CreateDefaultGateway() {
  auto* gateway = NewObject<SignalMessageIOGateway>();
  if (gateway == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  return gateway;
}

void CueTemplateResultsSession::MessageReceivedFromGateway(const MessageRef&, void*) {
  std::deque<std::function<void()>> ready;
  {
    const std::lock_guard<std::mutex> lock(mailbox_->mutex);
    ready.swap(mailbox_->finished);
  }
  for (std::function<void()>& then : ready) then();
}

void CueTemplateResultsSession::Post(std::function<void()> job, std::function<void()> then) {
  TheTemplateThread().Queue([mailbox = mailbox_, job = std::move(job), then = std::move(then)]() mutable {
    job();
    mailbox->Deliver(std::move(then));
  });
}

}  // namespace msgkit
