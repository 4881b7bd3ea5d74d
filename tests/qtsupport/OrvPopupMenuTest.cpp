// OrvPopupMenuTest.cpp — the asynchronous popup menu: one answer per choice with the popped menu's two values.
#include "qtsupport/OrvPopupMenu.h"

#include "GuiTestSupport.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace msgkit {
namespace {

// The tests cover how a popup menu reports a choice through PopupMenuResult: the two values given
// to Go, the id of the item and its action. Go stores the values and opens the menu, or answers at
// once if there is nothing to show. A choice made while the menu is open is held until it hides;
// one triggered on a closed menu is reported immediately. Menus on the stack are built with false
// as first argument, because a true one deletes itself.
class OrvPopupMenuTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
};

TEST_F(OrvPopupMenuTest, EmptyMenuAnswersAtOnceAndDeletesItself) {
  // The menu must be on the heap since it deletes itself. The QPointer turns null when that
  // happens, which makes the deletion observable.
  QPointer<OrvPopupMenu> menu = new OrvPopupMenu(true, nullptr);
  QSignalSpy spy(menu.data(), &OrvPopupMenu::PopupMenuResult);
  menu->Go(4, 5, -1);
  EXPECT_FALSE(menu->isVisible());
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy[0][0].toInt(), 4);
  EXPECT_EQ(spy[0][1].toInt(), 5);
  EXPECT_EQ(spy[0][2].toInt(), -1);
  EXPECT_EQ(spy[0][3].value<QAction*>(), nullptr);
  EXPECT_TRUE(msgkit_test::WaitUntilTrue([&] {
    // Self-deletion is deferred, so the object survives Go and the checks above. Nothing here runs
    // an ordinary event loop, so the deferred delete events are delivered explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return menu.isNull();
  }));
}

// Takes only the first three arguments of the answer, as most callers do.
class ChoiceReceiver : public QObject {
  Q_OBJECT
 public:
  int calls = 0;
  int lastId = 0;
 public Q_SLOTS:
  // Qt lets a slot take fewer arguments than the signal sends; the trailing action is dropped.
  void PopupMenuItemChosen(int, int, int id) {
    ++calls;
    lastId = id;
  }
};

TEST_F(OrvPopupMenuTest, ConstructorConnectsTheReceiversSlot) {
  ChoiceReceiver receiver;
  OrvPopupMenu menu(false, &receiver, SLOT(PopupMenuItemChosen(int, int, int)), nullptr);
  // A null slot means no connection is made, so id 4 never reaches the receiver and its count
  // stays at 1.
  OrvPopupMenu unconnected(false, &receiver, nullptr, nullptr);
  menu.AddItem(QStringLiteral("Copy"), 3)->trigger();
  unconnected.AddItem(QStringLiteral("Copy"), 4)->trigger();
  EXPECT_EQ(receiver.calls, 1);
  EXPECT_EQ(receiver.lastId, 3);
}

TEST_F(OrvPopupMenuTest, ChosenItemReportsItsIdOnce) {
  OrvPopupMenu menu(false, nullptr);
  QAction* first = menu.AddItem(QStringLiteral("Blink on Error"), 2);
  // Ids need not be unique. Only the action in the fourth argument tells this item from the first
  // one.
  QAction* same = menu.AddItem(QStringLiteral("Also two"), 2);
  QAction* info = menu.AddItem(QStringLiteral("info"), -1, false);
  QAction* checked = menu.AddItem(QStringLiteral("Never Blink"), 0, true, true);
  EXPECT_TRUE(checked->isCheckable());
  EXPECT_TRUE(checked->isChecked());
  EXPECT_FALSE(info->isEnabled());
  EXPECT_EQ(menu.GetActionForId(2), first);  // the first added of equal ids
  EXPECT_EQ(menu.GetActionForId(7), nullptr);
  QSignalSpy spy(&menu, &OrvPopupMenu::PopupMenuResult);
  // The third argument picks the item that is active when the menu opens, here the first with id
  // 2.
  menu.Go(10, 20, 2);
  ASSERT_TRUE(menu.isVisible());
  EXPECT_EQ(menu.activeAction(), first);
  same->trigger();  // while open: answered when the menu hides
  EXPECT_EQ(spy.count(), 0);
  menu.hide();
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy[0][0].toInt(), 10);
  EXPECT_EQ(spy[0][1].toInt(), 20);
  EXPECT_EQ(spy[0][2].toInt(), 2);
  EXPECT_EQ(spy[0][3].value<QAction*>(), same);
  // The earlier choice must be forgotten once reported, or this second hide would report it again.
  menu.show();
  menu.hide();
  EXPECT_EQ(spy.count(), 1);  // closed without a choice: nothing
}

TEST_F(OrvPopupMenuTest, SubmenuChoiceReportsThePoppedMenusValues) {
  OrvPopupMenu top(false, nullptr);
  auto* middle = new OrvPopupMenu(false, &top);
  auto* inner = new OrvPopupMenu(false, middle);
  (void)top.InsertSubmenu(QStringLiteral("Middle"), middle);
  (void)middle->InsertSubmenu(QStringLiteral("Inner"), inner);
  QAction* item = inner->AddItem(QStringLiteral("Deep"), 42);
  QSignalSpy spy(inner, &OrvPopupMenu::PopupMenuResult);
  // The menu holding the item emits the signal itself. Its two values come from the menu popped at
  // the top of the chain and are -1 until there is one.
  item->trigger();  // no menu of the chain was popped yet
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy[0][0].toInt(), -1);
  EXPECT_EQ(spy[0][1].toInt(), -1);
  // The values stay with the top menu after it hides, so an item two levels down still reports 7
  // and 8.
  top.Go(7, 8, -1);
  top.hide();
  item->trigger();
  ASSERT_EQ(spy.count(), 2);
  EXPECT_EQ(spy[1][0].toInt(), 7);
  EXPECT_EQ(spy[1][1].toInt(), 8);
  EXPECT_EQ(spy[1][2].toInt(), 42);
}

TEST_F(OrvPopupMenuTest, ClearForgetsItemsAndForeignActionsAreIgnored) {
  OrvPopupMenu menu(false, nullptr);
  QAction* item = menu.AddItem(QStringLiteral("x"), 1);
  QPointer<QAction> guard = item;
  menu.Clear();
  EXPECT_TRUE(menu.actions().isEmpty());
  EXPECT_EQ(menu.GetActionForId(1), nullptr);
  QSignalSpy spy(&menu, &OrvPopupMenu::PopupMenuResult);
  QAction* foreign = menu.addAction(QStringLiteral("added by other means"));
  // Connecting by hand makes the slot run for an action that was not added through AddItem. It
  // must find no entry for it and stay silent.
  QObject::connect(foreign, &QAction::triggered, &menu, &OrvPopupMenu::ActionTriggered);
  foreign->trigger();
  EXPECT_EQ(spy.count(), 0);
}

}  // namespace
}  // namespace msgkit

#include "OrvPopupMenuTest.moc"
