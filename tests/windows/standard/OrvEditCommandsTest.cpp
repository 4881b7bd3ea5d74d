// OrvEditCommandsTest.cpp — the Edit menu following the focused clipboard target, and refused deletes.
#include "windows/standard/OrvEditCommands.h"

#include "db/OrvDBObject.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/EditMenuHook.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "qtsupport/SV4DragDropHeader.h"
#include "qtsupport/WindowTypes.h"
#include "support/ScopedTemporaryFolder.h"
#include "windows/standard/OrvStandardWindow.h"
#include "windows/ServerListener.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdlib>
#include <string>

namespace msgkit {
namespace {

// The smallest window that can be built: it has no arguments and only supplies the window type
// that the base class asks for.
class PlainWindow : public OrvStandardWindow {
 public:
  PlainWindow() : OrvStandardWindow(Queue<String>(), kAllWindowTypesAllowed) {}
  [[nodiscard]] uint32_t GetWindowType() const override { return MakeTypeCode("ovw@"); }
};

// A focusable view that counts what the Edit menu asked of it.
class CountingTarget : public QWidget, public IClipboardTarget {
 public:
  // A plain QWidget takes no focus from Tab or a click, so the policy is set here. The two names
  // are kept as pointers and not copied; the tests pass string literals, which outlive the widget.
  CountingTarget(const char* singular, const char* plural, QWidget* parent)
      : QWidget(parent), singular_(singular), plural_(plural) {
    setFocusPolicy(Qt::StrongFocus);
  }
  // The counts are added to what the caller passes in, not assigned, while the flags are returned
  // as they stand.
  uint32_t GetEditOperationFlags(uint32_t& selectedItems, uint32_t& markedItems) override {
    selectedItems += selected;
    markedItems += marked;
    return flags;
  }
  // Commands that no test needs to tell apart share one counter. Copy and Delete have their own
  // because their counts are checked.
  int32_t New() override { return Count(); }
  int32_t Duplicate() override { return Count(); }
  // Each delete raises deletes, and a forced one raises forcedDeletes as well, so a test can tell
  // that a delete arrived without force.
  int32_t Delete(bool force) override {
    forcedDeletes += force ? 1 : 0;
    deletes++;
    return 0;
  }
  int32_t Copy() override {
    copies++;
    return 0;
  }
  int32_t Paste() override { return Count(); }
  int32_t SelectAll() override { return Count(); }
  int32_t Select() override { return Count(); }
  String GetItemTypeName(bool plural) const override { return plural ? plural_ : singular_; }
  // Writing the public fields notifies nobody. A test has to call this after changing them, or the
  // Edit menu keeps its earlier texts and counts.
  void Changed() { UpdateEditMenuSlot(this); }

  uint32_t selected = 0;
  uint32_t marked = 0;
  // New and Paste are absent by default, which is why the tests expect those two menu entries to
  // be disabled.
  uint32_t flags = kEditCopy | kEditDelete | kEditSelectAll;
  int copies = 0;
  int deletes = 0;
  int forcedDeletes = 0;
  int others = 0;

 protected:
  // Gaining focus also reports to the Edit menu, so setFocus on a target is enough to start a
  // refresh.
  void focusInEvent(QFocusEvent* event) override {
    QWidget::focusInEvent(event);
    Changed();
  }

