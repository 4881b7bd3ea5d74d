// TKEditorControlsTest.cpp — the editor's EQ type, bus-assign and VGroup keys, its strip label display and the fixed-text line.
#include "tkd/TKEditorControls.h"

#include "tkd/EditorTestSupport.h"
#include "tkd/TKEditorModuleLogic.h"
#include "tkd/TKEncoderControl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace msgkit;
namespace cp = msgkit::component;
using tktest::ChannelPage;

using TKEditorControlsTest = tktest::EditorTest;

// ---- EQ type key ----

TEST_F(TKEditorControlsTest, APressStepsTheEQTypeSkippingTypesTheKeyNeverChooses) {
  // The value known before the press and the one value the press must send.
  struct Row {
    const char* name;
    ControlPointValue current;
    int32_t next;
  };
  // A press moves up to the next type on offer and wraps after 10 to 3. Type 5 is passed over, so
  // 4 and 5 both lead to 6. Values beyond the top, such as 11 and 99, give 3. Values below 3 give
  // 4, not 3, as if 3 were the current type; an unset or float value counts as 0 and so gives 4
  // too.
  const Row rows[] = {
      {"HighPassToBandPass", ControlPointValue(int32_t{4}), 6},
      {"HighShelfWrapsToLowPass", ControlPointValue(int32_t{10}), 3},
      {"ConstantSkirtToBandPass", ControlPointValue(int32_t{5}), 6},
      {"OldHighShelfToHighPass", ControlPointValue(int32_t{2}), 4},
      {"FirstOrderLowPassToLowPass", ControlPointValue(int32_t{11}), 3},
      {"UnknownToLowPass", ControlPointValue(int32_t{99}), 3},
      {"NegativeToHighPass", ControlPointValue(int32_t{-7}), 4},
      {"ParametricToLowShelf", ControlPointValue(int32_t{8}), 9},
      {"UnsetToHighPass", ControlPointValue(), 4},
      {"FloatReadsAsZero", ControlPointValue(7.0f), 4},
  };
  uint16_t id = 0x1100;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The last index follows the id, so each row has a point of its own and cannot pick up a value
    // known from an earlier row.
    const ControlPointAddress type(cp::kInput, cp::kEQ, cp::kType, 3, int16_t(id - 0x1100));
    // For the unset row nothing is stored, which leaves the point truly unknown to the key.
    if (row.current.GetType() != kValueTypeUnset) values_.SetKnownValue(type, row.current);
    auto* key = logic_->Make<EQTypeButtonControl>(id);
    ASSERT_NE(key, nullptr);
    key->SetBaseAddress(type);
    values_.calls.clear();
    Click(id++);
    ASSERT_EQ(Sets().size(), 1u);
    EXPECT_EQ(Sets()[0].addresses[0], type);
    EXPECT_EQ(Sets()[0].values[0], ControlPointValue(row.next));
  }
}

// No page has been shown yet, so the -1 fields of the address stay open. Without a complete
// address a press has nowhere to send a type, not even the default step to 4.
TEST_F(TKEditorControlsTest, AnEQTypeKeyOnTheEmptyPageSendsNothing) {
  auto* key = logic_->Make<EQTypeButtonControl>(0x1100);
  BindToPageSource(*key, ControlPointAddress(-1, cp::kEQ, cp::kType, -1, 0), &logic_->GetEQFilter(0),
                   ControlPointValueNormalizerRef());
  values_.calls.clear();
  Click(0x1100);
  EXPECT_TRUE(Sets().empty());
}

// ---- bus-assign key ----

