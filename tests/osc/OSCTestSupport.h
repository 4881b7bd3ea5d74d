// OSCTestSupport.h — outside OSC peers (oscsend, the Python encoder) and a recording method table for the OSC tests.
#pragma once

#include "msgkit/util/AllocationFailure.h"
#include "osc/OSCContainer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace osc_test {

using Bytes = std::vector<uint8_t>;

/// Bytes written as hex, blanks allowed between digits ("2f676f00 2c000000").
inline Bytes Hex(const std::string& text) {
  Bytes out;
  std::string digits;
  for (char c : text) {
    if (c != ' ' && c != '\n') digits += c;
  }
  for (size_t i = 0; i + 1 < digits.size(); i += 2) out.push_back(uint8_t(std::stoul(digits.substr(i, 2), nullptr, 16)));
  return out;
}

/// Runs a program with an argument vector (no shell) and returns what it wrote to its
/// standard output; its exit code goes to `*exitCode` when given.
inline std::string RunProgram(const std::vector<std::string>& arguments, int* exitCode = nullptr) {
  std::string output;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return output;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned == 0) {
    char chunk[4096];
    ssize_t got;
    while ((got = read(fds[0], chunk, sizeof(chunk))) != 0) {
      if (got > 0) output.append(chunk, size_t(got));
      if (got < 0 && errno != EINTR) break;
    }
  }
  close(fds[0]);
  int status = 0;
  if (spawned == 0 && waitpid(pid, &status, 0) == pid && exitCode != nullptr) {
    *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return output;
}

inline std::string PeerScript() { return std::string(SONAVO_SOURCE_DIR) + "/tests/osc/osc_peer.py"; }

/// The packet the independent Python encoder makes of a JSON description.
inline Bytes PeerEncode(const std::string& json) {
  const std::string hex = RunProgram({SONAVO_PYTHON3, PeerScript(), "encode", json});
  EXPECT_FALSE(hex.empty()) << json;
  return Hex(hex);
}

/// The Python decoder's text of one message.
inline std::string PeerDecode(const Bytes& packet) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (uint8_t b : packet) {
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  std::string text = RunProgram({SONAVO_PYTHON3, PeerScript(), "decode", hex});
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

/// What liblo's `oscsend -` writes for a message.
inline Bytes OscSend(const std::vector<std::string>& addressTypesValues) {
  std::vector<std::string> arguments = {"oscsend", "-"};
  arguments.insert(arguments.end(), addressTypesValues.begin(), addressTypesValues.end());
  const std::string raw = RunProgram(arguments);
  return Bytes(raw.begin(), raw.end());
}

/// One call of a method callback as the method saw it.
struct Call {
  std::string method;
  Bytes arguments;
  uint64_t timeTag = 0;
  uint32_t returnWord = 0;
  uint16_t returnPort = 0;
};

/// A root container whose methods record their calls, registered in the order given.
class RecordingRoot {
 public:
  explicit RecordingRoot(const std::vector<std::string>& names) {
    root_ = msgkit::Ref<msgkit::OSCContainer>(msgkit::NewObject<msgkit::OSCContainer>());
    slots_.reserve(names.size());
    for (const std::string& name : names) {
      slots_.push_back(Slot{this, name});
      EXPECT_TRUE(root_->AddMethod(name.c_str(), "", &Record, &slots_.back()));
    }
  }
  [[nodiscard]] const msgkit::OSCContainer& Root() const { return *root_; }
  [[nodiscard]] msgkit::OSCContainer& MutableRoot() { return *root_; }
  [[nodiscard]] std::vector<std::string> Methods() const {
    std::vector<std::string> names;
    for (const Call& call : calls) names.push_back(call.method);
    return names;
  }
  /// The context the method of `name` was registered with.
  void* ContextOf(const std::string& name) {
    for (Slot& slot : slots_) {
      if (slot.name == name) return &slot;
    }
    return nullptr;
  }
  std::vector<Call> calls;

 private:
  struct Slot {
    RecordingRoot* owner;
    std::string name;
  };
  static void Record(void* context, int32_t argumentsLength, const uint8_t* arguments, uint64_t timeTag,
                     uint32_t returnWord, uint16_t returnPort) {
    Slot* slot = static_cast<Slot*>(context);
    slot->owner->calls.push_back(
        Call{slot->name, Bytes(arguments, arguments + argumentsLength), timeTag, returnWord, returnPort});
  }
  msgkit::Ref<msgkit::OSCContainer> root_;
  std::vector<Slot> slots_;
};

/// The methods the mixer daemon registers, in its order.
inline const std::vector<std::string> kDaemonMethods = {"go", "get", "set", "setwf", "setblock", "setblockwf",
                                                        "getblock", "subscribe", "unsubscribe", "ping"};

}  // namespace osc_test
