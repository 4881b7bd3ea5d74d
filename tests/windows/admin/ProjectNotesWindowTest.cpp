// ProjectNotesWindowTest.cpp — the project notes window without a server: menu, upload timer, server updates, edit operations and the saved text.
#include "windows/admin/ProjectNotesWindow.h"

#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/WindowTypes.h"
#include "support/LogCapture.h"
#include "support/ScopedTemporaryFolder.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace msgkit {
namespace {

uint64_t gNotesTestNowMicros = 0;
uint64_t NotesTestClock() { return gNotesTestNowMicros; }

MessageRef NotesMessage(const char* text) {
  MessageRef message = GetMessageFromPool(0);
  EXPECT_EQ(message->AppendString(String(kProjectNotesField), String(text)), 0);
  return message;
}

// Top-level message boxes with `title`; closes and forgets them when `close`.
int CountNotesBoxes(const QString& title, bool close) {
  int count = 0;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(top);
    if (box == nullptr || box->windowTitle() != title || !box->isVisible()) continue;
    ++count;
    if (close && !box->buttons().isEmpty()) box->buttons().front()->click();
  }
  return count;
}

const QString kConflictTitle = QStringLiteral("Project notes changed elsewhere");

class ProjectNotesWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    ASSERT_EQ(home_.Create("sonavo-notes", "HOME"), 0);
    gNotesTestNowMicros = 5000000;
    window_ = std::make_unique<ProjectNotesWindow>(Queue<String>(), kAllWindowTypesAllowed);
    window_->SetClock(&NotesTestClock);
  }
  void TearDown() override {
    (void)CountNotesBoxes(kConflictTitle, true);
    window_.reset();
  }
  void Type(const QString& text) {
    QTextCursor cursor = Editor()->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
  }
  ProjectNotesTextEdit* Editor() const { return window_->GetNotesEditor(); }

  msgkit_test::ScopedTemporaryFolder home_;
  std::unique_ptr<ProjectNotesWindow> window_;
};

TEST_F(ProjectNotesWindowTest, IsTypeOvwGWithNotesMenuAndReadOnlyGreyEditorWhileDisconnected) {
  EXPECT_EQ(window_->GetWindowType(), MakeTypeCode("ovwG"));
  QSize size;
  window_->GetDefaultSize(size);
  EXPECT_EQ(size, QSize(600, 350));
  QAction* entry = nullptr;
  for (QAction* action : window_->menuBar()->actions()) {
    if (action->text() == "&Notes") entry = action;
  }
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->menu(), window_->GetNotesMenu());
  QStringList texts;
  for (QAction* action : window_->GetNotesMenu()->actions()) texts << (action->isSeparator() ? "-" : action->text());
  ASSERT_EQ(texts.size(), 4);
  EXPECT_EQ(texts[0], "C&lear Notes");
  EXPECT_EQ(texts[1], "-");
  EXPECT_TRUE(texts[2].startsWith("Save Notes As") && texts[2].size() > QString("Save Notes As").size());
  EXPECT_TRUE(texts[3].startsWith("Save Notes") && !texts[3].startsWith("Save Notes As"));

  window_->UpdateWindowStatus();
  EXPECT_TRUE(Editor()->isReadOnly());
  EXPECT_FALSE(window_->GetClearNotesAction()->isEnabled());
  EXPECT_EQ(Editor()->palette().color(QPalette::Base),
            QApplication::palette().color(QPalette::Disabled, QPalette::Window));
}