TEST_F(TKEditorControlsTest, TheBusAssignOverrideTakesTheLEDAndThePressUntilSwitchedOff) {
  const ControlPointAddress assign(cp::kInput, cp::kAssign, cp::kEnable, 0, 3);
  // The point is assigned from the start, so a dark LED under the override can only come from the
  // override.
  values_.SetKnownValue(assign, ControlPointValue(true));
  auto* key = logic_->Make<BusAssignButton>(0x1213);
  key->SetBaseAddress(assign);
  EXPECT_EQ(LED(0x1213), 0xCC);

  key->SetAssignOverride(true, false);
  EXPECT_EQ(LED(0x1213), 0x00);  // dark although assigned
  // A lit override shows 0xFF, brighter than the 0xCC of an ordinary assignment, which lets the
  // two states be told apart.
  key->SetAssignOverride(true, true);
  EXPECT_EQ(LED(0x1213), 0xFF);
  // While the override is on, a click leaves the assignment alone and goes to the logic as events
  // with this key as their source.
  values_.calls.clear();
  Click(0x1213);
  EXPECT_TRUE(Sets().empty());
  ASSERT_EQ(logic_->events.size(), 2u);  // press and release reach the editor
  EXPECT_EQ(logic_->events[0].amount, 1);
  EXPECT_EQ(logic_->events[0].source, static_cast<IButtonControlSource*>(key));

  // Once the override is off its second argument no longer counts: the LED returns to the 0xCC of
  // the assignment, not to 0xFF.
  key->SetAssignOverride(false, true);
  EXPECT_EQ(LED(0x1213), 0xCC);
  logic_->events.clear();
  Click(0x1213);
  EXPECT_TRUE(logic_->events.empty());
  ASSERT_EQ(Sets().size(), 1u);
  EXPECT_EQ(Sets()[0].values[0], ControlPointValue(false));  // toggled
}

// ---- VGroup key ----

class VGroupKeyTest : public tktest::EditorTest {
 protected:
  static constexpr uint16_t kId = 0x1302;
  // The base set-up has to run first, since the key is made through logic_.
  void SetUp() override {
    tktest::EditorTest::SetUp();
    key_ = logic_->Make<VGroupLCDButton>(kId);
    ASSERT_NE(key_, nullptr);
  }
  // Binds the key to input `channel`'s assignments, known to the mixer as `first` and `second`.
  void Bind(int16_t channel, const ControlPointValue& first, const ControlPointValue& second) {
    // Unset values are left out, so the key meets a point with no known value. Known ones are
    // stored before the key is bound, so that it can show them without a later update.
    if (first.GetType() != kValueTypeUnset) values_.SetKnownValue(First(channel), first);
    if (second.GetType() != kValueTypeUnset) values_.SetKnownValue(Second(channel), second);
    // The key is given the first assignment only and works out the second itself: same channel,
    // last index 1 instead of 0.
    key_->SetBaseAddress(First(channel));
  }
  static ControlPointAddress First(int16_t channel) { return ControlPointAddress(cp::kInput, cp::kVGroup, channel, 0); }
  static ControlPointAddress Second(int16_t channel) { return ControlPointAddress(cp::kInput, cp::kVGroup, channel, 1); }
  std::string Line(uint32_t line) {
    // The cell starts as zero bytes, unlike the blank fill of a real line, so spaces in the result
    // prove that FormatLine fills the whole cell. The 7 below is likewise a starting value the
    // call must overwrite.
    char text[6] = {0, 0, 0, 0, 0, 0};
    uint8_t attributes = 0;
    int32_t alignment = 7;
    key_->FormatLine(line, text, attributes, alignment);
    EXPECT_EQ(alignment, kLineAlignLeft);
    // The length is given because the cell has no terminator; any byte left at zero would also
    // show up in the comparison.
    return std::string(text, 6);
  }

  VGroupLCDButton* key_ = nullptr;
};

TEST_F(VGroupKeyTest, LineZeroShowsBothAssignmentsOneBasedAtEitherEnd) {
  struct Row {
    const char* name;
    ControlPointValue first;
    ControlPointValue second;
    std::string line;
  };
  // Stored indexes count from 0 and the shown numbers from 1: 0 and 11 appear as "1" at the left
  // end and "12" at the right, with three spaces between. -1 means no assignment and leaves its
  // end blank, as does a value that is not an integer. 9999999 becomes 10000000, of which only the
  // first six digits fit.
  const Row rows[] = {
      {"UnsetBoth", ControlPointValue(), ControlPointValue(), std::string("      ")},
      {"OnlySecond", ControlPointValue(int32_t{-1}), ControlPointValue(int32_t{2}), std::string("     3")},
      {"Neither", ControlPointValue(int32_t{-1}), ControlPointValue(int32_t{-1}), std::string("      ")},
      {"BothTwoDigitsRight", ControlPointValue(int32_t{0}), ControlPointValue(int32_t{11}), std::string("1   12")},
      {"FirstNotAnInteger", ControlPointValue("x"), ControlPointValue(int32_t{0}), std::string("     1")},
      {"TooLongIsCutToTheCell", ControlPointValue(int32_t{9999999}), ControlPointValue(int32_t{-1}),
       std::string("100000")},
  };
  int16_t channel = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new channel for each row keeps values of the row before from showing through.
    Bind(channel++, row.first, row.second);
    EXPECT_EQ(Line(0), row.line);
  }
}

