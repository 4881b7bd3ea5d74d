// OrvStandardWindowProcessTest.cpp — standard windows against real daemons: the Mixer menu through the mixer daemon, and
// window states and the window protocol across sonavo programs through the host daemon, each seen by a Python client.
#include "windows/standard/OrvStandardWindow.h"

#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/TypeCodes.h"
#include "platform/UniqueDescriptor.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "qtsupport/WindowTypes.h"
#include "shell/SonavoTestSupport.h"
#include "support/PythonPeer.h"
#include "windows/SettingsWriteCounter.h"
#include "util/SettingsStore.h"
#include "zebcpxd/ZebcpxdTestSupport.h"
#include "zebtcpcomd/FrameLinkTestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QTest>

#include <string>

namespace msgkit {
namespace {

using frame_link_test::ProcessRun;

const std::string kFakeFrame = std::string(SONAVO_SOURCE_DIR) + "/tests/ravozo/fake_frame.py";
const std::string kMixerClient = std::string(SONAVO_SOURCE_DIR) + "/tests/ravozo/mixer_client.py";
const std::string kWindowStatePeer = std::string(SONAVO_SOURCE_DIR) + "/tests/windows/standard/window_state_peer.py";

class MixerMenuWindow : public OrvStandardWindow {
 public:
  MixerMenuWindow() : OrvStandardWindow(Queue<String>(), kAllWindowTypesAllowed) {}
  [[nodiscard]] uint32_t GetWindowType() const override { return kMixerConfigurationWindowType; }
};

TEST(OrvStandardWindowProcessTest, MixerMenuCommandsReachAnotherClientThroughTheMixerDaemon) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  const zebcpxd_test::ScopedInstanceKey mixerKey("Wq");
  const zebcpxd_test::ScopedInstanceKey hubKey("Wr");
  const uint16_t framePort = frame_link_test::ServerPort();
  const uint16_t hubPort = frame_link_test::ServerPort();
  const uint16_t mixerPort = frame_link_test::ServerPort();
  const uint16_t oscPort = frame_link_test::ServerPort();
  ProcessRun frame({SONAVO_PYTHON3, kFakeFrame, "--port", std::to_string(framePort), "--listen", "--echo"});
  ASSERT_TRUE(frame.WaitForOutput("LISTENING\n")) << frame.Output();
  ProcessRun hub({frame_link_test::SimframePath(), "zebtcpcomd", "port=" + std::to_string(hubPort),
                  "host=127.0.0.1:" + std::to_string(framePort), "noudp", "catchsignals", "shmem=" + hubKey.Text()});
  ASSERT_TRUE(frame.WaitForOutput("READY\n")) << frame.Output() << hub.Output();
  ProcessRun mixer({frame_link_test::SimframePath(), "ravozo", "host=127.0.0.1:" + std::to_string(hubPort),
                    "port=" + std::to_string(mixerPort), "oscport=" + std::to_string(oscPort), "catchsignals",
                    "shmem=" + mixerKey.Text()});
  ASSERT_TRUE(mixer.WaitForOutput("Connected!")) << mixer.Output();

  // The cue server's place: a listener that takes the connection and stays quiet.
  uint16_t cuePort = 0;
  const platform::UniqueDescriptor cue(CreateListeningSocket(0, 4, &cuePort, kLoopbackIPAddress));
  ASSERT_TRUE(cue.IsValid());
  OrvMessageTransceiverThreadPool pool(msgkit_test::TestApplication());
  MixerMenuWindow window;
  window.SetConnectionMaster(&pool);
  window.SetPortBases(mixerPort, cuePort);
  window.SetHostDaemonPort(1);
  window.InitializeWindow();
  window.show();
  window.ConnectTo("127.0.0.1");
  ASSERT_TRUE(
      msgkit_test::WaitForGui([&] { return window.IsMixerConnected() && window.IsAutomationConnected(); }, 20000));
  EXPECT_TRUE(window.GetMixerMenu()->isEnabled());

