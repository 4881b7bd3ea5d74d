// ParameterSetContentsEditorTest.cpp — pattern lines typed, added, dropped, pasted and chosen from the predefined menu.
#include "widgets/ParameterSetContentsEditor.h"

#include "controlpoints/FrameAddressProtocolTranslator.h"
#include "db/OrvDBObject.h"
#include "db/OrvParameterSet.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvPopupMenu.h"
#include "qtsupport/SV4DragDropHeader.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>

#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

IndexedBlockAddressSet Pattern(const char* text) {
  IndexedBlockAddressSet pattern;
  // Parsing needs the translator that ApplicationFirst installs. The check is not fatal because
  // gtest allows fatal ones only in functions returning void.
  EXPECT_EQ(pattern.SetFromString(String(text), true), 0) << text;
  return pattern;
}

Queue<IndexedBlockAddressSet> Patterns(std::initializer_list<const char*> texts) {
  Queue<IndexedBlockAddressSet> out;
  for (const char* text : texts) EXPECT_EQ(out.AppendItem(Pattern(text)), 0);
  return out;
}

std::vector<std::string> Texts(const Queue<IndexedBlockAddressSet>& patterns) {
  std::vector<std::string> out;
  // This text form puts names before indices, such as "Input Level 1-3", and so differs from the
  // lines the list shows.
  for (uint32_t i = 0; i < patterns.GetNumItems(); ++i) out.push_back(patterns[i].ToString(true, true).Cstr());
  return out;
}

std::vector<std::string> Lines(const ParameterSetContentsEditor& editor) {
  std::vector<std::string> out;
  // Reads the text as displayed, which keeps names and indices mixed, such as "Input 1-4 Level".
  for (int i = 0; i < editor.GetList()->count(); ++i) out.push_back(editor.GetList()->item(i)->text().toStdString());
  return out;
}

// The patterns of the last change the editor reported.
std::vector<std::string> Reported(const QSignalSpy& spy) {
  // Needs at least one recorded change, since last() on an empty spy is invalid. The conversion
  // relies on the metatype registered in ApplicationFirst.
  return Texts(spy.last()[0].value<Queue<IndexedBlockAddressSet>>());
}

// Drag data as a table of control-point sets sends it: one dragged object per set.
std::unique_ptr<QMimeData> SetsDrag(const std::vector<Queue<IndexedBlockAddressSet>>& sets) {
  // The vector gets its full size at once because the table below keeps pointers to its elements;
  // growing it later would leave them dangling.
  std::vector<OrvParameterSet> objects(sets.size());
  Hashtable<int32_t, const OrvDBObject*> table;
  for (size_t i = 0; i < sets.size(); ++i) {
    objects[i].GetContents() = sets[i];
    // Object ids start at 1, in the order of the sets.
    EXPECT_EQ(table.PutValue(int32_t(i + 1), &objects[i]), 0);
  }
  MessageRef drag = CreateDragMessage(table);
  EXPECT_TRUE(drag);
  return std::unique_ptr<QMimeData>(NewDragMimeData(0, String("ParameterSet"), *drag, QStringLiteral("sets")));
}

// The editor with its drag handlers reachable, as a drag over it would call them.
class DropEditor : public ParameterSetContentsEditor {
 public:
  using ParameterSetContentsEditor::dragEnterEvent;
  using ParameterSetContentsEditor::dropEvent;
};

// Enters and drops; true when the drop was taken.
bool Drop(DropEditor& editor, const QMimeData* mime) {
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, mime, Qt::RightButton, Qt::NoModifier);
  // Both events start out refused, so an accepted one can only be the handler's doing.
  enter.setAccepted(false);
  editor.dragEnterEvent(&enter);
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, mime, Qt::RightButton, Qt::NoModifier);
  drop.setAccepted(false);
  editor.dropEvent(&drop);
  // The two handlers must agree: a drag shown as welcome must not be refused on the drop, nor the
  // other way round.
  EXPECT_EQ(enter.isAccepted(), drop.isAccepted());
  return drop.isAccepted();
}

// Widgets need the application before the fixture's members are made; pattern texts
// need the frame's component names, as the program installs them.
struct ApplicationFirst {
  // As a base class of the fixture this runs before the editor member is constructed, which SetUp
  // would be too late for.
  ApplicationFirst() {
    (void)msgkit_test::PinnedTestApplication();
    // The queue travels through a signal into a QSignalSpy, which stores arguments as QVariant and
    // so needs the type registered.
    qRegisterMetaType<Queue<IndexedBlockAddressSet>>();
    SetAddressProtocolTranslator(&translator);
  }
  // The installed pointer refers to the member below. Clearing it here, before that member is
  // destroyed, keeps the global from dangling.
  ~ApplicationFirst() { SetAddressProtocolTranslator(nullptr); }
  Zeb9AddressProtocolTranslator translator;
};

