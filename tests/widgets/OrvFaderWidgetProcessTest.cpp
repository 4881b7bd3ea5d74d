// OrvFaderWidgetProcessTest.cpp — a level fader on a window's whole chain to the mixer daemon: a client's level moves it, a drag reaches the client.
#include "widgets/OrvFader.h"

#include "MixerChainTestSupport.h"
#include "controlpoints/ComponentCodes.h"
#include "util/ValueNormalizerFactory.h"

#include <gtest/gtest.h>

#include <QMouseEvent>

#include <cmath>
#include <string>

namespace msgkit {
namespace {

using msgkit_test::WaitUntilTrue;

void Mouse(QWidget& widget, QEvent::Type type, int y) {
  const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, QPointF(10, y), widget.mapToGlobal(QPointF(10, y)), Qt::LeftButton, buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(&widget, &event);
}

TEST(OrvFaderWidgetProcessTest, FollowsTheClientsLevelAndSendsADrag) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  msgkit_test::MixerChain run;
  ASSERT_TRUE(run.Started()) << run.Output();

  OrvDecibelFaderWidget fader(false, &run.chain, nullptr, nullptr);
  fader.SetNormalizer(GetFaderLevelNormalizer());
  fader.SetBaseAddress(ControlPointAddress(component::kInput, component::kLevel, 2));
  fader.resize(21, 145);
  fader.show();

  // The client sets input 3 to -20 dB; the fader's thumb goes there.
  msgkit_test::PythonPeer client(msgkit_test::MixerClientScript(), "fader", run.mixerPort);
  ASSERT_TRUE(client.Started());
  ASSERT_TRUE(client.WaitForLine("READY moved")) << client.Output() << run.Output();
  ASSERT_TRUE(WaitUntilTrue([&] { return std::fabs(fader.GetRawValue().GetFloat(99.0f) + 20.0f) < 0.1f; }))
      << run.Output();
  const int32_t thumb = fader.GetThumbPosition(145);
  EXPECT_GT(thumb, 11);
  EXPECT_LT(thumb, 133);

  // The user drags the thumb past the top: +10 dB reaches the client.
  ASSERT_TRUE(client.Continue());
  Mouse(fader, QEvent::MouseButtonPress, thumb);
  Mouse(fader, QEvent::MouseMove, thumb - 60);
  Mouse(fader, QEvent::MouseMove, -40);
  Mouse(fader, QEvent::MouseButtonRelease, -40);
  EXPECT_EQ(fader.GetNormalizedValue(), ControlPointValue(1.0f));
  EXPECT_EQ(client.Finish(), 0) << client.Output() << run.Output();

  const std::string output = run.DaemonOutput();
  EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;
  EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
}

}  // namespace
}  // namespace msgkit
