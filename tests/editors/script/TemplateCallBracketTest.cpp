// TemplateCallBracketTest.cpp — nested template calls, restriction and the active editor, for both kinds of host.
#include "editors/script/TemplateCallBracket.h"

#include "TemplateTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace msgkit::test {
namespace {

// One step of a host's bracket calls and what the module sees after it.
struct BracketStep {
  const char* step;  // "b" begin, "B" restricted begin, "e" end, "E" restricted end, "h"/"u" hold/unhold
  bool active;       // the editor is the active template editor
  bool restricted;
};

struct BracketCase {
  const char* name;
  std::vector<BracketStep> steps;
};

TEST(TemplateCallBracketTest, OnlyTheOutermostCallsOrAHoldSetAndClearTheActiveEditor) {
  const BracketCase cases[] = {
      {"Nested", {{"b", true, false}, {"B", true, true}, {"b", true, true}, {"e", true, true},
                  {"E", true, false}, {"e", false, false}}},
      {"RestrictedOutside", {{"B", true, true}, {"b", true, true}, {"e", true, true}, {"E", false, false}}},
      // An end without its begin neither goes below zero nor clears a later call.
      {"StrayEnd", {{"e", false, false}, {"E", false, false}, {"b", true, false}, {"e", false, false}}},
      // The cue server holds its session active while it uses the engine.
      {"Held", {{"h", true, false}, {"B", true, true}, {"E", true, false}, {"u", false, false}}},
      {"UnheldInsideACall", {{"h", true, false}, {"b", true, false}, {"u", true, false}, {"e", false, false}}},
  };
  for (const BracketCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingTemplateEditor editor;
    TemplateCallBracket& bracket = editor.bracket;
    for (const BracketStep& s : c.steps) {
      SCOPED_TRACE(s.step);
      switch (s.step[0]) {
        case 'b': bracket.Begin(false); break;
        case 'B': bracket.Begin(true); break;
        case 'e': bracket.End(false); break;
        case 'E': bracket.End(true); break;
        case 'h': bracket.HoldActive(true); break;
        default: bracket.HoldActive(false); break;
      }
      EXPECT_EQ(GetActiveTemplateEditor() == &editor, s.active);
      EXPECT_EQ(bracket.IsRestricted(), s.restricted);
    }
    EXPECT_EQ(bracket.GetDepth(), 0u);
    EXPECT_EQ(GetActiveTemplateEditor(), nullptr);
  }
}

TEST(TemplateCallBracketTest, AGoneEditorIsNoLongerActive) {
  auto editor = std::make_unique<RecordingTemplateEditor>();
  editor->bracket.HoldActive(true);
  editor->bracket.Begin(false);
  ASSERT_EQ(GetActiveTemplateEditor(), editor.get());
  editor.reset();
  EXPECT_EQ(GetActiveTemplateEditor(), nullptr);
}

}  // namespace
}  // namespace msgkit::test
