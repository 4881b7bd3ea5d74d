// ZebConfigRenumberTest.cpp — renumbering every channel by frame and by type, and the report file.
#include "windows/frame/ZebConfigRenumber.h"

#include "msgkit/util/String.h"
#include "windows/frame/FrameConfigTestSupport.h"
#include "windows/frame/ZebCard.h"
#include "windows/frame/ZebChannel.h"
#include "windows/frame/ZebConfigDisplay.h"
#include "windows/frame/ZebConfigReport.h"
#include "windows/frame/ZebEightChannelView.h"
#include "windows/frame/ZebSlot.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace msgkit {
namespace {

// (frame, slot, card kind) of one channel, with its index kind and index.
struct NumberedChannel {
  int32_t frame;
  int32_t slot;
  int32_t cardKind;
  // Indices are counted separately for each kind, so two channels of different kinds may share an
  // index.
  int32_t kind;
  int32_t index;
};

// Builds frames without a window, renumbers them through Pages() and reads the result back with
// Channels(), which takes the indices from the channel objects themselves.
class ZebConfigRenumberTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
  // The frame number is its zero-based position, while the title counts from one: the first frame
  // has number 0 and is called "Frame 1". The returned reference stays valid when more frames are
  // added, because the vector holds pointers and the frames themselves don't move.
  ZebFrame& AddFrame(int32_t templateNumber) {
    const int32_t number = static_cast<int32_t>(frames_.size());
    frames_.push_back(std::make_unique<ZebFrame>(nullptr, &owner_, number, QStringLiteral("Frame %1").arg(number + 1)));
    Message empty;
    frames_.back()->RestoreFromMessage(empty, false);
    frames_.back()->ApplyTemplate(templateNumber);
    return *frames_.back();
  }
  // The pointers are borrowed from frames_ and dangle once it is cleared.
  QList<ZebConfigDisplay*> Pages() const {
    QList<ZebConfigDisplay*> pages;
    for (const auto& frame : frames_) pages.append(frame.get());
    return pages;
  }
  // Walks by frame, slot, row and cell, so two calls on unchanged cards list the channels in the
  // same order and can be compared by position.
  std::vector<NumberedChannel> Channels() const {
    std::vector<NumberedChannel> out;
    for (const auto& frame : frames_) {
      for (ZebSlot* slot : frame->GetSlots()) {
        // The cast gives null for an empty slot as well as for a card of another class, so one
        // check skips both.
        auto* card = dynamic_cast<ZebChannelCard*>(slot->GetCard());
        if (card == nullptr) continue;
        for (ZebChannelRow* row : card->GetRows()) {
          auto* view = dynamic_cast<ZebEightChannelView*>(row);
          if (view == nullptr) continue;
          for (int32_t cell = 0; cell < kRowChannels; ++cell) {
            ZebChannel* channel = view->GetChannel(cell);
            if (channel == nullptr || channel->GetKind() < 0 || channel->GetKind() > 2) continue;
            out.push_back({frame->GetFrameIndex(), slot->GetIndex(), card->GetCardKind(), channel->GetKind(),
                           channel->GetIndex()});
          }
        }
      }
    }
    return out;
  }
  // Each kind's indices are exactly 0..n-1.
  static void ExpectGapFree(const std::vector<NumberedChannel>& channels) {
    // The set drops duplicates and the count doesn't, so a repeated index makes the two sizes
    // differ. With unique values, a first of 0 and a last of n-1 leave no room for a gap: 0, 1, 3
    // has size 3 but ends at 3, not 2.
    std::map<int32_t, std::set<int32_t>> byKind;
    std::map<int32_t, size_t> counts;
    for (const NumberedChannel& c : channels) {
      byKind[c.kind].insert(c.index);
      ++counts[c.kind];
    }
    for (const auto& [kind, indices] : byKind) {
      SCOPED_TRACE(kind);
      EXPECT_EQ(indices.size(), counts[kind]);  // no index twice
      EXPECT_EQ(*indices.begin(), 0);
      EXPECT_EQ(*indices.rbegin(), static_cast<int32_t>(indices.size()) - 1);
    }
  }

  // Declared before frames_ so that it is destroyed after them, as the frames are given a pointer
  // to it.
  msgkit_test::FakeConfigOwner owner_;
  std::vector<std::unique_ptr<ZebFrame>> frames_;
};

TEST_F(ZebConfigRenumberTest, ByFrameNumbersEachFramesChannelsBeforeTheNextFrames) {
  AddFrame(1);
  AddFrame(1);
  RenumberAllChannels(Pages(), false);
  const std::vector<NumberedChannel> channels = Channels();
  // ExpectGapFree and the loops below would pass on an empty list, so emptiness is ruled out
  // first.
  ASSERT_FALSE(channels.empty());
  ExpectGapFree(channels);
  std::map<int32_t, int32_t> lastOfFrame0;
  for (const NumberedChannel& c : channels) {
    if (c.frame == 0) lastOfFrame0[c.kind] = std::max(lastOfFrame0[c.kind], c.index);
  }
  for (const NumberedChannel& c : channels) {
    // The count check skips kinds that frame 0 lacks. Without it, operator[] would insert 0 as
    // their last index and a correct first index of 0 would fail.
    if (c.frame == 1 && lastOfFrame0.count(c.kind) != 0) EXPECT_GT(c.index, lastOfFrame0[c.kind]) << c.kind;
  }
  const int32_t inputs = static_cast<int32_t>(
      std::count_if(channels.begin(), channels.end(), [](const NumberedChannel& c) { return c.kind == 0; }));
  EXPECT_GE(inputs, 16);  // both frames' mic/line inputs
}

