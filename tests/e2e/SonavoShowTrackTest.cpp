// SonavoShowTrackTest.cpp — Track from Top from the cue list window of the programmed show: the selected row is the cue the mixer ends up at.
#include "e2e/SonavoShowScenarioSupport.h"
#include "qtsupport/OrvMessageBox.h"

namespace msgkit {
namespace {

using namespace show_scenario;
using msgkit_test::WaitForGui;

using SonavoShowTrackTest = SonavoShowScenarioTest;

// The window's open track-from-top question, or null.
OrvMessageBox* TrackQuestion(QWidget* window) {
  for (OrvMessageBox* box : window->findChildren<OrvMessageBox*>()) {
    if (box->isVisible() && box->text().contains("Are you sure you want to Track from Top")) return box;
  }
  return nullptr;
}

// With player 1 on the show's list and input 1 moved where no cue has it, selecting a row
// of the cue list window and answering Yes to Mixer > Track from Top brings an
// independent mixer client the level of that row's cue: the first row gives cue 1's
// level (the state after the first cue), the third row cue 3's.
TEST_F(SonavoShowTrackTest, TrackingToARowSetsTheMixerToTheStateAfterThatRowsCue) {
  MastersWindow* inputs = nullptr;
  std::vector<float> levels;
  ASSERT_NO_FATAL_FAILURE(StartAndProgram(&inputs, &levels));
  ASSERT_NE(OpenTransport(), nullptr);  // player 1 plays the show's list
  CueListWindow* list = OpenCueList();
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(WaitForGui([&] { return CueNames(list).size() == 3; })) << CueNames(list).join(",").toStdString();
  IndependentLevelWatcher watcher(ports_.ravozo);
  ASSERT_TRUE(watcher.Subscribe());

  const struct {
    int row;
    const char* asked;
  } kTargets[] = {{0, "index 1 of Cue List"}, {2, "index 3 of Cue List"}};
  for (const auto& target : kTargets) {
    SCOPED_TRACE(kShow[target.row].name);
    const size_t heard = watcher.HeardValues().size();
    DragFirstFaderTo(inputs, 0.9);
    ASSERT_TRUE(WaitForGui([&] { return watcher.HeardValues().size() > heard; })) << "input 1 did not move";
    (void)WaitForGui([] { return false; }, 200);  // the last step of the drag
    ASSERT_GT(std::fabs(watcher.Last() - levels[size_t(target.row)]), 1.0f) << watcher.Last();
    ClickCell(list->GetEntryTable(), target.row, CueListEntryTableWidget::kColumnCueName);
    QAction* track = nullptr;
    for (QAction* action : list->GetMixerMenu()->actions()) {
      if (action->text().remove('&') == "Track from Top") track = action;
    }
    ASSERT_NE(track, nullptr);
    ASSERT_TRUE(WaitForGui([&] { return track->isEnabled(); })) << "Track from Top stays off";
    track->trigger();
    OrvMessageBox* question = nullptr;
    ASSERT_TRUE(WaitForGui([&] { return (question = TrackQuestion(list)) != nullptr; })) << "no question asked";
    EXPECT_TRUE(question->text().contains(target.asked)) << question->text().toStdString();
    Shot(question, 60 + target.row, "track-question");
    ASSERT_NE(question->button(QMessageBox::Yes), nullptr);
    question->button(QMessageBox::Yes)->click();
    EXPECT_TRUE(watcher.WaitForLevel(levels[size_t(target.row)]))
        << "heard " << watcher.Last() << ", the level of cue " << kShow[target.row].name << " is "
        << levels[size_t(target.row)];
  }
}

}  // namespace
}  // namespace msgkit