  msgkit_test::PythonPeer client(kMixerClient, "window_mixer_menu", mixerPort);
  ASSERT_TRUE(client.Started());
  ASSERT_TRUE(client.WaitForLine("READY watching")) << client.Output() << mixer.Output();
  ASSERT_TRUE(client.Continue());
  window.CancelTrajectories();
  window.Silence();
  window.PauseFades();
  EXPECT_EQ(client.Finish(), 0) << client.Output() << mixer.Output() << frame.Output();
  // The window's own chain hears its pause back: Resume Fades takes over.
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return window.AreFadesPaused(); }, 20000));

  for (ProcessRun* run : {&mixer, &hub}) {
    const std::string output = run->Output();
    EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;
    EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
  }
}

// ---- Window states and the window protocol across programs ----

constexpr uint32_t kHereWindowType = MakeTypeCode("ovw@");
constexpr uint32_t kFirstProgramType = MakeTypeCode("ovwD");
constexpr uint32_t kSecondProgramType = MakeTypeCode("ovw<");

uint64_t gProcessNowMicros = 10'000'000;
uint64_t ProcessTestClock() { return gProcessNowMicros; }

class ProgramWindow : public OrvStandardWindow {
 public:
  ProgramWindow(uint32_t type, const Queue<String>& args)
      : OrvStandardWindow(args, kAllWindowTypesAllowed), type_(type) {}
  [[nodiscard]] uint32_t GetWindowType() const override { return type_; }

 private:
  uint32_t type_;
};

std::string StateKey(uint32_t type) { return "wintype_" + std::to_string(type); }

// A one-window layout file whose window is titled `title`.
std::string WriteLayout(const std::string& folder, uint32_t type, const char* title) {
  Message state(type);
  EXPECT_EQ(state.AppendString("ctitle", title), 0);
  EXPECT_EQ(state.AppendRect("geometry", Rect(40, 40, 440, 340)), 0);
  Message layout(MakeTypeCode("qgui"));
  EXPECT_EQ(layout.AppendMessageCopy("_subs", state), 0);
  const std::string path = folder + "/" + title + ".quilLayout";
  EXPECT_EQ(SaveMessageToFile(path.c_str(), layout, 9), 0);
  return path;
}

// The session of the first other window of `type`; -1 when there is none.
int32_t SessionOfType(const OrvStandardWindow& window, uint32_t type) {
  Hashtable<int32_t, MessageRef>::Iterator walk(window.GetOtherWindows());
  for (const int32_t* id = walk.NextKey(); id != nullptr; id = walk.NextKey()) {
    const MessageRef* state = window.GetOtherWindows().GetValuePointer(*id);
    if (state != nullptr && *state && (*state)->what == type) return *id;
  }
  return -1;
}

bool IsTypeChecked(const OrvStandardWindow& window, uint32_t type) {
  for (QAction* action : window.GetWindowsMenu()->actions()) {
    if (action->data().isValid() && uint32_t(action->data().toInt()) == type) return action->isChecked();
  }
  return false;
}

int CountLines(const std::string& text, const std::string& prefix) {
  int n = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    if (text.compare(at, prefix.size(), prefix) == 0) n++;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return n;
}

int32_t StoredWindowMode(uint32_t type) {
  Message stored;
  int32_t mode = -1;
  if (LoadMessageFromRegistry(StateKey(type).c_str(), stored) != 0 || stored.ReadInt32("wmode", mode) != 0) return -1;
  return mode;
}

