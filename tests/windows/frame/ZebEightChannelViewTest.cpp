// ZebEightChannelViewTest.cpp — the row message and its restore, DSP load estimates, "dspplugins"
// entries, stereo pair checks, the report, execute-on codes and box, and the row's colours.
#include "windows/frame/ZebEightChannelView.h"

#include "msgkit/message/Message.h"
#include "msgkit/util/String.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "widgets/OrvLineEdit.h"
#include "windows/frame/ChannelRowTestSupport.h"
#include "windows/frame/ZebChannel.h"
#include "windows/frame/ZebChannelView.h"
#include "windows/frame/ZebPlugInConfigList.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using msgkit_test::FieldOrder;
using msgkit_test::TestRowSpec;

// Exercises a channel row through small cards built by the shared fixture: a test sets channels,
// plug-ins, mix points or the executing DSP, then looks at the saved message, the load figures,
// the report text or the painted pixels. Many expectations turn on whether the row executes on its
// card's home DSP, on another one, or has no home DSP, as on extension cards. DSP indices count
// from 0 in messages and calls, while texts and the box show them from 1. This colour marks a
// field or box whose value is missing or clashes.
constexpr QColor kLightRed(255, 230, 230);

class ZebEightChannelViewTest : public msgkit_test::ChannelRowFixture {
 protected:
  // A missing field is recorded as a failure but does not stop the test; the caller then gets
  // -12345, so its own comparison fails too.
  static int32_t Int(const Message& m, const char* name) {
    int32_t value = -12345;
    EXPECT_EQ(m.ReadInt32(name, value), 0) << name;
    return value;
  }
  // "type/priority [P0..P4] rf=N" per entry; the tail of every processing entry is checked here.
  static std::vector<std::string> Entries(const Message& row) {
    std::vector<std::string> texts;
    MessageRef entry;
    // The read fails at the first index past the end, which ends the loop. A row without
    // "dspplugins" therefore gives an empty list.
    for (uint32_t i = 0; row.ReadMessage("dspplugins", i, entry) == 0; ++i) {
      std::string text = std::to_string(Int(*entry, "type")) + "/" + std::to_string(Int(*entry, "priority"));
      const uint32_t params = entry->CountFieldItems("param");
      // Entries without parameters are legal and print without brackets, as in "3/4".
      if (params > 0) {
        EXPECT_EQ(params, 21u);
        text += " [";
        for (uint32_t p = 0; p < params; ++p) {
          int32_t value = 0;
          EXPECT_EQ(entry->ReadInt32("param", p, value), 0);
          if (p < 5) text += (p > 0 ? "," : "") + std::to_string(value);
          // The 16 values after the first five must be 0,0,1,1 and so on up to 7,7: index 5 gives
          // 0, index 8 gives 1, index 20 gives 7.
          if (p >= 5) EXPECT_EQ(value, int32_t(p - 5) / 2) << "param " << p;
        }
        text += "]";
      }
      int32_t remote = 0;
      // The field is optional, so its absence is no failure; entries that run on the home DSP show
      // no "rf".
      if (entry->ReadInt32("remoteframe", remote) == 0) text += " rf=" + std::to_string(remote);
      texts.push_back(text);
    }
    return texts;
  }
  // Renders the widget with its children into an image of its own, so other windows on the screen
  // do not affect the colour.
  static QRgb Pixel(QWidget* widget, int x, int y) { return widget->grab().toImage().pixel(x, y); }
};

