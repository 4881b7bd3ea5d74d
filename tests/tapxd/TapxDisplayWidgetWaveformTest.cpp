// TapxDisplayWidgetWaveformTest.cpp — the timeline's waveform requests per track, scroll bars and file information dialog.
#include "tapxd/TapxDisplayWidget.h"

#include "TapxDisplayWidgetTestSupport.h"
#include "editors/DeckEntriesFromDrops.h"
#include "tapxd/ReelixFileInfoDialog.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace msgkit::tapxtest {
namespace {

using TapxDisplayWidgetWaveformTest = TimelineFixture;

// The unit's whole answer to `wave`'s outstanding chunk: every missing byte `peak`.
void AnswerAll(TapxWaveFormData& wave, uint8_t peak) {
  MessageRef answer = ObtainMessageFromPool();
  const std::vector<uint8_t> peaks(wave.GetPeakCount() - wave.GetReceivedCount(), peak);
  ASSERT_EQ(answer->AppendTypedData("wfres", peaks.data(), uint32_t(peaks.size()), kRawTypeCode), 0);
  Ref<ListAddressSet> addresses(NewObject<ListAddressSet>());
  Ref<ListValueSet> values(NewObject<ListValueSet>());
  (void)addresses->GetAddresses().AppendItem(wave.GetAddress());
  (void)values->GetValues().AppendItem(ControlPointValue(answer));
  wave.KeyedValuesReceived(wave.GetRequestKey(), ControlPointAddressSetRef(addresses), ControlPointValueSetRef(values));
  ASSERT_TRUE(wave.IsComplete());
}

// Entry 3 plays a.wav over the first 480000 samples from `fileOffset`; entry 4 b.wav.
ReelixDeckData TwoEntries(int64_t fileOffset = 0) {
  ReelixDeckData data;
  ReelixDeckEntryRef a = MakeEntry("a.wav", {0}, 0, 480000);
  a->SetFileOffset(fileOffset);
  (void)data.GetEntries().PutValue(3, a);
  (void)data.GetEntries().PutValue(4, MakeEntry("b.wav", {1}, 0, 480000));
  return data;
}

std::vector<const TapxWaveFormData*> Shown(TapxDisplayWidget& widget, uint8_t t) {
  std::vector<const TapxWaveFormData*> out;
  for (uint32_t i = 0; widget.GetWaveFormData(t, i) != nullptr; ++i) out.push_back(widget.GetWaveFormData(t, i));
  return out;
}

TEST_F(TapxDisplayWidgetWaveformTest, RenderingAsksForTheVisiblePartOfPlaybackEntriesOnly) {
  ReelixDeckData data;
  (void)data.GetEntries().PutValue(3, MakeEntry("a.wav", {0}, 0, 480000));
  (void)data.GetEntries().PutValue(4, MakeEntry("12", {1}, 0, 480000, kDeckEntryKindCue));
  Deliver(data);
  widget->SetVisibleRange(0, 480000, false);
  gateway.requests.clear();

  widget->RenderTrackWaveform(4);
  widget->RenderTrackWaveform(9);
  EXPECT_TRUE(gateway.requests.empty()) << "a cue entry and no entry make no sound";

  widget->RenderTrackWaveform(3);
  ASSERT_EQ(gateway.requests.size(), 1u);
  const TapxWaveFormData* first = widget->GetWaveFormData(3, 0);
  ASSERT_NE(first, nullptr);
  const std::string key = "__tapx_wf_" + std::to_string(first->GetPeakCount()) + "_0_" +
                          std::to_string(first->GetRangeEnd()) + "_500000";
  EXPECT_EQ(gateway.requests[0].key, key);
  EXPECT_EQ(gateway.requests[0].addresses, (std::vector<ControlPointAddress>{TrackAt(component::kShapeFactor, 3)}));
  EXPECT_TRUE(widget->GetWaveforms().IsTrackRendering(3));

  // The same content again: the newer request covers the older one, which goes.
  widget->RenderTrackWaveform(3);
  EXPECT_NE(widget->GetWaveFormData(3, 0), first);
  EXPECT_EQ(widget->GetWaveFormData(3, 1), nullptr);
  EXPECT_GT(widget->GetWaveFormData(3, 0)->GetSerial(), 0);

  widget->StopWaveformRendering(3);
  EXPECT_FALSE(widget->GetWaveforms().IsTrackRendering(3));

  widget->SetPageIndices(kUnit, kDeckIndex + 1, 0);
  EXPECT_EQ(widget->GetWaveFormData(3, 0), nullptr) << "another deck shows none of them";
}

TEST_F(TapxDisplayWidgetWaveformTest, EachDeckValueShowsTheWaveformsFiledForWhatTheEntryPlays) {
  Deliver(TwoEntries());
  widget->SetVisibleRange(0, 480000, false);
  widget->RenderTrackWaveform(3);
  TapxWaveFormData* whole = widget->GetWaveFormData(3, 0);
  ASSERT_NE(whole, nullptr);
  AnswerAll(*whole, 200);
  widget->SetVisibleRange(240000, 480000, false);
  widget->RenderTrackWaveform(3);  // the second half: the first request is not covered, both stay
  TapxWaveFormData* half = widget->GetWaveFormData(3, 1);
  ASSERT_NE(half, nullptr);
  const std::vector<const TapxWaveFormData*> both{whole, half};
  ASSERT_EQ(Shown(*widget, 3), both);

  struct Case {
    const char* name;
    ReelixDeckData deck;
    std::vector<const TapxWaveFormData*> shown;
  };
  ReelixDeckData without3 = TwoEntries();
  (void)without3.GetEntries().RemoveEntry(3);
  const Case cases[] = {
      {"the same entry: both, in serial order", TwoEntries(), both},
      {"another file offset is other audio: none", TwoEntries(4800), {}},
      {"the old offset again: the filed bytes come back", TwoEntries(), both},
      {"the entry gone: none", without3, {}},
      {"and back", TwoEntries(), both},
  };
  for (const Case& c : cases) {
    Deliver(c.deck);
    EXPECT_EQ(Shown(*widget, 3), c.shown) << c.name;
    EXPECT_TRUE(Shown(*widget, 4).empty()) << c.name;
  }
  EXPECT_EQ(whole->GetReceivedCount(), whole->GetPeakCount()) << "received bytes are kept";
  widget->SetVisibleRange(0, 480000, false);
  widget->SetShowGainEnvelopes(false);
  const QImage shot = widget->grab().toImage();
  EXPECT_EQ(shot.pixel(300, kRulerHeightPixels + 3), QColor(Qt::black).rgb()) << "and drawn again";

  // Clipping is other audio too; the filed bytes stay for the entry as it was.
  TapxDisplayWidget::TrackIDSet selected;
  (void)selected.PutValue(3, true);
  widget->SetSelectedTrackIDs(selected);
  widget->SetTimeSelection(48000, 96000);
  widget->MenuItemChosen(0, 3, kMenuClipToSelection);
  EXPECT_TRUE(Shown(*widget, 3).empty());
  Deliver(TwoEntries());
  EXPECT_EQ(Shown(*widget, 3), both);

  // Clearing the image forgets the bytes: the next deck value shows none.
  widget->MenuItemChosen(0, 3, kMenuClearWaveformImage);
  EXPECT_TRUE(Shown(*widget, 3).empty());
  Deliver(TwoEntries());
  EXPECT_TRUE(Shown(*widget, 3).empty());
}

TEST_F(TapxDisplayWidgetWaveformTest, AContentKeyShownAgainOutlivesTheOlderKeys) {
  Deliver(TwoEntries());
  widget->RenderTrackWaveform(3);
  const ControlPointAddress& deck = widget->GetSubscribedAddress();
  const ReelixDeckEntryRef entry = *widget->GetDeckData().GetEntries().GetValuePointer(3);
  const String key = MakeWaveformContentKey(deck[3], deck[4], 3, *entry);
  ASSERT_EQ(*widget->GetWaveforms().GetOldestContentKey(), key);
  TapxWaveformStore& store = widget->GetWaveforms();
  const auto fill = [&](int32_t from, int32_t to) {
    for (int32_t i = from; i < to; ++i) {
      TapxWaveFormDataRef other(new TapxWaveFormData(nullptr, 1000 + i, &gateway, TrackAt(component::kShapeFactor, 9),
                                                     4, 0, 400));
      ASSERT_EQ(store.StartRequest(String(("other" + std::to_string(i)).c_str()), 9, other), 0);
    }
  };
  fill(1, int32_t(kMaxWaveformContentKeys));
  ASSERT_EQ(store.GetContentKeyCount(), kMaxWaveformContentKeys);
  Deliver(TwoEntries());  // shows entry 3 again: its key becomes the most recently used
  fill(int32_t(kMaxWaveformContentKeys), int32_t(kMaxWaveformContentKeys) + 1);
  EXPECT_NE(store.GetRequests(key), nullptr);
  EXPECT_EQ(store.GetRequests(String("other1")), nullptr) << "the least recently used goes";
  EXPECT_NE(widget->GetWaveFormData(3, 0), nullptr);
}

TEST_F(TapxDisplayWidgetWaveformTest, ScrollBarsFollowTheDisplayAndScrollIt) {
  QWidget strip;
  TapxDisplayWidgetScrollBar* vertical = widget->CreateScrollBar(&strip, Qt::Vertical);
  TapxDisplayWidgetScrollBar* horizontal = widget->CreateScrollBar(&strip, Qt::Horizontal);
  EXPECT_EQ(vertical->orientation(), Qt::Vertical);
  EXPECT_EQ(horizontal->orientation(), Qt::Horizontal);
  Q_EMIT widget->HorizontalScaleOffsetChanged(30, 100, 900);
  EXPECT_EQ(horizontal->maximum(), 900);
  EXPECT_EQ(horizontal->value(), 30);
  Q_EMIT widget->VerticalScaleOffsetChanged(5, 50, 70);
  EXPECT_EQ(vertical->maximum(), 70);
  EXPECT_EQ(horizontal->maximum(), 900) << "each bar follows its own axis";
}

TEST_F(TapxDisplayWidgetWaveformTest, FileInformationIsShownOnlyWhenARequestWentOut) {
  ReelixDeckData data;
  (void)data.GetEntries().PutValue(3, MakeEntry("a.wav", {0}));
  (void)data.GetEntries().PutValue(4, MakeEntry("b.wav", {1}, 0, 48000, 1));
  (void)data.GetEntries().PutValue(5, MakeEntry("12", {2}, 0, 48000, kDeckEntryKindCue));
  Deliver(data);
  gateway.requests.clear();
  const auto dialogs = [] {
    int32_t n = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) n += qobject_cast<ReelixFileInfoDialog*>(w) != nullptr;
    return n;
  };
  const int32_t before = dialogs();

  widget->DisplayFileInfo(5);
  EXPECT_TRUE(gateway.requests.empty());
  EXPECT_EQ(dialogs(), before) << "nothing asked: no dialog";

  TapxDisplayWidget::TrackIDSet selected;
  (void)selected.PutValue(3, true);
  (void)selected.PutValue(4, true);
  widget->SetSelectedTrackIDs(selected);
  widget->DisplayFileInfo(3);
  ASSERT_EQ(gateway.requests.size(), 2u);
  EXPECT_EQ(gateway.requests[0].key, "__tapx_fi_0_a.wav");
  EXPECT_EQ(gateway.requests[1].key, "__tapx_fr_1_b.wav") << "the other selected entry, once";
  ASSERT_EQ(dialogs(), before + 1);
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* d = qobject_cast<ReelixFileInfoDialog*>(w)) {
      EXPECT_TRUE(d->isVisible());
      d->close();
    }
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace msgkit::tapxtest
