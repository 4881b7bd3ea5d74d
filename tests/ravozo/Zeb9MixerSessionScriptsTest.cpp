// Zeb9MixerSessionScriptsTest.cpp — script slots, script commands and user commands of the frame mixer session, with real child scripts.
#include "ravozo/Zeb9MixerSession.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "controlpoints/SingleAddressSet.h"
#include "controlpoints/SingleValueSet.h"
#include "msgkit/reflector/ServerTestSupport.h"
#include "ravozo/ConfigGeneratorTestSupport.h"
#include "ravozo/FrameMixerTestSupport.h"
#include "ravozo/ScriptExecutionSession.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace msgkit {
namespace {

using test::LevelledLog;
using test::LoopThread;

ControlPointAddress ScriptPoint(int16_t kind, int16_t slot) {
  return ControlPointAddress(component::kScript, kind, slot);
}
ControlPointAddress StatusOf(int16_t slot) { return ScriptPoint(component::kStatus, slot); }
ControlPointAddress CommandOf(int16_t slot) { return ScriptPoint(component::kCommand, slot); }

// A frame mixer session without a frame: every frame operation does nothing. It records
// every Script Status value it delivers to its subscribers, in order.
class ScriptMixer : public test::StubFrameMixer {
 public:
  ScriptMixer(const String& programPath, ISysexSender* sender) : StubFrameMixer("mixer", programPath, sender) {}

  std::vector<std::pair<int16_t, int32_t>> deliveredStatus;

  // Expose the protected operations the tests drive.
  using Zeb9MixerSession::RunBackgroundScript;

 protected:
  void DeliverLocalValueUpdates(const IControlPointAddressSet& addresses,
                                const IControlPointValueSet& values) override {
    AddressIteratorRef a;
    ValueIteratorRef v;
    if (addresses.GetIterator(a) == 0 && values.GetIterator(v) == 0) {
      while (const ControlPointAddress* address = a->GetNextAddress()) {
        const ControlPointValue* value = v->GetNextValue();
        if (value == nullptr) break;
        if ((*address)[0] == component::kScript && (*address)[1] == component::kStatus) {
          deliveredStatus.emplace_back((*address)[2], value->GetInt32(-99));
        }
      }
    }
    Zeb9MixerSession::DeliverLocalValueUpdates(addresses, values);
  }
};

// A client-side session owning one node below its session node; keeps the user
// commands ("ovr6" "ucmd") that reach it.
class NodeOwnerSession : public StorageReflectSession {
 public:
  explicit NodeOwnerSession(std::string node) : node_(std::move(node)) {}
  const char* TypeName() const override { return "NodeOwnerSession"; }
  int32_t OnAttachedToServer() override {
    if (StorageReflectSession::OnAttachedToServer() != 0) return -1;
    return StoreDataNode(node_.c_str(), ObtainMessageFromPool(0), true, true, true, false, nullptr);
  }
  void MessageReceivedFromSession(AbstractReflectSession&, const MessageRef& msg, void*) override {
    String text;
    if (msg && msg->what == MakeTypeCode("ovr6") && msg->ReadString("ucmd", text) == 0) received.push_back(text.Cstr());
  }
  std::vector<std::string> received;

 private:
  std::string node_;
};

void WriteFile(const std::string& path, const std::string& text) {
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  std::ofstream(path) << text;
}

// A frame mixer session on a running server, with a templates folder of tiny scripts in a
// fresh temporary folder. Scripts run through a stand-in for the program's "python"
// role that hands the script and its arguments to Python 3 unchanged.
class Zeb9MixerSessionScriptsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/scripts-test-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    root_ = folder;
    templates_ = root_ + "/templates/";
    const std::string program = root_ + "/program";
    WriteFile(program, "#!" SONAVO_PYTHON3 "\nimport os, sys\n"
                       "if sys.argv[1] != 'python': sys.exit(3)\n"
                       "os.execv('" SONAVO_PYTHON3 "', ['" SONAVO_PYTHON3 "', '-u'] + sys.argv[2:])\n");
    ASSERT_EQ(chmod(program.c_str(), 0700), 0);
    // Runs until stopped: its standard input stays open while the session lives.
    WriteFile(templates_ + "wait.py", "import sys\nprint('waiting', sys.argv[1:])\nsys.stdin.read()\n");
    WriteFile(templates_ + "twolines.py", "print('one')\nprint('two')\n");
    WriteFile(templates_ + "tools/printargs.py", "import sys\nprint('|'.join(sys.argv))\n");

