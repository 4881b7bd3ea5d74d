// VirtualDiskModelTest.cpp — the virtual disk tree model: building, texts, flags, sorting, the drag payload and its limits.
#include "tapxd/VirtualDiskModel.h"

#include "db/ReelixDeckData.h"
#include "editors/DeckEntriesFromDrops.h"
#include "msgkit/util/Log.h"
#include "qtsupport/GuiTestSupport.h"
#include "support/LogCapture.h"

#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace msgkit {
namespace {

// Builds small message trees by hand, lays the virtual disk model over them and checks what a view
// would get from it: rows, texts, flags, drag data and sort order. A tree is made of nested
// messages, in which a file carries its sample count in ".s" and a folder holds its entries as
// fields named after them. Tests look entries up by displayed name, so they depend on column 0
// showing the plain entry name. The drag tests compare raw payload bytes, and one test passes the
// payload on to the deck's drop code, tying both sides to one format.
MessageRef File(int64_t samples, int channels = -1) {
  MessageRef file = GetMessageFromPool();
  EXPECT_EQ(file->AppendInt64(".s", samples), 0);
  // The default of -1 writes no ".c" field at all, which differs from a stored count; the texts
  // and drag tests expect such a file to count as mono.
  if (channels >= 0) EXPECT_EQ(file->AppendInt8(".c", int8_t(channels)), 0);
  return file;
}

// An empty list gives a message without fields, which the model still shows as a folder with no
// rows.
MessageRef Folder(std::initializer_list<std::pair<const char*, MessageRef>> entries) {
  MessageRef folder = GetMessageFromPool();
  for (const auto& [name, entry] : entries) EXPECT_EQ(folder->AppendMessage(name, entry), 0);
  return folder;
}

// show/intro.wav (stereo, 480,000 samples), show/Zed.wav, show/b.wav, top.wav (mono by default), empty/.
MessageRef ShowDrive() {
  // The entries go in out of name order, with top.wav first and Zed.wav last, so sorted rows in
  // the tests cannot come from the order of insertion.
  return Folder({{"top.wav", File(48000)},
                 {"show", Folder({{"intro.wav", File(480000, 2)}, {"b.wav", File(96, 6)}, {"Zed.wav", File(4800, 1)}})},
                 {"empty", Folder({})}});
}

// Gives two digits per byte with single blanks between them and none at the end; empty data gives
// an empty text.
std::string Hex(const QByteArray& bytes) {
  std::string text;
  for (const char c : bytes) {
    char digits[4];
    // The cast to uint8_t comes first because a plain char may be signed: 0x80 would otherwise
    // widen to ffffff80 and be cut off by the four-byte buffer, which has room for two digits, the
    // blank and the terminator.
    snprintf(digits, sizeof(digits), "%02x ", unsigned(uint8_t(c)));
    text += digits;
  }
  if (!text.empty()) text.pop_back();
  return text;
}

// Walks down one path part per level, comparing display texts in column 0, and works on the sort
// proxy as well as on the model. A part that is not found gives an invalid index. As the path is
// split at each "/", an entry whose own name holds a slash cannot be reached this way.
QModelIndex Find(const QAbstractItemModel& model, const QString& path) {
  QModelIndex at;
  for (const QString& part : path.split(QLatin1Char('/'))) {
    QModelIndex next;
    for (int row = 0; row < model.rowCount(at); ++row) {
      if (model.index(row, 0, at).data().toString() == part) next = model.index(row, 0, at);
    }
    if (!next.isValid()) return QModelIndex();
    at = next;
  }
  return at;
}

QStringList Names(const QAbstractItemModel& model, const QModelIndex& parent) {
  QStringList names;
  for (int row = 0; row < model.rowCount(parent); ++row) names << model.index(row, 0, parent).data().toString();
  return names;
}

class VirtualDiskModelTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test here goes on without the
  // application object.
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
};

