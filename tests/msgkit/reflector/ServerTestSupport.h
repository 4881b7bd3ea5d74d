// ServerTestSupport.h — loopback clients, a loop thread and a levelled log sink for server tests.
#pragma once

#include "msgkit/dataio/TCPSocketDataIO.h"
#include "msgkit/iogateway/MessageIOGateway.h"
#include "msgkit/message/Message.h"
#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/util/LogCallback.h"
#include "msgkit/util/NetworkUtilityFunctions.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace msgkit::test {

/// Generous: a condition that needs longer than this is a failure, not slowness.
constexpr std::chrono::seconds kDeadline{10};

struct LoggedLine {
  int32_t level;
  std::string text;
};

/// Keeps every logged line with its level while alive; lines can be waited for.
class LevelledLog {
 public:
  LevelledLog() : sink_(new Sink) { (void)RegisterLogCallback(LogCallbackRef(sink_)); }
  ~LevelledLog() { (void)UnregisterLogCallback(LogCallbackRef(sink_)); }
  LevelledLog(const LevelledLog&) = delete;
  LevelledLog& operator=(const LevelledLog&) = delete;

  std::vector<LoggedLine> Lines() {
    std::lock_guard<std::mutex> lock(sink_->mutex);
    return sink_->lines;
  }
  /// Lines exactly equal to `text` at `level`.
  int Count(int32_t level, const std::string& text) {
    int n = 0;
    for (const LoggedLine& line : Lines()) n += (line.level == level && line.text == text) ? 1 : 0;
    return n;
  }
  /// Waits until a line exactly equal to `text` has been logged at `level`.
  bool WaitFor(int32_t level, const std::string& text) {
    std::unique_lock<std::mutex> lock(sink_->mutex);
    return sink_->changed.wait_for(lock, kDeadline, [&] {
      for (const LoggedLine& line : sink_->lines) {
        if (line.level == level && line.text == text) return true;
      }
      return false;
    });
  }
  /// Waits for a line at `level` containing `part`; its text, or empty on time-out.
  std::string WaitForContaining(int32_t level, const std::string& part) {
    std::unique_lock<std::mutex> lock(sink_->mutex);
    std::string found;
    (void)sink_->changed.wait_for(lock, kDeadline, [&] {
      for (const LoggedLine& line : sink_->lines) {
        if (line.level == level && line.text.find(part) != std::string::npos) {
          found = line.text;
          return true;
        }
      }
      return false;
    });
    return found;
  }

 private:
  struct Sink : LogLineCallback {
    void ReceiveLogLine(int64_t, int32_t level, const char* line) override {
      {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(LoggedLine{level, line});
      }
      changed.notify_all();
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<LoggedLine> lines;
  };
  Ref<Sink> sink_;
};

/// Collects the Messages a client gateway reads.
class CollectingReceiver : public AbstractGatewayMessageReceiver {
 public:
  void MessageReceivedFromGateway(const MessageRef& message, void*) override { messages.push_back(message); }
  std::deque<MessageRef> messages;
};

/// The far end of a session's connection, driven by the test thread: a framed-Message
/// gateway over a non-blocking socket, with waits bounded by `kDeadline`.
class TestClient {
 public:
  TestClient() = default;
  /// Takes over a connected socket (for example one end of a socket pair).
  explicit TestClient(int32_t socket) { Adopt(socket); }
  TestClient(const TestClient&) = delete;
  TestClient& operator=(const TestClient&) = delete;

  bool Connect(uint16_t port) {
    const int32_t socket = ConnectToAddress(kLoopbackIPAddress, port);
    if (socket < 0) return false;
    Adopt(socket);
    return true;
  }
  int32_t Socket() const { return gateway_ ? gateway_->GetDataIO()->SelectSocket() : -1; }
  void Close() { gateway_.ReleaseItem(); }

