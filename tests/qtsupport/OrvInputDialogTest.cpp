// OrvInputDialogTest.cpp — the text dialog's answers by button, key and close, echoed values and self-deletion.
#include "qtsupport/OrvInputDialog.h"

#include "GuiTestSupport.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace msgkit {
namespace {

class OrvInputDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }

  static QPushButton* ButtonNamed(QDialog& dialog, const QString& text) {
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
      if (button->text() == text) return button;
    }
    return nullptr;
  }
};

TEST_F(OrvInputDialogTest, EachWayOfEndingAnswersItsOption) {
  enum Action { kOk, kCancel, kEscape, kClose, kReturn, kCustom, kNegativeCustom };
  struct Row {
    const char* name;
    Action action;
    int expected;
  };
  const Row rows[] = {
      {"OkButton", kOk, 1},           {"CancelButton", kCancel, 0}, {"EscapeKey", kEscape, 0},
      {"CloseWindow", kClose, 0},     {"ReturnKey", kReturn, 1},    {"CustomButton", kCustom, 7},
      {"NegativeCustomAnswersLikeOk", kNegativeCustom, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OrvInputDialog dialog(false, QStringLiteral("Rename"), QStringLiteral("Name:"), QStringLiteral("old"));
    ASSERT_EQ(dialog.AddCustomButton(QStringLiteral("Seven"), 7), 0);
    ASSERT_EQ(dialog.AddCustomButton(QStringLiteral("Minus"), -4), 0);
    QSignalSpy spy(&dialog, &OrvInputDialog::OptionChosen);
    dialog.Go(3, 4, MessageRef());
    ASSERT_TRUE(dialog.isVisible());
    switch (row.action) {
      case kOk: QTest::mouseClick(ButtonNamed(dialog, QStringLiteral("OK")), Qt::LeftButton); break;
      case kCancel: QTest::mouseClick(ButtonNamed(dialog, QStringLiteral("Cancel")), Qt::LeftButton); break;
      case kEscape: QTest::keyClick(dialog.TextField(), Qt::Key_Escape); break;
      case kClose: dialog.close(); break;
      case kReturn: QTest::keyClick(dialog.TextField(), Qt::Key_Return); break;
      case kCustom: QTest::mouseClick(ButtonNamed(dialog, QStringLiteral("Seven")), Qt::LeftButton); break;
      case kNegativeCustom: QTest::mouseClick(ButtonNamed(dialog, QStringLiteral("Minus")), Qt::LeftButton); break;
    }
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].toInt(), row.expected);
    EXPECT_EQ(spy[0][1].toString(), QStringLiteral("old"));
    EXPECT_EQ(spy[0][3].toInt(), 3);
    EXPECT_EQ(spy[0][4].toInt(), 4);
    EXPECT_FALSE(dialog.isVisible());
  }
}

TEST_F(OrvInputDialogTest, ButtonRowReadsOkCustomSpaceCancel) {
  OrvInputDialog dialog(false, QString(), QString(), QString());
  ASSERT_EQ(dialog.AddCustomButton(QStringLiteral("A"), 5), 0);
  ASSERT_EQ(dialog.AddCustomButton(QStringLiteral("B"), 6), 0);
  QLayout* row = ButtonNamed(dialog, QStringLiteral("OK"))->parentWidget()->layout();
  ASSERT_EQ(row->count(), 5);
  EXPECT_EQ(row->itemAt(0)->widget(), ButtonNamed(dialog, QStringLiteral("OK")));
  EXPECT_EQ(row->itemAt(1)->widget(), ButtonNamed(dialog, QStringLiteral("A")));
  EXPECT_EQ(row->itemAt(2)->widget(), ButtonNamed(dialog, QStringLiteral("B")));
  EXPECT_NE(row->itemAt(3)->spacerItem(), nullptr);
  EXPECT_EQ(row->itemAt(4)->widget(), ButtonNamed(dialog, QStringLiteral("Cancel")));
}

TEST_F(OrvInputDialogTest, TypedTextReplacesTheInitialTextAndIsPassedAsTyped) {
  OrvInputDialog dialog(false, QString(), QString(), QStringLiteral("Cue 1"));
  QSignalSpy spy(&dialog, &OrvInputDialog::OptionChosen);
  dialog.Go(0, 0, MessageRef());
  QTest::keyClicks(dialog.TextField(), QStringLiteral("  Intro "));  // the initial text is selected
  QTest::keyClick(dialog.TextField(), Qt::Key_Return);
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy[0][1].toString(), QStringLiteral("  Intro "));

  dialog.Go(0, 0, MessageRef());
  dialog.TextField()->clear();
  QTest::keyClick(dialog.TextField(), Qt::Key_Return);
  ASSERT_EQ(spy.count(), 2);
  EXPECT_EQ(spy[1][1].toString(), QString());  // empty is the receiver's business
}

