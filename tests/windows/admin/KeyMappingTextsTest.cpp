// KeyMappingTextsTest.cpp — key names against Qt's key codes, and the mapping fields' text forms both ways.
#include "windows/admin/KeyMappingTexts.h"

#include "qtsupport/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <Qt>

#include <vector>

namespace msgkit {
namespace {

TEST(KeyMappingTextsTest, KeyNamesMatchQtsKeyCodesInTableOrder) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  const auto& table = GetKeyNameTable();
  // The table widget offers the same number of key choices, so a new name changes the count
  // expected in its test too.
  ASSERT_EQ(table.size(), 162u);
  // Code 0 is "Unmapped" and also what KeyNameToCode returns for a name it does not know, so a
  // mistyped key ends up unmapped.
  EXPECT_EQ(table.front(), std::make_pair(0, QString("Unmapped")));
  // The cast makes the pair's first member an int32_t like the table's. Without it the pair would
  // hold a Qt::Key.
  EXPECT_EQ(table.back(), std::make_pair(int32_t(Qt::Key_LaunchF), QString("LaunchF")));
  const struct {
    const char* name;
    int32_t code;
  } keys[] = {
      {"Escape", Qt::Key_Escape},       {"SysReq", Qt::Key_SysReq},       {"PageDown", Qt::Key_PageDown},
      {"F1", Qt::Key_F1},               {"F24", Qt::Key_F24},             {"Super_L", Qt::Key_Super_L},
      {"Direction_R", Qt::Key_Direction_R}, {"Space", Qt::Key_Space},     {"Slash", Qt::Key_Slash},
      {"0", Qt::Key_0},                 {"9", Qt::Key_9},                 {"At", Qt::Key_At},
      {"Z", Qt::Key_Z},                 {"QuoteLeft", Qt::Key_QuoteLeft}, {"AsciiTilde", Qt::Key_AsciiTilde},
      {"Refresh", Qt::Key_Refresh},     {"TrebleDown", Qt::Key_TrebleDown}, {"MediaPrev", Qt::Key_MediaPrevious},
      {"MediaRecord", Qt::Key_MediaRecord}, {"OpenUrl", Qt::Key_OpenUrl}, {"LaunchMedia", Qt::Key_LaunchMedia},
      {"Launch0", Qt::Key_Launch0},     {"Launch9", Qt::Key_Launch9},     {"LaunchA", Qt::Key_LaunchA},
  };
  // Each name is checked in both directions. The names follow Qt's enumerators, but not to the
  // letter: Key_MediaPrevious is "MediaPrev" here.
  for (const auto& key : keys) {
    SCOPED_TRACE(key.name);
    EXPECT_EQ(KeyCodeToName(key.code), QString(key.name));
    EXPECT_EQ(KeyNameToCode(QString(key.name)), key.code);
  }
}

TEST(KeyMappingTextsTest, TypedKeyNamesIgnoreCaseAndBlanksButNotAbbreviations) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  const struct {
    const char* typed;
    int32_t code;
  } rows[] = {
      {"  pagedown ", Qt::Key_PageDown}, {"ESCAPE", Qt::Key_Escape}, {"esc", 0}, {"Pag", 0}, {"", 0}, {"Page Down", 0},
  };
  // Blanks are dropped at the ends but not inside, so "  pagedown " is found and "Page Down" gives
  // 0. Prefixes such as "Pag" are not completed.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.typed);
    EXPECT_EQ(KeyNameToCode(QString(row.typed)), row.code);
  }
  const struct {
    const char* name;
    int32_t code;
  } unknown[] = {{"F30", Qt::Key_F30}, {"Shift", Qt::Key_Shift}, {"CapsLock", Qt::Key_CapsLock}, {"lower a", 'a'}};
  // These are real codes without a table entry. Letters are listed under their capital's code, so
  // 'a' (97) is unknown although 65 is "A".
  for (const auto& key : unknown) {
    SCOPED_TRACE(key.name);
    EXPECT_EQ(KeyCodeToName(key.code), QString("Unknown"));
  }
}

