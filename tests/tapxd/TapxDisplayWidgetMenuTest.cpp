// TapxDisplayWidgetMenuTest.cpp — what a track's context menu offers on the timeline and what its choices change.
#include "tapxd/TapxDisplayWidget.h"

#include "TapxDisplayWidgetTestSupport.h"
#include "db/ReelixGainEnvelopeList.h"

#include <gtest/gtest.h>

namespace msgkit::tapxtest {
namespace {

// Calls the menu's handlers directly, without opening a menu, and looks at the deck and at the
// commits.
class TapxDisplayWidgetMenuTest : public TimelineFixture {
 protected:
  // Entry 3 (0..96000) with one simple envelope holding a point at 24000 of -6 dB.
  void Load() {
    // Builds new entries and a new envelope on each call, so a test can load again to get back to
    // the point at -6 dB.
    ReelixDeckData data;
    ReelixDeckEntryRef e = MakeEntry("a.wav", {0}, 0, 96000);
    ReelixGainEnvelopeListRef list(new ReelixGainEnvelopeList);
    ReelixGainEnvelopeRef envelope(new ReelixGainEnvelope);
    envelope->SetType(kGainEnvelopeSimple);
    ASSERT_EQ(envelope->PutPoint(0, 24000, -6.0f), 0);
    ASSERT_EQ(list->AppendItem(envelope), 0);
    e->SetGainEnvelopeList(list);
    (void)data.GetEntries().PutValue(3, e);
    (void)data.GetEntries().PutValue(4, MakeEntry("b.wav", {1}, 0, 96000));
    (void)data.GetEntries().PutValue(5, MakeEntry("c.wav", {2}, 0, 96000));
    Deliver(data);
    gateway.calls.clear();
  }
  // Assumes that entry 3 and its first envelope exist, without checking. The reference leads into
  // the widget's current deck, so the tests call this anew after each change instead of keeping
  // it.
  const ReelixGainEnvelope& Envelope() const {
    return *(*widget->GetDeckData().GetEntries().GetValuePointer(3))->GetGainEnvelopeList()->GetEnvelope(0);
  }
};

// The state is computed for the clicked track 3, which counts even when it is not part of the
// selection.
TEST_F(TapxDisplayWidgetMenuTest, StateCountsTheTracksAndSeesTheSelectedPoints) {
  Load();
  TapxTrackMenuState s = widget->GetTrackMenuState(3, 0);
  EXPECT_EQ(s.trackCount, 1);
  EXPECT_FALSE(s.hasTimeSelection);
  EXPECT_EQ(s.envelopeType, 0);
  EXPECT_TRUE(s.fileInformation);
  EXPECT_TRUE(s.audible);
  TapxDisplayWidget::TrackIDSet selected;
  (void)selected.PutValue(4, true);
  (void)selected.PutValue(5, true);
  widget->SetSelectedTrackIDs(selected);
  widget->SetTimeSelection(20000, 30000);
  s = widget->GetTrackMenuState(3, 0);
  EXPECT_EQ(s.trackCount, 3) << "two selected plus the clicked one";
  // The point at 24000 lies within 20000 to 30000. The next selection, 30000 to 40000, leaves it
  // out and the flag must drop.
  EXPECT_TRUE(s.envelopePointsInSelection);
  widget->SetTimeSelection(30000, 40000);
  EXPECT_FALSE(widget->GetTrackMenuState(3, 0).envelopePointsInSelection);
}

// A dialog result takes effect only if it was confirmed and its text can be read as a level;
// otherwise neither the point nor the unit is touched.
TEST_F(TapxDisplayWidgetMenuTest, LevelDialogAndClearChangeTheSelectedPointsAndCommit) {
  struct Case {
    const char* text;
    int result;
    float level;
    size_t sets;
  };
  // The level is relative: -3 dB added to the point's -6 dB gives -9 dB. "dB3" does not begin with
  // a number and changes nothing, just like the cancelled dialog with result 0.
  const Case cases[] = {
      {"-3dB", 1, -9.0f, 1},
      {"dB3", 1, -6.0f, 0},
      {"-3dB", 0, -6.0f, 0},  // cancelled
  };
  for (const Case& c : cases) {
    // Loading again puts the point back to -6 dB, without which the second case would start from
    // -9.
    Load();
    widget->SetTimeSelection(20000, 30000);
    widget->AdjustSelectedEnvelopeLevels(c.result, QString::fromLatin1(c.text), MessageRef(), 0, 3);
    EXPECT_FLOAT_EQ(*Envelope().GetTable(0).GetValuePointer(24000), c.level) << c.text;
    EXPECT_EQ(Sets().size(), c.sets) << c.text;
  }
  Load();
  widget->SetTimeSelection(20000, 30000);
  widget->SetEnvelopeLane(0);
  widget->MenuItemChosen(0, 3, kMenuClearEnvelopePoints);
  // Clearing removes the points in the time selection but leaves the envelope itself in the list,
  // so it can still be converted next.
  EXPECT_EQ(Envelope().GetTable(0).GetNumItems(), 0u);
  EXPECT_EQ(Sets().size(), 1u);
  widget->MenuItemChosen(0, 3, kMenuConvertToLoopAware);
  EXPECT_EQ(Envelope().GetType(), kGainEnvelopeLoopAware);
  // The records were not cleared in between, so this counts the clear and the conversion together.
  // A change of type alone is enough for a commit, even with no points left.
  EXPECT_EQ(Sets().size(), 2u);
}

// A choice acts on the clicked track together with the selected ones. Track 3 is clicked, track 4
// selected, and track 5 is neither.
TEST_F(TapxDisplayWidgetMenuTest, LoopRegionAndClipActOnTheClickedAndSelectedTracks) {
  Load();
  TapxDisplayWidget::TrackIDSet selected;
  (void)selected.PutValue(4, true);
  widget->SetSelectedTrackIDs(selected);
  // Backwards again, so the loop start and end have to be put in order: 24000 and 48000.
  widget->SetTimeSelection(48000, 24000);
  widget->MenuItemChosen(0, 3, kMenuLoopRegion);
  ASSERT_EQ(Sets().size(), 1u);
  for (uint8_t t : {3, 4}) {
    const ReelixDeckEntryRef e = *widget->GetDeckData().GetEntries().GetValuePointer(t);
    EXPECT_EQ(e->GetLoopStart(), 24000) << int(t);
    EXPECT_EQ(e->GetLoopEnd(), 48000) << int(t);
  }
  EXPECT_EQ((*widget->GetDeckData().GetEntries().GetValuePointer(5))->GetLoopEnd(), -1) << "not in the set";
  // The choice uses up the time selection. The second choice below relies on this, since the same
  // menu item clears the loop when no selection is left.
  EXPECT_FALSE(widget->HasTimeSelection());
  EXPECT_EQ(widget->GetTrackMenuState(3, 0).hasLoopRegion, true);

  widget->MenuItemChosen(0, 3, kMenuLoopRegion);  // no selection: the loop is cleared
  const ReelixDeckEntryRef cleared = *widget->GetDeckData().GetEntries().GetValuePointer(3);
  // A start of 0 with an end of -1 is how an entry without a loop region looks, the same end as on
  // the untouched track 5 above.
  EXPECT_EQ(cleared->GetLoopStart(), 0);
  EXPECT_EQ(cleared->GetLoopEnd(), -1);

  gateway.calls.clear();
  widget->SetTimeSelection(10000, 20000);
  widget->MenuItemChosen(0, 5, kMenuClipToSelection);
  ASSERT_EQ(Sets().size(), 1u);
  const ReelixDeckEntryRef clipped = *widget->GetDeckData().GetEntries().GetValuePointer(5);
  // The entry began at 0, so clipping to 10000 to 20000 moves both its start and its file offset
  // to 10000 and leaves a length of 10000.
  EXPECT_EQ(clipped->GetPlayAt(), 10000);
  EXPECT_EQ(clipped->GetPlayLength(), 10000);
  EXPECT_EQ(clipped->GetFileOffset(), 10000);
}

}  // namespace
}  // namespace msgkit::tapxtest
