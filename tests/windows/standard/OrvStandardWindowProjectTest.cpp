// OrvStandardWindowProjectTest.cpp — project commands of the standard window against stand-in servers.
#include "windows/standard/OrvStandardWindow.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/OrvFileDialog.h"
#include "qtsupport/OrvMessageBox.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "qtsupport/WindowTypes.h"
#include "support/ScopedTemporaryFolder.h"
#include "util/SettingsStore.h"
#include "windows/standard/OpenProjectFileDialog.h"
#include "windows/standard/ProgressBarDialog.h"
#include "windows/ServerListener.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <QRegularExpression>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>
#include <memory>
#include <string>

namespace msgkit {
namespace {

// A message with this code carries other messages in its "!SnKy" field, one per index. A command
// for the cue server can arrive either bare or inside such a batch, so the readers below look in
// both places.
constexpr uint32_t kBatchCode = MakeTypeCode("!Pc=");

// A window whose automatic backup goes to a chosen path.
class ProjectWindow : public OrvStandardWindow {
 public:
  ProjectWindow() : OrvStandardWindow(Queue<String>(), kAllWindowTypesAllowed) {}
  [[nodiscard]] uint32_t GetWindowType() const override { return MakeTypeCode("ovw@"); }
  // Hands over, as text, the command to run once the backup is done. The call returns 0 when the
  // save request has gone out; the command itself waits for the server's reply, so tests must
  // deliver a SaveReply before they expect the window to go.
  int32_t StartBackupThenClose() { return StartAutoBackupThen("CloseAndDelete()"); }
  // Empty means the standard backup location. A test that sets it controls where the backup lands,
  // and can make the write fail by naming a folder that doesn't exist.
  String backupPath;

 protected:
  // Called on the window's own backup path, so the override swaps the target and keeps the rest of
  // the save handshake real. With an empty backupPath the base class picks the name, which
  // BackupGoesToQuilBackupsWithATimeStampedName depends on.
  int32_t BackupProject() override {
    return backupPath.Length() > 0 ? RequestProjectSave(backupPath, false, false) : OrvStandardWindow::BackupProject();
  }
};

TEST(ProjectFileNameTest, BackupNamesAndDefaultTitles) {
  EXPECT_EQ(OrvStandardWindow::MakeBackupFileName(QDateTime(QDate(2008, 1, 2), QTime(11, 2, 3))),
            "Backup_2008_01_02_11_02_03.quilProject");
  // The title is what remains after cutting the folder at either kind of slash and then one
  // extension. "/a.b/Show.v2.quilProject" becomes "Show.v2.quilProject" and then "Show.v2": the
  // dot in the folder and the first dot of the name must both survive. A bare "Main Show" has
  // nothing to cut and stays as it is.
  struct Row {
    const char* path;
    const char* title;
  } const kRows[] = {
      {"/shows/Main Show.quilProject", "Main Show"},
      {"C:\\shows\\Main Show.quilProject", "Main Show"},
      {"Main Show", "Main Show"},
      {"/a.b/Show.v2.quilProject", "Show.v2"},
  };
  for (const Row& row : kRows) {
    EXPECT_EQ(OrvStandardWindow::MakeDefaultTitleFromPath(row.path), row.title) << row.path;
  }
}

// Joins a real window over TCP to two local listeners that stand in for the mixer and the cue
// server. What the window sends is read from automation_; what the server would answer is handed
// straight to the window through MessageReceivedFromAutomation or NodeUpdated. A test therefore
// decides exactly when a reply arrives, and no answer comes unless the test gives one.
class OrvStandardWindowProjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(appReady_);
    // HOME is redirected before InitializeWindow and before a test touches settings, because
    // settings, backups and the default project are looked for under Sonavo_Settings in this
    // folder. Moved later, the tests would work on the real home folder.
    ASSERT_EQ(home_.Create("sonavo-winprj", "HOME"), 0);
    ASSERT_TRUE(mixer_.Ok() && automation_.Ok());
    window_->SetConnectionMaster(&pool_);
    window_->SetPortBases(mixer_.Port(), automation_.Port());
    // No listener of the fixture serves this port. Tests that need the state of windows in other
    // programs pass it in through WatchedHostNodeUpdated instead.
    window_->SetHostDaemonPort(1);
    window_->InitializeWindow();
    window_->show();
    window_->ConnectTo("127.0.0.1");
    // ConnectTo only starts the connections. Both listeners have to accept before the wait below
    // can see the window report itself connected to the mixer and to the cue server.
    ASSERT_TRUE(mixer_.Accept());
    ASSERT_TRUE(automation_.Accept());
    ASSERT_TRUE(msgkit_test::WaitForGui(
        [&] { return window_->IsMixerConnected() && window_->IsAutomationConnected(); }, 20000));
    MessageRef params = GetMessageFromPool(MakeTypeCode("!Pr1"));
    ASSERT_EQ(params->AppendString("!Root", "/10.0.0.7/3"), 0);
    window_->MessageReceivedFromAutomation(params);
  }
  void TearDown() override {
    // The pointer is null when the window has deleted itself, as it does after a confirmed close.
    // Otherwise it must be deleted here: QPointer doesn't own its object, and pool_, whose threads
    // the window uses, is destroyed right after TearDown.
    if (window_) {
      window_->DisconnectFromServers();
      delete window_.data();
    }
  }
  // The next message the window sends the cue server that is, or is inside a batch as, `what`.
  MessageRef NextSent(uint32_t what, MessageRef* batch = nullptr) {
    // Reading consumes. Messages that don't match are dropped, so tests must ask for messages in
    // the order they were sent. An empty reference comes back when the listener has nothing more
    // to give or after 200 messages without a match.
    for (int i = 0; i < 200; i++) {
      MessageRef m = automation_.ReadMessage();
      if (!m) return m;
      if (m->what == what) return m;
      MessageRef inner;
      // The test for kBatchCode sits in the loop condition, so a plain message skips the loop. The
      // first match ends the search and the rest of the batch goes with it; a caller that needs a
      // neighbouring request passes `batch` and searches that with FindInBatch. `batch` is left
      // untouched when the command came bare.
      for (uint32_t k = 0; m->what == kBatchCode && m->ReadMessage("!SnKy", k, inner) == 0; k++) {
        if (inner->what != what) continue;
        if (batch != nullptr) *batch = m;
        return inner;
      }
    }
    return MessageRef();
  }
  // Returns the match with the lowest index, or an empty reference. Where a batch holds two
  // requests with the same code, the second can't be reached this way.
  static MessageRef FindInBatch(const Message& batch, uint32_t what) {
    MessageRef inner;
    for (uint32_t k = 0; batch.ReadMessage("!SnKy", k, inner) == 0; k++) {
      if (inner->what == what) return inner;
    }
    return MessageRef();
  }
  // The next batch that carries an undo title.
  MessageRef NextTitledBatch() {
    // Untitled batches are skipped and lost. The title marks the batches that the server can offer
    // as one undo step, such as opening a project or setting its title.
    for (MessageRef m = NextSent(kBatchCode); m; m = NextSent(kBatchCode)) {
      if (m->HasField("undotitle")) return m;
    }
    return MessageRef();
  }
  // Plays the server's news about a watched node, with a path relative to the session root. An
  // empty reference as `data` means that the node is gone.
  void Node(const char* path, const MessageRef& data) { window_->NodeUpdated(String(path), data, 1); }
  // The server's answer to a save: it repeats the path of the request, which is how the window
  // tells its own save from another client's, and brings the object tree in "kids". "allowfilter"
  // is added only on request, to check that this field of the exchange doesn't end up in the file.
  static MessageRef SaveReply(const std::string& path, bool allowFilter) {
    MessageRef reply = GetMessageFromPool(MakeTypeCode("Creq"));
    EXPECT_EQ(reply->AppendString("saveto", path.c_str()), 0);
    if (allowFilter) EXPECT_EQ(reply->AppendBool("allowfilter", true), 0);
    EXPECT_EQ(reply->AppendMessage("kids", TitleOnlyTree("Saved")), 0);
    return reply;
  }
  // The object tree of a project that holds only its title.
  static MessageRef TitleOnlyTree(const char* text) {
    // Built from the inside out, since a message is added to its parent complete. The result is
    // kids{"title": node{"data": {"title": text}}}: the outer "title" is the node's name, the
    // inner one a field of its data.
    MessageRef title = GetMessageFromPool();
    MessageRef node = GetMessageFromPool();
    MessageRef kids = GetMessageFromPool();
    EXPECT_EQ(title->AppendString("title", text), 0);
    EXPECT_EQ(node->AppendMessage("data", title), 0);
    EXPECT_EQ(kids->AppendMessage("title", node), 0);
    return kids;
  }