TEST_F(VirtualDiskModelTest, BuildsTheTreeSortedByNameWithParentsAndRows) {
  QuilDiskModel model(2, *ShowDrive());
  EXPECT_EQ(model.GetNumNodes(), 7u);  // root, 3 top-level entries, 3 files in show
  EXPECT_EQ(model.GetRoot().name, QStringLiteral("tapxaudio"));
  EXPECT_EQ(Names(model, QModelIndex()), (QStringList{"empty", "show", "top.wav"}));
  const QModelIndex show = Find(model, "show");
  // "Z" is 0x5A and "b" is 0x62, so Zed.wav leads here; the sort proxy, which ignores case, puts
  // it last.
  EXPECT_EQ(Names(model, show), (QStringList{"Zed.wav", "b.wav", "intro.wav"}));  // case-sensitive
  const QModelIndex intro = Find(model, "show/intro.wav");
  ASSERT_TRUE(intro.isValid());
  EXPECT_EQ(model.parent(intro), show);
  EXPECT_FALSE(model.parent(show).isValid());  // top-level entries have no parent
  EXPECT_EQ(intro.row(), 2);
  // The node path starts below the root, so the root's own name "tapxaudio" is not part of it.
  EXPECT_EQ(QuilDiskModel::GetNodePath(model.GetNode(intro)), QStringLiteral("show/intro.wav"));
  EXPECT_EQ(model.rowCount(Find(model, "empty")), 0);
  EXPECT_EQ(model.rowCount(intro), 0);
  // The root has three rows and three columns, so 3 is the first value past the end in both
  // directions.
  EXPECT_FALSE(model.index(3, 0, QModelIndex()).isValid());
  EXPECT_FALSE(model.index(0, 3, QModelIndex()).isValid());
  EXPECT_FALSE(model.index(-1, 0, QModelIndex()).isValid());
}

TEST_F(VirtualDiskModelTest, ColumnsShowNameTimeCodeLengthAndChannelsWithFolderCellsEmpty) {
  QuilDiskModel model(2, *ShowDrive());
  EXPECT_EQ(model.columnCount(), 3);
  const char* headers[] = {"File / Directory Name", "File Length", "C#"};
  for (int column = 0; column < 3; ++column) {
    EXPECT_EQ(model.headerData(column, Qt::Horizontal).toString().toStdString(), headers[column]);
  }
  EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());
  EXPECT_FALSE(model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());

  struct Case {
    const char* path;
    const char* length;
    const char* channels;
  };
  // A second has 48,000 samples and a frame 1,600, which makes 30 frames a second and 16 samples
  // to a hundredth of a frame. So 480,000 samples are 10 seconds, and 96 / 16 gives the final
  // "06".
  const Case cases[] = {
      {"show/intro.wav", "00:00:10:00.00", "2"},
      {"top.wav", "00:00:01:00.00", "1"},     // no ".c": mono
      {"show/b.wav", "00:00:00:00.06", "6"},  // 96 samples are 6 hundredths of a frame
      {"show", "", ""},
  };
  for (const Case& c : cases) {
    const QModelIndex name = Find(model, c.path);
    ASSERT_TRUE(name.isValid()) << c.path;
    EXPECT_EQ(name.siblingAtColumn(1).data().toString().toStdString(), c.length) << c.path;
    EXPECT_EQ(name.siblingAtColumn(2).data().toString().toStdString(), c.channels) << c.path;
    // The role's value may carry a vertical flag too; the mask leaves just the horizontal part to
    // compare.
    EXPECT_EQ(name.data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    EXPECT_EQ(name.siblingAtColumn(1).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
              Qt::AlignRight);
    EXPECT_FALSE(name.data(Qt::DecorationRole).value<QIcon>().isNull()) << c.path;
    EXPECT_FALSE(name.siblingAtColumn(1).data(Qt::DecorationRole).isValid());
  }
  // 3661 seconds are 1 h 1 min 1 s and 1,600 samples are one frame. The last 8 samples are half a
  // hundredth and show as "01", so the text is rounded here and not cut off.
  EXPECT_EQ(GetVirtualDiskLengthText(48000 * 3661 + 1600 + 8).toStdString(), "01:01:01:01.01");
}

