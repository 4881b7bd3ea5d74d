// SubcueLibraryWindowTest.cpp — the subcue library window: the type filter, window messages and window state.
#include "windows/cues/SubcueLibraryWindow.h"

#include "db/OrvSubcueHeader.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/WindowTypes.h"
#include "widgets/OrvChooserWidget.h"
#include "windows/cues/SubcueLibraryTableWidget.h"

#include <QAction>
#include <QLineEdit>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

// Builds the message a subcue's node would carry, so a filter can be tested on it without a
// server. EXPECT is used since ASSERT cannot leave a function that returns a value.
MessageRef LibraryHeaderNode(const char* name, const char* typeText) {
  OrvSubcueHeader header;
  header.SetName(name);
  header.SetTypeText(typeText);
  MessageRef message = GetMessageFromPool();
  EXPECT_EQ(header.SaveToMessage(*message), 0);
  return message;
}

/// The type texts, of those below, that the filter made from `typed` lets through.
std::vector<std::string> Passing(const QString& typed) {
  static const char* const kTypeTexts[] = {"Mixer Settings", "Input MIXER Levels", "Externals", "Reelix Deck (1,2)",
                                           "Reelix Deck", "SyncMap"};
  bool blank = false;
  // Follows the path from typed text to pattern to filter. The second argument is the label that
  // stands for no filter.
  const String pattern = MakeSubcueTypeFilterPattern(typed, "All Subcue Types", blank);
  const ConstQueryFilterRef filter = MakeSubcueTypeQueryFilter(pattern);
  std::vector<std::string> out;
  for (const char* text : kTypeTexts) {
    // A null filter lets all texts through, which is how the "All Subcue Types" row gets its full
    // list. The name "x" holds none of the searched words, so a match can come only from the type
    // text.
    if (!filter || filter->TestMessage(*LibraryHeaderNode("x", text), nullptr)) out.emplace_back(text);
  }
  return out;
}

TEST(SubcueLibraryTypeFilterTest, PatternsAndTheTypesTheyPass) {
  using V = std::vector<std::string>;
  struct Row {
    const char* typed;
    V passing;
  };
  // "*deck" has no closing wildcard and still passes "Reelix Deck (1,2)", so the bracketed part
  // does not count against a match. "ext*" has no leading one, so the type must begin with it.
  const Row rows[] = {
      {"mixer", V{"Mixer Settings", "Input MIXER Levels"}},
      {"MIXER", V{"Mixer Settings", "Input MIXER Levels"}},
      // An item of the list: its "#<id>. " goes, no "*" is added, the deck suffix still matches.
      {"#12. Reelix Deck", V{"Reelix Deck (1,2)", "Reelix Deck"}},
      {"#7. syncmap", V{"SyncMap"}},
      // A typed wildcard stays as typed (no "*" around it), only case-insensitive.
      {"ext*", V{"Externals"}},
      {"*deck", V{"Reelix Deck (1,2)", "Reelix Deck"}},
      {"All Subcue Types", V{"Mixer Settings", "Input MIXER Levels", "Externals", "Reelix Deck (1,2)", "Reelix Deck",
                             "SyncMap"}},
  };
  for (const Row& row : rows) EXPECT_EQ(Passing(row.typed), row.passing) << row.typed;

  // Starts false, so the first call is shown to set it for three blanks, and the next call to set
  // it back to false.
  bool blank = false;
  EXPECT_TRUE(MakeSubcueTypeFilterPattern("   ", "All Subcue Types", blank).Length() == 0);
  EXPECT_TRUE(blank);
  // The "#12. " goes and each letter becomes a pair of both cases. Without stars around it the
  // whole type has to match.
  EXPECT_STREQ(MakeSubcueTypeFilterPattern("#12. ab", "All Subcue Types", blank).Cstr(), "[aA][bB]");
  EXPECT_FALSE(blank);
  // Plain typed text gets a star at both ends and so matches anywhere in the type; the digit has
  // no case and stays as it is.
  EXPECT_STREQ(MakeSubcueTypeFilterPattern("a1", "All Subcue Types", blank).Cstr(), "*[aA]1*");
}