  // Must stay the first member. Members are initialised in the order of declaration, and the pool
  // and the window below need the application object to exist.
  bool appReady_ = msgkit_test::PinnedTestApplication() != nullptr;
  msgkit_test::ScopedTemporaryFolder home_;
  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
  ServerListener mixer_;
  ServerListener automation_;
  // Declared after the pool and the listeners. A QPointer, because the window may delete itself
  // during a test; it then turns null, which TearDown and the closing test check.
  QPointer<ProjectWindow> window_{new ProjectWindow};
};

TEST_F(OrvStandardWindowProjectTest, SaveAsWritesTheProjectFileOnlyForItsOwnRequest) {
  const std::string path = home_.Path() + "/Main Show.quilProject";
  // The name comes without an extension, as a user may type it; the request must carry it with
  // ".quilProject" added.
  window_->SaveProjectAs(QStringList(QString::fromStdString(home_.Path() + "/Main Show")));
  MessageRef batch;
  // The batch is kept because the default title travels in the same one, next to the save request.
  MessageRef request = NextSent(MakeTypeCode("CueK"), &batch);
  ASSERT_TRUE(request);
  String saveTo;
  bool allowFilter = false;
  EXPECT_EQ(request->ReadString("saveto", saveTo), 0);
  EXPECT_EQ(std::string(saveTo.Cstr()), path);
  EXPECT_EQ(request->ReadBool("allowfilter", allowFilter), 0);
  EXPECT_TRUE(allowFilter);
  // The title is derived from the chosen path: ".../Main Show.quilProject" gives "Main Show". It
  // goes to "default/deftitle", a different node from the "default/title" that
  // SetProjectTitleComplete writes.
  MessageRef setTitle = FindInBatch(*batch, MakeTypeCode("CueB"));
  ASSERT_TRUE(setTitle);
  MessageRef title;
  ASSERT_EQ(setTitle->ReadMessage("default/deftitle", title), 0);
  String titleText;
  EXPECT_EQ(title->ReadString("title", titleText), 0);
  EXPECT_STREQ(titleText.Cstr(), "Main Show");
  EXPECT_EQ(std::string(window_->GetAwaitingSavePath().Cstr()), path);

  // Another client's save is relayed by the server too; it never names a file to write here.
  const std::string foreign = home_.Path() + "/foreign.quilProject";
  window_->MessageReceivedFromAutomation(SaveReply(foreign, false));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(foreign)));

  // This reply names the awaited path, so it is written. The file then has two parts: the window's
  // layout, and the server's answer under "project".
  window_->MessageReceivedFromAutomation(SaveReply(path, true));
  Message file;
  ASSERT_EQ(LoadMessageFromFile(path.c_str(), file), 0);
  EXPECT_EQ(file.what, MakeTypeCode("qprj"));
  MessageRef layout, project;
  ASSERT_EQ(file.ReadMessage("layout", layout), 0);
  EXPECT_EQ(layout->what, MakeTypeCode("qgui"));
  ASSERT_EQ(file.ReadMessage("project", project), 0);
  // The answer arrived as 'Creq' but is stored as 'CueJ', the code of the request that loads a
  // project. Opening the file can thus send the stored message back to the server.
  EXPECT_EQ(project->what, MakeTypeCode("CueJ"));
  EXPECT_FALSE(project->HasField("allowfilter"));
  // The awaited path is emptied as soon as it has been used. That is what makes the repeated reply
  // below find no match, even though its path is the same.
  EXPECT_EQ(window_->GetAwaitingSavePath().Length(), 0u);

  // Used once: a repeated reply for the same path is not written again.
  ASSERT_TRUE(QFile::remove(QString::fromStdString(path)));
  window_->MessageReceivedFromAutomation(SaveReply(path, false));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
}

TEST_F(OrvStandardWindowProjectTest, SaveWhoseDataNeverComesEndsWithAnError) {
  // With no grace period, a save counts as lost soon after its end marker comes back, so the test
  // needn't sit through a delay.
  window_->SetSaveAnswerGrace(0);
  const std::string answered = home_.Path() + "/Answered.quilProject";
  const std::string lost = home_.Path() + "/Lost.quilProject";
  ASSERT_EQ(window_->RequestProjectSave(String(answered.c_str()), false, false), 0);
  ASSERT_EQ(window_->RequestProjectSave(String(lost.c_str()), false, false), 0);
  std::vector<int32_t> ends;
  // Each save is followed by a ping that carries its operation id in "ovsw_pbe_op". The ids are
  // collected in sending order, the answered save first, and echoed below as the server would do
  // it.
  for (int i = 0; i < 400 && ends.size() < 2; i++) {
    MessageRef m = automation_.ReadMessage();
    ASSERT_TRUE(m);
    int32_t id = -1;
    if (m->what == MakeTypeCode("!Pc9") && m->ReadInt32("ovsw_pbe_op", id) == 0) ends.push_back(id);
  }
  ASSERT_EQ(ends.size(), 2u);
  // The server answers the first save with its data; the second only with the end marker.
  window_->MessageReceivedFromAutomation(SaveReply(answered, false));
  // The echo shows that the server has worked through everything sent before the ping. For the
  // answered save the data is already here; for the lost one the echo comes without it, and that
  // is the sign of failure.
  for (int32_t id : ends) {
    MessageRef echo = GetMessageFromPool(MakeTypeCode("!Pr5"));
    ASSERT_EQ(echo->AppendInt32("ovsw_pbe_op", id), 0);
    window_->MessageReceivedFromAutomation(echo);
  }
  QMessageBox* box = nullptr;
  // The error box doesn't block, so it is looked for among the top-level widgets while the GUI
  // keeps running.
  ASSERT_TRUE(msgkit_test::WaitForGui([&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* b = qobject_cast<QMessageBox*>(w);
      if (b != nullptr && b->windowTitle() == "Project write error") box = b;
    }
    return box != nullptr;
  }));
  EXPECT_TRUE(box->text().contains(QString::fromStdString(lost))) << box->text().toStdString();
  EXPECT_TRUE(box->text().contains("The cue server at 127.0.0.1:")) << box->text().toStdString();
  EXPECT_FALSE(box->text().contains("Answered")) << box->text().toStdString();
  EXPECT_EQ(window_->GetAwaitingSavePath().Length(), 0u);
  EXPECT_TRUE(QFile::exists(QString::fromStdString(answered)));
  // The test owns the box it found. Left open, it could be taken for the box of a later search by
  // title.
  delete box;
  // Data that comes after all is not written: the window no longer asks for it.
  window_->MessageReceivedFromAutomation(SaveReply(lost, false));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(lost)));
}

