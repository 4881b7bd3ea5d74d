// IWidgetGroupPasteTest.cpp — a group paste through a window's whole mixer chain: every holder kind gets the copied value, and the server sees the values in one write.
#include "widgets/IWidgetGroup.h"

#include "automation/CompleteControlPointValueUpdateGateway.h"
#include "automation/INetworkTransmitter.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/TableAddressSet.h"
#include "controlpoints/TableValueSet.h"
#include "msgkit/message/FlatMessageWriter.h"
#include "qtsupport/GuiTestSupport.h"
#include "msgkit/util/ByteBuffer.h"
#include "util/IControlChangeModifiersProvider.h"
#include "util/SimpleClipboardTarget.h"
#include "widgets/OrvCheckBoxWidget.h"
#include "widgets/OrvComboBoxWidget.h"
#include "widgets/OrvFader.h"
#include "widgets/OrvKnob.h"
#include "widgets/OrvLabelWidgets.h"
#include "widgets/OrvSpinBoxWidget.h"
#include "widgets/OrvTextWidget.h"
#include "widgets/OrvToggleButtonWidget.h"
#include "widgets/OrvWidgetGroups.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace msgkit {
namespace {

using namespace component;

// Every message the chain sends, kept.
class PasteWireRecorder : public INetworkTransmitter {
 public:
  std::vector<MessageRef> sent;
  [[nodiscard]] int32_t SendMessageToConnection(const MessageRef& message, int32_t) override {
    sent.push_back(message);
    return 0;
  }
};

// One holder kind: how to make it, and a value it holds as sent (it shows and sends it
// back unchanged). A display archives no linked values.
struct PasteHolderKind {
  const char* name;
  std::function<SingleAddressSubscriber*(IControlPointValueUpdateGateway*, QWidget*)> make;
  ControlPointValue first;
  ControlPointValue second;
  bool linked = true;
};

std::vector<PasteHolderKind> PasteHolderKinds() {
  const auto combo = [](IControlPointValueUpdateGateway* g, QWidget* parent) -> SingleAddressSubscriber* {
    auto* box = new OrvComboBoxWidget("mode", g, nullptr, parent);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(box->AddItem(QString::number(i), ControlPointValue(i), QString()), 0);
    return box;
  };
  const auto spin = [](IControlPointValueUpdateGateway* g, QWidget* parent) -> SingleAddressSubscriber* {
    auto* box = new OrvSpinBoxWidget("-", g, nullptr, parent);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(box->AddEntry(QString::number(i), ControlPointValue(i)), 0);
    return box;
  };
  return {
      {"text", [](auto* g, QWidget* p) { return new OrvTextWidget(g, nullptr, p); }, ControlPointValue(0.25f),
       ControlPointValue(0.75f)},
      {"fader", [](auto* g, QWidget* p) { return new OrvFaderWidget(false, g, nullptr, p); },
       ControlPointValue(0.5f), ControlPointValue(0.125f)},
      {"knob", [](auto* g, QWidget* p) { return new OrvKnobWidget(g, nullptr, p); }, ControlPointValue(0.375f),
       ControlPointValue(0.625f)},
      {"label", [](auto* g, QWidget* p) { return new OrvLabelWidget(g, nullptr, p); }, ControlPointValue("left"),
       ControlPointValue("right"), false},
      {"check box", [](auto* g, QWidget* p) { return new OrvCheckBoxWidget("on", g, nullptr, p); },
       ControlPointValue(true), ControlPointValue(false)},
      {"toggle", [](auto* g, QWidget* p) { return new OrvToggleButtonWidget("mute", g, nullptr, p); },
       ControlPointValue(false), ControlPointValue(true)},
      {"combo box", combo, ControlPointValue(int32_t(2)), ControlPointValue(int32_t(1))},
      {"spin box", spin, ControlPointValue(int32_t(3)), ControlPointValue(int32_t(0))},
  };
}

// Input Trim of `channel`, holder kind `kind`: each holder a control point of its own.
ControlPointAddress PasteAddress(int16_t group, size_t kind, int16_t strip) {
  return ControlPointAddress(kInput, kTrim, int16_t(group * 100 + strip), int16_t(kind));
}

// (address, value) pairs of every write on the wire, in order.
std::vector<std::pair<ControlPointAddress, ControlPointValue>> WrittenPairs(const std::vector<MessageRef>& sent,
                                                                             size_t& writes) {
  std::vector<std::pair<ControlPointAddress, ControlPointValue>> pairs;
  writes = 0;
  for (const MessageRef& message : sent) {
    if (message->what != kMixerSetValuesCode) continue;
    ++writes;
    const ControlPointAddressSetRef addresses = GetArchivedAddressSet(*message, 0, nullptr);
    const ControlPointValueSetRef values = GetArchivedValueSet(*message, 0, nullptr);
    AddressIteratorRef a;
    ValueIteratorRef v;
    if (!addresses || !values || addresses->GetIterator(a) != 0 || values->GetIterator(v) != 0) {
      ADD_FAILURE() << "an unreadable write";
      continue;
    }
    for (const ControlPointAddress* address = a->GetNextAddress(); address != nullptr; address = a->GetNextAddress()) {
      const ControlPointValue* value = v->GetNextValue();
      pairs.emplace_back(*address, value != nullptr ? *value : ControlPointValue());
    }
  }
  return pairs;
}

// A shown window on one mixer chain into memory: source group 0 and target group 1,
// each strips of one holder of every kind, every holder subscribed and holding the
// server's value: the source the first of each kind on even strips and the second on
// odd ones, the target the other.
class IWidgetGroupPasteTest : public ::testing::Test {
 protected:
  static constexpr int16_t kStrips = 3;