TEST_F(VirtualDiskModelTest, FoldersAreNeitherSelectableNorDraggable) {
  QuilDiskModel model(2, *ShowDrive());
  // Enabled without selectable keeps a folder usable for opening in the view while it can never
  // become part of a selection that is dragged.
  EXPECT_EQ(model.flags(Find(model, "show")), Qt::ItemIsEnabled);
  EXPECT_EQ(model.flags(Find(model, "empty")), Qt::ItemIsEnabled);
  EXPECT_EQ(model.flags(Find(model, "show/intro.wav")),
            Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
  EXPECT_EQ(model.flags(QModelIndex()), Qt::NoItemFlags);
}

TEST_F(VirtualDiskModelTest, DragCarriesUrlsLengthsAndChannelsOfTheFilesOnly) {
  MessageRef blank = Folder({{"show", Folder({{"my take.wav", File(1, 1)}})}});
  struct Case {
    const char* name;
    int32_t drive;
    MessageRef tree;
    std::vector<const char*> dragged;  // "path" for column 0, "path@1" for column 1
    // With a drive number the URL has two slashes after "file:", so "mnt" stands in the host
    // position and the path starts at "/scsi2". Without a drive number the host is empty and the
    // path starts at "/tapxaudio".
    std::vector<const char*> urls;
    // Eight bytes per file, lowest byte first, in the order of the URLs: 480,000 is 0x075300 and
    // gives "00 53 07 00 ...", 48,000 is 0xBB80 and gives "80 bb 00 ...". The channel data has one
    // byte per file, so the two payloads and the URL list match up by position.
    const char* lengths;
    const char* channels;
  };
  const Case cases[] = {
      {"the stereo intro of drive 2", 2, ShowDrive(), {"show/intro.wav"},
       {"file://mnt/scsi2/tapxaudio/show/intro.wav"}, "00 53 07 00 00 00 00 00", "02"},
      // "file:/tapxaudio/top.wav" in the toolkit's encoded form.
      {"no drive number", -1, ShowDrive(), {"top.wav"}, {"file:///tapxaudio/top.wav"}, "80 bb 00 00 00 00 00 00", "01"},
      {"folders and other columns left out, order kept", 0, ShowDrive(),
       {"show", "show/b.wav", "top.wav@1", "top.wav"},
       {"file://mnt/scsi0/tapxaudio/show/b.wav", "file://mnt/scsi0/tapxaudio/top.wav"},
       "60 00 00 00 00 00 00 00 80 bb 00 00 00 00 00 00", "06 01"},
      {"a blank is encoded", 4, blank, {"show/my take.wav"}, {"file://mnt/scsi4/tapxaudio/show/my%20take.wav"},
       "01 00 00 00 00 00 00 00", "01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QuilDiskModel model(c.drive, *c.tree);
    QModelIndexList indexes;
    for (const char* spec : c.dragged) {
      const QString text = QString::fromUtf8(spec);
      const bool second = text.endsWith(QLatin1String("@1"));
      // The "@1" mark is cut off before the lookup, and the index found is then moved to column 1
      // of the same row.
      const QModelIndex index = Find(model, second ? text.chopped(2) : text);
      ASSERT_TRUE(index.isValid()) << spec;
      indexes << (second ? index.siblingAtColumn(1) : index);
    }
    // mimeData() hands a new object to its caller, so the test has to own and delete it.
    const std::unique_ptr<QMimeData> mime(model.mimeData(indexes));
    ASSERT_NE(mime, nullptr);
    std::string uriList;
    // In text/uri-list each line ends with CR LF, the last one included.
    for (const char* url : c.urls) uriList += std::string(url) + "\r\n";
    EXPECT_EQ(mime->data(QStringLiteral("text/uri-list")).toStdString(), uriList);
    EXPECT_EQ(Hex(mime->data(QString::fromLatin1(kDeckLengthsHintMimeType))), c.lengths);
    EXPECT_EQ(Hex(mime->data(QString::fromLatin1(kDeckChannelsHintMimeType))), c.channels);
  }
}

TEST_F(VirtualDiskModelTest, NothingToDragGivesNoDragData) {
  QuilDiskModel model(2, *ShowDrive());
  // An empty selection, a folder, a file's channel column and an invalid index. The result has to
  // be null and not an empty object, because Qt's item views start no drag when mimeData() returns
  // null.
  const std::vector<QModelIndexList> selections = {
      {}, {Find(model, "show")}, {Find(model, "show/intro.wav").siblingAtColumn(2)}, {QModelIndex()}};
  for (const QModelIndexList& indexes : selections) {
    const std::unique_ptr<QMimeData> mime(model.mimeData(indexes));
    EXPECT_EQ(mime, nullptr);
  }
}

TEST_F(VirtualDiskModelTest, NamesThatLeaveTheAudioFolderAreNotDraggedAndAreLogged) {
  // A message field may have any of these names, so they reach the model as ordinary entries.
  // "a/x/../../y.wav" would resolve to y.wav inside the audio folder and is refused all the same,
  // as is ".", which names the folder itself.
  MessageRef tree = Folder({{"..", Folder({{"passwd", File(1)}})},
                            {"a", Folder({{"x/../../y.wav", File(2)}})},
                            {".", File(3)},
                            {"ok.wav", File(4)}});
  QuilDiskModel model(1, *tree);
  const char* refused[] = {"../passwd", ".", "a/x/../../y.wav"};
  for (const char* path : refused) {
    SCOPED_TRACE(path);
    QModelIndex index = Find(model, QString::fromUtf8(path));
    if (!index.isValid()) {  // a name holding "/" is one entry
      const QString text = QString::fromUtf8(path);
      const int cut = text.indexOf(QLatin1Char('/'));
      const QModelIndex folder = Find(model, text.left(cut));
      // The loop ends on the folder's last row; folder "a" has a single entry, so that is the one
      // meant.
      for (int row = 0; row < model.rowCount(folder); ++row) index = model.index(row, 0, folder);
    }
    ASSERT_TRUE(index.isValid());
    // A fresh capture for each path makes the count of one line below apply to this path alone.
    msgkit_test::LogCapture log(kLogError);
    const std::unique_ptr<QMimeData> mime(model.mimeData({index}));
    EXPECT_EQ(mime, nullptr);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("tapxaudio"), std::string::npos) << log.lines[0];
  }
  // The refused neighbours do not spoil the rest of the tree: an ordinary file beside them still
  // drags.
  const std::unique_ptr<QMimeData> mime(model.mimeData({Find(model, "ok.wav")}));
  ASSERT_NE(mime, nullptr);
  EXPECT_EQ(mime->urls().value(0).toString(), QStringLiteral("file://mnt/scsi1/tapxaudio/ok.wav"));
}

TEST_F(VirtualDiskModelTest, ADroppedFileBecomesADeckEntryWithTheHints) {
  QuilDiskModel model(2, *ShowDrive());
  const std::unique_ptr<QMimeData> mime(model.mimeData({Find(model, "show/intro.wav")}));
  ASSERT_NE(mime, nullptr);
  ReelixDeckData deck;
  NewDeckEntryTable added;
  bool filesAdded = false;
  bool content = false;
  // The payload made by the model goes straight into the deck's drop code, so a change of MIME
  // type, byte order or URL form on one side alone fails here.
  ASSERT_EQ(InsertDeckEntriesFromMimeData(mime.get(), deck, &added, 0, filesAdded, 0, false, content), 0);
  EXPECT_TRUE(filesAdded);
  ASSERT_EQ(added.GetNumItems(), 1u);
  const ReelixDeckEntryRef entry = *added.GetFirstValue();
  // The deck name is what follows "tapxaudio/" in the URL; the mount and drive parts are gone.
  EXPECT_STREQ(entry->GetFileName().Cstr(), "show/intro.wav");
  EXPECT_EQ(entry->GetLengthHint(), 480000);
  EXPECT_EQ(entry->GetChannels().GetNumItems(), 2u);
}

TEST_F(VirtualDiskModelTest, DeepTreesStopAtTheDepthLimitWithoutRecursion) {
  struct Case {
    int32_t levels;
    uint32_t nodes;
    bool logged;
  };
  // The root counts as a node, hence the limit plus one. One level more leaves the count unchanged
  // and adds a log line, so deeper levels are dropped while the upper ones stay.
  const Case cases[] = {
      {kMaxVirtualDiskDepth, uint32_t(kMaxVirtualDiskDepth) + 1, false},
      {kMaxVirtualDiskDepth + 1, uint32_t(kMaxVirtualDiskDepth) + 1, true},
      {100000, uint32_t(kMaxVirtualDiskDepth) + 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.levels);
    MessageRef top = GetMessageFromPool();
    MessageRef at = top;
    for (int32_t level = 0; level < c.levels; ++level) {
      MessageRef next = GetMessageFromPool();
      // The field has to refer to the same message as `next`, since each further level is added to
      // it only after it was put into its parent.
      ASSERT_EQ(at->AppendMessage("d", next), 0);
      at = next;
    }
    msgkit_test::LogCapture log(kLogError);
    QuilDiskModel model(0, *top);
    EXPECT_EQ(model.GetNumNodes(), c.nodes);
    EXPECT_EQ(!log.lines.empty(), c.logged);
    // Released from the top down, so the long chain is not torn down by recursion.
    while (top->GetNumFields() > 0) {
      MessageRef child;
      ASSERT_EQ(top->ReadMessage("d", child), 0);
      (void)top->DeleteField("d");
      // The child's reference was read before its field was deleted, so the child survives. This
      // assignment then lets go of the old top, which no longer holds anything below it.
      top = child;
    }
  }
}

TEST_F(VirtualDiskModelTest, AForeignIndexIsNoNodeAndIsLogged) {
  QuilDiskModel model(0, *ShowDrive());
  // Both trees have the same names and rows, so only the node's address can tell the two models
  // apart.
  QuilDiskModel other(0, *ShowDrive());
  const QModelIndex foreign = other.index(0, 0);
  msgkit_test::LogCapture log(kLogCritical);
  // Through the index's own model, but the pointer belongs to the other.
  EXPECT_EQ(model.GetNode(foreign), nullptr);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].rfind("INVALID QuilDiskNode pointer ", 0), 0u) << log.lines[0];
  EXPECT_EQ(model.GetNode(QModelIndex()), nullptr);
}

