// CueMixerLinkSupport.h — a mixer-protocol link session for the cue test server, and a fake frame process for the mixer daemon behind it.
#pragma once

#include "automation/CompleteControlPointValueUpdateGateway.h"
#include "automation/INetworkTransmitter.h"
#include "msgkit/reflector/AbstractReflectSession.h"
#include "platform/ChildProcess.h"
#include "zebtcpcomd/FrameLinkTestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace msgkit::test {

/// The cue server's link to the mixer daemon in these tests: one outgoing TCP session
/// carrying the mixer protocol, under a window's whole control-point chain, which the
/// project session uses as its value gateway. Loop thread only.
class MixerLinkSession : public AbstractReflectSession, public INetworkTransmitter {
 public:
  MixerLinkSession() : chain_(nullptr, this, 0, 100) {}

  [[nodiscard]] const char* TypeName() const override { return "Test Mixer Link"; }
  [[nodiscard]] CompleteControlPointValueUpdateGateway& Chain() { return chain_; }

  void OnAsyncConnectCompleted() override { chain_.NetworkConnected(0); }
  [[nodiscard]] bool OnConnectionClosed() override {
    chain_.NetworkDisconnected(0);
    return true;
  }
  void MessageReceivedFromGateway(const MessageRef& msg, void*) override {
    chain_.BeginIncomingBatch(0);
    (void)chain_.NetworkMessageReceived(msg, 0);  // other codes are not the chain's
    chain_.EndIncomingBatch(0);
  }
  void MessageReceivedFromSession(AbstractReflectSession&, const MessageRef&, void*) override {}
  [[nodiscard]] int32_t SendMessageToConnection(const MessageRef& message, int32_t) override {
    return AddOutgoingMessage(message);
  }

 private:
  CompleteControlPointValueUpdateGateway chain_;
};

/// tests/ravozo/fake_frame.py as the hub's upstream link, its standard input open for
/// orders ("store <addr>=<int>") and its output collected by a thread.
class FakeFrameProcess {
 public:
  /// `extra`: further options of the script ("--record", "--dsp" n).
  explicit FakeFrameProcess(uint16_t port, const std::vector<std::string>& extra = {}) {
    int out[2];
    int in[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    if (pipe2(in, O_CLOEXEC) != 0) {
      close(out[0]);
      close(out[1]);
      return;
    }
    const std::string script = std::string(SONAVO_SOURCE_DIR) + "/tests/ravozo/fake_frame.py";
    const std::string portText = std::to_string(port);
    std::vector<const char*> argv = {SONAVO_PYTHON3, script.c_str(), "--port", portText.c_str(), "--listen"};
    for (const std::string& option : extra) argv.push_back(option.c_str());
    argv.push_back(nullptr);
    platform::ChildStdio stdio;
    stdio.input = in[0];
    stdio.output = out[1];
    stdio.error = out[1];
    started_ = child_.Start(argv.data(), stdio) == 0;
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    readFd_ = out[0];
    reader_ = std::thread([this] {
      char chunk[4096];
      for (ssize_t got; (got = read(readFd_, chunk, sizeof(chunk))) > 0;) {
        const std::lock_guard<std::mutex> lock(mutex_);
        output_.append(chunk, size_t(got));
      }
    });
  }
  ~FakeFrameProcess() {
    if (input_ >= 0) close(input_);
    if (child_.IsStarted()) child_.KillAndReap();
    if (reader_.joinable()) reader_.join();
    if (readFd_ >= 0) close(readFd_);
  }
  FakeFrameProcess(const FakeFrameProcess&) = delete;
  FakeFrameProcess& operator=(const FakeFrameProcess&) = delete;

  [[nodiscard]] bool Started() const { return started_; }
  /// Sends one order and waits until the frame reports it done.
  bool Order(const std::string& line) {
    const std::string word = "DONE " + line.substr(0, line.find(' ')) + "\n";
    const int before = Count(word);
    const std::string text = line + "\n";
    if (write(input_, text.data(), text.size()) != ssize_t(text.size())) return false;
    return WaitFor(word, before + 1);
  }
  bool WaitFor(const std::string& text, int count = 1) {
    const int64_t deadline = frame_link_test::NowMillis() + frame_link_test::kDeadlineMillis;
    while (Count(text) < count && frame_link_test::NowMillis() < deadline) {
      pollfd none{-1, 0, 0};
      (void)poll(&none, 0, 20);
    }
    return Count(text) >= count;
  }
  int Count(const std::string& text) {
    const std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (size_t at = output_.find(text); at != std::string::npos; at = output_.find(text, at + 1)) ++n;
    return n;
  }
  std::string Output() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return output_;
  }

 private:
  platform::ChildProcess child_;
  bool started_ = false;
  int input_ = -1;
  int readFd_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::string output_;
};

}  // namespace msgkit::test
