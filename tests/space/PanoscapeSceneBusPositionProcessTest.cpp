// PanoscapeSceneBusPositionProcessTest.cpp — the bus mode of a shown Panoscape view on the real mixer daemon: presses and drags place the bus, which another mixer client sees.
#include "space/PanoscapeGraphicsScene.h"

#include "controlpoints/ComponentCodes.h"
#include "space/MapGeometry.h"
#include "space/PanoscapeGraphicsView.h"
#include "space/SceneTestSupport.h"
#include "widgets/MixerChainTestSupport.h"

#include <QMouseEvent>

#include <gtest/gtest.h>

#include <string>

namespace msgkit {
namespace {

// Sends mouse events to a shown view in bus position mode and lets a separate mixer client judge
// the result. The drag travels from the viewport through the scene and the mixer chain to the
// daemon, which passes it on to the client. The client has to report READY before the first press,
// and its exit code says whether it saw what it expected.
TEST(PanoscapeSceneBusPositionProcessTest, BusModeMovesTheBusForOtherMixerClients) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  msgkit_test::MixerChain run;
  ASSERT_TRUE(run.Started()) << run.Output();
  msgkit_test::FakeSceneHost host;
  msgkit_test::SceneAutomationGateway automation;
  PanoscapeGraphicsScene scene(kMapSlotA, &host, &automation, &run.chain);
  // Bus 2 becomes the scene's own bus, the one that presses and drags move.
  scene.SetBaseAddress(ControlPointAddress(component::kBus, component::kPosition, 2));
  scene.SetPanoscapeID(3);
  PanoscapeGraphicsView view(&scene);
  view.resize(1100, 1100);
  view.show();

  msgkit_test::PythonPeer client(msgkit_test::MixerClientScript(), "bus_position", run.mixerPort);
  ASSERT_TRUE(client.Started());
  ASSERT_TRUE(client.WaitForLine("READY")) << client.Output() << run.Output();
  scene.SetEditingMode(kEditModeBusPosition, false);
  QWidget* viewport = view.viewport();
  const auto send = [&](QEvent::Type type, const Point& map, Qt::MouseButtons held) {
    // Goes from map units to scene units to viewport pixels, since a mouse event carries widget
    // coordinates.
    const QPoint at = view.mapFromScene(ToSceneCoordinates(map));
    // Follows Qt's convention: a move names no button of its own and reports the left one as held,
    // while a release names the left button with none held any more.
    QMouseEvent event(type, QPointF(at), QPointF(viewport->mapToGlobal(at)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
  };
  send(QEvent::MouseButtonPress, Point(100, -200), Qt::LeftButton);
  send(QEvent::MouseMove, Point(-300, 40), Qt::LeftButton);
  send(QEvent::MouseButtonRelease, Point(-300, 40), Qt::NoButton);
  // Waits for the client to exit. This comes before the daemon's output is searched, so that
  // output covers the whole drag.
  EXPECT_EQ(client.Finish(), 0) << client.Output() << run.Output();

  const std::string output = run.DaemonOutput();
  EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;
  EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
}

}  // namespace
}  // namespace msgkit
