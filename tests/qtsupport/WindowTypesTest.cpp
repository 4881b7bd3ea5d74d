// WindowTypesTest.cpp — the window-type names, the Windows-menu order and permissions read from a program file name.
#include "qtsupport/WindowTypes.h"

#include "QtTestApplication.h"

#include <gtest/gtest.h>

#include <string>

namespace msgkit {
namespace {

// Builds the code for "ovw" followed by c, so Type('<') equals MakeTypeCode("ovw<"). The uint8_t
// cast stops a negative char from spreading its sign into the upper bytes.
constexpr uint32_t Type(char c) { return 0x6F767700u | uint8_t(c); }

TEST(WindowTypesTest, EveryTypeHasItsDisplayName) {
  ASSERT_NE(msgkit_test::TestApplication(), nullptr);
  // The codes run without a gap from '1' (0x31) to 'P' (0x50), through the punctuation between the
  // digits and the letters. That makes 32 types, exactly one for each bit of a 32-bit permission
  // mask.
  const struct {
    char code;
    const char* name;
  } kExpected[] = {
      {'1', "Log"}, {'2', "Input Masters"}, {'3', "Output Masters"}, {'4', "Aux Masters"},
      {'5', "Input Processing"}, {'6', "Output Processing"}, {'7', "Aux Processing"}, {'8', "Subcue Library"},
      {'9', "Cue Library"}, {':', "Cue List"}, {';', "Panoscape"}, {'<', "Matrix"}, {'=', "Ambra"},
      {'>', "Mixer Configuration"}, {'?', "System Status"}, {'@', "Inputs"}, {'A', "Chat"}, {'B', "Bus Masters"},
      {'C', "System Level"}, {'D', "Transport"}, {'E', "Capture"}, {'F', "Virtual Groups"}, {'G', "Project Notes"},
      {'H', "Input Meters"}, {'I', "Output Meters"}, {'J', "Aux Meters"}, {'K', "Reelix"}, {'L', "Frame Control"},
      {'M', "Key Mappings"}, {'N', "Support Files"}, {'O', "Script Execution"}, {'P', "Access Policies"},
      // Neighbours of the range are no window types.
      {'0', "Unknown"}, {'Q', "Unknown"}};
  for (const auto& row : kExpected) {
    SCOPED_TRACE(row.code);
    EXPECT_EQ(GetWindowTypeName(Type(row.code)).toStdString(), row.name);
  }
  EXPECT_EQ(GetWindowTypeName(0).toStdString(), "Unknown");
}

TEST(WindowTypesTest, WindowsMenuListsThirtyOneTypesInSevenGroups) {
  Queue<uint32_t> order;
  FillWindowsMenu(order);
  std::string letters;
  // A zero in the order marks the break between two groups and is shown as '|'. Other entries are
  // shown by their last character, so the whole menu can be compared as one string: 31 letters and
  // 6 breaks.
  for (uint32_t i = 0; i < order.GetNumItems(); ++i) letters += order[i] == 0 ? '|' : char(order[i] & 0xFF);
  EXPECT_EQ(letters, "C@5B<3647F|89:E;DL?A1|HIJ|K=|NO|MG|>P");
  // Zero does occur in the menu order as a break, but it must not pass as a window type.
  EXPECT_FALSE(IsWindowTypeInWindowsMenu(0));
  EXPECT_FALSE(IsWindowTypeInWindowsMenu(Type('2')));  // Input Masters opens from the other masters only
  EXPECT_TRUE(IsWindowTypeInWindowsMenu(Type('>')));
  EXPECT_FALSE(IsWindowTypeInWindowsMenu(Type('Q')));
}

TEST(WindowTypesTest, ProgramFileNameChoosesPermittedTypes) {
  ASSERT_NE(msgkit_test::TestApplication(), nullptr);
  const struct {
    const char* name;
    const char* path;
    // The bit number is the type's last character minus '1': '<' is 0x3C, so Matrix is bit 11, and
    // '2' is bit 1. A name that matches no type permits all of them, which is why the plain and
    // empty names expect every bit set.
    uint32_t mask;
    // Zero means the name chose no type. Where several match, the type with the lowest code wins,
    // as with 'H' before 'I' below.
    uint32_t defaultType;
  } kCases[] = {
      {"PlainName", "/usr/bin/sonavo", 0xFFFFFFFF, 0},
      {"Empty", "", 0xFFFFFFFF, 0},
      {"MatrixOnly", "/opt/Sonavo Matrix", 1u << 11, Type('<')},
      {"WindowsPathWithExe", "C:\\Program Files\\Sonavo Transport.exe", 1u << 19, Type('D')},
      {"CaseIgnored", "/x/SONAVO MATRIX", 1u << 11, Type('<')},
      {"BlankRemovedForm", "/x/Sonavo InputMasters", 1u << 1, Type('2')},
      // "Input Meters" and "Output Meters" both appear; the lower code is the default.
      {"TwoTypes", "/x/Input Meters + Output Meters", (1u << 23) | (1u << 24), Type('H')},
      // Only what stands before ".exe" counts, and only after the last separator.
      {"TextAfterExeIgnored", "/Matrix/sonavo.exe Matrix", 0xFFFFFFFF, 0},
      {"DirectoryIgnored", "/home/Log/sonavo", 0xFFFFFFFF, 0},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    // Matching ignores letter case and accepts a name with its blank removed, and a backslash
    // separates directories just as a slash does. The "/home/Log/sonavo" row would yield the Log
    // bit if directories were searched too.
    const WindowPermissions permissions = ComputeWindowPermissions(row.path);
    EXPECT_EQ(permissions.mask, row.mask);
    EXPECT_EQ(permissions.defaultType, row.defaultType);
  }
}

}  // namespace
}  // namespace msgkit
