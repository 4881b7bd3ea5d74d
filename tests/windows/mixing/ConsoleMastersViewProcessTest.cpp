// ConsoleMastersViewProcessTest.cpp — the console view on the mixer daemon's configuration: aux colours and bus assigns from the daemon, a flipped strip's aux send both ways with another client.
#include "windows/mixing/ConsoleMastersView.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointTestSupport.h"
#include "widgets/MixerChainTestSupport.h"
#include "windows/mixing/BusAssignsView.h"
#include "windows/mixing/ConsoleMastersColumn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using namespace component;
using msgkit_test::MixerCard;
using msgkit_test::WaitUntilTrue;

// Inputs 0..3 on one card; auxes 0..3 of types 1, 2, 3, 1 and outputs 0..3 on another.
MessageRef ConsoleFixture(int32_t assigns) {
  MixerCard inputs;
  inputs.rows = {{{0}, {1}, {2}, {3}}};
  MixerCard mains;
  mains.dspid = 57;
  mains.rows = {{{0, 1}, {1, 2}, {2, 3}, {3, 1}}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}};
  return msgkit_test::MixerConfig({inputs, mains}, 16, 1, assigns);
}

ConsoleMastersColumn* StripOf(const ConsoleMastersView& view, int16_t channel) {
  for (uint32_t i = 0; view.GetColumn(i) != nullptr; ++i) {
    if (view.GetColumn(i)->GetChannelIndex() == channel) return static_cast<ConsoleMastersColumn*>(view.GetColumn(i));
  }
  return nullptr;
}

uint32_t AssignButtons(const ConsoleMastersView& view) {
  ConsoleMastersColumn* strip = StripOf(view, 0);
  BusAssignsView* assigns = strip != nullptr ? strip->findChild<BusAssignsView*>() : nullptr;
  return assigns != nullptr ? assigns->GetNumAssignButtons() : 0;
}

TEST(ConsoleMastersViewProcessTest, FollowsTheDaemonsConfigurationAndSendsTheFlippedAuxLevel) {
  // Configuration mappings arrive named by address text, read with Sonavo's translator.
  testkit::FrameTranslatorScope translator;
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  msgkit_test::MixerChain run;
  ASSERT_TRUE(run.Started()) << run.Output();

  ConsoleMastersView view(&run.chain, &run.chain, kConsoleViewFlags, kMastersKnownRegions);
  view.resize(1200, 900);
  MessageRef defaults = ObtainMessageFromPool(0);
  ASSERT_TRUE(defaults);
  view.RestoreState(*defaults);
  view.show();
  MessageRef config = ConsoleFixture(6);
  ASSERT_TRUE(config);
  ASSERT_EQ(run.connection.SendMessageToSession(config), 0);

  auto colours = [&] {
    std::vector<int32_t> out;
    for (int16_t a = 0; a < 4; ++a) out.push_back(view.GetAuxColor(a));
    return out;
  };
  ASSERT_TRUE(WaitUntilTrue([&] { return colours() == std::vector<int32_t>{4, 5, 5, 6} && AssignButtons(view) == 6; }))
      << "assign buttons " << AssignButtons(view) << "\n" << run.Output();

  // Aux 1 is the first of a pair: level aux 2 goes on the faders, pan aux 1 on the knobs.
  view.AuxLabelDoubleClicked(1);
  EXPECT_EQ(view.GetFlipAux(0), 2);
  EXPECT_EQ(view.GetFlipAux(1), 1);
  ConsoleMastersColumn* strip = StripOf(view, 1);
  ASSERT_NE(strip, nullptr);
  const ControlPointAddress send(kInput, kAux, kLevel, 1, 2);
  ASSERT_EQ(strip->GetFader()->GetSubscribedAddress(), send);
  EXPECT_EQ(strip->GetPanKnob()->GetSubscribedAddress(), ControlPointAddress(kInput, kAux, kPan, 1, 1));

  // Another client's send level reaches the flipped fader; the fader's reaches the client.
  msgkit_test::PythonPeer client(msgkit_test::MixerClientScript(), "console", run.mixerPort);
  ASSERT_TRUE(client.Started());
  ASSERT_TRUE(client.WaitForLine("READY sent")) << client.Output() << run.Output();
  ASSERT_TRUE(WaitUntilTrue([&] { return std::fabs(strip->GetFader()->GetRawValue().GetFloat(99.0f) + 20.0f) < 0.1f; }))
      << run.Output();
  ASSERT_TRUE(client.Continue());
  strip->GetFader()->SetRawValue(ControlPointValue(-6.0f), 0);
  EXPECT_EQ(client.Finish(), 0) << client.Output() << run.Output();

  // A configuration with four assign slots leaves four buttons.
  MessageRef fewer = ConsoleFixture(4);
  ASSERT_TRUE(fewer);
  ASSERT_EQ(run.connection.SendMessageToSession(fewer), 0);
  EXPECT_TRUE(WaitUntilTrue([&] { return AssignButtons(view) == 4; })) << AssignButtons(view) << "\n" << run.Output();

  const std::string output = run.DaemonOutput();
  EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;
  EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
}

}  // namespace
}  // namespace msgkit