TEST_F(OrvStandardWindowProjectTest, SavedFileOpensAgainAsOneTitledBatch) {
  const std::string path = home_.Path() + "/Show.quilProject";
  MessageRef save = GetMessageFromPool();
  ASSERT_EQ(save->AppendString("saveto", path.c_str()), 0);
  // The saved path reaches the window as a watched node. Once it is known, SaveProject can send
  // its request without showing a file dialog, so the test has to wait for it first.
  Node("default/ppath/10.0.0.7", save);
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return window_->GetProjectSavePath() == path.c_str(); }, 5000));
  window_->SaveProject();
  ASSERT_TRUE(NextSent(MakeTypeCode("CueK")));
  window_->MessageReceivedFromAutomation(SaveReply(path, false));

  // The open sends the file's project as one batch under a single title, so that the user can undo
  // it in one step.
  ASSERT_EQ(window_->OpenProjectFile(String(path.c_str()), 8), 0);
  MessageRef batch;
  MessageRef load = NextSent(MakeTypeCode("CueJ"), &batch);
  ASSERT_TRUE(load);
  EXPECT_TRUE(load->HasField("kids"));
  String title;
  EXPECT_EQ(batch->ReadString("undotitle", title), 0);
  EXPECT_STREQ(title.Cstr(), "Open Project");

  const std::string bad = home_.Path() + "/not-a-project.quilProject";
  // A readable message file, but its outer code is that of a layout, not of a project. The open
  // must refuse it with -1.
  ASSERT_EQ(SaveMessageToFile(bad.c_str(), Message(MakeTypeCode("qgui")), 0), 0);
  EXPECT_EQ(window_->OpenProjectFile(String(bad.c_str()), 8), -1);
}

// A project file whose project carries no object tree that restores would leave the
// cue server with an empty show: it is not read, and nothing goes to the server.
TEST_F(OrvStandardWindowProjectTest, AProjectWithoutAnObjectTreeIsNotOpened) {
  // Three ways for the object tree to be useless: the field is absent, it holds a string instead
  // of a message, or it is a message without nodes. The last one needs a look at the contents,
  // because the field exists and has the right type.
  struct Row {
    const char* name;
    std::function<void(Message&)> fill;  // the project's fields besides its format
  } const kRows[] = {
      {"NoKids", [](Message&) {}},
      {"KidsOfAnotherType", [](Message& p) { EXPECT_EQ(p.AppendString("kids", "cues"), 0); }},
      {"EmptyKids", [](Message& p) { EXPECT_EQ(p.AppendMessage("kids", GetMessageFromPool()), 0); }},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const std::string path = home_.Path() + "/" + row.name + ".quilProject";
    Message file(MakeTypeCode("qprj"));
    MessageRef project = GetMessageFromPool(MakeTypeCode("CueJ"));
    // Gives the project one ordinary field, so that the file is refused for its missing tree and
    // not for being blank.
    ASSERT_EQ(project->AppendInt32("proj_format", 9), 0);
    row.fill(*project);
    ASSERT_EQ(file.AppendMessage("project", project), 0);
    ASSERT_EQ(SaveMessageToFile(path.c_str(), file, 0), 0);
    EXPECT_EQ(window_->OpenProjectFile(String(path.c_str()), 8), -1);
    QMessageBox* box = nullptr;
    ASSERT_TRUE(msgkit_test::WaitForGui([&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* b = qobject_cast<QMessageBox*>(w);
        if (b != nullptr && b->windowTitle() == "Project read error") box = b;
      }
      return box != nullptr;
    }));
    EXPECT_EQ(box->text().toStdString(), "Couldn't read project file " + path);
    // Removed before the next row, whose search goes by the same title and could otherwise find
    // this box, with the wrong path in its text.
    delete box;
  }
  // The first load the server receives is the good file's.
  const std::string good = home_.Path() + "/Good.quilProject";
  Message file(MakeTypeCode("qprj"));
  MessageRef project = GetMessageFromPool(MakeTypeCode("CueJ"));
  ASSERT_EQ(project->AppendMessage("kids", TitleOnlyTree("Good")), 0);
  ASSERT_EQ(file.AppendMessage("project", project), 0);
  ASSERT_EQ(SaveMessageToFile(good.c_str(), file, 0), 0);
  ASSERT_EQ(window_->OpenProjectFile(String(good.c_str()), 8), 0);
  // NextSent returns the first load that was sent. Had one of the refused files gone out, it would
  // turn up here, and the check for a "title" node would fail, even for the row whose "kids" is
  // present but empty.
  MessageRef load = NextSent(MakeTypeCode("CueJ"));
  ASSERT_TRUE(load);
  MessageRef kids;
  ASSERT_EQ(load->ReadMessage("kids", kids), 0);
  EXPECT_TRUE(kids->HasField("title"));
}

// The pings and the command in the order the cue server receives them, up to the end marker:
// "begin <id>", the command's type code, "end <id>".
std::vector<std::string> TransferOrder(ServerListener& server, uint32_t what) {
  // Reads the queue up to and including the end marker, and leaves later messages for the next
  // call. If the listener runs dry first, the list simply lacks its "end" entry and the caller's
  // comparison shows what did arrive.
  std::vector<std::string> order;
  for (int i = 0; i < 200; i++) {
    MessageRef m = server.ReadMessage();
    if (!m) break;
    int32_t id = -1;
    // Begin and end travel in the same kind of ping and differ in the field name: "ovsw_pbb_op"
    // opens an operation, "ovsw_pbe_op" closes it.
    if (m->what == MakeTypeCode("!Pc9") && m->ReadInt32("ovsw_pbb_op", id) == 0) order.push_back("begin " + std::to_string(id));
    if (m->what == what) order.push_back("command");
    MessageRef inner;
    // The command may be inside a batch. It is recorded once per occurrence, so a request sent
    // twice would show as two "command" entries.
    for (uint32_t k = 0; m->what == kBatchCode && m->ReadMessage("!SnKy", k, inner) == 0; k++) {
      if (inner->what == what) order.push_back("command");
    }
    if (m->what == MakeTypeCode("!Pc9") && m->ReadInt32("ovsw_pbe_op", id) == 0) {
      order.push_back("end " + std::to_string(id));
      break;
    }
  }
  return order;
}

