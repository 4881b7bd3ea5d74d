// SingleAddressSubscriberTest.cpp — paging and subscription batches, sending, linked stripes and the value archive.
#include "util/SingleAddressSubscriber.h"

#include "DisplayNormalizerTestSupport.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/RecordingGateway.h"
#include "controlpoints/TableAddressSet.h"
#include "controlpoints/TableValueSet.h"
#include "msgkit/util/ByteBuffer.h"
#include "util/IControlChangeModifiersProvider.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace msgkit {
namespace {

using namespace component;
using testkit::Float;
using testkit::GatewayCall;
using testkit::RecordingGateway;

ControlPointAddress InputPan(int16_t n) { return ControlPointAddress(kInput, kPan, n); }
ControlPointAddress InputLevel(int16_t n) { return ControlPointAddress(kInput, kLevel, n); }

// Pages over a list of stripe indices and tells its subscribers their index.
class FakePageController : public IPageController {
 public:
  explicit FakePageController(std::vector<int32_t> indices) {
    for (int32_t i : indices) EXPECT_EQ(list_.AppendItem(i), 0);
  }
  void AddPageSubscriber(IPageChangeSubscriber* s) override { subscribers.push_back(s); }
  void RemovePageSubscriber(IPageChangeSubscriber* s) override { removed.push_back(s); }
  [[nodiscard]] const Queue<int32_t>* GetIndexList(bool) const override { return &list_; }
  std::vector<IPageChangeSubscriber*> subscribers;
  std::vector<IPageChangeSubscriber*> removed;

 private:
  Queue<int32_t> list_;
};

// The modifiers of the current change, installed for the life of the object.
class HeldModifiers : public IControlChangeModifiersProvider {
 public:
  HeldModifiers() { SetControlChangeModifiersProvider(this); }
  ~HeldModifiers() override { SetControlChangeModifiersProvider(nullptr); }
  [[nodiscard]] uint32_t GetControlChangeModifiers() const override { return bits; }
  uint32_t bits = 0;
};

// Doubles the raw value for the control position; category 12 (levels).
class DoublingNormalizer final : public IControlPointValueNormalizer {
 public:
  DoublingNormalizer() { SetCategory(12); }
  [[nodiscard]] ControlPointValue Normalize(const ControlPointValue& raw) const override {
    return raw.GetType() == kValueTypeFloat ? Float(raw.GetFloat() * 2) : ControlPointValue();
  }
  [[nodiscard]] ControlPointValue Denormalize(const ControlPointValue& user) const override {
    return user.GetType() == kValueTypeFloat ? Float(user.GetFloat() / 2) : ControlPointValue();
  }
};

// Counts repaints and enabled-state changes.
class Widget : public SingleAddressSubscriber {
 public:
  using SingleAddressSubscriber::SingleAddressSubscriber;
  void RefreshDisplay() override { ++refreshes; }
  void EnabledStateChanged() override { ++enabledChanges; }
  int32_t refreshes = 0;
  int32_t enabledChanges = 0;
};

// A strip of paged pan (or level) controls: base Input <kind> 0, stripes counted by
// offset 1 (the channel component), stripe list 0-7.
class SingleAddressSubscriberTest : public ::testing::Test {
 protected:
  std::unique_ptr<Widget> MakeStrip(int16_t stripe, int16_t kind = kPan) {
    auto widget = std::make_unique<Widget>(&gateway, &pages, 0, false);
    widget->SetOffsetAddress(1, ControlPointAddress(0, 0, 1));
    widget->SetPageIndices(0, stripe, 0);
    widget->SetBaseAddress(ControlPointAddress(kInput, kind, 0));
    gateway.calls.clear();
    return widget;
  }
  std::vector<GatewayCall> Sets() const { return gateway.CallsOf("Set"); }

