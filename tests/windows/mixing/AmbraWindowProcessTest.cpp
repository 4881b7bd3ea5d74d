// AmbraWindowProcessTest.cpp — the Ambra view on the mixer daemon: unit columns and paging, input cells, mode texts, zone writes and linked, policy-checked drags that another client reads.
#include "windows/mixing/AmbraWindow.h"

#include "automation/ProxyControlPointValueUpdateGateway.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointTestSupport.h"
#include "widgets/MixerChainTestSupport.h"
#include "widgets/OrvComboBoxWidget.h"
#include "windows/mixing/AmbraColumn.h"
#include "windows/mixing/AmbraDelaysDisplayWidget.h"
#include "windows/mixing/AmbraDisplayWidget.h"
#include "windows/mixing/AmbraERDampingDisplayWidget.h"
#include "windows/mixing/AmbraZones.h"
#include "windows/mixing/ERRegion.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>

#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using namespace component;
using msgkit_test::WaitUntilTrue;

constexpr int32_t kAmbraUnits = 10;

// Inputs 0-3 and 8 on one card, then one Ambra card per unit 0-9.
msgkit::MessageRef AmbraConfig() {
  msgkit_test::MixerCard inputs;
  inputs.rows = {{{0}, {1}, {2}, {3}}, {{8}}};
  std::vector<msgkit_test::MixerCard> cards{inputs};
  for (int32_t unit = 0; unit < kAmbraUnits; ++unit) {
    msgkit_test::MixerCard card;
    card.cardType = 18;
    card.ambraid = unit;
    cards.push_back(card);
  }
  return msgkit_test::MixerConfig(cards, 2, 4, 1);
}

// A page view state whose primary pager shows `visible` columns from the first.
Message PagerState(int32_t visible) {
  Message state;
  MessageRef pager = ObtainMessageFromPool();
  EXPECT_TRUE(pager);
  EXPECT_EQ(pager->AppendInt32("firstcell", 0), 0);
  EXPECT_EQ(pager->AppendInt32("visiblecells", visible), 0);
  EXPECT_EQ(state.AppendMessage("hpager", pager), 0);
  return state;
}

// The chain, with writes refused to the addresses in `denied`, as a policy without the
// privilege for them would.
class AmbraPolicyGateway : public ProxyControlPointValueUpdateGateway {
 public:
  explicit AmbraPolicyGateway(IControlPointValueUpdateGateway* chain)
      : ProxyControlPointValueUpdateGateway(ControlPointValueUpdateGatewayRef(chain, false)) {}
  [[nodiscard]] bool IsActionPermitted(int32_t action, const ControlPointAddress* address) const override {
    if (action != 0 || address == nullptr) return true;
    for (const ControlPointAddress& a : denied) {
      if (a == *address) return false;
    }
    return true;
  }
  std::vector<ControlPointAddress> denied;
};

void AmbraMouse(QWidget& w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
                Qt::KeyboardModifiers modifiers) {
  QMouseEvent event(type, QPointF(at), QPointF(w.mapToGlobal(at)), button, buttons, modifiers);
  QApplication::sendEvent(&w, &event);
}

class AmbraWindowProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    run = std::make_unique<msgkit_test::MixerChain>();
    ASSERT_TRUE(run->Started()) << run->Output();
    ASSERT_EQ(run->connection.SendMessageToSession(AmbraConfig()), 0);
  }
  void TearDown() override {
    if (!run) return;
    const std::string output = run->DaemonOutput();
    EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;
    EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
  }
  // A view showing up to `visible` columns, with its columns built from the daemon's configuration.
  // Sets one address through the daemon as another client would; true once it was handled.
  bool ClientSets(const std::string& address, const std::string& value) {
    msgkit_test::PythonPeer client(msgkit_test::MixerClientScript(), "set", run->mixerPort, {address, value});
    if (!client.Started()) return false;
    const int code = client.Finish();
    EXPECT_EQ(code, 0) << client.Output();
    return code == 0;
  }
  std::unique_ptr<AmbraView> ShowView(int32_t visible, uint32_t columns,
                                      IControlPointValueUpdateGateway* mixer = nullptr) {
    auto view = std::make_unique<AmbraView>(&run->chain, mixer != nullptr ? mixer : &run->chain, nullptr);
    view->RestoreState(PagerState(visible));
    view->SetClock([] { return uint64_t(1000); });
    view->resize(1800, 750);
    view->show();
    EXPECT_TRUE(WaitUntilTrue([&] { return view->GetNumStrips() == columns; }))
        << view->GetNumStrips() << run->Output();
    return view;
  }
  AmbraColumn* Column(AmbraView& view, uint32_t i) { return qobject_cast<AmbraColumn*>(view.GetStrip(i)); }

  testkit::FrameTranslatorScope translator;
  std::unique_ptr<msgkit_test::MixerChain> run;
};