 private:
  int32_t Count() {
    others++;
    return 0;
  }
  const char* singular_;
  const char* plural_;
};

// A 'Cres' reply: refused paths with their referrers, then "odcnt" and the check text.
MessageRef DeleteReply(const std::vector<std::pair<std::string, std::string>>& refused, int32_t tried,
                       const char* checkText) {
  // Each refused path is a field name and its referrer the string value; an empty referrer means
  // that none is known. A negative count leaves "odcnt" out, and a null check text leaves out the
  // "checkrefs" sub-message, so tests can build incomplete replies.
  MessageRef reply = GetMessageFromPool(MakeTypeCode("Cres"));
  for (const auto& [path, by] : refused) EXPECT_EQ(reply->AppendString(path.c_str(), by.c_str()), 0);
  if (tried >= 0) EXPECT_EQ(reply->AppendInt32("odcnt", tried), 0);
  if (checkText != nullptr) {
    // The check text is nested: a string field "checkrefs" inside a message that is itself stored
    // under "checkrefs".
    MessageRef checks = GetMessageFromPool();
    EXPECT_EQ(checks->AppendString("checkrefs", checkText), 0);
    EXPECT_EQ(reply->AppendMessage("checkrefs", checks), 0);
  }
  return reply;
}

class OrvEditCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(appReady_);
    ASSERT_EQ(home_.Create("sonavo-editcmd", "HOME"), 0);
  }
  // Shows `window` with two targets and a push button, and waits until it is active.
  void ShowWithTargets(PlainWindow& window) {
    // The client area owns the layout and the three widgets. The fixture's pointers are therefore
    // valid only while the test's window exists.
    auto* layout = new QVBoxLayout(window.GetClientArea());
    cues_ = new CountingTarget("Cue", "Cues", window.GetClientArea());
    sets_ = new CountingTarget("Index Set", "Index Sets", window.GetClientArea());
    button_ = new QPushButton("x", window.GetClientArea());
    layout->addWidget(cues_);
    layout->addWidget(sets_);
    layout->addWidget(button_);
    window.show();
    window.activateWindow();
    // GTEST_SKIP returns from this helper only, not from the test that called it. Each caller has
    // to check IsSkipped afterwards and return by itself.
    if (!QTest::qWaitForWindowActive(&window)) GTEST_SKIP() << "offscreen cannot activate the window";
  }
  static QString ItemText(PlainWindow& window, uint32_t bit) {
    return window.GetEditCommands()->GetItemAction(bit)->text();
  }

  // This initializer runs while the fixture is constructed, so the application exists before SetUp
  // and before any window. SetUp only checks the result.
  bool appReady_ = msgkit_test::PinnedTestApplication() != nullptr;
  msgkit_test::ScopedTemporaryFolder home_;
  CountingTarget* cues_ = nullptr;
  CountingTarget* sets_ = nullptr;
  QPushButton* button_ = nullptr;
};

// The name comes from the kind word followed by "/", wherever it stands in the path, so a leading
// "svproj/" makes no difference. An unknown kind such as "keymaps" keeps its number and becomes
// "Item 3".
TEST(DatabasePathDisplayNameTest, NamesTheKindAndNumberOfEachPath) {
  struct Row {
    const char* path;
    const char* expected;
  };
  const Row rows[] = {
      {"svproj/default/cuelists/7", "Cue List 7"},
      {"svproj/default/subcues/12", "Subcue 12"},  // "subcues" holds "cues": Subcue wins
      {"default/cues/40", "Cue 40"},
      {"default/csets/2", "Index Set 2"},
      {"default/psets/x9", "Control Point Set 0"},  // non-digits count as 0
      {"default/stypes/5", "Subcue Type 5"},
      {"default/keymaps/3", "Item 3"},
      {"cuesheet", "Item"},                // a kind word without a following "/" is no match
      {"default/cuelists", "Item 0"},      // no "/" after the kind word: the last number
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(DatabasePathDisplayName(row.path), QString::fromUtf8(row.expected));
  }
}