  RecordingGateway gateway;
  FakePageController pages{{0, 1, 2, 3, 4, 5, 6, 7}};
};

TEST_F(SingleAddressSubscriberTest, PagingResubscribesInsideOneBatch) {
  Widget widget(&gateway, &pages, 0, false);
  ASSERT_EQ(pages.subscribers.size(), 1u);
  widget.SetOffsetAddress(1, ControlPointAddress(0, 0, 1));
  widget.SetPageIndices(0, 3, 0);
  EXPECT_TRUE(gateway.calls.empty());  // no base address yet: nothing to subscribe
  widget.SetBaseAddress(ControlPointAddress(kInput, kLevel, 0));
  EXPECT_EQ(widget.GetSubscribedAddress(), InputLevel(3));
  EXPECT_EQ(gateway.Ops(), (std::vector<std::string>{"BeginBatch", "Subscribe", "EndBatch"}));

  gateway.calls.clear();
  pages.subscribers[0]->PageChanged(0, 5, 0);
  ASSERT_EQ(gateway.Ops(), (std::vector<std::string>{"BeginBatch", "Unsubscribe", "Subscribe", "EndBatch"}));
  EXPECT_EQ(gateway.calls[1].addresses, std::vector<ControlPointAddress>{InputLevel(3)});
  EXPECT_EQ(gateway.calls[2].addresses, std::vector<ControlPointAddress>{InputLevel(5)});
  EXPECT_EQ(gateway.calls[1].batchDepth, 1);
  EXPECT_EQ(gateway.calls[2].batchDepth, 1);
  EXPECT_EQ(gateway.calls[2].subscriber, &widget);

  gateway.calls.clear();
  widget.SetPageIndices(0, 5, 0);  // unchanged: nothing
  EXPECT_TRUE(gateway.calls.empty());
  widget.SetPageIndices(0, 5, 1);  // empty position
  EXPECT_EQ(gateway.Ops(), (std::vector<std::string>{"BeginBatch", "Unsubscribe", "EndBatch"}));
  EXPECT_EQ(widget.GetSubscribedAddress(), ControlPointAddress());
  EXPECT_FALSE(widget.IsEnabled());
}

TEST_F(SingleAddressSubscriberTest, KnownValueArrivesInsideTheSubscribeCall) {
  gateway.SetKnownValue(InputLevel(2), Float(0.25f));
  Widget widget(&gateway, &pages, 0, false);
  widget.SetNormalizer(ControlPointValueNormalizerRef(NewObject<DoublingNormalizer>()));
  widget.SetOffsetAddress(1, ControlPointAddress(0, 0, 1));
  widget.SetPageIndices(0, 2, 0);
  widget.SetBaseAddress(ControlPointAddress(kInput, kLevel, 0));
  EXPECT_EQ(widget.GetRawValue(), Float(0.25f));
  EXPECT_EQ(widget.GetNormalizedValue(), Float(0.5f));
  EXPECT_GE(widget.refreshes, 1);
  // Values of other addresses are not this control's.
  widget.ControlPointValueUpdated(InputLevel(3), Float(0.9f));
  EXPECT_EQ(widget.GetRawValue(), Float(0.25f));
}

TEST_F(SingleAddressSubscriberTest, FailedSubscribeLeavesNoAddress) {
  gateway.subscribeResult = -1;
  Widget widget(&gateway, nullptr, 0, false);
  widget.SetBaseAddress(InputLevel(1));
  EXPECT_EQ(widget.GetSubscribedAddress(), ControlPointAddress());
  EXPECT_FALSE(widget.IsEnabled());
}

TEST_F(SingleAddressSubscriberTest, SendsAnUnchangedValueAgainOnlyWhileAModifierIsHeld) {
  auto widget = MakeStrip(4, kLevel);
  widget->SetNormalizedValue(Float(0.5f), 0);
  widget->SetNormalizedValue(Float(0.5f), 0);
  EXPECT_EQ(Sets().size(), 1u);  // no provider: no modifiers
  {
    HeldModifiers modifiers;
    widget->SetNormalizedValue(Float(0.5f), 0);
    EXPECT_EQ(Sets().size(), 1u);  // provider, nothing held
    modifiers.bits = kModifierCtrl;
    widget->SetNormalizedValue(Float(0.5f), kSendFlagNoRepeat);
    EXPECT_EQ(Sets().size(), 1u);
    widget->SetNormalizedValue(Float(0.5f), 0);
    EXPECT_EQ(Sets().size(), 2u);
  }
  const GatewayCall first = Sets()[0];
  EXPECT_EQ(first.addresses, std::vector<ControlPointAddress>{InputLevel(4)});
  EXPECT_EQ(first.values, std::vector<ControlPointValue>{Float(0.5f)});
  EXPECT_EQ(first.subscriber, widget.get());
  EXPECT_EQ(first.batchDepth, 1);
}

TEST_F(SingleAddressSubscriberTest, SendsTheRawFormOfANormalizedValue) {
  auto widget = MakeStrip(1, kLevel);
  widget->SetNormalizer(ControlPointValueNormalizerRef(NewObject<DoublingNormalizer>()));
  widget->SetNormalizedValue(Float(0.8f), 0);
  ASSERT_EQ(Sets().size(), 1u);
  EXPECT_EQ(Sets()[0].values, std::vector<ControlPointValue>{Float(0.4f)});
  EXPECT_EQ(widget->GetRawValue(), Float(0.4f));
  widget->SetNormalizedValue(Float(0.2f), kSendFlagStoreOnly);
  EXPECT_EQ(Sets().size(), 1u);
  EXPECT_EQ(widget->GetRawValue(), Float(0.1f));
}

// Keeps a counted reference to every set it is handed, as a queueing gateway does, and
// can send from inside a send.
class KeepingGateway : public RecordingGateway {
 public:
  [[nodiscard]] int32_t SetControlPointValues(const IControlPointAddressSet& addresses,
                                              const IControlPointValueSet& values,
                                              IControlPointValueSubscriber* origin, int32_t flags) override {
    if (keep) {
      kept.emplace_back(ControlPointAddressSetRef(const_cast<IControlPointAddressSet*>(&addresses)),
                        ControlPointValueSetRef(const_cast<IControlPointValueSet*>(&values)));
    }
    if (inner) {
      auto send = std::move(inner);
      send();
    }
    // What this call was handed, read after any send made from inside it.
    return RecordingGateway::SetControlPointValues(addresses, values, origin, flags);
  }
  std::vector<std::pair<ControlPointAddressSetRef, ControlPointValueSetRef>> kept;
  std::function<void()> inner;
  bool keep = true;
};

// The values a set reports (a list set repeats its last value past its size).
std::vector<ControlPointValue> ValuesOf(const IControlPointValueSet& set) {
  std::vector<ControlPointValue> out;
  uint32_t size = 0;
  ValueIteratorRef it;
  if (set.GetSize(size) != 0 || set.GetIterator(it) != 0) return out;
  for (const ControlPointValue* v = it->GetNextValue(); v != nullptr && out.size() < size; v = it->GetNextValue()) {
    out.push_back(*v);
  }
  return out;
}

TEST(SingleAddressSubscriberSendTest, EverySendHandsSetsNoLaterSendChanges) {
  KeepingGateway gateway;
  Widget level4(&gateway, nullptr, 0, false);
  level4.SetBaseAddress(InputLevel(4));
  Widget level5(&gateway, nullptr, 0, false);
  level5.SetBaseAddress(InputLevel(5));

  // Kept sets stay as they were sent while the next sends build their own.
  level4.SetNormalizedValue(Float(0.1f), 0);
  level4.SetNormalizedValue(Float(0.2f), 0);
  gateway.kept.clear();
  level4.SetNormalizedValue(Float(0.3f), 0);  // nothing kept the last lists: taken again
  level4.SetNormalizedValue(Float(0.4f), 0);
  ASSERT_EQ(gateway.kept.size(), 2u);
  EXPECT_EQ(ValuesOf(*gateway.kept[0].second), std::vector<ControlPointValue>{Float(0.3f)});
  EXPECT_EQ(ValuesOf(*gateway.kept[1].second), std::vector<ControlPointValue>{Float(0.4f)});
  EXPECT_EQ(gateway.kept[0].first->GetFirstAddress(), InputLevel(4));

  // A send made from inside a send (a gateway's echo reaching the same control) leaves
  // the outer send's sets alone.
  gateway.kept.clear();
  gateway.keep = false;
  gateway.calls.clear();
  gateway.inner = [&] { level4.SetNormalizedValue(Float(0.7f), 0); };
  level4.SetNormalizedValue(Float(0.6f), 0);
  gateway.inner = [&] { level5.SetNormalizedValue(Float(0.9f), 0); };
  level4.SetNormalizedValue(Float(0.8f), 0);
  const std::vector<GatewayCall> sets = gateway.CallsOf("Set");
  ASSERT_EQ(sets.size(), 4u);
  EXPECT_EQ(sets[0].values, std::vector<ControlPointValue>{Float(0.7f)});
  EXPECT_EQ(sets[1].values, std::vector<ControlPointValue>{Float(0.6f)});
  EXPECT_EQ(sets[1].addresses, std::vector<ControlPointAddress>{InputLevel(4)});
  EXPECT_EQ(sets[2].addresses, std::vector<ControlPointAddress>{InputLevel(5)});
  EXPECT_EQ(sets[3].values, std::vector<ControlPointValue>{Float(0.8f)});
  EXPECT_EQ(sets[3].addresses, std::vector<ControlPointAddress>{InputLevel(4)});
}

TEST_F(SingleAddressSubscriberTest, InactiveSubscriberOnlyStoresValues) {
  Widget widget(&gateway, &pages, kInactiveBitArchivable, false);
  widget.SetBaseAddress(InputLevel(2));
  EXPECT_EQ(widget.GetSubscribedAddress(), ControlPointAddress());
  EXPECT_FALSE(widget.IsEnabled());
  widget.SetNormalizedValue(Float(0.3f), 0);
  EXPECT_TRUE(Sets().empty());
  EXPECT_EQ(widget.GetRawValue(), Float(0.3f));

  widget.SetFlags(0);  // shown again: subscribes
  EXPECT_EQ(widget.GetSubscribedAddress(), InputLevel(2));
  EXPECT_TRUE(widget.IsEnabled());
  widget.SetFlagBit(1);
  EXPECT_EQ(widget.GetSubscribedAddress(), ControlPointAddress());
  widget.ClearFlagBit(1);
  EXPECT_EQ(widget.GetSubscribedAddress(), InputLevel(2));
}

TEST_F(SingleAddressSubscriberTest, EnabledStateFollowsPermissionsAndSuppression) {
  auto widget = MakeStrip(2, kLevel);
  EXPECT_TRUE(widget->IsEnabled());
  widget->enabledChanges = 0;
  gateway.permits = [](const ControlPointAddress&) { return false; };
  widget->AccessPoliciesChanged();
  EXPECT_FALSE(widget->IsEnabled());
  EXPECT_EQ(widget->enabledChanges, 1);
  gateway.permits = [](const ControlPointAddress&) { return true; };
  widget->UpdateEnabledState();
  EXPECT_TRUE(widget->IsEnabled());
  widget->SetSuppressed(true);
  EXPECT_FALSE(widget->IsEnabled());
  EXPECT_EQ(widget->enabledChanges, 3);
}

TEST_F(SingleAddressSubscriberTest, WithoutGatewayUsesTheDefaultGatewayAndStaysEnabled) {
  Widget widget;
  widget.SetBaseAddress(InputLevel(1));
  // The default gateway refuses the subscription, but a control without a gateway is
  // never greyed out for it.
  EXPECT_EQ(widget.GetGatewayInUse(), GetDefaultControlPointValueUpdateGateway());
  EXPECT_TRUE(widget.ComputeEnabledState());
}

TEST_F(SingleAddressSubscriberTest, ShiftMovesThePairPartnerWithTheMirroredPan) {
  HeldModifiers modifiers;
  modifiers.bits = kModifierShift;
  auto stripe4 = MakeStrip(4);
  stripe4->SetNormalizedValue(Float(0.25f), 0);
  ASSERT_EQ(Sets().size(), 1u);
  EXPECT_EQ(Sets()[0].addresses, (std::vector<ControlPointAddress>{InputPan(4), InputPan(5)}));
  EXPECT_EQ(Sets()[0].values, (std::vector<ControlPointValue>{Float(0.25f), Float(-0.25f)}));

  gateway.calls.clear();
  auto stripe3 = MakeStrip(3);  // odd position: the partner is the one before
  stripe3->SetNormalizedValue(Float(0.5f), 0);
  ASSERT_EQ(Sets().size(), 1u);
  EXPECT_EQ(Sets()[0].addresses, (std::vector<ControlPointAddress>{InputPan(3), InputPan(2)}));
  EXPECT_EQ(Sets()[0].values, (std::vector<ControlPointValue>{Float(0.5f), Float(-0.5f)}));
}

TEST_F(SingleAddressSubscriberTest, CtrlShiftMirrorsEveryOtherStripe) {
  struct Case {
    const char* name;
    int16_t moved;
    float even;
    float odd;
  };
  const Case cases[] = {{"EvenStripeMoved", 4, 0.5f, -0.5f}, {"OddStripeMoved", 5, -0.5f, 0.5f}};
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    HeldModifiers modifiers;
    modifiers.bits = kModifierShift | kModifierCtrl;
    auto widget = MakeStrip(row.moved);
    widget->SetNormalizedValue(Float(0.5f), 0);
    ASSERT_EQ(Sets().size(), 1u);
    const GatewayCall set = Sets()[0];
    ASSERT_EQ(set.addresses.size(), 8u);
    ASSERT_EQ(set.values.size(), 8u);
    for (int16_t s = 0; s < 8; ++s) {
      EXPECT_EQ(set.addresses[s], InputPan(s));
      EXPECT_EQ(set.values[s], Float(s % 2 == 0 ? row.even : row.odd)) << "stripe " << s;
    }
    EXPECT_EQ(set.values[row.moved], Float(0.5f));  // the moved stripe keeps its own value
  }
}