  // The window below is a member: the application comes first.
  static void SetUpTestSuite() { (void)msgkit_test::PinnedTestApplication(); }

  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    chain.NetworkConnected(0);
    groups[0] = new OrvWidgetGroup(&window);
    groups[1] = new OrvWidgetGroup(&window);
    for (int16_t g = 0; g < 2; ++g) {
      for (int16_t s = 0; s < kStrips; ++s) {
        auto* strip = new OrvWidgetGroup(groups[g]);
        for (size_t k = 0; k < kinds.size(); ++k) {
          SingleAddressSubscriber* holder = kinds[k].make(&chain, strip);
          holder->SetBaseAddress(PasteAddress(g, k, s));
          holders[g].push_back(holder);
        }
      }
    }
    window.show();
    for (int16_t g = 0; g < 2; ++g) {
      for (int16_t s = 0; s < kStrips; ++s) {
        for (size_t k = 0; k < kinds.size(); ++k) {
          const bool first = (s + g) % 2 == 0;
          ASSERT_EQ(values.PutValue(PasteAddress(g, k, s), first ? kinds[k].first : kinds[k].second), 0);
        }
      }
    }
    ASSERT_EQ(ReportFromServer(values), 0);
    for (int16_t g = 0; g < 2; ++g) {
      for (size_t i = 0; i < holders[g].size(); ++i) {
        ASSERT_EQ(holders[g][i]->GetRawValue(), *values.GetValuePointer(holders[g][i]->GetSubscribedAddress()))
            << kinds[i % kinds.size()].name;
      }
    }
  }

  // The server's report of `reported` reaching the chain in one batch; what the chain
  // made of it.
  int32_t ReportFromServer(Hashtable<ControlPointAddress, ControlPointValue>& reported) {
    const TableAddressSet<ControlPointValue> addressSet(&reported);
    const TableValueSet<ControlPointAddress> valueSet(&reported);
    chain.BeginIncomingBatch(0);
    const int32_t received =
        chain.NetworkMessageReceived(CreateAddressValueMessage(kMixerValueUpdatesCode, &addressSet, &valueSet), 0);
    chain.EndIncomingBatch(0);
    return received;
  }

