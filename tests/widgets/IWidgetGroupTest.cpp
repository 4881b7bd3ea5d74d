// IWidgetGroupTest.cpp — group archives, drag type texts, empty groups, refused restores with balanced batches, and text paste into cells.
#include "widgets/IWidgetGroup.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/LinearFloatControlPointValueNormalizer.h"
#include "controlpoints/RecordingGateway.h"
#include "qtsupport/GuiTestSupport.h"
#include "WidgetTestSupport.h"
#include "widgets/OrvTextWidget.h"
#include "widgets/OrvWidgetGroups.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>

#include <string>

namespace msgkit {
namespace {

using namespace component;
using testkit::RecordingGateway;

OrvTextWidget* Cell(RecordingGateway& gateway, int16_t channel, QWidget* parent) {
  auto* cell = new OrvTextWidget(&gateway, nullptr, parent);
  cell->SetNormalizer(ControlPointValueNormalizerRef(
      NewObject<LinearFloatControlPointValueNormalizer>(ControlPointValue(0.0f), ControlPointValue(100.0f), 0.0f, 1.0f)));
  cell->SetBaseAddress(ControlPointAddress(kInput, kTrim, channel));
  return cell;
}

class IWidgetGroupTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
  RecordingGateway gateway;
};

TEST_F(IWidgetGroupTest, DragTypeTextListsTheHoldersByNesting) {
  OrvWidgetGroup flat;
  const std::string x = Cell(gateway, 0, &flat)->GetArchiveKey().Cstr();
  Cell(gateway, 1, &flat);
  EXPECT_EQ(std::string(flat.GetArchiveKey().Cstr()), "iwg(" + x + "," + x + ")");

  // A plain child's holders join without a comma before them; a nested group is one entry.
  OrvWidgetGroup nested;
  Cell(gateway, 0, &nested);
  auto* plain = new QWidget(&nested);
  Cell(gateway, 1, plain);
  Cell(gateway, 2, plain);
  EXPECT_EQ(std::string(nested.GetArchiveKey().Cstr()), "iwg(" + x + x + "," + x + ")");
  OrvWidgetGroup outer;
  auto* inner = new OrvWidgetGroup(&outer);
  Cell(gateway, 0, inner);
  EXPECT_EQ(std::string(outer.GetArchiveKey().Cstr()), "iwg(iwg(" + x + "))");
}

TEST_F(IWidgetGroupTest, SavesOneEntryPerHolderAndAnEmptyGroupDragsNothing) {
  gateway.SetKnownValue(ControlPointAddress(kInput, kTrim, 0), ControlPointValue(10.0f));
  OrvWidgetGroup group;
  Cell(gateway, 0, &group);
  auto* inner = new OrvWidgetGroup(&group);
  Cell(gateway, 1, inner);
  Cell(gateway, 2, inner);
  group.show();
  MessageRef archive = GetMessageFromPool(0);
  ASSERT_EQ(group.SaveToMessage(*archive, 0), 0);
  EXPECT_EQ(archive->what, kSubscriberArchiveTypeCode);
  EXPECT_EQ(archive->CountFieldsOfType(), 1u);  // one "values" field
  MessageRef second;
  EXPECT_EQ(archive->ReadMessage("values", 1, second), 0);  // the nested group's archive
  EXPECT_EQ(second->what, kSubscriberArchiveTypeCode);
  EXPECT_NE(archive->ReadMessage("values", 2, second), 0);

  msgkit_test::DragRecorder drags;
  OrvWidgetFrame empty(QStringLiteral("Empty"));
  MessageRef nothing = GetMessageFromPool(0);
  ASSERT_EQ(empty.SaveToMessage(*nothing, 0), 0);
  EXPECT_EQ(nothing->what, kSubscriberArchiveTypeCode);
  EXPECT_EQ(nothing->GetNumFields(), 0u);
  EXPECT_FALSE(empty.StartValuesDrag(nullptr, &empty));
  EXPECT_EQ(msgkit_test::DragRecorder::Last(), nullptr);
  EXPECT_EQ(empty.Copy(), -1);
}

TEST_F(IWidgetGroupTest, RefusesAnotherArchiveAfterOneBalancedBatchPerGateway) {
  RecordingGateway other;
  OrvWidgetGroup group;
  Cell(gateway, 0, &group);
  Cell(gateway, 1, &group);
  Cell(other, 2, &group);
  MessageRef archive = GetMessageFromPool(MakeTypeCode("xxxx"));
  EXPECT_EQ(group.RestoreFromMessage(*archive, 0), -1);
  for (RecordingGateway* g : {&gateway, &other}) {
    EXPECT_EQ(g->CallsOf("BeginBatch").size(), 1u);
    EXPECT_EQ(g->CallsOf("EndBatch").size(), 1u);
    EXPECT_EQ(g->batchDepth, 0);
  }
}

TEST_F(IWidgetGroupTest, PastedTextFillsTheEnabledCellsOfLowestAddress) {
  OrvWidgetFrame frame(QStringLiteral("Mixer Control Points"));
  for (int16_t channel : {int16_t(7), int16_t(3), int16_t(5), int16_t(9)}) Cell(gateway, channel, &frame);
  frame.show();
  QApplication::clipboard()->setText(QStringLiteral("1, 2;3"));
  EXPECT_EQ(PasteTextIntoTextWidgets(false, &frame), -1);  // not switched on
  frame.SetTextPasteEnabled(true);
  uint32_t selected = 0, marked = 0;
  EXPECT_NE(frame.GetEditOperationFlags(selected, marked) & 0x20, 0u);
  EXPECT_EQ(frame.Paste(), 0);
  std::vector<std::pair<ControlPointAddress, float>> sent;
  for (const auto& call : gateway.CallsOf("Set")) sent.emplace_back(call.addresses[0], call.values[0].GetFloat(-1.0f));
  const std::vector<std::pair<ControlPointAddress, float>> expected = {
      {ControlPointAddress(kInput, kTrim, 3), 1.0f},
      {ControlPointAddress(kInput, kTrim, 5), 2.0f},
      {ControlPointAddress(kInput, kTrim, 7), 3.0f}};
  EXPECT_EQ(sent, expected);
  EXPECT_EQ(std::string(frame.GetItemTypeName(false).Cstr()), "Mixer Control Points");
}

}  // namespace
}  // namespace msgkit