TEST_F(ZebEightChannelViewTest, WritesRowFieldsInOrder) {
  // The fourth value of a row spec is the meter choice and the sixth the input bias, which is why
  // row 0 reads back -1 and 16 below, and row 1 meter 2.
  auto& card = MakeCard({{0, false, 0x7, -1, 0, 16}, {1, true, 0x7, 2}});
  Message output;
  ASSERT_EQ(card.Row(1)->SaveToMessage(output, nullptr), 0);
  EXPECT_EQ(FieldOrder(output), (std::vector<std::string>{"channel", "plugins", "inputoncardbias", "executeon",
                                                           "meteron", "mixpointlimit", "dspplugins"}));
  EXPECT_EQ(output.CountFieldItems("channel"), 8u);
  EXPECT_EQ(Int(output, "executeon"), 0);  // frame 1's own DSP
  EXPECT_EQ(Int(output, "meteron"), 2);
  // Nothing has set the limit, so this is what a new output row starts with; the input row below
  // writes 0.
  EXPECT_EQ(Int(output, "mixpointlimit"), 256);
  Message input;
  ASSERT_EQ(card.Row(0)->SaveToMessage(input, nullptr), 0);
  EXPECT_EQ(Int(input, "inputoncardbias"), 16);
  EXPECT_EQ(Int(input, "meteron"), -1);  // no meter box
  EXPECT_EQ(Int(input, "mixpointlimit"), 0);

  // Off the frames with no DSP in the configuration: no DSP chosen, no entries.
  auto& extension = MakeExtensionCard({{0, false}});
  Message bare;
  ASSERT_EQ(extension.Row(0)->SaveToMessage(bare, nullptr), 0);
  EXPECT_EQ(FieldOrder(bare),
            (std::vector<std::string>{"channel", "plugins", "inputoncardbias", "meteron", "mixpointlimit"}));
}

TEST_F(ZebEightChannelViewTest, RestoresMixPointsMeterAndExecuteOn) {
  auto& card = MakeCard({{1, false, 0x7, 3}, {1, false}});
  card.LinkRows();
  ZebEightChannelView* row = card.Row(0);
  struct Limit {
    const char* name;
    int32_t stored;
    const char* shown;
  };
  // A value outside the range becomes 2048 whichever side it lies on, so -1 does not turn into 0.
  // Zero is itself valid, and it comes last because the restore of an empty message after the loop
  // expects the field to still read "0".
  const Limit kLimits[] = {{"InRange", 100, "100"}, {"AboveMax", 5000, "2048"}, {"Negative", -1, "2048"},
                           {"Smallest", INT32_MIN, "2048"}, {"Zero", 0, "0"}};
  for (const Limit& c : kLimits) {
    SCOPED_TRACE(c.name);
    Message m;
    ASSERT_EQ(m.AppendInt32("mixpointlimit", c.stored), 0);
    row->RestoreFromMessage(m, false);
    EXPECT_EQ(row->GetMixPointField()->text().toStdString(), c.shown);
  }
  row->RestoreFromMessage(Message(), false);
  EXPECT_EQ(row->GetMixPointField()->text().toStdString(), "0");  // absent: the field keeps its text
  EXPECT_EQ(row->GetMeterOn(), 0);
  EXPECT_EQ(row->GetExecuteOnDSP(), 0);  // absent: the card's own DSP
  Message m;
  ASSERT_EQ(m.AppendInt32("executeon", 7), 0);
  ASSERT_EQ(m.AppendInt32("meteron", 1), 0);
  row->RestoreFromMessage(m, false);
  EXPECT_EQ(row->GetExecuteOnDSP(), 7);
  EXPECT_EQ(card.Row(1)->GetExecuteOnDSP(), 7);  // followers take it too
  EXPECT_EQ(row->GetMeterOn(), 1);
  row->RestoreFromMessage(m, true);
  EXPECT_EQ(row->GetMeterOn(), 3);  // a resolving restore keeps the meter choice it was built with

  // Without a home DSP: the lowest DSP ID claimed, or none.
  auto& extension = MakeExtensionCard({{0, false}});
  // No DSP is claimed yet and the card has no home DSP to fall back on, so the row ends with -1
  // and its box turns light red.
  extension.Row(0)->RestoreFromMessage(Message(), false);
  EXPECT_EQ(extension.Row(0)->GetExecuteOnDSP(), -1);
  EXPECT_EQ(extension.Row(0)->GetExecuteOnBox()->palette().color(QPalette::Base), kLightRed);
  // Claimed in descending order, so that 4 can come from being the lowest and not from being the
  // first claimed.
  ClaimDSPs({9, 4});
  extension.Row(0)->RestoreFromMessage(Message(), false);
  EXPECT_EQ(extension.Row(0)->GetExecuteOnDSP(), 4);
}