  // The group's archive as clipboard bytes.
  static std::vector<uint8_t> SavedBytes(const IWidgetGroup& group) {
    MessageRef archive = GetMessageFromPool(0);
    EXPECT_EQ(group.SaveToMessage(*archive, 0), 0);
    std::vector<uint8_t> bytes(archive->FlattenedSize());
    archive->Flatten(bytes.data());
    return bytes;
  }

  // The bytes the Edit menu's copy puts on the clipboard: the archive written straight.
  static std::vector<uint8_t> CopiedBytes(const IArchivableControlPointValueHolder& holder) {
    ByteBuffer bytes;
    EXPECT_EQ(SaveArchiveBytes(holder, bytes), 0);
    return std::vector<uint8_t>(bytes.GetBuffer(), bytes.GetBuffer() + bytes.GetNumBytes());
  }

  // The form other Sonavos and stored layouts read, built from the parts: per strip an
  // "sv4v" with per holder an "sv4v" holding its linked values ("subval": "tklA" with
  // the address and value sets of a table) and its value ("values").
  std::vector<uint8_t> BytesFromParts(const std::vector<SingleAddressSubscriber*>& group) const {
    MessageRef expected = GetMessageFromPool(kSubscriberArchiveTypeCode);
    for (int16_t s = 0; s < kStrips; ++s) {
      MessageRef strip = GetMessageFromPool(kSubscriberArchiveTypeCode);
      for (size_t k = 0; k < kinds.size(); ++k) {
        const SingleAddressSubscriber& holder = *group[size_t(s) * kinds.size() + k];
        MessageRef entry = GetMessageFromPool(kSubscriberArchiveTypeCode);
        if (kinds[k].linked) {
          Hashtable<ControlPointAddress, ControlPointValue> linked;
          EXPECT_EQ(linked.PutValue(holder.GetSubscribedAddress(), holder.GetRawValue()), 0);
          const TableAddressSet<ControlPointValue> addresses(&linked);
          const TableValueSet<ControlPointAddress> linkedValues(&linked);
          EXPECT_EQ(entry->AppendMessage(
                        "subval", CreateAddressValueMessage(kSubscriberValueTableTypeCode, &addresses, &linkedValues)),
                    0);
        }
        EXPECT_EQ(entry->AppendFlattened("values", holder.GetRawValue()), 0);
        EXPECT_EQ(strip->AppendMessage("values", entry), 0);
      }
      EXPECT_EQ(expected->AppendMessage("values", strip), 0);
    }
    std::vector<uint8_t> bytes(expected->FlattenedSize());
    expected->Flatten(bytes.data());
    return bytes;
  }

  // Copy group 0 and paste it on group 1: every target holder shows its source's value,
  // and the server got exactly those values for the target's addresses, in the holders'
  // order, in one write. The bytes are read into a Message, or read in place.
  void PasteAndCheck(bool inPlace) {
    const std::vector<uint8_t> bytes = inPlace ? CopiedBytes(*groups[0]) : SavedBytes(*groups[0]);
    wire.sent.clear();
    if (inPlace) {
      ASSERT_TRUE(RestoreFromArchiveBytes(*groups[1], bytes.data(), uint32_t(bytes.size()), kArchiveFlagPaste));
    } else {
      MessageRef pasted = GetMessageFromPool(0);
      ASSERT_EQ(pasted->Unflatten(bytes.data(), uint32_t(bytes.size())), 0);
      ASSERT_EQ(groups[1]->RestoreFromMessage(*pasted, kArchiveFlagPaste), 0);
    }
    std::vector<std::pair<ControlPointAddress, ControlPointValue>> expected;
    for (size_t i = 0; i < holders[1].size(); ++i) {
      SCOPED_TRACE(kinds[i % kinds.size()].name);
      EXPECT_EQ(holders[1][i]->GetRawValue(), holders[0][i]->GetRawValue());
      expected.emplace_back(holders[1][i]->GetSubscribedAddress(), holders[0][i]->GetRawValue());
    }
    size_t writes = 0;
    const auto written = WrittenPairs(wire.sent, writes);
    EXPECT_EQ(writes, 1u);
    EXPECT_EQ(wire.sent.size(), 1u);  // nothing else went out
    ASSERT_EQ(written.size(), expected.size());
    for (size_t i = 0; i < written.size(); ++i) {
      SCOPED_TRACE(kinds[i % kinds.size()].name);
      EXPECT_EQ(written[i].first, expected[i].first);
      EXPECT_EQ(written[i].second, expected[i].second);
    }
  }

