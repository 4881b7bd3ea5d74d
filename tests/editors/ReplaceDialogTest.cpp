// ReplaceDialogTest.cpp — file name search and replace in the deck editor, and the validator that keeps pattern characters out of the deck key.
#include "editors/ReplaceDialog.h"

#include "db/ReelixDeckData.h"
#include "editors/EditorTestSupport.h"
#include "editors/ReelixDeckSubcueEditor.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvListWidget.h"
#include "widgets/OrvComboBox.h"
#include "widgets/OrvLineEdit.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

// Drives the deck editor's file name search and replace through its real dialog widgets, and
// checks the validator behind the deck key field. Editor() turns a list of names into a deck
// message and loads it, Replace() fills the dialog and presses Do It, and Names() reads the rows
// back. Edits within a deck show up in the rows, while project scope shows up as messages recorded
// by db. Editors hold pointers to db and values, so they must not outlive the fixture.
class ReplaceDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
  std::unique_ptr<ReelixDeckSubcueEditor> Editor(bool subcueMode, const std::vector<const char*>& names) {
    auto e = std::make_unique<ReelixDeckSubcueEditor>(subcueMode, &values, &db, nullptr, nullptr);
    ReelixDeckData data;
    // The row index becomes a uint8_t key, so at most 256 names get a key of their own.
    for (size_t i = 0; i < names.size(); ++i) {
      ReelixDeckEntryRef entry(new ReelixDeckEntry);
      entry->SetFileName(names[i]);
      (void)data.GetEntries().PutValue(uint8_t(i), entry);
    }
    Message m;
    EXPECT_EQ(data.SaveToMessage(m), 0);
    // Code 3 marks the message as Reelix deck data.
    m.what = 3;
    EXPECT_EQ(e->SetSubcueData(m), 0);
    return e;
  }
  static std::vector<std::string> Names(const ReelixDeckSubcueEditor& e) {
    std::vector<std::string> out;
    for (ReelixDeckEntryItem* row : e.GetRows()) out.emplace_back(row->GetEntry().GetFileName().Cstr());
    return out;
  }
  /// Opens the dialog, fills it and presses Do It.
  static void Replace(ReelixDeckSubcueEditor& e, const char* find, const char* with, int32_t scope) {
    e.SearchAndReplaceFileNamesRequester();
    ReplaceDialog* d = e.GetReplaceDialog();
    ASSERT_NE(d, nullptr);
    d->ReplaceEdit()->setText(find);
    d->WithEdit()->setText(with);
    // The scope constant is used directly as a combo index, so the item order has to follow the
    // constants.
    d->ScopeCombo()->setCurrentIndex(scope);
    d->DoItButton()->click();
    EXPECT_FALSE(d->isVisible()) << "Do It hides the dialog";
  }

  edtest::EditorAutomationGateway db;
  edtest::EditorValueGateway values;
};

TEST_F(ReplaceDialogTest, ScopesDependOnTheMode) {
  ReplaceDialog deck(false, nullptr);
  ReplaceDialog subcue(true, nullptr);
  EXPECT_EQ(deck.windowTitle(), "Reelix File Name Search and Replace");
  ASSERT_EQ(deck.ScopeCombo()->count(), 2);
  EXPECT_EQ(deck.ScopeCombo()->itemText(0), "All Items in this Deck");
  EXPECT_EQ(deck.ScopeCombo()->itemText(1), "Selected Items in this Deck");
  ASSERT_EQ(subcue.ScopeCombo()->count(), 3);
  EXPECT_EQ(subcue.ScopeCombo()->itemText(1), "Selected Items in this Subcue");
  EXPECT_EQ(subcue.ScopeCombo()->itemText(2), "All Reelix Subcues in Project");
}