TEST_F(OrvStandardWindowProjectTest, OpenMergeAndSaveRunBetweenProgressMarkers) {
  const std::string path = home_.Path() + "/Show.quilProject";
  Message file(MakeTypeCode("qprj"));
  MessageRef project = GetMessageFromPool(MakeTypeCode("CueJ"));
  ASSERT_EQ(project->AppendMessage("kids", TitleOnlyTree("Show")), 0);
  ASSERT_EQ(file.AppendMessage("project", project), 0);
  ASSERT_EQ(SaveMessageToFile(path.c_str(), file, 0), 0);

  struct Row {
    const char* name;
    std::function<void()> run;
    uint32_t what;
    std::string caption;
    int32_t direction;  // 0 bytes sent, 1 bytes received
    bool goesAtEcho;    // an opened project's row waits for the DSPs to confirm it
  };
  const std::string savedPath = home_.Path() + "/Saved.quilProject";
  // Each row starts one operation and names what the progress dialog must show for it. Open and
  // merge send the file's bytes, so their direction is 0; a save waits for the server's data, so
  // its direction is 1.
  const Row kRows[] = {
      {"open", [&] { EXPECT_EQ(window_->OpenProjectFile(String(path.c_str()), 8), 0); }, MakeTypeCode("CueJ"),
       "Open Project from " + path, 0, false},
      {"merge", [&] { window_->MergeProject(QStringList(QString::fromStdString(path))); }, MakeTypeCode("Cuee"),
       "Merge Project from " + path, 0, true},
      {"save", [&] { window_->SaveProjectAs(QStringList(QString::fromStdString(home_.Path() + "/Saved"))); },
       MakeTypeCode("CueK"), "Save Project to " + savedPath, 1, true},
  };
  int32_t id = 0;  // operation ids count from 0 per window
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    row.run();
    const std::string begin = "begin " + std::to_string(id), end = "end " + std::to_string(id);
    // The markers must enclose the command, since the server echoes pings in the order it handles
    // messages. The open has to give "begin 0", "command", "end 0", the merge the same with 1, the
    // save with 2.
    EXPECT_EQ(TransferOrder(automation_, row.what), (std::vector<std::string>{begin, "command", end}));
    ASSERT_NE(window_->GetProgressDialog(), nullptr);
    ProgressBarItem* item = window_->GetProgressDialog()->GetItem(id);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetCaption().toStdString(), row.caption);
    EXPECT_EQ(item->GetConnection(), 1);  // the cue server's connection
    EXPECT_EQ(item->GetDirection(), row.direction);

    MessageRef echo = GetMessageFromPool(MakeTypeCode("!Pr5"));
    ASSERT_EQ(echo->AppendInt32("ovsw_pbe_op", id), 0);
    window_->MessageReceivedFromAutomation(echo);
    // Called directly, so that the state of the rows is brought up to date before the check
    // instead of at some later refresh.
    window_->UpdateProgressBarDialog();
    // Both sides are compared as booleans. After the echo the merge and save rows must be gone,
    // and the open row must still be there.
    EXPECT_EQ(window_->GetProgressDialog()->GetItem(id) == nullptr, row.goesAtEcho);
    id++;
  }
}

TEST_F(OrvStandardWindowProjectTest, ReportGetsTxtAndOneTrailingZeroByteOnlyWhenAskedFor) {
  window_->GenerateProjectReportAs(QStringList(QString::fromStdString(home_.Path() + "/report")));
  MessageRef request = NextSent(MakeTypeCode("Cuec"));
  ASSERT_TRUE(request);
  String path;
  ASSERT_EQ(request->ReadString("report_path", path), 0);
  EXPECT_EQ(std::string(path.Cstr()), home_.Path() + "/report.txt");
  // The first reply names a report that this window didn't ask for and must leave no file. The
  // second matches the request and is written.
  for (const char* target : {"/other.txt", "/report.txt"}) {
    MessageRef reply = GetMessageFromPool(MakeTypeCode("Cre}"));
    ASSERT_EQ(reply->AppendString("report_path", (home_.Path() + target).c_str()), 0);
    ASSERT_EQ(reply->AppendString("reporttext", "Cues: 3"), 0);
    window_->MessageReceivedFromAutomation(reply);
  }
  EXPECT_FALSE(QFile::exists(QString::fromStdString(home_.Path() + "/other.txt")));
  QFile report(QString::fromStdString(home_.Path() + "/report.txt"));
  ASSERT_TRUE(report.open(QIODevice::ReadOnly));
  // "Cues: 3" has seven characters; the length of 8 takes in the literal's closing zero byte,
  // which belongs to the expected file content.
  EXPECT_EQ(report.readAll(), QByteArray("Cues: 3", 8));
}

TEST_F(OrvStandardWindowProjectTest, UndoAndRedoSendTheWatchedTokensAndNothingWithoutOne) {
  struct Row {
    const char* node;
    int32_t token;
    uint32_t command;
  } const kRows[] = {
      {"default/undo", 17, MakeTypeCode("CueR")},
      {"default/redo", 23, MakeTypeCode("CueS")},
  };
  // Both entries are delivered before either command runs, with different tokens, so a mix-up of
  // undo and redo would show in the values.
  for (const Row& row : kRows) {
    MessageRef entry = GetMessageFromPool();
    ASSERT_EQ(entry->AppendInt32("undotoken", row.token), 0);
    ASSERT_EQ(entry->AppendString("undotitle", "Delete Cues & Lists"), 0);
    Node(row.node, entry);
  }
  // Qt reads a single "&" in a menu text as the mark of a shortcut key, so the title is kept with
  // it doubled.
  EXPECT_EQ(window_->GetUndoTitle(), "Delete Cues && Lists");
  window_->Undo();
  window_->Redo();
  for (const Row& row : kRows) {
    MessageRef sent = NextSent(row.command);
    ASSERT_TRUE(sent);
    int32_t token = -1;
    EXPECT_EQ(sent->ReadInt32("undotoken", token), 0);
    EXPECT_EQ(token, row.token);
  }
  // Tokens gone: nothing goes out; the clear-history request does (and proves the order).
  Node("default/undo", MessageRef());
  Node("default/redo", MessageRef());
  window_->Undo();
  window_->Redo();
  window_->ClearUndoStack();
  // Read directly rather than through NextSent, which would silently drop a stray undo or redo.
  // Apart from progress pings, the clear-history request must be the very first message.
  MessageRef next = automation_.ReadMessage();
  while (next && next->what == MakeTypeCode("!Pc9")) next = automation_.ReadMessage();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->what, MakeTypeCode("Cue["));
}

TEST_F(OrvStandardWindowProjectTest, MenuEntriesFollowTheWatchedUndoEntryAndSavePath) {
  // Undo is expected to be the first entry of the Edit menu; inserting another one above it breaks
  // this test.
  QAction* undo = window_->GetEditMenu()->actions().value(0);
  ASSERT_NE(undo, nullptr);
  // The menu texts are refreshed with a delay, not inside the call that changes the state. Hence
  // the waits here and after each node update.
  EXPECT_TRUE(msgkit_test::WaitForGui([&] { return window_->GetSaveProjectAction()->text().startsWith("Save Project"); }));
  const QString unsaved = window_->GetSaveProjectAction()->text();
  EXPECT_NE(unsaved, "Save Project");  // the ellipsis follows while no file is known
  EXPECT_FALSE(undo->isEnabled());

  MessageRef entry = GetMessageFromPool();
  ASSERT_EQ(entry->AppendInt32("undotoken", 5), 0);
  ASSERT_EQ(entry->AppendString("undotitle", "Rename Cue"), 0);
  Node("default/undo", entry);
  MessageRef save = GetMessageFromPool();
  ASSERT_EQ(save->AppendString("saveto", "/shows/R&D.quilProject"), 0);
  Node("default/ppath/10.0.0.7", save);
  EXPECT_TRUE(msgkit_test::WaitForGui([&] { return undo->text() == "Undo Rename Cue"; }));
  EXPECT_TRUE(undo->isEnabled());
  // The entry shows the file name without its folder, with "&" doubled for the menu:
  // "/shows/R&D.quilProject" reads "R&&D.quilProject".
  EXPECT_EQ(window_->GetSaveProjectAction()->text(), "Save Project to R&&D.quilProject");

  Node("default/ppath/10.0.0.7", MessageRef());
  EXPECT_TRUE(msgkit_test::WaitForGui([&] { return window_->GetSaveProjectAction()->text() == unsaved; }));
}

