// ChatWindowCuedTest.cpp — the chat window on the real cue server beside other machines' windows (Python peers on 127.0.0.2 and 127.0.0.3).
#include "windows/admin/ChatWindow.h"

#include "cued/CueServerProcessSupport.h"
#include "db/OrvChatEntry.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvListWidget.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "qtsupport/WindowTypes.h"
#include "support/LogCapture.h"
#include "support/PythonPeer.h"
#include "support/ScopedTemporaryFolder.h"
#include "widgets/OrvLineEdit.h"
#include "windows/ServerListener.h"
#include "windows/admin/ChatEntryTableWidget.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace msgkit {
namespace {

using msgkit_test::WaitForGui;

const std::string kChatPeer = std::string(SONAVO_SOURCE_DIR) + "/tests/windows/admin/chat_peer.py";

class ChatWindowCuedTest : public cued_process_test::CueServerProcessFixture {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    CueServerProcessFixture::SetUp();
    ASSERT_EQ(home_.Create("sonavo-chat", "HOME"), 0);
    StartAll();
    window_ = std::make_unique<ChatWindow>(Queue<String>(), kAllWindowTypesAllowed);
    window_->SetConnectionMaster(&pool_);
    window_->SetPortBases(mixerListener_.Port(), cuePort_);
    window_->SetHostDaemonPort(1);
    window_->InitializeWindow();
    window_->show();
    window_->ConnectTo("127.0.0.1");
    ASSERT_TRUE(mixerListener_.Accept());
    ASSERT_TRUE(WaitForGui([&] { return window_->IsAutomationConnected(); })) << cued_->Output();
    // The server's parameter reply names this machine, which the own-line colour needs.
    ASSERT_TRUE(WaitForGui([&] { return window_->GetClientHostText().Length() > 0; })) << cued_->Output();
    // Chatting waits for the policy check that follows the connection.
    ASSERT_TRUE(WaitForGui([&] { return window_->IsAccessPingAnswered(); })) << cued_->Output();
    own_ = QString::fromUtf8(window_->GetClientHostText().Cstr());  // loopback shows as the machine's address
  }
  void TearDown() override {
    window_.reset();
    CueServerProcessFixture::TearDown();
  }
  ChatEntryTableWidget* Table() const { return window_->GetChatTable(); }
  QString Cell(int32_t row, int32_t column) const {
    QString text;
    const int32_t id = Table()->GetRowID(row);
    Table()->GetCellText(text, column, id, Table()->FindRowItem(id));
    return text;
  }
  QTreeWidgetItem* UserRow(const QString& name) const {
    OrvListWidget* users = window_->GetUsersList();
    for (int i = 0; i < users->topLevelItemCount(); ++i) {
      if (users->topLevelItem(i)->text(ChatWindow::kUserName) == name) return users->topLevelItem(i);
    }
    return nullptr;
  }
  void Say(const QString& text) {
    window_->GetChatTextField()->setText(text);
    Q_EMIT window_->GetChatTextField()->returnPressed();
  }
  bool WaitForRows(int32_t rows) {
    return WaitForGui([&] { return Table()->GetNumRows() == rows; });
  }

  msgkit_test::ScopedTemporaryFolder home_;
  ServerListener mixerListener_;  // a stand-in mixer: the chat uses the cue server only
  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
  std::unique_ptr<ChatWindow> window_;
  QString own_;
};

