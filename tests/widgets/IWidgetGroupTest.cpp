// IWidgetGroupTest.cpp — group archives with and without a strip's pages, drag type texts, empty groups, refused restores with balanced batches, and text paste into cells.
#include "widgets/IWidgetGroup.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/LinearFloatControlPointValueNormalizer.h"
#include "controlpoints/RecordingGateway.h"
#include "msgkit/message/FlatMessageView.h"
#include "msgkit/message/FlatMessageWriter.h"
#include "msgkit/util/ByteBuffer.h"
#include "qtsupport/GuiTestSupport.h"
#include "WidgetTestSupport.h"
#include "widgets/IPageStripArchive.h"
#include "widgets/OrvTextWidget.h"
#include "widgets/OrvWidgetGroups.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>

#include <cstring>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using namespace component;
using testkit::RecordingGateway;

// Exercises widget groups that gather the values of the cells below them into one archive and play
// an archive back through the gateways. Cells talk to a RecordingGateway, so a test saves one
// group, restores the archive into another and reads the order, values and batch depth of the
// recorded calls. FakeStrip takes the place of a paged strip and notes the gateway's state when
// the group calls it. Recorded calls pile up until cleared, so a test that counts batches clears
// them once its widgets are built.
OrvTextWidget* Cell(RecordingGateway& gateway, int16_t channel, QWidget* parent) {
  // Qt deletes a child widget with its parent, so callers may drop the returned pointer. The
  // gateway is not owned and has to outlive the parent.
  auto* cell = new OrvTextWidget(&gateway, nullptr, parent);
  cell->SetNormalizer(ControlPointValueNormalizerRef(
      NewObject<LinearFloatControlPointValueNormalizer>(ControlPointValue(0.0f), ControlPointValue(100.0f), 0.0f, 1.0f)));
  cell->SetBaseAddress(ControlPointAddress(kInput, kTrim, channel));
  return cell;
}

// A strip paged over `indices`: one "values" entry per index carrying the index, as a
// one-cell strip saves them. It notes what a restore met and the batches open then.
class FakeStrip : public IPageStripArchive {
 public:
  explicit FakeStrip(const RecordingGateway& gateway) : gateway_(gateway) {}
  std::vector<int32_t> indices = {2, 4, 6};
  // Returned only after the pages have been appended, so with -1 the group is left with a filled
  // page message that it must not archive.
  int32_t saveResult = 0;
  bool rawIndices = false;  // saved as raw values, which an archive read in place takes
  std::vector<int32_t> restored;
  size_t restores = 0;
  int32_t batchDepthAtRestore = -1;
  size_t gatewayCallsAtRestore = 0;

  int32_t SaveAllCells(Message& message, IPageController* view, int32_t position) override {
    EXPECT_EQ(view, nullptr);
    EXPECT_EQ(position, 0);
    for (int32_t index : indices) {
      MessageRef values = GetMessageFromPool(kSubscriberArchiveTypeCode);
      if (!values) return -1;
      const ByteBuffer raw(4, reinterpret_cast<const uint8_t*>(&index));
      // Both forms use the field name "idx". A raw field has another type, so ReadInt32 misses it
      // and RestoreAllCells goes on to its raw branch.
      const int32_t added =
          rawIndices ? values->AddFlattenedCopy("idx", raw, kRawTypeCode, false) : values->AppendInt32("idx", index);
      if (added != 0 || message.AppendMessage("values", values) != 0) return -1;
    }
    return saveResult;
  }
  int32_t RestoreAllCells(const Message& message, IPageController* view, int32_t position) override {
    EXPECT_EQ(view, nullptr);
    EXPECT_EQ(position, 0);
    ++restores;
    batchDepthAtRestore = gateway_.batchDepth;
    gatewayCallsAtRestore = gateway_.calls.size();
    MessageRef values;
    for (uint32_t i = 0; message.ReadMessage("values", i, values) == 0; ++i) {
      int32_t index = -1;
      ByteBuffer raw;
      if (values->ReadInt32("idx", index) == 0) {
        restored.push_back(index);
      } else if (values->ReadFlatObject("idx", 0, raw) == 0 && raw.GetNumBytes() == 4) {
        // The length check comes first so that exactly four bytes are there to copy, and memcpy
        // avoids reading an int32_t from a buffer that may not be aligned for it.
        memcpy(&index, raw.GetBuffer(), 4);
        restored.push_back(index);
      }
    }
    return 0;
  }

