// TapxDisplayWidgetPaintTest.cpp — painted rows read back by pixel: short bodies, loop ticks, waveforms, labels, the position colour.
#include "tapxd/TapxDisplayWidget.h"

#include "TapxDisplayWidgetTestSupport.h"
#include "qtsupport/OrvGUIFunctions.h"

#include <gtest/gtest.h>

#include <QImage>

namespace msgkit::tapxtest {
namespace {

// 600 pixels over 60 s: 4800 samples per pixel.
constexpr int64_t kPaintSamplesPerPixel = 4800;

// Compares single pixels of the grabbed widget with colours worked out here in the same way for
// the current scheme. Paint() suits tests that need plain green bodies; those about names,
// waveforms or labels deliver their decks themselves.
class TapxDisplayWidgetPaintTest : public TimelineFixture {
 protected:
  QImage Paint(ReelixDeckData& data) {
    // Comes before NameEntries(), which walks the entries the widget holds by then.
    Deliver(data);
    NameEntries();
    // Envelopes and labels are drawn over the body and would change the pixels read.
    widget->SetShowGainEnvelopes(false);
    widget->SetShowTrackLabels(false);
    return widget->grab().toImage();
  }
  // The unit names every entry's file, as it does for files it finds: green bodies.
  void NameEntries() {
    ReelixDeckData::EntryTable::Iterator it(widget->GetDeckData().GetEntries());
    for (const uint8_t* t = it.NextKey(); t != nullptr; t = it.NextKey()) {
      widget->ControlPointValueUpdated(TrackAt(component::kLabel, *t), ControlPointValue(String("take")));
    }
  }
  static QRgb Body() { return AdjustColorForScheme(QColor(Qt::green)).darker(130).rgb(); }
  // Differs from the body in its shade alone, darker by 160 instead of 130, so a tick is found by
  // exact colour.
  static QRgb Tick() { return AdjustColorForScheme(QColor(Qt::green)).darker(160).rgb(); }
  // Three pixels below the row's top edge, not halfway down.
  static int32_t RowMiddle() { return kRulerHeightPixels + 3; }
};

TEST_F(TapxDisplayWidgetPaintTest, AZeroLengthEntryShowsAThreePixelBodyAndAnEntryLeftOfTheAreaNone) {
  struct Case {
    const char* name;
    int64_t playAt, length;
    int32_t firstBodyX, lastBodyX;  // -1: none
  };
  const Case cases[] = {
      {"zero length", 100 * kPaintSamplesPerPixel, 0, 101, 102},
      {"ten pixels", 100 * kPaintSamplesPerPixel, 10 * kPaintSamplesPerPixel, 101, 109},
  };
  for (const Case& c : cases) {
    ReelixDeckData data;
    (void)data.GetEntries().PutValue(0, MakeEntry("a.wav", {0}, c.playAt, c.length));
    const QImage shot = Paint(data);
    // The table starts at 101, one pixel inside the entry's x 100. A length of zero still gives
    // body colour at 101 and 102.
    for (int32_t x = c.firstBodyX; x <= c.lastBodyX; ++x) {
      EXPECT_EQ(shot.pixel(x, RowMiddle()), Body()) << c.name << " x " << x;
    }
    // The columns right next to the checked ones are left out on both sides: for ten pixels the
    // checks are at 99 and 111, and 100 and 110 may have any colour.
    EXPECT_NE(shot.pixel(c.lastBodyX + 2, RowMiddle()), Body()) << c.name;
    EXPECT_NE(shot.pixel(c.firstBodyX - 2, RowMiddle()), Body()) << c.name;
  }
  // Same scale, shifted by 100 pixels. The entry ends at 96000, well before the new left edge at
  // 480000, so the minimum width must not bring it back into view.
  widget->SetVisibleRange(480000, 480000 + 2880000, false);
  ReelixDeckData gone;
  (void)gone.GetEntries().PutValue(0, MakeEntry("a.wav", {0}, 0, 96000));
  const QImage shot = Paint(gone);
  for (int32_t x = 0; x < 600; x += 3) EXPECT_NE(shot.pixel(x, RowMiddle()), Body()) << x;
}

TEST_F(TapxDisplayWidgetPaintTest, AnEntryStaysRedUntilTheUnitNamesItsFile) {
  // The colours follow the order used for green: scheme first, then darker. Red is also made
  // lighter before the scheme is applied.
  const QRgb red = AdjustColorForScheme(QColor(Qt::red).lighter(150)).darker(130).rgb();
  const QRgb yellow = AdjustColorForScheme(QColor(Qt::yellow)).darker(130).rgb();
  struct Case {
    const char* name;
    const char* unitLabel;  // null: the unit has said nothing
    int64_t length;
    bool overlapping;  // a second named entry on the same channel and time
    QRgb body;
  };
  const Case cases[] = {
      {"named by the unit", "take", 48000, false, Body()},
      {"not named yet", nullptr, 48000, false, red},
      {"an empty name", "", 48000, false, red},
      {"named, but no length known", "take", -1, false, red},
      {"named and colliding", "take", 48000, true, yellow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReelixDeckData data;
    (void)data.GetEntries().PutValue(0, MakeEntry("a.wav", {0}, 100 * kPaintSamplesPerPixel, c.length));
    if (c.overlapping) (void)data.GetEntries().PutValue(1, MakeEntry("b.wav", {0}, 100 * kPaintSamplesPerPixel, c.length));
    // Paint() would name the entries, and here the missing name is what is tested.
    Deliver(data);
    widget->SetShowGainEnvelopes(false);
    widget->SetShowTrackLabels(false);
    // Track 1 is sent a label in the single-entry cases too, where the deck has no such entry.
    for (uint8_t t : {uint8_t(0), uint8_t(1)}) {
      if (c.unitLabel != nullptr) {
        widget->ControlPointValueUpdated(TrackAt(component::kLabel, t), ControlPointValue(String(c.unitLabel)));
      }
    }
    // Runs after the last label, so the colour read reflects both the names and the overlap. A
    // collision turns even a named entry from green to yellow.
    widget->UpdateCollidingEntries(true);
    // An entry of 48000 samples is 10 pixels wide, so x 101 is inside it; with the unknown length
    // of -1 that pixel must still be body.
    EXPECT_EQ(widget->grab().toImage().pixel(101, RowMiddle()), c.body);
  }
}

TEST_F(TapxDisplayWidgetPaintTest, LoopTicksMarkEachPassAndAnEndlessLoopOnlyItsStart) {
  struct Case {
    const char* name;
    int64_t loops;
    std::vector<int32_t> ticks;
  };
  // A loop body from 20 to 80 pixels into an entry at x 100: passes of 60 pixels from x 120.
  const Case cases[] = {
      {"three passes", 3, {120, 180}},
      {"endless", -1, {120}},
  };
  for (const Case& c : cases) {
    ReelixDeckData data;
    ReelixDeckEntryRef e = MakeEntry("a.wav", {0}, 100 * kPaintSamplesPerPixel, 100 * kPaintSamplesPerPixel);
    // With three passes of 60 pixels the starts are at 120, 180 and 240. The last is beyond the
    // scanned columns, so two ticks are expected.
    e->SetLoops(c.loops);
    e->SetLoopStart(20 * kPaintSamplesPerPixel);
    e->SetLoopEnd(80 * kPaintSamplesPerPixel);
    (void)data.GetEntries().PutValue(0, e);
    const QImage shot = Paint(data);
    std::vector<int32_t> ticks;
    // The entry covers x 100 to 200; the scan keeps two pixels away from either end, so an edge is
    // not taken for a tick.
    for (int32_t x = 102; x < 198; ++x) {
      if (shot.pixel(x, RowMiddle() + 4) == Tick()) ticks.push_back(x);
    }
    EXPECT_EQ(ticks, c.ticks) << c.name;
  }
}

TEST_F(TapxDisplayWidgetPaintTest, ThePositionPulsesOnlyWhileRecordingAndNotHeld) {
  widget->ControlPointValueUpdated(DeckAt(component::kPosition), ControlPointValue(int64_t(48000)));
  const QColor red = AdjustColorForScheme(QColor(Qt::red));
  EXPECT_EQ(widget->PositionMarkerColor(0), red);
  // The argument is a time in microseconds. No status has arrived yet, so half a second makes no
  // difference.
  EXPECT_EQ(widget->PositionMarkerColor(500000), red) << "stopped: steady";
  widget->ControlPointValueUpdated(DeckAt(component::kStatus), ControlPointValue(int32_t(3)));
  // Status 3 is recording. Half a second is a quarter of the 2 s period, where the colour must
  // differ from the one at its start.
  EXPECT_NE(widget->PositionMarkerColor(0), widget->PositionMarkerColor(500000)) << "recording: pulses";
  EXPECT_EQ(widget->PositionMarkerColor(0), widget->PositionMarkerColor(2000000)) << "every 2 s";
  widget->ControlPointValueUpdated(DeckAt(component::kHold), ControlPointValue(true));
  // The status is still 3 here: hold wins over recording and stops the pulse.
  EXPECT_EQ(widget->PositionMarkerColor(0), QColor(Qt::white)) << "held: steady white";
  EXPECT_EQ(widget->PositionMarkerColor(500000), QColor(Qt::white));
}

TEST_F(TapxDisplayWidgetPaintTest, ReceivedWaveformBytesAreDrawnInTheEntrysBody) {
  ReelixDeckData data;
  (void)data.GetEntries().PutValue(3, MakeEntry("a.wav", {0}, 0, 100 * kPaintSamplesPerPixel));
  Deliver(data);
  widget->SetShowGainEnvelopes(false);
  widget->RenderTrackWaveform(3);
  // The data is looked up by entry key and channel, here entry 3 and channel 0, once the render
  // call has asked for it.
  TapxWaveFormData* wave = widget->GetWaveFormData(3, 0);
  ASSERT_NE(wave, nullptr);
  MessageRef answer = ObtainMessageFromPool();
  // One byte per peak, with the count taken from the object itself, so that a single answer
  // completes it.
  const std::vector<uint8_t> peaks(wave->GetPeakCount(), 255);
  ASSERT_EQ(answer->AppendTypedData("wfres", peaks.data(), uint32_t(peaks.size()), kRawTypeCode), 0);
  Ref<ListAddressSet> addresses(NewObject<ListAddressSet>());
  Ref<ListValueSet> values(NewObject<ListValueSet>());
  (void)addresses->GetAddresses().AppendItem(wave->GetAddress());
  (void)values->GetValues().AppendItem(ControlPointValue(answer));
  // Plays the unit's part: the answer is handed over with the object's own request key and
  // address, which tie it to the request.
  wave->KeyedValuesReceived(wave->GetRequestKey(), ControlPointAddressSetRef(addresses), ControlPointValueSetRef(values));
  ASSERT_TRUE(wave->IsComplete());
  const QImage shot = widget->grab().toImage();
  // The entry covers x 0 to 100, so x 50 is well inside, and full-scale peaks leave no body colour
  // there.
  EXPECT_EQ(shot.pixel(50, RowMiddle()), QColor(Qt::black).rgb()) << "full-scale peaks fill the body";
}

TEST_F(TapxDisplayWidgetPaintTest, RowLabelsNameTheEntryItsSendsAndItsReference) {
  struct Case {
    const char* name;
    const char* file;
    uint8_t kind;
    bool ids;
    const char* unitLabel;
    const char* expected;
  };
  const Case cases[] = {
      {"file name after the last slash", "/drive/tapxaudio/a.wav", 0, true, nullptr, "4. a.wav (1)"},
      {"no entry number", "/drive/a.wav", 0, false, nullptr, "a.wav (1)"},
      {"a bracketed name stays whole", "(gen/tone)", 0, false, nullptr, "(gen/tone) (1)"},
      {"the unit's label first", "a.wav", 0, false, "Intro", "Intro (1)"},
      {"a cue reference: its name, no sends", "12", 9, false, nullptr, "12 (\"???\")"},
  };
  for (const Case& c : cases) {
    ReelixDeckData data;
    (void)data.GetEntries().PutValue(3, MakeEntry(c.file, {0}, 0, 48000, c.kind));
    Deliver(data);
    widget->SetShowTrackIDs(c.ids);
    if (c.unitLabel != nullptr) {
      widget->ControlPointValueUpdated(TrackAt(component::kLabel, 3), ControlPointValue(String(c.unitLabel)));
    }
    const ReelixDeckEntryRef e = *widget->GetDeckData().GetEntries().GetValuePointer(3);
    // Both numbers count from one: key 3 shows as "4." and channel 0 as "(1)".
    EXPECT_EQ(widget->GetTrackLabelText(3, *e, nullptr).toStdString(), c.expected) << c.name;
  }
  widget->RenderTrackWaveform(3);  // a cue makes no sound: nothing outstanding
  ReelixDeckData audio;
  (void)audio.GetEntries().PutValue(3, MakeEntry("a.wav", {0}, 0, 480000));
  Deliver(audio);
  // Nothing answers this request, so it stays outstanding and puts RENDERING before the name.
  // Entry numbers are still off from the last case, hence no "4." in front.
  widget->RenderTrackWaveform(3);
  const ReelixDeckEntryRef e = *widget->GetDeckData().GetEntries().GetValuePointer(3);
  EXPECT_EQ(widget->GetTrackLabelText(3, *e, nullptr).toStdString(), "RENDERING a.wav (1)");
}

TEST_F(TapxDisplayWidgetPaintTest, RowsBelowFullHeightShowNoLabel) {
  struct Case {
    int32_t trackHeight;
    bool labelled;
  };
  const Case cases[] = {{100, true}, {99, false}, {150, true}};
  for (const Case& c : cases) {
    ReelixDeckData data;
    (void)data.GetEntries().PutValue(0, MakeEntry("a_long_file_name.wav", {0}, 0, 2400000));
    Deliver(data);
    // The ink count below compares with green, so the entry must have its name; Paint() is no use
    // here because it hides the labels.
    NameEntries();
    widget->SetShowGainEnvelopes(false);
    widget->SetTrackDisplayHeight(c.trackHeight);
    const QImage shot = widget->grab().toImage();
    const int32_t h = widget->GetTrackRowHeight();
    int32_t ink = 0;
    // Leaves out the body's edges: from one pixel below the row's top to above its lower border,
    // and x 5 to 494 of a body 500 pixels wide.
    for (int32_t y = kRulerHeightPixels + 1; y < kRulerHeightPixels + h - 5; ++y) {
      for (int32_t x = 5; x < 495; ++x) ink += shot.pixel(x, y) != Body();
    }
    // One differing pixel is enough to count as a label, so at height 99 the inside must be a
    // single colour; that is why the envelopes are off.
    EXPECT_EQ(ink > 0, c.labelled) << c.trackHeight << ": " << ink;
  }
}

}  // namespace
}  // namespace msgkit::tapxtest
