// WindowFactoryTest.cpp — the factory's permission check, placeholder windows and the program's life with its windows.
#include "shell/WindowFactory.h"

#include "msgkit/message/Message.h"
#include "qtsupport/OrvApplication.h"
#include "qtsupport/WindowLaunch.h"
#include "qtsupport/WindowTypes.h"
#include "support/LogCapture.h"
#include "windows/admin/NetworkTestDialog.h"
#include "windows/config/ZebConfigWindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <string>

namespace msgkit {
namespace {

// Each test case runs in its own process, so each makes the program's application object.
OrvApplication* MakeApplication() {
  // The list holds just the program name, like a start without arguments.
  Queue<String> args;
  (void)args.AppendItem(String("sonavo"));
  // Installed before the application and its windows exist, since CreateWindowFromMessage is not
  // told which factory to use.
  SetWindowFactory(&CreateWindowOfType);
  return CreateOrvApplication(args);
}

bool RunEventsUntil(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // WaitForMoreEvents blocks until something happens. The 20 ms timer supplies an event, so the
  // condition and the deadline are looked at again even when the windows are idle.
  QTimer tick;
  tick.start(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

TEST(WindowFactoryTest, RefusedTypeIsLoggedByNameAndGivesNoWindow) {
  OrvApplication* app = MakeApplication();
  ASSERT_NE(app, nullptr);
  msgkit_test::LogCapture log(kLogError);
  Queue<String> args;
  ASSERT_EQ(args.AppendItem(String("Sonavo Transport")), 0);
  // The mask has a single bit, and it is not the one for Matrix. The refusal gives a null window
  // and one error line with the type's readable name.
  EXPECT_EQ(CreateWindowOfType(args, MakeTypeCode("ovw<"), 1u << 19), nullptr);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("Couldn't open window of type [Matrix], permission denied!"), std::string::npos);
  // With every mask bit set, permission cannot be the cause of this null result.
  EXPECT_EQ(CreateWindowOfType(args, MakeTypeCode("ovwQ"), 0xFFFFFFFF), nullptr);  // no type: silent
  EXPECT_EQ(log.lines.size(), 1u);
  delete app;
}

TEST(WindowFactoryTest, ProgramRunsUntilItsLastWindowCloses) {
  OrvApplication* app = MakeApplication();
  ASSERT_NE(app, nullptr);
  Queue<String> args;
  ASSERT_EQ(args.AppendItem(String("sonavo")), 0);
  // A QPointer becomes null when its window is destroyed, which is what the waits below test for.
  // A plain pointer would dangle instead.
  QPointer<OrvWindow> first = CreateWindowFromMessage(args, Message(MakeTypeCode("ovw>")), 0xFFFFFFFF, true);
  QPointer<OrvWindow> second = CreateWindowFromMessage(args, Message(MakeTypeCode("ovwD")), 0xFFFFFFFF, true);
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  EXPECT_EQ(first->windowTitle().toStdString(), "[*]Mixer Configuration - SV4");
  EXPECT_EQ(first->GetWindowType(), MakeTypeCode("ovw>"));
  int allDone = 0;
  QObject::connect(app, &OrvApplication::AllDone, app, [&] { ++allDone; });
  app->TaskCompleted();  // start-up is over, as the program's main routine does
  first->close();
  // Closing does not destroy the window at once; the event loop has to run before the pointer
  // clears.
  ASSERT_TRUE(RunEventsUntil([&] { return first.isNull(); }));
  // One window is still open, so AllDone must not have been sent. It follows once the second is
  // gone, and then exactly once.
  EXPECT_EQ(allDone, 0);
  second->close();
  ASSERT_TRUE(RunEventsUntil([&] { return second.isNull(); }));
  EXPECT_EQ(allDone, 1);
  delete app;
}

// Every code of the type range opens a window of that type.
TEST(WindowFactoryTest, EveryWindowTypeOpensItsWindow) {
  OrvApplication* app = MakeApplication();
  ASSERT_NE(app, nullptr);
  Queue<String> args;
  ASSERT_EQ(args.AppendItem(String("sonavo")), 0);
  // Both ends of the range are included, and each value between them must be a valid type, so a
  // gap in the codes would fail here as a null window.
  for (uint32_t type = kFirstWindowType; type <= kLastWindowType; ++type) {
    SCOPED_TRACE(GetWindowTypeName(type).toStdString());
    OrvWindow* window = CreateWindowOfType(args, type, 0xFFFFFFFF);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetWindowType(), type);
    // Deleted within the loop, so no two of these windows exist at the same time.
    delete window;
  }
  delete app;
}

// The configuration window's Network Test entry opens one test window and raises it again later.
TEST(WindowFactoryTest, ConfigurationWindowOpensOneNetworkTestWindow) {
  OrvApplication* app = MakeApplication();
  ASSERT_NE(app, nullptr);
  Queue<String> args;
  ASSERT_EQ(args.AppendItem(String("sonavo")), 0);
  // If the factory returned another window class, the cast would give null and the next line would
  // stop the test.
  auto* window = dynamic_cast<ZebConfigWindow*>(CreateWindowOfType(args, MakeTypeCode("ovw>"), 0xFFFFFFFF));
  ASSERT_NE(window, nullptr);
  MessageRef pong = GetMessageFromPool(MakeTypeCode("!Pr5"));  // the access policies are in: all allowed
  ASSERT_EQ(pong->AppendBool("accessping", true), 0);
  window->MessageReceivedFromAutomation(pong);
  // The entry is reached as a user would reach it, so the window must count as connected and hold
  // its access rights before the action is expected to be enabled.
  window->SetConnectionStates(true, true, false);
  QAction* entry = window->GetCommandAction(ZebConfigCommand::kNetworkTest);
  ASSERT_NE(entry, nullptr);
  ASSERT_TRUE(entry->isEnabled());
  entry->trigger();
  // The dialog is found as a child of the window, which therefore owns it and deletes it along
  // with itself.
  const QList<NetworkTestDialog*> opened = window->findChildren<NetworkTestDialog*>();
  ASSERT_EQ(opened.size(), 1);
  EXPECT_TRUE(opened[0]->isVisible());
  EXPECT_EQ(opened[0]->windowTitle(), "Network Performance Test");
  opened[0]->close();
  EXPECT_FALSE(opened[0]->isVisible());
  entry->trigger();
  // The lists compare by pointer: closing only hid the dialog, and the second trigger shows the
  // same object instead of adding another.
  EXPECT_EQ(window->findChildren<NetworkTestDialog*>(), opened);
  EXPECT_TRUE(opened[0]->isVisible());
  // The window goes before the application object, as Qt widgets must not outlive it.
  delete window;
  delete app;
}

}  // namespace
}  // namespace msgkit