TEST_F(VGroupKeyTest, PressesSwitchTheSelectedAssignmentWithoutChangingValues) {
  Bind(4, ControlPointValue(int32_t{1}), ControlPointValue(int32_t{2}));
  EXPECT_EQ(Line(1), "^^    ");
  values_.calls.clear();
  // A click is a press and a release but must switch only once; reacting to both would bring the
  // carets straight back.
  Click(kId);
  EXPECT_EQ(Line(1), "    ^^");
  EXPECT_EQ(Lines(kId)[1], "    ^^");  // what the module shows
  Click(kId);
  EXPECT_EQ(Line(1), "^^    ");
  EXPECT_TRUE(Sets().empty());
  EXPECT_EQ(Lines(kId)[0], "2    3");
}

TEST_F(VGroupKeyTest, TheEncoderStepsTheSelectedAssignmentWithinTheVGroups) {
  // The highest index limits the range upward and -1, no assignment, limits it downward.
  struct Row {
    const char* name;
    int16_t highest;
    bool second;
    int32_t current;
    int32_t steps;
    int32_t sent;  // -99: nothing sent
  };
  // The sum is clamped, not refused: 6 + 5 = 11 stops at 7, and 0 - 3 stops at -1. With the
  // highest index at -1 there is no range to step in, so nothing is sent at all.
  const Row rows[] = {
      {"UpStopsAtTheHighest", 7, false, 6, 5, 7},
      {"DownStopsAtNone", 7, false, 0, -3, -1},
      {"SecondSelected", 7, true, 2, 1, 3},
      {"NoVGroupsKnown", -1, false, 3, 1, -99},
  };
  int16_t channel = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const int16_t ch = channel++;
    // The assignment that is not selected holds 0, so stepping the wrong one would send a
    // different value to a different address.
    Bind(ch, ControlPointValue(row.second ? 0 : row.current), ControlPointValue(row.second ? row.current : 0));
    // The key is shared by all rows and keeps its selection. Activate toggles it, so it is called
    // only when the selection differs: before the third row, and again before the fourth to go
    // back.
    if (row.second != (key_->GetSelectedAssignment() == 1)) key_->Activate();
    values_.calls.clear();
    key_->SetHighestVGroupIndex(row.highest);
    // The press comes first and the single set expected below must stem from the turn alone.
    key_->ButtonEvent(kButtonEventPress, 1, nullptr);  // a key event moves nothing
    key_->ButtonEvent(kButtonEventTurn, row.steps, nullptr);
    if (row.sent == -99) {
      EXPECT_TRUE(Sets().empty());
      continue;
    }
    ASSERT_EQ(Sets().size(), 1u);
    EXPECT_EQ(Sets()[0].addresses[0], row.second ? Second(ch) : First(ch));
    EXPECT_EQ(Sets()[0].values[0], ControlPointValue(row.sent));
  }
}

TEST_F(VGroupKeyTest, TheEncoderOfTheModuleReachesTheKey) {
  Bind(4, ControlPointValue(int32_t{2}), ControlPointValue(int32_t{0}));
  key_->SetHighestVGroupIndex(7);
  auto* encoder = logic_->Make<TKEncoderControl>(0x1342, 1u, true);
  // The encoder has no address of its own here; it serves only to pass its turns on to the key.
  encoder->SetNoLocalAction(true);
  encoder->AddTarget(key_);
  values_.calls.clear();
  Input(4, 0x1342, {2});  // two counts clockwise
  // Two counts arrive as one step of 2, not as two sends: 2 + 2 = 4, which the key then shows as
  // 5.
  ASSERT_EQ(Sets().size(), 1u);
  EXPECT_EQ(Sets()[0].values[0], ControlPointValue(int32_t{4}));
  EXPECT_EQ(Lines(kId)[0], "5    1");
}

