// MixerRigSupport.h — the mixer daemon behind a frame link hub and an echoing fake frame on free loopback ports, and a thread that writes to it at a steady rate.
#pragma once

#include "BenchProcessSupport.h"

#include "msgkit/message/Message.h"

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace bench_process {

/// The hub, the fake frame echoing every set as the frame's report, and the mixer daemon.
/// `tag` names their shared memory; `mixerOptions` go to the daemon after the defaults.
/// `ok` is false when a process did not start.
class MixerProcesses {
 public:
  explicit MixerProcesses(const std::string& tag, const std::vector<std::string>& mixerOptions = {}) {
    const uint16_t hubPort = FreeLoopbackPort();
    mixerPort = FreeLoopbackPort();
    const std::string program = BuildFolder() + "/bin/simframe";
    const std::string pid = std::to_string(getpid());
    hub_ = std::make_unique<QuietChild>(std::vector<std::string>{program, "zebtcpcomd", "port=" + std::to_string(hubPort),
                                                                 "noudp", "catchsignals", "display=none",
                                                                 "shmem=" + tag + "Hub-" + pid});
    SleepNanos(300'000'000);
    frame_ = std::make_unique<QuietChild>(std::vector<std::string>{
        "/usr/bin/python3", SourcePath("tests/ravozo/fake_frame.py"), "--port", std::to_string(hubPort), "--echo"});
    std::vector<std::string> mixer{program, "ravozo", "host=127.0.0.1:" + std::to_string(hubPort),
                                   "port=" + std::to_string(mixerPort), "catchsignals", "noudpbroadcast",
                                   "display=none", "shmem=" + tag + "-" + pid};
    mixer.insert(mixer.end(), mixerOptions.begin(), mixerOptions.end());
    mixer_ = std::make_unique<QuietChild>(mixer);
    ok = hub_->Started() && frame_->Started() && mixer_->Started();
  }
  [[nodiscard]] pid_t MixerPid() const { return mixer_->Pid(); }

  bool ok = false;
  uint16_t mixerPort = 0;

 private:
  std::unique_ptr<QuietChild> hub_;
  std::unique_ptr<QuietChild> frame_;
  std::unique_ptr<QuietChild> mixer_;
};

/// A thread of its own that sends round 0, 1, 2… to the mixer daemon every `intervalNanos`
/// for `runNanos` (at most `maxRounds`), telling `sent` each round's send time just before
/// the send, and sets `done` at the end (also when it could not connect).
class PacedSetter {
 public:
  using MakeRound = std::function<msgkit::MessageRef(int64_t round)>;
  using RoundSent = std::function<void(int64_t round, int64_t atNanos)>;
  PacedSetter() = default;
  PacedSetter(const PacedSetter&) = delete;
  PacedSetter& operator=(const PacedSetter&) = delete;
  ~PacedSetter() { Join(); }

  void Start(uint16_t port, int64_t intervalNanos, int64_t runNanos, MakeRound make, RoundSent sent,
             int64_t maxRounds = INT64_MAX) {
    Join();
    done.store(false);
    thread_ = std::thread([=, this, make = std::move(make), sent = std::move(sent)] {
      MessageClient writer(port);
      const int64_t start = NowNanos();
      for (int64_t round = 0; writer.Ok() && round < maxRounds && NowNanos() - start < runNanos; ++round) {
        const msgkit::MessageRef message = make(round);
        sent(round, NowNanos());
        if (!writer.Send(message)) break;
        (void)writer.Receive(0);
        SleepNanos(start + (round + 1) * intervalNanos - NowNanos());
      }
      done.store(true);
    });
  }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

  std::atomic<bool> done{false};

 private:
  std::thread thread_;
};

}  // namespace bench_process