  bool Send(const MessageRef& msg) {
    if (!gateway_ || gateway_->QueueMessage(msg) != 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (gateway_->HasPendingOutput()) {
      if (gateway_->WriteQueuedMessages(AbstractMessageIOGateway::kNoByteLimit) < 0) return false;
      if (!gateway_->HasPendingOutput()) break;
      if (!WaitFor(POLLOUT, deadline)) return false;
    }
    return true;
  }
  MessageRef SendWhat(uint32_t what) {
    MessageRef msg = ObtainMessageFromPool(what);
    return Send(msg) ? msg : MessageRef();
  }

  /// The next Message from the server; empty on time-out or when the connection closed.
  MessageRef Receive() {
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (receiver_.messages.empty()) {
      if (!gateway_ || !WaitFor(POLLIN, deadline)) return MessageRef();
      if (gateway_->ReceiveMessages(receiver_, AbstractMessageIOGateway::kNoByteLimit) < 0) {
        closed_ = true;
        if (receiver_.messages.empty()) return MessageRef();
      }
    }
    MessageRef msg = receiver_.messages.front();
    receiver_.messages.pop_front();
    return msg;
  }
  /// Waits until the server closes the connection (Messages still arriving are dropped).
  bool WaitForClose() {
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (!closed_) {
      if (!gateway_ || !WaitFor(POLLIN, deadline)) return false;
      if (gateway_->ReceiveMessages(receiver_, AbstractMessageIOGateway::kNoByteLimit) < 0) closed_ = true;
      receiver_.messages.clear();
    }
    return true;
  }

  /// Takes over a connected socket (for example one end of a socket pair).
  void Adopt(int32_t socket) {
    gateway_ = Ref<MessageIOGateway>(new MessageIOGateway());
    gateway_->ReplaceDataIO(DataIORef(new TCPSocketDataIO(socket, false)));
    closed_ = false;
  }

 private:
  bool WaitFor(int16_t events, std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd entry{Socket(), events, 0};
    return poll(&entry, 1, static_cast<int>(left.count()) + 1) > 0;
  }

  Ref<MessageIOGateway> gateway_;
  CollectingReceiver receiver_;
  bool closed_ = false;
};

/// A session with no peer protocol: every byte on its socket runs the jobs the test thread
/// posted, on the loop thread. It ignores Messages from other sessions.
class ControlSession : public AbstractReflectSession {
 public:
  const char* TypeName() const override { return "Control Session"; }
  AbstractMessageIOGateway* CreateDefaultGateway() override { return new WakeGateway; }
  void MessageReceivedFromGateway(const MessageRef&, void*) override {
    std::deque<std::function<void()>> jobs;
    {
      std::lock_guard<std::mutex> lock(mutex);
      jobs.swap(pending);
    }
    for (auto& job : jobs) job();
    {
      std::lock_guard<std::mutex> lock(mutex);
      done += jobs.size();
    }
    changed.notify_all();
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::function<void()>> pending;
  size_t posted = 0;
  size_t done = 0;

 private:
  /// Swallows wake bytes and delivers one empty Message per read.
  class WakeGateway : public AbstractMessageIOGateway {
   public:
    bool HasPendingOutput() const override { return false; }
    int32_t WriteQueuedMessages(uint32_t) override { return 0; }
    int32_t ReadIncomingMessages(AbstractGatewayMessageReceiver& receiver, uint32_t) override {
      uint8_t bytes[256];
      const int32_t got = GetDataIO() ? GetDataIO()->Read(bytes, sizeof(bytes)) : -1;
      if (got > 0) receiver.DeliverMessage(MessageRef());
      return got;
    }
  };
};

/// Runs a server's loop on a thread of its own. Everything the test does to the server
/// while it runs goes through `RunOnLoop`, which executes on the loop thread and waits.
class LoopThread {
 public:
  explicit LoopThread(ReflectServer& server) : server_(server), control_(new ControlSession) {
    int32_t a = -1;
    int32_t b = -1;
    EXPECT_EQ(CreateConnectedSocketPair(&a, &b), 0);
    wakeSocket_ = b;
    EXPECT_EQ(server_.AddSessionWithSocket(control_, a), 0);
  }
  ~LoopThread() {
    if (thread_.joinable()) (void)Stop();
    CloseSocketDescriptor(wakeSocket_);
  }

  void Start() {
    thread_ = std::thread([this] {
      result_ = server_.RunEventLoop();
      ended_ = true;
    });
  }
  /// Runs `job` on the loop thread and waits for it; false on time-out.
  bool RunOnLoop(std::function<void()> job) {
    size_t ticket;
    {
      std::lock_guard<std::mutex> lock(control_->mutex);
      control_->pending.push_back(std::move(job));
      ticket = ++control_->posted;
    }
    const uint8_t wake = 'S';
    if (SendSocketData(wakeSocket_, &wake, 1, false) != 1) return false;
    std::unique_lock<std::mutex> lock(control_->mutex);
    return control_->changed.wait_for(lock, kDeadline, [&] { return control_->done >= ticket; });
  }
  /// Waits (polling on the loop thread after each pass of work) until `condition` holds.
  bool WaitOnLoop(std::function<bool()> condition) {
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (std::chrono::steady_clock::now() < deadline) {
      bool holds = false;
      if (!RunOnLoop([&] { holds = condition(); })) return false;
      if (holds) return true;
      std::this_thread::yield();
    }
    return false;
  }
  /// Ends the loop and joins the thread; the loop's result.
  int32_t Stop() {
    (void)RunOnLoop([this] { server_.EndServer(); });
    thread_.join();
    return result_;
  }
  /// For a loop that a session ends by itself: waits for that end and joins (true), or
  /// stops the loop after the deadline (false).
  bool WaitUntilEnded() {
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (!ended_ && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!ended_) {
      (void)Stop();
      return false;
    }
    thread_.join();
    return true;
  }
  AbstractReflectSession& Control() { return *control_; }

 private:
  ReflectServer& server_;
  Ref<ControlSession> control_;
  int32_t wakeSocket_ = -1;
  std::thread thread_;
  int32_t result_ = -2;
  std::atomic<bool> ended_{false};
};

}  // namespace msgkit::test