TEST_F(SingleAddressSubscriberTest, CtrlSendsOneValueToEveryPermittedStripe) {
  HeldModifiers modifiers;
  modifiers.bits = kModifierCtrl;
  gateway.permits = [](const ControlPointAddress& a) { return a[2] != 6; };
  auto widget = MakeStrip(1, kLevel);
  widget->SetNormalizedValue(Float(0.7f), 0);
  ASSERT_EQ(Sets().size(), 1u);
  std::vector<ControlPointAddress> expected;
  for (int16_t s : {0, 1, 2, 3, 4, 5, 7}) expected.push_back(InputLevel(s));
  const GatewayCall set = Sets()[0];
  EXPECT_EQ(set.addresses, expected);
  EXPECT_EQ(set.values, std::vector<ControlPointValue>(expected.size(), Float(0.7f)));
}

TEST_F(SingleAddressSubscriberTest, MiddleButtonSendsOnlyToStripesWithKnownValues) {
  HeldModifiers modifiers;
  modifiers.bits = kModifierCtrl | kModifierMiddleButton;
  gateway.SetKnownValue(InputLevel(2), Float(0.1f));
  gateway.SetKnownValue(InputLevel(6), Float(0.1f));
  auto widget = MakeStrip(2, kLevel);
  widget->SetNormalizedValue(Float(0.9f), 0);
  ASSERT_EQ(Sets().size(), 1u);
  EXPECT_EQ(Sets()[0].addresses, (std::vector<ControlPointAddress>{InputLevel(2), InputLevel(6)}));


  // The button alone: the control's own address goes out only when it is known.
  modifiers.bits = kModifierMiddleButton;
  gateway.calls.clear();
  auto unknown = MakeStrip(3, kLevel);
  unknown->SetNormalizedValue(Float(0.9f), 0);
  ASSERT_EQ(Sets().size(), 1u);
  EXPECT_TRUE(Sets()[0].addresses.empty());
  gateway.calls.clear();
  auto known = MakeStrip(6, kLevel);
  known->SetNormalizedValue(Float(0.3f), 0);
  ASSERT_EQ(Sets().size(), 1u);
  EXPECT_EQ(Sets()[0].addresses, std::vector<ControlPointAddress>{InputLevel(6)});
}

