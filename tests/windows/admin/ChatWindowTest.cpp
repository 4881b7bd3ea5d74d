// ChatWindowTest.cpp — the chat window without a server: presence paths it takes and ignores, what a disconnection forgets, the page button, state and settings.
#include "windows/admin/ChatWindow.h"

#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvListWidget.h"
#include "qtsupport/WindowTypes.h"
#include "support/ScopedTemporaryFolder.h"
#include "util/SettingsStore.h"
#include "widgets/OrvLineEdit.h"

#include <gtest/gtest.h>

#include <QToolButton>

#include <memory>
#include <string>

namespace msgkit {
namespace {

// Builds a message with one string field, the form in which presence data arrives in these tests.
// EXPECT is used because a fatal ASSERT needs a function that returns void, and this one returns
// the message.
MessageRef Text(const char* field, const char* value) {
  MessageRef m = GetMessageFromPool(0);
  EXPECT_EQ(m->AppendString(field, value), 0);
  return m;
}

/// A chat window that the server's parameter reply placed at 10.0.0.5.
class ChatWindowTest : public ::testing::Test {
 protected:
  // The application must exist before any widget is built. The home folder comes before the window
  // because the window fills its name and status fields from stored settings when it starts.
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    ASSERT_EQ(home_.Create("sonavo-chatwindow", "HOME"), 0);
    window_ = MakeWindow();
  }
  static std::unique_ptr<ChatWindow> MakeWindow() {
    auto window = std::make_unique<ChatWindow>(Queue<String>(), kAllWindowTypesAllowed);
    MessageRef parameters = GetMessageFromPool(MakeTypeCode("!Pr1"));
    EXPECT_EQ(parameters->AppendString("!Root", "/10.0.0.5/7"), 0);
    window->MessageReceivedFromAutomation(parameters);
    return window;
  }
  // The node path is the field name and the node's data is the nested message. A failing ASSERT
  // leaves this helper but not the calling test, which carries on.
  void Update(const char* path, const MessageRef& data) {
    MessageRef m = GetMessageFromPool(MakeTypeCode("!Pr2"));
    ASSERT_EQ(m->AppendMessage(path, data), 0);
    window_->MessageReceivedFromAutomation(m);
  }
  // A removal uses the same message type as an update, but the path travels as a string value
  // under "!SnRd" instead of being a field name.
  void Remove(const char* path) {
    MessageRef m = GetMessageFromPool(MakeTypeCode("!Pr2"));
    ASSERT_EQ(m->AppendString("!SnRd", path), 0);
    window_->MessageReceivedFromAutomation(m);
  }
  int Users() const { return window_->GetUsersList()->topLevelItemCount(); }

