// TapxDisplayWidgetProcessTest.cpp — a timeline widget on a window's chain to the mixer daemon and a playback unit, beside an independent Python client.
#include "tapxd/TapxDisplayWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/SingleAddressSet.h"
#include "controlpoints/SingleValueSet.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "widgets/MixerChainTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using namespace component;
using msgkit_test::WaitUntilTrue;

ReelixDeckEntryRef PlaybackEntry(const char* name, int16_t channel, int64_t playAt) {
  ReelixDeckEntryRef e(NewObject<ReelixDeckEntry>());
  e->SetFileName(String(name));
  e->SetPlayAt(playAt);
  e->SetPlayLength(96000);
  (void)e->GetChannels().AppendItem(channel);
  return e;
}

std::string FieldNames(const Message& m) {
  std::string out;
  MessageFieldIterator it(m);
  for (const String* name = it.NextName(); name != nullptr; name = it.NextName()) {
    if (!out.empty()) out += ",";
    out += name->Cstr();
  }
  return out;
}

TEST(TapxDisplayWidgetProcessTest, DeckCommitReachesAClientAndItsEditComesBack) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  // The fake frame plays playback unit 0 (device 64), so the daemon counts it active.
  msgkit_test::MixerChain run({"--unit", "0"});
  ASSERT_TRUE(run.Started()) << run.Output();

  TapxDisplayWidget widget(nullptr, &run.chain, nullptr, nullptr);
  widget.resize(600, 200);
  widget.show();
  widget.SetPageIndices(0, 0, 0);
  const ControlPointAddress deck(kReelix, kDeck, kMedia, 0, 0);
  ASSERT_EQ(widget.GetSubscribedAddress(), deck);

  msgkit_test::PythonPeer client(msgkit_test::MixerClientScript(), "tapx_deck", run.mixerPort);
  ASSERT_TRUE(client.Started());
  ASSERT_TRUE(client.WaitForLine("READY subscribed")) << client.Output() << run.Output();

  ReelixDeckData data;
  (void)data.GetEntries().PutValue(0, PlaybackEntry("intro.wav", 0, 0));
  (void)data.GetEntries().PutValue(1, PlaybackEntry("verse.wav", 2, 96000));
  (void)data.GetEntries().PutValue(2, PlaybackEntry("outro.wav", 4, 192000));
  widget.SetDeckData(data);
  MessageRef saved = ObtainMessageFromPool();
  ASSERT_EQ(widget.GetDeckData().SaveToMessage(*saved), 0);
  widget.SetDeckModified(true);
  ASSERT_TRUE(client.Continue());
  widget.CommitDeckChanges(true);

  // The client inflated exactly the saved Message, in its field order, at level 9.
  ASSERT_TRUE(client.WaitForLine("ENTRIES")) << client.Output() << run.Output();
  const std::string out = client.Output();
  EXPECT_NE(out.find("DECK dbow level=3 fields=" + FieldNames(*saved) + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("ENTRIES 3 intro.wav,verse.wav,outro.wav\n"), std::string::npos) << out;

  // Its write without the last entry comes back as the widget's value: two entries, and
  // the deck's three points plus three per entry subscribed.
  EXPECT_TRUE(WaitUntilTrue([&] { return widget.GetDeckData().GetEntries().GetNumItems() == 2; }))
      << widget.GetDeckData().GetEntries().GetNumItems() << "\n" << client.Output() << run.Output();
  EXPECT_FALSE(widget.GetDeckData().GetEntries().ContainsKey(2));
  EXPECT_NE(widget.GetSubscribedValue(ControlPointAddress(kReelix, kTrack, kLabel, 0, 1)), nullptr);
  EXPECT_EQ(widget.GetSubscribedValue(ControlPointAddress(kReelix, kTrack, kLabel, 0, 2)), nullptr);
  EXPECT_FALSE(widget.IsDeckModified());
  EXPECT_EQ(client.Finish(), 0) << client.Output() << run.Output();

  const std::string daemons = run.DaemonOutput();
  EXPECT_EQ(daemons.find("AddressSanitizer"), std::string::npos) << daemons;
  EXPECT_EQ(daemons.find("runtime error"), std::string::npos) << daemons;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(TapxDisplayWidgetProcessTest, DropAsksTheUnitAndMergesItsAnswer) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  msgkit_test::MixerChain run({"--unit", "0"});
  ASSERT_TRUE(run.Started()) << run.Output();

  TapxDisplayWidget widget(nullptr, &run.chain, nullptr, nullptr);
  widget.resize(600, 200);
  widget.show();
  widget.SetPageIndices(0, 0, 0);
  ASSERT_TRUE(WaitUntilTrue([&] { return widget.ComputeEnabledState(); }));

  // The unit's answer for the file, stored at the unit through the daemon: one entry of
  // deck data with its play-at time, length hint and two channels.
  ReelixDeckData info;
  ReelixDeckEntryRef answer = PlaybackEntry("a.wav", 0, 2400);
  answer->SetLengthHint(480000);
  (void)answer->GetChannels().AppendItem(int16_t(1));
  (void)info.GetEntries().PutValue(0, answer);
  MessageRef saved = ObtainMessageFromPool();
  ASSERT_EQ(info.SaveToMessage(*saved), 0);
  const ControlPointValue reply(CompressMessage(saved, 9, true));
  const ControlPointAddress infoAddress(kReelix, kTrack, kPath, kLabel, 0);
  const size_t setsBefore = Count(run.Output(), "=m");
  ASSERT_EQ(run.chain.SetControlPointValues(SingleAddressSet(infoAddress), SingleValueSet(reply), nullptr, 0), 0);
  ASSERT_TRUE(WaitUntilTrue([&] { return Count(run.Output(), "=m") > setsBefore; })) << run.Output();

  auto mime = std::make_unique<QMimeData>();
  mime->setUrls({QUrl::fromLocalFile(QStringLiteral("/drive/tapxaudio/a.wav"))});
  ASSERT_EQ(widget.DropIntoDeck(mime.get(), 96000, -1), 0);
  ASSERT_EQ(widget.GetDeckData().GetEntries().GetNumItems(), 1u);

  // The unit (the engine's virtual deck: no card in the configuration) hears the file
  // information command, and its answer is merged and committed.
  EXPECT_TRUE(WaitUntilTrue([&] { return run.Output().find("TAPX 56 ti a.wav\n") != std::string::npos; }))
      << run.Output();
  EXPECT_TRUE(WaitUntilTrue([&] {
    const ReelixDeckEntryRef* e = widget.GetDeckData().GetEntries().GetValuePointer(0);
    return e != nullptr && (*e)->GetLengthHint() == 480000 && (*e)->GetPlayAt() == 2400;
  })) << run.Output();
  EXPECT_EQ(widget.GetPendingTrackInfoCount(), 0u);

  const std::string daemons = run.DaemonOutput();
  EXPECT_EQ(daemons.find("AddressSanitizer"), std::string::npos) << daemons;
  EXPECT_EQ(daemons.find("runtime error"), std::string::npos) << daemons;
}