TEST_F(SingleAddressSubscriberTest, StripeOutsideThePagedListLinksNothing) {
  HeldModifiers modifiers;
  modifiers.bits = kModifierCtrl;
  auto outside = MakeStrip(9, kLevel);
  outside->SetNormalizedValue(Float(0.4f), 0);
  ASSERT_EQ(Sets().size(), 1u);
  EXPECT_EQ(Sets()[0].addresses, std::vector<ControlPointAddress>{InputLevel(9)});
  // With Alt the stripe's own index is not checked.
  modifiers.bits = kModifierCtrl | kModifierAlt;
  outside->SetNormalizedValue(Float(0.6f), 0);
  ASSERT_EQ(Sets().size(), 2u);
  EXPECT_EQ(Sets()[1].addresses.size(), 8u);
}

TEST_F(SingleAddressSubscriberTest, ProviderCanVetoLinkedStripes) {
  class Veto : public HeldModifiers {
   public:
    [[nodiscard]] int32_t AllowLinkedChange(const SingleAddressSubscriber&, const ListAddressSet&) const override {
      return 0;
    }
  } modifiers;
  modifiers.bits = kModifierCtrl;
  auto widget = MakeStrip(5, kLevel);
  widget->SetNormalizedValue(Float(0.2f), 0);
  ASSERT_EQ(Sets().size(), 1u);
  EXPECT_EQ(Sets()[0].addresses, std::vector<ControlPointAddress>{InputLevel(5)});
}