// Two sonavo programs and a window of this program share one host daemon; a Python client
// subscribed to "/*/*/orv" there sees every window's state. Moves coalesce into one store
// and one upload, closing uploads quietly, and the window protocol minimises, shows, quits
// and creates windows of a type in the other programs.
TEST(OrvStandardWindowProcessTest, WindowsOfSeveralProgramsMeetThroughTheHostDaemon) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  sonavo_test::SonavoEnvironment env;
  env.ExpectHostDaemon();
  const std::string program = sonavo_test::SonavoPath();
  sonavo_test::SonavoRun first({program, WriteLayout(env.Home(), kFirstProgramType, "First"), "display=debug"});
  ASSERT_TRUE(first.WaitForOutput("Opened window [")) << first.Output();
  ASSERT_TRUE(sonavo_test::SonavoEnvironment::WaitFor([&] { return env.Accepts(env.ProbePort()); }));
  sonavo_test::SonavoRun second({program, WriteLayout(env.Home(), kSecondProgramType, "Second"), "display=debug"});
  ASSERT_TRUE(second.WaitForOutput("Opened window [")) << second.Output();

  msgkit_test::PythonPeer watcher(kWindowStatePeer, "watch", env.ServicePort());
  ASSERT_TRUE(watcher.WaitForLine("READY")) << watcher.Output();
  ASSERT_TRUE(watcher.WaitForLine("ORV ovwD First ")) << watcher.Output();
  ASSERT_TRUE(watcher.WaitForLine("ORV ovw< Second ")) << watcher.Output();

  OrvMessageTransceiverThreadPool pool(msgkit_test::TestApplication());
  Queue<String> args;
  ASSERT_EQ(args.AppendItem(String(sonavo_test::SonavoPath().c_str())), 0);
  QPointer<ProgramWindow> here(new ProgramWindow(kHereWindowType, args));
  // A window left by a failed check goes before the threads it uses.
  const struct DeleteLeft {
    QPointer<ProgramWindow>& window;
    ~DeleteLeft() { delete window.data(); }
  } deleteLeft{here};
  here->SetClock(&ProcessTestClock);
  here->SetConnectionMaster(&pool);
  here->SetHostDaemonPort(env.ServicePort());
  here->InitializeWindow();
  here->show();
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return here->IsHostConnected(); }));
  // The other programs' windows fill the table and check their types in the Windows menu.
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return here->GetOtherWindows().GetNumItems() == 2; }));
  EXPECT_TRUE(IsTypeChecked(*here, kFirstProgramType));
  EXPECT_TRUE(IsTypeChecked(*here, kSecondProgramType));
  gProcessNowMicros += 3'000'000;  // lets the upload that showing scheduled go
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return !here->IsStateUploadPending(); }));
  here->RenameThisWindowComplete(1, "Here");
  ASSERT_TRUE(watcher.WaitForLine("ORV ovw@ Here ")) << watcher.Output();

  // A thousand moves and resizes: one settings write and one upload once they stop.
  msgkit_test::SettingsWriteCounter writes(StateKey(kHereWindowType));
  ASSERT_TRUE(writes.Ok());
  for (int i = 0; i < 1000; i++) {
    here->move(50 + i % 100, 60 + i % 7);
    here->resize(300 + i % 200, 200 + i % 30);
    gProcessNowMicros += 500;
  }
  here->resize(432, 234);
  QTest::qWait(0);
  ASSERT_TRUE(here->IsStateUploadPending());
  EXPECT_EQ(writes.Count(), 0);
  gProcessNowMicros += 3'000'000;
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return !here->IsStateUploadPending(); }));
  ASSERT_TRUE(watcher.WaitForLine("ORV ovw@ Here w=432 h=234 ")) << watcher.Output();
  EXPECT_EQ(writes.Count(), 1);
  // A rename uploads at once; before it, the rename and the moves made two uploads.
  here->RenameThisWindowComplete(1, "Marker");
  ASSERT_TRUE(watcher.WaitForLine("ORV ovw@ Marker ")) << watcher.Output();
  EXPECT_EQ(CountLines(watcher.Output(), "ORV ovw@ Here "), 2) << watcher.Output();

  // 'ovh4' then 'ovh1' to the second program: its window quits minimised, and the program ends.
  const int32_t secondSession = SessionOfType(*here, kSecondProgramType);
  ASSERT_GE(secondSession, 0);
  here->ShowHideWindowType(1, int(kSecondProgramType), MessageRef(), false, false);
  here->ShowHideWindowType(4, int(kSecondProgramType), MessageRef(), false, false);
  ASSERT_TRUE(watcher.WaitForLine("GONE s=" + std::to_string(secondSession) + ";")) << watcher.Output();
  EXPECT_EQ(second.Finish(), 0) << second.Output();
  EXPECT_EQ(StoredWindowMode(kSecondProgramType) & kWindowModeMinimized, kWindowModeMinimized);
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return !IsTypeChecked(*here, kSecondProgramType); }));

  // 'ovh4', 'ovh0', 'ovh1' to the first: it quits shown again.
  const int32_t firstSession = SessionOfType(*here, kFirstProgramType);
  ASSERT_GE(firstSession, 0);
  for (uint8_t mode : {1, 0, 4}) here->ShowHideWindowType(mode, int(kFirstProgramType), MessageRef(), false, false);
  ASSERT_TRUE(watcher.WaitForLine("GONE s=" + std::to_string(firstSession) + ";")) << watcher.Output();
  EXPECT_EQ(first.Finish(), 0) << first.Output();
  EXPECT_EQ(StoredWindowMode(kFirstProgramType), 0);

  // Creating a type that no window has starts a program for it (windows in separate
  // processes); quitting the type ends that program.
  QAction* separate = here->FindMenuAction(here->GetLayoutMenu(), "Launch Windows in Separate Processes");
  ASSERT_NE(separate, nullptr);
  separate->setChecked(true);
  here->ShowHideWindowType(3, int(kSecondProgramType), MessageRef(), false, false);
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return SessionOfType(*here, kSecondProgramType) >= 0; }, 20000));
  EXPECT_TRUE(IsTypeChecked(*here, kSecondProgramType));
  const int32_t createdSession = SessionOfType(*here, kSecondProgramType);
  EXPECT_NE(createdSession, secondSession);
  here->ShowHideWindowType(4, int(kSecondProgramType), MessageRef(), false, false);
  ASSERT_TRUE(watcher.WaitForLine("GONE s=" + std::to_string(createdSession) + ";")) << watcher.Output();

  // Closing uploads quietly: the watcher hears the session go, and no state before it.
  const int32_t hereSession = here->GetHostSessionId();
  here->close();
  ASSERT_TRUE(watcher.WaitForLine("GONE s=" + std::to_string(hereSession) + ";")) << watcher.Output();
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return here.isNull(); }));
  const std::string seen = watcher.Output();
  EXPECT_EQ(CountLines(seen.substr(seen.find("ORV ovw@ Marker ")), "ORV ovw@ "), 1) << seen;
}