TEST_F(ChatWindowCuedTest, OtherMachinesAreListedPagedPerMachineAndTheirRemovedNodesClearTheirRows) {
  msgkit_test::PythonPeer peer(kChatPeer, "machines", cuePort_);
  ASSERT_TRUE(peer.WaitForLine("READY")) << peer.Output();
  // Every session that published presence, this window's own among them.
  ASSERT_TRUE(WaitForGui([&] {
    return window_->GetUsersList()->topLevelItemCount() == 4 && window_->GetNumGuiClients() == 3 &&
           window_->GetNumNameHints() == 1;
  })) << peer.Output();
  ASSERT_NE(UserRow("Bea"), nullptr);
  EXPECT_EQ(UserRow("Bea")->text(ChatWindow::kUserStatus), QString("Busy"));
  EXPECT_EQ(UserRow("Bea")->text(ChatWindow::kUserAddress), QString("127.0.0.2"));
  ASSERT_NE(UserRow("Cy"), nullptr);
  ASSERT_NE(UserRow("Cy too"), nullptr);  // two windows of one machine: two rows
  EXPECT_NE(UserRow("Cy")->text(ChatWindow::kUserId), UserRow("Cy too")->text(ChatWindow::kUserId));

  // One entry per machine, by address; this machine left out; no hint: "Anonymous".
  const auto targets = window_->GetPageTargets();
  ASSERT_EQ(targets.size(), 2u);
  EXPECT_EQ(window_->PageMenuItemText(targets[0].first), QString("Anonymous @ 127.0.0.2"));
  EXPECT_EQ(window_->PageMenuItemText(targets[1].first), QString("Cy desk @ 127.0.0.3"));
  EXPECT_TRUE(window_->GetPageButton()->isEnabled());

  ASSERT_TRUE(peer.Continue());
  const int cySession = UserRow("Cy")->text(ChatWindow::kUserId).toInt();
  window_->PageUser(0, 0, cySession);
  // Both windows of the paged machine hear it; everybody sees who was paged.
  ASSERT_TRUE(peer.WaitForLine("PAGED cy Anonymous True")) << peer.Output();
  ASSERT_TRUE(peer.WaitForLine("PAGED cy2 Anonymous True")) << peer.Output();
  ASSERT_TRUE(peer.WaitForLine("LINE [Paging Cy desk @ 127.0.0.3]")) << peer.Output();
  ASSERT_TRUE(WaitForRows(1));
  EXPECT_EQ(Cell(0, ChatEntryTableWidget::kColumnComment), QString("[Paging Cy desk @ 127.0.0.3]"));
  window_->PageUser(0, 0, 99999);  // a window that is not there: nothing
  ASSERT_TRUE(peer.Continue());

  ASSERT_TRUE(peer.WaitForLine("REMOVED")) << peer.Output();
  ASSERT_TRUE(WaitForGui([&] { return UserRow("Cy") == nullptr; }));
  EXPECT_EQ(window_->GetUsersList()->topLevelItemCount(), 3);  // Cy's status node stays, the row does not
  ASSERT_NE(UserRow("Bea"), nullptr);
  EXPECT_TRUE(WaitForGui([&] { return UserRow("Bea")->text(ChatWindow::kUserStatus).isEmpty(); }));
  ASSERT_TRUE(peer.Continue());
  EXPECT_EQ(peer.Finish(), 0) << peer.Output();
  EXPECT_EQ(Table()->GetNumRows(), 1);  // the page to a missing window sent no line
}

// The server reports every session's presence but the subscriber's own: each window lists
// itself from what it published, and another window of the machine lists both.
TEST_F(ChatWindowCuedTest, EachWindowListsItsOwnSessionAndTheOtherWindowsOfItsMachine) {
  const QString ownId = QString::number(window_->GetCueSessionId());
  ASSERT_NE(ownId, QString("-1"));
  ASSERT_TRUE(WaitForGui([&] { return UserRow("Anonymous") != nullptr; }));
  EXPECT_EQ(UserRow("Anonymous")->text(ChatWindow::kUserId), ownId);
  EXPECT_EQ(UserRow("Anonymous")->text(ChatWindow::kUserStatus), QString("On Line"));
  EXPECT_EQ(UserRow("Anonymous")->text(ChatWindow::kUserAddress), own_);

  window_->GetNameField()->setText("Ann");
  Q_EMIT window_->GetNameField()->TextUpdated("Ann");
  ASSERT_NE(UserRow("Ann"), nullptr);
  EXPECT_EQ(UserRow("Anonymous"), nullptr);
  EXPECT_EQ(window_->GetUsersList()->topLevelItemCount(), 1);

  ServerListener secondMixer;  // taking the first window's listener would drop its mixer
  auto second = std::make_unique<ChatWindow>(Queue<String>(), kAllWindowTypesAllowed);
  second->SetConnectionMaster(&pool_);
  second->SetPortBases(secondMixer.Port(), cuePort_);
  second->SetHostDaemonPort(1);
  second->InitializeWindow();
  second->show();
  second->ConnectTo("127.0.0.1");
  ASSERT_TRUE(secondMixer.Accept());
  ASSERT_TRUE(WaitForGui([&] { return second->GetUsersList()->topLevelItemCount() == 2; })) << cued_->Output();
  ASSERT_TRUE(WaitForGui([&] { return window_->GetUsersList()->topLevelItemCount() == 2; })) << cued_->Output();
  QStringList names;
  for (int i = 0; i < second->GetUsersList()->topLevelItemCount(); ++i) {
    names << second->GetUsersList()->topLevelItem(i)->text(ChatWindow::kUserName);
  }
  names.sort();
  EXPECT_EQ(names, QStringList({"Ann", "Ann"}));  // the second window started from the stored name
  second.reset();
  EXPECT_TRUE(WaitForGui([&] { return window_->GetUsersList()->topLevelItemCount() == 1; }));
}