TEST_F(SingleAddressSubscriberTest, StripeBaseAddressLeavesOutTheStripeDimension) {
  auto widget = MakeStrip(3, kLevel);
  widget->SetOffsetAddress(0, ControlPointAddress(0, 0, 0, 1));
  widget->SetPageIndices(2, 3, 0);
  EXPECT_EQ(widget->GetSubscribedAddress(), ControlPointAddress(kInput, kLevel, 3, 2));
  EXPECT_EQ(widget->GetStripeBaseAddress(), ControlPointAddress(kInput, kLevel, 0, 2));
  widget->SetStripeLinkMode(2);
  EXPECT_EQ(widget->GetStripeBaseAddress(), ControlPointAddress());
}

TEST_F(SingleAddressSubscriberTest, ArchiveKeyNamesTheNormalizersCategory) {
  Widget widget;
  EXPECT_STREQ(widget.GetArchiveKey().Cstr(), "s0");
  widget.SetNormalizer(ControlPointValueNormalizerRef(NewObject<DoublingNormalizer>()));
  EXPECT_STREQ(widget.GetArchiveKey().Cstr(), "s12");
  EXPECT_TRUE(widget.HasAddressText("s12"));
}

TEST_F(SingleAddressSubscriberTest, ArchivesTheRawValueAndTheLinkedValues) {
  gateway.SetKnownValue(InputLevel(2), Float(0.75f));
  auto widget = MakeStrip(2, kLevel);
  Message archive;
  ASSERT_EQ(widget->SaveToMessage(archive, 0), 0);
  EXPECT_EQ(archive.what, MakeTypeCode("sv4v"));
  FlatCountableRef item;
  ASSERT_EQ(archive.ReadFlatReference("values", 0, item), 0);
  const auto* bytes = dynamic_cast<const ByteBuffer*>(item.GetItem());
  ASSERT_NE(bytes, nullptr);
  // Kind 2 (float), then 0.75 as little-endian 0x3F400000.
  EXPECT_EQ(std::vector<uint8_t>(bytes->GetBuffer(), bytes->GetBuffer() + bytes->GetNumBytes()),
            (std::vector<uint8_t>{0x02, 0x00, 0x00, 0x40, 0x3F}));
  MessageRef linked;
  ASSERT_EQ(archive.ReadMessage("subval", linked), 0);
  EXPECT_EQ(linked->what, MakeTypeCode("tklA"));
  const ControlPointAddressSetRef addresses = GetArchivedAddressSet(*linked, 0);
  ASSERT_TRUE(addresses);
  EXPECT_EQ(addresses->GetSize(), 1u);
  EXPECT_EQ(addresses->GetFirstAddress(), InputLevel(2));
}

// Gathers a second address with its value besides its own: the linked values table of
// several entries.
class TwoAddressWidget : public Widget {
 public:
  using Widget::Widget;
  [[nodiscard]] int32_t CollectAddressValues(ControlPointValueTable& table, int32_t sendFlags) const override {
    if (SingleAddressSubscriber::CollectAddressValues(table, sendFlags) != 0) return -1;
    return table.PutValue(InputLevel(7), Float(0.25f));
  }
};

