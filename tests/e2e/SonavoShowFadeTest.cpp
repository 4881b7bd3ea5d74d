// SonavoShowFadeTest.cpp — the show's second cue given a 4 s fade in the cue list window's editor, played from the transport: the fade in steps, STOP freezing it, the transport's playing and standby displays.
#include "e2e/SonavoShowScenarioSupport.h"

#include <algorithm>

namespace msgkit {
namespace {

using namespace show_scenario;
using msgkit_test::WaitForGui;

constexpr int64_t kFadeMillis = 4000;

class SonavoShowFadeTest : public SonavoShowScenarioTest {
 protected:
  /// Closes `window` as a person closes one window of several.
  void CloseWindow(OrvStandardWindow* window) {
    for (QPointer<OrvStandardWindow>& held : windows_) {
      if (held != window) continue;
      held->DisconnectFromServers();
      delete held.data();
    }
  }

  /// Start, Configure and Program, then cue 2 (Verse) gets a 4 s fade on input 1's level
  /// in the cue list window's editor; a cue list window opened afresh reads it back from
  /// the cue server. Leaves input 1 where none of the cues has it.
  void ProgramWithFade(std::vector<float>* levels) {
    MastersWindow* inputs = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartAndProgram(&inputs, levels));
    CueListWindow* list = OpenCueList();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(WaitForGui([&] { return CueNames(list).size() == 3; })) << CueNames(list).join(",").toStdString();
    MixerParameterSubcueEditor* editor = OpenLevelsEditor(list, 1);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(WaitForGui([&] { return !editor->GetListWidget()->IsReadOnly(); })) << "the editor stays read-only";
    AddressSetItem* row = InputOneRow(editor);
    ASSERT_TRUE(row->HasFade()) << "input 1's level takes no fade";
    ASSERT_NO_FATAL_FAILURE(TypeIntoCell(editor, row, AddressSetColumn::kFade, "4"));
    // The cue server's answer fills the editor's rows anew.
    EXPECT_TRUE(WaitForGui([&] {
      row = InputOneRow(editor);
      return row != nullptr && row->GetTarget().fade == uint32_t(kFadeMillis);
    })) << (row != nullptr ? row->GetDescription().toStdString() : "no row");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(int(AddressSetColumn::kFade)), "4.00s");
    Shot(list, 5, "fade-set");
    // The edit reached the cue server: a cue list window of its own shows it.
    CloseWindow(list);
    list = OpenCueList();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(WaitForGui([&] { return CueNames(list).size() == 3; })) << CueNames(list).join(",").toStdString();
    editor = OpenLevelsEditor(list, 1);
    ASSERT_NE(editor, nullptr);
    row = InputOneRow(editor);
    EXPECT_EQ(row->GetTarget().fade, uint32_t(kFadeMillis));
    EXPECT_EQ(row->text(int(AddressSetColumn::kFade)), "4.00s");
    Shot(list, 6, "fade-reopened");
    // Cue 1 (Intro) and cue 3 (Outro) keep a cut.
    for (const int cueRow : {0, 2}) {
      SCOPED_TRACE(kShow[cueRow].name);
      editor = OpenLevelsEditor(list, cueRow);
      ASSERT_NE(editor, nullptr);
      EXPECT_EQ(InputOneRow(editor)->GetTarget().fade, 0u);
    }
    DragFirstFaderTo(inputs, 0.9);
  }

  /// Levels heard from `from` on, each with its time.
  static std::vector<IndependentLevelWatcher::Heard> HeardSince(const IndependentLevelWatcher& watcher, size_t from) {
    const auto& heard = watcher.HeardValues();
    return {heard.begin() + std::ptrdiff_t(std::min(from, heard.size())), heard.end()};
  }
  /// Waits until the watcher has heard nothing new for `quietMillis` (at most `limitMillis`).
  static bool WaitForQuiet(const IndependentLevelWatcher& watcher, int64_t quietMillis, int limitMillis) {
    size_t count = watcher.HeardValues().size();
    int64_t since = frame_link_test::NowMillis();
    return WaitForGui([&] {
      if (watcher.HeardValues().size() != count) {
        count = watcher.HeardValues().size();
        since = frame_link_test::NowMillis();
      }
      return frame_link_test::NowMillis() - since >= quietMillis;
    }, limitMillis);
  }
  /// The active and on-deck displays of `row` read `playing` and `standby` (empty: shows
  /// no cue).
  static void ExpectDisplays(TransportRow* row, const char* playing, const char* standby) {
    const auto shows = [](QLabel* display, const char* name) {
      const QString text = display->text().trimmed();
      return *name == '\0' ? text.isEmpty() : text.contains(name);
    };
    EXPECT_TRUE(WaitForGui([&] {
      return shows(row->GetActiveDisplay(), playing) && shows(row->GetOnDeckDisplay(), standby);
    })) << "playing [" << row->GetActiveDisplay()->text().toStdString() << "] standby ["
        << row->GetOnDeckDisplay()->text().toStdString() << "], wanted [" << playing << "] [" << standby << "]";
  }
};

