// VirtualDiskDropTest.cpp — a file dragged from a virtual drive's browser model and dropped on a deck's timeline.
#include "TapxDisplayWidgetTestSupport.h"

#include "tapxd/VirtualDiskModel.h"

#include <QMimeData>

#include <memory>

namespace msgkit {
namespace {

using namespace tapxtest;

// The index of the entry at `path` ("show/intro.wav") in column 0, or an invalid one.
QModelIndex DriveEntryAt(const QuilDiskModel& model, const QString& path) {
  QModelIndex at;
  for (const QString& part : path.split(QLatin1Char('/'))) {
    QModelIndex found;
    for (int row = 0; row < model.rowCount(at) && !found.isValid(); ++row) {
      const QModelIndex child = model.index(row, 0, at);
      if (model.data(child).toString() == part) found = child;
    }
    if (!found.isValid()) return found;
    at = found;
  }
  return at;
}

class VirtualDiskDropTest : public TimelineFixture {};

TEST_F(VirtualDiskDropTest, AFileFromTheBrowserBecomesADeckEntryWithItsLengthAndChannels) {
  MessageRef intro = GetMessageFromPool();
  ASSERT_EQ(intro->AppendInt64(".s", 480000), 0);
  ASSERT_EQ(intro->AppendInt8(".c", 2), 0);
  MessageRef show = GetMessageFromPool();
  ASSERT_EQ(show->AppendMessage("intro.wav", intro), 0);
  MessageRef drive = GetMessageFromPool();
  ASSERT_EQ(drive->AppendMessage("show", show), 0);
  QuilDiskModel model(2, *drive);
  const QModelIndex file = DriveEntryAt(model, QStringLiteral("show/intro.wav"));
  ASSERT_TRUE(file.isValid());
  const std::unique_ptr<QMimeData> mime(model.mimeData({file}));
  ASSERT_NE(mime, nullptr);

  Deliver(ReelixDeckData());
  gateway.calls.clear();
  ASSERT_TRUE(widget->CanAcceptDrop(mime.get()));
  ASSERT_EQ(widget->DropIntoDeck(mime.get(), 4800, -1), 0);
  const std::vector<testkit::GatewayCall> sets = Sets();
  ASSERT_EQ(sets.size(), 1u);
  const ReelixDeckData sent = SentDeck(sets[0]);
  ASSERT_EQ(sent.GetEntries().GetNumItems(), 1u);
  const ReelixDeckEntry& entry = **sent.GetEntries().GetValuePointer(0);
  EXPECT_STREQ(entry.GetFileName().Cstr(), "show/intro.wav");
  EXPECT_EQ(entry.GetLengthHint(), 480000);
  EXPECT_EQ(entry.GetChannels().GetNumItems(), 2u);
  // The unit is still asked about the file by its path on the drive.
  ASSERT_EQ(gateway.requests.size(), 1u);
  EXPECT_EQ(gateway.requests[0].key, "__tapx_ti_show/intro.wav");
}

}  // namespace
}  // namespace msgkit
