// TapxDisplayWidgetKeysTest.cpp — the timeline's keys: moving and jumping selected entries, clipping, deleting, transport.
#include "tapxd/TapxDisplayWidget.h"

#include "TapxDisplayWidgetTestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

namespace msgkit::tapxtest {
namespace {

// Presses real keys on the widget and reads the result from its working deck and from what was
// sent.
class TapxDisplayWidgetKeysTest : public TimelineFixture {
 protected:
  // Entries 1 and 2 selected; 5 and 6 not (5 from 200000 for 48000, 6 at 20000).
  void Load(int64_t at1, int64_t at2) {
    // The unselected entries are the edges for the Ctrl jumps: entry 6 covers 20000 to 68000,
    // entry 5 covers 200000 to 248000.
    ReelixDeckData data;
    (void)data.GetEntries().PutValue(1, MakeEntry("a.wav", {0}, at1, 48000));
    (void)data.GetEntries().PutValue(2, MakeEntry("b.wav", {1}, at2, 48000));
    (void)data.GetEntries().PutValue(5, MakeEntry("c.wav", {2}, 200000, 48000));
    (void)data.GetEntries().PutValue(6, MakeEntry("d.wav", {3}, 20000, 48000));
    Deliver(data);
    TapxDisplayWidget::TrackIDSet selected;
    (void)selected.PutValue(1, true);
    (void)selected.PutValue(2, true);
    // Selected after the delivery, when the ids exist in the widget's deck. The records are
    // cleared last, so only the keys that follow are counted.
    widget->SetSelectedTrackIDs(selected);
    widget->SetTimeCodeFormat(0);  // samples: snapping keeps every sample
    gateway.calls.clear();
  }
  // Returns -1 for a missing entry, which cannot be mistaken for an entry that plays at 0.
  int64_t PlayAt(uint8_t t) const {
    const ReelixDeckEntryRef* e = widget->GetDeckData().GetEntries().GetValuePointer(t);
    return e != nullptr && *e ? (*e)->GetPlayAt() : -1;
  }
};

// Both selected entries move together and are sent in a single commit. Ctrl works in two stages:
// entries with different starts are first aligned with each other, and only entries already
// aligned jump to an edge.
TEST_F(TapxDisplayWidgetKeysTest, ArrowsMoveTheSelectedEntriesByTheirStepAndCommitOnce) {
  struct Case {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    int64_t start1, start2;
    int64_t expected1, expected2;
  };
  // The steps are 9600 samples plain, 960 with Shift, 96 with Alt and 9 with both, a tenth of 96
  // cut to whole samples: 96000 - 9 = 95991. For the jumps, 68000 is the end of entry 6 (20000 +
  // 48000) and 200000 the start of entry 5. From 10000 no edge lies before, so the entries go to
  // 0; from 300000 none lies after, so they stay.
  const Case cases[] = {
      {"right", Qt::Key_Right, Qt::NoModifier, 96000, 100000, 105600, 109600},
      {"left", Qt::Key_Left, Qt::NoModifier, 96000, 100000, 86400, 90400},
      {"shift", Qt::Key_Right, Qt::ShiftModifier, 96000, 100000, 96960, 100960},
      {"alt", Qt::Key_Left, Qt::AltModifier, 96000, 100000, 95904, 99904},
      {"shift alt", Qt::Key_Left, Qt::ShiftModifier | Qt::AltModifier, 96000, 100000, 95991, 99991},
      {"ctrl left aligns to the earliest first", Qt::Key_Left, Qt::ControlModifier, 96000, 100000, 96000, 96000},
      {"ctrl right aligns to the latest first", Qt::Key_Right, Qt::ControlModifier, 96000, 100000, 100000, 100000},
      {"ctrl right: the next edge of another entry", Qt::Key_Right, Qt::ControlModifier, 96000, 96000, 200000,
       200000},
      {"ctrl left: the end of the entry before", Qt::Key_Left, Qt::ControlModifier, 96000, 96000, 68000, 68000},
      {"ctrl left: nothing before goes to 0", Qt::Key_Left, Qt::ControlModifier, 10000, 10000, 0, 0},
      {"ctrl right past every edge stays", Qt::Key_Right, Qt::ControlModifier, 300000, 300000, 300000, 300000},
  };
  for (const Case& c : cases) {
    Load(c.start1, c.start2);
    QTest::keyClick(widget.get(), c.key, c.mods);
    EXPECT_EQ(PlayAt(1), c.expected1) << c.name;
    EXPECT_EQ(PlayAt(2), c.expected2) << c.name;
    EXPECT_EQ(PlayAt(5), 200000) << c.name << ": unselected entries stay";
    // Taken from the expected positions, so a key that leaves everything in place must not send an
    // unchanged deck.
    const bool moved = c.expected1 != c.start1 || c.expected2 != c.start2;
    EXPECT_EQ(Sets().size(), moved ? 1u : 0u) << c.name;
  }
}

// The steps build on each other: the clip consumes the time selection, and the delete then removes
// the same two selected entries.
TEST_F(TapxDisplayWidgetKeysTest, XClipsToTheSelectionDeleteRemovesAndTransportKeysSignal) {
  Load(96000, 100000);
  QTest::keyClick(widget.get(), Qt::Key_X);
  EXPECT_TRUE(Sets().empty()) << "no time selection: nothing to clip";

  // Given backwards on purpose: the selection has to work as 100000 to 120000 whichever end comes
  // first.
  widget->SetTimeSelection(120000, 100000);
  QTest::keyClick(widget.get(), Qt::Key_X);
  ASSERT_EQ(Sets().size(), 1u);
  const ReelixDeckEntryRef* e = widget->GetDeckData().GetEntries().GetValuePointer(1);
  ASSERT_TRUE(e != nullptr && *e);
  // Entry 1 began at 96000, so its first 4000 samples are cut: the start moves to 100000 and the
  // file offset to 4000, which keeps each remaining sample at its place in time. The length is
  // that of the selection, 20000.
  EXPECT_EQ((*e)->GetPlayAt(), 100000);
  EXPECT_EQ((*e)->GetPlayLength(), 20000);
  EXPECT_EQ((*e)->GetFileOffset(), 4000);
  EXPECT_EQ(PlayAt(5), 200000);
  EXPECT_FALSE(widget->HasTimeSelection()) << "cleared after the clip";

  gateway.calls.clear();
  QTest::keyClick(widget.get(), Qt::Key_Delete);
  ASSERT_EQ(Sets().size(), 1u);
  // Entries 5 and 6 remain, the two that were not selected.
  EXPECT_EQ(widget->GetDeckData().GetEntries().GetNumItems(), 2u);
  EXPECT_EQ(PlayAt(1), -1);
  EXPECT_EQ(SentDeck(Sets()[0]).GetEntries().GetNumItems(), 2u);

  // The spies have to exist before the keys are pressed, as they record only signals emitted after
  // they connect.
  QSignalSpy play(widget.get(), &TapxDisplayWidget::TogglePlayPause);
  QSignalSpy stop(widget.get(), &TapxDisplayWidget::Stop);
  QTest::keyClick(widget.get(), Qt::Key_Space);
  QTest::keyClick(widget.get(), Qt::Key_Return);
  // Qt reports the keypad's Enter as a key of its own beside Return, so both are pressed and Stop
  // is expected twice.
  QTest::keyClick(widget.get(), Qt::Key_Enter);
  EXPECT_EQ(play.count(), 1);
  EXPECT_EQ(stop.count(), 2);
}

// Load still selects entries 1 and 2, so the keys do have something to act on and only the policy
// can hold them back.
TEST_F(TapxDisplayWidgetKeysTest, ALockedWidgetMovesAndDeletesNothing) {
  gateway.permits = [](const ControlPointAddress&) { return false; };
  Load(96000, 100000);
  QTest::keyClick(widget.get(), Qt::Key_Right);
  QTest::keyClick(widget.get(), Qt::Key_Delete);
  EXPECT_EQ(PlayAt(1), 96000);
  // Counts all four entries, as a delete might otherwise take away entry 2 unnoticed.
  EXPECT_EQ(widget->GetDeckData().GetEntries().GetNumItems(), 4u);
  EXPECT_TRUE(Sets().empty());
}

}  // namespace
}  // namespace msgkit::tapxtest
