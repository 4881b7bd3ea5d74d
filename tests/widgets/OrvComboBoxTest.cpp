// OrvComboBoxTest.cpp — type-ahead, paging keys, disabled items and the quick combo box's two stages.
#include "widgets/OrvComboBox.h"

#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvGUIFunctions.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

namespace msgkit {
namespace {

// GoogleTest builds a new fixture for each test, so a test starts with the three items of SetUp
// and cannot see a selection or a disabled mark that another test left.
class OrvComboBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here skips the test body.
    ASSERT_TRUE(appReady_);
    box.addItems({QStringLiteral("#1. Lobby"), QStringLiteral("#2. Main"), QStringLiteral("#3. Mains")});
  }
  // The cast is unchecked. It relies on the box installing its own list view, which the first test
  // confirms with a dynamic_cast.
  [[nodiscard]] OrvComboBoxListView& View() { return *static_cast<OrvComboBoxListView*>(box.view()); }
  [[nodiscard]] int Row() { return View().currentIndex().row(); }

  // Members are built in the order they are declared, so this must stay above the box: Qt needs an
  // application object before the first widget is made.
  bool appReady_ = msgkit_test::PinnedTestApplication() != nullptr;  // before any widget
  OrvComboBox box;
};

TEST_F(OrvComboBoxTest, TypeAheadFindsByNameOrNumber) {
  ASSERT_NE(dynamic_cast<OrvComboBoxListView*>(box.view()), nullptr);
  View().setCurrentIndex(box.model()->index(0, 0));
  // The steps run in order, and each builds on the search text the one before left. After "2", a
  // space fails as "2 " and again as " ", so the search empties and row 1 stays. After "l", a 3
  // finds nothing as "l3", so the search starts again from "3" and reaches row 2.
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
  // Spaces and case in the item are ignored, so "leftb" finds "Left Bus". A leading "#" is skipped
  // even with no number after it, which lets "x" find "#x". No match gives -1.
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
  // Three presses of Page Down but two signals: activated reports a real step, and the press on
  // the last item makes none.
  ASSERT_EQ(activated.count(), 2);
  EXPECT_EQ(activated.at(1).at(0).toInt(), 2);
  QTest::keyClick(&box, Qt::Key_PageUp);
  EXPECT_EQ(box.currentIndex(), 1);

  // Built by hand instead of with QTest::keyClick, because the accepted flag must be read after
  // delivery. An ignored key event is what Qt passes on to a parent widget.
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QCoreApplication::sendEvent(&box, &down);
  EXPECT_FALSE(down.isAccepted());
  EXPECT_EQ(box.currentIndex(), 1);

  OrvComboBox empty;
  // With no items there is no row to step to, so the index stays at -1 and is not clamped to 0.
  empty.StepCurrentIndex(-1);
  EXPECT_EQ(empty.currentIndex(), -1);
}

TEST_F(OrvComboBoxTest, DisabledItemsCannotBeChosenInThePopup) {
  box.SetItemEnabled(1, false);
  EXPECT_FALSE(box.IsItemEnabled(1));
  EXPECT_TRUE(box.IsItemEnabled(0));
  // Makes the disabled row the current one, so that Enter would choose it if the filter let the
  // key through.
  View().setCurrentIndex(box.model()->index(1, 0));
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
  // The filter is called directly; true means it swallows the event. Mouse presses arrive at the
  // viewport and keys at the view, hence the two watched objects. Letters must pass, or type-ahead
  // would stop on a disabled row.
  EXPECT_TRUE(View().eventFilter(View().viewport(), &press));
  EXPECT_TRUE(View().eventFilter(&View(), &enter));
  EXPECT_FALSE(View().eventFilter(&View(), &letter));
  box.SetItemEnabled(1, true);
  EXPECT_TRUE(box.IsItemEnabled(1));
  EXPECT_FALSE(View().eventFilter(&View(), &enter));
}

// The most frequent colour of a rectangle of an image: a list row's ground.
QColor GroundOf(const QImage& image, const QRect& rect) {
  QHash<QRgb, int> counts;
  for (int y = rect.top(); y <= rect.bottom(); ++y) {
    for (int x = rect.left(); x <= rect.right(); ++x) {
      // The rectangle may reach past the image, and a pixel outside it cannot be read.
      if (image.rect().contains(x, y)) ++counts[image.pixel(x, y)];
    }
  }
  QRgb best = 0;
  int most = -1;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
    if (it.value() > most) {
      most = it.value();
      best = it.key();
    }
  }
  // fromRgba keeps the alpha. An empty rectangle leaves best at 0, a fully transparent colour, so
  // the caller's check for alpha 255 fails instead of passing on no data.
  return QColor::fromRgba(best);
}