TEST_F(ProjectNotesWindowTest, AnUploadWaitsUntilTheTextHasBeenQuietForASecond) {
  // Typing every 200 ms for five seconds: every timer finds a recent change.
  for (int key = 0; key < 25; ++key) {
    Type("x");
    EXPECT_TRUE(window_->HasUnsentChanges());
    gNotesTestNowMicros += 200000;
    window_->TimerExpired();
    ASSERT_NE(window_->GetLastChangeTime(), -1) << key;
  }
  const int64_t last = window_->GetLastChangeTime();
  EXPECT_EQ(last, static_cast<int64_t>(gNotesTestNowMicros) - 200000);
  const struct {
    int64_t sinceLastMicros;
    bool uploads;
  } timers[] = {{500000, false}, {999999, false}, {1000000, true}};
  for (const auto& timer : timers) {
    SCOPED_TRACE(timer.sinceLastMicros);
    gNotesTestNowMicros = static_cast<uint64_t>(last + timer.sinceLastMicros);
    window_->TimerExpired();
    EXPECT_EQ(window_->GetLastChangeTime() == -1, timer.uploads);
  }
  // Not connected: the upload sent nothing and the text stays unsent for the next one.
  EXPECT_TRUE(window_->HasUnsentChanges());
  window_->TimerExpired();  // a stray timer with nothing pending
  EXPECT_EQ(window_->GetLastChangeTime(), -1);
}

TEST_F(ProjectNotesWindowTest, ServerTextReplacesCleanTextButNeverUnsentLocalChanges) {
  const struct {
    const char* name;
    const char* local;  // typed before the update; null: the window holds the server's "old"
    MessageRef update;
    const char* shown;
    bool box;
    bool unsent;
  } rows[] = {
      {"new text", nullptr, NotesMessage("Grüße\nnew"), "Grüße\nnew", false, false},
      {"node removed", nullptr, MessageRef(), "", false, false},
      {"no notes field", nullptr, GetMessageFromPool(0), "old", false, false},
      {"unsent local text", "mine", NotesMessage("theirs"), "oldmine", true, true},
      {"unsent, node removed", "mine", MessageRef(), "oldmine", true, true},
      {"unsent, same text arrives", "mine", NotesMessage("oldmine"), "oldmine", false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    window_ = std::make_unique<ProjectNotesWindow>(Queue<String>(), kAllWindowTypesAllowed);
    window_->SetClock(&NotesTestClock);
    window_->NodeDataUpdated(String(kProjectNotesPath), NotesMessage("old"));
    ASSERT_EQ(Editor()->toPlainText(), "old");
    ASSERT_FALSE(window_->HasUnsentChanges());
    ASSERT_EQ(window_->GetLastChangeTime(), -1);
    if (row.local != nullptr) Type(QString::fromUtf8(row.local));
    window_->NodeDataUpdated(String(kProjectNotesPath), row.update);
    EXPECT_EQ(Editor()->toPlainText(), QString::fromUtf8(row.shown));
    EXPECT_EQ(window_->HasUnsentChanges(), row.unsent);
    EXPECT_EQ(CountNotesBoxes(kConflictTitle, true), row.box ? 1 : 0);
    // A server text is never sent back; kept local text is still on its way.
    EXPECT_EQ(window_->GetLastChangeTime() != -1, row.unsent);
  }
  const QString before = Editor()->toPlainText();
  window_->NodeDataUpdated(String("default/title"), NotesMessage("elsewhere"));
  EXPECT_EQ(Editor()->toPlainText(), before);
}

TEST_F(ProjectNotesWindowTest, EditMenuOperationsFollowTheSelectionAndTheReadOnlyState) {
  QApplication::clipboard()->setText("clip");
  const uint32_t always = kEditSelectAll | kEditSelect;
  const struct {
    bool readOnly;
    bool selection;
    uint32_t flags;
  } rows[] = {
      {true, false, always},
      {true, true, always | kEditCopy},
      {false, false, always | kEditPaste},
      {false, true, always | kEditDuplicate | kEditDelete | kEditCut | kEditCopy | kEditPaste},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.readOnly << row.selection);
    window_ = std::make_unique<ProjectNotesWindow>(Queue<String>(), kAllWindowTypesAllowed);
    window_->NodeDataUpdated(String(kProjectNotesPath), NotesMessage("one two"));
    Editor()->setReadOnly(row.readOnly);
    if (row.selection) Editor()->selectAll();
    uint32_t selected = 0;
    uint32_t marked = 0;
    EXPECT_EQ(Editor()->GetEditOperationFlags(selected, marked), row.flags);
    EXPECT_EQ(Editor()->Duplicate() == 0, !row.readOnly && row.selection);
    EXPECT_EQ(Editor()->toPlainText(), !row.readOnly && row.selection ? "one twoone two" : "one two");
  }
  window_ = std::make_unique<ProjectNotesWindow>(Queue<String>(), kAllWindowTypesAllowed);
  window_->NodeDataUpdated(String(kProjectNotesPath), NotesMessage("one two"));
  Editor()->setReadOnly(false);
  QTextCursor cursor = Editor()->textCursor();
  cursor.setPosition(0);
  cursor.setPosition(4, QTextCursor::KeepAnchor);
  Editor()->setTextCursor(cursor);
  ASSERT_EQ(Editor()->Delete(false), 0);
  EXPECT_EQ(Editor()->toPlainText(), "two");
  EXPECT_TRUE(window_->HasUnsentChanges());
  EXPECT_EQ(Editor()->New(), -1);
  EXPECT_EQ(Editor()->Select(), -1);
  EXPECT_EQ(QString::fromUtf8(Editor()->GetItemTypeName(false).Cstr()), "Text");
}

