// FrameAddressProtocolTranslatorTest.cpp — the frame's component name table, both ways.
#include "controlpoints/FrameAddressProtocolTranslator.h"

#include "controlpoints/ControlPointAddress.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

namespace msgkit {
namespace {

// The name table as the frame documents it: code and name, in code order.
const char* const kDocumentedNames =
    "-128 Minimum, -127 Maximum, -126 Analog, -125 Set, -124 Average, -123 Master, -122 WaitTime, "
    "-121 FadeTime, -115 System, -114 Input, -113 Output, -112 Aux, -111 VGroup, -110 Bus, "
    "-109 Panoscape, -108 TimeCode, -107 Automation, -106 Frame, -105 Ambra, -104 Reelix, "
    "-103 PageGroup, -95 Config, -94 Level, -93 Trim, -92 Solo, -91 Mute, -90 Invert, -89 Pan, "
    "-88 Meter, -87 Clip, -86 EffectPre, -85 Isolate, -84 EQ, -83 Dynamics, -82 Assign, "
    "-81 Trajectory, -80 Label, -79 Select, -78 Reverb, -77 EarlyReflection, -76 Listen, -75 Deck, "
    "-74 Drive, -73 Loopback, -72 Count, -71 Phantom, -70 LowLevel, -69 Script, -68 Command, "
    "-65 Position, -64 PositionPercent, -63 Repetitions, -62 Duration, -61 Offset, -60 Scale, "
    "-59 Divergence, -58 Rotation, -57 Rate, -56 X, -55 Y, -54 Z, -53 Delay, -52 Timeout, "
    "-51 Active, -50 Next, -49 A, -48 B, -47 ID, -46 Index, -45 Size, -44 Hold, -43 TickTime, "
    "-42 TickPeriod, -41 Enable, -40 Channel, -39 BandEnable, -38 Type, -37 Frequency, -36 Q, "
    "-35 Threshold, -34 AttackTime, -33 ReleaseTime, -32 Ratio, -31 OutputGain, -30 DSP, "
    "-29 Memory, -28 Link, -27 ControlLag, -26 MixPoints, -25 Temperature, -24 Voltage, "
    "-23 Checksum, -22 Damping, -21 DeltaMax, -20 ShapeFactor, -19 Attenuation, -18 CueList, "
    "-17 CueEntry, -16 Cue, -15 SubcueEntry, -14 Subcue, -13 Server, -12 Subscription, -11 Path, "
    "-10 Media, -9 Track, -8 Status, -7 Recording, -6 Patch, -1 Unknown";

// Parses the literal above with stream extraction: the code is read as an int and the name as the
// next run of non-blank characters, so a name in the table must not contain a space. For "-128
// Minimum, -127 Maximum" the first pass yields -128 and "Minimum,".
std::map<int, std::string> DocumentedNames() {
  std::map<int, std::string> names;
  std::istringstream in(kDocumentedNames);
  int code = 0;
  std::string name;
  while (in >> code >> name) {
    // The separating comma sticks to the extracted word and is cut here. The last entry, "-1
    // Unknown", has none, hence the test.
    if (!name.empty() && name.back() == ',') name.pop_back();
    // A code listed twice would overwrite its earlier name and shrink the map, which the count of
    // 110 in the next test would reveal.
    names[code] = name;
  }
  return names;
}

TEST(FrameAddressProtocolTranslatorTest, NamesExactlyTheDocumentedCodes) {
  const std::map<int, std::string> documented = DocumentedNames();
  ASSERT_EQ(documented.size(), 110u);
  const Zeb9AddressProtocolTranslator translator;
  // The range reaches beyond the table on both sides and also crosses its gaps, such as -120 to
  // -116 and -5 to -2, so codes without a name are tried as well as the named ones.
  for (int code = -200; code < 200; ++code) {
    SCOPED_TRACE(code);
    // A sentinel: a failed lookup must return -1 and leave the caller's string as it was.
    String name("untouched");
    const auto it = documented.find(code);
    if (it == documented.end()) {
      EXPECT_EQ(translator.GetComponentName(int16_t(code), name), -1);
      EXPECT_STREQ(name.Cstr(), "untouched");
      continue;
    }
    ASSERT_EQ(translator.GetComponentName(int16_t(code), name), 0);
    EXPECT_EQ(std::string(name.Cstr()), it->second);
  }
}

TEST(FrameAddressProtocolTranslatorTest, FindsCodesWithoutRegardToCase) {
  const Zeb9AddressProtocolTranslator translator;
  for (const auto& [code, name] : DocumentedNames()) {
    SCOPED_TRACE(name);
    std::string upper = name, lower = name;
    for (char& c : upper) c = char(toupper(c));
    for (char& c : lower) c = char(tolower(c));
    for (const std::string& spelling : {name, upper, lower}) {
      // Zero is not a documented code, so a lookup that reported success without writing its
      // result would fail the comparison below.
      int16_t found = 0;
      ASSERT_EQ(translator.GetComponentCode(String(spelling.c_str()), found), 0);
      EXPECT_EQ(found, code);
    }
  }
  // One variable serves three failing lookups and must still hold 42 afterwards. They show that
  // abbreviations are not accepted, that an empty name matches nothing, and that a trailing blank
  // is not trimmed.
  int16_t untouched = 42;
  EXPECT_EQ(translator.GetComponentCode("Lvl", untouched), -1);
  EXPECT_EQ(translator.GetComponentCode("", untouched), -1);
  EXPECT_EQ(translator.GetComponentCode("Input ", untouched), -1);
  EXPECT_EQ(untouched, 42);
}

TEST(FrameAddressProtocolTranslatorTest, BuildsTheDocumentedTextForms) {
  const Zeb9AddressProtocolTranslator translator;
  ControlPointAddress address;
  // With the flag true, numbers in the text count from one: "2 1" is stored as the indices 1 and
  // 0. Names are matched in lower case here and printed back in their documented spelling.
  ASSERT_EQ(translator.StringToAddress("aux dynamics threshold 2 1", true, address), 0);
  String text;
  ASSERT_EQ(translator.AddressToString(text, true, address), 0);
  EXPECT_STREQ(text.Cstr(), "Aux Dynamics Threshold 2");  // the trailing index 0 is not printed
  // The same address with the flag false shows the stored index itself, 1 where the one-based form
  // gave 2.
  ASSERT_EQ(translator.AddressToString(text, false, address), 0);
  EXPECT_STREQ(text.Cstr(), "Aux Dynamics Threshold 1");
}

}  // namespace
}  // namespace msgkit