TEST_F(OrvStandardWindowProjectTest, SaveLayoutEntryNamesTheLayoutFileButNeverAProject) {
  EXPECT_TRUE(msgkit_test::WaitForGui([&] { return window_->GetSaveLayoutAction()->text().startsWith("Save Layout"); }));
  const QString unnamed = window_->GetSaveLayoutAction()->text();
  EXPECT_NE(unnamed, "Save Layout");  // the ellipsis follows while no file is known
  struct Row {
    const char* layoutFile;
    QString text;  // "" means the unnamed entry
  };
  // The order matters. The project file and the empty name each follow a named layout, so the
  // entry has to go back to its unnamed text and can't pass by having stayed there from the start.
  const Row kRows[] = {
      {"/shows/Stage A&B.quilLayout", "Save Layout to Stage A&&B.quilLayout"},
      {"/shows/Main Show.quilProject", ""},  // a project's layout is saved through the dialog
      {"/shows/Front.quilLayout", "Save Layout to Front.quilLayout"},
      {"", ""},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.layoutFile);
    Message prefs;
    ASSERT_EQ(prefs.AppendString("layout_file", row.layoutFile), 0);
    ASSERT_EQ(window_->LoadGlobalPreferences(prefs), 0);
    const QString expected = row.text.isEmpty() ? unnamed : row.text;
    EXPECT_TRUE(msgkit_test::WaitForGui([&] { return window_->GetSaveLayoutAction()->text() == expected; }))
        << window_->GetSaveLayoutAction()->text().toStdString();
  }
}

TEST_F(OrvStandardWindowProjectTest, ClearProjectOnlyOnYesAndForgetsTheSavePathFirst) {
  // Cancel comes first. Both answers are given before the server's queue is read, so a clear sent
  // after Cancel would show up as an extra message.
  for (QMessageBox::StandardButton answer : {QMessageBox::Cancel, QMessageBox::Yes}) {
    window_->ClearProject();
    OrvMessageBox* box = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      // The visibility check skips a box that has been answered but not yet deleted, which in the
      // second round has the same class and title.
      auto* candidate = qobject_cast<OrvMessageBox*>(w);
      if (candidate != nullptr && candidate->isVisible() && candidate->windowTitle() == "Clear Project Warning") {
        box = candidate;
      }
    }
    ASSERT_NE(box, nullptr);
    box->button(answer)->click();
    QApplication::processEvents();
  }
  // One answer was Yes: the save path is emptied, then the clear goes out, once.
  std::vector<uint32_t> sent;
  // Records the two steps in order of arrival. The save path must be emptied before the clear, and
  // the order of the vector proves it.
  for (MessageRef m = automation_.ReadMessage(); m && sent.size() < 2; m = automation_.ReadMessage()) {
    // Preset to a text that isn't empty, so that the length check can pass only on a value that
    // was really read from the message.
    String saveTo("unset");
    MessageRef data;
    if (m->what == MakeTypeCode("CueB") && m->ReadMessage("default/ppath/%clientip%", data) == 0 &&
        data->ReadString("saveto", saveTo) == 0 && saveTo.Length() == 0) {
      sent.push_back(m->what);
    }
    if (m->what == MakeTypeCode("CueO")) sent.push_back(m->what);
  }
  EXPECT_EQ(sent, std::vector<uint32_t>({MakeTypeCode("CueB"), MakeTypeCode("CueO")}));
  // Used as a marker: it sends a 'Cue[' request, and the loop below reads up to it. A second clear
  // would have to lie before that point.
  window_->ClearUndoStack();  // nothing else queued before it
  for (MessageRef m = automation_.ReadMessage(); m; m = automation_.ReadMessage()) {
    EXPECT_NE(m->what, MakeTypeCode("CueO"));
    if (m->what == MakeTypeCode("Cue[")) break;
  }
}

TEST_F(OrvStandardWindowProjectTest, TitleIsSetTrimmedOrRemovedInATitledBatch) {
  struct Row {
    const char* typed;
    bool removes;
  } const kRows[] = {{"  Main Show ", false}, {"   ", true}};
  // "  Main Show " is trimmed to "Main Show" and set. Three blanks trim to nothing, which must
  // remove the title node with 'CueH' instead of storing an empty title. Both travel under the
  // same undo title.
  for (const Row& row : kRows) {
    window_->SetProjectTitleComplete(1, row.typed);
    MessageRef batch = NextTitledBatch();
    ASSERT_TRUE(batch);
    String undoTitle;
    EXPECT_EQ(batch->ReadString("undotitle", undoTitle), 0);
    EXPECT_STREQ(undoTitle.Cstr(), "Set Project Title");
    MessageRef inner = FindInBatch(*batch, row.removes ? MakeTypeCode("CueH") : MakeTypeCode("CueB"));
    ASSERT_TRUE(inner) << row.typed;
    MessageRef data;
    if (!row.removes) {
      ASSERT_EQ(inner->ReadMessage("default/title", data), 0);
      String title;
      EXPECT_EQ(data->ReadString("title", title), 0);
      EXPECT_STREQ(title.Cstr(), "Main Show");
    }
  }
}

TEST_F(OrvStandardWindowProjectTest, FailedAutomaticBackupKeepsTheWindowAndItsChanges) {
  // The existence of this node is what marks the project as changed; its message can be empty.
  Node("dirty/10.0.0.7", GetMessageFromPool());
  ASSERT_TRUE(window_->HasUnsavedChanges());
  // The folder doesn't exist, so the server's data arrives but the file can't be written. This
  // tests a failure at the last step, after the request has gone out normally.
  const std::string path = home_.Path() + "/missing-folder/backup.quilProject";
  window_->backupPath = path.c_str();
  int completions = 0;
  QObject counter;
  // `counter` serves as the context object: the connection ends when it is destroyed, so the
  // lambda can't run after the test has left its scope.
  QObject::connect(window_.data(), &OrvStandardWindow::AutoBackupComplete, &counter, [&] { completions++; });
  ASSERT_EQ(window_->StartBackupThenClose(), 0);
  ASSERT_TRUE(NextSent(MakeTypeCode("CueK")));
  window_->MessageReceivedFromAutomation(SaveReply(path, false));
  QApplication::processEvents();
  EXPECT_EQ(completions, 0);
  EXPECT_FALSE(window_->IsBeingDeleted());
  EXPECT_TRUE(window_->HasUnsavedChanges());
  // The flag must be cleared on failure too, since the same window starts its next backup just
  // below.
  EXPECT_FALSE(window_->IsAutoBackupInProgress());

  // A backup that is written completes and clears the changes.
  const std::string good = home_.Path() + "/backup.quilProject";
  window_->backupPath = good.c_str();
  ASSERT_EQ(window_->StartBackupThenClose(), 0);
  ASSERT_TRUE(NextSent(MakeTypeCode("CueK")));
  // Cuts the signal off from the window's own slots, while the connection to `counter` stays. The
  // window then doesn't carry out the close, and its state can still be checked after a successful
  // backup.
  QObject::disconnect(window_.data(), &OrvStandardWindow::AutoBackupComplete, window_.data(), nullptr);
  window_->MessageReceivedFromAutomation(SaveReply(good, false));
  EXPECT_EQ(completions, 1);
  EXPECT_FALSE(window_->HasUnsavedChanges());
  EXPECT_TRUE(QFile::exists(QString::fromStdString(good)));
}