// The closing sentence is the tried count minus the refused paths: 20 - 12 gives 8 "were deleted",
// and 5 - 4 gives 1 "was deleted". The verb follows the number of deleted items.
TEST(DeletesFailedTextTest, ListsAtMostTenRefusedItemsThenTheCountSentence) {
  struct Row {
    const char* name;
    MessageRef reply;
    const char* expected;
  };
  std::vector<std::pair<std::string, std::string>> twelve;
  for (int i = 1; i <= 12; i++) twelve.push_back({"svproj/default/cues/" + std::to_string(i), ""});
  // The expected text names refused items 1 to 10 and puts "[...]" in place of 11 and 12, though
  // all twelve count in the sum. An empty referrer ends the line after "is referenced".
  std::string twelveText = "Some items were not deleted because they are referenced:\n\n";
  for (int i = 1; i <= 10; i++) twelveText += "Cue " + std::to_string(i) + " is referenced\n";
  twelveText += "[...]\n\n8 out of 20 selected items were deleted.";
  // The first row points into twelveText, so that string must stay alive and unchanged while the
  // rows are in use.
  const Row rows[] = {
      {"TwelveRefused", DeleteReply(twelve, 20, nullptr), twelveText.c_str()},
      {"OneDeletedOfFive",
       DeleteReply({{"svproj/default/cues/1", "svproj/default/cuelists/7"},
                    {"svproj/default/cues/2", ""},
                    {"svproj/default/psets/3", "svproj/default/subcues/4"},
                    {"svproj/default/csets/4", "svproj/default/cues/9"}},
                   5, "x"),
       "Some items were not deleted because they are referenced:\n\nCue 1 is referenced by Cue List 7\n"
       "Cue 2 is referenced\nControl Point Set 3 is referenced by Subcue 4\nIndex Set 4 is referenced by Cue 9\n"
       "\n\n1 out of 5 selected items was deleted."},
      // Without "odcnt" nothing counts as tried: the difference goes negative.
      {"NoCount", DeleteReply({{"svproj/default/cues/1", ""}}, -1, nullptr),
       "Some items were not deleted because they are referenced:\n\nCue 1 is referenced\n\n\n"
       "-1 out of 0 selected items were deleted."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(BuildDeletesFailedText(*row.reply, "..."), QString::fromUtf8(row.expected));
  }
}

// Everything up to and including the last "svproj/" is cut from a path, so
// "a/svproj/b/svproj/default/csets/4" becomes "default/csets/4". A path without that root is
// passed on unchanged.
TEST(ForceDeleteRequestTest, CarriesTheCheckTextAndThePathsBelowTheProjectRoot) {
  const MessageRef reply = DeleteReply({{"svproj/default/cues/1", "svproj/default/cuelists/7"},
                                        {"default/psets/3", ""},
                                        {"svproj/", ""},  // nothing below the root: left out
                                        {"a/svproj/b/svproj/default/csets/4", ""}},
                                       6, "cuelists");
  const MessageRef request = BuildForceDeleteRequest(*reply);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->what, MakeTypeCode("CueH"));
  String text;
  ASSERT_EQ(request->ReadString("removerefs", text), 0);
  EXPECT_STREQ(text.Cstr(), "cuelists");
  const char* expectedKeys[] = {"default/cues/1", "default/psets/3", "default/csets/4"};
  // Four paths went in and three keys come out, because "svproj/" has nothing left after the cut.
  // The others keep the order of the reply.
  ASSERT_EQ(request->CountFieldItems("!SnKy", kStringTypeCode), 3u);
  for (uint32_t i = 0; i < 3; i++) {
    ASSERT_EQ(request->ReadString("!SnKy", i, text), 0);
    EXPECT_STREQ(text.Cstr(), expectedKeys[i]);
  }
  // A reply without the check text forces no reference removal.
  const MessageRef bare = BuildForceDeleteRequest(*DeleteReply({{"svproj/default/cues/1", ""}}, 1, nullptr));
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->HasField("removerefs"));
}

// Delete uses the singular only for exactly one selected item; with none or two it reads "Delete
// Cues". New always names a single item, and Select All always names several.
TEST_F(OrvEditCommandsTest, ItemTextsFollowTheSelectionOfTheFocusedTarget) {
  PlainWindow window;
  ShowWithTargets(window);
  // The skip inside ShowWithTargets ended only that helper, so the test has to leave here itself.
  if (IsSkipped()) return;
  struct Row {
    uint32_t selected;
    const char* deleteText;
    const char* newText;
  };
  const Row rows[] = {{1, "Delete Cue", "New Cue"}, {2, "Delete Cues", "New Cue"}, {0, "Delete Cues", "New Cue"}};
  cues_->setFocus();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.selected);
    cues_->selected = row.selected;
    cues_->Changed();
    // The refresh may run after Changed returns. Waiting until the menu's own count equals the
    // row's keeps the checks from reading the texts of the previous row.
    ASSERT_TRUE(msgkit_test::WaitForGui([&] { return window.GetEditCommands()->GetSelectedCount() == row.selected; }));
    EXPECT_EQ(ItemText(window, kEditDelete), row.deleteText);
    EXPECT_EQ(ItemText(window, kEditNew), row.newText);
    EXPECT_EQ(ItemText(window, kEditSelectAll), "Select All Cues");
    EXPECT_TRUE(ItemText(window, kEditSelect).startsWith("Select Cues"));
    EXPECT_EQ(ItemText(window, kEditUniquify), "Individualize Subcues");  // never follows the target
  }
  // Enabled exactly as the target's flags say.
  EXPECT_TRUE(window.GetEditCommands()->GetItemAction(kEditCopy)->isEnabled());
  EXPECT_TRUE(window.GetEditCommands()->GetItemAction(kEditDelete)->isEnabled());
  // The target's default flags hold Copy, Delete and Select All, so Paste and New have to be off.
  EXPECT_FALSE(window.GetEditCommands()->GetItemAction(kEditPaste)->isEnabled());
  EXPECT_FALSE(window.GetEditCommands()->GetItemAction(kEditNew)->isEnabled());
}