// The linked values a control archives take the form the table sets give them, whatever
// the value's kind and however many addresses the control gathers.
TEST_F(SingleAddressSubscriberTest, LinkedValuesTakeTheTableSetsForm) {
  ControlPointValue withWord(int32_t(-3));
  withWord.SetAuxiliaryWord(77);
  MessageRef nested = GetMessageFromPool(MakeTypeCode("nest"));
  ASSERT_EQ(nested->AppendInt32("n", 5), 0);
  struct Row {
    const char* name;
    ControlPointValue value;
    bool twoAddresses;
  };
  const Row rows[] = {
      {"Float", Float(0.75f), false},
      {"Int32WithAuxiliaryWord", withWord, false},
      {"String", ControlPointValue("Vocals"), false},
      {"Address", ControlPointValue(InputPan(4)), false},
      {"Message", ControlPointValue(nested), false},
      {"TwoAddresses", Float(0.5f), true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    gateway.SetKnownValue(InputLevel(2), row.value);
    std::unique_ptr<Widget> widget;
    if (row.twoAddresses) {
      widget = std::make_unique<TwoAddressWidget>(&gateway, &pages, 0, false);
      widget->SetOffsetAddress(1, ControlPointAddress(0, 0, 1));
      widget->SetPageIndices(0, 2, 0);
      widget->SetBaseAddress(ControlPointAddress(kInput, kLevel, 0));
    } else {
      widget = MakeStrip(2, kLevel);
    }
    Message archive;
    ASSERT_EQ(widget->SaveToMessage(archive, 0), 0);
    MessageRef linked;
    ASSERT_EQ(archive.ReadMessage("subval", linked), 0);

    ControlPointValueTable table;
    ASSERT_EQ(table.PutValue(InputLevel(2), row.value), 0);
    if (row.twoAddresses) ASSERT_EQ(table.PutValue(InputLevel(7), Float(0.25f)), 0);
    const TableAddressSet<ControlPointValue> addresses(&table);
    const TableValueSet<ControlPointAddress> values(&table);
    Message expected(kSubscriberValueTableTypeCode);
    ASSERT_EQ(AppendAddressValueFields(expected, &addresses, &values), 0);

    std::vector<uint8_t> got(linked->FlattenedSize());
    linked->Flatten(got.data());
    std::vector<uint8_t> want(expected.FlattenedSize());
    expected.Flatten(want.data());
    EXPECT_EQ(got, want);
  }
}

// The addresses archived under "subval", in order.
std::vector<ControlPointAddress> LinkedAddresses(const Message& archive) {
  std::vector<ControlPointAddress> out;
  MessageRef linked;
  if (archive.ReadMessage("subval", linked) != 0) return out;
  const ControlPointAddressSetRef addresses = GetArchivedAddressSet(*linked, 0);
  AddressIteratorRef walk;
  if (!addresses || addresses->GetIterator(walk) != 0) return out;
  for (const ControlPointAddress* a = walk->GetNextAddress(); a != nullptr; a = walk->GetNextAddress()) {
    out.push_back(*a);
  }
  return out;
}

// A provider may archive another control while it names a control's linked addresses:
// each gathering keeps its own addresses.
TEST_F(SingleAddressSubscriberTest, AnArchiveMadeWhileAnotherGathersKeepsBothApart) {
  class Linking : public HeldModifiers {
   public:
    [[nodiscard]] int32_t AddLinkedAddresses(const SingleAddressSubscriber& subscriber,
                                             ListAddressSet& addresses) const override {
      if (&subscriber != outer) return -1;
      EXPECT_EQ(addresses.GetAddresses().AppendItem(InputLevel(2)), 0);
      EXPECT_EQ(inner->SaveToMessage(innerArchive, 0), 0);
      EXPECT_EQ(addresses.GetAddresses().AppendItem(InputLevel(3)), 0);
      return 0;
    }
    const SingleAddressSubscriber* outer = nullptr;
    const SingleAddressSubscriber* inner = nullptr;
    mutable Message innerArchive;
  } provider;
  for (int16_t s : {2, 3, 5}) gateway.SetKnownValue(InputLevel(s), Float(0.1f * s));
  auto outer = MakeStrip(2, kLevel);
  auto inner = MakeStrip(5, kLevel);
  provider.outer = outer.get();
  provider.inner = inner.get();
  Message archive;
  ASSERT_EQ(outer->SaveToMessage(archive, 0), 0);
  EXPECT_EQ(LinkedAddresses(archive), (std::vector<ControlPointAddress>{InputLevel(2), InputLevel(3)}));
  EXPECT_EQ(LinkedAddresses(provider.innerArchive), std::vector<ControlPointAddress>{InputLevel(5)});
  // The thread's list is whole again for the next control.
  Message again;
  ASSERT_EQ(inner->SaveToMessage(again, 0), 0);
  EXPECT_EQ(LinkedAddresses(again), std::vector<ControlPointAddress>{InputLevel(5)});
}

TEST_F(SingleAddressSubscriberTest, RestoringAValueSendsItToTheCurrentAddress) {
  Message archive;
  archive.what = MakeTypeCode("sv4v");
  ASSERT_EQ(archive.AppendFlattened("values", Float(0.75f)), 0);
  auto widget = MakeStrip(6, kLevel);
  ASSERT_EQ(widget->RestoreFromMessage(archive, 0), 0);
  ASSERT_EQ(Sets().size(), 1u);
  EXPECT_EQ(Sets()[0].addresses, std::vector<ControlPointAddress>{InputLevel(6)});
  EXPECT_EQ(Sets()[0].values, std::vector<ControlPointValue>{Float(0.75f)});

  archive.what = MakeTypeCode("sv4w");
  EXPECT_EQ(widget->RestoreFromMessage(archive, 0), -1);
  gateway.permits = [](const ControlPointAddress&) { return false; };
  widget->UpdateEnabledState();
  archive.what = MakeTypeCode("sv4v");
  EXPECT_EQ(widget->RestoreFromMessage(archive, 0), -1);  // disabled
  EXPECT_EQ(Sets().size(), 1u);
}

// Every form the archive reader takes for the value restores it; any other is refused
// and sends nothing.
TEST_F(SingleAddressSubscriberTest, RestoreTakesTheValueInTheFormsTheReaderTakes) {
  const ControlPointValue value = Float(0.75f);
  std::vector<uint8_t> bytes(value.FlattenedSize());
  value.Flatten(bytes.data());
  struct Row {
    const char* name;
    std::function<int32_t(Message&)> fill;
    bool restores;
  };
  const Row rows[] = {
      {"AsSaved", [&](Message& m) { return m.AppendFlattened("values", value); }, true},
      {"FirstOfTwo",
       [&](Message& m) {
         return m.AppendFlattened("values", value) | m.AppendFlattened("values", Float(0.5f));
       },
       true},
      {"RawTypeCode",
       [&](Message& m) { return m.AppendTypedData("values", bytes.data(), uint32_t(bytes.size()), kRawTypeCode); },
       true},
      {"TruncatedBytes",
       [&](Message& m) { return m.AppendTypedData("values", bytes.data(), 1, kControlPointValueTypeCode); }, false},
      {"Number", [](Message& m) { return m.AppendFloat("values", 0.75f); }, false},
      {"SubMessage", [](Message& m) { return m.AppendMessage("values", GetMessageFromPool(MakeTypeCode("cpvv"))); },
       false},
      {"Missing", [](Message& m) { return m.AppendFlattened("value", Float(0.75f)); }, false},
  };
  auto widget = MakeStrip(6, kLevel);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    widget->ClearValue();
    gateway.calls.clear();
    Message archive(MakeTypeCode("sv4v"));
    ASSERT_EQ(row.fill(archive), 0);
    EXPECT_EQ(widget->RestoreFromMessage(archive, kArchiveFlagPaste), row.restores ? 0 : -1);
    if (!row.restores) {
      EXPECT_TRUE(Sets().empty());
      continue;
    }
    ASSERT_EQ(Sets().size(), 1u);
    EXPECT_EQ(Sets()[0].addresses, std::vector<ControlPointAddress>{InputLevel(6)});
    EXPECT_EQ(Sets()[0].values, std::vector<ControlPointValue>{value});
  }
}

