// TapxDisplayWidgetUnitRequestsTest.cpp — file information of drops, the batch-file request, the unit's channels and the position permission.
#include "TapxDisplayWidgetTestSupport.h"

#include <QLabel>
#include <QStringList>

namespace msgkit {
namespace {

using namespace tapxtest;
using namespace component;

class TapxDisplayWidgetUnitRequestsTest : public TimelineFixture {};

class TrackInfoTest : public TimelineFixture {
 protected:
  static std::unique_ptr<QMimeData> Files(const std::vector<const char*>& paths) {
    auto mime = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const char* p : paths) urls.append(QUrl::fromLocalFile(QString::fromUtf8(p)));
    mime->setUrls(urls);
    return mime;
  }
  /// A unit's answer: one entry of deck data under the info address (or `address`).
  static void Reply(TapxDisplayWidget& w, const std::string& key, int64_t playAt, int64_t lengthHint,
                    int32_t channels, const ControlPointAddress& address = TrackInfoAddress(), int32_t pairs = 1) {
    ReelixDeckData info;
    ReelixDeckEntryRef e = MakeEntry("x", {});
    e->SetPlayAt(playAt);
    e->SetLengthHint(lengthHint);
    for (int32_t i = 0; i < channels; ++i) (void)e->GetChannels().AppendItem(int16_t(i));
    (void)info.GetEntries().PutValue(0, e);
    Ref<ListAddressSet> addresses(NewObject<ListAddressSet>());
    Ref<ListValueSet> values(NewObject<ListValueSet>());
    for (int32_t i = 0; i < pairs; ++i) {
      (void)addresses->GetAddresses().AppendItem(address);
      (void)values->GetValues().AppendItem(DeckValue(info));
    }
    w.KeyedValuesReceived(String(key.c_str()), ControlPointAddressSetRef(addresses), ControlPointValueSetRef(values));
  }
  const ReelixDeckEntry& Entry(uint8_t t) const { return **widget->GetDeckData().GetEntries().GetValuePointer(t); }
};

TEST_F(TrackInfoTest, DropAsksPerFileAndTheLastReplyMergesAndCommits) {
  Deliver(ReelixDeckData());
  gateway.calls.clear();
  ASSERT_EQ(widget->DropIntoDeck(Files({"/d/tapxaudio/a.wav", "/d/tapxaudio/b.wav"}).get(), 4800, -1), 0);
  ASSERT_EQ(gateway.requests.size(), 2u);
  EXPECT_EQ(gateway.requests[0].key, "__tapx_ti_a.wav");
  EXPECT_EQ(gateway.requests[1].key, "__tapx_ti_b.wav");
  for (const auto& r : gateway.requests) EXPECT_EQ(r.addresses, (std::vector<ControlPointAddress>{TrackInfoAddress()}));
  ASSERT_EQ(Sets().size(), 1u) << "the drop itself commits once";
  EXPECT_EQ(SentDeck(Sets()[0]).GetEntries().GetNumItems(), 2u);

  Reply(*widget, "__tapx_ti_nothing.wav", 0, 0, 1);  // not asked: ignored
  Reply(*widget, "__tapx_ti_a.wav", 1000, 96000, 2);
  EXPECT_EQ(Sets().size(), 1u) << "merged only when the last reply is in";
  Reply(*widget, "__tapx_ti_b.wav", 2000, 0, 1);  // a zero length hint is no hint
  ASSERT_EQ(Sets().size(), 2u);
  const ReelixDeckData merged = SentDeck(Sets()[1]);
  ASSERT_EQ(merged.GetEntries().GetNumItems(), 2u);
  EXPECT_EQ((*merged.GetEntries().GetValuePointer(0))->GetPlayAt(), 1000);
  EXPECT_EQ((*merged.GetEntries().GetValuePointer(0))->GetLengthHint(), 96000);
  EXPECT_EQ((*merged.GetEntries().GetValuePointer(1))->GetPlayAt(), 2000);
  EXPECT_EQ((*merged.GetEntries().GetValuePointer(1))->GetLengthHint(), Entry(1).GetLengthHint());
  EXPECT_EQ(widget->GetPendingTrackInfoCount(), 0u);
}

TEST_F(TrackInfoTest, MalformedRepliesAreDroppedAndTheEntryKeepsItsValues) {
  struct Case {
    const char* what;
    ControlPointAddress address;
    int32_t pairs;
  };
  const Case cases[] = {
      {"two pairs", TrackInfoAddress(), 2},
      {"another unit's address", ControlPointAddress(kReelix, kTrack, kPath, kLabel, kUnit + 1), 1},
      {"another kind", ControlPointAddress(kReelix, kTrack, kPath, kMedia, kUnit), 1},
  };
  for (const Case& c : cases) {
    Deliver(ReelixDeckData());
    gateway.calls.clear();
    gateway.requests.clear();
    ASSERT_EQ(widget->DropIntoDeck(Files({"/d/tapxaudio/a.wav"}).get(), 4800, -1), 0);
    const int64_t playAt = Entry(0).GetPlayAt();
    Reply(*widget, "__tapx_ti_a.wav", playAt + 5000, 96000, 2, c.address, c.pairs);
    EXPECT_EQ(widget->GetPendingTrackInfoCount(), 0u) << c.what;
    EXPECT_EQ(Sets().size(), 1u) << c.what << ": only the drop's commit";
    EXPECT_EQ(Entry(0).GetPlayAt(), playAt) << c.what;
  }
}

TEST_F(TrackInfoTest, UnansweredRequestsTimeOutAndWhatCameIsMerged) {
  const int32_t saved = TapxDisplayWidget::GetTrackInfoTimeoutMillis();
  TapxDisplayWidget::SetTrackInfoTimeoutMillis(20);
  Deliver(ReelixDeckData());
  gateway.calls.clear();
  ASSERT_EQ(widget->DropIntoDeck(Files({"/d/tapxaudio/a.wav", "/d/tapxaudio/b.wav"}).get(), 0, -1), 0);
  Reply(*widget, "__tapx_ti_a.wav", 7000, 96000, 1);
  EXPECT_EQ(Sets().size(), 1u);
  EXPECT_TRUE(msgkit_test::WaitForGui([&] { return Sets().size() == 2u; }));
  TapxDisplayWidget::SetTrackInfoTimeoutMillis(saved);
  EXPECT_EQ(widget->GetPendingTrackInfoCount(), 0u);
  EXPECT_EQ(gateway.cancelled, (std::vector<std::string>{"__tapx_ti_b.wav"}));
  ASSERT_EQ(Sets().size(), 2u);
  EXPECT_EQ((*SentDeck(Sets()[1]).GetEntries().GetValuePointer(0))->GetPlayAt(), 7000);
}

TEST_F(TrackInfoTest, ARequestThatCannotBeSentLeavesNoPendingKey) {
  Deliver(ReelixDeckData());
  gateway.requestResult = -1;
  ASSERT_EQ(widget->DropIntoDeck(Files({"/d/tapxaudio/a.wav"}).get(), 0, -1), 0);
  EXPECT_EQ(widget->GetPendingTrackInfoCount(), 0u);
}


TEST_F(TapxDisplayWidgetUnitRequestsTest, ChannelCountAndPositionPermissionFollowTheUnit) {
  ConfigRef config(NewObject<Config>());
  DoubleMappingRef mapping(NewObject<DoubleMapping>());
  IndexRangeSet unit0;
  IndexRangeSet channels;
  IndexRangeSet unit1;
  IndexRangeSet channels1;
  ASSERT_EQ(unit0.AppendRange(IndexRange(0, 0)), 0);
  ASSERT_EQ(channels.AppendRange(IndexRange(0, 23)), 0);
  ASSERT_EQ(unit1.AppendRange(IndexRange(1, 1)), 0);
  ASSERT_EQ(channels1.AppendRange(IndexRange(24, 31)), 0);
  ASSERT_EQ(mapping->PutValue(unit0, channels), 0);
  ASSERT_EQ(mapping->PutValue(unit1, channels1), 0);
  ASSERT_EQ(config->PutDoubleMapping(ControlPointAddress(kReelix, kChannel), mapping), 0);
  widget->ControlPointValueUpdated(ControlPointAddress(kSystem, kConfig), ControlPointValue(config));
  EXPECT_EQ(widget->GetUnitChannelCount(), 8);
  widget->SetPageIndices(0, kDeckIndex, 0);
  EXPECT_EQ(widget->GetUnitChannelCount(), 24);
  widget->ControlPointValueUpdated(ControlPointAddress(kSystem, kConfig), ControlPointValue(int32_t(0)));
  EXPECT_EQ(widget->GetUnitChannelCount(), 0);

  widget->SetPageIndices(kUnit, kDeckIndex, 0);
  std::vector<ControlPointAddress> asked;
  gateway.permits = [&](const ControlPointAddress& a) {
    asked.push_back(a);
    return a != DeckAt(kPosition) || allowPosition;
  };
  allowPosition = true;
  EXPECT_TRUE(widget->CanSetDeckPosition());
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.back(), DeckAt(kPosition));
  allowPosition = false;
  EXPECT_FALSE(widget->CanSetDeckPosition());
  widget->SetPageIndices(kUnit, kDeckIndex, 1);  // an empty page: no address
  EXPECT_FALSE(widget->CanSetDeckPosition());
}

