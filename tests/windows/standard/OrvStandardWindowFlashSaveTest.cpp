// OrvStandardWindowFlashSaveTest.cpp — Save Project To Flash tells the user that the cue server took it, or what failed.
#include "windows/standard/OrvStandardWindow.h"

#include "msgkit/util/TypeCodes.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "qtsupport/WindowTypes.h"
#include "support/ScopedTemporaryFolder.h"
#include "windows/ServerListener.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QStatusBar>

#include <string>

namespace msgkit {
namespace {

// Plays both servers with ServerListeners and watches what the window sends and shows when a
// project is saved to flash. The window puts the save command between a begin marker and an end
// marker, and the server's echo of the end marker's id is what confirms the save. A test either
// hands that echo to the window and expects a status bar message, or cuts the connection and
// expects an error box. The fixture connects the window to both listeners before a test starts.
class FlashSaveWindow : public OrvStandardWindow {
 public:
  FlashSaveWindow() : OrvStandardWindow(Queue<String>(), kAllWindowTypesAllowed) {}
  [[nodiscard]] uint32_t GetWindowType() const override { return MakeTypeCode("ovw@"); }
};

// The "Save Project To Flash" box on screen, or null.
QMessageBox* FlashSaveBox() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(w);
    // A box that has been closed can still be among the widgets until it is deleted, so a hidden
    // one does not count.
    if (box != nullptr && box->windowTitle() == "Save Project To Flash" && box->isVisible()) return box;
  }
  return nullptr;
}

class OrvStandardWindowFlashSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    ASSERT_EQ(home_.Create("sonavo-flashsave", "HOME"), 0);
    ASSERT_TRUE(mixer_.Ok() && automation_.Ok());
    window_->SetConnectionMaster(&pool_);
    window_->SetPortBases(mixer_.Port(), automation_.Port());
    window_->SetHostDaemonPort(1);
    // Kept short so that the test can wait for the confirmation to disappear again.
    window_->SetFlashSaveStatusTime(300);
    window_->InitializeWindow();
    window_->show();
    window_->ConnectTo("127.0.0.1");
    ASSERT_TRUE(mixer_.Accept());
    ASSERT_TRUE(automation_.Accept());
    ASSERT_TRUE(msgkit_test::WaitForGui([&] { return window_->IsMixerConnected() && window_->IsAutomationConnected(); }));
  }
  // Boxes left by a failed test go first. The window is deleted here because QPointer does not own
  // it, and this has to happen while pool_ still exists.
  void TearDown() override {
    while (QMessageBox* box = FlashSaveBox()) delete box;
    if (window_) {
      window_->DisconnectFromServers();
      delete window_.data();
    }
  }
  // What the cue server receives up to and including the end marker: the command seen
  // between the markers and the end marker's id (-1 when none came).
  int32_t ReadUpToEndMarker(bool* sawCommand) {
    *sawCommand = false;
    // The command counts only after a begin marker: begin, "Cue]", end with id 7 sets sawCommand
    // to true and returns 7, while a command ahead of the begin marker leaves it false.
    bool begun = false;
    // The limit keeps unrelated messages from holding the loop forever.
    for (int i = 0; i < 50; i++) {
      MessageRef m = automation_.ReadMessage();
      if (!m) return -1;
      int32_t id = -1;
      if (m->what == MakeTypeCode("!Pc9") && m->ReadInt32("ovsw_pbb_op", id) == 0) begun = true;
      if (m->what == MakeTypeCode("Cue]")) *sawCommand = begun;
      if (m->what == MakeTypeCode("!Pc9") && m->ReadInt32("ovsw_pbe_op", id) == 0) return id;
    }
    return -1;
  }
  std::string CueServerText() const { return "The cue server at 127.0.0.1:" + std::to_string(automation_.Port()); }
  std::string StatusText() const { return window_->statusBar()->currentMessage().toStdString(); }

  msgkit_test::ScopedTemporaryFolder home_;
  ServerListener mixer_;
  ServerListener automation_;
  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
  // Members are made in the order they are declared, so TestApplication() has been called for
  // pool_ before this window is built; a QWidget needs an application object.
  QPointer<FlashSaveWindow> window_{new FlashSaveWindow};
};

TEST_F(OrvStandardWindowFlashSaveTest, TakenSaveIsConfirmedInTheStatusBarForAWhile) {
  window_->SaveProjectToFlash();
  bool sawCommand = false;
  const int32_t id = ReadUpToEndMarker(&sawCommand);
  ASSERT_GE(id, 0);
  EXPECT_TRUE(sawCommand) << "the command travels between the progress markers";
  EXPECT_EQ(StatusText().find("flash"), std::string::npos) << "nothing is claimed before the server answers";
  MessageRef echo = GetMessageFromPool(MakeTypeCode("!Pr5"));
  ASSERT_EQ(echo->AppendInt32("ovsw_pbe_op", id), 0);
  // The echo is handed straight to the window's handler and does not travel through the listener's
  // socket. It must carry the id just read, as that ties the answer to this save.
  window_->MessageReceivedFromAutomation(echo);
  const std::string said = CueServerText() + " sent the project to the frame's flash memory.";
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return StatusText().find(said) != std::string::npos; })) << StatusText();
  EXPECT_EQ(FlashSaveBox(), nullptr);
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return StatusText().find("flash") == std::string::npos; })) << StatusText();
}

TEST_F(OrvStandardWindowFlashSaveTest, FailuresSayWhatFailedAndWhere) {
  struct Row {
    const char* name;
    bool disconnectFirst;  // else the connection ends before the server answers
    const char* said;
  };
  const Row rows[] = {
      {"NotConnected", true, " is not connected."},
      {"ConnectionEndsBeforeTheAnswer", false, " went away before it took the command."},
  };
  const std::string server = CueServerText();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The first row uses the connection made in SetUp. Both rows end disconnected, so the second
    // has to connect again and both listeners have to accept again.
    if (!window_->IsAutomationConnected()) {
      window_->ConnectTo("127.0.0.1");
      ASSERT_TRUE(mixer_.Accept());
      ASSERT_TRUE(automation_.Accept());
      ASSERT_TRUE(msgkit_test::WaitForGui([&] { return window_->IsAutomationConnected(); }));
    }
    if (row.disconnectFirst) window_->DisconnectFromServers();
    window_->SaveProjectToFlash();
    // No echo has been sent at this point, so the save is still waiting for its answer when the
    // connection ends.
    if (!row.disconnectFirst) window_->DisconnectFromServers();
    QMessageBox* box = nullptr;
    ASSERT_TRUE(msgkit_test::WaitForGui([&] { return (box = FlashSaveBox()) != nullptr; }));
    const std::string text = box->text().toStdString();
    // rfind with position 0 can match at the very start and nowhere else, so this checks how the
    // text begins.
    EXPECT_EQ(text.rfind("Couldn't save the project to the frame's flash memory.", 0), 0u) << text;
    EXPECT_NE(text.find(server + row.said), std::string::npos) << text;
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    // A failed save must end its progress operation too, or the window would go on showing it as
    // running.
    EXPECT_EQ(window_->GetNumProgressOperations(), 0u);
    EXPECT_EQ(StatusText().find("sent the project"), std::string::npos);
    // Removed so that the next row cannot find this box and take it for its own.
    delete box;
  }
}

}  // namespace
}  // namespace msgkit