// The fade set in the cue list window plays: GO on cue 2 takes input 1 from cue 1's
// level to its own in several steps, each nearer the target, the last 4 s (within
// 10 %) after the first; cues 1 and 3 cut. After each GO the transport shows the cue
// playing and the one standing by.
TEST_F(SonavoShowFadeTest, TheFadeSetInTheCueListPlaysInStepsOverItsTimeAndTheTransportFollows) {
  std::vector<float> levels;
  ASSERT_NO_FATAL_FAILURE(ProgramWithFade(&levels));
  TransportWindow* transport = OpenTransport();
  ASSERT_NE(transport, nullptr);
  TransportRow* row = transport->GetView()->GetRow(0);
  ExpectDisplays(row, "", kShow[0].name);
  IndependentLevelWatcher watcher(ports_.ravozo);
  ASSERT_TRUE(watcher.Subscribe());

  ASSERT_NO_FATAL_FAILURE(Go(row, watcher, levels[0]));
  ExpectDisplays(row, kShow[0].name, kShow[1].name);
  Shot(transport, 7, "go-Intro");

  const size_t before = watcher.HeardValues().size();
  ASSERT_NO_FATAL_FAILURE(Go(row, watcher, levels[1]));
  ExpectDisplays(row, kShow[1].name, kShow[2].name);
  ASSERT_TRUE(WaitForQuiet(watcher, 600, 10000));
  Shot(transport, 8, "go-Verse");
  const float from = levels[0];
  const float to = levels[1];
  ASSERT_GT(std::fabs(from - to), 3.0f) << "cues 1 and 2 stand too close for a fade to show";
  std::vector<IndependentLevelWatcher::Heard> fade = HeardSince(watcher, before);
  // The first change: the first level that is not cue 1's.
  while (!fade.empty() && std::fabs(fade.front().level - from) <= 0.01f) fade.erase(fade.begin());
  ASSERT_FALSE(fade.empty());
  EXPECT_NEAR(fade.back().level, to, 0.1f);
  size_t between = 0;
  std::string heard;
  for (size_t i = 0; i < fade.size(); ++i) {
    heard += std::to_string(fade[i].atMillis - fade.front().atMillis) + "ms:" + std::to_string(fade[i].level) + " ";
    const float step = fade[i].level - (i == 0 ? from : fade[i - 1].level);
    EXPECT_GE(step * (to - from), -0.0001f) << "step " << i << " turns back: " << heard;
    if (std::fabs(fade[i].level - from) > 0.05f && std::fabs(fade[i].level - to) > 0.05f) ++between;
  }
  EXPECT_GT(between, 2u) << heard;
  const int64_t took = fade.back().atMillis - fade.front().atMillis;
  EXPECT_GE(took, kFadeMillis * 9 / 10) << heard;
  EXPECT_LE(took, kFadeMillis * 11 / 10) << heard;

  // Cue 3 cuts: at most a step or two.
  const size_t beforeThird = watcher.HeardValues().size();
  ASSERT_NO_FATAL_FAILURE(Go(row, watcher, levels[2]));
  ASSERT_TRUE(WaitForQuiet(watcher, 600, 10000));
  EXPECT_LE(HeardSince(watcher, beforeThird).size(), 2u);
  // After the last cue nothing is on deck (a further GO plays nothing).
  ExpectDisplays(row, kShow[2].name, "");
  Shot(transport, 9, "go-Outro");
}

// STOP on the transport 1.5 s into cue 2's fade freezes input 1 where it stood: nothing
// more is heard for 2 s, and the level is neither cue 1's nor cue 2's.
TEST_F(SonavoShowFadeTest, StopDuringTheFadeFreezesTheLevelWhereItStood) {
  std::vector<float> levels;
  ASSERT_NO_FATAL_FAILURE(ProgramWithFade(&levels));
  TransportWindow* transport = OpenTransport();
  ASSERT_NE(transport, nullptr);
  TransportRow* row = transport->GetView()->GetRow(0);
  IndependentLevelWatcher watcher(ports_.ravozo);
  ASSERT_TRUE(watcher.Subscribe());
  ASSERT_NO_FATAL_FAILURE(Go(row, watcher, levels[0]));
  ExpectDisplays(row, kShow[0].name, kShow[1].name);

  const float from = levels[0];
  const size_t before = watcher.HeardValues().size();
  ASSERT_TRUE(row->GetGoButton()->isEnabled());
  row->GetGoButton()->click();
  int64_t firstChange = 0;
  ASSERT_TRUE(WaitForGui([&] {
    for (const auto& heard : HeardSince(watcher, before)) {
      if (std::fabs(heard.level - from) > 0.01f) {
        firstChange = heard.atMillis;
        return true;
      }
    }
    return false;
  })) << "the fade did not start";
  ASSERT_TRUE(WaitForGui([&] { return frame_link_test::NowMillis() - firstChange >= 1500; }));
  QToolButton* stop = row->GetButton(0);
  ASSERT_NE(stop, nullptr);
  ASSERT_EQ(stop->text(), "STOP");
  ASSERT_TRUE(stop->isEnabled());
  stop->click();
  // Steps already on their way may still come; then the level holds.
  ASSERT_TRUE(WaitForQuiet(watcher, 500, 5000)) << "the fade went on after STOP";
  const size_t frozenAt = watcher.HeardValues().size();
  const float frozen = watcher.Last();
  Shot(transport, 10, "stopped");
  (void)WaitForGui([] { return false; }, 2000);
  std::string after;
  for (const auto& heard : HeardSince(watcher, frozenAt)) after += std::to_string(heard.level) + " ";
  EXPECT_EQ(watcher.HeardValues().size(), frozenAt) << "heard after the freeze: " << after;
  EXPECT_GT(std::fabs(frozen - from), 0.5f) << "the level went back to cue 1's";
  EXPECT_GT(std::fabs(frozen - levels[1]), 0.5f) << "the fade ran to its end";
  EXPECT_LT((frozen - from) * (frozen - levels[1]), 0.0f) << frozen << " lies outside " << from << " .. " << levels[1];
  Shot(transport, 11, "still-stopped");
}

}  // namespace
}  // namespace msgkit
