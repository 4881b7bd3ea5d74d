// SonavoShowEditTest.cpp — one captured level of the show changed in the cue list window's mixer-settings editor, then played from the transport.
#include "e2e/SonavoShowScenarioSupport.h"

#include "db/OrvCueEntry.h"
#include "editors/AddressSetItem.h"
#include "editors/MixerParameterSubcueEditor.h"
#include "editors/SubcueEditorWidget.h"
#include "qtsupport/OrvListWidget.h"
#include "windows/cues/SubcueEntryTableWidget.h"

#include <QHeaderView>
#include <QLineEdit>

namespace msgkit {
namespace {

using namespace show_scenario;
using msgkit_test::WaitForGui;

// Well apart from every level the show captures (its faders stand in the upper half).
constexpr float kEditedLevel = -40.0f;

class SonavoShowEditTest : public SonavoShowScenarioTest {
 protected:
  /// Brings the window of `widget` to the front and waits out its click protection.
  static void Activate(QWidget* widget) {
    QWidget* window = widget->window();
    if (!window->isActiveWindow()) {
      window->raise();
      window->activateWindow();
      ASSERT_TRUE(WaitForGui([&] { return window->isActiveWindow(); })) << "the window did not become active";
    }
    (void)WaitForGui([] { return false; }, int(kClickProtectionMicros / 1000) + 50);
  }
  static void ClickCell(QAbstractItemView* view, int row, int column) {
    ASSERT_NO_FATAL_FAILURE(Activate(view));
    const QModelIndex index = view->model()->index(row, column);
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(index).center());
  }
  static AddressSetItem* InputOneRow(MixerParameterSubcueEditor* editor) {
    for (AddressSetItem* row : editor->GetRows()) {
      if (row->GetAddresses().Contains(kInputOneLevel, false)) return row;
    }
    return nullptr;
  }
  /// Clicks the entry of cue `cueRow`, then its "Input Levels" subcue entry; the
  /// mixer-settings editor showing input 1's level, or null (test failed).
  static MixerParameterSubcueEditor* OpenLevelsEditor(CueListWindow* list, int cueRow) {
    CueListEntryTableWidget* entries = list->GetEntryTable();
    SubcueEntryTableWidget* subcues = list->GetSubcueEntryTable();
    const OrvCueEntry* entry = entries->GetEntryAtRow(cueRow);
    EXPECT_NE(entry, nullptr) << "no entry in row " << cueRow;
    if (entry == nullptr) return nullptr;
    ClickCell(entries, cueRow, CueListEntryTableWidget::kColumnCueName);
    int levelsRow = -1;
    EXPECT_TRUE(WaitForGui([&] {
      levelsRow = -1;
      if (subcues->GetCueID() != entry->GetCueID()) return false;
      QAbstractItemModel* model = subcues->model();
      for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, SubcueEntryTableWidget::kColumnType).data().toString() == "Input Levels") levelsRow = row;
      }
      return levelsRow >= 0;
    })) << "the subcue entries of cue " << entry->GetCueID() << " did not show";
    if (levelsRow < 0) return nullptr;
    ClickCell(subcues, levelsRow, SubcueEntryTableWidget::kColumnName);
    MixerParameterSubcueEditor* editor = nullptr;
    EXPECT_TRUE(WaitForGui([&] {
      editor = dynamic_cast<MixerParameterSubcueEditor*>(list->GetEditorHost()->GetCurrentEditor());
      return editor != nullptr && editor->isVisible() && InputOneRow(editor) != nullptr &&
             !editor->GetListWidget()->IsReadOnly();
    })) << "no writable mixer-settings editor with input 1's level";
    return editor;
  }
  /// Double-clicks the Value cell of `row`, types `text` and presses Return.
  static void TypeValue(MixerParameterSubcueEditor* editor, AddressSetItem* row, const QString& text) {
    OrvListWidget* rows = editor->GetListWidget();
    const int column = int(AddressSetColumn::kValue);
    ASSERT_NO_FATAL_FAILURE(Activate(rows));
    rows->scrollToItem(row);
    const QRect rect = rows->visualItemRect(row);
    const QPoint cell(rows->header()->sectionViewportPosition(column) + rows->header()->sectionSize(column) / 2,
                      rect.top() + rect.height() / 2);
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    QTest::mouseDClick(rows->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    QLineEdit* field = nullptr;
    ASSERT_TRUE(WaitForGui([&] {
      field = qobject_cast<QLineEdit*>(rows->GetDelegate()->GetOpenEditor());
      return field != nullptr;
    })) << "no cell editor opened on the Value cell";
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
  }
};

// Cue 3 (Outro)'s captured input 1 level typed anew into the editor's Value cell is what
// the cue server keeps: the cell shows it back after the server's answer, and the three
// GOs bring an independent mixer client cue 1's and cue 2's captured levels, then the
// edited one.
TEST_F(SonavoShowEditTest, ALevelTypedIntoTheEditorIsWhatItsCuePlays) {
  MastersWindow* inputs = nullptr;
  std::vector<float> levels;
  ASSERT_NO_FATAL_FAILURE(StartAndProgram(&inputs, &levels));
  for (const float captured : levels) ASSERT_GT(std::fabs(captured - kEditedLevel), 3.0f) << captured;
  CueListWindow* list = OpenCueList();
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(WaitForGui([&] { return CueNames(list).size() == 3; })) << CueNames(list).join(",").toStdString();
  MixerParameterSubcueEditor* editor = OpenLevelsEditor(list, 2);
  ASSERT_NE(editor, nullptr);
  AddressSetItem* row = InputOneRow(editor);
  const QString capturedText = row->text(int(AddressSetColumn::kValue));
  ASSERT_FALSE(capturedText.isEmpty()) << "the Value cell shows no level";
  ASSERT_NO_FATAL_FAILURE(TypeValue(editor, row, QString::number(double(kEditedLevel))));
  // The cue server's answer fills the editor's rows anew.
  float stored = NAN;
  EXPECT_TRUE(WaitForGui([&] {
    row = InputOneRow(editor);
    stored = row != nullptr && row->GetTarget().value.GetType() == kValueTypeFloat ? row->GetTarget().value.GetFloat() : NAN;
    return std::fabs(stored - kEditedLevel) <= 0.1f;
  })) << "stored " << stored << ", the cell shows "
      << (row != nullptr ? row->text(int(AddressSetColumn::kValue)).toStdString() : "no row");
  ASSERT_NE(row, nullptr);
  const QString editedText = row->text(int(AddressSetColumn::kValue));
  EXPECT_NE(editedText, capturedText);
  EXPECT_EQ(editedText, "-40.0dB");
  Shot(list, 5, "level-edited");

  std::vector<float> played = levels;
  played[2] = kEditedLevel;
  DragFirstFaderTo(inputs, 0.9);  // input 1 where no cue has it, so each GO shows
  ASSERT_NO_FATAL_FAILURE(PlayThreeGos(played, 6));
}

}  // namespace
}  // namespace msgkit