TEST_F(OrvInputDialogTest, ContextAndValuesArriveUnchangedOnEveryGo) {
  OrvInputDialog dialog(false, QString(), QString(), QString());
  ASSERT_EQ(dialog.AddCustomButton(QStringLiteral("Seven"), 7), 0);
  QSignalSpy spy(&dialog, &OrvInputDialog::OptionChosen);
  MessageRef context = GetMessageFromPool(MakeTypeCode("ctx1"));
  dialog.Go(-1, 99, context);
  QTest::mouseClick(ButtonNamed(dialog, QStringLiteral("Seven")), Qt::LeftButton);
  dialog.Go(5, 6, MessageRef());
  QTest::mouseClick(ButtonNamed(dialog, QStringLiteral("OK")), Qt::LeftButton);  // Go forgot the custom choice
  ASSERT_EQ(spy.count(), 2);
  EXPECT_EQ(spy[0][0].toInt(), 7);
  EXPECT_EQ(spy[0][2].value<MessageRef>().GetItem(), context.GetItem());
  EXPECT_EQ(spy[0][3].toInt(), -1);
  EXPECT_EQ(spy[0][4].toInt(), 99);
  EXPECT_EQ(spy[1][0].toInt(), 1);
  EXPECT_FALSE(spy[1][2].value<MessageRef>());
  EXPECT_EQ(spy[1][3].toInt(), 5);
}

TEST_F(OrvInputDialogTest, DeleteWhenDoneDeletesAfterTheAnswer) {
  QPointer<OrvInputDialog> dialog = new OrvInputDialog(true, QString(), QString(), QString());
  bool dialogAliveDuringSignal = false;
  QObject receiver;
  QObject::connect(dialog.data(), &OrvInputDialog::OptionChosen, &receiver,
                   [&]() { dialogAliveDuringSignal = !dialog.isNull(); });
  dialog->Go(0, 0, MessageRef());
  QTest::keyClick(dialog->TextField(), Qt::Key_Escape);
  EXPECT_TRUE(dialogAliveDuringSignal);
  EXPECT_TRUE(msgkit_test::WaitUntilTrue([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return dialog.isNull();
  }));
}

// A title wider than a short prompt would be cut by the window manager: the dialog makes room
// for it, also for a title set later.
TEST_F(OrvInputDialogTest, IsWideEnoughForItsTitle) {
  const QString title = QStringLiteral("Set Metering Peak Hold Indicator Duration");
  OrvInputDialog dialog(false, title, QStringLiteral("ms:"), QString());
  dialog.show();
  QFont bold = dialog.font();
  bold.setBold(true);
  EXPECT_GT(dialog.width(), QFontMetrics(bold).horizontalAdvance(title));
  const QString longer = title + QStringLiteral(" for Every Meter of This Window");
  dialog.setWindowTitle(longer);
  dialog.adjustSize();
  EXPECT_GT(dialog.width(), QFontMetrics(bold).horizontalAdvance(longer));
}

TEST_F(OrvInputDialogTest, PasswordModeAndTexts) {
  OrvInputDialog dialog(false, QStringLiteral("Access"), QStringLiteral("Password:"), QString());
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Access"));
  EXPECT_FALSE(dialog.IsPasswordMode());
  dialog.SetPasswordMode(true);
  EXPECT_TRUE(dialog.IsPasswordMode());
  EXPECT_EQ(dialog.TextField()->echoMode(), QLineEdit::Password);
  dialog.SetPasswordMode(false);
  EXPECT_EQ(dialog.TextField()->echoMode(), QLineEdit::Normal);
  dialog.SetOkButtonText(QStringLiteral("Log In"));
  dialog.SetCancelButtonText(QStringLiteral("Skip"));
  EXPECT_NE(ButtonNamed(dialog, QStringLiteral("Log In")), nullptr);
  EXPECT_NE(ButtonNamed(dialog, QStringLiteral("Skip")), nullptr);
  dialog.SetPromptColor(QColor(Qt::red));
  QLabel* prompt = dialog.findChild<QLabel*>();
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->palette().color(QPalette::Active, QPalette::WindowText), QColor(Qt::red));
}

}  // namespace
}  // namespace msgkit
