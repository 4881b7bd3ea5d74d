// WindowKeyMappingsTest.cpp — a key mapping fires on its key in every window, also on the keys that windows use for themselves.
#include "db/OrvKeyMapping.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "qtsupport/WindowTypes.h"
#include "support/ScopedTemporaryFolder.h"
#include "windows/ServerListener.h"
#include "windows/admin/AccessPolicyWindow.h"
#include "windows/admin/ChatWindow.h"
#include "windows/admin/KeyMappingsWindow.h"
#include "windows/admin/LogWindow.h"
#include "windows/admin/ProjectNotesWindow.h"
#include "windows/admin/SupportFilesWindow.h"
#include "windows/cues/CaptureWindow.h"
#include "windows/cues/CueLibraryWindow.h"
#include "windows/cues/CueListWindow.h"
#include "windows/cues/SubcueLibraryWindow.h"
#include "windows/cues/TransportWindow.h"
#include "windows/mixing/ConsoleWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <functional>
#include <memory>

namespace msgkit {
namespace {

template <class W>
std::unique_ptr<OrvStandardWindow> Make() {
  return std::make_unique<W>(Queue<String>(), kAllWindowTypesAllowed);
}

// A mapping of `key` with `modifiers` that recalls cue 1, on every computer.
MessageRef RecallCueOneOn(int key, uint32_t modifiers) {
  OrvKeyMapping mapping;
  mapping.SetKey(static_cast<uint32_t>(key));
  mapping.SetState(modifiers);
  mapping.SetTargetType(1);
  mapping.SetTargetID(1);
  mapping.SetAction(0);
  MessageRef archive = GetMessageFromPool();
  EXPECT_EQ(mapping.SaveToMessage(*archive), 0);
  return archive;
}

// The next message from `peer` with what-code `what`; null when none comes.
MessageRef NextOfKind(ServerListener& peer, uint32_t what) {
  for (int i = 0; i < 500; i++) {
    MessageRef m = peer.ReadMessage();
    if (!m || m->what == what) return m;
  }
  return MessageRef();
}

class WindowKeyMappingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    ASSERT_EQ(home_.Create("sonavo-winkeys", "HOME"), 0);
  }
  msgkit_test::ScopedTemporaryFolder home_;
};

TEST_F(WindowKeyMappingsTest, MappedKeyRecallsItsCueBeforeTheWindowUsesTheKey) {
  struct Row {
    const char* name;
    std::function<std::unique_ptr<OrvStandardWindow>()> make;
    Qt::Key key;  // an int would pick QTest's character overload
    Qt::KeyboardModifiers modifiers;
  };
  // Each window takes these keys for itself before the standard window's part runs.
  const Row rows[] = {
      {"CueListPagesItsTable", Make<CueListWindow>, Qt::Key_F5, Qt::NoModifier},
      {"CueLibraryPagesItsTable", Make<CueLibraryWindow>, Qt::Key_F6, Qt::NoModifier},
      {"SubcueLibraryPagesItsTable", Make<SubcueLibraryWindow>, Qt::Key_F7, Qt::NoModifier},
      {"KeyMappingsPagesItsTable", Make<KeyMappingsWindow>, Qt::Key_F8, Qt::NoModifier},
      {"AccessPoliciesPagesItsTable", Make<AccessPolicyWindow>, Qt::Key_F5, Qt::NoModifier},
      {"SupportFilesPagesItsTable", Make<SupportFilesWindow>, Qt::Key_F5, Qt::NoModifier},
      {"ProjectNotesPagesItsText", Make<ProjectNotesWindow>, Qt::Key_F6, Qt::NoModifier},
      {"LogPagesItsTable", Make<LogWindow>, Qt::Key_F5, Qt::NoModifier},
      {"LogTakesTypingAsAComment", Make<LogWindow>, Qt::Key_Q, Qt::NoModifier},
      {"ChatPagesItsTable", Make<ChatWindow>, Qt::Key_F5, Qt::NoModifier},
      {"ChatTakesTypingAsAChatLine", Make<ChatWindow>, Qt::Key_Q, Qt::ShiftModifier},
      {"CaptureHidesOnEscape", Make<CaptureWindow>, Qt::Key_Escape, Qt::NoModifier},
      {"InputsFlipsOnControlF", Make<ConsoleWindow>, Qt::Key_F, Qt::ControlModifier},
      {"TransportPlaysOnReturn", Make<TransportWindow>, Qt::Key_Return, Qt::NoModifier},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ServerListener mixer;
    ServerListener automation;
    ASSERT_TRUE(mixer.Ok() && automation.Ok());
    OrvMessageTransceiverThreadPool pool(msgkit_test::TestApplication());
    std::unique_ptr<OrvStandardWindow> window = row.make();
    window->SetConnectionMaster(&pool);
    window->SetPortBases(mixer.Port(), automation.Port());
    window->SetHostDaemonPort(1);  // no host daemon
    window->InitializeWindow();
    window->show();
    window->ConnectTo("127.0.0.1");
    ASSERT_TRUE(mixer.Accept());
    ASSERT_TRUE(automation.Accept());
    ASSERT_TRUE(msgkit_test::WaitForGui(
        [&] { return window->IsMixerConnected() && window->IsAutomationConnected(); }, 20000));
    MessageRef pong = GetMessageFromPool(MakeTypeCode("!Pr5"));
    ASSERT_EQ(pong->AppendBool("accessping", true), 0);
    window->MessageReceivedFromAutomation(pong);  // the cue server's link is up: mappings fire
    window->NodeUpdated("default/kmaps/1",
                        RecallCueOneOn(row.key, static_cast<uint32_t>(row.modifiers.toInt())), 1);
    ASSERT_EQ(window->GetNumKeyMappings(), 1u);
    // Active, as the operator's window is: the windows page and type only then.
    QApplication::setActiveWindow(window.get());
    window->activateWindow();
    ASSERT_TRUE(msgkit_test::WaitForGui([&] { return window->isActiveWindow(); }, 10000));
    window->setFocus();  // not a text field: typed keys go to the chat or log line
    QTest::keyClick(window.get(), row.key, row.modifiers);

    MessageRef recall = NextOfKind(automation, MakeTypeCode("CueG"));
    ASSERT_TRUE(recall);
    String path;
    ASSERT_EQ(recall->ReadString("!SnKy", path), 0);
    EXPECT_STREQ(path.Cstr(), "default/cues/1");
    window->UserDisconnectFromServers();
  }
}

}  // namespace
}  // namespace msgkit
