// TapxDisplayWidgetTest.cpp — deck data in and out, subscriptions and subscribed values, window state, range, selection, clipboard.
#include "TapxDisplayWidgetTestSupport.h"

#include <QImage>
#include <QPaintEvent>
#include <QPalette>
#include <QPixmap>

#include <algorithm>

namespace msgkit {
namespace {

using namespace tapxtest;
using namespace component;

class TapxDisplayWidgetTest : public TimelineFixture {};

// The entries go in under keys 3, 7 and 1, and the rows must come out as 7, 1, 3, which is neither
// the insertion order nor the key order. The subscriptions follow the sorted rows, so the sort has
// to happen before the address list is built.
TEST_F(TapxDisplayWidgetTest, DeckValueSortsEntriesAndSwapsSubscriptionsInOneBatch) {
  ReelixDeckData data;
  (void)data.GetEntries().PutValue(3, MakeEntry("c.wav", {5}));
  (void)data.GetEntries().PutValue(7, MakeEntry("a.wav", {}));
  (void)data.GetEntries().PutValue(1, MakeEntry("b.wav", {2, 0}));
  Deliver(data);

  std::vector<uint8_t> order;
  ReelixDeckData::EntryTable::Iterator it(widget->GetDeckData().GetEntries());
  for (const uint8_t* t = it.NextKey(); t != nullptr; t = it.NextKey()) order.push_back(*t);
  EXPECT_EQ(order, (std::vector<uint8_t>{7, 1, 3}));  // no sends first, then lowest channel

  // Three points for the deck come first, then three per track in row order, which makes 3 + 3 * 3
  // = 12 addresses. The comparison is exact, so a change of order fails as well as a missing
  // address.
  std::vector<ControlPointAddress> expected = {DeckAt(kPosition), DeckAt(kDuration), DeckAt(kStatus)};
  for (uint8_t t : order) {
    for (int16_t kind : {kDuration, kLabel, kLoopback}) expected.push_back(TrackAt(kind, t));
  }
  // The empty deck of the page change held the three deck points.
  EXPECT_EQ(gateway.Ops(), (std::vector<std::string>{"BeginBatch", "Unsubscribe", "Subscribe", "EndBatch"}));
  ASSERT_EQ(gateway.CallsOf("Unsubscribe").size(), 1u);
  EXPECT_EQ(gateway.CallsOf("Unsubscribe")[0].addresses,
            (std::vector<ControlPointAddress>{DeckAt(kPosition), DeckAt(kDuration), DeckAt(kStatus)}));
  ASSERT_EQ(gateway.CallsOf("Subscribe").size(), 1u);
  EXPECT_EQ(gateway.CallsOf("Subscribe")[0].addresses, expected);
  EXPECT_EQ(gateway.CallsOf("Subscribe")[0].batchDepth, 1);

  // The next value drops the old table and takes the new one inside one batch.
  gateway.calls.clear();
  (void)data.GetEntries().RemoveEntry(3);
  Deliver(data);
  EXPECT_EQ(gateway.Ops(), (std::vector<std::string>{"BeginBatch", "Unsubscribe", "Subscribe", "EndBatch"}));
  // The whole old list is dropped, all 12 addresses, and not just those of the removed entry; the
  // new list has 3 + 2 * 3 = 9.
  EXPECT_EQ(gateway.CallsOf("Unsubscribe")[0].addresses.size(), 12u);
  EXPECT_EQ(gateway.CallsOf("Subscribe")[0].addresses.size(), 9u);
}

TEST_F(TapxDisplayWidgetTest, ValuesWithoutDeckDataGiveAnEmptyDeck) {
  MessageRef other = ObtainMessageFromPool(MakeTypeCode("abcd"));
  (void)other->AppendInt32("rld_x", 1);
  // This message has the what-code of a real deck but carries the bytes 0 to 11 as its payload, so
  // it can only be turned down when it is inflated. The message above is the reverse: its
  // compression is sound and its what-code is wrong.
  MessageRef broken = ObtainMessageFromPool(MakeTypeCode("dbow"));
  ByteBufferRef junk = ObtainByteBufferFromPool(12);
  for (uint32_t i = 0; i < 12; ++i) junk->GetBuffer()[i] = uint8_t(i);
  (void)broken->AppendFlatReference("_zlib", FlatCountableRef(junk));
  struct Case {
    const char* what;
    ControlPointValue value;
  };
  const Case cases[] = {
      {"int32", ControlPointValue(int32_t(4))},
      {"string", ControlPointValue("deck")},
      {"another what-code", ControlPointValue(CompressMessage(other, 9, true))},
      {"bytes that do not inflate", ControlPointValue(broken)},
  };
  for (const Case& c : cases) {
    ReelixDeckData data;
    (void)data.GetEntries().PutValue(0, MakeEntry("a.wav", {1}));
    Deliver(data);
    // One entry must be present before the bad value arrives; otherwise the empty deck checked
    // below could simply be the starting state.
    ASSERT_EQ(widget->GetDeckData().GetEntries().GetNumItems(), 1u);
    gateway.calls.clear();
    widget->ControlPointValueUpdated(DeckAt(kMedia), c.value);
    EXPECT_EQ(widget->GetDeckData().GetEntries().GetNumItems(), 0u) << c.what;
    // An empty deck still needs its position, duration and status, so a rejected value leads to a
    // fresh subscription of these three and not to none.
    ASSERT_EQ(gateway.CallsOf("Subscribe").size(), 1u) << c.what;
    EXPECT_EQ(gateway.CallsOf("Subscribe")[0].addresses,
              (std::vector<ControlPointAddress>{DeckAt(kPosition), DeckAt(kDuration), DeckAt(kStatus)}))
        << c.what;
  }
}

TEST_F(TapxDisplayWidgetTest, CommitSendsTheWorkingCopyAsOneLevel9DeckMessage) {
  ReelixDeckData data;
  (void)data.GetEntries().PutValue(4, MakeEntry("a.wav", {1}, 4800, 96000));
  (void)data.GetEntries().PutValue(9, MakeEntry("b.wav", {2, 3}, 0, -1));
  data.SetLockedToTimeCode(true);
  data.SetLockTime(96000);
  Deliver(data);
  gateway.calls.clear();

  widget->CommitDeckChanges(true);
  EXPECT_TRUE(Sets().empty()) << "nothing modified, nothing sent";

  (*widget->GetWorkingDeckData().GetEntries().GetValuePointer(4))->SetPlayAt(9600);
  // The edit was made straight on the entry, so the test marks the deck as modified itself.
  // CommitDeckChanges sends only while this flag is set, as the first commit above shows, and
  // clears it once the value is out.
  widget->SetDeckModified(true);
  widget->CommitDeckChanges(true);
  ASSERT_EQ(Sets().size(), 1u);
  const testkit::GatewayCall set = Sets()[0];
  EXPECT_EQ(set.addresses, (std::vector<ControlPointAddress>{DeckAt(kMedia)}));
  EXPECT_FALSE(widget->IsDeckModified());

  // The payload is zlib data at the highest level (FLEVEL 3) that inflates to the flattened
  // "dbow" Message of the working copy, field by field.
  const MessageRef sent = set.values[0].GetMessage();
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->what, MakeTypeCode("dbow"));
  FlatCountableRef payload;
  ASSERT_EQ(sent->ReadFlatReference("_zlib", 0, payload), 0);
  // The field is read as a general flattenable reference; it has to turn out to be a byte buffer
  // before its contents can be inflated.
  const ByteBufferRef block(payload);
  ASSERT_TRUE(block);
  // The comparison is made on the inflated bytes, so it pins the flattened deck and does not
  // depend on the exact bytes the compressor produces.
  const std::vector<uint8_t> expected = FlattenedBytes(*SavedDeck(widget->GetDeckData()));
  EXPECT_EQ(Inflated(*block), expected);
  // Reading the deck back shows that the new play time of 9600 travels together with the lock flag
  // and lock time, which were never edited.
  const ReelixDeckData back = SentDeck(set);
  EXPECT_EQ((*back.GetEntries().GetValuePointer(4))->GetPlayAt(), 9600);
  EXPECT_TRUE(back.IsLockedToTimeCode());
  EXPECT_EQ(back.GetLockTime(), 96000);