TEST_F(OrvStandardWindowProjectTest, BackupGoesToQuilBackupsWithATimeStampedName) {
  // backupPath is left empty here, so the name comes from the standard BackupProject.
  ASSERT_EQ(window_->StartBackupThenClose(), 0);
  MessageRef request = NextSent(MakeTypeCode("CueK"));
  ASSERT_TRUE(request);
  String path;
  ASSERT_EQ(request->ReadString("saveto", path), 0);
  const QString text = QString::fromLocal8Bit(path.Cstr());
  EXPECT_TRUE(text.startsWith(QString::fromStdString(home_.Path() + "/Sonavo_Settings/Quil_Backups/Backup_")))
      << path.Cstr();
  // Four digits for the year, then five groups of an underscore and two digits for month, day,
  // hour, minute and second, as in "Backup_2008_01_02_11_02_03.quilProject".
  EXPECT_TRUE(QRegularExpression("Backup_\\d{4}(_\\d\\d){5}\\.quilProject$").match(text).hasMatch()) << path.Cstr();
}

// A project file whose configuration folder holds `configMarker`.
// The window's own log lines ("Opened project file: …") join the project log through the
// same batch; they are not requests of the operation.
bool IsLogLine(const Message& request) {
  // Here "!SnKy" holds a string, the parent node's path, and not the nested messages it holds in a
  // batch. The code is tested first, so the field is read only for this kind of request.
  String parent;
  return request.what == MakeTypeCode("CueC") && request.ReadString("!SnKy", parent) == 0 && parent == "log";
}

// The marker lies at kids{"config": {"data": {"marker": n}}}. A test that finds its number again
// in a request knows that the data came from this file. The empty layout makes the file complete
// in both parts.
void WriteProjectFile(const std::string& path, int32_t configMarker) {
  Message file(MakeTypeCode("qprj"));
  MessageRef project = GetMessageFromPool(MakeTypeCode("CueJ"));
  MessageRef kids = GetMessageFromPool(), config = GetMessageFromPool(), data = GetMessageFromPool();
  ASSERT_EQ(data->AppendInt32("marker", configMarker), 0);
  ASSERT_EQ(config->AppendMessage("data", data), 0);
  ASSERT_EQ(kids->AppendMessage("config", config), 0);
  ASSERT_EQ(project->AppendMessage("kids", kids), 0);
  ASSERT_EQ(file.AppendMessage("project", project), 0);
  ASSERT_EQ(file.AppendMessage("layout", GetMessageFromPool(MakeTypeCode("qgui"))), 0);
  ASSERT_EQ(SaveMessageToFile(path.c_str(), file, 9), 0);
}

TEST_F(OrvStandardWindowProjectTest, OpenOptionsDecideWhatGoesOutAndTheSavePathIsAlwaysSet) {
  const std::string path = home_.Path() + "/Options.quilProject";
  WriteProjectFile(path, 42);
  // Opening the requester creates dialog 3, whose check boxes are consulted when OpenProjectFile
  // is called with 3. It is hidden at once but has to stay alive for all rows.
  window_->OpenProjectRequester();
  auto* dialog = qobject_cast<OpenProjectFileDialog*>(window_->GetProjectFileDialog(3));
  ASSERT_NE(dialog, nullptr);
  dialog->hide();
  dialog->VerifyCheckBox()->setChecked(false);
  struct Row {
    bool loadProject;
    bool sendConfiguration;
    const char* expected;  // the requests of the batch, in order
  } const kRows[] = {
      {true, true, "CueJ CueB"},
      {true, false, "CueN CueJ CueN CueB"},
      {false, true, "CueB CueB"},  // the configuration node, then the save path
      {false, false, "CueB"},
  };
  for (const Row& row : kRows) {
    dialog->LoadProjectCheckBox()->setChecked(row.loadProject);
    dialog->SendConfigurationCheckBox()->setChecked(row.sendConfiguration);
    ASSERT_EQ(window_->OpenProjectFile(String(path.c_str()), 3), 0);
    MessageRef batch = NextTitledBatch();
    ASSERT_TRUE(batch);
    std::string kinds;
    MessageRef inner;
    for (uint32_t k = 0; batch->ReadMessage("!SnKy", k, inner) == 0; k++) {
      if (IsLogLine(*inner)) continue;
      if (!kinds.empty()) kinds += " ";
      // A type code keeps its first character in the highest byte. On a little-endian machine
      // 'CueJ' therefore lies in memory as "JeuC", and the four characters just added are turned
      // round.
      kinds += std::string(reinterpret_cast<const char*>(&inner->what), 4);
      std::reverse(kinds.end() - 4, kinds.end());
    }
    EXPECT_EQ(kinds, row.expected) << row.loadProject << row.sendConfiguration;
    // FindInBatch gives the first 'CueB'. When the project isn't loaded but the configuration is
    // sent, that is the configuration node and not the save path, so the marker is looked for
    // there.
    MessageRef savePath = FindInBatch(*batch, MakeTypeCode("CueB"));
    if (!row.loadProject && row.sendConfiguration) {
      MessageRef config;
      ASSERT_EQ(savePath->ReadMessage("default/config", config), 0);
      int32_t marker = 0;
      EXPECT_EQ(config->ReadInt32("marker", marker), 0);
      EXPECT_EQ(marker, 42);
    }
  }
}

TEST_F(OrvStandardWindowProjectTest, OpenDefaultProjectCanOpenTheDefaultFileAndSaysWhenThereIsNone) {
  // No default project yet: the window says so, naming the file, and shows no dialog.
  window_->OpenDefaultProjectRequester();
  QMessageBox* missing = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (box != nullptr && box->windowTitle() == "Open Default Project") missing = box;
  }
  ASSERT_NE(missing, nullptr);
  EXPECT_TRUE(missing->text().contains(QString::fromStdString(home_.Path()) + "/Sonavo_Settings/Default.quilProject"))
      << missing->text().toStdString();
  // Dialog 4 belongs to the default project and dialog 3 to the ordinary open. The first must not
  // even have been created when there is no file to open.
  EXPECT_EQ(window_->GetProjectFileDialog(4), nullptr);
  delete missing;

  // A project opened from another folder: the project dialogs remember that folder.
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(home_.Path() + "/shows")));
  WriteProjectFile(home_.Path() + "/shows/Other.quilProject", 5);
  window_->OpenProjectRequester();
  OrvFileDialog* other = window_->GetProjectFileDialog(3);
  ASSERT_NE(other, nullptr);
  other->setDirectory(QString::fromStdString(home_.Path() + "/shows"));
  other->SelectFile("Other.quilProject");
  // The file dialog reads its folder in the background, and its Open button is enabled only once
  // the selected name is known. Accepting earlier could do nothing.
  ASSERT_TRUE(msgkit_test::WaitForGui([&] {
    for (QDialogButtonBox* box : other->findChildren<QDialogButtonBox*>()) {
      if (box->button(QDialogButtonBox::Open) != nullptr && box->button(QDialogButtonBox::Open)->isEnabled()) return true;
    }
    return false;
  }));
  other->accept();
  // Takes this project's batch out of the queue, so that the one read at the end of the test must
  // be the default project's.
  ASSERT_TRUE(NextTitledBatch());

  // The settings folder is asked for before the file is written into it, because saving a file
  // doesn't create its folder.
  ASSERT_GT(GetSettingsFolder(nullptr, true).Length(), 0u);
  WriteProjectFile(home_.Path() + "/Sonavo_Settings/Default.quilProject", 7);
  window_->OpenDefaultProjectRequester();
  auto* dialog = qobject_cast<OpenProjectFileDialog*>(window_->GetProjectFileDialog(4));
  ASSERT_NE(dialog, nullptr);
  QPushButton* open = nullptr;
  for (QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>()) {
    if (QPushButton* b = box->button(QDialogButtonBox::Open)) open = b;
  }
  ASSERT_NE(open, nullptr);
  // The file name is filled in and can be opened as it is, once the folder has been read.
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return open->isEnabled(); }));
  dialog->VerifyCheckBox()->setChecked(false);
  // Moved to another folder and asked for again: back at the default project.
  dialog->setDirectory(QString::fromStdString(home_.Path() + "/shows"));
  window_->OpenDefaultProjectRequester();
  // The same dialog object is used again. Asking for the default project must move it back from
  // "shows", although that is both its current folder and the one last used for a project.
  EXPECT_EQ(dialog->directory(), QDir(QString::fromStdString(home_.Path() + "/Sonavo_Settings")));
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return open->isEnabled(); }));
  open->click();
  MessageRef batch = NextTitledBatch();
  ASSERT_TRUE(batch);
  EXPECT_TRUE(FindInBatch(*batch, MakeTypeCode("CueJ")));
}