TEST_F(OrvEditCommandsTest, CommandsReachTheLastTargetAfterFocusMovedToAButton) {
  PlainWindow window;
  ShowWithTargets(window);
  if (IsSkipped()) return;
  cues_->setFocus();
  // The target must really have had the focus before it moves on, otherwise there would be no last
  // target for the menu to remember.
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return cues_->hasFocus(); }));
  button_->setFocus();
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return button_->hasFocus(); }));
  // The button is not a clipboard target, so focusing it must not replace the remembered one.
  EXPECT_EQ(window.GetEditCommands()->GetCurrentClipboardTarget(), cues_);
  // QAction::trigger does nothing on a disabled action. Enabling it first means that the check is
  // about where the command goes, not about the current flags.
  window.GetEditCommands()->GetItemAction(kEditCopy)->setEnabled(true);
  window.GetEditCommands()->GetItemAction(kEditCopy)->trigger();
  window.GetEditCommands()->GetItemAction(kEditDelete)->setEnabled(true);
  window.GetEditCommands()->GetItemAction(kEditDelete)->trigger();
  EXPECT_EQ(cues_->copies, 1);
  EXPECT_EQ(cues_->deletes, 1);
  EXPECT_EQ(cues_->forcedDeletes, 0);  // the menu's Delete never forces
  EXPECT_EQ(sets_->copies, 0);
}

// Only the current target may change the menu. Had the second target taken over, the text would
// name index sets and the count would be 3.
TEST_F(OrvEditCommandsTest, AnotherTargetsChangeLeavesTheMenuAlone) {
  PlainWindow window;
  ShowWithTargets(window);
  if (IsSkipped()) return;
  cues_->selected = 1;
  cues_->setFocus();
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return ItemText(window, kEditDelete) == "Delete Cue"; }));
  sets_->selected = 3;
  sets_->Changed();
  // That nothing happened cannot be waited for, so the current target makes a visible change of
  // its own, and its marked count of 2 shows that a refresh has run.
  cues_->marked = 2;
  cues_->Changed();  // a refresh that does run, after any the other target might have caused
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return window.GetEditCommands()->GetMarkedCount() == 2; }));
  EXPECT_EQ(ItemText(window, kEditDelete), "Delete Cue");
  EXPECT_EQ(window.GetEditCommands()->GetSelectedCount(), 1u);
}

TEST_F(OrvEditCommandsTest, SelectionSummaryHasASelectedAndAMarkedForm) {
  PlainWindow window;
  ShowWithTargets(window);
  if (IsSkipped()) return;
  struct Row {
    uint32_t selected;
    uint32_t marked;
    const char* expected;
  };
  // The four rows cover marked only, selected only, both, and neither. With both, the noun belongs
  // to the selected count: 1 gives "1 Cue selected", and the marked part has no noun.
  const Row rows[] = {{0, 4, "4 Cues marked."},
                      {3, 0, "3 Cues selected."},
                      {1, 2, "1 Cue selected, 2 marked."},
                      {0, 0, ""}};
  cues_->setFocus();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.expected);
    cues_->selected = row.selected;
    cues_->marked = row.marked;
    cues_->Changed();
    // Both counts are compared because one alone may already match from the row before.
    ASSERT_TRUE(msgkit_test::WaitForGui([&] {
      return window.GetEditCommands()->GetSelectedCount() == row.selected &&
             window.GetEditCommands()->GetMarkedCount() == row.marked;
    }));
    EXPECT_EQ(window.GetEditCommands()->GetSelectionSummaryText(), row.expected);
    // With an empty summary the check below would only ask whether the status text ends in a
    // space, so that row is left out.
    if (row.expected[0] != '\0') {
      EXPECT_TRUE(window.GetStatusText().endsWith(QString(" ") + row.expected)) << window.GetStatusText().toStdString();
    }
  }
}

TEST_F(OrvEditCommandsTest, PasteShowsTheDescriptionOfTheProgramsClipboardData) {
  PlainWindow window;
  ShowWithTargets(window);
  if (IsSkipped()) return;
  cues_->setFocus();
  // The clipboard is shared by the whole application, so the test sets a known content first. Text
  // from elsewhere has no description, and the entry falls back to the target's plural name.
  QGuiApplication::clipboard()->setText("foreign text");
  cues_->Changed();
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return ItemText(window, kEditPaste) == "Paste Cues"; }));
  MessageRef payload = GetMessageFromPool(MakeTypeCode("Cue0"));
  // No dragged objects in it, so the many-objects text is the description.
  ASSERT_EQ(SetDragDescription(*payload, "1 Cue", "2 Cues \"Intro\""), 0);
  ASSERT_EQ(PutMimeDataOnClipboard(NewDragMimeData(1, "d", *payload, "t")), 0);
  // The new refresh makes the menu look at the clipboard again; the entry is then "Paste "
  // followed by the stored description.
  cues_->Changed();
  EXPECT_TRUE(msgkit_test::WaitForGui([&] { return ItemText(window, kEditPaste) == "Paste 2 Cues \"Intro\""; }))
      << ItemText(window, kEditPaste).toStdString();
}