  // Without sendNow the value goes through the subscriber, which sends it as its own.
  gateway.calls.clear();
  widget->SetDeckModified(true);
  widget->CommitDeckChanges(false);
  ASSERT_EQ(Sets().size(), 1u);
  EXPECT_EQ(Sets()[0].addresses, (std::vector<ControlPointAddress>{DeckAt(kMedia)}));
}

TEST_F(TapxDisplayWidgetTest, ACommitThatCannotBeBuiltKeepsTheEdit) {
  ReelixDeckData data;
  // Several entries give the commit several allocations, so the loop below can break it at
  // different depths.
  for (uint8_t t = 0; t < 4; ++t) (void)data.GetEntries().PutValue(t, MakeEntry("a.wav", {int16_t(t)}));
  Deliver(data);
  gateway.calls.clear();
  (*widget->GetWorkingDeckData().GetEntries().GetValuePointer(2))->SetPlayAt(777);
  // Each allocation of the commit in turn fails: until one gets through, nothing is sent
  // and the edit stays modified for the next commit.
  bool sent = false;
  // The loop ends at the first commit that gets through. The bound of 400 only keeps a commit that
  // never succeeds from running on, and the assertion after the loop then reports it.
  for (uint32_t n = 1; n < 400 && !sent; ++n) {
    // The flag is set again in each round so that each attempt has something to send, whatever the
    // round before left behind.
    widget->SetDeckModified(true);
    SetAllocationFailureCountdown(n);
    widget->CommitDeckChanges(true);
    // The countdown is switched off before the checks, because they allocate too and could
    // otherwise take the failure meant for the commit.
    SetAllocationFailureCountdown(0);
    sent = !Sets().empty();
    if (!sent) {
      EXPECT_TRUE(widget->IsDeckModified()) << "allocation " << n;
    }
  }
  ASSERT_TRUE(sent);
  // The failed attempts must not leave a late or partial send behind, so exactly one value is
  // expected however many rounds were needed.
  EXPECT_EQ(Sets().size(), 1u);
  EXPECT_FALSE(widget->IsDeckModified());
  EXPECT_EQ((*SentDeck(Sets()[0]).GetEntries().GetValuePointer(2))->GetPlayAt(), 777);
}

TEST_F(TapxDisplayWidgetTest, DropsAreAcceptedOnlyWithDeckEntriesOnAnEnabledWidget) {
  struct Case {
    const char* what;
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
    // The answer of the policy changes under a living widget, so UpdateEnabledState has to run
    // before the drop is tested; otherwise the check could see the enabled state of the case
    // before.
    gateway.permits = [&](const ControlPointAddress&) { return c.permitted; };
    widget->UpdateEnabledState();
    QMimeData mime;
    if (c.files) {
      mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/d/tapxaudio/a.wav"))});
    } else {
      // The text names the same file as the URL above, but a file name alone does not make a drop
      // acceptable; the mime data must hold URLs.
      mime.setText(QStringLiteral("a.wav"));
    }
    EXPECT_EQ(widget->CanAcceptDrop(&mime), c.accepted) << c.what;
  }
}

TEST_F(TapxDisplayWidgetTest, CaptureTakesTheDeckAtItsPositionForThisUnitAndDeck) {
  ReelixDeckData data;
  (void)data.GetEntries().PutValue(0, MakeEntry("a.wav", {1}));
  // The range 0 to 5 covers six units. The captured deck must be narrowed to kUnit and kDeckIndex,
  // while the widget's own deck still has its six units at the end.
  IndexRangeSet manyUnits;
  ASSERT_EQ(manyUnits.AppendRange(IndexRange(0, 5)), 0);
  data.SetUnits(manyUnits);
  Deliver(data);
  struct Case {
    const char* what;
    bool position;
    int64_t recall;
  };
  // The order matters: once a position has been delivered the widget keeps it, so the case without
  // one must run first. It expects a recall position of 0.
  for (const Case& c : {Case{"no position yet", false, 0}, Case{"at the position", true, 96000}}) {
    if (c.position) widget->ControlPointValueUpdated(DeckAt(kPosition), ControlPointValue(int64_t(96000)));
    ControlPointValueTable table;
    ASSERT_EQ(widget->CollectAddressValues(table, 0), 0) << c.what;
    ASSERT_EQ(table.GetNumItems(), 1u) << c.what;
    // The capture is stored under the deck's media address, the same one that CommitDeckChanges
    // sends to, and its message has to be decompressed before it can be read as a deck.
    const ControlPointValue* value = table.GetValuePointer(DeckAt(kMedia));
    ASSERT_NE(value, nullptr) << c.what;
    const MessageRef plain = DecompressMessage(value->GetMessage());
    ASSERT_TRUE(plain) << c.what;
    ReelixDeckData captured;
    ASSERT_EQ(captured.SetFromMessage(*plain), 0);
    EXPECT_EQ(captured.GetRecallPosition(), c.recall) << c.what;
    EXPECT_EQ(captured.GetUnits().GetNumIndices(), 1) << c.what;
    EXPECT_TRUE(captured.GetUnits().ContainsIndex(kUnit)) << c.what;
    EXPECT_EQ(captured.GetDecks().GetNumIndices(), 1) << c.what;
    EXPECT_TRUE(captured.GetDecks().ContainsIndex(kDeckIndex)) << c.what;
    EXPECT_EQ(captured.GetEntries().GetNumItems(), 1u) << c.what;
  }
  EXPECT_EQ(widget->GetDeckData().GetUnits().GetNumIndices(), 6) << "the working copy keeps its units";
}

// Counts the paint events a widget receives and the widest area one repaints.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  int widest = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++paints;
      // QPaintEvent::rect() is the bounding box of the painted region, so two separate strips in
      // one event count with the full width that spans them.
      widest = std::max(widest, static_cast<QPaintEvent*>(event)->rect().width());
    }
    return QObject::eventFilter(watched, event);
  }
};