TEST_F(ChatWindowCuedTest, TypedLinesGoOutWithTheNameAndOnlyThisMachinesLinesAreGreen) {
  const struct {
    const char* typed;
    const char* sent;
  } lines[] = {
      {"/me waves", "Anonymous waves"},
      {"/me", "/me"},        // no blank: as typed
      {"/me ", "Anonymous "},
      {"plain words", "plain words"},
  };
  int32_t rows = 0;
  for (const auto& line : lines) {
    SCOPED_TRACE(line.typed);
    Say(QString::fromUtf8(line.typed));
    EXPECT_TRUE(window_->GetChatTextField()->text().isEmpty());
    ASSERT_TRUE(WaitForRows(++rows)) << cued_->Output();
    EXPECT_EQ(Cell(rows - 1, ChatEntryTableWidget::kColumnComment), QString::fromUtf8(line.sent));
    EXPECT_EQ(Cell(rows - 1, ChatEntryTableWidget::kColumnName), QString("Anonymous"));
    EXPECT_EQ(Cell(rows - 1, ChatEntryTableWidget::kColumnIndex), QString::number(rows));
  }
  Say(QString());  // nothing typed: nothing sent

  // The other machine claims to be this one.
  msgkit_test::PythonPeer peer(kChatPeer, "say", cuePort_, {own_.toStdString()});
  ASSERT_TRUE(peer.WaitForLine("SAID")) << peer.Output();
  ASSERT_TRUE(WaitForRows(rows + 1)) << cued_->Output();
  const QColor green(200, 255, 200);
  OrvTableModel* model = Table()->GetModel();
  for (int32_t row = 0; row <= rows; ++row) {
    const bool own = row < rows;
    SCOPED_TRACE(row);
    EXPECT_EQ(Cell(row, ChatEntryTableWidget::kColumnSourceIP), own ? own_ : QString("127.0.0.2"));
    const QColor background = model->data(model->index(row, ChatEntryTableWidget::kColumnComment), Qt::BackgroundRole)
                                  .value<QColor>();
    EXPECT_EQ(background == green, own);  // the other machine's claim did not stick
  }
  ASSERT_TRUE(peer.Continue());
}

TEST_F(ChatWindowCuedTest, SavedChatHasOneUtf8LinePerEntryInIndexOrderAndAFailedSaveSaysWhere) {
  window_->GetNameField()->setText(QString::fromUtf8("Zoë"));
  for (const char* text : {"first", "zweite Zeile: grüß dich"}) Say(QString::fromUtf8(text));
  ASSERT_TRUE(WaitForRows(2));
  ASSERT_TRUE(Table()->SortBy(ChatEntryTableWidget::kColumnComment, false) >= 0);  // display order is not file order

  const QString path = QString::fromUtf8(home_.Path().c_str()) + "/a&b";
  window_->SaveChatAs({path});
  QFile file(path + ".txt");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QStringList written = QString::fromUtf8(file.readAll()).split('\n');
  ASSERT_EQ(written.size(), 3) << written.join("|").toStdString();
  EXPECT_TRUE(written[2].isEmpty());  // every line ends with a line feed
  const QString created = Cell(0, ChatEntryTableWidget::kColumnCreated);
  EXPECT_TRUE(QRegularExpression("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d$").match(created).hasMatch()) << created.toStdString();
  EXPECT_EQ(written[0], "[" + created + QString::fromUtf8("] Zoë@") + own_ + ": first");
  EXPECT_TRUE(written[1].endsWith(QString::fromUtf8("] Zoë@") + own_ + QString::fromUtf8(": zweite Zeile: grüß dich")));
  EXPECT_EQ(window_->GetSaveChatAction()->text(), QString("Save Chat to a&&b.txt"));

  // A folder that is not there: the user is told the path; the action keeps its file.
  msgkit_test::LogCapture log(kLogError);
  window_->SaveChatAs({QString::fromUtf8(home_.Path().c_str()) + "/missing/chat.txt"});
  QMessageBox* box = nullptr;
  ASSERT_TRUE(WaitForGui([&] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (auto* b = qobject_cast<QMessageBox*>(top); b != nullptr && b->windowTitle() == "Chat write error") box = b;
    }
    return box != nullptr;
  }));
  EXPECT_TRUE(box->text().contains("Error saving chat file to: " + QString::fromUtf8(home_.Path().c_str()) +
                                   "/missing/chat.txt"));
  box->close();
  EXPECT_EQ(window_->GetSaveChatAction()->text(), QString("Save Chat to a&&b.txt"));
}

TEST_F(ChatWindowCuedTest, ClearingTheChatAsksAndOnlyAYesClearsItForEverybody) {
  Say("one");
  ASSERT_TRUE(WaitForRows(1));
  for (const QMessageBox::StandardButton answer : {QMessageBox::Cancel, QMessageBox::Yes}) {
    window_->ClearChatTable();
    auto* question = window_->findChild<QMessageBox*>("clearchatquestion");
    ASSERT_NE(question, nullptr);
    question->button(answer)->click();
    if (answer == QMessageBox::Cancel) {
      Say("two");  // a round trip after the answer: a clear would have come first
      ASSERT_TRUE(WaitForRows(2));
    }
  }
  EXPECT_TRUE(WaitForRows(0));
}

}  // namespace
}  // namespace msgkit