TEST_F(OrvEditCommandsTest, RefusedDeleteReportOffersAForcedDeleteSentAsOneTitledBatch) {
  ServerListener mixer;
  ServerListener automation;
  ASSERT_TRUE(mixer.Ok() && automation.Ok());
  // The pool is declared before the window, so it is destroyed after it. The window holds a
  // pointer to the pool and must not outlive it.
  OrvMessageTransceiverThreadPool pool(msgkit_test::TestApplication());
  PlainWindow window;
  window.SetConnectionMaster(&pool);
  // The pool and the listeners' ports are set before ConnectTo, so that the window connects to
  // these two local listeners.
  window.SetPortBases(mixer.Port(), automation.Port());
  window.SetHostDaemonPort(1);
  window.InitializeWindow();
  window.show();
  window.ConnectTo("127.0.0.1");
  ASSERT_TRUE(mixer.Accept());
  ASSERT_TRUE(automation.Accept());
  // The forced delete goes out over the automation connection, so both connections must be up
  // before the report is handed in.
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return window.IsMixerConnected() && window.IsAutomationConnected(); }));

  // The report arrives as the cue server's message and shows the box.
  window.MessageReceivedFromAutomation(DeleteReply({{"svproj/default/cues/1", "svproj/default/cuelists/7"}}, 2, "c"));
  QMessageBox* box = nullptr;
  // The search asks for a visible box with the right title. The pointer is set inside the wait and
  // used after it.
  ASSERT_TRUE(msgkit_test::WaitForGui([&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* b = qobject_cast<QMessageBox*>(w);
      if (b != nullptr && b->isVisible() && b->windowTitle() == "Couldn't delete items") box = b;
    }
    return box != nullptr;
  }));
  EXPECT_EQ(box->button(QMessageBox::Yes)->text(), "Force Delete (Caution)");
  EXPECT_TRUE(box->text().contains("Cue 1 is referenced by Cue List 7"));
  // Cancel is the default button, so pressing Enter does not start a forced delete.
  EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Cancel));

  // Cancel sends nothing; the forced delete after it is the first delete request on the wire.
  window.GetEditCommands()->DeletesFailedResponse(QMessageBox::Cancel,
                                                  DeleteReply({{"svproj/default/cues/99", ""}}, 1, "c"));
  // Yes with an empty report must send nothing either. If this call or the cancelled one before it
  // did send, the first titled batch would not carry the key checked below.
  window.GetEditCommands()->DeletesFailedResponse(QMessageBox::Yes, MessageRef());
  box->button(QMessageBox::Yes)->click();
  MessageRef batch;
  // Other messages may come first on this connection, so up to 200 are read until a batch with an
  // undo title appears. An empty message ends the test at once.
  for (int i = 0; i < 200 && !batch; i++) {
    MessageRef m = automation.ReadMessage();
    ASSERT_TRUE(m);
    if (m->what == MakeTypeCode("!Pc=") && m->HasField("undotitle")) batch = m;
  }
  ASSERT_TRUE(batch);
  String title;
  ASSERT_EQ(batch->ReadString("undotitle", title), 0);
  EXPECT_STREQ(title.Cstr(), "Force-Delete Items");
  MessageRef request;
  // The name "!SnKy" serves on two levels: in the batch it holds the request message, and in the
  // request it holds the path as a string.
  ASSERT_EQ(batch->ReadMessage("!SnKy", request), 0);
  EXPECT_EQ(request->what, MakeTypeCode("CueH"));
  String key;
  ASSERT_EQ(request->ReadString("!SnKy", key), 0);
  // The path has lost its "svproj/" root, and "removerefs" below repeats the check text "c" of the
  // report.
  EXPECT_STREQ(key.Cstr(), "default/cues/1");
  String removeRefs;
  ASSERT_EQ(request->ReadString("removerefs", removeRefs), 0);
  EXPECT_STREQ(removeRefs.Cstr(), "c");
}

}  // namespace
}  // namespace msgkit