    mixer_ = new ScriptMixer(String(program.c_str()), &sender_);
    mixerRef_ = AbstractReflectSessionRef(mixer_);
    mixer_->SetScriptTemplatesFolder(String(templates_.c_str()));
    ASSERT_EQ(server_.AttachSession(mixerRef_), 0);
    loop_ = std::make_unique<LoopThread>(server_);
    loop_->Start();
    // Script slots exist only as the configuration provides them: install the smallest
    // configuration the summary takes (no buses, groups or assigns), then forget the
    // resets it published.
    ASSERT_TRUE(loop_->RunOnLoop([&] {
      const MessageRef config = ObtainMessageFromPool(0);
      for (const char* count : {"numbuses", "numvgroups", "numassigns"}) ASSERT_EQ(config->AppendInt32(count, 0), 0);
      (void)mixer_->InstallConfig(config);  // its frame-side result does not matter here
      slots_ = mixer_->GetNumScriptSlots();
      mixer_->deliveredStatus.clear();
    }));
    ASSERT_GT(slots_, 4);
  }

  void TearDown() override {
    if (loop_) (void)loop_->Stop();
    server_.Cleanup();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  // Sets one or two pairs in one local change, as a client's write does.
  void Set(const std::vector<std::pair<ControlPointAddress, ControlPointValue>>& pairs) {
    ASSERT_TRUE(pairs.size() == 1 || pairs.size() == 2);
    ASSERT_TRUE(loop_->RunOnLoop([&] {
      if (pairs.size() == 1) {
        EXPECT_EQ(mixer_->SetLocalValues(SingleAddressSet(pairs[0].first), SingleValueSet(pairs[0].second), true), 0);
        return;
      }
      const ListAddressSet addresses(pairs[0].first, pairs[1].first);
      const ListValueSet values(pairs[0].second, pairs[1].second);
      EXPECT_EQ(mixer_->SetLocalValues(addresses, values, true), 0);
    }));
  }

  // The session ids and commands of the scripts running in `slot`.
  std::vector<std::pair<std::string, std::string>> RunningIn(int32_t slot) {
    std::vector<std::pair<std::string, std::string>> found;
    EXPECT_TRUE(loop_->RunOnLoop([&] {
      SessionTable::Iterator it = server_.GetSessions();
      const char* const* id;
      AbstractReflectSessionRef* session;
      while (it.GetNextKeyAndValue(id, session) == 0) {
        auto* script = dynamic_cast<ScriptExecutionSession*>(session->GetItem());
        if (script != nullptr && script->GetExecutionIndex() == slot) found.emplace_back(*id, script->GetCommand().Cstr());
      }
    }));
    return found;
  }
  // True once no script session is left in the server.
  bool WaitForNoScripts() {
    return loop_->WaitOnLoop([&] {
      SessionTable::Iterator it = server_.GetSessions();
      const char* const* id;
      AbstractReflectSessionRef* session;
      while (it.GetNextKeyAndValue(id, session) == 0) {
        if (dynamic_cast<ScriptExecutionSession*>(session->GetItem()) != nullptr) return false;
      }
      return true;
    });
  }
  int32_t StatusValue(int16_t slot) {
    int32_t status = -99;
    EXPECT_TRUE(loop_->RunOnLoop([&] {
      const ControlPointValue* value = mixer_->GetLocalValue(StatusOf(slot));
      status = value != nullptr ? value->GetInt32(-98) : -97;
    }));
    return status;
  }
  // The text of a Script Status that holds why its script is not running; empty for none.
  std::string StatusText(int16_t slot) {
    std::string text;
    EXPECT_TRUE(loop_->RunOnLoop([&] {
      const ControlPointValue* value = mixer_->GetLocalValue(StatusOf(slot));
      if (value != nullptr && value->GetType() == kValueTypeString) text = value->GetString();
    }));
    return text;
  }
  std::vector<std::pair<int16_t, int32_t>> Delivered() {
    std::vector<std::pair<int16_t, int32_t>> copy;
    EXPECT_TRUE(loop_->RunOnLoop([&] { copy = mixer_->deliveredStatus; }));
    return copy;
  }

  msgkit_test::ScopedLogLevel logLevel_{kLogInfo};
  LevelledLog log_;
  int32_t slots_ = 0;
  std::string root_;
  std::string templates_;
  msgkit_test::RecordingSender sender_;
  ReflectServer server_;
  ScriptMixer* mixer_ = nullptr;
  AbstractReflectSessionRef mixerRef_;
  std::unique_ptr<LoopThread> loop_;
};

