// ReelixFileInfoDialogTest.cpp — file information keys, sections as HTML (escaped), the dialog's texts and answers.
#include "tapxd/ReelixFileInfoDialog.h"

#include "TapxDisplayWidgetTestSupport.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <string>

namespace msgkit::tapxtest {
namespace {

// The line feed belongs to the rule. When the whole rule is dropped from "Rate 48000\n" plus the
// rule, the line feed after 48000 must survive, and the first two cases below expect exactly that.
const QString kRule = QString(40, u'=') + u'\n';

// The text a browser shows for `html`, as Python's own HTML parser reads it.
QString ParsedText(const QString& html) {
  // Parsing with an HTML reader other than Qt's checks the markup itself. The output is the
  // opening tags in order, a bar, then the text with entities decoded; closing tags are not
  // listed. Python's write adds no line feed, so one at the end of the result comes from the HTML.
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral("-c"), QStringLiteral("import sys, html.parser\n"
                                                     "class P(html.parser.HTMLParser):\n"
                                                     "  def __init__(s):\n"
                                                     "    super().__init__(); s.tags = []; s.text = ''\n"
                                                     "  def handle_starttag(s, t, a): s.tags.append(t)\n"
                                                     "  def handle_data(s, d): s.text += d\n"
                                                     "p = P(); p.feed(sys.stdin.read()); p.close()\n"
                                                     "sys.stdout.write(' '.join(p.tags) + '|' + p.text)\n")});
  // These checks are EXPECT because an ASSERT cannot be used in a function that returns a value.
  // If Python does not start, the output is empty and the caller's comparison fails as well.
  EXPECT_TRUE(python.waitForStarted(30000));
  python.write(html.toUtf8());
  // The script reads its input up to the end, so without closing the channel it would keep waiting
  // and waitForFinished would run into its timeout.
  python.closeWriteChannel();
  EXPECT_TRUE(python.waitForFinished(30000));
  return QString::fromUtf8(python.readAllStandardOutput());
}

TEST(ReelixFileInfoDialogTest, SectionsTakeAFileHeadingDropTheRuleAndEscapeTheUnitsText) {
  struct Case {
    const char* name;
    QString text;
    QString parsed;  // tags, then the text shown
  };
  // In the first case the line "File: a.wav \r" becomes the bold heading without its trailing
  // space and carriage return. The rest goes into pre, and the line feed between the two is not in
  // the text, hence "a.wavRate". In the markup case an unescaped name would add a second b and an
  // i to the tag list, and "&amp;" would be read as a plain ampersand.
  const Case cases[] = {
      {"heading, details, rule", QStringLiteral("File: a.wav \r\nRate 48000\n") + kRule,
       QStringLiteral("b pre hr br|File: a.wavRate 48000\n")},
      {"no File: no heading", QStringLiteral("Rate 48000\n") + kRule, QStringLiteral("pre hr br|Rate 48000\n")},
      {"File without a line feed: no heading", QStringLiteral("File only"), QStringLiteral("pre hr br|File only")},
      {"markup in a file name shows as typed", QStringLiteral("File <b>x</b>&amp;\n<i>y</i>"),
       QStringLiteral("b pre hr br|File <b>x</b>&amp;<i>y</i>")},
      {"a rule not at the end stays", kRule + QStringLiteral("x"),
       QStringLiteral("pre hr br|") + kRule + QStringLiteral("x")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParsedText(FileInfoSectionHtml(c.text)), c.parsed) << c.name;
  }
}

class ReelixFileInfoDialogFlowTest : public ::testing::Test {
 protected:
  // A widget cannot be built without an application object. A fatal failure in SetUp keeps the
  // test body from running, so no dialog is created in that case.
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
  // Hands the dialog an answer directly, with one string field per pair. The test that uses it
  // makes no request first and passes the key "any", so showing the strings does not depend on a
  // key the dialog sent.
  void Answer(ReelixFileInfoDialog& dialog, const std::vector<std::pair<const char*, std::string>>& strings,
              bool compressed = false) {
    MessageRef m = ObtainMessageFromPool();
    for (const auto& s : strings) ASSERT_EQ(m->AppendString(String(s.first), String(s.second.c_str())), 0);
    // Addresses and values are matched by position, so each set gets exactly one item.
    Ref<ListAddressSet> addresses(NewObject<ListAddressSet>());
    Ref<ListValueSet> values(NewObject<ListValueSet>());
    (void)addresses->GetAddresses().AppendItem(Address());
    (void)values->GetValues().AppendItem(ControlPointValue(compressed ? CompressMessage(m, 9, true) : m));
    dialog.KeyedValuesReceived(String("any"), ControlPointAddressSetRef(addresses), ControlPointValueSetRef(values));
  }
  static ControlPointAddress Address() {
    return ControlPointAddress(component::kReelix, component::kTrack, component::kMedia, component::kStatus, kUnit);
  }
  KeyedRecordingGateway gateway;
};

