// QtTestSupport.h — the application object, event waits and a signal recorder for the Qt transceiver tests.
#pragma once

#include "msgkit/qtsupport/QMessageTransceiverHandler.h"
#include "msgkit/qtsupport/QMessageTransceiverThread.h"
#include "msgkit/util/NetworkUtilityFunctions.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace msgkit::test {

/// The one application object of a Qt test program, made before the first test.
class QtApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { app_ = new QCoreApplication(argc_, argv_); }
  void TearDown() override { delete app_; }

 private:
  int argc_ = 1;
  char name_[8] = "qttest";
  char* argv_[2] = {name_, nullptr};
  QCoreApplication* app_ = nullptr;
};

/// Registered once per program, however many test files include this header.
[[maybe_unused]] inline ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

/// Runs the owner's event loop until `condition` holds; false after 10 s.
inline bool WaitUntil(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  QTimer tick;  // wakes the blocking wait below now and then, so the deadline is seen
  tick.start(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

inline std::string CodeText(uint32_t code) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) text += static_cast<char>((code >> shift) & 0xFF);
  return text;
}

/// Writes every signal of threads and handlers as one line each, in emission order.
class SignalRecorder {
 public:
  void Watch(QMessageTransceiverThread& t, const std::string& name) {
    QObject::connect(&t, &QMessageTransceiverThread::BeginMessageBatch, &context_, [=, this] { Add(name + " Begin"); });
    QObject::connect(&t, &QMessageTransceiverThread::MessageReceived, &context_,
                     [=, this](const MessageRef& msg, const String& path) {
                       Add(name + " Message " + What(msg) + " " + path.Cstr());
                     });
    QObject::connect(&t, &QMessageTransceiverThread::EndMessageBatch, &context_, [=, this] { Add(name + " End"); });
    QObject::connect(&t, &QMessageTransceiverThread::SessionAccepted, &context_,
                     [=, this](const String& path, quint16 port) {
                       Add(name + " Accepted " + path.Cstr() + " " + std::to_string(port));
                     });
    QObject::connect(&t, &QMessageTransceiverThread::SessionAttached, &context_,
                     [=, this](const String& path) { Add(name + " Attached " + path.Cstr()); });
    QObject::connect(&t, &QMessageTransceiverThread::SessionConnected, &context_,
                     [=, this](const String& path) { Add(name + " Connected " + path.Cstr()); });
    QObject::connect(&t, &QMessageTransceiverThread::SessionDisconnected, &context_,
                     [=, this](const String& path) { Add(name + " Disconnected " + path.Cstr()); });
    QObject::connect(&t, &QMessageTransceiverThread::SessionDetached, &context_,
                     [=, this](const String& path) { Add(name + " Detached " + path.Cstr()); });
    QObject::connect(&t, &QMessageTransceiverThread::FactoryAttached, &context_,
                     [=, this](quint16) { Add(name + " FactoryAttached"); });
    QObject::connect(&t, &QMessageTransceiverThread::FactoryDetached, &context_,
                     [=, this](quint16) { Add(name + " FactoryDetached"); });
    QObject::connect(&t, &QMessageTransceiverThread::ServerExited, &context_, [=, this] { Add(name + " Exited"); });
    QObject::connect(&t, &QMessageTransceiverThread::OutputQueuesDrained, &context_,
                     [=, this](const MessageRef& reply) { Add(name + " Drained " + What(reply)); });
    QObject::connect(&t, &QMessageTransceiverThread::InternalThreadEvent, &context_,
                     [=, this](quint32 code, const MessageRef&, const String&, quint16) {
                       Add(name + " Event " + CodeText(code));
                     });
  }

  void Watch(QMessageTransceiverHandler& h, const std::string& name) {
    QObject::connect(&h, &QMessageTransceiverHandler::BeginMessageBatch, &context_, [=, this] { Add(name + " Begin"); });
    QObject::connect(&h, &QMessageTransceiverHandler::MessageReceived, &context_,
                     [=, this](const MessageRef& msg) { Add(name + " Message " + What(msg)); });
    QObject::connect(&h, &QMessageTransceiverHandler::EndMessageBatch, &context_, [=, this] { Add(name + " End"); });
    QObject::connect(&h, &QMessageTransceiverHandler::SessionAttached, &context_, [=, this] { Add(name + " Attached"); });
    QObject::connect(&h, &QMessageTransceiverHandler::SessionConnected, &context_, [=, this] { Add(name + " Connected"); });
    QObject::connect(&h, &QMessageTransceiverHandler::SessionDisconnected, &context_,
                     [=, this] { Add(name + " Disconnected"); });
    QObject::connect(&h, &QMessageTransceiverHandler::SessionDetached, &context_, [=, this] { Add(name + " Detached"); });
    QObject::connect(&h, &QMessageTransceiverHandler::OutputQueueDrained, &context_,
                     [=, this](const MessageRef& reply) { Add(name + " Drained " + What(reply)); });
    QObject::connect(&h, &QMessageTransceiverHandler::InternalHandlerEvent, &context_,
                     [=, this](quint32 code, const MessageRef&) { Add(name + " Event " + CodeText(code)); });
  }

  std::vector<std::string> lines;
  void Clear() { lines.clear(); }
  bool Has(const std::string& line) const {
    for (const std::string& l : lines) {
      if (l == line) return true;
    }
    return false;
  }
  /// Waits (running the event loop) until `line` has been recorded.
  bool WaitFor(const std::string& line) {
    return WaitUntil([&] { return Has(line); });
  }

 private:
  static std::string What(const MessageRef& msg) { return msg ? CodeText(msg->what) : std::string("none"); }
  void Add(const std::string& line) { lines.push_back(line); }

  QObject context_;  // every connection dies with the recorder
};

/// A transceiver thread whose owner wake-ups can be held back, so a test can let results
/// pile up and then drain them in one pass.
class HeldWakeThread : public QMessageTransceiverThread {
 public:
  // Stopped here, while the override below still exists for the internal thread.
  ~HeldWakeThread() override { StopThread(true); }

  std::atomic<bool> hold{false};

  uint32_t QueuedResults() {
    Queue<MessageRef>* results = LockReplyQueue();
    const uint32_t count = results != nullptr ? results->GetNumItems() : 0;
    if (results != nullptr) (void)UnlockReplyQueue();
    return count;
  }

 protected:
  void WakeOwner() override {
    if (!hold.load()) QMessageTransceiverThread::WakeOwner();
  }
};

/// Waits (without running the event loop) until `count` results are queued.
inline bool WaitForQueuedResults(HeldWakeThread& thread, uint32_t count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (thread.QueuedResults() < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

}  // namespace msgkit::test
