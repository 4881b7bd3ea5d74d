// LabelDisplayNormalizersTest.cpp — EQ types, channel positions, indices, counts, tracks, names, addresses, points and the constant and inverse normalizers.
#include "util/LabelDisplayNormalizers.h"

#include "../support/LogCapture.h"
#include "DisplayNormalizerTestSupport.h"
#include "ValueShorthands.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointTestSupport.h"
#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/LinearFloatControlPointValueNormalizer.h"
#include "msgkit/util/Point.h"
#include "util/ChannelPositionNormalizer.h"
#include "util/ConstantControlPointValueNormalizer.h"
#include "util/EQTypeDisplayNormalizer.h"
#include "util/InverseControlPointValueNormalizer.h"

#include <gtest/gtest.h>

#include <string>

namespace msgkit {
namespace {

using normtest::I;
using normtest::S;
using testkit::ExpectReads;
using testkit::ExpectShows;
using testkit::Float;
using testkit::Shown;
using testkit::Typed;
using testkit::Unset;

// Packs one byte per field, card highest: Position(12, 0, 5, 3) is 0x0C000503. Nothing is masked,
// so an argument above 255 would spill into the field to its left. A card of 128 or more sets the
// sign bit and gives a negative int32.
ControlPointValue Position(uint32_t card, uint32_t frame, uint32_t slot, uint32_t channel) {
  return I(int32_t((card << 24) | (frame << 16) | (slot << 8) | channel));
}

TEST(LabelDisplayNormalizersTest, EQTypesShowAndReadInEachStyle) {
  // An int32 outside the table still gets a text, while a value of another type gets none, so the
  // two cases stay distinguishable.
  ExpectShows(*GetEQTypeDisplayNormalizer(3), {
                                                  {"Parametric", I(8), "Parametric"},
                                                  {"AboveRange", I(99), "Unknown EQ Type"},
                                                  {"Negative", I(-1), "Unknown EQ Type"},
                                                  {"NotInt32", Float(8.0f), "<unset>"},
                                              });
  EXPECT_EQ(Shown(*GetEQTypeDisplayNormalizer(0), I(11)), "1LOPSS");
  EXPECT_EQ(Shown(*GetEQTypeDisplayNormalizer(1), I(12)), "1stHi");
  EXPECT_EQ(Shown(*GetEQTypeDisplayNormalizer(2), I(2)), "OldHighShelf");
  // A shortened name is enough, in any case and with outer spaces ignored, and the first match in
  // table order wins. Text that matches nothing stores -1, but empty text stores no value at all.
  ExpectReads(*GetEQTypeDisplayNormalizer(3), {
                                                  {"low", I(3)},  // Low Pass comes before Low Shelf
                                                  {"o", I(0)},
                                                  {"xyz", I(-1)},
                                                  {"unknown", I(-1)},  // never a choice
                                                  {"  HIGH s ", I(10)},  // trimmed
                                                  {"high s", I(10)},
                                                  {"", Unset()},
                                              });
  // Typed text may be shorter than a name but not longer, so extra words after "1HIPSS" spoil the
  // match.
  ExpectReads(*GetEQTypeDisplayNormalizer(0), {{"notch", I(7)}, {"1HIPSS and more", I(-1)}});
}

// Styles run from 0 to 3, and the getter, the constructor and the name lookup each bring others to
// the nearest end. Type 13 is just past the last name, so style -1 gives style 0's short text for
// an unknown type.
TEST(LabelDisplayNormalizersTest, EQTypeStylesOutsideTheTableAreClamped) {
  EXPECT_EQ(GetEQTypeDisplayNormalizer(-5).GetItem(), GetEQTypeDisplayNormalizer(0).GetItem());
  EXPECT_EQ(GetEQTypeDisplayNormalizer(17).GetItem(), GetEQTypeDisplayNormalizer(3).GetItem());
  EXPECT_EQ(Shown(EQTypeDisplayNormalizer(9), I(0)), "Old Band Pass");
  EXPECT_STREQ(GetEQTypeName(13, -1), "UNKNWN");
}

TEST(LabelDisplayNormalizersTest, ChannelPositionsInFourStyles) {
  // Frame 0, slot 5 and channel 3 show as 1, 2 and 4. Frames and channels simply add one, but low
  // slots are letters (0 is A, 2 is C) and the numbering restarts after them, which makes slot 5
  // number 2.
  const ControlPointValue analogIn = Position(12, 0, 5, 3);
  EXPECT_EQ(Shown(*GetChannelPositionNormalizer(0), analogIn), "1/2/4");
  EXPECT_EQ(Shown(*GetChannelPositionNormalizer(1), analogIn), "RQN/1/2/4");
  EXPECT_EQ(Shown(*GetChannelPositionNormalizer(2), analogIn), "Frame 1, Slot 2, Chan 4 (Analog Input)");
  EXPECT_EQ(Shown(*GetChannelPositionNormalizer(3), analogIn), "Frame 1, Slot 2, Chan 4\nAnalog Input");
  EXPECT_EQ(Shown(*GetChannelPositionNormalizer(0), Position(12, 0, 2, 0)), "1/C/1");
  // Frames 32 and 40 show as the plugin frame, where slots have no letters and count from one:
  // slot 0 is 1 and slot 3 is 4.
  EXPECT_EQ(Shown(*GetChannelPositionNormalizer(2), Position(22, 32, 0, 0)), "Plugins, Slot 1, Chan 1 (Loopback)");
  EXPECT_EQ(Shown(*GetChannelPositionNormalizer(1), Position(22, 40, 3, 255)), "LOO/PL/4/256");
  EXPECT_EQ(Shown(*GetChannelPositionNormalizer(2), Position(40, 1, 0, 0)), "Frame 2, Slot A, Chan 1 (Unknown)");
  EXPECT_EQ(Shown(*GetChannelPositionNormalizer(1), Position(40, 1, 0, 0)), "???" "/2/A/1");
  // Card 255 makes the packed int32 negative, yet its fields must still decode as unsigned bytes.
  EXPECT_EQ(Shown(*GetChannelPositionNormalizer(1), Position(255, 0, 0, 0)), "???" "/1/A/1");
  EXPECT_EQ(Shown(*GetChannelPositionNormalizer(0), Float(1.0f)), "<unset>");
  // Positions can only be shown; even text in the displayed form reads back as unset.
  EXPECT_EQ(Typed(*GetChannelPositionNormalizer(0), "1/2/4").GetType(), kValueTypeUnset);
  EXPECT_EQ(GetChannelPositionNormalizer(7).GetItem(), GetChannelPositionNormalizer(3).GetItem());
}

// Types 29 and 33 lie between named ones and 38 follows the highest named one, so the lookup has
// to cover gaps as well as the upper end. Both the long and the short form have a fallback text.
TEST(LabelDisplayNormalizersTest, CardNamesCoverEveryType) {
  struct Row { uint32_t card; const char* longName; const char* shortName; };
  const Row rows[] = {{0, "Empty", "EMP"},           {8, "CobraNet", "KRV"},        {37, "ADAT Light Pipe", "MBW"},
                      {34, "DGT Card", "AES"},       {32, "Reelix", "CPX"},         {28, "Ambra", "RVB"},
                      {23, "Comm/Sync Module", "SNC"}, {27, "Diagnostic", "DIA"},   {30, "Mic/Line Input", "MQP"},
                      {29, "Unknown", "???"},        {33, "Unknown", "???"},        {38, "Unknown", "???"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.card);
    EXPECT_STREQ(GetCardTypeName(row.card, false), row.longName);
    EXPECT_STREQ(GetCardTypeName(row.card, true), row.shortName);
  }
}

TEST(LabelDisplayNormalizersTest, LoopbackSourcesShowAuxWithA) {
  // Element 0 of the address selects the component and element 2 holds the zero-based channel. Aux
  // index 2 therefore shows as "A3" and input index 11 as "12", without a letter.
  ControlPointAddress aux;
  aux[0] = component::kAux;
  aux[2] = 2;
  ControlPointAddress input;
  input[0] = component::kInput;
  input[2] = 11;
  EXPECT_EQ(Shown(*GetLoopbackChannelNormalizer(), ControlPointValue(aux)), "A3");
  EXPECT_EQ(Shown(*GetLoopbackChannelNormalizer(), ControlPointValue(input)), "12");
  EXPECT_EQ(Shown(*GetLoopbackChannelNormalizer(), I(3)), "<unset>");
}

TEST(LabelDisplayNormalizersTest, IndicesShowOneBased) {
  const IControlPointValueNormalizer& index = *GetIndexDisplayNormalizer();
  // Adding one to INT32_MAX must happen in a wider type, or it would overflow instead of giving
  // 2147483648.
  ExpectShows(index, {{"MinusOne", I(-1), ""}, {"Zero", I(0), "1"}, {"Largest", I(INT32_MAX), "2147483648"},
                      {"NotInt32", Float(1.0f), ""}});
  // Empty or non-numeric text gives -1, the value that shows as empty, so the pair round-trips.
  // The smallest int32 stays where it is, because subtracting one would overflow.
  ExpectReads(index, {{"1", I(0)}, {"", I(-1)}, {"x", I(-1)}, {"-2147483648", I(INT32_MIN)}});
}

TEST(LabelDisplayNormalizersTest, FixedDecimalFloatsAndTheirTable) {
  // Instances are made on demand and kept in a table by digit count, so asking again for 2 returns
  // the same counted object.
  const ControlPointValueNormalizerRef two = GetNDigitFloatDisplayNormalizer(2);
  ASSERT_TRUE(two);
  EXPECT_TRUE(two.IsCounting());
  EXPECT_EQ(two.GetItem(), GetNDigitFloatDisplayNormalizer(2).GetItem());
  EXPECT_STREQ(dynamic_cast<NDigitFloatDisplayNormalizer&>(*two).GetFormat().Cstr(), "%.02f");
  EXPECT_EQ(Shown(*two, Float(3.14159f)), "3.14");
  // A value that is not a float is formatted as -1 and not left blank, so this text can also stand
  // for a wrong type.
  EXPECT_EQ(Shown(*two, I(3)), "-1.00");
  EXPECT_EQ(Shown(*GetWholeNumberDisplayNormalizer(), Float(2.5f)), "2");  // printf rounds to even
  EXPECT_STREQ(dynamic_cast<NDigitFloatDisplayNormalizer&>(*GetWholeNumberDisplayNormalizer()).GetFormat().Cstr(),
               "%.00f");
  // This normalizer only shows values; typed text gives no value.
  EXPECT_EQ(Typed(*two, "3.14").GetType(), kValueTypeUnset);
  // 400 decimals would need 402 characters, so the text stops at the 255 the buffer allows.
  EXPECT_EQ(Shown(*GetNDigitFloatDisplayNormalizer(400), Float(1.0f)).size(), 255u);  // cut
}

TEST(LabelDisplayNormalizersTest, FixedDecimalTableReportsOutOfMemory) {
  msgkit_test::LogCapture log;
  msgkit_test::FailureGuard failNext(1);
  // The digit count must be one no earlier test has asked for: a count already in the table would
  // be returned without an allocation, and the armed failure would not be reached.
  EXPECT_FALSE(GetNDigitFloatDisplayNormalizer(77));
  ASSERT_FALSE(log.lines.empty());
  EXPECT_NE(log.lines.back().find("OrvDisplayNormalizers"), std::string::npos) << log.lines.back();
}

TEST(LabelDisplayNormalizersTest, MegabytesWithOneDecimalCutOff) {
  // A megabyte is 1048576 bytes. The decimal is cut, so one byte less shows as "0.9MB" and not as
  // "1.0MB".
  ExpectShows(*GetShowMegabytesDisplayNormalizer(), {
                                                        {"Zero", I(0), "0.0MB"},
                                                        {"AlmostOne", I(1048575), "0.9MB"},
                                                        {"Ten", I(10485760), "10.0MB"},
                                                        {"OneAndAHalf", I(1572864), "1.5MB"},
                                                        {"Negative", I(-1572864), "-1.5MB"},
                                                        {"NotInt32", Float(1.0f), ""},
                                                    });
}

TEST(LabelDisplayNormalizersTest, PlaybackTrackNumbers) {
  const TapxTrackStringNormalizer track;
  // The low byte holds the track minus one and the next byte the sub number: 515 is 2 * 256 + 3,
  // shown as "4.2". Negative and non-int32 values show as "0", which is not a valid track.
  ExpectShows(track, {{"First", I(0), "1"}, {"WithSub", I(2 * 256 + 3), "4.2"}, {"Negative", I(-5), "0"},
                      {"NotInt32", Float(1.0f), "0"}});
  // Both parts are limited before packing: 70.99 becomes track 64, stored as 63, with sub 63. A
  // track below 1 gives -1 whatever its sub number, and a negative sub counts as 0, so "3.-2"
  // stores 2. The smallest int32 must not overflow when one is subtracted.
  ExpectReads(track, {{"4.2", I(515)}, {"70.99", I(63 * 256 + 63)}, {"0", I(-1)}, {"0.5", I(-1)}, {"", I(-1)},
                      {"3.-2", I(2)}, {"-2147483648", I(-1)}});
}

TEST(LabelDisplayNormalizersTest, NameCodesGoThroughTheAddressTranslator) {
  const CategoryControlPointValueNormalizer names;
  {
    // The scope installs a translator that knows the names and removes it at the closing brace.
    // The normalizer was built before it and still sees it, so the translator is looked up at each
    // conversion and not stored.
    testkit::FrameTranslatorScope frame;
    EXPECT_EQ(Shown(names, I(component::kInput)), "Input");
    EXPECT_EQ(Shown(names, I(int32_t(0x7FFF0000u | uint16_t(component::kInput)))), "Input");  // low 16 bits
    EXPECT_EQ(Shown(names, I(5)), "<unset>");
    EXPECT_EQ(Typed(names, "input"), I(component::kInput));
    // An unknown name gives an unset value, not code 0 or -1.
    EXPECT_EQ(Typed(names, "NoSuchName").GetType(), kValueTypeUnset);
  }
  EXPECT_EQ(Shown(names, I(component::kInput)), "<unset>");  // the null translator has no names
}

TEST(LabelDisplayNormalizersTest, IPv4Addresses) {
  const IPAddressNormalizer ip;
  // The first octet is the highest byte: 10 * 2^24 + 7 = 167772167. An octet of 128 or more in
  // that place makes the stored int32 negative, so the bytes have to be taken as unsigned.
  EXPECT_EQ(Shown(ip, I(167772167)), "10.0.0.7");
  EXPECT_EQ(Shown(ip, I(int32_t(0xC0A80114u))), "192.168.1.20");
  EXPECT_EQ(Shown(ip, Float(1.0f)), "<unset>");
  // Octets may be separated by spaces or dots, and outer spaces do not matter.
  ExpectReads(ip, {{" 192 168 1 20 ", I(int32_t(0xC0A80114u))}, {"10 0 0 7", I(167772167)}, {"10.0.0.7", I(167772167)}});
}

TEST(LabelDisplayNormalizersTest, Points) {
  const PointStringNormalizer point;
  EXPECT_EQ(Shown(point, ControlPointValue(Point(1.5f, -2.0f))), "1.5, -2");
  EXPECT_EQ(Shown(point, Float(1.0f)), "<unset>");
  // A single number sets x and leaves y at 0. Commas, spaces and tabs separate alike, also when
  // mixed, while blank text gives unset and not the origin.
  ExpectReads(point, {{"3", ControlPointValue(Point(3.0f, 0.0f))},
                      {"1,2", ControlPointValue(Point(1.0f, 2.0f))},
                      {"1 2", ControlPointValue(Point(1.0f, 2.0f))},
                      {" 1.5 ,\t-2 ", ControlPointValue(Point(1.5f, -2.0f))},
                      {"  ", Unset()}});
}

TEST(LabelDisplayNormalizersTest, RepetitionCounts) {
  const RepetitionsDisplayNormalizer repetitions;
  // Only -1 stands for endless repetition; other counts show with two decimals.
  ExpectShows(repetitions, {{"Endless", Float(-1.0f), "Infinite"}, {"Three", Float(3.0f), "3.00"}});
  // Words without a number give -1, so "Off" also means endless here. Numbers are held between -1
  // and 1000, and fractions are kept.
  ExpectReads(repetitions, {{"Off", Float(-1.0f)}, {"forever", Float(-1.0f)}, {"2000", Float(1000.0f)},
                            {"2.5", Float(2.5f)}, {"-7", Float(-1.0f)}});
}

TEST(LabelDisplayNormalizersTest, ConstantAnswersEveryConversionAlike) {
  // The first argument is the answer for reading and the second the answer for showing; the input
  // is ignored, even when it is unset.
  const ConstantControlPointValueNormalizer constant(I(1), S("true"));
  EXPECT_EQ(constant.Normalize(I(7)), S("true"));
  EXPECT_EQ(constant.Normalize(Unset()), S("true"));
  EXPECT_EQ(constant.Denormalize(S("anything")), I(1));
}

TEST(LabelDisplayNormalizersTest, InverseSwapsDirectionsAndReleasesItsInner) {
  // The inner normalizer maps raw 0 to 10 onto 0 to 1, so 5 and 0.5 are partners and each
  // direction has an exact result to compare.
  Ref<LinearFloatControlPointValueNormalizer> linear(
      NewObject<LinearFloatControlPointValueNormalizer>(Float(0.0f), Float(10.0f), 0.0f, 1.0f));
  ASSERT_TRUE(linear);
  {
    const InverseControlPointValueNormalizer inverse(linear);
    // One count belongs to the local ref and one to the inverse. The check after the block expects
    // 1 again, which proves that the destructor gives its reference back.
    EXPECT_EQ(linear->GetRefCount(), 2);
    EXPECT_EQ(inverse.Normalize(Float(0.5f)), Float(5.0f));
    EXPECT_EQ(inverse.Denormalize(Float(5.0f)), Float(0.5f));
  }
  EXPECT_EQ(linear->GetRefCount(), 1);
  // The braces matter: with parentheses around the empty ref this line would declare a function.
  // Without an inner normalizer, both directions give unset.
  const InverseControlPointValueNormalizer empty{ControlPointValueNormalizerRef()};
  EXPECT_EQ(empty.Normalize(Float(1.0f)).GetType(), kValueTypeUnset);
  EXPECT_EQ(empty.Denormalize(Float(1.0f)).GetType(), kValueTypeUnset);
}

}  // namespace
}  // namespace msgkit