TEST_F(TapxDisplayWidgetTest, StatusAndPositionUpdatesDoNotRelayoutTheTimeline) {
  // Playback streams position and status: only a changed duration lays the axis out again,
  // and a status repaints the tracks only when recording starts or ends.
  enum Repaint { kNone, kSome, kMarker, kAny };
  // The steps build on each other, as each is judged against the state the one before left. kNone
  // demands no paint at all, kSome at least one, kMarker a narrow one, and kAny is not checked.
  struct Step {
    const char* what;
    int16_t kind;
    ControlPointValue value;
    int relayouts;
    Repaint repaint;
  };
  // The status runs 2, 2, 3, 3, 1, 0. Only the steps 2 to 3 and 3 to 1 enter or leave recording,
  // so only these two must repaint; 1 to 0 changes the status but nothing that the tracks show.
  const Step steps[] = {
      {"duration", kDuration, ControlPointValue(int64_t(480000)), 1, kAny},
      {"playing", kStatus, ControlPointValue(int32_t(2)), 0, kNone},
      {"playing again", kStatus, ControlPointValue(int32_t(2)), 0, kNone},
      {"recording", kStatus, ControlPointValue(int32_t(3)), 0, kSome},
      {"still recording", kStatus, ControlPointValue(int32_t(3)), 0, kNone},
      {"position", kPosition, ControlPointValue(int64_t(96000)), 0, kMarker},
      {"later", kPosition, ControlPointValue(int64_t(98000)), 0, kMarker},
      {"paused", kStatus, ControlPointValue(int32_t(1)), 0, kSome},
      {"stopped", kStatus, ControlPointValue(int32_t(0)), 0, kNone},
      {"longer", kDuration, ControlPointValue(int64_t(960000)), 1, kAny},
  };
  PaintCounter counter;
  widget->installEventFilter(&counter);
  // Pending layout and paint work is finished here, so that it is not counted against the first
  // step.
  widget->ControlPointValueUpdatesDone();
  QCoreApplication::processEvents();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // A new spy for each step starts at zero, so the count belongs to that step alone.
    QSignalSpy relayouts(widget.get(), &TapxDisplayWidget::HorizontalAxisChanged);
    counter.paints = 0;
    counter.widest = 0;
    widget->ControlPointValueUpdated(DeckAt(step.kind), step.value);
    widget->ControlPointValueUpdatesDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(relayouts.count(), step.relayouts);
    if (step.repaint == kNone) EXPECT_EQ(counter.paints, 0);
    if (step.repaint == kSome) EXPECT_GT(counter.paints, 0);
    if (step.repaint == kMarker) {
      EXPECT_GT(counter.paints, 0);
      // A quarter of the width separates a repaint of the marker from one of the whole timeline.
      // It works because the marker moves only a short way, and the box around its old and new
      // place stays narrow.
      EXPECT_LT(counter.widest, widget->width() / 4) << "the marker's columns only";
    }
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();  // a repaint may come in two rounds
  }
  EXPECT_EQ(widget->GetDeckStatus(), 0) << "the status is still taken";
}