// Works on a window that is never connected: filter, state and selection are all checked from what
// the window holds itself.
class SubcueLibraryWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    window_ = std::make_unique<SubcueLibraryWindow>(Queue<String>(), kAllWindowTypesAllowed);
  }
  // Setting the text and applying it are two steps; the explicit call applies it without waiting
  // for any signal.
  void Type(const QString& text) {
    window_->GetTypeChooser()->setEditText(text);
    window_->TypeFilterChanged();
  }
  QLineEdit* Edit() const { return window_->GetTypeChooser()->lineEdit(); }

  std::unique_ptr<SubcueLibraryWindow> window_;
};

TEST_F(SubcueLibraryWindowTest, IsTypeOvw8WithItsSizeChooserItemsAndMenu) {
  EXPECT_EQ(window_->GetWindowType(), MakeTypeCode("ovw8"));
  QSize size;
  window_->GetDefaultSize(size);
  EXPECT_EQ(size, QSize(800, 500));
  OrvChooserWidget* chooser = window_->GetTypeChooser();
  // Only the first four items are pinned, so the list may grow after them.
  ASSERT_GE(chooser->count(), 4);
  const char* const leading[] = {"All Subcue Types", "Externals", "Mixer Settings", "SyncMap"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(chooser->itemText(i).toStdString(), leading[i]);
  EXPECT_TRUE(chooser->isEditable());
  EXPECT_EQ(chooser->insertPolicy(), QComboBox::NoInsert);
  EXPECT_EQ(chooser->currentText().toStdString(), "All Subcue Types");  // no filter at first
  EXPECT_FALSE(window_->GetTypeQueryFilter());
  // The box takes no keyboard focus until SetFilterFocus is called, which is why the typing test
  // below calls that first.
  EXPECT_EQ(Edit()->focusPolicy(), Qt::NoFocus);
  window_->SetFilterFocus();
  EXPECT_EQ(Edit()->focusPolicy(), Qt::StrongFocus);
  bool found = false;
  for (QAction* action : window_->menuBar()->actions()) {
    // Finding the title is not enough: the menu under it must be the same object that
    // GetSubcuesMenu returns.
    if (action->text() == QObject::tr("&Subcues")) found = action->menu() == window_->GetSubcuesMenu();
  }
  EXPECT_TRUE(found);
}

TEST_F(SubcueLibraryWindowTest, FilterColoursTheBoxOnceAndClearingRestoresAllTypes) {
  // Read before any filter is set, so the later comparison needs no fixed colour for the
  // unfiltered box.
  const QColor plain = GetWidgetBackgroundColor(Edit());
  Type("mixer");
  ASSERT_TRUE(window_->GetTypeQueryFilter());
  // One typed filter counts as one change, although the helper both sets the text and calls
  // TypeFilterChanged.
  EXPECT_EQ(window_->GetNumFilterChanges(), 1u);
  EXPECT_EQ(GetWidgetBackgroundColor(Edit()), AdjustColorForScheme(QColor(Qt::yellow).lighter(150)));
  Type("mixer");  // the same text again: no new subscription
  EXPECT_EQ(window_->GetNumFilterChanges(), 1u);
  // Blanks alone count as empty text: the filter goes, the label returns and the box gets its
  // first colour back.
  Type("  ");
  EXPECT_FALSE(window_->GetTypeQueryFilter());
  EXPECT_EQ(window_->GetTypeChooser()->currentText(), window_->GetAllTypesText());
  EXPECT_EQ(GetWidgetBackgroundColor(Edit()), plain);
  Type("Externals");
  ASSERT_TRUE(window_->GetTypeQueryFilter());
  // Choosing the label itself clears the filter just as empty text does.
  Type(window_->GetAllTypesText());
  EXPECT_FALSE(window_->GetTypeQueryFilter());
}

// "mixer" could complete to the list item "Mixer Settings". A filter made from that item would
// refuse "Input Mixer Levels", so the last check tells the two apart.
TEST_F(SubcueLibraryWindowTest, TypedTextIsTheFilterNotTheItemItCompletesTo) {
  window_->SetFilterFocus();
  Edit()->clear();
  QTest::keyClicks(Edit(), "mixer");
  QTest::keyClick(Edit(), Qt::Key_Return);
  // Applies the text directly, so the checks do not depend on what the Return key has already set
  // off.
  window_->TypeFilterChanged();
  EXPECT_EQ(window_->GetTypeChooser()->currentText().toStdString(), "mixer");
  ASSERT_TRUE(window_->GetTypeQueryFilter());
  EXPECT_TRUE(window_->GetTypeQueryFilter()->TestMessage(*LibraryHeaderNode("x", "Input Mixer Levels"), nullptr));
}

TEST_F(SubcueLibraryWindowTest, StateKeepsTheFilterTextAndAMissingOneLeavesNoFilter) {
  Type("mixer");
  MessageRef state = GetMessageFromPool();
  ASSERT_EQ(window_->SaveState(*state), 0);
  String saved;
  ASSERT_EQ(state->ReadString(String("stfilter"), saved), 0);
  EXPECT_STREQ(saved.Cstr(), "mixer");
  // Only the presence of the table, editor and splitter parts is checked here, not what they hold.
  MessageRef part;
  EXPECT_EQ(state->ReadMessage(String("tablelayout"), part), 0);
  EXPECT_EQ(state->ReadMessage(String("editorstate"), part), 0);
  EXPECT_TRUE(state->HasField(String("splittersizes")));

  // A fresh window has no filter, so the one found after RestoreState can only come from the saved
  // text.
  auto restored = std::make_unique<SubcueLibraryWindow>(Queue<String>(), kAllWindowTypesAllowed);
  uint32_t mode = 0;
  ASSERT_EQ(restored->RestoreState(*state, mode), 0);
  EXPECT_EQ(restored->GetTypeChooser()->currentText().toStdString(), "mixer");
  EXPECT_TRUE(restored->GetTypeQueryFilter());

  // The same window still has its "mixer" filter here, so a state without the field must clear it
  // and not just leave it alone.
  ASSERT_EQ(state->DeleteField(String("stfilter")), 0);
  ASSERT_EQ(restored->RestoreState(*state, mode), 0);
  EXPECT_FALSE(restored->GetTypeQueryFilter());
}

// The message comes before the table has any node, so the wanted id 5 has to be remembered until
// its row arrives.
TEST_F(SubcueLibraryWindowTest, SubcueMessageSelectsTheSubcueAlsoWhenItArrivesLater) {
  MessageRef show = GetMessageFromPool(MakeTypeCode("Scl0"));
  ASSERT_EQ(show->AppendInt32("subcueID", 5), 0);
  window_->MessageReceivedFromHost(show);
  SubcueLibraryTableWidget* table = window_->GetSubcueTable();
  // Node changes are fed between NodeUpdatesBegin and NodeUpdatesDone, and the selection is read
  // only after the closing call.
  table->NodeUpdatesBegin();
  MessageRef root = GetMessageFromPool();
  ASSERT_EQ(root->AppendInt64("serverid", 77), 0);
  table->NodeDataUpdated(String("default"), root);
  // Subcue 4 is there to be passed over: with a single row, selecting the first one would look
  // right as well.
  table->NodeDataUpdated(String("default/subcues/4"), LibraryHeaderNode("Four", "Mixer Settings"));
  table->NodeDataUpdated(String("default/subcues/5"), LibraryHeaderNode("Five", "Externals"));
  table->NodeUpdatesDone();
  OrvTableSelection selected;
  table->GetSelectedItems(selected);
  EXPECT_EQ(selected.GetNumItems(), 1u);
  // The selection is keyed by subcue id, not by row: key 5 is the second of the two subcues.
  EXPECT_TRUE(selected.ContainsKey(5));
}

}  // namespace
}  // namespace msgkit