  const std::vector<PasteHolderKind> kinds = PasteHolderKinds();
  PasteWireRecorder wire;
  CompleteControlPointValueUpdateGateway chain{nullptr, &wire, 0, 100};
  QWidget window;
  OrvWidgetGroup* groups[2] = {};
  std::vector<SingleAddressSubscriber*> holders[2];
  Hashtable<ControlPointAddress, ControlPointValue> values;
};

TEST_F(IWidgetGroupPasteTest, EveryHolderKindTakesTheCopiedValueAndTheServerSeesOneWriteInOrder) {
  PasteAndCheck(false);
}

TEST_F(IWidgetGroupPasteTest, ThePasteReadInPlaceSendsWhatTheMessageRestoreSends) { PasteAndCheck(true); }

// A text cell that counts its display refreshes.
class RefreshCountingTextWidget : public OrvTextWidget {
 public:
  using OrvTextWidget::OrvTextWidget;
  void RefreshDisplay() override {
    ++refreshes;
    OrvTextWidget::RefreshDisplay();
  }
  int refreshes = 0;
};

TEST_F(IWidgetGroupPasteTest, APastedTextCellShowsTheCopiedTextAfterOneRefresh) {
  OrvWidgetGroup* cellGroups[2] = {new OrvWidgetGroup(&window), new OrvWidgetGroup(&window)};
  std::vector<RefreshCountingTextWidget*> cells[2];
  Hashtable<ControlPointAddress, ControlPointValue> cellValues;
  for (int16_t g = 0; g < 2; ++g) {
    for (int16_t s = 0; s < kStrips; ++s) {
      auto* cell = new RefreshCountingTextWidget(&chain, nullptr, cellGroups[g]);
      cell->SetBaseAddress(PasteAddress(int16_t(g + 2), 0, s));
      cells[g].push_back(cell);
      ASSERT_EQ(cellValues.PutValue(PasteAddress(int16_t(g + 2), 0, s),
                                    ControlPointValue(g == 0 ? 0.25f + 0.125f * float(s) : 0.875f)),
                0);
    }
    cellGroups[g]->show();
  }
  ASSERT_EQ(ReportFromServer(cellValues), 0);

  MessageRef archive = GetMessageFromPool(0);
  ASSERT_EQ(cellGroups[0]->SaveToMessage(*archive, 0), 0);
  std::vector<uint8_t> bytes(archive->FlattenedSize());
  archive->Flatten(bytes.data());
  MessageRef pasted = GetMessageFromPool(0);
  ASSERT_EQ(pasted->Unflatten(bytes.data(), uint32_t(bytes.size())), 0);
  for (RefreshCountingTextWidget* cell : cells[1]) cell->refreshes = 0;
  ASSERT_EQ(cellGroups[1]->RestoreFromMessage(*pasted, kArchiveFlagPaste), 0);

  for (size_t i = 0; i < cells[1].size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cells[1][i]->GetDisplayText(), cells[0][i]->GetDisplayText());
    EXPECT_NE(cells[1][i]->GetDisplayText(), QStringLiteral("0.875"));
    EXPECT_EQ(cells[1][i]->refreshes, 1);
  }
}

