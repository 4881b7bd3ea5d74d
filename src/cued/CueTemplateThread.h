// CueTemplateThread.h — the one thread that owns the script engine's interpreter in the cue server.
#pragma once

#include "msgkit/reflector/AbstractReflectSession.h"

#include <functional>
#include <memory>

namespace msgkit {

/// Runs `job` on the template thread (started at first use, ended at exit) and waits for
/// it and for every job queued before it; on that thread itself (a job that runs another)
/// it runs at once. The interpreter, its lock and the time-limit watchdog live on that
/// thread from the engine's start to its stop, so every engine call of the server goes
/// through here. Data reach the job, and its results the caller, under the thread's lock.
void RunOnTemplateThread(const std::function<void()>& job);

struct TemplateResultMailbox;

/// Hands template jobs to the template thread without waiting and runs their
/// continuations on the loop, in the order the jobs were handed over: the thread posts a
/// wake byte on a socket this session reads. One per server (FindOrAdd); loop thread only.
/// Continuations not yet run when it leaves the server are dropped.
class CueTemplateResultsSession final : public AbstractReflectSession {
 public:
  CueTemplateResultsSession();
  ~CueTemplateResultsSession() override;

  /// The results session of `component`'s server, added when there is none yet; null
  /// (logged) when it cannot be made or added.
  [[nodiscard]] static CueTemplateResultsSession* FindOrAdd(ServerComponent& component);

  [[nodiscard]] const char* TypeName() const override { return "CueTemplateResults"; }
  void AboutToDetachFromServer() override;
  [[nodiscard]] AbstractMessageIOGateway* CreateDefaultGateway() override;
  /// The wake byte: runs every continuation whose job has finished.
  void MessageReceivedFromGateway(const MessageRef& msg, void* userData) override;
  void MessageReceivedFromSession(AbstractReflectSession&, const MessageRef&, void*) override {}
  [[nodiscard]] bool OnConnectionClosed() override { return true; }

  /// Runs `job` on the template thread, then `then` on the loop.
  void Post(std::function<void()> job, std::function<void()> then);

 private:
  std::shared_ptr<TemplateResultMailbox> mailbox_;
  int32_t loopSocket_ = -1;
};

}  // namespace msgkit
