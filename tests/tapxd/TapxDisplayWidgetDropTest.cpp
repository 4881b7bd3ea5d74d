// TapxDisplayWidgetDropTest.cpp — drags onto the timeline: the drive browser's files with their hints, refused paths, full decks, the framed channel group.
#include "tapxd/TapxDisplayWidget.h"

#include "TapxDisplayWidgetTestSupport.h"
#include "db/OrvDBObject.h"
#include "editors/DeckEntriesFromDrops.h"
#include "qtsupport/SV4DragDropHeader.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>

#include <algorithm>

namespace msgkit::tapxtest {
namespace {

// The drive browser's drag of the stereo file intro.wav (480,000 samples) in the folder
// show of drive 2, byte for byte.
std::unique_ptr<QMimeData> BrowserDrag() {
  // The lengths hint is one little-endian 64-bit number: bytes 00 53 07 read as 0x075300, which is
  // 480000 samples. Its explicit size of 8 is needed because the data begins with a zero byte, and
  // a QByteArray built from the bare literal would end there and be empty. The URI has two slashes
  // after "file:", so a URL parser takes "mnt" for the host; the drop must still arrive at
  // show/intro.wav.
  auto mime = std::make_unique<QMimeData>();
  mime->setData(QStringLiteral("text/uri-list"), QByteArray("file://mnt/scsi2/tapxaudio/show/intro.wav\r\n"));
  mime->setData(QString::fromLatin1(kDeckLengthsHintMimeType), QByteArray("\x00\x53\x07\x00\x00\x00\x00\x00", 8));
  mime->setData(QString::fromLatin1(kDeckChannelsHintMimeType), QByteArray("\x02", 1));
  return mime;
}

// Sets the list as raw bytes instead of going through setUrls, so that ".." and doubled slashes
// stand in the drag exactly as a case spells them. No hint formats are added, unlike in
// BrowserDrag.
std::unique_ptr<QMimeData> UriList(const char* text) {
  auto mime = std::make_unique<QMimeData>();
  mime->setData(QStringLiteral("text/uri-list"), QByteArray(text));
  return mime;
}

// Plays one drag by sending Qt's drag events straight to the widget. A sequence has to begin with
// Enter, and a Leave or Drop ends it, so a test that goes on dragging afterwards enters again.
class TapxDisplayWidgetDropTest : public TimelineFixture {
 protected:
  // The result is the widget's own answer: Qt creates drop events ignored, so isAccepted() turns
  // true only when a handler accepts. The event merely points to the mime data, which the caller
  // keeps alive until the call returns.
  bool Enter(const QMimeData& mime, QPoint at) {
    QDragEnterEvent event(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget.get(), &event);
    return event.isAccepted();
  }
  // Like a drop, a move reaches the widget only after an accepted enter, so a false result can
  // also mean that no drag is under way.
  bool MoveTo(const QMimeData& mime, QPoint at) {
    QDragMoveEvent event(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget.get(), &event);
    return event.isAccepted();
  }
  // Ends the drag without a drop. A leave event carries neither position nor data, so whatever the
  // widget remembers of the drag has to be cleared from its own state.
  void Leave() {
    QDragLeaveEvent event;
    QApplication::sendEvent(widget.get(), &event);
  }
  // Qt hands a drop only to a widget that took the drag's enter.
  bool Drop(const QMimeData& mime, QPoint at) {
    QDropEvent event(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget.get(), &event);
    return event.isAccepted();
  }
  // Lists the keys of the recorded requests in the order they were made, so comparing with a whole
  // vector checks their number and order as well as their names.
  std::vector<std::string> Keys() const {
    std::vector<std::string> keys;
    for (const auto& r : gateway.requests) keys.push_back(r.key);
    return keys;
  }
  // The unit gets `channels` output channels from the frame configuration.
  void SetChannels(int32_t channels) {
    // The channel count is not set directly: the widget reads it from a mapping of unit ranges to
    // output ranges inside a Config. An ASSERT that fails in here returns from this helper alone,
    // and the calling test runs on without channels.
    ConfigRef config(NewObject<Config>());
    DoubleMappingRef mapping(NewObject<DoubleMapping>());
    IndexRangeSet unit;
    IndexRangeSet outputs;
    ASSERT_EQ(unit.AppendRange(IndexRange(kUnit, kUnit)), 0);
    // Both ends of the range belong to it, hence the minus one: 4 channels become 0 to 3.
    ASSERT_EQ(outputs.AppendRange(IndexRange(0, channels - 1)), 0);
    ASSERT_EQ(mapping->PutValue(unit, outputs), 0);
    ASSERT_EQ(config->PutDoubleMapping(ControlPointAddress(component::kReelix, component::kChannel), mapping), 0);
    // Handing the value to the widget's update method directly stands for a configuration change
    // arriving, so the channels are in place as soon as SetChannels returns.
    widget->ControlPointValueUpdated(ControlPointAddress(component::kSystem, component::kConfig),
                                     ControlPointValue(config));
  }
};

// Follows one file through the whole path: enter, move, drop, the entry in the working deck, the
// deck sent out and the request about the file. The hints have to fill the entry at once, since no
// answer to that request is delivered here.
TEST_F(TapxDisplayWidgetDropTest, ABrowserFileDroppedOnTheDeckBecomesAnEntryWithItsHints) {
  Deliver(ReelixDeckData());
  // Forgets what the delivery itself recorded, so that Sets() below counts only what the drop
  // sends.
  gateway.calls.clear();
  const std::unique_ptr<QMimeData> drag = BrowserDrag();
  ASSERT_TRUE(Enter(*drag, {100, 30}));
  EXPECT_TRUE(MoveTo(*drag, {120, 30}));
  ASSERT_TRUE(Drop(*drag, {120, 30}));

  ASSERT_EQ(widget->GetDeckData().GetEntries().GetNumItems(), 1u);
  const ReelixDeckEntryRef entry = *widget->GetDeckData().GetEntries().GetFirstValue();
  // The name is kept relative to the tapxaudio folder, with the subfolder and without the mount
  // path.
  EXPECT_STREQ(entry->GetFileName().Cstr(), "show/intro.wav");
  EXPECT_EQ(entry->GetLengthHint(), 480000);
  EXPECT_EQ(entry->GetChannels().GetNumItems(), 2u) << "the channel hint";
  EXPECT_EQ(entry->GetChannelCountMode(), 1);
  // Committed at once, and the unit is asked about the file.
  ASSERT_EQ(Sets().size(), 1u);
  // Checks the deck that went out separately from the working deck, because an entry could show in
  // the widget and still be missing from what was sent.
  const ReelixDeckData sent = SentDeck(Sets()[0]);
  ASSERT_EQ(sent.GetEntries().GetNumItems(), 1u);
  EXPECT_STREQ((*sent.GetEntries().GetFirstValue())->GetFileName().Cstr(), "show/intro.wav");
  // The key is a fixed prefix followed by the entry's relative file name, and exactly one request
  // is made for one file.
  EXPECT_EQ(Keys(), std::vector<std::string>{"__tapx_ti_show/intro.wav"});
}

// Paths are judged at the drop and not at the enter: the drag is accepted as a file list, then the
// drop is refused as a whole.
TEST_F(TapxDisplayWidgetDropTest, PathsOffThePlaybackDriveAreRefusedLoggedAndNothingIsSent) {
  struct Case {
    const char* name;
    const char* uris;
    const char* logged;  // the path as the log line names it
  };
  // Each logged text ends in the quote that closes the path in the log line, so a message that cut
  // the path short would not match. In the third case the part after "tapxaudio/" is
  // "/etc/passwd", which is itself an absolute path. The last case puts a good file first, to show
  // that it is not kept when a later one is refused.
  const Case cases[] = {
      {"climbs out of the audio folder", "file:///mnt/scsi2/tapxaudio/../../etc/passwd\r\n",
       "/mnt/scsi2/tapxaudio/../../etc/passwd\""},
      {"climbs out from a subfolder", "file:///mnt/scsi2/tapxaudio/show/../../x.wav\r\n", "tapxaudio/show/../../x.wav\""},
      {"absolute inside the audio folder", "file:///mnt/scsi2/tapxaudio//etc/passwd\r\n", "tapxaudio//etc/passwd\""},
      {"a bare name that is no file", "file:///home/op/..\r\n", "/home/op/..\""},
      {"one bad file spoils the drop",
       "file:///mnt/scsi2/tapxaudio/a.wav\r\nfile:///mnt/scsi2/tapxaudio/../b.wav\r\n", "tapxaudio/../b.wav\""},
  };
  // One entry is there beforehand, so the count below tells an untouched deck from an emptied one.
  ReelixDeckData deck;
  (void)deck.GetEntries().PutValue(0, MakeEntry("a.wav", {0}));
  // The deck is delivered afresh and both records are cleared for each case, so nothing carries
  // over from the case before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Deliver(deck);
    gateway.calls.clear();
    gateway.requests.clear();
    const std::unique_ptr<QMimeData> drag = UriList(c.uris);
    // Capturing starts after the delivery, which makes lines[0] the first line logged by the drag
    // itself.
    msgkit_test::LogCapture log(kLogError);
    ASSERT_TRUE(Enter(*drag, {100, 30})) << "a file list, so far";
    EXPECT_FALSE(Drop(*drag, {100, 30}));
    // Still the one entry from the delivery. For the two-file case this means that a.wav was not
    // added either.
    EXPECT_EQ(widget->GetDeckData().GetEntries().GetNumItems(), 1u);
    EXPECT_TRUE(Sets().empty());
    EXPECT_TRUE(gateway.requests.empty());
    ASSERT_FALSE(log.lines.empty());
    EXPECT_NE(log.lines[0].find("tapxaudio folder"), std::string::npos) << log.lines[0];
    EXPECT_NE(log.lines[0].find(c.logged), std::string::npos) << "names the path: " << log.lines[0];
  }
}

// A drop of several files goes in whole or not at all, even when some of them would fit.
TEST_F(TapxDisplayWidgetDropTest, AFullDeckKeepsNoPartOfADrop) {
  ReelixDeckData deck;
  // Fills keys 0 to 125, which leaves room for exactly one more. The first file would make 127
  // entries and the second 128, so the lack of room shows only after one file has been handled.
  for (uint8_t t = 0; t < 126; ++t) (void)deck.GetEntries().PutValue(t, MakeEntry("a.wav", {0}));
  Deliver(deck);
  gateway.calls.clear();
  const std::unique_ptr<QMimeData> two =
      UriList("file:///mnt/scsi2/tapxaudio/a.wav\r\nfile:///mnt/scsi2/tapxaudio/b.wav\r\n");
  ASSERT_TRUE(Enter(*two, {100, 30}));
  EXPECT_FALSE(Drop(*two, {100, 30})) << "127 entries fill a deck: the second file has no room";
  EXPECT_EQ(widget->GetDeckData().GetEntries().GetNumItems(), 126u);
  EXPECT_TRUE(Sets().empty());
  // The next edit sends the deck as it was, without the first file.
  widget->SetDeckModified(true);
  // Marking the deck modified makes this commit send although nothing was edited. A first file
  // left behind in the working deck would show up here as 127 entries.
  widget->CommitDeckChanges(true);
  ASSERT_EQ(Sets().size(), 1u);
  EXPECT_EQ(SentDeck(Sets()[0]).GetEntries().GetNumItems(), 126u);
}

// Taking a drag needs two things at once: data that can become deck entries, and a policy that
// lets the user write. Each refused case lacks just one of them.
TEST_F(TapxDisplayWidgetDropTest, OnlyEditableWidgetsTakeDragsOfDeckEntries) {
  struct Case {
    const char* name;
    bool files;
    bool permitted;
    bool accepted;
  };
  const Case cases[] = {
      {"files", true, true, true},
      {"plain text", false, true, false},
      {"files on a widget the policy locks", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The policy gives the same answer for every address. UpdateEnabledState follows because the
    // widget has to take up the changed answer before the drag enters.
    gateway.permits = [&](const ControlPointAddress&) { return c.permitted; };
    widget->UpdateEnabledState();
    Deliver(ReelixDeckData());
    gateway.calls.clear();
    QMimeData mime;
    if (c.files) {
      // This path lies on scsi0, while the other tests drag from scsi2; the file is taken all the
      // same.
      mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/mnt/scsi0/tapxaudio/a.wav"))});
    } else {
      mime.setText(QStringLiteral("a.wav"));
    }
    EXPECT_EQ(Enter(mime, {100, 30}), c.accepted);
    // After a refused enter Qt does not deliver the drop, so this is false in those cases without
    // the drop handler running.
    EXPECT_EQ(Drop(mime, {100, 30}), c.accepted);
    EXPECT_EQ(widget->GetDeckData().GetEntries().GetNumItems(), c.accepted ? 1u : 0u);
    EXPECT_EQ(Sets().size(), c.accepted ? 1u : 0u);
  }
}

// A cue entry is dragged as a message inside the mime data and not as a file. It becomes an entry
// of the cue kind whose file name is the cue id as text, here "12".
TEST_F(TapxDisplayWidgetDropTest, ADraggedCueEntryPlaysFromTheTimeUnderTheDrop) {
  // The cue tables' drag of one cue entry of cue 12.
  Message drag(kOrvCueEntryTypeCode);
  MessageRef object = ObtainMessageFromPool(kOrvCueEntryTypeCode);
  ASSERT_EQ(object->AppendInt32("ce_cueid", 12), 0);
  ASSERT_EQ(drag.AppendInt32("drg_key", 100), 0);
  ASSERT_EQ(drag.AppendMessage("drg_obj", object), 0);
  // The unique_ptr takes ownership of the mime data returned as a plain pointer, and one object
  // serves both cases.
  const std::unique_ptr<QMimeData> mime(NewDragMimeData(1, "drag", drag, QStringLiteral("cue entry")));
  SetChannels(4);
  struct Case {
    const char* name;
    bool perTrack;
  };
  // 600 pixels over 60 s: x 100 of the track area is 480000 samples, in either layout.
  const Case cases[] = {{"per track", true}, {"grouped, right of the label column", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Deliver(ReelixDeckData());
    widget->SetPerTrackModeEnabled(c.perTrack);
    gateway.calls.clear();
    // The label column's width is added so that the drop lies 100 pixels into the track area
    // whatever the layout. The y of 20 is below the 13-pixel ruler.
    const QPoint at(widget->GetLabelColumnWidth() + 100, 20);
    ASSERT_TRUE(Enter(*mime, at));
    ASSERT_TRUE(Drop(*mime, at));
    ASSERT_EQ(widget->GetDeckData().GetEntries().GetNumItems(), 1u);
    const ReelixDeckEntryRef entry = *widget->GetDeckData().GetEntries().GetFirstValue();
    EXPECT_EQ(entry->GetKind(), kDeckEntryKindCue);
    EXPECT_STREQ(entry->GetFileName().Cstr(), "12");
    // 60 s at 48000 samples are 2880000 samples; over 600 pixels that makes 4800 per pixel. If the
    // label column were not subtracted from the drop position, the time would come out too late.
    EXPECT_EQ(entry->GetPlayAt(), 100 * 4800);
    EXPECT_EQ(Sets().size(), 1u);
  }
}

// Follows the frame from group to group by two means, the group index the widget reports and the
// pixels it paints, then checks that the drop goes to the framed group. Group indexes count from 0
// and the step names from 1.
TEST_F(TapxDisplayWidgetDropTest, TheGroupUnderAGroupedDragIsFramedAndTakesTheDrop) {
  SetChannels(4);
  ReelixDeckData deck;
  (void)deck.GetEntries().PutValue(6, MakeEntry("b.wav", {0}));
  Deliver(deck);
  widget->SetPerTrackModeEnabled(false);
  // The labels are turned off before measuring and grabbing, so the pixel counts below concern the
  // frame and not text.
  widget->SetShowTrackLabels(false);
  const int32_t h = widget->GetTrackRowHeight();
  const int32_t left = widget->GetLabelColumnWidth();
  // Group i (channel i) starts at 13 + i rows, and from the third on below i - 1
  // separators of 4 pixels (each group's own separator is its first line).
  const auto groupTop = [h](int32_t i) { return kRulerHeightPixels + i * h + std::max(0, i - 1) * 4; };
  // Passed through the same scheme adjustment as the drawing colours, since the grabbed pixels are
  // compared for exact equality.
  const QRgb green = AdjustColorForScheme(QColor(Qt::green)).rgb();
  // Frame pixels along the top edge of group i's outer frame, in the track area.
  const auto framed = [&](const QImage& shot, int32_t i) {
    int32_t n = 0;
    // Runs from left + 10 to left + 399, so an unbroken edge gives 390 hits. The row is one pixel
    // below the group's top.
    for (int32_t x = left + 10; x < left + 400; ++x) n += shot.pixel(x, groupTop(i) + 1) == green;
    return n;
  };
  const std::unique_ptr<QMimeData> drag = BrowserDrag();
  struct Step {
    const char* name;
    int32_t y;  // -1: the drag leaves
    int32_t group;
  };
  // With row height h, groupTop(1) is 13 + h, and 5 more lands one pixel inside the row under the
  // 4-pixel separator. groupTop(2) is 17 + 2h, the first line of group 3's separator, and must
  // already count as index 2.
  const Step steps[] = {
      {"enters group 2", groupTop(1) + 5, 1},
      {"moves to group 4", groupTop(3) + 5, 3},
      {"a separator belongs to the group below it", groupTop(2), 2},
      {"leaves", -1, -1},
  };
  // Only the first step enters; the later ones move within the same drag, which shows that the
  // frame follows the pointer without a new enter.
  bool entered = false;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    if (s.y < 0) {
      Leave();
    } else if (!entered) {
      ASSERT_TRUE(Enter(*drag, {left + 100, s.y}));
      entered = true;
    } else {
      ASSERT_TRUE(MoveTo(*drag, {left + 100, s.y}));
    }
    EXPECT_EQ(widget->GetDropHighlightGroup(), s.group);
    // grab() paints the widget at once, so the picture shows the state right after the step and no
    // event loop has to run.
    const QImage shot = widget->grab().toImage();
    for (int32_t i = 0; i < 4; ++i) {
      if (i == s.group) {
        EXPECT_EQ(framed(shot, i), 390) << "group " << i + 1 << " framed";
      } else {
        EXPECT_EQ(framed(shot, i), 0) << "group " << i + 1 << " plain";
      }
    }
  }

  // Dropped on group 4: the file's two sends begin at channel 3, and the frame goes.
  ASSERT_TRUE(Enter(*drag, {left + 100, groupTop(3) + 5}));
  ASSERT_TRUE(Drop(*drag, {left + 100, groupTop(3) + 5}));
  // A drop ends the drag just as a leave does, so the highlight has to be reset on this path too.
  EXPECT_EQ(widget->GetDropHighlightGroup(), -1);
  ASSERT_EQ(widget->GetDeckData().GetEntries().GetNumItems(), 2u);
  // Points at the reference stored in the deck's table, so it can be used only as long as the deck
  // is not changed.
  const ReelixDeckEntryRef* added = nullptr;
  ReelixDeckData::EntryTable::Iterator it(widget->GetDeckData().GetEntries());
  // The new entry is searched by name because the test does not know which key the drop gave it;
  // entry 6 was there already.
  for (const ReelixDeckEntryRef* e = it.NextValue(); e != nullptr; e = it.NextValue()) {
    if ((*e)->GetFileName() == String("show/intro.wav")) added = e;
  }
  ASSERT_NE(added, nullptr);
  const Queue<int16_t>& sends = (*added)->GetChannels();
  ASSERT_EQ(sends.GetNumItems(), 2u);
  // Channels count from 0, so group 4 is channel 3. Without regard to the group under the pointer
  // the sends would not have to begin there.
  EXPECT_EQ(sends[0], 3);

  // The per-track layout frames nothing.
  widget->SetPerTrackModeEnabled(true);
  ASSERT_TRUE(Enter(*drag, {100, 20}));
  EXPECT_EQ(widget->GetDropHighlightGroup(), -1);
  Leave();
}

}  // namespace
}  // namespace msgkit::tapxtest
