// TapxTrackMenuTest.cpp — a track's context-menu items, their texts and enabled states, and the level dialog's number.
#include "tapxd/TapxTrackMenu.h"

#include "qtsupport/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace msgkit {
namespace {

const TapxTrackMenuItem* Find(const std::vector<TapxTrackMenuItem>& items, int32_t id) {
  for (const TapxTrackMenuItem& item : items) {
    if (item.id == id) return &item;
  }
  return nullptr;
}

TEST(TapxTrackMenuTest, ItemsComeInMenuOrderWithSeparators) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  std::vector<int32_t> ids;
  for (const TapxTrackMenuItem& item : BuildTrackMenuItems(TapxTrackMenuState())) ids.push_back(item.id);
  const std::vector<int32_t> expected = {10000, 10001, -1,    10002, 10003, -1,    10004, 10005, -1,    10006,
                                         10007, 10008, -1,    10009, 10010, 10011, 10013, -1,    10012};
  EXPECT_EQ(ids, expected);
}

TEST(TapxTrackMenuTest, TextsAndEnablingFollowTheTrackAndTheSelection) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  struct Case {
    const char* name;
    TapxTrackMenuState state;
    int32_t id;
    const char* text;
    bool enabled;
  };
  TapxTrackMenuState base;
  base.editable = true;
  base.renderSamples = 480000;
  base.renderPixels = 100;
  base.renderSpanText = QStringLiteral("10s");
  base.audible = true;
  auto with = [&](auto change) {
    TapxTrackMenuState s = base;
    change(s);
    return s;
  };
  const Case cases[] = {
      {"render", base, 10000, "Render Track Waveform (10s)", true},
      {"render a silent entry", with([](auto& s) { s.audible = false; }), 10000, "Render Track Waveform (10s)", false},
      {"render all a silent entry", with([](auto& s) { s.audible = false; }), 10001, "Render All Track Waveforms (10s)",
       true},
      {"exactly 2^28 per pixel", with([](auto& s) { s.renderSamples = (int64_t(1) << 28) * 100; }), 10000,
       "Render Track Waveform (10s)", true},
      {"over 2^28 per pixel", with([](auto& s) { s.renderSamples = (int64_t(1) << 28) * 100 + 1; }), 10000,
       "Can't Render Track Waveform (too much data) (10s)", false},
      {"over 2^28 per pixel, all", with([](auto& s) { s.renderSamples = (int64_t(1) << 28) * 100 + 1; }), 10001,
       "Can't Render All Track Waveforms (too much data) (10s)", false},
      {"no pixels", with([](auto& s) { s.renderPixels = 0; }), 10001,
       "Can't Render All Track Waveforms (too much data) (10s)", false},
      {"cancel while rendering", with([](auto& s) { s.trackRendering = true; }), 10002, "Cancel Waveform Rendering",
       true},
      {"nothing to cancel", base, 10003, "Cancel All Waveform Rendering", false},
      {"no selection, no loop", base, 10006, "Clear Track Loop Region", false},
      {"no selection, a loop", with([](auto& s) { s.hasLoopRegion = true; }), 10006, "Clear Track Loop Region", true},
      {"plural without selection", with([](auto& s) { s.trackCount = 3; s.hasLoopRegion = true; }), 10006,
       "Clear Tracks Loop Regions", true},
      {"a selection", with([](auto& s) { s.hasTimeSelection = true; }), 10006, "Set Track Loop Region", true},
      {"plural with selection", with([](auto& s) { s.hasTimeSelection = true; s.trackCount = 2; }), 10006,
       "Set Tracks Loop Regions", true},
      {"clip plural", with([](auto& s) { s.hasTimeSelection = true; s.trackCount = 2; }), 10007,
       "Clip Tracks to Selection", true},
      {"clip without selection", base, 10007, "Clip Track to Selection", false},
      {"locked: no clip", with([](auto& s) { s.hasTimeSelection = true; s.editable = false; }), 10007,
       "Clip Track to Selection", false},
      {"locked: no batch file", with([](auto& s) { s.editable = false; }), 10008, "Make Batch File from Track", false},
      {"points in the selection", with([](auto& s) { s.envelopePointsInSelection = true; }), 10009,
       "Adjust Envelope Levels in Selected Range", true},
      {"clear points as adjust", with([](auto& s) { s.envelopePointsInSelection = true; }), 10013,
       "Clear Envelope Points in Selected Range", true},
      {"no points", base, 10013, "Clear Envelope Points in Selected Range", false},
      {"loop-aware converts to simple", base, 10010, "Convert Envelope to 'Simple' Envelope Type", true},
      {"loop-aware does not convert to itself", base, 10011, "Convert Envelope to 'Loop-Aware' Envelope Type", false},
      {"mixed converts both ways", with([](auto& s) { s.envelopeType = 2; }), 10011,
       "Convert Envelope to 'Loop-Aware' Envelope Type", true},
      {"file information", with([](auto& s) { s.fileInformation = true; }), 10012, "Display File Format Information",
       true},
  };
  for (const Case& c : cases) {
    const std::vector<TapxTrackMenuItem> items = BuildTrackMenuItems(c.state);
    const TapxTrackMenuItem* item = Find(items, c.id);
    ASSERT_NE(item, nullptr) << c.name;
    EXPECT_EQ(item->text.toStdString(), c.text) << c.name;
    EXPECT_EQ(item->enabled, c.enabled) << c.name;
  }
}

TEST(TapxTrackMenuTest, LevelTextReadsItsLeadingNumber) {
  struct Case {
    const char* text;
    float delta;
  };
  const Case cases[] = {{"-3dB", -3.0f}, {"dB3", 0.0f}, {"  +1.5 dB ", 1.5f}, {"0.0dB", 0.0f}, {"", 0.0f}, {"x", 0.0f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(ParseLevelDelta(QString::fromLatin1(c.text)), c.delta) << c.text;
}

}  // namespace
}  // namespace msgkit
