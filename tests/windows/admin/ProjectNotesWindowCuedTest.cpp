// ProjectNotesWindowCuedTest.cpp — the project notes window on the real cue server beside another client (a Python peer on 127.0.0.2).
#include "windows/admin/ProjectNotesWindow.h"

#include "cued/CueServerProcessSupport.h"
#include "db/OrvAccessPolicyData.h"
#include "db/OrvAccessPolicyHeader.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "qtsupport/WindowTypes.h"
#include "support/PythonPeer.h"
#include "support/ScopedTemporaryFolder.h"
#include "windows/ServerListener.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QTextCursor>

#include <memory>
#include <string>

namespace msgkit {
namespace {

using msgkit_test::WaitForGui;

const std::string kNotesPeer = std::string(SONAVO_SOURCE_DIR) + "/tests/windows/admin/notes_peer.py";

// The window's clock: the run time, or a held value while a test keeps the text from
// ever becoming quiet.
bool gNotesCuedClockHeld = false;
uint64_t gNotesCuedHeldMicros = 0;
uint64_t NotesCuedClock() { return gNotesCuedClockHeld ? gNotesCuedHeldMicros : CurrentRunTimeMicros(); }

std::string Utf8Hex(const QString& text) {
  return text.toUtf8().toHex().toStdString();
}

class ProjectNotesWindowCuedTest : public cued_process_test::CueServerProcessFixture {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    CueServerProcessFixture::SetUp();
    ASSERT_EQ(home_.Create("sonavo-notes-cued", "HOME"), 0);
    StartAll();
    gNotesCuedClockHeld = false;
    window_ = std::make_unique<ProjectNotesWindow>(Queue<String>(), kAllWindowTypesAllowed);
    window_->SetClock(&NotesCuedClock);
    window_->SetConnectionMaster(&pool_);
    window_->SetPortBases(mixerListener_.Port(), cuePort_);
    window_->SetHostDaemonPort(1);
    window_->InitializeWindow();
    window_->show();
    window_->ConnectTo("127.0.0.1");
    ASSERT_TRUE(mixerListener_.Accept());
    ASSERT_TRUE(WaitForGui([&] { return window_->IsAutomationConnected() && window_->IsAccessPingAnswered(); }))
        << cued_->Output();
    ASSERT_TRUE(WaitForGui([&] { return window_->IsEditable() && !Editor()->isReadOnly(); }));
    peer_ = std::make_unique<msgkit_test::PythonPeer>(kNotesPeer, "edit", cuePort_);
    ASSERT_TRUE(peer_->WaitForLine("READY")) << peer_->Output();
  }
  void TearDown() override {
    if (peer_) {
      (void)peer_->SendLine("END");
      EXPECT_EQ(peer_->Finish(), 0) << peer_->Output();
    }
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(top);
      if (box != nullptr && box->isVisible() && !box->buttons().isEmpty()) box->buttons().front()->click();
    }
    gNotesCuedClockHeld = false;
    window_.reset();
    CueServerProcessFixture::TearDown();
  }
  ProjectNotesTextEdit* Editor() const { return window_->GetNotesEditor(); }
  void Type(const QString& text) {
    QTextCursor cursor = Editor()->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
  }
  // What the other client reads as the server's notes now: UTF-8 in hex, "-" for no node.
  std::string ReadServerNotes() {
    const std::string tag = std::to_string(++requests_);
    const std::string prefix = "NOTES" + tag + " ";
    if (!peer_->SendLine("GET " + tag) || !peer_->WaitForLine(prefix)) return "?";
    const std::string& out = peer_->Output();
    const size_t start = out.find(prefix) + prefix.size();
    return out.substr(start, out.find('\n', start) - start);
  }
  // True once the server's notes are `text`.
  bool ServerNotesAre(const QString& text) {
    const std::string wanted = text.isEmpty() ? std::string() : Utf8Hex(text);
    return WaitForGui([&] { return ReadServerNotes() == wanted; });
  }
  bool PeerSets(const QString& text) {
    const std::string tag = std::to_string(++requests_);
    return peer_->SendLine("SET " + tag + " " + Utf8Hex(text)) && peer_->WaitForLine("SET" + tag + "\n");
  }

  msgkit_test::ScopedTemporaryFolder home_;
  ServerListener mixerListener_;  // a stand-in mixer: the notes use the cue server only
  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
  std::unique_ptr<ProjectNotesWindow> window_;
  std::unique_ptr<msgkit_test::PythonPeer> peer_;
  int requests_ = 0;
};