TEST_F(TapxDisplayWidgetUnitRequestsTest, BatchFileFromATrackGoesToTheUnitOrIsAskedAgain) {
  ReelixDeckData data;
  (void)data.GetEntries().PutValue(5, MakeEntry("take1.wav", {1}));
  Deliver(data);
  widget->ControlPointValueUpdated(TrackAt(kLabel, 5), ControlPointValue("clips/take1.wav"));
  widget->MakeBatchFileFromTrack(5);
  auto* dialog = widget->findChild<OrvInputDialog*>();
  ASSERT_NE(dialog, nullptr);
  auto* edit = dialog->findChild<QLineEdit*>();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->text(), QStringLiteral("clips/take1.wav.bat"));
  // The prompt says where the file goes and that the extension is added.
  QStringList prompts;
  for (const QLabel* label : dialog->findChildren<QLabel*>()) prompts << label->text();
  EXPECT_TRUE(prompts.contains(QStringLiteral(
      "Enter the name of the batch file to create.\nThe file will be created in the same folder as\n\n"
      "clips/take1.wav\n\nThe extension \".bat\" will be appended to the file name if necessary.")))
      << prompts.join(QLatin1Char('|')).toStdString();
  delete dialog;

  MessageRef request = ObtainMessageFromPool();
  (void)request->AppendString("trackName", String("clips/take1.wav.bat"));
  (void)request->AppendString("bat", String(".bat"));
  (void)request->AppendInt32("entryid", 5);
  const ControlPointAddress target = [] {
    ControlPointAddress a(kReelix, kTrack, kPath, kMedia, kUnit);
    a[5] = 128 * kDeckIndex + 5;
    return a;
  }();
  struct Case {
    int result;
    const char* text;
    const char* sent;  // null: nothing sent
    bool askedAgain;
  };
  const Case cases[] = {
      {1, "run", "clips/run.bat", false},
      {1, "run.bat", "clips/run.bat", false},
      {1, "other/run.bat", "other/run.bat", false},
      {0, "run", nullptr, false},
      {1, "   ", nullptr, false},
      {1, "/tmp/run.bat", nullptr, true},
      {1, "..\\run", nullptr, true},
      {1, "../run", nullptr, true},
  };
  for (const Case& c : cases) {
    gateway.calls.clear();
    widget->MakeBatchFileComplete(c.result, QString::fromUtf8(c.text), request, kUnit, kDeckIndex);
    if (c.sent != nullptr) {
      ASSERT_EQ(Sets().size(), 1u) << c.text;
      EXPECT_EQ(Sets()[0].addresses, (std::vector<ControlPointAddress>{target})) << c.text;
      EXPECT_STREQ(Sets()[0].values[0].GetString(), c.sent);
    } else {
      EXPECT_TRUE(Sets().empty()) << c.text;
    }
    OrvInputDialog* again = widget->findChild<OrvInputDialog*>();
    EXPECT_EQ(again != nullptr, c.askedAgain) << c.text;
    if (again != nullptr) {
      EXPECT_EQ(again->findChild<QLineEdit*>()->text(), QString::fromUtf8(c.text)) << "kept for correcting";
      delete again;
    }
  }
}


}  // namespace
}  // namespace msgkit