  // Declared before window_, so the window is destroyed first and the folder outlives it.
  msgkit_test::ScopedTemporaryFolder home_;
  std::unique_ptr<ChatWindow> window_;
};

TEST_F(ChatWindowTest, PresencePathsOfOtherShapesOrWithoutAnAddressAreIgnored) {
  const struct {
    const char* name;
    const char* path;
    MessageRef data;
  } ignored[] = {
      {"AddressZero", "/0.0.0.0/3/sv4chat/name", Text("name", "Zero")},
      {"NoAddress", "/host/3/sv4chat/name", Text("name", "Word")},
      {"FiveClauses", "/10.0.0.6/3/sv4chat/name/x", Text("name", "Deep")},
      {"TwoClauses", "/10.0.0.6/guiclient", GetMessageFromPool(0)},
      {"GuiClientOfAddressZero", "/0.0.0.0/4/guiclient", GetMessageFromPool(0)},
      {"NameWithoutItsString", "/10.0.0.6/3/sv4chat/name", Text("other", "x")},
      {"OtherPresenceNode", "/10.0.0.6/3/sv4chat/colour", Text("colour", "red")},
  };
  // The rows all feed the same window and nothing is reset between them, so a path that slipped
  // through would also fail the rows after it. The trace name of the first failure is the one to
  // look at.
  for (const auto& row : ignored) {
    SCOPED_TRACE(row.name);
    Update(row.path, row.data);
    EXPECT_EQ(Users(), 0);
    EXPECT_EQ(window_->GetNumGuiClients(), 0u);
  }
  Update("/10.0.0.6/3/sv4chat/status", Text("status", "Busy"));  // a status alone makes the row
  ASSERT_EQ(Users(), 1);
  EXPECT_TRUE(window_->GetUsersList()->topLevelItem(0)->text(ChatWindow::kUserName).isEmpty());
  // The name has the same address and session as the status above, so it fills the existing row. A
  // count of 2 would mean that rows are keyed by more than address and session.
  Update("/10.0.0.6/3/sv4chat/name", Text("name", "Six"));
  EXPECT_EQ(Users(), 1);
  EXPECT_EQ(window_->GetUsersList()->topLevelItem(0)->text(ChatWindow::kUserName), QString("Six"));
}

// Offline the policies are not checked yet, so the button stays off; the cue server test
// shows it on.
TEST_F(ChatWindowTest, PageTargetsAreOtherMachinesWithTheirHintsAndADisconnectionForgetsEveryone) {
  Update("/10.0.0.5/8/guiclient", GetMessageFromPool(0));  // another window of this machine
  // Session 8 differs from the window's own session 7, but the address is the same, so this
  // machine is no page target.
  EXPECT_TRUE(window_->GetPageTargets().empty());
  Update("/10.0.0.6/3/guiclient", GetMessageFromPool(0));
  Update("/10.0.0.6/3/sv4chat/name", Text("name", "Six"));
  // The hint comes from session 2 while the GUI client is session 3. It still names the client
  // because hints are matched by machine address.
  Update("/10.0.0.6/2/unamehint", Text("uname", "Desk & Co"));
  ASSERT_EQ(window_->GetPageTargets().size(), 1u);
  EXPECT_EQ(window_->GetPageTargets()[0].second, 3);
  EXPECT_EQ(window_->PageMenuItemText(0x0A000006), QString("Desk & Co @ 10.0.0.6"));
  // Without a hint the text falls back to "Anonymous", although the chat name "Six" is still in
  // the users list.
  Remove("/10.0.0.6/2/unamehint");
  EXPECT_EQ(window_->PageMenuItemText(0x0A000006), QString("Anonymous @ 10.0.0.6"));
  Remove("/10.0.0.6/3/guiclient");
  EXPECT_TRUE(window_->GetPageTargets().empty());

  // Fills the clients and hints again, and the row for "Six" is still there. All three collections
  // hold something before the disconnection, so the zero counts below prove that they were
  // cleared.
  Update("/10.0.0.6/3/guiclient", GetMessageFromPool(0));
  Update("/10.0.0.7/2/unamehint", Text("uname", "Seven"));
  window_->DisconnectFromServers();
  EXPECT_EQ(Users(), 0);
  EXPECT_EQ(window_->GetNumGuiClients(), 0u);
  EXPECT_EQ(window_->GetNumNameHints(), 0u);
  EXPECT_FALSE(window_->GetPageButton()->isEnabled());
}

TEST_F(ChatWindowTest, NameAndStatusStartFromTheSettingsAndANonAsciiNameSurvives) {
  EXPECT_EQ(window_->GetNameField()->text(), QString("Anonymous"));
  EXPECT_EQ(window_->GetStatusField()->text(), QString("On Line"));
  window_->GetNameField()->setText(QString::fromUtf8("Zoë Ørsted"));
  // Setting the text from code is no edit by a user, so the handler that stores the setting is
  // called directly.
  window_->UserChangedName();
  window_->GetStatusField()->setText(QString::fromUtf8("Auf Achse"));
  window_->UserChangedStatus();
  Message stored;
  ASSERT_EQ(LoadMessageFromRegistry("defaultchatname", stored), 0);
  String name;
  ASSERT_EQ(stored.ReadString("name", name), 0);
  // Compares raw UTF-8 bytes: the 10 characters take 12 bytes, as ë and Ø need two each. A Latin-1
  // conversion on the way to the settings would fail here.
  EXPECT_EQ(std::string(name.Cstr()), "Zoë Ørsted");
  const std::unique_ptr<ChatWindow> next = MakeWindow();
  EXPECT_EQ(next->GetNameField()->text(), QString::fromUtf8("Zoë Ørsted"));
  EXPECT_EQ(next->GetStatusField()->text(), QString::fromUtf8("Auf Achse"));
}

TEST_F(ChatWindowTest, StateKeepsSplitterTableAndFieldsUnderTheirKeys) {
  // The change handlers are not called here, so the settings keep no trace of these texts. The
  // second window can get them from the state message alone.
  window_->GetNameField()->setText(QString::fromUtf8("Zoë"));
  window_->GetStatusField()->setText("Away");
  Message state;
  ASSERT_EQ(window_->SaveState(state), 0);
  EXPECT_TRUE(state.HasField("splitter2", kInt32TypeCode));
  EXPECT_TRUE(state.HasField("cw_table", kMessageTypeCode));
  String text;
  ASSERT_EQ(state.ReadString("cw_username", text), 0);
  EXPECT_EQ(std::string(text.Cstr()), "Zoë");
  ASSERT_EQ(state.ReadString("cw_userstatus", text), 0);
  EXPECT_EQ(std::string(text.Cstr()), "Away");

  const std::unique_ptr<ChatWindow> next = MakeWindow();
  uint32_t mode = 0;
  ASSERT_EQ(next->RestoreState(state, mode), 0);
  EXPECT_EQ(next->GetNameField()->text(), QString::fromUtf8("Zoë"));
  EXPECT_EQ(next->GetStatusField()->text(), QString("Away"));
}

TEST_F(ChatWindowTest, AReplacingWindowTakesOverTheChatLineNotYetSent) {
  // The empty line runs second, on the same window that held the first text, so it also covers a
  // field that was filled and then cleared.
  for (const char* line : {"Standby for the top of act two", ""}) {
    SCOPED_TRACE(line);
    window_->GetChatTextField()->setText(line);
    Message state;
    ASSERT_EQ(window_->SaveReplacementState(state), 0);
    std::unique_ptr<ChatWindow> replacement = MakeWindow();
    uint32_t mode = 0;
    ASSERT_EQ(replacement->RestoreState(state, mode), 0);
    // Polls the GUI instead of reading the field at once, so the text may arrive after
    // RestoreState has returned.
    ASSERT_TRUE(msgkit_test::WaitForGui([&] { return replacement->GetChatTextField()->text() == line; }));
    // What the window uploads for others to start from holds no unsent text.
    Message uploaded;
    // In the first pass the chat field still holds the standby line at this point, so the missing
    // field comes from the kind of save and not from an empty line.
    ASSERT_EQ(window_->SaveState(uploaded), 0);
    EXPECT_FALSE(uploaded.HasField("ovsw_unsent"));
  }
}

}  // namespace
}  // namespace msgkit