TEST_F(ProjectNotesWindowCuedTest, TypedTextGoesUpOnceQuietAndOtherClientsTextReplacesItWithoutEcho) {
  const QString typed = QString::fromUtf8("Grüße\nzweite Zeile");
  Type(typed);
  EXPECT_TRUE(window_->HasUnsentChanges());
  ASSERT_TRUE(WaitForGui([&] { return !window_->HasUnsentChanges(); }));
  ASSERT_TRUE(ServerNotesAre(typed)) << peer_->Output();
  EXPECT_TRUE(WaitForGui([&] { return window_->GetUndoTitle() == "Modify Project Notes"; }))
      << window_->GetUndoTitle().toStdString();

  ASSERT_TRUE(PeerSets("from elsewhere")) << peer_->Output();
  ASSERT_TRUE(WaitForGui([&] { return Editor()->toPlainText() == "from elsewhere"; }));
  EXPECT_FALSE(window_->HasUnsentChanges());
  EXPECT_EQ(window_->GetLastChangeTime(), -1);  // nothing goes back

  // Deleting everything by hand uploads an empty text under the clearing title.
  Editor()->selectAll();
  ASSERT_EQ(Editor()->Delete(false), 0);
  ASSERT_TRUE(WaitForGui([&] { return !window_->HasUnsentChanges(); }));
  ASSERT_TRUE(ServerNotesAre(QString())) << peer_->Output();
  EXPECT_TRUE(WaitForGui([&] { return window_->GetUndoTitle() == "Clear Project Notes"; }));
}

TEST_F(ProjectNotesWindowCuedTest, ProjectSaveAndClearUploadAtOnce) {
  gNotesCuedHeldMicros = CurrentRunTimeMicros();
  gNotesCuedClockHeld = true;  // the quiet second never comes by itself
  Type("pending");
  window_->CommitPendingEdits();
  EXPECT_FALSE(window_->HasUnsentChanges());
  ASSERT_TRUE(ServerNotesAre("pending")) << peer_->Output();

  window_->ClearNotes();
  EXPECT_FALSE(window_->HasUnsentChanges());
  EXPECT_TRUE(Editor()->toPlainText().isEmpty());
  ASSERT_TRUE(ServerNotesAre(QString())) << peer_->Output();
  EXPECT_TRUE(WaitForGui([&] { return window_->GetUndoTitle() == "Clear Project Notes"; }));
}

TEST_F(ProjectNotesWindowCuedTest, ServerChangeWhileLocalTextIsUnsentKeepsItSaysWhereAndUploadsIt) {
  gNotesCuedHeldMicros = CurrentRunTimeMicros();
  gNotesCuedClockHeld = true;
  Type("mine");
  ASSERT_TRUE(PeerSets("theirs")) << peer_->Output();
  QMessageBox* box = nullptr;
  ASSERT_TRUE(WaitForGui([&] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* b = qobject_cast<QMessageBox*>(top);
      if (b != nullptr && b->isVisible() && b->windowTitle() == "Project notes changed elsewhere") box = b;
    }
    return box != nullptr;
  }));
  EXPECT_FALSE(box->isModal());
  EXPECT_TRUE(box->text().contains("127.0.0.1")) << box->text().toStdString();
  EXPECT_EQ(Editor()->toPlainText(), "mine");
  EXPECT_TRUE(window_->HasUnsentChanges());
  gNotesCuedClockHeld = false;  // now the text is quiet: it goes up
  ASSERT_TRUE(WaitForGui([&] { return !window_->HasUnsentChanges(); }));
  ASSERT_TRUE(ServerNotesAre("mine")) << peer_->Output();
  EXPECT_EQ(Editor()->toPlainText(), "mine");
}

TEST_F(ProjectNotesWindowCuedTest, WithoutTheNotesPrivilegeTheEditorIsReadOnlyButFollowsTheServer) {
  OrvAccessPolicyHeader header;
  header.SetName("No notes");
  header.SetAppliedByDefault(true);
  OrvAccessPolicyData data;
  data.SetDeny(kEditProjectNotesPrivilege, true);
  MessageRef headerMessage = GetMessageFromPool();
  MessageRef dataMessage = GetMessageFromPool();
  ASSERT_EQ(header.SaveToMessage(*headerMessage), 0);
  ASSERT_EQ(data.SaveToMessage(*dataMessage), 0);
  window_->BeginMessageReceivedFromAutomationBatch();
  window_->NodeUpdated(String("default/policies/1"), headerMessage, 1);
  window_->NodeUpdated(String("default/policies/1/apdata"), dataMessage, 1);
  window_->EndMessageReceivedFromAutomationBatch();
  window_->RescanAccessPoliciesFile();
  ASSERT_FALSE(window_->IsActionPermitted(kEditProjectNotesPrivilege, nullptr));
  window_->UpdateWindowStatus();
  EXPECT_TRUE(Editor()->isReadOnly());
  EXPECT_FALSE(window_->GetClearNotesAction()->isEnabled());
  ASSERT_TRUE(PeerSets("shown anyway")) << peer_->Output();
  EXPECT_TRUE(WaitForGui([&] { return Editor()->toPlainText() == "shown anyway"; }));
}

}  // namespace
}  // namespace msgkit