TEST(KeyMappingTextsTest, ModifierTextsNeedWholeNamesInAnyOrder) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  const struct {
    const char* typed;
    int32_t modifiers;
    const char* shown;
  } rows[] = {
      {"control shift", kKeyMappingShift | kKeyMappingControl, "Shift-Control"},
      {"SHIFT+control", kKeyMappingShift | kKeyMappingControl, "Shift-Control"},
      {"ctrl", 0, ""},
      {"Ctl-Shft", 0, ""},
      {"windows/alt", kKeyMappingAlt | kKeyMappingWindows, "Alt-Windows"},
      {"Shift-Control-Alt-Windows", kKeyMappingShift | kKeyMappingControl | kKeyMappingAlt | kKeyMappingWindows,
       "Shift-Control-Alt-Windows"},
  };
  // Blank, plus, slash and hyphen all separate words, and case does not matter. The text is always
  // written back in the order Shift, Control, Alt, Windows, so "windows/alt" returns as
  // "Alt-Windows". Abbreviations add no bit, and no bits give an empty text.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.typed);
    EXPECT_EQ(TextToModifiers(QString(row.typed)), row.modifiers);
    EXPECT_EQ(ModifiersToText(row.modifiers), QString(row.shown));
  }
  // A bit that is none of the four modifiers gets a placeholder.
  EXPECT_EQ(ModifierName(0x20000000), QString("???"));
}

TEST(KeyMappingTextsTest, ActionTargetAndIdTextsFallBackToTheDefaults) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  // The word may stand anywhere in the text but must be whole: "upd" falls back to 0, which is
  // Recall.
  EXPECT_EQ(TextToAction("an UPDATE please"), 1);
  EXPECT_EQ(TextToAction("upd"), 0);
  EXPECT_EQ(ActionToText(1), QString("Update"));
  EXPECT_EQ(ActionToText(5), QString("???"));
  EXPECT_EQ(TextToTargetType("SUBCUE"), 0);
  // Unknown target texts fall back to 1, the cue, and not to 0, so "sub" does not mean Subcue.
  EXPECT_EQ(TextToTargetType("sub"), 1);
  EXPECT_EQ(TargetTypeToText(0), QString("Subcue"));
  const struct {
    const char* typed;
    int32_t id;
  } ids[] = {{"  ", -1}, {"", -1}, {"42abc", 42}, {" 7 ", 7}, {"x9", 0}, {"99999999999", INT32_MAX}};
  // Blank text means no target and gives -1, while text without leading digits gives 0. Leading
  // digits count and the rest is ignored, so "42abc" is 42. A number too large for 32 bits stops
  // at 2147483647 instead of wrapping.
  for (const auto& row : ids) {
    SCOPED_TRACE(row.typed);
    EXPECT_EQ(TextToTargetId(QString(row.typed)), row.id);
  }
  // The counterpart of blank input: -1 is shown as an empty cell, so an unset target survives
  // showing and retyping.
  EXPECT_EQ(TargetIdToText(-1), QString());
  EXPECT_EQ(TargetIdToText(12), QString("12"));
}

TEST(KeyMappingTextsTest, ClientAddressesAreKeptInTextOrderAndShownAscending) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  std::vector<uint32_t> addresses;
  TextToClientIPs("10.0.0.9 x 10.0.0.2", addresses);
  // The word "x" is skipped and the typed order stays: .9 before .2. Sorting happens when the text
  // is made, as the next check shows.
  EXPECT_EQ(addresses, (std::vector<uint32_t>{0x0A000009, 0x0A000002}));
  EXPECT_EQ(ClientIPsToText(addresses), QString("10.0.0.2,10.0.0.9"));
  // As a signed number 0xC0A80001 is negative and would come before 0x0A000001.
  EXPECT_EQ(ClientIPsToText({0xC0A80001, 0x0A000001}), QString("10.0.0.1,192.168.0.1"));  // unsigned order
  std::vector<uint32_t> none;
  TextToClientIPs("nothing, here\t0.0.0.0", none);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(ClientIPsToText(none), QString("Any"));
}

}  // namespace
}  // namespace msgkit