TEST_F(SingleAddressSubscriberTest, APasteWithCtrlHeldSetsThisStripeAlone) {
  struct Row {
    const char* name;
    uint32_t archiveFlags;
    uint32_t modifiers;
    size_t stripes;  // addresses of the one write
  };
  const Row rows[] = {
      {"paste by Ctrl+V", kArchiveFlagPaste, kModifierCtrl, 1},
      {"paste from the menu", kArchiveFlagPaste, 0, 1},
      {"drop with Ctrl: linked as a move", 0, kModifierCtrl, 8},
  };
  Message archive;
  archive.what = MakeTypeCode("sv4v");
  ASSERT_EQ(archive.AppendFlattened("values", Float(0.25f)), 0);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    HeldModifiers modifiers;
    modifiers.bits = row.modifiers;
    auto widget = MakeStrip(3, kLevel);
    ASSERT_EQ(widget->RestoreFromMessage(archive, row.archiveFlags), 0);
    ASSERT_EQ(Sets().size(), 1u);
    EXPECT_EQ(Sets()[0].addresses.size(), row.stripes);
    EXPECT_EQ(Sets()[0].addresses[0], row.stripes == 1 ? InputLevel(3) : InputLevel(0));
  }
}

TEST_F(SingleAddressSubscriberTest, ArchiveOfAPagelessControlCopiesItsControlPointAtTheFrame) {
  Widget hidden(&gateway, &pages, 1, false);  // inactive: no subscribed address
  hidden.SetOffsetAddress(1, ControlPointAddress(0, 0, 1));
  hidden.SetPageIndices(0, 2, 0);
  hidden.SetBaseAddress(ControlPointAddress(kInput, kLevel, 0));
  Message archive;
  ASSERT_EQ(hidden.SaveToMessage(archive, 0), 0);
  EXPECT_FALSE(archive.HasField("subval"));  // inactive for another reason than bit 1
  ControlPointValue stored;
  ASSERT_EQ(archive.ReadFlatObject("values", 0, stored), 0);
  ASSERT_EQ(stored.GetType(), kValueTypeAddress);
  EXPECT_EQ(stored.GetAddress(), InputLevel(2));

  auto target = MakeStrip(6, kLevel);
  ASSERT_EQ(target->RestoreFromMessage(archive, 0), 0);
  EXPECT_EQ(gateway.Ops(), (std::vector<std::string>{"CopyFrom", "CopyTo"}));
  EXPECT_EQ(gateway.calls[0].addresses, std::vector<ControlPointAddress>{InputLevel(2)});
  EXPECT_EQ(gateway.calls[1].addresses, std::vector<ControlPointAddress>{InputLevel(6)});

  // A control point the user may not change receives nothing.
  gateway.calls.clear();
  gateway.permits = [](const ControlPointAddress& a) { return a[2] != 6; };
  EXPECT_EQ(target->RestoreFromMessage(archive, 0), -1);
  EXPECT_TRUE(gateway.calls.empty());
}

