// ZebPlugInConfigListTest.cpp — the "plugins" message and its defaults, the delay limit, the flag
// word, the load of each plug-in and the report text.
#include "windows/frame/ZebPlugInConfigList.h"

#include "msgkit/message/Message.h"
#include "msgkit/util/String.h"
#include "widgets/OrvComboBox.h"
#include "widgets/OrvLineEdit.h"
#include "windows/frame/ChannelRowTestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msgkit {
namespace {

using msgkit_test::FieldOrder;

// Checks one channel row's list of plug-ins: what it saves and restores, how a typed delay is
// limited, and the flags, load and report text that follow from the checked items. PlugIns() makes
// a card with a single row and returns that row's list; its flags decide which items the list
// offers. An item's check mark and its number are kept apart, so many expectations turn on a
// number that is held while its item is off.
class ZebPlugInConfigListTest : public msgkit_test::ChannelRowFixture {
 protected:
  ZebPlugInConfigList* PlugIns(int32_t kind, int32_t flags, int32_t defaultOn = 0) {
    // Kind 0 is an input row and kind 1 an output row. The tests do not use a list again after
    // asking for the next one.
    return MakeCard({{kind, false, flags, -1, defaultOn}}).Row(0)->GetPlugIns();
  }
};

TEST_F(ZebPlugInConfigListTest, SavesOneBoolPerItemThenItsNumbers) {
  // 0x107 offers all four items: 0x1 delay, 0x2 dynamics, 0x4 EQ and 0x100 meter.
  ZebPlugInConfigList* list = PlugIns(0, 0x107);
  list->SetItemChecked(QStringLiteral("delay"), true);
  Message saved;
  ASSERT_EQ(list->SaveToMessage(saved), 0);
  // Numbers are written for unchecked items too: "eq" is false here, yet "numeqs" is saved as 4.
  EXPECT_EQ(FieldOrder(saved),
            (std::vector<std::string>{"eq", "delay", "dynamics", "meter", "delayms", "comptype", "numeqs"}));
  bool on = false;
  ASSERT_EQ(saved.ReadBool("delay", on), 0);
  EXPECT_TRUE(on);
  ASSERT_EQ(saved.ReadBool("eq", on), 0);
  EXPECT_FALSE(on);
  int32_t value = 0;
  ASSERT_EQ(saved.ReadInt32("delayms", value), 0);
  EXPECT_EQ(value, 100);
  ASSERT_EQ(saved.ReadInt32("comptype", value), 0);
  EXPECT_EQ(value, 1);
  ASSERT_EQ(saved.ReadInt32("numeqs", value), 0);
  EXPECT_EQ(value, 4);

  Message metersOnly;
  // A list with meters alone has no item that takes a number, so none is written.
  ASSERT_EQ(PlugIns(0, 0x100)->SaveToMessage(metersOnly), 0);
  EXPECT_EQ(FieldOrder(metersOnly), (std::vector<std::string>{"meter"}));
}

TEST_F(ZebPlugInConfigListTest, RestoresAbsentFieldsWithDefaults) {
  ZebPlugInConfigList* list = PlugIns(1, 0x7, kPlugInEQ | kPlugInDynamics);
  // With nothing stored, the check marks come from the row's default mask, here EQ and dynamics.
  list->RestoreFromMessage(Message());
  EXPECT_TRUE(list->IsItemChecked(QStringLiteral("eq")));
  EXPECT_FALSE(list->IsItemChecked(QStringLiteral("delay")));
  EXPECT_TRUE(list->IsItemChecked(QStringLiteral("dynamics")));
  EXPECT_EQ(list->GetCompTypeBox()->itemText(list->GetCompTypeIndex()).toStdString(), "Type 2 (Single)");
  // The value for an absent field is the limit, 1360, not the 100 of a newly made list.
  EXPECT_EQ(list->GetDelayField()->text().toStdString(), "1360");
  EXPECT_EQ(list->GetNumEQs(), 4);
  // The field can be edited only while the delay is checked.
  EXPECT_FALSE(list->GetDelayField()->isEnabled());

  // A list that names only "eq" predates the compressor choice: it ran the original one.
  Message onlyEQ;
  ASSERT_EQ(onlyEQ.AppendBool("eq", true), 0);
  list->RestoreFromMessage(onlyEQ);
  // The empty message above gave index 1; a present "eq" without "comptype" gives 0.
  EXPECT_EQ(list->GetCompTypeIndex(), 0);
  EXPECT_TRUE(list->IsItemChecked(QStringLiteral("dynamics")));  // absent: on by default here

  // Out-of-range numbers reach the boxes unchanged, and boxes ignore items they lack.
  Message odd;
  ASSERT_EQ(odd.AppendInt32("comptype", 7), 0);
  ASSERT_EQ(odd.AppendInt32("numeqs", 40), 0);
  ASSERT_EQ(odd.AppendInt32("delayms", 5000), 0);
  list->RestoreFromMessage(odd);
  EXPECT_EQ(list->GetCompTypeIndex(), 0);
  EXPECT_EQ(list->GetNumEQs(), 4);
  // The limit of 1360 applies to typing, not to a restore. The argument true reads the number
  // although the delay is unchecked.
  EXPECT_EQ(list->GetDelayMS(true), 5000);
}

TEST_F(ZebPlugInConfigListTest, DelayEditAboveTheLimitShowsTheLimit) {
  ZebPlugInConfigList* list = PlugIns(0, kPlugInDelay);
  // Checked first because the field is disabled otherwise and would take no key presses.
  list->SetItemChecked(QStringLiteral("delay"), true);
  OrvLineEdit* field = list->GetDelayField();
  struct Case {
    const char* name;
    const char* typed;
    const char* shown;
  };
  // A negative number goes to the limit, not to 0, and so does a run of digits too long for an
  // integer.
  const Case kCases[] = {
      {"InRange", "500", "500"},
      {"AboveLimit", "2000", "1360"},
      {"Negative", "-5", "1360"},
      {"LongDigitRun", "99999999999999999999", "1360"},
      {"AtLimit", "1360", "1360"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Without this the keys would be added to the text left by the previous case.
    field->clear();
    QTest::keyClicks(field, QString::fromLatin1(c.typed));
    // Called directly, so the result is there at once and does not depend on a signal or timer.
    field->TextUpdatedAux();
    EXPECT_EQ(field->text().toStdString(), c.shown);
  }
}

TEST_F(ZebPlugInConfigListTest, FlagWordAndLoadOfEachPlugIn) {
  struct Case {
    const char* name;
    const char* item;
    int32_t compType;
    int32_t flags;
    int32_t inputLoad;
    int32_t outputLoad;
  };
  // Compressor types 1 and 2 set 0x200 beside the dynamics bit 0x2, giving 0x202; type 0 leaves it
  // out. Meters set a flag but cost no load. Rows for other items use type 1 to show that it
  // leaves no trace while dynamics is off.
  const Case kCases[] = {
      {"Delay", "delay", 1, 0x1, 3644, 3592},
      {"DynamicsOriginal", "dynamics", 0, 0x2, 804, 808},
      {"DynamicsSingle", "dynamics", 1, 0x202, 1580, 1592},
      {"DynamicsDual", "dynamics", 2, 0x202, 3124, 3128},
      {"FourEQs", "eq", 1, 0x4, 4 * 597, 4 * 590},
      {"Meters", "meter", 1, 0x100, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    for (int32_t kind = 0; kind < 2; ++kind) {
      // A new list for each case, so that items checked earlier cannot add to the flags or the
      // load.
      ZebPlugInConfigList* list = PlugIns(kind, 0x107);
      list->SetItemChecked(QString::fromLatin1(c.item), true);
      list->SetCompTypeIndex(c.compType);
      EXPECT_EQ(list->GetFlags(), c.flags);
      EXPECT_EQ(list->GetPluginLoad(kind == 1), kind == 1 ? c.outputLoad : c.inputLoad);
    }
  }
  ZebPlugInConfigList* list = PlugIns(0, 0x7);
  list->SetNumSelectedEQs(10);
  list->SetItemChecked(QStringLiteral("eq"), true);
  // The load grows with the number of EQs: 10 * 597 = 5970 on an input.
  EXPECT_EQ(list->GetPluginLoad(false), 10 * 597);
  EXPECT_EQ(list->GetFlags(), 0x4);  // dynamics off: the compressor type adds no bit
}

TEST_F(ZebPlugInConfigListTest, UncheckedDelayCountsZeroButKeepsItsNumber) {
  ZebPlugInConfigList* list = PlugIns(0, 0x7);
  list->SetDelayMS(250);
  // false asks for the delay in effect, which is 0 while unchecked; true asks for the number
  // itself.
  EXPECT_EQ(list->GetDelayMS(false), 0);
  EXPECT_EQ(list->GetDelayMS(true), 250);
  list->SetItemChecked(QStringLiteral("delay"), true);
  EXPECT_EQ(list->GetDelayMS(false), 250);
  list->SetItemChecked(QStringLiteral("Delay"), false);  // names are exact
  // "Delay" matches no item, so the request is ignored and the delay stays on.
  EXPECT_EQ(list->GetDelayMS(false), 250);
}

TEST_F(ZebPlugInConfigListTest, ReportsCheckedItemsWithTheirSettings) {
  ZebPlugInConfigList* list = PlugIns(1, 0x107);
  for (const char* item : {"eq", "delay", "dynamics"}) list->SetItemChecked(QString::fromLatin1(item), true);
  String report;
  list->AppendReportText(report);
  // Items come in the list's own order, each with its setting; 100 is the delay of a new list.
  EXPECT_STREQ(report.Cstr(), "(eq=4,delay=100,dynamics=Type 2 (Single))");
  list->SetItemChecked(QStringLiteral("delay"), false);
  list->SetItemChecked(QStringLiteral("meter"), true);
  String second;
  list->AppendReportText(second);
  // An unchecked item disappears together with its setting, and the meter has no setting, so only
  // its name is printed.
  EXPECT_STREQ(second.Cstr(), "(eq=4,dynamics=Type 2 (Single),meter)");
}

}  // namespace
}  // namespace msgkit
