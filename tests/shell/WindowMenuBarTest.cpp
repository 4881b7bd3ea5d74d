// WindowMenuBarTest.cpp — every window type opens wide enough to show all its menus.
#include "shell/WindowFactory.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/MappingTestSupport.h"
#include "msgkit/message/Message.h"
#include "qtsupport/OrvApplication.h"
#include "qtsupport/WindowLaunch.h"
#include "qtsupport/WindowTypes.h"
#include "shell/SonavoTestSupport.h"
#include "widgets/DelayFaderWidget.h"
#include "widgets/OrvPageView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenuBar>
#include <QPointer>
#include <QToolButton>

#include <string>
#include <vector>

namespace msgkit {
namespace {

using namespace component;

OrvApplication* MakeMenuBarTestApplication() {
  Queue<String> args;
  (void)args.AppendItem(String("sonavo"));
  SetWindowFactory(&CreateWindowOfType);
  return CreateOrvApplication(args);
}

// The menus that the bar's "»" extension holds instead of the bar itself.
std::vector<std::string> MenusBehindTheExtension(QMenuBar& bar) {
  std::vector<std::string> hidden;
  const auto* extension = bar.findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"));
  if (extension == nullptr || extension->isHidden()) return hidden;
  for (QAction* action : bar.actions()) {
    if (!action->isVisible()) continue;
    if (!bar.rect().contains(bar.actionGeometry(action))) hidden.push_back(action->text().toStdString());
  }
  if (hidden.empty()) hidden.push_back("(extension shown)");
  return hidden;
}

// Each window type opened as the program opens it (paged views with a frame of eight
// inputs and outputs, four auxes, one bus, so that they take their strips' size).
TEST(WindowMenuBarTest, EveryWindowTypeShowsAllItsMenusAtItsOpeningSize) {
  sonavo_test::SonavoEnvironment environment;  // host daemon ports of its own
  OrvApplication* app = MakeMenuBarTestApplication();
  ASSERT_NE(app, nullptr);
  Queue<String> args;
  ASSERT_EQ(args.AppendItem(String("sonavo")), 0);
  const ControlPointValue frame =
      testkit::ConfigOf({{kInput, 0, 7}, {kOutput, 0, 7}, {kAux, 0, 3}, {kBus, 0, 0}, {kSystem, 0, 0}});
  for (uint32_t type = kFirstWindowType; type <= kLastWindowType; ++type) {
    const std::string name = GetWindowTypeName(type).toStdString();
    SCOPED_TRACE(name);
    QPointer<OrvWindow> window = CreateWindowFromMessage(args, Message(type), 0xFFFFFFFF, true);
    ASSERT_FALSE(window.isNull());
    QCoreApplication::processEvents();
    const QList<OrvPageView*> views = window->findChildren<OrvPageView*>();
    for (OrvPageView* view : views) view->ControlPointValueUpdated(FrameConfigAddress(), frame);
    if (!views.isEmpty()) {
      QCoreApplication::processEvents();
      window->DoInitialResize();
      QCoreApplication::processEvents();
    }
    QMenuBar* bar = window->menuBar();
    ASSERT_NE(bar, nullptr);
    const std::vector<std::string> hidden = MenusBehindTheExtension(*bar);
    std::string list;
    for (const std::string& menu : hidden) list += " " + menu;
    EXPECT_TRUE(hidden.empty()) << name << " at " << window->width() << " px hides:" << list;
    delete window.data();
  }
  delete app;
}

}  // namespace
}  // namespace msgkit