 private:
  const RecordingGateway& gateway_;
};

// Keeps the message's own field order, so comparing the result with {"__stripcps", "values"}
// checks that the pages were added first as well as that both fields exist.
std::vector<std::string> FieldNames(const Message& message) {
  std::vector<std::string> names;
  MessageFieldIterator it = message.IterateFieldNames();
  for (const String* name = it.NextName(); name != nullptr; name = it.NextName()) names.emplace_back(name->Cstr());
  return names;
}

class IWidgetGroupTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps gtest from running the test body, which matters because creating a
  // QWidget without an application object aborts the process. gtest builds a new fixture for each
  // test, so `gateway` starts without calls or known values.
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
  RecordingGateway gateway;
};

TEST_F(IWidgetGroupTest, DragTypeTextListsTheHoldersByNesting) {
  OrvWidgetGroup flat;
  // One key serves for every cell of this test because the channel is not part of it: channels 0
  // and 1 are expected to give the same text.
  const std::string x = Cell(gateway, 0, &flat)->GetArchiveKey().Cstr();
  Cell(gateway, 1, &flat);
  EXPECT_EQ(std::string(flat.GetArchiveKey().Cstr()), "iwg(" + x + "," + x + ")");

  // A plain child's holders join without a comma before them; a nested group is one entry.
  OrvWidgetGroup nested;
  Cell(gateway, 0, &nested);
  auto* plain = new QWidget(&nested);
  Cell(gateway, 1, plain);
  Cell(gateway, 2, plain);
  // The direct cell gives x and the plain child gives "x,x"; put together without a separator they
  // read "xx,x" inside the brackets.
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
  // The lone cell is entry 0 and the inner group with its two cells is entry 1, so three cells
  // make two entries and reading index 2 has to fail.
  EXPECT_EQ(archive->ReadMessage("values", 1, second), 0);  // the nested group's archive
  EXPECT_EQ(second->what, kSubscriberArchiveTypeCode);
  EXPECT_NE(archive->ReadMessage("values", 2, second), 0);

  msgkit_test::DragRecorder drags;
  OrvWidgetFrame empty(QStringLiteral("Empty"));
  MessageRef nothing = GetMessageFromPool(0);
  // Saving an empty group succeeds and still sets the what-code, so neither tells that there is
  // nothing to drag; the absence of fields does. The drag and the copy are both refused.
  ASSERT_EQ(empty.SaveToMessage(*nothing, 0), 0);
  EXPECT_EQ(nothing->what, kSubscriberArchiveTypeCode);
  EXPECT_EQ(nothing->GetNumFields(), 0u);
  EXPECT_FALSE(empty.StartValuesDrag(nullptr, &empty));
  EXPECT_EQ(msgkit_test::DragRecorder::Last(), nullptr);
  EXPECT_EQ(empty.Copy(), -1);
}

TEST_F(IWidgetGroupTest, ArchivesTheStripPagesFirstUnlessLeftOut) {
  struct Case {
    const char* name;
    bool withStrip;
    int32_t stripSaveResult;
    uint32_t flags;
    std::vector<std::string> fields;
  };
  const std::vector<std::string> withPages = {"__stripcps", "values"};
  const std::vector<std::string> valuesOnly = {"values"};
  const Case cases[] = {
      {"strip saved", true, 0, 0, withPages},
      {"paste flag keeps the strip", true, 0, kArchiveFlagPaste, withPages},
      {"value-only flag leaves the strip out", true, 0, kArchiveFlagValueOnly, valuesOnly},
      {"failed strip save leaves it out", true, -1, 0, valuesOnly},
      {"no strip", false, 0, 0, valuesOnly},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    FakeStrip strip(gateway);
    strip.saveResult = row.stripSaveResult;
    OrvWidgetGroup group;
    Cell(gateway, 0, &group);
    Cell(gateway, 1, &group);
    if (row.withStrip) group.SetStrip(&strip);
    MessageRef archive = GetMessageFromPool(0);
    ASSERT_EQ(group.SaveToMessage(*archive, row.flags), 0);
    EXPECT_EQ(archive->what, kSubscriberArchiveTypeCode);
    EXPECT_EQ(FieldNames(*archive), row.fields);
    // Written straight, the archive has the same bytes.
    std::vector<uint8_t> saved(archive->FlattenedSize());
    archive->Flatten(saved.data());
    ByteBuffer written;
    FlatMessageWriter writer(written);
    // FakeStrip's save changes none of its own state, so this second save of the same group can be
    // compared byte for byte with the first. Finish() has to come before `written` is read.
    ASSERT_EQ(group.SaveToFlat(writer, row.flags), 0);
    ASSERT_EQ(writer.Finish(), 0);
    EXPECT_EQ(std::vector<uint8_t>(written.GetBuffer(), written.GetBuffer() + written.GetNumBytes()), saved);
    EXPECT_EQ(archive->CountFieldItems("values"), 2u);
    if (row.fields.size() < 2) continue;
    MessageRef pages;
    ASSERT_EQ(archive->ReadMessage("__stripcps", pages), 0);
    EXPECT_EQ(pages->CountFieldItems("values"), 3u);  // one per index
  }
}