TEST_F(OrvStandardWindowProjectTest, VerifyChoiceIsStoredAndAsksTheServerToVerify) {
  const std::string path = home_.Path() + "/Verify.quilProject";
  WriteProjectFile(path, 1);
  window_->OpenProjectRequester();
  auto* dialog = qobject_cast<OpenProjectFileDialog*>(window_->GetProjectFileDialog(3));
  ASSERT_NE(dialog, nullptr);
  dialog->hide();
  // Goes through off, then on. The order is what the expected sequence at the end of the test is
  // built on.
  for (bool verify : {false, true}) {
    dialog->VerifyCheckBox()->setChecked(verify);
    ASSERT_EQ(window_->OpenProjectFile(String(path.c_str()), 3), 0);
    Message stored;
    // Starts as the opposite of the expected value, so a field that was not read can't pass for a
    // correct one.
    bool storedVerify = !verify;
    ASSERT_EQ(LoadMessageFromRegistry("verify_reelix_subcues", stored), 0);
    EXPECT_EQ(stored.ReadBool("vws", storedVerify), 0);
    EXPECT_EQ(storedVerify, verify);
  }
  // Only the second open asked for verification, after its batch.
  std::string order;
  for (MessageRef m = automation_.ReadMessage(); m && order.size() < 3; m = automation_.ReadMessage()) {
    if (m->what == kBatchCode && m->HasField("undotitle")) order += "B";
    if (m->what == MakeTypeCode("Cuel")) order += "V";
  }
  // Two opens give two batches, and the verify request follows the second. A request after the
  // first open would read "BVB" instead.
  EXPECT_EQ(order, "BBV");
}

TEST_F(OrvStandardWindowProjectTest, RestoredWindowOpensItsProjectFileOnceTheCueServerIsReached) {
  const std::string path = home_.Path() + "/Handed.quilProject";
  WriteProjectFile(path, 3);
  // The fixture has already connected the window. It is cut off first, so that the connection
  // below comes from the restored state alone.
  window_->DisconnectFromServers();
  Message state(window_->GetWindowType());
  ASSERT_EQ(state.AppendString("uploadproject", path.c_str()), 0);
  ASSERT_EQ(state.AppendString("server", "127.0.0.1"), 0);
  ASSERT_EQ(state.AppendBool("connected", true), 0);
  uint32_t mode = 0;
  // Restoring starts the connection but can't send the project yet. The path from "uploadproject"
  // has to be kept until the cue server is reached, and the load then goes out as an ordinary
  // titled open.
  ASSERT_EQ(window_->RestoreState(state, mode), 0);
  ASSERT_TRUE(mixer_.Accept());
  ASSERT_TRUE(automation_.Accept());
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return window_->IsAutomationConnected(); }, 20000));
  MessageRef batch;
  ASSERT_TRUE(NextSent(MakeTypeCode("CueJ"), &batch));
  String title;
  EXPECT_EQ(batch->ReadString("undotitle", title), 0);
  EXPECT_STREQ(title.Cstr(), "Open Project");
}

TEST_F(OrvStandardWindowProjectTest, MergeSuppressesConfigurationAndKeepsTheSavePath) {
  const std::string path = home_.Path() + "/Merge.quilProject";
  WriteProjectFile(path, 1);
  window_->MergeProject(QStringList(QString::fromStdString(path)));
  MessageRef batch = NextTitledBatch();
  ASSERT_TRUE(batch);
  String title;
  EXPECT_EQ(batch->ReadString("undotitle", title), 0);
  EXPECT_STREQ(title.Cstr(), "Merge Project");
  std::vector<uint32_t> kinds;
  std::vector<bool> enabled;
  MessageRef inner;
  for (uint32_t k = 0; batch->ReadMessage("!SnKy", k, inner) == 0; k++) {
    if (IsLogLine(*inner)) continue;
    kinds.push_back(inner->what);
    bool on = false;
    if (inner->ReadBool("enabled", on) == 0) enabled.push_back(on);
  }
  // The configuration is switched off before the merge and on again after it; without the second
  // 'CueN' it would stay off. No 'CueB' may appear, since a merge must leave the save path as it
  // was.
  EXPECT_EQ(kinds, std::vector<uint32_t>({MakeTypeCode("CueN"), MakeTypeCode("Cuee"), MakeTypeCode("CueN")}));
  EXPECT_EQ(enabled, std::vector<bool>({false, true}));
}

// Answers the next modal box with `button` once it shows; its text goes to `text`.
void AnswerModalBox(QMessageBox::StandardButton button, QString* text) {
  // Must be called before the code that opens the box, as that code blocks in the box's own event
  // loop; the timer fires inside it. `text` has to live until then. If no message box is showing,
  // nothing is clicked and the text stays as it was.
  QTimer::singleShot(0, [button, text] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    *text = box->text();
    box->button(button)->click();
  });
}

TEST_F(OrvStandardWindowProjectTest, ClosingWithUnsavedChangesAsksAndBacksUpBeforeClosing) {
  Node("dirty/10.0.0.7", GetMessageFromPool());
  QString question;
  // With No, close() must leave the window visible and alive, and no backup may start.
  AnswerModalBox(QMessageBox::No, &question);
  window_->close();
  EXPECT_EQ(question, "The current Project contains unsaved changes. \n\nAre you sure you want to Quit?");
  EXPECT_TRUE(window_->isVisible());
  EXPECT_FALSE(window_->IsBeingDeleted());

  // Emptied so that a text after the second close proves the question was asked again.
  question.clear();
  AnswerModalBox(QMessageBox::Yes, &question);
  window_->close();
  EXPECT_FALSE(question.isEmpty());
  MessageRef request = NextSent(MakeTypeCode("CueK"));
  ASSERT_TRUE(request);
  EXPECT_TRUE(window_->isVisible());  // until the backup is written
  String path;
  ASSERT_EQ(request->ReadString("saveto", path), 0);
  // The backup's name depends on the time, so the reply takes its path from the request itself.
  // Writing this file is what lets the close go on.
  window_->MessageReceivedFromAutomation(SaveReply(path.Cstr(), false));
  EXPECT_TRUE(QFile::exists(QString::fromLocal8Bit(path.Cstr())));
  // The window deletes itself, and the QPointer turns null. TearDown then finds nothing left to
  // delete.
  EXPECT_TRUE(msgkit_test::WaitForGui([&] { return window_.isNull(); }, 5000));
}