TEST(TapxDisplayWidgetProcessTest, ABrowserFileDroppedOnTheWidgetIsAskedAboutAtTheUnit) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  msgkit_test::MixerChain run({"--unit", "0"});
  ASSERT_TRUE(run.Started()) << run.Output();

  TapxDisplayWidget widget(nullptr, &run.chain, nullptr, nullptr);
  widget.resize(600, 200);
  widget.show();
  widget.SetPageIndices(0, 0, 0);
  ASSERT_TRUE(WaitUntilTrue([&] { return widget.ComputeEnabledState(); }));
  // The daemon routes the unit's addresses once it has its configuration: it then
  // subscribes the widget's points at the engine. A request sent before finds no unit.
  ASSERT_TRUE(WaitUntilTrue([&] { return run.Output().find("SUB 56 ") != std::string::npos; })) << run.Output();

  // The drive browser's drag of the stereo file show/intro.wav of drive 2, 480,000 samples.
  QMimeData mime;
  mime.setData(QStringLiteral("text/uri-list"), QByteArray("file://mnt/scsi2/tapxaudio/show/intro.wav\r\n"));
  mime.setData(QStringLiteral("data/x-vnd.quil-sv4-rl-lengths-hint"), QByteArray("\x00\x53\x07\x00\x00\x00\x00\x00", 8));
  mime.setData(QStringLiteral("data/x-vnd.quil-sv4-rl-chans-hint"), QByteArray("\x02", 1));
  QDragEnterEvent enter(QPoint(100, 30), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPoint(100, 30), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &drop);
  ASSERT_TRUE(drop.isAccepted());

  // The unit hears the file information command for the name inside its audio folder,
  // and the committed deck comes back through the daemon with the hinted entry.
  EXPECT_TRUE(WaitUntilTrue([&] { return run.Output().find("TAPX 56 ti show/intro.wav\n") != std::string::npos; }))
      << run.Output();
  EXPECT_TRUE(WaitUntilTrue([&] {
    const ReelixDeckEntryRef* e = widget.GetDeckData().GetEntries().GetValuePointer(0);
    return !widget.IsDeckModified() && e != nullptr && (*e)->GetFileName() == String("show/intro.wav") &&
           (*e)->GetLengthHint() == 480000 && (*e)->GetChannels().GetNumItems() == 2;
  })) << run.Output();

  const std::string daemons = run.DaemonOutput();
  EXPECT_EQ(daemons.find("AddressSanitizer"), std::string::npos) << daemons;
  EXPECT_EQ(daemons.find("runtime error"), std::string::npos) << daemons;
}

}  // namespace
}  // namespace msgkit