// A plain value takes one of three routes by the control's state; each row names where
// it must land (or that nothing is sent).
TEST_F(SingleAddressSubscriberTest, RestoringAPlainValueGoesWhereTheControlStands) {
  struct Row {
    const char* name;
    int32_t inactiveBits;  // 1: inactive, so no subscribed address
    bool permitted;
    uint32_t archiveFlags;
    int32_t result;
    std::vector<ControlPointAddress> setAt;  // empty: nothing sent
  };
  const Row rows[] = {
      {"subscribed control: at its address", 0, true, 0, 0, {InputLevel(4)}},
      {"inactive control: at the address it would have", 1, true, 0, 0, {InputLevel(4)}},
      {"inactive control the user may not change", 1, false, 0, -1, {}},
      {"inactive control, values only: disabled", 1, true, kArchiveFlagValueOnly, -1, {}},
  };
  Message archive;
  archive.what = MakeTypeCode("sv4v");
  ASSERT_EQ(archive.AppendFlattened("values", Float(0.5f)), 0);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    gateway.permits = [permitted = row.permitted](const ControlPointAddress&) { return permitted; };
    Widget widget(&gateway, &pages, row.inactiveBits, false);
    widget.SetOffsetAddress(1, ControlPointAddress(0, 0, 1));
    widget.SetPageIndices(0, 4, 0);
    widget.SetBaseAddress(ControlPointAddress(kInput, kLevel, 0));
    gateway.calls.clear();
    EXPECT_EQ(widget.RestoreFromMessage(archive, row.archiveFlags), row.result);
    const std::vector<GatewayCall> sets = Sets();
    ASSERT_EQ(sets.size(), row.setAt.empty() ? 0u : 1u);
    if (row.setAt.empty()) continue;
    EXPECT_EQ(sets[0].addresses, row.setAt);
    EXPECT_EQ(sets[0].values, std::vector<ControlPointValue>{Float(0.5f)});
  }
}

TEST_F(SingleAddressSubscriberTest, DestroyedSubscriberLeavesGatewayAndPageSource) {
  auto widget = MakeStrip(1, kLevel);
  const SingleAddressSubscriber* identity = widget.get();
  widget.reset();
  ASSERT_EQ(gateway.unregistered.size(), 1u);
  EXPECT_EQ(gateway.unregistered[0], identity);
  ASSERT_EQ(pages.removed.size(), 1u);
}

TEST_F(SingleAddressSubscriberTest, ProxyShowsItsValueThroughTheTarget) {
  class Target : public IControlPointValueSubscriber {
   public:
    void ControlPointValueUpdated(const ControlPointAddress& a, const ControlPointValue& v) override {
      seen.emplace_back(a, v);
    }
    void ControlPointValueUpdatesDone() override { ++done; }
    std::vector<std::pair<ControlPointAddress, ControlPointValue>> seen;
    int32_t done = 0;
  } target;
  gateway.SetKnownValue(InputLevel(4), Float(0.5f));
  ProxySingleAddressSubscriber proxy(&target, &gateway, nullptr, 0);
  ASSERT_EQ(gateway.registered.size(), 1u);
  EXPECT_FALSE(gateway.registered[0].second);
  proxy.SetBaseAddress(InputLevel(4));
  ASSERT_FALSE(target.seen.empty());
  EXPECT_EQ(target.seen.back().first, InputLevel(4));
  EXPECT_EQ(target.seen.back().second, Float(0.5f));
  proxy.ControlPointValueUpdatesDone();
  EXPECT_EQ(target.done, 1);
  proxy.SetTarget(nullptr);
  proxy.RefreshDisplay();  // no target: nothing
}

}  // namespace
}  // namespace msgkit
