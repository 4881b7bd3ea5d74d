// OrvPageViewProcessTest.cpp — a page view on the mixer daemon's configuration: strips for its inputs, paging answered by the daemon, user order kept across a new configuration.
#include "widgets/OrvPageView.h"

#include "MixerChainTestSupport.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointTestSupport.h"
#include "controlpoints/LinearFloatControlPointValueNormalizer.h"
#include "controlpoints/SingleAddressSet.h"
#include "widgets/OrvPageStrip.h"
#include "widgets/OrvTextWidget.h"

#include <gtest/gtest.h>

#include <QVBoxLayout>

#include <string>
#include <vector>

namespace msgkit {
namespace {

using namespace component;
using msgkit_test::WaitUntilTrue;

// One level text per input: (Input, Level, channel).
class LevelStrip : public OrvPageStrip {
 public:
  LevelStrip(IControlPointValueUpdateGateway* gateway, IPageController* view, QWidget* parent)
      : OrvPageStrip(ControlPointAddress(kInput, kSelect), 0, gateway, gateway, view, parent) {
    level = new OrvTextWidget(gateway, view, this);
    level->SetNormalizer(ControlPointValueNormalizerRef(NewObject<LinearFloatControlPointValueNormalizer>(
        ControlPointValue(0.0f), ControlPointValue(100.0f), 0.0f, 1.0f)));
    level->SetBaseAddress(ControlPointAddress(kInput, kLevel));
    level->SetOffsetAddress(0, ControlPointAddress(0, 0, 1));
    (new QVBoxLayout(this))->addWidget(level);
  }
  bool IsVertical() const override { return false; }
  OrvTextWidget* level;
};

class MixerInputsView : public OrvPageView {
 public:
  MixerInputsView(IControlPointValueUpdateGateway* gateway, int32_t visible)
      : OrvPageView(gateway, gateway, false, true, visible, 128, false, 0, 0, nullptr), gateway_(gateway) {}
  ControlPointAddress GetAxisAddress(int32_t axis, int32_t& subIndex) const override {
    subIndex = -1;
    return axis == 0 ? ControlPointAddress(kInput) : ControlPointAddress();
  }
  OrvPageStrip* CreateStrip(QWidget* container) override { return new LevelStrip(gateway_, this, container); }
  // The input each strip shows (-1: blank).
  std::vector<int32_t> Shown() const {
    std::vector<int32_t> out;
    for (uint32_t i = 0; i < GetNumStrips(); ++i) {
      const ControlPointAddress address = static_cast<LevelStrip*>(GetStrip(i))->level->GetSubscribedAddress();
      out.push_back(address == ControlPointAddress() ? -1 : address[2]);
    }
    return out;
  }
  std::vector<int32_t> List() const {
    std::vector<int32_t> out;
    for (uint32_t i = 0; i < GetAxisIndexList(0)->GetNumItems(); ++i) out.push_back(GetAxisIndexList(0)->GetItemAt(i));
    return out;
  }

 private:
  IControlPointValueUpdateGateway* gateway_;
};

MessageRef ConfigEntry(uint32_t what = 0) {
  MessageRef m = ObtainMessageFromPool(what);
  EXPECT_TRUE(m);
  return m;
}

// "ovt5" with one frame holding one card (slot 3) with `inputs` input channels on one row.
MessageRef DaemonInputsConfig(int32_t inputs) { return msgkit_test::DaemonConfig({{0, inputs, 0}}); }

// Notes the single-mapping count of each (System, Config) that arrives.
struct ConfigProbe : IControlPointValueSubscriber {
  explicit ConfigProbe(IControlPointValueUpdateGateway* g) : IControlPointValueSubscriber(g) {}
  void ControlPointValueUpdated(const ControlPointAddress&, const ControlPointValue& value) override {
    ConfigRef c = value.GetConfig();
    seen += std::to_string(c ? int(c->GetSingleMappings().GetNumItems()) : -1) + " ";
  }
  std::string seen;
};

TEST(OrvPageViewProcessTest, PagesTheDaemonsInputsAndKeepsTheUserOrder) {
  // The configuration travels with its mappings named by address text: this process
  // must read the names the daemon writes, as Sonavo does with the same translator.
  testkit::FrameTranslatorScope translator;
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  msgkit_test::MixerChain run;
  ASSERT_TRUE(run.Started()) << run.Output();

  MixerInputsView view(&run.chain, 8);
  // A window without saved settings restores defaults: the pager then shows 8.
  MessageRef noSettings = ConfigEntry();
  view.RestoreState(*noSettings);
  // The throttle's clock stands still: an update goes on only once the daemon answered
  // the keyed request of the one before.
  view.SetClock([] { return uint64_t(1000); });
  view.show();
  ConfigProbe probe(&run.chain);
  ASSERT_EQ(run.chain.AddMixerSubscription(SingleAddressSet(ControlPointAddress(kSystem, kConfig)), &probe), 0);
  ASSERT_EQ(run.connection.SendMessageToSession(DaemonInputsConfig(12)), 0);
  ASSERT_TRUE(WaitUntilTrue([&] { return view.GetNumStrips() == 8 && !view.IsPlaceholderShown(); }))
      << view.GetNumStrips() << " strips, " << view.List().size() << " inputs, configured "
      << view.HasConfiguration() << " probe " << probe.seen << " singles " << (view.HasConfiguration() ? view.GetConfiguration()->GetSingleMappings().GetNumItems() : 0) << "\n"
      << run.Output();
  EXPECT_EQ(view.List(), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_EQ(view.Shown(), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  const int32_t firstSerial = view.GetUpdateSerial();

  // Paging forward shows the last four inputs and four blank strips.
  ASSERT_NE(view.GetPrimaryPager(), nullptr);
  ASSERT_TRUE(view.GetPrimaryPager()->Page(true, Qt::NoModifier));
  ASSERT_TRUE(WaitUntilTrue([&] { return view.Shown() == std::vector<int32_t>{8, 9, 10, 11, -1, -1, -1, -1}; }))
      << run.Output();
  EXPECT_GT(view.GetUpdateSerial(), firstSerial);

  // Back to the first page; then swap the second strip with input 5.
  ASSERT_TRUE(view.GetPrimaryPager()->Page(false, Qt::NoModifier));
  ASSERT_TRUE(WaitUntilTrue([&] { return view.Shown() == std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}; }))
      << run.Output();
  const int context = (-1 + 128) << 8;  // axis 0, no signal path
  view.PopupMenuResultChosen(context, 1, 5);
  ASSERT_TRUE(WaitUntilTrue([&] { return view.Shown() == std::vector<int32_t>{0, 5, 2, 3, 4, 1, 6, 7}; }))
      << run.Output();

  // A new configuration of ten inputs keeps the swap.
  ASSERT_EQ(run.connection.SendMessageToSession(DaemonInputsConfig(10)), 0);
  ASSERT_TRUE(WaitUntilTrue([&] { return view.List().size() == 10; })) << run.Output();
  EXPECT_EQ(view.List(), (std::vector<int32_t>{0, 5, 2, 3, 4, 1, 6, 7, 8, 9}));
  ASSERT_TRUE(WaitUntilTrue([&] { return view.Shown() == std::vector<int32_t>{0, 5, 2, 3, 4, 1, 6, 7}; }))
      << run.Output();
  // The daemon answered the keyed request that ended the last update.
  EXPECT_TRUE(WaitUntilTrue([&] { return view.GetUpdateSerial() == -1; })) << view.GetUpdateSerial();

  const std::string output = run.DaemonOutput();
  EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;
  EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
}

}  // namespace
}  // namespace msgkit