// The group's restore from a Message, or from its bytes read in place.
int32_t Restore(IWidgetGroup& group, const Message& archive, uint32_t flags, bool inPlace) {
  if (!inPlace) return group.RestoreFromMessage(archive, flags);
  // The view reads these bytes in place, so the vector has to live until RestoreFromFlat has
  // returned.
  std::vector<uint8_t> bytes(archive.FlattenedSize());
  archive.Flatten(bytes.data());
  FlatMessageView view;
  EXPECT_EQ(view.Open(bytes.data(), uint32_t(bytes.size())), 0);
  return group.RestoreFromFlat(view, flags);
}

TEST_F(IWidgetGroupTest, RestoresTheStripPagesBeforeItsOwnBatch) {
  for (const bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "read in place" : "read into a Message");
    gateway.calls.clear();
    gateway.SetKnownValue(ControlPointAddress(kInput, kTrim, 0), ControlPointValue(10.0f));
    gateway.SetKnownValue(ControlPointAddress(kInput, kTrim, 1), ControlPointValue(20.0f));
    FakeStrip strip(gateway);
    strip.rawIndices = inPlace;
    OrvWidgetGroup source;
    Cell(gateway, 0, &source);
    Cell(gateway, 1, &source);
    source.SetStrip(&strip);
    source.show();
    MessageRef saved = GetMessageFromPool(0);
    ASSERT_EQ(source.SaveToMessage(*saved, 0), 0);
    // Through the clipboard's bytes, as a paste gets it.
    std::vector<uint8_t> bytes(saved->FlattenedSize());
    saved->Flatten(bytes.data());
    MessageRef archive = GetMessageFromPool(0);
    ASSERT_EQ(archive->Unflatten(bytes.data(), uint32_t(bytes.size())), 0);

    FakeStrip target(gateway);
    OrvWidgetGroup group;
    Cell(gateway, 0, &group);
    Cell(gateway, 1, &group);
    group.SetStrip(&target);
    gateway.calls.clear();
    EXPECT_EQ(Restore(group, *archive, kArchiveFlagPaste, inPlace), 0);
    EXPECT_EQ(target.restored, (std::vector<int32_t>{2, 4, 6}));
    // Depth 0 and no recorded call together mean that the strip ran before the group opened its
    // batch: had BeginBatch come first, the strip would have seen depth 1 and one call.
    EXPECT_EQ(target.batchDepthAtRestore, 0);
    EXPECT_EQ(target.gatewayCallsAtRestore, 0u);
    ASSERT_EQ(gateway.CallsOf("BeginBatch").size(), 1u);
    std::vector<float> sent;
    for (const auto& call : gateway.CallsOf("Set")) {
      EXPECT_EQ(call.batchDepth, 1);
      sent.push_back(call.values[0].GetFloat(-1.0f));
    }
    EXPECT_EQ(sent, (std::vector<float>{10.0f, 20.0f}));  // the pages did not shift the entries

    struct Case {
      const char* name;
      bool archiveHasPages;
      uint32_t what;
      uint32_t flags;
      size_t stripRestores;
      int32_t result;
    };
    const Case cases[] = {
        {"value-only flag skips the pages", true, kSubscriberArchiveTypeCode, kArchiveFlagValueOnly, 0, 0},
        {"archive without pages", false, kSubscriberArchiveTypeCode, 0, 0, 0},
        {"another what-code still restores the pages", true, MakeTypeCode("xxxx"), 0, 1, -1},
    };
    for (const Case& row : cases) {
      SCOPED_TRACE(row.name);
      // Each row edits its own copy, because later rows and the final restore still need the
      // archive with its pages and its real what-code.
      MessageRef copy = GetMessageFromPool(0);
      *copy = *archive;
      copy->what = row.what;
      if (!row.archiveHasPages) ASSERT_EQ(copy->DeleteField("__stripcps"), 0);
      FakeStrip fresh(gateway);
      // Each `fresh` dies at the end of its pass, so the group's pointer has to be replaced before
      // the next restore; after the last pass SetStrip(nullptr) does that.
      group.SetStrip(&fresh);
      gateway.calls.clear();
      EXPECT_EQ(Restore(group, *copy, row.flags, inPlace), row.result);
      EXPECT_EQ(fresh.restores, row.stripRestores);
      // Holds for the refused row too: it restores the pages, opens and closes one batch, and
      // still reports -1.
      EXPECT_EQ(gateway.CallsOf("BeginBatch").size(), 1u);
      EXPECT_EQ(gateway.CallsOf("EndBatch").size(), 1u);
    }
    group.SetStrip(nullptr);
    gateway.calls.clear();
    EXPECT_EQ(Restore(group, *archive, 0, inPlace), 0);  // a group without a strip ignores the pages
    EXPECT_EQ(gateway.CallsOf("Set").size(), 2u);
  }
}

