// SV4DragDropHeaderTest.cpp — drag data bytes (against hand-written bytes and a Python peer), refused headers, drop targets and the clipboard.
#include "qtsupport/SV4DragDropHeader.h"

#include "GuiTestSupport.h"
#include "util/SimpleClipboardTarget.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using msgkit_test::HolderWidget;

// What-code of the test payloads, packed with its first letter in the highest byte. Written low
// byte first, "sv4v" comes out as the bytes "v4vs", which the flatten test below expects.
constexpr uint32_t kValues = MakeTypeCode("sv4v");

// Takes ints so that values above 0x7F need no cast at the call; the conversion to char keeps the
// low eight bits, so 0xFB becomes the byte FB.
QByteArray Bytes(std::initializer_list<int> values) {
  QByteArray bytes;
  for (int v : values) bytes.append(char(v));
  return bytes;
}

// Wraps raw bytes in the drag format without going through NewDragMimeData, so a test can offer
// any bytes it likes, broken headers included.
std::unique_ptr<QMimeData> MimeWith(const QByteArray& bytes) {
  auto mime = std::make_unique<QMimeData>();
  mime->setData(QString::fromLatin1(kSV4DragMimeType), bytes);
  return mime;
}

// Checks with EXPECT because an ASSERT macro returns void and would not compile in a function that
// returns a message.
MessageRef ValueMessage(int32_t value) {
  MessageRef m = GetMessageFromPool(kValues);
  EXPECT_EQ(m->AppendInt32("v", value), 0);
  return m;
}

// Fixture that makes sure the application exists first, since widgets and the clipboard need it. A
// failed ASSERT in SetUp keeps the test body from running.
class SV4DragDropHeaderTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
};

// Layout, numbers low byte first: type code at 0, item kind at 4, modifiers at 8, source id at 12,
// description with its closing zero at 20. "fader" gives 20 + 5 + 1 = 26 bytes.
TEST_F(SV4DragDropHeaderTest, HeaderFlattensToTheDocumentedBytes) {
  const SV4DragDropHeader header(0x0102030405060708LL, int32_t(kValues), 0x02000000, String("fader"));
  ASSERT_EQ(header.FlattenedSize(), 26u);
  // Filled with 0x55 so that a byte Flatten leaves out shows up as a mismatch, even where a zero
  // is expected.
  QByteArray bytes(int(header.FlattenedSize()), '\x55');
  header.Flatten(reinterpret_cast<uint8_t*>(bytes.data()));
  const QByteArray expected = QByteArray("dd4v", 4) + QByteArray("v4vs", 4) + Bytes({0, 0, 0, 2}) +
                              Bytes({8, 7, 6, 5, 4, 3, 2, 1}) + QByteArray("fader", 6);
  EXPECT_EQ(bytes, expected);

  // An empty description still costs its closing zero, so the smallest header is 20 + 1 = 21
  // bytes.
  const SV4DragDropHeader empty;
  EXPECT_EQ(empty.FlattenedSize(), 21u);
  EXPECT_EQ(empty.TypeCode(), MakeTypeCode("v4dd"));
}