TEST_F(VGroupKeyTest, TheSecondAssignmentIsArchivedUnderVgb) {
  Bind(4, ControlPointValue(int32_t{1}), ControlPointValue(int32_t{5}));
  Message archive;
  ASSERT_EQ(key_->SaveToMessage(archive, 0), 0);
  MessageRef second;
  ASSERT_EQ(archive.ReadMessage("vgb", 0, second), 0);

  // The second key is bound to another channel of another kind. Restoring must write the archived
  // values to the points of the key that restores, not to those of the key that saved.
  auto* other = logic_->Make<VGroupLCDButton>(0x1303);
  const ControlPointAddress otherFirst(cp::kOutput, cp::kVGroup, 2, 0);
  other->SetBaseAddress(otherFirst);
  values_.calls.clear();
  ASSERT_EQ(other->RestoreFromMessage(archive, 0), 0);
  bool secondWritten = false;
  // The restore may send other points as well, so the second assignment is looked for by address
  // among all the sets.
  for (const testkit::GatewayCall& call : Sets()) {
    if (call.addresses[0] == ControlPointAddress(cp::kOutput, cp::kVGroup, 2, 1)) {
      secondWritten = call.values[0] == ControlPointValue(int32_t{5});
    }
  }
  EXPECT_TRUE(secondWritten);

  Message withoutProxy;
  // The qualified call bypasses the override in VGroupLCDButton and runs the base class's save,
  // which gives an archive without "vgb". Restoring from it must still succeed.
  ASSERT_EQ(static_cast<TKLCDButtonControl*>(key_)->TKLCDButtonControl::SaveToMessage(withoutProxy, 0), 0);
  EXPECT_EQ(other->RestoreFromMessage(withoutProxy, 0), 0);
}

// ---- strip label display ----

class LabelDisplayTest : public tktest::EditorTest {
 protected:
  static constexpr uint16_t kId = 0x1420;
  void SetUp() override {
    tktest::EditorTest::SetUp();
    display_ = logic_->Make<FancyTextDisplay>(kId, 0);
    ASSERT_NE(display_, nullptr);
    // The display takes its kind and channel from the page of side view 0, so each later page
    // change re-binds it.
    BindToPageSource(*display_, ControlPointAddress(-1, cp::kLabel, -1), &logic_->GetSideView(0),
                     ControlPointValueNormalizerRef());
  }
  // Shows `kind` channel `index` on side 0; `committed` applies it.
  void Show(int16_t kind, int16_t index, bool committed) {
    // The marker depends on both views: the side view says what is shown, the committed view what
    // is applied. A blank committed page therefore makes the shown channel count as waiting.
    logic_->GetSideView(0).PageChanged(ChannelPage(kind, index));
    logic_->GetCommittedView(0).PageChanged(committed ? ChannelPage(kind, index) : PageIndexOffsets::Blank());
  }
  // The 32 characters the module shows, from the blocks of one flush.
  std::string Shown() {
    // Starting from question marks makes any column the flush did not write visible in the result.
    std::string text(32, '?');
    for (const tktest::Queued& q : Flush()) {
      if (q.command != 10 || q.controlId != kId) continue;
      // A block holds its start column in byte 1 and then two bytes per column, the character
      // first. With a start column of 4, byte 2 goes to column 4 and byte 4 to column 5; the
      // second byte of each pair is not looked at.
      for (size_t k = 0; 2 + 2 * k < q.data.size(); ++k) {
        const size_t column = q.data[1] + k;
        EXPECT_LT(column, text.size());  // nothing past the display's end
        if (column < text.size()) text[column] = char(q.data[2 + 2 * k]);
      }
    }
    return text;
  }

  FancyTextDisplay* display_ = nullptr;
};

// Frame 1, slot B, channel 4 ("1/B/4", five characters).
constexpr int32_t kLabelPositionFiveChars = (1 << 24) | (0 << 16) | (1 << 8) | 3;