class ParameterSetContentsEditorTest : public ::testing::Test, private ApplicationFirst {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  }
  void Select(std::initializer_list<int> rows) {
    editor.GetList()->clearSelection();
    // Each row must exist, because item() returns null for one past the end.
    for (int row : rows) editor.GetList()->item(row)->setSelected(true);
  }
  DropEditor editor;
  // Declared after the editor, since it attaches to it on construction.
  QSignalSpy changes{&editor, &ParameterSetContentsEditor::UserChangedContents};
};

TEST_F(ParameterSetContentsEditorTest, ShowsGivenPatternsInDisplayOrderWithoutReporting) {
  // In the first pattern the index is given before the name, yet the line shows "Input 1-4 Level".
  // Setting contents from code is no user change, so nothing is reported.
  editor.SetContents(Patterns({"1-4 Input Level", "Aux *"}));
  EXPECT_EQ(Lines(editor), (std::vector<std::string>{"Input 1-4 Level", "Aux *"}));
  EXPECT_EQ(changes.count(), 0);
}

TEST_F(ParameterSetContentsEditorTest, TypedLinesAreNormalizedAndReportedNamesFirst) {
  struct Row {
    const char* name;
    const char* typed;
    const char* shown;
    std::vector<std::string> reported;
  };
  // The line keeps the typed order and only loses extra spaces, while the report is reordered and
  // folded: 1-2 and 3 join to 1-3. A wildcard next to 3 does not join with it.
  const Row rows[] = {
      {"ExtraSpaces", "  1-4   Input    Level ", "1-4 Input Level", {"Input Level 1-4"}},
      {"AdjacentIndicesFold", "Input 1-2 3 Level", "Input 1-2 3 Level", {"Input Level 1-3"}},
      {"WildcardBreaksAPair", "Input * 3 Level", "Input * 3 Level", {"Input Level * 3"}},
      {"NoPattern", "   ", "", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    editor.SetContents(Queue<IndexedBlockAddressSet>());
    // The list is empty, so this adds the default line at row 0, which the next step overwrites
    // like an edit by the user.
    editor.AddNewSets();
    editor.GetList()->item(0)->setText(QString::fromUtf8(row.typed));
    EXPECT_EQ(editor.GetList()->item(0)->text().toStdString(), row.shown);
    // Checks the last report, the one for the typed text, as adding the line reported too. A blank
    // line still reports, with no patterns in it.
    EXPECT_EQ(Reported(changes), row.reported);
  }
}

TEST_F(ParameterSetContentsEditorTest, AddPatternAddsTheDefaultOrCopiesTheSelection) {
  editor.AddNewSets();
  EXPECT_EQ(Lines(editor), (std::vector<std::string>{"Input * Level"}));
  editor.SetContents(Patterns({"Input 1 Level", "Aux 2", "Bus 3", "Output 4"}));
  // Row 1 is left out, so the copies show that only selected lines are taken, in list order, and
  // appended at the end.
  Select({0, 2, 3});
  // Buttons are found in the order they were created: the first adds and the second deletes.
  editor.findChildren<QPushButton*>()[0]->click();
  EXPECT_EQ(Lines(editor), (std::vector<std::string>{"Input 1 Level", "Aux 2", "Bus 3", "Output 4", "Input 1 Level",
                                                     "Bus 3", "Output 4"}));
  // One report for the default line and one for the three copies together; SetContents in between
  // adds none.
  EXPECT_EQ(changes.count(), 2);
}

TEST_F(ParameterSetContentsEditorTest, DeleteRemovesTheSelectedLinesOnly) {
  editor.SetContents(Patterns({"Input 1 Level", "Aux 2", "Bus 3"}));
  QPushButton* deleteButton = editor.findChildren<QPushButton*>()[1];
  // With no selection there is nothing to delete, so the button stays off until rows are selected.
  EXPECT_FALSE(deleteButton->isEnabled());
  Select({0, 2});
  EXPECT_TRUE(deleteButton->isEnabled());
  deleteButton->click();
  EXPECT_EQ(Lines(editor), (std::vector<std::string>{"Aux 2"}));
  EXPECT_EQ(Reported(changes), (std::vector<std::string>{"Aux 2"}));
  editor.RemoveSelectedSets();  // nothing selected: nothing reported
  EXPECT_EQ(changes.count(), 1);
}

TEST_F(ParameterSetContentsEditorTest, DroppedSetsAddOnlyNewPatternsLastFirst) {
  editor.SetContents(Patterns({"Input 1 Level", "Aux 2"}));
  const auto known = SetsDrag({Patterns({"Aux 2", "Input 1 Level"})});
  EXPECT_TRUE(Drop(editor, known.get())) << "the right kind of data is taken even when nothing is new";
  EXPECT_EQ(changes.count(), 0);

  // "Aux 2" is already listed and is skipped; the other two are added from the back, "Output 4"
  // before "Bus 3".
  const auto fresh = SetsDrag({Patterns({"Bus 3", "Aux 2", "Output 4"})});
  EXPECT_TRUE(Drop(editor, fresh.get()));
  EXPECT_EQ(Lines(editor), (std::vector<std::string>{"Input 1 Level", "Aux 2", "Output 4", "Bus 3"}));
  // Two added lines make one report, not two.
  EXPECT_EQ(changes.count(), 1);

  // A drag of another kind of object must be refused, although it is built by the same function.
  MessageRef other = ObtainMessageFromPool(MakeTypeCode("dbcu"));
  std::unique_ptr<QMimeData> cues(NewDragMimeData(0, String("Cue"), *other, QStringLiteral("cue")));
  EXPECT_FALSE(Drop(editor, cues.get()));
  editor.SetReadOnly(true);
  // The same data was taken a moment ago, so read-only alone is the reason for the refusal.
  EXPECT_FALSE(Drop(editor, fresh.get()));
  EXPECT_EQ(changes.count(), 1);
}

TEST_F(ParameterSetContentsEditorTest, PasteAppendsCopiedPatternsLastFirstKeepingDuplicates) {
  editor.SetContents(Patterns({"Input 1 Level", "Aux 2", "Bus 3"}));
  Select({0, 1});
  ParameterSetContentsListWidget& list = *editor.GetList();
  ASSERT_EQ(list.Copy(), 0);
  // The plain text keeps the list order; the reversal comes with pasting.
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "Input 1 Level\nAux 2");
  ASSERT_EQ(list.Paste(), 0);
  // Pasting does not look for duplicates as dropping does: both copied lines appear again, last
  // first.
  EXPECT_EQ(Lines(editor),
            (std::vector<std::string>{"Input 1 Level", "Aux 2", "Bus 3", "Aux 2", "Input 1 Level"}));
  EXPECT_EQ(changes.count(), 1);

  // The same text that Copy writes is not enough by itself: Paste wants the pattern data that goes
  // with it.
  QApplication::clipboard()->setText(QStringLiteral("Input 1 Level"));
  EXPECT_EQ(list.Paste(), -1) << "plain text is no control-point set";
}

