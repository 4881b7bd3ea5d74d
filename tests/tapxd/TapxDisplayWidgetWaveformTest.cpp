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