TEST_F(ReelixFileInfoDialogFlowTest, RequestsGoOnlyForPlaybackAndRecordEntriesWithARunningCounter) {
  struct Case {
    uint8_t kind;
    const char* key;  // null: nothing sent
  };
  const Case cases[] = {
      {0, "__tapx_fi_7_take <1>.wav"},
      {1, "__tapx_fr_8_take <1>.wav"},
      {9, nullptr},
      {5, nullptr},
      {0, "__tapx_fi_9_take <1>.wav"},
  };
  ReelixFileInfoDialog dialog(&gateway, nullptr);
  // The first key carries 7 and the next 8. Kinds 9 and 5 send nothing and leave the counter at 9,
  // so the last entry gets 9 and no number is skipped. Kind 0 gives the "fi" prefix, kind 1 "fr".
  uint32_t counter = 7;
  for (const Case& c : cases) {
    const uint32_t before = counter;
    bool sent = false;
    dialog.RequestFileInfo(kUnit, MakeEntry("take <1>.wav", {0}, 0, 48000, c.kind).GetItem(), counter, sent);
    EXPECT_EQ(sent, c.key != nullptr) << int(c.kind);
    EXPECT_EQ(counter, before + (c.key != nullptr ? 1 : 0)) << int(c.kind);
    // Nothing was recorded for this entry, so back() would return the request of an earlier one.
    if (c.key == nullptr) continue;
    EXPECT_EQ(gateway.requests.back().key, c.key);
    EXPECT_EQ(gateway.requests.back().addresses, (std::vector<ControlPointAddress>{Address()}));
  }
  gateway.requestResult = -1;
  bool sent = false;
  dialog.RequestFileInfo(kUnit, MakeEntry("a.wav", {0}).GetItem(), counter, sent);
  EXPECT_FALSE(sent) << "refused by the gateway";
  // A null entry is permitted input: the call has to return normally and leave sent false.
  dialog.RequestFileInfo(kUnit, nullptr, counter, sent);
  EXPECT_FALSE(sent);
}

TEST_F(ReelixFileInfoDialogFlowTest, ShowsWaitingThenNoDataThenTheSectionsAsTyped) {
  // Must be on the heap, because the dialog deletes itself when closed.
  auto* dialog = new ReelixFileInfoDialog(&gateway, nullptr);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Audio File Info Dialog"));
  EXPECT_TRUE(dialog->isReadOnly());
  EXPECT_TRUE(dialog->testAttribute(Qt::WA_DeleteOnClose));
  EXPECT_EQ(dialog->toPlainText(), QStringLiteral("Awaiting data from Reelix..."));

  Answer(*dialog, {});
  EXPECT_EQ(dialog->toPlainText(), QStringLiteral("No data to display.")) << "an answer without strings";
  EXPECT_FALSE(dialog->IsShowingData());

  Answer(*dialog, {{"a", "File <b>x</b>\nRate 48000\n" + std::string(40, '=') + "\n"}, {"b", "Second"}}, true);
  EXPECT_TRUE(dialog->IsShowingData());
  const QString shown = dialog->toPlainText();
  EXPECT_TRUE(shown.startsWith(QStringLiteral("File <b>x</b>\nRate 48000"))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("Second")));
  EXPECT_FALSE(shown.contains(u'=')) << "the closing rule is dropped";
  EXPECT_FALSE(shown.contains(QStringLiteral("No data"))) << "replaced";
  // Had the name been taken as markup, the plain text would read "File x" and the HTML would hold
  // no escaped brackets.
  EXPECT_TRUE(dialog->toHtml().contains(QStringLiteral("&lt;b&gt;x&lt;/b&gt;")));

  // The same empty answer that gave "No data to display." before must not wipe sections already
  // shown.
  Answer(*dialog, {});
  EXPECT_TRUE(dialog->toPlainText().contains(QStringLiteral("Second"))) << "data stays";
  dialog->close();  // deletes itself
  // The deletion is only queued by close() and no event loop runs here, so it is carried out by
  // hand. Otherwise the dialog would outlive the fixture's gateway, to which it was given a
  // pointer.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace msgkit::tapxtest