TEST_F(Zeb9MixerSessionScriptsTest, StatusOneTwiceWithAnUnchangedCommandStartsTheScriptOnce) {
  Set({{CommandOf(3), ControlPointValue("wait")}});
  Set({{StatusOf(3), ControlPointValue(int32_t(1))}});
  const auto first = RunningIn(3);
  ASSERT_EQ(first.size(), 1u);
  Set({{StatusOf(3), ControlPointValue(int32_t(1))}});
  EXPECT_EQ(RunningIn(3), first) << "the same command was started again";
  EXPECT_FALSE(log_.WaitForContaining(kLogInfo, "Python 4: waiting").empty());
  EXPECT_EQ(StatusValue(3), 1);
}

TEST_F(Zeb9MixerSessionScriptsTest, StatusTwoRestartsTheScriptEachTime) {
  Set({{CommandOf(3), ControlPointValue("wait")}});
  std::vector<std::string> ids;
  for (int i = 0; i < 3; ++i) {
    Set({{StatusOf(3), ControlPointValue(int32_t(2))}});
    const auto running = RunningIn(3);
    ASSERT_EQ(running.size(), 1u) << "pass " << i;
    ids.push_back(running[0].first);
    EXPECT_EQ(StatusValue(3), 1);
  }
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_NE(ids[1], ids[2]);
}

TEST_F(Zeb9MixerSessionScriptsTest, StatusZeroStopsTheScriptAndPublishesZeroOnce) {
  Set({{CommandOf(3), ControlPointValue("wait")}});
  Set({{StatusOf(3), ControlPointValue(int32_t(1))}});
  ASSERT_EQ(RunningIn(3).size(), 1u);
  Set({{StatusOf(3), ControlPointValue(int32_t(0))}});
  EXPECT_TRUE(RunningIn(3).empty());
  ASSERT_TRUE(WaitForNoScripts());
  EXPECT_EQ(StatusValue(3), 0);
  // The client's 1 (the script's own 1 changes nothing), then the client's 0; the stop
  // and the session's later detach add no second 0.
  EXPECT_EQ(Delivered(), (std::vector<std::pair<int16_t, int32_t>>{{3, 1}, {3, 0}}));
}

TEST_F(Zeb9MixerSessionScriptsTest, CommandAndStatusInOneSetStartOnceWithTheNewCommand) {
  using Statuses = std::vector<std::pair<int16_t, int32_t>>;
  // Status 2 restarts on every change it is handled for: handled once per set, the
  // script starts once (the client's 2, then the script's 1).
  Set({{CommandOf(4), ControlPointValue("wait old")}, {StatusOf(4), ControlPointValue(int32_t(2))}});
  ASSERT_EQ(RunningIn(4).size(), 1u);
  EXPECT_EQ(Delivered(), (Statuses{{4, 2}, {4, 1}}));
  // A new command: the old script stops (0) and the new one starts (1), once.
  Set({{CommandOf(4), ControlPointValue("wait new")}, {StatusOf(4), ControlPointValue(int32_t(2))}});
  const auto running = RunningIn(4);
  ASSERT_EQ(running.size(), 1u);
  EXPECT_EQ(running[0].second, "wait new");
  EXPECT_EQ(Delivered(), (Statuses{{4, 2}, {4, 1}, {4, 2}, {4, 0}, {4, 1}}));
  EXPECT_TRUE(log_.WaitFor(kLogInfo, "Python 5: waiting ['new', 'execution_index=4']"));
}