TEST_F(IWidgetGroupPasteTest, ClipboardBytesKeepTheirForm) {
  EXPECT_EQ(SavedBytes(*groups[0]), BytesFromParts(holders[0]));
  EXPECT_EQ(CopiedBytes(*groups[0]), BytesFromParts(holders[0]));
  for (size_t i = 0; i < holders[0].size(); ++i) {  // each holder copied alone as well
    SCOPED_TRACE(kinds[i % kinds.size()].name);
    MessageRef alone = GetMessageFromPool(0);
    ASSERT_EQ(holders[0][i]->SaveToMessage(*alone, 0), 0);
    std::vector<uint8_t> bytes(alone->FlattenedSize());
    alone->Flatten(bytes.data());
    EXPECT_EQ(CopiedBytes(*holders[0][i]), bytes);
  }
}

TEST_F(IWidgetGroupPasteTest, ACopyAfterTheServerChangedValuesCarriesTheNewOnes) {
  // The first copy leaves each holder with the linked values it archived; the server
  // then reports every source holder's other value, and the next copy must carry those.
  const std::vector<uint8_t> before = SavedBytes(*groups[0]);
  Hashtable<ControlPointAddress, ControlPointValue> changed;
  for (size_t i = 0; i < holders[0].size(); ++i) {
    const PasteHolderKind& kind = kinds[i % kinds.size()];
    const bool wasFirst = holders[0][i]->GetRawValue() == kind.first;
    ASSERT_EQ(changed.PutValue(holders[0][i]->GetSubscribedAddress(), wasFirst ? kind.second : kind.first), 0);
  }
  ASSERT_EQ(ReportFromServer(changed), 0);

  const std::vector<uint8_t> after = SavedBytes(*groups[0]);
  EXPECT_NE(after, before);
  EXPECT_EQ(after, BytesFromParts(holders[0]));
  EXPECT_EQ(CopiedBytes(*groups[0]), after);
}

// A text cell whose archive carries one more field: a class that extends SaveToMessage.
class TaggedTextWidget : public OrvTextWidget {
 public:
  using OrvTextWidget::OrvTextWidget;
  [[nodiscard]] int32_t SaveToMessage(Message& archive, uint32_t flags) const override {
    if (fail) return -1;
    if (OrvTextWidget::SaveToMessage(archive, flags) != 0) return -1;
    return archive.AppendInt32("tag", 7);
  }
  bool fail = false;
};

TEST_F(IWidgetGroupPasteTest, CopiedBytesAreTheSavedArchiveInEveryState) {
  struct Case {
    const char* name;
    int32_t inactiveBits;
    uint32_t flags;
    bool reported;
  };
  const Case cases[] = {
      {"a reported value", 0, 0, true},
      {"a value not arrived", 0, 0, false},
      {"an inactive cell stands in with its address", 1, 0, true},
      {"an archivable inactive cell", 1 | kInactiveBitArchivable, 0, true},
      {"value only", 1, kArchiveFlagValueOnly, true},
      {"value only, active", 0, kArchiveFlagValueOnly, true},
  };
  int16_t channel = 40;
  for (const Case& row : cases) {
    for (const bool tagged : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + (tagged ? ", a class with its own archive" : ""));
      auto* group = new OrvWidgetGroup(&window);
      OrvTextWidget* cell = tagged ? new TaggedTextWidget(&chain, nullptr, group) : new OrvTextWidget(&chain, nullptr, group);
      const ControlPointAddress address(kInput, kLevel, channel++, 3);
      cell->SetBaseAddress(address);
      group->show();
      Hashtable<ControlPointAddress, ControlPointValue> burst;
      if (row.reported) {
        ASSERT_EQ(burst.PutValue(address, ControlPointValue(0.5f)), 0);
        ASSERT_EQ(ReportFromServer(burst), 0);
      }
      cell->SetFlags(row.inactiveBits);
      for (const IArchivableControlPointValueHolder* holder :
           {static_cast<const IArchivableControlPointValueHolder*>(cell),
            static_cast<const IArchivableControlPointValueHolder*>(group)}) {
        MessageRef archive = GetMessageFromPool(0);
        ASSERT_EQ(holder->SaveToMessage(*archive, row.flags), 0);
        std::vector<uint8_t> saved(archive->FlattenedSize());
        archive->Flatten(saved.data());
        ByteBuffer written;
        FlatMessageWriter writer(written);
        ASSERT_EQ(holder->SaveToFlat(writer, row.flags), 0);
        ASSERT_EQ(writer.Finish(), 0);
        EXPECT_EQ(std::vector<uint8_t>(written.GetBuffer(), written.GetBuffer() + written.GetNumBytes()), saved);
        EXPECT_EQ(archive->HasField("tag"), tagged && holder == cell);
      }
      if (tagged) {  // a holder that fails fails the group's copy, and nothing is copied
        static_cast<TaggedTextWidget*>(cell)->fail = true;
        ByteBuffer written;
        EXPECT_EQ(SaveArchiveBytes(*group, written), -1);
        EXPECT_EQ(written.GetNumBytes(), 0u);
      }
      delete group;
    }
  }
}