TEST_F(ZebEightChannelViewTest, LoadEstimatesOnEachDSP) {
  struct Case {
    const char* name;
    int32_t kind;
    int32_t executeOn;
    const char* mixPoints;
    int32_t onExecuting;
    int32_t onHome;
  };
  // Frame 1: home DSP 0. Four EQs checked in every row.
  const Case kCases[] = {
      {"InputAtHome", 0, 0, nullptr, 4 * 597 + 1108, 4 * 597 + 1108},
      {"OutputAtHome", 1, 0, "256", 4 * 590 + 32 * 104 + 1436, 4 * 590 + 32 * 104 + 1436},
      {"InputAway", 0, 5, nullptr, 4 * 597 + 1103, 1108},
      {"OutputAway", 1, 5, "64", 4812, 848},
      {"OutputAwayPartialEight", 1, 5, "65", 4 * 590 + 9 * 104 + 1620, 848},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ZebEightChannelView* row = MakeCard({{c.kind, false}}).Row(0);
    row->GetPlugIns()->SetItemChecked(QStringLiteral("eq"), true);
    if (c.mixPoints != nullptr) row->GetMixPointField()->setText(QString::fromLatin1(c.mixPoints));
    row->SetExecuteOnDSP(c.executeOn, false, false);
    // For the two "AtHome" cases this and the next check ask about the same DSP, so their expected
    // values are equal.
    EXPECT_EQ(row->GetDSPLoadEstimate(c.executeOn), c.onExecuting);
    EXPECT_EQ(row->GetDSPLoadEstimate(0), c.onHome);
    // DSP 9 is neither the home nor the executing DSP in these cases and must carry nothing.
    EXPECT_EQ(row->GetDSPLoadEstimate(9), 0);
    EXPECT_EQ(row->GetMixPoints(c.executeOn), c.mixPoints != nullptr ? atoi(c.mixPoints) : 0);
    int32_t inputs = 0;
    int32_t remote = 0;
    // CountChannels adds to its arguments. An input row adds its eight channels to the first, and
    // a row of either kind adds eight to the second when it executes away from DSP 0.
    row->CountChannels(inputs, remote);
    EXPECT_EQ(inputs, c.kind == 0 ? 8 : 0);
    EXPECT_EQ(remote, c.executeOn != 0 ? 8 : 0);
  }
}