// Pixels of a rectangle that stand out from `ground` at 3:1 or better: the text drawn on it.
int ReadablePixels(const QImage& image, const QRect& rect, const QColor& ground) {
  int count = 0;
  for (int y = rect.top(); y <= rect.bottom(); ++y) {
    for (int x = rect.left(); x <= rect.right(); ++x) {
      if (image.rect().contains(x, y) && msgkit_test::ContrastRatio(image.pixelColor(x, y), ground) >= 3.0) ++count;
    }
  }
  return count;
}

// Every row of an open popup is drawn readable, not only the highlighted one. A chooser made
// while its parents still had the frame page's black ground, then given a light panel (as a
// frame slot is), kept black behind the black text of its rows.
TEST(OrvComboBoxPopupTest, EveryRowIsDrawnOnAReadableGroundInBothSchemes) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  struct Case {
    const char* name;
    bool dark;
    bool onBlackPanel;  // made inside a page with a black ground, as the frame pages are
  } cases[] = {
      {"LightPlain", false, false},
      {"DarkPlain", true, false},
      {"LightOnBlackPanel", false, true},
      {"DarkOnBlackPanel", true, true},
  };
  // Filled by the plain cases and read by the black-panel ones, so the plain case of a scheme must
  // come first in the table. The dark flag is the index: 0 for light, 1 for dark.
  QColor plainGround[2];  // of the last row, per scheme
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ApplyColorScheme(c.dark);
    QWidget panel;
    if (c.onBlackPanel) SetWidgetBackgroundColor(&panel, QColor(Qt::black), true);
    auto* slot = new QWidget(&panel);
    // The order matters: the combo box is made while the black ground is in force, the slot gets
    // the palette's Base colour afterwards, and the inner box is asked for after that.
    auto* quick = new OrvQuickComboBox(slot);
    quick->addItems({QStringLiteral("Analog Input"), QStringLiteral("Analog Output"), QStringLiteral("AES/EBU")});
    MakeWidgetBackgroundSolid(quick);
    SetWidgetBackgroundColor(slot, QApplication::palette().color(QPalette::Active, QPalette::Base), true);
    (void)quick->EnsureComboBoxAllocated();
    OrvComboBox* box = quick->GetComboBox();
    panel.show();
    box->showPopup();
    QAbstractItemView* view = box->view();
    ASSERT_TRUE(msgkit_test::WaitForGui([&] { return view->isVisible(); }, 10000));
    QWidget* popup = view->window();
    const QImage image = popup->grab().toImage();
    for (int row = 0; row < box->count(); ++row) {
      SCOPED_TRACE(row);
      // Row rectangles are in viewport coordinates but the image shows the whole popup window, so
      // the corner has to be mapped; the size stays the same.
      const QRect rect(view->viewport()->mapTo(popup, view->visualRect(view->model()->index(row, 0)).topLeft()),
                       view->visualRect(view->model()->index(row, 0)).size());
      const QColor ground = GroundOf(image, rect);
      EXPECT_EQ(ground.alpha(), 255) << "row ground left unpainted";
      EXPECT_GT(ReadablePixels(image, rect, ground), 20) << "ground " << ground.name().toStdString();
      if (row + 1 < box->count()) continue;
      // The page's ground never reaches the popup: its rows look as anywhere else.
      if (c.onBlackPanel) {
        EXPECT_EQ(ground, plainGround[c.dark]);
      } else {
        plainGround[c.dark] = ground;
      }
    }
    box->hidePopup();
  }
  // The scheme outlives this test, so the light one is put back for the tests that follow.
  ApplyColorScheme(false);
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
  // With three items held, 5 is clamped to 2 and -1 to 0. The last case leaves 1, the index the
  // real box must show after the handover.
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
  // False because show has already made the inner box. The cleared box at the end gets true, since
  // there this call makes it.
  EXPECT_FALSE(quick.EnsureComboBoxAllocated());
  EXPECT_EQ(quick.count(), 3);
  EXPECT_EQ(quick.currentIndex(), 1);
  EXPECT_TRUE(quick.isEditable());
  EXPECT_FALSE(quick.isItemEnabled(2));
  EXPECT_EQ(quick.GetComboBox()->itemData(2, Qt::ForegroundRole).value<QColor>(),
            QApplication::palette().color(QPalette::Disabled, QPalette::Text));
  // Drops any signals from the handover, so the count below covers just the one change that
  // follows.
  changed.clear();
  quick.setCurrentIndex(0);
  EXPECT_EQ(changed.count(), 1);

  OrvQuickComboBox cleared;
  cleared.addItems({QStringLiteral("A"), QStringLiteral("B")});
  cleared.setItemEnabled(1, false);
  // Clearing must also forget the disabled marks, or the mark set on row 1 for "B" would fall on
  // "Y".
  cleared.clear();
  cleared.addItems({QStringLiteral("X"), QStringLiteral("Y")});
  EXPECT_TRUE(cleared.EnsureComboBoxAllocated());
  EXPECT_TRUE(cleared.isItemEnabled(1));
}

}  // namespace
}  // namespace msgkit