TEST_F(LabelDisplayTest, ShowsMarkerChannelLabelAndPositionEndingAtColumn32) {
  struct Row {
    const char* name;
    bool committed;
    ControlPointValue label;
    ControlPointValue position;
    std::string text;
  };
  const std::string longLabel = "A label far too long for the display";
  // Row i shows input 4 + i, channel number 5 + i.
  const Row rows[] = {
      {"UnsetLabel", true, ControlPointValue(), ControlPointValue(kLabelPositionFiveChars),
       "#5: " + std::string(23, ' ') + "1/B/4"},
      {"Applied", true, ControlPointValue("Kik"), ControlPointValue(kLabelPositionFiveChars),
       "#6: Kik" + std::string(20, ' ') + "1/B/4"},
      {"WaitingToBeApplied", false, ControlPointValue("Kik"), ControlPointValue(kLabelPositionFiveChars),
       " 7: Kik" + std::string(20, ' ') + "1/B/4"},
      {"LongLabelIsCutBeforeOneSpace", true, ControlPointValue(longLabel.c_str()),
       ControlPointValue(kLabelPositionFiveChars), "#8: " + longLabel.substr(0, 22) + " 1/B/4"},
      {"NoPositionNoPadding", true, ControlPointValue("Kik"), ControlPointValue("1/B/4"), "#9: Kik"},
  };
  int16_t channel = 4;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const int16_t ch = channel++;
    if (row.label.GetType() != kValueTypeUnset) values_.SetKnownValue(ControlPointAddress(cp::kInput, cp::kLabel, ch), row.label);
    values_.SetKnownValue(ControlPointAddress(cp::kInput, cp::kChannel, cp::kPosition, ch), row.position);
    Show(cp::kInput, ch, row.committed);
    // The formatted text is checked directly, before the module pads it, so the last row really
    // ends after seven characters.
    const String text = display_->FormatValueText();
    EXPECT_EQ(std::string(text.Cstr()), row.text);
    EXPECT_LE(text.Length(), 32u);
  }
}

TEST_F(LabelDisplayTest, TheSystemShowsItsNameAndTheEmptyPageNothing) {
  Show(cp::kSystem, 0, true);
  // The system gets neither marker nor number, even when its page is committed.
  EXPECT_EQ(std::string(display_->FormatValueText().Cstr()), "System Level");
  EXPECT_EQ(Shown(), "System Level" + std::string(20, ' '));
  logic_->GetSideView(0).PageChanged(PageIndexOffsets::Blank());
  EXPECT_EQ(std::string(display_->FormatValueText().Cstr()), "");
  // Going blank must write spaces over all 32 columns; otherwise the old name would stay on the
  // module.
  EXPECT_EQ(Shown(), std::string(32, ' '));
}

TEST_F(LabelDisplayTest, APositionChangeRedrawsTheWholeText) {
  values_.SetKnownValue(ControlPointAddress(cp::kInput, cp::kLabel, 0), ControlPointValue("Vox"));
  Show(cp::kInput, 0, true);
  // This channel has no known position yet, so blanks fill the 25 columns after the label.
  EXPECT_EQ(Shown(), "#1: Vox" + std::string(25, ' '));
  const ControlPointAddress position(cp::kInput, cp::kChannel, cp::kPosition, 0);
  ASSERT_EQ(display_->GetPositionSubscriber().GetSubscribedAddress(), position);
  // The update is handed straight to the position subscriber, as the gateway would do it. The
  // accessor returns a const reference, hence the cast.
  const_cast<SingleAddressSubscriber&>(display_->GetPositionSubscriber())
      .ControlPointValueUpdated(position, ControlPointValue(kLabelPositionFiveChars));
  // Redrawing only the position would leave question marks in the columns before it.
  EXPECT_EQ(Shown(), "#1: Vox" + std::string(20, ' ') + "1/B/4");
}

TEST_F(LabelDisplayTest, ALabelWithoutPositionStopsAtTheDisplaysEnd) {
  const std::string label(100, 'L');
  values_.SetKnownValue(ControlPointAddress(cp::kAux, cp::kLabel, 11), ControlPointValue(label.c_str()));
  Show(cp::kAux, 11, true);
  // Index 11 is shown as 12, so the prefix takes five columns and 27 of the 100 letters fit.
  EXPECT_EQ(Shown(), "#12: " + label.substr(0, 27));
}

// ---- fixed-text line ----

TEST(TKStringLinePolicyTest, CopiesAtMostSixCharactersAndLeavesTheRestOfTheCell) {
  struct Row {
    const char* name;
    const char* text;
    std::string cell;
  };
  // The policy writes its own characters and pads nothing: HI keeps the four spaces that were in
  // the cell beforehand. Of THRESHO the seventh letter is dropped, as it would land past the end
  // of the cell.
  const Row rows[] = {
      {"SevenLettersCut", "THRESHO", "THRESH"},
      {"TwoLettersKeepTheFill", "HI", "HI    "},
      {"EmptyLeavesTheFill", "", "      "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TKStringLinePolicy policy{String(row.text)};
    char cell[6];
    // The caller has to blank the cell first, because whatever the text does not cover is left as
    // it was.
    memset(cell, ' ', sizeof(cell));
    uint8_t attributes = 0;
    policy.FormatLine(cell, attributes);
    EXPECT_EQ(std::string(cell, 6), row.cell);
  }
}

}  // namespace
