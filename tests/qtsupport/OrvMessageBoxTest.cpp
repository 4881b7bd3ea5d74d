// OrvMessageBoxTest.cpp — the non-blocking message box: button codes in the answer, echoed context, self-deleting boxes.
#include "qtsupport/OrvMessageBox.h"

#include "qtsupport/OrvGUIFunctions.h"

#include "GuiTestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace msgkit {
namespace {

// Opens message boxes, answers them with simulated clicks, key presses and window closes, and
// checks the resulting OptionChosen signal or the box's own deletion. Where the answer matters, a
// QSignalSpy is attached before Go() and the box lives on the stack. Boxes opened through the free
// functions give the test no pointer, so OpenBoxes() finds them among the application's windows.
// That window list is shared by the whole process, so a box left visible by one test would be
// counted by the next.
class OrvMessageBoxTest : public ::testing::Test {
 protected:
  // A QWidget needs a QApplication to exist first; a fatal failure here keeps the test body from
  // running.
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }

  static std::vector<OrvMessageBox*> OpenBoxes() {
    std::vector<OrvMessageBox*> boxes;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<OrvMessageBox*>(w);
      // The list includes hidden windows too, so the visibility check drops boxes that are closed
      // but not yet deleted.
      if (box != nullptr && box->isVisible()) boxes.push_back(box);
    }
    return boxes;
  }
};

TEST_F(OrvMessageBoxTest, AnswerIsTheClickedButtonsCode) {
  struct Row {
    const char* name;
    QMessageBox::StandardButton click;
  };
  const Row rows[] = {{"Ok", QMessageBox::Ok}, {"Yes", QMessageBox::Yes}, {"No", QMessageBox::No},
                      {"Cancel", QMessageBox::Cancel}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The 0x100 and 0x200 bits mark the default and escape buttons and must not reach the answer:
    // Yes goes in as 0x4100 and comes back as 0x4000.
    OrvMessageBox box(false, QStringLiteral("Save"), QStringLiteral("Save changes?"), QMessageBox::Question,
                      QMessageBox::Yes | 0x100, QMessageBox::No, QMessageBox::Cancel | 0x200);
    box.addButton(QMessageBox::Ok);
    QSignalSpy spy(&box, &OrvMessageBox::OptionChosen);
    box.Go(11, 22, MessageRef());
    EXPECT_TRUE(box.isVisible());
    EXPECT_FALSE(box.isModal());
    QTest::mouseClick(box.button(row.click), Qt::LeftButton);
    // Fatal, because spy[0] below would be out of range with no signal recorded.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].toInt(), int(row.click));  // 0x400, 0x4000, 0x10000, 0x400000
    EXPECT_EQ(spy[0][2].toInt(), 11);
    EXPECT_EQ(spy[0][3].toInt(), 22);
    EXPECT_FALSE(box.isVisible());
  }
}

TEST_F(OrvMessageBoxTest, DefaultAndEscapeFlagsChooseTheButtons) {
  // The default flag sits on the second button, so a box that simply took its first button as
  // default would fail.
  OrvMessageBox box(false, QString(), QString(), QMessageBox::Warning, QMessageBox::Yes, QMessageBox::No | 0x100,
                    QMessageBox::Cancel | 0x200);
  EXPECT_EQ(box.defaultButton(), box.button(QMessageBox::No));
  EXPECT_EQ(box.escapeButton(), box.button(QMessageBox::Cancel));
  QSignalSpy spy(&box, &OrvMessageBox::OptionChosen);
  MessageRef context = GetMessageFromPool(MakeTypeCode("ctx2"));
  box.Go(0, 0, context);
  QTest::keyClick(&box, Qt::Key_Escape);  // clicks the escape button, animated
  // An animated click fires after keyClick() returns. The count is tested first because wait()
  // only reports signals emitted after it starts.
  ASSERT_TRUE(spy.count() == 1 || spy.wait(10000));
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy[0][0].toInt(), int(QMessageBox::Cancel));
  // Compares addresses: the receiver gets the same Message object, not an equal copy.
  EXPECT_EQ(spy[0][1].value<MessageRef>().GetItem(), context.GetItem());
}