TEST_F(AmbraWindowProcessTest, ColumnsFollowTheDaemonsUnitsEightAtMost) {
  struct Row {
    const char* name;
    int32_t visible;
    uint32_t columns;
  };
  // The pager opens on one column; it grows to eight, never to all ten units.
  const Row rows[] = {{"default pager", 1, 1}, {"three", 3, 3}, {"eight", 8, 8}, {"more than eight", 12, 8}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto view = ShowView(row.visible, row.columns);
    ASSERT_EQ(view->GetNumStrips(), row.columns);
    for (uint32_t i = 0; i < row.columns; ++i) {
      ASSERT_NE(Column(*view, i), nullptr);
      EXPECT_EQ(Column(*view, i)->GetDampingGraph()->GetUnit(), int16_t(i));
    }
  }
  // Paging forward by a window shows the two units left over in the first columns.
  auto view = ShowView(8, 8);
  ASSERT_TRUE(view->GetPrimaryPager()->Page(true, Qt::NoModifier));
  auto units = [&] {
    std::vector<int16_t> out;
    for (uint32_t i = 0; i < view->GetNumStrips(); ++i) out.push_back(Column(*view, i)->GetDampingGraph()->GetUnit());
    return out;
  };
  const std::vector<int16_t> lastPage = {8, 9, -1, -1, -1, -1, -1, -1};
  EXPECT_TRUE(WaitUntilTrue([&] { return units() == lastPage; })) << ::testing::PrintToString(units());
}

TEST_F(AmbraWindowProcessTest, InputCellsStepThroughTheDaemonsInputs) {
  auto view = ShowView(1, 1);
  const ControlPointValueNormalizerRef normalizer = view->GetInputNormalizer();
  ASSERT_TRUE(normalizer);
  // Position -1..4 over the daemon's inputs 0-3 and 8; an input it does not have reads as none.
  const int32_t inputs[] = {-1, 0, 1, 2, 3, 8};
  ASSERT_TRUE(WaitUntilTrue([&] { return normalizer->Denormalize(ControlPointValue(1.0f)).GetInt32(-99) == 8; }));
  for (int32_t p = 0; p < 6; ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(normalizer->Denormalize(ControlPointValue(float(p) / 5.0f)).GetInt32(-99), inputs[p]);
    EXPECT_FLOAT_EQ(normalizer->Normalize(ControlPointValue(inputs[p])).GetFloat(-1.0f), float(p) / 5.0f);
  }
  EXPECT_FLOAT_EQ(normalizer->Normalize(ControlPointValue(int32_t(6))).GetFloat(-1.0f), 0.0f);
}