TEST_F(ZebEightChannelViewTest, GeneratesDSPPluginEntries) {
  struct Case {
    const char* name;
    int32_t kind;
    int32_t plugInFlags;
    int32_t executeOn;
    std::vector<std::string> entries;
  };
  // Row 2 of its card (cell 0 is card channel 16 + 8 = 24). Every list checks all it has,
  // 100 ms of delay (4800 samples), four EQs, "Type 2 (Single)" where there are dynamics.
  const Case kCases[] = {
      {"InputAtHome", 0, 0x7, 0, {"7/2 [655,4800,20,24,-2]"}},
      {"InputAway", 0, 0x7, 5, {"7/2 [136,0,0,24,-4]", "7/2 [663,4800,20,-4,-2] rf=5"}},
      {"OutputAtHome", 1, 0x4, 0, {"3/4", "7/6 [100,0,4,0,24]"}},
      {"OutputAway", 1, 0x4, 2, {"7/2 [80,0,0,-4,24]", "3/4 rf=2", "7/6 [164,0,4,0,-4] rf=2"}},
      {"OutputMetersDualAway", 1, 0x102, 3, {"7/2 [80,0,0,-4,24]", "3/4 rf=3", "7/6 [930,0,32,0,-4] rf=3"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The row under test is the second one, so its channels start eight above the bias of 16.
    auto& card = MakeCard({{0, false, c.plugInFlags, -1, 0, 16}, {c.kind, false, c.plugInFlags, -1, 0, 16}});
    ZebEightChannelView* row = card.Row(1);
    // The same four names go to every list, whatever its flags offer. The rows with flags 0x4 end
    // with 0 as their second parameter, where those with 0x7 give the 4800 samples of delay.
    for (const char* item : {"eq", "delay", "dynamics", "meter"}) {
      row->GetPlugIns()->SetItemChecked(QString::fromLatin1(item), true);
    }
    row->GetPlugIns()->SetCompTypeIndex(c.plugInFlags == 0x102 ? 2 : 1);
    row->SetExecuteOnDSP(c.executeOn, false, false);
    Message saved;
    ASSERT_EQ(row->SaveToMessage(saved, nullptr), 0);
    EXPECT_EQ(Entries(saved), c.entries);
  }
  // A restored delay is not range-checked: its sample count saturates instead of wrapping.
  for (const int32_t delay : {INT32_MAX, INT32_MIN}) {
    ZebEightChannelView* row = MakeCard({{0, false, kPlugInDelay}}).Row(0);
    Message plugins;
    ASSERT_EQ(plugins.AppendBool("delay", true), 0);
    ASSERT_EQ(plugins.AppendInt32("delayms", delay), 0);
    Message stored;
    ASSERT_EQ(stored.AppendMessageCopy("plugins", plugins), 0);
    row->RestoreFromMessage(stored, false);
    Message saved;
    ASSERT_EQ(row->GenerateDSPPlugins(saved), 0);
    MessageRef entry;
    ASSERT_EQ(saved.ReadMessage("dspplugins", 0, entry), 0);
    int32_t samples = 0;
    ASSERT_EQ(entry->ReadInt32("param", 1, samples), 0);
    // At 48 samples per millisecond neither extreme fits an int32_t after the multiplication.
    // Clamping gives INT32_MAX for INT32_MAX and INT32_MIN for INT32_MIN, so the delay itself is
    // the expected count.
    EXPECT_EQ(samples, delay);
  }
  // Without a home DSP nothing is written.
  auto& extension = MakeExtensionCard({{1, false}});
  Message bare;
  // Having nothing to write still counts as success: the call returns 0 and leaves the message
  // without a single field.
  ASSERT_EQ(extension.Row(0)->GenerateDSPPlugins(bare), 0);
  EXPECT_EQ(bare.GetNumFields(), 0u);
}

TEST_F(ZebEightChannelViewTest, ChecksStereoPairsCellByCell) {
  ZebEightChannelView* row = MakeCard({{1, true}}).Row(0);
  // Messages count cells from 1. Type 3 is a right channel and may not open the row; type 2 is a
  // left one and may not close it. Types 5 and 6 match, but indices 10 and 12 leave a gap, so
  // cells 3 and 4 are both reported. Types 8 and 3 do not belong together, which reports cells 5
  // and 6. The cells of type 0 are in no pair.
  const int32_t types[8] = {3, 0, 5, 6, 8, 3, 0, 2};
  const int32_t indices[8] = {0, 1, 10, 12, 2, 3, 4, 5};
  for (int32_t cell = 0; cell < 8; ++cell) {
    row->GetChannel(cell)->SetSubType(types[cell], false);
    row->GetChannel(cell)->SetIndex(indices[cell]);
  }
  EXPECT_EQ(row->GetRowDescription().toStdString(), "Frame 1, Slot 3, Row 1");
  QString report;
  row->CheckStereoPairs(report);
  EXPECT_EQ(report.toStdString(),
            "Right stereo channel can't be specified as the first channel-cell of Frame 1, Slot 3, Row 1\n"
            "Stereo channels indices aren't adjacent and increasing at channel-cell 3 of Frame 1, Slot 3, Row 1\n"
            "Stereo channels indices aren't adjacent and increasing at channel-cell 4 of Frame 1, Slot 3, Row 1\n"
            "Stereo channels pair type mismatch at channel-cell 5 of Frame 1, Slot 3, Row 1\n"
            "Stereo channels pair type mismatch at channel-cell 6 of Frame 1, Slot 3, Row 1\n"
            "Left stereo channel can't be specified as the last channel-cell of Frame 1, Slot 3, Row 1\n");
  // Index 11 directly follows the 10 of the cell before it, so both adjacency lines go.
  row->GetChannel(3)->SetIndex(11);
  QString mended;
  row->CheckStereoPairs(mended);
  EXPECT_EQ(mended.count(QStringLiteral("adjacent")), 0);
}

TEST_F(ZebEightChannelViewTest, ReportsChannelsMixPointsAndPlugIns) {
  auto& card = MakeCard({{0, false, 0x4}, {1, false, 0x4}});
  for (int32_t cell = 0; cell < 8; ++cell) card.Row(0)->GetChannel(cell)->SetIndex(cell);
  card.Row(0)->GetPlugIns()->SetItemChecked(QStringLiteral("eq"), true);
  String report;
  card.Row(0)->AppendReportText(report);
  // Indices 0 to 7 are printed as 1 to 8. The row executes at home, so no DSP is named.
  EXPECT_STREQ(report.Cstr(), "(I1,I2,I3,I4,I5,I6,I7,I8) : (eq=4)");
  card.Row(1)->SetExecuteOnDSP(5, false, false);
  String away;
  card.Row(1)->AppendReportText(away);
  // DSP 5 is printed as 6, and channels that were given no index are printed as 0. The empty
  // brackets stand for a plug-in list with nothing checked.
  EXPECT_STREQ(away.Cstr(), "(DSP 6: O0,O0,O0,O0,O0,O0,O0,O0,mixpoints=256) : ()");
  card.Row(1)->SetRowDisabled(true);
  String none;
  card.Row(1)->AppendReportText(none);
  EXPECT_STREQ(none.Cstr(), "");
}

TEST_F(ZebEightChannelViewTest, ExecuteOnCodesClampToTheLetterRange) {
  auto& card = MakeCard({{0, false}, {0, false}});
  // A code is the letter 'A' plus the DSP index, limited to 0 through 64. The character '0' lies
  // below 'A' and gives 0, while 0xff lies far above and gives 64. It has to be read as unsigned,
  // since as a negative value it would end up at 0.
  const String code("0\xff");
  uint32_t cursor = 0;
  // The cursor is shared: each call consumes one character and leaves the next row's code in
  // place, so the rows must be read in order.
  card.Row(0)->ApplyExecuteOnCode(code, cursor, false);
  card.Row(1)->ApplyExecuteOnCode(code, cursor, false);
  EXPECT_EQ(card.Row(0)->GetExecuteOnDSP(), 0);
  EXPECT_EQ(card.Row(1)->GetExecuteOnDSP(), 64);
  EXPECT_EQ(cursor, 2u);
  card.Row(1)->ApplyExecuteOnCode(code, cursor, false);  // past the end: nothing
  EXPECT_EQ(card.Row(1)->GetExecuteOnDSP(), 64);
  card.Row(0)->SetExecuteOnDSP(99, false, false);
  card.Row(1)->SetExecuteOnDSP(-1, false, false);
  String written;
  card.Row(0)->AppendExecuteOnCode(written);
  card.Row(1)->AppendExecuteOnCode(written);
  // 99 is written as the top code, 65 + 64 = 0x81, and -1 as 'A'. The two literals stay apart
  // because "\x81A" would take the A as another hex digit.
  EXPECT_EQ(std::string(written.Cstr()), std::string("\x81") + "A");
}

TEST_F(ZebEightChannelViewTest, ExecuteOnBoxFollowsTheDSPIDs) {
  auto& card = MakeExtensionCard({{1, false}});
  ZebEightChannelView* row = card.Row(0);
  ExecuteOnComboBox* box = row->GetExecuteOnBox();
  // Chosen before anything is claimed, so that DSP 0 is the selection when the list is first
  // filled.
  row->SetExecuteOnDSP(0, false, false);
  ClaimDSPs({5, 0, 12});
  EXPECT_EQ(box->count(), 0);  // hidden: the list waits for the show
  card.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
  std::vector<std::string> items;
  for (int32_t i = 0; i < box->count(); ++i) items.push_back(box->itemText(i).toStdString());
  // The claims came as 5, 0, 12; the list is ascending and shows each index plus one.
  EXPECT_EQ(items, (std::vector<std::string>{"1", "6", "13"}));
  EXPECT_EQ(box->itemText(box->currentIndex()).toStdString(), "1");
  const uint64_t rebuilds = box->GetRebuildCount();
  ClaimDSPs({3, 7});
  EXPECT_TRUE(box->IsUpdatePending());
  // The rebuild is deferred to the event loop, which qWaitFor keeps running until the pending flag
  // clears or ten seconds pass.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !box->IsUpdatePending(); }, 10000));
  EXPECT_EQ(box->GetRebuildCount(), rebuilds + 1);  // two claims, one rebuild
  EXPECT_EQ(box->count(), 5);

  // The chosen DSP vanishes: the first listed one is taken, and that is a change.
  const int32_t before = owner_.delayedRequests;
  ReleaseDSP(0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !box->IsUpdatePending(); }, 10000));
  EXPECT_EQ(row->GetExecuteOnDSP(), 3);
  EXPECT_GT(owner_.delayedRequests, before);
  EXPECT_NE(box->palette().color(QPalette::Base), kLightRed);
  // Ascending order makes each release hit the chosen DSP: the choice moves from 3 to 5, 7 and 12,
  // and the last release leaves none.
  for (int32_t id : {3, 5, 7, 12}) {
    ReleaseDSP(id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !box->IsUpdatePending(); }, 10000));
  }
  EXPECT_EQ(box->count(), 0);
  EXPECT_EQ(row->GetExecuteOnDSP(), -1);
  EXPECT_EQ(box->palette().color(QPalette::Base), kLightRed);
}