// Playback moves the marker many times a second: the timeline paints those columns
// itself, with nothing painted beneath it first; one with no deck yet shows the window's
// colour rather than whatever was there.
TEST_F(TapxDisplayWidgetTest, PositionTicksPaintNothingBeneathTheTimeline) {
  QWidget container;
  container.resize(620, 220);
  // The container owns this timeline and deletes it when the test ends, so it must not be deleted
  // here or held in a smart pointer.
  auto* timeline = new TapxDisplayWidget(&nodes, &gateway, nullptr, &container);
  // The timeline is inset by 10 pixels on all sides and lies fully inside the container, so
  // anything Qt had to paint beneath it would arrive as a paint event of the container.
  timeline->setGeometry(10, 10, 600, 200);
  timeline->SetPageIndices(kUnit, kDeckIndex, 0);
  container.show();
  timeline->ControlPointValueUpdated(DeckAt(kDuration), ControlPointValue(int64_t(480000)));
  timeline->ControlPointValueUpdatesDone();
  // The first show and the layout paint both widgets, so these paints must be over before the
  // counters are installed.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  PaintCounter beneath;
  PaintCounter own;
  container.installEventFilter(&beneath);
  timeline->installEventFilter(&own);
  for (int64_t position : {96000, 98000, 100000}) {
    timeline->ControlPointValueUpdated(DeckAt(kPosition), ControlPointValue(position));
    timeline->ControlPointValueUpdatesDone();
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  // This check gives the next one its meaning: no paint beneath proves something only if the
  // timeline itself was painted.
  EXPECT_GT(own.paints, 0);
  EXPECT_EQ(beneath.paints, 0);
  container.removeEventFilter(&beneath);
  timeline->removeEventFilter(&own);

  TapxDisplayWidget noDeck(&nodes, &gateway, nullptr, nullptr);
  noDeck.resize(200, 80);
  // grab() renders the widget without showing it. The middle pixel stands for the background, as
  // this widget has no page and no deck data to draw.
  const QImage image = noDeck.grab().toImage();
  EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), noDeck.palette().color(QPalette::Window));
}

TEST_F(TapxDisplayWidgetTest, LockOffsetIsAnnouncedWhenItChanges) {
  QSignalSpy spy(widget.get(), &TapxDisplayWidget::TimeCodeLockOffsetChanged);
  struct Step {
    bool locked;
    int64_t time;
    std::vector<int64_t> emitted;
  };
  // INT64_MAX is the value announced for "no lock". The signal follows the offset in force, not
  // the stored time: the first step carries 96000 but is unlocked, so nothing changes, while the
  // last keeps 48000 and still signals because the lock goes away.
  const Step steps[] = {
      {false, 96000, {}},              // off: no lock, as before
      {true, 96000, {96000}},
      {true, 96000, {}},               // unchanged
      {true, 48000, {48000}},          // only the time changes
      {false, 48000, {INT64_MAX}},     // off again: none
  };
  for (const Step& s : steps) {
    spy.clear();
    ReelixDeckData data;
    data.SetLockedToTimeCode(s.locked);
    data.SetLockTime(s.time);
    Deliver(data);
    std::vector<int64_t> got;
    for (const QList<QVariant>& args : spy) got.push_back(args[0].toLongLong());
    EXPECT_EQ(got, s.emitted) << s.locked << " " << s.time;
  }
}