TEST_F(ParameterSetContentsEditorTest, EditFlagsFollowSelectionReadOnlyAndClipboard) {
  // The clipboard is shared between tests, and patterns left there by another one would add the
  // paste flag to the rows below.
  QApplication::clipboard()->setText(QStringLiteral("nothing of ours"));
  ParameterSetContentsListWidget& list = *editor.GetList();
  struct Row {
    const char* name;
    bool readOnly;
    int items;
    std::vector<int> selected;
    uint32_t flags;
    uint32_t counted;
  };
  const uint32_t all = kEditSelectAll | kEditSelect;
  const uint32_t edits = kEditDuplicate | kEditDelete | kEditCut | kEditCopy;
  // New needs only a writable list, selecting needs lines, and the edits need a selection.
  // Read-only takes away whatever changes the list, but copying a selected line remains.
  const Row rows[] = {
      {"Empty", false, 0, {}, kEditNew, 0},
      {"NoSelection", false, 2, {}, kEditNew | all, 0},
      {"TwoSelected", false, 3, {0, 2}, kEditNew | all | edits, 2},
      {"ReadOnlyEmpty", true, 0, {}, 0, 0},
      {"ReadOnlySelected", true, 2, {1}, all | kEditCopy, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Lifts the read-only state left by the previous row before contents and selection are set up
    // again; the row's own state is applied last.
    editor.SetReadOnly(false);
    Queue<IndexedBlockAddressSet> patterns;
    for (int i = 0; i < row.items; ++i) ASSERT_EQ(patterns.AppendItem(Pattern("Input 1 Level")), 0);
    editor.SetContents(patterns);
    list.clearSelection();
    for (int r : row.selected) list.item(r)->setSelected(true);
    editor.SetReadOnly(row.readOnly);
    // Starts at 5 to show that the call adds its count to the variable and does not overwrite it:
    // two selected lines give 7.
    uint32_t selected = 5;
    uint32_t marked = 0;
    EXPECT_EQ(list.GetEditOperationFlags(selected, marked), row.flags);
    EXPECT_EQ(selected, 5 + row.counted);
  }
  editor.SetReadOnly(false);
  editor.SetContents(Patterns({"Aux 2"}));
  list.item(0)->setSelected(true);
  ASSERT_EQ(list.Copy(), 0);
  uint32_t selected = 0;
  uint32_t marked = 0;
  // The clipboard now holds copied patterns, which is what makes pasting available.
  EXPECT_TRUE(list.GetEditOperationFlags(selected, marked) & kEditPaste);
  // The clipboard is unchanged, so losing the paste flag is due to read-only alone.
  editor.SetReadOnly(true);
  EXPECT_FALSE(list.GetEditOperationFlags(selected, marked) & kEditPaste);
}

TEST_F(ParameterSetContentsEditorTest, ReadOnlyDisablesTheListAndButtons) {
  editor.SetContents(Patterns({"Aux 2"}));
  // A selected line would normally enable the delete button, so the check below shows that
  // read-only overrides the selection.
  editor.GetList()->item(0)->setSelected(true);
  editor.SetReadOnly(true);
  EXPECT_FALSE(editor.GetList()->isEnabled());
  for (QPushButton* button : editor.findChildren<QPushButton*>()) EXPECT_FALSE(button->isEnabled());
  // Drops are switched off at the widget itself, in addition to the refusal in the handlers.
  EXPECT_FALSE(editor.acceptDrops());
  editor.SetReadOnly(false);
  EXPECT_TRUE(editor.GetList()->isEnabled());
  EXPECT_TRUE(editor.acceptDrops());
}

TEST_F(ParameterSetContentsEditorTest, PredefinedMenuGroupsPatternsByFirstNameAndRetypesTheRow) {
  editor.SetContents(Patterns({"Aux 2", "Bus 3"}));
  editor.ShowContextMenu(1, *editor.GetList()->item(1));
  // Looks at direct children only; a recursive search would also find the submenus inside the
  // menu.
  auto* menu = editor.findChild<OrvPopupMenu*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_NE(menu, nullptr);
  const QList<OrvPopupMenu*> submenus = menu->findChildren<OrvPopupMenu*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_FALSE(submenus.isEmpty());
  // The ids run -1, -2, -3 and so on across all submenus without starting over, so an id alone
  // identifies a pattern.
  int expectedId = -1;
  QStringList titles;
  QAction* chosen = nullptr;
  for (OrvPopupMenu* submenu : submenus) {
    EXPECT_FALSE(titles.contains(submenu->title())) << "one submenu per first name";
    titles << submenu->title();
    for (QAction* action : submenu->actions()) {
      EXPECT_EQ(submenu->GetIdForAction(action), expectedId--);
      EXPECT_TRUE(action->text().startsWith(submenu->title() + " ")) << action->text().toStdString();
      if (chosen == nullptr) chosen = action;
    }
  }
  EXPECT_TRUE(titles.contains("Input"));
  ASSERT_NE(chosen, nullptr);
  // The text is copied before the menu is hidden, for comparison with the row afterwards.
  const std::string text = chosen->text().toStdString();
  menu->hide();

  // Row 1 and id -1, the id of the first action, are passed as if the user had picked it.
  editor.PatternChosen(0, 1, -1, chosen);
  EXPECT_EQ(editor.GetList()->item(1)->text().toStdString(), text);
  EXPECT_EQ(changes.count(), 2) << "the retyped row, then the choice";
  editor.ShowContextMenu(0, *editor.GetList()->item(0));
  EXPECT_EQ(editor.findChildren<OrvPopupMenu*>(QString(), Qt::FindDirectChildrenOnly).size(), 1) << "built once";
  // Hides the reopened popup so that it does not stay on screen past the test.
  editor.findChild<OrvPopupMenu*>(QString(), Qt::FindDirectChildrenOnly)->hide();
}

}  // namespace
}  // namespace msgkit