TEST_F(ProjectNotesWindowTest, SavedFileHoldsTheTextExactlyAndLeavesAnUnsentChangeUnsent) {
  window_->NodeDataUpdated(String(kProjectNotesPath), NotesMessage("Zeile 1\nGrüße"));
  Type("!");
  const QString base = QString::fromUtf8(home_.Path().c_str());
  window_->SaveNotesAs({base + "/a&b"});
  EXPECT_EQ(window_->GetSavePath(), base + "/a&b.txt");
  QFile file(base + "/a&b.txt");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("Zeile 1\nGr\xc3\xbc\xc3\x9f" "e!"));  // UTF-8, no line feed added
  EXPECT_EQ(window_->GetSaveNotesAction()->text(), "Save Notes to a&&b.txt");
  EXPECT_FALSE(Editor()->document()->isModified());
  EXPECT_TRUE(window_->HasUnsentChanges());  // the file is no upload
  EXPECT_NE(window_->GetLastChangeTime(), -1);

  // Saving again replaces the file's contents.
  Editor()->selectAll();
  ASSERT_EQ(Editor()->Delete(false), 0);
  Type("short");
  window_->SaveNotes();
  file.close();
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("short"));

  msgkit_test::LogCapture log(kLogError);
  const QString missing = base + "/missing/notes.txt";
  window_->SaveNotesAs({missing});
  const QString title = QStringLiteral("Notes write error");
  QMessageBox* box = nullptr;
  ASSERT_TRUE(msgkit_test::WaitForGui([&] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (auto* b = qobject_cast<QMessageBox*>(top); b != nullptr && b->windowTitle() == title) box = b;
    }
    return box != nullptr;
  }));
  EXPECT_TRUE(box->text().contains("Error saving Project Notes to: " + missing)) << box->text().toStdString();
  box->close();
}

TEST_F(ProjectNotesWindowTest, AReplacingWindowKeepsTextThatCouldNotBeSent) {
  Type("Cue 12 moved to after the interval");
  ASSERT_TRUE(window_->HasUnsentChanges());
  Message state;
  ASSERT_EQ(window_->SaveReplacementState(state), 0);
  auto replacement = std::make_unique<ProjectNotesWindow>(Queue<String>(), kAllWindowTypesAllowed);
  uint32_t mode = 0;
  ASSERT_EQ(replacement->RestoreState(state, mode), 0);
  ASSERT_TRUE(msgkit_test::WaitForGui(
      [&] { return replacement->GetNotesEditor()->toPlainText() == "Cue 12 moved to after the interval"; }));
  EXPECT_TRUE(replacement->HasUnsentChanges());  // still to be sent, by the new window
  // Text the server has is not carried: the replacement shows the server's.
  auto clean = std::make_unique<ProjectNotesWindow>(Queue<String>(), kAllWindowTypesAllowed);
  Message cleanState;
  ASSERT_EQ(clean->SaveReplacementState(cleanState), 0);
  EXPECT_FALSE(cleanState.HasField("ovsw_unsent"));
}

}  // namespace
}  // namespace msgkit