TEST_F(TapxDisplayWidgetTest, ReferencedCuesAndSubcuesAreSubscribedWhileEntriesNameThem) {
  // The last argument of MakeEntry selects what the name refers to: 9 leads to a cue and 10 to a
  // subcue. Entries 0 and 1 therefore share the name "12" but need two subscriptions, and "abc"
  // yields none because it is not a number.
  ReelixDeckData data;
  (void)data.GetEntries().PutValue(0, MakeEntry("12", {}, 0, 0, 9));
  (void)data.GetEntries().PutValue(1, MakeEntry("12", {}, 0, 0, 10));
  (void)data.GetEntries().PutValue(2, MakeEntry("abc", {}, 0, 0, 9));
  (void)data.GetEntries().PutValue(3, MakeEntry("40", {}, 0, 0, 0));  // a playback entry names a file
  Deliver(data);
  std::vector<std::string> subscribes;
  for (const std::string& call : nodes.calls) {
    // rfind with position 0 tests for a prefix, so "Unsubscribe" and the batch calls are left out.
    // "Subscribe " is 10 characters long, so the search from there finds the space after the path
    // and cuts off whatever follows it.
    if (call.rfind("Subscribe", 0) == 0) subscribes.push_back(call.substr(0, call.find(' ', 10)));
  }
  EXPECT_EQ(subscribes, (std::vector<std::string>{"Subscribe default/cues/12", "Subscribe default/subcues/12"}));
  ASSERT_NE(widget->GetReferenceName(12, false), nullptr);
  EXPECT_EQ(*widget->GetReferenceName(12, true), QStringLiteral("???"));
  EXPECT_EQ(widget->GetReferenceName(40, false), nullptr);

  MessageRef cue = ObtainMessageFromPool();
  (void)cue->AppendString("o_name", String("Opening"));
  widget->NodeDataUpdated(String("default/cues/12"), cue);
  // An empty message for a referenced subcue is accepted but brings no name, so the placeholder
  // stays.
  widget->NodeDataUpdated(String("default/subcues/12"), MessageRef());
  widget->NodeDataUpdated(String("default/cues/99"), cue);  // not referenced: ignored
  EXPECT_EQ(*widget->GetReferenceName(12, false), QStringLiteral("Opening"));
  EXPECT_EQ(*widget->GetReferenceName(12, true), QStringLiteral("???"));
  EXPECT_EQ(widget->GetReferenceName(99, false), nullptr);

  nodes.Clear();
  (void)data.GetEntries().RemoveEntry(1);
  Deliver(data);
  // Only the difference is sent for nodes: cue 12 is still named by entry 0 and is not subscribed
  // again. This differs from the control points, whose whole list is replaced with each deck
  // value.
  ASSERT_EQ(nodes.calls.size(), 3u);
  EXPECT_EQ(nodes.calls[0].rfind("BeginBatch", 0), 0u);
  EXPECT_EQ(nodes.calls[1].rfind("Unsubscribe default/subcues/12", 0), 0u);
  EXPECT_EQ(nodes.calls[2], "EndBatch");
  EXPECT_EQ(widget->GetReferenceName(12, true), nullptr);
}

TEST_F(TapxDisplayWidgetTest, PositionUpdatesNeverDirtyTheLayout) {
  ReelixDeckData data;
  (void)data.GetEntries().PutValue(0, MakeEntry("a.wav", {1}));
  Deliver(data);
  widget->ControlPointValueUpdatesDone();
  // The layout must start out clean, or the first position case could not show that a position
  // leaves it clean.
  ASSERT_FALSE(widget->IsLayoutDirty());
  struct Case {
    const char* what;
    ControlPointAddress address;
    ControlPointValue value;
    bool dirty;
  };
  const Case cases[] = {
      {"position", DeckAt(kPosition), ControlPointValue(int64_t(48000)), false},
      {"position again", DeckAt(kPosition), ControlPointValue(int64_t(96000)), false},
      {"deck duration", DeckAt(kDuration), ControlPointValue(int64_t(480000)), true},
      {"track label", TrackAt(kLabel, 0), ControlPointValue("clips/a.wav"), true},
      {"an unsubscribed address", ControlPointAddress(kInput, kLevel, 1), ControlPointValue(1.0f), true},
  };
  for (const Case& c : cases) {
    // This clears what the case before made dirty, so each result belongs to one value. It also
    // shows when the layout is brought up to date: not on the single value, but when the round of
    // updates is done.
    widget->ControlPointValueUpdatesDone();
    widget->ControlPointValueUpdated(c.address, c.value);
    EXPECT_EQ(widget->IsLayoutDirty(), c.dirty) << c.what;
  }
  // Leaving the layout alone must not mean that the value is dropped, so the last position and
  // duration are read back.
  EXPECT_EQ(widget->GetDeckPosition(), 96000);
  EXPECT_EQ(widget->GetDeckDuration(), 480000);

  struct Status {
    int32_t status;
    bool flag;
  };
  // Status 3 and 1 set the flag, 2 and 4 clear it. Going from 3 to 1 keeps it and from 1 to 2
  // flips it, so it has to follow each new status.
  for (const Status& s : {Status{3, true}, Status{1, true}, Status{2, false}, Status{4, false}}) {
    widget->ControlPointValueUpdated(DeckAt(kStatus), ControlPointValue(s.status));
    EXPECT_EQ(widget->GetDeckStatusFlag(), s.flag) << s.status;
  }
}