TEST_F(Zeb9MixerSessionScriptsTest, ResetStopsRunningScriptsAndClearsEverySlot) {
  int32_t slots = 0;
  ASSERT_TRUE(loop_->RunOnLoop([&] {
    // The smallest configuration the summary takes: no buses, groups or assigns.
    const MessageRef config = ObtainMessageFromPool(0);
    for (const char* count : {"numbuses", "numvgroups", "numassigns"}) ASSERT_EQ(config->AppendInt32(count, 0), 0);
    (void)mixer_->InstallConfig(config);  // its frame-side result does not matter here
    slots = mixer_->GetNumScriptSlots();
  }));
  ASSERT_GT(slots, 3);
  Set({{CommandOf(3), ControlPointValue("wait")}, {StatusOf(3), ControlPointValue(int32_t(2))}});
  ASSERT_EQ(RunningIn(3).size(), 1u);
  ASSERT_TRUE(loop_->RunOnLoop([&] { mixer_->ResetScriptControlPoints(); }));
  EXPECT_TRUE(RunningIn(3).empty());
  ASSERT_TRUE(WaitForNoScripts());
  ASSERT_TRUE(loop_->RunOnLoop([&] {
    for (int16_t slot : {int16_t(0), int16_t(3), int16_t(slots - 1)}) {
      SCOPED_TRACE(slot);
      const ControlPointValue* status = mixer_->GetLocalValue(StatusOf(slot));
      const ControlPointValue* command = mixer_->GetLocalValue(CommandOf(slot));
      const ControlPointValue* label = mixer_->GetLocalValue(ScriptPoint(component::kLabel, slot));
      ASSERT_TRUE(status != nullptr && command != nullptr && label != nullptr);
      EXPECT_EQ(status->GetType(), kValueTypeInt32);
      EXPECT_EQ(status->GetInt32(-1), 0);
      EXPECT_EQ(command->GetType(), kValueTypeString);
      EXPECT_STREQ(command->GetString(), "");
      EXPECT_STREQ(label->GetString(), "");
    }
    EXPECT_EQ(mixer_->GetLocalValue(StatusOf(int16_t(slots))), nullptr) << "a slot past the last was set";
  }));
}