TEST_F(ZebConfigRenumberTest, ByTypeNumbersRoomAcousticsCardsAfterAllOthersOfTheirKind) {
  // This frame comes first on purpose: numbering by frame would give its card early indices, so
  // finding them last shows that the type order was applied.
  AddFrame(2);  // a room-acoustics card in frame 1
  AddFrame(1);
  RenumberAllChannels(Pages(), true);
  const std::vector<NumberedChannel> channels = Channels();
  ExpectGapFree(channels);
  std::map<int32_t, int32_t> lastOrdinary;
  // Guards against a pass in which no channel of card kind 10 was ever compared.
  bool lateCardHasChannels = false;
  for (const NumberedChannel& c : channels) {
    if (c.cardKind != 9 && c.cardKind != 10 && c.cardKind != 11) {
      lastOrdinary[c.kind] = std::max(lastOrdinary[c.kind], c.index);
    }
  }
  for (const NumberedChannel& c : channels) {
    if (c.cardKind != 10) continue;
    lateCardHasChannels = true;
    if (lastOrdinary.count(c.kind) != 0) EXPECT_GT(c.index, lastOrdinary[c.kind]) << c.kind;
  }
  EXPECT_TRUE(lateCardHasChannels);

  RenumberAllChannels(Pages(), false);  // by frame: frame 1's room-acoustics card is not held back
  // lastOrdinary still holds the highest indices from numbering by type. One kind 10 channel below
  // its old limit is enough to show that the card is no longer held back.
  bool anyEarlier = false;
  for (const NumberedChannel& c : Channels()) {
    if (c.cardKind == 10 && lastOrdinary.count(c.kind) != 0 && c.index < lastOrdinary[c.kind]) anyEarlier = true;
  }
  EXPECT_TRUE(anyEarlier);
}

TEST_F(ZebConfigRenumberTest, RenumberingTwiceGivesTheSameIndices) {
  for (const bool byType : {false, true}) {
    SCOPED_TRACE(byType);
    // Each order starts from new frames, so the second round doesn't inherit indices from the
    // first.
    frames_.clear();
    AddFrame(2);
    AddFrame(1);
    RenumberAllChannels(Pages(), byType);
    std::vector<int32_t> first;
    for (const NumberedChannel& c : Channels()) first.push_back(c.index);
    RenumberAllChannels(Pages(), byType);
    std::vector<int32_t> second;
    for (const NumberedChannel& c : Channels()) second.push_back(c.index);
    EXPECT_EQ(first, second);
  }
}

TEST_F(ZebConfigRenumberTest, ReportFileGetsItsSuffixHeadingAndTheFramesReport) {
  AddFrame(1);
  String report;
  AppendConfigReportText(Pages(), report, [](String& text) { (void)text.AppendChars("delays table\n"); });
  const std::string body(report.Cstr());
  // Searching backwards from position 0 can match only at the start, so this tests the prefix: the
  // result is 0 or npos.
  EXPECT_EQ(body.rfind("Frame 1:\n", 0), 0u);
  EXPECT_NE(body.find("\ndelays table\n"), std::string::npos);

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  struct Case {
    const char* chosen;
    const char* written;
  };
  // The suffix is added only when the chosen name lacks it, so "show.txt" doesn't become
  // "show.txt.txt".
  const Case cases[] = {{"report", "report.txt"}, {"show.txt", "show.txt"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    QString written;
    QString error;
    ASSERT_EQ(WriteConfigReportFile(dir.filePath(QString::fromLatin1(c.chosen)), report, written, error), 0);
    EXPECT_EQ(written, dir.filePath(QString::fromLatin1(c.written)));
    QFile file(written);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string text = file.readAll().toStdString();
    // The match ends at the "v", so a change of version number doesn't break the test.
    EXPECT_EQ(text.rfind("Mixer Configuration Report Generated by\nSonavo v", 0), 0u) << text.substr(0, 80);
    EXPECT_NE(text.find("\nFrame 1:\n"), std::string::npos);
  }
}

TEST_F(ZebConfigRenumberTest, UnwritableReportFolderNamesThePathAndLeavesNoFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString folder = dir.filePath(QStringLiteral("missing"));
  QString written;
  QString error;
  String report;
  (void)report.AppendChars("x\n");
  EXPECT_EQ(WriteConfigReportFile(folder + QStringLiteral("/r"), report, written, error), -1);
  // The error names the path after the suffix was added, r.txt, not the r that was passed in.
  EXPECT_EQ(error, QStringLiteral("Couldn't write report to %1/r.txt").arg(folder));
  EXPECT_TRUE(written.isEmpty());
  // AllEntries lists folders too, so this also shows that the missing folder wasn't created.
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

}  // namespace
}  // namespace msgkit