TEST_F(TapxDisplayWidgetTest, OverlapsOnOneChannelCollide) {
  struct Case {
    const char* what;
    std::vector<int16_t> channelsA, channelsB;
    int64_t playAtB;
    bool enabledB;
    std::vector<uint8_t> colliding;
  };
  // Entry 0 covers 0 to 48000 on its channels. With b at 24000 the two share 24000 to 48000 and
  // both are reported; with b at 48000 it starts exactly where the first ends, which is no
  // overlap, so the end does not belong to an entry.
  const Case cases[] = {
      {"same channel, overlapping", {1}, {1}, 24000, true, {0, 1}},
      {"different channels", {1}, {2}, 24000, true, {}},
      {"same channel, one after the other", {1}, {1}, 48000, true, {}},
      {"one of several channels shared", {0, 3}, {3, 4}, 0, true, {0, 1}},
      {"disabled entry", {1}, {1}, 24000, false, {}},
  };
  for (const Case& c : cases) {
    ReelixDeckData data;
    (void)data.GetEntries().PutValue(0, MakeEntry("a.wav", c.channelsA, 0, 48000));
    ReelixDeckEntryRef b = MakeEntry("b.wav", c.channelsB, c.playAtB, 48000);
    b->SetEnabled(c.enabledB);
    (void)data.GetEntries().PutValue(1, b);
    Deliver(data);
    widget->UpdateCollidingEntries(false);
    std::vector<uint8_t> got;
    for (uint8_t t : {0, 1}) {
      if (widget->GetCollidingTrackIDs().ContainsKey(t)) got.push_back(t);
    }
    EXPECT_EQ(got, c.colliding) << c.what;
  }
}


TEST_F(TapxDisplayWidgetTest, EntrySpansFollowTheDeckOffsetTheUnitsValuesAndTheVisibleRange) {
  ReelixDeckData data;
  data.SetPlayOffset(48000);
  (void)data.GetEntries().PutValue(0, MakeEntry("a.wav", {1}, 0, 96000));      // 48000..144000
  (void)data.GetEntries().PutValue(1, MakeEntry("b.wav", {2}, 2880000, 96000)); // beyond the range
  (void)data.GetEntries().PutValue(2, MakeEntry("c.wav", {3}, 0, -1));          // the file's length
  Deliver(data);
  // Entry 2 was given the length -1, so its length comes from the duration point of its track,
  // here 4800000.
  widget->ControlPointValueUpdated(TrackAt(kDuration, 2), ControlPointValue(int64_t(4800000)));
  struct Case {
    uint8_t t;
    int32_t answer;
    int64_t start, end;
    int32_t width;
  };
  // The start and end are measured from the entry's own beginning, not from the deck's. Entry 0 is
  // drawn from 48000 to 144000, which is x 10 to 30, and with both edge pixels counted the width
  // is 21. Entry 2 begins at x 10 and is cut at x 600, giving 600 - 10 + 1 = 591.
  const Case cases[] = {
      {0, 0, 0, 96000, 21},          // x 10..30 in 600 pixels for a minute
      {1, -1, -1, -1, -1},
      {2, 0, 0, 2880000 - 48000, 591},  // cut at the visible end
      {9, -1, -1, -1, -1},           // no such entry
  };
  for (const Case& c : cases) {
    // The outputs start at -1, which is also what the two refused cases expect to read afterwards.
    int64_t start = -1;
    int64_t end = -1;
    int32_t width = -1;
    EXPECT_EQ(widget->GetEntryVisibleSpan(c.t, start, end, width), c.answer) << int(c.t);
    EXPECT_EQ(start, c.start) << int(c.t);
    EXPECT_EQ(end, c.end) << int(c.t);
    EXPECT_EQ(width, c.width) << int(c.t);
  }
  uint8_t id = 99;
  ASSERT_NE(widget->GetEntryByIndex(0, id), nullptr);
  EXPECT_EQ(id, 0);
  // The index counts rows from 0, so with three entries the index 3 is already past the end and
  // answers null.
  EXPECT_EQ(widget->GetEntryByIndex(3, id), nullptr);
}

TEST_F(TapxDisplayWidgetTest, WindowStateRestoresTheRangeFromZero) {
  struct Case {
    std::vector<int64_t> saved;
    int64_t start, end;
  };
  // A saved range is shifted to begin at zero. 48000 to 50000 is only 2000 long and comes back as
  // 12000, while 0 to 100 needs no shift and is kept as it is. If only the start 96000 is saved,
  // the default end of 2880000 is used, which leaves 2784000.
  const Case cases[] = {
      {{48000, 50000}, 0, 12000},
      {{0, 100}, 0, 100},
      {{96000}, 0, 2784000},
      {{}, 0, kDefaultVisibleEnd},
  };
  for (const Case& c : cases) {
    // No case expects this range, so a restore that does nothing is noticed, even for the empty
    // state that has to give the default.
    widget->SetVisibleRange(5, 10, false);
    Message state;
    for (int64_t v : c.saved) ASSERT_EQ(state.AppendInt64("tdpy_range", v), 0);
    widget->RestoreState(state);
    EXPECT_EQ(widget->GetVisibleStart(), c.start);
    EXPECT_EQ(widget->GetVisibleEnd(), c.end);
  }
  widget->SetVisibleRange(1000, 49000, false);
  Message out;
  ASSERT_EQ(widget->SaveState(out), 0);
  int64_t start = 0;
  int64_t end = 0;
  // Both values share one field: index 0 is the start and index 1 the end. The start is saved as
  // 1000, unshifted; only restoring moves a range to zero.
  ASSERT_EQ(out.ReadInt64("tdpy_range", 0, start), 0);
  ASSERT_EQ(out.ReadInt64("tdpy_range", 1, end), 0);
  EXPECT_EQ(start, 1000);
  EXPECT_EQ(end, 49000);
}