TEST_F(Zeb9MixerSessionScriptsTest, StartInASlotTheConfigurationDoesNotProvideIsRefusedWithALoggedError) {
  struct Row {
    const char* name;
    int32_t slotPastLast;  // added to the slot count
    int32_t status;
  };
  const Row rows[] = {
      {"FirstSlotPastTheLastWithStatusTwo", 0, 2},
      {"FirstSlotPastTheLastWithStatusOne", 0, 1},
      {"FarPastTheLast", 20000, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const int16_t slot = int16_t(slots_ + row.slotPastLast);
    Set({{CommandOf(slot), ControlPointValue("wait")}, {StatusOf(slot), ControlPointValue(row.status)}});
    EXPECT_TRUE(RunningIn(slot).empty());
    EXPECT_FALSE(log_.WaitForContaining(kLogError, "Refusing to start a script in slot " + std::to_string(slot))
                     .empty());
    EXPECT_EQ(StatusValue(slot), 0) << "the refused start still reads as running";
  }
  // The last slot the configuration provides still runs.
  const int16_t last = int16_t(slots_ - 1);
  Set({{CommandOf(last), ControlPointValue("wait")}, {StatusOf(last), ControlPointValue(int32_t(2))}});
  EXPECT_EQ(RunningIn(last).size(), 1u);
}

TEST_F(Zeb9MixerSessionScriptsTest, StatusFollowsTheChildAndItsLinesReachTheLog) {
  Set({{CommandOf(0), ControlPointValue("twolines")}});
  int32_t statusAfterStart = -1;
  ASSERT_TRUE(loop_->RunOnLoop([&] {
    EXPECT_EQ(mixer_->SetLocalValueAt(StatusOf(0), ControlPointValue(int32_t(2))), 0);
    statusAfterStart = mixer_->GetLocalValue(StatusOf(0))->GetInt32(-1);
  }));
  EXPECT_EQ(statusAfterStart, 1);
  EXPECT_TRUE(log_.WaitFor(kLogInfo, "Python 1: one"));
  EXPECT_TRUE(log_.WaitFor(kLogInfo, "Python 1: two"));
  ASSERT_TRUE(WaitForNoScripts());
  EXPECT_EQ(StatusValue(0), 0);
  EXPECT_EQ(Delivered(), (std::vector<std::pair<int16_t, int32_t>>{{0, 2}, {0, 1}, {0, 0}}));
}

TEST_F(Zeb9MixerSessionScriptsTest, ChildGetsAnArgumentVectorWithTheFoundScriptAndItsArguments) {
  // A name with a folder, found with its suffix; quotes keep a blank inside one word;
  // a shell would have run the semicolon's command.
  Set({{CommandOf(2), ControlPointValue("tools/printargs x=1 \"two words\" ;touch")},
       {StatusOf(2), ControlPointValue(int32_t(2))}});
  char real[PATH_MAX];
  ASSERT_NE(realpath((templates_ + "tools/printargs.py").c_str(), real), nullptr);
  EXPECT_TRUE(log_.WaitFor(kLogInfo, "Python 3: " + std::string(real) + "|x=1|two words|;touch|execution_index=2"));
}

TEST_F(Zeb9MixerSessionScriptsTest, ALineEchoingAClientsArgumentLogsEscaped) {
  Set({{CommandOf(3), ControlPointValue("tools/printargs a\x1b[2Jb\x7f")}, {StatusOf(3), ControlPointValue(int32_t(2))}});
  char real[PATH_MAX];
  ASSERT_NE(realpath((templates_ + "tools/printargs.py").c_str(), real), nullptr);
  EXPECT_TRUE(log_.WaitFor(kLogInfo, "Python 4: " + std::string(real) + "|a\\x1b[2Jb\\x7f|execution_index=3"));
}

TEST_F(Zeb9MixerSessionScriptsTest, NamedScriptWithCodeGetsTheCodeInNibbleLettersAndIndexMinusOne) {
  ASSERT_TRUE(loop_->RunOnLoop([&] { EXPECT_EQ(mixer_->RunBackgroundScript("tools/printargs", "p", "hi"), 0); }));
  char real[PATH_MAX];
  ASSERT_NE(realpath((templates_ + "tools/printargs.py").c_str(), real), nullptr);
  // 'h' 0x68 gives "IG", 'i' 0x69 gives "JG".
  EXPECT_TRUE(log_.WaitFor(kLogInfo, "Python: " + std::string(real) + "|p|python_code=IGJG|execution_index=-1"));
}

// The interpreter's complaint is also what the slot's status says once it has ended: the
// file it could not open.
TEST_F(Zeb9MixerSessionScriptsTest, AMissingPlainNameStillRunsSoTheInterpretersErrorIsLogged) {
  Set({{CommandOf(1), ControlPointValue("missing")}, {StatusOf(1), ControlPointValue(int32_t(2))}});
  EXPECT_FALSE(log_.WaitForContaining(kLogInfo, "Python 2: ").empty());
  EXPECT_FALSE(log_.WaitForContaining(kLogInfo, templates_ + "missing").empty());
  ASSERT_TRUE(WaitForNoScripts());
  const std::string status = StatusText(1);
  EXPECT_NE(status.find("can't open file"), std::string::npos) << status;
  EXPECT_NE(status.find(templates_ + "missing"), std::string::npos) << status;
}

// A script that fails leaves its last line in the status in place of 0; one that ends
// well leaves 0 (StatusFollowsTheChildAndItsLinesReachTheLog).
TEST_F(Zeb9MixerSessionScriptsTest, AFailedScriptLeavesWhyInItsStatus) {
  WriteFile(templates_ + "raises.py", "print('start')\n1 / 0\n");
  WriteFile(templates_ + "exits.py", "import sys\nsys.exit(4)\n");
  const struct {
    const char* script;
    int16_t slot;
    const char* status;
    int code;
  } kFailures[] = {{"raises", 2, "ZeroDivisionError: division by zero", 1}, {"exits", 3, "exited with code 4", 4}};
  for (const auto& failure : kFailures) {
    SCOPED_TRACE(failure.script);
    Set({{CommandOf(failure.slot), ControlPointValue(failure.script)}, {StatusOf(failure.slot), ControlPointValue(int32_t(2))}});
    ASSERT_TRUE(WaitForNoScripts());
    EXPECT_EQ(StatusText(failure.slot), failure.status);
    EXPECT_EQ(log_.Count(kLogWarning, std::string("Script [") + failure.script + "] exited with code " +
                                          std::to_string(failure.code)),
              1);
  }
  // Started again, it runs: the reason goes with the next status.
  Set({{CommandOf(2), ControlPointValue("wait")}, {StatusOf(2), ControlPointValue(int32_t(2))}});
  EXPECT_EQ(StatusValue(2), 1);
}

TEST_F(Zeb9MixerSessionScriptsTest, RefusesScriptNamesThatLeaveTheTemplatesFolder) {
  // Each target exists, so only the folder rule can stop it.
  WriteFile(root_ + "/x.py", "print('escaped')\n");
  WriteFile(root_ + "/b.py", "print('escaped')\n");
  WriteFile(templates_ + "a/keep.py", "\n");
  ASSERT_EQ(symlink((root_ + "/x.py").c_str(), (templates_ + "link.py").c_str()), 0);
  const char* const names[] = {"../x", "/etc/passwd", "a/../../b", "link", "..\\x"};
  int16_t slot = 10;
  for (const char* name : names) {
    SCOPED_TRACE(name);
    Set({{CommandOf(slot), ControlPointValue(name)}, {StatusOf(slot), ControlPointValue(int32_t(2))}});
    EXPECT_TRUE(RunningIn(slot).empty());
    // Not running, and the status says why.
    EXPECT_NE(StatusText(slot).find("lies outside the templates folder"), std::string::npos) << StatusText(slot);
    ++slot;
  }
  EXPECT_EQ(log_.Count(kLogError, "Error adding ScriptSession 10 (cmd=../x)"), 1);
  EXPECT_TRUE(WaitForNoScripts());
  for (const test::LoggedLine& line : log_.Lines()) EXPECT_EQ(line.text.find("escaped"), std::string::npos);
}

// A script name comes from a client: what it holds must not start log lines of its own or
// reach the terminal of whoever reads the log.
TEST_F(Zeb9MixerSessionScriptsTest, RefusedScriptNamesLogAsOneEscapedLine) {
  struct Row {
    const char* name;
    const char* command;
    const char* logged;
  };
  const Row rows[] = {
      {"NewLineForgesALine", "a/x\nforged", "a/x\\x0aforged"},
      {"TerminalControl", "a/\x1b[2Jx", "a/\\x1b[2Jx"},
      {"CarriageReturn", "a/x\rforged", "a/x\\x0dforged"},
  };
  int16_t slot = 10;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Set({{CommandOf(slot), ControlPointValue(row.command)}, {StatusOf(slot), ControlPointValue(int32_t(2))}});
    EXPECT_TRUE(RunningIn(slot).empty());
    EXPECT_FALSE(log_.WaitForContaining(kLogError, std::string("Refusing to run script [") + row.logged + "]").empty());
    EXPECT_EQ(log_.Count(kLogError, "Error adding ScriptSession " + std::to_string(slot) + " (cmd=" + row.logged + ")"),
              1);
    ++slot;
  }
  for (const test::LoggedLine& line : log_.Lines()) {
    EXPECT_NE(line.text.rfind("forged", 0), 0u) << line.text;  // no line of the client's own
    for (const char c : line.text) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F) << line.text;
  }
}

