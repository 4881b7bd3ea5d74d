// EQColumnProcessTest.cpp — EQ columns on the mixer daemon: the bands its configuration gives each channel, and a handle drag that reaches the daemon.
#include "windows/mixing/EQColumn.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointTestSupport.h"
#include "controlpoints/SingleAddressSet.h"
#include "controlpoints/SingleValueSet.h"
#include "widgets/MixerChainTestSupport.h"
#include "windows/mixing/BandsView.h"
#include "windows/mixing/EQDisplayWidget.h"
#include "windows/mixing/EQResponseCurve.h"
#include "windows/mixing/DynamicsModeButton.h"
#include "windows/mixing/EQView.h"
#include "windows/mixing/ExtrasFrame.h"
#include "windows/mixing/MakeupGainLabelWidget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QtTest/QTest>

#include <vector>

namespace msgkit {
namespace {

using namespace component;
using msgkit_test::WaitUntilTrue;

// Runs EQ columns, their dynamics frames and a single band graph against a running mixer daemon.
// Each test sends the daemon a configuration, then polls with WaitUntilTrue until the widgets show
// it, because the answers arrive asynchronously. Edits travel the other way: a click or drag
// writes through the chain, and a probe subscription reads back the value the daemon holds. The
// fixture owns the chain and the tests keep their views and graphs as locals, so the widgets are
// gone before the chain is.
ControlPointAddress InputBand(int16_t kind, int16_t channel, int16_t band) {
  return ControlPointAddress(kInput, kEQ, kind, channel, band);
}

// Keeps the last value of every address it is subscribed to.
struct DaemonValueProbe : IControlPointValueSubscriber {
  explicit DaemonValueProbe(IControlPointValueUpdateGateway* g) : IControlPointValueSubscriber(g) {}
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override {
    if (address == watched) last = value;
  }
  // Must be set before subscribing: updates for other addresses are dropped, and last stays unset
  // until one matches.
  ControlPointAddress watched;
  ControlPointValue last;
};

// Delivers the event synchronously, so the widget has handled it when this returns. The first
// button argument is the one that changed and the second is the set held afterwards: a move passes
// NoButton with the left one held, a release passes the left one with none held.
void SendMouse(QWidget& w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QMouseEvent event(type, QPointF(at), QPointF(w.mapToGlobal(at)), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(&w, &event);
}

class EQColumnProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    // Started anew for each test, so no configuration or band setting carries over from another
    // one.
    run = std::make_unique<msgkit_test::MixerChain>();
    ASSERT_TRUE(run->Started()) << run->Output();
  }
  void TearDown() override {
    // TearDown also runs when SetUp stopped at its first assertion, before the chain was created.
    if (!run) return;
    const std::string output = run->DaemonOutput();
    // A memory or undefined-behaviour report from the daemon fails the test even if the widgets
    // showed the right values.
    EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;
    EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
  }