TEST_F(OrvMessageBoxTest, ClosingTheWindowAnswersTheEscapeButtonOnce) {
  // Neither button carries 0x200, yet closing must still answer No.
  OrvMessageBox box(false, QString(), QString(), QMessageBox::Question, QMessageBox::Yes, QMessageBox::No, 0);
  QSignalSpy spy(&box, &OrvMessageBox::OptionChosen);
  box.Go(1, 2, MessageRef());
  box.close();
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy[0][0].toInt(), int(QMessageBox::No));
  EXPECT_FALSE(box.isVisible());
  box.Go(1, 2, MessageRef());  // shown again: answers again
  QTest::mouseClick(box.button(QMessageBox::Yes), Qt::LeftButton);
  ASSERT_EQ(spy.count(), 2);
  EXPECT_EQ(spy[1][0].toInt(), int(QMessageBox::Yes));
}

TEST_F(OrvMessageBoxTest, BoxWithoutReceiverStillHidesAndDeletesItself) {
  // With true as first argument the box deletes itself after the answer, so it must be on the
  // heap; the QPointer turns null once it is gone.
  QPointer<OrvMessageBox> box = new OrvMessageBox(true, QString(), QString(), QMessageBox::Information,
                                                  QMessageBox::Ok | 0x100, 0, 0);
  box->Go(0, 0, MessageRef());
  QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
  EXPECT_TRUE(msgkit_test::WaitUntilTrue([&] {
    // processEvents() does not deliver DeferredDelete events, so they are sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return box.isNull();
  }));
}

TEST_F(OrvMessageBoxTest, NonModalBoxesCloseIndependently) {
  ASSERT_TRUE(OpenBoxes().empty());
  ShowMessageBoxNonModal(QStringLiteral("One"), QStringLiteral("first"), QMessageBox::Warning, nullptr);
  ShowMessageBoxNonModal(QStringLiteral("Two"), QStringLiteral("second"), QMessageBox::Critical, nullptr);
  std::vector<OrvMessageBox*> boxes = OpenBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  // topLevelWidgets() promises no order, so this may be either box; the checks below hold for
  // both.
  QPointer<OrvMessageBox> first = boxes[0];
  QPointer<OrvMessageBox> second = boxes[1];
  EXPECT_EQ(first->buttons().size(), 1);
  EXPECT_EQ(first->defaultButton(), first->button(QMessageBox::Ok));
  EXPECT_FALSE(first->isModal());
  QTest::mouseClick(first->button(QMessageBox::Ok), Qt::LeftButton);
  EXPECT_TRUE(msgkit_test::WaitUntilTrue([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return first.isNull();
  }));
  ASSERT_FALSE(second.isNull());
  EXPECT_TRUE(second->isVisible());
  second->close();
  EXPECT_TRUE(msgkit_test::WaitUntilTrue([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return second.isNull();
  }));
}

TEST_F(OrvMessageBoxTest, LoggedBoxUsesTheSeverityIcon) {
  struct Row {
    int32_t severity;
    QMessageBox::Icon icon;
  };
  // Icons do not follow numeric order: 3 gives Warning, 4 Information and 5 Question, while 0
  // shares Information with 4.
  const Row rows[] = {{1, QMessageBox::Critical}, {2, QMessageBox::Critical}, {3, QMessageBox::Warning},
                      {5, QMessageBox::Question}, {4, QMessageBox::Information}, {0, QMessageBox::Information}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.severity);
    LogAndShowMessageBox(nullptr, QStringLiteral("Title"), QStringLiteral("Text"), row.severity);
    std::vector<OrvMessageBox*> boxes = OpenBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0]->icon(), row.icon);
    EXPECT_EQ(boxes[0]->text(), QStringLiteral("Text"));
    boxes[0]->close();
    // Frees the closed box if its deletion is pending, so pointers in `boxes` must not be used
    // after this; each round fetches a new list.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

}  // namespace
}  // namespace msgkit