TEST_F(TapxDisplayWidgetTest, RangeSlotsUseTheDeckPositionAndAnnounceTheLayout) {
  QSignalSpy layout(widget.get(), &TapxDisplayWidget::LayoutChanged);
  QSignalSpy scale(widget.get(), &TapxDisplayWidget::HorizontalScaleOffsetChanged);
  widget->ControlPointValueUpdated(DeckAt(kDuration), ControlPointValue(int64_t(28800000)));
  widget->ControlPointValueUpdated(DeckAt(kPosition), ControlPointValue(int64_t(1000)));
  widget->SetVisibleRange(0, 48000, false);
  widget->ZoomDisplayIn();
  EXPECT_EQ(widget->GetVisibleStart(), 0);
  // Zooming in halves the visible length from 48000 to 24000. The range still begins at 0 with the
  // deck position at 1000.
  EXPECT_EQ(widget->GetVisibleEnd(), 24000);
  widget->SetVisibleRange(0, 2880000, false);
  widget->MoveDisplayForward();
  // One step forward moves by a quarter of the visible length: 2880000 / 4 = 720000.
  EXPECT_EQ(widget->GetVisibleStart(), 720000);
  // The two signals belong to the zoom and the move; setting the range directly, as done before
  // each of them, does not announce the layout.
  EXPECT_EQ(layout.count(), 2);
  scale.clear();
  widget->SetVisibleRange(0, 2880000, false);
  ASSERT_EQ(widget->GetDeckDuration(), 28800000);
  widget->HorizontalSliderChanged(50000);
  // The slider value 50000 stands for half way. The start can move over 28800000 - 2880000 =
  // 25920000, and half of that is 12960000.
  EXPECT_EQ(widget->GetVisibleStart(), 12960000);
  // The one signal comes from SetVisibleRange. If the slider slot sent one too, the scroll bar
  // would be set again while it is being moved.
  EXPECT_EQ(scale.count(), 1) << "the scroll bar that moved the range is not written back";
}


// Cut and UnlockItems are not overridden here on purpose of the checks below: the first must show
// up as other calls, and the second must fail with -1.
class RecordingClipboard : public IClipboardTarget {
 public:
  std::vector<std::string> calls;
  uint32_t GetEditOperationFlags(uint32_t& selected, uint32_t& marked) override {
    selected = 2;
    marked = 1;
    return 0x7;
  }
  int32_t New() override { return Note("New"); }
  int32_t Duplicate() override { return Note("Duplicate"); }
  // The exclamation mark records the force flag, so the log shows whether it was passed through.
  int32_t Delete(bool force) override { return Note(force ? "Delete!" : "Delete"); }
  int32_t Copy() override { return Note("Copy"); }
  int32_t Paste() override { return Note("Paste"); }
  int32_t SelectAll() override { return Note("SelectAll"); }
  int32_t Select() override { return Note("Select"); }
  int32_t LockItems() override { return Note("Lock"); }
  String GetItemTypeName(bool plural) const override { return String(plural ? "Entries" : "Entry"); }

 private:
  int32_t Note(const char* op) {
    calls.push_back(op);
    return 0;
  }
};

TEST_F(TapxDisplayWidgetTest, ClipboardGoesToTheEntryEditor) {
  IClipboardTarget& target = *widget;
  uint32_t selected = 9;
  uint32_t marked = 9;
  EXPECT_EQ(target.GetEditOperationFlags(selected, marked), 0u) << "no delegate: nothing possible";
  EXPECT_EQ(target.Copy(), -1);
  EXPECT_EQ(target.Paste(), -1);
  EXPECT_EQ(target.Delete(true), -1);
  EXPECT_STREQ(target.GetItemTypeName(false).Cstr(), "???");

  RecordingClipboard editor;
  widget->SetClipboardDelegate(&editor);
  EXPECT_EQ(target.GetEditOperationFlags(selected, marked), 0x7u);
  EXPECT_EQ(selected, 2u);
  EXPECT_EQ(marked, 1u);
  // The elements of a braced list are evaluated from left to right, so the recorded order is well
  // defined. Cut appears as Copy followed by Delete without force.
  for (int32_t r : {target.New(), target.Duplicate(), target.Delete(true), target.Cut(), target.Paste(),
                    target.SelectAll(), target.Select(), target.LockItems()}) {
    EXPECT_EQ(r, 0);
  }
  EXPECT_EQ(editor.calls, (std::vector<std::string>{"New", "Duplicate", "Delete!", "Copy", "Delete", "Paste",
                                                    "SelectAll", "Select", "Lock"}));
  EXPECT_EQ(target.UnlockItems(), -1) << "what the editor does not support";
  EXPECT_STREQ(target.GetItemTypeName(true).Cstr(), "Entries");
}

std::vector<uint8_t> Selected(const TapxDisplayWidget& w) {
  std::vector<uint8_t> out;
  // Walking the ids upwards gives a sorted result whatever the order of selection, so the tests
  // can compare vectors directly. Ids from 128 on would not be seen.
  for (uint8_t t = 0; t < 128; ++t) {
    if (w.GetSelectedTrackIDs().ContainsKey(t)) out.push_back(t);
  }
  return out;
}