  // The configuration travels with its mappings named by address text: this process
  // must read the names the daemon writes, as Sonavo does with the same translator.
  testkit::FrameTranslatorScope translator;
  // Declared after the translator, so it is destroyed first and the translator stays in place for
  // as long as the chain runs.
  std::unique_ptr<msgkit_test::MixerChain> run;
};

TEST_F(EQColumnProcessTest, EachColumnShowsTheBandsTheDaemonGivesItsChannel) {
  EQView view(kInput, &run->chain, &run->chain);
  // A window without saved settings restores defaults: the pager then shows 8.
  MessageRef noSettings = ObtainMessageFromPool(0);
  ASSERT_TRUE(noSettings);
  view.RestoreState(*noSettings);
  view.SetClock([] { return uint64_t(1000); });  // updates wait for the daemon's answers
  view.resize(3000, 600);
  view.show();
  // Inputs 0-1 with five bands, 2-3 with three, 4 without EQ.
  ASSERT_EQ(run->connection.SendMessageToSession(msgkit_test::DaemonConfig({{0, 2, 5}, {2, 2, 3}, {4, 1, 0}})), 0);

  // The position is the input channel. Input 4 still gets a column, with an empty band list.
  const std::vector<std::vector<int16_t>> want = {
      {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}, {0, 1, 2}, {0, 1, 2}, {}};
  auto shown = [&] {
    std::vector<std::vector<int16_t>> out;
    // The view may show more strips than the configuration names, so only the first five are
    // compared.
    for (uint32_t i = 0; i < view.GetNumStrips() && i < want.size(); ++i) {
      EQDisplayWidget* graph = view.GetColumn(i)->GetGraph();
      // A strip that does not yet have its channel ends the list early. The result is then shorter
      // than the wanted one, and polling goes on instead of comparing a half-built view.
      if (graph->GetSection() != kInput || graph->GetChannel() != int16_t(i)) break;
      out.push_back(graph->GetBandList());
    }
    return out;
  };
  // Streamed only when the assertion fails. It lists channel and band count for each strip, so
  // "0/5" is input 0 with five bands.
  auto describe = [&] {
    std::string text = std::to_string(view.GetNumStrips()) + " strips:";
    for (uint32_t i = 0; i < view.GetNumStrips(); ++i) {
      const EQDisplayWidget* graph = view.GetColumn(i)->GetGraph();
      text += " " + std::to_string(graph->GetChannel()) + "/" + std::to_string(graph->GetBandList().size());
    }
    return text;
  };
  ASSERT_TRUE(WaitUntilTrue([&] { return shown() == want; })) << describe() << "\n" << run->Output();
  // Each column's band table holds one band column per band of its channel.
  auto tables = [&] {
    // The tables are polled on their own, since a graph that already lists its bands does not mean
    // that the table beside it has been filled.
    std::vector<size_t> out;
    for (uint32_t i = 0; i < view.GetNumStrips() && i < want.size(); ++i) {
      out.push_back(view.GetColumn(i)->GetBandsView()->GetNumStrips());
    }
    return out;
  };
  const std::vector<size_t> wantTables = {5, 5, 3, 3, 0};
  ASSERT_TRUE(WaitUntilTrue([&] { return tables() == wantTables; })) << run->Output();
}

TEST_F(EQColumnProcessTest, DelayAndDynamicsFramesFollowTheDaemonsUnits) {
  EQView view(kInput, &run->chain, &run->chain);
  MessageRef noSettings = ObtainMessageFromPool(0);
  ASSERT_TRUE(noSettings);
  view.RestoreState(*noSettings);
  view.SetClock([] { return uint64_t(1000); });
  view.resize(3000, 900);
  view.show();
  // Inputs 0-1: delay and two dynamics units; 2-3: one dynamics unit; 4: neither.
  msgkit_test::MixerCard card;
  card.rows = {{{0}, {1}}, {{2}, {3}}, {{4}}};
  // Runs parallel to the rows: the first entry applies to inputs 0 and 1, the second to inputs 2
  // and 3, and the empty one to input 4.
  card.rowProcessing = {{true, 2, true}, {true, 0, false}, {}};
  ASSERT_EQ(run->connection.SendMessageToSession(msgkit_test::MixerConfig({card}, 2, 1, 1)), 0);

  struct Enabled {
    bool delay, unit0, unit1;
    // The defaulted comparison lets whole vectors be compared, so all five columns have to be
    // right in the same poll.
    bool operator==(const Enabled&) const = default;
  };
  const std::vector<Enabled> want = {
      {true, true, true}, {true, true, true}, {false, true, false}, {false, true, false}, {false, false, false}};
  auto shown = [&] {
    std::vector<Enabled> out;
    for (uint32_t i = 0; i < view.GetNumStrips() && i < want.size(); ++i) {
      const EQColumn* column = view.GetColumn(i);
      // The frames exist for every channel and are disabled, not removed, where the daemon offers
      // no such unit. That is why they can be used without a null check.
      out.push_back({column->GetDelayArea()->isEnabled(), column->GetDynamicsFrame(0)->isEnabled(),
                     column->GetDynamicsFrame(1)->isEnabled()});
    }
    return out;
  };
  ASSERT_TRUE(WaitUntilTrue([&] { return shown() == want; })) << run->Output();
}

// The daemon lists inputs of the second dynamics type: a ratio of 0.05 is a gate there
// and an expander elsewhere; a mode press reaches the daemon.
TEST_F(EQColumnProcessTest, DynamicsModesFollowTheDaemonsDynamicsTypes) {
  EQView view(kInput, &run->chain, &run->chain);
  MessageRef noSettings = ObtainMessageFromPool(0);
  ASSERT_TRUE(noSettings);
  view.RestoreState(*noSettings);
  view.SetClock([] { return uint64_t(1000); });
  view.resize(3000, 900);
  view.show();
  msgkit_test::MixerCard card;
  // Each input has a row of its own because processing is given per row, and the two need
  // different dynamics types.
  card.rows = {{{0}}, {{1}}};
  card.rowProcessing = {{true, 2, false}, {true, 0, false}};
  ASSERT_EQ(run->connection.SendMessageToSession(msgkit_test::MixerConfig({card}, 2, 1, 1)), 0);
  // The columns 0 and 1 are used directly below, so both have to exist first.
  ASSERT_TRUE(WaitUntilTrue([&] { return view.GetNumStrips() >= 2; })) << run->Output();
  for (int16_t channel = 0; channel < 2; ++channel) {
    const ControlPointAddress ratio(kInput, kDynamics, kRatio, channel);
    // Both inputs get the same 0.05, so any difference between the two units can only come from
    // their dynamics type. The address leaves out the unit and thereby means unit 0, the one read
    // below.
    ASSERT_EQ(run->chain.SetControlPointValues(SingleAddressSet(ratio), SingleValueSet(ControlPointValue(0.05f)),
                                               nullptr, 0),
              0);
  }
  // Puts the checked modes and the caption into one string, such as "Gate, Range". No checked
  // mode, or a second one, gives a different text, and a caption that is missing leaves the end
  // off instead of crashing the poll.
  auto state = [&](uint32_t column) {
    ExtrasFrame* unit = view.GetColumn(column)->GetDynamicsFrame(0);
    std::string out;
    for (const DynamicsModeButton* button : unit->findChildren<DynamicsModeButton*>()) {
      if (button->GetNormalizedValue().GetBool(false)) out += button->text().toStdString() + ", ";
    }
    const auto* caption = unit->findChild<MakeupGainLabelWidget*>();
    return out + (caption != nullptr ? caption->text().toStdString() : std::string());
  };
  ASSERT_TRUE(WaitUntilTrue([&] { return state(0) == "Gate, Range" && state(1) == "Expander, Makeup Gain"; }))
      << state(0) << " / " << state(1) << "\n" << run->Output();

  // Compressor on input 1 writes ratio 1 at the daemon, which every view then shows.
  DynamicsModeButton* compressor = view.GetColumn(1)->GetDynamicsFrame(0)->findChildren<DynamicsModeButton*>()[2];
  QTest::mouseClick(compressor, Qt::LeftButton);
  DaemonValueProbe probe(&run->chain);
  probe.watched = ControlPointAddress(kInput, kDynamics, kRatio, 1);
  // The probe reads the ratio through its own subscription. Its last value starts unset, so the
  // check passes only once a ratio of 1 has been delivered to it, whatever the button itself
  // shows.
  ASSERT_EQ(run->chain.AddMixerSubscription(SingleAddressSet(probe.watched), &probe), 0);
  ASSERT_TRUE(WaitUntilTrue([&] { return probe.last == ControlPointValue(1.0f); }))
      << probe.last.ToDebugString().Cstr() << "\n" << run->Output();
  (void)run->chain.RemoveMixerSubscription(SingleAddressSet(probe.watched), &probe);
}

TEST_F(EQColumnProcessTest, HandleDragWritesItsBandAtTheDaemon) {
  // Gives inputs 0..3 five bands each, so band 3 of input 2 exists.
  ASSERT_EQ(run->connection.SendMessageToSession(msgkit_test::DaemonConfig({{0, 4, 5}})), 0);
  // The graph works without a view or column around it: it gets its bands through the chain once
  // SetChannel names the input.
  EQDisplayWidget graph(&run->chain, nullptr, QColor(Qt::cyan));
  graph.resize(400, 200);
  graph.SetChannel(kInput, 2);
  graph.show();
  // The band list has to arrive before the settings are sent, so that the graph already knows band
  // 3.
  ASSERT_TRUE(WaitUntilTrue([&] { return graph.GetBandList().size() == 5; })) << run->Output();

  // Band 3 of input 2: a parametric +6 dB at 1 kHz, set through the daemon.
  const std::vector<std::pair<ControlPointAddress, ControlPointValue>> settings = {
      {ControlPointAddress(kInput, kEQ, kEnable, 2), ControlPointValue(true)},
      {InputBand(kBandEnable, 2, 3), ControlPointValue(true)},
      {InputBand(kType, 2, 3), ControlPointValue(int32_t(8))},
      {InputBand(kLevel, 2, 3), ControlPointValue(6.0f)},
      {InputBand(kFrequency, 2, 3), ControlPointValue(1000.0f)},
      {InputBand(kQ, 2, 3), ControlPointValue(1.0f)},
  };
  // Sent one at a time. A result of 0 says only that the request was accepted; whether the values
  // took effect is seen by the wait further down.
  for (const auto& [address, value] : settings) {
    ASSERT_EQ(run->chain.SetControlPointValues(SingleAddressSet(address), SingleValueSet(value), nullptr, 0), 0);
  }
  // The width and height passed here must match the resize above, otherwise the computed point
  // misses the handle.
  const int x = FrequencyToX(1000.0f, 400);
  const int y = GainToY(6.0f, 200);
  // Waits until the handle really is at the computed point. A press before the settings have come
  // back could pick up another band or none.
  ASSERT_TRUE(WaitUntilTrue([&] { return graph.FindNearestBand(x, y) == 3; })) << run->Output();

  DaemonValueProbe probe(&run->chain);
  probe.watched = InputBand(kFrequency, 2, 3);
  ASSERT_EQ(run->chain.AddMixerSubscription(SingleAddressSet(probe.watched), &probe), 0);
  SendMouse(graph, QEvent::MouseButtonPress, QPoint(x, y), Qt::LeftButton, Qt::LeftButton);
  // Only x changes, so the drag alters the frequency and keeps the gain at the same height.
  SendMouse(graph, QEvent::MouseMove, QPoint(x + 40, y), Qt::NoButton, Qt::LeftButton);
  SendMouse(graph, QEvent::MouseButtonRelease, QPoint(x + 40, y), Qt::LeftButton, Qt::NoButton);
  // 40 pixels of 400 are one octave: the daemon holds about 2 kHz for band 3.
  ASSERT_TRUE(WaitUntilTrue([&] {
    // The type is tested first because no float may have arrived yet. One pixel is a factor of
    // 2^(1/40), about 35 Hz at 2 kHz, so the 40 Hz margin allows for rounding to whole pixels but
    // not for a drag that is two pixels off.
    return probe.last.GetType() == kValueTypeFloat && std::fabs(probe.last.GetFloat() - 2000.0f) < 40.0f;
  })) << probe.last.ToDebugString().Cstr() << "\n" << run->Output();
  (void)run->chain.RemoveMixerSubscription(SingleAddressSet(probe.watched), &probe);
}

}  // namespace
}  // namespace msgkit