TEST_F(VirtualDiskModelTest, SortProxyOrdersNamesIgnoringCaseThenLengthsThenChannels) {
  QuilDiskModel model(0, *ShowDrive());
  QuilDiskSortProxyModel proxy;
  proxy.setSourceModel(&model);
  struct Case {
    int column;
    Qt::SortOrder order;
    QStringList names;
  };
  // By length the order is 96, 4,800 and 480,000 samples; by channels it is 1, 2 and 6. Each
  // column thus gives a different ascending order of the same three files.
  const Case cases[] = {
      {0, Qt::AscendingOrder, {"b.wav", "intro.wav", "Zed.wav"}},
      {0, Qt::DescendingOrder, {"Zed.wav", "intro.wav", "b.wav"}},
      {1, Qt::AscendingOrder, {"b.wav", "Zed.wav", "intro.wav"}},
      {2, Qt::AscendingOrder, {"Zed.wav", "intro.wav", "b.wav"}},
  };
  for (const Case& c : cases) {
    proxy.sort(c.column, c.order);
    // "show" is looked up again after each sort, because sorting can move rows and leave an
    // earlier index out of date.
    EXPECT_EQ(Names(proxy, Find(proxy, "show")), c.names) << c.column << " " << c.order;
  }
}

TEST_F(VirtualDiskModelTest, ADriveWithoutEntriesIsAnEmptyView) {
  MessageRef drive = GetMessageFromPool();
  // The drive message does have fields, but a sample count and a string at this level are not
  // entries, so only the root node is left.
  ASSERT_EQ(drive->AppendInt64(".s", 5), 0);
  ASSERT_EQ(drive->AppendString("name", "x"), 0);
  QuilDiskModel model(0, *drive);
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(model.GetNumNodes(), 1u);
}

}  // namespace
}  // namespace msgkit
