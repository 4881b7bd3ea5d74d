// TapxDisplayWidgetGroupLayoutTest.cpp — the grouped layout: a group per unit channel, the "R" group, rows and lanes under y.
#include "tapxd/TapxDisplayWidget.h"

#include "TapxDisplayWidgetTestSupport.h"
#include "db/ReelixGainEnvelopeList.h"
#include "editors/DeckEntriesFromDrops.h"
#include "qtsupport/OrvGUIFunctions.h"

#include <gtest/gtest.h>

namespace msgkit::tapxtest {
namespace {

// Asks the layout directly instead of clicking. LayoutChannelGroups walks the groups for several
// purposes, chosen by its fourth argument: the tests use 1 for the row under y, 2 for the content
// height and 3 for the group under y.
class TapxDisplayWidgetGroupLayoutTest : public TimelineFixture {
 protected:
  // The unit gets `channels` output channels from the frame configuration.
  void SetChannels(int32_t channels) {
    // Wraps the channels into a Config as the widget expects them: the unit's range maps to
    // outputs 0 to channels - 1, both ends included.
    ConfigRef config(NewObject<Config>());
    DoubleMappingRef mapping(NewObject<DoubleMapping>());
    IndexRangeSet unit;
    IndexRangeSet outputs;
    ASSERT_EQ(unit.AppendRange(IndexRange(kUnit, kUnit)), 0);
    ASSERT_EQ(outputs.AppendRange(IndexRange(0, channels - 1)), 0);
    ASSERT_EQ(mapping->PutValue(unit, outputs), 0);
    ASSERT_EQ(config->PutDoubleMapping(ControlPointAddress(component::kReelix, component::kChannel), mapping), 0);
    widget->ControlPointValueUpdated(ControlPointAddress(component::kSystem, component::kConfig),
                                     ControlPointValue(config));
  }
  // Entry 5 sends to channels 1 and 3, entry 6 to 0, entry 7 is a cue (silent).
  void Load() {
    // The three entries cover an entry shown in two groups, one shown in a single group, and one
    // without sends that can appear only in "R".
    ReelixDeckData data;
    (void)data.GetEntries().PutValue(5, MakeEntry("a.wav", {1, 3}));
    (void)data.GetEntries().PutValue(6, MakeEntry("b.wav", {0}));
    (void)data.GetEntries().PutValue(7, MakeEntry("12", {}, 0, 48000, kDeckEntryKindCue));
    Deliver(data);
    widget->SetPerTrackModeEnabled(false);
  }
  // The entry id and lane of the row under y, or -1.
  std::pair<int32_t, int32_t> RowAt(int32_t y) {
    // Starts the lane at -9, a value no row uses, so a lane still at -9 shows that the layout
    // wrote none. That differs from -1, which the "R" row is expected to report.
    int32_t top = 0;
    int32_t lane = -9;
    const int32_t index = widget->LayoutChannelGroups(nullptr, QColor(), y, 1, top, &lane);
    uint8_t id = 0;
    // The layout answers with an index into the entries and not with their id, so it is translated
    // here. The negative test comes first because the cast would turn -1 into a huge index.
    if (index < 0 || widget->GetEntryByIndex(uint32_t(index), id) == nullptr) return {-1, lane};
    return {id, lane};
  }
  int32_t GroupAt(int32_t y) {
    // Group indexes count from 0; "R" belongs to no channel and gives -1.
    int32_t top = 0;
    return widget->LayoutChannelGroups(nullptr, QColor(), y, 3, top);
  }
};

// Checks each expected row from both sides, which entry lies under y and which group, since a
// separator has a group but no entry.
TEST_F(TapxDisplayWidgetGroupLayoutTest, EntriesShowInTheGroupsOfTheirChannelsAndSilentOnesInR) {
  SetChannels(4);
  ASSERT_EQ(widget->GetUnitChannelCount(), 4);
  Load();
  const int32_t h = widget->GetTrackRowHeight();
  // Groups 1-4 from y 13, each after the first behind a 4-pixel separator; then "R".
  struct Case {
    const char* name;
    int32_t y;
    int32_t id, lane, group;
  };
  // Each y is one pixel below the top of a row or separator. Group 1 starts at 13; group 2's row
  // follows its separator at 13 + h + 4 = 17 + h, group 3's at 21 + 2h, group 4's at 25 + 3h and
  // "R" at 29 + 4h. An empty group still takes up one row. Entry 5 sends to channels 1 and 3, so
  // in group 4 it shows its second send, lane 1.
  const Case cases[] = {
      {"group 1: channel 0", 13 + 1, 6, 0, 0},
      {"group 2: channel 1, first send", 17 + h + 1, 5, 0, 1},
      {"group 2's separator belongs to it", 13 + h + 1, -1, -9, 1},
      {"group 3 is empty", 21 + 2 * h + 1, -1, -9, 2},
      {"group 4: channel 3, second send", 25 + 3 * h + 1, 5, 1, 3},
      {"R: the cue, no channel", 29 + 4 * h + 1, 7, -1, -1},
  };
  for (const Case& c : cases) {
    const auto [id, lane] = RowAt(c.y);
    EXPECT_EQ(id, c.id) << c.name;
    if (c.id >= 0) EXPECT_EQ(lane, c.lane) << c.name;
    EXPECT_EQ(GroupAt(c.y), c.group) << c.name;
  }
  int32_t top = 0;
  // "R" starts at 29 + 4h and holds the cue alone, so its one row ends the content at 29 + 5h.
  EXPECT_EQ(widget->LayoutChannelGroups(nullptr, QColor(), 0, 2, top), 29 + 5 * h) << "content height";

  uint8_t id = 0;
  int32_t lane = 0;
  // RowAtY has to agree with the layout walk: the top it returns is that of the row itself, below
  // the separator.
  ASSERT_TRUE(widget->RowAtY(25 + 3 * h + 1, id, lane, top));
  EXPECT_EQ(id, 5);
  EXPECT_EQ(lane, 1) << "the row's envelope is the entry's second";
  EXPECT_EQ(top, 25 + 3 * h);
}

// Reads single pixels of a grabbed picture, so it depends on the exact columns and lines and on
// the colours after the scheme adjustment.
TEST_F(TapxDisplayWidgetGroupLayoutTest, TheLabelColumnEndsInADoubleLineAndCarriesTheRuler) {
  SetChannels(4);
  Load();
  const int32_t left = widget->GetLabelColumnWidth();
  // Keeps the sample points apart: with a column wider than 10 pixels, the ruler samples at x 4
  // cannot fall on the double line at left - 3 and left - 2.
  ASSERT_GT(left, 10);
  const QImage shot = widget->grab().toImage();
  const QRgb white = AdjustColorForScheme(QColor(Qt::white)).rgb();
  const QRgb rule = AdjustColorForScheme(QColor(Qt::blue).lighter(150)).rgb();
  struct Case {
    const char* name;
    QPoint at;
    QRgb rgb;
  };
  // The two lines are sampled at different heights, and once more at y 2 within the ruler, which
  // the double line has to cross. The ruler's own line lies at y 10, with black above it at y 5.
  const Case cases[] = {
      {"double line, outer", {left - 2, 100}, white},
      {"double line, inner", {left - 3, 150}, white},
      {"double line at the top", {left - 2, 2}, white},
      {"ruler line across the column", {4, 10}, rule},
      {"column ruler above it", {4, 5}, QColor(Qt::black).rgb()},
  };
  for (const Case& c : cases) EXPECT_EQ(shot.pixel(c.at), c.rgb) << c.name;
}

// An entry may send to more channels than it has envelopes. Here lane 1 has no envelope of its
// own, so the rows start over and it draws envelope 0 again.
TEST_F(TapxDisplayWidgetGroupLayoutTest, ARowPastTheEnvelopeCountDrawsTheEnvelopesAgainInTurn) {
  SetChannels(4);
  ReelixDeckData data;
  ReelixDeckEntryRef e = MakeEntry("a.wav", {1, 3}, 0, 480000);
  ReelixGainEnvelopeListRef list(new ReelixGainEnvelopeList);
  ReelixGainEnvelopeRef only(new ReelixGainEnvelope);
  only->SetType(kGainEnvelopeSimple);
  // The single point at -20 dB gives the envelope a level whose height can be computed and looked
  // up in the picture.
  ASSERT_EQ(only->PutPoint(0, 0, -20.0f), 0);
  ASSERT_EQ(list->AppendItem(only), 0);
  e->SetGainEnvelopeList(list);
  (void)data.GetEntries().PutValue(5, e);
  Deliver(data);
  widget->SetPerTrackModeEnabled(false);
  widget->SetShowTrackLabels(false);
  const int32_t h = widget->GetTrackRowHeight();
  const int32_t left = widget->GetLabelColumnWidth();
  const QImage shot = widget->grab().toImage();
  const QRgb magenta = QColor(Qt::magenta).rgb();
  // Group 2 shows the entry's first send, group 4 its second: both the one envelope.
  for (const int32_t rowTop : {17 + h, 25 + 3 * h}) {
    // The height is computed from the row's own top, so the same level is expected at the same
    // place in both rows. The drawing range is the row height less 4 pixels.
    const int32_t y = EnvelopeLevelToY(-20.0f, rowTop, h - 4);
    EXPECT_EQ(shot.pixel(left + 100, y), magenta) << "row at " << rowTop;
  }
}

// The state before any configuration has arrived: SetChannels is deliberately not called, so the
// unit count is 0.
TEST_F(TapxDisplayWidgetGroupLayoutTest, WithoutChannelsOnlyTheRGroupShows) {
  Load();
  ASSERT_EQ(widget->GetUnitChannelCount(), 0);
  const int32_t h = widget->GetTrackRowHeight();
  // "R" is now the first group and has no separator, so its row starts at 13 right under the
  // ruler. Entries 5 and 6 do have channels and therefore appear nowhere, which leaves the cue's
  // row and a height of 13 + h.
  EXPECT_EQ(RowAt(14).first, 7);
  EXPECT_EQ(RowAt(14 + h).first, -1);
  int32_t top = 0;
  EXPECT_EQ(widget->LayoutChannelGroups(nullptr, QColor(), 0, 2, top), 13 + h);
  EXPECT_FALSE(widget->grab().isNull());
}

}  // namespace
}  // namespace msgkit::tapxtest