// Links one holder's changes to a partner address, named twice with the holder's own
// between them, as a stereo pair's editor does.
class PartnerLinks : public IControlChangeModifiersProvider {
 public:
  PartnerLinks(const SingleAddressSubscriber* linked, const ControlPointAddress& partner)
      : linked_(linked), partner_(partner) {
    SetControlChangeModifiersProvider(this);
  }
  ~PartnerLinks() override { SetControlChangeModifiersProvider(nullptr); }
  [[nodiscard]] uint32_t GetControlChangeModifiers() const override { return 0; }
  [[nodiscard]] int32_t AddLinkedAddresses(const SingleAddressSubscriber& subscriber,
                                           ListAddressSet& addresses) const override {
    if (&subscriber != linked_) return -1;
    const ControlPointAddress own = subscriber.GetSubscribedAddress();
    for (const ControlPointAddress& address : {own, partner_, own, partner_}) {
      if (addresses.GetAddresses().AppendItem(address) != 0) return -1;
    }
    return 0;
  }

 private:
  const SingleAddressSubscriber* linked_;
  ControlPointAddress partner_;
};

std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string text;
  char pair[3];
  for (const uint8_t byte : bytes) {
    std::snprintf(pair, sizeof(pair), "%02x", byte);
    text += pair;
  }
  return text;
}

// The clipboard bytes of a copied group as Sonavo has always written them: a nested
// strip group, a cell linked to its pair partner (repeated addresses, a partner the
// server has not reported), a display without linked values, a cell below a plain
// widget, a cell whose value has not arrived, a string, an int and a bool holder.
constexpr char kStoredGroupArchiveHex[] =
    "30304d5076347673010000000700000076616c756573004747534d55050000ea02000030304d5076347673010000000700000076616c7565"
    "73004747534dcb020000dd00000030304d5076347673020000000700000073756276616c004747534d9e0000009a00000030304d50416c6b"
    "74020000000200000061004747534d370000003300000030304d503369736301000000050000006370617300545741521600000001000000"
    "0e00000002000000140e228181140e2287820200000076004747534d3b0000003700000030304d5031697663010000000500000063707673"
    "00545741521a0000000100000012000000ffffffffffffffff02000000020000803e000700000076616c75657300767670630d0000000100"
    "000005000000020000803ed700000030304d5076347673020000000700000073756276616c004747534d980000009400000030304d50416c"
    "6b74020000000200000061004747534d320000002e00000030304d5033697363010000000500000063706173005457415211000000010000"
    "000900000001000000140e2282810200000076004747534d3a0000003600000030304d503169766301000000050000006370767300545741"
    "52190000000100000011000000ffffffffffffffff01000000020000003f0700000076616c75657300767670630d00000001000000050000"
    "00020000003f3000000030304d5076347673010000000700000076616c756573007676706311000000010000000900000004566f63616c20"
    "4c00d700000030304d5076347673020000000700000073756276616c004747534d980000009400000030304d50416c6b7402000000020000"
    "0061004747534d320000002e00000030304d5033697363010000000500000063706173005457415211000000010000000900000001000000"
    "140e2284810200000076004747534d3a0000003600000030304d503169766301000000050000006370767300545741521900000001000000"
    "11000000ffffffffffffffff0100000003030000000700000076616c75657300767670630d00000001000000050000000303000000d70000"
    "0030304d5076347673020000000700000073756276616c004747534d980000009400000030304d50416c6b74020000000200000061004747"
    "534d320000002e00000030304d5033697363010000000500000063706173005457415211000000010000000900000001000000140e228581"
    "0200000076004747534d3a0000003600000030304d50316976630100000005000000637076730054574152190000000100000011000000ff"
    "ffffffffffffff0100000002000048c10700000076616c75657300767670630d000000010000000500000002000048c1b300000030304d50"
    "76347673010000000700000073756276616c004747534d940000009000000030304d50416c6b74020000000200000061004747534d320000"
    "002e00000030304d5033697363010000000500000063706173005457415211000000010000000900000001000000140e2286810200000076"
    "004747534d360000003200000030304d5031697663010000000500000063707673005457415215000000010000000d000000ffffffffffff"
    "ffff0100000000d100000030304d5076347673020000000700000073756276616c004747534d950000009100000030304d50416c6b740200"
    "00000200000061004747534d320000002e00000030304d503369736301000000050000006370617300545741521100000001000000090000"
    "0001000000140e2287810200000076004747534d370000003300000030304d50316976630100000005000000637076730054574152160000"
    "00010000000e000000ffffffffffffffff0100000001010700000076616c75657300767670630a00000001000000020000000101";