TEST_F(IWidgetGroupTest, RefusesAnotherArchiveAfterOneBalancedBatchPerGateway) {
  RecordingGateway other;
  OrvWidgetGroup group;
  Cell(gateway, 0, &group);
  Cell(gateway, 1, &group);
  Cell(other, 2, &group);
  MessageRef archive = GetMessageFromPool(MakeTypeCode("xxxx"));
  for (const bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "read in place" : "read into a Message");
    for (RecordingGateway* g : {&gateway, &other}) g->calls.clear();
    EXPECT_EQ(Restore(group, *archive, 0, inPlace), -1);
    for (RecordingGateway* g : {&gateway, &other}) {
      // `gateway` serves two of the three cells and `other` one, yet each sees a single batch, so
      // batches go by gateway and not by cell. Depth 0 shows that the batch was closed although
      // the restore was refused.
      EXPECT_EQ(g->CallsOf("BeginBatch").size(), 1u);
      EXPECT_EQ(g->CallsOf("EndBatch").size(), 1u);
      EXPECT_EQ(g->batchDepth, 0);
    }
  }
}

TEST_F(IWidgetGroupTest, NestedGroupsPasteInOneBatchPerGatewayWithTheSameValues) {
  // Two strips of two cells each inside one group; each strip has a cell on another gateway.
  RecordingGateway other;
  for (int16_t channel = 0; channel < 4; ++channel) {
    RecordingGateway& g = channel % 2 == 0 ? gateway : other;
    // Channels 0 to 3 get 5, 15, 25 and 35; even channels live on `gateway` and odd ones on
    // `other`, the same split that build() makes.
    g.SetKnownValue(ControlPointAddress(kInput, kTrim, channel), ControlPointValue(float(channel * 10 + 5)));
  }
  // With `first` 0 the strips hold channels 0, 1 and 2, 3; with 4 they hold 4, 5 and 6, 7. An even
  // `first` keeps the even channels on `gateway`.
  const auto build = [&](OrvWidgetGroup& outer, int16_t first) {
    for (int16_t strip = 0; strip < 2; ++strip) {
      auto* inner = new OrvWidgetGroup(&outer);
      Cell(gateway, int16_t(first + strip * 2), inner);
      Cell(other, int16_t(first + strip * 2 + 1), inner);
    }
  };
  OrvWidgetGroup source;
  build(source, 0);
  source.show();
  MessageRef archive = GetMessageFromPool(0);
  ASSERT_EQ(source.SaveToMessage(*archive, 0), 0);
  MessageRef firstStrip;
  ASSERT_EQ(archive->ReadMessage("values", 0, firstStrip), 0);

  struct Case {
    const char* name;
    bool whole;  // the whole group, or its first strip alone
    std::vector<float> toGateway, toOther;
  };
  const Case cases[] = {
      {"whole group", true, {5.0f, 25.0f}, {15.0f, 35.0f}},
      {"one strip alone", false, {5.0f}, {15.0f}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    OrvWidgetGroup target;
    // The target uses channels 4 to 7, for which no value was made known, so the numbers it sends
    // have to come from the archive.
    build(target, 4);
    target.show();
    gateway.calls.clear();
    other.calls.clear();
    // The strip that build() created first is expected at the front of the child list, and the
    // unchecked cast relies on that child being an OrvWidgetGroup.
    auto* strip = static_cast<OrvWidgetGroup*>(target.children().front());
    EXPECT_EQ(row.whole ? target.RestoreFromMessage(*archive, kArchiveFlagPaste)
                        : strip->RestoreFromMessage(*firstStrip, kArchiveFlagPaste),
              0);
    for (RecordingGateway* g : {&gateway, &other}) {
      // One batch from the pasted group around all; inside it only each cell's own.
      const std::vector<testkit::GatewayCall> begins = g->CallsOf("BeginBatch");
      ASSERT_FALSE(begins.empty());
      // The depth is noted after opening, so 1 marks the outermost batch. The Set calls below are
      // at 2: one level from the pasted group and one from the cell.
      EXPECT_EQ(begins.front().batchDepth, 1);
      EXPECT_EQ(g->CallsOf("EndBatch").size(), begins.size());
      EXPECT_EQ(g->batchDepth, 0);
      std::vector<float> sent;
      for (const auto& call : g->CallsOf("Set")) {
        EXPECT_EQ(call.batchDepth, 2);
        sent.push_back(call.values[0].GetFloat(-1.0f));
      }
      const std::vector<float>& expected = g == &gateway ? row.toGateway : row.toOther;
      ASSERT_EQ(sent.size(), expected.size());
      for (size_t i = 0; i < sent.size(); ++i) EXPECT_NEAR(sent[i], expected[i], 1e-4f);  // through the normalizer
      // The whole group sends two values per gateway, giving 1 + 2 = 3 batches; a strip alone
      // sends one, giving 2. A batch opened by a nested group would raise the count.
      EXPECT_EQ(begins.size(), 1 + sent.size());
    }
  }
}

TEST_F(IWidgetGroupTest, FrameAndBoxTakeClickFocusAndNameTheirContent) {
  OrvWidgetFrame frame(QStringLiteral("Mixer Control Points"));
  OrvWidgetGroupBox box(QStringLiteral("Masters Buttons"));
  struct Case {
    const char* name;
    QWidget* container;
    IWidgetGroup* group;
    SimpleClipboardTarget* target;
    const char* itemName;
  };
  const Case cases[] = {
      {"frame", &frame, &frame, &frame, "Mixer Control Points"},
      {"group box", &box, &box, &box, "Masters Buttons"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.container->focusPolicy(), Qt::ClickFocus);
    EXPECT_TRUE(row.container->acceptDrops());
    EXPECT_EQ(row.group->GetGroupWidget(), row.container);
    EXPECT_EQ(std::string(row.target->GetItemTypeName(false).Cstr()), row.itemName);
  }
  EXPECT_EQ(frame.frameShape(), QFrame::Box);
  EXPECT_EQ(box.title(), QStringLiteral("Masters Buttons"));
}

TEST_F(IWidgetGroupTest, PastedTextFillsTheEnabledCellsOfLowestAddress) {
  OrvWidgetFrame frame(QStringLiteral("Mixer Control Points"));
  // Cells are created out of order so that creation order and address order give different
  // results: 7, 3, 5 against 3, 5, 7.
  for (int16_t channel : {int16_t(7), int16_t(3), int16_t(5), int16_t(9)}) Cell(gateway, channel, &frame);
  frame.show();
  // Comma and semicolon both separate, which makes three numbers for four cells, so the cell on
  // channel 9 gets nothing.
  QApplication::clipboard()->setText(QStringLiteral("1, 2;3"));
  // The recorded calls are not cleared after this refusal, so a value sent by it would turn up in
  // the list compared at the end.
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