TEST_F(ReplaceDialogTest, ReplacesEveryExactCaseOccurrenceInScope) {
  struct Case {
    const char* name;
    int32_t scope;
    std::vector<int> selected;
    const char* find;
    std::vector<std::string> names;
    bool changed;
  };
  // Replacing take with mix turns take1_take2 into mix1_mix2, because every hit in a name changes,
  // and leaves Take3 alone, because case counts. With only row 3 selected, just the last name
  // changes.
  const Case cases[] = {
      {"AllItems", kReplaceScopeAll, {}, "take", {"mix1_mix2", "Take3", "", "mix"}, true},
      {"SelectedOnly", kReplaceScopeSelected, {3}, "take", {"take1_take2", "Take3", "", "mix"}, true},
      {"NothingSelected", kReplaceScopeSelected, {}, "take", {"take1_take2", "Take3", "", "take"}, false},
      {"EmptyFind", kReplaceScopeAll, {}, "", {"take1_take2", "Take3", "", "take"}, false},
      {"NoMatch", kReplaceScopeAll, {}, "xyz", {"take1_take2", "Take3", "", "take"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto editor = Editor(false, {"take1_take2", "Take3", "", "take"});
    for (int p : c.selected) editor->GetRows().at(size_t(p))->setSelected(true);
    // Created after the rows are selected, so it counts only signals from the replace itself.
    QSignalSpy changed(editor.get(), &OrvSubcueEditor::DataChanged);
    Replace(*editor, c.find, "mix", c.scope);
    EXPECT_EQ(Names(*editor), c.names);
    // Asks for at least one signal, not exactly one; a replace that alters no name must emit none.
    EXPECT_EQ(changed.count() > 0, c.changed);
    EXPECT_EQ(editor->GetRows()[0]->text(int(DeckColumn::kFileName)).toStdString(), c.names[0]) << "the row is redrawn";
  }
}

TEST_F(ReplaceDialogTest, OpeningWithASelectionFillsBothTextsAndKeepsTheScope) {
  auto editor = Editor(true, {"a.wav", "show/b.wav"});
  editor->show();
  editor->GetRows()[1]->setSelected(true);
  editor->SearchAndReplaceFileNamesRequester();
  ReplaceDialog* d = editor->GetReplaceDialog();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->isVisible());
  EXPECT_EQ(d->ReplaceText(), "show/b.wav");
  EXPECT_EQ(d->WithText(), "show/b.wav");
  // The new text opens fully selected, so the first key typed replaces it.
  EXPECT_EQ(d->WithEdit()->selectedText(), "show/b.wav");
  d->ScopeCombo()->setCurrentIndex(kReplaceScopeSelected);
  d->WithEdit()->setText("typed");
  d->hide();
  // Row 1 has to be deselected first, or reopening would overwrite the typed text with its name.
  editor->GetRows()[1]->setSelected(false);
  editor->SearchAndReplaceFileNamesRequester();
  EXPECT_EQ(editor->GetReplaceDialog(), d) << "one dialog per editor";
  EXPECT_EQ(d->WithText(), "typed") << "without a selection the texts stay";
  EXPECT_EQ(d->Scope(), kReplaceScopeSelected);
  QTest::keyClick(d->ReplaceEdit(), Qt::Key_Escape);
  EXPECT_FALSE(d->isVisible());
}

TEST_F(ReplaceDialogTest, ProjectScopeAsksTheCueServerInOneTitledBatch) {
  auto editor = Editor(true, {"take1.wav"});
  Replace(*editor, "take", "mix", kReplaceScopeProject);
  EXPECT_EQ(Names(*editor), (std::vector<std::string>{"take1.wav"})) << "the server's update changes the rows";
  ASSERT_EQ(db.messages.size(), 1u);
  // The * in the key stands where a subcue ID goes, so one message covers the whole project.
  Message expected(MakeTypeCode("Cuef"));
  ASSERT_EQ(expected.AppendString("!SnKy", "default/subcues/*/scd"), 0);
  ASSERT_EQ(expected.AppendString("oldstr", "take"), 0);
  ASSERT_EQ(expected.AppendString("newstr", "mix"), 0);
  EXPECT_TRUE(edtest::MessagesMatch(*db.messages[0], expected));
  EXPECT_EQ(db.titles, (std::vector<std::string>{"Global File Name Replace"}));
  EXPECT_EQ(db.batchDepth, 0);

  Replace(*editor, "", "mix", kReplaceScopeProject);
  EXPECT_EQ(db.messages.size(), 1u) << "an empty find sends nothing";
}

TEST_F(ReplaceDialogTest, DeckKeyRefusesPatternCharacters) {
  struct Case {
    const char* text;
    bool acceptable;
    const char* fixed;
  };
  // In these cases < and ~ are refused only as the first character: a<b and x~ pass, <a and ~x do
  // not. The fixup drops just the refused characters, so a-b(c) becomes abc.
  const Case cases[] = {
      {"Show A", true, "Show A"}, {"a*b", false, "ab"},  {"?", false, ""},    {"<a", false, "a"},
      {"a<b", true, "a<b"},       {"~x", false, "x"},    {"x~", true, "x~"},  {"a-b(c)", false, "abc"},
      {"\xC3\xA9t\xC3\xA9", true, "\xC3\xA9t\xC3\xA9"},  {"[1]|$", false, "1"},
  };
  DisallowRegexCharsValidator validator(nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    QString text = QString::fromUtf8(c.text);
    int position = 0;
    // Comparing with Acceptable lets both other validator states count as a refusal.
    EXPECT_EQ(validator.validate(text, position) == QValidator::Acceptable, c.acceptable);
    validator.fixup(text);
    EXPECT_EQ(text, QString::fromUtf8(c.fixed));
  }
  auto editor = Editor(false, {});
  OrvLineEdit* key = editor->Widgets().keyEdit;
  key->setText("");
  // The < meets an empty field and is dropped, so a becomes the first character; * and ? are then
  // refused as typed.
  QTest::keyClicks(key, "<a*b?c");
  EXPECT_EQ(key->text(), "abc") << "typing a pattern character is refused";
  key->setText("");
  // With x already in the field, < and ~ are no longer first and both stay.
  QTest::keyClicks(key, "x<~");
  EXPECT_EQ(key->text(), "x<~");
}

}  // namespace
}  // namespace msgkit
