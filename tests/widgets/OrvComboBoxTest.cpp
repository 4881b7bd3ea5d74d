// OrvComboBoxTest.cpp — type-ahead, paging keys, disabled items and the quick combo box's two stages.
#include "widgets/OrvComboBox.h"

#include "qtsupport/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

namespace msgkit {
namespace {

class OrvComboBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(appReady_);
    box.addItems({QStringLiteral("#1. Lobby"), QStringLiteral("#2. Main"), QStringLiteral("#3. Mains")});
  }
  [[nodiscard]] OrvComboBoxListView& View() { return *static_cast<OrvComboBoxListView*>(box.view()); }
  [[nodiscard]] int Row() { return View().currentIndex().row(); }

  bool appReady_ = msgkit_test::PinnedTestApplication() != nullptr;  // before any widget
  OrvComboBox box;
};

TEST_F(OrvComboBoxTest, TypeAheadFindsByNameOrNumber) {
  ASSERT_NE(dynamic_cast<OrvComboBoxListView*>(box.view()), nullptr);
  View().setCurrentIndex(box.model()->index(0, 0));
  struct Step {
    const char* typed;
    int row;
    const char* search;
  } steps[] = {
      {"m", 1, "m"}, {"a", 1, "ma"}, {"i", 1, "mai"},
      {"x", 1, ""},     // fails twice: search cleared, selection kept
      {"2", 1, "2"},    // the number after "#"
      {" ", 1, ""},     // spaces never match
      {"L", 0, "l"},    // case ignored
      {"3", 2, "3"},
  };
  for (const Step& s : steps) {
    View().keyboardSearch(QString::fromLatin1(s.typed));
    EXPECT_EQ(Row(), s.row) << s.typed;
    EXPECT_EQ(View().GetSearchText(), QString::fromLatin1(s.search)) << s.typed;
  }
  OrvComboBox plain;
  plain.addItems({QStringLiteral("Left Bus"), QStringLiteral("#x")});
  EXPECT_EQ(plain.FindItemByPrefix(QStringLiteral("leftb")), 0);
  EXPECT_EQ(plain.FindItemByPrefix(QStringLiteral("x")), 1);
  EXPECT_EQ(plain.FindItemByPrefix(QStringLiteral("q")), -1);
}

TEST_F(OrvComboBoxTest, PageKeysStepWithinTheItemsOthersGoToTheParent) {
  QSignalSpy activated(&box, &QComboBox::activated);
  QTest::keyClick(&box, Qt::Key_PageDown);
  EXPECT_EQ(box.currentIndex(), 1);
  QTest::keyClick(&box, Qt::Key_PageDown);
  QTest::keyClick(&box, Qt::Key_PageDown);  // already last: nothing
  EXPECT_EQ(box.currentIndex(), 2);
  ASSERT_EQ(activated.count(), 2);
  EXPECT_EQ(activated.at(1).at(0).toInt(), 2);
  QTest::keyClick(&box, Qt::Key_PageUp);
  EXPECT_EQ(box.currentIndex(), 1);

  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QCoreApplication::sendEvent(&box, &down);
  EXPECT_FALSE(down.isAccepted());
  EXPECT_EQ(box.currentIndex(), 1);

  OrvComboBox empty;
  empty.StepCurrentIndex(-1);
  EXPECT_EQ(empty.currentIndex(), -1);
}

TEST_F(OrvComboBoxTest, DisabledItemsCannotBeChosenInThePopup) {
  box.SetItemEnabled(1, false);
  EXPECT_FALSE(box.IsItemEnabled(1));
  EXPECT_TRUE(box.IsItemEnabled(0));
  View().setCurrentIndex(box.model()->index(1, 0));
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
  EXPECT_TRUE(View().eventFilter(View().viewport(), &press));
  EXPECT_TRUE(View().eventFilter(&View(), &enter));
  EXPECT_FALSE(View().eventFilter(&View(), &letter));
  box.SetItemEnabled(1, true);
  EXPECT_TRUE(box.IsItemEnabled(1));
  EXPECT_FALSE(View().eventFilter(&View(), &enter));
}

TEST(OrvQuickComboBoxTest, HoldsTextsUntilShownThenHandsThemOver) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  OrvQuickComboBox quick;
  quick.addItems({QStringLiteral("A"), QStringLiteral("B")});
  quick.addItem(QStringLiteral("C"));
  struct Case {
    int requested;
    int stored;
  } cases[] = {{5, 2}, {-1, 0}, {1, 1}};
  for (const Case& c : cases) {
    quick.setCurrentIndex(c.requested);
    EXPECT_EQ(quick.currentIndex(), c.stored) << c.requested;
  }
  EXPECT_TRUE(quick.itemText(3).isNull());
  quick.setItemEnabled(2, false);
  quick.setEditable(true);
  EXPECT_EQ(quick.GetComboBox(), nullptr);

  QSignalSpy changed(&quick, qOverload<int>(&OrvQuickComboBox::currentIndexChanged));
  quick.show();
  ASSERT_NE(quick.GetComboBox(), nullptr);
  EXPECT_FALSE(quick.EnsureComboBoxAllocated());
  EXPECT_EQ(quick.count(), 3);
  EXPECT_EQ(quick.currentIndex(), 1);
  EXPECT_TRUE(quick.isEditable());
  EXPECT_FALSE(quick.isItemEnabled(2));
  EXPECT_EQ(quick.GetComboBox()->itemData(2, Qt::ForegroundRole).value<QColor>(),
            QApplication::palette().color(QPalette::Disabled, QPalette::Text));
  changed.clear();
  quick.setCurrentIndex(0);
  EXPECT_EQ(changed.count(), 1);

  OrvQuickComboBox cleared;
  cleared.addItems({QStringLiteral("A"), QStringLiteral("B")});
  cleared.setItemEnabled(1, false);
  cleared.clear();
  cleared.addItems({QStringLiteral("X"), QStringLiteral("Y")});
  EXPECT_TRUE(cleared.EnsureComboBoxAllocated());
  EXPECT_TRUE(cleared.isItemEnabled(1));
}

}  // namespace
}  // namespace msgkit