TEST_F(Zeb9MixerSessionScriptsTest, InlineTextIsRefusedWhileInlineScriptsAreOff) {
  const char* const texts[] = {"print('inline')", "PYTHONARGS supportfile=wait\nprint(1)"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    int32_t result = 0;
    ASSERT_TRUE(loop_->RunOnLoop([&] { result = mixer_->RunScriptCommand(kScriptCommandRunText, text); }));
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(WaitForNoScripts());
  }
  EXPECT_EQ(log_.Count(kLogWarning, "Refusing inline script text (15 bytes): inline scripts are off."), 1);
}

TEST_F(Zeb9MixerSessionScriptsTest, InlineTextRunsFromAPrivateFileThatIsGoneAfterwards) {
  ASSERT_TRUE(loop_->RunOnLoop([&] {
    mixer_->SetInlineScriptsEnabled(true);
    EXPECT_EQ(mixer_->RunScriptCommand(kScriptCommandRunText,
                                       "import os, sys\nprint('file', sys.argv[0])\n"
                                       "print('mode', oct(os.stat(sys.argv[0]).st_mode & 0o777))\n"),
              0);
  }));
  const std::string fileLine = log_.WaitForContaining(kLogInfo, "Python: file ");
  ASSERT_FALSE(fileLine.empty());
  const std::string path = fileLine.substr(std::string("Python: file ").size());
  EXPECT_NE(path.find("/__inline_python_"), std::string::npos);
  EXPECT_EQ(path.find(templates_), std::string::npos);
  EXPECT_TRUE(log_.WaitFor(kLogInfo, "Python: mode 0o600"));
  ASSERT_TRUE(WaitForNoScripts());
  EXPECT_NE(access(path.c_str(), F_OK), 0) << path << " was left behind";
}