TEST_F(ZebEightChannelViewTest, RowAndIndexFieldColours) {
  struct Case {
    const char* name;
    bool dark;
  };
  for (const Case c : {Case{"Light", false}, Case{"Dark", true}}) {
    SCOPED_TRACE(c.name);
    ApplyColorScheme(c.dark);
    auto& card = MakeCard({{0, false}, {1, true}});
    card.ShowRowChannelViews(true);
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    // The dark scheme is expected to show the light colours through darker(140), which divides the
    // brightness by 1.4; a brightness of 255 becomes about 182.
    const auto scheme = [&](QColor colour) { return (c.dark ? colour.darker(140) : colour).rgb(); };
    ZebEightChannelView* input = card.Row(0);
    ZebEightChannelView* output = card.Row(1);
    for (ZebEightChannelView* row : {input, output}) {
      // A spot of the header that no child covers shows the row's own background.
      QPoint spot(-1, -1);
      for (int x = 0; x < row->width() && spot.x() < 0; x += 2) {
        // childAt must return the header itself, since a label or box on top would hide the
        // background. The point is in the row's coordinates, so this relies on the header starting
        // at the row's top. If no such spot exists, x stays -1 and the assertion below stops the
        // test.
        if (row->childAt(x, row->GetHeader()->height() / 2) == row->GetHeader()) spot = QPoint(x, row->GetHeader()->height() / 2);
      }
      ASSERT_GE(spot.x(), 0);
      EXPECT_EQ(Pixel(row, spot.x(), spot.y()), scheme(row == input ? QColor(192, 237, 192) : QColor(192, 192, 237)));
    }

    ZebChannel* unnumbered = input->GetChannel(0);  // no index: no single claim
    OrvLineEdit* field = unnumbered->GetView()->GetIndexField();
    EXPECT_EQ(Pixel(field, field->width() - 5, field->height() / 2), scheme(kLightRed));
    ZebChannel* aux = output->GetChannel(0);
    aux->SetSubType(1, false);
    aux->SetIndex(0);
    field = aux->GetView()->GetIndexField();
    EXPECT_EQ(Pixel(field, field->width() - 5, field->height() / 2), scheme(QColor(Qt::yellow)));
    output->GetChannel(1)->SetSubType(1, false);
    // This gives the neighbouring channel the same aux index, while field still points to the
    // first channel's view. Its colour must change although that channel was not touched.
    output->GetChannel(1)->SetIndex(0);  // two claims: light red wins over yellow
    EXPECT_EQ(Pixel(field, field->width() - 5, field->height() / 2), scheme(kLightRed));
  }
  // Puts the light scheme back for whatever runs next in this process.
  ApplyColorScheme(false);
}

}  // namespace
}  // namespace msgkit
