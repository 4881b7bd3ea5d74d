// SonavoShowEditTest.cpp — one captured level of the show changed in the cue list window's mixer-settings editor, then played from the transport.
#include "e2e/SonavoShowScenarioSupport.h"

namespace msgkit {
namespace {

using namespace show_scenario;
using msgkit_test::WaitForGui;

// Well apart from every level the show captures (its faders stand in the upper half).
constexpr float kEditedLevel = -40.0f;

using SonavoShowEditTest = SonavoShowScenarioTest;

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
  ASSERT_TRUE(WaitForGui([&] { return !editor->GetListWidget()->IsReadOnly(); })) << "the editor stays read-only";
  AddressSetItem* row = InputOneRow(editor);
  const QString capturedText = row->text(int(AddressSetColumn::kValue));
  ASSERT_FALSE(capturedText.isEmpty()) << "the Value cell shows no level";
  ASSERT_NO_FATAL_FAILURE(TypeIntoCell(editor, row, AddressSetColumn::kValue, QString::number(double(kEditedLevel))));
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