TEST_F(OrvStandardWindowProjectTest, AnotherWindowOnTheSameServerLetsThisOneCloseWithoutAsking) {
  Node("dirty/10.0.0.7", GetMessageFromPool());
  MessageRef other = GetMessageFromPool(MakeTypeCode("ovw1"));
  ASSERT_EQ(other->AppendBool("connected", true), 0);
  ASSERT_EQ(other->AppendString("server", window_->GetServerInUse()), 0);
  // Reports a window of another program, connected to the same server. The project stays in use
  // there, so closing this window loses nothing.
  window_->WatchedHostNodeUpdated(String("/127.0.0.1/9/orv"), other);
  // Starts as true, so that false at the end must have been written by the call.
  bool asked = true;
  EXPECT_EQ(window_->ConfirmDiscardUnsavedChanges("Quit", false, &asked), 0);
  EXPECT_FALSE(asked);
}

TEST_F(OrvStandardWindowProjectTest, ClosingOneOfSeveralWindowsAsksOnlyWhenNoOtherKeepsTheProject) {
  Node("dirty/10.0.0.7", GetMessageFromPool());
  enum class Other { kNone, kThisProcess, kThisProcessOtherServer, kThisProcessUnconnected, kOtherProcess };
  struct Row {
    const char* name;
    Other other;
    bool asks;
  } const kRows[] = {
      {"LastWindow", Other::kNone, true},
      {"OtherWindowOfThisProcess", Other::kThisProcess, false},
      {"OtherWindowOfThisProcessOnAnotherServer", Other::kThisProcessOtherServer, true},
      {"UnconnectedWindowOfThisProcess", Other::kThisProcessUnconnected, true},
      {"WindowOfAnotherProcess", Other::kOtherProcess, false},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    ServerListener mixer;
    ServerListener automation;
    ASSERT_TRUE(mixer.Ok() && automation.Ok());
    std::unique_ptr<ProjectWindow> other;
    if (row.other == Other::kThisProcess || row.other == Other::kThisProcessOtherServer ||
        row.other == Other::kThisProcessUnconnected) {
      other = std::make_unique<ProjectWindow>();
      other->SetConnectionMaster(&pool_);
      other->SetHostDaemonPort(1);
      // Instance 1 of the same host is another server.
      const uint16_t instance = row.other == Other::kThisProcessOtherServer ? 1 : 0;
      other->SetPortBases(mixer.Port() - 100 * instance, automation.Port() - 100 * instance);
      other->show();
      if (row.other != Other::kThisProcessUnconnected) {
        other->ConnectTo(instance == 0 ? "127.0.0.1" : "127.0.0.1:1");
        ASSERT_TRUE(mixer.Accept());
        ASSERT_TRUE(automation.Accept());
        ASSERT_TRUE(msgkit_test::WaitForGui([&] { return other->IsAutomationConnected(); }, 20000));
      }
    }
    MessageRef state = GetMessageFromPool(MakeTypeCode("ovw1"));
    ASSERT_EQ(state->AppendBool("connected", true), 0);
    ASSERT_EQ(state->AppendString("server", window_->GetServerInUse()), 0);
    if (row.other == Other::kOtherProcess) window_->WatchedHostNodeUpdated(String("/127.0.0.1/9/orv"), state);
    QString question;
    // Armed in every row, also where no box is expected. A box that shows up wrongly is then
    // answered and recorded in `question`, instead of blocking the test.
    AnswerModalBox(QMessageBox::No, &question);
    bool asked = true;
    EXPECT_EQ(window_->ConfirmDiscardUnsavedChanges("Quit", false, &asked), row.asks ? -1 : 0);
    // The flag comes back false in all rows, even where the box was shown and answered No. Whether
    // it appeared is judged by `question`.
    EXPECT_FALSE(asked);
    EXPECT_EQ(!question.isEmpty(), row.asks);
    if (row.other == Other::kOtherProcess) window_->WatchedHostNodeUpdated(String("/127.0.0.1/9/orv"), MessageRef());
    if (other) other->DisconnectFromServers();
    // Lets a timer that wasn't needed run out while `question` still exists. Left pending, it
    // would write to a variable that is gone, or answer the box of the next row.
    QApplication::processEvents();  // an unused answer finds no box
  }
}

TEST_F(OrvStandardWindowProjectTest, TrackFromTopAsksThenSendsTheEntryBeforeTheNextOne) {
  const ControlPointAddress cueList(component::kAutomation, component::kActive, component::kCueList, component::kID, 2);
  const ControlPointAddress next(component::kAutomation, component::kNext, component::kCueEntry, component::kIndex, 2);
  auto openBox = [] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* box = qobject_cast<OrvMessageBox*>(w); box != nullptr && box->isVisible()) return box;
    }
    return static_cast<OrvMessageBox*>(nullptr);
  };
  auto answer = [&](int32_t entry) {
    // The 2 at the end of the key is the player, and matches the index in both addresses and the
    // "clplayerid" checked below. The first value is the cue list's ID, 7; the second is the index
    // of the next entry.
    window_->KeyedValuesReceived(String("trackfromtop2"), ControlPointAddressSetRef(NewObject<ListAddressSet>(cueList, next)),
                                ControlPointValueSetRef(NewObject<ListValueSet>(ControlPointValue(int32_t(7)),
                                                                                ControlPointValue(entry))));
  };
  // A negative index means that there is no next entry, so there is nothing to track to and no
  // question is asked.
  answer(-1);
  EXPECT_EQ(openBox(), nullptr);
  answer(4);
  OrvMessageBox* box = openBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), "Are you sure you want to Track from Top to index 4 of Cue List 7?");
  box->button(QMessageBox::Yes)->click();
  MessageRef request = NextSent(MakeTypeCode("Cuej"));
  ASSERT_TRUE(request);
  int32_t id = -1, player = -1, index = -1;
  EXPECT_EQ(request->ReadInt32("cuelistid", id), 0);
  EXPECT_EQ(request->ReadInt32("clplayerid", player), 0);
  EXPECT_EQ(request->ReadInt32("cueentryidx", index), 0);
  EXPECT_EQ(id, 7);
  EXPECT_EQ(player, 2);
  // The box names the next entry, 4, but the request must hold the one before it: 4 - 1 = 3.
  EXPECT_EQ(index, 3);
  // The request went out inside a progress operation that waits for the DSPs' track counts.
  int32_t operation = -1;
  // NextSent has already passed the begin ping while looking for the request, so the end ping is
  // expected next. A ping without the end field puts the id back to -1 and the search goes on.
  for (MessageRef m = NextSent(MakeTypeCode("!Pc9")); m && operation < 0; m = NextSent(MakeTypeCode("!Pc9"))) {
    if (m->ReadInt32("ovsw_pbe_op", operation) != 0) operation = -1;
  }
  ASSERT_GE(operation, 0);
  ASSERT_NE(window_->GetProgressDialog(), nullptr);
  ProgressBarItem* item = window_->GetProgressDialog()->GetItem(operation);
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->GetCaption().startsWith("Computing Track-From-Top Data"));
  EXPECT_EQ(window_->GetTrackCountValue(), -666);  // no count from the server yet
  QApplication::processEvents();
}

}  // namespace
}  // namespace msgkit