// A layout started in separate processes: the starting program ends once its window
// programs run, and each window reaches the host daemon from its own program; 'ovh1' from
// any client of the host daemon ends them all.
TEST(OrvStandardWindowProcessTest, MultiProcessLayoutWindowsEachReachTheHostDaemon) {
  sonavo_test::SonavoEnvironment env;
  env.ExpectHostDaemon();
  Message prefs;
  ASSERT_EQ(prefs.AppendBool("multiprocess_enabled", true), 0);
  ASSERT_EQ(SaveMessageToRegistry("prefs", prefs), 0);
  Message layout(MakeTypeCode("qgui"));
  for (const auto& [type, title] : {std::pair{kFirstProgramType, "Left"}, std::pair{kSecondProgramType, "Right"}}) {
    Message state(type);
    ASSERT_EQ(state.AppendString("ctitle", title), 0);
    ASSERT_EQ(layout.AppendMessageCopy("_subs", state), 0);
  }
  const std::string path = env.Home() + "/two.quilLayout";
  ASSERT_EQ(SaveMessageToFile(path.c_str(), layout, 9), 0);

  sonavo_test::SonavoRun start({sonavo_test::SonavoPath(), path});
  EXPECT_EQ(start.Finish(), 0) << start.Output();
  ASSERT_TRUE(sonavo_test::SonavoEnvironment::WaitFor([&] { return env.Accepts(env.ProbePort()); }));
  msgkit_test::PythonPeer watcher(kWindowStatePeer, "watch", env.ServicePort());
  ASSERT_TRUE(watcher.WaitForLine("ORV ovwD Left ")) << watcher.Output();
  ASSERT_TRUE(watcher.WaitForLine("ORV ovw< Right ")) << watcher.Output();
  const std::string seen = watcher.Output();
  const auto sessionAfter = [&](const std::string& prefix) {
    const size_t at = seen.find(" s=", seen.find(prefix));
    return seen.substr(at + 3, seen.find('\n', at) - at - 3);
  };
  EXPECT_NE(sessionAfter("ORV ovwD Left "), sessionAfter("ORV ovw< Right "));

  ASSERT_TRUE(watcher.Continue());
  ASSERT_TRUE(watcher.WaitForLine("GONE s=" + sessionAfter("ORV ovwD Left ") + ";")) << watcher.Output();
  ASSERT_TRUE(watcher.WaitForLine("GONE s=" + sessionAfter("ORV ovw< Right ") + ";")) << watcher.Output();
}

}  // namespace
}  // namespace msgkit