TEST_F(TapxDisplayWidgetTest, ArrowKeysWalkTheRowsInTheirOrder) {
  ReelixDeckData data;
  (void)data.GetEntries().PutValue(3, MakeEntry("c.wav", {5}));
  (void)data.GetEntries().PutValue(7, MakeEntry("a.wav", {}));
  (void)data.GetEntries().PutValue(1, MakeEntry("b.wav", {2}));
  Deliver(data);  // rows: 7, 1, 3
  QSignalSpy spy(widget.get(), &TapxDisplayWidget::SelectedTracksChanged);
  struct Step {
    int32_t direction;
    bool add;
    std::vector<uint8_t> selected;
  };
  // With the rows 7, 1, 3 a step forward counts from the last selected row and a step back from
  // the first. From {1, 3} forward therefore starts at 3 and wraps to 7, and backward starts at 1
  // and also reaches 7.
  const Step steps[] = {
      {1, false, {7}},      // nothing selected: the first row
      {1, false, {1}},
      {1, true, {1, 3}},    // added
      {1, false, {7}},      // past the last row: the first again
      {-1, false, {3}},     // before the first row: the last
      {-1, true, {1, 3}},
      {-1, false, {7}},     // from the first selected one
  };
  int expectedSignals = 0;
  for (const Step& s : steps) {
    widget->SelectAdjacentTrack(s.direction, s.add);
    EXPECT_EQ(Selected(*widget), s.selected) << s.direction << (s.add ? " add" : "");
    // Each step must signal exactly once, even where the old selection is cleared and a new one
    // set.
    EXPECT_EQ(spy.count(), ++expectedSignals);
  }
  // An empty deck selects nothing.
  Deliver(ReelixDeckData());
  widget->SelectAdjacentTrack(1, false);
  // The count also covers the delivery of the empty deck, which must not signal either.
  EXPECT_EQ(spy.count(), expectedSignals);
}

TEST_F(TapxDisplayWidgetTest, SelectionScrollsIntoViewInPerTrackRows) {
  ReelixDeckData data;
  // Each entry sends to the channel with its own number, so the sort by lowest channel puts track
  // t in row t and the offsets below can be worked out from the id.
  for (uint8_t t = 0; t < 40; ++t) (void)data.GetEntries().PutValue(t, MakeEntry("a.wav", {int16_t(t)}));
  Deliver(data);
  const int32_t row = widget->GetTrackRowHeight();
  TapxDisplayWidget::TrackIDSet ids;
  (void)ids.PutValue(30, true);
  widget->SetSelectedTrackIDs(ids);
  // Row 30 spans 13 + 30 rows down; its bottom lands on the widget's last line.
  EXPECT_EQ(widget->GetVerticalOffset(), 13 + 31 * row - (widget->height() - 1));
  ids.Clear();
  (void)ids.PutValue(2, true);
  widget->SetSelectedTrackIDs(ids);
  // Scrolling up leaves the top of row 2 at 26 pixels below the widget's upper edge. With rows of
  // 20 pixels the offset would be 13 + 40 - 26 = 27; the lower limit of 0 applies if the rows are
  // very small.
  EXPECT_EQ(widget->GetVerticalOffset(), std::max(0, 13 + 2 * row - 13 - 13));
}

TEST_F(TapxDisplayWidgetTest, SelectedEntriesMoveInTimeAndSnapToTheFormat) {
  ReelixDeckData data;
  (void)data.GetEntries().PutValue(0, MakeEntry("a.wav", {1}, 1000));
  (void)data.GetEntries().PutValue(1, MakeEntry("b.wav", {2}, 5000));
  Deliver(data);
  EXPECT_FALSE(widget->MoveSelectedEntries(100, false, false)) << "nothing selected";
  EXPECT_FALSE(widget->IsDeckModified());
  TapxDisplayWidget::TrackIDSet ids;
  (void)ids.PutValue(1, true);
  widget->SetSelectedTrackIDs(ids);
  // The entry is looked up again on each call, so the result is always the current play time and
  // no pointer into the table is kept across a move.
  const auto playAt = [&](uint8_t t) { return (*widget->GetDeckData().GetEntries().GetValuePointer(t))->GetPlayAt(); };
  // With the second argument false the time is a distance, so 5000 becomes 53000; with true, as
  // further down, it is the new play time itself. The third argument turns snapping on.
  ASSERT_TRUE(widget->MoveSelectedEntries(48000, false, false));
  EXPECT_EQ(playAt(1), 53000);
  EXPECT_EQ(playAt(0), 1000) << "not selected";
  EXPECT_TRUE(widget->IsDeckModified());
  ASSERT_TRUE(widget->MoveSelectedEntries(96000, true, false));
  EXPECT_EQ(playAt(1), 96000);
  // Samples display every sample: snapping keeps the time; 25 fps lands on its grid
  // (the display text is unchanged, and snapping again moves nothing).
  widget->SetTimeCodeFormat(0);
  ASSERT_TRUE(widget->MoveSelectedEntries(1001, true, true));
  EXPECT_EQ(playAt(1), 1001);
  widget->SetTimeCodeFormat(2);
  ASSERT_TRUE(widget->MoveSelectedEntries(48000 + 1234, true, true));
  const int64_t snapped = playAt(1);
  // At 48000 samples a second and 25 frames, one frame is 1920 samples. The tolerance of 1920 /
  // 100 + 1 = 20 allows a shift of about a hundredth of a frame, far less than a whole one.
  EXPECT_LE(std::abs(snapped - (48000 + 1234)), 1920 / 100 + 1);
  // A move by 0 with snapping on must change nothing, since the time already lies on the grid;
  // otherwise repeated moves would make entries drift.
  ASSERT_TRUE(widget->MoveSelectedEntries(0, false, true));
  EXPECT_EQ(playAt(1), snapped);
}


}  // namespace
}  // namespace msgkit