TEST_F(IWidgetGroupPasteTest, ClipboardBytesMatchAStoredArchive) {
  auto* group = new OrvWidgetGroup(&window);
  auto* strip = new OrvWidgetGroup(group);
  auto* linkedCell = new OrvTextWidget(&chain, nullptr, strip);
  auto* fader = new OrvFaderWidget(false, &chain, nullptr, strip);
  auto* label = new OrvLabelWidget(&chain, nullptr, strip);
  auto* combo = new OrvComboBoxWidget("mode", &chain, nullptr, strip);
  for (int32_t i = 0; i < 4; ++i) ASSERT_EQ(combo->AddItem(QString::number(i), ControlPointValue(i), QString()), 0);
  auto* plain = new QWidget(group);
  auto* plainCell = new OrvTextWidget(&chain, nullptr, plain);
  auto* waitingCell = new OrvTextWidget(&chain, nullptr, group);
  auto* check = new OrvCheckBoxWidget("on", &chain, nullptr, group);
  const ControlPointAddress partner(kInput, kLevel, 7, 2);
  const std::pair<SingleAddressSubscriber*, ControlPointValue> reported[] = {
      {linkedCell, ControlPointValue(0.25f)}, {fader, ControlPointValue(0.5f)},
      {label, ControlPointValue("Vocal L")},  {combo, ControlPointValue(int32_t(3))},
      {plainCell, ControlPointValue(-12.5f)}, {waitingCell, ControlPointValue()},
      {check, ControlPointValue(true)},
  };
  Hashtable<ControlPointAddress, ControlPointValue> burst;
  ASSERT_EQ(burst.PutValue(partner, ControlPointValue(0.75f)), 0);
  int16_t channel = 1;
  for (const auto& [holder, value] : reported) {
    const ControlPointAddress address(kInput, kLevel, channel++, 1);
    holder->SetBaseAddress(address);
    if (value.GetType() != kValueTypeUnset) ASSERT_EQ(burst.PutValue(address, value), 0);
  }
  group->show();
  ASSERT_EQ(ReportFromServer(burst), 0);
  const PartnerLinks links(linkedCell, partner);

  // A second copy, made from what the first left behind, is the same; the Edit menu's
  // copy, written straight, too.
  EXPECT_EQ(Hex(SavedBytes(*group)), kStoredGroupArchiveHex);
  EXPECT_EQ(Hex(SavedBytes(*group)), kStoredGroupArchiveHex);
  EXPECT_EQ(Hex(CopiedBytes(*group)), kStoredGroupArchiveHex);
}

}  // namespace
}  // namespace msgkit