TEST_F(AmbraWindowProcessTest, ModeTextFollowsWhatAnotherClientSets) {
  auto view = ShowView(1, 1);
  AmbraColumn* column = Column(*view, 0);
  ASSERT_NE(column, nullptr);
  struct Row {
    const char* name;
    int32_t mode;
    const char* text;
    bool reverb, er, disabled;
  };
  const Row rows[] = {
      {"reverberation", kReverb, "Reverberation", true, false, false},
      {"early reflection", kEarlyReflection, "Early Reflection", false, true, false},
      {"disabled", -1, "Disabled", false, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // (Ambra, Type, 0), set through the daemon and echoed by the frame.
    msgkit_test::PythonPeer client(msgkit_test::MixerClientScript(), "set", run->mixerPort,
                                   {"-105,-38,0", "i" + std::to_string(row.mode)});
    ASSERT_TRUE(client.Started());
    EXPECT_EQ(client.Finish(), 0) << client.Output();
    EXPECT_TRUE(WaitUntilTrue([&] { return column->GetModeCombo()->currentText() == QLatin1String(row.text); }))
        << column->GetModeCombo()->currentText().toStdString() << run->Output();
    EXPECT_EQ(column->GetReverbFrame()->isVisibleTo(column), row.reverb);
    EXPECT_EQ(column->GetERFrame()->isVisibleTo(column), row.er);
    EXPECT_EQ(column->GetDisabledPanel()->isVisibleTo(column), row.disabled);
  }
}

TEST_F(AmbraWindowProcessTest, ZoneChoiceWritesBothMatricesThatAnotherClientReads) {
  auto view = ShowView(1, 1);
  AmbraColumn* column = Column(*view, 0);
  ASSERT_NE(column, nullptr);
  // The zone choice is shown in early-reflection mode.
  msgkit_test::PythonPeer mode(msgkit_test::MixerClientScript(), "set", run->mixerPort,
                               {"-105,-38,0", "i" + std::to_string(kEarlyReflection)});
  ASSERT_TRUE(mode.Started());
  ASSERT_EQ(mode.Finish(), 0) << mode.Output();
  ASSERT_TRUE(WaitUntilTrue([&] { return column->GetZoneCombo()->isVisible(); })) << run->Output();
  // (Ambra, EarlyReflection, Input|Output, Config, 0).
  msgkit_test::PythonPeer client(msgkit_test::MixerClientScript(), "watch", run->mixerPort,
                                 {"-105,-77,-114,-95,0", "-105,-77,-113,-95,0"});
  ASSERT_TRUE(client.Started());
  ASSERT_TRUE(client.WaitForLine("READY")) << client.Output();
  struct Row {
    const char* name;
    int choice;
    int32_t input, output;
    size_t regions;
  };
  // Each choice differs from the one before in both matrices, the first from the frame's 0/0.
  const Row rows[] = {
      {"four 4-channel zones", 2, 13, 4, 4},
      {"one 16-channel zone", 0, 4, 0, 1},
      {"two 8-channel zones", 1, 5, 2, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const size_t mark = client.Output().size();
    column->GetZoneCombo()->setCurrentIndex(row.choice);
    Q_EMIT column->GetZoneCombo()->activated(row.choice);
    EXPECT_TRUE(client.WaitForLineFrom(mark, "VALUE -105,-77,-114,-95 3 " + std::to_string(row.input) + "\n"))
        << client.Output();
    EXPECT_TRUE(client.WaitForLineFrom(mark, "VALUE -105,-77,-113,-95 3 " + std::to_string(row.output) + "\n"))
        << client.Output();
    EXPECT_TRUE(WaitUntilTrue([&] { return column->GetRegions().size() == row.regions; }))
        << column->GetRegions().size();
  }
  // Custom is only shown: choosing it writes nothing. The frame echoes every write, so
  // the 5/2 may come again; a value another client writes afterwards closes the watch.
  const size_t mark = client.Output().size();
  column->GetZoneCombo()->setCurrentIndex(kERZoneChoiceCustom);
  Q_EMIT column->GetZoneCombo()->activated(kERZoneChoiceCustom);
  msgkit_test::PythonPeer closing(msgkit_test::MixerClientScript(), "set", run->mixerPort,
                                  {"-105,-77,-114,-95,0", "i7"});
  ASSERT_TRUE(closing.Started());
  ASSERT_EQ(closing.Finish(), 0) << closing.Output();
  ASSERT_TRUE(client.WaitForLineFrom(mark, "VALUE -105,-77,-114,-95 3 7\n")) << client.Output();
  const std::string after = client.Output().substr(mark);
  for (size_t at = 0, end; (end = after.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = after.substr(at, end - at);
    if (line == "VALUE -105,-77,-114,-95 3 7") break;
    EXPECT_TRUE(line == "VALUE -105,-77,-114,-95 3 5" || line == "VALUE -105,-77,-113,-95 3 2") << line;
  }
  ASSERT_TRUE(client.SendLine("STOP"));
  EXPECT_EQ(client.Finish(), 0) << client.Output();
}

TEST_F(AmbraWindowProcessTest, ReverbTimeDragReachesTheLinkedUnitsItMayWrite) {
  AmbraPolicyGateway policy(&run->chain);
  // (Ambra, Reverb, Duration, 2): the policy leaves unit 3's reverb time alone.
  policy.denied.push_back(ControlPointAddress(kAmbra, kReverb, kDuration, 2));
  auto view = ShowView(8, 8, &policy);
  AmbraColumn* column = Column(*view, 0);
  ASSERT_NE(column, nullptr);
  msgkit_test::PythonPeer mode(msgkit_test::MixerClientScript(), "set", run->mixerPort,
                               {"-105,-38,0", "i" + std::to_string(kReverb)});
  ASSERT_TRUE(mode.Started());
  ASSERT_EQ(mode.Finish(), 0) << mode.Output();
  AmbraDisplayWidget* graph = column->GetReverbGraph();
  ASSERT_TRUE(WaitUntilTrue([&] { return graph->isVisible() && graph->width() > 20; })) << run->Output();
  // Units 1, 2, 3 and 10 of the configuration, and unit 13, which it does not have.
  msgkit_test::PythonPeer client(msgkit_test::MixerClientScript(), "watch", run->mixerPort,
                                 {"-105,-78,-62,0", "-105,-78,-62,1", "-105,-78,-62,2", "-105,-78,-62,9",
                                  "-105,-78,-62,12"});
  ASSERT_TRUE(client.Started());
  ASSERT_TRUE(client.WaitForLine("READY")) << client.Output();
  struct Row {
    const char* name;
    int dy;
    const char* value;  // the reverb time, as the client prints it
  };
  // A right drag with Ctrl moves the time of every linked unit, from the pressed time
  // down to 0.2 s when dragged up, and on down up to 10 s (the pressed time at the top).
  const Row rows[] = {{"far up", -4000, "2 0.2000000029"}, {"far down", 100000, "2 10.0\n"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const size_t mark = client.Output().size();
    const QPoint start(graph->width() / 2, graph->height() / 2);
    AmbraMouse(*graph, QEvent::MouseButtonPress, start, Qt::RightButton, Qt::RightButton, Qt::ControlModifier);
    AmbraMouse(*graph, QEvent::MouseMove, start + QPoint(0, row.dy), Qt::NoButton, Qt::RightButton,
               Qt::ControlModifier);
    AmbraMouse(*graph, QEvent::MouseButtonRelease, start + QPoint(0, row.dy), Qt::RightButton, Qt::NoButton,
               Qt::ControlModifier);
    for (const char* unit : {"-105,-78,-62 ", "-105,-78,-62,1 ", "-105,-78,-62,9 "}) {
      EXPECT_TRUE(client.WaitForLineFrom(mark, std::string("VALUE ") + unit + row.value)) << unit << client.Output();
    }
  }
  // A value another client writes afterwards closes the watch: the denied unit and the
  // unit outside the configuration were never written.
  msgkit_test::PythonPeer closing(msgkit_test::MixerClientScript(), "set", run->mixerPort, {"-105,-78,-62,0", "f5"});
  ASSERT_TRUE(closing.Started());
  ASSERT_EQ(closing.Finish(), 0) << closing.Output();
  ASSERT_TRUE(client.WaitForLine("VALUE -105,-78,-62 2 5.0\n")) << client.Output();
  const std::string out = client.Output().substr(client.Output().find("READY"));
  EXPECT_EQ(out.find("VALUE -105,-78,-62,2 2 "), std::string::npos) << out;
  EXPECT_EQ(out.find("VALUE -105,-78,-62,12 2 "), std::string::npos) << out;
  ASSERT_TRUE(client.SendLine("STOP"));
  EXPECT_EQ(client.Finish(), 0) << client.Output();
}

TEST_F(AmbraWindowProcessTest, DelaysDragMovesOnlyACompleteTapAndOnlyWhatThePolicyAllows) {
  AmbraPolicyGateway policy(&run->chain);
  // (Ambra, Channel, EarlyReflection, Level, 0, 0): tap 1's level is not this user's.
  policy.denied.push_back(ControlPointAddress(kAmbra, kChannel, kEarlyReflection, kLevel, 0));
  auto view = ShowView(1, 1, &policy);
  AmbraColumn* column = Column(*view, 0);
  ASSERT_NE(column, nullptr);
  ASSERT_TRUE(ClientSets("-105,-38,0", "i" + std::to_string(kEarlyReflection)));
  ASSERT_TRUE(WaitUntilTrue([&] { return !column->GetRegions().empty() && column->GetRegions()[0]->isVisible(); }))
      << run->Output();
  AmbraDelaysDisplayWidget* graph = column->GetRegions()[0]->GetDelaysGraph();
  // Tap 1 complete (delay and level), tap 2 only its delay.
  ASSERT_TRUE(ClientSets("-105,-40,-77,-53,0,0", "i2400"));
  ASSERT_TRUE(ClientSets("-105,-40,-77,-94,0,0", "f-3.0"));
  ASSERT_TRUE(ClientSets("-105,-40,-77,-53,0,1", "i100"));
  ASSERT_TRUE(WaitUntilTrue([&] {
    const ControlPointValue* level = graph->GetTapValue(kLevel, 0);
    const ControlPointValue* delay = graph->GetTapValue(kDelay, 1);
    return graph->isVisible() && level != nullptr && level->GetType() == kValueTypeFloat && delay != nullptr &&
           delay->GetType() == kValueTypeInt32;
  })) << run->Output();
  msgkit_test::PythonPeer client(msgkit_test::MixerClientScript(), "watch", run->mixerPort,
                                 {"-105,-40,-77,-53,0,0", "-105,-40,-77,-94,0,0", "-105,-40,-77,-53,0,1"});
  ASSERT_TRUE(client.Started());
  ASSERT_TRUE(client.WaitForLine("READY")) << client.Output();
  // The values the client is told first.
  for (const char* known : {"VALUE -105,-40,-77,-53 3 2400\n", "VALUE -105,-40,-77,-94 2 ",
                            "VALUE -105,-40,-77,-53,0,1 3 100\n"}) {
    ASSERT_TRUE(client.WaitForLine(known)) << known << client.Output();
  }
  const size_t mark = client.Output().size();

  // A press where tap 2 would be picks tap 1: the incomplete tap cannot be dragged.
  const QPoint press(graph->XForDelay(100), graph->height() / 2);
  AmbraMouse(*graph, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  EXPECT_EQ(graph->GetDragTap(), 0);
  AmbraMouse(*graph, QEvent::MouseMove, press + QPoint(40, 20), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  AmbraMouse(*graph, QEvent::MouseButtonRelease, press + QPoint(40, 20), Qt::LeftButton, Qt::NoButton,
             Qt::NoModifier);
  ASSERT_TRUE(ClientSets("-105,-40,-77,-53,0,1", "i200"));  // closes the watch
  ASSERT_TRUE(client.WaitForLineFrom(mark, "VALUE -105,-40,-77,-53,0,1 3 200\n")) << client.Output();
  const std::string after = client.Output().substr(mark);
  // Tap 1's delay moved; its refused level and tap 2 were never written.
  EXPECT_NE(after.find("VALUE -105,-40,-77,-53 3 "), std::string::npos) << after;
  EXPECT_EQ(after.find("VALUE -105,-40,-77,-53 3 2400\n"), std::string::npos) << after;
  EXPECT_EQ(after.find("VALUE -105,-40,-77,-94 "), std::string::npos) << after;
  EXPECT_EQ(after.find("VALUE -105,-40,-77,-53,0,1 3 "), after.find("VALUE -105,-40,-77,-53,0,1 3 200\n")) << after;
  ASSERT_TRUE(client.SendLine("STOP"));
  EXPECT_EQ(client.Finish(), 0) << client.Output();
}

}  // namespace
}  // namespace msgkit