TEST_F(Zeb9MixerSessionScriptsTest, PythonArgsLineNamesTheScriptAndItsArguments) {
  ASSERT_TRUE(loop_->RunOnLoop([&] {
    mixer_->SetInlineScriptsEnabled(true);
    EXPECT_EQ(mixer_->RunScriptCommand(kScriptCommandRunText, "PYTHONARGS supportfile=tools/printargs args=\"a b\"\r\n"
                                                              "  hi  \n"),
              0);
  }));
  char real[PATH_MAX];
  ASSERT_NE(realpath((templates_ + "tools/printargs.py").c_str(), real), nullptr);
  EXPECT_TRUE(log_.WaitFor(kLogInfo, "Python: " + std::string(real) + "|a|b|python_code=IGJG|execution_index=-1"));
}

TEST_F(Zeb9MixerSessionScriptsTest, UserCommandsReachTheSessionsOwningMatchingNodes) {
  const std::vector<std::string> nodes = {"python_5", "python_x", "bpython", "mypython", "python_65535", "other"};
  std::vector<Ref<NodeOwnerSession>> owners;
  ASSERT_TRUE(loop_->RunOnLoop([&] {
    for (const std::string& node : nodes) {
      owners.emplace_back(new NodeOwnerSession(node));
      EXPECT_EQ(server_.AttachSession(AbstractReflectSessionRef(owners.back().GetItem())), 0);
    }
  }));
  struct Row {
    const char* name;
    int16_t type;
    std::vector<bool> reached;  // in the order of `nodes`
  };
  const Row rows[] = {
      {"PythonUnderscore", kScriptCommandPythonUnderscore, {true, true, false, false, true, false}},
      {"BPython", kScriptCommandBPython, {false, false, true, false, false, false}},
      {"AnyPython", kScriptCommandAnyPython, {true, true, true, true, true, false}},
      {"NumberedFive", 5, {true, false, false, false, false, false}},
      {"NumberedAsUnsigned", -1, {false, false, false, false, true, false}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(loop_->RunOnLoop([&] {
      for (auto& owner : owners) owner->received.clear();
      EXPECT_EQ(mixer_->RunScriptCommand(row.type, "stop"), 0);
      for (size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_EQ(owners[i]->received, row.reached[i] ? std::vector<std::string>{"stop"} : std::vector<std::string>{})
            << nodes[i];
      }
    }));
  }
  ASSERT_TRUE(loop_->RunOnLoop([&] {
    for (auto& owner : owners) owner->EndSession();
  }));
}

}  // namespace
}  // namespace msgkit