TEST_F(SV4DragDropHeaderTest, MimeDataCarriesHeaderPayloadAndTenZeros) {
  const Message empty(0);
  std::unique_ptr<QMimeData> mime(NewDragMimeData(-5, String(), empty, QStringLiteral("plain")));
  ASSERT_NE(mime, nullptr);
  EXPECT_EQ(mime->text(), QStringLiteral("plain"));
  const QByteArray bytes = mime->data(QString::fromLatin1(kSV4DragMimeType));
  // 21 header bytes for the empty description, the flattened message, then ten zeros.
  ASSERT_EQ(uint32_t(bytes.size()), 21 + empty.FlattenedSize() + 10);
  EXPECT_EQ(bytes.right(10), QByteArray(10, '\0'));
  // -5 as a 64-bit two's complement number, low byte first; offset 12 skips type code, kind and
  // modifiers.
  EXPECT_EQ(bytes.mid(12, 8), Bytes({0xFB, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));

  // The outputs checked below start from values other than the expected ones, so one the parser
  // leaves alone fails its check.
  int32_t kind = -1;
  int64_t sourceId = 0;
  int32_t modifiers = -1;
  String description("x");
  int32_t payloadSize = -1;
  // The result is the whole data, header included. The payload is its last payloadSize bytes, and
  // that count takes in the ten zeros.
  ASSERT_EQ(ParseDragMimeData(mime.get(), &kind, &sourceId, &modifiers, &description, &payloadSize), bytes);
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(sourceId, -5);
  EXPECT_EQ(description, String());
  EXPECT_EQ(uint32_t(payloadSize), empty.FlattenedSize() + 10);
}

TEST_F(SV4DragDropHeaderTest, ParsedPayloadIsTheFlattenedMessage) {
  const MessageRef payload = ValueMessage(42);
  std::unique_ptr<QMimeData> mime(NewDragMimeData(7, String("level"), *payload, QStringLiteral("42")));
  ASSERT_NE(mime, nullptr);
  int32_t kind = 0;
  const DragPayload parsed(true, mime.get(), &kind);
  EXPECT_EQ(uint32_t(kind), kValues);  // the item kind is the payload's what-code
  EXPECT_EQ(parsed.GetDescription(), String("level"));
  MessageRef message;
  int32_t modifiers = -1;
  // The ten zeros still follow the payload here, so GetMessage has to cope with extra bytes behind
  // the message.
  ASSERT_EQ(parsed.GetMessage(message, modifiers), 0);
  EXPECT_EQ(*message, *payload);
  EXPECT_EQ(modifiers, 0);
}

TEST_F(SV4DragDropHeaderTest, RefusesBrokenOrForeignBytes) {
  struct Row {
    const char* name;
    QByteArray bytes;
  };
  const QByteArray code("dd4v", 4);
  // Total lengths, code included: 11, 19 and 20 bytes fall short of the 21-byte minimum, and 23
  // bytes end without the description's zero. The 31 bytes under "dd4w" would make a full header
  // plus ten bytes if the code matched.
  const Row rows[] = {
      {"ElevenBytesAfterTheCode", code + QByteArray(7, '\1')},
      {"NineteenBytesNoRoomForTheSourceId", code + QByteArray(15, '\1')},
      {"TwentyBytesNoDescription", code + QByteArray(16, '\1')},
      {"DescriptionWithoutItsZero", code + QByteArray(16, '\1') + QByteArray("abc", 3)},
      {"OtherTypeCodeEvenThoughEverythingFits", QByteArray("dd4w", 4) + QByteArray(16, '\0') + QByteArray(11, '\0')},
      {"Empty", QByteArray()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SV4DragDropHeader header;
    EXPECT_EQ(header.Unflatten(reinterpret_cast<const uint8_t*>(row.bytes.constData()), uint32_t(row.bytes.size())), -1);
    const std::unique_ptr<QMimeData> mime = MimeWith(row.bytes);
    // 123 is a marker: a refused parse must not write the size. The null arguments are outputs
    // this caller does not want.
    int32_t payloadSize = 123;
    EXPECT_TRUE(ParseDragMimeData(mime.get(), nullptr, nullptr, nullptr, nullptr, &payloadSize).isEmpty());
    EXPECT_EQ(payloadSize, 123);
    // The wrapper must refuse the same bytes: it reports none, and GetMessage fails instead of
    // reading them.
    const DragPayload parsed(false, mime.get());
    EXPECT_FALSE(parsed.HasBytes());
    MessageRef message;
    int32_t modifiers = 0;
    EXPECT_EQ(parsed.GetMessage(message, modifiers), -1);
  }
  // Foreign MIME data without our format.
  QMimeData text;
  text.setText(QStringLiteral("hello"));
  EXPECT_TRUE(ParseDragMimeData(&text, nullptr, nullptr, nullptr, nullptr, nullptr).isEmpty());
  EXPECT_TRUE(ParseDragMimeData(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr).isEmpty());
}

TEST_F(SV4DragDropHeaderTest, TwentyOneBytesParseWithAnEmptyDescription) {
  // The 17 values are kind 1, modifiers 2, the eight-byte source id 3 and the description's zero.
  // Nothing follows, not even the ten zeros, so the parse succeeds with a payload size of 0.
  const QByteArray bytes = QByteArray("dd4v", 4) + Bytes({1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0});
  ASSERT_EQ(bytes.size(), 21);
  const std::unique_ptr<QMimeData> mime = MimeWith(bytes);
  int32_t kind = 0, modifiers = 0, payloadSize = -1;
  int64_t sourceId = 0;
  String description("x");
  EXPECT_EQ(ParseDragMimeData(mime.get(), &kind, &sourceId, &modifiers, &description, &payloadSize), bytes);
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(modifiers, 2);
  EXPECT_EQ(sourceId, 3);
  EXPECT_EQ(description, String());
  EXPECT_EQ(payloadSize, 0);
  // No payload to unflatten: the drop is refused, not crashed.
  MessageRef message;
  int32_t mods = 0;
  EXPECT_EQ(DragPayload(true, mime.get()).GetMessage(message, mods), -1);
}

// The Python peer, written from the byte table, reads our bytes and makes the same ones.
TEST_F(SV4DragDropHeaderTest, PythonPeerReadsAndMakesTheSameBytes) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const MessageRef payload = ValueMessage(-9);
  // The source id is negative and needs more than 32 bits, so a side that cuts it short or drops
  // its sign gives a different result.
  std::unique_ptr<QMimeData> mime(NewDragMimeData(-1234567890123LL, String("Input 5 Level"), *payload, QString()));
  ASSERT_NE(mime, nullptr);
  const QByteArray ours = mime->data(QString::fromLatin1(kSV4DragMimeType));
  const QString oursPath = dir.filePath(QStringLiteral("ours.bin"));
  const QString payloadPath = dir.filePath(QStringLiteral("payload.bin"));
  const QString theirsPath = dir.filePath(QStringLiteral("theirs.bin"));
  {
    // The files have their own block so that their destructors flush and close them before the
    // peer opens the paths.
    QFile f(oursPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ours);
    QFile p(payloadPath);
    ASSERT_TRUE(p.open(QIODevice::WriteOnly));
    // Cuts out the bare message: 21 + 13 header bytes go in front, for the 13 characters of "Input
    // 5 Level", and ten zeros at the end. The peer has to add both itself to match.
    p.write(ours.mid(21 + 13, ours.size() - 21 - 13 - 10));
  }
  const QString script = QStringLiteral(SONAVO_SOURCE_DIR "/tests/qtsupport/drag_data.py");
  QProcess reader;
  reader.start(QStringLiteral(SONAVO_PYTHON3), {script, QStringLiteral("read"), oursPath});
  ASSERT_TRUE(reader.waitForFinished(30000));
  // The peer prints kind, modifiers, source id, description and payload size; the size again
  // includes the ten zeros.
  const QString expected = QStringLiteral("%1 0 -1234567890123 Input 5 Level %2\n")
                               .arg(int32_t(kValues))
                               .arg(payload->FlattenedSize() + 10);
  EXPECT_EQ(QString::fromUtf8(reader.readAllStandardOutput()), expected);

  QProcess maker;
  // The second run gets the same fields as text and the message as a file, and writes its own drag
  // data to theirsPath.
  maker.start(QStringLiteral(SONAVO_PYTHON3),
              {script, QStringLiteral("make"), theirsPath, QString::number(int32_t(kValues)), QStringLiteral("0"),
               QStringLiteral("-1234567890123"), QStringLiteral("Input 5 Level"), payloadPath});
  ASSERT_TRUE(maker.waitForFinished(30000));
  ASSERT_EQ(maker.exitCode(), 0);
  QFile theirs(theirsPath);
  ASSERT_TRUE(theirs.open(QIODevice::ReadOnly));
  EXPECT_EQ(theirs.readAll(), ours);
}

TEST_F(SV4DragDropHeaderTest, DropLandsOnTheInnermostMatchingHolder) {
  // Declared from the outside in, because locals are destroyed in reverse order: a parent
  // destroyed first would delete a child that lives on the stack. The chain runs knob, fader, box,
  // strip, and box is a plain widget that the search has to pass over.
  HolderWidget strip("strip", 1);
  QWidget box(&strip);
  HolderWidget fader("fader", 2, &box);
  HolderWidget knob("knob", 3, &fader);

  const MessageRef values = ValueMessage(77);
  std::unique_ptr<QMimeData> forStrip(NewDragMimeData(0, String("strip"), *values, QString()));
  std::unique_ptr<QMimeData> forFader(NewDragMimeData(0, String("fader"), *values, QString()));
  std::unique_ptr<QMimeData> forNobody(NewDragMimeData(0, String("meter"), *values, QString()));

  // Enter over the knob: the fader matches further out and is highlighted.
  EXPECT_TRUE(HandleWidgetDragDrop(0, &knob, forFader.get(), true));
  // The highlight is noted on the widget the drag is over and points at the holder that would take
  // the drop.
  EXPECT_EQ(knob.highlighted, &fader);
  EXPECT_TRUE(CanAcceptDrop(&knob, forStrip.get()));
  // Nothing up the chain matches: refused at enter already, highlight cleared.
  EXPECT_FALSE(HandleWidgetDragDrop(0, &knob, forNobody.get(), true));
  EXPECT_EQ(knob.highlighted, nullptr);
  EXPECT_FALSE(CanAcceptDrop(&knob, forNobody.get()));

  // Action 0 is the enter and 1 the drop. The enter sets a highlight again, so the null after the
  // drop shows that the drop clears it.
  EXPECT_TRUE(HandleWidgetDragDrop(0, &knob, forStrip.get(), true));
  EXPECT_TRUE(HandleWidgetDragDrop(1, &knob, forStrip.get(), true));
  EXPECT_EQ(knob.highlighted, nullptr);
  EXPECT_EQ(strip.Value(), 77);
  // The search went past the fader, whose name differs, without restoring it.
  EXPECT_EQ(fader.restores, 0);
  // A name without a match fails for a paste as well, and action 2 is refused even though the
  // strip matches.
  EXPECT_FALSE(HandleWidgetDragDrop(1, &knob, forNobody.get(), false));
  EXPECT_FALSE(HandleWidgetDragDrop(2, &knob, forStrip.get(), true));
}

TEST_F(SV4DragDropHeaderTest, DropAndPasteReachTheHolderWithTheirFlags) {
  HolderWidget fader("fader", 0);
  HolderWidget knob("knob", 0, &fader);
  const std::unique_ptr<QMimeData> mime(NewDragMimeData(0, String("fader"), *ValueMessage(9), QString()));
  struct Row {
    const char* name;
    bool fromDrag;
    uint32_t flags;
  };
  const Row rows[] = {{"Drop", true, 0}, {"Paste", false, kArchiveFlagPaste}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Neither row expects this value, so a match shows that this very call restored the fader.
    fader.lastRestoreFlags = 0xFFFFFFFFu;
    EXPECT_TRUE(HandleWidgetDragDrop(1, &knob, mime.get(), row.fromDrag));
    EXPECT_EQ(fader.lastRestoreFlags, row.flags);
  }

  // The Edit menu's Paste of a control goes through the application clipboard.
  if (QGuiApplication::clipboard() == nullptr) GTEST_SKIP() << "no clipboard on this platform";
  // 11 instead of the 9 above, so the final value tells this paste from the two restores before
  // it.
  ASSERT_EQ(PutMimeDataOnClipboard(NewDragMimeData(0, String("fader"), *ValueMessage(11), QString())), 0);
  // The target is bound to the knob, whose name does not match, so Paste has to climb to the
  // fader.
  SimpleClipboardTarget target(0, &knob, nullptr);
  fader.lastRestoreFlags = 0xFFFFFFFFu;
  EXPECT_EQ(target.Paste(), 0);
  EXPECT_EQ(fader.lastRestoreFlags, kArchiveFlagPaste);
  EXPECT_EQ(fader.Value(), 11);
}

TEST_F(SV4DragDropHeaderTest, DropOfAPayloadThatDoesNotUnflattenIsRefused) {
  HolderWidget fader("fader", 2);
  // A valid header naming "fader", then bytes that are no flattened message.
  const QByteArray bytes = QByteArray("dd4v", 4) + QByteArray(16, '\0') + QByteArray("fader", 6) + QByteArray("junk", 4);
  const std::unique_ptr<QMimeData> mime = MimeWith(bytes);
  // The enter goes by the name in the header and accepts; the drop has to unflatten "junk" and
  // fails. It must still clear the highlight and leave the holder's state alone.
  EXPECT_TRUE(HandleWidgetDragDrop(0, &fader, mime.get(), true));
  EXPECT_FALSE(HandleWidgetDragDrop(1, &fader, mime.get(), true));
  EXPECT_EQ(fader.highlighted, nullptr);
  EXPECT_EQ(fader.restores, 0);
}

TEST_F(SV4DragDropHeaderTest, ClipboardCarriesDragDataBetweenHolders) {
  if (QGuiApplication::clipboard() == nullptr) GTEST_SKIP() << "no clipboard on this platform";
  ASSERT_NE(GetDragDropClipboard(), nullptr);  // the application installs one
  IDragDropClipboard& clipboard = *GetDragDropClipboard();
  // Source and target share a name but are separate widgets. The name decides what fits, so the 5
  // can move between them while "knob" is refused.
  HolderWidget source("fader", 5);
  HolderWidget target("fader", 0);
  HolderWidget other("knob", 0);
  Message archive(kValues);
  ASSERT_EQ(source.SaveToMessage(archive, 0), 0);
  ASSERT_EQ(clipboard.PutDragDataOnClipboard(String("fader"), archive, String("5")), 0);
  EXPECT_TRUE(clipboard.HasDragData());
  // The third argument travels along as plain text, which programs that do not know the drag
  // format can paste.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("5"));
  EXPECT_TRUE(clipboard.DragDataFits(target));
  EXPECT_FALSE(clipboard.DragDataFits(other));
  EXPECT_TRUE(clipboard.DropDragDataOnHolder(target));
  EXPECT_EQ(target.Value(), 5);
  EXPECT_FALSE(clipboard.DropDragDataOnHolder(other));

  // setText replaces the whole clipboard content, so the drag format is gone and the holder that
  // fitted a moment ago no longer does.
  QGuiApplication::clipboard()->setText(QStringLiteral("from another program"));
  EXPECT_FALSE(clipboard.HasDragData());
  EXPECT_FALSE(clipboard.DragDataFits(target));
  EXPECT_EQ(PutMimeDataOnClipboard(nullptr), -1);
}

TEST_F(SV4DragDropHeaderTest, DroppedFileNames) {
  QMimeData mime;
  // The last name spells its accented letter as e plus the combining accent U+0301 (bytes CC 81);
  // the result must hold the single character U+00E9 (C3 A9).
  mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/shows/a b.quilProject")), QUrl(),
                QUrl::fromLocalFile(QString::fromUtf8("/shows/cafe\xCC\x81.txt"))});
  const QStringList full = GetDroppedFileNames(&mime, 0);
  ASSERT_EQ(full.size(), 2);  // the empty URL is skipped
  EXPECT_EQ(full[0], QStringLiteral("file:///shows/a b.quilProject"));
  EXPECT_EQ(full[1], QString::fromUtf8("file:///shows/caf\xC3\xA9.txt"));  // composed (NFC)
  // Mode 1 gives paths where mode 0 gave URLs. The checks fix the missing scheme and the ending,
  // and leave open what may stand before "/shows".
  const QStringList paths = GetDroppedFileNames(&mime, 1);
  ASSERT_EQ(paths.size(), 2);
  EXPECT_FALSE(paths[0].startsWith(QStringLiteral("file:")));
  EXPECT_TRUE(paths[0].endsWith(QStringLiteral("/shows/a b.quilProject")));
  EXPECT_TRUE(GetDroppedFileNames(nullptr, 0).isEmpty());
}

}  // namespace
}  // namespace msgkit
